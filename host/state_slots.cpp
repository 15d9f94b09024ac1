// Save slots: twelve "CYCSTATE" files beside the quick state, each with a
// ".thumb" preview file that starts with the SHA-1 of the slot file it was
// made with. A preview whose digest does not match its slot file (left over
// from an earlier save, or damaged) is not shown.
#include "states_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "cyc_hash.h"

namespace fs = std::filesystem;

// Keeps each save slot as a state file plus a preview file, both named from the quick-state path
// in the shared cyc_states_unit record. Saving asks the host to serialize the machine, writes the
// slot, then writes the preview headed by the digest of those bytes, and reads the slot's details
// back from disk. Loading hands the file's bytes to the host and closes the panel on success.
// Outcomes reach the user through cyc_states_report.
std::string cyc_states_slot_path(int index)
{
    const std::string &base = cyc_states_unit.base;
    if (index < 0 || index >= (int)CYC_SLOT_COUNT || base.empty())
        return "";
    const fs::path b(base);
    char number[16];
    // Index 0 becomes 01 and lands before the extension, so "game.state" gives
    // "game.slot01.state".
    snprintf(number, sizeof number, ".slot%02d", index + 1);
    const std::string name = b.stem().string() + number + b.extension().string();
    return (b.parent_path() / name).string();
}

bool cyc_states_write_file(const char *path, const uint8_t *bytes, size_t size)
{
    if (!path || !path[0] || (!bytes && size))
        return false;
    // A bare file name has no parent folder, so nothing is created for it.
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        // create_directories also returns false when the folder already exists, so its result is
        // ignored; the error code and the is_directory test decide.
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec))
            return false;
    }
    return cyc_file_write_atomic(path, bytes, size) == 1;
}

bool cyc_states_read_file(const char *path, uint8_t **out_bytes, size_t *out_size, size_t cap)
{
    *out_bytes = nullptr;
    *out_size = 0;
    if (!path || !path[0])
        return false;
    char reason[160];
    return cyc_file_read_checked(path, 1, cap, nullptr, out_bytes, out_size, reason, sizeof reason) == CYC_READ_OK;
}

void cyc_states_load_slot_info(int index)
{
    if (index < 0 || index >= (int)CYC_SLOT_COUNT)
        return;
    CycStateSlot &slot = cyc_states_unit.slots[index];
    // Drawing uploads pixels only when a preview has no texture, so the old texture must go before
    // the pixels change.
    cyc_preview_release(&slot.preview);
    slot.exists = 0;
    slot.date[0] = 0;
    memset(slot.preview.pixels, 0, sizeof slot.preview.pixels);
    slot.preview.valid = 0;

    const std::string path = cyc_states_slot_path(index);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // Set before the contents are read, so an unreadable slot file still appears with its date,
    // only without a picture.
    slot.exists = 1;
    struct tm local;
    const time_t when = st.st_mtime;
    if (localtime_r(&when, &local))
        strftime(slot.date, sizeof slot.date, "%Y-%m-%d %H:%M", &local);

    uint8_t *image = nullptr, *thumb = nullptr;
    size_t image_size = 0, thumb_size = 0;
    const std::string thumb_path = path + ".thumb";
    // The cap rejects a preview file that is too long and the size test one that is too short.
    // Both pointers start null, so the frees below hold on every path.
    if (cyc_states_read_file(path.c_str(), &image, &image_size, CYC_SLOT_FILE_LIMIT) &&
        cyc_states_read_file(thumb_path.c_str(), &thumb, &thumb_size, CYC_THUMB_FILE_SIZE) &&
        thumb_size == CYC_THUMB_FILE_SIZE) {
        uint8_t digest[20];
        cyc_sha1(image, image_size, digest);
        if (memcmp(digest, thumb, 20) == 0) {
            const uint8_t *p = thumb + 20;
            // Pixels are stored low byte first whatever the machine's byte order: 0xFF111722 is 22
            // 17 11 FF in the file.
            for (uint32_t i = 0; i < CYC_PREVIEW_PIXELS; i++, p += 4)
                slot.preview.pixels[i] =
                    (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
            slot.preview.valid = 1;
        }
    }
    free(image);
    free(thumb);
}

void cyc_states_save_slot(void)
{
    CycStatesUnit &u = cyc_states_unit;
    if (!cyc_states_available()) {
        cyc_states_report("Save states are unavailable during online play");
        return;
    }
    uint8_t *image = nullptr;
    size_t size = 0;
    char error[256] = "";
    if (!u.host.serialize_state(&image, &size, error, sizeof error)) {
        cyc_states_report(error);
        return;
    }
    const std::string path = cyc_states_slot_path(u.slot);
    // The limit matches the one used for loading, so no slot is written that would be too large to
    // read back. An empty path fails inside the write.
    if (size == 0 || size > CYC_SLOT_FILE_LIMIT || !cyc_states_write_file(path.c_str(), image, size)) {
        free(image);
        cyc_states_report("Could not write this save slot");
        return;
    }
    // Without a valid preview, or when its write fails, the save still counts: an older preview
    // file then no longer matches the new slot's digest and is ignored.
    if (u.preview.valid) {
        static uint8_t thumb[CYC_THUMB_FILE_SIZE];
        cyc_sha1(image, size, thumb);
        uint8_t *p = thumb + 20;
        for (uint32_t i = 0; i < CYC_PREVIEW_PIXELS; i++, p += 4) {
            const uint32_t v = u.preview.pixels[i];
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
            p[2] = (uint8_t)(v >> 16);
            p[3] = (uint8_t)(v >> 24);
        }
        cyc_states_write_file((path + ".thumb").c_str(), thumb, sizeof thumb);
    }
    free(image);
    cyc_states_load_slot_info(u.slot);
    cyc_states_report("State saved");
}

void cyc_states_load_slot(void)
{
    CycStatesUnit &u = cyc_states_unit;
    if (!cyc_states_available()) {
        cyc_states_report("Save states are unavailable during online play");
        return;
    }
    const std::string path = cyc_states_slot_path(u.slot);
    uint8_t *image = nullptr;
    size_t size = 0;
    if (!cyc_states_read_file(path.c_str(), &image, &size, CYC_SLOT_FILE_LIMIT)) {
        cyc_states_report("No readable state in this slot");
        return;
    }
    char error[256] = "";
    const bool loaded = u.host.load_state(image, size, error, sizeof error);
    free(image);
    if (!loaded) {
        cyc_states_report(error);
        return;
    }
    // The recorded moments lead up to the state that was just replaced, so they are dropped.
    cyc_rewind_clear_history();
    // Set directly because cyc_states_close would report that no state was loaded. A failed load
    // returns earlier and leaves the panel open with the error.
    u.panel = CYC_PANEL_CLOSED;
    cyc_states_report("State loaded");
}
