// Sprite span of the fast-mode catch-up: a stretch of a steady visible row run
// with the sprite pixels of all eight slots worked out once, so that the
// per-dot step needs no sprite shifters.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ppu_internal.h"

// At most 80 credited cycles from dot 8 reach a span, 240 dots.
enum { SPAN_MAX_DOTS = 264 };

// The render-path first half-dot with the pixel step built in and the sprite
// shift left out. code is this dot's sprite pixel, slot * 4 + pattern bits, 0
// for none (the caller clears the codes the left-column switch hides).
// PLAIN: a plain board's fetch reads inline.
template <bool SPR, bool PLAIN = false> static inline void span_first(unsigned code)
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = ppu_render_first_start<SPR>(p);
    if constexpr (SPR) {
        if (dot == 255)
            p.oam2_reset = 3;
    }
    const bool layer = ppu_env_bg_layer_on();
    switch ((dot - 1) & 7) {
    case 0: ppu_fetch_step<0, PLAIN>(p); break;
    case 1: ppu_fetch_step<1, PLAIN>(p); break;
    case 2: ppu_fetch_step<2, PLAIN>(p); break;
    case 3: ppu_fetch_step<3, PLAIN>(p); break;
    case 4: ppu_fetch_step<4, PLAIN>(p); break;
    case 5: ppu_fetch_step<5, PLAIN>(p); break;
    case 6: ppu_fetch_step<6, PLAIN>(p); break;
    default: ppu_fetch_step<7, PLAIN>(p); break;
    }

    unsigned bg = 0;
    if (p.show_bg && (dot > 8 || p.show_bg8)) {
        const unsigned shift = 15 - p.fine_x;
        const unsigned px = ((p.bg_hi >> shift) & 1) * 2 + ((p.bg_lo >> shift) & 1);
        if (px) {
            const unsigned ashift = 7 - p.fine_x;
            bg = (((p.attr_hi >> ashift) & 1) * 2 + ((p.attr_lo >> ashift) & 1)) * 4 + px;
        }
    }
    cyc_ppu_bg_mask[p.scanline * 256 + dot - 1] = bg != 0;
    unsigned index = bg;
    if (code) {
        const unsigned slot = code >> 2;
        if (slot == 0 && bg && p.can_s0hit && p.cur_has_s0 && dot <= 255) {
            p.s0hit_pending1 = 1;
            p.can_s0hit = 0;
        }
        const uint8_t attr = p.spr_attr[slot];
        if (!bg || !(attr & 0x20))
            index = 0x10 | ((attr & 3) << 2) | (code & 3);
    }
    p.color[0] = p.palette[index] & 0x3F;
    if (layer)
        ppu_env_bg_history()[0] = p.palette[bg & 0x0F] & 0x3F;
    cyc_ppu_output_pixel();

    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

void cyc_ppu_half_dot_first_span(unsigned code)
{
    span_first<true>(code);
}

// ---- tile path ----------------------------------------------------------------
//
// Whole tiles of a span (the eight dots from a nametable fetch to the commit
// of the high pattern plane) with the fetch step of each dot fixed at compile
// time. Only for a row nothing outside the PPU times on those dots: no
// Zapper, no board that sees the pattern port or counts A12 rises by cycle.
// With EXT the background layer and a board's PPU-bus watch (one that follows
// the address only) get their calls as on the span half-dots. Where the
// sprite side ran ahead a tile is one step (tile_run below); where it runs
// with the dots, each dot does exactly what the span half-dots do.

static inline bool tile_path_ok()
{
    const CycPpu &p = cyc_ppu;
    return !cyc_zapper.port && !ppu_env_board(CYC_BOARD_PORT_WATCH | CYC_BOARD_A12_FILTER) &&
           !ppu_env_pattern_pending() && !ppu_pal() && !(p.oamc_pending | p.oamc_disabled | p.oamc_disabled_now);
}

// The sprite step of a steady visible row at dots 1-256, the common dots
// inlined: the secondary-OAM clear and the OAM reads of evaluation's odd dots.
template <bool ODD> static inline void tile_sprite_step(CycPpu &p, unsigned dot)
{
    if (dot > 65) {
        if constexpr (ODD) {
            p.oam_buffer_in = p.oam[p.oam_addr];
            return;
        }
    } else if (dot > 1 && dot <= 64) {
        if constexpr (ODD) {
            p.oam_buffer_in = 0xFF;
        } else {
            p.oam2[p.oam2_addr] = p.oam_buffer;
            if (!p.oam2_full && ++p.oam2_addr == 32) {
                p.oam2_addr = 0;
                p.oam2_full = 1;
            }
        }
        return;
    }
    cyc_ppu_sprite_step();
}

