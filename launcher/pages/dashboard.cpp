// The dashboard tab and its game panel. The dashboard lays out the pages
// the profile lists (one column up to 819 pixels, two above); the game
// panel shows the cover (a gallery for disc profiles), the verdict on the
// chosen file, its details, the Browse button that opens the game-file
// picker, a missing BIOS, the MSU-1 offer and the save row. The cover gets
// what height is left once everything below it is reserved.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

// Arranges the launcher's pages by window width and draws the game panel among them.
// draw_dashboard records the window height and sets the layout flags before it calls a page,
// because a page's draw function takes just the model and the theme and has to read the rest from
// these globals. The game panel first adds up the height of its lower rows in game_panel_reserve,
// gives the cover what remains, then draws the rows from top to bottom. A file choice leaves
// through a ZelPickerRequest, whose callback hands the picked path on together with the model.
float dashboard_window_height;
// Written by draw_dashboard before it draws the game page: true makes the panel fill its column,
// false lets it grow with its content.
bool game_panel_fill;
// Raised by draw_dashboard just around the save page's draw in the layout for three or more
// players, and lowered again right after.
bool save_page_compact;

static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

static ImU32 colour32(const LauncherTheme &theme, int index)
{
    return ImGui::ColorConvertFloat4ToU32(colour_of(theme, index));
}

