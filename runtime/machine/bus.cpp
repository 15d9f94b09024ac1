// One CPU cycle is cyc_bus_cycle_begin / access / cyc_bus_cycle_end. The
// master-clock ticks run inside: tick 0 in the end call, the rest in the next
// begin call, so the CPU's access sits between the last tick and tick 0.
#include "bus.h"

#include "apu.h"
#include "audio_out.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "dma.h"
#include "hr_stats.h"
#include "mod_runtime.h"
#include "native_runtime.h"
#include "ppu.h"
#include "trace.h"
#include "zapper.h"

CycHw cyc_hw;
CycRegion cyc_region;
CycExtra cyc_extra;
uint8_t cyc_bus_fetch_cycle;
CycRamWriteObserver cyc_ram_write_observer = cyc_bus_default_write_observer;

void cyc_bus_default_write_observer(uint16_t, uint8_t, uint8_t *) {}

#define HW cyc_hw

static inline void nmi_sample(void)
{
    cyc_cpu_set_nmi_line(cyc_ppu_nmi_output() ? 1 : 0);
}

// NTSC tick t: F when (align + t) & 3 == 0, S when it is 2.
static inline void ntsc_half_dot(unsigned t)
{
    unsigned phase = (HW.align + t) & 3;
    if (phase == 0)
        cyc_ppu_half_dot_first();
    else if (phase == 2)
        cyc_ppu_half_dot_second();
}

// The IRQ line is sampled at tick 4, with the NMI line. Sampled later, a
// board IRQ raised by a PPU half-dot would reach the CPU one cycle earlier or
// later, against the vertical-blank flag a $2002 read sees, depending on the
// CPU/PPU alignment (the MMC3 scanline-timing ROM measures it to one PPU
// dot). The APU raises its IRQs at tick 0 and sees no difference.
static void ntsc_tick(unsigned t)
{
    switch (t) {
    case 0:
        if (__builtin_expect(cyc_cart_clocked, 0))
            cyc_cart_clock_cycle();
        ntsc_half_dot(0);
        if (!cyc_extra.active)
            cyc_apu_step_cycle();
        break;
    case 4:
        nmi_sample();
        cyc_apu_update_irq_line();
        ntsc_half_dot(4);
        break;
    case 11:
        ntsc_half_dot(11);
        if (cyc_cart.is_disk_system)
            cyc_cart_fds_clock();
        break;
    default: ntsc_half_dot(t); break;
    }
}

// PAL ticks from..to-1 of a cycle: F when (phase + t) mod 5 == 0, S when it
// is 2.
static void pal_ticks(unsigned from, unsigned to)
{
    unsigned phase = (cyc_region.phase + from) % 5;
    for (unsigned t = from; t < to; t++, phase = phase == 4 ? 0 : phase + 1) {
        if (t == 0) {
            if (__builtin_expect(cyc_cart_clocked, 0))
                cyc_cart_clock_cycle();
            if (phase == 0)
                cyc_ppu_half_dot_first();
            if (!cyc_extra.active)
                cyc_apu_step_cycle();
            if (phase == 2)
                cyc_ppu_half_dot_second();
            continue;
        }
        if (t == 6)
            nmi_sample();
        else if (t == 9)
            cyc_apu_update_irq_line();
        if (phase == 0)
            cyc_ppu_half_dot_first();
        else if (phase == 2)
            cyc_ppu_half_dot_second();
        if (t == 15 && cyc_cart.is_disk_system)
            cyc_cart_fds_clock();
    }
}

static inline void run_tick(unsigned t)
{
    if (cyc_region.pal)
        pal_ticks(t, t + 1);
    else
        ntsc_tick(t);
}

#define F cyc_ppu_half_dot_first()
#define S cyc_ppu_half_dot_second()
#define NMI nmi_sample()
#define IRQ cyc_apu_update_irq_line()

