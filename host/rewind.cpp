// Rewind history: every interval frames a "CYCSTATE" image goes into the blob
// store under its frame number and an entry with the current preview is
// appended. After every operation the store holds exactly the keys of the
// history's entries; the oldest entries go first when the depth or the
// memory limit is reached.
#include "states_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "blob_store.h"

CycStatesUnit cyc_states_unit;

void cyc_states_report(const char *text)
{
    CycStatesUnit &u = cyc_states_unit;
    u.status = text ? text : "";
    const long frame = u.host.frame_counter ? (long)u.host.frame_counter() : 0;
    printf("[cyc states] f=%ld %s\n", frame, u.status.c_str());
    fflush(stdout);
}

// Both state calls are required; state_host_ready is optional, and a host without it counts as
// ready.
bool cyc_states_available(void)
{
    const CycOverlayHost &h = cyc_states_unit.host;
    return h.serialize_state && h.load_state && (!h.state_host_ready || h.state_host_ready());
}

void cyc_preview_release(CycPreview *preview)
{
    if (preview->texture)
        SDL_DestroyTexture(preview->texture);
    preview->texture = nullptr;
}

// Textures are released before the entries that hold their pointers go. With last_capture at -1,
// an enabled rewind is due again at once.
void cyc_rewind_clear_history(void)
{
    CycStatesUnit &u = cyc_states_unit;
    for (CycRewindEntry &e : u.history)
        cyc_preview_release(&e.preview);
    u.history.clear();
    cyc_blobs_clear(u.store);
    u.last_capture = -1;
    u.selected = 0;
}

void cyc_rewind_clear(void)
{
    cyc_rewind_clear_history();
}

// Numbers out of range are clamped: a depth of 2 becomes 4. Equal settings return early and keep
// the history; a real change drops it.
void cyc_rewind_configure(int enabled, int depth, int interval)
{
    CycStatesUnit &u = cyc_states_unit;
    depth = std::clamp(depth, 4, 240);
    interval = std::clamp(interval, 1, 60);
    const uint8_t on = enabled ? 1 : 0;
    if (on == u.enabled && depth == u.depth && interval == u.interval)
        return;
    // Has to come before the destroy below, because clearing still uses the old store.
    cyc_rewind_clear_history();
    u.enabled = on;
    u.depth = depth;
    u.interval = interval;
    if (u.store) {
        cyc_blobs_destroy(u.store);
        u.store = cyc_blobs_create((uint32_t)depth);
    }
}

bool cyc_rewind_due(int64_t frame)
{
    const CycStatesUnit &u = cyc_states_unit;
    if (!u.enabled || !u.store || u.panel != CYC_PANEL_CLOSED || !cyc_states_available())
        return false;
    if (u.last_capture < 0 || frame < u.last_capture)
        return true;
    // With the last capture at frame 600 and an interval of 30, the next is due at 630.
    return frame - u.last_capture >= u.interval;
}

void cyc_rewind_capture(int64_t frame)
{
    CycStatesUnit &u = cyc_states_unit;
    if (!cyc_states_available()) {
        cyc_rewind_clear_history();
        return;
    }
    if (!cyc_rewind_due(frame))
        return;
    // The frame counter went back. Entries from later frames would break the rising order of keys
    // that cyc_rewind_resume relies on when it cuts from the back.
    if (frame < u.last_capture)
        cyc_rewind_clear_history();

    uint8_t *bytes = nullptr;
    size_t size = 0;
    char error[256] = "";
    // A failure leaves last_capture alone, so the capture is due again on the next frame instead
    // of after a whole interval.
    if (!u.host.serialize_state(&bytes, &size, error, sizeof error)) {
        cyc_states_report(error);
        return;
    }
    if (size == 0 || size > CYC_REWIND_IMAGE_LIMIT) {
        free(bytes);
        cyc_states_report("Rewind snapshot exceeds the memory limit");
        return;
    }
    uint64_t total = size;
    for (const CycRewindEntry &e : u.history)
        total += e.size;
    // Room is made before the put: with depth 4 and four entries, the oldest goes and three stay.
    // total already counts the new image, and the loop also ends when the history is empty.
    while (!u.history.empty() && (total > CYC_REWIND_HISTORY_LIMIT || u.history.size() >= (size_t)u.depth)) {
        CycRewindEntry &oldest = u.history.front();
        cyc_blobs_remove(u.store, oldest.key);
        cyc_preview_release(&oldest.preview);
        total -= oldest.size;
        u.history.pop_front();
    }
    if (!cyc_blobs_put(u.store, (uint32_t)frame, bytes, size)) {
        free(bytes);
        cyc_states_report("Could not retain rewind snapshot");
        return;
    }
    CycRewindEntry &e = u.history.emplace_back();
    e.key = (uint32_t)frame;
    e.frame = frame;
    e.size = size;
    std::copy(u.preview.pixels, u.preview.pixels + CYC_PREVIEW_PIXELS, e.preview.pixels);
    e.preview.valid = u.preview.valid;
    // Each entry gets its own texture; sharing the live preview's pointer would have it destroyed
    // twice.
    e.preview.texture = nullptr;
    u.last_capture = frame;
}

