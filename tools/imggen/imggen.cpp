// zel-imggen FOLDER: draws the launcher's own pictures into FOLDER (the
// programs' assets/img): the cover, the controller pictures, the brand mark
// and window icon, the verdict icons, the memory-card picture and the flag
// sheet. Every picture is made of a few filled shapes, each pixel sampled
// 4 x 4 times for smooth edges; the output is a pure function of this file.
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Colours travel in two forms. The drawing functions pass straight colours made by hex and mix;
// Canvas::fill multiplies them by coverage and alpha as it blends, so the pixels held in
// Canvas::px are premultiplied; Canvas::bytes divides the alpha out again just before write_tga or
// write_png stores the picture. Each picture function owns its canvas and paints back to front, so
// the order of its calls decides what covers what. The write functions share one flag, failed,
// which main turns into the exit status.
struct Rgba {
    float r, g, b, a;
};

// Takes 0xRRGGBB, with alpha given separately as 0 to 1. The result is not premultiplied: for
// 0xb03030 the red is 176 / 255, about 0.69, whatever the alpha.
Rgba hex(uint32_t rgb, float a = 1.0f)
{
    return {(float)((rgb >> 16) & 255) / 255.0f, (float)((rgb >> 8) & 255) / 255.0f, (float)(rgb & 255) / 255.0f, a};
}

// Premultiplied float pixels; written out straight (not premultiplied).
struct Canvas {
    int w, h;
    // Row by row from the top, pixel (x, y) at y * w + x. It starts fully transparent, and
    // whatever no shape covers stays so in the written file.
    std::vector<Rgba> px;
    Canvas(int width, int height) : w(width), h(height), px((size_t)width * height, Rgba{0, 0, 0, 0}) {}

    // Fills the shape inside(x, y) (pixel units, y down) over the box
    // [x0, x1) x [y0, y1) with the colour colour(x, y).
    void fill(float x0, float y0, float x1, float y1, const std::function<bool(float, float)> &inside,
              const std::function<Rgba(float, float)> &colour)
    {
        // Rounded outwards so that partly covered edge pixels are visited, and clipped to the
        // canvas, so shapes may hang over its edge. The box only picks pixels, it does not cut
        // samples: with x0 = 1.5, pixel 1 is still sampled at 1.125 and 1.375, and inside has to
        // reject those itself.
        const int ix0 = std::max(0, (int)std::floor(x0)), iy0 = std::max(0, (int)std::floor(y0));
        const int ix1 = std::min(w, (int)std::ceil(x1)), iy1 = std::min(h, (int)std::ceil(y1));
        for (int y = iy0; y < iy1; y++) {
            for (int x = ix0; x < ix1; x++) {
                int hits = 0;
                // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in both
                // directions, so hits runs from 0 to 16.
                for (int sy = 0; sy < 4; sy++)
                    for (int sx = 0; sx < 4; sx++)
                        hits += inside((float)x + (sx + 0.5f) / 4.0f, (float)y + (sy + 0.5f) / 4.0f);
                if (!hits)
                    continue;
                // The colour is asked for once per pixel, at its centre; only the coverage is
                // sampled 16 times.
                const Rgba c = colour((float)x + 0.5f, (float)y + 0.5f);
                const float a = c.a * (float)hits / 16.0f;
                Rgba &d = px[(size_t)y * w + x];
                // Source-over blending with a premultiplied destination: the new colour is scaled
                // by a here, the old one already carries its alpha. Opaque white with 8 hits on an
                // empty pixel gives a = 0.5 and stores 0.5 in all four channels.
                d = {c.r * a + d.r * (1 - a), c.g * a + d.g * (1 - a), c.b * a + d.b * (1 - a), a + d.a * (1 - a)};
            }
        }
    }

    void rect(float x0, float y0, float x1, float y1, Rgba c)
    {
        // Half-open on both axes, so two rectangles sharing an edge never both claim a sample
        // lying on it.
        fill(x0, y0, x1, y1, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
             [&](float, float) { return c; });
    }

