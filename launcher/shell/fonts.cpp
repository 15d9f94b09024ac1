// The launcher's font atlas: the Latin main font at the theme's size, drawn
// at the UI scale's density, then the GUI style from the theme. The merge
// fonts and colour emoji come with the emoji text module.
#include <cstdio>

#include "imgui_compat.h"
#include "imgui_impl_opengl3.h"
#include "launcher_shell.h"

static const ImWchar MAIN_RANGES[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};

void zel_fonts_build(const LauncherTheme &theme, const char *main_path, const char *, const char *, const char *,
                     float ui_scale)
{
    ImGuiIO &io = ImGui::GetIO();
    io.Fonts->Clear();
    const float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    const float size = theme.metrics[7];
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 2;
    config.RasterizerDensity = density;
    ImFont *main = nullptr;
    if (main_path && *main_path) {
        if (FILE *f = fopen(main_path, "rb")) {
            fclose(f);
            main = io.Fonts->AddFontFromFileTTF(main_path, size, &config, MAIN_RANGES);
        }
    }
    if (!main) {
        config.SizePixels = size;
        io.Fonts->AddFontDefault(&config);
    }
    io.Fonts->Build();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    launcher_theme_apply_style(theme);
}
