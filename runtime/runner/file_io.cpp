#include "file_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int cyc_file_atomic_fail_step = 0;

static bool injected(int step)
{
    return cyc_file_atomic_fail_step == step;
}

int cyc_file_write_atomic(const char *path, const void *data, size_t length)
{
    if (!path || (!data && length))
        return 0;
    size_t cap = strlen(path) + 64;
    char *tmp = (char *)malloc(cap);
    if (!tmp)
        return 0;

    int fd = -1;
    for (unsigned n = 0; n < 100; n++) {
        snprintf(tmp, cap, "%s.tmp-%lu-%u", path, (unsigned long)getpid(), n);
        fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0) {
        free(tmp);
        return 0;
    }
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        remove(tmp);
        free(tmp);
        return 0;
    }
    bool ok = fwrite(data, 1, length, f) == length && !injected(1);
    ok = ok && fflush(f) == 0 && !injected(2);
    ok = ok && fsync(fd) == 0 && !injected(3);
    // The stream is closed on every path; a failed close fails the write.
    ok = fclose(f) == 0 && ok;
    ok = ok && !injected(4) && rename(tmp, path) == 0;
    if (!ok)
        remove(tmp);
    free(tmp);
    return ok ? 1 : 0;
}

uint8_t *cyc_file_read_all(const char *path, size_t *out_size, int *out_not_found)
{
    if (out_size)
        *out_size = 0;
    if (out_not_found)
        *out_not_found = 0;
    FILE *f = fopen(path, "rb");
    if (!f) {
        if (out_not_found)
            *out_not_found = errno == ENOENT;
        return nullptr;
    }
    long end = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        end = ftell(f);
    size_t size = end > 0 ? (size_t)end : 0;
    if (out_size)
        *out_size = size;
    uint8_t *buf = nullptr;
    if (fseek(f, 0, SEEK_SET) == 0)
        buf = (uint8_t *)malloc(size ? size : 1);
    if (buf && fread(buf, 1, size, f) != size) {
        free(buf);
        buf = nullptr;
    }
    fclose(f);
    return buf;
}

// Resolves a path that may not exist yet through its folder.
static bool resolve(const char *path, char out[PATH_MAX])
{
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
    if (mkdir(saves, 0755) != 0 && errno != EEXIST)
        return 0;

    const char *base = image_path;
    for (const char *p = image_path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char *dot = strrchr(base, '.');
    size_t base_len = dot ? (size_t)(dot - base) : strlen(base);
    len = snprintf(out, 1024, "%s/%.*s.%s", saves, (int)base_len, base, extension);
    return len >= 0 && len < 1024 ? 1 : 0;
}
