/*
 * Checks the session log by making the cyc_diaglog calls in forked children and reading, in the
 * parent, what they leave behind. The fixture points KORVANE_DIAGNOSTICS_DIR at a folder inside a
 * temporary one before the fork, so the child inherits it. The child redirects its streams, drives
 * the log and hands back a small number as its exit status. The parent looks at that status before
 * it compares the log and the redirected streams, because their text means little if the child
 * stopped early. The gtest assertions stay in the parent; a child reports a failed step by the
 * number it returns.
 */
#include "cyc_runner.h"
#include "diag_log.h"
#include "fake_mod_provider.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The session log changes process-wide state (signal handler, stdout and
// stderr descriptors, at-exit hook), so every case runs in a child process.
// Returns the child's wait status.
int run_in_child(const std::function<int()> &body)
{
    // Text still in the stdio buffers would be copied by the fork and come out twice once the
    // child flushes its own copy.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    // _exit runs no at-exit hooks and flushes no stdio buffers, so a body that needs either must
    // call exit itself or flush first.
    if (pid == 0)
        _exit(body());
    // If waitpid fails, -1 stays in place. It reads as exit status 255 and not as a normal exit,
    // so a failed fork or wait cannot pass for a child that returned 0.
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// Points stdout and stderr of the child at files (a regular file is never
// captured into the log) or at /dev/null (a device, which is).
void redirect(int fd, const std::string &path)
{
    int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The duplicate keeps the file open under the stream's own number, so the first descriptor can
    // be closed.
    dup2(f, fd);
    close(f);
}

std::vector<std::string> lines_of(const std::string &text)
{
    // getline drops the newline, and a newline at the end of the text adds no empty entry:
    // "a\nb\n" gives two lines.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

struct DiagLog : ::testing::Test {
    TempDir dir;
    // Built from dir, so it must stay declared after it. The folder is not created here; a case
    // can therefore tell from its existence whether a log was opened.
    std::string log_dir = dir / "diag";
    void SetUp() override
    {
        setenv("KORVANE_DIAGNOSTICS_DIR", log_dir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KORVANE_DIAGNOSTICS_DIR");
    }
    // The session files' names in the order of their session counters.
    std::vector<std::string> session_names()
    {
        std::vector<std::string> names;
        for (auto &e : std::filesystem::directory_iterator(log_dir))
            names.push_back(e.path().filename());
        // A directory iterator gives no fixed order. The comparison is on the text from the last
        // dash on, so "-1.log" comes before "-2.log" whatever the date and time in front; being
        // textual, it suits the one-digit counters these cases produce.
        std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
            return a.substr(a.rfind('-')) < b.substr(b.rfind('-'));
        });
        return names;
    }
    std::string only_log()
    {
        // ASSERT macros cannot be used in a function that returns a value, so a wrong count is
        // recorded and, with no file at all, an empty text goes back for the caller's own size
        // check to stop on.
        std::vector<std::string> names;
        for (auto &e : std::filesystem::directory_iterator(log_dir))
            names.push_back(e.path());
        EXPECT_EQ(1u, names.size());
        return names.empty() ? "" : slurp(names[0]);
    }
};

TEST_F(DiagLog, ClosedLogWritesNothingAndWarnsOnStderrOnce)
{
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, dir / "out.txt");
        redirect(STDERR_FILENO, dir / "err.txt");
        cyc_diaglog_write("not logged %d", 1);
        cyc_diaglog_heartbeat(300, 1, 2);
        cyc_diaglog_warn("careful %s\n", "now");
        cyc_diaglog_exit_code(0);
        // Neither call may report an open log: nothing has opened one, and start-up logging was
        // not turned on, so cyc_diaglog_open_if_started has to leave it closed.
        return cyc_diaglog_is_open() || cyc_diaglog_open_if_started() ? 1 : 0;
    });
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("careful now\n", slurp(dir / "err.txt"));
    EXPECT_EQ("", slurp(dir / "out.txt"));
    EXPECT_FALSE(std::filesystem::exists(log_dir));
}

