// The desktop's file dialogs: zenity or kdialog, started without a shell
// from the absolute path found on PATH, with an argument list and an
// environment cleaned of library paths and plug-ins the launcher's own
// bundle may carry. The chosen path is the first line of the program's
// output; exit 1 is a cancel; everything else that brings no path is a
// failure the caller answers with the built-in browser.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_picker.h"
#include "imgui_internal.h"

// Runs a desktop dialog program as a child process and turns what it prints and its exit code into
// one of three results: 1 with a path, 0 for a cancel, -1 for a failure. The zel_native_ functions
// come down to run_tools, which chooses the order of the two programs; the zenity and kdialog
// functions it calls build an argument list that ends in zel_picker_run_child. That call blocks
// its thread until the program is done. A path picked for opening then passes
// zel_picker_check_filter, whose refusal may queue a warning that draw_picker_warning_modal shows
// in a later or the same frame.
extern char **environ;

// The '=' belongs to each entry, so a prefix comparison matches whole variable names: "APPDIR="
// does not remove "APPDIR_OLD=x". The array size has to equal the number of strings, since a slot
// left over would be null and reach strlen in zel_picker_child_environment. The last entry is
// dropped under its own name because its value is handed on as LD_LIBRARY_PATH.
static const char *const SCRUBBED[28] = {
    "LD_LIBRARY_PATH=",
    "LD_PRELOAD=",
    "LD_AUDIT=",
    "GTK_PATH=",
    "GTK_EXE_PREFIX=",
    "GTK_DATA_PREFIX=",
    "GTK_IM_MODULE_FILE=",
    "GDK_PIXBUF_MODULE_FILE=",
    "GDK_PIXBUF_MODULEDIR=",
    "GIO_MODULE_DIR=",
    "GSETTINGS_SCHEMA_DIR=",
    "GST_PLUGIN_SYSTEM_PATH=",
    "GST_PLUGIN_SYSTEM_PATH_1_0=",
    "GST_PLUGIN_PATH=",
    "QT_PLUGIN_PATH=",
    "QML2_IMPORT_PATH=",
    "QML_IMPORT_PATH=",
    "FONTCONFIG_FILE=",
    "FONTCONFIG_PATH=",
    "PYTHONHOME=",
    "PYTHONPATH=",
    "PERLLIB=",
    "PERL5LIB=",
    "APPDIR=",
    "APPIMAGE=",
    "ARGV0=",
    "OWD=",
    "VANTRY_HOST_LD_LIBRARY_PATH=",
};

