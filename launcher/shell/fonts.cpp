// The launcher's font atlas: the Latin main font at the theme's size, drawn
// at the UI scale's density, the Japanese, symbol and emoji fonts merged into
// it, and the colour emoji of the emoji table as custom glyphs; then the
// upload and the GUI style from the theme. Composing the atlas needs only a
// GUI context, so tests build it without GL.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emoji_text.h"
#include "file_io.h"
#include "imgui_compat.h"
#include "imgui_impl_opengl3.h"
#include "launcher_shell.h"

static const ImWchar MAIN_RANGES[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
static const ImWchar SYMBOL_RANGES[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                        0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
static const ImWchar EMOJI_RANGES[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};

static bool backend_line_logged = false;

// The largest font file read (bytes).
static constexpr size_t FONT_FILE_MAX = (size_t)64 << 20;

// A font file through the checked reader into the atlas, which owns the
// bytes from then on; null when it is missing or refused (the refusal of a
// file that is there is named on stderr).
static ImFont *add_font_file(ImFontAtlas *atlas, const char *path, float size, ImFontConfig *config,
                             const ImWchar *ranges)
{
    uint8_t *bytes = nullptr;
    size_t length = 0;
    char why[160];
    const int got = cyc_file_read_checked(path, 1, FONT_FILE_MAX, "a font", &bytes, &length, why, sizeof why);
    if (got != CYC_READ_OK) {
        if (got != CYC_READ_MISSING)
            fprintf(stderr, "[launcher] cannot read font %s: %s\n", path, why);
        return nullptr;
    }
    void *data = IM_ALLOC(length);
    memcpy(data, bytes, length);
    free(bytes);
    config->FontDataOwnedByAtlas = true;
    return atlas->AddFontFromMemoryTTF(data, (int)length, size, config, ranges);
}

static void add_merge(ImFontAtlas *atlas, const char *path, float size, float density, int oversample,
                      const ImWchar *ranges, bool snap)
{
    ImFontConfig config;
    config.MergeMode = true;
    config.OversampleH = oversample;
    config.OversampleV = oversample;
    config.RasterizerDensity = density;
    config.PixelSnapH = snap;
    add_font_file(atlas, path, size, &config, ranges);
}

// Colour pictures of the emoji table at pixel height p; kept while p stays.
static void rasterize_emoji(int p)
{
    if (p == zel_emoji_raster_size)
        return;
    zel_emoji_raster_size = p;
    zel_emoji_total_bytes = 0;
    for (ZelEmojiGlyph &glyph : zel_emoji_glyphs) {
        glyph.ready = false;
        glyph.width = glyph.height = 0;
        std::vector<uint32_t>().swap(glyph.pixels);
        if (zel_emoji_total_bytes > ZEL_EMOJI_MAX_BYTES)
            continue;
        ZelEmojiBitmap bitmap{};
        if (zel_emoji_rasterize(glyph.utf8.data(), glyph.utf8.size(), p, &bitmap)) {
            glyph.width = bitmap.width;
            glyph.height = bitmap.height;
            glyph.pixels.assign(bitmap.pixels, bitmap.pixels + (size_t)bitmap.width * (size_t)bitmap.height);
            glyph.ready = true;
            zel_emoji_total_bytes += (uint64_t)glyph.pixels.size() * 4;
        }
        zel_emoji_bitmap_free(&bitmap);
    }
}

static int texture_limit_override = 0;

void zel_fonts_set_texture_limit(int limit)
{
    texture_limit_override = limit > 0 ? limit : 0;
}

// One atlas at the given density, oversampling and desired texture width.
static int compose_once(const LauncherTheme &theme, const char *main_path, const char *merge1, const char *merge2,
                        const char *merge3, float density, int oversample, int desired_width)
{
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    atlas->TexDesiredWidth = desired_width;
    const float size = theme.metrics[7];
    ImFontConfig config;
    config.OversampleH = oversample;
    config.OversampleV = oversample;
    config.RasterizerDensity = density;
    ImFont *main = nullptr;
    main = add_font_file(atlas, main_path, size, &config, MAIN_RANGES);
    const int from_file = main != nullptr;
    if (!main) {
        config.SizePixels = size;
        main = atlas->AddFontDefault(&config);
    }
    add_merge(atlas, merge1, size, density, oversample, atlas->GetGlyphRangesJapanese(), false);
    add_merge(atlas, merge2, size, density, oversample, SYMBOL_RANGES, true);
    add_merge(atlas, merge3, size, density, oversample, EMOJI_RANGES, true);

    rasterize_emoji((int)(size + 0.5f));
    for (ZelEmojiGlyph &glyph : zel_emoji_glyphs) {
        glyph.rect_id = -1;
        if (glyph.ready && main)
            glyph.rect_id =
                atlas->AddCustomRectFontGlyph(main, (ImWchar)glyph.codepoint, glyph.width, glyph.height,
                                              (float)(glyph.width + 1), ImVec2(0.0f, (size - glyph.height) * 0.5f));
    }
    atlas->Build();

    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels) {
        for (const ZelEmojiGlyph &glyph : zel_emoji_glyphs) {
            if (!glyph.ready || glyph.rect_id < 0)
                continue;
            const ImFontAtlasCustomRect *rect = atlas->GetCustomRectByIndex(glyph.rect_id);
            if (!rect || !rect->IsPacked())
                continue;
            const int rows = glyph.height < rect->Height ? glyph.height : rect->Height;
            const int cols = glyph.width < rect->Width ? glyph.width : rect->Width;
            for (int y = 0; y < rows; y++)
                memcpy(pixels + ((size_t)(rect->Y + y) * (size_t)width + rect->X) * 4,
                       glyph.pixels.data() + (size_t)y * (size_t)glyph.width, (size_t)cols * 4);
        }
    }
    return from_file;
}

// The atlas; when a side exceeds the GPU's texture limit (many GPUs stop at
// 8192, and the Japanese ranges at a high density go past it) it is rebuilt
// wider, then without oversampling, then at lower densities until it fits.
int zel_fonts_compose(const LauncherTheme &theme, const char *main_path, const char *merge1, const char *merge2,
                      const char *merge3, float ui_scale)
{
    float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    int from_file = compose_once(theme, main_path, merge1, merge2, merge3, density, 2, 0);
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    const int limit = texture_limit_override;
    const int first_w = atlas->TexWidth, first_h = atlas->TexHeight;
    auto fits = [&] { return atlas->TexWidth <= limit && atlas->TexHeight <= limit; };
    if (limit > 0 && !fits()) {
        int oversample = 2;
        from_file = compose_once(theme, main_path, merge1, merge2, merge3, density, oversample, limit);
        if (!fits()) {
            oversample = 1;
            from_file = compose_once(theme, main_path, merge1, merge2, merge3, density, oversample, limit);
        }
        while (!fits() && density > 1.0f) {
            density = density - 0.5f > 1.0f ? density - 0.5f : 1.0f;
            from_file = compose_once(theme, main_path, merge1, merge2, merge3, density, oversample, limit);
        }
        fprintf(stderr,
                "[zel] font atlas %dx%d exceeds the GPU texture limit %d; rebuilt at %dx%d (oversampling %dx%d, "
                "density %.2f)\n",
                first_w, first_h, limit, atlas->TexWidth, atlas->TexHeight, oversample, oversample, density);
    }
    zel_emoji_atlas_dirty = false;
    if (!backend_line_logged) {
        backend_line_logged = true;
        fprintf(stderr, "[zel] color emoji backend: %s; flags: %s\n", zel_emoji_backend_name(),
                flag_atlas_loaded() ? "bundled sheet" : "provider");
    }
    return from_file;
}

int zel_emoji_rebuild_wanted(void)
{
    return zel_emoji_atlas_dirty ? 1 : 0;
}

void zel_fonts_build(const LauncherTheme &theme, const char *main_path, const char *merge1, const char *merge2,
                     const char *merge3, float ui_scale)
{
    const int override_limit = texture_limit_override;
    if (!override_limit) {
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        texture_limit_override = limit > 0 ? limit : 0;
    }
    zel_fonts_compose(theme, main_path, merge1, merge2, merge3, ui_scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    launcher_theme_apply_style(theme);
    texture_limit_override = override_limit;
}
