// Taito TC0190 / TC0690 / X1-005 / X1-017 (33, 48, 80, 207, 82, 552) and
// Sunsoft-1 to -4 and FME-7 (184, 89, 93, 67, 68, 69): register writes, bank
// layouts, the X1 work-RAM windows, the FME-7 $6000 modes, the TC0690,
// Sunsoft-3 and FME-7 counters, the CHR-ROM nametables of Sunsoft-4, the
// 5B register file and the checks of a saved record.
#include "cyc_cart.h"
#include "cart_internal.h"

// ---- page arithmetic ---------------------------------------------------------

static inline uint32_t prg_mask(void)
{
    // The mask is also the number of the last page, which is how set_prg8_last uses it. It is a
    // true modulo only for a power-of-two page count.
    return cyc_cart.prg_pages - 1;
}

static inline uint32_t chr_mask(void)
{
    return cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
}

static inline void set_prg8(unsigned n, uint32_t b)
{
    cyc_cart.prg_off[n] = (int32_t)(((2 * b) & prg_mask()) << 12);
    cyc_cart.prg_off[n + 1] = (int32_t)(((2 * b + 1) & prg_mask()) << 12);
}

// The last 8 KB at $E000 and, when both, the second-last at $C000.
static inline void set_prg8_last(bool both)
{
    // With 32 pages P is 31: slots 6 and 7 get pages 30 and 31, and slots 4 and 5 get 28 and 29
    // when both is set. Otherwise slots 4 and 5 keep the bank that the caller chose from a
    // register.
    const uint32_t P = prg_mask();
    cyc_cart.prg_off[6] = (int32_t)((P & ~1u) << 12);
    cyc_cart.prg_off[7] = (int32_t)(P << 12);
    if (both) {
        cyc_cart.prg_off[4] = (int32_t)((P & ~3u) << 12);
        cyc_cart.prg_off[5] = (int32_t)(((P & ~3u) | 1u) << 12);
    }
}

static inline void set_chr1(unsigned n, uint32_t page)
{
    cyc_cart.chr_off[n] = (int32_t)((page & chr_mask()) << 10);
}

// b counts 2 KB banks and n counts 1 KB slots: bank 3 in slot 2 puts pages 6 and 7 in slots 2 and
// 3.
static inline void set_chr2(unsigned n, uint32_t b)
{
    set_chr1(n, 2 * b);
    set_chr1(n + 1, 2 * b + 1);
}

static void set_chr8(uint32_t b)
{
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, 8 * b + n);
}

// Two-bit mirroring fields: vertical, horizontal, one-screen low, high.
static const uint8_t mirror_order[4] = {1, 0, 2, 3};

// Bus conflict of the Sunsoft-2 boards.
static uint8_t conflict(uint16_t addr, uint8_t value)
{
    return cart_bus_conflict(addr, value);
}

// ---- Taito TC0190 / TC0690 ---------------------------------------------------

void cyc_cart_tc0190_update(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t *r = c->reg;
    // The mask drops bit 6 of r[0], which on mapper 33 is the mirroring bit and not part of the
    // bank.
    set_prg8(0, r[0] & 0x3Fu);
    set_prg8(2, r[1] & 0x3Fu);
    set_prg8_last(true);
    // Registers 2 and 3 count 2 KB banks, while registers 4-7 count 1 KB pages for the upper half.
    set_chr2(0, r[2]);
    set_chr2(2, r[3]);
    for (unsigned i = 0; i < 4; i++)
        set_chr1(4 + i, r[4 + i]);
    c->mirroring = (c->mirror_reg & 0x40) ? 0 : 1;
}

static void tc0190_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // Only address bits 0, 1, 13 and 15 count, so $C000 acts as $8000 and $E001 as $A001.
    const uint16_t r = addr & 0xA003;
    if (r < 0xA000) {
        c->reg[r & 3] = value;
        // On this board $8000 carries the first PRG bank and the mirroring bit in one byte. It is
        // stored twice because the shared update reads mirroring from mirror_reg, which mapper 48
        // fills from $E000 instead.
        if (r == 0x8000)
            c->mirror_reg = value;
    } else {
        c->reg[4 + (r & 3)] = value;
    }
    cyc_cart_tc0190_update();
}

