// Whole-frame pictures from ca65 fixtures, checked against a plain
// per-pixel model of the nametables and against known picture hashes.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

// The background colour the console shows at (x, y) for a frame whose scroll
// stayed at t / fine_x for the whole frame (vertical mirroring).
static uint8_t reference_bg_colour(int x, int y) {
    const CycPpu& p = cyc_ppu;
    int sx = ((p.t & 0x1F) << 3) | p.fine_x;
    int sy = ((p.t >> 5) & 0x1F) * 8 + ((p.t >> 12) & 7);
    int nt_x = ((p.t >> 10) & 1);
    int X = sx + x, Y = sy + y;
    if (X >= 256) {
        X -= 256;
        nt_x ^= 1;
    }
    if (Y >= 240) Y -= 240;
    const uint8_t* nt = p.nametable + nt_x * 0x400;
    uint8_t tile = nt[(Y / 8) * 32 + X / 8];
    uint8_t attr = nt[0x3C0 + (Y / 32) * 8 + X / 32];
    int palette = (attr >> (((Y / 16) & 1) * 4 + ((X / 16) & 1) * 2)) & 3;
    const uint8_t* pattern = cyc_cart.chr_data + p.bg_table * 0x1000 + tile * 16 + (Y & 7);
    int bit = 7 - (X & 7);
    int value = ((pattern[0] >> bit) & 1) | (((pattern[8] >> bit) & 1) << 1);
    return p.palette[value ? palette * 4 + value : 0] & 0x3F;
}

static int mismatches_against_reference() {
    int bad = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 256; x++)
            if ((cyc_ppu_picture[y * 256 + x] & 0x3F) != reference_bg_colour(x, y)) bad++;
    return bad;
}

TEST(PpuPicture, ScrolledBackgroundMatchesTheNametableModelEveryFrame) {
    ASSERT_TRUE(ppu_test_load_fixture("ppu_scroll"));
    for (unsigned align = 0; align < 4; align++) {
        ppu_test_power_on(align);
        ppu_test_run_frames(5);  // set-up frames, rendering starts in frame 5
        for (int frame = 5; frame <= 9; frame++) {
            ppu_test_run_frames(1);
            ASSERT_TRUE(cyc_ppu.show_bg);
            EXPECT_EQ(mismatches_against_reference(), 0) << "align " << align << " frame " << frame;
        }
    }
}

TEST(PpuPicture, ScrolledBackgroundHashes) {
    ASSERT_TRUE(ppu_test_load_fixture("ppu_scroll"));
    ppu_test_power_on(0);
    ppu_test_run_frames(6);
    EXPECT_EQ(ppu_test_picture_hash(), 0x176977283c4875f5ull);
    ppu_test_run_frames(2);
    EXPECT_EQ(ppu_test_picture_hash(), 0xa53ccb6ba64ea235ull);
}
