// APU: channels, frame counter, $4000-$4017 writes, $4015 status, IRQ line.
#include "apu.h"

#include <cstring>

#include "audio_out.h"
#include "bus.h"
#include "cyc_cart.h"

// Models the console's sound unit one CPU cycle at a time. Register writes update cyc_apu or leave
// pending flags and delays there, and cyc_apu_step works them off in a fixed order: joypads, DMC,
// frame counter, envelope, sweep and length clocks, then channel timers and the mixed sample. The
// put bit flips at the end of each step and selects work that runs on alternate cycles. Envelopes,
// sweeps and channel timers advance only while audio output is on, but length counters, the DMC
// and the IRQ flags run regardless, because the CPU can observe them. The credit queries near the
// end bound how many cycles may pass before an IRQ flag or DMC fetch needs exact stepping.
CycApu cyc_apu;
// Nonzero makes mix() recompute its cached sample, so code that changes a mixer input must set it.
// The DMC level is the exception: mix() compares it with last_mix_level.
uint8_t cyc_apu_dirty;
// A set bit mutes a channel: bit 0 pulse 1, bit 1 pulse 2, bit 2 triangle, bit 3 noise, bit 4 DMC.
uint8_t cyc_apu_channel_mask;
CycApuStats cyc_apu_stats;

// Expansion sound of the board; boards with their own sound channels define
// it, until then the reference stays empty.

// The last mixed sample and the DMC level it was mixed with.
static double last_mix;
static uint8_t last_mix_level;

// Indexed by the top five bits of the written byte: 0x08 >> 3 is 1, which loads 254.
static const uint8_t length_table[32] = {
    10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};
// One bit per duty step, read from bit 7 downwards: 0x40 is high at step 1 alone, 0x78 at steps 1
// to 4.
static const uint8_t duty_table[4] = {0x40, 0x60, 0x78, 0x9F};
// Row 0 is NTSC and row 1 PAL, in CPU cycles, as the noise timer runs on every step.
static const uint16_t noise_table[2][16] = {
    {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778},
};
// CPU cycles per output bit. Every entry must be even: step_dmc_get subtracts 2 and tests for
// exactly zero, which an odd value would miss.
static const uint16_t dmc_rate_table[2][16] = {
    {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50},
};

// Frame-counter step numbers: quarter, quarter+half, quarter, then the
// 4-step end (three steps) and the 5-step end (two steps).
struct FrameSteps {
    uint16_t q1, h1, q2, irq4, end4a, end4b, end5a, end5b;
};
static constexpr FrameSteps frame_steps[2] = {
    {7457, 14913, 22371, 29828, 29829, 29830, 37281, 37282},
    {8313, 16627, 24939, 33252, 33253, 33254, 41565, 41566},
};

// Counter values >> 8 that hold a frame step, one bit each: a step outside
// these 256-cycle windows skips the comparisons.
struct FrameWindows {
    // Example: step 29828 has high byte 116, so it sets bit 52 of word 1.
    uint64_t bits[4];
};
static constexpr FrameWindows frame_windows(const FrameSteps &fs)
{
    FrameWindows w{};
    const uint16_t steps[8] = {fs.q1, fs.h1, fs.q2, fs.irq4, fs.end4a, fs.end4b, fs.end5a, fs.end5b};
    for (uint16_t c : steps)
        w.bits[c >> 14] |= 1ull << ((c >> 8) & 63);
    return w;
}
static constexpr FrameWindows frame_window_table[2] = {frame_windows(frame_steps[0]), frame_windows(frame_steps[1])};

// True for the whole 256-count window, for example 7424 to 7679 around step 7457, so frame_step
// still has to compare exact values.
static inline bool in_frame_window(uint16_t c, int pal)
{
    return (frame_window_table[pal].bits[c >> 14] >> ((c >> 8) & 63)) & 1;
}

enum { LEN_PULSE1, LEN_PULSE2, LEN_TRI, LEN_NOISE };

