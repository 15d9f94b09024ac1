// The frame blender and the flash limiter over small frames: the per-byte
// average, the first frame of a size, the limiter's steps towards a new
// brightness, the window a change of direction opens and the threshold range.
#include "frame_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Rows are packed, so the matching stride is width * 4: a 4 x 3 frame has 12 pixels and a stride
// of 16.
std::vector<uint32_t> filled(int width, int height, uint32_t pixel)
{
    return std::vector<uint32_t>((size_t)width * height, pixel);
}

// The product copies the level into the three low bytes: 100 is 0x64 and gives 0xFF646464. The
// level has to be within 0 to 255, as 256 would carry into the next byte.
uint32_t grey(int level)
{
    return 0xFF000000u | (uint32_t)level * 0x010101u;
}

TEST(FrameBlend, AveragesEachByteWithThePreviousFrame)
{
    struct Case {
        // Bytes are averaged apart and rounded down: 0x10 with 0x11 gives 0x10 in either order,
        // and 0xFF with 0x01 gives 0x80 without a carry into the neighbouring byte.
        uint32_t first, second, expected;
    } cases[] = {
        {0x10203040u, 0x11213141u, 0x10203040u},
        {0x11213141u, 0x10203040u, 0x10203040u},
        {0xFFFFFFFFu, 0x00000000u, 0x7F7F7F7Fu},
        {0xFF00FF00u, 0x01FF01FFu, 0x807F807Fu},
    };
    for (const Case &c : cases) {
        FrameBlend *blend = frame_blend_create();
        ASSERT_NE(blend, nullptr);
        auto a = filled(4, 3, c.first);
        auto b = filled(4, 3, c.second);
        EXPECT_EQ(frame_blend_process(blend, a.data(), 4, 3, 16), 0) << "the first frame is only stored";
        EXPECT_EQ(a[5], c.first);
        EXPECT_EQ(frame_blend_process(blend, b.data(), 4, 3, 16), 1);
        EXPECT_EQ(b[0], c.expected) << std::hex << c.first << " with " << c.second;
        EXPECT_EQ(b[11], c.expected);
        // The store holds the second frame as it came, not the average.
        auto again = filled(4, 3, c.second);
        // Had the average been stored instead, the pair 0xFFFFFFFF and 0 would give 0x3F in each
        // byte here, not 0.
        EXPECT_EQ(frame_blend_process(blend, again.data(), 4, 3, 16), 1);
        EXPECT_EQ(again[0], c.second);
        frame_blend_destroy(blend);
    }
}

TEST(FrameBlend, ApplyNeedsAStoredFrameAndKeepsTheStore)
{
    FrameBlend *blend = frame_blend_create();
    auto frame = filled(2, 2, 0x40404040u);
    EXPECT_EQ(frame_blend_apply(blend, frame.data(), 2, 2, 8), 0) << "apply before any process";
    EXPECT_EQ(frame[0], 0x40404040u);
    EXPECT_EQ(frame_blend_apply(blend, frame.data(), 2, 2, 8), 0) << "sized now but nothing stored";

    auto stored = filled(2, 2, 0x00000000u);
    EXPECT_EQ(frame_blend_process(blend, stored.data(), 2, 2, 8), 0);
    EXPECT_EQ(frame_blend_apply(blend, frame.data(), 2, 2, 8), 1);
    EXPECT_EQ(frame[3], 0x20202020u);
    auto other = filled(2, 2, 0x80808080u);
    EXPECT_EQ(frame_blend_apply(blend, other.data(), 2, 2, 8), 1);
    // 0x80 with the stored 0 gives 0x40. A store changed by the first apply would show as 0x50 or
    // 0x60, from its result 0x20 or its input 0x40.
    EXPECT_EQ(other[0], 0x40404040u) << "apply does not store";

    // A new size drops the stored frame; reset forgets it.
    auto wide = filled(3, 2, 0x80808080u);
    EXPECT_EQ(frame_blend_process(blend, wide.data(), 3, 2, 12), 0);
    frame_blend_reset(blend);
    EXPECT_EQ(frame_blend_process(blend, wide.data(), 3, 2, 12), 0);
    frame_blend_destroy(blend);
    frame_blend_destroy(nullptr);
    frame_blend_reset(nullptr);
}

