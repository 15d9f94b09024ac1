// The NES host's launcher entry against a scripted run_window: the host
// record and settings block it hands over, the conversions both ways, the
// result mapping, the BIOS verify callback, the build's ROM digest, and the
// real model judging the demo through the entry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "../runner/temp_dir.h"
#include "build_constants.h"
#include "cyc_fds.h"
#include "game_module.h"
#include "launcher_host.h"
#include "run_options.h"
#include "scripted_launcher.h"
#include "settings.h"

namespace
{

const std::string kFixtures = CYC_FIXTURE_DIR;
const std::string kDemo = kFixtures + "/demo.nes";
const std::string kBios = kFixtures + "/fds_bios.nes";
const std::string kDisk = kFixtures + "/fds_diskprog.fds";

// Building a std::string from a null pointer is undefined, so null becomes a visible text and a
// wrong null fails a comparison instead of crashing the test.
std::string text_of(const char *p)
{
    return p ? p : "(null)";
}

// Returns void because ASSERT_NE leaves the function with a plain return. That ends only this
// helper; the calling test goes on with the failure recorded.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Collects standard output only, unless the command itself redirects its errors. A pipe that can't
// be opened gives the same empty string as a silent command, so callers check the text they get.
std::string shell(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Each test fills settings and the global scripted_launcher, calls launch, then reads back what
// the entry handed over and what it changed in settings. Three things outlive a test and are
// therefore set in SetUp or restored in TearDown: scripted_launcher, cyc_disk_saving and the
// APPIMAGE variable.
class LauncherHost : public ::testing::Test
{
protected:
    TempDir dir;
    CycSettings settings;
    // Stays empty when the variable was not set, which TearDown takes as the sign to unset it
    // again.
    std::string saved_appimage;
    void SetUp() override
    {
        scripted_launcher_reset();
        cyc_settings_init(&settings);
        cyc_disk_saving = 1;
        // The default config.ini (and the password beside it) in the test's
        // folder, as for a program run from there.
        if (const char *a = getenv("APPIMAGE"))
            saved_appimage = a;
        setenv("APPIMAGE", (dir / "skarrow2.AppImage").c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_appimage.empty())
            unsetenv("APPIMAGE");
        else
            setenv("APPIMAGE", saved_appimage.c_str(), 1);
        // The password test switches saving off; without this the tests after it in the same
        // process would inherit that.
        cyc_disk_saving = 1;
    }
    // image is read and written: it gives the path to start with, and the entry points it
    // elsewhere when the launcher chose another file. The result is the entry's own, not the raw
    // one of run_window.
    int launch(const char **image, bool disk = false, const CycFdsBiosSources *bios = nullptr,
               const CycGameModule *module = nullptr)
    {
        const std::string config = dir / "config.ini";
        return launcher_host_launch(&settings, config.c_str(), module, image, disk, bios, nullptr);
    }
};

// Reads only the first shortcut_count names, in row order, because a name's position is also its
// index in the key and pad arrays.
std::vector<std::string> shortcut_names(const LauncherHostConfig &h)
{
    std::vector<std::string> names;
    for (int i = 0; i < h.shortcut_count; i++)
        names.push_back(text_of(h.shortcut_names[i]));
    return names;
}

TEST_F(LauncherHost, CartridgeAndDiskHostRecords)
{
    const char *image = kDemo.c_str();
    ASSERT_EQ(0, launch(&image));
    ASSERT_EQ(1, scripted_launcher.calls);
    // A reference to the global record, not a copy: after the next reset and launch it would show
    // the second launch's values.
    const LauncherHostConfig &c = scripted_launcher.host;
    // Eight rows: six shortcuts, then player 1's two extra buttons at 6 and 7. The disk row is
    // left out for a cartridge, so Menu is row 0.
    EXPECT_EQ(shortcut_names(c),
              (std::vector<std::string>{"Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save-state menu",
                                        "Rewind", "Player 1: Game L", "Player 1: Game R"}));
    EXPECT_EQ(text_of(c.platform_name), "NINTENDO ENTERTAINMENT SYSTEM");
    EXPECT_EQ(text_of(c.console_id), "nes");
    EXPECT_EQ(text_of(c.content_word), "ROM");
    EXPECT_EQ(c.image_pattern_count, 0);
    EXPECT_EQ(c.image_patterns, nullptr);
    EXPECT_EQ(c.bios_required, 0);
    EXPECT_EQ(c.bios_verify, nullptr);
    EXPECT_EQ(c.host_saves_paths, 0);
    EXPECT_EQ(c.max_players, 1);
    EXPECT_EQ(c.integer_scaling_row, 1);
    EXPECT_EQ(c.rewind_rows, 1);
    EXPECT_EQ(c.vsync_row, 1);
    EXPECT_EQ(c.renderer_row, 0);
    EXPECT_EQ(c.hd_pack_row, 0);
    EXPECT_EQ(c.host_bindings, 1);
    EXPECT_NE(c.defaults_block, nullptr);
    EXPECT_EQ(text_of(c.settings_path), dir / "config.ini");
    // The icon the build draws beside the program.
    const std::string icon = text_of(c.window_icon);
    // The wanted ending is 19 characters long. A shorter path is compared whole, since the
    // unsigned subtraction would otherwise wrap and substr would throw.
    EXPECT_EQ(icon.substr(icon.size() > 19 ? icon.size() - 19 : 0), "assets/img/icon.png");
    EXPECT_EQ(text_of(c.title), "Skarrow 2");
    EXPECT_EQ(std::string(scripted_launcher.title), "Skarrow 2 - Launcher");
    EXPECT_EQ(std::string(scripted_launcher.unused), ".");
    EXPECT_EQ(std::string(scripted_launcher.initial_path), kDemo);
    EXPECT_EQ(scripted_launcher.out_size, 1024u);
    EXPECT_EQ(scripted_launcher.keep_sdl_at_run, 1);
    ASSERT_EQ(c.expected_sha256_count, 1u);

    // Default codes of the rows: the stock bindings, the module's extra
    // buttons when it gives them.
    CycSettings stock;
    cyc_settings_init(&stock);
    // The expected codes come from fresh defaults, not from literals, so changing a stock binding
    // doesn't break the test. Row 0 is Menu, row 5 Rewind and row 6 the first extra button.
    EXPECT_EQ(c.shortcut_default_keys[0], stock.bindings.shortcuts[CYC_ACTION_MENU].key);
    EXPECT_EQ(c.shortcut_default_pads[5], stock.bindings.shortcuts[CYC_ACTION_REWIND].pad);
    EXPECT_EQ(c.shortcut_default_keys[6], stock.bindings.extra[0][0].key);

    // A disk image with BIOS sources, and a module that names its buttons.
    CycGameBindingDefaults labels = {};
    // Both names are replaced but only the first button gets a key, so the names and the codes are
    // checked as separate parts of the module's defaults.
    labels.label_l = "Dash";
    labels.label_r = "Map";
    labels.key_l = "Q";
    CycGameModule module = {};
    module.binding_defaults = &labels;
    const CycFdsBiosSources bios = {"/cli/bios.rom", "/config/bios.rom", nullptr, 0x1234u};
    scripted_launcher_reset();
    image = kDisk.c_str();
    ASSERT_EQ(0, launch(&image, true, &bios, &module));
    const LauncherHostConfig &d = scripted_launcher.host;
    // The disk row comes first and moves the others down by one: Menu is now row 1 and the extra
    // buttons are rows 7 and 8.
    EXPECT_EQ(shortcut_names(d),
              (std::vector<std::string>{"Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot",
                                        "Fullscreen", "Save-state menu", "Rewind", "Player 1: Dash", "Player 1: Map"}));
    EXPECT_EQ(text_of(d.platform_name), "FAMICOM DISK SYSTEM");
    EXPECT_EQ(text_of(d.content_word), "Disk");
    // Asserted, not just expected, because the next lines index the pattern array and must not run
    // past its end.
    ASSERT_EQ(d.image_pattern_count, 2);
    EXPECT_EQ(text_of(d.image_patterns[0]), "*.fds");
    EXPECT_EQ(text_of(d.image_patterns[1]), "*.qd");
    EXPECT_EQ(text_of(d.image_filter_label), "Famicom Disk System image (.fds, .qd)");
    EXPECT_EQ(d.bios_required, 1);
    EXPECT_EQ(text_of(d.bios_word), "FDS BIOS");
    ASSERT_EQ(d.bios_pattern_count, 3);
    EXPECT_EQ(text_of(d.bios_patterns[2]), "*.*");
    EXPECT_EQ(text_of(d.bios_picker_title), "Famicom Disk System BIOS");
    EXPECT_EQ(d.bios_verify, &launcher_host_fds_bios_verify);
    EXPECT_EQ(d.host_saves_paths, 1);
    // The callback's sources: the caller's, without the config.ini path.
    const CycFdsBiosSources *kept = (const CycFdsBiosSources *)d.bios_user_data;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(text_of(kept->cli_path), "/cli/bios.rom");
    // The callback is given the file chosen in the launcher as an argument of its own, and that
    // file takes the place of config.ini's. Keeping the old path here would let a BIOS the player
    // has just replaced still be found.
    EXPECT_EQ(kept->config_path, nullptr);
    EXPECT_EQ(kept->given_crc, 0x1234u);
    CycBindings with_module;
    cyc_bindings_defaults(&with_module);
    // Stock bindings with the module's laid over them, in that order, give the code wanted for row
    // 7, the first extra button of a disk launch.
    cyc_bindings_apply_module_defaults(&with_module, &labels);
    EXPECT_EQ(d.shortcut_default_keys[7], with_module.extra[0][0].key);
}

TEST(LauncherHostTexts, TitlesConfigNamesAndDigests)
{
    struct TitleCase {
        const char *title, *program, *image, *want;
    };
    // The order of choice is the title, then the program's name, then the image's file name, then
    // "NES". An empty string counts as missing, just like null. Only the last extension is cut, so
    // "Some Game.v1.nes" keeps its ".v1", and a backslash ends a folder as a slash does.
    const TitleCase titles[] = {
        {"Skarrow 2", "game", "/roms/x.nes", "Skarrow 2"},
        {nullptr, "game", "/roms/x.nes", "game"},
        {"", "", "/roms/Some Game.v1.nes", "Some Game.v1"},
        {nullptr, nullptr, "C:\\roms\\zelda.fds", "zelda"},
        {nullptr, nullptr, "plain", "plain"},
        {nullptr, nullptr, nullptr, "NES"},
    };
    for (const TitleCase &t : titles) {
        char out[256];
        launcher_host_title(t.title, t.program, t.image, out, sizeof out);
        EXPECT_EQ(std::string(out), t.want) << text_of(t.image);
    }

    struct CfgCase {
        const char *config, *want;
    };
    // Whatever follows the last separator of either kind is replaced. In "a/b\\config.ini" that is
    // the backslash, so the folder part "a/b\\" is kept as written. With no separator, or no path,
    // the bare name is left.
    const CfgCase cfgs[] = {
        {"/home/u/game/config.ini", "/home/u/game/rom.cfg"},
        {"C:\\Games\\config.ini", "C:\\Games\\rom.cfg"},
        {"a/b\\config.ini", "a/b\\rom.cfg"},
        {"config.ini", "rom.cfg"},
        {nullptr, "rom.cfg"},
    };
    for (const CfgCase &c : cfgs) {
        char out[1100];
        ASSERT_EQ(1, launcher_host_cfg_name(c.config, out, sizeof out));
        EXPECT_EQ(std::string(out), c.want) << text_of(c.config);
    }

    // Two digits make a byte, so byte i comes from characters 2i and 2i + 1: byte 5 is "55" at 10
    // and 11, byte 16 is "AA" at 32 and 33. The halves differ in case to show that both are read.
    const std::string good = "00112233445566778899aabbccddeeffAABBCCDDEEFF00112233445566778899";
    uint8_t digest[32];
    ASSERT_EQ(1, launcher_host_digest_decode(good.c_str(), digest));
    EXPECT_EQ(digest[0], 0x00);
    EXPECT_EQ(digest[5], 0x55);
    EXPECT_EQ(digest[15], 0xFF);
    EXPECT_EQ(digest[16], 0xAA);
    EXPECT_EQ(digest[31], 0x99);
    // A short text ends at its terminator; the buffer holds nothing more.
    const std::string bad[] = {"", good.substr(0, 63), good + "0", good.substr(0, 10) + "g" + good.substr(11),
                               good.substr(0, 32) + " " + good.substr(33)};
    for (const std::string &b : bad) {
        std::vector<char> exact(b.begin(), b.end());
        exact.push_back('\0');
        // The fill shows that a refused text writes nothing at the front. The "g" stands at
        // character 10, in byte 5, so a decoder that stored bytes as it went would already have
        // overwritten digest[0].
        memset(digest, 0x5A, sizeof digest);
        EXPECT_EQ(0, launcher_host_digest_decode(exact.data(), digest)) << b;
        EXPECT_EQ(digest[0], 0x5A);
    }
    EXPECT_EQ(0, launcher_host_digest_decode(nullptr, digest));

    // The whole name has to match apart from its case: a trailing space is enough to fail, and
    // null is simply not a match.
    EXPECT_TRUE(launcher_host_console_is_nes("NES"));
    EXPECT_TRUE(launcher_host_console_is_nes("nEs"));
    EXPECT_FALSE(launcher_host_console_is_nes("n64"));
    EXPECT_FALSE(launcher_host_console_is_nes("nes "));
    EXPECT_FALSE(launcher_host_console_is_nes(nullptr));
}

TEST_F(LauncherHost, CfgNameAndPasswordInTheRecord)
{
    const char *image = kDemo.c_str();
    // The folder given here is not the one APPIMAGE names. That tells the two paths apart: rom.cfg
    // goes beside the config.ini passed in, the password beside the default one.
    ASSERT_EQ(0, launcher_host_launch(&settings, "/games/sk2\\config.ini", nullptr, &image, false, nullptr, nullptr));
    EXPECT_EQ(text_of(scripted_launcher.host.cfg_name), "/games/sk2\\rom.cfg");
    // The password beside the default config.ini, a folder the program can
    // write (the AppImage's own mount is read-only).
    EXPECT_EQ(text_of(scripted_launcher.host.password_path), dir / "skarrow2_password.txt");
    EXPECT_EQ(text_of(scripted_launcher.host.password_label), "Password");

    scripted_launcher_reset();
    // Without a config.ini the record has no settings path, but the launcher still gets a name for
    // its own file, with no folder.
    ASSERT_EQ(0, launcher_host_launch(&settings, nullptr, nullptr, &image, false, nullptr, nullptr));
    EXPECT_EQ(text_of(scripted_launcher.host.cfg_name), "rom.cfg");
    EXPECT_EQ(scripted_launcher.host.settings_path, nullptr);

    // --no-save: no password entry.
    cyc_disk_saving = 0;
    // The flag stays 0 for the rest of this test, so the launch without an image runs with saving
    // off too.
    scripted_launcher_reset();
    ASSERT_EQ(0, launch(&image));
    EXPECT_EQ(scripted_launcher.host.password_path, nullptr);
    EXPECT_EQ(scripted_launcher.host.password_label, nullptr);

    // No image at all: an empty initial path, the build's title still.
    scripted_launcher_reset();
    // The variable itself must exist, as the entry takes its address; only the path in it is null,
    // and it must still be null afterwards.
    const char *none = nullptr;
    ASSERT_EQ(0, launch(&none));
    EXPECT_EQ(std::string(scripted_launcher.initial_path), "");
    EXPECT_EQ(none, nullptr);
}

// Distinct values in every field the conversion carries.
void fill_distinct(CycSettings *s)
{
    s->window_scale = 5;
    s->fullscreen = 2;
    s->integer_scale = 1;
    s->linear_filter = 1;
    // Off is stored as 0 here but travels as mode 2 in the launcher's block, so this field checks
    // a translation and not just a copy.
    s->vsync = 0;
    s->audio_on = 0;
    s->volume = 37;
    s->skip_launcher = 1;
    s->rewind_on = 1;
    s->rewind_depth = 100;
    s->rewind_interval = 30;
    snprintf(s->player_name, sizeof s->player_name, "Ada");
    s->hd_pack_on = 1;
    snprintf(s->hd_pack_dir, sizeof s->hd_pack_dir, "/packs/sk2");
    s->zapper_mouse = 0;
    s->zapper_crosshair = 1;
    snprintf(s->fds_bios, sizeof s->fds_bios, "/bios/disksys.rom");
    CycBindings *b = &s->bindings;
    for (int p = 0; p < 2; p++) {
        // Gives 2 to the first player and 1 to the second, so that swapped players would show.
        b->source[p] = 2 - p;
        b->deadzone[p] = 10 + p;
        snprintf(b->device[p], sizeof b->device[p], "guid-%d", p);
        // Player, button and device each shift the number: button 0 is key 4 and pad 1 for the
        // first player, key 104 and pad 201 for the second. A mixed-up index therefore can't give
        // the right value by chance.
        for (int i = 0; i < CYC_BINDING_BUTTONS; i++)
            b->buttons[p][i] = {100 * p + i + 4, 200 * p + i + 1};
        // The first player's extra buttons get keys 60 and 61 with pads 1000 and 1001, the
        // second's start at 70 and 1016, away from the codes of the buttons and shortcuts.
        for (int k = 0; k < CYC_BINDING_EXTRA; k++)
            b->extra[p][k] = {60 + 10 * p + k, 1000 + 16 * p + k};
    }
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
        b->shortcuts[a] = {40 + a, 20 + a};
}

TEST_F(LauncherHost, EveryKeyBothWays)
{
    fill_distinct(&settings);
    // Taken before the launch, because the entry converts the block back into settings on its way
    // out.
    const CycSettings before = settings;
    const char *image = kDisk.c_str();
    ASSERT_EQ(0, launch(&image, true));
    // The block as run_window received it, which the checks below compare with the values filled
    // in.
    const LauncherSettings &b = scripted_launcher.sent;
    EXPECT_EQ(b.window_scale, 5);
    EXPECT_EQ(b.fullscreen, 2);
    EXPECT_EQ(b.integer_scale, 1);
    EXPECT_EQ(b.linear_filter, 1);
    EXPECT_EQ(b.vsync_mode, 2);
    EXPECT_EQ(b.audio_enabled, 0);
    EXPECT_EQ(b.volume, 37);
    EXPECT_EQ(b.skip_launcher, 1);
    EXPECT_EQ(b.rewind_enabled, 1);
    EXPECT_EQ(b.rewind_depth, 100);
    EXPECT_EQ(b.rewind_interval, 30);
    EXPECT_STREQ(b.player_name, "Ada");
    EXPECT_EQ(b.hd_pack_enabled, 1);
    EXPECT_STREQ(b.hd_pack_dir, "/packs/sk2");
    // An explicit "off" is sent as -1, because 0 in the launcher's block means "never set" and
    // would come back as on.
    EXPECT_EQ(b.zapper_mouse, -1);
    EXPECT_EQ(b.zapper_crosshair, 1);
    EXPECT_STREQ(b.bios_path, "/bios/disksys.rom");
    EXPECT_EQ(b.input_source[0], 2);
    EXPECT_EQ(b.input_source[1], 1);
    EXPECT_EQ(b.deadzone[1], 11);
    EXPECT_STREQ(b.pad_device[1], "guid-1");
    // Launcher slots Up, Down, Left, Right, A, B, Start, Select from the
    // window's A, B, Select, Start, Up, Down, Left, Right.
    const int window_index[8] = {4, 5, 6, 7, 0, 1, 3, 2};
    // Worked through for the second player's Start: slot 6 maps to window button 3, so the key is
    // 100 + 3 + 4 = 107 and the pad code 200 + 3 + 1 = 204.
    for (int p = 0; p < 2; p++)
        for (int slot = 0; slot < 8; slot++) {
            EXPECT_EQ(b.key_bindings[p][slot], before.bindings.buttons[p][window_index[slot]].key) << p << slot;
            EXPECT_EQ(b.pad_bindings[p][slot], before.bindings.buttons[p][window_index[slot]].pad) << p << slot;
        }
    for (int row = 0; row < 7; row++) { // a disk image: actions 0..6
        EXPECT_EQ(b.shortcut_keys[row], 40 + row);
        EXPECT_EQ(b.shortcut_pads[row], 20 + row);
    }
    // After the seven actions come the first player's extra buttons: key 60 on row 7 and pad 1001
    // on row 8. Row 9 is past the last row and stays 0; the second player's extra buttons get no
    // row.
    EXPECT_EQ(b.shortcut_keys[7], 60);
    EXPECT_EQ(b.shortcut_pads[8], 1001);
    EXPECT_EQ(b.shortcut_keys[9], 0);
    // Untouched by the launcher, everything comes back as it was.
    EXPECT_EQ(0, memcmp(&before, &settings, sizeof settings));

    // A cartridge: actions 1..6, the extra buttons on rows 6 and 7.
    scripted_launcher_reset();
    image = kDemo.c_str();
    ASSERT_EQ(0, launch(&image));
    // Without the disk row each action moves up by one: row 0 carries action 1, hence 40 + 1, and
    // row 5 carries action 6.
    EXPECT_EQ(scripted_launcher.sent.shortcut_keys[0], 41);
    EXPECT_EQ(scripted_launcher.sent.shortcut_keys[5], 46);
    EXPECT_EQ(scripted_launcher.sent.shortcut_keys[6], 60);
    EXPECT_EQ(scripted_launcher.sent.shortcut_keys[7], 61);
    // This also covers what a cartridge's rows leave out, such as the disk shortcut and the second
    // player's extra buttons. They have to stay in settings untouched and must not be cleared by
    // the way back.
    EXPECT_EQ(0, memcmp(&before, &settings, sizeof settings));
}

// edit plays the player's part and changes the block while the scripted launcher runs; check then
// looks at the settings converted back. Both are plain function pointers, so the lambdas can't
// capture anything.
struct EditCase {
    const char *name;
    void (*edit)(LauncherSettings *);
    void (*check)(const CycSettings &);
};

TEST_F(LauncherHost, EditedValuesComeBackClampedAndNormalisedOnesUnchanged)
{
    // The launcher's block can hold more than the settings can. Numbers outside a range go to its
    // nearest end, as scale 12 to 8, while the vsync modes are folded: adaptive (3) counts as on
    // and mode 4 as off.
    static const EditCase cases[] = {
        {"scale 12", [](LauncherSettings *b) { b->window_scale = 12; },
         [](const CycSettings &s) { EXPECT_EQ(s.window_scale, 8); }},
        {"volume -5", [](LauncherSettings *b) { b->volume = -5; },
         [](const CycSettings &s) { EXPECT_EQ(s.volume, 0); }},
        {"fullscreen 9", [](LauncherSettings *b) { b->fullscreen = 9; },
         [](const CycSettings &s) { EXPECT_EQ(s.fullscreen, 2); }},
        {"vsync adaptive", [](LauncherSettings *b) { b->vsync_mode = 3; },
         [](const CycSettings &s) { EXPECT_EQ(s.vsync, 1); }},
        {"vsync vrr", [](LauncherSettings *b) { b->vsync_mode = 4; },
         [](const CycSettings &s) { EXPECT_EQ(s.vsync, 0); }},
        {"zapper never set",
         [](LauncherSettings *b) {
             // The never-set 0 becomes on for the mouse, while the explicit -1 for the crosshair
             // becomes 0. The pair shows that the two kinds of "not 1" are told apart.
             b->zapper_mouse = 0;
             b->zapper_crosshair = -1;
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.zapper_mouse, 1);
             EXPECT_EQ(s.zapper_crosshair, 0);
         }},
        {"sources and deadzones",
         [](LauncherSettings *b) {
             // Source 7 falls back to the highest, 2, and a dead zone of 140 to 100. Each is set
             // for a different player, so the index is checked as well.
             b->input_source[0] = 7;
             b->deadzone[1] = 140;
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.bindings.source[0], 2);
             EXPECT_EQ(s.bindings.deadzone[1], 100);
         }},
        {"up and select keys",
         [](LauncherSettings *b) {
             // Launcher slot 0 is Up, the window's button 4; slot 7 is Select, the window's button
             // 2. The way back has to undo the same reordering as the way in.
             b->key_bindings[0][0] = 82;
             b->pad_bindings[1][7] = 5;
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.bindings.buttons[0][4].key, 82);
             EXPECT_EQ(s.bindings.buttons[1][2].pad, 5);
         }},
        {"shortcut and extra rows",
         [](LauncherSettings *b) {
             // On a cartridge row 0 is Menu, as there is no disk row, and row 7 is the second
             // extra button, so it lands in extra[0][1].
             b->shortcut_keys[0] = 9;
             b->shortcut_pads[7] = 1004;
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.bindings.shortcuts[CYC_ACTION_MENU].key, 9);
             EXPECT_EQ(s.bindings.extra[0][1].pad, 1004);
         }},
        // The launcher makes 120 and 20 its defaults 50 and 15: not edits.
        {"depth 120 and interval 20 left alone",
         [](LauncherSettings *b) {
             // Calls the launcher's own normalising functions, so the block comes back with 50 and
             // 15. The entry must see that these only stand for the 120 and 20 it sent; taking
             // them as edits would lose the player's values just by opening the launcher.
             b->rewind_depth = launcher_rewind_depth_normalized(b->rewind_depth);
             b->rewind_interval = launcher_rewind_interval_normalized(b->rewind_interval);
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.rewind_depth, 120);
             EXPECT_EQ(s.rewind_interval, 20);
         }},
        {"depth 150 edited", [](LauncherSettings *b) { b->rewind_depth = 150; },
         [](const CycSettings &s) {
             // Depth and interval are judged apart: a real edit of one must not carry the
             // normalised value of the other into settings.
             EXPECT_EQ(s.rewind_depth, 150);
             EXPECT_EQ(s.rewind_interval, 20);
         }},
        {"depth and interval past their clamps",
         [](LauncherSettings *b) {
             // Values that were edited still pass the settings' own limits: 1000 is cut to 240 and
             // 0 raised to 1.
             b->rewind_depth = 1000;
             b->rewind_interval = 0;
         },
         [](const CycSettings &s) {
             EXPECT_EQ(s.rewind_depth, 240);
             EXPECT_EQ(s.rewind_interval, 1);
         }},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from defaults with 120 and 20, two values the launcher doesn't keep,
        // so no case sees the edits of the one before.
        cyc_settings_init(&settings);
        settings.rewind_depth = 120;
        settings.rewind_interval = 20;
        scripted_launcher_reset();
        scripted_launcher.edit = c.edit;
        const char *image = kDemo.c_str();
        ASSERT_EQ(0, launch(&image));
        c.check(settings);
    }
    // An interval of 30 is one of the launcher's: it passes both ways.
    cyc_settings_init(&settings);
    // Unlike 20, this value is not replaced by normalising, so the block must show 30 itself.
    settings.rewind_interval = 30;
    scripted_launcher_reset();
    const char *image = kDemo.c_str();
    ASSERT_EQ(0, launch(&image));
    EXPECT_EQ(scripted_launcher.sent.rewind_interval, 30);
    EXPECT_EQ(settings.rewind_interval, 30);
}

