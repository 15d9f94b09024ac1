// MMC5 (mapper 5): PRG, CHR and work-RAM banking, ExRAM, the split screen,
// the scanline IRQ, the multiplier and the timer, the frame tracker, and
// the sound: two pulses without sweep and a PCM level.
// The chip never sees the PPU's scanline: it counts three identical
// nametable fetches as the mark of a new line, and ends the frame after
// line 239, at the NMI vector read, or after three CPU cycles without a PPU
// read. The tracker runs once per fetch, from the pattern read or the
// nametable fetch hook, whichever comes first while the read strobe is up.
#include "cyc_cart.h"
#include "cart_internal.h"
#include "ppu.h"

#include <cstdlib>
#include <cstring>

// ---- PRG ---------------------------------------------------------------------------

// An 8 KB slot (CPU pages n, n + 1) from a register value: bit 7 set a ROM
// bank, clear a work-RAM bank; rom forces ROM.
static void set_slot(unsigned n, uint8_t v, bool rom)
{
    CycCart *c = &cyc_cart;
    if (rom || (v & 0x80)) {
        const uint32_t b = v & 0x7Fu;
        c->prg_off[n] = (int32_t)(((2 * b) & (c->prg_pages - 1)) << 12);
        c->prg_off[n + 1] = (int32_t)(((2 * b + 1) & (c->prg_pages - 1)) << 12);
    } else {
        const int32_t e = cyc_cart_wram_page(v);
        c->prg_off[n] = e;
        c->prg_off[n + 1] = e | 0x1000;
    }
}

void cyc_cart_mmc5_update(void)
{
    CycCart *c = &cyc_cart;
    const uint8_t *r = c->mmc5_prg; // r[1..4]: $5114-$5117
    switch (c->mmc5_prg_mode & 3) {
    case 0:
        for (unsigned i = 0; i < 4; i++)
            set_slot(2 * i, (uint8_t)((r[4] & 0x7C) + i), true);
        break;
    case 1:
        set_slot(0, r[2] & 0xFE, false);
        set_slot(2, r[2] | 1, false);
        set_slot(4, r[4] & 0x7E, true);
        set_slot(6, (r[4] & 0x7E) | 1, true);
        break;
    case 2:
        set_slot(0, r[2] & 0xFE, false);
        set_slot(2, r[2] | 1, false);
        set_slot(4, r[3], false);
        set_slot(6, r[4] & 0x7F, true);
        break;
    default:
        set_slot(0, r[1], false);
        set_slot(2, r[2], false);
        set_slot(4, r[3], false);
        set_slot(6, r[4] & 0x7F, true);
        break;
    }
}

// Writes reach work RAM only with the protect pair 2, 1.
static inline bool ram_unlocked(void)
{
    return cyc_cart.mmc5_ram_protect[0] == 2 && cyc_cart.mmc5_ram_protect[1] == 1;
}

// ---- sound -------------------------------------------------------------------------------

