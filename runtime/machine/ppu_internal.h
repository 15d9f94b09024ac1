// Shared by the PPU's own files: the machine facts it reads and small helpers.
#pragma once

#include <cstddef>
#include <cstring>

#include "ppu.h"
#include "ppu_env.h"

enum { PPU_DECAY_DOTS = 1786830 };

inline bool ppu_pal()
{
    return ppu_env_pal() != 0;
}
inline unsigned ppu_prerender_line()
{
    return ppu_pal() ? 311 : 261;
}
inline bool ppu_rendering()
{
    return cyc_ppu.show_bg || cyc_ppu.show_spr;
}
inline bool ppu_sprite_logic()
{
    return cyc_ppu.eval_bg || cyc_ppu.eval_spr;
}
inline bool ppu_refresh_line()
{
    return ppu_pal() && cyc_ppu.scanline >= 265 && cyc_ppu.scanline <= 310;
}

// Palette RAM index of a palette-space address: $3F10/$14/$18/$1C mirror $3F00/$04/$08/$0C.
inline unsigned ppu_palette_index(unsigned address)
{
    return (address & 3) ? (address & 0x1F) : (address & 0x0F);
}

void ppu_refresh_io_bits(uint8_t bits);
void ppu_io_decay_expire();
void ppu_apply_2005(uint8_t b);
void ppu_delay_2005();
void ppu_delay_2006();
void ppu_delay_2001();
void ppu_write_line_log();
void ppu_step_coarse_x();

// The picture cell of a colour: the greyscale mask and the emphasis bits
// (PAL's red and green bits swapped into NTSC order).
inline unsigned ppu_picture_emphasis(const CycPpu &p)
{
    const unsigned e = p.emphasis;
    return ppu_pal() ? (e & 4) | ((e & 1) << 1) | ((e >> 1) & 1) : e;
}
inline uint16_t ppu_picture_cell(const CycPpu &p, unsigned colour)
{
    return (uint16_t)((p.greyscale ? (colour & 0x30) : colour) | (ppu_picture_emphasis(p) << 6));
}

// Sprite pattern address at dots 256-320: the row within the sprite, flipped
// by attribute bit 7, in the sprite table or (8x16) the tile's own table.
inline void ppu_sprite_pattern_address(CycPpu &p)
{
    unsigned row = p.sprite_row & 7;
    if (p.load_attr & 0x80)
        row = ~p.sprite_row & 7;
    if (!p.sprite16)
        p.par_chr = (uint16_t)((p.sprite_table << 12) | (p.par_chr & 0x0FF8) | row);
    else
        p.par_chr = (uint16_t)(((p.load_tile & 1) << 12) | (p.par_chr & 0x0FE8) |
                               (((p.sprite_row ^ (p.load_attr >> 4)) & 8) << 1) | row);
}

// The fetches of dots 0 and 337-340 with sprite logic on: the pattern
// address at dot 0 (not put on the bus on the pre-render line) and the two
// nametable fetches of the line's end.
inline void ppu_line_end_fetch(CycPpu &p, unsigned dot, bool pattern_out)
{
    if (p.rd)
        p.octal_latch = p.vbus & 0xFF;
    if (dot == 0) {
        cyc_ppu_pattern_address();
        p.par_chr &= 0x1FF7;
        if (pattern_out)
            p.vbus = p.par_chr;
    } else if (dot == 337 || dot == 339) {
        p.vbus = (uint16_t)(0x2000 | (p.v & 0x0FFF));
    } else if (dot == 338) {
        p.vbus = (uint16_t)(0x2000 | (p.v & 0x0FFF));
        p.fetch_data = cyc_ppu_bus_access();
        p.commit |= 1;
    } else {
        p.fetch_data = cyc_ppu_bus_access();
    }
    if (p.ale && !p.rd)
        p.octal_latch = p.vbus & 0xFF;
}

