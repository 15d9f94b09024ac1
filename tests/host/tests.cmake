# Golden files of the settings and view tests; PNG decoding for the
# presented-picture runs.
target_compile_definitions(test_host PRIVATE CYC_HOST_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_link_libraries(test_host PRIVATE stb)
add_dependencies(test_host cyc-runner-demo)
target_compile_definitions(test_host PRIVATE CYC_DEMO_EXE="$<TARGET_FILE:cyc-runner-demo>")
# The pad-echo fixture as its own game program (interpreted): the window
# tests read both pads and the Zapper bits off its picture.
cyc_add_game(cyc-host-padecho ROM ${CYC_FIXTURE_DIR}/pad_echo.nes DEPENDS fixture_pad_echo)
add_dependencies(test_host cyc-host-padecho)
target_compile_definitions(test_host PRIVATE CYC_PADECHO_EXE="$<TARGET_FILE:cyc-host-padecho>")