// Ticks 1..11 of an NTSC cycle, unrolled per alignment.
static inline void ntsc_block(void)
{
    if (!cyc_ppu_render_cycle(HW.align) && !cyc_ppu_blank_cycle(HW.align) && !cyc_ppu_idle_cycle(HW.align)) {
        switch (HW.align) {
        case 0:
            S;
            NMI;
            IRQ;
            F;
            S;
            F;
            S;
            break;
        case 1:
            S;
            F;
            NMI;
            IRQ;
            S;
            F;
            S;
            F;
            break;
        case 2:
            F;
            NMI;
            IRQ;
            S;
            F;
            S;
            F;
            break;
        default:
            F;
            S;
            NMI;
            IRQ;
            F;
            S;
            F;
            S;
            break;
        }
    }
    if (cyc_cart.is_disk_system)
        cyc_cart_fds_clock();
}

// Ticks 1..15 of a PAL cycle, unrolled per phase: the half-dots at ticks
// where phase + tick is 0 (F) or 2 (S) mod 5, the NMI sample before tick 6's
// and the IRQ line before tick 9's.
static inline void pal_block(void)
{
    if (cyc_ppu_pal_blank_cycle(cyc_region.phase)) {
        if (cyc_cart.is_disk_system)
            cyc_cart_fds_clock();
        return;
    }
    switch (cyc_region.phase) {
    case 0: // S2 F5 | S7 | F10 S12 F15
    case 1: // S1 F4 | S6 | F9 S11 F14
        S;
        F;
        NMI;
        S;
        IRQ;
        F;
        S;
        F;
        break;
    case 2: // F3 S5 | F8 | S10 F13 S15
    case 3: // F2 S4 | F7 | S9 F12 S14
        F;
        S;
        NMI;
        F;
        IRQ;
        S;
        F;
        S;
        break;
    default: // F1 S3 | F6 S8 | F11 S13
        F;
        S;
        NMI;
        F;
        S;
        IRQ;
        F;
        S;
        break;
    }
    if (cyc_cart.is_disk_system)
        cyc_cart_fds_clock();
}

#undef F
#undef S
#undef NMI
#undef IRQ

static inline void pal_next_phase(uint32_t n)
{
    cyc_region.phase = (uint8_t)((cyc_region.phase + n) % 5);
}

// Runs the ticks from HW.tick to the last one and leaves HW.tick at 0.
static inline void run_rest_of_cycle(void)
{
    if (!cyc_region.pal) {
        if (HW.tick == 1) {
            ntsc_block();
        } else {
            for (unsigned t = HW.tick; t < 12; t++)
                ntsc_tick(t);
        }
    } else {
        if (HW.tick == 1)
            pal_block();
        else
            pal_ticks(HW.tick, 16);
        pal_next_phase(1);
    }
    HW.tick = 0;
}

// ---- PPU lag ----------------------------------------------------------------
// A full cycle whose access cannot see the PPU (internal RAM, a ROM read, the
// APU and joypad ports) may leave its PPU half-dots for later where credit
// could have skipped them, and so may a credit interval it closes: the held
// cycles are caught up at once before anything that can see the PPU (an I/O
// access, DMA, the end of the room, a sync, the end of the step loop). The
// APU, the interrupt samples and the cycle count still run every cycle;
// inside the room the PPU's estimate gives, its NMI output and the board's
// IRQ stay as they are.
uint8_t cyc_bus_lag_on;
static uint32_t lag_held; // whole cycles held: ticks 1-11 and the tick 0 after
static uint32_t lag_room; // cycles the PPU may fall behind, from the first held

// The PPU by the held cycles (already counted) and n more (not yet), with the
// cycle count (PAL: the phase) at the first of them, as the catch-up after
// credit sees it.
static void ppu_catch_up_behind(uint32_t held, uint32_t n)
{
    HW.cycles -= held;
    if (cyc_region.pal)
        cyc_ppu_catch_up(held + n, (int)((cyc_region.phase + 5 - held % 5) % 5));
    else
        cyc_ppu_catch_up(held + n, HW.align);
    HW.cycles += held;
}

