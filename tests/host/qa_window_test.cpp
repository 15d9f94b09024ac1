// The QA server of a windowed run in a real X server: the pad-echo program
// driven over loopback TCP (holds, RAM, the Zapper, screenshots, states,
// refused peer paths), clients that must not stop the game, and the window's
// scripted input against the headless run's.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "pictures.h"
#include "qa_client.h"
#include "qa_game.h"
#include "xvfb.h"

namespace
{

const std::string kPadEcho = std::string(CYC_FIXTURE_DIR) + "/pad_echo.nes";

class QaWindow : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
    std::vector<std::string> env() const
    {
        return {"DISPLAY=" + x->display,      "SDL_AUDIODRIVER=dummy",
                "SDL_RENDER_DRIVER=software", "APPIMAGE=" + dir / "skarrow2.AppImage",
                "KORVANE_NO_LAUNCHER=1",      "KORVANE_REPLAY_DIR=" + dir / "replays"};
    }
    std::vector<std::string> args(std::vector<std::string> more = {}) const
    {
        // The game module's picture at scale 2: 480 x 448.
        std::vector<std::string> a = {kPadEcho, "--hidden",        "--config", dir / "novsync.ini", "--scale",
                                      "2",      "--present-scale", "2",        "--save-file",       dir / "game.sav"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    TempDir dir;
};

// Pictures "<prefix><frame>.png" of frames [from, to) with the bit lit.
int pictures_with_bit(const TempDir &dir, const std::string &prefix, int bit, long from, long to)
{
    int lit = 0;
    for (const std::string &name : dir.names()) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long frame = atol(name.c_str() + prefix.size());
        if (frame >= from && frame < to)
            lit += echo_bit(load_png(dir / name), bit, kPadPicture);
    }
    return lit;
}

TEST_F(QaWindow, HoldsReachThePadForTheirFrames)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args({"--present-out", dir / "f.png", "--present-every", "1"})))
        << slurp(dir / "err.txt");
    g.frames(2);
    // One frame of A: the frame after the request shows it, the next not.
    const long a_from = g.frame();
    EXPECT_EQ("{\"id\":4,\"ok\":true}", g.ask("{\"cmd\":\"action\",\"id\":4,\"name\":\"a\",\"frames\":1}"));
    EXPECT_EQ("80", g.ram(0x10));
    g.frames(3);
    EXPECT_EQ("00", g.ram(0x10));
    // A key held one frame is a press and release the pad never sees; five
    // frames reach it (Return is Start).
    const long key_from = g.frame();
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"key\",\"name\":\"Return\",\"frames\":1}"));
    g.frames(4);
    EXPECT_EQ("80", g.ram(0x6000)); // every bit seen since reset: A only
    const long long_key_from = g.frame();
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"key\",\"name\":\"Return\",\"frames\":5}"));
    g.frames(8);
    EXPECT_EQ("90", g.ram(0x6000));
    const long pad_from = g.frame();
    // The virtual controller is attached on first use and listed by state.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"pad\",\"buttons\":\"a+start\",\"frames\":4}"));
    g.frames(1);
    const std::string state = g.ask("{\"cmd\":\"state\"}");
    EXPECT_NE(std::string::npos, state.find("\"pads\":[{\"guid\":\"")) << state;
    // Refusals.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"action: a shortcut, NES button (a ... right), or game button (l, r)\"}",
              g.ask("{\"cmd\":\"action\",\"name\":\"a\",\"player\":3}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"key: name must be an SDL key name (\\\"D\\\", \\\"Return\\\", "
              "\\\"Escape\\\", \\\"F1\\\")\"}",
              g.ask("{\"cmd\":\"key\",\"name\":\"NoSuchKey\"}"));
    EXPECT_EQ("{\"id\":9,\"ok\":true}", g.ask("{\"cmd\":\"quit\",\"id\":9}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    EXPECT_NE(std::string::npos, slurp(dir / "out.txt").find("[cyc input] virtual controller attached (0 steps)\n"));
    // The pictures, named by frame: A lit in exactly one after the action,
    // Start in none after the one-frame key and in four after the
    // five-frame key (a hold is counted down before the pass samples).
    EXPECT_EQ(1, pictures_with_bit(dir, "f_", 0, a_from, key_from));
    EXPECT_EQ(0, pictures_with_bit(dir, "f_", 3, key_from, long_key_from));
    EXPECT_EQ(4, pictures_with_bit(dir, "f_", 3, long_key_from, pad_from));
}

TEST_F(QaWindow, RamStatesScreenshotsAndPeerPaths)
{
    // A symbolic link inside the QA folder that leads out of it.
    mkdir((dir / "qa").c_str(), 0700);
    mkdir((dir / "outside").c_str(), 0700);
    ASSERT_EQ(0, symlink((dir / "outside").c_str(), (dir / "qa/out").c_str()));
    ASSERT_EQ(0, symlink((dir / "outside/f.png").c_str(), (dir / "qa/f.png").c_str()));
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    g.frames(30);

    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"read_ram: addr, len (<= 4096)\"}",
              g.ask("{\"cmd\":\"read_ram\",\"addr\":65535,\"len\":2}"));
    EXPECT_EQ(2u, g.ram(65535).size());
    // Ranges are compared without overflow; fields are required and typed.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"read_ram: addr, len (<= 4096)\"}",
              g.ask("{\"cmd\":\"read_ram\",\"addr\":9223372036854775807,\"len\":1}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"read_ram: len is missing\"}", g.ask("{\"cmd\":\"read_ram\",\"addr\":16}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"read_ram: addr must be an integer\"}",
              g.ask("{\"cmd\":\"read_ram\",\"addr\":true,\"len\":1}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255\"}",
              g.ask("{\"cmd\":\"write_ram\",\"addr\":\"0x5000\",\"val\":1}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"holds\":0,\"active\":\"\"}",
              g.ask("{\"cmd\":\"write_ram\",\"addr\":\"0x0300\",\"val\":17}"));
    EXPECT_EQ("11", g.ram(0x300));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"holds\":1,\"active\":\"hold 0301-0301 2A\"}",
              g.ask("{\"cmd\":\"cheat\",\"text\":\"HOLD 301 2A\"}"));

    // The picture is the module's, as the headless run presents a quiet frame.
    const std::string shot = g.ask("{\"cmd\":\"screenshot\",\"path\":\"shots/p.png\"}");
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"path\":\"" + dir / "qa/shots/p.png" + "\",\"size\":[480,448]}", shot);
    // Two "ui" requests before a draw: the first is superseded. The window
    // output is 512 x 448 (scale 2 of the 256 x 224 console picture).
    g.c.send_some("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"id\":1,\"path\":\"u1.png\"}\n"
                  "{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"id\":2,\"path\":\"u2.png\"}\n");
    const std::vector<std::string> ui = g.c.lines(
        2, [] { usleep(2000); }, 5000);
    ASSERT_EQ(2u, ui.size());
    EXPECT_EQ("{\"id\":1,\"ok\":false,\"err\":\"screenshot: superseded\"}", ui[0]);
    EXPECT_EQ("{\"id\":2,\"ok\":true,\"path\":\"" + dir / "qa/u2.png" + "\",\"size\":[512,448]}", ui[1]);
    // The in-between picture at a phase of this frame; a phase outside 0..1
    // (1 is the next frame's) or on the ui layer is refused.
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"path\":\"" + dir / "qa/half.png" + "\",\"size\":[480,448]}",
              g.ask("{\"cmd\":\"screenshot\",\"path\":\"half.png\",\"phase\":0.5}"));
    for (const char *phase : {"1", "-0.25", "\"half\"", "1e9", "\"nan\""}) {
        SCOPED_TRACE(phase);
        EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"screenshot: phase is a number from 0 up to 1 (not 1)\"}",
                  g.ask(std::string("{\"cmd\":\"screenshot\",\"path\":\"bad.png\",\"phase\":") + phase + "}"));
    }
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"screenshot: phase is for the picture layer\"}",
              g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"u3.png\",\"phase\":0}"));
    // Paths that lead out of the QA folder.
    for (const char *path : {"../x.png", "/tmp/x.png", "out/x.png", "f.png", "a//b.png", "./x.png"}) {
        SCOPED_TRACE(path);
        const std::string r = g.ask(std::string("{\"cmd\":\"screenshot\",\"path\":\"") + path + "\"}");
        EXPECT_EQ(0u, r.find("{\"id\":0,\"ok\":false,\"err\":\"path: ")) << r;
    }
    EXPECT_EQ(std::string::npos, slurp(dir / "outside/x.png").find("PNG"));
    EXPECT_TRUE(slurp(dir / "outside/f.png").empty());

    // A save state brings back its frame and RAM.
    const std::string saved = g.ask("{\"cmd\":\"save_state\",\"path\":\"states/one.state\"}");
    ASSERT_EQ(0u, saved.find("{\"id\":0,\"ok\":true,\"frame\":")) << saved;
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"holds\":0,\"active\":\"\"}",
              g.ask("{\"cmd\":\"cheat\",\"text\":\"UNHOLD ALL\"}"));
    g.ask("{\"cmd\":\"write_ram\",\"addr\":768,\"val\":34}");
    g.frames(20);
    EXPECT_EQ("22", g.ram(0x300));
    const std::string loaded = g.ask("{\"cmd\":\"load_state\",\"path\":\"states/one.state\"}");
    EXPECT_EQ(saved, loaded);
    EXPECT_EQ("11", g.ram(0x300));
    EXPECT_EQ(0u, g.ask("{\"cmd\":\"load_state\",\"path\":\"states/none.state\"}").find("{\"id\":0,\"ok\":false,"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":false}", g.ask("{\"cmd\":\"menu\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"no Zapper attached\"}", g.ask("{\"cmd\":\"zapper\",\"x\":1}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");

    ProgramResult h = run_program(CYC_PADECHO_EXE, {kPadEcho, "--headless", "--frames", "31", "--present-scale", "2",
                                                    "--present-out", dir / "h.png", "--save-file", dir / "h.sav"});
    ASSERT_EQ(0, h.code) << h.err;
    EXPECT_EQ(slurp(dir / "h.png"), slurp(dir / "qa/shots/p.png"));
    EXPECT_EQ(0u, slurp(dir / "qa/u2.png").find("\x89PNG"));
}

// Requests of every listed command (but quit) with fields of every JSON
// type, huge numbers, NUL characters, escapes, long strings, stray bytes and
// cut lines: each line gets one reply, and the game runs on.
TEST_F(QaWindow, FuzzedRequestsAreEachAnsweredAndTheGameRunsOn)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    g.frames(2);
    const std::string help = g.ask("{\"cmd\":\"help\"}");
    std::vector<std::string> commands;
    for (size_t at = help.find("{\"name\":\""); at != std::string::npos; at = help.find("{\"name\":\"", at + 1)) {
        const std::string name = help.substr(at + 9, help.find('"', at + 9) - at - 9);
        if (name != "quit")
            commands.push_back(name);
    }
    ASSERT_GE(commands.size(), 30u) << help;
    static const char *const keys[] = {
        "addr",   "len",     "val",  "path",    "first",   "last",     "name",     "frames",  "buttons", "player",
        "do",     "side",    "open", "nav",     "axis",    "value",    "layer",    "text",    "mode",    "w",
        "h",      "x",       "y",    "trigger", "mouse",   "window_x", "window_y", "package", "feature", "enabled",
        "show",   "lines",   "ms",   "scale",   "offset",  "valign",   "id",       "cmd",     "",        "\\u0061ddr"};
    static const char *const values[] = {
        "0", "1", "-1", "255", "300", "4097", "65535", "65536", "9223372036854775807", "-9223372036854775808",
        "99999999999999999999", "1e308", "-0.5", "0x10", "007", "true", "false", "null", "[]", "[1,[2,{}]]",
        "{\"addr\":1}", "\"\"", "\"a\"", "\"x.png\"", "\"shots/f.png\"", "\"../up.png\"", "\"/abs\"", "\"\\u0000\"",
        "\"a\\u0000b.png\"", "\"\\ud83d\\ude00\"", "\"\\ud800\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"leftshoulder\"",
        "\"Escape\"", "\"ui\"", "\"picture\"", "\"16:9\"", "\"on\"", "\"auto-swap\"", "\"POKE 10 1\"",
        "\"HOLD 0300-03FF 1\"", "\"UNHOLD ALL\"", "\"0x7FFFFFFFFFFFFFFF\""};
    std::mt19937 rng(20261219);
    const auto any = [&](size_t n) { return (size_t)(rng() % n); };
    size_t sent = 0, answered = 0;
    for (int batch = 0; batch < 60; batch++) {
        std::string text;
        size_t lines = 0;
        for (int k = 0; k < 25; k++, lines++) {
            std::string line = "{\"cmd\":\"" + commands[any(commands.size())] + "\",\"id\":" + std::to_string(sent + k);
            for (size_t f = any(5); f > 0; f--) {
                line += std::string(",\"") + keys[any(std::size(keys))] + "\":";
                line += any(10) ? values[any(std::size(values))] : "\"" + std::string(any(4000), 'z') + "\"";
            }
            line += any(12) ? "}" : "";
            switch (any(8)) {
            case 0: line.resize(1 + any(line.size())); break;                   // cut
            case 1: line[1 + any(line.size() - 1)] = '\0'; break;              // a NUL byte
            case 2: line[1 + any(line.size() - 1)] = (char)(1 + any(255)); break; // any other byte
            default: break;
            }
            std::replace(line.begin(), line.end(), '\n', ' ');
            text += line + "\n";
        }
        sent += lines;
        ASSERT_EQ(text.size(), g.c.send_some(text));
        // "ui" screenshots answer at the next draw: the count may lag a batch.
        for (const std::string &reply : g.c.lines(
                 sent - answered, [] { usleep(2000); }, 500)) {
            EXPECT_EQ(0u, reply.find("{\"id\":")) << reply;
            EXPECT_NE(std::string::npos, reply.find(",\"ok\":")) << reply;
            answered++;
        }
        ASSERT_FALSE(g.c.closed) << "batch " << batch;
    }
    for (const std::string &reply : g.c.lines(
             sent - answered, [] { usleep(2000); }, 5000)) {
        EXPECT_EQ(0u, reply.find("{\"id\":")) << reply;
        answered++;
    }
    EXPECT_EQ(sent, answered);
    EXPECT_TRUE(g.running());
    EXPECT_EQ(0u, g.ask("{\"cmd\":\"ping\",\"id\":1}").find("{\"id\":1,\"ok\":true,\"frame\":"));
    EXPECT_EQ(std::string::npos, slurp(dir / "err.txt").find("runtime error")) << slurp(dir / "err.txt");
}

// A ring dump that cannot be written whole leaves no file behind.
TEST_F(QaWindow, AFailedRingDumpLeavesNoFile)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    g.file_size = 256;
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    g.frames(60);
    // Frames past the ring's end: an empty dump, which fits.
    const std::string none = ",\"first\":4000000000,\"last\":4000000000}";
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"ring_dump\",\"path\":\"small.txt\"" + none));
    EXPECT_TRUE(std::filesystem::exists(dir / "qa/small.txt"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"cannot write the file\"}",
              g.ask("{\"cmd\":\"ring_dump\",\"path\":\"ring.txt\"}"));
    std::vector<std::string> left = TempDir::names_in(dir / "qa");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(std::vector<std::string>{"small.txt"}, left);
    // Paths are decoded as JSON strings; a NUL in one is refused.
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"ring_dump: path holds a NUL character\"}",
              g.ask("{\"cmd\":\"ring_dump\",\"path\":\"a\\u0000.txt\"" + none));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"ring_dump\",\"path\":\"\\u0041.txt\"" + none));
    EXPECT_TRUE(std::filesystem::exists(dir / "qa/A.txt"));
}

