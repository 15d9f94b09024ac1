// Runtime menu pixel renderer: geometry probes at two buffer sizes, palette
// colours at known pixels, the 5 x 7 font, and golden hashes of whole renders.
#include <gtest/gtest.h>

#include "runtime_menu.h"
#include "runtime_menu_fake_host.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

struct MenuDeleter {
    void operator()(RuntimeMenu *m) const
    {
        runtime_menu_destroy(m);
    }
};
using MenuPtr = std::unique_ptr<RuntimeMenu, MenuDeleter>;

const uint32_t kAccent = 0xFFE43127, kText = 0xFFEBEBED, kDim = 0xFF898E95, kBorder = 0xFF33373C,
               kHighlight = 0xFF2C2F36;

struct Buffer {
    int w, h, stride; // stride in bytes
    std::vector<uint32_t> px;
    Buffer(int w_, int h_, uint32_t fill = 0xFF000000, int pad = 0) : w(w_), h(h_), stride((w_ + pad) * 4)
    {
        px.assign((size_t)(w + pad) * h, fill);
    }
    uint32_t at(int x, int y) const
    {
        return px[(size_t)y * (stride / 4) + x];
    }
    uint64_t hash() const
    {
        uint64_t v = 0xCBF29CE484222325ull;
        for (uint32_t p : px) {
            for (int i = 0; i < 4; i++) {
                v ^= (p >> (8 * i)) & 0xFF;
                v *= 0x100000001B3ull;
            }
        }
        return v;
    }
    void render(RuntimeMenu *m)
    {
        runtime_menu_render_pixels(m, px.data(), w, h, stride);
    }
    void text(int x, int y, int scale, const char *s, int limit = 1 << 20)
    {
        runtime_menu_sw_text(px.data(), w, h, stride, x, y, scale, 0xFFFFFF, s, limit);
    }
};

// This program's standard items plus a game group with a sub-page.
struct PixelMenu {
    FakeMenuHost host;
    std::vector<RuntimeMenuItem> game;
    MenuPtr menu;
    explicit PixelMenu(const char *title = "Skarrow 2", int extra_rows = 0)
    {
        game.push_back(menu_item("sk2.order", "Game", RUNTIME_MENU_TOGGLE));
        game.back().label = "Sprite order";
        game.back().help = "Keep sprites in a steady order.";
        game.push_back(menu_item("sk2.glide", "Game/Motion", RUNTIME_MENU_RANGE, 0, 10, 1));
        game.back().label = "Glide";
        for (int i = 0; i < extra_rows; i++)
            game.push_back(menu_item("sk2.row", "Rows", RUNTIME_MENU_TOGGLE));
        RuntimeMenuDesc d = host.desc(nullptr, 0);
        d.title = title;
        d.standard_mask = 7219;
        d.game_items = game.data();
        d.game_item_count = game.size();
        menu.reset(runtime_menu_standard_items(&d));
        host.values = {{"display.fullscreen", 1}, {"display.window_scale", 3},
                       {"audio.volume", 80},      {"audio.enabled", 1},
                       {"sk2.order", 1},          {"sk2.glide", 4}};
        runtime_menu_open(menu.get());
    }
};

