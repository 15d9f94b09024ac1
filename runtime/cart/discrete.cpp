// MMC2 / MMC4 (9, 10) and the boards built from a few logic chips or a small
// custom chip: register writes, bus conflicts, power-on layouts, the
// pattern-fetch latches of MMC2 / MMC4, the NTDEC 2722 cycle counter and the
// checks of a saved record.
#include "cyc_cart.h"
#include "cart_internal.h"

// ---- page arithmetic ---------------------------------------------------------

static inline uint32_t prg_mask(void)
{
    // A page count less one wraps page numbers as a mask only when the count is a power of two:
    // with 8 pages the mask is 7 and page 9 lands on page 1.
    return cyc_cart.prg_pages - 1;
}

// Zero CHR pages gives mask 0, so each request resolves to page 0; a plain subtraction would wrap
// to all ones and let every page number through.
static inline uint32_t chr_mask(void)
{
    return cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
}

// Entry n covers the 4 KB of CPU space from $8000 + n * $1000 and holds a byte offset into PRG.
// With 16 pages, page 30 is masked to 14 and stored as 0xE000.
static inline void set_prg4(unsigned n, uint32_t page)
{
    cyc_cart.prg_off[n] = (int32_t)((page & prg_mask()) << 12);
}

// 8 KB bank b at CPU pages n and n + 1.
static inline void set_prg8(unsigned n, uint32_t b)
{
    // Bank 3 becomes 4 KB pages 6 and 7; each half is masked on its own in set_prg4.
    set_prg4(n, 2 * b);
    set_prg4(n + 1, 2 * b + 1);
}

// Four 1 KB pattern pages from 4 KB CHR bank b, starting at page n.
static void set_chr4(unsigned n, uint32_t b)
{
    // Bank 5 gives 1 KB pages 20-23, the first at offset 0x5000. With only 8 KB of CHR the mask is
    // 7 and the same bank wraps to pages 4-7.
    for (unsigned i = 0; i < 4; i++)
        cyc_cart.chr_off[n + i] = (int32_t)(((b * 4 + i) & chr_mask()) << 10);
}

// Bank 3 is 4 KB banks 6 and 7, which set_chr4 turns into 1 KB pages 24-31.
static void set_chr8(uint32_t b)
{
    set_chr4(0, 2 * b);
    set_chr4(4, 2 * b + 1);
}

// ---- NINA-001 detection ------------------------------------------------------

// NINA-001 when the header says so (submapper 1, or more than 8 KB of CHR
// ROM under submapper 0); without a header, more than 8 KB of CHR.
static bool nina001(const CycCart *c)
{
    const CycInesHeader *h = &c->header;
    // A PRG size of zero marks a cartridge that came without a header, so the loaded page count
    // decides: 8 pages of 1 KB are 8 KB.
    if (h->prg_size == 0)
        return c->chr_pages > 8;
    return h->submapper == 1 || (h->submapper == 0 && h->chr_size > 8192);
}

// ---- MMC2 / MMC4 -------------------------------------------------------------

// Pattern pages 0-3 from R0 or R1 by the low latch, 4-7 from R2 or R3 by the
// high latch.
static void mmc2_chr(void)
{
    // Rebuilds both halves from the registers and latches, so it runs after a change to either; a
    // register that its latch does not select takes effect only when the latch flips.
    const CycCart *c = &cyc_cart;
    set_chr4(0, c->reg[c->chr0 & 1]);
    set_chr4(4, c->reg[2 + (c->chr1 & 1)]);
}

// The top address nibble selects the register, and $8000-$9FFF does nothing. Writes at $B000-$E000
// fill reg[0] to reg[3]: $D000 gives 0xD - 0xB = 2, the high half's bank while its latch is 0.
static void mmc2_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr >> 12) {
    case 0xA:
        c->prg = value & 0x0F;
        // MMC2 switches 8 KB at $8000 and leaves the other three 8 KB banks as power-on set them;
        // MMC4 switches the whole lower 16 KB.
        if (c->mapper == 9)
            set_prg8(0, c->prg);
        else
            cyc_cart_set_prg16_low(c->prg);
        break;
    case 0xB:
    case 0xC:
    case 0xD:
    case 0xE:
        // Five bits are kept, the same limit that cart_discrete_state_ok puts on these registers
        // in a saved record.
        c->reg[(addr >> 12) - 0xB] = value & 0x1F;
        mmc2_chr();
        break;
    // Mirroring code 0 is horizontal and 1 vertical; codes 2 and 3, used by other boards here, are
    // the two single screens.
    case 0xF: c->mirroring = (value & 1) ? 0 : 1; break;
    default: break;
    }
}

