// Sprite evaluation, fetches, sprite-0 hit and OAM corruption on hand-built
// OAM and pattern memory, stepping the PPU half-dot by half-dot.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

namespace
{

uint8_t pattern_byte(unsigned address)
{
    return (uint8_t)(address * 0x9D + (address >> 8) * 0x3B + 1);
}
uint8_t reversed(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        r |= (uint8_t)(((b >> i) & 1) << (7 - i));
    return r;
}

// CHR RAM cartridge; OAM all 0xF0 (off screen, and never in range as a Y).
void power_on(unsigned align = 0)
{
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(0)));
    ppu_test_power_on(align);
    std::memset(cyc_ppu.oam, 0xF0, sizeof cyc_ppu.oam);
    ppu_test_run_to(241, 10);
}
void set_sprite(int i, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x)
{
    uint8_t *e = cyc_ppu.oam + i * 4;
    e[0] = y;
    e[1] = tile;
    e[2] = attr;
    e[3] = x;
}

} // namespace

// Sprite 0 (a solid tile) over a solid background: the first dot after which
// $2002 bit 6 (s0hit_late) reads 1, on the sprite's first line.
TEST(PpuSprites, SpriteZeroHitTiming)
{
    struct Case {
        uint8_t x, mask;
        int visible_dot; // 0: no hit
    } cases[] = {
        {0, 0x1E, 2},                     // pixel step of dot 1, seen in the second half of dot 2
        {100, 0x1E, 102}, {3, 0x18, 10},  // both left columns hidden: first hit at column 8
        {3, 0x1C, 10},                    // background hidden on the left
        {3, 0x1A, 10},                    // sprites hidden on the left
        {254, 0x1E, 256}, {255, 0x1E, 0}, // column 255 never hits
    };
    for (const Case &c : cases) {
        power_on();
        std::memset(cyc_cart.chr_data + 16, 0xFF, 8); // tile 1, low plane solid
        std::memset(cyc_ppu.nametable, 1, 0x3C0);
        set_sprite(0, 50, 1, 0, c.x);
        ppu_test_reg_write(0x2001, c.mask);
        ppu_test_run_to(51, 0);
        int seen = 0;
        while (cyc_ppu.scanline == 51 && !seen) {
            ppu_test_step_dot();
            if (cyc_ppu.s0hit_late)
                seen = cyc_ppu.dot;
        }
        EXPECT_EQ(seen, c.visible_dot) << "x " << +c.x << " mask " << std::hex << +c.mask;
        ppu_test_run_to(60, 0);
        EXPECT_EQ(cyc_ppu.s0hit, c.visible_dot != 0);
    }
}

// Overflow with eight sprites found: entries out of range advance the OAM
// address by 5 (by 1 from byte 3), reading tile, attribute and X as Y.
TEST(PpuSprites, OverflowSearch)
{
    struct Case {
        const char *name;
        int in_range[4]; // further entries with Y = 50 besides 0-7 (-1 ends)
        int fake_y_at;   // OAM byte set to 50 (a tile, attribute or X byte), -1 none
        uint8_t overflow;
    } cases[] = {
        {"eight sprites", {-1}, -1, 0},           {"ninth sprite", {8, -1}, -1, 1},
        {"tile byte read as Y", {-1}, 37, 1},     {"ninth sprite skipped by the diagonal read", {9, -1}, -1, 0},
        {"byte 3 steps by one", {12, -1}, -1, 1},
    };
    for (const Case &c : cases) {
        power_on();
        for (int i = 0; i < 8; i++)
            set_sprite(i, 50, 0, 0, (uint8_t)(i * 16));
        for (int i = 0; i < 4 && c.in_range[i] >= 0; i++)
            cyc_ppu.oam[c.in_range[i] * 4] = 50;
        if (c.fake_y_at >= 0)
            cyc_ppu.oam[c.fake_y_at] = 50;
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to(50, 257);
        EXPECT_EQ(cyc_ppu.overflow, c.overflow) << c.name;
        ppu_test_step_dot();
        EXPECT_EQ(cyc_ppu.overflow_late, c.overflow) << c.name;
        ppu_test_run_to(261, 2);
        EXPECT_EQ(cyc_ppu.overflow, 0) << c.name;
    }
}

