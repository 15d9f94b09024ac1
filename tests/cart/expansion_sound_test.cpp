// The expansion sound of VRC6, Namco 163 and Sunsoft 5B, cycle by cycle:
// the channel steps and counters each CPU cycle leaves, and the levels
// cyc_cart_audio_sample makes of them.
#include <cmath>
#include <vector>

#include "board_test_util.h"
#include "cart_internal.h"

namespace {

// ---- VRC6 --------------------------------------------------------------------

TEST(Vrc6Sound, SawRampsSixTimesAndHaltFreezes)
{
    ASSERT_TRUE(board_load(TestImage::ines(24, 8, 16)));
    // Rate 0x3F, period 0: the saw steps on every cycle.
    board_write(0xB000, 0x3F);
    board_write(0xB001, 0x00);
    board_write(0xB002, 0x80);
    std::vector<int> acc;
    for (int i = 0; i < 14; i++) {
        board_cycle();
        if (cyc_cart.vrc6_accumulator != (acc.empty() ? 0 : acc.back()))
            acc.push_back(cyc_cart.vrc6_accumulator);
    }
    EXPECT_EQ(acc, (std::vector<int>{63, 126, 189, 252, 59, 122, 0}));
    EXPECT_EQ(cyc_cart.vrc6_step[2], 0);

    // Rate 42 peaks at 252 (six adds of 42).
    board_write(0xB000, 42);
    int peak = 0;
    for (int i = 0; i < 14; i++) {
        board_cycle();
        peak = std::max(peak, (int)cyc_cart.vrc6_accumulator);
    }
    EXPECT_EQ(peak, 252);

    // Halt: steps and accumulator stay, the level still holds the saw.
    board_cycle(4);
    const uint8_t a = cyc_cart.vrc6_accumulator, st = cyc_cart.vrc6_step[2];
    const uint16_t tm = cyc_cart.vrc6_timer[2];
    ASSERT_NE(a, 0);
    board_write(0x9003, 0x01);
    board_cycle(100);
    EXPECT_EQ(cyc_cart.vrc6_accumulator, a);
    EXPECT_EQ(cyc_cart.vrc6_step[2], st);
    EXPECT_EQ(cyc_cart.vrc6_timer[2], tm);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), -0.00992 * (a >> 3));
}

TEST(Vrc6Sound, PulseDutyPeriodShiftsAndLinearLevel)
{
    ASSERT_TRUE(board_load(TestImage::ines(26, 8, 16)));
    EXPECT_EQ(cyc_cart.vrc6_step[0], 15);
    EXPECT_EQ(cyc_cart.vrc6_step[1], 15);
    ASSERT_TRUE(board_load(TestImage::ines(24, 8, 16)));
    // Pulse 1: duty 3 (high for steps 3..0), volume 10, period 2: the step
    // moves every third cycle.
    board_write(0x9000, 0x3A);
    board_write(0x9001, 0x02);
    board_write(0x9002, 0x80);
    std::vector<int> high;
    for (int i = 0; i < 48; i++) {
        board_cycle();
        high.push_back(cyc_cart_audio_sample() != 0.0);
    }
    // 16 steps x 3 cycles: 4 of the 16 steps are high, i.e. 12 cycles.
    int n = 0;
    for (int h : high)
        n += h;
    EXPECT_EQ(n, 12);
    // Constant mode (bit 7) sounds the volume whatever the step: the level
    // is linear in the volume.
    for (int v : {1, 5, 15}) {
        board_write(0x9000, (uint8_t)(0x80 | v));
        EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), -0.00992 * v) << v;
    }
    // Both pulses add.
    board_write(0xA000, 0x87);
    board_write(0xA002, 0x80);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), -0.00992 * (15 + 7));

    // $9003 bit 1 divides the period by 16, bit 2 by 256 (bit 2 wins).
    struct Case {
        uint8_t control;
        uint16_t reload;
    } cases[] = {{0, 0x123}, {2, 0x12}, {4, 0x1}, {6, 0x1}};
    for (const Case &c : cases) {
        board_write(0x9003, c.control);
        board_write(0x9001, 0x23);
        board_write(0x9002, 0x81);
        cyc_cart.vrc6_timer[0] = 0;
        board_cycle();
        EXPECT_EQ(cyc_cart.vrc6_timer[0], c.reload) << (int)c.control;
    }
}

// ---- Namco 163 ---------------------------------------------------------------

// Channel c's 24-bit phase in the sound RAM.
uint32_t n163_phase(int c)
{
    const uint8_t *r = &cyc_cart.exram[0x40 + 8 * c];
    return r[1] | r[3] << 8 | r[5] << 16;
}

