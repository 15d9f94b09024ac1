// The controller-configuration page: the bindings of the selected player
// (input source and deadzone, the binding grid with its capture buttons and
// auto map, and the sections the profile and the host's switches turn on:
// Controller Pak, mouse, motion, 3D camera, Zapper, host shortcuts). The
// captures it arms are completed by the capture hook of the event loop.
#include "controller_pages.h"

#include "cyc_mods.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Auto map: the player it runs for and the buttons already asked for.
int auto_map_player = -1;
// Holds -1 while no run is active. During a run it counts the buttons already requested, so it is
// also the index of the next one, and it reaches the button count once the last request has been
// made. Both variables are set and cleared together.
int auto_map_step = -1;

// Reads four floats, red to alpha, from the theme's colour table. The index is not checked, so
// callers must pass a valid slot.
ImVec4 colour(const LauncherTheme &theme, int i)
{
    const float *c = theme.colors[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// A missing profile or a profile without an id matches nothing, so callers can test a name without
// checking for null first.
bool profile_is(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Every section: a bordered child of full width whose height follows its
// content; the caller always calls end_section.
bool begin_section(const char *id)
{
    // A false return means the child is clipped or collapsed and its content can be skipped. ImGui
    // still requires EndChild in that case, which is why the callers put end_section outside their
    // if block.
    return ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY, 0);
}
void end_section()
{
    ImGui::EndChild();
}

void text_coloured(const LauncherTheme &theme, int c, const char *text)
{
    zel_text_item_coloured(theme, c, text);
}

// A button that waits for input is drawn in the accent colour.
bool capture_button(const LauncherTheme &theme, bool waiting, const char *waiting_text, const char *label, float width)
{
    // The flag is passed by value, so the push here and the pop below stay balanced even when the
    // click makes the caller arm or end a capture.
    if (waiting)
        ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, 7));
    // ImGui derives the button's id from its text, and many cells can read "(unbound)" at once.
    // Callers therefore wrap each button in PushID to keep the cells apart. A width of -FLT_MIN
    // stretches the button to the right edge of its cell.
    const bool clicked = ImGui::Button(waiting ? waiting_text : zel_text_or_empty(label), ImVec2(width, 0));
    if (waiting)
        ImGui::PopStyleColor();
    return clicked;
}

const char *scancode_label(int code)
{
    // Code 0 is SDL's unknown scancode, and values at or above SDL_NUM_SCANCODES lie outside its
    // table. Both read as unbound, as does a valid code for which SDL has no name.
    if (code <= 0 || code >= SDL_NUM_SCANCODES)
        return "(unbound)";
    const char *name = SDL_GetScancodeName((SDL_Scancode)code);
    return name && name[0] ? name : "(unbound)";
}

// The player's live pad: by instance id, else by GUID; null when none.
const ZelGamepadInfo *live_pad(const LauncherModel *m, int p)
{
    // Two passes are needed so that an exact instance match on a later pad beats a GUID match on
    // an earlier one. Two identical pads share a GUID, and only the instance id tells them apart.
    // An instance of 0 or an empty GUID skips that pass. The result points into the list from
    // zel_gamepads_listed, so it is used within the frame and not kept.
    int count = 0;
    const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
    for (int i = 0; i < count; i++)
        if (m->pad_instance[p] != 0 && pads[i].id == m->pad_instance[p])
            return &pads[i];
    const char *guid = m->settings.pad_device[p];
    for (int i = 0; i < count; i++)
        if (guid[0] && strcmp(pads[i].guid, guid) == 0)
            return &pads[i];
    return nullptr;
}

// Gives an empty string for a missing profile, a missing button table or an index out of range, so
// the result can go straight to text and measuring calls.
const char *button_name(const LauncherModel *m, int i)
{
    if (!m->profile || !m->profile->buttons || i < 0 || i >= m->profile->button_count)
        return "";
    return zel_text_or_empty(m->profile->buttons[i].name);
}