// Nine sprites on line 50 set the overflow flag at dot 130. Rendering
// switched off during the evaluation and on again (writes as far apart as a
// CPU makes them) pauses the evaluation: the flag comes as many dots later as
// the pause lasted; a pause before the evaluation or after the flag changes
// nothing, and one that lasts past dot 256 leaves the line without the flag.
TEST(PpuSprites, OverflowAfterRenderingPausedDuringEvaluation)
{
    struct Case {
        unsigned off, on; // dots of line 50 after which $2001 is written (0: no pause)
        int flag_dot;     // first dot with the flag set on line 50, 0 none
    } cases[] = {
        {0, 0, 130},     {20, 44, 130},   {67, 79, 142},   {67, 91, 154},   {75, 87, 142}, {99, 111, 142},
        {101, 125, 154}, {125, 137, 142}, {126, 150, 154}, {200, 212, 130}, {100, 300, 0},
    };
    for (unsigned align : {0u, 2u}) {
        for (const Case &c : cases) {
            power_on(align);
            for (int i = 0; i < 9; i++)
                set_sprite(i, 50, 0, 0, (uint8_t)(i * 8));
            ppu_test_reg_write(0x2001, 0x18);
            ppu_test_run_to(50, 0);
            int seen = 0;
            while (cyc_ppu.scanline == 50 && !seen) {
                if (c.on && (cyc_ppu.dot == c.off || cyc_ppu.dot == c.on))
                    ppu_test_reg_write(0x2001, cyc_ppu.dot == c.on ? 0x18 : 0x00);
                ppu_test_step_dot();
                if (cyc_ppu.overflow)
                    seen = cyc_ppu.dot;
            }
            EXPECT_EQ(seen, c.flag_dot) << "align " << align << " off " << c.off << " on " << c.on;
        }
    }
}

// The pattern bytes fetched for one sprite row: 8x8 tables, 8x16 tile pairs
// chosen by tile bit 0, vertical flip across the pair, horizontal flip.
TEST(PpuSprites, PatternFetchAddresses)
{
    struct Case {
        uint8_t ctrl, tile, attr;
        int row;          // line - Y - 1
        unsigned address; // pattern address of the low plane
    } cases[] = {
        {0x00, 0x21, 0x00, 3, 0x0213},  {0x08, 0x21, 0x80, 3, 0x1214}, // sprite table $1000, flipped row
        {0x20, 0x21, 0x00, 3, 0x1203},                                 // 8x16: odd tile selects $1000, top half
        {0x20, 0x21, 0x00, 11, 0x1213},                                // bottom half
        {0x28, 0x20, 0x80, 3, 0x0214},                                 // flipped: top rows come from the bottom tile
        {0x20, 0x20, 0x80, 12, 0x0203}, {0x00, 0x05, 0x40, 0, 0x0050}, // horizontal flip
        {0x20, 0x07, 0xC0, 15, 0x1060},
    };
    for (const Case &c : cases) {
        power_on();
        for (unsigned a = 0; a < 0x2000; a++)
            cyc_cart.chr_data[a] = pattern_byte(a);
        set_sprite(0, 50, c.tile, c.attr, 20);
        ppu_test_reg_write(0x2000, c.ctrl);
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to((unsigned)(50 + c.row), 321);
        uint8_t lo = pattern_byte(c.address), hi = pattern_byte(c.address + 8);
        if (c.attr & 0x40) {
            lo = reversed(lo);
            hi = reversed(hi);
        }
        EXPECT_EQ(cyc_ppu.spr_lo[0], lo) << std::hex << c.address;
        EXPECT_EQ(cyc_ppu.spr_hi[0], hi) << std::hex << c.address;
        EXPECT_EQ(cyc_ppu.spr_x[0], 20);
        EXPECT_EQ(cyc_ppu.spr_attr[0], c.attr);
        for (int s = 1; s < 8; s++)
            EXPECT_EQ(cyc_ppu.spr_lo[s] | cyc_ppu.spr_hi[s], 0) << "empty slot " << s;
    }
}

// Rendering switched off during the evaluation of line 100 (three sprites
// found, secondary OAM at 12) and on again on line 102: OAM row 12 (bytes
// 96-103) becomes a copy of bytes 0-7, unless alignment 1 or 2 dropped it.
TEST(PpuSprites, OamCorruptionCopiesRowZero)
{
    for (unsigned align : {0u, 1u, 3u}) {
        power_on(align);
        for (int i = 0; i < 3; i++)
            set_sprite(i, 100, (uint8_t)(0x40 + i), (uint8_t)i, (uint8_t)(0x80 + i));
        uint8_t before[8];
        std::memcpy(before, cyc_ppu.oam + 96, 8);
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to(100, 200);
        ASSERT_EQ(cyc_ppu.oam2_addr, 12);
        ppu_test_reg_write(0x2001, 0x00);
        ppu_test_run_to(102, 10);
        EXPECT_EQ(cyc_ppu.oamc_pending, 1) << "align " << align;
        EXPECT_EQ(cyc_ppu.oamc_index, 12) << "align " << align;
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to(102, 20);
        EXPECT_EQ(cyc_ppu.oamc_pending, 0);
        bool dropped = align == 1 || align == 2;
        EXPECT_EQ(std::memcmp(cyc_ppu.oam + 96, dropped ? before : cyc_ppu.oam, 8), 0) << "align " << align;
    }
}

