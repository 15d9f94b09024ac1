// Emoji in launcher texts: each emoji cluster of a UTF-8 text becomes one
// private-use code point (U+F0000 + its index in a process-wide table) when
// a colour picture exists for it, and turns back into its bytes for text
// that leaves the launcher. The only colour pictures are national flags cut
// from a flag sheet; every other cluster keeps its bytes. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define ZEL_EMOJI_CODEPOINT_BASE 0xF0000u
#define ZEL_EMOJI_MAX_GLYPHS 1024
#define ZEL_EMOJI_MAX_BYTES 8388607ull // new pictures only while the total is at most this
#define ZEL_EMOJI_EXPAND_SIZE 1024     // out buffer of zel_emoji_expand

struct ZelEmojiGlyph {
    std::string utf8;
    uint32_t codepoint;
    int32_t width, height;        // of the colour picture, 0 when none
    std::vector<uint32_t> pixels; // rows top first, bytes R, G, B, A
    bool ready;
    int32_t rect_id; // font atlas rectangle, -1 when none
};

struct ZelEmojiBitmap {
    int32_t width, height;
    uint32_t *pixels; // owned; bytes R, G, B, A
};

// The table and its state, for the font build.
extern std::vector<ZelEmojiGlyph> zel_emoji_glyphs;
extern int32_t zel_emoji_raster_size; // pixel size of the last rasterisation, 0 before the first font build
extern uint64_t zel_emoji_total_bytes;
extern bool zel_emoji_atlas_dirty;

// One code point; U+FFFD with length 1 for anything malformed.
int zel_utf8_decode(const unsigned char *p, size_t n, uint32_t *codepoint);
// Length of the emoji cluster at p[0], 0 when none starts there.
size_t zel_emoji_cluster_length(const unsigned char *p, size_t n);
// The first cluster at or after offset from, joined through U+200D.
int emoji_next_cluster(const char *text, const char *end, size_t from, size_t *start, size_t *length);
void zel_emoji_encode(const char *text, char *out, size_t out_size);
void zel_emoji_expand(const char *text, char out[ZEL_EMOJI_EXPAND_SIZE]);
int zel_emoji_rasterize(const char *utf8, size_t length, int pixel_height, ZelEmojiBitmap *bitmap);
void zel_emoji_bitmap_free(ZelEmojiBitmap *bitmap);
const char *zel_emoji_backend_name(void);
int zel_emoji_backend_available(void);
// The colour-emoji provider family has no provider on this platform.
int zel_emoji_provider_init(void);
int zel_emoji_provider_id(void);
const char *zel_emoji_provider_name(void);
// Code points and ranges of a class table (0: emoji by themselves, 1: with U+FE0F).
void zel_emoji_class_counts(int which, int *codepoints, int *ranges);
// Empties the table (tests).
void zel_emoji_table_clear(void);

// The flag sheet: 26 x 26 cells, row = first letter, column = second.
int flag_atlas_load(const char *path);
int flag_atlas_loaded(void);
int flag_atlas_has(int letter1, int letter2);
int flag_emoji_letters(const char *utf8, size_t length, char *letter1, char *letter2);
int flag_atlas_render(int letter1, int letter2, int pixel_height, ZelEmojiBitmap *bitmap);
// Cell size of the loaded sheet (0 without one).
void flag_atlas_cell_size(int *width, int *height);
