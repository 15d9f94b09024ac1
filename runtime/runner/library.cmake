# The session log names the build's revision.
execute_process(COMMAND git rev-parse --short HEAD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE cyc_revision OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE cyc_revision_rc)
if(NOT cyc_revision_rc EQUAL 0 OR NOT cyc_revision)
  set(cyc_revision unknown)
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/runtime/runner/diag_log.cpp PROPERTIES
  COMPILE_DEFINITIONS "CYC_BUILD_VERSION=\"0.1.0\";CYC_BUILD_REVISION=\"${cyc_revision}\"")

# The file reader and writers and the option table form cyc_runner_io, which
# has no machine dependency: cyc-testrun and the build tools link it alone.
set(_runner_io_src ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp ${CMAKE_CURRENT_LIST_DIR}/cli_options.cpp)
add_library(cyc_runner_io STATIC ${_runner_io_src})
target_include_directories(cyc_runner_io PUBLIC ${CMAKE_CURRENT_LIST_DIR})
get_target_property(_runner_srcs ${name} SOURCES)
list(REMOVE_ITEM _runner_srcs ${_runner_io_src})
set_property(TARGET ${name} PROPERTY SOURCES ${_runner_srcs})
target_link_libraries(${name} PUBLIC cyc_runner_io cyc_native cyc_machine cyc_cart)

# The replay writer thread and its producer, and the battery saver, run
# under ThreadSanitizer in the tsan preset.
if(CYC_TSAN)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/replay_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_recorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replay_history.cpp ${CMAKE_CURRENT_LIST_DIR}/battery_save.cpp
    TARGET_DIRECTORY ${name} PROPERTIES COMPILE_OPTIONS "-fsanitize=thread;-fno-omit-frame-pointer")
endif()
