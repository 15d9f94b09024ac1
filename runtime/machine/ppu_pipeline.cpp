// The PPU dot pipeline: frame timing and events, background fetches and
// shifters, the pixel step, the three-dot colour pipeline and picture output.
#include <cstring>

#include "ppu_internal.h"

uint8_t cyc_bg_layer_history[4];

static void palette_corruption(unsigned k);
static inline bool output_dot(unsigned dot);
static inline void output_pixel(CycPpu &p);

void cyc_ppu_half_dot_first_general()
{
    CycPpu &p = cyc_ppu;
    const bool pal = ppu_pal();
    const unsigned pre = pal ? 311 : 261;

    if (p.w2005_delay)
        ppu_delay_2005();

    // Address steps of rendering, at the dot before the advance.
    const unsigned n = p.dot;
    const bool rendering = ppu_rendering();
    if (rendering && p.render_count && (p.scanline <= 239 || p.scanline == pre)) {
        if (n == 256)
            cyc_ppu_increment_y();
        else if (n == 257)
            p.v = (uint16_t)((p.v & 0x7BE0) | (p.t & 0x041F));
        else if (n >= 280 && n <= 304 && p.scanline == pre)
            p.v = (uint16_t)((p.v & 0x041F) | (p.t & 0x7BE0));
    }

    ppu_advance_dot(p, pal, pre);

    // Odd-frame skip of dot 0 on line 0. The console skips when a $2001 write
    // that switches rendering on lands before dot 338 of the pre-render line
    // (one that switches it off, after dot 337), at every alignment: the
    // switches take two first half-dots, so that is rendering as it stood at
    // the first half-dot of dot 340 (render_count is non-zero exactly then).
    if (!pal && p.scanline == 0) {
        if (p.dot == 0 && p.odd_frame && p.render_count) {
            p.dot = 1;
            p.skipped_dot = 1;
        } else if (p.dot == 2) {
            p.skipped_dot = 0;
        }
    }

    const unsigned dot = p.dot;
    const unsigned line = p.scanline;
    const bool visible = line <= 239;
    const bool render_line = visible || line == pre;
    if (visible && dot == 1)
        ppu_write_line_log();

    const unsigned align = ppu_env_align();
    if (align != 1) {
        p.eval_bg = p.show_bg;
        p.eval_spr = p.show_spr;
    }

    // Rendering strobes.
    if (!rendering || (line >= 240 && line < pre)) {
        p.blnk_latch = 1;
        p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
        p.rd = 0;
        p.ale = 0;
    } else {
        p.blnk_latch = 0;
        p.pal_enable = 0;
        p.rd = !(dot & 1);
        p.ale = dot & 1;
    }

    if (!cyc_ppu_sched.port_idle || ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        cyc_ppu_port_first_half();

    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;

    if (p.w2006_delay)
        ppu_delay_2006();

    if (p.oam2_reset)
        p.oam2_reset--;

    if (render_line) {
        cyc_ppu_sprite_step();
        if (ppu_sprite_logic() && (dot == 63 || dot == 255 || dot == 339))
            p.oam2_reset = 3;
    } else if (pal && line >= 265 && line <= 310) {
        ppu_refresh_sprite_step(p, dot);
    }

    if (align == 1) {
        p.eval_bg = p.show_bg;
        p.eval_spr = p.show_spr;
    }

    ppu_count_rendering(p);

    if (p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay)
        ppu_delay_2001();

    ppu_shift_colour_pipeline(p);

    // Fetches and pixels.
    if (render_line) {
        if ((dot >= 1 && dot <= 256) || (dot >= 321 && dot <= 336)) {
            if (ppu_sprite_logic())
                cyc_ppu_background_fetch();
            if (dot <= 256) {
                if (visible)
                    cyc_ppu_pixel();
                cyc_ppu_sprite_shift();
            }
        }
    }
    if ((render_line && (dot == 0 || dot >= 337)) || (line == 240 && dot == 0)) {
        if (ppu_sprite_logic())
            ppu_line_end_fetch(p, dot, line != pre);
    }

    if (visible && output_dot(dot))
        output_pixel(p);

    if (p.pd_rb && !cyc_ppu_sched.port_idle)
        cyc_ppu_port_buffer_load();
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();

    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

void cyc_ppu_half_dot_second_general()
{
    CycPpu &p = cyc_ppu;
    const unsigned pre = ppu_prerender_line();
    const unsigned dot = p.dot;
    const bool render_line = p.scanline <= 239 || p.scanline == pre;

    if (render_line && ppu_rendering() && ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336))) {
        ppu_shift_background(p);
    }

    ppu_oam2_reset_countdown(p);

    if (p.commit)
        ppu_commit_fetch(p);

    if (ppu_sprite_logic() || ppu_refresh_line() || ppu_rendering())
        p.oam_buffer = p.oam_buffer_in;

    ppu_second_half_latches(p);

    if (cyc_ppu_sched.port_idle) {
        p.ale = 0;
        p.wr = 0;
    } else {
        cyc_ppu_port_second_half();
    }
}