// Segment files of the run's replay folder, in order.
std::vector<std::string> replay_segments(const TempDir &dir)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir / "replays")) {
        const std::string name = e.path().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".cycreplay") == 0)
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the QA server changes (held actions, the virtual controller, pokes,
// a held cheat, the Zapper, a state load) is recorded so that the game's
// replay checker brings every segment to the same machine.
TEST_F(QaWindow, ReplaySegmentsOfAQaDrivenRunPassTheChecker)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    std::vector<std::string> e = env();
    e.push_back("KORVANE_REPLAY_SEGMENT_FRAMES=40");
    ASSERT_TRUE(g.start(e, args({"--zapper-port", "2"}))) << slurp(dir / "err.txt");
    g.frames(5);
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"action\",\"name\":\"a\",\"frames\":3}"));
    g.frames(4);
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"pad\",\"buttons\":\"x+back\",\"frames\":4}"));
    g.frames(6);
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"holds\":0,\"active\":\"\"}",
              g.ask("{\"cmd\":\"write_ram\",\"addr\":\"0x0300\",\"val\":17}"));
    g.ask("{\"cmd\":\"cheat\",\"text\":\"HOLD 301 2A\"}");
    g.ask("{\"cmd\":\"zapper\",\"x\":128,\"y\":232,\"trigger\":true}");
    g.frames(10);
    const std::string saved = g.ask("{\"cmd\":\"save_state\",\"path\":\"r.state\"}");
    ASSERT_EQ(0u, saved.find("{\"id\":0,\"ok\":true,")) << saved;
    g.ask("{\"cmd\":\"action\",\"name\":\"up\",\"player\":2,\"frames\":5}");
    g.frames(20);
    EXPECT_EQ(saved, g.ask("{\"cmd\":\"load_state\",\"path\":\"r.state\"}"));
    g.ask("{\"cmd\":\"zapper\",\"x\":10,\"y\":10,\"trigger\":false}");
    g.frames(50);
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    ASSERT_EQ(0, g.wait()) << slurp(dir / "err.txt");

    const std::vector<std::string> segs = replay_segments(dir);
    ASSERT_GE(segs.size(), 3u) << slurp(dir / "out.txt");
    std::string all;
    for (const std::string &s : segs)
        all += slurp(s);
    EXPECT_NE(std::string::npos, all.find("\nWHY start\n"));
    EXPECT_NE(std::string::npos, all.find("\nWHY save state loaded\n"));
    EXPECT_NE(std::string::npos, all.find("\nWHY segment length\n"));
    EXPECT_NE(std::string::npos, all.find("\nP ")) << "no poke line";
    EXPECT_NE(std::string::npos, all.find(" 0300 11\n"));
    EXPECT_NE(std::string::npos, all.find(" 128 232 1\n")) << "no Zapper line";
    EXPECT_NE(std::string::npos, all.find(" 80 00 80 00 00 00 80 00\n")) << "no held A";
    EXPECT_NE(std::string::npos, all.find(" 00 08 00 08 00 00 00 08\n")) << "no held Up of player 2";
    EXPECT_NE(std::string::npos, all.find(" 60 00 60 00 00 00 60 00\n")) << "no virtual B+Select";
    std::vector<std::string> check_args = {"--image", kPadEcho};
    check_args.insert(check_args.end(), segs.begin(), segs.end());
    const ProgramResult c = run_program(CYC_PADECHO_CHECK_EXE, check_args, "", {}, RunLimits{0, 120});
    EXPECT_EQ(0, c.code) << c.out << c.err;
    size_t matched = 0;
    for (size_t at = c.out.find(" match\n"); at != std::string::npos; at = c.out.find(" match\n", at + 1))
        matched++;
    EXPECT_EQ(segs.size(), matched) << c.out;
}

