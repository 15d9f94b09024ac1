// User files in and out. Reads take their size from the open file and read
// no further; writes that replace a file go through a synced temporary and a
// rename, so a crash or a full disk leaves the old file or the new one.
#include "file_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Compared with a step number at fixed points of cyc_file_write_atomic_ex; 0 matches none of them,
// as the steps count from 1. The value is not reset after it strikes, so later writes meet it too
// until it is changed.
int cyc_file_atomic_fail_step = 0;

static bool injected(int step)
{
    return cyc_file_atomic_fail_step == step;
}

// SIGKILL cannot be caught, so nothing after this point runs and the temporary file stays on disk,
// just as after a real crash.
static void killed_at(int step)
{
    if (cyc_file_atomic_fail_step == step)
        raise(SIGKILL);
}

// A text longer than the buffer is cut and still terminated, so callers need not check the length
// of their reasons.
void cyc_say(char *out, size_t size, const char *format, ...)
{
    if (!out || !size)
        return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(out, size, format, ap);
    va_end(ap);
}

const char *cyc_file_error_text(int e)
{
    switch (e) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "a folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left on the device";
    case ENAMETOOLONG: return "the path is too long";
    case ELOOP: return "too many symbolic links";
    default: return strerror(e);
    }
}

static const char *kind_text(mode_t mode)
{
    return S_ISDIR(mode) ? "a folder" : "not a regular file";
}

// Only a null or empty path and ENOENT give CYC_READ_MISSING, which lets callers tell an absent
// file from one that is there but unusable. On CYC_READ_OK the buffer belongs to the caller; on
// every other return it has been freed or was never made.
int cyc_file_read_checked(const char *path, size_t min_size, size_t max_size, const char *what, uint8_t **out,
                          size_t *out_size, char *reason, size_t reason_size)
{
    *out = nullptr;
    if (out_size)
        *out_size = 0;
    if (!what)
        what = "the file";
    if (!path || !*path) {
        cyc_say(reason, reason_size, "no file named");
        return CYC_READ_MISSING;
    }
    // Refused by kind before opening: opening a pipe waits for a writer, and
    // opening some devices acts on them.
    struct stat st;
    if (stat(path, &st) != 0) {
        const int e = errno;
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(e));
        return e == ENOENT ? CYC_READ_MISSING : CYC_READ_REFUSED;
    }
    if (!S_ISREG(st.st_mode)) {
        cyc_say(reason, reason_size, "%s", kind_text(st.st_mode));
        return CYC_READ_REFUSED;
    }
    // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the stat,
    // and O_NOCTTY keeps a terminal from becoming the controlling one. The fstat below then
    // refuses either.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(e));
        return e == ENOENT ? CYC_READ_MISSING : CYC_READ_REFUSED;
    }
    // The open file decides: the path may have changed since the stat.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cyc_say(reason, reason_size, "not a regular file");
        close(fd);
        return CYC_READ_REFUSED;
    }
    const uint64_t size = (uint64_t)st.st_size;
    // Set before the limits are checked, so a file refused for its size still reports how large it
    // is.
    if (out_size)
        *out_size = (size_t)size;
    if (size < min_size || size > max_size) {
        if (size == 0)
            cyc_say(reason, reason_size, "empty");
        else if (size < min_size)
            cyc_say(reason, reason_size, "%llu bytes but %s needs at least %zu", (unsigned long long)size, what,
                    min_size);
        else
            cyc_say(reason, reason_size, "%llu bytes but %s can be at most %zu", (unsigned long long)size, what,
                    max_size);
        close(fd);
        return CYC_READ_SIZE;
    }
    // An empty file allowed by min_size 0 still gets one byte, because malloc(0) may return null
    // and would then look like a lack of memory.
    uint8_t *buf = (uint8_t *)malloc(size ? (size_t)size : 1);
    if (!buf) {
        cyc_say(reason, reason_size, "out of memory for %llu bytes", (unsigned long long)size);
        close(fd);
        return CYC_READ_FAILED;
    }
    size_t got = 0;
    // A read may return less than asked, so the loop goes on until the recorded size is reached.
    // Bytes appended meanwhile are ignored; an end of file before that size is a failure, so a
    // partial buffer is never handed out.
    while (got < size) {
        const ssize_t n = read(fd, buf + got, (size_t)size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                cyc_say(reason, reason_size, "the file became shorter while it was read");
            else
                cyc_say(reason, reason_size, "%s", cyc_file_error_text(errno));
            free(buf);
            close(fd);
            return CYC_READ_FAILED;
        }
        got += (size_t)n;
    }
    close(fd);
    *out = buf;
    return CYC_READ_OK;
}

