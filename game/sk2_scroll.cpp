// Scroll bands: the picture's lines cut into runs that scroll as one piece,
// each followed from frame to frame through its start line. Per line a
// shake hold keeps the scenery still while the game swings it back and
// forth; each band's steps are taken from the held ("steady") X and fed to
// the band's smoothers. A boundary lingers 30 frames after its split goes
// away, so bands do not flicker.
#include <cstdlib>
#include <cstring>

#include "ppu_readouts.h"
#include "sk2_module.h"

// Once per frame sk2_analyse_scroll moves the current bands to the previous ones, updates the
// shake hold per line, finds where bands start and fills each band, picking the tallest one with
// background as the main band. sk2_camera_bookkeeping then has to run once after it, since it adds
// the main band's step to the camera totals or counts a jump. Everything is kept in the one static
// scroll object, which other code reads through sk2_scroll_view.
static Sk2Scroll scroll;

enum { NEVER = 255, MAX_SINCE_VERTICAL = 99 };

const Sk2Scroll *sk2_scroll_view(void)
{
    return &scroll;
}

// Zeroing ages_set as well makes the next analysis refill the boundary ages.
void sk2_analysis_clear(void)
{
    memset(&scroll, 0, sizeof scroll);
    scroll.main_band = -1;
    scroll.since_vertical = MAX_SINCE_VERTICAL;
    sk2_tracking_reset();
}

// Forgets the bands but keeps the camera totals, the jump count and the boundary ages. With no
// previous bands the next analysis finds the main band fresh, so sk2_camera_bookkeeping counts a
// jump.
void sk2_reset_analysis(void)
{
    for (int b = 0; b < SK2_MAX_BANDS; b++) {
        scroll.band_x[b] = scroll.band_y[b] = {};
        scroll.prev_band_x[b] = scroll.prev_band_y[b] = {};
    }
    memset(scroll.bands, 0, sizeof scroll.bands);
    memset(scroll.prev_bands, 0, sizeof scroll.prev_bands);
    scroll.band_count = scroll.prev_count = 0;
    scroll.have_prev = 0;
    scroll.main_band = -1;
    scroll.main_step_x = scroll.main_step_y = 0;
    sk2_tracking_reset();
    sk2_frame.phase = 0;
}

// Returns the shorter way round a 256 or 512 pixel wrap, within -128..128. For d = 250 the first
// gives -6 and the second 250, so the result is -6. Adding the modulus before the second % is
// needed because C++ keeps the sign of a negative d.
int32_t sk2_scroll_wrap(int32_t d)
{
    const int32_t a = ((d % 256) + 256 + 128) % 256 - 128;
    const int32_t b = ((d % 512) + 512 + 256) % 512 - 256;
    return abs(a) < abs(b) ? a : b;
}

static bool bg_shown(int line)
{
    return (cyc_ppu_line_mask(line) & 0x08) != 0;
}

int sk2_line_continues_band(int line)
{
    if (line < 1 || line > SK2_H - 1 || !bg_shown(line) || !bg_shown(line - 1))
        return 0;
    if (cyc_ppu_line_scroll_x(line, nullptr) != cyc_ppu_line_scroll_x(line - 1, nullptr))
        return 0;
    // Compared in the read-out's own range, 0..495: the attribute rows
    // (coarse Y 30 and 31) of the lower nametables read 480..495.
    const int y = cyc_ppu_line_scroll_y(line), above = cyc_ppu_line_scroll_y(line - 1);
    // After row 239 both 240, the next nametable, and 0, the top of the same one, count as going
    // on; after 479 both 0 and 240 do.
    if (y == above + 1 || (above == 479 && y == 0) || (above % 240 == 239 && y == above - 239))
        return 1;
    // Coarse Y 31 goes on at row 0 of the same nametable.
    return (above == 255 && y == 0) || (above == 495 && y == 240);
}

