// The miss log: ROM instruction starts that ran on the interpreter, merged
// with the previous file so counts add up across runs; the next build reads
// it to choose what to translate.
#pragma once

#include <cstdint>

// Allocates the step dispatch's three histograms (zeroed). 1 on success.
int cyc_miss_log_alloc(void);
// Merges the file's old counts into the histogram, rewrites the file and
// returns the number of ROM PCs counted this run (before the merge).
uint32_t cyc_miss_log_write(const char *path, const char *program_name);
