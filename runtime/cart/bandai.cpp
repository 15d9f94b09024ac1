// Bandai boards: FCG / LZ93D50 (16, 159), Datach (157), BA-JUMP2 (153),
// the 74161/7432 boards (70, 152) and Oeka Kids (96), with the serial
// EEPROM (24C01 / 24C02) that 16, 157 and 159 carry instead of work RAM.
// The EEPROM only sees the lines the CPU drives through $800D (and, on the
// Datach, the CHR register the PPU's pattern fetches select): it runs after
// every write that can move SCL or SDA, and a page write commits 8949 CPU
// cycles after its STOP, in the board clock or at the next bus event.
#include "cyc_cart.h"
#include "cart_internal.h"

// ---- page arithmetic ---------------------------------------------------------

static inline void set_prg4(unsigned n, uint32_t page)
{
    cyc_cart.prg_off[n] = (int32_t)((page & (cyc_cart.prg_pages - 1)) << 12);
}

static inline void set_chr1(unsigned n, uint32_t page)
{
    const uint32_t mask = cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
    cyc_cart.chr_off[n] = (int32_t)((page & mask) << 10);
}

static inline void set_chr8(uint32_t bank)
{
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, bank * 8 + n);
}

// Two-bit mirroring field: vertical, horizontal, one-screen low, high.
static const uint8_t mirror_order[4] = {1, 0, 2, 3};

// The commit delay of a page write, in CPU cycles after the STOP.
enum : uint32_t { EEPROM_WRITE_CYCLES = 8949 };

enum EepromState : uint8_t {
    EE_IDLE,
    EE_CONTROL,
    EE_WORD_ADDRESS,
    EE_DATA_IN,
    EE_ACK,
    EE_DATA_OUT,
    EE_MASTER_ACK,
};

// ---- the serial EEPROM -------------------------------------------------------

static void eeprom_commit(CycEeprom *e)
{
    for (unsigned n = 0; n < 4; n++)
        if ((e->page_mask >> n) & 1)
            e->data[(uint8_t)(e->page_base + n)] = e->page[n];
    e->page_mask = 0;
    e->write_done = 0;
}

// The chip drives the data bit `bits` of the byte at `address` (pulls the
// line low for a 0).
static inline void eeprom_drive(CycEeprom *e)
{
    e->out = !((e->data[e->address] >> (7 - e->bits)) & 1);
}

// The eighth bit of a byte the master sent: what it means and whether the
// chip acknowledges it (next_state 0: no acknowledge).
static void eeprom_byte_in(CycEeprom *e)
{
    const uint8_t b = e->shifter;
    switch (e->state) {
    case EE_CONTROL:
        if (e->size == 128) {
            // The 24C01 takes its word address in the control byte.
            e->address = b >> 1;
            e->next_state = (b & 1) ? EE_DATA_OUT : EE_DATA_IN;
        } else if ((b >> 1) == 0x50) {
            e->next_state = (b & 1) ? EE_DATA_OUT : EE_WORD_ADDRESS;
        } else {
            e->next_state = EE_IDLE;
        }
        break;
    case EE_WORD_ADDRESS:
        e->address = b;
        e->next_state = EE_DATA_IN;
        break;
    default: // EE_DATA_IN: into the page buffer, wrapping inside the 4-byte page
        e->page[e->address & 3] = b;
        e->page_mask |= (uint8_t)(1u << (e->address & 3));
        e->page_base = e->address & 0xFC;
        e->address = (uint8_t)(e->page_base + ((e->address + 1) & 3));
        e->next_state = EE_DATA_IN;
        break;
    }
    e->state = EE_ACK;
    e->ack_step = 0;
}

static void eeprom_scl_rise(CycEeprom *e, uint8_t sda)
{
    switch (e->state) {
    case EE_CONTROL:
    case EE_WORD_ADDRESS:
    case EE_DATA_IN:
        e->shifter = (uint8_t)(e->shifter << 1 | sda);
        if (++e->bits == 8)
            eeprom_byte_in(e);
        break;
    case EE_DATA_OUT: e->bits++; break;
    case EE_MASTER_ACK:
        e->next_state = sda ? EE_IDLE : EE_DATA_OUT;
        e->ack_step = 1;
        break;
    case EE_ACK:
        if (e->ack_step == 1)
            e->ack_step = 2;
        break;
    default: break;
    }
}