// The APU's length table, indexed by timer-high bits 3-7.
static const uint8_t kLengthTable[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                         12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// Duty patterns as masks over the step 0-7: high where the step's bit is set.
static const uint8_t kDutyMask[4] = {0x02, 0x06, 0x1E, 0xF9};

// Length counter and envelope of one pulse, once per quarter frame.
static void quarter_frame(CycMmc5Pulse &p)
{
    const bool halt = (p.control & 0x20) != 0;
    if (p.length && !halt)
        p.length--;
    if (p.env_start) {
        p.env_start = 0;
        p.env_decay = 15;
        p.env_divider = p.control & 0x0F;
    } else if (p.env_divider) {
        p.env_divider--;
    } else {
        p.env_divider = p.control & 0x0F;
        if (p.env_decay)
            p.env_decay--;
        else if (halt)
            p.env_decay = 15;
    }
}

// A pulse's timer over k cycles: it counts down to 0, and the cycle after
// reloads it with its period and steps the duty.
static void pulse_timer_steps(CycMmc5Pulse &p, uint32_t k)
{
    if (k <= p.timer_count) {
        p.timer_count = (uint16_t)(p.timer_count - k);
        return;
    }
    k -= p.timer_count + 1u;
    const unsigned period = (p.timer_hi & 7u) << 8 | p.timer_lo;
    const uint32_t reload = (period + 1) * 2 - 1;
    p.duty_step = (uint8_t)((p.duty_step + 1 + k / (reload + 1)) & 7);
    p.timer_count = (uint16_t)(reload - k % (reload + 1));
}

// n cycles of sound_clock at once.
static void sound_cycles(CycCart *c, uint32_t n)
{
    while (n) {
        // The cycle that runs the quarter frame, counted from the next.
        const uint32_t quarter = 7457u - c->mmc5_frame_divider;
        const uint32_t k = n < quarter ? n : quarter;
        for (CycMmc5Pulse &p : c->mmc5_pulse)
            pulse_timer_steps(p, k);
        n -= k;
        if (k < quarter) {
            c->mmc5_frame_divider = (uint16_t)(c->mmc5_frame_divider + k);
            return;
        }
        c->mmc5_frame_divider = 0;
        for (CycMmc5Pulse &p : c->mmc5_pulse)
            quarter_frame(p);
    }
}

// The pulses' timers every CPU cycle, their counters on the quarter frame
// (one every 7457 cycles).
[[gnu::always_inline]] static inline void sound_clock(CycCart *c)
{
    bool quarter = false;
    if (c->mmc5_frame_divider >= 7456) {
        c->mmc5_frame_divider = 0;
        quarter = true;
    } else {
        c->mmc5_frame_divider++;
    }
    for (CycMmc5Pulse &p : c->mmc5_pulse) {
        if (p.timer_count == 0) {
            const unsigned period = (p.timer_hi & 7u) << 8 | p.timer_lo;
            p.timer_count = (uint16_t)((period + 1) * 2 - 1);
            p.duty_step = (p.duty_step + 1) & 7;
        } else {
            p.timer_count--;
        }
        if (quarter)
            quarter_frame(p);
    }
}

double cart_mmc5_audio_sample(void)
{
    const CycCart *c = &cyc_cart;
    unsigned sum = 0;
    for (const CycMmc5Pulse &p : c->mmc5_pulse)
        if (p.length && ((kDutyMask[p.control >> 6] >> p.duty_step) & 1))
            sum += (p.control & 0x10) ? (p.control & 0x0Fu) : p.env_decay;
    return -(0.00992 * sum + 0.004420049150665695 * c->mmc5_pcm_out);
}

// ---- frame tracking ------------------------------------------------------------------

// The state a new frame, the vector read and an idle PPU all return to.
static void leave_frame(CycCart *c)
{
    c->repeats = 0;
    c->irq_pending = 0;
    c->in_frame = 0;
    c->line = 0;
    c->last_addr = 0xFFFF;
    c->split_y = c->split_scroll;
}

static bool trace_on(void)
{
    static int on = -1;
    if (on < 0)
        on = getenv("CYC_MMC5_TRACE") != nullptr;
    return on != 0;
}

static inline void split_step(CycCart *c, unsigned a, bool mark);

void cyc_cart_mmc5_trace(uint16_t a)
{
    CycCart *c = &cyc_cart;
    if (trace_on())
        fprintf(stderr, "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n", a, c->fetch, c->line,
                c->in_frame, c->repeats, c->in_split, c->split_y, c->split_nt);
    c->in_fetch = 1;
    // The fetch after a completed mark starts the line (or the frame).
    if (c->repeats == 3) {
        if (c->in_frame) {
            const uint8_t old = c->line;
            uint8_t y;
            c->line++;
            if (old == 239) {
                c->line = 0;
                c->last_addr = 0xFFFF;
                c->irq_pending = 0;
                c->in_frame = 0;
                y = c->split_scroll;
            } else {
                if (c->irq_compare != 0 && c->irq_compare == c->line)
                    c->irq_pending = 1;
                y = c->split_y;
            }
            c->split_y = y == 239 ? 0 : (uint8_t)(y + 1);
        } else {
            c->line = 0;
            c->split_y = c->split_scroll;
            c->irq_pending = 0;
            c->in_frame = 1;
        }
        c->fetch = 1;
        c->repeats = 0;
    } else if (c->in_frame) {
        c->fetch++;
    }
    const bool rendering = (c->ppu_mask & 0x18) != 0;
    const bool nametable = (a & 0xF000) == 0x2000;
    bool mark = false;
    if (nametable && a == c->last_addr) {
        if (++c->repeats == 3) {
            c->fetch = 0;
            if (!rendering) {
                c->bg_fetch = 0;
                return;
            }
            mark = true;
        }
    } else {
        c->last_addr = a;
        c->repeats = nametable ? 1 : 0;
    }
    if (!rendering || !c->in_frame || (c->fetch >= 128 && c->fetch < 160)) {
        c->bg_fetch = 0;
        return;
    }
    c->bg_fetch = 1;
    if (a < 0x2000 || (a & 0x3FF) >= 960)
        return;
    split_step(c, a, mark);
}

// At a background nametable fetch of a tile (not of its attribute): the
// tile's ExRAM byte, whether the split holds the tile and the split tile.
// mark: the fetch completed a line mark.
// The split's tile column at fetch count n (from 160 on the next line's).
static inline unsigned split_column(unsigned n)
{
    return n >= 160 ? n / 4u - 40 : (n / 4u + 2) & 31;
}

// The split's tile row, this line's or the next one's. The row below split_y
// wraps with the 8-bit line count, so the index stays inside the 1 KB of
// ExRAM.
static inline unsigned split_row(unsigned split_y, bool next_line)
{
    if (!next_line)
        return split_y / 8u;
    return split_y == 239 ? 0 : (uint8_t)(split_y + 1) / 8u;
}

static inline void split_step(CycCart *c, unsigned a, bool mark)
{
    c->exattr = c->exram[a & 0x3FF];
    const bool next_line = c->fetch >= 160 || mark;
    const unsigned t = split_column(c->fetch);
    if (!(c->split_ctrl & 0x80) || c->exram_mode > 1)
        c->in_split = 0;
    else
        c->in_split = (uint8_t)(((c->split_ctrl >> 6) & 1) ^ (t < (c->split_ctrl & 31u)));
    c->split_nt = (uint16_t)(split_row(c->split_y, next_line) * 32 + t);
    c->split_tile = c->exram[c->split_nt & 0x3FF];
}

// Three cycles without a PPU read: the PPU is idle and the frame over.
static void idle_reached(CycCart *c)
{
    c->in_split = 0;
    c->bg_fetch = 0;
    c->repeats = 0;
    c->in_frame = 0;
    c->last_addr = 0xFFFF;
    c->split_y = c->split_scroll;
}

// The idle detector's sample of the read strobe at tick 0.
[[gnu::always_inline]] static inline void idle_sample(CycCart *c, bool rd)
{
    if (rd) {
        c->idle_cycles = 0;
    } else if (c->idle_cycles < 3 && ++c->idle_cycles == 3) {
        idle_reached(c);
    }
}

// The per-cycle clock after the idle sample: the timer and the sound.
[[gnu::always_inline]] static inline void clock_timer_and_sound(CycCart *c)
{
    if (c->timer_running && cart_cpu_cycles() != c->timer_start && --c->timer == 0) {
        c->timer_running = 0;
        c->timer_irq = 1;
    }
    sound_clock(c);
}

void cart_mmc5_clock_cycle(void)
{
    CycCart *c = &cyc_cart;
    idle_sample(c, cyc_ppu.rd != 0);
    clock_timer_and_sound(c);
}

void cart_mmc5_clock_cycle_behind(void)
{
    CycCart *c = &cyc_cart;
    if (cyc_cart_strobe_behind)
        cyc_cart_strobe_owed = 1;
    else
        idle_sample(c, cyc_ppu.rd != 0);
    clock_timer_and_sound(c);
}

// A first half-dot's place in the held-back frame: line -1 the pre-render
// line, lines before it vertical blank.
struct HeldDot {
    int line;
    unsigned dot;
};

// The read strobe after the first half-dot at d: up at the even dots of the
// pre-render line and the rows (dots 340 and 0 both), low from line 240 on
// and in vertical blank.
static bool held_strobe(HeldDot d)
{
    return d.line >= -1 && d.line <= 239 && !(d.dot & 1);
}

// The first half-dot g dots before d, across a line's wrap too: into the
// pre-render line one dot fewer where an odd NTSC frame skips line 0's
// dot 0.
static HeldDot held_back(HeldDot d, unsigned g)
{
    const bool skip = d.line == 0 && cyc_ppu.odd_frame && !cyc_region.pal;
    if (skip ? d.dot > g : d.dot >= g)
        return {d.line, d.dot - g};
    return {d.line - 1, d.dot + (skip ? 340u : 341u) - g};
}

// The sample at tick 0 sees the last first half-dot before it: the one the
// PPU stands on, or where tick 0 ran one (which the catch-up ran after the
// sample) the one before. The samples before it stood gap and then
// gap_before dots further back (NTSC 3 and 3; PAL 3 or 4, two 4s never in
// a row). Held rows never hold three low in a row (PAL's room ends before
// a wrap's sample that would); after line 239 the third low one ends the
// frame, once for a run begun while the board was behind (the PPU is held
// back only with fewer than three).
void cart_mmc5_strobe_caught_up(bool first, unsigned gap, unsigned gap_before)
{
    CycCart *c = &cyc_cart;
    const CycPpu &p = cyc_ppu;
    // A repeat of line 240 (extra scanlines) counts as a line after it.
    const int line = p.scanline == (cyc_region.pal ? 311 : 261) ? -1
                     : p.scanline == 240 && cyc_extra.line ? 241
                                                           : (int)p.scanline;
    const HeldDot now = {line, p.dot};
    const HeldDot s0 = first ? held_back(now, 1) : now;
    const HeldDot s1 = held_back(s0, gap);
    const uint8_t low = held_strobe(s0) ? 0 : held_strobe(s1) ? 1 : held_strobe(held_back(s1, gap_before)) ? 2 : 3;
    const uint8_t was = c->idle_cycles;
    c->idle_cycles = low;
    if (low == 3 && was < 3)
        idle_reached(c);
}

void cart_mmc5_clock_cycles(uint32_t n, uint64_t first)
{
    CycCart *c = &cyc_cart;
    if (!n)
        return;
    if (cyc_cart_strobe_behind) {
        cyc_cart_strobe_owed = 1;
    } else if (c->idle_cycles < 3) {
        if (n >= 3u - c->idle_cycles) {
            c->idle_cycles = 3;
            idle_reached(c);
        } else {
            c->idle_cycles = (uint8_t)(c->idle_cycles + n);
        }
    }
    if (c->timer_running) {
        // The cycle the timer was written in does not count; 0 counts 65536.
        const uint32_t steps = n - (c->timer_start > first && c->timer_start - first <= n ? 1u : 0u);
        const uint32_t left = c->timer ? c->timer : 65536u;
        if (steps >= left) {
            c->timer = 0;
            c->timer_running = 0;
            c->timer_irq = 1;
        } else {
            c->timer = (uint16_t)(left - steps);
        }
    }
    sound_cycles(c, n);
}

// The timer's last step raises its IRQ; the steps before it may go at once
// (with the write's own cycle still ahead, which does not count, the room
// ends a cycle early).
uint32_t cart_mmc5_clock_room(uint32_t room)
{
    const CycCart *c = &cyc_cart;
    if (!c->timer_running)
        return room;
    const uint32_t before = (c->timer ? c->timer : 65536u) - 1u;
    return before < room ? before : room;
}

int cart_mmc5_irq_line(void)
{
    const CycCart *c = &cyc_cart;
    return (c->irq_enabled && c->irq_pending) || c->timer_irq || (c->mmc5_pcm_irq && (c->mmc5_pcm_ctrl & 0x80));
}

// A line start in frame steps the line (from 239 it leaves the frame and
// clears the pending flag) and raises the flag where the compare value
// meets the new line; out of frame it enters the frame at line 0 with the
// flag clear.
uint32_t cart_mmc5_line_starts_before_irq(void)
{
    const CycCart *c = &cyc_cart;
    if (!c->irq_enabled)
        return UINT32_MAX;
    if (c->irq_pending)
        return c->in_frame ? 239u - c->line : 0u;
    const unsigned compare = c->irq_compare;
    if (compare == 0 || compare > 239)
        return UINT32_MAX;
    if (!c->in_frame)
        return compare;
    // From line 239 the next start leaves the frame, the one after enters it.
    return compare > c->line ? compare - c->line - 1u : 239u - c->line + 1u + compare;
}

// A PCM byte from $5011 or, in read mode, from a CPU read of $8000-$BFFF:
// 0 raises the PCM IRQ flag and leaves the level.
static void pcm_feed(CycCart *c, uint8_t value)
{
    if (value)
        c->mmc5_pcm_out = value;
    c->mmc5_pcm_irq = value == 0;
}

// Every CPU read of $8000-$FFFF: the vector read ends the frame; in PCM read
// mode the bytes read from $8000-$BFFF feed the PCM channel.
void cart_mmc5_read_hook(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr == 0xFFFA || addr == 0xFFFB) {
        // In order with the fetches of a PPU held back before it.
        cyc_bus_lag_flush();
        leave_frame(c);
    }
    else if ((c->mmc5_pcm_ctrl & 1) && addr >= 0x8000 && addr < 0xC000)
        pcm_feed(c, value);
}

