// Frame preparation: after a game frame, decides whether the module's own
// picture is trusted and wanted, and copies everything the renderer needs
// for the in-between pictures (pictures, history, fade-from, sprite state),
// so the renderer never reads the PPU while the next frame runs. Keeps the
// optional performance log (SK2_PERF_LOG).
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cyc_mods.h"
#include "ppu_readouts.h"
#include "sk2_module.h"
#include "view.h"

// sk2_prepare_frame times prepare(), which is a chain of early exits: fetch the engine's picture,
// count band breaks, decide which effects are wanted, run the self check, compose. Getting through
// them all fills the current ring slot, updates the fade state and, for smooth or hold, takes a
// capture; an early exit leaves prepared at 0. The state is shared through sk2_prep, with the
// pixels in static arrays beside it. The frame's scroll analysis has to run first, because the
// decisions read its bands.
Sk2Prepared sk2_prep;
uint32_t sk2_fade_from[SK2_PIXELS];

// SLOTS is one more than the history length because the current picture occupies a slot too.
enum { SLOTS = SK2_HISTORY + 1, SUMMARY_CALLS = 60, CINEMA_BREAKS = 9, FALLBACK_FRAMES = 30 };
enum { FADE_PERIOD = 5, FADE_SHORTEST = 2, FADE_LONGEST = 8 };
// Half of INT64_MIN keeps frame - LONG_AGO within 64 bits; subtracting INT64_MIN itself from frame
// 0 would overflow.
static const int64_t LONG_AGO = INT64_MIN / 2;

// The current background picture is slot head; history entry i is slot
// (head + 1 + i) % SLOTS, so a push only moves head.
static uint32_t ring_picture[SLOTS][SK2_PIXELS];
static uint8_t ring_opaque[SLOTS][SK2_PIXELS];

// The ring pictures and sk2_fade_from keep their old pixels, but the camera valid flags and
// fade_valid drop to 0, which marks those pixels as unusable. perf_read drops to 0 too, so the
// next sk2_prepare_frame looks up SK2_PERF_LOG again.
void sk2_prepare_clear(void)
{
    Sk2Prepared &R = sk2_prep;
    // Has to come before the assignment below, which wipes the pointer.
    if (R.perf_log)
        fclose(R.perf_log);
    R = {};
    R.frame = -1;
    R.pushed = -1;
    R.last_change = LONG_AGO;
    R.fade_start = LONG_AGO;
    R.fade_period = FADE_PERIOD;
    R.fade_frame = -1;
    R.last_report = LONG_AGO;
    R.ready = 1;
}

void sk2_prepare_ready(void)
{
    if (!sk2_prep.ready)
        sk2_prepare_clear();
}

// A negative index means the current picture, 0 the one pushed before it. If SLOTS were 4 and head
// 3, index 0 would give (3 + 1 + 0) % 4 = slot 0.
static int slot_of(int index)
{
    return index < 0 ? sk2_prep.head : (sk2_prep.head + 1 + index) % SLOTS;
}

// Hands out pointers into the ring, not copies, so they show another frame once head comes round
// to that slot. Validity is not checked here; the caller has to look at the camera's valid flag.
const uint32_t *sk2_history_picture(int index, const uint8_t **opaque, const Sk2CameraState **camera)
{
    const int slot = slot_of(index);
    if (opaque)
        *opaque = ring_opaque[slot];
    if (camera)
        *camera = &sk2_prep.camera[slot];
    return ring_picture[slot];
}

