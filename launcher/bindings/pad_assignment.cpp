// PSX and N64 pad assignment: keeps the players' pad fields in step with
// the connected pads and the gamepad-bindings store, which remembers every
// pad used with its name, deadzone and whether the user named it.
#include "bindings_internal.h"
#include "console_bindings.h"
#include "launcher_bindings.h"

#include <cstdio>
#include <cstring>

namespace
{

// "Gamepad" counts as no name, like null or empty text, so callers go on to look for a better one.
// The comparison is exact.
bool named(const char *name)
{
    return name && name[0] && strcmp(name, "Gamepad") != 0;
}

bool on_pad(const LauncherModel *m, int i)
{
    return m->settings.input_source[i] == 2;
}

// Another of the eight players on gamepad uses this GUID.
bool held_by_other(const LauncherModel *m, int i, const char *guid)
{
    // An empty GUID means no pad has been chosen, so it is never held.
    if (!guid || !guid[0])
        return false;
    for (int k = 0; k < LAUNCHER_PLAYERS; k++)
        if (k != i && on_pad(m, k) && m->settings.pad_device[k][0] && strcmp(m->settings.pad_device[k], guid) == 0)
            return true;
    return false;
}

void set_name(LauncherModel *m, int i, const char *name)
{
    launcher_text_copy(m->pad_names[i], sizeof m->pad_names[i], name);
    binds_clean_name(m->pad_names[i]);
}

// Limits a deadzone before it is stored: -5 becomes 0 and 130 becomes 100.
int clamp100(int v)
{
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

// The player's pad name to save: the model's when it names the pad, else
// the GUID's display name.
void save_name(const LauncherModel *m, int i, char out[64])
{
    if (named(m->pad_names[i]))
        snprintf(out, 64, "%s", m->pad_names[i]);
    else
        binds_controller_display_name(m->settings.pad_device[i], out);
}

// Every player on gamepad with this GUID goes to the keyboard.
void forget_players(LauncherModel *m, const char *guid_in)
{
    // The comparison uses a local copy because the loop changes players' pad settings, and guid_in
    // may point into one of them.
    char guid[40];
    snprintf(guid, sizeof guid, "%s", guid_in);
    for (int k = 0; k < LAUNCHER_PLAYERS; k++)
        if (on_pad(m, k) && strcmp(m->settings.pad_device[k], guid) == 0)
            launcher_input_source_set(m, k, 1, 0, nullptr, nullptr);
}

// Players count from 1 here, and the range test comes first so that player - 1 is a valid index by
// the time it is used.
bool pad_with_guid(const LauncherModel *m, int player)
{
    return player >= 1 && player <= LAUNCHER_PLAYERS && on_pad(m, player - 1) && m->settings.pad_device[player - 1][0];
}

} // namespace

// The result points to a static buffer that each call fills again, so callers must not free it.
// The N64 and GBA versions have their own buffers, and a path from one is not overwritten by
// another.
const char *binds_psx_store_path(void)
{
    static char path[1024];
    pad_binds_store_path(binds_binding_file("keybinds.ini"), path, sizeof path);
    return path;
}

const char *binds_n64_store_path(void)
{
    static char path[1024];
    pad_binds_store_path(binds_binding_file("input.cfg"), path, sizeof path);
    return path;
}

const char *binds_gba_store_path(void)
{
    static char path[1024];
    pad_binds_store_path(binds_binding_file(""), path, sizeof path);
    return path;
}

// Works through the active players in three steps: give a pad to one who has none, find that pad
// among the connected ones, then settle its name. With no pads listed, the store's remembered pads
// stand in for the connected ones.
void binds_psx_sync_pads(LauncherModel *m, ZelGamepadInfo *pads, int count)
{
    if (!binds_profile_is(m, "psx"))
        return;
    const char *store = binds_psx_store_path();
    const bool listed = pads && count > 0;
    const int players = launcher_player_count(m);
    for (int i = 0; i < players && i < LAUNCHER_PLAYERS; i++) {
        if (!on_pad(m, i))
            continue;
        // Points into the model, so the checks below see a GUID assigned further down in the same
        // pass.
        char *guid = m->settings.pad_device[i];
        if (!guid[0] && listed) {
            // Stays 0 if no pad is free, so with one pad and two players who have none, both are
            // given pad 0.
            int pick = 0;
            for (int k = 0; k < count; k++) {
                if (pads[k].guid[0] && !held_by_other(m, i, pads[k].guid)) {
                    pick = k;
                    break;
                }
            }
            launcher_input_source_set(m, i, 2, pads[pick].id, pads[pick].name, pads[pick].guid);
        } else if (!guid[0]) {
            const int n = pad_binds_psx_device_count(store);
            for (int d = 0; d < n; d++) {
                char g[40] = "", name[64] = "";
                if (!pad_binds_psx_device_at(store, d, g, sizeof g, nullptr, 0) || !g[0] || held_by_other(m, i, g))
                    continue;
                // The remembered name is used if it says something; a missing one or plain
                // "Gamepad" is replaced by a name worked out from the GUID.
                pad_binds_psx_device_name(store, g, name, sizeof name);
                if (!named(name))
                    binds_controller_display_name(g, name);
                launcher_input_source_set(m, i, 2, 0, name, g);
                break;
            }
        }
        if (!guid[0])
            continue;
        const ZelGamepadInfo *live = nullptr;
        // The first match ends the search, so of two pads with the same GUID the earlier one
        // supplies the id.
        for (int k = 0; listed && k < count && !live; k++)
            if (strcmp(pads[k].guid, guid) == 0)
                live = &pads[k];
        char stored[64] = "";
        pad_binds_psx_device_name(store, guid, stored, sizeof stored);
        if (live) {
            m->pad_instance[i] = live->id;
            // A name the user chose outranks the one the connected pad reports.
            if (pad_binds_psx_has_custom_name(store, guid)) {
                if (stored[0])
                    set_name(m, i, stored);
            } else if (named(live->name)) {
                char clean[64];
                snprintf(clean, sizeof clean, "%s", live->name);
                binds_clean_name(clean);
                // Compared after cleaning, because the model holds cleaned names; a raw name could
                // differ on every sync and cause a store update each time.
                if (strcmp(m->pad_names[i], clean) != 0) {
                    set_name(m, i, clean);
                    pad_binds_psx_touch_device(store, guid, clean, -1);
                }
            }
        } else {
            // No instance belongs to an absent pad. Its name then comes from the store, next from
            // what the model already has, and last from the GUID.
            m->pad_instance[i] = 0;
            if (named(stored))
                set_name(m, i, stored);
            else if (!named(m->pad_names[i]))
                binds_controller_display_name(guid, m->pad_names[i]);
        }
    }
}

// Covers all player slots, not just the active ones as the sync does, and records each pad's name
// and deadzone in the store.
void binds_psx_save_pads(LauncherModel *m, ZelGamepadInfo *pads, int count)
{
    if (!binds_profile_is(m, "psx"))
        return;
    const char *store = binds_psx_store_path();
    const bool listed = pads && count > 0;
    for (int i = 0; i < LAUNCHER_PLAYERS; i++) {
        if (!on_pad(m, i))
            continue;
        char *guid = m->settings.pad_device[i];
        if (!guid[0] && listed) {
            int pick = 0;
            for (int k = 0; k < count; k++) {
                bool held = false;
                // Only players before this one are checked, and they already have their pads by
                // now. If every pad is taken, pick stays 0 and the first pad is shared.
                for (int e = 0; e < i && !held; e++)
                    held = on_pad(m, e) && m->settings.pad_device[e][0] &&
                           strcmp(m->settings.pad_device[e], pads[k].guid) == 0;
                if (!held) {
                    pick = k;
                    break;
                }
            }
            launcher_input_source_set(m, i, 2, pads[pick].id, pads[pick].name, pads[pick].guid);
        }
        if (!guid[0])
            continue;
        // Read first and passed back to pad_binds_psx_set_device below, so that saving does not
        // change whether the name counts as the user's own.
        const int custom = pad_binds_psx_has_custom_name(store, guid);
        char name[64] = "";
        if (custom) {
            pad_binds_psx_device_name(store, guid, name, sizeof name);
            if (!name[0])
                binds_controller_display_name(guid, name);
        } else {
            save_name(m, i, name);
            // A connected pad's reported name replaces the one from save_name, and the model is
            // updated to match. This is skipped for custom names.
            for (int k = 0; listed && k < count; k++) {
                if (strcmp(pads[k].guid, guid) != 0 || !pads[k].name[0])
                    continue;
                snprintf(name, sizeof name, "%s", pads[k].name);
                binds_clean_name(name);
                set_name(m, i, name);
                m->pad_instance[i] = pads[k].id;
                break;
            }
        }
        pad_binds_psx_set_device(store, guid, name, custom, clamp100(m->settings.deadzone[i]));
    }
}

// Fills in only the names that are missing or still "Gamepad", trying the store before the GUID.
void binds_psx_pad_names(LauncherModel *m)
{
    if (!binds_profile_is(m, "psx"))
        return;
    for (int i = 0; i < LAUNCHER_PLAYERS; i++) {
        const char *guid = m->settings.pad_device[i];
        if (!on_pad(m, i) || !guid[0] || named(m->pad_names[i]))
            continue;
        char stored[64] = "";
        pad_binds_psx_device_name(binds_psx_store_path(), guid, stored, sizeof stored);
        set_name(m, i, stored);
        // Tested again because the stored name may itself be empty or "Gamepad".
        if (!named(m->pad_names[i]))
            binds_controller_display_name(guid, m->pad_names[i]);
    }
}

void binds_psx_pad_profile_load(LauncherModel *m, int index)
{
    if (!binds_profile_is(m, "psx"))
        return;
    // An index out of range is moved to the nearest player, so -3 loads the first. It counts from
    // 0, while binds_build_labels below takes a player counted from 1.
    const int i = index < 0 ? 0 : index > LAUNCHER_PLAYERS - 1 ? LAUNCHER_PLAYERS - 1 : index;
    const char *guid = m->settings.pad_device[i];
    if (!on_pad(m, i) || !guid[0])
        return;
    char stored[64] = "";
    pad_binds_psx_device_name(binds_psx_store_path(), guid, stored, sizeof stored);
    if (named(stored))
        set_name(m, i, stored);
    m->settings.deadzone[i] = pad_binds_psx_device_deadzone(binds_psx_store_path(), guid);
    binds_build_labels(m, i + 1);
}

// Needs a GUID but not that the player is on gamepad, so a pad still recorded for a keyboard
// player can be renamed. An empty name is ignored and does not clear the old one.
void binds_psx_pad_rename(LauncherModel *m, int player, const char *name)
{
    if (!binds_profile_is(m, "psx") || player < 1 || player > LAUNCHER_PLAYERS || !name || !name[0] ||
        !m->settings.pad_device[player - 1][0])
        return;
    pad_binds_psx_set_device_name(binds_psx_store_path(), m->settings.pad_device[player - 1], name);
    set_name(m, player - 1, name);
}

void binds_n64_pad_rename(LauncherModel *m, int player, const char *name)
{
    if (!binds_profile_is(m, "n64") || player < 1 || player > LAUNCHER_PLAYERS || !name || !name[0] ||
        !m->settings.pad_device[player - 1][0])
        return;
    pad_binds_n64_set_device_name(binds_n64_store_path(), m->settings.pad_device[player - 1], name);
    set_name(m, player - 1, name);
}

void binds_psx_pad_profile_save(LauncherModel *m, int player)
{
    if (!binds_profile_is(m, "psx") || !pad_with_guid(m, player))
        return;
    const int i = player - 1;
    char name[64];
    save_name(m, i, name);
    const char *store = binds_psx_store_path();
    const int custom = pad_binds_psx_has_custom_name(store, m->settings.pad_device[i]);
    pad_binds_psx_set_device(store, m->settings.pad_device[i], name, custom, clamp100(m->settings.deadzone[i]));
    // save_name may have fallen back to the GUID's display name, so the model takes over the name
    // that was stored.
    set_name(m, i, name);
    binds_build_labels(m, player);
}

void binds_n64_pad_profile_save(LauncherModel *m, int player)
{
    if (!binds_profile_is(m, "n64") || !pad_with_guid(m, player))
        return;
    const int i = player - 1;
    char name[64];
    save_name(m, i, name);
    const char *store = binds_n64_store_path();
    const int custom = pad_binds_n64_has_custom_name(store, m->settings.pad_device[i]);
    pad_binds_n64_set_device(store, m->settings.pad_device[i], name, custom, clamp100(m->settings.deadzone[i]));
    set_name(m, i, name);
    // The N64 controller bindings are shared by all pads, so labels are rebuilt for everyone and
    // not just for this player.
    binds_rebuild_labels(m);
}

void binds_psx_keyboard_save(LauncherModel *m, int player)
{
    if (!binds_profile_is(m, "psx") || player < 1 || player > LAUNCHER_PLAYERS)
        return;
    psx_keyboard_binds_save(binds_binding_file("keybinds.ini"));
    binds_build_labels(m, player);
}

void binds_psx_pad_forget(LauncherModel *m, int player)
{
    if (!binds_profile_is(m, "psx") || player < 1 || player > LAUNCHER_PLAYERS ||
        !m->settings.pad_device[player - 1][0])
        return;
    // Copied first because forget_players changes the pad settings of the players who use this
    // GUID, this one usually among them.
    char guid[40];
    snprintf(guid, sizeof guid, "%s", m->settings.pad_device[player - 1]);
    pad_binds_psx_forget_device(binds_psx_store_path(), guid);
    // Other players on the same GUID move to the keyboard too, so labels are rebuilt for all of
    // them.
    forget_players(m, guid);
    binds_rebuild_labels(m);
}

// Same sequence as the PSX version, but against the N64 store: copy the GUID, drop the record,
// move its players to the keyboard, rebuild the labels.
void binds_n64_pad_forget(LauncherModel *m, int player)
{
    if (!binds_profile_is(m, "n64") || player < 1 || player > LAUNCHER_PLAYERS ||
        !m->settings.pad_device[player - 1][0])
        return;
    char guid[40];
    snprintf(guid, sizeof guid, "%s", m->settings.pad_device[player - 1]);
    pad_binds_n64_forget_device(binds_n64_store_path(), guid);
    forget_players(m, guid);
    binds_rebuild_labels(m);
}

int binds_psx_remembered_count(void)
{
    return pad_binds_psx_device_count(binds_psx_store_path());
}

int binds_psx_remembered_at(int index, char *guid, int guid_size, char *name, int name_size)
{
    return pad_binds_psx_device_at(binds_psx_store_path(), index, guid, guid_size, name, name_size);
}

// An empty or null GUID gives 0 without a look at the store.
int binds_psx_has_custom_name(const char *guid)
{
    if (!guid || !guid[0])
        return 0;
    return pad_binds_psx_has_custom_name(binds_psx_store_path(), guid);
}

void binds_n64_set_source(LauncherModel *m, int player, int input, int index, int type, int code)
{
    if (!binds_profile_is(m, "n64") || player < 1 || player > LAUNCHER_PLAYERS || input < 0 ||
        input >= N64_CFG_INPUTS)
        return;
    // A key goes to the keyboard table even while the player is on gamepad. Other types, including
    // 0 for unbind, go to the table of the player's current source: type 0 on gamepad clears the
    // pad entry and leaves the keyboard one.
    const int device = type == 1 ? 0 : on_pad(m, player - 1) ? 1 : 0;
    // The entry index is not checked above; n64_input_cfg_set ignores values other than 0 and 1.
    n64_input_cfg_set(binds_binding_file("input.cfg"), device, input, index, type, code);
    binds_rebuild_labels(m);
}
