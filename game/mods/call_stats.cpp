// Isolated-call bookkeeping: the counters since start and the per-frame list
// of called guest routines that the frame end turns into "mod.call" events.
#include "cyc_mods.h"
#include "event_ring.h"
#include "mods_internal.h"

// Sums calls per guest address during a frame, then logs one event per address and empties the
// list. The running counters are separate and survive the frame end.
CycModScope cyc_mod_scope;
CycModCallCounters cyc_mod_call_counters;

struct CallEntry {
    uint16_t address;
    uint32_t calls;
    uint32_t cycles;
};

static CallEntry frame_calls[CYC_MOD_CALL_LIST_MAX];
static uint32_t frame_call_count;

void cyc_mod_call_list_add(uint16_t address, uint32_t cycles)
{
    for (uint32_t i = 0; i < frame_call_count; i++) {
        if (frame_calls[i].address == address) {
            frame_calls[i].calls += 1;
            frame_calls[i].cycles += cycles;
            return;
        }
    }
    // With the list full, a new address is dropped, while addresses already listed keep adding up.
    if (frame_call_count < CYC_MOD_CALL_LIST_MAX)
        frame_calls[frame_call_count++] = {address, 1, cycles};
}

void cyc_mod_call_stats(uint64_t out[4])
{
    out[0] = cyc_mod_call_counters.scopes;
    out[1] = cyc_mod_call_counters.calls;
    out[2] = cyc_mod_call_counters.failed;
    out[3] = cyc_mod_call_counters.cycles;
}

void cyc_mod_end_frame(void)
{
    for (uint32_t i = 0; i < frame_call_count; i++)
        cyc_event_log_value(CYC_EV_MOD_CALL, frame_calls[i].address, frame_calls[i].calls, frame_calls[i].cycles);
    // Resetting the count is enough, because a reused entry is overwritten whole.
    frame_call_count = 0;
}
