// Sprite span of the fast-mode catch-up: a stretch of a steady visible row run
// with the sprite pixels of all eight slots worked out once, so that the
// per-dot step needs no sprite shifters.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif
#endif

#include "ppu_internal.h"

// At most 80 credited cycles from dot 8 reach a span, 240 dots.
enum { SPAN_MAX_DOTS = 264 };

// The codes of a span where no slot shows a pixel; read only.
static uint8_t no_sprite_codes[SPAN_MAX_DOTS + 16];

// A span dot's sprite pixel (its code): 0 for none, else the winning slot's
// palette index (0x10-0x1F) with SPRITE_BEHIND for a slot behind the
// background and SPRITE_ZERO for slot 0.
enum : unsigned { SPRITE_BEHIND = 0x20, SPRITE_ZERO = 0x40 };

// The render-path first half-dot with the pixel step built in and the sprite
// shift left out. code is this dot's sprite pixel (the caller clears the
// codes the left-column switch hides).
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
    ppu_fetch_step_at<PLAIN>(p, dot);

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
        if ((code & SPRITE_ZERO) && bg && p.can_s0hit && p.cur_has_s0 && dot <= 255) {
            p.s0hit_pending1 = 1;
            p.can_s0hit = 0;
        }
        if (!bg || !(code & SPRITE_BEHIND))
            index = code & 0x1F;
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
// board that sees the pattern port, and a board that counts A12
// rises by cycle only where the caller gives each fetch its cycle (a
// SpanClock). With EXT the background layer and a board's PPU-bus watch get
// their calls as on the span half-dots. Where the
// sprite side ran ahead a tile is one step (tile_run below); where it runs
// with the dots, each dot does exactly what the span half-dots do.

// A board that sees the pattern port gets each fetch's read through its hooks
// and, before it, the address dot's low strobe (ppu_port_watch_low).
static inline bool tile_path_ok(bool clocked = false)
{
    const CycPpu &p = cyc_ppu;
    return (clocked || !ppu_env_board(CYC_BOARD_A12_FILTER)) &&
           !ppu_env_pattern_pending() && !(p.oamc_pending | p.oamc_disabled | p.oamc_disabled_now);
}

// A tile's 2-bit attribute from its attribute byte, by v's quadrant.
static inline unsigned tile_attribute(unsigned v, unsigned attr)
{
    return (attr >> (((v & 0x40) ? 4 : 0) + ((v & 0x02) ? 2 : 0))) & 3;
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
        ppu_oam2_clear_dot(p, dot);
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
        p.attribute = (uint8_t)tile_attribute(p.v, p.fetch_data);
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

    if constexpr (odd_dot && !PLAIN)
        ppu_port_watch_low();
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
        if ((code & SPRITE_ZERO) && bg && p.can_s0hit && p.cur_has_s0) {
            p.s0hit_pending1 = 1;
            p.can_s0hit = 0;
        }
        if (!bg || !(code & SPRITE_BEHIND))
            index = code & 0x1F;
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
template <bool PLAIN>
static inline uint8_t tile_fetch_pair(CycPpu &p, unsigned address, bool watch, uint64_t address_cycle,
                                      uint64_t read_cycle)
{
    if constexpr (!PLAIN)
        ppu_port_watch_low();
    p.vbus = (uint16_t)address;
    p.octal_latch = address & 0xFF;
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, address_cycle);
    const uint8_t byte = ppu_fetch_read<PLAIN>(p);
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, read_cycle);
    return byte;
}

// A plain board's nametable pages and background pattern pages as pointers,
// worked out once for a run of tiles (nothing in it can switch a bank or the
// mirroring). chr is null where a page's read needs the general form (an
// unaligned or unmapped page, CHR RAM wrapping inside the page).
struct TileMem {
    const uint8_t *nt[4];  // $2000, $2400, $2800, $2C00
    const uint8_t *chr[4]; // the background table's four 1 KB pages
    const uint8_t *table;  // the four pages where they follow each other, else null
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
    m.table = m.chr_ok && m.chr[1] == m.chr[0] + 0x400 && m.chr[2] == m.chr[0] + 0x800 && m.chr[3] == m.chr[0] + 0xC00
                  ? m.chr[0]
                  : nullptr;
}

static inline bool background_watched(const CycPpu &p, bool watch)
{
    return ppu_background_watched(p, watch);
}

// tile_mem for the run, kept from the last run while everything it reads
// stays: the mirroring, the CHR buffer and the background table's pages.
struct TileMemKey {
    const uint8_t *data;
    uint32_t size;
    int32_t off[4];
    uint8_t ram, mirroring, bg_table;
    uint8_t set; // 1 in a key worked out, 0 before the first run
};
static_assert(sizeof(TileMemKey) == 32, "a key without padding compares as bytes");

static inline const TileMem &tile_mem_cached(const CycPpu &p)
{
    static TileMemKey last_key;
    static TileMem last;
    TileMemKey key{ppu_env_chr_data(), ppu_env_chr_size(), {}, ppu_env_chr_is_ram(), (uint8_t)ppu_env_mirroring(),
                   p.bg_table, 1};
    for (unsigned i = 0; i < 4; i++)
        key.off[i] = ppu_env_chr_off((unsigned)p.bg_table * 4 + i);
    if (std::memcmp(&key, &last_key, sizeof key) != 0) {
        tile_mem(p, last);
        last_key = key;
    }
    return last;
}

// A tile's four fetches from v in bus order; the board's watch sees each bus
// value in turn. A plain board's reads need no bus record: the addresses stay
// in registers and tile_fetch_end leaves the bus as the last read does.
struct TileFetch {
    unsigned pattern; // the high plane's address
    unsigned attribute;
    unsigned lo, hi;
};

// The fetch cycle of a span's dots for a board that counts A12 rises by
// cycle: span dot i's first half-dot fetches at cycle base + (i + lead) / 3
// (lead 1 where tick 0 falls before the cycle's third first half-dot,
// alignment 0), as the cycle-by-cycle catch-up stamps it. PAL: at cycle
// base + (5i + lead) / 16, a first half-dot every 5 of a cycle's 16 ticks
// (lead 0-15 places the span's first one among the ticks).
template <bool PAL = false> struct SpanClockT {
    uint64_t base;  // the fetch cycle of the span's start
    uint32_t ahead; // cycles_ahead at the span's start
    uint32_t lead;
    unsigned tick(unsigned i) const
    {
        return PAL ? 5 * i + lead : i + lead;
    }
    uint32_t at(unsigned i) const
    {
        if constexpr (PAL)
            return ahead + (5 * i + lead) / 16;
        return ahead + (i + lead) / 3;
    }
};
using SpanClock = SpanClockT<false>;

// The cycles of one tile's eight fetch steps: cycle + (phase + k) / 3 for
// step k where stepping (PAL: cycle + (phase + 5k) / 16), else one cycle for
// all.
template <bool PAL = false> struct TileClockT {
    uint64_t cycle;
    unsigned phase;
    bool steps;
    uint64_t at(unsigned k) const
    {
        if constexpr (PAL)
            return steps ? cycle + (phase + 5 * k) / 16 : cycle;
        return steps ? cycle + (phase + k) / 3 : cycle;
    }
};
using TileClock = TileClockT<false>;

template <bool PAL = false>
static inline TileClockT<PAL> tile_clock(const SpanClockT<PAL> *clock, uint64_t cycle, unsigned i)
{
    if (!clock)
        return {cycle, 0, false};
    const unsigned j = clock->tick(i);
    if constexpr (PAL)
        return {clock->base + j / 16, j % 16, true};
    return {clock->base + j / 3, j % 3, true};
}