// The render-path second half-dot, the commit inlined; STEP is the fetch step
// of the first half-dot before it (odd steps leave a commit).
template <unsigned STEP, bool SPR> static inline void tile_second(CycPpu &p)
{
    ppu_shift_background(p);
    if constexpr (SPR)
        ppu_oam2_reset_countdown(p);
    if constexpr (STEP == 1) {
        p.par_chr = (uint16_t)((p.par_chr & 0x100F) | ((p.vbus & 0xFF) << 4));
        p.commit = 0;
    } else if constexpr (STEP == 3) {
        const unsigned s = ((p.v & 0x40) ? 4 : 0) + ((p.v & 0x02) ? 2 : 0);
        p.attribute = (p.fetch_data >> s) & 3;
        p.commit = 0;
    } else if constexpr (STEP == 5) {
        p.lo_plane = p.fetch_data;
        p.commit = 0;
    } else if constexpr (STEP == 7) {
        p.hi_plane = p.fetch_data;
        p.bg_lo = (uint16_t)((p.bg_lo & 0xFF00) | p.lo_plane);
        p.bg_hi = (uint16_t)((p.bg_hi & 0xFF00) | p.fetch_data);
        p.attr_latch = p.attribute;
        if ((p.v & 0x1F) == 31)
            p.v = (uint16_t)(((p.v & ~0x1Fu) ^ 0x400) & 0x7FFF);
        else
            p.v = (p.v + 1) & 0x7FFF;
        p.commit = 0;
    }
    if constexpr (SPR)
        p.oam_buffer = p.oam_buffer_in;
    ppu_second_half_latches(p);
    p.ale = 0;
    p.wr = 0;
}

// The span first half-dot at fetch step STEP ((dot - 1) & 7 of the new dot).
template <unsigned STEP, bool EXT, bool PLAIN, bool SPR>
static inline void tile_first(CycPpu &p, unsigned code, uint8_t *mask_row, uint16_t *pic_row, unsigned emphasis)
{
    constexpr bool odd_dot = (STEP & 1) == 0;
    const unsigned dot = (unsigned)p.dot + 1;
    p.dot = (uint16_t)dot;
    if constexpr (SPR)
        p.overflow_late = p.overflow;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = !odd_dot;
    p.ale = odd_dot;
    p.copy_v = 0;
    if constexpr (SPR) {
        p.oam_latch = p.oam_buffer;
        if (p.oam2_reset)
            p.oam2_reset--;
        tile_sprite_step<odd_dot>(p, dot);
        if (dot == 63)
            p.oam2_reset = 3;
    }
    p.color[3] = p.color[2];
    p.color[2] = p.color[1];
    p.color[1] = p.color[0];
    const bool layer = EXT && ppu_env_bg_layer_on();
    if (layer) {
        uint8_t *history = ppu_env_bg_history();
        history[3] = history[2];
        history[2] = history[1];
        history[1] = history[0];
    }

    ppu_fetch_step<STEP, PLAIN>(p);

    unsigned bg = 0;
    if (p.show_bg) {
        const unsigned shift = 15 - p.fine_x;
        const unsigned px = ((p.bg_hi >> shift) & 1) * 2 + ((p.bg_lo >> shift) & 1);
        if (px) {
            const unsigned ashift = 7 - p.fine_x;
            bg = (((p.attr_hi >> ashift) & 1) * 2 + ((p.attr_lo >> ashift) & 1)) * 4 + px;
        }
    }
    mask_row[dot - 1] = bg != 0;
    unsigned index = bg;
    if (code) {
        const unsigned slot = code >> 2;
        if (slot == 0 && bg && p.can_s0hit && p.cur_has_s0) {
            p.s0hit_pending1 = 1;
            p.can_s0hit = 0;
        }
        const uint8_t attr = p.spr_attr[slot];
        if (!bg || !(attr & 0x20))
            index = 0x10 | ((attr & 3) << 2) | (code & 3);
    }
    p.color[0] = p.palette[index] & 0x3F;
    if (layer)
        ppu_env_bg_history()[0] = p.palette[bg & 0x0F] & 0x3F;
    const unsigned colour = p.greyscale ? (p.color[3] & 0x30) : p.color[3];
    pic_row[dot - 4] = (uint16_t)(colour | emphasis);
    if (layer)
        ppu_env_bg_layer_put(p.scanline * 256 + dot - 4, (uint8_t)(emphasis >> 6), p.greyscale != 0);

    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (EXT && ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

// ---- whole tiles ---------------------------------------------------------------
//
// A tile of a span or of the next row's start as one step: its pixels from the
// shifters as they stand at the tile's first dot (nothing reloads them before
// its last), the four fetches in bus order, and the state the eight dots leave.

static_assert(std::endian::native == std::endian::little, "tile pixels are one byte each, pixel k in byte k");

// Byte k (pixel k) of an entry is bit 7 - k of its index.
struct TileSpread {
    uint64_t bits[256];
};
static constexpr TileSpread make_tile_spread()
{
    TileSpread t{};
    for (unsigned b = 0; b < 256; b++)
        for (unsigned k = 0; k < 8; k++)
            t.bits[b] |= (uint64_t)((b >> (7 - k)) & 1) << (8 * k);
    return t;
}
static constexpr TileSpread tile_spread = make_tile_spread();

// An address dot and its read dot: the address with its low byte in the octal
// latch, then the read; the board's watch sees the bus after each.
template <bool PLAIN> static inline uint8_t tile_fetch_pair(CycPpu &p, unsigned address, bool watch, uint64_t cycle)
{
    p.vbus = (uint16_t)address;
    p.octal_latch = address & 0xFF;
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, cycle);
    const uint8_t byte = ppu_fetch_read<PLAIN>(p);
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, cycle);
    return byte;
}

