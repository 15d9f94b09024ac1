// View modes: the presented width and its deferred changes. Every width
// change that takes effect logs one "video" event in the machine's ring.
#include <cmath>

#include "cyc_machine.h"
#include "view.h"
#include "view_internal.h"

// Keeps one shared record of the view and derives the presented width from it: a custom width
// wins, then the mode, and the fit mode reads the drawable's size. The setters store their choice
// and pass the resulting width to apply_width, which commits and logs it at once or, after
// cyc_view_defer_begin, parks it as pending. cyc_view_defer_apply commits the parked width, which
// lets the caller choose when the picture changes size. Restoring a recorded view goes round the
// deferral.
CycViewState cyc_view_state = {0, 0, 0, 0, CYC_VIEW_MIN_WIDTH, false, 0, false};

const char *cyc_view_mode_name(int mode)
{
    static const char *const names[] = {"stock", "16:9", "21:9", "32:9", "fit"};
    return mode >= 0 && mode <= CYC_VIEW_FIT ? names[mode] : "?";
}

static int clamp_width(int width)
{
    width = width < CYC_VIEW_MIN_WIDTH ? CYC_VIEW_MIN_WIDTH : width > CYC_VIEW_MAX_WIDTH ? CYC_VIEW_MAX_WIDTH : width;
    // Both limits are even, so clearing the low bit stays in range: 427 becomes 426. An even width
    // leaves equal whole margins beside the native 256 columns.
    return width & ~1;
}

// The width of the fit mode for a drawable: 240 lines at the drawable's
// aspect, held to 256..854.
static int fit_width(int w, int h)
{
    if (w <= 0 || h <= 0)
        return CYC_VIEW_MIN_WIDTH;
    const double aspect = (double)w / (double)h;
    if (aspect < 16.0 / 15.0)
        return CYC_VIEW_MIN_WIDTH;
    if (aspect > 32.0 / 9.0)
        return 854;
    // Half the width is rounded and then doubled, so the result is even: 1920 x 1080 gives 120 *
    // 1.778 = 213.3, then 213, then 426.
    return clamp_width(2 * (int)std::floor(120.0 * aspect + 0.5));
}

static int mode_width(void)
{
    const CycViewState &v = cyc_view_state;
    if (v.custom_width)
        return v.custom_width;
    switch (v.mode) {
    case CYC_VIEW_16_9: return 426;
    case CYC_VIEW_21_9: return 560;
    case CYC_VIEW_32_9: return 854;
    case CYC_VIEW_FIT: return fit_width(v.drawable_w, v.drawable_h);
    default: return CYC_VIEW_MIN_WIDTH;
    }
}

static void log_video(int width)
{
    const CycViewState &v = cyc_view_state;
    const uint32_t drawable = v.mode == CYC_VIEW_FIT && v.drawable_w > 0 ? (uint32_t)v.drawable_w : 0;
    cyc_event_log_value(CYC_EV_VIDEO, (uint16_t)width, (uint32_t)v.mode, drawable);
}

static void apply_width(int width)
{
    CycViewState &v = cyc_view_state;
    if (v.deferred) {
        v.pending_width = width;
        // Compared with the width shown now, so asking for that width again cancels a waiting
        // change.
        v.pending = width != v.width;
        return;
    }
    if (width != v.width) {
        v.width = width;
        log_video(width);
    }
}

void cyc_view_mode_set(int mode)
{
    if (mode < 0 || mode > CYC_VIEW_FIT)
        return;
    cyc_view_state.mode = mode;
    apply_width(mode_width());
}

int cyc_view_mode_get(void)
{
    return cyc_view_state.mode;
}

void cyc_view_width_set(int width)
{
    cyc_view_state.custom_width = 0;
    // With no custom width and the stock mode, a later drawable size leaves this explicit width
    // alone.
    cyc_view_state.mode = CYC_VIEW_STOCK;
    apply_width(clamp_width(width));
}

void cyc_view_custom_width_set(int width)
{
    if (width < 0)
        return;
    // Zero lifts the override, and the width falls back to the mode's.
    cyc_view_state.custom_width = width ? clamp_width(width) : 0;
    apply_width(mode_width());
}

int cyc_present_width(void)
{
    return cyc_view_state.width;
}

int cyc_view_target_width(void)
{
    const CycViewState &v = cyc_view_state;
    return v.pending ? v.pending_width : v.width;
}

void cyc_present_native_origin(int *x0, int *extra)
{
    const int w = cyc_view_state.width;
    if (x0)
        *x0 = (w - CYC_VIEW_MIN_WIDTH) / 2;
    if (extra)
        *extra = w - CYC_VIEW_MIN_WIDTH;
}

void cyc_view_defer_begin(void)
{
    // Applying a pending width does not end the deferral; later changes wait as well.
    cyc_view_state.deferred = true;
}

bool cyc_view_defer_apply(void)
{
    CycViewState &v = cyc_view_state;
    if (!v.pending)
        return false;
    v.pending = false;
    if (v.pending_width == v.width)
        return false;
    v.width = v.pending_width;
    log_video(v.width);
    return true;
}

void cyc_view_set_drawable_size(int width, int height)
{
    CycViewState &v = cyc_view_state;
    v.drawable_w = width;
    v.drawable_h = height;
    if (v.custom_width || v.mode == CYC_VIEW_FIT)
        apply_width(mode_width());
}

void cyc_view_get_drawable_size(int *width, int *height)
{
    if (width)
        *width = cyc_view_state.drawable_w;
    if (height)
        *height = cyc_view_state.drawable_h;
}

int cyc_view_restore(int mode, int width, int drawable_width, int drawable_height)
{
    if (width < CYC_VIEW_MIN_WIDTH || width > CYC_VIEW_MAX_WIDTH || (width & 1) || mode < 0 || mode > CYC_VIEW_FIT ||
        drawable_width < 0 || drawable_height < 0 || ((drawable_width == 0) != (drawable_height == 0)))
        return 0;
    CycViewState &v = cyc_view_state;
    v.mode = mode;
    v.drawable_w = drawable_width;
    v.drawable_h = drawable_height;
    // A change parked earlier would otherwise replace the restored width at the next
    // cyc_view_defer_apply.
    v.pending = false;
    const bool deferred = v.deferred;
    // Lifted for this one call, so apply_width commits and logs the width now.
    v.deferred = false;
    apply_width(width);
    v.deferred = deferred;
    return 1;
}
