// Isolated calls: a guest subroutine run on its own inside a scope that puts
// the whole machine back when it closes. The scope's snapshot is taken with
// the compact cartridge copy and kept for the next scope while the loaded
// image keeps its sizes. While a scope is open the bus only counts cycles
// (CycCpu.isolated), the event ring is muted, the trace is off and hook
// sites are suspended unless the scope allows hooks; closing the scope puts
// all four back as they were before it opened.
#include <cstdio>
#include <cstring>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "event_ring.h"
#include "mods_internal.h"
#include "native_runtime.h"
#include "snapshot.h"
#include "trace.h"

enum : uint16_t {
    SENTINEL_RETURN = 0x5FFE, // pushed as the return address: RTS lands on $5FFF
    SENTINEL_PC = 0x5FFF,
};

enum { REPORTED_MAX = 64 };

// What the snapshot was sized for; a change allocates anew.
struct SnapshotShape {
    uint32_t prg_size;
    uint32_t chr_size;
    uint32_t chr_ram_size;
    uint32_t wram_size;
    uint16_t mapper;
    uint8_t disk;
};

static CycSnapshot *snapshot;
static SnapshotShape snapshot_shape;
static uint64_t call_budget = 2000000;
static uint8_t saved_trace;
static uint8_t saved_mute;
static uint8_t saved_suspend;
static uint16_t reported[REPORTED_MAX];
static uint32_t reported_count;

static SnapshotShape current_shape(void)
{
    const CycCart &c = cyc_cart;
    return {c.prg_size, c.chr_size, c.chr_ram_size, c.wram_size, c.mapper, c.is_disk_system};
}

static bool snapshot_fits(void)
{
    const SnapshotShape now = current_shape();
    return snapshot && !memcmp(&now, &snapshot_shape, sizeof now);
}

// Opens a scope: the machine is kept in the snapshot and the CPU enters
// isolated mode with no interrupt or frame stop left pending.
static bool open_scope(void)
{
    if (!snapshot_fits()) {
        cyc_snapshot_free(snapshot);
        snapshot = cyc_snapshot_alloc();
        if (!snapshot) {
            fprintf(stderr, "[cyc mod] out of memory for the machine snapshot\n");
            return false;
        }
        snapshot_shape = current_shape();
    }
    cyc_snapshot_capture(snapshot, 1);
    cyc_mod_call_counters.scopes += 1;
    cyc_mod_scope.in_scope = 1;
    cyc_mod_scope.hooks_allowed = 0;
    cyc_cpu.isolated = 1;
    cyc_cpu.isolated_cycles = 0;
    cyc_cpu.isolated_budget = call_budget;
    cyc_cpu.nmi_edge = 0;
    cyc_cpu.nmi_pending = 0;
    cyc_cpu.irq_pending = 0;
    cyc_cpu.reset_pending = 0;
    cyc_hw.irq_line = 0;
    cyc_cpu.stop = 0;
    cyc_cpu.frame_done = 0;
    cyc_cpu.line_pending = 0;
    saved_suspend = cyc_hooks_suspended() ? 1 : 0;
    cyc_hooks_suspend(1);
    saved_mute = cyc_event_ring_muted;
    cyc_event_ring_muted = 1;
    saved_trace = cyc_trace_on;
    cyc_trace_on = 0;
    return true;
}

bool cyc_mod_isolate_begin(void)
{
    if (cyc_mod_scope.in_scope) {
        fprintf(stderr, "[cyc mod] isolated scopes do not nest\n");
        return false;
    }
    return open_scope();
}

void cyc_mod_isolate_end(void)
{
    if (!cyc_mod_scope.in_scope)
        return;
    cyc_cpu.isolated = 0;
    cyc_snapshot_restore(snapshot);
    cyc_trace_on = saved_trace;
    cyc_event_ring_muted = saved_mute;
    cyc_hooks_suspend(saved_suspend);
    cyc_mod_scope.in_scope = 0;
    cyc_mod_scope.hooks_allowed = 0;
}

void cyc_mod_isolate_allow_hooks(int allow)
{
    if (!cyc_mod_scope.in_scope)
        return;
    cyc_mod_scope.hooks_allowed = allow ? 1 : 0;
    cyc_hooks_suspend(allow ? 0 : 1);
}

