// The 16-byte iNES header of the ROM the program was built from, written by
// the generator beside the other build constants; null for a disk build.
#pragma once

#include <cstdint>

extern const uint8_t *const cyc_build_rom_header;
