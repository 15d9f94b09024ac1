// The "CYCFRAME" frame log: a binary record of the machine's memories and
// picture per frame.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes the file header: "CYCFRAME" and version 2.
int cyc_frame_log_begin(FILE *file);
// Appends one record for the frame index.
void cyc_frame_log_record(FILE *file, uint32_t frame);

// The machine's frame-log callback for --frame-log-at mesen: records the
// current frame when it lies in [first, last] (last < 0: no end).
extern FILE *cyc_frame_log_file;
extern int64_t cyc_frame_log_first;
extern int64_t cyc_frame_log_last;
extern int64_t cyc_frame_log_index;
void cyc_frame_log_hook(void);
