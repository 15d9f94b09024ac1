# cyc_add_game(<exe> ROM <image> [TOML <game.toml>] [DEPENDS <targets>...] [NO_MODULE] [LAUNCHER <library>]
#              [NATIVE [PRG_PAGES <n>] [NATIVE_OPT <flag>] [NATIVE_SEEDS <miss logs>...]])
# cyc_add_game(<exe> FDS TOML <game.toml> ...)
# One program per game: the runtime libraries, the process entry and the
# unit cyc-gamegen writes from the ROM (build constants, hook sites). With
# NATIVE the game's program is also translated into native chunks
# (cyc_add_native_code); PRG_PAGES (4 KB pages) is needed when the image is
# made by the build itself; NATIVE_OPT is the chunk units' optimisation flag
# (e.g. -O1 for test ROMs); NATIVE_SEEDS are miss logs whose ROM addresses are
# compiled besides game.toml's seed file. NATIVE_OPT and NATIVE_SEEDS imply
# NATIVE. The game's presentation module is linked in unless NO_MODULE is
# given (test-ROM programs; a program may then bring its own descriptor).
# The launcher runs before the game window: LAUNCHER names the library that
# gives run_window (default the launcher shell; tests give a scripted one).
# FDS makes a disk build: the BIOS that game.toml's [fds] bios names
# (relative to its folder) stands in place of the ROM; the program runs disk
# images with that BIOS only, and its native code is the BIOS's two pages.
include(${CMAKE_CURRENT_LIST_DIR}/native_code.cmake)
function(cyc_add_game exe)
  cmake_parse_arguments(G "NATIVE;NO_MODULE;FDS" "ROM;TOML;PRG_PAGES;NATIVE_OPT;LAUNCHER" "DEPENDS;NATIVE_SEEDS" ${ARGN})
  if(NOT G_LAUNCHER)
    set(G_LAUNCHER launcher_shell)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/games/${exe})
  file(MAKE_DIRECTORY ${dir})
  set(unit ${dir}/game_build.cpp)
  if(G_FDS)
    if(G_ROM OR NOT G_TOML)
      message(FATAL_ERROR "cyc_add_game(${exe}): FDS takes TOML (with [fds] bios) and no ROM")
    endif()
    file(STRINGS ${G_TOML} bios_lines REGEX "^[ \t]*bios[ \t]*=")
    if(NOT bios_lines MATCHES "=[ \t]*[\"']([^\"']+)[\"']")
      message(FATAL_ERROR "cyc_add_game(${exe}): ${G_TOML} names no [fds] bios")
    endif()
    get_filename_component(toml_dir ${G_TOML} DIRECTORY)
    get_filename_component(G_ROM ${CMAKE_MATCH_1} ABSOLUTE BASE_DIR ${toml_dir})
    set(args --fds --out ${unit})
  elseif(NOT G_ROM)
    message(FATAL_ERROR "cyc_add_game(${exe}): ROM is required")
  else()
    set(args --rom ${G_ROM} --out ${unit})
  endif()
  set(deps cyc-gamegen ${G_ROM} ${G_DEPENDS})
  if(G_TOML)
    list(APPEND args --toml ${G_TOML})
    list(APPEND deps ${G_TOML})
  endif()
  add_custom_command(OUTPUT ${unit}
    COMMAND cyc-gamegen ${args}
    DEPENDS ${deps}
    COMMENT "cyc-gamegen ${exe}"
    VERBATIM)
  # The generated code is an object library of its own, so the game's
  # replay tools (cyc_add_replay_tools) link the same compiled chunks.
  add_library(${exe}-code OBJECT ${unit})
  if(NOT G_NO_MODULE)
    target_sources(${exe}-code PRIVATE ${CMAKE_SOURCE_DIR}/runtime/runner/entry/with_game_module.cpp)
  endif()
  set(libs)
  foreach(l cyc_host sk2_game cyc_mods cyc_runner cyc_native cyc_machine cyc_cart)
    if(TARGET ${l})
      list(APPEND libs ${l})
    endif()
  endforeach()
  target_link_libraries(${exe}-code PRIVATE ${libs})
  add_executable(${exe} ${CMAKE_SOURCE_DIR}/runtime/runner/entry/main.cpp)
  target_link_libraries(${exe} PRIVATE ${exe}-code launcher_host ${G_LAUNCHER} ${libs})
  if(G_NATIVE OR G_NATIVE_OPT OR G_NATIVE_SEEDS)
    set(native_args ROM ${G_ROM} OUT ${dir}/native)
    if(G_FDS)
      list(APPEND native_args FDS PRG_PAGES 2)
    elseif(G_PRG_PAGES)
      list(APPEND native_args PRG_PAGES ${G_PRG_PAGES})
    endif()
    if(G_TOML)
      list(APPEND native_args TOML ${G_TOML})
    endif()
    if(G_DEPENDS)
      list(APPEND native_args DEPENDS ${G_DEPENDS})
    endif()
    if(G_NATIVE_OPT)
      list(APPEND native_args OPT ${G_NATIVE_OPT})
    endif()
    if(G_NATIVE_SEEDS)
      list(APPEND native_args SEEDS ${G_NATIVE_SEEDS})
    endif()
    cyc_add_native_code(${exe}-code ${native_args})
  endif()
endfunction()

# cyc_add_replay_tools(<exe>): <exe>-replay-drive and <exe>-replay-check for a
# game made by cyc_add_game, linked from the game's own compiled code (no
# second translation). With LTO the code is compiled as fat objects, so the
# tools link it without an LTO step of their own.
function(cyc_add_replay_tools exe)
  get_target_property(libs ${exe} LINK_LIBRARIES)
  foreach(tool drive check)
    add_executable(${exe}-replay-${tool} ${CMAKE_SOURCE_DIR}/runtime/runner/entry/replay_${tool}.cpp)
    target_link_libraries(${exe}-replay-${tool} PRIVATE ${libs})
  endforeach()
  if(CYC_LTO)
    target_compile_options(${exe}-code PRIVATE -ffat-lto-objects)
  endif()
endfunction()
