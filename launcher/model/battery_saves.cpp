// The save page's import and delete of the battery save. The save is never
// lost on the way: it is first copied whole to "<save>.bak" (through the
// atomic writer, then checked for its size), and only a complete backup
// lets an import replace it or a delete remove it. An import replaces the
// save through the atomic writer too, so a failed write leaves it as it
// was. Every refusal says why in toast.
#include "launcher_model.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Larger than any console's battery save or memory card.
static const size_t SAVE_LIMIT = (size_t)64 << 20;

enum { BACKUP_NAME_MAX = 600 };

static const char *file_name(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/')
            base = p + 1;
    return base;
}

// The save's bytes when there is one: 1 with the bytes, 0 without a save
// (*bytes stays null), -1 when a save is there but cannot be read.
static int read_save(const char *save, uint8_t **bytes, size_t *size, char *reason, size_t reason_size)
{
    const int r = cyc_file_read_checked(save, 0, SAVE_LIMIT, "a save", bytes, size, reason, reason_size);
    if (r == CYC_READ_OK)
        return 1;
    if (r == CYC_READ_MISSING)
        return 0;
    // A save whose folder is a file is not there either.
    struct stat st;
    return stat(save, &st) != 0 && errno == ENOTDIR ? 0 : -1;
}

// Writes the save's bytes to its ".bak" and checks that the backup holds
// them all. 1 when it does.
static int backup(const char *bak, const uint8_t *bytes, size_t size, char *reason, size_t reason_size)
{
    if (!cyc_file_write_atomic_ex(bak, bytes, size, reason, reason_size))
        return 0;
    struct stat st;
    if (stat(bak, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size != (uint64_t)size) {
        snprintf(reason, reason_size, "the backup is incomplete");
        return 0;
    }
    return 1;
}

static int backup_name(const char *save, char out[BACKUP_NAME_MAX])
{
    const int n = snprintf(out, BACKUP_NAME_MAX, "%s.bak", save);
    return n > 0 && n < BACKUP_NAME_MAX;
}

void launcher_save_import(LauncherModel *m, const char *source)
{
    if (!m || !m->battery_save_path || !m->battery_save_path[0] || !source || !source[0])
        return;
    const char *save = m->battery_save_path;
    char reason[160] = "";
    uint8_t *incoming = nullptr;
    size_t incoming_size = 0;
    if (cyc_file_read_checked(source, 0, SAVE_LIMIT, "a save", &incoming, &incoming_size, reason, sizeof reason) !=
        CYC_READ_OK) {
        snprintf(m->toast, sizeof m->toast, "Save not imported: cannot read %s: %s", file_name(source), reason);
        return;
    }
    uint8_t *current = nullptr;
    size_t current_size = 0;
    const int had = read_save(save, &current, &current_size, reason, sizeof reason);
    if (had < 0) {
        snprintf(m->toast, sizeof m->toast, "Save not imported: cannot back up %s: %s", file_name(save), reason);
        free(incoming);
        return;
    }
    if (had > 0) {
        char bak[BACKUP_NAME_MAX];
        const bool named = backup_name(save, bak);
        if (!named)
            snprintf(reason, sizeof reason, "the backup's name is too long");
        if (!named || !backup(bak, current, current_size, reason, sizeof reason)) {
            snprintf(m->toast, sizeof m->toast, "Save not imported: cannot back up %s: %s", file_name(save), reason);
            free(current);
            free(incoming);
            return;
        }
        free(current);
    }
    if (!cyc_file_write_atomic_ex(save, incoming, incoming_size, reason, sizeof reason))
        snprintf(m->toast, sizeof m->toast, "Save not imported: cannot write %s: %s", file_name(save), reason);
    free(incoming);
}

void launcher_save_delete(LauncherModel *m)
{
    if (!m || !m->battery_save_path || !m->battery_save_path[0])
        return;
    const char *save = m->battery_save_path;
    char reason[160] = "";
    uint8_t *current = nullptr;
    size_t current_size = 0;
    const int had = read_save(save, &current, &current_size, reason, sizeof reason);
    if (had == 0)
        return;
    char bak[BACKUP_NAME_MAX];
    bool kept = had > 0;
    if (kept && !backup_name(save, bak)) {
        snprintf(reason, sizeof reason, "the backup's name is too long");
        kept = false;
    }
    if (kept)
        kept = backup(bak, current, current_size, reason, sizeof reason);
    free(current);
    if (!kept) {
        snprintf(m->toast, sizeof m->toast, "Save kept: cannot back up %s: %s", file_name(save), reason);
        return;
    }
    if (unlink(save) != 0)
        snprintf(m->toast, sizeof m->toast, "Save backed up but not deleted: %s", cyc_file_error_text(errno));
}
