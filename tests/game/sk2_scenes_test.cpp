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
#include "cyc_state.h"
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

// The runner's order: options (the scroll log opens with its header), the
// image, power-on, then the module's power-on hook.
bool boot(const char *fixture, const std::string &scroll_log = "")
{
    sk2_settings_reset();
    if (!scroll_log.empty() && !sk2_option_set(nullptr, "--scroll-log", scroll_log.c_str()))
        return false;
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

// The scroll fixture with Y run through the attribute rows of the lower
// nametables: the top lines read up to 495, then go on at 240 (row 0 of the
// same nametable), and the whole picture stays one band.
TEST_F(Sk2Scenes, ScrollThroughTheAttributeRowsKeepsOneBand)
{
    ASSERT_TRUE(boot("ppu_scroll_attr"));
    run_until_drawn();
    const Sk2Scroll &S = *sk2_scroll_view();
    int attribute_frames = 0;
    for (int f = 0; f < 40; f++) {
        frame();
        ASSERT_EQ(1, S.band_count) << "frame " << f;
        ASSERT_EQ(0, S.main_band);
        attribute_frames += cyc_ppu_line_scroll_y(0) >= 480;
    }
    EXPECT_GE(attribute_frames, 10);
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

enum { WALKER = 0, SHOT = 4, TWIN_A = 5, TWIN_B = 6, JUMPER = 7, METERS = 8, LINE = 13 };

TEST_F(Sk2Scenes, ObjectsTrackedAndGhosted)
{
    ASSERT_TRUE(boot("present_objects"));
    run_until_drawn();
    frame();
    const Sk2Tracking &T = *sk2_tracking_view();
    const uint8_t *oam = cyc_ppu_oam();
    int walk_frames = 0, stand_frames = 0, twin_frames = 0, jumps = 0, ghosts = 0, absences = 0;
    int walk_x = shown(0), twin_x = shown(4), jump_x = shown(5);
    bool shot_before = false, shot_was_shown = false;
    int missing_run = 0;
    for (int f = 0; f < 230; f++) {
        frame();
        ASSERT_EQ(1, sk2_scroll_view()->band_count);
        const int dx = (int8_t)shown(1);
        ASSERT_EQ(walk_x + dx, shown(0) + (shown(0) < walk_x + dx - 128 ? 256 : 0)) << f;
        walk_x = shown(0);
        const bool movers = shown(4) != twin_x;
        if (dx != 0) {
            walk_frames++;
            for (int k = 0; k < 4; k++) {
                ASSERT_EQ(1, T.slots[WALKER + k].tracked) << f << " sprite " << k;
                ASSERT_EQ(dx, T.slots[WALKER + k].move_x) << f << " sprite " << k;
                ASSERT_EQ(0, T.slots[WALKER + k].move_y) << f;
            }
            ASSERT_EQ(4, T.moving) << f;
        } else if (!movers) {
            stand_frames++;
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(0, T.slots[WALKER + k].move_x) << f;
            ASSERT_EQ(0, T.moving) << f;
        }
        // The ten sprites of the line swap slots every frame, never moving.
        for (int k = 0; k < 10; k++) {
            ASSERT_EQ(1, T.slots[LINE + k].tracked) << f << " slot " << LINE + k;
            ASSERT_EQ(0, T.slots[LINE + k].move_x) << f;
            ASSERT_EQ(0, T.slots[LINE + k].move_y) << f;
        }
        for (int k = 0; k < 5; k++) {
            ASSERT_TRUE(sk2_is_meter(oam + (METERS + k) * 4));
            ASSERT_EQ(0, T.slots[METERS + k].move_x) << f;
        }
        if (movers) {
            twin_frames++;
            // Neither twin continues the other: both move with the pair.
            EXPECT_EQ(shown(4) - twin_x, T.slots[TWIN_A].move_x) << f;
            EXPECT_EQ(shown(4) - twin_x, T.slots[TWIN_B].move_x) << f;
            const int jump = shown(5) - jump_x;
            if (jump == 11) {
                jumps++;
                EXPECT_EQ(0, T.slots[JUMPER].tracked) << f; // a new track
            } else {
                EXPECT_EQ(1, T.slots[JUMPER].tracked) << f;
                EXPECT_EQ(jump, T.slots[JUMPER].move_x) << f;
            }
        }
        twin_x = shown(4);
        jump_x = shown(5);

        // The shot: no ghost on its first absence, one on every later
        // absence after a shown frame, none on the second of two missing.
        const bool shot = shown(3);
        int shot_ghosts = 0;
        for (int g = 0; g < T.ghost_count; g++) {
            ASSERT_EQ(0x20, T.ghosts[g].tile) << f;
            EXPECT_LE(std::abs(T.ghosts[g].x - shown(2)), 1) << f;
            shot_ghosts++;
        }
        if (shot) {
            missing_run = 0;
            EXPECT_EQ(0, shot_ghosts) << f;
        } else if (shot_was_shown) {
            missing_run++;
            if (missing_run == 1)
                absences++;
            const bool expected = missing_run == 1 && absences > 1 && shot_before;
            EXPECT_EQ(expected ? 1 : 0, shot_ghosts) << f << " absence " << absences << " run " << missing_run;
            ghosts += shot_ghosts;
        }
        shot_was_shown = shot_was_shown || shot;
        shot_before = shot;
    }
    EXPECT_EQ(96, walk_frames);
    EXPECT_GT(stand_frames, 20);
    EXPECT_EQ(60, twin_frames);
    EXPECT_EQ(1, jumps);
    EXPECT_GT(absences, 20);
    EXPECT_EQ(absences - 1, ghosts); // all but the first
}

// Nine splits: no bands on that frame (and while their boundaries
// linger), the tracking starts afresh, and the bands come back new.
TEST_F(Sk2Scenes, CinemaNineSplits)
{
    ASSERT_TRUE(boot("present_cinema"));
    run_until_drawn();
    const Sk2Scroll &S = *sk2_scroll_view();
    const Sk2Tracking &T = *sk2_tracking_view();
    int split_frame = -1;
    for (int f = 0; f < 100; f++) {
        frame();
        if (shown(0)) {
            split_frame = f;
            EXPECT_EQ(0, S.band_count);
            EXPECT_EQ(-1, S.main_band);
            ASSERT_EQ(2, T.track_count);
            for (int t = 0; t < T.track_count; t++) {
                EXPECT_EQ(0, T.tracks[t].age);
                EXPECT_EQ(0, T.tracks[t].sx.initialised);
            }
            for (const Sk2SlotResult &r : T.slots)
                EXPECT_EQ(0, r.tracked);
        } else if (split_frame < 0) {
            ASSERT_EQ(1, S.band_count) << f;
            ASSERT_EQ(1, T.slots[1].tracked) << f;
            ASSERT_EQ(1, T.slots[1].move_x) << f;
        } else if (f - split_frame <= 30) {
            ASSERT_EQ(0, S.band_count) << f;
            ASSERT_EQ(0, T.slots[1].tracked) << f;
        } else if (f - split_frame == 31) {
            ASSERT_EQ(1, S.band_count) << f;
            EXPECT_EQ(1, S.fresh[0]);
            // Matched again from the fresh tracks.
            EXPECT_EQ(1, T.slots[1].tracked);
            EXPECT_EQ(1, T.slots[1].move_x);
        } else {
            ASSERT_EQ(1, S.band_count) << f;
            EXPECT_EQ(0, S.fresh[0]) << f;
        }
    }
    EXPECT_GT(split_frame, 0);
}

// Every smoother the renderer may read, after every frame of every scene:
// the drawn position never passes the game's.
void expect_never_passes(const Sk2Smoother &s, const char *what, int f)
{
    const double lag = s.target - s.smoothed;
    for (double t : {0.0, 0.25, 0.5, 0.75, 0.999}) {
        const double off = s.target - (s.smoothed + t * s.velocity);
        ASSERT_TRUE(lag == 0 ? off == 0 : (off * lag >= 0 && std::fabs(off) <= std::fabs(lag)))
            << what << " frame " << f << " t " << t << " lag " << lag << " offset " << off;
    }
}

TEST_F(Sk2Scenes, DrawnCameraNeverPassesTheGame)
{
    for (const char *scene : {"present_split", "present_shake", "present_objects", "present_cinema"}) {
        for (int easing : {0, 1}) {
            ASSERT_TRUE(boot(scene));
            sk2_settings.live.camera_easing = easing;
            for (int f = 0; f < 250; f++) {
                frame();
                const Sk2Scroll &S = *sk2_scroll_view();
                const Sk2Tracking &T = *sk2_tracking_view();
                for (int b = 0; b < S.band_count; b++) {
                    expect_never_passes(S.band_x[b], scene, f);
                    expect_never_passes(S.band_y[b], scene, f);
                }
                for (const Sk2SlotResult &r : T.slots) {
                    expect_never_passes(r.sx, scene, f);
                    expect_never_passes(r.sy, scene, f);
                }
            }
        }
    }
}

// The scroll log of every scene against its golden text.
// SK2_GOLDEN_OUT=<folder> writes the logs there instead.
TEST_F(Sk2Scenes, ScrollLogGoldens)
{
    const struct {
        const char *scene;
        int frames;
    } cases[] = {{"split", 250}, {"shake", 190}, {"objects", 240}, {"cinema", 110}};
    TempDir dir;
    const char *out = getenv("SK2_GOLDEN_OUT");
    for (const auto &c : cases) {
        const std::string name = std::string(c.scene) + "_scroll.txt";
        const std::string path = out ? std::string(out) + "/" + name : dir / name;
        ASSERT_TRUE(boot((std::string("present_") + c.scene).c_str(), path));
        for (int f = 0; f < c.frames; f++)
            frame();
        sk2_settings_reset(); // closes the log
        if (!out) {
            EXPECT_EQ(slurp(std::string(CYC_GAME_GOLDEN_DIR) + "/" + name), slurp(path)) << c.scene;
        }
    }
}

// A loaded state writes its line with the running counter; the bands and
// tracks start afresh (nothing smoothed across the load).
TEST_F(Sk2Scenes, StateLoadedLineAndFreshBands)
{
    TempDir dir;
    ASSERT_TRUE(boot("present_split", dir / "scroll.txt"));
    for (int f = 0; f < 30; f++)
        frame();
    uint8_t *state = nullptr;
    size_t length = 0;
    char error[256] = "";
    ASSERT_TRUE(cyc_state_serialize(&state, &length, error, sizeof error)) << error;
    for (int f = 0; f < 20; f++)
        frame();
    const Sk2Scroll &S = *sk2_scroll_view();
    ASSERT_EQ(0, S.fresh[1]);
    ASSERT_NE(0, S.main_step_x);
    const int64_t jumps = S.jumps;
    ASSERT_TRUE(cyc_state_load(state, length, error, sizeof error)) << error;
    free(state);
    cyc_game_module_state_loaded();
    EXPECT_EQ(0, S.band_count);
    EXPECT_EQ(0, sk2_tracking_view()->track_count);
    EXPECT_EQ(1, sk2_frame.stale);
    frame();
    EXPECT_EQ(2, S.band_count);
    EXPECT_EQ(1, S.fresh[1]);
    EXPECT_EQ(0, S.main_step_x);
    EXPECT_EQ(jumps + 1, S.jumps);
    for (const Sk2SlotResult &r : sk2_tracking_view()->slots)
        EXPECT_EQ(0, r.tracked);
    frame();
    EXPECT_EQ(0, S.fresh[1]);
    sk2_settings_reset();

    const std::string log = slurp(dir / "scroll.txt");
    EXPECT_EQ(0u, log.find("# frame  sprites"));
    EXPECT_NE(std::string::npos, log.find("\n# power on\n     0  "));
    const size_t at = log.find("\n    49  ");
    ASSERT_NE(std::string::npos, at);
    const size_t loaded = log.find("\n# state loaded at frame 50\n    50  ", at);
    EXPECT_NE(std::string::npos, loaded) << log.substr(at, 400);
}

} // namespace
