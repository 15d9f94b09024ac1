// Namco 163 / 175 / 340 (19, 210), Jaleco SS88006 (18) and Irem G-101 /
// H3001 (32, 65): registers, banking, mirroring, the work-RAM rules, the
// Namco 163 nametables and sound-RAM port, the counters of 163, SS88006 and
// H3001, and the checks of a saved record. The Namco 163 wave channels are
// not generated here; their registers live in the sound RAM (exram).
#include "cyc_cart.h"
#include "cart_internal.h"

// ---- page arithmetic ---------------------------------------------------------

static inline uint32_t chr_mask(void)
{
    // Without CHR pages the mask is 0, so each page number falls on offset 0. Otherwise the mask
    // acts as a modulo only while chr_pages is a power of two; the PRG mask in set_prg4 has the
    // same need.
    return cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
}

static inline void set_prg4(unsigned n, uint32_t page)
{
    cyc_cart.prg_off[n] = (int32_t)((page & (cyc_cart.prg_pages - 1)) << 12);
}

// n counts 4 KB slots, so callers pass 0, 2, 4 or 6, while b counts 8 KB banks. Bank 5 in slot 2
// puts pages 10 and 11 at $A000 and $B000.
static inline void set_prg8(unsigned n, uint32_t b)
{
    set_prg4(n, 2 * b);
    set_prg4(n + 1, 2 * b + 1);
}

// The last 8 KB (from_end = 1) or the second-last (from_end = 2).
static inline void set_prg8_end(unsigned n, uint32_t from_end)
{
    // P is the page count here, not the mask. With 32 pages, from_end = 1 gives pages 30 and 31,
    // and from_end = 2 gives 28 and 29. On a ROM of 2 pages the subtraction wraps, and the mask in
    // set_prg4 brings it back to pages 0 and 1.
    const uint32_t P = cyc_cart.prg_pages;
    set_prg4(n, P - 2 * from_end);
    set_prg4(n + 1, P - 2 * from_end + 1);
}

static inline void set_chr1(unsigned n, uint32_t page)
{
    cyc_cart.chr_off[n] = (int32_t)((page & chr_mask()) << 10);
}

// ---- Namco 163 / 175 / 340 ------------------------------------------------------

// The protect register at $F800: work-RAM writes need its upper nibble 4
// and the 2 KB quarter's bit clear.
static inline bool n163_wram_open(uint16_t addr)
{
    // Address bits 11-12 pick the quarter. With 0x42 only $6800-$6FFF is closed, with 0x4F all
    // four are, and with 0x80 none opens because the upper nibble is wrong.
    const uint8_t p = cyc_cart.nm_reg[15];
    return (p & 0xF0) == 0x40 && !((p >> ((addr >> 11) & 3)) & 1);
}

// Rebuilds banks, page flags and work-RAM flags from the stored registers alone, so it can run
// after any register write and leaves the same result when run twice.
void cyc_cart_namco_update(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t *r = c->nm_reg;
    // The masks drop bits 6-7, which are not bank bits: those of r[12] select mirroring on mapper
    // 210 submapper 2, and those of r[13] keep CHR pages on ROM on mapper 19.
    set_prg8(0, r[12] & 0x3Fu);
    set_prg8(2, r[13] & 0x3Fu);
    set_prg8(4, r[14] & 0x3Fu);
    set_prg8_end(6, 1);
    if (c->mapper == 210) {
        for (unsigned n = 0; n < 8; n++)
            set_chr1(n, r[n]);
        // Only submapper 2 sets mirroring from the register; for others the value in c->mirroring
        // is left alone. An r[12] of 0x40 gives index 1, vertical, and 0xC0 gives index 3,
        // horizontal.
        if (c->header.submapper == 2) {
            static const uint8_t n340_mirroring[4] = {2, 1, 3, 0};
            c->mirroring = n340_mirroring[r[12] >> 6];
        }
        c->wram_readable = c->wram_writable = c->wram_enabled & (c->nm_ram_enable & 1);
        return;
    }
    // Values 0xE0 and up select nametable RAM, unless $E800 bit 6 (pages
    // 0-3) or bit 7 (pages 4-7) keeps that half on CHR ROM.
    uint8_t mask = 0;
    for (unsigned n = 0; n < 8; n++) {
        const uint8_t v = r[n];
        const bool rom_only = (r[13] >> (n < 4 ? 6 : 7)) & 1;
        if (v >= 0xE0 && !rom_only) {
            // For such a page the offset counts within the 2 KB of nametable RAM, not within CHR,
            // so only bit 0 of the value matters: 0xE1 gives 1024 and 0xE2 gives 0. chr_page_ram
            // and the mask must change together with it.
            c->chr_off[n] = (int32_t)((v & 1u) * 1024);
            c->chr_page_ram[n] = 1;
            mask |= (uint8_t)(1u << n);
        } else {
            set_chr1(n, v);
            c->chr_page_ram[n] = 0;
        }
    }
    c->chr_ciram_mask = mask;
    c->wram_readable = c->wram_enabled;
    // One flag cannot express protection by 2 KB quarters, so it stays 0 and n163_low_write tests
    // each write against the protect register itself.
    c->wram_writable = 0;
}