// The frame-counter step at counter value c.
static inline void frame_step(CycApu &a, uint16_t c, const FrameSteps &fs)
{
    if (c == fs.q1 || c == fs.q2) {
        a.quarter = 1;
    } else if (c == fs.h1) {
        a.quarter = a.half = 1;
    } else if (!a.five_step) {
        // The flag rises here even with the IRQ inhibited, so $4015 can show it briefly; end4b
        // then takes it down again. Only frame_irq_out, which drives the line, depends on the
        // inhibit bit.
        if (c == fs.irq4) {
            a.frame_irq = 1;
        } else if (c == fs.end4a) {
            a.quarter = a.half = 1;
            a.frame_irq = 1;
            if (!a.irq_inhibit)
                a.frame_irq_out = 1;
        } else if (c == fs.end4b) {
            a.frame_irq = a.irq_inhibit ? 0 : 1;
            if (!a.irq_inhibit)
                a.frame_irq_out = 1;
            // The next step increments before comparing, so it sees count 1 and the NTSC 4-step
            // sequence lasts 29830 steps.
            a.counter = 0;
        }
    } else if (c == fs.end5a) {
        a.quarter = a.half = 1;
    } else if (c == fs.end5b) {
        a.counter = 0;
    }
}

// Only records the reload. The next cyc_apu_step applies it, because a half-frame clock in that
// same step must still see the old counter. A disabled channel ignores the write.
static void reload_length(CycApuLen *l, uint8_t value)
{
    if (!l->enabled)
        return;
    l->reload_pending = 1;
    l->reload_value = length_table[value >> 3];
}

static void request_dmc_fetch(void)
{
    cyc_apu.dmc_dma = 1;
    cyc_apu.dmc_dma_halt = 1;
}

// Clearing a length enable bit zeroes that counter at once, but the DMC bit takes effect late:
// cyc_apu_step counts dmc_enable_delay down before it updates dmc_playing or drops the remaining
// bytes. Another write during the wait restarts the delay, and the last enable value wins.
static void write_status(uint8_t value)
{
    CycApu &a = cyc_apu;
    a.dmc_enable = (value >> 4) & 1;
    for (int i = 0; i < 4; i++) {
        a.len[i].enabled = (value >> i) & 1;
        if (!a.len[i].enabled)
            a.len[i].counter = 0;
    }
    // Three steps from a put step or four from a get step both make the delay run out on a put
    // step.
    a.dmc_enable_delay = a.put ? 3 : 4;
    a.dmc_irq = 0;
    if (a.dmc_enable) {
        // A sample with bytes left carries on; only an exhausted one restarts from the latched
        // address and length. If the output unit is still busy, the refill in step_dmc_get asks
        // for the first byte, so the start delay is needed only when it is silent.
        if (a.dmc_bytes == 0) {
            a.dmc_bytes = a.dmc_sample_len;
            a.dmc_addr = a.dmc_sample_addr;
            if (a.dmc_silent)
                a.dmc_start_delay = 2;
        }
        if ((!a.put && a.dmc_timer == 10) || (a.put && a.dmc_timer == 8))
            a.implicit_abort_armed = 1;
    } else {
        // Stopping right at a bit boundary, with the timer about to expire or just reloaded, keeps
        // the remaining bytes for longer. Both delays still end on a put step.
        if (!a.put && a.dmc_timer == 2)
            a.dmc_enable_delay = 6;
        else if (a.put && a.dmc_timer == a.dmc_rate)
            a.dmc_enable_delay = 5;
    }
}

