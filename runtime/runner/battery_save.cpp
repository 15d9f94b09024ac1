// Battery save files: the slot's bytes, raw, exactly the slot's size.
#include "file_io.h"
#include "runner_machine_deps.h"

#include <cerrno>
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
    FILE *f = fopen(path, "rb");
    if (!f) {
        if (errno == ENOENT)
            return 1;
        fprintf(stderr, "cannot read save %s: %s\n", path, strerror(errno));
        return 0;
    }
    uint8_t *buf = (uint8_t *)malloc(size);
    if (!buf) {
        fclose(f);
        fprintf(stderr, "cannot read save %s: %s\n", path, strerror(ENOMEM));
        return 0;
    }
    // Exactly the slot's size: the read after it must hit the end cleanly.
    bool ok = fread(buf, 1, size, f) == size && fgetc(f) == EOF && !ferror(f);
    ok = ok && cyc_machine_battery_load(slot, buf, size);
    fclose(f);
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
    int ok = cyc_machine_battery_save(slot, buf, size) && cyc_file_write_atomic(path, buf, size);
    free(buf);
    if (!ok) {
        fprintf(stderr, "cannot write save %s; previous file retained\n", path);
        return 0;
    }
    return 1;
}
