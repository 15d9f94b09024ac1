// The audio page ("audio", the settings tab's right column), the input page
// ("input": multitap and stylus switches) and the hotkeys page ("hotkeys":
// the host's hotkey actions with their bindings; a click starts a capture).
// The NES host shows the audio page's Volume row alone.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

// Draws the audio, input and hotkeys panels afresh each frame from the LauncherModel. The widgets
// work on local copies, and a click goes to a launcher function that changes the model, so the
// rows show the new value when next drawn. draw_audio_page supplies the frame around
// draw_audio_controls, whose rows depend on what the model and its profile offer. The audio buffer
// helpers convert between milliseconds and slider steps, and draw_audio_buffer_slider writes
// through its reference and reports a change. The hotkeys page takes its actions from
// hotkey_action_mask and its column count from hotkey_columns.
static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

static void tooltip_on_hover(const char *text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", text);
}

// ---------------------------------------------------------------------------
// Audio

static void volume_row(LauncherModel *m, const LauncherTheme &theme)
{
    draw_setting_label("Volume", theme, 150);
    ImGui::PushID("vol");
    // The click is held until the whole row is drawn and the ID popped; the number shown this
    // frame is still the old one.
    const bool minus = ImGui::Button("-", ImVec2(32, 30));
    ImGui::SameLine(0, 6);
    const float field = ImGui::GetCursorPosX();
    char text[16];
    snprintf(text, sizeof text, "%d%s", (int)m->settings.volume, "%");
    const float tw = ImGui::CalcTextSize(text).x;
    // Centres the number in a 74-pixel box: a 34-pixel text starts 20 in. The lower bound of 0
    // keeps a wider text from running back over the minus button.
    ImGui::SetCursorPosX(field + std::max(0.0f, (74 - tw) * 0.5f));
    ImGui::AlignTextToFramePadding();
    zel_text_item(text);
    ImGui::SameLine();
    // Placed from the box, not from the end of the text, so the plus button stays put when the
    // number gains a digit.
    ImGui::SetCursorPosX(field + 74 + 6);
    const bool plus = ImGui::Button("+", ImVec2(32, 30));
    tooltip_on_hover("Adjust the game's output volume.");
    ImGui::PopID();
    if (plus)
        launcher_audio_volume_adjust(m, 5);
    else if (minus)
        launcher_audio_volume_adjust(m, -5);
}

