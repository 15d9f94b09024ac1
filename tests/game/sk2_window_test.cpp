// The module in a windowed run (Xvfb, SDL's software renderer): the split
// scene's game program at 240 pictures a second on the second core shows
// in-between pictures drawn by sk2_picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
    const std::vector<std::string> env =
        this->env({"CYC_PACING_LOG=" + dir / "ib.log", "SK2_PERF_LOG=" + dir / "perf.log", "CYC_PIN=0"});
    // The scene has no battery RAM: nothing is saved, and --save-file would
    // be refused.
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/present_split.nes";
    const ProgramResult r = run_program(CYC_GAME_SPLIT_EXE,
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
    // The module drew them: smooth pictures in its summary lines.
    const std::string perf = slurp(dir / "perf.log");
    EXPECT_NE(std::string::npos, perf.find(" rate 240\n")) << perf;
    EXPECT_EQ(std::string::npos, perf.find("present smooth 0 ")) << perf;
}

} // namespace
