// The game window on a desktop as a player meets it: Xvfb with openbox,
// real X events from xdotool, window sizes from the window system and
// pictures read off the screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "desktop.h"

namespace
{

const std::string kPadEchoRom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";

// A picture of pw x ph as the screen shows it: sampled at the middle of
// each of its pixels, where SDL places it in an output of the geometry g at
// whole scales (IntegerScale on); empty when it does not fit. whole_blocks
// tells whether each of its pixels is one even block on the screen.
Pixels shown_picture(const Pixels &screen, const Geometry &g, int pw, int ph, bool *whole_blocks = nullptr)
{
    const Pixels out = crop(screen, g);
    Pixels p;
    const int s = std::min(out.w / pw, out.h / ph);
    if (s < 1)
        return p;
    const int x0 = (out.w - pw * s) / 2, y0 = (out.h - ph * s) / 2;
    auto at = [&](int x, int y) { return out.px[(size_t)(y0 + y) * out.w + x0 + x]; };
    p.w = pw;
    p.h = ph;
    bool even = true;
    for (int y = 0; y < ph; y++)
        for (int x = 0; x < pw; x++) {
            const uint32_t v = at(x * s + s / 2, y * s + s / 2);
            p.px.push_back(v);
            for (int by = 0; by < s && even && whole_blocks; by++)
                for (int bx = 0; bx < s; bx++)
                    even = even && at(x * s + bx, y * s + by) == v;
        }
    if (whole_blocks)
        *whole_blocks = even;
    return p;
}

// The pad echo's module picture (480 x 448) as the screen shows it.
Pixels shown_picture(const Pixels &screen, const Geometry &g)
{
    return shown_picture(screen, g, kPadPicture.w(), kPadPicture.h());
}

class DesktopJourney : public DesktopTest
{
protected:
    TempDir dir;
    std::vector<std::string> env(const Desktop *desk) const
    {
        return {"DISPLAY=" + desk->x.display,    "SDL_AUDIODRIVER=dummy",
                "SDL_RENDER_DRIVER=software", "APPIMAGE=" + dir / "skarrow2.AppImage",
                "KORVANE_NO_LAUNCHER=1",      "KORVANE_REPLAY_DIR=" + dir / "replays"};
    }
    // The pad echo in a visible window with config.ini holding settings.
    pid_t start(const std::string &settings, std::vector<std::string> args = {}, const Desktop *desk = nullptr)
    {
        std::ofstream(dir / "config.ini") << settings;
        args.insert(args.begin(), {kPadEchoRom, "--save-file", dir / "game.sav"});
        return spawn_visible(env(desk ? desk : d), dir, CYC_PADECHO_EXE, args);
    }
    // Ends the run as the window's close would (SDL turns SIGTERM into quit).
    int stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        return wait_code(pid);
    }
    // Seconds left of a wait that ends at deadline (at least one).
    static int left(std::chrono::steady_clock::time_point deadline)
    {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        return std::max<int>(1, (int)s.count());
    }
    // Waits until the window has the size, 30 seconds at most (a window
    // that never maps ends the wait too).
    Geometry settle(pid_t pid, int w, int h)
    {
        Geometry g;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (true) {
            g = d->geometry(pid, left(deadline));
            if ((g.w == w && g.h == h) || std::chrono::steady_clock::now() >= deadline)
                break;
            usleep(100000);
        }
        return g;
    }
    // Waits (30 seconds at most) until the window has the size and its
    // picture (pw x ph) passes the test shows; its geometry then.
    template <class Test>
    Geometry shown_when(const Desktop *desk, pid_t pid, int w, int h, int pw, int ph, const Test &shows)
    {
        Geometry g;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (true) {
            g = desk->geometry(pid, left(deadline));
            if ((g.w == w && g.h == h && shows(shown_picture(desk->screen(), g, pw, ph))) ||
                std::chrono::steady_clock::now() >= deadline)
                break;
            usleep(100000);
        }
        return g;
    }
    // Waits until the window has the size and shows the picture.
    Geometry shown_at(const Desktop *desk, pid_t pid, int w, int h, const Pixels &picture, int pw = kPadPicture.w(),
                      int ph = kPadPicture.h())
    {
        return shown_when(desk, pid, w, h, pw, ph, [&](const Pixels &p) { return p.px == picture.px; });
    }
    // Waits (a few seconds at most) until dir/out.txt holds text n times.
    size_t printed(const std::string &text, size_t n)
    {
        size_t got = 0;
        for (int i = 0; i < 50 && (got = count_in(slurp(dir / "out.txt"), text)) < n; i++)
            usleep(100000);
        return got;
    }
    // F11 to fullscreen and back: the screen shows the whole picture each
    // time, the same one (the Zapper's white box at the bottom included).
    void fullscreen_and_back(Desktop *desk)
    {
        const pid_t pid = start("[Display]\nWindowScale = 2\nIntegerScale = 1\nLinearFilter = 0\nVSync = 0\n",
                                {"--present-scale", "2"}, desk);
        // The pointer (drawn into the screen) in a corner no picture covers.
        ASSERT_EQ(0, desk->xdo(pid, "xdotool windowfocus --sync $w && xdotool mousemove 4 4 && sleep 0.5"));
        const Geometry windowed = desk->geometry(pid);
        ASSERT_EQ(512, windowed.w);
        const Pixels before = shown_picture(desk->screen(), windowed);
        ASSERT_EQ(kPadPicture.w(), before.w);
        EXPECT_EQ(0xFFFFFFu, before.px[(size_t)(kPadPicture.h() - 4) * before.w + (128 - 8) * 2]);

        EXPECT_EQ(0, desk->xdo(pid, "xdotool key F11"));
        const Geometry full = shown_at(desk, pid, 1920, 1080, before);
        EXPECT_EQ(1920, full.w);
        EXPECT_EQ(1080, full.h);
        EXPECT_TRUE(shown_picture(desk->screen(), full).px == before.px)
            << "the fullscreen picture differs from the windowed one";

        EXPECT_EQ(0, desk->xdo(pid, "xdotool key F11"));
        const Geometry back = shown_at(desk, pid, 512, 448, before);
        EXPECT_EQ(512, back.w);
        EXPECT_EQ(448, back.h);
        EXPECT_TRUE(shown_picture(desk->screen(), back).px == before.px) << "the picture differs after fullscreen";
        EXPECT_EQ(0, stop(pid)) << slurp(dir / "err.txt");
        EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nFullscreen = 0\n"));
    }
    static size_t count_in(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

// WindowScale multiplies the console picture: 256 columns, and 240 lines
// or the 224 the game module's picture keeps (its 4x picture, 960 x 896, is
// drawn into the window). From config.ini or --scale alike. The module's
// picture (240 x 224 at its crop) is on the screen in whole blocks of the
// window scale, the same picture at every scale (at the default present
// scale of 4 a 3x window shows it at 3x, not 4x shrunk).
TEST_F(DesktopJourney, WindowScaleMultipliesTheConsolePicture)
{
    struct Case {
        const char *settings;
        std::vector<std::string> args;
        int w, h;
    } cases[] = {
        {"[Display]\nWindowScale = 1\n", {}, 256, 224},
        {"[Display]\nWindowScale = 1\n", {"--scale", "2"}, 512, 448},
        {"[Display]\nWindowScale = 3\n", {}, 768, 672},
        {"[Display]\nWindowScale = 1\n", {"--plain", "1"}, 256, 240},
        {"[Display]\nWindowScale = 2\n", {"--plain", "1"}, 512, 480},
        {"[Display]\nWindowScale = 1\n", {"--plain", "1", "--scale", "3"}, 768, 720},
    };
    const int pw = 256 - 2 * kPadPicture.crop, ph = 240 - 2 * kPadPicture.crop;
    Pixels at_1x;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.args.empty() ? "" : c.args[0] + " " + c.args[1]));
        const pid_t pid = start(c.settings, c.args);
        Geometry g = settle(pid, c.w, c.h);
        EXPECT_EQ(c.w, g.w);
        EXPECT_EQ(c.h, g.h);
        if (c.h == ph * (c.w / 256)) {
            // The pointer (drawn into the screen) off the window.
            EXPECT_EQ(0, d->xdo(pid, "xdotool mousemove 1919 1079 && sleep 0.5"));
            // The first picture once the echo has drawn its frame (a mapped
            // window shows nothing before): the white box lit, the corner not.
            if (at_1x.px.empty()) {
                g = shown_when(d, pid, c.w, c.h, pw, ph, [&](const Pixels &p) {
                    return p.w == pw && p.px[(size_t)(ph - 4) * pw + 128 - 8] == 0xFFFFFFu && p.px[0] != 0xFFFFFFu;
                });
                at_1x = shown_picture(d->screen(), g, pw, ph);
            } else
                g = shown_at(d, pid, c.w, c.h, at_1x, pw, ph);
            bool whole = false;
            const Pixels shown = shown_picture(d->screen(), g, pw, ph, &whole);
            EXPECT_TRUE(shown.px == at_1x.px) << "the picture differs from the 1x one";
            EXPECT_TRUE(whole) << "a picture pixel is not one even block";
        }
        EXPECT_EQ(0, stop(pid)) << slurp(dir / "err.txt");
    }
    ASSERT_EQ(pw, at_1x.w);
    // Not a blank screen: the echo's white Zapper box is there.
    EXPECT_NE(at_1x.px.end(), std::find(at_1x.px.begin(), at_1x.px.end(), 0xFFFFFFu));
}