bool cyc_mod_in_isolated_scope(void)
{
    return cyc_mod_scope.in_scope != 0;
}

int cyc_mod_set_call_budget(uint64_t cycles)
{
    call_budget = cycles ? cycles : 1;
    return 1;
}

uint64_t cyc_mod_call_budget(void)
{
    return call_budget;
}

// The first failure at an address is reported; once the list is full
// nothing more is printed.
static bool first_report(uint16_t address)
{
    for (uint32_t i = 0; i < reported_count; i++)
        if (reported[i] == address)
            return false;
    if (reported_count >= REPORTED_MAX)
        return false;
    reported[reported_count++] = address;
    return true;
}

uint32_t cyc_mod_reported_failures(void)
{
    return reported_count;
}

bool cyc_mod_call(uint16_t address, CycModRegs *regs)
{
    if (!cyc_mod_scope.in_scope) {
        fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", address);
        return false;
    }
    cyc_cpu.pc = address;
    cyc_cpu.a = regs->a;
    cyc_cpu.x = regs->x;
    cyc_cpu.y = regs->y;
    cyc_cpu_unpack_status(regs->p);
    cyc_cpu.halted = 0;
    cyc_cpu.stop = 0;
    cyc_cpu.isolated_cycles = 0;
    const uint8_t s = regs->s;
    cyc_hw.ram[0x100 | s] = (uint8_t)(SENTINEL_RETURN >> 8);
    cyc_hw.ram[0x100 | (uint8_t)(s - 1)] = (uint8_t)SENTINEL_RETURN;
    cyc_cpu.s = (uint8_t)(s - 2);
    cyc_cpu.isolated_budget = call_budget;
    const uint32_t code = cyc_run_until(SENTINEL_PC, s);
    cyc_cpu.stop = 0;
    cyc_mod_get_regs(regs);

    const uint64_t cycles = cyc_cpu.isolated_cycles;
    cyc_mod_call_counters.calls += 1;
    cyc_mod_call_counters.cycles += cycles;
    cyc_mod_call_list_add(address, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles);
    if (code == CYC_RUN_REACHED)
        return true;

    cyc_mod_call_counters.failed += 1;
    // The failure belongs to the caller's timeline, not to the guest code
    // the mute hides: it is logged past the scope's mute.
    const uint8_t muted = cyc_event_ring_muted;
    cyc_event_ring_muted = 0;
    cyc_event_log_value(CYC_EV_MOD_FAIL, address, code, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles);
    cyc_event_ring_muted = muted;
    if (first_report(address)) {
        static const char *const why[] = {"", "budget", "stack", "jam"};
        fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %llu cycles, pc $%04X)\n", address,
                code < 4 ? why[code] : "?", (unsigned long long)cycles, cyc_cpu.pc);
    }
    return false;
}

// Stores a committed byte, telling the observer first when the slot is
// watched and the live byte differs.
static void commit_byte(uint8_t *cell, uint32_t slot, bool report, uint8_t value)
{
    if (report && slot < CYC_WATCH_SLOTS && cyc_cpu.watched[slot] && *cell != value)
        cyc_ram_write_observer((uint16_t)slot, value, cyc_cpu.watched);
    *cell = value;
}