// Background pattern address: the table, the tile latched in par_chr and fine Y.
static inline void bg_pattern_address(CycPpu &p)
{
    p.par_chr = (uint16_t)((p.bg_table << 12) | (p.par_chr & 0x0FF8) | ((p.v >> 12) & 7));
}

// Eight steps per tile: an even step puts an address on the bus, the odd step
// after it reads the byte and marks it for the commit (bit step / 2).
void cyc_ppu_background_fetch()
{
    CycPpu &p = cyc_ppu;
    if (p.ale && p.rd)
        p.octal_latch = p.vbus & 0xFF;
    const unsigned dot = p.dot;
    const unsigned v = p.v;
    const unsigned step = (dot - 257 < 64) ? 1 : ((dot - 1) & 7);
    if (step & 1) {
        unsigned high;
        if (step == 1)
            high = 0x2000 | (v & 0x0F00);
        else if (step == 3)
            high = (0x23 | ((v >> 8) & 0x0C)) << 8;
        else
            high = p.par_chr & 0xFF00;
        p.vbus = (uint16_t)(high | p.octal_latch);
        p.fetch_data = cyc_ppu_bus_access();
        p.commit |= (uint8_t)(1u << (step >> 1));
    } else if (step == 0) {
        p.vbus = (uint16_t)(0x2000 | (v & 0x0FFF));
    } else if (step == 2) {
        p.vbus = (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    } else {
        // Steps 4 and 6 fall on dots below 256 or above 320: the background table.
        bg_pattern_address(p);
        if (step == 4)
            p.par_chr &= 0x1FF7;
        else
            p.par_chr |= 8;
        p.vbus = p.par_chr;
    }
    if (p.ale && !p.rd)
        p.octal_latch = p.vbus & 0xFF;
}

void cyc_ppu_pattern_address()
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
    if (dot < 256 || dot > 320) {
        bg_pattern_address(p);
        return;
    }
    ppu_sprite_pattern_address(p);
}

void cyc_ppu_commit_fetch()
{
    ppu_commit_fetch(cyc_ppu);
}

