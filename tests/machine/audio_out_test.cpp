// Audio output stage: rates, legacy averaging, band-limited step response,
// output clamp, the host ring, and a square wave's fundamental.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "apu_test_support.h"

namespace
{

// Drives the output stage by pushing raw inputs or by emitting finished values, and once by
// stepping the APU with a pulse channel playing. Results are read from the shared global
// cyc_audio_out and from the samples drained out of its ring. The order of set-up matters:
// apu_test_fresh empties the stage and drops the synthesis and console requests, so a test makes
// its requests after that call, and cyc_audio_configure then takes them up together with the rate.
class AudioOut : public ApuStageTest
{
};

TEST_F(AudioOut, CyclesPerSampleAtCommonRates)
{
    struct Case {
        int rate;
        int pal;
        double cps;
    };
    const Case cases[] = {
        {44100, 0, 1789772.6666666667 / 44100}, // 40.584...
        {48000, 0, 1789772.6666666667 / 48000}, // 37.286...
        {48000, 1, 1662607.03125 / 48000},
    };
    for (const Case &c : cases) {
        apu_test_fresh(false);
        // Has to stand between the two calls: apu_test_fresh goes back to NTSC, and configure
        // derives the cycles per sample from the region.
        cyc_region.pal = (uint8_t)c.pal;
        cyc_audio_configure(true, c.rate);
        // Exact equality is meant. The stage must hold the plain quotient of clock and rate, since
        // a rounded value would drift over a long stream.
        EXPECT_EQ(cyc_audio_out.cycles_per_sample, c.cps) << c.rate;
    }
    EXPECT_NEAR(1789772.6666666667 / 44100, 40.5844, 1e-4);
    EXPECT_NEAR(1789772.6666666667 / 48000, 37.2869, 1e-4);
    // TearDown does not reset the region, so PAL would otherwise leak into later tests in the same
    // process.
    cyc_region.pal = 0;
}

TEST_F(AudioOut, ConfigureOffKeepsStateAndZeroRateIsOff)
{
    apu_test_fresh(true);
    // At about 40.58 inputs per sample, 1000 inputs give 24 samples, enough to move the write
    // index off zero.
    for (int i = 0; i < 1000; i++)
        cyc_audio_push_sample(0.25);
    uint32_t written = cyc_audio_out.write_index;
    ASSERT_GT(written, 0u);
    // A rate of 0 switches the stage off even though the first argument asks for on.
    cyc_audio_configure(true, 0);
    EXPECT_EQ(cyc_audio_out.on, 0);
    EXPECT_EQ(cyc_audio_out.write_index, written);
    cyc_audio_configure(false, 44100);
    EXPECT_EQ(cyc_audio_out.on, 0);
}

TEST_F(AudioOut, LegacySamplesAverageFortyOrFortyOneInputs)
{
    apu_test_fresh(true, 44100);
    std::vector<int> counts;
    int since = 0;
    for (int i = 0; i < 41 * 1000; i++) {
        uint32_t w = cyc_audio_out.write_index;
        cyc_audio_push_sample(0.0);
        since++;
        // A moved write index marks the input that completed a sample. Inputs after the last
        // completed sample are never added to the counts.
        if (cyc_audio_out.write_index != w) {
            counts.push_back(since);
            since = 0;
        }
    }
    ASSERT_GT(counts.size(), 900u);
    long total = 0;
    for (int c : counts) {
        EXPECT_TRUE(c == 40 || c == 41) << c;
        total += c;
    }
    // The fraction must carry over from sample to sample: 41000 inputs make about 1010 samples, so
    // the mean settles near 40.584 although each count is a whole number.
    EXPECT_NEAR((double)total / counts.size(), 40.584, 0.01);
}

TEST_F(AudioOut, BandLimitedStepRisesOverKernelWidthCentredThirtyTwoLater)
{
    cyc_audio_out_set_synthesis(1);
    apu_test_fresh(false);
    // apu_test_fresh has just put the request back to legacy, so it must be made again before
    // configure reads it.
    cyc_audio_out_set_synthesis(1);
    cyc_audio_configure(true, 44100);
    ASSERT_EQ(cyc_audio_out_synthesis(), 1);
    const double cps = cyc_audio_out.cycles_per_sample;
    // Pre-filter values are the integrator after each emitted sample.
    std::vector<double> out;
    const int step_at = 4000; // input index of the 0 -> 1 step
    for (int i = 0; i < 12000; i++) {
        int64_t before = cyc_audio_out.output_index;
        cyc_audio_push_sample(i < step_at ? 0.0 : 1.0);
        if (cyc_audio_out.output_index != before)
            out.push_back(cyc_audio_out.integrator);
        // Checked at the last input before the step, where the integrator must still be exactly
        // zero.
        if (i == step_at - 1) {
            EXPECT_EQ(cyc_audio_out.integrator, 0.0) << "constant input makes no deltas";
        }
    }
    // 4000 / 40.584 is about 98.56, so the half-height crossing is expected within 1.5 samples of
    // that index.
    const double step_pos = step_at / cps; // host-sample position of the step
    int first_half = -1;
    for (size_t k = 0; k < out.size(); k++)
        if (out[k] >= 0.5) {
            first_half = (int)k;
            break;
        }
    ASSERT_GE(first_half, 0);
    // Emitted sample k stands for host position k + 32.
    EXPECT_NEAR(first_half, step_pos, 1.5);
    // One sample more than 32 on either side, here indices 65 and 132, lies outside the ramp, so
    // the output must be flat there to within 1e-9.
    int low = (int)std::floor(step_pos) - 33, high = (int)std::ceil(step_pos) + 33;
    EXPECT_NEAR(out[low], 0.0, 1e-9);
    EXPECT_NEAR(out[high], 1.0, 1e-9);
    // Ten samples from the centre the kernel still ripples, so only loose bounds hold.
    EXPECT_GT(out[(int)step_pos - 10], 0.0 - 0.1);
    EXPECT_LT(out[(int)step_pos - 10], 0.2);
    EXPECT_GT(out[(int)step_pos + 10], 0.8);
    cyc_audio_out_set_synthesis(0);
}

TEST_F(AudioOut, EmitClampsAndTruncates)
{
    struct Case {
        double y;
        int16_t stored;
    };
    // The scale is 30000: 1.2 gives 36000 and is clamped, while 0.00005 gives 1.5 and is stored as
    // 1. Its negative gives -1, which shows truncation toward zero and not flooring.
    const Case cases[] = {{1.2, 32767}, {-1.2, -32768}, {0.5, 15000}, {-0.5, -15000}, {0.00005, 1}, {-0.00005, -1}};
    for (const Case &c : cases) {
        apu_test_fresh(false);
        cyc_audio_out_set_console(2);
        cyc_audio_configure(true, 44100);
        cyc_audio_out.fc_k = 1.0; // pass the Famicom high-pass through unchanged
        cyc_audio_emit(c.y);
        int16_t s = 0;
        ASSERT_EQ(cyc_audio_take_samples(&s, 1), 1u);
        EXPECT_EQ(s, c.stored) << c.y;
    }
    cyc_audio_out_set_console(0);
}

TEST_F(AudioOut, RingKeepsNewestSamplesAndTakesOldestFirst)
{
    apu_test_fresh(true);
    int16_t buf[8];
    EXPECT_EQ(cyc_audio_take_samples(buf, 8), 0u);
    cyc_audio_out_set_console(2);
    cyc_audio_out.fc_k = 1.0; // the Famicom filter then passes y through: sample i stores i % 20000
    // The added half keeps small rounding errors in the filter from pulling a value below its
    // integer before truncation. The largest value, 19999.5, stays clear of the clamp.
    for (int i = 0; i < 40000; i++)
        cyc_audio_emit(((i % 20000) + 0.5) / 30000);
    // Both indices wrap at the ring size, so the difference is masked. After 40000 writes they
    // stand at 7232 and 7233, and -1 masked is 32767: one slot stays free to tell full from empty.
    uint32_t held = (cyc_audio_out.write_index - cyc_audio_out.read_index) & (CYC_AUDIO_RING - 1);
    EXPECT_EQ(held, 32767u);
    std::vector<int16_t> all(40000);
    ASSERT_EQ(cyc_audio_take_samples(all.data(), all.size()), 32767u);
    // The oldest survivor is emission 7233, because the 7233 before it were overwritten.
    EXPECT_EQ(all[0], (40000 - 32767) % 20000);
    EXPECT_EQ(all[32766], 39999 % 20000);
    EXPECT_EQ(cyc_audio_take_samples(buf, 0), 0u);
    EXPECT_EQ(cyc_audio_take_samples(buf, 8), 0u);
    cyc_audio_out_set_console(0);
}

TEST_F(AudioOut, ConsoleRequestsResolve)
{
    apu_test_fresh(false);
    // The getter resolves request 0 to console 1, while the field in the stage stays 0 until a
    // configure applies it.
    EXPECT_EQ(cyc_audio_out_console(), 1);
    cyc_audio_out_set_console(2);
    EXPECT_EQ(cyc_audio_out_console(), 2);
    EXPECT_EQ(cyc_audio_out.console, 0) << "off: applied at the next configure";
    cyc_audio_configure(true, 48000);
    EXPECT_EQ(cyc_audio_out.console, 2);
    cyc_audio_out_set_console(0);
    EXPECT_EQ(cyc_audio_out.console, 1) << "on: applied at once";
    // Unlike the console, a new synthesis mode is not taken up while the stage runs.
    cyc_audio_out_set_synthesis(1);
    EXPECT_EQ(cyc_audio_out_synthesis(), 0) << "on: the mode in use";
    cyc_audio_configure(false, 0);
    EXPECT_EQ(cyc_audio_out_synthesis(), 1) << "off: the requested mode";
    // An out-of-range request falls back to legacy.
    cyc_audio_out_set_synthesis(7);
    EXPECT_EQ(cyc_audio_out_synthesis(), 0);
}

// Counts zero crossings of the host samples of a pulse channel at a known
// period: the fundamental shows as two crossings per period. A crossing
// counts when the signal passes from below -1000 to above +1000 or back, so
// the kernel's ripple near zero (after the 440 Hz high-pass) is not counted.
static double square_wave_frequency(int synthesis, int rate, uint16_t period)
{
    apu_test_fresh(false);
    cyc_audio_out_set_synthesis(synthesis);
    cyc_audio_configure(true, rate);
    cyc_apu.tri_output = 0;
    cyc_apu_write_register(0x4015, 0x01);
    cyc_apu_write_register(0x4000, 0xBF); // 50% duty, constant volume 15, halt
    cyc_apu_write_register(0x4002, (uint8_t)period);
    cyc_apu_write_register(0x4003, (uint8_t)(0x08 | period >> 8));
    const int cycles = 1789773; // one second
    std::vector<int16_t> samples;
    int16_t buf[1024];
    for (int i = 0; i < cycles; i++) {
        cyc_apu_step();
        // One second of output exceeds the 32767 samples the ring can hold, so it is drained every
        // 4096 cycles, about 101 samples at 44100 Hz.
        if ((i & 4095) == 0) {
            size_t n;
            while ((n = cyc_audio_take_samples(buf, 1024)) > 0)
                samples.insert(samples.end(), buf, buf + n);
        }
    }
    size_t n;
    while ((n = cyc_audio_take_samples(buf, 1024)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    cyc_audio_out_set_synthesis(0);
    // Skip the first 0.1 s while the high-pass filters settle.
    size_t from = (size_t)rate / 10;
    // A side of 0 means no clear level has been seen yet, so the first one found sets the side
    // without counting as a crossing.
    int crossings = 0, side = 0;
    for (size_t i = from; i < samples.size(); i++) {
        int now = samples[i] > 1000 ? 1 : samples[i] < -1000 ? -1 : 0;
        if (now && now != side) {
            if (side)
                crossings++;
            side = now;
        }
    }
    double seconds = (double)(samples.size() - from) / rate;
    // Band-limited output trails by 32 samples.
    EXPECT_NEAR((double)samples.size(), (double)rate - (synthesis ? 32 : 0), 2.0);
    return crossings / 2.0 / seconds;
}

TEST_F(AudioOut, SquareWaveFundamentalFromZeroCrossings)
{
    struct Case {
        int synthesis;
        int rate;
        uint16_t period;
    };
    const Case cases[] = {{0, 44100, 253}, {1, 48000, 253}, {1, 44100, 126}, {0, 48000, 0x3F8}};
    for (const Case &c : cases) {
        // Period 253 gives 1789772.67 / (16 * 254), about 440.4 Hz. The fixed 1.5 Hz of tolerance
        // covers crossings cut off at the ends of the 0.9 s window, each worth about 0.56 Hz.
        double expected = 1789772.6666666667 / (16.0 * (c.period + 1));
        double got = square_wave_frequency(c.synthesis, c.rate, c.period);
        EXPECT_NEAR(got, expected, expected * 0.01 + 1.5)
            << "synthesis " << c.synthesis << " rate " << c.rate << " period " << c.period;
    }
}

} // namespace