// A plain board's nametable pages and background pattern pages as pointers,
// worked out once for a run of tiles (nothing in it can switch a bank or the
// mirroring). chr is null where a page's read needs the general form (an
// unaligned or unmapped page, CHR RAM wrapping inside the page).
struct TileMem {
    const uint8_t *nt[4]; // $2000, $2400, $2800, $2C00
    const uint8_t *chr[4]; // the background table's four 1 KB pages
    bool chr_ok;
};

static inline void tile_mem(const CycPpu &p, TileMem &m)
{
    for (unsigned i = 0; i < 4; i++)
        m.nt[i] = p.nametable + ppu_plain_nametable_page(0x2000 + 0x400 * i);
    const uint8_t *data = ppu_env_chr_data();
    const uint32_t size = ppu_env_chr_size();
    const bool wraps = ppu_env_chr_is_ram() && size;
    m.chr_ok = data != nullptr;
    for (unsigned i = 0; i < 4; i++) {
        const int32_t entry = ppu_env_chr_off((unsigned)p.bg_table * 4 + i);
        uint32_t off = (uint32_t)entry;
        if (entry < 0 || (off & 0x3FF)) {
            m.chr_ok = false;
            off = 0;
        } else if (wraps && off + 0x3FF >= size) {
            if (size & 0x3FF)
                m.chr_ok = false;
            off %= size;
        }
        m.chr[i] = data ? data + off : nullptr;
    }
}

// A tile's four fetches from v in bus order; the board's watch sees each bus
// value in turn. A plain board's reads need no bus record: the addresses stay
// in registers and tile_fetch_end leaves the bus as the last read does.
struct TileFetch {
    unsigned pattern; // the high plane's address
    unsigned attribute;
    unsigned lo, hi;
};

template <bool PLAIN>
__attribute__((always_inline)) static inline TileFetch tile_fetches(CycPpu &p, unsigned v, bool watch, uint64_t cycle,
                                                                    const TileMem *mem = nullptr)
{
    const unsigned name = 0x2000 | (v & 0x0FFF);
    const unsigned attr_address = 0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7);
    const unsigned fine_y = (v >> 12) & 7;
    unsigned tile, attr;
    TileFetch f;
    if constexpr (PLAIN) {
        if (watch)
            ppu_env_ppu_bus_watch((uint16_t)name, cycle);
        const uint8_t *nt = mem ? mem->nt[(v >> 10) & 3] : nullptr;
        tile = nt ? nt[name & 0x3FF] : ppu_plain_nametable_read(p, name);
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((name & 0xFF00) | tile), cycle);
            ppu_env_ppu_bus_watch((uint16_t)attr_address, cycle);
        }
        attr = nt ? nt[attr_address & 0x3FF] : ppu_plain_nametable_read(p, attr_address);
        const unsigned pattern = ((unsigned)p.bg_table << 12) | (tile << 4) | fine_y;
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((attr_address & 0xFF00) | attr), cycle);
            ppu_env_ppu_bus_watch((uint16_t)pattern, cycle);
        }
        const uint8_t *chr = mem && mem->chr_ok ? mem->chr[tile >> 6] + (pattern & 0x3FF) : nullptr;
        f.lo = chr ? chr[0] : ppu_plain_pattern_read(pattern);
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((pattern & 0xFF00) | f.lo), cycle);
            ppu_env_ppu_bus_watch((uint16_t)(pattern | 8), cycle);
        }
        f.hi = chr ? chr[8] : ppu_plain_pattern_read(pattern | 8);
        if (watch)
            ppu_env_ppu_bus_watch((uint16_t)((pattern & 0xFF00) | f.hi), cycle);
        f.pattern = pattern | 8;
    } else {
        p.rd = 1;
        p.wr = 0;
        tile = tile_fetch_pair<PLAIN>(p, name, watch, cycle);
        attr = tile_fetch_pair<PLAIN>(p, attr_address, watch, cycle);
        const unsigned pattern = ((unsigned)p.bg_table << 12) | (tile << 4) | fine_y;
        f.lo = tile_fetch_pair<PLAIN>(p, pattern, watch, cycle);
        f.hi = tile_fetch_pair<PLAIN>(p, pattern | 8, watch, cycle);
        f.pattern = pattern | 8;
    }
    const unsigned s = ((v & 0x40) ? 4 : 0) + ((v & 0x02) ? 2 : 0);
    f.attribute = (attr >> s) & 3;
    return f;
}

