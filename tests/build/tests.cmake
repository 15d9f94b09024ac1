# The build as a new user meets it: configuring without the public test ROMs,
# and the README's commands run as written.
# Both read the shared folder's path from the cache: no test names it unless
# it reads from it.
add_test(NAME configure_without_testroms
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/no_testroms.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_GENERATOR}
          $<BOOL:${CYC_HAVE_TESTROMS}> -DGAME_ROM=${GAME_ROM} -DGAME_TOML=${GAME_TOML} -DGAME_NAME=${GAME_NAME})
# The README's commands run the product built from the demo cartridge; they
# configure and build this build folder again (nothing to do): alone, like
# demo_default_run.
if(NOT GAME_ROM)
  add_test(NAME readme_examples
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/readme_examples.sh test ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} default)
  set_tests_properties(readme_examples PROPERTIES RUN_SERIAL ON)
endif()
