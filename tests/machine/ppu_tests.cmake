# The sixteen instr_test-v5 singles are NROM images without work RAM: each run
# patches its own copy of the header (NES 2.0, 8 KB PRG RAM) and follows the
# status protocol at $6000; the driver exits 0 only on a pass.
file(GLOB instr_singles ${CYC_TESTROMS}/instr_test-v5/rom_singles/*.nes)
if(NOT CYC_HAVE_TESTROMS)
  cyc_left_out(tests "instr_single_<each instr_test single>")
endif()
# Each passes at every CPU/PPU alignment (align 0 under the plain name).
foreach(rom IN LISTS instr_singles)
  get_filename_component(single ${rom} NAME_WE)
  foreach(align 0 1 2 3)
    if(align STREQUAL "0")
      set(test instr_single_${single})
    else()
      set(test instr_single_${single}_align${align})
    endif()
    add_test(NAME ${test}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ppu_nes2_wram.sh $<TARGET_FILE:cyc-testrun> ${rom}
              ${CMAKE_CURRENT_BINARY_DIR}/nes2_copies/${test} --status6000 --frames 1200 --align ${align})
  endforeach()
endforeach()
