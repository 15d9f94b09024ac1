// APU catch-up of credited cycles: the same state and samples as one
// cyc_apu_step per cycle, with runs in which nothing audible changes and no
// event falls (constant-output spans, and quiet runs with the output stage
// off) advanced by arithmetic.
#include "apu.h"
#include "audio_out.h"
#include "bus.h"
#include "cyc_cart.h"
#include "hr_stats.h"

enum { LEN_PULSE1, LEN_PULSE2, LEN_TRI, LEN_NOISE };

static inline uint8_t tri_level(uint8_t step)
{
    return step < 16 ? (uint8_t)(15 - step) : (uint8_t)(step - 16);
}

static inline bool board_without_sound(void)
{
    return !(cyc_cart.caps & CYC_BOARD_AUDIO);
}

static void single_steps(uint32_t n)
{
    cyc_apu_stats.apu_cycle_calls += n;
    if (cyc_audio_out.on)
        cyc_apu_stats.audio_on_cycles += n;
    while (n--)
        cyc_apu_step();
}

// Frame-counter steps after which a span must stop (the step itself runs
// single).
static uint32_t cycles_to_frame_event(const CycApu &a)
{
    static const uint16_t four[2][6] = {{7457, 14913, 22371, 29828, 29829, 29830},
                                        {8313, 16627, 24939, 33252, 33253, 33254}};
    static const uint16_t five[2][5] = {{7457, 14913, 22371, 37281, 37282}, {8313, 16627, 24939, 41565, 41566}};
    const unsigned pal = cyc_region.pal ? 1 : 0;
    const uint16_t *ev = a.five_step ? five[pal] : four[pal];
    int count = a.five_step ? 5 : 6;
    for (int i = 0; i < count; i++)
        if (ev[i] > a.counter)
            return (uint32_t)(ev[i] - a.counter - 1);
    return 0;
}

// No event pending that a single step must run: no delayed write, frame
// clock, IRQ clear, joypad shift or DMC delay, and the sequence not at its end.
__attribute__((always_inline)) static inline bool no_step_pending(const CycApu &a)
{
    if (a.reset_delay != 0xFF || a.shift_delay[0] || a.shift_delay[1] || a.quarter || a.half)
        return false;
    if (a.frame_irq_clear || a.strobed || a.dmc_dma_cooldown)
        return false;
    // Both delays count down every cycle or every put cycle.
    if (a.dmc_enable_delay || a.dmc_start_delay)
        return false;
    for (int i = 0; i < 4; i++)
        if (a.len[i].reload_pending)
            return false;
    if (cyc_region.pal)
        return a.counter < (a.five_step ? 41566 : 33254);
    return a.counter < (a.five_step ? 37282 : 29830);
}

// `left` bounded by the next frame-counter step and the DMC's next output clock.
__attribute__((always_inline)) static inline uint32_t event_bound(const CycApu &a, uint32_t left)
{
    uint32_t L = left;
    uint32_t frame = cycles_to_frame_event(a);
    if (frame < L)
        L = frame;
    if (!(a.dmc_timer & 1)) {
        uint32_t d = a.dmc_timer ? a.put + a.dmc_timer - 2u : a.put + 65534u;
        if (d < L)
            L = d;
    }
    return L;
}

static bool span_allowed(const CycApu &a)
{
    if (a.dmc_level != cyc_apu_last_mix_level() || cyc_apu_dirty)
        return false;
    if (!no_step_pending(a))
        return false;
    if (a.tri_period > 1 && a.tri_output != tri_level(a.tri_step))
        return false;
    return a.noise_period != 0;
}

static uint32_t pulse_bound(const CycApu &a, const CycApuPulse &p, int len, int ones_complement, uint8_t sweep_reg,
                            uint32_t bound)
{
    if (!a.len[len].counter || p.period <= 7 || cyc_apu_sweep_target(p, sweep_reg, ones_complement) > 0x7FF)
        return bound;
    uint32_t b = a.put + 2u * p.timer;
    return b < bound ? b : bound;
}

// Length of the span possible now, at most `left`; 0 when none.
static uint32_t span_length(const CycApu &a, uint32_t left)
{
    if (!span_allowed(a))
        return 0;
    uint32_t L = event_bound(a, left);
    L = pulse_bound(a, a.pulse1, LEN_PULSE1, 1, a.reg[1], L);
    L = pulse_bound(a, a.pulse2, LEN_PULSE2, 0, a.reg[5], L);
    if (a.len[LEN_TRI].counter && a.tri_linear && a.tri_timer < L)
        L = a.tri_timer;
    if (a.len[LEN_NOISE].counter && a.noise_timer < L)
        L = a.noise_timer;
    const CycAudioOut &o = cyc_audio_out;
    double room = o.cycles_per_sample - (o.synthesis == 1 ? 0.0 : o.legacy_position);
    if (room < 2 || room > 2147483647.0)
        return 0;
    uint32_t sample = (uint32_t)room - 1;
    if (sample < L)
        L = sample;
    return L > 3 ? L : 0;
}