// Holds one address at a time: further fetches are dropped until cart_mmc2_latch_update has taken
// the first, so an address already noted is not overwritten.
void cart_mmc2_chr_fetch(uint16_t addr)
{
    CycCart *c = &cyc_cart;
    if (c->pattern_pending)
        return;
    c->pattern_addr = addr;
    c->pattern_pending = 1;
}

// The latches' addresses: entries 0 and 1 set the low latch to 0 and 1,
// entries 2 and 3 the high latch. MMC2 compares the whole address in the low
// half.
static const CycPatternWatches kMmc2Watches = {4, {{0x1FFF, 0x0FD8}, {0x1FFF, 0x0FE8}, {0x1FF8, 0x1FD8}, {0x1FF8, 0x1FE8}}};
// Each entry is a mask and the value to match. Mask 0x1FF8 drops the low three bits, so the first
// entry matches $0FD8-$0FDF. The order carries meaning: cart_mmc2_latch_update reads half and
// latch value from the index.
static const CycPatternWatches kMmc4Watches = {4, {{0x1FF8, 0x0FD8}, {0x1FF8, 0x0FE8}, {0x1FF8, 0x1FD8}, {0x1FF8, 0x1FE8}}};
static const CycPatternWatches kNoWatches = {0, {}};

// Boards without latches get an empty list, so a caller has a valid reference for any mapper.
const CycPatternWatches &cyc_cart_pattern_watches(void)
{
    switch (cyc_cart.mapper) {
    case 9: return kMmc2Watches;
    case 10: return kMmc4Watches;
    default: return kNoWatches;
    }
}

// A nonzero rd leaves the noted address waiting, which puts the bank change off until a call with
// rd zero. On MMC4 a fetch of $0FEA masks to $0FE8, entry 1: chr0 becomes 1 and the low half shows
// reg[1].
void cart_mmc2_latch_update(int rd)
{
    CycCart *c = &cyc_cart;
    if (rd || !c->pattern_pending)
        return;
    // Cleared before the match, so an address that hits no entry also frees the place for the next
    // fetch.
    c->pattern_pending = 0;
    const int i = cyc_cart_pattern_watched(cyc_cart_pattern_watches(), c->pattern_addr);
    if (i < 0)
        return;
    if (i < 2)
        c->chr0 = (uint8_t)(i & 1);
    else
        c->chr1 = (uint8_t)(i & 1);
    mmc2_chr();
}

void cyc_cart_pattern_fetched(uint16_t address)
{
    if (cyc_cart.mapper == 9 || cyc_cart.mapper == 10)
        cart_mmc2_chr_fetch(address);
}

// ---- Active Enterprises, Caltron, Quattro --------------------------------------

void cyc_cart_active_update(void)
{
    // The registers come from the write address: latch is its low byte, chr1 its high byte; chr0
    // holds two data bits. $8860 gives chip 1, base 32 and d = 33, and bit 5 puts 16 KB page 33 in
    // both halves. $8840 has bit 5 clear and maps pages 32 and 33 as one 32 KB bank.
    CycCart *c = &cyc_cart;
    const uint32_t chip = (c->chr1 >> 3) & 3;
    const bool big = c->prg_size == 1572864;
    // A chip is 32 pages of 16 KB. In a 1.5 MB image chip 3 is stored right after chips 0 and 1,
    // so it starts at page 64 and not 96.
    const uint32_t base = (big && chip == 3) ? 64 : 32 * chip;
    const uint32_t d = base + (((c->chr1 & 7u) << 2) | (c->latch >> 6));
    if (c->latch & 0x20) {
        cyc_cart_set_prg16_low(d);
        cyc_cart_set_prg16_high(d);
    } else {
        cyc_cart_set_prg16_low(d & ~1u);
        cyc_cart_set_prg16_high(d | 1u);
    }
    // The 1.5 MB boards have no third chip.
    if (big && chip == 2)
        for (int32_t &e : c->prg_off)
            e = CYC_PAGE_OPEN;
    c->mirroring = (c->chr1 & 0x20) ? 0 : 1;
    // Four address bits form the upper part of the CHR bank and two data bits the lower: latch
    // 0x05 with data 2 selects bank 22.
    set_chr8(((c->latch & 0x0Fu) << 2) | (c->chr0 & 3u));
}

