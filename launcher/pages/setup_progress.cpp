// Two views of what content checks and background jobs leave in the model:
// the blocking "Setup progress" modal shown while a job runs, and the disc
// verification panel at the top of a disc profile's game panel.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher_pages.h"

// Turns job and disc fields of the model into two pieces of interface, redrawn from current values
// on each call. The modal combines the job title, a status text cut to two lines by
// setup_status_fit, a progress bar and the job's error. The disc panel maps the verification state
// to a verdict line, offers a disc choice when there are several, and lists the individual checks
// in a table. Neither view runs a check itself; picking another disc goes through
// launcher_disc_select, and the panel otherwise reads the model.
static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// A wrap position of 0 wraps at the right edge of the window's content. Both pushes are undone
// here, so the caller's own wrap position is in force again afterwards.
static void wrapped_coloured(const ImVec4 &colour, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0);
    zel_text_item(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// ---------------------------------------------------------------------------
// Setup progress

float setup_progress_fraction(const LauncherModel *m)
{
    if (!m)
        return 0;
    // A negative job_progress means that no fraction is known, and the spinner value moves the bar
    // instead. Zero counts as known and shows an empty bar.
    return m->job_progress >= 0 ? m->job_progress : m->job_spinner;
}

// Case matters, and "WARNING" counts only at the start, whereas the other two phrases may stand
// anywhere in the text.
static bool warning_text(const char *text)
{
    return strncmp(text, "WARNING", 7) == 0 || strstr(text, "Do not close") || strstr(text, "DO NOT");
}

// Cuts the text at its end until it wraps to no more than limit pixels at the given width, with an
// ellipsis in place of what was removed. A text that already fits is copied without one.
void setup_status_fit(const char *text, float width, float limit, char *out, size_t size)
{
    static const char ellipsis[] = "\xE2\x80\xA6";
    text = zel_text_or_empty(text);
    auto height = [width](const char *s) { return ImGui::CalcTextSize(s, nullptr, false, width).y; };
    if (height(text) <= limit) {
        zel_utf8_copy(out, size, text);
        return;
    }
    char work[260];
    // Leaves its trial string in work as a side effect, which the final copy relies on.
    auto fits = [&](size_t n) {
        snprintf(work, sizeof work, "%.*s%s", (int)n, text, ellipsis);
        return height(work) <= limit;
    };
    // A binary search over byte counts, assuming that a longer prefix is never lower than a
    // shorter one. The upper bound of 256 bytes leaves room for the ellipsis and terminator in the
    // 260-byte buffer.
    size_t lo = 0, hi = zel_utf8_fit(text, sizeof work - sizeof ellipsis);
    while (lo < hi) {
        // Rounding up guarantees progress. With lo 4 and hi 5, mid is 5, and either lo becomes 5
        // or hi becomes 4; rounding down would try 4 again without end.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(zel_utf8_fit(text, mid)))
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t n = zel_utf8_fit(text, lo);
    // The search may have ended on a trial that failed, so the chosen length is formatted once
    // more before work is copied. If no character fits, the ellipsis stands alone.
    if (n > 0 && fits(n))
        zel_utf8_copy(out, size, work);
    else
        zel_utf8_copy(out, size, ellipsis);
}

void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    ImGui::OpenPopup("Setup progress");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 leaves the vertical size to the content while the width stays at 480.
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Always);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_AlwaysAutoResize;
    // EndPopup may be called only when this returns true, hence the early return. A popup that did
    // not open is requested again while the job is busy.
    if (!ImGui::BeginPopupModal("Setup progress", nullptr, flags)) {
        if (m->job_busy)
            ImGui::OpenPopup("Setup progress");
        return;
    }
    ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 7));
    zel_text_item(m->job_title[0] ? m->job_title : "Setup");
    ImGui::PopStyleColor();
    char line[320];
    snprintf(line, sizeof line, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
             m->title && *m->title ? m->title : "this game");
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 12));
    zel_text_item(line);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 14));

    const char *status = m->toast[0] ? m->toast : "Working\xE2\x80\xA6";
    // Two lines plus one pixel of tolerance: at a line height of 18 the limit is 37, so two lines
    // at 36 pass and three at 54 do not.
    const float limit = 2 * ImGui::GetTextLineHeight() + 1;
    char shown[260];
    setup_status_fit(status, ImGui::GetContentRegionAvail().x, limit, shown, sizeof shown);
    const ImVec2 start = ImGui::GetCursorPos();
    // The warning test reads the full status, not the cut one, so a phrase lost behind the
    // ellipsis still colours the line.
    wrapped_coloured(colour_of(theme, warning_text(status) ? 14 : 7), shown);
    // The cursor moves to a fixed offset whatever the text's height, so the bar does not jump when
    // the status changes between one line and two.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + limit));

    ImGui::Dummy(ImVec2(0, 8));
    // A width of -FLT_MIN stretches the bar to the right edge, and the empty overlay suppresses
    // ImGui's own percentage text.
    ImGui::ProgressBar(setup_progress_fraction(m), ImVec2(-FLT_MIN, 14), "");
    if (m->job_error[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wrapped_coloured(colour_of(theme, 14), m->job_error);
    }
    ImGui::EndPopup();
}

