// Whole-frame pictures from ca65 fixtures, checked against a plain
// per-pixel model of the nametables and against known picture hashes.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

// The background palette index at (x, y) for a frame whose scroll and
// switches stayed as they are now for the whole frame (vertical mirroring).
static int reference_bg_index(int x, int y)
{
    const CycPpu &p = cyc_ppu;
    // Tile column times 8 plus fine X: column 3 with fine_x 5 starts the line at pixel 29.
    int sx = ((p.t & 0x1F) << 3) | p.fine_x;
    int sy = ((p.t >> 5) & 0x1F) * 8 + ((p.t >> 12) & 7);
    int nt_x = ((p.t >> 10) & 1);
    int X = sx + x, Y = sy + y;
    // X is at most 255 + 255, so one subtraction is enough; crossing the edge moves to the other
    // nametable.
    if (X >= 256) {
        X -= 256;
        nt_x ^= 1;
    }
    // Under vertical mirroring the table below is the same memory, so nt_x stays. One subtraction
    // is enough while the tile row in t is below 30.
    if (Y >= 240)
        Y -= 240;
    const uint8_t *nt = p.nametable + nt_x * 0x400;
    uint8_t tile = nt[(Y / 8) * 32 + X / 8];
    uint8_t attr = nt[0x3C0 + (Y / 32) * 8 + X / 32];
    // Each attribute byte holds two bits per 16x16 quadrant: X = 20, Y = 40 is the top right one,
    // so the shift is 2.
    int palette = (attr >> (((Y / 16) & 1) * 4 + ((X / 16) & 1) * 2)) & 3;
    const uint8_t *pattern = cyc_cart.chr_data + p.bg_table * 0x1000 + tile * 16 + (Y & 7);
    int bit = 7 - (X & 7);
    int value = ((pattern[0] >> bit) & 1) | (((pattern[8] >> bit) & 1) << 1);
    if (!p.show_bg || (x < 8 && !p.show_bg8))
        return 0;
    // Value 0 gives index 0 whatever the palette, so callers can test opacity with the low two
    // bits.
    return value ? palette * 4 + value : 0;
}

// Sprites: the first eight OAM entries in range of the line before, the
// lowest-numbered opaque sprite pixel deciding, then its priority bit.
static int reference_index(int x, int y)
{
    const CycPpu &p = cyc_ppu;
    int bg = reference_bg_index(x, y);
    if (!p.show_spr || (x < 8 && !p.show_spr8) || y == 0)
        return bg;
    int h = p.sprite16 ? 16 : 8;
    int found = 0;
    for (int s = 0; s < 64 && found < 8; s++) {
        const uint8_t *e = p.oam + s * 4;
        int row = y - 1 - e[0];
        if (row < 0 || row >= h)
            continue;
        // Counted before the column test, since a sprite uses up one of the eight places even
        // where it does not cover x.
        found++;
        int col = x - e[3];
        if (col < 0 || col > 7)
            continue;
        if (e[2] & 0x80)
            row = h - 1 - row;
        if (e[2] & 0x40)
            col = 7 - col;
        // For 8x16, tile 0x21 at row 11 gives 0x1000 + (0x20 + 1) * 16 + 3 = 0x1213.
        int addr;
        if (h == 8)
            addr = p.sprite_table * 0x1000 + e[1] * 16 + row;
        else
            addr = (e[1] & 1) * 0x1000 + ((e[1] & 0xFE) + (row >> 3)) * 16 + (row & 7);
        int bit = 7 - col;
        int value = ((cyc_cart.chr_data[addr] >> bit) & 1) | (((cyc_cart.chr_data[addr + 8] >> bit) & 1) << 1);
        if (!value)
            continue;
        // A sprite behind an opaque background ends the search too, so a later sprite in front
        // cannot show through here.
        if ((bg & 3) && (e[2] & 0x20))
            return bg;
        return 0x10 + (e[2] & 3) * 4 + value;
    }
    return bg;
}

