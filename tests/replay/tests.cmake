# The product's replay tools and the product itself (for a save state) on the
# demo cartridge; without the product (a GAME_ROM build) the runs are left out.
if(NOT GAME_ROM AND TARGET ${GAME_NAME}-replay-drive)
  add_dependencies(test_replay ${GAME_NAME} ${GAME_NAME}-replay-drive ${GAME_NAME}-replay-check)
  target_compile_definitions(test_replay PRIVATE
    CYC_REPLAY_DRIVE_EXE="$<TARGET_FILE:${GAME_NAME}-replay-drive>"
    CYC_REPLAY_CHECK_EXE="$<TARGET_FILE:${GAME_NAME}-replay-check>"
    CYC_PRODUCT_EXE="$<TARGET_FILE:${GAME_NAME}>")
else()
  target_compile_definitions(test_replay PRIVATE CYC_NO_REPLAY_RUNS=1)
endif()
