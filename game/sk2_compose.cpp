// The module's own picture: the background layer with every sprite of the
// frame drawn on top, no 8-per-line limit, optionally lower on screen in
// front. Before the module trusts it, the plain reconstruction (memory order)
// must equal the PPU's picture on every line the PPU drew all sprites of.
#include <cstring>

#include "cyc_mods.h"
#include "ppu.h"
#include "ppu_readouts.h"
#include "sk2_module.h"
#include "view.h"

Sk2Pictures sk2_pictures;

enum { LAST_Y = 238 }; // a sprite at Y 239 or more starts below the picture

// Lines 1..8 below Y, or 1..16 when the line uses 8 x 16 sprites.
static int sprite_height(int line)
{
    return cyc_ppu_line_tall_sprites(line) ? 16 : 8;
}

static bool covers(const uint8_t *s, int line)
{
    const int row = line - (s[0] + 1);
    return row >= 0 && row < sprite_height(line);
}

// Lower on screen first; equal Y by X, then tile, then attribute.
static bool drawn_before(const uint8_t *a, const uint8_t *b)
{
    if (a[0] != b[0])
        return a[0] > b[0];
    if (a[3] != b[3])
        return a[3] < b[3];
    if (a[1] != b[1])
        return a[1] < b[1];
    return a[2] < b[2];
}

static void build_draw_list(const uint8_t *oam, int order)
{
    Sk2Pictures &P = sk2_pictures;
    P.draw_count = 0;
    for (int i = 0; i < 64; i++)
        if (oam[i * 4] <= LAST_Y)
            P.draw_list[P.draw_count++] = (uint8_t)i;
    if (order != 1 || P.draw_count < 2)
        return;
    // Insertion sort: stable, so equal keys keep sprite-memory order.
    for (int k = 1; k < P.draw_count; k++) {
        const uint8_t index = P.draw_list[k];
        int j = k;
        while (j > 0 && drawn_before(oam + index * 4, oam + P.draw_list[j - 1] * 4)) {
            P.draw_list[j] = P.draw_list[j - 1];
            j--;
        }
        P.draw_list[j] = index;
    }
}

// A sprite colour of the line: the PPU's greyscale bit keeps only the
// colour's brightness column ($30), for sprites as for the background.
static uint32_t sprite_colour(int entry, bool greyscale)
{
    if (greyscale)
        return cyc_ppu_colour_argb(cyc_ppu_palette_entry(entry) & 0x30);
    return cyc_ppu_palette_argb(entry);
}

static void draw_sprite_row(const uint8_t *s, int line, int first_column, bool greyscale)
{
    Sk2Pictures &P = sk2_pictures;
    const int height = sprite_height(line);
    const uint8_t tile = s[1], attr = s[2];
    int row = line - (s[0] + 1);
    if (attr & 0x80)
        row = height - 1 - row;
    uint16_t address;
    if (height == 16) {
        // The table comes from tile bit 0; the lower half is the next tile.
        const int top = tile & 0xFE;
        address = (uint16_t)((tile & 1) * 0x1000 + (top + (row >= 8)) * 16 + (row & 7));
    } else {
        address = (uint16_t)(cyc_ppu_line_sprite_table(line) + tile * 16 + row);
    }
    const uint8_t lo = cyc_ppu_chr_read(address), hi = cyc_ppu_chr_read((uint16_t)(address + 8));
    const int palette = 16 + (attr & 3) * 4;
    for (int c = 0; c < 8; c++) {
        const int x = s[3] + c;
        if (x > 255)
            break;
        if (x < first_column)
            continue;
        const int bit = (attr & 0x40) ? c : 7 - c;
        const int value = ((lo >> bit) & 1) | ((hi >> bit) & 1) << 1;
        const int at = line * SK2_W + x;
        if (!value || P.plane[at] != SK2_PLANE_NONE)
            continue;
        P.plane[at] = (attr & 0x20) ? SK2_PLANE_BEHIND : SK2_PLANE_FRONT;
        P.sprites[at] = sprite_colour(palette + value, greyscale);
    }
}

int sk2_compose_reference(int order)
{
    Sk2Pictures &P = sk2_pictures;
    memcpy(P.opaque, cyc_ppu_bg_opaque_mask(), sizeof P.opaque);
    sk2_soften_background();

    const uint8_t *oam = cyc_ppu_oam();
    build_draw_list(oam, order);
    memset(P.plane, SK2_PLANE_NONE, sizeof P.plane);
    for (int line = 0; line < SK2_H; line++) {
        const int mask = cyc_ppu_line_mask(line);
        if (!(mask & 0x10))
            continue;
        const int first_column = (mask & 0x04) ? 0 : 8;
        for (int k = 0; k < P.draw_count; k++) {
            const uint8_t *s = oam + P.draw_list[k] * 4;
            if (covers(s, line))
                draw_sprite_row(s, line, first_column, mask & 0x01);
        }
    }
    for (int i = 0; i < SK2_PIXELS; i++) {
        const bool sprite = P.plane[i] == SK2_PLANE_FRONT || (P.plane[i] == SK2_PLANE_BEHIND && !P.opaque[i]);
        P.module[i] = sprite ? P.sprites[i] : P.background[i];
    }
    return 1;
}

