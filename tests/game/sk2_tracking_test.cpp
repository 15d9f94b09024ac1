// Sprite tracking on sprite memory written directly, with the objects
// scene's tiles: which sprites join (palette classes, small sprites,
// meters), how an object agrees on its move (the 70 percent mode, outliers,
// members moving alone, matching again), and the 128-track limit.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "../machine/ppu_test_machine.h"
#include "ppu_readouts.h"
#include "sk2_module.h"

namespace
{

struct Spr {
    int y, tile, attr, x;
};

// Tiles of the objects scene: $31 solid, $87 a meter cell (60 pixels),
// $10 a walker quarter, $20 the shot (12 pixels), $00 empty.
enum { SOLID = 0x31, CELL = 0x87, QUARTER = 0x10, SHOT = 0x20, EMPTY = 0x00 };

struct Sk2Objects : testing::Test {
    void SetUp() override
    {
        sk2_settings_reset();
        ASSERT_TRUE(ppu_test_load_fixture("present_objects"));
        ppu_test_power_on(0);
        // 8 x 8 sprites from the $0000 table on every line.
        memset(cyc_ppu_lines, 0, sizeof(CycPpuLine) * CYC_PPU_HEIGHT);
    }
    void TearDown() override
    {
        sk2_settings_reset();
    }
};

void put(const std::vector<Spr> &sprites)
{
    uint8_t *oam = cyc_machine_oam();
    memset(oam, 0xFF, 256);
    int slot = 0;
    for (const Spr &s : sprites) {
        oam[slot * 4] = (uint8_t)s.y;
        oam[slot * 4 + 1] = (uint8_t)s.tile;
        oam[slot * 4 + 2] = (uint8_t)s.attr;
        oam[slot * 4 + 3] = (uint8_t)s.x;
        slot++;
    }
}

void capture(const std::vector<Spr> &sprites, int camera_dx = 0, int camera_dy = 0)
{
    put(sprites);
    sk2_capture_frame(1, camera_dx, camera_dy);
}

const Sk2SlotResult &slot(int i)
{
    return sk2_tracking_view()->slots[i];
}

TEST_F(Sk2Objects, OpaquePixelsAndMeters)
{
    const struct {
        int tile, pixels;
    } sizes[] = {{EMPTY, 0}, {SOLID, 64}, {CELL, 60}, {SHOT, 12}, {0x30, 54}};
    for (const auto &c : sizes) {
        const uint8_t s[4] = {50, (uint8_t)c.tile, 0, 50};
        EXPECT_EQ(c.pixels, sk2_sprite_opaque_pixels(s)) << c.tile;
    }
    // 8 x 16 lines count the tile pair.
    cyc_ppu_lines[51].scroll = 1 << 13;
    const uint8_t tall[4] = {50, 0x30, 0, 50};
    EXPECT_EQ(54 + 64, sk2_sprite_opaque_pixels(tall));

    const struct {
        int y, tile, x, meter;
    } meters[] = {{24, 0x87, 16, 1}, {72, 0x8B, 40, 1}, {48, 0x89, 24, 1}, {80, 0x87, 16, 0}, {25, 0x87, 16, 0},
                  {24, 0x86, 16, 0}, {24, 0x8C, 16, 0}, {24, 0x87, 32, 0}, {16, 0x87, 16, 0}};
    for (const auto &c : meters) {
        const uint8_t s[4] = {(uint8_t)c.y, (uint8_t)c.tile, 1, (uint8_t)c.x};
        EXPECT_EQ(c.meter, sk2_is_meter(s)) << c.y << " " << c.tile << " " << c.x;
    }
}

// Three sprites of one class move 2 pixels; B appears beside them. Joined,
// it takes the object's move; alone it has no track of its own (and the
// group's tracks have no smoothers yet), so it stays untracked.
TEST_F(Sk2Objects, PaletteClassesDecideWhoJoins)
{
    const struct {
        const char *name;
        int a_tile, a_palette, b_tile, b_attr, b_x, b_y, joined;
    } cases[] = {
        {"palette 2, any tiles", SOLID, 2, CELL, 2, 86, 100, 1},
        {"palette 3, any tiles", SOLID, 3, CELL, 3, 86, 100, 1},
        {"palette 0, both low", SOLID, 0, QUARTER, 0, 86, 100, 1},
        {"palette 0, both high", CELL, 0, 0x88, 0, 86, 100, 1},
        {"palette 0, one high", SOLID, 0, CELL, 0, 86, 100, 0},
        {"palette 1, one high", SOLID, 1, CELL, 1, 86, 100, 0},
        {"palettes 0 and 1, empty tile 0", SOLID, 0, EMPTY, 1, 86, 100, 1},
        {"palettes 0 and 1, tile 0 beside high", CELL, 0, EMPTY, 1, 86, 100, 0},
        {"palettes 0 and 1, not tile 0", SOLID, 0, QUARTER, 1, 86, 100, 0},
        {"palettes 2 and 3", SOLID, 2, SOLID, 3, 86, 100, 0},
        {"palettes 0 and 2", SOLID, 0, SOLID, 2, 86, 100, 0},
        {"flips do not matter", SOLID, 2, SOLID, 0xC2, 86, 100, 1},
        {"small sprite", SOLID, 2, SHOT, 2, 86, 100, 0},
        {"9 pixels right", SOLID, 2, CELL, 2, 87, 100, 0},
        {"8 lines below", SOLID, 2, CELL, 2, 86, 108, 1},
        {"9 lines below", SOLID, 2, CELL, 2, 86, 109, 0},
    };
    for (const auto &c : cases) {
        sk2_settings_reset();
        auto group = [&](int dx) {
            std::vector<Spr> g;
            for (int k = 0; k < 3; k++)
                g.push_back({100, c.a_tile, c.a_palette, 60 + dx + 8 * k});
            return g;
        };
        capture(group(0));
        std::vector<Spr> now = group(2);
        now.push_back({c.b_y, c.b_tile, c.b_attr, c.b_x});
        capture(now);
        EXPECT_EQ(1, slot(0).tracked) << c.name;
        EXPECT_EQ(2, slot(0).move_x) << c.name;
        EXPECT_EQ(c.joined, slot(3).tracked) << c.name;
        if (c.joined) {
            EXPECT_EQ(2, slot(3).move_x) << c.name;
        }
    }
}

TEST_F(Sk2Objects, MetersNeverJoin)
{
    for (int b_x : {40, 41}) {
        sk2_settings_reset();
        capture({{48, 0x88, 1, 46}, {48, 0x88, 1, 54}, {48, 0x88, 1, 62}});
        capture({{48, 0x88, 1, 48}, {48, 0x88, 1, 56}, {48, 0x88, 1, 64}, {48, CELL, 1, b_x}});
        // At X 40 the cell is a meter: alone and untracked.
        EXPECT_EQ(b_x == 40 ? 0 : 1, slot(3).tracked) << b_x;
    }
}

// A row of ten (two rows of five) where some members move 2 and the others 3.
std::vector<Spr> block(const int *dx)
{
    std::vector<Spr> out;
    for (int k = 0; k < 10; k++)
        out.push_back({100 + 8 * (k / 5), SOLID, 2, 60 + 8 * (k % 5) + (dx ? dx[k] : 0)});
    return out;
}

TEST_F(Sk2Objects, SeventyPercentAgreeOrEachMovesAlone)
{
    const struct {
        int threes; // members moving 3, the rest 2
        bool together;
    } cases[] = {{0, true}, {3, true}, {4, false}, {5, false}};
    for (const auto &c : cases) {
        sk2_settings_reset();
        int dx[10];
        for (int k = 0; k < 10; k++)
            dx[k] = k < c.threes ? 3 : 2;
        capture(block(nullptr));
        capture(block(dx));
        const Sk2Tracking &T = *sk2_tracking_view();
        for (int k = 0; k < 10; k++) {
            EXPECT_EQ(1, slot(k).tracked) << c.threes << " member " << k;
            EXPECT_EQ(c.together ? 2 : dx[k], slot(k).move_x) << c.threes << " member " << k;
        }
        EXPECT_EQ(10, T.moving);
    }
}

TEST_F(Sk2Objects, OutliersLoseTheirMatch)
{
    // Six in a row move 2; the last one, or the last two, move -3 (more
    // than 4 from the median).
    const struct {
        int outliers;
        int tracked; // members with a result
        int outlier_move;
    } cases[] = {{1, 6, 2}, {2, 6, 2}};
    for (const auto &c : cases) {
        sk2_settings_reset();
        std::vector<Spr> before, after;
        for (int k = 0; k < 6; k++) {
            before.push_back({100, SOLID, 2, 60 + 8 * k});
            after.push_back({100, SOLID, 2, 60 + 8 * k + (k >= 6 - c.outliers ? -3 : 2)});
        }
        capture(before);
        capture(after);
        int tracked = 0;
        for (int k = 0; k < 6; k++)
            tracked += slot(k).tracked;
        EXPECT_EQ(c.tracked, tracked) << c.outliers;
        EXPECT_EQ(c.outlier_move, slot(5).move_x) << c.outliers;
        EXPECT_EQ(2, slot(0).move_x) << c.outliers;
    }
}

// Three members move 2, 2 and 3 (no 70 percent), the fourth changed its
// tile: it is matched again when its old track's offset lies within the
// moves' range widened by one.
TEST_F(Sk2Objects, SmallSpreadMatchesChangedTilesAgain)
{
    const struct {
        int fourth_dx;
        int tracked;
    } cases[] = {{2, 1}, {4, 1}, {5, 0}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
        sk2_settings_reset();
        capture({{100, SOLID, 2, 60}, {100, SOLID, 2, 68}, {100, SOLID, 2, 75}, {108, SOLID, 2, 60}});
        capture({{100, SOLID, 2, 62}, {100, SOLID, 2, 70}, {100, SOLID, 2, 78}, {108, CELL, 2, 60 + c.fourth_dx}});
        EXPECT_EQ(2, slot(0).move_x);
        EXPECT_EQ(3, slot(2).move_x);
        EXPECT_EQ(c.tracked, slot(3).tracked) << c.fourth_dx;
        if (c.tracked) {
            EXPECT_EQ(c.fourth_dx, slot(3).move_x) << c.fourth_dx;
        }
    }
}

// Every tile of an object changes (an animation frame): matched again by
// palette alone, the object keeps its move once its tracks have smoothers.
TEST_F(Sk2Objects, AnimationFrameMatchedByPalette)
{
    auto walker = [](int x, int first_tile) {
        return std::vector<Spr>{{120, first_tile, 0, x},
                                {120, first_tile + 1, 0, x + 8},
                                {128, first_tile + 2, 0, x},
                                {128, first_tile + 3, 0, x + 8}};
    };
    capture(walker(60, QUARTER));
    capture(walker(62, QUARTER));
    capture(walker(64, CELL)); // $87-$8A: other tiles, another class
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(1, slot(k).tracked) << k;
        EXPECT_EQ(2, slot(k).move_x) << k;
    }
    // Without smoothers on the old tracks there is nothing to go by.
    sk2_settings_reset();
    capture(walker(60, QUARTER));
    capture(walker(62, 0x30));
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(0, slot(k).tracked) << k;
}

