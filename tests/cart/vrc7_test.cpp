// The VRC7 FM core (stored tables against their formulas, patches, register
// aliases, test bits, one step per calc) and the VRC7 board (address lines,
// port filter, sound reset, pacing, muting, snapshots of the core).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "board_test_util.h"
#include "cyc_vrc7.h"

namespace {

const double kPi = 3.14159265358979323846;

struct CoreDeleter {
    void operator()(CycVrc7 *c) const { cyc_vrc7_free(c); }
};
using CorePtr = std::unique_ptr<CycVrc7, CoreDeleter>;

// A core configured as the board configures it: one step per calc.
CorePtr board_like_core()
{
    CorePtr core(cyc_vrc7_create(3579545, 49716));
    cyc_vrc7_set_chip_type(core.get(), 1);
    cyc_vrc7_reset(core.get());
    cyc_vrc7_reset_patches(core.get(), 1);
    cyc_vrc7_set_mask(core.get(), 0x3FC0);
    core->step_in = core->step_out;
    return core;
}

TEST(Vrc7Tables, StoredTablesMatchTheirFormulas)
{
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(cyc_vrc7_log_sine_quarter[i], (uint16_t)std::lround(-std::log2(std::sin((i + 0.5) * kPi / 512)) * 256))
            << i;
        EXPECT_EQ(cyc_vrc7_exp_table[i], (uint16_t)std::lround((std::exp2(i / 256.0) - 1) * 1024)) << i;
    }
    EXPECT_EQ(cyc_vrc7_log_sine_quarter[0], 2137);
    EXPECT_EQ(cyc_vrc7_log_sine_quarter[255], 0);
    const uint16_t exp_head[] = {0, 3, 6, 8, 11};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(cyc_vrc7_exp_table[i], exp_head[i]);
    EXPECT_EQ(cyc_vrc7_exp_table[254], 1013);
    EXPECT_EQ(cyc_vrc7_exp_table[255], 1018);

    // The whole wave from the quarter: mirrored, then signed; the half-sine
    // is silent in its second half.
    const uint16_t *sine = cyc_vrc7_wave_table(0);
    const uint16_t *half = cyc_vrc7_wave_table(1);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(sine[256 + i], sine[255 - i]);
        EXPECT_EQ(sine[512 + i], sine[i] | 0x8000);
        EXPECT_EQ(sine[768 + i], sine[256 + i] | 0x8000);
        EXPECT_EQ(half[i], sine[i]);
        EXPECT_EQ(half[512 + i], 0x0FFF);
        EXPECT_EQ(half[768 + i], 0x0FFF);
    }

    // Tremolo: 0-12 eight times each, 13 three times, 12-1 eight times,
    // seven zeros.
    std::vector<int> trem;
    for (int v = 0; v <= 12; v++)
        trem.insert(trem.end(), 8, v);
    trem.insert(trem.end(), 3, 13);
    for (int v = 12; v >= 1; v--)
        trem.insert(trem.end(), 8, v);
    trem.insert(trem.end(), 7, 0);
    ASSERT_EQ(trem.size(), 210u);
    for (int i = 0; i < 210; i++)
        EXPECT_EQ(cyc_vrc7_tremolo_table[i], trem[i]) << i;

    // Vibrato rows are symmetric: v, 0, -v around the cycle.
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(cyc_vrc7_vibrato_table[r][k], -cyc_vrc7_vibrato_table[r][k + 4]) << r << " " << k;
    EXPECT_EQ(cyc_vrc7_vibrato_table[7][2], 7);

    // Total level spot values: 2 x level, plus the key-scale part when the
    // block and f-number give a positive attenuation.
    struct Case {
        unsigned hi, level, ksl, want;
    } cases[] = {
        {0, 0, 3, 0},                           // block 0: 0 - 42 <= 0
        {7 * 16 + 15, 0, 3, (unsigned)(42 / 0.375)}, // 42 >> 0 / 0.375 = 112
        {7 * 16 + 15, 10, 1, 20 + (unsigned)((42 >> 2) / 0.375)},
        {7 * 16 + 15, 10, 0, 20},
        {5 * 16 + 8, 3, 2, 6 + (unsigned)((24 >> 1) / 0.375)}, // 36 - 12 = 24
        {4 * 16 + 1, 63, 3, 126},               // 18 - 18 = 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(cyc_vrc7_total_level(c.hi, c.level, c.ksl), c.want) << c.hi << " " << c.level << " " << c.ksl;
}

