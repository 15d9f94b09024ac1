// Battery memory slots: the parts of the cartridge memories a battery (or an
// EEPROM) keeps, laid back to back, as the board row of the image header's
// mapper lays them out.
#include <cstring>

#include "cyc_cart.h"
#include "machine.h"

// Copies battery-kept memory between the cartridge and a caller's buffer. slot_parts turns a slot
// number into at most three byte ranges, chosen by the board's battery layout; sizing, saving and
// loading all use it, so they agree on order and length. Save and load return 0 unless given the
// exact size. A slot with no parts has size 0, and transferring it succeeds without copying.
struct Part {
    uint8_t *bytes;
    size_t size;
};

enum { MAX_PARTS = 3 };

// A range of a buffer; empty when it does not lie inside the buffer.
static Part range(uint8_t *buffer, size_t buffer_size, size_t offset, size_t size)
{
    // Subtracting after the offset check avoids the wrap that offset + size could suffer.
    if (!buffer || size == 0 || offset > buffer_size || size > buffer_size - offset)
        return {nullptr, 0};
    return {buffer + offset, size};
}

static size_t chr_buffer_size(void)
{
    const CycCart &c = cyc_cart;
    if (!c.chr_data)
        return 0;
    // Takes the largest of three extents: the pages, the end of CHR RAM and the CHR size.
    size_t pow2 = (size_t)c.chr_pages * 1024;
    size_t ram_end = (size_t)c.chr_ram_offset + c.chr_ram_size;
    size_t size = pow2 > ram_end ? pow2 : ram_end;
    return size > c.chr_size ? size : c.chr_size;
}

// Fills parts in slot order; returns how many.
static int slot_parts(uint32_t slot, Part *parts)
{
    CycCart &c = cyc_cart;
    const CycInesHeader &h = c.header;
    const CycBoardInfo *row = cyc_board_info(h.mapper);
    // A mapper without a board row is treated as plain battery RAM.
    const unsigned layout = row ? (unsigned)row->battery : (unsigned)CYC_BATTERY_RAM;
    int n = 0;
    if (layout == CYC_BATTERY_EEPROM_AND_SHARED) {
        // The order is crossed: slot 0 is eeprom2 and slot 1 is eeprom, each capped at 256 bytes.
        if (slot == 0)
            parts[n++] = {c.eeprom2.data, c.eeprom2.size <= 256 ? c.eeprom2.size : 256u};
        else if (slot == 1)
            parts[n++] = {c.eeprom.data, c.eeprom.size <= 256 ? c.eeprom.size : 256u};
        return n;
    }
    if (slot != 0)
        return 0;
    if (layout == CYC_BATTERY_EEPROM) {
        parts[n++] = {c.eeprom.data, c.eeprom.size <= 256 ? c.eeprom.size : 256u};
        return n;
    }
    // The kept bytes follow the volatile ones: with 8,192 bytes of PRG RAM they start at offset
    // 8,192.
    parts[n++] = range(c.wram, sizeof c.wram, h.prg_ram_size, h.prg_nvram_size);
    parts[n++] = range(c.chr_data, chr_buffer_size(), h.chr_ram_size, h.chr_nvram_size);
    uint32_t exram = cyc_board_battery_exram(&h);
    if (exram)
        parts[n++] = {c.exram, exram <= sizeof c.exram ? exram : sizeof c.exram};
    return n;
}

size_t cyc_machine_battery_size(uint32_t slot)
{
    Part parts[MAX_PARTS];
    int n = slot_parts(slot, parts);
    size_t total = 0;
    for (int i = 0; i < n; i++)
        total += parts[i].size;
    return total;
}

int cyc_machine_battery_save(uint32_t slot, uint8_t *dst, size_t size)
{
    if (size != cyc_machine_battery_size(slot) || (!dst && size != 0))
        return 0;
    Part parts[MAX_PARTS];
    int n = slot_parts(slot, parts);
    for (int i = 0; i < n; i++) {
        // An empty part can have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (parts[i].size == 0)
            continue;
        memcpy(dst, parts[i].bytes, parts[i].size);
        dst += parts[i].size;
    }
    return 1;
}

int cyc_machine_battery_load(uint32_t slot, const uint8_t *src, size_t size)
{
    if (size != cyc_machine_battery_size(slot) || (!src && size != 0))
        return 0;
    Part parts[MAX_PARTS];
    int n = slot_parts(slot, parts);
    for (int i = 0; i < n; i++) {
        if (parts[i].size == 0)
            continue;
        memcpy(parts[i].bytes, src, parts[i].size);
        src += parts[i].size;
    }
    return 1;
}
