// The PPU's blank, render and idle paths against the general path.
#include <gtest/gtest.h>

#include "speed_harness.h"

namespace
{

struct ForceGeneral {
    explicit ForceGeneral(bool on)
    {
        cyc_ppu_force_general = on;
    }
    ~ForceGeneral()
    {
        cyc_ppu_force_general = 0;
    }
};

TEST(SchedShortcuts, EveryFrameMatchesTheGeneralPath)
{
    for (const SpeedCase &c : speed_cases()) {
        SCOPED_TRACE(std::string(c.rom) + " align " + std::to_string(c.align));
        std::vector<SpeedFrameHash> general, shortcut;
        {
            ForceGeneral force(true);
            general = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame);
        }
        CycPpuStats before = cyc_ppu_stats;
        shortcut = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame);
        ASSERT_FALSE(general.empty());
        EXPECT_EQ(speed_first_difference(general, shortcut), -1);
        // The shortcuts were taken at all.
        EXPECT_GT(cyc_ppu_stats.render + cyc_ppu_stats.blank, before.render + before.blank);
    }
}

} // namespace
