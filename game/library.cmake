target_link_libraries(${name} PUBLIC cyc_runner cyc_mods)
