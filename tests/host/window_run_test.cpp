// The windowed run in a real X server (Xvfb, SDL's software renderer, the
// dummy or disk audio driver): start-up refusals, the uncapped benchmark, settings
// written at exit, and keys through the X path.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "pictures.h"
#include "../runner/special_files.h"
#include "qa_client.h"
#include "settings.h"
#include "desktop.h"
#include "xvfb.h"

namespace
{

class WindowRun : public XvfbTest
{
protected:
    // The environment of a windowed run whose program folder is dir.
    std::vector<std::string> env(const TempDir &dir) const
    {
        return {"DISPLAY=" + x->display,      "SDL_AUDIODRIVER=dummy",
                "SDL_RENDER_DRIVER=software", "APPIMAGE=" + dir / "skarrow2.AppImage",
                "KORVANE_NO_LAUNCHER=1",      "KORVANE_REPLAY_DIR=" + dir / "replays"};
    }
    // Runs whose in-between pictures are timed (CYC_PACING_LOG in ib.log):
    // the software renderer's surface goes to the X server as an image, not
    // through Mesa's software OpenGL, whose present alone takes longer than a
    // picture's time.
    std::vector<std::string> paced_env(const TempDir &dir) const
    {
        std::vector<std::string> e = env(dir);
        e.push_back("CYC_PACING_LOG=" + dir / "ib.log");
        e.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
        return e;
    }
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    // The battery save goes to the test's folder, not beside the program
    // where every run would find the last one's.
    static std::vector<std::string> isolated(const TempDir &dir, std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--save-file", dir / "game.sav"});
        return args;
    }
};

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
    ProgramResult r = run_program(CYC_DEMO_EXE, isolated(dir, {demo, "--uncapped", "--exit-after", "60", "--hidden"}),
                                  dir.path, env(dir));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("window_backend: video_driver=x11 renderer=software flags=")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("audio_driver=dummy\n")) << r.out;
    const size_t at = r.out.find("window benchmark: ppu=");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" frames=60 seconds=", at)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("native_intervals: cycles=")) << r.out;
    // No config.ini before: the defaults are written at start and at exit,
    // the game module's keys after ViewMode.
    EXPECT_EQ(defaults_file(dir) +
                  "OverscanTop = 8\nOverscanBottom = 8\nOverscanLeft = 8\nOverscanRight = 8\nNoSpriteLimit = 1\n"
                  "SpriteOrder = 1\nPresentScale = 4\nPresentRate = 0\nCharGlide = 1\nSteadyShots = 0\nEmuThread = 1\n"
                  "ScreenShake = 0\nCameraEasing = 1\nFlashSoften = 2\nColourFade = 1\nFlowingColours = 1\n",
              slurp(dir / "config.ini"));
}

