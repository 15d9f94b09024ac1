// Picture output details: emphasis and greyscale bits, the backdrop taken
// from v while rendering is off, the three-dot colour lag, and the palette
// damage of switching rendering off mid-line at alignment 2.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

namespace
{

void power_on(unsigned align = 0, unsigned pal = 0)
{
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(0)));
    ppu_test_power_on(align, pal);
    for (int i = 0; i < 32; i++)
        cyc_ppu.palette[i] = (uint8_t)((i * 0x15 + 3) & 0x3F);
    ppu_test_run_to(241, 10);
}

} // namespace

TEST(PpuOutput, EmphasisAndGreyscaleBitsOfThePicture)
{
    struct Case {
        unsigned pal;
        uint8_t mask;
        uint16_t pixel; // backdrop colour 0x03 with emphasis and greyscale applied
    } cases[] = {
        {0, 0x20, 0x03 | 1 << 6},                  // red
        {0, 0x40, 0x03 | 2 << 6},                  // green
        {0, 0x80, 0x03 | 4 << 6},                  // blue
        {1, 0x20, 0x03 | 2 << 6},                  // PAL stores red and green swapped
        {1, 0x40, 0x03 | 1 << 6}, {0, 0x01, 0x00}, // greyscale keeps bits 4-5 only
    };
    for (const Case &c : cases) {
        power_on(0, c.pal);
        ppu_test_reg_write(0x2001, c.mask);
        ppu_test_run_to(20, 0);
        ppu_test_step_dot();
        ppu_test_run_to(21, 0);
        EXPECT_EQ(cyc_ppu_picture[20 * 256 + 100], c.pixel) << "pal " << c.pal << " mask " << std::hex << +c.mask;
    }
}

TEST(PpuOutput, RenderingOffShowsThePaletteEntryUnderV)
{
    power_on();
    cyc_ppu.v = 0x3F05;
    ppu_test_run_to(31, 0);
    EXPECT_EQ(cyc_ppu_picture[30 * 256 + 17], cyc_ppu.palette[5]);
    cyc_ppu.v = 0x3F14; // a mirror of entry 4
    ppu_test_run_to(32, 0);
    EXPECT_EQ(cyc_ppu_picture[31 * 256 + 17], cyc_ppu.palette[4]);
    cyc_ppu.v = 0x2F05;
    ppu_test_run_to(33, 0);
    EXPECT_EQ(cyc_ppu_picture[32 * 256 + 17], cyc_ppu.palette[0]);
}

TEST(PpuOutput, PictureColumnLagsThePixelStepByThreeDots)
{
    power_on();
    ppu_test_run_to(40, 0);
    cyc_ppu.v = 0x3F07;
    ppu_test_run_to(40, 50); // pixel steps of dots 1-50 used entry 7
    cyc_ppu.v = 0x3F09;
    ppu_test_run_to(41, 0);
    EXPECT_EQ(cyc_ppu_picture[40 * 256 + 48], cyc_ppu.palette[7]); // dot 49
    EXPECT_EQ(cyc_ppu_picture[40 * 256 + 49], cyc_ppu.palette[7]); // dot 50
    EXPECT_EQ(cyc_ppu_picture[40 * 256 + 50], cyc_ppu.palette[9]); // dot 51
}

// Rendering switched off at dot 16 of a visible line while v points at
// $3C00-$3FFF: the next pixel (transparent, k = 0) rewrites palette entry
// X = v & 15 from the entries of its group, at alignment 2 only.
TEST(PpuOutput, PaletteCorruptionAtAlignmentTwo)
{
    for (unsigned align : {0u, 2u}) {
        power_on(align);
        ppu_test_reg_write(0x2001, 0x08); // background on; CHR RAM is blank, so every pixel is transparent
        ppu_test_run_to(60, 16);
        cyc_ppu.v = 0x3C05 | (cyc_ppu.v & 0x1F);
        uint8_t P[32];
        std::memcpy(P, cyc_ppu.palette, 32);
        unsigned X = cyc_ppu.v & 0x0F;
        ppu_test_reg_write(0x2001, 0x00);
        EXPECT_EQ(cyc_ppu.palc_disabled, 1);
        ppu_test_step_dot();
        EXPECT_EQ(cyc_ppu.palc_disabled, 0);
        uint8_t expect[32];
        std::memcpy(expect, P, 32);
        if (align == 2)
            expect[X] = (uint8_t)((((P[X & 0x0C] | P[X]) & P[0]) | (P[X & 0x0C] & P[X])) & 0x3F);
        EXPECT_EQ(std::memcmp(cyc_ppu.palette, expect, 32), 0) << "align " << align << " X " << X;
        if (align == 2) {
            EXPECT_NE(std::memcmp(P, expect, 32), 0) << "the case must change an entry";
        }
    }
}

// The PPU counts Zapper dots and shows it every picture pixel while a port is selected.
TEST(PpuOutput, PicturePixelsReachTheZapper)
{
    power_on();
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_zapper_set(100, 100, 0);
    cyc_ppu.palette[0] = 0x30; // white backdrop
    for (int i = 0; i < 1000; i++)
        ppu_test_step_dot();
    EXPECT_EQ(cyc_zapper.light_clock, 1000u);
    ppu_test_run_to(101, 0);
    CycZapperState state;
    cyc_zapper_state(&state);
    EXPECT_EQ(state.light, 1);
    cyc_ppu.palette[0] = 0x0F; // black from now on: the light fades after twenty lines
    ppu_test_run_to(140, 0);
    cyc_zapper_state(&state);
    EXPECT_EQ(state.light, 0);
    cyc_zapper_set_port(0);
    uint64_t clock = cyc_zapper.light_clock;
    ppu_test_step_dot();
    EXPECT_EQ(cyc_zapper.light_clock, clock);
}
