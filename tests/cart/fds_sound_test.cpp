// The RAM Adapter's sound unit through its register ports and its per-cycle
// step.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "cyc_cart.h"
#include "event_ring.h"
#include "fds_image_writer.h"

namespace
{

// The reference points into the global cartridge, so tests can poke internal state directly as
// well as read what register writes leave there.
CycFdsRegs &R()
{
    return cyc_cart.fds;
}

void w(uint16_t a, uint8_t v)
{
    cyc_fds_write_register(a, v);
}

// Returns -1 when the read function reports no answer, which no byte value can equal. The open
// argument seeds the byte first, so bits the register does not drive keep the caller's value.
int rd(uint16_t a, uint8_t open = 0)
{
    uint8_t v = open;
    return cyc_fds_read_register(a, &v) ? v : -1;
}

// The event ring is reset after the load so that totals count from the test's own first write.
// ASSERT_EQ only leaves this helper, not the test that called it.
void load(uint32_t kind)
{
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    p.kind = kind;
    std::vector<uint8_t> bios = fds_test_bios(), bytes = FdsTestImage{}.bytes();
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), &p), 1);
    cyc_event_ring_reset();
}

void steps(int n)
{
    for (int i = 0; i < n; i++)
        cyc_fds_sound_step();
}

// A wave of 64 entries k & 63 ^ seed, written through $4040-$407F.
void write_wave(uint8_t seed)
{
    // Bit 7 of $4089 opens the wave table for writing. The closing write of 0 shuts it again and
    // also selects full master volume, which the output formulas below rely on.
    w(0x4089, 0x80);
    for (int k = 0; k < 64; k++)
        w((uint16_t)(0x4040 + k), (uint8_t)((k ^ seed) & 63));
    w(0x4089, 0x00);
}

} // namespace

