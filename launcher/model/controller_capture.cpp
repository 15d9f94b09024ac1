// Controller accessors and the binding-capture state. A capture is armed by
// a begin operation and written by the store operations the launcher's
// capture handler calls when a key or pad input arrives; the handler then
// ends it, or advances it during "Map All Bindings". Binding codes are
// opaque here. The hotkey and named-key captures are separate states that
// a binding capture's begin clears.
#include "launcher_model.h"

#include <cstring>

// Both ends belong to the range: clamp(-3, 0, 100) gives 0 and clamp(100, 0, 100) stays 100. Most
// index arguments below pass through here, so an out-of-range player lands on the nearest real one
// instead of being refused.
static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Indexed by the number launcher_capture_named_key_begin stores in capture_named_index. The order
// is therefore part of the meaning: moving an entry renames a key without moving its binding, and
// a name missing from the end would leave a null pointer there.
static const char *const named_keys[LAUNCHER_CAMERA_KEYS] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                                             "S",  "A",    "D",    "C",     "Enter", "RShift"};

// Indexed by the action number given to launcher_capture_hotkey_begin. A name inserted in the
// middle shifts the label of every later action.
static const char *const hotkey_actions[LAUNCHER_HOTKEY_ACTIONS] = {
    "Fullscreen",
    "Reset",
    "Pause",
    "Pause (dimmed)",
    "Fast-forward",
    "Window bigger",
    "Window smaller",
    "Volume up",
    "Volume down",
    "FPS readout",
    "Toggle renderer",
    "Solar level up",
    "Solar level down",
    "Resume live solar",
    "Rewind",
    "Save states menu",
    "Open launcher",
    "Fast-forward toggle",
    "Quick save",
    "Quick load",
};

// The length 8 is repeated as the bound in launcher_page_name, so the two have to change together.
static const char *const page_names[8] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                          "Mods",      "Assist Tools", "Credits",    "Lobby"};

// Pad button indices in the order "Map All Bindings" asks for them: the
// d-pad, the left stick, the face buttons, the right stick, shoulders,
// Start and Select, the stick clicks.
static const int32_t map_all_order[LAUNCHER_PAD_BUTTONS] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                            20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

// A null profile, a null list and an empty list all count as having no list, so callers may index
// controller_types freely after a true result.
static bool has_type_list(const LauncherModel *m)
{
    return m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
}

// Controller types change only when the host offers both type rows.
static bool types_offered(const LauncherModel *m)
{
    return m->analog_row && m->multitap_analog_row;
}

// The pad buttons a capture may begin on: the profile's, at most 24.
static int profile_buttons(const LauncherModel *m)
{
    // Without a profile twelve buttons are assumed, indices 0 to 11; launcher_pad_button_count
    // uses the same figure.
    if (!m->profile)
        return 12;
    return clamp(m->profile->button_count, 0, LAUNCHER_PAD_BUTTONS);
}

// The stored player is clamped on each read, so the result can index the settings rows directly.
static int selected_player(const LauncherModel *m)
{
    return clamp(m->player, 0, LAUNCHER_PLAYERS - 1);
}

// A Keyboard player gets type 2, a Gamepad player 1, where the host offers
// the type rows and the profile has no list of its own.
static void type_follows_source(LauncherModel *m, int player)
{
    // With a list of its own the profile decides which types exist, and 1 or 2 may not be among
    // them. The stored type is then left alone, as it is for source 0.
    if (!types_offered(m) || has_type_list(m))
        return;
    const int source = m->settings.input_source[player];
    if (source == 1)
        m->settings.controller_type[player] = 2;
    else if (source == 2)
        m->settings.controller_type[player] = 1;
}

static void clear_device(LauncherModel *m, int player)
{
    m->pad_instance[player] = 0;
    m->settings.pad_slot[player] = 0;
    m->pad_names[player][0] = 0;
    m->settings.pad_device[player][0] = 0;
}

// ---------------------------------------------------------------------------
// Sources and types

