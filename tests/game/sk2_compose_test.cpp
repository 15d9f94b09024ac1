// The module's plain reconstruction against the PPU's own picture on the
// sprite fixtures and the demo, the draw order, the ten-sprite band drawn
// whole, and golden hashes of the composed picture in both orders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "../machine/ppu_test_machine.h"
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

// One frame as the runner runs it: the frame, then the module's frame end.
void frame(void)
{
    cyc_game_module_frame_begin();
    cyc_run_frame();
    cyc_game_module_frame_end();
}

// SK2_TEST_PICTURES=<folder> keeps the composed pictures as PNG files.
void keep_picture(const char *name, const uint32_t *p)
{
    if (const char *dir = getenv("SK2_TEST_PICTURES"))
        cyc_png_write((std::string(dir) + "/" + name + ".png").c_str(), p, SK2_W, SK2_H);
}

uint32_t picture_hash(const uint32_t *p)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < SK2_PIXELS; i++)
        for (int b = 0; b < 24; b += 8)
            h = (h ^ ((p[i] >> b) & 0xFF)) * 16777619u;
    return h;
}

struct CheckRun {
    int frames = 0;
    long rows = 0;
    int short_frames = 0; // frames with a line left out
    std::set<int> masks;  // mask of line 100 seen
};

// Self-checks every frame from the second on; the first has no complete
// background layer yet.
void check_frames(int count, CheckRun *run)
{
    frame();
    int rows = -1;
    EXPECT_EQ(-1, sk2_self_check(&rows));
    for (int f = 1; f < count; f++) {
        frame();
        const int bad = sk2_self_check(&rows);
        ASSERT_EQ(0, bad) << "frame " << f << ", " << rows << " rows compared";
        ASSERT_GT(rows, 0);
        run->frames++;
        run->rows += rows;
        run->short_frames += rows < SK2_H;
        run->masks.insert(cyc_ppu_line_mask(100));
    }
}

TEST(Sk2SelfCheck, SpriteFixtureMatchesOnEveryComparableLine)
{
    ASSERT_TRUE(boot("ppu_sprites"));
    CheckRun run;
    check_frames(80, &run);
    // 8 x 8 and 8 x 16 frames, with and without the left column.
    EXPECT_TRUE(run.masks.count(0x1E) && run.masks.count(0x18)) << run.masks.size();
    EXPECT_GT(run.short_frames, 0) << "no line had more than eight sprites";
    EXPECT_LT(run.rows, (long)run.frames * SK2_H);
}

TEST(Sk2SelfCheck, PresentSceneWithGreyscaleAndEmphasisFrames)
{
    ASSERT_TRUE(boot("present_sprites"));
    CheckRun run;
    check_frames(200, &run);
    EXPECT_TRUE(run.masks.count(0x1E) && run.masks.count(0x1F) && run.masks.count(0x3E));
    EXPECT_EQ(run.frames, run.short_frames);
}

TEST(Sk2SelfCheck, DemoAttractMode)
{
    ASSERT_TRUE(boot("demo"));
    CheckRun run;
    check_frames(900, &run);
    EXPECT_EQ(899, run.frames);
}

// Without the greyscale column mask the sprites of greyscale frames differ.
TEST(Sk2SelfCheck, GreyscaleSpritesUseTheBrightnessColumn)
{
    ASSERT_TRUE(boot("present_sprites"));
    for (int f = 0; f < 40; f++)
        frame();
    ASSERT_EQ(0x1F, cyc_ppu_line_mask(100));
    int rows = 0;
    ASSERT_EQ(0, sk2_self_check(&rows));
    // The band's sprite at X 16 uses palette 4 ($06 $15 $36): in greyscale
    // its pixels are $00, $10 or $30.
    const Sk2Pictures &P = sk2_pictures;
    int grey = 0;
    for (int x = 16; x < 24; x++) {
        const int at = 195 * SK2_W + x;
        if (P.plane[at] != SK2_PLANE_FRONT)
            continue;
        const uint32_t c = P.sprites[at];
        EXPECT_TRUE(c == cyc_ppu_colour_argb(0x00) || c == cyc_ppu_colour_argb(0x10) || c == cyc_ppu_colour_argb(0x30))
            << std::hex << c;
        grey++;
    }
    EXPECT_GT(grey, 0);
}

