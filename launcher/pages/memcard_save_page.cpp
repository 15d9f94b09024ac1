// The registry's "save" page: SAVES with the save row for a battery-save
// profile; for memory cards the slot cells and the Quick Mods cell in
// 300-pixel columns, and the button that opens the Memory Card Manager over
// a fresh service with both slots' cards opened.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "launcher_pages.h"

// Draws either a plain save row or a grid of memory-card cells, depending on the profile's save
// kind, and opens the card manager from a button above them. Pressing the button runs
// open_manager, which resets the shared card_manager, creates a service handle and tries both
// slots before it marks the manager open. The grid hands its compact choice to the slot cells
// through the global save_page_compact, which holds for a single pass over the cells.
static void open_manager(LauncherModel *m)
{
    const LauncherCardService *service = m->card_service;
    card_manager_reset();
    card_manager.service = service;
    card_manager.handle = service->create ? service->create() : nullptr;
    if (!card_manager.handle) {
        card_manager.service = nullptr;
        card_manager.error = "Cannot create card service";
        return;
    }
    // A card that fails to open stops neither the other slot nor the manager from opening.
    for (int slot = 0; slot < 2; slot++) {
        try {
            card_service_request(LAUNCHER_CARD_OPEN, slot, 0, 0, m->settings.memcard_path[slot], 0,
                                 CARD_TOKEN_CURRENT);
            card_manager.slots[slot].selected = -1;
        } catch (const std::exception &e) {
            card_manager.error = e.what();
            card_manager.status = e.what();
            CardSlotState &s = card_manager.slots[slot];
            // Opening slot 0 rebuilds both slots, so slot 1 may already carry a reason from the
            // service; the exception text fills only an empty one.
            if (s.unavailable.empty()) {
                s.unavailable = e.what();
                s.path = m->settings.memcard_path[slot];
            }
        }
    }
    card_manager.open = true;
}

static void manager_button(LauncherModel *m, const LauncherTheme &theme)
{
    const bool resumed = m->in_game != 0;
    ImGui::BeginDisabled(resumed);
    const bool pressed = ImGui::Button("Open Memory Card Manager");
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip is
    // wanted just when the button is disabled.
    if (resumed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Close the game before editing memory cards.");
    if (pressed && !card_manager.open && m->card_service && m->card_service->version == 1 && !m->in_game)
        open_manager(m);
    if (!card_manager.open && !card_manager.error.empty())
        zel_text_item_coloured(theme, 12, card_manager.error.c_str());
    ImGui::Spacing();
}

static void cell(LauncherModel *m, const LauncherTheme &theme, int i, int slots, float w, bool compact)
{
    char outer[16], inner[16];
    snprintf(outer, sizeof outer, "mcc%d", i);
    snprintf(inner, sizeof inner, "mcp%d", i);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (i >= slots) {
        ImGui::BeginChild(outer, ImVec2(w, 250));
        ImGui::BeginChild(inner, ImVec2(0, 0), ImGuiChildFlags_Border);
        draw_quick_mods(m);
    } else if (compact) {
        ImGui::BeginChild(outer, ImVec2(w, ImGui::GetContentRegionAvail().y));
        ImGui::BeginChild(inner, ImVec2(0, 0), ImGuiChildFlags_Border,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_memcard_slot(m, theme, i);
    } else {
        ImGui::BeginChild(outer, ImVec2(w, 0), ImGuiChildFlags_AutoResizeY);
        ImGui::BeginChild(inner, ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
        draw_memcard_slot(m, theme, i);
    }
    ImGui::EndChild();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void draw_save_page(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m)
        return;
    if (m->card_service && m->card_service->version == 1)
        manager_button(m, theme);
    if (!m->profile || m->profile->save_kind != 2) {
        if (ImGui::BeginChild("save", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY)) {
            page_section_title("SAVES");
            draw_save_row(m, theme);
        }
        ImGui::EndChild();
        return;
    }

    int slots = launcher_memcard_limit_clamp(m, m->profile->save_slot_count);
    // Any clamped count other than 1 becomes 2, so the slot indexes stay within 0 and 1.
    if (slots != 1)
        slots = 2;
    const int cells = slots + (m->quick_mods_offered ? 1 : 0);
    const float g = theme.metrics[1];
    const float avail = ImGui::GetContentRegionAvail().x;
    float w = 300;
    // n columns need n * 300 + (n - 1) * g pixels, hence the g added on both sides: with g = 10,
    // 610 pixels give 620 / 310 = 2 columns and 609 give 1. The minimum of 1 keeps columns above
    // zero for the modulo in the loop.
    int capacity = std::max(1, (int)std::floor((avail + g) / (300 + g)));
    if (std::min(capacity, cells) == 1 && avail < 300) {
        w = avail;
        capacity = std::max(1, (int)std::floor((avail + g) / (avail + g)));
    }
    const int columns = std::min(cells, capacity);
    const bool compact = save_page_compact && ImGui::GetContentRegionAvail().y > 180;
    save_page_compact = compact;
    for (int i = 0; i < cells; i++) {
        if (i % columns != 0)
            ImGui::SameLine(0, g);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0, g));
        cell(m, theme, i, slots, w, compact);
    }
    // The slot cells read this flag while drawing, so it is cleared after the loop and compact
    // drawing has to be asked for again before the next pass.
    save_page_compact = false;
}
