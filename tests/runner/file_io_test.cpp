/*
 * Runs the atomic writer, the two file readers and the save path helpers against real files, links
 * and devices, and checks both what a call returns and what is left in a temporary folder. Write
 * failures are provoked through the global cyc_file_atomic_fail_step: 1 to 4 make the call return
 * 0, while 5 to 7 kill the process and are therefore set only in a forked child. The global
 * outlives a test, so it has to be 0 again before another test writes.
 */
#include "cyc_runner.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Builds the name the writer tries in this process: for game.sav, pid 4321 and n 0 it is
// game.sav.tmp-4321-0. Tests use it to occupy names in advance.
std::string temp_name(const std::string &target, unsigned n)
{
    return target + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(n);
}

// Clears the injected failure in a destructor, so it also happens when an ASSERT leaves the test
// early.
struct FailStepReset {
    ~FailStepReset()
    {
        cyc_file_atomic_fail_step = 0;
    }
};

// Permission bits with set-id and sticky bits, without the file type. A path that cannot be
// examined gives 0.
mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicWrite, ReplacesTargetKeepingItsModeAndLeavesNoTemporary)
{
    TempDir dir;
    std::string target = dir / "game.sav";
    spit(target, "old contents");
    // Under the common umask 022 a new file would get 0644, so 0640 shows that the old mode was
    // carried over.
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "new", 3));
    EXPECT_EQ("new", slurp(target));
    EXPECT_EQ(0640u, mode_of(target));
    EXPECT_FALSE(has_temp_files(dir));

    // Writing zero bytes is a valid request that empties the file.
    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "", 0));
    EXPECT_EQ("", slurp(target));

    // A new file gets what the umask gives an ordinary file.
    const mode_t mask = umask(022);
    // The mask can only be read by setting it, so the old one goes straight back. With 022 the
    // expected mode is 0666 & ~022 = 0644.
    umask(mask);
    ASSERT_EQ(1, cyc_file_write_atomic((dir / "new.sav").c_str(), "x", 1));
    EXPECT_EQ(0666u & ~mask, mode_of(dir / "new.sav"));
}

TEST(AtomicWrite, FailureAtAnyStepKeepsThePreviousFile)
{
    FailStepReset reset;
    // The empty first entry makes the index equal to the step number.
    const char *steps[] = {"", "write", "flush", "fsync", "rename"};
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(steps[step]);
        TempDir dir;
        std::string target = dir / "game.sav";
        spit(target, "previous");
        cyc_file_atomic_fail_step = step;
        EXPECT_EQ(0, cyc_file_write_atomic(target.c_str(), "replacement", 11));
        EXPECT_EQ("previous", slurp(target));
        // The one name left is game.sav, so the failed call has removed its temporary.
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

// A writer killed between creating its temporary and the rename (before
// the write, after it, after the sync) leaves the old file whole; the next
// write replaces it, keeps its mode and removes the dead writer's temporary.
TEST(AtomicWrite, KillBetweenCreateAndRenameThenASecondRun)
{
    const struct {
        int step;
        const char *when;
    } kills[] = {{5, "after the create"}, {6, "after the write"}, {7, "after the sync"}};
    for (const auto &k : kills) {
        SCOPED_TRACE(k.when);
        TempDir dir;
        const std::string target = dir / "game.sav";
        spit(target, "previous");
        ASSERT_EQ(0, chmod(target.c_str(), 0640));
        // The kill has to hit a process other than the test runner. The child also has its own
        // copy of the fail step, so the parent's stays 0 and needs no reset.
        const pid_t child = fork();
        if (child == 0) {
            cyc_file_atomic_fail_step = k.step;
            cyc_file_write_atomic(target.c_str(), "replacement", 11);
            // _exit also keeps a surviving child from running on through the rest of the test as a
            // second copy; the parent would then see a normal exit and fail the signal check.
            _exit(0); // not reached: the writer is killed
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ("previous", slurp(target));
        // temp_name() does not fit here, since it uses the pid of the calling process and this
        // file carries the child's.
        const std::string stale = target + ".tmp-" + std::to_string(child) + "-0";
        EXPECT_TRUE(std::filesystem::exists(stale));

        // waitpid has reaped the child, so its pid no longer belongs to a process when this write
        // meets the leftover.
        ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "second", 6));
        EXPECT_EQ("second", slurp(target));
        EXPECT_EQ(0640u, mode_of(target));
        EXPECT_EQ(std::vector<std::string>{"game.sav"}, dir.names());
    }
}

