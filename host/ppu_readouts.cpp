// PPU read-outs and the tile and sprite drawers built on them. The line log
// holds, per picture line, the VRAM address at dot 1 (after the two-tile
// prefetch of the line before), fine X, the pattern tables, the sprite size
// and the mask in force.
#include "ppu_readouts.h"

#include "cyc_cart.h"
#include "cyc_machine.h"

// Tells how each picture line was drawn, from the PPU's line log, and draws tiles and sprites
// again from the machine's pattern, palette and sprite memory. The per-line readers go through
// line_record, which clamps the line, so one outside the picture gets the nearest record and not a
// read past the log. Its scroll word holds fine X in bits 0-2, the sprite table in bit 11, the
// background table in bit 12 and the sprite size in bit 13. Both drawers find a colour by the same
// path: pattern value, palette entry, then the emphasis bank of the ARGB table.
static const CycPpuLine &line_record(int line)
{
    line = line < 0 ? 0 : line > CYC_PPU_HEIGHT - 1 ? CYC_PPU_HEIGHT - 1 : line;
    return cyc_ppu_line_log()[line];
}

int cyc_ppu_line_scroll_x(int line, int *fine_x)
{
    const CycPpuLine &l = line_record(line);
    const int fine = l.scroll & 7;
    // Bits 0-4 are the tile column and bit 10 the right-hand nametable. For v = $0402 that is 2 +
    // 32 = 34, so x is 272 - 16 = 256; v = 0 gives -16, which the mask wraps to 496.
    const int coarse = (l.v & 31) + 32 * ((l.v >> 10) & 1);
    // The prefetch has moved v two tiles past the line's first pixel.
    const int x = (coarse * 8 - 16) & 511;
    if (fine_x)
        *fine_x = fine;
    // x is a multiple of 8 up to 504 and fine is at most 7, so the sum stays within 511 without
    // another wrap.
    return x + fine;
}

int cyc_ppu_line_scroll_y(int line)
{
    const uint16_t v = line_record(line).v;
    // Tile row, fine Y and the lower nametable: v = $2860 gives 3 * 8 + 2 + 240 = 266.
    return ((v >> 5) & 31) * 8 + ((v >> 12) & 7) + ((v >> 11) & 1) * 240;
}

int cyc_ppu_line_bg_table(int line)
{
    return (line_record(line).scroll >> 12) & 1 ? 0x1000 : 0;
}

int cyc_ppu_line_sprite_table(int line)
{
    return (line_record(line).scroll >> 11) & 1 ? 0x1000 : 0;
}

int cyc_ppu_line_tall_sprites(int line)
{
    return (line_record(line).scroll >> 13) & 1;
}

int cyc_ppu_line_mask(int line)
{
    return line_record(line).mask;
}

const uint8_t *cyc_ppu_oam(void)
{
    return cyc_machine_oam();
}

uint8_t cyc_ppu_chr_read(uint16_t address)
{
    const CycCart &c = cyc_cart;
    if (!c.chr_data || !c.chr_size)
        return 0;
    if (c.caps & CYC_BOARD_CHR_MAP) {
        // MMC5: split, ExRAM and 8 x 16 banks as the board maps them now.
        const uint32_t mapped = cyc_cart_chr_address((uint16_t)(address & 0x1FFF));
        return c.chr_is_ram || mapped < c.chr_size ? c.chr_data[mapped] : 0;
    }
    // Each 1 KB bank has its own offset: $1234 takes chr_off[4] and adds $234.
    uint32_t offset = (uint32_t)c.chr_off[(address >> 10) & 7] + (address & 0x3FFu);
    // An offset past the end wraps in CHR RAM and reads as 0 otherwise.
    if (c.chr_is_ram)
        offset %= c.chr_size;
    else if (offset >= c.chr_size)
        return 0;
    return c.chr_data[offset];
}

uint8_t cyc_ppu_nametable_read(uint16_t address)
{
    uint32_t size = 0;
    const uint8_t *ram = cyc_machine_nametable_ram(&size);
    if (!ram)
        return 0;
    if (cyc_cart.caps & CYC_BOARD_NAMETABLE_MAP)
        return ram[(cyc_cart_nametable_map(address) + (address & 0x3FFu)) & 0xFFFu];
    // 4 KB holds all four nametables, so mirroring plays no part.
    if (size >= 4096)
        return ram[address & 0xFFF];
    unsigned page;
    // Mode 0 pairs $2000 with $2400, mode 1 pairs $2000 with $2800, and the rest show a single
    // page. In mode 0, $2805 is page 1, byte $405 of the RAM.
    switch (cyc_cart.mirroring) {
    case 0: page = (address >> 11) & 1; break;
    case 1: page = (address >> 10) & 1; break;
    case 2: page = 0; break;
    default: page = 1; break;
    }
    return ram[page * 0x400 + (address & 0x3FF)];
}

uint8_t cyc_ppu_palette_entry(int index)
{
    return cyc_machine_palette_ram()[index & 31] & 63;
}

