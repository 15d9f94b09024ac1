/*
 * Draws text into a 32-bit picture from a table of 3x5 glyphs. Each character is looked up, and
 * its set bits become square blocks that are clipped pixel by pixel, so text may run off an edge.
 * The caption first splits its title and body into lines, sizes a box from the longest one,
 * darkens the picture beneath, draws two rules and then the text. That order matters, since the
 * darkening reads back the pixels already there.
 */
#include "caption.h"

#include <cstring>
#include <initializer_list>

static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";

// Rows top to bottom, 3 bits each, left column in bit 2.
static const uint8_t glyphs[48][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, // 0-3
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, // 4-7
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},                                   // 8-9
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, // A-D
    {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}, {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, // E-H
    {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7}, // I-L
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, // M-P
    {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5}, {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, // Q-T
    {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5}, // U-X
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},                                   // Y-Z
    {0, 0, 7, 0, 0}, {0, 0, 0, 0, 2}, {0, 2, 0, 2, 0}, {1, 1, 2, 4, 4}, // - . : /
    {1, 2, 2, 2, 1}, {4, 2, 2, 2, 4}, {0, 7, 0, 7, 0}, {0, 2, 7, 2, 0}, // ( ) = +
    {2, 2, 2, 0, 2}, {7, 1, 3, 0, 2}, {0, 0, 0, 2, 4}, {2, 2, 0, 0, 0}, // ! ? , '
};
// A character's position in alphabet is its row in glyphs, so both must grow together.
static_assert(sizeof alphabet - 1 == 48, "one glyph per alphabet character");

static const uint32_t title_colour = 0xFFFFD25Au;
static const uint32_t body_colour = 0xFFE6E6E6u;
static const int max_lines = 8;
static const int max_line_chars = 95;

const uint8_t *cyc_osd_glyph(int ch)
{
    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';
    // NUL has to be refused here: strchr would find the terminator and give index 48, past the
    // last glyph.
    if (ch == ' ' || ch <= 0 || ch > 0x7F)
        return nullptr;
    const char *at = strchr(alphabet, ch);
    return at ? glyphs[at - alphabet] : nullptr;
}

static void fill(uint32_t *pixels, int width, int height, int x0, int y0, int size, uint32_t c)
{
    for (int y = y0; y < y0 + size; y++) {
        if (y < 0 || y >= height)
            continue;
        for (int x = x0; x < x0 + size; x++)
            if (x >= 0 && x < width)
                pixels[(size_t)y * width + x] = c;
    }
}

static int draw_run(uint32_t *pixels, int width, int height, int x, int y, int scale, uint32_t colour, const char *text,
                    size_t length)
{
    colour |= 0xFF000000u;
    for (size_t i = 0; i < length; i++) {
        const uint8_t *g = cyc_osd_glyph((unsigned char)text[i]);
        if (g)
            for (int r = 0; r < 5; r++)
                for (int c = 0; c < 3; c++)
                    if (g[r] & (4 >> c))
                        fill(pixels, width, height, x + c * scale, y + r * scale, scale, colour);
        // Three columns plus one blank. Characters without a glyph advance too, so they show as
        // spaces.
        x += 4 * scale;
    }
    return x;
}

int cyc_osd_draw_text(uint32_t *pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                      const char *text)
{
    if (!text)
        return x;
    return draw_run(pixels, width, height, x, y, scale, colour, text, strlen(text));
}

void cyc_osd_draw_caption(uint32_t *pixels, int width, int height, const char *title, const char *body)
{
    // The lines point into the caller's strings and are not terminated, hence the separate
    // lengths.
    const char *line[max_lines];
    int length[max_lines];
    int count = 0;
    if (title && *title) {
        line[0] = title;
        length[0] = (int)strnlen(title, max_line_chars);
        count = 1;
    }
    // A title uses up one of the 8 lines, leaving 7 for the body. An empty line keeps its row, but
    // a line end at the very end of the body adds none.
    for (const char *p = body; p && *p && count < max_lines;) {
        const char *end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        line[count] = p;
        length[count] = (int)(n < (size_t)max_line_chars ? n : (size_t)max_line_chars);
        count++;
        p = end ? end + 1 : p + n;
    }
    if (count == 0 || !pixels || width <= 0 || height <= 0)
        return;

    int longest = 0;
    for (int i = 0; i < count; i++)
        if (length[i] > longest)
            longest = length[i];
    // 4 pixels before the text, 4 * longest - 1 for the text without its last gap, and 4 after it.
    int box_w = 4 * longest + 7;
    // This is the row just past the box, which starts at row 6. One line gives 19: rules on rows 6
    // and 18, text on rows 10 to 14.
    int box_h = 8 * count + 11;
    int left, right, text_x;
    // At width 256, 10 characters give box_w 47, left 104 and text_x 108. From 62 characters on,
    // the box spans the picture less 2 pixels a side.
    if (box_w < width - 3) {
        left = (width - box_w) / 2;
        right = left + box_w;
        text_x = left + 4;
    } else {
        left = 2;
        right = width - 2;
        text_x = 6;
    }
    int x0 = left < 0 ? 0 : left;
    int x1 = right > width ? width : right;

    // Interior: darkened towards (24, 24, 32) by 228/255.
    int bottom = box_h < height ? box_h : height;
    for (int y = 6; y < bottom; y++)
        for (int x = x0; x < x1; x++) {
            // White becomes (48, 48, 55) and black (21, 21, 28), so no channel can spill into its
            // neighbour when shifted.
            uint32_t p = pixels[(size_t)y * width + x];
            uint32_t r = (27 * ((p >> 16) & 0xFF) + 5472) / 255;
            uint32_t g = (27 * ((p >> 8) & 0xFF) + 5472) / 255;
            uint32_t b = (27 * (p & 0xFF) + 7296) / 255;
            pixels[(size_t)y * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    for (int y : {6, box_h - 1})
        if (y < height)
            for (int x = x0; x < x1; x++)
                pixels[(size_t)y * width + x] = title_colour;

    bool has_title = title && *title;
    for (int i = 0; i < count; i++)
        draw_run(pixels, width, height, text_x, 10 + 8 * i, 1, has_title && i == 0 ? title_colour : body_colour,
                 line[i], (size_t)length[i]);
}
