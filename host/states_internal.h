// The overlay states unit's record, shared by its rewind, slot and panel
// files.
#pragma once

#include <deque>
#include <string>

#include "states.h"

struct ImFont;

struct CycStatesUnit {
    SDL_Renderer *renderer = nullptr;
    CycOverlayHost host = {}; // zero until init
    std::string base;         // the quick-state path; the slots sit beside it
    std::string status;
    int panel = CYC_PANEL_CLOSED;
    int slot = 0;
    uint8_t scroll = 0; // centre the selection on the next draw
    int columns = 4;    // of the browser's grid, set while drawing
    ImFont *font = nullptr;
    CycStateSlot slots[CYC_SLOT_COUNT] = {};
    CycPreview preview = {}; // filled before a capture or a slot save

    // Rewind history, oldest first; the store holds exactly its keys.
    CycBlobStore *store = nullptr;
    std::deque<CycRewindEntry> history;
    int64_t last_capture = -1;
    size_t selected = 0;
    uint8_t enabled = 1;
    int depth = 100;
    int interval = 4;
};
extern CycStatesUnit cyc_states_unit;

// Stores the status text and prints it with the frame stamp.
void cyc_states_report(const char *text);
// Both state callbacks exist and the host allows states now.
bool cyc_states_available(void);
void cyc_preview_release(CycPreview *preview);