template <bool PLAIN, class Clock>
__attribute__((always_inline)) static inline TileFetch tile_fetches(CycPpu &p, unsigned v, bool watch,
                                                                    const Clock &clock,
                                                                    const TileMem *mem = nullptr)
{
    const unsigned name = 0x2000 | (v & 0x0FFF);
    const unsigned attr_address = 0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7);
    const unsigned fine_y = (v >> 12) & 7;
    unsigned tile, attr;
    TileFetch f;
    if constexpr (PLAIN) {
        if (watch)
            ppu_env_ppu_bus_watch((uint16_t)name, clock.at(0));
        const uint8_t *nt = mem ? mem->nt[(v >> 10) & 3] : nullptr;
        tile = nt ? nt[name & 0x3FF] : ppu_plain_nametable_read(p, name);
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((name & 0xFF00) | tile), clock.at(1));
            ppu_env_ppu_bus_watch((uint16_t)attr_address, clock.at(2));
        }
        attr = nt ? nt[attr_address & 0x3FF] : ppu_plain_nametable_read(p, attr_address);
        const unsigned pattern = ((unsigned)p.bg_table << 12) | (tile << 4) | fine_y;
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((attr_address & 0xFF00) | attr), clock.at(3));
            ppu_env_ppu_bus_watch((uint16_t)pattern, clock.at(4));
        }
        const uint8_t *chr = mem && mem->chr_ok ? mem->chr[tile >> 6] + (pattern & 0x3FF) : nullptr;
        f.lo = chr ? chr[0] : ppu_plain_pattern_read(pattern);
        if (watch) {
            ppu_env_ppu_bus_watch((uint16_t)((pattern & 0xFF00) | f.lo), clock.at(5));
            ppu_env_ppu_bus_watch((uint16_t)(pattern | 8), clock.at(6));
        }
        f.hi = chr ? chr[8] : ppu_plain_pattern_read(pattern | 8);
        if (watch)
            ppu_env_ppu_bus_watch((uint16_t)((pattern & 0xFF00) | f.hi), clock.at(7));
        f.pattern = pattern | 8;
    } else {
        p.rd = 1;
        p.wr = 0;
        tile = tile_fetch_pair<PLAIN>(p, name, watch, clock.at(0), clock.at(1));
        attr = tile_fetch_pair<PLAIN>(p, attr_address, watch, clock.at(2), clock.at(3));
        const unsigned pattern = ((unsigned)p.bg_table << 12) | (tile << 4) | fine_y;
        f.lo = tile_fetch_pair<PLAIN>(p, pattern, watch, clock.at(4), clock.at(5));
        f.hi = tile_fetch_pair<PLAIN>(p, pattern | 8, watch, clock.at(6), clock.at(7));
        f.pattern = pattern | 8;
    }
    f.attribute = tile_attribute(v, attr);
    return f;
}

static inline unsigned coarse_x_step(unsigned v)
{
    return (v & 0x1F) == 31 ? (((v & ~0x1Fu) ^ 0x400) & 0x7FFF) : ((v + 1) & 0x7FFF);
}

