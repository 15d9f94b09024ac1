// The camera smoother against tables worked step by step apart from the
// code (smoother_tables.py beside this file prints them), and the property
// the renderer relies on: the drawn coordinate never passes the game's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sk2_module.h"

namespace
{

// One call of the smoother: the step fed in and the state expected after it. Within a table each
// smoothed value is the previous row's smoothed plus its velocity, so the velocity of a row is the
// movement still to be drawn.
struct Row {
    int step;
    double velocity, smoothed;
};

// Gentle velocity is the mean of the last eight steps: 1, 2, 1, 1 after rest give 1/8, 3/8, 4/8
// and 5/8. After the walk the eight zeros empty the window and the camera arrives at 33, the sum
// of the steps.
const Row GENTLE_WALK[] = {
    {0, 0.0, 0.0},     {1, 0.125, 0.0},    {2, 0.375, 0.125}, {1, 0.5, 0.5},      {1, 0.625, 1.0},   {2, 0.875, 1.625},
    {1, 1.0, 2.5},     {2, 1.25, 3.5},     {1, 1.375, 4.75},  {1, 1.375, 6.125},  {2, 1.375, 7.5},   {1, 1.375, 8.875},
    {1, 1.375, 10.25}, {2, 1.375, 11.625}, {1, 1.375, 13.0},  {2, 1.375, 14.375}, {1, 1.375, 15.75}, {1, 1.375, 17.125},
    {2, 1.375, 18.5},  {1, 1.375, 19.875}, {1, 1.375, 21.25}, {2, 1.375, 22.625}, {1, 1.375, 24.0},  {2, 1.375, 25.375},
    {1, 1.375, 26.75}, {0, 1.25, 28.125},  {0, 1.0, 29.375},  {0, 0.875, 30.375}, {0, 0.75, 31.25},  {0, 0.5, 32.0},
    {0, 0.375, 32.5},  {0, 0.125, 32.875}, {0, 0.0, 33.0},    {0, 0.0, 33.0},     {0, 0.0, 33.0},    {0, 0.0, 33.0},
    {0, 0.0, 33.0}};
// The velocity may not exceed the lag. In the fifth row the target is 5 and smoothed is
// 3.88578125, so the velocity is the remaining 1.11421875 and the next row stands at exactly 5.
const Row QUICK_WALK[] = {{0, 0.0, 0.0},
                          {1, 1.0, 0.0},
                          {2, 1.521875, 1.0},
                          {1, 1.3639062499999999, 2.521875},
                          {1, 1.11421875, 3.88578125},
                          {2, 1.575, 5.0},
                          {1, 1.2762499999999999, 6.575},
                          {2, 1.5973125, 7.85125},
                          {1, 1.5077156250000001, 9.4485625},
                          {1, 1.043721875000001, 10.956278124999999},
                          {2, 1.575, 12.0},
                          {1, 1.27625, 13.575},
                          {1, 1.1487499999999997, 14.85125},
                          {2, 1.575, 16.0},
                          {1, 1.27625, 17.575},
                          {2, 1.5973125, 18.85125},
                          {1, 1.507715625, 20.4485625},
                          {0, 0.043721874999999244, 21.956278125},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0},
                          {0, 0.0, 22.0}};
// With the camera switch off the velocity equals the whole lag of 3 at once, and it drops to 0 in
// the same call in which the steps stop, at 12.
const Row QUICK_SPRITE[] = {{3, 3.0, 0.0},  {3, 3.0, 3.0},  {3, 3.0, 6.0},  {3, 3.0, 9.0},
                            {0, 0.0, 12.0}, {0, 0.0, 12.0}, {0, 0.0, 12.0}, {0, 0.0, 12.0}};
// With the camera switch on a first step of 3 isn't followed at once: the velocity starts at 1.
// After the stop the last 2 pixels are spread over two calls, about 1.737 and 0.263.
const Row FAST_BRAKE[] = {{0, 0.0, 0.0},
                          {3, 1.0, 0.0},
                          {4, 2.333333333333333, 1.0},
                          {5, 5.666666666666668, 3.333333333333333},
                          {6, 7.0, 9.0},
                          {6, 6.0, 16.0},
                          {0, 1.7370341836426597, 22.0},
                          {0, 0.2629658163573403, 23.73703418364266},
                          {0, 0.0, 24.0},
                          {0, 0.0, 24.0},
                          {0, 0.0, 24.0},
                          {0, 0.0, 24.0}};