// Present-out dumps of the window are the headless run's of the same
// frames: the game module's picture (scale 2, 480 x 448) pixel for pixel
// in the middle of the 512 x 448 window of scale 2; with the module's
// picture off (--plain), the headless
// screenshots pixel-doubled at the window's default scale (2 on a 720-line
// screen). VSync is off so that no pass skips its present.
TEST_F(WindowRun, PresentOutEqualsTheHeadlessScreenshots)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
    ProgramResult h = run_program(CYC_DEMO_EXE, {demo, "--headless", "--frames", "121", "--screenshot",
                                                 dir / "shot.png", "--shot-every", "60", "--present-scale", "2",
                                                 "--present-out", dir / "present.png", "--present-every", "60"});
    ASSERT_EQ(0, h.code) << h.err;
    ProgramResult w1 = run_program(
        CYC_DEMO_EXE,
        isolated(dir, {demo, "--hidden", "--config", dir / "novsync.ini", "--scale", "2", "--present-scale", "2",
                       "--exit-after", "121", "--present-out", dir / "one.png", "--present-every", "60"}),
        dir.path, env(dir));
    ASSERT_EQ(0, w1.code) << w1.err;
    ProgramResult w2 =
        run_program(CYC_DEMO_EXE,
                    isolated(dir, {demo, "--hidden", "--config", dir / "novsync.ini", "--plain", "1", "--exit-after",
                                   "121", "--present-out", dir / "two.png", "--present-every", "60"}),
                    dir.path, env(dir));
    ASSERT_EQ(0, w2.code) << w2.err;
    // Pass n presents the picture of frame n + 1: shot_N is frame N + 1.
    for (const char *frame : {"00000", "00060", "00120"}) {
        const std::string window = std::to_string(atoi(frame) + 1);
        const std::string suffix = std::string(5 - window.size(), '0') + window;
        SCOPED_TRACE(frame);
        const Pixels module = load_png(dir / ("present_" + std::string(frame) + ".png"));
        ASSERT_EQ(480, module.w);
        const Pixels one = load_png(dir / ("one_" + suffix + ".png"));
        ASSERT_EQ(512, one.w);
        ASSERT_EQ(448, one.h);
        EXPECT_TRUE(crop(one, Geometry{16, 0, 480, 448}).px == module.px);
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

// 16-bit little-endian samples of a file from byte offset skip on, zeros
// left out (silence the device plays while its queue is empty).
std::vector<int16_t> nonzero_samples(const std::string &bytes, size_t skip, int volume)
{
    std::vector<int16_t> out;
    for (size_t i = skip; i + 1 < bytes.size(); i += 2) {
        const int16_t v = (int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8);
        const int16_t scaled = (int16_t)(v * volume / 100);
        if (scaled)
            out.push_back(scaled);
    }
    return out;
}

// What the disk audio driver captured is the headless --wav-out stream at
// Volume 50, from its first sample, with whole stretches left out where the
// window dropped a full queue: every captured stretch is found further on in
// the headless stream, in order.
TEST_F(WindowRun, DiskAudioIsInOrderStretchesOfTheHeadlessSamples)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "half.ini");
        ini << "[Audio]\nVolume = 50\n";
    }
    ProgramResult h = run_program(CYC_DEMO_EXE, {demo, "--headless", "--frames", "200", "--wav-out", dir / "h.wav"});
    ASSERT_EQ(0, h.code) << h.err;
    std::vector<std::string> e = env(dir);
    e[1] = "SDL_AUDIODRIVER=disk";
    e.push_back("SDL_DISKAUDIOFILE=" + dir / "capture.raw");
    ProgramResult w = run_program(
        CYC_DEMO_EXE, isolated(dir, {demo, "--hidden", "--config", dir / "half.ini", "--exit-after", "180"}), dir.path,
        e);
    ASSERT_EQ(0, w.code) << w.err;

    const std::vector<int16_t> head = nonzero_samples(slurp(dir / "h.wav"), 44, 50);
    const std::vector<int16_t> cap = nonzero_samples(slurp(dir / "capture.raw"), 0, 100);
    ASSERT_GT(cap.size(), 48000u) << "less than a second of sound captured";
    ASSERT_EQ(head[0], cap[0]);
    size_t i = 0, j = 0, stretches = 1;
    const size_t probe = 32;
    while (i < cap.size()) {
        if (j < head.size() && cap[i] == head[j]) {
            i++, j++;
            continue;
        }
        // A new stretch: the next samples of the capture appear later on.
        const size_t n = std::min(probe, cap.size() - i);
        auto at = std::search(head.begin() + (ptrdiff_t)j, head.end(), cap.begin() + (ptrdiff_t)i,
                              cap.begin() + (ptrdiff_t)(i + n));
        ASSERT_NE(head.end(), at) << "captured sample " << i << " is not in the headless stream after " << j;
        j = (size_t)(at - head.begin());
        stretches++;
    }
    // Drops are rare: a whole frame's chunk now and then, not sample noise.
    EXPECT_LT(stretches, cap.size() / 400) << stretches << " stretches";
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
        {{"--tcp", "70000"}, 2, "--tcp: PORT, a whole number up to 65535 (negative: server off)\n"},
        {{"--tcp", "12ab"}, 2, "--tcp: PORT, a whole number up to 65535 (negative: server off)\n"},
        {{"--exit-after", "ten"}, 2, "--exit-after: N, a frame number 0 or more, or -1 for none\n"},
        {{"--exit-after", "-5"}, 2, "--exit-after: N, a frame number 0 or more, or -1 for none\n"},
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
    ProgramResult r = run_program(CYC_DEMO_EXE, isolated(dir, {demo, "--hidden", "--exit-after", "5"}), dir.path, e);
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("SDL initialization failed: ")) << r.err;
}

