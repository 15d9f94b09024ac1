// Paths a QA client names (screenshots, ring dumps, save states) stay inside
// one folder of the user's: each component is opened relative to the one
// before without following a symbolic link, so no name leads out of it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings.h"
#include "window_internal.h"

// On success out holds base/relative and the folders leading to it exist; the file itself need
// not. On failure error holds the reason and out is untouched.
bool cyc_qa_path_in(const char *base, const char *relative, char *out, size_t out_size, char *error, size_t error_size)
{
    if (!relative || !*relative) {
        snprintf(error, error_size, "path: empty");
        return false;
    }
    if (relative[0] == '/') {
        snprintf(error, error_size, "path: %s must be relative to the QA folder %s", relative, base);
        return false;
    }
    const size_t length = strlen(relative);
    // Room for base, a slash, the name and the NUL: 10 and 5 characters need an out_size of at
    // least 17. The final snprintf therefore never cuts the path.
    if (length >= 1024 || strlen(base) + 1 + length >= out_size) {
        snprintf(error, error_size, "path: too long");
        return false;
    }
    char parts[1024];
    memcpy(parts, relative, length + 1);
    // Components: none empty, none "." or "..".
    for (char *p = parts;;) {
        char *slash = strchr(p, '/');
        const size_t n = slash ? (size_t)(slash - p) : strlen(p);
        // A length of 0 covers a doubled slash and one at the end, as in "a//b" and "a/". A name
        // like "..." is allowed.
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) {
            snprintf(error, error_size, "path: %s has an empty, \".\" or \"..\" component", relative);
            return false;
        }
        if (!slash)
            break;
        p = slash + 1;
    }
    // Creates the last folder of base only; its parent must exist. Something already there is
    // accepted here, and the open below finds out whether it is a folder.
    if (mkdir(base, 0700) != 0 && errno != EEXIST) {
        snprintf(error, error_size, "cannot create the QA folder %s: %s", base, strerror(errno));
        return false;
    }
    int dir = open(base, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        snprintf(error, error_size, "cannot open the QA folder %s: %s", base, strerror(errno));
        return false;
    }
    char *name = parts;
    // Handles each component but the last: "shots/a/b.png" creates and enters shots, then a, and
    // leaves name at "b.png".
    for (char *slash; (slash = strchr(name, '/')) != nullptr; name = slash + 1) {
        *slash = 0;
        if (mkdirat(dir, name, 0700) != 0 && errno != EEXIST) {
            snprintf(error, error_size, "path: cannot create the folder %s: %s", name, strerror(errno));
            close(dir);
            return false;
        }
        const int next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The next folder is already open, so the old descriptor can go before the result is
        // tested, and no exit leaks one.
        close(dir);
        if (next < 0) {
            snprintf(error, error_size, "path: %s is not a folder (symbolic links are not followed)", name);
            return false;
        }
        dir = next;
    }
    struct stat st;
    // Looks at the entry itself rather than at a link's target. A name that does not exist yet is
    // fine.
    const bool exists = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    close(dir);
    if (exists && S_ISLNK(st.st_mode)) {
        snprintf(error, error_size, "path: %s is a symbolic link", relative);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        snprintf(error, error_size, "path: %s is not a regular file", relative);
        return false;
    }
    snprintf(out, out_size, "%s/%s", base, relative);
    return true;
}

// The same with the QA folder filled in, under the same rules for out and error.
bool cyc_qa_path(const char *relative, char *out, size_t out_size, char *error, size_t error_size)
{
    char base[1100];
    if (!cyc_settings_sibling_path(base, "qa")) {
        snprintf(error, error_size, "path: the program's folder is unknown");
        return false;
    }
    return cyc_qa_path_in(base, relative, out, out_size, error, error_size);
}