// A board that resolves background tiles itself (CYC_BOARD_TILE_FETCH): up
// to tiles from v as tile_fetches would read them, put(i, f) for each;
// returns the tiles done (v stepped past them), f the last one's, the bus
// left as its last read leaves it.
enum { BOARD_TILES_MAX = SPAN_MAX_DOTS / 8 + 2 };
template <class Put>
[[gnu::always_inline]] static inline unsigned board_tiles(CycPpu &p, unsigned &v, unsigned tiles, TileFetch &f,
                                                          Put put)
{
    CycTileBytes bytes[BOARD_TILES_MAX];
    if (tiles > BOARD_TILES_MAX)
        tiles = BOARD_TILES_MAX;
    const unsigned k = ppu_env_tile_fetches(v, p.bg_table, tiles, bytes);
    for (unsigned i = 0; i < k; i++) {
        f.attribute = tile_attribute(v, bytes[i].attr);
        f.lo = bytes[i].lo;
        f.hi = bytes[i].hi;
        f.pattern = ((unsigned)p.bg_table << 12) | ((unsigned)bytes[i].tile << 4) | ((v >> 12) & 7) | 8;
        put(i, f);
        v = coarse_x_step(v);
    }
    if (k) {
        p.rd = 1;
        p.wr = 0;
        p.vbus = (uint16_t)((f.pattern & 0xFF00) | f.hi);
        p.octal_latch = (uint8_t)(f.pattern & 0xFF);
    }
    return k;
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

// A latching board (ppu_latch_board): of up to tiles background tiles from v,
// those before the first whose pattern fetches hit a watched address. A watch
// that fixes the tile number bits names one tile for the row's table and fine
// Y, or none.
static unsigned unwatched_tiles(const CycPpu &p, unsigned tiles)
{
    const CycPatternWatches &w = ppu_env_pattern_watches();
    unsigned v = p.v;
    const unsigned base = ((unsigned)p.bg_table << 12) | ((v >> 12) & 7);
    uint8_t named[8];
    unsigned n = 0;
    bool any = false;
    for (uint32_t i = 0; i < w.count; i++) {
        const CycPatternWatch &e = w.at[i];
        if ((e.mask & 0x0FF0) != 0x0FF0) {
            any = true;
            break;
        }
        for (unsigned plane = 0; plane <= 8; plane += 8)
            if (((base | plane) & e.mask & ~0x0FF0u) == (e.match & ~0x0FF0u))
                named[n++] = (uint8_t)(e.match >> 4);
    }
    if (!n && !any)
        return tiles;
    for (unsigned t = 0; t < tiles; t++) {
        const unsigned tile = ppu_plain_nametable_read(p, 0x2000 | (v & 0x0FFF));
        if (any) {
            const unsigned low = base | tile << 4;
            if (cyc_cart_pattern_watched(w, low) >= 0 || cyc_cart_pattern_watched(w, low | 8) >= 0)
                return t;
        } else {
            for (unsigned k = 0; k < n; k++)
                if (tile == named[k])
                    return t;
        }
        v = coarse_x_step(v);
    }
    return tiles;
}

// Tiles of the next row one after the other: each tile's fetches, the
// shifters eight dots on and reloaded, the commits and the coarse X step. The
// shifters and v stay in registers (no fetch reads them); the fetch latches
// are the last tile's. With a SpanClock each fetch gets its cycle, the first
// tile's first dot being the clock's dot i.
template <bool PLAIN, bool PAL = false>
[[gnu::always_inline]] static inline void next_row_fetches(CycPpu &p, unsigned tiles, bool watch,
                                                           const SpanClockT<PAL> *span = nullptr, unsigned i = 0)
{
    const TileClockT<PAL> fixed = tile_clock<PAL>(nullptr, watch && !span ? ppu_fetch_cycle() : 0, 0);
    unsigned v = p.v, lo = p.bg_lo, hi = p.bg_hi, alo = p.attr_lo, ahi = p.attr_hi, latch = p.attr_latch;
    TileFetch f{};
    const auto shift_in = [&](const TileFetch &g) {
        lo = lo << 8 | g.lo;
        hi = hi << 8 | g.hi;
        alo = alo << 8 | ((latch & 1) ? 0xFF : 0);
        ahi = ahi << 8 | ((latch & 2) ? 0xFF : 0);
        latch = g.attribute;
    };
    unsigned t = 0;
    if (!PLAIN && !watch && ppu_env_board(CYC_BOARD_TILE_FETCH))
        t = board_tiles(p, v, tiles, f, [&](unsigned, const TileFetch &g) { shift_in(g); });
#pragma GCC unroll 2
    for (; t < tiles; t++) {
        f = tile_fetches<PLAIN>(p, v, watch, span ? tile_clock<PAL>(span, 0, i + 8 * t) : fixed);
        shift_in(f);
        v = coarse_x_step(v);
    }
    tile_fetch_end<PLAIN>(p, f);
    p.v = (uint16_t)v;
    p.bg_lo = (uint16_t)lo;
    p.bg_hi = (uint16_t)hi;
    p.attr_lo = (uint16_t)alo;
    p.attr_hi = (uint16_t)ahi;
    p.attr_latch = (uint8_t)latch;
}

// The second-half latches of n dots; hit: the dot whose first half
// raised a sprite-0 hit, n for none. The hit stages settle within three dots
// of the hit (or of the start, for stages already under way); after that a
// dot only copies s0hit into s0hit_late.
static inline void tile_second_latches(CycPpu &p, unsigned n, unsigned hit)
{
    // The first dot takes vblank_pending into vset, the next one clears it
    // again.
    p.vset = 0;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    unsigned steps = hit < n ? hit + 3 : (p.s0hit_pending1 | p.s0hit_pending2) ? 3 : 0;
    if (steps > n)
        steps = n;
    for (unsigned k = 0; k < steps; k++) {
        if (k == hit)
            p.s0hit_pending1 = 1;
        ppu_second_half_latches(p);
    }
    if (steps < n)
        p.s0hit_late = p.s0hit;
}

// A run's shifters as sequences of 16-bit entries, one a tile: the pattern
// planes (low plane in the low byte) and the attribute shifters' fills (the
// low shifter's in the low byte). Entries 0 and 1 are the shifters' high and
// low bytes as they stand (the attribute shifters' low byte, then the fill
// the latch gives the next eight shifts); entry t + 2 is tile t's fetch. Tile
// t's pixel k reads bit 15 - fine_x - k of entries t and t + 1 joined: its
// window is their byte at bit 8 - fine_x.
enum { TILE_SEQ = SPAN_MAX_DOTS / 8 + 2 + 8 };

static constexpr uint16_t attribute_fills[4] = {0, 0x00FF, 0xFF00, 0xFFFF};

// The fills of four tiles from a coarse X divisible by 4 as one word (tile
// k's in bits 16k-16k+15), by their attribute byte's four bits for the
// row's quadrant: the first two tiles take the low pair, the last two the
// high pair.
struct AttributeQuads {
    uint64_t fills[16];
};
static constexpr AttributeQuads make_attribute_quads()
{
    AttributeQuads q{};
    for (unsigned a = 0; a < 16; a++) {
        const uint64_t left = attribute_fills[a & 3], right = attribute_fills[a >> 2];
        q.fills[a] = left | left << 16 | right << 32 | right << 48;
    }
    return q;
}
static constexpr AttributeQuads attribute_quads = make_attribute_quads();

// A run's fetches straight from a plain board's pages along the nametable
// row: fine Y and coarse Y stay, coarse X steps and wraps into the other
// horizontal page (a run wraps once at most: the row's names of both pages
// are copied one after the other). The four tiles from a coarse X divisible
// by 4 share one attribute byte; four or eight of them with the tile number
// of the tile before share its planes too (large areas of one tile are
// common). The run is fetched in such groups of four from the one it starts
// in to the one it ends in: planes and fills get up to three entries before
// the run's first and after its last. TABLE: the four pattern pages follow
// each other. Leaves the last tile's number and v after the run.
static_assert(SPAN_MAX_DOTS / 8 + 31 <= 64, "a run of tiles wraps into the other page once at most");

template <bool TABLE>
static inline void tile_row_fetches(const TileMem &mem, unsigned v, unsigned tiles, uint16_t *planes, uint16_t *fills,
                                    unsigned &last_tile, unsigned &v_end)
{
    const unsigned fine_y = (v >> 12) & 7, quadrant = (v >> 4) & 4, page = (v >> 10) & 3;
    // Names 64-71 and attribute bytes 16-17 for the last group's tiles past
    // the run.
    uint8_t names[72], attrs[18];
    std::memcpy(names, mem.nt[page] + (v & 0x3E0), 32);
    std::memcpy(names + 32, mem.nt[page ^ 1] + (v & 0x3E0), 32);
    std::memset(names + 64, 0, 8);
    std::memcpy(attrs, mem.nt[page] + 0x3C0 + ((v >> 4) & 0x38), 8);
    std::memcpy(attrs + 8, mem.nt[page ^ 1] + 0x3C0 + ((v >> 4) & 0x38), 8);
    attrs[16] = attrs[17] = 0;
    // The tiles' first plane rows: of the table, or of each page.
    const uint8_t *table = TABLE ? mem.table + fine_y : nullptr;
    const uint8_t *rows[4] = {};
    if constexpr (!TABLE) {
        for (unsigned k = 0; k < 4; k++)
            rows[k] = mem.chr[k] + fine_y;
    }
    const auto pattern = [=](unsigned tile) {
        const uint8_t *at = TABLE ? table + (tile << 4) : rows[tile >> 6] + ((tile & 0x3F) << 4);
        return (uint64_t)(at[0] | at[8] << 8);
    };
    constexpr uint64_t four = 0x0001000100010001ull;
    const unsigned cx0 = v & 0x1F, cx_end = cx0 + tiles;
    uint16_t *plane = planes - cx0, *fill = fills - cx0;
    // The last tile read and its planes four times over (before the first,
    // the first's).
    unsigned cx = cx0 & ~3u, tile = names[cx];
    uint64_t planes4 = pattern(tile) * four;
    const auto fills4 = [&](unsigned cx) {
        const uint64_t quad = attribute_quads.fills[(attrs[cx >> 2] >> quadrant) & 15];
        std::memcpy(fill + cx, &quad, 8);
    };
    const auto planes_of4 = [&](unsigned cx) {
        uint32_t names4;
        std::memcpy(&names4, names + cx, 4);
        if (names4 != tile * 0x01010101u) {
            const uint64_t first = pattern(names4 & 0xFF) | pattern((names4 >> 8) & 0xFF) << 16 |
                                   pattern((names4 >> 16) & 0xFF) << 32;
            tile = names4 >> 24;
            const uint64_t last = pattern(tile);
            planes4 = last * four;
            const uint64_t group = first | last << 48;
            std::memcpy(plane + cx, &group, 8);
        } else {
            std::memcpy(plane + cx, &planes4, 8);
        }
    };
    while (cx < cx_end) {
        fills4(cx);
        if (cx + 4 >= cx_end) {
            planes_of4(cx);
            break;
        }
        fills4(cx + 4);
        uint64_t names8;
        std::memcpy(&names8, names + cx, 8);
        if (names8 == tile * 0x0101010101010101ull) {
            std::memcpy(plane + cx, &planes4, 8);
            std::memcpy(plane + cx + 4, &planes4, 8);
        } else {
            planes_of4(cx);
            planes_of4(cx + 4);
        }
        cx += 8;
    }
    last_tile = names[cx_end - 1];
    v_end = (v & ~0x41Fu) | (((page ^ (cx_end >> 5)) & 1) << 10) | (cx_end & 31);
}

// Palette indices to colours.
static void tile_lookup_plain(const uint8_t *pal, const uint8_t *index, uint8_t *colours, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        colours[i] = pal[index[i]];
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// The colours of 16 palette indices. pshufb looks up 16 indices at once:
// 0-15 in the palette's first half, 16-31 in its second; a byte with bit 7
// set gives 0, so each half answers for its own indices only. Without HIGH
// the indices are background ones, 0-15.
template <bool HIGH>
__attribute__((target("ssse3"), always_inline)) static inline __m128i tile_colours(__m128i low, __m128i high,
                                                                                  const uint8_t *index)
{
    const __m128i x = _mm_loadu_si128((const __m128i *)index);
    if constexpr (!HIGH)
        return _mm_shuffle_epi8(low, x);
    return _mm_or_si128(_mm_shuffle_epi8(low, _mm_add_epi8(x, _mm_set1_epi8(0x70))),
                        _mm_shuffle_epi8(high, _mm_sub_epi8(x, _mm_set1_epi8(0x10))));
}

// n palette indices to picture cells three dots behind (cells[k - 3] takes
// index k's colour), with the greyscale mask and the emphasis bits; pipe
// holds the colour pipeline's three colours ahead of the run (the oldest
// first), skip: the row's first three cells are not put. n is a multiple of
// 8 and index has room for 16 bytes past it. Bit b of blank: indices 16b -
// 16b + 15 and the 16 before them are all 0, so that their cells (from 16b -
// 3) all take colour 0.
template <bool HIGH>
__attribute__((target("ssse3"))) static void tile_picture_shuffle(const uint8_t *pal, const uint8_t *index, unsigned n,
                                                                  const uint8_t *pipe, uint16_t *cells, bool skip,
                                                                  uint8_t grey, unsigned e, uint32_t blank = 0)
{
    const __m128i low = _mm_loadu_si128((const __m128i *)pal);
    const __m128i high = _mm_loadu_si128((const __m128i *)(pal + 16));
    const __m128i g = _mm_set1_epi8((char)grey), ev = _mm_set1_epi16((short)e), zero = _mm_setzero_si128();
    __m128i before = _mm_set_epi8((char)pipe[2], (char)pipe[1], (char)pipe[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    unsigned i = 0;
    if (skip) {
        // Cells 0 to 12: the first block's cells from its fourth on.
        const __m128i c = tile_colours<HIGH>(low, high, index);
        const __m128i out = _mm_and_si128(_mm_alignr_epi8(c, before, 13), g);
        before = c;
        uint16_t first[8];
        _mm_storeu_si128((__m128i *)first, _mm_or_si128(_mm_unpacklo_epi8(out, zero), ev));
        std::memcpy(cells, first + 3, 5 * sizeof(uint16_t));
        if (n > 8)
            _mm_storeu_si128((__m128i *)(cells + 5), _mm_or_si128(_mm_unpackhi_epi8(out, zero), ev));
        i = 16;
    }
    const __m128i backdrop = _mm_set1_epi16((short)((pal[0] & grey) | e));
    for (; i < n; i += 16) {
        if ((blank >> (i / 16)) & 1) {
            // The blank blocks from this one on: before holds colour 0
            // sixteen times already, and their cells all take it.
            const unsigned end = i + 16 * (unsigned)std::countr_one(blank >> (i / 16));
            const uint16_t *stop = cells + (end < n ? end : n) - 3;
            for (uint16_t *at = cells + i - 3; at < stop; at += 8)
                _mm_storeu_si128((__m128i *)at, backdrop);
            i = end - 16;
            continue;
        }
        const __m128i c = tile_colours<HIGH>(low, high, index + i);
        // Cells i - 3 to i + 12.
        const __m128i out = _mm_and_si128(_mm_alignr_epi8(c, before, 13), g);
        before = c;
        uint16_t *at = cells + i - 3;
        _mm_storeu_si128((__m128i *)at, _mm_or_si128(_mm_unpacklo_epi8(out, zero), ev));
        if (i + 8 < n)
            _mm_storeu_si128((__m128i *)(at + 8), _mm_or_si128(_mm_unpackhi_epi8(out, zero), ev));
    }
}

static bool tile_has_shuffle()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
uint8_t cyc_ppu_tile_shuffle = tile_has_shuffle();
#else
uint8_t cyc_ppu_tile_shuffle = 0;
#endif

// The sprite pixels merged into n background indices (n a multiple of 8): a
// sprite pixel shows where the background is transparent or the sprite is
// in front. Returns the first pixel where slot 0 meets an opaque background,
// n for none.
static unsigned tile_merge_sprites(const uint8_t *bg, const uint8_t *codes, uint8_t *index, unsigned n)
{
    unsigned hit = n;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i behind_bit = _mm_set1_epi8(SPRITE_BEHIND), zero_bit = _mm_set1_epi8(SPRITE_ZERO);
    for (unsigned i = 0; i < n; i += 16) {
        const bool half = i + 8 == n;
        const __m128i b =
            half ? _mm_loadl_epi64((const __m128i *)(bg + i)) : _mm_loadu_si128((const __m128i *)(bg + i));
        const __m128i s =
            half ? _mm_loadl_epi64((const __m128i *)(codes + i)) : _mm_loadu_si128((const __m128i *)(codes + i));
        const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi8(b, zero), _mm_set1_epi8(-1));
        const __m128i behind = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(s, behind_bit), behind_bit), shown);
        const __m128i hidden = _mm_or_si128(_mm_cmpeq_epi8(s, zero), behind);
        const __m128i x =
            _mm_or_si128(_mm_and_si128(hidden, b), _mm_andnot_si128(hidden, _mm_and_si128(s, _mm_set1_epi8(0x1F))));
        _mm_storeu_si128((__m128i *)(index + i), x);
        if (hit == n) {
            const unsigned m =
                (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(s, zero_bit), zero_bit), shown));
            if (m)
                hit = i + (unsigned)std::countr_zero(m);
        }
    }
