# The model reads files through the runner's checked reader and atomic
# writer and hashes through the cartridge library's hash core; neither needs
# the machine.
target_link_libraries(${name} PUBLIC cyc_runner_io cyc_ines)
