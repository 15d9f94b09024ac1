# The programs this build makes: the product from GAME_ROM (or the demo
# cartridge when none is given) and one program per test ROM the tests run.
set(GAME_ROM "" CACHE FILEPATH "Game ROM the product is built from (default: the demo cartridge)")
set(GAME_TOML "" CACHE FILEPATH "game.toml of GAME_ROM")
set(GAME_NAME skarrow2 CACHE STRING "Name of the product's executable")

if(GAME_ROM)
  if(GAME_TOML)
    cyc_add_game(${GAME_NAME} ROM ${GAME_ROM} TOML ${GAME_TOML})
  else()
    cyc_add_game(${GAME_NAME} ROM ${GAME_ROM})
  endif()
elseif(TARGET fixture_demo)
  cyc_add_game(${GAME_NAME} ROM ${CYC_FIXTURE_DIR}/demo.nes DEPENDS fixture_demo)
else()
  cyc_add_game(${GAME_NAME} ROM ${CYC_FIXTURE_DIR}/smoke.nes DEPENDS fixture_smoke)
endif()

if(EXISTS ${CYC_TESTROMS})
  cyc_add_game(cyc-acccoin ROM ${CYC_TESTROMS}/AccuracyCoin/AccuracyCoin.nes)
  cyc_add_game(cyc-allinstrs ROM ${CYC_TESTROMS}/instr_test-v5/all_instrs.nes)
endif()
