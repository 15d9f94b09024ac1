// Time-driven side of the boards: the per-cycle clock, the IRQ output, the
// PPU-bus hooks, and the board's share of the machine hash and state dump.
#include "cyc_cart.h"
#include "cart_internal.h"
#include "trace.h"

// Hands time-driven and PPU-side events to the active board by switching on cyc_cart.mapper, with
// a neutral answer for boards that have no case. The hooks share the global cyc_cart, so the
// mapper must be chosen before they run. The disk system (mapper 20) is driven through
// cyc_cart_fds_clock instead of the per-cycle switch, and the MMC5 has extra entry points for
// running in batches or behind. The state hash and text dump read the same structure, adding
// board-specific fields to a common set.
void cyc_cart_clock_cycle(void)
{
    switch (cyc_cart.mapper) {
    case 5: cart_mmc5_clock_cycle(); break;
    case 64:
    case 158: cart_rambo1_clock_cycle(); break;
    case 40: cart_ntdec_clock_cycle(); break;
    case 48: cart_tc0690_clock_cycle(); break;
    case 67: cart_sunsoft3_clock_cycle(); break;
    case 21:
    case 23:
    case 25: cart_vrc_clock_cycle(); break;
    case 24:
    case 26:
        // Sound is clocked ahead of the VRC clock here and on board 85, while boards 19 and 69
        // clock their sound last. Keep each order, since both calls advance the same cycle.
        cart_vrc6_sound_clock();
        cart_vrc_clock_cycle();
        break;
    case 85:
        cart_vrc7_sound_clock();
        cart_vrc_clock_cycle();
        break;
    case 73: cart_vrc3_clock_cycle(); break;
    case 16:
    case 153:
    case 157:
    case 159: cart_bandai_clock_cycle(); break;
    case 18: cart_ss88006_clock_cycle(); break;
    case 19:
        cart_n163_clock_cycle();
        cart_n163_sound_clock();
        break;
    case 65: cart_h3001_clock_cycle(); break;
    case 69:
        cart_fme7_clock_cycle();
        cart_s5b_sound_clock();
        break;
    default: break;
    }
}

// Batching exists for the MMC5 alone. Other boards ignore the call, so their cycles still have to
// go through cyc_cart_clock_cycle one at a time.
void cyc_cart_clock_cycles(uint32_t n, uint64_t first)
{
    if (cyc_cart.mapper == 5)
        cart_mmc5_clock_cycles(n, first);
}

uint32_t cyc_cart_clock_room(uint32_t room)
{
    return cyc_cart.mapper == 5 ? cart_mmc5_clock_room(room) : room;
}

// Both flags return to 0 whenever a board is selected or powered on, so nothing pending carries
// over from the previous one.
uint8_t cyc_cart_strobe_behind;
uint8_t cyc_cart_strobe_owed;

[[gnu::noinline]] void cyc_cart_clock_cycle_behind(void)
{
    if (cyc_cart.mapper == 5)
        cart_mmc5_clock_cycle_behind();
    else
        cyc_cart_clock_cycle();
}

// Must name the same boards as the special case in cyc_cart_clock_cycle_behind.
bool cyc_cart_clock_runs_behind(void)
{
    return cyc_cart.mapper == 5;
}

void cyc_cart_strobe_caught_up(bool first, unsigned gap, unsigned gap_before)
{
    // Cleared for all boards and before the MMC5 call, so that handler already sees nothing owed.
    cyc_cart_strobe_owed = 0;
    if (cyc_cart.mapper == 5)
        cart_mmc5_strobe_caught_up(first, gap, gap_before);
}

void cyc_cart_fds_clock(void)
{
    if (cyc_cart.mapper == 20)
        cyc_fds_drive_cycle();
}

int cyc_cart_irq_line(void)
{
    if (cyc_cart.mapper == 20)
        return cyc_fds_irq_pending();
    if (cyc_cart.mapper == 5)
        return cart_mmc5_irq_line();
    // Other boards keep their IRQ level in irq_out; the two above are asked afresh on each call.
    return cyc_cart.irq_out;
}

double cyc_cart_audio_sample(void)
{
    switch (cyc_cart.mapper) {
    case 5: return cart_mmc5_audio_sample();
    case 20: return cyc_fds_sound_sample();
    case 19: return cart_n163_sound_level();
    case 24:
    case 26: return cart_vrc6_sound_level();
    case 69: return cart_s5b_sound_level();
    case 85: return cart_vrc7_sound_level();
    default: return 0.0;
    }
}

int cyc_cart_has_audio(void)
{
    switch (cyc_cart.mapper) {
    case 19:
    case 20:
    case 24:
    case 26:
    case 85: return 1;
    default: return 0;
    }
}

