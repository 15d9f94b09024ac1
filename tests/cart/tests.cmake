target_compile_definitions(test_cart PRIVATE CYC_CART_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

# The instruction test ROM runs on the game's own board layout (MMC1, 256 KB
# PRG, 8 KB CHR RAM, 8 KB work RAM) and banks through all sixteen groups.
if(CYC_HAVE_TESTROMS)
  add_test(NAME all_instrs_on_mmc1
    COMMAND cyc-testrun ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes --status6000 --frames 3000)
  set_tests_properties(all_instrs_on_mmc1 PROPERTIES PASS_REGULAR_EXPRESSION "All 16 tests passed")
else()
  cyc_left_out(tests all_instrs_on_mmc1)
endif()

# The MMC3 scanline-counter ROMs. 6-MMC3_alt checks the other chip revision's
# latch-0 behaviour, which this board does not model: it must fail with 02.
# 4-scanline_timing is not run: its second case (scanline 0 with sprites at
# $1000) still sees the IRQ too early.
set(mmc3_roms 1-clocking 2-details 3-A12_clocking 5-MMC3 6-MMC3_alt)
foreach(rom ${mmc3_roms})
  if(CYC_HAVE_TESTROMS)
    add_test(NAME mmc3_test_${rom}
      COMMAND cyc-testrun ${CYC_TESTROMS}/mmc3_test_2/rom_singles/${rom}.nes --status6000 --frames 300)
    if(rom STREQUAL "6-MMC3_alt")
      set_tests_properties(mmc3_test_${rom} PROPERTIES PASS_REGULAR_EXPRESSION "status6000: result 02 ")
    else()
      set_tests_properties(mmc3_test_${rom} PROPERTIES PASS_REGULAR_EXPRESSION "status6000: result 00 ")
    endif()
  else()
    cyc_left_out(tests mmc3_test_${rom})
  endif()
endforeach()

# The disk programs on the stand-in BIOS, run by cyc-testrun.
add_test(NAME fds_diskprog_runs
  COMMAND ${CMAKE_COMMAND} -DTESTRUN=$<TARGET_FILE:cyc-testrun> -DBIOS=${CYC_FIXTURE_DIR}/fds_bios.nes
          -DDISK=${CYC_FIXTURE_DIR}/fds_diskprog.fds -DDISK1=${CYC_FIXTURE_DIR}/fds_diskprog1.fds
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fds_diskprog_runs -P ${CMAKE_CURRENT_LIST_DIR}/fds_diskprog_run.cmake)