TEST(RuntimeMenuPixels, GeometryAt256x240)
{
    PixelMenu pm;
    Buffer b(256, 240);
    b.render(pm.menu.get());
    // Panel 244 x 228 at (6, 6) framed in the accent colour, one unit thick.
    for (auto [x, y] : {std::pair{6, 6}, {249, 6}, {6, 233}, {249, 233}, {6, 100}, {249, 100}})
        EXPECT_EQ(b.at(x, y), kAccent) << x << "," << y;
    EXPECT_EQ(b.at(5, 100), 0xFF000000u);
    EXPECT_EQ(b.at(250, 100), 0xFF000000u);
    // Panel 0x181B1E at alpha 238 over black.
    EXPECT_EQ(b.at(7, 100), 0xFF16191Cu);
    // Title "Skarrow 2" at (14, 14): the top row of S is .####.
    EXPECT_NE(b.at(14, 14), kAccent);
    EXPECT_EQ(b.at(15, 14), kAccent);
    // Subtitle "NES" right-aligned to 242: N starts at 224.
    EXPECT_EQ(b.at(224, 14), kDim);
    // Separator at y 30 across the inner width 14..241.
    EXPECT_EQ(b.at(14, 30), kBorder);
    EXPECT_EQ(b.at(241, 30), kBorder);
    EXPECT_NE(b.at(242, 30), kBorder);
    // The selected category's bar: from x 10, 236 wide, 3 above the first row at 38.
    EXPECT_EQ(b.at(10, 35), kHighlight);
    EXPECT_EQ(b.at(245, 49), kHighlight);
    EXPECT_NE(b.at(245, 50), kHighlight);
    // The current category's name in text colour, the next one dim: D and G
    // both start with a lit left column on their second row.
    EXPECT_EQ(b.at(14, 39), kText);
    EXPECT_EQ(b.at(14, 54), kDim);
    // Hint separator 4 above the rows' bottom (234 - 28 = 206).
    EXPECT_EQ(b.at(100, 202), kBorder);
}

TEST(RuntimeMenuPixels, ElevenRowsAndScrolling)
{
    PixelMenu pm("Skarrow 2", 20);
    RuntimeMenu *m = pm.menu.get();
    ASSERT_TRUE(runtime_menu_find_category(m, "Rows"));
    struct Case {
        uint64_t cursor;
        int bar_y; // top of the highlight bar
    } cases[] = {{0, 35}, {10, 185}, {11, 185}, {19, 185}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        m->cursor = c.cursor;
        Buffer b(256, 240);
        b.render(m);
        EXPECT_EQ(b.at(245, c.bar_y), kHighlight);
        EXPECT_NE(b.at(245, c.bar_y - 1), kHighlight);
        EXPECT_NE(b.at(245, c.bar_y + 15), kHighlight);
    }
}

TEST(RuntimeMenuPixels, GeometryAt1280x720)
{
    PixelMenu pm;
    Buffer b(1280, 720);
    b.render(pm.menu.get());
    // Unit 3: panel 732 wide at x 274, frame 3 thick.
    EXPECT_EQ(b.at(273, 300), 0xFF000000u);
    EXPECT_EQ(b.at(274, 300), kAccent);
    EXPECT_EQ(b.at(276, 300), kAccent);
    EXPECT_EQ(b.at(277, 300), 0xFF16191Cu);
    EXPECT_EQ(b.at(1005, 300), kAccent);
    EXPECT_EQ(b.at(1006, 300), 0xFF000000u);
    EXPECT_EQ(b.at(500, 18), kAccent);
    EXPECT_EQ(b.at(500, 20), kAccent);
    EXPECT_EQ(b.at(500, 90), kBorder); // separator at 30u, one unit high
    EXPECT_EQ(b.at(500, 92), kBorder);
    EXPECT_NE(b.at(500, 93), kBorder);
}

TEST(RuntimeMenuPixels, LongTitleMovesTheSubtitleDown)
{
    std::string long_title(36, 'W'), fitting_title(34, 'W');
    PixelMenu pm(long_title.c_str()); // 216 + 18 + 4 > 228
    Buffer b(256, 240);
    b.render(pm.menu.get());
    EXPECT_EQ(b.at(224, 24), kDim); // "NES" on its own line
    EXPECT_NE(b.at(224, 14), kDim);
    EXPECT_EQ(b.at(100, 40), kBorder);
    EXPECT_NE(b.at(100, 30), kBorder);
    EXPECT_EQ(b.at(245, 45), kHighlight); // rows 10 units lower
    EXPECT_NE(b.at(245, 35), kHighlight);

    PixelMenu fits(fitting_title.c_str()); // 204 + 18 + 4 = 226 fits
    Buffer c(256, 240);
    c.render(fits.menu.get());
    EXPECT_EQ(c.at(224, 14), kDim);
    EXPECT_EQ(c.at(100, 30), kBorder);
}

