# Whole-ROM runs through the test driver.
if(CYC_HAVE_TESTROMS)
  add_test(NAME nestest_cpu_log
    COMMAND cyc-testrun ${CYC_TESTROMS}/nestest/nestest.nes --nestest ${CYC_TESTROMS}/nestest/nestest.log)
else()
  # The speed checks run on the fixtures alone (speed_harness.h).
  cyc_left_out(tests nestest_cpu_log
    "the test-ROM cases of CreditInterval.EveryFrameMatchesFullCycles and SchedShortcuts.EveryFrameMatchesTheGeneralPath")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ppu_tests.cmake)
# Text formats of the hash lines, trace and dumps, pinned by golden files.
add_test(NAME testrun_dump_golden
  COMMAND ${CMAKE_COMMAND} -DTESTRUN=$<TARGET_FILE:cyc-testrun> -DROM=${CYC_FIXTURE_DIR}/dump_frames.nes
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/testrun_golden -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/golden
          -P ${CMAKE_CURRENT_LIST_DIR}/testrun_golden.cmake)
# The driver's status protocol (one press per reset request) and its options.
add_test(NAME testrun_options
  COMMAND ${CMAKE_COMMAND} -DTESTRUN=$<TARGET_FILE:cyc-testrun> -DROM=${CYC_FIXTURE_DIR}/status_reset.nes
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/testrun_options -P ${CMAKE_CURRENT_LIST_DIR}/testrun_options.cmake)
