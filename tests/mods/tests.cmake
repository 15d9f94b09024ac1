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

# Isolated calls snapshot the machine and hash save-state images.
target_link_libraries(test_mods PRIVATE cyc_runner)

# The routine table of the mod_calls fixture translated into native chunks,
# in a binary of its own (test_mods loads other images in-process): the
# call cases natively and interpreted, with identical results.
cyc_add_test_binary(mods_native
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/call_table_native_test.cpp ${CMAKE_CURRENT_LIST_DIR}/build_identity.cpp
  LIBS cyc_mods cyc_runner cyc_native cyc_machine cyc_cart)
target_include_directories(test_mods_native PRIVATE ${CMAKE_CURRENT_LIST_DIR})
cyc_add_native_code(test_mods_native ROM ${CYC_FIXTURE_DIR}/mod_calls.nes OUT ${CMAKE_BINARY_DIR}/generated/mod_calls
  PRG_PAGES 8 DEPENDS fixture_mod_calls OPT -O1)