void cart_mmc5_fetch_done(void)
{
    cyc_cart.in_fetch = 0;
}

// ---- pattern addresses -----------------------------------------------------------------

// The 1 KB page of pattern page page_in (0-7) through the register set:
// the background set ($5128-$512B) or the sprite set ($5120-$5127).
static inline unsigned set_page(const CycCart *c, unsigned page_in, bool bg_set)
{
    const unsigned n = 1u << (3 - (c->mmc5_chr_mode & 3));
    const unsigned reg = bg_set ? 8 + ((page_in | (n - 1)) & 3) : ((n - 1) | (page_in & 7));
    return (page_in & (n - 1)) | (c->mmc5_chr[reg] & ~(n - 1));
}

// The page of a background fetch (bg_fetch set): the split's bank, ExRAM's
// in extended attribute mode, else the set bg_set picks.
static inline unsigned bg_page(const CycCart *c, unsigned page_in, bool bg_set)
{
    if (c->in_split)
        return (page_in & 3) + c->split_bank * 4u;
    if (c->exram_mode == 1)
        return ((c->exattr * 4u) & 0xFF) + (page_in & 3) + c->chr_upper * 256u;
    return set_page(c, page_in, bg_set);
}

static inline uint32_t page_offset(const CycCart *c, unsigned page, unsigned a)
{
    const uint32_t mask = c->chr_pages ? c->chr_pages - 1 : 0;
    uint32_t off = ((page & mask) << 10) | (a & 0x3FFu);
    if (c->chr_is_ram && c->chr_size)
        off %= c->chr_size;
    return off;
}

