// The module in windowed runs (Xvfb, SDL's software renderer) of the scenes'
// game program (pad 1 at start-up picks the scene): at 240 pictures a second
// on the second core the window shows in-between pictures drawn by
// sk2_picture, and a QA client sees each enhancement in the pictures the
// window would show, at phase 0 and 0.5 of the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../host/pictures.h"
#include "../host/qa_game.h"
#include "../host/xvfb.h"
#include "../runner/run_program.h"

namespace
{

class Sk2Window : public XvfbTest
{
protected:
    TempDir dir;
    std::vector<std::string> env(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> e = {"DISPLAY=" + x->display,      "SDL_AUDIODRIVER=dummy",
                                      "SDL_RENDER_DRIVER=software", "APPIMAGE=" + dir / "skarrow2.AppImage",
                                      "KORVANE_NO_LAUNCHER=1",      "KORVANE_REPLAY_DIR=" + dir / "replays"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        std::ofstream ini(dir / "novsync.ini");
        ini << "[Display]\nVSync = 0\n";
    }
};

TEST_F(Sk2Window, SplitSceneShowsInBetweenPicturesAt240)
{
    // The surface goes to the X server as an image, not through Mesa's
    // software OpenGL, whose present alone takes longer than a picture's time.
    const std::vector<std::string> env =
        this->env({"CYC_PACING_LOG=" + dir / "ib.log", "SK2_PERF_LOG=" + dir / "perf.log", "CYC_PIN=0",
                   "SDL_FRAMEBUFFER_ACCELERATION=0"});
    // The scene has no battery RAM: nothing is saved, and --save-file would
    // be refused.
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/present_scenes.nes";
    const ProgramResult r = run_program(CYC_GAME_SCENES_EXE,
                                        {rom, "--hidden", "--config", dir / "novsync.ini", "--exit-after", "150",
                                         "--present-rate", "240", "--emu-thread", "1", "--present-scale", "2"},
                                        dir.path, env);
    ASSERT_EQ(0, r.code) << r.err;
    // The frames ran on the second core: its first hand-off plans the pins.
    EXPECT_NE(std::string::npos, r.err.find("[cyc threads] CYC_PIN=0: threads not pinned\n")) << r.err;
    const std::string log = slurp(dir / "ib.log");
    size_t pictures = 0;
    for (size_t at = log.find(" at "); at != std::string::npos; at = log.find(" at ", at + 1))
        pictures++;
    // How many fit between the frames depends on the machine's load.
    EXPECT_GT(pictures, 0u) << log.substr(0, 2000);
    EXPECT_NE(std::string::npos, log.find(" [1 at +")) << log.substr(0, 2000);
    // Every schedule ends with its counts, which add up.
    size_t schedules = 0;
    for (size_t at = log.find(" (shown "); at != std::string::npos; at = log.find(" (shown ", at + 1)) {
        unsigned shown = 0, asked = 0, dropped = 0;
        ASSERT_EQ(3, sscanf(log.c_str() + at, " (shown %u of %u, dropped %u)", &shown, &asked, &dropped));
        EXPECT_EQ(3u, asked);
        EXPECT_EQ(asked, shown + dropped);
        schedules++;
    }
    EXPECT_GT(schedules, 100u) << log.substr(0, 2000);
    // The module drew them: smooth pictures in its summary lines, which
    // carry the window's counts too.
    const std::string perf = slurp(dir / "perf.log");
    size_t summaries = 0;
    for (size_t at = perf.find(" rate 240 | between asked "); at != std::string::npos;
         at = perf.find(" rate 240 | between asked ", at + 1)) {
        long asked = 0, shown = 0, dropped = 0;
        ASSERT_EQ(3, sscanf(perf.c_str() + at, " rate 240 | between asked %ld shown %ld dropped %ld", &asked, &shown,
                            &dropped));
        EXPECT_EQ(asked, shown + dropped);
        summaries += asked > 0;
    }
    EXPECT_GT(summaries, 0u) << perf;
    EXPECT_EQ(std::string::npos, perf.find("present smooth 0 ")) << perf;
}

// One frame as the window had it: the scene's state bytes (SHOWN, $10-$17)
// and the pictures at phase 0 and at phase 0.5.
struct Shot {
    std::string shown;
    Pixels at0, at5;
};

std::string reply_path(const std::string &reply)
{
    const size_t at = reply.find("\"path\":\"");
    if (at == std::string::npos)
        return "";
    const size_t end = reply.find('"', at + 8);
    return reply.substr(at + 8, end - at - 8);
}

// Console line y in a module picture at scale 1 and the default crop of 8.
int row_of(int line)
{
    return line - 8;
}

bool rows_equal(const Pixels &a, const Pixels &b, int row)
{
    return std::equal(a.px.begin() + (size_t)row * a.w, a.px.begin() + (size_t)(row + 1) * a.w,
                      b.px.begin() + (size_t)row * b.w);
}

double mean_light(const Pixels &p)
{
    double sum = 0;
    for (uint32_t v : p.px)
        sum += ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
    return p.px.empty() ? 0 : sum / (double)p.px.size();
}

// The cells of the objects scene's ten sprites (X 16 + 22 n, Y 189-192)
// that show something on lines 194-196, where all ten meet, over the
// background (which repeats every 8 lines); crop: the picture's left and
// top crop (8 for the module's picture, 0 for the engine's).
int sprite_cells_shown(const Pixels &p, int crop)
{
    int shown = 0;
    for (int n = 0; n < 10; n++) {
        bool any = false;
        for (int line = 194; line <= 196 && !any; line++)
            for (int x = 16 + 22 * n; x < 24 + 22 * n; x++)
                any |= p.px[(size_t)(line - crop) * p.w + x - crop] != p.px[(size_t)(line - 8 - crop) * p.w + x - crop];
        shown += any;
    }
    return shown;
}

class Sk2SceneWindows : public Sk2Window
{
protected:
    // Runs the scene that `button` picks (held on pad 1 from the start; ""
    // for the split scene) with `game` under [Game] in config.ini, and
    // takes the shots of frames first..last of the window's frame count
    // (frames the client was too slow for are missing).
    std::map<long, Shot> shots(const char *button, const std::string &game, long first, long last,
                               std::vector<std::string> args = {})
    {
        std::map<long, Shot> got;
        {
            std::ofstream ini(dir / "config.ini");
            ini << "[Display]\nVSync = 0\n[Game]\n" << game;
            std::ofstream pad(dir / "pad.txt");
            pad << "0 " << button << "\n";
        }
        QaGame g(CYC_GAME_SCENES_EXE, dir.path, 60);
        args.insert(args.begin(), {std::string(CYC_FIXTURE_DIR) + "/present_scenes.nes", "--hidden", "--config",
                                   dir / "config.ini", "--present-rate", "240", "--present-scale", "1"});
        if (*button)
            args.insert(args.end(), {"--window-input", dir / "pad.txt"});
        if (!g.start(env({"SK2_PERF_LOG=" + dir / "perf.log", "CYC_PIN=0"}), args)) {
            ADD_FAILURE() << "the program did not start: " << slurp(dir / "err.txt");
            return got;
        }
        // Served in one pass, between two frames: the frame number, the
        // state bytes and both pictures of the same frame.
        const std::string batch = "{\"cmd\":\"ping\",\"id\":1}\n"
                                  "{\"cmd\":\"read_ram\",\"id\":2,\"addr\":16,\"len\":8}\n"
                                  "{\"cmd\":\"screenshot\",\"id\":3,\"path\":\"at0.png\",\"phase\":0}\n"
                                  "{\"cmd\":\"screenshot\",\"id\":4,\"path\":\"at5.png\",\"phase\":0.5}\n";
        long frame = g.frame();
        for (int tries = 0; tries < 20000 && frame >= 0; tries++) {
            if (frame < first - 2) {
                usleep(5000);
                frame = g.frame();
                continue;
            }
            g.c.send_some(batch);
            const std::vector<std::string> r = g.c.lines(
                4, [] { usleep(1000); }, 20000);
            if (r.size() < 4)
                break;
            const size_t f = r[0].find("\"frame\":");
            frame = f == std::string::npos ? -1 : atol(r[0].c_str() + f + 8);
            if (frame > last)
                break;
            if (frame < first || got.count(frame))
                continue;
            Shot &s = got[frame];
            const size_t hex = r[1].find("\"hex\":\"");
            s.shown = hex == std::string::npos ? "" : r[1].substr(hex + 7, 16);
            s.at0 = load_png(reply_path(r[2]));
            s.at5 = load_png(reply_path(r[3]));
            EXPECT_FALSE(s.at0.px.empty()) << r[2];
            EXPECT_FALSE(s.at5.px.empty()) << r[3];
        }
        // The module's first performance summary comes after 60 frames.
        while (g.frame() >= 0 && g.frame() < 64)
            usleep(20000);
        g.ask("{\"cmd\":\"quit\"}");
        EXPECT_EQ(0, g.wait()) << slurp(dir / "err.txt");
        return got;
    }

