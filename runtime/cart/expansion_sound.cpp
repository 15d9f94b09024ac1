// Expansion sound of the boards: the VRC6 pulses and saw, the Namco 163
// wavetable channels and the Sunsoft 5B squares, noise and envelope. Each
// chip is stepped once per CPU cycle from the board clock; its level is
// read by the APU for every output sample. All state lives in CycCart.
#include <cmath>

#include "cyc_cart.h"
#include "cart_internal.h"

// ---- VRC6 --------------------------------------------------------------------

// One CPU cycle; the timers count down and the steps move on reloads.
void cart_vrc6_sound_clock(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t k = c->vrc6_control;
    if (k & 1)
        return;
    const unsigned shift = (k & 4) ? 8 : (k & 2) ? 4 : 0;
    for (unsigned ch = 0; ch < 3; ch++) {
        if (c->vrc6_timer[ch] != 0) {
            c->vrc6_timer[ch]--;
            continue;
        }
        const uint8_t *r = &c->vrc6_reg[ch * 3];
        c->vrc6_timer[ch] = (uint16_t)((((r[2] & 0x0Fu) << 8) | r[1]) >> shift);
        if (!(r[2] & 0x80))
            continue;
        if (ch < 2) {
            c->vrc6_step[ch] = (uint8_t)((c->vrc6_step[ch] - 1) & 15);
        } else if (++c->vrc6_step[2] == 14) {
            c->vrc6_step[2] = 0;
            c->vrc6_accumulator = 0;
        } else if (!(c->vrc6_step[2] & 1)) {
            // The saw adds its rate on every second step, six times a period.
            c->vrc6_accumulator = (uint8_t)(c->vrc6_accumulator + (c->vrc6_reg[6] & 0x3F));
        }
    }
}

double cart_vrc6_sound_level(void)
{
    const CycCart *c = &cyc_cart;
    unsigned s = c->vrc6_accumulator >> 3;
    for (unsigned ch = 0; ch < 2; ch++) {
        const uint8_t v = c->vrc6_reg[ch * 3];
        if (!(c->vrc6_reg[ch * 3 + 2] & 0x80))
            continue;
        if ((v & 0x80) || c->vrc6_step[ch] <= ((v >> 4) & 7))
            s += v & 0x0F;
    }
    return -0.00992 * s;
}

// ---- Namco 163 ---------------------------------------------------------------

static inline bool n163_disabled(void)
{
    return (cyc_cart.nm_reg[12] & 0x40) != 0;
}

// One CPU cycle: every 15th updates one channel, from 7 downwards through
// the enabled ones ($7F bits 4-6 + 1 of them).
void cart_n163_sound_clock(void)
{
    CycCart *c = &cyc_cart;
    if (n163_disabled())
        return;
    if (++c->nm_sound_timer < 15)
        return;
    c->nm_sound_timer = 0;
    const unsigned ch = c->nm_sound_channel & 7;
    uint8_t *r = &c->exram[0x40 + 8 * ch];
    const uint32_t f = r[0] | (uint32_t)r[2] << 8 | (uint32_t)(r[4] & 3) << 16;
    uint32_t p = r[1] | (uint32_t)r[3] << 8 | (uint32_t)r[5] << 16;
    const uint32_t len = 256u - (r[4] & 0xFCu);
    p = (p + f) % (len << 16);
    r[1] = (uint8_t)p;
    r[3] = (uint8_t)(p >> 8);
    r[5] = (uint8_t)(p >> 16);
    const unsigned s = ((p >> 16) + r[6]) & 0xFF;
    const uint8_t b = c->exram[s >> 1];
    const int sample = (s & 1) ? b >> 4 : b & 0x0F;
    c->nm_sound_output = (int16_t)((sample - 8) * (r[7] & 0x0F));
    const unsigned n = (c->exram[0x7F] >> 4) & 7;
    c->nm_sound_channel = (uint8_t)(ch > 7 - n ? ch - 1 : 7);
}