uint32_t cart_mmc5_chr_address(uint16_t a)
{
    const CycCart *c = &cyc_cart;
    const unsigned page_in = (a >> 10) & 7;
    // With 8x16 sprites: rendering, a background fetch reads the background
    // set and a sprite fetch the sprite set; otherwise the set written last.
    const bool rendering = c->in_frame && (c->ppu_mask & 0x18);
    const bool bg_set = (c->ppu_ctrl & 0x20) && (rendering ? c->bg_fetch : c->chr_bg_last);
    const unsigned page = c->bg_fetch ? bg_page(c, page_in, bg_set) : set_page(c, page_in, bg_set);
    return page_offset(c, page, a);
}

uint8_t cart_mmc5_chr_read(uint16_t a)
{
    if (!cyc_cart.in_fetch)
        cyc_cart_mmc5_trace(a);
    return cyc_cart.chr_data[cart_mmc5_chr_address(a)];
}

// ---- nametables ------------------------------------------------------------------------

// The 2-bit attribute of split tile n from the ExRAM attribute table.
static inline uint8_t split_attribute_at(const uint8_t *exram, unsigned n)
{
    n &= 0x3FF;
    const unsigned shift = (n & 2) | (((n >> 5) & 2) << 1);
    return (uint8_t)((exram[0x3C0 + (n >> 7) * 8 + ((n >> 2) & 7)] >> shift) & 3);
}

