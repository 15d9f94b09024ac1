// Battery slots of a pretend cartridge, standing in for the machine facade.
// Weak, so that the real facade wins once the machine library provides it.
#include "fake_machine_battery.h"

#include <cstring>

std::vector<uint8_t> fake_battery[2];
int fake_battery_refuse_load;
int fake_battery_refuse_save;

__attribute__((weak)) size_t cyc_machine_battery_size(uint32_t slot)
{
    return slot < 2 ? fake_battery[slot].size() : 0;
}

__attribute__((weak)) int cyc_machine_battery_save(uint32_t slot, uint8_t *dst, size_t size)
{
    if (fake_battery_refuse_save || slot >= 2 || size != fake_battery[slot].size())
        return 0;
    memcpy(dst, fake_battery[slot].data(), size);
    return 1;
}

__attribute__((weak)) int cyc_machine_battery_load(uint32_t slot, const uint8_t *src, size_t size)
{
    if (fake_battery_refuse_load || slot >= 2 || size != fake_battery[slot].size())
        return 0;
    memcpy(fake_battery[slot].data(), src, size);
    return 1;
}
