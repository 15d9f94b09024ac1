// The APU's answers to the fast-mode scheduler: the quiet test, the busy
// class of a refusal and the bound set by the next DMC sample fetch.
#include <gtest/gtest.h>

#include <functional>

#include "apu_test_support.h"

namespace
{

class ApuFastQuery : public ApuStageTest
{
};

struct QuietCase {
    const char *name;
    std::function<void()> set;
    bool quiet;
    int busy_class;
};

TEST_F(ApuFastQuery, QuietTestAndBusyClass)
{
    const QuietCase cases[] = {
        {"4-step with IRQ allowed", [] {}, false, 3},
        {"IRQ inhibited", [] { cyc_apu_write_register(0x4017, 0x40); }, true, 4},
        {"5-step, flag clear", [] { cyc_apu_write_register(0x4017, 0x80); }, true, 4},
        {"5-step, flag set",
         [] {
             cyc_apu_write_register(0x4017, 0x80);
             cyc_apu.frame_irq = 1;
         },
         false, 3},
        {"frame IRQ out",
         [] {
             cyc_apu_write_register(0x4017, 0x40);
             cyc_apu.frame_irq_out = 1;
         },
         false, 3},
        {"OAM DMA", [] { cyc_apu_write_register(0x4014, 0x02); }, false, 1},
        {"DMC enable delay", [] { cyc_apu_write_register(0x4015, 0x10); }, false, 2},
        {"DMC IRQ",
         [] {
             cyc_apu_write_register(0x4017, 0x40);
             cyc_apu.dmc_irq = 1;
         },
         false, 2},
        {"implicit abort armed",
         [] {
             cyc_apu_write_register(0x4017, 0x40);
             cyc_apu.implicit_abort_armed = 1;
         },
         false, 2},
    };
    for (const QuietCase &c : cases) {
        apu_test_fresh(false);
        c.set();
        EXPECT_EQ(cyc_apu_fast_ok(), c.quiet) << c.name;
        if (!c.quiet) {
            EXPECT_EQ(cyc_apu_busy_class(false), c.busy_class) << c.name;
        }
    }
    // Behind a set I the DMC's IRQ flag alone keeps nothing from credit; a
    // fetch still does.
    apu_test_fresh(false);
    cyc_apu_write_register(0x4017, 0x40);
    cyc_apu.dmc_irq = 1;
    EXPECT_EQ(cyc_apu_busy_class(true), 4);
    cyc_apu.dmc_dma = 1;
    EXPECT_EQ(cyc_apu_busy_class(true), 2);
}

TEST_F(ApuFastQuery, BusyClassFourExactlyWhenQuiet)
{
    // The credit check asks only for the class: class 4 must mean quiet for
    // every combination of the flags the two answers read.
    uint8_t CycApu::*const flags[] = {
        &CycApu::oam_dma,         &CycApu::dmc_dma,        &CycApu::dmc_enable_delay,
        &CycApu::dmc_start_delay, &CycApu::implicit_abort, &CycApu::implicit_abort_armed,
        &CycApu::frame_irq_out,   &CycApu::dmc_irq,        &CycApu::irq_inhibit,
        &CycApu::five_step,       &CycApu::frame_irq,
    };
    const unsigned count = sizeof flags / sizeof flags[0];
    for (unsigned bits = 0; bits < (1u << count); bits++) {
        apu_test_fresh(false);
        for (unsigned i = 0; i < count; i++)
            cyc_apu.*flags[i] = (uint8_t)((bits >> i) & 1);
        ASSERT_EQ(cyc_apu_fast_ok(), cyc_apu_busy_class(false) == 4) << "flags " << bits;
    }
}

TEST_F(ApuFastQuery, DmcBoundsTheCreditByTheNextFetch)
{
    struct Case {
        uint16_t bytes, timer;
        uint8_t bits, put;
        uint32_t estimate, credit;
    };
    const Case cases[] = {
        {0, 100, 3, 0, 500, 500}, // nothing left to fetch
        {5, 101, 3, 0, 500, 500}, // odd timer: no bound
        {5, 100, 0, 0, 500, 0},   // no bits left
        {5, 2, 1, 0, 500, 0},     // fetch due now
        {5, 2, 1, 1, 500, 1},        {5, 100, 2, 1, 1000, 428 + 100 + 1 - 2},
        {5, 100, 2, 1, 300, 300},    // the PPU's estimate is nearer
        {5, 0, 1, 0, 100000, 65534}, // a zero timer counts as 65536
    };
    for (const Case &c : cases) {
        apu_test_fresh(false);
        cyc_apu.dmc_bytes = c.bytes;
        cyc_apu_set_dmc_timer(c.timer);
        cyc_apu.dmc_bits = c.bits;
        cyc_apu.put = c.put;
        EXPECT_EQ(cyc_apu_dmc_credit(c.estimate), c.credit)
            << "bytes " << c.bytes << " timer " << c.timer << " bits " << (int)c.bits << " put " << (int)c.put;
    }
}

TEST_F(ApuFastQuery, CatchUpEqualsSingleSteps)
{
    // With audio on this state forms no constant-output span and the catch-up
    // is plain stepping; with audio off it runs quiet runs. Either must leave
    // the same record and audio as single steps, and count each cycle once,
    // stepped or skipped.
    for (int audio = 0; audio <= 1; audio++) {
        apu_test_fresh(audio != 0);
        cyc_apu_write_register(0x4015, 0x1F);
        cyc_apu_write_register(0x4000, 0x9F);
        cyc_apu_write_register(0x4003, 0x0A);
        cyc_apu_write_register(0x400F, 0x08);
        for (int i = 0; i < 3000; i++)
            cyc_apu_step_cycle();
        CycApu one = cyc_apu;
        CycAudioOut *after_steps = new CycAudioOut(cyc_audio_out);
        uint64_t calls = cyc_apu_stats.apu_cycle_calls;

        apu_test_fresh(audio != 0);
        cyc_apu_write_register(0x4015, 0x1F);
        cyc_apu_write_register(0x4000, 0x9F);
        cyc_apu_write_register(0x4003, 0x0A);
        cyc_apu_write_register(0x400F, 0x08);
        uint64_t interval = cyc_apu_stats.interval_cycles;
        uint64_t skipped = cyc_apu_stats.constant_skipped_cycles;
        cyc_apu_catch_up(1000);
        cyc_apu_catch_up(2000);
        EXPECT_EQ(memcmp(&one, &cyc_apu, sizeof one), 0) << "audio " << audio;
        EXPECT_EQ(memcmp(after_steps->ring, cyc_audio_out.ring, sizeof after_steps->ring), 0) << "audio " << audio;
        EXPECT_EQ(after_steps->write_index, cyc_audio_out.write_index);
        EXPECT_EQ(cyc_apu_stats.interval_cycles - interval, 3000u);
        skipped = cyc_apu_stats.constant_skipped_cycles - skipped;
        EXPECT_EQ(cyc_apu_stats.apu_cycle_calls - calls + skipped, 3000u);
        if (audio)
            EXPECT_EQ(skipped, 0u);
        else
            EXPECT_GT(skipped, 2000u);
        delete after_steps;
    }
}

} // namespace