// Combines the outer registers from $6000-$67FF with the inner CHR bits written at $8000 and up,
// so both write paths call it. Outer bank 2 with inner bank 3 is CHR bank 11.
static void caltron_update(void)
{
    const CycCart *c = &cyc_cart;
    cyc_cart_set_prg32(c->prg);
    set_chr8((c->chr0 * 4u) | c->latch);
}

// ctrl is a multiple of 4 and names a 64 KB block; prg picks a 16 KB page in it, and the upper
// half stays on the block's last page. ctrl 8 with prg 1 maps pages 9 and 11.
static void quattro_update(void)
{
    const CycCart *c = &cyc_cart;
    cyc_cart_set_prg16_low(c->ctrl | c->prg);
    cyc_cart_set_prg16_high(c->ctrl | 3u);
}

// ---- writes ------------------------------------------------------------------

// Camerica: one-screen mirroring from $9000 on iNES images, from $8000-$9FFF
// on NES 2.0 submapper 1, nowhere else.
static bool camerica_mirror_write(uint16_t addr)
{
    const CycInesHeader *h = &cyc_cart.header;
    if (!h->nes2)
        return (addr & 0xF000) == 0x9000;
    return h->submapper == 1 && addr < 0xA000;
}

// Boards with bus conflicts take v from cart_bus_conflict before they change a bank, because the
// ROM byte that meets the write is the one mapped at that moment. The latch then holds the
// resolved value, not the one the CPU sent.
void cart_discrete_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    uint8_t v;
    switch (c->mapper) {
    case 2:
        c->latch = value;
        cyc_cart_set_prg16_low(value);
        break;
    case 3:
        c->latch = value;
        set_chr8(value);
        break;
    case 7:
        c->latch = value;
        cyc_cart_set_prg32(value & 7u);
        c->mirroring = (value & 0x10) ? 3 : 2;
        break;
    case 9:
    case 10: mmc2_write(addr, value); break;
    case 11:
    case 144:
        // Death Race drives bit 0 high, so only the ROM byte decides it.
        v = cart_bus_conflict(addr, c->mapper == 144 ? (uint8_t)(value | 1) : value);
        c->latch = v;
        // A resolved value of 0x52 selects 32 KB PRG bank 2 and 8 KB CHR bank 5.
        cyc_cart_set_prg32(v & 3u);
        set_chr8(v >> 4);
        break;
    case 13:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        // Only the upper 4 KB of pattern space switches; the lower half keeps the bank set at
        // power-on.
        set_chr4(4, v & 3u);
        break;
    case 34:
        // A NINA-001 takes its banks at $7FFD-$7FFF through cart_nina001_write, so writes to ROM
        // space must not move them.
        if (nina001(c))
            break;
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg32(v);
        break;
    case 40:
        // The top three address bits choose the action: 4 is $8000-$9FFF, which stops,
        // acknowledges and clears the counter, 5 is $A000-$BFFF, which starts it, and 7 is
        // $E000-$FFFF, the bank at $C000.
        switch (addr >> 13) {
        case 4:
            c->irq_enable = 0;
            c->irq_out = 0;
            c->irq_counter16 = 0;
            break;
        case 5:
            // Only a change from off to on records the cycle that cart_ntdec_clock_cycle must
            // leave out; a repeated enable does not disturb a running count.
            if (!c->irq_enable)
                c->write_cycle = cart_cpu_cycles() + 1;
            c->irq_enable = 1;
            break;
        case 7:
            c->prg = value & 7;
            set_prg8(4, c->prg);
            break;
        default: break;
        }
        break;
    case 41:
        // The inner CHR bits can be written only while bit 2 of the PRG bank, set through
        // $6000-$67FF, is on.
        if (!(c->prg & 4))
            break;
        c->latch = cart_bus_conflict(addr, value) & 3;
        caltron_update();
        break;
    case 66:
        c->latch = value;
        cyc_cart_set_prg32((value >> 4) & 3u);
        set_chr8(value & 3u);
        break;
    case 71:
        if (addr >= 0xC000)
            cyc_cart_set_prg16_low(value & 0x0Fu);
        else if (camerica_mirror_write(addr))
            c->mirroring = (value & 0x10) ? 3 : 2;
        break;
    case 72:
    case 92:
        v = cart_bus_conflict(addr, value);
        // A bank loads only when its strobe bit goes from 0 to 1. After 0x00, a write of 0x83
        // loads PRG bank 3; a following 0x85 changes nothing, since bit 7 was already high.
        if ((v & 0x80) && !(c->latch & 0x80)) {
            if (c->mapper == 72)
                cyc_cart_set_prg16_low(v & 0x0Fu);
            else
                cyc_cart_set_prg16_high(v & 0x0Fu);
        }
        if ((v & 0x40) && !(c->latch & 0x40))
            set_chr8(v & 0x0Fu);
        // Stored after both edge tests, which need the previous value; stored earlier, neither
        // edge would ever be seen.
        c->latch = v;
        break;
    case 77:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg32(v & 0x0Fu);
        // Only the first 2 KB of pattern space is ROM here, so bank 3 becomes 1 KB pages 6 and 7.
        // Pages 2-7 stay on the RAM that power-on mapped.
        for (unsigned i = 0; i < 2; i++)
            c->chr_off[i] = (int32_t)((((v >> 4) * 2u + i) & chr_mask()) << 10);
        break;
    case 78:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg16_low(v & 7u);
        set_chr8(v >> 4);
        if (c->header.submapper == 3)
            c->mirroring = (v & 8) ? 1 : 0;
        else
            c->mirroring = (v & 8) ? 3 : 2;
        break;
    case 94:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg16_low((v >> 2) & 7u);
        break;
    case 97:
        if (addr >= 0xC000)
            break;
        c->latch = value;
        cyc_cart_set_prg16_high(value & 0x1Fu);
        c->mirroring = value >> 7;
        break;
    case 148:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg32((v >> 3) & 1u);
        set_chr8(v & 7u);
        break;
    case 180:
        v = cart_bus_conflict(addr, value);
        c->latch = v;
        cyc_cart_set_prg16_high(v & 7u);
        break;
    // Only the resolved latch is recorded here; no bank moves.
    case 185: c->latch = cart_bus_conflict(addr, value); break;
    case 228:
        c->latch = addr & 0xFF;
        c->chr0 = value & 3;
        c->chr1 = (uint8_t)(addr >> 8);
        cyc_cart_active_update();
        break;
    case 232:
        if (addr >= 0xC000)
            c->prg = value & 3;
        else if (c->header.submapper == 1)
            c->ctrl = (uint8_t)(((value >> 2) & 4) | (value & 8));
        else
            c->ctrl = (value >> 1) & 0x0C;
        quattro_update();
        break;
    default: break;
    }
}

