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
target_link_libraries(${name} PUBLIC cyc_native cyc_machine cyc_cart)