static void tc0690_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // Bit 14 counts here, unlike in tc0190_write, which leaves room for the IRQ registers at $C000
    // and the mirroring register at $E000.
    const uint16_t r = addr & 0xE003;
    switch (r) {
    case 0x8000:
    case 0x8001:
    case 0x8002:
    case 0x8003: c->reg[r & 3] = value; break;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003: c->reg[4 + (r & 3)] = value; break;
    case 0xE000: c->mirror_reg = value; break;
    // The latch holds the complement of the written byte: 0xF0 is stored as 0x0F.
    case 0xC000: c->irq_latch = (uint8_t)~value; break;
    case 0xC001:
        c->irq_counter = 0;
        c->irq_reload = 1;
        break;
    case 0xC002: c->irq_enable = 1; break;
    case 0xC003:
        c->irq_enable = 0;
        c->irq_out = 0;
        // Dropping the delay matters as much as clearing irq_out: an IRQ still in its delay would
        // otherwise be raised by cart_tc0690_clock_cycle after the disable.
        c->latch = 0;
        break;
    default: return;
    }
    cyc_cart_tc0190_update();
}

void cart_tc0690_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    // latch is a delay in cycles, with 0 for idle. A value of 22 raises the IRQ on the 22nd call,
    // and the test for zero keeps an idle delay from wrapping.
    if (c->latch && --c->latch == 0)
        c->irq_out = 1;
}

// ---- Taito X1-005 / X1-017 ---------------------------------------------------

// Bits 0-5 in reverse order (mapper 552's bank lines).
static uint32_t reverse6(uint8_t v)
{
    // Bit 0 moves to bit 5, bit 1 to bit 4 and so on: 0x01 becomes 0x20 and 0x06 becomes 0x18.
    // Bits 6-7 are dropped.
    uint32_t r = 0;
    for (unsigned i = 0; i < 6; i++)
        r |= ((v >> i) & 1u) << (5 - i);
    return r;
}

static uint32_t x1_prg_bank(uint8_t v)
{
    switch (cyc_cart.mapper) {
    // The bank sits in bits 2-5 on mapper 82, so 0x14 selects bank 5.
    case 82: return (v >> 2) & 0x0Fu;
    case 552: return reverse6(v);
    default: return v & 0x3Fu;
    }
}

void cyc_cart_x1005_update(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t *r = c->reg;
    set_prg8(0, x1_prg_bank(r[6]));
    set_prg8(2, x1_prg_bank(r[7]));
    // chr0 holds the third PRG bank here, not a CHR bank. x1_register_write stores it for both
    // chip types, so this function need not know their register addresses.
    set_prg8(4, x1_prg_bank(c->chr0));
    set_prg8_last(false);
    const bool x1017 = c->mapper == 82 || c->mapper == 552;
    // big is the first slot of the half that holds the two 2 KB banks. Control bit 1 exchanges the
    // halves, but only on mappers 82 and 552.
    const unsigned big = (x1017 && (c->ctrl & 2)) ? 4 : 0;
    // These registers count 1 KB pages with bit 0 ignored, unlike the 2 KB numbers that set_chr2
    // takes: 0x15 selects pages 0x14 and 0x15.
    set_chr1(big + 0, r[0] & 0xFEu);
    set_chr1(big + 1, r[0] | 1u);
    set_chr1(big + 2, r[1] & 0xFEu);
    set_chr1(big + 3, r[1] | 1u);
    for (unsigned i = 0; i < 4; i++)
        set_chr1((big ^ 4) + i, r[2 + i]);
    // Mapper 207 picks each nametable page through cart_taito_sunsoft_nametable_map, so its
    // control bit must not change the mirroring.
    if (c->mapper != 207)
        c->mirroring = c->ctrl & 1;
}

static void x1_register_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const unsigned r = addr & 0x0F;
    if (r <= 5) {
        c->reg[r] = value;
    } else if (r == 6) {
        c->ctrl = value;
    } else if (c->mapper == 82 || c->mapper == 552) {
        // On these two mappers registers 7-9 hold the three work-RAM keys and 10-12 the PRG banks.
        // The vrc_chr fields serve as key storage and select no CHR.
        switch (r) {
        case 7: c->vrc_chr[0] = value; break;
        case 8: c->vrc_chr[1] = value; break;
        case 9: c->vrc_chr[2] = value; break;
        case 10: c->reg[6] = value; break;
        case 11: c->reg[7] = value; break;
        case 12: c->chr0 = value; break;
        default: break;
        }
    } else {
        // Here each register answers at two neighbouring addresses, and there is a single work-RAM
        // key. Register 7 is ignored.
        switch (r) {
        case 8:
        case 9: c->vrc_chr[0] = value; break;
        case 10:
        case 11: c->reg[6] = value; break;
        case 12:
        case 13: c->reg[7] = value; break;
        case 14:
        case 15: c->chr0 = value; break;
        default: break;
        }
    }
    cyc_cart_x1005_update();
}

