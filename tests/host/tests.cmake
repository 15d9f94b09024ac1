# Golden files of the settings and view tests; PNG decoding for the
# presented-picture runs.
target_compile_definitions(test_host PRIVATE CYC_HOST_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_link_libraries(test_host PRIVATE stb)
add_dependencies(test_host cyc-runner-demo)
target_compile_definitions(test_host PRIVATE CYC_DEMO_EXE="$<TARGET_FILE:cyc-runner-demo>")