// Every channel with frequency 1 and a 64-sample wave; $7F bits 4-6 from n.
void n163_setup(int n)
{
    for (int c = 0; c < 8; c++) {
        uint8_t *r = &cyc_cart.exram[0x40 + 8 * c];
        r[0] = 1;
        r[2] = 0;
        r[4] = 0xC0; // 256 - 0xC0 = 64 samples
        r[7] = 0x0F;
    }
    cyc_cart.exram[0x7F] = (uint8_t)(n << 4 | 0x0F);
}

// The cycles (from the start) on which each channel's phase moved.
std::vector<std::vector<int>> n163_updates(int cycles)
{
    std::vector<std::vector<int>> at(8);
    uint32_t last[8];
    for (int c = 0; c < 8; c++)
        last[c] = n163_phase(c);
    for (int i = 1; i <= cycles; i++) {
        board_cycle();
        for (int c = 0; c < 8; c++)
            if (n163_phase(c) != last[c]) {
                at[c].push_back(i);
                last[c] = n163_phase(c);
            }
    }
    return at;
}

TEST(N163Sound, ChannelsUpdateInTurnEvery15Cycles)
{
    ASSERT_TRUE(board_load(TestImage::ines(19, 8, 16)));
    EXPECT_EQ(cyc_cart.nm_sound_channel, 7);
    n163_setup(7);
    auto at = n163_updates(480);
    for (int c = 0; c < 8; c++) {
        ASSERT_EQ(at[c].size(), 4u) << c;
        // Channel 7 first, on the 15th cycle, then downwards.
        EXPECT_EQ(at[c][0], 15 * (8 - c)) << c;
        for (size_t k = 1; k < at[c].size(); k++)
            EXPECT_EQ(at[c][k] - at[c][k - 1], 120) << c;
    }

    // $7F bits 4-6 clear: only channel 7 plays, every 15 cycles.
    ASSERT_TRUE(board_load(TestImage::ines(19, 8, 16)));
    n163_setup(0);
    at = n163_updates(150);
    EXPECT_EQ(at[7].size(), 10u);
    for (int c = 0; c < 7; c++)
        EXPECT_TRUE(at[c].empty()) << c;
}

TEST(N163Sound, WaveSampleLevelGainAndDisable)
{
    ASSERT_TRUE(board_load(TestImage::nes2(19, 4, 8, 16)));
    n163_setup(0);
    // Wave at sample 0x10 (RAM byte 8): sample 1 (odd, high nibble) = 0xD.
    uint8_t *r = &cyc_cart.exram[0x40 + 8 * 7];
    r[0] = 0;
    r[2] = 0;
    r[4] = 0xF8 | 0x01; // f = 0x10000: one sample a step, 8-sample wave
    r[6] = 0x10;
    r[7] = 0x03;
    cyc_cart.exram[8] = 0xD2;
    board_cycle(15);
    EXPECT_EQ(n163_phase(7), 0x10000u);
    EXPECT_EQ(cyc_cart.nm_sound_output, (0xD - 8) * 3);
    // Submapper 4: +16.5 dB.
    const double gain = std::pow(10.0, 16.5 / 20.0) * 0.1488 / 225.0;
    EXPECT_NEAR(cyc_cart_audio_sample(), cyc_cart.nm_sound_output * gain, 1e-12);
    // The phase wraps at L << 16 (8 samples).
    for (int i = 0; i < 7; i++)
        board_cycle(15);
    EXPECT_EQ(n163_phase(7), 0u);

    // $E000 bit 6 disables: silent, and nothing moves.
    board_write(0xE000, 0x40);
    EXPECT_EQ(cyc_cart_audio_sample(), 0.0);
    const uint8_t timer = cyc_cart.nm_sound_timer;
    board_cycle(60);
    EXPECT_EQ(cyc_cart.nm_sound_timer, timer);
    EXPECT_EQ(n163_phase(7), 0u);

    // Submapper 2 is silent.
    ASSERT_TRUE(board_load(TestImage::nes2(19, 2, 8, 16)));
    cyc_cart.nm_sound_output = 30;
    EXPECT_EQ(cyc_cart_audio_sample(), 0.0);
}

// ---- Sunsoft 5B --------------------------------------------------------------

void s5b(uint8_t reg, uint8_t value)
{
    board_write(0xC000, reg);
    board_write(0xE000, value);
}

// The envelope level after each of n 5B steps (16 cycles each).
std::vector<int> s5b_env_steps(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++) {
        board_cycle(16);
        v.push_back(cyc_cart.s5b_env);
    }
    return v;
}

