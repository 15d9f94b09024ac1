// The Memory Card Manager: both cards side by side as the service's drafts,
// with their actions, the saves tables (drag a save onto the other card to
// copy it), the backup folders, and the confirmation dialogs. Texts read
// from a card (titles, file names, reasons) are drawn as data, never as
// formats.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher_pages.h"

namespace
{
// Colours of the status line in draw_card_pane, picked by valid_card.
const ImVec4 VALID_GREEN(0.35f, 0.85f, 0.55f, 1.0f);
const ImVec4 DAMAGED_RED(1.0f, 0.4f, 0.35f, 1.0f);

// The index is tested against the current list because selected is only a stored number, with -1
// for none, and a rebuilt slot may hold fewer saves than before.
bool has_selection(const CardSlotState &s)
{
    return s.selected >= 0 && s.selected < (int)s.saves.size();
}

// Gates every change to a draft. It ignores writable, which concerns the disk file: a draft of a
// read-only card can still be edited and written with Save Card As.
bool editable(const CardSlotState &s)
{
    return s.loaded && s.valid_structure;
}

// Slots count from 0 while the labels count from 1, so slot 0 names Card 2 as its target and slot
// 1 names Card 1.
const char *copy_label(int slot)
{
    return slot == 0 ? "Copy to Card 2" : "Copy to Card 1";
}

// Runs an action whose refusal belongs in the status line.
template <typename F> void guarded(F &&f)
{
    // Only types derived from std::exception are caught; the action stops at the throw, so steps
    // after a refused request inside f do not run.
    try {
        f();
    } catch (const std::exception &e) {
        card_manager.status = e.what();
    }
}

// Draws the text on one line cut to the space left in the current cell or window, with the whole
// text as a tooltip when it was shortened.
void text_fit(const std::string &text, bool dimmed = false)
{
    const std::string shown = ellipsize_text(text.c_str(), ImGui::GetContentRegionAvail().x);
    if (dimmed)
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    zel_text_item(shown.c_str());
    if (dimmed)
        ImGui::PopStyleColor();
    // The hover test refers to the last item, so nothing may be drawn between the text and this
    // line. The colour is popped first so that a dimmed text still gets a tooltip in the normal
    // colour.
    if (shown != text && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", text.c_str());
}

// Deletes nothing itself: it fills delete_confirm, and dialogs() sends the request once the user
// agrees. Title and file name are copied so the prompt keeps showing the save it was opened for
// even if the list is rebuilt meanwhile.
void record_delete(int slot, int index)
{
    const CardSlotState &s = card_manager.slots[slot];
    if (index < 0 || index >= (int)s.saves.size())
        return;
    auto &d = card_manager.delete_confirm;
    d.requested = true;
    // Cleared so that dialogs() opens the popup for this request; it sets the flag again after
    // opening it once.
    d.popup_opened = false;
    d.slot = slot;
    d.index = (uint64_t)index;
    // The token ties the index to this state of the draft; dialogs() refuses the delete when the
    // slot's token has changed since.
    d.token = s.token;
    d.title = s.saves[index].title;
    d.file_name = s.saves[index].file_name;
}

// Stores the slot only. The dialog reads that slot's selection on each frame, so callers select
// the save first.
void open_details(int slot)
{
    card_manager.details_open = true;
    card_manager.details_slot = slot;
}

// True when the button still fits on the current line, so the caller breaks the line on false. The
// cursor must already stand where the button would begin, after SameLine.
bool wrap_button(const char *label, float right_edge)
{
    const ImGuiStyle &style = ImGui::GetStyle();
    const float w = ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x;
    return ImGui::GetCursorScreenPos().x + w <= right_edge;
}

// Buttons of one row that wrap to a new line when the next does not fit.
struct ButtonRow {
    // True until the first button is drawn; that one has no predecessor to share a line with.
    bool first = true;
    // Right edge in screen coordinates, fixed at construction. A ButtonRow must therefore be
    // created with the cursor at the start of its row.
    float right;
    ButtonRow() : right(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}
    bool button(const char *label, bool enabled)
    {
        if (!first) {
            // SameLine comes first because the fit is measured from the cursor behind the previous
            // button. When the next one does not fit, NewLine moves the cursor back to the left on
            // the following line.
            ImGui::SameLine();
            if (!wrap_button(label, right))
                ImGui::NewLine();
        }
        first = false;
        const ImGuiStyle &style = ImGui::GetStyle();
        // A button wider than a whole line is narrowed to the space left. The lower bound of 1
        // below matters because ImGui reads a width of 0 as automatic and a negative one as
        // measured from the right edge.
        const float w = std::min(ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x,
                                 ImGui::GetContentRegionAvail().x);
        ImGui::BeginDisabled(!enabled);
        const bool pressed = ImGui::Button(label, ImVec2(std::max(w, 1.0f), 0));
        ImGui::EndDisabled();
        return pressed;
    }
};

// Draws an open circle with an arrow head over the leading spaces of the "   Refresh" label. It
// only adds shapes to the draw list and no item, so the caller can still query the button as the
// last item afterwards.
void refresh_icon(ImVec2 button_min, float height)
{
    const float font = ImGui::GetFontSize();
    const float r = 0.27f * font;
    const ImVec2 c(button_min.x + ImGui::GetStyle().FramePadding.x + r + 1, button_min.y + height * 0.5f);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    // The arc runs from -2.1 to 2.5 radians, about 264 degrees, leaving a gap on the left. The
    // arrow head sits at its 2.5 end, whose position is computed below from the same angle.
    draw->PathArcTo(c, r, -2.1f, 2.5f, 16);
    draw->PathStroke(col, 0, 1.5f);
    const ImVec2 tip(c.x + r * cosf(2.5f), c.y + r * sinf(2.5f));
    // Half the arrow's size, in proportion to the font: at 16 pixels a is 2.8 and the radius r is
    // 4.32.
    const float a = 0.35f * font * 0.5f;
    draw->AddTriangleFilled(ImVec2(tip.x - a, tip.y - a), ImVec2(tip.x + a, tip.y - a * 0.2f), ImVec2(tip.x, tip.y + a),
                            col);
}

// Paints the save's icon as filled squares, two pixels for each icon pixel, so no texture has to
// be created or freed. Every frame must hold 16 x 16 x 4 = 1024 bytes, since the loops index it
// without a size test.
void draw_icon(const CardSaveState &save)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, ImVec2(p.x + 32, p.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4);
    // Without frames only the background is drawn; this test also keeps the modulo below from
    // dividing by zero.
    if (!save.icons.empty()) {
        const double period = save.icons.size() == 2 ? 0.32 : 0.22;
        // The frame follows from the clock alone, so no animation state is kept. With three frames
        // at time 1.0, 1.0 / 0.22 floors to 4, and 4 % 3 shows frame 1.
        const size_t frame = (size_t)std::floor(ImGui::GetTime() / period) % save.icons.size();
        const std::vector<uint8_t> &px = save.icons[frame];
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                const uint8_t *c = &px[(y * 16 + x) * 4];
                if (c[3] == 0)
                    continue;
                const ImVec2 a(p.x + x * 2, p.y + y * 2);
                draw->AddRectFilled(a, ImVec2(a.x + 2, a.y + 2), IM_COL32(c[0], c[1], c[2], c[3]));
            }
        }
    }
    // Draw-list shapes take no layout space, so this reserves the icon's 32 x 32 pixels.
    ImGui::Dummy(ImVec2(32, 32));
}