#else
    for (unsigned i = 0; i < n; i++) {
        const unsigned s = codes[i];
        index[i] = s && (!bg[i] || !(s & SPRITE_BEHIND)) ? (uint8_t)(s & 0x1F) : bg[i];
        if (hit == n && (s & SPRITE_ZERO) && bg[i])
            hit = i;
    }
#endif
    return hit;
}

#if defined(__SSE2__)
// The background indices and mask bytes (1: opaque) of two tiles from their
// window bytes, packed lo0 lo1 hi0 hi1 alo0 alo1 ahi0 ahi1: each byte goes to
// the eight pixels of its tile, pixel k taking bit 7 - k.
static inline void tile_pair_background(uint64_t packed, __m128i &index, __m128i &shown)
{
    const __m128i bits =
        _mm_setr_epi8((char)0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, (char)0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m128i bytes = _mm_set_epi64x(0, (long long)packed);
    const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i pattern = _mm_unpacklo_epi16(pairs, pairs), attribute = _mm_unpackhi_epi16(pairs, pairs);
    const auto plane = [&](__m128i b) { return _mm_cmpeq_epi8(_mm_and_si128(b, bits), bits); };
    const __m128i lo = plane(_mm_unpacklo_epi32(pattern, pattern));
    const __m128i hi = plane(_mm_unpackhi_epi32(pattern, pattern));
    const __m128i alo = plane(_mm_unpacklo_epi32(attribute, attribute));
    const __m128i ahi = plane(_mm_unpackhi_epi32(attribute, attribute));
    const __m128i opaque = _mm_or_si128(lo, hi);
    const __m128i attr = _mm_or_si128(_mm_and_si128(alo, _mm_set1_epi8(4)), _mm_and_si128(ahi, _mm_set1_epi8(8)));
    index = _mm_or_si128(_mm_or_si128(_mm_and_si128(lo, _mm_set1_epi8(1)), _mm_and_si128(hi, _mm_set1_epi8(2))),
                         _mm_and_si128(attr, opaque));
    shown = _mm_and_si128(opaque, _mm_set1_epi8(1));
}

// The window bytes of eight tiles from their sequence entries (x0: from
// entry t, x1: from entry t + 1): the low bytes' windows, then the high
// bytes'. sh is 8 - fine_x.
static inline __m128i tile_windows(__m128i x0, __m128i x1, __m128i sh)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i lo = _mm_or_si128(_mm_slli_epi16(x0, 8), _mm_and_si128(x1, low));
    const __m128i hi = _mm_or_si128(_mm_andnot_si128(low, x0), _mm_srli_epi16(x1, 8));
    return _mm_packus_epi16(_mm_and_si128(_mm_srl_epi16(lo, sh), low), _mm_and_si128(_mm_srl_epi16(hi, sh), low));
}
#endif

