# The host entry converts the window's settings and bindings (cyc_host),
# checks the FDS BIOS and logs through the runner, and fills the model's
# host record. run_window and zel_platform_keep_sdl come from whatever the
# program links beside it: the launcher shell, or a scripted stand-in in
# tests.
target_link_libraries(${name} PUBLIC launcher_model cyc_host cyc_runner)