static void device_row(LauncherModel *m, const LauncherTheme &theme)
{
    draw_row_label("Output device", theme);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    const char *preview = launcher_audio_device_name(m);
    const char *stored = m->settings.audio_device;
    if (page_combo_begin("##audiodev", zel_text_or_empty(preview))) {
        // An empty stored name stands for the system default, and choosing this entry passes null
        // rather than a name.
        if (ImGui::Selectable("(system default)", !stored[0]))
            launcher_audio_device_set(m, nullptr);
        for (int i = 0; i < m->audio_device_count; i++) {
            const char *name = m->audio_devices ? m->audio_devices[i] : nullptr;
            if (!name || !*name)
                continue;
            // The index as ID keeps two devices of the same name apart for ImGui.
            ImGui::PushID(i);
            if (ImGui::Selectable(name, strcmp(name, stored) == 0))
                launcher_audio_device_set(m, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

static void msu1_row(LauncherModel *m, const LauncherTheme &theme)
{
    // Checkbox flips only this local copy; the setting itself changes through the toggle call.
    bool on = m->settings.msu1_enabled != 0;
    if (ImGui::Checkbox("Enable MSU-1 music", &on))
        launcher_msu1_music_toggle(m);
    // The model carries no MSU-1 help text from the host: no "(?)" mark.
    ImGui::SameLine(0, 14);
    // The row's right edge is measured before the path is drawn, since drawing moves the cursor
    // and Browse is placed back from this edge.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    char shown[192];
    // The path gets the width left beside the 78-pixel button and a gap, but at least 50 pixels:
    // with 400 available and metrics[1] at 8, that is 314.
    ellipsize_left(m->settings.msu1_folder[0] ? m->settings.msu1_folder : "(not set)", shown, sizeof shown,
                   std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - theme.metrics[1]));
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, shown);
    ImGui::SameLine();
    ImGui::SetCursorPosX(right - 78);
    // The callback holds m as a plain pointer, so the model must still exist when the picker calls
    // it.
    if (ImGui::Button("Browse##msu1", ImVec2(78, 30)))
        zel_pick_folder(m, "Select MSU-1 music folder", [m](const char *path) { on_msu1_folder_picked(m, path); });
}

void draw_audio_controls(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    page_section_title("AUDIO");
    // Without a profile the row is shown; only a profile can hide it.
    const bool rate_hidden = m->profile && m->profile->sample_rate_hidden;
    if (!rate_hidden) {
        const float w =
            combo_row_width(m, "Sample rate", theme, launcher_audio_sample_rate_cycle, launcher_audio_sample_rate_text);
        draw_setting_label("Sample rate", theme, w);
        ImGui::PushID("sample_rate");
        // A plain button, not a list: each click moves on to the next rate.
        if (ImGui::Button(zel_text_or_empty(launcher_audio_sample_rate_text(m)), ImVec2(w, 30)))
            launcher_audio_sample_rate_cycle(m);
        tooltip_on_hover("Choose the host audio output sample rate. Game and music speed stay unchanged.");
        ImGui::PopID();
    }
    volume_row(m, theme);
    if (m->audio_device_count > 0)
        device_row(m, theme);
    if (m->hq_spu_row) {
        draw_setting_label("High-quality SPU", theme, ImGui::GetFrameHeight());
        bool on = m->settings.hq_spu != 0;
        if (ImGui::Checkbox("##spuhq", &on))
            launcher_audio_hq_spu_toggle(m);
        tooltip_on_hover("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the "
                         "full original mix; other unsupported mixes fall back after verification. No extra delay is "
                         "added.");
    }
    if (m->msu1)
        msu1_row(m, theme);
    if (m->language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        page_section_title("LOCALIZATION");
        const float w = combo_row_width(m, "Language", theme, launcher_language_cycle, launcher_language_name);
        draw_setting_label("Language", theme, w);
        ImGui::PushID("language");
        if (ImGui::Button(zel_text_or_empty(launcher_language_name(m)), ImVec2(w, 30)))
            launcher_language_cycle(m);
        ImGui::PopID();
    }
    draw_audio_buffer_row(m, theme);
}

void draw_audio_page(LauncherModel *m, const LauncherTheme &theme)
{
    // When growing, the panel's height follows its rows. Otherwise it fills the height that is
    // left, and neither a scrollbar nor the wheel can move its content.
    const bool grow = audio_rows_extended(m) || !settings_two_columns;
    if (grow)
        ImGui::BeginChild("audio", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    else
        ImGui::BeginChild("audio", ImVec2(0, 0), ImGuiChildFlags_Border,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    draw_audio_controls(m, theme);
    // ImGui requires EndChild whatever BeginChild returned, so the result is not tested.
    ImGui::EndChild();
}

// draw_audio_buffer_row, the mod package's audio-buffer option, is drawn
// with the mod option rows (launcher/online).

int audio_buffer_position(int ms)
{
    // Values outside 20 to 180 are pinned to the end positions, so the result always fits the
    // slider's 0 to 32.
    if (ms < 20)
        return 0;
    if (ms > 180)
        return 32;
    // Integer division rounds down to a step: 70 gives position 10, and so does 73.
    return (ms - 20) / 5;
}

const char *audio_buffer_word(int ms)
{
    // The exact values are tested before the range, so what reaches the last line is anything
    // below 70 except 20, such as 65.
    if (ms == 20)
        return "Experimental / Unstable";
    if (ms == 70)
        return "Recommended";
    if (ms > 70)
        return "More reserve";
    return "Experimental";
}

bool draw_audio_buffer_slider(const char *id, int &value)
{
    bool changed = false;
    char caption[64];
    // Built from the value before the slider runs, so while dragging the caption trails by one
    // frame.
    snprintf(caption, sizeof caption, "%d ms - %s", value, audio_buffer_word(value));
    ImGui::PushID(id);
    int position = audio_buffer_position(value);
    // The slider works in steps, but the caption is passed as its format, so the user reads
    // milliseconds and never the position. The caption must therefore hold no percent sign.
    // NoInput blocks typing, where a typed number would be taken as a position.
    if (ImGui::SliderInt("##slider", &position, 0, 32, caption,
                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        // The inverse of audio_buffer_position: position 10 gives 70. It runs only when the slider
        // moves, so a stored value between steps, such as 73, stays until then.
        value = 20 + 5 * std::clamp(position, 0, 32);
        changed = true;
    }
    zel_text_note(caption);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", "20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. "
                                "Below 70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. This "
                                "is not measured speaker latency.");
    if (ImGui::SmallButton("Reset to Defaults")) {
        value = 70;
        // Reported even when the value was already 70, so the caller sees a change on every reset
        // click.
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", "Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
                                "unchanged.");
    ImGui::PopID();
    return changed;
}

// ---------------------------------------------------------------------------
// Input

static void wrapped_tooltip(const char *text, float wrap)
{
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        return;
    ImGui::BeginTooltip();
    // ImGui takes the wrap position as an x inside the window, not a width, so the cursor's x is
    // added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void draw_input_page(LauncherModel *m, const LauncherTheme &theme)
{
    ImGui::BeginChild("input", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    page_section_title("INPUT");
    // Records whether a row came before, so that the gap is added only between rows and not under
    // the title.
    bool drawn = false;
    if (launcher_multitap_available(m)) {
        bool on = launcher_multitap_enabled(m) != 0;
        if (ImGui::Checkbox("Multitap", &on))
            launcher_multitap_toggle(m);
        wrapped_tooltip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
                        "controller ports. Netplay lobbies with 3 or more players always use multitap.",
                        320);
        drawn = true;
    }
    if (launcher_multitap_analog_available(m)) {
        if (drawn)
            ImGui::Dummy(ImVec2(0, theme.metrics[1]));
        bool on = launcher_multitap_analog_enabled(m) != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &on))
            launcher_multitap_analog_toggle(m);
        tooltip_on_hover("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect "
                         "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
        drawn = true;
    }
    // The last row, so it reads the flag but has no need to set it.
    if (launcher_stylus_available(m)) {
        if (drawn)
            ImGui::Dummy(ImVec2(0, theme.metrics[1]));
        bool on = launcher_stylus_enabled(m) != 0;
        if (ImGui::Checkbox("Virtual Stylus", &on))
            launcher_stylus_toggle(m);
    }
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------
// Hotkeys

uint32_t hotkey_action_mask(const LauncherModel *m)
{
    if (!m)
        return 0;
    // Bit i stands for hotkey action i. Without a profile the low eleven actions, 0 to 10, are
    // offered.
    uint32_t mask = m->profile ? (uint32_t)m->profile->hotkey_mask : 0x7FFu;
    // Adds actions 11 to 13, on top of whatever the profile allows.
    if (m->solar_page)
        mask |= 0x3800u;
    // Adds action 16.
    if (m->hotkeys_page_flag)
        mask |= 0x10000u;
    return mask;
}

int hotkey_columns(float width)
{
    // The cast drops the fraction: a width of 839 gives 2 columns and 840 gives 3. Below 280 the
    // result would be 0, which the clamp raises to 1 because a table needs a column.
    return std::clamp((int)(width / 280), 1, 3);
}

void draw_hotkeys_page(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    ImGui::BeginChild("hotkeys", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    page_section_title("HOTKEYS");
    const uint32_t mask = hotkey_action_mask(m);
    float widest = 0;
    // Measures only the actions that will be shown, so a long hidden name does not push the
    // buttons out. The shift needs the action count to stay within the mask's 32 bits.
    for (int i = 0; i < LAUNCHER_HOTKEY_ACTIONS; i++)
        if (mask & (1u << i))
            widest = std::max(widest, ImGui::CalcTextSize(launcher_hotkey_action_name(i)).x);
    const int columns = hotkey_columns(ImGui::GetContentRegionAvail().x);
    // Unlike EndChild, EndTable may be called only when BeginTable returned true.
    if (ImGui::BeginTable("hk", columns, ImGuiTableFlags_SizingStretchSame)) {
        for (int i = 0; i < LAUNCHER_HOTKEY_ACTIONS; i++) {
            if (!(mask & (1u << i)))
                continue;
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            const float x = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            zel_text_item_coloured(theme, 12, launcher_hotkey_action_name(i));
            ImGui::SameLine(0, 0);
            // Every button starts at the same offset in its cell, past the widest name: with 120
            // pixels for that name, 136 from the cell's left edge.
            ImGui::SetCursorPosX(x + widest + 16);
            // The action being captured shows a prompt instead of its binding; clicking it begins
            // the capture again.
            if (m->capture_hotkey && m->capture_hotkey_index == i) {
                ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, 7));
                if (ImGui::Button("[ press... ]", ImVec2(130, 0)))
                    launcher_capture_hotkey_begin(m, i);
                ImGui::PopStyleColor();
            } else {
                const char *label = m->hotkey_labels[i][0] ? m->hotkey_labels[i] : "(unbound)";
                // Looks for the first other visible action with the same binding; -1 means none.
                // If actions 2, 5 and 7 share a key, action 2 names 5, while 5 and 7 both name 2.
                // Unbound actions are left out, or they would all count as duplicates of each
                // other.
                int twin = -1;
                if (strcmp(label, "(unbound)") != 0)
                    for (int j = 0; j < LAUNCHER_HOTKEY_ACTIONS && twin < 0; j++)
                        if (j != i && (mask & (1u << j)) && strcmp(m->hotkey_labels[j], label) == 0)
                            twin = j;
                if (twin >= 0)
                    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 14));
                const bool clicked = ImGui::Button(label, ImVec2(130, 0));
                if (twin >= 0) {
                    // Popped under the same condition as the push, and before the tooltip so that
                    // its text keeps the normal colour.
                    ImGui::PopStyleColor();
                    if (ImGui::IsItemHovered()) {
                        char text[96];
                        snprintf(text, sizeof text, "Also assigned to %s", launcher_hotkey_action_name(twin));
                        ImGui::BeginTooltip();
                        zel_text_item(text);
                        ImGui::EndTooltip();
                    }
                }
                // Handled after the hover test, which must directly follow the button it asks
                // about.
                if (clicked)
                    launcher_capture_hotkey_begin(m, i);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}