void cyc_ppu_pixel()
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
    const unsigned x = dot - 1;
    unsigned bg = 0;
    bool opaque = false;
    if (p.show_bg && (dot > 8 || p.show_bg8)) {
        unsigned shift = 15 - p.fine_x;
        unsigned px = ((p.bg_hi >> shift) & 1) * 2 + ((p.bg_lo >> shift) & 1);
        if (px) {
            unsigned ashift = 7 - p.fine_x;
            unsigned a = ((p.attr_hi >> ashift) & 1) * 2 + ((p.attr_lo >> ashift) & 1);
            bg = a * 4 + px;
            opaque = true;
        }
    }
    cyc_ppu_bg_mask[p.scanline * 256 + x] = opaque;

    unsigned index = bg;
    if (p.show_spr && (dot > 8 || p.show_spr8)) {
        // One bit 7 per slot: the slot's top pattern bits are non-zero and its
        // X counter is 0 (not looked at while skipped_dot is set).
        uint64_t lo, hi, xs;
        std::memcpy(&lo, p.spr_lo, 8);
        std::memcpy(&hi, p.spr_hi, 8);
        std::memcpy(&xs, p.spr_x, 8);
        const uint64_t high = 0x8080808080808080ull;
        uint64_t x_zero = p.skipped_dot ? high : ~(((xs & ~high) + ~high) | xs) & high;
        uint64_t slots = (lo | hi) & high & x_zero;
        if (slots) {
            unsigned i = (unsigned)__builtin_ctzll(slots) >> 3;
            unsigned px = ((p.spr_hi[i] >> 7) & 1) * 2 + ((p.spr_lo[i] >> 7) & 1);
            if (i == 0 && p.can_s0hit && p.cur_has_s0 && p.show_bg && opaque && dot <= 255 &&
                (p.show_spr8 || dot > 8)) {
                p.s0hit_pending1 = 1;
                p.can_s0hit = 0;
            }
            if (!opaque || !(p.spr_attr[i] & 0x20))
                index = 0x10 | ((p.spr_attr[i] & 3) << 2) | px;
        }
    }
    if (!p.show_bg && !p.show_spr)
        index = (p.v & 0x3F00) == 0x3F00 ? ppu_palette_index(p.v) : 0;

    if (p.palc_disabled || p.palc_v_left) {
        p.palc_disabled = 0;
        p.palc_v_left = 0;
        if (ppu_env_align() == 2)
            palette_corruption((p.show_bg || p.show_spr) ? (index & 3) : 0);
    }
    p.color[0] = p.palette[index] & 0x3F;
    if (ppu_env_bg_layer_on())
        ppu_env_bg_history()[0] = ppu_rendering() ? (p.palette[bg & 0x0F] & 0x3F) : p.color[0];
}

// The eight slots at once, one byte each: a slot whose X counter is 0 shifts
// its pattern bytes left, any other counts X down.
void cyc_ppu_sprite_shift()
{
    CycPpu &p = cyc_ppu;
    uint64_t lo, hi, xs;
    std::memcpy(&lo, p.spr_lo, 8);
    std::memcpy(&hi, p.spr_hi, 8);
    std::memcpy(&xs, p.spr_x, 8);
    if (!(lo | hi | xs))
        return;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t ones = 0x0101010101010101ull;
    // 1 in each byte whose X counter is non-zero.
    const uint64_t x_nonzero = ((((xs & low7) + low7) | xs) >> 7) & ones;
    if (ppu_rendering()) {
        // While the dot is skipped every slot shifts.
        const uint64_t hold = p.skipped_dot ? 0 : x_nonzero * 0xFF;
        const uint64_t top = 0xFEFEFEFEFEFEFEFEull;
        lo = (((lo << 1) & top) & ~hold) | (lo & hold);
        hi = (((hi << 1) & top) & ~hold) | (hi & hold);
        std::memcpy(p.spr_lo, &lo, 8);
        std::memcpy(p.spr_hi, &hi, 8);
        if (p.skipped_dot)
            return;
    } else if (p.skipped_dot) {
        return;
    }
    xs -= x_nonzero;
    std::memcpy(p.spr_x, &xs, 8);
}

// ---- render path --------------------------------------------------------------
//
// A first half-dot of a steady visible row (dots 9-253): rendering on with
// the switches taken over, the port at rest, no register effect pending, no
// skipped dot, no palette corruption. The fetch step is fixed per dot; the
// pixel, sprite shift and output steps are those of the general path with
// what such a row fixes left out.

// A render cycle's sprite slots where none can show in its dots: each slot's
// X counter is 3 or more, or 0 with nothing left in its pattern bytes. Their
// steps then only count the waiting counters down; sprites_quiet_step runs
// them for n dots.
static inline bool sprites_quiet(const CycPpu &p)
{
    uint64_t lo, hi, xs;
    std::memcpy(&lo, p.spr_lo, 8);
    std::memcpy(&hi, p.spr_hi, 8);
    std::memcpy(&xs, p.spr_x, 8);
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t high = 0x8080808080808080ull;
    const uint64_t waiting = xs & 0xFCFCFCFCFCFCFCFCull;
    const uint64_t live = xs | lo | hi;
    const uint64_t w = (((waiting & low7) + low7) | waiting) & high;
    const uint64_t l = (((live & low7) + low7) | live) & high;
    return (w | (~l & high)) == high;
}

