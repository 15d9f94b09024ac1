// Frame pacing on a fake clock: a counter at 1 MHz that the waits move.
#include <gtest/gtest.h>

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

} // namespace