TEST_F(LauncherHost, ResultsAndThePlayPath)
{
    // The index is the result of run_window and the value what the caller gets: 0 and 1 pass
    // through, and 2, 3 and 4 all become 2.
    const int want[5] = {0, 1, 2, 2, 2};
    for (int r = 0; r < 5; r++) {
        scripted_launcher_reset();
        scripted_launcher.result = r;
        scripted_launcher.edit = [](LauncherSettings *b) { b->volume = 150; };
        // Set back in each round; otherwise the 100 left by the round before would satisfy the
        // check even if nothing had been converted.
        settings.volume = 50;
        const char *image = kDemo.c_str();
        EXPECT_EQ(want[r], launch(&image)) << r;
        // Compares pointers, not texts: with no play path the entry must leave the caller's
        // pointer alone, not set an equal copy.
        EXPECT_EQ(image, kDemo.c_str()) << r;
        // Converted back whatever the result.
        EXPECT_EQ(settings.volume, 100) << r;
    }
    scripted_launcher_reset();
    // With a path from the launcher, image points to another string afterwards, so this time the
    // text is compared.
    snprintf(scripted_launcher.play_path, sizeof scripted_launcher.play_path, "/roms/other.nes");
    const char *image = kDemo.c_str();
    ASSERT_EQ(0, launch(&image));
    EXPECT_EQ(text_of(image), "/roms/other.nes");
}

