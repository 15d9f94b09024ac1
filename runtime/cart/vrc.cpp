// Konami VRC boards: VRC1 (75), VRC2 / VRC4 (21, 22, 23, 25), VRC3 (73),
// VRC6 (24, 26) and VRC7 (85): register decoding, bank layouts, the VRC2
// one-bit latch, the VRC4 work-RAM window, the VRC6 nametables and sound
// register file, the VRC7 sound ports, the IRQ unit the VRC chips share and
// the checks of a saved record. The sound itself runs in expansion_sound.cpp
// and vrc7_sound.cpp.
#include "cyc_cart.h"
#include "cart_internal.h"

// ---- page arithmetic ---------------------------------------------------------

static inline uint32_t prg_mask(void)
{
    // Masking with count minus one wraps a page number only when the count of 4 KB pages is a
    // power of two.
    return cyc_cart.prg_pages - 1;
}

static inline uint32_t chr_mask(void)
{
    // Without the zero test, a cart with no CHR pages would give a mask of all ones, so page
    // numbers would pass unwrapped.
    return cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
}

static inline void set_prg4(unsigned n, uint32_t page)
{
    // The result is a byte offset into PRG for one of eight 4 KB slots; slot n covers $8000 + n x
    // $1000. A page past the end wraps: with 32 pages, page 33 maps page 1.
    cyc_cart.prg_off[n] = (int32_t)((page & prg_mask()) << 12);
}

static inline void set_prg8(unsigned n, uint32_t b)
{
    // The slot n counts in 4 KB units and b in 8 KB units, so bank 5 fills slots n and n + 1 with
    // pages 10 and 11.
    set_prg4(n, 2 * b);
    set_prg4(n + 1, 2 * b + 1);
}

// The last 8 KB (from_end = 1) or the second-last (from_end = 2).
static inline void set_prg8_end(unsigned n, uint32_t from_end)
{
    // With 32 pages, from_end = 1 gives pages 30 and 31, and from_end = 2 gives pages 28 and 29.
    const uint32_t P = cyc_cart.prg_pages;
    set_prg4(n, P - 2 * from_end);
    set_prg4(n + 1, P - 2 * from_end + 1);
}

static inline void set_chr1(unsigned n, uint32_t page)
{
    cyc_cart.chr_off[n] = (int32_t)((page & chr_mask()) << 10);
}

static inline void set_chr4(unsigned n, uint32_t b)
{
    // A 4 KB bank is four consecutive 1 KB pages: b = 3 gives pages 12 to 15.
    for (unsigned i = 0; i < 4; i++)
        set_chr1(n + i, 4 * b + i);
}

// Two-bit mirroring fields: vertical, horizontal, one-screen low, high.
static const uint8_t mirror_order[4] = {1, 0, 2, 3};

// ---- the IRQ unit of VRC3, VRC4, VRC6 and VRC7 -------------------------------

// Control: VRC3 has no prescaler and a 16-bit counter.
static void irq_control(uint8_t value, bool vrc3)
{
    // A control write drops a pending IRQ and restarts the prescaler even when it leaves the
    // counter disabled; the counter itself is reloaded from the latch only when bit 1 enables it.
    CycCart *c = &cyc_cart;
    c->irq_out = 0;
    if (!vrc3)
        c->irq_prescaler = 341;
    c->irq_mode = value & 7;
    // Bit 1 is the enable for now, while bit 0 waits in irq_mode to become the enable at the next
    // acknowledge. Value 2 therefore counts until it is acknowledged, and value 3 goes on counting
    // afterwards.
    c->irq_enable = (value >> 1) & 1;
    if (c->irq_enable) {
        if (vrc3)
            c->irq_counter16 = c->irq_latch16;
        else
            c->irq_counter = c->irq_latch;
        // The tick that closes this write's own cycle does not count.
        c->write_cycle = cart_cpu_cycles() + 1;
    }
}

static void irq_acknowledge(void)
{
    // Acknowledging leaves counter and prescaler where they are, so with mode bit 0 set the period
    // runs on without a jump.
    cyc_cart.irq_out = 0;
    cyc_cart.irq_enable = cyc_cart.irq_mode & 1;
}

