// The binding model: one start-up loader and the binds_* entry points the
// controller page, the capture handler and the model's Zapper switches
// call. Each branches on the profile's console id; ids without a file of
// their own (and a missing profile) use the generic file. With
// host_bindings on, the NES bindings live in the settings block and the nes
// branches touch no file.
#include "bindings_internal.h"
#include "launcher_bindings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The [KeyMap] key names, matched without regard to case and written back by binds_hotkey_set. The
// index is the action number shared with hotkey_defaults and the model's hotkey_labels, so a
// change of order must be made in all of them.
const char *const binds_hotkey_names[LAUNCHER_HOTKEY_ACTIONS] = {
    "Fullscreen", "Reset",         "Pause",        "PauseDimmed",    "Turbo",         "WindowBigger", "WindowSmaller",
    "VolumeUp",   "VolumeDown",    "DisplayPerf",  "ToggleRenderer", "SolarBrighter", "SolarDimmer",  "SolarLive",
    "Rewind",     "SaveStateMenu", "OpenLauncher", "TurboToggle",    "QuickSave",     "QuickLoad",
};

namespace
{

// Label text only, shown until read_keymap finds a line for the action. Nothing here is written to
// the file.
const char *const hotkey_defaults[LAUNCHER_HOTKEY_ACTIONS] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "",   "",       "Keypad +", "Keypad -", "F",
    "R",          "",       "",        "",  "F8",  "F7", "Ctrl+L", "F9",       "F5",       "Shift+F5",
};

