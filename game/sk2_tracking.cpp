// Sprite tracking: which sprite of this frame continues which of the last,
// after taking the camera's step out. Sprites that touch and share a
// palette class form objects that move as one; a sprite the game stops
// showing lives on for up to two frames, which lets the renderer draw
// steady shots. Objects are processed in order of their lowest sprite
// index; ties in a nearest-track search go to the earlier track. The
// smoothers run in Quick mode with the camera switch off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ppu_readouts.h"
#include "sk2_module.h"

// Follows sprites from one frame to the next and gives those it can follow a move and a pair of
// smoothers. sk2_capture_frame copies the old tracks into w, pairs sprites with them, joins
// touching sprites into objects and lets object_motion fill the slot results; then it rebuilds the
// track list from those results and from unclaimed old tracks. The helpers share the static state
// in tracking and w, so calls must not overlap. The view pointer leads to that same state, which
// the next capture overwrites.
static Sk2Tracking tracking;

enum { LAST_Y = 238, MATCH_RANGE = 10, AGE_COST = 4, OUTLIER = 4, JOIN_X = 8, SMALL_PIXELS = 19 };
// Attribute bits: 0x80 and 0x40 are the flips, the low two the palette. The priority bit is left
// out, so a change of it doesn't break a match.
enum { FLIP_AND_PALETTE = 0xC3, PALETTE = 0x03 };

const Sk2Tracking *sk2_tracking_view(void)
{
    return &tracking;
}

void sk2_tracking_reset(void)
{
    tracking.track_count = 0;
    tracking.ghost_count = 0;
    for (Sk2Track &t : tracking.tracks) {
        t.sx = {};
        t.sy = {};
    }
}

// Takes four bytes of sprite memory: y, tile, attributes, x. The place has to fit as well as the
// tile: three fixed columns, and rows 8 pixels apart from 24 to 72.
int sk2_is_meter(const uint8_t *s)
{
    const int y = s[0], tile = s[1], x = s[3];
    return tile >= 0x87 && tile <= 0x8B && (x == 16 || x == 24 || x == 40) && y >= 24 && y <= 72 && (y - 24) % 8 == 0;
}

int sk2_sprite_opaque_pixels(const uint8_t *s)
{
    const int y = s[0], tile = s[1];
    const bool tall = cyc_ppu_line_tall_sprites(y + 1);
    int count = 0;
    for (int row = 0; row < (tall ? 16 : 8); row++) {
        uint16_t address;
        // Tall sprites take the pattern table from bit 0 of the tile, and rows 8 to 15 come from
        // the second tile of the pair: tile 0x25, row 9 reads 0x1251.
        if (tall)
            address = (uint16_t)((tile & 1) * 0x1000 + ((tile & 0xFE) + (row >= 8)) * 16 + (row & 7));
        else
            address = (uint16_t)(cyc_ppu_line_sprite_table(y + 1) + tile * 16 + row);
        const unsigned bits = cyc_ppu_chr_read(address) | cyc_ppu_chr_read((uint16_t)(address + 8));
        count += __builtin_popcount(bits);
    }
    return count;
}

// One call's working state, per visible sprite (index into the visible list).
struct Work {
    int count;
    int slot[SK2_SPRITES];
    const uint8_t *entry[SK2_SPRITES];
    int match[SK2_SPRITES]; // previous track, -1 none
    int move_x[SK2_SPRITES], move_y[SK2_SPRITES];
    uint8_t joinable[SK2_SPRITES];
    int root[SK2_SPRITES];
    Sk2Track prev[SK2_MAX_TRACKS];
    int prev_count;
    uint8_t taken[SK2_MAX_TRACKS];
    int camera_dx, camera_dy;
};
static Work w;

static int find_root(int i)
{
    while (w.root[i] != i)
        i = w.root[i] = w.root[w.root[i]];
    return i;
}

