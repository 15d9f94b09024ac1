target_link_libraries(${name} PUBLIC cyc_runner)
# The runtime menu's drawer.
target_link_libraries(${name} PUBLIC imgui)
# The window's bindings use SDL2's key and controller name tables.
target_link_libraries(${name} PUBLIC sdl2)
