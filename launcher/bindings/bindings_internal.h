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
