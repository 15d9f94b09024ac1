// The states panel: the save-state browser (a grid of the twelve slots) or
// the rewind panel (the history), one ImGui window over the game. Keys and
// controller buttons act on the panel only while it is open; actions chosen
// with the mouse run after the window has ended, so the lists it walks do
// not change under it.
#include "states_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "blob_store.h"
#include "imgui_compat.h"

namespace
{

// Draws the open panel, turns keys, controller buttons and clicks into slot or rewind operations,
// and sets up and tears down the shared cyc_states_unit record. cyc_states_init must come first,
// as it supplies the renderer, host callbacks and blob store. cyc_states_toggle_panel opens a
// panel and refreshes what it shows; cyc_states_draw then runs each frame, where the two draw
// helpers change the selection at once but return an Action for anything heavier. Key presses call
// the same operations directly from event handling.
enum Action { NONE, LOAD, SAVE, RESUME, CLOSE, DISMISS };

constexpr float FONT_PX = 20.0f;
// The bytes read alpha, blue, green, red: FF 2D 20 19 is an opaque dark blue with red 19, green 20
// and blue 2D.
constexpr ImU32 EMPTY_PREVIEW = 0xFF2D2019; // ImGui's ABGR packing
constexpr ImU32 SELECTED_FRAME = 0xFF40C0FF;

// Covers the three places a preview can live: the slots, the shared preview and the history
// entries.
void release_all_textures()
{
    CycStatesUnit &u = cyc_states_unit;
    for (CycStateSlot &s : u.slots)
        cyc_preview_release(&s.preview);
    cyc_preview_release(&u.preview);
    for (CycRewindEntry &e : u.history)
        cyc_preview_release(&e.preview);
}

// Leaves the font null on any failure, and cyc_states_draw then keeps ImGui's current font. The
// ImGui context has to exist before cyc_states_init for the font to load.
void load_font()
{
    CycStatesUnit &u = cyc_states_unit;
    u.font = nullptr;
    if (!ImGui::GetCurrentContext())
        return;
    char *base = SDL_GetBasePath();
    if (!base)
        return;
    const std::string path = std::string(base) + "assets/fonts/LatoLatin-Regular.ttf";
    // SDL allocates the base path, so it is released with SDL_free once the string has copied it.
    SDL_free(base);
    struct stat st;
    // Checked first because ImGui treats a font file it cannot open as a usage error and asserts.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    u.font = ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), FONT_PX);
}

// Frames elapsed since the capture times the length of one frame: 120 frames at 1/60 second give
// 2.0 seconds.
double age_seconds(const CycRewindEntry &e)
{
    const CycStatesUnit &u = cyc_states_unit;
    const int64_t now = u.host.frame_counter ? u.host.frame_counter() : 0;
    return (double)(now - e.frame) * u.host.frame_seconds;
}

// Tests the item submitted last, so it must directly follow the thumbnail. The placeholder for an
// empty preview is an item too and can be clicked.
bool clicked()
{
    return ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

Action draw_browser()
{
    CycStatesUnit &u = cyc_states_unit;
    Action action = NONE;
    ImGui::TextUnformatted("Enter / A: load   S / X: save   Escape / B: close");
    ImGui::Separator();
    // A negative height means the remaining space less that amount, which keeps 100 pixels below
    // the grid for the buttons and the status.
    ImGui::BeginChild("slots", ImVec2(0, -100), ImGuiChildFlags_None);
    const float avail = ImGui::GetContentRegionAvail().x;
    // With 700 pixels available, 700 / 220 gives 3 columns, and each cell is (700 - 2 * 12) / 3,
    // about 225 pixels wide. The count is also the step that Up and Down use in press.
    u.columns = std::clamp((int)(avail / 220.0f), 1, 4);
    const float cell = (avail - (float)(u.columns - 1) * 12.0f) / (float)u.columns;
    for (int i = 0; i < (int)CYC_SLOT_COUNT; i++) {
        CycStateSlot &slot = u.slots[i];
        if (i % u.columns != 0)
            ImGui::SameLine(0, 12.0f);
        ImGui::BeginGroup();
        char label[48];
        // ImGui takes the identity only from "###" onward, so the item stays the same when the
        // word "selected" comes or goes.
        snprintf(label, sizeof label, "Slot %02d%s###slot%d", i + 1, i == u.slot ? "  selected" : "", i);
        if (ImGui::Selectable(label, i == u.slot, 0, ImVec2(cell, 20)))
            u.slot = i;
        // Taken before the thumbnail moves the cursor, so the selection frame can be drawn
        // afterwards around the same rectangle.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 size(cell, cell * (float)CYC_PREVIEW_H / (float)CYC_PREVIEW_W);
        cyc_states_draw_thumbnail(&slot.preview, size.x, size.y);
        if (clicked())
            u.slot = i;
        if (i == u.slot) {
            ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), SELECTED_FRAME, 3.0f, 0,
                                                2.0f);
            // Scrolls the window being filled, so it has to happen inside the child. The flag is
            // cleared after the grid, which leaves the user free to scroll on later frames.
            if (u.scroll)
                ImGui::SetScrollHereY(0.5f);
        }
        ImGui::TextUnformatted(slot.exists ? slot.date : "Empty");
        ImGui::EndGroup();
    }
    ImGui::EndChild();
    u.scroll = 0;
    const float avail_now = ImGui::GetContentRegionAvail().x;
    // Divides by three because cyc_states_draw puts Close on the same row: 400 pixels give buttons
    // of 128, and 1000 pixels reach the cap of 190.
    const float bw = std::min((avail_now - 16.0f) / 3.0f, 190.0f);
    if (ImGui::Button("Save slot", ImVec2(bw, 36)))
        action = SAVE;
    ImGui::SameLine(0, 12.0f);
    if (ImGui::Button("Load slot", ImVec2(bw, 36)))
        action = LOAD;
    return action;
}