TEST(Vrc7Core, PatchDecodeEncodeRoundTrip)
{
    // Instrument 1 of the VRC7 set: 03 21 05 06 E8 81 42 27.
    CycVrc7Patch p[2];
    cyc_vrc7_default_patch(1, 1, p);
    EXPECT_EQ(p[0].ml, 3u);
    EXPECT_EQ(p[1].ml, 1u);
    EXPECT_EQ(p[1].eg, 1u);
    EXPECT_EQ(p[0].tl, 5u);
    EXPECT_EQ(p[0].fb, 6u);
    EXPECT_EQ(p[0].ar, 14u);
    EXPECT_EQ(p[0].dr, 8u);
    EXPECT_EQ(p[1].ar, 8u);
    EXPECT_EQ(p[1].sl, 2u);
    EXPECT_EQ(p[1].rr, 7u);
    for (int set = 0; set < 3; set++) {
        for (int n = 0; n < 19; n++) {
            cyc_vrc7_default_patch(set, n, p);
            uint8_t d[8];
            cyc_vrc7_patch_to_dump(p, d);
            EXPECT_EQ(memcmp(d, &cyc_vrc7_rom[set][n * 8], 8), 0) << set << " " << n;
        }
    }
    // Every byte value in every position survives, except byte 3 bit 5,
    // which no field holds.
    for (int pos = 0; pos < 8; pos++) {
        for (int v = 0; v < 256; v++) {
            uint8_t d[8] = {}, back[8];
            d[pos] = (uint8_t)v;
            cyc_vrc7_dump_to_patch(d, p);
            cyc_vrc7_patch_to_dump(p, back);
            const uint8_t keep = pos == 3 ? 0xDF : 0xFF;
            EXPECT_EQ(back[pos], v & keep) << pos << " " << v;
        }
    }
}

TEST(Vrc7Core, OneStepPerCalcRegistersAndTestBits)
{
    CorePtr core = board_like_core();
    CycVrc7 *c = core.get();
    EXPECT_EQ(c->converter, nullptr);
    EXPECT_EQ(c->mask, 0x3FC0u);
    for (uint32_t i = 1; i <= 5; i++) {
        cyc_vrc7_calc(c);
        EXPECT_EQ(c->env_counter, i);
    }

    // 0x19 writes 0x10's place; 0x0E does nothing on a VRC7.
    cyc_vrc7_write_register(c, 0x19, 0x55);
    EXPECT_EQ(c->reg[0x10], 0x55);
    EXPECT_EQ(c->reg[0x19], 0);
    EXPECT_EQ(c->slot[0].fnum, 0x55);
    EXPECT_EQ(c->slot[1].fnum, 0x55);
    cyc_vrc7_write_register(c, 0x3A, 0x31);
    EXPECT_EQ(c->instrument[1], 3);
    EXPECT_EQ(c->slot[3].patch, 7u);
    cyc_vrc7_write_register(c, 0x0E, 0x3F);
    EXPECT_EQ(c->rhythm, 0);

    // Key on: both slots start from the damp state.
    cyc_vrc7_write_register(c, 0x30, 0x10);
    cyc_vrc7_write_register(c, 0x20, 0x18);
    EXPECT_EQ(c->slot[0].env_state, CYC_VRC7_DAMP);
    EXPECT_EQ(c->slot[1].key_on, 1);
    for (int i = 0; i < 3000; i++)
        cyc_vrc7_calc(c);
    // Key off: the carrier releases, the modulator keeps its state with
    // rate 0.
    const uint8_t mod_state = c->slot[0].env_state;
    cyc_vrc7_write_register(c, 0x20, 0x08);
    cyc_vrc7_calc(c);
    EXPECT_EQ(c->slot[1].env_state, CYC_VRC7_RELEASE);
    EXPECT_EQ(c->slot[0].env_state, mod_state);
    EXPECT_EQ(c->slot[0].rate_high, 0);

    // Bit 2: every phase restarts each step, so it equals one increment.
    cyc_vrc7_write_register(c, 0x0F, 0x04);
    cyc_vrc7_calc(c);
    const uint32_t p = c->slot[1].phase;
    cyc_vrc7_calc(c);
    EXPECT_EQ(c->slot[1].phase, p);
    EXPECT_NE(p, 0u);
    // Bit 0: every envelope at full volume.
    cyc_vrc7_write_register(c, 0x0F, 0x01);
    cyc_vrc7_calc(c);
    for (const CycVrc7Slot &s : c->slot)
        EXPECT_EQ(s.env_level, 0u);
    // Bit 1: the LFOs stay at 0.
    cyc_vrc7_write_register(c, 0x0F, 0x02);
    cyc_vrc7_calc(c);
    EXPECT_EQ(c->pm_phase, 0u);
    EXPECT_EQ(c->am_phase, 0);
    EXPECT_EQ(c->am_level, 0);
    // Bit 3: the LFOs run 1024 and 64 times faster.
    cyc_vrc7_write_register(c, 0x0F, 0x08);
    cyc_vrc7_calc(c);
    EXPECT_EQ(c->pm_phase, 1024u);
    EXPECT_EQ(c->am_phase, 64);
}

