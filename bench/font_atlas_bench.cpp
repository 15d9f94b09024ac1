// Font atlas figures at UI scales 1 to 4: texture size, bytes and build time
// of the composed atlas (no GL upload), with the launcher's four font files
// from a folder.
//   usage: zel-font-atlas-bench [fonts folder] [GPU texture limit]
// The folder defaults to the assets/fonts the build puts beside the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imgui_compat.h"
#include "launcher_shell.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    char beside[1024];
    zel_asset_path("assets/fonts", beside, sizeof beside);
    const std::string folder = argc > 1 ? argv[1] : beside;
    const int limit = argc > 2 ? atoi(argv[2]) : 0;
    const std::string files[4] = {folder + "/LatoLatin-Regular.ttf", folder + "/NotoSansJP-Subset.ttf",
                                  folder + "/NotoSansSymbols2-Regular.ttf", folder + "/OpenMoji-black-glyf.ttf"};
    ImGui::CreateContext();
    LauncherTheme theme{};
    launcher_theme_fill(LAUNCHER_THEME_NES, &theme);
    zel_fonts_set_texture_limit(limit);
    for (int scale = 1; scale <= 4; scale++) {
        const Clock::time_point start = Clock::now();
        const int main_loaded = zel_fonts_compose(theme, files[0].c_str(), files[1].c_str(), files[2].c_str(),
                                                  files[3].c_str(), (float)scale);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        printf("scale %d: %dx%d, %.1f MB RGBA, %.1f ms%s\n", scale, atlas->TexWidth, atlas->TexHeight,
               (double)atlas->TexWidth * atlas->TexHeight * 4 / (1024.0 * 1024.0), ms,
               main_loaded ? "" : " (default font: main font not found)");
    }
    ImGui::DestroyContext();
    return 0;
}