void launcher_input_source_set(LauncherModel *m, int player, int source, int instance, const char *name,
                               const char *guid)
{
    if (!m)
        return;
    player = clamp(player, 0, LAUNCHER_PLAYERS - 1);
    // The device fields follow the stored, clamped source.
    source = clamp(source, 0, 2);
    // Stored before type_follows_source runs, because that function reads the source back from the
    // settings.
    m->settings.input_source[player] = source;
    if (source == 2) {
        m->pad_instance[player] = instance;
        // The slot is the instance plus one, which leaves 0 to mean no pad: instance 0 is stored
        // as slot 1, and clear_device writes 0.
        m->settings.pad_slot[player] = instance + 1;
        // The literal "Gamepad" doubles as a marker for an unnamed pad.
        // launcher_player_source_name compares against it and then prefers the device text, so
        // both places must use the same word.
        launcher_text_copy(m->pad_names[player], sizeof m->pad_names[player], name ? name : "Gamepad");
        launcher_text_copy(m->settings.pad_device[player], sizeof m->settings.pad_device[player], guid);
    } else {
        clear_device(m, player);
    }
    type_follows_source(m, player);
}

// Works on player 0 alone, and only when the host offers the mouse. It clears the pad fields just
// as launcher_input_source_set does for a keyboard source.
void launcher_keyboard_source_set(LauncherModel *m, int with_mouse)
{
    if (!m || !m->keyboard_mouse)
        return;
    m->settings.input_source[0] = 1;
    clear_device(m, 0);
    type_follows_source(m, 0);
    m->settings.keyboard_mode = with_mouse != 0;
}

void launcher_input_source_cycle(LauncherModel *m, int player)
{
    if (!m)
        return;
    player = clamp(player, 0, LAUNCHER_PLAYERS - 1);
    const int source = clamp(m->settings.input_source[player], 0, 2);
    // Steps 0, 1, 2 and back to 0. The clamp comes first so that a bad stored value still gives a
    // valid next one: 7 is read as 2 and becomes 0. The device fields are not touched, so coming
    // round to 2 finds the pad name that was there.
    m->settings.input_source[player] = (source + 1) % 3;
    type_follows_source(m, player);
}

// The result is either a literal or a pointer into the model's own buffers. It must not be freed,
// and a caller that needs it after the source changes has to copy it.
const char *launcher_player_source_name(const LauncherModel *m, int player)
{
    if (!m)
        return "";
    player = clamp(player, 0, LAUNCHER_PLAYERS - 1);
    const int source = m->settings.input_source[player];
    if (source <= 0)
        return "None";
    if (source == 1)
        return player == 0 && m->keyboard_mouse && m->settings.keyboard_mode ? "Keyboard + Mouse" : "Keyboard";
    // Three choices in order: a real pad name, then the stored device text, then the plain word. A
    // stored source above 2 also ends up here.
    const char *name = m->pad_names[player];
    if (name[0] && strcmp(name, "Gamepad") != 0)
        return name;
    if (m->settings.pad_device[player][0])
        return m->settings.pad_device[player];
    return "Gamepad";
}

void launcher_controller_type_set(LauncherModel *m, int player, int type)
{
    if (!m || !types_offered(m))
        return;
    // Controller types are kept for players 0 and 1, fewer than the input sources may cover, so a
    // higher player number acts on player 1.
    player = clamp(player, 0, 1);
    // With a profile list, a type is accepted only if the list contains it; any other value leaves
    // the stored type as it was instead of being moved to a neighbour.
    if (has_type_list(m)) {
        for (int i = 0; i < m->profile->controller_type_count; i++)
            if (m->profile->controller_types[i].type == type) {
                m->settings.controller_type[player] = type;
                return;
            }
        return;
    }
    // A keyboard player can hold only type 2, matching type_follows_source. A request for 1 is
    // ignored, not clamped.
    if (m->settings.input_source[player] == 1) {
        if (type == 2)
            m->settings.controller_type[player] = 2;
        return;
    }
    m->settings.controller_type[player] = clamp(type, 1, 2);
}

// Starts from the profile's count and replaces it with that of the player's current type when the
// list has that type. capture_word relies on the result as an array bound, hence the final clamp
// to the width of a binding row.
int launcher_pad_button_count(const LauncherModel *m, int player)
{
    if (!m)
        return 0;
    if (!m->profile)
        return 12;
    const LauncherConsoleProfile *p = m->profile;
    int count = p->button_count;
    if (has_type_list(m)) {
        const int type = m->settings.controller_type[clamp(player, 0, 1)];
        for (int i = 0; i < p->controller_type_count; i++)
            if (p->controller_types[i].type == type) {
                count = p->controller_types[i].button_count;
                break;
            }
    }
    return clamp(count, 0, LAUNCHER_PAD_BUTTONS);
}