TEST_F(DiagLog, SessionFilesNamesAndLines)
{
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, dir / "out.txt");
        redirect(STDERR_FILENO, dir / "err.txt");
        // The second call finds the log open and must still succeed without starting another file;
        // the count of two files below would show an extra one.
        if (!cyc_diaglog_open_now() || !cyc_diaglog_open_now())
            return 1;
        cyc_diaglog_write("hello %d", 5);
        // Of these six frames 0, 1, 300 and 600 are logged, while 2 and 299 leave no line. The
        // cycle count and pc are derived from the frame, so a line shows which call it came from:
        // frame 300 gives 300 * 29781 = 8934300 and C000 + 12C = C12C.
        for (uint64_t f : {0, 1, 2, 299, 300, 600})
            cyc_diaglog_heartbeat(f, f * 29781, (uint16_t)(0xC000 + f));
        cyc_diaglog_warn("warned\n");
        printf("to stdout\n");
        cyc_diaglog_exit_code(3);
        cyc_diaglog_close_now();
        if (cyc_diaglog_is_open())
            return 2;
        cyc_diaglog_startup(); // a second session in the same process
        cyc_diaglog_exit_code(0);
        exit(0); // the at-exit hook closes it
        return 0;
    });
    ASSERT_EQ(0, WEXITSTATUS(status));

    const std::vector<std::string> names = session_names();
    ASSERT_EQ(2u, names.size());
    // korvane-YYYYMMDD-HHMMSS-PID-N.log
    int date[2], hms[2];
    long pids[2];
    unsigned session[2];
    for (int i = 0; i < 2; i++) {
        char tail[8] = "";
        ASSERT_EQ(5,
                  sscanf(names[i].c_str(), "korvane-%8d-%6d-%ld-%u%7s", &date[i], &hms[i], &pids[i], &session[i], tail))
            << names[i];
        EXPECT_STREQ(".log", tail);
        // The scan accepts numbers without leading zeros, so the length is checked too: 09:05:03
        // has to appear as 090503. The process id is the one part of free length and is added
        // separately.
        EXPECT_EQ(names[i].size(),
                  std::string("korvane-YYYYMMDD-HHMMSS--N.log").size() + std::to_string(pids[i]).size());
        EXPECT_GT(date[i], 20000101);
        EXPECT_EQ(i + 1u, session[i]);
    }
    std::string pid = std::to_string(pids[0]);
    EXPECT_EQ(pids[0], pids[1]);

    std::vector<std::string> first = lines_of(slurp(log_dir + "/" + names[0]));
    // The session header and the nine lines listed below.
    ASSERT_EQ(10u, first.size()) << slurp(log_dir + "/" + names[0]);
    char version[64], revision[64];
    EXPECT_EQ(2, sscanf(first[0].c_str(), "[diagnostics] session version=%63s revision=%63s", version, revision))
        << first[0];
    // The suffix must start exactly its own length before the end, which means the line ends with
    // it.
    EXPECT_EQ(first[0].size() - std::string(" pointer_bits=64 time=UTC backend=cycle").size(),
              first[0].find(" pointer_bits=64 time=UTC backend=cycle"));
    // The exit and stop lines repeat the values of the last heartbeat, frame 600.
    std::vector<std::string> expected = {
        "[diagnostics] POSIX pid=" + pid + " (Windows minidumps unavailable)",
        "[diagnostics] hello 5",
        "[diagnostics] heartbeat frame=0 cycles=0 pc=C000",
        "[diagnostics] heartbeat frame=1 cycles=29781 pc=C001",
        "[diagnostics] heartbeat frame=300 cycles=8934300 pc=C12C",
        "[diagnostics] heartbeat frame=600 cycles=17868600 pc=C258",
        "warned",
        "[diagnostics] exit code=3 frame=600 cycles=17868600 pc=C258",
        "[diagnostics] diagnostics stopped frame=600 cycles=17868600 pc=C258",
    };
    EXPECT_EQ(expected, std::vector<std::string>(first.begin() + 1, first.end()));

    std::vector<std::string> second = lines_of(slurp(log_dir + "/" + names[1]));
    // Header, process line, start-up, exit and stop. The zeros in the last two show that the new
    // session does not inherit the first one's heartbeat, and no "without recorded return code"
    // line appears because a code was given before exit.
    ASSERT_EQ(5u, second.size());
    EXPECT_EQ("[diagnostics] startup: entered main; initializing host", second[2]);
    EXPECT_EQ("[diagnostics] exit code=0 frame=0 cycles=0 pc=0000", second[3]);
    EXPECT_EQ("[diagnostics] diagnostics stopped frame=0 cycles=0 pc=0000", second[4]);

    // Streams on files were left alone.
    EXPECT_EQ("to stdout\n", slurp(dir / "out.txt"));
    EXPECT_EQ("warned\n", slurp(dir / "err.txt"));
}