// Files beside the program that are a FIFO, /dev/zero or a folder are
// refused with their path and the window runs; none is replaced.
TEST_F(WindowRun, SpecialFilesBesideTheProgramAreRefusedAndTheWindowRuns)
{
    struct Case {
        const char *name, *message; // message: after "<path>: "
        bool fifo_only;
    } cases[] = {
        {"config.ini", "cannot read (", false},
        {"keybinds.ini", "cannot read (", false},
        {"debug.ini", nullptr, true},
        {"pad.txt", nullptr, true},
    };
    for (const Case &c : cases)
        for (SpecialKind kind : kSpecialKinds) {
            if (c.fifo_only && kind != SPECIAL_FIFO)
                continue;
            SCOPED_TRACE(std::string(c.name) + " as " + special_name(kind));
            TempDir dir;
            const std::string path = dir / c.name;
            ASSERT_TRUE(make_special(kind, path));
            std::vector<std::string> args = {demo, "--hidden", "--exit-after", "10"};
            if (!strcmp(c.name, "pad.txt"))
                args.insert(args.end(), {"--virtual-pad", path});
            // The watchdog: a reader stuck on the FIFO or /dev/zero fails.
            ProgramResult r = run_program(CYC_DEMO_EXE, isolated(dir, args), dir.path, env(dir), {0, 60});
            EXPECT_EQ(0, r.code) << r.err;
            if (c.message) {
                EXPECT_NE(std::string::npos, r.err.find(path + ": " + c.message + special_reason(kind) + ")")) << r.err;
            }
            if (!strcmp(c.name, "pad.txt")) {
                EXPECT_NE(std::string::npos, r.err.find("cannot read " + path + ": " + special_reason(kind))) << r.err;
            }
            EXPECT_TRUE(still_special(kind, path));
        }
}

TEST_F(WindowRun, ExitAfterZeroEndsAfterTheFirstPass)
{
    TempDir dir;
    ProgramResult r =
        run_program(CYC_DEMO_EXE, isolated(dir, {demo, "--hidden", "--exit-after", "0"}), dir.path, env(dir));
    EXPECT_EQ(0, r.code) << r.err;
}

const int kStartBit = 3;

