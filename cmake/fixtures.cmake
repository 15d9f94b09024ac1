# 6502 fixtures: ca65 sources linked by ld65 into ${CMAKE_BINARY_DIR}/fixtures/<name>.nes.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(CYC_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
file(MAKE_DIRECTORY ${CYC_FIXTURE_DIR})

# cyc_add_fixture(<name> CONFIG <ld65 cfg> SOURCES <.s files...> [INCLUDES <files...>]
#                 [EXTENSION <.ext>] [DEFINES <SYMBOL=value...>])
# Defines target fixture_<name>, a dependency of the target "fixtures". The
# output is <name>.nes unless EXTENSION names another (".fds" for a disk).
# DEFINES go to ca65 as -D, so one source can make several images.
function(cyc_add_fixture name)
  cmake_parse_arguments(F "" "CONFIG;EXTENSION" "SOURCES;INCLUDES;DEFINES" ${ARGN})
  if(NOT F_EXTENSION)
    set(F_EXTENSION .nes)
  endif()
  set(defines)
  foreach(d IN LISTS F_DEFINES)
    list(APPEND defines -D ${d})
  endforeach()
  set(objdir ${CYC_FIXTURE_DIR}/obj/${name})
  file(MAKE_DIRECTORY ${objdir})
  set(objs)
  foreach(src IN LISTS F_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME_WE)
    get_filename_component(dir ${abs} DIRECTORY)
    set(obj ${objdir}/${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CA65} -I ${dir} ${defines} -o ${obj} ${abs}
      DEPENDS ${abs} ${F_INCLUDES}
      COMMENT "ca65 ${name}/${base}.s"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  get_filename_component(cfg ${F_CONFIG} ABSOLUTE)
  set(out ${CYC_FIXTURE_DIR}/${name}${F_EXTENSION})
  add_custom_command(OUTPUT ${out}
    COMMAND ${LD65} -C ${cfg} -o ${out} ${objs}
    DEPENDS ${objs} ${cfg}
    COMMENT "ld65 ${name}${F_EXTENSION}"
    VERBATIM)
  add_custom_target(fixture_${name} ALL DEPENDS ${out})
  add_dependencies(fixtures fixture_${name})
endfunction()
