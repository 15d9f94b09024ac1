#include "apu.h"

#include <cstring>

CycApu cyc_apu;
uint8_t cyc_apu_dirty;
uint8_t cyc_apu_channel_mask;
CycApuStats cyc_apu_stats;

void cyc_apu_reset(void) { memset(&cyc_apu, 0, sizeof cyc_apu); cyc_apu.put = 1; cyc_apu.reset_delay = 0xFF; cyc_apu_dirty = 1; }
void cyc_apu_step_cycle(void) { cyc_apu_step(); }
void cyc_apu_step(void) { cyc_apu.put ^= 1; }
void cyc_apu_catch_up(uint32_t n) { while (n--) cyc_apu_step(); }
void cyc_apu_write_register(uint16_t, uint8_t) { cyc_apu_dirty = 1; }
uint8_t cyc_apu_read_status(void) { return 0; }
void cyc_apu_update_irq_line(void) {}
bool cyc_apu_fast_ok(void) { return false; }
int cyc_apu_busy_class(void) { return 4; }
uint32_t cyc_apu_dmc_credit(uint32_t estimate) { return estimate; }
void cyc_apu_set_channel_mask(uint8_t mask) { cyc_apu_channel_mask = mask & 0x1F; cyc_apu_dirty = 1; }
void *cyc_apu_state_blob(size_t *size) { if (size) *size = sizeof cyc_apu; cyc_apu_dirty = 1; return &cyc_apu; }
uint64_t cyc_apu_hash_fields(uint64_t h) { return h; }
void cyc_apu_dump_fields(FILE *) {}
bool cyc_apu_irq_asserted(void) { return false; }
uint16_t cyc_apu_noise_lfsr(void) { return cyc_apu.noise_lfsr; }
void cyc_apu_set_dmc_timer(uint16_t t) { cyc_apu.dmc_timer = t; }
void cyc_apu_set_noise(uint16_t lfsr, uint16_t timer) { cyc_apu.noise_lfsr = lfsr; cyc_apu.noise_timer = timer; cyc_apu_dirty = 1; }
void cyc_apu_dmc_view(CycApuDmcView *out) { *out = {}; }
