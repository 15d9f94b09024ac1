# Screenshots and test pictures are written with the shared stb unit.
target_link_libraries(test_launcher_shell PRIVATE stb)

# run_window with a fake host record, for the window tests under Xvfb.
add_executable(launcher-shell-run ${CMAKE_CURRENT_LIST_DIR}/program/launcher_shell_run.cpp)
target_link_libraries(launcher-shell-run PRIVATE launcher_shell launcher_model)
# --mods: the mods tests' fake provider as the host's mod provider.
target_sources(launcher-shell-run PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online/fake_mod_provider.cpp)
target_include_directories(launcher-shell-run PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online)
# --text draws over the dashboard through a wrapper of draw_dashboard.
target_link_options(launcher-shell-run PRIVATE "LINKER:--wrap=_Z14draw_dashboardP13LauncherModelRK13LauncherThemei")
add_dependencies(test_launcher_shell launcher-shell-run)
target_compile_definitions(test_launcher_shell PRIVATE LAUNCHER_SHELL_RUN_EXE="$<TARGET_FILE:launcher-shell-run>")

# Launcher goldens: kept in the tree, mismatches written to the build folder.
target_compile_definitions(test_launcher_shell PRIVATE LAUNCHER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
                                                       LAUNCHER_GOLDEN_OUT="${CMAKE_BINARY_DIR}/golden-out")
# The Debian fonts the build copies beside the programs.
add_dependencies(test_launcher_shell zel-font-assets)
target_compile_definitions(test_launcher_shell PRIVATE ZEL_FONT_ASSETS="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/fonts")
# The launcher's own pictures (tools/imggen) for the dashboard's golden.
add_dependencies(test_launcher_shell zel-image-assets)
target_compile_definitions(test_launcher_shell PRIVATE ZEL_IMAGE_ASSETS="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/img")