static bool commit_call(uint16_t address, CycModRegs *regs, int with_hooks)
{
    if (cyc_mod_scope.in_scope) {
        fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n", address);
        return false;
    }
    if (!open_scope())
        return false;
    cyc_mod_scope.hooks_allowed = with_hooks ? 1 : 0;
    cyc_hooks_suspend(with_hooks ? 0 : 1);
    cyc_cpu.isolated_io_writes = 0;
    CycModRegs result = *regs;
    if (!cyc_mod_call(address, &result)) {
        cyc_mod_isolate_end();
        return false;
    }
    if (cyc_cpu.isolated_io_writes) {
        fprintf(stderr, "[cyc mod] committed call to $%04X stored to %llu device register(s); not committed\n", address,
                (unsigned long long)cyc_cpu.isolated_io_writes);
        cyc_mod_isolate_end();
        return false;
    }

    // CPU RAM and cartridge RAM as the call left them and as they were.
    static uint8_t ram_after[2048], ram_before[2048];
    static uint8_t cart_after[sizeof(CycCart::wram)], cart_before[sizeof(CycCart::wram)];
    memcpy(ram_after, cyc_hw.ram, sizeof ram_after);
    memcpy(ram_before, cyc_snapshot_cpu_ram(snapshot), sizeof ram_before);
    // The return address the call pushed is the mechanism's, not the
    // routine's: it is not kept.
    for (int i = 0; i < 2; i++) {
        const uint32_t at = 0x100 | (uint8_t)(regs->s - i);
        ram_after[at] = ram_before[at];
    }
    size_t cart_length = 0;
    const uint8_t *kept = cyc_snapshot_prg_ram(snapshot, &cart_length);
    if (cart_length > sizeof cart_after)
        cart_length = sizeof cart_after;
    memcpy(cart_after, cyc_cart.wram, cart_length);
    memcpy(cart_before, kept, cart_length);
    cyc_mod_isolate_end();

    for (uint32_t i = 0; i < sizeof ram_after; i++)
        if (ram_after[i] != ram_before[i])
            commit_byte(&cyc_hw.ram[i], i, true, ram_after[i]);
    const bool disk = cyc_cart.is_disk_system;
    for (size_t i = 0; i < cart_length; i++)
        if (cart_after[i] != cart_before[i])
            commit_byte(&cyc_cart.wram[i], (uint32_t)(0x800 + i), disk || cyc_ramview_wram_entries != 0, cart_after[i]);
    cyc_cpu.a = result.a;
    cyc_cpu.x = result.x;
    cyc_cpu.y = result.y;
    cyc_cpu_unpack_status(result.p);
    *regs = result;
    return true;
}

bool cyc_mod_call_commit(uint16_t address, CycModRegs *regs)
{
    return commit_call(address, regs, 0);
}

bool cyc_mod_call_commit_with_hooks(uint16_t address, CycModRegs *regs)
{
    return commit_call(address, regs, 1);
}

// Every byte of the range as expected, inside internal RAM or (on a board
// in its plain bank state) the work-RAM window, and no site that would fire.
static bool range_ok(const CycModCallRange &r)
{
    if (!r.bytes || !r.length)
        return false;
    const uint32_t first = r.address, last = (uint32_t)r.address + r.length - 1;
    const bool ram = last < 0x0800;
    const bool wram = first >= 0x6000 && last < 0x8000 && cyc_cart_native_mmc1_bank_plain();
    if (!ram && !wram)
        return false;
    for (uint32_t i = 0; i < r.length; i++) {
        const uint16_t a = (uint16_t)(first + i);
        uint8_t byte = 0;
        if (!cyc_machine_peek(a, &byte) || byte != r.bytes[i])
            return false;
        if (a != cyc_cpu.pc && cyc_mod_runtime.hooks_armed && cyc_hooks_should_fire(a))
            return false;
    }
    return true;
}

bool cyc_mod_fast_path_ok(const CycModCallRange *ranges, uint32_t count, uint64_t cycles)
{
    if (!cyc_mod_scope.in_scope || !cyc_cpu.isolated || !cyc_mod_scope.hooks_allowed || !ranges || !count)
        return false;
    if (cyc_trace_on || cyc_cpu.read_hook || cyc_cpu.rts_hook || cyc_mod_rom_patch_count())
        return false;
    if (cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending || cyc_cpu.nmi_edge || cyc_cpu.halted ||
        cyc_bus_irq_line())
        return false;
    cyc_bus_sync();
    const uint64_t used = cyc_cpu.isolated_cycles;
    if (used > cyc_cpu.isolated_budget || cyc_cpu.isolated_budget - used < cycles)
        return false;
    for (uint32_t i = 0; i < count; i++)
        if (!range_ok(ranges[i]))
            return false;
    return true;
}

void cyc_mod_fast_path_finish(uint64_t cycles, uint16_t address, uint16_t new_pc)
{
    // All but the last cycle are charged at once; the last is the routine's
    // final read, a real bus cycle that samples the interrupt lines.
    if (cycles > 1) {
        cyc_cpu.isolated_cycles += cycles - 1;
        if (cyc_cpu.isolated && cyc_cpu.isolated_cycles > cyc_cpu.isolated_budget)
            cyc_cpu.stop = 1;
    }
    cyc_cpu_read_data(address, CYC_ACCESS_LAST);
    cyc_cpu.pc = new_pc;
}
