// The record the game window hands its runtime overlay: the overlay reaches
// the window, the settings and the machine's save states only through these
// slots. The window fills them in this order; a null slot is a service the
// window does not offer.
#pragma once

#include <cstddef>
#include <cstdint>

struct CycSettings;
struct CycGameModule;
struct VantryLauncherCModProvider;

struct CycOverlayHost {
    CycSettings *settings;
    const CycGameModule *descriptor; // null: no game module
    uint8_t disk_program;            // 1 for a disk program
    void (*apply_display)(void);
    void (*settings_changed)(void); // writes config.ini
    void (*quit)(void);
    int64_t (*frame_counter)(void); // the window's frame number
    uint32_t (*now)(void);          // milliseconds
    const char *title;
    bool (*quick_save)(void);
    bool (*quick_load)(void);
    const VantryLauncherCModProvider *(*mod_catalog)(void);
    const char *image_path;
    void (*mods_changed)(void);
    const char *quick_state_path; // the save slots sit beside it
    // A "CYCSTATE" image of the machine in a malloc'd buffer the caller frees.
    bool (*serialize_state)(uint8_t **out_bytes, size_t *out_size, char *error, size_t error_size);
    bool (*load_state)(const uint8_t *bytes, size_t size, char *error, size_t error_size);
    bool (*state_host_ready)(void); // false while states are not allowed
    double frame_seconds;           // the machine's frame period
};