static const char TEXT_WRONG_TYPE[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the "
    "filter (for PlayStation discs, select the .cue sheet).";

// Output kept from a dialog program: a whole path and its line feed.
enum { CHILD_OUT_MAX = PATH_MAX + 1, CHILD_ERR_MAX = 511 };

// Returns 1 for the first PATH entry that holds an executable of this name, else 0. The name must
// be bare, without '/'. With a null out or size 0 it only tests for the program, which is how
// zel_find_program uses it.
int zel_find_program_path(const char *name, char *out, size_t size)
{
    const char *path = getenv("PATH");
    if (!path || !name || !*name || strchr(name, '/'))
        return 0;
    // strtok_r writes terminators into the text it splits, and the string from getenv belongs to
    // the environment, so a copy is split.
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", path);
    char *save = nullptr;
    for (char *entry = strtok_r(copy, ":", &save); entry; entry = strtok_r(nullptr, ":", &save)) {
        // A relative entry would make the result depend on the working folder, and the caller
        // starts exactly the path found here.
        if (entry[0] != '/') // "" and "." and every relative entry
            continue;
        char candidate[512];
        const int n = snprintf(candidate, sizeof candidate, "%s/%s", entry, name);
        // snprintf returns the length the whole text needs, so 512 or more means the candidate was
        // cut; a cut path could name another file, and the search goes on with the next entry.
        if (n < 0 || (size_t)n >= sizeof candidate)
            continue;
        if (access(candidate, X_OK) != 0)
            continue;
        if (out && size) {
            // A match that does not fit the caller's buffer ends the search with 0; later PATH
            // entries are not tried in its place.
            if ((size_t)n >= size)
                return 0;
            memcpy(out, candidate, (size_t)n + 1);
        }
        return 1;
    }
    return 0;
}

int zel_find_program(const char *name)
{
    return zel_find_program_path(name, nullptr, 0);
}

int zel_picker_native_available(void)
{
    // Only PATH is searched, so 1 does not promise that a dialog will open; a failed start still
    // comes back as -1 from the zel_native_ functions.
    return zel_find_program("zenity") || zel_find_program("kdialog");
}

static bool contains_nocase(const char *text, const char *word)
{
    const size_t n = strlen(word);
    // Tries the word at every position, so "plasma" is found in "KDE-Plasma". strncasecmp stops at
    // the end of the text, which keeps the last positions from reading past it.
    for (const char *t = text; *t; t++)
        if (strncasecmp(t, word, n) == 0)
            return true;
    return false;
}

int zel_picker_prefers_kdialog(void)
{
    const char *desktop = getenv("XDG_SESSION_DESKTOP");
    // XDG_CURRENT_DESKTOP is read only when the session variable is unset or empty. With
    // XDG_SESSION_DESKTOP=gnome the answer is 0, whatever the other variable says.
    if (!desktop || !*desktop)
        desktop = getenv("XDG_CURRENT_DESKTOP");
    if (!desktop)
        return 0;
    return contains_nocase(desktop, "KDE") || contains_nocase(desktop, "plasma") || contains_nocase(desktop, "LXQt");
}

// Frees a null-terminated list and the strings in it, which must all come from malloc or its
// relatives. A null list is accepted.
void zel_free_string_list(char **list)
{
    if (!list)
        return;
    for (char **p = list; *p; p++)
        free(*p);
    free(list);
}

// Returns a new list the caller frees with zel_free_string_list, or null when memory runs out. The
// entries are copies, so the launcher's own environment stays as it was.
char **zel_picker_child_environment(char *const *environment)
{
    size_t count = 0;
    for (char *const *e = environment; e && *e; e++)
        count++;
    // Two slots more than the input: one for the LD_LIBRARY_PATH added below and one for the
    // closing null. 40 entries with none removed need 40 + 1 + 1 = 42. calloc's zeros keep the
    // list terminated while it is being filled.
    char **list = (char **)calloc(count + 2, sizeof(char *));
    if (!list)
        return nullptr;
    size_t n = 0;
    for (char *const *e = environment; e && *e; e++) {
        bool keep = true;
        for (const char *prefix : SCRUBBED)
            if (strncmp(*e, prefix, strlen(prefix)) == 0) {
                keep = false;
                break;
            }
        if (!keep)
            continue;
        // A failed strdup leaves null in its slot, so zel_free_string_list stops right there and
        // frees just the copies made so far.
        if (!(list[n++] = strdup(*e))) {
            zel_free_string_list(list);
            return nullptr;
        }
    }
    // The host's library path is read from the launcher's own environment, not from the argument.
    // The loop above has dropped any LD_LIBRARY_PATH, so the entry added here is the only one the
    // child sees.
    const char *host = getenv("VANTRY_HOST_LD_LIBRARY_PATH");
    if (host && *host) {
        // Prefix, value and terminator: for "/usr/lib" that is 16 + 8 + 1 = 25 bytes.
        const size_t length = strlen("LD_LIBRARY_PATH=") + strlen(host) + 1;
        char *entry = (char *)malloc(length);
        if (!entry) {
            zel_free_string_list(list);
            return nullptr;
        }
        snprintf(entry, length, "LD_LIBRARY_PATH=%s", host);
        list[n++] = entry;
    }
    return list;
}

// Logs the failure and returns -1, so callers can write "return fail(...)". A null or empty detail
// leaves out the separator too.
static int fail(const char *program, const char *reason, const char *detail)
{
    const bool has_detail = detail && *detail;
    fprintf(stderr, "[launcher] file picker: %s %s; falling back to the built-in browser%s%s\n", program, reason,
            has_detail ? " \xE2\x80\x94 " : "", has_detail ? detail : "");
    fflush(stderr);
    return -1;
}

// Takes a null-terminated argument list whose first text is the bare program name. Returns 1 with
// the path in out, 0 when the program exits with 1, and -1 after a logged failure; out is emptied
// first, so it holds a path only after 1.
int zel_picker_run_child(const char *const *argv, char *out, size_t size)
{
    if (out && size)
        out[0] = '\0';
    const char *program = argv && argv[0] ? argv[0] : "(picker)";
    char executable[512];
    if (!argv || !argv[0] || !zel_find_program_path(argv[0], executable, sizeof executable))
        return fail(program, "could not be started", strerror(ENOENT));

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of other programs the launcher starts. A write end
    // leaked into one of them would hold the pipe open, and the read loop below would not see its
    // end.
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return fail(program, "could not be piped", strerror(errno));
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        // close may change errno, so the reason pipe2 failed is saved before the first pipe is
        // given up.
        const int e = errno;
        close(out_pipe[0]);
        close(out_pipe[1]);
        return fail(program, "could not be piped", strerror(e));
    }
    // Captures the pipe arrays by reference, so ends already closed and set to -1 are skipped and
    // no descriptor is closed twice.
    auto close_all = [&] {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0)
                close(fd);
    };

    // The child keeps standard input, gets the write ends as standard output
    // and error, and no other descriptor of the launcher.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all();
        return fail(program, "could not be prepared", "");
    }
    // The actions run in the order they are added: the write ends are copied to 1 and 2 before
    // everything from 3 up is closed. The other way round there would be nothing left to copy. The
    // copies made by dup2 do not carry the close-on-exec flag, so they survive the start of the
    // program.
    bool prepared = posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1) == 0 &&
                    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2) == 0 &&
                    posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    char **environment = prepared ? zel_picker_child_environment(environ) : nullptr;
    if (!prepared || !environment) {
        posix_spawn_file_actions_destroy(&actions);
        close_all();
        return fail(program, "could not be prepared", "");
    }

    pid_t pid = -1;
    // posix_spawn takes the path as it stands and searches no PATH of its own. It returns the
    // error number instead of setting errno, hence strerror(spawned) below.
    const int spawned = posix_spawn(&pid, executable, &actions, nullptr, const_cast<char *const *>(argv), environment);
    posix_spawn_file_actions_destroy(&actions);
    zel_free_string_list(environment);
    // The launcher has to drop its write ends before reading: a pipe reports its end only when no
    // writer is left, and the loop below would otherwise wait for the launcher itself.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_pipe[1] = err_pipe[1] = -1;
    if (spawned != 0) {
        close_all();
        return fail(program, "could not be started", strerror(spawned));
    }

    // Both pipes drained to their ends, so a talkative child never stalls.
    std::string output, errors;
    bool overflow = false;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_pipes = 2;
    // Waits without a time limit until both pipes have ended. A finished pipe gets descriptor -1,
    // which poll ignores.
    while (open_pipes > 0) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // POLLHUP and POLLERR count as readable too: a child that closes without printing
            // raises only a hang-up, and it is the read that then returns 0 and retires the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[1024];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                open_pipes--;
                continue;
            }
            std::string &kept = i == 0 ? output : errors;
            const size_t limit = i == 0 ? CHILD_OUT_MAX : CHILD_ERR_MAX;
            // Room left under the limit, with min keeping the subtraction from wrapping. With 500
            // error bytes kept and a limit of 511, a chunk of 1024 adds 11; the rest is still read
            // from the pipe but dropped.
            const size_t room = limit - std::min(limit, kept.size());
            kept.append(chunk, std::min(room, (size_t)n));
            if (i == 0 && (size_t)n > room)
                overflow = true;
        }
    }
    // The read ends go before waitpid. If poll failed and the loop ended early, a child blocked on
    // a full pipe would never exit; without a reader its write fails instead.
    close_all();

    int status = 0;
    pid_t waited;
    // A signal handled by the launcher can interrupt the wait; giving up then would leave the
    // child unreaped and its exit code unread.
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return fail(program, "could not be waited on", strerror(errno));

    // The messages end in a line feed that would split the log line. strchr also finds the
    // terminator of its list, so trailing zero bytes are removed as well.
    while (!errors.empty() && strchr(" \t\r\n", errors.back()))
        errors.pop_back();
    char reason[64];
    if (WIFSIGNALED(status)) {
        snprintf(reason, sizeof reason, "was killed by signal %d", WTERMSIG(status));
        return fail(program, reason, errors.c_str());
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Tested before the other codes because a cancel is an answer: it is not logged, and run_tools
    // does not open the second program after it.
    if (code == 1)
        return 0;
    if (code != 0) {
        snprintf(reason, sizeof reason, "exited %d", code);
        return fail(program, reason, errors.c_str());
    }
    const size_t line = output.find_first_of("\r\n");
    // A first line that filled the kept output may have been cut: a path
    // is handed on whole or not at all.
    if (line == std::string::npos && (overflow || output.size() >= CHILD_OUT_MAX))
        return fail(program, "printed a path longer than the launcher takes", "");
    if (line != std::string::npos)
        output.resize(line);
    if (output.empty())
        return fail(program, "exited 0 without printing a path", errors.c_str());
    // A path as long as size has no room for its terminator and is refused, not cut: a cut path
    // could name a different file.
    if (out && size) {
        if (output.size() >= size)
            return fail(program, "printed a path longer than the launcher takes", "");
        memcpy(out, output.c_str(), output.size() + 1);
    }
    return 1;
}