static void shake_hold(void)
{
    Sk2Scroll &S = scroll;
    for (int line = 0; line < SK2_H; line++) {
        const int32_t x = cyc_ppu_line_scroll_x(line, nullptr);
        S.hold_started[line] = 0;
        // Without a previous frame there is no step to judge, so the line is seeded as steady and
        // unheld.
        if (!S.have_prev) {
            S.steady_x[line] = S.prev_steady_x[line] = S.prev_x[line] = x;
            S.last_step[line] = 0;
            S.hold[line] = 0;
            S.at_rest[line] = 0;
            continue;
        }
        const int32_t step = sk2_scroll_wrap(x - S.prev_x[line]);
        const int32_t steady_before = S.steady_x[line];
        if (!S.hold[line]) {
            const int32_t last = S.last_step[line];
            // An exact reversal of 2 to 8 pixels starts a hold; single-pixel reversals do not. For
            // X 100, 104, 100 the steps are +4 and -4, so held_x becomes 104 and the steady X 100.
            // Later frames at 104 then still report 100.
            if (last != 0 && step == -last && abs(step) != 1 && abs(step) <= 8) {
                S.hold[line] = 1;
                S.held_x[line] = S.prev_x[line];
                S.hold_started[line] = 1;
                S.at_rest[line] = 0;
            }
            S.steady_x[line] = x;
        } else if (x == S.held_x[line]) {
            S.at_rest[line] = 0;
        } else if (x == S.steady_x[line]) {
            // Staying at the steady X for more than SK2_REST_LIMIT frames ends the hold. The
            // steady X already equals x, so nothing moves.
            if (++S.at_rest[line] > SK2_REST_LIMIT)
                S.hold[line] = 0;
        } else {
            // A third position means real scrolling, so the hold ends and the steady X follows at
            // once.
            S.hold[line] = 0;
            S.steady_x[line] = x;
        }
        S.last_step[line] = step;
        S.prev_x[line] = x;
        S.prev_steady_x[line] = steady_before;
    }
    S.have_prev = 1;
}

// Marks this frame's boundaries; the count, or -1 past SK2_MAX_BANDS.
static int find_boundaries(int *starts)
{
    Sk2Scroll &S = scroll;
    const int top = sk2_settings.live.crop[SK2_CROP_TOP];
    const int bottom = SK2_H - 1 - sk2_settings.live.crop[SK2_CROP_BOTTOM];
    int count = 0;
    for (int line = 0; line < SK2_H; line++) {
        bool boundary;
        if (line == 0) {
            S.boundary_age[0] = 0;
            boundary = true;
        } else {
            const bool bg = bg_shown(line);
            const bool fresh = (bg && !sk2_line_continues_band(line)) || (!bg && bg_shown(line - 1));
            // Splits in the cropped edges do not renew a boundary; they fall through to the ageing
            // below.
            if (fresh && line >= top && line <= bottom) {
                S.boundary_age[line] = 0;
                boundary = true;
            } else if (S.boundary_age[line] < NEVER) {
                // The age stops at 255 instead of wrapping to 0, which would pass for a split just
                // seen.
                S.boundary_age[line]++;
                boundary = bg && S.boundary_age[line] <= SK2_LINGER;
            } else {
                boundary = false;
            }
        }
        if (!boundary)
            continue;
        if (count < SK2_MAX_BANDS)
            starts[count] = line;
        // Counting goes on past the array's end without storing, so overflow is noticed and the
        // remaining lines still age.
        count++;
    }
    return count > SK2_MAX_BANDS ? -1 : count;
}

// Matches on the exact start line, so a split that moves by even one line gives a new band with
// new smoothers.
static int previous_band(int start)
{
    for (int p = 0; p < scroll.prev_count; p++)
        if (scroll.prev_bands[p].start == start && scroll.prev_bands[p].bg)
            return p;
    return -1;
}

// Y difference wrapped modulo 240 into -120..119.
static int32_t wrap_y(int32_t d)
{
    return ((d % 240) + 240 + 120) % 240 - 120;
}

