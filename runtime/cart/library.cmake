# The cartridge database is generated from rom_db.txt into the build folder.
set(_rom_db_src ${CMAKE_CURRENT_LIST_DIR}/rom_db.txt)
set(_rom_db_out ${CMAKE_BINARY_DIR}/generated/cart/rom_db.cpp)
add_custom_command(OUTPUT ${_rom_db_out}
  COMMAND ${CMAKE_COMMAND} -DIN=${_rom_db_src} -DOUT=${_rom_db_out}
          -P ${CMAKE_CURRENT_LIST_DIR}/rom_db_gen.cmake
  DEPENDS ${_rom_db_src} ${CMAKE_CURRENT_LIST_DIR}/rom_db_gen.cmake
  COMMENT "rom_db.txt -> rom_db.cpp"
  VERBATIM)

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
