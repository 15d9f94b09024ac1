// Frame pacing of the window's main loop: when to present and how long to
// wait for the next frame deadline, on a clock that tests can replace.
#pragma once

#include <cstdint>

// The clock the pacing reads: a performance counter, its frequency, and two
// waits. Every slot is required.
struct CycPacingClock {
    void *user;
    uint64_t (*counter)(void *user);
    uint64_t (*frequency)(void *user);
    void (*sleep_ns)(void *user, uint64_t ns); // the bulk of a wait
    void (*delay_ms)(void *user, uint32_t ms); // whole-millisecond waits of the in-between pictures
};

// SDL's performance counter, nanosleep and SDL_Delay.
extern const CycPacingClock cyc_pacing_sdl_clock;

struct CycPacing {
    CycPacingClock clock;
    uint64_t freq;
    uint64_t period;       // P: one frame in counter ticks
    uint64_t resync;       // F/4: later than this the base jumps to now
    uint64_t spin_margin;  // F/20000: the last 50 us are spun
    uint64_t present_step; // P - F/5000
    uint64_t base;         // start of the current frame period
    uint64_t last_present; // counter after the last present, 0 before the first
};

void cyc_pacing_init(CycPacing *p, const CycPacingClock *clock, double frame_seconds);

// Presenting rule of one pass. fast: fast-forward or uncapped; vsync: vsync
// active; vsync_fixed: it cannot be turned off; paused: the pass ran no frame.
// 1 to draw and present.
int cyc_pacing_should_present(const CycPacing *p, uint64_t now, int fast, int vsync, int vsync_fixed, int paused);

// Waits for the deadline (base + P) and moves the base: a fast pass takes
// now as the base without waiting; a pass later than F/4 takes now; a pass
// late by less keeps the schedule.
void cyc_pacing_wait(CycPacing *p, int fast);

// Sleeps until target: whole milliseconds less one, then spins.
void cyc_pacing_wait_ms(const CycPacing *p, uint64_t target);
