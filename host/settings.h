// The window's settings record and its file form, config.ini.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bindings.h"

struct CycSettings {
    int32_t window_scale;  // 1..8
    int32_t fullscreen;    // 0 windowed, 1 desktop, 2 exclusive
    int32_t integer_scale; // booleans are 0 or 1
    int32_t linear_filter;
    int32_t vsync;
    int32_t audio_on;
    int32_t volume; // 0..100
    int32_t skip_launcher;
    int32_t rewind_on;
    int32_t rewind_depth;    // 4..240
    int32_t rewind_interval; // 1..60
    char player_name[64];
    int32_t view_mode; // the launcher's choice: 0 4:3, 1 16:9, 2 21:9
    int32_t zapper_mouse;
    int32_t zapper_crosshair;
    uint32_t zapper_seen; // bit 0 Mouse, bit 1 Crosshair read by the last read; never written
    int32_t hd_pack_on;
    char hd_pack_dir[512];
    int8_t fds_auto_swap; // -1 the game's own setting, 0 off, 1 on
    int8_t fds_fast_load;
    char fds_bios[512];
    CycBindings bindings;
    char game_profile[64];
    int32_t synthesis; // 0 legacy, 1 band-limited
};

// The game module's part in config.ini: keys of [Game] other than ViewMode
// go to read in file order; write appends the module's keys after ViewMode.
struct CycGameConfigHooks {
    void *user;
    void (*read)(void *user, const char *key, const char *value);
    void (*write)(void *user, FILE *out);
};

// The two FDS assists, for menus and messages.
struct CycFdsSettingRow {
    const char *id;
    const char *key;
    const char *label;
    const char *help;
};
extern const CycFdsSettingRow cyc_fds_setting_rows[2];

void cyc_settings_init(CycSettings *s);

// config.ini beside the program (beside the AppImage file when run from
// one), in a static buffer that the next call overwrites.
const char *cyc_settings_default_path(void);
// The default settings path with its file name replaced by name, in a
// buffer of 1,100 bytes. 1 when it fit.
int cyc_settings_sibling_path(char buffer[1100], const char *name);

// Results of cyc_settings_read_file.
enum {
    CYC_SETTINGS_READ = 1,
    CYC_SETTINGS_MISSING = 0,     // no such file
    CYC_SETTINGS_UNREADABLE = -1, // exists but cannot be read, or is not text
};

// Reads the file into the record: only the fields whose keys appear change.
// Warnings for bad values go to warnings when it is not null. On a result
// other than CYC_SETTINGS_READ the record is unchanged and reason (when
// given) holds why.
int cyc_settings_read_file(CycSettings *s, const char *path, FILE *warnings, const CycGameConfigHooks *hooks,
                           char *reason, size_t reason_size);
// 1 when the file was read to its end, else 0 (record unchanged).
int cyc_settings_read(CycSettings *s, const char *path, FILE *warnings, const CycGameConfigHooks *hooks);

// Replaces the file through the atomic writer. 1 on success; 0 on any
// failure, the previous file then untouched. Prints nothing. A path that the
// last load found unreadable is never written during the run.
int cyc_settings_write(const CycSettings *s, const char *path, const CycGameConfigHooks *hooks);

// Equality ignoring ASCII letter case.
int cyc_str_ieq(const char *a, const char *b);
// Decimal integer with optional leading white space and sign, nothing but
// white space after it; saturates to the int32 range. 1 or 0.
int cyc_parse_int(const char *text, int32_t *out);

// When the record and its profile name are present and the name differs
// from the settings' profile: shortcut pads still at the stock default take
// the module's pad; then the profile name is stored.
void cyc_bindings_apply_game_profile(CycSettings *s, const CycGameBindingDefaults *defaults);

// The window's settings as its preparation loads them.
struct CycSettingsLoad {
    CycSettings settings;
    char path[1024]; // empty: nothing is saved
    int32_t status;  // CYC_SETTINGS_READ, _MISSING or _UNREADABLE
    uint8_t blocked; // the file exists but could not be read: never saved this run
    uint8_t written; // a fresh file was written by the load
};

// The load sequence of the window's preparation: path (config_path, else the
// default), defaults with the module's bindings, config.ini with warnings on
// stderr and the game hooks, the game profile, the Zapper keys of
// keybinds.ini beside the default path, and a fresh config.ini when none
// exists. An existing file that cannot be read is reported once and left
// alone for the rest of the run.
void cyc_settings_load(CycSettingsLoad *load, const char *config_path, const CycGameBindingDefaults *defaults,
                       const CycGameConfigHooks *hooks, FILE *warnings);
// Writes the loaded settings back. 0 without a path or for a blocked file
// (silently), or when the write failed ("cannot write the settings file %s"
// on stderr).
int cyc_settings_save(const CycSettingsLoad *load, const CycGameConfigHooks *hooks);
