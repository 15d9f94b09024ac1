// Save slots, the rewind history and the panel that shows them (the
// save-state browser and the rewind panel), drawn by the runtime overlay with
// Dear ImGui on the window's SDL renderer. Everything here runs on the main
// thread; the machine is reached only through the overlay host's state
// callbacks.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "overlay_host.h"

struct CycBlobStore;

enum : uint32_t {
    CYC_PREVIEW_W = 192,
    CYC_PREVIEW_H = 108,
    CYC_PREVIEW_PIXELS = CYC_PREVIEW_W * CYC_PREVIEW_H,
    CYC_SLOT_COUNT = 12,
    CYC_THUMB_FILE_SIZE = 20 + CYC_PREVIEW_PIXELS * 4, // digest, then the pixels
};
static_assert(CYC_THUMB_FILE_SIZE == 82964);
enum : uint64_t {
    CYC_REWIND_IMAGE_LIMIT = 64ull << 20,    // one image
    CYC_REWIND_HISTORY_LIMIT = 128ull << 20, // all images of the history
    CYC_SLOT_FILE_LIMIT = 64ull << 20,
};
constexpr uint32_t CYC_PREVIEW_BACKGROUND = 0xFF111722u;

// A preview picture, 32-bit ARGB rows; the texture is made on first draw.
struct CycPreview {
    uint32_t pixels[CYC_PREVIEW_PIXELS];
    SDL_Texture *texture;
    uint8_t valid;
};

struct CycRewindEntry {
    uint32_t key; // the capture's frame, truncated to 32 bits
    int64_t frame;
    uint64_t size; // image bytes
    CycPreview preview;
};

struct CycStateSlot {
    uint8_t exists; // the slot file is a regular file
    char date[32];  // "%Y-%m-%d %H:%M" local time, empty when unknown
    CycPreview preview;
};

// Which panel is open.
enum { CYC_PANEL_CLOSED = 0, CYC_PANEL_STATES = 1, CYC_PANEL_REWIND = 2 };

// Rewind. configure clamps depth to 4..240 and interval to 1..60 and does
// nothing when the three values are the ones it already has; otherwise it
// empties the history.
void cyc_rewind_configure(int enabled, int depth, int interval);
bool cyc_rewind_due(int64_t frame);
void cyc_rewind_capture(int64_t frame);
void cyc_rewind_clear(void);
void cyc_rewind_clear_history(void);
void cyc_rewind_resume(void);
void cyc_rewind_move(int delta);
// Fills the shared preview from a picture of w x h ARGB pixels.
void cyc_states_capture_thumbnail(const uint32_t *pixels, int w, int h);
// The same from rows `pitch` pixels apart.
void cyc_states_capture_thumbnail_rows(const uint32_t *pixels, int w, int h, size_t pitch);

// The overlay states unit.
void cyc_states_init(SDL_Renderer *renderer, const CycOverlayHost *host);
void cyc_states_shutdown(void);
// which 0: the save-state browser, else the rewind panel. True when it
// opened a panel.
bool cyc_states_toggle_panel(int which);
bool cyc_states_panel_open(void);
void cyc_states_close(void);
void cyc_states_load_slot(void);
void cyc_states_save_slot(void);
void cyc_states_load_slot_info(int index);
// Empty for an index outside 0..11 or without a quick-state path.
std::string cyc_states_slot_path(int index);
// Makes the folder, then replaces the file atomically: a failure keeps the
// previous file.
bool cyc_states_write_file(const char *path, const uint8_t *bytes, size_t size);
// The whole file (1..cap bytes) in a malloc'd buffer the caller frees.
bool cyc_states_read_file(const char *path, uint8_t **out_bytes, size_t *out_size, size_t cap);
void cyc_states_handle_event(const SDL_Event *event);
// Inside an ImGui frame of the overlay's context.
void cyc_states_draw(void);
void cyc_states_draw_thumbnail(CycPreview *preview, float width, float height);
// The panel's members of the QA state reply.
void cyc_states_status_json(char *buffer, size_t size);

// Read-outs for the overlay and tests.
int cyc_states_panel(void);
int cyc_states_selected_slot(void); // 0..11
int cyc_states_columns(void);
const char *cyc_states_status(void);
const CycStateSlot *cyc_states_slot(int index);
const CycPreview *cyc_states_preview(void);
size_t cyc_rewind_count(void);
const CycRewindEntry *cyc_rewind_entry(size_t index); // 0 the oldest
size_t cyc_rewind_selected(void);
const CycBlobStore *cyc_rewind_store(void);
