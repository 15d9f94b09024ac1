# Runs cyc-testrun on the dump_frames fixture with every per-frame output and
# compares the text against the files in golden/. The parts that other
# chips' fields decide (state hash, cart/ppu/apu dump lines, most picture
# lines) are left out, so the files pin the text formats and the facade's own
# values.
#   cmake -DTESTRUN=... -DROM=... -DWORK=... -DGOLDEN=... [-DUPDATE=1] -P testrun_golden.cmake
# UPDATE=1 rewrites the golden files from this run.
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${TESTRUN} ${ROM} --frames 5 --hash-out ${WORK}/hash.txt
          --trace-out ${WORK}/trace.txt --trace-frame 4
          --state-out ${WORK}/state.txt --state-frame 4
          --mem-out ${WORK}/mem.txt --mem-frame 4
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cyc-testrun failed: ${rc}")
endif()

# hash lines without the state hash
file(STRINGS ${WORK}/hash.txt lines)
set(hash "")
foreach(l IN LISTS lines)
  string(REGEX REPLACE " hw=[0-9A-F]+$" "" l "${l}")
  string(APPEND hash "${l}\n")
endforeach()

# register dump: the facade's own lines
file(STRINGS ${WORK}/state.txt lines REGEX "^(hw|region|extra)\\.")
list(JOIN lines "\n" state)
string(APPEND state "\n")

# memory dump: every memory, and the picture lines of the tile row and the sprite
file(STRINGS ${WORK}/mem.txt lines)
set(mem "")
foreach(l IN LISTS lines)
  if(l MATCHES "^frame +([0-9]+):")
    set(y ${CMAKE_MATCH_1})
    if(NOT ((y GREATER_EQUAL 16 AND y LESS_EQUAL 23) OR (y GREATER_EQUAL 41 AND y LESS_EQUAL 48)))
      continue()
    endif()
  endif()
  string(APPEND mem "${l}\n")
endforeach()

# trace: the first lines of the frame (an NMI entry and the start of an OAM DMA)
file(STRINGS ${WORK}/trace.txt lines LIMIT_COUNT 100)
list(JOIN lines "\n" trace)
string(APPEND trace "\n")

set(failed "")
foreach(part hash state mem trace)
  set(golden ${GOLDEN}/dump_frames_${part}.txt)
  if(UPDATE)
    file(WRITE ${golden} "${${part}}")
    continue()
  endif()
  file(WRITE ${WORK}/got_${part}.txt "${${part}}")
  file(READ ${golden} want)
  if(NOT want STREQUAL "${${part}}")
    list(APPEND failed ${part})
    execute_process(COMMAND diff -u ${golden} ${WORK}/got_${part}.txt)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "differs from golden: ${failed}; when the change is intended, rerun this "
                      "script with -DUPDATE=1 (see the header) and review the diff of golden/")
endif()