// The emphasis bits in the palette table's order: the PPU swaps red and
// green on PAL timing before it writes a pixel, and so do we.
static unsigned current_emphasis(void)
{
    unsigned e = cyc_ppu.emphasis & 7;
    // Bit 2 stays and bits 0 and 1 change places: 1 becomes 2 and 5 becomes 6.
    if (cyc_machine_region() == 1)
        e = (e & 4) | ((e & 1) << 1) | ((e >> 1) & 1);
    return e;
}

uint32_t cyc_ppu_colour_argb(int colour)
{
    return cyc_ppu_palette[current_emphasis() * 64 + (colour & 63)];
}

uint32_t cyc_ppu_palette_argb(int index)
{
    return cyc_ppu_colour_argb(cyc_ppu_palette_entry(index));
}

// Pixel c (0 left) of a pattern row, honouring a horizontal flip.
static inline int pattern_pixel(uint8_t lo, uint8_t hi, int c, bool flip)
{
    // Bit 7 is the leftmost pixel of a stored row, so a flipped row is read from bit 0 up.
    const int bit = flip ? c : 7 - c;
    return ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
}

void cyc_ppu_draw_tile(uint32_t *dst, int width, int height, int x, int y, uint16_t pattern, int palette, int flags,
                       const uint8_t *skip_mask, uint8_t *drawn_mask)
{
    const uint32_t emphasis = current_emphasis() * 64;
    const uint8_t *pal = cyc_machine_palette_ram();
    const bool skip = (flags & CYC_TILE_SKIP_MASK) && skip_mask;
    for (int r = 0; r < 8; r++) {
        const int py = y + r;
        if (py < 0 || py >= height)
            continue;
        const int row = (flags & CYC_TILE_FLIP_V) ? 7 - r : r;
        // pattern is a byte address with the table included, not a tile number; the high plane
        // lies 8 bytes after the low one.
        const uint8_t lo = cyc_ppu_chr_read((uint16_t)(pattern + row));
        const uint8_t hi = cyc_ppu_chr_read((uint16_t)(pattern + row + 8));
        for (int c = 0; c < 8; c++) {
            const int px = x + c;
            if (px < 0 || px >= width)
                continue;
            const int value = pattern_pixel(lo, hi, c, flags & CYC_TILE_FLIP_H);
            const int at = py * width + px;
            // A skipped pixel leaves both dst and drawn_mask alone, so one mask can gather several
            // tiles.
            if (!value || (skip && skip_mask[at]))
                continue;
            dst[at] = cyc_ppu_palette[emphasis + (pal[(value + 4 * palette) & 31] & 63)];
            if (drawn_mask)
                drawn_mask[at] = 1;
        }
    }
}

void cyc_ppu_draw_sprites(uint32_t *dst, int width, int height, int x_offset, const uint8_t *bg_mask,
                          CycSpriteFilter filter, void *user)
{
    const uint8_t *oam = cyc_machine_oam();
    const uint8_t *pal = cyc_machine_palette_ram();
    const uint32_t emphasis = current_emphasis() * 64;
    // From the last sprite to the first, so that a lower index overwrites a higher one.
    for (int i = 63; i >= 0; i--) {
        const uint8_t *s = oam + i * 4;
        if (s[0] >= 239)
            continue;
        const int first = s[0] + 1;
        const CycPpuLine &head = line_record(first);
        if (!(head.mask & 0x10))
            continue;
        int dx = x_offset + s[3];
        if (filter && !filter(i, s[3], first, &dx, user))
            continue;
        const bool tall = (head.scroll >> 13) & 1;
        const int rows = tall ? 16 : 8;
        const uint8_t tile = s[1], attr = s[2];
        // A tall sprite takes its table from bit 0 of the tile number: $43 gives $1000 + $42 * 16
        // = $1420.
        const uint16_t base = tall ? (uint16_t)((tile & 1) * 0x1000 + (tile & 0xFE) * 16)
                                   : (uint16_t)(tile * 16 + ((head.scroll >> 11) & 1 ? 0x1000 : 0));
        const int palette = 16 + 4 * (attr & 3);
        for (int r = 0; r < rows; r++) {
            const int line = first + r;
            if (line >= CYC_PPU_HEIGHT || line >= height)
                break;
            const int row = (attr & 0x80) ? rows - 1 - r : r;
            // The lower half of a tall sprite is the next tile, 16 bytes on: row 10 reads at 2 +
            // 16 = 18.
            const uint16_t address = (uint16_t)(base + (row & 7) + (row & 8) * 2);
            const uint8_t lo = cyc_ppu_chr_read(address), hi = cyc_ppu_chr_read((uint16_t)(address + 8));
            // Size and table come from the sprite's first line, but this bit is read for each
            // line. The column test uses the sprite's own X, not the one a filter moved.
            const bool left_ok = line_record(line).mask & 0x04;
            for (int c = 0; c < 8; c++) {
                const int px = dx + c;
                const int value = pattern_pixel(lo, hi, c, attr & 0x40);
                if (!value || px < 0 || px >= width)
                    continue;
                // Columns 0-7 of the screen follow the line's left-column bit.
                if (s[3] + c < 8 && !left_ok)
                    continue;
                const int at = line * width + px;
                if ((attr & 0x20) && bg_mask && bg_mask[at])
                    continue;
                dst[at] = cyc_ppu_palette[emphasis + (pal[(value + palette) & 31] & 63)];
            }
        }
    }
}
