// One memory-card slot cell of the psx save page: the card picture, the
// slot's switch, the card's name and block count, the fifteen block squares
// and the Browse and New pickers. The cell keeps no state of its own.
#include <algorithm>
#include <cstdio>

#include "launcher_pages.h"


// Draws one memory-card cell from the model's settings and the slot's status bits.
// draw_memcard_slot places the picture on the left, the switch, name and count beside it, then the
// block squares and buttons below, positioning the upper items from the cursor saved at the start.
// It reads save_page_compact, set by the page, to choose the picture's size and the space above
// the buttons. The buttons only start a picker; the choice arrives later in a callback holding the
// model pointer and slot, so the model must outlive it.
static ImU32 colour_u32(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
}

void draw_memcard_slot(LauncherModel *m, const LauncherTheme &theme, int slot)
{
    if (!m || slot < 0 || slot > 1)
        return;
    // Both cells use the same widget labels, so the slot number keeps their ImGui IDs apart.
    ImGui::PushID(slot);
    bool enabled = m->settings.memcard_enabled[slot] != 0;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 p0 = ImGui::GetCursorPos();
    // The mask keeps the 15 block bits; 0x13 has three of them set and shows as 3 / 15.
    const int bits = launcher_memcard_status(m, slot) & 0x7FFF;
    int used = 0;
    for (int i = 0; i < 15; i++)
        used += (bits >> i) & 1;

    float h = 108, w = 97.46341f;
    if (save_page_compact) { // the dashboard's tall cell: the picture grows, the buttons sit at the bottom
        // The two factors cancel out, so the picture takes about half the cell's width: 300 by 400
        // available gives a height of 166 and a width of 150. The height stays between 92 and 200.
        h = std::clamp(std::min(avail.x * 0.5f * 1.1081081f, avail.y - 110), 92.0f, 200.0f);
        w = h * 0.902439f;
    }
    const ZelTexture card = launcher_texture(ZEL_TEX_MEMCARD);
    if (card.width > 0 && card.height > 0) {
        w = h * (float)card.width / (float)card.height;
        ImGui::Image((ImTextureID)(intptr_t)card.name, ImVec2(w, h));
    } else {
        ImGui::Dummy(ImVec2(w, h));
    }

    const float tx = p0.x + w + 14;
    ImGui::SetCursorPos(ImVec2(tx, p0.y));
    if (ImGui::Checkbox("Enabled", &enabled))
        launcher_memcard_enable_toggle(m, slot);
    ImGui::SetCursorPos(ImVec2(tx, p0.y + ImGui::GetFrameHeight() + 10));
    const char *path = m->settings.memcard_path[slot];
    const char *file = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    char name[40];
    // A path that is empty or ends in a separator leaves no file name, so slot 0 shows as Memory
    // Card 1.
    if (*file)
        zel_utf8_copy(name, sizeof name, file);
    else
        snprintf(name, sizeof name, "%s %d", "Memory Card", slot + 1);
    const float name_y = ImGui::GetCursorPosY();
    zel_text_item_coloured(theme, enabled ? 7 : 12, name);
    ImGui::SetCursorPos(ImVec2(tx, name_y + ImGui::GetTextLineHeight() + 6));
    char count[16];
    snprintf(count, sizeof count, "%d / 15", used);
    zel_text_item_coloured(theme, 12, count);

    ImGui::SetCursorPos(ImVec2(p0.x, p0.y + h + 14));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    // Fifteen squares have 14 gaps of 4 pixels, 56 in all: a width of 300 gives squares of about
    // 16.3, and from 326 up they stay at 18.
    const float side = std::min(18.0f, (avail.x - 56) / 15);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < 15; i++) {
        const ImVec2 a(origin.x + i * (side + 4), origin.y);
        const ImVec2 b(a.x + side, a.y + side);
        draw->AddRectFilled(a, b, colour_u32(theme, (bits >> i) & 1 ? 7 : 4), 3);
        draw->AddRect(a, b, colour_u32(theme, 6), 3, 0, 1);
    }
    // Draw-list shapes take no room in the layout, so this reserves it; a cell narrower than 56
    // makes side negative, hence the lower bound on the height.
    ImGui::Dummy(ImVec2(15 * side + 56, std::max(side, 0.0f)));

    const float spacer = save_page_compact ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16.0f;
    ImGui::Dummy(ImVec2(0, spacer));
    const float gap = theme.metrics[1];
    const float bw = (ImGui::GetContentRegionAvail().x - gap) / 2;
    if (ImGui::Button("Browse", ImVec2(bw, 32))) {
        std::vector<std::string> patterns = {"*.mcd", "*.mcr", "*.mc"};
        zel_pick_open_file(m, "Select memory card image", patterns, "PS1 memory card (.mcd .mcr .mc)",
                           [m, slot](const char *p) { on_memcard_picked(m, slot, p); });
    }
    ImGui::SameLine(0, gap);
    if (ImGui::Button("New", ImVec2(bw, 32))) {
        ZelPickerRequest r;
        r.mode = ZEL_PICK_SAVE;
        r.title = "Create new memory card";
        r.patterns = {"*.mcd", "*.mcr", "*.mc"};
        r.filter_label = "PS1 memory card (.mcd)";
        r.on_done = [m, slot](const char *p) { on_memcard_created(m, slot, p); };
        zel_picker_request(m, std::move(r));
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}