// The work-RAM byte an X1 board maps at addr, or -1 when the area is closed.
static int32_t x1_ram_index(uint16_t addr)
{
    const CycCart *c = &cyc_cart;
    // The size test also protects the modulo operations below from a division by zero.
    if (!c->wram_enabled || c->wram_size == 0)
        return -1;
    if (c->mapper == 80 || c->mapper == 207) {
        // The window has 128 bytes and appears twice, so $7F00 and $7F80 reach the same byte.
        if (addr < 0x7F00 || c->vrc_chr[0] != 0xA3)
            return -1;
        return (int32_t)((addr & 0x7Fu) % c->wram_size);
    }
    // Each area has its own key: $6000-$67FF, $6800-$6FFF and $7000-$73FF open independently, and
    // nothing opens from $7400 up. The address must be at least $6000, which both callers check
    // before they ask.
    bool open;
    if (addr < 0x6800)
        open = c->vrc_chr[0] == 0xCA;
    else if (addr < 0x7000)
        open = c->vrc_chr[1] == 0x69;
    else if (addr < 0x7400)
        open = c->vrc_chr[2] == 0x84;
    else
        open = false;
    return open ? (int32_t)((addr - 0x6000u) % c->wram_size) : -1;
}

// ---- Sunsoft -----------------------------------------------------------------

void cyc_cart_sunsoft4_update(void)
{
    CycCart *c = &cyc_cart;
    cyc_cart_set_prg16_low(c->prg & 0x0Fu);
    // A 16 KB bank is four pages, so 32 pages give bank 7 as the last.
    cyc_cart_set_prg16_high(c->prg_pages / 4 - 1);
    for (unsigned n = 0; n < 4; n++)
        set_chr2(2 * n, c->reg[n]);
    c->wram_readable = c->wram_writable = (c->prg >> 4) & 1;
    c->mirroring = mirror_order[c->ctrl & 3];
}

static void sunsoft4_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // The top address digit picks the register: $8000-$B000 the four CHR banks, $C000 and $D000
    // the nametable banks, $E000 the control and $F000 the PRG bank. Nametable banks are stored
    // with bit 7 set, so they count from CHR page 128: 5 becomes 0x85, page 133 before the size
    // mask.
    const unsigned r = (addr >> 12) & 7;
    if (r < 4)
        c->reg[r] = value;
    else if (r < 6)
        c->reg[r] = value | 0x80;
    else if (r == 6)
        c->ctrl = value;
    else
        c->prg = value;
    cyc_cart_sunsoft4_update();
}

void cyc_cart_fme7_update(void)
{
    CycCart *c = &cyc_cart;
    // fme7_prg[0] belongs to $6000 and is handled below; entries 1-3 fill $8000, $A000 and $C000.
    for (unsigned i = 0; i < 3; i++)
        set_prg8(2 * i, c->fme7_prg[1 + i] & 0x3Fu);
    set_prg8_last(false);
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, c->fme7_chr[n]);
    c->mirroring = mirror_order[c->fme7_mirror & 3];
    const uint8_t v = c->fme7_prg[0];
    // The bank counts 8 KB steps and wraps at the RAM size: with 32 KB, a v of 0xC5 gives bank 5
    // and offset 8192. Without work RAM the modulo must be skipped.
    c->wram_offset = c->wram_size ? ((v & 0x3Fu) * 8192u) % c->wram_size : 0;
    // Access needs both bit 6, which selects RAM, and bit 7, which enables it. With 0x40-0x7F RAM
    // is selected but closed, and cart_taito_sunsoft_read then returns 0.
    c->wram_readable = c->wram_writable = v >= 0xC0;
}