    // The self-check compared the module's plain reconstruction with the
    // engine's picture and found no differing pixel.
    void expect_self_check_clean()
    {
        const std::string perf = slurp(dir / "perf.log");
        EXPECT_NE(std::string::npos, perf.find(" checkpx 0 ")) << perf;
        for (size_t at = perf.find(" checkpx "); at != std::string::npos; at = perf.find(" checkpx ", at + 1))
            EXPECT_EQ(0, atol(perf.c_str() + at + 9)) << perf;
        EXPECT_EQ(std::string::npos, perf.find("CHECK frame")) << perf;
    }
};

// The walker of the objects scene glides between the frames of its walk:
// the picture at phase 0.5 differs from phase 0 on its lines only; the
// meters, the other sprites and the background stand still. Ten sprites
// share the lines at Y 190: the engine shows eight of them, the module's
// picture all ten.
TEST_F(Sk2SceneWindows, ObjectsGlideWhereTheyMoveAndTenSpritesShareALine)
{
    const std::map<long, Shot> s = shots("DOWN", "", 16, 40);
    ASSERT_GT(s.size(), 8u);
    int gliding = 0;
    for (const auto &[frame, shot] : s) {
        bool differs = false;
        for (int row = 0; row < shot.at0.h; row++) {
            if (rows_equal(shot.at0, shot.at5, row))
                continue;
            differs = true;
            // The walker: lines 121-136, moved by at most 8 lines.
            EXPECT_TRUE(row >= row_of(113) && row <= row_of(144)) << "frame " << frame << " row " << row;
        }
        gliding += differs;
        EXPECT_EQ(10, sprite_cells_shown(shot.at0, 8)) << "frame " << frame;
    }
    // At scale 1 a glide of half a step often rounds to the same pixel.
    EXPECT_GT(gliding, (int)s.size() / 4);
    expect_self_check_clean();

    const std::map<long, Shot> engine = shots("DOWN", "", 16, 22, {"--plain", "1"});
    ASSERT_FALSE(engine.empty());
    for (const auto &[frame, shot] : engine)
        EXPECT_EQ(8, sprite_cells_shown(shot.at0, 0)) << "frame " << frame;
}

// The split scene's camera eases: between the frames of the walk the
// playfield is drawn part of the way on, the status bar above it stays.
TEST_F(Sk2SceneWindows, SplitPlayfieldEasesUnderAStillStatusBar)
{
    const std::map<long, Shot> s = shots("", "", 22, 50);
    ASSERT_GT(s.size(), 8u);
    int eased = 0;
    for (const auto &[frame, shot] : s) {
        // Sprite 0 (the split's hit) lies on lines 30-37, over the boundary.
        for (int row = 0; row < row_of(30); row++)
            EXPECT_TRUE(rows_equal(shot.at0, shot.at5, row)) << "frame " << frame << " row " << row;
        bool moved = false;
        for (int row = row_of(31); row < shot.at0.h; row++)
            moved |= !rows_equal(shot.at0, shot.at5, row);
        eased += moved;
    }
    EXPECT_GT(eased, (int)s.size() / 2);
    expect_self_check_clean();
}

// The shake scene swings the whole picture by 4 pixels every second frame;
// held still, every picture of the swing equals the picture at rest, and
// with nothing moving phase 0.5 equals phase 0.
TEST_F(Sk2SceneWindows, ShakeIsHeldAndARestingPictureStays)
{
    const std::map<long, Shot> s = shots("LEFT", "", 10, 62);
    ASSERT_GT(s.size(), 20u);
    // The hold starts with the swing's first step back: the swing's first
    // frame (X 104, SHOWN+0 $68) is a camera move like any other; from the
    // frame after it on, every frame's picture is the resting one (X 100,
    // $64), at every phase.
    const Shot *rest = nullptr;
    long swing = -1;
    for (const auto &[frame, shot] : s) {
        if (swing < 0 && shot.shown.substr(0, 2) == "68")
            swing = frame;
        if (swing < 0 && !rest)
            rest = &shot;
        if (frame != swing) {
            EXPECT_TRUE(shot.at0.px == shot.at5.px) << "frame " << frame << " X $" << shot.shown.substr(0, 2);
        }
    }
    ASSERT_TRUE(rest);
    ASSERT_GT(swing, 0) << "the scene did not swing";
    int swung = 0;
    for (const auto &[frame, shot] : s) {
        if (frame <= swing)
            continue;
        swung += shot.shown.substr(0, 2) == "68";
        EXPECT_TRUE(rest->at0.px == shot.at0.px) << "frame " << frame << " X $" << shot.shown.substr(0, 2);
    }
    EXPECT_GT(swung, 4);
    expect_self_check_clean();
}

// The palette scene flashes the backdrop to $30 on single frames: softened,
// the flash is dimmer than the engine's own picture of the same frame.
TEST_F(Sk2SceneWindows, SoftenedFlashIsDimmerThanTheRawFlash)
{
    // The raw flashes: frames much lighter than the frame before.
    auto flashes_in = [](const std::map<long, Shot> &raw) {
        std::vector<long> out;
        for (const auto &[frame, shot] : raw) {
            const auto before = raw.find(frame - 1);
            if (before != raw.end() && mean_light(shot.at0) >= mean_light(before->second.at0) + 100)
                out.push_back(frame);
        }
        return out;
    };
    // A client too slow for some frames (a loaded machine) misses them: the
    // scene runs alike every time, so a run is repeated, its frames added,
    // until a raw flash is there softened too, 60 s at most.
    std::map<long, Shot> soft, raw;
    auto softened = [&] {
        for (const long frame : flashes_in(raw))
            if (soft.count(frame))
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const long first = 36, last = 48;
    do {
        soft.merge(shots("A", "FlashSoften = 1\n", first, last));
        expect_self_check_clean();
        if (!softened() && raw.size() < (size_t)(last - first + 1))
            raw.merge(shots("A", "", first, last, {"--plain", "1"}));
    } while (!softened() && std::chrono::steady_clock::now() < deadline);
    int flashes = 0;
    for (const long frame : flashes_in(raw)) {
        const auto same = soft.find(frame);
        if (same == soft.end())
            continue;
        flashes++;
        EXPECT_LT(mean_light(same->second.at0), mean_light(raw.at(frame).at0) - 20) << "frame " << frame;
    }
    EXPECT_GT(flashes, 0) << soft.size() << " soft, " << raw.size() << " raw frames";
}

// The water scene cycles three colours every 6 frames. With the colour
// fade each change is drawn gradually, through the pictures between the
// frames; with the flowing colours still, the water keeps one colour.
TEST_F(Sk2SceneWindows, ColourCycleFadesGraduallyAndStillWaterStays)
{
    // Line 40 (sub-palette 1, the cycling one), one tile's columns: the
    // colours each column takes over the frames and their phases.
    const int row = row_of(40);
    auto most_colours = [&](const std::map<long, Shot> &s) {
        size_t most = 0;
        for (int c = 0; c < 8; c++) {
            std::set<uint32_t> seen;
            for (const auto &[frame, shot] : s) {
                seen.insert(shot.at0.px[(size_t)row * shot.at0.w + 96 + c]);
                seen.insert(shot.at5.px[(size_t)row * shot.at5.w + 96 + c]);
            }
            most = std::max(most, seen.size());
        }
        return most;
    };
    const std::map<long, Shot> fading = shots("B", "FlowingColours = 0\nColourFade = 1\n", 22, 50);
    ASSERT_GT(fading.size(), 8u);
    expect_self_check_clean();
    // The game's three colours, and steps between them.
    EXPECT_GT(most_colours(fading), 4u);
    int between = 0;
    for (const auto &[frame, shot] : fading)
        between += shot.at0.px != shot.at5.px;
    EXPECT_GT(between, 2);

    const std::map<long, Shot> still = shots("B", "FlowingColours = 2\n", 62, 80);
    ASSERT_GT(still.size(), 8u);
    expect_self_check_clean();
    EXPECT_EQ(1u, most_colours(still));
}

} // namespace