static uint8_t split_attribute(const CycCart *c)
{
    return split_attribute_at(c->exram, c->split_nt);
}

// A nametable-space byte from the quarter's source.
static inline uint8_t mapped_byte(const CycCart *c, unsigned addr)
{
    const unsigned p = addr & 0x3FF, s = (c->nt_mapping >> (2 * ((addr >> 10) & 3))) & 3;
    switch (s) {
    case 0:
    case 1: return cyc_ppu.nametable[s * 0x400 + p];
    case 2: return c->exram_mode >= 2 ? 0 : c->exram[p];
    default: return p >= 960 ? (uint8_t)(0x55 * c->fill_attr) : c->fill_tile;
    }
}

// A background fetch's nametable-space byte (bg_fetch set): the split's
// tile and attribute, ExRAM's attribute in extended attribute mode.
static inline uint8_t bg_byte(const CycCart *c, unsigned addr)
{
    const bool attr = (addr & 0x3FF) >= 960;
    if (c->in_split)
        return attr ? (uint8_t)(0x55 * split_attribute(c)) : c->split_tile;
    if (c->exram_mode == 1 && attr)
        return (uint8_t)(0x55 * (c->exattr >> 6));
    return mapped_byte(c, addr);
}

int cart_mmc5_fetch(uint16_t addr, int rd, uint8_t *out)
{
    CycCart *c = &cyc_cart;
    if (!rd)
        return 1;
    if (!c->in_fetch)
        cyc_cart_mmc5_trace(addr);
    *out = c->bg_fetch ? bg_byte(c, addr) : mapped_byte(c, addr);
    return 1;
}

// Reads of ExRAM as a nametable in modes 2 and 3.
static const uint8_t zero_page[1024] = {};

// In frame with rendering on, a tile whose fetch count keeps clear of the
// sprite fetches' (128-159) and whose nametable fetch follows a pattern
// fetch (no line mark under way) moves only the tracker's counts, its last
// address and the split state of its nametable fetch. The trace prints
// every fetch, so it takes them one by one.

