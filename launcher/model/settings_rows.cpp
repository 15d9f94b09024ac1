// Settings-row accessors: every option row of the display, audio and system
// pages reads and writes the stored settings block through these, and only
// the host's offers copied into the model decide what a row may hold. A
// gated setter does nothing while its offer is off. Texts come from static
// tables, the host's lists or one static buffer per formatting function,
// overwritten by its next call: UI thread only.
#include "launcher_model.h"

#include "cyc_mods.h"

#include <cstdio>
#include <cstring>

// Needs lo <= hi. Callers that pass a count minus one have first made sure that the list is not
// empty.
static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Any nonzero value counts as on, so an odd stored flag becomes a plain 0 at its first toggle.
static int32_t flip(int32_t v)
{
    return v ? 0 : 1;
}

// Host lists may hold null entries; they show as empty text.
static const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

// The step after v in a list of n names: 1 mod n from a negative value.
static int list_next(int v, int n)
{
    // A negative value steps as if it were 0. The modulo matters for a one-entry list, where the
    // next index has to stay 0.
    if (v < 0)
        return 1 % n;
    // A value past the end is treated as the last entry and wraps to 0: with three names 1 gives
    // 2, and both 2 and 7 give 0. Limiting v before the addition also keeps it from overflowing.
    return ((v < n - 1 ? v : n - 1) + 1) % n;
}

// An index outside the list shows the nearest end. The list must have at least one entry.
static const char *list_entry(const char *const *names, int n, int v)
{
    return text_or_empty(names[clamp(v, 0, n - 1)]);
}

// The value after v in a cycle table; anything not in it becomes other.
static int32_t cycle_next(const int32_t *values, int n, int32_t v, int32_t other)
{
    // The table's own order decides the step, not the size of the values: among the sample rates
    // 48000 leads to 32040 and that leads to 32000.
    for (int i = 0; i < n; i++)
        if (values[i] == v)
            return values[(i + 1) % n];
    return other;
}

// Lets the rewind normalizers keep a value that the matching cycle can also reach.
static bool listed(const int32_t *values, int n, int32_t v)
{
    for (int i = 0; i < n; i++)
        if (values[i] == v)
            return true;
    return false;
}

