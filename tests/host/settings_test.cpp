// config.ini: the written text, read-back of random records, warnings for
// bad files, the keybinds.ini fallback, the game hooks, failed saves and
// files that exist but cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../runner/special_files.h"
#include "../runner/temp_dir.h"
#include "cyc_runner.h"
#include "settings.h"

namespace
{

// Reads an expected text from the folder that the build names in CYC_HOST_GOLDEN_DIR. Callers
// compare it byte for byte, so a changed space or line end in either text fails.
std::string golden(const char *name)
{
    return slurp(std::string(CYC_HOST_GOLDEN_DIR) + "/" + name);
}

// Collects what a FILE * stream receives.
struct Capture {
    // text and size must stay declared ahead of f: members are initialised in declaration order,
    // and f's initialiser hands both addresses to open_memstream. The stream keeps those
    // addresses, so a Capture has to stay where it was built.
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    std::string str()
    {
        // open_memstream brings text and size up to date only on a flush or close, so reading them
        // without this could miss the latest output.
        fflush(f);
        return std::string(text, size);
    }
    ~Capture()
    {
        // Closing comes first because fclose may still write to the buffer. The buffer belongs to
        // the caller afterwards, hence the free.
        fclose(f);
        free(text);
    }
};

// APPIMAGE points the default settings path into a test folder.
struct AppFolder {
    // Destroyed after the destructor body has run, so APPIMAGE is already unset when the folder
    // goes away.
    TempDir dir;
    AppFolder()
    {
        // Only the folder part of this path matters to the tests; Game.AppImage itself is not
        // created here.
        setenv("APPIMAGE", (dir / "Game.AppImage").c_str(), 1);
    }
    ~AppFolder()
    {
        unsetenv("APPIMAGE");
    }
};

// Returns the text a save produces where no file exists yet. The fresh folder matters: a save over
// an existing file keeps that file's own lines, which would mix into the result.
std::string written(const CycSettings &s, const CycGameConfigHooks *hooks = nullptr)
{
    TempDir dir;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(1, cyc_settings_write(&s, (dir / "config.ini").c_str(), hooks));
    return slurp(dir / "config.ini");
}

TEST(Settings, WrittenDefaultsAreTheGoldenText)
{
    CycSettings s;
    cyc_settings_init(&s);
    EXPECT_EQ(golden("config_defaults.ini"), written(s));
}

TEST(Settings, PathsBesideTheProgram)
{
    {
        // The inner block ends the AppFolder's life, which unsets APPIMAGE, so the checks after it
        // see the fallback to the executable's folder.
        AppFolder app;
        EXPECT_EQ(app.dir / "config.ini", cyc_settings_default_path());
        char buf[1100];
        ASSERT_EQ(1, cyc_settings_sibling_path(buf, "keybinds.ini"));
        EXPECT_EQ(app.dir / "keybinds.ini", buf);
    }
    char exe[900];
    // readlink does not terminate what it writes. Asking for one byte less than the buffer leaves
    // room for the zero stored at exe[n].
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    *strrchr(exe, '/') = 0;
    const std::string beside_exe = std::string(exe) + "/config.ini";
    EXPECT_EQ(beside_exe, cyc_settings_default_path());
    // A relative or overlong APPIMAGE is not a place to look.
    for (const std::string &v : {std::string("rel/Game.AppImage"), "/" + std::string(950, 'a')}) {
        // The second value is 951 characters long. Both values must give the same path as no
        // APPIMAGE at all.
        setenv("APPIMAGE", v.c_str(), 1);
        EXPECT_EQ(beside_exe, cyc_settings_default_path()) << v.size();
    }
    // The folder of a program in the root directory is just the slash, so the result needs exactly
    // one: neither "config.ini" nor "//config.ini".
    setenv("APPIMAGE", "/Game.AppImage", 1);
    EXPECT_STREQ("/config.ini", cyc_settings_default_path());
    unsetenv("APPIMAGE");
}

// Numbers may have blanks around them and a sign, but nothing else may follow. Values beyond 32
// bits are accepted and held at the nearest limit, so "99999999999" gives INT32_MAX and still
// returns 1.
TEST(Settings, IntegersAndCase)
{
    const struct {
        const char *text;
        int ok;
        int32_t value;
    } cases[] = {
        {"12", 1, 12},
        {" \t+3", 1, 3},
        {"-4  ", 1, -4},
        {"5x", 0, 77},
        {"", 0, 77},
        {"  ", 0, 77},
        {"-", 0, 77},
        {"1 2", 0, 77},
        {"99999999999", 1, INT32_MAX},
        {"-99999999999", 1, INT32_MIN},
        {"0x10", 0, 77},
    };
    for (const auto &c : cases) {
        // 77 is a marker: rows with ok 0 expect it back, which shows that a failed parse leaves
        // the caller's value alone.
        int32_t v = 77;
        EXPECT_EQ(c.ok, cyc_parse_int(c.text, &v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
    EXPECT_EQ(1, cyc_str_ieq("Band-Limited", "band-limited"));
    // The comparison ignores case but not length, so one trailing blank makes the words differ.
    EXPECT_EQ(0, cyc_str_ieq("legacy", "legacy "));
}

// A random record the file can hold: every value in range, texts without
// blanks at either end, keys with a name of their own.
CycSettings random_record(std::mt19937 &rng)
{
    // Both ends are included, so pick(0, 2) can give 0, 1 or 2.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Fills dst with n characters and writes no terminator, so the field must already hold zeros
    // after them. max is the longest text allowed, not the size of the field.
    auto text = [&](char *dst, int max) {
        const int n = pick(0, max);
        for (int i = 0; i < n; i++)
            dst[i] = (char)pick(33, 126);
        // Puts one blank inside the text. With n = 3 it lands on index 1, between two other
        // characters; with n = 2, index 1 is the last character, and a blank there would not
        // survive reading.
        if (n > 2)
            dst[n / 2] = ' ';
    };
    // 0 is the unbound key, added by hand because the loop starts at 1.
    std::vector<CycKeyBinding> keys = {0};
    for (CycKeyBinding k = 1; k < 512; k++) {
        char name[96];
        CycKeyBinding back;
        cyc_binding_key_format(k, name, sizeof name);
        // Keeps only keys that survive the trip through their name. A key printed as "None" would
        // come back as unbound, and one whose name parses to another number would come back as
        // that other key.
        if (strcmp(name, "None") && cyc_binding_key_parse(name, &back) && back == k)
            keys.push_back(k);
    }
    // Picks one of the four forms of a pad binding: 0 for unbound, a number from 1 to 21, a number
    // from 100 to 111, or 1000 plus a set of bits.
    auto pad = [&]() -> CycPadBinding {
        switch (pick(0, 3)) {
        case 0: return 0;
        case 1: return pick(1, 21);
        case 2: return pick(100, 111);
        default: {
            uint32_t set = 0;
            // The same bit can be drawn twice, so this draws until two different bits are set.
            // Bits 0 and 3 make the set 9 and the binding 1009.
            while (__builtin_popcount(set) < 2)
                set |= 1u << pick(0, 20);
            return 1000 + (CycPadBinding)set;
        }
        }
    };
    CycSettings s;
    // The record must start from cyc_settings_init, as the one read back does: the round-trip test
    // compares all bytes, including those after the end of each text.
    cyc_settings_init(&s);
    s.window_scale = pick(1, 8);
    s.fullscreen = pick(0, 2);
    s.integer_scale = pick(0, 1);
    s.linear_filter = pick(0, 1);
    s.vsync = pick(0, 1);
    s.audio_on = pick(0, 1);
    s.volume = pick(0, 100);
    s.skip_launcher = pick(0, 1);
    s.rewind_on = pick(0, 1);
    // The bounds are those the reader clamps to: a Depth of 300 reads as 240 and an Interval of 0
    // as 1. A value outside them would not come back unchanged.
    s.rewind_depth = pick(4, 240);
    s.rewind_interval = pick(1, 60);
    text(s.player_name, 63);
    s.view_mode = pick(0, 2);
    s.zapper_mouse = pick(0, 1);
    s.zapper_crosshair = pick(0, 1);
    s.hd_pack_on = pick(0, 1);
    text(s.hd_pack_dir, 511);
    // -1 is a third state beside off and on; the reader gives it for an empty value or the word
    // "default".
    s.fds_auto_swap = (int8_t)pick(-1, 1);
    s.fds_fast_load = (int8_t)pick(-1, 1);
    text(s.fds_bios, 511);
    CycBindings &b = s.bindings;
    for (int p = 0; p < 2; p++) {
        b.source[p] = pick(0, 2);
        text(b.device[p], 39);
        b.deadzone[p] = pick(0, 100);
        for (CycBinding &x : b.buttons[p])
            x = {keys[pick(0, (int)keys.size() - 1)], pad()};
        for (CycBinding &x : b.extra[p])
            x = {keys[pick(0, (int)keys.size() - 1)], pad()};
    }
    for (CycBinding &x : b.shortcuts)
        x = {keys[pick(0, (int)keys.size() - 1)], pad()};
    text(s.game_profile, 63);
    s.synthesis = pick(0, 1);
    return s;
}

// Each round writes to the same path, so from the second round on the save also has to replace the
// values of the previous record. A new setting is covered only once random_record varies it, since
// a field left at its default compares equal even if it is never written or read.
TEST(Settings, ReadingAWrittenFileGivesTheSameRecord)
{
    // The fixed seed repeats the same records on each run, so a failing round can be reproduced.
    std::mt19937 rng(2024);
    TempDir dir;
    const std::string path = dir / "config.ini";
    for (int round = 0; round < 60; round++) {
        const CycSettings s = random_record(rng);
        ASSERT_EQ(1, cyc_settings_write(&s, path.c_str(), nullptr));
        CycSettings back;
        cyc_settings_init(&back);
        Capture warnings;
        ASSERT_EQ(1, cyc_settings_read(&back, path.c_str(), warnings.f, nullptr));
        EXPECT_EQ("", warnings.str());
        // Bit 0 stands for Mouse and bit 1 for Crosshair. A written file holds both keys, hence 3.
        EXPECT_EQ(3u, back.zapper_seen);
        // zapper_seen describes the last read and is not a setting in the file, so it is evened
        // out before the byte comparison.
        back.zapper_seen = s.zapper_seen;
        if (memcmp(&s, &back, sizeof s) != 0) {
            ADD_FAILURE() << "round " << round << " differs after reading:\n" << slurp(path);
            // One printed file is enough to find the fault; later rounds would most likely repeat
            // it.
            break;
        }
    }
    // "None" and "none" read back as unbound.
    spit(path, "[Keyboard.Player1]\na = None\n[Gamepad.Shortcuts]\nmenu = none\n");
    CycSettings s;
    cyc_settings_init(&s);
    ASSERT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, nullptr));
    EXPECT_EQ(0, s.bindings.buttons[0][0].key);
    EXPECT_EQ(0, s.bindings.shortcuts[CYC_ACTION_MENU].pad);
}

TEST(Settings, BadFilesWarnAndKeepTheDefault)
{
    // The first 12 + 1011 = 1023 characters fill the longest permitted line exactly, so
    // "WindowScale = 7" begins right after them. A reader that cut the line there and went on with
    // the rest would take it as a key of its own and set the scale to 7. The whole line is 1038
    // characters, the number in the expected warning.
    const std::string long_tail = "HdPackDir = " + std::string(1011, 'x') + "WindowScale = 7";
    const struct {
        const char *name;
        std::string text;
        std::string warnings; // "@" stands for the path
        // Looks at the record after reading. The lambdas test the fields the file touches and
        // those that must have kept their default.
        std::function<bool(const CycSettings &)> check;
    } cases[] = {
        {"scale clamped", "[Display]\nWindowScale = 12\n", "", [](auto &s) { return s.window_scale == 8; }},
        {"scale 0 is 1", "[Display]\nWindowScale = 0\n", "", [](auto &s) { return s.window_scale == 1; }},
        {"trailing letter", "# comment\n\n[Display]\nWindowScale = 5x\n",
         "@:4: cannot read WindowScale = 5x (kept the default)\n", [](auto &s) { return s.window_scale == 3; }},
        {"sections and keys in any case", "[display]\nwindowscale=2\n[AUDIO]\nvolume = 150\n", "",
         [](auto &s) { return s.window_scale == 2 && s.volume == 100; }},
        {"binding sections keep their case",
         "[keyboard.Player1]\na = Q\n[Keyboard.player1]\na = Q\n[Gamepad.Player3]\na = y\n[Keyboard.SHORTCUTS]\nmenu = "
         "Q\n",
         "", [](auto &s) { return s.bindings.buttons[0][0].key == 29 && s.bindings.shortcuts[1].key == 20; }},
        {"zapper words", "[Zapper]\nMouse = off\nCrosshair = TRUE\nTrigger = maybe\n",
         "@:4: cannot read Trigger = maybe (kept the default)\n",
         [](auto &s) { return s.zapper_mouse == 0 && s.zapper_crosshair == 1 && s.zapper_seen == 3; }},
        {"zapper numbers", "[zapper]\nmouse = 7\n", "",
         [](auto &s) { return s.zapper_mouse == 1 && s.zapper_seen == 1; }},
        {"FDS tri-states", "[FDS]\nAutoSwap =\nFastLoad = DEFAULT\n", "",
         [](auto &s) { return s.fds_auto_swap == -1 && s.fds_fast_load == -1; }},
        {"FDS words", "[FDS]\nAutoSwap = ON\nFastLoad = 0\nAutoSwap = yes\n",
         "@:4: cannot read AutoSwap = yes (kept the default)\n",
         [](auto &s) { return s.fds_auto_swap == 1 && s.fds_fast_load == 0; }},
        {"synthesis", "[Audio]\nSynthesis = Band-Limited\nSynthesis =\n",
         "@:3: cannot read Synthesis =  (kept the default)\n", [](auto &s) { return s.synthesis == 1; }},
        {"unknown sections and keys, keys before any section", "Volume = 5\n[Video]\nVolume = 5\n[Audio]\nLoud = x\n",
         "", [](auto &s) { return s.volume == 100; }},
        {"a line without = and a CRLF file", "[Rewind]\r\njunk\r\n  Depth = 300 \r\nInterval=0\r\n", "",
         [](auto &s) { return s.rewind_depth == 240 && s.rewind_interval == 1; }},
        {"player keys", "[Input]\nPlayer2Source = 9\nplayer1Source = 0\nPlayer1deadzone = x\nPlayer2Device = abc\n",
         "@:4: cannot read Player1deadzone = x (kept the default)\n",
         [](auto &s) {
             // Source 9 is clamped to 2. source[0] keeps its default of 1 because "player1Source"
             // with a small p is not recognised, although 0 is a valid source. After the exact
             // "Player1" the rest may be in any case, which is why "Player1deadzone = x" earns a
             // warning.
             return s.bindings.source[1] == 2 && s.bindings.source[0] == 1 && !strcmp(s.bindings.device[1], "abc");
         }},
        {"unknown names in binding sections",
         "[Keyboard.Player2]\nl = Hyper\n[Gamepad.Player1]\nstart = jump\nr = lefttrigger+\n",
         "@:2: cannot read l = Hyper (kept the default)\n@:4: cannot read start = jump (kept the default)\n",
         [](auto &s) { return s.bindings.buttons[0][3].pad == 7 && s.bindings.extra[0][1].pad == 109; }},
        {"a long line is skipped whole and lines still count", "[Display]\n" + long_tail + "\nFullscreen = z\n",
         "@:2: skipped a line of 1038 characters (at most 1023)\n@:3: cannot read Fullscreen = z (kept the default)\n",
         [](auto &s) { return s.window_scale == 3 && s.hd_pack_dir[0] == 0; }},
        {"1023 characters are a line", "[Netplay]\nPlayerName = " + std::string(1023 - 13, 'n') + "\n", "",
         [](auto &s) { return strlen(s.player_name) == 63; }},
        {"texts are cut", "[Input]\nPlayer1Device = " + std::string(50, 'd') + "\nGameProfile = p\n", "",
         [](auto &s) { return strlen(s.bindings.device[0]) == 39 && !strcmp(s.game_profile, "p"); }},
    };
    TempDir dir;
    const std::string path = dir / "config.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spit(path, c.text);
        CycSettings s;
        cyc_settings_init(&s);
        Capture warnings;
        EXPECT_EQ(1, cyc_settings_read(&s, path.c_str(), warnings.f, nullptr));
        std::string expected = c.warnings;
        // A case may expect several warnings, so each "@" is replaced, not just the first.
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, path);
        // An exact match, so a case with an empty text also proves that the file is read without
        // any warning.
        EXPECT_EQ(expected, warnings.str());
        EXPECT_TRUE(c.check(s));
        // Without a stream the same file reads silently.
        CycSettings quiet;
        cyc_settings_init(&quiet);
        EXPECT_EQ(1, cyc_settings_read(&quiet, path.c_str(), nullptr, nullptr));
    }
    CycSettings s;
    cyc_settings_init(&s);
    // 42 differs from the default of 100, so the check below can tell an untouched record from one
    // reset to defaults.
    s.volume = 42;
    EXPECT_EQ(0, cyc_settings_read(&s, (dir / "missing.ini").c_str(), nullptr, nullptr));
    EXPECT_EQ(42, s.volume);
    // The seen bits tell what the last read found.
    spit(path, "[Zapper]\nCrosshair = 0\n");
    EXPECT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, nullptr));
    // Only Crosshair was in the file: bit 1, value 2.
    EXPECT_EQ(2u, s.zapper_seen);
    spit(path, "[Audio]\nVolume = 3\n");
    EXPECT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, nullptr));
    // The bits start afresh with each read, but the settings do not: Crosshair keeps the 0 from
    // the earlier file. Reading lays a file over the record it is given, so callers who want
    // defaults must call cyc_settings_init first.
    EXPECT_EQ(0u, s.zapper_seen);
    EXPECT_EQ(0, s.zapper_crosshair);
}

