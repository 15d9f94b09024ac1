// The PPU dot pipeline: frame timing, background fetches, pixels, output.
#include "ppu.h"

void cyc_ppu_half_dot_first() {}
void cyc_ppu_half_dot_second() {}
void cyc_ppu_background_fetch() {}
void cyc_ppu_pattern_address() {}
void cyc_ppu_commit_fetch() {}
void cyc_ppu_pixel() {}
void cyc_ppu_sprite_shift() {}
void cyc_ppu_output_pixel() {}
