// Plugin services on guest memory: reads without side effects and direct
// stores that bypass the bus but still tell the RAM-write observer before a
// watched byte changes, so compiled RAM views never run on stale bytes.
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_mods.h"
#include "native_runtime.h"

bool cyc_mod_peek(uint16_t address, uint8_t *value)
{
    uint8_t byte = 0;
    if (!cyc_machine_peek(address, &byte))
        return false;
    if (value)
        *value = byte;
    return true;
}

uint8_t cyc_mod_peek_byte(uint16_t address)
{
    uint8_t byte = 0;
    return cyc_machine_peek(address, &byte) ? byte : 0;
}

// Stores one byte at a watch slot, telling the observer first when the slot
// is watched and the byte changes.
static void store(uint8_t *cell, uint32_t slot, bool report, uint8_t value)
{
    if (report && slot < CYC_WATCH_SLOTS && cyc_cpu.watched[slot] && *cell != value)
        cyc_ram_write_observer((uint16_t)slot, value, cyc_cpu.watched);
    *cell = value;
}

bool cyc_mod_poke(uint16_t address, uint8_t value)
{
    if (address < 0x2000) {
        uint32_t off = address & 0x7FF;
        store(&cyc_hw.ram[off], off, true, value);
        return true;
    }
    if (cyc_cart.is_disk_system) {
        // The disk adapter's 32 KB RAM fills $6000-$DFFF; every byte is watchable.
        if (address < 0x6000 || address >= 0xE000)
            return false;
        uint32_t off = address - 0x6000u;
        store(&cyc_cart.wram[off], 0x800 + off, true, value);
        return true;
    }
    if (address < 0x6000 || address >= 0x8000 || cyc_cart.wram_size == 0)
        return false;
    // The bank mapped at $6000, as the board's own write decodes it; work-RAM
    // bytes are reported only while RAM views may depend on them.
    uint32_t off = ((address & 0x1FFFu) + cyc_cart.wram_offset) % cyc_cart.wram_size;
    store(&cyc_cart.wram[off], 0x800 + off, cyc_ramview_wram_entries != 0, value);
    return true;
}
