// Shared by the PPU's own files: the machine facts it reads and small helpers.
#pragma once

#include "ppu.h"
#include "ppu_env.h"

enum { PPU_DECAY_DOTS = 1786830 };

inline bool ppu_pal() { return ppu_env_pal() != 0; }
inline unsigned ppu_prerender_line() { return ppu_pal() ? 311 : 261; }
inline bool ppu_rendering() { return cyc_ppu.show_bg || cyc_ppu.show_spr; }
inline bool ppu_sprite_logic() { return cyc_ppu.eval_bg || cyc_ppu.eval_spr; }
inline bool ppu_refresh_line() { return ppu_pal() && cyc_ppu.scanline >= 265 && cyc_ppu.scanline <= 310; }

// Palette RAM index of a palette-space address: $3F10/$14/$18/$1C mirror $3F00/$04/$08/$0C.
inline unsigned ppu_palette_index(unsigned address) { return (address & 3) ? (address & 0x1F) : (address & 0x0F); }

void ppu_refresh_io_bits(uint8_t bits);
void ppu_io_decay_expire();
void ppu_apply_2005(uint8_t b);
void ppu_delay_2005();
void ppu_delay_2006();
void ppu_delay_2001();
void ppu_write_line_log();
void ppu_step_coarse_x();
