// The native library's side of the machine's cyc_native_runtime record.
#include "cyc_native.h"

// Thin adapters tie the machine's runtime record to the RAM-view and capture functions. They
// ignore their first argument, so installation can leave the user pointer null, and each hook just
// forwards its remaining arguments.
static void reset(void *)
{
    cyc_ramview_reset();
}

static int view_find(void *, uint16_t pc)
{
    return cyc_ramview_find(pc);
}

static void view_run(void *, int view)
{
    cyc_ramview_run(view);
}

static void end_frame(void *)
{
    cyc_ramview_end_frame();
}

static void note_insn(void *, uint16_t pc)
{
    cyc_capture_note_insn(pc);
}

void cyc_native_install(void)
{
    CycNativeRuntime &n = cyc_native_runtime;
    n.user = nullptr;
    n.reset = reset;
    n.view_find = view_find;
    n.view_run = view_run;
    n.end_frame = end_frame;
    n.note_insn = note_insn;
}