TEST(FdsSound, EdgeCases)
{
    struct Case {
        const char *name;
        uint32_t kind;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"master speed 0: no envelope ticks", CYC_FDS_KIND_MESEN,
         [] {
             w(0x408A, 0x00);
             w(0x4080, 0x8A); // gain 10
             w(0x4080, 0x00); // running, falling, speed 0
             w(0x4084, 0x45); // modulation envelope running
             steps(20000);
             EXPECT_EQ(R().vol_gain, 10);
             EXPECT_EQ(R().mod_gain, 0);
         }},
        {"power-on timers hold at -1 until a write reloads them", CYC_FDS_KIND_MESEN,
         [] {
             // The gain is poked rather than written through $4080, because that write would
             // reload the timer this case needs untouched.
             R().vol_gain = 5;
             steps(100000);
             EXPECT_EQ(R().vol_timer, -1);
             EXPECT_EQ(R().mod_timer, -1);
             EXPECT_EQ(R().vol_gain, 5);
             w(0x4080, 0x00);
             // The period is 8 x (speed + 1) x master speed. With speed 0 and the power-on master
             // speed of 232 that is 1856 steps, so 1855 steps change nothing and the next one
             // lowers the gain and reloads the timer.
             EXPECT_EQ(R().vol_timer, 232 * 8);
             steps(232 * 8 - 1);
             EXPECT_EQ(R().vol_gain, 5);
             steps(1);
             EXPECT_EQ(R().vol_gain, 4);
             EXPECT_EQ(R().vol_timer, 232 * 8);
             EXPECT_EQ(cyc_event_ring_kind_total(CYC_EV_FDS_ENV), 1u);
         }},
        {"$4083 bit 6 restarts both timers", CYC_FDS_KIND_MESEN,
         [] {
             w(0x4084, 0x43); // rising, speed 3: also reloads the modulation timer
             steps(10);
             w(0x4083, 0x40);
             // Each timer reloads from its own speed: the volume side still has speed 0, giving
             // 1856, and the modulation side has speed 3, giving 4 x 1856 = 7424. Stepping 7424
             // times would tick the modulation gain once if the envelopes were not disabled.
             EXPECT_EQ(R().vol_timer, 232 * 8);
             EXPECT_EQ(R().mod_timer, 4 * 232 * 8);
             EXPECT_EQ(R().env_disabled, 1);
             steps(4 * 232 * 8);
             EXPECT_EQ(R().mod_gain, 0); // stopped while disabled
         }},
        {"$4085 sign-extends seven bits", CYC_FDS_KIND_MESEN,
         [] {
             w(0x4085, 0x40);
             // Bit 7 is dropped and bit 6 is the sign: 0x40 is 64 - 128 = -64, and 0xFF becomes
             // 0x7F, 127 - 128 = -1.
             EXPECT_EQ(R().mod_counter, -64);
             w(0x4085, 0x3F);
             EXPECT_EQ(R().mod_counter, 63);
             w(0x4085, 0xFF);
             EXPECT_EQ(R().mod_counter, -1);
         }},
        {"step code 4 resets the counter and the pitch adjustment", CYC_FDS_KIND_MESEN,
         [] {
             // The table accepts writes only while bit 7 stops the unit. Each $4088 write fills
             // two entries, so 32 writes fill all 64 and bring the position back to 0.
             w(0x4087, 0x80);
             for (int i = 0; i < 32; i++)
                 w(0x4088, 0x04);
             w(0x4082, 0x00);
             w(0x4083, 0x01);
             w(0x4084, 0xBF); // gain 63, envelope off
             w(0x4085, 0x14);
             // A non-zero adjustment here is what makes the zero expected after the reset
             // meaningful.
             EXPECT_NE(R().mod_out, 0);
             w(0x4086, 0xFF);
             w(0x4087, 0x0F);
             // The frequency is 0xFFF = 4095 on a 16-bit accumulator. Sixteen steps reach 65520,
             // and the seventeenth passes 65536, so exactly one table entry is consumed.
             steps(17);
             EXPECT_EQ(R().mod_counter, 0);
             EXPECT_EQ(R().mod_out, 0);
             EXPECT_EQ(R().mod_pos, 1);
         }},
        {"counter wraps within -64..63", CYC_FDS_KIND_MESEN,
         [] {
             w(0x4087, 0x80);
             for (int i = 0; i < 32; i++)
                 w(0x4088, 0x03); // +4
             w(0x4085, 0x3E);     // 62
             w(0x4086, 0xFF);
             w(0x4087, 0x0F);
             steps(17);
             // 62 + 4 = 66 is past 63, so it wraps to -62.
             EXPECT_EQ(R().mod_counter, 62 + 4 - 128);
         }},
        {"$4088 only while the modulation unit is stopped", CYC_FDS_KIND_MESEN,
         [] {
             // The unit has not been stopped since the load, so this write must leave both table
             // and position alone.
             w(0x4088, 0x05);
             EXPECT_EQ(R().mod_table[0], 0);
             EXPECT_EQ(R().mod_pos, 0);
             w(0x4087, 0x80);
             w(0x4088, 0x05);
             EXPECT_EQ(R().mod_table[0], 5);
             EXPECT_EQ(R().mod_table[1], 5);
             EXPECT_EQ(R().mod_pos, 2);
             R().mod_acc = 0x1234;
             w(0x4087, 0x80);
             EXPECT_EQ(R().mod_acc, 0);
         }},
        {"mesen: halt holds the position at 0 and plays entry 0", CYC_FDS_KIND_MESEN,
         [] {
             write_wave(0x15);
             w(0x4080, 0xA0); // gain 32
             w(0x4083, 0x80);
             R().wave_pos = 5;
             steps(1);
             EXPECT_EQ(R().wave_pos, 0);
             // Gain 32 times the full-volume factor 36 is 1152, which cancels the divisor, so the
             // output equals the wave entry: 0x15 = 21.
             EXPECT_EQ(R().out, 32 * 36 * 0x15 / 1152);
         }},
        {"mesen2: halt resets the position at the write only", CYC_FDS_KIND_MESEN2,
         [] {
             write_wave(0x15);
             w(0x4080, 0xA0);
             R().wave_pos = 9;
             w(0x4083, 0x80);
             EXPECT_EQ(R().wave_pos, 0);
             // Moving the position after the halting write shows that a later step does not force
             // it back to 0. Entry 5 holds 5 ^ 0x15 = 16, which is also the output.
             R().wave_pos = 5;
             steps(1);
             EXPECT_EQ(R().wave_pos, 5);
             EXPECT_EQ(R().out, 32 * 36 * (5 ^ 0x15) / 1152);
         }},
        {"$4041 while the wave is not writable reads the entry playing", CYC_FDS_KIND_MESEN,
         [] {
             write_wave(0x2A);
             R().wave_pos = 7;
             // The address asks for entry 1, but position 7 decides: 7 ^ 0x2A = 0x2D, with the top
             // two bits taken from the open value, gives 0xED. Once the table is writable the
             // address selects the entry.
             EXPECT_EQ(rd(0x4041, 0xC0), 0xC0 | (7 ^ 0x2A));
             w(0x4089, 0x80);
             EXPECT_EQ(rd(0x4041, 0x00), 1 ^ 0x2A);
         }},
        {"hardware: the output rises through the low-pass", CYC_FDS_KIND_HARDWARE,
         [] {
             write_wave(0x3F);
             w(0x4080, 0xA0);
             steps(1);
             ASSERT_GT(R().out, 0);
             // No step runs in the loop below, so the filter sees a constant input and should
             // climb towards this value without reaching it.
             const double target = R().out * 0.00566917917977328;
             double prev = 0.0;
             for (int i = 0; i < 2000; i++) {
                 const double y = cyc_fds_sound_sample();
                 EXPECT_GT(y, prev);
                 EXPECT_LT(y, target);
                 prev = y;
             }
             EXPECT_GT(prev, target * 0.99);
         }},
        {"mesen: the output is out x 0.004", CYC_FDS_KIND_MESEN,
         [] {
             write_wave(0x3F);
             w(0x4080, 0xA0);
             steps(1);
             EXPECT_DOUBLE_EQ(cyc_fds_sound_sample(), R().out * 0.004);
             EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), R().out * 0.004);
         }},
    };
    // Cases poke state freely, so each one starts from a fresh load.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.kind);
        c.run();
    }
}

