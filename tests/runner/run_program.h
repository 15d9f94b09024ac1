// Runs a built program with arguments and collects its exit code, stdout
// and stderr.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"

struct ProgramResult {
    int code;
    std::string out;
    std::string err;
};

// Limits of the child: the largest file it may write (0: none; writes past
// it fail with EFBIG, as on a full disk) and a time after which it is killed
// with SIGALRM (0: none), so that a program stuck on a pipe fails the test.
struct RunLimits {
    long file_size = 0;
    unsigned seconds = 0;
};

// env: extra NAME=VALUE entries for the child's environment.
inline ProgramResult run_program(const std::string &exe, const std::vector<std::string> &args,
                                 const std::string &cwd = "", const std::vector<std::string> &env = {},
                                 const RunLimits &limits = {})
{
    TempDir io;
    const std::string out_path = io / "out", err_path = io / "err";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (limits.file_size) {
            signal(SIGXFSZ, SIG_IGN); // kept across exec: writes fail instead
            struct rlimit rl = {(rlim_t)limits.file_size, (rlim_t)limits.file_size};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (limits.seconds)
            alarm(limits.seconds);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(exe.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

// What the program printed before the statistics report that every game
// program writes at exit (it begins with the "HR_frames" line).
inline std::string output_before_exit_report(const std::string &out)
{
    if (out.rfind("HR_frames ", 0) == 0)
        return "";
    size_t at = out.find("\nHR_frames ");
    return at == std::string::npos ? out : out.substr(0, at + 1);
}