// The video reply gives the width its change makes, the width the next
// state's picture has, even when the state request comes with it (read in
// the same pass, as a client that does not wait for the reply, or a slow
// server, has it).
TEST_F(QaWindow, VideoReplyIsTheWidthTheNextStateShows)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args({"--plain", "1"}))) << slurp(dir / "err.txt");
    struct Case {
        const char *mode;
        int width;
    } cases[] = {{"16:9", 426}, {"21x9", 560}, {"32:9", 854}, {"stock", 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        g.c.send_some(std::string("{\"cmd\":\"video\",\"mode\":\"") + c.mode + "\"}\n{\"cmd\":\"state\"}\n");
        const std::vector<std::string> r = g.c.lines(2, [] { usleep(2000); }, 7500);
        ASSERT_EQ(2u, r.size());
        EXPECT_NE(std::string::npos, r[0].find(",\"width\":" + std::to_string(c.width) + ",\"native_x0\":" +
                                               std::to_string((c.width - 256) / 2) + ","))
            << r[0];
        EXPECT_NE(std::string::npos, r[1].find("\"picture\":[" + std::to_string(c.width) + ",240]")) << r[1];
    }
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
}

TEST_F(QaWindow, ZapperSensesTheLitSquareThroughTheLetterbox)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args({"--zapper-port", "2"}))) << slurp(dir / "err.txt");
    // The white box (x 112..143, y 224..239) is drawn a few lines before
    // the NMI reads the port: its light is still seen.
    std::string r = g.ask("{\"cmd\":\"zapper\",\"x\":128,\"y\":232}");
    EXPECT_EQ(0u, r.find("{\"id\":0,\"ok\":true,\"port\":2,\"aim\":[128,232],\"trigger\":false,")) << r;
    EXPECT_NE(std::string::npos, r.find("\"mouse\":false")) << r;
    g.frames(3);
    r = g.ask("{\"cmd\":\"zapper\"}");
    EXPECT_NE(std::string::npos, r.find("\"light\":true")) << r;
    EXPECT_EQ(0, strtol(g.ram(0x12).c_str(), nullptr, 16) & 0x08); // port 2's "no light" bit is clear
    g.ask("{\"cmd\":\"zapper\",\"x\":128,\"y\":120}");
    g.frames(3);
    EXPECT_NE(std::string::npos, g.ask("{\"cmd\":\"zapper\"}").find("\"light\":false"));
    EXPECT_EQ(8, strtol(g.ram(0x12).c_str(), nullptr, 16) & 0x08);
    // The module's picture, 480 x 448 (8 cropped on every side, each
    // console pixel 2 x 2), whose console column 0 would lie at -16.
    EXPECT_NE(std::string::npos, r.find("\"picture_width\":480,\"native_origin\":-16}")) << r;
    // A wider window: the picture at whole scale 1, centred with 260 pixels
    // of letterbox on the left and 6 above. Window (501, 447) is picture
    // (241, 441), console (8 + 120, 8 + 220).
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"window_size\",\"w\":1000,\"h\":460}"));
    g.frames(5);
    r = g.ask("{\"cmd\":\"zapper\",\"window_x\":501,\"window_y\":447}");
    EXPECT_NE(std::string::npos, r.find("\"aim\":[128,228]")) << r;
    g.frames(3);
    EXPECT_NE(std::string::npos, g.ask("{\"cmd\":\"zapper\"}").find("\"light\":true"));
    r = g.ask("{\"cmd\":\"zapper\",\"window_x\":259,\"window_y\":169}");
    EXPECT_NE(std::string::npos, r.find("\"aim\":[-1,-1]")) << r;
    r = g.ask("{\"cmd\":\"zapper\",\"window_x\":739,\"window_y\":453}");
    EXPECT_NE(std::string::npos, r.find("\"aim\":[247,231]")) << r;
    r = g.ask("{\"cmd\":\"zapper\",\"mouse\":true}");
    EXPECT_NE(std::string::npos, r.find("\"mouse\":true")) << r;
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
}

