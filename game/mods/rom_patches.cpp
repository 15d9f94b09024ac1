// ROM byte patches: a table of at most 64 records, filled in order, that the
// bus applies to every ROM read while any exists (the first match wins). A
// CPU-address patch replaces whatever byte is mapped at $8000-$FFFF; a
// PRG-offset patch replaces one byte of the image while it still holds the
// compare value. The bus sees a null list while the table is empty.
#include <cstring>

#include "cyc_cart.h"
#include "cyc_mods.h"

static CycRomPatch table[CYC_MOD_MAX_ROM_PATCHES];
static uint32_t used;

static void publish(void)
{
    cyc_mod_runtime.rom_patch_count = used;
    cyc_mod_runtime.rom_patches = used ? table : nullptr;
}

static CycRomPatch *find(uint8_t kind, uint16_t address, uint32_t offset)
{
    for (uint32_t i = 0; i < used; i++) {
        CycRomPatch &p = table[i];
        if (p.kind == kind && (kind ? p.prg_offset == offset : p.cpu_addr == address))
            return &p;
    }
    return nullptr;
}

static bool append(const CycRomPatch &patch)
{
    if (used >= CYC_MOD_MAX_ROM_PATCHES)
        return false;
    table[used++] = patch;
    publish();
    return true;
}

uint32_t cyc_mod_rom_patch_count(void)
{
    return cyc_mod_runtime.rom_patch_count;
}

bool cyc_mod_patch_cpu(uint16_t address, uint8_t value)
{
    if (address < 0x8000)
        return false;
    if (CycRomPatch *p = find(0, address, 0)) {
        p->value = value;
        return true;
    }
    return append({address, value, 0, 0, 0});
}

// With PRG present, only offsets inside it name a byte to compare.
static bool prg_offset_valid(uint32_t offset)
{
    return !cyc_cart.prg_data || !cyc_cart.prg_size || offset < cyc_cart.prg_size;
}

bool cyc_mod_patch_prg(uint32_t offset, uint8_t compare, uint8_t value)
{
    if (!prg_offset_valid(offset))
        return false;
    if (cyc_cart.prg_data && cyc_cart.prg_size && cyc_cart.prg_data[offset] != compare)
        return false;
    if (CycRomPatch *p = find(1, 0, offset)) {
        p->compare = compare;
        p->value = value;
        return true;
    }
    return append({0, value, compare, 1, offset});
}

bool cyc_mod_unpatch_prg(uint32_t offset)
{
    if (!prg_offset_valid(offset))
        return false;
    CycRomPatch *p = find(1, 0, offset);
    if (!p)
        return false;
    memmove(p, p + 1, (size_t)(table + used - (p + 1)) * sizeof *p);
    used -= 1;
    publish();
    return true;
}

void cyc_mod_patches_clear(void)
{
    used = 0;
    publish();
}
