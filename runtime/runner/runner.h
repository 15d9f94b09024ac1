// The runner: process entry, image loading and checks, and the headless run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cyc_cart.h"
#include "run_options.h"

int cyc_runner_main(int argc, char **argv);

// The game image as loaded by the runner.
struct CycRunImage {
    uint8_t *bytes; // whole file (malloc'd)
    size_t size;
    CycCartHeader header; // the corrected record the build checks hash
    uint8_t is_disk;
    const char *save_path;   // battery save in use (slot 0), or null
    const char *datach_path; // Datach save in use (slot 1), or null
    char default_save[1024]; // storage for a default battery save path
};

// Reads, classifies, loads and checks the image and sets up its saves.
// -1 to go on, else the exit code (the reason already printed).
int cyc_runner_load_image(const CycRunOptions *o, CycRunImage *image);
// Barcode, console, region, power-on and the rest of the start-up order.
int cyc_runner_start_machine(const CycRunOptions *o, const CycRunImage *image);
// The headless frame loop and its outputs; returns the exit code.
int cyc_headless_run(const CycRunOptions *o, const CycRunImage *image);
// One presented-picture PNG of frame index frame (numbered: "<base>_%05ld<ext>",
// else the path itself); frame_ms is the frame's time in milliseconds.
void cyc_present_shot_write(const char *path, int64_t frame, uint64_t frame_ms, bool numbered);

// "<feature> is not available in this build\n" on stderr; returns 2.
int cyc_runner_unavailable(const char *feature);
