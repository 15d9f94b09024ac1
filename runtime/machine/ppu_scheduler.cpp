// PPU scheduler: the state that picks a half-dot path (blank, render, idle,
// row edge, or the general path of the dot pipeline), the render cycle of
// the bus, the idle estimate that bounds fast-mode credit, and the catch-up
// of credited cycles.
// Every shortened path leaves the record, the picture and the board's view of
// the PPU bus exactly as the general path would.
#include <cstring>
#include <initializer_list>

#include "apu.h"
#include "hr_stats.h"
#include "ppu_internal.h"

CycPpuStats cyc_ppu_stats;
uint8_t cyc_ppu_force_general;

// ---- state tests ------------------------------------------------------------

static inline bool no_write_delays(const CycPpu &p)
{
    return !(p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay);
}

static bool cyc_ppu_is_blank()
{
    const CycPpu &p = cyc_ppu;
    if (ppu_refresh_line())
        return false;
    if (p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg | p.instant_spr | p.skipped_dot)
        return false;
    if (!no_write_delays(p))
        return false;
    // The data port may be busy: the blank path runs its chains.
    return !(p.oamc_disabled | p.oamc_disabled_now | p.palc_disabled | p.palc_v_left | p.commit);
}

// What a steady rendered row needs settled, in the row and at its edge:
// rendering on with the switches taken over, the port idle, no register
// effect pending.
static bool row_settled()
{
    const CycPpu &p = cyc_ppu;
    if (!ppu_rendering() || !cyc_ppu_sched.port_idle || p.render_count != 5)
        return false;
    if (p.eval_bg != p.show_bg || p.instant_bg != p.show_bg)
        return false;
    if (p.eval_spr != p.show_spr || p.instant_spr != p.show_spr)
        return false;
    if (p.skipped_dot || !no_write_delays(p))
        return false;
    if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.palc_disabled | p.palc_v_left)
        return false;
    if (p.read2002 | p.vset | p.vblank_pending)
        return false;
    return p.vset_latch1 == 1;
}

static bool cyc_ppu_row_steady()
{
    const CycPpu &p = cyc_ppu;
    return p.scanline <= 239 && p.dot >= 8 && p.dot <= 252 && row_settled();
}

// Vertical blank with nothing pending (the caller checks line, dot and port).
static bool idle_test()
{
    const CycPpu &p = cyc_ppu;
    if (ppu_rendering()) {
        if (p.render_count != 5 || p.eval_bg != p.show_bg || p.eval_spr != p.show_spr)
            return false;
    } else if (p.eval_bg || p.eval_spr) {
        return false;
    }
    if (p.instant_bg != p.show_bg || p.instant_spr != p.show_spr)
        return false;
    if (p.oam_buffer_in != p.oam_buffer || p.vset_latch1 != 1)
        return false;
    if (p.skipped_dot || !no_write_delays(p))
        return false;
    if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.palc_disabled | p.palc_v_left)
        return false;
    if (p.read2002 | p.vset | p.vblank_pending | p.oam2_reset | p.commit)
        return false;
    if (p.s0hit_pending1 | p.s0hit_pending2 | p.vset_latch2)
        return false;
    return !ppu_env_pattern_pending();
}

// First half-dots the idle path may still run from the current dot: in the
// post-render line from dot 8 up to its dot 340 (the next one raises vertical
// blank), in vertical blank from line 241's dot 8 across the line starts up
// to line 260's dot 339 (NTSC: the next one toggles the odd frame), PAL up to
// line 264's dot 340 (lines 265-310 refresh OAM).
static inline uint32_t idle_room(const CycPpu &p)
{
    const unsigned line = p.scanline;
    const unsigned dot = p.dot;
    if (line == 240)
        return dot >= 8 ? 340u - dot : 0;
    const unsigned last = ppu_pal() ? 264 : 260;
    if (line < 241 || line > last || (line == 241 && dot < 8))
        return 0;
    const uint32_t pos = line * 341u + dot;
    const uint32_t end = ppu_pal() ? 264u * 341 + 340 : 260u * 341 + 339;
    return pos <= end ? end - pos : 0;
}

// First half-dots the PAL refresh path (below) may still run: from line
// 264's dot 340 (the next one starts line 265) up to line 310's dot 340 (the
// pre-render line follows).
static inline uint32_t refresh_room(const CycPpu &p)
{
    const uint32_t pos = p.scanline * 341u + p.dot;
    const uint32_t begin = 264u * 341 + 340, end = 310u * 341 + 340;
    return ppu_pal() && pos >= begin && pos < end ? end - pos : 0;
}

// Whole-frame credit and the row-edge path: a board that watches the bus
// sees the same addresses in the catch-up's half-dots, and an A12-filter board
// each with its cycle (the catch-up steps cycles_ahead), the credit ending
// before a rise that could raise its IRQ (a12_room).
static inline bool frame_credit_board()
{
    return !ppu_env_board(CYC_BOARD_PORT_WATCH) && !ppu_env_pattern_pending();
}

// A row edge or the pre-render line as steady as a row (the row edge below).
static bool edge_ready()
{
    const CycPpu &p = cyc_ppu;
    const bool at = p.scanline <= 239 ? p.dot >= 249 || p.dot <= 8 : p.scanline >= 261 && p.scanline == ppu_prerender_line();
    return at && !p.pd_rb && row_settled();
}

// The row-edge path on full cycles: a steady row's edge where the catch-up
// would take it, on a board that takes credit with no pattern fetch pending
// (a port watch sees each first half-dot's strobe).
static inline bool edge_state_ready()
{
    return ppu_env_board(CYC_BOARD_CREDIT) && !ppu_env_pattern_pending() && edge_ready();
}

// The decision at the end of a general half-dot. After a second half-dot a
// failed row test keeps the state.
static void decide_after_general(bool second)
{
    const CycPpu &p = cyc_ppu;
    uint8_t &state = cyc_ppu_sched.state;
    if (cyc_ppu_force_general) {
        state = CYC_PPU_SCHED_GENERAL;
        return;
    }
    if (idle_room(p) && cyc_ppu_sched.port_idle && idle_test()) {
        state = CYC_PPU_SCHED_IDLE;
        return;
    }
    if (ppu_rendering()) {
        if (cyc_ppu_row_steady())
            state = CYC_PPU_SCHED_RENDER;
        else if (edge_state_ready())
            state = CYC_PPU_SCHED_EDGE;
        else if (!second)
            state = CYC_PPU_SCHED_GENERAL;
    } else {
        // PAL's refresh lines are never blank: rendering off keeps the
        // general state, which their catch-up and credit take.
        state = refresh_room(p) ? CYC_PPU_SCHED_GENERAL : CYC_PPU_SCHED_UNKNOWN;
    }
}

static inline uint8_t decide_unknown()
{
    if (cyc_ppu_force_general)
        return CYC_PPU_SCHED_GENERAL;
    return cyc_ppu_is_blank() ? CYC_PPU_SCHED_BLANK : CYC_PPU_SCHED_GENERAL;
}

// ---- blank path -------------------------------------------------------------

// A $2007 write served behind the PPU reaches the port after the half-dot
// of its seventh tick.
static inline void port_request_step()
{
    uint32_t &r = cyc_ppu_sched.port_request;
    if (r && --r == 0)
        ppu_take_port_request();
}

