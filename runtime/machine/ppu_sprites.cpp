// Sprite side of the PPU: secondary-OAM clear, evaluation with the overflow
// search and its address quirks, sprite fetches, and OAM corruption.
#include <cstring>

#include "ppu_internal.h"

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
    if (!cyc_ppu.oam2_full)
        step_oam2();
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

void cyc_ppu_sprite_clear(int pre)
{
    CycPpu &p = cyc_ppu;
    const unsigned dot = p.dot;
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
            // The overflow search steps the entry and the byte index together.
            p.oam_addr = (uint8_t)(w + 1 + ((w & 3) != 3 ? 4 : 0));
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
    if (p.oam_addr < w && p.oam_addr <= 3)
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

static uint8_t reverse_bits(uint8_t b)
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
        p.oam_buffer_in = p.oam2[p.oam2_addr];
        switch (k & 7) {
        case 0:
            p.vbus = (uint16_t)(0x2000 | (p.v & 0x0FFF));
            step_oam2_unless_full();
            break;
        case 1:
            p.sprite_row = (uint16_t)((p.scanline & 0xFF) - p.oam_buffer);
            cyc_ppu_background_fetch();
            step_oam2_unless_full();
            break;
        case 2:
            p.load_tile = p.oam_buffer;
            p.vbus = (uint16_t)(0x2000 | (p.v & 0x0FFF));
            step_oam2_unless_full();
            break;
        case 3:
            p.spr_attr[s] = p.oam_buffer;
            p.load_attr = p.oam_buffer;
            cyc_ppu_background_fetch();
            break;
        case 4:
            p.spr_x[s] = p.oam_buffer;
            cyc_ppu_pattern_address();
            p.par_chr &= 0x1FF7;
            p.vbus = p.par_chr;
            break;
        case 5:
            cyc_ppu_pattern_address();
            p.par_chr &= 0x1FF7;
            p.vbus = (uint16_t)((p.par_chr & 0x1F00) | p.octal_latch);
            p.spr_lo[s] = sprite_pattern_byte(s);
            break;
        case 6:
            cyc_ppu_pattern_address();
            p.par_chr |= 8;
            p.vbus = p.par_chr;
            break;
        case 7:
            cyc_ppu_pattern_address();
            p.par_chr |= 8;
            p.vbus = (uint16_t)((p.par_chr & 0xFF00) | p.octal_latch);
            p.spr_hi[s] = sprite_pattern_byte(s);
            step_oam2_unless_full();
            break;
        }
    }
    if (p.ale && !p.rd)
        p.octal_latch = p.vbus & 0xFF;
}

void cyc_ppu_sprite_step()
{
    CycPpu &p = cyc_ppu;
    if (p.oamc_pending && (p.instant_bg || p.instant_spr)) {
        // Rendering came back: OAM row 0 is copied over the captured row.
        p.oamc_pending = 0;
        if (!p.oamc_reenabled) {
            unsigned i = p.oamc_index;
            if (i >= 32) {
                i = 0;
                p.oamc_index = 0;
            }
            std::memmove(p.oam + 8 * i, p.oam, 8);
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
