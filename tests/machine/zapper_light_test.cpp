// The Zapper: port selection, aim, the luminance threshold, the 9x9 window,
// how long light stays seen, the port bits on the bus and light from pixels
// the PPU draws.
#include <gtest/gtest.h>

#include "facade_machine.h"

namespace
{

// Palette entries with a luminance (77 R + 150 G + 29 B) of exactly 21759
// and 21760; the test puts them in place of two real colours.
const uint32_t kLum21759 = 0xFFCD00CE;
const uint32_t kLum21760 = 0xFFCA00D6;
const uint16_t kDimIndex = 0x1FE, kBrightIndex = 0x1FF;

struct ZapperTest : ::testing::Test {
    uint32_t saved[2];
    void SetUp() override
    {
        ASSERT_TRUE(facade_boot({}));
        saved[0] = cyc_ppu_palette[kDimIndex];
        saved[1] = cyc_ppu_palette[kBrightIndex];
        cyc_ppu_palette[kDimIndex] = kLum21759;
        cyc_ppu_palette[kBrightIndex] = kLum21760;
    }
    void TearDown() override
    {
        cyc_ppu_palette[kDimIndex] = saved[0];
        cyc_ppu_palette[kBrightIndex] = saved[1];
        cyc_zapper_set_port(0);
    }
    static bool light()
    {
        CycZapperState s;
        cyc_zapper_state(&s);
        return s.light;
    }
};

TEST_F(ZapperTest, PortAndAimSetters)
{
    EXPECT_FALSE(cyc_zapper_set_port(3));
    ASSERT_TRUE(cyc_zapper_set_port(1));
    cyc_zapper_set(300, 100, 1);
    CycZapperState s;
    cyc_zapper_state(&s);
    EXPECT_EQ(1u, s.port);
    EXPECT_EQ(-1, s.x);
    EXPECT_EQ(-1, s.y);
    EXPECT_EQ(1, s.trigger);

    const struct {
        uint32_t x, y;
        int32_t want_x, want_y;
    } aims[] = {{0, 0, 0, 0},     {255, 239, 255, 239},      {256, 0, -1, -1},
                {0, 240, -1, -1}, {(uint32_t)-1, 5, -1, -1}, {5, (uint32_t)-3, -1, -1}};
    for (const auto &a : aims) {
        cyc_zapper_set(a.x, a.y, 0);
        cyc_zapper_state(&s);
        EXPECT_EQ(a.want_x, s.x) << a.x << "," << a.y;
        EXPECT_EQ(a.want_y, s.y) << a.x << "," << a.y;
    }

    // Selecting a port again, even the same one, clears trigger, aim and light.
    cyc_zapper_set(10, 10, 1);
    cyc_zapper_sense_light(10, 10, kBrightIndex);
    ASSERT_TRUE(light());
    ASSERT_TRUE(cyc_zapper_set_port(1));
    cyc_zapper_state(&s);
    EXPECT_EQ(0, s.trigger);
    EXPECT_EQ(-1, s.x);
    EXPECT_EQ(0, s.light);
    EXPECT_EQ(0u, cyc_zapper.light_clock);
}

TEST_F(ZapperTest, LuminanceThresholdAndWindowEdge)
{
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_zapper_set(100, 50, 0);
    const struct {
        int32_t x, y;
        uint16_t colour;
        bool lit;
    } cases[] = {
        {100, 50, kDimIndex, false},   // 21759 is not enough
        {100, 50, kBrightIndex, true}, // 21760 is
        {104, 54, kBrightIndex, true}, // corner of the 9x9 square
        {96, 46, kBrightIndex, true},
        {105, 50, kBrightIndex, false},                     // one column outside
        {100, 45, kBrightIndex, false},                     // one line outside
        {100, 50, (uint16_t)(0xFE00 | kBrightIndex), true}, // index by the low nine bits
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(cyc_zapper_set_port(2));
        cyc_zapper_set(100, 50, 0);
        cyc_zapper_sense_light(c.x, c.y, c.colour);
        EXPECT_EQ(c.lit, light()) << c.x << "," << c.y << " colour " << c.colour;
    }

    // Off-screen aim: nothing is seen, even a bright pixel at -1,-1.
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_zapper_set(999, 999, 0);
    cyc_zapper_sense_light(-1, -1, kBrightIndex);
    cyc_zapper_sense_light(0, 0, kBrightIndex);
    EXPECT_FALSE(light());
    EXPECT_EQ(0x08, cyc_zapper_port_value(0));
}

TEST_F(ZapperTest, LightLastsTwentyScanlinesOfDots)
{
    ASSERT_TRUE(cyc_zapper_set_port(1));
    cyc_zapper_set(10, 10, 0);
    cyc_zapper_dots(1000);
    cyc_zapper_sense_light(10, 10, kBrightIndex);
    EXPECT_EQ(0x00, cyc_zapper_port_value(0x00));
    cyc_zapper_dots(6819);
    EXPECT_TRUE(light());
    cyc_zapper_dots(1);
    EXPECT_FALSE(light());
    EXPECT_EQ(0x08, cyc_zapper_port_value(0x00));

    // The port byte: data-bus bits 5-7, light bit 3, trigger bit 4.
    cyc_zapper_set(10, 10, 1);
    EXPECT_EQ(0xF8, cyc_zapper_port_value(0xFF));
    EXPECT_EQ(0x58, cyc_zapper_port_value(0x5F));

    // Without a port the clock stands still.
    ASSERT_TRUE(cyc_zapper_set_port(0));
    cyc_zapper_dots(50);
    EXPECT_EQ(0u, cyc_zapper.light_clock);
}

TEST_F(ZapperTest, ReadOfTheZapperPortGivesTriggerAndLightBits)
{
    // LDA $4017; STA $10; LDA $4017; STA $11; JMP *
    ASSERT_TRUE(facade_boot(
        {.program = {0xAD, 0x17, 0x40, 0x85, 0x10, 0x20, 0x00, 0xC1, 0xAD, 0x17, 0x40, 0x85, 0x11, 0x4C, 0x0D, 0xC0}}));
    // $C100 holds RTI in this image; make it an RTS for the JSR above.
    cyc_cart.prg_data[cyc_cart.prg_size - 16384 + 0x100] = 0x60;
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_zapper_set(200, 200, 1); // away from the lines the PPU draws meanwhile
    cyc_cpu_reset_step();
    cyc_cpu_step(); // LDA $4017: no light, trigger held
    cyc_cpu_step();
    cyc_zapper_set(200, 200, 0);
    cyc_zapper.light_deadline = cyc_zapper.light_clock + 100; // light seen
    cyc_cpu_step();                                           // JSR
    cyc_cpu_step();                                           // RTS
    cyc_cpu_step();                                           // LDA $4017
    cyc_cpu_step();
    // The data bus holds $40, the operand's high byte, when the port is read.
    EXPECT_EQ(0x40 | 0x10 | 0x08, cyc_hw.ram[0x10]);
    EXPECT_EQ(0x40, cyc_hw.ram[0x11]);
}

TEST_F(ZapperTest, PixelsDrawnByThePpuNearTheAimAreSeen)
{
    // Waits two vertical blanks, sets the backdrop to white ($30) and moves
    // the VRAM address out of the palette, then loops with rendering off.
    ASSERT_TRUE(facade_boot({.program = {
                                 0x2C, 0x02, 0x20, 0x10, 0xFB,                               // BIT $2002 / BPL
                                 0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x3F, 0x8D, 0x06, 0x20, // $3F00
                                 0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA9, 0x30, 0x8D, 0x07, 0x20, // white
                                 0xA9, 0x00, 0x8D, 0x06, 0x20,                               // VRAM address $0000
                                 0x8D, 0x06, 0x20, 0x4C, 0x21, 0xC0,                         // JMP *
                             }}));
    ASSERT_TRUE(cyc_zapper_set_port(1));
    cyc_zapper_set(128, 120, 0);
    for (int f = 0; f < 3; f++)
        cyc_run_frame();
    ASSERT_EQ(0x30, cyc_ppu_picture[120 * 256 + 128] & 0x3F);
    // The frame ends at line 241: the last white pixel near the aim (line
    // 124) was drawn about 117 lines ago, so the light is gone again...
    EXPECT_FALSE(light());
    // ...but it was seen: the deadline lies 6820 dots after line 124's pixel.
    uint64_t since = cyc_zapper.light_clock - (cyc_zapper.light_deadline - CYC_ZAPPER_LIGHT_DOTS);
    EXPECT_NEAR(341.0 * (241 - 124), (double)since, 341.0);
}

} // namespace
