# The pages draw through the shell's widgets, theme and pickers and read the
# model through its accessors. The shell's frame and page registry call the
# pages back, so the two archives are linked as one group.
target_link_libraries(${name} PUBLIC launcher_shell launcher_bindings launcher_model)
target_link_libraries(launcher_shell PUBLIC ${name})
set_property(TARGET launcher_shell PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