// Returns 1 when the board claims the write, even if the address then has no effect, and 0 when it
// is not the board's.
int cart_discrete_low_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (c->mapper) {
    case 31:
        if (addr < 0x5000 || addr >= 0x6000)
            return 0;
        // $5FF8-$5FFF reach the eight 4 KB pages in order: writing 12 to $5FFF puts page 12 at
        // $F000.
        c->reg[addr & 7] = value;
        set_prg4(addr & 7, value);
        return 1;
    case 41:
        if (addr < 0x6000)
            return 0;
        // The address holds the settings and the data is ignored. $602D gives PRG bank 5, outer
        // CHR bank 1 and horizontal mirroring; bank 5 has bit 2 set, so inner CHR writes are open.
        if (addr < 0x6800) {
            c->prg = addr & 7;
            c->chr0 = (addr >> 3) & 3;
            c->mirroring = (addr & 0x20) ? 0 : 1;
            caltron_update();
        }
        return 1;
    case 79:
    case 146:
    case 113:
        // Matches $4100-$5FFF wherever address bit 8 is set: $4100 and $5F00 are taken, $4200 is
        // not.
        if ((addr & 0xE100) != 0x4100)
            return 0;
        c->latch = value;
        if (c->mapper == 113) {
            c->mirroring = value >> 7;
            cyc_cart_set_prg32((value >> 3) & 7u);
            // Bit 6 of the value becomes bit 3 of the CHR bank: 0x45 selects bank 5 + 8 = 13.
            set_chr8((value & 7u) | ((value >> 3) & 8u));
        } else {
            cyc_cart_set_prg32((value >> 3) & 1u);
            set_chr8(value & 7u);
        }
        return 1;
    case 86:
        if (addr < 0x6000)
            return 0;
        if (addr < 0x7000) {
            cyc_cart_set_prg32((value >> 4) & 3u);
            // CHR bit 2 comes from value bit 6: 0x63 selects PRG bank 2 and CHR bank 3 + 4 = 7.
            set_chr8((value & 3u) | ((value >> 4) & 4u));
        }
        return 1;
    case 87:
    case 101:
    case 140:
        if (addr < 0x6000)
            return 0;
        if (c->mapper == 87) {
            // The two bank bits are wired crosswise, so value 1 selects bank 2 and value 2 selects
            // bank 1.
            set_chr8(((value & 1u) << 1) | ((value >> 1) & 1u));
        } else if (c->mapper == 101) {
            set_chr8(value);
        } else {
            cyc_cart_set_prg32((value >> 4) & 3u);
            set_chr8(value & 0x0Fu);
        }
        return 1;
    default: return 0;
    }
}

