// Steps of the controller-configuration page that only the snes, n64 and
// psx hosts reach: the pad profile row under the input-source combo (save,
// rename and forget a controller's profile, with a rename dialog) and the
// psx binding grids (gamepad, or keyboard with primary and alternate keys).
#include "pad_profile_rows.h"

#include "controller_pages.h"

#include "imgui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Draws the pad profile controls and the psx binding tables from the launcher model each frame,
// and turns clicks into model calls. Callers pass a zero-based player p, which indexes the model's
// arrays, while the profile calls get n = p + 1. What must outlive a frame sits in the file's
// statics: one rename dialog per host and the times at which the saved notes end. A click on a
// binding only arms a capture in the model; later frames read the capture fields back to highlight
// the cell and word the status line.
struct RenameDialog {
    char buffer[64];
    bool open;
};

RenameDialog snes_rename, n64_rename, psx_rename;
// End times of the saved notes on ImGui's clock. A save at 10.0 s stores 12.5, so its note shows
// for 2.5 seconds. That clock starts at zero, so -1 is already past and shows nothing.
double n64_saved_until = -1, psx_pad_saved_until = -1, psx_keys_saved_until = -1;

// Grid cells, column by column.
const int psx_layout[3][8] = {
    {0, 1, 2, 3, 16, 17, 18, 19},
    {6, 5, 7, 4, 20, 21, 22, 23},
    {8, 9, 10, 11, 14, 15, 12, 13},
};

