// The module's frame hooks: what the runtime calls after power-on, after
// every frame and after a restored state, and the per-frame diagnostic logs
// (PPU state and sprite memory) those hooks write. The frame number a hook
// reports is the module's counter before the frame end raises it.
#include <cstring>

#include "cyc_mods.h"
#include "ppu_readouts.h"
#include "sk2_module.h"

// Ties the module to the runtime through a table of callbacks and keeps the frame counter they
// share. Power-on and a restored state both discard prepared work and scroll analysis. Each frame
// end raises the counter, analyses scrolling, captures the frame from that result, writes the logs
// that are open and, at present rates above 60, prepares the next pictures. The log writers read
// the PPU's per-line readouts, and the scroll log also runs the picture self-check, which itself
// marks prepared work stale.
Sk2FrameState sk2_frame;

// Not constant, because every frame end rewrites present_rate and second_core from the live
// settings; null slots are callbacks the module does without.
CycGameModule sk2_module = {
    .user = nullptr,
    .picture = sk2_picture,
    .view_mode_choices = 0,
    .replay_policy = nullptr,
    .view_mode_set = nullptr,
    .menu_items = sk2_menu_items,
    .menu_item_count = SK2_MENU_ITEMS,
    .setting_ops = &sk2_setting_ops,
    .config_read = sk2_config_read,
    .config_write = sk2_config_write,
    .power_on = sk2_on_power_on,
    .frame_begin = nullptr,
    .frame_end = sk2_on_frame_end,
    .options = sk2_options,
    .option_count = SK2_OPTIONS,
    .option_set = sk2_option_set,
    .register_commands = nullptr,
    .input = nullptr,
    .event = nullptr,
    .audio_rate = 0,
    .audio = nullptr,
    .state_loaded = sk2_on_state_loaded,
    .binding_defaults = nullptr,
    .overlay_active = nullptr,
    .overlay_draw = nullptr,
    .preferred_width = 0,
    .present_rate = 0,
    .phase = sk2_set_phase,
    .second_core = 0,
    .picture_geometry = sk2_picture_geometry,
    .frame_running = 0,
    .between_shown = sk2_between_shown,
    .picture_for_output = sk2_picture_for_output,
    .picture_into = sk2_picture_into,
};

void sk2_mark_stale(void)
{
    sk2_frame.stale = 1;
    // The counter starts at 0 and counts up, so -1 matches no frame.
    sk2_prep.frame = -1;
}

void sk2_between_shown(void *, uint32_t asked, uint32_t shown, uint32_t dropped)
{
    sk2_prep.perf.between_asked += asked;
    sk2_prep.perf.between_shown += shown;
    sk2_prep.perf.between_dropped += dropped;
}

void sk2_set_phase(void *, double phase)
{
    // Keeps the phase in [0, 1): 0.5 stays, while 1.0, negative values and NaN, which fails both
    // comparisons, become 0.
    sk2_frame.phase = phase >= 0 && phase < 1 ? phase : 0;
}

static void scroll_log_line(const char *text)
{
    if (!sk2_settings.scroll_log)
        return;
    fputs(text, sk2_settings.scroll_log);
    // Flushed at once so that the marker is not left in the buffer if the program stops.
    fflush(sk2_settings.scroll_log);
}

void sk2_on_power_on(void *)
{
    sk2_frame.frame = 0;
    sk2_frame.power_ons++;
    sk2_mark_stale();
    sk2_reset_analysis();
    scroll_log_line("# power on\n");
}

void sk2_on_state_loaded(void *)
{
    // The frame counter is left alone here, unlike at power-on, so log numbering runs on across a
    // load.
    sk2_frame.state_loads++;
    sk2_mark_stale();
    sk2_reset_analysis();
    char line[64];
    snprintf(line, sizeof line, "# state loaded at frame %ld\n", (long)sk2_frame.frame);
    scroll_log_line(line);
}

// FNV-1a 32 over one kilobyte of the pattern space.
static uint32_t chr_kilobyte_hash(uint16_t base)
{
    uint32_t h = 2166136261u;
    for (uint16_t a = 0; a < 1024; a++)
        h = (h ^ cyc_ppu_chr_read((uint16_t)(base + a))) * 16777619u;
    return h;
}

void sk2_ppu_log_line(FILE *out, int64_t f)
{
    fprintf(out, "%ld pal ", (long)f);
    for (int i = 0; i < 32; i++)
        fprintf(out, "%02x", cyc_ppu_palette_entry(i));
    fputs(" chr", out);
    for (int k = 0; k < 8; k++)
        fprintf(out, " %08x", chr_kilobyte_hash((uint16_t)(k * 1024)));
    fputs(" lines", out);
    int last[4] = {-1, -1, -1, -1};
    for (int line = 0; line < SK2_H; line++) {
        const int now[4] = {cyc_ppu_line_bg_table(line), cyc_ppu_line_sprite_table(line),
                            cyc_ppu_line_tall_sprites(line), cyc_ppu_line_mask(line)};
        if (line > 0 && !memcmp(now, last, sizeof now))
            continue;
        memcpy(last, now, sizeof now);
        fprintf(out, " %d:%c%c%c%02x", line, now[0] ? 'B' : 'b', now[1] ? 'S' : 's', now[2] ? 'T' : 't', now[3]);
    }
    fputc('\n', out);
}

