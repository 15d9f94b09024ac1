target_link_libraries(${name} PUBLIC cyc_runner cyc_mods)
# Goldens of the smoothers and the tracking hold on every machine: no
# fused multiply-add, no fast-math.
target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)
# The picture renderer's pixel loops (row scaling, the fade's blend) are
# vectorised at -O3; integer work only, so the goldens stay as they are.
set_source_files_properties(${CMAKE_SOURCE_DIR}/game/sk2_picture.cpp PROPERTIES COMPILE_OPTIONS -O3)
