// Shared set-up for the APU, DMA and audio tests: a freshly reset APU on an
// NTSC machine, with the audio stage off or on.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "apu.h"
#include "audio_out.h"
#include "bus.h"

inline void apu_test_fresh(bool audio_on, int rate = 44100)
{
    cyc_region.pal = 0;
    cyc_extra.active = 0;
    memset(&cyc_audio_out, 0, sizeof cyc_audio_out);
    cyc_audio_out_set_synthesis(0);
    cyc_audio_out_set_console(0);
    cyc_apu_set_channel_mask(0);
    cyc_apu_reset();
    if (audio_on)
        cyc_audio_configure(true, rate);
}

inline void apu_test_steps(int n)
{
    for (int i = 0; i < n; i++)
        cyc_apu_step();
}

// Steps until the APU is on the given parity (1 put, 0 get).
inline void apu_test_align(int put)
{
    if (cyc_apu.put != put)
        cyc_apu_step();
}

// Base of the APU and audio test suites: leaves the audio stage off and empty
// after each test, so tests of other parts that share the process start from
// a silent stage.
class ApuStageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        memset(&cyc_audio_out, 0, sizeof cyc_audio_out);
        cyc_audio_out_set_synthesis(0);
        cyc_audio_out_set_console(0);
        cyc_apu_set_channel_mask(0);
    }
};