// Sprite pixels the model expected in the last comparison; it shows that a match was not won on an
// empty picture.
static int sprite_pixels;

// Call this right after a frame ends, while scroll, OAM and palette still hold that frame's
// values. Colours are compared without the emphasis bits.
static int mismatches_against_reference()
{
    int bad = 0;
    sprite_pixels = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++) {
            int index = reference_index(x, y);
            sprite_pixels += index >= 0x10;
            if ((cyc_ppu_picture[y * 256 + x] & 0x3F) != (cyc_ppu.palette[index] & 0x3F))
                bad++;
        }
    return bad;
}

TEST(PpuPicture, ScrolledBackgroundMatchesTheNametableModelEveryFrame)
{
    ASSERT_TRUE(ppu_test_load_fixture("ppu_scroll"));
    for (unsigned align = 0; align < 4; align++) {
        ppu_test_power_on(align);
        ppu_test_run_frames(5); // set-up frames, rendering starts in frame 5
        for (int frame = 5; frame <= 9; frame++) {
            ppu_test_run_frames(1);
            // With the background off the model would expect plain backdrop, and a match would
            // prove little.
            ASSERT_TRUE(cyc_ppu.show_bg);
            EXPECT_EQ(mismatches_against_reference(), 0) << "align " << align << " frame " << frame;
        }
    }
}

TEST(PpuPicture, ScrolledBackgroundHashes)
{
    ASSERT_TRUE(ppu_test_load_fixture("ppu_scroll"));
    ppu_test_power_on(0);
    ppu_test_run_frames(6);
    // The hash covers the whole stored pixels, including the emphasis bits that the model
    // comparison masks off.
    EXPECT_EQ(ppu_test_picture_hash(), 0x176977283c4875f5ull);
    ppu_test_run_frames(2);
    EXPECT_EQ(ppu_test_picture_hash(), 0xa53ccb6ba64ea235ull);
}

TEST(PpuPicture, MovingSpritesMatchTheOamModelEveryFrame)
{
    ASSERT_TRUE(ppu_test_load_fixture("ppu_sprites"));
    for (unsigned align : {0u, 3u}) {
        ppu_test_power_on(align);
        ppu_test_run_frames(5);
        // Counts that prove the fixture really reached 8x16 sprites and a hidden left column
        // within these frames.
        int tall_frames = 0, clipped_frames = 0;
        for (int frame = 6; frame <= 40; frame++) {
            ppu_test_run_frames(1);
            ASSERT_TRUE(cyc_ppu.show_spr);
            tall_frames += cyc_ppu.sprite16;
            clipped_frames += !cyc_ppu.show_spr8;
            EXPECT_EQ(mismatches_against_reference(), 0) << "align " << align << " frame " << frame;
            EXPECT_GT(sprite_pixels, 300);
        }
        EXPECT_GT(tall_frames, 0);
        EXPECT_GT(clipped_frames, 0);
    }
}

TEST(PpuPicture, MovingSpritesHashes)
{
    struct Case {
        int frame;
        uint64_t hash;
    } cases[] = {
        {7, 0xc996e878ce406aa4ull},  // 8x8
        {16, 0x38acd6c7c9f3758eull}, // 8x16
        {24, 0xe4522703c9b71be0ull}, // 8x8, left column hidden
        {30, 0xe72fb6ffa4c696eeull}, // 8x16, left column hidden
    };
    ASSERT_TRUE(ppu_test_load_fixture("ppu_sprites"));
    ppu_test_power_on(0);
    int frame = 0;
    for (const Case &c : cases) {
        // Runs just the difference, 7, 9, 8 and then 6 frames, so the cases must stay in ascending
        // frame order.
        ppu_test_run_frames(c.frame - frame);
        frame = c.frame;
        EXPECT_EQ(ppu_test_picture_hash(), c.hash) << "frame " << c.frame;
    }
}
