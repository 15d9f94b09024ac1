// PPU record, registers $2000-$2007, power-on and diagnostic views.
#include "ppu.h"

#include <cstring>

CycPpu cyc_ppu;
CycPpuSched cyc_ppu_sched;
uint16_t cyc_ppu_picture[CYC_PPU_PIXELS];
uint8_t cyc_ppu_bg_mask[CYC_PPU_PIXELS];
CycPpuLine cyc_ppu_lines[CYC_PPU_HEIGHT];

uint8_t cyc_ppu_read_register(uint16_t) { return cyc_ppu.io_bus; }
void cyc_ppu_write_register(uint16_t, uint8_t value) { cyc_ppu.io_bus = value; }

void cyc_ppu_power_on() {
    std::memset(&cyc_ppu, 0, sizeof cyc_ppu);
    cyc_ppu.odd_frame = 1;
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    cyc_ppu_sched.port_idle = 0;
}

void cyc_ppu_reset_scheduler() {
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    cyc_ppu_sched.port_idle = 0;
}

void cyc_ppu_set_vram_observer(CycVramObserver observer) { cyc_ppu_sched.vram_observer = observer; }
const CycPpuLine* cyc_ppu_line_log() { return cyc_ppu_lines; }
const uint8_t* cyc_ppu_bg_opaque_mask() { return cyc_ppu_bg_mask; }
const char* cyc_ppu_implementation_name() { return "LLE"; }
uint64_t cyc_ppu_hash_fields(uint64_t h) { return h; }
void cyc_ppu_dump_fields(FILE*) {}
