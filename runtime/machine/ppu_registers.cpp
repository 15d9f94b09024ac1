// PPU record, CPU-visible registers $2000-$2007 with their delayed effects,
// the open-bus decay, power-on and the diagnostic views of the record.
#include <algorithm>
#include <cstring>

#include "ppu_internal.h"

CycPpu cyc_ppu;
CycPpuSched cyc_ppu_sched;
uint16_t cyc_ppu_picture[CYC_PPU_PIXELS];
uint8_t cyc_ppu_bg_mask[CYC_PPU_PIXELS];
CycPpuLine cyc_ppu_lines[CYC_PPU_HEIGHT];

// ---- open bus ---------------------------------------------------------------

// The smallest deadline past the clock: deadline - clock - 1 puts those
// below ~clock and the others at or above it.
static void recompute_decay_next()
{
    CycPpu &p = cyc_ppu;
    const uint64_t clock = p.io_decay_clock;
    const uint64_t *d = p.io_decay_deadline;
    const uint64_t c = clock + 1;
    const uint64_t m = std::min(std::min(std::min(d[0] - c, d[1] - c), std::min(d[2] - c, d[3] - c)),
                                std::min(std::min(d[4] - c, d[5] - c), std::min(d[6] - c, d[7] - c)));
    p.io_decay_next = m >= ~clock ? ~0ull : m + clock + 1;
}

void ppu_refresh_io_bits(uint8_t bits)
{
    CycPpu &p = cyc_ppu;
    for (int k = 0; k < 8; k++)
        if (bits & (1u << k))
            p.io_decay_deadline[k] = p.io_decay_clock + PPU_DECAY_DOTS;
    recompute_decay_next();
}

// Once per dot the clock advances while the latch is non-zero; at the next
// deadline the bits due are cleared.
void ppu_io_decay_expire()
{
    CycPpu &p = cyc_ppu;
    for (int k = 0; k < 8; k++)
        if (p.io_decay_deadline[k] == p.io_decay_clock)
            p.io_bus &= (uint8_t) ~(1u << k);
    recompute_decay_next();
}

// ---- delayed register effects -------------------------------------------------

void ppu_apply_2005(uint8_t b)
{
    CycPpu &p = cyc_ppu;
    if (p.addr_latch == 0) {
        p.fine_x = b & 7;
        p.t = (uint16_t)((p.t & 0x7FE0) | (b >> 3));
    } else {
        p.t = (uint16_t)(((b & 7) << 12) | ((b >> 3) << 5) | (p.t & 0x0C1F));
    }
}

void ppu_delay_2005()
{
    CycPpu &p = cyc_ppu;
    if (p.w2005_delay && --p.w2005_delay == 0) {
        ppu_apply_2005(p.w2005_value);
        p.addr_latch ^= 1;
    }
}

void ppu_delay_2006()
{
    CycPpu &p = cyc_ppu;
    if (!p.w2006_delay || --p.w2006_delay != 0)
        return;
    uint16_t old_v = p.v;
    p.copy_v = 1;
    p.v = p.t;
    p.vbus = p.t;
    if ((old_v & 0x3FFF) >= 0x3F00 && (p.v & 0x3FFF) < 0x3F00 && p.dot <= 256 && p.scanline <= 239 && (old_v & 0x0F))
        p.palc_v_left = 1;
}

void ppu_delay_2001()
{
    CycPpu &p = cyc_ppu;
    if (p.w2001_delay && --p.w2001_delay == 0) {
        uint8_t val = p.w2001_value;
        p.show_bg8 = (val >> 1) & 1;
        p.show_spr8 = (val >> 2) & 1;
        p.show_bg = p.instant_bg = (val >> 3) & 1;
        p.show_spr = p.instant_spr = (val >> 4) & 1;
    }
    if (p.w2001_oam_delay && --p.w2001_oam_delay == 0) {
        bool line = p.scanline <= 239 || p.scanline == ppu_prerender_line();
        if (p.w2001_was_rendering && (p.w2001_value & 0x18) == 0 && line && !p.oamc_pending)
            p.oamc_disabled = 1;
    }
    if (p.w2001_emph_delay && --p.w2001_emph_delay == 0) {
        p.emphasis = p.w2001_value >> 5;
        p.greyscale = p.w2001_value & 1;
    }
}

// ---- register access ------------------------------------------------------------

static void tell_observer(int reg, uint16_t address, uint8_t value)
{
    if (cyc_ppu_sched.vram_observer && !ppu_env_isolated())
        cyc_ppu_sched.vram_observer(reg, address, value, cyc_ppu.inc32 ? 32 : 1);
}

