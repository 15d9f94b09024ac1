// Flashes, water and clouds, the frame preparation and the picture renderer
// on the colour and motion scenes, driven as the window drives the module:
// a frame, the frame end, then sk2_set_phase and sk2_picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "../machine/ppu_test_machine.h"
#include "../runner/temp_dir.h"
#include "cyc_mods.h"
#include "image_writers.h"
#include "ppu_readouts.h"
#include "sk2_module.h"
#include "view.h"

namespace
{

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

const uint32_t *picture(int *w = nullptr, int *h = nullptr)
{
    int pw = 0, ph = 0;
    const uint32_t *p = sk2_picture(nullptr, &pw, &ph);
    if (w)
        *w = pw;
    if (h)
        *h = ph;
    return p;
}

struct Sk2Colours : testing::Test {
    void TearDown() override
    {
        sk2_settings_reset();
    }
};

uint32_t colour(int c)
{
    return cyc_ppu_colour_argb(c) & 0xFFFFFF;
}

uint32_t toward_white(int c, double k)
{
    return sk2_blend_toward(cyc_ppu_colour_argb(c), cyc_ppu_colour_argb(0x30), k) & 0xFFFFFF;
}

// A backdrop pixel of the palette scene (colour 0 of the stripes).
enum { BACKDROP_AT = 120 * SK2_W + 16 };

// The glow after a single flash frame r frames back (0 the flash).
double expected_glow(int r)
{
    if (r <= 1)
        return (r + 1) / 12.0;
    if (r <= 10)
        return 0.25;
    const double g = 0.25 - (r - 10) / 32.0;
    return g > 0 ? g : 0;
}

// The palette scene under every flash setting: the backdrop pixel of the
// module's picture frame by frame.
TEST_F(Sk2Colours, FlashesPerSetting)
{
    for (int setting = 0; setting < 4; setting++) {
        SCOPED_TRACE(setting);
        ASSERT_TRUE(boot("present_palette"));
        sk2_settings.live.flash_soften = setting;
        int run = 0, since_single = -1, singles = 0, long_seen = 0, colourless = 0;
        uint32_t before[SK2_PIXELS];
        for (int f = 0; f < 330; f++) {
            memcpy(before, sk2_pictures.background, sizeof before);
            frame();
            ASSERT_NE(nullptr, picture()) << f;
            if (f == 0)
                continue; // the background layer completes with the second frame
            ASSERT_EQ(1, sk2_prep.prepared) << f;
            const int backdrop = cyc_ppu_palette_entry(0);
            const bool grey = backdrop == 0x30 && cyc_ppu_palette_entry(1) == 0x00;
            run = backdrop == 0x30 ? run + 1 : 0;
            const uint32_t px = sk2_pictures.module[BACKDROP_AT] & 0xFFFFFF;
            const Sk2Flash &F = sk2_flash;
            if (run >= 13) {
                // The 13th frame on: a new backdrop, shown as it is.
                long_seen++;
                EXPECT_EQ(0, F.in_progress) << f;
                EXPECT_EQ(0x30, F.normal) << f;
                EXPECT_EQ(colour(0x30), px) << f;
                continue;
            }
            if (run == 1 && !grey && f < 150)
                since_single = 0, singles++;
            else if (since_single >= 0)
                since_single++;
            if (grey) {
                // The colourless flash: the picture before it comes back.
                colourless++;
                EXPECT_EQ(1, F.pre_usable) << f;
                for (int i = 0; i < SK2_PIXELS; i += 97) {
                    const uint32_t got = sk2_pictures.background[i] & 0xFFFFFF;
                    if (setting == 3 || (setting == 2 && sk2_pictures.opaque[i])) {
                        ASSERT_EQ(before[i] & 0xFFFFFF, got) << f << " pixel " << i;
                    }
                }
                continue;
            }
            if (run > 0) {
                EXPECT_EQ(1, F.in_progress) << f;
                const uint32_t want[4] = {colour(0x30), toward_white(0x0F, 0.35), toward_white(0x0F, F.glow),
                                          colour(0x0F)};
                EXPECT_EQ(want[setting], px) << f;
            } else if (setting == 2 && since_single >= 0 && since_single < 40) {
                EXPECT_DOUBLE_EQ(expected_glow(since_single), F.glow) << f << " after " << since_single;
                EXPECT_EQ(toward_white(0x0F, F.glow), px) << f;
            } else if (setting != 2) {
                EXPECT_EQ(colour(backdrop), px) << f;
            }
        }
        EXPECT_EQ(3, singles);
        EXPECT_EQ(8, long_seen);
        EXPECT_EQ(1, colourless);
        // Entry 13 changed on frames 300, 304 and 324: the period of the
        // second change (4), kept for the third (20 later).
        EXPECT_EQ(4, sk2_prep.fade_period);
        EXPECT_TRUE(sk2_prep.fade_valid);
    }
}

// One pixel of entries 5 (sub-palette 1, upper half) and 9 (sub-palette 2,
// lower half): colour 1 of the stripes.
enum { WATER_AT = 50 * SK2_W + 42, ONCE_AT = 150 * SK2_W + 42 };

bool meters_shown(void)
{
    const uint8_t *oam = cyc_ppu_oam();
    for (int s = 0; s < 64; s++)
        if (oam[s * 4] <= 238 && sk2_is_meter(oam + s * 4))
            return true;
    return false;
}

TEST_F(Sk2Colours, WaterSoftenedWithTheMeters)
{
    ASSERT_TRUE(boot("present_water"));
    int softened = 0, plain = 0;
    for (int f = 0; f < 320; f++) {
        frame();
        ASSERT_NE(nullptr, picture());
        if (f < 4)
            continue; // the palette is loaded in the third frame
        ASSERT_EQ(1, sk2_prep.prepared) << f;
        const Sk2Water &W = sk2_water;
        // The once-changed entry (frame 50): never, also in the first 90.
        ASSERT_EQ(0, W.soften[9]) << f;
        EXPECT_EQ(cyc_ppu_palette_argb(9) & 0xFFFFFF, sk2_pictures.module[ONCE_AT] & 0xFFFFFF) << f;
        if (f < 25)
            continue; // three changes first
        const bool meter = meters_shown();
        for (int e = 5; e <= 7; e++)
            ASSERT_EQ(meter ? 1 : 0, W.soften[e]) << f << " entry " << e;
        const uint32_t px = sk2_pictures.module[WATER_AT];
        if (meter) {
            softened++;
            EXPECT_EQ(W.softened[5] & 0xFFFFFF, px & 0xFFFFFF) << f;
            EXPECT_NE(cyc_ppu_palette_argb(5) & 0xFFFFFF, px & 0xFFFFFF) << f;
        } else {
            plain++;
            EXPECT_EQ(cyc_ppu_palette_argb(5) & 0xFFFFFF, px & 0xFFFFFF) << f;
        }
    }
    EXPECT_GT(softened, 200);
    EXPECT_EQ(60, plain);
}

// Still: the softened pixels hold while the game's picture cycles under
// them; As the game: the plain composition.
TEST_F(Sk2Colours, WaterStillAndAsTheGame)
{
    ASSERT_TRUE(boot("present_water"));
    sk2_settings.live.flowing_colours = 2;
    uint32_t held = 0;
    std::set<uint32_t> engine;
    for (int f = 0; f < 320; f++) {
        frame();
        ASSERT_NE(nullptr, picture());
        if (f < 170)
            continue; // the meters show again from 160 on
        const uint32_t px = sk2_pictures.module[WATER_AT];
        if (!held)
            held = px;
        ASSERT_EQ(held, px) << f;
        engine.insert(sk2_pictures.engine[WATER_AT]);
    }
    EXPECT_EQ(3u, engine.size());

    ASSERT_TRUE(boot("present_water"));
    sk2_settings.live.flowing_colours = 0;
    for (int f = 0; f < 200; f++) {
        frame();
        ASSERT_NE(nullptr, picture());
        if (!sk2_prep.prepared)
            continue;
        for (int i = 0; i < SK2_PIXELS; i++)
            ASSERT_EQ(sk2_pictures.engine[i] & 0xFFFFFF, sk2_pictures.module[i] & 0xFFFFFF) << f << " pixel " << i;
    }
}

// Frames 60 and 70 of the scene fail the self-check (520 pixels): the
// engine's picture shows for 30 frames after each, the second restarting
// the 30. The performance log gets a CHECK line and a PPM pair for each.
TEST_F(Sk2Colours, FailedCheckFallsBackFor30Frames)
{
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(dir.path.c_str()));
    setenv("SK2_PERF_LOG", (dir / "perf.txt").c_str(), 1);
    ASSERT_TRUE(boot("present_midwrite"));
    std::vector<int> failed;
    int engine_frames = 0;
    for (int f = 0; f < 120; f++) {
        frame();
        ASSERT_NE(nullptr, picture());
        if (sk2_prep.fallback == 30)
            failed.push_back(f);
        if (f < 2)
            continue;
        const bool fallback = !failed.empty() && f - failed.back() < 30;
        ASSERT_EQ(fallback ? 0 : 1, sk2_prep.prepared) << f;
        engine_frames += fallback;
    }
    ASSERT_EQ(2u, failed.size());
    EXPECT_EQ(10, failed[1] - failed[0]);
    EXPECT_EQ(40, engine_frames);
    sk2_settings_reset(); // closes the log
    unsetenv("SK2_PERF_LOG");
    ASSERT_EQ(0, chdir(cwd));

