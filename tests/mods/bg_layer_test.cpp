// The background layer: registration on first switch-on, completeness, the
// greyscale mask, the "BG01" record and its refusals, and the layer against
// the PPU's own picture on a program that draws only background.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mods_machine.h"

namespace
{

std::vector<uint8_t> saved()
{
    std::vector<uint8_t> rec(CYC_BG_LAYER_RECORD);
    EXPECT_EQ(cyc_bg_layer_save(rec.data(), rec.size()), (int32_t)CYC_BG_LAYER_RECORD);
    return rec;
}

// Fills the layer with a recognisable pattern through the PPU's own call.
void fill_pattern(uint8_t colour)
{
    cyc_bg_layer_enable(1);
    for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++) {
        cyc_bg_layer_history[3] = (uint8_t)((colour + i) & 0x3F);
        cyc_bg_layer_put(i, (uint8_t)(i % 7), 0);
    }
    const uint8_t pipeline[4] = {0x01, 0x12, 0x23, 0x3F};
    memcpy(cyc_bg_layer_history, pipeline, 4);
}

TEST(BackgroundLayer, FirstSwitchOnRegistersTheModState)
{
    cyc_bg_layer_enable(1);
    CycModStateLoad loader = cyc_mod_state_loader("cyc.background");
    ASSERT_NE(loader, nullptr);
    uint32_t index = 0;
    while (index < cyc_mod_state_count() && strcmp(cyc_mod_state_name(index), "cyc.background"))
        index++;
    EXPECT_EQ(cyc_mod_state_saver(index), cyc_bg_layer_save);
    EXPECT_EQ(loader, cyc_bg_layer_load);
    EXPECT_EQ(cyc_mod_state_data(index), cyc_bg_layer_check);
    uint32_t count = cyc_mod_state_count();
    cyc_bg_layer_enable(0);
    cyc_bg_layer_enable(1);
    EXPECT_EQ(cyc_mod_state_count(), count) << "registered once";
    cyc_bg_layer_enable(0);
}

TEST(BackgroundLayer, GreyscaleKeepsBitsFourAndFive)
{
    cyc_bg_layer_enable(1);
    cyc_bg_layer_history[3] = 0x27;
    cyc_bg_layer_put(10, 5, 1);
    cyc_bg_layer_put(11, 5, 0);
    const uint16_t *cells = cyc_bg_layer_cells(nullptr);
    EXPECT_EQ(cells[10], 0x20 + 5 * 64);
    EXPECT_EQ(cells[11], 0x27 + 5 * 64);
    cyc_bg_layer_enable(0);
}

TEST(BackgroundLayer, RecordRoundTripIsByteExact)
{
    fill_pattern(3);
    std::vector<uint8_t> first = saved();
    EXPECT_EQ(memcmp(first.data(), "BG01\x01\x12\x23\x3F", 8), 0);
    EXPECT_EQ(first[8 + 2 * 1000], (uint8_t)(((3 + 1000) & 0x3F) | (1000 % 7) << 6));
    EXPECT_EQ(first[8 + 2 * 1000 + 1], (uint8_t)((1000 % 7) >> 2));

    cyc_bg_layer_enable(1); // empty and incomplete
    uint32_t argb[1];
    EXPECT_EQ(cyc_bg_layer_argb(argb), 0);
    EXPECT_EQ(cyc_bg_layer_check(first.data(), first.size()), 1);
    ASSERT_EQ(cyc_bg_layer_load(first.data(), first.size()), 1);
    EXPECT_EQ(saved(), first);
    std::vector<uint32_t> pixels(CYC_BG_LAYER_CELLS);
    EXPECT_EQ(cyc_bg_layer_argb(pixels.data()), 1) << "a loaded record is complete";

    // Too small a buffer asks for more; an absent section leaves it incomplete.
    EXPECT_EQ(cyc_bg_layer_save(first.data(), CYC_BG_LAYER_RECORD - 1), -1);
    EXPECT_EQ(cyc_bg_layer_load(nullptr, 0), 1);
    EXPECT_EQ(cyc_bg_layer_argb(pixels.data()), 0);
    cyc_bg_layer_enable(0);
}