// A wrap position of 0 wraps at the right edge of the current window's content, so the text
// follows the panel's width without being given it.
static void wrapped_coloured(const LauncherTheme &theme, int colour, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, colour));
    ImGui::PushTextWrapPos(0);
    zel_text_item(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Null and empty paths give false, so callers can pass an unset environment variable directly.
// stat follows links, so a link to a regular file passes.
static bool regular_file(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static const char *content_word(const LauncherModel *m)
{
    return m->content_word && m->content_word[0] ? m->content_word : "ROM";
}

// VANTRY_UI_BUILTIN_FILE_PICKER asks for the built-in browser alone; unset,
// empty, "0", "false" and "FALSE" do not.
static bool builtin_picker_forced(void)
{
    const char *v = getenv("VANTRY_UI_BUILTIN_FILE_PICKER");
    return v && *v && strcmp(v, "0") != 0 && strcmp(v, "false") != 0 && strcmp(v, "FALSE") != 0;
}

// The extra button is a fallback for a desktop picker that is absent or has failed. When the
// environment forces the built-in browser, the button is left out whatever the state of the
// desktop picker.
static bool builtin_button_shown(void)
{
    return !builtin_picker_forced() && (zel_picker_native_failed || !zel_picker_native_available());
}

// ---------------------------------------------------------------------------
// Pickers

ZelPickerRequest request_game_file(LauncherModel *m, const char *title, const char *const *patterns, int count,
                                   const char *filter_label, bool embedded)
{
    ZelPickerRequest request;
    request.mode = ZEL_PICK_OPEN;
    request.title = title && *title ? title : "Select game file";
    // A null pattern table skips the loop and null entries inside it are passed over, so the
    // request may end up with no patterns at all.
    for (int i = 0; patterns && i < count; i++)
        if (patterns[i])
            request.patterns.push_back(patterns[i]);
    if (filter_label)
        request.filter_label = filter_label;
    // The start path prefers the file already chosen, if it still exists on disk, then the file
    // named by VANTRY_DISC_HINT; with neither, start_path is left untouched.
    const char *hint = getenv("VANTRY_DISC_HINT");
    if (m && m->content_chosen && regular_file(m->content_path))
        request.start_path = m->content_path;
    else if (regular_file(hint))
        request.start_path = hint;
    request.embedded = embedded;
    return request;
}

void request_rom_picker(LauncherModel *m, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded)
{
    ZelPickerRequest request = request_game_file(m, title, patterns, count, filter_label, embedded);
    // The callback keeps the raw model pointer, so the model must outlive the request.
    request.on_done = [m](const char *path) { on_game_file_picked(m, path); };
    zel_picker_request(m, std::move(request));
}

// Borrowed pointers into the model or its profile; nothing is copied here, so use the filter while
// both are still in place. The defaults, null and 0, mean no filter.
struct GameFilter {
    const char *const *patterns = nullptr;
    int count = 0;
    const char *label = nullptr;
};

// Patterns set on the model take precedence over those of the profile. The three fields come from
// the same source, so a label is never paired with the other source's patterns.
static GameFilter game_filter(const LauncherModel *m)
{
    GameFilter f;
    if (m->image_pattern_count > 0) {
        f.patterns = m->image_patterns;
        f.count = m->image_pattern_count;
        f.label = m->image_filter_label;
    } else if (m->profile && m->profile->content_pattern_count > 0) {
        f.patterns = m->profile->content_patterns;
        f.count = m->profile->content_pattern_count;
        f.label = m->profile->filter_text;
    }
    return f;
}

void request_select_game(LauncherModel *m)
{
    if (!m)
        return;
    char title[96];
    snprintf(title, sizeof title, "Select %s", content_word(m));
    // The filter is worked out at the moment of the request, so it reflects the model's current
    // patterns.
    const GameFilter f = game_filter(m);
    request_rom_picker(m, title, f.patterns, f.count, f.label, false);
}

// ---------------------------------------------------------------------------
// Cover art

void draw_cover_art(const ZelTexture &texture, float max_height, float width)
{
    const LauncherTheme *theme = launcher_theme_current();
    // The fallback lives outside the if block because theme may point at it for the rest of the
    // function.
    LauncherTheme fallback{};
    if (!theme) {
        launcher_theme_fill(LAUNCHER_THEME_DEFAULT, &fallback);
        theme = &fallback;
    }
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    if (texture.name != 0 && texture.width > 0 && texture.height > 0) {
        // The image starts at full height and is refitted to the width only if it is too wide. A
        // 400 by 300 texture with max_height 300 and width 350 starts at 400 by 300 and ends at
        // 350 by 262.5.
        float h = max_height, w = h * (float)texture.width / (float)texture.height;
        if (w > width) {
            w = width;
            h = w * (float)texture.height / (float)texture.width;
        }
        const ImVec2 a(p.x + (width - w) * 0.5f, p.y), b(a.x + w, a.y + h);
        draw->AddImageRounded((ImTextureID)(uintptr_t)texture.name, a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                              4);
        draw->AddRect(a, b, colour32(*theme, 6), 4, 0, 1);
        // The draw list doesn't move the layout cursor, so the Dummy claims the space. It takes
        // the full width, not the image's, since the image is centred within it.
        ImGui::Dummy(ImVec2(width, h));
        return;
    }
    // The placeholder keeps a portrait shape: with max_height 200 and width 400 the card is 144 by
    // 200, and the cartridge body inside it about 75 by 78.
    const float cw = std::min(width, 0.72f * max_height), ch = max_height;
    const ImVec2 a(p.x + (width - cw) * 0.5f, p.y), b(a.x + cw, a.y + ch);
    draw->AddRectFilled(a, b, colour32(*theme, 3), 6);
    draw->AddRect(a, b, colour32(*theme, 6), 6);
    // A cartridge: body, three label lines, the contact window.
    const float sw = 0.52f * cw, sh = 1.04f * sw;
    const ImVec2 s(a.x + (cw - sw) * 0.5f, a.y + (ch - sh) * 0.5f);
    draw->AddRectFilled(s, ImVec2(s.x + sw, s.y + sh), colour32(*theme, 8), 0.1f * sw);
    // The line offsets are fractions of the cartridge's width, not its height, so they scale with
    // the body, which is 1.04 times as tall as it is wide.
    for (float f : {0.2f, 0.44f, 0.68f})
        draw->AddLine(ImVec2(s.x + 0.18f * sw, s.y + f * sw), ImVec2(s.x + 0.82f * sw, s.y + f * sw),
                      colour32(*theme, 7), 2);
    draw->AddRectFilled(ImVec2(s.x + 0.3f * sw, s.y + sh - 0.16f * sw), ImVec2(s.x + 0.7f * sw, s.y + sh - 0.06f * sw),
                        colour32(*theme, 2));
    ImGui::Dummy(ImVec2(cw, ch));
}

// Scales by the tighter of the two limits, keeping the aspect ratio and enlarging small images as
// well: 800 by 600 in a 400 by 400 box gives a scale of 0.5 and 400 by 300. An empty texture gives
// 0 by 0, which also avoids a division by zero.
static ImVec2 fit(const ZelTexture &t, float w, float h)
{
    if (t.width <= 0 || t.height <= 0)
        return ImVec2(0, 0);
    const float scale = std::min(w / (float)t.width, h / (float)t.height);
    return ImVec2((float)t.width * scale, (float)t.height * scale);
}

static void cover_gallery_modal(const ZelTexture &shown)
{
    // cover_gallery.open is the wish and ImGui's popup state the fact. OpenPopup is called just
    // when they differ, because calling it on each frame would keep reopening the popup.
    if (cover_gallery.open && !ImGui::IsPopupOpen("Cover gallery"))
        ImGui::OpenPopup("Cover gallery");
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The size is applied when the window appears, so a later resize by the user is kept.
    ImGui::SetNextWindowSize(ImVec2(0.8f * display.x, 0.85f * display.y), ImGuiCond_Appearing);
    // ImGui clears cover_gallery.open through the pointer when the title bar's close button is
    // used. EndPopup belongs to a true result, hence the plain return here.
    if (!ImGui::BeginPopupModal("Cover gallery", &cover_gallery.open, ImGuiWindowFlags_NoSavedSettings))
        return;
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Two rows of frame height plus spacing are held back below the image so that the Close button
    // stays in view.
    const ImVec2 size = fit(shown, avail.x, avail.y - 2 * (ImGui::GetFrameHeight() + style.ItemSpacing.y));
    // Skips an empty texture, and also a window so small that the space left for the image is zero
    // or negative.
    if (size.x > 0) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail.x - size.x) * 0.5f);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddImage((ImTextureID)(uintptr_t)shown.name, p,
                                             ImVec2(p.x + size.x, p.y + size.y));
        // AddImage only paints, so this item reserves the image's area and places the Close button
        // below it.
        ImGui::InvisibleButton("##large_cover", size);
    }
    if (ImGui::Button("Close")) {
        // Both steps are needed: if open stayed true, the check at the top would open the popup
        // again on the next frame.
        cover_gallery.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

static void disc_cover(LauncherModel *m, float w, float h)
{
    // Must run before the covers and index are read, since a changed key frees the old textures
    // and fills the list anew.
    cover_gallery_sync(m->disc_text);
    const ZelTexture boxart = launcher_texture(ZEL_TEX_BOXART);
    std::vector<ZelTexture> &covers = cover_gallery.covers;
    // The single box art texture stands in when the folder gave no covers; the drawn placeholder
    // and the message appear when that is absent too.
    if (covers.empty() && boxart.name == 0) {
        draw_cover_art(ZelTexture{}, h, w);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        zel_text_item("No readable cover images in this folder.");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 10));
        return;
    }
    const unsigned count = (unsigned)covers.size();
    // Keeps the index inside the list before it is used as a subscript. With no covers it becomes
    // 0 and the box art is shown instead.
    if (cover_gallery.index >= count)
        cover_gallery.index = 0;
    const ZelTexture shown = covers.empty() ? boxart : covers[cover_gallery.index];
    // With two or more covers, room for an arrow is set aside on both sides, so the image can't
    // run under the buttons; a single cover gets the whole width.
    const float arrow = count >= 2 ? ImGui::GetFrameHeight() + 4 : 0;
    const ImVec2 size = fit(shown, std::max(1.0f, w - 2 * arrow), h);
    const ImVec2 left = ImGui::GetCursorScreenPos();
    const ImVec2 p(left.x + (w - size.x) * 0.5f, left.y);
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)(uintptr_t)shown.name, p, ImVec2(p.x + size.x, p.y + size.y));
    ImGui::SetCursorScreenPos(p);
    // ImGui rejects an invisible button of zero size, so each side is at least 1 pixel even when
    // fit returned 0 by 0.
    if (ImGui::InvisibleButton("##enlarge_cover", ImVec2(std::max(1.0f, size.x), std::max(1.0f, size.y))))
        cover_gallery.open = true;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Click to enlarge");
    if (count >= 2) {
        const float fh = ImGui::GetFrameHeight();
        const float y = left.y + size.y * 0.5f - fh * 0.5f;
        ImGui::SetCursorScreenPos(ImVec2(left.x, y));
        // The index is unsigned, so count is added before 1 is taken away: from 0 with 5 covers
        // this gives (0 + 5 - 1) % 5 = 4, the last one.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left))
            cover_gallery.index = (cover_gallery.index + count - 1) % count;
        ImGui::SetCursorScreenPos(ImVec2(left.x + w - fh, y));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right))
            cover_gallery.index = (cover_gallery.index + 1) % count;
        // The arrows left the cursor at half the image's height, so it is moved back below the
        // image before the counter is drawn.
        ImGui::SetCursorScreenPos(ImVec2(left.x, left.y + size.y + ImGui::GetStyle().ItemSpacing.y));
        char text[32];
        snprintf(text, sizeof text, "%u / %u", cover_gallery.index + 1, count);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - ImGui::CalcTextSize(text).x) * 0.5f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        zel_text_item(text);
        ImGui::PopStyleColor();
    }
    // The cover is looked up again instead of reusing shown, because an arrow pressed in this
    // frame may have changed the index.
    cover_gallery_modal(covers.empty() ? boxart : covers[cover_gallery.index]);
    ImGui::Dummy(ImVec2(0, 10));
}