TEST_F(WindowRun, VirtualPadScriptPressesAThenStart)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
        std::ofstream pad(dir / "pad.txt");
        pad << "# A, then Start, then nothing\n10 a\n30 start\n50 -\n";
        std::ofstream bad(dir / "bad.txt");
        bad << "10 a\n20 jump\n";
    }
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    ProgramResult r = run_program(CYC_PADECHO_EXE,
                                  {rom, "--hidden", "--config", dir / "novsync.ini", "--scale", "2", "--present-scale",
                                   "2", "--save-file", dir / "pad.sav", "--virtual-pad", dir / "pad.txt",
                                   "--exit-after", "61", "--present-out", dir / "p.png", "--present-every", "10"},
                                  dir.path, env(dir));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("[cyc input] virtual controller attached (3 steps)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[cyc input] f=10 virtual controller step 1\n")) << r.out;
    struct Want {
        const char *file;
        bool a, start;
    };
    for (const Want w : {Want{"p_00001.png", false, false}, Want{"p_00021.png", true, false},
                         Want{"p_00041.png", false, true}, Want{"p_00061.png", false, false}}) {
        const Pixels p = load_png(dir / w.file);
        SCOPED_TRACE(w.file);
        ASSERT_EQ(kPadPicture.window_w(), p.w);
        EXPECT_EQ(w.a, echo_bit(p, 0, kPadPicture));
        EXPECT_EQ(w.start, echo_bit(p, kStartBit, kPadPicture));
        for (int bit = 8; bit < 24; bit++)
            EXPECT_FALSE(echo_bit(p, bit, kPadPicture)) << bit; // pad 2 and the Zapper bits stay clear
    }
    // Battery RAM: every bit the program read, A and Start of pad 1 only.
    EXPECT_EQ(std::string("\x90\x00\x00", 3), slurp(dir / "pad.sav").substr(0, 3));

    // A bad token: the message, and no controller at all.
    r = run_program(CYC_PADECHO_EXE,
                    {rom, "--hidden", "--config", dir / "novsync.ini", "--scale", "2", "--save-file", dir / "bad.sav",
                     "--present-scale", "2", "--virtual-pad", dir / "bad.txt", "--exit-after", "21", "--present-out",
                     dir / "b.png", "--present-every", "20"},
                    dir.path, env(dir));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(dir / "bad.txt" + ": unknown controller input jump\n")) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("virtual controller attached")) << r.out;
    const Pixels b = load_png(dir / "b_00021.png");
    ASSERT_EQ(kPadPicture.window_w(), b.w);
    EXPECT_FALSE(echo_bit(b, 0, kPadPicture));
    EXPECT_EQ(std::string(3, '\0'), slurp(dir / "bad.sav").substr(0, 3));
}

// Keys through the X server (xdotool): Return presses Start; Alt+Return
// flips Fullscreen in the config.ini written at exit and never presses
// Start. Keys are held for a few frames: the bindings read the keyboard
// state once per pass.
class WindowKeys : public WindowRun
{
protected:
    // Runs the pad echo visibly for 240 frames, dumping every picture,
    // while xdotool types keys; the number of pictures with Start lit.
    int run_with_keys(const TempDir &dir, const std::string &keys)
    {
        const std::vector<std::string> e = env(dir);
        const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
        const std::string dump = dir / "k.png";
        const int port = qa_free_port();
        const std::string tcp = std::to_string(port);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0)
                _exit(126);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            for (const std::string &v : e)
                putenv(const_cast<char *>(v.c_str()));
            const std::string save = dir / "keys.sav";
            execl(CYC_PADECHO_EXE, CYC_PADECHO_EXE, rom.c_str(), "--scale", "2", "--present-scale", "2", "--save-file",
                  save.c_str(), "--tcp", tcp.c_str(), "--exit-after", "3000", "--present-out", dump.c_str(),
                  "--present-every", "1", (char *)nullptr);
            _exit(127);
        }
        const std::string command = "DISPLAY=" + x->display + " timeout 30 sh -c '" + Desktop::find_window(pid) +
                                    " && xdotool windowfocus --sync $w && sleep 0.3 && " + keys + " && sleep 0.2'";
        EXPECT_EQ(0, system(command.c_str()));
        // The run ends by the QA quit after the keys, not by a frame limit
        // the keys may miss under load.
        QaClient c;
        for (int i = 0; i < 400 && !c.connect_to(port); i++)
            usleep(25000);
        c.send_some("{\"cmd\":\"quit\"}\n");
        c.lines(
            1, [] { usleep(2000); }, 5000);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Under load the first pictures may come after Alt+Return made the
        // window fullscreen: every dumped picture counts as one, Start is read
        // from the module-sized ones.
        int lit = 0, pictures = 0;
        for (const std::string &name : dir.names())
            if (name.rfind("k_", 0) == 0) {
                const Pixels p = load_png(dir / name);
                pictures += p.w > 0;
                lit += echo_bit(p, kStartBit, kPadPicture);
            }
        EXPECT_GT(pictures, 0) << "no picture dumped";
        return lit;
    }
    void SetUp() override
    {
        WindowRun::SetUp();
        if (!IsSkipped() && system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
    }
};

