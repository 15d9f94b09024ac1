// View modes and the presented picture: widths, restore refusals, deferred
// changes and their "video" events, pillarboxing, a test compositor with
// margins, and one picture per generation.
#include <gtest/gtest.h>

#include <functional>

#include "cyc_machine.h"
#include "view.h"

namespace
{

// Colours $11-$1C: none of them is black.
uint16_t colour_at(int x, int y)
{
    // The offset runs from 0 to 11: pixel (3, 4) gives 7 and so colour $18. Neighbouring pixels
    // always differ, so a picture drawn one column off is noticed.
    return (uint16_t)(0x11 + (x + y) % 12);
}

// View settings, event ring and console picture are global, so each test starts from a reset view,
// an empty ring and a known picture. The palette has to be built before console_at() can look
// colours up in it.
struct View : testing::Test {
    void SetUp() override
    {
        cyc_view_reset();
        cyc_event_ring_reset();
        cyc_ppu_build_palette();
        // A console picture of colours none of which is black.
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 256; x++)
                cyc_ppu_picture[y * 256 + x] = colour_at(x, y);
    }
    void TearDown() override
    {
        cyc_view_reset();
    }
    static uint64_t video_events()
    {
        // The ring is reset in SetUp, so this counts the events of the current test only.
        return cyc_event_ring_kind_total(CYC_EV_VIDEO);
    }
    // Needs at least one event in the ring, as it reads the index just below the count.
    static CycEvent last_event()
    {
        CycEvent e = {};
        cyc_event_ring_read(cyc_event_ring_count() - 1, &e);
        return e;
    }
};

// Each case starts from a reset view and checks the width twice, as reported and as returned with
// the picture.
TEST_F(View, WidthOfEveryMode)
{
    const struct {
        const char *name;
        std::function<void()> set;
        int width;
    } cases[] = {
        {"stock", [] { cyc_view_mode_set(0); }, 256},
        {"16:9", [] { cyc_view_mode_set(1); }, 426},
        {"21:9", [] { cyc_view_mode_set(2); }, 560},
        {"32:9", [] { cyc_view_mode_set(3); }, 854},
        {"mode 5 is ignored", [] { cyc_view_mode_set(5); }, 256},
        {"fit 1920x1080",
         [] {
             // In fit mode the width is 240 * drawable width / drawable height, made even and kept
             // within 256 to 854. Here 240 * 1920 / 1080 is 426.7, so 426. The size may be set
             // before or after the mode.
             cyc_view_set_drawable_size(1920, 1080);
             cyc_view_mode_set(4);
         },
         426},
        {"fit 2560x1080",
         [] {
             cyc_view_mode_set(4);
             // 568.9 becomes 568: the result is rounded down to an even number, not to the
             // nearest.
             cyc_view_set_drawable_size(2560, 1080);
         },
         568},
        {"fit 1280x1024",
         [] {
             cyc_view_mode_set(4);
             cyc_view_set_drawable_size(1280, 1024);
         },
         300},
        {"fit 1024x1024",
         [] {
             cyc_view_mode_set(4);
             // A square drawable would give 240, less than the console picture, so the width is
             // raised to 256.
             cyc_view_set_drawable_size(1024, 1024);
         },
         256},
        {"fit 7680x1080",
         [] {
             cyc_view_mode_set(4);
             // The shape alone would give 1706. Fit stops at 854, while a custom width may go up
             // to 864.
             cyc_view_set_drawable_size(7680, 1080);
         },
         854},
        {"fit 256x240 (16:15)",
         [] {
             cyc_view_mode_set(4);
             cyc_view_set_drawable_size(256, 240);
         },
         256},
        {"fit without a drawable", [] { cyc_view_mode_set(4); }, 256},
        {"drawable outside fit changes nothing",
         [] {
             cyc_view_mode_set(2);
             cyc_view_set_drawable_size(7680, 1080);
         },
         560},
        {"custom 301",
         [] {
             cyc_view_mode_set(3);
             // An odd width is lowered by one, which leaves the same number of columns on both
             // sides of the 256.
             cyc_view_custom_width_set(301);
         },
         300},
        {"custom 100", [] { cyc_view_custom_width_set(100); }, 256},
        {"custom 2000", [] { cyc_view_custom_width_set(2000); }, 864},
        {"custom wins over a later mode",
         [] {
             // The later mode is remembered but has no effect on the width until the custom width
             // is set back to 0, as the next case does.
             cyc_view_custom_width_set(400);
             cyc_view_mode_set(1);
         },
         400},
        {"custom 0 back to the mode",
         [] {
             cyc_view_custom_width_set(400);
             cyc_view_mode_set(1);
             cyc_view_custom_width_set(0);
         },
         426},
        {"negative custom ignored",
         [] {
             cyc_view_mode_set(2);
             cyc_view_custom_width_set(-5);
         },
         560},
        {"width set is stock with a width",
         [] {
             cyc_view_mode_set(3);
             // Unlike a custom width on its own, this also puts the mode back to 0, which is
             // checked after the loop. 333 is odd and becomes 332.
             cyc_view_width_set(333);
         },
         332},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, a custom width from one case would override the mode of the next.
        cyc_view_reset();
        c.set();
        EXPECT_EQ(c.width, cyc_present_width());
        int w = 0, h = 0;
        cyc_present_picture(&w, &h);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(240, h);
    }
    EXPECT_EQ(0, cyc_view_mode_get());
    int x0 = -1, extra = -1;
    // Still the view of the last case: 332 - 256 leaves 76 extra columns, half of them, 38, to the
    // left of the console picture.
    cyc_present_native_origin(&x0, &extra);
    EXPECT_EQ(38, x0);
    EXPECT_EQ(76, extra);
    EXPECT_STREQ("32:9", cyc_view_mode_name(3));
    EXPECT_STREQ("?", cyc_view_mode_name(5));
}