// L cycles of the frame counter and the DMC timer, and the step's flag
// refresh; the channels' timers are the caller's.
__attribute__((always_inline)) static inline void advance_quiet(CycApu &a, uint32_t L)
{
    uint32_t g = (L - a.put + 1) / 2;
    a.counter = (uint16_t)(a.counter + L);
    a.dmc_timer = (uint16_t)(a.dmc_timer - 2 * g);
    a.len[LEN_PULSE1].halt = (a.reg[0] >> 5) & 1;
    a.len[LEN_PULSE2].halt = (a.reg[4] >> 5) & 1;
    a.len[LEN_TRI].halt = a.reg[8] >> 7;
    a.len[LEN_NOISE].halt = (a.reg[12] >> 5) & 1;
    a.put ^= (uint8_t)(L & 1);
}

// g clocks of a timer that reloads to `period` and steps its sequencer.
static void advance_timer(uint16_t *timer, uint16_t period, uint8_t *step, uint8_t mask, bool stepping, uint32_t g)
{
    if (g > *timer) {
        uint32_t m = g - *timer - 1;
        uint32_t k = m / ((uint32_t)period + 1);
        *timer = (uint16_t)(period - m % ((uint32_t)period + 1));
        if (stepping)
            *step = (uint8_t)((*step + k + 1) & mask);
    } else {
        *timer = (uint16_t)(*timer - g);
    }
}

static void advance_span(CycApu &a, uint32_t L, double sample)
{
    uint32_t g = (L - a.put + 1) / 2;
    advance_timer(&a.pulse1.timer, a.pulse1.period, &a.pulse1.step, 7, true, g);
    advance_timer(&a.pulse2.timer, a.pulse2.period, &a.pulse2.step, 7, true, g);
    advance_timer(&a.tri_timer, a.tri_period, &a.tri_step, 31, a.len[LEN_TRI].counter && a.tri_linear, L);
    if (L > a.noise_timer) {
        uint32_t p = a.noise_period;
        uint32_t m = L - a.noise_timer - 1;
        uint32_t shifts = m / p + 1;
        a.noise_timer = (uint16_t)((p - 1) - m % p);
        int other = (a.reg[14] & 0x80) ? 6 : 1;
        uint16_t lfsr = a.noise_lfsr;
        for (uint32_t i = 0; i < shifts; i++) {
            int feedback = (lfsr ^ (lfsr >> other)) & 1;
            lfsr = (uint16_t)(lfsr >> 1 | feedback << 14);
        }
        a.noise_lfsr = lfsr;
    } else {
        a.noise_timer = (uint16_t)(a.noise_timer - L);
    }
    advance_quiet(a, L);
    // One push per cycle: the stage's sums and positions are built by the
    // same floating-point additions as single steps make.
    for (uint32_t i = 0; i < L; i++)
        cyc_audio_push_sample(sample);
}

// With the output stage off the channels' timers stand still and no sample
// is made: between frame-counter events and the DMC's next output clock only
// counters move.
static uint32_t quiet_length(const CycApu &a, uint32_t left)
{
    if (!no_step_pending(a))
        return 0;
    uint32_t L = event_bound(a, left);
    return L > 3 ? L : 0;
}

static void quiet_catch_up(CycApu &a, uint32_t n)
{
    while (n > 3) {
        uint32_t L = quiet_length(a, n);
        if (!L) {
            single_steps(1);
            n--;
            continue;
        }
        advance_quiet(a, L);
        cyc_apu_stats.constant_spans++;
        cyc_apu_stats.constant_skipped_cycles += L;
        n -= L;
    }
    single_steps(n);
}

void cyc_apu_catch_up(uint32_t n)
{
    CycApu &a = cyc_apu;
    cyc_apu_stats.interval_cycles += n;
    if (n > 3 && !cyc_audio_out.on && !a.strobe && board_without_sound()) {
        quiet_catch_up(a, n);
        return;
    }
    const bool tri_fast = a.len[LEN_TRI].counter && a.tri_linear && a.tri_period >= 2 && a.tri_period <= 7;
    const bool noise_fast = a.len[LEN_NOISE].counter && a.noise_period <= 7;
    if (n <= 7 || !cyc_audio_out.on || a.strobe || !board_without_sound() || tri_fast || noise_fast) {
        single_steps(n);
        return;
    }
    while (n > 3) {
        uint32_t L = span_length(a, n);
        if (!L) {
            single_steps(1);
            n--;
            continue;
        }
        double expansion = cyc_cart_audio_sample ? cyc_cart_audio_sample() : 0.0;
        advance_span(a, L, cyc_apu_mixed_sample() + expansion);
        cyc_apu_stats.constant_spans++;
        cyc_apu_stats.constant_skipped_cycles += L;
        n -= L;
    }
    single_steps(n);
}

void cyc_apu_report(void)
{
    const CycApuStats &s = cyc_apu_stats;
    cyc_log_message("HR_apu apu_cycle_calls=%llu interval_cycles=%llu constant_skipped_cycles=%llu constant_spans=%llu "
                    "audio_on_cycles=%llu irq_inhibit=%u five_step=%u dmc_playing=%u\n",
                    (unsigned long long)s.apu_cycle_calls, (unsigned long long)s.interval_cycles,
                    (unsigned long long)s.constant_skipped_cycles, (unsigned long long)s.constant_spans,
                    (unsigned long long)s.audio_on_cycles, cyc_apu.irq_inhibit, cyc_apu.five_step, cyc_apu.dmc_playing);
}
