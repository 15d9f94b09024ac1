# The build's constants (build_constants.h) come from a stub unit.
target_include_directories(test_game PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner)