// One CPU cycle of the 8-bit counter: in scanline mode the prescaler
// clocks it every 341/3 cycles (114, 114, 113 in turn).
void cart_vrc_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    if (!c->irq_enable || cart_cpu_cycles() == c->write_cycle)
        return;
    // Mode bit 2 selects cycle mode, which skips the prescaler and clocks the counter on every CPU
    // cycle.
    if (!(c->irq_mode & 4)) {
        // From 341, 113 subtractions reach 2 and the 114th cycle clocks the counter, leaving 2 +
        // 338 = 340. The next period ends at 339 after 114 cycles, and the third is back at 341
        // after 113. The value thus stays within 1 to 341, the range that cart_vrc_state_ok
        // demands.
        if ((int16_t)(c->irq_prescaler - 3) > 0) {
            c->irq_prescaler = (int16_t)(c->irq_prescaler - 3);
            return;
        }
        c->irq_prescaler = (int16_t)(c->irq_prescaler + 338);
    }
    // The counter counts up and fires on the clock after 0xFF, so the period is 256 minus the
    // latch: 0xF0 gives 16 clocks. irq_out stays set until a control or acknowledge write clears
    // it.
    if (c->irq_counter == 0xFF) {
        c->irq_counter = c->irq_latch;
        c->irq_out = 1;
    } else {
        c->irq_counter++;
    }
}

// VRC3: 16-bit, or 8-bit with mode bit 2 (the upper byte then stays).
void cart_vrc3_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    if (!c->irq_enable || cart_cpu_cycles() == c->write_cycle)
        return;
    const uint16_t mask = (c->irq_mode & 4) ? 0x00FF : 0xFFFF;
    // In 8-bit mode 0x12FF reloads just the low byte from the latch and keeps 0x12. The plain
    // increment below cannot carry into the upper byte, because a low byte of 0xFF is caught here.
    if ((c->irq_counter16 & mask) == mask) {
        c->irq_counter16 = (uint16_t)((c->irq_counter16 & ~mask) | (c->irq_latch16 & mask));
        c->irq_out = 1;
    } else {
        c->irq_counter16++;
    }
}

// ---- VRC2 / VRC4 -------------------------------------------------------------

static bool vrc2_board(const CycCart *c)
{
    // Takes the record as an argument so that cart_vrc_state_ok can ask about a saved cart as well
    // as the live one. Mapper 22 is VRC2 whatever its submapper.
    return c->mapper == 22 || ((c->mapper == 23 || c->mapper == 25) && c->header.submapper == 3);
}

static bool is_vrc2(void)
{
    return vrc2_board(&cyc_cart);
}

// The two address lines of each pair, bit 1 of the register number first;
// a line number of 16 never matches.
struct LinePairs {
    uint8_t one_hi, one_lo, two_hi, two_lo;
};

static LinePairs line_pairs(uint32_t mapper)
{
    // Mappers 22 and 25 have A0 and A1 crossed against mapper 23: on 25 the address $B001 selects
    // register 2, on 23 it selects register 1.
    switch (mapper) {
    case 21: return {2, 1, 7, 6};
    case 23: return {1, 0, 3, 2};
    case 25: return {0, 1, 2, 3};
    default: return {0, 1, 16, 16}; // 22
    }
}

static inline unsigned addr_bit(uint16_t addr, unsigned line)
{
    return line < 16 ? (addr >> line) & 1u : 0u;
}

static unsigned vrc24_register(uint32_t mapper, uint8_t submapper, uint16_t addr)
{
    // Submappers 1 and 3 decode the first pair and submapper 2 the second. For the rest both pairs
    // are ORed, so either wiring works: on mapper 23, $9002 and $9008 both give register 2.
    const LinePairs p = line_pairs(mapper);
    const unsigned one = addr_bit(addr, p.one_hi) << 1 | addr_bit(addr, p.one_lo);
    const unsigned two = addr_bit(addr, p.two_hi) << 1 | addr_bit(addr, p.two_lo);
    if (submapper == 1 || submapper == 3)
        return one;
    if (submapper == 2)
        return two;
    return one | two;
}