TEST_F(View, RestoreRefusesBadGeometryAndChangesNothing)
{
    // A state unlike the defaults, so that a refused restore which changed or reset something
    // would be seen.
    cyc_view_mode_set(2);
    cyc_view_set_drawable_size(1000, 500);
    // Each row is mode, width, drawable width and drawable height. Refused are an odd width, one
    // below 256, one above 864, modes outside 0 to 4, and fit mode unless both drawable sizes are
    // positive.
    const int refused[][4] = {{1, 427, 0, 0},  {1, 254, 0, 0},   {1, 866, 0, 0},   {5, 426, 0, 0},
                              {-1, 426, 0, 0}, {4, 426, 800, 0}, {4, 426, 0, 600}, {4, 426, -1, 600}};
    for (const auto &r : refused) {
        EXPECT_EQ(0, cyc_view_restore(r[0], r[1], r[2], r[3])) << r[0] << " " << r[1];
        EXPECT_EQ(2, cyc_view_mode_get());
        EXPECT_EQ(560, cyc_present_width());
        int w, h;
        cyc_view_get_drawable_size(&w, &h);
        EXPECT_EQ(1000, w);
        EXPECT_EQ(500, h);
    }
    // An accepted restore applies at once, also under deferral, and drops a
    // pending change.
    cyc_view_defer_begin();
    // Deferred, so it only waits here; the restore below must discard it, or the later apply would
    // switch to 854.
    cyc_view_mode_set(3);
    const uint64_t before = video_events();
    EXPECT_EQ(1, cyc_view_restore(4, 568, 2560, 1080));
    EXPECT_EQ(568, cyc_present_width());
    EXPECT_EQ(4, cyc_view_mode_get());
    EXPECT_EQ(before + 1, video_events());
    // The event carries the restored drawable width, and there is exactly one event for the whole
    // restore.
    EXPECT_EQ(2560u, last_event().value);
    EXPECT_FALSE(cyc_view_defer_apply());
    EXPECT_EQ(568, cyc_present_width());
    // 864 is the largest width accepted, and here it comes with the stock mode, so a restored
    // width need not be the one its mode would give.
    EXPECT_EQ(1, cyc_view_restore(0, 864, 0, 0));
    EXPECT_EQ(864, cyc_present_width());
}

TEST_F(View, DeferredChangesLogOneVideoEventEach)
{
    cyc_view_mode_set(1); // not deferred yet: at once
    EXPECT_EQ(426, cyc_present_width());
    EXPECT_EQ(1u, video_events());
    CycEvent e = last_event();
    // In a video event, a is the new width, b the mode and value the drawable width, which is 0
    // while none has been set.
    EXPECT_EQ(426, e.a);
    EXPECT_EQ(1u, e.b);
    EXPECT_EQ(0u, e.value);

    // Deferral stays on after an apply: all later changes in this test wait for the next one, so
    // one begin is enough.
    cyc_view_defer_begin();
    cyc_view_mode_set(3);
    EXPECT_EQ(426, cyc_present_width());
    EXPECT_TRUE(cyc_view_defer_apply());
    EXPECT_EQ(854, cyc_present_width());
    EXPECT_EQ(2u, video_events());
    // Nothing is pending any more, so a second apply returns false and logs nothing.
    EXPECT_FALSE(cyc_view_defer_apply());
    EXPECT_EQ(2u, video_events());

    // A mode that gives the width in force sets nothing pending.
    cyc_view_custom_width_set(854);
    EXPECT_FALSE(cyc_view_defer_apply());
    cyc_view_custom_width_set(0);
    // Several changes in one pass: only the last takes effect, with one event.
    cyc_view_mode_set(2);
    cyc_view_mode_set(4);
    cyc_view_set_drawable_size(1920, 1080);
    // The width in force is untouched by all three calls. The apply then goes straight to 426
    // without an event for the 560 asked for in between.
    EXPECT_EQ(854, cyc_present_width());
    EXPECT_TRUE(cyc_view_defer_apply());
    EXPECT_EQ(426, cyc_present_width());
    EXPECT_EQ(3u, video_events());
    e = last_event();
    EXPECT_EQ(426, e.a);
    EXPECT_EQ(4u, e.b);
    EXPECT_EQ(1920u, e.value);
    // Changed and changed back: nothing to apply.
    cyc_view_mode_set(0);
    cyc_view_mode_set(4);
    // What counts is the final result against the view in force, not whether anything was called.
    EXPECT_FALSE(cyc_view_defer_apply());
    EXPECT_EQ(3u, video_events());
}