static void namco_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    // Each register spans 2 KB: $8000 gives 0, $C000 gives 8, $E000 gives 12 and $F800 gives 15.
    const unsigned n = (addr >> 11) & 0x0F;
    if (addr < 0xC000) {
        c->nm_reg[n] = value;
    } else if (addr < 0xE000) {
        // Registers 8-11 select nametables on mapper 19. On mapper 210 this range holds only the
        // work-RAM enable of submapper 1, at $C000-$C7FF; other writes here change no register.
        if (c->mapper == 19)
            c->nm_reg[n] = value;
        else if (c->header.submapper == 1 && addr < 0xC800)
            c->nm_ram_enable = value;
    } else if (n < 15) {
        c->nm_reg[n] = value;
    } else if (c->mapper == 19) {
        // One write to $F800 serves two purposes. 0x85 sets the sound address to 5 with
        // auto-increment, and the same byte, read as the protect register, closes the work RAM.
        c->nm_reg[15] = value;
        c->sound_addr = value & 0x7F;
        c->sound_autoinc = value >> 7;
    } else {
        return;
    }
    cyc_cart_namco_update();
}

// The sound-RAM port: the byte at sound_addr, then the address steps on
// unless it is already at the last byte.
static uint8_t *n163_sound_port(void)
{
    // The pointer is taken before the address steps, so the caller works on the old byte. Reads
    // and writes share the address, which means that a read also moves it.
    CycCart *c = &cyc_cart;
    uint8_t *b = &c->exram[c->sound_addr & 0x7F];
    if (c->sound_autoinc && c->sound_addr < 0x7F)
        c->sound_addr++;
    return b;
}

// $4800-$7FFF of mapper 19; 1 when the board took the write.
static int n163_low_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr < 0x4800)
        return 0;
    if (addr < 0x5000) {
        *n163_sound_port() = value;
    } else if (addr < 0x6000) {
        // Each write replaces half of the running counter at once, with no latch between. Bit 7 of
        // the $5800 value becomes bit 15 of the counter, its enable. Either write also drops the
        // IRQ.
        if (addr < 0x5800)
            c->nm_irq_counter = (uint16_t)((c->nm_irq_counter & 0xFF00) | value);
        else
            c->nm_irq_counter = (uint16_t)((c->nm_irq_counter & 0x00FF) | value << 8);
        c->irq_out = 0;
    } else if (c->wram_size && n163_wram_open(addr)) {
        // No work RAM: the write goes nowhere.
        c->wram[((addr & 0x1FFFu) + c->wram_offset) % c->wram_size] = value;
    }
    // A write to closed or absent work RAM still counts as taken.
    return 1;
}

static int n163_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    // The result is -1 outside $4800-$5FFF, with *value untouched. Work-RAM reads are therefore
    // not answered here.
    if (addr < 0x4800 || addr >= 0x6000)
        return -1;
    if (addr < 0x5000)
        *value = *n163_sound_port();
    else if (addr < 0x5800)
        *value = (uint8_t)c->nm_irq_counter;
    else
        *value = (uint8_t)(c->nm_irq_counter >> 8);
    return 1;
}

