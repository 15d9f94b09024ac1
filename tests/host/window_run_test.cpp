// The windowed run in a real X server (Xvfb, SDL's software renderer, the
// dummy audio driver): start-up refusals, the uncapped benchmark, settings
// written at exit, and keys through the X path.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