    const std::string log = slurp(dir / "perf.txt");
    size_t at = log.find("CHECK frame ");
    ASSERT_NE(std::string::npos, at) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // The eight sprites (130 of their pixels over the backdrop) and sprite
    // 0's top line.
    EXPECT_NE(std::string::npos, line.find(" bad 520 backdrop 130 sprite 520 rows/30: 512 0 0 8 0 0 0 0 first (16,20) "
                                           "ours C63500 nes FFCCAB pal 16162730"))
        << line;
    EXPECT_NE(std::string::npos, line.find(" mask 00 fl 0/0/2")) << line;
    // The second failure, 10 frames later, is too close for a report.
    EXPECT_EQ(std::string::npos, log.find("CHECK frame ", at + 1));
    EXPECT_EQ("", slurp(dir / "sk2check-1-ours.ppm"));
    for (const char *name : {"sk2check-0-ours.ppm", "sk2check-0-nes.ppm"}) {
        const std::string ppm = slurp(dir / name);
        EXPECT_EQ(15u + SK2_PIXELS * 3, ppm.size()) << name;
        EXPECT_EQ(0u, ppm.find("P6\n256 240\n255\n")) << name;
    }
    // The summary lines: one per 60 timed calls, none drawn at rate 0.
    at = log.find("frame ");
    ASSERT_NE(std::string::npos, at);
    EXPECT_NE(std::string::npos, log.find(": pictures 0 | draw avg 0.00 max 0.00 ms (fade 0.00) | prepare avg "));
    EXPECT_NE(std::string::npos, log.find("| rows/pic 0 sprite px/pic 0 slots/pic 0 | prepare ok 0 grab 0 cinema 0"));
}

