/*
 * Draws text and captions into small in-memory pictures and compares the resulting pixels. Small
 * pictures are turned into rows of characters, so a mismatch prints as two readable drawings;
 * full-size ones are probed at single pixels or by the extent of the box's rule. The tests go from
 * glyph lookup through free text to the caption box, and each makes its own pictures, so they
 * share nothing but the colours.
 */
#include "cyc_runner.h"

#include <gtest/gtest.h>

namespace
{

const uint32_t bg = 0xFF808080u;
// Integer division gives 8928/255 = 35 (0x23) for red and green and 10752/255 = 42 (0x2A) for
// blue.
const uint32_t dark = 0xFF23232Au; // bg darkened: (27*128+5472)/255, (27*128+7296)/255
const uint32_t title = 0xFFFFD25Au;
const uint32_t body = 0xFFE6E6E6u;

struct Picture {
    int w, h;
    std::vector<uint32_t> px;
    Picture(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, bg) {}
    // No bounds check: x and y must lie inside the picture.
    uint32_t at(int x, int y) const
    {
        return px[(size_t)y * w + x];
    }
    // One character a pixel: '.' background, 'd' box interior, 'Y' title
    // colour, 'W' body colour, '?' anything else.
    std::string art() const
    {
        std::string s;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                uint32_t p = at(x, y);
                s += p == bg ? '.' : p == dark ? 'd' : p == title ? 'Y' : p == body ? 'W' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

std::string rows(std::initializer_list<const char *> lines)
{
    std::string s;
    for (auto l : lines)
        s += std::string(l) + "\n";
    return s;
}

TEST(OsdGlyph, LookupByCharacter)
{
    struct Case {
        int ch;
        // Five rows from the top, three bits each, with 4 the leftmost pixel. For 'A', 2 5 7 5 5
        // reads 010, 101, 111, 101, 101.
        uint8_t rows[5];
        bool none;
    } cases[] = {
        {'0', {7, 5, 5, 5, 7}, false},
        {'9', {7, 5, 7, 1, 7}, false},
        {'A', {2, 5, 7, 5, 5}, false},
        {'a', {2, 5, 7, 5, 5}, false},
        {'z', {7, 1, 2, 4, 7}, false},
        {'?', {7, 1, 3, 0, 2}, false},
        {'\'', {2, 2, 0, 0, 0}, false},
        {' ', {}, true},
        {0, {}, true},
        {'#', {}, true},
        {'\n', {}, true},
        {0xE9, {}, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.ch);
        // Characters without a glyph give null, so a caller has to test the result before reading
        // rows.
        const uint8_t *g = cyc_osd_glyph(c.ch);
        if (c.none) {
            EXPECT_EQ(nullptr, g);
        } else {
            ASSERT_NE(nullptr, g);
            EXPECT_EQ(0, memcmp(g, c.rows, 5));
        }
    }
}

TEST(OsdText, ScaledClippedAndGapsForUnknownCharacters)
{
    Picture p(14, 8);
    // The result is the x after the text: 1 + 3 characters * 4 = 13, the unknown '#' taking its
    // full width. The colour is passed with alpha 0, yet the pixels come out opaque.
    EXPECT_EQ(13, cyc_osd_draw_text(p.px.data(), p.w, p.h, 1, 1, 1, 0x00E6E6E6u, "7#l"));
    EXPECT_EQ(rows({
                  "..............",
                  ".WWW.....W....",
                  "...W.....W....",
                  "...W.....W....",
                  "...W.....W....",
                  "...W.....WWW..",
                  "..............",
                  "..............",
              }),
              p.art());

    // Scale 2, starting left of and below the picture's edge: only what lies inside is drawn.
    Picture q(4, 4);
    // Each glyph pixel is 2 wide, so the T's left column falls at x -2 and -1 and is lost. The
    // result, -2 + 4 * 2 = 6, ignores clipping.
    EXPECT_EQ(6, cyc_osd_draw_text(q.px.data(), q.w, q.h, -2, 0, 2, title, "T"));
    EXPECT_EQ(rows({"YYYY", "YYYY", "YY..", "YY.."}), q.art());
    Picture r(4, 4);
    EXPECT_EQ(40, cyc_osd_draw_text(r.px.data(), r.w, r.h, 8, 3, 4, title, "II"));
    EXPECT_EQ(Picture(4, 4).art(), r.art());
}

TEST(OsdCaption, TitleAndBodyBox)
{
    Picture p(24, 28);
    // The box is 4 * 2 + 7 = 15 wide and starts at (24 - 15) / 2 = 4. Text lines start at row 10
    // and are 8 apart, and the bottom rule is at 8 * 2 + 10 = 26. The trailing line break adds no
    // third line.
    cyc_osd_draw_caption(p.px.data(), p.w, p.h, "OK", "1\n");
    EXPECT_EQ(rows({
                  "........................", "........................", "........................",
                  "........................", "........................", "........................",
                  "....YYYYYYYYYYYYYYY.....", "....ddddddddddddddd.....", "....ddddddddddddddd.....",
                  "....ddddddddddddddd.....", "....dddddYddYdYdddd.....", "....ddddYdYdYdYdddd.....",
                  "....ddddYdYdYYddddd.....", "....ddddYdYdYdYdddd.....", "....dddddYddYdYdddd.....",
                  "....ddddddddddddddd.....", "....ddddddddddddddd.....", "....ddddddddddddddd.....",
                  "....dddddWddddddddd.....", "....ddddWWddddddddd.....", "....dddddWddddddddd.....",
                  "....dddddWddddddddd.....", "....ddddWWWdddddddd.....", "....ddddddddddddddd.....",
                  "....ddddddddddddddd.....", "....ddddddddddddddd.....", "....YYYYYYYYYYYYYYY.....",
                  "........................",
              }),
              p.art());
}

// Columns [x0, x1) of row y that the box rule covers, found by colour.
std::pair<int, int> rule_span(const Picture &p, int y)
{
    // Both stay -1 when the row has no title colour. Only the first and last match are kept, so a
    // gap between them goes unnoticed.
    int x0 = -1, x1 = -1;
    for (int x = 0; x < p.w; x++)
        if (p.at(x, y) == title) {
            if (x0 < 0)
                x0 = x;
            x1 = x + 1;
        }
    return {x0, x1};
}

TEST(OsdCaption, PlacementInAFullPicture)
{
    {
        SCOPED_TRACE("title only, centred");
        Picture p(256, 240);
        cyc_osd_draw_caption(p.px.data(), p.w, p.h, "DISK 1A", "");
        // Seven characters make a box 35 wide, and (256 - 35) / 2 rounds down to 110.
        EXPECT_EQ(std::make_pair(110, 145), rule_span(p, 6));
        EXPECT_EQ(std::make_pair(110, 145), rule_span(p, 18));
        EXPECT_EQ(bg, p.at(128, 19));
        EXPECT_EQ(title, p.at(114, 10)); // top-left pixel of the D
        EXPECT_EQ(dark, p.at(113, 10));
        // Lower case draws the same.
        Picture q(256, 240);
        cyc_osd_draw_caption(q.px.data(), q.w, q.h, "disk 1a", nullptr);
        EXPECT_EQ(p.px, q.px);
    }
    {
        SCOPED_TRACE("title and two body lines");
        Picture p(256, 240);
        cyc_osd_draw_caption(p.px.data(), p.w, p.h, "DISK", "SIDE B\nWAIT");
        EXPECT_NE(-1, rule_span(p, 34).first);
        EXPECT_EQ(bg, p.at(128, 35));
        // The longest line, "SIDE B" with 6 characters, sets the width for the title as well.
        int left = (256 - (4 * 6 + 7)) / 2;
        EXPECT_EQ(body, p.at(left + 5, 18)); // S of SIDE B (row 011)
        EXPECT_EQ(body, p.at(left + 4, 26)); // W of WAIT
    }
    {
        SCOPED_TRACE("ten body lines: eight lines in all");
        Picture p(256, 240);
        cyc_osd_draw_caption(p.px.data(), p.w, p.h, "T", "1\n2\n3\n4\n5\n6\n7\n8\n9\n0");
        // The title uses one of the eight lines, so the body's last three are dropped.
        EXPECT_NE(-1, rule_span(p, 8 * 8 + 10).first);
        EXPECT_EQ(bg, p.at(128, 8 * 8 + 11));
    }
    {
        SCOPED_TRACE("a line too wide for the picture");
        Picture p(256, 240);
        std::string line(70, 'W');
        cyc_osd_draw_caption(p.px.data(), p.w, p.h, nullptr, line.c_str());
        // The 70 characters ask for 287 columns; the box stops 2 short of each side.
        EXPECT_EQ(std::make_pair(2, 254), rule_span(p, 6));
        EXPECT_EQ(body, p.at(6, 10));
        EXPECT_EQ(dark, p.at(5, 10));
        EXPECT_EQ(body, p.at(254, 10)); // text is clipped by the picture, not the box
        EXPECT_EQ(bg, p.at(255, 10));
        EXPECT_EQ(bg, p.at(1, 10));
    }
    {
        SCOPED_TRACE("lines are cut at 95 characters");
        // Wide enough for the full 100 characters (407 columns), so the width checked below can
        // only come from the cut.
        Picture p(864, 240);
        std::string line(100, 'W');
        cyc_osd_draw_caption(p.px.data(), p.w, p.h, nullptr, line.c_str());
        int left = (864 - (4 * 95 + 7)) / 2;
        EXPECT_EQ(std::make_pair(left, left + 4 * 95 + 7), rule_span(p, 6));
        EXPECT_EQ(body, p.at(left + 4 + 4 * 94, 10)); // the 95th character
        EXPECT_EQ(dark, p.at(left + 4 + 4 * 95, 10)); // no 96th
    }
}

TEST(OsdCaption, DrawsNothingWithoutTextOrRoom)
{
    Picture p(64, 40);
    cyc_osd_draw_caption(p.px.data(), p.w, p.h, "", "");
    cyc_osd_draw_caption(p.px.data(), p.w, p.h, nullptr, nullptr);
    EXPECT_EQ(Picture(64, 40).px, p.px);

    // The box begins at row 6, below this picture's last row.
    Picture low(64, 5);
    cyc_osd_draw_caption(low.px.data(), low.w, low.h, "DISK 1A", "EJECTED");
    EXPECT_EQ(Picture(64, 5).px, low.px);

    // Cut off inside the box: interior and top rule, no bottom rule, text rows clipped.
    Picture cut(64, 12);
    // Rows 6 to 11 exist, so only the first two rows of the letter, at 10 and 11, are drawn.
    cyc_osd_draw_caption(cut.px.data(), cut.w, cut.h, "E", nullptr);
    EXPECT_EQ(title, cut.at(30, 6));
    EXPECT_EQ(title, cut.at(30, 11)); // E (rows 111 100) at x = left + 4 = 30
    EXPECT_EQ(dark, cut.at(31, 11));
}

} // namespace
