// Rendering off in bulk: a stretch of blank-path dots inside one line worked
// out at once, leaving what the blank path leaves dot by dot.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ppu_internal.h"

// The vertical-blank and sprite-0 latches at rest: the blank path's
// half-dots then repeat the same stores on every dot but for the port's.
static inline bool latches_settled(const CycPpu &p)
{
    return !(p.vset | p.vblank_pending | p.read2002 | p.s0hit_pending1 | p.s0hit_pending2 | p.oam2_reset);
}

// The port idle, no write waiting and the bus on v: nothing changes from dot
// to dot.
static inline bool port_quiet(const CycPpu &p)
{
    return p.vbus == p.v && cyc_ppu_sched.port_idle && !cyc_ppu_sched.port_request;
}

// The port's write chain busy or writes waiting, the read chain at rest:
// its steps can run inside a stretch, the colour drawn in runs between the
// steps that change v or the palette. The board's watch must have nothing to
// tell for the bus values the steps put out.
static inline bool port_steps_inline(const CycPpu &p)
{
    if (p.rd_sr || p.rl[0] || p.rl[2] || p.rl[4] || !p.rl[1] || !p.rl[3] || p.pd_rb || p.rd_ale)
        return false;
    return !ppu_env_watches_ppu_bus() ||
           (!ppu_port_moves_watched_bus(p) && ppu_env_watch_a12_is(p.v & 0x1000));
}

// The rendering-off colour: the palette entry v points at while v is in the
// palette range, else the backdrop.
static inline uint8_t blank_colour(const CycPpu &p)
{
    const unsigned index = (p.v & 0x3F00) == 0x3F00 ? ppu_palette_index(p.v) : 0;
    return p.palette[index] & 0x3F;
}

// n picture cells from one value.
static inline void fill_cells(uint16_t *out, unsigned n, uint16_t pixel)
{
    unsigned i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16((short)pixel);
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128((__m128i *)(out + i), v);
#endif
    for (; i < n; i++)
        out[i] = pixel;
}

// Picture pixels x0..x1 of the line from one colour.
static void output_run(const CycPpu &p, unsigned line, unsigned x0, unsigned x1, uint8_t colour)
{
    const unsigned e = ppu_picture_emphasis(p);
    const uint16_t pixel = (uint16_t)((p.greyscale ? (colour & 0x30) : colour) | (e << 6));
    uint16_t *out = cyc_ppu_picture + line * 256;
    fill_cells(out + x0, x1 + 1 - x0, pixel);
    if (ppu_env_bg_layer_on())
        for (unsigned x = x0; x <= x1; x++)
            ppu_env_bg_layer_put(line * 256 + x, (uint8_t)e, p.greyscale != 0);
}

// Dots a..b of the colour pipeline, the mask and the output. Once the
// pipeline holds one colour (and the layer's history one colour) the rest of
// a stretch with or without pixel steps changes nothing but the picture.
static void colour_run(CycPpu &p, unsigned line, unsigned a, unsigned b)
{
    const bool visible = line <= 239;
    const bool layer = ppu_env_bg_layer_on();
    const uint8_t C = blank_colour(p);
    uint8_t *c = p.color;
    uint8_t *h = ppu_env_bg_history();
    uint8_t *mask = cyc_ppu_bg_mask + line * 256;
    unsigned t = a;
    while (t <= b) {
        const bool px = visible && t <= 256;
        const unsigned end = px && b > 256 ? 256 : b;
        const uint8_t cx = px ? C : c[0];
        const uint8_t hx = px ? C : h[0];
        if (c[0] == cx && c[1] == cx && c[2] == cx && c[3] == cx &&
            (!layer || (h[0] == hx && h[1] == hx && h[2] == hx && h[3] == hx))) {
            if (px)
                std::memset(mask + t - 1, 0, end - t + 1);
            if (visible) {
                const unsigned first = t < 4 ? 4 : t;
                const unsigned last = end > 259 ? 259 : end;
                if (first <= last)
                    output_run(p, line, first - 4, last - 4, cx);
            }
            t = end + 1;
            continue;
        }
        ppu_shift_colour_pipeline(p);
        if (px) {
            c[0] = C;
            mask[t - 1] = 0;
            if (layer)
                h[0] = C;
        }
        if (visible && t - 4 <= 255)
            output_run(p, line, t - 4, t - 4, c[3]);
        t++;
    }
}

// Of up to m dots with the port not quiet: all with its steps inside the
// stretch, else those short of a waiting write's half-dot.
static uint32_t busy_port_dots(const CycPpu &p, uint32_t m)
{
    if (port_steps_inline(p))
        return m;
    if (p.vbus != p.v || !cyc_ppu_sched.port_idle)
        return 0;
    const uint32_t r = cyc_ppu_sched.port_request;
    return (r - 1) / 2 < m ? (r - 1) / 2 : m;
}