// Joins the patterns with spaces: "*.cue" and "*.iso" become "*.cue *.iso". Null and empty
// patterns are skipped, and "*" stands in when nothing was added.
void zel_picker_filter_text(char out[256], const char *const *patterns, int count)
{
    out[0] = '\0';
    size_t used = 0;
    for (int i = 0; patterns && i < count; i++) {
        const char *p = patterns[i];
        if (!p || !*p)
            continue;
        // Counts the space before every pattern but the first: 5 bytes for "*.cue", then 6 for "
        // *.iso", which makes 11. A pattern that would pass 255 ends the list, so none is handed
        // on in part.
        const size_t n = strlen(p) + (used ? 1 : 0);
        if (used + n > 255)
            break;
        snprintf(out + used, 256 - used, "%s%s", used ? " " : "", p);
        used += n;
    }
    if (!used)
        snprintf(out, 256, "%s", "*");
}

// ---------------------------------------------------------------------------
// Argument lists

namespace
{
// Texts of one argument list, cut to their sizes as they are added.
struct Args {
    std::vector<std::string> texts;
    void add(const char *text)
    {
        texts.emplace_back(text);
    }
    // The format is argument 3 for the attribute because the hidden this pointer counts as the
    // first. max is the number of bytes kept without the terminator; a longer text is cut there.
    void addf(size_t max, const char *format, ...) __attribute__((format(printf, 3, 4)))
    {
        std::vector<char> buffer(max + 1);
        va_list ap;
        va_start(ap, format);
        vsnprintf(buffer.data(), buffer.size(), format, ap);
        va_end(ap);
        texts.emplace_back(buffer.data());
    }
    // The pointers are collected only now, when no more texts are added: growth of the vector
    // moves its strings, and pointers taken earlier could dangle. They need to live just as long
    // as the blocking call.
    int run(char *out, size_t size) const
    {
        std::vector<const char *> argv;
        for (const std::string &t : texts)
            argv.push_back(t.c_str());
        argv.push_back(nullptr);
        return zel_picker_run_child(argv.data(), out, size);
    }
};
} // namespace