TEST(Vrc7Core, SilentSlotsMaskAndWrappingSum)
{
    CorePtr core = board_like_core();
    CycVrc7 *c = core.get();
    // A sustained user tone: carrier at full level, modulator silent.
    const uint8_t user[8] = {0x00, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x0F, 0x0F};
    for (int r = 0; r < 8; r++)
        cyc_vrc7_write_register(c, (uint32_t)r, user[r]);
    cyc_vrc7_write_register(c, 0x10, 0x80);
    cyc_vrc7_write_register(c, 0x30, 0x00);
    cyc_vrc7_write_register(c, 0x20, 0x1A);
    int nonzero = 0;
    for (int i = 0; i < 2000; i++)
        nonzero += cyc_vrc7_calc(c) != 0;
    EXPECT_GT(nonzero, 1000);
    EXPECT_EQ(c->slot[0].output[0], 0) << "a modulator above 123 is silent";

    // The carrier at 124 is silent, at 123 it sounds.
    CycVrc7Slot &car = c->slot[1];
    car.env_state = CYC_VRC7_SUSTAIN;
    car.pending = 0;
    car.rate_high = 0;
    car.env_level = 124;
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(cyc_vrc7_calc(c), 0);
    car.env_level = 123;
    nonzero = 0;
    for (int i = 0; i < 50; i++)
        nonzero += cyc_vrc7_calc(c) != 0;
    EXPECT_GT(nonzero, 0);

    // Masked channels keep their output out of the step; the sum of the
    // fourteen outputs wraps at 16 bits.
    cyc_vrc7_set_mask(c, 0x3FFF);
    for (int i = 0; i < 14; i++)
        c->channel_out[i] = 20000;
    EXPECT_EQ(cyc_vrc7_calc(c), (int16_t)(14 * 20000));
    EXPECT_EQ(cyc_vrc7_toggle_mask(c, 1), 0x3FFFu);
    EXPECT_EQ(cyc_vrc7_set_mask(nullptr, 1), 0u);
}

TEST(Vrc7Core, ConverterOnlyOffTheNaturalRate)
{
    struct Case {
        uint32_t rate;
        bool converter;
    } cases[] = {{49716, false}, {49715, false}, {44100, true}, {48000, true}};
    for (const Case &k : cases) {
        CorePtr core(cyc_vrc7_create(3579545, k.rate));
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->converter != nullptr, k.converter) << k.rate;
        // A converter runs: calc returns, and the stereo form gives pairs.
        int32_t pair[2];
        for (int i = 0; i < 100; i++) {
            cyc_vrc7_calc(core.get());
            cyc_vrc7_calc_stereo(core.get(), pair);
        }
    }
}

