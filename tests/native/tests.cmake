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
    COMMAND sh ${_eq} $<TARGET_FILE:${exe}> ${rom} ${_eq_out}/${name} ${traced} ${plain} ${ARGN})
  set_tests_properties(native_equivalence_${name} PROPERTIES LABELS native_equivalence)
endfunction()
if(TARGET cyc-allinstrs)
  cyc_native_equivalence(all_instrs cyc-allinstrs ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes 3000 120 spans)
endif()
if(TARGET cyc-acccoin)
  cyc_native_equivalence(acccoin cyc-acccoin ${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes 600 120 spans)
endif()
if(EXISTS ${CYC_TESTROMS}/nestest/nestest.nes)
  cyc_add_game(cyc-native-nestest ROM ${CYC_TESTROMS}/nestest/nestest.nes NO_MODULE NATIVE_OPT -O1)
  cyc_native_equivalence(nestest cyc-native-nestest ${CYC_TESTROMS}/nestest/nestest.nes 300 60 spans)
endif()
# The $2001 timing fixture (odd-frame skip, mid-line toggles, rendering off
# before a sprite-overflow line) at every CPU/PPU alignment.
cyc_add_game(cyc-native-ppu-mask-timing ROM ${CYC_FIXTURE_DIR}/ppu_mask_timing.nes DEPENDS fixture_ppu_mask_timing
             NO_MODULE NATIVE PRG_PAGES 8 NATIVE_OPT -O1)
foreach(align 0 1 2 3)
  cyc_native_equivalence(ppu_mask_timing_align${align} cyc-native-ppu-mask-timing
                         ${CYC_FIXTURE_DIR}/ppu_mask_timing.nes 240 240 - --align ${align})
endforeach()
file(GLOB _singles ${CYC_TESTROMS}/instr_test-v5/rom_singles/*.nes)
foreach(rom IN LISTS _singles)
  get_filename_component(single ${rom} NAME_WE)
  cyc_add_game(cyc-native-${single} ROM ${rom} NO_MODULE NATIVE_OPT -O1)
  cyc_native_equivalence(${single} cyc-native-${single} ${rom} 400 30)
endforeach()
if(NOT CYC_HAVE_TESTROMS)
  cyc_left_out(programs cyc-native-nestest "cyc-native-<each instr_test single>")
  cyc_left_out(tests native_equivalence_all_instrs native_equivalence_acccoin native_equivalence_nestest
               "native_equivalence_<each instr_test single>")
endif()

# The translator's own tests (discovery, seeds, emission) share the binary.
target_link_libraries(test_native PRIVATE cyc_nativegen)

# The RAM-code fixture built twice: as it stands (no views; a short run at
# build time writes its capture log) and as the next build, which compiles
# RAM views from that log.
cyc_add_game(cyc-ramcode ROM ${CYC_FIXTURE_DIR}/ramcode.nes DEPENDS fixture_ramcode NATIVE PRG_PAGES 8)
set(ramcode_views_dir ${CMAKE_BINARY_DIR}/generated/ramcode_views)
file(MAKE_DIRECTORY ${ramcode_views_dir})
# Written only when its bytes change, so that configuring again rebuilds nothing.
file(CONFIGURE OUTPUT ${ramcode_views_dir}/game.toml
  CONTENT "[game]\nname = \"cyc-ramcode-views\"\ncycle_capture_file = \"capture.txt\"\n" @ONLY)
add_custom_command(OUTPUT ${ramcode_views_dir}/capture.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ramcode_views_dir}/capture.txt
  COMMAND cyc-ramcode ${CYC_FIXTURE_DIR}/ramcode.nes --headless --frames 8
          --capture-log ${ramcode_views_dir}/capture.txt
  DEPENDS cyc-ramcode fixture_ramcode
  COMMENT "capture log of the RAM-code fixture"
  VERBATIM)
cyc_add_game(cyc-ramcode-views ROM ${CYC_FIXTURE_DIR}/ramcode.nes TOML ${ramcode_views_dir}/game.toml
  DEPENDS fixture_ramcode ${ramcode_views_dir}/capture.txt NATIVE PRG_PAGES 8)
add_dependencies(test_native cyc-ramcode cyc-ramcode-views)
target_compile_definitions(test_native PRIVATE
  CYC_RAMCODE_EXE="$<TARGET_FILE:cyc-ramcode>"
  CYC_RAMCODE_VIEWS_EXE="$<TARGET_FILE:cyc-ramcode-views>")

# Boards of the MMC3 family and a board with bank registers below $8000,
# translated and run against the interpreter: the MMC3 scanline-IRQ split
# (its program is made in cmake/games.cmake, for the benchmark),
# RAMBO-1 in both counter modes, a 512 KB MMC3 image whose pages past the
# page tables stay interpreted, and NINA-001 switching banks under running
# code through $7FFD.
cyc_native_equivalence(mmc3_split cyc-mmc3-split ${CYC_FIXTURE_DIR}/mmc3_split.nes 120 60)
cyc_add_game(cyc-rambo1-modes ROM ${CYC_FIXTURE_DIR}/rambo1_modes.nes DEPENDS fixture_rambo1_modes
             NATIVE_OPT -O1 PRG_PAGES 16)
cyc_native_equivalence(rambo1_modes cyc-rambo1-modes ${CYC_FIXTURE_DIR}/rambo1_modes.nes 120 60)
cyc_add_game(cyc-mmc3-512k ROM ${CYC_FIXTURE_DIR}/mmc3_512k.nes DEPENDS fixture_mmc3_512k
             NATIVE_OPT -O1 PRG_PAGES 64 NATIVE_SEEDS ${CMAKE_SOURCE_DIR}/fixtures/mmc3_512k/seeds.txt)
cyc_native_equivalence(mmc3_512k cyc-mmc3-512k ${CYC_FIXTURE_DIR}/mmc3_512k.nes 60 30)
cyc_add_game(cyc-nina001-exit ROM ${CYC_FIXTURE_DIR}/nina001_exit.nes DEPENDS fixture_nina001_exit
             NATIVE_OPT -O1 PRG_PAGES 16)
cyc_native_equivalence(nina001_exit cyc-nina001-exit ${CYC_FIXTURE_DIR}/nina001_exit.nes 60 30)
# TxSROM and TQROM share one program; its TQROM image is translated (CHR RAM
# and CHR ROM pages switched and written from native code).
cyc_add_game(cyc-tqrom-chr ROM ${CYC_FIXTURE_DIR}/tqrom_chr.nes DEPENDS fixture_tqrom_chr NATIVE_OPT -O1 PRG_PAGES 16)
cyc_native_equivalence(tqrom_chr cyc-tqrom-chr ${CYC_FIXTURE_DIR}/tqrom_chr.nes 60 30)
# The MMC3 run's end report: credited intervals, the refusal while its IRQ
# output is up, and none for a background fetch about to rise A12 (in a
# steady row no rise counts).
add_test(NAME mmc3_split_credit_report
  COMMAND sh -c "$<TARGET_FILE:cyc-mmc3-split> ${CYC_FIXTURE_DIR}/mmc3_split.nes --headless --frames 60 2>&1")
set_tests_properties(mmc3_split_credit_report PROPERTIES
  PASS_REGULAR_EXPRESSION "mmc3_irq_out=[1-9][0-9]*.*ppu_mmc3_a12=0 .*HR_interval cycles=[1-9]")

# The board fixtures, one translated program for each: the discrete-board
# program on GxROM (a board that runs on fast-mode credit; the UxROM, CNROM
# and AxROM images of the same program run interpreted only), the MMC2
# latch picture, the FME-7 cycle IRQ (the Sunsoft-3 and NTDEC 2722 images
# of its program run interpreted only), the TC0690 scanline IRQ and the
# Sunsoft-4 CHR-ROM nametables; each native against the interpreter.
foreach(f discrete_gxrom:32 mmc2_latch:32 irq_fme7:8 tc0690_split:8 sunsoft4_nt:8)
  string(REPLACE ":" ";" _f ${f})
  list(GET _f 0 _name)
  list(GET _f 1 _pages)
  string(REPLACE "_" "-" _exe cyc-${_name})
  cyc_add_game(${_exe} ROM ${CYC_FIXTURE_DIR}/${_name}.nes DEPENDS fixture_${_name} NATIVE_OPT -O1 PRG_PAGES ${_pages})
  cyc_native_equivalence(${_name} ${_exe} ${CYC_FIXTURE_DIR}/${_name}.nes 60 30)
endforeach()
# A run saved after a frame in which the FME-7 program switched its bank
# and armed a countdown that runs on into the next frame, then loaded by a
# new process, gives the unbroken run's hash lines.
add_test(NAME board_split_run_fme7
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-irq-fme7> ${CYC_FIXTURE_DIR}/irq_fme7.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_fme7 21 40 "cart.fme7.irq_ctrl 81")
# The same for RAMBO-1: saved after the frame's bank switches while the A12
# count armed after the frame's third IRQ runs, with its IRQ enabled.
add_test(NAME board_split_run_rambo1
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-rambo1-modes> ${CYC_FIXTURE_DIR}/rambo1_modes.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_rambo1 21 40 "cart.irq_latch FA" "cart.irq_enable 01")

# The Konami VRC and Bandai fixtures, each translated and run against the
# interpreter: the VRC4 and VRC6 counter programs (cycle mode, then a
# scanline split each frame; VRC6 with its nametables in CHR ROM), the
# Bandai 16 EEPROM and counter program, and BA-JUMP2, whose 256 KB half
# follows the pattern fetches (its upper half lies past the page tables and
# stays interpreted).
foreach(f vrc4_split:8 vrc6_split:8 bandai_eeprom:16 ba_jump2:64)
  string(REPLACE ":" ";" _f ${f})
  list(GET _f 0 _name)
  list(GET _f 1 _pages)
  string(REPLACE "_" "-" _exe cyc-${_name})
  cyc_add_game(${_exe} ROM ${CYC_FIXTURE_DIR}/${_name}.nes DEPENDS fixture_${_name} NATIVE_OPT -O1 PRG_PAGES ${_pages})
  cyc_native_equivalence(${_name} ${_exe} ${CYC_FIXTURE_DIR}/${_name}.nes 60 30)
endforeach()
# Split runs saved while a frame's counter runs (after the frame's $8000
# bank switch), loaded by a new process: the same hash lines.
add_test(NAME board_split_run_vrc4
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-vrc4-split> ${CYC_FIXTURE_DIR}/vrc4_split.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_vrc4 21 40 "cart.irq_enable 01")
add_test(NAME board_split_run_bandai16
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-bandai-eeprom> ${CYC_FIXTURE_DIR}/bandai_eeprom.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_bandai16 21 40 "cart.irq_enable 01")
# The EEPROM survives through --save-file: a first run writes its page, a
# second run on the saved file reads it back and writes a byte of its own.
add_test(NAME bandai_eeprom_save_file
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/eeprom_save_run.sh $<TARGET_FILE:cyc-bandai-eeprom>
          ${CYC_FIXTURE_DIR}/bandai_eeprom.nes ${CMAKE_CURRENT_BINARY_DIR}/bandai_eeprom_save)

# The Jaleco SS88006, Irem H3001 and Namco 163 fixtures, each translated and
# run against the interpreter: the SS88006 and H3001 cycle counters (a
# countdown, each counter's own mode, a split every frame whose IRQ arms a
# count that runs past the frame's end) and the Namco 163 picture from
# pattern pages in nametable RAM and a nametable in CHR ROM.
foreach(f ss88006_split:8 h3001_split:8 n163_ciram:8)
  string(REPLACE ":" ";" _f ${f})
  list(GET _f 0 _name)
  list(GET _f 1 _pages)
  string(REPLACE "_" "-" _exe cyc-${_name})
  cyc_add_game(${_exe} ROM ${CYC_FIXTURE_DIR}/${_name}.nes DEPENDS fixture_${_name} NATIVE_OPT -O1 PRG_PAGES ${_pages})
  cyc_native_equivalence(${_name} ${_exe} ${CYC_FIXTURE_DIR}/${_name}.nes 60 30)
endforeach()
# Split runs saved after a frame's $8000 bank switch while the count armed
# by the frame's split IRQ runs on, loaded by a new process: the same hash
# lines.
add_test(NAME board_split_run_ss88006
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-ss88006-split> ${CYC_FIXTURE_DIR}/ss88006_split.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_ss88006 22 40 "cart.prg_off[0] 002000")
add_test(NAME board_split_run_h3001
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-h3001-split> ${CYC_FIXTURE_DIR}/h3001_split.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_h3001 21 40 "cart.prg_off[0] 002000" "cart.irq_enable 01")
add_test(NAME board_split_run_n163
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-n163-ciram> ${CYC_FIXTURE_DIR}/n163_ciram.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_n163 21 40 "cart.prg_off[0] 002000")
# A Namco 163 of submapper 1 keeps its sound RAM on the battery: a save
# given with --save-file is in the sound RAM when the program starts and is
# written back byte for byte at exit, beside the bytes the program wrote.
add_test(NAME n163_sound_ram_save_file
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/n163_save_run.sh $<TARGET_FILE:cyc-n163-ciram>
          ${CYC_FIXTURE_DIR}/n163_ciram.nes ${CMAKE_CURRENT_BINARY_DIR}/n163_save)

# The MMC5 program with all its features (split screen, extended attributes
# and scanline IRQ, 8x16 sprites, code in ExRAM, the timer, the pulses and
# the PCM in read mode fed by the reads of compiled code), translated with
# ROM bank 3's routine seeded, against the interpreter; and a run saved
# after a frame's $8000 switch to bank 3 while the timer counts down, loaded
# by a new process: the same hash lines.
cyc_add_game(cyc-mmc5-all ROM ${CYC_FIXTURE_DIR}/mmc5_all.nes DEPENDS fixture_mmc5_all NATIVE_OPT -O1 PRG_PAGES 16
             NATIVE_SEEDS ${CMAKE_SOURCE_DIR}/fixtures/mmc5_suite/seeds.txt)
cyc_native_equivalence(mmc5_all cyc-mmc5-all ${CYC_FIXTURE_DIR}/mmc5_all.nes 60 30)
add_test(NAME board_split_run_mmc5
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/split_run.sh $<TARGET_FILE:cyc-mmc5-all> ${CYC_FIXTURE_DIR}/mmc5_all.nes
          ${CMAKE_CURRENT_BINARY_DIR}/split_run_mmc5 21 40 "cart.prg_off[0] 006000")

# Translated code on fast-mode credit with every shortcut against the
# general path, frame by frame over the whole frame record and the audio
# (the frame-rate benchmarks' check), 120 frames each (the general path is
# slow; the long runs are the benchmarks' by hand): the demo plain, with a
# Zapper aimed and fired, in PAL with extra scanlines, and traced (the trace
# hash compared too) with extra scanlines; the MMC3 split with a Zapper;
# AccuracyCoin.
set(_checks "demo:cyc-demo-bench:${CYC_FIXTURE_DIR}/demo.nes:"
            "demo_zapper:cyc-demo-bench:${CYC_FIXTURE_DIR}/demo.nes:zapper"
            "demo_pal_extra:cyc-demo-bench:${CYC_FIXTURE_DIR}/demo.nes:pal extra=40"
            "demo_trace_extra:cyc-demo-bench:${CYC_FIXTURE_DIR}/demo.nes:trace extra=20"
            "mmc3_split:cyc-mmc3-split-bench:${CYC_FIXTURE_DIR}/mmc3_split.nes:zapper"
            "acccoin:cyc-acccoin-bench:${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes:")
foreach(c IN LISTS _checks)
  string(REPLACE ":" ";" _c "${c}")
  list(GET _c 0 _name)
  list(GET _c 1 _exe)
  list(GET _c 2 _rom)
  list(GET _c 3 _input)
  # The product's bench runs the game's own image when GAME_ROM names one.
  if(NOT TARGET ${_exe} OR (GAME_ROM AND _exe STREQUAL "cyc-demo-bench"))
    continue()
  endif()
  separate_arguments(_input)
  add_test(NAME general_path_native_${_name} COMMAND ${_exe} ${_rom} 120 check ${_input})
  set_tests_properties(general_path_native_${_name} PROPERTIES PASS_REGULAR_EXPRESSION "identical over 120 frames")
endforeach()
