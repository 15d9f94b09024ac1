/*
 * Checks that the battery memory of a fake machine reaches a save file and comes back unchanged,
 * first through direct write and load calls and then through the autosaver of a windowed run. The
 * memory lives in the global fake_battery, which the fixture fills before each test and the tests
 * compare with the file's bytes. An autosave run goes from start through numbered ticks to finish;
 * a tick may hand the memory to a writer thread, whose progress is read back as counts. The
 * switches that make the machine or the file writer fail are globals too, so teardown has to reset
 * them.
 */
#include "cyc_runner.h"
#include "fake_machine_battery.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace
{

struct BatterySave : ::testing::Test {
    TempDir dir;
    // Members are built in the order they are declared, so dir has to stay above path.
    std::string path = dir / "game.sav";
    void SetUp() override
    {
        fake_battery[0].assign(8192, 0);
        // The step of 7 makes neighbouring bytes differ, and the values wrap at 256: byte 36 is
        // 253 and byte 37 is 4. Shifted or shortened data therefore does not compare equal.
        for (size_t i = 0; i < 8192; i++)
            fake_battery[0][i] = (uint8_t)(i * 7 + 1);
        // The second slot has another size, so a test that uses both shows that the length comes
        // from the slot.
        fake_battery[1].assign(256, 0x5A);
        fake_battery_refuse_load = fake_battery_refuse_save = 0;
    }
    void TearDown() override
    {
        // An empty vector stands for a slot without nonvolatile storage; some tests clear a slot
        // themselves to get that case.
        fake_battery[0].clear();
        fake_battery[1].clear();
        fake_battery_refuse_load = fake_battery_refuse_save = 0;
        // A fail step left set would make writes in later tests fail, and SetUp does not reset it.
        cyc_file_atomic_fail_step = 0;
    }
};

TEST_F(BatterySave, RoundTripsEachSlotAsRawBytes)
{
    // Both slots use the same path, so the 256 bytes of slot 1 must replace the 8192 of slot 0
    // completely; any remainder would show in the comparison.
    for (uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        std::vector<uint8_t> saved = fake_battery[slot];
        ASSERT_EQ(1, cyc_save_write(path.c_str(), slot));
        EXPECT_EQ(std::string(saved.begin(), saved.end()), slurp(path));
        // Zeroing the slot first means that the equality below can only come from the load.
        std::fill(fake_battery[slot].begin(), fake_battery[slot].end(), 0);
        ASSERT_EQ(1, cyc_save_load(path.c_str(), slot));
        EXPECT_EQ(saved, fake_battery[slot]);
    }
}

TEST_F(BatterySave, MissingFileLoadsAsSuccessAndLeavesTheSlot)
{
    std::vector<uint8_t> before = fake_battery[0];
    // The result is 1 here as it is after a real load, so a caller cannot tell the two apart by
    // it.
    EXPECT_EQ(1, cyc_save_load((dir / "none.sav").c_str(), 0));
    EXPECT_EQ(before, fake_battery[0]);
}

TEST_F(BatterySave, RefusesFilesThatAreNotExactlyTheSlotSize)
{
    std::vector<uint8_t> before = fake_battery[0];
    // One byte too few, one too many, an empty file and twice the size: an empty file is refused,
    // unlike a missing one.
    for (size_t size : {8191u, 8193u, 0u, 16384u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\x11');
        spit(path, bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, cyc_save_load(path.c_str(), 0));
        EXPECT_EQ("invalid save " + path + ": expected exactly 8192 bytes\n", testing::internal::GetCapturedStderr());
        EXPECT_EQ(before, fake_battery[0]);
        // A refused file is left as it was on disk.
        EXPECT_EQ(bytes, slurp(path));
    }
}

TEST_F(BatterySave, LoadRefusals)
{
    spit(path, std::string(8192, '\x22'));
    // The file has the right size here and the machine is what refuses, yet the message is the
    // same as for a wrong size.
    fake_battery_refuse_load = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_load(path.c_str(), 0));
    EXPECT_EQ("invalid save " + path + ": expected exactly 8192 bytes\n", testing::internal::GetCapturedStderr());

    // path is a regular file, so it cannot serve as a folder. This is reported as a read error and
    // does not pass for a missing file, which would load as success.
    std::string inside = path + "/x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_load(inside.c_str(), 0));
    EXPECT_EQ("cannot read save " + inside + ": a part of the path is not a folder\n",
              testing::internal::GetCapturedStderr());

    // The file still has a valid size, so what fails now is the slot, and the message names the
    // region instead of the path.
    fake_battery[0].clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_load(path.c_str(), 0));
    EXPECT_EQ("save region 0 has no nonvolatile storage\n", testing::internal::GetCapturedStderr());
}