// The write goes through symbolic links to the file they name.
TEST(AtomicWrite, WritesThroughSymbolicLinks)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir((dir / "real").c_str(), 0755));
    spit(dir / "real/game.sav", "old");
    ASSERT_EQ(0, chmod((dir / "real/game.sav").c_str(), 0604));
    // Relative link targets are resolved from the folder holding the link, not the working
    // directory. So chain.sav leads to link.sav and on to real/game.sav.
    ASSERT_EQ(0, symlink("real/game.sav", (dir / "link.sav").c_str()));
    ASSERT_EQ(0, symlink("link.sav", (dir / "chain.sav").c_str()));
    ASSERT_EQ(0, symlink("real/new.sav", (dir / "dangling.sav").c_str()));
    ASSERT_EQ(0, symlink("loop.sav", (dir / "loop.sav").c_str()));

    ASSERT_EQ(1, cyc_file_write_atomic((dir / "chain.sav").c_str(), "new", 3));
    ASSERT_EQ(1, cyc_file_write_atomic((dir / "dangling.sav").c_str(), "made", 4));
    char reason[160] = "";
    EXPECT_EQ(0, cyc_file_write_atomic_ex((dir / "loop.sav").c_str(), "x", 1, reason, sizeof reason));
    EXPECT_STREQ("too many symbolic links", reason);
    // lstat looks at the link itself; a rename onto the link's own name would have turned it into
    // a regular file.
    for (const char *link : {"link.sav", "chain.sav", "dangling.sav"}) {
        struct stat st;
        ASSERT_EQ(0, lstat((dir / link).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ("new", slurp(dir / "real/game.sav"));
    EXPECT_EQ(0604u, mode_of(dir / "real/game.sav"));
    EXPECT_EQ("made", slurp(dir / "real/new.sav"));
    EXPECT_FALSE(has_temp_files(dir));
    // Just game.sav and new.sav: a temporary left beside the real file would be a third entry, in
    // a folder that the check on dir is not pointed at.
    EXPECT_EQ(2u, TempDir::names_in(dir / "real").size());

    // Places that are not files are never replaced.
    EXPECT_EQ(0, cyc_file_write_atomic_ex("/dev/null", "x", 1, reason, sizeof reason));
    EXPECT_STREQ("not a regular file", reason);
}

TEST(AtomicWrite, SkipsStaleTemporariesAndGivesUpAfterAHundred)
{
    TempDir dir;
    std::string target = dir / "game.sav";
    // This leftover carries the pid of the running test, unlike the dead child's above, and must
    // survive the write.
    spit(temp_name(target, 0), "stale");
    ASSERT_EQ(1, cyc_file_write_atomic(target.c_str(), "ok", 2));
    EXPECT_EQ("ok", slurp(target));
    EXPECT_EQ("stale", slurp(temp_name(target, 0)));

    // With number 0 still there, this takes all the names from 0 to 99. Number 1 is free to fill
    // because the successful write left no temporary.
    for (unsigned n = 1; n < 100; n++)
        spit(temp_name(target, n), "stale");
    EXPECT_EQ(0, cyc_file_write_atomic(target.c_str(), "lost", 4));
    EXPECT_EQ("ok", slurp(target));
    // The 100 temporaries and game.sav: the failed write neither added nor removed a file.
    EXPECT_EQ(101u, dir.names().size());
}

TEST(ReadAll, ReportsSizeAndTellsMissingFromUnreadable)
{
    TempDir dir;
    // The explicit length keeps the zero byte and the c after it; without it the string would end
    // at "ab".
    spit(dir / "data.bin", std::string("ab\0c", 4));
    spit(dir / "empty", "");
    // Neither 99 nor 7 is an expected result, so an output that was not set shows up.
    size_t size = 99;
    int not_found = 7;

    uint8_t *buf = cyc_file_read_all((dir / "data.bin").c_str(), &size, &not_found);
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, not_found);
    EXPECT_EQ(0, memcmp(buf, "ab\0c", 4));
    free(buf);

    buf = cyc_file_read_all((dir / "empty").c_str(), &size, &not_found);
    // An empty file still gives a buffer, so null is left to mean failure.
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(0u, size);
    free(buf);

    EXPECT_EQ(nullptr, cyc_file_read_all((dir / "none").c_str(), &size, &not_found));
    EXPECT_EQ(1, not_found);
    // Here the path runs through a regular file, which counts as unreadable and not as missing.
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
    // The expected value is 1 for two paths that are known to differ, and 0 both for the same file
    // and for a path that cannot be resolved, as under missing/.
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
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(c.expected, cyc_save_same_file(c.other.c_str(), rom.c_str()));
    }
}

