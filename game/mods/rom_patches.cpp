#include "cyc_mods.h"

uint32_t cyc_mod_rom_patch_count(void)
{
    return cyc_mod_runtime.rom_patch_count;
}