// n colours as picture cells with the greyscale mask and the emphasis bits.
static inline void tile_put_cells(uint16_t *cells, const uint8_t *colours, unsigned n, uint8_t grey, unsigned e)
{
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128i g = _mm_set1_epi8((char)grey), ev = _mm_set1_epi16((short)e), zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_and_si128(_mm_loadu_si128((const __m128i *)(colours + i)), g);
        _mm_storeu_si128((__m128i *)(cells + i), _mm_or_si128(_mm_unpacklo_epi8(c, zero), ev));
        _mm_storeu_si128((__m128i *)(cells + i + 8), _mm_or_si128(_mm_unpackhi_epi8(c, zero), ev));
    }
    if (i + 8 <= n) {
        const __m128i c = _mm_and_si128(_mm_loadl_epi64((const __m128i *)(colours + i)), g);
        _mm_storeu_si128((__m128i *)(cells + i), _mm_or_si128(_mm_unpacklo_epi8(c, zero), ev));
        i += 8;
    }
#endif
    for (; i < n; i++)
        cells[i] = (uint16_t)((colours[i] & grey) | e);
}

// Whole tiles of a span from fetch step 0, the sprite side run ahead, in
// passes over the run: the fetches (their reads depend on v alone, so that
// they overlap), the background indices and mask tile by tile from the
// shifters, the sprite merge, the colour lookup, and the picture three dots
// behind. The fetch latches take the last tile's values at the end. The
// palette, the nametable pages and the pattern pages are read once for the
// run: its dots write none of them. A run from dot 0 (the background's left
// column shown, the codes of hidden sprites clear, no background layer)
// outputs no pixel for its first three dots. With a clock the run starts at
// the span's dot first and each fetch has its cycle.
template <bool EXT, bool PLAIN, bool PAL>
static void tile_run(CycPpu &p, const uint8_t *codes, unsigned tiles, uint8_t *mask_row, uint16_t *pic_row, unsigned e,
                     const SpanClockT<PAL> *clock, unsigned first)
{
    const bool layer = EXT && ppu_env_bg_layer_on();
    bool watch = EXT && background_watched(p, ppu_env_watches_ppu_bus());
    const uint64_t cycle = watch && !clock ? ppu_fetch_cycle() : 0;
    // Filtered A12 rises: the watch learns only the last tile's fall.
    const bool filtered = watch && ppu_env_a12_filtered_tiles(p.bg_table);
    if (filtered) {
        ppu_env_a12_filtered_tiles_end(tile_clock<PAL>(clock, cycle, first + 8 * (tiles - 1)).at(0));
        watch = false;
    }
    const unsigned n = 8 * tiles;
    alignas(16) uint8_t pal[32];
    for (unsigned k = 0; k < 32; k++)
        pal[k] = p.palette[k] & 0x3F;
    const TileMem *mem = nullptr;
    if constexpr (PLAIN)
        mem = &tile_mem_cached(p);

    // Entries 0 and 1 are set after the fetches, which may write up to three
    // entries before the run's first.
    uint16_t plane_seq[TILE_SEQ + 4], fill_seq[TILE_SEQ + 4];
    uint16_t *const planes = plane_seq + 4, *const fills = fill_seq + 4;
    TileFetch f{};
    unsigned v = p.v;
    if (PLAIN && !watch && mem->chr_ok) {
        unsigned tile;
        if (mem->table)
            tile_row_fetches<true>(*mem, v, tiles, planes + 2, fills + 2, tile, v);
        else
            tile_row_fetches<false>(*mem, v, tiles, planes + 2, fills + 2, tile, v);
        f.attribute = (fills[tiles + 1] & 1) | ((fills[tiles + 1] >> 14) & 2);
        f.lo = planes[tiles + 1] & 0xFF;
        f.hi = planes[tiles + 1] >> 8;
        f.pattern = ((unsigned)p.bg_table << 12) | (tile << 4) | ((p.v >> 12) & 7) | 8;
    } else {
        const bool bulk = !PLAIN && !watch && ppu_env_board(CYC_BOARD_TILE_FETCH);
        for (unsigned t = 0; t < tiles; t++) {
            if (bulk) {
                const unsigned base = t;
                t += board_tiles(p, v, tiles - t, f, [&](unsigned i, const TileFetch &g) {
                    planes[base + i + 2] = (uint16_t)(g.lo | g.hi << 8);
                    fills[base + i + 2] = attribute_fills[g.attribute];
                });
                if (t == tiles)
                    break;
            }
            f = tile_fetches<PLAIN>(p, v, watch, tile_clock<PAL>(clock, cycle, first + 8 * t), mem);
            planes[t + 2] = (uint16_t)(f.lo | f.hi << 8);
            fills[t + 2] = attribute_fills[f.attribute];
            v = coarse_x_step(v);
        }
    }
    planes[0] = (uint16_t)((p.bg_lo >> 8) | (p.bg_hi & 0xFF00));
    planes[1] = (uint16_t)((p.bg_lo & 0xFF) | (p.bg_hi & 0xFF) << 8);
    fills[0] = (uint16_t)((p.attr_lo & 0xFF) | (p.attr_hi & 0xFF) << 8);
    fills[1] = attribute_fills[p.attr_latch & 3];

    alignas(16) uint8_t bg[SPAN_MAX_DOTS + 16];
    const unsigned x = p.dot;
    const unsigned sh = 8u - p.fine_x;
#if defined(__SSE2__)
    // Eight tiles at a time: their windows packed two tiles a word as lo0
    // lo1 hi0 hi1 alo0 alo1 ahi0 ahi1. A pair whose window bytes are those of
    // the pair before repeats its pixels; eight tiles without a pattern bit
    // in their entries (or with the background off), and a pair without one
    // in its windows, are transparent whatever their attributes.
    // The last group's loads reach eight entries past the run's, in both
    // sequences: they read zeros, never stale stack bytes.
    std::memset(planes + tiles + 2, 0, 8 * sizeof planes[0]);
    std::memset(fills + tiles + 2, 0, 8 * sizeof fills[0]);
    const __m128i shift = _mm_cvtsi32_si128((int)sh), zero = _mm_setzero_si128();
    const bool show = p.show_bg;
    uint64_t last = 0;
    __m128i pair_index = zero, pair_opaque = zero;
    uint32_t blank_pairs = 0; // bit k: tiles 2k and 2k + 1 take index 0 throughout
    const auto put = [&](unsigned t) {
        _mm_storeu_si128((__m128i *)(bg + 8 * t), pair_index);
        if (t + 1 < tiles)
            _mm_storeu_si128((__m128i *)(mask_row + x + 8 * t), pair_opaque);
        else
            _mm_storel_epi64((__m128i *)(mask_row + x + 8 * t), pair_opaque);
    };
    for (unsigned t = 0; t < tiles; t += 8) {
        const unsigned end = t + 8 < tiles ? t + 8 : tiles;
        const __m128i x0 = _mm_loadu_si128((const __m128i *)(planes + t));
        const __m128i x1 = _mm_loadu_si128((const __m128i *)(planes + t + 1));
        if (!show || _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(x0, x1), zero)) == 0xFFFF) {
            last = 0;
            pair_index = pair_opaque = zero;
            blank_pairs |= 15u << (t / 2);
            if (end == t + 8) {
                for (unsigned k = 0; k < 64; k += 16) {
                    _mm_storeu_si128((__m128i *)(bg + 8 * t + k), zero);
                    _mm_storeu_si128((__m128i *)(mask_row + x + 8 * t + k), zero);
                }
            } else {
                for (unsigned u = t; u < end; u += 2)
                    put(u);
            }
            continue;
        }
        const __m128i pattern = tile_windows(x0, x1, shift);
        const __m128i attribute = tile_windows(_mm_loadu_si128((const __m128i *)(fills + t)),
                                               _mm_loadu_si128((const __m128i *)(fills + t + 1)), shift);
        const __m128i p16 = _mm_unpacklo_epi16(pattern, _mm_srli_si128(pattern, 8));
        const __m128i a16 = _mm_unpacklo_epi16(attribute, _mm_srli_si128(attribute, 8));
        alignas(16) uint64_t packed[4];
        _mm_store_si128((__m128i *)packed, _mm_unpacklo_epi32(p16, a16));
        _mm_store_si128((__m128i *)(packed + 2), _mm_unpackhi_epi32(p16, a16));
        for (unsigned u = t; u < end; u += 2) {
            const uint64_t w = packed[(u - t) / 2];
            if (w != last) {
                last = w;
                if ((uint32_t)w)
                    tile_pair_background(w, pair_index, pair_opaque);
                else
                    pair_index = pair_opaque = zero;
            }
            blank_pairs |= (uint32_t)!(uint32_t)w << (u / 2);
            put(u);
        }
    }