TEST_F(DiagLog, TerminalLikeStreamsAreCapturedUntilClose)
{
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, "/dev/null");
        redirect(STDERR_FILENO, "/dev/null");
        if (!cyc_diaglog_open_now())
            return 1;
        printf("captured out\n");
        fprintf(stderr, "captured err\n");
        cyc_diaglog_warn("one warning\n");
        cyc_diaglog_close_now();
        printf("after close\n");
        // The child ends through _exit, which would discard this text. Flushed here, it reaches
        // whatever stdout is after the close, and the count of six lines proves that this is no
        // longer the log.
        fflush(stdout);
        struct stat st;
        // The descriptors must be the character devices again and not what the log put in their
        // place.
        if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISCHR(st.st_mode))
            return 2;
        if (fstat(STDERR_FILENO, &st) != 0 || !S_ISCHR(st.st_mode))
            return 3;
        return 0;
    });
    ASSERT_EQ(0, WEXITSTATUS(status));
    std::vector<std::string> l = lines_of(only_log());
    ASSERT_EQ(6u, l.size());
    EXPECT_EQ("captured out", l[2]);
    EXPECT_EQ("captured err", l[3]);
    EXPECT_EQ("one warning", l[4]); // once, though both the log and stderr got it
    EXPECT_EQ(0u, l[5].find("[diagnostics] diagnostics stopped"));
}

TEST_F(DiagLog, AbortEndsWithTheCrashLine)
{
    // The child is expected to exit with 134, which is 128 + 6 for SIGABRT, and not to be killed
    // by the signal: the crash line is written and the process then ends by itself. That line is
    // also the last one, so no stop line follows a crash.
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, dir / "out.txt");
        redirect(STDERR_FILENO, dir / "err.txt");
        cyc_diaglog_open_now();
        cyc_diaglog_heartbeat(1, 2, 3);
        abort();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(134, WEXITSTATUS(status));
    std::vector<std::string> l = lines_of(only_log());
    ASSERT_FALSE(l.empty());
    EXPECT_EQ("[diagnostics] CRASH signal=SIGABRT", l.back());
}

TEST_F(DiagLog, ExitWithoutRecordedCodeIsNoted)
{
    // The at-exit hook adds the note before the stop line and leaves the process's own exit code
    // of 7 as it was.
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, dir / "out.txt");
        redirect(STDERR_FILENO, dir / "err.txt");
        cyc_diaglog_open_now();
        exit(7);
        return 0;
    });
    EXPECT_EQ(7, WEXITSTATUS(status));
    std::vector<std::string> l = lines_of(only_log());
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ("[diagnostics] process exit without recorded return code", l[l.size() - 2]);
    EXPECT_EQ(0u, l.back().find("[diagnostics] diagnostics stopped"));
}

TEST_F(DiagLog, UncreatableLogIsReportedAndTheRunGoesOn)
{
    // A regular file stands where a parent folder is needed, so making the folder below it fails
    // with errno 20, ENOTDIR. Both attempts report it, which gives two equal lines; the write to
    // the closed log adds none.
    spit(log_dir, "a file where the folder should be");
    setenv("KORVANE_DIAGNOSTICS_DIR", (log_dir + "/sub").c_str(), 1);
    int status = run_in_child([&] {
        redirect(STDERR_FILENO, dir / "err.txt");
        if (cyc_diaglog_open_now() || cyc_diaglog_is_open())
            return 1;
        cyc_diaglog_startup(); // tries again, fails again
        cyc_diaglog_write("nowhere");
        return cyc_diaglog_is_open() ? 2 : 0;
    });
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("[diagnostics] Cannot create a session log (errno=20)\n"
              "[diagnostics] Cannot create a session log (errno=20)\n",
              slurp(dir / "err.txt"));
}

