/*
 * Builds the colour table once per test and spot-checks its entries: opaque words with 0xFF on
 * top, looked up by six colour bits with the emphasis bits above them.
 */
#include <gtest/gtest.h>

#include "ppu.h"

TEST(PpuPalette, CompositeModelGivesTheReferenceColours)
{
    cyc_ppu_build_palette();
    // Entry 0x1C0 is colour 0 with emphasis 7 (7 << 6), darker than plain 0x000.
    struct {
        int index;
        uint32_t rgb;
    } cases[] = {
        {0x000, 0x666666}, {0x00F, 0x000000}, {0x012, 0x572BFF}, {0x016, 0xC63500}, {0x01A, 0x00A600},
        {0x021, 0x66A1FF}, {0x027, 0xE8AD00}, {0x02C, 0x36C9FF}, {0x030, 0xFFFFFF}, {0x040, 0x6C442D},
        {0x080, 0x2E632D}, {0x100, 0x4D418D}, {0x1C0, 0x353535},
    };
    for (auto &c : cases)
        EXPECT_EQ(cyc_ppu_palette[c.index], 0xFF000000u | c.rgb) << std::hex << c.index;
}

TEST(PpuPalette, BlacksAndWhites)
{
    cyc_ppu_build_palette();
    for (int colour : {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F})
        EXPECT_EQ(cyc_ppu_palette[colour], 0xFF000000u) << std::hex << colour;
    EXPECT_EQ(cyc_ppu_palette[0x20], 0xFFFFFFFFu);
    EXPECT_EQ(cyc_ppu_palette[0x30], 0xFFFFFFFFu);
}
