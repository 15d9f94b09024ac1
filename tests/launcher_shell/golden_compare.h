// Launcher screenshots against the pictures kept in tests/launcher_shell/
// golden. Every launcher golden goes through golden_compare, with the one
// tolerance below. A mismatch keeps the actual picture and a diff (changed
// pixels red over a dimmed copy of the golden) in the build folder's
// golden-out. To renew the goldens after an intended change of the
// launcher's looks:
//   LAUNCHER_GOLDEN_UPDATE=1 build/default/bin/test_launcher_shell --gtest_filter='*Golden*'
#pragma once

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// A pixel differs when one of its channels is off by more than this; a
// picture matches while at most this many of its pixels differ (one changed
// letter of the built-in font is about 20).
constexpr int GOLDEN_CHANNEL_TOLERANCE = 24;
constexpr size_t GOLDEN_PIXELS_ALLOWED = 8;

// "" when actual_png matches golden/<name>.png, else why not.
inline std::string golden_compare(const std::string &actual_png, const std::string &name)
{
    namespace fs = std::filesystem;
    const fs::path golden = fs::path(LAUNCHER_GOLDEN_DIR) / (name + ".png");
    const char *update = getenv("LAUNCHER_GOLDEN_UPDATE");
    if (update && strcmp(update, "1") == 0) {
        std::error_code ec;
        fs::copy_file(actual_png, golden, fs::copy_options::overwrite_existing, ec);
        return ec ? "cannot renew " + golden.string() + ": " + ec.message() : "";
    }
    int aw = 0, ah = 0, gw = 0, gh = 0, n = 0;
    stbi_uc *a = stbi_load(actual_png.c_str(), &aw, &ah, &n, 3);
    stbi_uc *g = stbi_load(golden.c_str(), &gw, &gh, &n, 3);
    std::string why;
    if (!a)
        why = "no picture at " + actual_png;
    else if (!g)
        why = "no golden at " + golden.string() + " (renew with LAUNCHER_GOLDEN_UPDATE=1)";
    else if (aw != gw || ah != gh)
        why = "size " + std::to_string(aw) + "x" + std::to_string(ah) + ", golden " + std::to_string(gw) + "x" +
              std::to_string(gh);
    if (why.empty()) {
        const size_t pixels = (size_t)aw * ah;
        std::vector<stbi_uc> diff(pixels * 3);
        size_t differing = 0;
        for (size_t i = 0; i < pixels; i++) {
            bool off = false;
            for (int c = 0; c < 3; c++)
                off |= abs((int)a[i * 3 + c] - (int)g[i * 3 + c]) > GOLDEN_CHANNEL_TOLERANCE;
            differing += off;
            for (int c = 0; c < 3; c++)
                diff[i * 3 + c] = off ? (c == 0 ? 255 : 0) : (stbi_uc)(g[i * 3 + c] / 3);
        }
        if (differing > GOLDEN_PIXELS_ALLOWED) {
            const fs::path out = fs::path(LAUNCHER_GOLDEN_OUT);
            std::error_code ec;
            fs::create_directories(out, ec);
            fs::copy_file(actual_png, out / (name + ".actual.png"), fs::copy_options::overwrite_existing, ec);
            stbi_write_png((out / (name + ".diff.png")).c_str(), aw, ah, 3, diff.data(), aw * 3);
            why = std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ; actual and diff in " +
                  out.string();
        }
    }
    stbi_image_free(a);
    stbi_image_free(g);
    return why;
}
