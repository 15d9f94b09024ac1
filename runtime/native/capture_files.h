// How the capture log reads its previous file and writes the merged one.
#pragma once

#include <cstddef>
#include <cstdio>

// Merges the previous log at path; 0 when a file is there that the reader
// refused (nothing merged), 1 otherwise.
int cyc_capture_merge_log(const char *path);
// How the previous log is read: a stream, or null with *refused 1 when the
// file is there but cannot be taken (0 when it is missing). The runner
// installs its checked reader; null opens the file with fopen.
extern FILE *(*cyc_capture_file_reader)(const char *path, int *refused);
