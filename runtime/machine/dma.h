// The 2A03's two DMA engines (OAM DMA from $4014 and the DMC sample fetch)
// and the two joypad ports. Their state lives in CycApu (apu.h).
#pragma once

#include <cstdint>

// A DMA cycle must be inserted before the current CPU read.
bool cyc_dma_pending(void);
// One DMA cycle.
void cyc_dma_step(void);
// From tick 1 of a DMA cycle: the next cycles of an OAM DMA from internal RAM
// run at once where their outcome is fixed (up to the next event anything
// could see); returns how many, 0 when the next cycle must go on its own.
uint32_t cyc_dma_oam_bulk(void);
// OAM DMA cycles run in bulk since the program started (statistics; never saved).
extern uint64_t cyc_dma_bulk_cycles;
bool cyc_apu_oam_dma_active(void);
// The DMC's sample read.
void cyc_apu_dmc_fetch(void);
// At the end of every CPU and DMA cycle: an implicit-abort request lasts one cycle.
void cyc_apu_end_cycle(void);

// port 0 or 1; bit 7 is the first bit read (A), bit 0 the last (Right).
void cyc_apu_set_joypad(int port, uint8_t buttons);
// Serial read of $4016 (port 0) or $4017 (port 1): the data bit in bit 0.
uint8_t cyc_apu_read_joypad(int port);
