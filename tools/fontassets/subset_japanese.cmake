# cmake -DPYFTSUBSET=... -DFACE=<.ttc> -DRANGES=<list file> -DCACHE=<folder> -DOUT=<.ttf> -P subset_japanese.cmake
#
# Cuts the Japanese face (face 0 of Debian's NotoSansCJK-Regular.ttc) to the
# listed code points. Layout tables and hinting are dropped: Dear ImGui reads
# neither, and without them the file is less than half the size. The cut
# is kept in CACHE under a key of the face, the list and these options.
set(options --font-number=0 --layout-features= --no-hinting)
file(SHA256 ${FACE} face_sha)
file(SHA256 ${RANGES} ranges_sha)
string(SHA256 key "${face_sha} ${ranges_sha} ${options}")
string(SUBSTRING ${key} 0 16 key)
set(cached ${CACHE}/NotoSansJP-Subset-${key}.ttf)
if(NOT EXISTS ${cached})
  file(MAKE_DIRECTORY ${CACHE})
  string(TIMESTAMP start "%s")
  execute_process(COMMAND ${PYFTSUBSET} ${FACE} ${options} --unicodes-file=${RANGES} --output-file=${cached}.part
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${cached}.part)
    file(REMOVE ${cached}.part)
    message(FATAL_ERROR "[zel] pyftsubset could not cut ${FACE} (exit ${rc})")
  endif()
  file(RENAME ${cached}.part ${cached})
  string(TIMESTAMP stop "%s")
  math(EXPR seconds "${stop} - ${start}")
  message(STATUS "[zel] NotoSansJP-Subset.ttf cut in ${seconds} s, kept as ${cached}")
endif()
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(COPY_FILE ${cached} ${OUT})
file(TOUCH ${OUT})
