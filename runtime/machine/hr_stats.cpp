#include "hr_stats.h"

void cyc_hr_init(void) {}
void cyc_hr_count_pc(uint16_t) {}
void cyc_hr_enter_interrupt(uint16_t) {}
void cyc_hr_leave_interrupt(void) {}
