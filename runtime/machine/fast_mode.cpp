// Fast-mode credit entry points. Credit is not granted yet: every access
// takes a full cycle, intervals stay empty and closing one only clears the
// credit fields.
#include "bus.h"
#include "cpu.h"

void cyc_bus_update_fast_mode(void)
{
    cyc_cpu.fast_ram = cyc_hw.ram;
    cyc_cpu.fast_mode = 0;
}

void cyc_bus_flush_interval_site(uint32_t)
{
    cyc_cpu.fast_credit = 0;
    cyc_cpu.fast_spent = 0;
}

void cyc_bus_sync(void)
{
    cyc_bus_flush_interval_site(0);
}

void cyc_bus_sync_leave_fast(void)
{
    cyc_bus_sync();
    cyc_cpu.fast_mode = 0;
}

bool cyc_bus_interval_begin(void)
{
    cyc_bus_sync();
    cyc_cpu.last_driven = cyc_hw.data_driven;
    return false;
}