static const char *text_or(const char *text, const char *fallback)
{
    return text && *text ? text : fallback;
}

// zenity wants the name before the patterns: label "Discs" with "*.cue" gives "--file-filter=Discs
// | *.cue". kdialog_filter writes the two the other way round.
static void zenity_filters(Args &a, const char *const *patterns, int count, const char *label)
{
    char filter[256];
    zel_picker_filter_text(filter, patterns, count);
    if (label && *label)
        a.addf(767, "--file-filter=%s | %s", label, filter);
    else
        a.addf(767, "--file-filter=%s", filter);
    if (!patterns || count <= 0)
        a.add("--file-filter=All files | *");
}

int zel_picker_zenity_open(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t size)
{
    Args a;
    a.add("zenity");
    a.add("--file-selection");
    // The limit covers the option as well: "--title=" takes 8 of the 639 bytes and leaves 631 for
    // the title.
    a.addf(639, "--title=%s", text_or(title, ""));
    zenity_filters(a, patterns, count, label);
    return a.run(out, size);
}

int zel_picker_zenity_save(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t size)
{
    Args a;
    a.add("zenity");
    a.add("--file-selection");
    a.add("--save");
    a.add("--confirm-overwrite");
    a.addf(639, "--title=%s", text_or(title, ""));
    zenity_filters(a, patterns, count, label);
    return a.run(out, size);
}

