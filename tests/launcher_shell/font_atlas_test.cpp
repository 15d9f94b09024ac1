// The font atlas composed with a GUI context and no back end: density, the
// default font in place of a missing main font, silent missing merges and
// the colour emoji glyphs placed from the flag sheet.
#include "emoji_text.h"
#include "imgui_compat.h"
#include "launcher_shell.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class FontAtlas : public ::testing::Test
{
protected:
    fs::path dir;
    LauncherTheme theme{};
    void SetUp() override
    {
        char pattern[] = "/tmp/launcher_atlas_XXXXXX";
        dir = mkdtemp(pattern);
        ImGui::CreateContext();
        launcher_theme_fill(LAUNCHER_THEME_NES, &theme);
        zel_emoji_table_clear();
        zel_emoji_raster_size = 0;
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        zel_emoji_table_clear();
        zel_emoji_raster_size = 0;
        fs::remove_all(dir);
    }
    // A sheet whose every cell is an opaque w x h block at its top left.
    void load_sheet(int cell_w, int cell_h)
    {
        const int width = cell_w * 26, height = cell_h * 26;
        std::vector<uint32_t> pixels((size_t)width * height, 0xFF2040E0u);
        const std::string path = (dir / "flags.png").string();
        stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
        ASSERT_EQ(flag_atlas_load(path.c_str()), 1);
    }
    std::string missing(const char *name)
    {
        return (dir / name).string();
    }
};

TEST_F(FontAtlas, DensityAndDefaultFontWhenFilesAreMissing)
{
    const std::string none = missing("none.ttf");
    struct Case {
        float scale, density;
    } cases[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {2.0f, 2.0f}};
    for (const Case &c : cases) {
        EXPECT_EQ(zel_fonts_compose(theme, none.c_str(), none.c_str(), "", nullptr, c.scale), 0);
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->ConfigData.Size, 1) << "missing merge files are skipped";
        EXPECT_EQ(atlas->ConfigData[0].RasterizerDensity, c.density);
        EXPECT_EQ(atlas->Fonts[0]->FontSize, theme.metrics[7]);
        EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback('A'), nullptr);
    }
    EXPECT_FALSE(zel_emoji_rebuild_wanted());
}

TEST_F(FontAtlas, ColourGlyphsArePlacedAndKept)
{
    // A 20 x 18 picture from the sheet at height 18 (the theme's font size),
    // and one replaced by 20 x 16 at the same size: advance 21, offsets 0
    // and 1.
    ASSERT_EQ(theme.metrics[7], 18.0f);
    const std::string us = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
    struct Case {
        int height;
        float offset;
    } cases[] = {{18, 0.0f}, {16, 1.0f}};
    for (const Case &c : cases) {
        zel_emoji_table_clear();
        zel_emoji_raster_size = 0;
        load_sheet(20, 18);
        zel_fonts_compose(theme, nullptr, nullptr, nullptr, nullptr, 1.0f);
        char out[64];
        zel_emoji_encode(us.c_str(), out, sizeof out);
        EXPECT_STREQ(out, "\xF3\xB0\x80\x80");
        EXPECT_TRUE(zel_emoji_rebuild_wanted());
        ASSERT_EQ(zel_emoji_glyphs.size(), 1u);
        ZelEmojiGlyph &glyph = zel_emoji_glyphs[0];
        if (c.height != 18) {
            glyph.height = c.height;
            glyph.pixels.resize((size_t)20 * c.height);
        }
        zel_fonts_compose(theme, nullptr, nullptr, nullptr, nullptr, 1.0f);
        EXPECT_FALSE(zel_emoji_rebuild_wanted());
        EXPECT_EQ(glyph.width, 20);
        EXPECT_EQ(glyph.height, c.height);
        ASSERT_GE(glyph.rect_id, 0);
        ImFont *main = ImGui::GetIO().Fonts->Fonts[0];
        const ImFontGlyph *g = main->FindGlyphNoFallback((ImWchar)0xF0000);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->AdvanceX, 21.0f);
        EXPECT_EQ(g->Y0, c.offset);
        // The picture is in the texture at the rectangle.
        unsigned char *pixels;
        int width, height;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        const ImFontAtlasCustomRect *rect = ImGui::GetIO().Fonts->GetCustomRectByIndex(glyph.rect_id);
        uint32_t texel;
        memcpy(&texel, pixels + ((size_t)rect->Y * width + rect->X) * 4, 4);
        EXPECT_EQ(texel, 0xFF2040E0u);

        // A second build at the same size rasterises nothing.
        const uint32_t *kept = glyph.pixels.data();
        const uint64_t bytes = zel_emoji_total_bytes;
        zel_fonts_compose(theme, nullptr, nullptr, nullptr, nullptr, 2.0f);
        EXPECT_EQ(zel_emoji_glyphs[0].pixels.data(), kept);
        EXPECT_EQ(zel_emoji_total_bytes, bytes);
    }
}

TEST_F(FontAtlas, TextureLimitRebuildsUntilItFits)
{
    // Without the large fonts here, a low limit stands in for the 8192 of
    // many GPUs: scale 4 goes past 256 a side, scale 1 does not.
    struct Case {
        float scale;
        int limit;
        bool rebuilt;
    } cases[] = {{4.0f, 256, true}, {1.0f, 512, false}, {4.0f, 0, false}};
    for (const Case &c : cases) {
        zel_fonts_set_texture_limit(0);
        zel_fonts_compose(theme, nullptr, nullptr, nullptr, nullptr, c.scale);
        const int free_w = ImGui::GetIO().Fonts->TexWidth, free_h = ImGui::GetIO().Fonts->TexHeight;
        zel_fonts_set_texture_limit(c.limit);
        testing::internal::CaptureStderr();
        zel_fonts_compose(theme, nullptr, nullptr, nullptr, nullptr, c.scale);
        const std::string err = testing::internal::GetCapturedStderr();
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        EXPECT_EQ(err.find("[zel] font atlas") != std::string::npos, c.rebuilt) << c.scale << ": " << err;
        if (c.rebuilt) {
            EXPECT_LE(atlas->TexWidth, c.limit);
            EXPECT_LE(atlas->TexHeight, c.limit);
            EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback('A'), nullptr);
        } else {
            EXPECT_EQ(atlas->TexWidth, free_w) << "unchanged";
            EXPECT_EQ(atlas->TexHeight, free_h);
        }
    }
    zel_fonts_set_texture_limit(0);
}

} // namespace
