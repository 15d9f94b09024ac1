// Sprite tracking (filled in below).
#include "sk2_module.h"

static Sk2Tracking tracking;

const Sk2Tracking *sk2_tracking_view(void)
{
    return &tracking;
}

void sk2_tracking_reset(void)
{
    tracking.track_count = 0;
    tracking.ghost_count = 0;
    for (Sk2Track &t : tracking.tracks) {
        t.sx = {};
        t.sy = {};
    }
}
