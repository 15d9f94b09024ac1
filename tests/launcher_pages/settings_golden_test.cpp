// Golden pictures of the settings and controller tabs: launcher-shell-run in a private
// 1920x1080 X server with Mesa's software OpenGL, driven by the automation
// script, from a copy of the program with no assets beside it (the
// built-in font, whatever the build folder carries).
#include "golden_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stb_image_write.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class SettingsGolden : public LauncherGoldenRun
{
};

TEST_F(SettingsGolden, SettingsTabPictures)
{
    struct Case {
        const char *name;
        const char *host;
        const char *size; // null: the window's own 1100 x 880
        const char *rest; // where the mouse rests: the window's right padding
    } cases[] = {
        {"settings_nes", "nes", nullptr, "1094,300"},
        {"settings_nes_one_column", "nes", "820x656", "815,300"},
        {"settings_psx", "psx", nullptr, "1094,300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        std::string script = c.size ? std::string("size:") + c.size + ";" : "";
        script += std::string("view:settings;click:") + c.rest + ";wait:3;shot:" + shot.string() + ";quit";
        std::string err;
        // Each picture in a settings folder of its own: the window keeps its
        // size in launcher-window.ini beside the settings file.
        fs::create_directory(dir / c.name);
        const int status = run({c.host, "--settings", (dir / c.name / "config.ini").string()}, script, err);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

// The dashboard of the NES host without a ROM and with the verified demo
// ROM and a password, wide and one-column; the disk program's settings tab
// with its system page; a disc host's game panel with four covers.
TEST_F(SettingsGolden, DashboardPictures)
{
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    const fs::path password = dir / "skarrow2_password.txt";
    std::ofstream(password) << "KX7-22\n";
    const fs::path disc = dir / "game.cue";
    std::ofstream(disc) << "FILE \"game.bin\" BINARY\n";
    // Four covers in the artwork folder beside the program: flat colours of
    // different shapes so that the picture shows which one is up.
    const fs::path covers = dir / "artwork" / "SKRW-00001";
    fs::create_directories(covers);
    auto flat = [](int w, int h, uint32_t rgb) {
        std::vector<uint8_t> px((size_t)w * h * 3);
        for (size_t i = 0; i < px.size(); i += 3) {
            px[i] = (uint8_t)(rgb >> 16);
            px[i + 1] = (uint8_t)(rgb >> 8);
            px[i + 2] = (uint8_t)rgb;
        }
        return px;
    };
    std::vector<uint8_t> front = flat(120, 160, 0x3060C0), back = flat(160, 120, 0xC0A030),
                         disc_face = flat(140, 140, 0x30A050), cover = flat(100, 100, 0x905090);
    ASSERT_TRUE(stbi_write_png((covers / "front.png").c_str(), 120, 160, 3, front.data(), 120 * 3));
    ASSERT_TRUE(stbi_write_jpg((covers / "Back.JPG").c_str(), 160, 120, 3, back.data(), 90));
    ASSERT_TRUE(stbi_write_png((covers / "disc.png").c_str(), 140, 140, 3, disc_face.data(), 140 * 3));
    ASSERT_TRUE(stbi_write_tga((covers / "cover.tga").c_str(), 100, 100, 3, cover.data()));

    struct Case {
        const char *name;
        const char *host;
        const char *size; // null: 1100 x 880
        const char *rest;
        const char *view;
        bool rom;
    } cases[] = {
        {"dashboard_nes_no_rom", "nes", nullptr, "1094,300", nullptr, false},
        {"dashboard_nes_verified", "nes", nullptr, "1094,300", nullptr, true},
        {"dashboard_nes_no_rom_narrow", "nes", "819x656", "815,300", nullptr, false},
        {"dashboard_nes_verified_narrow", "nes", "819x656", "815,300", nullptr, true},
        {"settings_disk_system", "disk", nullptr, "1094,300", "view:settings;", false},
        {"dashboard_disc_covers", "disc", nullptr, "1094,300", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        std::string script = c.size ? std::string("size:") + c.size + ";" : "";
        script += std::string(c.view ? c.view : "") + "click:" + c.rest + ";wait:3;shot:" + shot.string() + ";quit";
        fs::create_directory(dir / c.name);
        std::vector<std::string> args = {c.host, "--settings", (dir / c.name / "config.ini").string()};
        if (c.rom) {
            args.push_back("--rom");
            args.push_back(std::string(c.host) == "disc" ? disc.string() : demo);
            args.push_back("--password");
            args.push_back(password.string());
        }
        std::string err;
        const int status = run(args, script, err);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

// The psx keyboard grid over a keybinds.ini whose X key is Cross's primary
// and Circle's alternate: both buttons' labels in the warning colour.
TEST_F(SettingsGolden, PsxKeyBoundTwice)
{
    {
        std::ofstream f(dir / "keybinds.ini");
        f << "[player1]\ncircle = S, X\n";
    }
    const fs::path shot = dir / "psx_keys_twice.png";
    const std::string script = "view:controller;click:1094,300;wait:3;shot:" + shot.string() + ";quit";
    std::string err;
    const int status = run({"psx", "--settings", (dir / "config.ini").string()}, script, err);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(golden_compare(shot.string(), "psx_keys_twice"), "");
}

} // namespace