// The fetch latches and strobes the last fetch of a tile leaves.
template <bool PLAIN> static inline void tile_fetch_end(CycPpu &p, const TileFetch &f)
{
    if constexpr (PLAIN) {
        p.vbus = (uint16_t)((f.pattern & 0xFF00) | f.hi);
        p.octal_latch = (uint8_t)(f.pattern & 0xFF);
    }
    p.par_chr = (uint16_t)f.pattern;
    p.fetch_data = (uint8_t)f.hi;
    p.commit = 0;
    p.rd = 1;
    p.ale = 0;
    p.wr = 0;
    p.attribute = (uint8_t)f.attribute;
    p.lo_plane = (uint8_t)f.lo;
    p.hi_plane = (uint8_t)f.hi;
}

static inline unsigned coarse_x_step(unsigned v)
{
    return (v & 0x1F) == 31 ? (((v & ~0x1Fu) ^ 0x400) & 0x7FFF) : ((v + 1) & 0x7FFF);
}

// The tile's fetches, the shifters eight dots on and reloaded, the commits
// and the coarse X step, from the record.
template <bool PLAIN> static inline void tile_fetch_all(CycPpu &p, bool watch)
{
    const unsigned v = p.v;
    const TileFetch f = tile_fetches<PLAIN>(p, v, watch, watch ? ppu_fetch_cycle() : 0);
    tile_fetch_end<PLAIN>(p, f);
    p.bg_lo = (uint16_t)((p.bg_lo << 8) | f.lo);
    p.bg_hi = (uint16_t)((p.bg_hi << 8) | f.hi);
    p.attr_lo = (uint16_t)((p.attr_lo << 8) | ((p.attr_latch & 1) ? 0xFF : 0));
    p.attr_hi = (uint16_t)((p.attr_hi << 8) | ((p.attr_latch & 2) ? 0xFF : 0));
    p.attr_latch = (uint8_t)f.attribute;
    p.v = (uint16_t)coarse_x_step(v);
}

// Eight dots of the open-bus decay clock, expiring where the dots would.
static inline void tile_decay(CycPpu &p)
{
    if (!p.io_bus)
        return;
    if (p.io_decay_next - p.io_decay_clock > 8) {
        p.io_decay_clock += 8;
        return;
    }
    for (int k = 0; k < 8; k++)
        if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
            ppu_io_decay_expire();
}

// The second-half latches of eight dots; hit: the dot (0-7) whose first half
// raised a sprite-0 hit, 8 for none.
static inline void tile_second_latches(CycPpu &p, unsigned hit)
{
    // The first of the eight takes vblank_pending into vset, the next one
    // clears it again.
    p.vset = 0;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    if (hit == 8 && !(p.s0hit_pending1 | p.s0hit_pending2)) {
        p.s0hit_late = p.s0hit;
        return;
    }
    for (unsigned k = 0; k < 8; k++) {
        if (k == hit)
            p.s0hit_pending1 = 1;
        ppu_second_half_latches(p);
    }
}

// Eight colours (byte k: pixel k) as the picture's eight 16-bit cells with
// the emphasis bits.
static inline void tile_put_row(uint16_t *cells, uint64_t colours, unsigned e)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128((long long)colours);
    const __m128i words = _mm_or_si128(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16((short)e));
    _mm_storeu_si128((__m128i *)cells, words);
#else
    for (unsigned k = 0; k < 8; k++)
        cells[k] = (uint16_t)(((colours >> (8 * k)) & 0xFF) | e);
#endif
}

// The colours of eight palette indices (byte k: pixel k) from a table of
// the palette's 32 entries.
static inline uint64_t tile_colours(const uint8_t *pal, uint64_t index)
{
    return (uint64_t)pal[index & 0xFF] | (uint64_t)pal[(index >> 8) & 0xFF] << 8 |
           (uint64_t)pal[(index >> 16) & 0xFF] << 16 | (uint64_t)pal[(index >> 24) & 0xFF] << 24 |
           (uint64_t)pal[(index >> 32) & 0xFF] << 32 | (uint64_t)pal[(index >> 40) & 0xFF] << 40 |
           (uint64_t)pal[(index >> 48) & 0xFF] << 48 | (uint64_t)pal[index >> 56] << 56;
}

