// Binding files of the consoles other than the NES: the gamepad-bindings
// store behind input.ini (with its psx, snes and n64 facades), the PSX
// keyboard file, the N64 input.cfg, the Genesis settings.ini and Game Boy
// runtime_prefs.ini key lines, the SNES config.ini controls, and the PSX /
// N64 pad assignment. Only hosts with those profiles reach them.
//
// Every writer goes through the atomic writer, and a file that exists but
// cannot be read is never written: the memory copy keeps the new values,
// as after a failed write. UI thread only.
#pragma once

#include "launcher_model.h"

#include <cstdint>

struct ZelGamepadInfo;

// ---------------------------------------------------------------------------
// Gamepad-bindings store: one global [mapping] of the console's inputs to
// SDL game-controller sources, plus per-pad [mapping.<guid>] overrides.

enum { ZEL_PAD_MAX_STORES = 4, ZEL_PAD_MAX_DEVICES = 16, ZEL_PAD_MAX_INPUTS = 24, ZEL_PAD_SOURCE_MAX = 48 };

struct ZelPadBindsLayout {
    const char *const *input_names;
    const char *const *default_sources; // null entry: none
    int32_t count;                      // at most 24 are used
    int32_t dpad_start, dpad_length;    // the run the d-pad repair checks
    int32_t default_deadzone;           // percent
    int32_t name_width;                 // key column when writing; 0 automatic
    const char *header;                 // top of a new file, or null
    const char *const *legacy_markers;  // line prefixes whose absence marks an old file
};

struct ZelPadDevice {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;
    char sources[ZEL_PAD_MAX_INPUTS][ZEL_PAD_SOURCE_MAX];
    int32_t in_use;
};

struct ZelPadBindsStore {
    const ZelPadBindsLayout *layout; // null: free slot
    char mapping[ZEL_PAD_MAX_INPUTS][ZEL_PAD_SOURCE_MAX];
    ZelPadDevice devices[ZEL_PAD_MAX_DEVICES];
    int32_t loaded;
    char path[1024];
};

extern const ZelPadBindsLayout zel_pad_layout_gba;
extern const ZelPadBindsLayout zel_pad_layout_psx;
extern const ZelPadBindsLayout zel_pad_layout_snes;
extern const ZelPadBindsLayout zel_pad_layout_n64;

ZelPadBindsStore *pad_binds_store(const ZelPadBindsLayout *layout, const char *path);
void pad_binds_load(const ZelPadBindsLayout *layout, const char *path);
void pad_binds_read(ZelPadBindsStore *store, const char *path);
// 1 when written.
int pad_binds_write(ZelPadBindsStore *store, const char *path);
ZelPadDevice *pad_binds_device_entry(ZelPadBindsStore *store, const char *guid);
void pad_binds_touch_device(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name,
                            int deadzone);
void pad_binds_set_device(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name,
                          int custom, int deadzone);
void pad_binds_set_device_name(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name);
void pad_binds_forget_device(const ZelPadBindsLayout *layout, const char *path, const char *guid);
void pad_binds_label(const ZelPadBindsLayout *layout, const char *path, const char *guid, int input, char *out,
                     int size);
// type 1 a controller button, 2 an axis (direction < 0: "-"), else unbound.
void pad_binds_set_source(const ZelPadBindsLayout *layout, const char *path, const char *guid, int input, int type,
                          int code, int direction);
void pad_binds_reset_device(const ZelPadBindsLayout *layout, const char *path, const char *guid);
int pad_binds_device_count(const ZelPadBindsLayout *layout, const char *path);
int pad_binds_device_at(const ZelPadBindsLayout *layout, const char *path, int index, char *guid, int guid_size,
                        char *name, int name_size);
void pad_binds_device_name(const ZelPadBindsLayout *layout, const char *path, const char *guid, char *out, int size);
int pad_binds_has_custom_name(const ZelPadBindsLayout *layout, const char *path, const char *guid);
int pad_binds_device_deadzone(const ZelPadBindsLayout *layout, const char *path, const char *guid);
// Drops every store (tests).
void pad_binds_reset_all(void);

// The same operations with one console's layout filled in.
#define ZEL_PAD_FACADES(c)                                                                                          \
    void pad_binds_##c##_load(const char *path);                                                                    \
    void pad_binds_##c##_label(const char *path, const char *guid, int input, char *out, int size);                 \
    void pad_binds_##c##_set_source(const char *path, const char *guid, int input, int type, int code,              \
                                    int direction);                                                                 \
    void pad_binds_##c##_reset_device(const char *path, const char *guid);                                          \
    void pad_binds_##c##_touch_device(const char *path, const char *guid, const char *name, int deadzone);          \
    void pad_binds_##c##_set_device(const char *path, const char *guid, const char *name, int custom, int deadzone); \
    void pad_binds_##c##_set_device_name(const char *path, const char *guid, const char *name);                     \
    void pad_binds_##c##_forget_device(const char *path, const char *guid);                                         \
    int pad_binds_##c##_device_count(const char *path);                                                             \
    int pad_binds_##c##_device_at(const char *path, int index, char *guid, int guid_size, char *name,               \
                                  int name_size);                                                                   \
    void pad_binds_##c##_device_name(const char *path, const char *guid, char *out, int size);                      \
    int pad_binds_##c##_has_custom_name(const char *path, const char *guid);                                        \
    int pad_binds_##c##_device_deadzone(const char *path, const char *guid);
ZEL_PAD_FACADES(psx)
ZEL_PAD_FACADES(snes)
ZEL_PAD_FACADES(n64)

