target_link_libraries(${name} PUBLIC cyc_runner)
# The runtime menu's drawer.
target_link_libraries(${name} PUBLIC imgui)