void cyc_cart_vrc24_update(void)
{
    // Rebuilds the banks, mirroring and RAM window from the stored registers, so the order in
    // which a game wrote them does not matter.
    CycCart *c = &cyc_cart;
    const bool vrc2 = is_vrc2();
    set_prg8(2, c->reg[1]);
    set_prg8_end(6, 1);
    // VRC4 control bit 1 swaps the roles of $8000 and $C000: the fixed second-last bank moves to
    // $8000 and reg[0] appears at $C000. The banks at $A000 and $E000 are unaffected.
    if (!vrc2 && (c->ctrl & 2)) {
        set_prg8_end(0, 2);
        set_prg8(4, c->reg[0]);
    } else {
        set_prg8(0, c->reg[0]);
        set_prg8_end(4, 2);
    }
    // Mapper 22 ignores the lowest bit of its CHR registers, so a register value of 0x0B selects
    // page 5.
    const unsigned shift = c->mapper == 22 ? 1 : 0;
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, c->vrc_chr[n] >> shift);
    if (vrc2) {
        c->mirroring = (c->mirror_reg & 1) ? 0 : 1;
        c->wram_readable = c->wram_writable = 1;
    } else {
        c->mirroring = mirror_order[c->mirror_reg & 3];
        c->wram_readable = c->wram_writable = c->ctrl & 1;
    }
}

static void vrc24_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const bool vrc2 = is_vrc2();
    const unsigned r = vrc24_register(c->mapper, c->header.submapper, addr);
    // The decoding expects addresses from $8000 up; the default case subtracts 0xB from the group
    // and relies on it being 0xB to 0xE.
    const unsigned group = addr >> 12;
    switch (group) {
    case 0x8: c->reg[0] = value & 0x1F; break;
    case 0xA: c->reg[1] = value & 0x1F; break;
    case 0x9:
        // VRC2 takes a write to any of the four registers as mirroring, while VRC4 splits them: 0
        // is mirroring, 2 is control, and 1 and 3 do nothing here.
        if (vrc2 || r == 0)
            c->mirror_reg = value;
        else if (r == 2)
            c->ctrl = value & 3;
        break;
    case 0xF:
        if (vrc2)
            return;
        switch (r) {
        // The latch arrives as two nibbles, and writing one must keep the other. The running
        // counter is not touched; it takes the latch at the next enable or overflow.
        case 0: c->irq_latch = (uint8_t)((c->irq_latch & 0xF0) | (value & 0x0F)); break;
        case 1: c->irq_latch = (uint8_t)((c->irq_latch & 0x0F) | ((value << 4) & 0xF0)); break;
        case 2: irq_control(value, false); break;
        default: irq_acknowledge(); break;
        }
        return;
    default: {
        // $B000-$EFFF: low nibble, then the bits above it (9 bits on VRC4).
        uint16_t &chr = c->vrc_chr[(group - 0xB) * 2 + (r >> 1)];
        // Bit 1 of r picks the register of the group's pair and bit 0 the half: $D000 with r = 2
        // is register 5. Writing 5 low and 0x1A high gives 0x1A5 on VRC4, but 0x0A5 on VRC2, which
        // keeps four high bits.
        if (r & 1)
            chr = (uint16_t)((chr & 0x0F) | ((value & (vrc2 ? 0x0F : 0x1F)) << 4));
        else
            chr = (uint16_t)((chr & ~0x0Fu) | (value & 0x0F));
        break;
    }
    }
    cyc_cart_vrc24_update();
}

// ---- VRC1 and VRC3 -----------------------------------------------------------

static void vrc1_chr(void)
{
    const CycCart *c = &cyc_cart;
    // The fifth bank bit sits in ctrl apart from the four low bits, so both are kept and joined
    // here. With ctrl = 2 and chr0 = 5 the first half shows bank 21, pages 84 to 87.
    set_chr4(0, ((c->ctrl >> 1) & 1) * 16u | c->chr0);
    set_chr4(4, ((c->ctrl >> 2) & 1) * 16u | c->chr1);
}

// The three switchable 8 KB banks live in reg[0..2].
static void vrc1_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xF000) {
    case 0x8000:
    case 0xA000:
    case 0xC000: {
        // $8000, $A000 and $C000 become 0, 1 and 2. Slots 6 and 7 have no register; they keep the
        // last bank that cart_vrc_power_on put there.
        const unsigned i = (addr - 0x8000) >> 13;
        c->reg[i] = value & 0x0F;
        set_prg8(2 * i, c->reg[i]);
        break;
    }
    case 0x9000:
        c->ctrl = value;
        c->mirroring = (uint8_t)(1 - (value & 1));
        break;
    case 0xE000: c->chr0 = value & 0x0F; break;
    case 0xF000: c->chr1 = value & 0x0F; break;
    default: return;
    }
    vrc1_chr();
}

