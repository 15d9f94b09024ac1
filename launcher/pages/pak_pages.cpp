// The Transfer Pak pages: the pak kind combo of a controller port, one
// port's section with its kind's body, and the dashboard's "tpak" page that
// lays the sections out in columns. Every change goes through the model's
// pak accessors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher_pages.h"

// Maps each port to one of two pak kinds and draws whatever that kind's body function supplies.
// The table index is the kind number: port_kind turns the model's present flag into 0 or 1, and a
// null body means there is nothing to draw. The page gathers the ports that have a body, asks
// pak_columns for a layout and draws one section per port. Nothing is kept here between frames, so
// a change made through the model shows up the next time the port is read.
const LauncherPakKind launcher_pak_kinds[2] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
};

static const LauncherPakKind &port_kind(const LauncherModel *m, int port)
{
    return launcher_pak_kinds[launcher_pak_present(m, port) ? 1 : 0];
}

// Accepts any number; values outside the table count as having no body.
int pak_kind_has_body(int kind)
{
    return kind >= 0 && kind < 2 && launcher_pak_kinds[kind].body != nullptr;
}

void draw_pak_body(LauncherModel *m, const LauncherTheme &theme, int port)
{
    const LauncherPakKind &kind = port_kind(m, port);
    if (kind.body)
        kind.body(m, theme, port);
}

