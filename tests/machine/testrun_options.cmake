# The test driver's status protocol and run options on the status_reset
# fixture (NES 2.0, PAL timing, one reset request at $6000):
#   cmake -DTESTRUN=... -DROM=... -DWORK=... -P testrun_options.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(problems "")

# run(<name> args...): exit code in <name>_rc, both outputs in <name>_out.
function(run name)
  execute_process(COMMAND ${TESTRUN} ${ROM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${name}_rc ${rc} PARENT_SCOPE)
  set(${name}_out "${out}${err}" PARENT_SCOPE)
endfunction()

# One $81 gets one press; the ROM fails if it is reset again while it keeps $81.
run(status --status6000 --frames 300)
if(NOT status_rc EQUAL 0 OR NOT status_out MATCHES "result 00 after [0-9]+ frames\nreset once\n")
  string(APPEND problems "status protocol: exit ${status_rc}\n${status_out}\n")
endif()

# Region: PAL from the NES 2.0 timing byte unless --region says otherwise.
foreach(r header pal ntsc)
  if(r STREQUAL "header")
    run(region --frames 2)
  else()
    run(region --frames 2 --region ${r})
  endif()
  string(REGEX MATCH "ran 2 frames, ([0-9]+) cycles" m "${region_out}")
  set(cycles_${r} "${CMAKE_MATCH_1}")
endforeach()
if(cycles_ntsc STREQUAL "" OR NOT cycles_header STREQUAL cycles_pal OR cycles_pal STREQUAL cycles_ntsc)
  string(APPEND problems "region: header ${cycles_header}, pal ${cycles_pal}, ntsc ${cycles_ntsc} cycles\n")
endif()

# The power-on phase: PAL takes 0..4, and another phase moves the picture.
run(phase0 --frames 3 --hash-out ${WORK}/phase0.txt)
run(phase4 --frames 3 --align 4 --hash-out ${WORK}/phase4.txt)
file(READ ${WORK}/phase0.txt hashes0)
file(READ ${WORK}/phase4.txt hashes4)
if(NOT phase4_rc EQUAL 0 OR hashes4 STREQUAL "" OR hashes0 STREQUAL hashes4)
  string(APPEND problems "--align 4: exit ${phase4_rc}, same hashes as phase 0\n")
endif()

# RAM fill at power-on (the program leaves zero page alone).
set(fill_ones "FF FF FF FF")
set(fill_pattern "F0 F0 0F 0F")
set(fill_zeros "00 00 00 00")
foreach(fill zeros ones pattern)
  run(fill --frames 1 --ram-init ${fill} --mem-out ${WORK}/mem_${fill}.txt --mem-frame 0)
  file(STRINGS ${WORK}/mem_${fill}.txt line REGEX "^ram 0000:")
  if(NOT line MATCHES "^ram 0000: ${fill_${fill}} ")
    string(APPEND problems "--ram-init ${fill}: ${line}\n")
  endif()
endforeach()

# The reset button before frame 3: the program counts the press at $0401.
run(press --frames 6 --press-reset-at 3 --mem-out ${WORK}/mem_press.txt --mem-frame 5)
file(STRINGS ${WORK}/mem_press.txt line REGEX "^ram 0400:")
if(NOT line MATCHES "^ram 0400: 5A 01 ")
  string(APPEND problems "--press-reset-at: ${line}\n")
endif()

# Screenshots: a PNG after the frame asked for, or after the last frame.
run(shot --frames 3 --screenshot ${WORK}/shot1.png --shot-frame 1)
run(shot --frames 2 --screenshot ${WORK}/shot_last.png)
foreach(f shot1 shot_last)
  set(sig "missing")
  if(EXISTS ${WORK}/${f}.png)
    file(READ ${WORK}/${f}.png sig LIMIT 8 HEX)
  endif()
  if(NOT sig STREQUAL "89504e470d0a1a0a")
    string(APPEND problems "${f}.png: ${sig}\n")
  endif()
endforeach()
run(late --frames 3 --screenshot ${WORK}/late.png --shot-frame 5)
if(NOT late_rc EQUAL 2)
  string(APPEND problems "--shot-frame past the run: exit ${late_rc}\n")
endif()

# Malformed options end the run with exit code 2 and a message.
foreach(args "--frames|1x" "--frames|-3" "--press-reset-at|-1" "--shot-frame|2|--frames|3" "--ram-init|noise"
             "--region|secam" "--cycles|9e9" "--align|5" "--align|4|--region|ntsc" "--align|-1")
  string(REPLACE "|" ";" argv "${args}")
  run(bad ${argv})
  if(NOT bad_rc EQUAL 2 OR bad_out STREQUAL "")
    string(APPEND problems "${args}: exit ${bad_rc}, output \"${bad_out}\"\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