// A carrier whose modulator never sounds (attack rate 0) is a sine: its
// harmonics lie at least 30 dB below the fundamental.
TEST(Vrc7Core, CarrierWithSilentModulatorIsASine)
{
    CorePtr core = board_like_core();
    CycVrc7 *c = core.get();
    const uint8_t user[8] = {0x01, 0x21, 0x00, 0x00, 0x00, 0xF0, 0x0F, 0x0F};
    for (int r = 0; r < 8; r++)
        cyc_vrc7_write_register(c, (uint32_t)r, user[r]);
    // F = 256, block 2, ML 1: 256 x 4 x 49715.9 / 2^19 = 97.1 Hz.
    cyc_vrc7_write_register(c, 0x10, 0x00);
    cyc_vrc7_write_register(c, 0x30, 0x00);
    cyc_vrc7_write_register(c, 0x20, 0x15);
    for (int i = 0; i < 4000; i++)
        cyc_vrc7_calc(c);
    const int N = 1 << 15;
    std::vector<double> x(N);
    for (int i = 0; i < N; i++)
        x[i] = cyc_vrc7_calc(c);
    const double rate = 3579545.0 / 72.0;
    const double f0 = 256.0 * 4 * rate / (1 << 19);
    auto power = [&](double f) {
        double re = 0, im = 0;
        for (int i = 0; i < N; i++) {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / (N - 1));
            re += w * x[i] * std::cos(2 * kPi * f * i / rate);
            im += w * x[i] * std::sin(2 * kPi * f * i / rate);
        }
        return re * re + im * im;
    };
    const double p1 = power(f0);
    ASSERT_GT(p1, 0.0);
    for (int h = 2; h <= 6; h++)
        EXPECT_LT(10 * std::log10(power(h * f0) / p1), -30.0) << "harmonic " << h;
}

// ---- the board ---------------------------------------------------------------

void vrc7_reg(uint8_t r, uint8_t v)
{
    board_write(0x9010, r);
    board_write(0x9030, v);
}

// Whether the board's output is non-zero on some cycle of the next n.
bool vrc7_sounds(int cycles)
{
    bool any = false;
    for (int i = 0; i < cycles; i++) {
        board_cycle();
        any |= cyc_cart.vrc7_output != 0;
    }
    return any;
}

TEST(Vrc7Board, AddressLinesBanksAndPortFilter)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 8, 32)));
    ASSERT_NE(cyc_vrc7_board_core(), nullptr);
    EXPECT_EQ(cyc_vrc7_state_size(), 3640u);
    EXPECT_EQ(board_prg_pages(), (std::vector<int>{0, 1, 2, 3, 4, 5, 30, 31}));
    // Submapper 0: A3 or A4 selects register 1.
    board_write(0x8000, 3);
    board_write(0x8008, 4);
    board_write(0x9000, 5);
    EXPECT_EQ(board_prg_pages(), (std::vector<int>{6, 7, 8, 9, 10, 11, 30, 31}));
    board_write(0x8010, 7);
    EXPECT_EQ(board_prg_pages()[2], 14);
    board_write(0xA000, 0x11);
    board_write(0xA010, 0x12);
    board_write(0xD008, 0x13);
    EXPECT_EQ(board_chr_pages(), (std::vector<int>{0x11, 0x12, 0, 0, 0, 0, 0, 0x13}));
    board_write(0xE000, 0x81);
    EXPECT_EQ(cyc_cart.mirroring, 0);
    EXPECT_EQ(cyc_cart.wram_writable, 1);

    // The port filter: 0x08 is dropped, 0x30 stored and passed on.
    vrc7_reg(0x08, 0x44);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x08], 0);
    vrc7_reg(0x30, 0x44);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x30], 0x44);
    EXPECT_EQ(cyc_vrc7_board_core()->instrument[0], 4);
    vrc7_reg(0x16, 0x44);
    vrc7_reg(0x0E, 0x20);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x16], 0);
    EXPECT_EQ(cyc_vrc7_board_core()->reg[0x16], 0);

    // Submapper 1 decodes A3 only, submapper 2 A4 only.
    ASSERT_TRUE(board_load(TestImage::nes2(85, 1, 16, 32)));
    board_write(0x8010, 9);
    EXPECT_EQ(board_prg_pages()[0], 18);
    board_write(0x8008, 9);
    EXPECT_EQ(board_prg_pages()[2], 18);
    ASSERT_TRUE(board_load(TestImage::nes2(85, 2, 16, 32)));
    board_write(0x8008, 9);
    EXPECT_EQ(board_prg_pages()[0], 18);
    board_write(0x8010, 10);
    EXPECT_EQ(board_prg_pages()[2], 20);
    // A5 gives bit 1: $9030 is the data port, $9020 nothing.
    board_write(0x9010, 0x31);
    board_write(0x9020, 0x55);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x31], 0);

    // Other boards have no core.
    ASSERT_TRUE(board_load(TestImage::ines(24, 8, 16)));
    EXPECT_EQ(cyc_vrc7_board_core(), nullptr);
    EXPECT_EQ(cyc_vrc7_state_size(), 0u);
    uint8_t image[3640] = {};
    EXPECT_EQ(cyc_vrc7_state_load(image), 0);
}

