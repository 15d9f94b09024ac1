# The mods and netplay pages are driven through the page-test kit; the tsan
# preset instruments the binary for the mod commit worker.
cyc_tsan_instrument(test_launcher_online)
target_sources(test_launcher_online PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_pages/page_kit.cpp)
target_include_directories(test_launcher_online PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_pages
                                                        ${CMAKE_SOURCE_DIR}/tests/launcher_shell)

# Goldens under Xvfb, compared as the shell's are; renew with
#   LAUNCHER_GOLDEN_UPDATE=1 build/default/bin/test_launcher_online --gtest_filter='*Golden*'
target_link_libraries(test_launcher_online PRIVATE stb)
add_dependencies(test_launcher_online launcher-shell-run)
target_compile_definitions(test_launcher_online PRIVATE LAUNCHER_SHELL_RUN_EXE="$<TARGET_FILE:launcher-shell-run>"
                                                        LAUNCHER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
                                                        LAUNCHER_GOLDEN_OUT="${CMAKE_BINARY_DIR}/golden-out")
