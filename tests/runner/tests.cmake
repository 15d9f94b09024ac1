# The PNG tests decode the writer's output with stb_image.
target_link_libraries(test_runner PRIVATE stb)

# Programs the runner tests start: built like the product, from fixtures.
cyc_add_game(cyc-runner-scroll ROM ${CYC_FIXTURE_DIR}/ppu_scroll.nes DEPENDS fixture_ppu_scroll)
cyc_add_game(cyc-runner-demo ROM ${CYC_FIXTURE_DIR}/demo.nes DEPENDS fixture_demo)
add_dependencies(test_runner cyc-runner-scroll cyc-runner-demo)
target_compile_definitions(test_runner PRIVATE
  CYC_SCROLL_EXE="$<TARGET_FILE:cyc-runner-scroll>"
  CYC_DEMO_EXE="$<TARGET_FILE:cyc-runner-demo>"
  CYC_RUNNER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
if(TARGET cyc-allinstrs)
  add_dependencies(test_runner cyc-allinstrs)
  target_compile_definitions(test_runner PRIVATE CYC_ALLINSTRS_EXE="$<TARGET_FILE:cyc-allinstrs>")
else()
  cyc_left_out(tests RunnerTestRoms.AllInstrsProgramAcceptsItsImageAndRefusesAnother
                     StateRuns.SplitAllInstrsRunStillPasses)
endif()
add_dependencies(test_runner cyc-gamegen)
target_compile_definitions(test_runner PRIVATE CYC_GAMEGEN_EXE="$<TARGET_FILE:cyc-gamegen>")
cyc_add_game(cyc-runner-demo-native ROM ${CYC_FIXTURE_DIR}/demo.nes DEPENDS fixture_demo NATIVE PRG_PAGES 64)
add_dependencies(test_runner cyc-runner-demo-native)
target_compile_definitions(test_runner PRIVATE CYC_DEMO_NATIVE_EXE="$<TARGET_FILE:cyc-runner-demo-native>")
add_dependencies(test_runner cyc-nativegen)
target_compile_definitions(test_runner PRIVATE CYC_NATIVEGEN_EXE="$<TARGET_FILE:cyc-nativegen>")
include(${CMAKE_CURRENT_LIST_DIR}/acccoin.cmake)
add_dependencies(test_runner cyc-testrun)
target_compile_definitions(test_runner PRIVATE CYC_TESTRUN_EXE="$<TARGET_FILE:cyc-testrun>")

# Split runs of the MMC3 split fixture's translated program.
add_dependencies(test_runner cyc-mmc3-split)
target_compile_definitions(test_runner PRIVATE CYC_MMC3_SPLIT_EXE="$<TARGET_FILE:cyc-mmc3-split>")

# Scripted input and cheats: the pad-log fixture translated, run natively and
# with --interp-only.
cyc_add_game(cyc-runner-padlog ROM ${CYC_FIXTURE_DIR}/pad_log.nes DEPENDS fixture_pad_log NATIVE PRG_PAGES 8
  NATIVE_OPT -O1)
add_dependencies(test_runner cyc-runner-padlog)
target_compile_definitions(test_runner PRIVATE CYC_PADLOG_EXE="$<TARGET_FILE:cyc-runner-padlog>")

# Disk images: the disk build of the stand-in BIOS runs them, the cartridge
# builds refuse them.
add_dependencies(test_runner cyc-fds)
target_compile_definitions(test_runner PRIVATE CYC_FDS_EXE="$<TARGET_FILE:cyc-fds>")

# The test mod provider of the launcher's mods pages: the session log's
# launcher slots wrap it.
target_sources(test_runner PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online/fake_mod_provider.cpp)
target_include_directories(test_runner PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_online)