TEST(LauncherHostBios, VerifyWithTheStandInBios)
{
    TempDir dir;
    // Kept for its crc, which the later steps pass as the checksum the BIOS must have.
    CycFdsBiosCheck stand_in = {};
    ASSERT_EQ(CYC_FDS_BIOS_OK, cyc_fds_bios_check_file(kBios.c_str(), 0, 0, &stand_in));
    LauncherBiosVerdict v;
    // Filled with a pattern, so that usable can be 0 only if the callback wrote it, even on the
    // call without sources that returns 0.
    memset(&v, 0x55, sizeof v);
    EXPECT_EQ(0, launcher_host_fds_bios_verify(nullptr, kBios.c_str(), kDisk.c_str(), &v));
    EXPECT_EQ(v.usable, 0);

    // A cartridge build given a cartridge: usable, no BIOS needed, and the
    // chosen BIOS (a FIFO that would block a reader) is never opened.
    const std::string fifo = dir / "bios.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    CycFdsBiosSources none = {nullptr, nullptr, nullptr, 0};
    // The return value says that a verdict was given, and v.usable is the verdict itself. A
    // refused BIOS further down still returns 1.
    ASSERT_EQ(1, launcher_host_fds_bios_verify(&none, fifo.c_str(), kDemo.c_str(), &v));
    EXPECT_EQ(v.usable, 1);
    EXPECT_EQ(v.usable_without_file, 1);
    EXPECT_STREQ(v.message, "");

    // Without --fds-bios the chosen BIOS is searched as config.ini's.
    ASSERT_EQ(1, launcher_host_fds_bios_verify(&none, kBios.c_str(), kDisk.c_str(), &v));
    EXPECT_EQ(v.usable, 1);
    EXPECT_EQ(v.usable_without_file, 0);
    // The same file put where config.ini's path belongs. The search's own message is what the
    // player should see, so it is compared and not spelled out here.
    CycFdsBiosSources as_config = {nullptr, kBios.c_str(), nullptr, 0};
    CycFdsBiosCheck found = {};
    cyc_fds_bios_find(&as_config, 0, &found);
    EXPECT_STREQ(v.message, found.message);
    // A cartridge image is no BIOS: the callback answers, but with usable at 0.
    ASSERT_EQ(1, launcher_host_fds_bios_verify(&none, kDemo.c_str(), kDisk.c_str(), &v));
    EXPECT_EQ(v.usable, 0);

    // --fds-bios with a wrong chosen file: refused with the check's message.
    CycFdsBiosSources cli = {kBios.c_str(), nullptr, nullptr, stand_in.crc};
    // The expected refusal is made by the same check with the same checksum, so the test follows
    // any change of wording.
    CycFdsBiosCheck wrong = {};
    cyc_fds_bios_check_file(kDemo.c_str(), stand_in.crc, 0, &wrong);
    ASSERT_EQ(1, launcher_host_fds_bios_verify(&cli, kDemo.c_str(), kDisk.c_str(), &v));
    EXPECT_EQ(v.usable, 0);
    EXPECT_STREQ(v.message, wrong.message);
    // Two empty messages would have passed the comparison above, yet a refusal has to tell the
    // player something.
    EXPECT_NE(std::string(v.message), "");

    // --fds-bios with a good or no chosen file: the run's own BIOS.
    for (const char *chosen : {kBios.c_str(), ""}) {
        ASSERT_EQ(1, launcher_host_fds_bios_verify(&cli, chosen, kDisk.c_str(), &v));
        EXPECT_EQ(v.usable, 1) << chosen;
        const std::string message = v.message;
        const std::string tail = " (--fds-bios, this run)";
        // Guards the subtraction below, which would wrap round for a message shorter than the
        // tail.
        ASSERT_GT(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    }
}

// The build's digest: the generator's constant for the demo is the SHA-256
// of everything after the 16-byte header.
TEST(LauncherHostDigest, DemoDigestIsTheFileAfterItsHeader)
{
    // Must stop the test here, because the last check builds a std::string from the pointer.
    ASSERT_NE(cyc_build_rom_sha256, nullptr);
    // tail counts bytes from 1, so +17 starts just after 16 bytes. sha256sum prints 64 digits and
    // then a file name, hence the cut to 64.
    const std::string sum = shell("tail -c +17 '" + kDemo + "' | sha256sum");
    ASSERT_GE(sum.size(), 64u);
    EXPECT_EQ(std::string(cyc_build_rom_sha256), sum.substr(0, 64));
}

// A missing file reads as an empty string, which lets the tests look for a path in rom.cfg without
// asking first whether the launcher wrote one.
std::string read_all(const std::string &path)
{
    std::string out;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        fclose(f);
    }
    return out;
}

