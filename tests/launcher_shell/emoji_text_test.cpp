// Emoji clusters, their private-use code points and the flag sheet: the
// cluster rules as a table, encode and expand around the table's limits,
// and flag sheets written by the test.
#include "emoji_text.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Encodes code points as UTF-8 so the cases can name them by number. The branch is chosen by size
// alone, so surrogates or values above 0x10FFFF are not refused. 0x1F1FA takes the last branch:
// F0, then 0x1F as 9F, 0x07 as 87 and 0x3A as BA.
std::string u8(std::initializer_list<uint32_t> codepoints)
{
    std::string s;
    for (uint32_t cp : codepoints) {
        if (cp < 0x80) {
            s += (char)cp;
        } else if (cp < 0x800) {
            // The shift binds tighter than the OR, so this is 0xC0 | (cp >> 6): 0xE9 gives C3,
            // then A9 for its low six bits.
            s += (char)(0xC0 | cp >> 6);
            s += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += (char)(0xE0 | cp >> 12);
            s += (char)(0x80 | ((cp >> 6) & 0x3F));
            s += (char)(0x80 | (cp & 0x3F));
        } else {
            s += (char)(0xF0 | cp >> 18);
            s += (char)(0x80 | ((cp >> 12) & 0x3F));
            s += (char)(0x80 | ((cp >> 6) & 0x3F));
            s += (char)(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

// Gives the byte length, not the code point count, of the cluster that begins at the first byte of
// s, or 0 if none begins there.
size_t cluster(const std::string &s)
{
    return zel_emoji_cluster_length((const unsigned char *)s.data(), s.size());
}

// The lengths follow from the UTF-8 sizes: a keycap is 1 + 3 + 3 = 7 bytes with FE0F and 1 + 3 = 4
// without it. A heart needs FE0F to count at all, and a tone then adds 4 to its 6. Seven tag flag
// code points make 28, but without the closing E007F just the black flag's own 4 bytes count.
TEST(EmojiText, ClusterLengths)
{
    // The first skin tone modifier. After an emoji it joins that cluster, while at the start it is
    // a cluster of its own that does not take in a second tone.
    const uint32_t tone = 0x1F3FB;
    struct Case {
        const char *name;
        std::string text;
        size_t length;
    } cases[] = {
        {"keycap with FE0F", u8({'#', 0xFE0F, 0x20E3}), 7},
        {"keycap without FE0F", u8({'4', 0x20E3}), 4},
        {"keycap base and FE0F only", u8({'*', 0xFE0F}), 0},
        {"plain digit", "7", 0},
        {"heart alone", u8({0x2764}), 0},
        {"heart with FE0F", u8({0x2764, 0xFE0F}), 6},
        {"heart with FE0F and a tone", u8({0x2764, 0xFE0F, tone}), 10},
        {"two tones in a row", u8({tone, 0x1F3FC}), 4},
        {"face with a tone", u8({0x1F600, tone}), 8},
        {"tag flag", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), 28},
        {"tag flag unclosed", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067}), 4},
        {"tag flag ended by a letter", u8({0x1F3F4, 0xE0067, 'x'}), 4},
        {"flag pair", u8({0x1F1FA, 0x1F1F8}), 8},
        {"lone regional indicator", u8({0x1F1FA}), 4},
        {"three regional indicators", u8({0x1F1FA, 0x1F1F8, 0x1F1EB}), 8},
        {"latin", "abc", 0},
        {"empty", "", 0},
        {"broken lead byte", "\xF0\x9F", 0},
    };
    // The name goes into the message because the byte strings alone would not tell which row
    // failed.
    for (const Case &c : cases)
        EXPECT_EQ(cluster(c.text), c.length) << c.name;
}

// Searches forward from a byte offset and reports where the cluster starts and how long it is. The
// technologist is 4 + 3 + 4 = 11 bytes after the "a", and a ZWJ with no emoji behind it is left
// out. Regional indicators pair up from the offset given, so starting at 8, past the first pair,
// finds the third one alone.
TEST(EmojiText, NextClusterJoinsThroughZwj)
{
    struct Case {
        const char *name;
        std::string text;
        size_t from, start, length;
        int found;
    } cases[] = {
        {"woman technologist", "a" + u8({0x1F469, 0x200D, 0x1F4BB}) + "b", 0, 1, 11, 1},
        {"dangling ZWJ", u8({0x1F469, 0x200D}) + "A", 0, 0, 4, 1},
        {"third regional indicator", u8({0x1F1FA, 0x1F1F8, 0x1F1EB}), 8, 8, 4, 1},
        {"after multibyte text", u8({0xE9, 0x3042, 0x2764, 0xFE0F}), 0, 5, 6, 1},
        {"none", u8({0xE9, 0x2764}) + "xyz", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The 99s differ from the expected results, so a call that returns 1 without setting its
        // outputs fails. When nothing is found the outputs are not checked.
        size_t start = 99, length = 99;
        int found = emoji_next_cluster(c.text.data(), c.text.data() + c.text.size(), c.from, &start, &length);
        EXPECT_EQ(found, c.found) << c.name;
        if (found) {
            EXPECT_EQ(start, c.start) << c.name;
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
    // A null text with a null end counts as empty text, so the answer is 0.
    size_t s, l;
    EXPECT_EQ(emoji_next_cluster(nullptr, nullptr, 0, &s, &l), 0);
}

// Pins the size of the two class tables. An edit to the ranges has to change these numbers too:
// splitting one range in two leaves the code point count alone but raises the range count.
TEST(EmojiText, ClassTablesByCount)
{
    int codepoints = 0, ranges = 0;
    zel_emoji_class_counts(0, &codepoints, &ranges);
    EXPECT_EQ(codepoints, 1500);
    EXPECT_EQ(ranges, 49);
    zel_emoji_class_counts(1, &codepoints, &ranges);
    EXPECT_EQ(codepoints, 133);
    EXPECT_EQ(ranges, 76);
}

// Malformed input gives U+FFFD and a length of 1, so a caller moves on by one byte and picks up
// again at the next. In E3 41 82 the 41 is no continuation byte, so it stays there to be decoded
// as "A".
TEST(EmojiText, Utf8Decode)
{
    struct Case {
        std::string bytes;
        uint32_t cp;
        int length;
    } cases[] = {
        {"A", 'A', 1},       {"\xC3\xA9", 0xE9, 2},       {"\xE3\x81\x82", 0x3042, 3}, {"\xF0\x9F\x87\xBA", 0x1F1FA, 4},
        {"\xC3", 0xFFFD, 1}, {"\xE3\x41\x82", 0xFFFD, 1}, {"\x80", 0xFFFD, 1},
    };
    for (const Case &c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(zel_utf8_decode((const unsigned char *)c.bytes.data(), c.bytes.size(), &cp), c.length);
        EXPECT_EQ(cp, c.cp);
    }
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/launcher_emoji_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        fs::remove_all(path);
    }
};

// A sheet of 26 x 26 cells; the cells given get an opaque colour made from
// their letters, the US cell the colour given.
std::string write_sheet(const fs::path &dir, const char *name, int width, int height,
                        std::vector<std::pair<int, int>> cells, uint32_t us_pixel = 0xFF3366CCu)
{
    // Zero is fully transparent, which is how a cell that was not listed counts as absent.
    std::vector<uint32_t> pixels((size_t)width * height, 0);
    // Whole division: 520 x 390 gives cells of 20 x 15, while a width of 13 gives 0 and no cell
    // could be painted.
    const int cw = width / 26, ch = height / 26;
    for (auto [row, col] : cells) {
        // On a little-endian machine the low byte is red and the high byte alpha, the order in
        // which the PNG writer reads the bytes. row * 9 + col is at most 250, so it stays in the
        // red byte. Colours can repeat: row 0, column 9 and row 1, column 0 both give 9.
        uint32_t colour = (row == 'U' - 'A' && col == 'S' - 'A') ? us_pixel : 0xFF000000u | (uint32_t)(row * 9 + col);
        for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++)
                pixels[(size_t)(row * ch + y) * width + col * cw + x] = colour;
    }
    const std::string path = (dir / name).string();
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
    return path;
}

// The loaded sheet is state shared by the whole process, so the order of the loads matters here:
// the good sheet goes first and must survive the refused ones.
TEST(FlagAtlas, SheetSizesAndPresence)
{
    TempDir dir;
    const std::string good = write_sheet(dir.path, "good.png", 520, 390, {{'U' - 'A', 'S' - 'A'}, {0, 1}});
    ASSERT_EQ(flag_atlas_load(good.c_str()), 1);
    int cw = 0, ch = 0;
    flag_atlas_cell_size(&cw, &ch);
    EXPECT_EQ(cw, 20);
    EXPECT_EQ(ch, 15);
    // Letters match in either case and their order counts: AB was painted, BA was not. A digit is
    // refused, not looked up.
    EXPECT_EQ(flag_atlas_has('U', 'S'), 1);
    EXPECT_EQ(flag_atlas_has('u', 's'), 1);
    EXPECT_EQ(flag_atlas_has('A', 'B'), 1);
    EXPECT_EQ(flag_atlas_has('B', 'A'), 0);
    EXPECT_EQ(flag_atlas_has('U', '1'), 0);

    // Refused sheets keep the one loaded.
    const std::string square = write_sheet(dir.path, "square.png", 500, 500, {});
    // 500 is not a multiple of 26, and neither is the 13 of the next sheet.
    EXPECT_EQ(flag_atlas_load(square.c_str()), 0);
    const std::string tiny = write_sheet(dir.path, "tiny.png", 13, 26, {});
    EXPECT_EQ(flag_atlas_load(tiny.c_str()), 0);
    EXPECT_EQ(flag_atlas_load((dir.path / "missing.png").c_str()), 0);
    EXPECT_EQ(flag_atlas_load(""), 0);
    EXPECT_EQ(flag_atlas_load(nullptr), 0);
    EXPECT_EQ(flag_atlas_loaded(), 1);
    flag_atlas_cell_size(&cw, &ch);
    EXPECT_EQ(cw, 20);
    EXPECT_EQ(flag_atlas_has('U', 'S'), 1);
}

TEST(FlagAtlas, RenderResamplesTheCell)
{
    TempDir dir;
    // 4 x 2 cells; the first has an opaque red left half and a transparent
    // right half, squeezed to 2 x 1.
    std::vector<uint32_t> pixels(26 * 4 * 26 * 2, 0);
    const int width = 26 * 4;
    // Fills just the top left cell. Its right half is blue with zero alpha, so any blue in the
    // result would show that colour leaked from transparent pixels.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            pixels[(size_t)y * width + x] = x < 2 ? 0xFF0000FFu : 0x00FF0000u;
    const std::string half = (dir.path / "half.png").string();
    stbi_write_png(half.c_str(), width, 52, 4, pixels.data(), width * 4);
    ASSERT_EQ(flag_atlas_load(half.c_str()), 1);
    ZelEmojiBitmap bitmap{};
    // The height is asked for and the width follows the cell's shape: 4 x 2 at height 1 becomes 2
    // x 1.
    ASSERT_EQ(flag_atlas_render('A', 'A', 1, &bitmap), 1);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 1);
    EXPECT_EQ(bitmap.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(bitmap.pixels[1], 0x00000000u) << "no alpha: transparent black";
    // The caller owns the pixels, so they are released before the same bitmap is used again.
    zel_emoji_bitmap_free(&bitmap);
    EXPECT_EQ(flag_atlas_render('A', 'B', 2, &bitmap), 0) << "absent cell";
    EXPECT_EQ(flag_atlas_render('A', 'A', 0, &bitmap), 0);
    EXPECT_EQ(flag_atlas_render('A', '!', 2, &bitmap), 0);

    // One 2 x 2 cell into one pixel: opaque white, half-transparent black
    // and two transparent pixels. Colour: 255 x 1 / (1 + 128/255) = 170;
    // alpha: (1 + 128/255) / 4 x 255 = 96.
    std::vector<uint32_t> mixed((size_t)52 * 52, 0);
    mixed[0] = 0xFFFFFFFFu;
    mixed[1] = 0x80000000u;
    const std::string mixed_path = (dir.path / "mixed.png").string();
    stbi_write_png(mixed_path.c_str(), 52, 52, 4, mixed.data(), 52 * 4);
    ASSERT_EQ(flag_atlas_load(mixed_path.c_str()), 1);
    ASSERT_EQ(flag_atlas_render('A', 'A', 1, &bitmap), 1);
    ASSERT_EQ(bitmap.width, 1);
    // The values worked out above in hexadecimal: alpha 96 is 0x60 and colour 170 is 0xAA.
    EXPECT_EQ(bitmap.pixels[0], 0x60AAAAAAu);
    zel_emoji_bitmap_free(&bitmap);

    // 20 x 15 cells at heights 15 and 30.
    std::vector<uint32_t> sheet((size_t)520 * 390, 0);
    // The 300 pixels of the cell all differ, so a result shifted by a row or column cannot pass.
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 20; x++)
            sheet[(size_t)y * 520 + x] = 0xFF000000u | (uint32_t)(y * 20 + x);
    const std::string grid = (dir.path / "grid.png").string();
    stbi_write_png(grid.c_str(), 520, 390, 4, sheet.data(), 520 * 4);
    ASSERT_EQ(flag_atlas_load(grid.c_str()), 1);
    ASSERT_EQ(flag_atlas_render('A', 'A', 15, &bitmap), 1);
    EXPECT_EQ(bitmap.width, 20);
    EXPECT_EQ(bitmap.height, 15);
    // The last pixel of the cell, value 14 * 20 + 19 = 299, shows that rows are read with the
    // sheet's stride and written with the cell's.
    EXPECT_EQ(bitmap.pixels[14 * 20 + 19], sheet[14 * 520 + 19]);
    zel_emoji_bitmap_free(&bitmap);
    ASSERT_EQ(flag_atlas_render('A', 'A', 30, &bitmap), 1);
    ASSERT_EQ(bitmap.width, 40);
    ASSERT_EQ(bitmap.height, 30);
    bool blocks = true;
    // Gathers 1,200 comparisons into one result, so a wrong scale gives one failure and not
    // hundreds.
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            blocks &= bitmap.pixels[(size_t)y * 40 + x] == sheet[(size_t)(y / 2) * 520 + x / 2];
    EXPECT_TRUE(blocks) << "each source pixel covers 2 x 2 output pixels";
    zel_emoji_bitmap_free(&bitmap);
    zel_emoji_bitmap_free(nullptr);
}

// The glyph table, byte total, raster size and flag sheet are globals, so they are set before each
// test and all but the sheet are reset after it.
class EmojiEncode : public ::testing::Test
{
protected:
    TempDir dir;
    void SetUp() override
    {
        zel_emoji_table_clear();
        // With all 676 cells painted, any pair of letters has a picture.
        std::vector<std::pair<int, int>> all;
        for (int r = 0; r < 26; r++)
            for (int c = 0; c < 26; c++)
                all.push_back({r, c});
        ASSERT_EQ(flag_atlas_load(write_sheet(dir.path, "flags.png", 520, 390, all).c_str()), 1);
        zel_emoji_raster_size = 0;
    }
    void TearDown() override
    {
        zel_emoji_table_clear();
        zel_emoji_raster_size = 0;
    }
    std::string encode(const std::string &text, size_t size = 256)
    {
        // The filler is not zero, so the terminator that ends the result has to come from the
        // encoder.
        std::vector<char> out(size, '\x7F');
        zel_emoji_encode(text.c_str(), out.data(), size);
        return std::string(out.data());
    }
};

// While the raster size is 0, even a flag with a picture is copied as bytes, and no table entry is
// made that would later lack its pixels.
TEST_F(EmojiEncode, TextIsCopiedBeforeTheFirstFontBuild)
{
    const std::string text = "hi " + u8({0x1F1FA, 0x1F1F8, 0x2764, 0xFE0F}) + "!";
    EXPECT_EQ(encode(text), text);
    EXPECT_TRUE(zel_emoji_glyphs.empty());
    EXPECT_FALSE(zel_emoji_atlas_dirty);
}

TEST_F(EmojiEncode, FlagBecomesOneCodePointAndExpandsBack)
{
    zel_emoji_raster_size = 15;
    const std::string us = u8({0x1F1FA, 0x1F1F8});
    const std::string heart = u8({0x2764, 0xFE0F});
    const std::string text = "go " + us + heart + " now";
    const std::string encoded = encode(text);
    EXPECT_EQ(encoded, "go " + u8({0xF0000}) + heart + " now") << "the heart has no picture and keeps its bytes";
    EXPECT_TRUE(zel_emoji_atlas_dirty);
    // The heart takes a slot although it has no picture. It is remembered as not ready, and just
    // the flag's 20 x 15 x 4 = 1,200 bytes count towards the total.
    ASSERT_EQ(zel_emoji_glyphs.size(), 2u);
    EXPECT_TRUE(zel_emoji_glyphs[0].ready);
    EXPECT_EQ(zel_emoji_glyphs[0].width, 20);
    EXPECT_EQ(zel_emoji_glyphs[0].height, 15);
    EXPECT_EQ(zel_emoji_glyphs[0].rect_id, -1);
    EXPECT_FALSE(zel_emoji_glyphs[1].ready);
    EXPECT_EQ(zel_emoji_total_bytes, 20u * 15u * 4u);
    EXPECT_EQ(encode(us), u8({0xF0000})) << "found again in the map";
    EXPECT_EQ(zel_emoji_glyphs.size(), 2u);

    char out[ZEL_EMOJI_EXPAND_SIZE];
    zel_emoji_expand(encoded.c_str(), out);
    EXPECT_EQ(std::string(out), text);
    // Code points past the table stay as they are.
    zel_emoji_expand(u8({0xF0005, 'x'}).c_str(), out);
    EXPECT_EQ(std::string(out), u8({0xF0005, 'x'}));

    // A code point that does not fit whole ends the output.
    EXPECT_EQ(encode("ab" + us, 5), "ab");
    EXPECT_EQ(encode("ab" + us, 7), "ab" + u8({0xF0000}));
    EXPECT_EQ(encode("abcdef", 4), "abc");
}

TEST_F(EmojiEncode, TableLimitAndBudget)
{
    zel_emoji_raster_size = 15;
    // 1,024 distinct clusters fill the table: 676 flags and 348 others.
    std::string text;
    int added = 0;
    for (int r = 0; r < 26 && added < 676; r++)
        for (int c = 0; c < 26; c++, added++)
            encode(u8({0x1F1E6u + r, 0x1F1E6u + c}), 16);
    // Continues the same count with single code points from 0x1F300 to 0x1F45B. Encoding them one
    // call at a time keeps neighbours, such as the tones in that range, from joining into one
    // cluster.
    for (uint32_t cp = 0x1F300; added < 1024; cp++, added++)
        encode(u8({cp}), 16);
    ASSERT_EQ(zel_emoji_glyphs.size(), 1024u);
    // The 1,025th distinct cluster is copied as bytes and not added.
    const std::string extra = u8({0x1F680});
    EXPECT_EQ(encode(extra), extra);
    EXPECT_EQ(zel_emoji_glyphs.size(), 1024u);
    char out[ZEL_EMOJI_EXPAND_SIZE];
    // The last slot: 0xF03FF is index 1023, and 1023 - 676 = 347 places it among the single code
    // points.
    zel_emoji_expand(u8({0xF03FF}).c_str(), out);
    EXPECT_EQ(std::string(out), u8({0x1F300u + 347}));

    // A spent budget: new clusters are copied as bytes.
    zel_emoji_table_clear();
    // Set after the clear, because a full table would refuse the flag by itself and hide the
    // effect of the budget.
    zel_emoji_total_bytes = ZEL_EMOJI_MAX_BYTES + 1;
    const std::string us = u8({0x1F1FA, 0x1F1F8});
    EXPECT_EQ(encode(us), us);
    EXPECT_TRUE(zel_emoji_glyphs.empty());
    zel_emoji_total_bytes = ZEL_EMOJI_MAX_BYTES;
    EXPECT_EQ(encode(us), u8({0xF0000})) << "at the budget exactly, one more picture is made";
}

// With no backend a picture can come from the flag sheet alone, which is why the encode tests
// expect the heart to stay as bytes.
TEST(EmojiBackend, NoneOnThisPlatform)
{
    EXPECT_STREQ(zel_emoji_backend_name(), "none");
    EXPECT_EQ(zel_emoji_backend_available(), 0);
    ZelEmojiBitmap bitmap{};
    EXPECT_EQ(zel_emoji_rasterize(u8({0x1F600}).c_str(), 4, 16, &bitmap), 0);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(zel_emoji_rasterize("x", 0, 16, &bitmap), 0);
    EXPECT_EQ(zel_emoji_rasterize(nullptr, 4, 16, &bitmap), 0);
    char a = 0, b = 0;
    // A letter is the distance from 0x1F1E6 added to "A": 0x1F1FA is 20 further, so "U". The
    // length must cover both indicators, so 7 bytes fail, and so does a second code point that is
    // no indicator.
    EXPECT_EQ(flag_emoji_letters(u8({0x1F1FA, 0x1F1F8}).c_str(), 8, &a, &b), 1);
    EXPECT_EQ(a, 'U');
    EXPECT_EQ(b, 'S');
    EXPECT_EQ(flag_emoji_letters(u8({0x1F1FA, 0x1F1F8}).c_str(), 7, &a, &b), 0);
    EXPECT_EQ(flag_emoji_letters(u8({0x1F1FA, 0x1F600}).c_str(), 8, &a, &b), 0);
}

} // namespace
