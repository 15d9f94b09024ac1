// The launcher window in a private 1920x1080 X server with Mesa's software
// OpenGL: launcher-shell-run drives run_window with a fake NES-like host,
// and a few checks open the platform window in this process (textures, the
// script's size command).
#include "../host/xvfb.h"
#include "golden_compare.h"
#include "launcher_shell.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A mod provider for the loop tests below: prepare asks for one commit
// while commits_to_arm is positive and closes the launcher once close_after
// commits ran; each commit takes worker_ms, succeeds and changes the state
// token, so the idle poll prepares again.
static int commits_to_arm;
static int commits_run;
static int close_after;
static int worker_ms;
static uint64_t loop_token;

static uint64_t loop_state_token(void *)
{
    return loop_token;
}

static int loop_prepare(void *user, const char *)
{
    if (close_after > 0 && commits_run >= close_after)
        ((LauncherModel *)user)->action = LAUNCHER_ACTION_CLOSE;
    if (commits_to_arm <= 0)
        return 1;
    commits_to_arm--;
    return 0;
}

static int loop_commit(void *, const char *)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(worker_ms));
    commits_run++;
    loop_token++;
    return 1;
}

// While a job is busy the loop draws the setup wizard in place of the
// frame: here a job stays busy for busy_turns turns.
static int busy_turns;

void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &)
{
    if (model->job_busy && busy_turns > 0 && --busy_turns == 0)
        model->job_busy = 0;
}