int zel_picker_zenity_folder(const char *title, const char *start, char *out, size_t size)
{
    Args a;
    a.add("zenity");
    a.add("--file-selection");
    a.add("--directory");
    a.addf(639, "--title=%s", text_or(title, ""));
    // The closing '/' makes zenity open inside the folder instead of selecting it in its parent.
    // Without a start this gives "--filename=./".
    a.addf(4199, "--filename=%s/", text_or(start, "."));
    return a.run(out, size);
}

// kdialog reads a positional argument that begins with '-' as an option:
// the filter text may not begin so (the dialog fails), and the start folder
// is made absolute.
static bool kdialog_filter(Args &a, const char *const *patterns, int count, const char *label)
{
    char filter[256];
    zel_picker_filter_text(filter, patterns, count);
    // The whole filter is one argument, so only its first character matters: "-x.cue" as first
    // pattern is refused, but "*.cue -x.cue" is not.
    if (filter[0] == '-')
        return false;
    if (label && *label)
        a.addf(767, "%s | %s", filter, label);
    else
        a.addf(767, "%s", filter);
    return true;
}

static int kdialog_file(const char *option, const char *title, const char *const *patterns, int count,
                        const char *label, char *out, size_t size)
{
    // A refused filter returns before zel_picker_run_child can empty out, so it is done here.
    if (out && size)
        out[0] = '\0';
    Args a;
    a.add("kdialog");
    a.add(option);
    // The start folder, here the working folder, is kdialog's first positional argument and the
    // filter its second; the filter would be taken for the folder without it.
    a.add(".");
    if (!kdialog_filter(a, patterns, count, label))
        return fail("kdialog", "was not started: its filter begins with '-'", "");
    a.add("--title");
    a.addf(511, "%s", text_or(title, ""));
    return a.run(out, size);
}

int zel_picker_kdialog_open(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t size)
{
    return kdialog_file("--getopenfilename", title, patterns, count, label, out, size);
}

int zel_picker_kdialog_save(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t size)
{
    return kdialog_file("--getsavefilename", title, patterns, count, label, out, size);
}

