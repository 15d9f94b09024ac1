// A desktop for journey tests: Xvfb with a window manager (openbox), both
// started here and stopped by pid, the screen readable as it is shown (the
// server's XWD frame buffer), and window programs spawned and driven with
// xdotool.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../runner/temp_dir.h"
#include "pictures.h"
#include "xvfb.h"

namespace
{

// Spawns exe with the environment entries e, stdout and stderr into
// dir/out.txt and dir/err.txt, in dir.
inline pid_t spawn_visible(const std::vector<std::string> &e, const TempDir &dir, const std::string &exe,
                    const std::vector<std::string> &args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        freopen((dir / "out.txt").c_str(), "w", stdout);
        freopen((dir / "err.txt").c_str(), "w", stderr);
        for (const std::string &v : e)
            putenv(const_cast<char *>(v.c_str()));
        std::vector<char *> argv = {const_cast<char *>(exe.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit code; -1 after killing a program still running after a minute
// (a window that never got mapped waits for the window system forever).
inline int wait_code(pid_t pid, int seconds = 60)
{
    int status = 0;
    for (int i = 0; i < seconds * 20; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The output of a shell command (stdout only).
inline std::string shell_output(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The screen as an XWD file of 32-bit pixels (Xvfb -fbdir), as 0xRRGGBB.
inline Pixels read_xwd(const std::string &path)
{
    const std::string b = slurp(path);
    Pixels p;
    auto word = [&](size_t i) {
        const size_t at = i * 4;
        return at + 4 > b.size() ? 0u
                                 : (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 |
                                       (uint32_t)(uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3];
    };
    const uint32_t header = word(0), w = word(4), h = word(5), order = word(7), bpp = word(11), line = word(12),
                   colours = word(19);
    const size_t start = header + (size_t)colours * 12;
    if (bpp != 32 || w == 0 || h == 0 || start + (size_t)line * h > b.size())
        return p;
    p.w = (int)w;
    p.h = (int)h;
    p.px.resize((size_t)w * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const unsigned char *q = (const unsigned char *)b.data() + start + (size_t)y * line + x * 4;
            const uint32_t v = order ? (uint32_t)q[0] << 24 | q[1] << 16 | q[2] << 8 | q[3]
                                     : (uint32_t)q[3] << 24 | q[2] << 16 | q[1] << 8 | q[0];
            p.px[(size_t)y * w + x] = v & 0xFFFFFF;
        }
    return p;
}

// A window's place on the screen and its size.
struct Geometry {
    int x = -1, y = -1, w = 0, h = 0;
};

class Desktop
{
public:
    Xvfb x;
    pid_t wm = -1;
    std::string fbdir;

    // Why start() last failed.
    std::string failure;

    // A 1920 x 1080 screen, with openbox when with_wm.
    bool start(bool with_wm)
    {
        char pattern[] = "/tmp/cyc-desktop-XXXXXX";
        fbdir = mkdtemp(pattern) ? pattern : "";
        if (fbdir.empty() || !x.start("1920x1080x24", false, fbdir.c_str())) {
            failure = "Xvfb did not start";
            return false;
        }
        // The tests tap keys: a server that stalls 660 ms between a tap's
        // press and release (a loaded machine) would add a repeat to it.
        sh("xset r off", 10);
        if (!with_wm)
            return true;
        // Up once it has run its startup command (ready_mark()), within 60 s
        // of wall time (a loaded machine starts it slowly); a window manager
        // that exits before is started again, twice at most. It owns the
        // root's supporting-WM property earlier, but a window mapped between
        // the two may never be managed, its map request lost, and stays
        // unmapped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int starts = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (wm > 0 && waitpid(wm, &status, WNOHANG) == wm)
                wm = -1;
            if (wm < 0) {
                if (starts == 3) {
                    failure = "openbox exited " + std::to_string(starts) + " times before it managed the screen";
                    return false;
                }
                starts++;
                std::error_code ec;
                std::filesystem::remove(ready_mark(), ec);
                wm = spawn_openbox();
            }
            if (std::filesystem::exists(ready_mark()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        failure = "openbox did not manage the screen within 60 s";
        return false;
    }
    // The file openbox's startup command creates.
    std::string ready_mark() const
    {
        return fbdir + "/openbox-ready";
    }
    pid_t spawn_openbox() const
    {
        const pid_t p = fork();
        if (p == 0) {
            setenv("DISPLAY", x.display.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            const std::string mark = "touch " + ready_mark();
            execlp("openbox", "openbox", "--sm-disable", "--startup", mark.c_str(), (char *)nullptr);
            _exit(127);
        }
        return p;
    }
    void stop()
    {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        wm = -1;
        x.stop();
        if (!fbdir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(fbdir, ec);
        }
        fbdir.clear();
    }
    ~Desktop()
    {
        stop();
    }

    // command on this display, within a time limit.
    std::string run(const std::string &command, int seconds = 30) const
    {
        return "DISPLAY=" + x.display + " timeout " + std::to_string(seconds) + " sh -c '" + command + "'";
    }
    // command on this display; its exit code.
    int sh(const std::string &command, int seconds = 30) const
    {
        const int status = system(run(command, seconds).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Shell steps that wait for a visible window of process pid matching
    // the search options, its id then in $w. xdotool's search ends with
    // BadWindow when any window on the display closes while it walks the
    // tree (a program that just quit, a window manager's frame), so the
    // search is asked again until it names one.
    static std::string find_window(pid_t pid, const std::string &options = "")
    {
        return "until w=$(xdotool search --onlyvisible --pid " + std::to_string(pid) + options +
               " 2>/dev/null | head -n 1) && [ -n \"$w\" ]; do sleep 0.05; done";
    }
    // steps with $w the first window of process pid (waiting for it).
    int xdo(pid_t pid, const std::string &steps) const
    {
        return system(run(find_window(pid) + " && " + steps).c_str());
    }
    // From xwininfo: xdotool's getwindowgeometry counts a window manager's
    // frame twice.
    Geometry geometry(pid_t pid, int seconds = 30) const
    {
        const std::string c = run(find_window(pid) + " && xwininfo -id $w", seconds);
        const std::string out = shell_output(c);
        Geometry g;
        auto value = [&](const char *key) {
            const size_t at = out.find(key);
            return at == std::string::npos ? -1 : atoi(out.c_str() + at + strlen(key));
        };
        g.x = value("Absolute upper-left X:");
        g.y = value("Absolute upper-left Y:");
        g.w = value("Width:");
        g.h = value("Height:");
        return g;
    }
    Pixels screen() const
    {
        return read_xwd(fbdir + "/Xvfb_screen0");
    }
};

// The part of a screen picture inside g.
inline Pixels crop(const Pixels &p, const Geometry &g)
{
    Pixels out;
    if (g.x < 0 || g.y < 0 || g.x + g.w > p.w || g.y + g.h > p.h)
        return out;
    out.w = g.w;
    out.h = g.h;
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++)
            out.px.push_back(p.px[(size_t)(g.y + y) * p.w + g.x + x]);
    return out;
}

// A suite sharing one desktop with a window manager; skipped without one.
class DesktopTest : public ::testing::Test
{
protected:
    static inline Desktop *d = nullptr;
    static inline bool tools = false;
    static inline std::string failure;
    static void SetUpTestSuite()
    {
        d = new Desktop;
        tools = system("(command -v Xvfb && command -v openbox && command -v xdotool && command -v xprop && "
                       "command -v xwininfo) >/dev/null 2>&1") == 0;
        if (!tools || !d->start(true)) {
            failure = d->failure;
            delete d;
            d = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete d;
        d = nullptr;
    }
    void SetUp() override
    {
        if (!tools)
            GTEST_SKIP() << "no Xvfb with openbox, xdotool, xprop and xwininfo";
        // The tools are there, so a desktop that did not come up is a fault.
        if (!d)
            FAIL() << "Xvfb with openbox did not start: " << failure;
    }
};

} // namespace
