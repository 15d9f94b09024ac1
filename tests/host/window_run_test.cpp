// The windowed run in a real X server (Xvfb, SDL's software renderer, the
// dummy audio driver): start-up refusals, the uncapped benchmark, settings
// written at exit, and keys through the X path.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "settings.h"
#include "xvfb.h"

namespace
{

class WindowRun : public ::testing::Test
{
protected:
    static Xvfb *x;
    static void SetUpTestSuite()
    {
        x = new Xvfb;
        x->start();
    }
    static void TearDownTestSuite()
    {
        delete x;
        x = nullptr;
    }
    void SetUp() override
    {
        if (x->display.empty())
            GTEST_SKIP() << "Xvfb did not start";
    }
    // The environment of a windowed run whose program folder is dir.
    std::vector<std::string> env(const TempDir &dir) const
    {
        return {"DISPLAY=" + x->display, "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software",
                "APPIMAGE=" + dir / "skarrow2.AppImage", "KORVANE_NO_LAUNCHER=1"};
    }
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
};
Xvfb *WindowRun::x = nullptr;

std::string defaults_file(const TempDir &dir)
{
    CycSettings s;
    cyc_settings_init(&s);
    const std::string path = dir / "defaults.ini";
    EXPECT_EQ(1, cyc_settings_write(&s, path.c_str(), nullptr));
    return slurp(path);
}

TEST_F(WindowRun, UncappedRunPrintsTheBackendAndTheBenchmarkAndWritesDefaultSettings)
{
    TempDir dir;
    ProgramResult r =
        run_program(CYC_DEMO_EXE, {demo, "--uncapped", "--exit-after", "60", "--hidden"}, dir.path, env(dir));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("window_backend: video_driver=x11 renderer=software flags=")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("audio_driver=dummy\n")) << r.out;
    const size_t at = r.out.find("window benchmark: ppu=");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" frames=60 seconds=", at)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("native_intervals: cycles=")) << r.out;
    // No config.ini before: the defaults are written at start and at exit.
    EXPECT_EQ(defaults_file(dir), slurp(dir / "config.ini"));
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

Pixels load_png(const std::string &path)
{
    Pixels p;
    int n = 0;
    unsigned char *data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!data)
        return p;
    for (int i = 0; i < p.w * p.h; i++)
        p.px.push_back((uint32_t)data[i * 3] << 16 | (uint32_t)data[i * 3 + 1] << 8 | data[i * 3 + 2]);
    stbi_image_free(data);
    return p;
}

// Present-out dumps of the window are the headless screenshots of the same
// frames: byte for byte at scale 1, pixel-doubled at the window's default
// scale (2 on a 720-line screen). VSync is off so that no pass skips its
// present.
TEST_F(WindowRun, PresentOutEqualsTheHeadlessScreenshots)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
    ProgramResult h = run_program(
        CYC_DEMO_EXE, {demo, "--headless", "--frames", "121", "--screenshot", dir / "shot.png", "--shot-every", "60"});
    ASSERT_EQ(0, h.code) << h.err;
    ProgramResult w1 = run_program(CYC_DEMO_EXE,
                                   {demo, "--hidden", "--config", dir / "novsync.ini", "--scale", "1", "--exit-after",
                                    "121", "--present-out", dir / "one.png", "--present-every", "60"},
                                   dir.path, env(dir));
    ASSERT_EQ(0, w1.code) << w1.err;
    ProgramResult w2 = run_program(CYC_DEMO_EXE,
                                   {demo, "--hidden", "--config", dir / "novsync.ini", "--exit-after", "121",
                                    "--present-out", dir / "two.png", "--present-every", "60"},
                                   dir.path, env(dir));
    ASSERT_EQ(0, w2.code) << w2.err;
    // Pass n presents the picture of frame n + 1: shot_N is frame N + 1.
    for (const char *frame : {"00000", "00060", "00120"}) {
        const std::string window = std::to_string(atoi(frame) + 1);
        const std::string suffix = std::string(5 - window.size(), '0') + window;
        SCOPED_TRACE(frame);
        const std::string shot = slurp(dir / ("shot_" + std::string(frame) + ".png"));
        ASSERT_FALSE(shot.empty());
        EXPECT_TRUE(shot == slurp(dir / ("one_" + suffix + ".png")));
        const Pixels s = load_png(dir / ("shot_" + std::string(frame) + ".png"));
        const Pixels d = load_png(dir / ("two_" + suffix + ".png"));
        ASSERT_EQ(512, d.w);
        ASSERT_EQ(480, d.h);
        int differing = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 512; x++)
                differing += d.px[y * 512 + x] != s.px[(y / 2) * 256 + x / 2];
        EXPECT_EQ(0, differing);
    }
}

TEST_F(WindowRun, RefusalsBeforeSdl)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{"--uncapped"}, 2, "--uncapped requires a positive --exit-after frame limit\n"},
        {{"--uncapped", "--exit-after", "0"}, 2, "--uncapped requires a positive --exit-after frame limit\n"},
        {{"--tcp", "70000"}, 2, "--tcp: not a port number: 70000\n"},
        {{"--tcp", "12ab"}, 2, "--tcp: not a port number: 12ab\n"},
        {{"--exit-after", "ten"}, 2, "--exit-after: not a frame number: ten\n"},
        {{"--exit-after", "-5"}, 2, "--exit-after: not a frame number: -5\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::vector<std::string> args = {demo};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // No X server: any of these touching SDL's video would fail otherwise.
        std::vector<std::string> e = env(dir);
        e[0] = "DISPLAY=:65000";
        ProgramResult r = run_program(CYC_DEMO_EXE, args, dir.path, e);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(c.code, r.code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("window_backend")) << r.out;
    }
}

TEST_F(WindowRun, UnknownVideoDriverEndsWithOne)
{
    TempDir dir;
    std::vector<std::string> e = env(dir);
    e.push_back("SDL_VIDEODRIVER=nonexistent");
    ProgramResult r = run_program(CYC_DEMO_EXE, {demo, "--hidden", "--exit-after", "5"}, dir.path, e);
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("SDL initialization failed: ")) << r.err;
}

TEST_F(WindowRun, ExitAfterZeroEndsAfterTheFirstPass)
{
    TempDir dir;
    ProgramResult r = run_program(CYC_DEMO_EXE, {demo, "--hidden", "--exit-after", "0"}, dir.path, env(dir));
    EXPECT_EQ(0, r.code) << r.err;
}

// Alt+Return through the X server flips Fullscreen, and the config.ini
// written at exit keeps it. Keys are held for a few frames: the bindings
// read the keyboard state once per pass.
TEST_F(WindowRun, AltReturnFlipsFullscreenInTheSavedSettings)
{
    if (system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    TempDir dir;
    const std::vector<std::string> e = env(dir);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        for (const std::string &v : e)
            putenv(const_cast<char *>(v.c_str()));
        execl(CYC_DEMO_EXE, CYC_DEMO_EXE, demo.c_str(), "--exit-after", "300", (char *)nullptr);
        _exit(127);
    }
    const std::string keys = "DISPLAY=" + x->display + " timeout 10 sh -c 'w=$(xdotool search --sync --pid " +
                             std::to_string(pid) +
                             " | head -n 1) && xdotool windowfocus --sync $w && sleep 0.3 && xdotool keydown "
                             "alt+Return sleep 0.05 keyup alt+Return'";
    EXPECT_EQ(0, system(keys.c_str()));
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::string ini = slurp(dir / "config.ini");
    EXPECT_NE(std::string::npos, ini.find("\nFullscreen = 1\n")) << ini;
}

} // namespace