// ---------------------------------------------------------------------------
// Game panel

static bool password_offered(const LauncherModel *m)
{
    return (m->password_path && m->password_path[0]) || (m->password_record_path && m->password_record_path[0]);
}

// Estimates the height of what draw_game_panel puts below the cover, in pixels. The conditions
// here mirror those of the drawing code, so a row added there needs its share here or the cover
// pushes it down. A cartridge game with a save page and no other extras needs 198 + 96 = 294.
float game_panel_reserve(const LauncherModel *m, float width)
{
    const bool disc = m->profile && m->profile->disc_based == 1;
    float r = disc ? 372 : 198;
    if (m->disc_count > 1)
        r += 62;
    if (m->save_page)
        r += 96;
    if (password_offered(m))
        r += 96;
    if (m->bios_word && launcher_bios_missing(m))
        r += 110;
    if (m->msu1_prompt_open)
        r += 198;
    if (builtin_button_shown())
        r += 84;
    // Free text is measured at the panel's real width, because the number of wrapped lines, and so
    // the height, depends on it.
    if (m->job_error[0])
        r += ImGui::CalcTextSize(m->job_error, nullptr, false, width).y + ImGui::GetStyle().ItemSpacing.y;
    if (!disc && m->explanation[0])
        r += ImGui::CalcTextSize(m->explanation, nullptr, false, width).y + 40;
    return r;
}