static uint8_t read_register(uint16_t address)
{
    CycPpu &p = cyc_ppu;
    switch (address & 7) {
    case 2: {
        uint8_t vblank = p.vblank;
        p.read2002 = 1;
        ppu_env_clock(7);
        p.addr_latch = 0;
        uint8_t r = (uint8_t)(vblank << 7 | p.s0hit_late << 6 | p.overflow_late << 5 | (p.io_bus & 0x1F));
        p.io_bus = r;
        ppu_refresh_io_bits(0xE0);
        return r;
    }
    case 4: {
        ppu_env_clock(7);
        uint8_t r;
        if ((ppu_rendering() && p.scanline <= 239) || ppu_refresh_line())
            r = p.oam_latch;
        else
            r = p.oam[p.oam_addr];
        p.io_bus = r;
        ppu_refresh_io_bits(0xFF);
        return r;
    }
    case 7: {
        ppu_env_count_ppudata_read();
        uint8_t r;
        if ((p.vbus & 0x3FFF) >= 0x3F00)
            r = (uint8_t)((p.io_bus & 0xC0) | (p.palette[ppu_palette_index(p.v)] & (p.greyscale ? 0x30 : 0x3F)));
        else
            r = p.read_buffer;
        p.io_bus = r;
        ppu_refresh_io_bits(0xFF);
        ppu_env_clock(7);
        p.rd_sr = 1;
        cyc_ppu_sched.port_idle = 0;
        return r;
    }
    default: return p.io_bus;
    }
}

// The scheduler state is reset before the access (the ticks it clocks run
// the general path) and after it (its effects may end a steady stretch).
uint8_t cyc_ppu_read_register(uint16_t address)
{
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    uint8_t r = read_register(address);
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    return r;
}

// ---- status read behind the PPU -------------------------------------------------

// Ticks from tick 1 of the cycle `behind` cycles before an access's to the
// end of the seven ticks (PAL nine) a $2002 read or $2007 write runs on:
// 12 (16) a cycle, the access cycle's ticks 1-11 (1-15), ticks 0-6 (0-8).
template <bool PAL> static inline uint32_t ticks_through_access_clock(uint32_t behind)
{
    return PAL ? 16 * behind + 24 : 12 * behind + 18;
}

// First half-dots from tick 1 of a cycle to the status flags' sample point of a
// $2002 read in it: ticks 1-11 and the seven ticks the read runs on.
template <bool PAL> static inline uint32_t status_sample_firsts(uint32_t behind, int align)
{
    if constexpr (PAL)
        return ((uint32_t)align + ticks_through_access_clock<PAL>(behind)) / 5;
    return 3 * behind + ((align & 3) <= 1 ? 4u : 5u);
}

// No OAM byte taken as a Y coordinate puts a sprite on the evaluation lines
// first..last (0-239): evaluation, the overflow search's misaligned reads
// included, finds nothing there. No byte value lies in first + 1 - h..last.
static bool oam_clear_of_lines(const CycPpu &p, unsigned first, unsigned last)
{
    CycPpuSched &s = cyc_ppu_sched;
    if (!s.oam_values_known) {
        std::memset(s.oam_values, 0, sizeof s.oam_values);
        for (unsigned i = 0; i < 256; i++)
            s.oam_values[p.oam[i] >> 6] |= 1ull << (p.oam[i] & 63);
        s.oam_values_known = 1;
    }
    const unsigned h = p.sprite16 ? 16 : 8;
    const unsigned low = first + 1 >= h ? first + 1 - h : 0;
    // last <= 239: the words of low..last, masked at both ends.
    const unsigned w0 = low >> 6, w1 = last >> 6;
    uint64_t hits = 0;
    for (unsigned w = w0; w <= w1; w++) {
        uint64_t m = ~0ull;
        if (w == w0)
            m &= ~0ull << (low & 63);
        if (w == w1)
            m &= ~0ull >> (63 - (last & 63));
        hits |= s.oam_values[w] & m;
    }
    return hits == 0;
}