static void fme7_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // The 8 KB areas are 4 for the command, 5 for its parameter, 6 for the 5B address and 7 for
    // the 5B data. Only area 5 goes on to the command decoding below.
    switch (addr >> 13) {
    case 4: c->fme7_command = value & 0x0F; return;
    case 5: break;
    case 6: c->s5b_address = value; return;
    default:
        // The whole address byte is kept, so numbers above 15 drop the data instead of wrapping,
        // and the array index stays in range.
        if (c->s5b_address > 15)
            return;
        c->s5b_reg[c->s5b_address] = value;
        // A new envelope shape restarts the envelope.
        if (c->s5b_address == 13) {
            c->s5b_hold = 0;
            c->s5b_count = 0;
            // Bit 2 of the shape is the direction: a rising envelope starts at 0 and a falling one
            // at 31.
            c->s5b_up = (value >> 2) & 1;
            c->s5b_env = (value & 4) ? 0 : 31;
        }
        return;
    }
    const uint8_t cmd = c->fme7_command;
    if (cmd < 8) {
        c->fme7_chr[cmd] = value;
    } else if (cmd < 12) {
        c->fme7_prg[cmd - 8] = value;
    } else if (cmd == 12) {
        c->fme7_mirror = value & 3;
    } else {
        // The IRQ commands leave without a bank update because no bank depends on them. Command 13
        // alone drops a raised IRQ; 14 and 15 change halves of the live counter with no latch.
        if (cmd == 13) {
            c->fme7_irq_ctrl = value;
            c->irq_out = 0;
        } else if (cmd == 14) {
            c->fme7_counter = (uint16_t)((c->fme7_counter & 0xFF00) | value);
        } else {
            c->fme7_counter = (uint16_t)((c->fme7_counter & 0x00FF) | (value << 8));
        }
        return;
    }
    cyc_cart_fme7_update();
}

void cart_fme7_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    if (!(c->fme7_irq_ctrl & 0x80))
        return;
    // Bit 7 of the control lets the counter run and bit 0 lets it raise the IRQ. The test uses the
    // value before the decrement, so a counter of 2 raises it on the third clock, and the count
    // goes on from 0xFFFF.
    if (c->fme7_counter-- == 0 && (c->fme7_irq_ctrl & 1))
        c->irq_out = 1;
}

static void sunsoft3_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // Bit 11 must be set for every register except $8000, which drops the IRQ.
    switch (addr & 0xF800) {
    case 0x8000: c->irq_out = 0; break;
    case 0x8800:
    case 0x9800:
    case 0xA800:
    // Address bits 12-13 select the 2 KB pair, so $A800 fills slots 4 and 5. The offset is the
    // only copy of the bank.
    case 0xB800: set_chr2(2 * ((addr >> 12) & 3), value); break;
    case 0xC800:
        // The two bytes share one address, high byte first: 0x12 and then 0x34 load 0x1234.
        // irq_mode remembers which half is due.
        if (c->irq_mode)
            c->irq_counter16 = (uint16_t)((c->irq_counter16 & 0xFF00) | value);
        else
            c->irq_counter16 = (uint16_t)((c->irq_counter16 & 0x00FF) | (value << 8));
        c->irq_mode ^= 1;
        break;
    case 0xD800:
        // Resetting the toggle makes the next $C800 write the high byte, whatever came before.
        c->irq_mode = 0;
        c->irq_enable = (value >> 4) & 1;
        break;
    case 0xE800: c->mirroring = mirror_order[value & 3]; break;
    case 0xF800: cyc_cart_set_prg16_low(value); break;
    default: break;
    }
}

void cart_sunsoft3_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    if (!c->irq_enable)
        return;
    // This is a one-shot: passing 0 wraps the counter to 0xFFFF and also turns counting off, so a
    // further IRQ needs a new write to $D800.
    if (c->irq_counter16-- == 0) {
        c->irq_enable = 0;
        c->irq_out = 1;
    }
}

static void sunsoft2_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // The bits below must come from the byte after the bus conflict, not from the value as
    // written.
    const uint8_t w = conflict(addr, value);
    c->latch = w;
    cyc_cart_set_prg16_low((w >> 4) & 7u);
    if (c->mapper == 89) {
        // Bit 7 of the latch becomes bit 3 of the 8 KB bank: 0x85 selects bank 13.
        set_chr8((w & 7u) | ((w >> 4) & 8u));
        c->mirroring = (w & 8) ? 3 : 2;
        return;
    }
    // On mapper 93 bit 0 turns CHR RAM on or off. The AND with chr_is_ram keeps the flags 0 on a
    // CHR-ROM board, whatever is written.
    c->ctrl = w & 1;
    for (uint8_t &p : c->chr_page_ram)
        p = c->ctrl & c->chr_is_ram;
}