static void vrc3_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    switch (addr & 0xF000) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    case 0xB000: {
        // The four address groups fill the 16-bit latch a nibble at a time, lowest first: $8000
        // shifts by 0 and $B000 by 12. The counter sees the new latch at the next enable or
        // overflow.
        const unsigned s = ((addr >> 12) & 3) * 4;
        c->irq_latch16 = (uint16_t)((c->irq_latch16 & ~(0xFu << s)) | ((value & 0x0Fu) << s));
        break;
    }
    case 0xC000: irq_control(value, true); break;
    case 0xD000: irq_acknowledge(); break;
    case 0xF000:
        c->prg = value & 7;
        cyc_cart_set_prg16_low(c->prg);
        break;
    default: break;
    }
}

// ---- VRC6 -------------------------------------------------------------------

static inline void set_chr2_pair(unsigned n, uint32_t r, bool pair)
{
    // In pair mode the low bit of the register is ignored and two neighbouring pages appear;
    // otherwise one page fills both slots. Register value 7 gives pages 6 and 7, or 7 and 7.
    set_chr1(n, pair ? (r & 0xFEu) : r);
    set_chr1(n + 1, pair ? (r | 1u) : r);
}

void cyc_cart_vrc6_update(void)
{
    CycCart *c = &cyc_cart;
    for (unsigned n = 0; n < 4; n++)
        set_prg4(n, c->prg * 4u + n);
    // On this board chr0 holds the 8 KB PRG bank at $C000, not a CHR bank.
    set_prg8(4, c->chr0);
    set_prg8_end(6, 1);
    // The low two bits choose the CHR layout: 0 is eight 1 KB pages, 1 is four 2 KB units from
    // R[0] to R[3], and 2 or 3 is four 1 KB pages followed by two 2 KB units from R[4] and R[5].
    const unsigned M = c->ctrl & 3;
    const bool pair = (c->ctrl >> 5) & 1;
    const uint16_t *R = c->vrc_chr;
    if (M == 0) {
        for (unsigned n = 0; n < 8; n++)
            set_chr1(n, R[n]);
    } else if (M == 1) {
        for (unsigned n = 0; n < 4; n++)
            set_chr2_pair(2 * n, R[n], pair);
    } else {
        for (unsigned n = 0; n < 4; n++)
            set_chr1(n, R[n]);
        set_chr2_pair(4, R[4], pair);
        set_chr2_pair(6, R[5], pair);
    }
    c->wram_readable = c->wram_writable = (c->ctrl >> 7) & 1;
}

uint16_t cyc_cart_vrc6_nt_bank(unsigned t)
{
    const CycCart *c = &cyc_cart;
    t &= 3;
    const unsigned m7 = c->ctrl & 7;
    unsigned idx;
    // Modes 1 and 5 give each nametable its own register, 4 to 7. Modes 2 to 4 alternate registers
    // 6 and 7 across, and the others use 6 for the upper two nametables and 7 for the lower two.
    if (m7 == 1 || m7 == 5)
        idx = t + 4;
    else if (m7 >= 2 && m7 <= 4)
        idx = (t & 1) + 6;
    else
        idx = t / 2 + 6;
    const unsigned M = c->ctrl & 3;
    if (!((c->ctrl & 0x20) && (M == 0 || M == 3)))
        return c->vrc_chr[idx];
    // Here the low page bit comes from the mirroring field, not the register. With ctrl = 0x20, e
    // & 3 is 0 and the low bit is t & 1, which is vertical mirroring; 0x24 gives t / 2,
    // horizontal; 0x28 and 0x2C fix the bit at 0 and 1.
    const unsigned e = (c->ctrl >> 2) ^ (M == 3 ? 1u : 0u);
    const unsigned base = c->vrc_chr[(e & 1) ? (t & 1) + 6 : t / 2 + 6] & 0xFEu;
    switch (e & 3) {
    case 0: return (uint16_t)(base | (t & 1));
    case 1: return (uint16_t)(base | (t / 2));
    case 2: return (uint16_t)base;
    default: return (uint16_t)(base | 1);
    }
}