static inline void sprites_quiet_step(CycPpu &p, unsigned n)
{
    uint64_t xs;
    std::memcpy(&xs, p.spr_x, 8);
    const uint64_t w = xs & 0xFCFCFCFCFCFCFCFCull;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t waiting = ((((w & low7) + low7) | w) >> 7) & 0x0101010101010101ull;
    xs -= waiting * n;
    std::memcpy(p.spr_x, &xs, 8);
}

// The pixel and the sprite shifters' step of a render-path dot; BARE: no
// background layer; QUIET: the sprite slots as sprites_quiet found them, their
// steps left to the caller.
template <bool BARE, bool QUIET = false>
[[gnu::always_inline]] static inline void render_pixel_and_shift(CycPpu &p, unsigned dot)
{
    const unsigned x = dot - 1;
    unsigned bg = 0;
    bool opaque = false;
    if (p.show_bg) {
        const unsigned shift = 15 - p.fine_x;
        const unsigned px = ((p.bg_hi >> shift) & 1) * 2 + ((p.bg_lo >> shift) & 1);
        if (px) {
            const unsigned ashift = 7 - p.fine_x;
            const unsigned a = ((p.attr_hi >> ashift) & 1) * 2 + ((p.attr_lo >> ashift) & 1);
            bg = a * 4 + px;
            opaque = true;
        }
    }
    cyc_ppu_bg_mask[p.scanline * 256 + x] = opaque;

    unsigned index = bg;
    uint64_t lo, hi, xs;
    std::memcpy(&lo, p.spr_lo, 8);
    std::memcpy(&hi, p.spr_hi, 8);
    std::memcpy(&xs, p.spr_x, 8);
    if (!QUIET && (lo | hi | xs)) {
        const uint64_t high = 0x8080808080808080ull;
        if (p.show_spr) {
            const uint64_t x_zero = ~(((xs & ~high) + ~high) | xs) & high;
            const uint64_t slots = (lo | hi) & high & x_zero;
            if (slots) {
                const unsigned i = (unsigned)__builtin_ctzll(slots) >> 3;
                const unsigned px = ((p.spr_hi[i] >> 7) & 1) * 2 + ((p.spr_lo[i] >> 7) & 1);
                if (i == 0 && p.can_s0hit && p.cur_has_s0 && p.show_bg && opaque) {
                    p.s0hit_pending1 = 1;
                    p.can_s0hit = 0;
                }
                if (!opaque || !(p.spr_attr[i] & 0x20))
                    index = 0x10 | ((p.spr_attr[i] & 3) << 2) | px;
            }
        }
        // A slot whose X counter is 0 shifts its pattern bytes left, any
        // other counts X down.
        const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t ones = 0x0101010101010101ull;
        const uint64_t x_nonzero = ((((xs & low7) + low7) | xs) >> 7) & ones;
        const uint64_t hold = x_nonzero * 0xFF;
        const uint64_t top = 0xFEFEFEFEFEFEFEFEull;
        lo = (((lo << 1) & top) & ~hold) | (lo & hold);
        hi = (((hi << 1) & top) & ~hold) | (hi & hold);
        xs -= x_nonzero;
        std::memcpy(p.spr_lo, &lo, 8);
        std::memcpy(p.spr_hi, &hi, 8);
        std::memcpy(p.spr_x, &xs, 8);
    }
    p.color[0] = p.palette[index] & 0x3F;
    if (!BARE && ppu_env_bg_layer_on())
        ppu_env_bg_history()[0] = p.palette[bg & 0x0F] & 0x3F;
}

