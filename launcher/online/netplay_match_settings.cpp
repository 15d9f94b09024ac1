// The host's match settings: input delay D and input prediction P, set by
// hand in Lobby Settings or worked out from the peers' latency at PLAY.
#include "netplay_room.h"

int netplay_clamp_input_delay(int frames)
{
    return frames < NETPLAY_DELAY_MIN ? NETPLAY_DELAY_MIN : frames > NETPLAY_DELAY_MAX ? NETPLAY_DELAY_MAX : frames;
}

int netplay_clamp_input_prediction(int frames)
{
    return frames < NETPLAY_PREDICTION_MIN   ? NETPLAY_PREDICTION_MIN
           : frames > NETPLAY_PREDICTION_MAX ? NETPLAY_PREDICTION_MAX
                                             : frames;
}

int netplay_auto_input_delay(int rtt_ms, int rollback)
{
    if (rollback) {
        static const struct {
            int below_ms, frames;
        } steps[] = {{50, 4}, {80, 5}, {120, 7}, {160, 8}, {200, 9}};
        for (const auto &s : steps)
            if (rtt_ms < s.below_ms)
                return s.frames;
        return 10;
    }
    // Delay-sync: one frame per 33 ms of round trip plus a 3-frame pad.
    if (rtt_ms <= 0)
        return 4;
    const int d = (rtt_ms + 32) / 33 + 3;
    return d > NETPLAY_DELAY_MAX ? NETPLAY_DELAY_MAX : d;
}

int netplay_auto_input_prediction(int delay)
{
    if (delay < 2)
        return 6;
    const int p = delay + 4;
    return p > NETPLAY_PREDICTION_MAX ? NETPLAY_PREDICTION_MAX : p;
}
