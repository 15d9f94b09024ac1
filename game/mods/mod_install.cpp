// The mod runtime's side of the machine's cyc_mod_runtime record.
#include "cyc_mods.h"

// Fills the machine's callback record with thin wrappers that drop the unused user pointer and
// pass calls on; at a frame's end the hooks finish before the mod runtime does.
static bool should_fire(void *, uint16_t pc)
{
    return cyc_hooks_should_fire(pc);
}

static void dispatch(void *, uint16_t pc)
{
    cyc_hooks_dispatch(pc);
}

static void end_frame(void *)
{
    cyc_hooks_end_frame();
    cyc_mod_end_frame();
}

void cyc_mods_install(void)
{
    CycModRuntime &m = cyc_mod_runtime;
    m.user = nullptr;
    m.hook_should_fire = should_fire;
    m.hook_dispatch = dispatch;
    m.end_frame = end_frame;
    m.rts_forwarder = cyc_mod_rts_forwarder;
    m.bg_layer_put = cyc_bg_layer_store;
}