// The board's samples of the read strobe owed by the cycles just caught up:
// where the PPU stands at tick 1 of the current cycle (PAL: the phase of
// its tick 0, a first half-dot at phase 0, 4 dots since the cycle before
// at phase 1, between the two cycles before at phase 2).
static void strobe_caught_up(void)
{
    if (cyc_region.pal)
        cyc_cart_strobe_caught_up(cyc_region.phase == 0, cyc_region.phase == 1 ? 4 : 3, cyc_region.phase == 2 ? 4 : 3);
    else
        cyc_cart_strobe_caught_up(HW.align == 0, 3, 3);
}

static void lag_flush_held(void)
{
    const uint32_t n = lag_held;
    if (!n)
        return;
    lag_held = 0;
    // Between a held cycle's begin and end its ticks 1-11 are still owed.
    const bool open = HW.tick == 0;
    const uint32_t whole = open ? n - 1 : n;
    // PAL: the open cycle's phase, which holding it moved on.
    if (open && cyc_region.pal)
        pal_next_phase(4);
    if (whole)
        ppu_catch_up_behind(whole, 0);
    if (cyc_cart_strobe_owed)
        strobe_caught_up();
    if (open) {
        HW.tick = 1;
        run_rest_of_cycle();
    }
}

// A $2002 read's or a $2007 write's full cycle runs ticks 0-7 of the next
// cycle at once; one served behind the PPU leaves ticks 1-7 to that cycle. Until it begins (the
// cycle count still the read's), whoever looks at the machine gets them run,
// as the full cycle would have left it.
static uint64_t status_ticks_mark = UINT64_MAX;

static void settle_status_ticks(void)
{
    if (status_ticks_mark != HW.cycles || HW.tick != 1 || lag_held || cyc_credit.spent)
        return;
    status_ticks_mark = UINT64_MAX;
    if (cyc_region.pal) {
        // Seven NTSC ticks are nine PAL ones.
        pal_ticks(1, 10);
        HW.tick = 10;
        return;
    }
    for (unsigned t = 1; t < 8; t++)
        run_tick(t);
    HW.tick = 8;
}

void cyc_bus_lag_flush(void)
{
    lag_flush_held();
    settle_status_ticks();
}

void cyc_bus_settle_status_ticks(void)
{
    settle_status_ticks();
}

// The access of this cycle cannot see the PPU (a DMA it starts runs from
// the next cycle, which finds it pending); value: a write's byte or -1
// (for a write, where the caller has none).
static inline bool lag_quiet(uint16_t address, CycAccessKind kind, int value)
{
    if (address < 0x2000)
        return kind != CYC_KIND_WATCH_W;
    if (address >= 0x8000 && (kind & 3) != 2)
        return true;
    if (address >= 0x6000)
        return ((kind & 3) != 2 || value >= 0) && cyc_cart_access_leaves_ppu(address, (kind & 3) == 2 ? value : -1);
    // The APU and the joypad ports, unless the board sees these writes; a
    // read of the Zapper's port sees the light the PPU's dots leave.
    if ((uint16_t)(address - 0x4000) >= 0x20 || (cyc_cart.caps & CYC_BOARD_IO_WRITES))
        return false;
    return !cyc_zapper.port || address != 0x4015u + cyc_zapper.port || !(kind & 1);
}

// A $2002 read or a $2007 write of a held cycle, served with the PPU where it
// stands: its address until the access (or the cycle's end) takes it.
static uint16_t behind_addr;
static bool status_behind, port_behind;

static inline bool is_status_read(uint16_t address, CycAccessKind kind)
{
    return (address & 0xE007) == 0x2002 && (kind & 3) == 1;
}