    void rounded(float x0, float y0, float x1, float y1, float radius, Rgba c)
    {
        rounded_with(x0, y0, x1, y1, radius, [&](float, float) { return c; });
    }

    void rounded_with(float x0, float y0, float x1, float y1, float radius,
                      const std::function<Rgba(float, float)> &colour)
    {
        fill(
            x0, y0, x1, y1,
            [&](float x, float y) {
                if (x < x0 || x >= x1 || y < y0 || y >= y1)
                    return false;
                // (cx, cy) is the nearest point of the box shrunk by radius. Along the straight
                // sides that point lies within radius of any sample, so only the corners are cut.
                // The radius may be at most half the shorter side, or the clamp limits cross; a
                // box 8 high with radius 4 just works, with cy fixed on the middle line.
                const float cx = std::min(std::max(x, x0 + radius), x1 - radius);
                const float cy = std::min(std::max(y, y0 + radius), y1 - radius);
                return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
            },
            colour);
    }

    void ellipse(float cx, float cy, float rx, float ry, Rgba c)
    {
        // The box is the exact extent of the ellipse, and points on the outline count as inside.
        fill(cx - rx, cy - ry, cx + rx, cy + ry,
             [&](float x, float y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; },
             [&](float, float) { return c; });
    }

    void circle(float cx, float cy, float r, Rgba c)
    {
        ellipse(cx, cy, r, r, c);
    }

    // A stroke from (ax, ay) to (bx, by) with round ends, width 2 * r.
    void line(float ax, float ay, float bx, float by, float r, Rgba c)
    {
        const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // The box is widened by r on every side to hold the round ends.
        fill(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
             [&](float x, float y) {
                 // t is the sample's projection onto the stroke, 0 at a and 1 at b. Clamping it
                 // makes the nearest point an endpoint beyond either end, which gives the round
                 // ends. When both ends coincide t stays 0, avoiding a division by zero, and the
                 // stroke becomes a disc of radius r.
                 float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
                 t = std::min(1.0f, std::max(0.0f, t));
                 const float px_ = ax + t * dx - x, py = ay + t * dy - y;
                 return px_ * px_ + py * py <= r * r;
             },
             [&](float, float) { return c; });
    }

    // A polygon by the even-odd rule.
    void polygon(const std::vector<float> &xy, Rgba c)
    {
        // The bounds start inverted so that the first point replaces them. With no points they
        // stay inverted and fill visits no pixel, so the n - 1 below is not reached with n = 0.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
            x0 = std::min(x0, xy[i]);
            x1 = std::max(x1, xy[i]);
            y0 = std::min(y0, xy[i + 1]);
            y1 = std::max(y1, xy[i + 1]);
        }
        const size_t n = xy.size() / 2;
        fill(x0, y0, x1, y1,
             [&](float x, float y) {
                 bool in = false;
                 // j trails i by one and starts at the last point, so the outline closes itself
                 // and callers need not repeat the first point.
                 for (size_t i = 0, j = n - 1; i < n; j = i++) {
                     const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                     // Toggles for each edge crossed by a ray going right from the sample. The
                     // first test is true only when the ends lie on different sides of y, so
                     // horizontal edges are skipped and yj - yi is never zero in the division.
                     // Using > for both ends counts a shared corner consistently.
                     if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                         in = !in;
                 }
                 return in;
             },
             [&](float, float) { return c; });
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out(px.size() * 4);
        for (size_t i = 0; i < px.size(); i++) {
            const Rgba &p = px[i];
            // Undoes the premultiplying. The white pixel stored as 0.5 with alpha 0.5 comes out as
            // 255, 255, 255, 128, so soft edges keep their full colour instead of darkening.
            // Pixels with zero alpha are written as 0 to avoid dividing by it.
            const float a = p.a;
            // Clamped before scaling, since rounding in the blend and the division can push a
            // channel slightly past 1, which would not fit a byte.
            const auto byte = [](float v) { return (uint8_t)std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f); };
            out[i * 4 + 0] = byte(a > 0 ? p.r / a : 0);
            out[i * 4 + 1] = byte(a > 0 ? p.g / a : 0);
            out[i * 4 + 2] = byte(a > 0 ? p.b / a : 0);
            out[i * 4 + 3] = byte(a);
        }
        return out;
    }
};

