// PPU scheduler entry points used by the bus cycle and fast-mode credit.
#include "ppu.h"

int cyc_ppu_render_cycle(int) { return 0; }
uint32_t cyc_ppu_idle_estimate() { return 0; }
void cyc_ppu_catch_up(uint32_t, int) {}
int cyc_ppu_sched_reason() { return 1; }
