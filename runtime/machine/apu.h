// The 2A03 sound and timing unit: pulse, triangle, noise and DMC channels,
// the frame counter and its IRQ, and the $4000-$4017 register file. The whole
// state is one 132-byte record that save states store raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One length-counter unit.
struct CycApuLen {
    uint8_t counter;
    uint8_t halt;
    uint8_t reload_pending;
    uint8_t reload_value;
    uint8_t enabled; // $4015 bit of the channel
};
static_assert(sizeof(CycApuLen) == 5);

// Timer, duty sequencer, envelope and sweep state of one pulse channel.
struct CycApuPulse {
    uint16_t period; // 11-bit timer period
    uint16_t timer;
    uint8_t step; // duty step 0..7
    uint8_t env_start;
    uint8_t env_divider;
    uint8_t env_decay; // 0..15
    uint8_t sweep_divider;
    uint8_t sweep_reload;
};
static_assert(sizeof(CycApuPulse) == 10);

// Stored format ("APU " save-state section): offsets and widths are fixed,
// little-endian.
struct CycApu {
    uint8_t put; // 1 on put cycles, 0 on get cycles
    uint8_t five_step;
    uint8_t irq_inhibit;
    uint8_t reset_delay; // 0xFF: no frame-counter restart pending
    uint16_t counter;
    uint8_t quarter;
    uint8_t half;
    uint8_t frame_irq;
    uint8_t frame_irq_clear;
    uint8_t frame_irq_out;
    CycApuLen len[4]; // pulse 1, pulse 2, triangle, noise
    uint8_t reg[16];  // last values written to $4000-$400F
    uint8_t dmc_irq_enable;
    uint8_t dmc_loop;
    uint8_t dmc_irq;
    uint16_t dmc_rate;  // CPU cycles
    uint16_t dmc_timer; // counts down by 2 on get cycles
    uint8_t dmc_level;  // 0..127
    uint8_t pad55;
    uint16_t dmc_sample_addr;
    uint16_t dmc_sample_len;
    uint16_t dmc_bytes;
    uint16_t dmc_addr;
    uint8_t dmc_buffer;
    uint8_t dmc_bits; // 1..8
    uint8_t dmc_silent;
    uint8_t dmc_have_buffer;
    uint8_t dmc_shifter;
    uint8_t dmc_out_silent;
    uint8_t dmc_playing;
    uint8_t dmc_enable;
    uint8_t dmc_enable_delay;
    uint8_t dmc_start_delay;
    uint8_t dmc_dma_cooldown;
    uint8_t implicit_abort;
    uint8_t implicit_abort_armed;
    uint8_t dmc_dma;
    uint8_t dmc_dma_halt;
    uint8_t oam_dma;
    uint8_t oam_dma_first;
    uint8_t oam_dma_halt;
    uint8_t oam_dma_aligned;
    uint8_t oam_dma_page;
    uint8_t oam_dma_index;
    uint8_t oam_dma_value;
    uint8_t strobe;
    uint8_t strobed;
    uint8_t shift[2]; // joypad shift registers, ports 1 and 2
    uint8_t shift_delay[2];
    uint8_t buttons[2];
    CycApuPulse pulse1;
    CycApuPulse pulse2;
    uint16_t tri_period;
    uint16_t tri_timer;
    uint8_t tri_step; // 0..31
    uint8_t tri_linear;
    uint8_t tri_linear_reload;
    uint8_t tri_output;    // 0..15
    uint16_t noise_period; // CPU cycles
    uint16_t noise_timer;
    uint16_t noise_lfsr; // 15 bits
    uint8_t noise_env_start;
    uint8_t noise_env_divider;
    uint8_t noise_env_decay;
    uint8_t pad131;
};
static_assert(sizeof(CycApu) == 132);
static_assert(offsetof(CycApu, counter) == 4);
static_assert(offsetof(CycApu, frame_irq_out) == 10);
static_assert(offsetof(CycApu, len) == 11);
static_assert(offsetof(CycApu, reg) == 31);
static_assert(offsetof(CycApu, dmc_irq_enable) == 47);
static_assert(offsetof(CycApu, dmc_rate) == 50);
static_assert(offsetof(CycApu, dmc_level) == 54);
static_assert(offsetof(CycApu, dmc_sample_addr) == 56);
static_assert(offsetof(CycApu, dmc_addr) == 62);
static_assert(offsetof(CycApu, dmc_buffer) == 64);
static_assert(offsetof(CycApu, dmc_dma_cooldown) == 74);
static_assert(offsetof(CycApu, oam_dma) == 79);
static_assert(offsetof(CycApu, oam_dma_value) == 85);
static_assert(offsetof(CycApu, strobe) == 86);
static_assert(offsetof(CycApu, shift) == 88);
static_assert(offsetof(CycApu, shift_delay) == 90);
static_assert(offsetof(CycApu, buttons) == 92);
static_assert(offsetof(CycApu, pulse1) == 94);
static_assert(offsetof(CycApu, pulse2) == 104);
static_assert(offsetof(CycApu, tri_period) == 114);
static_assert(offsetof(CycApu, tri_output) == 121);
static_assert(offsetof(CycApu, noise_period) == 122);
static_assert(offsetof(CycApu, noise_lfsr) == 126);
static_assert(offsetof(CycApu, noise_env_decay) == 130);

