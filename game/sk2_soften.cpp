// Softened flashes and colour cycling on the module's background picture.
// A flash is a bright backdrop over a dark normal one while the rest of the
// palette holds still (or turns colourless); past 12 frames it is a new
// backdrop instead. Water and clouds are background entries that keep
// changing between a few colours while the energy meters show; they are
// moved toward the mean of their colours. Only transparent backdrop pixels
// and the cycling entries' pixels ever change.
#include <cmath>
#include <cstring>

#include "cyc_mods.h"
#include "ppu_readouts.h"
#include "sk2_module.h"

// Repaints parts of the background picture so that bright flashes and constantly changing palette
// entries look calmer. sk2_water_analyse reads palette and sprite memory once per frame and leaves
// verdicts and replacement colours in sk2_water; it has to run before sk2_soften_background for a
// frame's own results to be applied. sk2_soften_background also steps the flash state once per
// frame and keeps a copy of the last picture outside a flash, which flash_soften can put back.
// ensure_ready prepares the shared state on first use.
Sk2Flash sk2_flash;
Sk2Water sk2_water;
uint32_t sk2_pre_flash[SK2_PIXELS];
uint8_t sk2_pre_flash_opaque[SK2_PIXELS];

enum {
    FLASH_LONGEST = 12, // a longer bright backdrop is a new backdrop
    GLOW_FRAMES = 11,   // the glow stays up while fewer frames passed
    SINCE_MAX = 99,
    CYCLE_WINDOW = 90, // three changes within this many frames: cycling
    HOLD_FRAMES = 180,
    FORGET_AFTER = 181,
    METER_COUNTDOWN = 30,
    SCENE_CHANGE = 7, // entries changed at once
    WHITE = 0x30,
};
// The glow climbs from 0 to 0.25 in three frames (1/12 each) and sinks back over eight (1/32
// each).
static const double GLOW_TOP = 0.25, GLOW_RISE = 1.0 / 12, GLOW_FALL = 1.0 / 32;
static const double FLASH_SOFT = 0.35, WATER_PULL = 0.70;

// Sets what zeroed memory would get wrong: a change time of 0 would read as a real frame, and an
// updated or analysed mark of 0 would make frame 0 look already done.
void sk2_soften_clear(void)
{
    sk2_flash = {};
    sk2_flash.normal = 0x0F;
    sk2_flash.since = SINCE_MAX;
    sk2_flash.updated = -1;
    sk2_water = {};
    for (auto &c : sk2_water.changes)
        c[0] = c[1] = c[2] = SK2_NEVER_FRAME;
    sk2_water.analysed = -1;
    sk2_water.ready = 1;
}

static void ensure_ready(void)
{
    if (!sk2_water.ready)
        sk2_soften_clear();
}

static int channel(uint32_t c, int shift)
{
    return (int)((c >> shift) & 0xFF);
}