namespace
{

// The cookie behind a stream from cyc_file_open_checked. It owns bytes, and at never passes size,
// so the subtraction in stream_read cannot wrap.
struct MemoryStream {
    uint8_t *bytes;
    size_t size, at;
};

// With size 10 and at 8, a request for 4096 copies 2 bytes; the next request copies 0, which stdio
// takes as the end of the file.
ssize_t stream_read(void *cookie, char *buffer, size_t size)
{
    MemoryStream *m = (MemoryStream *)cookie;
    const size_t n = size < m->size - m->at ? size : m->size - m->at;
    memcpy(buffer, m->bytes + m->at, n);
    m->at += n;
    return (ssize_t)n;
}

// Called by fclose; frees both the contents and the cookie, so neither may be used after the
// stream is closed.
int stream_close(void *cookie)
{
    MemoryStream *m = (MemoryStream *)cookie;
    free(m->bytes);
    free(m);
    return 0;
}

} // namespace

FILE *cyc_file_open_checked(const char *path, size_t max_size, const char *what, int *status, char *reason,
                            size_t reason_size)
{
    uint8_t *bytes = nullptr;
    size_t size = 0;
    int got = cyc_file_read_checked(path, 0, max_size, what, &bytes, &size, reason, reason_size);
    MemoryStream *m = got == CYC_READ_OK ? (MemoryStream *)malloc(sizeof(MemoryStream)) : nullptr;
    FILE *f = nullptr;
    if (m) {
        *m = {bytes, size, 0};
        // The null entries are write and seek: the stream can only be read forward, and a reader
        // that calls fseek on it gets an error.
        cookie_io_functions_t io = {stream_read, nullptr, nullptr, stream_close};
        f = fopencookie(m, "rb", io);
    }
    // Until fopencookie succeeds, stream_close will not run, so both allocations are released
    // here. m may be null at this point, which free accepts.
    if (got == CYC_READ_OK && !f) {
        free(m);
        free(bytes);
        cyc_say(reason, reason_size, "out of memory");
        got = CYC_READ_FAILED;
    }
    if (status)
        *status = got;
    return f;
}

uint8_t *cyc_file_read_all(const char *path, size_t *out_size, int *out_not_found)
{
    uint8_t *buf = nullptr;
    const int status = cyc_file_read_checked(path, 0, CYC_FILE_READ_MAX, nullptr, &buf, out_size, nullptr, 0);
    // A null or empty path counts as not found too, since the checked read reports it as
    // CYC_READ_MISSING.
    if (out_not_found)
        *out_not_found = status == CYC_READ_MISSING;
    return buf;
}

// The folder part of a path: "." without a slash, "/" for a top-level name.
static std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the path that a write must replace (which may
// not exist yet). 0 when the chain is too long or unreadable.
static bool final_target(const char *path, std::string *out)
{
    std::string p = path;
    // The limit of 40 links ends a loop such as a -> b -> a, which would otherwise be followed
    // forever.
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // A name that cannot be examined also ends the walk, so a link to a missing file yields
        // that missing name and the write creates it there.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = p;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return false;
        link[n] = 0;
        // A relative link counts from the folder that holds the link, not from the working
        // directory: "saves/a" linking to "b" becomes "saves/b".
        p = link[0] == '/' ? std::string(link) : folder_of(p) + "/" + link;
    }
    return false;
}

static int check_folder(const std::string &folder, char *reason, size_t reason_size)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        const int e = errno;
        cyc_say(reason, reason_size, "%s", e == ENOENT ? "no such folder" : cyc_file_error_text(e));
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        cyc_say(reason, reason_size, "a part of the path is not a folder");
        return 0;
    }
    // Adding a name to a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(errno));
        return 0;
    }
    return 1;
}

int cyc_file_check_output(const char *path, int kind, char *reason, size_t reason_size)
{
    if (!path || !*path) {
        cyc_say(reason, reason_size, "no file named");
        return 0;
    }
    std::string target;
    if (!final_target(path, &target)) {
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(ELOOP));
        return 0;
    }
    // Only ENOENT passes on to the folder check, as the file can then still be created; any other
    // error means the path itself is unusable.
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            cyc_say(reason, reason_size, "%s", cyc_file_error_text(errno));
            return 0;
        }
        return check_folder(folder_of(target), reason, reason_size);
    }
    // A stream may go to a character device or a pipe, while the other kinds end in a rename that
    // would put a regular file in its place.
    const bool streamable = S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
    if (S_ISDIR(st.st_mode) || (kind == CYC_OUTPUT_STREAM ? !streamable : !S_ISREG(st.st_mode))) {
        cyc_say(reason, reason_size, "%s", kind_text(st.st_mode));
        return 0;
    }
    if (access(target.c_str(), kind == CYC_OUTPUT_MERGE ? R_OK | W_OK : W_OK) != 0) {
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(errno));
        return 0;
    }
    // A replacement is made as a new file beside the old one.
    return kind == CYC_OUTPUT_STREAM ? 1 : check_folder(folder_of(target), reason, reason_size);
}