// The psx profile's hotkeys: their [KeyMap] names and default scancodes.
const char *const psx_hotkey_names[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
// Parallel to psx_hotkey_names. binds_load_all copies these into both the current and the default
// shortcut keys before the config file is read.
const int psx_hotkey_defaults[4] = {65, 64, 43, 66};

// Generic file button ids of the snes / other and gba label orders.
const int generic_order[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Maps a row on the page to a button id in the generic file. This order leaves out ids 2 and 3, so
// row 6 is id 4 here but id 2 in generic_order.
const int gba_order[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// The paths handed to binds_load_all, borrowed from the caller.
const char *config_path_arg;
// Pointers, not copies: both strings must stay valid for as long as binds_* functions may be
// called. A null or empty path selects the fallback names.
const char *binding_path_arg;

enum Console {
    CONSOLE_GENERIC,
    CONSOLE_NES,
    CONSOLE_GBA,
    CONSOLE_SNES,
    CONSOLE_PSX,
    CONSOLE_N64,
    CONSOLE_GENESIS,
    CONSOLE_GB,
};

const char *console_id(const LauncherModel *m)
{
    return m && m->profile && m->profile->id ? m->profile->id : nullptr;
}

// Ids are compared exactly, case included. "gb" and "gbc" share one console, and a null or unknown
// id gives CONSOLE_GENERIC.
Console console_of(const LauncherModel *m)
{
    static const struct {
        const char *id;
        Console console;
    } table[] = {
        {"nes", CONSOLE_NES}, {"gba", CONSOLE_GBA},         {"snes", CONSOLE_SNES}, {"psx", CONSOLE_PSX},
        {"n64", CONSOLE_N64}, {"genesis", CONSOLE_GENESIS}, {"gb", CONSOLE_GB},     {"gbc", CONSOLE_GB},
    };
    const char *id = console_id(m);
    if (id)
        for (const auto &row : table)
            if (strcmp(id, row.id) == 0)
                return row.console;
    return CONSOLE_GENERIC;
}

bool is_psx(const LauncherModel *m)
{
    const char *id = console_id(m);
    return id && strcmp(id, "psx") == 0;
}

// Declared early because nes_path uses it ahead of its definition.
const char *file_or(const char *fallback);

const char *nes_path()
{
    return file_or("keybinds.ini");
}

const char *config_path()
{
    // Unlike file_or, this ignores the binding path: hotkeys are kept in the config file even when
    // bindings are directed elsewhere.
    return config_path_arg && config_path_arg[0] ? config_path_arg : "config.ini";
}

int psx_hotkey_count(const LauncherModel *m)
{
    // The psx hotkey tables have four entries, so a count of 6 is cut to 4 and a negative one
    // becomes 0. Loops and index checks rely on this bound.
    const int n = m->shortcut_count < 4 ? m->shortcut_count : 4;
    return n < 0 ? 0 : n;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        a++;
    // A trailing carriage return goes too, so files with Windows line ends compare equal. The b >
    // a test stops a blank line from running past its start.
    while (b > a && (blank(s[b - 1]) || s[b - 1] == '\r'))
        b--;
    return s.substr(a, b - a);
}

// [KeyMap] of the config file: hotkey labels, and the psx hotkeys' keys.
void read_keymap(LauncherModel *m)
{
    char *text = nullptr;
    size_t length = 0;
    // Without a readable file the defaults set by binds_load_all stand.
    if (binds_read_file(config_path(), &text, &length) != BINDS_FILE_OK)
        return;
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    // The text is released here, as the split lines are strings of their own.
    free(text);
    bool in_keymap = false;
    for (const std::string &raw : lines) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            // A header without its closing bracket takes the rest of the line as its name. Any
            // header other than KeyMap, in any case, switches the section off again.
            const std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            in_keymap = launcher_text_equal_nocase(name.c_str(), "KeyMap");
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_keymap || eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        // A # ends the value, so "F8 # rewind" is read as "F8".
        const size_t hash = value.find('#');
        if (hash != std::string::npos)
            value.resize(hash);
        value = trimmed(value);
        for (int a = 0; a < LAUNCHER_HOTKEY_ACTIONS; a++) {
            if (!launcher_text_equal_nocase(key.c_str(), binds_hotkey_names[a]))
                continue;
            // An empty value, "None" and "(unbound)" all show as "(unbound)". When a key occurs
            // twice, the later line wins.
            const bool unbound = value.empty() || launcher_text_equal_nocase(value.c_str(), "None") ||
                                 launcher_text_equal_nocase(value.c_str(), "(unbound)");
            binds_copy_label(m->hotkey_labels[a], unbound ? "(unbound)" : value.c_str());
        }
        if (!is_psx(m))
            continue;
        for (int i = 0; i < psx_hotkey_count(m); i++) {
            if (!launcher_text_equal_nocase(key.c_str(), psx_hotkey_names[i]))
                continue;
            int code = 0;
            // A psx hotkey is one scancode, so a value with a plus or comma, such as "Ctrl+F8",
            // gives 0. SDL also returns 0 for a name it doesn't know.
            if (value.find_first_of("+,") == std::string::npos)
                code = (int)SDL_GetScancodeFromName(value.c_str());
            m->settings.shortcut_keys[i] = code;
        }
    }
}

void label_key(LauncherModel *m, int player, int button, int code)
{
    // player counts from 1 and the label arrays from 0. No range is checked here, so callers must
    // have done it.
    binds_copy_label(m->key_labels[player - 1][button], binds_key_label(code));
}

// A console's binding file: the host's binding path, else the file named
// fallback beside the settings file (in the working folder without one).
// The text stays valid until four more calls.
const char *file_or(const char *fallback)
{
    // A given binding path replaces every console's file name, whatever the fallback.
    if (binding_path_arg && binding_path_arg[0])
        return binding_path_arg;
    static char paths[4][1024];
    static int next;
    char *out = paths[next];
    // Four buffers are used in turn, so a few results can be in use within one expression. The
    // fifth call overwrites the first result.
    next = (next + 1) % 4;
    const char *slash = config_path_arg ? strrchr(config_path_arg, '/') : nullptr;
    // The length of the folder part, slash included: "games/config.ini" gives 6, and the result is
    // "games/keybinds.ini". Without a slash it is 0 and the bare name is used.
    const int folder = slash ? (int)(slash - config_path_arg) + 1 : 0;
    // snprintf returns the length it needed, so a result of 1024 or more means the path was cut.
    // The bare file name then replaces it instead of a truncated path.
    if (snprintf(out, sizeof paths[0], "%.*s%s", folder, folder ? config_path_arg : "", fallback) >=
        (int)sizeof paths[0])
        snprintf(out, sizeof paths[0], "%s", fallback);
    return out;
}

const char *guid_of(const LauncherModel *m, int player)
{
    return m->settings.pad_device[player - 1];
}

bool on_pad_with_guid(const LauncherModel *m, int player)
{
    // Source 2 with a recorded GUID. The GUID alone is not enough, since it can be set while the
    // player uses another source.
    return m->settings.input_source[player - 1] == 2 && guid_of(m, player)[0];
}

// Primary and alternate labels of a console with two key slots.
void label_psx_keys(LauncherModel *m, int player)
{
    const char *path = file_or("keybinds.ini");
    for (int b = 0; b < PSX_KB_INPUTS; b++) {
        // Slot 0 fills the primary label and slot 1 the alternate one.
        label_key(m, player, b, psx_keyboard_binds_get_slot(path, player - 1, b, 0));
        binds_copy_label(m->alt_key_labels[player - 1][b],
                         binds_key_label(psx_keyboard_binds_get_slot(path, player - 1, b, 1)));
    }
}

void label_gb_keys(LauncherModel *m)
{
    const char *path = file_or("runtime_prefs.ini");
    for (int b = 0; b < 8; b++) {
        // This console has one player, so labels go to player 1 and the file functions take no
        // player number.
        label_key(m, 1, b, gbc_prefs_binds_get_slot(path, b, 0));
        binds_copy_label(m->alt_key_labels[0][b], binds_key_label(gbc_prefs_binds_get_slot(path, b, 1)));
    }
}

void label_genesis_pad(LauncherModel *m, int player, int button)
{
    int type = 0, code = 0, direction = 0;
    genesis_binds_get_pad(file_or("settings.ini"), player - 1, button, &type, &code, &direction);
    // For an axis source, a negative direction selects the label of its negative side.
    binds_pad_source_label(type, code, direction < 0, m->pad_labels[player - 1][button]);
}

void label_n64(LauncherModel *m, int player)
{
    const char *guid = player <= LAUNCHER_PLAYERS ? guid_of(m, player) : "";
    for (int b = 0; b < N64_CFG_INPUTS; b++) {
        int type = 0, code = -1;
        // Device 0 of input.cfg holds the keyboard bindings and is read whatever the player, so
        // all players show the same keys. The pad labels come from a separate store, looked up by
        // the player's GUID.
        n64_input_cfg_get(file_or("input.cfg"), 0, b, 0, &type, &code);
        char text[LAUNCHER_LABEL_MAX];
        n64_input_label(type, code, text, sizeof text);
        binds_copy_label(m->key_labels[player - 1][b], text);
        pad_binds_n64_label(binds_n64_store_path(), guid, b, m->pad_labels[player - 1][b], LAUNCHER_LABEL_MAX);
    }
}

// The SDL name recorded for a pad the player's binding came from.
const char *live_name(const LauncherModel *m, int player)
{
    return m->pad_names[player - 1];
}
} // namespace

void binds_nes_zapper_save(int mouse, int crosshair)
{
    nes_keybinds_set_zapper(nes_path(), mouse, crosshair);
}

// The model's Zapper switches reach the NES file through this slot.
static const bool zapper_slot_filled = (launcher_model_services.zapper_save = binds_nes_zapper_save, true);

const char *binds_config_file(void)
{
    return config_path();
}

const char *binds_binding_file(const char *fallback)
{
    // The result may lie in one of file_or's four rotating buffers, so copy it if it must outlast
    // further calls.
    return file_or(fallback);
}

const char *binds_console_id(const LauncherModel *m)
{
    return console_id(m);
}

bool binds_profile_is(const LauncherModel *m, const char *id)
{
    const char *c = console_id(m);
    // False when the profile or its id is missing, even though such a profile is handled as
    // generic elsewhere.
    return c && id && strcmp(c, id) == 0;
}

void binds_load_all(LauncherModel *m, const char *config, const char *binding)
{
    (void)zapper_slot_filled;
    // Initialisation order between source files is not fixed by the language, so the slot is
    // filled once more here. This and the paths are set even when m is null.
    launcher_model_services.zapper_save = binds_nes_zapper_save;
    config_path_arg = config;
    binding_path_arg = binding;
    if (!m)
        return;
    const Console console = console_of(m);
    switch (console) {
    case CONSOLE_NES:
        if (m->host_bindings) {
            // In the settings block a negative value means off; zero and above mean on. The file's
            // values below use zero for off instead.
            m->zapper_mouse_state = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair_state = m->settings.zapper_crosshair >= 0;
        } else {
            nes_keybinds_load(nes_path());
            // Both start as on, which stands if the getter writes nothing.
            int mouse = 1, crosshair = 1;
            nes_keybinds_get_zapper(nes_path(), &mouse, &crosshair);
            m->zapper_mouse_state = mouse != 0;
            m->zapper_crosshair_state = crosshair != 0;
        }
        break;
    case CONSOLE_PSX:
        launcher_psx_keyboard_binds_load(file_or("keybinds.ini"));
        pad_binds_psx_load(binds_psx_store_path());
        binds_psx_pad_names(m);
        break;
    case CONSOLE_N64:
        n64_input_cfg_load(file_or("input.cfg"));
        pad_binds_n64_load(binds_n64_store_path());
        break;
    case CONSOLE_GENESIS: genesis_binds_load(file_or("settings.ini")); break;
    case CONSOLE_GB: gbc_prefs_binds_load(file_or("runtime_prefs.ini")); break;
    case CONSOLE_GBA:
    case CONSOLE_SNES:
    case CONSOLE_GENERIC: keybinds_generic_load(config_path_arg); break;
    }
    // Labels are read back from the stores, so this has to follow the loading above.
    binds_rebuild_labels(m);
    if (console == CONSOLE_NES && !m->host_bindings)
        binds_nes_camera_labels(m);
    // Defaults go in first and read_keymap runs last, so the file replaces just the actions it
    // names. In the reverse order the user's keys would be lost.
    for (int a = 0; a < LAUNCHER_HOTKEY_ACTIONS; a++)
        binds_copy_label(m->hotkey_labels[a], hotkey_defaults[a]);
    if (is_psx(m)) {
        for (int i = 0; i < psx_hotkey_count(m); i++) {
            m->settings.shortcut_keys[i] = psx_hotkey_defaults[i];
            m->shortcut_default_keys[i] = psx_hotkey_defaults[i];
        }
    }
    read_keymap(m);
}

void binds_build_labels(LauncherModel *m, int player)
{
    // Players count from 1 here; one out of range is ignored. Labels are rebuilt from stored
    // bindings, so nothing is saved by this call.
    if (!m || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    switch (console_of(m)) {
    case CONSOLE_NES:
        // Host bindings are kept in the settings block, so their labels are not built from the NES
        // file.
        if (m->host_bindings)
            return;
        for (int b = 0; b < NES_KEYBINDS_BUTTONS; b++)
            label_key(m, player, b, nes_keybinds_get_key(nes_path(), player - 1, b));
        return;
    case CONSOLE_PSX:
        label_psx_keys(m, player);
        for (int b = 0; b < PSX_KB_INPUTS; b++)
            pad_binds_psx_label(binds_psx_store_path(), guid_of(m, player), b, m->pad_labels[player - 1][b],
                                LAUNCHER_LABEL_MAX);
        return;
    case CONSOLE_GENESIS:
        for (int b = 0; b < 12; b++) {
            label_key(m, player, b, genesis_binds_get_key(file_or("settings.ini"), player - 1, b));
            label_genesis_pad(m, player, b);
        }
        return;
    case CONSOLE_GB:
        if (player == 1)
            label_gb_keys(m);
        return;
    case CONSOLE_N64: label_n64(m, player); return;
    case CONSOLE_GBA:
        for (int b = 0; b < 10; b++)
            label_key(m, player, b, keybinds_generic_get(player, gba_order[b]));
        // Pad labels exist for player 1 alone, matching binds_capture_pad, which refuses other
        // players on this console.
        if (player == 1)
            for (int b = 0; b < 10; b++)
                pad_binds_label(&zel_pad_layout_gba, binds_gba_store_path(), guid_of(m, 1), b, m->pad_labels[0][b],
                                LAUNCHER_LABEL_MAX);
        return;
    case CONSOLE_SNES:
    case CONSOLE_GENERIC:
        for (int b = 0; b < 12; b++)
            label_key(m, player, b, keybinds_generic_get(player, generic_order[b]));
        // The generic profile stops at key labels; snes adds its pad labels through its own
        // function.
        if (console_of(m) == CONSOLE_SNES)
            snes_build_pad_labels(m, player - 1);
        return;
    }
}

void binds_rebuild_labels(LauncherModel *m)
{
    for (int p = 1; p <= LAUNCHER_PLAYERS; p++)
        binds_build_labels(m, p);
}

void binds_nes_camera_labels(LauncherModel *m)
{
    if (!m)
        return;
    // Reads the NES file without checking the console or host_bindings.
    // binds_refresh_camera_labels makes those checks first.
    for (int i = 0; i < LAUNCHER_CAMERA_KEYS; i++)
        binds_copy_label(m->camera_labels[i], binds_key_label(nes_keybinds_get_camera(nes_path(), i)));
}

void binds_refresh_camera_labels(LauncherModel *m)
{
    if (m && console_of(m) == CONSOLE_NES && !m->host_bindings)
        binds_nes_camera_labels(m);
}

void binds_key_set(LauncherModel *m, int player, int button, int scancode)
{
    // Each console's branch checks the button range before it uses a table or label array, stores
    // the key and then refreshes the label. A bad player or button changes nothing, and scancode 0
    // unbinds.
    if (!m || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    switch (console_of(m)) {
    case CONSOLE_NES:
        if (button < 0 || button >= NES_KEYBINDS_BUTTONS)
            return;
        nes_keybinds_set_key(nes_path(), player - 1, button, scancode); // players 1..4 are kept
        label_key(m, player, button, scancode);
        return;
    case CONSOLE_PSX:
    // Consoles with two key slots go through the slot function, with slot 0 as the primary key.
    case CONSOLE_GB: binds_key_set_slot(m, player, button, 0, scancode); return;
    case CONSOLE_GENESIS:
        if (player > 2 || button < 0 || button >= 12)
            return;
        genesis_binds_set_key(file_or("settings.ini"), player - 1, button, scancode);
        label_key(m, player, button, scancode);
        return;
    case CONSOLE_N64:
        if (button < 0 || button >= N64_CFG_INPUTS)
            return;
        // Device 0 is the keyboard. The type is 1 for a key and 0 for none: scancode 44 is stored
        // as type 1, code 44, and scancode 0 as type 0, code 0.
        n64_input_cfg_set(file_or("input.cfg"), 0, button, 0, scancode ? 1 : 0, scancode);
        // The keyboard entries are shared by all players, so every player's labels have changed.
        binds_rebuild_labels(m);
        return;
    case CONSOLE_GBA:
        if (button < 0 || button >= 10)
            return;
        keybinds_generic_set(player, gba_order[button], scancode);
        // The generic functions change bindings and save them in two steps; without the save the
        // change would not be written out.
        keybinds_generic_save();
        label_key(m, player, button, scancode);
        return;
    case CONSOLE_SNES:
    case CONSOLE_GENERIC:
        if (button < 0 || button >= 12)
            return;
        keybinds_generic_set(player, generic_order[button], scancode);
        keybinds_generic_save();
        label_key(m, player, button, scancode);
        return;
    }
}

void binds_reset_player(LauncherModel *m, int player)
{
    if (!m || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    switch (console_of(m)) {
    case CONSOLE_NES: nes_keybinds_reset_player(nes_path(), player - 1); break;
    case CONSOLE_PSX:
        // A recorded GUID means that pad's bindings are reset and the keyboard stays as it was.
        // Without one, the player's keyboard bindings are reset.
        if (guid_of(m, player)[0])
            pad_binds_psx_reset_device(binds_psx_store_path(), guid_of(m, player));
        else
            psx_keyboard_binds_reset_player(file_or("keybinds.ini"), player - 1);
        break;
    case CONSOLE_GENESIS:
        if (player > 2)
            return;
        genesis_binds_reset_player(file_or("settings.ini"), player - 1);
        break;
    case CONSOLE_GB:
        if (player != 1)
            return;
        gbc_prefs_binds_reset(file_or("runtime_prefs.ini"));
        break;
    case CONSOLE_N64:
        // A pad has entries in two places, its GUID's record and device 1 of input.cfg, so both
        // are reset together. The keyboard case touches device 0 alone.
        if (on_pad_with_guid(m, player)) {
            pad_binds_n64_reset_device(binds_n64_store_path(), guid_of(m, player));
            n64_input_cfg_reset_device(file_or("input.cfg"), 1);
        } else {
            n64_input_cfg_reset_device(file_or("input.cfg"), 0);
        }
        binds_rebuild_labels(m);
        return;
    case CONSOLE_GBA:
        // Player 1 on a pad resets that pad's bindings and returns, leaving the keyboard bindings
        // alone.
        if (player == 1 && m->settings.input_source[0] == 2) {
            pad_binds_reset_device(&zel_pad_layout_gba, binds_gba_store_path(), guid_of(m, 1));
            binds_rebuild_labels(m);
            return;
        }
        keybinds_generic_reset_player(player);
        keybinds_generic_save();
        break;
    case CONSOLE_SNES:
    case CONSOLE_GENERIC:
        keybinds_generic_reset_player(player);
        keybinds_generic_save();
        // Here keyboard and pad bindings are reset together, whichever one the player uses.
        if (console_of(m) == CONSOLE_SNES)
            snes_controls_reset(player - 1);
        break;
    }
    // Reached by the branches that affect one player; those that rebuild everybody's labels have
    // already returned.
    binds_build_labels(m, player);
}

void binds_nes_camera_set(LauncherModel *m, int index, int scancode)
{
    if (!m || console_of(m) != CONSOLE_NES || m->host_bindings || index < 0 || index >= LAUNCHER_CAMERA_KEYS)
        return;
    nes_keybinds_set_camera(nes_path(), index, scancode);
    // The label is read back from the file, so it shows what was stored rather than what was asked
    // for.
    binds_copy_label(m->camera_labels[index], binds_key_label(nes_keybinds_get_camera(nes_path(), index)));
}

void binds_nes_camera_reset(LauncherModel *m)
{
    if (!m || console_of(m) != CONSOLE_NES || m->host_bindings)
        return;
    nes_keybinds_reset_camera(nes_path());
    binds_nes_camera_labels(m);
}

void binds_hotkey_set(LauncherModel *m, int action, int keycode, int modifiers)
{
    if (!m || action < 0 || action >= LAUNCHER_HOTKEY_ACTIONS)
        return;
    char text[64] = "";
    if (keycode != 0) {
        const char *name = SDL_GetKeyName((SDL_Keycode)keycode);
        // Each mask covers the left and right modifier, and the prefixes have a fixed order: R
        // with either Ctrl gives "Ctrl+R", and Shift held as well gives "Ctrl+Shift+R". A key SDL
        // has no name for is treated as unbound.
        if (name && name[0])
            snprintf(text, sizeof text, "%s%s%s%s", (modifiers & 0x00C0) ? "Ctrl+" : "",
                     (modifiers & 0x0300) ? "Alt+" : "", (modifiers & 0x0003) ? "Shift+" : "", name);
    }
    // The file says "None" where the label says "(unbound)"; read_keymap turns the one back into
    // the other at the next start.
    ini_set_value(config_path(), "KeyMap", binds_hotkey_names[action], text[0] ? text : "None");
    binds_copy_label(m->hotkey_labels[action], text[0] ? text : "(unbound)");
}

void binds_psx_hotkey_set(LauncherModel *m, int index, int scancode)
{
    if (!m || !is_psx(m) || index < 0 || index >= psx_hotkey_count(m))
        return;
    // The range is checked before the cast, so SDL gets valid scancodes only. The key is saved by
    // name, which read_keymap converts back with SDL_GetScancodeFromName.
    const char *name = scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)scancode) : "";
    ini_set_value(config_path(), "KeyMap", psx_hotkey_names[index], name && name[0] ? name : "None");
    m->settings.shortcut_keys[index] = scancode;
}

void binds_key_set_slot(LauncherModel *m, int player, int button, int slot, int code)
{
    if (!m || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    switch (console_of(m)) {
    case CONSOLE_PSX:
        if (button < 0 || button >= PSX_KB_INPUTS)
            return;
        // code may be a scancode, 0 to unbind, or 0x200 plus a mouse button from the capture
        // handler.
        psx_keyboard_binds_set_slot(file_or("keybinds.ini"), player - 1, button, slot, code);
        label_psx_keys(m, player);
        return;
    case CONSOLE_GB:
        if (player != 1 || button < 0 || button >= 8)
            return;
        gbc_prefs_binds_set_slot(file_or("runtime_prefs.ini"), button, slot, code);
        label_gb_keys(m);
        return;
    // Consoles with a single key slot ignore the call; their keys go through binds_key_set.
    default: return;
    }
}

void binds_capture_pad(LauncherModel *m, int player, int input, int type, int code, int direction)
{
    // type is 0 to clear, 1 for a button and 2 for an axis, and direction is 1 or -1 for an axis
    // and otherwise 0. The capture handler passes 0, 0, 0 on Backspace.
    if (!m || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    const char *guid = guid_of(m, player);
    switch (console_of(m)) {
    case CONSOLE_PSX:
        // These bindings are filed under the pad's GUID, so a player without one has nowhere to
        // store them and the capture is dropped. The genesis branch files by player number and
        // needs no GUID.
        if (input < 0 || input >= PSX_KB_INPUTS || !guid[0])
            return;
        pad_binds_psx_set_source(binds_psx_store_path(), guid, input, type, code, direction);
        pad_binds_psx_touch_device(binds_psx_store_path(), guid, live_name(m, player), -1);
        pad_binds_psx_label(binds_psx_store_path(), guid, input, m->pad_labels[player - 1][input], LAUNCHER_LABEL_MAX);
        return;
    case CONSOLE_GENESIS:
        if (player > 2 || input < 0 || input >= 12)
            return;
        genesis_binds_set_pad(file_or("settings.ini"), player - 1, input, type, code, direction);
        label_genesis_pad(m, player, input);
        return;
    case CONSOLE_N64: {
        if (input < 0 || input >= N64_CFG_INPUTS || !guid[0])
            return;
        pad_binds_n64_set_source(binds_n64_store_path(), guid, input, type, code, direction);
        pad_binds_n64_touch_device(binds_n64_store_path(), guid, live_name(m, player), -1);
        // input.cfg puts the axis direction into its type: a button is 2, a positive axis 3, a
        // negative axis 4 and no source 0. Axis 1 pushed negative is stored as type 4, code 1.
        const int cfg_type = type == 1 ? 2 : type == 2 ? (direction < 0 ? 4 : 3) : 0;
        // Device 1 is one pad entry shared by all players, so the latest capture for an input
        // replaces an earlier one made with another pad. The record above keeps each GUID apart.
        n64_input_cfg_set(file_or("input.cfg"), 1, input, 0, cfg_type, code);
        pad_binds_n64_label(binds_n64_store_path(), guid, input, m->pad_labels[player - 1][input], LAUNCHER_LABEL_MAX);
        return;
    }
    case CONSOLE_GBA:
        if (player != 1 || input < 0 || input >= 10 || !guid[0])
            return;
        pad_binds_set_source(&zel_pad_layout_gba, binds_gba_store_path(), guid, input, type, code, direction);
        pad_binds_touch_device(&zel_pad_layout_gba, binds_gba_store_path(), guid, live_name(m, player), -1);
        binds_rebuild_labels(m);
        return;
    case CONSOLE_SNES: snes_capture_pad(m, player - 1, input, type, code, direction); return;
    // The nes, gb and generic profiles store no pad source through this function.
    default: return;
    }
}
