// The picture the window shows: the module's picture (or the engine's)
// cropped and scaled by K, and between two game frames the in-between
// pictures: each band drawn where its smoothed camera is at phase t, held
// still where the game shakes it, the sprites gliding, the steady-shot
// ghosts and the colour fade. It reads only the module's own copies (the
// prepared pictures, the history, the fade-from picture and the renderer
// capture), never the PPU, so it may draw while the next frame runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "sk2_module.h"

enum { MAX_K = 6, OUT_W = SK2_W * MAX_K, OUT_H = SK2_H * MAX_K, OUT_PIXELS = OUT_W * OUT_H };
enum { FADE_REACH = 64, HISTORY_KEY = 1000, VERTICAL_RECENT = 4 };

static uint32_t out[OUT_PIXELS];
// Sprite occupancy: a pixel is taken when it holds the picture's stamp, so
// a new picture clears it by moving the stamp on (a wipe once in 255).
static uint8_t occupied[OUT_PIXELS];
static uint8_t stamp;
// Per output row of the last smooth picture: the opaque plane of its source
// line and the first output column's position in source pixels times K
// (the background plane at output resolution is read through these).
static const uint8_t *row_plane[OUT_H];
static int row_start[OUT_H];
static uint32_t faded[SK2_PIXELS];
// The fade-from picture under the camera's move: where a pixel has no
// counterpart or equals it, the current pixel (the blend then keeps it).
// Built once per prepared frame.
static uint32_t fade_before[SK2_PIXELS];
static struct {
    uint64_t generation;
    int64_t dx, dy;
    uint8_t valid;
} fade_key;

// What the scaled picture in out was made from.
static struct {
    int64_t frame;
    uint64_t prepares;
    int k, width, height, left, top;
    const uint32_t *source;
    uint8_t changed; // an in-between picture was drawn since
    uint8_t valid;
} scaled;

static int floor_div(int a, int k)
{
    return a >= 0 ? a / k : -((-a + k - 1) / k);
}

static int round_away(double v)
{
    return (int)std::lround(v); // halves away from zero
}

static int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static double ms_now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void scale_row_k(int k, uint32_t *o, const uint32_t *src, int start, int width);

static void draw_scaled(const uint32_t *source, int k, int width, int height, int left, int top)
{
    // The generation counts preparations: a setting changed while paused
    // prepares the same frame again, with a different picture.
    if (scaled.valid && !scaled.changed && scaled.frame == sk2_prep.frame && scaled.prepares == sk2_prep.generation &&
        scaled.k == k && scaled.width == width && scaled.height == height && scaled.left == left && scaled.top == top &&
        scaled.source == source)
        return;
    for (int r = 0; r < height; r++) {
        uint32_t *o = out + (size_t)r * width;
        if (r % k) {
            memcpy(o, o - width, (size_t)width * sizeof *o);
            continue;
        }
        scale_row_k(k, o, source + (top + r / k) * SK2_W, left * k, width);
    }
    scaled = {sk2_prep.frame, sk2_prep.generation, k, width, height, left, top, source, 0, 1};
}

// The fade-from picture aligned with the current one, once per prepared
// frame and camera move.
static void align_fade_from(const uint32_t *current, int64_t dx, int64_t dy)
{
    if (fade_key.valid && fade_key.generation == sk2_prep.generation && fade_key.dx == dx && fade_key.dy == dy)
        return;
    for (int y = 0; y < SK2_H; y++) {
        const uint32_t *cur = current + y * SK2_W;
        uint32_t *o = fade_before + y * SK2_W;
        const int yy = y + (int)dy;
        if (yy < 0 || yy >= SK2_H) {
            memcpy(o, cur, SK2_W * sizeof *o);
            continue;
        }
        const uint32_t *before = sk2_fade_from + yy * SK2_W;
        for (int x = 0; x < SK2_W; x++) {
            const int xx = x + (int)dx;
            o[x] = xx < 0 || xx >= SK2_W ? cur[x] : before[xx];
        }
    }
    fade_key = {sk2_prep.generation, dx, dy, 1};
}

