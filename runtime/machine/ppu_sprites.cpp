// Sprite side of the PPU: secondary-OAM clear, evaluation with the overflow
// search and its address quirks, sprite fetches, and OAM corruption.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ppu_internal.h"

// The overflow search's next address from w: the entry and the byte index
// step together (w + 5), except from an entry's last byte, which steps to
// the next entry's first.
static inline uint8_t overflow_search_step(uint8_t w)
{
    return (uint8_t)(w + 1 + ((w & 3) != 3 ? 4 : 0));
}

// Whether the evaluation address, stepped from w to next, wrapped past the
// end of OAM.
static inline bool oam_wrapped(uint8_t w, uint8_t next)
{
    return next < w && next <= 3;
}

static void step_oam2()
{
    CycPpu &p = cyc_ppu;
    if (++p.oam2_addr == 32) {
        p.oam2_addr = 0;
        p.oam2_full = 1;
    }
}

static void step_oam2_unless_full()
{
    ppu_oam2_step_unless_full(cyc_ppu);
}

// Records where secondary OAM stood when rendering was switched off.
static void capture()
{
    CycPpu &p = cyc_ppu;
    p.oamc_disabled = 0;
    p.oamc_disabled_now = 0;
    p.oamc_pending = 1;
    p.oamc_index = p.oam2_addr;
}

static void capture_if_disabled()
{
    if (cyc_ppu.oamc_disabled || cyc_ppu.oamc_disabled_now)
        capture();
}

// An even evaluation dot (66-256) of the plain evaluation: rendering on, a
// line other than the pre-render and refresh lines, no OAM corruption in
// progress (so no odd-dot corruption either). The same steps as
// cyc_ppu_sprite_evaluate takes there.
static inline void evaluate_even_plain(CycPpu &p, unsigned dot, unsigned h)
{
    const uint8_t w = p.oam_addr;
    if (p.eval_wrapped) {
        p.oam_addr = (uint8_t)((w + 4) & 0xFC);
        p.oam_buffer_in = p.oam2[p.oam2_addr];
        return;
    }
    uint8_t b;
    if (p.oam2_full) {
        b = p.oam2[p.oam2_addr];
    } else {
        b = p.oam_buffer;
        p.oam2[p.oam2_addr] = b;
    }
    switch (p.eval_tick) {
    case 0:
        p.sprite_row = (uint16_t)((p.scanline & 0xFF) - p.oam_buffer);
        if (!p.eval_nine && p.sprite_row < h) {
            p.oam_addr = (uint8_t)(w + 1);
            if (p.oam2_full) {
                p.eval_nine = 1;
                p.overflow = 1;
            } else {
                step_oam2();
                if (dot == 66)
                    p.next_has_s0 = 1;
            }
            p.eval_tick = 1;
        } else {
            if (dot == 66)
                p.next_has_s0 = 0;
            if (p.oam2_full && !p.eval_nine)
                p.oam_addr = overflow_search_step(w);
            else
                p.oam_addr = (uint8_t)((w + 4) & 0xFC);
        }
        break;
    case 1:
    case 2:
        p.oam_addr = (uint8_t)(w + 1);
        p.eval_tick++;
        if (!p.oam2_full)
            step_oam2();
        break;
    default:
        p.eval_tick = 0;
        if ((uint32_t)p.scanline - p.oam_buffer >= h)
            p.oam_addr = (uint8_t)((w + 1) & 0xFC);
        else
            p.oam_addr = (uint8_t)(p.oam2_full ? w + 4 : w + 1);
        if (!p.oam2_full)
            step_oam2();
        break;
    }
    if (oam_wrapped(w, p.oam_addr))
        p.eval_wrapped = 1;
    p.oam_buffer_in = b;
}

void cyc_ppu_sprite_clear(int pre)
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
    // Past dot 1 of a line other than the pre-render one, sprite logic on
    // and no capture pending: odd dots read $FF, even dots store it.
    if (!pre && dot >= 2 && !(p.oamc_disabled | p.oamc_disabled_now) && ppu_sprite_logic()) {
        ppu_oam2_clear_dot(p, dot);
        return;
    }
    if (!(ppu_sprite_logic() || ppu_refresh_line())) {
        if (!(dot & 1) && dot != 0)
            capture_if_disabled();
        return;
    }
    if (dot & 1) {
        p.oam_buffer_in = pre ? p.oam2[p.oam2_addr] : 0xFF;
        if (dot == 1) {
            p.oam2_addr = 0;
            p.eval_tick = 0;
            p.eval_wrapped = 0;
        }
        capture_if_disabled();
    } else if (dot == 0) {
        step_oam2_unless_full();
    } else {
        if (!pre)
            p.oam2[p.oam2_addr] = p.oam_buffer;
        if (p.oamc_disabled) {
            capture();
            step_oam2_unless_full();
        } else {
            step_oam2_unless_full();
            if (dot == 64 && p.oamc_disabled_now) {
                p.oamc_disabled = 0;
                p.oamc_disabled_now = 0;
                p.oamc_pending = 1;
            }
        }
    }
}

void cyc_ppu_sprite_evaluate(int pre)
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
    if (!pre && dot != 65 && !(p.oamc_disabled_now | p.eval_odd_corrupt) && (p.instant_bg || p.instant_spr) &&
        !ppu_refresh_line()) {
        if (dot & 1)
            p.oam_buffer_in = p.oam[p.oam_addr];
        else
            evaluate_even_plain(p, dot, p.sprite16 ? 16 : 8);
        return;
    }
    const bool now = p.oamc_disabled_now;
    const bool refresh = ppu_refresh_line();
    if (dot == 65 && (ppu_sprite_logic() || refresh)) {
        p.eval_odd_corrupt = 0;
        p.eval_wrapped = 0;
        p.eval_nine = 0;
    }
    if (!(p.instant_bg || p.instant_spr || now || refresh))
        return;

    if (dot & 1) {
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (now) {
            p.oamc_disabled = 0;
            if (!pre)
                p.oam_addr++;
            p.eval_odd_corrupt = 1;
        }
        return;
    }

    const uint8_t w = p.oam_addr;
    const bool f = !(p.eval_odd_corrupt || pre);
    const unsigned h = p.sprite16 ? 16 : 8;
    uint8_t b;
    if (p.eval_wrapped) {
        if (f)
            p.oam_addr = (uint8_t)((w + 4) & 0xFC);
        b = p.oam2[p.oam2_addr];
        goto g;
    }
    if (pre || p.oam2_full) {
        b = p.oam2[p.oam2_addr];
    } else {
        b = p.oam_buffer;
        p.oam2[p.oam2_addr] = b;
    }
    switch (p.eval_tick) {
    case 0: {
        unsigned line = refresh ? p.scanline : (p.scanline & 0xFF);
        p.sprite_row = (uint16_t)(line - p.oam_buffer);
        if (!p.eval_nine && !pre && p.sprite_row < h) {
            if (p.oam2_full) {
                p.oam_addr = (uint8_t)(w + 1);
                p.eval_nine = 1;
                p.overflow = 1;
            } else {
                if (!p.eval_odd_corrupt) {
                    p.oam_addr = (uint8_t)(w + 1);
                    step_oam2();
                }
                if (dot == 66)
                    p.next_has_s0 = 1;
            }
            p.eval_tick = 1;
            goto f;
        }
        if (dot == 66)
            p.next_has_s0 = 0;
        if (!f) {
            p.eval_odd_corrupt = 0;
            goto g;
        }
        if (p.oam2_full && !p.eval_nine)
            p.oam_addr = overflow_search_step(w);
        else
            p.oam_addr = (uint8_t)((w + 4) & 0xFC);
        goto f;
    }
    case 1:
    case 2:
        if (f)
            p.oam_addr = (uint8_t)(w + 1);
        p.eval_tick++;
        if (!p.oam2_full) {
            if (!pre)
                step_oam2();
            goto f;
        }
        if (f)
            goto f;
        p.eval_odd_corrupt = 0;
        goto g;
    default: {
        uint32_t r = (uint32_t)p.scanline - p.oam_buffer;
        p.eval_tick = 0;
        if (r >= h) {
            if (p.oam2_full) {
                p.oam_addr = (uint8_t)((w + 1) & 0xFC);
            } else {
                if (f)
                    p.oam_addr = (uint8_t)((w + 1) & 0xFC);
                if (!pre)
                    step_oam2();
            }
            goto f;
        }
        if (f)
            p.oam_addr = (uint8_t)(p.oam2_full ? w + 4 : w + 1);
        if (!p.oam2_full) {
            if (!pre)
                step_oam2();
            goto f;
        }
        if (f)
            goto f;
        p.eval_odd_corrupt = 0;
        goto g;
    }
    }
