// Expansion sound of the boards: MMC5 pulses and PCM, VRC6, VRC7 FM, Namco
// 163, Sunsoft 5B. Not built yet: no board with expansion sound loads, and
// the per-cycle clock and the mix reach this file once one does.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_sound_clock(void) {}

double cart_sound_level(void)
{
    return 0.0;
}