void draw_pak_kind_combo(LauncherModel *m, int port, float width)
{
    const bool present = launcher_pak_present(m, port) != 0;
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (page_combo_begin("##pakkind", present ? "Transfer Pak" : "None")) {
        // The model call used here is a toggle, so it runs only when the choice differs from the
        // present state. Picking the entry that is already selected would otherwise flip it.
        if (ImGui::Selectable("None", !present) && present)
            launcher_pak_toggle(m, port);
        if (ImGui::Selectable("Transfer Pak", present) && !present)
            launcher_pak_toggle(m, port);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// Nests a bordered child inside a transparent one, both growing with their content. The closing
// PopStyleColor pairs with a colour that begin_transparent_child leaves pushed, so the two have to
// stay together.
void draw_pak_section(LauncherModel *m, const LauncherTheme &theme, int port, float width)
{
    const LauncherPakKind &kind = port_kind(m, port);
    char id[16];
    snprintf(id, sizeof id, "pk%d", port);
    begin_transparent_child(id, ImGuiChildFlags_AutoResizeY, 0, ImVec2(width, 0));
    snprintf(id, sizeof id, "pak%d", port);
    ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY, 0);
    ImGui::PushID(port);
    char title[64];
    snprintf(title, sizeof title, "%s %d - %s", "PLAYER", port + 1, kind.label);
    // Raises ASCII letters only and leaves the other bytes alone. Port 0 with a pak gives "PLAYER
    // 1 - TRANSFER PAK".
    for (char *c = title; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = (char)(*c - 'a' + 'A');
    page_section_title(title);
    if (kind.body)
        kind.body(m, theme, port);
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Finds how many sections of at least 300 fit side by side, never more than there are sections and
// never fewer than one. Width 940 with gap 20 gives 960 / 320 = 3 columns; three sections are then
// (940 - 40) / 3 = 300 wide, while two would take 460 each. A null section_width is allowed.
int pak_columns(float width, float gap, int sections, float *section_width)
{
    int c = (int)std::floor((width + gap) / (300 + gap));
    c = std::max(1, std::min(c, std::max(1, sections)));
    float w = (width - (float)(c - 1) * gap) / (float)c;
    if (w < 1)
        w = width;
    if (section_width)
        *section_width = w;
    return c;
}

void draw_tpak_page(LauncherModel *m, const LauncherTheme &theme)
{
    const int n = launcher_pak_port_count(m);
    if (n < 1)
        return;
    int ports[4];
    int count = 0;
    // Stops at four entries, the size of the array, however many ports the model reports.
    for (int p = 0; p < n && count < 4; p++)
        if (port_kind(m, p).body)
            ports[count++] = p;
    if (count == 0)
        return;
    const float gap = theme.metrics[2];
    float w = 0;
    const int c = pak_columns(ImGui::GetContentRegionAvail().x, gap, count, &w);
    for (int i = 0; i < count; i++) {
        // Starts a new row at every multiple of c. With three sections in two columns, sections 0
        // and 1 share a row and section 2 follows below a gap.
        if (i % c != 0)
            ImGui::SameLine(0, gap);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0, gap));
        draw_pak_section(m, theme, ports[i], w);
    }
}

// Cuts after whichever separator comes last, so mixed paths work: "roms\gb/a.gb" gives "a.gb". A
// path without separators comes back whole, and the result points into the argument.
static const char *last_component(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *back = strrchr(path, '\\');
    const char *cut = slash > back ? slash : back;
    return cut ? cut + 1 : path;
}

// Returns 0 for a bad port, no cartridge, no valid info or a status outside 1 to 4. The caller
// adds the result to ZEL_TEX_CART_EMPTY, so the four status textures must directly follow that
// one.
int pak_status_icon(const LauncherModel *m, int port)
{
    if (!m || port < 0 || port >= LAUNCHER_PAK_PORTS || !m->settings.pak_cart_path[port][0] || !m->pak_info_valid[port])
        return 0;
    const int status = m->pak_infos[port].status;
    return status >= 1 && status <= 4 ? status : 0;
}

static void text_at(const LauncherTheme &theme, int colour, const char *text, float width)
{
    char shown[256];
    ellipsize_left(text, shown, sizeof shown, width);
    zel_text_item_coloured(theme, colour, shown);
}

void pak_body_transfer(LauncherModel *m, const LauncherTheme &theme, int port)
{
    if (!m || port < 0 || port >= LAUNCHER_PAK_PORTS)
        return;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float card = avail > 420 ? 420 : avail;
    // The picture takes the left 100, the text and buttons the rest. 500 available gives a card of
    // 420 and a column of 320; 300 gives 300 and 200; the column does not go below 80.
    const float column = avail > 420 ? 320 : std::max(80.0f, avail - 100);
    const ImVec2 top = ImGui::GetCursorPos();
    const float x = top.x + 100;
    const char *cart = m->settings.pak_cart_path[port];
    const bool has_cart = cart[0] != 0;
    const bool valid = m->pak_info_valid[port] != 0;
    const LauncherPakInfo &info = m->pak_infos[port];

    draw_fitted_image(launcher_texture(ZEL_TEX_TPAK_EMPTY), 88, 112);

    ImGui::SetCursorPos(ImVec2(x, top.y));
    draw_fitted_image(launcher_texture(ZEL_TEX_CART_EMPTY + pak_status_icon(m, port)), 28, 28);

    const float text_width = column - 32;
    ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2));
    if (has_cart) {
        // Falls back to the file name while the cartridge info is not valid or has no title.
        text_at(theme, 11, valid && info.title[0] ? info.title : last_component(cart), text_width);
    } else {
        text_at(theme, 12, "Empty", text_width);
    }
    ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2 + ImGui::GetTextLineHeight() + 4));
    if (has_cart) {
        char line[160];
        if (!valid || !info.save_name[0])
            snprintf(line, sizeof line, "%s", "No save data");
        else if (info.cart_id[0])
            snprintf(line, sizeof line, "%.63s  \xC2\xB7  ID %.15s", info.save_name, info.cart_id);
        else
            snprintf(line, sizeof line, "%.63s", info.save_name);
        text_at(theme, 12, line, text_width);
    } else {
        text_at(theme, 12, "No cartridge", text_width);
    }

    ImGui::SetCursorPos(ImVec2(x, top.y + 48));
    if (ImGui::Button(has_cart ? "Change cartridge..." : "Insert cartridge...", ImVec2(column, 28))) {
        std::vector<std::string> patterns = {"*.gb", "*.gbc"};
        // The callback holds its own copies of m and port, so it does not depend on this frame's
        // locals. The model has to outlive the picker.
        zel_pick_open_file(m, "Select Game Boy cartridge", patterns, "Game Boy cartridge (.gb .gbc)",
                           [m, port](const char *path) { on_pak_cart_picked(m, port, path); });
    }
    if (!has_cart) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + 112 + 10));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x, top.y + 80));
    // has_cart was read at the top, so the battery save controls below are still drawn for the
    // rest of the frame in which the cartridge is removed.
    if (ImGui::Button("Remove", ImVec2(column, 26))) {
        launcher_pak_remove(m, port);
        // The port keeps its Transfer Pak, now without a cartridge.
        if (!launcher_pak_present(m, port))
            launcher_pak_toggle(m, port);
    }

    ImGui::SetCursorPos(ImVec2(top.x, top.y + 112 + 10));
    zel_text_item_coloured(theme, 12, "Battery save");
    const char *save = m->settings.pak_save_path[port];
    char shown[160];
    ellipsize_left(save[0] ? last_component(save) : "Default (runtime chooses)", shown, sizeof shown, card);
    zel_text_item(shown);
    const float gap = theme.metrics[1];
    const float half = (card - gap) / 2;
    if (ImGui::Button("Browse save...", ImVec2(half, 26))) {
        std::vector<std::string> patterns = {"*.srm"};
        zel_pick_open_file(m, "Select battery save", patterns, "Game Boy battery save (.srm)",
                           [m, port](const char *path) { on_pak_save_picked(m, port, path); });
    }
    ImGui::SameLine(0, gap);
    if (ImGui::Button("Use default", ImVec2(half, 26)))
        launcher_pak_save_set(m, port, "");
}