TEST_F(DesktopJourney, MenuWindowScaleResizesAtOnce)
{
    const pid_t pid = start("[Display]\nWindowScale = 1\n");
    EXPECT_EQ(256, settle(pid, 256, 224).w);
    // Escape opens the menu at Display; its Window scale row, one step up.
    EXPECT_EQ(0, d->xdo(pid, "xdotool windowfocus --sync $w && sleep 0.3 && xdotool key Escape sleep 0.3 key Return "
                             "sleep 0.2 key Down sleep 0.1 key Right sleep 0.3"));
    const Geometry g = settle(pid, 512, 448);
    EXPECT_EQ(512, g.w);
    EXPECT_EQ(448, g.h);
    EXPECT_EQ(0, stop(pid)) << slurp(dir / "err.txt");
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nWindowScale = 2\n")) << slurp(dir / "config.ini");
}

// Taps shorter than a frame: eight F12 taps give eight screenshots; F7,
// S saves slot 1, and F7 then Return at once (in one pass) opens the browser and loads
// it, the Return never reaching the game as Start.
TEST_F(DesktopJourney, QuickTapsAreNeverLost)
{
    const pid_t pid = start("[Display]\nWindowScale = 1\n");
    EXPECT_EQ(0, d->xdo(pid, "xdotool windowfocus --sync $w && sleep 0.3 && xdotool key --delay 40 F12 F12 F12 F12 "
                             "F12 F12 F12 F12"));
    EXPECT_EQ(8u, printed("saved cyc_shot_", 8));
    EXPECT_EQ(0, d->xdo(pid, "xdotool key F7 sleep 0.3 key s sleep 0.3 key Escape sleep 0.3 key --delay 0 F7 "
                             "Return"));
    EXPECT_EQ(1u, printed(" State loaded\n", 1));
    EXPECT_EQ(0, stop(pid)) << slurp(dir / "err.txt");
    int shots = 0;
    for (const std::string &name : dir.names())
        shots += name.rfind("cyc_shot_", 0) == 0;
    EXPECT_EQ(8, shots);
    const std::string out = slurp(dir / "out.txt");
    EXPECT_EQ(8u, count_in(out, "saved cyc_shot_")) << out;
    EXPECT_EQ(2u, count_in(out, " Save-state browser opened\n")) << out;
    EXPECT_EQ(1u, count_in(out, " State saved\n")) << out;
    EXPECT_EQ(1u, count_in(out, " State loaded\n")) << out;
    EXPECT_EQ(std::string(2, '\0'), slurp(dir / "game.sav").substr(0, 2)); // no pad bit ever read
}