// At the default present scale (4) in a 3x window the picture is shown
// shrunk to 3: the window gets it drawn at 3 and shows every console pixel
// as a 3 x 3 block of the same colour the module's 4 x 4 block has, and
// window positions still map to the console pixels under them.
TEST_F(QaWindow, DefaultPresentScaleInASmallerWindowShowsWholeBlocks)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), {kPadEcho, "--hidden", "--config", dir / "novsync.ini", "--save-file",
                                dir / "game.sav", "--zapper-port", "2"}))
        << slurp(dir / "err.txt");
    g.frames(3);
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"path\":\"" + dir / "qa/k4.png" + "\",\"size\":[960,896]}",
              g.ask("{\"cmd\":\"screenshot\",\"path\":\"k4.png\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"path\":\"" + dir / "qa/ui.png" + "\",\"size\":[768,672]}",
              g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"ui.png\"}"));
    // Window (385, 661): 24 columns of letterbox, then console (8 + 120,
    // 8 + 220).
    const std::string r = g.ask("{\"cmd\":\"zapper\",\"window_x\":385,\"window_y\":661}");
    EXPECT_NE(std::string::npos, r.find("\"aim\":[128,228]")) << r;
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    const Pixels k4 = load_png(dir / "qa/k4.png"), ui = load_png(dir / "qa/ui.png");
    ASSERT_EQ(960, k4.w);
    ASSERT_EQ(768, ui.w);
    long differing = 0, lit = 0;
    for (int y = 0; y < 672; y++)
        for (int x = 0; x < 720; x++) {
            const uint32_t shown = ui.px[(size_t)y * 768 + 24 + x];
            differing += shown != k4.px[(size_t)(y / 3 * 4) * 960 + x / 3 * 4];
            lit += (shown & 0xFFFFFF) != 0;
        }
    EXPECT_EQ(0, differing);
    EXPECT_GT(lit, 1000);
}