static inline bool is_port_write(uint16_t address, CycAccessKind kind, int value)
{
    return (address & 0xE007) == 0x2007 && (kind & 3) == 2 && value >= 0;
}

// The PPU allows a $2007 write behind it where no board sees the write.
static inline bool port_write_steady(uint32_t behind, uint8_t value)
{
    return !(cyc_cart.caps & CYC_BOARD_IO_WRITES) && cyc_ppu_port_write_steady(behind, HW.align, value);
}

// A status read (write: a data-port write of value) may leave the PPU behind
// when the PPU allows it up to its seven ticks into the next cycle, which
// the room must hold too, and the APU's tick 0, which the access would run
// early, does not meet a cycle end that clears a DMC abort.
static bool lag_served_behind(bool write, uint8_t value)
{
    const int apu = cyc_apu_busy_class(false);
    if (apu == CYC_APU_BUSY_DMC || apu == CYC_APU_BUSY_OAM_DMA)
        return false;
    for (int tries = 0; tries < 2; tries++) {
        if (lag_held && lag_held + 2 > lag_room)
            lag_flush_held();
        if (!lag_held)
            lag_room = cyc_bus_lag_room();
        if (lag_held + 2 <= lag_room &&
            (write ? port_write_steady(lag_held, value) : cyc_ppu_status_read_steady(lag_held, HW.align)))
            return true;
        if (!lag_held)
            return false;
        lag_flush_held();
    }
    return false;
}

// Holds the PPU part of this cycle's ticks 1-11 back when it may; the caller
// runs the cycle in full otherwise.
static inline bool lag_cycle(uint16_t address, CycAccessKind kind, int value)
{
    if (!cyc_bus_lag_on)
        return false;
    if (HW.tick != 1 || cyc_dma_pending()) {
        lag_flush_held();
        return false;
    }
    if (!lag_quiet(address, kind, value)) {
        const bool write = is_port_write(address, kind, value);
        if ((!write && !is_status_read(address, kind)) || !lag_served_behind(write, (uint8_t)value)) {
            lag_flush_held();
            return false;
        }
        (write ? port_behind : status_behind) = true;
        behind_addr = address;
    } else {
        if (lag_held >= lag_room)
            lag_flush_held();
        if (!lag_held) {
            lag_room = cyc_bus_lag_room();
            if (!lag_room)
                return false;
        }
    }
    lag_held += 1;
    nmi_sample();
    cyc_apu_update_irq_line();
    if (cyc_region.pal)
        pal_next_phase(1);
    HW.tick = 0;
    return true;
}

void cyc_bus_cycle_begin(uint16_t address, CycAccessKind kind, int value)
{
    // The close puts the last credited access on the bus; this cycle's
    // access replaces it.
    if (cyc_credit.spent)
        cyc_bus_flush_interval_site(kind >> 2);
    status_ticks_mark = UINT64_MAX;
    HW.cpu_addr = address;
    HW.cpu_reading = kind & 1;
    cyc_bus_fetch_cycle = (kind & 3) == 3;
    if (cyc_cpu.isolated) {
        cyc_cpu.isolated_cycles += 1;
        if (cyc_cpu.isolated_cycles > cyc_cpu.isolated_budget)
            cyc_cpu.stop = 1;
        return;
    }
    // A cycle that cannot hold the PPU finds it caught up.
    const bool held = lag_cycle(address, kind, value);
    cyc_hr_count_full(address, kind);
    if (held) {
        cyc_cpu.dma_stall = 0;
        return;
    }
    run_rest_of_cycle();

    // DMA cycles steal the bus before a read (PAL: only before an opcode fetch).
    cyc_cpu.dma_stall = 0;
    if (cyc_region.pal && !cyc_bus_fetch_cycle)
        return;
    while (cyc_dma_pending()) {
        cyc_hr.dma += 1;
        if (cyc_apu.oam_dma)
            cyc_hr.dma_oam += 1;
        cyc_dma_step();
        cyc_apu_end_cycle();
        if (cyc_trace_on)
            cyc_trace_bus_cycle(0, HW.data_bus);
        HW.cycles += 1;
        // A dummy read of a PPU register has already run ticks 0..n-1.
        run_tick(HW.tick);
        HW.tick += 1;
        // At tick 1, as on credit, an OAM DMA's next cycles may go at once.
        const uint32_t bulk = HW.tick == 1 ? cyc_dma_oam_bulk() : 0;
        run_rest_of_cycle();
        cyc_cpu.dma_stall += 1 + bulk;
    }
}

