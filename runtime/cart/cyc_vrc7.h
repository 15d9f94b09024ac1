// The VRC7's two-operator FM sound generator: a self-contained core that
// takes register writes and makes one signed 16-bit sample per internal
// step of 72 input clocks. It models a nine-channel, eighteen-operator chip
// with an instrument ROM, an optional windowed-sinc rate converter, panning
// and channel masks; the VRC7 board uses six channels and the mask.
#pragma once

#include <cstddef>
#include <cstdint>

// One operator's parameters, decoded from an instrument's eight bytes.
struct CycVrc7Patch {
    uint32_t tl, fb, eg, ml, ar, dr, sl, rr, kr, kl, am, pm, ws;
};
static_assert(sizeof(CycVrc7Patch) == 52);

enum { CYC_VRC7_ATTACK, CYC_VRC7_DECAY, CYC_VRC7_SUSTAIN, CYC_VRC7_RELEASE, CYC_VRC7_DAMP };

// Update-request bits of a slot.
enum {
    CYC_VRC7_UPDATE_WAVE = 1,
    CYC_VRC7_UPDATE_TL = 2,
    CYC_VRC7_UPDATE_KSR = 4,
    CYC_VRC7_UPDATE_EG = 8,
    CYC_VRC7_UPDATE_ALL = 15,
};

// One operator: slot 2c is the modulator and 2c + 1 the carrier of
// channel c. The patch and wave are indices (into the core's `patches`, and
// 0 log-sine / 1 half-sine), held in 64-bit slots so that a core image is
// position-independent and keeps its size.
struct CycVrc7Slot {
    uint8_t number;
    uint8_t type; // bit 0 carrier, bit 1 single-operator rhythm slot
    uint64_t patch;
    int32_t output[2]; // latest, previous
    uint64_t wave;
    uint32_t phase;     // 19 bits
    uint32_t phase_out; // 10 bits
    uint8_t keep_phase;
    uint16_t block_fnum; // block << 9 | f-number
    uint16_t fnum;
    uint8_t block;
    uint8_t env_state;
    int32_t volume; // channel volume x 4
    uint8_t key_on;
    uint8_t sustain_on;
    uint16_t total_level;
    uint8_t key_scale_rate;
    uint8_t rate_high; // 0-15
    uint8_t rate_low;  // 0-3
    uint32_t rate_shift;
    uint32_t env_level; // 0-127, 127 silent
    uint32_t pending;   // CYC_VRC7_UPDATE_* bits
};
static_assert(sizeof(CycVrc7Slot) == 72);
static_assert(offsetof(CycVrc7Slot, patch) == 8);
static_assert(offsetof(CycVrc7Slot, output) == 16);
static_assert(offsetof(CycVrc7Slot, wave) == 24);
static_assert(offsetof(CycVrc7Slot, phase) == 32);
static_assert(offsetof(CycVrc7Slot, keep_phase) == 40);
static_assert(offsetof(CycVrc7Slot, block_fnum) == 42);
static_assert(offsetof(CycVrc7Slot, env_state) == 47);
static_assert(offsetof(CycVrc7Slot, volume) == 48);
static_assert(offsetof(CycVrc7Slot, total_level) == 54);
static_assert(offsetof(CycVrc7Slot, rate_shift) == 60);
static_assert(offsetof(CycVrc7Slot, env_level) == 64);
static_assert(offsetof(CycVrc7Slot, pending) == 68);

// The windowed-sinc rate converter (only for output rates other than the
// core's natural one).
struct CycVrc7RateConv {
    int32_t channels;
    double time;  // fractional position
    double ratio; // input rate / output rate
    int16_t *sinc;     // 2,048 entries
    int16_t **history; // per channel 16 samples, oldest first
};

struct CycVrc7 {
    uint32_t clock; // input clock, Hz
    uint32_t rate;  // output rate, Hz
    uint8_t chip_type; // 1 = VRC7
    uint32_t address;
    double step_in, step_out, time; // output pacing
    uint8_t reg[64];
    uint8_t test; // register 0x0F
    uint32_t key_bits;
    uint8_t rhythm;
    uint32_t env_counter;
    uint32_t pm_phase;
    int32_t am_phase;
    uint8_t am_level;
    uint32_t noise; // 23-bit shift register
    uint8_t noise_bit;
    int32_t instrument[9];
    CycVrc7Slot slot[18];
    CycVrc7Patch patches[38]; // instrument n: modulator 2n, carrier 2n + 1
    uint8_t pan[16];
    float pan_gain[16][2];
    uint32_t mask; // bit c silences channel c, bits 9-13 the rhythm outputs
    int16_t channel_out[14];
    int16_t mix_out[2];
    CycVrc7RateConv *converter; // owned; never part of a saved image
};
static_assert(sizeof(CycVrc7) == 3640);
static_assert(offsetof(CycVrc7, chip_type) == 8);
static_assert(offsetof(CycVrc7, address) == 12);
static_assert(offsetof(CycVrc7, step_in) == 16);
static_assert(offsetof(CycVrc7, reg) == 40);
static_assert(offsetof(CycVrc7, test) == 104);
static_assert(offsetof(CycVrc7, key_bits) == 108);
static_assert(offsetof(CycVrc7, env_counter) == 116);
static_assert(offsetof(CycVrc7, pm_phase) == 120);
static_assert(offsetof(CycVrc7, am_phase) == 124);
static_assert(offsetof(CycVrc7, am_level) == 128);
static_assert(offsetof(CycVrc7, noise) == 132);
static_assert(offsetof(CycVrc7, instrument) == 140);
static_assert(offsetof(CycVrc7, slot) == 176);
static_assert(offsetof(CycVrc7, patches) == 1472);
static_assert(offsetof(CycVrc7, pan) == 3448);
static_assert(offsetof(CycVrc7, pan_gain) == 3464);
static_assert(offsetof(CycVrc7, mask) == 3592);
static_assert(offsetof(CycVrc7, channel_out) == 3596);
static_assert(offsetof(CycVrc7, mix_out) == 3624);
static_assert(offsetof(CycVrc7, converter) == 3632);