// ---- family entry points -----------------------------------------------------

void cart_taito_sunsoft_power_on(void)
{
    CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 33:
    case 48: cyc_cart_tc0190_update(); break;
    case 80:
    case 82:
    case 207:
    case 552: cyc_cart_x1005_update(); break;
    case 67:
    case 89: cyc_cart_default_banks(); break;
    case 93:
        cyc_cart_default_banks();
        // The saved-record check expects each page flag to equal ctrl & chr_is_ram, so a ctrl of 0
        // would demand cleared flags on a CHR-RAM board before its first write.
        c->ctrl = 1;
        break;
    case 68: cyc_cart_sunsoft4_update(); break;
    case 69: cyc_cart_fme7_update(); break;
    default: // 184
        cyc_cart_set_prg32(0);
        for (unsigned n = 0; n < 4; n++) {
            // The same pages result from writing 0 to the register: the upper bank has its bit 2
            // forced on, so it begins at page 16.
            set_chr1(n, n);
            set_chr1(4 + n, 16 + n);
        }
        break;
    }
}

void cart_taito_sunsoft_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 33: tc0190_write(addr, value); break;
    case 48: tc0690_write(addr, value); break;
    case 67: sunsoft3_write(addr, value); break;
    case 68: sunsoft4_write(addr, value); break;
    case 69: fme7_write(addr, value); break;
    case 89:
    case 93: sunsoft2_write(addr, value); break;
    default: break;
    }
}

int cart_taito_sunsoft_low_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 80:
    case 82:
    case 207:
    case 552: {
        if (addr < 0x6000)
            return 0;
        // The registers must be tested before the work RAM, since a write here would otherwise be
        // treated as a RAM access. Writes to closed RAM are dropped but still return 1.
        if (addr >= 0x7EF0 && addr <= 0x7EFF) {
            x1_register_write(addr, value);
            return 1;
        }
        const int32_t i = x1_ram_index(addr);
        if (i >= 0)
            c->wram[i] = value;
        return 1;
    }
    case 184:
        if (addr < 0x6000)
            return 0;
        for (unsigned n = 0; n < 4; n++) {
            // Both halves take 4 KB banks. A value of 0x21 puts pages 4-7 in the lower half and,
            // with bit 2 forced on, pages 24-27 in the upper.
            set_chr1(n, (value & 7u) * 4 + n);
            set_chr1(4 + n, ((((value >> 4) & 3u) | 4u) * 4) + n);
        }
        return 1;
    default: return 0;
    }
}

int cart_taito_sunsoft_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    // *value is set only when the result is 1. A 0 covers low addresses and closed RAM, and -1
    // marks a mapper with no rule of its own here.
    if (addr < 0x6000)
        return 0;
    switch (c->mapper) {
    case 80:
    case 82:
    case 207:
    case 552: {
        const int32_t i = x1_ram_index(addr);
        if (i < 0)
            return 0;
        *value = c->wram[i];
        return 1;
    }
    case 69: {
        const uint8_t v = c->fme7_prg[0];
        if (v & 0x40) {
            if (!c->wram_size || !c->wram_enabled || !c->wram_readable)
                return 0;
            *value = c->wram[((addr & 0x1FFFu) + c->wram_offset) % c->wram_size];
            return 1;
        }
        // ROM mode: the 8 KB bank as two 4 KB pages, each masked by the size.
        const uint32_t page = ((v & 0x3Fu) * 2 + ((addr >> 12) & 1)) & prg_mask();
        *value = c->prg_data[(page << 12) | (addr & 0xFFF)];
        return 1;
    }
    default: return -1;
    }
}

// ---- PPU-side hooks ----------------------------------------------------------

uint16_t cart_taito_sunsoft_nametable_map(uint16_t addr)
{
    // 207: nametable page from bit 7 of the 2 KB CHR registers.
    return (cyc_cart.reg[(addr >> 11) & 1] & 0x80) ? 0x400 : 0;
}