// A picture shown at a fractional scale stays where the logical size puts
// it after the window's whole output was read (a "ui" screenshot, as
// present-out does) and after an overlay frame: both set the viewport
// aside and back.
TEST_F(QaWindow, ReadsAndTheMenuLeaveAFractionallyScaledPictureInPlace)
{
    {
        std::ofstream ini(dir / "fraction.ini");
        ini << "[Display]\nVSync = 0\nIntegerScale = 0\n";
    }
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), {kPadEcho, "--hidden", "--config", dir / "fraction.ini", "--scale", "2",
                                "--present-scale", "2", "--save-file", dir / "game.sav"}))
        << slurp(dir / "err.txt");
    // 480 x 448 in 1000 x 701: 751 columns from column 124, at 701 / 448.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"window_size\",\"w\":1000,\"h\":701}"));
    g.frames(5);
    const auto ui = [&](const std::string &name) {
        const std::string r = g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"" + name + "\"}");
        EXPECT_NE(std::string::npos, r.find("\"size\":[1000,701]")) << r;
        g.frames(2);
        return load_png(dir / ("qa/" + name));
    };
    const Pixels first = ui("first.png"), after_read = ui("read.png");
    // The game stands still while the menu is open.
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":true}", g.ask("{\"cmd\":\"menu\",\"open\":true}"));
    usleep(200000);
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":false}", g.ask("{\"cmd\":\"menu\",\"open\":false}"));
    g.frames(3);
    const Pixels after_menu = ui("menu.png");
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    ASSERT_EQ(1000, first.w);
    const auto columns_off = [&](const Pixels &p) {
        std::vector<int> off;
        for (int x = 0; x < 1000; x++)
            for (int y = 0; y < 701; y++)
                if (p.px[(size_t)y * 1000 + x] != first.px[(size_t)y * 1000 + x]) {
                    off.push_back(x);
                    break;
                }
        return off;
    };
    EXPECT_EQ(std::vector<int>{}, columns_off(after_read));
    EXPECT_EQ(std::vector<int>{}, columns_off(after_menu));
    // Black letterbox left of column 124 and from column 875.
    for (int y = 0; y < 701; y++)
        for (int x : {0, 123, 875, 999})
            ASSERT_EQ(0u, first.px[(size_t)y * 1000 + x] & 0xFFFFFF) << x << "," << y;
}

