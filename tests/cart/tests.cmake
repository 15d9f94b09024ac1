# The instruction test ROM runs on the game's own board layout (MMC1, 256 KB
# PRG, 8 KB CHR RAM, 8 KB work RAM) and banks through all sixteen groups.
if(CYC_HAVE_TESTROMS)
  add_test(NAME all_instrs_on_mmc1
    COMMAND cyc-testrun ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes --status6000 --frames 3000)
  set_tests_properties(all_instrs_on_mmc1 PROPERTIES PASS_REGULAR_EXPRESSION "All 16 tests passed")
else()
  cyc_left_out(tests all_instrs_on_mmc1)
endif()