TEST_F(WindowKeys, ReturnPressesStart)
{
    TempDir dir;
    EXPECT_GT(run_with_keys(dir, "xdotool keydown Return sleep 0.8 keyup Return"), 0);
    EXPECT_EQ(std::string("\x10\x00", 2), slurp(dir / "keys.sav").substr(0, 2)); // Start in RAM
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nFullscreen = 0\n"));
}

TEST_F(WindowKeys, AltReturnFlipsFullscreenAndNeverPressesStart)
{
    TempDir dir;
    EXPECT_EQ(0, run_with_keys(dir, "xdotool keydown alt+Return sleep 0.8 keyup alt+Return"));
    EXPECT_EQ(std::string(2, '\0'), slurp(dir / "keys.sav").substr(0, 2));
    const std::string ini = slurp(dir / "config.ini");
    EXPECT_NE(std::string::npos, ini.find("\nFullscreen = 1\n")) << ini;
}

// The Zapper in port 2 follows the mouse: a click over the black picture
// shows the trigger bit with "no light" on screen, and the crosshair is drawn
// at the pointer. The window (512 x 448) shows the module's picture
// (480 x 448) from column 16: the pointer at (144, 120) is picture pixel
// (128, 120) and aims at console pixel (8 + 64, 8 + 60), as the
// replay records it.
TEST_F(WindowKeys, ZapperFollowsTheMouse)
{
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    const int port = qa_free_port();
    const pid_t pid = spawn_visible(env(dir), dir, CYC_PADECHO_EXE,
                                    {rom, "--scale", "2", "--present-scale", "2", "--save-file", dir / "z.sav",
                                     "--zapper-port", "2", "--tcp", std::to_string(port), "--exit-after", "3000",
                                     "--present-out", dir / "z.png", "--present-every", "1"});
    const std::string command = "DISPLAY=" + x->display + " timeout 30 sh -c '" + Desktop::find_window(pid) +
                                " && xdotool windowfocus --sync $w && xdotool mousemove --window $w 144 "
                                "120 && sleep 0.3 && xdotool mousedown 1 sleep 0.8 mouseup 1 sleep 0.2'";
    EXPECT_EQ(0, system(command.c_str()));
    // The run ends by the QA quit after the click, not by a frame limit the
    // click may miss under load.
    QaClient c;
    for (int i = 0; i < 400 && !c.connect_to(port); i++)
        usleep(25000);
    c.send_some("{\"cmd\":\"quit\"}\n");
    c.lines(
        1, [] { usleep(2000); }, 5000);
    ASSERT_EQ(0, wait_code(pid)) << slurp(dir / "err.txt");
    const int kTriggerBit = 16 + 3, kNoLightBit = 16 + 4; // $12 bit 4, bit 3
    int triggered = 0, crosshair = 0;
    for (const std::string &name : dir.names()) {
        if (name.rfind("z_", 0) != 0)
            continue;
        const Pixels p = load_png(dir / name);
        ASSERT_EQ(kPadPicture.window_w(), p.w);
        if (echo_bit(p, kTriggerBit, kPadPicture)) {
            triggered++;
            EXPECT_TRUE(echo_bit(p, kNoLightBit, kPadPicture)) << name;
        }
        const auto at = [&](int px, int py) { return p.px[(size_t)py * p.w + px]; };
        crosshair += at(144, 120) == 0xFFFFFF && at(148, 120) == 0xFFFFFF && at(144, 116) == 0xFFFFFF &&
                     at(149, 120) == 0 && at(145, 121) == 0;
    }
    EXPECT_GT(triggered, 0);
    EXPECT_GT(crosshair, 0);
    // In RAM too: the trigger and "no light" bits of port 2.
    const std::string ram = slurp(dir / "z.sav");
    ASSERT_GE(ram.size(), 3u);
    EXPECT_EQ(0x18, ram[2] & 0x18);
    std::string replay;
    for (const auto &e : std::filesystem::directory_iterator(dir / "replays"))
        replay += slurp(e.path().string());
    EXPECT_NE(std::string::npos, replay.find(" 72 68 1\n")) << "no Zapper line at the mapped aim";
}