TEST(SaveDefaultPath, SavesFolderBesideTheProgram)
{
    char exe[1024];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string saves = std::string(exe, strrchr(exe, '/')) + "/saves";
    // The folder part ends at the last slash of either kind, and only the last extension is
    // replaced: game.v1.nes becomes game.v1.sav. The dot in /a.b/plain belongs to the folder, so
    // the name just gains .sav.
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
    // The calls only asked for paths, yet the folder must exist afterwards.
    struct stat st;
    EXPECT_EQ(0, stat(saves.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    char out[1024];
    // 1100 characters cannot fit the 1024 byte buffer, and the result must be 0, not a shortened
    // path.
    std::string long_name(1100, 'x');
    EXPECT_EQ(0, cyc_save_default_path(long_name.c_str(), "sav", out));
}

// The checked reader over random files, folders, pipes, devices and links
// with random limits: it never blocks, never reads past the size it took,
// and its verdict follows from what the path is.
TEST(ReadChecked, FuzzedFilesAndLimits)
{
    TempDir dir;
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(7051);
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    ASSERT_EQ(0, mkdir((dir / "folder").c_str(), 0755));
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("fifo", (dir / "link-fifo").c_str()));
    ASSERT_EQ(0, symlink("gone", (dir / "link-gone").c_str()));
    ASSERT_EQ(0, symlink("folder", (dir / "link-folder").c_str()));
    ASSERT_EQ(0, symlink("file", (dir / "link-file").c_str()));
    for (int round = 0; round < 3000; round++) {
        // A third of the rounds ask for an empty file outright; the others take 0 to 39 bytes.
        std::string contents(pick(3) ? pick(40) : 0, '\0');
        for (char &c : contents)
            c = (char)rng();
        spit(dir / "file", contents);
        const std::string paths[] = {dir / "file", dir / "folder",    dir / "fifo",        dir / "link-fifo",
                                     dir / "gone", dir / "link-gone", dir / "link-folder", dir / "link-file",
                                     "/dev/zero",  "/dev/null",       dir / "file/x",      ""};
        const std::string &path = paths[pick(sizeof paths / sizeof paths[0])];
        // max is never below min. With min 10 and max 30, a file of 5 bytes is a size error and
        // one of 25 is read.
        const size_t min = pick(48), max = min + pick(48);
        // An impossible pointer as the start value shows whether a failing call really sets out to
        // null.
        uint8_t *out = (uint8_t *)1;
        size_t size = 12345;
        char reason[160] = "";
        const int status =
            cyc_file_read_checked(path.c_str(), min, max, "an image", &out, &size, reason, sizeof reason);

        struct stat st;
        // stat follows links, so link-gone counts as not existing and link-file is judged by the
        // file it names.
        const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
        SCOPED_TRACE(path + ": " + reason);
        // Both verdicts are allowed: a path through a regular file, such as file/x, is refused,
        // not missing.
        if (!exists) {
            EXPECT_TRUE(status == CYC_READ_MISSING || status == CYC_READ_REFUSED);
        } else if (!S_ISREG(st.st_mode)) {
            EXPECT_EQ(CYC_READ_REFUSED, status);
            EXPECT_STREQ(S_ISDIR(st.st_mode) ? "a folder" : "not a regular file", reason);
        } else if ((size_t)st.st_size < min || (size_t)st.st_size > max) {
            EXPECT_EQ(CYC_READ_SIZE, status);
            // The real size is reported even though nothing was read.
            EXPECT_EQ((size_t)st.st_size, size);
        } else {
            ASSERT_EQ(CYC_READ_OK, status);
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(contents.size(), size);
            EXPECT_EQ(0, memcmp(out, contents.data(), size));
        }
        if (status != CYC_READ_OK) {
            EXPECT_EQ(nullptr, out);
        } else {
            EXPECT_EQ(0u, strlen(reason));
        }
        // A failed null check above does not stop the round, so out may still hold the impossible
        // pointer, which must not reach free.
        free(status == CYC_READ_OK ? out : nullptr);
    }
}

TEST(ReadChecked, ReasonsNameWhatIsWrong)
{
    TempDir dir;
    spit(dir / "ten.nes", std::string(10, 'x'));
    spit(dir / "empty.nes", "");
    spit(dir / "big.nes", std::string(100, 'x'));
    ASSERT_EQ(0, mkdir((dir / "folder.nes").c_str(), 0755));
    // With the limits 16 and 64 used below, 10 bytes are too few and 100 too many. The empty file
    // is also under 16 but has its own wording, and "an image" in the texts is the argument passed
    // in.
    struct Case {
        std::string path;
        int status;
        const char *reason;
    } cases[] = {
        {dir / "none.nes", CYC_READ_MISSING, "no such file"},
        {dir / "folder.nes", CYC_READ_REFUSED, "a folder"},
        {"/dev/zero", CYC_READ_REFUSED, "not a regular file"},
        {dir / "empty.nes", CYC_READ_SIZE, "empty"},
        {dir / "ten.nes", CYC_READ_SIZE, "10 bytes but an image needs at least 16"},
        {dir / "big.nes", CYC_READ_SIZE, "100 bytes but an image can be at most 64"},
        {dir / "ten.nes/x", CYC_READ_REFUSED, "a part of the path is not a folder"},
    };
    for (const Case &c : cases) {
        uint8_t *out = nullptr;
        size_t size = 0;
        char reason[160] = "";
        EXPECT_EQ(c.status,
                  cyc_file_read_checked(c.path.c_str(), 16, 64, "an image", &out, &size, reason, sizeof reason))
            << c.path;
        EXPECT_STREQ(c.reason, reason);
        EXPECT_EQ(nullptr, out);
    }
}

} // namespace
