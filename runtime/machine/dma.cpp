// OAM DMA, DMC DMA and the DMC sample fetch.
#include "dma.h"

#include <cstring>

#include "apu.h"
#include "bus.h"
#include "cyc_cart.h"
#include "hr_stats.h"
#include "ppu.h"
#include "trace.h"

uint64_t cyc_dma_bulk_cycles;

bool cyc_dma_pending(void)
{
    const CycApu &a = cyc_apu;
    if (!cyc_hw.cpu_reading)
        return false;
    return (a.dmc_dma && (a.dmc_playing || a.implicit_abort)) || a.oam_dma;
}

bool cyc_apu_oam_dma_active(void)
{
    return cyc_apu.oam_dma != 0;
}

void cyc_apu_end_cycle(void)
{
    if (cyc_apu.dmc_dma && cyc_apu.implicit_abort)
        cyc_apu.implicit_abort = 0;
}

// The halted CPU repeats its read: register side effects happen again.
static void dummy_read(void)
{
    if (cyc_trace_on)
        cyc_trace_dma_mark(1);
    cyc_bus_read_decode(cyc_hw.cpu_addr);
}

void cyc_apu_dmc_fetch(void)
{
    CycApu &a = cyc_apu;
    a.dmc_buffer = cyc_bus_read_decode(a.dmc_addr);
    a.dmc_have_buffer = 1;
    a.dmc_addr = a.dmc_addr == 0xFFFF ? 0x8000 : (uint16_t)(a.dmc_addr + 1);
    if (a.dmc_bytes)
        a.dmc_bytes--;
    if (a.dmc_bytes == 0) {
        if (a.dmc_loop) {
            a.dmc_bytes = a.dmc_sample_len;
            a.dmc_addr = a.dmc_sample_addr;
        } else {
            a.dmc_playing = 0;
            if (a.dmc_irq_enable)
                a.dmc_irq = 1;
        }
    }
    a.dmc_dma = 0;
    a.oam_dma_aligned = 0;
    a.dmc_dma_cooldown = 2;
}

void cyc_dma_step(void)
{
    CycApu &a = cyc_apu;
    if (cyc_trace_on)
        cyc_trace_dma_mark(0);
    // Get/put parity: the APU's, except inside extra scanlines where the APU
    // is not stepped.
    int p = cyc_extra.active ? (int)(cyc_hw.cycles & 1) : a.put;

    if (a.oam_dma) {
        if (a.oam_dma_first) {
            a.oam_dma_first = 0;
            if (p == 0)
                a.oam_dma_halt = 1;
        }
        if (p == 1) {
            if (a.oam_dma_halt) {
                dummy_read();
            } else if (a.oam_dma_aligned) {
                cyc_bus_dma_write(0x2004, a.oam_dma_value);
                if (++a.oam_dma_index == 0) {
                    a.oam_dma = 0;
                    a.oam_dma_aligned = 0;
                }
            } else {
                dummy_read(); // alignment
            }
        } else {
            if (a.dmc_dma && !a.dmc_dma_halt) {
                cyc_apu_dmc_fetch();
            } else if (a.oam_dma_halt) {
                dummy_read();
            } else {
                a.oam_dma_aligned = 1;
                a.oam_dma_value = cyc_bus_read_decode((uint16_t)(a.oam_dma_page * 256 + a.oam_dma_index));
            }
            a.dmc_dma_halt = 0;
            a.oam_dma_halt = 0;
        }
        return;
    }

    if (p == 1) {
        dummy_read();
        return;
    }
    if (a.dmc_dma_halt)
        dummy_read();
    else
        cyc_apu_dmc_fetch();
    a.dmc_dma_halt = 0;
    a.oam_dma_halt = 0;
}

// An OAM DMA's read/write pairs from internal RAM, caught up at once from tick
// 1 of a read cycle (the write of the byte read comes next) in fast mode.
// Nothing sees the reads: RAM has no read hook, and the CPU is not halted on a
// port read, which a DMA read would repeat. The writes land in OAM where no
// dot reads it (cyc_ppu_oam_dma_estimate), and no DMC fetch, NMI change or
// IRQ change falls inside. The bulk ends after a read, or with the DMA.
uint32_t cyc_dma_oam_bulk(void)
{
    CycApu &a = cyc_apu;
    if (!a.oam_dma || a.put != 1 || !a.oam_dma_aligned || a.oam_dma_first || a.oam_dma_halt || a.oam_dma_page >= 0x20)
        return 0;
    // Traced DMA cycles go one by one; inside extra scanlines the APU, whose
    // parity the pairs follow, stands still.
    if (!cyc_credit.on || cyc_trace_on || cyc_extra.active || (uint16_t)(cyc_hw.cpu_addr - 0x4000) < 0x20 ||
        !cyc_bus_catch_up_board() || (cyc_cart.caps & CYC_BOARD_IO_WRITES) || cyc_cart_pattern_fetch_switches_banks())
        return 0;
    // Accesses left: the write, then a read and a write per byte.
    const uint32_t index = a.oam_dma_index;
    const uint32_t left = 2 * (256 - index) - 1;
    uint32_t n = cyc_apu_oam_dma_credit(cyc_ppu_oam_dma_estimate());
    if (cyc_cart_clocked)
        n = cyc_cart_clock_room(n);
    if (n < left)
        n &= ~1u;
    else
        n = left;
    if (n < 2)
        return 0;
    const uint32_t count = (n + 1) / 2;
    const uint8_t *page = &cyc_hw.ram[(a.oam_dma_page & 7) << 8];
    uint8_t bytes[256];
    bytes[0] = a.oam_dma_value;
    std::memcpy(bytes + 1, page + index + 1, count - 1);
    cyc_bus_catch_up_oam_dma(n, bytes, count);
    cyc_hr.dma += n;
    cyc_hr.dma_oam += n;
    cyc_dma_bulk_cycles += n;
    uint8_t last;
    if (index + count == 256) {
        a.oam_dma = 0;
        a.oam_dma_aligned = 0;
        last = a.oam_dma_value = bytes[count - 1];
    } else {
        last = a.oam_dma_value = page[index + count];
    }
    a.oam_dma_index = (uint8_t)(index + count);
    cyc_hw.data_bus = cyc_hw.internal_bus = last;
    cyc_hw.data_driven = 1;
    return n;
}
