# The cartridge database is generated from rom_db.txt into the build folder.
set(_rom_db_src ${CMAKE_CURRENT_LIST_DIR}/rom_db.txt)
set(_rom_db_out ${CMAKE_BINARY_DIR}/generated/cart/rom_db.cpp)
add_custom_command(OUTPUT ${_rom_db_out}
  COMMAND ${CMAKE_COMMAND} -DIN=${_rom_db_src} -DOUT=${_rom_db_out}
          -P ${CMAKE_CURRENT_LIST_DIR}/rom_db_gen.cmake
  DEPENDS ${_rom_db_src} ${CMAKE_CURRENT_LIST_DIR}/rom_db_gen.cmake
  COMMENT "rom_db.txt -> rom_db.cpp"
  VERBATIM)
target_sources(${name} PRIVATE ${_rom_db_out})