// The colour the presented picture should show for a console pixel: its palette index looked up in
// the palette built by SetUp.
uint32_t console_at(int x, int y)
{
    return cyc_ppu_palette[colour_at(x, y)];
}

TEST_F(View, PillarboxAt426)
{
    cyc_view_mode_set(1);
    int w = 0;
    const uint32_t *p = cyc_present_picture(&w, nullptr);
    ASSERT_EQ(426, w);
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 426; x++) {
            // 426 - 256 leaves 170 columns, 85 on each side, so the console picture fills columns
            // 85 to 340 and the rest is opaque black.
            const uint32_t expected = x < 85 || x > 340 ? 0xFF000000u : console_at(x - 85, y);
            if (p[y * 426 + x] != expected) {
                // Stops at the first wrong pixel; a shifted picture would otherwise report tens of
                // thousands.
                ADD_FAILURE() << "pixel " << x << "," << y;
                return;
            }
        }
    }
    EXPECT_EQ(85, cyc_view_native_x0(426));
    // A width narrower than the console picture gives 0, not a negative edge.
    EXPECT_EQ(0, cyc_view_native_x0(200));
    CycPresentStats st;
    cyc_present_stats(&st);
    EXPECT_EQ(0u, st.composed);
    EXPECT_EQ(1u, st.pillarboxed);
    EXPECT_EQ(0u, st.native);
}

// Paints every column it is given and optionally reports its own edge.
struct TestCompositor {
    int calls = 0;
    // Returned to the view: 1 accepts the picture, 0 refuses it and the console picture is shown
    // instead.
    int result = 1;
    // A negative value means that no edge is reported.
    int report_x0 = -1;
    int seen_x0 = -1;
    // Starts true and can only turn false, so one check covers all calls so far. It also turns
    // false if the console picture passed in does not start with the expected colour.
    bool saw_black = true;
    static int draw(uint32_t *out, int width, int height, int x0, const uint32_t *console, void *user)
    {
        TestCompositor *t = (TestCompositor *)user;
        t->calls++;
        t->seen_x0 = x0;
        // The buffer must arrive filled with opaque black, so each pixel is checked before it is
        // overwritten. Everything is painted in a colour that is not black, so black found later
        // was put there by the view.
        for (int i = 0; i < width * height; i++) {
            t->saw_black = t->saw_black && out[i] == 0xFF000000u;
            out[i] = 0xFF123456u;
        }
        if (console[0] != console_at(0, 0))
            t->saw_black = false;
        if (t->report_x0 >= 0)
            cyc_view_set_native_x0(t->report_x0);
        return t->result;
    }
};

// Columns of row y that are black.
std::vector<int> black_columns(const uint32_t *p, int width, int y)
{
    std::vector<int> out;
    for (int x = 0; x < width; x++)
        if (p[y * width + x] == 0xFF000000u)
            out.push_back(x);
    return out;
}

// Both ends are included, so range(0, 135) has 136 columns.
std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int x = from; x <= to; x++)
        out.push_back(x);
    return out;
}