// Linear blend from a at t = 0 to b at t = 1; t outside that range is clamped. It works on
// straight colours, before fill multiplies in the alpha.
Rgba mix(Rgba a, Rgba b, float t)
{
    t = std::min(1.0f, std::max(0.0f, t));
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Set by either write function and never cleared. A failed write does not stop the run: the
// remaining pictures are still drawn, and main reports the failure at the end.
bool failed = false;

void write_tga(const std::string &folder, const char *name, const Canvas &c)
{
    const std::vector<uint8_t> bytes = c.bytes();
    const std::string path = folder + "/" + name;
    // Uncompressed 32-bit: byte 16 of the header says 32, so the launcher
    // keeps the picture's own alpha.
    stbi_write_tga_with_rle = 0;
    if (!stbi_write_tga(path.c_str(), c.w, c.h, 4, bytes.data())) {
        fprintf(stderr, "zel-imggen: cannot write %s\n", path.c_str());
        failed = true;
    }
}

void write_png(const std::string &folder, const char *name, const Canvas &c)
{
    const std::vector<uint8_t> bytes = c.bytes();
    const std::string path = folder + "/" + name;
    // The last argument is the length of a row in bytes: the rows are packed, four bytes per
    // pixel.
    if (!stbi_write_png(path.c_str(), c.w, c.h, 4, bytes.data(), c.w * 4)) {
        fprintf(stderr, "zel-imggen: cannot write %s\n", path.c_str());
        failed = true;
    }
}

// An arrow from (ax, ay) to (bx, by): shaft, head and two fletchings.
void arrow(Canvas &c, float ax, float ay, float bx, float by, float r, Rgba shaft, Rgba head)
{
    // The two ends must differ, because the direction is divided by len.
    const float dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
    // u is the unit vector along the arrow and n the one across it. Everything below is built from
    // these two and r, so an arrow keeps its proportions at any angle and size.
    const float ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    const float hl = r * 7, hw = r * 4.2f;
    // The shaft stops 0.8 * hl = 5.6 r short of the tip, and its round end reaches to 4.6 r. The
    // notch at the back of the head is 0.72 * hl = 5.04 r from the tip, so the two overlap without
    // a gap, and the head, drawn second, hides the round end.
    c.line(ax, ay, bx - ux * hl * 0.8f, by - uy * hl * 0.8f, r, shaft);
    c.polygon({bx, by, bx - ux * hl + nx * hw, by - uy * hl + ny * hw, bx - ux * hl * 0.72f, by - uy * hl * 0.72f,
               bx - ux * hl - nx * hw, by - uy * hl - ny * hw},
              head);
    // One fletching on each side of the shaft, s flipping the side. Each is 6 r long on the shaft
    // and 4.5 r long at its outer edge, which is shifted towards the tail to look swept back.
    for (int k = 0; k < 2; k++) {
        const float s = k ? -1.0f : 1.0f, fx = ax + ux * r * 2, fy = ay + uy * r * 2;
        c.polygon({fx, fy, fx + ux * r * 6, fy + uy * r * 6, fx + ux * r * 3 + s * nx * r * 3.5f,
                   fy + uy * r * 3 + s * ny * r * 3.5f, fx - ux * r * 1.5f + s * nx * r * 3.5f,
                   fy - uy * r * 1.5f + s * ny * r * 3.5f},
                  head);
    }
}

// The cover: a night sky over two ridges, two crossed arrows and a frame.
void cover(const std::string &folder)
{
    const int w = 320, h = 448;
    Canvas c(w, h);
    const Rgba top = hex(0x141a3a), bottom = hex(0x5a2f6e);
    c.rect(0, 0, (float)w, (float)h, top);
    c.fill(0, 0, (float)w, (float)h, [](float, float) { return true; },
           [&](float, float y) { return mix(top, bottom, y / (float)h); });
    // A fixed seed and a linear congruential step with 32-bit wraparound, so the stars are the
    // same in every run. Three steps are taken per star, for x, y and size; adding or removing one
    // moves all the stars that follow.
    uint32_t seed = 0x2F6E2B1u;
    for (int i = 0; i < 70; i++) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so dividing by 2^24
        // gives a value from 0 up to but not including 1.
        const float x = (float)(seed >> 8) / 16777216.0f * (float)w;
        seed = seed * 1664525u + 1013904223u;
        // The factor 0.55 keeps star centres in the top 246 rows or so, above most of the ridges.
        const float y = (float)(seed >> 8) / 16777216.0f * (float)h * 0.55f;
        seed = seed * 1664525u + 1013904223u;
        // The top two bits choose one of four radii: 0.6, 0.95, 1.3 or 1.65.
        c.circle(x, y, 0.6f + (float)(seed >> 30) * 0.35f, hex(0xf4f1de, 0.85f));
    }
    c.circle(238, 92, 30, hex(0xf6e7b4));
    // Cuts the moon to a crescent by painting over it with the sky colour of row 84, the disc's
    // own centre. It has to match the gradient above: a change to top, bottom or h carries over, a
    // change to the disc's y must also be made in the mix.
    c.circle(250, 84, 26, mix(top, bottom, 84.0f / h));
    // The far ridge comes first and the darker near one covers its foot. Both outlines run down to
    // row 448, the bottom of the canvas.
    c.polygon({0, 330, 60, 262, 110, 300, 170, 230, 240, 296, 290, 250, 320, 276, 320, 448, 0, 448}, hex(0x2a1f4a));
    c.polygon({0, 380, 80, 318, 150, 362, 220, 310, 320, 372, 320, 448, 0, 448}, hex(0x1a1430));
    // The two arrows mirror each other about x = 160 (58 + 262 = 320), and the second passes over
    // the first.
    arrow(c, 58, 392, 262, 150, 4.5f, hex(0xd9b45a), hex(0xf2d37a));
    arrow(c, 262, 392, 58, 150, 4.5f, hex(0xc9a14a), hex(0xe8c56a));
    // Covers the crossing, which lies halfway along both arrows: x = (58 + 262) / 2 = 160, y =
    // (392 + 150) / 2 = 271. The smaller disc on top leaves a ring 6 pixels wide.
    c.circle(160, 271, 16, hex(0xf2d37a));
    c.circle(160, 271, 10, hex(0x5a2f6e));
    // Frame: an inset rounded border.
    c.fill(0, 0, (float)w, (float)h,
           [&](float x, float y) {
               const float m = 10, r = 14;
               const auto inside = [&](float x0, float y0, float x1, float y1) {
                   if (x < x0 || x >= x1 || y < y0 || y >= y1)
                       return false;
                   const float cx = std::min(std::max(x, x0 + r), x1 - r), cy = std::min(std::max(y, y0 + r), y1 - r);
                   return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
               };
               return inside(m, m, w - m, h - m) && !inside(m + 3, m + 3, w - m - 3, h - m - 3);
           },
           [](float, float) { return hex(0xe8c56a, 0.9f); });
    write_tga(folder, "boxart.tga", c);
}

