// The demo's window program with the scripted launcher in a real X server:
// the launcher's result decides whether the game window opens and how the
// program exits, PLAY's path replaces the command line's image, and the
// launcher's settings reach config.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../host/xvfb.h"
#include "../runner/run_program.h"

namespace
{

class LauncherWindow : public XvfbTest
{
protected:
    TempDir dir;
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    // A windowed run whose program folder (config.ini, rom.cfg) is dir.
    std::vector<std::string> env(std::vector<std::string> extra) const
    {
        std::vector<std::string> e = {"DISPLAY=" + x->display,
                                      "SDL_AUDIODRIVER=dummy",
                                      "SDL_RENDER_DRIVER=software",
                                      "APPIMAGE=" + dir / "skarrow2.AppImage",
                                      "SCRIPTED_LAUNCHER_LOG=" + dir / "launcher.log",
                                      "KORVANE_REPLAY_DIR=" + dir / "replays"};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    ProgramResult run(const std::vector<std::string> &args, const std::vector<std::string> &extra)
    {
        std::vector<std::string> a = args;
        a.insert(a.begin() + 1, {"--save-file", dir / "game.sav", "--hidden"});
        return run_program(LAUNCHER_DEMO_EXE, a, dir.path, env(extra), RunLimits{0, 60});
    }
};

TEST_F(LauncherWindow, ClosedExitsZeroBeforeTheGameAndFailedExitsTwo)
{
    // No --exit-after: a game window that opened would run until killed.
    ProgramResult r = run({demo}, {"SCRIPTED_LAUNCHER_RESULT=1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "launcher.log"), "run_window Skarrow 2 - Launcher\n");
    EXPECT_EQ(slurp(dir / "game.sav"), "");

    for (const char *result : {"2", "3", "4"}) {
        r = run({demo}, {std::string("SCRIPTED_LAUNCHER_RESULT=") + result});
        EXPECT_EQ(r.code, 2) << result << r.err;
    }
}

TEST_F(LauncherWindow, PlayRunsTheChosenCopyAndKeepsTheLauncherSettings)
{
    const std::string copy = dir / "chosen.nes";
    ASSERT_EQ(0, system(("cp '" + demo + "' '" + copy + "'").c_str()));
    // The command line's image does not exist: only the launcher's choice runs.
    ProgramResult r = run({dir / "missing.nes", "--exit-after", "5"},
                          {"SCRIPTED_LAUNCHER_PLAY=" + copy, "SCRIPTED_LAUNCHER_VOLUME=23"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "launcher.log"), "run_window Skarrow 2 - Launcher\n");
    EXPECT_NE(slurp(dir / "config.ini").find("\nVolume = 23\n"), std::string::npos);

    // The real model: the copy is verified, remembered beside config.ini.
    r = run({copy, "--exit-after", "5"}, {"SCRIPTED_LAUNCHER_MODEL=1"});
    EXPECT_EQ(r.code, 0) << r.err;
    char real[4096];
    ASSERT_NE(realpath(copy.c_str(), real), nullptr);
    EXPECT_EQ(slurp(dir / "rom.cfg").substr(0, strlen(real)), real);
}

TEST_F(LauncherWindow, NoLauncherVariableNeverCallsIt)
{
    ProgramResult r = run({demo, "--exit-after", "5"}, {"KORVANE_NO_LAUNCHER=1", "SCRIPTED_LAUNCHER_RESULT=2"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "launcher.log"), "");
    // "0" does not skip it.
    r = run({demo}, {"KORVANE_NO_LAUNCHER=0", "SCRIPTED_LAUNCHER_RESULT=1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "launcher.log"), "run_window Skarrow 2 - Launcher\n");
}

} // namespace

namespace
{

// The product with the real launcher shell: the automation script takes a
// picture of the launcher and closes it, and the program ends with 0
// before any game window opens.
TEST(ProductLauncher, TheShellOpensBeforeTheGameAndClosingItEndsTheProgram)
{
    Xvfb x;
    if (!x.start("1920x1080x24", true))
        GTEST_SKIP() << "Xvfb did not start";
    TempDir dir;
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    const std::string shot = dir / "launcher.png";
    ProgramResult r =
        run_program(PRODUCT_EXE, {demo, "--save-file", dir / "game.sav"}, dir.path,
                    {"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy", "APPIMAGE=" + dir / "skarrow2.AppImage",
                     "KORVANE_REPLAY_DIR=" + dir / "replays", "PYX_SCRIPT=wait:5;shot:" + shot + ";quit"},
                    RunLimits{0, 90});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> " + shot), std::string::npos) << r.err;
    const std::string png = slurp(shot);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The launcher's settings went back to config.ini beside the program.
    EXPECT_NE(slurp(dir / "config.ini").find("[Launcher]"), std::string::npos);
}

} // namespace

namespace
{

// The launcher switches on the product's command line, before its own
// options: "--launcher" opens the launcher although config.ini skips it (the
// script's picture of it), "--no-launcher" starts the game directly.
TEST(ProductLauncher, CommandLineSwitchesOverrideSkipLauncher)
{
    Xvfb x;
    if (!x.start("1920x1080x24", true))
        GTEST_SKIP() << "Xvfb did not start";
    struct Case {
        const char *option;
        const char *skip;
        bool launcher;
    } cases[] = {{"--launcher", "1", true}, {"--no-launcher", "0", false}, {"--skip-launcher", "0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        spit(dir / "config.ini", std::string("[Launcher]\nSkipLauncher = ") + c.skip + "\n");
        const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
        const std::string shot = dir / "launcher.png";
        ProgramResult r = run_program(
            PRODUCT_EXE, {demo, c.option, "--exit-after", "5", "--hidden", "--save-file", dir / "game.sav"}, dir.path,
            {"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy", "APPIMAGE=" + dir / "skarrow2.AppImage",
             "KORVANE_REPLAY_DIR=" + dir / "replays", "PYX_SCRIPT=wait:5;shot:" + shot + ";quit"},
            RunLimits{0, 90});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("unknown argument"), std::string::npos) << r.err;
        const std::string png = slurp(shot);
        if (c.launcher) {
            ASSERT_GT(png.size(), 8u) << r.err;
            EXPECT_EQ(png.substr(1, 3), "PNG");
        } else {
            EXPECT_EQ(png, "") << r.err;
        }
    }
}

} // namespace