// Rendering off: the general first half-dot reduced to what still acts, the
// data port's chains included.
static inline void half_dot_first_blank()
{
    CycPpu &p = cyc_ppu;
    const bool pal = ppu_pal();
    const unsigned pre = pal ? 311 : 261;

    ppu_advance_dot(p, pal, pre);

    const unsigned dot = p.dot;
    const unsigned line = p.scanline;
    const bool visible = line <= 239;
    const bool render_line = visible || line == pre;
    if (visible && dot == 1)
        ppu_write_line_log();

    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.ale = 0;
    if (!cyc_ppu_sched.port_idle || ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        cyc_ppu_port_first_half();

    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (p.oam2_reset)
        p.oam2_reset--;

    // Sprite logic is off: past dot 256 only the OAM buffer follows oam_addr.
    if (render_line && dot >= 257) {
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (dot <= 320)
            p.cur_has_s0 = p.next_has_s0;
        else if (dot == 339)
            std::memset(p.spr_x, 0, sizeof p.spr_x);
    }

    p.render_count = 0;
    p.vbus = p.v;

    ppu_shift_colour_pipeline(p);
    if (render_line && dot >= 1 && dot <= 256) {
        if (visible)
            cyc_ppu_pixel();
        cyc_ppu_sprite_shift();
    }
    if (visible)
        cyc_ppu_output_pixel();

    if (p.pd_rb && !cyc_ppu_sched.port_idle)
        cyc_ppu_port_buffer_load();
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
    port_request_step();
}

static inline void half_dot_second_blank()
{
    CycPpu &p = cyc_ppu;
    ppu_oam2_reset_countdown(p);
    ppu_second_half_latches(p);
    if (cyc_ppu_sched.port_idle) {
        p.ale = 0;
        p.wr = 0;
    } else {
        cyc_ppu_port_second_half();
    }
    port_request_step();
}

// ---- render path ------------------------------------------------------------

// A steady visible row between dots 9 and 252: no register effect pending, the
// port idle, no address step, no frame event.
static inline void cyc_ppu_half_dot_first_render()
{
    if (ppu_plain_board())
        ppu_render_first_dot<true>();
    else
        ppu_render_first_dot<false>();
}

static inline void half_dot_second_render()
{
    ppu_render_second(cyc_ppu);
}

void cyc_ppu_half_dot_second_render()
{
    half_dot_second_render();
}

// ---- idle path --------------------------------------------------------------

// A line start inside vertical blank: no frame event, only the wait for a
// line.
static inline void idle_next_line(CycPpu &p)
{
    p.dot = 0;
    ppu_env_set_extra(0, 0);
    p.scanline = (uint16_t)(p.scanline + 1);
    if ((int32_t)p.scanline == ppu_env_line_callback_scanline())
        ppu_env_line_reached();
}

// Vertical blank with nothing pending (idle_test held after the last
// half-dot, NTSC, inside idle_room, the port at rest): the general half-dots
// reduced to what still acts. At the end of the room, or where the board's
// port watch raised a pattern fetch, the general decision takes over again.
// The end of the idle and refresh paths' first half-dot: the colour
// pipeline, the open-bus decay and the board's bus watch.
static inline void first_half_tail(CycPpu &p)
{
    ppu_shift_colour_pipeline(p);
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

static inline void half_dot_first_idle()
{
    CycPpu &p = cyc_ppu;
    ppu_env_zapper_dot();
    if (p.dot == 340)
        idle_next_line(p);
    else
        p.dot = (uint16_t)(p.dot + 1);
    p.vset_latch1 = 1;
    p.overflow_late = p.overflow;
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.ale = 0;
    if (ppu_env_board(CYC_BOARD_PORT_WATCH))
        cyc_ppu_port_first_half();
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (!ppu_rendering()) {
        p.render_count = 0;
        p.vbus = p.v;
    }
    first_half_tail(p);
    if (!idle_room(p) || ppu_env_pattern_pending())
        decide_after_general(false);
}

static inline void half_dot_second_idle()
{
    CycPpu &p = cyc_ppu;
    p.s0hit_late = p.s0hit;
    p.ale = 0;
    p.wr = 0;
}

// ---- PAL refresh lines ----------------------------------------------------------
//
// Lines 265-310 of a PAL frame refresh OAM: the sprite clear and evaluation
// run as on a row, with no fetch and no pixel. The catch-up takes them on the
// general half-dots reduced to what still acts there, while nothing is
// pending (no register effect, the port at rest, the switches taken over).

static bool refresh_settled()
{
    const CycPpu &p = cyc_ppu;
    if (!cyc_ppu_sched.port_idle || ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        return false;
    if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr || p.skipped_dot || !no_write_delays(p))
        return false;
    if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.palc_disabled | p.palc_v_left)
        return false;
    if (p.read2002 | p.vset | p.vblank_pending | p.pd_rb | p.commit)
        return false;
    return p.vset_latch1 == 1;
}

static inline void half_dot_first_refresh()
{
    CycPpu &p = cyc_ppu;
    ppu_advance_dot(p, true, 311);
    const unsigned dot = p.dot;
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.ale = 0;
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (p.oam2_reset)
        p.oam2_reset--;
    ppu_refresh_sprite_step(p, dot);
    ppu_count_rendering(p);
    first_half_tail(p);
}

// The blank path's second half-dot (the port is at rest) and the OAM buffer.
static inline void half_dot_second_refresh()
{
    cyc_ppu.oam_buffer = cyc_ppu.oam_buffer_in;
    half_dot_second_blank();
}

// Up to d pairs of one stretch of a refresh line from the current dot as one
// step: dots 1-256, where only the sprite side goes dot by dot, or dots
// 257-336, where it only clears OAM's address up to dot 320. The other
// stores repeat on every dot (the vertical-blank and sprite-0 latches at
// rest, the bus unchanged: the board's watch has nothing new to see) and are
// made once. Returns the pairs run, 0 where the dots go one by one.
static uint32_t refresh_run(CycPpu &p, uint32_t d)
{
    const unsigned dot = p.dot;
    if (dot == 0 || dot >= 336 || p.oam2_reset || p.s0hit_pending1 || p.s0hit_pending2)
        return 0;
    const uint32_t left = (dot < 256 ? 256u : 336u) - dot;
    const uint32_t k = left < d ? left : d;
    if (k < 3)
        return 0;
    if (dot < 256) {
        const unsigned run = ppu_refresh_sprite_run(p, k);
        for (unsigned i = run + 1; i <= k; i++) {
            p.dot = (uint16_t)(dot + i);
            p.overflow_late = p.overflow;
            p.oam_latch = p.oam_buffer;
            ppu_refresh_sprite_step(p, p.dot);
            p.oam_buffer = p.oam_buffer_in;
        }
        p.dot = (uint16_t)(dot + k);
    } else {
        p.dot = (uint16_t)(dot + k);
        p.overflow_late = p.overflow;
        p.oam_buffer = p.oam_buffer_in;
        p.oam_latch = p.oam_buffer;
        if (dot < 320)
            p.oam_addr = 0;
    }
    ppu_env_zapper_dots(k);
    p.vset_latch1 = 1;
    p.blnk_latch = 1;
    p.rd = 0;
    p.ale = 0;
    p.copy_v = 0;
    if (ppu_rendering()) {
        p.render_count = (uint8_t)(p.render_count + k < 5 ? p.render_count + k : 5);
    } else {
        p.render_count = 0;
        p.vbus = p.v;
    }
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    ppu_flush_colour_pipeline(p);
    ppu_io_decay_span(p, k);
    ppu_second_half_latches(p);
    p.wr = 0;
    return k;
}

// d (first, second) pairs inside the refresh room; the general path's
// decision leaves its state there.
static void refresh_pairs(uint32_t d)
{
    CycPpu &p = cyc_ppu;
    cyc_ppu_stats.short_dots += d;
    while (d) {
        const uint32_t k = refresh_run(p, d);
        if (k) {
            d -= k;
            continue;
        }
        half_dot_first_refresh();
        half_dot_second_refresh();
        d--;
    }
    cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
}

// ---- edge path ----------------------------------------------------------------

template <bool PRE> static inline void half_dot_first_edge();
static inline void half_dot_second_edge();

// The edge state's first half-dot: the pre-render line and the next frame's
// first dots (its odd-frame skip) on the pre-render variant. At dot 8 of a
// row or of the post-render line the row or idle decision takes over.
static inline void half_dot_first_edge_state()
{
    const CycPpu &p = cyc_ppu;
    if (p.scanline == ppu_prerender_line() || (p.scanline == 0 && p.dot < 8))
        half_dot_first_edge<true>();
    else
        half_dot_first_edge<false>();
    if (p.dot == 8 && p.scanline <= 240)
        decide_after_general(false);
}

// ---- dispatch ---------------------------------------------------------------

void cyc_ppu_half_dot_first()
{
    uint8_t state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_UNKNOWN || (cyc_region.pal && cyc_ppu.scanline - 264u < 47))
        state = cyc_ppu_sched.state = decide_unknown();
    switch (state) {
    case CYC_PPU_SCHED_BLANK:
        cyc_ppu_stats.blank++;
        half_dot_first_blank();
        return;
    case CYC_PPU_SCHED_RENDER:
        if (cyc_ppu.dot <= 252) {
            cyc_ppu_stats.render++;
            cyc_ppu_half_dot_first_render();
            return;
        }
        cyc_ppu_stats.render_ge253++;
        break;
    case CYC_PPU_SCHED_IDLE:
        cyc_ppu_stats.idle++;
        half_dot_first_idle();
        return;
    case CYC_PPU_SCHED_EDGE:
        cyc_ppu_stats.edge++;
        half_dot_first_edge_state();
        return;
    default: cyc_ppu_stats.general++; break;
    }
    cyc_ppu_half_dot_first_general();
    decide_after_general(false);
}

void cyc_ppu_half_dot_second()
{
    uint8_t state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_UNKNOWN)
        state = cyc_ppu_sched.state = decide_unknown();
    switch (state) {
    case CYC_PPU_SCHED_BLANK: half_dot_second_blank(); return;
    case CYC_PPU_SCHED_RENDER: half_dot_second_render(); return;
    case CYC_PPU_SCHED_IDLE: half_dot_second_idle(); return;
    case CYC_PPU_SCHED_EDGE: half_dot_second_edge(); return;
    default:
        cyc_ppu_half_dot_second_general();
        decide_after_general(true);
        return;
    }
}

// ---- bus cycle ----------------------------------------------------------------

static void io_decay_span(uint64_t d);

// The blank path in bulk: not where the board's port watch has a fetch to
// end (a settled stretch keeps the read strobe low).
static inline bool blank_bulk_board()
{
    return ppu_env_port_watch_rests() && !ppu_env_pattern_pending();
}

static inline void render_nmi_sample()
{
    cyc_cpu_set_nmi_line(cyc_ppu_nmi_output() ? 1 : 0);
}

// Ticks 1-11 of an NTSC cycle in one state's half-dots, with the NMI sample
// and the IRQ line update at their ticks; returns the first half-dots run.
template <void (*First)(), void (*Second)()> static inline unsigned cycle_half_dots(int align)
{
    switch (align) {
    case 0:
        Second();
        render_nmi_sample();
        cyc_apu_update_irq_line();
        First();
        Second();
        First();
        Second();
        return 2;
    case 1:
        Second();
        First();
        render_nmi_sample();
        cyc_apu_update_irq_line();
        Second();
        First();
        Second();
        First();
        return 3;
    case 2:
        First();
        render_nmi_sample();
        cyc_apu_update_irq_line();
        Second();
        First();
        Second();
        First();
        return 3;
    default:
        First();
        Second();
        render_nmi_sample();
        cyc_apu_update_irq_line();
        First();
        Second();
        First();
        Second();
        return 3;
    }
}

