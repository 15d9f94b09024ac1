// The "solar" settings page: the cartridge solar sensor reads the sunlight
// at a postal code (live) or holds a chosen level (fixed). The two edit
// buffers survive page switches until Save or Cancel.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher_pages.h"

namespace
{

// Each row has its own flag, so both can be open at once. The buffers hold at most 15 and 7 bytes
// plus the terminator.
struct SolarEdit {
    char zip[16];
    bool zip_editing;
    char country[8];
    bool country_editing;
};
SolarEdit edit;

void tooltip(const char *text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", text);
}

// Puts the cursor where a widget of that width ends at the row's right edge.
void right_align(float row_start, float row_width, float width)
{
    // The cursor is moved right but not back over what is already drawn: with start 10, row width
    // 400 and widget width 78 the target is 332, yet a cursor at 350 stays there.
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_start + row_width - width));
}

// One editable text row: the stored value (or the unset text) with "Edit",
// or the input with Save and Cancel.
void edit_row(LauncherModel *m, const LauncherTheme &theme, const char *label, const char *input_id, char *buffer,
              size_t size, bool &editing, float min_width, const char *stored, const char *unset,
              const char *save_label, const char *cancel_label, const char *edit_label,
              void (*store)(LauncherModel *, const char *))
{
    // Start and width are taken before the label is drawn, because the label moves the cursor and
    // right_align needs the measures of the whole row.
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = theme.metrics[1];
    draw_row_label(label, theme);
    if (editing) {
        // 156 is the two 78 wide buttons. With 300 left after the label and a gap of 8 the input
        // gets 128; min_width takes over when the row is tight.
        ImGui::SetNextItemWidth(std::max(min_width, ImGui::GetContentRegionAvail().x - 156 - 2 * gap));
        // With this flag the call returns true on Enter rather than on each edit, while the typed
        // text still goes into buffer.
        const bool enter = ImGui::InputText(input_id, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, gap);
        const bool save = ImGui::Button(save_label, ImVec2(78, 28));
        ImGui::SameLine(0, gap);
        const bool cancel = ImGui::Button(cancel_label, ImVec2(78, 28));
        if (enter || save) {
            store(m, buffer);
            editing = false;
        } else if (cancel) {
            // The typed text may stay in the buffer, since pressing Edit overwrites it with the
            // stored value.
            editing = false;
        }
        return;
    }
    if (stored[0])
        zel_text_item_coloured(theme, 11, stored);
    else
        zel_text_item_coloured(theme, 12, unset);
    right_align(start, avail, 78);
    if (ImGui::Button(edit_label, ImVec2(78, 28))) {
        // Editing starts from the stored value, cut to size - 1 bytes if it is longer. An unset
        // value gives an empty input, not the unset text.
        snprintf(buffer, size, "%s", stored);
        editing = true;
    }
}

} // namespace

// Closes both rows and empties their buffers, dropping unsaved text; the stored settings are not
// touched.
void solar_page_reset(void)
{
    edit = SolarEdit{};
}

void draw_solar_page(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    ImGui::BeginChild("solar", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY, 0);
    page_section_title("SOLAR SENSOR");
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = theme.metrics[1];
    // Here a nonzero solar_live means the fixed level: the Live button stores 0 and the Fixed
    // button stores 1. The value is read once, so a click changes the layout from the next frame
    // on.
    const bool fixed = m->settings.solar_live != 0;

    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, "Light source");
    // The pair is aligned as one block: two buttons of 96 and a gap of 8 take 200.
    right_align(start, avail, 96 * 2 + gap);
    if (ImGui::Button(fixed ? "Live" : "Live \xE2\x9C\x93", ImVec2(96, 28)))
        launcher_solar_live_set(m, 0);
    tooltip("Read the current sunlight where you are.");
    ImGui::SameLine(0, gap);
    if (ImGui::Button(fixed ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28)))
        launcher_solar_live_set(m, 1);
    tooltip("Hold a chosen level. Makes no network request.");

    if (fixed) {
        ImGui::Dummy(ImVec2(0, 4));
        draw_row_label("Level", theme);
        right_align(start, avail, 200);
        ImGui::SetNextItemWidth(200);
        // The slider works on a copy, and the setter runs just when the value changes. The caption
        // below prints the copy, so it shows the new level in the same frame.
        int level = m->settings.solar_level;
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8"))
            launcher_solar_level_set(m, level);
        char caption[32];
        snprintf(caption, sizeof caption, "%d / 8", level);
        zel_text_note(caption);
    } else {
        ImGui::Dummy(ImVec2(0, 4));
        // The two edit_row calls need different ids, as both can be open together; the "##cc"
        // suffixes keep the country buttons apart from these without showing on screen.
        edit_row(m, theme, "Postal code", "##solarzip", edit.zip, sizeof edit.zip, edit.zip_editing, 80,
                 m->settings.solar_postal_code, "(not set \xE2\x80\x94 sensor stays dark)", "Save", "Cancel", "Edit",
                 launcher_solar_postal_code_set);
        ImGui::Dummy(ImVec2(0, 4));
        // "us" stands in, muted, until a country is stored.
        edit_row(m, theme, "Country", "##solarcc", edit.country, sizeof edit.country, edit.country_editing, 60,
                 m->settings.solar_country, "us", "Save##cc", "Cancel##cc", "Edit##cc", launcher_solar_country_set);
        ImGui::Dummy(ImVec2(0, 4));
        draw_row_label("Full sun", theme);
        right_align(start, avail, 200);
        ImGui::SetNextItemWidth(200);
        // Zero or less counts as unset and shows as 900, which is not stored until the slider is
        // moved.
        int watts = m->settings.solar_full_sun > 0 ? m->settings.solar_full_sun : 900;
        if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m\xC2\xB2"))
            launcher_solar_full_sun_set(m, watts);
        tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
        char caption[32];
        snprintf(caption, sizeof caption, "%d W/m\xC2\xB2", watts);
        zel_text_note(caption);
    }
    // Must be reached once BeginChild has run, whichever branch was drawn, so an early return in
    // between would break the pairing.
    ImGui::EndChild();
}
