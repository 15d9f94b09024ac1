// The replay folder across sessions: at the start of recording, the
// segments that earlier sessions of the same game left behind are removed,
// oldest session first and within a session oldest segment first, until
// what is left fits the history budget. A segment is its ".cycreplay" file
// and its sidecars; files of the running session and of other games are
// never touched. Runs on the writer thread.
#include "cyc_replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char *const SUFFIXES[] = {"", ".state", ".config.ini", ".mods.toml"};

struct SegmentFiles {
    std::string session; // "<time>-<pid>", as in the name
    uint32_t number;
    std::vector<std::string> paths;
    std::vector<uint64_t> sizes;
};

bool all_digits(const std::string &t, size_t at, size_t n)
{
    if (at + n > t.size())
        return false;
    for (size_t i = at; i < at + n; i++)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

// "<prefix><session>-<number>.cycreplay<suffix>": the session and number,
// else false.
bool parse_name(const std::string &name, const std::string &prefix, std::string *session, uint32_t *number)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t ext = name.rfind(".cycreplay");
    if (ext == std::string::npos || ext <= prefix.size())
        return false;
    const std::string suffix = name.substr(ext + 10);
    bool known = false;
    for (const char *s : SUFFIXES)
        known = known || suffix == s;
    const size_t dash = name.rfind('-', ext);
    if (!known || dash == std::string::npos || dash <= prefix.size() || ext - dash - 1 < 6 ||
        !all_digits(name, dash + 1, ext - dash - 1) || ext - dash - 1 > 9)
        return false;
    *session = name.substr(prefix.size(), dash - prefix.size());
    *number = (uint32_t)strtoul(name.c_str() + dash + 1, nullptr, 10);
    return true;
}

// Sessions in the order they began: "YYYYMMDD-HHMMSS-PID" by time, then
// process id; a session whose time could not be formatted counts as older.
struct SessionKey {
    int dated;
    std::string stamp;
    unsigned long pid;
    std::string text;
};

SessionKey session_key(const std::string &session)
{
    SessionKey k = {0, "", 0, session};
    const size_t dash = session.rfind('-');
    if (dash != std::string::npos && all_digits(session, dash + 1, session.size() - dash - 1))
        k.pid = strtoul(session.c_str() + dash + 1, nullptr, 10);
    if (dash == 15 && all_digits(session, 0, 8) && session[8] == '-' && all_digits(session, 9, 6)) {
        k.dated = 1;
        k.stamp = session.substr(0, 15);
    }
    return k;
}

bool older(const SegmentFiles &a, const SegmentFiles &b)
{
    if (a.session != b.session) {
        const SessionKey x = session_key(a.session), y = session_key(b.session);
        if (x.dated != y.dated)
            return x.dated < y.dated;
        if (x.stamp != y.stamp)
            return x.stamp < y.stamp;
        if (x.pid != y.pid)
            return x.pid < y.pid;
        return x.text < y.text;
    }
    return a.number < b.number;
}

} // namespace

bool cyc_replay_trim_history(const char *folder, const char *game, const char *running, uint64_t budget,
                             CycReplayTrim *out)
{
    *out = CycReplayTrim{};
    DIR *d = opendir(folder);
    if (!d)
        return false;
    const std::string prefix = std::string(game) + "-replay-";
    std::vector<SegmentFiles> segments;
    while (const dirent *e = readdir(d)) {
        std::string session;
        uint32_t number = 0;
        if (!parse_name(e->d_name, prefix, &session, &number) || session == running)
            continue;
        const std::string path = std::string(folder) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        auto at = std::find_if(segments.begin(), segments.end(), [&](const SegmentFiles &s) {
            return s.number == number && s.session == session;
        });
        if (at == segments.end())
            at = segments.insert(segments.end(), SegmentFiles{session, number, {}, {}});
        at->paths.push_back(path);
        at->sizes.push_back((uint64_t)st.st_size);
        out->kept += (uint64_t)st.st_size;
    }
    closedir(d);
    std::sort(segments.begin(), segments.end(), older);
    std::vector<std::string> sessions_touched;
    for (const SegmentFiles &s : segments) {
        if (out->kept <= budget)
            break;
        for (size_t i = 0; i < s.paths.size(); i++) {
            if (unlink(s.paths[i].c_str()) == 0 || errno == ENOENT) {
                out->freed += s.sizes[i];
                out->kept -= s.sizes[i];
                out->files++;
            } else {
                out->failed++;
            }
        }
        out->segments++;
        if (std::find(sessions_touched.begin(), sessions_touched.end(), s.session) == sessions_touched.end())
            sessions_touched.push_back(s.session);
    }
    out->sessions = (uint32_t)sessions_touched.size();
    return true;
}