TEST_F(View, CompositorWithMarginsAt560)
{
    TestCompositor t;
    cyc_compositor_set(TestCompositor::draw, &t);
    EXPECT_TRUE(cyc_view_has_compositor());
    cyc_view_mode_set(2);
    // The console picture starts at (560 - 256) / 2 = 152 and ends at 407. With 16 columns kept on
    // the left and 32 on the right, 136 to 439 stay visible and the view blackens the rest after
    // the compositor has drawn.
    cyc_view_set_margins(16, 32);
    int w;
    const uint32_t *p = cyc_present_picture(&w, nullptr);
    ASSERT_EQ(560, w);
    EXPECT_EQ(152, t.seen_x0);
    EXPECT_TRUE(t.saw_black);
    std::vector<int> black = range(0, 135), right = range(440, 559);
    black.insert(black.end(), right.begin(), right.end());
    // First, middle and last row, so margins that do not run the full height are found.
    for (int y : {0, 119, 239})
        EXPECT_EQ(black, black_columns(p, 560, y));
    EXPECT_EQ(152, cyc_view_native_x0(560));

    // The compositor's own edge moves the margins.
    t.report_x0 = 100;
    // The view cannot know that the compositor would now draw something else, so the stored
    // picture has to be dropped by hand.
    cyc_present_invalidate();
    p = cyc_present_picture(&w, nullptr);
    // From edge 100 the visible part is 84 to 387, that is 100 - 16 to 355 + 32.
    black = range(0, 83);
    right = range(388, 559);
    black.insert(black.end(), right.begin(), right.end());
    EXPECT_EQ(black, black_columns(p, 560, 5));
    EXPECT_EQ(100, cyc_view_native_x0(560));
    // The reported edge holds only for the width it was reported at; for 562 the centred value,
    // 306 / 2 = 153, is given.
    EXPECT_EQ(153, cyc_view_native_x0(562));

    // Negative margins keep everything; a refusal is a pillarboxed picture.
    cyc_view_set_margins(-1, -1);
    p = cyc_present_picture(&w, nullptr);
    EXPECT_TRUE(black_columns(p, 560, 5).empty());
    t.result = 0;
    cyc_present_invalidate();
    p = cyc_present_picture(&w, nullptr);
    // The refused call reported edge 100 as well, yet the bars are those of a centred picture, 152
    // to 407: a refusal also discards the edge.
    black = range(0, 151);
    right = range(408, 559);
    black.insert(black.end(), right.begin(), right.end());
    EXPECT_EQ(black, black_columns(p, 560, 7));
    EXPECT_EQ(console_at(0, 7), p[7 * 560 + 152]);
    CycPresentStats st;
    cyc_present_stats(&st);
    // The three accepted pictures count as composed; the refused one counts as pillarboxed only.
    EXPECT_EQ(3u, st.composed);
    EXPECT_EQ(1u, st.pillarboxed);
    // The view holds the address of t, a local, so it is taken out before the test ends.
    cyc_compositor_set(nullptr, nullptr);
    EXPECT_FALSE(cyc_view_has_compositor());
}

TEST_F(View, OnePicturePerGeneration)
{
    TestCompositor t;
    // Stock width without composing: the console picture, counted once.
    const uint64_t g = cyc_present_generation();
    const uint32_t *a = cyc_present_picture(nullptr, nullptr);
    cyc_present_picture(nullptr, nullptr);
    CycPresentStats st;
    cyc_present_stats(&st);
    // Two calls but one picture made: the counters count pictures, not requests.
    EXPECT_EQ(1u, st.native);
    EXPECT_EQ(console_at(3, 4), a[4 * 256 + 3]);
    cyc_present_invalidate();
    EXPECT_EQ(g + 1, cyc_present_generation());
    cyc_present_picture(nullptr, nullptr);
    cyc_present_stats(&st);
    EXPECT_EQ(2u, st.native);

    // Wide: two calls, one compositor call.
    cyc_compositor_set(TestCompositor::draw, &t);
    cyc_view_mode_set(1);
    cyc_present_picture(nullptr, nullptr);
    cyc_present_picture(nullptr, nullptr);
    EXPECT_EQ(1, t.calls);
    cyc_view_set_margins(0, 0); // a change of margins is a new picture
    cyc_present_picture(nullptr, nullptr);
    EXPECT_EQ(2, t.calls);

    // Composing at stock width too.
    cyc_view_mode_set(0);
    // At 256 columns the console picture is normally shown as it is; with this switch the
    // compositor is called there too, with the console picture at column 0.
    cyc_view_set_compose_native(true);
    EXPECT_TRUE(cyc_view_compose_native());
    const uint32_t *c = cyc_present_picture(nullptr, nullptr);
    const uint32_t *d = cyc_present_picture(nullptr, nullptr);
    EXPECT_EQ(3, t.calls);
    EXPECT_EQ(0, t.seen_x0);
    // The second call returns the very same buffer, not an equal copy.
    EXPECT_EQ(c, d);
    EXPECT_EQ(0xFF123456u, d[0]);
    t.result = 0;
    cyc_present_invalidate();
    const uint32_t *e = cyc_present_picture(nullptr, nullptr);
    const uint32_t *f = cyc_present_picture(nullptr, nullptr);
    // A refusal is remembered for the generation as well: the second request does not ask the
    // compositor again.
    EXPECT_EQ(4, t.calls);
    EXPECT_EQ(console_at(0, 0), e[0]);
    EXPECT_EQ(e, f);
    cyc_present_stats(&st);
    // Composed are the two wide pictures and the one at stock width. The refused one counts as
    // native, with the two from the start, because at 256 columns there are no bars to draw.
    EXPECT_EQ(3u, st.composed);
    EXPECT_EQ(0u, st.pillarboxed);
    EXPECT_EQ(3u, st.native);
}

} // namespace