// A frame of nine splits shows the engine's picture.
TEST_F(Sk2Colours, CinemaShowsTheEnginePicture)
{
    ASSERT_TRUE(boot("present_cinema"));
    int cinema = 0;
    for (int f = 0; f < 60; f++) {
        frame();
        ASSERT_NE(nullptr, picture());
        if (f < 2)
            continue;
        uint8_t splits = 0;
        cyc_machine_peek(0x10, &splits);
        cinema += splits;
        ASSERT_EQ(splits ? 0 : 1, sk2_prep.prepared) << f;
    }
    EXPECT_EQ(1, cinema);
}

// The picture scaled by K from a 256 x 240 source under the live crop.
bool scaled_from(const uint32_t *out, int w, int h, const uint32_t *source)
{
    const Sk2Values &v = sk2_settings.live;
    const int k = v.present_scale, left = v.crop[SK2_CROP_LEFT], top = v.crop[SK2_CROP_TOP];
    if (w != (SK2_W - left - v.crop[SK2_CROP_RIGHT]) * k || h != (SK2_H - top - v.crop[SK2_CROP_BOTTOM]) * k)
        return false;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            if (out[r * w + c] != source[(top + r / k) * SK2_W + left + c / k])
                return false;
    return true;
}

// At 60 with nothing to redraw (flicker kept, water as the game, no shake)
// the engine's picture shows, scaled; with no sprite flicker the module's.
TEST_F(Sk2Colours, SixtyWithNothingToRedrawShowsTheEngine)
{
    ASSERT_TRUE(boot("present_split"));
    sk2_settings.live.no_sprite_limit = 0;
    sk2_settings.live.flowing_colours = 0;
    for (int f = 0; f < 40; f++) {
        frame();
        int w = 0, h = 0;
        const uint32_t *p = picture(&w, &h);
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(0, sk2_prep.prepared) << f;
        ASSERT_TRUE(scaled_from(p, w, h, sk2_pictures.engine)) << f;
    }
    sk2_settings.live.no_sprite_limit = 1;
    sk2_mark_stale();
    int w = 0, h = 0;
    const uint32_t *p = picture(&w, &h);
    ASSERT_EQ(1, sk2_prep.prepared);
    EXPECT_TRUE(scaled_from(p, w, h, sk2_pictures.module));
}