unsigned cart_mmc5_tile_fetches(unsigned v, unsigned bg_table, unsigned tiles, CycTileBytes *out)
{
    CycCart *c = &cyc_cart;
    if (!c->in_frame || !(c->ppu_mask & 0x18) || trace_on())
        return 0;
    if (c->repeats || c->last_addr == (0x2000 | (v & 0x0FFF)))
        return 0;
    // What no fetch of the run changes, and the split state in registers.
    const uint8_t *exram = c->exram;
    const bool split_on = (c->split_ctrl & 0x80) && c->exram_mode <= 1;
    const unsigned split_right = (c->split_ctrl >> 6) & 1, split_tiles = c->split_ctrl & 31u;
    const unsigned row_this = split_row(c->split_y, false), row_next = split_row(c->split_y, true);
    const bool ext = c->exram_mode == 1;
    const unsigned split_pages = c->split_bank * 4u, upper = c->chr_upper * 256u;
    const uint32_t mask = c->chr_pages ? c->chr_pages - 1 : 0, size = c->chr_size;
    const bool wraps = c->chr_is_ram && size;
    const bool bg_set = (c->ppu_ctrl & 0x20) != 0;
    unsigned set_pages[4];
    for (unsigned i = 0; i < 4; i++)
        set_pages[i] = set_page(c, bg_table * 4 + i, bg_set);
    const uint8_t *src[4]; // null: fill mode
    for (unsigned q = 0; q < 4; q++) {
        const unsigned m = (c->nt_mapping >> (2 * q)) & 3;
        src[q] = m < 2 ? cyc_ppu.nametable + m * 0x400 : m == 3 ? nullptr : c->exram_mode >= 2 ? zero_page : exram;
    }
    const uint8_t fill_attr = (uint8_t)(0x55 * c->fill_attr), fill_tile = c->fill_tile;
    const uint8_t *chr = c->chr_data;
    unsigned exattr = c->exattr, in_split = c->in_split, split_nt = c->split_nt, split_tile = c->split_tile;
    const unsigned fine_y = (v >> 12) & 7;
    unsigned f = c->fetch, done = 0, pattern = 0;
    for (; done < tiles; done++) {
        if (!(f + 4 < 128 || (f + 1 >= 160 && f + 4 <= 255)))
            break;
        const unsigned p = v & 0x3FF, attr = 0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7);
        if (p < 960) {
            // split_step at the nametable fetch's count.
            const unsigned n = f + 1;
            const bool next_line = n >= 160;
            const unsigned t = split_column(n);
            exattr = exram[p];
            in_split = split_on ? split_right ^ (t < split_tiles) : 0;
            split_nt = (next_line ? row_next : row_this) * 32 + t;
            split_tile = exram[split_nt & 0x3FF];
        }
        const uint8_t *nt = src[(v >> 10) & 3];
        uint8_t tile, at;
        if (in_split) {
            at = (uint8_t)(0x55 * split_attribute_at(exram, split_nt));
            tile = p >= 960 ? at : (uint8_t)split_tile;
        } else if (ext) {
            at = (uint8_t)(0x55 * (exattr >> 6));
            tile = p >= 960 ? at : nt ? nt[p] : fill_tile;
        } else {
            at = nt ? nt[attr] : fill_attr;
            tile = nt ? nt[p] : p >= 960 ? fill_attr : fill_tile;
        }
        const unsigned in_page = tile >> 6;
        const unsigned page = in_split ? in_page + split_pages
                              : ext    ? ((exattr * 4u) & 0xFF) + in_page + upper
                                       : set_pages[in_page];
        pattern = ((unsigned)tile << 4) | fine_y;
        uint32_t lo = ((page & mask) << 10) | (pattern & 0x3FF), hi = lo | 8;
        if (wraps) {
            lo %= size;
            hi %= size;
        }
        out[done] = CycTileBytes{tile, at, chr[lo], chr[hi]};
        f += 4;
        v = (v & 0x1F) == 31 ? (((v & ~0x1Fu) ^ 0x400) & 0x7FFF) : ((v + 1) & 0x7FFF);
    }
    if (!done)
        return 0;
    c->bg_fetch = 1;
    c->exattr = (uint8_t)exattr;
    c->in_split = (uint8_t)in_split;
    c->split_nt = (uint16_t)split_nt;
    c->split_tile = (uint8_t)split_tile;
    c->fetch = (uint8_t)f;
    c->last_addr = (uint16_t)((bg_table << 12) | pattern | 8);
    c->in_fetch = 1;
    return done;
}

// A sprite slot's fetches, in frame with rendering on, all four among the
// sprite fetches' counts (128-159) and after a pattern fetch: no background
// fetch, no line mark (the two nametable fetches repeat an address at most
// twice); the pattern planes through the sprite set.
int cart_mmc5_sprite_fetches(unsigned first, unsigned second, unsigned pattern, CycTileBytes *out)
{
    CycCart *c = &cyc_cart;
    const unsigned f = c->fetch;
    if (!c->in_frame || !(c->ppu_mask & 0x18) || trace_on() || c->repeats || c->last_addr == first || f + 1 < 128 ||
        f + 4 >= 160)
        return 0;
    out->tile = mapped_byte(c, first);
    out->attr = mapped_byte(c, second);
    const unsigned page = set_page(c, (pattern >> 10) & 7, false);
    out->lo = c->chr_data[page_offset(c, page, pattern)];
    out->hi = c->chr_data[page_offset(c, page, pattern | 8)];
    c->bg_fetch = 0;
    c->fetch = (uint8_t)(f + 4);
    c->last_addr = (uint16_t)(pattern | 8);
    c->in_fetch = 1;
    return 1;
}