int cart_sunsoft4_fetch(uint16_t addr, int rd, uint8_t *out)
{
    const CycCart *c = &cyc_cart;
    if (!(c->ctrl & 0x10))
        return 0;
    // With CHR-ROM nametables a write is claimed and dropped, and *out stays untouched.
    if (!rd)
        return 1;
    unsigned index;
    if (c->header.four_screen) {
        // With four screens the first nametable uses register 4 and the other three use register
        // 5.
        index = ((addr >> 10) & 3) ? 5 : 4;
    } else {
        switch (c->mirroring) {
        // Vertical mirroring follows address bit 10, so $2400 reads register 5; horizontal follows
        // bit 11, so $2800 does.
        case 1: index = 4 + ((addr >> 10) & 1); break;
        case 0: index = 4 + ((addr >> 11) & 1); break;
        case 2: index = 4; break;
        default: index = 5; break;
        }
    }
    *out = c->chr_data[((chr_mask() & c->reg[index]) << 10) | (addr & 0x3FFu)];
    return 1;
}

uint64_t cart_fme7_hash(uint64_t h)
{
    // The loop walks 54 bytes from fme7_command on, so the hash depends on the order and layout of
    // the members in CycCart: moving or resizing one there changes the result.
    const uint8_t *b = &cyc_cart.fme7_command;
    for (unsigned i = 0; i < 18 + 36; i++)
        h = h * 131u + b[i];
    return h;
}

void cart_fme7_dump_text(FILE *f)
{
    const CycCart *c = &cyc_cart;
    fprintf(f,
            "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\ncart.fme7.irq_ctrl %02X\n"
            "cart.fme7.counter %04X\n",
            c->fme7_command, c->fme7_prg[0], c->fme7_prg[1], c->fme7_prg[2], c->fme7_prg[3], c->fme7_mirror,
            c->fme7_irq_ctrl, c->fme7_counter);
    for (unsigned i = 0; i < 8; i++)
        fprintf(f, "cart.fme7.chr[%u] %02X\n", i, c->fme7_chr[i]);
    fprintf(f, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n", c->s5b_address,
            c->s5b_env, c->s5b_up, c->s5b_hold, c->s5b_count, c->s5b_lfsr);
    for (unsigned i = 0; i < 16; i++)
        fprintf(f, "cart.5b.reg%X %02X\n", i, c->s5b_reg[i]);
}

// ---- saved records -----------------------------------------------------------

// Every register a saved record brings is used as an index, a bank, a
// counter step or a flag: each must lie where the writes can put it.
bool cart_taito_sunsoft_state_ok(const CycCart *c)
{
    // No code here maps nametable RAM into the pattern pages, so the mask must be 0 for the whole
    // family.
    if (c->irq_enable > 1 || c->irq_out > 1 || c->irq_reload > 1 || c->a12 > 1 || c->chr_ciram_mask)
        return false;
    bool chr_ram_follows_ctrl = false;
    switch (c->mapper) {
    case 48:
        // The delay stage counts down from 22.
        if (c->latch > 22)
            return false;
        break;
    case 67:
        // The toggle is flipped with XOR 1, so a stored 2 would alternate with 3, and each $C800
        // write would go to the low byte.
        if (c->irq_mode > 1)
            return false;
        break;
    case 68:
        // The nametable banks hold bit 7 once written.
        if ((c->reg[4] && !(c->reg[4] & 0x80)) || (c->reg[5] && !(c->reg[5] & 0x80)))
            return false;
        break;
    case 69:
        if (c->fme7_command > 15 || c->fme7_mirror > 3 || c->fme7_reserved)
            return false;
        if (c->s5b_env > 31 || c->s5b_up > 1 || c->s5b_hold > 1 || c->s5b_prescaler > 15 || c->s5b_noise_half > 1 ||
            c->s5b_tone_out > 7 || c->s5b_lfsr > 0x1FFFF)
            return false;
        break;
    case 93:
        if (c->ctrl > 1)
            return false;
        chr_ram_follows_ctrl = true;
        break;
    default: break;
    }
    for (uint8_t w : c->chr_page_ram) {
        // On mapper 93 the flags follow the enable bit, as sunsoft2_write sets them; elsewhere
        // they match the board's CHR type.
        const uint8_t want = chr_ram_follows_ctrl ? (uint8_t)(c->ctrl & c->chr_is_ram) : c->chr_is_ram;
        if (w != want)
            return false;
    }
    return true;
}