static void render_inputs()
{
    render_nmi_sample();
    cyc_apu_update_irq_line();
}

// A steady row's cycle that the render cycle can take (from dot 250 the
// row's edge follows).
static inline bool render_cycle_ready()
{
    return cyc_ppu_sched.state == CYC_PPU_SCHED_RENDER && cyc_ppu.dot < 250;
}

// Ticks 1-11 in one step where nothing outside the PPU watches the dots.
static inline unsigned bare_render_cycle(int align, void (*inputs)())
{
    return ppu_plain_board() ? ppu_render_cycle<true>(align, inputs) : ppu_render_cycle<false>(align, inputs);
}

int cyc_ppu_render_cycle(int align)
{
    if (!render_cycle_ready())
        return 0;
    unsigned dots;
    if (ppu_render_bare())
        dots = bare_render_cycle(align, render_inputs);
    else if (ppu_plain_board())
        dots = cycle_half_dots<ppu_render_first_dot<true>, half_dot_second_render>(align);
    else
        dots = cycle_half_dots<ppu_render_first_dot<false>, half_dot_second_render>(align);
    cyc_ppu_stats.tail_calls++;
    cyc_ppu_stats.tail_dots += dots;
    cyc_ppu_stats.render += dots;
    return 1;
}

// Vertical blank with nothing pending, three dots or more of idle room left:
// the cycle's half-dots on the idle path, which cannot leave the state there
// where the board's port watch rests.
int cyc_ppu_idle_cycle(int align)
{
    if (cyc_ppu_sched.state != CYC_PPU_SCHED_IDLE || idle_room(cyc_ppu) < 3 || !ppu_env_port_watch_rests())
        return 0;
    cyc_ppu_stats.idle += cycle_half_dots<half_dot_first_idle, half_dot_second_idle>(align);
    return 1;
}

// A blank cycle settled inside a line: its half-dots as one stretch of
// pairs, after a leading second half-dot. A cycle that ends on a first
// half-dot runs its second early, which stores what the one before left in
// place; NMI and IRQ read nothing the stretch changes.
static inline bool blank_cycle_bulk(bool lead, uint32_t pairs)
{
    if (!blank_bulk_board() || cyc_ppu_sched.port_request || !ppu_blank_segment_ready(3))
        return false;
    if (lead)
        half_dot_second_blank();
    render_nmi_sample();
    cyc_apu_update_irq_line();
    const uint32_t k = ppu_blank_segment(pairs);
    io_decay_span(k);
    cyc_ppu_stats.blank += k;
    return true;
}

// Rendering off with nothing pending: the cycle's half-dots go straight to
// the blank path (the state cannot change inside a cycle without a register
// access).
int cyc_ppu_blank_cycle(int align)
{
    if (cyc_ppu_sched.state != CYC_PPU_SCHED_BLANK)
        return 0;
    if (blank_cycle_bulk(align <= 1, align == 0 ? 2 : 3))
        return 1;
    cyc_ppu_stats.blank += cycle_half_dots<half_dot_first_blank, half_dot_second_blank>(align);
    return 1;
}

// PAL: the same from ticks 1-15 of a cycle at the phase, in bulk only: its
// three pairs, phases 0 and 1 starting with a second half-dot and ending on
// a first. Not on the refresh lines, where the blank path does not run.
int cyc_ppu_pal_blank_cycle(unsigned phase)
{
    uint8_t &state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_UNKNOWN)
        state = decide_unknown();
    return state == CYC_PPU_SCHED_BLANK && !ppu_refresh_line() && blank_cycle_bulk(phase <= 1, 3);
}

// ---- idle estimate and catch-up ---------------------------------------------

// Rendering off with nothing pending: the blank path runs until a register
// access, and without one the CPU sees only the frame events. The credit stops
// short of the next: vertical blank at line 241 dots 0 and 1, the flags' clear
// at dot 1 of the pre-render line, and the line the frame runner waits for. On a board
// that does not time the PPU's fetches the same holds from a steady row and
// from vertical blank: the catch-up takes each stretch on its own path.
enum { FRAME_CREDIT_MAX = 8192 };

static uint32_t frame_event_estimate()
{
    const CycPpu &p = cyc_ppu;
    const uint32_t lines = ppu_pal() ? 312 : 262;
    const uint32_t frame = lines * 341;
    const uint32_t pos = (uint32_t)p.scanline * 341 + p.dot;
    // Dots until the first half-dot that reaches the target: 1..frame, one
    // less past the wrap to line 0, whose dot 0 may be skipped.
    auto dots_to = [&](uint32_t target) {
        uint32_t d = (target + frame - pos - 1) % frame + 1;
        return target <= pos && d > 1 ? d - 1 : d;
    };
    uint32_t d = dots_to(241 * 341);
    for (uint32_t target : {241u * 341 + 1, (lines - 1) * 341 + 1}) {
        uint32_t e = dots_to(target);
        if (e < d)
            d = e;
    }
    const int32_t line = ppu_env_line_callback_scanline();
    if (line >= 0 && (uint32_t)line < lines) {
        uint32_t wait = dots_to((uint32_t)line * 341);
        if (wait < d)
            d = wait;
    }
    const uint32_t n = ppu_cycles_for_dots(d - 1);
    return n < (uint32_t)FRAME_CREDIT_MAX ? n : (uint32_t)FRAME_CREDIT_MAX;
}

// Inside a steady row an A12-filter board sees A12 fall at each tile's
// nametable fetch and, with the background at $1000, rise four dots later at
// its pattern fetch: too soon to count. Only a rise after a longer low (the
// background table switched to $1000 mid-row) may count, and the PPU may not
// be held back over it. With A12 low the next rise is the current tile's
// pattern fetch (dot 8k + 5), at most (d + 2) / 3 cycles after now for d dots
// ahead (a PAL cycle holds three or four first half-dots).
static inline bool a12_rise_may_count(const CycPpu &p)
{
    if (!ppu_env_board(CYC_BOARD_A12_FILTER) || !p.bg_table || cyc_cart.a12)
        return false;
    const unsigned k = p.dot & 7;
    if (k == 0 || k > 4)
        return true;
    const unsigned d = 5 - k;
    return ppu_fetch_cycle() + (d + 2) / 3 - cyc_cart.a12_cycle >= CYC_A12_FILTER_CYCLES;
}

// Outside the row edges (dots 257 to 8 of the next line, of the visible rows
// and the pre-render line) and the pre-render line's first tile (whose
// pattern fetch follows vertical blank, where the bus held the last one of
// line 240, maybe of the other table), a steady frame has no counted rise:
// in the rows as above, in vertical blank the bus holds. Each such stretch has
// at most EDGE_RISES with 8x8 sprites (one pattern table for all slots: the
// rise into the sprite or the background fetches, and one after an odd
// frame's skipped dot 0), and with 8x16 sprites at most one per 8 dots of its
// 93. Cycles of credit that end before the first stretch whose rises could
// raise the board's IRQ. Rendering off, the bus holds v, which only the CPU
// moves.
enum { EDGE_RISES = 2, EDGE_RISES_TALL = 12 };

static uint32_t a12_room(const CycPpu &p)
{
    const uint32_t before = cyc_cart_a12_rises_before_irq();
    if (before == UINT32_MAX || !ppu_rendering())
        return UINT32_MAX;
    const uint32_t edges = before / (p.sprite16 ? EDGE_RISES_TALL : EDGE_RISES);
    // The stretches in frame order: 0 the pre-render line's first tile (from
    // its dot 1), 1 its edge, 2 + L visible line L's edge (from dot 257).
    const unsigned line = p.scanline, dot = p.dot;
    const unsigned pre = ppu_prerender_line();
    unsigned next;
    bool inside;
    if (line == pre) {
        inside = dot <= 8 || dot >= 257;
        next = dot >= 257 ? 2 : 1;
    } else if (line <= 240) {
        inside = dot <= 8 || (line <= 239 && dot >= 257);
        next = line + (dot >= 257 ? 3u : 2u);
    } else {
        inside = false;
        next = 0;
    }
    // A visible line's edge fetches nothing with A12 high before its first
    // sprite pattern fetch (dot 261) or, with 8x8 sprites from $0000, before
    // the next row's first pattern fetch (dot 325): no rise comes before.
    const unsigned first_high = p.sprite16 || p.sprite_table ? 261 : 325;
    const uint32_t pos = (uint32_t)line * 341 + dot;
    if (inside && edges == 0) {
        if (line > 239 || dot < 257 || dot + 1 >= first_high)
            return 0;
        return ppu_cycles_for_dots(first_high - dot - 1);
    }
    const uint32_t target = next + edges - (inside ? 1 : 0);
    if (target > 241)
        return UINT32_MAX;
    const uint32_t frame = (pre + 1) * 341;
    const uint32_t at =
        target == 0 ? pre * 341 + 1 : target == 1 ? pre * 341 + 257 : (target - 2) * 341 + first_high;
    // Past the wrap an odd frame skips a dot (NTSC): one less.
    uint32_t d = (at + frame - pos) % frame;
    if (at < pos)
        d--;
    return d ? ppu_cycles_for_dots(d - 1) : 0;
}

// Inside a row's fetches (dots 9-256 of a visible or the pre-render line),
// where the credit must not pass a rise that may count.
static inline bool a12_row_rise_may_count(const CycPpu &p)
{
    return (p.scanline <= 239 || p.scanline == ppu_prerender_line()) && p.dot >= 9 && p.dot <= 256 &&
           a12_rise_may_count(p);
}