// The controller: a light body, a dark face, the cross, Select and Start,
// B and A. Transparent around the body.
Canvas pad_picture()
{
    Canvas c(240, 156);
    // The outline is the larger dark shape left showing 2 pixels around the lighter body drawn on
    // it.
    c.rounded(4, 22, 236, 134, 10, hex(0x3a3a3e));
    c.rounded(6, 24, 234, 132, 9, hex(0xc9c7c2));
    c.rounded(16, 40, 224, 120, 6, hex(0x26262a));
    // The cross.
    c.rounded(34, 70, 94, 90, 3, hex(0x111114));
    c.rounded(54, 50, 74, 110, 3, hex(0x111114));
    c.circle(64, 80, 5, hex(0x1d1d21));
    // Select and Start on a light strip.
    c.rounded(100, 70, 146, 100, 5, hex(0x9d9b96));
    c.rounded(105, 84, 121, 92, 4, hex(0x1b1b1f));
    c.rounded(126, 84, 142, 92, 4, hex(0x1b1b1f));
    c.rect(105, 76, 121, 78, hex(0xb03030));
    c.rect(126, 76, 142, 78, hex(0xb03030));
    // B and A in their light squares.
    for (int k = 0; k < 2; k++) {
        // Button centres at x = 172 and 202. The squares are 26 wide, so 4 pixels of the dark face
        // show between them.
        const float x = 172.0f + k * 30.0f;
        c.rounded(x - 13, 71, x + 13, 97, 4, hex(0xb5b3ae));
        c.circle(x, 84, 10, hex(0xc8322f));
        c.circle(x - 2.5f, 81.5f, 3.5f, hex(0xe0605a, 0.7f));
    }
    return c;
}