TEST_F(Sk2Colours, PictureSizesAndNull)
{
    ASSERT_TRUE(boot("present_split"));
    for (int f = 0; f < 5; f++)
        frame();
    int w = 0, h = 0;
    ASSERT_NE(nullptr, picture(&w, &h));
    EXPECT_EQ(240 * 4, w);
    EXPECT_EQ(224 * 4, h);
    // The window maps mouse and Zapper positions through the geometry.
    int left = -1, top = -1, k = -1;
    ASSERT_EQ(1, sk2_picture_geometry(nullptr, &left, &top, &k));
    EXPECT_EQ(8, left);
    EXPECT_EQ(8, top);
    EXPECT_EQ(4, k);
    sk2_settings.live.present_scale = 6;
    sk2_settings.live.crop[SK2_CROP_LEFT] = sk2_settings.live.crop[SK2_CROP_RIGHT] = 64;
    ASSERT_NE(nullptr, picture(&w, &h));
    EXPECT_EQ(768, w);
    EXPECT_EQ(224 * 6, h);
    ASSERT_EQ(1, sk2_picture_geometry(nullptr, &left, &top, &k));
    EXPECT_EQ(64, left);
    EXPECT_EQ(8, top);
    EXPECT_EQ(6, k);
    sk2_settings.live.present_rate = 240;
    frame();
    ASSERT_NE(nullptr, picture(&w, &h));
    EXPECT_EQ(768, w);

    sk2_settings.plain = 1;
    EXPECT_EQ(nullptr, picture());
    EXPECT_EQ(0, sk2_picture_geometry(nullptr, &left, &top, &k));
    sk2_settings.plain = 0;

    // A wide view: every frame a grab failure, and null (not the last
    // 256 x 240 copy), so the window shows the engine's own picture.
    cyc_view_mode_set(CYC_VIEW_16_9);
    for (int f = 0; f < 3; f++) {
        frame();
        EXPECT_EQ(nullptr, picture()) << f;
        EXPECT_EQ(1, sk2_prep.grab_failed);
    }
    cyc_view_mode_set(CYC_VIEW_STOCK);
    frame();
    EXPECT_NE(nullptr, picture());
}

int floor_div(int a, int k)
{
    return a >= 0 ? a / k : -((-a + k - 1) / k);
}

// Output row r as the renderer must draw it from the current background
// picture: source line from the band's vertical offset, columns shifted by
// the rounded K times its horizontal offset.
void expect_band_row(const uint32_t *out, int w, int r, int band, double t)
{
    const Sk2Values &v = sk2_settings.live;
    const Sk2Scroll &S = *sk2_scroll_view();
    const int k = v.present_scale, left = v.crop[SK2_CROP_LEFT], top = v.crop[SK2_CROP_TOP];
    const int d = (int)std::lround(sk2_smoother_offset(&S.band_y[band], t) * k);
    const int s = (int)std::lround(sk2_smoother_offset(&S.band_x[band], t) * k);
    int src = floor_div(r + top * k - d, k);
    const int last = band + 1 < S.band_count ? S.bands[band + 1].start - 1 : SK2_H - 1;
    src = std::clamp(src, (int)S.bands[band].start, last);
    const uint32_t *current = sk2_history_picture(-1, nullptr, nullptr);
    for (int c = 0; c < w; c++) {
        const int x = std::clamp(floor_div(left * k - s + c, k), 0, SK2_W - 1);
        ASSERT_EQ(current[src * SK2_W + x], out[r * w + c]) << "row " << r << " column " << c << " t " << t;
    }
}

