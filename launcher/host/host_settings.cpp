// The window's settings and the launcher's stored block, both ways. The
// launcher's button slots run Up, Down, Left, Right, A, B, Start, Select
// (the NES profile's order); the window keeps A, B, Select, Start, Up, Down,
// Left, Right. Shortcut row i is the action at position i of the list the
// caller gives, and player 1's extra buttons L and R take the two rows after.
#include "launcher_host.h"

#include <cstdio>
#include <cstring>

#include "settings.h"

// Window button index of each launcher slot.
static const int slot_button[8] = {4, 5, 6, 7, 0, 1, 3, 2};

static int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static void copy_text(char *out, size_t size, const char *text)
{
    snprintf(out, size, "%s", text);
}

// The rows of the list that name an action the window has.
static int rows_of(const int *actions, int count)
{
    if (!actions || count < 0)
        return 0;
    return count > LAUNCHER_SHORTCUTS ? LAUNCHER_SHORTCUTS : count;
}

static bool action_ok(int id)
{
    return id >= 0 && id < CYC_BINDING_ACTIONS;
}

void launcher_host_settings_fill(const CycSettings *s, LauncherSettings *d, const int *actions, int count)
{
    if (!d)
        return;
    memset(d, 0, sizeof *d);
    if (!s)
        return;
    d->window_scale = s->window_scale;
    d->fullscreen = s->fullscreen;
    d->integer_scale = s->integer_scale;
    d->linear_filter = s->linear_filter;
    d->vsync_mode = s->vsync ? 1 : 2;
    d->audio_enabled = s->audio_on;
    d->volume = s->volume;
    d->skip_launcher = s->skip_launcher;
    d->rewind_enabled = s->rewind_on;
    d->rewind_depth = s->rewind_depth;
    d->rewind_interval = s->rewind_interval;
    copy_text(d->player_name, sizeof d->player_name, s->player_name);
    d->hd_pack_enabled = s->hd_pack_on;
    copy_text(d->hd_pack_dir, sizeof d->hd_pack_dir, s->hd_pack_dir);
    d->zapper_mouse = s->zapper_mouse ? 1 : -1;
    d->zapper_crosshair = s->zapper_crosshair ? 1 : -1;
    copy_text(d->bios_path, sizeof d->bios_path, s->fds_bios);

    const CycBindings *b = &s->bindings;
    for (int p = 0; p < 2; p++) {
        d->input_source[p] = b->source[p];
        d->deadzone[p] = b->deadzone[p];
        copy_text(d->pad_device[p], sizeof d->pad_device[p], b->device[p]);
        for (int slot = 0; slot < 8; slot++) {
            d->key_bindings[p][slot] = b->buttons[p][slot_button[slot]].key;
            d->pad_bindings[p][slot] = b->buttons[p][slot_button[slot]].pad;
        }
    }
    const int rows = rows_of(actions, count);
    for (int i = 0; i < rows; i++) {
        if (!action_ok(actions[i]))
            continue;
        d->shortcut_keys[i] = b->shortcuts[actions[i]].key;
        d->shortcut_pads[i] = b->shortcuts[actions[i]].pad;
    }
    for (int k = 0; k < CYC_BINDING_EXTRA && rows + k < LAUNCHER_SHORTCUTS; k++) {
        d->shortcut_keys[rows + k] = b->extra[0][k].key;
        d->shortcut_pads[rows + k] = b->extra[0][k].pad;
    }
}

void launcher_host_settings_return(const LauncherSettings *s, CycSettings *d, const int *actions, int count)
{
    if (!s || !d)
        return;
    d->window_scale = clamp(s->window_scale, 1, 8);
    d->fullscreen = clamp(s->fullscreen, 0, 2);
    d->integer_scale = s->integer_scale != 0;
    d->linear_filter = s->linear_filter != 0;
    d->vsync = s->vsync_mode == 1 || s->vsync_mode == 3;
    d->audio_on = s->audio_enabled != 0;
    d->volume = clamp(s->volume, 0, 100);
    d->skip_launcher = s->skip_launcher != 0;
    d->rewind_on = s->rewind_enabled != 0;
    // The launcher's rewind rows know only a few values and replace any
    // other with their default; such a value is not an edit.
    if (s->rewind_depth != launcher_rewind_depth_normalized(d->rewind_depth))
        d->rewind_depth = clamp(s->rewind_depth, 4, 240);
    if (s->rewind_interval != launcher_rewind_interval_normalized(d->rewind_interval))
        d->rewind_interval = clamp(s->rewind_interval, 1, 60);
    d->hd_pack_on = s->hd_pack_enabled != 0;
    copy_text(d->player_name, sizeof d->player_name, s->player_name);
    copy_text(d->hd_pack_dir, sizeof d->hd_pack_dir, s->hd_pack_dir);
    copy_text(d->fds_bios, sizeof d->fds_bios, s->bios_path);
    d->zapper_mouse = s->zapper_mouse >= 0;
    d->zapper_crosshair = s->zapper_crosshair >= 0;

    CycBindings *b = &d->bindings;
    for (int p = 0; p < 2; p++) {
        b->source[p] = clamp(s->input_source[p], 0, 2);
        b->deadzone[p] = clamp(s->deadzone[p], 0, 100);
        copy_text(b->device[p], sizeof b->device[p], s->pad_device[p]);
        for (int slot = 0; slot < 8; slot++) {
            b->buttons[p][slot_button[slot]].key = s->key_bindings[p][slot];
            b->buttons[p][slot_button[slot]].pad = s->pad_bindings[p][slot];
        }
    }
    const int rows = rows_of(actions, count);
    for (int i = 0; i < rows; i++) {
        if (!action_ok(actions[i]))
            continue;
        b->shortcuts[actions[i]].key = s->shortcut_keys[i];
        b->shortcuts[actions[i]].pad = s->shortcut_pads[i];
    }
    for (int k = 0; k < CYC_BINDING_EXTRA && rows + k < LAUNCHER_SHORTCUTS; k++) {
        b->extra[0][k].key = s->shortcut_keys[rows + k];
        b->extra[0][k].pad = s->shortcut_pads[rows + k];
    }
}
