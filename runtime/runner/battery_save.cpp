// Battery save files: the slot's bytes, raw, exactly the slot's size.
#include "file_io.h"
#include "runner_machine_deps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int cyc_save_load(const char *path, uint32_t slot)
{
    size_t size = cyc_machine_battery_size(slot);
    if (size == 0) {
        fprintf(stderr, "save region %u has no nonvolatile storage\n", slot);
        return 0;
    }
    // Read through the checked reader: a folder or a pipe is refused without
    // waiting on it, and a file larger than the slot is never read.
    uint8_t *buf = nullptr;
    size_t got = 0;
    char reason[160];
    const int status = cyc_file_read_checked(path, size, size, "the save", &buf, &got, reason, sizeof reason);
    if (status == CYC_READ_MISSING)
        return 1;
    if (status == CYC_READ_REFUSED || status == CYC_READ_FAILED) {
        fprintf(stderr, "cannot read save %s: %s\n", path, reason);
        return 0;
    }
    const bool ok = status == CYC_READ_OK && cyc_machine_battery_load(slot, buf, size);
    free(buf);
    if (!ok) {
        fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
        return 0;
    }
    return 1;
}

int cyc_save_write(const char *path, uint32_t slot)
{
    size_t size = cyc_machine_battery_size(slot);
    if (size == 0)
        return 0;
    uint8_t *buf = (uint8_t *)malloc(size);
    if (!buf)
        return 0;
    char reason[160] = "the machine did not hand the memory over";
    int ok =
        cyc_machine_battery_save(slot, buf, size) && cyc_file_write_atomic_ex(path, buf, size, reason, sizeof reason);
    free(buf);
    if (!ok) {
        fprintf(stderr, "[cyc run] %s: %s\n", path, reason);
        fprintf(stderr, "cannot write save %s; previous file retained\n", path);
        return 0;
    }
    return 1;
}