// Rendering switched off during the secondary-OAM clear of line 100 (dot 20):
// the row is captured at once, but OAM stays as it was while rendering is
// off; the copy of row 0 waits until rendering is back (dropped at
// alignments 1 and 2).
TEST(PpuSprites, OamCorruptionWaitsUntilRenderingIsBack)
{
    for (unsigned align = 0; align < 4; align++) {
        SCOPED_TRACE("align " + std::to_string(align));
        power_on(align);
        set_sprite(0, 200, 0x40, 0x01, 0x80);
        set_sprite(1, 201, 0x41, 0x02, 0x81);
        uint8_t oam[256];
        std::memcpy(oam, cyc_ppu.oam, sizeof oam);
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to(100, 20);
        ppu_test_reg_write(0x2001, 0x00);
        ppu_test_run_to(101, 10);
        ASSERT_EQ(cyc_ppu.oamc_pending, 1);
        const unsigned row = cyc_ppu.oamc_index;
        EXPECT_GE(row, 9u);
        EXPECT_LE(row, 12u);
        EXPECT_EQ(std::memcmp(cyc_ppu.oam, oam, sizeof oam), 0) << "OAM changed while rendering was off";
        ppu_test_reg_write(0x2001, 0x18);
        ppu_test_run_to(101, 20);
        EXPECT_EQ(cyc_ppu.oamc_pending, 0);
        const bool dropped = align == 1 || align == 2;
        EXPECT_EQ(std::memcmp(cyc_ppu.oam + 8 * row, dropped ? oam + 8 * row : oam, 8), 0);
    }
}

TEST(PpuSprites, OamPortDuringAndOutsideRendering)
{
    power_on();
    ppu_test_reg_write(0x2003, 0x06);
    ppu_test_reg_write(0x2004, 0xFF); // attribute byte: bits 2-4 do not exist
    EXPECT_EQ(cyc_ppu.oam[6], 0xE3);
    EXPECT_EQ(cyc_ppu.oam_addr, 7);
    ppu_test_reg_write(0x2001, 0x18);
    ppu_test_run_to(30, 100);
    ppu_test_reg_write(0x2003, 0x05);
    uint8_t old = cyc_ppu.oam[5];
    ppu_test_reg_write(0x2004, 0x77); // during rendering: no store, address to the next entry
    EXPECT_EQ(cyc_ppu.oam[5], old);
    EXPECT_EQ(cyc_ppu.oam_addr, 8);
    ppu_test_run_to(245, 10); // the sprite fetches of every rendered line left oam_addr at 0
    EXPECT_EQ(cyc_ppu.oam_addr, 0);
    ppu_test_reg_write(0x2003, 0x08);
    cyc_ppu.oam[8] = 0x9A;
    cyc_hw.tick = 0;
    EXPECT_EQ(cyc_ppu_read_register(0x2004), 0x9A); // outside rendering: OAM itself, address kept
    EXPECT_EQ(cyc_ppu.oam_addr, 8);
}

// Evaluation starts at oam_addr: an entry found first at dot 66 takes the
// part of sprite 0 for the hit, whatever its number.
TEST(PpuSprites, EntryAtTheStartingAddressActsAsSpriteZero)
{
    for (bool move_start : {false, true}) {
        power_on();
        std::memset(cyc_cart.chr_data + 16, 0xFF, 8);
        std::memset(cyc_ppu.nametable, 1, 0x3C0);
        set_sprite(1, 50, 1, 0, 40);
        ppu_test_reg_write(0x2001, 0x1E);
        ppu_test_run_to(51, 330);
        if (move_start)
            ppu_test_reg_write(0x2003, 0x04); // line 52 is evaluated from entry 1
        ppu_test_run_to(60, 0);
        EXPECT_EQ(cyc_ppu.s0hit, move_start ? 1 : 0);
    }
}

// The pre-render line's clear and evaluation read secondary OAM without
// storing into it: it keeps the sprites line 239 found, the empty entries'
// $FF and the Y copied after the last one.
TEST(PpuSprites, PreRenderLineKeepsSecondaryOam)
{
    power_on();
    set_sprite(3, 235, 1, 0x02, 40);
    set_sprite(9, 239, 2, 0x41, 80);
    ppu_test_reg_write(0x2001, 0x18);
    ppu_test_run_to(0, 10);
    ppu_test_run_to(240, 0);
    const uint8_t found[] = {235, 1, 0x02, 40, 239, 2, 0x41, 80, 0xF0, 0xFF};
    ASSERT_EQ(std::memcmp(cyc_ppu.oam2, found, sizeof found), 0);
    uint8_t line_239[32];
    std::memcpy(line_239, cyc_ppu.oam2, 32);
    ppu_test_run_to(261, 330);
    EXPECT_EQ(std::memcmp(cyc_ppu.oam2, line_239, 32), 0);
}