TEST_F(DesktopJourney, FullscreenAndBackKeepTheWholePicture)
{
    fullscreen_and_back(d);
}

// Without a window manager the window system may not give the window the
// whole screen: the picture is laid out for the size the window has.
TEST_F(DesktopJourney, FullscreenWithoutAWindowManagerKeepsTheWholePicture)
{
    Desktop bare;
    ASSERT_TRUE(bare.start(false));
    fullscreen_and_back(&bare);
}

// A program folder that cannot be written (a read-only bind mount in a
// private mount namespace): the run says so before the game starts, in the
// "Cannot start game" box and on stderr, ends with 2 and writes nothing.
TEST_F(DesktopJourney, ReadOnlyProgramFolderRefusesToStart)
{
    if (system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespace (unshare -rm)";
    const std::string program = dir / "program";
    std::filesystem::create_directory(program);
    std::vector<std::string> e = env(d);
    e.push_back("APPIMAGE=" + program + "/skarrow2.AppImage"); // the later entry wins in putenv
    const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" && shift && exec \"$@\"";
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        std::vector<std::string> args = {"-rm", "sh", "-c", script, "sh", program, CYC_PADECHO_EXE, kPadEchoRom};
        if (hidden)
            args.push_back("--hidden");
        const pid_t pid = spawn_visible(e, dir, "/usr/bin/unshare", args);
        if (!hidden) {
            // The box, by its title, answered with Return.
            std::ofstream(dir / "answer.sh")
                << "until w=$(xwininfo -root -tree | grep -F '\"Cannot start game\"' | awk '{print $1}') && "
                   "[ -n \"$w\" ]\ndo sleep 0.1; done\nsleep 0.3\nxdotool windowfocus --sync \"$w\"\n"
                   "xdotool key --window \"$w\" Return\n";
            const int found = system(d->run("sh " + dir / "answer.sh", 15).c_str());
            if (found != 0)
                kill(pid, SIGTERM);
            EXPECT_EQ(0, found) << "no Cannot start game box";
        }
        EXPECT_EQ(2, wait_code(pid));
        const std::string err = slurp(dir / "err.txt");
        EXPECT_NE(std::string::npos, err.find("The program folder " + program + " cannot be written (Read-only file system)"))
            << err;
        EXPECT_TRUE(std::filesystem::is_empty(program)) << "something was written beside the program";
    }
}

} // namespace
