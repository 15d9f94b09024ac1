# The tests build hook-site tables of their own (build_constants.h).
target_include_directories(test_mods PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner)

# A program whose game.toml declares a hook site, interpreted only; and the
# product, which declares none.
cyc_add_game(cyc-mods-hook-site ROM ${CYC_FIXTURE_DIR}/hook_site.nes
             TOML ${CMAKE_SOURCE_DIR}/fixtures/hook_site/game.toml DEPENDS fixture_hook_site)
add_dependencies(test_mods cyc-mods-hook-site)
target_compile_definitions(test_mods PRIVATE CYC_HOOK_SITE_EXE="$<TARGET_FILE:cyc-mods-hook-site>")
if(TARGET ${GAME_NAME})
  if(GAME_ROM)
    set(_product_image ${GAME_ROM})
  else()
    set(_product_image ${CYC_FIXTURE_DIR}/demo.nes)
  endif()
  add_dependencies(test_mods ${GAME_NAME})
  target_compile_definitions(test_mods PRIVATE CYC_PRODUCT_EXE="$<TARGET_FILE:${GAME_NAME}>"
                             CYC_PRODUCT_IMAGE="${_product_image}")
endif()
