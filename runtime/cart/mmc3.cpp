// The MMC3 family: MMC3 (4), TxSROM (118), TQROM (119), the Namco 108 class
// (88, 95, 154, 206), Namco 109 / 3446 (76) and Tengen RAMBO-1 (64, 158).
// Register writes, the bank layouts, the A12-clocked scanline counters, the
// RAMBO-1 cycle counter, the board-chosen nametable pages and the checks of
// a saved record.
#include "cyc_cart.h"
#include "cart_internal.h"
#include "general_path.h"
#include "ppu.h"
#include "trace.h"

#include <cstdio>
#include <cstdlib>

// ---- page arithmetic ---------------------------------------------------------

static inline uint32_t prg_mask(void)
{
    return cyc_cart.prg_pages - 1;
}

static inline uint32_t chr_mask(void)
{
    return cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
}

// 8 KB bank b at CPU pages n and n + 1.
static inline void set_prg8(unsigned n, uint32_t b)
{
    const uint32_t P = prg_mask();
    cyc_cart.prg_off[n] = (int32_t)(((2 * b) & P) << 12);
    cyc_cart.prg_off[n + 1] = (int32_t)(((2 * b + 1) & P) << 12);
}

// The second-last and the last 8 KB bank.
static inline void set_prg8_fixed(unsigned n, bool last)
{
    const uint32_t P = prg_mask();
    const uint32_t lo = last ? (P & ~1u) : (P & ~3u);
    const uint32_t hi = last ? P : (P & ~2u);
    cyc_cart.prg_off[n] = (int32_t)(lo << 12);
    cyc_cart.prg_off[n + 1] = (int32_t)(hi << 12);
}

static inline void set_chr1(unsigned n, uint32_t page)
{
    cyc_cart.chr_off[n] = (int32_t)((page & chr_mask()) << 10);
    cyc_cart.chr_page_ram[n] = cyc_cart.chr_is_ram;
}

// ---- MMC3 and the Namco 108 class --------------------------------------------

// TQROM: bit 6 of a bank value selects the 8 KB CHR RAM beside the ROM.
static void set_chr1_tqrom(unsigned n, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (value & 0x40) {
        c->chr_off[n] = (int32_t)(c->chr_ram_offset + (value & 7u) * 1024);
        c->chr_page_ram[n] = 1;
    } else {
        c->chr_off[n] = (int32_t)(((value & 0x3Fu) & chr_mask()) << 10);
        c->chr_page_ram[n] = 0;
    }
}

void cyc_cart_mmc3_update(void)
{
    CycCart *c = &cyc_cart;
    const uint32_t m = c->mapper;
    const uint8_t *r = c->reg;

    if (m == 206 && c->header.submapper == 1) {
        for (unsigned n = 0; n < 8; n++)
            c->prg_off[n] = (int32_t)((n & prg_mask()) << 12);
    } else {
        const bool swap = (c->bank_select & 0x40) != 0;
        if (swap) {
            set_prg8_fixed(0, false);
            set_prg8(4, r[6]);
        } else {
            set_prg8(0, r[6]);
            set_prg8_fixed(4, false);
        }
        set_prg8(2, r[7]);
        set_prg8_fixed(6, true);
    }

    const unsigned v = (c->bank_select & 0x80) ? 4 : 0;
    // The four 1 KB values, then the two 2 KB pairs, as the pages see them.
    uint8_t page[8];
    page[v + 0] = r[0] & 0xFE;
    page[v + 1] = r[0] | 1;
    page[v + 2] = r[1] & 0xFE;
    page[v + 3] = r[1] | 1;
    for (unsigned i = 0; i < 4; i++)
        page[(v ^ 4) + i] = r[2 + i];

    if (m == 119) {
        for (unsigned n = 0; n < 8; n++)
            set_chr1_tqrom(n, page[n]);
        return;
    }
    if (m == 88 || m == 154) {
        // CHR A16 follows PPU A12: the $1000 half reads the upper 64 KB.
        for (unsigned n = 0; n < 8; n++)
            set_chr1(n, (page[n] & 0x3Fu) + (n >= 4 ? 64u : 0u));
        return;
    }
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, page[n]);
}

