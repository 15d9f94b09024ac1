// One windowed run of a game program with a QA port. The folder is its
// working folder and holds its stdout and stderr (out.txt, err.txt). A stuck
// run ends by itself after `limit` seconds; the waits below scale with it.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "qa_client.h"

struct QaGame {
    std::string exe, folder;
    int limit = 60; // seconds
    long file_size = 0; // the largest file the run may write (0: no limit), as a full disk
    pid_t pid = -1;
    int port = 0;
    QaClient c;

    QaGame(std::string program, std::string run_folder, int seconds = 60)
        : exe(std::move(program)), folder(std::move(run_folder)), limit(seconds)
    {
    }

    bool start(const std::vector<std::string> &env, std::vector<std::string> args)
    {
        port = qa_free_port();
        args.insert(args.end(), {"--tcp", std::to_string(port)});
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            freopen((folder + "/out.txt").c_str(), "w", stdout);
            freopen((folder + "/err.txt").c_str(), "w", stderr);
            for (const std::string &v : env)
                putenv(const_cast<char *>(v.c_str()));
            if (file_size) {
                signal(SIGXFSZ, SIG_IGN); // writes past the limit fail instead
                struct rlimit rl = {(rlim_t)file_size, (rlim_t)file_size};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            alarm((unsigned)limit);
            std::vector<char *> argv = {const_cast<char *>(exe.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return connect();
    }

    // Connects (again) to the run's port; false when the run ended first.
    bool connect()
    {
        c = QaClient();
        for (int i = 0; i < limit * 10; i++) {
            if (c.connect_to(port))
                return true;
            if (!running())
                return false;
            usleep(25000);
        }
        return false;
    }

    // One request and its one reply ("" when none came within limit / 4 s).
    std::string ask(const std::string &request)
    {
        c.send_some(request + "\n");
        const std::vector<std::string> got = c.lines(
            1, [] { usleep(2000); }, limit * 125);
        return got.empty() ? "" : got[0];
    }

    long frame()
    {
        const std::string r = ask("ping");
        const size_t at = r.find("\"frame\":");
        return at == std::string::npos ? -1 : atol(r.c_str() + at + 8);
    }

    // Waits until n more frames have run (at most limit / 4 s).
    void frames(long n)
    {
        const long until = frame() + n;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit / 4);
        while (frame() < until && std::chrono::steady_clock::now() < end)
            usleep(2000);
    }

    std::string ram(int addr, int len = 1)
    {
        const std::string r =
            ask("{\"cmd\":\"read_ram\",\"addr\":" + std::to_string(addr) + ",\"len\":" + std::to_string(len) + "}");
        const size_t at = r.find("\"hex\":\"");
        return at == std::string::npos ? r : r.substr(at + 7, (size_t)len * 2);
    }

    // Polls until the byte at addr reads value; false when it never did.
    bool ram_becomes(int addr, const std::string &value)
    {
        for (int i = 0; i < limit * 10; i++) {
            if (ram(addr) == value)
                return true;
            usleep(50000);
        }
        return false;
    }

    std::string state()
    {
        return ask("{\"cmd\":\"state\"}");
    }

    // The exit code, or -1 when the run did not end within limit / 2 s.
    int wait()
    {
        int status = 0;
        for (int i = 0; i < limit * 50; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    bool running()
    {
        return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
    }

    ~QaGame()
    {
        c.disconnect();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};
