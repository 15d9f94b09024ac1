# test_native runs on the exerciser fixture translated into native chunks:
# its page tables replace the empty ones for this binary only.
cyc_add_native_code(test_native
  ROM ${CYC_FIXTURE_DIR}/native_ops.nes PRG_PAGES 8
  OUT ${CMAKE_BINARY_DIR}/generated/native_ops
  DEPENDS fixture_native_ops
  OPT -O1)

# Whole programs, native against --interp-only: byte-identical per-frame
# hashes with tracing on, then identical frame logs, WAV audio and final state
# dumps with tracing off (equivalence.sh TRACED_FRAMES PLAIN_FRAMES).
set(_eq ${CMAKE_CURRENT_LIST_DIR}/equivalence.sh)
set(_eq_out ${CMAKE_CURRENT_BINARY_DIR}/equivalence)
function(cyc_native_equivalence name exe rom traced plain)
  add_test(NAME native_equivalence_${name}
    COMMAND sh ${_eq} $<TARGET_FILE:${exe}> ${rom} ${_eq_out}/${name} ${traced} ${plain})
  set_tests_properties(native_equivalence_${name} PROPERTIES LABELS native_equivalence)
endfunction()
if(TARGET cyc-allinstrs)
  cyc_native_equivalence(all_instrs cyc-allinstrs ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes 3000 120)
endif()
if(TARGET cyc-acccoin)
  cyc_native_equivalence(acccoin cyc-acccoin ${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes 600 120)
endif()
if(EXISTS ${CYC_TESTROMS}/nestest/nestest.nes)
  cyc_add_game(cyc-native-nestest ROM ${CYC_TESTROMS}/nestest/nestest.nes NATIVE_OPT -O1)
  cyc_native_equivalence(nestest cyc-native-nestest ${CYC_TESTROMS}/nestest/nestest.nes 300 60)
endif()
file(GLOB _singles ${CYC_TESTROMS}/instr_test-v5/rom_singles/*.nes)
foreach(rom IN LISTS _singles)
  get_filename_component(single ${rom} NAME_WE)
  cyc_add_game(cyc-native-${single} ROM ${rom} NATIVE_OPT -O1)
  cyc_native_equivalence(${single} cyc-native-${single} ${rom} 400 30)
endforeach()

# The translator's own tests (discovery, seeds, emission) share the binary.
target_link_libraries(test_native PRIVATE cyc_nativegen)
