# The hook-site check reads the build's site records (build_constants.h).
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner)
# The chat overlay registers QA commands (host/qa_server.h) and reads SDL's
# clock.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(${name} PRIVATE sdl2)
