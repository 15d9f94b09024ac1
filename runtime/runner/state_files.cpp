// Save-state files: written whole through the atomic writer (the previous
// file stays when anything fails), read whole with the size checked before
// anything is allocated.
#include <cstdlib>

#include "file_io.h"
#include "state_internal.h"

bool cyc_state_save_file(const char *path, char *error, size_t error_size)
{
    uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!cyc_state_serialize(&bytes, &length, error, error_size))
        return false;
    const int written = path && cyc_file_write_atomic(path, bytes, length);
    free(bytes);
    return written ? true : state_fail(error, error_size, "cannot write the save state file");
}

bool cyc_state_load_file(const char *path, char *error, size_t error_size)
{
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return state_fail(error, error_size, "no save state there");
    long end = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        end = ftell(f);
    uint8_t *bytes = nullptr;
    bool read = false;
    if (end > 0 && (uint64_t)end <= CYC_STATE_FILE_LIMIT && fseek(f, 0, SEEK_SET) == 0 &&
        (bytes = (uint8_t *)malloc((size_t)end)))
        read = fread(bytes, 1, (size_t)end, f) == (size_t)end;
    fclose(f);
    if (!read) {
        free(bytes);
        return state_fail(error, error_size, "cannot read the save state file");
    }
    const bool ok = cyc_state_load(bytes, (size_t)end, error, error_size);
    free(bytes);
    return ok;
}