// The 15-bit up counter: it stops at 0x7FFF with the IRQ raised until
// $5000 or $5800 is written.
void cart_n163_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    const uint16_t v = c->nm_irq_counter;
    // Bit 15 is the enable and the low 15 bits count. 0xFFFE steps to 0xFFFF and raises the IRQ,
    // and the next call returns here. Stopping there also keeps the increment from carrying out of
    // the low bits and clearing the enable.
    if (!(v & 0x8000) || (v & 0x7FFF) == 0x7FFF)
        return;
    c->nm_irq_counter = (uint16_t)(v + 1);
    if ((c->nm_irq_counter & 0x7FFF) == 0x7FFF)
        c->irq_out = 1;
}

uint16_t cart_n163_nametable_map(uint16_t addr)
{
    // Address bits 10-11 pick register 8-11, and its bit 0 picks the 1 KB half. This applies to
    // registers of 0xE0 and up; cart_n163_fetch takes the lower ones.
    return (cyc_cart.nm_reg[8 + ((addr >> 10) & 3)] & 1) ? 0x400 : 0;
}

// Nametable registers below 0xE0 fetch from CHR ROM and drop writes.
int cart_n163_fetch(uint16_t addr, int rd, uint8_t *out)
{
    const CycCart *c = &cyc_cart;
    const uint8_t r = c->nm_reg[8 + ((addr >> 10) & 3)];
    // A result of 0 leaves the access to nametable RAM. A result of 1 means that it was handled,
    // and *out is set only when rd is nonzero.
    if (r >= 0xE0)
        return 0;
    if (rd)
        *out = c->chr_data[(chr_mask() & r) * 1024u + (addr & 0x3FFu)];
    return 1;
}

int cart_n163_nametable_write(uint16_t addr)
{
    // The limit must match the one in cart_n163_fetch, or reads and writes of a nametable would go
    // to different memories.
    return cyc_cart.nm_reg[8 + ((addr >> 10) & 3)] < 0xE0;
}

// ---- Jaleco SS88006 --------------------------------------------------------------

void cyc_cart_ss88006_update(void)
{
    CycCart *c = &cyc_cart;
    for (unsigned i = 0; i < 3; i++)
        set_prg8(2 * i, c->ss_prg[i] & 0x3Fu);
    set_prg8_end(6, 1);
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, c->ss_chr[n]);
    static const uint8_t ss_mirroring[4] = {0, 1, 2, 3};
    c->mirroring = ss_mirroring[c->ss_mirror & 3];
    if (c->wram_enabled) {
        // Reading needs bit 0, writing needs bits 0 and 1: 1 is read-only, 3 is read and write,
        // and 2 closes both.
        c->wram_readable = c->ss_ram & 1;
        c->wram_writable = (c->ss_ram & 3) == 3;
    } else {
        c->wram_readable = c->wram_writable = 0;
    }
}

// Bank registers arrive four bits at a time, and the other half must survive. 0x12 with a high
// nibble of 5 becomes 0x52. Between the two writes the banks follow the half-changed value.
static inline void set_nibble(uint8_t &r, bool high, uint8_t nibble)
{
    r = high ? (uint8_t)((r & 0x0F) | nibble << 4) : (uint8_t)((r & 0xF0) | nibble);
}

static void ss88006_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const uint8_t v = value & 0x0F;
    const bool high = addr & 1;
    // Address bits 1 and 12-14 number the registers and bit 0 picks the nibble. $9000 gives 2, the
    // last PRG register, $9002 gives 3, the RAM control, $A000 gives 4, which is ss_chr[0], and
    // $D002 gives 11, which is ss_chr[7].
    const unsigned i = ((addr >> 12) & 7) * 2 + ((addr >> 1) & 1);
    if (i < 3) {
        set_nibble(c->ss_prg[i], high, v);
    } else if (i == 3) {
        if (!high)
            c->ss_ram = v;
    } else if (i < 12) {
        set_nibble(c->ss_chr[i - 4], high, v);
    } else if (i < 14) {
        // The reload digits do not touch the running counter until $F000 is written.
        c->ss_irq_reload[addr & 3] = v;
    } else {
        switch (addr & 3) {
        case 0:
            // The lowest digit comes first: reloads 4, 3, 2, 1 load 0x1234.
            c->ss_irq_counter = (uint16_t)(c->ss_irq_reload[0] | c->ss_irq_reload[1] << 4 | c->ss_irq_reload[2] << 8 |
                                           c->ss_irq_reload[3] << 12);
            c->irq_out = 0;
            break;
        case 1:
            c->ss_irq_ctrl = v;
            c->irq_out = 0;
            break;
        case 2: c->ss_mirror = value & 3; break;
        default: break; // sound, not modelled
        }
    }
    cyc_cart_ss88006_update();
}

