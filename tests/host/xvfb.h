// A private X server for window tests: Xvfb 1280x720x24 (or the screen
// given) on a display it picks itself (-displayfd), stopped by its pid.
// keep_resources stops the server from resetting when its last client
// leaves, so resources loaded with xrdb stay for the next client.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct Xvfb {
    pid_t pid = -1;
    std::string display; // ":N", empty when the server did not start

    // fbdir: the screen is also kept as an XWD file (Xvfb_screen0) there.
    bool start(const char *screen = "1280x720x24", bool keep_resources = false, const char *fbdir = nullptr)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            freopen("/dev/null", "w", stderr);
            const char *args[12] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp"};
            int n = 8;
            if (fbdir) {
                args[n++] = "-fbdir";
                args[n++] = fbdir;
            }
            if (keep_resources)
                args[n++] = "-noreset";
            execvp("Xvfb", const_cast<char *const *>(args));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        size_t used = 0;
        ssize_t n;
        while (used < sizeof buffer - 1 && (n = read(fds[0], buffer + used, sizeof buffer - 1 - used)) > 0) {
            used += (size_t)n;
            if (buffer[used - 1] == '\n')
                break;
        }
        close(fds[0]);
        if (used == 0 || pid < 0) {
            stop();
            return false;
        }
        display = ":" + std::to_string(atoi(buffer));
        return true;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    ~Xvfb()
    {
        stop();
    }
};

// A test suite sharing one server; its tests are skipped when it did not start.
class XvfbTest : public ::testing::Test
{
protected:
    static inline Xvfb *x = nullptr;
    static void SetUpTestSuite()
    {
        x = new Xvfb;
        x->start();
    }
    static void TearDownTestSuite()
    {
        delete x;
        x = nullptr;
    }
    void SetUp() override
    {
        if (x->display.empty())
            GTEST_SKIP() << "Xvfb did not start";
    }
};

// A suite sharing one full-HD server that keeps its X resources, and a
// temporary folder for each test, removed after it.
class XvfbFolderTest : public ::testing::Test
{
protected:
    static inline Xvfb *x = nullptr;
    std::filesystem::path dir;

    static void SetUpTestSuite()
    {
        x = new Xvfb;
        if (!x->start("1920x1080x24", true)) {
            delete x;
            x = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete x;
        x = nullptr;
    }
    void SetUp() override
    {
        if (!x)
            GTEST_SKIP() << "Xvfb did not start";
        char pattern[] = "/tmp/xvfb_test_XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};