// One row per save. A selectable across all columns takes clicks, drags and the context menu, and
// the icon and texts are then drawn over it.
void saves_table(int slot)
{
    CardSlotState &s = card_manager.slots[slot];
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    // EndTable may be called only when BeginTable returned true, hence the early return. The
    // height is held to at least 1 because 0 would mean automatic sizing.
    if (!ImGui::BeginTable("saves", 3, flags, ImVec2(0, std::max(1.0f, ImGui::GetContentRegionAvail().y))))
        return;
    // Keeps the header row in view while the saves scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Icon", ImGuiTableColumnFlags_WidthFixed, 38);
    ImGui::TableSetupColumn("Save / PS1 file", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Blocks", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Blocks").x);
    ImGui::TableHeadersRow();
    // Tall enough for the 32 pixel icon and for the title and file name below each other,
    // whichever needs more.
    const float row_h = std::max(36.0f, 2 * ImGui::GetTextLineHeightWithSpacing());
    for (int i = 0; i < (int)s.saves.size(); i++) {
        const CardSaveState &save = s.saves[i];
        // Every row uses the same ids, such as "##save"; the row index keeps them apart.
        ImGui::PushID(i);
        ImGui::TableNextRow(0, row_h);
        ImGui::TableSetColumnIndex(0);
        // Remembered so that the cell's content can return to the top left of the selectable.
        const ImVec2 start = ImGui::GetCursorPos();
        if (ImGui::Selectable("##save", s.selected == i,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                              ImVec2(0, row_h)))
            s.selected = i;
        // A drag source attaches to the last item, so this must follow the selectable. Cards that
        // are not editable offer no drag.
        if (editable(s) && ImGui::BeginDragDropSource()) {
            CardDragPayload payload{};
            payload.slot = slot;
            payload.index = (uint64_t)i;
            // The token travels with the index, so the copy request made on drop names the draft
            // state the drag began with. ImGui keeps its own copy of the payload, so a local
            // variable is enough.
            payload.token = s.token;
            ImGui::SetDragDropPayload("PS1_CARD_SAVE", &payload, sizeof payload);
            ImGui::Text("Copy %zu block(s)", (size_t)save.blocks);
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginPopupContextItem("save_actions")) {
            // Copy, export and details work on the slot's selection, not on a row index, so the
            // row clicked must become the selection before any of them runs.
            s.selected = i;
            if (ImGui::MenuItem(copy_label(slot)))
                card_manager.copy_selected(slot);
            if (ImGui::MenuItem("Export"))
                guarded([&] { card_manager.request_export(slot); });
            if (ImGui::MenuItem("Delete from draft"))
                record_delete(slot, i);
            if (ImGui::MenuItem("Details"))
                open_details(slot);
            ImGui::EndPopup();
        }
        ImGui::SetCursorPos(start);
        draw_icon(save);
        ImGui::TableSetColumnIndex(1);
        text_fit(save.title);
        text_fit(save.file_name, true);
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", (int)save.blocks);
        ImGui::PopID();
    }
    ImGui::EndTable();
}
} // namespace

