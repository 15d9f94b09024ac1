#pragma once

#include "runner_machine_deps.h"

#include <vector>

// Slot contents (size = slot size) and refusal switches of the fake facade.
extern std::vector<uint8_t> fake_battery[2];
extern int fake_battery_refuse_load;
extern int fake_battery_refuse_save;