// The sprite side of a render-path half-dot: the OAM latches, oam2_reset and
// the sprite step. It neither reads nor feeds the background side.
[[gnu::always_inline]] static inline void render_sprite_first(CycPpu &p, unsigned dot)
{
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset)
        p.oam2_reset--;
    // The clear up to dot 64, then the evaluation, whose odd dots past 65
    // only read OAM.
    if (dot <= 64) {
        ppu_oam2_clear_dot(p, dot);
        if (dot == 63)
            p.oam2_reset = 3;
    } else if ((dot & 1) && dot != 65) {
        p.oam_buffer_in = p.oam[p.oam_addr];
    } else {
        cyc_ppu_sprite_evaluate(0);
    }
}

[[gnu::always_inline]] static inline void render_sprite_second(CycPpu &p)
{
    ppu_oam2_reset_countdown(p);
    p.oam_buffer = p.oam_buffer_in;
}

// The background side of a render-path first half-dot after the strobes: the
// colour pipeline, the fetch, the pixel and the output. BARE: inside a render
// cycle (ppu_render_cycle), which found no Zapper, no background layer and
// no pattern fetch pending, and gives the picture's grey mask and emphasis
// bits.
template <bool PLAIN, bool BARE, bool QUIET = false>
[[gnu::always_inline]] static inline void render_first(CycPpu &p, unsigned dot, unsigned grey, unsigned emphasis)
{
    if constexpr (BARE) {
        p.color[3] = p.color[2];
        p.color[2] = p.color[1];
        p.color[1] = p.color[0];
    } else {
        ppu_shift_colour_pipeline(p);
    }
    ppu_fetch_step_at<PLAIN>(p, dot);
    render_pixel_and_shift<BARE, QUIET>(p, dot);
    if constexpr (BARE)
        cyc_ppu_picture[p.scanline * 256 + dot - 4] = (uint16_t)((p.color[3] & grey) | emphasis);
    else
        output_pixel(p);
}

template <bool PLAIN, bool QUIET = false>
static inline void cycle_first(CycPpu &p, unsigned dot, unsigned grey, unsigned emphasis, bool watch, bool level,
                               uint64_t cycle);

template <bool PLAIN> void ppu_render_first_dot()
{
    CycPpu &p = cyc_ppu;
    if (ppu_render_bare()) {
        const unsigned dot = (unsigned)p.dot + 1;
        p.overflow_late = p.overflow;
        p.dot = (uint16_t)dot;
        render_sprite_first(p, dot);
        const bool watch = ppu_env_watches_ppu_bus();
        cycle_first<PLAIN>(p, dot, p.greyscale ? 0x30u : 0x3Fu, ppu_picture_emphasis(p) << 6, watch,
                           ppu_env_bus_watch_level(), watch ? ppu_fetch_cycle() : 0);
        if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
            ppu_io_decay_expire();
        return;
    }
    const unsigned dot = ppu_render_first_strobes(p);
    render_sprite_first(p, dot);
    render_first<PLAIN, false>(p, dot, 0, 0);
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

template void ppu_render_first_dot<false>();
template void ppu_render_first_dot<true>();

// The background side of a render cycle's half-dots: ppu_render_first_strobes
// without what the cycle ruled out (the port watch stays for a pattern fetch
// pending from a fetch of the cycle), and ppu_render_second without its
// sprite side.
template <bool PLAIN, bool QUIET>
[[gnu::always_inline]] inline void cycle_first(CycPpu &p, unsigned dot, unsigned grey, unsigned emphasis, bool watch,
                                               bool level, uint64_t cycle)
{
    p.dot = (uint16_t)dot;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = !(dot & 1);
    p.ale = dot & 1;
    // A board's fetch may leave a pattern fetch pending (MMC2's latch), which
    // the port's first half takes on; a port watch sees the strobe there.
    if (!PLAIN && (ppu_env_pattern_pending() || ppu_env_board(CYC_BOARD_PORT_WATCH)))
        cyc_ppu_port_first_half();
    p.copy_v = 0;
    render_first<PLAIN, true, QUIET>(p, dot, grey, emphasis);
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, cycle, level);
}