TEST_F(QaWindow, AWebPageAndOverlongLinesRunNothing)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    const std::string body = "{\"cmd\":\"quit\"}";
    g.c.send_some("POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(g.port) +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                  "\n");
    EXPECT_TRUE(g.c.lines(
                       1, [] { usleep(2000); }, 2000)
                    .empty());
    EXPECT_TRUE(g.c.closed);
    ASSERT_TRUE(g.connect());
    const long before = g.frame();
    g.frames(10);
    EXPECT_GT(g.frame(), before + 9);
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"line too long\"}", g.ask(body + std::string(9000, ' ')));
    g.frames(2);
    EXPECT_TRUE(g.running());
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask(body));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
}

TEST_F(QaWindow, AClientThatNeverReadsNeitherStallsTheGameNorStaysConnected)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args({"--exit-after", "600"}))) << slurp(dir / "err.txt");
    g.frames(1);
    std::string request;
    for (int i = 0; i < 50; i++)
        request += "{\"cmd\":\"read_ram\",\"addr\":0,\"len\":4096}\n";
    size_t sent = 0;
    bool dropped = false;
    // Thousands of requests whose replies are never read; then the client
    // waits for the server to give up on it while the game still runs.
    for (int step = 0; step < 1500 && !dropped; step++) {
        if (sent < 200 * request.size())
            sent += g.c.send_some(request);
        usleep(10000);
        pollfd p = {g.c.fd, POLLOUT, 0};
        dropped = poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP));
        if (!dropped && step % 20 == 19 && send(g.c.fd, "\n", 1, MSG_NOSIGNAL) < 0)
            dropped = errno == EPIPE || errno == ECONNRESET;
        if (dropped) {
            EXPECT_TRUE(g.running()) << "the client was dropped only when the game ended";
        }
    }
    EXPECT_GT(sent, 100000u);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(0, g.wait());
}

TEST_F(QaWindow, WindowInputGivesTheHeadlessPadBytes)
{
    {
        std::ofstream script(dir / "in.txt");
        script << "3 1:A+B\n8 2:START\n12 1:UP+LEFT 2:-\n17 -\n20 x1:L+A\n25 2:SELECT+DOWN+RIGHT\n30 -\n";
    }
    ProgramResult h =
        run_program(CYC_PADECHO_EXE, {kPadEcho, "--input", dir / "in.txt", "--frames", "36", "--screenshot",
                                      dir / "h.png", "--shot-every", "1", "--save-file", dir / "h.sav"});
    ASSERT_EQ(0, h.code) << h.err;
    ProgramResult w =
        run_program(CYC_PADECHO_EXE,
                    {kPadEcho, "--hidden", "--config", dir / "novsync.ini", "--scale", "2", "--present-scale", "2",
                     "--save-file", dir / "w.sav", "--window-input", dir / "in.txt", "--exit-after", "36",
                     "--present-out", dir / "w.png", "--present-every", "1"},
                    dir.path, env(), RunLimits{0, 60});
    ASSERT_EQ(0, w.code) << w.err;
    // Pass n presents the picture of frame n + 1 (headless shot n).
    for (int f = 0; f < 35; f++) {
        char hs[32], ws[32];
        snprintf(hs, sizeof hs, "h_%05d.png", f);
        snprintf(ws, sizeof ws, "w_%05d.png", f + 1);
        const Pixels a = load_png(dir / hs), b = load_png(dir / ws);
        ASSERT_EQ(256, a.w) << hs;
        ASSERT_EQ(kPadPicture.window_w(), b.w) << ws;
        for (int bit = 0; bit < 16; bit++)
            EXPECT_EQ(echo_bit(a, bit), echo_bit(b, bit, kPadPicture)) << "frame " << f << " bit " << bit;
    }
    EXPECT_EQ(slurp(dir / "h.sav").substr(0, 2), slurp(dir / "w.sav").substr(0, 2));
}

// The open menu at scale 2, its top left 440 x 160 pixels: the frame, the
// title and subtitle and the first two categories (the game module's
// categories further down change with the module).
// Drawn in Lato when the build put it beside the program, else in Dear
// ImGui's built-in font.
// Lato's picture has two known forms: Debian 12 machines have drawn either
// one, with every pixel of the menu in place.
const uint64_t kMenuPictureHash = 0x4be2a19a884500afull;
const uint64_t kMenuPictureHashOther = 0x3e1a0329cf71bf77ull;
const uint64_t kMenuPictureHashBuiltinFont = 0x2cd1c403e5c6b293ull;