// The CHR byte behind a CHR-ROM / CHR-RAM nametable.
static uint32_t vrc6_nt_offset(uint16_t addr)
{
    const CycCart *c = &cyc_cart;
    const uint32_t bank = cyc_cart_vrc6_nt_bank((addr >> 10) & 3);
    // The zero test avoids a division by zero on a cart without CHR pages.
    uint32_t off = (c->chr_pages ? bank % c->chr_pages : 0) * 1024u + (addr & 0x3FFu);
    if (c->chr_is_ram && c->chr_size)
        off %= c->chr_size;
    return off;
}

uint16_t cart_vrc6_nametable_map(uint16_t addr)
{
    // With nametables in console RAM, the low bit of the page is all that counts; it picks one of
    // the two 1 KB halves.
    return (cyc_cart_vrc6_nt_bank((addr >> 10) & 3) & 1) ? 0x400 : 0;
}

int cart_vrc6_fetch(uint16_t addr, int rd, uint8_t *out)
{
    const CycCart *c = &cyc_cart;
    // Control bit 4 puts the nametables in CHR memory. A result of 0 means the access is not for
    // CHR memory; 1 means it is, even when rd is 0 and *out is left alone.
    if (!(c->ctrl & 0x10))
        return 0;
    if (rd)
        *out = c->chr_data[vrc6_nt_offset(addr)];
    return 1;
}

int cart_vrc6_nametable_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (!(c->ctrl & 0x10))
        return 0;
    // CHR-ROM nametables drop the write.
    if (c->chr_is_ram && c->chr_size)
        c->chr_data[((uint32_t)cyc_cart_vrc6_nt_bank((addr >> 10) & 3) << 10 | (addr & 0x3FFu)) % c->chr_size] = value;
    return 1;
}

// The sound register file; the channels themselves run elsewhere.
static void vrc6_sound_write(unsigned group, unsigned r, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const unsigned ch = group - 9;
    // Three registers per channel, so $A001 lands at index 4. r must be below 3, or the write
    // would hit the next channel's first register.
    c->vrc6_reg[ch * 3 + r] = value;
    // Clearing bit 7 of a channel's third register rewinds its sequence: the first two channels to
    // step 15, the third to step 0 with an empty accumulator.
    if (r == 2 && !(value & 0x80)) {
        c->vrc6_step[ch] = ch < 2 ? 15 : 0;
        if (ch == 2)
            c->vrc6_accumulator = 0;
    }
}

static void vrc6_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    unsigned r = addr & 3;
    // Mapper 26 has A0 and A1 exchanged, so $9001 is register 2 there.
    if (c->mapper == 26)
        r = ((r & 1) << 1) | (r >> 1);
    const unsigned group = addr >> 12;
    switch (group) {
    case 0x8: c->prg = value & 0x0F; break;
    case 0xC: c->chr0 = value & 0x1F; break;
    case 0x9:
    case 0xA:
    case 0xB:
        // Registers 0 to 2 of these groups are sound. Of the fourth ones, $9003 is the sound
        // control, $A003 does nothing, and $B003 is the banking control that needs the update
        // below.
        if (r < 3) {
            vrc6_sound_write(group, r, value);
            return;
        }
        if (group == 0x9)
            c->vrc6_control = value & 7;
        if (group != 0xB)
            return;
        c->ctrl = value;
        break;
    case 0xD:
    case 0xE: c->vrc_chr[(group - 0xD) * 4 + r] = value; break;
    default: // $F000
        switch (r) {
        case 0: c->irq_latch = value; break;
        case 1: irq_control(value, false); break;
        case 2: irq_acknowledge(); break;
        default: break;
        }
        return;
    }
    cyc_cart_vrc6_update();
}

// ---- VRC7 -------------------------------------------------------------------

// Register number: bit 0 from A3 (submapper 1), A4 (submapper 2) or either,
// bit 1 from A5.
static unsigned vrc7_register(uint8_t submapper, uint16_t addr)
{
    // Any submapper other than 1 and 2 accepts either line, so $8008 and $8010 both reach register
    // 1. $9030 has A4 and A5 set and gives register 3 on submapper 2.
    const unsigned a3 = (addr >> 3) & 1, a4 = (addr >> 4) & 1;
    const unsigned b0 = submapper == 1 ? a3 : submapper == 2 ? a4 : (a3 | a4);
    return b0 | ((addr >> 5) & 1) << 1;
}