enum { CHECK_REPORT_ABOVE = 300, CHECK_REPORTS = 400, CHECK_APART = 30, CHECK_PICTURES = 8 };

static void write_ppm(const char *name, const uint32_t *p)
{
    FILE *f = fopen(name, "wb");
    if (!f)
        return;
    fprintf(f, "P6\n%d %d\n255\n", SK2_W, SK2_H);
    static uint8_t rgb[SK2_PIXELS * 3];
    for (int i = 0; i < SK2_PIXELS; i++) {
        rgb[i * 3] = (uint8_t)(p[i] >> 16);
        rgb[i * 3 + 1] = (uint8_t)(p[i] >> 8);
        rgb[i * 3 + 2] = (uint8_t)p[i];
    }
    fwrite(rgb, 1, sizeof rgb, f);
    fclose(f);
}

// The performance log's CHECK line for a failed self-check: where the
// pictures differ, over the whole picture.
static void check_report(int differing)
{
    Sk2Prepared &R = sk2_prep;
    const Sk2Pictures &P = sk2_pictures;
    const int64_t frame = sk2_frame.frame;
    if (!R.perf_log || R.check_reports >= CHECK_REPORTS || (R.check_reports > 0 && frame - R.last_report < CHECK_APART))
        return;
    int backdrop = 0, sprite = 0, slices[8] = {}, first = -1;
    for (int i = 0; i < SK2_PIXELS; i++) {
        if (!((P.module[i] ^ P.engine[i]) & 0xFFFFFF))
            continue;
        backdrop += !P.opaque[i];
        sprite += P.plane[i] != SK2_PLANE_NONE;
        slices[i / SK2_W / 30]++;
        if (first < 0)
            first = i;
    }
    FILE *f = R.perf_log;
    fprintf(f, "CHECK frame %ld bad %d backdrop %d sprite %d rows/30:", (long)frame, differing, backdrop, sprite);
    for (int n : slices)
        fprintf(f, " %d", n);
    if (first >= 0)
        fprintf(f, " first (%d,%d) ours %06X nes %06X pal ", first % SK2_W, first / SK2_W, P.module[first] & 0xFFFFFF,
                P.engine[first] & 0xFFFFFF);
    else
        fprintf(f, " first (0,0) ours 000000 nes 000000 pal ");
    for (int i = 0; i < 32; i++)
        fprintf(f, "%02x", cyc_ppu_palette_entry(i));
    fprintf(f, " mask %02x fl %d/%d/%d\n", cyc_ppu_line_mask(120), sk2_flash.in_progress, sk2_flash.pre_usable,
            sk2_settings.live.flash_soften);
    fflush(f);
    if (R.check_reports < CHECK_PICTURES) {
        char name[64];
        snprintf(name, sizeof name, "sk2check-%d-ours.ppm", R.check_reports);
        write_ppm(name, P.module);
        snprintf(name, sizeof name, "sk2check-%d-nes.ppm", R.check_reports);
        write_ppm(name, P.engine);
    }
    R.check_reports++;
    R.last_report = frame;
}

int sk2_self_check(int *rows)
{
    Sk2Pictures &P = sk2_pictures;
    sk2_mark_stale();
    if (rows)
        *rows = 0;
    int w = 0, h = 0;
    const uint32_t *engine = cyc_present_picture(&w, &h);
    if (!engine || w != SK2_W || h != SK2_H)
        return -1;
    memcpy(P.engine, engine, sizeof P.engine);
    if (!cyc_bg_layer_argb(P.background))
        return -1;
    P.self_check = 1;
    sk2_compose_reference(0);
    P.self_check = 0;

    const uint8_t *oam = cyc_ppu_oam();
    int differing = 0, compared = 0;
    for (int line = 0; line < SK2_H; line++) {
        // The PPU drops the sprites past the eighth of a line: not comparable.
        int on_line = 0;
        for (int k = 0; k < P.draw_count; k++)
            on_line += covers(oam + P.draw_list[k] * 4, line);
        if (on_line > 8)
            continue;
        compared++;
        const uint32_t *ours = P.module + line * SK2_W, *nes = P.engine + line * SK2_W;
        for (int x = 0; x < SK2_W; x++)
            differing += ((ours[x] ^ nes[x]) & 0xFFFFFF) != 0;
    }
    if (rows)
        *rows = compared;
    if (differing > CHECK_REPORT_ABOVE)
        check_report(differing);
    return differing;
}