// These cases are the boards whose cyc_board_table row sets the PPU-bus watch, which power-on
// copies to watches_ppu_bus. Keep the two in step when adding a board.
void cyc_cart_ppu_bus_watch(uint16_t addr, uint64_t cycle)
{
    switch (cyc_cart.mapper) {
    case 1:
    case 155: cart_mmc1_bus_watch(addr); break;
    case 4:
    case 118:
    case 119:
    case 48:
    case 64:
    case 158: cart_mmc3_bus_watch(addr, cycle); break;
    case 96:
    case 153:
    case 157: cart_bandai_bus_watch(addr); break;
    default: break;
    }
}

bool cyc_cart_access_leaves_ppu(uint16_t addr, int value)
{
    switch (cyc_cart.mapper) {
    // MMC5: work RAM and PRG ROM alone from $6000 up.
    case 5: return addr >= 0x6000;
    case 4:
    case 118:
    case 119: return cart_mmc3_access_leaves_ppu(addr, value);
    default: return false;
    }
}

// A result of 0 does not mean that no IRQ can come: boards 48, 64 and 158 also have IRQs and watch
// the PPU bus, yet they take the default.
uint32_t cyc_cart_a12_rises_before_irq(void)
{
    switch (cyc_cart.mapper) {
    case 4:
    case 118:
    case 119: return cart_mmc3_rises_before_irq();
    default: return 0;
    }
}

// UINT32_MAX means no limit, so it drops out of a minimum, but adding to it would wrap.
uint32_t cyc_cart_line_starts_before_irq(void)
{
    return cyc_cart.mapper == 5 ? cart_mmc5_line_starts_before_irq() : UINT32_MAX;
}

// The boards listed are those flagged NAMETABLE_MAP in cyc_board_table.
uint16_t cyc_cart_nametable_map(uint16_t addr)
{
    switch (cyc_cart.mapper) {
    case 95:
    case 118:
    case 158: return cart_mmc3_nametable_map(addr);
    case 207: return cart_taito_sunsoft_nametable_map(addr);
    case 19: return cart_n163_nametable_map(addr);
    case 24:
    case 26: return cart_vrc6_nametable_map(addr);
    default: return 0;
    }
}

int cyc_cart_ppu_fetch_hook(uint16_t addr, int rd, uint8_t *out)
{
    // A board added here goes into cyc_cart_has_fetch_hook too.
    switch (cyc_cart.mapper) {
    case 5: return cart_mmc5_fetch(addr, rd, out);
    case 68: return cart_sunsoft4_fetch(addr, rd, out);
    case 19: return cart_n163_fetch(addr, rd, out);
    case 24:
    case 26: return cart_vrc6_fetch(addr, rd, out);
    default: return 0;
    }
}

// A nonzero result means the board took the write. For Sunsoft-4 that is bit 4 of ctrl: 0x10 gives
// 1, 0x0F gives 0.
int cyc_cart_nametable_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 5: return cart_mmc5_nametable_write(addr, value);
    // Sunsoft-4 drops writes to its CHR-ROM nametables.
    case 68: return (cyc_cart.ctrl >> 4) & 1;
    case 19: return cart_n163_nametable_write(addr);
    case 24:
    case 26: return cart_vrc6_nametable_write(addr, value);
    default: return 0;
    }
}

static inline uint64_t fold(uint64_t h, uint64_t v)
{
    // Order matters: from 0, folding 1 then 2 gives 133, but 2 then 1 gives 263. Overflow wraps
    // modulo 2^64, which is well defined for unsigned values.
    return h * 131u + v;
}

static int uses_vrc_block(uint32_t m)
{
    // Not just VRC boards: Bandai, Sunsoft, Taito and others keep state in the same fields. A
    // board missing here has those fields left out of its hash.
    switch (m) {
    case 16:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 40:
    case 65:
    case 67:
    case 73:
    case 80:
    case 82:
    case 85:
    case 153:
    case 157:
    case 159:
    case 207:
    case 552: return 1;
    default: return 0;
    }
}