// 10^(g/20) x 0.1488 / 225 for the board's submapper, computed once per
// submapper; submapper 2 and those above 5 are silent.
static double n163_gain(uint8_t submapper)
{
    static const double db[6] = {12.0, 12.0, 0.0, 12.0, 16.5, 18.75};
    static double cache[6];
    static bool have[6];
    if (submapper == 2 || submapper > 5)
        return 0.0;
    if (!have[submapper]) {
        cache[submapper] = std::pow(10.0, db[submapper] / 20.0) * 0.1488 / 225.0;
        have[submapper] = true;
    }
    return cache[submapper];
}

double cart_n163_sound_level(void)
{
    const CycCart *c = &cyc_cart;
    if (n163_disabled())
        return 0.0;
    return c->nm_sound_output * n163_gain(c->header.submapper);
}

// ---- Sunsoft 5B --------------------------------------------------------------

// 1.5 dB per step, entry 31 = 1.0, entries 0 and 1 silent.
static double s5b_volume[32];

void cart_s5b_sound_power_on(void)
{
    if (s5b_volume[31] != 0.0)
        return;
    for (int j = 2; j < 32; j++)
        s5b_volume[j] = std::pow(10.0, (j - 31) * 1.5 / 20.0);
}

const double *cart_s5b_volume_table(void)
{
    return s5b_volume;
}

static void s5b_envelope_step(CycCart *c)
{
    if (c->s5b_hold)
        return;
    if (c->s5b_up ? c->s5b_env < 31 : c->s5b_env > 0) {
        c->s5b_env = (uint8_t)(c->s5b_up ? c->s5b_env + 1 : c->s5b_env - 1);
        return;
    }
    const uint8_t shape = c->s5b_reg[13];
    if (!(shape & 8)) {
        c->s5b_env = 0;
        c->s5b_hold = 1;
    } else if (shape & 1) {
        c->s5b_hold = 1;
        c->s5b_env = (c->s5b_up != ((shape >> 1) & 1)) ? 31 : 0;
    } else if (shape & 2) {
        c->s5b_up ^= 1;
    } else {
        c->s5b_env = c->s5b_up ? 0 : 31;
    }
}

// One 5B step, every 16 CPU cycles. A counter at or past its period
// resets, so a period lowered below the count takes effect at once.
static void s5b_step(CycCart *c)
{
    for (unsigned k = 0; k < 3; k++) {
        uint32_t period = (uint32_t)(c->s5b_reg[2 * k + 1] & 0x0F) << 8 | c->s5b_reg[2 * k];
        if (period == 0)
            period = 1;
        if (++c->s5b_tone_count[k] >= period) {
            c->s5b_tone_count[k] = 0;
            c->s5b_tone_out ^= (uint8_t)(1u << k);
        }
    }
    uint32_t env_period = c->s5b_reg[11] | (uint32_t)c->s5b_reg[12] << 8;
    if (env_period == 0)
        env_period = 1;
    if (++c->s5b_count >= env_period || c->s5b_count == 0) {
        c->s5b_count = 0;
        s5b_envelope_step(c);
    }
    c->s5b_noise_half ^= 1;
    if (c->s5b_noise_half == 0) {
        uint32_t np = c->s5b_reg[6] & 0x1Fu;
        if (np == 0)
            np = 1;
        if (++c->s5b_noise_count >= np) {
            c->s5b_noise_count = 0;
            const uint32_t l = c->s5b_lfsr;
            c->s5b_lfsr = (((l ^ (l >> 3)) & 1) << 16) | (l >> 1);
        }
    }
}

void cart_s5b_sound_clock(void)
{
    CycCart *c = &cyc_cart;
    if (++c->s5b_prescaler < 16)
        return;
    c->s5b_prescaler = 0;
    s5b_step(c);
}

double cart_s5b_sound_level(void)
{
    const CycCart *c = &cyc_cart;
    const uint8_t m = c->s5b_reg[7];
    const unsigned noise = c->s5b_lfsr & 1;
    double sum = 0.0;
    for (unsigned k = 0; k < 3; k++) {
        const bool tone = ((m | c->s5b_tone_out) >> k) & 1;
        const bool noisy = noise || ((m >> (k + 3)) & 1);
        if (!tone || !noisy)
            continue;
        const uint8_t v = c->s5b_reg[8 + k];
        const unsigned i = (v & 0x10) ? c->s5b_env : (v & 0x0F) ? 2u * (v & 0x0F) + 1u : 0u;
        sum += s5b_volume[i & 31];
    }
    return 0.1488 * sum;
}