int zel_picker_kdialog_folder(const char *title, const char *start, char *out, size_t size)
{
    if (out && size)
        out[0] = '\0';
    char cwd[PATH_MAX];
    std::string folder = text_or(start, ".");
    // With the working folder /home/u, "." becomes "/home/u" and "roms" becomes "/home/u/roms". A
    // folder named "-x" thus starts with '/' and cannot pass for an option.
    if (folder[0] != '/') {
        if (!getcwd(cwd, sizeof cwd))
            return fail("kdialog", "was not started: the working folder is unknown", strerror(errno));
        folder = folder == "." ? std::string(cwd) : std::string(cwd) + "/" + folder;
    }
    Args a;
    a.add("kdialog");
    a.add("--getexistingdirectory");
    a.addf(4095, "%s", folder.c_str());
    a.add("--title");
    a.addf(511, "%s", text_or(title, ""));
    return a.run(out, size);
}

// ---------------------------------------------------------------------------
// Dialogs for callers

// Runs kdialog first on a KDE-like desktop, zenity first elsewhere; the
// second program only when the first is missing or failed.
template <class Zenity, class Kdialog> static int run_tools(Zenity zenity, Kdialog kdialog)
{
    // Starts from -1, which stays when neither program is on PATH. Only a negative result moves on
    // to the second program; after a cancel (0) the user would otherwise face a second dialog.
    const bool have_zenity = zel_find_program("zenity"), have_kdialog = zel_find_program("kdialog");
    int result = -1;
    if (zel_picker_prefers_kdialog() && have_kdialog) {
        result = kdialog();
        if (result < 0 && have_zenity)
            result = zenity();
    } else {
        // Also taken on a KDE-like desktop that lacks kdialog, so zenity still gets its turn
        // there.
        if (have_zenity)
            result = zenity();
        if ((!have_zenity || result < 0) && have_kdialog)
            result = kdialog();
    }
    return result < 0 ? -1 : result;
}

int zel_native_open_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                         size_t size)
{
    if (!out || !size)
        return -1;
    title = text_or(title, "Select file");
    const int result = run_tools([&] { return zel_picker_zenity_open(title, patterns, count, label, out, size); },
                                 [&] { return zel_picker_kdialog_open(title, patterns, count, label, out, size); });
    // A path of the wrong type counts as a cancel: the check has emptied out and warned, and 0
    // keeps the caller from opening the built-in browser as it would after -1.
    if (result == 1 && !zel_picker_check_filter(title, patterns, count, out))
        return 0;
    return result;
}

int zel_native_save_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                         size_t size)
{
    if (!out || !size)
        return -1;
    title = text_or(title, "Save file");
    // The chosen name is returned as the dialog gave it, without the pattern check that opening a
    // file makes.
    return run_tools([&] { return zel_picker_zenity_save(title, patterns, count, label, out, size); },
                     [&] { return zel_picker_kdialog_save(title, patterns, count, label, out, size); });
}

int zel_native_pick_folder(const char *title, const char *start, char *out, size_t size)
{
    if (!out || !size)
        return -1;
    title = text_or(title, "Select folder");
    return run_tools([&] { return zel_picker_zenity_folder(title, start, out, size); },
                     [&] { return zel_picker_kdialog_folder(title, start, out, size); });
}

int zel_native_pick_folder_cwd(const char *title, char *out, size_t size)
{
    return zel_native_pick_folder(title, ".", out, size);
}

int zel_native_pick_game_file(char *out, size_t size)
{
    // Null patterns put no limit on the type, and zel_picker_check_filter passes any path then.
    // The result is 1 only for a chosen path; cancel and failure both give 0, as in the _simple
    // functions below.
    return out && size && zel_native_open_file("Select game file", nullptr, 0, nullptr, out, size) == 1;
}

int zel_native_open_file_simple(const char *title, const char *const *patterns, int count, const char *label, char *out,
                                size_t size)
{
    return out && size && zel_native_open_file(title, patterns, count, label, out, size) == 1;
}