// Indexed by view_mode; launcher_view_mode_allowed uses the same numbering for its kinds.
static const char *const default_view_names[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
static const char *const fullscreen_names[3] = {"Off", "Borderless", "Exclusive"};
// Used only when the console profile brings no screen models of its own.
static const char *const default_screen_models[4] = {"Raw", "CRT", "Composite", "Trinitron"};
// The leading 0 stands for following the display, which launcher_display_present_target_text shows
// in words.
static const int32_t present_targets[6] = {0, 90, 120, 144, 165, 240};
static const int32_t rewind_intervals[6] = {1, 4, 8, 12, 15, 30};
static const int32_t rewind_depths[4] = {50, 100, 150, 200};
static const int32_t window_widths[4] = {960, 1280, 1600, 1920};
static const int32_t sample_rates[4] = {32000, 44100, 48000, 32040};
static const int32_t antialiasing_steps[4] = {0, 2, 4, 8};

// ---------------------------------------------------------------------------
// Window

void launcher_display_window_scale_set(LauncherModel *m, int v)
{
    if (m)
        m->settings.window_scale = clamp(v, 1, 6);
}

void launcher_display_window_scale_cycle(LauncherModel *m)
{
    // 6 or anything larger returns to 1, matching the range the setter keeps.
    if (m)
        m->settings.window_scale = m->settings.window_scale <= 5 ? m->settings.window_scale + 1 : 1;
}

const char *launcher_display_window_scale_text(const LauncherModel *m)
{
    static char text[8];
    if (!m)
        return "";
    // Stored scales are 1..6; the clamp keeps any word within the buffer.
    snprintf(text, sizeof text, "%dx", clamp(m->settings.window_scale, 1, 99999));
    return text;
}

void launcher_display_window_size_cycle(LauncherModel *m)
{
    // A width outside the table becomes 1280 rather than the nearest listed width.
    if (m)
        m->settings.window_width = cycle_next(window_widths, 4, m->settings.window_width, 1280);
}

const char *launcher_display_window_size_text(const LauncherModel *m)
{
    static char text[32];
    if (!m)
        return "";
    // A width of zero or less is shown as 960 without changing the stored value.
    const int w = m->settings.window_width <= 0 ? 960 : m->settings.window_width;
    const int view = m->settings.view_mode;
    // Multiplying before dividing keeps the integer result close: 1280 gives 960 at 4:3, 720 at
    // 16:9 and 548 at 21:9.
    const int h = view == 1 ? w * 9 / 16 : view >= 2 ? w * 9 / 21 : w * 3 / 4;
    snprintf(text, sizeof text, "%d \xC3\x97 %d", w, h);
    return text;
}

void launcher_display_fullscreen_set(LauncherModel *m, int v)
{
    if (m)
        m->settings.fullscreen = clamp(v, 0, 2);
}

const char *launcher_display_fullscreen_name(const LauncherModel *m)
{
    return m ? fullscreen_names[clamp(m->settings.fullscreen, 0, 2)] : "";
}

void launcher_display_fullscreen_cycle(LauncherModel *m)
{
    if (!m)
        return;
    const int v = m->settings.fullscreen;
    // Off, Borderless, Exclusive and back to Off. A negative value steps as if it were Off, and
    // anything above 2 wraps to Off.
    m->settings.fullscreen = v < 0 ? 1 : (v + 1 < 3 ? v + 1 : 3) % 3;
}

// Leaves either fullscreen kind for Off but enters only Borderless, so Exclusive is not restored
// by toggling twice.
void launcher_display_fullscreen_toggle(LauncherModel *m)
{
    if (m)
        m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Aspect and view

static bool aspect_list(const LauncherModel *m)
{
    // When this holds, view_mode is an index into the host's names, and view_mode_flags is not
    // consulted by the cycles or the names.
    return m->aspect_names && m->aspect_count > 0;
}

int launcher_view_mode_allowed(const LauncherModel *m, int kind)
{
    if (!m)
        return 0;
    // 4:3 is allowed whatever the flags say. Bit 1 opens 16:9 and bit 2 opens 21:9, so flags of 4
    // allow 4:3 and 21:9 only.
    switch (kind) {
    case 0: return 1;
    case 1: return (m->view_mode_flags & 2u) != 0;
    case 2: return (m->view_mode_flags & 4u) != 0;
    default: return 0;
    }
}

// The first allowed mode of 0 (4:3), 1 (16:9), 2 (21:9) from `from` on;
// -1 past 2.
static int allowed_from(const LauncherModel *m, int from)
{
    // Starting at 3 runs no pass and gives -1, which callers take as the end of the round.
    for (int k = from < 0 ? 0 : from; k <= 2; k++)
        if (launcher_view_mode_allowed(m, k))
            return k;
    return -1;
}

void launcher_display_aspect_cycle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherSettings *s = &m->settings;
    // The aspect is locked while the Adaptive view runs fullscreen.
    if (m->view_mode_lock && s->aspect_adaptive_state && s->fullscreen != 0)
        return;
    // The host's list is tried before the flags here and in launcher_display_aspect_name; the two
    // must agree or the label would not match the stored index.
    if (aspect_list(m)) {
        s->view_mode = list_next(s->view_mode, m->aspect_count);
        return;
    }
    // Without a list or flags there is no other aspect to step to.
    if (!m->view_mode_flags)
        return;
    // With flags of 4, view 0 searches from 1, skips 16:9 and lands on 21:9; from there the search
    // starts at 3 and the view returns to 0.
    const int next = allowed_from(m, clamp(s->view_mode, 0, 2) + 1);
    s->view_mode = next < 0 ? 0 : next;
}

const char *launcher_display_aspect_name(const LauncherModel *m)
{
    if (!m)
        return "";
    if (aspect_list(m))
        return list_entry(m->aspect_names, m->aspect_count, m->settings.view_mode);
    return default_view_names[clamp(m->settings.view_mode, 0, 2)];
}

void launcher_display_widescreen_fixed_toggle(LauncherModel *m)
{
    if (m && m->widescreen_fixed_offered)
        m->settings.widescreen_fixed = flip(m->settings.widescreen_fixed);
}

// view_mode_lock also serves as the offer of the Adaptive view, so there is no separate flag to
// test.
void launcher_display_adaptive_toggle(LauncherModel *m)
{
    if (m && m->view_mode_lock)
        m->settings.aspect_adaptive_state = flip(m->settings.aspect_adaptive_state);
}

// Native, the host's or the default views, "16:9 fixed" and Adaptive in
// one cycle; Adaptive is offered by view_mode_lock.
void launcher_display_view_cycle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherSettings *s = &m->settings;
    const bool adaptive_offered = m->view_mode_lock != 0;
    if (aspect_list(m)) {
        // Adaptive is the last stop of the round, so leaving it restarts at the first view.
        // view_mode is reset because it still holds the view from which Adaptive was entered.
        if (s->aspect_adaptive_state && adaptive_offered) {
            s->aspect_adaptive_state = 0;
            s->view_mode = 0;
        } else if (s->view_mode < 0 || s->view_mode + 1 >= m->aspect_count) {
            // Past the last host view the round enters Adaptive if that is offered and otherwise
            // wraps. Three names with Adaptive run 0, 1, 2, Adaptive, 0.
            if (adaptive_offered)
                s->aspect_adaptive_state = 1;
            else
                s->view_mode = 0;
        } else {
            s->view_mode++;
        }
        return;
    }
    if (m->view_mode_flags) {
        if (s->aspect_adaptive_state && adaptive_offered) {
            s->aspect_adaptive_state = 0;
            s->view_mode = 0;
            return;
        }
        // The test for 2 or more ends the round without a search, so a stored view past the last
        // one also moves on to Adaptive or back to 4:3.
        const int next = s->view_mode >= 2 ? -1 : allowed_from(m, s->view_mode + 1);
        if (next >= 0)
            s->view_mode = next;
        else if (adaptive_offered)
            s->aspect_adaptive_state = 1;
        else
            s->view_mode = 0;
        return;
    }
    // With neither a host list nor flags, the round is Native, "16:9 fixed", Adaptive, each of the
    // last two only when offered.
    if (s->aspect_adaptive_state) {
        if (adaptive_offered) {
            s->aspect_adaptive_state = 0;
            s->widescreen_fixed = 0;
        } else {
            // Adaptive can still be set in the stored block although it is not offered. It is left
            // alone here, as launcher_display_view_name ignores it too, and only the fixed view is
            // stepped.
            s->widescreen_fixed = m->widescreen_fixed_offered ? flip(s->widescreen_fixed) : 0;
        }
        return;
    }
    // Reached with Adaptive off: Native moves to the fixed view first, and the next step clears
    // that and moves on to Adaptive.
    if (m->widescreen_fixed_offered && !s->widescreen_fixed) {
        s->widescreen_fixed = 1;
        return;
    }
    s->widescreen_fixed = 0;
    if (adaptive_offered)
        s->aspect_adaptive_state = 1;
}

