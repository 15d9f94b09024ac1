// View modes and the presented picture: the width the window shows (stock
// 256 up to 864 pixels) and the 32-bit ARGB picture of that width, made from
// the console picture by a registered compositor or pillarboxed.
#pragma once

#include <cstdint>

enum CycViewMode {
    CYC_VIEW_STOCK = 0, // 256
    CYC_VIEW_16_9 = 1,  // 426
    CYC_VIEW_21_9 = 2,  // 560
    CYC_VIEW_32_9 = 3,  // 854
    CYC_VIEW_FIT = 4,   // from the drawable's aspect, 256..854
};

enum {
    CYC_VIEW_MIN_WIDTH = 256,
    CYC_VIEW_MAX_WIDTH = 864,
    CYC_VIEW_HEIGHT = 240,
};

// "stock", "16:9", "21:9", "32:9", "fit", else "?".
const char *cyc_view_mode_name(int mode);

// Draws the wide picture: out is width x 240 words already filled with
// 0xFF000000, console the 256 x 240 console picture, x0 the column where it
// is centred. Non-zero when it drew.
typedef int (*CycCompositor)(uint32_t *out, int width, int height, int x0, const uint32_t *console, void *user);

void cyc_view_mode_set(int mode); // modes above 4 are ignored
int cyc_view_mode_get(void);
void cyc_view_width_set(int width);
void cyc_view_custom_width_set(int width);
int cyc_present_width(void);
// The presented width once a deferred change takes effect.
int cyc_view_target_width(void);
void cyc_present_native_origin(int *x0, int *extra);

// From now on width changes wait for cyc_view_defer_apply.
void cyc_view_defer_begin(void);
// True when a pending width was applied and differs from the old one.
bool cyc_view_defer_apply(void);
void cyc_view_set_drawable_size(int width, int height);
void cyc_view_get_drawable_size(int *width, int *height);
// Restores a recorded view at once; 0 (nothing changed) for a width outside
// 256..864 or odd, a mode above 4, a negative drawable side, or one side zero
// and the other not.
int cyc_view_restore(int mode, int width, int drawable_width, int drawable_height);

void cyc_compositor_set(CycCompositor compositor, void *user);
bool cyc_view_has_compositor(void);
void cyc_view_set_compose_native(bool on);
bool cyc_view_compose_native(void);
// Composed columns kept left and right of the native picture; negative: all.
void cyc_view_set_margins(int left, int right);
// Called by a compositor during its call: where it placed the native picture.
void cyc_view_set_native_x0(int x);
int cyc_view_native_x0(int width);

void cyc_present_invalidate(void);
uint64_t cyc_present_generation(void);

struct CycPresentStats {
    uint64_t composed;
    uint64_t pillarboxed;
    uint64_t native;
};
void cyc_present_stats(CycPresentStats *out);

// The presented picture (0xFFRRGGBB, 240 lines); valid until the next call.
const uint32_t *cyc_present_picture(int *width, int *height);

// Back to the state at process start (tests).
void cyc_view_reset(void);