int zel_native_save_file_simple(const char *title, const char *const *patterns, int count, const char *label, char *out,
                                size_t size)
{
    return out && size && zel_native_save_file(title, patterns, count, label, out, size) == 1;
}

int zel_native_pick_folder_simple(const char *title, char *out, size_t size)
{
    return out && size && zel_native_pick_folder_cwd(title, out, size) == 1;
}

// ---------------------------------------------------------------------------
// Filter check and the warning box

static std::string warning_title, warning_text;
static bool warning_pending;

void zel_picker_warn(const char *title, const char *text)
{
    // Between NewFrame and the end of the frame the text is kept for the modal; outside a frame,
    // or without an ImGui context, it goes to standard error at once. A later warning replaces one
    // not yet shown.
    if (ImGui::GetCurrentContext() && GImGui->WithinFrameScope) {
        warning_title = text_or(title, "Select file");
        warning_text = text_or(text, "");
        warning_pending = true;
        return;
    }
    fprintf(stderr, "[launcher] %s: %s\n", text_or(title, "Select file"), text_or(text, ""));
    fflush(stderr);
}

// The frame's modal of the warning box: the title, the text and "ok".
void draw_picker_warning_modal(void)
{
    const char *id = "##picker_warning";
    // Opening is left to this function because ImGui ties a popup to the ID stack it is opened
    // under; OpenPopup and BeginPopupModal have to run at the same level.
    if (warning_pending && !ImGui::IsPopupOpen(id)) {
        ImGui::OpenPopup(id);
        warning_pending = false;
    }
    // The pivot of 0.5 centres the box whatever size its text gives it, and the position is set
    // only as it appears.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar))
        return;
    ImGui::TextUnformatted(warning_title.c_str());
    ImGui::Separator();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
    ImGui::TextUnformatted(warning_text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("ok", ImVec2(100, 0)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Returns 1 when the path fits a pattern or there are none. Otherwise it warns, empties the path
// in place and returns 0, so path must be writable.
int zel_picker_check_filter(const char *title, const char *const *patterns, int count, char *path)
{
    if (!patterns || count <= 0)
        return 1;
    bool passes = false;
    if (path && *path) {
        const char *slash = strrchr(path, '/');
        const char *name = slash ? slash + 1 : path;
        // The dot is looked for in the file name alone: "/a.b/game" has no extension. For
        // "/a/Game.CUE" dot is ".CUE", which equals ".cue" from "*.cue" when case is ignored.
        const char *dot = strrchr(name, '.');
        for (int i = 0; i < count && !passes; i++) {
            const char *p = patterns[i];
            if (!p || !*p)
                continue;
            if (strcmp(p, "*") == 0 || strcmp(p, "*.*") == 0)
                passes = true;
            else if (p[0] == '*' && p[1] == '.' && p[2] && dot)
                passes = strcasecmp(dot, p + 1) == 0;
        }
    }
    if (passes)
        return 1;
    zel_picker_warn(text_or(title, "Select file"), TEXT_WRONG_TYPE);
    if (path)
        path[0] = '\0';
    return 0;
}

// Runs only when the variable is set to something other than "0" or "false". It opens a real
// dialog, waits for it, prints the outcome and returns 1; otherwise it returns 0 and does nothing.
int zel_picker_selftest(void)
{
    const char *v = getenv("VANTRY_UI_PICKER_SELFTEST");
    if (!v || !*v || strcmp(v, "0") == 0 || strcmp(v, "false") == 0)
        return 0;
    static char path[4096];
    path[0] = '\0';
    int result = -1;
    if (zel_picker_native_available()) {
        printf("[picker-selftest] native_available=%d\n", 1);
        result = zel_native_open_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
    } else {
        printf("[picker-selftest] native_available=%d\n", 0);
    }
    printf("[picker-selftest] result=%d path=[%s]\n", result, path);
    printf("[picker-selftest] builtin_fallback=%s\n", result == -1 ? "yes" : "no");
    fflush(stdout);
    return 1;
}
