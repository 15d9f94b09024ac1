target_link_libraries(${name} PUBLIC cyc_runner cyc_mods)
# Goldens of the smoothers and the tracking hold on every machine: no
# fused multiply-add, no fast-math.
target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)
