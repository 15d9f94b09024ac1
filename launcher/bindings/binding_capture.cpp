// The second step of a binding change: while a capture is armed, the
// launcher hands every SDL event here first; the first suitable key, mouse
// button, pad button or axis becomes the binding and ends the capture (or
// advances "Map All Bindings"). Every other event is consumed, so the GUI
// sees nothing until the capture ends. Escape cancels, Backspace unbinds.
//
// Pad buttons above 20 (SDL's last game-controller button) are swallowed
// like any unsuitable input: a chord code is 1000 plus a mask of buttons,
// and button 31's bit would overflow the signed code.
#include "launcher_bindings.h"

#include <cstring>

namespace
{

// SDL reports axes from -32768 to 32767, so a stick or trigger must pass about 61 percent of its
// travel. Drift and light touches stay below that and bind nothing.
enum { AXIS_THRESHOLD = 20000 };

bool profile_is(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Codes go to the settings block (host_keys / host_pads) rather than a file.
bool host_store(const LauncherModel *m)
{
    // The psx profile is left out even with host_bindings on, so its captures go through the
    // binds_* file functions.
    return m->host_bindings && !profile_is(m, "psx");
}

bool two_key_slots(const LauncherModel *m)
{
    return m->profile && m->profile->key_slots == 2;
}

int player_index(const LauncherModel *m)
{
    // Clamped to a valid index, because it subscripts the per-player arrays. Callers add 1 where a
    // binds_* function wants a player number.
    return m->player < 0 ? 0 : m->player >= LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS - 1 : m->player;
}

void finish(LauncherModel *m)
{
    // Map All moves on to its next row; a single capture is disarmed. A handler that returns
    // without coming here leaves the capture armed.
    if (m->capture_map_all)
        launcher_capture_map_all_next(m);
    else
        launcher_capture_end(m);
}

// The instance id of the player's pad, or -1 with *found false.
int player_pad(const LauncherModel *m, int p, bool *found)
{
    *found = false;
    int id = m->pad_instance[p];
    if (id != 0) {
        *found = true;
        return id;
    }
    // Without an instance id the player's saved GUID is looked up among the listed pads, and the
    // first match wins, so two pads with the same GUID are not told apart.
    if (m->settings.input_source[p] == 2 && m->settings.pad_device[p][0]) {
        int count = 0;
        const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
        for (int i = 0; i < count; i++)
            if (strcmp(pads[i].guid, m->settings.pad_device[p]) == 0) {
                *found = true;
                return pads[i].id;
            }
    }
    return -1;
}

int popcount(unsigned v)
{
    int n = 0;
    // Each round clears the lowest set bit, so binary 10100 takes two rounds and gives 2.
    for (; v; v &= v - 1)
        n++;
    return n;
}

void store_pad_code(LauncherModel *m, int code)
{
    launcher_capture_store_button(m, code);
}

void shortcut_pad_event(LauncherModel *m, const SDL_Event *e)
{
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e->cbutton.button;
        if (button >= ZEL_GAMEPAD_BUTTONS)
            return;
        // The pressed button is added to the held mask, so it counts whatever the query already
        // reports. Button 4 pressed while button 0 is held gives 17, stored as chord code 1017.
        const unsigned mask = zel_gamepad_buttons(e->cbutton.which) | (1u << button);
        if (popcount(mask) >= 2) {
            store_pad_code(m, 1000 + (int)mask);
        } else if (strcmp(launcher_pad_button_name(button), "select") == 0) {
            return; // a lone Select is the modifier of single-button shortcuts
        } else {
            store_pad_code(m, launcher_capture_button_code(m, m->capture_target, button));
        }
        // Ends the capture directly rather than through finish: a shortcut is no part of Map All.
        launcher_capture_end(m);
    } else if (e->type == SDL_CONTROLLERAXISMOTION) {
        const int v = e->caxis.value;
        if (v > -AXIS_THRESHOLD && v < AXIS_THRESHOLD)
            return;
        // Two codes per axis, the odd one for the positive side: axis 4 pushed positive gives 109,
        // negative 108.
        store_pad_code(m, 100 + 2 * e->caxis.axis + (v > 0 ? 1 : 0));
        launcher_capture_end(m);
    }
}

void binding_pad_event(LauncherModel *m, const SDL_Event *e)
{
    const bool H = host_store(m);
    const bool psx = profile_is(m, "psx");
    const bool strict = psx || profile_is(m, "n64");
    const int p = player_index(m);
    const int n = p + 1;
    const int slot = m->capture_target;
    bool found = false;
    const int pad = player_pad(m, p, &found);

    SDL_JoystickID which;
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP)
        which = e->cbutton.which;
    else if (e->type == SDL_CONTROLLERAXISMOTION)
        which = e->caxis.which;
    else
        return;
    // Once the player's pad is known, events from other pads are ignored. When it is not, psx and
    // n64 refuse every pad and the remaining consoles accept whichever one sent the event.
    if (found ? which != pad : strict)
        return;

