// Files that are not regular files, for readers that must refuse them
// without waiting: a FIFO nobody writes to (opening it blocks), a link to
// /dev/zero (bytes without end) and a folder. run_bounded runs a reader in a
// child process that is killed when it hangs, so a hang fails the test
// instead of blocking it.
#pragma once

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

enum SpecialKind { SPECIAL_FIFO, SPECIAL_ZERO, SPECIAL_FOLDER };
constexpr SpecialKind kSpecialKinds[] = {SPECIAL_FIFO, SPECIAL_ZERO, SPECIAL_FOLDER};

inline const char *special_name(SpecialKind kind)
{
    return kind == SPECIAL_FIFO ? "a FIFO" : kind == SPECIAL_ZERO ? "a link to /dev/zero" : "a folder";
}

// The checked reader's words for it.
inline const char *special_reason(SpecialKind kind)
{
    return kind == SPECIAL_FOLDER ? "a folder" : "not a regular file";
}

// Puts the special file at path (whatever was there is removed first).
inline bool make_special(SpecialKind kind, const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    switch (kind) {
    case SPECIAL_FIFO: return mkfifo(path.c_str(), 0600) == 0;
    case SPECIAL_ZERO: return symlink("/dev/zero", path.c_str()) == 0;
    default: return mkdir(path.c_str(), 0700) == 0;
    }
}

// A scratch folder for them, removed at the end.
struct SpecialFolder {
    std::string path;
    SpecialFolder()
    {
        char name[] = "/tmp/cyc-special-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~SpecialFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

// The kind of file at path still what make_special made (nothing replaced it).
inline bool still_special(SpecialKind kind, const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return kind == SPECIAL_FIFO ? S_ISFIFO(st.st_mode) : kind == SPECIAL_ZERO ? S_ISLNK(st.st_mode) : S_ISDIR(st.st_mode);
}

struct Bounded {
    bool ended;      // returned before the watchdog fired
    int result;      // the call's result (0..255)
    std::string err; // what it wrote to stderr
};

// The call in a forked child with stderr captured, killed after `seconds`.
inline Bounded run_bounded(const std::function<int()> &call, unsigned seconds = 10)
{
    char name[] = "/tmp/cyc-bounded-XXXXXX";
    const int log = mkstemp(name);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(log, 2);
        alarm(seconds);
        const int r = call();
        fflush(nullptr);
        _exit(r & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(log);
    std::ifstream in(name, std::ios::binary);
    Bounded b = {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    unlink(name);
    return b;
}