// FNV-1a 64 of the pixels of a picture's top left w x h.
uint64_t picture_hash(const Pixels &p, int w, int h)
{
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < h && y < p.h; y++)
        for (int x = 0; x < w && x < p.w; x++)
            for (int i = 0; i < 4; i++)
                hash = (hash ^ ((p.px[(size_t)y * p.w + x] >> (8 * i)) & 0xFF)) * 1099511628211ull;
    return hash;
}

// The runtime menu driven over QA: its picture, the game standing still
// while it is open, and a volume changed on the Audio page written to
// config.ini at exit.
TEST_F(QaWindow, MenuPausesTheGameAndSavesWhatItChanges)
{
    {
        std::ofstream ini(dir / "menu.ini");
        ini << "[Display]\nVSync = 0\n[Audio]\nVolume = 50\n";
    }
    QaGame g(CYC_PADECHO_EXE, dir.path);
    // The console picture (the module's off) at scale 2: a 512 x 480 window.
    ASSERT_TRUE(g.start(env(), {kPadEcho, "--hidden", "--config", dir / "menu.ini", "--scale", "2", "--plain", "1",
                                "--save-file", dir / "game.sav"}))
        << slurp(dir / "err.txt");
    g.frames(3);
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":false}", g.ask("{\"cmd\":\"menu\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":true}", g.ask("{\"cmd\":\"menu\",\"open\":true}"));
    const std::string shot = g.ask("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"menu.png\"}");
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"path\":\"" + dir / "qa/menu.png" + "\",\"size\":[512,480]}", shot);
    const Pixels p = load_png(dir / "qa/menu.png");
    ASSERT_EQ(512, p.w);
    // The title in the palette's accent, 0xE43127, blended into the panel.
    const long accent = std::count_if(p.px.begin(), p.px.begin() + 80 * 512, [](uint32_t v) {
        return (v >> 16) > 0xA0 && ((v >> 8) & 0xFF) < 0x50 && (v & 0xFF) < 0x48;
    });
    EXPECT_GT(accent, 20);
    const bool lato = std::filesystem::exists(std::filesystem::path(CYC_PADECHO_EXE).parent_path() /
                                              "assets/fonts/LatoLatin-Regular.ttf");
    const uint64_t menu_hash = picture_hash(p, 440, 160);
    if (lato)
        EXPECT_TRUE(menu_hash == kMenuPictureHash || menu_hash == kMenuPictureHashOther) << std::hex << menu_hash;
    else
        EXPECT_EQ(kMenuPictureHashBuiltinFont, menu_hash) << std::hex << menu_hash;
    EXPECT_NE(std::string::npos, g.ask("{\"cmd\":\"state\"}").find("\"menu_open\":true"));
    const long stopped = g.frame();
    usleep(300000);
    EXPECT_EQ(stopped, g.frame());
    // Down twice to Audio, into it, down to Volume, one step right.
    for (const char *nav : {"down", "down", "accept", "down", "right"})
        EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":true}",
                  g.ask(std::string("{\"cmd\":\"menu\",\"nav\":\"") + nav + "\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"menu: nav is toggle, back, up, down, left, right or accept\"}",
              g.ask("{\"cmd\":\"menu\",\"nav\":\"Up\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"open\":false}", g.ask("{\"cmd\":\"menu\",\"open\":false}"));
    g.frames(2);
    EXPECT_GT(g.frame(), stopped);
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
    EXPECT_NE(std::string::npos, slurp(dir / "menu.ini").find("\nVolume = 55\n")) << slurp(dir / "menu.ini");
}

// A controller button that closed the menu stays away from the game until
// it is let go.
TEST_F(QaWindow, TheButtonThatClosedTheMenuNeverReachesTheGame)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    // The virtual controller first, on a button the game does not use.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"pad\",\"buttons\":\"leftstick\",\"frames\":2}"));
    g.frames(5);
    g.ask("{\"cmd\":\"menu\",\"open\":true}");
    for (const char *nav : {"down", "down", "down", "accept"}) // System, its first row: Resume game
        g.ask(std::string("{\"cmd\":\"menu\",\"nav\":\"") + nav + "\"}");
    // A on the controller: accept (Resume game) and NES A.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"pad\",\"buttons\":\"a\",\"frames\":20}"));
    for (int i = 0; i < 400 && g.ask("{\"cmd\":\"menu\"}").find("\"open\":false") == std::string::npos; i++)
        usleep(2000);
    EXPECT_NE(std::string::npos, g.ask("{\"cmd\":\"menu\"}").find("\"open\":false"));
    g.frames(25);
    EXPECT_EQ("00", g.ram(0x6000)); // nothing seen since reset
    g.ask("{\"cmd\":\"action\",\"name\":\"a\",\"frames\":3}");
    g.frames(4);
    EXPECT_EQ("80", g.ram(0x6000));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait());
}