// The raw bytes of $4000-$400F stay in reg, where the envelope, sweep, duty and halt code reads
// them directly. The switch handles only writes that have a side effect or a derived value.
void cyc_apu_write_register(uint16_t address, uint8_t value)
{
    CycApu &a = cyc_apu;
    int pal = cyc_region.pal ? 1 : 0;
    cyc_apu_dirty = 1;
    if (address <= 0x400F)
        a.reg[address & 15] = value;
    switch (address) {
    case 0x4001: a.pulse1.sweep_reload = 1; break;
    case 0x4005: a.pulse2.sweep_reload = 1; break;
    case 0x4002: a.pulse1.period = (uint16_t)((a.pulse1.period & 0x700) | value); break;
    case 0x4006: a.pulse2.period = (uint16_t)((a.pulse2.period & 0x700) | value); break;
    // One byte carries two fields: 0x0A selects length entry 1 (254) and sets period bits 8-10 to
    // 2. The duty restarts at once, but the envelope waits for the next quarter clock.
    case 0x4003:
    case 0x4007: {
        CycApuPulse &p = address == 0x4003 ? a.pulse1 : a.pulse2;
        reload_length(&a.len[address == 0x4003 ? LEN_PULSE1 : LEN_PULSE2], value);
        p.period = (uint16_t)((p.period & 0xFF) | (value & 7) << 8);
        p.step = 0;
        p.env_start = 1;
        break;
    }
    case 0x400A: a.tri_period = (uint16_t)((a.tri_period & 0x700) | value); break;
    case 0x400B:
        reload_length(&a.len[LEN_TRI], value);
        a.tri_linear_reload = 1;
        a.tri_period = (uint16_t)((a.tri_period & 0xFF) | (value & 7) << 8);
        break;
    case 0x400E: a.noise_period = noise_table[pal][value & 15]; break;
    case 0x400F:
        reload_length(&a.len[LEN_NOISE], value);
        a.noise_env_start = 1;
        break;
    case 0x4010:
        a.dmc_irq_enable = value >> 7;
        a.dmc_loop = (value >> 6) & 1;
        a.dmc_rate = dmc_rate_table[pal][value & 15];
        if (!(value & 0x80))
            a.dmc_irq = 0;
        break;
    case 0x4011: a.dmc_level = value & 0x7F; break;
    // Value 1 gives $C040 and 0xFF gives $FFC0. Address and length are only latched here; a
    // running sample keeps its own dmc_addr and dmc_bytes.
    case 0x4012: a.dmc_sample_addr = (uint16_t)(0xC000 | value << 6); break;
    case 0x4013: a.dmc_sample_len = (uint16_t)(value << 4 | 1); break;
    case 0x4014:
        a.oam_dma_page = value;
        a.oam_dma_index = 0;
        a.oam_dma = 1;
        a.oam_dma_first = 1;
        break;
    case 0x4015: write_status(value); break;
    case 0x4016:
        a.strobe = value & 1;
        if (!a.strobe)
            a.strobed = 0;
        break;
    case 0x4017:
        a.five_step = value >> 7;
        a.irq_inhibit = (value >> 6) & 1;
        if (value & 0x80) {
            a.quarter = 1;
            a.half = 1;
        }
        if (value & 0x40) {
            a.frame_irq = 0;
            a.frame_irq_out = 0;
        }
        // The count runs past zero to 0xFF, so the restart comes on the fourth step from a put
        // step or the fifth from a get step, a get step in both cases.
        a.reset_delay = a.put ? 3 : 4;
        break;
    default: break;
    }
}

// Reading has side effects. The frame flag is not cleared here but on the next put step, so a
// second read before that still sees it; the DMC flag is left alone. Bit 5 comes from the internal
// bus, which then takes the result. Bit 4 drops as soon as the DMC is disabled, even while
// dmc_bytes waits for its delay.
uint8_t cyc_apu_read_status(void)
{
    const CycApu &a = cyc_apu;
    uint8_t v = (uint8_t)(a.dmc_irq << 7 | a.frame_irq << 6 | (cyc_hw.internal_bus & 0x20));
    if (a.dmc_bytes > 0 && a.dmc_enable)
        v |= 0x10;
    for (int i = 0; i < 4; i++)
        if (a.len[i].counter)
            v |= (uint8_t)(1 << i);
    cyc_hw.internal_bus = v;
    cyc_apu.frame_irq_clear = 1;
    return v;
}

// The order matters: the line is computed before frame_irq_out picks up a raised flag, so a flag
// without output yet reaches the line one call later.
void cyc_apu_update_irq_line(void)
{
    CycApu &a = cyc_apu;
    cyc_hw.irq_line = (a.frame_irq_out || a.dmc_irq || cyc_cart_irq_line()) ? 1 : 0;
    if (a.frame_irq && !a.irq_inhibit)
        a.frame_irq_out = 1;
}

// ---- joypad ports (first work of every step) ----

static void step_joypads(void)
{
    CycApu &a = cyc_apu;
    // While the strobe is high the buttons are latched once, on a get step. The strobed flag
    // prevents further latching until the strobe has dropped.
    if (a.strobe) {
        a.shift_delay[0] = a.shift_delay[1] = 0;
        if (!a.put && !a.strobed) {
            a.shift[0] = a.buttons[0];
            a.shift[1] = a.buttons[1];
            a.strobed = 1;
        }
        return;
    }
    // A shift takes place when its delay runs out. Ones enter from the right, so after eight
    // shifts the register holds 0xFF.
    if (a.shift_delay[0] | a.shift_delay[1]) {
        for (int p = 0; p < 2; p++) {
            if (a.shift_delay[p] && --a.shift_delay[p] == 0)
                a.shift[p] = (uint8_t)(a.shift[p] << 1 | 1);
        }
    }
    if (!a.put)
        a.strobed = 0;
}