f:
    p.eval_odd_corrupt = 0;
    if (oam_wrapped(w, p.oam_addr))
        p.eval_wrapped = 1;
g:
    p.oam_buffer_in = b;
    if (now) {
        p.oamc_disabled = 0;
        p.oamc_pending = 1;
        unsigned i = p.oam2_addr;
        if ((i & 3) && !p.eval_wrapped && !pre) {
            p.oam2_addr = (uint8_t)((i & 0xFC) + 4);
            if (p.oam2_addr == 32) {
                p.oam2_addr = 0;
                p.oam2_full = 1;
            }
            i = p.oam2_addr;
        }
        p.oamc_index = (uint8_t)(dot == 256 ? (p.eval_odd_corrupt == 0 ? 1 : 0) : i);
        p.oamc_disabled_now = 0;
    }
}

#if defined(__SSE2__)
// Byte k of the eight 4-byte OAM entries from e, as 16-bit lanes.
static inline __m128i entry_bytes(const uint8_t *e, int k)
{
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const __m128i lo = _mm_loadu_si128((const __m128i *)e);
    const __m128i hi = _mm_loadu_si128((const __m128i *)(e + 16));
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8 * k), low_byte),
                           _mm_and_si128(_mm_srli_epi32(hi, 8 * k), low_byte));
}

// All ones in the bytes whose Y puts line (a byte) in its h rows:
// 0 <= line - Y < h, that is Y from max(line + 1 - h, 0) to line.
static inline __m128i in_rows(__m128i y, unsigned line, unsigned h)
{
    const unsigned low = line + 1 > h ? line + 1 - h : 0;
    const __m128i past = _mm_subs_epu8(_mm_sub_epi8(y, _mm_set1_epi8((char)low)), _mm_set1_epi8((char)(line - low)));
    return _mm_cmpeq_epi8(past, _mm_setzero_si128());
}
#endif