#else
    const uint64_t shown = p.show_bg ? ~0ull : 0;
    for (unsigned t = 0; t < tiles; t++) {
        const auto window = [&](unsigned a, unsigned b) { return (((a & 0xFF) << 8 | (b & 0xFF)) >> sh) & 0xFF; };
        const uint64_t lo = tile_spread.bits[window(planes[t], planes[t + 1])] & shown;
        const uint64_t hi = tile_spread.bits[window(planes[t] >> 8, planes[t + 1] >> 8)] & shown;
        const uint64_t opaque = lo | hi;
        const uint64_t attr = (tile_spread.bits[window(fills[t], fills[t + 1])] << 2) |
                              (tile_spread.bits[window(fills[t] >> 8, fills[t + 1] >> 8)] << 3);
        const uint64_t index = lo | (hi << 1) | (attr & (opaque * 0x0C));
        std::memcpy(mask_row + x + 8 * t, &opaque, 8);
        std::memcpy(bg + 8 * t, &index, 8);
    }
#endif

    uint64_t sprites = 0;
    if ((uintptr_t)codes - (uintptr_t)no_sprite_codes >= sizeof no_sprite_codes) {
        for (unsigned i = 0; i < n; i += 8) {
            uint64_t w;
            std::memcpy(&w, codes + i, 8);
            sprites |= w;
        }
    }
    alignas(16) uint8_t merged[SPAN_MAX_DOTS + 16];
    const uint8_t *index = bg;
    unsigned hit = n;
    if (sprites) {
        hit = tile_merge_sprites(bg, codes, merged, n);
        index = merged;
    }
    if (!(p.can_s0hit && p.cur_has_s0))
        hit = n;
    if (hit < n)
        p.can_s0hit = 0;

    // The colour pipeline ahead of the run's colours: the picture gets each
    // colour three dots later.
    const uint8_t grey = p.greyscale ? 0x30 : 0x3F;
    const uint8_t pipe[3] = {p.color[2], p.color[1], p.color[0]};
    if (cyc_ppu_tile_shuffle) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
        if (index == bg)
            tile_picture_shuffle<false>(pal, index, n, pipe, pic_row + x, x == 0, grey, e,
                                        blank_pairs & blank_pairs << 1);
        else
            tile_picture_shuffle<true>(pal, index, n, pipe, pic_row + x, x == 0, grey, e);
#endif
    } else {
        alignas(16) uint8_t colours[3 + SPAN_MAX_DOTS + 16];
        std::memcpy(colours, pipe, 3);
        tile_lookup_plain(pal, index, colours + 3, n);
        const unsigned skip = x == 0 ? 3 : 0;
        tile_put_cells(pic_row + x + skip - 3, colours + skip, n - skip, grey, e);
    }
    if (layer) {
        uint8_t *history = ppu_env_bg_history();
        const uint32_t cell = (uint32_t)p.scanline * 256 + x - 3;
        for (unsigned k = 0; k < n; k++) {
            history[3] = history[2];
            history[2] = history[1];
            history[1] = history[0];
            history[0] = pal[bg[k]];
            ppu_env_bg_layer_put(cell + k, (uint8_t)(e >> 6), p.greyscale != 0);
        }
    }

    tile_fetch_end<PLAIN>(p, f);
    p.v = (uint16_t)v;
    p.bg_lo = (uint16_t)((planes[tiles] & 0xFF) << 8 | (planes[tiles + 1] & 0xFF));
    p.bg_hi = (uint16_t)((planes[tiles] & 0xFF00) | planes[tiles + 1] >> 8);
    p.attr_lo = (uint16_t)((fills[tiles - 1] & 0xFF) << 8 | (fills[tiles] & 0xFF));
    p.attr_hi = (uint16_t)((fills[tiles - 1] & 0xFF00) | fills[tiles] >> 8);
    p.attr_latch = (uint8_t)f.attribute;
    for (unsigned k = 0; k < 4; k++)
        p.color[k] = pal[index[n - 1 - k]];
    p.dot = (uint16_t)(x + n);
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.copy_v = 0;
    tile_second_latches(p, n, hit);
    ppu_io_decay_span(p, n);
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

// The Zapper after n dots the tile path ran from dot x: its light clock
// moves by the n dots, and each pixel they put out near the aim is sensed at
// the clock of its own dot, as the dots one by one would sense it.
static inline void tile_zapper(const CycPpu &p, unsigned x, unsigned n, const uint16_t *pic_row)
{
    CycZapper &z = cyc_zapper;
    if (!z.port)
        return;
    const uint64_t base = z.light_clock;
    const int line = (int)p.scanline - z.y;
    if (z.x >= 0 && line >= -4 && line <= 4) {
        // Dot D puts out pixel D - 4.
        const int first = (int)x + 1 - 4, last = (int)(x + n) - 4;
        const int lo = first > z.x - 4 ? first : z.x - 4, hi = last < z.x + 4 ? last : z.x + 4;
        for (int px = lo < 0 ? 0 : lo; px <= hi; px++) {
            z.light_clock = base + (uint64_t)(px + 4 - (int)x);
            cyc_zapper_sense_light(px, (int)p.scanline, pic_row[px]);
        }
    }
    z.light_clock = base + n;
}

