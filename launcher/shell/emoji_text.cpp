// Emoji clusters of UTF-8 text and their private-use code points. The table
// only grows: a record's index (its code point - U+F0000) never changes, so
// encoded text stays valid for the life of the process. A record gets a
// colour picture when the font build has a raster size and a flag cell
// exists for it; otherwise its cluster keeps its bytes.
#include "emoji_text.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

std::vector<ZelEmojiGlyph> zel_emoji_glyphs;
int32_t zel_emoji_raster_size = 0;
uint64_t zel_emoji_total_bytes = 0;
bool zel_emoji_atlas_dirty = false;
static std::unordered_map<std::string, int> glyph_index;

// Emoji by themselves, and those that need U+FE0F after them; ranges inclusive.
struct CodeRange {
    uint32_t first, last;
};
static const CodeRange EMOJI_ALONE[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};
static const CodeRange EMOJI_WITH_FE0F[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23ED, 0x23EF}, {0x23F1, 0x23F2},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0}, {0x25FB, 0x25FC},
    {0x2600, 0x2604},   {0x260E, 0x260E},   {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623},   {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},   {0x269B, 0x269C}, {0x26A0, 0x26A0},
    {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},   {0x26CF, 0x26CF},   {0x26D1, 0x26D1}, {0x26D3, 0x26D3},
    {0x26E9, 0x26E9},   {0x26EB, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704}, {0x2708, 0x2709},
    {0x270C, 0x270D},   {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764}, {0x27A1, 0x27A1},
    {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297}, {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

template <size_t N> static bool in_ranges(const CodeRange (&ranges)[N], uint32_t cp)
{
    for (const CodeRange &r : ranges)
        if (cp >= r.first && cp <= r.last)
            return true;
    return false;
}

// Sizes of the two class tables, for tests: code points and ranges.
void zel_emoji_class_counts(int which, int *codepoints, int *ranges)
{
    const CodeRange *table = which ? EMOJI_WITH_FE0F : EMOJI_ALONE;
    const int n = which ? (int)(sizeof EMOJI_WITH_FE0F / sizeof *EMOJI_WITH_FE0F)
                        : (int)(sizeof EMOJI_ALONE / sizeof *EMOJI_ALONE);
    int total = 0;
    for (int i = 0; i < n; i++)
        total += (int)(table[i].last - table[i].first + 1);
    *codepoints = total;
    *ranges = n;
}

static bool is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

int zel_utf8_decode(const unsigned char *p, size_t n, uint32_t *codepoint)
{
    uint32_t cp = 0xFFFD;
    int length = 1;
    if (n >= 1 && p[0] < 0x80) {
        cp = p[0];
    } else if (n >= 2 && (p[0] & 0xE0) == 0xC0 && is_continuation(p[1])) {
        cp = (uint32_t)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        length = 2;
    } else if (n >= 3 && (p[0] & 0xF0) == 0xE0 && is_continuation(p[1]) && is_continuation(p[2])) {
        cp = (uint32_t)(p[0] & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        length = 3;
    } else if (n >= 4 && (p[0] & 0xF8) == 0xF0 && is_continuation(p[1]) && is_continuation(p[2]) &&
               is_continuation(p[3])) {
        cp = (uint32_t)(p[0] & 0x07) << 18 | (uint32_t)(p[1] & 0x3F) << 12 | (uint32_t)(p[2] & 0x3F) << 6 |
             (p[3] & 0x3F);
        length = 4;
    }
    if (codepoint)
        *codepoint = cp;
    return length;
}

static bool is_regional(uint32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}
static bool is_skin_tone(uint32_t cp)
{
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}
static bool is_keycap_base(uint32_t cp)
{
    return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9');
}

// The code point at p + at (when at < n); its length, 0 at the end.
static size_t peek(const unsigned char *p, size_t n, size_t at, uint32_t *cp)
{
    if (at >= n) {
        *cp = 0;
        return 0;
    }
    return (size_t)zel_utf8_decode(p + at, n - at, cp);
}

size_t zel_emoji_cluster_length(const unsigned char *p, size_t n)
{
    if (!p || n == 0)
        return 0;
    uint32_t first, next;
    size_t at = (size_t)zel_utf8_decode(p, n, &first);
    if (is_regional(first)) {
        size_t l = peek(p, n, at, &next);
        return l && is_regional(next) ? at + l : at;
    }
    if (is_keycap_base(first)) {
        size_t l = peek(p, n, at, &next);
        if (l && next == 0xFE0F) {
            at += l;
            l = peek(p, n, at, &next);
        }
        return l && next == 0x20E3 ? at + l : 0;
    }
    if (in_ranges(EMOJI_ALONE, first)) {
        size_t l = peek(p, n, at, &next);
        if (l && next == 0xFE0F) {
            at += l;
            l = peek(p, n, at, &next);
        }
        if (l && is_skin_tone(next) && !is_skin_tone(first)) {
            at += l;
            l = peek(p, n, at, &next);
        }
        // A tag run counts only when U+E007F closes it.
        size_t tags = at;
        while (l && next >= 0xE0020 && next <= 0xE007E) {
            tags += l;
            l = peek(p, n, tags, &next);
        }
        if (tags > at && l && next == 0xE007F)
            at = tags + l;
        return at;
    }
    if (in_ranges(EMOJI_WITH_FE0F, first)) {
        size_t l = peek(p, n, at, &next);
        if (!l || next != 0xFE0F)
            return 0;
        at += l;
        l = peek(p, n, at, &next);
        if (l && is_skin_tone(next))
            at += l;
        return at;
    }
    return 0;
}

// One UTF-8 sequence: a lead byte with its continuation bytes, else one byte.
static size_t sequence_length(const unsigned char *p, size_t n)
{
    uint32_t cp;
    return (size_t)zel_utf8_decode(p, n, &cp);
}

int emoji_next_cluster(const char *text, const char *end, size_t from, size_t *start, size_t *length)
{
    if (!text || !end || !start || !length || end < text)
        return 0;
    const unsigned char *p = (const unsigned char *)text;
    const size_t n = (size_t)(end - text);
    for (size_t at = from; at < n;) {
        size_t l = zel_emoji_cluster_length(p + at, n - at);
        if (!l) {
            at += sequence_length(p + at, n - at);
            continue;
        }
        size_t total = l;
        for (;;) {
            uint32_t cp;
            size_t zl = peek(p + at, n - at, total, &cp);
            if (!zl || cp != 0x200D)
                break;
            size_t more = at + total + zl < n ? zel_emoji_cluster_length(p + at + total + zl, n - at - total - zl) : 0;
            if (!more)
                break;
            total += zl + more;
        }
        *start = at;
        *length = total;
        return 1;
    }
    return 0;
}

void zel_emoji_table_clear(void)
{
    zel_emoji_glyphs.clear();
    glyph_index.clear();
    zel_emoji_total_bytes = 0;
    zel_emoji_atlas_dirty = false;
}

// The record's code point when it has a picture, else -1; adds the record
// the first time the cluster is met while the table and budget allow.
static int64_t cluster_codepoint(const char *bytes, size_t length)
{
    std::string key(bytes, length);
    auto found = glyph_index.find(key);
    if (found != glyph_index.end()) {
        const ZelEmojiGlyph &g = zel_emoji_glyphs[(size_t)found->second];
        return g.ready ? (int64_t)g.codepoint : -1;
    }
    if (zel_emoji_glyphs.size() >= ZEL_EMOJI_MAX_GLYPHS || zel_emoji_total_bytes > ZEL_EMOJI_MAX_BYTES)
        return -1;
    const int index = (int)zel_emoji_glyphs.size();
    ZelEmojiGlyph glyph{};
    glyph.utf8 = key;
    glyph.codepoint = ZEL_EMOJI_CODEPOINT_BASE + (uint32_t)index;
    glyph.rect_id = -1;
    ZelEmojiBitmap bitmap{};
    if (zel_emoji_rasterize(bytes, length, zel_emoji_raster_size, &bitmap)) {
        glyph.width = bitmap.width;
        glyph.height = bitmap.height;
        glyph.pixels.assign(bitmap.pixels, bitmap.pixels + (size_t)bitmap.width * (size_t)bitmap.height);
        glyph.ready = true;
        zel_emoji_total_bytes += (uint64_t)glyph.pixels.size() * 4;
        zel_emoji_atlas_dirty = true;
    }
    zel_emoji_bitmap_free(&bitmap);
    zel_emoji_glyphs.push_back(std::move(glyph));
    glyph_index.emplace(std::move(key), index);
    const ZelEmojiGlyph &g = zel_emoji_glyphs.back();
    return g.ready ? (int64_t)g.codepoint : -1;
}

void zel_emoji_encode(const char *text, char *out, size_t out_size)
{
    if (!out || out_size == 0)
        return;
    size_t used = 0;
    const size_t limit = out_size - 1;
    if (!text) {
        out[0] = 0;
        return;
    }
    const char *end = text + strlen(text);
    size_t at = 0, start = 0, length = 0;
    const size_t n = (size_t)(end - text);
    auto copy = [&](const char *bytes, size_t count) {
        size_t take = count < limit - used ? count : limit - used;
        memcpy(out + used, bytes, take);
        used += take;
    };
    while (at < n && used < limit) {
        if (!emoji_next_cluster(text, end, at, &start, &length)) {
            copy(text + at, n - at);
            break;
        }
        copy(text + at, start - at);
        if (used >= limit)
            break;
        int64_t cp = zel_emoji_raster_size > 0 ? cluster_codepoint(text + start, length) : -1;
        if (cp < 0) {
            copy(text + start, length);
        } else {
            if (limit - used < 4)
                break;
            out[used++] = (char)(0xF0 | (cp >> 18));
            out[used++] = (char)(0x80 | ((cp >> 12) & 0x3F));
            out[used++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out[used++] = (char)(0x80 | (cp & 0x3F));
        }
        at = start + length;
    }
    out[used] = 0;
}

void zel_emoji_expand(const char *text, char out[ZEL_EMOJI_EXPAND_SIZE])
{
    if (!out)
        return;
    size_t used = 0;
    const size_t limit = ZEL_EMOJI_EXPAND_SIZE - 1;
    const unsigned char *p = (const unsigned char *)(text ? text : "");
    size_t n = strlen((const char *)p);
    for (size_t at = 0; at < n;) {
        size_t l = 1;
        if ((p[at] & 0xE0) == 0xC0)
            l = 2;
        else if ((p[at] & 0xF0) == 0xE0)
            l = 3;
        else if ((p[at] & 0xF8) == 0xF0)
            l = 4;
        if (l > n - at)
            l = 1;
        const char *piece = (const char *)p + at;
        size_t piece_length = l;
        if (l == 4) {
            const uint32_t cp = (uint32_t)(p[at] & 0x07) << 18 | (uint32_t)(p[at + 1] & 0x3F) << 12 |
                                (uint32_t)(p[at + 2] & 0x3F) << 6 | (p[at + 3] & 0x3F);
            if (cp >= ZEL_EMOJI_CODEPOINT_BASE && cp - ZEL_EMOJI_CODEPOINT_BASE < zel_emoji_glyphs.size()) {
                const std::string &bytes = zel_emoji_glyphs[cp - ZEL_EMOJI_CODEPOINT_BASE].utf8;
                piece = bytes.data();
                piece_length = bytes.size();
            }
        }
        if (piece_length > limit - used)
            break;
        memcpy(out + used, piece, piece_length);
        used += piece_length;
        at += l;
    }
    out[used] = 0;
}

int zel_emoji_rasterize(const char *utf8, size_t length, int pixel_height, ZelEmojiBitmap *bitmap)
{
    if (!utf8 || length == 0 || pixel_height <= 0 || !bitmap)
        return 0;
    *bitmap = ZelEmojiBitmap{};
    char a, b;
    if (flag_emoji_letters(utf8, length, &a, &b) && flag_atlas_has(a, b))
        return flag_atlas_render(a, b, pixel_height, bitmap);
    return 0;
}

void zel_emoji_bitmap_free(ZelEmojiBitmap *bitmap)
{
    if (!bitmap)
        return;
    free(bitmap->pixels);
    *bitmap = ZelEmojiBitmap{};
}

const char *zel_emoji_backend_name(void)
{
    return "none";
}

int zel_emoji_backend_available(void)
{
    return 0;
}

int zel_emoji_provider_init(void)
{
    return 0;
}

int zel_emoji_provider_id(void)
{
    return 0;
}

const char *zel_emoji_provider_name(void)
{
    return "none";
}