// The core's stored tables, for the tests that check them against their
// formulas.
extern const uint16_t cyc_vrc7_log_sine_quarter[256];
extern const uint16_t cyc_vrc7_exp_table[256];
extern const double cyc_vrc7_ksl_table[16];
extern const uint8_t cyc_vrc7_ml_table[16];
extern const uint8_t cyc_vrc7_tremolo_table[210];
extern const int8_t cyc_vrc7_vibrato_table[8][8];
extern const uint8_t cyc_vrc7_rom[3][19 * 8];
// The built tables: the wave (0 log-sine, 1 half-sine) and total level.
const uint16_t *cyc_vrc7_wave_table(unsigned wave);
uint16_t cyc_vrc7_total_level(unsigned block_fnum_hi, unsigned level, unsigned ksl);

CycVrc7 *cyc_vrc7_create(uint32_t clock, uint32_t rate);
void cyc_vrc7_free(CycVrc7 *core);
void cyc_vrc7_reset(CycVrc7 *core);
void cyc_vrc7_reset_core(CycVrc7 *core);
void cyc_vrc7_reset_pacing(CycVrc7 *core);
void cyc_vrc7_set_chip_type(CycVrc7 *core, uint8_t type);
void cyc_vrc7_reset_patches(CycVrc7 *core, int set);
uint32_t cyc_vrc7_set_mask(CycVrc7 *core, uint32_t mask);
uint32_t cyc_vrc7_toggle_mask(CycVrc7 *core, uint32_t bits);
void cyc_vrc7_write_register(CycVrc7 *core, uint32_t reg, uint8_t value);
void cyc_vrc7_write_reg(CycVrc7 *core, uint32_t reg, uint8_t value);
int16_t cyc_vrc7_calc(CycVrc7 *core);
void cyc_vrc7_calc_stereo(CycVrc7 *core, int32_t out[2]);
void cyc_vrc7_step(CycVrc7 *core);
void cyc_vrc7_port_write(CycVrc7 *core, uint32_t port, uint8_t value);
void cyc_vrc7_set_rate(CycVrc7 *core, uint32_t rate);
void cyc_vrc7_set_quality(CycVrc7 *core, uint32_t q);
void cyc_vrc7_set_pan(CycVrc7 *core, uint32_t channel, uint8_t value);
void cyc_vrc7_set_pan_fine(CycVrc7 *core, uint32_t channel, const float gain[2]);
void cyc_vrc7_refresh(CycVrc7 *core);
void cyc_vrc7_dump_to_patch(const uint8_t dump[8], CycVrc7Patch pair[2]);
void cyc_vrc7_patch_to_dump(const CycVrc7Patch pair[2], uint8_t dump[8]);
void cyc_vrc7_default_patch(int set, int number, CycVrc7Patch pair[2]);
void cyc_vrc7_set_patches(CycVrc7 *core, const uint8_t dump[152]);
void cyc_vrc7_copy_patch(CycVrc7 *core, unsigned index, const CycVrc7Patch *patch);

CycVrc7RateConv *cyc_vrc7_conv_create(double ratio, int channels);
void cyc_vrc7_conv_reset(CycVrc7RateConv *conv);
void cyc_vrc7_conv_put(CycVrc7RateConv *conv, int channel, int16_t sample);
int16_t cyc_vrc7_conv_get(CycVrc7RateConv *conv, int channel);
void cyc_vrc7_conv_free(CycVrc7RateConv *conv);

// Copies a core image into a live core, keeping the live converter; 0 when
// an index in the image is out of range (the core is then left unchanged).
int cyc_vrc7_image_load(CycVrc7 *core, const uint8_t *image);

// The VRC7 board's core, or null on other boards.
CycVrc7 *cyc_vrc7_board_core(void);
