// Hook sites: the guest addresses where the build lets plugins take over a
// subroutine. The registration check attaches every registered plugin to its
// declared site and builds the one-bit-per-address site map the frame loops
// test before each step while armed (cyc_mod_runtime.hooks_armed). Armed
// means: the last check passed, hooks are not suspended, a site is declared
// and a plugin is enabled.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_mods.h"
#include "event_ring.h"
#include "mods_internal.h"

// Connects registered plugin handlers to guest addresses and counts what they do. A new site table
// is only staged until the registration check makes it current and rebuilds the slots, so slots[k]
// belongs to sites[k] until the next check. The should-fire test is the cheap filter; dispatch
// then verifies the guest bytes and calls handlers in attachment order. Dispatch feeds per-frame
// counts, logged and cleared at the end of a frame, and running totals that last until the next
// check.
struct HookSlot {
    int32_t plugins[CYC_HOOK_SITE_PLUGINS]; // registry indices, in attachment order
    int32_t attached;
    int32_t frame_calls;
    int32_t frame_handled;
    uint64_t calls;
    uint64_t handled;
    uint64_t mismatches;
};

// Borrowed, not copied: dispatch reads through this pointer, so the caller's table must outlive
// its use here.
static const CycHookSite *sites; // the table of the last check
static uint32_t site_count;
static const CycHookSite *use_table; // the table the next check reads
static uint32_t use_count;
static HookSlot *slots; // one per site of the last check
static uint8_t site_map[65536 / 8];
static uint8_t hooks_valid;
static uint8_t suspended;
static uint64_t total_calls, total_handled, total_mismatches;

void cyc_hooks_use_sites(const CycHookSite *table, uint32_t count)
{
    // Pointer and count are normalised together, so a null table never carries a count and an
    // empty one leaves no pointer behind.
    use_table = count ? table : nullptr;
    use_count = table ? count : 0;
}

uint32_t cyc_hooks_site_count(void)
{
    return site_count;
}

static void work_out_armed(void)
{
    // This is a cached result, so it must be worked out again whenever one of its inputs changes.
    cyc_mod_runtime.hooks_armed = hooks_valid && !suspended && site_count && cyc_plugin_enabled_count() ? 1 : 0;
}

void cyc_hooks_rearm(void)
{
    // -1 equals no 16-bit address, so the repeat test in cyc_hooks_should_fire blocks nothing
    // after this.
    cyc_hook_last_site = -1;
    work_out_armed();
}

void cyc_hooks_suspend(int on)
{
    suspended = on ? 1 : 0;
    cyc_hook_last_site = -1;
    work_out_armed();
}

bool cyc_hooks_suspended(void)
{
    return suspended != 0;
}

// Attaches one plugin where the table lets it; 0 after a reported problem.
static bool attach(uint32_t index, const char *name, uint16_t address)
{
    bool ok = true, attached = false;
    // The scan goes on after a match: a plugin joins each entry that fits, and one bad entry fails
    // the registration even if another accepted it.
    for (uint32_t k = 0; k < site_count; k++) {
        const CycHookSite &site = sites[k];
        // A named site is matched by name and must then agree on the address; an unnamed site is
        // matched by address alone.
        if (site.name) {
            if (strcmp(name, site.name))
                continue;
            if (address != site.address) {
                fprintf(stderr,
                        "[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n", name,
                        address, site.address);
                ok = false;
                continue;
            }
        } else if (address != site.address) {
            continue;
        }
        HookSlot &slot = slots[k];
        if (slot.attached >= CYC_HOOK_SITE_PLUGINS) {
            fprintf(stderr, "[cyc hooks] more than %d plugins at site %s $%04X\n", CYC_HOOK_SITE_PLUGINS,
                    site.name ? site.name : "", site.address);
            ok = false;
            continue;
        }
        // The registry index is kept rather than the handler, so dispatch sees the plugin's
        // current enabled state.
        slot.plugins[slot.attached++] = (int32_t)index;
        attached = true;
    }
    if (!attached) {
        fprintf(stderr,
                "[cyc hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] site "
                "(game.toml)\n",
                name ? name : "?", address);
        ok = false;
    }
    return ok;
}

int cyc_hooks_check_registrations(void)
{
    free(slots);
    slots = nullptr;
    memset(site_map, 0, sizeof site_map);
    total_calls = total_handled = total_mismatches = 0;
    sites = use_table;
    site_count = use_count;
    bool ok = true;
    if (site_count) {
        slots = (HookSlot *)calloc(site_count, sizeof(HookSlot));
        if (!slots) {
            fprintf(stderr, "[cyc hooks] out of memory for %u hook sites\n", site_count);
            // A zero count keeps the loops below, and later dispatches, away from the null slots.
            site_count = 0;
            ok = false;
        }
    }
    // The high 13 bits pick the byte and the low 3 the bit: $8003 sets bit 3 of byte $1000.
    for (uint32_t k = 0; k < site_count; k++)
        site_map[sites[k].address >> 3] |= (uint8_t)(1u << (sites[k].address & 7));
    const uint32_t plugins = cyc_plugin_count();
    for (uint32_t i = 0; i < plugins; i++) {
        const char *name = nullptr;
        uint16_t address = 0;
        cyc_plugin_at(i, &name, &address, nullptr, nullptr);
        if (!attach(i, name ? name : "?", address))
            ok = false;
    }
    // One failed registration disarms all sites. This must be set before the rearm below, which
    // reads it.
    hooks_valid = ok ? 1 : 0;
    cyc_plugin_on_change(cyc_hooks_rearm);
    cyc_hooks_rearm();
    return ok ? 1 : 0;
}

