# cyc-testrun runs the two-sided disk program on the stand-in BIOS under
# every drive profile and write position (with CRC checks on while writes
# land behind the head, so the blocks written there are checked when read
# back), with side B put in by a schedule; the one-sided program boots from
# an empty drive once a side goes in.
#   cmake -DTESTRUN=... -DBIOS=... -DDISK=... -DDISK1=... -DWORK=... -P fds_diskprog_run.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(problems "")

foreach(kind mesen mesen2 hardware)
  foreach(at head mesen)
    set(run ${WORK}/${kind}_${at})
    set(check "")
    if(at STREQUAL "mesen")
      set(check --fds-crc-check)
    endif()
    execute_process(
      COMMAND ${TESTRUN} ${DISK} --fds-bios ${BIOS} --fds-profile ${kind} --fds-write-at ${at} ${check}
              --fds-event 200:eject --fds-event 230:insert=1B --status6000 --frames 600
              --ring-out ${run}_ring.txt --mem-out ${run}_mem.txt
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(what "${kind}, write at ${at}")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "status6000: result 00 after [0-9]+ frames\nfds_diskprog passed\n")
      string(APPEND problems "${what}: exit ${rc}\n${out}${err}\n")
      continue()
    endif()
    if(NOT out MATCHES "f=200 eject side 0\n.*f=230 insert side 1\n")
      string(APPEND problems "${what}: the side change is not in the output\n${out}\n")
    endif()
    # The save file's header and data blocks, written on side 0.
    file(STRINGS ${run}_ring.txt blocks REGEX " fds\\.wblock side=0 code=[34] ")
    list(LENGTH blocks n)
    if(NOT n EQUAL 2 OR NOT blocks MATCHES "code=3 mark=[0-9]+ length=19;.*code=4 mark=[0-9]+ length=20")
      string(APPEND problems "${what}: fds.wblock lines: ${blocks}\n")
    endif()
    # The counter, the save file's first byte at $6100.
    file(STRINGS ${run}_mem.txt save REGEX "^wram 0100:")
    if(NOT save MATCHES "^wram 0100: 01 43 59 43 53 41 56 45 ")
      string(APPEND problems "${what}: save file ${save}\n")
    endif()
  endforeach()
endforeach()

execute_process(
  COMMAND ${TESTRUN} ${DISK1} --fds-bios ${BIOS} --fds-boot-disk none --fds-event 40:insert=1A
          --status6000 --frames 400
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "f=40 insert side 0\nstatus6000: result 00 after 1[0-9][0-9] frames\nfds_diskprog1 passed\n")
  string(APPEND problems "empty drive: exit ${rc}\n${out}${err}\n")
endif()

# Disk options are refused without a BIOS, and a BIOS must be 8 KB.
foreach(args "--fds-profile|hardware" "--fds-bios|${DISK}" "--fds-bios|${BIOS}|--fds-event|5:spin"
             "--fds-bios|${BIOS}|--fds-boot-disk|3C")
  string(REPLACE "|" ";" argv "${args}")
  execute_process(COMMAND ${TESTRUN} ${DISK} ${argv} --frames 1 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR "${out}${err}" STREQUAL "")
    string(APPEND problems "${args}: exit ${rc}, output \"${out}${err}\"\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
