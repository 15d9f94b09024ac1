// Fast-mode credit: RAM accesses and compiled ROM fetches run on a cycle
// credit while nothing the CPU could observe can happen; closing the interval
// runs the PPU and the APU forward by the credited cycles at once and puts the
// last credited access on the bus, so the machine ends as with full cycles.
#include "apu.h"
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "hr_stats.h"
#include "mod_runtime.h"
#include "ppu.h"
#include "trace.h"

uint32_t cyc_bus_reason;
uint8_t cyc_bus_credit_interpreter;
uint8_t cyc_bus_credit_off;

static inline bool board_takes_credit(void)
{
    return (cyc_cart.caps & CYC_BOARD_CREDIT) != 0;
}

static inline bool foreign_rts_hook(void)
{
    return cyc_cpu.rts_hook && cyc_cpu.rts_hook != cyc_mod_runtime.rts_forwarder;
}

static inline bool rom_patched(void)
{
    return cyc_mod_runtime.rom_patches && cyc_mod_runtime.rom_patch_count != 0;
}

void cyc_bus_update_fast_mode(void)
{
    cyc_cpu.fast_ram = cyc_hw.ram;
    if (cyc_cpu.isolated || cyc_cpu.live_rom || cyc_bus_credit_off) {
        cyc_cpu.fast_mode = 0;
        return;
    }
    cyc_cpu.fast_mode = !cyc_trace_on && !cyc_region.pal && !cyc_extra.scanlines && board_takes_credit() &&
                        !rom_patched() && !foreign_rts_hook();
}

// column: the interval table's end reason, or -1 to take it from the credit.
static void close_interval(int column)
{
    uint32_t n = cyc_cpu.fast_spent & 0xFFFF;
    if (n) {
        if (!cyc_cpu.isolated) {
            if (column < 0)
                column = cyc_cpu.fast_credit == 0 ? CYC_HR_END_LIMIT : CYC_HR_END_OTHER;
            unsigned row = 31 - (unsigned)__builtin_clz(n);
            cyc_hr.interval[row > 15 ? 15 : row][column] += 1;
        }
        cyc_bus_catch_up(n);
        cyc_hw.cpu_addr = cyc_cpu.last_addr;
        cyc_hw.cpu_reading = cyc_cpu.last_type != 2;
        cyc_bus_fetch_cycle = cyc_cpu.last_type == 3;
        cyc_hw.data_bus = cyc_hw.internal_bus = cyc_cpu.last_value;
        cyc_hw.data_driven = cyc_cpu.last_driven;
        cyc_cpu.fast_cycles += n;
        cyc_cpu.fast_intervals += 1;
        cyc_hr.fetch_credited += cyc_cpu.fast_spent >> 16;
    }
    cyc_cpu.fast_credit = 0;
    cyc_cpu.fast_spent = 0;
}

void cyc_bus_flush_interval_site(uint32_t site)
{
    int column = site == 6 ? CYC_HR_END_IO_READ : site == 7 ? CYC_HR_END_IO_WRITE : site ? CYC_HR_END_CS_OTHER : -1;
    close_interval(column);
}

void cyc_bus_sync(void)
{
    close_interval(-1);
}

void cyc_bus_sync_leave_fast(void)
{
    cyc_bus_sync();
    cyc_cpu.fast_mode = 0;
}

uint32_t cyc_bus_full_reason(void)
{
    if (cyc_hw.tick != 1) {
        cyc_bus_reason = 3;
        return 0;
    }
    if (cyc_region.pal || cyc_cpu.isolated || cyc_trace_on || cyc_extra.scanlines || cyc_cart.clocks_per_cycle ||
        cyc_cart.is_disk_system || !board_takes_credit()) {
        cyc_bus_reason = 4;
        return 0;
    }
    if (cyc_hw.irq_line) {
        cyc_bus_reason = 5;
        return 0;
    }
    if ((cyc_cart.caps & CYC_BOARD_IRQ) && cyc_cart.irq_out) {
        cyc_bus_reason = 6;
        return 0;
    }
    if (cyc_cpu.nmi_edge) {
        cyc_bus_reason = 7;
        return 0;
    }
    if (cyc_cpu.nmi_line != (cyc_ppu_nmi_output() ? 1 : 0)) {
        cyc_bus_reason = 8;
        return 0;
    }
    // Class 4 is exactly the quiet APU.
    int apu_class = cyc_apu_busy_class();
    if (apu_class != 4) {
        cyc_bus_reason = 8 + (uint32_t)apu_class;
        return 0;
    }
    if (cyc_cart_pattern_fetch_switches_banks()) {
        cyc_bus_reason = 4;
        return 0;
    }
    uint32_t estimate = cyc_ppu_idle_estimate();
    uint32_t credit = cyc_apu_dmc_credit(estimate);
    if (credit)
        return credit;
    cyc_bus_reason = estimate ? 10 : 13 + (uint32_t)cyc_ppu_sched_reason();
    return 0;
}

bool cyc_bus_interval_begin(void)
{
    // Refused requests come once per access of translated code: nothing to
    // close is the common case.
    if (cyc_cpu.fast_spent)
        close_interval(-1);
    else
        cyc_cpu.fast_credit = 0;
    bool pending = cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending;
    if (cyc_cpu.fast_mode) {
        if (pending) {
            cyc_bus_reason = 1;
            return false;
        }
        cyc_bus_reason = 2;
        if (foreign_rts_hook())
            return false;
    } else {
        cyc_bus_reason = 0;
        if (pending || foreign_rts_hook())
            return false;
    }
    if (cyc_cpu.live_rom || rom_patched())
        return false;
    uint32_t credit = cyc_bus_full_reason();
    cyc_cpu.fast_credit = credit;
    cyc_cpu.last_driven = cyc_hw.data_driven;
    return credit != 0;
}
