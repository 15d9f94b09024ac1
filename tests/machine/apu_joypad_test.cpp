// Joypad ports: strobe reload on get cycles, serial shift two steps after a
// read, reads with the strobe held high.
#include <gtest/gtest.h>

#include <string>

#include "apu_test_support.h"
#include "dma.h"

namespace
{

class ApuJoypad : public ApuStageTest
{
};

// A strobe as a game writes it: $4016 := 1, a few cycles, $4016 := 0.
static void strobe(void)
{
    cyc_apu_write_register(0x4016, 1);
    apu_test_steps(4);
    cyc_apu_write_register(0x4016, 0);
    apu_test_steps(4);
}

// Reads the port `count` times, `gap` APU steps apart (the read cycle's own
// step included), and returns the bits as a string.
static std::string read_bits(int port, int count, int gap)
{
    std::string bits;
    for (int i = 0; i < count; i++) {
        bits += (char)('0' + cyc_apu_read_joypad(port));
        apu_test_steps(gap);
    }
    return bits;
}

TEST_F(ApuJoypad, SerialReadsAfterStrobe)
{
    struct Case {
        int port;
        uint8_t buttons;
        const char *bits; // nine reads
    };
    const Case cases[] = {
        {0, 0x00, "000000001"}, {0, 0x80, "100000001"}, {0, 0x01, "000000011"},
        {1, 0xA5, "101001011"}, {1, 0xFF, "111111111"},
    };
    for (const Case &c : cases) {
        apu_test_fresh(false);
        cyc_apu_set_joypad(c.port, c.buttons);
        cyc_apu_set_joypad(c.port ^ 1, (uint8_t)~c.buttons);
        strobe();
        EXPECT_EQ(read_bits(c.port, 9, 4), c.bits) << "port " << c.port << " buttons " << (int)c.buttons;
    }
}

TEST_F(ApuJoypad, ConsecutiveCycleReadsReturnTheSameBit)
{
    apu_test_fresh(false);
    cyc_apu_set_joypad(0, 0x80);
    strobe();
    EXPECT_EQ(read_bits(0, 2, 1), "11");
    apu_test_steps(2);
    EXPECT_EQ(read_bits(0, 1, 1), "0");
}

TEST_F(ApuJoypad, StrobeHeldHighRepeatsTheFirstButton)
{
    for (uint8_t buttons : {(uint8_t)0x80, (uint8_t)0x7F}) {
        apu_test_fresh(false);
        cyc_apu_set_joypad(0, buttons);
        cyc_apu_write_register(0x4016, 1);
        apu_test_steps(2);
        std::string expected(8, buttons & 0x80 ? '1' : '0');
        EXPECT_EQ(read_bits(0, 8, 4), expected);
    }
}

TEST_F(ApuJoypad, ButtonsChangedAfterStrobeAreNotSeenUntilNextStrobe)
{
    apu_test_fresh(false);
    cyc_apu_set_joypad(0, 0x00);
    strobe();
    cyc_apu_set_joypad(0, 0xFF);
    EXPECT_EQ(read_bits(0, 8, 4), "00000000");
    strobe();
    EXPECT_EQ(read_bits(0, 8, 4), "11111111");
}

} // namespace
