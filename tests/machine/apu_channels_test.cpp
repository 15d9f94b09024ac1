// Length counters, envelopes off with the audio stage off, DMC output level,
// triangle freeze, the channel mask and the lazy mixer.
#include <gtest/gtest.h>

#include "apu_test_support.h"

namespace
{

// The fixtures here add nothing to ApuStageTest. They only give each group of tests its own suite
// name, so that a gtest filter such as ApuDmc.* can pick it out.
class ApuLength : public ApuStageTest
{
};
class ApuAudioOff : public ApuStageTest
{
};
class ApuDmc : public ApuStageTest
{
};
class ApuMixer : public ApuStageTest
{
};
class ApuPulse : public ApuStageTest
{
};
class ApuState : public ApuStageTest
{
};

struct LengthCase {
    const char *name;
    bool enabled;
    uint8_t counter_before;
    // Set to make the step after the $4003 write also clock the counter. Only then does it matter
    // whether the counter was zero: 0 takes the reload and ends at 254, while 10 drops the reload
    // and counts down to 9.
    bool half_clock_step; // the write lands just before a half-frame step
    bool halted;
    uint8_t expected;
};

TEST_F(ApuLength, ReloadAgainstHalfFrameClock)
{
    // $4003 := $08 selects length 254.
    const LengthCase cases[] = {
        {"disabled channel ignores the write", false, 0, false, false, 0},
        {"plain reload", true, 0, false, false, 254},
        {"reload over a running counter", true, 10, false, false, 254},
        {"zero counter reloads in a clock step", true, 0, true, false, 254},
        {"running counter wins in a clock step", true, 10, true, false, 9},
        {"halted counter keeps its value in a clock step", true, 10, true, true, 10},
    };
    for (const LengthCase &c : cases) {
        apu_test_fresh(false);
        cyc_apu_write_register(0x4015, c.enabled ? 0x01 : 0x00);
        cyc_apu_write_register(0x4000, c.halted ? 0x20 : 0x00);
        // Poked after the $4015 write, because disabling a channel zeroes its counter.
        cyc_apu.len[0].counter = c.counter_before;
        cyc_apu_step(); // refreshes the halt flag
        // From 14912 the next step performs the half-frame clock; 100 is far from any clock, so
        // there the reload acts alone.
        cyc_apu.counter = c.half_clock_step ? 14912 : 100;
        cyc_apu_write_register(0x4003, 0x08);
        cyc_apu_step();
        EXPECT_EQ(cyc_apu.len[0].counter, c.expected) << c.name;
        // The request is used up even when the reload lost to the clock, so it cannot land on a
        // later step.
        EXPECT_EQ(cyc_apu.len[0].reload_pending, 0) << c.name;
    }
}

TEST_F(ApuLength, DisablingZeroesCounterAndStatusBit)
{
    apu_test_fresh(false);
    cyc_apu_write_register(0x4015, 0x04);
    cyc_apu_write_register(0x400B, 0x08);
    // The length reload lands during a step, so status is read only after one. Disabling needs no
    // step: the counter is checked straight after the write.
    cyc_apu_step();
    EXPECT_EQ(cyc_apu_read_status() & 0x04, 0x04);
    cyc_apu_write_register(0x4015, 0x00);
    EXPECT_EQ(cyc_apu.len[2].counter, 0);
    EXPECT_EQ(cyc_apu_read_status() & 0x04, 0);
}

TEST_F(ApuAudioOff, EnvelopeAndSweepFreezeWhileLengthKeepsTime)
{
    apu_test_fresh(false);
    cyc_apu_write_register(0x4015, 0x01);
    cyc_apu_write_register(0x4000, 0x00);
    cyc_apu_write_register(0x4001, 0x81); // sweep on, shift 1
    cyc_apu_write_register(0x4002, 0x00);
    cyc_apu_write_register(0x4003, 0x09); // period $100, length 254
    cyc_apu_write_register(0x4017, 0x00);
    // The two half clocks take the length from 254 to 252. The quarter clocks would have cleared
    // env_start and the sweep would have moved the period off $100, so the unchanged values show
    // that neither unit ran.
    apu_test_steps(29840); // one whole sequence: 4 quarter, 2 half clocks
    EXPECT_EQ(cyc_apu.len[0].counter, 252);
    EXPECT_EQ(cyc_apu.pulse1.env_start, 1);
    EXPECT_EQ(cyc_apu.pulse1.env_decay, 0);
    EXPECT_EQ(cyc_apu.pulse1.period, 0x100);
    EXPECT_EQ(cyc_apu.pulse1.sweep_reload, 1);
    EXPECT_EQ(cyc_apu.pulse1.timer, 0);
}

struct DmcLevelCase {
    uint8_t level;
    uint8_t bit; // next output bit
    uint8_t expected;
};

TEST_F(ApuDmc, OutputLevelStaysWithinRange)
{
    // A 1 bit adds 2 and a 0 bit subtracts 2, but a change that would leave 0..127 is dropped
    // whole, not clamped: 126 stays 126 and 1 stays 1.
    const DmcLevelCase cases[] = {
        {0, 1, 2}, {125, 1, 127}, {126, 1, 126}, {127, 1, 127}, {2, 0, 0}, {1, 0, 1}, {0, 0, 0}, {64, 0, 62},
    };
    for (const DmcLevelCase &c : cases) {
        apu_test_fresh(false);
        apu_test_align(0);
        cyc_apu_write_register(0x4011, c.level);
        // The output unit has to be unsilenced, or the bit placed in the shifter would not reach
        // the level.
        cyc_apu.dmc_out_silent = 0;
        cyc_apu.dmc_shifter = c.bit;
        cyc_apu_set_dmc_timer(2);
        cyc_apu_step(); // get step: timer reaches 0, one output clock
        EXPECT_EQ(cyc_apu.dmc_level, c.expected) << "level " << (int)c.level << " bit " << (int)c.bit;
        EXPECT_EQ(cyc_apu.dmc_timer, cyc_apu.dmc_rate);
    }
}

TEST_F(ApuDmc, EnableWithSilentReaderRequestsFirstFetchTwoPutCyclesLater)
{
    // Both phases are tried, since the delay is counted in put cycles and must not depend on the
    // phase of the write.
    for (int put = 0; put <= 1; put++) {
        apu_test_fresh(false);
        apu_test_steps(10);
        apu_test_align(put);
        cyc_apu_write_register(0x4013, 0x01); // 17 bytes
        cyc_apu_write_register(0x4015, 0x10);
        EXPECT_EQ(cyc_apu.dmc_bytes, 17);
        EXPECT_EQ(cyc_apu_read_status() & 0x10, 0x10);
        int puts = 0, steps = 0;
        // The phase is sampled before each step because stepping changes it. The limit of 10 makes
        // a fetch that never comes fail the test instead of hanging it.
        while (!cyc_apu.dmc_dma && steps < 10) {
            puts += cyc_apu.put;
            cyc_apu_step();
            steps++;
        }
        EXPECT_EQ(puts, 2) << "written on put=" << put;
        EXPECT_EQ(cyc_apu.dmc_dma_halt, 1);
        EXPECT_EQ(cyc_apu.dmc_playing, 1) << "the reader is running by the time the fetch is due";
    }
}

TEST_F(ApuDmc, DisableStopsReaderAfterDelay)
{
    apu_test_fresh(false);
    cyc_apu_write_register(0x4015, 0x10);
    apu_test_steps(8);
    ASSERT_EQ(cyc_apu.dmc_playing, 1);
    apu_test_align(1);
    cyc_apu_write_register(0x4015, 0x00);
    // A delay of 3 means the reader survives two more steps and stops on the third.
    EXPECT_EQ(cyc_apu.dmc_enable_delay, 3);
    apu_test_steps(2);
    EXPECT_EQ(cyc_apu.dmc_playing, 1);
    cyc_apu_step();
    EXPECT_EQ(cyc_apu.dmc_playing, 0);
    EXPECT_EQ(cyc_apu.dmc_bytes, 0);
}

// The mixed sample of the last step, read back from the legacy accumulator of
// an audio stage whose host sample spans a whole second.
static double step_and_mix(void)
{
    // The difference is one step's share only while the sum is not restarted in between, so
    // callers set up the stage with a rate of 1.
    double before = cyc_audio_out.legacy_sum;
    cyc_apu_step();
    return cyc_audio_out.legacy_sum - before;
}

TEST_F(ApuMixer, TriangleFreezesAtUltrasonicPeriodAndMaskMutesIt)
{
    apu_test_fresh(true, 1);
    cyc_apu_write_register(0x4015, 0x04);
    cyc_apu_write_register(0x4008, 0x7F);
    cyc_apu_write_register(0x400A, 0x01); // period 1
    cyc_apu_write_register(0x400B, 0x08);
    cyc_apu_write_register(0x4017, 0x80); // quarter clock loads the linear counter
    apu_test_steps(10);
    ASSERT_NE(cyc_apu.tri_linear, 0);
    uint8_t step_before = cyc_apu.tri_step;
    // Period 1 advances the sequencer every 2 steps, so 10 steps move it 5 places, too few to wrap
    // round its 32 positions and look unchanged.
    apu_test_steps(10);
    EXPECT_NE(cyc_apu.tri_step, step_before) << "the sequencer runs";
    EXPECT_EQ(cyc_apu.tri_output, 15) << "the output holds";

    double full = step_and_mix();
    // The table index weighs the triangle by 3 and the DMC level by 1: 3 * 15 = 45 with noise and
    // DMC at zero.
    EXPECT_FLOAT_EQ(full, cyc_audio_out.tnd_table[45]);
    // A set mask bit mutes its channel, and clearing it brings back exactly the same level.
    cyc_apu_set_channel_mask(0x04);
    EXPECT_EQ(step_and_mix(), 0.0);
    cyc_apu_set_channel_mask(0x00);
    EXPECT_EQ(step_and_mix(), full);
}

TEST_F(ApuMixer, DmcLevelChangeIsMixedWithoutOtherChanges)
{
    apu_test_fresh(true, 1);
    cyc_apu.tri_output = 0;
    // Writing tri_output directly bypasses the register writes, so the lazy mixer has to be told
    // to recompute. The dmc_level change below raises no flag and must be noticed anyway.
    cyc_apu_dirty = 1;
    EXPECT_EQ(step_and_mix(), 0.0);
    cyc_apu.dmc_level = 50; // changed behind the register file's back
    EXPECT_FLOAT_EQ(step_and_mix(), cyc_audio_out.tnd_table[50]);
}

TEST_F(ApuPulse, DutyStepsAndSweepMute)
{
    apu_test_fresh(true, 1);
    cyc_apu.tri_output = 0; // the idle triangle holds its level; take it out of the mix
    cyc_apu_write_register(0x4015, 0x01);
    cyc_apu_write_register(0x4000, 0xBF); // duty 2, constant volume 15, halt
    cyc_apu_write_register(0x4002, 0x08);
    cyc_apu_write_register(0x4003, 0x08); // period 8
    cyc_apu_step();
    // Duty 2 (0x78) is high for steps 1..4; the timer advances the step every
    // 9 get cycles.
    int high = 0, total = 0;
    // 9 get cycles * 2 steps * 8 duty steps = 144 steps, one full waveform. Half of them are high
    // whatever the starting point.
    for (int i = 0; i < 9 * 2 * 8; i++) {
        double m = step_and_mix();
        total++;
        if (m > 0)
            high++;
    }
    EXPECT_EQ(high, total / 2);

    // A sweep whose target overflows $7FF mutes the channel.
    cyc_apu_write_register(0x4002, 0xFF);
    cyc_apu_write_register(0x4003, 0x0D); // period $5FF: target $5FF + $2FF > $7FF
    // The mute depends on the computed target alone, so it applies even with the sweep disabled.
    // The length counter was just reloaded, so it is not what silences the channel.
    cyc_apu_write_register(0x4001, 0x01); // shift 1, add, sweep disabled
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(step_and_mix(), 0.0);
}

TEST_F(ApuState, BlobIsTheRecordAndHashCoversOnlyNamedFields)
{
    apu_test_fresh(false);
    size_t size = 0;
    void *blob = cyc_apu_state_blob(&size);
    EXPECT_EQ(size, 132u);
    EXPECT_EQ(blob, (void *)&cyc_apu);
    // The blob is the live record, so a caller can change it without a register write; the flag
    // makes the next mix start from the new contents.
    EXPECT_EQ(cyc_apu_dirty, 1);

    uint64_t h0 = cyc_apu_hash_fields(1);
    cyc_apu.pulse1.period = 0x123; // not a named field
    EXPECT_EQ(cyc_apu_hash_fields(1), h0);
    cyc_apu.buttons[1] = 0x80; // the last named field
    EXPECT_NE(cyc_apu_hash_fields(1), h0);
}

TEST_F(ApuState, DumpRows)
{
    apu_test_fresh(false);
    cyc_apu.len[3].enabled = 0xAB;
    char *text = nullptr;
    size_t len = 0;
    // The buffer and length are valid only once the stream is flushed or closed, and the buffer
    // belongs to the caller, hence fclose, copy, then free.
    FILE *f = open_memstream(&text, &len);
    cyc_apu_dump_fields(f);
    fclose(f);
    std::string dump(text, len);
    free(text);
    int lines = 0;
    for (char c : dump)
        lines += c == '\n';
    EXPECT_EQ(lines, 49);
    // rfind with position 0 tests for a prefix. The later searches include the newlines on both
    // sides, so they match whole rows.
    EXPECT_EQ(dump.rfind("apu.put 01\napu.five_step 00\n", 0), 0u);
    EXPECT_NE(dump.find("\napu.counter 0000\n"), std::string::npos);
    EXPECT_NE(dump.find("\napu.len 00000000000000000000000000000000000000AB\n"), std::string::npos);
    EXPECT_NE(dump.find("\napu.dmc_buffer 00\napu.dmc_shifter 00\napu.dmc_have_buffer 00\n"), std::string::npos);
    EXPECT_NE(dump.find("\napu.buttons 0000\n"), std::string::npos);
}

} // namespace