// The digest line of a unit the generator wrote for image.
std::string generated_digest(const TempDir &dir, const std::string &image)
{
    const std::string unit = dir / "unit.cpp";
    // The generator's errors are joined to its output, so that a failed run can be shown in the
    // returned text.
    const std::string command = std::string(CYC_GAMEGEN_EXE) + " --rom '" + image + "' --out '" + unit + "' 2>&1";
    const std::string output = shell(command);
    const std::string text = read_all(unit);
    const std::string key = "cyc_build_rom_sha256 = \"";
    const size_t at = text.find(key);
    // The text returned here can't equal a digest, so the comparison fails and prints what the
    // generator said.
    if (at == std::string::npos)
        return "missing: " + output;
    return text.substr(at + key.size(), 64);
}

TEST(LauncherHostDigest, GeneratorAndInspectionAgree)
{
    TempDir dir;
    const std::string demo = read_all(kDemo);
    ASSERT_GT(demo.size(), 16u);
    // Bit 2 of byte 6 announces a trainer. The 512 bytes go in at 16, and both sides must hash
    // them as content, because only the header is skipped.
    std::string trained = demo;
    trained[6] |= 0x04; // a trainer: 512 bytes after the header
    trained.insert(16, std::string(512, '\x7E'));
    // Fills up to the next multiple of 1024 and adds 512. A size of 40976 leaves 16 over, so 1008
    // + 512 bytes are added and 42496 is 41 * 1024 + 512, the size that would mean a copier header
    // if there were no iNES one.
    std::string trailing = demo + std::string(1024 - (demo.size() % 1024) + 512, '\x01');
    ASSERT_EQ(trailing.size() % 1024, 512u); // the iNES rule still wins
    const std::string images[] = {demo, trained, trailing};
    for (const std::string &bytes : images) {
        const std::string path = dir / "image.nes";
        write_file(path, bytes);
        const std::string generated = generated_digest(dir, path);
        // Zeroed memory gives the inspection an empty model to start from, and each image gets a
        // new one, so no digest is carried over.
        LauncherModel *m = (LauncherModel *)calloc(1, sizeof(LauncherModel));
        launcher_content_inspect(m, path.c_str());
        EXPECT_EQ(generated, std::string(m->content_sha256_hex)) << bytes.size();
        free(m);
    }

    // The rule both share: an iNES header, else a copier header on
    // 1024n + 512 bytes, else the whole file.
    struct SkipCase {
        const char *head;
        uint64_t size;
        uint64_t want;
    };
    // 41472 is 40 * 1024 + 512: 512 bytes are skipped after "ABCD", but 16 after the iNES mark. A
    // lone 16-byte header has nothing behind it and counts as content, while 512 bytes without the
    // mark are all copier header. One wrong byte in the mark, "\x1B", is enough to fall through to
    // the size rule.
    const SkipCase skips[] = {
        {"NES\x1A", 40976, 16}, {"NES\x1A", 41488, 16}, {"NES\x1A", 16, 0},     {"ABCD", 41472, 512},
        {"ABCD", 40960, 0},     {"ABCD", 512, 512},     {"NES\x1B", 1536, 512}, {"NES\x1A", 41472, 16},
    };
    for (const SkipCase &s : skips)
        EXPECT_EQ(launcher_content_skip((const uint8_t *)s.head, 4, s.size), s.want) << s.size;
    // Headerless content in memory: all of it.
    const std::string raw(4096, '\x33');
    uint8_t a[32], b[32];
    launcher_content_sha256((const uint8_t *)raw.data(), raw.size(), a);
    sha256_digest(raw.data(), raw.size(), b);
    EXPECT_EQ(0, memcmp(a, b, 32));
}