// The launcher's copy of a mod provider: the commit and set-feature-enabled
// slots answer as the provider does and log what they did; a log closed
// with start-up logging on is opened again by them.
TEST_F(DiagLog, LauncherModSlotsLogCommitsAndToggles)
{
    // Built before the fork, so the child works on its own copy and its changes do not reach the
    // parent.
    FakeModProvider fake;
    fake.add_package("skarrow.hd", "HD", "1.2");
    fake.add_feature("skarrow.hd", "hd-sprites", "HD sprites").record.enabled = 1;
    fake.add_feature("skarrow.hd", "widescreen", "Widescreen");
    int status = run_in_child([&] {
        redirect(STDOUT_FILENO, dir / "out.txt");
        redirect(STDERR_FILENO, dir / "err.txt");
        if (cyc_diaglog_wrap_launcher_host(nullptr))
            return 1;
        // Slots the provider leaves null stay null in the wrapped table, so a caller's null checks
        // keep their meaning, and a slot that is not logged is passed through unchanged.
        VantryLauncherCModProvider bare = *fake.get();
        bare.commit = nullptr;
        bare.set_feature_enabled = nullptr;
        VantryLauncherCModProvider *p = cyc_diaglog_wrap_launcher_host(&bare);
        if (!p || p->commit || p->set_feature_enabled || p->get_feature != bare.get_feature)
            return 2;
        p = cyc_diaglog_wrap_launcher_host(fake.get());
        if (!p || p == fake.get() || p->user_data != fake.get()->user_data || p->feature_count != fake.table.feature_count)
            return 3;
        // Closed, start-up logging off: the slots answer and nothing is logged.
        if (p->commit(p->user_data, "/g/a.nes") != 1 || cyc_diaglog_is_open())
            return 4;
        // Opens session 1 and closes it with start-up logging left on. The next slot call then
        // opens session 2, which is the log examined below.
        cyc_diaglog_startup();
        cyc_diaglog_close_now();
        if (p->set_feature_enabled(p->user_data, "skarrow.hd", "widescreen", 1) != 1 || !cyc_diaglog_is_open())
            return 5;
        p->set_feature_enabled(p->user_data, "skarrow.hd", "missing", 0);
        fake.refuse.insert("commit /g/a.nes");
        fake.error = "widescreen needs 16:9";
        if (p->commit(p->user_data, "/g/a.nes") != 0)
            return 6;
        fake.refuse.clear();
        // The first feature can no longer be read, so hd-sprites drops out of the later lists of
        // enabled mods, while the commit still succeeds and widescreen is still listed.
        fake.refuse.insert("get_feature 0");
        if (p->commit(p->user_data, "/g/b.nes") != 1)
            return 7;
        cyc_diaglog_wrap_launcher_host(fake.get()); // an open log gets the enabled mods
        cyc_diaglog_exit_code(0);
        cyc_diaglog_close_now();
        return 0;
    });
    ASSERT_EQ(0, WEXITSTATUS(status));
    const std::vector<std::string> names = session_names();
    ASSERT_EQ(2u, names.size()) << "the closed log's commit made a file";
    std::vector<std::string> l = lines_of(slurp(log_dir + "/" + names[1]));
    ASSERT_GE(l.size(), 2u);
    const std::vector<std::string> expected = {
        "[diagnostics] launcher feature package=skarrow.hd feature=widescreen enabled=1 result=1",
        "[diagnostics] launcher feature package=skarrow.hd feature=missing enabled=0 result=0",
        "[diagnostics] PLAY: committing selected mods and verifying ROM",
        "[diagnostics] enabled mod package=skarrow.hd version=1.2 feature=hd-sprites",
        "[diagnostics] enabled mod package=skarrow.hd version=1.2 feature=widescreen",
        "[diagnostics] PLAY commit result=0 error=widescreen needs 16:9",
        "[diagnostics] PLAY: committing selected mods and verifying ROM",
        "[diagnostics] enabled mod package=skarrow.hd version=1.2 feature=widescreen",
        "[diagnostics] PLAY commit result=1",
        "[diagnostics] enabled mod package=skarrow.hd version=1.2 feature=widescreen",
        "[diagnostics] exit code=0 frame=0 cycles=0 pc=0000",
        "[diagnostics] diagnostics stopped frame=0 cycles=0 pc=0000",
    };
    // The first two lines are the session header and the process line. A log opened again by a
    // slot has no "entered main" line after them.
    EXPECT_EQ(expected, std::vector<std::string>(l.begin() + 2, l.end()));
}

} // namespace
