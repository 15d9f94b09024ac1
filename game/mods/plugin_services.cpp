// Plugin services on the CPU and the cartridge: registers, PRG and CHR
// contents, nametable RAM, channel muting and the hooks in the CPU record.
// Services that change what the machine runs refuse inside an isolated
// scope, and the PRG services refuse the disk adapter, whose program lives
// in RAM.
#include <cstring>

#include "apu.h"
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "mods_internal.h"
#include "ppu.h"

static bool disk_adapter(void)
{
    return cyc_cart.is_disk_system;
}

void cyc_mod_get_regs(CycModRegs *out)
{
    out->a = cyc_cpu.a;
    out->x = cyc_cpu.x;
    out->y = cyc_cpu.y;
    out->s = cyc_cpu.s;
    out->p = cyc_cpu_pack_status(0);
    out->spare = 0;
    out->pc = cyc_cpu.pc;
}

void cyc_mod_set_regs(const CycModRegs *regs)
{
    cyc_cpu.a = regs->a;
    cyc_cpu.x = regs->x;
    cyc_cpu.y = regs->y;
    cyc_cpu.s = regs->s;
    cyc_cpu_unpack_status(regs->p);
}

uint8_t *cyc_mod_prg_rom(uint32_t *size)
{
    if (size)
        *size = 0;
    if (cyc_mod_scope.in_scope || disk_adapter() || !cyc_cart.prg_data)
        return nullptr;
    // The caller may change the bytes: native code no longer stands for them.
    cyc_cpu.rom_replaced = 1;
    if (size)
        *size = cyc_cart.prg_size;
    return cyc_cart.prg_data;
}

static uint32_t chr_rom_size(void)
{
    return cyc_cart.chr_is_ram || !cyc_cart.chr_data ? 0 : cyc_cart.chr_size;
}

static bool image_size_ok(const uint8_t *bytes, size_t size)
{
    return bytes && cyc_cart.prg_data && size == (size_t)cyc_cart.prg_size + chr_rom_size();
}

static void copy_chr(const uint8_t *bytes)
{
    if (chr_rom_size())
        memcpy(cyc_cart.chr_data, bytes + cyc_cart.prg_size, chr_rom_size());
    cyc_ppu_reset_scheduler();
}

bool cyc_mod_prg_replace(const uint8_t *bytes, size_t size)
{
    if (disk_adapter() || !image_size_ok(bytes, size))
        return false;
    if (memcmp(cyc_cart.prg_data, bytes, cyc_cart.prg_size)) {
        memcpy(cyc_cart.prg_data, bytes, cyc_cart.prg_size);
        cyc_cpu.rom_replaced = 1;
    }
    copy_chr(bytes);
    return true;
}

bool cyc_mod_prg_reload(const uint8_t *bytes, size_t size)
{
    if (cyc_mod_scope.in_scope || disk_adapter() || !image_size_ok(bytes, size))
        return false;
    bool changed = false;
    for (uint32_t i = 0; i < cyc_cart.prg_size; i++) {
        if (bytes[i] == cyc_cart.prg_data[i])
            continue;
        // Native code was translated from this byte: it would run the old one.
        if (cyc_native_covers_rom_byte(i))
            return false;
        changed = true;
    }
    if (changed) {
        memcpy(cyc_cart.prg_data, bytes, cyc_cart.prg_size);
        cyc_cpu.live_rom = 1;
    }
    copy_chr(bytes);
    return true;
}

size_t cyc_mod_prg_copy(uint8_t *buffer, size_t size)
{
    if (disk_adapter() || !cyc_cart.prg_data)
        return 0;
    const size_t total = (size_t)cyc_cart.prg_size + chr_rom_size();
    if (buffer && size >= total) {
        memcpy(buffer, cyc_cart.prg_data, cyc_cart.prg_size);
        if (chr_rom_size())
            memcpy(buffer + cyc_cart.prg_size, cyc_cart.chr_data, chr_rom_size());
    }
    return total;
}

// Bytes behind chr_data: the power-of-two part, and CHR RAM placed after it.
static uint64_t chr_buffer_size(void)
{
    if (!cyc_cart.chr_data)
        return 0;
    uint64_t pow2 = (uint64_t)cyc_cart.chr_pages * 1024;
    uint64_t ram_end = (uint64_t)cyc_cart.chr_ram_offset + cyc_cart.chr_ram_size;
    return pow2 > ram_end ? pow2 : ram_end;
}

bool cyc_mod_chr_write(uint16_t address, uint8_t value)
{
    if (address >= 0x2000 || cyc_mod_scope.in_scope)
        return false;
    // A board that maps pattern fetches itself (MMC5) is not served through
    // the page table; pages shown from nametable RAM hold no CHR byte.
    const unsigned page = address >> 10;
    if ((cyc_cart.caps & CYC_BOARD_CHR_MAP) || ((cyc_cart.chr_ciram_mask >> page) & 1) || !cyc_cart.chr_page_ram[page])
        return false;
    const int32_t entry = cyc_cart.chr_off[page];
    if (entry < 0 || (entry & CYC_PAGE_OPEN))
        return false;
    uint64_t off = (uint32_t)entry | (address & 0x3FFu);
    if (cyc_cart.chr_is_ram && cyc_cart.chr_size)
        off %= cyc_cart.chr_size;
    if (off >= chr_buffer_size())
        return false;
    cyc_cart.chr_data[off] = value;
    cyc_ppu_reset_scheduler();
    return true;
}

bool cyc_mod_ciram_write(uint32_t offset, const uint8_t *bytes, size_t length)
{
    if (!bytes || cyc_mod_scope.in_scope)
        return false;
    uint32_t size = 0;
    uint8_t *ciram = cyc_machine_nametable_ram(&size);
    if (offset > size || length > size - offset)
        return false;
    memcpy(ciram + offset, bytes, length);
    cyc_ppu_reset_scheduler();
    return true;
}

void cyc_mod_audio_mute(uint8_t mask)
{
    cyc_apu_set_channel_mask(mask);
}

void cyc_mod_set_read_hook(uint8_t (*hook)(uint16_t, uint16_t, uint8_t))
{
    cyc_cpu.read_hook = hook;
}

static void (*rts_callback)(void);

void cyc_mod_set_rts_hook(void (*callback)(void))
{
    rts_callback = callback;
    cyc_mod_runtime.rts_forwarder = cyc_mod_rts_forwarder;
    cyc_cpu.rts_hook = callback ? cyc_mod_rts_forwarder : nullptr;
}

void cyc_mod_rts_forwarder(void)
{
    cyc_bus_sync();
    if (rts_callback && (!cyc_mod_scope.in_scope || cyc_mod_scope.hooks_allowed))
        rts_callback();
}
