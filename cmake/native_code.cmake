# cyc_add_native_code(<target> ROM <image> OUT <dir> [PRG_PAGES <n>] [TOML <file>]
#                     [SEEDS <files...>] [DEPENDS <targets...>] [OPT <flag>] [FDS])
# Translates the image's 6502 program with cyc-nativegen into <dir> (in the
# build folder) and compiles the page tables and one unit per 4 KB PRG page
# into <target>; they replace the empty tables of cyc_native. PRG_PAGES is
# read from the image header when the image exists at configure time, else
# the most the page tables hold (64) units are made. With FDS the image is
# an 8 KB RAM Adapter BIOS (two pages).
include_guard(GLOBAL)
function(cyc_add_native_code target)
  cmake_parse_arguments(N "FDS" "ROM;OUT;PRG_PAGES;TOML;OPT" "SEEDS;DEPENDS" ${ARGN})
  if(NOT N_PRG_PAGES AND EXISTS ${N_ROM})
    file(READ ${N_ROM} hdr LIMIT 5 HEX)
    string(SUBSTRING "${hdr}" 8 2 units)
    math(EXPR N_PRG_PAGES "0x${units} * 4")
  endif()
  if(NOT N_PRG_PAGES OR N_PRG_PAGES GREATER 64)
    set(N_PRG_PAGES 64)
  endif()
  file(MAKE_DIRECTORY ${N_OUT})
  set(outs ${N_OUT}/native_tables.cpp)
  math(EXPR last "${N_PRG_PAGES} - 1")
  foreach(p RANGE ${last})
    if(p LESS 10)
      set(p "0${p}")
    endif()
    list(APPEND outs ${N_OUT}/native_page_${p}.cpp)
  endforeach()
  set(args ${N_ROM} ${N_OUT} --units ${N_PRG_PAGES})
  if(N_FDS)
    list(APPEND args --fds)
  endif()
  set(deps ${N_ROM} cyc-nativegen ${N_DEPENDS})
  if(N_TOML)
    list(APPEND args --toml ${N_TOML})
    list(APPEND deps ${N_TOML})
    # The seed file game.toml names (relative to its folder) is an input too;
    # editing game.toml configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${N_TOML})
    file(STRINGS ${N_TOML} seed_lines REGEX "^[ \t]*cycle_seed_file[ \t]*=")
    foreach(line IN LISTS seed_lines)
      if(line MATCHES "=[ \t]*[\"']([^\"']+)[\"']")
        get_filename_component(toml_dir ${N_TOML} DIRECTORY)
        get_filename_component(seed ${CMAKE_MATCH_1} ABSOLUTE BASE_DIR ${toml_dir})
        if(EXISTS ${seed})
          list(APPEND deps ${seed})
        endif()
      endif()
    endforeach()
  endif()
  foreach(s IN LISTS N_SEEDS)
    list(APPEND args --seed ${s})
    if(EXISTS ${s})
      list(APPEND deps ${s})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND cyc-nativegen ${args}
    DEPENDS ${deps}
    COMMENT "cyc-nativegen ${N_ROM}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outs})
  if(N_OPT)
    set_source_files_properties(${outs} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${N_OPT}")
  endif()
  target_link_libraries(${target} PRIVATE cyc_native)
endfunction()