// Whole tiles of a span from fetch step 0, the sprite side run ahead: the
// shifters, v and the colour pipeline stay in registers from tile to tile and
// the fetch latches take the last tile's values at the end. The palette, the
// nametable pages and the pattern pages are read once for the run: its dots
// write none of them.
template <bool EXT, bool PLAIN>
static void tile_run(CycPpu &p, const uint8_t *codes, unsigned tiles, uint8_t *mask_row, uint16_t *pic_row,
                     unsigned e)
{
    const bool layer = EXT && ppu_env_bg_layer_on();
    // With the background at $0000 every fetch has A12 low.
    const bool watch = EXT && ppu_env_watches_ppu_bus() && !(p.bg_table == 0 && ppu_env_bus_watch_idle_a12_low());
    const uint64_t cycle = watch ? ppu_fetch_cycle() : 0;
    const bool show_bg = p.show_bg;
    const unsigned sh = 8u - p.fine_x;
    const uint64_t grey = (p.greyscale ? 0x30 : 0x3F) * 0x0101010101010101ull;
    uint8_t pal[32];
    for (unsigned k = 0; k < 32; k++)
        pal[k] = p.palette[k] & 0x3F;
    TileMem mem;
    if constexpr (PLAIN)
        tile_mem(p, mem);
    // The fetches first, in bus order: their reads depend on v alone, so
    // that they overlap, and the pixels then take the bytes from the record.
    uint8_t fetched_lo[SPAN_MAX_DOTS / 8], fetched_hi[SPAN_MAX_DOTS / 8], fetched_attr[SPAN_MAX_DOTS / 8];
    TileFetch f{};
    unsigned v = p.v;
    for (unsigned t = 0; t < tiles; t++) {
        f = tile_fetches<PLAIN>(p, v, watch, cycle, PLAIN ? &mem : nullptr);
        fetched_lo[t] = (uint8_t)f.lo;
        fetched_hi[t] = (uint8_t)f.hi;
        fetched_attr[t] = (uint8_t)f.attribute;
        v = coarse_x_step(v);
    }
    uint32_t bg_lo = p.bg_lo, bg_hi = p.bg_hi, attr_lo = p.attr_lo, attr_hi = p.attr_hi;
    unsigned attr_latch = p.attr_latch;
    // The colour pipeline, color[0] in the top byte.
    uint64_t pipe = (uint64_t)p.color[0] << 56 | (uint64_t)p.color[1] << 48 | (uint64_t)p.color[2] << 40 |
                    (uint64_t)p.color[3] << 32;
    unsigned x = p.dot; // the tile's first column
    bool s0_steps = false;
    for (unsigned t = 0; t < tiles; t++, x += 8, codes += 8) {
        // Pixel k reads shifter bit 15 - fine_x - k; the attribute shifters
        // fill with attr_latch.
        uint64_t opaque = 0, bg = 0;
        if (show_bg) {
            const uint64_t lo = tile_spread.bits[(bg_lo >> sh) & 0xFF];
            const uint64_t hi = tile_spread.bits[(bg_hi >> sh) & 0xFF];
            opaque = lo | hi;
            if (opaque) {
                const uint32_t alo = (attr_lo << 8) | ((attr_latch & 1) ? 0xFFu : 0u);
                const uint32_t ahi = (attr_hi << 8) | ((attr_latch & 2) ? 0xFFu : 0u);
                const uint64_t attr =
                    (tile_spread.bits[(alo >> sh) & 0xFF] << 2) | (tile_spread.bits[(ahi >> sh) & 0xFF] << 3);
                bg = lo | (hi << 1) | (attr & (opaque * 0x0C));
            }
        }
        std::memcpy(mask_row + x, &opaque, 8);
        uint64_t index = bg;
        uint64_t sprites;
        std::memcpy(&sprites, codes, 8);
        unsigned hit = 8;
        if (sprites) {
            for (unsigned k = 0; k < 8; k++) {
                const unsigned code = codes[k];
                if (!code)
                    continue;
                const unsigned slot = code >> 2;
                const unsigned b = (bg >> (8 * k)) & 0xFF;
                if (slot == 0 && b && p.can_s0hit && p.cur_has_s0) {
                    hit = k;
                    p.can_s0hit = 0;
                }
                const uint8_t attr = p.spr_attr[slot];
                if (!b || !(attr & 0x20))
                    index = (index & ~(0xFFull << (8 * k))) | ((uint64_t)(0x10 | ((attr & 3) << 2) | (code & 3))
                                                              << (8 * k));
            }
        }

        // The colour pipeline: the picture gets the colours three dots behind.
        const uint64_t colours = tile_colours(pal, index);
        tile_put_row(pic_row + x - 3, ((colours << 24) | (pipe >> 40)) & grey, e);
        pipe = colours;
        if (layer) {
            uint8_t *history = ppu_env_bg_history();
            const uint32_t cell = (uint32_t)p.scanline * 256 + x - 3;
            for (unsigned k = 0; k < 8; k++) {
                history[3] = history[2];
                history[2] = history[1];
                history[1] = history[0];
                history[0] = pal[(bg >> (8 * k)) & 0x0F];
                ppu_env_bg_layer_put(cell + k, (uint8_t)(e >> 6), p.greyscale != 0);
            }
        }

        bg_lo = ((bg_lo << 8) | fetched_lo[t]) & 0xFFFF;
        bg_hi = ((bg_hi << 8) | fetched_hi[t]) & 0xFFFF;
        attr_lo = ((attr_lo << 8) | ((attr_latch & 1) ? 0xFF : 0)) & 0xFFFF;
        attr_hi = ((attr_hi << 8) | ((attr_latch & 2) ? 0xFF : 0)) & 0xFFFF;
        attr_latch = fetched_attr[t];

        // The sprite-0 hit stages of the tile's second half-dots.
        s0_steps = hit != 8 || (p.s0hit_pending1 | p.s0hit_pending2);
        if (s0_steps) {
            for (unsigned k = 0; k < 8; k++) {
                if (k == hit)
                    p.s0hit_pending1 = 1;
                ppu_second_half_latches(p);
            }
        }
        tile_decay(p);
    }

    tile_fetch_end<PLAIN>(p, f);
    p.v = (uint16_t)v;
    p.bg_lo = (uint16_t)bg_lo;
    p.bg_hi = (uint16_t)bg_hi;
    p.attr_lo = (uint16_t)attr_lo;
    p.attr_hi = (uint16_t)attr_hi;
    p.attr_latch = (uint8_t)attr_latch;
    p.color[0] = (uint8_t)(pipe >> 56);
    p.color[1] = (uint8_t)(pipe >> 48);
    p.color[2] = (uint8_t)(pipe >> 40);
    p.color[3] = (uint8_t)(pipe >> 32);
    p.dot = (uint16_t)x;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.copy_v = 0;
    // The first second half-dot takes vblank_pending into vset, the next one
    // clears it again.
    p.vset = 0;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    if (!s0_steps)
        p.s0hit_late = p.s0hit;
}

