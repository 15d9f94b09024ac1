// State the mod runtime's own files share: the isolated-call scope the
// services consult and the frame's call list the frame end flushes.
#pragma once
#include <cstdint>

enum {
    CYC_HOOK_SITE_PLUGINS = 8,   // plugins attached to one site at most
    CYC_HOOK_SIGNATURE_MAX = 16, // guest bytes a site's signature covers at most
    CYC_MOD_CALL_LIST_MAX = 64,  // call-list entries per frame
};

// The isolated-call scope; services that would change the machine under a
// running scope refuse while in_scope is set.
struct CycModScope {
    uint8_t in_scope;
    uint8_t hooks_allowed; // guest hooks and the plugin RTS hook may run in the scope
};
extern CycModScope cyc_mod_scope;

// Counters of isolated calls since start (scopes, calls, failed calls, cycles).
struct CycModCallCounters {
    uint64_t scopes;
    uint64_t calls;
    uint64_t failed;
    uint64_t cycles;
};
extern CycModCallCounters cyc_mod_call_counters;

// Adds one call of the guest routine at the address to this frame's list;
// addresses beyond the 64th of a frame are not listed.
void cyc_mod_call_list_add(uint16_t address, uint32_t cycles);