// No evaluation of the lines first..last (0-239) sets the overflow, the
// switches steady: it needs eight sprites found, then one more byte in range
// for the search. A line after the current one evaluates OAM's entries from 0
// (dots 257-320 before it restart OAM's address); the current line from
// OAM's address, an entry boundary, before dot 65; under way, what it has
// found and at most one more for each byte in range from the address on.
static bool overflow_clear_of_lines(const CycPpu &p, unsigned first, unsigned last)
{
    if (!ppu_rendering() || p.eval_bg != p.show_bg || p.eval_spr != p.show_spr || p.instant_bg != p.show_bg ||
        p.instant_spr != p.show_spr)
        return false;
    const unsigned h = p.sprite16 ? 16 : 8;
    for (unsigned line = first; line <= last; line++) {
        if (line != p.scanline) {
            if (ppu_oam_entries_in_range(p.oam, line, h, 0) >= 8)
                return false;
        } else if (p.dot <= 64) {
            if ((p.oam_addr & 3) || ppu_oam_entries_in_range(p.oam, line, h, p.oam_addr >> 2) >= 8)
                return false;
        } else if (p.dot <= 256 && !p.eval_wrapped) {
            const unsigned found = p.oam2_full ? 8u : (p.oam2_addr + 3u) >> 2;
            if (found + ppu_oam_bytes_in_range(p.oam, line, h, p.oam_addr) > 8)
                return false;
        }
    }
    return true;
}

// Neither a sprite 0 put on the lines first..last nor an overflow set by
// their evaluations, as far as the status flags still move (out of line:
// the steady reads rarely get here).
[[gnu::noinline]] static bool evaluations_clear(const CycPpu &p, unsigned first, unsigned last)
{
    if (oam_clear_of_lines(p, first, last))
        return true;
    const bool hit_open = p.can_s0hit && p.show_bg && p.show_spr;
    return !hit_open && overflow_clear_of_lines(p, first, last);
}

// PAL, 8x16 sprites, the overflow clear: no overflow search of the refresh
// lines 265-270 sets it within the dots up to reach (frame order), with two
// dots' margin. Secondary OAM is full from dot 65 of those lines, so the
// search's first byte in range sets the overflow, at dot 66 + 2i for step i;
// from line 240 OAM's address holds up to line 265's search, and each
// refresh line's dots 257-320 clear it for the next.
static bool refresh_search_clear(const CycPpu &p, uint32_t reach)
{
    const unsigned line = p.scanline, dot = p.dot;
    if (reach + 2 < 265u * 341 + 66)
        return true;
    if (line < 240)
        return false;
    // A search under way may find a byte yet.
    if (line >= 265 && line <= 270 && dot >= 65 && dot <= 256 && !p.eval_wrapped)
        return false;
    const unsigned first = line < 265 ? 265 : dot < 65 ? line : line + 1;
    for (unsigned l = first; l <= 270 && l * 341 + 66 <= reach + 2; l++) {
        const bool held = l == line || (l == 265 && line < 265) || (l == line + 1 && dot > 320);
        const uint8_t a = held ? p.oam_addr : 0;
        const unsigned n = 64 - (a >> 2);
        const unsigned i = ppu_refresh_search_hit(p.oam, l, 16, a, n);
        if (i < n && l * 341 + 66 + 2 * i <= reach + 2)
            return false;
    }
    return true;
}

template <bool PAL> [[gnu::always_inline]] static inline bool status_read_steady(uint32_t behind, int align)
{
    const CycPpu &p = cyc_ppu;
    if (p.vblank || p.read2002 || p.vset || p.vblank_pending)
        return false;
    if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay)
        return false;
    if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.s0hit_pending1 | p.s0hit_pending2)
        return false;
    if (p.s0hit_late != p.s0hit || p.overflow_late != p.overflow)
        return false;
    const uint32_t firsts = status_sample_firsts<PAL>(behind, align);
    // The latch's bits keep their values, and the decay clock moves with the
    // new byte as it would have with the old.
    if (p.io_decay_next <= p.io_decay_clock + firsts)
        return false;
    const uint8_t r = (uint8_t)(p.s0hit_late << 6 | p.overflow_late << 5 | (p.io_bus & 0x1F));
    if ((r != 0) != (p.io_bus != 0))
        return false;
    // PAL's refresh lines evaluate sprites whatever the switches: 8x16 ones
    // with Y 250-255 reach lines 265-270.
    if (PAL && p.sprite16 && !p.overflow && !refresh_search_clear(p, p.scanline * 341u + p.dot + firsts + 1))
        return false;
    // A hit needs the background and the sprites shown, a sprite 0 on the
    // line and no hit yet; the overflow, sprite evaluation on a visible line.
    const bool hit_open = p.can_s0hit && p.show_bg && p.show_spr;
    const bool overflow_open = !p.overflow && (p.instant_bg | p.instant_spr | p.eval_bg | p.eval_spr | p.show_bg |
                                               p.show_spr);
    if (!hit_open && !overflow_open)
        return true;
    if (hit_open && (p.cur_has_s0 | p.next_has_s0))
        return false;
    // The dots up to the sample point reach line `to`, at dot `end` of it or
    // before (the pre-render line's skipped dot at most one more).
    const int from = p.scanline == (PAL ? 311 : 261) ? -1 : (int)p.scanline;
    const uint32_t reach = p.dot + firsts + 1;
    const int to = from + (int)(reach / 341);
    const uint32_t end = reach % 341;
    // A line's evaluation sets the overflow from its dot 66 on and puts
    // sprite 0 on the line after it: the evaluation lines that matter.
    const int first = from < 0 ? 0 : from;
    const int reached = end + 2 >= 66 ? to : to - 1;
    const int last = reached > 239 ? 239 : reached;
    return first > last || evaluations_clear(p, (unsigned)first, (unsigned)last);
}

