// PPU read-outs for presentation code: how the PPU drew each line, answered
// from its line log, palette tables and the cartridge's current mapping.
// They never touch the bus, the PPU's address latch or a board's latches.
// Call them on the thread that runs frames, or while no frame runs.
#pragma once

#include <cstdint>

// Per line (clamped to 0..239).
int cyc_ppu_line_scroll_x(int line, int *fine_x); // 0..511; fine_x may be null
int cyc_ppu_line_scroll_y(int line);              // 0..495: attribute rows read past 479
int cyc_ppu_line_bg_table(int line);              // 0 or 0x1000
int cyc_ppu_line_sprite_table(int line);          // 0 or 0x1000
int cyc_ppu_line_tall_sprites(int line);          // 1 for 8 x 16 sprites
int cyc_ppu_line_mask(int line);                  // the mask register value in force

const uint8_t *cyc_ppu_oam(void);
uint8_t cyc_ppu_chr_read(uint16_t address);       // $0000-$1FFF
uint8_t cyc_ppu_nametable_read(uint16_t address); // $2000-$2FFF
uint8_t cyc_ppu_palette_entry(int index);         // 6-bit colour of entry index & 31
uint32_t cyc_ppu_palette_argb(int index);         // under the current emphasis
uint32_t cyc_ppu_colour_argb(int colour);         // NES colour & 63, current emphasis

// Flags of cyc_ppu_draw_tile.
enum {
    CYC_TILE_FLIP_H = 1,
    CYC_TILE_FLIP_V = 2,
    CYC_TILE_SKIP_MASK = 4, // write only where the skip mask is 0
};

// One 8 x 8 background tile at (x, y) of a width x height ARGB picture;
// value 0 is transparent. Masks are one byte per destination pixel; either
// may be null. The drawn mask gets 1 for every pixel written.
void cyc_ppu_draw_tile(uint32_t *dst, int width, int height, int x, int y, uint16_t pattern, int palette, int flags,
                       const uint8_t *skip_mask, uint8_t *drawn_mask);

// Decides whether sprite index (X byte, first line) is drawn; may move its
// destination x. 0 skips it.
typedef int (*CycSpriteFilter)(int index, int x, int first_line, int *dst_x, void *user);

// The 64 sprites as the PPU saw them, lower indices on top; pixels behind the
// background are drawn only where bg_mask (when given) is 0.
void cyc_ppu_draw_sprites(uint32_t *dst, int width, int height, int x_offset, const uint8_t *bg_mask,
                          CycSpriteFilter filter, void *user);
