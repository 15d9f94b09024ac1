// The flag sheet: an RGBA image of 26 x 26 equal cells, one per pair of
// regional-indicator letters (row = first letter, column = second). A cell
// is present when any of its pixels has alpha; it is resampled to a glyph
// height by alpha-weighted box filtering.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emoji_text.h"
#include "image_decode.h"
#include "launcher_shell.h"

// The single decoded sheet, filled by a successful load and then read by the lookup and render
// functions. The cell sizes are exact because the load refuses a sheet that does not divide
// evenly, and the pixels are released with zel_decode_free, not free.
struct ZelFlagAtlas {
    unsigned char *pixels; // RGBA, null when none
    int width;
    int cell_width, cell_height;
    unsigned char present[26][26];
};

static ZelFlagAtlas atlas;

// Returns 1 when the new sheet is in place. Every failure returns before the atlas is touched, so
// a failed reload leaves the previous sheet in use.
int flag_atlas_load(const char *path)
{
    size_t size = 0;
    uint8_t *bytes = zel_picture_bytes(path, &size);
    if (!bytes)
        return 0;
    int width = 0, height = 0;
    unsigned char *pixels = zel_decode_rgba(bytes, size, &width, &height);
    free(bytes);
    if (!pixels)
        return 0;
    // Both sides must be multiples of 26 and at least 26: 1300 x 936 gives cells of 50 x 36, while
    // a width of 1301 is refused.
    if (width < 26 || height < 26 || width % 26 || height % 26) {
        zel_decode_free(pixels);
        return 0;
    }
    if (atlas.pixels)
        zel_decode_free(atlas.pixels);
    atlas.pixels = pixels;
    atlas.width = width;
    atlas.cell_width = width / 26;
    atlas.cell_height = height / 26;
    for (int row = 0; row < 26; row++) {
        for (int col = 0; col < 26; col++) {
            unsigned char any = 0;
            // One pixel with alpha settles the cell, so the break and the test of any end both
            // loops early.
            for (int y = 0; y < atlas.cell_height && !any; y++) {
                const unsigned char *p =
                    pixels +
                    ((size_t)(row * atlas.cell_height + y) * (size_t)width + (size_t)col * atlas.cell_width) * 4;
                for (int x = 0; x < atlas.cell_width; x++) {
                    if (p[x * 4 + 3]) {
                        any = 1;
                        break;
                    }
                }
            }
            atlas.present[row][col] = any;
        }
    }
    return 1;
}

int flag_atlas_loaded(void)
{
    return atlas.pixels != nullptr;
}

void flag_atlas_cell_size(int *width, int *height)
{
    *width = atlas.pixels ? atlas.cell_width : 0;
    *height = atlas.pixels ? atlas.cell_height : 0;
}

// ASCII letters of either case map to 0..25 ('f' gives 5); anything else gives -1, which callers
// must reject before indexing the table.
static int letter_index(int letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

int flag_atlas_has(int letter1, int letter2)
{
    const int row = letter_index(letter1), col = letter_index(letter2);
    if (row < 0 || col < 0 || !atlas.pixels)
        return 0;
    return atlas.present[row][col];
}

// Needs no sheet. A flag is exactly two four-byte sequences F0 9F 87 A6..BF, so last bytes AB and
// B7 give F and R. Either output may be null, and neither is written on failure.
int flag_emoji_letters(const char *utf8, size_t length, char *letter1, char *letter2)
{
    const unsigned char *p = (const unsigned char *)utf8;
    if (!p || length != 8)
        return 0;
    for (int i = 0; i < 8; i += 4) {
        if (p[i] != 0xF0 || p[i + 1] != 0x9F || p[i + 2] != 0x87 || p[i + 3] < 0xA6 || p[i + 3] > 0xBF)
            return 0;
    }
    if (letter1)
        *letter1 = (char)('A' + (p[3] - 0xA6));
    if (letter2)
        *letter2 = (char)('A' + (p[7] - 0xA6));
    return 1;
}

// On success the bitmap receives a malloc'd buffer of packed rows; on failure it is left
// unwritten.
int flag_atlas_render(int letter1, int letter2, int pixel_height, ZelEmojiBitmap *bitmap)
{
    const int row = letter_index(letter1), col = letter_index(letter2);
    if (!bitmap || !atlas.pixels || row < 0 || col < 0 || !atlas.present[row][col] || pixel_height <= 0)
        return 0;
    const int cw = atlas.cell_width, ch = atlas.cell_height, h = pixel_height;
    // Keeps the cell's proportions, rounded: a 50 x 36 cell at height 20 becomes 28 wide. A very
    // narrow cell can round to 0 and is refused.
    const int w = (int)((double)cw * h / ch + 0.5);
    if (w <= 0)
        return 0;
    uint32_t *out = (uint32_t *)malloc((size_t)w * (size_t)h * sizeof(uint32_t));
    if (!out)
        return 0;
    const unsigned char *cell = atlas.pixels + ((size_t)row * ch * (size_t)atlas.width + (size_t)col * cw) * 4;
    for (int i = 0; i < h; i++) {
        // Source rows under output row i, end exclusive: 36 rows drawn at 20 give 0..1, then 1..3.
        // When enlarging, the span can be empty, so it is widened to one row.
        int y0 = (int)((long long)i * ch / h), y1 = (int)((long long)(i + 1) * ch / h);
        if (y1 <= y0)
            y1 = y0 + 1;
        if (y1 > ch)
            y1 = ch;
        for (int j = 0; j < w; j++) {
            int x0 = (int)((long long)j * cw / w), x1 = (int)((long long)(j + 1) * cw / w);
            if (x1 <= x0)
                x1 = x0 + 1;
            if (x1 > cw)
                x1 = cw;
            double sum[3] = {0, 0, 0}, alpha = 0;
            int count = 0;
            for (int y = y0; y < y1; y++) {
                const unsigned char *p = cell + ((size_t)y * (size_t)atlas.width + (size_t)x0) * 4;
                for (int x = x0; x < x1; x++, p += 4) {
                    // Weighting by alpha keeps the colour of transparent pixels from tinting the
                    // flag's edges.
                    const double a = p[3] / 255.0;
                    sum[0] += p[0] * a;
                    sum[1] += p[1] * a;
                    sum[2] += p[2] * a;
                    alpha += a;
                    count++;
                }
            }
            uint32_t pixel = 0;
            // A wholly transparent box stays 0, which also avoids dividing by zero.
            if (count > 0 && alpha > 0) {
                unsigned char bytes[4];
                for (int c = 0; c < 3; c++)
                    bytes[c] = (unsigned char)(int)(sum[c] / alpha + 0.5);
                // Colour is divided by the summed alpha, but alpha by the pixel count: an opaque
                // red of 200 beside a transparent pixel gives red 200 at alpha 128.
                bytes[3] = (unsigned char)(int)(alpha / count * 255.0 + 0.5);
                // Copying bytes keeps R, G, B, A order in memory whatever the machine's byte
                // order.
                memcpy(&pixel, bytes, 4);
            }
            out[(size_t)i * w + j] = pixel;
        }
    }
    bitmap->width = w;
    bitmap->height = h;
    bitmap->pixels = out;
    return 1;
}
