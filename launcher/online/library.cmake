# Mods and netplay pages: drawn through the shell's widgets and the pages'
# helpers, called back from the shell's page registry, run loop and the save
# page, so the archives are linked as one group.
target_link_libraries(${name} PUBLIC launcher_pages launcher_shell launcher_bindings launcher_model)
target_link_libraries(launcher_shell PUBLIC ${name})
set_property(TARGET launcher_shell PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