// One tile: eight (first, second) pairs from fetch step 0.
template <bool EXT, bool PLAIN, bool SPR>
static inline void tile_pairs(CycPpu &p, const uint8_t *codes, uint8_t *mask_row, uint16_t *pic_row, unsigned e)
{
    tile_first<0, EXT, PLAIN, SPR>(p, codes[0], mask_row, pic_row, e);
    tile_second<0, SPR>(p);
    tile_first<1, EXT, PLAIN, SPR>(p, codes[1], mask_row, pic_row, e);
    tile_second<1, SPR>(p);
    tile_first<2, EXT, PLAIN, SPR>(p, codes[2], mask_row, pic_row, e);
    tile_second<2, SPR>(p);
    tile_first<3, EXT, PLAIN, SPR>(p, codes[3], mask_row, pic_row, e);
    tile_second<3, SPR>(p);
    tile_first<4, EXT, PLAIN, SPR>(p, codes[4], mask_row, pic_row, e);
    tile_second<4, SPR>(p);
    tile_first<5, EXT, PLAIN, SPR>(p, codes[5], mask_row, pic_row, e);
    tile_second<5, SPR>(p);
    tile_first<6, EXT, PLAIN, SPR>(p, codes[6], mask_row, pic_row, e);
    tile_second<6, SPR>(p);
    tile_first<7, EXT, PLAIN, SPR>(p, codes[7], mask_row, pic_row, e);
    tile_second<7, SPR>(p);
}

// The d dots of a span in tick order: alignments 0 and 1 start with the
// second half of the dot before and end with a first half, 2 and 3 run
// (first, second) pairs. Whole tiles take the tile path, the dots around them
// the span half-dots. Without SPR the sprite side of the dots ran ahead.
// Whole tiles start past dot 0 (the tile of dots 1-8 outputs no pixel for its
// first three dots and has the left-column switches: see below) and end by
// tile_end.
template <bool EXT, bool PLAIN, bool SPR>
static void span_dots_tiled(const uint8_t *codes, unsigned d, int align, unsigned tile_end)
{
    CycPpu &p = cyc_ppu;
    const bool lead = align <= 1;
    if (lead)
        ppu_render_second<SPR>(p);
    // Dots with both halves in the span.
    const unsigned pairs = lead ? d - 1 : d;
    uint8_t *mask_row = cyc_ppu_bg_mask + p.scanline * 256;
    uint16_t *pic_row = cyc_ppu_picture + p.scanline * 256;
    const unsigned e = (unsigned)p.emphasis << 6;
    unsigned i = 0;
    while (i < pairs) {
        if (((p.dot & 7) == 0) && p.dot && i + 8 <= pairs && p.dot + 8u <= tile_end) {
            if constexpr (SPR) {
                tile_pairs<EXT, PLAIN, SPR>(p, codes + i, mask_row, pic_row, e);
                cyc_ppu_stats.raster_tiles++;
                i += 8;
            } else {
                unsigned tiles = (pairs - i) / 8;
                if (p.dot + 8u * tiles > tile_end)
                    tiles = (tile_end - p.dot) / 8;
                tile_run<EXT, PLAIN>(p, codes + i, tiles, mask_row, pic_row, e);
                cyc_ppu_stats.raster_tiles += tiles;
                i += 8 * tiles;
            }
            continue;
        }
        if constexpr (!SPR) {
            // The row's first tile with the background's left column shown
            // (the codes of hidden sprites are clear): its first three dots
            // output no pixel, so it runs as a tile at dot 8 onto scratch
            // rows, which then give dots 1-8 their mask and dots 4-8 their
            // pixels. Not with the background layer, whose cells it puts.
            if (p.dot == 0 && i + 8 <= pairs && p.show_bg8 && !(EXT && ppu_env_bg_layer_on())) {
                uint8_t mask16[16];
                uint16_t pic16[16];
                p.dot = 8;
                tile_run<EXT, PLAIN>(p, codes + i, 1, mask16, pic16, e);
                p.dot = 8;
                std::memcpy(mask_row, mask16 + 8, 8);
                std::memcpy(pic_row, pic16 + 8, 5 * sizeof(uint16_t));
                cyc_ppu_stats.raster_tiles++;
                i += 8;
                continue;
            }
        }
        span_first<SPR, PLAIN>(codes[i]);
        ppu_render_second<SPR>(p);
        i++;
    }
    if (lead)
        span_first<SPR, PLAIN>(codes[d - 1]);
}

