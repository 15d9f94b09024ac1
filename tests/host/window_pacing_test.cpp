// Frame pacing on a fake clock: a counter at 1 MHz that the waits move.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "window_pacing.h"

namespace
{

struct FakeClock {
    uint64_t now = 1000000;
    uint64_t reads = 0;
    std::vector<uint64_t> sleeps_ns;
    std::vector<uint32_t> delays_ms;
};

uint64_t fake_counter(void *u)
{
    FakeClock *c = (FakeClock *)u;
    c->reads++;
    return c->now++; // every read moves the clock by a microsecond (a spin)
}
uint64_t fake_frequency(void *)
{
    return 1000000;
}
void fake_sleep(void *u, uint64_t ns)
{
    FakeClock *c = (FakeClock *)u;
    c->sleeps_ns.push_back(ns);
    c->now += ns / 1000;
}
void fake_delay(void *u, uint32_t ms)
{
    FakeClock *c = (FakeClock *)u;
    c->delays_ms.push_back(ms);
    c->now += ms * 1000ull;
}

struct Paced {
    FakeClock clock;
    CycPacing p;
    explicit Paced(double seconds = 0.01)
    {
        const CycPacingClock c = {&clock, fake_counter, fake_frequency, fake_sleep, fake_delay};
        cyc_pacing_init(&p, &c, seconds);
    }
};

TEST(WindowPacing, DerivedValues)
{
    Paced t(1.0 / 60.0988);
    EXPECT_EQ(16639u, t.p.period);
    EXPECT_EQ(250000u, t.p.resync);
    EXPECT_EQ(50u, t.p.spin_margin);
    EXPECT_EQ(16639u - 200u, t.p.present_step);
}

// An early pass sleeps for the bulk, spins the last 50 us, and the next
// deadline is one period after the last.
TEST(WindowPacing, EarlyPassSleepsToTheDeadline)
{
    Paced t; // 10 ms
    const uint64_t base = t.p.base;
    t.clock.now = base + 3000; // 3 ms of work
    cyc_pacing_wait(&t.p, 0);
    ASSERT_EQ(1u, t.clock.sleeps_ns.size());
    EXPECT_EQ((10000u - 3000u - 50u) * 1000u, t.clock.sleeps_ns[0]);
    EXPECT_GE(t.clock.now, base + 10000);
    EXPECT_LE(t.clock.now, base + 10000 + 2);
    EXPECT_EQ(base + 10000, t.p.base);
}

TEST(WindowPacing, LatePassesKeepTheScheduleUntilAQuarterSecond)
{
    struct Case {
        uint64_t late; // past the deadline
        bool resync;
    };
    for (const Case c : {Case{1000, false}, Case{249999, false}, Case{250002, true}}) {
        Paced t;
        const uint64_t deadline = t.p.base + t.p.period;
        t.clock.now = deadline + c.late;
        cyc_pacing_wait(&t.p, 0);
        SCOPED_TRACE(c.late);
        EXPECT_TRUE(t.clock.sleeps_ns.empty());
        // Catch-up: the next deadline stays on the grid, so the following
        // passes run without waiting until the schedule is met again.
        EXPECT_EQ(c.resync ? deadline + c.late : deadline, t.p.base);
    }
}

TEST(WindowPacing, FastPassTakesNowWithoutWaiting)
{
    Paced t;
    t.clock.now = t.p.base + 100;
    cyc_pacing_wait(&t.p, 1);
    EXPECT_TRUE(t.clock.sleeps_ns.empty());
    EXPECT_EQ(t.p.base, t.clock.now - 1);
}

TEST(WindowPacing, PresentingRules)
{
    Paced t;
    CycPacing &p = t.p;
    const uint64_t P = p.period;
    p.base = 100 * P;
    struct Case {
        const char *what;
        uint64_t now, last_present;
        int fast, vsync, fixed, paused;
        int present;
    };
    const Case cases[] = {
        {"normal pass", p.base + 10, p.base - 5, 0, 0, 0, 0, 1},
        {"fast, first present", p.base, 0, 1, 0, 0, 0, 1},
        {"fast, within a period", p.base + 10, p.base - P + 11, 1, 0, 0, 0, 0},
        {"fast, a period passed", p.base + 10, p.base + 10 - P, 1, 0, 0, 0, 1},
        {"fast under vsync that cannot be turned off", p.base + 10, 0, 1, 1, 1, 0, 0},
        {"vsync, a period late, shown recently", p.base + P, p.base - P, 0, 1, 0, 0, 0},
        {"vsync, a period late, nothing for 6 periods", p.base + P, p.base + P - 6 * P, 0, 1, 0, 0, 1},
        {"vsync, a period late, paused", p.base + P, p.base - P, 0, 1, 0, 1, 1},
        {"vsync, on time", p.base + P - 1, p.base - P, 0, 1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        p.last_present = c.last_present;
        EXPECT_EQ(c.present, cyc_pacing_should_present(&p, c.now, c.fast, c.vsync, c.fixed, c.paused)) << c.what;
    }
}

TEST(WindowPacing, MillisecondWaitsSleepOneLessAndSpin)
{
    Paced t;
    const uint64_t target = t.clock.now + 5500;
    cyc_pacing_wait_ms(&t.p, target);
    ASSERT_EQ(1u, t.clock.delays_ms.size());
    EXPECT_EQ(4u, t.clock.delays_ms[0]);
    EXPECT_GE(t.clock.now, target);
}

// In-between pictures on the fake clock: a 10 ms period and 400 pictures a
// second (an interval of 2.5 ms). show() records each picture's phase and
// start and takes show_us; thread_done() reports done after done_after
// pictures while the thread runs.
struct Between {
    Paced t;
    CycBetween b = {};
    std::vector<double> phases;
    std::vector<uint64_t> starts;
    uint64_t show_us = 100;
    size_t done_after = 1000;
    char text[4096] = {};
    FILE *log = fmemopen(text, sizeof text - 1, "w");
    ~Between()
    {
        fclose(log);
    }
    static void show(void *u, double phase)
    {
        Between *s = (Between *)u;
        s->phases.push_back(phase);
        s->starts.push_back(s->t.clock.now);
        s->t.clock.now += s->show_us;
    }
    static int thread_done(void *u)
    {
        Between *s = (Between *)u;
        return s->phases.size() >= s->done_after;
    }
    void run(uint64_t deadline)
    {
        const CycBetweenHost h = {this, show, thread_done, log};
        cyc_pacing_present_between(&t.p, &b, deadline, &h);
        fflush(log);
    }
    std::string logged() const
    {
        return text;
    }
};

TEST(WindowPacing, InBetweenPicturesAtTheirTimes)
{
    Between s;
    const uint64_t base = s.t.p.base;
    cyc_between_schedule(&s.b, base, s.t.p.period, 2500);
    s.run(base + s.t.p.period);
    // 2.5, 5 and 7.5 ms into the frame; the fourth would fall on the next.
    ASSERT_EQ(3u, s.phases.size());
    EXPECT_DOUBLE_EQ(0.25, s.phases[0]);
    EXPECT_DOUBLE_EQ(0.5, s.phases[1]);
    EXPECT_DOUBLE_EQ(0.75, s.phases[2]);
    // The first waits for its time; the later ones start early by the
    // average time a present takes.
    EXPECT_GE(s.starts[0], base + 2500);
    EXPECT_LE(s.starts[0], base + 2500 + 2);
    EXPECT_LE(s.starts[1], base + 5000 - 100 + 2);
    EXPECT_GE(s.starts[1], base + 5000 - 100);
    EXPECT_EQ(0, s.b.pending);
    EXPECT_EQ(3u, s.b.asked);
    EXPECT_EQ(3u, s.b.shown);
    EXPECT_EQ(0u, s.b.dropped);
    EXPECT_NEAR(100.0, (double)s.b.lead, 2.0); // each read of the fake counter is a microsecond
    EXPECT_EQ(0u, s.logged().find(" [1 at +2.50 shown +2.60] [2 at +4.90 shown +5.00] [3 at +7.40 shown +7.50]"))
        << s.logged();
}

// Pictures whose times lie past the deadline stay pending ("later"); shown
// while the thread runs the next frame, they stop as soon as it is done
// ("dropped"). The schedule starts 3 ms into the frame (its last present).
TEST(WindowPacing, LatePicturesGoOnWhileTheThreadRunsAndStopWhenItIsDone)
{
    for (const size_t done_after : {4, 3}) {
        Between s;
        const uint64_t frame = s.t.p.base;
        cyc_between_schedule(&s.b, frame + 3000, s.t.p.period, 2000); // 5, 7, 9 and 11 ms into the frame
        ASSERT_EQ(4u, s.b.asked);
        s.run(frame + s.t.p.period);
        ASSERT_EQ(3u, s.phases.size());
        EXPECT_EQ(1, s.b.pending);
        EXPECT_EQ(4u, s.b.index);
        EXPECT_NE(std::string::npos, s.logged().find(" [4 later]")) << s.logged();

        s.done_after = done_after; // the thread is done once that many pictures were shown
        s.run(CYC_BETWEEN_WHILE_THREAD);
        EXPECT_EQ(0, s.b.pending);
        EXPECT_EQ(4u, s.b.shown + s.b.dropped);
        if (done_after == 4) {
            // Shown at its own time, after the deadline.
            ASSERT_EQ(4u, s.phases.size());
            EXPECT_DOUBLE_EQ(0.8, s.phases[3]);
            EXPECT_GE(s.starts[3], frame + 11000 - s.b.lead - 2);
            EXPECT_EQ(0u, s.b.dropped);
        } else {
            EXPECT_EQ(3u, s.phases.size());
            EXPECT_EQ(1u, s.b.dropped);
            EXPECT_NE(std::string::npos, s.logged().find(" [4 later] [4 dropped]")) << s.logged();
        }
    }
}

// Once the thread is done, a picture still goes when it is due already or
// when it can end by the cutoff (the latest time that leaves the new
// frame's own work before its present); the others are dropped.
TEST(WindowPacing, AfterTheThreadPicturesGoOnThatEndByTheCutoff)
{
    struct Case {
        uint64_t at;     // the clock when the thread's frame is handed on, after the frame start
        uint64_t cutoff; // after the frame start, 0 none
        size_t shown;    // of pictures 3 and 4 (9 and 11 ms, less the lead)
    } cases[] = {
        {8000, 0, 0},     // 3 is not due yet: dropped with 4
        {8950, 0, 1},     // 3 is due: shown, then 4 is dropped
        {8000, 10950, 1}, // 3 ends by the cutoff, 4 does not
        {8000, 11000, 2}, // both end by it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << " cutoff " << c.cutoff);
        Between s;
        const uint64_t frame = s.t.p.base;
        cyc_between_schedule(&s.b, frame + 3000, s.t.p.period, 2000); // 5, 7, 9 and 11 ms into the frame
        s.b.index = 3;
        s.b.lead = 100;
        s.b.cutoff = c.cutoff ? frame + c.cutoff : 0;
        s.t.clock.now = frame + c.at;
        s.done_after = 0; // done from the start
        s.run(CYC_BETWEEN_WHILE_THREAD);
        EXPECT_EQ(c.shown, s.phases.size());
        EXPECT_EQ(c.shown, s.b.shown);
        EXPECT_EQ(2 - c.shown, s.b.dropped);
        EXPECT_EQ(0, s.b.pending);
        for (size_t i = 0; i < s.starts.size(); i++)
            EXPECT_GE(s.starts[i], frame + 9000 + 2000 * i - 100 - 2);
        const char *last = c.shown == 2 ? "[4 at" : c.shown ? "[4 dropped]" : "[3 dropped]";
        EXPECT_NE(std::string::npos, s.logged().find(last)) << s.logged();
    }
}

// A picture is never shown late: one that cannot be shown before the next
// picture is due is dropped ("missed"), and the next one keeps its time.
// A schedule ended while pending drops what it has not shown.
TEST(WindowPacing, PicturesWhoseTimePassedAreDroppedNotShownLate)
{
    Between s;
    const uint64_t base = s.t.p.base;
    s.show_us = 6000;
    cyc_between_schedule(&s.b, base, s.t.p.period, 2000); // 2, 4, 6 and 8 ms
    s.run(base + s.t.p.period);
    // Picture 1 ends at 8 ms: 2 and 3 are over, 4 is due.
    ASSERT_EQ(2u, s.phases.size());
    EXPECT_DOUBLE_EQ(0.2, s.phases[0]);
    EXPECT_DOUBLE_EQ(0.8, s.phases[1]);
    EXPECT_EQ(0, s.b.pending);
    EXPECT_EQ(4u, s.b.asked);
    EXPECT_EQ(2u, s.b.shown);
    EXPECT_EQ(2u, s.b.dropped);
    EXPECT_NE(std::string::npos, s.logged().find("] [2 missed] [3 missed] [4 at +8.0")) << s.logged();

    Between ended;
    cyc_between_schedule(&ended.b, ended.t.p.base, ended.t.p.period, 2000);
    cyc_between_end(&ended.b);
    EXPECT_EQ(0, ended.b.pending);
    EXPECT_EQ(4u, ended.b.dropped);
    EXPECT_TRUE(ended.phases.empty());
}

TEST(WindowPacing, NoPicturesWithoutAnInterval)
{
    Between s;
    cyc_between_schedule(&s.b, s.t.p.base, s.t.p.period, 0);
    s.run(s.t.p.base + s.t.p.period);
    EXPECT_TRUE(s.phases.empty());
}

// With in-between pictures on, a present waits for its target: the last
// present plus the period less 0.2 ms, capped at 4/5 of the frame.
TEST(WindowPacing, PresentTargetKeepsAnEvenRhythm)
{
    Paced t; // P = 10000, step 9800
    CycPacing &p = t.p;
    uint64_t target = 0;
    // The first present goes at once and sets the target.
    cyc_pacing_present_target_wait(&p, &target, 1);
    EXPECT_TRUE(t.clock.delays_ms.empty());
    const uint64_t start = t.clock.now;
    cyc_pacing_present_target_next(&p, &target, 1, start);
    EXPECT_EQ(start + 9800, target);

    // Next frame: the target is capped at base + 8 ms; more than half a
    // period ahead it is not waited for, less it is.
    p.base = start + 1000;
    t.clock.now = p.base + 2000;
    cyc_pacing_present_target_wait(&p, &target, 1);
    EXPECT_EQ(p.base + 8000, target);
    EXPECT_LT(t.clock.now, p.base + 2010);
    t.clock.now = p.base + 4000;
    cyc_pacing_present_target_wait(&p, &target, 1);
    EXPECT_GE(t.clock.now, p.base + 8000);
    // Off (vsync, paused or fast): no wait and no target.
    cyc_pacing_present_target_next(&p, &target, 0, t.clock.now);
    EXPECT_EQ(0u, target);
}

} // namespace