void cart_nina001_write(uint16_t addr, uint8_t value)
{
    if (!nina001(&cyc_cart))
        return;
    switch (addr) {
    case 0x7FFD: cyc_cart_set_prg32(value & 1u); break;
    case 0x7FFE: set_chr4(0, value & 0x0Fu); break;
    case 0x7FFF: set_chr4(4, value & 0x0Fu); break;
    default: break;
    }
}

// Returns -1 and leaves *value alone when the board does not drive the address. On a 16-page ROM
// $7123 reads page 13, offset 0xD123.
int cart_discrete_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    if (c->mapper != 40 || addr < 0x6000)
        return -1;
    // NTDEC 2722: 8 KB bank 6 of the 64 KB ROM, as two masked 4 KB pages.
    const uint32_t page = (((c->prg_pages - 1) & 0x0C) + ((addr >> 12) & 1)) & prg_mask();
    *value = c->prg_data[(page << 12) | (addr & 0xFFF)];
    return 1;
}

// ---- power-on ----------------------------------------------------------------

void cart_discrete_power_on(void)
{
    CycCart *c = &cyc_cart;
    // The common layout first: the first 32 KB of PRG, the first 8 KB of CHR.
    cyc_cart_set_prg32(0);
    set_chr8(0);
    // Each case changes only what differs from the common layout, so it has to follow the two
    // calls above.
    switch (c->mapper) {
    case 2:
    case 71:
    case 72:
    case 78:
    case 92:
    case 94: cyc_cart_default_banks(); break;
    case 7: c->mirroring = 2; break;
    case 9:
        c->chr0 = c->chr1 = 1;
        set_prg8(0, 0);
        // The last 24 KB of PRG stay at $A000-$FFFF: with 32 pages, entries 2-7 get pages 26-31.
        for (unsigned n = 2; n < 8; n++)
            set_prg4(n, c->prg_pages - 8 + n);
        mmc2_chr();
        break;
    case 10:
        cyc_cart_default_banks();
        c->chr0 = c->chr1 = 1;
        mmc2_chr();
        break;
    case 13:
    case 41: c->mirroring = 1; break;
    case 31:
        for (unsigned n = 0; n < 7; n++)
            set_prg4(n, 0);
        // Only the top page is given the end of the ROM, which is where the CPU finds its reset
        // vector.
        set_prg4(7, (c->prg_pages - 1) & 0xFF);
        break;
    case 40:
        // $8000-$BFFF get 8 KB banks 4 and 5, $C000 bank 0 and $E000 bank 7; later writes move
        // only the bank at $C000.
        for (unsigned n = 0; n < 4; n++)
            set_prg4(n, 8 + n);
        set_prg4(4, 0);
        set_prg4(5, 1);
        set_prg4(6, 14);
        set_prg4(7, 15);
        break;
    case 77:
        for (unsigned n = 2; n < 8; n++) {
            // Six 1 KB pages of CHR RAM fill $0800-$1FFF and are marked writable, as
            // cart_discrete_state_ok expects.
            c->chr_off[n] = (int32_t)(c->chr_ram_offset + (n - 2) * 1024);
            c->chr_page_ram[n] = 1;
        }
        c->chr_page_ram[0] = c->chr_page_ram[1] = 0;
        break;
    case 97:
        // This board is fixed at the bottom: the last 16 KB page sits at $8000 and the upper half
        // switches. 64 pages of 4 KB give page 15.
        cyc_cart_set_prg16_low(c->prg_pages / 4 - 1);
        cyc_cart_set_prg16_high(0);
        break;
    case 180: cyc_cart_set_prg16_high(0); break;
    case 228:
        // 0x80 is the high address byte of a write to $8000, so the update starts from chip 0 with
        // vertical mirroring.
        c->chr1 = 0x80;
        cyc_cart_active_update();
        break;
    case 232: cyc_cart_set_prg16_high(3); break;
    default: break;
    }
}

