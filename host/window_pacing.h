// Frame pacing of the window's main loop: when to present and how long to
// wait for the next frame deadline, on a clock that tests can replace.
#pragma once

#include <cstdint>
#include <cstdio>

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

// Presents of a pass with in-between pictures on: a present waits for its
// target (the previous present plus the period less 0.2 ms, at most 4/5 of
// a period into the frame) so that the pictures keep an even rhythm.
// paced: the module shows in-between pictures on a second core, vsync is
// off and the pass is neither paused nor fast. Returns the counter at which
// the present may start; *target is the state kept from pass to pass.
void cyc_pacing_present_target_wait(const CycPacing *p, uint64_t *target, int paced);
// After the present that started at start.
void cyc_pacing_present_target_next(const CycPacing *p, uint64_t *target, int paced, uint64_t start);

// The pictures the game module asks for between two frames.
struct CycBetween {
    uint8_t pending;   // pictures of this frame are still to be shown
    uint64_t base;     // start of the frame period they divide
    uint64_t period;   // P
    uint64_t interval; // ticks between two pictures: F / present rate
    uint64_t index;    // the next picture, from 1
    uint64_t lead;     // average time a present takes, up to half an interval
    // With the emulation thread done, a picture not yet due is still shown
    // when it can end by then (0: none); the schedule starts with 0.
    uint64_t cutoff;
    // This schedule's pictures: asked for, shown in their time, dropped.
    uint32_t asked, shown, dropped;
};

// The presenter's work: show(user, phase) runs the module's phase slot with
// phase in 0..1, draws and presents; thread_done(user) is 1 once the
// emulation thread finished its frame. log: the pacing log or null.
struct CycBetweenHost {
    void *user;
    void (*show)(void *user, double phase);
    int (*thread_done)(void *user);
    FILE *log;
};

// Schedules the pictures of the frame period starting at base: index 1 up
// to the last whose time lies half an interval or more before the period's
// end.
void cyc_between_schedule(CycBetween *b, uint64_t base, uint64_t period, uint64_t interval);

// Ends a schedule that is still pending: the pictures not shown count as
// dropped.
void cyc_between_end(CycBetween *b);

enum : uint64_t { CYC_BETWEEN_WHILE_THREAD = ~(uint64_t)0 };

// Shows the pending pictures at their times until deadline. A picture that
// cannot start before the deadline is left pending (" [N later]": the next
// frame then runs on the emulation thread while the rest is shown). With
// CYC_BETWEEN_WHILE_THREAD the pictures go on while the emulation thread
// runs and stop (" [N dropped]") once it is done, but for a picture already
// due and one that can end by the cutoff. A picture is never
// shown late: one that cannot start before the next picture's time is
// dropped (" [N missed]") and the presenter goes on with the next.
void cyc_pacing_present_between(const CycPacing *p, CycBetween *b, uint64_t deadline, const CycBetweenHost *h);
