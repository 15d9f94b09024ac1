// Checks of a cartridge record taken from a save state before it replaces
// the live one. The image's facts (sizes, header, mapper, buffers) must be
// the running cartridge's; every page entry must point inside the loaded
// buffers or the work RAM; the board's registers are checked by the family
// that owns them. A family without a checker accepts no state at all.
#include "cyc_cart.h"
#include "cart_internal.h"

#include <cstring>

static uint64_t chr_buffer_size(const CycCart *c)
{
    const uint64_t pow2 = (uint64_t)c->chr_pages * 1024;
    const uint64_t ram_end = (uint64_t)c->chr_ram_offset + c->chr_ram_size;
    return pow2 > ram_end ? pow2 : ram_end;
}

static bool same_image(const CycCart *s, const CycCart *live)
{
    return s->prg_size == live->prg_size && s->prg_pages == live->prg_pages && s->chr_size == live->chr_size &&
           s->chr_pages == live->chr_pages && s->chr_is_ram == live->chr_is_ram &&
           s->chr_ram_offset == live->chr_ram_offset && s->chr_ram_size == live->chr_ram_size &&
           !memcmp(&s->header, &live->header, sizeof s->header) && s->mapper == live->mapper &&
           s->wram_size == live->wram_size && s->is_disk_system == live->is_disk_system &&
           s->watches_ppu_bus == live->watches_ppu_bus && s->clocks_per_cycle == live->clocks_per_cycle &&
           s->caps == live->caps;
}

// A CPU page entry: open bus, a 4 KB page of work RAM, or a 4 KB page of
// the PRG buffer.
static bool prg_entry_ok(const CycCart *c, int32_t e)
{
    if (e & CYC_PAGE_OPEN)
        return true;
    if (e & CYC_PAGE_WRAM) {
        const uint32_t off = (uint32_t)e & 0x1FFFF;
        return (off & 0xFFF) == 0 && off + 0x1000 <= c->wram_size;
    }
    return (e & 0xFFF) == 0 && (uint64_t)e + 0x1000 <= (uint64_t)c->prg_pages * 0x1000;
}

// A pattern page entry: a 1 KB page of the CHR buffer (pages the board
// maps to nametable RAM are masked there and need no check).
static bool chr_entry_ok(const CycCart *c, int32_t e)
{
    return e >= 0 && !(e & CYC_PAGE_OPEN) && (e & 0x3FF) == 0 && (uint64_t)e + 0x400 <= chr_buffer_size(c);
}

static bool work_ram_ok(const CycCart *c)
{
    if (c->wram_enabled > 1 || c->wram_readable > 1 || c->wram_writable > 1)
        return false;
    if (c->wram_size == 0)
        return !c->wram_enabled && c->wram_offset == 0;
    return c->wram_offset < c->wram_size;
}

// Boards without banking: nothing of the register block is read; pattern
// pages are writable exactly when the cartridge has CHR RAM.
static bool nrom_state_ok(const CycCart *c)
{
    if (c->chr_ciram_mask)
        return false;
    for (uint8_t w : c->chr_page_ram)
        if (w != c->chr_is_ram)
            return false;
    return true;
}

// The RAM Adapter: its flags are 0 or 1 and the modulation counter within
// its 7 bits; the stream position is checked against the side where it is
// used, and the sound unit masks its table indexes.
static bool disk_state_ok(const CycCart *c)
{
    const CycFdsRegs &r = c->fds;
    const uint8_t flags[] = {r.irq_enabled,    r.irq_repeat, r.disk_regs,        r.sound_regs,      r.motor,
                             r.transfer_reset, r.read_mode,  r.crc_control,      r.transfer_enable, r.disk_irq_enabled,
                             r.timer_irq,      r.disk_irq,   r.transfer,         r.bad_crc,         r.end_of_head,
                             r.gap_ended,      r.scanning,   r.prev_crc_control, r.at_end,          r.wave_write,
                             r.env_disabled,   r.halt,       r.mod_disabled};
    for (uint8_t f : flags)
        if (f > 1)
            return false;
    return r.mod_counter >= -64 && r.mod_counter <= 63;
}

int cyc_cart_state_check(const CycCart *saved)
{
    const CycCart *c = saved;
    if (!same_image(c, &cyc_cart) || c->mirroring > 3)
        return 0;
    if (!work_ram_ok(c))
        return 0;
    for (int32_t e : c->prg_off)
        if (!prg_entry_ok(c, e))
            return 0;
    for (unsigned n = 0; n < 8; n++)
        if (!((c->chr_ciram_mask >> n) & 1) && !chr_entry_ok(c, c->chr_off[n]))
            return 0;
    switch (cart_family(c->mapper)) {
    case CART_FAMILY_NROM: return nrom_state_ok(c);
    case CART_FAMILY_DISCRETE: return cart_discrete_state_ok(c);
    case CART_FAMILY_MMC1: return nrom_state_ok(c) && cart_mmc1_state_ok(c);
    case CART_FAMILY_MMC3: return cart_mmc3_state_ok(c);
    case CART_FAMILY_MMC5: return cart_mmc5_state_ok(c);
    case CART_FAMILY_VRC: return cart_vrc_state_ok(c);
    case CART_FAMILY_BANDAI: return cart_bandai_state_ok(c);
    case CART_FAMILY_NAMCO_JALECO_IREM: return cart_namco_jaleco_irem_state_ok(c);
    case CART_FAMILY_TAITO_SUNSOFT: return cart_taito_sunsoft_state_ok(c);
    case CART_FAMILY_DISK: return nrom_state_ok(c) && disk_state_ok(c);
    default: return 0;
    }
}
