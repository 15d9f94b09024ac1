target_compile_definitions(test_cart PRIVATE CYC_CART_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

# The public status-protocol suites pass at every CPU/PPU alignment: the
# default run (align 0) keeps its plain name, the others add _align1..3.
set(_aligns 0 1 2 3)
function(cyc_status_suite name rom frames pass)
  foreach(align IN LISTS _aligns)
    if(align STREQUAL "0")
      set(test ${name})
    else()
      set(test ${name}_align${align})
    endif()
    if(CYC_HAVE_TESTROMS)
      add_test(NAME ${test} COMMAND cyc-testrun ${rom} --status6000 --frames ${frames} --align ${align})
      set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${pass}")
    else()
      cyc_left_out(tests ${test})
    endif()
  endforeach()
endfunction()

# The instruction test ROM runs on the game's own board layout (MMC1, 256 KB
# PRG, 8 KB CHR RAM, 8 KB work RAM) and banks through all sixteen groups.
cyc_status_suite(all_instrs_on_mmc1 ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes 3000 "All 16 tests passed")

# The MMC3 scanline-counter ROMs. 6-MMC3_alt checks the other chip revision's
# latch-0 behaviour, which this board does not model: it must fail with 02.
# 4-scanline_timing takes about 320 frames to finish; it tells the IRQ apart
# by one PPU dot.
set(mmc3_roms 1-clocking 2-details 3-A12_clocking 4-scanline_timing 5-MMC3 6-MMC3_alt)
foreach(rom ${mmc3_roms})
  if(rom STREQUAL "6-MMC3_alt")
    set(result 02)
  else()
    set(result 00)
  endif()
  cyc_status_suite(mmc3_test_${rom} ${CYC_TESTROMS}/mmc3_test_2/rom_singles/${rom}.nes 600
                   "status6000: result ${result} ")
endforeach()

# The disk programs on the stand-in BIOS, run by cyc-testrun.
add_test(NAME fds_diskprog_runs
  COMMAND ${CMAKE_COMMAND} -DTESTRUN=$<TARGET_FILE:cyc-testrun> -DBIOS=${CYC_FIXTURE_DIR}/fds_bios.nes
          -DDISK=${CYC_FIXTURE_DIR}/fds_diskprog.fds -DDISK1=${CYC_FIXTURE_DIR}/fds_diskprog1.fds
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fds_diskprog_runs -P ${CMAKE_CURRENT_LIST_DIR}/fds_diskprog_run.cmake)

# Board fixtures on the interpreter: each program checks its board from the
# CPU and reports through $6000 (not NTDEC 2722, whose $6000 reads ROM), and
# its result bytes and picture after 30 frames match the recorded ones
# (Bandai 16 has no work RAM either: its $6000 is the EEPROM port; nor has
# the Namco 163 of submapper 1).
set(_board_golden ${CMAKE_CURRENT_LIST_DIR}/golden)
set(_board_out ${CMAKE_CURRENT_BINARY_DIR}/board_fixtures)
foreach(name discrete_uxrom discrete_cnrom discrete_axrom discrete_gxrom mmc2_latch irq_fme7 irq_sunsoft3 irq_ntdec
        tc0690_split sunsoft4_nt txsrom_chr tqrom_chr vrc4_split vrc6_split bandai_eeprom ba_jump2
        ss88006_split h3001_split n163_ciram mmc5_split mmc5_sprites mmc5_excode mmc5_timer mmc5_sound mmc5_all)
  if(NOT name MATCHES "^(irq_ntdec|bandai_eeprom|n163_ciram)$")
    add_test(NAME board_fixture_${name}_status
      COMMAND cyc-testrun ${CYC_FIXTURE_DIR}/${name}.nes --status6000 --frames 30)
    set_tests_properties(board_fixture_${name}_status PROPERTIES PASS_REGULAR_EXPRESSION "status6000: result 00 ")
  endif()
  add_test(NAME board_fixture_${name}_golden
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fixture_golden.sh $<TARGET_FILE:cyc-testrun> ${CYC_FIXTURE_DIR}/${name}.nes 30
            ${_board_golden}/${name}.txt ${_board_out})
endforeach()

# The cartridge database of a build made from the demo cartridge as GAME_ROM:
# its row made from the demo image, linked into a binary of its own in place
# of the library's table. Configure's line about a GAME_ROM's row, for an
# image that gets one and one that does not.
set(_game_row_dir ${CMAKE_BINARY_DIR}/generated/cart_game_row)
cyc_game_rom_db_row(${CYC_FIXTURE_DIR}/demo.nes ${_game_row_dir}/game_row.txt DEPENDS fixture_demo)
cyc_rom_db_generate(${_game_row_dir}/rom_db.cpp ROW ${_game_row_dir}/game_row.txt)
cyc_add_test_binary(cart_game_row SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_row/game_row_test.cpp
  ${_game_row_dir}/rom_db.cpp LIBS cyc_cart cyc_machine)
get_property(_game_db_row GLOBAL PROPERTY CYC_GAME_ROM_DB_ROW)
target_compile_definitions(test_cart PRIVATE CYC_GAME_DB_ROW=$<BOOL:${_game_db_row}> CYC_GAME_ROM="${GAME_ROM}")
add_test(NAME game_rom_db_configure_line_row
  COMMAND ${CMAKE_COMMAND} -DROM=${CYC_FIXTURE_DIR}/demo.nes -P ${CMAKE_SOURCE_DIR}/cmake/rom_db.cmake)
set_tests_properties(game_rom_db_configure_line_row PROPERTIES
  PASS_REGULAR_EXPRESSION "demo.nes: the cartridge database gets its row \\(MMC1, 8 KB work RAM\\)")
add_test(NAME game_rom_db_configure_line_no_row
  COMMAND ${CMAKE_COMMAND} -DROM=${CYC_FIXTURE_DIR}/vrc4_split.nes -P ${CMAKE_SOURCE_DIR}/cmake/rom_db.cmake)
set_tests_properties(game_rom_db_configure_line_no_row PROPERTIES
  PASS_REGULAR_EXPRESSION "vrc4_split.nes gets no cartridge database row \\(not an iNES 1.0 header\\); it loads as its header says")

# The MMC5 program's WAV recording: the pulse's pitch from its period (the
# translated program of tests/native, run as the product runs).
cyc_add_test_binary(cart_mmc5_wav SOURCES ${CMAKE_CURRENT_LIST_DIR}/mmc5_wav/mmc5_wav_test.cpp
  DEFINES CYC_MMC5_ALL_EXE="$<TARGET_FILE:cyc-mmc5-all>" DEPENDS cyc-mmc5-all)

# Expansion sound: one fixture per chip plays fixed notes, 30 frames each
# from frame 2; cyc-wav-tones checks the recorded pitches against the chips'
# formulas (CPU = 1,789,773 Hz) and the level steps. The VRC7 program is
# translated and runs native against --interp-only (identical hashes, WAV
# and state dump); the other programs get a binary without native code.
add_executable(cyc-wav-tones ${CMAKE_CURRENT_LIST_DIR}/wav_tones/wav_tones.cpp)
cyc_add_game(cyc-cart-vrc7 ROM ${CYC_FIXTURE_DIR}/exp_sound_vrc7.nes DEPENDS fixture_exp_sound_vrc7 NO_MODULE
  NATIVE PRG_PAGES 8)
foreach(chip vrc6 n163 s5b)
  cyc_add_game(cyc-cart-${chip} ROM ${CYC_FIXTURE_DIR}/exp_sound_${chip}.nes DEPENDS fixture_exp_sound_${chip}
    NO_MODULE)
endforeach()
set(_sound_out ${CMAKE_CURRENT_BINARY_DIR}/exp_sound)
# VRC6: pulse CPU/(16(P+1)), saw CPU/(14(P+1)), volume 12 against 6.
set(_sound_checks_vrc6 f:0:440.40 f:2:291.30 f:3:249.69 db:0:1:6.02)
# Namco 163: f x CPU / (15 n L 65536) with one channel, then two.
set(_sound_checks_n163 f:0:439.97 f:1:219.99)
# Sunsoft 5B: CPU/(32 P); 3 dB per volume step.
set(_sound_checks_s5b f:0:440.40 f:3:109.24 db:0:1:3 db:0:2:12)
# VRC7: F 2^B (3,579,545 / 72) / 2^19 at ML 1; the carrier alone is a sine.
set(_sound_checks_vrc7 sine:0:436.96:30 f:0:436.96 f:1:327.72)
foreach(chip vrc6 n163 s5b vrc7)
  add_test(NAME exp_sound_${chip}_tones
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/exp_sound_tones.sh $<TARGET_FILE:cyc-cart-${chip}>
            ${CYC_FIXTURE_DIR}/exp_sound_${chip}.nes ${_sound_out}/${chip}.wav $<TARGET_FILE:cyc-wav-tones>
            ${_sound_checks_${chip}})
endforeach()
add_test(NAME exp_sound_vrc7_native_equivalence
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/native/equivalence.sh $<TARGET_FILE:cyc-cart-vrc7>
          ${CYC_FIXTURE_DIR}/exp_sound_vrc7.nes ${_sound_out}/vrc7_equivalence 170 170)
# Split save-state runs: the chips' state lies in the cartridge record, so a
# run saved mid-note and loaded by a new process goes on exactly. (A VRC7
# board rebuilds its core from the registers after a load, by design, so its
# hashes differ from the unbroken run's.)
foreach(chip vrc6 n163 s5b)
  add_test(NAME exp_sound_${chip}_split_run
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/native/split_run.sh $<TARGET_FILE:cyc-cart-${chip}>
            ${CYC_FIXTURE_DIR}/exp_sound_${chip}.nes ${_sound_out}/${chip}_split 45 100)
endforeach()