// Text that fits comes back unchanged. Otherwise it drops one code point at a time from the end
// and measures again, so the cost grows with the number of characters removed. "..." alone comes
// back when no character fits beside it, even if width is smaller than the dots.
std::string ellipsize_text(const char *text, float width)
{
    text = zel_text_or_empty(text);
    if (ImGui::CalcTextSize(text).x <= width)
        return text;
    size_t n = strlen(text);
    while (n > 0) {
        // Asking for at most n - 1 bytes steps back to the previous code point boundary: from the
        // end of "aé", 3 bytes long, n becomes 1 and never 2, which would split the é.
        n = zel_utf8_fit(text, n - 1);
        std::string cut(text, n);
        cut += "...";
        if (n > 0 && ImGui::CalcTextSize(cut.c_str()).x <= width)
            return cut;
    }
    return "...";
}

// True means the payload was recognised, not that the copy succeeded: a refusal by the service
// also returns true and leaves its reason in the status line.
bool card_manager_drop(int slot, const void *data, size_t size)
{
    if (!data || size != sizeof(CardDragPayload))
        return false;
    // Copied out bytewise because data is an untyped pointer with no promise of the struct's
    // alignment.
    CardDragPayload p;
    memcpy(&p, data, sizeof p);
    // The source slot is tested here before it is used in a request.
    if (p.slot < 0 || p.slot > 1)
        return false;
    try {
        card_service_request(LAUNCHER_CARD_COPY, p.slot, p.index, slot, "", 0, p.token);
        card_manager.status = "Save copied to the other card draft. Use Save Card to write it.";
    } catch (const std::exception &e) {
        card_manager.status = e.what();
    }
    return true;
}