void sk2_oam_log_line(FILE *out, int64_t f)
{
    const uint8_t *oam = cyc_ppu_oam();
    fprintf(out, "%ld", (long)f);
    for (int i = 0; i < 64; i++)
        fprintf(out, " %02x%02x%02x%02x", oam[i * 4], oam[i * 4 + 1], oam[i * 4 + 2], oam[i * 4 + 3]);
    fputc('\n', out);
}

enum { LAST_Y = 238, MAX_BREAKS = 32 };

// Sprites on screen, and the most of them covering one line.
static void count_sprites(int *visible, int *busiest)
{
    const uint8_t *oam = cyc_ppu_oam();
    int per_line[SK2_H] = {};
    *visible = 0;
    for (int i = 0; i < 64; i++) {
        const int y = oam[i * 4];
        if (y > LAST_Y)
            continue;
        (*visible)++;
        const int height = cyc_ppu_line_tall_sprites(y + 1) ? 16 : 8;
        for (int line = y + 1; line <= y + height && line < SK2_H; line++)
            per_line[line]++;
    }
    *busiest = 0;
    for (int n : per_line)
        *busiest = n > *busiest ? n : *busiest;
}

void sk2_scroll_log_line(FILE *out, int64_t f)
{
    int visible, busiest;
    count_sprites(&visible, &busiest);

    // Breaks as the PPU drew them, without crop or lingering.
    char breaks[MAX_BREAKS * 24 + 1] = "";
    size_t used = 0;
    int count = 0;
    for (int line = 0; line < SK2_H; line++) {
        const bool bg = cyc_ppu_line_mask(line) & 0x08;
        const bool above = line > 0 && (cyc_ppu_line_mask(line - 1) & 0x08);
        const bool brk = line == 0 || (bg && !sk2_line_continues_band(line)) || (!bg && above);
        if (!brk)
            continue;
        // Counting goes on past the limit, so 40 breaks print as 40 with only the first 32 listed.
        if (count++ >= MAX_BREAKS)
            continue;
        int n;
        if (bg)
            n = snprintf(breaks + used, sizeof breaks - used, " %d:%d,%d", line, cyc_ppu_line_scroll_x(line, nullptr),
                         cyc_ppu_line_scroll_y(line));
        else
            n = snprintf(breaks + used, sizeof breaks - used, " %d:off", line);
        used += n > 0 ? (size_t)n : 0;
    }

    int rows = 0;
    const int differing = sk2_self_check(&rows);

    const Sk2Scroll *S = sk2_scroll_view();
    // The dash stays only when there are no bands; otherwise the first step is written over it at
    // offset 0.
    char steps[SK2_MAX_BANDS * 12 + 2] = "-";
    size_t at = 0;
    for (int b = 0; b < S->band_count; b++) {
        const int n = snprintf(steps + at, sizeof steps - at, b ? ",%d" : "%d", S->step_x[b]);
        at += n > 0 ? (size_t)n : 0;
    }
    fprintf(out, "%6ld  %2d  %2d  %2d %s  check %d/%d  steps %s  cam %d  glide %d\n", (long)f, visible, busiest, count,
            breaks, differing, rows, steps, S->main_step_x, sk2_tracking_view()->moving);
}

void sk2_on_frame_end(void *)
{
    // Taken before the counter is raised, so the logs below name the frame that has just ended.
    const int64_t f = sk2_frame.frame;
    sk2_frame.phase = 0;
    sk2_frame.frame++;
    const Sk2Values &live = sk2_settings.live;
    sk2_module.present_rate = (uint32_t)live.present_rate;

    // The flags are set for the analysis call alone and cleared right after it, so nothing later
    // in the frame sees them.
    sk2_smooth = {(uint8_t)(live.camera_easing == 1), 1};
    sk2_analyse_scroll();
    sk2_smooth = {0, 0};
    const Sk2Scroll *S = sk2_scroll_view();
    // Must follow the analysis, whose band count and main steps it passes on.
    sk2_capture_frame(S->band_count > 0, S->main_step_x, S->main_step_y);
    sk2_camera_bookkeeping();

    // The background layer feeds the module's own picture from the next
    // frame on; switching it on clears it, so only the first time.
    if (!sk2_frame.layer_on) {
        cyc_bg_layer_enable(1);
        sk2_frame.layer_on = 1;
    }

    // Has to come before the preparation below: the self-check inside marks prepared work stale
    // and would discard what had just been made.
    if (sk2_settings.scroll_log) {
        sk2_scroll_log_line(sk2_settings.scroll_log, f);
        fflush(sk2_settings.scroll_log);
    }

    // Both conditions are needed: with emu_thread on, a rate of 120 gives 1, while a rate of
    // exactly 60 gives 0 and also skips the preparation.
    sk2_module.second_core = live.emu_thread && live.present_rate > 60 ? 1 : 0;
    if (live.present_rate > 60)
        sk2_prepare_frame();

    if (sk2_settings.ppu_log)
        sk2_ppu_log_line(sk2_settings.ppu_log, f);
    if (sk2_settings.oam_log)
        sk2_oam_log_line(sk2_settings.oam_log, f);
}