static void mmc3_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xE001) {
    case 0x8000:
        c->bank_select = value;
        cyc_cart_mmc3_update();
        break;
    case 0x8001:
        c->reg[c->bank_select & 7] = value;
        cyc_cart_mmc3_update();
        break;
    case 0xA000:
        c->mirror_reg = value;
        if (c->mapper != 118)
            c->mirroring = (value & 1) ? 0 : 1;
        break;
    case 0xA001:
        c->ram_protect = value;
        c->wram_readable = (value >> 7) & 1;
        c->wram_writable = (value & 0x80) && !(value & 0x40);
        break;
    case 0xC000: c->irq_latch = value; break;
    case 0xC001:
        c->irq_counter = 0;
        c->irq_reload = 1;
        break;
    case 0xE000:
        c->irq_enable = 0;
        c->irq_out = 0;
        break;
    default: c->irq_enable = 1; break;
    }
}

static void namco108_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (c->mapper == 154)
        c->mirroring = (uint8_t)(2 + ((value >> 6) & 1));
    if (addr >= 0xA000)
        return;
    if (!(addr & 1)) {
        c->bank_select = value & 7;
        return;
    }
    c->reg[c->bank_select & 7] = value & (c->bank_select < 6 ? 0x3F : 0x0F);
    cyc_cart_mmc3_update();
}

static void namco109_update(void)
{
    CycCart *c = &cyc_cart;
    set_prg8(0, c->reg[6] & 0x0Fu);
    set_prg8(2, c->reg[7] & 0x0Fu);
    for (unsigned i = 0; i < 4; i++) {
        set_chr1(2 * i, 2u * c->reg[2 + i]);
        set_chr1(2 * i + 1, 2u * c->reg[2 + i] + 1);
    }
}

static void namco109_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr >= 0xA000)
        return;
    if (!(addr & 1))
        c->bank_select = value & 7;
    else
        c->reg[c->bank_select & 7] = value & 0x3F;
    namco109_update();
}

// ---- RAMBO-1 -----------------------------------------------------------------

void cyc_cart_rambo1_update(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t *r = c->rambo_reg;
    if (c->bank_select & 0x40) {
        set_prg8(0, r[15]);
        set_prg8(4, r[6]);
    } else {
        set_prg8(0, r[6]);
        set_prg8(4, r[15]);
    }
    set_prg8(2, r[7]);
    set_prg8_fixed(6, true);

    const unsigned o = (c->bank_select & 0x80) ? 4 : 0;
    uint8_t page[8];
    if (c->bank_select & 0x20) {
        page[o + 0] = r[0];
        page[o + 1] = r[8];
        page[o + 2] = r[1];
        page[o + 3] = r[9];
    } else {
        page[o + 0] = r[0] & 0xFE;
        page[o + 1] = r[0] | 1;
        page[o + 2] = r[1] & 0xFE;
        page[o + 3] = r[1] | 1;
    }
    for (unsigned i = 0; i < 4; i++)
        page[(o ^ 4) + i] = r[2 + i];
    for (unsigned n = 0; n < 8; n++) {
        set_chr1(n, page[n]);
        c->chr_a17[n] = page[n] >> 7;
    }
    if (c->mapper == 64)
        c->mirroring = (uint8_t)(1 - (c->mirror_reg & 1));
}

static void rambo1_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xE001) {
    case 0x8000:
        c->bank_select = value;
        cyc_cart_rambo1_update();
        break;
    case 0x8001:
        c->rambo_reg[c->bank_select & 0x0F] = value;
        cyc_cart_rambo1_update();
        break;
    case 0xA000:
        c->mirror_reg = value;
        cyc_cart_rambo1_update();
        break;
    case 0xA001: break;
    case 0xC000: c->irq_latch = value; break;
    case 0xC001:
        c->irq_reload = 1;
        c->rambo_cycle_mode = value & 1;
        c->rambo_prescaler = 0;
        break;
    case 0xE000:
        c->irq_enable = 0;
        c->irq_out = 0;
        c->rambo_irq_delay = 0;
        break;
    default: c->irq_enable = 1; break;
    }
}