// The layout is used only when its cells match the button count exactly, for example 3 columns by
// 4 rows for 12 buttons. With any other count the grid and auto map fall back to plain index
// order, which keeps layout lookups below columns times rows.
bool layout_applies(const LauncherModel *m, int n)
{
    const LauncherConsoleProfile *pr = m->profile;
    return pr && pr->bind_layout && pr->bind_layout_columns > 0 && pr->bind_layout_rows > 0 &&
           pr->bind_layout_columns * pr->bind_layout_rows == n;
}

void draw_source_section(LauncherModel *m, const LauncherTheme &theme, int p)
{
    if (begin_section("cfg_src")) {
        char heading[48];
        snprintf(heading, sizeof heading, "%s %d", "CONTROLLER - PLAYER", p + 1);
        text_coloured(theme, 10, heading);
        ImGui::Spacing();
        draw_row_label("Input source", theme);
        ImGui::SetNextItemWidth(200);
        if (ImGui::BeginCombo("##csrc", zel_text_or_empty(launcher_player_source_name(m, p)))) {
            draw_input_source_combo(m, p);
            ImGui::EndCombo();
        }
        // Only these three profiles get the row for pad profiles; the others go straight from the
        // source to the deadzone.
        if (profile_is(m, "snes") || profile_is(m, "n64") || profile_is(m, "psx"))
            draw_pad_profile_row(m, theme, p);
        draw_row_label("Deadzone", theme);
        ImGui::SetNextItemWidth(240);
        int v = m->settings.deadzone[p];
        // The slider normally ends at 50, but a stored value above 50 widens it to 100. Otherwise
        // a stored 70 would lie outside the range, and AlwaysClamp would cut it down as soon as
        // the user touched the slider. Once the value is back at 50 or less, the next frame uses
        // the short range again.
        if (ImGui::SliderInt("##dz", &v, 0, m->settings.deadzone[p] > 50 ? 100 : 50, "%d%%",
                             ImGuiSliderFlags_AlwaysClamp))
            launcher_deadzone_set(m, p, v);
    }
    end_section();
}

void draw_pak_part(LauncherModel *m, const LauncherTheme &theme, int p)
{
    if (begin_section("cfg_pak")) {
        draw_section_title("CONTROLLER PAK");
        // The player index goes into the id stack so that the Pak widgets of different players
        // keep separate ImGui state.
        ImGui::PushID(p);
        draw_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
        if (pak_kind_has_body(launcher_pak_present(m, p))) {
            ImGui::Dummy(ImVec2(0, 8));
            draw_pak_body(m, theme, p);
        }
        ImGui::PopID();
    }
    end_section();
}

