# The demo cartridge as the product runs it (builds without GAME_ROM): the
# default run of scripts/run, native against interpreted attract mode, the
# share of ROM cycles that runs native, and golden picture and sound.
if(GAME_ROM OR NOT TARGET ${GAME_NAME})
  return()
endif()
set(_demo_dir ${CMAKE_CURRENT_LIST_DIR})
set(_demo_exe $<TARGET_FILE:${GAME_NAME}>)
set(_demo_rom ${CYC_FIXTURE_DIR}/demo.nes)
set(_demo_out ${CMAKE_CURRENT_BINARY_DIR}/demo)

# scripts/run without a ROM: builds (nothing to do here) and opens the demo
# in the game window (Xvfb), uncapped for 300 frames.
add_test(NAME demo_default_run
  COMMAND sh ${_demo_dir}/default_run.sh ${CMAKE_SOURCE_DIR}/scripts/run ${CMAKE_BINARY_DIR} ${_demo_out}/default_run.log)
# It configures and builds this build folder again: alone, so that nothing
# the build might touch is in use by another test.
set_tests_properties(demo_default_run PROPERTIES RUN_SERIAL ON)

# One minute of attract mode (title, the demo playing itself, back to the
# title): byte-identical per-frame hashes native and --interp-only, then
# identical frame logs, audio and state dumps over the first 600 frames.
add_test(NAME demo_native_equivalence
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/native/equivalence.sh ${_demo_exe} ${_demo_rom} ${_demo_out}/equivalence 3600 600)
set_tests_properties(demo_native_equivalence PROPERTIES FIXTURES_SETUP demo_attract)

# The native run's end report: with the seed file of game.toml compiled in,
# at least 99% of the cycles spent in ROM ran native.
add_test(NAME demo_native_share
  COMMAND ${CMAKE_COMMAND} -DREPORT=${_demo_out}/equivalence/native.traced.log -DFRAMES=3600 -DMIN_PERCENT=99
          -P ${_demo_dir}/native_share.cmake)
set_tests_properties(demo_native_share PROPERTIES FIXTURES_REQUIRED demo_attract)

# Golden outputs: the picture after 900 frames (the demo playing itself) and
# the title music of the first 300 frames.
add_test(NAME demo_golden_screenshot
  COMMAND sh ${_demo_dir}/golden.sh ${_demo_dir}/golden/attract_900.png.sha256 ${_demo_out}/attract_900.png
          ${_demo_exe} ${_demo_rom} --frames 900 --screenshot ${_demo_out}/attract_900.png)
add_test(NAME demo_golden_music
  COMMAND sh ${_demo_dir}/golden.sh ${_demo_dir}/golden/title_music.wav.sha256 ${_demo_out}/title_music.wav
          ${_demo_exe} ${_demo_rom} --frames 300 --wav-out ${_demo_out}/title_music.wav)

set_tests_properties(demo_default_run demo_native_equivalence demo_native_share demo_golden_screenshot
  demo_golden_music PROPERTIES LABELS demo)