// ---------------------------------------------------------------------------
// Deadzone, mouse, gyro

void launcher_deadzone_set(LauncherModel *m, int player, int v)
{
    if (m)
        m->settings.deadzone[clamp(player, 0, LAUNCHER_PLAYERS - 1)] = clamp(v, 0, 100);
}

void launcher_deadzone_adjust(LauncherModel *m, int player, int delta)
{
    if (!m)
        return;
    int32_t &d = m->settings.deadzone[clamp(player, 0, LAUNCHER_PLAYERS - 1)];
    // The sum is taken in a wider type so that a huge delta cannot overflow before the range
    // check. For example 95 plus 10 gives 105, which is stored as 100.
    const long long v = (long long)d + delta;
    d = v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
}

void launcher_mouse_sensitivity_set(LauncherModel *m, float x)
{
    if (!m)
        return;
    // NaN reads as the lowest sensitivity.
    m->settings.mouse_sensitivity = !(x >= 0.01f) ? 0.01f : x > 0.5f ? 0.5f : x;
}

void launcher_mouse_invert_x_toggle(LauncherModel *m)
{
    if (m)
        m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void launcher_mouse_invert_y_toggle(LauncherModel *m)
{
    if (m)
        m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

void launcher_mouse_button_bind(LauncherModel *m, int button, int index)
{
    // Every negative index is folded into -1, so readers have a single value to test for an
    // unbound mouse button. There is no upper bound on the index.
    if (m && button >= 0 && button <= 2)
        m->settings.mouse_buttons[button] = index < 0 ? -1 : index;
}

void launcher_gyro_sensitivity_set(LauncherModel *m, float x)
{
    // The test is negated on purpose: a comparison with NaN is false, so NaN takes the first
    // branch and becomes 0.25. The upper end is 4.0.
    if (m && m->gyro_row)
        m->settings.gyro_sensitivity = !(x >= 0.25f) ? 0.25f : x > 4.0f ? 4.0f : x;
}

// ---------------------------------------------------------------------------
// Zapper: a host that keeps its own bindings gets the settings words, any
// other the NES binding file through the bindings' service.

static void zapper_store(LauncherModel *m, int32_t *word, uint8_t state)
{
    // The settings word is 1 for on and -1 for off, which keeps a stored "off" apart from a word
    // that is merely zero. The service takes both states at once, whichever one was toggled.
    if (m->host_bindings)
        *word = state ? 1 : -1;
    else if (launcher_model_services.zapper_save)
        launcher_model_services.zapper_save(m->zapper_mouse_state, m->zapper_crosshair_state);
}

void launcher_zapper_mouse_toggle(LauncherModel *m)
{
    if (!m || !m->zapper_section)
        return;
    // Flipped before zapper_store is called, since the service branch there reads the model's
    // fields and not the state passed in.
    m->zapper_mouse_state = m->zapper_mouse_state ? 0 : 1;
    zapper_store(m, &m->settings.zapper_mouse, m->zapper_mouse_state);
}

void launcher_crosshair_toggle(LauncherModel *m)
{
    if (!m || !m->zapper_section)
        return;
    m->zapper_crosshair_state = m->zapper_crosshair_state ? 0 : 1;
    zapper_store(m, &m->settings.zapper_crosshair, m->zapper_crosshair_state);
}

// ---------------------------------------------------------------------------
// Capture

// Arms a player-row capture of one pad button.
static void arm_player_row(LauncherModel *m, int index, int column, bool pad)
{
    // The capture_map_all fields are deliberately not reset here: launcher_capture_map_all_next
    // arms each of its steps through this function and would lose its place.
    m->capture_armed = 1;
    m->capture_target = index;
    m->capture_column = column;
    m->capture_player_row = 1;
    m->capture_pad = pad;
    m->capture_shortcut = 0;
    m->capture_hotkey = 0;
    m->capture_named_key = 0;
}

void launcher_capture_key_begin(LauncherModel *m, int index)
{
    if (m && index >= 0 && index < profile_buttons(m))
        arm_player_row(m, index, 0, false);
}

void launcher_capture_pad_begin(LauncherModel *m, int index)
{
    if (!m)
        return;
    // A valid index arms a new capture. Any other index, such as -1, turns a capture that is
    // already armed over to pad input and keeps its target.
    if (index >= 0 && index < profile_buttons(m))
        arm_player_row(m, index, 0, true);
    else if (m->capture_armed)
        m->capture_pad = 1;
}

void launcher_capture_button_begin(LauncherModel *m, int index, int column)
{
    // Only column 1 is kept as such; any other value becomes column 0.
    if (m && index >= 0 && index < profile_buttons(m))
        arm_player_row(m, index, column == 1 ? 1 : 0, false);
}

// Here the target is a shortcut row, not a pad button. Setting capture_shortcut and clearing
// capture_player_row makes capture_word pick the shortcut table.
void launcher_capture_assist_begin(LauncherModel *m, int row, int pad)
{
    if (!m || row < 0 || row >= m->shortcut_count)
        return;
    m->capture_armed = 1;
    m->capture_target = row;
    m->capture_column = 0;
    m->capture_shortcut = 1;
    m->capture_player_row = 0;
    m->capture_pad = pad != 0;
    m->capture_hotkey = 0;
}

void launcher_capture_hotkey_begin(LauncherModel *m, int action)
{
    if (!m || action < 0 || action >= LAUNCHER_HOTKEY_ACTIONS)
        return;
    // Disarming the binding capture makes both store functions return early, so the key pressed
    // for a hotkey cannot also land in a binding.
    m->capture_armed = 0;
    m->capture_named_key = 0;
    m->capture_hotkey = 1;
    m->capture_hotkey_index = action;
}

void launcher_capture_hotkey_end(LauncherModel *m)
{
    if (m)
        m->capture_hotkey = 0;
}

void launcher_capture_named_key_begin(LauncherModel *m, int index)
{
    if (!m || index < 0 || index >= LAUNCHER_CAMERA_KEYS)
        return;
    m->capture_armed = 0;
    m->capture_pad = 0;
    m->capture_hotkey = 0;
    m->capture_named_key = 1;
    m->capture_named_index = index;
}

void launcher_capture_named_key_end(LauncherModel *m)
{
    if (m)
        m->capture_named_key = 0;
}

void launcher_capture_end(LauncherModel *m)
{
    if (!m)
        return;
    // The target, column and row kind keep their old values. They have no effect on the stores
    // once capture_armed is 0. Hotkey and named-key captures have end functions of their own.
    m->capture_armed = 0;
    m->capture_shortcut = 0;
    m->capture_pad = 0;
    m->capture_map_all = 0;
    m->capture_map_all_pad = 0;
    m->capture_map_all_step = 0;
}

static bool uses_gamepad(const LauncherModel *m)
{
    // Source 2 alone is not enough; the selected player also needs a non-empty device text.
    // Otherwise "Map All Bindings" asks for keys.
    const int p = selected_player(m);
    return m->settings.input_source[p] == 2 && m->settings.pad_device[p][0];
}

void launcher_capture_map_all_begin(LauncherModel *m)
{
    // The walk is limited to the "psx" profile, whose pad map_all_order describes.
    if (!m || !m->profile || !m->profile->id || strcmp(m->profile->id, "psx") != 0)
        return;
    m->capture_map_all_step = 0;
    m->capture_map_all = 1;
    m->capture_map_all_pad = 0;
    if (uses_gamepad(m))
        launcher_capture_pad_begin(m, map_all_order[0]);
    else
        launcher_capture_key_begin(m, map_all_order[0]);
}

void launcher_capture_map_all_next(LauncherModel *m)
{
    if (!m || !m->capture_map_all)
        return;
    m->capture_map_all_step++;
    // The step was just raised, so this ends the walk after the last entry: step 23 becomes 24 and
    // nothing more is armed. Earlier on, step 3 becomes 4 and asks for button 16.
    if (m->capture_map_all_step >= LAUNCHER_PAD_BUTTONS) {
        launcher_capture_end(m);
        return;
    }
    const int index = map_all_order[m->capture_map_all_step];
    // Checked again at each step, so a changed source takes effect from the next button.
    if (uses_gamepad(m)) {
        m->capture_map_all_pad = 1;
        launcher_capture_pad_begin(m, index);
    } else {
        m->capture_map_all_pad = 0;
        launcher_capture_key_begin(m, index);
    }
}

// The binding word an armed capture writes, or null when the target is
// outside its table.
static int32_t *capture_word(LauncherModel *m, int32_t *shortcuts, int32_t (*rows)[LAUNCHER_PAD_BUTTONS])
{
    const int target = m->capture_target;
    if (target < 0)
        return nullptr;
    // The row is checked against the current count, not the one at the time the capture began,
    // because the list may have shrunk since.
    if (m->capture_shortcut)
        return target < m->shortcut_count ? &shortcuts[target] : nullptr;
    if (!m->capture_player_row)
        return nullptr;
    const int player = selected_player(m);
    // This bound follows the player's controller type, while the begin functions use the profile's
    // count. A capture may thus be armed on a button the current type lacks; the store then writes
    // nothing.
    return target < launcher_pad_button_count(m, player) ? &rows[player][target] : nullptr;
}

void launcher_capture_store_key(LauncherModel *m, int code)
{
    // Keys are dropped while the capture waits for a pad, and launcher_capture_store_button does
    // the reverse. Neither ends the capture, so a second input before the end overwrites the
    // first.
    if (!m || !m->capture_armed || m->capture_pad)
        return;
    if (int32_t *word = capture_word(m, m->settings.shortcut_keys, m->settings.key_bindings))
        *word = code;
}

void launcher_capture_store_button(LauncherModel *m, int code)
{
    if (!m || !m->capture_armed || !m->capture_pad)
        return;
    if (int32_t *word = capture_word(m, m->settings.shortcut_pads, m->settings.pad_bindings))
        *word = code;
}

// Pad codes: button + 1; the combination row sets one bit per button above
// 1000.
int launcher_capture_button_code(const LauncherModel *m, int row, int button)
{
    // The limit of 32 keeps the shift below within the width of the word. 0 can stand for "no
    // code" because a plain code starts at 1.
    if (button < 0 || button >= 32)
        return 0;
    // Button 3 becomes 1000 + 8 = 1008 in the combination row and 4 in any other row.
    if (m && row == m->assist_special_device)
        return 1000 + (int)(1u << button);
    return button + 1;
}

void launcher_bindings_player_reset(LauncherModel *m, int player)
{
    // Needs a host that keeps its own bindings and has supplied defaults; otherwise the copies
    // would overwrite the player's rows with unset data.
    if (!m || !m->host_bindings || !m->defaults_present)
        return;
    player = clamp(player, 0, LAUNCHER_PLAYERS - 1);
    memcpy(m->settings.key_bindings[player], m->defaults.key_bindings[player], sizeof m->settings.key_bindings[player]);
    memcpy(m->settings.pad_bindings[player], m->defaults.pad_bindings[player], sizeof m->settings.pad_bindings[player]);
}

void launcher_shortcuts_reset(LauncherModel *m)
{
    if (!m)
        return;
    // The sizes come from the settings arrays, so the default arrays must be at least as large and
    // laid out alike.
    memcpy(m->settings.shortcut_keys, m->shortcut_default_keys, sizeof m->settings.shortcut_keys);
    memcpy(m->settings.shortcut_pads, m->shortcut_default_pads, sizeof m->settings.shortcut_pads);
}

// ---------------------------------------------------------------------------
// Names

const char *launcher_named_key_name(int index)
{
    // An index outside the table gives "?" and not null, so the result can be drawn without a
    // check. The two lookups below do the same.
    return index >= 0 && index < LAUNCHER_CAMERA_KEYS ? named_keys[index] : "?";
}

const char *launcher_hotkey_action_name(int index)
{
    return index >= 0 && index < LAUNCHER_HOTKEY_ACTIONS ? hotkey_actions[index] : "?";
}

const char *launcher_page_name(int index)
{
    return index >= 0 && index < 8 ? page_names[index] : "?";
}