// Up to max sprite slots' eight fetch dots of a steady row's edge as whole
// pairs, from dot 256 + 8 * slot, to the region's end; returns the slots
// run. watch: feed the board's PPU-bus watch; pre: on the pre-render line
// (no pixels, the vertical copy).
unsigned ppu_edge_sprite_slots(unsigned max, bool watch, bool pre);
// Up to max of the next row's first two tiles (dots 321-336) from dot 320
// or 328; returns the tiles run.
unsigned ppu_edge_next_row_tiles(unsigned max, bool watch);
// The same for a board that counts A12 rises by cycle, each fetch stamped as
// the cycle-by-cycle catch-up would: dot i of a catch-up whose first dot
// fetches at cycle base, lead 1 at alignment 0 (PAL: dot i fetches at cycle
// base + (5i + lead) / 16); 0 where a latch is not at rest (the dots then go
// one by one).
template <bool PAL = false>
unsigned ppu_edge_next_row_tiles_clocked(unsigned max, uint64_t base, unsigned lead, unsigned i);
// The sprite side of all eight slots from dot 256 on a plain board, where its
// watch sees none of their fetches (false, with nothing done, otherwise):
// the slots' records and pattern planes, OAM's address restarted, slot 0's
// vertical step, horizontal copy, background shift and last pixels, and the
// Zapper run on to dot 336. The bus and the fetch and OAM latches are left
// to the two tiles and the line end after it.
bool ppu_edge_sprite_side_plain(bool watch, bool pre);
// The slots left from a slot's first dot (256 + 8s) as one step on a plain
// board whose watch sees none of their fetches; returns the slots run (0,
// with nothing done, otherwise). cycle: the fetch cycle of the first dot,
// whose A12 fall from dot 256 an A12 filter's watch sees either way.
unsigned ppu_edge_sprite_slots_quiet(bool pre, uint64_t cycle);
// The background side of the next row's two tiles (dots 321-336) from dot
// 320 on a plain board whose watch sees none of their fetches: v, the
// shifters and the fetch latches; nothing of the dots' other latches.
void ppu_edge_next_row_background();

// Render-path second half-dot, and the sprite span of the fast-mode catch-up:
// n CPU cycles of a steady row with the sprite pixels worked out beforehand.
void cyc_ppu_half_dot_second_render();
void cyc_ppu_half_dot_first_span(unsigned code);
void cyc_ppu_sprite_span(uint32_t n, int align);
// d (first, second) dot pairs of a steady visible row from the current dot
// (0-255) to at most dot 256, on a board that takes whole-frame credit.
void ppu_span_pairs(unsigned d);
// The same on a board that counts A12 rises by cycle, pair k's fetches at
// cycle base + (i + k + lead) / 3 and cycles_ahead ahead + (i + k + lead) / 3
// for them (PAL: (5(i + k) + lead) / 16); false, with nothing done, where the
// tile path cannot stamp them.
template <bool PAL = false>
bool ppu_span_pairs_clocked(unsigned d, uint64_t base, uint32_t ahead, unsigned lead, unsigned i);
// Render-path first half-dot of a steady visible row (dots 9-253); PLAIN: a
// plain board's fetch reads inline.
template <bool PLAIN> void ppu_render_first_dot();
// The render path's dots without what only some machines have: no Zapper,
// no background layer and no pattern fetch pending (a port watch is fed at
// each first half-dot, as the strobes do).
inline bool ppu_render_bare()
{
    return !ppu_env_zapper_on() && !ppu_env_bg_layer_on() && !ppu_env_pattern_pending();
}
// Ticks 1-11 of a render cycle (NTSC, the render state up to dot 249, bare
// as ppu_render_bare), inputs() at tick 4. Returns the first half-dots run.
template <bool PLAIN> unsigned ppu_render_cycle(int align, void (*inputs)());
// Rendering off: up to m blank-path dot pairs (first, second half-dot) of the
// current line at once; returns the dots run, 0 where the blank path must
// step dot by dot (latches not at rest, a line edge or frame event next).
uint32_t ppu_blank_segment(uint32_t m);
// The waiting $2007 write reaches the port (cyc_ppu_write_data_behind).
void ppu_take_port_request();
bool ppu_blank_segment_ready(uint32_t m);
// A write chain with rendering off and the bus on v, from the half-dot its
// write reached the port (both chains otherwise at rest): its store, made at
// its third dot's second half, and its rest after its fifth dot.
bool ppu_port_write_starts(const CycPpu &p);
void ppu_port_write_store();
void ppu_port_write_rest();

