# The cartridge database is generated from rom_db.txt into the build folder,
# with the row of the build's own game when GAME_ROM is the board it was
# made for (cmake/rom_db.cmake).
include(${CMAKE_SOURCE_DIR}/cmake/rom_db.cmake)
set(_rom_db_out ${CMAKE_BINARY_DIR}/generated/cart/rom_db.cpp)
set(_rom_db_row)
if(GAME_ROM)
  cyc_game_rom_db_check("${GAME_ROM}" _why)
  cyc_game_rom_db_say("${GAME_ROM}" "${_why}")
  if(NOT _why)
    set(_rom_db_row ${CMAKE_BINARY_DIR}/generated/cart/game_row.txt)
    set_property(GLOBAL PROPERTY CYC_GAME_ROM_DB_ROW ON)
    cyc_game_rom_db_row(${GAME_ROM} ${_rom_db_row})
  endif()
endif()
if(_rom_db_row)
  cyc_rom_db_generate(${_rom_db_out} ROW ${_rom_db_row})
else()
  cyc_rom_db_generate(${_rom_db_out})
endif()
# The header parser, the database and the hashes form cyc_ines, which has
# no machine dependency: host build tools and the launcher link it alone.
set(_ines_src ${CMAKE_CURRENT_LIST_DIR}/ines_header.cpp ${CMAKE_CURRENT_LIST_DIR}/hash.cpp)
add_library(cyc_ines STATIC ${_ines_src} ${_rom_db_out})
target_include_directories(cyc_ines PUBLIC ${CMAKE_CURRENT_LIST_DIR})
get_target_property(_cart_srcs ${name} SOURCES)
list(REMOVE_ITEM _cart_srcs ${_ines_src})
set_property(TARGET ${name} PROPERTY SOURCES ${_cart_srcs})
target_link_libraries(${name} PUBLIC cyc_ines)
# Disk saves go through the atomic writer of the file library, which has no
# machine dependency.
target_link_libraries(${name} PUBLIC cyc_runner_io)
