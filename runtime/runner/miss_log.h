// The miss log: ROM instruction starts that ran on the interpreter, merged
// with the previous file so counts add up across runs; the next build reads
// it to choose what to translate.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates the step dispatch's three histograms (zeroed). 1 on success.
int cyc_miss_log_alloc(void);
// Merges the file's old counts into the histogram and replaces the file
// through the atomic writer; *this_run gets the number of ROM PCs counted
// this run (before the merge). 0 with the reason when the old file cannot
// be read (its history would be lost) or the new one cannot be written.
int cyc_miss_log_write(const char *path, const char *program_name, uint32_t *this_run, char *reason,
                       size_t reason_size);

// The largest previous miss log that is merged.
enum : size_t { CYC_MISS_LOG_MAX_BYTES = (size_t)256 << 20 };