// The split scene at 240 pictures per second, driven as the window drives
// it: the status bar still, the playfield where its smoother is at each t.
TEST_F(Sk2Colours, SplitBandsGlideAt240)
{
    ASSERT_TRUE(boot("present_split"));
    sk2_settings.live.present_rate = 240;
    const Sk2Scroll &S = *sk2_scroll_view();
    int moving = 0;
    for (int f = 0; f < 200; f++) {
        frame();
        if (f < 10)
            continue;
        ASSERT_EQ(1, sk2_prep.prepared) << f;
        ASSERT_EQ(2, S.band_count);
        std::set<int> shifts;
        for (double t : {0.0, 0.25, 0.5, 0.75}) {
            sk2_set_phase(nullptr, t);
            int w = 0, h = 0;
            const uint32_t *out = picture(&w, &h);
            ASSERT_NE(nullptr, out);
            const int k = 4;
            // Status bar lines 8..29 (sprite 0 starts on 30): never shifted.
            for (int r = 0; r < (30 - 8) * k; r += 3)
                expect_band_row(out, w, r, 0, t);
            for (int r = (48 - 8) * k; r < h; r += 37)
                expect_band_row(out, w, r, 1, t);
            shifts.insert((int)std::lround(sk2_smoother_offset(&S.band_x[1], t) * k) * 1000 +
                          (int)std::lround(sk2_smoother_offset(&S.band_y[1], t) * k));
            if (HasFatalFailure())
                return;
        }
        moving += shifts.size() > 1;
    }
    EXPECT_GT(moving, 100);
}

// The walker (four sprites at Y 120) drawn where its glide puts it; the
// meters where the game put them, at every t.
TEST_F(Sk2Colours, WalkerGlidesMetersStay)
{
    ASSERT_TRUE(boot("present_objects"));
    sk2_settings.live.present_rate = 240;
    const int k = 4, left = 8, top = 8;
    const uint32_t walker = cyc_ppu_colour_argb(0x06), meter = cyc_ppu_colour_argb(0x09);
    int glided = 0;
    for (int f = 0; f < 140; f++) {
        frame();
        if (f < 10)
            continue;
        const uint8_t *oam = sk2_prep.capture.oam;
        const Sk2SlotResult &slot = sk2_tracking_view()->slots[0];
        for (double t : {0.0, 0.3, 0.6, 0.9}) {
            sk2_set_phase(nullptr, t);
            int w = 0, h = 0;
            const uint32_t *out = picture(&w, &h);
            ASSERT_NE(nullptr, out);
            // The main band does not move: the glide is the sprite's own.
            double gx = slot.sx.initialised ? sk2_smoother_offset(&slot.sx, t) : slot.move_x * (1 - t);
            gx = std::clamp(gx, -8.0, 8.0);
            const int x0 = (oam[3] + 2) * k + (int)std::lround(-gx * k) - left * k;
            const int y0 = (oam[0] + 1) * k - top * k;
            glided += std::lround(-gx * k) != 0;
            // Row 0 of tile $10: columns 2-7 opaque in colour 1.
            ASSERT_EQ(walker, out[y0 * w + x0]) << f << " t " << t;
            ASSERT_NE(walker, out[y0 * w + x0 - 1]) << f << " t " << t;
            ASSERT_NE(walker, out[(y0 - 1) * w + x0]) << f << " t " << t;
            // Meter cell at (16, 24): row 0 columns 1-6 in colour 1.
            const int mx = (16 + 1 - left) * k, my = (24 + 1 - top) * k;
            ASSERT_EQ(meter, out[my * w + mx]) << f;
            ASSERT_NE(meter, out[my * w + mx - 1]) << f;
        }
    }
    EXPECT_GT(glided, 100);
}