static void meta_table(LauncherModel *m, const LauncherTheme &theme, bool region)
{
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp))
        return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // The disc layout passes false for region and so gets the File row alone.
    if (region && m->subtitle && m->subtitle[0]) {
        draw_meta_row("Region", m->subtitle, theme, false, false);
        zel_text_note(m->subtitle);
    }
    draw_meta_row("File", m->content_file_name, theme, false, false);
    zel_text_note(m->content_file_name);
    ImGui::EndTable();
}

static void verdict(LauncherModel *m, const LauncherTheme &theme, float w)
{
    char line[64];
    launcher_content_status_line(m, line, sizeof line);
    const bool good = launcher_rom_verified(m) != 0;
    const float h = ImGui::GetTextLineHeight();
    // The width of the whole line, counting the mark as one text line high and wide, then the gap
    // of 6 and the text. Half of what is left over is the indent; max keeps a line wider than the
    // panel from starting left of it.
    const float unit = h + 6 + ImGui::CalcTextSize(line).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - unit) * 0.5f));
    draw_verdict_mark(good, theme);
    ImGui::SameLine(0, 6);
    zel_text_item_coloured(theme, good ? 13 : 14, line);
    if (m->explanation[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        // The wrap position is relative to the window, so the cursor's own offset is added to the
        // width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        zel_text_item_coloured(theme, 12, m->explanation);
        ImGui::PopTextWrapPos();
        // The report is built at the moment of the click, not on each frame, and this button
        // exists only while there is an explanation to show.
        if (ImGui::SmallButton("Copy details")) {
            char report[2048];
            launcher_content_report(m, report, sizeof report);
            ImGui::SetClipboardText(report);
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Copy this file's checksums and the required ROM");
    }
    ImGui::Dummy(ImVec2(0, 10));
    meta_table(m, theme, true);
}

static void browse(LauncherModel *m, const LauncherTheme &theme, float w)
{
    // A locked disc replaces the buttons with a note, so no picker can be opened from this row.
    if (m->content_locked) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        zel_text_item("This disc was chosen before the game started. To change it, quit and start again.");
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        return;
    }
    const char *word = content_word(m);
    // A disc number is used only when there are several discs and one is selected; 0 means leave
    // it out. For disc 2 with the word Disc and an SBI resolver the label reads "Browse For Disc 2
    // / SBI".
    const int n = m->disc_count > 1 && m->disc_selected >= 0 ? launcher_disc_number(m, m->disc_selected) : 0;
    const char *sbi = m->sbi_resolve ? " / SBI" : "";
    char work[160], label[48];
    if (n > 0)
        snprintf(work, sizeof work, "%s %s %d%s", "Browse For", word, n, sbi);
    else
        snprintf(work, sizeof work, "%s %s%s", "Browse For", word, sbi);
    zel_utf8_copy(label, sizeof label, work);
    const GameFilter f = game_filter(m);
    if (ImGui::Button(label, ImVec2(w, 34))) {
        char title[160];
        if (n > 0)
            snprintf(title, sizeof title, "Select %s %d", word, n);
        else
            snprintf(title, sizeof title, "Select %s%s", word, sbi);
        request_rom_picker(m, title, f.patterns, f.count, f.label, false);
    }
    if (!builtin_button_shown())
        return;
    wrapped_coloured(theme, 12,
                     zel_picker_native_failed ? "The desktop file picker could not run."
                                              : "No desktop file picker (zenity/kdialog) found.");
    char builtin[64];
    snprintf(work, sizeof work, "%s %s (built-in)", "Browse For", word);
    zel_utf8_copy(builtin, sizeof builtin, work);
    if (ImGui::Button(builtin, ImVec2(w, 28))) {
        char title[160];
        snprintf(title, sizeof title, "Select %s", word);
        // This path opens the built-in browser directly with its own callback, and does not go
        // through request_rom_picker and zel_picker_request as the main button does.
        ZelPickerRequest request = request_game_file(m, title, f.patterns, f.count, f.label, false);
        request.on_done = [m](const char *path) { on_game_panel_file_picked(m, path); };
        zel_builtin_picker_open(m, request);
    }
}

