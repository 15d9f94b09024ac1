// Flashes, water and clouds, the frame preparation and the picture renderer
// on the colour and motion scenes, driven as the window drives the module:
// a frame, the frame end, then sk2_set_phase and sk2_picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "../machine/ppu_test_machine.h"
#include "../runner/temp_dir.h"
#include "cyc_mods.h"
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
                    if (setting == 3 || (setting == 2 && sk2_pictures.opaque[i]))
                        ASSERT_EQ(before[i] & 0xFFFFFF, got) << f << " pixel " << i;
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
    sk2_settings.live.present_scale = 6;
    sk2_settings.live.crop[SK2_CROP_LEFT] = sk2_settings.live.crop[SK2_CROP_RIGHT] = 64;
    ASSERT_NE(nullptr, picture(&w, &h));
    EXPECT_EQ(768, w);
    EXPECT_EQ(224 * 6, h);
    sk2_settings.live.present_rate = 240;
    frame();
    ASSERT_NE(nullptr, picture(&w, &h));
    EXPECT_EQ(768, w);

    sk2_settings.plain = 1;
    EXPECT_EQ(nullptr, picture());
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

} // namespace