// One clock of the RAMBO-1 counter; delay is the IRQ delay it arms (2 after
// an A12 clock, 1 after a cycle-mode clock).
static void rambo1_clock(uint8_t delay)
{
    CycCart *c = &cyc_cart;
    uint8_t next;
    if (c->irq_reload)
        next = c->irq_latch ? (uint8_t)(c->irq_latch | 1) : 0;
    else
        next = c->irq_counter ? (uint8_t)(c->irq_counter - 1) : c->irq_latch;
    c->irq_counter = next;
    c->irq_reload = 0;
    if (c->irq_enable && !c->rambo_irq_delay && !c->irq_out && next == 0)
        c->rambo_irq_delay = delay;
}

// ---- family entry points -----------------------------------------------------

void cart_mmc3_power_on(void)
{
    CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 4:
    case 118:
    case 119:
        c->reg[7] = 1;
        c->wram_readable = c->wram_writable = 1;
        cyc_cart_mmc3_update();
        c->mirroring = 1;
        break;
    case 88:
    case 95:
    case 206:
        c->reg[7] = 1;
        cyc_cart_mmc3_update();
        break;
    case 154:
        c->reg[7] = 1;
        cyc_cart_mmc3_update();
        c->mirroring = 2;
        break;
    case 76:
        // The UxROM layout first: the $C000 half keeps the last 16 KB.
        cyc_cart_default_banks();
        c->reg[7] = 1;
        for (unsigned n = 0; n < 8; n++)
            set_chr1(n, n & 1);
        break;
    default: cyc_cart_rambo1_update(); break;
    }
}

void cart_mmc3_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 4:
    case 118:
    case 119: mmc3_write(addr, value); break;
    case 88:
    case 95:
    case 154:
    case 206: namco108_write(addr, value); break;
    case 76: namco109_write(addr, value); break;
    default: rambo1_write(addr, value); break;
    }
}

// CYC_MMC3_TRACE: looked up at the first clock and kept for the run.
static int trace_enabled(void)
{
    static int on = -1;
    if (on < 0)
        on = getenv("CYC_MMC3_TRACE") != nullptr;
    return on;
}

void cart_mmc3_bus_watch(uint16_t addr, uint64_t cycle)
{
    CycCart *c = &cyc_cart;
    const uint8_t level = (addr >> 12) & 1;
    if (level == c->a12)
        return;
    c->a12 = level;
    if (!level) {
        c->a12_cycle = cycle;
        return;
    }
    // A rise clocks only after A12 was low for three CPU cycles or more.
    if (cycle - c->a12_cycle < CYC_A12_FILTER_CYCLES)
        return;
    if (c->mapper == 64 || c->mapper == 158) {
        if (!c->rambo_cycle_mode) {
            rambo1_clock(2);
            if (__builtin_expect(cyc_diag_interrupts_on, 0))
                cyc_diag_counter_clocked(cycle);
        }
        return;
    }
    const uint8_t next = (c->irq_counter == 0 || c->irq_reload) ? c->irq_latch : (uint8_t)(c->irq_counter - 1);
    c->irq_counter = next;
    if (next == 0 && c->irq_enable) {
        // TC0690 raises its IRQ 22 CPU cycles later (the delay in latch).
        if (c->mapper != 48)
            c->irq_out = 1;
        else if (!c->latch && !c->irq_out)
            c->latch = 22;
    }
    c->irq_reload = 0;
    if (__builtin_expect(cyc_diag_interrupts_on, 0))
        cyc_diag_counter_clocked(cycle);
    if (trace_enabled())
        fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", cyc_trace_counter, cyc_ppu.scanline,
                cyc_ppu.dot, c->irq_counter, c->irq_out, cyc_ppu.vbus);
}