// The real model through the entry: the demo verifies against the build's
// digest and is remembered beside config.ini; a changed copy is not.
TEST_F(LauncherHost, RealModelVerifiesTheDemoAndRemembersIt)
{
    const std::string copy = dir / "demo copy.nes";
    const std::string bytes = read_all(kDemo);
    write_file(copy, bytes);
    // Lets the real model judge the image in place of a scripted answer, so the digest in the host
    // record is really compared.
    scripted_launcher.use_model = 1;
    settings.rewind_depth = 120; // normalised by the model, not edited
    const char *image = copy.c_str();
    ASSERT_EQ(0, launch(&image));
    EXPECT_EQ(scripted_launcher.content_status, LAUNCHER_CONTENT_VERIFIED);
    EXPECT_EQ(settings.rewind_depth, 120);
    char real[4096];
    // rom.cfg holds the resolved path, which can differ from the test's own if the temporary
    // folder is reached through a link. image keeps the spelling the caller gave.
    ASSERT_NE(realpath(copy.c_str(), real), nullptr);
    const std::string cfg = read_all(dir / "rom.cfg");
    EXPECT_EQ(cfg.substr(0, cfg.find('\n')), std::string(real));
    EXPECT_EQ(text_of(image), copy);

    std::string changed = bytes;
    // Byte 100 lies behind the 16-byte header, so a single flipped bit changes the digest.
    changed[100] ^= 0x01;
    const std::string bad = dir / "changed.nes";
    write_file(bad, changed);
    scripted_launcher_reset();
    scripted_launcher.use_model = 1;
    image = bad.c_str();
    ASSERT_EQ(0, launch(&image));
    EXPECT_EQ(scripted_launcher.content_status, LAUNCHER_CONTENT_UNKNOWN);
    // An image that isn't verified must leave the remembered one in place. The launch itself still
    // returns 0, so the result alone doesn't tell the two apart.
    EXPECT_EQ(read_all(dir / "rom.cfg"), cfg);
}

} // namespace

