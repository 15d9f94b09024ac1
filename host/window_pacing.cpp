// Frame pacing of the window's main loop.
#include "window_pacing.h"

#include <SDL.h>
#include <time.h>

// Paces the main loop in ticks of a replaceable clock, which cyc_pacing_init must set up first.
// Each pass asks whether to present, may hold the present back to an even rhythm, and then waits
// for the frame deadline, which becomes the next base. In the time left, a CycBetween schedule
// shows extra pictures; its index survives a return at the deadline, so a later call goes on from
// the same picture. The caller records last_present itself.
static uint64_t sdl_counter(void *)
{
    return SDL_GetPerformanceCounter();
}
static uint64_t sdl_frequency(void *)
{
    return SDL_GetPerformanceFrequency();
}
static void sdl_sleep_ns(void *, uint64_t ns)
{
    timespec ts;
    ts.tv_sec = (time_t)(ns / 1000000000u);
    ts.tv_nsec = (long)(ns % 1000000000u);
    // A signal ends nanosleep early with the remaining time written back to ts, so the loop sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
static void sdl_delay_ms(void *, uint32_t ms)
{
    SDL_Delay(ms);
}

const CycPacingClock cyc_pacing_sdl_clock = {nullptr, sdl_counter, sdl_frequency, sdl_sleep_ns, sdl_delay_ms};

void cyc_pacing_init(CycPacing *p, const CycPacingClock *clock, double frame_seconds)
{
    *p = CycPacing{};
    p->clock = *clock;
    p->freq = clock->frequency(clock->user);
    // With a 1 GHz counter and 1/60 s frames this is 16,666,666 ticks, resync 250,000,000 and the
    // spin margin 50,000.
    p->period = (uint64_t)(frame_seconds * (double)p->freq);
    p->resync = p->freq / 4;
    p->spin_margin = p->freq / 20000;
    p->present_step = p->period - p->freq / 5000;
    p->base = clock->counter(clock->user);
}

int cyc_pacing_should_present(const CycPacing *p, uint64_t now, int fast, int vsync, int vsync_fixed, int paused)
{
    if (fast) {
        // A present would block on the display's refresh and hold back the fast run.
        if (vsync && vsync_fixed)
            return 0;
        // At most one picture per period while running ahead.
        return p->last_present == 0 || now - p->last_present >= p->period;
    }
    // Under vsync a pass that starts a period late drops its picture to
    // catch up, unless nothing was shown for six periods.
    if (vsync && !paused && now >= p->base + p->period && p->last_present != 0 && now - p->last_present < 6 * p->period)
        return 0;
    return 1;
}

void cyc_pacing_wait_ms(const CycPacing *p, uint64_t target)
{
    uint64_t now = p->clock.counter(p->clock.user);
    if (now >= target)
        return;
    const uint64_t ms = (target - now) * 1000 / p->freq;
    // With 7.6 ms left, ms is 7 and the delay 6; the spin below takes the rest, since a delay can
    // overrun.
    if (ms > 1)
        p->clock.delay_ms(p->clock.user, (uint32_t)(ms - 1));
    while (p->clock.counter(p->clock.user) < target) {
    }
}

void cyc_pacing_wait(CycPacing *p, int fast)
{
    const CycPacingClock *c = &p->clock;
    uint64_t now = c->counter(c->user);
    if (fast) {
        // Leaving fast mode then starts from a fresh period, not from a deadline long past.
        p->base = now;
        return;
    }
    const uint64_t deadline = p->base + p->period;
    if (now < deadline) {
        const uint64_t left = deadline - now;
        // The test also keeps the unsigned subtraction below from wrapping.
        if (left > p->spin_margin)
            c->sleep_ns(c->user, (left - p->spin_margin) * 1000000000u / p->freq);
        while (c->counter(c->user) < deadline) {
        }
        // The deadline, not the time of waking, becomes the base, so small overruns do not add up.
        p->base = deadline;
    } else {
        // A pass 10 ms late keeps its schedule and the next wait is shorter; one 300 ms late
        // starts afresh instead of rushing to catch up.
        p->base = now - deadline > p->resync ? now : deadline;
    }
}

void cyc_pacing_present_target_wait(const CycPacing *p, uint64_t *target, int paced)
{
    const uint64_t cap = p->base + 4 * p->period / 5;
    if (*target > cap)
        *target = cap;
    // A zero target means no paced present came before this one.
    if (!paced || !*target || *target >= p->base + p->period)
        return;
    const uint64_t now = p->clock.counter(p->clock.user);
    if (*target > now && *target - now < p->period / 2)
        cyc_pacing_wait_ms(p, *target);
}

// An unpaced pass stores 0, so the next paced present goes out without waiting and starts the
// rhythm again.
void cyc_pacing_present_target_next(const CycPacing *p, uint64_t *target, int paced, uint64_t start)
{
    *target = paced ? start + p->present_step : 0;
}

// Resets all but lead, whose running average carries over to the next frame's pictures.
void cyc_between_schedule(CycBetween *b, uint64_t base, uint64_t period, uint64_t interval)
{
    b->pending = 1;
    b->base = base;
    b->period = period;
    b->interval = interval;
    b->index = 1;
    b->cutoff = 0;
    b->asked = 0;
    // At 60 frames and 240 pictures a second k reaches 3, as a fourth would fall on the period's
    // end. A zero interval asks for none and would otherwise loop without end.
    for (uint64_t k = 1; interval && k * interval + interval / 2 < period; k++)
        b->asked++;
    b->shown = 0;
    b->dropped = 0;
}

// The pictures from the next index to the last are dropped.
static void drop_rest(CycBetween *b)
{
    // Pictures before index are already counted: with 3 asked and index 2, one is done and two are
    // dropped.
    const uint64_t done = b->index - 1;
    if (done < b->asked)
        b->dropped += b->asked - (uint32_t)done;
    b->index = b->asked + 1;
}

void cyc_between_end(CycBetween *b)
{
    if (b->pending)
        drop_rest(b);
    b->pending = 0;
}

static double ms_between(const CycPacing *p, uint64_t from, uint64_t to)
{
    // Converted before subtracting, so an earlier "to" gives a negative time instead of wrapping.
    return ((double)to - (double)from) * 1000.0 / (double)p->freq;
}

void cyc_pacing_present_between(const CycPacing *p, CycBetween *b, uint64_t deadline, const CycBetweenHost *h)
{
    const CycPacingClock *c = &p->clock;
    const bool while_thread = deadline == CYC_BETWEEN_WHILE_THREAD;
    while (b->pending && b->interval && b->index <= b->asked) {
        const uint64_t offset = b->index * b->interval;
        const uint64_t time = b->base + offset;
        // Starts early by the usual present time so that the picture appears on time, but never
        // before the base.
        const uint64_t target = b->lead < offset ? time - b->lead : time;
        const uint64_t now = c->counter(c->user);
        if (!while_thread && (now > target ? now : target) >= deadline) {
            if (h->log)
                fprintf(h->log, " [%llu later]", (unsigned long long)b->index);
            // Returns without ending the schedule, so pending and index stay for the next call.
            return;
        }
        // A finished frame makes the rest of the old frame's pictures moot,
        // but for one due now and one that ends before the new frame needs
        // the presenter.
        if (while_thread && now < target && target + b->lead > b->cutoff && h->thread_done(h->user)) {
            if (h->log)
                fprintf(h->log, " [%llu dropped]", (unsigned long long)b->index);
            break;
        }
        // Its time is over once the next picture is due: not shown late.
        if (now + b->lead >= time + b->interval) {
            if (h->log)
                fprintf(h->log, " [%llu missed]", (unsigned long long)b->index);
            b->dropped++;
            b->index++;
            continue;
        }
        if (now < target)
            cyc_pacing_wait_ms(p, target);
        const uint64_t start = c->counter(c->user);
        h->show(h->user, (double)offset / (double)b->period);
        const uint64_t end = c->counter(c->user);
        if (h->log)
            fprintf(h->log, " [%llu at %+.2f shown %+.2f]", (unsigned long long)b->index, ms_between(p, b->base, start),
                    ms_between(p, b->base, end));
        uint64_t sample = end - start;
        // One stalled present cannot push the lead past half an interval.
        if (sample > b->interval / 2)
            sample = b->interval / 2;
        // The first sample is taken whole, later ones weigh an eighth: lead 800 and sample 1600
        // give 900.
        b->lead = b->lead == 0 ? sample : (b->lead * 7 + sample) / 8;
        b->shown++;
        b->index++;
    }
    cyc_between_end(b);
}