// Each of R, G and B (cur * a + before * (256 - a)) / 256, alpha of cur:
// red and blue in one product, their sums stay below 2^16 each. Equal
// pixels come out unchanged.
static void blend_pictures(uint32_t *o, const uint32_t *cur, const uint32_t *before, uint32_t a)
{
    const uint32_t b = 256 - a;
    for (int i = 0; i < SK2_PIXELS; i++) {
        const uint32_t n = cur[i], m = before[i];
        const uint32_t rb = (((n & 0xFF00FFu) * a + (m & 0xFF00FFu) * b) >> 8) & 0xFF00FFu;
        const uint32_t g = (((n & 0xFF00u) * a + (m & 0xFF00u) * b) >> 8) & 0xFF00u;
        o[i] = (n & 0xFF000000u) | rb | g;
    }
}

// The colour fade: pixels that differ from the fade-from picture (under the
// camera's move since) part of the way from the old colour to the new.
static const uint32_t *fade_source(const uint32_t *current, const Sk2CameraState &now, double t)
{
    const Sk2Prepared &R = sk2_prep;
    if (sk2_settings.live.colour_fade != 1 || !R.fade_valid || R.fade_from_camera.jumps != now.jumps || !now.valid)
        return current;
    const double p = ((double)(sk2_frame.frame - R.fade_start) + t) / R.fade_period;
    const int64_t dx = now.x - R.fade_from_camera.x, dy = now.y - R.fade_from_camera.y;
    if (!(p >= 0 && p < 1) || dx > FADE_REACH || dx < -FADE_REACH || dy > FADE_REACH || dy < -FADE_REACH)
        return current;
    const double start = ms_now();
    align_fade_from(current, dx, dy);
    blend_pictures(faded, current, fade_before, (uint32_t)(p * 256 + 0.5));
    sk2_prep.perf.fade_total += ms_now() - start;
    return faded;
}

static double band_x(int b, double t)
{
    return b >= 0 ? sk2_smoother_offset(&sk2_scroll_view()->band_x[b], t) : 0;
}

static double band_y(int b, double t)
{
    return b >= 0 ? sk2_smoother_offset(&sk2_scroll_view()->band_y[b], t) : 0;
}

static double glide_of(const Sk2Smoother &s, int move, double t)
{
    if (s.initialised)
        return sk2_smoother_offset(&s, t);
    const double g = move * (1 - t);
    return g < -8 ? -8 : g > 8 ? 8 : g;
}

struct Frame {
    int k, width, height, left, top;
    uint32_t *px; // where the picture is drawn, pitch pixels a row
    size_t pitch;
};

// The background plane under output pixel (x, y) of the smooth picture.
static uint8_t behind_opaque(const Frame &f, int x, int y)
{
    return row_plane[y][clampi(floor_div(row_start[y] + x, f.k), 0, SK2_W - 1)];
}

// One sprite (Y, tile, attribute, X) at offsets R, S (pixels). Returns the
// sprite pixels it claimed.
static int64_t draw_sprite(const Frame &f, const uint8_t *s, double R, double S)
{
    const Sk2Capture &C = sk2_prep.capture;
    const int line = s[0] + 1 > SK2_H - 1 ? SK2_H - 1 : s[0] + 1;
    if (!(C.mask[line] & 0x10))
        return 0;
    const int k = f.k;
    const int x0 = s[3] * k + round_away(R * k) - f.left * k;
    const int y0 = (s[0] + 1) * k + round_away(S * k) - f.top * k;
    const int height = C.tall[line] ? 16 : 8;
    const uint8_t tile = s[1], attr = s[2];
    const bool behind = attr & 0x20;
    const uint32_t *colours = (C.mask[line] & 0x01) ? C.grey : C.colours;
    int64_t claimed = 0;
    for (int row = 0; row < height; row++) {
        const int r = (attr & 0x80) ? height - 1 - row : row;
        int address;
        if (height == 16)
            address = (tile & 1) * 0x1000 + ((tile & 0xFE) + (r >= 8)) * 16 + (r & 7);
        else
            address = C.sprite_table[line] + tile * 16 + r;
        const uint8_t lo = C.chr[address & 0x1FFF], hi = C.chr[(address + 8) & 0x1FFF];
        if (!lo && !hi)
            continue;
        const int top = y0 + row * k;
        if (top >= f.height || top + k <= 0)
            continue;
        const int y_lo = top < 0 ? 0 : top, y_hi = top + k > f.height ? f.height : top + k;
        for (int c = 0; c < 8; c++) {
            const int bit = (attr & 0x40) ? c : 7 - c;
            const int value = ((lo >> bit) & 1) | ((hi >> bit) & 1) << 1;
            if (!value)
                continue;
            const uint32_t colour = colours[(attr & 3) * 4 + value];
            const int left = x0 + c * k;
            const int x_lo = left < 0 ? 0 : left, x_hi = left + k > f.width ? f.width : left + k;
            for (int y = y_lo; y < y_hi; y++) {
                const size_t base = (size_t)y * f.width;
                for (int x = x_lo; x < x_hi; x++) {
                    if (occupied[base + x] == stamp)
                        continue;
                    occupied[base + x] = stamp;
                    claimed++;
                    if (!(behind && behind_opaque(f, x, y)))
                        f.px[(size_t)y * f.pitch + x] = colour;
                }
            }
        }
    }
    return claimed;
}