TEST(Vrc7Board, PacingFromTheCpuClock)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 16, 32)));
    CycVrc7 *core = cyc_vrc7_board_core();
    std::vector<int> at;
    uint32_t steps = core->env_counter;
    for (int i = 1; i <= 37 + 36 * 3; i++) {
        board_cycle();
        if (core->env_counter != steps) {
            at.push_back(i);
            steps = core->env_counter;
        }
    }
    EXPECT_EQ(at, (std::vector<int>{37, 73, 109, 145}));

    // The arithmetic over a long run: 36-cycle intervals with one of 37
    // about every 218,750 samples.
    uint64_t phase = 0, cycle = 0, last = 0;
    std::vector<uint64_t> long_at;
    for (uint64_t samples = 0; samples < 700000;) {
        cycle++;
        if (phase + 39374995 <= 1417499999) {
            phase += 39374995;
            continue;
        }
        phase -= 1378125005;
        if (samples > 0 && cycle - last == 37) {
            long_at.push_back(samples);
        } else if (samples > 0) {
            ASSERT_EQ(cycle - last, 36u);
        }
        last = cycle;
        samples++;
    }
    ASSERT_GE(long_at.size(), 3u);
    for (size_t k = 1; k < long_at.size(); k++)
        EXPECT_NEAR((double)(long_at[k] - long_at[k - 1]), 218750.0, 2.0);
}

TEST(Vrc7Board, SoundResetMutingAndSubmapperOne)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 16, 32)));
    CycVrc7 *core = cyc_vrc7_board_core();
    vrc7_reg(0x30, 0x30);
    vrc7_reg(0x10, 0x80);
    vrc7_reg(0x20, 0x1A);
    EXPECT_TRUE(vrc7_sounds(36 * 200));
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), -cyc_cart.vrc7_output / 32768.0);

    // Register 0x0F bit 2 mutes the board; the core keeps running.
    vrc7_reg(0x0F, 0x04);
    const uint32_t steps = core->env_counter;
    EXPECT_FALSE(vrc7_sounds(36 * 20));
    EXPECT_GT(core->env_counter, steps + 15);
    vrc7_reg(0x0F, 0x00);
    EXPECT_TRUE(vrc7_sounds(36 * 20));

    // $E000 = 0x40 re-initialises the core once: registers cleared, the
    // ports deaf, the output 0; a second 0x40 leaves the core running.
    board_write(0xE000, 0x40);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x30], 0);
    EXPECT_EQ(core->env_counter, 0u);
    EXPECT_FALSE(vrc7_sounds(36 * 10));
    EXPECT_EQ(core->am_phase, 1) << "the tremolo restarts before every step";
    vrc7_reg(0x30, 0x30);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x30], 0);
    const uint32_t before = core->env_counter;
    EXPECT_GE(before, 9u);
    board_write(0xE000, 0x40);
    EXPECT_EQ(core->env_counter, before);
    board_write(0xE000, 0x00);
    vrc7_reg(0x30, 0x30);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x30], 0x30);

    // Submapper 1 has no FM sound: the core is never stepped.
    ASSERT_TRUE(board_load(TestImage::nes2(85, 1, 16, 32)));
    board_cycle(36 * 10);
    EXPECT_EQ(cyc_vrc7_board_core()->env_counter, 0u);
    EXPECT_EQ(cyc_cart.vrc7_phase, 0u);
}

// A fixed script: two notes keyed, a volume change, a key-off.
void vrc7_script_start()
{
    const uint8_t user[8] = {0x21, 0x21, 0x1A, 0x05, 0xF2, 0xF3, 0x24, 0x24};
    for (int r = 0; r < 8; r++)
        vrc7_reg((uint8_t)r, user[r]);
    vrc7_reg(0x30, 0x00);
    vrc7_reg(0x10, 0xA0);
    vrc7_reg(0x20, 0x1B);
    vrc7_reg(0x31, 0x42);
    vrc7_reg(0x11, 0x50);
    vrc7_reg(0x21, 0x17);
}