    // Between Map All rows the pad must come to rest first; otherwise the button or stick that
    // filled one row would fill the next as well. The event that finds the pad idle is itself
    // dropped.
    if (m->capture_map_all_pad) {
        if (zel_gamepad_is_idle(which))
            m->capture_map_all_pad = 0;
        return;
    }
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e->cbutton.button;
        if (button >= ZEL_GAMEPAD_BUTTONS)
            return;
        if (psx) {
            const bool dpad = button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
            // Slots 0 to 3 accept just their own D-pad direction and the other slots refuse the
            // D-pad. SDL numbers it 11 to 14, so slot 2 takes button 13 alone.
            if (slot >= 0 && slot <= 3 ? button != slot + SDL_CONTROLLER_BUTTON_DPAD_UP : dpad)
                return;
        }
        // Host codes start at 1 (button 0 is stored as 1), which leaves 0 free to mean unbound.
        if (H)
            store_pad_code(m, button + 1);
        else
            binds_capture_pad(m, n, slot, 1, button, 0);
        finish(m);
    } else if (e->type == SDL_CONTROLLERAXISMOTION) {
        const int v = e->caxis.value;
        const int axis = e->caxis.axis;
        if (v > -AXIS_THRESHOLD && v < AXIS_THRESHOLD)
            return;
        // Axes 0 to 3 are the two sticks, accepted just for slots 16 to 23. The triggers, axes 4
        // and 5, can go to any slot.
        if (psx && (slot < 16 || slot > 23) && axis <= 3)
            return;
        if (H)
            store_pad_code(m, 100 + 2 * axis + (v > 0 ? 1 : 0));
        else
            binds_capture_pad(m, n, slot, 2, axis, v > 0 ? 1 : -1);
        finish(m);
    }
}

void store_key_code(LauncherModel *m, int code)
{
    const int n = player_index(m) + 1;
    const int slot = m->capture_target;
    // Shortcut keys and host bindings are stored through the model. A shortcut is also offered to
    // the psx hotkeys, a call that does nothing under another profile. Code 0 comes from Backspace
    // and unbinds.
    if (host_store(m) || m->capture_shortcut) {
        launcher_capture_store_key(m, code);
        if (m->capture_shortcut)
            binds_psx_hotkey_set(m, slot, code);
    } else if (two_key_slots(m)) {
        binds_key_set_slot(m, n, slot, m->capture_column, code);
    } else {
        binds_key_set(m, n, slot, code);
    }
    finish(m);
}

void key_target_event(LauncherModel *m, const SDL_Event *e)
{
    if (two_key_slots(m) && e->type == SDL_MOUSEBUTTONDOWN) {
        const int button = e->button.button;
        // Mouse buttons 1 to 5 become 0x201 to 0x205, above SDL's 512 scancodes, so one code field
        // holds either kind. Other mouse presses leave the capture armed.
        if (m->capture_player_row && button >= 1 && button <= 5) {
            binds_key_set_slot(m, player_index(m) + 1, m->capture_target, m->capture_column, 0x200 + button);
            finish(m);
        }
        return;
    }
    if (e->type != SDL_KEYDOWN)
        return;
    // A key held down keeps sending repeats, which would fill the following Map All rows with the
    // same key.
    if (m->capture_map_all && e->key.repeat)
        return;
    store_key_code(m, (int)e->key.keysym.scancode);
}

} // namespace