// Blends the three low bytes separately and keeps the top byte of from; k 0 gives from, 1 gives
// to. Going from 0 to 255 with k 0.25 gives 63.75, rounded to 64.
uint32_t sk2_blend_toward(uint32_t from, uint32_t to, double k)
{
    uint32_t out = from & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = channel(from, shift), b = channel(to, shift);
        int v = (int)std::lround(a + (b - a) * k);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= (uint32_t)v << shift;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Flashes

static bool grey_colour(int colour)
{
    const int low = colour & 0x0F;
    return low == 0 || low >= 13;
}

// Decides whether this frame belongs to a flash and moves the glow one step. It compares with the
// previous call's palette and counts frames, so a second call in one frame would count it twice;
// the updated mark in sk2_soften_background prevents that.
static void flash_detect(void)
{
    Sk2Flash &F = sk2_flash;
    uint8_t now[24];
    for (int i = 0, k = 0; i < 32; i++)
        if (i & 3)
            now[k++] = cyc_ppu_palette_entry(i);
    const int backdrop = cyc_ppu_palette_entry(0);
    const bool steady = F.seen && !memcmp(now, F.prev, sizeof now);
    const bool changed = F.seen && !steady;
    int greys = 0;
    for (int k = 0; k < 12; k++)
        greys += grey_colour(now[k]);
    const bool colourless = greys >= 10;
    memcpy(F.prev, now, sizeof now);
    F.seen = 1;

    const bool bright = (backdrop & 0x20) && (backdrop & 0x0F) <= 12;
    const bool normal_dark = F.normal <= 0x0F || (F.normal & 0x0F) >= 13;
    double target;
    if ((steady || colourless) && backdrop != F.normal && bright && normal_dark) {
        F.in_progress = 1;
        // The saved picture may stand in when the palette turned colourless on this very frame,
        // and stays usable until the palette changes again. A flash over an unchanged palette
        // leaves it unusable, and just the transparent pixels get painted.
        F.pre_usable = (colourless && changed) || (F.pre_usable && !changed);
        F.length++;
        F.since = 0;
        target = GLOW_TOP;
        // Frames 1 to 12 count as a flash; the 13th makes the bright backdrop the normal one. With
        // since at its top the glow isn't held up afterwards.
        if (F.length > FLASH_LONGEST) {
            F.in_progress = 0;
            F.length = 0;
            F.since = SINCE_MAX;
            F.normal = backdrop;
            F.glow = 0;
            return;
        }
    } else {
        F.in_progress = 0;
        F.pre_usable = 0;
        F.length = 0;
        if (F.since < SINCE_MAX)
            F.since++;
        F.normal = backdrop;
        // The first frame after a flash has since 1, so the glow is held for ten frames and starts
        // to fall when since reaches 11.
        target = F.since < GLOW_FRAMES ? GLOW_TOP : 0;
    }
    if (F.glow < target)
        F.glow = std::fmin(target, F.glow + GLOW_RISE);
    else if (F.glow > target)
        F.glow = std::fmax(target, F.glow - GLOW_FALL);
}

static void paint_transparent(uint32_t colour)
{
    Sk2Pictures &P = sk2_pictures;
    for (int i = 0; i < SK2_PIXELS; i++)
        if (!P.opaque[i])
            P.background[i] = colour;
}

static uint32_t glow_colour(void)
{
    return sk2_blend_toward(cyc_ppu_colour_argb(sk2_flash.normal), cyc_ppu_colour_argb(WHITE), sk2_flash.glow);
}

// Setting 1 lets 35 percent of the flash through, 3 swaps in the calm picture or backdrop, and 2
// adds the glow to that, which also fades out after the flash has ended.
static void flash_soften(int setting)
{
    Sk2Flash &F = sk2_flash;
    Sk2Pictures &P = sk2_pictures;
    const Sk2Scroll *S = sk2_scroll_view();
    if (F.in_progress) {
        // The saved picture fits only the camera position it was drawn at; after a move or a jump
        // it would be out of place, so the backdrop alone is painted.
        const bool same_camera = F.pre_cam_x == S->camera_x && F.pre_cam_y == S->camera_y && F.pre_jumps == S->jumps;
        if (F.pre_usable && F.pre_saved && same_camera) {
            if (setting == 1) {
                for (int i = 0; i < SK2_PIXELS; i++)
                    P.background[i] = sk2_blend_toward(sk2_pre_flash[i], P.background[i], FLASH_SOFT);
                return;
            }
            memcpy(P.background, sk2_pre_flash, sizeof P.background);
            // The opaque mask goes back with the picture, because paint_transparent decides by it
            // which pixels take the glow.
            memcpy(P.opaque, sk2_pre_flash_opaque, sizeof P.opaque);
            if (setting == 2)
                paint_transparent(glow_colour());
            return;
        }
        const uint32_t normal = cyc_ppu_colour_argb(F.normal);
        if (setting == 3)
            paint_transparent(normal);
        else if (setting == 1)
            paint_transparent(sk2_blend_toward(normal, cyc_ppu_colour_argb(WHITE), FLASH_SOFT));
        else
            paint_transparent(glow_colour());
        return;
    }
    if (setting == 2 && F.glow > 0)
        paint_transparent(glow_colour());
}

// ---------------------------------------------------------------------------
// Water and clouds

static bool is_colour_entry(int i)
{
    return (i & 3) != 0;
}

static void set_add(int entry, uint8_t colour)
{
    Sk2Water &W = sk2_water;
    uint8_t *set = W.set[entry];
    for (int k = 0; k < W.set_count[entry]; k++)
        if (set[k] == colour)
            return;
    if (W.set_count[entry] == 8) {
        memmove(set, set + 1, 7);
        W.set_count[entry] = 7;
    }
    set[W.set_count[entry]++] = colour;
}

static bool old_change(int entry, int64_t frame)
{
    const int64_t newest = sk2_water.changes[entry][0];
    return newest == SK2_NEVER_FRAME || frame - newest >= FORGET_AFTER;
}

void sk2_water_analyse(void)
{
    ensure_ready();
    Sk2Water &W = sk2_water;
    const int64_t frame = sk2_frame.frame;
    if (W.analysed == frame)
        return;
    W.analysed = frame;

    uint8_t now[16];
    for (int i = 0; i < 16; i++)
        now[i] = is_colour_entry(i) ? cyc_ppu_palette_entry(i) : 0;
    if (W.have_prev) {
        int changed = 0;
        for (int i = 0; i < 16; i++)
            changed += now[i] != W.prev[i];
        // Seven or more of the 12 colours changing at once is a new scene, so the change times,
        // colour sets and holds gathered so far no longer apply.
        if (changed >= SCENE_CHANGE) {
            for (int i = 0; i < 16; i++) {
                W.changes[i][0] = W.changes[i][1] = W.changes[i][2] = SK2_NEVER_FRAME;
                W.set_count[i] = 0;
                W.hold[i] = 0;
            }
            W.active = 0;
        } else if (changed > 0) {
            for (int i = 0; i < 16; i++) {
                if (now[i] == W.prev[i])
                    continue;
                W.changes[i][2] = W.changes[i][1];
                W.changes[i][1] = W.changes[i][0];
                W.changes[i][0] = frame;
                set_add(i, now[i]);
                set_add(i, W.prev[i]);
            }
        }
    }
    memcpy(W.prev, now, sizeof now);
    W.have_prev = 1;

    // meter_countdown bridges gaps in which no meter sprite is found: an entry on hold stays
    // softened for up to 29 frames after the last one.
    bool meter = false;
    const uint8_t *oam = cyc_ppu_oam();
    for (int s = 0; s < 64 && !meter; s++)
        meter = oam[s * 4] <= 238 && sk2_is_meter(oam + s * 4);
    if (meter)
        W.meter_countdown = METER_COUNTDOWN;
    else if (W.meter_countdown > 0)
        W.meter_countdown--;

    for (int i = 0; i < 16; i++) {
        W.soften[i] = 0;
        if (!is_colour_entry(i))
            continue;
        const int64_t third = W.changes[i][2];
        // With changes at frames 100, 130 and 160 the entry cycles up to frame 189 (89 frames
        // since the third newest) and no longer at 190.
        const bool cycling = third != SK2_NEVER_FRAME && frame - third < CYCLE_WINDOW && W.set_count[i] >= 2;
        if (cycling) {
            W.hold[i] = HOLD_FRAMES;
            W.soften[i] = meter;
            continue;
        }
        if (old_change(i, frame))
            W.hold[i] = 0;
        // Once cycling has stopped, hold keeps the entry softened. It isn't counted down; it works
        // as a flag that falls when the newest change is 181 frames old.
        W.soften[i] = W.hold[i] > 0 && W.meter_countdown > 0;
    }
    for (int sub = 0; sub < 16; sub += 4) {
        bool one = false;
        for (int i = sub + 1; i < sub + 4; i++)
            one = one || W.soften[i];
        if (one)
            for (int i = sub + 1; i < sub + 4; i++)
                W.soften[i] = W.soften[i] || W.set_count[i] >= 2;
    }
    W.any = 0;
    for (int i = 0; i < 16; i++) {
        W.any = W.any || W.soften[i];
        // Forgetting comes after the sub-palette step, which still reads the sets. Softened
        // entries are left alone, so each has two or more colours and the mean below never divides
        // by zero.
        if (!W.soften[i] && is_colour_entry(i) && old_change(i, frame))
            W.set_count[i] = 0;
    }
    if (W.any && !W.active) {
        W.active = 1;
        // still is the palette at the moment softening starts and stays fixed until nothing is
        // softened; flowing_colours 2 uses it as the base instead of the changing colour.
        memcpy(W.still, now, sizeof now);
    } else if (!W.any) {
        W.active = 0;
    }

    const int flow = sk2_settings.live.flowing_colours;
    for (int i = 0; i < 16; i++) {
        if (!W.soften[i])
            continue;
        double sum[3] = {};
        for (int k = 0; k < W.set_count[i]; k++) {
            const uint32_t c = cyc_ppu_colour_argb(W.set[i][k]);
            for (int ch = 0; ch < 3; ch++)
                sum[ch] += channel(c, ch * 8);
        }
        uint32_t average = 0xFF000000u;
        for (int ch = 0; ch < 3; ch++)
            average |= (uint32_t)std::lround(sum[ch] / W.set_count[i]) << (ch * 8);
        const uint32_t base = cyc_ppu_colour_argb(flow == 2 ? W.still[i] : now[i]);
        W.softened[i] = sk2_blend_toward(base, average, WATER_PULL);
    }
}

// The palette entry (0..15) and colour number of background pixel x of a
// line, from the nametables under the line's scroll.
static void bg_pixel(int line, int x, int sx, int sy, int table, int *entry, int *value)
{
    // The nametables form a plane of 512 by 480 pixels in which both positions wrap. The line
    // number isn't added, so sy must already be the row in that plane. With sx 250, pixel 10 lands
    // at 260: nametable 1, column 0.
    const int px = (sx + x) & 511, py = sy % 480;
    const int nt = (px >> 8) + (py >= 240 ? 2 : 0);
    const int row = (py % 240) >> 3, col = (px & 255) >> 3, fine_y = py & 7;
    const uint16_t base = (uint16_t)(0x2000 + nt * 0x400);
    const uint8_t tile = cyc_ppu_nametable_read((uint16_t)(base + row * 32 + col));
    const uint8_t attr = cyc_ppu_nametable_read((uint16_t)(base + 0x3C0 + (row >> 2) * 8 + (col >> 2)));
    const int palette = (attr >> (((row & 2) << 1) | (col & 2))) & 3;
    const uint16_t address = (uint16_t)(table + tile * 16 + fine_y);
    const int bit = 7 - (px & 7);
    *value = ((cyc_ppu_chr_read(address) >> bit) & 1) | ((cyc_ppu_chr_read((uint16_t)(address + 8)) >> bit) & 1) << 1;
    *entry = palette * 4 + *value;
    (void)line;
}

// Works out each opaque pixel's palette entry again, since the picture holds finished colours and
// no entry numbers. Lines with the background switched off are skipped, as are the left eight
// pixels when masked.
static void water_recolour(void)
{
    Sk2Pictures &P = sk2_pictures;
    const Sk2Water &W = sk2_water;
    for (int line = 0; line < SK2_H; line++) {
        const int mask = cyc_ppu_line_mask(line);
        if (!(mask & 0x08))
            continue;
        const int sx = cyc_ppu_line_scroll_x(line, nullptr), sy = cyc_ppu_line_scroll_y(line);
        const int table = cyc_ppu_line_bg_table(line);
        for (int x = (mask & 0x02) ? 0 : 8; x < SK2_W; x++) {
            const int at = line * SK2_W + x;
            if (!P.opaque[at])
                continue;
            int entry, value;
            bg_pixel(line, x, sx, sy, table, &entry, &value);
            if (value && W.soften[entry])
                P.background[at] = W.softened[entry];
        }
    }
}

void sk2_soften_background(void)
{
    ensure_ready();
    Sk2Pictures &P = sk2_pictures;
    const Sk2Values &live = sk2_settings.live;
    if (!P.self_check) {
        if (live.flowing_colours != 0 && sk2_water.any)
            water_recolour();
        if (sk2_flash.updated != sk2_frame.frame) {
            sk2_flash.updated = sk2_frame.frame;
            flash_detect();
        }
    }
    if (P.self_check)
        return;
    // Taken after the water recolouring and before any glow is painted, so the picture put back
    // during a flash has softened water and no glow of its own.
    if (!sk2_flash.in_progress) {
        memcpy(sk2_pre_flash, P.background, sizeof sk2_pre_flash);
        memcpy(sk2_pre_flash_opaque, P.opaque, sizeof sk2_pre_flash_opaque);
        const Sk2Scroll *S = sk2_scroll_view();
        sk2_flash.pre_saved = 1;
        sk2_flash.pre_cam_x = S->camera_x;
        sk2_flash.pre_cam_y = S->camera_y;
        sk2_flash.pre_jumps = S->jumps;
    }
    if (live.flash_soften != 0)
        flash_soften(live.flash_soften);
}
