// The virtual controller of --virtual-pad: a script of frame-stamped steps
// that set the buttons and axes of an SDL virtual game controller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bindings.h"

struct CycPadStep {
    int64_t frame;    // first frame at which the step applies
    uint32_t buttons; // bit i: SDL controller button i
    int16_t axes[CYC_PAD_AXES];
};

struct CycPadScript {
    CycPadStep *steps; // grows from 32 entries, doubling
    int32_t count;
    int32_t capacity;
    int32_t next; // next step to apply
};

// Reads the script: one step per line "FRAME name name ...", "#" comments,
// "-" ends a line. Lines longer than 255 characters and unknown names print
// "<path>: unknown controller input <token>" and stop the read. 1 when the
// whole file was read (attach the controller then), 0 otherwise; steps read
// so far stay in the script.
int cyc_pad_script_read(CycPadScript *script, FILE *in, const char *path);
void cyc_pad_script_free(CycPadScript *script);