// The counter counts down in its low 4, 8, 12 or 16 bits; the bits above
// stay.
void cart_ss88006_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t k = c->ss_irq_ctrl;
    if (!(k & 1))
        return;
    // The highest set bit wins, so a control of 0x0B counts in 4 bits.
    const uint16_t mask = (k & 8) ? 0x000F : (k & 4) ? 0x00FF : (k & 2) ? 0x0FFF : 0xFFFF;
    const uint16_t v = c->ss_irq_counter;
    // The test comes before the step, so the IRQ rises as the counter wraps. With control 5, a
    // counter of 0x1200 raises it and becomes 0x12FF.
    if ((v & mask) == 0)
        c->irq_out = 1;
    c->ss_irq_counter = (uint16_t)((v & ~mask) | ((v - 1) & mask));
}

// ---- Irem G-101 and H3001 ---------------------------------------------------------

void cyc_cart_g101_update(void)
{
    CycCart *c = &cyc_cart;
    const bool sub1 = c->header.submapper == 1;
    const uint32_t r0 = c->reg[0] & 0x1Fu;
    // Control bit 1 exchanges $8000 and $C000: the switchable bank moves to slot 4 and the
    // second-last bank to slot 0. Submapper 1 ignores the control register for both banking and
    // mirroring.
    if (!sub1 && (c->ctrl & 2)) {
        set_prg8_end(0, 2);
        set_prg8(4, r0);
    } else {
        set_prg8(0, r0);
        set_prg8_end(4, 2);
    }
    set_prg8(2, c->reg[1] & 0x1Fu);
    set_prg8_end(6, 1);
    c->mirroring = sub1 ? 3 : (uint8_t)(1 - (c->ctrl & 1));
}

void cyc_cart_h3001_update(void)
{
    CycCart *c = &cyc_cart;
    // P is the last page number here, not the count as in set_prg8_end. With 64 pages P is 63, and
    // the fixed slots get pages 60, 61, 62 and 63. Control bit 7 exchanges the first pair with
    // reg[0]'s bank.
    const uint32_t P = c->prg_pages - 1;
    const unsigned lo = (c->ctrl & 0x80) ? 4 : 0, hi = lo ^ 4;
    set_prg8(lo, c->reg[0]);
    set_prg4(hi, P & 0x7C);
    set_prg4(hi + 1, P & 0x7D);
    set_prg8(2, c->reg[1]);
    set_prg4(6, P & 0x7E);
    set_prg4(7, P & 0x7F);
    // Bits 6-7: 00 vertical, 10 horizontal, 01 and 11 one-screen low.
    static const uint8_t h3001_mirroring[4] = {1, 2, 0, 2};
    c->mirroring = h3001_mirroring[c->mirror_reg >> 6];
}

static void g101_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xF000) {
    case 0x8000: c->reg[0] = value; break;
    case 0x9000: c->ctrl = value; break;
    case 0xA000: c->reg[1] = value; break;
    // CHR banks are kept only as offsets, with no register copy, so the update functions of both
    // Irem boards must leave chr_off alone.
    case 0xB000: set_chr1(addr & 7, value); return;
    default: return;
    }
    cyc_cart_g101_update();
}

