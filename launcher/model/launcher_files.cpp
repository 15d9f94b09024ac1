// Small file and text helpers shared by the launcher model. Every open here
// is non-blocking and takes regular files only: a FIFO or a device named by
// a remembered path must never stall the launcher's UI thread.
#include "launcher_model.h"

#include "file_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds and compares paths, formats text into fixed buffers, and opens, reads and copies files.
// Text that does not fit is cut by the append and copy helpers, while the path join refuses it and
// leaves an empty string, since a cut path could name another file. The open check, the copy and
// the one-line reader all get their descriptor from launcher_file_open_regular; the whole-file
// read goes through cyc_file_read_checked instead. No state is kept between calls.
int launcher_path_join(const char *folder, const char *name, char *out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    const bool alone = !folder || !folder[0] || strchr(name, '/') || strchr(name, '\\');
    const int n = alone ? snprintf(out, size, "%s", name) : snprintf(out, size, "%s/%s", folder, name);
    if (n < 1 || (size_t)n >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// Shared body of the two append functions. It finds the end by scanning for the terminator, so the
// buffer must hold a terminated string before the first append; text past the end is cut.
static void vappend(char *buffer, size_t size, const char *format, va_list ap)
{
    if (!buffer || size == 0)
        return;
    const size_t len = strnlen(buffer, size);
    // True when the buffer is full, and also when no terminator was found (len equals size);
    // either way the buffer stays as it is.
    if (len + 1 >= size)
        return;
    vsnprintf(buffer + len, size - len, format, ap);
}

void launcher_text_append(char *buffer, size_t size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(buffer, size, format, ap);
    va_end(ap);
}

// Takes no size, so the caller's buffer must hold at least 640 bytes.
void launcher_needs_append(char *buffer, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(buffer, 640, format, ap);
    va_end(ap);
}

void launcher_text_copy(char *buffer, size_t size, const char *text)
{
    if (!buffer || size == 0)
        return;
    // Stopping at size - 1 leaves room for the terminator and also bounds the read of a long text.
    // A null text gives an empty string.
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        memcpy(buffer, text, n);
    buffer[n] = 0;
}

// Folds ASCII letters only, whatever the locale; bytes of 128 and above, such as UTF-8 sequences,
// must match exactly.
static unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

int launcher_text_equal_nocase(const char *a, const char *b)
{
    // Two null texts count as equal, one null does not.
    if (!a || !b)
        return a == b;
    for (;; a++, b++) {
        if (lower((unsigned char)*a) != lower((unsigned char)*b))
            return 0;
        // Both characters matched above, so a zero here means both texts end together.
        if (!*a)
            return 1;
    }
}

static const char *file_name(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

int launcher_file_name_equal_nocase(const char *path_a, const char *path_b)
{
    if (!path_a || !path_b)
        return 0;
    return launcher_text_equal_nocase(file_name(path_a), file_name(path_b));
}

// For example "/roms/Game.v1.NES" gives "game.v1" and 7, while ".cfg" keeps its whole name. Longer
// stems are cut to 127 characters.
int launcher_file_stem_lower(const char *path, char out[128])
{
    out[0] = 0;
    if (!path)
        return 0;
    const char *name = file_name(path);
    size_t n = strlen(name);
    const char *dot = strrchr(name, '.');
    if (dot && dot != name)
        n = (size_t)(dot - name);
    if (n > 127)
        n = 127;
    for (size_t i = 0; i < n; i++)
        out[i] = (char)lower((unsigned char)name[i]);
    out[n] = 0;
    return (int)n;
}

int launcher_file_open_regular(const char *path, int *not_regular)
{
    if (not_regular)
        *not_regular = 0;
    if (!path || !path[0])
        return -1;
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; it
    // is cleared again so reads of the regular file behave as usual.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    // The type is checked on the open descriptor, not on the path, so the file judged is the one
    // later read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (not_regular)
            *not_regular = 1;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

static int open_regular(const char *path)
{
    return launcher_file_open_regular(path, nullptr);
}

int launcher_file_opens(const char *path)
{
    const int fd = open_regular(path);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int launcher_file_read_all(const char *path, size_t max_size, uint8_t **out, size_t *out_size)
{
    if (out)
        *out = nullptr;
    if (out_size)
        *out_size = 0;
    if (!path || !path[0] || !out)
        return 0;
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    if (cyc_file_read_checked(path, 0, max_size, nullptr, &bytes, &size, reason, sizeof reason) != CYC_READ_OK)
        return 0;
    *out = bytes;
    if (out_size)
        *out_size = size;
    return 1;
}

int launcher_file_copy(const char *source, const char *destination)
{
    if (!destination || !destination[0])
        return 0;
    const int in = open_regular(source);
    if (in < 0)
        return 0;
    // Opened after the source, because "wb" empties an existing file: an unreadable source leaves
    // the destination untouched.
    FILE *dst = fopen(destination, "wb");
    if (!dst) {
        close(in);
        return 0;
    }
    int ok = 1;
    char chunk[8192];
    for (;;) {
        const ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = 0;
            break;
        }
        if (got == 0)
            break;
        if (fwrite(chunk, 1, (size_t)got, dst) != (size_t)got) {
            ok = 0;
            break;
        }
    }
    close(in);
    // fclose writes out what stdio still buffers, so a full disk may show up only here.
    if (fclose(dst) != 0)
        ok = 0;
    return ok;
}

int launcher_program_folder(char *out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    char program[4096];
    const char *appimage = getenv("APPIMAGE");
    if (appimage && appimage[0] == '/' && strlen(appimage) < sizeof program) {
        strcpy(program, appimage);
    } else {
        const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
        // readlink neither terminates its result nor reports a cut one, so a result that fills all
        // 4,095 bytes is taken as cut and refused.
        if (n < 1 || n >= (ssize_t)sizeof program - 1)
            return 0;
        program[n] = 0;
    }
    char *slash = strrchr(program, '/');
    if (!slash)
        return 0;
    // For "/game" the only slash is the root itself, so it is kept and the folder is "/" rather
    // than an empty string.
    if (slash == program)
        slash[1] = 0; // the root folder
    else
        *slash = 0;
    const size_t n = strlen(program);
    if (n + 1 > size)
        return 0;
    memcpy(out, program, n + 1);
    return 1;
}

int launcher_cfg_read_line(const char *path, char out[LAUNCHER_CFG_LINE_MAX])
{
    out[0] = 0;
    const int fd = open_regular(path);
    if (fd < 0)
        return 0;
    // One byte more than the longest line and its CR LF tells an over-long
    // line from one that fits.
    char buf[LAUNCHER_CFG_LINE_MAX + 2];
    size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    const char *nl = (const char *)memchr(buf, '\n', got);
    // The longest accepted line, 1,023 characters plus CR LF, takes 1,025 bytes, so 1,026 bytes
    // without a newline cannot fit.
    if (!nl && got == sizeof buf)
        return 0;
    size_t len = nl ? (size_t)(nl - buf) : got;
    while (len && (buf[len - 1] == '\r' || buf[len - 1] == '\n'))
        len--;
    // A zero byte inside the line would end the C string early and yield a shorter, different
    // path, so the line is refused.
    if (len == 0 || len >= LAUNCHER_CFG_LINE_MAX || memchr(buf, 0, len))
        return 0;
    memcpy(out, buf, len);
    out[len] = 0;
    return 1;
}
