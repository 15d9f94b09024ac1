#include "dma.h"
#include "apu.h"

bool cyc_dma_pending(void) { return false; }
void cyc_dma_step(void) {}
bool cyc_apu_oam_dma_active(void) { return cyc_apu.oam_dma != 0; }
void cyc_apu_dmc_fetch(void) {}
void cyc_apu_end_cycle(void) {}
void cyc_apu_set_joypad(int port, uint8_t b) { cyc_apu.buttons[port & 1] = b; }
uint8_t cyc_apu_read_joypad(int) { return 0; }
