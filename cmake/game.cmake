# cyc_add_game(<exe> ROM <image> [TOML <game.toml>] [DEPENDS <targets>...])
# One program per game: the runtime libraries, the process entry and the
# unit cyc-gamegen writes from the ROM (build constants, native tables).
function(cyc_add_game exe)
  cmake_parse_arguments(G "" "ROM;TOML" "DEPENDS" ${ARGN})
  if(NOT G_ROM)
    message(FATAL_ERROR "cyc_add_game(${exe}): ROM is required")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/games/${exe})
  file(MAKE_DIRECTORY ${dir})
  set(unit ${dir}/game_build.cpp)
  set(args --rom ${G_ROM} --out ${unit})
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
  add_executable(${exe} ${unit} ${CMAKE_SOURCE_DIR}/runtime/runner/entry/main.cpp)
  set(libs)
  foreach(l cyc_host sk2_game cyc_mods cyc_runner cyc_native cyc_machine cyc_cart)
    if(TARGET ${l})
      list(APPEND libs ${l})
    endif()
  endforeach()
  target_link_libraries(${exe} PRIVATE ${libs})
endfunction()
