// zel-file-browser-bench [FILES]: the built-in file browser's frame time
// over a folder of FILES files (10,000 by default), drawn with a GUI
// context and no back end. The browser lists and sorts its folder on every
// frame, so this is the cost a user sees while it is open.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_picker.h"
#include "launcher_ui.h"

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    const int files = argc > 1 ? atoi(argv[1]) : 10000;
    if (files < 0) {
        fputs("usage: zel-file-browser-bench [FILES]\n", stderr);
        return 2;
    }
    char pattern[] = "/tmp/zel_browser_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    for (int i = 0; i < files; i++) {
        char name[64];
        snprintf(name, sizeof name, "%s_%05d.%s", i % 3 ? "Game" : "save", i, i % 2 ? "nes" : "sav");
        std::ofstream(dir / name) << "x";
    }
    for (int i = 0; i < 20; i++)
        fs::create_directory(dir / ("folder_" + std::to_string(i)));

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

    struct Pass {
        const char *name;
        std::vector<std::string> patterns;
    } passes[] = {{"all files", {}}, {"*.nes only", {"*.nes"}}};
    for (Pass &pass : passes) {
        ZelPickerRequest request;
        request.start_path = dir.string();
        request.patterns = pass.patterns;
        zel_builtin_picker_open(nullptr, request);
        const int frames = 60;
        double total = 0, worst = 0;
        for (int f = 0; f < frames + 2; f++) {
            const auto t0 = std::chrono::steady_clock::now();
            ImGui::NewFrame();
            ImGui::SetNextWindowSize(ImVec2(760, 700));
            ImGui::Begin("browser");
            zel_builtin_picker_draw(theme, 0);
            ImGui::End();
            ImGui::Render();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (f >= 2) { // the first frames create the windows
                total += ms;
                worst = ms > worst ? ms : worst;
            }
        }
        printf("[bench] file browser, %d files and 20 folders, %s: %.2f ms per frame (worst %.2f)\n", files, pass.name,
               total / frames, worst);
        zel_builtin_picker_finish(nullptr);
    }
    ImGui::DestroyContext();
    fs::remove_all(dir);
    return 0;
}