// Draws one card as a scrolling body above a block of action buttons. The number of button rows is
// worked out first, because the body must know how much height to leave. Buttons act on the slot's
// draft or record a request that dialogs() finishes.
void draw_card_pane(int slot, ImVec2 size)
{
    CardSlotState &s = card_manager.slots[slot];
    // Both panes use the same child, table and button ids; the slot number keeps them apart.
    ImGui::PushID(slot);
    ImGui::BeginChild("card_pane", size, ImGuiChildFlags_Border, ImGuiWindowFlags_NoScrollbar);
    const ImGuiStyle &style = ImGui::GetStyle();

    // 1. How many rows the bottom actions need.
    const char *actions[] = {copy_label(slot), "Export", "Import", "Delete", "Details"};
    const float pane_w = ImGui::GetContentRegionAvail().x;
    int rows = 1;
    float x = 0;
    // Lays the labels out on paper. With a pane of 200, spacing 8 and widths 120, 60, 60, 60, 60,
    // the first two reach 188, the third would reach 256 and starts row 2, which ends at 196,
    // giving 2 rows.
    for (const char *label : actions) {
        const float w = ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x;
        if (x > 0 && x + style.ItemSpacing.x + w > pane_w) {
            rows++;
            x = w;
        } else {
            x += (x > 0 ? style.ItemSpacing.x : 0) + w;
        }
    }
    const float actions_h = rows * ImGui::GetFrameHeightWithSpacing() + 2 * style.WindowPadding.y;

    // 2. The body.
    ImGui::BeginChild("card_body", ImVec2(0, std::max(1.0f, ImGui::GetContentRegionAvail().y - actions_h)));
    char title[64];
    snprintf(title, sizeof title, "Memory Card %d%s", slot + 1, s.dirty ? "  * Unsaved changes" : "");
    zel_text_item(title);
    if (s.path.empty())
        zel_text_item("No card selected");
    else
        text_fit(s.path);

    ButtonRow top;
    if (top.button("Open Card", true))
        guarded([&] { card_manager.request_open(slot); });
    // The leading spaces leave room for the icon that refresh_icon paints over the button.
    if (top.button("   Refresh", true)) {
        card_manager.pending.kind = CARD_PENDING_REFRESH;
        card_manager.pending.slot = slot;
        card_manager.pending.path = s.path;
        card_manager.pending.then = nullptr;
        // A clean draft is read again at once. With unsaved changes the action stays pending, and
        // dialogs() asks what to do with them.
        if (!s.dirty)
            card_manager_run_pending();
    }
    // Must come directly after the button, whose rectangle it reads as the last item; the tooltip
    // test below relies on the same item.
    refresh_icon(ImGui::GetItemRectMin(), ImGui::GetItemRectSize().y);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Read the card again. No backup is created.");
    if (top.button("Save Card", s.loaded && s.valid_structure && s.writable && s.dirty)) {
        auto &c = card_manager.save_confirm;
        c.requested = true;
        c.popup_opened = false;
        c.slot = slot;
        // Remembers which draft the user agreed to save; dialogs() refuses when the token differs
        // by the time Save is pressed.
        c.token = s.token;
        // An empty target stands for the card's own file, so a target left from an earlier request
        // must not survive.
        c.target.clear();
    }
    // Needs neither writable nor dirty, unlike Save Card: this is the way to write a draft whose
    // own file is read-only.
    if (top.button("Save Card As", s.loaded && s.valid_structure))
        guarded([&] { card_manager.request_save(slot); });

    // A reason for being unavailable takes the place of the card's state; a slot with neither a
    // reason nor a loaded card shows no line here.
    if (!s.unavailable.empty()) {
        ImGui::TextWrapped("Unavailable: %s", s.unavailable.c_str());
    } else if (s.loaded) {
        ImGui::PushStyleColor(ImGuiCol_Text, s.valid_card ? VALID_GREEN : DAMAGED_RED);
        ImGui::Text("%s | %d / 15 blocks free", s.valid_card ? "Valid card" : "Damaged card", s.free_blocks);
        ImGui::PopStyleColor();
        if (!s.writable)
            ImGui::TextDisabled("%s", "Disk file is read-only: use Save Card As.");
    }

    // Block strip.
    const float side = std::clamp(std::min(22.0f, (ImGui::GetContentRegionAvail().x - 42) / 15), 2.0f, 22.0f);
    const ImVec2 strip = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < 15; i++) {
        const ImVec2 a(strip.x + i * (side + 3), strip.y);
        const ImVec2 b(a.x + side, a.y + side);
        draw->AddRectFilled(a, b, ImGui::GetColorU32(s.used[i] ? ImGuiCol_ButtonActive : ImGuiCol_FrameBg), 2);
        // The rectangle test knows nothing of windows lying on top, so the window must be hovered
        // too, or a tooltip would show through an open dialog.
        if (ImGui::IsMouseHoveringRect(a, b) && ImGui::IsWindowHovered())
            ImGui::SetTooltip("Block %d: %s", i + 1, s.used[i] ? "Used" : "Free / deleted");
    }
    ImGui::Dummy(ImVec2(15 * (side + 3), side));

    if (s.loaded && s.saves.empty())
        zel_text_item("No saves. Drop a save from the other card here.");
    else if (!s.saves.empty())
        saves_table(slot);
    ImGui::EndChild();
    // After EndChild the whole body counts as the last item, so a save can be dropped anywhere on
    // it, including an empty card.
    if (editable(s) && ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload("PS1_CARD_SAVE"))
            card_manager_drop(slot, p->Data, (size_t)p->DataSize);
        ImGui::EndDragDropTarget();
    }

    // The bottom actions.
    const bool selected = has_selection(s);
    ButtonRow bottom;
    if (bottom.button("Export", selected && editable(s)))
        guarded([&] { card_manager.request_export(slot); });
    if (bottom.button("Import", editable(s)))
        guarded([&] { card_manager.request_import(slot); });
    if (bottom.button(copy_label(slot), selected && editable(s)))
        card_manager.copy_selected(slot);
    if (bottom.button("Delete", selected && editable(s)))
        record_delete(slot, s.selected);
    if (bottom.button("Details", selected))
        open_details(slot);

    ImGui::EndChild();
    ImGui::PopID();
}

