// Save-state files: written atomically (a failed write keeps the previous
// file and leaves no temporary), read with the size checked first.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cyc_state.h"
#include "file_io.h"
#include "state_machine.h"
#include "temp_dir.h"

namespace
{

// Gives "" when the save worked and the call's message when it did not, so one comparison covers
// both and a failure prints the reason. The text is copied into the returned string before the
// local buffer goes away.
std::string save(const std::string &path)
{
    char error[256] = "";
    return cyc_state_save_file(path.c_str(), error, sizeof error) ? "" : error;
}

std::string load(const std::string &path)
{
    char error[256] = "";
    return cyc_state_load_file(path.c_str(), error, sizeof error) ? "" : error;
}

TEST(StateFiles, SavedFileLoadsBack)
{
    ASSERT_TRUE(state_demo_boot());
    state_run_frames(5);
    TempDir dir;
    ASSERT_EQ("", save(dir / "s.state"));
    const std::vector<uint8_t> image = state_image();
    EXPECT_EQ(std::string(image.begin(), image.end()), slurp(dir / "s.state"));
    // Three more frames move the machine off the saved point. Without them the comparison after
    // the load would pass even if the load did nothing.
    state_run_frames(3);
    ASSERT_EQ("", load(dir / "s.state"));
    EXPECT_EQ(image, state_image());
    EXPECT_EQ(std::vector<std::string>{"s.state"}, dir.names());
}

TEST(StateFiles, FailedWritesKeepThePreviousFile)
{
    ASSERT_TRUE(state_demo_boot());
    TempDir dir;
    const std::string path = dir / "s.state";
    spit(path, "previous");
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        // The step is a global, so it goes back to 0 right after the save. Left set, it would
        // carry into the saves further down, which must fail for reasons of their own.
        cyc_file_atomic_fail_step = step;
        EXPECT_EQ("cannot write the save state file", save(path));
        cyc_file_atomic_fail_step = 0;
        EXPECT_EQ("previous", slurp(path));
        EXPECT_EQ(std::vector<std::string>{"s.state"}, dir.names());
    }
    EXPECT_EQ("cannot write the save state file", save(dir / "missing/s.state"));
    // A path longer than any buffer is refused, not cut to another name.
    const std::string long_path = dir / std::string(5000, 'a');
    EXPECT_EQ("cannot write the save state file", save(long_path));
    EXPECT_EQ(std::vector<std::string>{"s.state"}, dir.names());
}

TEST(StateFiles, UnreadableFiles)
{
    ASSERT_TRUE(state_demo_boot());
    const std::vector<uint8_t> before = state_image();
    TempDir dir;
    spit(dir / "empty", "");
    spit(dir / "short", "CYCSTATE");
    spit(dir / "big", "");
    // Stretches the empty file to one byte past the limit without writing that much data.
    ASSERT_EQ(0, truncate((dir / "big").c_str(), (off_t)CYC_STATE_FILE_LIMIT + 1));
    // "short" holds 8 readable bytes, so the read succeeds and the refusal comes from the image
    // loader, whose header alone takes 32 bytes.
    const std::pair<std::string, const char *> cases[] = {
        {dir / "missing", "no save state there"},         {dir / "empty", "cannot read the save state file"},
        {dir / "big", "cannot read the save state file"}, {dir.path, "cannot read the save state file"},
        {"/dev/zero", "cannot read the save state file"}, {dir / "short", "not a save state"},
    };
    for (const auto &[path, message] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(message, load(path));
    }
    EXPECT_EQ(before, state_image());
}

} // namespace
