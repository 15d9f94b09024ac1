// Rewind and save slots on the real machine: the demo cartridge booted in
// this process, its program translated into this binary, states serialized
// and loaded with the save-state code. Every frame after a resume must hash
// as the unbroken run's did, natively and interpreted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../../runner/state_machine.h"
#include "../../runner/temp_dir.h"
#include "cyc_machine.h"
#include "cyc_state.h"
#include "states.h"

namespace
{

int64_t window_frame = 0;

int64_t frame_counter()
{
    return window_frame;
}

// The window's load: the frame counter follows the machine.
bool load_state(const uint8_t *bytes, size_t size, char *error, size_t error_size)
{
    if (!cyc_state_load(bytes, size, error, error_size))
        return false;
    window_frame = cyc_frame_number;
    return true;
}

void start_states(const std::string &quick_state_path = "")
{
    static std::string path;
    path = quick_state_path;
    CycOverlayHost host = {};
    host.frame_counter = frame_counter;
    host.serialize_state = cyc_state_serialize;
    host.load_state = load_state;
    host.frame_seconds = cyc_machine_frame_seconds();
    host.quick_state_path = path.c_str();
    cyc_states_shutdown();
    cyc_rewind_configure(1, 100, 4);
    cyc_states_init(nullptr, &host);
}

using Hashes = std::pair<uint64_t, uint64_t>;

Hashes hashes()
{
    return {cyc_diag_memory_hash(), cyc_diag_state_hash()};
}

// One pass of the window: a frame, the counter, a capture when due.
Hashes play_frame()
{
    cyc_run_frame();
    window_frame++;
    cyc_rewind_capture(window_frame);
    return hashes();
}

void boot(bool native)
{
    cyc_native_enabled = native ? 1 : 0;
    ASSERT_TRUE(state_demo_boot());
    window_frame = cyc_frame_number;
    cyc_stat_native_cycles = 0;
}

} // namespace

class StatesMachine : public testing::TestWithParam<bool>
{
protected:
    void TearDown() override
    {
        cyc_states_shutdown();
        cyc_native_enabled = 1;
    }
};

TEST_P(StatesMachine, ResumedRewindEntryReplaysTheUnbrokenRun)
{
    const bool native = GetParam();
    // The unbroken run: hashes of frames 41..60.
    boot(native);
    start_states();
    cyc_rewind_capture(window_frame); // the power-on state, frame 0
    std::vector<Hashes> unbroken;
    for (int f = 1; f <= 60; f++) {
        const Hashes h = play_frame();
        if (f > 40)
            unbroken.push_back(h);
    }
    if (native) {
        EXPECT_GT(cyc_stat_native_cycles, 0u) << "the translated program did not run";
    } else {
        EXPECT_EQ(0u, cyc_stat_native_cycles);
    }

    // Entries every 4 frames; resume frame 40 and play 20 frames again.
    ASSERT_EQ(0, cyc_rewind_entry(0)->frame);
    ASSERT_EQ(16u, cyc_rewind_count());
    ASSERT_TRUE(cyc_states_toggle_panel(1));
    cyc_rewind_move(-5);
    ASSERT_EQ(40, cyc_rewind_entry(cyc_rewind_selected())->frame);
    cyc_rewind_resume();
    ASSERT_STREQ("Resumed from rewind", cyc_states_status());
    ASSERT_EQ(40, window_frame);
    ASSERT_EQ(11u, cyc_rewind_count());
    for (int i = 0; i < 20; i++) {
        const Hashes h = play_frame();
        ASSERT_EQ(unbroken[(size_t)i], h) << "frame " << 41 + i << " differs after the resume";
    }
    // Captures went on from the resumed entry.
    EXPECT_EQ(16u, cyc_rewind_count());
    EXPECT_EQ(60, cyc_rewind_entry(15)->frame);
}

TEST_P(StatesMachine, SlotRoundTripAndADamagedSlotChangesNothing)
{
    TempDir dir;
    boot(GetParam());
    start_states(dir / "saves/game.cycstate");
    for (int f = 0; f < 30; f++)
        play_frame();
    ASSERT_TRUE(cyc_states_toggle_panel(0));
    cyc_states_save_slot();
    ASSERT_STREQ("State saved", cyc_states_status());
    const Hashes saved = hashes();
    for (int f = 0; f < 10; f++)
        play_frame();
    const Hashes later = hashes();
    ASSERT_NE(saved, later);

    // A damaged image: the loader's refusal, the machine and the history as
    // they were.
    const std::string path = cyc_states_slot_path(0);
    std::string image = slurp(path);
    const std::string good = image;
    image[38] ^= 0x55; // the first section's length
    std::ofstream(path, std::ios::binary | std::ios::trunc) << image;
    char expected[256] = "";
    ASSERT_FALSE(cyc_state_load((const uint8_t *)image.data(), image.size(), expected, sizeof expected));
    const size_t history = cyc_rewind_count();
    cyc_states_load_slot();
    EXPECT_STREQ(expected, cyc_states_status());
    EXPECT_EQ(later, hashes());
    EXPECT_EQ(history, cyc_rewind_count());
    EXPECT_EQ(CYC_PANEL_STATES, cyc_states_panel());

    std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
    cyc_states_load_slot();
    EXPECT_STREQ("State loaded", cyc_states_status());
    EXPECT_EQ(saved, hashes());
    EXPECT_EQ(0u, cyc_rewind_count());
}

INSTANTIATE_TEST_SUITE_P(Modes, StatesMachine, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Native" : "Interpreted"; });
