# Runs cyc-acccoin --headless --acccoin on AccuracyCoin.nes (MODE native or
# interp-only, at CPU/PPU alignment ALIGN) and compares its report with the recorded results: every
# failed and not-run row and the summary line, the exit code that follows
# from them, and a run that ends without a timeout.
set(args ${ROM} --headless --acccoin --align ${ALIGN})
if(MODE STREQUAL "interp-only")
  list(APPEND args --interp-only)
endif()
execute_process(COMMAND ${EXE} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")

string(REGEX MATCHALL "(  \\[[^\n]*|AccuracyCoin: [^\n]*)" got "${out}")
list(JOIN got "\n" got)
file(READ ${GOLDEN} want)
# Only the final line break goes: the rows begin with two spaces.
string(REGEX REPLACE "\n+$" "" want "${want}")

set(problems "")
if(NOT got STREQUAL want)
  string(APPEND problems "report differs from ${GOLDEN}\n--- recorded\n${want}\n--- this run\n${got}\n")
endif()
if(NOT out MATCHES "\nmode=${MODE} frames=[0-9]+ [^\n]*\\)\n")
  string(APPEND problems "no mode=${MODE} line, or the run timed out\n")
endif()
if(want MATCHES "  \\[")
  set(want_rc 1)
else()
  set(want_rc 0)
endif()
if(NOT rc STREQUAL want_rc)
  string(APPEND problems "exit code ${rc}, expected ${want_rc}\n${err}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