// Read-only view of the DMC for tests.
struct CycApuDmcView {
    uint16_t address;
    uint16_t bytes_left;
    uint16_t timer;
    uint8_t dmc_buffer;
    uint8_t dmc_have_buffer;
    uint8_t dmc_shifter;
    uint8_t dmc_bits;
    uint8_t dmc_out_silent;
    uint8_t dmc_playing;
    uint8_t dmc_enable;
    uint8_t dmc_dma;
};

extern CycApu cyc_apu;
// The mixed output may have changed: the next step mixes again.
extern uint8_t cyc_apu_dirty;
// Muted channels: bit 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise, 4 DMC.
extern uint8_t cyc_apu_channel_mask;

void cyc_apu_reset(void);
// The console's reset button (power-on state is cyc_apu_reset's).
void cyc_apu_soft_reset(void);
void cyc_apu_step_cycle(void);
void cyc_apu_step(void);
// n APU cycles as n single steps would run them (constant-output spans
// are advanced at once).
void cyc_apu_catch_up(uint32_t n);
// Pieces of the step the catch-up shares: the mixed output (mixed again
// when the record changed), the DMC level of the last mix, a pulse's sweep
// target.
double cyc_apu_mixed_sample(void);
uint8_t cyc_apu_last_mix_level(void);
int cyc_apu_sweep_target(const CycApuPulse &p, uint8_t sweep_reg, int ones_complement);
// Expansion sound of the board; boards with their own channels define it.
extern double cyc_cart_audio_sample(void) __attribute__((weak));
// The HR_apu report line.
void cyc_apu_report(void);
void cyc_apu_write_register(uint16_t address, uint8_t value);
uint8_t cyc_apu_read_status(void);
void cyc_apu_update_irq_line(void);

// Fast-mode queries. The busy class says what keeps the APU from running on
// credit; the statistics report prints them as the reasons "apu_oamdma",
// "apu_dmc", "apu_frameirq" and "apu_other".
enum {
    CYC_APU_BUSY_OAM_DMA = 1,   // an OAM DMA runs
    CYC_APU_BUSY_DMC = 2,       // a DMC fetch or its delays, an implicit abort, the DMC IRQ
    CYC_APU_BUSY_FRAME_IRQ = 3, // the frame IRQ is up or may rise
    CYC_APU_QUIET = 4,          // nothing: the APU may run on credit
};
bool cyc_apu_fast_ok(void);
// irq_masked: a set I holds the IRQ line off, so the DMC's IRQ flag alone
// keeps nothing from credit.
int cyc_apu_busy_class(bool irq_masked);
uint32_t cyc_apu_dmc_credit(uint32_t estimate);
// The same bound for the frame counter's IRQ: in 4-step mode with the IRQ
// allowed, the cycles before the step that raises it (0 when the flag is up
// or a restart is pending); otherwise the estimate.
uint32_t cyc_apu_frame_irq_credit(uint32_t estimate);
// The same bounds for an OAM DMA's cycles in bulk (dma.cpp): 0 while the DMC
// has a fetch, a delay or an abort under way.
uint32_t cyc_apu_oam_dma_credit(uint32_t estimate);
// The frame IRQ output is up with no clear pending and no DMC IRQ: the APU's
// part of the IRQ line stays up whatever the frame counter does.
bool cyc_apu_frame_irq_holds(void);
// The DMC's IRQ flag is up: only a register write drops it.
bool cyc_apu_dmc_irq_holds(void);

void cyc_apu_set_channel_mask(uint8_t mask);
// The record itself (132 bytes); the caller may write it.
void *cyc_apu_state_blob(size_t *size);
uint64_t cyc_apu_hash_fields(uint64_t h);
void cyc_apu_dump_fields(FILE *f);

// Test accessors.
bool cyc_apu_irq_asserted(void);
uint16_t cyc_apu_noise_lfsr(void);
void cyc_apu_set_dmc_timer(uint16_t timer);
void cyc_apu_set_noise(uint16_t lfsr, uint16_t timer);
void cyc_apu_dmc_view(CycApuDmcView *out);

// Statistics of the HR_apu line.
struct CycApuStats {
    uint64_t apu_cycle_calls;
    uint64_t interval_cycles;
    uint64_t constant_skipped_cycles;
    uint64_t constant_spans;
    uint64_t audio_on_cycles;
};
extern CycApuStats cyc_apu_stats;