Action draw_rewind()
{
    CycStatesUnit &u = cyc_states_unit;
    Action action = NONE;
    ImGui::TextUnformatted("Left / Right: choose a moment   Enter / A: resume   Escape / B: cancel");
    ImGui::Separator();
    // Returning here also protects the size() - 1 below, which would wrap around on an empty
    // history.
    if (u.history.empty()) {
        ImGui::TextWrapped("%s", u.enabled ? "Play a little longer to build rewind history."
                                           : "Rewind is disabled. Enable it in the launcher's settings.");
        return NONE;
    }
    const int count = (int)u.history.size();
    // The selection is an index, and may lie past the end if the history has become shorter.
    u.selected = std::min(u.selected, u.history.size() - 1);
    ImGui::Text("%.1f seconds ago", age_seconds(u.history[u.selected]));
    int index = (int)u.selected;
    if (ImGui::SliderInt("History", &index, 0, count - 1))
        u.selected = (size_t)std::clamp(index, 0, count - 1);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Sized from the height left after 200 pixels are kept for the rest: 560 gives 360 * 192 / 108
    // = 640 wide. The available width is applied last, so it wins even over the minimum of 100.
    float pw = (avail.y - 200.0f) * (float)CYC_PREVIEW_W / (float)CYC_PREVIEW_H;
    pw = std::min(std::max(pw, 100.0f), avail.x);
    cyc_states_draw_thumbnail(&u.history[u.selected].preview, pw, pw * (float)CYC_PREVIEW_H / (float)CYC_PREVIEW_W);
    // Up to two neighbours on each side: with 10 entries, selection 5 shows 3 to 7 and selection 9
    // shows 7 to 9.
    const int first = std::max(0, (int)u.selected - 2), last = std::min(count, (int)u.selected + 3);
    const float tw = std::min((avail.x - 40.0f) / 5.0f, 160.0f);
    // A click is held until the strip is finished, so the marker refers to one selection
    // throughout the loop.
    size_t chosen = u.selected;
    for (int j = first; j < last; j++) {
        if (j > first)
            ImGui::SameLine();
        ImGui::BeginGroup();
        cyc_states_draw_thumbnail(&u.history[(size_t)j].preview, tw, tw * (float)CYC_PREVIEW_H / (float)CYC_PREVIEW_W);
        if (clicked())
            chosen = (size_t)j;
        ImGui::Text("%s%.1fs", j == (int)u.selected ? "> " : "", age_seconds(u.history[(size_t)j]));
        ImGui::EndGroup();
    }
    u.selected = chosen;
    if (ImGui::Button("Resume here", ImVec2(190, 36)))
        action = RESUME;
    return action;
}

// Shared by the keyboard and the controller. Confirming loads in the browser and resumes in the
// rewind panel, while S acts only in the browser.
void press(SDL_Keycode key)
{
    CycStatesUnit &u = cyc_states_unit;
    const bool browser = u.panel == CYC_PANEL_STATES;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        if (browser)
            cyc_states_load_slot();
        else
            cyc_rewind_resume();
        break;
    case SDLK_s:
        if (browser)
            cyc_states_save_slot();
        break;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE: cyc_states_close(); break;
    case SDLK_LEFT: cyc_rewind_move(-1); break;
    case SDLK_RIGHT: cyc_rewind_move(1); break;
    // In the browser a vertical step is one grid row, using the column count of the latest draw;
    // in the rewind panel it is one moment.
    case SDLK_UP: cyc_rewind_move(browser ? -u.columns : -1); break;
    case SDLK_DOWN: cyc_rewind_move(browser ? u.columns : 1); break;
    default: break;
    }
}

} // namespace