// A jump of 4 every third frame is spread out: until the jumps stop the velocity stays between
// about 1.06 and 1.51 instead of going 4, 0, 0. The last call takes up the remainder and ends on
// 12.
const Row STEPS_EVERY_FEW[] = {{0, 0.0, 0.0},
                               {4, 1.3333333333333333, 0.0},
                               {0, 1.25, 1.3333333333333333},
                               {0, 1.0625, 2.583333333333333},
                               {4, 1.451388888888889, 3.645833333333333},
                               {0, 1.2854166666666667, 5.097222222222222},
                               {0, 1.0926041666666666, 6.382638888888889},
                               {4, 1.5082523148148148, 7.475243055555556},
                               {0, 1.3024756944444444, 8.98349537037037},
                               {0, 1.1071043402777778, 10.285971064814815},
                               {0, 0.606924594907408, 11.393075405092592},
                               {0, 0.0, 12.0},
                               {0, 0.0, 12.0}};

struct Table {
    const char *name;
    int easing, camera;
    const Row *rows;
    size_t count;
};

// Takes the name for the report from the array's own name and the row count from sizeof, so it
// works with a real array and not with a pointer to one.
#define TABLE(name, e, k)                                                                                              \
    {                                                                                                                  \
#name, e, k, name, sizeof name / sizeof name[0]                                                                \
    }
const Table TABLES[] = {
    TABLE(GENTLE_WALK, 1, 1), TABLE(QUICK_WALK, 0, 1),      TABLE(QUICK_SPRITE, 0, 0),
    TABLE(FAST_BRAKE, 0, 1),  TABLE(STEPS_EVERY_FEW, 0, 1),
};

// sk2_smooth is global, and the destructor clears it even when a failed ASSERT leaves the test
// early. It sets both switches to 0 and doesn't restore earlier values, so two guards must not
// overlap.
struct SwitchesGuard {
    SwitchesGuard(int easing, int camera)
    {
        sk2_smooth = {(uint8_t)easing, (uint8_t)camera};
    }
    ~SwitchesGuard()
    {
        sk2_smooth = {0, 0};
    }
};

TEST(Sk2Smoother, TablesWorkedFromTheSteps)
{
    for (const Table &t : TABLES) {
        SwitchesGuard g(t.easing, t.camera);
        Sk2Smoother s = {};
        for (size_t i = 0; i < t.count; i++) {
            sk2_camera_smooth_step(&s, 0, t.rows[i].step);
            // Exact: the same operations in the same order give the same doubles.
            EXPECT_EQ(t.rows[i].velocity, s.velocity) << t.name << " step " << i;
            EXPECT_EQ(t.rows[i].smoothed, s.smoothed) << t.name << " step " << i;
        }
    }
}

// The walk in the game's rhythm, Gentle: from the eighth step on exactly
// 1.375 pixels per frame for as long as the walk lasts, and the stop ends
// exactly on the target.
TEST(Sk2Smoother, GentleWalkSettlesAndStopsOnTheTarget)
{
    SwitchesGuard g(1, 1);
    // The eight steps add up to 11, and because the pattern repeats so do any eight in a row: 11 /
    // 8 = 1.375.
    const int rhythm[8] = {1, 2, 1, 1, 2, 1, 2, 1};
    Sk2Smoother s = {};
    // A first call with 0 starts the history at rest. Starting directly with a moving step would
    // fill it as if the walk were already under way, as FirstStepAndReset shows.
    sk2_camera_smooth_step(&s, 0, 0);
    for (int i = 0; i < 80; i++) {
        sk2_camera_smooth_step(&s, 0, rhythm[i % 8]);
        // At i = 7 the last resting zero has left the window of eight. Ten rounds of 11 pixels
        // then give the target of 110 checked below.
        if (i >= 7)
            ASSERT_EQ(1.375, s.velocity) << "step " << i;
        else
            ASSERT_LT(s.velocity, 1.375) << "step " << i;
    }
    for (int i = 0; i < 12; i++)
        sk2_camera_smooth_step(&s, 0, 0);
    EXPECT_EQ(110.0, s.target);
    EXPECT_EQ(s.target, s.smoothed);
    EXPECT_EQ(0.0, s.velocity);
}

// Quick keeps up from the first step (the whole lag), Gentle an eighth.
TEST(Sk2Smoother, QuickStartsAtFullSpeed)
{
    for (int easing : {0, 1}) {
        for (int camera : {0, 1}) {
            SwitchesGuard g(easing, camera);
            Sk2Smoother s = {};
            sk2_camera_smooth_step(&s, 0, 0);
            sk2_camera_smooth_step(&s, 0, 1);
            EXPECT_EQ(easing ? 0.125 : 1.0, s.velocity) << easing << camera;
            // On the first step out of a rest Quick puts a typical walking speed into the history,
            // where Gentle keeps the resting 0.
            EXPECT_EQ(easing ? 0.0 : 1.375, s.history[0]) << easing << camera;
        }
    }
    // A learned speed takes the place of 1.375 after a rest.
    SwitchesGuard g(0, 0);
    Sk2Smoother s = {};
    // Four steps of 2 teach the typical speed, and the rest that follows doesn't erase it. The
    // next step of 1 must then find 2 in the history and not 1.375.
    for (int x : {2, 2, 2, 2, 0, 0, 0, 0, 0, 0})
        sk2_camera_smooth_step(&s, 0, x);
    EXPECT_EQ(2.0, s.typical);
    sk2_camera_smooth_step(&s, 0, 1);
    EXPECT_EQ(2.0, s.history[0]);
}