// The state-menu and rewind actions in the running window: the browser
// saves slot 1 with its thumbnail beside the quick state, and rewind goes
// back to a capture's frame.
TEST_F(QaWindow, StatesBrowserAndRewindInTheRunningWindow)
{
    {
        std::ofstream ini(dir / "rewind.ini");
        ini << "[Display]\nVSync = 0\n[Rewind]\nEnabled = 1\nDepth = 8\nInterval = 10\n";
    }
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(
        env(), {kPadEcho, "--hidden", "--config", dir / "rewind.ini", "--scale", "1", "--save-file", dir / "game.sav"}))
        << slurp(dir / "err.txt");
    g.frames(60);
    // The browser pauses the game in the pass that opens it: no frame to wait for.
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"action\",\"name\":\"state_menu\",\"frames\":2}"));
    for (int i = 0; i < 400 && g.ask("{\"cmd\":\"state\"}").find("\"menu_open\":true") == std::string::npos; i++)
        usleep(2000);
    std::string state = g.ask("{\"cmd\":\"state\"}");
    EXPECT_NE(std::string::npos, state.find("\"menu_open\":true")) << state;
    EXPECT_NE(std::string::npos, state.find("\"state_panel\":\"states\"")) << state;
    g.ask("{\"cmd\":\"key\",\"name\":\"S\",\"frames\":2}");
    // The save reports once the slot and then its thumbnail are written
    // (each synced to the disk, slow on a busy one).
    const auto saved_by = std::chrono::steady_clock::now() + std::chrono::seconds(g.limit / 4);
    while (slurp(dir / "out.txt").find(" State saved\n") == std::string::npos &&
           std::chrono::steady_clock::now() < saved_by)
        usleep(10000);
    const std::string slot = dir / "saves/pad_echo.slot01.cycstate";
    EXPECT_NE(std::string::npos, slurp(dir / "out.txt").find(" State saved\n")) << slurp(dir / "out.txt");
    EXPECT_TRUE(std::filesystem::exists(slot));
    EXPECT_EQ(82964u, slurp(slot + ".thumb").size());
    // Escape (the Menu key) closes the browser; the game goes on.
    g.ask("{\"cmd\":\"action\",\"name\":\"menu\",\"frames\":2}");
    g.frames(40);
    EXPECT_NE(std::string::npos, g.ask("{\"cmd\":\"state\"}").find("\"menu_open\":false"));

    // Rewind: the newest capture is selected; Return resumes there.
    g.ask("{\"cmd\":\"action\",\"name\":\"rewind\",\"frames\":2}");
    for (int i = 0; i < 400 && g.ask("{\"cmd\":\"state\"}").find("\"menu_open\":true") == std::string::npos; i++)
        usleep(2000);
    state = g.ask("{\"cmd\":\"state\"}");
    EXPECT_NE(std::string::npos, state.find("\"state_panel\":\"rewind\"")) << state;
    const size_t at = state.find("\"rewind_frame\":");
    ASSERT_NE(std::string::npos, at);
    const long captured = atol(state.c_str() + at + 15);
    EXPECT_GT(captured, 0);
    EXPECT_EQ(std::string::npos, state.find("\"rewind_count\":0,")) << state;
    g.ask("{\"cmd\":\"key\",\"name\":\"Return\",\"frames\":2}");
    for (int i = 0; i < 400 && g.ask("{\"cmd\":\"state\"}").find("\"menu_open\":false") == std::string::npos; i++)
        usleep(2000);
    EXPECT_LE(captured, g.frame());
    EXPECT_NE(std::string::npos, slurp(dir / "out.txt").find("f=" + std::to_string(captured) + " Resumed from rewind"))
        << slurp(dir / "out.txt");
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait());
}

// The chat commands of the running window: registered right after the
// window's own, idle at start, refusing what the switched-off feature
// would do, and the panel settings clamped.
TEST_F(QaWindow, ChatCommandsFollowTheWindowsOwn)
{
    QaGame g(CYC_PADECHO_EXE, dir.path);
    ASSERT_TRUE(g.start(env(), args())) << slurp(dir / "err.txt");
    const std::string help = g.ask("help");
    const size_t quit = help.find("{\"name\":\"quit\"");
    ASSERT_NE(std::string::npos, quit) << help;
    size_t at = quit;
    for (const char *name : {"chat", "chat_banner", "chat_poll", "chat_pad", "chat_ram", "chat_call", "chat_config",
                             "chat_clear", "chat_state"}) {
        const size_t next = help.find("},{\"name\":\"", at);
        ASSERT_NE(std::string::npos, next) << help;
        at = next + 11;
        EXPECT_EQ(0, help.compare(at, strlen(name) + 1, std::string(name) + "\"")) << help.substr(at, 40);
    }
    const std::string idle = "{\"id\":0,\"ok\":true,\"enabled\":false,\"messages\":0,\"banner\":false,"
                             "\"pad_effects\":0,\"ram_effects\":0,\"show\":true}";
    EXPECT_EQ(idle, g.ask("{\"cmd\":\"chat_state\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"Enable Twitch chat and effects in Mods first\"}",
              g.ask("{\"cmd\":\"chat\",\"user\":\"ann\",\"text\":\"hi\"}"));
    EXPECT_EQ(idle, g.ask("{\"cmd\":\"chat_state\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true,\"show\":true,\"side\":\"left\",\"valign\":\"bottom\",\"offset\":3,"
              "\"lines\":1,\"ms\":500,\"scale\":0}",
              g.ask("{\"cmd\":\"chat_config\",\"lines\":0,\"ms\":100,\"side\":\"LEFT\"}"));
    EXPECT_EQ("{\"id\":0,\"ok\":true}", g.ask("{\"cmd\":\"quit\"}"));
    EXPECT_EQ(0, g.wait());
}

} // namespace