void pads(const std::string &folder)
{
    // Drawn once and written under two names, so both files hold the same picture.
    const Canvas c = pad_picture();
    write_tga(folder, "pad_nes.tga", c);
    write_tga(folder, "pad.tga", c);
}

// The brand mark (and window icon): an arrow on a rounded square.
Canvas brand_mark(int size)
{
    Canvas c(size, size);
    // The coordinates below are laid out on a 64 x 64 grid and scaled by s, so a new size needs no
    // other change.
    const float s = (float)size / 64.0f;
    c.rounded(2 * s, 2 * s, 62 * s, 62 * s, 13 * s, hex(0x2b2350));
    c.rounded(4 * s, 4 * s, 60 * s, 60 * s, 11 * s, hex(0x4a2f72));
    arrow(c, 14 * s, 50 * s, 52 * s, 12 * s, 2.4f * s, hex(0xd9b45a), hex(0xf2d37a));
    return c;
}

void brand(const std::string &folder)
{
    write_tga(folder, "brand_game.tga", brand_mark(64));
    write_png(folder, "icon.png", brand_mark(64));
}

// Verdict icons: a check on green, an exclamation on amber, a cross on red,
// a question mark on grey.
void verdicts(const std::string &folder)
{
    const Rgba white = hex(0xffffff);
    {
        // Each icon has its own canvas in its own block, so each begins transparent.
        Canvas c(64, 64);
        c.circle(32, 32, 29, hex(0x3fa65a));
        // Both strokes use the point (28, 43), where their round ends merge into a smooth corner.
        c.line(18, 33, 28, 43, 4, white);
        c.line(28, 43, 46, 22, 4, white);
        write_tga(folder, "verdict_ok.tga", c);
    }
    {
        Canvas c(64, 64);
        c.polygon({32, 5, 61, 57, 3, 57}, hex(0xe0a030));
        // The stroke ends at 38 + 3.6 = 41.6 and the dot starts at 48 - 3.8 = 44.2, which leaves
        // the gap between them.
        c.line(32, 22, 32, 38, 3.6f, white);
        c.circle(32, 48, 3.8f, white);
        write_tga(folder, "verdict_warn.tga", c);
    }
    {
        Canvas c(64, 64);
        c.circle(32, 32, 29, hex(0xd24b4b));
        c.line(21, 21, 43, 43, 4, white);
        c.line(43, 21, 21, 43, 4, white);
        write_tga(folder, "verdict_bad.tga", c);
    }
    {
        Canvas c(64, 64);
        c.circle(32, 32, 29, hex(0x7c8088));
        // Five strokes, each starting where the last one ended, form the hook and stem; the dot
        // follows below a small gap.
        c.line(23, 24, 27, 17, 3.6f, white);
        c.line(27, 17, 37, 17, 3.6f, white);
        c.line(37, 17, 41, 24, 3.6f, white);
        c.line(41, 24, 32, 32, 3.6f, white);
        c.line(32, 32, 32, 37, 3.6f, white);
        c.circle(32, 47, 3.8f, white);
        write_tga(folder, "verdict_none.tga", c);
    }
}