static void join(int a, int b)
{
    a = find_root(a);
    b = find_root(b);
    // The lower index stays the root: objects are named by their first sprite.
    if (a < b)
        w.root[b] = a;
    else if (b < a)
        w.root[a] = b;
}

// Within palette 2 or 3 sprites join freely; within 0 or 1 both tiles must lie in the same half of
// the tile numbers. Palettes 0 and 1 mix only when the palette 1 sprite uses tile 0, which
// sk2_capture_frame makes joinable however few pixels it has.
static bool palettes_compatible(const uint8_t *a, const uint8_t *b)
{
    const int pa = a[2] & 3, pb = b[2] & 3, ta = a[1], tb = b[1];
    if (pa == pb) {
        if (pa >= 2)
            return true;
        return (ta >= 0x80) == (tb >= 0x80);
    }
    if (pa + pb == 1) { // palettes 0 and 1
        const int t1 = pa == 1 ? ta : tb, t0 = pa == 1 ? tb : ta;
        return t1 == 0 && t0 < 0x80;
    }
    return false;
}

// Adding the camera's step turns a screen offset into the sprite's own move: last seen at 103, now
// at 100 with a camera step of 3, it gives 0.
static void offset_to(int i, const Sk2Track &t, int *dx, int *dy)
{
    *dx = w.entry[i][3] + w.camera_dx - t.x;
    *dy = w.entry[i][0] + w.camera_dy - t.y;
}

// The step-3 search: within 10 pixels, cost |dX| + |dY| + 4 x age, first on
// a tie. bits selects what must agree (tile too when with_tile).
static int nearest_track(int i, int bits, bool with_tile, int *dx_out, int *dy_out)
{
    const uint8_t *s = w.entry[i];
    int best = -1, best_cost = 0;
    for (int t = 0; t < w.prev_count; t++) {
        const Sk2Track &tr = w.prev[t];
        if ((with_tile && tr.tile != s[1]) || (tr.attr & bits) != (s[2] & bits))
            continue;
        int dx, dy;
        offset_to(i, tr, &dx, &dy);
        if (abs(dx) > MATCH_RANGE || abs(dy) > MATCH_RANGE)
            continue;
        // Age counts against a track: a fresh one 7 pixels off (cost 7) beats one missing for a
        // frame at 4 pixels (cost 8). The outputs are written just when a track is taken, so
        // callers set them to 0 first.
        const int cost = abs(dx) + abs(dy) + AGE_COST * tr.age;
        if (best < 0 || cost < best_cost) {
            best = t;
            best_cost = cost;
            *dx_out = dx;
            *dy_out = dy;
        }
    }
    return best;
}

static double newest_mean(const Sk2Smoother &s)
{
    return (s.history[4] + s.history[5] + s.history[6] + s.history[7]) / 4;
}

static void give(int i, int mx, int my, const Sk2Smoother &sx, const Sk2Smoother &sy)
{
    Sk2SlotResult &r = tracking.slots[w.slot[i]];
    r.tracked = 1;
    r.move_x = (int8_t)std::clamp(mx, -128, 127);
    r.move_y = (int8_t)std::clamp(my, -128, 127);
    r.sx = sx;
    r.sy = sy;
}

// A member moving by itself: copies of a track's smoothers fed its move.
static void move_alone(int i, int track, int mx, int my)
{
    Sk2Smoother sx = w.prev[track].sx, sy = w.prev[track].sy;
    sk2_camera_smooth_step(&sx, 0, mx);
    sk2_camera_smooth_step(&sy, 0, my);
    give(i, mx, my, sx, sy);
    w.taken[track] = 1;
    if (mx != 0 || my != 0)
        tracking.moving++;
}

// Sorts v in place, so callers pass a scratch array; an even count gives the upper of the two
// middle values.
static int median(int *v, int n)
{
    std::sort(v, v + n);
    return v[n / 2];
}

