// Frame counter: $4017 restart delays, the step numbers of the 4- and 5-step
// sequences, the frame IRQ and its inhibit quirk, $4015 acknowledge timing.
#include <gtest/gtest.h>

#include <vector>

#include "apu_test_support.h"

namespace
{

class ApuFrameCounter : public ApuStageTest
{
};
class ApuFrameIrq : public ApuStageTest
{
};
class ApuStatus : public ApuStageTest
{
};

struct DelayCase {
    int put;                 // parity of the write cycle
    int steps_until_restart; // steps after the write until counter == 1
};

TEST_F(ApuFrameCounter, WriteTo4017RestartsAfterParityDelay)
{
    const DelayCase cases[] = {{1, 4}, {0, 5}};
    for (const DelayCase &c : cases) {
        apu_test_fresh(false);
        apu_test_steps(100);
        apu_test_align(c.put);
        cyc_apu_write_register(0x4017, 0x00);
        uint16_t before = cyc_apu.counter;
        for (int i = 1; i < c.steps_until_restart; i++) {
            cyc_apu_step();
            EXPECT_EQ(cyc_apu.counter, before + i) << "put=" << c.put << " step " << i;
        }
        cyc_apu_step();
        EXPECT_EQ(cyc_apu.counter, 1) << "put=" << c.put;
        EXPECT_EQ(cyc_apu.reset_delay, 0xFF);
    }
}

// Runs one frame sequence from a $4017 write with the audio stage on and
// records at which counter values the envelope (quarter clock), the length
// counter (half clock) and the frame flag change.
struct Events {
    std::vector<int> quarter, half, irq;
};

static Events run_sequence(uint8_t mode, int steps, int pal = 0)
{
    apu_test_fresh(true);
    cyc_region.pal = (uint8_t)pal;
    apu_test_align(1);
    cyc_apu_write_register(0x4015, 0x01);
    cyc_apu_write_register(0x4000, 0x00); // envelope, divider period 0: decay -1 per quarter clock
    cyc_apu_write_register(0x4003, 0x08); // length 254
    cyc_apu_step();
    cyc_apu_write_register(0x4017, mode);
    Events e;
    for (int i = 0; i < steps; i++) {
        uint8_t decay = cyc_apu.pulse1.env_decay, env_start = cyc_apu.pulse1.env_start;
        uint8_t len = cyc_apu.len[0].counter, irq = cyc_apu.frame_irq;
        cyc_apu_step();
        int at = cyc_apu.counter == 0 ? -1 : cyc_apu.counter; // -1: the wrapping step
        if (cyc_apu.pulse1.env_decay != decay || cyc_apu.pulse1.env_start != env_start)
            e.quarter.push_back(at);
        if (cyc_apu.len[0].counter != len)
            e.half.push_back(at);
        if (cyc_apu.frame_irq && !irq)
            e.irq.push_back(at);
    }
    cyc_region.pal = 0;
    return e;
}

TEST_F(ApuFrameCounter, FourStepSequenceNumbers)
{
    // Counter 29830 wraps to 0 in its own step; that step reports -1.
    Events e = run_sequence(0x00, 29834);
    EXPECT_EQ(e.quarter, (std::vector<int>{7457, 14913, 22371, 29829}));
    EXPECT_EQ(e.half, (std::vector<int>{14913, 29829}));
    EXPECT_EQ(e.irq, (std::vector<int>{29828}));
}

TEST_F(ApuFrameCounter, FiveStepSequenceClocksAtOnceAndHasNoIrq)
{
    Events e = run_sequence(0x80, 37290);
    // The write lands on a get cycle at counter 1; its clocks run in the next
    // step (counter 2), before the counter restarts.
    EXPECT_EQ(e.quarter, (std::vector<int>{2, 7457, 14913, 22371, 37281}));
    EXPECT_EQ(e.half, (std::vector<int>{2, 14913, 37281}));
    EXPECT_TRUE(e.irq.empty());
}

TEST_F(ApuFrameCounter, PalSequenceNumbersAndTables)
{
    Events four = run_sequence(0x00, 33258, 1);
    EXPECT_EQ(four.quarter, (std::vector<int>{8313, 16627, 24939, 33253}));
    EXPECT_EQ(four.half, (std::vector<int>{16627, 33253}));
    EXPECT_EQ(four.irq, (std::vector<int>{33252}));
    Events five = run_sequence(0x80, 41570, 1);
    EXPECT_EQ(five.quarter, (std::vector<int>{2, 8313, 16627, 24939, 41565}));
    EXPECT_EQ(five.half, (std::vector<int>{2, 16627, 41565}));

    struct Rate {
        int pal;
        uint8_t index;
        uint16_t noise, dmc;
    };
    const Rate rates[] = {{0, 0, 4, 428}, {0, 15, 4068, 54}, {1, 2, 14, 316}, {1, 15, 3778, 50}};
    for (const Rate &r : rates) {
        apu_test_fresh(false);
        cyc_region.pal = (uint8_t)r.pal;
        cyc_apu_write_register(0x400E, r.index);
        cyc_apu_write_register(0x4010, r.index);
        EXPECT_EQ(cyc_apu.noise_period, r.noise) << "pal " << r.pal << " index " << (int)r.index;
        EXPECT_EQ(cyc_apu.dmc_rate, r.dmc) << "pal " << r.pal << " index " << (int)r.index;
    }
    cyc_region.pal = 1;
    cyc_apu_reset();
    EXPECT_EQ(cyc_apu.dmc_rate, 398);
    cyc_region.pal = 0;
}

// Steps a 4-step sequence (audio off) until the counter reaches `target`.
static void run_to_counter(uint8_t mode, int target)
{
    apu_test_fresh(false);
    cyc_apu_write_register(0x4017, mode);
    for (int i = 0; i < 40000 && cyc_apu.counter != target; i++)
        cyc_apu_step();
    ASSERT_EQ(cyc_apu.counter, target);
}

TEST_F(ApuFrameIrq, InhibitShowsFlagForTwoStepsWithoutRaisingIrq)
{
    run_to_counter(0x40, 29827);
    struct Row {
        int counter;
        uint8_t flag;
    };
    const Row rows[] = {{29828, 1}, {29829, 1}, {0, 0}, {1, 0}};
    for (const Row &r : rows) {
        cyc_apu_step();
        cyc_apu_update_irq_line();
        ASSERT_EQ(cyc_apu.counter, r.counter);
        EXPECT_EQ(cyc_apu.frame_irq, r.flag) << "counter " << r.counter;
        EXPECT_EQ(cyc_hw.irq_line, 0) << "counter " << r.counter;
    }
}

TEST_F(ApuFrameIrq, FourStepRaisesIrqLineAndReadAcknowledgesAtPut)
{
    run_to_counter(0x00, 29827);
    cyc_apu_step(); // 29828: flag only
    cyc_apu_update_irq_line();
    EXPECT_EQ(cyc_apu.frame_irq, 1);
    EXPECT_EQ(cyc_hw.irq_line, 0);
    cyc_apu_update_irq_line(); // the flag drives the output from the next update on
    EXPECT_EQ(cyc_hw.irq_line, 1);
    EXPECT_TRUE(cyc_apu_irq_asserted());

    // Two status reads in consecutive cycles, the first on a get cycle, both
    // see bit 6; the flag drops at the next put step.
    apu_test_steps(3);
    apu_test_align(0);
    EXPECT_EQ(cyc_apu_read_status() & 0x40, 0x40);
    cyc_apu_step(); // get step: nothing cleared yet
    EXPECT_EQ(cyc_apu_read_status() & 0x40, 0x40);
    cyc_apu_step(); // put step clears
    EXPECT_EQ(cyc_apu.frame_irq, 0);
    cyc_apu_update_irq_line();
    EXPECT_EQ(cyc_hw.irq_line, 0);
    EXPECT_EQ(cyc_apu_read_status() & 0x40, 0);
}

TEST_F(ApuFrameIrq, Write4017WithInhibitClearsFlagAndLine)
{
    run_to_counter(0x00, 29829);
    cyc_apu_update_irq_line();
    cyc_apu_update_irq_line();
    ASSERT_EQ(cyc_hw.irq_line, 1);
    cyc_apu_write_register(0x4017, 0x40);
    cyc_apu_update_irq_line();
    EXPECT_EQ(cyc_apu.frame_irq, 0);
    EXPECT_EQ(cyc_hw.irq_line, 0);
}

TEST_F(ApuStatus, ReadComposesFlagsAndKeepsBit5OfInternalBus)
{
    apu_test_fresh(false);
    cyc_apu_write_register(0x4015, 0x0F);
    cyc_apu_write_register(0x4003, 0x08);
    cyc_apu_write_register(0x400F, 0x08);
    cyc_apu_step();
    cyc_apu.dmc_irq = 1;
    cyc_hw.internal_bus = 0xFF;
    cyc_hw.data_bus = 0x12;
    uint8_t v = cyc_apu_read_status();
    EXPECT_EQ(v, 0x80 | 0x20 | 0x08 | 0x01);
    EXPECT_EQ(cyc_hw.internal_bus, v);
    EXPECT_EQ(cyc_hw.data_bus, 0x12);
}

} // namespace