// ---- NTDEC 2722 counter ------------------------------------------------------

void cart_ntdec_clock_cycle(void)
{
    // Counts CPU cycles from the one after the enabling write. The 4,096th raises the interrupt,
    // and the counter then rests at 4096 until a write to $8000-$9FFF clears it.
    CycCart *c = &cyc_cart;
    if (!c->irq_enable || cart_cpu_cycles() == c->write_cycle || c->irq_counter16 > 4095)
        return;
    if (++c->irq_counter16 == 4096)
        c->irq_out = 1;
}

// ---- saved records -----------------------------------------------------------

// Every register the writes use as an index, a bank or a step must lie where
// the writes can put it; pattern pages are writable exactly where they map
// CHR RAM.
bool cart_discrete_state_ok(const CycCart *c)
{
    if (c->irq_enable > 1 || c->irq_out > 1 || c->pattern_pending > 1 || c->chr_ciram_mask)
        return false;
    switch (c->mapper) {
    case 9:
    case 10:
        if (c->chr0 > 1 || c->chr1 > 1 || c->prg > 0x0F || c->pattern_addr > 0x1FFF)
            return false;
        for (unsigned i = 0; i < 4; i++)
            if (c->reg[i] > 0x1F)
                return false;
        break;
    case 40:
        // 4096 is valid because the counter stops on it once the interrupt is raised.
        if (c->irq_counter16 > 4096 || c->prg > 7)
            return false;
        break;
    case 41:
        if (c->prg > 7 || c->chr0 > 3 || c->latch > 3)
            return false;
        break;
    case 228:
        if (c->chr0 > 3)
            return false;
        break;
    case 232:
        if (c->prg > 3 || (c->ctrl & ~0x0C))
            return false;
        break;
    default: break;
    }
    for (unsigned n = 0; n < 8; n++) {
        // Mapper 77 mixes ROM in pages 0-1 with RAM in pages 2-7; on the other boards all eight
        // pages are of one kind.
        const bool ram = c->mapper == 77 ? n >= 2 : c->chr_is_ram != 0;
        if (c->chr_page_ram[n] != (ram ? 1 : 0))
            return false;
    }
    return true;
}