int cart_mmc5_nametable_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const unsigned p = addr & 0x3FF, q = (addr >> 10) & 3;
    switch ((c->nt_mapping >> (2 * q)) & 3) {
    case 0:
    case 1: cyc_ppu.nametable[((c->nt_mapping >> (2 * q)) & 1) * 0x400 + p] = value; break;
    case 2:
        if (c->exram_mode < 2)
            c->exram[p] = value;
        break;
    default: break;
    }
    return 1;
}

// ---- CPU side --------------------------------------------------------------------------

static void sound_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    CycMmc5Pulse &p = c->mmc5_pulse[(addr >> 2) & 1];
    switch (addr) {
    case 0x5000:
    case 0x5004: p.control = value; break;
    case 0x5002:
    case 0x5006: p.timer_lo = value; break;
    case 0x5003:
    case 0x5007:
        p.timer_hi = value;
        if (c->mmc5_pulse_enable & (1u << ((addr >> 2) & 1)))
            p.length = kLengthTable[value >> 3];
        p.duty_step = 0;
        p.env_start = 1;
        break;
    case 0x5010: c->mmc5_pcm_ctrl = value; break;
    case 0x5011:
        if (!(c->mmc5_pcm_ctrl & 1))
            pcm_feed(c, value);
        break;
    case 0x5015:
        c->mmc5_pulse_enable = value & 3;
        for (unsigned i = 0; i < 2; i++)
            if (!(value & (1u << i)))
                c->mmc5_pulse[i].length = 0;
        break;
    default: break; // $5001 and $5005 (the sweeps) are ignored
    }
}

void cart_mmc5_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (addr < 0x5000) {
        if (addr == 0x2000) {
            c->ppu_ctrl = value;
        } else if (addr == 0x2001) {
            if (!(c->ppu_mask & 0x18) && (value & 0x18))
                leave_frame(c);
            if (!(value & 0x18)) {
                c->bg_fetch = 0;
                c->in_split = 0;
            }
            c->ppu_mask = value;
        }
        return;
    }
    if (addr < 0x5100) {
        if (addr <= 0x5015)
            sound_write(addr, value);
        return;
    }
    if (addr < 0x5C00) {
        switch (addr) {
        case 0x5100:
            c->mmc5_prg_mode = value & 3;
            cyc_cart_mmc5_update();
            break;
        case 0x5101: c->mmc5_chr_mode = value & 3; break;
        case 0x5102:
        case 0x5103: c->mmc5_ram_protect[addr - 0x5102] = value & 3; break;
        case 0x5104: c->exram_mode = value & 3; break;
        case 0x5105: c->nt_mapping = value; break;
        case 0x5106: c->fill_tile = value; break;
        case 0x5107: c->fill_attr = value & 3; break;
        case 0x5113:
        case 0x5114:
        case 0x5115:
        case 0x5116:
        case 0x5117:
            c->mmc5_prg[addr - 0x5113] = value;
            cyc_cart_mmc5_update();
            break;
        case 0x5130: c->chr_upper = value & 3; break;
        case 0x5200: c->split_ctrl = value; break;
        case 0x5201:
            c->split_scroll = value;
            if (!c->in_frame)
                c->split_y = value;
            break;
        case 0x5202: c->split_bank = value; break;
        case 0x5203: c->irq_compare = value; break;
        case 0x5204: c->irq_enabled = value >> 7; break;
        case 0x5205: c->mul_a = value; break;
        case 0x5206: c->mul_b = value; break;
        case 0x5207: c->reg_5207 = value; break;
        case 0x5208: c->reg_5208 = value; break;
        case 0x5209:
            c->timer = (uint16_t)((c->timer & 0xFF00) | value);
            c->timer_running = c->timer != 0;
            c->timer_start = cart_cpu_cycles() + 1;
            break;
        case 0x520A:
            c->timer = (uint16_t)((c->timer & 0x00FF) | value << 8);
            c->timer_start = cart_cpu_cycles() + 1;
            break;
        default:
            // $5120-$512B: the bank as a 1 KB page number at the current
            // CHR mode; a later mode change does not convert it again.
            if (addr >= 0x5120 && addr <= 0x512B) {
                const unsigned v = (c->chr_upper * 256u + value) << (3 - (c->mmc5_chr_mode & 3));
                c->mmc5_chr[addr - 0x5120] = (uint16_t)((v | (value & 1u)) & 0x3FF);
                c->chr_bg_last = addr >= 0x5128;
            }
            break;
        }
        return;
    }
    if (addr < 0x6000) {
        // ExRAM: dropped in mode 3; modes 0 and 1 store 0 outside a frame.
        if (c->exram_mode == 3)
            return;
        c->exram[addr & 0x3FF] = (c->exram_mode == 2 || c->in_frame) ? value : 0;
        return;
    }
    const int32_t e = addr < 0x8000 ? cyc_cart_wram_page(c->mmc5_prg[0]) : c->prg_off[(addr >> 12) & 7];
    if ((e & CYC_PAGE_OPEN) || !(e & CYC_PAGE_WRAM) || !ram_unlocked())
        return;
    const uint32_t low = addr < 0x8000 ? (addr & 0x1FFFu) : (addr & 0xFFFu);
    c->wram[((uint32_t)e | low) & 0x1FFFFu] = value;
}