const char *launcher_display_view_name(const LauncherModel *m)
{
    if (!m)
        return "Native";
    // Adaptive outranks the list and the flags because view_mode keeps its old value while
    // Adaptive is on.
    if (m->view_mode_lock && m->settings.aspect_adaptive_state)
        return "Adaptive";
    if (aspect_list(m))
        return list_entry(m->aspect_names, m->aspect_count, m->settings.view_mode);
    if (!m->view_mode_flags)
        return m->settings.widescreen_fixed ? "16:9 fixed" : "Native";
    return default_view_names[clamp(m->settings.view_mode, 0, 2)];
}

// ---------------------------------------------------------------------------
// Filters

// Nearest -> Linear -> Sharp fractional -> Nearest.
void launcher_display_scaling_filter_cycle(LauncherModel *m)
{
    if (!m || !m->scaling_filter_row)
        return;
    LauncherSettings *s = &m->settings;
    // Two flags store three states. Sharp fractional is tested first, as in the name function, so
    // a block with both flags set steps to Nearest, and both are cleared.
    if (s->sharp_fractional) {
        s->sharp_fractional = 0;
        s->linear_filter = 0;
    } else if (s->linear_filter) {
        s->linear_filter = 0;
        s->sharp_fractional = 1;
    } else {
        s->linear_filter = 1;
    }
}

const char *launcher_display_scaling_filter_name(const LauncherModel *m)
{
    if (!m)
        return "Nearest";
    if (m->settings.sharp_fractional)
        return "Sharp fractional";
    return m->settings.linear_filter ? "Linear" : "Nearest";
}

void launcher_display_linear_filter_toggle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherSettings *s = &m->settings;
    s->linear_filter = flip(s->linear_filter);
    // Sharp fractional would hide Linear in the three-way row, so it gives way when Linear is
    // switched on. Without that row it is left alone.
    if (s->linear_filter && m->scaling_filter_row)
        s->sharp_fractional = 0;
}

// The position of the current value in the host's texture-filter list, -1
// when it is not listed. The model keeps the list only with its values.
static int texture_filter_position(const LauncherModel *m)
{
    // Must not be called without a values array; callers check for one first.
    for (int i = 0; i < m->texture_filter_count; i++)
        if (m->texture_filter_values[i] == (uint32_t)m->settings.texture_filter)
            return i;
    return -1;
}

static bool texture_filter_list(const LauncherModel *m)
{
    return m->texture_filter_count > 0 && m->texture_filter_values;
}

void launcher_display_texture_filter_cycle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherSettings *s = &m->settings;
    // Without host values the setting is a plain 0 or 1, and any nonzero value turns to 0.
    if (!texture_filter_list(m)) {
        s->texture_filter = s->texture_filter ? 0 : 1;
        return;
    }
    const int at = texture_filter_position(m);
    // A value that is not in the host's list steps to its first entry.
    const int next = at < 0 ? 0 : (at + 1) % m->texture_filter_count;
    s->texture_filter = (int32_t)m->texture_filter_values[next];
}

const char *launcher_display_texture_filter_name(const LauncherModel *m)
{
    if (!m)
        return "Nearest";
    if (m->texture_filter_count > 0 && m->texture_filter_names) {
        // Names may come without values, in which case no position can be found. The first name is
        // shown then, and also for an unlisted value.
        const int at = m->texture_filter_values ? texture_filter_position(m) : -1;
        return text_or_empty(m->texture_filter_names[at < 0 ? 0 : at]);
    }
    return m->settings.texture_filter ? "Bilinear" : "Nearest";
}