// The real keyboard in the menu: Escape (the Menu key) opens it, the arrows
// move, Return enters Audio, Right raises the volume, Backspace goes back
// and then closes it; nothing reaches the game.
TEST_F(WindowKeys, KeyboardDrivesTheMenu)
{
    TempDir dir;
    std::ofstream(dir / "config.ini") << "[Audio]\nVolume = 50\n";
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    const int port = qa_free_port();
    const pid_t pid = spawn_visible(env(dir), dir, CYC_PADECHO_EXE,
                                    {rom, "--scale", "1", "--save-file", dir / "m.sav", "--tcp", std::to_string(port)});
    const std::string command = "DISPLAY=" + x->display + " timeout 30 sh -c '" + Desktop::find_window(pid) +
                                " && xdotool windowfocus --sync $w && sleep 0.3 && xdotool keydown Escape "
                                "sleep 0.3 keyup Escape sleep 0.3 key Down sleep 0.1 key Down sleep 0.1 key Return "
                                "sleep 0.1 key Down sleep 0.1 key Right sleep 0.1 key BackSpace sleep 0.1 key "
                                "BackSpace sleep 0.3'";
    EXPECT_EQ(0, system(command.c_str()));
    QaClient c;
    for (int i = 0; i < 400 && !c.connect_to(port); i++)
        usleep(25000);
    c.send_some("{\"cmd\":\"quit\"}\n");
    c.lines(
        1, [] { usleep(2000); }, 5000);
    ASSERT_EQ(0, wait_code(pid)) << slurp(dir / "err.txt");
    EXPECT_NE(std::string::npos, slurp(dir / "out.txt").find(" menu open\n")) << slurp(dir / "out.txt");
    EXPECT_NE(std::string::npos, slurp(dir / "config.ini").find("\nVolume = 55\n")) << slurp(dir / "config.ini");
    EXPECT_EQ(std::string(2, '\0'), slurp(dir / "m.sav").substr(0, 2)); // Return never pressed Start
}