// At 60 with screen shake off the scenery holds still under the swings of
// 4 pixels; as the game, it shakes.
TEST_F(Sk2Colours, ShakeHeldStillAtSixty)
{
    for (int shake : {0, 1}) {
        ASSERT_TRUE(boot("present_shake"));
        sk2_settings.live.screen_shake = shake;
        std::vector<uint32_t> rest;
        int held = 0, differing = 0;
        for (int f = 0; f < 40; f++) {
            frame();
            int w = 0, h = 0;
            const uint32_t *out = picture(&w, &h);
            ASSERT_NE(nullptr, out);
            uint8_t x = 0;
            cyc_machine_peek(0x10, &x);
            if (f == 6)
                rest.assign(out, out + w * h);
            if (f < 14)
                continue;
            const bool same = std::equal(rest.begin(), rest.end(), out);
            if (x != 100 && sk2_scroll_view()->hold[120]) {
                held++;
                if (shake == 0) {
                    ASSERT_TRUE(same) << f;
                }
            }
            differing += !same && (x == 100 || sk2_scroll_view()->hold[120]);
        }
        EXPECT_GT(held, 5);
        if (shake == 0)
            EXPECT_EQ(0, differing);
        else
            EXPECT_GT(differing, 5);
    }
}

// While the camera moves up, the main band's bottom rows outside the clean
// area come from the history pictures (marked here), not repeated.
TEST_F(Sk2Colours, VerticalMotionTakesEdgeRowsFromHistory)
{
    ASSERT_TRUE(boot("present_split"));
    sk2_settings.live.present_rate = 240;
    const Sk2Scroll &S = *sk2_scroll_view();
    int checked = 0;
    for (int f = 0; f < 330; f++) {
        frame();
        if (S.main_step_y != -2 || S.since_vertical != 0)
            continue;
        for (int i = 0; i < SK2_HISTORY; i++) {
            const Sk2CameraState *cam = nullptr;
            uint32_t *p = (uint32_t *)sk2_history_picture(i, nullptr, &cam);
            ASSERT_TRUE(cam->valid);
            for (int line = 200; line < SK2_H; line++)
                for (int x = 0; x < SK2_W; x++)
                    p[line * SK2_W + x] = 0xFF000000u | (uint32_t)(i + 1) << 16 | (uint32_t)line;
        }
        const Sk2CameraState *now = nullptr;
        sk2_history_picture(-1, nullptr, &now);
        for (double t : {0.0, 0.5}) {
            sk2_set_phase(nullptr, t);
            int w = 0, h = 0;
            const uint32_t *out = picture(&w, &h);
            ASSERT_NE(nullptr, out);
            const int k = 4, d = (int)std::lround(sk2_smoother_offset(&S.band_y[1], t) * k);
            for (int r = h - 8 * k; r < h; r++) {
                const int src = std::min(floor_div(r + 8 * k - d, k), SK2_H - 1);
                if (src <= 223)
                    continue;
                const uint32_t px = out[r * w + w / 2];
                int want = -1, want_line = 0;
                for (int i = 0; i < SK2_HISTORY && want < 0; i++) {
                    const Sk2CameraState *cam = nullptr;
                    sk2_history_picture(i, nullptr, &cam);
                    const int64_t there = now->y + src - cam->y;
                    if (cam->valid && cam->jumps == now->jumps && cam->x == now->x && there >= 16 && there <= 223) {
                        want = i;
                        want_line = (int)there;
                    }
                }
                const uint32_t tag = px >> 16 & 0xFF;
                const bool marker = (px >> 8 & 0xFF) == 0 && tag >= 1 && tag <= SK2_HISTORY;
                if (want < 0) {
                    EXPECT_FALSE(marker) << f << " row " << r;
                    continue;
                }
                EXPECT_EQ(0xFF000000u | (uint32_t)(want + 1) << 16 | (uint32_t)want_line, px) << f << " row " << r;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

uint32_t fnv(const uint32_t *p, size_t count)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < count; i++)
        for (int b = 0; b < 32; b += 8)
            h = (h ^ ((p[i] >> b) & 0xFF)) * 16777619u;
    return h;
}

// Hashes of sk2_picture at fixed frames and phases per scene against
// golden/pictures.txt. SK2_GOLDEN_OUT=<folder> writes the file there
// instead; SK2_TEST_PICTURES=<folder> keeps the pictures as PNG files.
TEST_F(Sk2Colours, PictureGoldens)
{
    const struct {
        const char *scene;
        int rate, shots, flash;
        std::vector<int> frames;
    } cases[] = {
        {"split", 240, 0, 2, {40, 120, 200, 290}},
        {"shake", 0, 0, 2, {20, 40}},
        {"objects", 240, 1, 2, {40, 140, 160, 175}},
        {"water", 240, 0, 2, {30, 31, 32, 120}},
        {"palette", 0, 0, 2, {44, 50, 216, 264}},
        {"palette", 0, 0, 1, {44, 264}},
        {"cinema", 0, 0, 2, {43, 44}},
    };
    std::string text;
    for (const auto &c : cases) {
        ASSERT_TRUE(boot((std::string("present_") + c.scene).c_str()));
        sk2_settings.live.present_rate = c.rate;
        sk2_settings.live.steady_shots = c.shots;
        sk2_settings.live.flash_soften = c.flash;
        int f = 0;
        for (int at : c.frames) {
            while (f <= at) {
                frame();
                f++;
            }
            for (double t : c.rate > 60 ? std::vector<double>{0.0, 0.25, 0.5, 0.75} : std::vector<double>{0.0}) {
                sk2_set_phase(nullptr, t);
                int w = 0, h = 0;
                const uint32_t *p = picture(&w, &h);
                ASSERT_NE(nullptr, p);
                char line[128];
                snprintf(line, sizeof line, "%s rate %d flash %d frame %d t %.2f %dx%d %08x\n", c.scene, c.rate,
                         c.flash, at, t, w, h, fnv(p, (size_t)w * h));
                text += line;
                if (const char *dir = getenv("SK2_TEST_PICTURES")) {
                    char name[256];
                    snprintf(name, sizeof name, "%s/%s-%d-%d-%03d.png", dir, c.scene, c.flash, at, (int)(t * 100));
                    cyc_png_write(name, p, w, h);
                }
            }
        }
    }
    if (const char *out = getenv("SK2_GOLDEN_OUT")) {
        FILE *f = fopen((std::string(out) + "/pictures.txt").c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(text.c_str(), f);
        fclose(f);
        return;
    }
    EXPECT_EQ(slurp(std::string(CYC_GAME_GOLDEN_DIR) + "/pictures.txt"), text);
}

// A setting that restages the frame, changed while the second core runs the
// next frame: the in-between pictures keep drawing from the module's copies
// (the machine is not read while it runs); the frame end after it prepares
// again with the setting.
TEST_F(Sk2Colours, RestagedWhileTheFrameRunsKeepsTheCopies)
{
    ASSERT_TRUE(boot("present_split"));
    sk2_settings.live.present_rate = 240;
    for (int f = 0; f < 20; f++)
        frame();
    const RuntimeMenuItem *shake = nullptr;
    for (const RuntimeMenuItem &item : sk2_menu_items)
        if (item.id && !strcmp(item.id, "sk2.shake"))
            shake = &item;
    ASSERT_NE(nullptr, shake);
    sk2_set_phase(nullptr, 0.5);
    int w = 0, h = 0;
    const uint32_t *out = picture(&w, &h);
    ASSERT_NE(nullptr, out);
    const std::vector<uint32_t> before(out, out + (size_t)w * h);
    const uint64_t generation = sk2_prep.generation;

    // As the window's hand-off: the flag, then the frame on the machine.
    cyc_game_module_frame_begin();
    sk2_module.frame_running = 1;
    ASSERT_EQ(1, sk2_setting_set(nullptr, shake, 1));
    EXPECT_EQ(1, sk2_frame.stale);
    cyc_run_frame();
    for (double t : {0.5, 0.75}) {
        sk2_set_phase(nullptr, t);
        out = picture(&w, &h);
        ASSERT_NE(nullptr, out) << t;
        EXPECT_EQ(generation, sk2_prep.generation) << "prepared from the running machine at " << t;
    }
    sk2_set_phase(nullptr, 0.5);
    out = picture(&w, &h);
    ASSERT_NE(nullptr, out);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), out));
    sk2_module.frame_running = 0;
    cyc_game_module_frame_end();
    EXPECT_GT(sk2_prep.generation, generation);
    EXPECT_EQ(0, sk2_frame.stale);
    EXPECT_EQ(1, sk2_prep.prepared);
    out = picture(&w, &h);
    ASSERT_NE(nullptr, out);
    EXPECT_FALSE(std::equal(before.begin(), before.end(), out)) << "the scene scrolls: a new frame";
}

} // namespace