void cyc_bus_cycle_end(uint8_t last_cycle)
{
    if (cyc_cpu.isolated)
        return;
    cyc_apu_end_cycle();
    if (cyc_trace_on)
        cyc_trace_bus_cycle(last_cycle, HW.data_bus);
    HW.cycles += 1;
    status_behind = false;
    port_behind = false;
    if (lag_held && HW.tick == 0) {
        // Tick 0 of a held cycle without its half-dot; a board clocked per
        // cycle is held only where its samples of the PPU's read strobe are
        // known without the PPU (cyc_cart_strobe_behind).
        if (__builtin_expect(cyc_cart_clocked, 0))
            cyc_cart_clock_cycle_behind();
        if (!cyc_extra.active)
            cyc_apu_step_cycle();
    } else {
        run_tick(HW.tick);
    }
    HW.tick += 1;
}

// Cycles run at once: the APU runs forward (not inside extra scanlines,
// which no catch-up crosses the edge of), the NMI input and the IRQ line are
// sampled once after them (nothing they read changes inside) and the cycle
// count moves past them (the bus alone advances it).
// A board clocked per cycle (cyc_cart_clock_bulk) runs before the APU at
// each tick 0; the APU's samples read the board's sound when it has one.
[[gnu::noinline]] static void catch_up_board_and_apu(uint32_t n)
{
    if (!cyc_audio_out.on || !(cyc_cart.caps & CYC_BOARD_AUDIO)) {
        cyc_cart_clock_cycles(n, HW.cycles);
        if (!cyc_extra.active)
            cyc_apu_catch_up(n);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        cyc_cart_clock_cycles(1, HW.cycles + i);
        if (!cyc_extra.active)
            cyc_apu_catch_up(1);
    }
}

static void catch_up_apu_and_inputs(uint32_t n)
{
    if (__builtin_expect(cyc_cart_clocked, 0))
        catch_up_board_and_apu(n);
    else if (!cyc_extra.active)
        cyc_apu_catch_up(n);
    nmi_sample();
    cyc_apu_update_irq_line();
    HW.cycles += n;
    if (cyc_region.pal)
        pal_next_phase(n);
}

// The credited cycles of a closed interval at once; the PPU also by the
// cycles it was held back before them.
void cyc_bus_catch_up(uint32_t n)
{
    // A held cycle still between its begin and end goes first on its own.
    if (HW.tick != 1)
        lag_flush_held();
    const uint32_t held = lag_held;
    lag_held = 0;
    ppu_catch_up_behind(held, n);
    catch_up_apu_and_inputs(n);
    if (cyc_cart_strobe_owed)
        strobe_caught_up();
    cyc_cpu.dma_stall = 0;
}

bool cyc_bus_catch_up_held(uint32_t n)
{
    if (!cyc_bus_lag_on || HW.tick != 1)
        return false;
    if (!lag_held)
        lag_room = cyc_bus_lag_room();
    if (lag_held + n > lag_room)
        return false;
    lag_held += n;
    catch_up_apu_and_inputs(n);
    cyc_cpu.dma_stall = 0;
    return true;
}

uint32_t cyc_bus_ppu_room(void)
{
    return lag_held ? lag_room - lag_held : cyc_ppu_idle_estimate();
}

