#include "cyc_mods.h"

#include "bus.h"
#include "cpu.h"

// One bit per CPU address; no site is ever declared in this program.
static uint8_t site_map[65536 / 8];

bool cyc_hooks_should_fire(uint16_t address)
{
    if (!(site_map[address >> 3] & (1u << (address & 7))))
        return false;
    if ((int32_t)address == cyc_hook_last_site)
        return false;
    return !cyc_cpu.nmi_pending && !cyc_cpu.irq_pending && !cyc_cpu.reset_pending;
}

// No plugin is registered at any site, so no call is handled and PC stays.
void cyc_hooks_dispatch(uint16_t) {}

void cyc_hooks_end_frame(void) {}

void cyc_mod_end_frame(void) {}

static void (*rts_callback)(void);

void cyc_mod_set_read_hook(uint8_t (*hook)(uint16_t, uint16_t, uint8_t))
{
    cyc_cpu.read_hook = hook;
}

void cyc_mod_set_rts_hook(void (*callback)(void))
{
    rts_callback = callback;
    cyc_mod_runtime.rts_forwarder = cyc_mod_rts_forwarder;
    cyc_cpu.rts_hook = callback ? cyc_mod_rts_forwarder : nullptr;
}

void cyc_mod_rts_forwarder(void)
{
    cyc_bus_sync();
    // No isolated call of this program lets guest hooks run.
    if (rts_callback && !cyc_cpu.isolated)
        rts_callback();
}
