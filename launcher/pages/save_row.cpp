// The save row under the game panel (the game password with its in-place
// editor, the battery save with Import and Clear), the ROM PATCH section of
// the mods page, and the "file:" URIs that open a folder on the desktop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

namespace fs = std::filesystem;

// Draws the password and battery save rows and the ROM patch box from the model, and builds
// "file:" URIs for folders. Only the password editor keeps state between frames: this flag and the
// text buffer below, shared by whatever model is drawn, which save_row_reset clears. The other
// controls read the model each frame and call it when clicked. The URI functions stand apart from
// the drawing: folder_to_file_uri checks the folder and path_to_file_uri does the encoding.
static bool password_editing;
static char password_edit_text[128];

// Drops an edit in progress without saving it.
void save_row_reset(void)
{
    password_editing = false;
    password_edit_text[0] = 0;
}

static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// The text cut from its end at a code point with "…" appended until it
// fits the width; "…" alone when nothing does.
static void fit_right(const char *text, char *out, size_t size, float width)
{
    char kept[128];
    zel_utf8_copy(kept, sizeof kept, text);
    if (ImGui::CalcTextSize(kept).x <= width) {
        zel_utf8_copy(out, size, kept);
        return;
    }
    static const char ellipsis[] = "\xE2\x80\xA6";
    for (size_t n = strlen(kept); n > 0;) {
        // Steps back at least one byte and on to the start of a character. With "abcdé", 6 bytes
        // long, the limit 5 falls inside the last letter, so n becomes 4.
        n = zel_utf8_fit(kept, n - 1);
        // Room for the whole of kept and the ellipsis, so this snprintf does not cut the text.
        char work[sizeof kept + sizeof ellipsis];
        snprintf(work, sizeof work, "%.*s%s", (int)n, kept, ellipsis);
        if (n > 0 && ImGui::CalcTextSize(work).x <= width) {
            zel_utf8_copy(out, size, work);
            return;
        }
    }
    zel_utf8_copy(out, size, ellipsis);
}

static bool has_text(const char *text)
{
    return text && *text;
}

// Shows either the editor or the stored value with an Edit button, chosen by password_editing. The
// editor works on its own copy of the text, so Cancel leaves the model untouched.
static void password_row(LauncherModel *m, const LauncherTheme &theme)
{
    const char *title = has_text(m->password_label) ? m->password_label : "Password";
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, title);
    ImGui::SameLine(0, theme.metrics[3]);
    if (password_editing) {
        // Leaves room for two buttons of 84 and the gaps before them; the field itself stays at
        // least 80 wide.
        const float w = std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * theme.metrics[1]);
        ImGui::SetNextItemWidth(w);
        ImGui::InputText("##pwedit", password_edit_text, sizeof password_edit_text);
        ImGui::SameLine(0, theme.metrics[1]);
        if (ImGui::Button("Save", ImVec2(84, 30))) {
            launcher_password_save(m, password_edit_text);
            password_editing = false;
        }
        ImGui::SameLine(0, theme.metrics[1]);
        if (ImGui::Button("Cancel", ImVec2(84, 30)))
            password_editing = false;
        return;
    }
    // Measured before the value is drawn, while the cursor still marks the start of the free
    // space. The button below is placed 84 left of this edge, or after the text when that reaches
    // further.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    if (m->password_text[0])
        zel_text_item(m->password_text);
    else
        zel_text_item_coloured(theme, 12, "(Not set)");
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - 84));
    if (ImGui::Button("Edit", ImVec2(84, 30))) {
        zel_utf8_copy(password_edit_text, sizeof password_edit_text, m->password_text);
        password_editing = true;
    }
}

static void battery_row(LauncherModel *m, const LauncherTheme &theme)
{
    const char *path = zel_text_or_empty(m->battery_save_path);
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // A save counts as present only if its path ends in a name and the file opens. This is tested
    // each time the row is drawn, so the row follows an import or a deletion.
    const bool present = *name && launcher_file_opens(path);

    const float row_x = ImGui::GetCursorPosX();
    const float right = row_x + ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, "Save");
    ImGui::SameLine();
    ImGui::SetCursorPosX(row_x + 76);
    if (!present) {
        zel_text_item_coloured(theme, 12, "no save yet");
    } else {
        // What remains after both buttons with their gap and a margin. With 400 available and
        // metrics of 8 and 12, the name gets 400 - 176 - 12 = 212.
        const float space = ImGui::GetContentRegionAvail().x - (168 + theme.metrics[1]) - theme.metrics[2];
        char shown[128 + 4];
        fit_right(name, shown, sizeof shown, space);
        zel_text_item(shown);
    }
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - (168 + theme.metrics[1])));
    if (ImGui::Button("Import", ImVec2(84, 30))) {
        std::vector<std::string> patterns = {"*.srm", "*.sav"};
        zel_pick_open_file(m, "Import SRAM save", patterns, "Battery save (.srm .sav)",
                           [m](const char *p) { on_save_import_picked(m, p); });
    }
    ImGui::SameLine(0, theme.metrics[1]);
    // Import stays available without a save; only Clear needs one.
    ImGui::BeginDisabled(!present);
    if (ImGui::Button("Clear", ImVec2(84, 30)))
        launcher_save_delete(m);
    ImGui::EndDisabled();
}

