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
# The module's scenes as one game program with the module (interpreted),
# for the windowed runs at 240 pictures a second; pad 1 picks the scene.
cyc_add_game(cyc-game-scenes ROM ${CYC_FIXTURE_DIR}/present_scenes.nes DEPENDS fixture_present_scenes)
add_dependencies(test_game cyc-game-scenes)
target_compile_definitions(test_game PRIVATE CYC_GAME_SCENES_EXE="$<TARGET_FILE:cyc-game-scenes>")
# The window tests read their PNG pictures back.
target_link_libraries(test_game PRIVATE stb)
