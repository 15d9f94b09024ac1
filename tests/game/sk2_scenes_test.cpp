// The scroll analysis and the sprite tracking on the motion scenes, run on
// the interpreter with the module driven as the runner drives it. The
// scenes keep what they showed in RAM (SHOWN, $10-$1F); the module never
// reads it, the tests compare against it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../machine/ppu_test_machine.h"
#include "../runner/temp_dir.h"
#include "cyc_mods.h"
#include "ppu_readouts.h"
#include "sk2_module.h"
#include "view.h"

namespace
{

enum { SHOWN = 0x10 };

uint8_t shown(int offset)
{
    uint8_t v = 0;
    cyc_machine_peek((uint16_t)(SHOWN + offset), &v);
    return v;
}

bool boot(const char *fixture)
{
    sk2_settings_reset();
    cyc_view_reset();
    cyc_mods_install();
    if (!ppu_test_load_fixture(fixture))
        return false;
    ppu_test_power_on(0);
    sk2_on_power_on(nullptr);
    return true;
}

void frame(void)
{
    cyc_game_module_frame_begin();
    cyc_run_frame();
    cyc_game_module_frame_end();
}

// Frames until the scene draws its background (rendering starts in the
// program's second or third frame).
void run_until_drawn(void)
{
    for (int f = 0; f < 10 && !(cyc_ppu_line_mask(120) & 0x08); f++)
        frame();
    ASSERT_TRUE(cyc_ppu_line_mask(120) & 0x08);
}

struct Sk2Scenes : testing::Test {
    void TearDown() override
    {
        sk2_settings_reset();
    }
};

int signed_step(int now, int before, int modulo)
{
    int d = (now - before) % modulo;
    if (d >= modulo / 2)
        d -= modulo;
    if (d < -modulo / 2)
        d += modulo;
    return d;
}

TEST_F(Sk2Scenes, SplitBandsFollowTheCamera)
{
    ASSERT_TRUE(boot("present_split"));
    run_until_drawn();
    frame();
    const Sk2Scroll &S = *sk2_scroll_view();
    int cam_x = shown(0) | shown(1) << 8, cam_y = shown(2);
    const int64_t total_x = S.camera_x, total_y = S.camera_y, jumps = S.jumps;
    int moved_x = 0, moved_y = 0, jump_frames = 0, walked = 0;
    for (int f = 0; f < 240; f++) {
        frame();
        const int x = shown(0) | shown(1) << 8, y = shown(2);
        const int dx = signed_step(x, cam_x, 512), dy = signed_step(y, cam_y, 240);
        cam_x = x;
        cam_y = y;
        ASSERT_EQ(2, S.band_count) << "frame " << f;
        EXPECT_EQ(31, S.bands[1].start) << "frame " << f;
        EXPECT_EQ(0, S.step_x[0]) << f;
        EXPECT_EQ(0, S.step_y[0]) << f;
        ASSERT_EQ(1, S.main_band);
        if (std::abs(dy) >= 9) {
            // The jump: counted once, no step, the Y smoother restarts.
            jump_frames++;
            EXPECT_EQ(1, S.fresh[1]);
            EXPECT_EQ(0, S.main_step_y);
            EXPECT_EQ(0.0, S.band_y[1].target);
            continue;
        }
        ASSERT_EQ(dx, S.main_step_x) << "frame " << f;
        ASSERT_EQ(dy, S.main_step_y) << "frame " << f;
        moved_x += dx;
        moved_y += dy;
        walked += dx != 0;
    }
    EXPECT_EQ(1, jump_frames);
    EXPECT_EQ(128, walked);
    EXPECT_EQ(jumps + 1, S.jumps);
    EXPECT_EQ(total_x + moved_x, S.camera_x);
    EXPECT_EQ(total_y + moved_y, S.camera_y);
    EXPECT_EQ(0, moved_x);
    EXPECT_EQ(60, moved_y);
}

// The shake scene: X 100 at rest, then swings of 4, 1 and 9 pixels.
TEST_F(Sk2Scenes, ShakeHoldsSwingsOfFourOnly)
{
    ASSERT_TRUE(boot("present_shake"));
    run_until_drawn();
    const Sk2Scroll &S = *sk2_scroll_view();
    // swing_frame counts from the swing's first frame away from 100 (its
    // segment's second); rest counts frames at 100 since the last away.
    int swing = 0, swing_frame = 0, rest = 0, lapsed_after = -1;
    int held_frames[10] = {};
    for (int f = 0; f < 200; f++) {
        frame();
        const int x = shown(0);
        if (x != 100 && x - 100 != swing) {
            swing = x - 100;
            swing_frame = 0;
        }
        rest = x == 100 ? rest + 1 : 0;
        if (swing)
            swing_frame++;
        const int hold = S.hold[120];
        if (swing == 4) {
            // Steady from the swing's third frame, then 61 frames at rest.
            if (swing_frame >= 2 && rest < 61) {
                ASSERT_EQ(100, S.steady_x[120]) << f << " rest " << rest;
            }
            if (hold)
                held_frames[4]++;
            if (rest == 61 && lapsed_after < 0) {
                EXPECT_EQ(0, hold);
                lapsed_after = rest;
            } else if (swing_frame >= 2 && rest < 61) {
                ASSERT_EQ(1, hold) << f;
            }
        } else if (swing) {
            held_frames[std::abs(swing)] += hold;
            EXPECT_EQ(x, S.steady_x[120]) << f;
        }
        // The steps come from the steady X: none while the hold lasts.
        if (hold) {
            EXPECT_EQ(0, S.main_step_x) << f;
        }
    }
    EXPECT_EQ(61, lapsed_after);
    EXPECT_GT(held_frames[4], 60);
    EXPECT_EQ(0, held_frames[1]);
    EXPECT_EQ(0, held_frames[9]);
}

} // namespace
