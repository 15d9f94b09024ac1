// The launcher's input bindings: the INI helpers every binding file goes
// through, the NES keybinds.ini, the generic "Controller Keybinds" file,
// the binding model's entry points (binds_*) and the SNES config.ini bridge.
//
// Every file is edited in place and written whole through the atomic
// writer: a failed write leaves the previous file byte for byte. A file
// that exists but cannot be read (no permission, a folder, an I/O error) is
// never replaced by a fresh one. Writers answer 1 when the file was
// written, 0 when it was left alone. UI thread only.
#pragma once

#include "launcher_model.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// INI helpers

// The whole file with a terminating zero (the caller frees it), or null with
// *out_length 0 when it cannot be read.
char *read_whole_file(const char *path, size_t *out_length);

// Sets key = value in [section], creating the file, the section or the key
// as needed and keeping every other line (CRLF lines come back as LF). A
// null value counts as empty. Refused (0, nothing written): a null or empty
// path, key or section; CR or LF in any text; "=", "[" or "]" in the key;
// "]" in the section; an existing file that cannot be read.
int ini_set_value(const char *path, const char *section, const char *key, const char *value);

// The folder of base (through its last "/") followed by name, or name alone.
void config_path_join(const char *base, const char *name, char *out, int out_size);

// "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else SDL's scancode
// name ("(unbound)" when SDL has none). Static text; labels keep 31
// characters of it.
const char *binds_key_label(int code);
// Type 1 a controller button, 2 an axis with "+" or "-"; else "(unbound)".
void binds_pad_source_label(int type, int code, int negative, char out[LAUNCHER_LABEL_MAX]);
// "Controller", "Controller <guid>" or "Controller …<last 8>".
void binds_controller_display_name(const char *guid, char out[64]);

// ---------------------------------------------------------------------------
// NES keybinds.ini: four players of eight buttons (up, down, left, right, a,
// b, start, select), the Zapper switches and twelve camera keys.

enum { NES_KEYBINDS_PLAYERS = 4, NES_KEYBINDS_BUTTONS = 8 };

// (Re)loads the table: defaults, then the file. A missing file is created
// with the default text; an unreadable one is left alone. A file lacking
// camera keys gains them. 0 when a needed write failed or the file could not
// be read.
int nes_keybinds_load(const char *path);
// The default text of a new file.
size_t nes_keybinds_default_text(char *out, size_t size);
int nes_keybinds_get_key(const char *path, int player, int button); // 0 outside 0..3 / 0..7
int nes_keybinds_set_key(const char *path, int player, int button, int scancode);
int nes_keybinds_reset_player(const char *path, int player);
void nes_keybinds_get_zapper(const char *path, int *mouse, int *crosshair);
int nes_keybinds_set_zapper(const char *path, int mouse, int crosshair);
int nes_keybinds_get_camera(const char *path, int index);
int nes_keybinds_set_camera(const char *path, int index, int scancode);
int nes_keybinds_reset_camera(const char *path);
// Scancode of "enter", "tab", "lshift", ... (any case); 0 for anything else.
int nes_keybinds_key_alias(const char *text);
// Fills the model's twelve camera labels from the configured binding file.
void binds_nes_camera_labels(LauncherModel *model);

// ---------------------------------------------------------------------------
// Generic "Controller Keybinds" file: eight players of sixteen buttons
// (a b x y l r start select up down left right l2 r2 l3 r3).

enum { KEYBINDS_GENERIC_PLAYERS = 8, KEYBINDS_GENERIC_BUTTONS = 16 };

// Loads keybinds.ini from the folder of path (the working directory for a
// null path or one without a folder); a missing file is written.
void keybinds_generic_load(const char *path);
int keybinds_generic_get(int player, int button); // players 1..8, else player 1
void keybinds_generic_set(int player, int button, int scancode);
void keybinds_generic_reset_player(int player);
// Writes the file ("keybinds.ini" when none was loaded): its own sections
// first, then every other section the old file held, unchanged.
int keybinds_generic_save(void);
int keybinds_generic_write(void);
const int32_t (*keybinds_generic_table(void))[KEYBINDS_GENERIC_BUTTONS];
int keybinds_generic_button_count(void);
const char *keybinds_generic_button_name(int id);
// Pressed buttons in SNES joypad order (bit 11 b ... bit 0 r).
uint32_t keybinds_generic_pressed_mask(const uint8_t *keyboard_state, int player);
void trim_in_place(char *text);

// ---------------------------------------------------------------------------
// Binding model. Players 1..8. The profile id picks the file; a missing
// profile takes the generic file. With host_bindings on (the NES host) the
// nes branches touch no file.