static double now_ms(void)
{
    timespec ts;
    // The monotonic clock does not jump when the system time is set, so differences stay usable as
    // durations.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static double per(double total, int64_t count)
{
    return count > 0 ? total / (double)count : 0.0;
}

static long per_int(int64_t total, int64_t count)
{
    return count > 0 ? (long)(total / count) : 0;
}

void sk2_perf_summary(FILE *out)
{
    const Sk2Perf &C = sk2_prep.perf;
    fprintf(out,
            "frame %ld: pictures %ld | draw avg %.2f max %.2f ms (fade %.2f) | prepare avg %.2f max %.2f ms | rows/pic "
            "%ld sprite px/pic %ld slots/pic %ld | prepare ok %ld grab %ld cinema %ld selfcheck %ld compose %ld "
            "nosmooth %ld | present smooth %ld native %ld null %ld | bands avg %.1f checkpx %ld nband %d rate %d | "
            "between asked %ld shown %ld dropped %ld\n",
            (long)sk2_frame.frame, (long)C.pictures, per(C.draw_total, C.pictures), C.draw_max,
            per(C.fade_total, C.pictures), per(C.prepare_total, C.timed), C.prepare_max, per_int(C.rows, C.pictures),
            per_int(C.sprite_px, C.pictures), per_int(C.slots, C.pictures), (long)C.prepare_ok, (long)C.grab,
            (long)C.cinema, (long)C.selfcheck, (long)C.compose, (long)C.nosmooth, (long)C.smooth, (long)C.native,
            (long)C.null_pictures, per((double)C.band_breaks, C.timed), (long)C.check_px,
            (int)sk2_scroll_view()->band_count, (int)sk2_settings.live.present_rate, (long)C.between_asked,
            (long)C.between_shown, (long)C.between_dropped);
}

// Band breaks as the PPU drew them: line 0, every background line that does
// not continue the one above, every blank line under a background line.
static int band_breaks(void)
{
    int count = 0;
    for (int line = 0; line < SK2_H; line++) {
        const bool bg = cyc_ppu_line_mask(line) & 0x08;
        const bool above = line > 0 && (cyc_ppu_line_mask(line - 1) & 0x08);
        count += line == 0 || (bg && !sk2_line_continues_band(line)) || (!bg && above);
    }
    return count;
}

// Some band with the background drawn away from its steady X (a shake).
static bool shaken(const Sk2Scroll *S)
{
    for (int b = 0; b < S->band_count; b++)
        if (S->bands[b].bg && sk2_scroll_wrap(S->bands[b].scroll_x - S->bands[b].steady_x) != 0)
            return true;
    return false;
}

static void take_capture(void)
{
    Sk2Capture &C = sk2_prep.capture;
    const Sk2Pictures &P = sk2_pictures;
    memcpy(C.oam, cyc_ppu_oam(), sizeof C.oam);
    for (int a = 0; a < 8192; a++)
        C.chr[a] = cyc_ppu_chr_read((uint16_t)a);
    for (int line = 0; line < SK2_H; line++) {
        C.mask[line] = (uint8_t)cyc_ppu_line_mask(line);
        C.tall[line] = (uint8_t)cyc_ppu_line_tall_sprites(line);
        C.sprite_table[line] = (uint16_t)cyc_ppu_line_sprite_table(line);
    }
    for (int i = 0; i < 16; i++) {
        C.colours[i] = cyc_ppu_palette_argb(16 + i);
        // Masking with 0x30 keeps the brightness row and drops the hue, as the PPU's greyscale
        // mode does: 0x16 becomes 0x10.
        C.grey[i] = cyc_ppu_colour_argb(cyc_ppu_palette_entry(16 + i) & 0x30);
    }
    memcpy(C.draw_list, P.draw_list, sizeof C.draw_list);
    C.draw_count = P.draw_count;
}

// A palette change starts a fade from the picture before it.
static void fade_bookkeeping(int64_t frame, const Sk2CameraState &now)
{
    Sk2Prepared &R = sk2_prep;
    // Preparing the same frame again must not run the palette comparison a second time.
    if (R.fade_frame == frame)
        return;
    R.fade_frame = frame;
    uint8_t sig[12];
    // Skips entries 0, 4, 8 and 12, so a change of the backdrop colour alone starts no fade.
    for (int i = 0, k = 0; i < 16; i++)
        if (i & 3)
            sig[k++] = cyc_ppu_palette_entry(i);
    if (R.sig_seen && memcmp(sig, R.sig, sizeof sig)) {
        const Sk2CameraState *before = nullptr;
        const uint32_t *picture = sk2_history_picture(0, nullptr, &before);
        // The old picture can only be lined up with the new one if it was completely prepared and
        // no camera jump lies between them.
        if (before->valid && before->jumps == now.jumps) {
            memcpy(sk2_fade_from, picture, sizeof sk2_fade_from);
            R.fade_from_camera = *before;
            R.fade_valid = 1;
            R.fade_start = frame;
        }
        // Changes at frames 100 and 104 set the period to 4; a next change at 120 has a gap of 16,
        // over FADE_LONGEST, and leaves it at 4. The first change measures from LONG_AGO and is
        // ignored likewise.
        const int64_t gap = frame - R.last_change;
        if (gap >= FADE_SHORTEST && gap <= FADE_LONGEST)
            R.fade_period = (int32_t)gap;
        R.last_change = frame;
    }
    memcpy(R.sig, sig, sizeof sig);
    R.sig_seen = 1;
}

static void prepare(void)
{
    Sk2Prepared &R = sk2_prep;
    Sk2Pictures &P = sk2_pictures;
    Sk2Perf &C = R.perf;
    const Sk2Values &live = sk2_settings.live;
    const int64_t frame = sk2_frame.frame;

    R.generation++;
    R.prepared = 0;
    R.smooth = R.hold = R.water = 0;
    R.grab_failed = 0;
    R.frame = frame;
    sk2_frame.stale = 0;

    // Pushes once per frame, so preparing again after a settings change reuses the slot instead of
    // filling the history with duplicates. The slot stays invalid until its picture is stored at
    // the end.
    if (R.pushed != frame) {
        R.pushed = frame;
        // Adding SK2_HISTORY modulo SLOTS moves head back by one without going negative.
        R.head = (R.head + SK2_HISTORY) % SLOTS;
        R.camera[R.head].valid = 0;
    }

    int w = 0, h = 0;
    const uint32_t *engine = cyc_present_picture(&w, &h);
    if (!engine || w != SK2_W || h != SK2_H) {
        C.grab++;
        R.grab_failed = 1;
        return;
    }
    memcpy(P.engine, engine, sizeof P.engine);
    sk2_water_analyse();

    const int breaks = band_breaks();
    C.band_breaks += breaks;
    if (breaks >= CINEMA_BREAKS) {
        C.cinema++;
        return;
    }

    const Sk2Scroll *S = sk2_scroll_view();
    const bool fast = live.present_rate > 60;
    R.smooth = fast && S->band_count > 0;
    R.hold = !fast && S->band_count > 0 && live.screen_shake == 0 && shaken(S);
    R.water = live.flowing_colours != 0 && sk2_water.any;
    // The exits after this point leave smooth, hold and water as decided while prepared is 0, so
    // those flags alone do not mean that the copies are filled.
    const bool wanted = R.water || R.smooth || R.hold;
    if (!wanted && !live.no_sprite_limit) {
        C.compose++;
        return;
    }

    const int differing = sk2_self_check(nullptr);
    R.frame = frame;
    sk2_frame.stale = 0;
    // A mismatch refuses this frame and the next 29 matching ones: the countdown goes 30 to 29 on
    // the first match and reaches 0 on the thirtieth, which is let through. A new mismatch starts
    // it over.
    if (differing > 0) {
        R.fallback = FALLBACK_FRAMES;
        C.check_px += differing;
        C.selfcheck++;
        return;
    }
    if (R.fallback > 0)
        R.fallback--;
    if (R.fallback > 0) {
        C.selfcheck++;
        return;
    }
    const int order = live.no_sprite_limit ? live.sprite_order : 0;
    if (!cyc_bg_layer_argb(P.background)) {
        C.compose++;
        return;
    }
    R.prepared = (uint8_t)sk2_compose_reference(order);
    if (!R.prepared)
        return;

    if (R.smooth || R.hold)
        C.prepare_ok++;
    else
        C.nosmooth++;
    memcpy(ring_picture[R.head], P.background, sizeof ring_picture[0]);
    memcpy(ring_opaque[R.head], P.opaque, sizeof ring_opaque[0]);
    Sk2CameraState &now = R.camera[R.head];
    // The valid flag is set after both ring copies and before the fade step, which compares this
    // camera with history entry 0.
    now = {S->camera_x, S->camera_y, S->jumps, 1};
    fade_bookkeeping(frame, now);
    // The hold draws through the renderer too, so it needs the sprites.
    if (R.smooth || R.hold)
        take_capture();
}

void sk2_prepare_frame(void)
{
    sk2_prepare_ready();
    Sk2Prepared &R = sk2_prep;
    if (!R.perf_read) {
        R.perf_read = 1;
        const char *path = getenv("SK2_PERF_LOG");
        if (path && *path)
            R.perf_log = fopen(path, "w");
    }
    double start = 0;
    if (R.perf_log) {
        // Written at the start of the call after the sixtieth, so whatever was added to the
        // counters between calls is still included before they are zeroed.
        if (R.perf.timed >= SUMMARY_CALLS) {
            sk2_perf_summary(R.perf_log);
            fflush(R.perf_log);
            R.perf = {};
        }
        start = now_ms();
    }
    prepare();
    if (R.perf_log) {
        const double ms = now_ms() - start;
        R.perf.prepare_total += ms;
        if (ms > R.perf.prepare_max)
            R.perf.prepare_max = ms;
        R.perf.timed++;
    }
}