// Permission bits of a new file: what open(0666) would give under the umask,
// read without changing it (umask() is process-wide).
static mode_t new_file_mode(void)
{
    // The mask used when /proc gives no answer: the new file then gets 0600, private to its owner.
    // With a umask of 022 read from /proc it gets 0644.
    mode_t mask = 077;
    if (FILE *f = fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned value;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "Umask: %o", &value) == 1) {
                mask = (mode_t)value & 0777;
                break;
            }
        fclose(f);
    }
    return 0666 & ~mask;
}

// Removes "<name>.tmp-<pid>-<n>" beside the target when that process is gone:
// it was killed between creating its temporary and the rename.
static void remove_stale_temporaries(const std::string &target)
{
    const std::string folder = folder_of(target);
    const size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Files with this process's own number are left alone, because another write here may still be
    // using one.
    const pid_t self = getpid();
    while (const dirent *e = readdir(dir)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()))
            continue;
        const char *p = e->d_name + prefix.size();
        char *end = nullptr;
        errno = 0;
        const unsigned long pid = strtoul(p, &end, 10);
        // The number must be a valid positive pid before it reaches kill, where 0 and negative
        // values address process groups. For "game.sav.tmp-4242-0" the parse stops at the second
        // dash with pid 4242, and the rest must be digits to the end of the name.
        if (end == p || *end != '-' || errno || pid == 0 || pid > INT_MAX || (pid_t)pid == self)
            continue;
        const char *n = end + 1;
        if (*n < '0' || *n > '9')
            continue;
        while (*n >= '0' && *n <= '9')
            n++;
        if (*n)
            continue;
        // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone proves it
        // gone; EPERM means it is alive under another user, so its file is kept.
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

// A write may take only part of the bytes: if 4 of 10 are accepted, the next round offers the
// other 6. Zero bytes succeed at once without touching p, which is why a null pointer with length
// 0 is allowed.
static bool write_all(int fd, const uint8_t *p, size_t length)
{
    while (length) {
        const ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller to report.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        length -= (size_t)n;
    }
    return true;
}

int cyc_file_write_atomic_ex(const char *path, const void *data, size_t length, char *reason, size_t reason_size)
{
    if (!path || !*path || (!data && length)) {
        cyc_say(reason, reason_size, "nothing to write");
        return 0;
    }
    std::string target;
    if (!final_target(path, &target)) {
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(ELOOP));
        return 0;
    }
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        cyc_say(reason, reason_size, "%s", kind_text(st.st_mode));
        return 0;
    }
    // An existing file's bits are taken before the rename replaces it, including the set-id and
    // sticky bits in 07777.
    const mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
    remove_stale_temporaries(target);

    // Room for the suffix: ".tmp-", up to 20 digits of process number, a dash, two digits of
    // counter and the terminator come to 29 bytes.
    const size_t cap = target.size() + 64;
    char *tmp = (char *)malloc(cap);
    if (!tmp) {
        cyc_say(reason, reason_size, "out of memory");
        return 0;
    }
    int fd = -1;
    for (unsigned n = 0; n < 100; n++) {
        snprintf(tmp, cap, "%s.tmp-%lu-%u", target.c_str(), (unsigned long)getpid(), n);
        // O_EXCL refuses a name already in use, so two writers never share a temporary; the
        // counter then moves on. Mode 0600 keeps the contents private until the final bits are
        // set. The file sits in the target's folder because rename cannot cross file systems.
        fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int e = errno;
        cyc_say(reason, reason_size, "%s",
                e == EEXIST ? "100 temporary files of this name exist"
                            : (e == ENOENT ? "no such folder" : cyc_file_error_text(e)));
        free(tmp);
        return 0;
    }
    killed_at(5);
    // Each step runs only when the ones before it held; e keeps the first
    // failure's reason.
    int e = 0;
    // The argument is evaluated before the call, so steps to be skipped after a failure need their
    // own test of e outside. A fail_step of 0 marks a step without an injection point here. An
    // injected failure has no errno of its own and is reported as EIO.
    auto step = [&](bool done, int fail_step) {
        if (!e && (!done || (fail_step && injected(fail_step))))
            e = done || !errno ? EIO : errno;
        return !e;
    };
    step(write_all(fd, (const uint8_t *)data, length), 1);
    killed_at(6);
    // Set on the descriptor, so the umask does not cut the bits down. This is the step that the
    // test value 2 makes fail.
    if (!e)
        step(fchmod(fd, mode) == 0, 2);
    // The bytes must reach the disk before the rename does, or a power cut could leave the new
    // name on an empty or partial file.
    if (!e)
        step(fsync(fd) == 0, 3);
    killed_at(7);
    // The descriptor is closed on every path; a failed close fails the write.
    step(close(fd) == 0, 0);
    if (!e) {
        // An injected failure skips the rename and sets no errno; clearing it here keeps an older
        // error from being reported.
        errno = 0;
        step(!injected(4) && rename(tmp, target.c_str()) == 0, 0);
    }
    if (e) {
        remove(tmp);
        cyc_say(reason, reason_size, "%s", cyc_file_error_text(e));
        free(tmp);
        return 0;
    }
    free(tmp);
    // The rename lives in the folder: sync it so that the new name survives a
    // power cut. Folders that cannot be synced (some file systems) keep the
    // write as it is.
    const int dir = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Past the rename the new contents are in place, so a failure here is not reported and the
    // call still returns 1.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 1;
}