// MMC3, TxSROM, TQROM: work RAM, the PRG registers and the bank select
// while it keeps the CHR inversion; the work RAM protect.
bool cart_mmc3_access_leaves_ppu(uint16_t addr, int value)
{
    const CycCart *c = &cyc_cart;
    if (addr < 0x8000 || value < 0)
        return addr >= 0x6000;
    switch (addr & 0xE001) {
    case 0x8000: return !((value ^ c->bank_select) & 0x80);
    case 0x8001: return (c->bank_select & 7) >= 6;
    case 0xA001: return true;
    default: return false;
    }
}

uint32_t cart_mmc3_rises_before_irq(void)
{
    const CycCart *c = &cyc_cart;
    if (!c->irq_enable)
        return UINT32_MAX;
    // The counted rise that finds the counter at 0 (or a reload) loads the
    // latch; the one that leaves it at 0 raises the IRQ.
    if (c->irq_counter == 0 || c->irq_reload)
        return c->irq_latch;
    return c->irq_counter - 1u;
}

void cart_rambo1_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    if (c->rambo_irq_delay && --c->rambo_irq_delay == 0)
        c->irq_out = 1;
    if (c->rambo_cycle_mode) {
        c->rambo_prescaler = (c->rambo_prescaler + 1) & 3;
        if (c->rambo_prescaler == 0)
            rambo1_clock(1);
    }
}

uint16_t cart_mmc3_nametable_map(uint16_t addr)
{
    const CycCart *c = &cyc_cart;
    const unsigned q = (addr >> 10) & 3;
    uint8_t bit;
    switch (c->mapper) {
    case 95: bit = (c->reg[(addr >> 11) & 1] >> 5) & 1; break;
    case 118: {
        const unsigned i = (c->bank_select & 0x80) ? q ^ 4 : q;
        bit = (i < 4 ? c->reg[i / 2] : c->reg[2 + (i & 3)]) >> 7;
        break;
    }
    default: bit = c->chr_a17[q] != 0; break;
    }
    return bit ? 0x400 : 0;
}

uint64_t cart_rambo1_hash(uint64_t h)
{
    const uint8_t *b = cyc_cart.rambo_reg;
    for (unsigned i = 0; i < 27; i++)
        h = h * 131u + b[i];
    return h;
}

// Every register a saved record brings is used as an index, a bank, a step
// or a flag: each must lie where the writes can put it.
bool cart_mmc3_state_ok(const CycCart *c)
{
    if (c->a12 > 1 || c->irq_reload > 1 || c->irq_enable > 1 || c->irq_out > 1 || c->chr_ciram_mask)
        return false;
    switch (c->mapper) {
    case 88:
    case 95:
    case 154:
    case 206:
        if (c->bank_select > 7)
            return false;
        for (unsigned i = 0; i < 8; i++)
            if (c->reg[i] > (i < 6 ? 0x3F : 0x0F))
                return false;
        break;
    case 76:
        if (c->bank_select > 7)
            return false;
        for (uint8_t v : c->reg)
            if (v > 0x3F)
                return false;
        break;
    case 64:
    case 158:
        if (c->rambo_cycle_mode > 1 || c->rambo_prescaler > 3 || c->rambo_irq_delay > 2 || c->rambo_reserved)
            return false;
        for (uint8_t v : c->chr_a17)
            if (v > 1)
                return false;
        break;
    default: break;
    }
    // Pattern pages are writable exactly where they map CHR RAM.
    for (unsigned n = 0; n < 8; n++) {
        const bool ram = c->mapper == 119 ? (uint32_t)c->chr_off[n] >= c->chr_ram_offset : c->chr_is_ram != 0;
        if (c->chr_page_ram[n] != (ram ? 1 : 0))
            return false;
    }
    return true;
}