// ---- DMC ----

static void step_dmc_get(void)
{
    CycApu &a = cyc_apu;
    // Runs on every second step, so subtracting 2 keeps the timer in CPU cycles.
    a.dmc_timer = (uint16_t)(a.dmc_timer - 2);
    if (a.dmc_timer == 0) {
        a.dmc_timer = a.dmc_rate;
        if (!a.dmc_out_silent) {
            // The limits keep the level within 0 to 127 by skipping a change rather than clamping
            // it: at 126 a one bit leaves 126.
            if (a.dmc_shifter & 1) {
                if (a.dmc_level <= 125)
                    a.dmc_level += 2;
            } else if (a.dmc_level >= 2) {
                a.dmc_level -= 2;
            }
        }
        a.dmc_shifter >>= 1;
        a.dmc_bits -= 1;
        if (a.dmc_bits == 0) {
            a.dmc_bits = 8;
            // With no byte buffered, the next eight bits leave the level where it is.
            a.dmc_out_silent = a.dmc_have_buffer ? 0 : 1;
            if (a.dmc_have_buffer) {
                a.dmc_shifter = a.dmc_buffer;
                a.dmc_have_buffer = 0;
            }
            // The reader refills the emptied buffer.
            if (a.dmc_bytes > 0) {
                if (!a.dmc_dma && a.dmc_dma_cooldown != 2)
                    request_dmc_fetch();
                if (a.implicit_abort_armed) {
                    a.implicit_abort = 1;
                    a.implicit_abort_armed = 0;
                }
                a.dmc_silent = 0;
            } else if (a.implicit_abort_armed) {
                // An armed abort asks for a fetch even though no bytes remain, and implicit_abort
                // marks that fetch.
                if (!a.dmc_dma && a.dmc_dma_cooldown != 2)
                    request_dmc_fetch();
                a.implicit_abort = 1;
                a.implicit_abort_armed = 0;
                a.dmc_silent = 0;
            } else {
                a.dmc_silent = 1;
            }
        }
    }
    if (a.dmc_dma_cooldown)
        a.dmc_dma_cooldown -= 2;
}

static void step_put(void)
{
    CycApu &a = cyc_apu;
    if (a.frame_irq_clear) {
        a.frame_irq = 0;
        a.frame_irq_out = 0;
        a.frame_irq_clear = 0;
    }
    if (a.dmc_start_delay && --a.dmc_start_delay == 0 && !a.dmc_dma) {
        a.dmc_silent = 0;
        request_dmc_fetch();
    }
}

// ---- envelopes, sweeps, length counters ----

static void clock_envelope(uint8_t *start, uint8_t *divider, uint8_t *decay, uint8_t reg)
{
    // A start flag only takes effect on a quarter clock. Otherwise each decay step takes the low
    // four bits plus one clocks: a value of 3 counts 3, 2, 1, 0, so decay drops every fourth
    // clock. Bit 5 wraps decay from 0 to 15.
    if (*start) {
        *start = 0;
        *divider = reg & 15;
        *decay = 15;
    } else if (*divider) {
        (*divider)--;
    } else {
        *divider = reg & 15;
        if (*decay)
            (*decay)--;
        else if (reg & 0x20)
            *decay = 15;
    }
}

static void quarter_clock(void)
{
    CycApu &a = cyc_apu;
    clock_envelope(&a.pulse1.env_start, &a.pulse1.env_divider, &a.pulse1.env_decay, a.reg[0]);
    clock_envelope(&a.pulse2.env_start, &a.pulse2.env_divider, &a.pulse2.env_decay, a.reg[4]);
    clock_envelope(&a.noise_env_start, &a.noise_env_divider, &a.noise_env_decay, a.reg[12]);
    if (a.tri_linear_reload)
        a.tri_linear = a.reg[8] & 0x7F;
    else if (a.tri_linear)
        a.tri_linear--;
    // While the control bit is set the reload flag survives, so the linear counter is reloaded on
    // every quarter clock instead of counting down.
    if (!(a.reg[8] & 0x80))
        a.tri_linear_reload = 0;
    cyc_apu_dirty = 1;
}

