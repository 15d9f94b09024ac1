// The font atlas composed with a GUI context and no back end: density, the
// default font in place of a missing main font, silent missing merges, the
// colour emoji glyphs placed from the flag sheet, the texture limit with the
// Debian fonts the build copies into assets/fonts, and the style from the
// theme.
#include "emoji_text.h"
#include "imgui_compat.h"
#include "launcher_shell.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The four font files the build copies, in the run loop's order.
const char *const FONT_FILES[4] = {"LatoLatin-Regular.ttf", "NotoSansJP-Subset.ttf", "NotoSansSymbols2-Regular.ttf",
                                   "OpenMoji-black-glyf.ttf"};

class DebianFonts : public FontAtlas
{
protected:
    std::string files[4];
    void SetUp() override
    {
        FontAtlas::SetUp();
        for (int i = 0; i < 4; i++) {
            files[i] = std::string(ZEL_FONT_ASSETS) + "/" + FONT_FILES[i];
            if (!fs::exists(files[i]))
                GTEST_SKIP() << files[i] << " was not built (scripts/setup installs the font packages)";
        }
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

TEST_F(DebianFonts, EachMergeFileBringsItsGlyphs)
{
    // A code point only each merge file has: kana (Japanese), a chess king
    // (symbols), a grinning face (emoji). A missing file leaves its own out,
    // silently; a missing main font gives the default font with the merges.
    const ImWchar probes[3] = {0x3042, 0x2654, 0x1F600};
    struct Case {
        const char *name;
        int gone; // -1 none, 0 main, 1..3 a merge file
    } cases[] = {{"all files", -1},
                 {"main font missing", 0},
                 {"Japanese missing", 1},
                 {"symbols missing", 2},
                 {"emoji missing", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string paths[4] = {files[0], files[1], files[2], files[3]};
        if (c.gone >= 0)
            paths[c.gone] = missing(FONT_FILES[c.gone]);
        testing::internal::CaptureStderr();
        const int from_file =
            zel_fonts_compose(theme, paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str(), 1.0f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(".ttf"), std::string::npos) << err;
        EXPECT_EQ(from_file, c.gone != 0);
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1);
        ImFont *font = atlas->Fonts[0];
        EXPECT_EQ(font->FontSize, theme.metrics[7]);
        EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
        for (int merge = 1; merge <= 3; merge++)
            EXPECT_EQ(font->FindGlyphNoFallback(probes[merge - 1]) != nullptr, c.gone != merge)
                << "U+" << std::hex << (unsigned)probes[merge - 1];
    }
}

TEST_F(DebianFonts, TextureLimitAtScaleFour)
{
    // The Japanese ranges at density 4 with 2 x 2 oversampling go past 8192
    // a side (the line names the first size); with the limit at 8192 the
    // atlas is rebuilt to fit, with one line. Scale 1 fits as it is.
    struct Case {
        float scale;
        bool rebuilt;
    } cases[] = {{4.0f, true}, {1.0f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        int free_w = 0, free_h = 0;
        if (!c.rebuilt) {
            zel_fonts_set_texture_limit(0);
            zel_fonts_compose(theme, files[0].c_str(), files[1].c_str(), files[2].c_str(), files[3].c_str(), c.scale);
            free_w = atlas->TexWidth;
            free_h = atlas->TexHeight;
        }
        zel_fonts_set_texture_limit(8192);
        testing::internal::CaptureStderr();
        zel_fonts_compose(theme, files[0].c_str(), files[1].c_str(), files[2].c_str(), files[3].c_str(), c.scale);
        const std::string err = testing::internal::GetCapturedStderr();
        zel_fonts_set_texture_limit(0);
        EXPECT_LE(atlas->TexWidth, 8192);
        EXPECT_LE(atlas->TexHeight, 8192);
        size_t lines = 0;
        const std::string head = "[zel] font atlas ";
        for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1))
            lines++;
        EXPECT_EQ(lines, c.rebuilt ? 1u : 0u) << err;
        if (c.rebuilt) {
            const size_t at = err.find(head);
            ASSERT_NE(at, std::string::npos);
            int first_w = 0, first_h = 0, limit = 0;
            ASSERT_EQ(sscanf(err.c_str() + at, "[zel] font atlas %dx%d exceeds the GPU texture limit %d; rebuilt at ",
                             &first_w, &first_h, &limit),
                      3)
                << err;
            EXPECT_TRUE(first_w > 8192 || first_h > 8192) << first_w << "x" << first_h;
            EXPECT_EQ(limit, 8192);
        } else {
            EXPECT_EQ(atlas->TexWidth, free_w);
            EXPECT_EQ(atlas->TexHeight, free_h);
        }
        // Still the glyphs of every file (0x1F462: the lobby's kick boot).
        for (ImWchar cp :
             {(ImWchar)'A', (ImWchar)0x3042, (ImWchar)0x4E00, (ImWchar)0x2654, (ImWchar)0x1F600, (ImWchar)0x1F462})
            EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback(cp), nullptr) << std::hex << (unsigned)cp;
    }
}

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The GUI style after a font build: the dark preset with the NES theme's
// colours and metrics, as a golden of every colour slot; the link colour
// beside it and the navigation cursor through the compat names.
TEST(LauncherStyle, NesStyleMatchesTheGolden)
{
    ImGui::CreateContext();
    LauncherTheme theme{};
    launcher_theme_fill(LAUNCHER_THEME_NES, &theme);
    // Replaced as a whole: earlier changes are gone.
    ImGui::GetStyle().Alpha = 0.5f;
    ImGui::GetStyle().Colors[ImGuiCol_Tab] = ImVec4(1, 0, 0, 1);
    imgui_compat_text_link_color() = ImVec4(0, 0, 0, 0);
    launcher_theme_apply_style(theme);
    const ImGuiStyle &style = ImGui::GetStyle();
    auto col = [&](int i) {
        return ImVec4(theme.colors[i][0], theme.colors[i][1], theme.colors[i][2], theme.colors[i][3]);
    };
    auto same = [](ImVec4 a, ImVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_EQ(style.Alpha, 1.0f);
    EXPECT_TRUE(same(style.Colors[ImGuiCol_NavCursor], col(15)));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_SliderGrab], col(7))) << "the slider grab is the theme's accent";
    EXPECT_TRUE(same(imgui_compat_text_link_color(), col(10)));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_ButtonHovered], col(5))) << "the link colour has a place of its own";

    std::string text;
    char line[512];
    for (int i = 0; i < ImGuiCol_COUNT; i++) {
        const ImVec4 &c = style.Colors[i];
        snprintf(line, sizeof line, "%-22s %.3f %.3f %.3f %.3f\n", ImGui::GetStyleColorName(i), c.x, c.y, c.z, c.w);
        text += line;
    }
    const ImVec4 &link = imgui_compat_text_link_color();
    snprintf(line, sizeof line, "%-22s %.3f %.3f %.3f %.3f\n", "TextLink (compat)", link.x, link.y, link.z, link.w);
    text += line;
    snprintf(line, sizeof line,
             "WindowPadding %g %g\nFramePadding %g %g\nItemSpacing %g %g\nWindowRounding %g\nChildRounding %g\n"
             "FrameRounding %g\nGrabRounding %g\nChildBorderSize %g\nFrameBorderSize %g\n",
             style.WindowPadding.x, style.WindowPadding.y, style.FramePadding.x, style.FramePadding.y,
             style.ItemSpacing.x, style.ItemSpacing.y, style.WindowRounding, style.ChildRounding, style.FrameRounding,
             style.GrabRounding, style.ChildBorderSize, style.FrameBorderSize);
    text += line;
    ImGui::DestroyContext();
    const fs::path golden = fs::path(CYC_TESTS_DIR) / "launcher_shell" / "golden" / "nes_style.txt";
    if (getenv("LAUNCHER_SHELL_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, slurp(golden)) << "LAUNCHER_SHELL_WRITE_GOLDEN=1 rewrites " << golden;
}

} // namespace
