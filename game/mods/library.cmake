# The hook-site check reads the build's site records (build_constants.h).
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner)
