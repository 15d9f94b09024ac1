# The model reads files through the runner's checked reader and atomic
# writer and hashes through the cartridge library's hash core; neither needs
# the machine.
target_link_libraries(${name} PUBLIC cyc_runner_io cyc_ines)

# The mod provider's records (cyc_mods.h types only, nothing linked): the VSync
# row asks the host's provider for a feature that locks VSync, and the
# content-import job calls its import slot.
target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/game/mods ${CMAKE_SOURCE_DIR}/runtime/machine)