static void msu1_offer(LauncherModel *m, const LauncherTheme &theme, float w)
{
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour_of(theme, 3));
    ImGui::PushStyleColor(ImGuiCol_Border, colour_of(theme, 14));
    // The height of 0 together with AutoResizeY lets the box grow with its wrapped text.
    if (ImGui::BeginChild("msu1_patch_block", ImVec2(w, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        zel_text_item_coloured(theme, 14, "MSU-1 patch available");
        wrapped_coloured(theme, 12,
                         "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is never "
                         "modified)?");
        ImGui::Dummy(ImVec2(0, 8));
        // A width of -FLT_MIN stretches the button to the right edge of the box.
        if (ImGui::Button("Patch ROM", ImVec2(-FLT_MIN, 32)))
            launcher_msu1_patch_build(m);
        ImGui::Dummy(ImVec2(0, theme.metrics[0]));
        if (ImGui::Button("Skip (Play Unpatched)", ImVec2(-FLT_MIN, 32)))
            launcher_patch_skip(m);
    }
    // EndChild is due even when BeginChild returned false, so it stands outside the if, followed
    // by the pop of the two colours pushed above.
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
}

void draw_game_panel(LauncherModel *m, const LauncherTheme &theme, bool fill)
{
    if (!m)
        return;
    ImGuiChildFlags flags = ImGuiChildFlags_Border;
    // Without fill the panel is as tall as its content; with fill it takes the height its column
    // has left.
    if (!fill)
        flags |= ImGuiChildFlags_AutoResizeY;
    if (!ImGui::BeginChild("game", ImVec2(0, 0), flags)) {
        ImGui::EndChild();
        return;
    }
    const float w = ImGui::GetContentRegionAvail().x;
    const bool disc = m->profile && m->profile->disc_based == 1;
    const float reserve = game_panel_reserve(m, w);
    // The cover's height is the window's height less its padding and the reserve, at most 368.
    // With padding 8 and reserve 294, a window of 800 gives 490, cut to 368, while one of 400
    // gives 90.
    const float h = std::min(368.0f, dashboard_window_height - 2 * ImGui::GetStyle().WindowPadding.y - reserve);

    // Below 96 pixels the cover is left out altogether. For a disc that also skips disc_cover, so
    // the gallery isn't synced and its enlarged view isn't drawn in that frame.
    if (h >= 96) {
        if (disc) {
            disc_cover(m, w, h);
        } else {
            draw_cover_art(launcher_texture(ZEL_TEX_BOXART), h, w);
            ImGui::Dummy(ImVec2(0, 10));
        }
    }

    if (disc) {
        draw_disc_verification(m, theme, w);
        ImGui::Dummy(ImVec2(0, 10));
        meta_table(m, theme, false);
    } else {
        verdict(m, theme, w);
    }
    ImGui::Dummy(ImVec2(0, 12));

    browse(m, theme, w);

    if (m->bios_word && launcher_bios_missing(m)) {
        ImGui::Dummy(ImVec2(0, 10));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        char line[160];
        snprintf(line, sizeof line, "%s %s", m->bios_word, "required");
        zel_text_item_coloured(theme, 14, line);
        if (m->bios_message[0])
            zel_text_item_coloured(theme, 12, m->bios_message);
        zel_text_item_coloured(theme, 12, "Select it in Settings > System.");
        ImGui::PopTextWrapPos();
    }
    if (m->job_error[0])
        wrapped_coloured(theme, 14, m->job_error);
    if (m->msu1_prompt_open)
        msu1_offer(m, theme, w);
    // The same condition decides the reserve above: a save page or a password path is enough to
    // bring up the save row.
    if (m->save_page || password_offered(m)) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Separator, colour_of(theme, 6));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 6));
        draw_save_row(m, theme);
    }
    ImGui::EndChild();
}