static void eeprom_scl_fall(CycEeprom *e)
{
    switch (e->state) {
    case EE_ACK:
        if (e->ack_step == 0) {
            e->out = e->next_state != EE_IDLE;
            e->ack_step = 1;
        } else if (e->ack_step == 2) {
            e->bits = 0;
            e->state = e->next_state;
            e->out = 0;
            if (e->state == EE_DATA_OUT)
                eeprom_drive(e);
        }
        break;
    case EE_DATA_OUT:
        if (e->bits >= 8) {
            e->out = 0;
            e->state = EE_MASTER_ACK;
            e->ack_step = 0;
            e->address = (uint8_t)((e->address + 1) & (e->size - 1));
        } else {
            eeprom_drive(e);
        }
        break;
    case EE_MASTER_ACK:
        if (e->ack_step == 1) {
            e->state = e->next_state;
            e->bits = 0;
            if (e->state == EE_DATA_OUT)
                eeprom_drive(e);
        }
        break;
    default: break;
    }
}

// One chip, one pass, at the line levels it sees now.
static void eeprom_pass(CycEeprom *e, uint8_t scl, uint8_t sda, uint64_t now)
{
    if (e->write_done) {
        if (now < e->write_done) {
            // Busy with the page write: the bus is ignored.
            e->scl = scl;
            e->sda = sda;
            return;
        }
        eeprom_commit(e);
    }
    if (scl && e->scl && sda != e->sda) {
        if (!sda) {
            if (!e->out) {
                e->state = EE_CONTROL;
                e->bits = 0;
                e->shifter = 0;
                e->page_mask = 0; // a page without its STOP is dropped
            }
        } else {
            e->state = EE_IDLE;
            e->out = 0;
            if (e->page_mask)
                e->write_done = now + EEPROM_WRITE_CYCLES;
        }
    } else if (scl && !e->scl) {
        eeprom_scl_rise(e, sda);
    } else if (!scl && e->scl) {
        eeprom_scl_fall(e);
    }
    e->scl = scl;
    e->sda = sda;
}

// The shared SDA line: high while the master drives it high or has released
// it, unless a chip pulls it low.
static inline uint8_t sda_line(const CycCart *c)
{
    return (c->ctrl & 0xC0) && !c->eeprom.out && !c->eeprom2.out;
}

void cyc_cart_eeprom_step(void)
{
    CycCart *c = &cyc_cart;
    const uint64_t now = cart_cpu_cycles();
    const uint8_t scl1 = (c->ctrl >> 5) & 1;
    // The Datach cartridge's chip is clocked by bit 3 of the CHR register
    // of the pattern page being fetched.
    const uint8_t scl2 = (c->reg[c->bank_select & 7] >> 3) & 1;
    // The chips react to each other through SDA: three rounds settle it.
    for (int pass = 0; pass < 3; pass++) {
        if (c->eeprom.size)
            eeprom_pass(&c->eeprom, scl1, sda_line(c), now);
        if (c->eeprom2.size)
            eeprom_pass(&c->eeprom2, scl2, sda_line(c), now);
    }
}

// ---- 16, 153, 157, 159 ---------------------------------------------------------

static inline bool has_eeprom_bus(uint32_t m)
{
    return m == 16 || m == 157 || m == 159;
}

// 153's outer 256 KB half, from the CHR register bank_select names.
static void ba_jump2_prg(void)
{
    CycCart *c = &cyc_cart;
    const uint32_t o = (c->reg[c->bank_select & 3] & 1u) << 4;
    const uint32_t lo = o | (c->prg & 0x0Fu), hi = o | 0x0Fu;
    for (unsigned i = 0; i < 4; i++) {
        set_prg4(i, lo * 4 + i);
        set_prg4(4 + i, hi * 4 + i);
    }
}

void cyc_cart_bandai_update(void)
{
    CycCart *c = &cyc_cart;
    if (c->mapper == 153) {
        ba_jump2_prg();
        set_chr8(0);
        c->wram_readable = c->wram_writable = (c->ctrl >> 5) & 1;
    } else {
        cyc_cart_set_prg16_low(c->prg & 0x0Fu);
        cyc_cart_set_prg16_high((c->prg_pages - 1) / 4);
        if (c->mapper == 157) {
            set_chr8(0);
        } else {
            for (unsigned n = 0; n < 8; n++)
                set_chr1(n, c->reg[n]);
        }
    }
    c->mirroring = mirror_order[c->mirror_reg & 3];
}

