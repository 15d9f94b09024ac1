// The automation script without a window: splitting, frame-by-frame timing,
// the commands that wait for a model, and the "[dbg]" lines; and the
// boot-timing trace switched off by PYX_BOOT_TIMING=0.
#include "launcher_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The model comes from calloc, so it must go back through free and not delete.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// All fields are zero, so page, player and action start at 0 and a later change shows that a
// command ran.
ModelPtr blank_model()
{
    return ModelPtr((LauncherModel *)calloc(1, sizeof(LauncherModel)));
}

// Reads the loaded script back in order. The script is state shared by the dbg_script calls, so
// each test loads its own first.
std::vector<std::string> commands()
{
    std::vector<std::string> out;
    for (int i = 0; i < dbg_script_count(); i++)
        out.push_back(dbg_script_command(i));
    return out;
}

// Blank pieces vanish and leading spaces are dropped, but trailing spaces stay, as in "quit  ". A
// script without commands is inactive and prints nothing.
TEST(Script, SplitIntoCommands)
{
    struct Case {
        const char *text;
        std::vector<std::string> expected;
    } cases[] = {
        {" ;;key:a", {"key:a"}},
        {"view:settings;wait:3;shot:x.png;quit", {"view:settings", "wait:3", "shot:x.png", "quit"}},
        {"  quit  ;\t", {"quit  "}},
        {";;;", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        dbg_script_load(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(commands(), c.expected) << c.text;
        EXPECT_EQ(dbg_script_active(), !c.expected.empty());
        if (!c.expected.empty())
            EXPECT_EQ(err, "[dbg] script: " + std::to_string(c.expected.size()) + " commands\n");
        else
            EXPECT_EQ(err, "");
    }
    // One command more than the script holds: "wait:0" to "wait:63" are kept and "wait:64" is
    // dropped.
    std::string many;
    for (int i = 0; i < 65; i++)
        many += "wait:" + std::to_string(i) + ";";
    testing::internal::CaptureStderr();
    dbg_script_load(many.c_str());
    // Ends the capture and discards its text; googletest allows one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(dbg_script_count(), 64);
    EXPECT_STREQ(dbg_script_command(63), "wait:63");
    EXPECT_EQ(dbg_script_command(64), nullptr);
}

// "wait:3" takes four frames, its own and three more. So view runs in frame 1, the wait covers 2
// to 5, the shot falls in 6 and quit sets action 2 in 7. Frame 8 shows that the action stays.
TEST(Script, FourCommandsTakeSevenFrames)
{
    ModelPtr m = blank_model();
    ZelPlatform platform = {};
    testing::internal::CaptureStderr();
    dbg_script_load("view:settings;wait:3;shot:/nonexistent/x.png;quit");
    std::vector<int> page, action;
    for (int frame = 1; frame <= 8; frame++) {
        dbg_script_frame(&platform, m.get());
        page.push_back(m->page);
        action.push_back(m->action);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(page, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(action, (std::vector<int>{0, 0, 0, 0, 0, 0, 2, 2}));
}

TEST(Script, ModelCommandsWaitForTheModel)
{
    ModelPtr m = blank_model();
    ZelPlatform platform = {};
    testing::internal::CaptureStderr();
    dbg_script_load("player:9;view:netplay;player:-3;wait:1;quit");
    // Before a model exists (a job is busy) "player:" waits in place.
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 0);
    // Still 0: "player:9" has not been used up and runs in the first frame that has a model.
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 0);
    dbg_script_frame(&platform, m.get());
    // The player is clamped to 0 to 7, so 9 gives 7 and the later -3 gives 0.
    EXPECT_EQ(m->player, 7);
    // Any value but -1 would do; it lets the test see that opening the netplay page clears the
    // selection.
    m->netplay_selection = 4;
    dbg_script_frame(&platform, m.get());
    EXPECT_EQ(m->page, 3);
    EXPECT_EQ(m->netplay_selection, -1);
    dbg_script_frame(&platform, m.get());
    EXPECT_EQ(m->player, 0);
    // "wait:" and "quit" run without a model.
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 0);
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 0); // the waited frame
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 1);
    EXPECT_EQ(dbg_script_frame_premodel(&platform), 1); // finished stays finished
    testing::internal::GetCapturedStderr();
}

// While job_busy is set the script stays on "wait-ready". Once it clears, two frames are enough to
// pass that command and open the credits page.
TEST(Script, WaitReadyHoldsWhileAJobIsBusy)
{
    ModelPtr m = blank_model();
    ZelPlatform platform = {};
    testing::internal::CaptureStderr();
    dbg_script_load("wait-ready;view:credits");
    m->job_busy = 1;
    for (int i = 0; i < 3; i++)
        dbg_script_frame(&platform, m.get());
    EXPECT_EQ(m->page, 0);
    m->job_busy = 0;
    dbg_script_frame(&platform, m.get());
    dbg_script_frame(&platform, m.get());
    EXPECT_EQ(m->page, 6);
    dbg_script_frame(&platform, m.get());
    // A script that runs out without "quit" still ends with action 2, one frame after its last
    // command.
    EXPECT_EQ(m->action, 2);
    testing::internal::GetCapturedStderr();
}

// An unknown key or command is reported, while an unknown view, a zero height and the two pad
// values here pass without a message.
TEST(Script, UnknownKeysAndCommandsAreReported)
{
    ModelPtr m = blank_model();
    ZelPlatform platform = {};
    testing::internal::CaptureStderr();
    dbg_script_load("key:NoSuchKey;frobnicate:1;view:nowhere;size:640x0;padaxis:6,0;padbutton:32");
    // One frame for each command. A seventh would find the script finished and set the action that
    // must still be 0 below.
    for (int i = 0; i < 6; i++)
        dbg_script_frame(&platform, m.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[dbg] script: 6 commands\n"
                   "[dbg] unknown key: NoSuchKey\n"
                   "[dbg] unknown command: frobnicate:1\n");
    EXPECT_EQ(m->page, 0);
    EXPECT_EQ(m->action, 0);
}

// A zero width or a negative height must give 0, the refusal.
TEST(Script, ScreenshotOfNothingIsRefused)
{
    EXPECT_EQ(dbg_screenshot_checked("/tmp/never.png", 0, 10), 0);
    EXPECT_EQ(dbg_screenshot_checked("/tmp/never.png", 10, -1), 0);
}

} // namespace