int binds_capture_event(LauncherModel *m, const SDL_Event *e)
{
    // 0 hands the event back to the launcher; from here on each path returns 1, also for events
    // that bind nothing.
    if (!m || !e || (!m->capture_armed && !m->capture_hotkey && !m->capture_named_key))
        return 0;
    if (e->type == SDL_KEYDOWN) {
        const SDL_Keycode key = e->key.keysym.sym;
        const int scancode = (int)e->key.keysym.scancode;
        if (key == SDLK_ESCAPE) {
            // All three kinds of capture are ended, whichever one was running.
            launcher_capture_end(m);
            launcher_capture_hotkey_end(m);
            launcher_capture_named_key_end(m);
            return 1;
        }
        // Repeats are excluded because a held Backspace would clear one Map All row after another.
        if (key == SDLK_BACKSPACE && !e->key.repeat) {
            if (m->capture_named_key) {
                binds_nes_camera_set(m, m->capture_named_index, 0);
                launcher_capture_named_key_end(m);
            } else if (m->capture_hotkey) {
                binds_hotkey_set(m, m->capture_hotkey_index, 0, 0);
                launcher_capture_hotkey_end(m);
            } else if (m->capture_armed && m->capture_pad) {
                if (host_store(m) || m->capture_shortcut)
                    store_pad_code(m, 0);
                else
                    binds_capture_pad(m, player_index(m) + 1, m->capture_target, 0, 0, 0);
                finish(m);
            } else if (m->capture_armed) {
                store_key_code(m, 0);
            }
            return 1;
        }
        if (m->capture_named_key) {
            binds_nes_camera_set(m, m->capture_named_index, scancode);
            launcher_capture_named_key_end(m);
            return 1;
        }
        if (!m->capture_armed) {
            // A modifier pressed alone is waited through; it then arrives in keysym.mod with the
            // key that completes the chord.
            if (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI)
                return 1;
            binds_hotkey_set(m, m->capture_hotkey_index, (int)key, (int)e->key.keysym.mod);
            launcher_capture_hotkey_end(m);
            return 1;
        }
    } else if (m->capture_named_key || !m->capture_armed) {
        // Hotkey and named-key captures take keyboard input alone, so mouse and pad events are
        // swallowed here.
        return 1;
    }
    if (m->capture_pad) {
        if (m->capture_shortcut)
            shortcut_pad_event(m, e);
        else
            binding_pad_event(m, e);
    } else {
        key_target_event(m, e);
    }
    return 1;
}

// Works from the pad's current state instead of events: it releases the Map All wait even when no
// further event arrives, and binds the psx D-pad rows from a held button.
void launcher_pad_capture_poll(LauncherModel *m, ZelGamepadInfo *, int)
{
    if (!m || !m->capture_armed || !m->capture_pad || m->capture_shortcut)
        return;
    const int p = player_index(m);
    bool found = false;
    const int pad = player_pad(m, p, &found);
    if (m->capture_map_all_pad) {
        // A pad that has gone also ends the wait, which could otherwise last forever.
        if (!found || zel_gamepad_is_idle(pad))
            m->capture_map_all_pad = 0;
        return;
    }
    const int slot = m->capture_target;
    if (!found || slot < 0 || slot > 3 || !profile_is(m, "psx"))
        return;
    const int button = SDL_CONTROLLER_BUTTON_DPAD_UP + slot;
    if (!(zel_gamepad_buttons(pad) & (1u << button)))
        return;
    binds_capture_pad(m, p + 1, slot, 1, button, 0);
    finish(m);
}
