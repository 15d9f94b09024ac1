// zel-shader-row-bench [PRESETS]: the display page's shader row over a
// folder of PRESETS presets (1,000 by default) in 50 sub-folders, drawn with
// a GUI context and no back end. The row walks the folder every time it is
// drawn (twice while its combo is open), so this is its cost per frame.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher_pages.h"

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 1000;
    if (count < 0) {
        fputs("usage: zel-shader-row-bench [PRESETS]\n", stderr);
        return 2;
    }
    char pattern[] = "/tmp/zel_shader_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    for (int i = 0; i < count; i++) {
        const fs::path sub = dir / ("pack-" + std::to_string(i % 50));
        fs::create_directories(sub);
        std::ofstream(sub / ("preset_" + std::to_string(i) + (i % 2 ? ".glslp" : ".glsl"))) << "x";
    }
    shader_presets_set_folder(dir.c_str());

    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 880);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    LauncherTheme theme;
    launcher_theme_fill(LAUNCHER_THEME_NES, &theme);
    launcher_theme_apply_style(theme);

    LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
    model->shader_row = 1;
    const int frames = 60;
    double total = 0, worst = 0;
    for (int f = 0; f < frames + 2; f++) {
        const auto t0 = std::chrono::steady_clock::now();
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(540, 400));
        ImGui::Begin("display");
        draw_shader_row(model, theme);
        ImGui::End();
        ImGui::Render();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (f >= 2) { // the first frames create the windows
            total += ms;
            worst = ms > worst ? ms : worst;
        }
    }
    printf("[bench] shader row, %zu presets in 50 folders: %.2f ms per frame (worst %.2f)\n", shader_presets().size(),
           total / frames, worst);
    ImGui::DestroyContext();
    free(model);
    fs::remove_all(dir);
    return 0;
}