// Each widget edits a local copy taken from the settings this frame, and the launcher setters do
// the storing. The toggles take no value, so they must be called only on the frame the checkbox
// reports a change.
void draw_mouse_part(LauncherModel *m, const LauncherTheme &theme)
{
    if (begin_section("cfg_mouse")) {
        draw_section_title("MOUSE");
        draw_row_label("Sensitivity", theme);
        ImGui::SetNextItemWidth(200);
        float s = m->settings.mouse_sensitivity;
        if (ImGui::SliderFloat("##msens", &s, 0.01f, 0.5f, "%.2f"))
            launcher_mouse_sensitivity_set(m, s);
        bool x = m->settings.mouse_invert_x != 0, y = m->settings.mouse_invert_y != 0;
        if (ImGui::Checkbox("Invert X", &x))
            launcher_mouse_invert_x_toggle(m);
        if (ImGui::Checkbox("Invert Y", &y))
            launcher_mouse_invert_y_toggle(m);
        static const char *const rows[3] = {"Left click", "Right click", "Middle click"};
        // Without a profile the count is 0, so every combo shows "None" and offers nothing else.
        const int count = m->profile ? m->profile->button_count : 0;
        for (int i = 0; i < 3; i++) {
            ImGui::PushID(i);
            draw_row_label(rows[i], theme);
            ImGui::SetNextItemWidth(200);
            const int bound = m->settings.mouse_buttons[i];
            // A binding left over from a profile with more buttons can exceed the count. It is
            // previewed as "None" instead of being looked up, and the stored value stays as it is
            // until the user picks an item.
            const char *preview = bound < 0 || bound >= count ? "None" : button_name(m, bound);
            if (ImGui::BeginCombo("##mbtn", preview)) {
                if (ImGui::Selectable("None", bound < 0))
                    launcher_mouse_button_bind(m, i, -1);
                for (int b = 0; b < count; b++) {
                    ImGui::PushID(b);
                    if (ImGui::Selectable(button_name(m, b), bound == b))
                        launcher_mouse_button_bind(m, i, b);
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::PopID();
        }
    }
    end_section();
}

void draw_motion_part(LauncherModel *m, const LauncherTheme &theme)
{
    if (begin_section("cfg_motion")) {
        draw_section_title("MOTION");
        draw_row_label("Gyro sensitivity", theme);
        ImGui::SetNextItemWidth(200);
        float s = m->settings.gyro_sensitivity;
        if (ImGui::SliderFloat("##gyrosens", &s, 0.25f, 4.0f, "%.2fx"))
            launcher_gyro_sensitivity_set(m, s);

        // The meter reads player 1's pad only, in line with the caller, which draws this section
        // for player index 0. Source 2 is a gamepad; with any other source the pad stays null and
        // the meter rests at the centre.
        const ZelGamepadInfo *pad = m->settings.input_source[0] == 2 ? live_pad(m, 0) : nullptr;
        const bool reading = pad && pad->gyro_valid;
        const float raw = reading ? pad->gyro : 0.0f;
        // The sensor rate is scaled by 128 and the sensitivity, its sign is flipped, and the
        // result is limited to 1536 either way. At sensitivity 1.0, a rate of 2 rad/s gives -256,
        // and anything from 12 rad/s up sits at the limit.
        const float output = std::clamp(-(raw * 128.0f) * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
        const float fraction = output / 1536.0f;
        ImGui::Spacing();
        // Three cases: a pad with a valid gyro shows its name, a pad without one is reported as
        // lacking the sensor, and no pad at all gets the last text.
        text_coloured(theme, 11,
                      reading ? pad->name
                      : pad   ? "Selected controller has no gyro sensor"
                              : "No gyro controller detected");

        const float width = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
        // The invisible button reserves layout space for the meter and supplies the rectangle that
        // the draw list calls below paint into, since those calls do not move the cursor
        // themselves.
        ImGui::InvisibleButton("##gyro_meter", ImVec2(width, 26));
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImDrawList *draw = ImGui::GetWindowDrawList();
        const float rounding = theme.metrics[4];
        draw->AddRectFilled(a, b, ImGui::GetColorU32(colour(theme, 4)), rounding);
        draw->AddRect(a, b, ImGui::GetColorU32(colour(theme, 6)), rounding, 0, 1);
        const float centre = (a.x + b.x) * 0.5f;
        // Five ticks stand 20% of the width apart. Full output covers half the width, so the inner
        // ticks mark 40% of it, about 614, and the outer ones 80%, about 1229.
        for (int k = -2; k <= 2; k++) {
            const float x = centre + k * width * 0.2f;
            draw->AddLine(ImVec2(x, a.y + 7), ImVec2(x, b.y - 7), ImGui::GetColorU32(colour(theme, k == 0 ? 12 : 6)),
                          k == 0 ? 2.0f : 1.0f);
        }
        // For the -256 example the fraction is about -0.167, so on a meter 360 wide the needle
        // lands 30 pixels left of the centre.
        const float x = centre + width * fraction * 0.5f;
        // The bar runs from the centre to the needle. Since the needle can be on either side, min
        // and max put the corners in order; at zero there is no bar to draw.
        if (fraction != 0)
            draw->AddRectFilled(ImVec2(std::min(centre, x), a.y + 9), ImVec2(std::max(centre, x), b.y - 9),
                                ImGui::GetColorU32(colour(theme, 7)), 3);
        // Drawn last so that the needle stays visible over the bar and the ticks. Its colour tells
        // a live reading from an idle meter.
        draw->AddLine(ImVec2(x, a.y + 3), ImVec2(x, b.y - 3), ImGui::GetColorU32(colour(theme, reading ? 13 : 14)), 3);
        char line[96];
        snprintf(line, sizeof line, "Output %+.0f / 1536   Sensor %+.2f rad/s", output, raw);
        zel_text_item(line);
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
        ImGui::TextWrapped("%s", "A compatible controller motion sensor is used automatically. Mouse drag remains "
                                 "available as a fallback.");
        ImGui::PopStyleColor();
    }
    end_section();
}

void draw_camera_part(LauncherModel *m, const LauncherTheme &theme)
{
    VantryLauncherCModProvider *mods = m->mod_provider;
    // The section depends on an optional mod provider. If the provider or either callback is
    // missing, nothing is drawn.
    if (!mods || !mods->feature_count || !mods->get_feature)
        return;
    const int count = mods->feature_count(mods->user_data);
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        // The record is cleared for every feature, and its flags are read only after get_feature
        // succeeds. The scan stops at the first enabled feature that asks for camera controls.
        LauncherModFeature feature = {};
        found = mods->get_feature(mods->user_data, i, &feature) && feature.enabled && feature.camera_controls;
    }
    if (!found)
        return;
    // The row number is shared: it indexes this table and camera_labels, and it is the value
    // handed to the capture call. Reordering these rows alone would put actions next to the wrong
    // bindings.
    static const char *const actions[LAUNCHER_CAMERA_KEYS][2] = {
        {"Look up", "Right stick up"},
        {"Look down", "Right stick down"},
        {"Look left", "Right stick left"},
        {"Look right", "Right stick right"},
        {"Roll left", "-"},
        {"Roll right", "-"},
        {"Zoom in", "-"},
        {"Zoom out", "-"},
        {"Sprites smaller", "-"},
        {"Sprites larger", "-"},
        {"Reset view", "-"},
        {"Toggle Voxel 3D", "-"},
    };
    // The labels must be refreshed before the table reads them, or the cells would show text from
    // before the last change.
    binds_refresh_camera_labels(m);
    if (begin_section("cfg_camera")) {
        draw_section_title("3D CAMERA");
        text_coloured(theme, 12,
                      "Active while the enabled Voxel mod is running. Right-stick look is the gamepad "
                      "default; keyboard actions use the numpad.");
        ImGui::Spacing();
        if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) {
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableHeadersRow();
            for (int j = 0; j < LAUNCHER_CAMERA_KEYS; j++) {
                ImGui::PushID(j);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                zel_text_item(actions[j][0]);
                ImGui::TableNextColumn();
                // Camera keys use a capture state of their own, capture_named_key, separate from
                // the capture_armed state of the player's binding grid.
                const bool waiting = m->capture_named_key && m->capture_named_index == j;
                if (capture_button(theme, waiting, "[ press a key... ]", m->camera_labels[j], -FLT_MIN))
                    launcher_capture_named_key_begin(m, j);
                ImGui::TableNextColumn();
                text_coloured(theme, 12, actions[j][1]);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::Spacing();
        if (ImGui::Button("Reset Camera Bindings"))
            binds_nes_camera_reset(m);
        if (m->capture_named_key)
            text_coloured(theme, 14, "Listening... (Esc cancels, Backspace unbinds)");
    }
    end_section();
}

// Draws the grid first and then advances auto map, so a capture armed by auto map shows up in its
// cell on the next frame. Labels are rebuilt at the top because the cells read them from the
// model.
void draw_binding_grid(LauncherModel *m, const LauncherTheme &theme, int p)
{
    const LauncherConsoleProfile *pr = m->profile;
    const bool host = m->host_bindings != 0;
    binds_rebuild_labels(m);
    const bool gamepad = m->settings.input_source[p] == 2;
    // Host bindings have one slot per button. Otherwise the profile decides, with at least one
    // slot even if it gives 0 or there is no profile.
    const int slots = host ? 1 : std::max(1, pr ? (int)pr->key_slots : 1);
    // Pad bindings are shown only when the player's source is a gamepad and the host or the
    // profile supports them. In all other cases the grid edits keyboard bindings, even for a
    // player who uses a gamepad.
    const bool pad_mode = host || (pr && pr->pad_column) ? gamepad : false;
    char heading[48];
    snprintf(heading, sizeof heading,
             host || (pr && pr->pad_column) ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    text_coloured(theme, 10, heading);
    ImGui::Spacing();

    const int n = launcher_pad_button_count(m, p);
    // The label column is as wide as the longest button name plus 20, and never narrower than 70,
    // so all capture buttons line up.
    float label_w = 70;
    for (int i = 0; i < n; i++)
        label_w = std::max(label_w, ImGui::CalcTextSize(button_name(m, i)).x + 20);
    const float key_w = slots == 1 ? 160.0f : 118.0f;
    // The cell width must cover its contents: one button of 160 plus 16 spare gives 176, and two
    // of 118 with a gap of 6 plus 16 spare give 258. Change these figures together with the button
    // width above.
    const float cell = slots == 1 ? label_w + 176 : label_w + 258;
    const bool layout = layout_applies(m, n);
    // Without a layout, as many cells as fit are used, from 1 to 4. With labels of 70 and one slot
    // a cell is 246 wide, so 800 pixels give 3 columns.
    const int columns =
        layout ? pr->bind_layout_columns : std::clamp((int)(ImGui::GetContentRegionAvail().x / cell), 1, 4);

    if (n > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; c++)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
        for (int k = 0; k < n; k++) {
            // ImGui fills the table row by row, while the layout is stored column by column, so
            // the index is transposed. With 3 columns and 4 rows, k = 5 is column 2, row 1, which
            // reads entry 2 * 4 + 1 = 9.
            const int i = layout ? pr->bind_layout[(k % columns) * pr->bind_layout_rows + k / columns] : k;
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            ImGui::AlignTextToFramePadding();
            const char *name = button_name(m, i);
            text_coloured(theme, 12, name);
            // The spacing makes up the difference between this name and the label column, so the
            // button starts at the same offset in every cell.
            ImGui::SameLine(0, std::max(6.0f, label_w - ImGui::CalcTextSize(name).x));
            // Shortcut captures reuse capture_target for their own row numbers. Without the
            // capture_shortcut test, capturing shortcut 3 would also light up button 3 here.
            const bool armed = m->capture_armed && !m->capture_shortcut && m->capture_target == i;
            if (slots == 1 && pad_mode) {
                ImGui::PushID("pad");
                char label[96];
                // Host bindings are raw codes that have to be formatted here, while the other
                // profiles use the text that binds_rebuild_labels prepared.
                if (host)
                    launcher_pad_binding_label(m->settings.pad_bindings[p][i], label, sizeof label);
                else
                    snprintf(label, sizeof label, "%s", m->pad_labels[p][i][0] ? m->pad_labels[p][i] : "(unbound)");
                if (capture_button(theme, armed && m->capture_pad, "[ press a button... ]", label, key_w))
                    launcher_capture_pad_begin(m, i);
                ImGui::PopID();
            } else if (slots == 1) {
                const char *label = host ? scancode_label(m->settings.key_bindings[p][i]) : m->key_labels[p][i];
                if (capture_button(theme, armed && !m->capture_pad, "[ press a key... ]", label, key_w))
                    launcher_capture_key_begin(m, i);
            } else {
                // Reached when the profile has two or more key slots. It draws the main and the
                // alternative key, and capture_column tells which of the two is waiting.
                for (int s = 0; s < 2; s++) {
                    if (s == 1)
                        ImGui::SameLine(0, 6);
                    ImGui::PushID(s);
                    const char *label = s == 0 ? m->key_labels[p][i] : m->alt_key_labels[p][i];
                    if (capture_button(theme, armed && m->capture_column == s, "[ press a key... ]", label, key_w))
                        launcher_capture_button_begin(m, i, s);
                    ImGui::PopID();
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();

    // Auto map: one button per frame, each after the last capture ended
    // and, in pad mode, after the pad was released.
    const ZelGamepadInfo *pad = live_pad(m, p);
    const bool any_armed = m->capture_armed || m->capture_named_key || m->capture_hotkey;
    bool held = false;
    if (auto_map_step >= 0 && auto_map_player == p) {
        // Only a live pad in pad mode can hold up the run. Without this wait, a button still
        // pressed from the last answer could be taken as the answer to the next request.
        held = pad && pad_mode && !zel_gamepad_is_idle(pad->id);
        // Escape is tested before the next request is made. It also cancels the current capture,
        // and if the run went on, the following button would be armed at once.
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
            auto_map_player = auto_map_step = -1;
        } else if (!m->capture_armed && !held) {
            if (auto_map_step < n) {
                // The layout is walked in stored order, so prompts go down each column of the grid
                // instead of across the rows.
                const int target = layout ? pr->bind_layout[auto_map_step] : auto_map_step;
                auto_map_step++;
                if (pad_mode)
                    launcher_capture_pad_begin(m, target);
                else
                    launcher_capture_key_begin(m, target);
            } else {
                // Reached only after the last capture has ended, because the step equals the count
                // while that capture is still waiting.
                auto_map_player = auto_map_step = -1;
            }
        }
    }
    const bool reset_host = host;
    // The test is repeated because the block above may have just ended the run, in which case the
    // normal buttons should appear in this same frame.
    if (auto_map_step >= 0 && auto_map_player == p) {
        if (ImGui::Button("Cancel Auto Map"))
            auto_map_player = auto_map_step = -1;
        ImGui::SameLine();
        if (ImGui::Button("Reset to Defaults")) {
            // The two reset calls number players differently: the host one takes the index from 0,
            // the other the player number from 1.
            if (reset_host)
                launcher_bindings_player_reset(m, p);
            else
                binds_reset_player(m, p + 1);
        }
        const int s = auto_map_step;
        // The step has already moved past the button being asked for, so the name comes from step
        // - 1. With 12 buttons and step 3 the line reads 3/12 and names the third button in the
        // order used.
        const int shown = s - 1 >= 0 && s - 1 < n ? (layout ? pr->bind_layout[s - 1] : s - 1) : 0;
        if (pad && pad_mode && !m->capture_armed && held) {
            text_coloured(theme, 14, "Auto Map - release the controller to continue");
        } else {
            char status[128];
            snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", s, n, button_name(m, shown),
                     pad_mode ? " on the controller" : "");
            text_coloured(theme, 7, status);
        }
    } else {
        // The click only sets the state; the first capture is armed on a later frame by the code
        // above. A pad button that is still down at that point must be released first.
        if (ImGui::Button("Auto Map All")) {
            auto_map_step = 0;
            auto_map_player = p;
        }
        ImGui::SameLine();
        if (ImGui::Button("Reset to Defaults")) {
            if (reset_host)
                launcher_bindings_player_reset(m, p);
            else
                binds_reset_player(m, p + 1);
        }
        if (any_armed)
            text_coloured(theme, 14, "Listening... (Esc cancels, Backspace unbinds)");
    }
}

void draw_zapper_part(LauncherModel *m, const LauncherTheme &theme)
{
    if (begin_section("cfg_zapper")) {
        text_coloured(theme, 7, "ZAPPER (LIGHT GUN)");
        ImGui::Spacing();
        text_coloured(theme, 12, "The mouse is the Zapper: move to aim, left-click to fire.");
        ImGui::Dummy(ImVec2(0, 4));
        // The checkboxes work on copies, and the toggle calls change the real state, which is read
        // back on the next frame.
        bool mouse = m->zapper_mouse_state != 0, crosshair = m->zapper_crosshair_state != 0;
        if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse))
            launcher_zapper_mouse_toggle(m);
        if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair))
            launcher_crosshair_toggle(m);
    }
    end_section();
}

// Speeds are stored as whole steps, with scale steps to 1.0x. With a scale of 10, 2.5x is stored
// as 25, and the limits use the same unit. The caller draws this only for a scale above 1, which
// also rules out division by zero.
void draw_fast_forward(LauncherModel *m)
{
    const int scale = m->assist_profile_count;
    const float lo = (float)m->assist_count_min / scale, hi = (float)m->assist_count_max / scale;
    ImGui::SeparatorText("FAST FORWARD");
    float value = (float)m->settings.assist_count / scale;
    ImGui::SetNextItemWidth(220);
    bool changed = ImGui::SliderFloat("##ff_slider", &value, lo, hi, "%.1fx");
    ImGui::SetItemTooltip("%s", "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
                                "remains at the original speed.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    // The slider and the input box edit the same local value, and their results are combined so
    // that a change in either one is stored below.
    changed |= ImGui::InputFloat("Speed", &value, 0.1f, 1.0f, "%.1f");
    ImGui::SetItemTooltip("%s", "Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    // Typed input can be infinite or not a number, and clamp would let the latter through, so such
    // values are dropped. Rounding matters too: 2.3 times 10 may come out just under 23, and plain
    // truncation would store 22.
    if (changed && std::isfinite(value))
        m->settings.assist_count = (int32_t)std::lround(std::clamp(value, lo, hi) * scale);
    static const char *const presets[4] = {"2x", "3x", "4x", "5x"};
    for (int k = 0; k < 4; k++) {
        if (k > 0)
            ImGui::SameLine();
        // The first preset is 2x, hence k + 2: with a scale of 10, the "4x" button at k = 2 stores
        // 40.
        if (ImGui::Button(presets[k]))
            m->settings.assist_count = (k + 2) * scale;
        ImGui::SetItemTooltip("%s", "Select this fast-forward speed preset.");
    }
    static const char *const modes[2] = {"Hold", "Toggle"};
    // Any stored value other than 1 is shown as "Hold", which keeps the combo index within its two
    // items.
    int mode = m->settings.ff_toggle_mode == 1 ? 1 : 0;
    if (ImGui::Combo("Shortcut mode", &mode, modes, 2))
        m->settings.ff_toggle_mode = mode;
    ImGui::SetItemTooltip("%s", "Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    ImGui::TextWrapped("%s", "Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                             "Fast-forward Toggle always switches on/off independently.");
}

void draw_shortcut_part(LauncherModel *m, const LauncherTheme &theme)
{
    if (begin_section("cfg_assist_binds")) {
        text_coloured(theme, 10, m->assist_mode ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
        ImGui::SameLine();
        text_coloured(theme, 12, m->assist_mode ? "(global; requires Assist Tools)" : "(keyboard and controller)");
        if (m->assist_profile_count > 1)
            draw_fast_forward(m);
        const bool pads = launcher_psx_pad_ready(m) != 0;
        // The count given to BeginTable must agree with the optional column set up below and with
        // the optional cell in each row, so all three depend on the same flag.
        const int columns = pads ? 3 : 2;
        if (ImGui::BeginTable("controller_assist_binds", columns,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) {
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            if (pads)
                ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableHeadersRow();
            // The clamp keeps the row index below LAUNCHER_SHORTCUTS for the shortcut settings,
            // whatever count the host reports.
            const int rows = std::clamp<int>(m->shortcut_count, 0, LAUNCHER_SHORTCUTS);
            for (int i = 0; i < rows; i++) {
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                zel_text_item(m->shortcut_names[i]);
                const bool row_armed = m->capture_armed && m->capture_shortcut && m->capture_target == i;
                ImGui::TableNextColumn();
                // The key and pad cells of a row can show the same text, so each gets its own id.
                // The last argument of the capture call selects the device: 0 for the key, 1 for
                // the pad.
                ImGui::PushID("key");
                if (capture_button(theme, row_armed && !m->capture_pad, "[ key... ]",
                                   scancode_label(m->settings.shortcut_keys[i]), -FLT_MIN))
                    launcher_capture_assist_begin(m, i, 0);
                ImGui::PopID();
                if (pads) {
                    ImGui::TableNextColumn();
                    ImGui::PushID("pad");
                    char label[112];
                    binds_shortcut_label(m, m->settings.shortcut_pads[i], label);
                    if (capture_button(theme, row_armed && m->capture_pad, "[ button... ]", label, -FLT_MIN))
                        launcher_capture_assist_begin(m, i, 1);
                    ImGui::PopID();
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        if (!pads)
            text_coloured(theme, 12,
                          m->settings.input_source[0] == 2
                              ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                              : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
        else
            draw_psx_chord_hint(m, theme);
        // The capture_shortcut test keeps this hint out of the section while a button of the
        // binding grid is being captured.
        if (m->capture_armed && m->capture_shortcut)
            text_coloured(theme, 14, "Listening... (Esc cancels, Backspace unbinds)");
    }
    end_section();
}

} // namespace

// Ends an auto map run only. A capture that is already armed stays armed, because its state lives
// in the model and not here.
void controller_config_reset(void)
{
    auto_map_player = auto_map_step = -1;
}

// Returns -1 when no run is active, otherwise the number of buttons requested so far, whichever
// player the run is for.
int controller_config_auto_map_step(void)
{
    return auto_map_step;
}

void draw_controller_config_page(LauncherModel *model, const LauncherTheme &theme)
{
    draw_controller_config(model, theme);
}

void draw_controller_config(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    // The clamp protects every per-player array used by the sections below, which all receive this
    // index.
    const int p = std::clamp<int>(m->player, 0, LAUNCHER_PLAYERS - 1);
    const bool psx = profile_is(m, "psx");
    // Names are fetched only when a psx player has a pad assigned by GUID but its name is still
    // empty, so the lookup is not repeated once the name is filled in.
    if (psx && m->settings.input_source[p] == 2 && m->settings.pad_device[p][0] && !m->pad_names[p][0])
        binds_psx_pad_names(m);

    draw_source_section(m, theme, p);
    if (p < launcher_pak_port_count(m))
        draw_pak_part(m, theme, p);
    // Source 1 is the keyboard, so the mouse settings disappear when this player switches to a
    // gamepad or to none.
    if (m->keyboard_mouse && m->settings.input_source[p] == 1)
        draw_mouse_part(m, theme);
    if (m->gyro_row && p == 0)
        draw_motion_part(m, theme);
    if (p == 0)
        draw_camera_part(m, theme);

    if (begin_section("cfg_binds")) {
        // The psx profile has a grid of its own, so auto map, which is driven from
        // draw_binding_grid, does not advance while that profile is shown.
        if (psx)
            draw_psx_binding_grid(m, theme, p);
        else
            draw_binding_grid(m, theme, p);
    }
    end_section();
    if (m->zapper_section)
        draw_zapper_part(m, theme);
    if (m->shortcut_count > 0 && m->shortcut_names)
        draw_shortcut_part(m, theme);
}