// Passed to the hooks as their user pointer; the key hook casts it back and appends to it.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> keys;
};

TEST(Settings, GameKeysReachTheHooksInFileOrder)
{
    Recorded rec;
    CycGameConfigHooks hooks = {
        &rec,
        [](void *user, const char *key, const char *value) {
            ((Recorded *)user)->keys.push_back({key, value});
        },
        [](void *, FILE *out) { fputs("Smooth = 1\nGlide = off\n", out); },
    };
    TempDir dir;
    const std::string path = dir / "config.ini";
    // Only keys in [Game] that the program does not own may reach the hook. Smooth arrives without
    // its blanks, both spellings of ViewMode are held back, Glide under [Display] is ignored, and
    // the second [game] section, in another case, counts again. Empty arrives with an empty value.
    spit(path, "[Game]\n  Smooth =  2 \nViewMode = 2\nviewmode = 9\n[Display]\nGlide = 1\n[game]\nGlide=on\nEmpty =\n");
    CycSettings s;
    cyc_settings_init(&s);
    ASSERT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, &hooks));
    const std::vector<std::pair<std::string, std::string>> expected = {{"Smooth", "2"}, {"Glide", "on"}, {"Empty", ""}};
    EXPECT_EQ(expected, rec.keys);
    EXPECT_EQ(2, s.view_mode);

    const std::string text = written(s, &hooks);
    // Checks that the text ends with this block: its last occurrence must start exactly its own
    // length before the end. The hook's lines thus follow ViewMode in the closing [Game] section.
    EXPECT_EQ(text.size() - strlen("[Game]\nViewMode = 2\nSmooth = 1\nGlide = off\n"),
              text.rfind("[Game]\nViewMode = 2\nSmooth = 1\nGlide = off\n"));
    // Null hooks and hook slots are fine both ways.
    CycGameConfigHooks empty = {nullptr, nullptr, nullptr};
    EXPECT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, &empty));
    written(s, &empty);
}