[[gnu::noinline]] static bool pal_status_read_steady(uint32_t behind, int align)
{
    return status_read_steady<true>(behind, align);
}

bool cyc_ppu_status_read_steady(uint32_t behind, int align)
{
    if (ppu_pal())
        return pal_status_read_steady(behind, ppu_env_held_phase());
    return status_read_steady<false>(behind, align);
}

uint8_t cyc_ppu_read_status_behind(uint32_t behind, int align)
{
    CycPpu &p = cyc_ppu;
    cyc_ppu_stats.status_behind++;
    p.addr_latch = 0;
    const uint8_t r = (uint8_t)(p.s0hit_late << 6 | p.overflow_late << 5 | (p.io_bus & 0x1F));
    uint64_t clock = p.io_decay_clock;
    if (r)
        clock += ppu_pal() ? status_sample_firsts<true>(behind, ppu_env_held_phase()) : status_sample_firsts<false>(behind, align);
    p.io_bus = r;
    for (int k = 5; k < 8; k++)
        p.io_decay_deadline[k] = clock + PPU_DECAY_DOTS;
    recompute_decay_next();
    return r;
}

// ---- data-port write behind the PPU ----------------------------------------------

// Half-dots from a write reaching the port to its chains at rest, and one
// more.
static constexpr uint32_t PORT_CHAIN_HALF_DOTS = 12;

// Half-dots to the last waiting write's reaching the port.
static inline uint32_t port_last_request(const CycPpuSched &s)
{
    uint32_t r = s.port_request;
    for (unsigned i = 0; i < s.port_queued; i++)
        r += s.port_queue_gap[i];
    return r;
}

// First half-dots from tick 1 of a cycle to the access point of a write in
// it: ticks 1-11 (PAL 1-15).
template <bool PAL> static inline uint32_t write_access_firsts(uint32_t behind, int align)
{
    if constexpr (PAL)
        return ((uint32_t)align + 16 * behind + 15) / 5;
    return 3 * behind + ((align & 3) == 0 ? 2u : 3u);
}

// Half-dots from tick 1 of a cycle to the write's reaching the port: six a
// cycle up to the write's, then those of its ticks 1-11 and of the seven
// ticks after it, nine at every alignment. PAL: the first half-dots where
// phase plus tick is 0 mod 5 and the second ones where it is 2.
template <bool PAL> static inline uint32_t port_request_half_dots(uint32_t behind, int align)
{
    if constexpr (!PAL)
        return 6 * behind + 9;
    const uint32_t t = ticks_through_access_clock<PAL>(behind), a = (uint32_t)align;
    return (a + t) / 5 + (a + t + 3) / 5 - (a + 3) / 5;
}

// PAL: the refresh lines (from 265) run off the blank path, which alone
// hands a waiting write to the port: the last one and its chain end before.
static inline bool port_rests_before_refresh(const CycPpu &p, uint32_t request)
{
    if (p.scanline > 264)
        return p.scanline == 311;
    return 2 * ((265u - p.scanline) * 341 - p.dot) > request + PORT_CHAIN_HALF_DOTS + 2;
}