// First half of every dot on every path: advance the dot and line, raise the
// frame events and run the first half of the vertical-blank latches.
inline void ppu_advance_dot(CycPpu &p, bool pal, unsigned pre)
{
    ppu_env_zapper_dot();
    p.dot = (uint16_t)(p.dot + 1);
    if (p.dot > 340) {
        p.dot = 0;
        if (p.scanline == 240 && ppu_env_extra_line() < ppu_env_extra_scanlines()) {
            ppu_env_set_extra(1, ppu_env_extra_line() + 1);
        } else {
            ppu_env_set_extra(0, 0);
            p.scanline = p.scanline >= pre ? 0 : (uint16_t)(p.scanline + 1);
            if ((int32_t)p.scanline == ppu_env_line_callback_scanline())
                ppu_env_line_reached();
        }
    }
    if (p.scanline == 241) {
        if (p.dot == 0)
            p.vblank_pending = 1;
        else if (p.dot == 1)
            ppu_env_frame_done();
    }
    if (p.dot == 340 && p.scanline == (pal ? 310 : 260))
        p.odd_frame ^= 1;
    if (p.dot == 1 && p.scanline == pre) {
        p.vblank = p.s0hit = p.s0hit_late = p.overflow = 0;
        p.can_s0hit = 1;
    }

    p.vset_latch1 = !p.vset;
    if (p.vset && !p.vset_latch2)
        p.vblank = 1;
    if (p.read2002) {
        p.read2002 = 0;
        p.vblank = 0;
    }
    p.overflow_late = p.overflow;
}

// The sprite side of a PAL OAM-refresh line's dot: the clear and the
// evaluation as on a row, then OAM's address held at 0 through dot 320.
inline void ppu_refresh_sprite_step(CycPpu &p, unsigned dot)
{
    if (dot <= 64)
        cyc_ppu_sprite_clear(0);
    else if (dot <= 256)
        cyc_ppu_sprite_evaluate(0);
    else if (dot <= 320)
        p.oam_addr = 0;
}

// Cycles of credit from the current one whose catch-up runs at most d first
// half-dots: three a cycle (NTSC); PAL one at each of the cycles' ticks 1-16
// where phase + tick is a multiple of 5 (16 in 5 cycles).
inline uint32_t ppu_cycles_for_dots(uint32_t d)
{
    if (!ppu_pal())
        return d / 3;
    return (5 * d + 4 - ppu_env_phase()) / 16;
}

// The CPU cycle of the current fetch, as the board's PPU-bus watch sees it.
inline uint64_t ppu_fetch_cycle()
{
    return ppu_env_cpu_cycles() + cyc_ppu_sched.cycles_ahead;
}

// Writes whose step of v is still ahead, at most: the one the port may be
// running, the waiting one and those queued behind it.
inline unsigned ppu_port_steps_ahead()
{
    return 2u + cyc_ppu_sched.port_queued;
}

// Rendering off, the data port moves the bus only to v and v's steps (a read
// and the write chains: at most ppu_port_steps_ahead()). A board that
// watches the bus sees nothing of them when it follows A12's level alone, or
// counts its rises and has seen A12 at that level, and none of them moves
// A12.
inline bool ppu_port_moves_watched_bus(const CycPpu &p)
{
    if (!ppu_env_watches_ppu_bus())
        return false;
    const unsigned a12 = p.v & 0x1000, step = p.inc32 ? 32u : 1u;
    if (!ppu_env_board(CYC_BOARD_A12_LEVEL) && !(ppu_env_board(CYC_BOARD_A12_FILTER) && ppu_env_watch_a12_is(a12)))
        return true;
    // Fewer steps than 4096 cross A12 at most once: the ends tell.
    const unsigned last = (p.v + ppu_port_steps_ahead() * step) & 0x7FFF;
    return (p.vbus & 0x1000) != a12 || (last & 0x1000) != a12 || last < (p.v & 0x7FFF);
}