void draw_save_row(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    const bool password = has_text(m->password_path) || has_text(m->password_record_path);
    if (password) {
        password_row(m, theme);
        // A game with a password gets the battery row only if save_page is set. Without a password
        // the battery row is drawn regardless.
        if (!m->save_page)
            return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    battery_row(m, theme);
}

// ---------------------------------------------------------------------------
// ROM PATCH

void draw_rom_patch(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m || !m->patch_offered)
        return;
    if (ImGui::BeginChild("##rom_patch", ImVec2(0, 170), ImGuiChildFlags_Border)) {
        page_section_title("ROM PATCH");
        // The checkbox changes this local copy only. The model is changed by the toggle call, and
        // the next frame reads the result back.
        bool on = m->settings.patch_enabled != 0;
        if (ImGui::Checkbox("Enable ROM patch", &on))
            launcher_patch_enable_toggle(m);
        ImGui::SameLine();
        // Pushes the buttons to the right edge: 95 and 70 are their widths and 8 the gap. In a
        // narrow box the shift stops at zero.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 95 - 70 - 8));
        if (ImGui::Button("Browse...", ImVec2(95, 28))) {
            std::vector<std::string> patterns = {"*.ips", "*.ips32", "*.bps"};
            zel_pick_open_file(m, "Select ROM patch", patterns, "ROM patches",
                               [m](const char *p) { on_rom_patch_picked(m, p); });
        }
        ImGui::SameLine(0, 8);
        const char *path = m->settings.patch_path;
        ImGui::BeginDisabled(!path[0]);
        if (ImGui::Button("Clear", ImVec2(70, 28)))
            launcher_patch_clear(m);
        ImGui::EndDisabled();
        char shown[384];
        ellipsize_left(path[0] ? path : "No patch selected", shown, sizeof shown, ImGui::GetContentRegionAvail().x);
        zel_text_item_coloured(theme, 12, shown);
        if (path[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("%s", path);
        if (m->patch_status[0]) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, 7));
            // Zero makes the text wrap at the right edge of the content region.
            ImGui::PushTextWrapPos(0);
            zel_text_item(m->patch_status);
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
        }
    }
    // ImGui requires EndChild even when BeginChild returned false, so it stays outside the block.
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------
// file: URIs

static bool uri_plain(unsigned char c)
{
    // These bytes stand for themselves in a URI path. The unsigned parameter keeps bytes from 0x80
    // up out of the ranges, so UTF-8 text gets percent-encoded byte by byte.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == '_' || c == '~';
}

void path_to_file_uri(const char *path, std::string *uri)
{
    if (!uri)
        return;
    const std::string p = fs::path(zel_text_or_empty(path)).lexically_normal().generic_string();
    if (p.rfind("//", 0) == 0)
        *uri = "file:";
    else if (p.rfind("/", 0) == 0)
        *uri = "file://";
    else
        *uri = "file:///";
    for (size_t i = 0; i < p.size(); i++) {
        const unsigned char c = (unsigned char)p[i];
        // A colon stays plain only as part of a drive prefix, the second character with a slash
        // after it; elsewhere it becomes %3A.
        if (uri_plain(c) || (c == ':' && i == 1 && p.size() > 2 && p[2] == '/')) {
            uri->push_back((char)c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri->append(hex);
        }
    }
}

// Returns true with the URI filled in, or false with an empty URI and a message in error. Either
// output may be null: a local string then takes its place, so the rest of the function can write
// without testing.
bool folder_to_file_uri(const char *folder, std::string *uri, std::string *error)
{
    std::string scratch_uri, scratch_error;
    if (!uri)
        uri = &scratch_uri;
    if (!error)
        error = &scratch_error;
    uri->clear();
    error->clear();
    if (!folder || !*folder) {
        *error = "No folder selected.";
        return false;
    }
    try {
        std::error_code ec;
        // A relative folder is resolved against the current directory, since the URI needs a full
        // path.
        const fs::path absolute = fs::absolute(fs::path(folder), ec);
        if (ec) {
            *error = ec.message();
            return false;
        }
        const fs::file_status st = fs::status(absolute, ec);
        if (st.type() == fs::file_type::directory) {
            path_to_file_uri(absolute.c_str(), uri);
            return true;
        }
        // A folder that was not found may also set ec, so it is excluded here and gets the plainer
        // message below. Other failures, such as a denied permission, report the system's text.
        if (ec && st.type() != fs::file_type::not_found) {
            *error = ec.message();
            return false;
        }
        *error = "The selected folder does not exist.";
        return false;
    } catch (const fs::filesystem_error &e) {
        *error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}