static int spread_of(const int *v, const int *members, int n, int *lo, int *hi)
{
    *lo = *hi = v[members[0]];
    for (int k = 1; k < n; k++) {
        *lo = std::min(*lo, v[members[k]]);
        *hi = std::max(*hi, v[members[k]]);
    }
    return *hi - *lo;
}

// Finds one move for the whole object, or lets members move by themselves when they drift slightly
// apart. It tries a move shared by 70 percent of the matched members, then single moves within a
// narrow spread, then a fresh match by palette. If that last one finds too little, nothing is
// given and the slots stay untracked.
static void object_motion(const int *members, int m)
{
    int matched[SK2_SPRITES], n = 0;
    for (int k = 0; k < m; k++)
        if (w.match[members[k]] >= 0)
            matched[n++] = members[k];

    // Outliers lose their match when they are at most a third.
    if (n > 2) {
        int xs[SK2_SPRITES], ys[SK2_SPRITES];
        for (int k = 0; k < n; k++) {
            xs[k] = w.move_x[matched[k]];
            ys[k] = w.move_y[matched[k]];
        }
        const int mx = median(xs, n), my = median(ys, n);
        int outliers = 0;
        bool outlier[SK2_SPRITES] = {};
        for (int k = 0; k < n; k++) {
            outlier[k] = abs(w.move_x[matched[k]] - mx) > OUTLIER || abs(w.move_y[matched[k]] - my) > OUTLIER;
            outliers += outlier[k];
        }
        // Two strays among six matched members are dropped, three among six are kept. A dropped
        // sprite no longer holds its old track.
        if (outliers > 0 && outliers * 3 <= n) {
            int kept = 0;
            for (int k = 0; k < n; k++) {
                if (outlier[k])
                    w.match[matched[k]] = -1;
                else
                    matched[kept++] = matched[k];
            }
            n = kept;
        }
    }

    // The move most matched members share; the first member names it.
    int mode_x = 0, mode_y = 0, mode_count = 0;
    for (int k = 0; k < n; k++) {
        int same = 0;
        for (int j = 0; j < n; j++)
            same += w.move_x[matched[j]] == w.move_x[matched[k]] && w.move_y[matched[j]] == w.move_y[matched[k]];
        if (same > mode_count) {
            mode_count = same;
            mode_x = w.move_x[matched[k]];
            mode_y = w.move_y[matched[k]];
        }
    }

    const bool most_matched = 2 * n > m;
    Sk2Smoother ref_x = {}, ref_y = {};
    double move_x = 0, move_y = 0;
    int used[SK2_SPRITES], used_count = 0;

    // With four matched members three must agree (30 >= 28); two aren't enough. n no longer counts
    // the dropped outliers, and it must still be more than half of the object.
    if (most_matched && 10 * mode_count >= 7 * n) {
        move_x = mode_x;
        move_y = mode_y;
        for (int k = 0; k < n; k++) {
            const int i = matched[k];
            // The smoothers come from a member that made this move, so their history fits it; when
            // none has running ones, the empty pair starts afresh in sk2_camera_smooth_step.
            if (w.move_x[i] == mode_x && w.move_y[i] == mode_y && w.prev[w.match[i]].sx.initialised) {
                ref_x = w.prev[w.match[i]].sx;
                ref_y = w.prev[w.match[i]].sy;
                break;
            }
        }
        for (int k = 0; k < n; k++)
            used[used_count++] = w.match[matched[k]];
    } else if (most_matched && [&] {
                   int lo, hi;
                   return std::max(spread_of(w.move_x, matched, n, &lo, &hi),
                                   spread_of(w.move_y, matched, n, &lo, &hi)) < 5;
               }()) {
        // Members drifting apart a little: each moves by itself.
        int lo_x, hi_x, lo_y, hi_y;
        spread_of(w.move_x, matched, n, &lo_x, &hi_x);
        spread_of(w.move_y, matched, n, &lo_y, &hi_y);
        uint8_t claimed[SK2_MAX_TRACKS];
        // Tracks taken by earlier objects and by this one's matched members are off limits, and
        // each adopted one is added, so two unmatched members can't adopt the same track.
        memcpy(claimed, w.taken, sizeof claimed);
        for (int k = 0; k < n; k++)
            claimed[w.match[matched[k]]] = 1;
        for (int k = 0; k < m; k++) {
            const int i = members[k];
            if (w.match[i] >= 0)
                continue;
            int best = -1, best_distance = 0, bx = 0, by = 0;
            for (int t = 0; t < w.prev_count; t++) {
                const Sk2Track &tr = w.prev[t];
                if (claimed[t] || tr.age != 0 || (tr.attr & PALETTE) != (w.entry[i][2] & PALETTE))
                    continue;
                int dx, dy;
                offset_to(i, tr, &dx, &dy);
                // A newcomer must move like the others, to within a pixel: with moves of 1 to 3
                // found, 0 to 4 is accepted.
                if (dx < lo_x - 1 || dx > hi_x + 1 || dy < lo_y - 1 || dy > hi_y + 1)
                    continue;
                if (best < 0 || abs(dx) + abs(dy) < best_distance) {
                    best = t;
                    best_distance = abs(dx) + abs(dy);
                    bx = dx;
                    by = dy;
                }
            }
            if (best >= 0) {
                w.match[i] = best;
                w.move_x[i] = bx;
                w.move_y[i] = by;
                claimed[best] = 1;
            }
        }
        for (int k = 0; k < m; k++) {
            const int i = members[k];
            if (w.match[i] >= 0)
                move_alone(i, w.match[i], w.move_x[i], w.move_y[i]);
        }
        // Returns before the common ending, since move_alone has already stepped the smoothers and
        // marked the tracks; members still without a match stay untracked.
        return;
    } else {
        // Matched again by palette alone: tile and flips may have changed.
        int recorded[SK2_SPRITES], record_count = 0, with_smoother = 0, ref_track = -1;
        int new_track[SK2_SPRITES], off_x[SK2_SPRITES], off_y[SK2_SPRITES];
        for (int k = 0; k < m; k++) {
            const int i = members[k];
            int dx = 0, dy = 0;
            const int t = nearest_track(i, PALETTE, false, &dx, &dy);
            new_track[i] = t;
            if (t < 0)
                continue;
            used[used_count++] = t;
            // Offsets to older tracks may span more than a frame or rest on a predicted position,
            // so just fresh tracks count for the measured move.
            if (w.prev[t].age == 0) {
                off_x[i] = dx;
                off_y[i] = dy;
                recorded[record_count++] = i;
            }
            if (w.prev[t].sx.initialised) {
                with_smoother++;
                if (ref_track < 0)
                    ref_track = t;
            }
        }
        // At least half of the members need a track with a running smoother: three of five go on,
        // two of five give up.
        if (ref_track < 0 || 2 * with_smoother < m)
            return;
        ref_x = w.prev[ref_track].sx;
        ref_y = w.prev[ref_track].sy;
        // The starting value carries on at the average of the last four steps; it stands unless
        // the measured offsets below agree on a move.
        move_x = newest_mean(ref_x);
        move_y = ref_y.initialised ? newest_mean(ref_y) : 0;
        if (2 * record_count > m) {
            int best_count = 0, bx = 0, by = 0;
            for (int k = 0; k < record_count; k++) {
                int same = 0;
                for (int j = 0; j < record_count; j++)
                    same += off_x[recorded[j]] == off_x[recorded[k]] && off_y[recorded[j]] == off_y[recorded[k]];
                if (same > best_count) {
                    best_count = same;
                    bx = off_x[recorded[k]];
                    by = off_y[recorded[k]];
                }
            }
            if (10 * best_count >= 7 * record_count) {
                move_x = bx;
                move_y = by;
            } else if (record_count >= 2) {
                int cx[SK2_SPRITES], cy[SK2_SPRITES];
                for (int k = 0; k < record_count; k++) {
                    cx[recorded[k]] = std::clamp(off_x[recorded[k]], -99, 99);
                    cy[recorded[k]] = std::clamp(off_y[recorded[k]], -99, 99);
                }
                int lo, hi;
                const int sx = spread_of(cx, recorded, record_count, &lo, &hi);
                const int sy = spread_of(cy, recorded, record_count, &lo, &hi);
                if (sx < 5 && sy <= 4) {
                    for (int k = 0; k < record_count; k++) {
                        const int i = recorded[k];
                        move_alone(i, new_track[i], off_x[i], off_y[i]);
                    }
                    return;
                }
            }
        }
    }

    for (int k = 0; k < used_count; k++)
        w.taken[used[k]] = 1;
    sk2_camera_smooth_step(&ref_x, 0, move_x);
    sk2_camera_smooth_step(&ref_y, 0, move_y);
    // Results carry whole pixels while the smoothers were fed the fraction: a mean of 1.5 is
    // reported as 2.
    const int mx = (int)std::lround(move_x), my = (int)std::lround(move_y);
    for (int k = 0; k < m; k++) {
        give(members[k], mx, my, ref_x, ref_y);
        if (mx != 0 || my != 0)
            tracking.moving++;
    }
}