// Returns a value the current offer can hold: 0 or 1 without a list, v itself when it is listed,
// otherwise the list's first value. The model is not changed.
int launcher_texture_filter_coerce(const LauncherModel *m, int v)
{
    if (!m || !texture_filter_list(m))
        return v != 0;
    for (int i = 0; i < m->texture_filter_count; i++)
        if (m->texture_filter_values[i] == (uint32_t)v)
            return v;
    return (int)m->texture_filter_values[0];
}

void launcher_display_affine_smoothing_toggle(LauncherModel *m)
{
    if (m && m->affine_smoothing_row)
        m->settings.affine_smoothing = flip(m->settings.affine_smoothing);
}

void launcher_display_frame_blend_toggle(LauncherModel *m)
{
    if (m && m->frame_blend_row)
        m->settings.frame_blend = flip(m->settings.frame_blend);
}

void launcher_run_ahead_set(LauncherModel *m, int v)
{
    // Holds the same 0..4 range that launcher_defaults_restore enforces on the host's defaults.
    if (m && m->run_ahead_row)
        m->settings.run_ahead = clamp(v, 0, 4);
}

void launcher_display_screen_layout_cycle(LauncherModel *m)
{
    if (m && m->screen_layouts && m->screen_layout_count > 0)
        m->settings.screen_layout = list_next(m->settings.screen_layout, m->screen_layout_count);
}

const char *launcher_display_screen_layout_name(const LauncherModel *m)
{
    // Uses the same conditions as the cycle, so "Default" is shown exactly when stepping the row
    // does nothing.
    if (!m || !m->screen_layouts || m->screen_layout_count <= 0)
        return "Default";
    return list_entry(m->screen_layouts, m->screen_layout_count, m->settings.screen_layout);
}

// ---------------------------------------------------------------------------
// Renderer: the host's ids are authoritative and its names label them;
// without ids the names alone are the list; without both, two choices.

static bool renderer_id_list(const LauncherModel *m)
{
    // Only the pointer is tested: ids with a count of 0 mean an empty list, not a fall back to
    // names or the built-in pair.
    return m->renderer_ids != nullptr;
}

// Includes count > 0, so callers may use renderer_count - 1 and the modulo without another check.
static bool renderer_name_list(const LauncherModel *m)
{
    return !m->renderer_ids && m->renderer_names && m->renderer_count > 0;
}

// An id list with no entries hides the row. Without ids there is something to choose, since the
// two fallback choices remain.
int launcher_renderer_row_shown(const LauncherModel *m)
{
    return m && m->renderer_row && (!m->renderer_ids || m->renderer_count > 0);
}

int launcher_renderer_count(const LauncherModel *m)
{
    if (!m)
        return 0;
    if (m->renderer_ids)
        return m->renderer_count > 0 ? m->renderer_count : 0;
    // Names without a positive count do not form a list, so the count is that of the fallback
    // pair, which launcher_renderer_name_at then labels.
    if (m->renderer_names)
        return m->renderer_count > 0 ? m->renderer_count : 2;
    return 2;
}

// Looks for a label in order: the host's name for an id, the id itself, the bare name list, the
// profile's pair, the built-in pair. The lists give "" for an index outside them, while the pairs
// treat any nonzero index as the second choice.
const char *launcher_renderer_name_at(const LauncherModel *m, int i)
{
    if (!m)
        return "";
    if (renderer_id_list(m)) {
        if (i < 0 || i >= m->renderer_count)
            return "";
        if (m->renderer_names && m->renderer_names[i] && m->renderer_names[i][0])
            return m->renderer_names[i];
        return text_or_empty(m->renderer_ids[i]);
    }
    if (renderer_name_list(m))
        return i >= 0 && i < m->renderer_count ? text_or_empty(m->renderer_names[i]) : "";
    if (m->profile && m->profile->renderer_pair)
        return text_or_empty(m->profile->renderer_pair[i == 0 ? 0 : 1]);
    return i == 0 ? "Software" : "OpenGL";
}

const char *launcher_renderer_name(const LauncherModel *m)
{
    if (!m)
        return "";
    int i = m->settings.renderer_index;
    // Only a bare name list clamps the stored index. With ids an index outside the list shows as
    // empty text instead of naming a renderer that is not stored.
    if (renderer_name_list(m))
        i = clamp(i, 0, m->renderer_count - 1);
    return launcher_renderer_name_at(m, i);
}

// Writes index and id together so that they describe the same entry. i must already be inside the
// list.
static void renderer_take_id(LauncherModel *m, int i)
{
    m->settings.renderer_index = i;
    launcher_text_copy(m->settings.renderer_id, sizeof m->settings.renderer_id, m->renderer_ids[i]);
}

