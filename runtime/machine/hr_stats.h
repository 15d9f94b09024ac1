// Hot-path statistics entry points called by the CPU. The counters are not
// collected yet: the calls are the places where they will be taken.
#pragma once
#include <cstdint>

void cyc_hr_init(void);
void cyc_hr_count_pc(uint16_t pc);
void cyc_hr_enter_interrupt(uint16_t vector);
void cyc_hr_leave_interrupt(void);