// Draws the manager as a modal popup for as long as open is set. The order is backup folders, both
// panes, status line, then the dialogs, which are begun inside this popup so that they stack on
// top of it.
void card_manager_ui::draw(LauncherModel *model)
{
    if (!open)
        return;
    const char *name = "Memory Card Manager";
    // open is the lasting state and the popup follows it: if ImGui has closed the popup while open
    // is still set, it is opened again here.
    if (!ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    // Scale relative to a 16 pixel font: at 24 pixels u is 1.5 and the minimum size grows from 620
    // x 330 to 930 x 495. Each bound is also limited by the work area, so the minimum cannot
    // exceed the maximum.
    const float u = ImGui::GetFontSize() / 16;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const float W = vp->WorkSize.x - 24, H = vp->WorkSize.y - 24;
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(W, 620 * u), std::min(H, 330 * u)), ImVec2(W, H));
    ImGui::SetNextWindowSize(ImVec2(std::min(W, 1280 * u), std::min(H, 840 * u)), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(vp->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool keep = true;
    if (!ImGui::BeginPopupModal(name, &keep, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar)) {
        // A false return with keep still true only means there is nothing to draw. With keep false
        // the user pressed the title bar's close button, which becomes a pending close instead of
        // clearing open directly. No EndPopup belongs to a false return.
        if (keep)
            return;
        pending.kind = CARD_PENDING_CLOSE;
        pending.slot = 0;
        pending.then = nullptr;
        card_manager_run_pending();
        return;
    }
    ImGui::TextWrapped("Drag or copy saves between card drafts. Disk files change only when you choose Save Card.");
    if (ImGui::CollapsingHeader("Backup locations (required before Save)")) {
        ImGui::TextWrapped("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                           "Existing backup versions are verified and reused.");
        for (int i = 0; i < 2; i++) {
            ImGui::PushID(i);
            // The service, and its backup_folder function, may be null; both cases show "Not
            // configured".
            const char *folder = service && service->backup_folder ? service->backup_folder(handle, i) : nullptr;
            ImGui::Text("%s: %s", i == 0 ? "Primary" : "Secondary", folder && *folder ? folder : "Not configured");
            if (ImGui::Button("Choose backup folder"))
                zel_pick_folder(model, "Memory card backup folder",
                                [i](const char *path) { on_backup_folder_picked(i, path); });
            ImGui::PopID();
        }
    }

    const ImGuiStyle &style = ImGui::GetStyle();
    // Leaves one text line and its spacing below the panes for the status, so they do not shift
    // when a message appears.
    const float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() -
                                               style.ItemSpacing.y);
    if (ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), 0, ImGuiWindowFlags_HorizontalScrollbar)) {
        const float view = ImGui::GetContentRegionAvail().x;
        // The panes share the width until it falls below 560 * u plus the spacing; from there the
        // canvas scrolls sideways. With u 1 and spacing 8, a view of 800 gives two panes of 396,
        // and a view of 400 gives two of 280 on a canvas 568 wide.
        const float content = std::max(view, 560 * u + style.ItemSpacing.x);
        const float pane_w = content / 2 - style.ItemSpacing.x / 2;
        float pane_h = std::max(60.0f, ImGui::GetContentRegionAvail().y);
        // The horizontal scroll bar takes height from the canvas; without this the panes would be
        // too tall for what remains.
        if (content > view)
            pane_h = std::max(60.0f, pane_h - style.ScrollbarSize);
        draw_card_pane(0, ImVec2(pane_w, pane_h));
        ImGui::SameLine(0, style.ItemSpacing.x);
        draw_card_pane(1, ImVec2(pane_w, pane_h));
    }
    // EndChild is required whatever BeginChild returned, unlike EndPopup and EndTable.
    ImGui::EndChild();
    if (!status.empty())
        text_fit(status);

    dialogs(model);
    // Tested after the dialogs, since an action run there may have cleared open; the popup then
    // closes in the same frame.
    if (!open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Runs the four dialogs from flags kept in the manager. Each button changes only its flags, and
// the end of each block closes the popup once they are cleared.
void card_manager_ui::dialogs(LauncherModel *)
{
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const float vw = vp->WorkSize.x, vh = vp->WorkSize.y;

    // Save details.
    if (details_open && !ImGui::IsPopupOpen("Save details"))
        ImGui::OpenPopup("Save details");
    ImGui::SetNextWindowSize(ImVec2(std::min(vw - 40, 700.0f), std::min(vh - 40, 570.0f)), ImGuiCond_Appearing);
    if (ImGui::BeginPopupModal("Save details", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        const CardSlotState &s = slots[details_slot];
        // The selection can disappear while the dialog is open; it then shows only the Close
        // button.
        if (has_selection(s)) {
            const CardSaveState &v = s.saves[s.selected];
            ImGui::TextWrapped("%s", v.title.c_str());
            ImGui::Separator();
            ImGui::Text("Memory Card: %d", details_slot + 1);
            ImGui::TextWrapped("Path: %s", s.path.c_str());
            ImGui::Text("PS1 file: %s", v.file_name.c_str());
            ImGui::Text("Game ID: %s", v.game_id.c_str());
            ImGui::Text("Region: %s", v.region.c_str());
            ImGui::Text("Size: %zu bytes | %zu blocks | %zu icon frames", (size_t)v.size, (size_t)v.blocks,
                        v.icons.size());
            ImGui::Text("Structure: %s",
                        s.valid_structure ? "Valid chain and directory" : "Card has errors / unsupported features");
            ImGui::TextDisabled("%s", "PS1 cards do not store per-save modification dates.");
            if (ImGui::CollapsingHeader("Raw Shift-JIS title (unchanged)"))
                ImGui::TextWrapped("%s", v.raw_title.c_str());
        }
        if (ImGui::Button("Close"))
            details_open = false;
        if (!details_open)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Save Card confirmation.
    if (save_confirm.requested && !save_confirm.popup_opened) {
        ImGui::OpenPopup("Save Card confirmation");
        save_confirm.popup_opened = true;
    }
    ImGui::SetNextWindowSize(ImVec2(std::min(vw - 32, 600.0f), 0));
    if (ImGui::BeginPopupModal("Save Card confirmation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int slot = save_confirm.slot;
        ImGui::Text("Save Memory Card %d?", slot + 1);
        ImGui::TextWrapped("%s", (save_confirm.target.empty() ? slots[slot].path : save_confirm.target).c_str());
        ImGui::TextWrapped("Write this complete card draft after validation and verified backups? Existing Save As "
                           "targets are never overwritten.");
        if (ImGui::Button("Cancel"))
            save_confirm = {};
        ImGui::SameLine();
        if (ImGui::Button("Save")) {
            // The user agreed to one state of the draft. If the token has moved on, nothing is
            // written and the status asks for a new confirmation.
            if (slots[slot].token == save_confirm.token)
                card_manager_save_card(slot, save_confirm.target);
            else
                status = "Draft changed after confirmation was opened; review and save again.";
            // Reset after success and failure alike; the outcome stands in the status line. slot
            // was copied above, and target is no longer needed at this point.
            save_confirm = {};
        }
        if (!save_confirm.requested)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Delete confirmation.
    if (delete_confirm.requested && !delete_confirm.popup_opened) {
        ImGui::OpenPopup("Delete save from draft");
        delete_confirm.popup_opened = true;
    }
    if (ImGui::BeginPopupModal("Delete save from draft", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int slot = delete_confirm.slot;
        ImGui::Text("Delete from Memory Card %d draft?", slot + 1);
        ImGui::Text("%s\n%s", delete_confirm.title.c_str(), delete_confirm.file_name.c_str());
        ImGui::TextUnformatted("The disk file stays unchanged until Save Card.");
        if (ImGui::Button("Cancel"))
            delete_confirm = {};
        ImGui::SameLine();
        if (ImGui::Button("Delete")) {
            // The stored index means something only for the draft it came from; in a changed draft
            // it could point at another save.
            if (slots[slot].token != delete_confirm.token) {
                status = "Save selection changed; select it again";
            } else {
                try {
                    card_service_request(LAUNCHER_CARD_DELETE, slot, delete_confirm.index, 0, "", 1,
                                         delete_confirm.token);
                    status = "Save removed from the draft. Use Save Card to write changes.";
                } catch (const std::exception &e) {
                    status = e.what();
                }
            }
            delete_confirm = {};
        }
        if (!delete_confirm.requested)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Unsaved changes before a close or another card.
    if (pending.kind != CARD_PENDING_NONE && !ImGui::IsPopupOpen("Unsaved card changes")) {
        ImGui::OpenPopup("Unsaved card changes");
        pending.prompt_open = true;
    }
    ImGui::SetNextWindowSize(ImVec2(std::min(vw - 32, 650.0f), 0));
    if (ImGui::BeginPopupModal("Unsaved card changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int slot = pending.slot;
        const CardSlotState &s = slots[slot];
        char line[64];
        snprintf(line, sizeof line, "Memory Card %d has unsaved changes.", slot + 1);
        zel_text_item(line);
        ImGui::TextWrapped("%s", s.path.c_str());
        ImGui::TextUnformatted("Save the draft before closing or opening another card?");
        if (ImGui::Button("Keep Editing")) {
            // Clearing the kind cancels the waiting action itself, so the draft stays as it is and
            // nothing continues later.
            pending.kind = CARD_PENDING_NONE;
            pending.then = nullptr;
        }
        ImGui::SameLine();
        if (ImGui::Button("Discard Changes")) {
            // The three steps depend on their order: if the service refuses the discard, the
            // exception skips the rest, so the selection and the pending action stay and the
            // prompt remains open.
            guarded([&] {
                card_service_request(LAUNCHER_CARD_DISCARD, slot, 0, 0, "", 1, CARD_TOKEN_CURRENT);
                slots[slot].selected = -1;
                card_manager_run_pending();
            });
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(!(s.loaded && s.valid_structure && s.writable));
        // The pending action runs only after a successful save; on failure the prompt stays and
        // the status line tells why.
        if (ImGui::Button("Save and Continue") && card_manager_save_card(slot, ""))
            card_manager_run_pending();
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Save As and Continue")) {
            guarded([&] {
                // The completion does nothing for a null path, which is a cancelled picker, or for
                // a failed save, so the pending action is kept in both cases. slot is captured by
                // value because the completion outlives this call's locals.
                card_manager_request_file(CARD_PICK_SAVE_AS, slot, s.path, [slot](const char *path) {
                    if (path && card_manager_save_card(slot, path))
                        card_manager_run_pending();
                });
            });
        }
        // Looks at the kind after all buttons, so cancelling and finishing the action close the
        // prompt in the same way.
        if (pending.kind == CARD_PENDING_NONE) {
            pending.prompt_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    } else if (pending.kind == CARD_PENDING_NONE) {
        pending.prompt_open = false;
    }
}

// The theme is not used: the manager takes its colours from the ImGui style and the two constants
// at the top.
void card_manager_draw(LauncherModel *model, const LauncherTheme &)
{
    card_manager.draw(model);
}
