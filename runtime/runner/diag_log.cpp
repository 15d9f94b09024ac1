/*
 * Keeps a per-session diagnostics log in a new file. Opening it redirects terminal output into the
 * file and installs a SIGABRT handler; closing writes a last line and undoes both. log_stream is
 * the shared switch: while it is null, log lines are dropped, though warnings still reach stderr.
 * Heartbeats store the latest frame, cycles and pc, which the exit and stop lines repeat. The
 * launcher gets a copy of the mod provider's table whose commit and feature toggle call the
 * provider's own functions and log the results.
 */
#include "diag_log.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cyc_mods.h"

#ifndef CYC_BUILD_VERSION
#define CYC_BUILD_VERSION "0.1.0"
#endif
#ifndef CYC_BUILD_REVISION
#define CYC_BUILD_REVISION "unknown"
#endif

static FILE *log_stream;
// Raw descriptor for the abort handler, which cannot use stdio; -1 while no log is open.
static volatile int log_abort_fd = -1;
static uint8_t startup_logging;
// Part of the file name, so two sessions opened by one process within the same second get
// different files.
static uint32_t session_counter;
static uint64_t last_frame;
static uint64_t last_cycles;
static uint16_t last_pc;
static uint8_t exit_recorded;
static uint8_t atexit_registered;
// Duplicates of the original descriptors, needed to restore them on close; -1 means that stream
// was not redirected.
static int saved_stdout = -1;
static int saved_stderr = -1;
static uint8_t stderr_captured;
static struct sigaction previous_abort;
// The launcher's copy of the mod provider's table, and the provider's own.
static VantryLauncherCModProvider launcher_mods;
// Borrowed, so the provider must outlive the wrapped table. The wrappers call through this pointer
// because launcher_mods.commit is the wrapper itself and would recurse.
static const VantryLauncherCModProvider *provider_own;

// Needs an open log_stream, which callers check. The newline is added here, so formats should not
// end with one.
static void write_line(const char *format, va_list args)
{
    fputs("[diagnostics] ", log_stream);
    vfprintf(log_stream, format, args);
    fputc('\n', log_stream);
    fflush(log_stream);
}

static void diag_line(const char *format, ...) CYC_PRINTF(1, 2);
static void diag_line(const char *format, ...)
{
    if (!log_stream)
        return;
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void cyc_diaglog_write(const char *format, ...)
{
    if (!log_stream)
        return;
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void cyc_diaglog_warn(const char *format, ...)
{
    va_list args;
    // A captured stderr already leads into the log, so writing to both would put the warning there
    // twice. The text goes out as given, without prefix or newline.
    if (log_stream && !stderr_captured) {
        va_start(args, format);
        vfprintf(log_stream, format, args);
        va_end(args);
        fflush(log_stream);
    }
    // The first vfprintf used up args, so the list has to be started again for the second.
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
}

bool cyc_diaglog_is_open()
{
    return log_stream != nullptr;
}

// Only write() and _exit(): this runs inside the signal.
static void on_abort(int sig)
{
    static const char line[] = "[diagnostics] CRASH signal=SIGABRT\n";
    int fd = log_abort_fd;
    if (fd >= 0) {
        ssize_t put = write(fd, line, sizeof line - 1);
        (void)put;
    }
    // Gives 134 for SIGABRT (6), as a shell reports it. _exit skips the atexit handlers, so no
    // stop line follows the crash line.
    _exit(128 + sig);
}

int cyc_diaglog_create_file()
{
    char program[4096];
    const char *appimage = getenv("APPIMAGE");
    // Inside an AppImage, /proc/self/exe points into the temporary read-only mount, so the path of
    // the image file itself is preferred when it is absolute and fits.
    if (appimage && appimage[0] == '/' && strlen(appimage) <= 4095) {
        strcpy(program, appimage);
    } else {
        ssize_t n = readlink("/proc/self/exe", program, 4095);
        // readlink cuts silently and adds no terminator: a result of 4095 may be a cut path and is
        // refused, and the zero is added by hand.
        if (n < 1 || n > 4094)
            return -1;
        program[n] = 0;
    }
    char *slash = strrchr(program, '/');
    if (!slash)
        return -1;
    *slash = 0;

    char folder[4096];
    const char *env = getenv("KORVANE_DIAGNOSTICS_DIR");
    int len = env && *env ? snprintf(folder, sizeof folder, "%s", env)
                          : snprintf(folder, sizeof folder, "%s/diagnostics", program);
    // snprintf returns the length the whole text needs, so a value above 4095 means the path was
    // cut.
    if (len < 0 || len > 4095)
        return -1;
    // Creates just the last folder of the path; its parent must exist. A folder left by an earlier
    // session is fine.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST)
        return -1;

    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char name[4096];
    len = snprintf(name, sizeof name, "%s/korvane-%04d%02d%02d-%02d%02d%02d-%ld-%u.log", folder, t.tm_year + 1900,
                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (long)getpid(), session_counter);
    if (len < 0 || len > 4095)
        return -1;
    // O_EXCL makes a name clash fail instead of overwriting an earlier log.
    return open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
}

// A stream already going to a pipe, file or socket keeps its output; one on a
// terminal (or another device) is redirected into the log.
static int capture(int fd, FILE *stream, int log_fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode)))
        return -1;
    // Text still buffered belongs to the old target, so it is flushed before the descriptor is
    // switched.
    fflush(stream);
    int saved = dup(fd);
    if (saved < 0)
        return -1;
    if (dup2(log_fd, fd) < 0) {
        close(saved);
        return -1;
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    return saved;
}