// The memory card: a grey card with a cut corner, a label and contacts.
void memcard(const std::string &folder)
{
    Canvas c(96, 128);
    // The cut corner runs from (76, 4) to (90, 18). The lighter shape on top is inset by 3 pixels
    // on the straight sides, which leaves the darker one as an outline.
    c.polygon({8, 4, 76, 4, 90, 18, 90, 124, 8, 124}, hex(0x4b4d55));
    c.polygon({11, 7, 74, 7, 87, 20, 87, 121, 11, 121}, hex(0x8a8d96));
    c.rounded(20, 20, 78, 70, 4, hex(0xe9e6dd));
    c.rect(26, 30, 72, 34, hex(0x4a2f72));
    c.rect(26, 40, 62, 43, hex(0x9a97a0));
    c.rect(26, 48, 66, 51, hex(0x9a97a0));
    // Six contacts, each 6 wide and 10 apart, from x = 20 to 76.
    for (int k = 0; k < 6; k++)
        c.rect(20.0f + k * 10.0f, 104, 26.0f + k * 10.0f, 118, hex(0xc8a84a));
    write_tga(folder, "memcard.tga", c);
}

// The flag sheet: 26 x 26 cells of 30 x 20 pixels, the cell at row L1 and
// column L2 the flag of the region code L1 L2. Flags are drawn from their
// plain geometry (stripes, crosses, discs); cells left empty fall back to
// the letters.
struct FlagCell {
    // A reference to the sheet, not a picture of its own: copies of a cell draw on the same
    // canvas, which must outlive them.
    Canvas &c;
    float x, y; // top left
    // The cell size in pixels. The canvas size in flags repeats 30 and 20 as plain numbers, so
    // they have to change together.
    static constexpr float W = 30, H = 20;
    // Takes fractions of the cell, 0 to 1 on each axis. Only the sheet's edge clips, so values
    // outside that range would paint neighbouring cells.
    void rect(float x0, float y0, float x1, float y1, uint32_t rgb)
    {
        c.rect(x + x0 * W, y + y0 * H, x + x1 * W, y + y1 * H, hex(rgb));
    }
    // Equal stripes, left to right when vertical, otherwise top to bottom, as many as there are
    // colours. Three vertical bands are 30 / 3 = 10 pixels each.
    void bands(bool vertical, std::initializer_list<uint32_t> colours)
    {
        const float n = (float)colours.size();
        int i = 0;
        for (uint32_t rgb : colours) {
            if (vertical)
                rect(i / n, 0, (i + 1) / n, 1, rgb);
            else
                rect(0, i / n, 1, (i + 1) / n, rgb);
            i++;
        }
    }
    // A Nordic cross of width t (flag heights) centred on x = cx widths.
    void nordic(uint32_t ground, uint32_t cross, float cx, float t)
    {
        rect(0, 0, 1, 1, ground);
        // t is measured in flag heights but x in widths, so H / W converts it and both arms get
        // the same thickness. With t = 0.2 the upright is 0.2 * 20 / 30 = 0.133 widths, 4 pixels,
        // like the crossbar.
        rect(cx - t * H / W / 2, 0, cx + t * H / W / 2, 1, cross);
        rect(0, 0.5f - t / 2, 1, 0.5f + t / 2, cross);
    }
    void disc(float cx, float cy, float r, uint32_t rgb)
    {
        // The centre is in fractions of each axis, but the radius is in flag heights for both, so
        // the disc stays round in a cell that is not square.
        c.circle(x + cx * W, y + cy * H, r * H, hex(rgb));
    }
};