static void fill_band(int b, int start)
{
    Sk2Scroll &S = scroll;
    Sk2Band &band = S.bands[b];
    Sk2Smoother &sx = S.band_x[b], &sy = S.band_y[b];
    band = {};
    band.start = start;
    band.steady_x = S.steady_x[start];
    band.hold_started = S.hold_started[start];
    S.step_x[b] = S.step_y[b] = 0;
    S.fresh[b] = 1;
    sx = sy = {};
    if (!bg_shown(start))
        return;
    band.bg = 1;
    band.scroll_x = cyc_ppu_line_scroll_x(start, nullptr);
    band.scroll_y = cyc_ppu_line_scroll_y(start);
    const int p = previous_band(start);
    if (p >= 0) {
        int32_t step_x = sk2_scroll_wrap(S.steady_x[start] - S.prev_steady_x[start]);
        // A step of 8 is accepted and 9 resets. The frame a hold starts also resets, because the
        // steady X changes there through the shake and not through scrolling.
        const bool reset_x = S.hold_started[start] || abs(step_x) > 8;
        if (reset_x)
            step_x = 0;
        sx = S.prev_band_x[p];
        sk2_camera_smooth_step(&sx, reset_x, step_x);
        int32_t step_y = wrap_y(band.scroll_y - S.prev_bands[p].scroll_y);
        // A reset in X forces one in Y. The band stops being fresh only when both steps are
        // usable.
        const bool reset_y = reset_x || abs(step_y) >= 9;
        if (reset_y)
            step_y = 0;
        else
            S.fresh[b] = 0;
        sy = S.prev_band_y[p];
        sk2_camera_smooth_step(&sy, reset_y, step_y);
        S.step_x[b] = step_x;
        S.step_y[b] = step_y;
    }
    if (!sx.initialised) {
        sk2_camera_smooth_step(&sx, 0, 0);
        sk2_camera_smooth_step(&sy, 0, 0);
    }
}

void sk2_analyse_scroll(void)
{
    Sk2Scroll &S = scroll;
    if (!S.ages_set) {
        // Ages of 0 would make every background line linger as a boundary at the start.
        memset(S.boundary_age, NEVER, sizeof S.boundary_age);
        S.ages_set = 1;
    }
    // This frame's bands become the previous ones.
    memcpy(S.prev_bands, S.bands, sizeof S.bands);
    memcpy(S.prev_band_x, S.band_x, sizeof S.band_x);
    memcpy(S.prev_band_y, S.band_y, sizeof S.band_y);
    S.prev_count = S.band_count;

    shake_hold();

    S.band_count = 0;
    S.main_band = -1;
    S.main_step_x = S.main_step_y = 0;
    memset(S.line_band, -1, sizeof S.line_band);
    int starts[SK2_MAX_BANDS];
    const int count = find_boundaries(starts);
    // With too many bands, band_count stays 0 and line_band -1 throughout, so the next frame
    // starts its bands afresh.
    if (count < 0)
        return;

    int tallest = 0;
    for (int b = 0; b < count; b++) {
        const int start = starts[b], end = b + 1 < count ? starts[b + 1] : SK2_H;
        fill_band(b, start);
        for (int line = start; line < end; line++)
            S.line_band[line] = (int8_t)b;
        // The strict comparison gives a tie to the upper band. If no band has background,
        // main_band stays -1.
        if (S.bands[b].bg && end - start > tallest) {
            tallest = end - start;
            S.main_band = b;
        }
    }
    S.band_count = count;
    if (S.main_band >= 0) {
        S.main_step_x = S.step_x[S.main_band];
        S.main_step_y = S.step_y[S.main_band];
    }
}

// Camera totals and the jump count after the frame's analysis.
void sk2_camera_bookkeeping(void)
{
    Sk2Scroll &S = scroll;
    // No usable step exists here, so the totals stand still and jumps rises. Positions with
    // different jump counts cannot be compared, which fade_bookkeeping relies on.
    if (S.band_count == 0 || S.main_band < 0 || S.fresh[S.main_band]) {
        S.jumps++;
    } else {
        S.camera_x += S.main_step_x;
        S.camera_y += S.main_step_y;
    }
    if (S.main_step_y != 0)
        S.since_vertical = 0;
    else if (S.since_vertical < MAX_SINCE_VERTICAL)
        S.since_vertical++;
}