static void release(int fd, FILE *stream, int *saved)
{
    if (*saved < 0)
        return;
    // Flushed while fd still leads into the log, so pending text lands there and not on the
    // terminal.
    fflush(stream);
    dup2(*saved, fd);
    close(*saved);
    *saved = -1;
}

void cyc_diaglog_close()
{
    if (!log_stream)
        return;
    // The stop line needs the stream still open. The abort handler is then removed before fclose,
    // so it cannot write to a closed or reused descriptor.
    diag_line("diagnostics stopped frame=%llu cycles=%llu pc=%04X", (unsigned long long)last_frame,
              (unsigned long long)last_cycles, last_pc);
    sigaction(SIGABRT, &previous_abort, nullptr);
    log_abort_fd = -1;
    release(STDOUT_FILENO, stdout, &saved_stdout);
    release(STDERR_FILENO, stderr, &saved_stderr);
    stderr_captured = 0;
    fclose(log_stream);
    log_stream = nullptr;
}

static void at_exit()
{
    if (!exit_recorded)
        diag_line("process exit without recorded return code");
    cyc_diaglog_close();
}

bool cyc_diaglog_open()
{
    if (log_stream) // a second stream would lose the first one's captured descriptors
        return true;
    session_counter++;
    int fd = cyc_diaglog_create_file();
    if (fd < 0) {
        fprintf(stderr, "[diagnostics] Cannot create a session log (errno=%d)\n", errno);
        return false;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return false;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    log_stream = f;
    last_frame = 0;
    last_cycles = 0;
    last_pc = 0;
    exit_recorded = 0;
    // atexit handlers cannot be removed, so one registration serves every later reopening.
    if (!atexit_registered) {
        atexit(at_exit);
        atexit_registered = 1;
    }
    saved_stdout = capture(STDOUT_FILENO, stdout, fd);
    saved_stderr = capture(STDERR_FILENO, stderr, fd);
    stderr_captured = saved_stderr >= 0;
    diag_line("session version=%s revision=%s pointer_bits=%u time=UTC backend=cycle", CYC_BUILD_VERSION,
              CYC_BUILD_REVISION, 64u);
    // Set before the handler is installed, so an abort right after sigaction already finds the
    // descriptor.
    log_abort_fd = fd;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_abort;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGABRT, &sa, &previous_abort);
    diag_line("POSIX pid=%ld (Windows minidumps unavailable)", (long)getpid());
    return true;
}

void cyc_diaglog_startup()
{
    // Set even if opening fails, and not cleared by closing, so cyc_diaglog_open_if_started can
    // open a log later.
    startup_logging = 1;
    if (!log_stream)
        cyc_diaglog_open();
    diag_line("startup: entered main; initializing host");
}

