// The product's launcher on a desktop with a window manager, driven with
// real X pointer events (xdotool): the first click in a newly opened
// launcher presses what it was made on. The pointer rests inside the area
// where the window opens, as when a player starts the game from a desktop.
// Coordinates are the launcher's own (its 1100 x 880 window).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../host/desktop.h"
#include "../runner/run_program.h"

namespace
{

class DesktopJourney : public DesktopTest
{
protected:
    TempDir dir;
    pid_t game = -1;
    std::string window;

    // The product on image, the pointer resting at the screen's centre; the
    // launcher window's id once it is mapped.
    void open_launcher(const std::string &image, const std::vector<std::string> &extra = {})
    {
        ASSERT_EQ(0, d->sh("xdotool mousemove 960 540"));
        std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "APPIMAGE=" + dir / "skarrow2.AppImage",
                                        "KORVANE_REPLAY_DIR=" + dir / "replays", "HOME=" + dir.path,
                                        "DISPLAY=" + d->x.display};
        env.insert(env.end(), extra.begin(), extra.end());
        game = spawn_visible(env, dir, PRODUCT_EXE, {image, "--exit-after", "60", "--save-file", dir / "game.sav"});
        ASSERT_GT(game, 0);
        ASSERT_EQ(0, d->sh(Desktop::find_window(game, " --name \" - Launcher\"") + " && echo $w > " + dir / "window.txt"));
        window = slurp(dir / "window.txt");
        while (!window.empty() && window.back() == '\n')
            window.pop_back();
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(0, d->sh("xdotool getwindowgeometry " + window + " | grep -q \"Geometry: 1100x880\""))
            << "the launcher opened at another size";
    }

    // Clicks at each point in turn (window coordinates), the pointer moved
    // there and pressed at once, then waits a little.
    void click(const std::vector<std::pair<int, int>> &points)
    {
        for (const auto &[x, y] : points)
            ASSERT_EQ(0, d->sh(click_at(x, y) + " && sleep 1"));
    }
    std::string click_at(int x, int y) const
    {
        return "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    }

    // The part of the screen in the box (window coordinates).
    Pixels shown(const Geometry &box) const
    {
        const std::string out = shell_output(d->run("xwininfo -id " + window, 10));
        auto value = [&](const char *key) {
            const size_t at = out.find(key);
            return at == std::string::npos ? -1 : atoi(out.c_str() + at + strlen(key));
        };
        Geometry g = box;
        g.x += value("Absolute upper-left X:");
        g.y += value("Absolute upper-left Y:");
        return crop(d->screen(), g);
    }
    // Clicks at the point, then waits until the box shows the click's
    // effect (a change), as a player looks before the next click: a click
    // on a part the launcher has not drawn yet, on a loaded machine, would
    // aim at what was there before. 20 s at most.
    void click_and_see(std::pair<int, int> at, const Geometry &box)
    {
        // Drawn there first (not one colour, as before the first frame).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Pixels before = shown(box);
        while ((before.px.empty() || std::count(before.px.begin(), before.px.end(), before.px[0]) == (long)before.px.size()) &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(50000);
            before = shown(box);
        }
        ASSERT_FALSE(before.px.empty());
        ASSERT_EQ(0, d->sh(click_at(at.first, at.second)));
        while (shown(box).px == before.px && std::chrono::steady_clock::now() < deadline)
            usleep(50000);
        ASSERT_NE(shown(box).px, before.px) << "no change at " << box.x << "," << box.y << " within 20 s";
    }

    // The product's exit code, or -1 after killing it past the limit.
    int finish(int seconds)
    {
        const int code = wait_code(game, seconds);
        game = -1;
        return code;
    }
    void TearDown() override
    {
        if (game > 0)
            finish(0);
    }

    std::string err() const
    {
        return slurp(dir / "err.txt");
    }
};

const std::pair<int, int> play = {970, 818}, settings = {1020, 47}, volume_down = {918, 206},
                          browse = {224, 583}, first_file = {275, 360}, use_file = {303, 708};

TEST_F(DesktopJourney, FirstClickOnPlayStartsTheGame)
{
    open_launcher(CYC_FIXTURE_DIR "/demo.nes");
    click({play});
    // --exit-after 60: the game ran its frames and ended by itself.
    EXPECT_EQ(finish(40), 0) << err();
}

TEST_F(DesktopJourney, FirstClickOnSettingsOpensTheSettingsTab)
{
    open_launcher(CYC_FIXTURE_DIR "/demo.nes");
    // Volume's "-" exists only on the settings tab; over the dashboard the
    // same point is empty.
    click({settings, volume_down, play});
    EXPECT_EQ(finish(40), 0) << err();
    EXPECT_NE(slurp(dir / "config.ini").find("\nVolume = 95\n"), std::string::npos) << slurp(dir / "config.ini");
}

TEST_F(DesktopJourney, AClickInTheBuiltInBrowserPicksAtOnce)
{
    // The browser opens on the folder of the image given, with its name in
    // the File field; the first row is the other copy.
    ASSERT_EQ(0, system(("mkdir -p '" + dir / "roms" + "' && cp '" CYC_FIXTURE_DIR "/demo.nes' '" +
                         dir / "roms/start.nes" + "' && cp '" CYC_FIXTURE_DIR "/demo.nes' '" + dir / "roms/chosen.nes" +
                         "'")
                            .c_str()));
    open_launcher(dir / "roms/start.nes", {"VANTRY_UI_BUILTIN_FILE_PICKER=1"});
    // Each click once the one before shows: the browser's first row over
    // the dashboard, the chosen name in its File field, the dashboard again.
    const Geometry first_row = {230, 372, 260, 22}, file_field = {270, 662, 600, 24};
    ASSERT_NO_FATAL_FAILURE(click_and_see(browse, first_row));
    ASSERT_NO_FATAL_FAILURE(click_and_see(first_file, file_field));
    ASSERT_NO_FATAL_FAILURE(click_and_see(use_file, first_row));
    click({play});
    EXPECT_EQ(finish(40), 0) << err();
    // The verified image PLAY started is remembered in rom.cfg.
    EXPECT_NE(slurp(dir / "rom.cfg").find("chosen.nes"), std::string::npos) << slurp(dir / "rom.cfg");
}

} // namespace