// Output row o of width pixels from source row src: output column c takes
// source column floor((start + c) / K), clamped to 0..255. Whole runs of K
// in the middle, pixel by pixel at both ends.
template <int K> static void scale_row(uint32_t *o, const uint32_t *src, int start, int width)
{
    int c = 0, pos = start;
    for (; c < width && pos < 0; c++, pos++)
        o[c] = src[0];
    for (; c < width && pos % K != 0 && pos < SK2_W * K; c++, pos++)
        o[c] = src[pos / K];
    for (int x = pos / K; c + K <= width && x < SK2_W; x++, c += K, pos += K) {
        const uint32_t v = src[x];
        for (int j = 0; j < K; j++)
            o[c + j] = v;
    }
    for (; c < width; c++, pos++)
        o[c] = src[pos / K < SK2_W ? pos / K : SK2_W - 1];
}

static void scale_row_k(int k, uint32_t *o, const uint32_t *src, int start, int width)
{
    switch (k) {
    case 1: scale_row<1>(o, src, start, width); break;
    case 2: scale_row<2>(o, src, start, width); break;
    case 3: scale_row<3>(o, src, start, width); break;
    case 4: scale_row<4>(o, src, start, width); break;
    case 5: scale_row<5>(o, src, start, width); break;
    default: scale_row<6>(o, src, start, width); break;
    }
}

// Per band, what every picture row of it shares at phase t.
struct BandShift {
    int d;    // vertical shift in output pixels
    int s;    // horizontal shift in output pixels
    int last; // the band's last line
};

