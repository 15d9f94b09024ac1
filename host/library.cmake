target_link_libraries(${name} PUBLIC cyc_runner)
# The runtime menu's drawer.
target_link_libraries(${name} PUBLIC imgui)
# The window's bindings use SDL2's key and controller name tables.
target_link_libraries(${name} PUBLIC sdl2)
# The window system's own record of the window's size (X11): a fullscreen
# request a window system ignores is noticed.
pkg_check_modules(X11 IMPORTED_TARGET GLOBAL x11)
if(X11_FOUND)
  target_link_libraries(${name} PRIVATE PkgConfig::X11)
  target_compile_definitions(${name} PRIVATE CYC_HAVE_X11=1)
endif()
