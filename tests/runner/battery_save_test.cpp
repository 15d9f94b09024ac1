#include "cyc_runner.h"
#include "fake_machine_battery.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace
{

struct BatterySave : ::testing::Test {
    TempDir dir;
    std::string path = dir / "game.sav";
    void SetUp() override
    {
        fake_battery[0].assign(8192, 0);
        for (size_t i = 0; i < 8192; i++)
            fake_battery[0][i] = (uint8_t)(i * 7 + 1);
        fake_battery[1].assign(256, 0x5A);
        fake_battery_refuse_load = fake_battery_refuse_save = 0;
    }
    void TearDown() override
    {
        fake_battery[0].clear();
        fake_battery[1].clear();
        fake_battery_refuse_load = fake_battery_refuse_save = 0;
        cyc_file_atomic_fail_step = 0;
    }
};

TEST_F(BatterySave, RoundTripsEachSlotAsRawBytes)
{
    for (uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        std::vector<uint8_t> saved = fake_battery[slot];
        ASSERT_EQ(1, cyc_save_write(path.c_str(), slot));
        EXPECT_EQ(std::string(saved.begin(), saved.end()), slurp(path));
        std::fill(fake_battery[slot].begin(), fake_battery[slot].end(), 0);
        ASSERT_EQ(1, cyc_save_load(path.c_str(), slot));
        EXPECT_EQ(saved, fake_battery[slot]);
    }
}

TEST_F(BatterySave, MissingFileLoadsAsSuccessAndLeavesTheSlot)
{
    std::vector<uint8_t> before = fake_battery[0];
    EXPECT_EQ(1, cyc_save_load((dir / "none.sav").c_str(), 0));
    EXPECT_EQ(before, fake_battery[0]);
}

TEST_F(BatterySave, RefusesFilesThatAreNotExactlyTheSlotSize)
{
    std::vector<uint8_t> before = fake_battery[0];
    for (size_t size : {8191u, 8193u, 0u, 16384u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\x11');
        spit(path, bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, cyc_save_load(path.c_str(), 0));
        EXPECT_EQ("invalid save " + path + ": expected exactly 8192 bytes\n", testing::internal::GetCapturedStderr());
        EXPECT_EQ(before, fake_battery[0]);
        EXPECT_EQ(bytes, slurp(path));
    }
}

TEST_F(BatterySave, LoadRefusals)
{
    spit(path, std::string(8192, '\x22'));
    fake_battery_refuse_load = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_load(path.c_str(), 0));
    EXPECT_EQ("invalid save " + path + ": expected exactly 8192 bytes\n", testing::internal::GetCapturedStderr());

    std::string inside = path + "/x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_load(inside.c_str(), 0));
    EXPECT_EQ("cannot read save " + inside + ": a part of the path is not a folder\n",
              testing::internal::GetCapturedStderr());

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
        EXPECT_EQ(1u, dir.names().size());
    }
    // No slot: nothing to write, nothing said.
    fake_battery_refuse_save = 0;
    cyc_file_atomic_fail_step = 0;
    fake_battery[1].clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, cyc_save_write(path.c_str(), 1));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

} // namespace
