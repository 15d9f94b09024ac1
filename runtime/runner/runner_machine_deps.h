// Machine facade calls the runner makes. The machine library provides them;
// the runner only declares them here.
#pragma once

#include <cstddef>
#include <cstdint>

size_t cyc_machine_battery_size(uint32_t slot);
int cyc_machine_battery_save(uint32_t slot, uint8_t *dst, size_t size);
int cyc_machine_battery_load(uint32_t slot, const uint8_t *src, size_t size);