TEST(FrameFilters, InvalidArgumentsTouchNothing)
{
    FrameBlend *blend = frame_blend_create();
    FlashLimiter *limiter = flash_limiter_create();
    auto frame = filled(4, 2, 0x12345678u);
    // A row of four pixels takes 16 bytes, so the stride of 15 is refused.
    struct Case {
        uint32_t *frame;
        int width, height, stride;
    } cases[] = {
        {nullptr, 4, 2, 16},
        {frame.data(), 0, 2, 16},
        {frame.data(), 4, -1, 16},
        {frame.data(), 4, 2, 15},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame_blend_process(blend, c.frame, c.width, c.height, c.stride), 0);
        EXPECT_EQ(frame_blend_apply(blend, c.frame, c.width, c.height, c.stride), 0);
        EXPECT_EQ(flash_limiter_process(limiter, c.frame, c.width, c.height, c.stride), 0);
    }
    EXPECT_EQ(frame_blend_process(nullptr, frame.data(), 4, 2, 16), 0);
    EXPECT_EQ(flash_limiter_process(nullptr, frame.data(), 4, 2, 16), 0);
    // The blender's own fields show that refused calls did not even allocate the store.
    EXPECT_EQ(blend->valid, 0);
    EXPECT_EQ(blend->pixels, nullptr);
    FlashLimiterStats stats;
    flash_limiter_query(limiter, &stats);
    EXPECT_EQ(stats.frames, 0u);
    for (uint32_t p : frame)
        EXPECT_EQ(p, 0x12345678u);
    frame_blend_destroy(blend);
    flash_limiter_destroy(limiter);
}

TEST(FrameFilters, PaddedRowsAreLeftAlone)
{
    // Two pixels per row in a stride of three: the third word is padding.
    std::vector<uint32_t> a = {0x00000000u, 0x00000000u, 0xDEADBEEFu, 0x00000000u, 0x00000000u, 0xDEADBEEFu};
    std::vector<uint32_t> b = {0x20202020u, 0x40404040u, 0xDEADBEEFu, 0x60606060u, 0x80808080u, 0xDEADBEEFu};
    FrameBlend *blend = frame_blend_create();
    EXPECT_EQ(frame_blend_process(blend, a.data(), 2, 2, 12), 0);
    EXPECT_EQ(frame_blend_process(blend, b.data(), 2, 2, 12), 1);
    EXPECT_EQ(b, (std::vector<uint32_t>{0x10101010u, 0x20202020u, 0xDEADBEEFu, 0x30303030u, 0x40404040u, 0xDEADBEEFu}));
    frame_blend_destroy(blend);
}

// A limited frame moves the previous output by a weight w = 12 * 256 / V, V being the change still
// to go. From 0 to 100, w = 30 and 3000 >> 8 = 11. Next V = 89, w = 34 and 3026 >> 8 = 11, giving
// 22. Two limited frames end the run, so the third passes at 100.
TEST(FlashLimiter, StepsTowardsANewBrightnessThenLetsItPass)
{
    FlashLimiter *limiter = flash_limiter_create();
    ASSERT_EQ(flash_limiter_get_threshold(limiter), 12);
    // Black, then white-ish 100 held: the first two frames are limited
    // (run 0 and 1), the third passes because the run is over.
    struct Step {
        int input, returned, output;
    } steps[] = {
        {0, 0, 0}, {100, 1, 11}, {100, 1, 22}, {100, 0, 100}, {100, 0, 100},
    };
    for (const Step &s : steps) {
        auto frame = filled(8, 4, grey(s.input));
        EXPECT_EQ(flash_limiter_process(limiter, frame.data(), 8, 4, 32), s.returned) << "input " << s.input;
        EXPECT_EQ(frame[0], grey(s.output)) << "input " << s.input;
        EXPECT_EQ(frame[31], grey(s.output));
    }
    FlashLimiterStats stats;
    flash_limiter_query(limiter, &stats);
    EXPECT_EQ(stats.frames, 5u);
    // A rise followed by a hold is no change of direction, so flips stays 0. The largest change is
    // the first, from 0 to 100, measured before limiting.
    EXPECT_EQ(stats.limited, 2u);
    EXPECT_EQ(stats.flips, 0u);
    EXPECT_EQ(stats.largest_change, 100u);
    EXPECT_EQ(stats.holding, 0u);
    flash_limiter_destroy(limiter);
}

// One weight, taken from the colour channel that changes most, serves all of them, so each moves
// by the same share of its own change. The shift rounds negative values down: -3000 / 256 is about
// -11.7 and becomes -12, so channel 2 ends at 188, not 189.
TEST(FlashLimiter, AlphaComesFromTheFrameAndChannelsMoveApart)
{
    FlashLimiter *limiter = flash_limiter_create();
    auto first = filled(4, 2, 0x00C80000u); // channel 2 = 200, alpha 0
    flash_limiter_process(limiter, first.data(), 4, 2, 16);
    auto second = filled(4, 2, 0x7F000064u); // channel 0 = 100, channel 2 = 0, alpha 0x7F
    EXPECT_EQ(flash_limiter_process(limiter, second.data(), 4, 2, 16), 1);
    // V = 200, w = 12 * 256 / 200 = 15: channel 0 = 0 + (1500 >> 8) = 5,
    // channel 2 = 200 + ((15 * -200) >> 8) = 200 - 12 = 188.
    EXPECT_EQ(second[0], 0x7FBC0005u);
    flash_limiter_destroy(limiter);
}