TEST_F(BatterySave, FailedWriteRetainsThePreviousFile)
{
    spit(path, "previous");
    struct Case {
        const char *what;
        int refuse_save, fail_step;
        const char *reason;
    } cases[] = {{"machine refuses", 1, 0, "the machine did not hand the memory over"},
                 {"rename fails", 0, 4, "Input/output error"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_battery_refuse_save = c.refuse_save;
        cyc_file_atomic_fail_step = c.fail_step;
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, cyc_save_write(path.c_str(), 0));
        EXPECT_EQ("[cyc run] " + path + ": " + c.reason + "\ncannot write save " + path + "; previous file retained\n",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ("previous", slurp(path));
        // A single name in the folder means that the failed attempt left no temporary file behind.
        EXPECT_EQ(1u, dir.names().size());
    }
    // No slot: nothing to write, nothing said.
    fake_battery_refuse_save = 0;
    cyc_file_atomic_fail_step = 0;
    fake_battery[1].clear();
    testing::internal::CaptureStderr();
    // Writing a slot without storage is a success, while loading one is refused.
    EXPECT_EQ(0, cyc_save_write(path.c_str(), 1));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

// The saver of a windowed run, tick by tick; the writer thread's results
// are waited for with a bound.
struct BatteryAutosave : BatterySave {
    void TearDown() override
    {
        // Finish comes before the base teardown because that clears the memory the saver works on.
        // The 0 asks for no last write. Tests that already finished get here too, so a second
        // finish has to be harmless.
        cyc_battery_autosave_finish(0);
        BatterySave::TearDown();
    }
    static uint32_t handed()
    {
        uint32_t h, w, f;
        cyc_battery_autosave_counts(&h, &w, &f);
        return h;
    }
    // True once the thread has written and failed exactly that many.
    static bool settled(uint32_t written, uint32_t failed)
    {
        // At most 500 waits of 10 ms, about five seconds, so a stuck thread fails the test instead
        // of hanging it.
        for (int i = 0; i < 500; i++) {
            uint32_t h, w, f;
            cyc_battery_autosave_counts(&h, &w, &f);
            // Stops as soon as enough results are in and then compares each count, so a write that
            // failed where a success was expected gives false at once.
            if (w + f >= written + failed)
                return w == written && f == failed;
            usleep(10000);
        }
        return false;
    }
    static std::string slot0()
    {
        return std::string(fake_battery[0].begin(), fake_battery[0].end());
    }
};

TEST_F(BatteryAutosave, SavesAfterSixtyQuietTicksOrAtTheLatestAfterTheLimit)
{
    // The hand-over comes 60 quiet ticks after the last change: 1 + 60 = 61 and 10 + 60 = 70.
    // Memory that never rests is handed over 3600 ticks after its first change, at 3601. The
    // undone change matches the saved bytes again on tick 2, so nothing is due.
    struct Case {
        const char *what;
        std::function<void(int tick)> game; // what the game does on a tick
        int saved_at;                       // tick of the hand-over; 0 never
    } cases[] = {
        {"one change, then quiet", [](int t) { fake_battery[0][5] += t == 1; }, 61},
        {"changes on ten ticks", [](int t) { fake_battery[0][6] += t <= 10; }, 70},
        {"a change on every tick", [](int t) { fake_battery[0][7] = (uint8_t)(2 * t + 1); }, 3601},
        {"a change undone on the next tick", [](int t) { fake_battery[0][8] ^= t == 1 || t == 2; }, 0},
        {"rewritten with the same bytes", [](int) { fake_battery[0][9] = fake_battery[0][9]; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Called again by hand because each case alters the memory that the fixture filled only
        // once.
        SetUp();
        // The file starts out equal to the memory, so only the changes made by the case can call
        // for a save.
        spit(path, slot0());
        ASSERT_EQ(1, cyc_battery_autosave_start(path.c_str(), nullptr));
        int saved_at = 0;
        std::string at_hand_over;
        for (int t = 1; t <= 3700 && !saved_at; t++) {
            c.game(t);
            cyc_battery_autosave_tick(t);
            // Relies on start setting the counts back to 0; a count left from the previous case
            // would end this loop on tick 1.
            if (handed()) {
                saved_at = t;
                // Taken in the same tick, before the game can change the memory again; the file
                // must later hold exactly these bytes.
                at_hand_over = slot0();
            }
        }
        EXPECT_EQ(c.saved_at, saved_at);
        EXPECT_TRUE(settled(saved_at ? 1 : 0, 0));
        if (saved_at) {
            EXPECT_EQ(at_hand_over, slurp(path));
        }
        EXPECT_EQ(1, cyc_battery_autosave_finish(1));
        EXPECT_EQ(slot0(), slurp(path));
    }
}

// A run that changes nothing leaves the file as it was, time included; a
// missing file is made at the end of a played run only.
TEST_F(BatteryAutosave, NothingChangedWritesNothing)
{
    spit(path, slot0());
    // A time far in the past makes any rewrite visible, even one with identical bytes.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), old, 0));
    ASSERT_EQ(1, cyc_battery_autosave_start(path.c_str(), nullptr));
    // 200 ticks are more than three quiet waits of 60, so a save that ignored the lack of changes
    // would have come up.
    for (int t = 1; t <= 200; t++)
        cyc_battery_autosave_tick(t);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, cyc_battery_autosave_finish(1));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(1000000000, st.st_mtim.tv_sec);

    for (int write_last : {0, 1}) {
        SCOPED_TRACE(write_last);
        const std::string fresh = dir / ("fresh" + std::to_string(write_last) + ".sav");
        ASSERT_EQ(1, cyc_battery_autosave_start(fresh.c_str(), nullptr));
        cyc_battery_autosave_tick(1);
        EXPECT_EQ(1, cyc_battery_autosave_finish(write_last));
        EXPECT_EQ(write_last ? slot0() : "", slurp(fresh));
    }
}

// A write that fails keeps the previous file and is tried again after the
// next quiet wait; one that fails at the end makes the finish fail.
TEST_F(BatteryAutosave, FailedWriteIsRetriedAndTheFileKept)
{
    // The folder is not created yet, which is what makes the first write fail.
    const std::string folder = dir / "saves";
    const std::string save = folder + "/game.sav";
    ASSERT_EQ(1, cyc_battery_autosave_start(save.c_str(), nullptr));
    int t = 0;
    fake_battery[0][1] ^= 0xFF;
    testing::internal::CaptureStderr();
    while (handed() < 1)
        cyc_battery_autosave_tick(++t);
    EXPECT_EQ(61, t);
    // The failure has to be settled before the folder is made, or a slow thread could still
    // succeed. It also has to be known by the next tick for the count below to hold.
    ASSERT_TRUE(settled(0, 1));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("cannot write save " + save + "; previous file retained\n"));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    while (handed() < 2)
        cyc_battery_autosave_tick(++t);
    // Ticks 62 to 121 are the sixty quiet ones. In the first wait the change itself took up tick
    // 1, so ticks 2 to 61 were counted.
    EXPECT_EQ(61 + 60, t); // the failure is seen at tick 62, which counts as quiet
    ASSERT_TRUE(settled(1, 1));
    EXPECT_EQ(slot0(), slurp(save));
    EXPECT_EQ(std::vector<std::string>{"game.sav"}, TempDir::names_in(folder));

    fake_battery[0][2] ^= 0xFF;
    cyc_battery_autosave_tick(++t);
    // One tick has seen the change but the quiet wait is not over, so the write falls to finish,
    // which now has no folder to write into.
    std::filesystem::remove_all(folder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_battery_autosave_finish(1));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("cannot write save " + save));
}

} // namespace
