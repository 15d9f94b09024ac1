// cyc_apu_catch_up(n) against n single APU steps from randomised states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"

namespace
{

struct ApuSnapshot {
    CycApu apu;
    uint8_t dirty;
    std::vector<uint8_t> audio;
};

ApuSnapshot take()
{
    ApuSnapshot s;
    s.apu = cyc_apu;
    s.dirty = cyc_apu_dirty;
    s.audio.assign((const uint8_t *)&cyc_audio_out, (const uint8_t *)&cyc_audio_out + sizeof cyc_audio_out);
    return s;
}

void put(const ApuSnapshot &s)
{
    cyc_apu = s.apu;
    cyc_apu_dirty = s.dirty;
    std::memcpy(&cyc_audio_out, s.audio.data(), sizeof cyc_audio_out);
}

// A reachable state: power-on, random register writes with random runs of
// steps between them. Channels are enabled often so that spans meet
// playing pulses, the triangle, noise and the DMC; pal: PAL's frame counter
// and rate tables.
void random_state(std::mt19937 &rng, int synthesis, uint8_t pal = 0)
{
    cyc_region.pal = pal;
    cyc_cart_use_board((rng() & 1) ? 0 : 4);
    cyc_audio_out_set_synthesis(synthesis);
    cyc_audio_configure(true, (rng() & 1) ? 44100 : 48000);
    cyc_apu_reset();
    int writes = 4 + (int)(rng() % 12);
    for (int i = 0; i < writes; i++) {
        uint16_t reg;
        switch (rng() % 6) {
        case 0: reg = 0x4015; break;
        case 1: reg = 0x4017; break;
        default: reg = (uint16_t)(0x4000 + rng() % 0x14); break;
        }
        uint8_t value = (uint8_t)rng();
        if (reg == 0x4015)
            value |= 0x0F;
        if (reg == 0x4017)
            value |= 0x40; // no frame IRQ, as under credit
        if (reg == 0x4014)
            continue;
        cyc_apu_write_register(reg, value);
        uint32_t steps = rng() % 3000;
        for (uint32_t k = 0; k < steps; k++)
            cyc_apu_step();
    }
    cyc_apu.dmc_dma = 0;
    cyc_apu_dirty = 1;
}

// Leaves the output stage off and its ring empty for the tests that follow.
void stage_off()
{
    int16_t drain[4096];
    while (cyc_audio_take_samples(drain, 4096)) {
    }
    cyc_audio_configure(false, 0);
}

TEST(CatchupApu, SpansGiveTheStateAndSamplesOfSingleSteps)
{
    std::mt19937 rng(20261216);
    uint64_t spans_before = cyc_apu_stats.constant_spans;
    // NTSC, then PAL.
    for (int trial = 0; trial < 600; trial++) {
        int synthesis = trial & 1;
        random_state(rng, synthesis, trial >= 300 ? 1 : 0);
        // Every fourth trial with the output stage off: quiet runs.
        if (trial % 4 == 3)
            cyc_audio_configure(false, 0);
        uint32_t n = 1 + rng() % (trial % 3 == 0 ? 8000 : 120);
        ApuSnapshot start = take();

        for (uint32_t i = 0; i < n; i++)
            cyc_apu_step();
        ApuSnapshot single = take();

        put(start);
        cyc_apu_catch_up(n);
        ApuSnapshot caught = take();

        SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(n));
        ASSERT_EQ(std::memcmp(&single.apu, &caught.apu, sizeof(CycApu)), 0);
        ASSERT_EQ(single.dirty, caught.dirty);
        ASSERT_TRUE(single.audio == caught.audio);
    }
    cyc_region.pal = 0;
    EXPECT_GT(cyc_apu_stats.constant_spans, spans_before);
    stage_off();
}

// Catch-ups of four to seven cycles with the output stage off, as short
// credit intervals between I/O accesses give them: quiet runs where they
// fit, the same state as single steps.
TEST(CatchupApu, ShortQuietRunsGiveTheStateOfSingleSteps)
{
    std::mt19937 rng(20261220);
    uint64_t spans = 0;
    for (int trial = 0; trial < 200; trial++) {
        random_state(rng, trial & 1);
        cyc_audio_configure(false, 0);
        const uint32_t n = 4 + rng() % 4;
        const ApuSnapshot start = take();
        for (uint32_t i = 0; i < n; i++)
            cyc_apu_step();
        const ApuSnapshot single = take();
        put(start);
        const uint64_t before = cyc_apu_stats.constant_spans;
        cyc_apu_catch_up(n);
        spans += cyc_apu_stats.constant_spans - before;
        SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(n));
        ASSERT_EQ(std::memcmp(&single.apu, &cyc_apu, sizeof(CycApu)), 0);
        ASSERT_EQ(single.dirty, cyc_apu_dirty);
    }
    EXPECT_GT(spans, 0u);
    stage_off();
}

// Cases of the span rules: short catch-ups and a held joypad strobe run
// single steps only; a noise channel with a short period keeps spans off
// while the stage is on.
TEST(CatchupApu, WhenNoSpanIsFormed)
{
    struct Case {
        const char *what;
        bool audio;
        uint32_t n;
        uint8_t noise_period_reg; // $400E
        uint8_t noise_len;        // $400F, 0: no write
        bool strobe;              // $4016 bit 0 held
    } cases[] = {
        {"seven cycles", true, 7, 0x08, 0, false},
        {"three cycles, stage off", false, 3, 0x08, 0, false},
        {"stage off, strobe held", false, 500, 0x08, 0, true},
        {"noise period 4 playing", true, 500, 0x00, 0x08, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cyc_region.pal = 0;
        cyc_cart_use_board(0);
        cyc_audio_out_set_synthesis(0);
        cyc_audio_configure(c.audio, 44100);
        cyc_apu_reset();
        cyc_apu_write_register(0x4017, 0x40);
        cyc_apu_write_register(0x4015, 0x08);
        cyc_apu_write_register(0x400E, c.noise_period_reg);
        if (c.noise_len)
            cyc_apu_write_register(0x400F, c.noise_len);
        if (c.strobe)
            cyc_apu_write_register(0x4016, 1);
        for (int i = 0; i < 20; i++)
            cyc_apu_step();
        uint64_t spans = cyc_apu_stats.constant_spans;
        cyc_apu_catch_up(c.n);
        EXPECT_EQ(cyc_apu_stats.constant_spans, spans);
    }
    cyc_apu_write_register(0x4016, 0);
    stage_off();
}

} // namespace