// The tile path's board variants, the sprite side run ahead where it can be.
// The dots with their sprite side stepping (tile_first) stop whole tiles at
// dot 248: dot 255 restarts the secondary-OAM address and dot 256 takes no
// sprite-0 hit.
template <bool EXT, bool PLAIN>
static void span_dots_tiled(const uint8_t *codes, unsigned d, int align, unsigned tile_end)
{
    if (ppu_sprite_row_steps(d, align <= 1))
        span_dots_tiled<EXT, PLAIN, false>(codes, d, align, tile_end);
    else
        span_dots_tiled<EXT, PLAIN, true>(codes, d, align, tile_end < 248 ? tile_end : 248);
}

// ---- the next row's first tiles at a row edge ---------------------------------

// Dots 321-336 of a steady visible row: fetches only, no pixel. The edge's
// half-dots with the fetch step fixed; sprite logic is on, so the OAM
// buffer follows secondary OAM.
template <unsigned STEP, bool PLAIN> static inline void next_row_dot(CycPpu &p, bool watch)
{
    constexpr bool odd_dot = (STEP & 1) == 0;
    ppu_advance_dot(p, false, 261);
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = !odd_dot;
    p.ale = odd_dot;
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    p.oam_buffer_in = p.oam2[p.oam2_addr];
    ppu_shift_colour_pipeline(p);
    ppu_fetch_step<STEP, PLAIN>(p);
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
    tile_second<STEP, true>(p);
}

template <bool PLAIN> static void next_row_dots(CycPpu &p, bool watch)
{
    next_row_dot<0, PLAIN>(p, watch);
    next_row_dot<1, PLAIN>(p, watch);
    next_row_dot<2, PLAIN>(p, watch);
    next_row_dot<3, PLAIN>(p, watch);
    next_row_dot<4, PLAIN>(p, watch);
    next_row_dot<5, PLAIN>(p, watch);
    next_row_dot<6, PLAIN>(p, watch);
    next_row_dot<7, PLAIN>(p, watch);
}

template <bool PLAIN> static void next_row_tile(CycPpu &p, bool watch)
{
    if (p.oam2_reset | p.vset | p.vblank_pending | p.read2002) {
        next_row_dots<PLAIN>(p, watch);
        return;
    }
    // The vertical-blank latches at rest, secondary OAM's address held: the
    // OAM latches all end on its byte and the colour pipeline on color[0].
    ppu_env_zapper_dots(8);
    p.dot = (uint16_t)(p.dot + 8);
    p.vset_latch1 = 1;
    p.overflow_late = p.overflow;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.copy_v = 0;
    const uint8_t oam2_byte = p.oam2[p.oam2_addr];
    p.oam_latch = oam2_byte;
    p.oam_buffer_in = oam2_byte;
    p.oam_buffer = oam2_byte;
    p.color[3] = p.color[2] = p.color[1] = p.color[0];
    if (ppu_env_bg_layer_on()) {
        uint8_t *history = ppu_env_bg_history();
        history[3] = history[2] = history[1] = history[0];
    }
    tile_fetch_all<PLAIN>(p, watch);
    tile_decay(p);
    tile_second_latches(p, 8);
}

void ppu_edge_next_row_tile(bool watch)
{
    CycPpu &p = cyc_ppu;
    if (ppu_plain_board())
        next_row_tile<true>(p, watch);
    else
        next_row_tile<false>(p, watch);
}

// ---- span entry -------------------------------------------------------------------

// The sprite pixels of the next d dots (slot * 4 + pattern bits, 0 for none)
// and the counters and shifters the d dots leave.
struct SpanSprites {
    uint8_t codes[SPAN_MAX_DOTS];
    uint8_t x_end[8], lo_end[8], hi_end[8];
};