void cyc_cart_vrc7_update(void)
{
    CycCart *c = &cyc_cart;
    set_prg8(0, c->reg[0]);
    set_prg8(2, c->reg[1]);
    set_prg8(4, c->reg[2]);
    set_prg8_end(6, 1);
    for (unsigned n = 0; n < 8; n++)
        set_chr1(n, c->vrc_chr[n]);
    c->mirroring = mirror_order[c->ctrl & 3];
    c->wram_readable = c->wram_writable = (c->ctrl >> 7) & 1;
}

static void vrc7_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const unsigned r = vrc7_register(c->header.submapper, addr);
    const unsigned group = addr >> 12;
    if (group == 0x9 && (r == 1 || r == 3)) {
        // The sound ports are deaf while the sound is held in reset.
        if (c->ctrl & 0x40)
            return;
        if (r == 1)
            c->vrc7_address = value;
        else
            cart_vrc7_data_write(value);
        return;
    }
    if (r > 1)
        return;
    switch (group) {
    case 0x8: c->reg[r] = value & 0x3F; break;
    case 0x9: c->reg[2] = value & 0x3F; break;
    case 0xE:
        if (r == 1) {
            c->irq_latch = value;
            return;
        }
        // Setting the sound-reset bit re-initialises the core once.
        if ((value & 0x40) && !(c->ctrl & 0x40))
            cyc_vrc7_core_reset(0);
        // Stored after the test above, which needs the old value to tell a newly set reset bit
        // from one already set.
        c->ctrl = value;
        break;
    case 0xF:
        if (r == 0)
            irq_control(value, false);
        else
            irq_acknowledge();
        return;
    default: // $A000-$DFFF
        c->vrc_chr[(group - 0xA) * 2 + r] = value;
        break;
    }
    cyc_cart_vrc7_update();
}

// ---- family entry points -----------------------------------------------------

int cart_vrc_built(uint32_t mapper)
{
    // A board added here also needs a case in cart_vrc_write and its own ranges in
    // cart_vrc_state_ok, whose default case applies the VRC2 / VRC4 limits.
    switch (mapper) {
    case 21:
    case 22:
    case 23:
    case 25:
    case 24:
    case 26:
    case 73:
    case 75:
    case 85: return 1;
    default: return 0;
    }
}

void cart_vrc_power_on(void)
{
    CycCart *c = &cyc_cart;
    // The default layout comes first because the cases below replace parts of it.
    cyc_cart_default_banks();
    switch (c->mapper) {
    case 21:
    case 22:
    case 23:
    case 25:
        c->reg[1] = 1;
        c->irq_prescaler = 341;
        cyc_cart_vrc24_update();
        break;
    case 75:
        for (unsigned i = 0; i < 3; i++) {
            c->reg[i] = (uint8_t)i;
            set_prg8(2 * i, i);
        }
        set_prg8_end(6, 1);
        c->mirroring = 1;
        vrc1_chr();
        break;
    case 24:
    case 26:
        // 0x20 means 1 KB CHR pages, vertical mirroring and work RAM off, as bit 7 is clear.
        c->ctrl = 0x20;
        c->irq_prescaler = 341;
        c->vrc6_step[0] = c->vrc6_step[1] = 15;
        cyc_cart_vrc6_update();
        break;
    case 85:
        // The FM core is made by the common power-on step.
        c->reg[1] = 1;
        c->reg[2] = 2;
        c->irq_prescaler = 341;
        cyc_cart_vrc7_update();
        break;
    default: break; // VRC3: the UxROM layout
    }
}

void cart_vrc_write(uint16_t addr, uint8_t value)
{
    switch (cyc_cart.mapper) {
    case 21:
    case 22:
    case 23:
    case 25: vrc24_write(addr, value); break;
    case 24:
    case 26: vrc6_write(addr, value); break;
    case 73: vrc3_write(addr, value); break;
    case 75: vrc1_write(addr, value); break;
    case 85: vrc7_write(addr, value); break;
    default: break;
    }
}

static bool is_vrc24(uint32_t m)
{
    return m == 21 || m == 22 || m == 23 || m == 25;
}

// $6000-$7FFF on VRC2 boards without work RAM (a one-bit latch in the
// low half) and on VRC4 boards with 2 KB (the high half is open bus).
int cart_vrc_low_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr < 0x6000 || !is_vrc24(c->mapper))
        return 0;
    if (is_vrc2() && !c->wram_enabled) {
        if (addr < 0x7000)
            c->latch = value & 1;
        return 1;
    }
    return !is_vrc2() && c->wram_size == 2048 && addr >= 0x7000;
}