[[gnu::always_inline]] static inline void cycle_second(CycPpu &p)
{
    ppu_shift_background(p);
    if (p.commit)
        ppu_commit_fetch(p);
    ppu_second_half_latches(p);
    p.ale = 0;
    p.wr = 0;
}

// Ticks 1-11 of an NTSC CPU cycle on a steady row (the render state, dots up
// to 252), inputs() at tick 4 (the NMI sample and the IRQ line update). The
// sprite side of all its half-dots runs first, in their order (the inputs
// read none of it); then the background side in tick order. What no half-dot
// of the cycle can change is read once: the picture switches, the bus watch
// and its cycle; the open-bus decay reads nothing else and runs for the
// cycle's first half-dots at the end. Align 0 ends on a second half-dot, 1
// and 2 on a first (tick 0 runs the half-dot after).
template <bool PLAIN, int ALIGN, bool QUIET> static unsigned render_cycle(CycPpu &p, void (*inputs)())
{
    constexpr unsigned firsts = ALIGN == 0 ? 2 : 3;
    const unsigned dot = p.dot;
    if constexpr (ALIGN <= 1)
        render_sprite_second(p);
    for (unsigned k = 1; k <= firsts; k++) {
        p.overflow_late = p.overflow;
        p.dot = (uint16_t)(dot + k); // the evaluation reads it
        render_sprite_first(p, dot + k);
        if (k < firsts || ALIGN == 0 || ALIGN == 3)
            render_sprite_second(p);
    }
    p.dot = (uint16_t)dot;

    const unsigned grey = p.greyscale ? 0x30u : 0x3Fu;
    const unsigned emphasis = ppu_picture_emphasis(p) << 6;
    const bool watch = ppu_env_watches_ppu_bus();
    const bool level = ppu_env_bus_watch_level();
    const uint64_t cycle = watch ? ppu_fetch_cycle() : 0;
    if constexpr (ALIGN <= 1)
        cycle_second(p);
    if constexpr (ALIGN == 0)
        inputs();
    cycle_first<PLAIN, QUIET>(p, dot + 1, grey, emphasis, watch, level, cycle);
    if constexpr (ALIGN == 1 || ALIGN == 2)
        inputs();
    cycle_second(p);
    if constexpr (ALIGN == 3)
        inputs();
    cycle_first<PLAIN, QUIET>(p, dot + 2, grey, emphasis, watch, level, cycle);
    cycle_second(p);
    if constexpr (firsts == 3)
        cycle_first<PLAIN, QUIET>(p, dot + 3, grey, emphasis, watch, level, cycle);
    if constexpr (ALIGN == 3)
        cycle_second(p);
    if constexpr (QUIET)
        sprites_quiet_step(p, firsts);
    if (p.io_bus)
        ppu_io_decay_span(p, firsts);
    return firsts;
}

template <bool PLAIN, int ALIGN> static unsigned render_cycle(CycPpu &p, void (*inputs)())
{
    return sprites_quiet(p) ? render_cycle<PLAIN, ALIGN, true>(p, inputs) : render_cycle<PLAIN, ALIGN, false>(p, inputs);
}

template <bool PLAIN> unsigned ppu_render_cycle(int align, void (*inputs)())
{
    CycPpu &p = cyc_ppu;
    switch (align) {
    case 0: return render_cycle<PLAIN, 0>(p, inputs);
    case 1: return render_cycle<PLAIN, 1>(p, inputs);
    case 2: return render_cycle<PLAIN, 2>(p, inputs);
    default: return render_cycle<PLAIN, 3>(p, inputs);
    }
}

template unsigned ppu_render_cycle<false>(int, void (*)());
template unsigned ppu_render_cycle<true>(int, void (*)());

// The colour three dots behind the pixel step reaches the picture: dots 4-259.
static inline bool output_dot(unsigned dot)
{
    return dot - 4 <= 255;
}