// The phase moves on with each held cycle, not with the credited ones.
int cyc_bus_held_phase(void)
{
    return (int)((cyc_region.phase + 5 - lag_held % 5) % 5);
}

bool cyc_bus_lag_pending(void)
{
    return lag_held != 0;
}

// The PPU stands at tick 1 of the cycle this far back: the held cycles and
// the credited ones. The credit keeps the APU quiet and ends before the
// PPU's room does.
static inline uint32_t credit_behind(void)
{
    return lag_held + (cyc_credit.spent & 0xFFFF);
}

bool cyc_bus_status_on_credit(uint8_t *value)
{
    const uint32_t behind = credit_behind();
    if (!cyc_ppu_status_read_steady(behind, HW.align))
        return false;
    *value = cyc_ppu_read_status_behind(behind, HW.align);
    status_ticks_mark = HW.cycles + (cyc_credit.spent & 0xFFFF) + 1;
    return true;
}

bool cyc_bus_port_write_on_credit(uint8_t value)
{
    const uint32_t behind = credit_behind();
    if (!port_write_steady(behind, value))
        return false;
    cyc_ppu_write_data_behind(behind, HW.align, value);
    status_ticks_mark = HW.cycles + (cyc_credit.spent & 0xFFFF) + 1;
    return true;
}

static inline bool cart_access_on_credit(uint16_t address, int value)
{
    return !cyc_ramview_wram_entries && !cyc_cart_reads_hooked && cyc_cart_access_leaves_ppu(address, value);
}

bool cyc_bus_cart_byte_on_credit(uint16_t address, uint8_t *value)
{
    return address < 0x8000 && cart_access_on_credit(address, -1) && cyc_cart_read(address, value) == 1;
}

bool cyc_bus_cart_write_on_credit(uint16_t address, uint8_t value)
{
    return cart_access_on_credit(address, value);
}

void cyc_bus_cart_write_credited(uint16_t address, uint8_t value)
{
    cyc_cart_write(address, value);
}

void cyc_bus_catch_up_oam_dma(uint32_t n, const uint8_t *bytes, uint32_t count)
{
    cyc_ppu_oam_dma_catch_up(n, cyc_region.pal ? cyc_region.phase : HW.align, bytes, count);
    catch_up_apu_and_inputs(n);
}

// An access runs the next cycle's first ticks before the cycle count moves
// on: their fetches carry that next cycle, as its own ticks would. Out of
// line: inlined, it costs the read decoder a register saved on every call.
[[gnu::noinline]] void cyc_bus_clock_ppu(int32_t n)
{
    const uint32_t ahead = cyc_ppu_sched.cycles_ahead;
    cyc_ppu_sched.cycles_ahead = ahead + 1;
    if (cyc_region.pal) {
        // Seven NTSC ticks are nine PAL ones.
        const unsigned m = n == 7 ? 9u : (unsigned)n;
        pal_ticks(HW.tick, HW.tick + m);
        HW.tick += m;
    } else {
        for (int32_t i = 0; i < n; i++) {
            run_tick(HW.tick);
            HW.tick += 1;
        }
    }
    cyc_ppu_sched.cycles_ahead = ahead;
}

bool cyc_bus_irq_line(void)
{
    return HW.irq_line != 0;
}

uint32_t cyc_bus_prg_page(uint16_t address)
{
    return (uint32_t)cyc_cart.prg_off[(address >> 12) & 7] >> 12;
}

uint32_t cyc_bus_prg_bank8k(uint16_t address)
{
    return (uint32_t)cyc_cart.prg_off[(address >> 12) & 7] >> 13;
}

uint8_t cyc_bus_latch_read(uint16_t address, uint8_t value)
{
    HW.data_driven = 1;
    HW.data_bus = value;
    HW.internal_bus = value;
    if (cyc_trace_on)
        cyc_trace_bus_latch(address, value, 0);
    return value;
}

