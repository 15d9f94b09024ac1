# The AccuracyCoin harnesses: programs built from the mock menu fixtures for
# the runner tests, and the full AccuracyCoin run against its recorded results.
cyc_add_game(cyc-runner-acccoin-mock ROM ${CYC_FIXTURE_DIR}/acccoin_mock.nes NO_MODULE DEPENDS fixture_acccoin_mock)
cyc_add_game(cyc-runner-acccoin-nopages ROM ${CYC_FIXTURE_DIR}/acccoin_nopages.nes NO_MODULE DEPENDS fixture_acccoin_nopages)
add_dependencies(test_runner cyc-runner-acccoin-mock cyc-runner-acccoin-nopages)
target_compile_definitions(test_runner PRIVATE
  CYC_ACCCOIN_MOCK_EXE="$<TARGET_FILE:cyc-runner-acccoin-mock>"
  CYC_ACCCOIN_NOPAGES_EXE="$<TARGET_FILE:cyc-runner-acccoin-nopages>")

# 141/141 at every CPU/PPU alignment (align 0 under the plain names).
if(TARGET cyc-acccoin)
  foreach(mode native interp-only)
    foreach(align 0 1 2 3)
      if(align STREQUAL "0")
        set(test acccoin_results_${mode})
      else()
        set(test acccoin_results_${mode}_align${align})
      endif()
      add_test(NAME ${test}
        COMMAND ${CMAKE_COMMAND}
          -DEXE=$<TARGET_FILE:cyc-acccoin>
          -DROM=${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes
          -DMODE=${mode}
          -DALIGN=${align}
          -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/golden/acccoin_results.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/acccoin_check.cmake)
      set_tests_properties(${test} PROPERTIES LABELS acccoin)
    endforeach()
  endforeach()
else()
  cyc_left_out(tests "acccoin_results_<native, interp-only>[_align1..3]")
endif()