void flags(const std::string &folder)
{
    Canvas c(26 * 30, 26 * 20);
    // The second letter gives the column and the first the row: "DE" is column 4, row 3, so its
    // top left is at (120, 60). The code must be two capital letters, or the cell falls off the
    // grid.
    const auto cell = [&](const char *code) {
        return FlagCell{c, (float)(code[1] - 'A') * FlagCell::W, (float)(code[0] - 'A') * FlagCell::H};
    };
    cell("DE").bands(false, {0x000000, 0xdd0000, 0xffce00});
    cell("FR").bands(true, {0x002395, 0xffffff, 0xed2939});
    cell("IT").bands(true, {0x009246, 0xffffff, 0xce2b37});
    cell("IE").bands(true, {0x169b62, 0xffffff, 0xff883e});
    cell("BE").bands(true, {0x000000, 0xfdda24, 0xef3340});
    cell("NL").bands(false, {0xae1c28, 0xffffff, 0x21468b});
    cell("AT").bands(false, {0xc8102e, 0xffffff, 0xc8102e});
    cell("HU").bands(false, {0xce2939, 0xffffff, 0x477050});
    cell("RU").bands(false, {0xffffff, 0x0039a6, 0xd52b1e});
    cell("PL").bands(false, {0xffffff, 0xdc143c});
    cell("UA").bands(false, {0x0057b7, 0xffd700});
    cell("ID").bands(false, {0xff0000, 0xffffff});
    cell("EE").bands(false, {0x0072ce, 0x000000, 0xffffff});
    cell("LT").bands(false, {0xfdb913, 0x006a44, 0xc1272d});
    cell("BG").bands(false, {0xffffff, 0x00966e, 0xd62612});
    cell("RO").bands(true, {0x002b7f, 0xfcd116, 0xce1126});
    cell("SE").nordic(0x006aa7, 0xfecc00, 0.38f, 0.2f);
    cell("FI").nordic(0xffffff, 0x002f6c, 0.38f, 0.25f);
    cell("DK").nordic(0xc8102e, 0xffffff, 0.38f, 0.14f);
    {
        FlagCell no = cell("NO");
        no.nordic(0xba0c2f, 0xffffff, 0.38f, 0.25f);
        no.rect(0.38f - 0.0625f * 20 / 30 * 2, 0, 0.38f + 0.0625f * 20 / 30 * 2, 1, 0x00205b);
        no.rect(0, 0.5f - 0.0625f, 1, 0.5f + 0.0625f, 0x00205b);
    }
    {
        FlagCell es = cell("ES");
        es.rect(0, 0, 1, 1, 0xaa151b);
        // Painted over the middle half of the red ground, leaving red stripes of 5 rows above and
        // below 10 yellow ones.
        es.rect(0, 0.25f, 1, 0.75f, 0xf1bf00);
    }
    {
        FlagCell jp = cell("JP");
        jp.rect(0, 0, 1, 1, 0xffffff);
        jp.disc(0.5f, 0.5f, 0.3f, 0xbc002d);
    }
    {
        FlagCell bd = cell("BD");
        bd.rect(0, 0, 1, 1, 0x006a4e);
        bd.disc(0.45f, 0.5f, 0.3f, 0xf42a41);
    }
    {
        FlagCell ch = cell("CH");
        ch.rect(0, 0, 1, 1, 0xda291c);
        // The fractions differ because the cell is not square: both arms come out 12 pixels long
        // and 4.8 thick.
        ch.rect(0.42f, 0.2f, 0.58f, 0.8f, 0xffffff);
        ch.rect(0.3f, 0.38f, 0.7f, 0.62f, 0xffffff);
    }
    {
        FlagCell ca = cell("CA");
        ca.rect(0, 0, 1, 1, 0xffffff);
        ca.rect(0, 0, 0.25f, 1, 0xd52b1e);
        ca.rect(0.75f, 0, 1, 1, 0xd52b1e);
        // Polygons go straight to the canvas in pixels, so each point is offset from the cell's
        // corner by hand.
        c.polygon({ca.x + 15, ca.y + 4, ca.x + 19, ca.y + 10, ca.x + 17, ca.y + 15, ca.x + 13, ca.y + 15, ca.x + 11,
                   ca.y + 10},
                  hex(0xd52b1e));
    }
    {
        FlagCell us = cell("US");
        // Even stripes are red, so the first and the thirteenth both are. The blue field is
        // painted afterwards and covers the left part of the top seven.
        for (int i = 0; i < 13; i++)
            us.rect(0, i / 13.0f, 1, (i + 1) / 13.0f, i % 2 ? 0xffffff : 0xb22234);
        us.rect(0, 0, 0.4f, 7 / 13.0f, 0x3c3b6e);
        // Twelve dots stand for the stars. The last one reaches x = 1.8 + 8.4 + 0.7 = 10.9 and y =
        // 9.3, still inside the field of 12 by about 10.8 pixels.
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 4; k++)
                us.c.circle(us.x + 1.8f + k * 2.8f, us.y + 1.8f + r * 3.4f, 0.7f, hex(0xffffff));
    }
    {
        FlagCell gb = cell("GB");
        gb.rect(0, 0, 1, 1, 0x012169);
        // The order matters: white diagonals, narrower red ones on them, then the white upright
        // cross over both and the red cross last, so each red keeps a white edge.
        c.line(gb.x, gb.y, gb.x + 30, gb.y + 20, 2.4f, hex(0xffffff));
        c.line(gb.x + 30, gb.y, gb.x, gb.y + 20, 2.4f, hex(0xffffff));
        c.line(gb.x, gb.y, gb.x + 30, gb.y + 20, 0.9f, hex(0xc8102e));
        c.line(gb.x + 30, gb.y, gb.x, gb.y + 20, 0.9f, hex(0xc8102e));
        gb.rect(0.4f, 0, 0.6f, 1, 0xffffff);
        gb.rect(0, 0.33f, 1, 0.67f, 0xffffff);
        gb.rect(0.44f, 0, 0.56f, 1, 0xc8102e);
        gb.rect(0, 0.4f, 1, 0.6f, 0xc8102e);
    }
    {
        FlagCell br = cell("BR");
        br.rect(0, 0, 1, 1, 0x009c3b);
        c.polygon({br.x + 15, br.y + 2, br.x + 28, br.y + 10, br.x + 15, br.y + 18, br.x + 2, br.y + 10},
                  hex(0xffdf00));
        br.disc(0.5f, 0.5f, 0.26f, 0x002776);
    }
    {
        FlagCell kr = cell("KR");
        kr.rect(0, 0, 1, 1, 0xffffff);
        kr.disc(0.5f, 0.5f, 0.25f, 0xcd2e3a);
        // Repaints the lower half of the red disc in blue. The limit 25 is the square of that
        // disc's radius, 0.25 * 20 = 5 pixels, so the two must change together.
        c.fill(kr.x, kr.y + 10, kr.x + 30, kr.y + 20,
               [&](float px, float py) {
                   return (px - kr.x - 15) * (px - kr.x - 15) + (py - kr.y - 10) * (py - kr.y - 10) <= 25.0f &&
                          py >= kr.y + 10;
               },
               [](float, float) { return hex(0x0047a0); });
    }
    {
        FlagCell cn = cell("CN");
        cn.rect(0, 0, 1, 1, 0xee1c25);
        cn.disc(0.2f, 0.3f, 0.12f, 0xffff00);
    }
    {
        FlagCell au = cell("AU");
        au.rect(0, 0, 1, 1, 0x012169);
        au.rect(0, 0.2f, 0.5f, 0.3f, 0xc8102e);
        au.rect(0.2f, 0, 0.3f, 0.5f, 0xc8102e);
        au.disc(0.25f, 0.75f, 0.1f, 0xffffff);
        au.disc(0.75f, 0.3f, 0.05f, 0xffffff);
        au.disc(0.8f, 0.7f, 0.05f, 0xffffff);
    }
    write_png(folder, "flags.png", c);
}

} // namespace

int main(int argc, char **argv)
{
    // Status 2 means wrong arguments, 1 that at least one picture could not be written. The folder
    // has to exist already, since the paths are only joined from it and nothing here creates it.
    if (argc != 2) {
        fputs("usage: zel-imggen FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    cover(folder);
    pads(folder);
    brand(folder);
    verdicts(folder);
    memcard(folder);
    flags(folder);
    return failed ? 1 : 0;
}