int cart_mmc5_read(uint16_t addr, uint8_t *value)
{
    CycCart *c = &cyc_cart;
    if (addr >= 0x6000) {
        if (addr >= 0x8000)
            return -1;
        const int32_t e = cyc_cart_wram_page(c->mmc5_prg[0]);
        if (e & CYC_PAGE_OPEN)
            return 0;
        *value = c->wram[((uint32_t)e | (addr & 0x1FFFu)) & 0x1FFFFu];
        return 1;
    }
    if (addr >= 0x5C00) {
        if (c->exram_mode < 2)
            return 0;
        *value = c->exram[addr & 0x3FF];
        return 1;
    }
    switch (addr) {
    case 0x5204:
        *value = (uint8_t)(c->irq_pending << 7 | c->in_frame << 6);
        c->irq_pending = 0;
        return 1;
    case 0x5205: *value = (uint8_t)(c->mul_a * c->mul_b); return 1;
    case 0x5206: *value = (uint8_t)((c->mul_a * c->mul_b) >> 8); return 1;
    case 0x5208: *value = (uint8_t)((~c->reg_5207 & c->reg_5208 & 0xC0) | (*value & 0x3F)); return 1;
    case 0x5209:
        *value = (uint8_t)(c->timer_irq << 7);
        c->timer_irq = 0;
        return 1;
    case 0x5010:
        *value = c->mmc5_pcm_irq ? (uint8_t)((c->mmc5_pcm_ctrl & 0x80) | 1) : 1;
        c->mmc5_pcm_irq = 0;
        return 1;
    case 0x5015: *value = (uint8_t)((c->mmc5_pulse[0].length != 0) | (c->mmc5_pulse[1].length != 0) << 1); return 1;
    default: return 0;
    }
}

// ---- power-on and saved records ---------------------------------------------------------

void cart_mmc5_power_on(void)
{
    CycCart *c = &cyc_cart;
    c->mmc5_prg_mode = 3;
    c->mmc5_ram_protect[0] = 1;
    c->mmc5_ram_protect[1] = 2;
    c->last_addr = 0xFFFF;
    c->exram_mode = 3;
    c->mmc5_prg[1] = 0x80;
    c->mmc5_prg[2] = 0x81;
    c->mmc5_prg[3] = 0x82;
    c->mmc5_prg[4] = 0xFF;
    c->reg_5207 = 0xC0;
    c->mmc5_pcm_out = 0xFF;
    cyc_cart_mmc5_update();
    const uint32_t mask = c->chr_pages ? c->chr_pages - 1 : 0;
    for (unsigned n = 0; n < 8; n++)
        c->chr_off[n] = (int32_t)((n & mask) << 10);
}

bool cart_mmc5_state_ok(const CycCart *c)
{
    if (c->mapper != 5 || c->chr_ciram_mask)
        return false;
    for (uint8_t w : c->chr_page_ram)
        if (w != c->chr_is_ram)
            return false;
    for (uint16_t v : c->mmc5_chr)
        if (v > 0x3FF)
            return false;
    const uint8_t flags[] = {c->chr_bg_last, c->in_split, c->irq_enabled,   c->irq_pending, c->in_frame,
                             c->in_fetch,    c->bg_fetch, c->timer_running, c->timer_irq,   c->mmc5_pcm_irq};
    for (uint8_t f : flags)
        if (f > 1)
            return false;
    for (const CycMmc5Pulse &p : c->mmc5_pulse)
        if (p.duty_step > 7 || p.env_decay > 15 || p.env_divider > 15 || p.env_start > 1 || p.timer_count > 4095)
            return false;
    return c->mmc5_prg_mode <= 3 && c->mmc5_chr_mode <= 3 && c->mmc5_ram_protect[0] <= 3 &&
           c->mmc5_ram_protect[1] <= 3 && c->exram_mode <= 3 && c->fill_attr <= 3 && c->chr_upper <= 3 &&
           c->idle_cycles <= 3 && c->repeats <= 3 && c->split_nt <= 0x3FF && c->mmc5_pulse_enable <= 3 &&
           c->mmc5_frame_divider <= 7456;
}
