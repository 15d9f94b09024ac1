# The build's constants (build_constants.h) come from a stub unit.
target_include_directories(test_game PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner)
# The module's descriptor, linked as every game program links it.
target_sources(test_game PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner/entry/with_game_module.cpp)
# Programs the module's headless tests start (interpreted): the sprite
# fixture with the module and without it.
cyc_add_game(cyc-game-sprites ROM ${CYC_FIXTURE_DIR}/ppu_sprites.nes DEPENDS fixture_ppu_sprites)
cyc_add_game(cyc-game-sprites-bare ROM ${CYC_FIXTURE_DIR}/ppu_sprites.nes DEPENDS fixture_ppu_sprites NO_MODULE)
add_dependencies(test_game cyc-game-sprites cyc-game-sprites-bare)
target_compile_definitions(test_game PRIVATE
  CYC_GAME_SPRITES_EXE="$<TARGET_FILE:cyc-game-sprites>"
  CYC_GAME_SPRITES_BARE_EXE="$<TARGET_FILE:cyc-game-sprites-bare>"
  CYC_GAME_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_compile_options(test_game PRIVATE -ffp-contract=off)
# The split scene as a game program with the module (interpreted), for the
# windowed run at 240 pictures a second.
cyc_add_game(cyc-game-split ROM ${CYC_FIXTURE_DIR}/present_split.nes DEPENDS fixture_present_split)
add_dependencies(test_game cyc-game-split)
target_compile_definitions(test_game PRIVATE CYC_GAME_SPLIT_EXE="$<TARGET_FILE:cyc-game-split>")