// A module's profile replaces shortcut pads that still have their stock value and leaves those the
// user changed. The profile name kept in the record marks it as applied, so a second call changes
// nothing.
TEST(Settings, GameProfileTakesOnlyStockShortcutPads)
{
    CycGameBindingDefaults d = {};
    d.profile = "skarrow";
    d.shortcut_pads[CYC_ACTION_DISK] = "y";
    d.shortcut_pads[CYC_ACTION_MENU] = "guide";
    CycSettings s;
    cyc_settings_init(&s);
    s.bindings.shortcuts[CYC_ACTION_MENU].pad = 2; // changed by the user
    cyc_bindings_apply_game_profile(&s, &d);
    // 4 is the pad number of "y", which replaced the stock value.
    EXPECT_EQ(4, s.bindings.shortcuts[CYC_ACTION_DISK].pad);
    EXPECT_EQ(2, s.bindings.shortcuts[CYC_ACTION_MENU].pad);
    EXPECT_STREQ("skarrow", s.game_profile);
    // Applied once: a later change to the stock pad survives.
    s.bindings.shortcuts[CYC_ACTION_DISK].pad = 10;
    cyc_bindings_apply_game_profile(&s, &d);
    EXPECT_EQ(10, s.bindings.shortcuts[CYC_ACTION_DISK].pad);
    // Null defaults are accepted; the test only needs the call to return.
    cyc_bindings_apply_game_profile(&s, nullptr);
}