static void draw_smooth(const Frame &f)
{
    Sk2Prepared &R = sk2_prep;
    Sk2Perf &perf = R.perf;
    const Sk2Values &live = sk2_settings.live;
    const Sk2Scroll *S = sk2_scroll_view();
    const Sk2Tracking *T = sk2_tracking_view();
    const double t = sk2_frame.phase;
    const bool fast = live.present_rate > 60;
    const int k = f.k;
    const int crop_bottom = live.crop[SK2_CROP_BOTTOM];
    const double start = ms_now();

    const uint8_t *opaque = nullptr;
    const Sk2CameraState *now = nullptr;
    const uint32_t *current = sk2_history_picture(-1, &opaque, &now);
    const uint32_t *source = fade_source(current, *now, t);

    BandShift shift[SK2_MAX_BANDS];
    for (int b = 0; b < S->band_count; b++) {
        double u = fast ? band_x(b, t) : 0;
        if (live.screen_shake == 0 && S->bands[b].bg)
            u += sk2_scroll_wrap(S->bands[b].scroll_x - S->bands[b].steady_x);
        shift[b].d = fast ? round_away(band_y(b, t) * k) : 0;
        shift[b].s = round_away(u * k);
        shift[b].last = b + 1 < S->band_count ? S->bands[b + 1].start - 1 : SK2_H - 1;
    }
    // History entries the main band may take lines from (camera X and jumps
    // as now).
    const uint32_t *older[SK2_HISTORY];
    const uint8_t *older_plane[SK2_HISTORY];
    int64_t older_y[SK2_HISTORY];
    int older_count = 0, older_index[SK2_HISTORY];
    if (fast) {
        for (int i = 0; i < SK2_HISTORY; i++) {
            const Sk2CameraState *cam = nullptr;
            const uint8_t *plane = nullptr;
            const uint32_t *picture = sk2_history_picture(i, &plane, &cam);
            if (!cam->valid || cam->jumps != now->jumps || cam->x != now->x)
                continue;
            older[older_count] = picture;
            older_plane[older_count] = plane;
            older_y[older_count] = cam->y;
            older_index[older_count++] = i;
        }
    }

    int prev_key = 0, prev_s = 0;
    for (int r = 0; r < f.height; r++) {
        const int line = f.top + r / k;
        const int b = S->line_band[line];
        const int d = b >= 0 ? shift[b].d : 0;
        int src = floor_div(r + f.top * k - d, k);
        if (b >= 0)
            src = clampi(src, S->bands[b].start, shift[b].last);
        src = clampi(src, 0, SK2_H - 1);
        const uint32_t *picture = source;
        const uint8_t *plane = opaque;
        int key = src;
        if (fast && b >= 0 && b == S->main_band) {
            int clean_lo = 0, clean_hi = -1;
            if (S->since_vertical < VERTICAL_RECENT) {
                clean_lo = f.top + 8;
                clean_hi = 231 - crop_bottom;
            } else if (d != 0) {
                clean_lo = f.top;
                clean_hi = SK2_H - 1 - crop_bottom;
            }
            if (clean_hi >= clean_lo && (src < clean_lo || src > clean_hi)) {
                bool found = false;
                for (int i = 0; i < older_count && !found; i++) {
                    const int64_t there = now->y + src - older_y[i];
                    if (there < clean_lo || there > clean_hi)
                        continue;
                    picture = older[i];
                    plane = older_plane[i];
                    src = (int)there;
                    key = src + HISTORY_KEY * (older_index[i] + 1);
                    found = true;
                }
                if (!found) {
                    src = clampi(src, f.top, SK2_H - 1 - crop_bottom);
                    key = src;
                }
            }
        }
        const int s = b >= 0 ? shift[b].s : 0;
        uint32_t *o = f.px + (size_t)r * f.pitch;
        row_plane[r] = plane + src * SK2_W;
        row_start[r] = f.left * k - s;
        if (r > 0 && key == prev_key && s == prev_s) {
            memcpy(o, o - f.pitch, (size_t)f.width * sizeof *o);
            continue;
        }
        perf.rows++;
        scale_row_k(k, o, picture + src * SK2_W, row_start[r], f.width);
        prev_key = key;
        prev_s = s;
    }

    // Sprites from the capture, gliding with their objects.
    const Sk2Capture &C = R.capture;
    if (++stamp == 0) {
        memset(occupied, 0, sizeof occupied);
        stamp = 1;
    }
    perf.slots += C.draw_count;
    const bool glide = live.char_glide && fast;
    const int main = S->main_band;
    const double main_x = band_x(main, t), main_y = band_y(main, t);
    for (int n = 0; n < C.draw_count; n++) {
        const int index = C.draw_list[n];
        const uint8_t *sprite = C.oam + index * 4;
        double gx = 0, gy = 0;
        if (glide && !sk2_is_meter(sprite)) {
            const int below = sprite[0] + 9 > SK2_H - 1 ? SK2_H - 1 : sprite[0] + 9;
            const int band = S->line_band[below];
            const Sk2SlotResult &slot = T->slots[index];
            if ((band == main || band < 0) && slot.tracked) {
                gx = main_x - glide_of(slot.sx, slot.move_x, t);
                gy = main_y - glide_of(slot.sy, slot.move_y, t);
            } else if (band >= 0) {
                gx = band_x(band, t);
                gy = band_y(band, t);
            }
        }
        perf.sprite_px += draw_sprite(f, sprite, gx, gy);
    }
    if (live.steady_shots && glide) {
        for (int g = 0; g < T->ghost_count; g++) {
            const Sk2Ghost &ghost = T->ghosts[g];
            const uint8_t entry[4] = {(uint8_t)clampi(ghost.y, 0, 255), ghost.tile, ghost.attr,
                                      (uint8_t)clampi(ghost.x, 0, 255)};
            draw_sprite(f, entry, main_x - sk2_smoother_offset(&ghost.sx, t),
                        main_y - sk2_smoother_offset(&ghost.sy, t));
        }
    }
    scaled.changed = 1;
    perf.smooth++;
    if (R.perf_log) {
        const double ms = ms_now() - start;
        perf.pictures++;
        perf.draw_total += ms;
        if (ms > perf.draw_max)
            perf.draw_max = ms;
    }
}