void cyc_states_init(SDL_Renderer *renderer, const CycOverlayHost *host)
{
    CycStatesUnit &u = cyc_states_unit;
    u.renderer = renderer;
    // The host record is copied, so the caller need not keep it. A null host leaves the callbacks
    // empty, which makes states unavailable.
    u.host = host ? *host : CycOverlayHost{};
    u.base = host && host->quick_state_path ? host->quick_state_path : "";
    cyc_blobs_destroy(u.store);
    u.store = cyc_blobs_create((uint32_t)u.depth);
    u.columns = 4;
    load_font();
}

// The history goes while its store still exists, and textures are released before the renderer
// pointer is cleared. The rewind settings are not reset here.
void cyc_states_shutdown(void)
{
    CycStatesUnit &u = cyc_states_unit;
    cyc_rewind_clear_history();
    cyc_blobs_destroy(u.store);
    u.store = nullptr;
    release_all_textures();
    u.host = CycOverlayHost{};
    u.base.clear();
    u.status.clear();
    u.preview.valid = 0;
    u.panel = CYC_PANEL_CLOSED;
    u.renderer = nullptr;
    u.font = nullptr;
}

// Asking for the open panel closes it, while asking for the other one switches straight over.
// False therefore means either closed or unavailable.
bool cyc_states_toggle_panel(int which)
{
    CycStatesUnit &u = cyc_states_unit;
    if (!cyc_states_available()) {
        cyc_states_report("Save states and rewind are unavailable during online play");
        return false;
    }
    const int wanted = which == 0 ? CYC_PANEL_STATES : CYC_PANEL_REWIND;
    if (u.panel == wanted) {
        cyc_states_close();
        return false;
    }
    u.status.clear();
    u.scroll = 1;
    u.panel = wanted;
    if (wanted == CYC_PANEL_STATES) {
        // Every slot file is read and hashed here, once per opening, so drawing works from memory
        // alone. Changes made on disk while the browser is open do not show until a slot's details
        // are loaded again.
        for (int i = 0; i < (int)CYC_SLOT_COUNT; i++)
            cyc_states_load_slot_info(i);
        cyc_states_report("Save-state browser opened");
    } else {
        // History runs oldest first, so the last entry is the most recent moment.
        u.selected = u.history.empty() ? 0 : u.history.size() - 1;
        cyc_states_report("Rewind opened");
    }
    return true;
}

bool cyc_states_panel_open(void)
{
    return cyc_states_unit.panel != CYC_PANEL_CLOSED;
}

// Reports only when a panel was really open, so a repeated call leaves the status text alone.
void cyc_states_close(void)
{
    CycStatesUnit &u = cyc_states_unit;
    if (u.panel == CYC_PANEL_CLOSED)
        return;
    u.panel = CYC_PANEL_CLOSED;
    cyc_states_report("Closed without loading a state");
}

void cyc_states_handle_event(const SDL_Event *event)
{
    if (!event || cyc_states_unit.panel == CYC_PANEL_CLOSED)
        return;
    if (event->type == SDL_KEYDOWN) {
        const SDL_Keycode key = event->key.keysym.sym;
        const bool arrow = key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP || key == SDLK_DOWN;
        // Only arrows repeat while held; a held Enter or S would otherwise load or save over and
        // over.
        if (event->key.repeat && !arrow)
            return;
        press(key);
    } else if (event->type == SDL_CONTROLLERBUTTONDOWN) {
        // Buttons are translated to keys so that both devices follow the same path through press.
        switch (event->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: press(SDLK_RETURN); break;
        case SDL_CONTROLLER_BUTTON_B: press(SDLK_ESCAPE); break;
        case SDL_CONTROLLER_BUTTON_X: press(SDLK_s); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: press(SDLK_LEFT); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: press(SDLK_RIGHT); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: press(SDLK_UP); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: press(SDLK_DOWN); break;
        default: break;
        }
    }
}

