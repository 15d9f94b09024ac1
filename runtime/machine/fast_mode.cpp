// Fast-mode credit (credit.h): the grant tests, and the close of an interval
// that hands its cycles to the bus and puts its last access on the bus.
#include "apu.h"
#include "bus.h"
#include "cpu.h"
#include "credit.h"
#include "cyc_cart.h"
#include "hr_stats.h"
#include "mod_runtime.h"
#include "ppu.h"
#include "trace.h"

CycCredit cyc_credit;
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
    cyc_credit.ram = cyc_hw.ram;
    cyc_credit.traced = cyc_trace_on;
    if (cyc_cpu.isolated || cyc_cpu.live_rom || cyc_bus_credit_off) {
        cyc_credit.on = 0;
        return;
    }
    cyc_credit.on = board_takes_credit() && !rom_patched() && !foreign_rts_hook();
}

// column: the interval table's end reason, or -1 to take it from the credit.
// hold: nothing that follows the close sees the PPU before the bus next
// decides (the PPU may stay behind).
static void close_interval(int column, bool hold)
{
    uint32_t n = cyc_credit.spent & 0xFFFF;
    if (n) {
        if (!cyc_cpu.isolated) {
            if (column < 0)
                column = (cyc_credit.left | cyc_credit.traced_left) == 0 ? CYC_HR_END_LIMIT : CYC_HR_END_OTHER;
            unsigned row = 31 - (unsigned)__builtin_clz(n);
            cyc_hr.interval[row > 15 ? 15 : row][column] += 1;
        }
        if (!hold || !cyc_bus_catch_up_held(n))
            cyc_bus_catch_up(n);
        cyc_hw.cpu_addr = cyc_credit.last_addr;
        cyc_hw.cpu_reading = cyc_credit.last_type != 2;
        cyc_bus_fetch_cycle = cyc_credit.last_type == 3;
        cyc_hw.data_bus = cyc_hw.internal_bus = cyc_credit.last_value;
        cyc_hw.data_driven = cyc_credit.last_driven;
        cyc_credit.cycles += n;
        cyc_credit.intervals += 1;
        cyc_hr.fetch_credited += cyc_credit.spent >> 16;
    }
    cyc_credit.left = 0;
    cyc_credit.traced_left = 0;
    cyc_credit.spent = 0;
}

void cyc_bus_flush_interval_site(uint32_t site)
{
    int column = site == 6 ? CYC_HR_END_IO_READ : site == 7 ? CYC_HR_END_IO_WRITE : site ? CYC_HR_END_CS_OTHER : -1;
    // The cycle that closes it decides about the PPU.
    close_interval(column, true);
}

void cyc_bus_sync(void)
{
    close_interval(-1, false);
    cyc_bus_lag_flush();
}

void cyc_bus_sync_leave_fast(void)
{
    // The step loops catch a PPU still held back up before anyone sees it.
    close_interval(-1, true);
    cyc_credit.on = 0;
    cyc_bus_settle_status_ticks();
}

static_assert(CYC_CREDIT_APU_OTHER == CYC_CREDIT_APU_OAM_DMA + (uint32_t)(CYC_APU_QUIET - CYC_APU_BUSY_OAM_DMA));
static_assert(CYC_CREDIT_PPU + (uint32_t)CYC_PPU_WAITS == CYC_CREDIT_REASONS);

// A board clocked per cycle whose clock runs in bulk, on a machine that
// lets cycles go at once.
[[gnu::noinline]] static bool clocked_board_catches_up(void)
{
    return !cyc_cpu.isolated && cyc_cart.clocks_per_cycle && cyc_cart_clock_bulk() && !cyc_cart.is_disk_system &&
           board_takes_credit();
}

static inline bool catch_up_board(void)
{
    if (!(cyc_cpu.isolated || cyc_cart.clocks_per_cycle || cyc_cart.is_disk_system || !board_takes_credit()))
        return true;
    return clocked_board_catches_up();
}

bool cyc_bus_catch_up_board(void)
{
    return catch_up_board();
}

// An IRQ line up behind a set I cannot reach the CPU before I is cleared,
// and clearing it ends the interval (cyc_op_i_cleared). Each source here
// stays up until the CPU writes a register, which no credit covers: the
// frame IRQ's output with no clear pending, the DMC's IRQ flag, and the
// output of a board that takes credit (the MMC5's flags stay up until a
// register read or a frame's fetches, which no credit covers).
static inline bool irq_held_off(void)
{
    return cyc_cpu.flag_i && (cyc_apu_frame_irq_holds() || cyc_apu_dmc_irq_holds() || cyc_cart_irq_line());
}