int cyc_file_write_atomic(const char *path, const void *data, size_t length)
{
    return cyc_file_write_atomic_ex(path, data, length, nullptr, 0);
}

// Resolves a path that may not exist yet through its folder.
static bool resolve(const char *path, char out[PATH_MAX])
{
    // realpath follows links and removes "." and "..", so different spellings of one existing file
    // come out as the same text. Only ENOENT goes on to the folder route below.
    if (realpath(path, out))
        return true;
    if (errno != ENOENT)
        return false;
    const char *slash = strrchr(path, '/');
    char folder[PATH_MAX];
    const char *name = path;
    if (!slash) {
        strcpy(folder, ".");
    } else if (slash == path) {
        strcpy(folder, "/");
        name = slash + 1;
    } else {
        size_t n = (size_t)(slash - path);
        if (n >= sizeof folder)
            return false;
        memcpy(folder, path, n);
        folder[n] = 0;
        name = slash + 1;
    }
    char dir[PATH_MAX];
    if (!realpath(folder, dir))
        return false;
    // The last name is appended as written: a missing "./saves/x.sav" becomes the absolute path of
    // saves followed by "/x.sav".
    int len = snprintf(out, PATH_MAX, "%s/%s", dir, name);
    return len > 0 && len < PATH_MAX;
}

int cyc_save_same_file(const char *path_a, const char *path_b)
{
    char a[PATH_MAX], b[PATH_MAX];
    if (!path_a || !path_b || !resolve(path_a, a) || !resolve(path_b, b))
        return 0;
    return strcmp(a, b) != 0 ? 1 : 0;
}

int cyc_save_default_path(const char *image_path, const char *extension, char out[1024])
{
    char folder[900];
    // readlink adds no terminator, hence the byte held back for it. Cutting at the last separator
    // then leaves the program's folder; if the link cannot be read, the working directory is used.
    ssize_t n = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n > 0) {
        folder[n] = 0;
        char *cut = strrchr(folder, '/');
        char *back = strrchr(folder, '\\');
        if (back > cut)
            cut = back;
        if (cut)
            *cut = 0;
        else
            strcpy(folder, ".");
    } else {
        strcpy(folder, ".");
    }
    char saves[1024];
    int len = snprintf(saves, sizeof saves, "%s/saves", folder);
    if (len < 0 || len >= (int)sizeof saves)
        return 0;
    // A saves folder that already exists is the usual case and counts as success.
    if (mkdir(saves, 0755) != 0 && errno != EEXIST)
        return 0;

    const char *base = image_path;
    for (const char *p = image_path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    // Only the last dot ends the base name: "/roms/Game.v1.nes" with extension "sav" gives
    // "Game.v1.sav". A name without a dot is used whole.
    const char *dot = strrchr(base, '.');
    size_t base_len = dot ? (size_t)(dot - base) : strlen(base);
    len = snprintf(out, 1024, "%s/%.*s.%s", saves, (int)base_len, base, extension);
    // snprintf returns the length the full text would have, so 1024 or more means the path was cut
    // and must not be used.
    return len >= 0 && len < 1024 ? 1 : 0;
}
