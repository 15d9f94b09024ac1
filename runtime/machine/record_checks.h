// Range checks of the machine's records as a save state carries them: every
// field the machine uses as an index, offset, count, shift or step. A record
// that passes can be copied in and run without reading or writing outside
// the machine's arrays.
#pragma once

#include <cstdint>

#include "apu.h"
#include "bus.h"
#include "ppu.h"

enum { CYC_CPU_SLICE_SIZE = 20 };

// The 20-byte CPU slice (pc .. reset_step and a reserved byte): the six
// flag bytes, the interrupt lines and latches, halted and the reset step
// are 0 or 1.
bool cyc_cpu_slice_ok(const uint8_t slice[CYC_CPU_SLICE_SIZE]);
// Master-clock tick inside the CPU cycle (0..11 NTSC, 0..15 PAL) and the
// CPU/PPU alignment (0..3).
bool cyc_hw_clock_ok(const CycHw *hw, int pal);
// Scanline (up to the pre-render line of the region) and dot (0..340).
bool cyc_ppu_clock_ok(const CycPpu *ppu, int pal);
// The PPU's other index fields: fine X, secondary-OAM address and capture
// index, evaluation step, colour pipeline, palette RAM and emphasis.
bool cyc_ppu_fields_ok(const CycPpu *ppu);
// Picture of palette indices: every pixel at most 511.
bool cyc_ppu_picture_ok(const uint16_t *picture, uint32_t pixels);
// Duty and triangle steps, envelope volumes, mixer inputs and the DMC bit
// count.
bool cyc_apu_record_ok(const CycApu *apu);