// First half-dots to dots 2-338: no line wrap, frame event, line log, sprite
// X clear or odd-frame toggle inside. Returns the dots a stretch of up to m
// can take.
[[gnu::always_inline]] static inline uint32_t segment_dots(const CycPpu &p, uint32_t m)
{
    if (!m || p.dot < 1 || p.dot >= 338)
        return 0;
    // The light sensor compares each pixel with its dot clock.
    if (p.scanline <= 239 && cyc_zapper.port && p.dot + 1u <= 259)
        return 0;
    if (!latches_settled(p) || (!port_quiet(p) && !(m = busy_port_dots(p, m))))
        return 0;
    const unsigned b = p.dot + m < 338 ? p.dot + m : 338u;
    return b - p.dot;
}

// A waiting write reaches the port after the half-dot of its seventh tick.
static inline void port_request_step()
{
    uint32_t &r = cyc_ppu_sched.port_request;
    if (r && --r == 0)
        ppu_take_port_request();
}

// Dots a..b with the port's steps: per dot the blank path's strobes and bus
// and the port's two steps; the colour in runs up to each step that changes
// v or the palette (the pixel of a dot sees both as the dot before left
// them). Once the port is quiet the rest of the stretch repeats one dot.
static void port_run(CycPpu &p, unsigned line, unsigned a, unsigned b)
{
    const CycPpuSched &s = cyc_ppu_sched;
    unsigned from = a, t = a;
    while (t <= b && !port_quiet(p)) {
        // The dots before a waiting write's half-dot change nothing.
        if (s.port_idle && p.vbus == p.v && s.port_request > 2) {
            const unsigned skip = std::min((s.port_request - 1) / 2, b + 1 - t);
            cyc_ppu_sched.port_request -= 2 * skip;
            t += skip;
            p.pal_enable = (p.v & 0x3F00) == 0x3F00;
            p.ale = 0;
            p.wr = 0;
            continue;
        }
        // A write from its start to rest in five dots: the store at the
        // third, v's step at the fourth. A write queued behind it waits at
        // least two half-dots longer.
        const uint32_t r = cyc_ppu_sched.port_request;
        if (b - t >= 4 && p.vbus == p.v && (!r || r > 10) && ppu_port_write_starts(p)) {
            colour_run(p, line, from, t + 2);
            ppu_port_write_store();
            colour_run(p, line, t + 3, t + 3);
            const bool old_palette = (p.v & 0x3F00) == 0x3F00;
            p.v = (p.v + (p.inc32 ? 32 : 1)) & 0x7FFF;
            from = t + 4;
            ppu_port_write_rest();
            p.vbus = p.v;
            p.pal_enable = old_palette;
            cyc_ppu_sched.port_request -= r ? 10 : 0;
            t += 5;
            continue;
        }
        p.blnk_latch = 1;
        p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
        p.rd = 0;
        p.ale = 0;
        if (!s.port_idle)
            cyc_ppu_port_first_half();
        p.vbus = p.v;
        port_request_step();
        if (s.port_idle) {
            p.ale = 0;
            p.wr = 0;
        } else {
            if (p.tstep_latch || (p.wl[2] && !p.wl[0])) {
                colour_run(p, line, from, t);
                from = t + 1;
            }
            cyc_ppu_port_second_half();
        }
        port_request_step();
        t++;
    }
    if (t <= b) {
        p.pal_enable = (p.v & 0x3F00) == 0x3F00;
        p.ale = 0;
        p.wr = 0;
    }
    if (from <= b)
        colour_run(p, line, from, b);
}

// With the port quiet the half-dot before the stretch leaves it quiet.
bool ppu_blank_segment_ready(uint32_t m)
{
    return port_quiet(cyc_ppu) && segment_dots(cyc_ppu, m) == m;
}

uint32_t ppu_blank_segment(uint32_t m)
{
    CycPpu &p = cyc_ppu;
    const uint32_t k = segment_dots(p, m);
    if (!k)
        return 0;
    const unsigned line = p.scanline;
    const unsigned a = p.dot + 1u;
    const unsigned b = p.dot + k;
    const bool visible = line <= 239;
    cyc_zapper_dots(k);

    if (visible || line == ppu_prerender_line()) {
        // Sprite logic is off: the X counters count down, past dot 256 the
        // OAM buffer follows oam_addr.
        const unsigned last = b < 256 ? b : 256u;
        if (a <= last) {
            const unsigned steps = last - a + 1;
            for (uint8_t &x : p.spr_x)
                x = x > steps ? (uint8_t)(x - steps) : 0;
        }
        if (b >= 257) {
            p.oam_buffer_in = p.oam[p.oam_addr];
            if (a <= 320)
                p.cur_has_s0 = p.next_has_s0;
        }
    }
    if (port_quiet(p) || !port_steps_inline(p)) {
        colour_run(p, line, a, b);
        cyc_ppu_sched.port_request -= cyc_ppu_sched.port_request ? 2 * k : 0;
        p.pal_enable = (p.v & 0x3F00) == 0x3F00;
        p.ale = 0;
        p.wr = 0;
    } else {
        port_run(p, line, a, b);
    }

    p.dot = (uint16_t)b;
    p.vset_latch1 = 1;
    p.vset_latch2 = 0;
    p.overflow_late = p.overflow;
    p.s0hit_late = p.s0hit;
    p.blnk_latch = 1;
    p.rd = 0;
    p.oam_latch = p.oam_buffer;
    p.copy_v = 0;
    p.render_count = 0;
    // The watch sees the same address on every dot: once says it all.
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
    return k;
}