void draw_game_page(LauncherModel *m, const LauncherTheme &theme)
{
    draw_game_panel(m, theme, game_panel_fill);
}

// ---------------------------------------------------------------------------
// Dashboard

static void end_transparent_child(void)
{
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// The gap is added only for a page that exists, so an absent page leaves no blank space.
static void draw_page(const LauncherPage *page, LauncherModel *m, const LauncherTheme &theme, float gap)
{
    if (!page)
        return;
    if (gap > 0)
        ImGui::Dummy(ImVec2(0, gap));
    page->draw(m, theme);
}

void draw_dashboard(LauncherModel *m, const LauncherTheme &theme, int width)
{
    // Taken before any child window is opened, because inside one GetWindowHeight would return the
    // child's height.
    dashboard_window_height = ImGui::GetWindowHeight();
    if (!m || !m->profile || !m->profile->dashboard_pages)
        return;
    const char *const *list = m->profile->dashboard_pages;
    // A page the lookup doesn't find is null, and the layouts below test for that.
    const LauncherPage *game = launcher_find_page(list, "game", m);
    const LauncherPage *controller = launcher_find_page(list, "controller", m);
    const LauncherPage *save = launcher_find_page(list, "save", m);
    const LauncherPage *tpak = launcher_find_page(list, "tpak", m);
    const LauncherPage *identity = launcher_find_page(list, "identity", m);

    // In the narrow layout the order is fixed here and not by the profile's list; drawn puts
    // spacing between pages but none before the first.
    if (width <= 819) {
        game_panel_fill = false;
        bool drawn = false;
        for (const LauncherPage *page : {game, controller, tpak, identity, save}) {
            if (!page)
                continue;
            if (drawn)
                ImGui::Spacing();
            page->draw(m, theme);
            drawn = true;
        }
        return;
    }

    const float gap = theme.metrics[2];
    if (save) {
        // Read before the left column is drawn, since afterwards the cursor has moved and the
        // height left would be smaller.
        const float remaining = ImGui::GetContentRegionAvail().y;
        const int players = launcher_player_count(m);
        game_panel_fill = false;
        begin_transparent_child("dash_l", ImGuiChildFlags_AutoResizeY, 0, ImVec2(400, 0));
        draw_page(game, m, theme, 0);
        end_transparent_child();
        if (!controller)
            return;
        ImGui::SameLine(0, gap);
        // With three or more players the right column gets a fixed height and the cards scroll in
        // a child of their own, keeping the save page below them. Of 900 pixels remaining and a
        // gap of 10, the cards get 900 - 300 - 10 = 590; in a low window they keep at least 100.
        if (players >= 3) {
            begin_transparent_child("dash_r", 0, ImGuiWindowFlags_NoScrollbar, ImVec2(0, std::max(remaining, 80.0f)));
            begin_transparent_child("dash_ctrl", 0, 0, ImVec2(0, std::max(100.0f, remaining - 300 - gap)));
            controller->draw(m, theme);
            end_transparent_child();
            draw_page(tpak, m, theme, gap);
            draw_page(identity, m, theme, gap);
            ImGui::Dummy(ImVec2(0, gap));
            save_page_compact = true;
            save->draw(m, theme);
            // Lowered at once so that a save page drawn in another layout doesn't come out
            // compact.
            save_page_compact = false;
            end_transparent_child();
        } else {
            // For one or two players the column grows with its pages, so the cards need no
            // scrolling area of their own.
            begin_transparent_child("dash_r", ImGuiChildFlags_AutoResizeY, 0, ImVec2(0, 0));
            controller->draw(m, theme);
            draw_page(tpak, m, theme, gap);
            draw_page(identity, m, theme, gap);
            draw_page(save, m, theme, gap);
            end_transparent_child();
        }
        return;
    }
    // Without a save page both columns take the full height, and the game panel is told to fill
    // its 400 pixel column.
    game_panel_fill = true;
    begin_transparent_child("dash_l", 0, 0, ImVec2(400, 0));
    draw_page(game, m, theme, 0);
    end_transparent_child();
    if (!controller)
        return;
    ImGui::SameLine(0, gap);
    begin_transparent_child("dash_r", 0, 0, ImVec2(0, 0));
    controller->draw(m, theme);
    draw_page(tpak, m, theme, gap);
    draw_page(identity, m, theme, gap);
    end_transparent_child();
}