// ---------------------------------------------------------------------------
// Disc verification

static const ImVec4 failed_red(0.945f, 0.322f, 0.322f, 1.0f);

void draw_disc_verification(LauncherModel *m, const LauncherTheme &theme, float width)
{
    if (!m)
        return;
    // Until content is chosen the disc fields are ignored, and the panel shows a neutral verdict
    // with dashes.
    const bool loaded = m->content_chosen != 0;
    const char *text = "No disc selected";
    ImVec4 colour = colour_of(theme, 12);
    int icon = ZEL_TEX_VERDICT_NONE;
    if (loaded) {
        switch (m->disc_state) {
        case 1: text = "Disc verified", colour = colour_of(theme, 13), icon = ZEL_TEX_VERDICT_OK; break;
        case 2: text = "Disc verified (warnings)", colour = colour_of(theme, 14), icon = ZEL_TEX_VERDICT_WARN; break;
        case 3: text = "Disc verification failed", colour = failed_red, icon = ZEL_TEX_VERDICT_BAD; break;
        // State 0 and unknown values end here and keep the icon set above, ZEL_TEX_VERDICT_NONE.
        default: text = "Disc not recognized", colour = colour_of(theme, 14); break;
        }
    }
    const ZelTexture tex = launcher_texture(icon);
    // The height test also protects the division below, which scales the icon to 1.35 text lines
    // by its aspect ratio. A 64 by 32 texture at a line height of 20 is drawn 54 by 27.
    const bool has_tex = tex.name != 0 && tex.width > 0 && tex.height > 0;
    const float e = 1.35f * ImGui::GetTextLineHeight();
    const float icon_w = has_tex ? e * (float)tex.width / (float)tex.height : e;
    const float unit = icon_w + 6 + ImGui::CalcTextSize(text).x;
    const float x0 = ImGui::GetCursorPosX();
    // Centres icon, 6-pixel gap and text as one unit: 180 pixels in a width of 300 start 60 in. A
    // unit wider than the panel starts at its left edge.
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - unit) * 0.5f));
    // With no texture, a chosen disc gets a drawn mark instead, positive just for state 1. With
    // nothing chosen, blank space of the same size holds the text in place.
    if (has_tex)
        ImGui::Image((ImTextureID)(uintptr_t)tex.name, ImVec2(icon_w, e));
    else if (loaded)
        draw_verdict_mark(m->disc_state == 1, theme);
    else
        ImGui::Dummy(ImVec2(icon_w, e));
    ImGui::SameLine(0, 6);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    zel_text_item(text);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));

    if (!m->content_locked && m->disc_count > 1) {
        zel_text_item_coloured(theme, 12, "Disc Selection");
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::SetNextItemWidth(width);
        // Read once before the list, so the highlight stays consistent within this frame even if a
        // click selects another disc.
        const int selected = m->disc_selected;
        if (page_combo_begin("##disc_selection", selected >= 0 ? launcher_disc_label(m, selected) : "")) {
            for (int i = 0; i < m->disc_count; i++) {
                // Two discs may carry the same label; the index keeps their ids apart.
                ImGui::PushID(i);
                if (ImGui::Selectable(launcher_disc_label(m, i), i == selected))
                    launcher_disc_select(m, i);
                if (i == selected)
                    ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }

    const float key_width = std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18);
    // On false no table is open, so EndTable must not be called; the note below the table is
    // skipped as well.
    if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp))
        return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_width);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
    static const char dash[] = "\xE2\x80\x94";
    if (!loaded) {
        for (const char *label : {"Serial", "Region", "ISO header", "SBI File"})
            draw_meta_row(label, dash, theme, false, false);
    } else {
        draw_meta_row("Serial", m->disc_serial[0] ? m->disc_serial : dash, theme, true, m->disc_serial[0] != 0);
        draw_meta_row("Region", m->disc_region[0] ? m->disc_region : dash, theme, true, m->disc_region[0] != 0);
        draw_meta_row("ISO header", m->disc_header_ok ? "OK" : "Mismatch", theme, true, m->disc_header_ok != 0);
        // State 0 differs from unknown values only in the first flag, although both read "N/A".
        switch (m->disc_sbi_state) {
        case 2: draw_meta_row("SBI File", "OK", theme, true, true); break;
        case 1: draw_meta_row("SBI File", "Missing", theme, true, false); break;
        case 0: draw_meta_row("SBI File", "N/A", theme, false, false); break;
        default: draw_meta_row("SBI File", "N/A", theme, true, false); break;
        }
        // The row appears in netplay when there is a track count or a note. With a note alone the
        // count is shown as a dash.
        if (m->netplay_on && (m->disc_tracks > 0 || m->disc_note[0])) {
            char count[16];
            snprintf(count, sizeof count, "%d", (int)m->disc_tracks);
            draw_meta_row("Tracks", m->disc_tracks > 0 ? count : dash, theme, true, m->disc_flag != 0);
        }
    }
    ImGui::EndTable();
    // The note is shown under the table only while disc_flag is zero, wrapped to the panel's width
    // instead of the window's.
    if (m->netplay_on && loaded && m->disc_note[0] && !m->disc_flag) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 14));
        zel_text_item(m->disc_note);
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
}