namespace
{

// One verdict: an image the launcher verifies (and remembers in rom.cfg) is
// one the game starts, whatever header it came with; another game is
// refused by both.
TEST_F(LauncherHost, TheLauncherVerdictRomCfgAndTheGameAgree)
{
    const std::string demo = read_all(kDemo);
    // The digest covers only the body, so the cases below can change or drop the header and still
    // count as the same game.
    const std::string header = demo.substr(0, 16), body = demo.substr(16);
    std::string nes2 = header, mirroring = header;
    nes2[7] = (char)(nes2[7] | 0x08);
    // Flips the mirroring bit whichever way it stood, so the header is sure to disagree with the
    // build's.
    mirroring[6] = (char)(mirroring[6] ^ 0x01);
    struct Case {
        const char *name;
        std::string bytes;
        bool verified;
    };
    // Only the last case has another body. The junk header keeps its first 8 bytes and gets 8
    // letters for the rest, so it is still 16 bytes long and the body starts where it should.
    const Case cases[] = {
        {"headerless", body, true},
        {"copier header", std::string(512, '\xAA') + body, true},
        {"junk in bytes 8-15", header.substr(0, 8) + "DiskDude" + body, true},
        {"NES 2.0 flag", nes2 + body, true},
        {"mirroring flipped", mirroring + body, true},
        {"another game", read_all(kFixtures + "/ppu_scroll.nes"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir / (std::string(c.name) + ".nes");
        write_file(image, c.bytes);
        // Each case starts with nothing remembered, so whatever rom.cfg holds afterwards comes
        // from this launch.
        std::remove((dir / "rom.cfg").c_str());
        scripted_launcher_reset();
        scripted_launcher.use_model = 1;
        const char *path = image.c_str();
        ASSERT_EQ(0, launch(&path));
        EXPECT_EQ(scripted_launcher.content_status == LAUNCHER_CONTENT_VERIFIED, c.verified);
        char real[4096];
        ASSERT_NE(realpath(image.c_str(), real), nullptr);
        const std::string cfg = read_all(dir / "rom.cfg");
        EXPECT_EQ(cfg.find(real) != std::string::npos, c.verified) << cfg;

        // A separate process makes its own decision about the same file: 0 after running its 60
        // frames, or 2 when it refuses the image. Agreement with the launcher is therefore tested,
        // not assumed.
        const ProgramResult r = run_program(LAUNCHER_DEMO_EXE, {image, "--headless", "--frames", "60"}, dir.path);
        EXPECT_EQ(r.code, c.verified ? 0 : 2) << r.err;
        if (c.verified) {
            EXPECT_NE(r.out.find("frames=60"), std::string::npos) << r.out;
            // One line says which header ran: the build's, or the old-dump
            // rule's (text in bytes 12-15 read as zero).
            EXPECT_TRUE(r.err.find("so it runs with the build's header") != std::string::npos ||
                        r.err.find("bytes 7-15 ignored") != std::string::npos)
                << r.err;
        }
    }
}

} // namespace
