// Whole-file reads, crash-safe writes and the paths of battery saves.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a fresh temporary file beside the target, syncs it and
// renames it over the target. 1 on success; on failure returns 0, leaves the
// target as it was and removes the temporary file.
int cyc_file_write_atomic(const char *path, const void *data, size_t length);

// The whole file in a new malloc'd buffer (at least 1 byte; the caller frees
// it) or null. The size is reported in both cases; the not-found flag says
// whether opening failed with ENOENT. Either out pointer may be null.
uint8_t *cyc_file_read_all(const char *path, size_t *out_size, int *out_not_found);

// 1 when the two paths name different files; 0 when they name the same file
// or either cannot be resolved (a missing file resolves through its folder).
int cyc_save_same_file(const char *path_a, const char *path_b);

// "<program folder>/saves/<image base name>.<extension>" in a 1024-byte
// buffer; creates the saves folder. 1 when made and it fits.
int cyc_save_default_path(const char *image_path, const char *extension, char out[1024]);

// Battery slots: 0 the cartridge's battery memory, 1 the Datach shared EEPROM.
// A missing file loads as success and leaves the slot untouched.
int cyc_save_load(const char *path, uint32_t slot);
int cyc_save_write(const char *path, uint32_t slot);

// Test seam: when not 0, the next atomic writes fail at that step
// (1 write, 2 flush, 3 fsync, 4 rename) as if the system call had failed.
extern int cyc_file_atomic_fail_step;