ImVec4 colour(const LauncherTheme &theme, int i)
{
    const float *c = theme.colors[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Both the profile and its id may be null; then no host matches.
bool profile_is(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Source 2 alone is not enough: the port also needs a non-empty pad_device. This test enables the
// profile buttons and picks the pad grid over the key grid.
bool pad_with_guid(const LauncherModel *m, int p)
{
    return m->settings.input_source[p] == 2 && m->settings.pad_device[p][0];
}

// Takes any index: without a profile or button list, or outside 0 to button_count - 1, the name is
// empty. The grids can therefore walk all 24 cells even when the list is shorter.
const char *button_name(const LauncherModel *m, int i)
{
    if (!m->profile || !m->profile->buttons || i < 0 || i >= m->profile->button_count)
        return "";
    return zel_text_or_empty(m->profile->buttons[i].name);
}

const char *target_name(const LauncherModel *m, int i)
{
    return i < 0 || i > 23 ? "?" : button_name(m, i);
}

const char *shown(const char *label)
{
    return label && label[0] ? label : "(unbound)";
}

// Puts the next item at the content region's right edge minus width when
// that lies right of the cursor, else on the same line.
void right_aligned(float width)
{
    ImGui::SameLine();
    // Both positions are window-local, so they compare directly. With the edge at 600 and a width
    // of 120 the item starts at 480, unless the cursor is already there or beyond.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    if (x > ImGui::GetCursorPosX())
        ImGui::SetCursorPosX(x);
}

void tooltip(bool enabled, const char *text)
{
    // Asks about the item drawn last, so the call must directly follow its button.
    if (enabled && text && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text);
}

void saved_note(const LauncherTheme &theme, double until)
{
    if (ImGui::GetTime() < until)
        zel_text_item_coloured(theme, 10, "Input Profile Saved!");
}

// Runs the dialog each frame while d.open is set. The flag is the lasting state and ImGui's popup
// follows it, so a button only has to set the flag. The action gets the text once, on OK or Enter
// with a non-empty buffer; Cancel and the title bar's close button end the dialog without calling
// it.
void rename_dialog(RenameDialog &d, const char *title, const char *prompt, const char *field, LauncherModel *m,
                   int n, void (*action)(LauncherModel *, int, const char *))
{
    if (!d.open)
        return;
    // Opens the popup on the first frame only. The title doubles as its ID, so the same string has
    // to reach BeginPopupModal.
    if (!ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, &d.open, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    zel_text_item(prompt);
    ImGui::SetNextItemWidth(320);
    // The result is true only for Enter, but the buffer follows the typing either way, which is
    // what the OK button's enabled state reads.
    const bool enter = ImGui::InputText(field, d.buffer, sizeof d.buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!d.buffer[0]);
    const bool ok = ImGui::Button("OK", ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter does not pass through the disabled OK button, so the check for an empty name is
    // repeated here.
    if ((ok || enter) && d.buffer[0]) {
        action(m, n, d.buffer);
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void open_rename(RenameDialog &d, const LauncherModel *m, int p)
{
    // The dialog starts from the current name, limited to 63 bytes and the terminator.
    snprintf(d.buffer, sizeof d.buffer, "%s", m->pad_names[p]);
    d.open = true;
}

const char save_tip[] = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

// The wait for release of a pad still held when a capture starts.
void wait_if_held(LauncherModel *m, int p)
{
    // Has to run after the capture's begin call, because it acts only once a capture is armed.
    // With the flag set, the grid asks for a release instead of a press.
    if (m->capture_armed && !zel_gamepad_is_idle(m->pad_instance[p]))
        m->capture_map_all_pad = 1;
}

// Gives the three columns one common name width: the widest of the 24 names plus 20, but at least
// 90. A widest name of 100 gives 120.
float label_width(const LauncherModel *m)
{
    float w = 90;
    for (int i = 0; i < 24; i++)
        w = std::max(w, ImGui::CalcTextSize(button_name(m, i)).x + 20);
    return w;
}

void cell_name(const LauncherModel *m, const LauncherTheme &theme, int i, float w)
{
    const char *name = button_name(m, i);
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, name);
    // Fills the name up to w so that the buttons of a column line up: with w at 120 and a name 50
    // wide, the gap is 70.
    ImGui::SameLine(0, std::max(6.0f, w - ImGui::CalcTextSize(name).x));
}

void draw_psx_pad_grid(LauncherModel *m, const LauncherTheme &theme, int p)
{
    const int n = p + 1;
    char heading[48];
    snprintf(heading, sizeof heading, "GAMEPAD BINDINGS - PLAYER %d", n);
    zel_text_item_coloured(theme, 10, heading);
    const float w = label_width(m);
    // Keyboard and shortcut captures use the same model fields, so both are ruled out before a
    // cell of this grid is marked as armed.
    const bool armed_pad = m->capture_armed && m->capture_pad && !m->capture_shortcut;
    if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
        // Each column holds the name, a button 140 wide and 16 to spare. The fixed width keeps the
        // columns in place when a button's text turns into the capture prompt.
        for (int c = 0; c < 3; c++)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + 140 + 16);
        for (int r = 0; r < 8; r++) {
            ImGui::TableNextRow();
            for (int c = 0; c < 3; c++) {
                ImGui::TableNextColumn();
                // The table fills row by row while the layout is stored by column, so row 0 shows
                // buttons 0, 6 and 8.
                const int i = psx_layout[c][r];
                // ImGui derives a button's ID from its text, and texts such as "(unbound)" repeat.
                // The index, which occurs once in the layout, keeps the cells apart.
                ImGui::PushID(i);
                cell_name(m, theme, i, w);
                const bool armed = armed_pad && m->capture_target == i;
                if (armed)
                    ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, 7));
                const char *text = armed ? (m->capture_map_all_pad ? "[ release button... ]" : "[ press a button... ]")
                                         : shown(m->pad_labels[p][i]);
                const bool clicked = ImGui::Button(text, ImVec2(140, 0));
                if (armed)
                    ImGui::PopStyleColor();
                if (clicked) {
                    // Picking a single cell ends a running Map All. The release wait is cleared as
                    // well, so that wait_if_held decides it afresh for this capture.
                    m->capture_map_all = 0;
                    m->capture_map_all_pad = 0;
                    launcher_capture_pad_begin(m, i);
                    wait_if_held(m, p);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings")) {
        launcher_capture_map_all_begin(m);
        wait_if_held(m, p);
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults"))
        binds_reset_player(m, n);
    right_aligned(120);
    if (ImGui::Button("Save Profile", ImVec2(120, 0))) {
        binds_psx_pad_profile_save(m, n);
        psx_pad_saved_until = ImGui::GetTime() + 2.5;
    }
    // Reads the model again instead of using armed_pad, so a capture begun by a click above gets
    // its status line in the same frame.
    if (m->capture_armed && m->capture_pad && !m->capture_shortcut) {
        const char *suffix = m->capture_map_all ? " \xE2\x80\x94 Map All" : "";
        char status[192];
        if (m->capture_map_all_pad)
            snprintf(status, sizeof status, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        else
            snprintf(status, sizeof status, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                     target_name(m, m->capture_target), suffix);
        zel_text_item_coloured(theme, 14, status);
    }
    saved_note(theme, psx_pad_saved_until);
}

const char *key_label(const LauncherModel *m, int p, int i, int slot)
{
    // Slot 1 is the alternate key; any other value reads the primary one.
    return shown(slot == 1 ? m->alt_key_labels[p][i] : m->key_labels[p][i]);
}

// The buttons whose other bindings hold the same key.
std::string also_bound(const LauncherModel *m, int p, int i, int slot)
{
    // Compares label texts, not key codes. Only the cell itself is skipped, so a key held in both
    // slots of one button lists that button too.
    const std::string key = key_label(m, p, i, slot);
    std::string list;
    if (key == "(unbound)")
        return list;
    for (int b = 0; b < 24; b++) {
        for (int s = 0; s < 2; s++) {
            if ((b == i && s == slot) || key != key_label(m, p, b, s))
                continue;
            if (!list.empty())
                list += ", ";
            list += button_name(m, b);
            // Names a button once, even when both of its slots match.
            break;
        }
    }
    // Keeps the tooltip line to 159 bytes or fewer, with zel_utf8_fit choosing the cut so that no
    // character is split.
    if (list.size() > 159)
        list.resize(zel_utf8_fit(list.c_str(), 159));
    return list;
}

// The label has to come from one of this player's cells, because the count includes that cell: 1
// is the normal case, and 2 or more means the key is shared. Unbound cells all carry the same text
// and are left out.
bool bound_twice(const LauncherModel *m, int p, const char *label)
{
    if (strcmp(label, "(unbound)") == 0)
        return false;
    int count = 0;
    for (int b = 0; b < 24; b++)
        for (int s = 0; s < 2; s++)
            count += strcmp(key_label(m, p, b, s), label) == 0;
    return count > 1;
}

void draw_psx_key_grid(LauncherModel *m, const LauncherTheme &theme, int p)
{
    const int n = p + 1;
    char heading[48];
    snprintf(heading, sizeof heading, "KEYBOARD BINDINGS - PLAYER %d", n);
    zel_text_item_coloured(theme, 10, heading);
    ImGui::SameLine();
    zel_text_item_coloured(theme, 12, "  (click to rebind, right-click to clear; yellow = bound more than once)");
    ImGui::Spacing();
    const float w = label_width(m);
    const bool armed_keys = m->capture_armed && !m->capture_pad && !m->capture_shortcut;
    if (ImGui::BeginTable("psx_key_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
        // The 224 is two buttons of 112, the 6 is the gap between them and the 16 is spare room.
        for (int c = 0; c < 3; c++)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + 224 + 6 + 16);
        for (int r = 0; r < 8; r++) {
            ImGui::TableNextRow();
            for (int c = 0; c < 3; c++) {
                ImGui::TableNextColumn();
                const int i = psx_layout[c][r];
                ImGui::PushID(i);
                cell_name(m, theme, i, w);
                for (int slot = 0; slot < 2; slot++) {
                    if (slot == 1)
                        ImGui::SameLine(0, 6);
                    ImGui::PushID(slot);
                    const char *label = key_label(m, p, i, slot);
                    const bool armed = armed_keys && m->capture_target == i && m->capture_column == slot;
                    // An armed cell shows a prompt instead of its key, so it is not coloured as a
                    // duplicate. At most one of the two colours is pushed, and the pop below
                    // counts the same flags.
                    const bool twice = !armed && bound_twice(m, p, label);
                    if (armed)
                        ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, 7));
                    if (twice)
                        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 14));
                    const bool clicked = ImGui::Button(armed ? "[ press... ]" : label, ImVec2(112, 0));
                    ImGui::PopStyleColor((armed ? 1 : 0) + (twice ? 1 : 0));
                    if (clicked) {
                        m->capture_map_all = 0;
                        launcher_capture_button_begin(m, i, slot);
                    } else if (!m->capture_armed && strcmp(label, "(unbound)") != 0 &&
                               ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                        // The condition above requires that no capture is armed, so a right click
                        // during a capture leaves the hovered cell's stored binding alone.
                        binds_key_set_slot(m, n, i, slot, 0);
                    }
                    if (ImGui::IsItemHovered()) {
                        const std::string others = also_bound(m, p, i, slot);
                        const char *which = slot == 1 ? "Alternate" : "Primary";
                        if (others.empty())
                            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                                              which, label);
                        else
                            ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), "
                                              "right-click to clear",
                                              which, label, others.c_str());
                    }
                    ImGui::PopID();
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings"))
        launcher_capture_map_all_begin(m);
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults"))
        binds_reset_player(m, n);
    right_aligned(120);
    if (ImGui::Button("Save Profile", ImVec2(120, 0))) {
        binds_psx_keyboard_save(m, n);
        psx_keys_saved_until = ImGui::GetTime() + 2.5;
    }
    // This flag was read before the grid was drawn, so a capture begun by a click this frame gets
    // its status line on the next one.
    if (armed_keys) {
        char status[192];
        snprintf(status, sizeof status, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                 m->capture_column == 1 ? "an alternate key / mouse button" : "a key",
                 target_name(m, m->capture_target), m->capture_map_all ? " \xE2\x80\x94 Map All" : "");
        zel_text_item_coloured(theme, 14, status);
    }
    saved_note(theme, psx_keys_saved_until);
}

} // namespace

// The leading SameLine of each branch puts the first button beside whatever the caller drew last.
// Hosts other than the three named here draw nothing.
void draw_pad_profile_row(LauncherModel *m, const LauncherTheme &theme, int p)
{
    if (!m || p < 0 || p >= LAUNCHER_PLAYERS)
        return;
    const int n = p + 1;
    const bool ready = pad_with_guid(m, p);
    if (profile_is(m, "snes")) {
        // Without a usable pad the buttons are greyed out. The dialog is drawn after EndDisabled,
        // so one that is already open can still be used or closed if the pad goes away.
        ImGui::BeginDisabled(!ready);
        ImGui::SameLine();
        if (ImGui::Button("Save Profile"))
            snes_pad_profile_save(m, n);
        tooltip(ready, save_tip);
        ImGui::SameLine();
        if (ImGui::Button("Rename"))
            open_rename(snes_rename, m, p);
        right_aligned(130);
        if (ImGui::Button("Delete Profile", ImVec2(130, 0)))
            snes_pad_forget(m, n);
        tooltip(ready, "Forget this controller's saved profile. The mapping in use is not changed.");
        ImGui::EndDisabled();
        rename_dialog(snes_rename, "Rename Controller", "Display name for this controller:", "##snes_rename_pad", m, n,
                      snes_pad_rename);
    } else if (profile_is(m, "n64")) {
        ImGui::BeginDisabled(!ready);
        ImGui::SameLine();
        if (ImGui::Button("Save Profile")) {
            binds_n64_pad_profile_save(m, n);
            n64_saved_until = ImGui::GetTime() + 2.5;
        }
        tooltip(ready, save_tip);
        ImGui::SameLine();
        if (ImGui::Button("Rename Gamepad"))
            open_rename(n64_rename, m, p);
        right_aligned(130);
        if (ImGui::Button("Delete Gamepad", ImVec2(130, 0)))
            binds_n64_pad_forget(m, n);
        tooltip(ready, "Forget this controller's saved mapping, name and deadzone.");
        ImGui::EndDisabled();
        saved_note(theme, n64_saved_until);
        rename_dialog(n64_rename, "Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", m, n,
                      binds_n64_pad_rename);
    } else if (profile_is(m, "psx")) {
        ImGui::BeginDisabled(!ready);
        ImGui::SameLine();
        if (ImGui::Button("Rename Gamepad"))
            open_rename(psx_rename, m, p);
        right_aligned(130);
        if (ImGui::Button("Delete Gamepad", ImVec2(130, 0)))
            binds_psx_pad_forget(m, n);
        ImGui::EndDisabled();
        rename_dialog(psx_rename, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad", m, n,
                      binds_psx_pad_rename);
    }
}

void draw_psx_binding_grid(LauncherModel *m, const LauncherTheme &theme, int p)
{
    if (!m || p < 0 || p >= LAUNCHER_PLAYERS)
        return;
    // A port set to a gamepad but with an empty pad_device gets the keyboard grid as well.
    if (pad_with_guid(m, p))
        draw_psx_pad_grid(m, theme, p);
    else
        draw_psx_key_grid(m, theme, p);
}

void pad_profile_rows_reset(void)
{
    snes_rename = {};
    n64_rename = {};
    psx_rename = {};
    n64_saved_until = psx_pad_saved_until = psx_keys_saved_until = -1;
}
