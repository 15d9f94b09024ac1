// The "system" settings page: the BIOS the game needs, chosen, cleared or
// replaced here. A host that names its BIOS (the NES host's "FDS BIOS" for
// disk programs) gets the host-named form with its own verdict line; the
// profile BIOS consoles (GBA retail BIOS, the PlayStation's OpenBIOS) get
// the profile form. request_bios_picker is the one BIOS file request.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

static void tooltip_always(const char *text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

void request_bios_picker(LauncherModel *m, const char *title, bool embedded)
{
    ZelPickerRequest request;
    request.mode = ZEL_PICK_OPEN;
    request.title = title && *title ? title : "Select BIOS file";
    if (m && m->bios_pattern_count > 0 && m->bios_patterns) {
        for (int i = 0; i < m->bios_pattern_count; i++)
            if (m->bios_patterns[i])
                request.patterns.push_back(m->bios_patterns[i]);
        request.filter_label = m->bios_picker_title ? m->bios_picker_title : "BIOS image";
    } else {
        request.patterns = {"*.bin", "*.rom"};
        request.filter_label = "BIOS image (.bin .rom)";
    }
    if (m && m->settings.bios_path[0])
        request.start_path = m->settings.bios_path;
    request.embedded = embedded;
    request.on_done = [m](const char *path) { on_bios_picked(m, path); };
    zel_picker_request(m, std::move(request));
}

static void value_text(const LauncherTheme &theme, const char *path, const char *unset, float width)
{
    char shown[192];
    ellipsize_left(path[0] ? path : unset, shown, sizeof shown, width);
    ImGui::AlignTextToFramePadding();
    if (path[0])
        zel_text_item(shown);
    else
        zel_text_item_coloured(theme, 12, shown);
}

static void host_named_form(LauncherModel *m, const LauncherTheme &theme)
{
    const char *word = m->bios_word;
    const char *path = m->settings.bios_path;
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    draw_row_label("BIOS", theme);
    const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 120 - theme.metrics[1]);
    value_text(theme, path, m->bios_usable ? "Found automatically" : "Not selected", w);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start + avail - 120));
    if (ImGui::Button("Select BIOS...", ImVec2(120, 34))) {
        char title[160];
        snprintf(title, sizeof title, "Select %s", word);
        request_bios_picker(m, title, false);
    }

    char status[321];
    int colour = 14;
    if (m->bios_message[0]) {
        zel_utf8_copy(status, sizeof status, m->bios_message);
    } else {
        char line[400];
        snprintf(line, sizeof line, "%s %s", word, m->bios_usable ? "OK" : "required");
        zel_utf8_copy(status, sizeof status, line);
    }
    if (m->bios_usable && !m->bios_refused)
        colour = 13;
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, colour));
    ImGui::PushTextWrapPos(0);
    zel_text_item(status);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();

    if (path[0]) {
        if (ImGui::Button("Clear", ImVec2(0, 34)))
            launcher_bios_set(m, "");
        char tip[256];
        snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                 word);
        tooltip_always(tip);
    }
}

static void profile_form(LauncherModel *m, const LauncherTheme &theme)
{
    const char *id = m->profile && m->profile->id ? m->profile->id : "";
    const bool gba = strcmp(id, "gba") == 0, psx = strcmp(id, "psx") == 0;
    const char *path = m->settings.bios_path;
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    draw_row_label("BIOS", theme);
    const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96 - theme.metrics[1]);
    value_text(theme, path, gba ? "Retail GBA BIOS required" : "OpenBIOS", w);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start + avail - 96));
    if (ImGui::Button("Browse", ImVec2(96, 34)))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    if (!psx && !path[0])
        return;
    const float indent = ImGui::CalcTextSize("BIOS").x + theme.metrics[2];
    ImGui::SetCursorPosX(start + indent);
    if (!psx) {
        if (ImGui::Button("Clear", ImVec2(0, 34)))
            launcher_bios_set(m, "");
        tooltip_always(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                           : "Stop using this BIOS and go back to the one included with this build.");
        return;
    }
    ImGui::BeginDisabled(!path[0]);
    if (ImGui::Button("Use OpenBIOS", ImVec2(0, 34)))
        launcher_bios_set(m, "");
    ImGui::EndDisabled();
    tooltip_always(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    if (!m->pgo_optimize)
        return;
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 12));
    ImGui::PushTextWrapPos(0);
    zel_text_item("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for rollback "
                  "netplay \xE2\x80\x94 each peer may optimize independently.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));
    const bool blocked = !m->content_chosen || !m->content_path[0] || strcmp(m->content_size_text, "--") == 0 ||
                         m->job_busy;
    ImGui::BeginDisabled(blocked);
    if (ImGui::Button("Optimize FMV Playback", ImVec2(0, 34)))
        launcher_fmv_optimize_prompt_open(m);
    ImGui::EndDisabled();
    tooltip_always(!blocked      ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses "
                                   "existing generated C (no setup wizard)."
                   : m->job_busy ? "A build job is already running."
                                 : "Select a disc image first.");
}

void draw_system_controls(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    page_section_title("SYSTEM");
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    if (m->bios_word)
        host_named_form(m, theme);
    else
        profile_form(m, theme);
    ImGui::PopStyleVar();
}

void draw_system_page(LauncherModel *m, const LauncherTheme &theme)
{
    if (ImGui::BeginChild("system", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY))
        draw_system_controls(m, theme);
    ImGui::EndChild();
}
