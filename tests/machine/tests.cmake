# Whole-ROM runs through the test driver.
add_test(NAME nestest_cpu_log
  COMMAND cyc-testrun ${CYC_TESTROMS}/nestest/nestest.nes --nestest ${CYC_TESTROMS}/nestest/nestest.log)
include(${CMAKE_CURRENT_LIST_DIR}/ppu_tests.cmake)
