// The camera smoother: one coordinate that follows the game's steps with a
// lag, so a picture between two game frames can place it. Invariant: after
// every call the velocity has the sign of the lag (target - smoothed) and
// never exceeds it, so the drawn coordinate never passes the game's.
// Doubles throughout; the module is built without contraction so the
// results are the same on every machine.
#include <cmath>

#include "sk2_module.h"

Sk2SmoothSwitches sk2_smooth;

static const double QUICK_START = 1.375; // the game's 8-frame walk: 11 pixels
static const double MAX_ACCEL = 4.0 / 3.0;

static double sign_of(double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

static double clamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static void fill_history(Sk2Smoother *s, double value)
{
    for (double &h : s->history)
        h = value;
}

static double mean_newest(const Sk2Smoother *s, int count)
{
    double sum = 0;
    for (int i = 8 - count; i < 8; i++)
        sum += s->history[i];
    return sum / count;
}

static bool history_zero(const Sk2Smoother *s)
{
    for (double h : s->history)
        if (h != 0)
            return false;
    return true;
}

// Quick mode's starting speed for a step x.
static double start_speed(double x, double typical)
{
    if (typical > 0)
        return typical;
    return std::fabs(x) <= 2 ? QUICK_START : std::fabs(x);
}

// v for a camera moving in steps every few frames: the lag spread over the
// frames until the next step is due.
static double spread(double lag, int gap, int age)
{
    const int frames = gap - age;
    return frames <= 0 ? lag : lag / frames;
}

void sk2_camera_smooth_step(Sk2Smoother *s, int reset, double x)
{
    const bool easing = sk2_smooth.easing, camera = sk2_smooth.camera;
    if (reset) {
        s->target = s->smoothed = s->velocity = 0;
        fill_history(s, 0);
        s->initialised = 1;
        return;
    }
    const double previous_v = s->velocity;
    if (!s->initialised) {
        s->target = s->smoothed = 0;
        fill_history(s, 0);
        if (x != 0 && easing) {
            fill_history(s, x);
            s->smoothed = -3.5 * x; // the 8-frame average's lag at steady speed
        } else if (x != 0) {
            fill_history(s, sign_of(x) * (std::fabs(x) <= 2 ? QUICK_START : std::fabs(x)));
        }
        s->initialised = 1;
    } else {
        s->smoothed += s->velocity;
        const bool at_rest = std::fabs(s->target - s->smoothed) < 0.01 && history_zero(s);
        if (!easing && at_rest && x != 0 && (!camera || std::fabs(x) < 3))
            fill_history(s, sign_of(x) * start_speed(x, s->typical));
    }

    s->target += x;
    for (int i = 0; i < 7; i++)
        s->history[i] = s->history[i + 1];
    s->history[7] = x;

    const double average = easing ? mean_newest(s, 8) : mean_newest(s, 4);
    bool steady = x != 0;
    for (int i = 4; i < 8 && steady; i++)
        steady = sign_of(s->history[i]) == sign_of(x);
    if (steady)
        s->typical = std::fabs(mean_newest(s, 4));

    const double lag = s->target - s->smoothed;
    double v = easing ? average : average + (lag - average) * 0.15;

    const double before = s->history[6];
    if (camera && (std::fabs(x) >= 3 || std::fabs(previous_v) >= 2.5)) {
        int newest = -1, older = -1;
        for (int i = 7; i >= 0; i--) {
            if (s->history[i] == 0)
                continue;
            if (newest < 0) {
                newest = i;
            } else {
                older = i;
                break;
            }
        }
        const int age = 7 - newest;
        const double accelerate = previous_v + clamp(x - previous_v, -MAX_ACCEL, MAX_ACCEL);
        if (x != 0 && before != 0)
            v = accelerate;
        else if (newest >= 0 && older >= 0 && age < 6 && newest - older > 1 && newest - older < 7)
            v = spread(lag, newest - older, age);
        else if (newest >= 0 && older < 0 && age < 6)
            v = spread(lag, 3, age);
        else if (x != 0)
            v = accelerate;
        else // braking at 4/3 pixels per frame per frame stops on the target
            v = sign_of(lag) * std::fmin((std::sqrt(std::fabs(lag) * 32 / 3 + 16.0 / 9) - MAX_ACCEL) / 2,
                                         std::fabs(previous_v) + MAX_ACCEL);
    }

    // Never past the game's coordinate.
    if (lag > 0)
        v = clamp(v, 0, lag);
    else if (lag < 0)
        v = clamp(v, lag, 0);
    else
        v = 0;
    const double rest = lag - v;

    double lead;
    if (x != 0 && before != 0 && sign_of(x) == sign_of(before))
        lead = 8 - std::fabs(x);
    else
        lead = 8 - std::fmin(std::fabs(mean_newest(s, 6)), std::fabs(mean_newest(s, 4)));
    if (lead < 0)
        lead = 0;
    if (rest > lead)
        v = lag - lead;
    else if (rest < -lead)
        v = lag + lead;
    s->velocity = v;
}

double sk2_smoother_offset(const Sk2Smoother *s, double t)
{
    if (!s->initialised)
        return 0;
    return clamp(s->target - (s->smoothed + t * s->velocity), -8, 8);
}