TEST(FlashLimiter, AFlipOpensAFortyFiveFrameWindow)
{
    // Black, then 100 until it passes (direction +1), then black again: a
    // flip. The flip frame and the 44 after it count no further flip, and
    // limiting goes on past a run of two while the window is open.
    struct Case {
        // Counts the black frames after the flip, so the reverse comes one later: 42 and 43 put it
        // at frames 43 and 44, inside the window, and 44 puts it at frame 45, where it counts as a
        // second flip.
        int frames_before_reverse;
        uint64_t flips;
    } cases[] = {{42, 1}, {43, 1}, {44, 2}};
    for (const Case &c : cases) {
        FlashLimiter *limiter = flash_limiter_create();
        FlashLimiterStats stats;
        // The limiter writes its output into the frame, so each call needs a fresh one.
        auto feed = [&](int level) {
            auto frame = filled(8, 4, grey(level));
            return flash_limiter_process(limiter, frame.data(), 8, 4, 32);
        };
        // The first frame is stored, the next two are limited and the fourth passes, which leaves
        // the output at 100.
        for (int level : {0, 100, 100, 100})
            feed(level);
        EXPECT_EQ(feed(0), 1) << "the flip frame is limited";
        flash_limiter_query(limiter, &stats);
        EXPECT_EQ(stats.flips, 1u);
        EXPECT_EQ(stats.holding, 1u);
        EXPECT_EQ(feed(0), 1);
        EXPECT_EQ(feed(0), 1) << "a third limited frame in a row, allowed by the window";
        // Starts at 3 because the two black frames above already followed the flip.
        for (int i = 3; i <= c.frames_before_reverse; i++) {
            feed(0);
            flash_limiter_query(limiter, &stats);
            EXPECT_EQ(stats.holding, i < 44 ? 1u : 0u) << "frame " << i << " after the flip";
        }
        feed(100);
        flash_limiter_query(limiter, &stats);
        EXPECT_EQ(stats.flips, c.flips) << "reverse at frame " << c.frames_before_reverse + 1 << " after the flip";
        // With 43 the reverse is frame 44, after which continued black would show the window
        // closed, as the loop checks. So a reverse inside the window opens it anew although it is
        // not counted.
        EXPECT_EQ(stats.holding, 1u) << "every flip opens a new window";
        flash_limiter_destroy(limiter);
    }
}

TEST(FlashLimiter, ThresholdRangeAndSwitchingOff)
{
    FlashLimiter *limiter = flash_limiter_create();
    struct Case {
        // Values out of range are clamped, not refused: 300 becomes 255, and -4 becomes 0, which
        // also switches the limiter off.
        int value, stored;
    } cases[] = {{300, 255}, {-4, 0}, {0, 0}, {255, 255}, {1, 1}, {12, 12}};
    for (const Case &c : cases) {
        flash_limiter_set_threshold(limiter, c.value);
        EXPECT_EQ(flash_limiter_get_threshold(limiter), c.stored) << c.value;
    }
    flash_limiter_set_threshold(nullptr, 5);
    EXPECT_EQ(flash_limiter_get_threshold(nullptr), 0);

    flash_limiter_set_threshold(limiter, 0);
    auto frame = filled(4, 2, grey(200));
    EXPECT_EQ(flash_limiter_process(limiter, frame.data(), 4, 2, 16), 0);
    FlashLimiterStats stats;
    flash_limiter_query(limiter, &stats);
    EXPECT_EQ(stats.frames, 0u) << "a switched-off limiter records nothing";
    flash_limiter_destroy(limiter);
}

// Reset drops the stored picture but not the counters: dark is stored, light is limited with a
// change of 200, and the dark frame after the reset is stored again, giving three frames with one
// limited.
TEST(FlashLimiter, ResetKeepsCountersAndQueryZeroes)
{
    FlashLimiter *limiter = flash_limiter_create();
    auto dark = filled(4, 2, grey(0));
    auto light = filled(4, 2, grey(200));
    flash_limiter_process(limiter, dark.data(), 4, 2, 16);
    flash_limiter_process(limiter, light.data(), 4, 2, 16);
    flash_limiter_reset(limiter);
    auto again = filled(4, 2, grey(0));
    EXPECT_EQ(flash_limiter_process(limiter, again.data(), 4, 2, 16), 0) << "after a reset the frame is only stored";
    FlashLimiterStats stats;
    flash_limiter_query(limiter, &stats);
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(stats.limited, 1u);
    EXPECT_EQ(stats.largest_change, 200u);

    // The fill makes sure that zeros read afterwards were written by the query.
    memset(&stats, 0xAB, sizeof stats);
    flash_limiter_query(nullptr, &stats);
    EXPECT_EQ(stats.frames, 0u);
    EXPECT_EQ(stats.holding, 0u);
    flash_limiter_query(limiter, nullptr);
    flash_limiter_destroy(limiter);
    flash_limiter_destroy(nullptr);
}

} // namespace