std::vector<int16_t> vrc7_samples(int n)
{
    std::vector<int16_t> out;
    while ((int)out.size() < n) {
        const uint64_t phase = cyc_cart.vrc7_phase;
        board_cycle();
        if (cyc_cart.vrc7_phase < phase + 39374995)
            out.push_back(cyc_cart.vrc7_output);
        if (out.size() == 3000 && cyc_cart.vrc7_reg[0x32] == 0) {
            vrc7_reg(0x32, 0x25);
            vrc7_reg(0x12, 0x30);
            vrc7_reg(0x22, 0x19);
            vrc7_reg(0x21, 0x07);
        }
    }
    return out;
}

TEST(Vrc7Board, SnapshotAcrossARecreatedCore)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 16, 32)));
    vrc7_script_start();
    (void)vrc7_samples(1500);
    // The snapshot: the cartridge record and the core image.
    std::unique_ptr<CycCart> cart(new CycCart);
    memcpy(cart.get(), &cyc_cart, sizeof(CycCart));
    std::vector<uint8_t> image(cyc_vrc7_state_size());
    cyc_vrc7_state_save(image.data());
    const std::vector<int16_t> want = vrc7_samples(10000);

    // A power-on re-creates the core; the image restores into the new one.
    cyc_cart_power_on();
    memcpy(&cyc_cart, cart.get(), sizeof(CycCart));
    ASSERT_EQ(cyc_vrc7_state_load(image.data()), 1);
    EXPECT_EQ(vrc7_samples(10000), want);

    // An image with a patch index out of range is refused.
    CycVrc7 bad;
    memcpy(&bad, image.data(), sizeof bad);
    bad.slot[3].patch = 38;
    std::vector<uint8_t> bad_image(sizeof bad);
    memcpy(bad_image.data(), &bad, sizeof bad);
    EXPECT_EQ(cyc_vrc7_state_load(bad_image.data()), 0);
}

// Regression lock: the 10,000 samples of the fixed script, hashed. A change
// here means the core's output changed; update the value only on purpose.
TEST(Vrc7Board, ScriptHashLock)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 16, 32)));
    vrc7_script_start();
    const std::vector<int16_t> s = vrc7_samples(10000);
    uint64_t h = 1469598103934665603ull;
    int nonzero = 0;
    for (int16_t v : s) {
        nonzero += v != 0;
        h = (h ^ (uint16_t)v) * 1099511628211ull;
    }
    EXPECT_GT(nonzero, 5000);
    EXPECT_EQ(h, 0xDF9AAC225E77AE93ull) << std::hex << h;
}

TEST(Vrc7Board, ReloadHashAndDumpLines)
{
    ASSERT_TRUE(board_load(TestImage::ines(85, 16, 32)));
    vrc7_script_start();
    (void)vrc7_samples(500);
    // The hash folds the core: a step changes it.
    const uint64_t h = cyc_cart_state_hash(0);
    board_cycle(37);
    EXPECT_NE(cyc_cart_state_hash(0), h);

    // After a state load the core restarts from the register file: the
    // registers, address, output and phase stay, and the core holds them.
    const int16_t out = cyc_cart.vrc7_output;
    const uint64_t phase = cyc_cart.vrc7_phase;
    cyc_vrc7_reload_registers();
    EXPECT_EQ(cyc_cart.vrc7_output, out);
    EXPECT_EQ(cyc_cart.vrc7_phase, phase);
    EXPECT_EQ(cyc_cart.vrc7_reg[0x31], 0x42);
    CycVrc7 *core = cyc_vrc7_board_core();
    EXPECT_EQ(core->instrument[1], 4);
    EXPECT_EQ(core->slot[3].key_on, 1);
    EXPECT_EQ(core->env_counter, 0u);

    const std::string text = board_dump_text();
    EXPECT_NE(text.find("cart.vrc7.address 21\ncart.vrc7.phase " + std::to_string(phase) + "\ncart.vrc7.output " +
                        std::to_string(out) + "\ncart.vrc7.reg00 21\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("cart.vrc7.reg31 42\n"), std::string::npos);
    EXPECT_NE(text.find("cart.vrc7.reg3F 00\ncart.vrc_chr[0] 000\n"), std::string::npos);
    board_expect_golden("vrc7_state_cart.txt", text);
}

} // namespace