void launcher_renderer_select(LauncherModel *m, int i)
{
    if (!m || !m->renderer_row)
        return;
    // An empty id list returns without touching the stored choice.
    if (renderer_id_list(m)) {
        if (m->renderer_count > 0)
            renderer_take_id(m, clamp(i, 0, m->renderer_count - 1));
        return;
    }
    const int last = renderer_name_list(m) ? m->renderer_count - 1 : 1;
    // Without ids the range is the name list, or 0..1 for the fallback pair.
    m->settings.renderer_index = i < 0 ? 0 : i > last ? last : i;
    // An index chosen without ids has no id to go with it, so an older one must not linger.
    m->settings.renderer_id[0] = 0;
}

void launcher_renderer_cycle(LauncherModel *m)
{
    if (!m)
        return;
    const int v = m->settings.renderer_index;
    if (renderer_id_list(m)) {
        // The modulo wraps the last entry to the first, and a negative index starts at 0.
        if (m->renderer_count > 0)
            renderer_take_id(m, v < 0 ? 0 : (v + 1) % m->renderer_count);
        return;
    }
    if (renderer_name_list(m))
        m->settings.renderer_index = v < 0 ? 0 : (v + 1) % m->renderer_count;
    else
        m->settings.renderer_index = v == 0 ? 1 : 0;
}

void launcher_renderer_select_by_id(LauncherModel *m, const char *id)
{
    if (!m || !m->renderer_row || !m->renderer_ids || !id || !id[0])
        return;
    // Needs an exact match, letter case included. An unknown id leaves index and id unchanged, and
    // null entries are skipped.
    for (int i = 0; i < m->renderer_count; i++)
        if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], id) == 0) {
            renderer_take_id(m, i);
            return;
        }
}

const char *launcher_renderer_id(const LauncherModel *m)
{
    return m ? m->settings.renderer_id : "";
}

// Null means there is no note, unlike the label functions, which return empty text.
const char *launcher_renderer_note(const LauncherModel *m)
{
    return m ? m->renderer_note : nullptr;
}

int launcher_render_thread_row_shown(const LauncherModel *m)
{
    // The row belongs to index 1, the second choice, which is also the one
    // launcher_display_shader_set selects.
    return m && m->render_thread_rows && m->settings.renderer_index == 1;
}

int launcher_present_thread_enabled(const LauncherModel *m)
{
    // The stored switch counts only while its row is shown. It is not cleared when another
    // renderer is picked, so it applies again on return.
    return launcher_render_thread_row_shown(m) && m->settings.render_thread != 0;
}

// ---------------------------------------------------------------------------
// Internal resolution and supersampling

static bool resolution_offered(const LauncherModel *m)
{
    // The shared gate of the functions below. It covers a null model, and names and values must
    // both exist because they are read at the same index.
    return m && m->supersampling_row && m->internal_resolution_names && m->internal_resolution_values &&
           m->internal_resolution_count > 0;
}

int launcher_internal_resolution_row_shown(const LauncherModel *m)
{
    return resolution_offered(m);
}

int launcher_internal_resolution_count(const LauncherModel *m)
{
    return resolution_offered(m) ? m->internal_resolution_count : 0;
}

const char *launcher_internal_resolution_name_at(const LauncherModel *m, int i)
{
    // Rejecting -1 here lets launcher_internal_resolution_name pass on a failed lookup and get "".
    if (!resolution_offered(m) || i < 0 || i >= m->internal_resolution_count)
        return "";
    return text_or_empty(m->internal_resolution_names[i]);
}

// -1 covers both a row that is not offered and a stored resolution missing from the host's values.
int launcher_internal_resolution_index(const LauncherModel *m)
{
    if (!resolution_offered(m))
        return -1;
    for (int i = 0; i < m->internal_resolution_count; i++)
        if (m->internal_resolution_values[i] == m->settings.internal_resolution)
            return i;
    return -1;
}

const char *launcher_internal_resolution_name(const LauncherModel *m)
{
    return launcher_internal_resolution_name_at(m, launcher_internal_resolution_index(m));
}

void launcher_internal_resolution_select(LauncherModel *m, int i)
{
    // An index out of range is ignored rather than clamped, so a bad call does not change the
    // resolution.
    if (resolution_offered(m) && i >= 0 && i < m->internal_resolution_count)
        m->settings.internal_resolution = m->internal_resolution_values[i];
}

const char *launcher_internal_resolution_note(const LauncherModel *m)
{
    return resolution_offered(m) ? m->internal_resolution_note : nullptr;
}

