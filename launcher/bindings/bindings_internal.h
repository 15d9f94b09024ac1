// Helpers the binding files share inside this library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum { BINDS_FILE_OK = 0, BINDS_FILE_MISSING = 1, BINDS_FILE_UNREADABLE = 2 };

// Reads a whole regular file with a terminating zero (the caller frees it):
// BINDS_FILE_OK, BINDS_FILE_MISSING, or BINDS_FILE_UNREADABLE for one that
// exists but cannot be read (a folder, no permission, an I/O error).
int binds_read_file(const char *path, char **out, size_t *out_length);
// Replaces the file through the atomic writer; 1 when written.
int binds_write_file(const char *path, const std::string &text);
// Lines at "\n", a "\r" before it dropped, none after a final "\n".
void binds_split_lines(const char *text, size_t length, std::vector<std::string> *lines);
// Copies a label cut to 31 characters.
void binds_copy_label(char *dst, const char *text);

struct LauncherModel;
// The config file handed to binds_load_all ("config.ini" when none), and the
// binding file (fallback when none).
const char *binds_config_file(void);
const char *binds_binding_file(const char *fallback);
// The profile's console id, or null.
const char *binds_console_id(const LauncherModel *model);
bool binds_profile_is(const LauncherModel *model, const char *id);
// "input.ini" beside the psx, n64 and gba binding files.
const char *binds_psx_store_path(void);
const char *binds_n64_store_path(void);
const char *binds_gba_store_path(void);
// The twelve SNES pad labels of a player index 0..7 from the config file.
void snes_build_pad_labels(LauncherModel *model, int index);