bool cyc_hooks_should_fire(uint16_t address)
{
    if (!(site_map[address >> 3] & (1u << (address & 7))))
        return false;
    if ((int32_t)address == cyc_hook_last_site)
        return false;
    // While an interrupt or reset is pending the site holds back.
    return !cyc_cpu.nmi_pending && !cyc_cpu.irq_pending && !cyc_cpu.reset_pending;
}

// The guest bytes at the site still hash to the declared CRC-32.
static bool signature_matches(const CycHookSite &site)
{
    // Bounds the read into the fixed buffer below; an oversized signature counts as a mismatch.
    if (site.signature_length > CYC_HOOK_SIGNATURE_MAX)
        return false;
    if (site.signature_length == 0)
        return true;
    uint8_t bytes[CYC_HOOK_SIGNATURE_MAX];
    // The cast wraps past $FFFF to $0000, and a byte that cannot be peeked fails the match.
    for (uint32_t i = 0; i < site.signature_length; i++)
        if (!cyc_machine_peek((uint16_t)(site.address + i), &bytes[i]))
            return false;
    return cyc_ines_crc32(0, bytes, site.signature_length) == site.signature;
}

// The guest subroutine's return, done for it: the address the JSR pushed,
// plus one; no bus cycles.
static void return_from_subroutine(void)
{
    // Needs the return address on top of the stack, as at subroutine entry. The casts wrap within
    // page one: with s at $FF the bytes come from $0100 and $0101.
    uint8_t lo = cyc_hw.ram[0x100 | (uint8_t)(cyc_cpu.s + 1)];
    uint8_t hi = cyc_hw.ram[0x100 | (uint8_t)(cyc_cpu.s + 2)];
    cyc_cpu.s = (uint8_t)(cyc_cpu.s + 2);
    // With $34 and $12 pulled, execution resumes at $1235.
    cyc_cpu.pc = (uint16_t)((hi << 8 | lo) + 1);
    if (cyc_cpu.rts_hook)
        cyc_cpu.rts_hook();
}

void cyc_hooks_dispatch(uint16_t address)
{
    for (uint32_t k = 0; k < site_count; k++) {
        const CycHookSite &site = sites[k];
        HookSlot &slot = slots[k];
        if (site.address != address || !slot.attached)
            continue;
        // Checked on each dispatch because the bytes mapped at an address can change. A mismatch
        // counts once for the slot, and later entries for the same address are still tried.
        if (!signature_matches(site)) {
            slot.mismatches += 1;
            total_mismatches += 1;
            continue;
        }
        for (int32_t j = 0; j < slot.attached; j++) {
            int enabled = 0;
            CycPluginHandler handler = nullptr;
            if (!cyc_plugin_at((uint32_t)slot.plugins[j], nullptr, nullptr, &enabled, &handler) || !enabled || !handler)
                continue;
            slot.calls += 1;
            slot.frame_calls += 1;
            total_calls += 1;
            // A nonzero result means the handler stood in for the subroutine, so the remaining
            // plugins are skipped.
            if (handler(address)) {
                slot.handled += 1;
                slot.frame_handled += 1;
                total_handled += 1;
                return_from_subroutine();
                return;
            }
            // A handler that declined but moved pc has redirected execution, so no other handler
            // runs for the old address.
            if (cyc_cpu.pc != address)
                return;
        }
    }
}

void cyc_hooks_end_frame(void)
{
    for (uint32_t k = 0; k < site_count; k++) {
        HookSlot &slot = slots[k];
        if (!slot.frame_calls)
            continue;
        // The handled count is capped to fit the upper 16 bits beside the site index: 3 handled at
        // site 2 logs $00030002.
        uint32_t handled = slot.frame_handled > 0xFFFF ? 0xFFFFu : (uint32_t)slot.frame_handled;
        cyc_event_log_value(CYC_EV_MOD_HOOK, sites[k].address, handled << 16 | (k & 0xFFFF),
                            (uint32_t)slot.frame_calls);
        slot.frame_calls = slot.frame_handled = 0;
    }
}

void cyc_hooks_stats(int32_t site, uint64_t out[3])
{
    // Zeroed first, so a site index beyond the table reports zeros; a negative one selects the
    // totals.
    out[0] = out[1] = out[2] = 0;
    if (site < 0) {
        out[0] = total_calls;
        out[1] = total_handled;
        out[2] = total_mismatches;
    } else if ((uint32_t)site < site_count) {
        out[0] = slots[site].calls;
        out[1] = slots[site].handled;
        out[2] = slots[site].mismatches;
    }
}
