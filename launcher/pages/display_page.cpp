// The display page ("video", the settings tab's left column): the DISPLAY
// rows the host and the profile offer, each reading and writing one
// setting through the model's accessors. Hosts without the extended rows
// get the compact layout; the NES host gets the full one (integer scaling,
// VSync and rewind).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

// Draws the page's setting rows in ImGui's immediate mode, so the calls belong inside an open
// ImGui frame and window. draw_video_section opens the bordered child, draw_display_controls picks
// the compact or full layout, and that layout calls the row functions in screen order. A row reads
// its value from the LauncherModel on each draw and hands a click back through a launcher_
// function, except the render rows, which write the settings fields themselves. No setting is kept
// here between draws: the tables are constant, and the local copies last for one call.
struct ChoiceRow {
    int value;
    const char *label;
};

// The first number of a pair is what the setting stores and the text is what the player sees. The
// order here is only the order in the list, so rows can be moved without changing saved values.
static const ChoiceRow fullscreen_rows[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
static const ChoiceRow window_scale_rows[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
static const ChoiceRow run_ahead_rows[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// VRR must stay last: where it is not allowed, the list is cut to the first three entries. The
// stored numbers do not follow the order, as Off is 2 and On is 1.
static const ChoiceRow vsync_rows[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

// Works on true arrays only. Inside a function that takes the rows as a pointer it would give a
// wrong count, which is why the helpers below take n as well.
#define COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Refers to the item submitted last, so it has to be called straight after its widget, before
// another item is drawn. A null or empty text shows nothing.
static void tooltip_on_hover(const char *text, ImGuiHoveredFlags flags = ImGuiHoveredFlags_ForTooltip)
{
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    if (text && *text && ImGui::IsItemHovered(flags))
        ImGui::SetTooltip("%s", text);
}

// Tooltips that show also while the widget is disabled, at once.
static void tooltip_always(const char *text)
{
    // This flag replaces the default one instead of adding to it, so the hover delay that comes
    // with ForTooltip does not apply.
    tooltip_on_hover(text, ImGuiHoveredFlags_AllowWhenDisabled);
}

// Measures with the current font, in pixels, and gives 0 for an empty table. Sizing a combo by its
// widest entry keeps the width steady when the choice changes.
static float widest_label(const ChoiceRow *rows, int n)
{
    float w = 0;
    for (int i = 0; i < n; i++)
        w = std::max(w, ImGui::CalcTextSize(rows[i].label).x);
    return w;
}

// Gives an empty string, never null, when no row holds the value, so the result can go straight to
// ImGui as a preview.
static const char *label_of(const ChoiceRow *rows, int n, int value)
{
    for (int i = 0; i < n; i++)
        if (rows[i].value == value)
            return rows[i].label;
    return "";
}

// A value button over a (cycle, name) pair: a click steps the cycle.
static void choice_button_row(LauncherModel *m, const LauncherTheme &theme, const char *label, const char *scope,
                              LauncherOptionCycleFn cycle, LauncherOptionNameFn name, const char *tooltip = nullptr)
{
    // The width is worked out from the same cycle and name functions the button uses, so both must
    // belong to the same setting.
    const float w = combo_row_width(m, label, theme, cycle, name);
    draw_setting_label(label, theme, w);
    // ImGui derives a button's identity from its text, and here the text is the current value. The
    // pushed scope keeps two rows that both read "Off" apart. Without a scope the label serves, so
    // such labels must differ within the window.
    ImGui::PushID(scope ? scope : label);
    if (ImGui::Button(zel_text_or_empty(name(m)), ImVec2(w, 30)))
        cycle(m);
    tooltip_on_hover(tooltip);
    ImGui::PopID();
}

// The toggle receives only the model, not the new state, so it has to flip the setting itself. A
// null toggle leaves a box that can be clicked but changes nothing.
static void checkbox_row(LauncherModel *m, const LauncherTheme &theme, const char *label, const char *id, bool value,
                         void (*toggle)(LauncherModel *), const char *tooltip = nullptr)
{
    draw_setting_label(label, theme, ImGui::GetFrameHeight());
    // ImGui flips this copy on a click and it is then dropped; the next draw shows whatever the
    // model holds.
    bool v = value;
    if (ImGui::Checkbox(id, &v) && toggle)
        toggle(m);
    tooltip_on_hover(tooltip);
}

// A checkbox that writes its setting directly (the render-thread rows).
static void direct_checkbox_row(const LauncherTheme &theme, const char *label, const char *id, int32_t *setting,
                                const char *tooltip, bool tooltip_when_disabled)
{
    draw_setting_label(label, theme, ImGui::GetFrameHeight());
    // Any non-zero number shows as ticked. The field is written only on a click, so a stored 5
    // stays 5 until the player unticks the box, which stores 0.
    bool v = *setting != 0;
    if (ImGui::Checkbox(id, &v))
        *setting = v ? 1 : 0;
    if (tooltip_when_disabled)
        tooltip_always(tooltip);
    else
        tooltip_on_hover(tooltip);
}

// A combo over a fixed table; returns the chosen value (current when none).
static int choice_combo(const LauncherTheme &theme, const char *label, const char *id, const ChoiceRow *rows, int n,
                        int current, const char *preview)
{
    // Sized from the table and not from the preview, so a preview outside the table does not widen
    // the row.
    const float w = value_column_width(label, theme, true, widest_label(rows, n));
    draw_setting_label(label, theme, w);
    ImGui::SetNextItemWidth(w);
    // Starts as the current value, so a closed list, or a second pick of the same entry, returns
    // it unchanged and the caller can detect a change by comparing.
    int chosen = current;
    if (page_combo_begin(id, preview)) {
        for (int i = 0; i < n; i++) {
            // When current is not in the table no entry is marked, and the list opens without a
            // default focus.
            const bool selected = rows[i].value == current;
            if (ImGui::Selectable(rows[i].label, selected))
                chosen = rows[i].value;
            if (selected)
                ImGui::SetItemDefaultFocus();
        }
        // Only called when the list really opened, as ImGui requires EndCombo to be paired with a
        // successful begin.
        ImGui::EndCombo();
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// Rows

void draw_window_scale_row(LauncherModel *m, const LauncherTheme &theme)
{
    // A stored scale outside the choices shows as itself ("8x") and stays
    // until the player picks another.
    const int stored = m->settings.window_scale;
    // Values below 2 are shown as 1. A stored 8 passes through, comes back as 8 and is not
    // written. A stored 0 becomes 1, which differs from the stored value, so the setter below runs
    // with 1 without a pick.
    const int shown = stored < 2 ? 1 : stored;
    const int value = choice_combo(theme, "Window scale", "##window_scale", window_scale_rows, COUNT(window_scale_rows),
                                   shown, launcher_display_window_scale_text(m));
    if (value != stored)
        launcher_display_window_scale_set(m, value);
}

void draw_fullscreen_row(LauncherModel *m, const LauncherTheme &theme)
{
    const int current = m->settings.fullscreen;
    // The preview comes from the model, while the table only supplies the list, so the names in
    // both places should agree.
    const int value = choice_combo(theme, "Fullscreen", "##fullscreen", fullscreen_rows, COUNT(fullscreen_rows),
                                   current, launcher_display_fullscreen_name(m));
    if (value != current)
        launcher_display_fullscreen_set(m, value);
}

void draw_run_ahead_row(LauncherModel *m, const LauncherTheme &theme)
{
    // Brings the depth into the table's range, so label_of always finds a row: a stored 7 is shown
    // as "4 frames" and a stored -1 as "Off".
    const int shown = std::clamp((int)m->settings.run_ahead, 0, 4);
    const int value = choice_combo(theme, "Run-ahead", "##run_ahead", run_ahead_rows, COUNT(run_ahead_rows), shown,
                                   label_of(run_ahead_rows, COUNT(run_ahead_rows), shown));
    tooltip_on_hover("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each "
                     "frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns "
                     "it off during netplay,\nwhere a peer's input cannot be predicted.");
    // Unlike the two rows above, this hands the value over on every draw, picked or not. With a
    // stored 7 the setter therefore gets 4 as soon as the row is drawn.
    launcher_run_ahead_set(m, value);
}

// Shared by the locked row and the combo, so the control keeps its width when a mod takes over
// VSync. It leaves out the VRR label when that entry is not offered.
static float vsync_content_width(const LauncherModel *m)
{
    return widest_label(vsync_rows, m->vrr_allowed ? 4 : 3);
}

// Returns 1 after drawing a greyed "Off" row that names the mod holding VSync, or 0 with nothing
// drawn when no mod does. The layouts rely on this: they draw their own VSync control only on 0,
// so exactly one of the two appears.
int draw_vsync_row(LauncherModel *m, const LauncherTheme &theme)
{
    const char *mod = launcher_vsync_locking_mod_name(m);
    if (!mod)
        return 0;
    const float w = value_column_width("VSync", theme, true, vsync_content_width(m));
    draw_setting_label("VSync", theme, w);
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(w);
    // The list has no entries and is disabled; the combo is there for its look. EndCombo still has
    // to follow if the begin call succeeds.
    if (page_combo_begin("##vsync_overridden", "Off"))
        ImGui::EndCombo();
    ImGui::EndDisabled();
    char text[256];
    // A very long mod name is cut to fit the buffer, since snprintf limits the length and still
    // ends the string.
    snprintf(text, sizeof text, "%s %s", "Off while this mod is on:", mod);
    // A wrap position of 0 means the right edge of the window, so a long name runs over several
    // lines instead of being clipped.
    ImGui::PushTextWrapPos(0);
    zel_text_item_coloured(theme, 12, text);
    ImGui::PopTextWrapPos();
    return 1;
}

// One named aspect is enough for the row, even though there is nothing to cycle to. Without names,
// non-zero view_mode_flags also bring it up.
static bool aspect_row_offered(const LauncherModel *m)
{
    return (m->aspect_names && m->aspect_count >= 1) || m->view_mode_flags;
}

// The model carries no aspect label, tooltip or experimental mark from the
// host: the row is "Aspect ratio" without them.
void draw_aspect_ratio_row(LauncherModel *m, const LauncherTheme &theme)
{
    if (!aspect_row_offered(m))
        return;
    const char *label = "Aspect ratio";
    float widest = 0;
    // The cycle and name functions passed here are the same two the button uses below, so the
    // measured texts are the ones it can show. measure_combo_item reports back through widest.
    launcher_option_widest_value(m, launcher_display_aspect_cycle, launcher_display_aspect_name, measure_combo_item,
                                 &widest);
    const float w = value_column_width(label, theme, false, widest);
    draw_setting_label(label, theme, w);
    // A fixed ID, because the button's text changes with each click.
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(zel_text_or_empty(launcher_display_aspect_name(m)), ImVec2(w, 30)))
        launcher_display_aspect_cycle(m);
    ImGui::PopID();
}

void draw_render_rows(LauncherModel *m, const LauncherTheme &theme)
{
    // This one test governs all three rows, so smooth motion also disappears where the render
    // thread is not offered.
    if (!launcher_render_thread_row_shown(m))
        return;
    LauncherSettings *s = &m->settings;
    direct_checkbox_row(theme, "Render thread", "##render_thread", &s->render_thread,
                        "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you "
                        "see stutter or glitches. Applies at next launch.",
                        false);
    // Asked after the render thread box was drawn, so a click on that box is already in the
    // settings. The disabled block covers both rows below, and their last argument is true so that
    // their tooltips can still explain why they are grey.
    ImGui::BeginDisabled(!launcher_present_thread_enabled(m));
    direct_checkbox_row(theme, "Present thread", "##present_thread", &s->present_thread,
                        "Shows finished frames from another thread so waiting for the display never stalls "
                        "drawing.\nNeeds Render thread. Applies at next launch.",
                        true);
    // No host offers turning smooth motion off through the model.
    direct_checkbox_row(theme, "Smooth motion", "##frame_generation", &s->frame_generation,
                        "Adds extra in-between frames up to your display's refresh rate, made from the "
                        "camera.\nAdds up to one frame of delay. Needs Render thread. Applies at next launch.",
                        true);
    ImGui::EndDisabled();
}

// ---------------------------------------------------------------------------
// Shared by both layouts

static void screen_layout_row(LauncherModel *m, const LauncherTheme &theme)
{
    // Hosts without screen layouts have a count of 0 and get no row, which lets both layouts call
    // this without a check of their own.
    if (m->screen_layout_count > 0)
        choice_button_row(m, theme, "Screen layout", "screen_layout", launcher_display_screen_layout_cycle,
                          launcher_display_screen_layout_name);
}

static void integer_scaling_row(LauncherModel *m, const LauncherTheme &theme)
{
    checkbox_row(m, theme, "Integer scaling", "##intscale", m->settings.integer_scale != 0,
                 launcher_display_integer_scaling_toggle);
}

static void linear_filter_row(LauncherModel *m, const LauncherTheme &theme)
{
    checkbox_row(m, theme, "Linear filtering", "##filter", m->settings.linear_filter != 0,
                 launcher_display_linear_filter_toggle);
}

static void scaling_filter_row(LauncherModel *m, const LauncherTheme &theme)
{
    // With no scope given, the label itself becomes the button's ID scope.
    choice_button_row(m, theme, "Scaling filter", nullptr, launcher_display_scaling_filter_cycle,
                      launcher_display_scaling_filter_name);
}

static void frame_blend_row(LauncherModel *m, const LauncherTheme &theme)
{
    checkbox_row(m, theme, "Frame blending", "##frame_blend", m->settings.frame_blend != 0,
                 launcher_display_frame_blend_toggle,
                 "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
                 "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

static void affine_row(LauncherModel *m, const LauncherTheme &theme)
{
    checkbox_row(m, theme, "Affine background smoothing", "##affine_filter", m->settings.affine_smoothing != 0,
                 launcher_display_affine_smoothing_toggle);
}

// Compilers take every hex digit after \x as part of the escape, so the space behind each \x94
// must stay: a following letter from a to f would otherwise be read into it.
static const char *const vsync_combo_help =
    "VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel \xE2\x80\x94 no "
    "tearing.\nOff: swap immediately \xE2\x80\x94 lowest display latency, may tear.\nAdaptive: vsync while the game "
    "keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the console's own "
    "rate either way, so Off does not run the game fast.";

static void vsync_combo_row(LauncherModel *m, const LauncherTheme &theme)
{
    // The same test as in vsync_content_width; the two have to agree or the width would not match
    // the entries. A stored mode 4 while VRR is not allowed leaves no entry marked.
    const int n = m->vrr_allowed ? 4 : 3;
    const float w = value_column_width("VSync", theme, true, vsync_content_width(m));
    draw_setting_label("VSync", theme, w);
    ImGui::SetNextItemWidth(w);
    const char *preview = launcher_display_vsync_name(m);
    if (page_combo_begin("##vsync_mode", preview)) {
        for (int i = 0; i < n; i++) {
            const bool selected = vsync_rows[i].value == m->settings.vsync_mode;
            // Picking an entry passes its stored number, not its position: choosing "Adaptive",
            // the third line, sends 3.
            if (ImGui::Selectable(vsync_rows[i].label, selected))
                launcher_display_vsync_set(m, vsync_rows[i].value);
            if (selected)
                ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    tooltip_on_hover(vsync_combo_help);
}

static void vsync_checkbox_row(LauncherModel *m, const LauncherTheme &theme)
{
    // Only mode 2 counts as off, so Adaptive (3) and VRR (4) show as ticked here. This is the
    // compact layout's control, which cannot tell those modes apart.
    checkbox_row(m, theme, "VSync", "##vsync", m->settings.vsync_mode != 2, launcher_display_vsync_toggle,
                 "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
                 "display latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, "
                 "so Off does not run the game fast.");
}

static void hd_pack_folder_picked(LauncherModel *m)
{
    zel_pick_folder(m, "Select HD pack folder (contains hires.txt)",
                    [m](const char *path) { on_hd_pack_folder_picked(m, path); });
}

// The muted, left-shortened folder text that fills the row up to its button.
static void folder_text(const LauncherTheme &theme, const char *text, float width)
{
    // The cut copy goes into this local buffer and the caller's text stays as it is, so the full
    // path remains available for a tooltip.
    char shown[192];
    ellipsize_left(text, shown, sizeof shown, width);
    // Lowers the text to the baseline of framed widgets, so it lines up with the checkbox on the
    // same line.
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, shown);
}

static void hd_pack_compact_row(LauncherModel *m, const LauncherTheme &theme)
{
    bool on = m->settings.hd_pack_enabled != 0;
    if (ImGui::Checkbox("HD texture pack", &on))
        launcher_hd_pack_toggle(m);
    ImGui::SameLine(0, 14);
    const char *folder = m->settings.hd_pack_dir[0] ? m->settings.hd_pack_dir : "(not set)";
    // The right edge is taken before the text is drawn, because the text moves the cursor. The
    // button is later placed from this edge, whatever the text's length.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // Leaves room for the 78 pixel button and one gap. With 400 pixels free and a gap of 8 the
    // text gets 314; with 120 free only 34 would remain, so it gets the minimum of 50.
    folder_text(theme, folder, std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - theme.metrics[1]));
    ImGui::SameLine();
    ImGui::SetCursorPosX(right - 78);
    // The part after ## is not displayed and only makes the button's ID distinct.
    if (ImGui::Button("Browse##hd_pack", ImVec2(78, 30)))
        hd_pack_folder_picked(m);
}

// Shows just the pack folder's own name and has no Browse button, unlike the compact row. The full
// path is in the tooltip.
static void hd_pack_full_row(LauncherModel *m, const LauncherTheme &theme)
{
    bool on = m->settings.hd_pack_enabled != 0;
    if (ImGui::Checkbox("HD textures", &on))
        launcher_hd_pack_toggle(m);
    ImGui::SameLine(0, 14);
    const char *dir = m->settings.hd_pack_dir;
    const char *name = "(none selected)";
    if (dir[0]) {
        name = dir;
        // Moves name past every separator it meets, so it ends behind the last one:
        // "packs/snes\hd" gives "hd". Both kinds of slash count, and a path without any is shown
        // whole.
        for (const char *p = dir; *p; p++)
            if (*p == '/' || *p == '\\')
                name = p + 1;
    }
    folder_text(theme, name, ImGui::GetContentRegionAvail().x);
    if (dir[0])
        tooltip_always(dir);
}

// ---------------------------------------------------------------------------
// The page

static bool compact_layout(const LauncherModel *m)
{
    // A single one of these rows is enough to switch the whole page to the full layout. A new row
    // that exists only in draw_full needs its flag here too, or a host offering nothing else would
    // never see it.
    return !(m->window_size_row || launcher_renderer_row_shown(m) || m->supersampling_row || m->antialiasing_row ||
             m->texture_filter_row || m->screen_model_row || m->scanlines_row || m->fmv_filter_row ||
             m->frame_interpolation_row || m->rewind_rows || m->skip_fmv_row);
}

static void draw_compact(LauncherModel *m, const LauncherTheme &theme)
{
    draw_window_scale_row(m, theme);
    draw_render_rows(m, theme);
    draw_fullscreen_row(m, theme);
    screen_layout_row(m, theme);
    draw_aspect_ratio_row(m, theme);
    integer_scaling_row(m, theme);
    // The scaling filter takes the place of the linear filter box, so at most one of them is
    // drawn.
    if (m->scaling_filter_row)
        scaling_filter_row(m, theme);
    else if (!m->linear_filter_hidden)
        linear_filter_row(m, theme);
    if (m->affine_smoothing_row)
        affine_row(m, theme);
    if (m->frame_blend_row)
        frame_blend_row(m, theme);
    if (m->run_ahead_row)
        draw_run_ahead_row(m, theme);
    // The order matters: draw_vsync_row runs only if the host has the row, and the checkbox only
    // if that call drew nothing.
    if (m->vsync_row && !draw_vsync_row(m, theme))
        vsync_checkbox_row(m, theme);
    draw_shader_row(m, theme);
    if (m->hd_pack_row)
        hd_pack_compact_row(m, theme);
}

static void renderer_row(LauncherModel *m, const LauncherTheme &theme)
{
    const int n = launcher_renderer_count(m);
    float widest = 0;
    for (int i = 0; i < n; i++)
        widest = std::max(widest, ImGui::CalcTextSize(zel_text_or_empty(launcher_renderer_name_at(m, i))).x);
    const float w = value_column_width("Renderer", theme, true, widest);
    draw_setting_label("Renderer", theme, w);
    ImGui::SetNextItemWidth(w);
    const char *current = zel_text_or_empty(launcher_renderer_name(m));
    if (page_combo_begin("##renderer", current)) {
        for (int i = 0; i < n; i++) {
            const char *name = launcher_renderer_name_at(m, i);
            // Unnamed entries are skipped but keep their index, so the i passed to the select
            // function still matches the model's numbering.
            if (!name || !*name)
                continue;
            // Two entries may carry the same name; the index keeps their IDs apart.
            ImGui::PushID(i);
            if (ImGui::Selectable(name, i == m->settings.renderer_index))
                launcher_renderer_select(m, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Repeats the current name as a tooltip, which draws nothing when the name is empty.
    tooltip_on_hover(current);
    const char *note = launcher_renderer_note(m);
    if (note && *note)
        zel_text_item_coloured(theme, 12, note);
}

static void internal_resolution_row(LauncherModel *m, const LauncherTheme &theme)
{
    const int n = launcher_internal_resolution_count(m);
    float widest = 0;
    for (int i = 0; i < n; i++)
        widest = std::max(widest, ImGui::CalcTextSize(zel_text_or_empty(launcher_internal_resolution_name_at(m, i))).x);
    const float w = value_column_width("Internal resolution", theme, true, widest);
    draw_setting_label("Internal resolution", theme, w);
    ImGui::SetNextItemWidth(w);
    const char *current = zel_text_or_empty(launcher_internal_resolution_name(m));
    // Read once before the list, so the marked entry stays the same throughout this draw even if a
    // pick changes it.
    const int index = launcher_internal_resolution_index(m);
    if (page_combo_begin("##internal_resolution", current)) {
        for (int i = 0; i < n; i++) {
            const char *name = launcher_internal_resolution_name_at(m, i);
            if (!name || !*name)
                continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(name, i == index))
                launcher_internal_resolution_select(m, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    tooltip_on_hover("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                     "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game starts.\nAuto "
                     "renders at your monitor's resolution and steps down\nwhen the game would miss frames, then back "
                     "up.\nNetplay: your view only; other players are unaffected.");
    const char *note = launcher_internal_resolution_note(m);
    if (note && *note) {
        ImGui::PushTextWrapPos(0);
        zel_text_item_coloured(theme, 12, note);
        ImGui::PopTextWrapPos();
    }
}

static void fmv_filter_row(LauncherModel *m, const LauncherTheme &theme)
{
    // With antialiasing off, the row shows a fixed, greyed "Nearest" and leaves the stored filter
    // alone, so the player's choice returns once antialiasing is on. Hosts without the
    // antialiasing row skip this case.
    if (m->antialiasing_row && m->settings.antialiasing == 0) {
        // Measured as for the live button, so the row does not change width when it is greyed out.
        const float w = combo_row_width(m, "FMV filtering", theme, launcher_display_fmv_filter_cycle,
                                        launcher_display_fmv_filter_name);
        draw_setting_label("FMV filtering", theme, w);
        ImGui::PushID("fmv_filter");
        ImGui::BeginDisabled();
        ImGui::Button("Nearest", ImVec2(w, 30));
        ImGui::EndDisabled();
        // The button above is disabled, so the ordinary hover test would not show this text.
        tooltip_always("Antialiasing is off, so video is presented with hard pixels.");
        ImGui::PopID();
        return;
    }
    choice_button_row(m, theme, "FMV filtering", "fmv_filter", launcher_display_fmv_filter_cycle,
                      launcher_display_fmv_filter_name);
}

static void scanlines_rows(LauncherModel *m, const LauncherTheme &theme)
{
    draw_row_label("Scanlines", theme);
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on))
        launcher_display_scanlines_toggle(m);
    tooltip_on_hover("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
                     "pitch; cleanest when the\nwindow is at least twice the console's line count tall.");
    // Reads the setting again and not the local copy, so the strength row follows what the toggle
    // left in the model.
    if (!m->settings.scanlines)
        return;
    draw_row_label("Scanline strength", theme);
    ImGui::PushID("scanline_strength");
    int v = launcher_display_scanline_strength_get(m);
    ImGui::SetNextItemWidth(150);
    // The setter is called on each draw in which the slider moves, not just on release. The format
    // prints 40 as "40%".
    if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%"))
        launcher_display_scanline_strength_set(m, v);
    ImGui::PopID();
}

static void rewind_rows(LauncherModel *m, const LauncherTheme &theme)
{
    checkbox_row(m, theme, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0, launcher_rewind_toggle,
                 "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the "
                 "stored history.");
    // Evaluated after the checkbox, so a click on it counts at once. The two rows are greyed and
    // not hidden, which keeps the page's height the same.
    ImGui::BeginDisabled(!m->settings.rewind_enabled);
    choice_button_row(m, theme, "Rewind buffer", "rewind_buffer", launcher_rewind_buffer_cycle,
                      launcher_rewind_buffer_text,
                      "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses "
                      "more memory.\nTakes effect on the next launch.");
    choice_button_row(m, theme, "Rewind interval", "rewind_interval", launcher_rewind_interval_cycle,
                      launcher_rewind_interval_text,
                      "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer "
                      "control when choosing a moment.\nTakes effect on the next launch.");
    ImGui::EndDisabled();
}

static void draw_full(LauncherModel *m, const LauncherTheme &theme)
{
    // Both rows size the game window, so a host gets one or the other.
    if (m->window_size_row)
        choice_button_row(m, theme, "Window size", "window_size", launcher_display_window_size_cycle,
                          launcher_display_window_size_text);
    else
        draw_window_scale_row(m, theme);
    integer_scaling_row(m, theme);
    if (launcher_renderer_row_shown(m))
        renderer_row(m, theme);
    draw_render_rows(m, theme);
    // The internal resolution list has priority; the supersampling button appears only where that
    // list is not shown.
    if (launcher_internal_resolution_row_shown(m))
        internal_resolution_row(m, theme);
    else if (m->supersampling_row)
        choice_button_row(m, theme, "Supersampling", "supersampling", launcher_display_supersampling_cycle,
                          launcher_display_supersampling_name,
                          "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
                          "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
    draw_fullscreen_row(m, theme);
    screen_layout_row(m, theme);
    draw_aspect_ratio_row(m, theme);
    // One filter row at most, in this order: scaling filter, texture filter, then the plain linear
    // filter unless it is hidden.
    if (m->scaling_filter_row)
        scaling_filter_row(m, theme);
    else if (m->texture_filter_row)
        choice_button_row(m, theme, "Texture filtering", nullptr, launcher_display_texture_filter_cycle,
                          launcher_display_texture_filter_name);
    else if (!m->linear_filter_hidden)
        linear_filter_row(m, theme);
    if (m->frame_blend_row)
        frame_blend_row(m, theme);
    if (m->antialiasing_row)
        choice_button_row(m, theme, "Antialiasing", "antialiasing", launcher_display_antialiasing_cycle,
                          launcher_display_antialiasing_name);
    if (m->fmv_filter_row)
        fmv_filter_row(m, theme);
    if (m->affine_smoothing_row)
        affine_row(m, theme);
    draw_shader_row(m, theme);
    if (m->screen_model_row)
        choice_button_row(m, theme, "Screen model", nullptr, launcher_display_screen_model_cycle,
                          launcher_display_screen_model_name);
    if (m->scanlines_row)
        scanlines_rows(m, theme);
    // Offered only with a renderer other than index 0. The stored setting is not changed when the
    // row is hidden, and the presentation target below shows only while interpolation is on.
    if (m->frame_interpolation_row && m->settings.renderer_index != 0) {
        checkbox_row(m, theme, "Frame interpolation", "##fi", m->settings.frame_interpolation != 0,
                     launcher_display_frame_interpolation_toggle);
        if (m->settings.frame_interpolation)
            choice_button_row(m, theme, "Presentation target", nullptr, launcher_display_present_target_cycle,
                              launcher_display_present_target_text);
    }
    if (m->vsync_row && !draw_vsync_row(m, theme))
        vsync_combo_row(m, theme);
    if (m->skip_fmv_row)
        checkbox_row(m, theme, "Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0, launcher_skip_fmv_toggle);
    if (m->rewind_rows)
        rewind_rows(m, theme);
    if (m->run_ahead_row)
        draw_run_ahead_row(m, theme);
    if (m->hd_pack_row)
        hd_pack_full_row(m, theme);
}

void draw_display_controls(LauncherModel *m, const LauncherTheme &theme)
{
    // Checked before the title, so without a model nothing is drawn at all.
    if (!m)
        return;
    page_section_title("DISPLAY");
    if (compact_layout(m))
        draw_compact(m, theme);
    else
        draw_full(m, theme);
}

void draw_video_section(LauncherModel *m, const LauncherTheme &theme)
{
    // A growing child takes the height of its rows. The fixed one fills the space left in its
    // column and cannot scroll, so rows that do not fit would be cut off; that is why extended
    // rows and the single-column page use the growing form.
    const bool grow = display_rows_extended(m) || !settings_two_columns;
    if (grow)
        ImGui::BeginChild("disp", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    else
        ImGui::BeginChild("disp", ImVec2(0, 0), ImGuiChildFlags_Border,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    draw_display_controls(m, theme);
    // ImGui needs EndChild after every BeginChild, whatever that returned, so the result is not
    // tested.
    ImGui::EndChild();
}
