# Settings-tab goldens: launcher-shell-run under Xvfb, compared as the
# shell's goldens are (tests/launcher_shell/golden_compare.h); renew with
#   LAUNCHER_GOLDEN_UPDATE=1 build/default/bin/test_launcher_pages --gtest_filter='*Golden*'
target_link_libraries(test_launcher_pages PRIVATE stb)
add_dependencies(test_launcher_pages launcher-shell-run)
target_compile_definitions(test_launcher_pages PRIVATE LAUNCHER_SHELL_RUN_EXE="$<TARGET_FILE:launcher-shell-run>"
                                                       LAUNCHER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
                                                       LAUNCHER_GOLDEN_OUT="${CMAKE_BINARY_DIR}/golden-out")
