// The 512-entry ARGB palette.
#include "ppu.h"

uint32_t cyc_ppu_palette[512];

void cyc_ppu_build_palette() {}