void cyc_rewind_resume(void)
{
    CycStatesUnit &u = cyc_states_unit;
    if (!cyc_states_available() || u.history.empty())
        return;
    u.selected = std::min(u.selected, u.history.size() - 1);
    const uint32_t key = u.history[u.selected].key;
    const int64_t frame = u.history[u.selected].frame;
    uint64_t size = 0;
    const uint8_t *bytes = cyc_blobs_get(u.store, key, &size);
    if (!bytes) {
        cyc_states_report("History entry unavailable");
        return;
    }
    char error[256] = "";
    // Nothing is dropped until the load has succeeded, so a failure leaves the history and the
    // panel as they were.
    if (!u.host.load_state(bytes, (size_t)size, error, sizeof error)) {
        cyc_states_report(error);
        return;
    }
    cyc_blobs_drop_newer(u.store, key);
    // Mirrors cyc_blobs_drop_newer so that store and history keep the same keys; the resumed entry
    // stays and becomes the selected one.
    while (!u.history.empty() && u.history.back().key > key) {
        cyc_preview_release(&u.history.back().preview);
        u.history.pop_back();
    }
    u.selected = u.history.empty() ? 0 : u.history.size() - 1;
    // Were this left at a dropped entry, say 1200 after resuming frame 600, frame 601 would count
    // as a step back and clear the history.
    u.last_capture = frame;
    u.panel = CYC_PANEL_CLOSED;
    cyc_states_report("Resumed from rewind");
}

void cyc_rewind_move(int delta)
{
    CycStatesUnit &u = cyc_states_unit;
    if (u.panel == CYC_PANEL_STATES) {
        u.slot = std::clamp(u.slot + delta, 0, (int)CYC_SLOT_COUNT - 1);
        u.scroll = 1;
    } else if (u.panel == CYC_PANEL_REWIND && !u.history.empty()) {
        // Signed arithmetic, since selected is unsigned and 0 - 1 would wrap to a huge index
        // instead of stopping at 0.
        const int64_t at = std::clamp((int64_t)u.selected + delta, (int64_t)0, (int64_t)u.history.size() - 1);
        u.selected = (size_t)at;
    }
}

void cyc_states_capture_thumbnail(const uint32_t *pixels, int w, int h)
{
    cyc_states_capture_thumbnail_rows(pixels, w, h, (size_t)(w > 0 ? w : 0));
}

// pitch is the distance between rows in pixels, not bytes. The picture is scaled to fit by nearest
// sample, keeps its shape and is centred on the background.
void cyc_states_capture_thumbnail_rows(const uint32_t *pixels, int w, int h, size_t pitch)
{
    if (!pixels || w < 1 || h < 1)
        return;
    CycPreview &p = cyc_states_unit.preview;
    std::fill(p.pixels, p.pixels + CYC_PREVIEW_PIXELS, CYC_PREVIEW_BACKGROUND);
    const double f = std::min((double)CYC_PREVIEW_H / h, (double)CYC_PREVIEW_W / w);
    // A very long or flat picture could round to 0, which the divisions below cannot take.
    const int64_t sw = std::max<int64_t>(1, (int64_t)(w * f));
    const int64_t sh = std::max<int64_t>(1, (int64_t)(h * f));
    const int64_t left = ((int64_t)CYC_PREVIEW_W - sw) / 2;
    const int64_t top = ((int64_t)CYC_PREVIEW_H - sh) / 2;
    // Taken with every frame picture: the source columns once, not per row.
    int32_t column[CYC_PREVIEW_W];
    // For w 256 and sw 64, column 63 reads source column 252; x stays below sw, so the result
    // stays below w.
    for (int64_t x = 0; x < sw; x++)
        column[x] = (int32_t)(x * w / sw);
    for (int64_t y = 0; y < sh; y++) {
        const int64_t sy = y * h / sh;
        uint32_t *out = p.pixels + (top + y) * CYC_PREVIEW_W + left;
        const uint32_t *row = pixels + (size_t)sy * pitch;
        for (int64_t x = 0; x < sw; x++)
            out[x] = row[column[x]] | 0xFF000000u;
    }
    p.valid = 1;
}

size_t cyc_rewind_count(void)
{
    return cyc_states_unit.history.size();
}

// The pointer is good until its entry leaves the history through a capture, a resume or a clear.
const CycRewindEntry *cyc_rewind_entry(size_t index)
{
    const CycStatesUnit &u = cyc_states_unit;
    return index < u.history.size() ? &u.history[index] : nullptr;
}

size_t cyc_rewind_selected(void)
{
    return cyc_states_unit.selected;
}

const CycBlobStore *cyc_rewind_store(void)
{
    return cyc_states_unit.store;
}
