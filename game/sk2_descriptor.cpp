// The module's descriptor. This file holds nothing else: the runtime finds
// the module through cyc_game_module_descriptor alone, and a program built
// without the module never pulls this unit out of the game library.
#include "sk2_module.h"

CycGameModule *cyc_game_module_descriptor(void);

CycGameModule *cyc_game_module_descriptor(void)
{
    return &sk2_module;
}
