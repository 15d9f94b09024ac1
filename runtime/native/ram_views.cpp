// This program's build holds no RAM code views: no lookup ever finds one.
#include "cyc_native.h"

void cyc_ramview_reset(void) {}

int cyc_ramview_find(uint16_t)
{
    return -1;
}

void cyc_ramview_run(int) {}

void cyc_ramview_end_frame(void) {}