// The d dots of a span in tick order: alignments 0 and 1 start with the
// second half of the dot before and end with a first half, 2 and 3 run
// (first, second) pairs. Whole tiles take the tile path, the dots around them
// the span half-dots. Without SPR the sprite side of the dots ran ahead.
// Whole tiles end by tile_end. With a clock each dot's fetch has its cycle
// (the dots with their sprite side stepping go one at a time).
template <bool EXT, bool PLAIN, bool SPR, bool PAL>
static void span_dots_tiled(const uint8_t *codes, unsigned d, int align, unsigned tile_end,
                            const SpanClockT<PAL> *clock)
{
    CycPpu &p = cyc_ppu;
    const bool lead = align <= 1;
    if (lead)
        ppu_render_second<SPR>(p);
    // Dots with both halves in the span.
    const unsigned pairs = lead ? d - 1 : d;
    uint8_t *mask_row = cyc_ppu_bg_mask + p.scanline * 256;
    uint16_t *pic_row = cyc_ppu_picture + p.scanline * 256;
    const unsigned e = ppu_picture_emphasis(p) << 6;
    const bool latch = !PLAIN && ppu_latch_board();
    unsigned i = 0;
    while (i < pairs) {
        // The row's first tile only with the sprite side run ahead and the
        // background's left column shown (the codes of hidden sprites are
        // clear), and not with the background layer, whose cells tile_run
        // puts from three dots back.
        if ((p.dot & 7) == 0 && i + 8 <= pairs && p.dot + 8u <= tile_end && !(SPR && clock) &&
            (p.dot || (!SPR && p.show_bg8 && !(EXT && ppu_env_bg_layer_on())))) {
            const unsigned x = p.dot;
            if constexpr (SPR) {
                if (latch && unwatched_tiles(p, 1)) {
                    ppu_latch_plain_begin();
                    tile_pairs<EXT, true, SPR>(p, codes + i, mask_row, pic_row, e);
                    ppu_latch_plain_end(p);
                } else {
                    tile_pairs<EXT, PLAIN, SPR>(p, codes + i, mask_row, pic_row, e);
                }
                tile_zapper(p, x, 8, pic_row);
                cyc_ppu_stats.raster_tiles++;
                i += 8;
            } else {
                unsigned tiles = (pairs - i) / 8;
                if (p.dot + 8u * tiles > tile_end)
                    tiles = (tile_end - p.dot) / 8;
                const unsigned plain = latch ? unwatched_tiles(p, tiles) : 0;
                if (plain) {
                    tiles = plain;
                    ppu_latch_plain_begin();
                    tile_run<EXT, true, PAL>(p, codes + i, tiles, mask_row, pic_row, e, clock, i);
                    ppu_latch_plain_end(p);
                } else {
                    // A watched tile on its own, its fetches through the board.
                    if (latch)
                        tiles = 1;
                    tile_run<EXT, PLAIN, PAL>(p, codes + i, tiles, mask_row, pic_row, e, clock, i);
                }
                tile_zapper(p, x, 8 * tiles, pic_row);
                cyc_ppu_stats.raster_tiles += tiles;
                i += 8 * tiles;
            }
            continue;
        }
        if (clock)
            cyc_ppu_sched.cycles_ahead = clock->at(i);
        span_first<SPR, PLAIN>(codes[i]);
        ppu_render_second<SPR>(p);
        i++;
    }
    if (lead) {
        if (clock)
            cyc_ppu_sched.cycles_ahead = clock->at(d - 1);
        span_first<SPR, PLAIN>(codes[d - 1]);
    }
}

// The tile path's board variants, the sprite side run ahead where it can be.
// The dots with their sprite side stepping (tile_first) stop whole tiles at
// dot 248: dot 255 restarts the secondary-OAM address and dot 256 takes no
// sprite-0 hit.
template <bool EXT, bool PLAIN, bool PAL>
static void span_dots_tiles(const uint8_t *codes, unsigned d, int align, unsigned tile_end,
                            const SpanClockT<PAL> *clock)
{
    if (ppu_sprite_row_steps(d, align <= 1))
        span_dots_tiled<EXT, PLAIN, false, PAL>(codes, d, align, tile_end, clock);
    else
        span_dots_tiled<EXT, PLAIN, true, PAL>(codes, d, align, tile_end < 248 ? tile_end : 248, clock);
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
    if constexpr (odd_dot && !PLAIN)
        ppu_port_watch_low();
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

// What a board that counts filtered A12 rises hears of the next row's tiles:
// only A12's changes, at their cycles. Each tile's nametable fetch takes A12
// low, and from a $1000 table its pattern fetch four steps on takes it high
// again, too soon for the filter where A12 was high before the tile.
template <bool PAL>
static inline void next_row_a12_filter(const CycPpu &p, unsigned tiles, const SpanClockT<PAL> *span, unsigned i)
{
    const TileClockT<PAL> fixed = tile_clock<PAL>(nullptr, span ? 0 : ppu_fetch_cycle(), 0);
    for (unsigned t = 0; t < tiles; t++) {
        const TileClockT<PAL> clock = span ? tile_clock<PAL>(span, 0, i + 8 * t) : fixed;
        if (ppu_env_a12_filtered_tiles(p.bg_table)) {
            ppu_env_a12_filtered_tiles_end(clock.at(0));
            continue;
        }
        ppu_env_ppu_bus_watch(0x2000, clock.at(0));
        if (p.bg_table)
            ppu_env_ppu_bus_watch(0x1000, clock.at(4));
    }
}

// Up to max of the tiles from the current dot (320 or 328) to dot 336;
// returns the tiles run.
template <bool PLAIN, bool PAL = false>
static unsigned next_row_tiles(CycPpu &p, unsigned max, bool watch, const SpanClockT<PAL> *span = nullptr,
                               unsigned i = 0)
{
    watch = background_watched(p, watch);
    if (p.oam2_reset | p.vset | p.vblank_pending | p.read2002) {
        next_row_dots<PLAIN>(p, watch);
        return 1;
    }
    // The vertical-blank latches at rest, secondary OAM's address held: the
    // OAM latches all end on its byte and the colour pipeline on color[0].
    const unsigned tiles = p.dot == 320 && max >= 2 ? 2 : 1, d = 8 * tiles;
    ppu_env_zapper_dots(d);
    p.dot = (uint16_t)(p.dot + d);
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
    if (PLAIN && watch && ppu_env_board(CYC_BOARD_A12_FILTER)) {
        next_row_a12_filter<PAL>(p, tiles, span, i);
        next_row_fetches<true>(p, tiles, false);
    } else if (watch) {
        next_row_fetches<PLAIN, PAL>(p, tiles, true, span, i);
    } else if (!PLAIN && ppu_latch_board() && unwatched_tiles(p, tiles) == tiles) {
        ppu_latch_plain_begin();
        next_row_fetches<true>(p, tiles, false);
        ppu_latch_plain_end(p);
    } else {
        next_row_fetches<PLAIN>(p, tiles, false);
    }
    ppu_io_decay_span(p, d);
    tile_second_latches(p, d, d);
    return tiles;
}

void ppu_edge_next_row_background()
{
    next_row_fetches<true>(cyc_ppu, 2, false);
}

unsigned ppu_edge_next_row_tiles(unsigned max, bool watch)
{
    CycPpu &p = cyc_ppu;
    if (ppu_plain_board())
        return next_row_tiles<true>(p, max, watch);
    return next_row_tiles<false>(p, max, watch);
}

template <bool PAL> unsigned ppu_edge_next_row_tiles_clocked(unsigned max, uint64_t base, unsigned lead, unsigned i)
{
    CycPpu &p = cyc_ppu;
    if (p.oam2_reset | p.vset | p.vblank_pending | p.read2002)
        return 0;
    const SpanClockT<PAL> span{base, 0, lead};
    const bool watch = ppu_env_watches_ppu_bus();
    if (ppu_plain_board())
        return next_row_tiles<true, PAL>(p, max, watch, &span, i);
    return next_row_tiles<false, PAL>(p, max, watch, &span, i);
}

template unsigned ppu_edge_next_row_tiles_clocked<false>(unsigned, uint64_t, unsigned, unsigned);
template unsigned ppu_edge_next_row_tiles_clocked<true>(unsigned, uint64_t, unsigned, unsigned);

// ---- span entry -------------------------------------------------------------------

// The sprite pixels of the next d dots (their codes: the buffer, with room
// for a slot's eight pixels past the end and for 16-byte reads, or the zero
// codes where no slot shows a pixel) and the counters and shifters the d dots
// leave.
struct SpanSprites {
    uint8_t *codes;
    bool shown; // a slot shows a pixel: codes is the buffer
    uint8_t x_end[8], lo_end[8], hi_end[8];
    uint8_t buffer[SPAN_MAX_DOTS + 16];
};


// Slot s shows pattern bit 7 - k at span dot x + k, x its X counter; slots
// run 7 down to 0 so that the lowest opaque slot wins a dot. The counters and
// shifters the d dots would leave are stored after the span: nothing in a
// steady row reads them in between.
static inline void span_sprites(const CycPpu &p, unsigned d, SpanSprites &s)
{
    // Without branches: which slots start in the span varies from row to row.
    // A slot that starts shifts d - x times; 8 or more clear its shifters.
    unsigned slots = 0; // those that show a pixel
#if defined(__SSE2__)
    // The counters in 16-bit lanes (d reaches past 255); the shifters as
    // bytes, lo0-7 then hi0-7, shifted by the bits of each slot's shift count.
    const __m128i zero = _mm_setzero_si128();
    const __m128i dv = _mm_set1_epi16((short)d);
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)p.spr_x), zero);
    _mm_storel_epi64((__m128i *)s.x_end, _mm_packus_epi16(_mm_subs_epu16(x, dv), zero));
    const __m128i shift8 = _mm_packus_epi16(_mm_min_epi16(_mm_subs_epu16(dv, x), _mm_set1_epi16(8)), zero);
    const __m128i shift = _mm_unpacklo_epi64(shift8, shift8);
    const auto has = [&](int b) {
        const __m128i m = _mm_set1_epi8((char)b);
        return _mm_cmpeq_epi8(_mm_and_si128(shift, m), m);
    };
    const auto pick = [](__m128i a, __m128i b, __m128i m) { return _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, b), m)); };
    const __m128i planes = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)p.spr_lo),
                                              _mm_loadl_epi64((const __m128i *)p.spr_hi));
    __m128i v = pick(planes, _mm_add_epi8(planes, planes), has(1));
    const __m128i v2 = _mm_add_epi8(v, v);
    v = pick(v, _mm_add_epi8(v2, v2), has(2));
    v = pick(v, _mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi8((char)0xF0)), has(4));
    v = _mm_andnot_si128(has(8), v);
    _mm_storel_epi64((__m128i *)s.lo_end, v);
    _mm_storel_epi64((__m128i *)s.hi_end, _mm_srli_si128(v, 8));
    const __m128i starts = _mm_packs_epi16(_mm_cmpgt_epi16(dv, x), zero);
    const __m128i blank = _mm_cmpeq_epi8(_mm_or_si128(planes, _mm_srli_si128(planes, 8)), zero);
    slots = (unsigned)_mm_movemask_epi8(_mm_andnot_si128(blank, starts)) & 0xFF;