uint32_t cyc_bus_full_reason(void)
{
    if (cyc_hw.tick != 1) {
        cyc_bus_reason = CYC_CREDIT_TICK;
        return 0;
    }
    if (!catch_up_board()) {
        cyc_bus_reason = CYC_CREDIT_BOARD;
        return 0;
    }
    bool masked = false;
    if (cyc_hw.irq_line) {
        masked = irq_held_off();
        if (!masked) {
            cyc_bus_reason = CYC_CREDIT_IRQ_LINE;
            return 0;
        }
    }
    if ((cyc_cart.caps & CYC_BOARD_IRQ) && cyc_cart.irq_out && !masked) {
        cyc_bus_reason = CYC_CREDIT_BOARD_IRQ;
        return 0;
    }
    if (cyc_cpu.nmi_edge) {
        cyc_bus_reason = CYC_CREDIT_NMI_EDGE;
        return 0;
    }
    if (cyc_cpu.nmi_line != (cyc_ppu_nmi_output() ? 1 : 0)) {
        cyc_bus_reason = CYC_CREDIT_NMI_INPUT;
        return 0;
    }
    int apu_class = cyc_apu_busy_class(masked);
    // A frame IRQ still ahead bounds the credit instead of refusing it.
    bool frame_bound = false;
    if (apu_class == CYC_APU_BUSY_FRAME_IRQ) {
        masked = masked || irq_held_off();
        frame_bound = masked || cyc_apu_frame_irq_credit(1) != 0;
    }
    if (apu_class != CYC_APU_QUIET && !frame_bound) {
        cyc_bus_reason = CYC_CREDIT_APU_OAM_DMA + (uint32_t)(apu_class - CYC_APU_BUSY_OAM_DMA);
        return 0;
    }
    if (cyc_cart_pattern_fetch_switches_banks()) {
        cyc_bus_reason = CYC_CREDIT_BOARD;
        return 0;
    }
    uint32_t estimate = cyc_bus_ppu_room();
    uint32_t credit = cyc_apu_dmc_credit(estimate);
    if (credit && frame_bound && !masked)
        credit = cyc_apu_frame_irq_credit(credit);
    if (credit && cyc_cart_clocked && !(credit = cyc_cart_clock_room(credit))) {
        cyc_bus_reason = CYC_CREDIT_BOARD;
        return 0;
    }
    if (credit) {
        cyc_credit.masked = masked;
        return credit;
    }
    cyc_bus_reason = estimate ? CYC_CREDIT_APU_DMC : CYC_CREDIT_PPU + (uint32_t)cyc_ppu_sched_reason();
    return 0;
}

// A held cycle runs the board's per-cycle clock at its tick 0, so a board
// whose clock runs behind holds the PPU back also where its clock may not run
// in bulk.
static inline bool board_holds_ppu(void)
{
    return catch_up_board() || (!cyc_cpu.isolated && board_takes_credit() && cyc_cart_clock_runs_behind());
}

uint32_t cyc_bus_lag_room(void)
{
    // The credit's own rules for the PPU's side; the APU and the interrupt
    // samples keep running cycle by cycle.
    if (cyc_bus_credit_off || !board_holds_ppu() || cyc_cpu.read_hook || foreign_rts_hook() ||
        cyc_cpu.nmi_line != (cyc_ppu_nmi_output() ? 1 : 0) || cyc_cart_pattern_fetch_switches_banks())
        return 0;
    return cyc_ppu_idle_estimate();
}

bool cyc_bus_interval_begin(void)
{
    // Refused requests come once per access of translated code: nothing to
    // close is the common case.
    if (cyc_credit.spent) {
        close_interval(-1, true);
    } else {
        cyc_credit.left = 0;
        cyc_credit.traced_left = 0;
    }
    cyc_credit.masked = 0;
    bool pending = cyc_cpu.nmi_pending || cyc_cpu.irq_pending || cyc_cpu.reset_pending;
    if (cyc_credit.on) {
        if (pending) {
            cyc_bus_reason = CYC_CREDIT_INT_PENDING;
            return false;
        }
        cyc_bus_reason = CYC_CREDIT_OBSERVER;
        if (foreign_rts_hook())
            return false;
    } else {
        cyc_bus_reason = CYC_CREDIT_OFF;
        if (pending || foreign_rts_hook())
            return false;
    }
    if (cyc_cpu.live_rom || rom_patched())
        return false;
    uint32_t credit = cyc_bus_full_reason();
    // A PPU held back to the end of its room is caught up for a new one;
    // any other refusal leaves it held (translated code asks at every access).
    if (!credit && cyc_bus_reason >= CYC_CREDIT_PPU && cyc_bus_lag_pending()) {
        cyc_bus_lag_flush();
        credit = cyc_bus_full_reason();
    }
    cyc_credit.left = credit;
    cyc_credit.last_driven = cyc_hw.data_driven;
    return credit != 0;
}