TEST(FdsSound, GoldenSamplesOfOneScript)
{
    load(CYC_FDS_KIND_MESEN2);
    write_wave(0x2A);
    w(0x408A, 0x02);
    w(0x4089, 0x01); // master volume 2/3
    w(0x4080, 0x9C); // gain 28, envelope off
    w(0x4082, 0x40);
    w(0x4083, 0x03);
    w(0x4087, 0x80);
    const uint8_t codes[] = {1, 1, 2, 2, 7, 7, 6, 6, 1, 4, 5, 0, 3, 3, 0, 7};
    for (int i = 0; i < 32; i++)
        w(0x4088, codes[i % 16]);
    w(0x4084, 0x88); // modulation gain 8
    w(0x4086, 0x00);
    w(0x4087, 0x02);
    // Bit 7 is clear, so the gain of 28 set earlier stays and the envelope starts from it. The
    // earlier write had to come first to set that gain.
    w(0x4080, 0x14); // volume envelope falling, speed 20
    std::vector<int> outs;
    for (int i = 0; i < 24; i++) {
        steps(173);
        outs.push_back(R().out);
    }
    const std::vector<int> golden = {23, 25, 24, 18, 17, 20, 30, 28, 31, 29, 24, 22,
                                     25, 4,  3,  5,  5,  0,  0,  2,  1,  9,  8,  9};
    EXPECT_EQ(outs, golden);
    uint8_t view[CYC_FDS_SOUND_VIEW_SIZE];
    // The 64 wave entries start at offset 107 and end the view: 107 + 64 = 171.
    EXPECT_EQ(cyc_fds_sound_view(view), 171u);
    EXPECT_EQ(view[1], R().vol_gain);
    EXPECT_EQ(view[10], 2);
    EXPECT_EQ(view[21], 2);
    EXPECT_EQ(view[24], R().mod_pos);
    EXPECT_EQ(view[27], 1);
    EXPECT_EQ(view[105], R().wave_pos);
    EXPECT_EQ(view[106], R().out);
    EXPECT_EQ(view[107 + 9], 9 ^ 0x2A);
}

// Under UBSan: timers near INT32_MIN neither tick nor overflow.
TEST(FdsSound, EnvelopeTimerNearItsMinimumHolds)
{
    load(CYC_FDS_KIND_MESEN);
    R().vol_timer = INT32_MIN + 1;
    R().mod_timer = INT32_MIN;
    R().vol_gain = 7;
    steps(10000);
    EXPECT_EQ(R().vol_timer, INT32_MIN + 1);
    EXPECT_EQ(R().mod_timer, INT32_MIN);
    EXPECT_EQ(R().vol_gain, 7);
    // The write reloads the volume timer to 1856 and sets the direction to rising, so a held timer
    // recovers and the gain goes from 7 to 8.
    w(0x4080, 0x40);
    steps(232 * 8);
    EXPECT_EQ(R().vol_gain, 8);
}