// Remembers both paths (borrowed, not copied), loads the console's bindings,
// builds every label, reads [KeyMap] of the config file and fills the
// Zapper slot of the model's service record.
void binds_load_all(LauncherModel *model, const char *config_path, const char *binding_path);
void binds_build_labels(LauncherModel *model, int player);
void binds_rebuild_labels(LauncherModel *model);
void binds_refresh_camera_labels(LauncherModel *model);
void binds_key_set(LauncherModel *model, int player, int button, int scancode);
void binds_reset_player(LauncherModel *model, int player);
void binds_nes_camera_set(LauncherModel *model, int index, int scancode);
void binds_nes_camera_reset(LauncherModel *model);
// Writes "Ctrl+Alt+Shift+<key name>" (or "None" for keycode 0) under
// [KeyMap] of the config file and labels the action.
void binds_hotkey_set(LauncherModel *model, int action, int keycode, int modifiers);
void binds_psx_hotkey_set(LauncherModel *model, int index, int scancode);
// [KeyMap] names of the twenty hotkey actions.
extern const char *const binds_hotkey_names[LAUNCHER_HOTKEY_ACTIONS];

// ---------------------------------------------------------------------------
// SNES config.ini bridge: for a host whose platform is "SUPER NINTENDO",
// the settings it keeps in its own config.ini (settings_path, else
// "config.ini"). Both return at once for every other host.

void snes_config_load(LauncherSettings *settings, const LauncherHostConfig *host);
void snes_config_save(const LauncherSettings *current, const LauncherSettings *before, const LauncherHostConfig *host);
int launcher_host_is_snes(const LauncherHostConfig *host);

// Two key slots (psx, gb): the primary (0) or alternate (1) key of a button.
void binds_key_set_slot(LauncherModel *model, int player, int button, int slot, int code);
// Binds a button to a pad source: type 0 none, 1 button, 2 axis (direction
// -1 or +1). The NES and the generic file keep no pad bindings.
void binds_capture_pad(LauncherModel *model, int player, int input, int type, int code, int direction);

// ---------------------------------------------------------------------------
// Gamepad table: the connected game controllers, kept open while the
// launcher runs. UI thread only; SDL's game-controller and sensor
// subsystems must be initialised.

enum { ZEL_GAMEPADS_MAX = 8, ZEL_GAMEPAD_BUTTONS = 21 };

struct ZelGamepadInfo {
    int32_t id;    // SDL joystick instance id
    char name[64]; // "Gamepad" when SDL has none
    char guid[40];
    int32_t gyro_valid; // a gyro reading was taken this call
    float gyro;         // third gyro component, rad/s; 0 when not valid
};

// Fills up to min(capacity, 8) rows, opens new controllers and closes the
// ones no longer listed; the number of rows. Null rows or capacity <= 0: 0.
// The rows filled are also kept as the table the pages read.
int zel_gamepads_enumerate(ZelGamepadInfo *rows, int capacity, int gyro_enable);
void zel_gamepads_close_all(void);
// No button 0..20 down and axes 0..5 within -7,999..7,999; an id with no
// open controller is idle.
int zel_gamepad_is_idle(int instance_id);
// Bit n for each pressed button n of 0..20; 0 for an id with no controller.
unsigned zel_gamepad_buttons(int instance_id);
// The rows of the last enumeration (count in *count).
const ZelGamepadInfo *zel_gamepads_listed(int *count);

// The gyro sensor calls, SDL's by default; tests give their own (SDL's
// virtual joysticks have no sensors). Null slots answer "no gyro".
struct ZelGyroHooks {
    void *user;
    int (*has_gyro)(void *user, SDL_GameController *pad);
    int (*set_enabled)(void *user, SDL_GameController *pad, int on); // 0 on success
    int (*read)(void *user, SDL_GameController *pad, float out[3]);  // 0 on success
};
// Null restores SDL's calls.
void zel_gamepad_gyro_hooks_set(const ZelGyroHooks *hooks);

// ---------------------------------------------------------------------------
// Binding capture and pad labels.

// Hands one SDL event to an armed capture: non-zero when it was consumed
// (the launcher drops it). 0 at once when nothing is armed.
int binds_capture_event(LauncherModel *model, const SDL_Event *event);
// Once per launcher turn: clears a capture's wait for release once the
// player's pad is idle, and takes the psx d-pad for a direction target.
void launcher_pad_capture_poll(LauncherModel *model, ZelGamepadInfo *table, int count);

// SDL's name of a controller button in console terms ("select", "l1", ...);
// "button" when SDL has none.
const char *launcher_pad_button_name(int button);
// The text of a pad binding code, cut to size.
void launcher_pad_binding_label(int code, char *out, int size);
// 1 unless the profile is psx and player 1's pad is not connected.
int launcher_psx_pad_ready(const LauncherModel *model);
// A shortcut pad code's text; on psx a single input reads "select + ...".
void binds_shortcut_label(const LauncherModel *model, int code, char out[112]);

// The other consoles' binding files and pad assignment.
#include "console_bindings.h"