int cart_vrc_read(uint16_t addr, uint8_t *value)
{
    const CycCart *c = &cyc_cart;
    if (addr < 0x6000 || !is_vrc24(c->mapper))
        return -1;
    if (is_vrc2() && !c->wram_enabled) {
        if (addr >= 0x7000)
            return 0;
        *value = (uint8_t)((*value & 0xFE) | c->latch);
        return 1;
    }
    if (!is_vrc2() && c->wram_size == 2048 && addr >= 0x7000)
        return 0;
    return -1;
}

// ---- saved records -----------------------------------------------------------

bool cart_vrc_state_ok(const CycCart *c)
{
    // The limits in this function mirror the masks of the register writes; widening a mask there
    // without widening the limit here would make valid records fail.
    if (!cart_vrc_built(c->mapper) || c->chr_ciram_mask || c->irq_enable > 1 || c->irq_out > 1 || c->irq_mode > 7)
        return false;
    for (uint8_t w : c->chr_page_ram)
        if (w != c->chr_is_ram)
            return false;
    switch (c->mapper) {
    case 75: return c->reg[0] <= 0x0F && c->reg[1] <= 0x0F && c->reg[2] <= 0x0F && c->chr0 <= 0x0F && c->chr1 <= 0x0F;
    // VRC3 control writes leave the prescaler alone, so its range is not checked for this board.
    case 73: return c->prg <= 7;
    case 85:
        for (uint16_t v : c->vrc_chr)
            if (v > 0xFF)
                return false;
        for (unsigned r = 0; r < 64; r++)
            if (c->vrc7_reg[r] && !cart_vrc7_register_valid((uint8_t)r))
                return false;
        return c->reg[0] <= 0x3F && c->reg[1] <= 0x3F && c->reg[2] <= 0x3F && c->irq_prescaler >= 1 &&
               c->irq_prescaler <= 341 && c->vrc7_phase < 1417500000;
    case 24:
    case 26:
        for (uint16_t v : c->vrc_chr)
            if (v > 0xFF)
                return false;
        return c->prg <= 0x0F && c->chr0 <= 0x1F && c->irq_prescaler >= 1 && c->irq_prescaler <= 341 &&
               c->vrc6_control <= 7 && c->vrc6_step[0] <= 15 && c->vrc6_step[1] <= 15 && c->vrc6_step[2] <= 13;
    default: {
        // VRC2 / VRC4: 5-bit PRG registers, 9-bit CHR (8 on VRC2), the
        // prescaler between 1 and 341 as control and power-on leave it.
        const uint16_t chr_max = vrc2_board(c) ? 0xFF : 0x1FF;
        for (uint16_t v : c->vrc_chr)
            if (v > chr_max)
                return false;
        return c->reg[0] <= 0x1F && c->reg[1] <= 0x1F && c->ctrl <= 3 && c->latch <= 1 && c->irq_prescaler >= 1 &&
               c->irq_prescaler <= 341;
    }
    }
}

// The VRC6 sound registers and channel state in the machine hash and dump.
uint64_t cart_vrc6_hash(uint64_t h)
{
    // Each step multiplies before adding, so the result depends on the order of the fields;
    // reordering them changes the hash of an unchanged machine.
    const CycCart *c = &cyc_cart;
    for (unsigned ch = 0; ch < 3; ch++) {
        for (unsigned i = 0; i < 3; i++)
            h = h * 131u + c->vrc6_reg[ch * 3 + i];
        h = h * 131u + c->vrc6_timer[ch];
        h = h * 131u + c->vrc6_step[ch];
    }
    h = h * 131u + c->vrc6_control;
    return h * 131u + c->vrc6_accumulator;
}

void cart_vrc6_dump_text(FILE *f)
{
    const CycCart *c = &cyc_cart;
    fprintf(f, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", c->vrc6_control, c->vrc6_accumulator);
    for (unsigned ch = 0; ch < 3; ch++)
        fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, c->vrc6_reg[ch * 3], c->vrc6_reg[ch * 3 + 1],
                c->vrc6_reg[ch * 3 + 2], c->vrc6_timer[ch], c->vrc6_step[ch]);
}