// The first matching patch wins. PRG-offset patches compare the byte read.
static uint8_t apply_rom_patches(uint16_t address, int32_t entry, uint8_t value)
{
    const CycRomPatch *p = cyc_mod_runtime.rom_patches;
    uint32_t count = p ? cyc_mod_runtime.rom_patch_count : 0;
    for (uint32_t i = 0; i < count; i++, p++) {
        if (p->kind == 1) {
            uint32_t off = (uint32_t)entry + (address & 0xFFF);
            if (off < cyc_cart.prg_size && off == p->prg_offset && value == p->compare)
                return p->value;
        } else if (p->cpu_addr == address) {
            return p->value;
        }
    }
    return value;
}

// The byte a ROM page entry maps at the address; open bus keeps data_bus.
static inline uint8_t page_byte(int32_t entry, uint16_t address)
{
    if (entry & CYC_PAGE_OPEN)
        return HW.data_bus;
    if (entry & CYC_PAGE_WRAM)
        return cyc_cart.wram[((uint32_t)entry | (address & 0xFFF)) & 0x1FFFF];
    return cyc_cart.prg_data[(uint32_t)entry | (address & 0xFFF)];
}

uint8_t cyc_bus_read_decode(uint16_t address)
{
    HW.data_driven = 0;
    if (address >= 0x8000) {
        int32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
        HW.data_bus = page_byte(entry, address);
        HW.data_driven = (entry & CYC_PAGE_OPEN) ? 0 : 1;
        if (cyc_cart_reads_hooked)
            cyc_cart_read_hook(address, HW.data_bus);
        if (cyc_mod_runtime.rom_patches)
            HW.data_bus = apply_rom_patches(address, entry, HW.data_bus);
    } else if (address < 0x2000) {
        HW.data_bus = HW.ram[address & 0x7FF];
        HW.data_driven = 1;
    } else if (address < 0x4000) {
        if (status_behind && address == behind_addr) {
            // The held cycle counts among the PPU's held ones.
            status_behind = false;
            status_ticks_mark = HW.cycles + 1;
            HW.data_bus = cyc_ppu_read_status_behind(lag_held - 1, HW.align);
        } else {
            HW.data_bus = cyc_ppu_read_register(address);
        }
        HW.data_driven = 1;
        HW.internal_bus = HW.data_bus;
        if (cyc_trace_on)
            cyc_trace_bus_latch(address, HW.data_bus, 0);
        return HW.data_bus;
    } else if (address >= 0x4020) {
        uint8_t byte = HW.data_bus;
        if (cyc_cart_read(address, &byte)) {
            HW.data_bus = byte;
            HW.data_driven = 1;
        }
    }

    // The I/O ports answer when the CPU's own access is in $4000-$401F; the
    // port is picked by the read address, so a DMA read made while the CPU
    // sits on a port read performs that port's read too.
    if ((uint16_t)(HW.cpu_addr - 0x4000) < 0x20) {
        unsigned port = address & 0x1F;
        if (port == 0x15) {
            uint8_t status = cyc_apu_read_status();
            HW.internal_bus = status;
            if (cyc_trace_on)
                cyc_trace_bus_latch(address, status, 0);
            return status;
        }
        if (port == 0x16 || port == 0x17) {
            uint8_t bit = cyc_apu_read_joypad((int)port - 0x16) & 1;
            uint8_t composed = (uint8_t)((HW.data_bus & 0xE0) | bit);
            // A Zapper in this port replaces the controller bit with its own.
            if (cyc_zapper.port == port - 0x15)
                composed = cyc_zapper_port_value(HW.data_bus);
            if (cyc_apu_oam_dma_active() && HW.data_driven) {
                if (cyc_trace_on)
                    cyc_trace_bus_latch(address, HW.data_bus, 0);
                return HW.data_bus;
            }
            HW.data_bus = composed;
        }
    }
    HW.internal_bus = HW.data_bus;
    if (cyc_trace_on)
        cyc_trace_bus_latch(address, HW.data_bus, 0);
    return HW.data_bus;
}