static inline void output_pixel(CycPpu &p)
{
    const unsigned x = p.dot - 4u;
    const uint16_t pixel = ppu_picture_cell(p, p.color[3]);
    cyc_ppu_picture[p.scanline * 256 + x] = pixel;
    if (ppu_env_bg_layer_on())
        ppu_env_bg_layer_put(p.scanline * 256 + x, (uint8_t)(pixel >> 6), p.greyscale != 0);
    ppu_env_zapper_pixel((int)x, (int)p.scanline, pixel);
}

void cyc_ppu_output_pixel()
{
    CycPpu &p = cyc_ppu;
    if (output_dot(p.dot))
        output_pixel(p);
}

// Palette RAM damage when rendering is switched off, or v leaves the palette
// range, mid-line at alignment 2. k is the pixel's pattern value, X = v & 15.
static void palette_corruption(unsigned k)
{
    uint8_t *pal = cyc_ppu.palette;
    uint8_t P[16];
    std::memcpy(P, pal, 16);
    const unsigned X = cyc_ppu.v & 0x0F;
    const uint8_t Q = k == 1 ? P[13] : k == 2 ? P[14] : P[15];
    auto n = [](uint8_t b) { return (uint8_t)~b; };
    switch (k) {
    case 0: pal[X] = (uint8_t)(((P[X & 0x0C] | P[X]) & P[0]) | (P[X & 0x0C] & P[X])); break;
    case 1:
        switch (X) {
        case 0:
            pal[0] = (P[1] & Q) | P[0];
            pal[4] = P[5];
            pal[8] = P[9];
            pal[12] = Q;
            break;
        case 2:
            pal[2] = (P[2] | Q) & P[3];
            pal[3] = (P[1] | P[2]) & P[3];
            pal[6] = (P[5] | P[6]) & P[7];
            pal[10] = (P[9] | P[10]) & P[11];
            pal[14] = Q;
            pal[15] = Q;
            break;
        case 3:
            pal[3] = P[3] & (P[1] | Q);
            pal[15] = Q;
            break;
        case 4:
            pal[0] = P[1];
            pal[4] = (P[5] & Q) | P[4];
            pal[8] = P[9];
            pal[12] = Q;
            break;
        case 6:
            pal[2] = (P[1] | P[2]) & P[3];
            pal[6] = (P[6] | P[7]) & Q;
            pal[7] = (P[6] | P[7]) & P[5];
            pal[10] = (P[9] | P[10]) & P[11];
            pal[14] = Q;
            pal[15] = Q;
            break;
        case 7:
            pal[7] = P[7] & (P[5] | Q);
            pal[15] = Q;
            break;
        case 8:
            pal[0] = P[1];
            pal[4] = P[5];
            pal[8] = (P[9] & Q) | P[8];
            pal[12] = Q;
            break;
        case 10:
            pal[2] = (P[1] | P[2]) & P[3];
            pal[6] = (P[6] | Q) & P[7];
            pal[10] = P[10] & (P[11] | Q);
            pal[11] = (P[9] | P[10]) & P[11];
            pal[14] = Q;
            pal[15] = Q;
            break;
        case 11:
            pal[11] = P[11] & (P[9] | Q);
            pal[15] = Q;
            break;
        case 12:
            pal[0] = P[1];
            pal[4] = P[5];
            pal[8] = P[9];
            pal[12] = Q;
            break;
        case 14:
            pal[2] = (P[1] | P[2]) & P[3];
            pal[6] = (P[6] | Q) & P[7];
            pal[10] = (P[9] | P[10]) & P[11];
            pal[14] = Q;
            pal[15] = Q;
            break;
        case 15: pal[15] = Q; break;
        default: break;
        }
        break;
    case 2:
        switch (X) {
        case 0:
            pal[0] = (Q & P[2]) | P[0];
            pal[4] = P[6];
            pal[8] = P[10];
            pal[12] = Q;
            break;
        case 1:
            pal[1] = Q | ((P[1] | P[2]) & P[3]);
            pal[3] = (P[2] | Q | 0x3C) & P[3];
            pal[5] = (P[6] | P[7]) & P[5];
            pal[9] = (P[10] | P[11]) & P[9];
            pal[13] = Q;
            pal[15] = Q;
            break;
        case 3:
            pal[3] = P[3] & (P[2] | Q);
            pal[15] = Q;
            break;
        case 4:
            pal[0] = P[2];
            pal[4] = (Q & P[6]) | P[4];
            pal[8] = P[10];
            pal[12] = Q;
            break;
        case 5:
            pal[1] = (P[1] | P[2]) & P[3];
            pal[5] = P[5] & (P[6] | Q);
            pal[7] = (P[6] | Q) & P[7];
            pal[13] = Q;
            pal[15] = Q;
            break;
        case 7: pal[7] = P[7] & (P[6] | Q); break;
        case 8:
            pal[0] = P[2];
            pal[4] = P[6];
            pal[8] = (Q & P[10]) | P[8];
            pal[12] = Q;
            break;
        case 9:
            pal[1] = (P[1] | P[2]) & P[3];
            pal[5] = (P[5] | P[6]) & P[7];
            pal[9] = (P[10] | Q | 0x01) & P[9];
            pal[11] = (P[10] | Q | 0x31) & P[11];
            pal[13] = Q;
            pal[15] = Q;
            break;
        case 11:
            pal[11] = P[11] & (P[10] | Q);
            pal[15] = Q;
            break;
        case 12:
            pal[0] = P[2];
            pal[4] = P[6];
            pal[8] = P[10];
            pal[12] = Q;
            break;
        case 13:
            pal[1] = (P[1] | P[2]) & P[3];
            pal[5] = (P[5] | P[6]) & P[7];
            pal[9] = (P[9] | P[10]) & P[11];
            pal[13] = Q;
            pal[15] = Q;
            break;
        case 15: pal[15] = Q; break;
        default: break;
        }
        break;
    default:
        switch (X) {
        case 0:
            pal[0] = (Q & P[0]) | P[3];
            pal[4] = P[4] & P[7];
            pal[8] = P[8] & (Q | P[9] | P[10] | P[11] | 0x22);
            pal[12] = Q;
            break;
        case 1:
            pal[1] = (Q | P[1]) & P[3];
            pal[5] = P[7];
            pal[9] = P[11];
            pal[13] = Q;
            break;
        case 2:
        case 14:
            pal[2] = P[3];
            pal[6] = P[7];
            pal[10] = P[11];
            pal[14] = Q;
            break;
        case 4:
            pal[0] = P[0] & (P[1] | P[2] | P[3] | n(Q) | 0x07);
            pal[4] = P[4] & (Q | P[7]);
            pal[8] = P[8] & (P[11] | Q | n(P[12]));
            pal[12] = P[12] | (Q & P[7]);
            break;
        case 5:
            pal[1] = P[3];
            pal[5] = (Q | P[5]) & P[7];
            pal[9] = P[11];
            pal[13] = Q;
            break;
        case 6:
            pal[2] = P[3];
            pal[6] = (Q | P[6]) & P[7];
            pal[10] = P[11];
            pal[14] = Q;
            break;
        case 8:
            pal[0] = P[0] & (P[1] | P[2] | P[3] | n(Q) | 0x23);
            pal[4] = P[7];
            pal[8] = P[8] & (P[11] | Q | n(P[12]));
            pal[12] = P[12] | (Q & P[11]);
            break;
        case 9:
            pal[1] = P[3];
            pal[5] = P[7];
            pal[9] = (Q | P[9]) & P[11];
            pal[13] = Q;
            break;
        case 10:
            pal[2] = P[3];
            pal[6] = P[7];
            pal[10] = (Q | P[10]) & P[11];
            pal[14] = Q;
            break;
        case 12:
            pal[0] = P[0] & (P[1] | P[2] | P[3] | n(Q) | 0x37);
            pal[4] = P[7];
            pal[8] = P[8] & (P[11] | 0x2F);
            pal[12] = Q;
            break;
        case 13:
            pal[1] = P[3];
            pal[5] = P[7];
            pal[9] = P[11];
            pal[13] = Q;
            break;
        default: break;
        }
        break;
    }
    for (int i = 0; i < 32; i++)
        pal[i] &= 0x3F;
}