// Slot s shows pattern bit 7 - k at span dot x + k, x its X counter; slots
// run 7 down to 0 so that the lowest opaque slot wins a dot. The counters and
// shifters the d dots would leave are stored after the span: nothing in a
// steady row reads them in between.
static inline void span_sprites(const CycPpu &p, unsigned d, SpanSprites &s)
{
    std::memset(s.codes, 0, d);
    for (int k = 7; k >= 0; k--) {
        const unsigned x = p.spr_x[k];
        const unsigned lo = p.spr_lo[k], hi = p.spr_hi[k];
        if (x >= d) {
            s.x_end[k] = (uint8_t)(x - d);
            s.lo_end[k] = (uint8_t)lo;
            s.hi_end[k] = (uint8_t)hi;
            continue;
        }
        const unsigned run = d - x;
        if (p.show_spr && (lo | hi)) {
            const unsigned count = run < 8 ? run : 8;
            for (unsigned j = 0; j < count; j++) {
                const unsigned px = ((hi >> (7 - j)) & 1) * 2 + ((lo >> (7 - j)) & 1);
                if (px)
                    s.codes[x + j] = (uint8_t)(k * 4 + px);
            }
        }
        s.x_end[k] = 0;
        s.lo_end[k] = run >= 8 ? 0 : (uint8_t)(lo << run);
        s.hi_end[k] = run >= 8 ? 0 : (uint8_t)(hi << run);
    }
}

static inline void span_sprites_end(CycPpu &p, unsigned d, const SpanSprites &s)
{
    cyc_ppu_stats.span_count++;
    cyc_ppu_stats.span_dots += d;
    std::memcpy(p.spr_x, s.x_end, 8);
    std::memcpy(p.spr_lo, s.lo_end, 8);
    std::memcpy(p.spr_hi, s.hi_end, 8);
}

// The tile path's board variants.
static inline void span_tiled(const uint8_t *codes, unsigned d, int align, unsigned tile_end)
{
    const bool ext = ppu_env_bg_layer_on() || ppu_env_watches_ppu_bus();
    if (ppu_plain_board()) {
        if (ext)
            span_dots_tiled<true, true>(codes, d, align, tile_end);
        else
            span_dots_tiled<false, true>(codes, d, align, tile_end);
    } else if (ext) {
        span_dots_tiled<true, false>(codes, d, align, tile_end);
    } else {
        span_dots_tiled<false, false>(codes, d, align, tile_end);
    }
}

#define F(i) cyc_ppu_half_dot_first_span(codes[i])
#define S cyc_ppu_half_dot_second_render()

// The caller makes sure the span is a steady row ending by dot 252 (3n dots,
// at most SPAN_MAX_DOTS).
void cyc_ppu_sprite_span(uint32_t n, int align)
{
    CycPpu &p = cyc_ppu;
    const unsigned d = 3 * n;
    SpanSprites sprites;
    span_sprites(p, d, sprites);
    const uint8_t *codes = sprites.codes;

    if (ppu_env_board(CYC_BOARD_A12_FILTER)) {
        // Cycle by cycle, the fetch stamp stepping where tick 0 falls so that
        // the A12 filter sees each fetch's cycle.
        for (unsigned i = 0; i < d; i += 3) {
            switch (align) {
            case 0:
                S;
                F(i);
                S;
                F(i + 1);
                S;
                cyc_ppu_sched.cycles_ahead++;
                F(i + 2);
                break;
            case 1:
                S;
                F(i);
                S;
                F(i + 1);
                S;
                F(i + 2);
                cyc_ppu_sched.cycles_ahead++;
                break;
            case 2:
                F(i);
                S;
                F(i + 1);
                S;
                F(i + 2);
                cyc_ppu_sched.cycles_ahead++;
                S;
                break;
            default:
                F(i);
                S;
                F(i + 1);
                S;
                F(i + 2);
                S;
                cyc_ppu_sched.cycles_ahead++;
                break;
            }
        }
        cyc_ppu_sched.cycles_ahead = 0;
    } else if (tile_path_ok()) {
        span_tiled(codes, d, align, 256);
    } else if (align <= 1) {
        for (unsigned i = 0; i < d; i++) {
            S;
            F(i);
        }
    } else {
        for (unsigned i = 0; i < d; i++) {
            F(i);
            S;
        }
    }

    span_sprites_end(p, d, sprites);
}

// d (first, second) pairs of a steady visible row from any dot up to dot 256,
// on a board that takes whole-frame credit: from dot 0 with the line log of
// dot 1 and the left-column switches, up to dot 256 with the secondary-OAM
// restart of dot 255; a sprite-0 pixel at dot 256 takes no hit.
void ppu_span_pairs(unsigned d)
{
    CycPpu &p = cyc_ppu;
    const unsigned start = p.dot;
    if (start == 0)
        ppu_write_line_log();
    SpanSprites sprites;
    span_sprites(p, d, sprites);
    uint8_t *codes = sprites.codes;
    if (start < 8 && !p.show_spr8)
        std::memset(codes, 0, (8 - start) < d ? 8 - start : d);
    unsigned tile_end = 256;
    if (start + d == 256 && (codes[d - 1] >> 2) == 0 && codes[d - 1] && p.can_s0hit && p.cur_has_s0)
        tile_end = 248;
    if (tile_path_ok()) {
        span_tiled(codes, d, 2, tile_end);
    } else {
        for (unsigned i = 0; i < d; i++) {
            F(i);
            S;
        }
    }
    span_sprites_end(p, d, sprites);
}

#undef F
#undef S