// The console mapping of the last picture sk2_picture returned; scale 0
// when it returned null.
static struct {
    int left, top, scale;
} geometry;

int sk2_picture_geometry(void *, int *left, int *top, int *scale)
{
    if (!geometry.scale)
        return 0;
    *left = geometry.left;
    *top = geometry.top;
    *scale = geometry.scale;
    return 1;
}

static int live_scale(void)
{
    const int k = sk2_settings.live.present_scale;
    return k < 1 ? 1 : k > MAX_K ? MAX_K : k;
}

// The picture at scale k, into target (pitch pixels a row) when given,
// else into the module's own buffer; null when there is none.
static const uint32_t *picture_at(int k, int *width, int *height, uint32_t *target = nullptr, size_t pitch = 0)
{
    const Sk2Values &live = sk2_settings.live;
    Sk2Prepared &R = sk2_prep;
    geometry.scale = 0;
    if (sk2_settings.plain)
        return nullptr;
    sk2_prepare_ready();
    // While the second core runs the next frame the machine is not to be
    // read: a frame a setting marked stale keeps its copies until then.
    const bool running = sk2_module.frame_running != 0;
    if (!running && (R.frame != sk2_frame.frame || sk2_frame.stale))
        sk2_prepare_frame();
    if ((!running && R.frame != sk2_frame.frame) || R.grab_failed) {
        // A presented picture that is not 256 x 240 (a wide view mode): the
        // window shows the engine's own.
        R.perf.null_pictures++;
        return nullptr;
    }
    const int left = live.crop[SK2_CROP_LEFT], top = live.crop[SK2_CROP_TOP];
    Frame f = {k, (SK2_W - left - live.crop[SK2_CROP_RIGHT]) * k, (SK2_H - top - live.crop[SK2_CROP_BOTTOM]) * k,
               left, top, out, 0};
    if (f.width <= 0 || f.height <= 0 || (target && (f.width != *width || f.height != *height)))
        return nullptr;
    f.pitch = (size_t)f.width;
    if (target) {
        f.px = target;
        f.pitch = pitch;
    }
    const Sk2Scroll *S = sk2_scroll_view();
    const bool fast = live.present_rate > 60;
    if (R.prepared && S->band_count > 0 && (fast || R.hold)) {
        draw_smooth(f);
    } else {
        R.perf.native++;
        draw_scaled(R.prepared ? sk2_pictures.module : sk2_pictures.engine, k, f.width, f.height, left, top);
        if (target)
            for (int r = 0; r < f.height; r++)
                memcpy(target + (size_t)r * pitch, out + (size_t)r * f.width, (size_t)f.width * sizeof *out);
    }
    geometry = {left, top, k};
    *width = f.width;
    *height = f.height;
    return f.px;
}

const uint32_t *sk2_picture(void *, int *width, int *height)
{
    return picture_at(live_scale(), width, height);
}

int sk2_output_scale(int output_width, int output_height)
{
    const int k = live_scale();
    const int32_t *crop = sk2_settings.live.crop;
    const int w = SK2_W - crop[SK2_CROP_LEFT] - crop[SK2_CROP_RIGHT], h = SK2_H - crop[SK2_CROP_TOP] - crop[SK2_CROP_BOTTOM];
    if (w <= 0 || h <= 0 || output_width <= 0 || output_height <= 0)
        return k;
    // Fitted into the output, the console picture is shown min(ow / w,
    // oh / h) times; the smallest whole scale at least that.
    const int shown = std::min((output_width + w - 1) / w, (output_height + h - 1) / h);
    return std::clamp(shown, 1, k);
}

const uint32_t *sk2_picture_for_output(void *, int output_width, int output_height, int *width, int *height)
{
    return picture_at(sk2_output_scale(output_width, output_height), width, height);
}

int sk2_picture_into(void *, int output_width, int output_height, uint32_t *target, int pitch, int width, int height)
{
    if (!target || pitch < width)
        return 0;
    return picture_at(sk2_output_scale(output_width, output_height), &width, &height, target, (size_t)pitch) != nullptr;
}