TEST(BackgroundLayer, BadRecordsAreRefusedAndChangeNothing)
{
    fill_pattern(9);
    const std::vector<uint8_t> good = saved();
    struct Case {
        const char *title;
        size_t offset; // byte to change, or SIZE_MAX
        uint8_t value;
        size_t size;
    } cases[] = {
        {"magic", 3, '2', CYC_BG_LAYER_RECORD},
        {"pipeline byte 64", 5, 64, CYC_BG_LAYER_RECORD},
        {"cell of 512", 8 + 2 * 777 + 1, 0x02, CYC_BG_LAYER_RECORD},
        {"last cell of 512", CYC_BG_LAYER_RECORD - 1, 0x02, CYC_BG_LAYER_RECORD},
        {"one byte short", SIZE_MAX, 0, CYC_BG_LAYER_RECORD - 1},
        {"one byte long", SIZE_MAX, 0, CYC_BG_LAYER_RECORD + 1},
        {"header only", SIZE_MAX, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> bad = good;
        bad.resize(CYC_BG_LAYER_RECORD + 1);
        if (c.offset != SIZE_MAX) {
            // The cell test must not pass by masking: the neighbour stays valid.
            bad[c.offset] = c.value;
        }
        EXPECT_EQ(cyc_bg_layer_check(bad.data(), c.size), 0);
        EXPECT_EQ(cyc_bg_layer_load(bad.data(), c.size), 0);
        EXPECT_EQ(saved(), good);
    }
    // A cell of exactly 511 passes.
    std::vector<uint8_t> edge = good;
    edge[8] = 0xFF;
    edge[9] = 0x01;
    EXPECT_EQ(cyc_bg_layer_check(edge.data(), edge.size()), 1);
    cyc_bg_layer_enable(0);
}

TEST(BackgroundLayer, OffSavesNothingAndTakesAnything)
{
    cyc_bg_layer_enable(0);
    uint8_t junk[16] = {1, 2, 3};
    uint32_t argb[1] = {0x12345678};
    EXPECT_EQ(cyc_bg_layer_save(junk, sizeof junk), 0);
    EXPECT_EQ(cyc_bg_layer_check(junk, sizeof junk), 1);
    EXPECT_EQ(cyc_bg_layer_load(junk, sizeof junk), 1);
    EXPECT_EQ(cyc_bg_layer_argb(argb), 0);
    EXPECT_EQ(argb[0], 0x12345678u) << "nothing written";
    EXPECT_EQ(cyc_bg_layer_cells(nullptr)[0], 0);
}

// The layer is complete from the end of the first whole frame after it is
// switched on, and on a background-only program it is the PPU's picture.
TEST(BackgroundLayer, EqualsThePictureOfABackgroundOnlyProgram)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("ppu_scroll")));
    mods_test::run_frames(3);
    cyc_bg_layer_enable(1);
    std::vector<uint32_t> layer(CYC_BG_LAYER_CELLS);
    EXPECT_EQ(cyc_bg_layer_argb(layer.data()), 0);
    // Into the middle of the first frame.
    while (cyc_ppu.scanline < 120 || cyc_ppu.scanline >= 240)
        cyc_cpu_step();
    EXPECT_EQ(cyc_bg_layer_argb(layer.data()), 0) << "incomplete during the first frame";
    cyc_run_frame();
    for (int frame = 0; frame < 40; frame++) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(cyc_bg_layer_argb(layer.data()), 1);
        const uint32_t *picture = cyc_machine_picture_rgb();
        uint32_t differ = 0;
        for (uint32_t i = 0; i < CYC_BG_LAYER_CELLS; i++)
            differ += layer[i] != picture[i];
        ASSERT_EQ(differ, 0u);
        cyc_run_frame();
    }
    cyc_bg_layer_enable(0);
}

} // namespace