TEST_F(Sk2Objects, CameraStepAndMatchRange)
{
    const struct {
        int dx, dy, camera_dx, tracked, move;
    } cases[] = {
        {2, 0, 0, 1, 2},   {10, 0, 0, 1, 10}, {11, 0, 0, 0, 0},    {0, 10, 0, 1, 0},
        {0, -11, 0, 0, 0}, {-4, 0, 4, 1, 0},  {-14, 0, 4, 1, -10}, {7, 0, 4, 0, 0},
    };
    for (const auto &c : cases) {
        sk2_settings_reset();
        capture({{100, SOLID, 2, 100}});
        capture({{100 + c.dy, SOLID, 2, 100 + c.dx}}, c.camera_dx);
        EXPECT_EQ(c.tracked, slot(0).tracked) << c.dx << "," << c.dy << " camera " << c.camera_dx;
        EXPECT_EQ(c.move, slot(0).move_x) << c.dx << "," << c.dy << " camera " << c.camera_dx;
    }
    // A flipped twin never continues the other, even where it would be nearer.
    sk2_settings_reset();
    capture({{100, 0x30, 1, 100}, {100, 0x30, 0x41, 101}});
    capture({{100, 0x30, 1, 101}, {100, 0x30, 0x41, 102}});
    EXPECT_EQ(1, slot(0).move_x);
    EXPECT_EQ(1, slot(1).move_x);
}