static void h3001_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xF000) {
    case 0x8000: c->reg[0] = value; break;
    case 0xA000: c->reg[1] = value; break;
    case 0xB000: set_chr1(addr & 7, value); return;
    case 0x9000:
        switch (addr & 7) {
        case 0: c->ctrl = value; break;
        case 1: c->mirror_reg = value; break;
        case 3:
            c->irq_enable = value >> 7;
            c->irq_out = 0;
            return;
        case 4:
            // Writes to registers 5 and 6 change just the latch; this write copies it to the
            // counter, so a count in progress is not disturbed by them.
            c->irq_counter16 = c->irq_latch16;
            c->irq_out = 0;
            return;
        case 5: c->irq_latch16 = (uint16_t)((c->irq_latch16 & 0x00FF) | value << 8); return;
        case 6: c->irq_latch16 = (uint16_t)((c->irq_latch16 & 0xFF00) | value); return;
        default: return;
        }
        break;
    default: return;
    }
    cyc_cart_h3001_update();
}

// The down counter stops at 0 with the IRQ raised.
void cart_h3001_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    // The zero test keeps a finished counter from wrapping to 0xFFFF. A latch of 3 raises the IRQ
    // on the third enabled clock, and a latch of 0 raises none.
    if (!c->irq_enable || c->irq_counter16 == 0)
        return;
    if (--c->irq_counter16 == 0)
        c->irq_out = 1;
}

// ---- family entry points ---------------------------------------------------------

void cart_namco_jaleco_irem_power_on(void)
{
    CycCart *c = &cyc_cart;
    // The defaults come first so that the banks derived from registers replace them.
    cyc_cart_default_banks();
    switch (c->mapper) {
    case 19:
    case 210:
        c->nm_sound_channel = 7;
        cyc_cart_namco_update();
        break;
    case 18: cyc_cart_ss88006_update(); break;
    case 32: cyc_cart_g101_update(); break;
    case 65:
        // With reg[1] at 1, $A000 starts on 8 KB bank 1.
        c->reg[1] = 1;
        cyc_cart_h3001_update();
        break;
    default: break;
    }
}

void cart_namco_jaleco_irem_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 19:
    case 210: namco_write(addr, value); break;
    case 18: ss88006_write(addr, value); break;
    case 32: g101_write(addr, value); break;
    case 65: h3001_write(addr, value); break;
    default: break;
    }
}

int cart_namco_jaleco_irem_low_write(uint16_t addr, uint8_t value)
{
    return cyc_cart.mapper == 19 ? n163_low_write(addr, value) : 0;
}

int cart_namco_jaleco_irem_read(uint16_t addr, uint8_t *value)
{
    return cyc_cart.mapper == 19 ? n163_read(addr, value) : -1;
}

// ---- saved records -----------------------------------------------------------

bool cart_namco_jaleco_irem_state_ok(const CycCart *c)
{
    if (c->irq_enable > 1 || c->irq_out > 1)
        return false;
    switch (c->mapper) {
    case 19: {
        // The nametable pages and their RAM flags must be what the
        // registers select.
        uint8_t mask = 0;
        for (unsigned n = 0; n < 8; n++) {
            // This repeats the test in cyc_cart_namco_update, and the two must change together, or
            // records saved by a running board would be refused.
            const bool ram = c->nm_reg[n] >= 0xE0 && !((c->nm_reg[13] >> (n < 4 ? 6 : 7)) & 1);
            if (c->chr_page_ram[n] != ram)
                return false;
            if (ram) {
                if (c->chr_off[n] != 0 && c->chr_off[n] != 1024)
                    return false;
                mask |= (uint8_t)(1u << n);
            }
        }
        return mask == c->chr_ciram_mask && c->sound_addr <= 0x7F && c->sound_autoinc <= 1 && c->nm_sound_timer <= 14 &&
               c->nm_sound_channel <= 7;
    }
    case 210:
    case 18:
    case 32:
    case 65:
        if (c->chr_ciram_mask)
            return false;
        // Outside mapper 19 no code here changes single page flags, so each must equal chr_is_ram.
        for (uint8_t w : c->chr_page_ram)
            if (w != c->chr_is_ram)
                return false;
        if (c->mapper == 18)
            return c->ss_irq_ctrl <= 0x0F && c->ss_mirror <= 3 && c->ss_ram <= 0x0F;
        return true;
    default: return false;
    }
}