// A mouse button held while the menu closes does not fire the Zapper; the
// next press does.
TEST_F(WindowKeys, TheClickThatClosedTheMenuDoesNotFire)
{
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    const int port = qa_free_port();
    const pid_t pid = spawn_visible(env(dir), dir, CYC_PADECHO_EXE,
                                    {rom, "--scale", "1", "--save-file", dir / "c.sav", "--zapper-port", "2", "--tcp",
                                     std::to_string(port), "--exit-after", "3000"});
    QaClient c;
    for (int i = 0; i < 400 && !c.connect_to(port); i++)
        usleep(25000);
    auto ask = [&](const std::string &request) {
        c.send_some(request + "\n");
        const std::vector<std::string> got = c.lines(
            1, [] { usleep(2000); }, 5000);
        return got.empty() ? std::string() : got[0];
    };
    auto trigger = [&] {
        usleep(150000);
        const std::string r = ask("{\"cmd\":\"read_ram\",\"addr\":18,\"len\":1}");
        const size_t at = r.find("\"hex\":\"");
        return at != std::string::npos && (strtol(r.substr(at + 7, 2).c_str(), nullptr, 16) & 0x10) != 0;
    };
    auto xdo = [&](const std::string &steps) {
        const std::string command =
            "DISPLAY=" + x->display + " timeout 30 sh -c '" + Desktop::find_window(pid) + " && " + steps + "'";
        return system(command.c_str());
    };
    ASSERT_EQ(0, xdo("xdotool windowfocus --sync $w && xdotool mousemove --window $w 128 120 && sleep 0.3"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":true}", ask("{\"cmd\":\"menu\",\"open\":true}"));
    EXPECT_EQ(0, xdo("xdotool mousedown 1 && sleep 0.2"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":false}", ask("{\"cmd\":\"menu\",\"open\":false}"));
    EXPECT_FALSE(trigger());
    EXPECT_FALSE(trigger());
    EXPECT_EQ(0, xdo("xdotool mouseup 1 && sleep 0.2 && xdotool mousedown 1"));
    EXPECT_TRUE(trigger());
    xdo("xdotool mouseup 1");
    EXPECT_EQ("{\"id\":0,\"ok\":true}", ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, wait_code(pid)) << slurp(dir / "err.txt");
}

// Battery RAM reaches its file while the game runs: a byte changed over QA
// is on disk when the process is killed 70 frames later; SIGTERM and SIGHUP
// save as a close does; a run that changes nothing leaves the file alone.
TEST_F(WindowRun, BatteryRamIsSavedWhileTheGameRuns)
{
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    const std::string save = dir / "b.sav";
    // The file as the game leaves it: a missing save is made at exit.
    ProgramResult first =
        run_program(CYC_PADECHO_EXE, {rom, "--hidden", "--save-file", save, "--exit-after", "30"}, dir.path, env(dir));
    ASSERT_EQ(0, first.code) << first.err;
    ASSERT_EQ(8192u, slurp(save).size());
    struct Case {
        const char *what;
        int sig;
        int frames; // after the change, before the signal
        int code;
    } cases[] = {{"kill -9", SIGKILL, 70, 128 + SIGKILL}, {"SIGTERM", SIGTERM, 0, 0}, {"SIGHUP", SIGHUP, 0, 0}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const int port = qa_free_port();
        const pid_t pid = spawn_visible(env(dir), dir, CYC_PADECHO_EXE,
                                        {rom, "--hidden", "--save-file", save, "--tcp", std::to_string(port)});
        QaClient q;
        for (int t = 0; t < 400 && !q.connect_to(port); t++)
            usleep(25000);
        auto ask = [&](const std::string &request) {
            q.send_some(request + "\n");
            const std::vector<std::string> got = q.lines(
                1, [] { usleep(2000); }, 5000);
            return got.empty() ? std::string() : got[0];
        };
        auto frame = [&] {
            const std::string r = ask("{\"cmd\":\"state\"}");
            const size_t at = r.find("\"frame\":");
            return at == std::string::npos ? -1L : atol(r.c_str() + at + 8);
        };
        const int value = 0x5A + (int)i;
        EXPECT_NE(std::string::npos,
                  ask("{\"cmd\":\"write_ram\",\"addr\":" + std::to_string(0x6100 + i) + ",\"val\":" +
                      std::to_string(value) + "}")
                      .find("\"ok\":true"));
        const long changed = frame();
        ASSERT_GE(changed, 0);
        for (int t = 0; t < 1000 && frame() < changed + c.frames; t++)
            usleep(10000);
        kill(pid, c.sig);
        EXPECT_EQ(c.code, wait_code(pid)) << slurp(dir / "err.txt");
        const std::string bytes = slurp(save);
        ASSERT_EQ(8192u, bytes.size());
        EXPECT_EQ(value, (uint8_t)bytes[0x100 + i]);
        EXPECT_EQ(std::vector<std::string>{}, [&] {
            std::vector<std::string> temporaries;
            for (const std::string &name : dir.names())
                if (name.find(".tmp") != std::string::npos)
                    temporaries.push_back(name);
            return temporaries;
        }());
    }
    // Nothing changed: not even the file's time.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, save.c_str(), old, 0));
    const std::string before = slurp(save);
    ProgramResult quiet =
        run_program(CYC_PADECHO_EXE, {rom, "--hidden", "--save-file", save, "--exit-after", "150"}, dir.path, env(dir));
    ASSERT_EQ(0, quiet.code) << quiet.err;
    struct stat st;
    ASSERT_EQ(0, stat(save.c_str(), &st));
    EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
    EXPECT_EQ(before, slurp(save));
    EXPECT_EQ(std::string::npos, quiet.out.find("[cyc save]")) << quiet.out;
}

// A refused image in a visible run: the "Cannot start game" box is up until
// it is answered; the run then ends with 2.
TEST_F(WindowKeys, RefusedImageShowsTheCannotStartBox)
{
    if (system("command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xwininfo is not installed";
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    const pid_t pid = spawn_visible(env(dir), dir, CYC_DEMO_EXE, {rom});
    // The box's window, by its title, then Return on it.
    {
        std::ofstream script(dir / "answer.sh");
        script
            << "until w=$(xwininfo -root -tree | grep -F '\"Cannot start game\"' | awk '{print $1}') && [ -n \"$w\" ]\n"
               "do sleep 0.1; done\n"
               "sleep 0.3\n"
               "xdotool windowfocus --sync \"$w\"\n"
               "xdotool key --window \"$w\" Return\n";
    }
    const std::string command = "DISPLAY=" + x->display + " timeout 10 sh " + dir / "answer.sh";
    const int found = system(command.c_str());
    if (found != 0)
        kill(pid, SIGTERM);
    EXPECT_EQ(0, found);
    EXPECT_EQ(2, wait_code(pid));
    EXPECT_NE(std::string::npos, slurp(dir / "err.txt").find("Cartridge metadata differs from the compiled program"));
}

// A refused image in a hidden windowed run: the message, no box, exit code 2.
TEST_F(WindowRun, RefusedImageWithoutABoxWhenHidden)
{
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";
    ProgramResult r = run_program(CYC_DEMO_EXE, {rom, "--hidden"}, dir.path, env(dir), RunLimits{0, 20});
    EXPECT_EQ(2, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Cartridge metadata differs from the compiled program")) << r.err;
}

// The fake module's in-between pictures: 240 a second, three between two
// frames, listed in CYC_PACING_LOG.
TEST_F(WindowRun, FakeModuleShowsInBetweenPictures)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
    std::vector<std::string> e = paced_env(dir);
    ProgramResult r = run_program(
        CYC_FAKEMODULE_EXE, isolated(dir, {demo, "--hidden", "--config", dir / "novsync.ini", "--exit-after", "90"}),
        dir.path, e);
    ASSERT_EQ(0, r.code) << r.err;
    const std::string log = slurp(dir / "ib.log");
    size_t pictures = 0;
    for (size_t at = log.find(" at "); at != std::string::npos; at = log.find(" at ", at + 1))
        pictures++;
    EXPECT_GT(pictures, 0u) << log;
    EXPECT_NE(std::string::npos, log.find(" frame: work ")) << log;
    EXPECT_NE(std::string::npos, log.find(" [1 at +")) << log;
}

// A phase slot that overruns the deadline: the rest of its pictures is
// shown while the next frame runs on "nes-emulation" ("later"); those whose
// time has passed are dropped instead of shown late ("missed"), and the rest
// stop when that frame is done ("dropped").
TEST_F(WindowRun, SlowPhaseMovesFramesOntoTheEmulationThread)
{
    TempDir dir;
    {
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
    std::vector<std::string> e = paced_env(dir);
    e.push_back("FAKE_MODULE_PHASE_MS=13,4");
    ProgramResult r = run_program(
        CYC_FAKEMODULE_EXE, isolated(dir, {demo, "--hidden", "--config", dir / "novsync.ini", "--exit-after", "60"}),
        dir.path, e);
    ASSERT_EQ(0, r.code) << r.err;
    const std::string log = slurp(dir / "ib.log");
    EXPECT_NE(std::string::npos, log.find(" later]")) << log;
    EXPECT_TRUE(log.find(" dropped]") != std::string::npos || log.find(" missed]") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, r.out.find("fake module: nes-emulation thread at frame ")) << r.out;
}

} // namespace
