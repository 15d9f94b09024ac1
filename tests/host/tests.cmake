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
# Its replay checker: the segments a QA-driven window run records.
cyc_add_replay_tools(cyc-host-padecho)
add_dependencies(test_host cyc-host-padecho-replay-check)
target_compile_definitions(test_host PRIVATE CYC_PADECHO_CHECK_EXE="$<TARGET_FILE:cyc-host-padecho-replay-check>")
# The demo with a fake game module (own picture, phase slot, 240 pictures a
# second on a second core): in-between pictures and the emulation thread.
cyc_add_game(cyc-host-fakemodule ROM ${CYC_FIXTURE_DIR}/demo.nes DEPENDS fixture_demo NO_MODULE)
target_sources(cyc-host-fakemodule PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_module.cpp)
target_include_directories(cyc-host-fakemodule PRIVATE ${CMAKE_SOURCE_DIR}/host)
if(CYC_TSAN)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fake_module.cpp TARGET_DIRECTORY cyc-host-fakemodule
                              PROPERTIES COMPILE_OPTIONS "-fsanitize=thread;-fno-omit-frame-pointer")
endif()
add_dependencies(test_host cyc-host-fakemodule)
target_compile_definitions(test_host PRIVATE CYC_FAKEMODULE_EXE="$<TARGET_FILE:cyc-host-fakemodule>")

# Rewind and save slots on the real machine, natively and interpreted: the
# demo cartridge's program translated into a binary of its own (the other
# host tests load other images in-process).
cyc_add_test_binary(host_machine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine/states_machine_test.cpp ${CMAKE_CURRENT_LIST_DIR}/machine/quick_state_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/runner/state_machine.cpp
  LIBS cyc_host cyc_runner cyc_mods cyc_native cyc_machine cyc_cart)
cyc_add_native_code(test_host_machine ROM ${CYC_FIXTURE_DIR}/demo.nes OUT ${CMAKE_BINARY_DIR}/generated/host_machine
  PRG_PAGES 64 DEPENDS fixture_demo OPT -O1)
# The disk build: disk programs in the window.
add_dependencies(test_host cyc-fds)
target_compile_definitions(test_host PRIVATE CYC_FDS_EXE="$<TARGET_FILE:cyc-fds>")
# The test mod catalog of the launcher's mods pages: the runtime menu's mod
# settings and the QA command mod_feature read it. The QA commands link the
# state code, which reads the build's constants: a stub unit gives them.
target_sources(test_host PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online/fake_mod_provider.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/game/build_constants_stub.cpp)
target_include_directories(test_host PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online)
