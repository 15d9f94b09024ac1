# The cartridge database: rom_db.txt, plus the row of the build's own game
# when GAME_ROM is the board the game was made for.
#
# cyc_game_rom_db_check(<rom> <reason-var>): empty reason when <rom> gets a
# row (iNES 1.0, mapper 1, 256 KB PRG ROM, no CHR ROM, header byte 8 = 0),
# else why not. cyc-romdb-row applies the same rules when it makes the row.
function(cyc_game_rom_db_check rom reason_var)
  set(reason "")
  if(NOT EXISTS "${rom}")
    set(reason "the file does not exist")
  else()
    file(READ "${rom}" h LIMIT 16 HEX)
    string(LENGTH "${h}" len)
    if(len LESS 32 OR NOT h MATCHES "^4e45531a")
      set(reason "not an iNES image")
    else()
      foreach(i 4 5 6 7 8)
        math(EXPR at "${i} * 2")
        string(SUBSTRING "${h}" ${at} 2 x)
        math(EXPR b${i} "0x${x}")
      endforeach()
      math(EXPR nes2 "${b7} & 12")
      math(EXPR mapper "(${b6} >> 4) | (${b7} & 240)")
      if(NOT nes2 EQUAL 0)
        set(reason "not an iNES 1.0 header")
      elseif(NOT mapper EQUAL 1)
        set(reason "mapper ${mapper}, not 1")
      elseif(NOT b4 EQUAL 16)
        set(reason "PRG ROM is not 256 KB")
      elseif(NOT b5 EQUAL 0)
        set(reason "the image has CHR ROM")
      elseif(NOT b8 EQUAL 0)
        set(reason "header byte 8 is ${b8}, not 0")
      endif()
    endif()
  endif()
  set(${reason_var} "${reason}" PARENT_SCOPE)
endfunction()

# cyc_rom_db_generate(<out.cpp> [ROW <row file>] [DEPENDS ...]): the table
# from rom_db.txt, with the rows of <row file> placed in their group.
function(cyc_rom_db_generate out)
  cmake_parse_arguments(G "" "ROW" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/runtime/cart)
  set(extra)
  if(G_ROW)
    set(extra -DEXTRA=${G_ROW})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${dir}/rom_db.txt -DOUT=${out} ${extra} -P ${dir}/rom_db_gen.cmake
    DEPENDS ${dir}/rom_db.txt ${dir}/rom_db_gen.cmake ${G_ROW} ${G_DEPENDS}
    COMMENT "rom_db.txt -> ${out}"
    VERBATIM)
endfunction()

# cyc_game_rom_db_row(<rom> <row.txt> [DEPENDS ...]): the game's row, made by
# cyc-romdb-row at build time.
function(cyc_game_rom_db_row rom out)
  cmake_parse_arguments(G "" "" "DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:cyc-romdb-row> ${rom} ${out}
    DEPENDS cyc-romdb-row ${rom} ${G_DEPENDS}
    COMMENT "database row of ${rom}"
    VERBATIM)
endfunction()

# The configure line about the game's row.
function(cyc_game_rom_db_say rom reason)
  if(reason)
    message(NOTICE "[skarrow2] GAME_ROM ${rom} gets no cartridge database row (${reason}); "
                   "it loads as its header says.")
  else()
    message(STATUS "[skarrow2] GAME_ROM ${rom}: the cartridge database gets its row (MMC1, 8 KB work RAM)")
  endif()
endfunction()

# cmake -DROM=<image> -P rom_db.cmake: says what configure would say.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ROM)
  cyc_game_rom_db_check("${ROM}" reason)
  cyc_game_rom_db_say("${ROM}" "${reason}")
endif()