// Loads into *load and returns the warnings. A null config means the default path beside the
// program, which AppFolder moves into its test folder.
std::string load_messages(CycSettingsLoad *load, const char *config, const CycGameBindingDefaults *d = nullptr)
{
    Capture warnings;
    cyc_settings_load(load, config, d, nullptr, warnings.f);
    return warnings.str();
}

TEST(Settings, LoadTakesZapperKeysFromKeybindsIni)
{
    AppFolder app;
    // WindowScale is there as bait: only the Zapper keys may be taken from keybinds.ini.
    spit(app.dir / "keybinds.ini", "[Zapper]\nMouse = 0\nCrosshair = off\n[Display]\nWindowScale = 6\n");
    // The fallback works key by key. In the second row config.ini sets Mouse to 1, which wins,
    // while Crosshair is absent and comes from keybinds.ini as 0.
    const struct {
        const char *config;
        int mouse, crosshair;
    } cases[] = {
        {"[Display]\nWindowScale = 2\n", 0, 0},
        {"[Zapper]\nMouse = 1\n", 1, 0},
        {"[Zapper]\nCrosshair = on\nMouse = true\n", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        spit(app.dir / "config.ini", c.config);
        CycSettingsLoad load;
        EXPECT_EQ("", load_messages(&load, nullptr));
        EXPECT_EQ(CYC_SETTINGS_READ, load.status);
        EXPECT_EQ(c.mouse, load.settings.zapper_mouse);
        EXPECT_EQ(c.crosshair, load.settings.zapper_crosshair);
        EXPECT_NE(6, load.settings.window_scale);
        // Values taken from keybinds.ini live only in the loaded record; an existing config.ini is
        // not rewritten for them.
        EXPECT_EQ(0, load.written);
        EXPECT_EQ(c.config, slurp(app.dir / "config.ini"));
    }
    // --config elsewhere: keybinds.ini is still the one beside the program.
    TempDir other;
    CycSettingsLoad load;
    load_messages(&load, (other / "my.ini").c_str());
    EXPECT_EQ(0, load.settings.zapper_mouse);
    // my.ini did not exist, so the load created it.
    EXPECT_EQ(1, load.written);
    EXPECT_EQ(other / "my.ini", load.path);
    // A broken keybinds.ini changes nothing.
    spit(app.dir / "keybinds.ini", std::string("[Zapper]\nMouse = 0\n\0", 20));
    // The last config.ini set both Zapper keys and would hide whatever keybinds.ini does. With it
    // gone, Mouse can only be the default 1 or the broken file's 0.
    std::remove((app.dir / "config.ini").c_str());
    load_messages(&load, nullptr);
    EXPECT_EQ(1, load.settings.zapper_mouse);
}

TEST(Settings, LoadWritesAMissingFileWithTheModuleDefaults)
{
    AppFolder app;
    CycGameBindingDefaults d = {};
    d.profile = "skarrow";
    d.key_l = "A";
    CycSettingsLoad load;
    EXPECT_EQ("", load_messages(&load, nullptr, &d));
    EXPECT_EQ(CYC_SETTINGS_MISSING, load.status);
    EXPECT_EQ(1, load.written);
    EXPECT_EQ(app.dir / "config.ini", load.path);
    // 4 is the key number of "A", and extra[0][0] is the first player's l.
    EXPECT_EQ(4, load.settings.bindings.extra[0][0].key);
    // The expected file is built by hand from the defaults plus the two module values. It matches
    // only if the module's defaults are applied before the missing file is written.
    CycSettings expected;
    cyc_settings_init(&expected);
    expected.bindings.extra[0][0].key = 4;
    strcpy(expected.game_profile, "skarrow");
    EXPECT_EQ(written(expected), slurp(app.dir / "config.ini"));
    load.settings.volume = 7;
    // Saving needs no path here: it goes to the one the load stored.
    EXPECT_EQ(1, cyc_settings_save(&load, nullptr));
    EXPECT_NE(std::string::npos, slurp(app.dir / "config.ini").find("Volume = 7\n"));
}

// A save keeps the lines it does not own where they were: comments, blank
// lines, unknown sections and keys, inline comments and the file's own
// spelling of keys and sections; only the changed value differs.
TEST(Settings, SavingKeepsTheFilesOwnLines)
{
    TempDir dir;
    const std::string path = dir / "config.ini";
    CycSettings s;
    cyc_settings_init(&s);
    std::string file = written(s);
    // Replaces the first match and fails if there is none, so a change in the default text cannot
    // quietly drop one of the oddities below.
    const auto edit = [&](const std::string &from, const std::string &to) {
        const size_t at = file.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        file.replace(at, from.size(), to);
    };
    edit("[Display]\nWindowScale = 3\n", "\n; mine\n[display]   ; the window\nwindowscale=3\n");
    edit("VSync = 1\n", "VSync = 1\nColour = blue ; sky\n\n");
    // The same key name in a section the program does not know. Changing the volume must leave
    // this 9 alone; [Netplay.Old] below sets the same trap for PlayerName.
    edit("[Audio]\n", "[Mine]\nVolume = 9\n# mine ends\n\n[Audio]\n");
    edit("Volume = 100\n", "Volume   =100   # loud\n");
    edit("PlayerName = \n", "PlayerName = \n[Netplay.Old]\nPlayerName = me\n");
    // The last line has no line end, and a save must not add one when it appends nothing.
    file += "# the end";
    spit(path, file);
    struct Case {
        const char *what;
        std::function<void(CycSettings *)> change;
        std::string from, to; // the one difference
    } cases[] = {
        {"nothing changed", [](CycSettings *) {}, "", ""},
        {"a number with an inline comment", [](CycSettings *r) { r->volume = 55; }, "Volume   =100   # loud\n",
         "Volume   =55   # loud\n"},
        {"a key spelt otherwise", [](CycSettings *r) { r->window_scale = 5; }, "windowscale=3\n", "windowscale=5\n"},
        {"free text keeps its marks", [](CycSettings *r) { strcpy(r->player_name, "a ; b"); },
         "[Netplay]\nPlayerName = \n", "[Netplay]\nPlayerName = a ; b\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the edited file back, since the case before may have changed it.
        spit(path, file);
        CycSettings r;
        cyc_settings_init(&r);
        ASSERT_EQ(1, cyc_settings_read(&r, path.c_str(), nullptr, nullptr));
        c.change(&r);
        ASSERT_EQ(1, cyc_settings_write(&r, path.c_str(), nullptr));
        std::string expected = file;
        // The first case has nothing to replace, so its save must leave the file identical byte
        // for byte.
        if (!c.from.empty())
            expected.replace(expected.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(expected, slurp(path));
        CycSettings back;
        cyc_settings_init(&back);
        ASSERT_EQ(1, cyc_settings_read(&back, path.c_str(), nullptr, nullptr));
        back.zapper_seen = r.zapper_seen;
        // The kept lines must also read back to the same record. This covers both uses of the
        // marks: "# loud" after a number is a comment, while the ";" in the player name "a ; b" is
        // part of the text.
        EXPECT_EQ(0, memcmp(&r, &back, sizeof r));
    }
}

// Keys and sections the file lacks join it, in the file's line ends; a key
// the program no longer writes (an emptied game profile) is emptied.
TEST(Settings, SavingAddsWhatTheFileLacks)
{
    TempDir dir;
    const std::string path = dir / "config.ini";
    // The file has CRLF line ends, lacks most keys, keeps a comment after the last key of [audio]
    // and ends without a line end.
    spit(path, "[audio]\r\nvolume=40\r\n; audio ends\r\n[Input]\r\nGameProfile = old\r\n[Odd]\r\nx = 1");
    CycSettings s;
    cyc_settings_init(&s);
    ASSERT_EQ(1, cyc_settings_read(&s, path.c_str(), nullptr, nullptr));
    EXPECT_EQ(40, s.volume);
    // Clears the whole field, not just its first byte: leftover letters of "old" would make the
    // memcmp at the end fail.
    memset(s.game_profile, 0, sizeof s.game_profile);
    ASSERT_EQ(1, cyc_settings_write(&s, path.c_str(), nullptr));
    const std::string text = slurp(path);
    // Position 0 means the file starts with this text. Missing keys go right after the last key of
    // their section, so Enabled and Synthesis come before the closing comment, and the existing
    // "[audio]" and "volume" keep their spelling.
    EXPECT_EQ(0u, text.find("[audio]\r\nvolume=40\r\nEnabled = 1\r\nSynthesis = legacy\r\n; audio ends\r\n[Input]\r\n"
                            "GameProfile = \r\nPlayer1Source = 1\r\n"))
        << text;
    // The unfinished last line "x = 1" must be ended before new sections are appended, or
    // [Display] would run on from it.
    EXPECT_NE(std::string::npos, text.find("\r\n[Odd]\r\nx = 1\r\n[Display]\r\nWindowScale = 3\r\n")) << text;
    // Searching again after the first [Display] finds nothing: the section is added once, not once
    // for each missing key.
    EXPECT_EQ(std::string::npos, text.find("\n[Display]", text.find("[Display]") + 1));
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ('\r', text[at - 1]) << at;
    CycSettings back;
    cyc_settings_init(&back);
    ASSERT_EQ(1, cyc_settings_read(&back, path.c_str(), nullptr, nullptr));
    back.zapper_seen = s.zapper_seen;
    EXPECT_EQ(0, memcmp(&s, &back, sizeof s));
    // A second save finds nothing to change.
    ASSERT_EQ(1, cyc_settings_write(&s, path.c_str(), nullptr));
    EXPECT_EQ(text, slurp(path));
}

TEST(Settings, FailedSavesLeaveTheOldFile)
{
    TempDir dir;
    CycSettings s;
    cyc_settings_init(&s);
    // The temporary cannot be made: the parent is a regular file.
    spit(dir / "blocker", "not a folder");
    // A path below a regular file cannot be opened or created, whichever user runs the test.
    EXPECT_EQ(0, cyc_settings_write(&s, (dir / "blocker/config.ini").c_str(), nullptr));
    EXPECT_EQ("not a folder", slurp(dir / "blocker"));
    // The rename fails: the previous file stays and no temporary is left.
    const std::string path = dir / "config.ini";
    spit(path, "[Display]\nWindowScale = 5\n");
    cyc_file_atomic_fail_step = 4;
    EXPECT_EQ(0, cyc_settings_write(&s, path.c_str(), nullptr));
    // The switch is global and stays set, so it must be cleared before any later save.
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ("[Display]\nWindowScale = 5\n", slurp(path));
    // The two names are blocker and config.ini; a temporary left behind would be a third.
    EXPECT_EQ(2u, dir.names().size());
    EXPECT_EQ(0, cyc_settings_write(&s, "", nullptr));

    CycSettingsLoad load;
    cyc_settings_load(&load, (dir / "blocker/config.ini").c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(CYC_SETTINGS_UNREADABLE, load.status); // ENOTDIR is not "missing"
    testing::internal::CaptureStderr();
    // Clearing the block by hand lets the save go on to the write, whose failure is what prints
    // the message.
    load.blocked = 0;
    EXPECT_EQ(0, cyc_settings_save(&load, nullptr));
    EXPECT_EQ("cannot write the settings file " + dir / "blocker/config.ini" + "\n",
              testing::internal::GetCapturedStderr());
}

TEST(Settings, UnreadableFilesAreReportedOnceAndNeverReplaced)
{
    AppFolder app;
    const std::string path = app.dir / "config.ini";
    // 31 counts the 26 characters of the two lines, the NUL and the four of "junk". The lines
    // before the NUL are valid on purpose, so a reader that stopped at it would set the scale to
    // 5.
    const std::string nul_text("[Display]\nWindowScale = 5\n\0junk", 31);
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *reason;
    };
    std::vector<Case> cases = {{"a NUL byte", [&] { spit(path, nul_text); }, "not a text file: it holds a NUL byte"}};
    for (SpecialKind kind : kSpecialKinds)
        cases.push_back({special_name(kind), [&, kind] { make_special(kind, path); }, special_reason(kind)});
    // A reader that waits on the FIFO or reads /dev/zero on ends the test.
    alarm(60);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        struct stat before;
        // lstat looks at the path itself without opening it or following a link, so it cannot hang
        // on a FIFO.
        ASSERT_EQ(0, lstat(path.c_str(), &before));
        CycSettingsLoad load;
        testing::internal::CaptureStderr();
        const std::string messages = load_messages(&load, nullptr);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(path + ": cannot read (" + c.reason + "); settings will not be saved this run\n", messages);
        EXPECT_EQ(CYC_SETTINGS_UNREADABLE, load.status);
        EXPECT_EQ(1, load.blocked);
        EXPECT_EQ(0, load.written);
        // Still the default of 3, not the 5 that stands before the NUL: nothing from a refused
        // file is used.
        EXPECT_EQ(3, load.settings.window_scale);
        EXPECT_EQ(0, cyc_settings_save(&load, nullptr));
        // Writing directly passes by the blocked flag, so the write has to refuse such a path by
        // itself as well.
        EXPECT_EQ(0, cyc_settings_write(&load.settings, path.c_str(), nullptr));
        struct stat after;
        ASSERT_EQ(0, lstat(path.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode);
        // A save that replaced the path by renaming a new file over it would give it another
        // inode, even with the same mode.
        EXPECT_EQ(before.st_ino, after.st_ino);
        // Only a regular file can be read back here; reading a FIFO would wait for a writer.
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(nul_text, slurp(path));
        }
        std::error_code ec;
        // The path must be free before the next case makes its own kind there. With an error code
        // the removal does not throw.
        std::filesystem::remove_all(path, ec);
    }
    // keybinds.ini of those kinds: said with its path, config.ini still read.
    const std::string keybinds = app.dir / "keybinds.ini";
    for (SpecialKind kind : kSpecialKinds) {
        SCOPED_TRACE(special_name(kind));
        spit(path, "[Zapper]\nMouse = 0\n");
        ASSERT_TRUE(make_special(kind, keybinds));
        CycSettingsLoad load;
        EXPECT_EQ(keybinds + ": cannot read (" + special_reason(kind) + "); its Zapper keys are not used\n",
                  load_messages(&load, nullptr));
        EXPECT_EQ(CYC_SETTINGS_READ, load.status);
        // The 0 comes from config.ini, since the default is 1, so a refused keybinds.ini does not
        // stop the main file from being used.
        EXPECT_EQ(0, load.settings.zapper_mouse);
    }
    // Cancels the timer, which would otherwise end the test program during some later test.
    alarm(0);
    std::error_code ec;
    // A refused keybinds.ini left here would add its message to the load below, which expects
    // none.
    std::filesystem::remove_all(keybinds, ec);
    // A later load of a readable file lifts the block.
    spit(path, "[Audio]\nVolume = 9\n");
    CycSettingsLoad load;
    EXPECT_EQ("", load_messages(&load, nullptr));
    EXPECT_EQ(9, load.settings.volume);
    EXPECT_EQ(1, cyc_settings_save(&load, nullptr));
}

} // namespace
