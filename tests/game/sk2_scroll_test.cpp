// Scroll bands and the shake hold on line logs written directly: what
// continues a band, the signed wrap, the hold and its lapse, boundaries
// with their crop and lingering, too many splits, vertical jumps and the
// camera bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ppu.h"
#include "ppu_readouts.h"
#include "sk2_module.h"

namespace
{

// One picture line as the PPU logs it: X 0..511, Y 0..495 (480..495 the
// lower nametable's attribute rows).
void set_line(int line, int x, int y, bool bg = true)
{
    const int fine = x & 7;
    const int coarse = ((x - fine + 16) / 8) & 63;
    const int yy = y >= 480 ? y - 240 : y % 240;
    CycPpuLine &l = cyc_ppu_lines[line];
    l.v = (uint16_t)((coarse & 31) | (yy / 8) << 5 | (coarse >> 5) << 10 | (y >= 240) << 11 | (yy & 7) << 12);
    l.scroll = (uint16_t)fine;
    l.mask = bg ? 0x1E : 0x10;
    l.zero = 0;
}

// Lines first..last-1 one piece scrolled to (x, y).
void set_piece(int first, int last, int x, int y, bool bg = true)
{
    for (int line = first; line < last; line++)
        set_line(line, x, (y + line - first) % 480, bg);
}

struct Sk2Bands : testing::Test {
    void SetUp() override
    {
        sk2_settings_reset();
        memset(cyc_ppu_lines, 0, sizeof(CycPpuLine) * CYC_PPU_HEIGHT);
    }
    void TearDown() override
    {
        sk2_settings_reset();
    }
    // One frame's analysis and bookkeeping as the frame end runs them, in
    // Gentle mode.
    const Sk2Scroll &analyse()
    {
        sk2_smooth = {1, 1};
        sk2_analyse_scroll();
        sk2_smooth = {0, 0};
        sk2_camera_bookkeeping();
        return *sk2_scroll_view();
    }
};

TEST_F(Sk2Bands, ReadOutsOfTheWrittenLines)
{
    for (int x : {0, 7, 8, 100, 255, 256, 300, 511})
        for (int y : {0, 1, 239, 240, 479, 480, 495}) {
            set_line(10, x, y);
            ASSERT_EQ(x, cyc_ppu_line_scroll_x(10, nullptr));
            ASSERT_EQ(y, cyc_ppu_line_scroll_y(10));
        }
}

TEST_F(Sk2Bands, LineContinuesBand)
{
    const struct {
        int ux, uy, ubg, x, y, bg, expected;
    } cases[] = {
        {100, 20, 1, 100, 21, 1, 1},  {100, 20, 1, 101, 21, 1, 0}, {100, 20, 1, 100, 22, 1, 0},
        {100, 20, 1, 100, 20, 1, 0},  {100, 20, 0, 100, 21, 1, 0}, {100, 20, 1, 100, 21, 0, 0},
        {5, 239, 1, 5, 240, 1, 1},    {5, 479, 1, 5, 0, 1, 1},     {5, 239, 1, 5, 0, 1, 1},
        {5, 479, 1, 5, 240, 1, 1},    {5, 240, 1, 5, 1, 1, 0},     {300, 100, 1, 300, 101, 1, 1},
        {300, 100, 1, 44, 101, 1, 0},
        // The attribute rows: coarse Y 30 and 31 run on, and coarse Y 31
        // wraps to row 0 of its own nametable.
        {5, 480, 1, 5, 481, 1, 1},    {5, 494, 1, 5, 495, 1, 1},   {5, 495, 1, 5, 240, 1, 1},
        {5, 255, 1, 5, 0, 1, 1},      {5, 480, 1, 5, 1, 1, 0},     {5, 495, 1, 5, 0, 1, 0},
    };
    for (const auto &c : cases) {
        set_line(49, c.ux, c.uy, c.ubg);
        set_line(50, c.x, c.y, c.bg);
        EXPECT_EQ(c.expected, sk2_line_continues_band(50)) << c.ux << "," << c.uy << " -> " << c.x << "," << c.y;
    }
    EXPECT_EQ(0, sk2_line_continues_band(0));
}

TEST_F(Sk2Bands, SignedWrap)
{
    const int cases[][2] = {{4, 4},    {-4, -4},    {127, 127}, {128, 128}, {-128, -128}, {200, -56}, {256, 0},
                            {300, 44}, {-300, -44}, {511, -1},  {-511, 1},  {384, -128},  {-129, 127}};
    for (const auto &c : cases)
        EXPECT_EQ(c[1], sk2_scroll_wrap(c[0])) << c[0];
}

// The whole picture at X; returns line 100's steady X and hold flag.
struct HoldFrame {
    int steady, hold;
};
std::vector<HoldFrame> run_x(const std::vector<int> &xs)
{
    std::vector<HoldFrame> out;
    for (int x : xs) {
        set_piece(0, 240, x, 0);
        sk2_analyse_scroll();
        const Sk2Scroll *S = sk2_scroll_view();
        out.push_back({S->steady_x[100], S->hold[100]});
    }
    return out;
}

TEST_F(Sk2Bands, ShakeHoldsTheRestingPosition)
{
    std::vector<int> xs = {100, 104, 100, 104, 100, 104};
    const std::vector<HoldFrame> f = run_x(xs);
    EXPECT_EQ(100, f[0].steady);
    EXPECT_EQ(104, f[1].steady);
    for (size_t i = 2; i < f.size(); i++) {
        EXPECT_EQ(100, f[i].steady) << i;
        EXPECT_EQ(1, f[i].hold) << i;
    }
    // At rest (from the held position): the hold lapses on the 61st frame.
    const std::vector<HoldFrame> rest = run_x(std::vector<int>(61, 100));
    for (int i = 0; i < 60; i++)
        ASSERT_EQ(1, rest[i].hold) << i;
    EXPECT_EQ(0, rest[60].hold);
    // Leaving both positions ends the hold at once.
    sk2_settings_reset();
    const std::vector<HoldFrame> away = run_x({100, 104, 100, 104, 110});
    EXPECT_EQ(0, away[4].hold);
    EXPECT_EQ(110, away[4].steady);
}

TEST_F(Sk2Bands, SwingsThatNeverHold)
{
    const struct {
        int swing;
        int holds;
    } cases[] = {{1, 0}, {2, 1}, {8, 1}, {9, 0}, {-3, 1}};
    for (const auto &c : cases) {
        sk2_settings_reset();
        std::vector<int> xs;
        for (int i = 0; i < 12; i++)
            xs.push_back(200 + (i % 2) * c.swing);
        const std::vector<HoldFrame> f = run_x(xs);
        EXPECT_EQ(c.holds, f.back().hold) << c.swing;
        EXPECT_EQ(c.holds ? 200 : xs.back(), f.back().steady) << c.swing;
    }
    // A walk one way never holds either.
    sk2_settings_reset();
    const std::vector<HoldFrame> walk = run_x({10, 14, 18, 22, 26});
    EXPECT_EQ(0, walk.back().hold);
}

// A status bar over lines 0-31, the playfield below.
void split_frame(int x, int y)
{
    set_piece(0, 32, 0, 0);
    set_piece(32, 240, x & 511, (y + 32) % 240);
}

TEST_F(Sk2Bands, StatusBarAndPlayfieldBands)
{
    const int rhythm[8] = {1, 2, 1, 1, 2, 1, 2, 1};
    int x = 40, y = 0;
    split_frame(x, y);
    const Sk2Scroll &first = analyse();
    ASSERT_EQ(2, first.band_count);
    EXPECT_EQ(1, first.main_band);
    EXPECT_EQ(1, first.fresh[1]);
    EXPECT_EQ(1, first.jumps);
    int since_vertical = 99;
    for (int f = 0; f < 40; f++) {
        const int dx = f < 24 ? rhythm[f % 8] : -rhythm[f % 8];
        const int dy = f >= 32 ? 2 : 0;
        x += dx;
        y += dy;
        split_frame(x, y);
        const Sk2Scroll &S = analyse();
        ASSERT_EQ(2, S.band_count) << f;
        EXPECT_EQ(0, S.bands[0].start);
        EXPECT_EQ(32, S.bands[1].start);
        EXPECT_EQ(0, S.step_x[0]) << f;
        EXPECT_EQ(0, S.step_y[0]) << f;
        EXPECT_EQ(dx, S.main_step_x) << f;
        EXPECT_EQ(dy, S.main_step_y) << f;
        EXPECT_EQ(0, S.fresh[1]) << f;
        since_vertical = dy ? 0 : std::min(99, since_vertical + 1);
        EXPECT_EQ(since_vertical, S.since_vertical) << f;
        EXPECT_EQ(1, S.line_band[32]);
        EXPECT_EQ(0, S.line_band[31]);
    }
    const Sk2Scroll &S = *sk2_scroll_view();
    EXPECT_EQ(x - 40, S.camera_x);
    EXPECT_EQ(y, S.camera_y);
    EXPECT_EQ(1, S.jumps);

    // A jump of 16 lines: counted once, the Y smoother restarts.
    y += 16;
    split_frame(x, y);
    analyse();
    EXPECT_EQ(1, S.fresh[1]);
    EXPECT_EQ(0, S.main_step_y);
    EXPECT_EQ(2, S.jumps);
    EXPECT_EQ(double(x - 40), S.band_x[1].target);
    EXPECT_EQ(0.0, S.band_y[1].target);
    EXPECT_EQ(0.0, S.band_y[1].velocity);
    split_frame(x + 1, y);
    analyse();
    EXPECT_EQ(0, S.fresh[1]);
    EXPECT_EQ(1, S.main_step_x);
    EXPECT_EQ(2, S.jumps);

    // A horizontal jump past 8 pixels too.
    split_frame(x + 10, y);
    analyse();
    EXPECT_EQ(0, S.main_step_x);
    EXPECT_EQ(3, S.jumps);
}

TEST_F(Sk2Bands, BoundariesLingerAndObeyTheCrop)
{
    split_frame(40, 0);
    const Sk2Scroll &S = analyse();
    ASSERT_EQ(2, S.band_count);
    // The split goes away: the boundary lingers for 30 frames.
    for (int f = 1; f <= 31; f++) {
        set_piece(0, 240, 0, 0);
        analyse();
        ASSERT_EQ(f <= 30 ? 2 : 1, S.band_count) << f;
    }
    // A split inside the top crop (8 lines) is no boundary; at line 8 it is.
    sk2_settings_reset();
    set_piece(0, 4, 0, 0);
    set_piece(4, 240, 50, 0);
    EXPECT_EQ(1, analyse().band_count);
    set_piece(0, 8, 0, 0);
    set_piece(8, 240, 50, 0);
    EXPECT_EQ(2, analyse().band_count);
    // The same with no crop.
    sk2_settings_reset();
    memset(sk2_settings.live.crop, 0, sizeof sk2_settings.live.crop);
    set_piece(0, 4, 0, 0);
    set_piece(4, 240, 50, 0);
    EXPECT_EQ(2, analyse().band_count);
}

TEST_F(Sk2Bands, BackgroundOffBandsNeverLead)
{
    set_piece(0, 200, 30, 0);
    set_piece(200, 240, 0, 0, false);
    const Sk2Scroll &S = analyse();
    ASSERT_EQ(2, S.band_count);
    EXPECT_EQ(0, S.main_band);
    EXPECT_EQ(0, S.bands[1].bg);
    EXPECT_EQ(1, S.fresh[1]);
    // All lines off: one band, no main band, a jump every frame.
    set_piece(0, 240, 0, 0, false);
    analyse();
    EXPECT_EQ(1, S.band_count);
    EXPECT_EQ(-1, S.main_band);
    EXPECT_EQ(2, S.jumps);
}

TEST_F(Sk2Bands, NineSplitsGiveNoBandsAndTheNextFrameStartsAfresh)
{
    split_frame(10, 0);
    analyse();
    split_frame(11, 0);
    const Sk2Scroll &S = analyse();
    ASSERT_EQ(0, S.fresh[1]);
    const int64_t jumps = S.jumps;
    // Nine pieces: nine boundaries.
    for (int k = 0; k < 9; k++)
        set_piece(k * 24, k == 8 ? 240 : (k + 1) * 24, k * 16, 0);
    analyse();
    EXPECT_EQ(0, S.band_count);
    EXPECT_EQ(-1, S.main_band);
    EXPECT_EQ(jumps + 1, S.jumps);
    // Their boundaries linger 30 frames, so the split frame has no bands
    // until they lapse; then every band starts new.
    for (int f = 1; f <= 30; f++) {
        split_frame(12, 0);
        analyse();
        ASSERT_EQ(0, S.band_count) << f;
    }
    split_frame(12, 0);
    analyse();
    ASSERT_EQ(2, S.band_count);
    for (int b = 0; b < S.band_count; b++)
        EXPECT_EQ(1, S.fresh[b]) << b;
    EXPECT_EQ(jumps + 32, S.jumps);
}

TEST_F(Sk2Bands, ResetForgetsBandsButKeepsTotals)
{
    for (int f = 0; f < 5; f++) {
        split_frame(40 + f * 2, 0);
        analyse();
    }
    const Sk2Scroll &S = *sk2_scroll_view();
    ASSERT_EQ(8, S.camera_x);
    sk2_reset_analysis();
    EXPECT_EQ(0, S.band_count);
    EXPECT_EQ(-1, S.main_band);
    EXPECT_EQ(0, S.have_prev);
    EXPECT_EQ(0, S.band_x[1].initialised);
    EXPECT_EQ(8, S.camera_x);
    // The next frame is new: no step across the reset.
    split_frame(60, 0);
    analyse();
    EXPECT_EQ(1, S.fresh[1]);
    EXPECT_EQ(0, S.main_step_x);
    EXPECT_EQ(8, S.camera_x);
}

} // namespace