// Sweep target; pulse 1 negates with one's complement (one less).
static int sweep_target(const CycApuPulse &p, uint8_t sweep_reg, int ones_complement)
{
    // Example: period 256 with shift 1 and negate gives 127 for pulse 1 and 128 for pulse 2. With
    // shift 0, pulse 1 would reach -1, hence the floor at zero.
    int change = p.period >> (sweep_reg & 7);
    int target = (sweep_reg & 8) ? p.period - change - ones_complement : p.period + change;
    return target < 0 ? 0 : target;
}

static void clock_sweep(CycApuPulse *p, uint8_t sweep_reg, int ones_complement)
{
    int target = sweep_target(*p, sweep_reg, ones_complement);
    // Must be tested before the divider is reloaded below. A pending sweep_reload does not block
    // the update when the divider is already zero.
    if (p->sweep_divider == 0 && p->period > 7 && (sweep_reg & 7) && (sweep_reg & 0x80) && target <= 0x7FF)
        p->period = (uint16_t)target;
    if (p->sweep_divider == 0 || p->sweep_reload) {
        p->sweep_divider = (sweep_reg >> 4) & 7;
        p->sweep_reload = 0;
    } else {
        p->sweep_divider--;
    }
}

static void clock_lengths(void)
{
    for (int i = 0; i < 4; i++) {
        CycApuLen &l = cyc_apu.len[i];
        bool reloaded = false;
        // A reload written in the clocking step wins only over a zero counter.
        if (l.reload_pending && l.counter == 0) {
            l.counter = l.reload_value;
            reloaded = true;
        }
        l.reload_pending = 0;
        if (!l.enabled)
            l.counter = 0;
        else if (!reloaded && l.counter && !l.halt)
            l.counter--;
    }
}

// ---- channels and mixer ----

static uint8_t pulse_output(const CycApuPulse &p, const CycApuLen &l, uint8_t ctrl, uint8_t sweep_reg,
                            int ones_complement)
{
    if (!((duty_table[ctrl >> 6] << p.step) & 0x80))
        return 0;
    // The sweep target mutes even when the sweep is disabled: with shift 0 and no negate the
    // target is twice the period, so a period of 0x400 gives 0x800 and silence.
    if (!l.counter || p.period < 8 || sweep_target(p, sweep_reg, ones_complement) > 0x7FF)
        return 0;
    return (ctrl & 0x10) ? (ctrl & 15) : p.env_decay;
}

// A period P lasts P + 1 calls, made on every second step, so a full eight-step cycle takes 16 *
// (P + 1) CPU cycles: 4064 for P = 253.
static void step_pulse_timer(CycApuPulse *p)
{
    if (p->timer == 0) {
        p->timer = p->period;
        p->step = (p->step + 1) & 7;
        cyc_apu_dirty = 1;
    } else {
        p->timer--;
    }
}

static void step_channels(void)
{
    CycApu &a = cyc_apu;
    if (!a.put) {
        step_pulse_timer(&a.pulse1);
        step_pulse_timer(&a.pulse2);
    }
    if (a.noise_timer == 0) {
        a.noise_timer = (uint16_t)(a.noise_period - 1);
        // Feedback from bit 0 and bit 1, or bit 6 in short mode, enters at bit 14. A register of
        // zero would feed back zeros for good, so it must start nonzero.
        int other = (a.reg[14] & 0x80) ? 6 : 1;
        int feedback = (a.noise_lfsr ^ (a.noise_lfsr >> other)) & 1;
        a.noise_lfsr = (uint16_t)(a.noise_lfsr >> 1 | feedback << 14);
        cyc_apu_dirty = 1;
    } else {
        a.noise_timer--;
    }
    if (a.tri_timer == 0) {
        a.tri_timer = a.tri_period;
        // When either counter is zero the step freezes, so the triangle holds its level instead of
        // falling to 0.
        if (a.len[LEN_TRI].counter && a.tri_linear)
            a.tri_step = (a.tri_step + 1) & 31;
    } else {
        a.tri_timer--;
    }
    // Periods 0 and 1 are ultrasonic: the output holds its level.
    if (a.tri_period > 1) {
        uint8_t out = a.tri_step < 16 ? (uint8_t)(15 - a.tri_step) : (uint8_t)(a.tri_step - 16);
        if (out != a.tri_output) {
            a.tri_output = out;
            cyc_apu_dirty = 1;
        }
    }
}

