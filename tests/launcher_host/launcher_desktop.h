// A private desktop for journey tests: Xvfb on a display it picks itself
// with the openbox window manager, both started here and stopped by pid;
// a program started in the background on it, and xdotool commands.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../host/xvfb.h"

struct Desktop {
    Xvfb x;
    pid_t wm = -1;

    // True once the window manager has announced itself on the root window.
    bool start(const char *screen = "1920x1080x24")
    {
        if (system("command -v openbox >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                   "command -v xprop >/dev/null 2>&1") != 0 ||
            !x.start(screen, true))
            return false;
        wm = fork();
        if (wm == 0) {
            setenv("DISPLAY", x.display.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char *)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200; i++) {
            if (sh("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A shell command on this display; its exit code.
    int sh(const std::string &command) const
    {
        const std::string line = "DISPLAY=" + x.display + " sh -c '" + command + "'";
        const int status = system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop()
    {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        wm = -1;
        x.stop();
    }

    ~Desktop()
    {
        stop();
    }
};

// A program running in the background with stdout and stderr in files.
struct Background {
    pid_t pid = -1;
    int code = -1;

    bool start(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd,
               const std::vector<std::string> &env, const std::string &out, const std::string &err)
    {
        pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0)
                _exit(126);
            for (const std::string &v : env)
                putenv(const_cast<char *>(v.c_str()));
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(exe.c_str()));
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid > 0;
    }

    // The exit code, or -1 after killing it when it ran past the limit.
    int wait(int seconds)
    {
        for (int i = 0; pid > 0 && i < seconds * 20; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        return code;
    }

    ~Background()
    {
        wait(0);
    }
};