// A board with a port watch samples the read strobe at every cycle: room
// where it stays low (vertical blank, rendering off) and the watch rests, and
// inside steady rows and their edges, whose samples the board takes
// from where the PPU stands once caught up (cyc_cart_strobe_behind). The
// half-dots hand it every fetch and every low strobe as full cycles do.
[[gnu::noinline]] static bool port_watch_strobe_low(uint8_t state)
{
    cyc_cart_strobe_behind = 0;
    if (!cyc_ppu_sched.port_idle || cyc_ppu_sched.port_request)
        return false;
    if (state == CYC_PPU_SCHED_RENDER || state == CYC_PPU_SCHED_EDGE) {
        if (!cyc_cart_strobe_may_owe())
            return false;
        cyc_cart_strobe_behind = 1;
        return true;
    }
    return (state == CYC_PPU_SCHED_IDLE || state == CYC_PPU_SCHED_BLANK) && ppu_env_port_watch_rests();
}

// PAL: the idle detector samples the read strobe at tick 0 of each cycle,
// seeing the last first half-dot before it: k cycles on from the current
// one, the first half-dot at pos + floor((16k + phase - 1) / 5), so 3 or 4
// dots apart. Inside a row the low (odd) dots never come three in a row,
// but across a line's wrap dot 339 and the next line's dot 1 are both low
// 3 dots apart: with 4 dots before them (dot 335) or after (dot 5) the
// third low sample ends the frame there, and the next row's fetches see
// that. The cycles of room before the first such sample from the line
// starts up to line 239's, at most limit.
static inline int64_t floor_div(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

static uint32_t pal_idle_room(int32_t line, unsigned dot, uint32_t limit)
{
    const int64_t phase = ppu_env_phase();
    const int64_t pos = (int64_t)line * 341 + dot;
    const auto seen = [&](int64_t k) { return pos + floor_div(16 * k + phase - 1, 5); };
    for (int32_t l = line < 0 ? 0 : line; l <= 239; l++) {
        const int64_t w = (int64_t)l * 341;
        // The first sample at or past the next line's dot 1.
        const int64_t k = -floor_div(-(5 * (w + 1 - pos) - phase + 1), 16);
        if (k - 1 > (int64_t)limit)
            break;
        if (seen(k) != w + 1 || seen(k - 1) != w - 2)
            continue;
        const int64_t fire = seen(k - 2) == w - 6 ? k : seen(k + 1) == w + 5 ? k + 1 : 0;
        if (fire >= 1)
            return fire - 1 < (int64_t)limit ? (uint32_t)(fire - 1) : limit;
    }
    return limit;
}

// A port-watch board's room from the pre-render line, a steady row or its
// edge: up to the frame event ahead (line 239's line end and the
// post-render line included, where the strobe stays low and the idle
// detector ends the frame with the IRQ output as it is), under PAL up to
// the sample that ends the frame at a row's wrap (pal_idle_room), and the
// line end before the line start that may change the board's IRQ output,
// each row edge (the pre-render line's included) holding one start, at the
// next row's dot 3. Before a row's dot 4 its own start may still be ahead.
// Positions count from line 0's dot 0, the pre-render line one line before.
static uint32_t port_watch_row_room(const CycPpu &p)
{
    const unsigned dot = p.dot;
    const bool pre = p.scanline == ppu_prerender_line();
    if (p.scanline > 240 && !pre)
        return 0;
    // A rise of the board's IRQ output the CPU has not sampled yet (a line
    // start in the cycle's ticks after its IRQ sample): no credit may pass
    // the sample.
    if (!cyc_hw.irq_line && cyc_cart_irq_line())
        return 0;
    const int32_t line = pre ? -1 : (int32_t)p.scanline;
    uint32_t n = frame_event_estimate();
    const uint32_t before = cyc_cart_line_starts_before_irq();
    if (before != UINT32_MAX) {
        const int64_t start = (pre ? 0 : dot <= 3 ? line : line + 1) + (int64_t)before;
        if (start <= 239) {
            const int32_t at = (int32_t)(start - 1) * 341 + 337;
            const int32_t pos = line * 341 + (int32_t)dot;
            if (at <= pos + 1)
                return 0;
            const uint32_t m = ppu_cycles_for_dots((uint32_t)(at - pos - 1));
            n = m < n ? m : n;
        }
    }
    return n && ppu_pal() ? pal_idle_room(line, dot, n) : n;
}

uint32_t cyc_ppu_idle_estimate()
{
    const CycPpu &p = cyc_ppu;
    if (cyc_ppu_force_general)
        return 0;
    // A busy port moves the bus (the address out, v's step): a board that
    // watches it sees each move at its own cycle.
    if (!cyc_ppu_sched.port_idle && ppu_port_moves_watched_bus(p))
        return 0;
    const uint8_t state = cyc_ppu_sched.state;
    if (ppu_env_board(CYC_BOARD_PORT_WATCH) && !port_watch_strobe_low(state))
        return 0;
    // Only from a state without pending register effects; the catch-up may
    // then pass through any other.
    // A row edge or the pre-render line settled as a steady row is the same.
    if (frame_credit_board() &&
        (state == CYC_PPU_SCHED_RENDER || state == CYC_PPU_SCHED_IDLE || state == CYC_PPU_SCHED_BLANK ||
         state == CYC_PPU_SCHED_EDGE ||
         (state == CYC_PPU_SCHED_GENERAL && (edge_ready() || (refresh_room(p) && refresh_settled()))))) {
        if (!ppu_env_board(CYC_BOARD_A12_FILTER))
            return frame_event_estimate();
        if (a12_row_rise_may_count(p))
            return 0;
        const uint32_t n = frame_event_estimate();
        const uint32_t a12 = a12_room(p);
        return n < a12 ? n : a12;
    }
    switch (state) {
    case CYC_PPU_SCHED_BLANK: return frame_event_estimate();
    case CYC_PPU_SCHED_IDLE: return ppu_cycles_for_dots(idle_room(p));
    case CYC_PPU_SCHED_RENDER:
        if (a12_rise_may_count(p))
            return 0;
        if (cyc_cart_strobe_behind)
            return port_watch_row_room(p);
        return p.dot <= 248 ? ppu_cycles_for_dots(249u - p.dot) : 0;
    case CYC_PPU_SCHED_EDGE: return cyc_cart_strobe_behind ? port_watch_row_room(p) : 0;
    default: return 0;
    }
}

static void io_decay_span(uint64_t d)
{
    ppu_io_decay_span(cyc_ppu, d);
}

// Vertical blank with nothing pending, d dots of idle room: only counters
// and a few latches move.
static void idle_bulk(uint32_t d)
{
    CycPpu &p = cyc_ppu;
    cyc_ppu_stats.idle_bulk += d;
    cyc_ppu_sched.cycles_ahead += d / 3;
    cyc_zapper_dots(d);
    for (uint32_t left = d; left;) {
        const uint32_t in_line = 340u - p.dot;
        if (left <= in_line) {
            p.dot = (uint16_t)(p.dot + left);
            break;
        }
        left -= in_line + 1;
        idle_next_line(p);
    }
    p.blnk_latch = 1;
    p.copy_v = 0;
    p.overflow_late = p.overflow;
    p.ale = 0;
    p.s0hit_late = p.s0hit;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.wr = 0;
    p.oam_latch = p.oam_buffer;
    if (ppu_rendering()) {
        p.render_count = 5;
    } else {
        p.render_count = 0;
        p.vbus = p.v;
    }
    ppu_flush_colour_pipeline(p);
    io_decay_span(d);
    // The end of the room hands over as the idle half-dot reaching it does.
    if (!idle_room(p))
        decide_after_general(false);
}

// The fetch cycle, from a clocked stretch's start, of its first half-dot i:
// (i + lead) / 3; PAL (5i + lead) / 16, a first half-dot every 5 of a
// cycle's 16 ticks.
template <bool PAL> static inline uint32_t stretch_cycle(uint32_t i, uint32_t lead)
{
    return PAL ? (5 * i + lead) / 16 : (i + lead) / 3;
}

// One cycle's half-dots in tick order; for a board with an A12 filter the
// fetch stamp steps where tick 0 falls so that the filter sees each fetch's
// cycle.
static inline void catch_up_cycle(int align, bool render, bool count_cycle)
{
    void (*first)() = render ? cyc_ppu_half_dot_first_render : cyc_ppu_half_dot_first;
    void (*second)() = render ? half_dot_second_render : cyc_ppu_half_dot_second;
    switch (align) {
    case 0:
        second();
        first();
        second();
        first();
        second();
        if (count_cycle)
            cyc_ppu_sched.cycles_ahead++;
        first();
        break;
    case 1:
        second();
        first();
        second();
        first();
        second();
        first();
        if (count_cycle)
            cyc_ppu_sched.cycles_ahead++;
        break;
    case 2:
        first();
        second();
        first();
        second();
        first();
        if (count_cycle)
            cyc_ppu_sched.cycles_ahead++;
        second();
        break;
    default:
        first();
        second();
        first();
        second();
        first();
        second();
        if (count_cycle)
            cyc_ppu_sched.cycles_ahead++;
        break;
    }
}

// The blank state holds until a register access: the credited cycles run on
// the blank path in tick order, settled stretches of a line in bulk where the
// board does not watch the port. The watch sees the same address all along a
// settled stretch (v, which it saw when the bus took it), so only the single
// half-dots report; for a board with an A12 filter each with the cycle the
// cycle-by-cycle catch-up stamps it with.
// Settled stretches in bulk; CLOCKED: each single half-dot's fetch stamped.
// PAL: n pairs (first, second half-dot), the first the catch-up's pair j0,
// whose first half-dot falls at tick 5 * j0 + tick0 of the catch-up
// (pal_catch_up_clocked).
template <bool CLOCKED, bool PAL = false>
static void blank_bulk_catch_up(uint32_t n, int align, uint32_t j0 = 0, uint32_t tick0 = 0)
{
    const uint32_t d = PAL ? n : 3 * n;
    uint32_t &ahead = cyc_ppu_sched.cycles_ahead;
    const uint32_t start = PAL ? (5 * j0 + tick0) / 16 : ahead;
    const uint32_t lead = PAL ? (5 * j0 + tick0) % 16 : align == 0 ? 1 : 0;
    const bool second_first = !PAL && align <= 1;
    // Align 0 and 1: second, then d - 1 (first, second) pairs, then first.
    uint32_t m = d;
    if (second_first) {
        half_dot_second_blank();
        m--;
    }
    uint32_t bulk = 0, j = 0;
    while (m) {
        // A stretch takes a waiting port request with the port's steps or
        // stops short of it.
        const uint32_t k = ppu_blank_segment(m);
        if (k) {
            io_decay_span(k);
            bulk += k;
            m -= k;
            j += k;
            continue;
        }
        if constexpr (CLOCKED)
            ahead = start + stretch_cycle<PAL>(j, lead);
        half_dot_first_blank();
        half_dot_second_blank();
        m--;
        j++;
    }
    if (second_first) {
        if constexpr (CLOCKED)
            ahead = start + (j + lead) / 3;
        half_dot_first_blank();
    }
    if constexpr (CLOCKED && !PAL)
        ahead = start + n;
    cyc_ppu_stats.blank_bulk += bulk;
    cyc_ppu_stats.short_dots += d - bulk;
}

static void blank_catch_up(uint32_t n, int align)
{
    const uint32_t d = 3 * n;
    if (!blank_bulk_board()) {
        cyc_ppu_stats.short_dots += d;
        if (align <= 1) {
            for (uint32_t i = 0; i < d; i++) {
                half_dot_second_blank();
                half_dot_first_blank();
            }
        } else {
            for (uint32_t i = 0; i < d; i++) {
                half_dot_first_blank();
                half_dot_second_blank();
            }
        }
        return;
    }
    if (ppu_env_board(CYC_BOARD_A12_FILTER))
        blank_bulk_catch_up<true>(n, align);
    else
        blank_bulk_catch_up<false>(n, align);
}

// PAL: the first half-dots the blank path may run, up to the one that
// leaves line 263 (on lines 264-310 full cycles decide the state at every
// half-dot; the pre-render line runs on into the next frame).
static inline uint32_t pal_blank_room(const CycPpu &p)
{
    const unsigned line = p.scanline == 311 ? 0 : p.scanline + 1u;
    return line <= 264 ? (264u - line) * 341 + 341 - p.dot : 0;
}

// PAL: up to n three-pair cycles on the blank path, within pal_blank_room;
// returns the cycles run.
static uint32_t pal_blank_catch_up(uint32_t n)
{
    const CycPpu &p = cyc_ppu;
    const uint32_t room = pal_blank_room(p);
    const uint32_t k = n < room / 3 ? n : room / 3;
    const bool bulk = blank_bulk_board();
    cyc_ppu_stats.short_dots += 3 * k;
    for (uint32_t m = 3 * k; m;) {
        const uint32_t b = bulk ? ppu_blank_segment(m) : 0;
        if (b) {
            io_decay_span(b);
            cyc_ppu_stats.blank_bulk += b;
            cyc_ppu_stats.short_dots -= b;
            m -= b;
            continue;
        }
        half_dot_first_blank();
        half_dot_second_blank();
        m--;
    }
    return k;
}

// A span needs what the row test promised and must end by dot 252, where the
// render path ends; where that does not hold the short path runs instead. The
// span's pixel step leaves out what a steady row cannot have: the left-column
// switches (dot > 8), the odd-frame skip, the palette-corruption flags and
// rendering switched off.
static bool span_ready(uint32_t d)
{
    const CycPpu &p = cyc_ppu;
    return cyc_ppu_sched.state == CYC_PPU_SCHED_RENDER && p.dot >= 8 && p.dot + d <= 252 && ppu_rendering() &&
           !p.skipped_dot && !p.palc_disabled && !p.palc_v_left;
}

static inline void count_span(uint32_t d)
{
    // The boards that take credit fetch patterns plainly.
    if (ppu_env_board(CYC_BOARD_CREDIT) && !ppu_env_pattern_pending() && !ppu_env_ciram_mask())
        cyc_ppu_stats.raster_span += d;
    else
        cyc_ppu_stats.sprite_span += d;
}

// ---- row edge -----------------------------------------------------------------
//
// The end of a visible row and the start of the next (dots 249 to 8: the last
// fetches and pixels, the sprite fetches, the next row's first tiles) with the
// row as steady as the render path needs it: the general half-dots with what a
// steady row fixes left out. Only on a board whose catch-up takes whole frames
// (frame_credit_board); full cycles take it in the edge state. After line
// 239 the edge runs into the post-render line (no fetch but the pattern
// address of its dot 0). The pre-render line (PRE) likewise: no pixels, the
// vertical copy at dots 280-304, and the wrap into the next frame's first row
// with the odd-frame skip.

// Line 240 after a steady row: the general first half-dot with rendering on,
// off the render lines.
static inline void half_dot_first_post(CycPpu &p, unsigned dot)
{
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.ale = 0;
    ppu_pattern_latch_settle();
    ppu_port_watch_low();
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (p.oam2_reset)
        p.oam2_reset--;
    ppu_shift_colour_pipeline(p);
    if (dot == 0) {
        cyc_ppu_pattern_address();
        p.par_chr &= 0x1FF7;
        p.vbus = p.par_chr;
    }
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

template <bool PRE> static inline void half_dot_first_edge()
{
    CycPpu &p = cyc_ppu;
    const unsigned n = p.dot;
    if (n == 256)
        cyc_ppu_increment_y();
    else if (n == 257)
        p.v = (uint16_t)((p.v & 0x7BE0) | (p.t & 0x041F));
    else if (PRE && n >= 280 && n <= 304)
        p.v = (uint16_t)((p.v & 0x041F) | (p.t & 0x7BE0));
    ppu_advance_dot(p, false, PRE ? ppu_prerender_line() : 261);

    // A pixel row: the row's own, or past the pre-render line the next
    // frame's first, whose dot 0 an odd NTSC frame skips (rendering is on).
    bool row = !PRE;
    if (PRE && p.scanline == 0) {
        row = true;
        if (p.dot == 0 && p.odd_frame && !ppu_pal()) {
            p.dot = 1;
            p.skipped_dot = 1;
        } else if (p.dot == 2) {
            p.skipped_dot = 0;
        }
    }
    const unsigned dot = p.dot;
    if (!PRE && p.scanline == 240) {
        half_dot_first_post(p, dot);
        return;
    }
    if (row && dot == 1)
        ppu_write_line_log();
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = !(dot & 1);
    p.ale = dot & 1;
    if (!p.rd) {
        ppu_pattern_latch_settle();
        ppu_port_watch_low();
    }
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    if (p.oam2_reset)
        p.oam2_reset--;
    cyc_ppu_sprite_step();
    if (dot == 63 || dot == 255 || dot == 339)
        p.oam2_reset = 3;
    ppu_shift_colour_pipeline(p);

    if (dot >= 1 && dot <= 256) {
        cyc_ppu_background_fetch();
        if (row)
            cyc_ppu_pixel();
        cyc_ppu_sprite_shift();
    } else if (dot >= 321 && dot <= 336) {
        cyc_ppu_background_fetch();
    } else if (dot == 0 || dot >= 337) {
        ppu_line_end_fetch(p, dot, !PRE || p.scanline == 0);
    }
    if (row && dot - 4 <= 255)
        cyc_ppu_output_pixel();

    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

static inline void half_dot_second_edge()
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
    if (((dot >= 1 && dot <= 257) || (dot - 321 <= 15)) && p.scanline != 240)
        ppu_shift_background(p);
    ppu_oam2_reset_countdown(p);
    if (p.commit)
        ppu_commit_fetch(p);
    p.oam_buffer = p.oam_buffer_in;
    ppu_second_half_latches(p);
    p.ale = 0;
    p.wr = 0;
}

// Dots 337-340 from dot 336 (oam2_reset and commit clear) as one step: two
// nametable fetches of v, the first one's byte taken as the tile, the OAM
// buffer on secondary OAM, whose address the reset from dot 339 clears at
// dot 340's second half. QUIET: a plain board whose watch sees none of the
// reads.
template <bool QUIET> static void edge_line_end(CycPpu &p, bool watch)
{
    const uint64_t cycle = watch ? ppu_fetch_cycle() : 0;
    const uint16_t nt = (uint16_t)(0x2000 | (p.v & 0x0FFF));
    p.wr = 0;
    p.octal_latch = nt & 0xFF;
    uint8_t bytes[2];
    // MMC1's watch ignores the nametable addresses while A12 is low; a
    // filtered A12 counter hears only their fall, at their cycle.
    if (QUIET || (ppu_plain_board() && (!watch || ppu_env_bus_watch_idle_a12_low() ||
                                        ppu_env_board(CYC_BOARD_A12_FILTER)))) {
        if (!QUIET && watch)
            ppu_env_ppu_bus_watch(nt, cycle);
        // Two reads of one byte that nothing else sees.
        p.rd = 1;
        p.vbus = nt;
        bytes[0] = bytes[1] = ppu_fetch_read<true>(p);
    } else {
        for (int k = 0; k < 2; k++) {
            if (watch)
                ppu_env_ppu_bus_watch(nt, cycle);
            ppu_pattern_latch_settle();
            ppu_port_watch_low();
            p.rd = 1;
            p.vbus = nt;
            bytes[k] = cyc_ppu_bus_access();
            if (watch)
                ppu_env_ppu_bus_watch(p.vbus, cycle);
        }
    }
    p.fetch_data = bytes[1];
    p.par_chr = (uint16_t)((p.par_chr & 0x100F) | (bytes[0] << 4));
    p.oam_buffer_in = p.oam_buffer = p.oam_latch = p.oam2[p.oam2_addr];
    p.oam2_addr = 0;
    p.oam2_full = 0;
    ppu_edge_settle_latches(p);
    cyc_zapper_dots(4);
    p.dot = 340;
    ppu_flush_colour_pipeline(p);
    ppu_io_decay_span(p, 4);
}

// Dots 257-340 from dot 256 (oam2_reset and commit clear, the vertical-blank
// latches at rest) as one step on a plain board whose watch sees none of
// their fetches: the sprite side of the slots, the next row's two tiles'
// background and the line end, whose latches are the ones the whole stretch
// leaves. False, with nothing done, otherwise.
static bool edge_fetch_region_plain(CycPpu &p, bool watch, bool pre)
{
    if (!ppu_plain_board() || (p.vset | p.vblank_pending | p.read2002) || ppu_background_watched(p, watch))
        return false;
    if (!ppu_edge_sprite_side_plain(watch, pre))
        return false;
    ppu_edge_next_row_background();
    ppu_io_decay_span(p, 80);
    edge_line_end<true>(p, false);
    return true;
}

// Dot 0 of the next visible row (lines 1-239) from dot 340, the (first,
// second) pair: the sprite clear's first address step, the background pattern
// address on the bus, no pixel. The caller makes sure nothing is counting
// down or uncommitted and the vertical-blank latches are at rest.
static inline void edge_line_start(CycPpu &p, bool watch)
{
    ppu_env_zapper_dot();
    idle_next_line(p);
    p.vset_latch1 = 1;
    p.overflow_late = p.overflow;
    p.blnk_latch = 0;
    p.pal_enable = 0;
    p.rd = 1;
    p.ale = 0;
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    ppu_oam2_step_unless_full(p);
    ppu_shift_colour_pipeline(p);
    p.octal_latch = p.vbus & 0xFF;
    p.par_chr = (uint16_t)(((p.bg_table << 12) | (p.par_chr & 0x0FF8) | ((p.v >> 12) & 7)) & 0x1FF7);
    p.vbus = p.par_chr;
    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (watch)
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
    p.oam_buffer = p.oam_buffer_in;
    ppu_second_half_latches(p);
    p.wr = 0;
}

// ---- the pre-render line's tiles ------------------------------------------------
//
// Dots 1-256 of the pre-render line fetch the background as a row does but
// output no pixel, and its sprite steps store nothing: the clear (dots 1-64)
// reads secondary OAM and steps its address, the evaluation (dots 65-256)
// reads OAM at a fixed address on odd dots and secondary OAM's byte on even
// ones, finding no sprite in range. A whole tile from dot 8k leaves only the
// tile fetch's state (a tile of the next row's takes the same steps) and
// the sprite side's last reads.

// A tile from the current dot runs whole: on a tile boundary with nothing
// counting down or uncommitted, the vertical-blank latches and hit stages at
// rest, and the evaluation at its first step unless dot 1 or 65 restarts it.
static inline bool pre_tile_ready(const CycPpu &p)
{
    const unsigned a = p.dot;
    if (p.scanline != ppu_prerender_line() || a > 248 || (a & 7) || p.skipped_dot)
        return false;
    if (p.oam2_reset | p.commit | p.vset | p.vblank_pending | p.read2002 | p.s0hit_pending1 | p.s0hit_pending2)
        return false;
    return (a == 0 || !p.eval_tick) && (a <= 64 || !p.eval_wrapped);
}

// The sprite steps of the tile from dot a (a multiple of 8): the OAM latch,
// input and buffer end on the read of the tile's last odd dot.
static inline void pre_tile_sprite_side(CycPpu &p, unsigned a)
{
    if (a < 64) {
        if (a == 0) {
            p.oam2_addr = 0;
            p.eval_tick = 0;
            p.eval_wrapped = 0;
        }
        for (int k = 0; k < 3; k++)
            ppu_oam2_step_unless_full(p);
        p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
        ppu_oam2_step_unless_full(p);
    } else {
        if (a == 64) {
            p.eval_wrapped = 0;
            p.eval_nine = 0;
            p.next_has_s0 = 0;
        }
        p.eval_odd_corrupt = 0;
        p.oam_latch = p.oam[p.oam_addr];
        p.sprite_row = (uint16_t)((ppu_prerender_line() & 0xFF) - p.oam_latch);
        p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
    }
    // The restarts from dots 63 and 255 end at the tile's last dot.
    if (a == 56 || a == 248) {
        p.oam2_addr = 0;
        p.oam2_full = 0;
    }
}

// The fetch cycles of a clocked edge catch-up: its dot i fetches at cycle
// base + stretch_cycle(i, lead).
struct EdgeClock {
    uint64_t base;
    unsigned lead;
};

// Up to max whole tiles of the pre-render line from the current dot; returns
// the tiles run. With a clock each fetch has its cycle, the first tile's
// first dot being the clock's dot i.
template <bool PAL = false>
static unsigned pre_render_tiles(unsigned max, bool watch, const EdgeClock *clock = nullptr, unsigned i = 0)
{
    CycPpu &p = cyc_ppu;
    const unsigned start = p.dot;
    unsigned tiles = (256u - start) / 8;
    if (tiles > max)
        tiles = max;
    for (unsigned t = 0; t < tiles; t++) {
        const unsigned a = p.dot;
        if (!clock) {
            ppu_edge_next_row_tiles(1, watch);
        } else if (!ppu_edge_next_row_tiles_clocked<PAL>(1, clock->base, clock->lead, i + 8 * t)) {
            tiles = t;
            break;
        }
        pre_tile_sprite_side(p, a);
    }
    if (start == 0 && tiles) {
        // Dot 1 clears the flags.
        p.vblank = p.s0hit = p.s0hit_late = p.overflow = 0;
        p.overflow_late = 0;
        p.can_s0hit = 1;
    }
    ppu_sprite_shift_dots(p, 8 * tiles);
    return tiles;
}

// A sprite slot of the fetch region can run as whole pairs from its first
// dot: nothing is left counting down or uncommitted from the dots before.
static inline bool slot_start(const CycPpu &p)
{
    return p.dot >= 256 && p.dot <= 312 && !(p.dot & 7) && !p.oam2_reset && !p.commit;
}

// k cycles of a row edge in tick order (alignments 0 and 1 start with the
// second half of the dot before and end with a first half); the sprite slots
// of the fetch region go whole. The state after them is the one the general
// path's decision would leave.
template <bool PRE> static void edge_catch_up(uint32_t k, int align)
{
    CycPpu &p = cyc_ppu;
    const bool lead = align <= 1;
    const bool watch = ppu_env_watches_ppu_bus();
    if (lead)
        half_dot_second_edge();
    const uint32_t pairs = lead ? 3 * k - 1 : 3 * k;
    uint32_t i = 0;
    while (i < pairs) {
        if (p.dot == 256 && pairs - i >= 84 && !(p.oam2_reset | p.commit)) {
            // The whole fetch region to the line's end: the sprite slots, the
            // next row's two tiles and dots 337-340 leave nothing counting
            // down or uncommitted for the step after them.
            if (edge_fetch_region_plain(p, watch, PRE)) {
                i += 84;
                continue;
            }
            const unsigned slots = ppu_edge_sprite_slots(8, watch, PRE);
            i += 8 * slots;
            if (slots == 8) {
                const unsigned tiles = ppu_edge_next_row_tiles(2, watch);
                i += 8 * tiles;
                if (tiles == 2) {
                    edge_line_end<false>(p, watch);
                    i += 4;
                }
            }
            continue;
        }
        if (i + 8 <= pairs && slot_start(p)) {
            i += 8 * ppu_edge_sprite_slots((pairs - i) / 8, watch, PRE);
            continue;
        }
        if (i + 8 <= pairs && (p.dot == 320 || p.dot == 328) && !p.oam2_reset && !p.commit) {
            i += 8 * ppu_edge_next_row_tiles((pairs - i) / 8, watch);
            continue;
        }
        if (i + 4 <= pairs && p.dot == 336 && !p.oam2_reset && !p.commit) {
            edge_line_end<false>(p, watch);
            i += 4;
            continue;
        }
        if (!PRE && p.dot == 340 && p.scanline < 239 && !(p.oam2_reset | p.commit | p.vset | p.read2002)) {
            edge_line_start(p, watch);
            i++;
            continue;
        }
        if (PRE && i + 8 <= pairs && pre_tile_ready(p)) {
            i += 8 * pre_render_tiles((pairs - i) / 8, watch);
            continue;
        }
        if (p.scanline <= 239 && p.dot < 256 && !p.skipped_dot && i + 2 < pairs) {
            // The row's dots 1-256 (the next row's after the edge) as a span.
            uint32_t m = pairs - i;
            if (m > 256u - p.dot)
                m = 256u - p.dot;
            cyc_ppu_stats.short_dots -= m;
            count_span(m);
            ppu_span_pairs(m);
            i += m;
            continue;
        }
        half_dot_first_edge<PRE>();
        half_dot_second_edge();
        i++;
    }
    if (lead)
        half_dot_first_edge<PRE>();
    // A steady row's second half-dot changes nothing the decision reads.
    decide_after_general(false);
}

// PAL: one pair of the row edge, out of line (the NTSC paths keep the
// half-dots inline).
template <bool PRE> [[gnu::noinline]] static void pal_edge_pair()
{
    half_dot_first_edge<PRE>();
    half_dot_second_edge();
}

// k cycles of steady rows and their edges (from any dot of a row through the
// rows after it, or the pre-render line into line 0 with PRE) for a board
// that counts A12 rises by cycle: each first half-dot's fetch gets the cycle
// the cycle-by-cycle catch-up stamps it with; the rows' dots up to 256 and
// the pre-render line's tiles go whole, and so do the sprite slots where the
// watch sees none of their fetches. PAL: k pairs (first, second half-dot),
// the first the catch-up's pair j, whose first half-dot falls at tick
// 5j + tick0 of the catch-up (pal_catch_up_clocked).
template <bool PRE, bool PAL = false>
static void edge_catch_up_clocked(uint32_t k, int align, uint32_t j = 0, uint32_t tick0 = 0)
{
    CycPpu &p = cyc_ppu;
    uint32_t &ahead = cyc_ppu_sched.cycles_ahead;
    const uint32_t start = PAL ? (5 * j + tick0) / 16 : ahead;
    const uint32_t lead = PAL ? (5 * j + tick0) % 16 : align == 0 ? 1 : 0;
    const uint64_t base = ppu_env_cpu_cycles() + start;
    const bool second_first = !PAL && align <= 1;
    if (second_first)
        half_dot_second_edge();
    const uint32_t pairs = PAL ? k : second_first ? 3 * k - 1 : 3 * k;
    uint32_t i = 0;
    while (i < pairs) {
        if (slot_start(p) && pairs - i >= 320u - p.dot) {
            const unsigned slots = ppu_edge_sprite_slots_quiet(PRE, base + stretch_cycle<PAL>(i, lead));
            if (slots) {
                i += 8 * slots;
                continue;
            }
        }
        if (i + 8 <= pairs && (p.dot == 320 || p.dot == 328) && !(p.oam2_reset | p.commit)) {
            const unsigned tiles = ppu_edge_next_row_tiles_clocked<PAL>((pairs - i) / 8, base, lead, i);
            if (tiles) {
                i += 8 * tiles;
                continue;
            }
        }
        if (PRE && i + 8 <= pairs && pre_tile_ready(p)) {
            const EdgeClock clock{base, lead};
            const unsigned tiles = pre_render_tiles<PAL>((pairs - i) / 8, true, &clock, i);
            if (tiles) {
                i += 8 * tiles;
                continue;
            }
        }
        ahead = start + stretch_cycle<PAL>(i, lead);
        // Dots 337-340 and the next row's dot 0 in steps: A12 changes at most
        // on the first fetch of each (dot 337's and dot 0's), stamped with
        // their cycles.
        if (i + 4 <= pairs && p.dot == 336 && !(p.oam2_reset | p.commit)) {
            edge_line_end<false>(p, true);
            i += 4;
            continue;
        }
        if (!PRE && p.dot == 340 && p.scanline < 239 && !(p.oam2_reset | p.commit | p.vset | p.read2002)) {
            edge_line_start(p, true);
            i++;
            continue;
        }
        if (p.scanline <= 239 && p.dot < 256 && !p.skipped_dot && i + 2 < pairs) {
            // The row's dots up to 256 (the next row's after the edge) as a span.
            uint32_t m = pairs - i;
            if (m > 256u - p.dot)
                m = 256u - p.dot;
            if (ppu_span_pairs_clocked<PAL>(m, base, start, lead, i)) {
                cyc_ppu_stats.short_dots -= m;
                count_span(m);
                i += m;
                continue;
            }
        }
        if constexpr (PAL) {
            pal_edge_pair<PRE>();
        } else {
            half_dot_first_edge<PRE>();
            half_dot_second_edge();
        }
        i++;
    }
    if (second_first) {
        ahead = start + (i + lead) / 3;
        half_dot_first_edge<PRE>();
    }
    if constexpr (!PAL)
        ahead = start + k;
    decide_after_general(false);
}

static void no_inputs() {}

// One cycle of a short catch-up in a steady row as the full cycle's render
// path runs it, without the interrupt samples (the bus takes them after the
// catch-up), and the half-dot of tick 0 after it.
static inline bool catch_up_render_cycle(int align)
{
    if (!render_cycle_ready() || !ppu_render_bare())
        return false;
    cyc_ppu_stats.render += bare_render_cycle(align, no_inputs);
    if (align == 0)
        cyc_ppu_half_dot_first();
    else if (align == 2)
        cyc_ppu_half_dot_second();
    return true;
}

// Any stretch up to the next frame event on a board that does not watch the
// PPU: vertical blank in bulk, rendering off on the blank path, steady rows in
// sprite spans, and everything else (line edges, sprite fetches, the
// pre-render line, pending register effects) a cycle at a time on the paths
// full cycles would take.
// A12: an A12-filter board, rows in spans, row edges in
// edge_catch_up_clocked, the rest cycle by cycle, each fetch stamped with its
// cycle.
template <bool A12> static void frame_catch_up(uint32_t n, int align)
{
    const CycPpu &p = cyc_ppu;
    while (n) {
        const uint8_t state = cyc_ppu_sched.state;
        if (state == CYC_PPU_SCHED_BLANK) {
            if (!ppu_pal()) {
                blank_catch_up(n, align);
                return;
            }
            const uint32_t k = pal_blank_catch_up(n);
            if (k) {
                n -= k;
                continue;
            }
        }
        if (state == CYC_PPU_SCHED_GENERAL && refresh_room(p) >= 3 && refresh_settled()) {
            const uint32_t k = n < refresh_room(p) / 3 ? n : refresh_room(p) / 3;
            refresh_pairs(3 * k);
            n -= k;
            continue;
        }
        if (state == CYC_PPU_SCHED_IDLE && idle_room(p) >= 3) {
            uint32_t k = idle_room(p) / 3;
            if (k > n)
                k = n;
            idle_bulk(3 * k);
            n -= k;
            continue;
        }
        // A steady row whose credit reaches past its end goes on at its edge.
        const bool row_on = state == CYC_PPU_SCHED_RENDER && p.scanline <= 239 && p.dot + 3 * n > 256 && !p.pd_rb &&
                            !p.skipped_dot && row_settled();
        if (state != CYC_PPU_SCHED_IDLE && (row_on || edge_ready())) {
            // Steady rows end to end: up to dot 8 or so of line 240, where
            // the idle path takes over; from the pre-render line up to dot
            // 255 of line 0 (the edge of a visible row follows). With A12
            // each fetch has its cycle (the board's room ends the catch-up
            // before a rise that could raise its IRQ).
            const bool pre = p.scanline == ppu_prerender_line();
            uint32_t k = pre ? (341u + 254 - p.dot) / 3 : ((239u - p.scanline) * 341 + 341 + 10 - p.dot) / 3;
            if (k > n)
                k = n;
            if (k) {
                cyc_ppu_stats.short_dots += 3 * k;
                if constexpr (A12)
                    pre ? edge_catch_up_clocked<true>(k, align) : edge_catch_up_clocked<false>(k, align);
                else
                    pre ? edge_catch_up<true>(k, align) : edge_catch_up<false>(k, align);
                n -= k;
                continue;
            }
        }
        if (state == CYC_PPU_SCHED_RENDER && p.dot >= 8 && p.dot + 24 <= 252) {
            uint32_t k = (252u - p.dot) / 3;
            if (k > n)
                k = n;
            if (k > 7 && span_ready(3 * k)) {
                count_span(3 * k);
                cyc_ppu_sprite_span(k, align);
                n -= k;
                continue;
            }
        }
        cyc_ppu_stats.short_dots += 3;
        if constexpr (A12)
            catch_up_cycle(align, false, true);
        else if (!catch_up_render_cycle(align))
            catch_up_cycle(align, false, false);
        n--;
    }
}

// The bulk paths take a pending pattern fetch's switch at the next read; one
// whose first half-dot with rd low has run takes it here.
static inline void settle_after_catch_up()
{
    if (!cyc_ppu.rd)
        ppu_pattern_latch_settle();
}

static void catch_up(uint32_t n, int align);

// PAL: pairs (first, second half-dot) on the paths whose fetches need no
// cycle: three at a time as an NTSC cycle of alignment 3 runs them (its ticks
// hold three pairs), the rest on the half-dots' dispatch.
static inline void pal_pairs(uint32_t pairs)
{
    const uint32_t cycles = pairs / 3;
    if (cycles) {
        // A port-watch board held back over steady rows and their edges
        // (port_watch_row_room) goes as NTSC's does.
        if (frame_credit_board() || cyc_cart_strobe_behind) {
            frame_catch_up<false>(cycles, 3);
        } else if (cycles > 7 && span_ready(3 * cycles)) {
            // A steady row's pairs as NTSC's: the tiles hand a watching
            // board every fetch and low strobe at their dots.
            count_span(3 * cycles);
            cyc_ppu_sprite_span(cycles, 3);
        } else {
            cyc_ppu_stats.short_dots += 3 * cycles;
            for (uint32_t i = 0; i < cycles; i++)
                catch_up_cycle(3, false, false);
        }
    }
    for (uint32_t i = 3 * cycles; i < pairs; i++) {
        cyc_ppu_half_dot_first();
        cyc_ppu_half_dot_second();
    }
}

// PAL on an A12-filter board: lines 241-310 fetch nothing, and with the port
// at rest and no register effect pending the bus holds one address (v with
// rendering off) over the first half-dots ahead: the board's watch sees A12
// keep its level, so no fetch needs its cycle. The first half-dots the
// catch-up may run from here on that hold.
static inline uint32_t pal_a12_quiet_room()
{
    const CycPpu &p = cyc_ppu;
    const uint32_t pos = p.scanline * 341u + p.dot, end = 311u * 341 - 1;
    if (p.scanline < 241 || pos >= end || !cyc_ppu_sched.port_idle || cyc_ppu_sched.port_request ||
        !no_write_delays(p))
        return 0;
    return end - pos;
}

// PAL on an A12-filter board: pairs a steady row and its edges may take from
// here (as the NTSC catch-up's row stretches: from the pre-render line up to
// dot 254 of line 0, from a visible row up to dot 10 of line 240), on a board
// whose catch-up takes whole frames.
static inline uint32_t pal_row_room()
{
    const CycPpu &p = cyc_ppu;
    const uint8_t state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_IDLE || !frame_credit_board())
        return 0;
    const bool row = state == CYC_PPU_SCHED_RENDER && p.scanline <= 239 && !p.pd_rb && !p.skipped_dot && row_settled();
    if (!row && !edge_ready())
        return 0;
    if (p.scanline == ppu_prerender_line())
        return 341u + 254 - p.dot;
    return (239u - p.scanline) * 341 + 341 + 10 - p.dot;
}

// PAL on a board that counts A12 rises by cycle: the n cycles' half-dots
// from phase in tick order, as a stream: a second half-dot where the first
// cycle starts with one (phases 0 and 1), (first, second) pairs, and a first
// half-dot where the last cycle ends with one. First half-dot j runs at tick
// 5j + 5 - phase from the first cycle's tick 0, in the cycle of that tick
// (a cycle's ticks 1-15 are its own, tick 16 is the next one's tick 0), and
// its fetch is stamped with that cycle. Steady rows and their edges take the
// clocked row path, vertical blank while the bus holds and the idle state
// run unclocked, the rest goes pair by pair on the half-dots' dispatch.
[[gnu::noinline]] static void pal_catch_up_clocked(uint32_t n, unsigned phase)
{
    uint32_t &ahead = cyc_ppu_sched.cycles_ahead;
    const uint32_t ticks = 16 * n, tick0 = 5 - phase;
    const uint32_t firsts = (phase + ticks) / 5;
    uint32_t pairs = (phase + ticks + 3) / 5 - (phase + 3) / 5;
    ahead = 0;
    if (phase <= 1) {
        cyc_ppu_half_dot_second();
        pairs--;
    }
    uint32_t j = 0;
    while (j < pairs) {
        const uint32_t left = pairs - j;
        uint32_t m = pal_row_room();
        if (m) {
            m = m < left ? m : left;
            cyc_ppu_stats.short_dots += m;
            if (cyc_ppu.scanline == ppu_prerender_line())
                edge_catch_up_clocked<true, true>(m, 0, j, tick0);
            else
                edge_catch_up_clocked<false, true>(m, 0, j, tick0);
            j += m;
            continue;
        }
        ahead = stretch_cycle<true>(j, tick0);
        if (cyc_ppu_sched.state == CYC_PPU_SCHED_BLANK && blank_bulk_board() && pal_blank_room(cyc_ppu)) {
            m = pal_blank_room(cyc_ppu);
            m = m < left ? m : left;
            blank_bulk_catch_up<true, true>(m, 0, j, tick0);
            j += m;
            continue;
        }
        m = pal_a12_quiet_room();
        if (m) {
            m = m < left ? m : left;
            pal_pairs(m);
            j += m;
            continue;
        }
        if (cyc_ppu_sched.state == CYC_PPU_SCHED_IDLE && idle_room(cyc_ppu)) {
            m = idle_room(cyc_ppu);
            m = m < left ? m : left;
            idle_bulk(m);
            j += m;
            continue;
        }
        cyc_ppu_stats.short_dots++;
        cyc_ppu_half_dot_first();
        cyc_ppu_half_dot_second();
        j++;
    }
    if (firsts > pairs) {
        ahead = stretch_cycle<true>(j, tick0);
        cyc_ppu_stats.short_dots++;
        cyc_ppu_half_dot_first();
    }
}

// PAL: n cycles from phase in tick order. A cycle's half-dots alternate
// across cycles, so the n are a second half-dot where the first cycle starts
// with one (phases 0 and 1), (first, second) pairs, and a first half-dot
// where the last ends with one. A board that times fetches by cycle takes
// the clocked stream above.
static void pal_catch_up(uint32_t n, unsigned phase)
{
    if (ppu_env_board(CYC_BOARD_A12_FILTER)) {
        pal_catch_up_clocked(n, phase);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    const uint32_t ticks = 16 * n;
    const uint32_t firsts = (phase + ticks) / 5;
    uint32_t seconds = (phase + ticks + 3) / 5 - (phase + 3) / 5;
    if (phase <= 1) {
        cyc_ppu_half_dot_second();
        seconds--;
    }
    pal_pairs(seconds);
    if (firsts > seconds)
        cyc_ppu_half_dot_first();
    cyc_ppu_sched.cycles_ahead = 0;
}

void cyc_ppu_catch_up(uint32_t n, int align)
{
    catch_up(n, align);
    settle_after_catch_up();
}

static void catch_up(uint32_t n, int align)
{
    cyc_ppu_stats.calls++;
    if (ppu_pal()) {
        pal_catch_up(n, (unsigned)align);
        return;
    }
    // A port-watch board held back over steady rows and their edges
    // (port_watch_row_room) takes them as whole-frame credit does.
    if (frame_credit_board() || cyc_cart_strobe_behind) {
        if (ppu_env_board(CYC_BOARD_A12_FILTER))
            frame_catch_up<true>(n, align);
        else
            frame_catch_up<false>(n, align);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    const uint32_t d = 3 * n;
    if (cyc_ppu_sched.state == CYC_PPU_SCHED_IDLE && d <= idle_room(cyc_ppu)) {
        idle_bulk(d);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    if (cyc_ppu_sched.state == CYC_PPU_SCHED_BLANK) {
        blank_catch_up(n, align);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    if (n > 7 && span_ready(d)) {
        count_span(d);
        cyc_ppu_sprite_span(n, align);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    // A render row stays on the render path only up to dot 252.
    const bool render = cyc_ppu_sched.state == CYC_PPU_SCHED_RENDER && cyc_ppu.dot + d <= 252;
    cyc_ppu_stats.short_dots += d;
    if (ppu_env_board(CYC_BOARD_A12_FILTER)) {
        for (uint32_t i = 0; i < n; i++)
            catch_up_cycle(align, render, true);
        cyc_ppu_sched.cycles_ahead = 0;
        return;
    }
    for (uint32_t i = 0; i < n; i++)
        catch_up_cycle(align, render, false);
}

int cyc_ppu_sched_reason()
{
    const CycPpu &p = cyc_ppu;
    uint8_t state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_IDLE)
        return idle_room(p) < 3 ? CYC_PPU_WAIT_IDLE_END : CYC_PPU_WAIT_LIMIT;
    if (state == CYC_PPU_SCHED_RENDER && a12_rise_may_count(p))
        return CYC_PPU_WAIT_A12;
    switch (state) {
    case CYC_PPU_SCHED_RENDER: return p.dot > 246 ? CYC_PPU_WAIT_LINE_END : CYC_PPU_WAIT_LIMIT;
    case CYC_PPU_SCHED_BLANK: return CYC_PPU_WAIT_BLANK;
    case CYC_PPU_SCHED_GENERAL:
    case CYC_PPU_SCHED_EDGE: return CYC_PPU_WAIT_GENERAL;
    default: return CYC_PPU_WAIT_UNKNOWN;
    }
}

void cyc_ppu_report()
{
    const CycPpuStats &s = cyc_ppu_stats;
    cyc_log_message("HR_ppu_frame calls=%llu dots=%llu rows=%llu\n", 0ull, 0ull, 0ull);
    cyc_log_message(
        "HR_ppu_fullclock_dots unknown=%llu blank=%llu general=%llu render=%llu idle=%llu render_ge253=%llu "
        "tail_calls=%llu tail_dots=%llu\n",
        (unsigned long long)s.unknown, (unsigned long long)s.blank, (unsigned long long)s.general,
        (unsigned long long)s.render, (unsigned long long)s.idle, (unsigned long long)s.render_ge253,
        (unsigned long long)s.tail_calls, (unsigned long long)s.tail_dots);
    // raster_tiles keeps its fixed 0 here; the tiles the span renderer drew
    // are on the shortcut line below.
    cyc_log_message(
        "HR_ppu_interval_dots calls=%llu idle_bulk=%llu raster_span=%llu raster_tiles=%llu sprite_span=%llu "
        "short=%llu sprite_dots_ctr=%llu\n",
        (unsigned long long)s.calls, (unsigned long long)s.idle_bulk, (unsigned long long)s.raster_span, 0ull,
        (unsigned long long)s.sprite_span, (unsigned long long)s.short_dots, (unsigned long long)s.span_dots);
    cyc_log_message("HR_ppu_shortcuts edge=%llu blank_bulk=%llu tiles=%llu status_behind=%llu port_behind=%llu\n",
                    (unsigned long long)s.edge, (unsigned long long)s.blank_bulk, (unsigned long long)s.raster_tiles,
                    (unsigned long long)s.status_behind, (unsigned long long)s.port_behind);
}