static double mix(void)
{
    const CycApu &a = cyc_apu;
    if (cyc_apu_dirty || a.dmc_level != last_mix_level) {
        uint8_t m = cyc_apu_channel_mask;
        int p1 = (m & 1) ? 0 : pulse_output(a.pulse1, a.len[LEN_PULSE1], a.reg[0], a.reg[1], 1);
        int p2 = (m & 2) ? 0 : pulse_output(a.pulse2, a.len[LEN_PULSE2], a.reg[4], a.reg[5], 0);
        int tri = (m & 4) ? 0 : a.tri_output;
        int noise = 0;
        if (!(m & 8) && a.len[LEN_NOISE].counter && !(a.noise_lfsr & 1))
            noise = (a.reg[12] & 0x10) ? (a.reg[12] & 15) : a.noise_env_decay;
        int dmc = (m & 16) ? 0 : a.dmc_level;
        // The largest indices are 15 + 15 = 30 for the pulse table and 45 + 30 + 127 = 202 for the
        // other, so the tables must cover these.
        last_mix =
            (double)cyc_audio_out.pulse_table[p1 + p2] + (double)cyc_audio_out.tnd_table[3 * tri + 2 * noise + dmc];
        last_mix_level = a.dmc_level;
        cyc_apu_dirty = 0;
    }
    return last_mix;
}

void cyc_apu_step(void)
{
    CycApu &a = cyc_apu;
    const bool audio = cyc_audio_out.on != 0;

    step_joypads();
    if (!a.put)
        step_dmc_get();
    else
        step_put();

    if (a.dmc_enable_delay && --a.dmc_enable_delay == 0) {
        a.dmc_playing = a.dmc_enable;
        if (!a.dmc_playing)
            a.dmc_bytes = 0;
    }

    // Frame counter.
    bool restarted = false;
    // 0xFF means no restart is pending. The step that restarts the counter skips the increment
    // below, so the count stays at 1.
    if (a.reset_delay != 0xFF) {
        a.reset_delay--;
        if (a.reset_delay == 0xFF) {
            a.counter = 1;
            restarted = true;
        }
    }
    if (!restarted) {
        const int pal = cyc_region.pal ? 1 : 0;
        uint16_t c = ++a.counter;
        if (in_frame_window(c, pal))
            frame_step(a, c, frame_steps[pal]);
    }

    // Flags from a $4017 write and from frame_step meet here, so both in the same step give a
    // single clock.
    if (a.quarter) {
        a.quarter = 0;
        if (audio)
            quarter_clock();
    }
    if (a.half) {
        a.half = 0;
        if (audio) {
            clock_sweep(&a.pulse1, a.reg[1], 1);
            clock_sweep(&a.pulse2, a.reg[5], 0);
        }
        clock_lengths();
        cyc_apu_dirty = 1;
    } else if (a.len[0].reload_pending | a.len[1].reload_pending | a.len[2].reload_pending | a.len[3].reload_pending) {
        // Without a half clock the reload overwrites the counter even if it is nonzero, unlike in
        // clock_lengths.
        for (int i = 0; i < 4; i++) {
            CycApuLen &l = a.len[i];
            if (l.reload_pending) {
                l.counter = l.reload_value;
                l.reload_pending = 0;
                cyc_apu_dirty = 1;
            }
        }
    }
    // Updated after the clocking, so a halt bit written just before a half clock does not affect
    // that clock.
    a.len[LEN_PULSE1].halt = (a.reg[0] >> 5) & 1;
    a.len[LEN_PULSE2].halt = (a.reg[4] >> 5) & 1;
    a.len[LEN_TRI].halt = a.reg[8] >> 7;
    a.len[LEN_NOISE].halt = (a.reg[12] >> 5) & 1;

    if (audio) {
        step_channels();
        double expansion = cyc_cart_audio_sample ? cyc_cart_audio_sample() : 0.0;
        cyc_audio_push_sample(mix() + expansion);
    }

    // Flipped last, so register writes between steps see the phase of the coming step, which their
    // delay choices rely on.
    a.put ^= 1;
}

void cyc_apu_step_cycle(void)
{
    cyc_apu_stats.apu_cycle_calls++;
    if (cyc_audio_out.on)
        cyc_apu_stats.audio_on_cycles++;
    cyc_apu_step();
}