TEST_F(Sk2Objects, NoBandsDropsAllMatching)
{
    capture({{100, SOLID, 2, 100}});
    capture({{100, SOLID, 2, 102}});
    ASSERT_EQ(1, slot(0).tracked);
    put({{100, SOLID, 2, 104}});
    sk2_capture_frame(0, 0, 0);
    const Sk2Tracking &T = *sk2_tracking_view();
    EXPECT_EQ(0, slot(0).tracked);
    EXPECT_EQ(1, T.track_count);
    EXPECT_EQ(0, T.tracks[0].sx.initialised);
    capture({{100, SOLID, 2, 106}});
    EXPECT_EQ(1, slot(0).tracked);
}

// 64 sprites vanish while 64 others appear: 128 tracks, and no more later.
TEST_F(Sk2Objects, SixtyFourVisibleAndSixtyFourMissingKeep128)
{
    auto grid = [](int tile, int palette, int y0, int dx) {
        std::vector<Spr> g;
        for (int k = 0; k < 64; k++)
            g.push_back({y0 + 12 * (k / 16), tile, palette, 4 + 15 * (k % 16) + dx});
        return g;
    };
    capture(grid(SOLID, 2, 10, 0));
    capture(grid(SOLID, 2, 10, 1));
    const Sk2Tracking &T = *sk2_tracking_view();
    EXPECT_EQ(64, T.track_count);
    capture(grid(CELL, 3, 120, 0));
    EXPECT_EQ(128, T.track_count);
    int carried = 0;
    for (int t = 0; t < T.track_count; t++)
        carried += T.tracks[t].age == 1;
    EXPECT_EQ(64, carried);
    capture(grid(CELL, 3, 120, 1));
    EXPECT_EQ(128, T.track_count);
    capture(grid(QUARTER, 0, 60, 0));
    EXPECT_EQ(128, T.track_count);
}

} // namespace
