// Sprite span of the fast-mode catch-up: a stretch of a steady visible row run
// with the sprite pixels of all eight slots worked out once, so that the
// per-dot step needs no sprite shifters.
#include <cstring>

#include "ppu_internal.h"

// At most 80 credited cycles from dot 8 reach a span, 240 dots.
enum { SPAN_MAX_DOTS = 264 };

// The render-path first half-dot with the pixel step built in and the sprite
// shift left out. code is this dot's sprite pixel, slot * 4 + pattern bits, 0
// for none. Spans start past dot 8, so the left-column switches never hide a
// pixel, and end by dot 252, so a sprite-0 hit is never at dot 256.
void cyc_ppu_half_dot_first_span(unsigned code)
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = ppu_render_first_start(p);
    const bool layer = ppu_env_bg_layer_on();
    cyc_ppu_background_fetch();

    unsigned bg = 0;
    if (p.show_bg) {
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
    cyc_ppu_output_pixel();

    if (p.io_bus && ++p.io_decay_clock == p.io_decay_next)
        ppu_io_decay_expire();
    if (ppu_env_watches_ppu_bus())
        ppu_env_ppu_bus_watch(p.vbus, ppu_fetch_cycle());
}

#define F(i) cyc_ppu_half_dot_first_span(codes[i])
#define S cyc_ppu_half_dot_second_render()

// The caller makes sure the span is a steady row ending by dot 252 (3n dots,
// at most SPAN_MAX_DOTS).
void cyc_ppu_sprite_span(uint32_t n, int align)
{
    CycPpu &p = cyc_ppu;
    const unsigned d = 3 * n;
    uint8_t codes[SPAN_MAX_DOTS];
    std::memset(codes, 0, d);

    // Slot s shows pattern bit 7 - k at span dot x + k, x its X counter; slots
    // run 7 down to 0 so that the lowest opaque slot wins a dot. The counters
    // and shifters the d dots would leave are stored after the span: nothing in
    // a steady row reads them in between.
    uint8_t x_end[8], lo_end[8], hi_end[8];
    for (int s = 7; s >= 0; s--) {
        const unsigned x = p.spr_x[s];
        const unsigned lo = p.spr_lo[s], hi = p.spr_hi[s];
        if (x >= d) {
            x_end[s] = (uint8_t)(x - d);
            lo_end[s] = (uint8_t)lo;
            hi_end[s] = (uint8_t)hi;
            continue;
        }
        const unsigned run = d - x;
        if (p.show_spr && (lo | hi)) {
            const unsigned count = run < 8 ? run : 8;
            for (unsigned k = 0; k < count; k++) {
                const unsigned px = ((hi >> (7 - k)) & 1) * 2 + ((lo >> (7 - k)) & 1);
                if (px)
                    codes[x + k] = (uint8_t)(s * 4 + px);
            }
        }
        x_end[s] = 0;
        lo_end[s] = run >= 8 ? 0 : (uint8_t)(lo << run);
        hi_end[s] = run >= 8 ? 0 : (uint8_t)(hi << run);
    }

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

    cyc_ppu_stats.span_count++;
    cyc_ppu_stats.span_dots += d;
    std::memcpy(p.spr_x, x_end, 8);
    std::memcpy(p.spr_lo, lo_end, 8);
    std::memcpy(p.spr_hi, hi_end, 8);
}

#undef F
#undef S