// SDL game-controller source name of an alias ("DpadUp", "lb", ...), or null.
const char *pad_source_alias(const char *text);
// SNES store input index of a launcher snes button 0..11; -1 outside.
int snes_pad_input_index(int button);
// "input.ini" beside the binding file.
void pad_binds_store_path(const char *binding_path, char *out, int out_size);
// Control characters of a device name become blanks.
void binds_clean_name(char *name);

// ---------------------------------------------------------------------------
// PSX keyboard file: five players, a primary and an alternate key (or mouse
// button 513..517) for each of the 24 inputs. Players 0..4, inputs 0..23.

enum { PSX_KB_PLAYERS = 5, PSX_KB_INPUTS = 24 };

void launcher_psx_keyboard_binds_load(const char *path);
int psx_keyboard_binds_get_key(const char *path, int player, int input);
int psx_keyboard_binds_get_slot(const char *path, int player, int input, int slot);
void psx_keyboard_binds_set_key(const char *path, int player, int input, int code);
void psx_keyboard_binds_set_slot(const char *path, int player, int input, int slot, int code);
void psx_keyboard_binds_save(const char *path);
void psx_keyboard_binds_reset_player(const char *path, int player);
// 1 when written.
int psx_keyboard_binds_write(const char *path);
int psx_key_from_name(const char *text);
// The file's input names and "Up", "Cross", ... for the pages.
const char *psx_keyboard_input_name(int input);
// Forgets the loaded table (tests).
void psx_keyboard_binds_unload(void);

// ---------------------------------------------------------------------------
// N64 input.cfg: devices 0 "kb" and 1 "pad", 18 inputs, two entries each.
// Types: 0 none, 1 key, 2 button, 3 axis+, 4 axis-, 5 joybtn, 6 joyaxis+,
// 7 joyaxis-.

enum { N64_CFG_DEVICES = 2, N64_CFG_INPUTS = 18 };

void n64_input_cfg_read(const char *path);
int n64_input_cfg_write(const char *path);
void n64_input_cfg_load(const char *path);
void n64_input_cfg_get(const char *path, int device, int input, int index, int *type, int *code);
void n64_input_cfg_set(const char *path, int device, int input, int index, int type, int code);
void n64_input_cfg_reset_device(const char *path, int device);
void n64_input_label(int type, int code, char *out, int size);
void n64_input_cfg_unload(void);

// ---------------------------------------------------------------------------
// Genesis settings.ini ([input.p1] .. [input.p4]; players 0..3, buttons
// 0..11) and Game Boy runtime_prefs.ini (buttons 0..7, slots 0..1).

void genesis_binds_load(const char *path);
void genesis_binds_parse(const char *path);
int genesis_binds_get_key(const char *path, int player, int button);
void genesis_binds_get_pad(const char *path, int player, int button, int *type, int *code, int *direction);
void genesis_binds_set_key(const char *path, int player, int button, int scancode);
void genesis_binds_set_pad(const char *path, int player, int button, int type, int code, int direction);
void genesis_binds_reset_player(const char *path, int player);
int genesis_binds_write_player(const char *path, int player);
void genesis_binds_unload(void);

void gbc_prefs_binds_load(const char *path);
void gbc_prefs_binds_parse(const char *path);
int gbc_prefs_binds_get_slot(const char *path, int button, int slot);
int gbc_prefs_binds_get_key(const char *path, int button);
void gbc_prefs_binds_set_slot(const char *path, int button, int slot, int code);
void gbc_prefs_binds_set_key(const char *path, int button, int code);
void gbc_prefs_binds_reset(const char *path);
int gbc_prefs_binds_write(const char *path);
void gbc_prefs_binds_unload(void);

// ---------------------------------------------------------------------------
// SNES pads in the config file: [GamepadMap] token lists and one
// "Controller.<guid>" section per pad. Player index 0..7 where named so,
// else players 1..8.

enum { SNES_CONTROL_SLOTS = 12 };

void snes_controls_read(int index, char out[SNES_CONTROL_SLOTS][48]);
void snes_controls_write(int index, const char tokens[SNES_CONTROL_SLOTS][48]);
void snes_controls_reset(int index);
void snes_capture_pad(LauncherModel *model, int index, int button, int type, int code, int direction);
void snes_control_label(const char *token, char out[32]);
int snes_pad_setting_get(const char *guid, const char *key, char *out, int size);
int snes_pad_has_profile(LauncherModel *model, int player);
void snes_pad_profile_save(LauncherModel *model, int player);
void snes_pad_profile_load(LauncherModel *model, int player);
void snes_pad_rename(LauncherModel *model, int player, const char *name);
void snes_pad_forget(LauncherModel *model, int player);
void binds_snes_sync_pads(LauncherModel *model, ZelGamepadInfo *pads, int count);

// ---------------------------------------------------------------------------
// PSX and N64 pad assignment and remembered pads.

void binds_psx_sync_pads(LauncherModel *model, ZelGamepadInfo *pads, int count);
void binds_psx_save_pads(LauncherModel *model, ZelGamepadInfo *pads, int count);
void binds_psx_pad_names(LauncherModel *model);
void binds_psx_pad_profile_load(LauncherModel *model, int index);
void binds_psx_pad_rename(LauncherModel *model, int player, const char *name);
void binds_psx_pad_profile_save(LauncherModel *model, int player);
void binds_psx_keyboard_save(LauncherModel *model, int player);
void binds_psx_pad_forget(LauncherModel *model, int player);
int binds_psx_remembered_count(void);
int binds_psx_remembered_at(int index, char *guid, int guid_size, char *name, int name_size);
int binds_psx_has_custom_name(const char *guid);
void binds_n64_set_source(LauncherModel *model, int player, int input, int index, int type, int code);
void binds_n64_pad_profile_save(LauncherModel *model, int player);
void binds_n64_pad_rename(LauncherModel *model, int player, const char *name);
void binds_n64_pad_forget(LauncherModel *model, int player);
