// The SNES config.ini bridge with a fake SNES host record: what the load
// converts and what it leaves, and the save's single-key rewrites.
#include "launcher_bindings.h"
#include "test_support.h"

#include <cstring>

namespace
{

// The fixture keeps one settings block that plays two parts: loads start from a copy of it, and
// saves take it as the "before" side, so a key counts as changed only where a test's copy differs
// from it.
class SnesBridge : public TempDir
{
protected:
    // Zeroed first, so a row that SetUp doesn't name, such as rewind's, stays off; the "gated off"
    // case rests on this.
    LauncherHostConfig host{};
    LauncherSettings settings{};
    std::string file;
    void SetUp() override
    {
        TempDir::SetUp();
        file = path("config.ini");
        host.platform_name = "Super Nintendo";
        // The record borrows the string's characters, so file must not be assigned again while
        // host is in use.
        host.settings_path = file.c_str();
        host.shader_row = 1;
        host.vsync_row = 1;
        settings.vsync_mode = 1;
        settings.sample_rate = 48000;
        settings.window_scale = 2;
        settings.volume = 80;
    }
};

TEST_F(SnesBridge, LoadConvertsByKind)
{
    // The member pointer lets one loop check different int fields. Where the text should be
    // refused, expected is simply the value SetUp gave: 48000 for the rate, 2 for the scale.
    struct Case {
        const char *name;
        const char *text;
        int LauncherSettings::*field;
        int expected;
    } cases[] = {
        {"adaptive", "[Graphics]\nVSync = Adaptive\n", &LauncherSettings::vsync_mode, 3},
        {"comment cut", "[graphics]\n vsync = 0 ;c\n", &LauncherSettings::vsync_mode, 2},
        {"out of range", "[Sound]\nAudioFreq = 100000\n", &LauncherSettings::sample_rate, 48000},
        {"in range", "[Sound]\nAudioFreq = 32000 # low\n", &LauncherSettings::sample_rate, 32000},
        {"trailing letter", "[Graphics]\nWindowScale = 3x\n", &LauncherSettings::window_scale, 2},
        {"before any section", "WindowScale = 5\n[Graphics]\n", &LauncherSettings::window_scale, 2},
        {"output method", "[Graphics]\nOutputMethod = sdl-software\n", &LauncherSettings::render_mode, 1},
        {"switch word", "[Graphics]\nIgnoreAspectRatio = TRUE\n", &LauncherSettings::ignore_aspect_ratio, 1},
        {"gated off", "[Rewind]\nDepth = 300\n", &LauncherSettings::rewind_depth, 0},
        {"crlf", "[Sound]\r\nVolume = 35\r\n", &LauncherSettings::volume, 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherSettings s = settings;
        write_text(file, c.text);
        snes_config_load(&s, &host);
        EXPECT_EQ(s.*c.field, c.expected);
    }

    // The semicolon inside the path must survive, while the one after "0 " in the table starts a
    // comment.
    write_text(file, "[Graphics]\nShader = shaders/crt;v2.glslp\nVSync = adaptive\n");
    LauncherSettings s = settings;
    snes_config_load(&s, &host);
    EXPECT_STREQ(s.shader_path, "shaders/crt;v2.glslp");

    LauncherHostConfig nes = host;
    nes.platform_name = "NES";
    // Starts again from vsync_mode 1. The file says adaptive, which would give 3, so a 1
    // afterwards proves that the other platform's load changed nothing.
    s = settings;
    snes_config_load(&s, &nes);
    EXPECT_EQ(s.vsync_mode, 1);
    host.vsync_row = 0;
    snes_config_load(&s, &host);
    EXPECT_EQ(s.vsync_mode, 1); // gated off
}

TEST_F(SnesBridge, SaveRewritesOnlyChangedKeys)
{
    // Volume stands in two sections and only the one under [Sound] may change. The rewritten line
    // loses its "; percent", the untouched Shader line keeps its comment, and the one CRLF ending
    // comes back as LF.
    const std::string before_text = "; host settings\r\n[Graphics]\nVSync = 1\nShader = a.glslp ; keep\n"
                                    "[Sound]\nVolume = 80 ; percent\nAudioFreq = 48000\n[Other]\nVolume = 3\n";
    write_text(file, before_text);
    LauncherSettings now = settings;
    now.volume = 45;
    snes_config_save(&now, &settings, &host);
    EXPECT_EQ(read_text(file), "; host settings\n[Graphics]\nVSync = 1\nShader = a.glslp ; keep\n"
                               "[Sound]\nVolume = 45\nAudioFreq = 48000\n[Other]\nVolume = 3\n");

    // Gated-off rows are not written; player 1's source sets EnableGamepad1.
    write_text(file, "[Graphics]\nVSync = 1\n");
    host.vsync_row = 0;
    now = settings;
    now.vsync_mode = 3;
    now.input_source[0] = 2;
    // It differs from the old 2, so only the range check keeps it out of the file.
    now.window_scale = 9; // outside the range
    snes_config_save(&now, &settings, &host);
    EXPECT_EQ(read_text(file), "[Graphics]\nVSync = 1\n\n[Controller]\nSourceP1 = 2\n\n[GamepadMap]\n"
                               "EnableGamepad1 = true\n");

    LauncherSettings bad = settings;
    // Written as it is, the line break would split the value over two lines of config.ini, so this
    // save must leave the file alone.
    strcpy(bad.pad_device[1], "abc\ndef");
    host.vsync_row = 1;
    write_text(file, "[Graphics]\nVSync = 1\n");
    LauncherHostConfig nes = host;
    nes.platform_name = "NES";
    now = settings;
    now.vsync_mode = 3;
    snes_config_save(&now, &settings, &nes);
    snes_config_save(&bad, &settings, &host);
    EXPECT_EQ(read_text(file), "[Graphics]\nVSync = 1\n");
    // The same edit that the NES record could not save now goes through, and mode 3 is spelled
    // "adaptive".
    snes_config_save(&now, &settings, &host);
    EXPECT_EQ(read_text(file), "[Graphics]\nVSync = adaptive\n");
}

} // namespace