bool cyc_diaglog_open_now()
{
    return log_stream ? true : cyc_diaglog_open();
}

// True only when this call opened the log; false also covers a log that was already open.
bool cyc_diaglog_open_if_started()
{
    if (!startup_logging || log_stream)
        return false;
    return cyc_diaglog_open();
}

void cyc_diaglog_close_now()
{
    cyc_diaglog_close();
}

void cyc_diaglog_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc)
{
    if (!log_stream)
        return;
    last_frame = frame;
    last_cycles = cycles;
    last_pc = pc;
    // Writes frame 1 and multiples of 300, such as 300 and 600; other frames just update the
    // stored values.
    if (frame == 1 || frame % 300 == 0)
        diag_line("heartbeat frame=%llu cycles=%llu pc=%04X", (unsigned long long)frame, (unsigned long long)cycles,
                  pc);
}

void cyc_diaglog_exit_code(int code)
{
    // Stops at_exit from reporting a missing return code. Opening a log clears the flag, so the
    // code has to be recorded after the open.
    exit_recorded = 1;
    diag_line("exit code=%d frame=%llu cycles=%llu pc=%04X", code, (unsigned long long)last_frame,
              (unsigned long long)last_cycles, last_pc);
}

static const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

void cyc_diaglog_log_enabled_mods(const VantryLauncherCModProvider *provider)
{
    if (!log_stream || !provider || !provider->feature_count || !provider->get_feature)
        return;
    const int count = provider->feature_count(provider->user_data);
    for (int i = 0; i < count; i++) {
        LauncherModFeature feature;
        // Zeroed for each feature, so fields the provider leaves unset read as empty and not as
        // the previous feature's.
        memset(&feature, 0, sizeof feature);
        if (provider->get_feature(provider->user_data, i, &feature) && feature.enabled)
            diag_line("enabled mod package=%.96s version=%.32s feature=%.96s", feature.package_id,
                      feature.package_version, feature.id);
    }
}

int cyc_diaglog_play_commit(void *user, const char *game_path)
{
    cyc_diaglog_open_if_started();
    diag_line("PLAY: committing selected mods and verifying ROM");
    cyc_diaglog_log_enabled_mods(provider_own);
    // A missing provider or commit function counts as a failed commit, result 0. The enabled mods
    // are logged beforehand, so the log shows the selection even if the commit does not return.
    const int result = provider_own && provider_own->commit ? provider_own->commit(user, game_path) : 0;
    const char *error = "";
    if (!result && provider_own && provider_own->last_error)
        error = text_or_empty(provider_own->last_error(user));
    diag_line("PLAY commit result=%d%s%s", result, result ? "" : " error=", result ? "" : error);
    return result;
}

int cyc_diaglog_feature_toggle(void *user, const char *package_id, const char *feature_id, int enabled)
{
    const int result = provider_own && provider_own->set_feature_enabled
                           ? provider_own->set_feature_enabled(user, package_id, feature_id, enabled)
                           : 0;
    // Opened after the toggle has run, so the result is logged even when this call is what starts
    // the log.
    cyc_diaglog_open_if_started();
    diag_line("launcher feature package=%s feature=%s enabled=%d result=%d", text_or_empty(package_id),
              text_or_empty(feature_id), enabled, result);
    return result;
}

VantryLauncherCModProvider *cyc_diaglog_wrap_launcher_host(const VantryLauncherCModProvider *provider)
{
    if (!provider)
        return nullptr;
    launcher_mods = *provider;
    provider_own = provider;
    cyc_diaglog_log_enabled_mods(provider);
    // Functions the provider lacks stay null in the copy, so the launcher can still see that they
    // are absent. The one static table means a second call replaces the first wrapping.
    if (provider->commit)
        launcher_mods.commit = cyc_diaglog_play_commit;
    if (provider->set_feature_enabled)
        launcher_mods.set_feature_enabled = cyc_diaglog_feature_toggle;
    return &launcher_mods;
}