template <bool PAL> [[gnu::always_inline]] static inline bool port_write_steady(uint32_t behind, int align, uint8_t value)
{
    const CycPpu &p = cyc_ppu;
    const CycPpuSched &s = cyc_ppu_sched;
    if (s.state != CYC_PPU_SCHED_BLANK || !s.port_idle || ppu_env_isolated())
        return false;
    // Behind writes that wait: this one reaches the port after the last
    // one's chain (ten or eleven half-dots from its own) has come to rest.
    const uint32_t request = port_request_half_dots<PAL>(behind, align);
    if (s.port_request && (s.port_queued == CycPpuSched::PORT_QUEUE ||
                           request < port_last_request(s) + PORT_CHAIN_HALF_DOTS))
        return false;
    if (PAL && !port_rests_before_refresh(p, request))
        return false;
    if (ppu_port_moves_watched_bus(p) || ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        return false;
    // No deadline passes before the write refreshes every bit; the clock
    // can start from the write's own.
    const uint32_t firsts = write_access_firsts<PAL>(behind, align);
    if (p.io_decay_next <= p.io_decay_clock + firsts)
        return false;
    return p.io_bus || !value || p.io_decay_clock >= firsts;
}

// The clock the dots up to the access point move with the old byte, and
// past it with the new: the catch-up moves it with the new byte all along.
[[gnu::noinline]] static bool pal_port_write_steady(uint32_t behind, int align, uint8_t value)
{
    return port_write_steady<true>(behind, align, value);
}

bool cyc_ppu_port_write_steady(uint32_t behind, int align, uint8_t value)
{
    if (ppu_pal())
        return pal_port_write_steady(behind, ppu_env_held_phase(), value);
    return port_write_steady<false>(behind, align, value);
}

template <bool PAL> [[gnu::always_inline]] static inline void write_data_behind(uint32_t behind, int align, uint8_t value)
{
    CycPpu &p = cyc_ppu;
    CycPpuSched &s = cyc_ppu_sched;
    cyc_ppu_stats.port_behind++;
    // The port is idle: each waiting write steps v before this one.
    const unsigned waiting = s.port_request ? 1u + s.port_queued : 0u;
    tell_observer(7, (uint16_t)((p.v + waiting * (p.inc32 ? 32u : 1u)) & 0x3FFF), value);
    const uint32_t firsts = write_access_firsts<PAL>(behind, align);
    const uint64_t clock = p.io_decay_clock + (p.io_bus ? firsts : 0);
    p.io_bus = value;
    for (uint64_t &deadline : p.io_decay_deadline)
        deadline = clock + PPU_DECAY_DOTS;
    p.io_decay_clock = clock - (value ? firsts : 0);
    recompute_decay_next();
    const uint32_t request = port_request_half_dots<PAL>(behind, align);
    if (!s.port_request) {
        p.write_data = value;
        s.port_request = request;
        return;
    }
    s.port_queue_gap[s.port_queued] = request - port_last_request(s);
    s.port_queue_data[s.port_queued] = value;
    s.port_queued++;
}

[[gnu::noinline]] static void pal_write_data_behind(uint32_t behind, int align, uint8_t value)
{
    write_data_behind<true>(behind, align, value);
}

void cyc_ppu_write_data_behind(uint32_t behind, int align, uint8_t value)
{
    if (ppu_pal())
        pal_write_data_behind(behind, ppu_env_held_phase(), value);
    else
        write_data_behind<false>(behind, align, value);
}

void ppu_take_port_request()
{
    CycPpuSched &s = cyc_ppu_sched;
    if (s.port_data_waits) {
        cyc_ppu.write_data = s.port_data;
        s.port_data_waits = 0;
    }
    cyc_ppu.wr_sr = 1;
    s.port_idle = 0;
    if (s.port_queued) {
        s.port_request = s.port_queue_gap[0];
        s.port_data = s.port_queue_data[0];
        s.port_data_waits = 1;
        s.port_queued--;
        std::memmove(s.port_queue_gap, s.port_queue_gap + 1, s.port_queued * sizeof s.port_queue_gap[0]);
        std::memmove(s.port_queue_data, s.port_queue_data + 1, s.port_queued);
    }
}

// A waiting write is dropped with the machine state it was made against.
static void drop_port_requests()
{
    cyc_ppu_sched.port_request = 0;
    cyc_ppu_sched.port_queued = 0;
    cyc_ppu_sched.port_data_waits = 0;
}

// A $2004 write that lands in OAM; the attribute byte has no bits 2-4.
static inline void oam_store(CycPpu &p, uint8_t value)
{
    cyc_ppu_sched.oam_values_known = 0;
    p.oam[p.oam_addr] = (p.oam_addr & 3) == 2 ? (value & 0xE3) : value;
    p.oam_addr++;
}

static void write_register(uint16_t address, uint8_t value)
{
    CycPpu &p = cyc_ppu;
    p.io_bus = value;
    ppu_refresh_io_bits(0xFF);
    bool pal = ppu_pal();
    unsigned align = ppu_env_align();
    switch (address & 7) {
    case 0:
        // For two ticks the nametable bits of t hold the stale bus byte.
        p.t = (uint16_t)((p.t & 0x73FF) | ((ppu_env_data_bus() & 3) << 10));
        ppu_env_clock(2);
        p.nmi_enable = (value >> 7) & 1;
        p.inc32 = (value >> 2) & 1;
        p.sprite16 = (value >> 5) & 1;
        p.bg_table = (value >> 4) & 1;
        p.sprite_table = (value >> 3) & 1;
        p.t = (uint16_t)((p.t & 0x73FF) | ((value & 3) << 10));
        break;
    case 1: {
        // The switches take the value in the second first half-dot after the
        // write at every alignment (the first one at least a dot after the
        // write's point in the CPU cycle), so the picture changes at the
        // column of the write's dot + 1 whatever the phase.
        static const uint8_t oam_delay[4] = {2, 3, 3, 2};
        p.w2001_delay = 2;
        p.w2001_oam_delay = pal ? 2 : oam_delay[align & 3];
        bool rendering = ppu_rendering();
        p.w2001_was_rendering = rendering;
        p.instant_bg = p.show_bg;
        p.instant_spr = p.show_spr;
        bool turns_on = (value & 0x18) != 0;
        bool line = p.scanline <= 240 || p.scanline == ppu_prerender_line();
        if (rendering && !turns_on && line) {
            p.oamc_disabled_now = 1;
            if ((p.dot & 6) == 0 && p.dot <= 250 && (p.v & 0x3FFF) > 0x3BFF)
                p.palc_disabled = 1;
        }
        if (!rendering && turns_on && line && p.oamc_pending && (align == 1 || align == 2))
            p.oamc_reenabled = 1;
        uint8_t blue = (p.emphasis >> 2) & 1;
        if (align == 0 || align == 3) {
            // The stale bus byte shows for two half-dots before the write lands.
            uint8_t stale = ppu_env_data_bus();
            p.greyscale = stale & 1;
            blue = stale >> 7;
        }
        p.emphasis = (uint8_t)(blue << 2 | ((value >> 5) & 3));
        p.w2001_emph_delay = 2;
        p.w2001_value = value;
        break;
    }
    case 2: break;
    case 3: p.oam_addr = value; break;
    case 4:
        if ((ppu_rendering() && (p.scanline <= 239 || p.scanline >= ppu_prerender_line())) || ppu_refresh_line())
            p.oam_addr = (uint8_t)((p.oam_addr + 4) & 0xFC);
        else
            oam_store(p, value);
        break;
    case 5:
        p.w2005_delay = (!pal && align == 2) ? 2 : 1;
        p.w2005_value = value;
        // Until the delay runs out, t holds the previous bus byte.
        ppu_apply_2005(ppu_env_data_bus());
        break;
    case 6:
        if (p.addr_latch == 0) {
            p.t = (uint16_t)(((value & 0x3F) << 8) | (p.t & 0xFF));
            p.addr_latch = 1;
        } else {
            p.t = (uint16_t)((p.t & 0x7F00) | value);
            tell_observer(6, p.t & 0x3FFF, value);
            p.w2006_value = p.t;
            p.w2006_old_v = p.v;
            p.w2006_delay = (!pal && align == 2) ? 5 : 4;
            p.addr_latch = 0;
        }
        break;
    case 7:
        tell_observer(7, p.v & 0x3FFF, value);
        p.write_data = value;
        ppu_env_clock(7);
        p.wr_sr = 1;
        cyc_ppu_sched.port_idle = 0;
        break;
    }
}

void cyc_ppu_write_register(uint16_t address, uint8_t value)
{
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    write_register(address, value);
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
}

// ---- OAM DMA in bulk ------------------------------------------------------------

// From the access point of tick 1: the cycles through which $2004 writes land
// in OAM and no dot reads OAM, its address or the open-bus latch (but for its
// decay), within what the catch-up may run. That is vertical blank, lines
// 240-260 (PAL 240-264): past them the pre-render line with rendering on
// (PAL: the OAM refresh lines) turns the writes into address steps, and the
// render lines' sprite logic reads OAM.
uint32_t cyc_ppu_oam_dma_estimate()
{
    const CycPpu &p = cyc_ppu;
    const unsigned last = ppu_pal() ? 264 : 260;
    if (p.scanline < 240 || p.scanline > last)
        return 0;
    const uint32_t dots = (last + 1u - p.scanline) * 341 - p.dot - 1;
    const uint32_t n = ppu_cycles_for_dots(dots);
    const uint32_t estimate = cyc_ppu_idle_estimate();
    return n < estimate ? n : estimate;
}

// The first half-dots at ticks 1 to t counted from tick 0 of a cycle with the
// alignment (PAL: the phase) a: one every four ticks (PAL five) where a plus
// the tick is a multiple of it.
static inline uint32_t first_halves_through(uint32_t t, int align)
{
    return ppu_pal() ? ((uint32_t)align + t) / 5 : ((uint32_t)align + t) / 4;
}

// The dots run as the catch-up's, then the writes: the latch's decay clock is
// the one thing the dots read that the writes change. A write lands before
// tick 0 of every second cycle from the next. Before the first write the old
// latch decays for the rest of the read cycle; every write refreshes all eight
// bits, a deadline far beyond the DMA, so later only the clock moves, for
// each non-zero byte over the first half-dots to the next write and over the
// rest of the cycles after the last.
void cyc_ppu_oam_dma_catch_up(uint32_t n, int align, const uint8_t *bytes, uint32_t count)
{
    CycPpu &p = cyc_ppu;
    const uint32_t ticks = ppu_pal() ? 16 : 12;
    // First half-dots before write j.
    auto before = [&](uint32_t j) { return first_halves_through(ticks * (2 * j + 1) - 1, align); };
    ppu_io_decay_span(p, before(0));
    p.io_bus = 0;
    cyc_ppu_catch_up(n, align);
    uint64_t clock = p.io_decay_clock;
    for (uint32_t j = 0; j < count; j++) {
        oam_store(p, bytes[j]);
        if (bytes[j] && j + 1 < count)
            clock += before(j + 1) - before(j);
    }
    p.io_decay_clock = clock;
    p.io_bus = bytes[count - 1];
    ppu_refresh_io_bits(0xFF);
    if (p.io_bus)
        p.io_decay_clock += first_halves_through(ticks * n, align) - before(count - 1);
}

// ---- power-on -------------------------------------------------------------------

void cyc_ppu_power_on()
{
    static const uint8_t palette_on[32] = {
        0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x20, 0x00, 0x08, 0x00, 0x02,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
    };
    CycPpu &p = cyc_ppu;
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    cyc_ppu_sched.port_idle = 0;
    cyc_ppu_sched.oam_values_known = 0;
    drop_port_requests();
    std::memset(&p, 0, sizeof p);
    p.odd_frame = 1;
    std::memset(p.oam2, 0xFF, sizeof p.oam2);
    p.io_decay_next = ~0ull;
    for (int n = 0; n < 2048; n++)
        p.nametable[n] = ((n >> 1) & 1) == ((n >> 4) & 1) ? 0xF0 : 0x0F;
    std::memcpy(p.palette, palette_on, sizeof palette_on);
    std::memset(cyc_ppu_picture, 0, sizeof cyc_ppu_picture);
    std::memset(cyc_ppu_lines, 0, sizeof cyc_ppu_lines);
    std::memset(cyc_ppu_bg_mask, 0, sizeof cyc_ppu_bg_mask);
    cyc_ppu_stats.span_count = 0;
    cyc_ppu_stats.span_dots = 0;
}

void cyc_ppu_reset_scheduler()
{
    cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    cyc_ppu_sched.oam_values_known = 0;
    cyc_ppu_sched.port_idle = 0;
    drop_port_requests();
}

void cyc_ppu_set_vram_observer(CycVramObserver observer)
{
    cyc_ppu_sched.vram_observer = observer;
}
const CycPpuLine *cyc_ppu_line_log()
{
    return cyc_ppu_lines;
}
const uint8_t *cyc_ppu_bg_opaque_mask()
{
    return cyc_ppu_bg_mask;
}
const char *cyc_ppu_implementation_name()
{
    return "LLE";
}

void ppu_write_line_log()
{
    const CycPpu &p = cyc_ppu;
    CycPpuLine &line = cyc_ppu_lines[p.scanline];
    line.v = p.v;
    line.scroll = (uint16_t)(p.fine_x | p.sprite_table << 11 | p.bg_table << 12 | p.sprite16 << 13);
    line.mask = (uint8_t)(p.greyscale | p.show_bg8 << 1 | p.show_spr8 << 2 | p.show_bg << 3 | p.show_spr << 4 |
                          p.emphasis << 5);
    line.zero = 0;
}

// ---- field table, hash and dump ---------------------------------------------------

struct FieldRow {
    const char *name;
    uint16_t offset;
    uint16_t size;
};

#define ROW(f)                                                                                                         \
    {                                                                                                                  \
#f, offsetof(CycPpu, f), sizeof(CycPpu::f)                                                                     \
    }
static const FieldRow field_table[] = {
    ROW(scanline),
    ROW(dot),
    ROW(odd_frame),
    ROW(skipped_dot),
    ROW(nmi_enable),
    ROW(inc32),
    ROW(sprite16),
    ROW(sprite_table),
    ROW(bg_table),
    ROW(greyscale),
    ROW(emphasis),
    ROW(show_bg8),
    ROW(show_spr8),
    ROW(show_bg),
    ROW(show_spr),
    ROW(eval_bg),
    ROW(eval_spr),
    ROW(instant_bg),
    ROW(instant_spr),
    ROW(render_count),
    ROW(w2001_value),
    ROW(w2001_delay),
    ROW(w2001_emph_delay),
    ROW(w2001_oam_delay),
    ROW(w2001_was_rendering),
    ROW(w2005_value),
    ROW(w2005_delay),
    ROW(w2006_delay),
    ROW(copy_v),
    ROW(w2006_value),
    ROW(w2006_old_v),
    ROW(v),
    ROW(t),
    ROW(fine_x),
    ROW(addr_latch),
    ROW(vblank),
    ROW(s0hit),
    ROW(s0hit_late),
    ROW(s0hit_pending1),
    ROW(s0hit_pending2),
    ROW(can_s0hit),
    ROW(overflow),
    ROW(overflow_late),
    ROW(vset),
    ROW(vset_latch1),
    ROW(vset_latch2),
    ROW(vblank_pending),
    ROW(read2002),
    ROW(io_bus),
    ROW(io_decay_clock),
    ROW(io_decay_deadline),
    ROW(read_buffer),
    ROW(oam_addr),
    ROW(vbus),
    ROW(octal_latch),
    ROW(ale),
    ROW(rd),
    ROW(wr),
    ROW(rd_sr),
    ROW(wr_sr),
    ROW(rl),
    ROW(wl),
    ROW(pd_rb),
    ROW(rd_ale),
    ROW(wr_ale),
    ROW(db_par),
    ROW(tstep_latch),
    ROW(blnk_latch),
    ROW(pal_enable),
    ROW(write_data),
    ROW(par_chr),
    ROW(fetch_data),
    ROW(commit),
    ROW(lo_plane),
    ROW(hi_plane),
    ROW(attribute),
    ROW(attr_latch),
    ROW(bg_lo),
    ROW(bg_hi),
    ROW(attr_lo),
    ROW(attr_hi),
    ROW(oam2),
    ROW(oam2_addr),
    ROW(oam2_full),
    ROW(oam2_reset),
    ROW(eval_tick),
    ROW(eval_wrapped),
    ROW(eval_nine),
    ROW(eval_odd_corrupt),
    ROW(sprite_row),
    ROW(oam_buffer_in),
    ROW(oam_buffer),
    ROW(oam_latch),
    ROW(spr_lo),
    ROW(spr_hi),
    ROW(spr_attr),
    ROW(spr_x),
    ROW(load_tile),
    ROW(load_attr),
    ROW(next_has_s0),
    ROW(cur_has_s0),
    ROW(oamc_disabled),
    ROW(oamc_disabled_now),
    ROW(oamc_pending),
    ROW(oamc_index),
    ROW(oamc_reenabled),
    ROW(palc_disabled),
    ROW(palc_v_left),
    ROW(color),
};
#undef ROW
static_assert(sizeof field_table / sizeof field_table[0] == 109);

uint64_t cyc_ppu_hash_fields(uint64_t h)
{
    const uint8_t *base = (const uint8_t *)&cyc_ppu;
    uint64_t x = 0;
    for (const FieldRow &row : field_table)
        for (unsigned i = 0; i < row.size; i++)
            x = x * 131 + base[row.offset + i];
    return h ^ (x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void cyc_ppu_dump_fields(FILE *file)
{
    const uint8_t *base = (const uint8_t *)&cyc_ppu;
    for (const FieldRow &row : field_table) {
        std::fprintf(file, "ppu.%s", row.name);
        for (unsigned i = 0; i < row.size; i++)
            std::fprintf(file, "%s%02X", i % 32 == 0 ? " " : "", base[row.offset + i]);
        std::fputc('\n', file);
    }
}