TEST(RuntimeMenuPixels, Glyphs)
{
    EXPECT_EQ(runtime_menu_sw_glyph('A'), 0x4631FC62Eull);
    EXPECT_EQ(runtime_menu_sw_glyph('?'), 0x100420A2Eull);
    EXPECT_EQ(runtime_menu_sw_glyph(' '), 0ull);
    EXPECT_EQ(runtime_menu_sw_glyph('a'), runtime_menu_sw_glyph('A'));
    EXPECT_EQ(runtime_menu_sw_glyph('z'), runtime_menu_sw_glyph('Z'));
    for (unsigned char c : {'\t', '\n', '`', '{', '~', '\x7f'})
        EXPECT_EQ(runtime_menu_sw_glyph(c), runtime_menu_sw_glyph('?')) << (int)c;
    // Every printable glyph below 96 fits in 5 x 7 and all differ.
    for (int c = 33; c < 96; c++) {
        EXPECT_NE(runtime_menu_sw_glyph((unsigned char)c), 0ull) << c;
        EXPECT_LT(runtime_menu_sw_glyph((unsigned char)c), 1ull << 35) << c;
        for (int d = 32; d < c; d++)
            EXPECT_NE(runtime_menu_sw_glyph((unsigned char)c), runtime_menu_sw_glyph((unsigned char)d)) << c << d;
    }

    // "A" at scale 2: each glyph bit is a 2 x 2 block, the high bit leftmost.
    Buffer b(12, 14);
    b.text(0, 0, 2, "A");
    uint64_t g = 0x4631FC62Eull;
    for (int y = 0; y < 14; y++) {
        for (int x = 0; x < 10; x++) {
            bool lit = (g >> (5 * (y / 2))) & (0x10u >> (x / 2));
            EXPECT_EQ(b.at(x, y), lit ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
}

TEST(RuntimeMenuPixels, TextForms)
{
    struct Case {
        const char *text, *same_as;
    } cases[] = {
        {"Hello world", "HELLO WORLD"},
        {"tab\there", "TAB?HERE"},
        {"caf\xC3\xA9!", "CAF!"}, // bytes from 128 up are skipped
    };
    for (const Case &c : cases) {
        Buffer a(100, 8), b(100, 8);
        a.text(0, 0, 1, c.text);
        b.text(0, 0, 1, c.same_as);
        EXPECT_EQ(a.px, b.px) << c.text;
    }
    // The pen stops before a character that would pass the limit.
    Buffer b(40, 8);
    EXPECT_EQ(runtime_menu_sw_text(b.px.data(), b.w, b.h, b.stride, 0, 0, 1, 0xFFFFFF, "ABC", 11), 12);
    EXPECT_EQ(runtime_menu_sw_text(b.px.data(), b.w, b.h, b.stride, 0, 0, 1, 0xFFFFFF, "ABC", 10), 6);
}

TEST(RuntimeMenuPixels, FillBlendsAndClips)
{
    struct Case {
        uint32_t old, rgb;
        int alpha;
        uint32_t expect;
    } cases[] = {
        {0xFF000000, 0xFFFFFF, 128, 0xFF808080},
        {0xFF102030, 0x000000, 0, 0xFF102030},
        {0x00102030, 0xABCDEF, 255, 0xFFABCDEF},
        {0xFF204060, 0x183040, 100, 0xFF1C3953}, // (c x 100 + old x 155) / 255, truncated
    };
    for (const Case &c : cases) {
        Buffer b(1, 1, c.old);
        runtime_menu_sw_fill(b.px.data(), 1, 1, 4, 0, 0, 1, 1, c.rgb, c.alpha);
        EXPECT_EQ(b.at(0, 0), c.expect) << c.alpha;
    }
    // A fill far past every edge stays inside the rows of a padded buffer.
    Buffer b(8, 4, 0xDEADBEEF, 2);
    runtime_menu_sw_fill(b.px.data(), b.w, b.h, b.stride, -3, -3, 100, 100, 0x123456, 255);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(b.at(x, y), x < 8 ? 0xFF123456u : 0xDEADBEEFu) << x << "," << y;
    }
    runtime_menu_sw_frame(b.px.data(), b.w, b.h, b.stride, 1, 1, 6, 3, 1, 0x000001);
    EXPECT_EQ(b.at(1, 1), 0xFF000001u);
    EXPECT_EQ(b.at(6, 3), 0xFF000001u);
    EXPECT_EQ(b.at(3, 2), 0xFF123456u);
}

TEST(RuntimeMenuPixels, ClosedMenuDrawsOnlyTheNotice)
{
    PixelMenu pm;
    RuntimeMenu *m = pm.menu.get();
    runtime_menu_close(m);
    Buffer b(256, 240, 0xFF404040);
    b.render(m);
    EXPECT_EQ(b.hash(), Buffer(256, 240, 0xFF404040).hash()); // closed, no notice: untouched

    runtime_menu_set_notice(m, "Disk", "Side A");
    b.render(m);
    // Two lines: box 6 x 6 + 8 = 44 wide, centred at x 106, top 4, 24 high.
    EXPECT_EQ(b.at(106, 4), kAccent);
    EXPECT_EQ(b.at(149, 27), kAccent);
    EXPECT_EQ(b.at(105, 10), 0xFF404040u);
    EXPECT_EQ(b.at(150, 10), 0xFF404040u);
    EXPECT_EQ(b.at(120, 28), 0xFF404040u);
    EXPECT_EQ(b.at(110, 8), kAccent); // "D" of the title
    EXPECT_EQ(b.at(111, 17), kText);  // "S" of the body
    for (int y = 30; y < 240; y += 7) {
        for (int x = 0; x < 256; x += 5)
            ASSERT_EQ(b.at(x, y), 0xFF404040u) << x << "," << y;
    }
}

TEST(RuntimeMenuPixels, RefusedBuffersAndToastCountdown)
{
    PixelMenu pm;
    RuntimeMenu *m = pm.menu.get();
    Buffer b(64, 64, 0xFF404040);
    uint64_t clean = b.hash();
    runtime_menu_render_pixels(m, nullptr, 64, 64, 256);
    runtime_menu_render_pixels(m, b.px.data(), 0, 64, 256);
    runtime_menu_render_pixels(m, b.px.data(), 64, -1, 256);
    runtime_menu_render_pixels(m, b.px.data(), 64, 64, 255);
    runtime_menu_render_pixels(nullptr, b.px.data(), 64, 64, 256);
    EXPECT_EQ(b.hash(), clean);

    runtime_menu_toast(m, "Saved");
    for (int i = 0; i < 3; i++)
        b.render(m);
    EXPECT_EQ(m->toast_frames, 177u);
}

TEST(RuntimeMenuPixels, GoldenRenders)
{
    struct Case {
        const char *name;
        int w, h;
        uint64_t hash;
    } cases[] = {
        {"category list", 256, 240, 0x2FD60B49BCCC3BA2},
        {"page", 256, 240, 0x0585E22E36F7E804},
        {"sub-page with a toast", 1280, 720, 0xF6EEAB8E04950ECD},
        {"notice only", 256, 240, 0xCE6A077DAC0C5DA1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PixelMenu pm;
        RuntimeMenu *m = pm.menu.get();
        std::string name = c.name;
        if (name == "page") {
            runtime_menu_find_category(m, "Audio");
            m->cursor = 1;
        } else if (name == "sub-page with a toast") {
            runtime_menu_find_category(m, "Game");
            ASSERT_TRUE(runtime_menu_enter_submenu(m, 1));
            runtime_menu_toast(m, "Saved");
        } else if (name == "notice only") {
            runtime_menu_close(m);
            runtime_menu_set_notice(m, "Disk drive", "Side A is in the drive.\nMotor on.");
        }
        Buffer b(c.w, c.h, 0xFF2050A0);
        b.render(m);
        EXPECT_EQ(b.hash(), c.hash) << std::hex << "0x" << b.hash();
    }
}

} // namespace
