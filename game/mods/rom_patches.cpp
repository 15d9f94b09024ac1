#include "cyc_mods.h"

const CycRomPatch *cyc_mod_rom_patches;
uint32_t cyc_mod_rom_patches_used;

uint32_t cyc_mod_rom_patch_count(void)
{
    return cyc_mod_rom_patches_used;
}
