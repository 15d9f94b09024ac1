#include "cyc_runner.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool has_temp_files(const TempDir &dir)
{
    for (auto &n : dir.names())
        if (n.find(".tmp-") != std::string::npos)
            return true;
    return false;
}

std::string temp_name(const std::string &target, unsigned n)
{
    return target + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(n);
}

struct FailStepReset {
    ~FailStepReset()
    {
        cyc_file_atomic_fail_step = 0;
    }
};

TEST(AtomicWrite, ReplacesTargetWithOwnerOnlyFileAndLeavesNoTemporary)
{
    TempDir dir;
    std::string target = dir / "game.sav";
    spit(target, "old contents");
    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "new", 3));
    EXPECT_EQ("new", slurp(target));
    struct stat st;
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777); // the temporary's mode survives the rename
    EXPECT_FALSE(has_temp_files(dir));

    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "", 0));
    EXPECT_EQ("", slurp(target));
}

TEST(AtomicWrite, FailureAtAnyStepKeepsThePreviousFile)
{
    FailStepReset reset;
    const char *steps[] = {"", "write", "flush", "fsync", "rename"};
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(steps[step]);
        TempDir dir;
        std::string target = dir / "game.sav";
        spit(target, "previous");
        cyc_file_atomic_fail_step = step;
        EXPECT_EQ(0, cyc_file_write_atomic(target.c_str(), "replacement", 11));
        EXPECT_EQ("previous", slurp(target));
        EXPECT_EQ(1u, dir.names().size());
    }
}

TEST(AtomicWrite, RealSystemFailuresLeaveNothingBehind)
{
    TempDir dir;
    // No such folder: the temporary cannot be created.
    EXPECT_EQ(0, cyc_file_write_atomic((dir / "missing/game.sav").c_str(), "x", 1));
    EXPECT_TRUE(dir.names().empty());
    // A folder in the way: the rename fails after the data was synced.
    std::string target = dir / "folder";
    ASSERT_EQ(0, mkdir(target.c_str(), 0755));
    EXPECT_EQ(0, cyc_file_write_atomic(target.c_str(), "x", 1));
    EXPECT_EQ(std::vector<std::string>{"folder"}, dir.names());
}

TEST(AtomicWrite, SkipsStaleTemporariesAndGivesUpAfterAHundred)
{
    TempDir dir;
    std::string target = dir / "game.sav";
    spit(temp_name(target, 0), "stale");
    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "ok", 2));
    EXPECT_EQ("ok", slurp(target));
    EXPECT_EQ("stale", slurp(temp_name(target, 0)));

    for (unsigned n = 1; n < 100; n++)
        spit(temp_name(target, n), "stale");
    EXPECT_EQ(0, cyc_file_write_atomic(target.c_str(), "lost", 4));
    EXPECT_EQ("ok", slurp(target));
    EXPECT_EQ(101u, dir.names().size());
}

TEST(ReadAll, ReportsSizeAndTellsMissingFromUnreadable)
{
    TempDir dir;
    spit(dir / "data.bin", std::string("ab\0c", 4));
    spit(dir / "empty", "");
    size_t size = 99;
    int not_found = 7;

    uint8_t *buf = cyc_file_read_all((dir / "data.bin").c_str(), &size, &not_found);
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, not_found);
    EXPECT_EQ(0, memcmp(buf, "ab\0c", 4));
    free(buf);

    buf = cyc_file_read_all((dir / "empty").c_str(), &size, &not_found);
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(0u, size);
    free(buf);

    EXPECT_EQ(nullptr, cyc_file_read_all((dir / "none").c_str(), &size, &not_found));
    EXPECT_EQ(1, not_found);
    EXPECT_EQ(nullptr, cyc_file_read_all((dir / "data.bin/x").c_str(), &size, &not_found));
    EXPECT_EQ(0, not_found);
}

TEST(SaveSameFile, ResolvesLinksDotsAndFilesNotYetWritten)
{
    TempDir dir;
    std::string rom = dir / "game.nes";
    spit(rom, "rom");
    ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0755));
    ASSERT_EQ(0, symlink(rom.c_str(), (dir / "link.nes").c_str()));
    struct Case {
        std::string other;
        int expected;
    } cases[] = {
        {rom, 0},
        {dir / "link.nes", 0},
        {dir / "sub/../game.nes", 0},
        {dir / "sub/../game.sav", 1},  // not written yet, resolved through its folder
        {dir / "missing/game.sav", 0}, // folder does not exist
        {dir / "sub", 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(c.expected, cyc_save_same_file(rom.c_str(), c.other.c_str()));
        EXPECT_EQ(c.expected, cyc_save_same_file(c.other.c_str(), rom.c_str()));
    }
}

TEST(SaveDefaultPath, SavesFolderBesideTheProgram)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string saves = std::string(exe, strrchr(exe, '/')) + "/saves";
    struct Case {
        const char *image, *ext, *name;
    } cases[] = {
        {"roms/game.v1.nes", "sav", "game.v1.sav"},
        {"C:\\roms\\Disk.fds", "fdssave", "Disk.fdssave"},
        {"/a.b/plain", "sav", "plain.sav"},
        {"game.nes", "sav", "game.sav"},
    };
    for (auto &c : cases) {
        char out[1024];
        ASSERT_EQ(1, cyc_save_default_path(c.image, c.ext, out)) << c.image;
        EXPECT_EQ(saves + "/" + c.name, out);
    }
    struct stat st;
    EXPECT_EQ(0, stat(saves.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    char out[1024];
    std::string long_name(1100, 'x');
    EXPECT_EQ(0, cyc_save_default_path(long_name.c_str(), "sav", out));
}

} // namespace
