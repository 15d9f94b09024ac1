// Save-state files: written whole through the atomic writer (the previous
// file stays when anything fails), read whole with the size checked before
// anything is allocated; folders and pipes are refused unread.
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
    // The checked reader refuses folders and pipes without waiting on them
    // and takes the size from the open file before anything is allocated.
    uint8_t *bytes = nullptr;
    size_t size = 0;
    const int status =
        path ? cyc_file_read_checked(path, 1, CYC_STATE_FILE_LIMIT, "a save state", &bytes, &size, nullptr, 0)
             : CYC_READ_MISSING;
    if (status == CYC_READ_MISSING)
        return state_fail(error, error_size, "no save state there");
    if (status != CYC_READ_OK)
        return state_fail(error, error_size, "cannot read the save state file");
    const bool ok = cyc_state_load(bytes, size, error, error_size);
    free(bytes);
    return ok;
}