double cyc_apu_mixed_sample(void)
{
    return mix();
}
uint8_t cyc_apu_last_mix_level(void)
{
    return last_mix_level;
}
int cyc_apu_sweep_target(const CycApuPulse &p, uint8_t sweep_reg, int ones_complement)
{
    return sweep_target(p, sweep_reg, ones_complement);
}

// Some fields must not stay zero: a reset_delay of 0 would count as a pending restart, and a zero
// noise_lfsr would never change. dmc_timer has to be even, and tri_output 15 matches triangle step
// 0.
void cyc_apu_reset(void)
{
    CycApu &a = cyc_apu;
    memset(&a, 0, sizeof a);
    cyc_apu_stats.constant_skipped_cycles = 0;
    cyc_apu_stats.constant_spans = 0;
    a.put = 1;
    a.dmc_rate = cyc_region.pal ? 398 : 428;
    a.reset_delay = 0xFF;
    a.dmc_timer = 0x3FE;
    a.dmc_addr = a.dmc_sample_addr = 0xC000;
    a.dmc_sample_len = 1;
    a.dmc_bits = 8;
    a.dmc_silent = 1;
    a.dmc_out_silent = 1;
    a.noise_lfsr = 1;
    a.noise_period = 4;
    a.tri_output = 15;
    cyc_apu_dirty = 1;
}

// The reset button: $4015 as after a write of 0, the frame counter restarted
// in the mode last written to $4017 with the count where the power-on step
// leaves it (so the first clock comes as long after the reset as after
// power-on) and its IRQ flag clear. The channels' other registers, the
// triangle's linear counter and the DMC's level and sample registers keep
// their values. After power-on this changes nothing.
void cyc_apu_soft_reset(void)
{
    CycApu &a = cyc_apu;
    for (CycApuLen &l : a.len) {
        l.enabled = 0;
        l.counter = 0;
        l.reload_pending = 0;
    }
    a.dmc_enable = 0;
    a.dmc_playing = 0;
    a.dmc_enable_delay = 0;
    a.dmc_bytes = 0;
    a.dmc_irq = 0;
    a.reset_delay = 0xFF;
    a.counter = 1;
    a.frame_irq = 0;
    a.frame_irq_clear = 0;
    a.frame_irq_out = 0;
    // A $4017 write with bit 7 set clocks both units at once.
    a.quarter = a.five_step;
    a.half = a.five_step;
    cyc_apu_dirty = 1;
}

// ---- fast-mode queries ----

bool cyc_apu_fast_ok(void)
{
    const CycApu &a = cyc_apu;
    if (a.oam_dma || a.dmc_dma || a.dmc_enable_delay || a.dmc_start_delay || a.implicit_abort ||
        a.implicit_abort_armed || a.frame_irq_out || a.dmc_irq)
        return false;
    if (a.irq_inhibit)
        return true;
    // The 5-step sequence never raises the frame flag, so with the flag down no frame IRQ can
    // arise.
    return a.five_step && !a.frame_irq;
}

// The checks run in priority order: OAM DMA, DMC, frame IRQ. A masked IRQ excuses only a raised
// DMC flag. With irq_masked false, quiet is returned exactly when cyc_apu_fast_ok is true.
int cyc_apu_busy_class(bool irq_masked)
{
    const CycApu &a = cyc_apu;
    if (a.oam_dma)
        return CYC_APU_BUSY_OAM_DMA;
    if (a.dmc_dma || a.dmc_enable_delay || a.dmc_start_delay || a.implicit_abort || a.implicit_abort_armed ||
        (a.dmc_irq && !irq_masked))
        return CYC_APU_BUSY_DMC;
    if (a.frame_irq_out || (!a.irq_inhibit && (!a.five_step || a.frame_irq)))
        return CYC_APU_BUSY_FRAME_IRQ;
    return CYC_APU_QUIET;
}

uint32_t cyc_apu_frame_irq_credit(uint32_t estimate)
{
    const CycApu &a = cyc_apu;
    if (a.frame_irq_out)
        return 0;
    if (a.irq_inhibit)
        return estimate;
    if (a.five_step)
        return a.frame_irq ? 0 : estimate;
    // 4-step mode with the IRQ allowed: the credit ends before the step that
    // raises the flag. A pending restart or a raised flag gets none.
    if (a.frame_irq || a.reset_delay != 0xFF)
        return 0;
    const uint16_t irq = frame_steps[cyc_region.pal ? 1 : 0].irq4;
    if (a.counter + 1u >= irq)
        return 0;
    // Example: NTSC at count 29800 gives 27, which ends at 29827, one step before the flag rises.
    const uint32_t until = irq - 1u - a.counter;
    return until < estimate ? until : estimate;
}