namespace
{

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

class LauncherWindow : public XvfbFolderTest
{
protected:
    // launcher-shell-run with the given arguments and extra environment,
    // stdout and stderr kept apart; killed after 60 seconds.
    Outcome run(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env = {},
                const std::string &exe = LAUNCHER_SHELL_RUN_EXE)
    {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x->display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const char *v : {"PYX_SCRIPT", "PYX_SMOKE_FRAMES", "PYX_BOOT_TIMING", "PYX_FORCE_SCALE",
                                  "PYX_FORCE_USABLE_BOUNDS", "GDK_SCALE", "VANTRY_NETPLAY_LAUNCH"})
                unsetenv(v);
            for (const auto &[k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            alarm(60);
            // A host without a profile writes keybinds.ini into the working folder.
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            std::vector<char *> argv = {(char *)exe.c_str()};
            for (const std::string &a : args)
                argv.push_back((char *)a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Outcome r;
        waitpid(pid, &r.status, 0);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::string settings() const
    {
        return (dir / "config.ini").string();
    }
    // A copy of the program in the test's folder: a played or closed run
    // remembers its image in rom.cfg beside the program and in the working
    // folder, and the copy keeps other tests' memories (and the build
    // folder's assets) out. forget() drops what this folder remembers.
    std::string own_program()
    {
        const fs::path exe = dir / "launcher-shell-run";
        if (!fs::exists(exe))
            fs::copy_file(LAUNCHER_SHELL_RUN_EXE, exe);
        return exe.string();
    }
    void forget()
    {
        fs::remove(dir / "rom.cfg");
    }
    std::string ini() const
    {
        return slurp(dir / "launcher-window.ini");
    }
};

const std::string DEMO = std::string(CYC_FIXTURE_DIR) + "/demo.nes";

std::string stored(int w, int h)
{
    return "# Launcher dimensions in logical UI units.\nlogical_width=" + std::to_string(w) +
           "\nlogical_height=" + std::to_string(h) + "\n";
}

TEST_F(LauncherWindow, SmokeFramesCloseAndStoreTheSize)
{
    Outcome r = run({"nes", "--settings", settings(), "--rom", DEMO}, {{"PYX_SMOKE_FRAMES", "3"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("settings")), "result=1\nout=\n") << r.err;
    // Closed without playing: the settings come back, the match is cleared.
    EXPECT_NE(r.out.find("settings volume=80 window_scale=3 netplay_valid=0"), std::string::npos) << r.out;
    EXPECT_EQ(ini(), stored(1100, 880));

    // Forced 1280x720 bounds: 820x656 opened, then placed at 1100 x 688
    // (no borders without a window manager).
    r = run({"nes", "--settings", settings(), "--rom", DEMO},
            {{"PYX_SMOKE_FRAMES", "3"}, {"PYX_FORCE_USABLE_BOUNDS", "1280x720"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ini(), stored(1100, 688));
    // The stored size is what the next run asks for.
    r = run({"nes", "--settings", settings()}, {{"PYX_SMOKE_FRAMES", "1"}});
    EXPECT_EQ(ini(), stored(1100, 688));
}

TEST_F(LauncherWindow, BootTimingTagsInOrder)
{
    Outcome r = run({"nes", "--settings", settings()}, {{"PYX_SMOKE_FRAMES", "2"}, {"PYX_BOOT_TIMING", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> tags;
    std::istringstream lines(r.err);
    double first_delta = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[boot-timing] +", 0) != 0)
            continue;
        if (first_delta < 0)
            first_delta = atof(line.c_str() + 15);
        tags.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"zel:run_window:enter", "zel:platform_open:begin",
                                              "zel:platform_open:window+gl_ready", "zel:model+binds_ready",
                                              "zel:backend_run:begin", "zel:imgui_gl_ready", "zel:textures_loaded",
                                              "zel:fonts_built", "zel:first_swap", "zel:action_requested",
                                              "zel:input_closed", "zel:backend_closed", "zel:platform_closed"}))
        << r.err;
    EXPECT_LT(first_delta, 1.0);

    r = run({"nes", "--settings", settings()}, {{"PYX_SMOKE_FRAMES", "2"}, {"PYX_BOOT_TIMING", "0"}});
    EXPECT_EQ(count(r.err, "[boot-timing]"), 0u);
}

TEST_F(LauncherWindow, XftDpiGivesTheDesktopScaleOnce)
{
    const fs::path res = dir / "res";
    std::ofstream(res) << "Xft.dpi:\t144\n";
    const std::string load = "DISPLAY=" + x->display + " xrdb -nocpp -load " + res.string();
    ASSERT_EQ(system(load.c_str()), 0) << "xrdb (x11-xserver-utils) is needed";
    Outcome r = run({"none"}, {{"PYX_SMOKE_FRAMES", "5"}});
    const std::string clear = "DISPLAY=" + x->display + " xrdb -nocpp -remove";
    EXPECT_EQ(system(clear.c_str()), 0);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "[launcher] desktop scale"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "[launcher] desktop scale 1.50 (Xft.dpi)\n"), 1u) << r.err;
    // Without the resource and without GDK_SCALE: 1.00 (default).
    r = run({"none"}, {{"PYX_SMOKE_FRAMES", "2"}});
    EXPECT_EQ(count(r.err, "[launcher] desktop scale 1.00 (default)\n"), 1u) << r.err;
}

TEST_F(LauncherWindow, ShotHasTheDrawableSizeTheRightWayUp)
{
    const fs::path shot = dir / "shot.png";
    std::ofstream(shot) << "previous";
    Outcome r = run({"nes", "--settings", settings()}, {{"PYX_SCRIPT", "wait:2;shot:" + shot.string() + ";quit"},
                                                        {"PYX_FORCE_USABLE_BOUNDS", "1280x720"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> " + shot.string() + " (1100x688)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("result=1\n"), std::string::npos) << r.out;
    int w = 0, h = 0, n = 0;
    stbi_uc *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 688);
    EXPECT_EQ(n, 3);
    auto red = [&](int x, int y) {
        const stbi_uc *p = px + ((size_t)y * w + x) * 3;
        return p[0] > p[1] + 30 && p[0] > p[2] + 30;
    };
    // The rows were turned the right way up: PLAY's red sits at the bottom
    // right, the header's top right corner is dark.
    EXPECT_TRUE(red(w - 40, h - 60));
    EXPECT_FALSE(red(w - 40, 60));
    stbi_image_free(px);

    // A shot that cannot be written leaves the previous file whole.
    const fs::path blocked = dir / "blocked";
    fs::create_directory(blocked);
    std::ofstream(blocked / "old.png") << "previous";
    fs::permissions(blocked, fs::perms::owner_read | fs::perms::owner_exec);
    r = run({"nes", "--settings", settings()}, {{"PYX_SCRIPT", "shot:" + (blocked / "old.png").string() + ";quit"}});
    fs::permissions(blocked, fs::perms::owner_all);
    if (geteuid() != 0) {
        EXPECT_NE(r.err.find("[dbg] shot FAILED -> " + (blocked / "old.png").string()), std::string::npos) << r.err;
        EXPECT_EQ(slurp(blocked / "old.png"), "previous");
    }
}

// Positions in the 1100 x 880 window of a 1920 x 1080 screen: PLAY (and
// RESUME), QUIT GAME, the skip checkbox, "Restore Defaults" and the two
// prompts' confirm and cancel buttons.
const char *const CLICK_PLAY = "click:971,819";
const char *const CLICK_QUIT_GAME = "click:769,819";
const char *const CLICK_SKIP = "click:40,818";
const char *const CLICK_SKIP_CONFIRM = "click:528,501";
const char *const CLICK_SKIP_CANCEL = "click:381,501";
const char *const CLICK_DEFAULTS = "click:99,818";
const char *const CLICK_DEFAULTS_CONFIRM = "click:538,492";

std::string script(std::initializer_list<std::string> steps)
{
    std::string s;
    for (const std::string &step : steps)
        s += (s.empty() ? "" : ";wait:3;") + step;
    return "wait:3;" + s + ";wait:3;quit";
}

TEST_F(LauncherWindow, PlayHandsBackTheImage)
{
    Outcome r = run({"nes", "--settings", settings(), "--rom", DEMO}, {{"PYX_SCRIPT", script({CLICK_PLAY})}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=0\nout=" + DEMO + "\n"), std::string::npos) << r.out;
    // Without an image PLAY is disabled: the click does nothing, quit closes.
    forget();
    r = run({"nes", "--settings", settings()}, {{"PYX_SCRIPT", script({CLICK_PLAY})}}, own_program());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=1\nout=\n"), std::string::npos) << r.out;
}

TEST_F(LauncherWindow, SkipLauncherConfirmedOrCancelled)
{
    struct Case {
        const char *answer;
        const char *skip;
    } cases[] = {{CLICK_SKIP_CONFIRM, "skip_launcher=1"}, {CLICK_SKIP_CANCEL, "skip_launcher=0"}};
    for (const Case &c : cases) {
        Outcome r = run({"nes", "--settings", settings()}, {{"PYX_SCRIPT", script({CLICK_SKIP, c.answer})}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("result=1\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.skip), std::string::npos) << r.out;
    }
}

TEST_F(LauncherWindow, RestoreDefaultsOnTheSettingsPage)
{
    Outcome r = run({"nes", "--settings", settings(), "--defaults"},
                    {{"PYX_SCRIPT", script({"view:settings", CLICK_DEFAULTS, CLICK_DEFAULTS_CONFIRM})}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("settings volume=55 window_scale=2"), std::string::npos) << r.out;
    // Not confirmed: the settings stay.
    r = run({"nes", "--settings", settings(), "--defaults"},
            {{"PYX_SCRIPT", script({"view:settings", CLICK_DEFAULTS})}});
    EXPECT_NE(r.out.find("settings volume=80 window_scale=3"), std::string::npos) << r.out;
}

TEST_F(LauncherWindow, ResumeAndQuitGameOverARunningGame)
{
    Outcome r =
        run({"nes", "--settings", settings(), "--rom", DEMO, "--resume"}, {{"PYX_SCRIPT", script({CLICK_QUIT_GAME})}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=1\nout=\n"), std::string::npos) << r.out;
    r = run({"nes", "--settings", settings(), "--rom", DEMO, "--resume"}, {{"PYX_SCRIPT", script({CLICK_PLAY})}});
    EXPECT_NE(r.out.find("result=0\nout=" + DEMO + "\n"), std::string::npos) << r.out;
}

// The built-in browser forced for a request made before the launcher opens:
// a typed name and the action button answer it; its picture is a golden.
TEST_F(LauncherWindow, BuiltinBrowserAnswersARequest)
{
    fs::create_directory(dir / "roms");
    for (const char *f : {"game.nes", "other.nes", "notes.txt"})
        std::ofstream(dir / f) << "x";
    const fs::path shot = dir / "browser.png";
    const std::string steps = "wait:3;text:game.nes;wait:3;shot:" + shot.string() + ";click:304,708;wait:3;quit";
    Outcome r = run({"nes", "--settings", settings(), "--pick", "."},
                    {{"PYX_SCRIPT", steps}, {"VANTRY_UI_BUILTIN_FILE_PICKER", "1"}}, own_program());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("picked=./game.nes\n"), std::string::npos) << r.out;
    EXPECT_EQ(golden_compare(shot.string(), "builtin_browser"), "");
}

// Goldens from a copy of the program with no assets beside it, so the
// pictures hold the built-in font whatever the build folder carries.
TEST_F(LauncherWindow, GoldenPages)
{
    struct Case {
        const char *name;
        bool image;
        const char *view;
    } cases[] = {
        {"page0_image", true, nullptr},
        {"page0_no_image", false, nullptr},
        {"assist_page", true, "view:assist_tools"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        std::vector<std::string> args = {"nes", "--settings", settings()};
        if (c.image) {
            args.push_back("--rom");
            args.push_back(DEMO);
        }
        // The mouse rests away from every button.
        const std::string steps =
            std::string(c.view ? c.view : "wait:1") + ";click:800,745;wait:4;shot:" + shot.string() + ";quit";
        forget();
        // The built-in browser alone: no dashboard button that depends on
        // the machine's dialog programs.
        Outcome r = run(args, {{"PYX_SCRIPT", steps}, {"VANTRY_UI_BUILTIN_FILE_PICKER", "1"}}, own_program());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

// The dashboard with the build's own pictures beside a copy of the program
// (and the built-in font): the cover, the player card's controller and the
// brand mark; no start line about a missing picture.
TEST_F(LauncherWindow, DashboardWithItsPicturesMatchesTheGolden)
{
    const std::string exe = own_program();
    fs::create_directories(dir / "assets");
    fs::copy(ZEL_IMAGE_ASSETS, dir / "assets/img", fs::copy_options::recursive);
    const fs::path shot = dir / "dashboard_pictures.png";
    Outcome r = run({"nes", "--settings", settings(), "--rom", DEMO},
                    {{"PYX_SCRIPT", "click:800,745;wait:4;shot:" + shot.string() + ";quit"},
                     {"VANTRY_UI_BUILTIN_FILE_PICKER", "1"}},
                    exe);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("no flag sheet"), std::string::npos) << r.err;
    EXPECT_EQ(golden_compare(shot.string(), "dashboard_pictures"), "");
}

// The controller-configuration page of the NES host, wide (four columns)
// and narrow (one column), with a capture waiting on A in the wide one.
TEST_F(LauncherWindow, ControllerConfigGoldens)
{
    struct Case {
        const char *name;
        const char *steps;
    } cases[] = {
        {"controller_config_wide", "size:1280x800;view:controller;capbtn:4;wait:4"},
        {"controller_config_narrow", "size:560x900;view:controller;wait:4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        forget();
        Outcome r = run({"nes", "--settings", settings(), "--rom", DEMO},
                        {{"PYX_SCRIPT", std::string(c.steps) + ";shot:" + shot.string() + ";quit"}}, own_program());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(golden_compare(shot.string(), c.name), "");
    }
}

// The capture hook in the loop: the script arms a capture and sends the
// input; the codes come back in the handed-back settings.
TEST_F(LauncherWindow, ScriptedCapturesReachTheSettings)
{
    struct Case {
        const char *steps;
        const char *want;
    } cases[] = {
        {"view:controller;capbtn:4;key:z;wait:1;quit", "keys=82,81,80,79,29,"},
        {"view:controller;capbtn:5;key:escape;wait:1;quit", "keys=82,81,80,79,29,27,"},
        {"view:controller;cappad:4;padbutton:1;wait:1;quit", "pads=0,0,0,0,2,0,0,0 "},
        {"view:controller;cappad:0;padaxis:1,19999;padaxis:1,-20000;wait:1;quit", "pads=102,0,"},
        {"view:controller;capassist:2,0;key:f2;wait:1;capassist:7,1;padbutton:4;padbutton:2;wait:1;quit",
         "shortcut_keys=0,0,59,0,0,0,0,0 shortcut_pads=0,0,0,0,0,0,0,1004\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        Outcome r = run({"nes", "--settings", settings()}, {{"PYX_SCRIPT", c.steps}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
}

TEST_F(LauncherWindow, ContentCloseEndsWithFour)
{
    Outcome r = run({"disc-close", "--settings", settings(), "--rom", DEMO}, {{"PYX_SMOKE_FRAMES", "3"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=4\nout=\n"), std::string::npos) << r.out;
    // Not handed back: the block keeps the host's own values.
    EXPECT_NE(r.out.find("netplay_valid=5"), std::string::npos) << r.out;
}

TEST_F(LauncherWindow, KeptSdlServesTheGameWindow)
{
    Outcome r = run({"nes", "--settings", settings(), "--keep-sdl", "--after-sdl"}, {{"PYX_SMOKE_FRAMES", "2"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after renderer=ok controller=ok\n"), std::string::npos) << r.out;
}

TEST_F(LauncherWindow, NetplayHandoffOpensNoWindow)
{
    const fs::path record = dir / "launch.txt";
    std::ofstream(record) << "match";
    Outcome r = run({"nes", "--settings", settings(), "--rom", DEMO, "--netplay"},
                    {{"VANTRY_NETPLAY_LAUNCH", record.string()}, {"PYX_BOOT_TIMING", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result=0\nout=" + DEMO + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("netplay_valid=1 netplay_session=77 netplay_slot=2"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(record.string() + ".status"), "{\"ok\":true}\n");
    EXPECT_EQ(count(r.err, "[boot-timing]"), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "launcher-window.ini"));
}

// A program folder of the test program (linked), the launcher's fonts and a
// flag sheet made here: a line of kana, a chess king and the US flag in the
// main font, its merges and the colour glyph, against a golden picture of
// the line's box.
TEST_F(LauncherWindow, KanaSymbolAndFlagMatchTheGolden)
{
    const fs::path fonts = ZEL_FONT_ASSETS;
    for (const char *name : {"LatoLatin-Regular.ttf", "NotoSansJP-Subset.ttf", "NotoSansSymbols2-Regular.ttf"}) {
        if (!fs::exists(fonts / name))
            GTEST_SKIP() << (fonts / name) << " was not built (scripts/setup installs the font packages)";
    }
    const fs::path prog = dir / "prog";
    fs::create_directories(prog / "assets" / "img");
    fs::create_directory_symlink(fonts, prog / "assets" / "fonts");
    std::error_code ec;
    fs::create_hard_link(LAUNCHER_SHELL_RUN_EXE, prog / "launcher-shell-run", ec);
    if (ec)
        fs::copy_file(LAUNCHER_SHELL_RUN_EXE, prog / "launcher-shell-run");

    // 520 x 390: cells of 20 x 15; only U,S drawn, red and white stripes
    // under a blue corner.
    const int cw = 20, ch = 15, sw = cw * 26, sh = ch * 26;
    std::vector<uint32_t> sheet((size_t)sw * sh, 0);
    const uint32_t red = 0xFF2020E0, white = 0xFFFFFFFF, blue = 0xFFA03010; // bytes R, G, B, A
    for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++)
            sheet[(size_t)(('U' - 'A') * ch + y) * sw + ('S' - 'A') * cw + x] = x < 9 && y < 8 ? blue
                                                                                : (y / 2) % 2  ? white
                                                                                               : red;
    ASSERT_TRUE(stbi_write_png((prog / "assets" / "img" / "flags.png").c_str(), sw, sh, 4, sheet.data(), sw * 4));

    const fs::path shot = dir / "shot.png";
    const std::string line = "\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB\xE3\x83\x8A \xE2\x99\x94 "
                             "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"; // かなカナ ♔ US flag
    Outcome r = run({"nes", "--settings", settings(), "--text", line},
                    {{"PYX_SCRIPT", "wait:4;shot:" + shot.string() + ";quit"}, {"PYX_FORCE_USABLE_BOUNDS", "1280x720"}},
                    (prog / "launcher-shell-run").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "[zel] color emoji backend: none; flags: bundled sheet\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "[zel] color emoji backend"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "no flag sheet"), 0u) << r.err;

    int w = 0, h = 0, n = 0;
    stbi_uc *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.err;
    // Inside the line's black box: from (28, 28), 160 x 28.
    const int x0 = 28, y0 = 28, cw_ = 160, ch_ = 28;
    ASSERT_GE(w, x0 + cw_);
    ASSERT_GE(h, y0 + ch_);
    std::vector<uint8_t> crop((size_t)cw_ * ch_ * 3);
    for (int y = 0; y < ch_; y++)
        memcpy(&crop[(size_t)y * cw_ * 3], px + ((size_t)(y0 + y) * w + x0) * 3, (size_t)cw_ * 3);
    stbi_image_free(px);

    // What the golden must hold: white text left of the flag, and the
    // flag's red and blue (alpha-weighted, so whole-cell colours survive).
    auto pixel = [&](int x, int y) { return &crop[((size_t)y * cw_ + x) * 3]; };
    int text = 0, reds = 0, blues = 0;
    for (int y = 0; y < ch_; y++)
        for (int x = 0; x < cw_; x++) {
            const uint8_t *p = pixel(x, y);
            text += p[0] > 200 && p[1] > 200 && p[2] > 200;
            reds += p[0] > 180 && p[1] < 60 && p[2] < 60;
            blues += p[2] > 130 && p[0] < 40 && p[1] < 80;
        }
    EXPECT_GT(text, 40);
    EXPECT_GT(reds, 20);
    EXPECT_GT(blues, 20);

    const fs::path line_png = dir / "text_line.png";
    ASSERT_TRUE(stbi_write_png(line_png.c_str(), cw_, ch_, 3, crop.data(), cw_ * 3));
    EXPECT_EQ(golden_compare(line_png.string(), "text_line"), "");
}

// In this process: the platform window itself.
class PlatformWindow : public LauncherWindow
{
protected:
    ZelPlatform p = {};
    void SetUp() override
    {
        LauncherWindow::SetUp();
        if (IsSkipped())
            return;
        setenv("DISPLAY", x->display.c_str(), 1);
        zel_platform_set_quit_sdl(1);
        ASSERT_TRUE(zel_platform_open(&p, "test", 640, 480));
    }
    void TearDown() override
    {
        zel_platform_close(&p);
        LauncherWindow::TearDown();
    }
};

void write_to(void *context, void *data, int size)
{
    ((std::string *)context)->append((const char *)data, (size_t)size);
}

TEST_F(PlatformWindow, TexturesUpToTheSizeLimit)
{
    struct Case {
        int w, h;
        bool loads;
    } cases[] = {{4096, 4096, true}, {4097, 4096, false}, {2, 3, true}};
    for (const Case &c : cases) {
        const std::vector<uint8_t> grey((size_t)c.w * c.h, 90);
        std::string tga;
        stbi_write_tga_to_func(write_to, &tga, c.w, c.h, 1, grey.data());
        const fs::path path = dir / "t.tga";
        std::ofstream(path, std::ios::binary) << tga;
        ZelTexture t = zel_texture_load(path.c_str());
        EXPECT_EQ(t.name != 0, c.loads) << c.w << "x" << c.h;
        EXPECT_EQ(t.width, c.loads ? c.w : 0);
        EXPECT_EQ(t.height, c.loads ? c.h : 0);
        zel_texture_free(&t);
        EXPECT_EQ(t.name, 0u);
        zel_texture_free(&t); // a second free does nothing
    }
    zel_texture_free(nullptr);
    const ZelTexture none = zel_texture_load((dir / "missing.png").c_str());
    EXPECT_EQ(none.name, 0u);
}

TEST_F(PlatformWindow, ScriptSizeCommand)
{
    testing::internal::CaptureStderr();
    dbg_script_load("size:700x0;size:700x500");
    dbg_script_step(&p, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    dbg_script_step(&p, nullptr);
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 500);
    EXPECT_EQ(p.logical_width, 700);
    testing::internal::GetCapturedStderr();
}

struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};

// Every way out of the loop unpublishes the job and the theme and leaves no
// worker behind; a commit or a background job that runs when the frame
// limit is reached holds the close until it is done; closing over a running
// game counts as PLAY.
TEST_F(PlatformWindow, LoopEndsCleanly)
{
    struct Case {
        const char *name;
        int commits, worker_ms, frames, close_after, in_game, busy;
        int result, commits_run;
    } cases[] = {
        {"smoke limit, no commit", 0, 0, 2, 0, 0, 0, 2, 0},
        {"smoke limit during a commit", 1, 300, 2, 0, 0, 0, 2, 1},
        {"two commits one after the other", 2, 10, 0, 2, 0, 0, 2, 2},
        {"closing over a running game commits and plays", 0, 0, 2, 0, 1, 0, 1, 1},
        {"a busy job holds the close", 0, 0, 2, 0, 0, 20, 2, 0},
    };
    LauncherTheme theme;
    launcher_theme_fill(LAUNCHER_THEME_NES, &theme);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LauncherModel, ModelDeleter> m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
        m->content_chosen = 1;
        snprintf(m->content_path, sizeof m->content_path, "%s", "/roms/game.nes");
        VantryLauncherCModProvider provider = {};
        provider.user_data = m.get();
        provider.prepare_enabled = 1;
        provider.commit = loop_commit;
        provider.prepare = loop_prepare;
        provider.state_token = loop_state_token;
        m->mod_provider = &provider;
        m->in_game = (uint8_t)c.in_game;
        m->job_busy = c.busy > 0;
        busy_turns = c.busy;
        commits_to_arm = c.commits;
        commits_run = 0;
        worker_ms = c.worker_ms;
        close_after = c.close_after;
        setenv("PYX_SMOKE_FRAMES", std::to_string(c.frames).c_str(), 1);
        p.close_requested = 0;
        testing::internal::CaptureStderr();
        const int result = backend_run(&p, m.get(), theme);
        testing::internal::GetCapturedStderr();
        unsetenv("PYX_SMOKE_FRAMES");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m->action, c.result);
        EXPECT_EQ(busy_turns, 0); // the close waited for the job
        EXPECT_EQ(commits_run, c.commits_run);
        EXPECT_EQ(launcher_mod_commit_job(), nullptr);
        EXPECT_EQ(launcher_theme_current(), nullptr);
    }
}

} // namespace