static constexpr uint8_t reverse_bits(uint8_t b)
{
    b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

static uint8_t sprite_pattern_byte(unsigned slot)
{
    CycPpu &p = cyc_ppu;
    uint8_t b = cyc_ppu_bus_access();
    if (p.spr_attr[slot] & 0x40)
        b = reverse_bits(b); // stored flipped: shifters always move left
    if (p.sprite_row >= (p.sprite16 ? 16 : 8))
        b = 0;
    return b;
}

// Dot K of sprite slot s's fetches (dots 257-320, K = (dot - 257) & 7) with
// sprite logic on: two garbage nametable fetches that also read the slot's Y,
// tile, attribute and X from secondary OAM, then its two pattern planes.
template <unsigned K> static inline void fetch_step(CycPpu &p, unsigned s)
{
    p.oam_buffer_in = p.oam2[p.oam2_addr];
    if constexpr (K == 0 || K == 2) {
        if constexpr (K == 2)
            p.load_tile = p.oam_buffer;
        p.vbus = (uint16_t)(0x2000 | (p.v & 0x0FFF));
        step_oam2_unless_full();
    } else if constexpr (K == 1 || K == 3) {
        if constexpr (K == 1) {
            p.sprite_row = (uint16_t)((p.scanline & 0xFF) - p.oam_buffer);
        } else {
            p.spr_attr[s] = p.oam_buffer;
            p.load_attr = p.oam_buffer;
        }
        cyc_ppu_background_fetch();
        if constexpr (K == 1)
            step_oam2_unless_full();
    } else {
        if constexpr (K == 4)
            p.spr_x[s] = p.oam_buffer;
        ppu_sprite_pattern_address(p);
        if constexpr (K <= 5)
            p.par_chr &= 0x1FF7;
        else
            p.par_chr |= 8;
        if constexpr (K == 4 || K == 6) {
            p.vbus = p.par_chr;
        } else {
            p.vbus = (uint16_t)((p.par_chr & (K == 5 ? 0x1F00 : 0xFF00)) | p.octal_latch);
            const uint8_t b = sprite_pattern_byte(s);
            if constexpr (K == 5) {
                p.spr_lo[s] = b;
            } else {
                p.spr_hi[s] = b;
                step_oam2_unless_full();
            }
        }
    }
}

static void sprite_fetch()
{
    CycPpu &p = cyc_ppu;
    const unsigned k = p.dot - 257;
    const unsigned s = k >> 3;
    p.cur_has_s0 = p.next_has_s0;
    const bool active = ppu_sprite_logic() || ppu_refresh_line();
    if (active)
        p.oam_addr = 0;
    if (p.oamc_disabled)
        capture();
    if (p.rd)
        p.octal_latch = p.vbus & 0xFF;
    if (!active) {
        p.oam_buffer_in = p.oam[p.oam_addr];
    } else {
        switch (k & 7) {
        case 0: fetch_step<0>(p, s); break;
        case 1: fetch_step<1>(p, s); break;
        case 2: fetch_step<2>(p, s); break;
        case 3: fetch_step<3>(p, s); break;
        case 4: fetch_step<4>(p, s); break;
        case 5: fetch_step<5>(p, s); break;
        case 6: fetch_step<6>(p, s); break;
        default: fetch_step<7>(p, s); break;
        }
    }
    if (p.ale && !p.rd)
        p.octal_latch = p.vbus & 0xFF;
}

void cyc_ppu_sprite_step()
{
    CycPpu &p = cyc_ppu;
    // Rendering came back: OAM row 0 is copied over the captured row. Not
    // while the write that switches it off is still on its way (the switches
    // stand as before it): rendering has not been off yet.
    if (p.oamc_pending && (p.instant_bg || p.instant_spr) && !(p.w2001_delay && !(p.w2001_value & 0x18))) {
        p.oamc_pending = 0;
        if (!p.oamc_reenabled) {
            unsigned i = p.oamc_index;
            if (i >= 32) {
                i = 0;
                p.oamc_index = 0;
            }
            std::memmove(p.oam + 8 * i, p.oam, 8);
            cyc_ppu_sched.oam_values_known = 0;
            p.oam2[i] = p.oam2[0];
        }
        p.oamc_reenabled = 0;
    }
    const unsigned dot = p.dot;
    if (dot <= 64) {
        cyc_ppu_sprite_clear(p.scanline == ppu_prerender_line());
    } else if (dot <= 256) {
        // Odd dots past 65 with rendering on and no capture pending only read OAM.
        if ((dot & 1) && dot != 65 && !p.oamc_disabled_now && (p.instant_bg || p.instant_spr)) {
            p.oam_buffer_in = p.oam[p.oam_addr];
            return;
        }
        cyc_ppu_sprite_evaluate(p.scanline == ppu_prerender_line());
    } else if (dot <= 320) {
        sprite_fetch();
    } else {
        capture_if_disabled();
        if (ppu_rendering()) {
            p.oam_buffer_in = p.oam2[p.oam2_addr];
        } else {
            p.oam_buffer_in = p.oam[p.oam_addr];
            if (dot == 339)
                std::memset(p.spr_x, 0, sizeof p.spr_x);
        }
    }
}

// ---- sprite slots of a steady row's edge ---------------------------------------
//
// Sprite logic is on, the port idle, no register effect pending, oam2_reset
// and commit clear at the slot's start (nothing sets them inside it).

// Slot 0's work besides its fetches, from dot 256: the vertical step, the
// horizontal copy, the last background shift and (on a visible row) the row's
// last three pixels, the Zapper run on to the end of dots dots. Returns the
// first nametable fetch's address, taken before the copy.
static inline uint16_t slot0_start(CycPpu &p, bool pre, unsigned dots)
{
    const unsigned start = p.dot;
    cyc_ppu_increment_y();
    const uint16_t first_nt = (uint16_t)(0x2000 | (p.v & 0x0FFF));
    p.v = (uint16_t)((p.v & 0x7BE0) | (p.t & 0x041F));
    ppu_shift_background(p);
    if (pre) {
        cyc_zapper_dots(dots);
        return first_nt;
    }
    // The colour pipeline's entries reach color[3] (and the background
    // layer's history its last entry) oldest first; slot_end then leaves the
    // pipeline on color[0] as three more shifts would.
    const uint8_t colours[3] = {p.color[2], p.color[1], p.color[0]};
    if (!cyc_zapper.port && !ppu_env_bg_layer_on()) {
        // Nobody sees the pixels one by one (slot_end settles the pipeline).
        uint16_t *cells = cyc_ppu_picture + p.scanline * 256 + 253;
        for (unsigned k = 0; k < 3; k++)
            cells[k] = ppu_picture_cell(p, colours[k]);
        p.dot = (uint16_t)(start + 3);
        return first_nt;
    }
    uint8_t *history = ppu_env_bg_layer_on() ? ppu_env_bg_history() : nullptr;
    uint8_t layer[3] = {};
    if (history) {
        layer[0] = history[2];
        layer[1] = history[1];
        layer[2] = history[0];
    }
    for (unsigned k = 0; k < 3; k++) {
        cyc_zapper_dots(1);
        p.dot = (uint16_t)(start + k + 1);
        p.color[3] = colours[k];
        if (history)
            history[3] = layer[k];
        cyc_ppu_output_pixel();
    }
    cyc_zapper_dots(dots - 3);
    return first_nt;
}

// What sprite slots of dots dots from start leave at their end: the OAM
// latches on the last slot's X byte, OAM's address restarted, the next
// row's sprite 0, the edge latches settled.
static inline void slot_end(CycPpu &p, uint8_t x, unsigned start, unsigned dots)
{
    p.oam_buffer_in = p.oam_buffer = p.oam_latch = x;
    p.commit = 0;
    p.oam_addr = 0;
    p.cur_has_s0 = p.next_has_s0;
    ppu_edge_settle_latches(p);
    p.dot = (uint16_t)(start + dots);
    ppu_flush_colour_pipeline(p);
    ppu_io_decay_span(p, dots);
}

// A slot's eight dots as one step leaving only the state they leave.
// Secondary OAM gives Y, tile, attribute and X (stepping after dots 0, 1, 2
// and 7); the two nametable fetches and the two pattern fetches go to the bus
// in order, the board's watch seeing each dot's address and a port watch
// the low strobe before each read. Slot 0 also has the
// vertical step before its first dot, the horizontal copy before its second,
// the last background shift and (on a visible row) the row's last three
// pixels; the pre-render line's slots 3-6 the vertical copy.
static inline unsigned slot_pattern_address(const CycPpu &p, unsigned tile, unsigned attr, unsigned row);

// A board that resolves a slot's fetches itself (CYC_BOARD_TILE_FETCH): the
// state slot_whole's fetches leave; false where they must go one by one.
static inline bool slot_board_fetches(CycPpu &p, unsigned s, uint16_t first_nt, uint8_t y, uint8_t tile, uint8_t attr,
                                      uint8_t x)
{
    const uint16_t row = (uint16_t)((p.scanline & 0xFF) - y);
    const unsigned low = slot_pattern_address(p, tile, attr, row);
    CycTileBytes b;
    if (!ppu_env_sprite_fetches(0x2000 | (p.v & 0x0F00) | (first_nt & 0xFF), 0x2000 | (p.v & 0x0FFF), low, &b))
        return false;
    p.fetch_data = b.attr;
    p.sprite_row = row;
    p.load_tile = tile;
    p.load_attr = attr;
    p.spr_attr[s] = attr;
    p.spr_x[s] = x;
    p.par_chr = (uint16_t)(low | 8);
    p.vbus = (uint16_t)(((low | 8) & 0xFF00) | b.hi);
    p.octal_latch = (uint8_t)((low | 8) & 0xFF);
    const bool blank = row >= (p.sprite16 ? 16 : 8);
    p.spr_lo[s] = blank ? 0 : (attr & 0x40) ? reverse_bits(b.lo) : b.lo;
    p.spr_hi[s] = blank ? 0 : (attr & 0x40) ? reverse_bits(b.hi) : b.hi;
    return true;
}

template <bool PLAIN> static void slot_whole(CycPpu &p, unsigned s, bool watch, bool pre)
{
    const unsigned start = p.dot;
    uint16_t first_nt;
    if (s == 0) {
        first_nt = slot0_start(p, pre, 8);
    } else {
        if (pre && start + 7 >= 280 && start <= 304)
            p.v = (uint16_t)((p.v & 0x041F) | (p.t & 0x7BE0)); // the vertical copy, from the slot's first dot
        first_nt = (uint16_t)(0x2000 | (p.v & 0x0FFF));
        cyc_zapper_dots(8);
    }
    uint8_t a2 = p.oam2_addr, full = p.oam2_full;
    auto step = [&] {
        if (!full && ++a2 == 32) {
            a2 = 0;
            full = 1;
        }
    };
    const uint8_t y = p.oam2[a2];
    step();
    const uint8_t tile = p.oam2[a2];
    step();
    const uint8_t attr = p.oam2[a2];
    step();
    const uint8_t x = p.oam2[a2];
    step();
    p.oam2_addr = a2;
    p.oam2_full = full;

    p.rd = 1;
    p.wr = 0;
    if constexpr (!PLAIN) {
        if (!watch && ppu_env_board(CYC_BOARD_TILE_FETCH) && slot_board_fetches(p, s, first_nt, y, tile, attr, x)) {
            slot_end(p, x, start, 8);
            return;
        }
    }
    const uint64_t cycle = watch ? ppu_fetch_cycle() : 0;
    // Dots 0-3: two garbage nametable fetches (the first one's high byte
    // after slot 0's horizontal copy).
    for (int k = 0; k < 2; k++) {
        const uint16_t nt = k ? (uint16_t)(0x2000 | (p.v & 0x0FFF)) : first_nt;
        if (watch)
            ppu_env_ppu_bus_watch(nt, cycle);
        p.vbus = (uint16_t)(0x2000 | (p.v & 0x0F00) | (nt & 0xFF));
        p.octal_latch = nt & 0xFF;
        if constexpr (!PLAIN)
            ppu_port_watch_low();
        p.fetch_data = ppu_fetch_read<PLAIN>(p);
        if (watch)
            ppu_env_ppu_bus_watch(p.vbus, cycle);
    }
    p.sprite_row = (uint16_t)((p.scanline & 0xFF) - y);
    p.load_tile = tile;
    p.load_attr = attr;
    p.spr_attr[s] = attr;
    p.spr_x[s] = x;
    p.par_chr = (uint16_t)((p.par_chr & 0x100F) | (tile << 4));
    ppu_sprite_pattern_address(p);
    // Dots 4-7: the pattern planes.
    const bool blank = p.sprite_row >= (p.sprite16 ? 16 : 8);
    uint8_t planes[2];
    for (int k = 0; k < 2; k++) {
        const uint16_t a = (uint16_t)(k ? p.par_chr | 8 : p.par_chr & 0x1FF7);
        p.par_chr = a;
        if (watch)
            ppu_env_ppu_bus_watch(a, cycle);
        p.vbus = a;
        p.octal_latch = a & 0xFF;
        if constexpr (!PLAIN)
            ppu_port_watch_low();
        uint8_t b = ppu_fetch_read<PLAIN>(p);
        if (watch)
            ppu_env_ppu_bus_watch(p.vbus, cycle);
        if (attr & 0x40)
            b = reverse_bits(b);
        planes[k] = blank ? 0 : b;
    }
    p.spr_lo[s] = planes[0];
    p.spr_hi[s] = planes[1];

    slot_end(p, x, start, 8);
}

struct ReverseTable {
    uint8_t b[256];
    constexpr ReverseTable() : b()
    {
        for (unsigned i = 0; i < 256; i++)
            b[i] = reverse_bits((uint8_t)i);
    }
};
static constexpr ReverseTable reversed;

// The low plane's pattern address of a slot's sprite (what
// ppu_sprite_pattern_address leaves with bit 3 clear).
static inline unsigned slot_pattern_address(const CycPpu &p, unsigned tile, unsigned attr, unsigned row)
{
    const unsigned r = (attr & 0x80) ? (~row & 7) : (row & 7);
    if (!p.sprite16)
        return ((unsigned)p.sprite_table << 12) | (tile << 4) | r;
    return ((tile & 1) << 12) | ((tile << 4) & 0x0FE0) | (((row ^ (attr >> 4)) & 8) << 1) | r;
}

// The eight slots' attributes and X counters from the region's reads b (slot
// k's four at 4k); returns one bit per slot whose sprite has line (a byte) in
// its h rows.
static unsigned slot_records(const uint8_t *b, unsigned line, unsigned h, uint8_t *attr, uint8_t *x)
{
#if defined(__SSE2__)
    const __m128i a = entry_bytes(b, 2), xs = entry_bytes(b, 3);
    _mm_storel_epi64((__m128i *)attr, _mm_packus_epi16(a, a));
    _mm_storel_epi64((__m128i *)x, _mm_packus_epi16(xs, xs));
    const __m128i y = entry_bytes(b, 0);
    return (unsigned)_mm_movemask_epi8(in_rows(_mm_packus_epi16(y, y), line, h)) & 0xFF;
#else
    unsigned mask = 0;
    for (unsigned s = 0; s < 8; s++) {
        attr[s] = b[4 * s + 2];
        x[s] = b[4 * s + 3];
        if ((uint16_t)(line - b[4 * s]) < h)
            mask |= 1u << s;
    }
    return mask;
#endif
}

// The sprite side of count slots from slot first (dots 257-320) on a plain
// board whose fetches nobody watches: the reads have no effect beyond their
// bytes, so only the pattern planes of sprites in range are read. Slot 0's
// work runs the Zapper on to the end of dots dots; the bus, the fetch and OAM
// latches and the dot are the caller's.
[[gnu::always_inline]] static inline void region_sprites(CycPpu &p, const uint8_t *b, unsigned first, unsigned count,
                                                         bool pre, unsigned dots)
{
    if (first == 0)
        slot0_start(p, pre, dots);
    else
        cyc_zapper_dots(dots);
    // The vertical copy of dots 280-304 runs from the first dots of slots 3-6.
    if (pre && first <= 6 && first + count > 3)
        p.v = (uint16_t)((p.v & 0x041F) | (p.t & 0x7BE0));

    if (!p.oam2_full) {
        const unsigned a2 = p.oam2_addr + 4 * count;
        p.oam2_addr = (uint8_t)(a2 < 32 ? a2 : 0);
        p.oam2_full = a2 >= 32;
    }

    const unsigned line = p.scanline & 0xFF;
    const unsigned h = p.sprite16 ? 16 : 8;
    uint8_t attrs[8], xs[8];
    const unsigned in_range = slot_records(b, line, h, attrs, xs) & ((1u << count) - 1) << first;
    std::memcpy(p.spr_attr + first, attrs + first, count);
    std::memcpy(p.spr_x + first, xs + first, count);
    std::memset(p.spr_lo + first, 0, count);
    std::memset(p.spr_hi + first, 0, count);
    for (unsigned m = in_range; m; m &= m - 1) {
        const unsigned s = (unsigned)__builtin_ctz(m);
        const unsigned tile = b[4 * s + 1], attr = b[4 * s + 2];
        const unsigned a = slot_pattern_address(p, tile, attr, (uint16_t)(line - b[4 * s]));
        uint8_t lo = ppu_plain_pattern_read(a);
        uint8_t hi = ppu_plain_pattern_read(a | 8);
        if (attr & 0x40) {
            lo = reversed.b[lo];
            hi = reversed.b[hi];
        }
        p.spr_lo[s] = lo;
        p.spr_hi[s] = hi;
    }

    // The last slot's records.
    const uint8_t *last = b + 4 * (first + count - 1);
    p.sprite_row = (uint16_t)(line - last[0]);
    p.load_tile = last[1];
    p.load_attr = last[2];
    p.oam_addr = 0;
    p.cur_has_s0 = p.next_has_s0;
}

// count slots from slot first on a plain board whose fetches nobody watches;
// the bus, octal latch and fetch latch keep the last slot's records (its
// second nametable byte, its high plane's address and byte). Otherwise the
// state the slot_whole steps leave.
static void region_plain(CycPpu &p, const uint8_t *b, unsigned first, unsigned count, bool pre)
{
    const unsigned start = p.dot;
    region_sprites(p, b, first, count, pre, 8 * count);
    const uint8_t *last = b + 4 * (first + count - 1);
    const uint16_t a = (uint16_t)(slot_pattern_address(p, last[1], last[2], p.sprite_row) | 8);
    p.fetch_data = ppu_plain_nametable_read(p, 0x2000 | (p.v & 0x0FFF));
    p.par_chr = a;
    p.octal_latch = (uint8_t)a;
    p.vbus = (uint16_t)((a & 0xFF00) | ppu_plain_pattern_read(a));
    p.rd = 1;
    p.wr = 0;
    slot_end(p, last[3], start, 8 * count);
}

// Secondary OAM as the reads of count slots from slot first see it (slot k's
// at b + 4k): from its address on, stepping while it is not full, its first
// byte once it fills.
[[gnu::always_inline]] static inline void region_reads(const CycPpu &p, uint8_t *b, unsigned first, unsigned count)
{
    const unsigned a2 = p.oam2_addr, n = 4 * count;
    uint8_t *to = b + 4 * first;
    if (p.oam2_full)
        std::memset(to, p.oam2[a2], n);
    else if (a2 + n <= 32)
        std::memcpy(to, p.oam2 + a2, n);
    else
        for (unsigned i = 0; i < n; i++)
            to[i] = p.oam2[a2 + i < 32 ? a2 + i : 0];
}

// The board's watch has nothing to tell about the slots' fetches: it ignores
// A12-low values while A12 is low, and no pattern fetch of the slots sets A12
// (8x8 sprites at $0000, 8x16 tiles all even).
static bool region_watch_idle(const CycPpu &p, const uint8_t *b, unsigned first, unsigned count)
{
    if (!ppu_env_bus_watch_idle_a12_low())
        return false;
    if (!p.sprite16)
        return p.sprite_table == 0;
    for (unsigned k = first; k < first + count; k++)
        if (b[4 * k + 1] & 1)
            return false;
    return true;
}

// The reads of count slots from slot first where they run as one step on a
// plain board: false where the board's watch has something to tell about
// them.
[[gnu::always_inline]] static inline bool region_plain_reads(const CycPpu &p, bool watch, uint8_t *b, unsigned first,
                                                             unsigned count)
{
    region_reads(p, b, first, count);
    return !watch || region_watch_idle(p, b, first, count);
}

// A latching board (ppu_latch_board): no pattern fetch of count slots from
// slot first (their reads b) hits a watched address.
static bool region_unwatched(const CycPpu &p, const uint8_t *b, unsigned first, unsigned count)
{
    const CycPatternWatches &w = ppu_env_pattern_watches();
    const unsigned line = p.scanline & 0xFF;
    for (unsigned k = first; k < first + count; k++) {
        const unsigned a = slot_pattern_address(p, b[4 * k + 1], b[4 * k + 2], (uint16_t)(line - b[4 * k]));
        if (cyc_cart_pattern_watched(w, a) >= 0 || cyc_cart_pattern_watched(w, a | 8) >= 0)
            return false;
    }
    return true;
}

unsigned ppu_edge_sprite_slots(unsigned max, bool watch, bool pre)
{
    CycPpu &p = cyc_ppu;
    unsigned s = ((unsigned)p.dot - 256) >> 3;
    const unsigned n = 8 - s < max ? 8 - s : max;
    const bool plain = ppu_plain_board();
    uint8_t b[32] = {};
    if (plain && region_plain_reads(p, watch, b, s, n)) {
        region_plain(p, b, s, n, pre);
        if (n == 8)
            cyc_ppu_stats.sprite_regions++;
        return n;
    }
    if (!plain && !watch && ppu_latch_board()) {
        region_reads(p, b, s, n);
        if (region_unwatched(p, b, s, n)) {
            ppu_latch_plain_begin();
            region_plain(p, b, s, n, pre);
            ppu_latch_plain_end(p);
            if (n == 8)
                cyc_ppu_stats.sprite_regions++;
            return n;
        }
    }
    for (unsigned k = 0; k < n; k++, s++) {
        if (plain)
            slot_whole<true>(p, s, watch, pre);
        else
            slot_whole<false>(p, s, watch, pre);
    }
    return n;
}

unsigned ppu_edge_sprite_slots_quiet(bool pre, uint64_t cycle)
{
    CycPpu &p = cyc_ppu;
    const unsigned s = ((unsigned)p.dot - 256) >> 3;
    // The cheap half of region_watch_idle before the reads.
    if (!ppu_plain_board() || (!p.sprite16 && p.sprite_table))
        return 0;
    // From dot 256 an A12 filter's watch sees dot 257's nametable fetch
    // first, at its cycle, as the dots one by one show it.
    if (s == 0 && ppu_env_board(CYC_BOARD_A12_FILTER))
        ppu_env_ppu_bus_watch((uint16_t)(0x2000 | (p.t & 0x041F) | (p.v & 0x0BE0)), cycle);
    if (!ppu_env_bus_watch_idle_a12_low())
        return 0;
    uint8_t b[32] = {};
    if (!region_plain_reads(p, ppu_env_watches_ppu_bus(), b, s, 8 - s))
        return 0;
    region_plain(p, b, s, 8 - s, pre);
    if (s == 0)
        cyc_ppu_stats.sprite_regions++;
    return 8 - s;
}

bool ppu_edge_sprite_side_plain(bool watch, bool pre)
{
    CycPpu &p = cyc_ppu;
    uint8_t b[32];
    if (!region_plain_reads(p, watch, b, 0, 8))
        return false;
    region_sprites(p, b, 0, 8, pre, 80);
    cyc_ppu_stats.sprite_regions++;
    return true;
}

// ---- the sprite side of a steady row, run ahead ---------------------------------

// One bit per OAM entry whose Y puts line_byte in its rows: (uint16_t)(line_byte - Y) < h.
static uint64_t entries_in_range(const uint8_t *oam, unsigned line_byte, unsigned h)
{
#if defined(__SSE2__)
    // Sixteen entries' Y bytes a register.
    const auto in = [&](unsigned c) {
        const uint8_t *e = oam + 64 * c;
        const __m128i y = _mm_packus_epi16(entry_bytes(e, 0), entry_bytes(e + 32, 0));
        return (uint64_t)(unsigned)_mm_movemask_epi8(in_rows(y, line_byte, h));
    };
    return in(0) | in(1) << 16 | in(2) << 32 | in(3) << 48;
#else
    uint64_t mask = 0;
    for (unsigned i = 0; i < 64; i++)
        if ((uint16_t)(line_byte - oam[4 * i]) < h)
            mask |= 1ull << i;
    return mask;
#endif
}

unsigned ppu_oam_entries_in_range(const uint8_t *oam, unsigned line, unsigned h, unsigned e)
{
    return (unsigned)__builtin_popcountll(entries_in_range(oam, line, h) >> e);
}

unsigned ppu_oam_bytes_in_range(const uint8_t *oam, unsigned line, unsigned h, unsigned a)
{
    unsigned n = 0;
#if defined(__SSE2__)
    for (unsigned b = a & ~15u; b < 256; b += 16) {
        const __m128i y = _mm_loadu_si128((const __m128i *)(oam + b));
        unsigned m = (unsigned)_mm_movemask_epi8(in_rows(y, line, h));
        if (b < a)
            m &= ~0u << (a - b);
        n += (unsigned)__builtin_popcount(m);
    }
#else
    for (unsigned b = a; b < 256; b++)
        n += (uint16_t)(line - oam[b]) < h;
#endif
    return n;
}

// count whole dot pairs (odd, even) of the plain evaluation from odd dot
// first (65-255), their second halves included: the odd dot reads
// OAM[oam_addr] into the buffer that the even dot evaluates. Kept in locals;
// the latches end as the last pair leaves them. Dot 65 restarts the search
// and dot 66 decides sprite 0's presence; the restart from dot 255 clears
// secondary OAM's address at dot 256's second half.
static void evaluate_pairs(CycPpu &p, unsigned first, unsigned count)
{
    const unsigned h = p.sprite16 ? 16 : 8;
    const unsigned line = p.scanline;
    if (first == 65) {
        p.eval_wrapped = 0;
        p.eval_nine = 0;
        // Dot 66 takes entry 0 (at OAM's address) when it is in range and
        // secondary OAM has room.
        if (p.eval_tick == 0) {
            if ((uint16_t)((line & 0xFF) - p.oam[p.oam_addr]) >= h)
                p.next_has_s0 = 0;
            else if (!p.oam2_full)
                p.next_has_s0 = 1;
        }
    }
    uint8_t addr = p.oam_addr, a2 = p.oam2_addr, full = p.oam2_full, tick = p.eval_tick;
    uint8_t wrapped = p.eval_wrapped, nine = p.eval_nine, overflow = p.overflow;
    uint8_t latch = p.oam_latch, late = p.overflow_late, buffer = p.oam_buffer_in;
    uint16_t row = p.sprite_row;
    auto step = [&] {
        if (++a2 == 32) {
            a2 = 0;
            full = 1;
        }
    };
    const unsigned line_byte = line & 0xFF;
    uint64_t in_range = 0;
    bool have_mask = false;
    unsigned k = 0;
    while (k < count) {
        if (wrapped) {
            // Past the end of OAM: each pair steps to the next entry and
            // reads secondary OAM.
            // m steps: the first to the next entry, the rest 4 on.
            const unsigned m = count - k;
            const uint8_t next = (uint8_t)((addr + 4) & 0xFC);
            const uint8_t w = m == 1 ? addr : (uint8_t)(next + 4 * (m - 2));
            addr = (uint8_t)(next + 4 * (m - 1));
            latch = p.oam[w];
            late = overflow;
            buffer = p.oam2[a2];
            break;
        }
        if (tick == 0 && !full && !nine && !(addr & 3)) {
            // Entries out of range before the next one in range take one
            // pair each: Y read and stored where secondary OAM's address
            // stays, the address on to the next entry (past entry 63 to 0,
            // the wrap).
            const unsigned e = addr >> 2;
            unsigned n = 0;
            if (count - k >= 8) {
                if (!have_mask) {
                    in_range = entries_in_range(p.oam, line_byte, h);
                    have_mask = true;
                }
                const uint64_t ahead = in_range >> e;
                n = ahead ? (unsigned)__builtin_ctzll(ahead) : 64 - e;
            } else {
                while (n < count - k && e + n < 64 && (uint16_t)(line_byte - p.oam[4 * (e + n)]) >= h)
                    n++;
            }
            if (n > count - k)
                n = count - k;
            if (n) {
                const uint8_t last = p.oam[4 * (e + n) - 4];
                k += n;
                addr = (uint8_t)(4 * (e + n));
                wrapped = e + n == 64;
                latch = last;
                late = overflow;
                row = (uint16_t)(line_byte - last);
                p.oam2[a2] = last;
                buffer = last;
                continue;
            }
            if (count - k >= 4 && !(a2 & 3)) {
                // The entry in range: its four bytes copied in four pairs,
                // the last one's step filling secondary OAM after 8.
                const uint8_t *entry = p.oam + addr;
                std::memcpy(p.oam2 + a2, entry, 4);
                row = (uint16_t)(line_byte - entry[0]);
                latch = buffer = entry[3];
                late = overflow;
                a2 = (uint8_t)(a2 + 4);
                if (a2 == 32) {
                    a2 = 0;
                    full = 1;
                }
                addr = (uint8_t)(addr + 4);
                wrapped = addr == 0;
                k += 4;
                continue;
            }
        }
        if (tick == 0 && full && nine && addr < 252) {
            // The overflow found, the entries up to 62 take one pair each:
            // Y read, the address on to the next entry.
            uint8_t w = addr, last = 0;
            unsigned skipped = 0;
            while (k < count && w < 252) {
                last = p.oam[w];
                w = (uint8_t)((w + 4) & 0xFC);
                k++;
                skipped++;
            }
            if (skipped) {
                addr = w;
                latch = last;
                late = overflow;
                row = (uint16_t)(line_byte - last);
                buffer = p.oam2[a2];
                if (k == count)
                    break;
            }
        }
        const uint8_t w = addr;
        const uint8_t read = p.oam[w];
        latch = read;
        late = overflow;
        k++;
        uint8_t b;
        if (full) {
            b = p.oam2[a2];
        } else {
            b = read;
            p.oam2[a2] = b;
        }
        switch (tick) {
        case 0:
            row = (uint16_t)((line & 0xFF) - read);
            if (!nine && row < h) {
                addr = (uint8_t)(w + 1);
                if (full) {
                    nine = 1;
                    overflow = 1;
                } else {
                    step();
                }
                tick = 1;
            } else if (full && !nine) {
                addr = overflow_search_step(w);
            } else {
                addr = (uint8_t)((w + 4) & 0xFC);
            }
            break;
        case 1:
        case 2:
            addr = (uint8_t)(w + 1);
            tick++;
            if (!full)
                step();
            break;
        default:
            tick = 0;
            if ((uint32_t)line - read >= h)
                addr = (uint8_t)((w + 1) & 0xFC);
            else
                addr = (uint8_t)(full ? w + 4 : w + 1);
            if (!full)
                step();
            break;
        }
        if (oam_wrapped(w, addr))
            wrapped = 1;
        buffer = b;
    }
    if (first + 2 * count == 257) {
        a2 = 0;
        full = 0;
    }
    p.oam_addr = addr;
    p.oam2_addr = a2;
    p.oam2_full = full;
    p.eval_tick = tick;
    p.eval_wrapped = wrapped;
    p.eval_nine = nine;
    p.overflow = overflow;
    p.sprite_row = row;
    p.oam_latch = latch;
    p.overflow_late = late;
    p.oam_buffer_in = buffer;
    p.oam_buffer = buffer;
}

// count stores of $FF into secondary OAM, each stepping the address: up to
// its end, then they stay on its first byte.
static inline void oam2_store_ff(CycPpu &p, unsigned count)
{
    unsigned a2 = p.oam2_addr;
    if (count && p.oam2_full) {
        p.oam2[a2] = 0xFF;
    } else if (count) {
        const unsigned run = count < 32 - a2 ? count : 32 - a2;
        if (run == 32)
            std::memset(p.oam2, 0xFF, 32); // the whole clear: two stores
        else
            std::memset(p.oam2 + a2, 0xFF, run);
        a2 += run;
        if (a2 == 32) {
            a2 = 0;
            p.oam2_full = 1;
            if (count > run)
                p.oam2[0] = 0xFF;
        }
        p.oam2_addr = (uint8_t)a2;
    }
}

// count whole dot pairs (odd, even) of the secondary-OAM clear from odd dot
// first (1-63) to at most dot 64 (oam2_reset at rest): each even dot stores
// the $FF that the odd dot read. Dot 1 restarts the address and the
// evaluation; the restart from dot 63 clears the address at dot 64's second
// half.
static void clear_pairs(CycPpu &p, unsigned first, unsigned count)
{
    if (first == 1) {
        p.oam2_addr = 0;
        p.eval_tick = 0;
        p.eval_wrapped = 0;
    }
    oam2_store_ff(p, count);
    if (first + 2 * count == 65) {
        p.oam2_addr = 0;
        p.oam2_full = 0;
    }
    p.overflow_late = p.overflow;
    p.oam_latch = 0xFF;
    p.oam_buffer_in = 0xFF;
    p.oam_buffer = 0xFF;
}

// The whole pairs of dots 1-256 of a steady row from dot 0 where OAM's
// address is aligned and fewer than eight entries are in range: the clear,
// then one pair per entry from OAM's address to the wrap past entry 63 plus
// three for each entry in range (its four bytes copied), and the wrapped
// pairs to dot 256. False, with nothing done, otherwise.
static bool row_whole(CycPpu &p)
{
    if (p.oam_addr & 3)
        return false;
    const unsigned line = p.scanline;
    const unsigned e0 = p.oam_addr >> 2;
    const uint64_t in_range = entries_in_range(p.oam, line, p.sprite16 ? 16 : 8) >> e0;
    unsigned k = 0;
    for (uint64_t m = in_range; m; m &= m - 1)
        if (++k == 8)
            return false;
    if (p.oam2_full)
        p.oam2[0] = 0xFF;
    else
        std::memset(p.oam2, 0xFF, 32);
    // Dot 66 takes entry e0 when it is in range.
    p.next_has_s0 = in_range & 1;
    uint8_t *to = p.oam2;
    for (uint64_t m = in_range; m; m &= m - 1, to += 4)
        std::memcpy(to, p.oam + 4 * (e0 + (unsigned)__builtin_ctzll(m)), 4);
    // Entry 63's Y is the last one stored where it is out of range.
    if (!(in_range >> (63 - e0) & 1))
        *to = p.oam[252];
    // The pairs past the wrap, from address 0: each reads the entry at the
    // address and steps it 4 on.
    const unsigned wrapped = 96 - (64 - e0) - 3 * k;
    p.oam_latch = p.oam[(uint8_t)(4 * (wrapped - 1))];
    p.oam_addr = (uint8_t)(4 * wrapped);
    p.oam_buffer_in = *to;
    p.sprite_row = (uint16_t)(line - p.oam[252]);
    p.eval_tick = 0;
    p.eval_wrapped = 1;
    p.eval_nine = 0;
    p.overflow_late = p.overflow;
    p.oam_buffer = *to;
    // Dot 255 restarts secondary OAM's address at dot 256's second half.
    p.oam2_addr = 0;
    p.oam2_full = 0;
    return true;
}

bool ppu_sprite_row_steps(unsigned d, bool lead)
{
    CycPpu &p = cyc_ppu;
    if (p.oamc_pending | p.oamc_disabled | p.oamc_disabled_now | p.eval_odd_corrupt ||
        !(p.instant_bg || p.instant_spr) || !ppu_sprite_logic() || p.scanline > 239)
        return false;
    const unsigned start = p.dot;
    if (start == 0 && d == 256 && !lead && !p.oam2_reset && row_whole(p))
        return true;
    const unsigned h = p.sprite16 ? 16 : 8;
    if (lead) {
        ppu_oam2_reset_countdown(p);
        p.oam_buffer = p.oam_buffer_in;
    }
    // The last dot whose second half is part of the dots.
    const unsigned last_whole = lead ? d - 1 : d;
    unsigned j = 1;
    while (j <= d) {
        const unsigned dot = start + j;
        if ((dot & 1) && j < last_whole && !p.oam2_reset) {
            // Whole pairs of the clear (to dot 64) or of the evaluation.
            const unsigned end = dot < 65 ? 65 : 257;
            unsigned pairs = (last_whole - j + 1) / 2;
            if (pairs > (end - dot) / 2)
                pairs = (end - dot) / 2;
            if (dot < 65)
                clear_pairs(p, dot, pairs);
            else
                evaluate_pairs(p, dot, pairs);
            j += 2 * pairs;
            continue;
        }
        p.overflow_late = p.overflow;
        p.oam_latch = p.oam_buffer;
        if (p.oam2_reset)
            p.oam2_reset--;
        if (dot > 65) {
            if (dot & 1)
                p.oam_buffer_in = p.oam[p.oam_addr];
            else
                evaluate_even_plain(p, dot, h);
            if (dot == 255)
                p.oam2_reset = 3;
        } else if (dot >= 2 && dot <= 64) {
            ppu_oam2_clear_dot(p, dot);
            if (dot == 63)
                p.oam2_reset = 3;
        } else {
            p.dot = (uint16_t)dot;
            cyc_ppu_sprite_step();
        }
        if (j <= last_whole) {
            ppu_oam2_reset_countdown(p);
            p.oam_buffer = p.oam_buffer_in;
        }
        j++;
    }
    p.dot = (uint16_t)start;
    return true;
}

unsigned ppu_refresh_search_hit(const uint8_t *oam, unsigned line, unsigned h, uint8_t addr, unsigned n)
{
    // From line 255 + h on, line - Y >= h for every byte.
    if (line >= 255u + h)
        return n;
    const unsigned entry = addr >> 2, byte = addr & 3u;
    for (unsigned i = 0; i < n; i++)
        if ((uint16_t)(line - oam[((entry + i) << 2) | ((byte + i) & 3)]) < h)
            return i;
    return n;
}

unsigned ppu_refresh_sprite_run(CycPpu &p, unsigned k)
{
    unsigned dot = p.dot + 1u;
    const unsigned end = p.dot + k;
    if (p.oamc_disabled | p.oamc_disabled_now)
        return 0;
    uint8_t buffer = p.oam_buffer, latch = p.oam_latch, in = p.oam_buffer_in;
    // The clear: an even dot stores the byte its odd dot read, $FF from the
    // first odd dot on.
    if (dot <= end && dot <= 64 && !(dot & 1)) {
        latch = buffer;
        p.oam2[p.oam2_addr] = buffer;
        ppu_oam2_step_unless_full(p);
        buffer = in;
        dot++;
    }
    if (dot <= end && dot <= 64) {
        const unsigned last = end < 64 ? end : 64;
        if (dot == 1) {
            p.oam2_addr = 0;
            p.eval_tick = 0;
            p.eval_wrapped = 0;
        }
        oam2_store_ff(p, (last - dot + 1) / 2);
        latch = last == dot ? buffer : 0xFF;
        in = buffer = 0xFF;
        dot = last + 1;
    }
    // The overflow as the last dot found it before its sprite step.
    uint8_t late = p.overflow;
    const bool first = dot == 65;
    if (dot <= end && p.oam2_full && (first || !p.eval_odd_corrupt)) {
        if (first) {
            p.eval_odd_corrupt = 0;
            p.eval_wrapped = 0;
            p.eval_nine = 0;
        }
        // Secondary OAM full: no write, its address holds.
        const uint8_t b = p.oam2[p.oam2_addr];
        uint8_t addr = p.oam_addr, tick = p.eval_tick;
        bool wrapped = p.eval_wrapped, nine = p.eval_nine;
        const uint16_t line = p.scanline;
        const unsigned h = p.sprite16 ? 16 : 8;
        // One dot: an odd one reads OAM, an even one tests the byte read.
        auto one = [&](unsigned d) __attribute__((always_inline))
        {
            late = p.overflow;
            latch = buffer;
            if (d & 1) {
                in = p.oam[addr];
            } else {
                const uint8_t w = addr;
                if (wrapped) {
                    addr = (uint8_t)((w + 4) & 0xFC);
                } else {
                    switch (tick) {
                    case 0:
                        p.sprite_row = (uint16_t)(line - buffer);
                        if (!nine && p.sprite_row < h) {
                            // Secondary OAM full: the ninth sprite.
                            addr = (uint8_t)(w + 1);
                            nine = true;
                            p.overflow = 1;
                            tick = 1;
                        } else {
                            if (d == 66)
                                p.next_has_s0 = 0;
                            addr = nine ? (uint8_t)((w + 4) & 0xFC) : overflow_search_step(w);
                        }
                        break;
                    case 1:
                    case 2:
                        addr = (uint8_t)(w + 1);
                        tick++;
                        break;
                    default:
                        tick = 0;
                        addr = (uint8_t)((uint32_t)line - buffer >= h ? (w + 1) & 0xFC : w + 4);
                        break;
                    }
                    if (oam_wrapped(w, addr))
                        wrapped = true;
                }
                in = b;
            }
            buffer = in;
        };
        while (dot <= end) {
            if (!(dot & 1) || dot == end) {
                one(dot++);
                continue;
            }
            // Whole (odd, even) pairs from here: the even dot tests the byte
            // the odd one read.
            const unsigned pairs = (end - dot + 1) / 2;
            if (wrapped) {
                // Past the wrap each pair steps to the next entry and tests
                // nothing.
                const uint8_t next = (uint8_t)((addr + 4) & 0xFC);
                latch = p.oam[pairs >= 2 ? (uint8_t)(next + 4 * (pairs - 2)) : addr];
                in = buffer = b;
                addr = (uint8_t)(next + 4 * (pairs - 1));
                late = p.overflow;
                dot += 2 * pairs;
                continue;
            }
            if (tick) {
                one(dot++);
                continue;
            }
            // Each step of the search moves the entry and the byte within it
            // on by one; past the ninth sprite each moves to the next entry's
            // first byte. The wrap is the step past entry 63, and only the
            // last pair's byte is kept.
            const unsigned entry = addr >> 2, to_wrap = 64 - entry;
            unsigned n = pairs < to_wrap ? pairs : to_wrap;
            if (!nine)
                n = ppu_refresh_search_hit(p.oam, line, h, addr, n);
            if (!n) {
                // This pair finds the ninth sprite.
                one(dot++);
                one(dot++);
                continue;
            }
            const uint8_t last = nine ? (uint8_t)(n >= 2 ? (entry + n - 1) << 2 : addr)
                                      : (uint8_t)((entry + n - 1) << 2 | ((addr + n - 1) & 3));
            const uint8_t v = p.oam[last];
            p.sprite_row = (uint16_t)(line - v);
            if (dot == 65)
                p.next_has_s0 = 0;
            addr = (uint8_t)((entry + n) << 2 | (nine ? 0 : (addr + n) & 3));
            wrapped = n == to_wrap;
            latch = v;
            in = buffer = b;
            late = p.overflow;
            dot += 2 * n;
        }
        p.oam_addr = addr;
        p.eval_tick = tick;
        p.eval_wrapped = wrapped;
        p.eval_nine = nine;
    }
    p.oam_buffer = buffer;
    p.oam_latch = latch;
    p.oam_buffer_in = in;
    if (dot - 1u != p.dot)
        p.overflow_late = late;
    return dot - 1u - p.dot;
}