void launcher_display_supersampling_cycle(LauncherModel *m)
{
    if (!m)
        return;
    const int v = m->settings.supersampling;
    // 1, 2, 3, 4, then 1 again. Zero or less is shown as 1x and therefore steps to 2 as well.
    m->settings.supersampling = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char *launcher_display_supersampling_name(const LauncherModel *m)
{
    static char text[24];
    if (!m)
        return "";
    const int v = m->settings.supersampling;
    if (v <= 1)
        return "1x";
    // Larger stored values show as 4x, in line with the cycle, which treats them as the last step.
    snprintf(text, sizeof text, "%dx", v < 4 ? v : 4);
    return text;
}

void launcher_display_antialiasing_cycle(LauncherModel *m)
{
    // Any value outside 0, 2, 4 and 8 goes to 0. The name function shows such a value as "On", so
    // that row steps from "On" to "Off".
    if (m)
        m->settings.antialiasing = cycle_next(antialiasing_steps, 4, m->settings.antialiasing, 0);
}

const char *launcher_display_antialiasing_name(const LauncherModel *m)
{
    if (!m)
        return "";
    switch (m->settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_display_fmv_filter_cycle(LauncherModel *m)
{
    if (!m || !m->fmv_filter_row)
        return;
    const int v = m->settings.fmv_filter;
    // 1, 2, 3, 4, then 1 again; an unset 0 also goes to 1.
    m->settings.fmv_filter = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char *launcher_display_fmv_filter_name(const LauncherModel *m)
{
    // Bicubic is the label for 4 and also for an unset value or a null model.
    switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

// ---------------------------------------------------------------------------
// Screen model and scanlines

static const char *const *screen_models(const LauncherModel *m, int *n)
{
    // The profile's list needs both a pointer and a positive count, otherwise the four defaults
    // apply. *n is therefore at least 1, which the clamps and modulos of the callers depend on.
    const LauncherConsoleProfile *p = m->profile;
    if (p && p->screen_models && p->screen_model_count > 0) {
        *n = p->screen_model_count;
        return p->screen_models;
    }
    *n = 4;
    return default_screen_models;
}

int launcher_screen_model_count(const LauncherModel *m)
{
    int n = 0;
    if (m)
        screen_models(m, &n);
    return n;
}

const char *launcher_screen_model_name_at(const LauncherModel *m, int i)
{
    if (!m)
        return "";
    int n;
    const char *const *names = screen_models(m, &n);
    // The index is clamped, so one outside the list gives the first or last name instead of "".
    return list_entry(names, n, i);
}

void launcher_display_screen_model_cycle(LauncherModel *m)
{
    if (!m)
        return;
    int n;
    // Called only for the count, so that the step follows whichever list is in force.
    screen_models(m, &n);
    m->settings.screen_model = list_next(m->settings.screen_model, n);
}

const char *launcher_display_screen_model_name(const LauncherModel *m)
{
    return m ? launcher_screen_model_name_at(m, m->settings.screen_model) : "";
}

void launcher_display_screen_model_set(LauncherModel *m, int v)
{
    if (!m || !m->screen_model_row)
        return;
    int n;
    screen_models(m, &n);
    m->settings.screen_model = clamp(v, 0, n - 1);
}

void launcher_display_scanlines_toggle(LauncherModel *m)
{
    if (!m || !m->scanlines_row)
        return;
    LauncherSettings *s = &m->settings;
    s->scanlines = flip(s->scanlines);
    // 0 lies outside the 1..100 that the setter keeps, so switching on fills in the same 50 that
    // the getter falls back to. A strength chosen earlier survives switching off and on.
    if (s->scanlines && s->scanline_strength == 0)
        s->scanline_strength = 50;
}

void launcher_display_scanline_strength_set(LauncherModel *m, int v)
{
    if (m && m->scanlines_row)
        m->settings.scanline_strength = clamp(v, 1, 100);
}

int launcher_display_scanline_strength_get(const LauncherModel *m)
{
    if (!m)
        return 50;
    const int v = m->settings.scanline_strength;
    // A stored value out of range reads as 50 but is not corrected in the block.
    return v >= 1 && v <= 100 ? v : 50;
}

// ---------------------------------------------------------------------------
// Pacing: frame interpolation, presentation target, VSync

void launcher_display_frame_interpolation_toggle(LauncherModel *m)
{
    if (m)
        m->settings.frame_interpolation = flip(m->settings.frame_interpolation);
}

void launcher_display_present_target_cycle(LauncherModel *m)
{
    // A target outside the table steps to 90, the first fixed rate after the 0 entry.
    if (m)
        m->settings.present_target = cycle_next(present_targets, 6, m->settings.present_target, 90);
}

const char *launcher_display_present_target_text(const LauncherModel *m)
{
    static char text[24];
    if (!m)
        return "";
    // Other values are shown as stored, so a target missing from the table still appears as its
    // own number.
    if (m->settings.present_target == 0)
        return "Display refresh";
    snprintf(text, sizeof text, "%d fps", m->settings.present_target);
    return text;
}

void launcher_display_vsync_toggle(LauncherModel *m)
{
    // 1 is on and 2 is off. Adaptive and VRR count as on, so toggling from them gives 2, and a
    // second toggle gives 1 rather than the earlier mode.
    if (m && m->vsync_row)
        m->settings.vsync_mode = m->settings.vsync_mode == 2 ? 1 : 2;
}

void launcher_display_vsync_set(LauncherModel *m, int v)
{
    if (!m || !m->vsync_row)
        return;
    // Invalid modes are ignored, not clamped, so asking for VRR where it is not allowed keeps the
    // current mode.
    if ((v >= 1 && v <= 3) || (v == 4 && m->vrr_allowed))
        m->settings.vsync_mode = v;
}

// 1 -> 2 -> 3 [-> 4] -> 1
void launcher_display_vsync_cycle(LauncherModel *m)
{
    if (!m || !m->vsync_row)
        return;
    const int n = m->vrr_allowed ? 4 : 3;
    const int v = m->settings.vsync_mode;
    // With three modes 3 returns to 1; with VRR allowed 3 goes to 4 and 4 to 1. An unset value is
    // shown as "On", so its next step is 2, and so is that of a stored 4 once VRR is not allowed.
    m->settings.vsync_mode = v <= 0 || v > n ? 2 : v % n + 1;
}

const char *launcher_display_vsync_name(const LauncherModel *m)
{
    switch (m ? m->settings.vsync_mode : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    case 4: return "VRR";
    default: return "On";
    }
}

// Returns the name of the first enabled feature whose reserved field is set, or null when there is
// none. The text lives in a static buffer that the next successful call overwrites.
const char *launcher_vsync_locking_mod_name(const LauncherModel *m)
{
    static char text[128];
    if (!m || !m->mod_provider)
        return nullptr;
    const VantryLauncherCModProvider *p = m->mod_provider;
    if (!p->feature_count || !p->get_feature)
        return nullptr;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; i++) {
        LauncherModFeature feature;
        // Zeroed on every pass, so fields the provider does not fill read as off instead of
        // keeping the previous feature's values.
        memset(&feature, 0, sizeof feature);
        if (!p->get_feature(p->user_data, i, &feature) || !feature.enabled || !feature.reserved)
            continue;
        // The provider fills these arrays, so both are terminated here before they are read as
        // strings.
        feature.label[sizeof feature.label - 1] = 0;
        feature.id[sizeof feature.id - 1] = 0;
        // The id stands in when the label is empty.
        snprintf(text, sizeof text, "%s", feature.label[0] ? feature.label : feature.id);
        return text;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Rewind, FMVs and shaders

void launcher_skip_fmv_toggle(LauncherModel *m)
{
    if (m)
        m->settings.skip_fmv = flip(m->settings.skip_fmv);
}

void launcher_aux_toggle(LauncherModel *m)
{
    if (m)
        m->settings.fmv_flag = flip(m->settings.fmv_flag);
}

void launcher_rewind_toggle(LauncherModel *m)
{
    if (m && m->rewind_rows)
        m->settings.rewind_enabled = flip(m->settings.rewind_enabled);
}

// Also applied by launcher_defaults_restore. A depth the cycle could not reach becomes 50 rather
// than the nearest choice.
int launcher_rewind_depth_normalized(int depth)
{
    return listed(rewind_depths, 4, depth) ? depth : 50;
}

int launcher_rewind_interval_normalized(int interval)
{
    // Falls back to 15, the interval launcher_rewind_interval_text shows for a null model.
    return listed(rewind_intervals, 6, interval) ? interval : 15;
}

void launcher_rewind_buffer_cycle(LauncherModel *m)
{
    // An unlisted depth steps to 100, just as if it had first been normalized to 50.
    if (m && m->rewind_rows)
        m->settings.rewind_depth = cycle_next(rewind_depths, 4, m->settings.rewind_depth, 100);
}

const char *launcher_rewind_buffer_text(const LauncherModel *m)
{
    // A stored depth outside the choices shows as itself and stays until
    // the player steps the row.
    static char text[16];
    snprintf(text, sizeof text, "%d", m ? m->settings.rewind_depth : 50);
    return text;
}

void launcher_rewind_interval_cycle(LauncherModel *m)
{
    // An unlisted interval goes to 30, the entry after the fallback of 15.
    if (m && m->rewind_rows)
        m->settings.rewind_interval = cycle_next(rewind_intervals, 6, m->settings.rewind_interval, 30);
}

const char *launcher_rewind_interval_text(const LauncherModel *m)
{
    static char text[16];
    // Shows the stored interval even when it is not one of the choices, as the depth text does.
    snprintf(text, sizeof text, "%d", m ? m->settings.rewind_interval : 15);
    return text;
}

// Choosing a shader also switches the render mode and the renderer; only
// launcher_display_shader_clear's single field is affected when the path is empty.
void launcher_display_shader_set(LauncherModel *m, const char *path)
{
    if (!m || !m->shader_row)
        return;
    LauncherSettings *s = &m->settings;
    launcher_text_copy(s->shader_path, sizeof s->shader_path, path);
    // An empty path just removes the shader and keeps the current renderer.
    if (!s->shader_path[0])
        return;
    s->render_mode = 2;
    s->renderer_index = 1;
    // The id is set along with index 1 so the two agree. With fewer than two host ids it is
    // cleared, because an old id would name a different renderer.
    if (m->renderer_ids && m->renderer_count > 1)
        launcher_text_copy(s->renderer_id, sizeof s->renderer_id, m->renderer_ids[1]);
    else
        s->renderer_id[0] = 0;
}

void launcher_display_shader_clear(LauncherModel *m)
{
    // Removes only the path; the render mode and renderer chosen with the shader stay as they are.
    if (m && m->shader_row)
        m->settings.shader_path[0] = 0;
}

// ---------------------------------------------------------------------------
// Audio and system rows

void launcher_audio_sample_rate_cycle(LauncherModel *m)
{
    // A rate outside the table becomes 32000.
    if (m)
        m->settings.sample_rate = cycle_next(sample_rates, 4, m->settings.sample_rate, 32000);
}

const char *launcher_audio_sample_rate_text(const LauncherModel *m)
{
    static char text[16];
    if (!m)
        return "";
    snprintf(text, sizeof text, "%d Hz", m->settings.sample_rate);
    return text;
}

void launcher_audio_volume_adjust(LauncherModel *m, int delta)
{
    if (!m)
        return;
    // The sum is formed in a wider type, so a large delta cannot overflow before the clamp: 95
    // plus 10 ends at 100.
    const long long v = (long long)m->settings.volume + delta;
    m->settings.volume = v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
}

void launcher_audio_hq_spu_toggle(LauncherModel *m)
{
    if (m)
        m->settings.hq_spu = flip(m->settings.hq_spu);
}

void launcher_language_cycle(LauncherModel *m)
{
    if (!m || !m->languages || m->language_count <= 0)
        return;
    const int v = m->settings.language;
    // Widened for the same reason. An oversized value wraps by remainder instead of going to the
    // first entry: 7 among three languages gives 8 % 3, which is 2.
    m->settings.language = v < 0 ? 0 : (int32_t)(((long long)v + 1) % m->language_count);
}

const char *launcher_language_name(const LauncherModel *m)
{
    if (!m || !m->languages || m->language_count <= 0)
        return "";
    return list_entry(m->languages, m->language_count, m->settings.language);
}

void launcher_cells_adjust(LauncherModel *m, int delta)
{
    if (!m || !m->profile || !m->profile->profile_option)
        return;
    // A stored 0 means the default of 8, so the first step up from an untouched setting gives 9
    // and the first step down gives 7.
    const int base = m->settings.profile_option ? m->settings.profile_option : 8;
    const long long v = (long long)base + delta;
    m->settings.profile_option = v < 1 ? 1 : v > 16 ? 16 : (int32_t)v;
}

const char *launcher_cells_text(const LauncherModel *m)
{
    static char text[16];
    if (!m)
        return "";
    const int v = m->settings.profile_option;
    // Shows an unset 0 as 8, the same base that launcher_cells_adjust counts from.
    snprintf(text, sizeof text, "%d cells", v == 0 ? 8 : clamp(v, 1, 16));
    return text;
}

// Steps of 5 up to 50, then back to 0; players 1 and 2 share it.
void launcher_deadzone_cycle(LauncherModel *m)
{
    if (!m)
        return;
    // Rounds down to a multiple of 5 before stepping, so 12 becomes 10 and then 15, while 50 gives
    // 55 and wraps to 0.
    int v = clamp(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
    if (v > 50)
        v = 0;
    m->settings.deadzone[0] = m->settings.deadzone[1] = v;
}

const char *launcher_deadzone_text(const LauncherModel *m)
{
    static char text[8];
    if (!m)
        return "";
    // Reads the first player's value and shows it without rounding, so a stored 12 appears as 12%
    // until the row is stepped.
    snprintf(text, sizeof text, "%d%%", clamp(m->settings.deadzone[0], 0, 50));
    return text;
}

// ---------------------------------------------------------------------------
// Row sizing

int launcher_option_widest_value(const LauncherModel *m, LauncherOptionCycleFn cycle, LauncherOptionNameFn name,
                                 LauncherOptionMeasureFn measure, void *user)
{
    // The pair runs on a copy; the real model is never changed.
    static LauncherModel scratch;
    // Texts are copied because a name function may return a static buffer that its next call
    // overwrites.
    static char seen[64][64];
    if (!m || !cycle || !name || !measure)
        return 0;
    // A shallow copy: the host's lists are shared with the real model, so a cycle function passed
    // in may change only fields held in the model itself.
    memcpy(&scratch, m, sizeof scratch);
    for (int i = 0; i < 64; i++) {
        const char *text = text_or_empty(name(&scratch));
        // Compares with every earlier text, not just the first, because a start value outside the
        // choices never comes round again. The limit of 63 matches what a seen entry can hold, so
        // a cut text is still recognised.
        for (int j = 0; j < i; j++)
            if (strncmp(text, seen[j], 63) == 0)
                return i;
        launcher_text_copy(seen[i], sizeof seen[i], text);
        measure(seen[i], user);
        cycle(&scratch);
    }
    // Reached only when 64 texts all differed; later ones are not measured.
    return 64;
}