void cyc_states_draw(void)
{
    CycStatesUnit &u = cyc_states_unit;
    if (u.panel == CYC_PANEL_CLOSED)
        return;
    if (u.font)
        ImGui::PushFont(u.font);
    const ImGuiIO &io = ImGui::GetIO();
    // A display 1000 pixels wide gives a window of 960, and one of 1920 stops at 1200. The height
    // has no such cap.
    const float w = std::min(0.96f * io.DisplaySize.x, 1200.0f), h = 0.94f * io.DisplaySize.y;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.055f, 0.07f, 0.1f, 1.0f));
    bool open = true;
    Action action = NONE;
    const bool browser = u.panel == CYC_PANEL_STATES;
    if (ImGui::Begin(browser ? "Save states" : "Rewind", &open,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse)) {
        action = browser ? draw_browser() : draw_rewind();
        // The empty rewind panel ends in text instead of a button, so Close goes on its own line
        // there.
        if (browser || !u.history.empty())
            ImGui::SameLine(0, 12.0f);
        if (ImGui::Button("Close", ImVec2(110, 36)))
            action = CLOSE;
        // An empty rewind panel says why it is empty, and nothing else.
        if (browser || !u.history.empty())
            ImGui::TextUnformatted(u.status.c_str());
    }
    // ImGui requires End even when Begin returned false, and the colour and font pushes must be
    // popped in every case.
    ImGui::End();
    ImGui::PopStyleColor();
    if (u.font)
        ImGui::PopFont();
    // The title bar's close box clears open. It closes the panel without a status message, unlike
    // the Close button, and a button chosen in the same frame takes precedence.
    if (!open && action == NONE)
        action = DISMISS;
    switch (action) {
    case LOAD: cyc_states_load_slot(); break;
    case SAVE: cyc_states_save_slot(); break;
    case RESUME: cyc_rewind_resume(); break;
    case CLOSE: cyc_states_close(); break;
    case DISMISS: u.panel = CYC_PANEL_CLOSED; break;
    case NONE: break;
    }
}

void cyc_states_draw_thumbnail(CycPreview *preview, float width, float height)
{
    SDL_Renderer *renderer = cyc_states_unit.renderer;
    // Made on first draw and then reused, so changed pixels appear only after the texture has been
    // released. If creation fails, the placeholder is drawn and the next draw tries again.
    if (preview->valid && !preview->texture && renderer) {
        preview->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             (int)CYC_PREVIEW_W, (int)CYC_PREVIEW_H);
        if (preview->texture && SDL_UpdateTexture(preview->texture, nullptr, preview->pixels, CYC_PREVIEW_W * 4) != 0)
            cyc_preview_release(preview);
    }
    if (preview->valid && preview->texture) {
        ImGui::Image((ImTextureID)preview->texture, ImVec2(width, height));
        return;
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + height), EMPTY_PREVIEW, 4.0f);
    // The rectangle takes no space in the layout, so a dummy item of the same size keeps an empty
    // preview as large as a filled one.
    ImGui::Dummy(ImVec2(width, height));
}

void cyc_states_status_json(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    const CycStatesUnit &u = cyc_states_unit;
    // Indexed by the CYC_PANEL_ values, so the order must follow them.
    static const char *const panels[] = {"closed", "states", "rewind"};
    // Stays -1 unless the rewind panel is open with at least one entry.
    long frame = -1;
    if (u.panel == CYC_PANEL_REWIND && !u.history.empty())
        frame = (long)u.history[std::min(u.selected, u.history.size() - 1)].frame;
    // Writes members without enclosing braces, for placing inside a larger object. The slot is
    // numbered from 1 here, whereas cyc_states_selected_slot counts from 0.
    snprintf(buffer, size,
             "\"state_panel\":\"%s\",\"state_slot\":%d,\"rewind_count\":%zu,\"rewind_frame\":%ld,\"rewind_enabled\":%s",
             panels[u.panel], u.slot + 1, u.history.size(), frame, u.enabled ? "true" : "false");
}

int cyc_states_panel(void)
{
    return cyc_states_unit.panel;
}

int cyc_states_selected_slot(void)
{
    return cyc_states_unit.slot;
}

int cyc_states_columns(void)
{
    return cyc_states_unit.columns;
}

// The pointer refers to the live status string, so copy the text if it is needed after the next
// report.
const char *cyc_states_status(void)
{
    return cyc_states_unit.status.c_str();
}

// Null outside 0 to 11. The record is the live one, and cyc_states_load_slot_info rewrites it in
// place.
const CycStateSlot *cyc_states_slot(int index)
{
    return index >= 0 && index < (int)CYC_SLOT_COUNT ? &cyc_states_unit.slots[index] : nullptr;
}

const CycPreview *cyc_states_preview(void)
{
    return &cyc_states_unit.preview;
}