uint64_t cyc_cart_state_hash(uint64_t hash)
{
    const CycCart *c = &cyc_cart;
    const uint32_t m = c->mapper;
    uint64_t h = 0;
    // The cast to uint32_t stops a negative entry from being sign-extended to 64 bits.
    for (int i = 0; i < 8; i++)
        h = fold(h, (uint32_t)c->prg_off[i]);
    for (int i = 0; i < 8; i++)
        h = fold(h, (uint32_t)c->chr_off[i]);
    // Each value here is folded as one byte; a wider field needs its own fold.
    const uint8_t regs1[] = {c->mirroring, c->wram_readable, c->wram_writable, c->shift, c->shift_count,
                             c->ctrl,      c->chr0,          c->chr1,          c->prg,   c->bank_select};
    for (uint8_t v : regs1)
        h = fold(h, v);
    for (int i = 0; i < 8; i++)
        h = fold(h, c->reg[i]);
    const uint8_t regs2[] = {c->mirror_reg, c->ram_protect, c->irq_latch, c->irq_counter, c->irq_reload,
                             c->irq_enable, c->irq_out,     c->a12,       c->latch};
    for (uint8_t v : regs2)
        h = fold(h, v);
    // Further fields are folded only for boards that use them. Even a zero multiplies h by 131, so
    // widening a condition changes the hash of every board it lets in.
    if (m == 9 || m == 10 || m == 96) {
        h = fold(h, c->pattern_pending);
        h = fold(h, c->pattern_addr);
    }
    if (uses_vrc_block(m)) {
        for (int i = 0; i < 8; i++)
            h = fold(h, c->vrc_chr[i]);
        h = fold(h, c->irq_latch16);
        h = fold(h, c->irq_counter16);
        // Sign-extended on purpose: -3 folds as 2^64 - 3, which amounts to subtracting 3.
        h = fold(h, (uint64_t)(int64_t)c->irq_prescaler);
        h = fold(h, c->irq_mode);
        h = fold(h, c->write_cycle);
    }
    if (m == 24 || m == 26)
        h = cart_vrc6_hash(h);
    if (m == 64 || m == 158)
        h = cart_rambo1_hash(h);
    if (m == 69)
        h = cart_fme7_hash(h);
    if (m == 85)
        h = cart_vrc7_hash(h);
    if (m == 5) {
        const uint8_t *b = c->mmc5_prg;
        // Raw bytes are read from mmc5_prg onward, so this count must follow any change to the
        // layout there. The counts of 26 and 20 below work the same way.
        for (size_t i = 0; i < 112; i++)
            h = fold(h, b[i]);
    }
    if (m == 19 || m == 210) {
        const uint8_t *b = c->nm_reg;
        for (size_t i = 0; i < 26; i++)
            h = fold(h, b[i]);
        h = fold(h, c->chr_ciram_mask);
    }
    if (m == 18) {
        const uint8_t *b = c->ss_prg;
        for (size_t i = 0; i < 20; i++)
            h = fold(h, b[i]);
    }
    if (m == 20)
        h = cyc_fds_state_hash(h);
    if (m == 16 || m == 153 || m == 157 || m == 159) {
        const uint8_t *e = (const uint8_t *)&c->eeprom;
        // Covers both EEPROMs in one run, which relies on eeprom2 lying directly behind eeprom.
        for (size_t i = 0; i < 2 * sizeof(CycEeprom); i++)
            h = fold(h, e[i]);
        if (m == 157) {
            for (uint8_t v : c->barcode_bits)
                h = fold(h, v);
            h = fold(h, c->barcode_count);
            h = fold(h, c->barcode_cycles);
            h = fold(h, c->barcode_start);
        }
    }
    return cyc_hash_mix(hash, h);
}

void cyc_cart_dump_text(FILE *f)
{
    const CycCart *c = &cyc_cart;
    const uint32_t m = c->mapper;
    if (m == 20) {
        cyc_fds_dump_text(f);
        cyc_fds_sound_dump_text(f);
    }
    if (m == 69)
        cart_fme7_dump_text(f);
    if (m == 85)
        cart_vrc7_dump_text(f);
    if (m == 24 || m == 26)
        cart_vrc6_dump_text(f);
    // Narrower than the hash: four Taito boards are left out, and write_cycle is hashed but not
    // printed.
    if (uses_vrc_block(m) && m != 80 && m != 82 && m != 207 && m != 552) {
        for (unsigned i = 0; i < 8; i++)
            fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c->vrc_chr[i]);
        fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                c->irq_latch16, c->irq_counter16, c->irq_prescaler, c->irq_mode);
    }
    if (m == 9 || m == 10)
        fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c->pattern_pending, c->pattern_addr);
    // Offsets are printed in bytes, not page numbers: PRG page 5 shows as 005000, and CHR page 3
    // below as 000C00. Six digits is a minimum width.
    for (int i = 0; i < 8; i++)
        fprintf(f, "cart.prg_off[%d] %06X\n", i, (uint32_t)c->prg_off[i]);
    for (int i = 0; i < 8; i++)
        fprintf(f, "cart.chr_off[%d] %06X\n", i, (uint32_t)c->chr_off[i]);
    fprintf(f, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c->mirroring,
            c->wram_readable, c->wram_writable);
    fprintf(f,
            "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n",
            c->shift, c->shift_count, c->ctrl, c->chr0, c->chr1, c->prg);
    fprintf(f, "cart.bank_select %02X\n", c->bank_select);
    for (int i = 0; i < 8; i++)
        fprintf(f, "cart.reg[%d] %02X\n", i, c->reg[i]);
    // Nine labels and nine arguments pair purely by position, so add or move them together.
    fprintf(f,
            "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
            "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
            c->mirror_reg, c->ram_protect, c->irq_latch, c->irq_counter, c->irq_reload, c->irq_enable, c->irq_out,
            c->a12, c->latch);
}