TEST(Sk2Smoother, FirstStepAndReset)
{
    {
        SwitchesGuard g(1, 1);
        Sk2Smoother s = {};
        sk2_camera_smooth_step(&s, 0, 2);
        EXPECT_EQ(-7.0, s.smoothed); // 3.5 steps behind at steady speed
        EXPECT_EQ(2.0, s.target);
        // The average (2) would leave it 7 behind; the lead limit allows 6.
        EXPECT_EQ(3.0, s.velocity);
    }
    {
        SwitchesGuard g(0, 0);
        Sk2Smoother s = {};
        sk2_camera_smooth_step(&s, 0, -5);
        EXPECT_EQ(-5.0, s.history[0]);
        sk2_camera_smooth_step(&s, 0, -5);
        // Set by hand to tell the learned speed apart from the rest of the state: the reset clears
        // positions, velocity and history but keeps this, and the smoother stays initialised.
        s.typical = 3;
        sk2_camera_smooth_step(&s, 1, 7); // the step is dropped
        EXPECT_EQ(1, s.initialised);
        EXPECT_EQ(0.0, s.target);
        EXPECT_EQ(0.0, s.smoothed);
        EXPECT_EQ(0.0, s.velocity);
        EXPECT_EQ(0.0, s.history[7]);
        EXPECT_EQ(3.0, s.typical);
    }
    Sk2Smoother s = {};
    EXPECT_EQ(0.0, sk2_smoother_offset(&s, 0.5));
    s.initialised = 1;
    // Unlimited, the offset would be 20 - 0.5 * 1 = 19.5; it is held to 8. The second case, -3 +
    // 0.5 * 2 = -2, lies within the limit and comes out unchanged.
    s.target = 20;
    s.velocity = 1;
    EXPECT_EQ(8.0, sk2_smoother_offset(&s, 0.5));
    s.target = -3;
    s.velocity = -2;
    EXPECT_EQ(-2.0, sk2_smoother_offset(&s, 0.5));
}

// The offset at phases 0 to 0.999 keeps the sign of the lag and never
// exceeds it, whatever the steps.
void expect_never_passes(const Sk2Smoother &s, const char *what)
{
    const double lag = s.target - s.smoothed;
    for (double t : {0.0, 0.25, 0.5, 0.75, 0.999}) {
        // Worked out here without sk2_smoother_offset, whose limit of 8 could hide an overshoot.
        // With a lag of 2 and a velocity of 1.737, t = 0.999 leaves about 0.265, still on the same
        // side.
        const double off = s.target - (s.smoothed + t * s.velocity);
        ASSERT_TRUE(lag == 0 ? off == 0 : (off * lag >= 0 && std::fabs(off) <= std::fabs(lag)))
            << what << " t " << t << " lag " << lag << " offset " << off;
    }
}

TEST(Sk2Smoother, DrawnCameraNeverPassesTheGame)
{
    // The fixed seed makes each run draw the same steps, so a failure can be repeated.
    std::mt19937 rng(4711);
    for (int run = 0; run < 400; run++) {
        // The two low bits of run select the switches and run % 5 the kind of movement. Four and
        // five share no factor, so the 400 runs cover each of the 20 pairs 20 times.
        SwitchesGuard g(run & 1, (run >> 1) & 1);
        Sk2Smoother s = {};
        // Mixes of rests, walks, bursts, steps every few frames and reversals.
        const int kind = run % 5;
        for (int i = 0; i < 200; i++) {
            int x;
            switch (kind) {
            case 0: x = (int)(rng() % 25) - 12; break;
            case 1: x = rng() % 4 == 0 ? 0 : (int)(rng() % 3) * ((i / 20) % 2 ? 1 : -1); break;
            case 2: x = i % ((int)(rng() % 5) + 1) == 0 ? (int)(rng() % 9) - 4 : 0; break;
            case 3: x = (int)(rng() % 17) - 8; break;
            default: x = rng() % 3 == 0 ? (int)(rng() % 41) - 20 : 0; break;
            }
            // About one call in 97 is a reset, so the property is also checked right after the
            // state is cleared in the middle of a movement.
            sk2_camera_smooth_step(&s, rng() % 97 == 0, x);
            expect_never_passes(s, "random");
        }
    }
}

} // namespace
