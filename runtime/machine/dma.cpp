// OAM DMA, DMC DMA and the DMC sample fetch.
#include "dma.h"

#include "apu.h"
#include "bus.h"
#include "trace.h"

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