// The register file at address AND 0x0F; high is set for $8000 and up.
static void lz93_write(uint16_t addr, uint8_t value, bool high)
{
    CycCart *c = &cyc_cart;
    const uint32_t m = c->mapper;
    const unsigned r = addr & 0x0F;
    switch (r) {
    case 0x8:
        c->prg = value;
        cyc_cart_bandai_update();
        break;
    case 0x9:
        c->mirror_reg = value;
        cyc_cart_bandai_update();
        break;
    case 0xA:
        c->irq_enable = value & 1;
        c->irq_out = 0;
        if (high)
            c->irq_counter16 = c->irq_latch16;
        // The tick that closes this write's own cycle does not count.
        c->write_cycle = cart_cpu_cycles() + 1;
        break;
    case 0xB:
    case 0xC: {
        // LZ93D50: a latch loaded by $xxxA; FCG: the counter itself.
        uint16_t &v = high ? c->irq_latch16 : c->irq_counter16;
        v = r == 0xB ? (uint16_t)((v & 0xFF00) | value) : (uint16_t)((v & 0x00FF) | value << 8);
        break;
    }
    case 0xD:
        if (!high)
            break;
        c->ctrl = value;
        if (m == 153)
            cyc_cart_bandai_update();
        else
            cyc_cart_eeprom_step();
        break;
    case 0xE:
    case 0xF: break;
    default:
        c->reg[r] = value;
        cyc_cart_bandai_update();
        if (m == 157)
            cyc_cart_eeprom_step();
        break;
    }
}

// Whether the board decodes its registers at this address.
static bool lz93_decodes(uint16_t addr)
{
    const CycCart *c = &cyc_cart;
    if (addr >= 0x8000) {
        return !(c->mapper == 16 && c->header.submapper == 4);
    }
    return c->mapper == 16 && c->header.submapper != 5 && addr >= 0x6000;
}

// ---- 70, 152 and 96 ------------------------------------------------------------

void cyc_cart_oeka_chr_update(void)
{
    const CycCart *c = &cyc_cart;
    const uint32_t half = c->ctrl & 4u;
    for (unsigned i = 0; i < 4; i++) {
        set_chr1(i, (c->chr0 | half) * 4 + i);
        set_chr1(4 + i, (half | 3u) * 4 + i);
    }
}

static void discrete_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    c->latch = cart_bus_conflict(addr, value);
    if (c->mapper == 96) {
        cyc_cart_set_prg32(c->latch & 3u);
        c->ctrl = c->latch & 4;
        cyc_cart_oeka_chr_update();
        return;
    }
    cyc_cart_set_prg16_low(c->latch >> 4 & (c->mapper == 152 ? 7u : 15u));
    set_chr8(c->latch & 0x0Fu);
    if (c->mapper == 152)
        c->mirroring = (uint8_t)(2 + (c->latch >> 7));
}

// ---- family entry points ---------------------------------------------------------

void cart_bandai_power_on(void)
{
    CycCart *c = &cyc_cart;
    cyc_cart_default_banks();
    switch (c->mapper) {
    case 96:
        c->pattern_addr = 0;
        cyc_cart_set_prg32(0);
        cyc_cart_oeka_chr_update();
        break;
    case 152: c->mirroring = 2; break;
    case 70: break;
    default: cyc_cart_bandai_update(); break;
    }
}

void cart_bandai_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 70:
    case 152:
    case 96: discrete_write(addr, value); break;
    default:
        if (lz93_decodes(addr))
            lz93_write(addr, value, true);
        break;
    }
}

// $6000-$7FFF: FCG registers on 16, work RAM on 153; 157 and 159 ignore
// the range. 1 when the board took the write.
int cart_bandai_low_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr < 0x6000)
        return 0;
    switch (c->mapper) {
    case 16:
    case 157:
    case 159:
        if (lz93_decodes(addr))
            lz93_write(addr, value, false);
        return 1;
    case 153:
        if (c->wram_writable)
            c->wram[addr & 0x1FFF] = value;
        return 1;
    default: return 0;
    }
}