uint8_t cyc_bus_read(uint16_t address)
{
    return cyc_bus_read_decode(address);
}

uint8_t cyc_bus_read_rom(uint16_t address, uint8_t compiled_value)
{
    int32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    uint8_t value = cyc_cpu.live_rom ? page_byte(entry, address) : compiled_value;
    if (cyc_cart_reads_hooked)
        cyc_cart_read_hook(address, value);
    if (cyc_mod_runtime.rom_patches)
        value = apply_rom_patches(address, entry, value);
    HW.data_driven = 1;
    return cyc_bus_latch_read(address, value);
}

bool cyc_bus_plain_rom_byte(uint16_t address, uint8_t *value)
{
    const int32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if ((entry & CYC_PAGE_OPEN) || cyc_cart_has_read_hook() || cyc_mod_runtime.rom_patches)
        return false;
    *value = page_byte(entry, address);
    return true;
}

static void write_decode(uint16_t address, uint8_t value)
{
    if (cyc_trace_on)
        cyc_trace_bus_latch(address, value, 1);
    if (address <= 0x401F && (cyc_cart.caps & CYC_BOARD_IO_WRITES))
        cyc_cart_write(address, value);
    if (address < 0x2000) {
        uint16_t off = address & 0x7FF;
        if (cyc_cpu.watched[off] && HW.ram[off] != value)
            cyc_ram_write_observer(off, value, cyc_cpu.watched);
        HW.ram[off] = value;
    } else if (address < 0x4000) {
        if (port_behind && address == behind_addr) {
            // The held cycle counts among the PPU's held ones.
            port_behind = false;
            status_ticks_mark = HW.cycles + 1;
            cyc_ppu_write_data_behind(lag_held - 1, HW.align, value);
        } else {
            cyc_ppu_write_register(address, value);
        }
    } else if (address < 0x4018) {
        cyc_apu_write_register(address, value);
    } else if (address >= 0x4020) {
        cyc_cart_write(address, value);
    }
    HW.data_bus = value;
    HW.internal_bus = value;
}

void cyc_bus_write(uint16_t address, uint8_t value)
{
    if (cyc_cpu.isolated && address >= 0x2000) {
        bool work_ram = address >= 0x6000 && (address < 0x8000 || (cyc_cart.is_disk_system && address < 0xE000));
        if (!work_ram)
            cyc_cpu.isolated_io_writes += 1;
    }
    write_decode(address, value);
}

void cyc_bus_dma_write(uint16_t address, uint8_t value)
{
    write_decode(address, value);
}

uint64_t cyc_machine_cycles(void)
{
    return HW.cycles + (cyc_credit.spent & 0xFFFF);
}

int cyc_machine_peek(uint16_t address, uint8_t *value)
{
    if (address < 0x2000) {
        *value = HW.ram[address & 0x7FF];
        return 1;
    }
    if (address < 0x6000)
        return 0;
    if (address < 0x8000) {
        if (!cyc_cart.wram_enabled || cyc_cart.wram_size == 0)
            return 0;
        if (cyc_cart.is_disk_system)
            *value = cyc_cart.wram[address - 0x6000];
        else
            *value = cyc_cart.wram[((address & 0x1FFF) + cyc_cart.wram_offset) % cyc_cart.wram_size];
        return 1;
    }
    int32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if (entry & CYC_PAGE_OPEN)
        return 0;
    if (entry & CYC_PAGE_WRAM)
        *value = cyc_cart.wram[((uint32_t)entry & 0x1FFFF) | (address & 0xFFF)];
    else
        *value = cyc_cart.prg_data[(uint32_t)entry | (address & 0xFFF)];
    return 1;
}