uint32_t cyc_apu_dmc_credit(uint32_t estimate)
{
    const CycApu &a = cyc_apu;
    // With no bytes left no ordinary refill is due, and an odd timer never hits zero, so neither
    // limits the estimate.
    if (a.dmc_bytes == 0 || (a.dmc_timer & 1))
        return estimate;
    if (a.dmc_bits == 0)
        return 0;
    // Counts the steps before the one that empties the shifter: the remaining full bits, the
    // current timer, and one more step if a put step comes first. With one bit left, timer 10 and
    // put 0, the timer hits zero on the ninth step, so the credit is 8. A timer of 0 wraps and
    // counts as 65536.
    int64_t until = (int64_t)(a.dmc_bits - 1) * a.dmc_rate + (a.dmc_timer ? a.dmc_timer : 65536) + a.put - 2;
    return until < (int64_t)estimate ? (uint32_t)until : estimate;
}

// An OAM DMA's cycles in bulk: no CPU access polls the IRQ line, so only its
// level after them must be the one cycle-by-cycle updates leave. With the
// frame IRQ output up and no clear pending that level holds whatever the
// frame counter does; otherwise the bulk ends before the step that raises the
// flag, as the credit does. The DMC must not ask for a fetch inside.
uint32_t cyc_apu_oam_dma_credit(uint32_t estimate)
{
    const CycApu &a = cyc_apu;
    if (a.dmc_dma || a.dmc_enable_delay || a.dmc_start_delay || a.implicit_abort || a.implicit_abort_armed)
        return 0;
    const uint32_t n = cyc_apu_dmc_credit(estimate);
    // Passing n on as the estimate yields the smaller of the DMC and frame IRQ limits.
    return a.frame_irq_out && !a.frame_irq_clear ? n : cyc_apu_frame_irq_credit(n);
}

bool cyc_apu_frame_irq_holds(void)
{
    const CycApu &a = cyc_apu;
    return a.frame_irq_out && !a.frame_irq_clear && !a.dmc_irq;
}

bool cyc_apu_dmc_irq_holds(void)
{
    return cyc_apu.dmc_irq != 0;
}

// ---- state, mask, test accessors ----

void cyc_apu_set_channel_mask(uint8_t mask)
{
    mask &= 0x1F;
    if (mask != cyc_apu_channel_mask)
        cyc_apu_dirty = 1;
    cyc_apu_channel_mask = mask;
}

void *cyc_apu_state_blob(size_t *size)
{
    if (size)
        *size = sizeof cyc_apu;
    // The caller gets the live state and may overwrite it, while the cached sample lies outside
    // it. Such writes must come before the next mix, which clears the flag again.
    cyc_apu_dirty = 1;
    return &cyc_apu;
}

bool cyc_apu_irq_asserted(void)
{
    return cyc_apu.frame_irq_out || cyc_apu.dmc_irq;
}
uint16_t cyc_apu_noise_lfsr(void)
{
    return cyc_apu.noise_lfsr;
}
// An odd value never reaches zero in step_dmc_get, so the DMC output stops advancing.
void cyc_apu_set_dmc_timer(uint16_t timer)
{
    cyc_apu.dmc_timer = timer;
}

void cyc_apu_set_noise(uint16_t lfsr, uint16_t timer)
{
    cyc_apu.noise_lfsr = lfsr;
    cyc_apu.noise_timer = timer;
    cyc_apu_dirty = 1;
}

void cyc_apu_dmc_view(CycApuDmcView *out)
{
    const CycApu &a = cyc_apu;
    out->address = a.dmc_addr;
    out->bytes_left = a.dmc_bytes;
    out->timer = a.dmc_timer;
    out->dmc_buffer = a.dmc_buffer;
    out->dmc_have_buffer = a.dmc_have_buffer;
    out->dmc_shifter = a.dmc_shifter;
    out->dmc_bits = a.dmc_bits;
    out->dmc_out_silent = a.dmc_out_silent;
    out->dmc_playing = a.dmc_playing;
    out->dmc_enable = a.dmc_enable;
    out->dmc_dma = a.dmc_dma;
}