void sk2_capture_frame(int32_t has_bands, int32_t camera_dx, int32_t camera_dy)
{
    Sk2Tracking &T = tracking;
    memset(T.slots, 0, sizeof T.slots);
    T.moving = 0;
    T.ghost_count = 0;
    w.count = 0;
    w.camera_dx = camera_dx;
    w.camera_dy = camera_dy;
    const uint8_t *oam = cyc_ppu_oam();
    for (int slot = 0; slot < SK2_SPRITES; slot++) {
        if (oam[slot * 4] > LAST_Y)
            continue;
        w.slot[w.count] = slot;
        w.entry[w.count] = oam + slot * 4;
        w.count++;
    }
    // Must come before the tracks are rewritten, since both ways out of this function build the
    // new list over the old one.
    memcpy(w.prev, T.tracks, sizeof(Sk2Track) * T.track_count);
    w.prev_count = T.track_count;

    // Without bands nothing is followed; the positions are kept so the next call can match against
    // them.
    if (!has_bands) {
        for (int i = 0; i < w.count; i++) {
            const uint8_t *s = w.entry[i];
            T.tracks[i] = {};
            T.tracks[i].y = s[0];
            T.tracks[i].x = s[3];
            T.tracks[i].tile = s[1];
            T.tracks[i].attr = s[2];
        }
        T.track_count = w.count;
        return;
    }

    for (int i = 0; i < w.count; i++) {
        int dx = 0, dy = 0;
        const int t = nearest_track(i, FLIP_AND_PALETTE, true, &dx, &dy);
        w.match[i] = t;
        // A track without a smoother was carried along by the camera alone while missing, so its
        // offset covers age + 1 frames: 6 pixels at age 1 is 3 a frame. With a smoother its
        // position was moved on each missing frame, and the offset is already one frame's move.
        if (t >= 0 && w.prev[t].age > 0 && !w.prev[t].sx.initialised) {
            dx /= w.prev[t].age + 1;
            dy /= w.prev[t].age + 1;
        }
        w.move_x[i] = t >= 0 ? dx : 0;
        w.move_y[i] = t >= 0 ? dy : 0;
        const int pixels = sk2_sprite_opaque_pixels(w.entry[i]);
        w.joinable[i] = pixels > SMALL_PIXELS || (w.entry[i][1] == 0 && (w.entry[i][2] & 3) == 1);
        w.root[i] = i;
    }

    const int height = cyc_ppu_line_tall_sprites(120) ? 16 : 8;
    for (int a = 0; a < w.count; a++) {
        const uint8_t *sa = w.entry[a];
        if (!w.joinable[a] || sk2_is_meter(sa))
            continue;
        for (int b = a + 1; b < w.count; b++) {
            const uint8_t *sb = w.entry[b];
            if (!w.joinable[b] || sk2_is_meter(sb) || !palettes_compatible(sa, sb))
                continue;
            // Sprites that touch edge to edge join: x 40 and 48 do, 40 and 49 don't. Joining is
            // transitive, so a chain of touching sprites becomes one object.
            if (abs(sa[3] - sb[3]) <= JOIN_X && abs(sa[0] - sb[0]) <= height)
                join(a, b);
        }
    }

    memset(w.taken, 0, sizeof w.taken);
    // Roots are each object's lowest index: visiting roots in order visits
    // objects by their first sprite.
    int members[SK2_SPRITES];
    for (int r = 0; r < w.count; r++) {
        if (find_root(r) != r)
            continue;
        int m = 0;
        // No member lies below its root, so the scan can start at r.
        for (int i = r; i < w.count; i++)
            if (find_root(i) == r)
                members[m++] = i;
        object_motion(members, m);
    }

    // A track some sprite continues is not carried over.
    for (int i = 0; i < w.count; i++)
        if (w.match[i] >= 0)
            w.taken[w.match[i]] = 1;

    // Visible sprites come first and aren't checked against SK2_MAX_TRACKS, so that must be no
    // less than SK2_SPRITES.
    int n = 0;
    for (int i = 0; i < w.count; i++) {
        const uint8_t *s = w.entry[i];
        Sk2Track &t = T.tracks[n++];
        t = {};
        t.y = s[0];
        t.x = s[3];
        t.tile = s[1];
        t.attr = s[2];
        t.sx = T.slots[w.slot[i]].sx;
        t.sy = T.slots[w.slot[i]].sy;
        t.small = !w.joinable[i];
        const int m = w.match[i];
        // Shown, missing, shown again marks a small sprite as blinking, and the mark passes on
        // while the track continues. The next gap can then be filled by a ghost.
        t.blinking = t.small && m >= 0 && (w.prev[m].age > 0 || w.prev[m].blinking);
    }

    for (int p = 0; p < w.prev_count && n < SK2_MAX_TRACKS; p++) {
        const Sk2Track &old = w.prev[p];
        // Ages 0 and 1 are carried on as 1 and 2, and a track already at 2 is dropped. Large
        // sprites without a running smoother have no motion to go on with.
        if (w.taken[p] || old.age >= 2 || !(old.sx.initialised || old.small))
            continue;
        Sk2Track &t = T.tracks[n++];
        t = old;
        t.age++;
        const double mx = old.sx.initialised ? newest_mean(old.sx) : 0;
        const double my = old.sy.initialised ? newest_mean(old.sy) : 0;
        // Back to screen coordinates, the reverse of offset_to: a move of 2 under a camera step of
        // 3 shifts the sprite by -1.
        t.x += (int32_t)std::lround(mx) - camera_dx;
        t.y += (int32_t)std::lround(my) - camera_dy;
        // The smoothers run on by themselves for the missing frame.
        if (t.sx.initialised) {
            // History and velocity stay as they are; a call of sk2_camera_smooth_step would push
            // the guessed step into the history.
            t.sx.target += mx;
            t.sx.smoothed += t.sx.velocity;
        }
        if (t.sy.initialised) {
            t.sy.target += my;
            t.sy.smoothed += t.sy.velocity;
        }
        // A ghost stands in for the first missing frame only. x may go down to -7, where one
        // column of an 8 pixel wide sprite is still visible.
        if (t.age == 1 && t.small && t.blinking && t.sx.initialised && t.y <= LAST_Y && t.x >= -7 && t.x <= 255 &&
            T.ghost_count < SK2_MAX_GHOSTS) {
            Sk2Ghost &g = T.ghosts[T.ghost_count++];
            g.y = t.y;
            g.x = t.x;
            g.tile = t.tile;
            g.attr = t.attr;
            g.sx = t.sx;
            g.sy = t.sy;
        }
    }
    T.track_count = n;
}