TEST(Sk2Compose, TenSpriteBandIsWholeEveryFrame)
{
    ASSERT_TRUE(boot("present_sprites"));
    // Rendering starts in the program's third frame.
    for (int f = 0; f < 4; f++)
        frame();
    const int band_x[10] = {16, 38, 60, 82, 104, 126, 148, 170, 192, 214};
    int engine_short = 0;
    for (int f = 4; f < 34; f++) {
        frame();
        int rows = 0;
        ASSERT_EQ(0, sk2_self_check(&rows));
        for (int order : {0, 1}) {
            sk2_compose_reference(order);
            for (int x : band_x) {
                int shown = 0;
                for (int c = 0; c < 8; c++)
                    shown += sk2_pictures.module[195 * SK2_W + x + c] != sk2_pictures.background[195 * SK2_W + x + c];
                EXPECT_GT(shown, 0) << "frame " << f << " order " << order << " sprite at " << x;
            }
        }
        // The PPU shows eight of them; which ones moves with the slots.
        for (int x : band_x) {
            int shown = 0;
            for (int c = 0; c < 8; c++)
                shown += sk2_pictures.engine[195 * SK2_W + x + c] != sk2_pictures.background[195 * SK2_W + x + c];
            engine_short += shown == 0;
        }
    }
    EXPECT_EQ(2 * 30, engine_short);
}

TEST(Sk2Compose, DrawListOrders)
{
    ASSERT_TRUE(boot("present_sprites"));
    for (int f = 0; f < 5; f++)
        frame();
    const uint8_t *oam = cyc_ppu_oam();
    sk2_compose_reference(0);
    const Sk2Pictures &P = sk2_pictures;
    ASSERT_EQ(16, P.draw_count);
    for (int k = 0; k < P.draw_count; k++)
        EXPECT_EQ(k, P.draw_list[k]);
    sk2_compose_reference(1);
    ASSERT_EQ(16, P.draw_count);
    for (int k = 1; k < P.draw_count; k++) {
        const uint8_t *a = oam + P.draw_list[k - 1] * 4, *b = oam + P.draw_list[k] * 4;
        ASSERT_TRUE(a[0] > b[0] || (a[0] == b[0] && a[3] <= b[3])) << k;
    }
    // Lowest on screen (Y 192) first, then the Y 191 sprite; the Y 40 one last.
    EXPECT_EQ(192, oam[P.draw_list[0] * 4]);
    EXPECT_EQ(191, oam[P.draw_list[1] * 4]);
    EXPECT_EQ(0, P.draw_list[15]);
}

// The composed picture of frame 20 in both orders. Sprites 4 and 5 overlap:
// in the game's order sprite 4 is in front, lower on screen first sprite 5.
TEST(Sk2Compose, GoldenPicturesInBothOrders)
{
    ASSERT_TRUE(boot("present_sprites"));
    for (int f = 0; f < 21; f++)
        frame();
    ASSERT_EQ(0, sk2_self_check(nullptr));
    ASSERT_EQ(1, cyc_bg_layer_argb(sk2_pictures.background));
    keep_picture("engine", sk2_pictures.engine);
    sk2_compose_reference(0);
    keep_picture("game_order", sk2_pictures.module);
    const uint32_t game_order = picture_hash(sk2_pictures.module);
    const uint32_t overlap_game = sk2_pictures.module[88 * SK2_W + 105];
    sk2_compose_reference(1);
    keep_picture("lower_first", sk2_pictures.module);
    const uint32_t lower_first = picture_hash(sk2_pictures.module);
    const uint32_t overlap_lower = sk2_pictures.module[88 * SK2_W + 105];
    EXPECT_NE(overlap_game, overlap_lower);
    EXPECT_EQ(0xF52D3BC9u, game_order);
    EXPECT_EQ(0xF4E74184u, lower_first);
}

} // namespace
