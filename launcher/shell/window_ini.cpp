// launcher-window.ini: the launcher's logical size, kept beside the host's
// settings file. Reading never fails (a bad file gives the default size);
// the file is replaced through the atomic writer so that a crash mid-write
// keeps the previous size.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_io.h"
#include "launcher_shell.h"

static const char WINDOW_INI_NAME[] = "launcher-window.ini";
// The file holds two short lines.
static const size_t WINDOW_INI_MAX_BYTES = 64 * 1024;

int launcher_window_ini_path(const char *settings_path, char *out, size_t size)
{
    if (!settings_path || !*settings_path || !out || size == 0)
        return 0;
    const char *slash = strrchr(settings_path, '/');
    const char *back = strrchr(settings_path, '\\');
    const char *sep = slash > back ? slash : back;
    const size_t folder = sep ? (size_t)(sep - settings_path) + 1 : 0;
    if (folder + 21 > 1024)
        return 0;
    const int n = snprintf(out, size, "%.*s%s", (int)folder, settings_path, WINDOW_INI_NAME);
    return n > 0 && (size_t)n < size;
}

// The value after "key=": a whole decimal in 200..16384 followed only by
// blanks, tabs or line ends; else 0.
static int size_value(const char *text)
{
    errno = 0;
    char *end = nullptr;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || v < 200 || v > 16384)
        return 0;
    for (; *end; end++)
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
            return 0;
    return (int)v;
}

void launcher_window_ini_read(const char *path, int *width, int *height)
{
    int w = LAUNCHER_WINDOW_DEFAULT_W, h = LAUNCHER_WINDOW_DEFAULT_H;
    FILE *f = nullptr;
    if (path && *path) {
        int status = CYC_READ_OK;
        char reason[160] = "";
        f = cyc_file_open_checked(path, WINDOW_INI_MAX_BYTES, nullptr, &status, reason, sizeof reason);
        if (!f && status != CYC_READ_MISSING)
            fprintf(stderr, "[launcher] cannot read %s: %s; the default window size is used\n", path, reason);
    }
    if (f) {
        w = h = 0;
        char line[256];
        while (fgets(line, sizeof line, f)) {
            if (strncmp(line, "logical_width=", 14) == 0)
                w = size_value(line + 14);
            else if (strncmp(line, "logical_height=", 15) == 0)
                h = size_value(line + 15);
        }
        fclose(f);
        if (w == 0 || h == 0) {
            w = LAUNCHER_WINDOW_DEFAULT_W;
            h = LAUNCHER_WINDOW_DEFAULT_H;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

int launcher_window_ini_write(const char *path, int width, int height)
{
    if (!path || !*path || width < 200 || width > 16384 || height < 200 || height > 16384)
        return 0;
    char text[128];
    const int n =
        snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                 width, height);
    return cyc_file_write_atomic(path, text, (size_t)n);
}