int cart_bandai_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    if (addr < 0x6000 || addr >= 0x8000)
        return -1;
    const uint32_t m = c->mapper;
    if (m == 153) {
        // No EEPROM answers on this board: its data bit reads 0.
        const uint8_t sda_off = (c->ctrl & 0x80) ? 0xEF : 0xFF;
        if (c->wram_readable) {
            *value = c->wram[addr & 0x1FFF] & sda_off;
            return 1;
        }
        if (c->ctrl & 0x80) {
            *value &= sda_off;
            return 1;
        }
        return 0;
    }
    if (!has_eeprom_bus(m))
        return -1;
    if ((m == 16 && c->header.submapper == 4) || !(c->ctrl & 0x80))
        return 0;
    const uint8_t sda = !c->eeprom.out && !(m == 157 && c->eeprom2.out);
    uint8_t v = (uint8_t)((*value & ~0x10) | sda << 4);
    if (m == 157) {
        uint8_t bar = 0;
        const uint64_t now = cart_cpu_cycles();
        if (c->barcode_cycles && now >= c->barcode_start) {
            const uint64_t i = (now - c->barcode_start) / c->barcode_cycles;
            if (i < c->barcode_count && i < sizeof c->barcode_bits)
                bar = c->barcode_bits[i] & 1;
        }
        v = (uint8_t)((v & ~0x08) | bar << 3);
    }
    *value = v;
    return 1;
}

// One CPU cycle: a due page write commits, then the 16-bit down counter.
void cart_bandai_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    const uint64_t now = cart_cpu_cycles();
    if (c->eeprom.write_done && c->eeprom.write_done <= now)
        eeprom_commit(&c->eeprom);
    if (c->eeprom2.write_done && c->eeprom2.write_done <= now)
        eeprom_commit(&c->eeprom2);
    if (!c->irq_enable || now == c->write_cycle)
        return;
    if (c->irq_counter16 == 0)
        c->irq_out = 1;
    c->irq_counter16--;
}

// The PPU address bus: 153's outer bank and 157's second EEPROM clock follow
// the CHR register of the 1 KB page (A10-A11); 96 latches its CHR bank from
// the nametable address as a fetch enters $2000-$2FFF.
void cart_bandai_bus_watch(uint16_t addr)
{
    CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 153:
    case 157: {
        const uint8_t b = (addr >> 10) & 3;
        if (b == c->bank_select)
            return;
        c->bank_select = b;
        if (c->mapper == 153)
            ba_jump2_prg();
        else
            cyc_cart_eeprom_step();
        break;
    }
    case 96: {
        const bool was_nt = c->pattern_addr >= 0x2000 && c->pattern_addr < 0x3000;
        if (!was_nt && addr >= 0x2000 && addr < 0x3000) {
            c->chr0 = (addr >> 8) & 3;
            cyc_cart_oeka_chr_update();
        }
        c->pattern_addr = addr;
        break;
    }
    default: break;
    }
}

// ---- saved records -------------------------------------------------------------

static bool eeprom_ok(const CycEeprom *saved, const CycEeprom *live)
{
    return saved->size == live->size && saved->scl <= 1 && saved->sda <= 1 && saved->out <= 1 &&
           saved->state <= EE_MASTER_ACK && saved->next_state <= EE_MASTER_ACK && saved->bits <= 8 &&
           saved->page_mask <= 15 && (saved->page_base & 3) == 0 && saved->ack_step <= 2 &&
           (saved->size == 0 || saved->address < saved->size);
}

bool cart_bandai_state_ok(const CycCart *c)
{
    if (c->chr_ciram_mask || c->irq_enable > 1 || c->irq_out > 1)
        return false;
    for (uint8_t w : c->chr_page_ram)
        if (w != c->chr_is_ram)
            return false;
    switch (c->mapper) {
    case 16:
    case 153:
    case 157:
    case 159:
        return c->bank_select <= 3 && eeprom_ok(&c->eeprom, &cyc_cart.eeprom) &&
               eeprom_ok(&c->eeprom2, &cyc_cart.eeprom2) && c->barcode_count <= sizeof c->barcode_bits;
    case 96: return c->chr0 <= 3 && (c->ctrl & ~4u) == 0;
    case 70:
    case 152: return true;
    default: return false;
    }
}
