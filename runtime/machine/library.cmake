# The opcode table forms cyc_opcodes, which has no machine dependency: host
# build tools (the native-code generator) link it alone.
set(_opcode_src ${CMAKE_CURRENT_LIST_DIR}/opcode_table.cpp)
add_library(cyc_opcodes STATIC ${_opcode_src})
target_include_directories(cyc_opcodes PUBLIC ${CMAKE_CURRENT_LIST_DIR})
get_target_property(_machine_srcs ${name} SOURCES)
list(REMOVE_ITEM _machine_srcs ${_opcode_src})
set_property(TARGET ${name} PROPERTY SOURCES ${_machine_srcs})
target_link_libraries(${name} PUBLIC cyc_opcodes)