TEST(S5bSound, EnvelopeShapes)
{
    ASSERT_TRUE(board_load(TestImage::ines(69, 8, 16)));
    EXPECT_EQ(cyc_cart.s5b_lfsr, 1u);
    s5b(11, 1);
    s5b(12, 0);
    // 0x0E (continue, attack, alternate): 0 up to 31, down to 0, again.
    s5b(13, 0x0E);
    EXPECT_EQ(cyc_cart.s5b_env, 0);
    std::vector<int> want;
    for (int i = 1; i <= 31; i++)
        want.push_back(i);
    want.push_back(31);
    for (int i = 30; i >= 0; i--)
        want.push_back(i);
    want.push_back(0);
    want.push_back(1);
    want.push_back(2);
    EXPECT_EQ(s5b_env_steps((int)want.size()), want);

    // 0x0D (continue, attack, hold): rises once and holds 31.
    s5b(13, 0x0D);
    auto v = s5b_env_steps(40);
    EXPECT_EQ(v[30], 31);
    EXPECT_EQ(v.back(), 31);
    EXPECT_EQ(cyc_cart.s5b_hold, 1);

    // 0x00 (falling, no continue): from 31 down to 0 and stays.
    s5b(13, 0x00);
    EXPECT_EQ(cyc_cart.s5b_env, 31);
    v = s5b_env_steps(40);
    EXPECT_EQ(v[30], 0);
    EXPECT_EQ(v.back(), 0);
}

TEST(S5bSound, MixerVolumesAndTonePeriod)
{
    ASSERT_TRUE(board_load(TestImage::ines(69, 8, 16)));
    const double *vol = cart_s5b_volume_table();
    EXPECT_EQ(vol[0], 0.0);
    EXPECT_EQ(vol[1], 0.0);
    EXPECT_DOUBLE_EQ(vol[31], 1.0);
    // Tone and noise off for all: a volume write alone sounds, constantly.
    s5b(7, 0x3F);
    s5b(8, 15);
    for (int i = 0; i < 100; i++) {
        board_cycle(7);
        ASSERT_DOUBLE_EQ(cyc_cart_audio_sample(), 0.1488) << i;
    }
    // 3 dB per volume step (two table entries).
    for (int v = 2; v <= 15; v++) {
        s5b(8, (uint8_t)v);
        const double hi = cyc_cart_audio_sample();
        s5b(8, (uint8_t)(v - 1));
        EXPECT_NEAR(20 * std::log10(hi / cyc_cart_audio_sample()), 3.0, 1e-9) << v;
    }
    s5b(8, 0);
    EXPECT_EQ(cyc_cart_audio_sample(), 0.0);

    // Tone 0 on, noise off: the square's half period is 16 x P cycles.
    s5b(7, 0x3E);
    s5b(8, 15);
    s5b(0, 5);
    s5b(1, 0);
    std::vector<int> flips;
    uint8_t last = cyc_cart.s5b_tone_out & 1;
    for (int i = 1; i <= 16 * 5 * 4; i++) {
        board_cycle();
        if ((cyc_cart.s5b_tone_out & 1) != last) {
            flips.push_back(i);
            last = cyc_cart.s5b_tone_out & 1;
        }
    }
    ASSERT_EQ(flips.size(), 4u);
    for (size_t k = 1; k < flips.size(); k++)
        EXPECT_EQ(flips[k] - flips[k - 1], 80);

    // A period lowered below the count resets on the next step, not after
    // a 65,536-step wrap.
    s5b(0, 0xFF);
    s5b(1, 0x0F);
    board_cycle(16 * 50);
    last = cyc_cart.s5b_tone_out & 1;
    s5b(0, 10);
    s5b(1, 0);
    board_cycle(16);
    EXPECT_NE(cyc_cart.s5b_tone_out & 1, last);
    EXPECT_EQ(cyc_cart.s5b_tone_count[0], 0);
}

TEST(S5bSound, NoiseRegisterAndEnvelopeVolume)
{
    ASSERT_TRUE(board_load(TestImage::ines(69, 8, 16)));
    // Noise period 1: the register shifts every second 5B step (32 cycles).
    s5b(6, 1);
    uint32_t l = 1;
    for (int i = 0; i < 20; i++) {
        board_cycle(32);
        l = (((l ^ (l >> 3)) & 1) << 16) | (l >> 1);
        ASSERT_EQ(cyc_cart.s5b_lfsr, l) << i;
    }
    // Volume bit 4 takes the envelope level as the table index; noise on
    // for channel 1 follows the register's bit 0.
    s5b(7, 0x2F); // tone off all, noise on for channel 1 only
    s5b(9, 0x10);
    s5b(13, 0x08); // falling from 31
    const double *vol = cart_s5b_volume_table();
    const double want = (cyc_cart.s5b_lfsr & 1) ? 0.1488 * vol[31] : 0.0;
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), want);
}

TEST(ExpansionSound, DefaultConsoleBoards)
{
    struct Case {
        uint16_t mapper;
        int audio;
    } cases[] = {{19, 1}, {24, 1}, {26, 1}, {85, 1}, {69, 0}, {4, 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(board_load(TestImage::ines(c.mapper, 8, 16))) << c.mapper;
        EXPECT_EQ(cyc_cart_has_audio(), c.audio) << c.mapper;
        EXPECT_EQ(cyc_cart_audio_sample(), 0.0) << c.mapper;
    }
}

} // namespace
