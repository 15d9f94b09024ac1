# The programs this build makes: the product from GAME_ROM (or the demo
# cartridge when none is given), translated into native code, and one
# program per test ROM the tests run.
set(GAME_ROM "" CACHE FILEPATH "Game ROM the product is built from (default: the demo cartridge)")
set(GAME_TOML "" CACHE FILEPATH "game.toml of GAME_ROM")
set(GAME_NAME skarrow2 CACHE STRING "Name of the product's executable")

if(GAME_TOML)
  set(product_toml ${GAME_TOML})
else()
  set(product_toml ${CMAKE_SOURCE_DIR}/game/game.toml)
endif()
if(GAME_ROM)
  cyc_add_game(${GAME_NAME} ROM ${GAME_ROM} TOML ${product_toml} NATIVE)
else()
  cyc_add_game(${GAME_NAME} ROM ${CYC_FIXTURE_DIR}/demo.nes TOML ${product_toml} DEPENDS fixture_demo
    NATIVE PRG_PAGES 64)
endif()
cyc_enable_lto(${GAME_NAME})
cyc_add_replay_tools(${GAME_NAME})

if(CYC_HAVE_TESTROMS)
  # Test ROMs: their seeds are the miss logs of earlier runs.
  set(_seeds ${CMAKE_SOURCE_DIR}/tests/native/seeds)
  cyc_add_game(cyc-acccoin ROM ${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes NO_MODULE
               NATIVE_OPT -O1 NATIVE_SEEDS ${_seeds}/acccoin.txt)
  cyc_add_game(cyc-allinstrs ROM ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes NO_MODULE
               NATIVE_OPT -O1 NATIVE_SEEDS ${_seeds}/all_instrs.txt)
else()
  cyc_left_out(programs cyc-acccoin cyc-allinstrs)
endif()

# The MMC3 split fixture: scanline IRQs and bank switches every frame; its
# benchmark and its native equivalence run need no test ROM.
cyc_add_game(cyc-mmc3-split ROM ${CYC_FIXTURE_DIR}/mmc3_split.nes DEPENDS fixture_mmc3_split
             NATIVE_OPT -O1 PRG_PAGES 16 NATIVE_SEEDS ${CMAKE_SOURCE_DIR}/tests/native/seeds/mmc3_split.txt)

# With CYC_BOARD_PROGRAMS, the small boards' fixture translated once per
# board (cyc-board-<mapper>, all built by the target board-programs), with
# the miss log of an earlier run as its seed file: the native share of each
# is bench/board_native_share.sh's.
if(CYC_BOARD_PROGRAMS)
  add_custom_target(board-programs)
  get_property(_board_set GLOBAL PROPERTY CYC_BOARD_SET)
  foreach(b IN LISTS _board_set)
    string(REPLACE ":" ";" _b ${b})
    list(GET _b 0 _m)
    list(GET _b 1 _pages)
    cyc_add_game(cyc-board-${_m} ROM ${CYC_FIXTURE_DIR}/board_${_m}.nes DEPENDS fixture_board_${_m} NO_MODULE
                 NATIVE_OPT -O1 PRG_PAGES ${_pages}
                 NATIVE_SEEDS ${CMAKE_SOURCE_DIR}/fixtures/board_set/seeds/board_${_m}.txt)
    add_dependencies(board-programs cyc-board-${_m})
  endforeach()
endif()

# The disk build: the stand-in BIOS translated, disk images run with it.
configure_file(${CMAKE_SOURCE_DIR}/fixtures/fds_bios/game.toml ${CYC_FIXTURE_DIR}/fds_game.toml COPYONLY)
cyc_add_game(cyc-fds FDS TOML ${CYC_FIXTURE_DIR}/fds_game.toml DEPENDS fixture_fds_bios fixture_fds_bios_sidecar
             NO_MODULE NATIVE_OPT -O1 NATIVE_SEEDS ${CMAKE_SOURCE_DIR}/tests/native/seeds/fds_bios.txt)