#else
    for (unsigned k = 0; k < 8; k++) {
        const unsigned x = p.spr_x[k];
        const unsigned lo = p.spr_lo[k], hi = p.spr_hi[k];
        const bool starts = x < d;
        const unsigned run = starts ? d - x : 0;
        const unsigned shift = run < 8 ? run : 8;
        s.x_end[k] = (uint8_t)(starts ? 0 : x - d);
        s.lo_end[k] = (uint8_t)(lo << shift);
        s.hi_end[k] = (uint8_t)(hi << shift);
        slots |= (unsigned)(starts && (lo | hi)) << k;
    }
#endif
    if (!p.show_spr)
        slots = 0;
    s.shown = slots != 0;
    if (!slots) {
        s.codes = no_sprite_codes;
        return;
    }
    s.codes = s.buffer;
    std::memset(s.buffer, 0, sizeof s.buffer);
    for (int k = 7; k >= 0; k--) {
        if (!((slots >> k) & 1))
            continue;
        // The slot's eight pixels as one word, byte j for dot x + j, cut at
        // the span's end.
        const unsigned x = p.spr_x[k], run = d - x;
        const uint64_t lo8 = tile_spread.bits[p.spr_lo[k]], hi8 = tile_spread.bits[p.spr_hi[k]];
        uint64_t opaque = (lo8 | hi8) * 0xFF;
        if (run < 8)
            opaque &= (1ull << (8 * run)) - 1;
        const unsigned attr = p.spr_attr[k];
        const unsigned code = 0x10 | ((attr & 3) << 2) | (attr & SPRITE_BEHIND) | (k == 0 ? (unsigned)SPRITE_ZERO : 0u);
        const uint64_t pixels = code * 0x0101010101010101ull | lo8 | (hi8 << 1);
        uint64_t dots;
        std::memcpy(&dots, s.buffer + x, 8);
        dots = (dots & ~opaque) | (pixels & opaque);
        std::memcpy(s.buffer + x, &dots, 8);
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
template <bool PAL = false>
static inline void span_tiled(const uint8_t *codes, unsigned d, int align, unsigned tile_end,
                              const SpanClockT<PAL> *clock = nullptr)
{
    const bool ext = ppu_env_bg_layer_on() || ppu_env_watches_ppu_bus();
    // A clocked PAL span is on a board that watches the bus.
    if constexpr (PAL) {
        if (ppu_plain_board())
            span_dots_tiles<true, true, PAL>(codes, d, align, tile_end, clock);
        else
            span_dots_tiles<true, false, PAL>(codes, d, align, tile_end, clock);
        return;
    }
    if (ppu_plain_board()) {
        if (ext)
            span_dots_tiles<true, true, PAL>(codes, d, align, tile_end, clock);
        else
            span_dots_tiles<false, true, PAL>(codes, d, align, tile_end, clock);
    } else if (ext) {
        span_dots_tiles<true, false, PAL>(codes, d, align, tile_end, clock);
    } else {
        span_dots_tiles<false, false, PAL>(codes, d, align, tile_end, clock);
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

    if (ppu_env_board(CYC_BOARD_A12_FILTER) && tile_path_ok(true)) {
        // The fetch stamp of each dot as the cycle-by-cycle form below
        // steps it.
        const uint32_t ahead = cyc_ppu_sched.cycles_ahead;
        const SpanClock clock{ppu_env_cpu_cycles() + ahead, ahead, align == 0 ? 1u : 0u};
        span_tiled(codes, d, align, 256, &clock);
        cyc_ppu_sched.cycles_ahead = ahead + n;
    } else if (ppu_env_board(CYC_BOARD_A12_FILTER)) {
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
// restart of dot 255; a sprite-0 pixel at dot 256 takes no hit. With a
// clock each fetch has its cycle.
template <bool PAL> static void span_pairs(unsigned d, const SpanClockT<PAL> *clock)
{
    CycPpu &p = cyc_ppu;
    const unsigned start = p.dot;
    if (start == 0)
        ppu_write_line_log();
    SpanSprites sprites;
    span_sprites(p, d, sprites);
    uint8_t *codes = sprites.codes;
    if (sprites.shown && start < 8 && !p.show_spr8)
        std::memset(codes, 0, (8 - start) < d ? 8 - start : d);
    unsigned tile_end = 256;
    if (start + d == 256 && (codes[d - 1] & SPRITE_ZERO) && p.can_s0hit && p.cur_has_s0)
        tile_end = 248;
    if (clock || tile_path_ok()) {
        span_tiled<PAL>(codes, d, 2, tile_end, clock);
    } else {
        for (unsigned i = 0; i < d; i++) {
            F(i);
            S;
        }
    }
    span_sprites_end(p, d, sprites);
}

void ppu_span_pairs(unsigned d)
{
    span_pairs<false>(d, nullptr);
}

template <bool PAL>
bool ppu_span_pairs_clocked(unsigned d, uint64_t base, uint32_t ahead, unsigned lead, unsigned i)
{
    if (!tile_path_ok(true))
        return false;
    const unsigned j = SpanClockT<PAL>{0, 0, lead}.tick(i), period = PAL ? 16 : 3;
    const SpanClockT<PAL> clock{base + j / period, ahead + j / period, j % period};
    span_pairs<PAL>(d, &clock);
    return true;
}

template bool ppu_span_pairs_clocked<false>(unsigned, uint64_t, uint32_t, unsigned, unsigned);
template bool ppu_span_pairs_clocked<true>(unsigned, uint64_t, uint32_t, unsigned, unsigned);

#undef F
#undef S