// The three-dot colour pipeline (and the background layer's history) moves one
// step at every first half-dot.
inline void ppu_shift_colour_pipeline(CycPpu &p)
{
    p.color[3] = p.color[2];
    p.color[2] = p.color[1];
    p.color[1] = p.color[0];
    if (ppu_env_bg_layer_on()) {
        uint8_t *history = ppu_env_bg_history();
        history[3] = history[2];
        history[2] = history[1];
        history[1] = history[0];
    }
}

// At each first half-dot: the count of those rendering has been on for (up
// to 5); with rendering off, the address bus follows v.
inline void ppu_count_rendering(CycPpu &p)
{
    if (ppu_rendering()) {
        if (p.render_count < 5)
            p.render_count++;
    } else {
        p.render_count = 0;
        p.vbus = p.v;
    }
}

// Start of a render-path first half-dot on a steady row, up to the colour
// pipeline: dot advance, strobes, OAM latch and the sprite step. Returns the
// new dot. Without SPR the sprite side (overflow_late, the OAM latches,
// oam2_reset and the sprite step) is left out: ppu_sprite_row_steps ran it
// ahead.
// The dot advance and strobes alone (the port's first half included).
template <bool SPR = true> inline unsigned ppu_render_first_strobes(CycPpu &p)
{
    ppu_env_zapper_dot();
    const unsigned dot = (unsigned)p.dot + 1;
    p.dot = (uint16_t)dot;
    if constexpr (SPR)
        p.overflow_late = p.overflow;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = !(dot & 1);
    p.ale = dot & 1;
    if (ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        cyc_ppu_port_first_half();
    p.copy_v = 0;
    return dot;
}

template <bool SPR = true> inline unsigned ppu_render_first_start(CycPpu &p)
{
    const unsigned dot = ppu_render_first_strobes<SPR>(p);
    if constexpr (SPR) {
        p.oam_latch = p.oam_buffer;
        if (p.oam2_reset)
            p.oam2_reset--;
        cyc_ppu_sprite_step();
        if (dot == 63)
            p.oam2_reset = 3;
    }
    ppu_shift_colour_pipeline(p);
    return dot;
}

// Secondary OAM's address steps up to its end, then stays on its first byte.
inline void ppu_oam2_step_unless_full(CycPpu &p)
{
    if (!p.oam2_full && ++p.oam2_addr == 32) {
        p.oam2_addr = 0;
        p.oam2_full = 1;
    }
}

// The secondary-OAM clear at dot 2-64 of a steady row (sprite logic on, no
// OAM corruption pending): an odd dot reads $FF, an even dot stores the byte
// read and steps the address up to the end.
inline void ppu_oam2_clear_dot(CycPpu &p, unsigned dot)
{
    if (dot & 1) {
        p.oam_buffer_in = 0xFF;
    } else {
        p.oam2[p.oam2_addr] = p.oam_buffer;
        ppu_oam2_step_unless_full(p);
    }
}

// The board's PPU-bus watch has something to tell on background fetches:
// with the background at $0000 every fetch has A12 low.
inline bool ppu_background_watched(const CycPpu &p, bool watch)
{
    return watch && !(p.bg_table == 0 && ppu_env_bus_watch_idle_a12_low());
}

// Boards whose pattern and nametable reads are plain memory: no fetch hook,
// no mapping of their own, no CHR latch or protection on the read.
inline bool ppu_plain_board()
{
    return ppu_env_plain_reads() && !ppu_env_board(CYC_BOARD_CHR_MAP | CYC_BOARD_NAMETABLE_MAP) &&
           !ppu_env_four_screen() && !ppu_env_ciram_mask();
}

// A plain board's nametable page (0 or $400 into the nametable RAM) of a bus
// address.
inline unsigned ppu_plain_nametable_page(unsigned address)
{
    switch (ppu_env_mirroring()) {
    case 0: return (address >> 1) & 0x400;
    case 1: return address & 0x400;
    case 2: return 0;
    default: return 0x400;
    }
}

// A plain board's nametable byte and pattern byte of a bus address.
inline uint8_t ppu_plain_nametable_read(const CycPpu &p, unsigned address)
{
    return p.nametable[(address & 0x3FF) | ppu_plain_nametable_page(address)];
}

inline uint8_t ppu_plain_pattern_read(unsigned address)
{
    const unsigned a = address & 0x1FFF;
    uint32_t off = (uint32_t)ppu_env_chr_off(a >> 10) | (a & 0x3FF);
    const uint32_t size = ppu_env_chr_size();
    if (ppu_env_chr_is_ram() && size && off >= size)
        off %= size;
    return ppu_env_chr_data()[off];
}

// A pattern fetch left pending (MMC2's latch) switches at the next first
// half-dot with rd low; a rendering fetch's read always has one before it,
// so the paths that run fetches in bulk take the switch just before the read.
inline void ppu_pattern_latch_settle()
{
    if (ppu_env_pattern_pending())
        ppu_env_chr_latch_update(0);
}

// The read strobe low at a first half-dot of a path that leaves the port
// alone: a port watch ends the fetch it marked, as the port's first half
// has it.
inline void ppu_port_watch_low()
{
    if (ppu_env_board(CYC_BOARD_PORT_WATCH))
        ppu_env_chr_latch_update(0);
}

// A board whose reads are plain memory but for the pattern fetches it
// latches on (ppu_env_pattern_watches, the switch made at the next first
// half-dot with rd low): fetches that hit none of them read plainly.
inline bool ppu_latch_board()
{
    return ppu_env_pattern_watches().count && !ppu_env_has_fetch_hook() &&
           !ppu_env_board(CYC_BOARD_CHR_MAP | CYC_BOARD_NAMETABLE_MAP) && !ppu_env_four_screen() &&
           !ppu_env_ciram_mask();
}

// Around whole tiles a latching board fetches plainly (none of their pattern
// fetches hits a watched address): the pending switch is made before their
// first read, and their last pattern read is left pending as its read on the
// general path leaves it.
inline void ppu_latch_plain_begin()
{
    ppu_pattern_latch_settle();
}
inline void ppu_latch_plain_end(const CycPpu &p)
{
    ppu_env_pattern_fetched(p.par_chr & 0x1FFF);
}

// A fetch's read (rd set, wr clear): cyc_ppu_bus_access, inlined for a plain
// board.
template <bool PLAIN> inline uint8_t ppu_fetch_read(CycPpu &p)
{
    if constexpr (!PLAIN) {
        ppu_pattern_latch_settle();
        return cyc_ppu_bus_access();
    } else {
        const unsigned bus = (p.vbus & 0xFF00) | p.octal_latch;
        const uint8_t result = (bus & 0x2000) ? ppu_plain_nametable_read(p, bus) : ppu_plain_pattern_read(bus);
        p.vbus = (uint16_t)((bus & 0xFF00) | result);
        return result;
    }
}

// The background fetch of fetch step STEP ((dot - 1) & 7) with the strobes
// of a rendered line: rd on the odd steps, ale on the even ones.
template <unsigned STEP, bool PLAIN> [[gnu::always_inline]] inline void ppu_fetch_step(CycPpu &p)
{
    const unsigned v = p.v;
    if constexpr (STEP == 0) {
        p.vbus = (uint16_t)(0x2000 | (v & 0x0FFF));
    } else if constexpr (STEP == 2) {
        p.vbus = (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    } else if constexpr (STEP == 4 || STEP == 6) {
        p.par_chr = (uint16_t)((p.bg_table << 12) | (p.par_chr & 0x0FF8) | ((v >> 12) & 7));
        if constexpr (STEP == 4)
            p.par_chr &= 0x1FF7;
        else
            p.par_chr |= 8;
        p.vbus = p.par_chr;
    } else {
        unsigned high;
        if constexpr (STEP == 1)
            high = 0x2000 | (v & 0x0F00);
        else if constexpr (STEP == 3)
            high = (0x23 | ((v >> 8) & 0x0C)) << 8;
        else
            high = p.par_chr & 0xFF00;
        p.vbus = (uint16_t)(high | p.octal_latch);
        p.fetch_data = ppu_fetch_read<PLAIN>(p);
        p.commit |= (uint8_t)(1u << (STEP >> 1));
    }
    if constexpr ((STEP & 1) == 0)
        p.octal_latch = p.vbus & 0xFF;
}

// The fetch step of a rendered dot (1-256 or 321-336).
template <bool PLAIN> [[gnu::always_inline]] inline void ppu_fetch_step_at(CycPpu &p, unsigned dot)
{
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
}

// The latches a run of fetch-only edge dots of a steady row leaves: the
// strobes at rest, the vertical-blank latches of a row (vset and
// vblank_pending clear) and the sprite-0 hit stages run out.
inline void ppu_edge_settle_latches(CycPpu &p)
{
    p.ale = 0;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.copy_v = 0;
    p.overflow_late = p.overflow;
    p.vset_latch1 = 1;
    p.vset_latch2 = 0;
    if (p.s0hit_pending1 | p.s0hit_pending2)
        p.s0hit = 1;
    p.s0hit_pending1 = p.s0hit_pending2 = 0;
    p.s0hit_late = p.s0hit;
}

// The sprite slots after d sprite shifts with rendering on and no skipped
// dot: a slot counts its X down to 0, then shifts its pattern bytes (8 or
// more shifts clear them).
inline void ppu_sprite_shift_dots(CycPpu &p, unsigned d)
{
    for (unsigned k = 0; k < 8; k++) {
        const unsigned x = p.spr_x[k];
        if (x >= d) {
            p.spr_x[k] = (uint8_t)(x - d);
            continue;
        }
        const unsigned run = d - x;
        const unsigned shift = run < 8 ? run : 8;
        p.spr_x[k] = 0;
        p.spr_lo[k] = (uint8_t)(p.spr_lo[k] << shift);
        p.spr_hi[k] = (uint8_t)(p.spr_hi[k] << shift);
    }
}

// The colour pipeline after three or more first half-dots without a pixel.
inline void ppu_flush_colour_pipeline(CycPpu &p)
{
    p.color[1] = p.color[2] = p.color[3] = p.color[0];
    if (ppu_env_bg_layer_on()) {
        uint8_t *history = ppu_env_bg_history();
        history[1] = history[2] = history[3] = history[0];
    }
}

// d dots of the open-bus decay: the clock runs only while a bit is set, and
// bits expire at their deadlines as single dots would clear them.
inline void ppu_io_decay_span(CycPpu &p, uint64_t d)
{
    while (d && p.io_bus) {
        uint64_t step = p.io_decay_next - p.io_decay_clock;
        if (step > d) {
            p.io_decay_clock += d;
            return;
        }
        p.io_decay_clock = p.io_decay_next;
        d -= step;
        ppu_io_decay_expire();
    }
}

// The commit of the fetches marked in commit (cyc_ppu_commit_fetch).
inline void ppu_commit_fetch(CycPpu &p)
{
    const unsigned c = p.commit;
    if (c & 1) {
        unsigned tile = (p.dot >= 256 && p.dot <= 320) ? p.load_tile : (p.vbus & 0xFF);
        p.par_chr = (uint16_t)((p.par_chr & 0x100F) | (tile << 4));
    }
    if (c & 2) {
        unsigned s = ((p.v & 0x40) ? 4 : 0) + ((p.v & 0x02) ? 2 : 0);
        p.attribute = (p.fetch_data >> s) & 3;
    }
    if (c & 4)
        p.lo_plane = p.fetch_data;
    if (c & 8) {
        p.hi_plane = p.fetch_data;
        p.bg_lo = (uint16_t)((p.bg_lo & 0xFF00) | p.lo_plane);
        p.bg_hi = (uint16_t)((p.bg_hi & 0xFF00) | p.fetch_data);
        p.attr_latch = p.attribute;
        ppu_step_coarse_x();
    }
    p.commit = 0;
}

// Second half-dot pieces shared by the general, render and blank paths.
// The four shifters (bg_lo, bg_hi, attr_lo, attr_hi, in that order) as the
// 16-bit lanes of one word: a 1 enters the high plane, the attribute latch's
// bits the attribute shifters.
inline void ppu_shift_background(CycPpu &p)
{
    static_assert(offsetof(CycPpu, attr_hi) == offsetof(CycPpu, bg_lo) + 6);
    uint64_t w;
    std::memcpy(&w, &p.bg_lo, 8);
    const uint64_t a = p.attr_latch;
    w = ((w << 1) & 0xFFFEFFFEFFFEFFFEull) | (1ull << 16) | ((a & 1) << 32) | ((a & 2) << 47);
    std::memcpy(&p.bg_lo, &w, 8);
}

inline void ppu_oam2_reset_countdown(CycPpu &p)
{
    if (p.oam2_reset && --p.oam2_reset == 0) {
        p.oam2_addr = 0;
        p.oam2_full = 0;
    }
}

// Vertical-blank latches of the second half-dot and the sprite-0 hit stages.
// A hit raised by the pixel step of dot D is in s0hit from the second half
// of dot D + 1, and $2002 reads it there: no later than the overflow flag of
// an evaluation at dot D + 1, at every alignment.
inline void ppu_second_half_latches(CycPpu &p)
{
    p.vset = p.vblank_pending;
    p.vblank_pending = 0;
    p.vset_latch2 = !p.vset_latch1;
    if (p.s0hit_pending2) {
        p.s0hit_pending2 = 0;
        p.s0hit = 1;
    }
    p.s0hit_late = p.s0hit;
    if (p.s0hit_pending1) {
        p.s0hit_pending1 = 0;
        p.s0hit_pending2 = 1;
    }
}

// Render-path second half-dot of a steady row; without SPR the sprite side
// (the oam2_reset countdown and the OAM buffer) is left out.
template <bool SPR = true> inline void ppu_render_second(CycPpu &p)
{
    ppu_shift_background(p);
    if constexpr (SPR)
        ppu_oam2_reset_countdown(p);
    if (p.commit)
        ppu_commit_fetch(p);
    if constexpr (SPR)
        p.oam_buffer = p.oam_buffer_in;
    // vblank_pending is never set on a steady row.
    ppu_second_half_latches(p);
    p.ale = 0;
    p.wr = 0;
}

// The sprite side of the next d dots of a steady visible row (ending by dot
// 256) in tick order, run ahead of their background and pixel steps, which
// read none of it; lead: the dots start with the current dot's second half.
// False, with nothing done, where the evaluation is not the plain one (an
// OAM corruption pending or in progress).
bool ppu_sprite_row_steps(unsigned d, bool lead);

// Of OAM's entries from entry e (0-63) on, those whose Y puts line (0-239)
// in their h rows; of its bytes from address a on, those whose value does.
unsigned ppu_oam_entries_in_range(const uint8_t *oam, unsigned line, unsigned h, unsigned e);
unsigned ppu_oam_bytes_in_range(const uint8_t *oam, unsigned line, unsigned h, unsigned a);

// Dots dot + 1 to dot + k (ending by dot 256) of a PAL refresh line with no
// OAM corruption pending, each with its half-dots' OAM latches (`oam_latch`
// before the sprite step, `oam_buffer` after it) and `overflow_late`.
// Returns the dots run; the run stops at the evaluation unless it starts
// from a full secondary OAM.
unsigned ppu_refresh_sprite_run(CycPpu &p, unsigned k);
// The first of the next n steps (from entry addr >> 2, n at most to the
// wrap) of a refresh line's overflow search from addr whose byte puts a
// sprite of height h on the line, or n where none does.
unsigned ppu_refresh_search_hit(const uint8_t *oam, unsigned line, unsigned h, uint8_t addr, unsigned n);
