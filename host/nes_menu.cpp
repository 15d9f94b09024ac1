// This program's runtime menu: the standard items of its mask, its own items
// (audio synthesis, VSync, the disk drive and its assists, the shortcut
// list, the Zapper, quit, save states, rewind), the game module's items and
// the mod settings of the host's mod catalog, with the callbacks that read
// and change the settings through the window's overlay host.
#include "overlay.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bindings.h"
#include "cyc_disk.h"
#include "cyc_fds.h"
#include "cyc_mods.h"
#include "game_module.h"
#include "settings.h"
#include "states.h"
#include "zapper.h"

namespace
{

// The two masks differ by the bit worth 4 (7223 - 7219), so the view mode item can be switched on
// without touching the other standard items. ITEM_MAX counts this program's, the module's and the
// mods' items together.
enum : uint32_t {
    ITEM_MAX = 128,
    QUIT_WINDOW_MS = 2999,
    MASK = 7219,           // fullscreen, window scale, integer scale, linear filter, audio, volume, resume
    MASK_VIEW_MODE = 7223, // and the view mode
};

// The index is the stored value: 0 is legacy, 1 is band-limited. menu_set refuses other values, so
// a third entry needs a change there and in choice_count.
const char *const kSynthesis[] = {"Legacy (default)", "Band-limited"};
// Runs parallel to kAssistValues, so both must keep the same order: "Off" at index 2 stands for
// the stored value 0.
const char *const kAssistLabels[] = {"Game default", "On", "Off"};
const int32_t kAssistValues[] = {-1, 1, 0};

// Caps the sides offered in the menu. The side arrays have one entry more, for "Empty" at index 0.
enum : uint32_t { DISK_SIDES_MAX = 16 };

// All state of the one menu. The items hold bare pointers to ids, labels and help texts, so every
// text formed at run time needs storage here that lives as long as the items do.
struct NesMenu {
    RuntimeMenu *menu;
    CycOverlayHost host;
    RuntimeMenuItem items[ITEM_MAX];
    uint32_t count;
    char shortcut_ids[CYC_BINDING_ACTIONS][24];
    char shortcut_lines[CYC_BINDING_ACTIONS][96];
    // The Disk Drive page's live texts and side choices ("Empty" first).
    char drive_line[128];
    // Reads "Eject the disk" or "Insert" with a side name, following what a press of the item
    // would do.
    char eject_label[48];
    char assist_lines[CYC_FDS_HLE_OPTIONS][160];
    char assist_ids[CYC_FDS_HLE_OPTIONS][24];
    char side_labels[DISK_SIDES_MAX + 1][24];
    // Entry i points at side_labels[i] and belongs to side_values[i]. The menu item takes an array
    // of pointers, which the two-dimensional label array is not.
    const char *side_label_ptrs[DISK_SIDES_MAX + 1];
    int32_t side_values[DISK_SIDES_MAX + 1];
    uint32_t quit_press_ms; // 0: no first press
    // The number in a key "cyc.mod.N" is the index into this array, and the first mod_count
    // records are valid.
    CycMenuModSetting mods[CYC_MENU_MOD_SETTINGS];
    uint32_t mod_count;
};
NesMenu N;

// Copies the item, but not the strings it points at. Once ITEM_MAX items are in, further ones are
// dropped silently.
void add(const RuntimeMenuItem &item)
{
    if (N.count < ITEM_MAX)
        N.items[N.count++] = item;
}

// Fills the fields common to all kinds. The range starts as 0..1 for a toggle and 0..0 for the
// rest, so choices and ranges must set their own limits afterwards. The strings are kept by
// pointer and must outlive the item.
RuntimeMenuItem item(const char *id, const char *group, uint32_t kind, const char *label, const char *help)
{
    RuntimeMenuItem i = {};
    i.id = id;
    i.group = group;
    i.label = label;
    i.help = help;
    i.kind = kind;
    i.max = kind == RUNTIME_MENU_TOGGLE ? 1 : 0;
    i.step = 1;
    return i;
}

bool is(const RuntimeMenuItem *item, const char *id)
{
    return item && item->id && !strcmp(item->id, id);
}

// Null when the host supplies no settings; callers must check.
CycSettings *settings(void)
{
    return N.host.settings;
}

// Null without a module and also when the module has no setting_ops, so a non-null result proves
// that the descriptor exists.
const RuntimeMenuDesc *game_ops(void)
{
    const CycGameModule *m = N.host.descriptor;
    return m ? m->setting_ops : nullptr;
}

int32_t clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

// The settings field behind a key, or null.
int32_t *field(const char *id)
{
    CycSettings *s = settings();
    if (!s || !id)
        return nullptr;
    // Pairs a menu key with a member of CycSettings, so that menu_get and menu_set share one
    // lookup. Each member listed has to be an int32_t.
    struct Field {
        const char *id;
        int32_t CycSettings::*member;
    };
    // The view mode is left out on purpose: menu_set must ask the module before storing it, and a
    // key found here would be stored directly. A new key also gets the plain 0 or 1 treatment in
    // menu_set unless a range is added there.
    static const Field fields[] = {
        {"display.fullscreen", &CycSettings::fullscreen},
        {"display.window_scale", &CycSettings::window_scale},
        {"graphics.integer_scale", &CycSettings::integer_scale},
        {"graphics.linear_filter", &CycSettings::linear_filter},
        {"cyc.vsync", &CycSettings::vsync},
        {"audio.enabled", &CycSettings::audio_on},
        {"audio.volume", &CycSettings::volume},
        {"audio.synthesis", &CycSettings::synthesis},
        {"cyc.zapper.mouse", &CycSettings::zapper_mouse},
        {"cyc.zapper.crosshair", &CycSettings::zapper_crosshair},
    };
    for (const Field &f : fields)
        if (!strcmp(f.id, id))
            return &(s->*f.member);
    return nullptr;
}

// Save states and rewind need both saving and loading. A host without state_host_ready counts as
// ready.
bool both_state_slots(void)
{
    const CycOverlayHost &h = N.host;
    return h.serialize_state && h.load_state && (!h.state_host_ready || h.state_host_ready());
}

uint32_t now_ms(void)
{
    return N.host.now ? N.host.now() : 0;
}

int64_t frame_now(void)
{
    return N.host.frame_counter ? N.host.frame_counter() : 0;
}

// The stored tri-state of assist n, or null.
int8_t *assist_setting(int n)
{
    CycSettings *s = settings();
    // The index -1 that cyc_menu_hle_index gives for foreign keys ends here as null, which lets
    // callers pass any key through both functions.
    if (!s || n < 0 || n >= (int)CYC_FDS_HLE_OPTIONS)
        return nullptr;
    return n == CYC_FDS_HLE_AUTO_SWAP ? &s->fds_auto_swap : &s->fds_fast_load;
}

// Names where the resolved value came from. menu_enabled compares this text to decide whether the
// user may change the assist, so a missing source becomes "default" and not null.
const char *assist_source(int n)
{
    const CycFdsHleResolved *r = cyc_fds_hle_resolved();
    const char *source = n == CYC_FDS_HLE_AUTO_SWAP ? r->auto_swap_source : r->fast_load_source;
    return source ? source : "default";
}

bool assist_refused(int n)
{
    const CycFdsHleResolved *r = cyc_fds_hle_resolved();
    return (n == CYC_FDS_HLE_AUTO_SWAP ? r->auto_swap_refused : r->fast_load_refused) != 0;
}

// Takes a fresh snapshot on each call, as the swapper's answer depends on the current time.
CycDiskStatus disk_status(void)
{
    CycDiskStatus status;
    cyc_disk_swapper_status(cyc_disk_swapper_get(), now_ms(), &status);
    return status;
}

// The side an insert puts in: the last side used, within the disk.
int32_t insert_side(uint32_t count)
{
    // With 4 sides and last side 5, left from a larger disk, the result is 5 % 4 = 1. A count of 0
    // is tested first because the remainder would divide by zero; a negative last side gives side
    // 0.
    const int32_t last = cyc_disk_last_side();
    return count == 0 || last < 0 ? 0 : (int32_t)((uint32_t)last % count);
}

// Rewrites in place the buffers that the disk items point at. The order of the tests matters: a
// pending write or swap is reported before the plain "empty", which would otherwise hide it.
void refresh_disk_texts(void)
{
    const CycDiskStatus st = disk_status();
    const char *save = cyc_disk_save_status();
    if (st.waiting)
        snprintf(N.drive_line, sizeof N.drive_line, "Waiting for the disk write to finish.");
    else if (st.target_set)
        snprintf(N.drive_line, sizeof N.drive_line, "Swapping: the drive is empty for a moment.");
    else if (st.current < 0)
        snprintf(N.drive_line, sizeof N.drive_line, "The drive is empty.");
    else
        snprintf(N.drive_line, sizeof N.drive_line, "Motor %s.%s%s", st.motor ? "on" : "off",
                 save && save[0] ? " Save: " : "", save && save[0] ? save : "");
    // Must agree with the "cyc.disk.eject" branch of menu_action. Both take the side from
    // insert_side, so the label names the side that a press puts in.
    if (st.current >= 0 || st.target_set) {
        snprintf(N.eject_label, sizeof N.eject_label, "Eject the disk");
    } else {
        char side[24];
        cyc_disk_side_label(side, sizeof side, insert_side(st.side_count));
        snprintf(N.eject_label, sizeof N.eject_label, "Insert %s", side);
    }
    // The lines show the resolved state, which can differ from the stored setting when another
    // source decided it or the assist was refused.
    const CycFdsHleResolved *r = cyc_fds_hle_resolved();
    for (int n = 0; n < (int)CYC_FDS_HLE_OPTIONS; n++) {
        const bool on = (n == CYC_FDS_HLE_AUTO_SWAP ? r->auto_swap_on : r->fast_load_on) != 0;
        const char *reason = n == CYC_FDS_HLE_AUTO_SWAP ? r->auto_swap_reason : r->fast_load_reason;
        const char *source = assist_source(n);
        if (assist_refused(n))
            snprintf(N.assist_lines[n], sizeof N.assist_lines[n], "Unavailable: %s.", reason ? reason : "");
        else
            snprintf(N.assist_lines[n], sizeof N.assist_lines[n], "%s Now %s (%s).", cyc_fds_setting_rows[n].help,
                     on ? "on" : "off",
                     !strcmp(source, "game.toml")  ? "the game's default"
                     : !strcmp(source, "settings") ? "your setting"
                                                   : source);
    }
}

// Asked of the host anew for each operation instead of being kept, so callers must handle null
// each time.
const VantryLauncherCModProvider *mod_catalog(void)
{
    return N.host.mod_catalog ? N.host.mod_catalog() : nullptr;
}

// A catalog text of at most from_size bytes, cut to fit.
template <size_t S> void copy_text(char (&to)[S], const char *from, size_t from_size)
{
    // The length limit keeps the read inside the source field even when the text fills it without
    // a terminator. snprintf cuts to S - 1 bytes and terminates the copy.
    snprintf(to, S, "%.*s", (int)strnlen(from, from_size), from);
}

// Values outside 32 bits stick at the nearest limit instead of wrapping: 3000000000 becomes
// 2147483647.
int32_t clamp64(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// The catalog's feature of the setting, searched among all features.
bool find_feature(const VantryLauncherCModProvider *p, const CycMenuModSetting *r, LauncherModFeature *out)
{
    // Records keep ids, not catalog positions, so a setting is still found after the catalog's
    // order changes. The contents of out count only when the result is true.
    if (!p || !p->feature_count || !p->get_feature)
        return false;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; i++) {
        // Cleared before each call so that nothing of the previous feature remains in fields the
        // provider leaves alone.
        memset(out, 0, sizeof *out);
        if (p->get_feature(p->user_data, i, out) && !strncmp(out->package_id, r->package_id, sizeof out->package_id) &&
            !strncmp(out->id, r->feature_id, sizeof out->id))
            return true;
    }
    return false;
}

// The setting's option as the catalog has it now.
bool find_option(const VantryLauncherCModProvider *p, const CycMenuModSetting *r, VantryLauncherCModOption *out)
{
    if (!p || !p->get_feature_option)
        return false;
    // The provider ends this loop by refusing the first index past its last option; there is no
    // count to stop at.
    for (int i = 0;; i++) {
        memset(out, 0, sizeof *out);
        if (!p->get_feature_option(p->user_data, r->package_id, r->feature_id, i, out))
            return false;
        if (!strncmp(out->id, r->option_id, sizeof out->id))
            return true;
    }
}

// The catalog's choices of an option into the record; their count.
int32_t collect_choices(const VantryLauncherCModProvider *p, CycMenuModSetting *r)
{
    // Reset first, so a record without choices reports 0 and collect_option makes no item for it.
    // Choices beyond CYC_MENU_MOD_CHOICES are not read.
    r->choice_count = 0;
    if (!p->get_feature_option_choice)
        return 0;
    for (int j = 0; j < CYC_MENU_MOD_CHOICES; j++) {
        LauncherModChoice choice;
        memset(&choice, 0, sizeof choice);
        if (!p->get_feature_option_choice(p->user_data, r->package_id, r->feature_id, r->option_id, j, &choice))
            break;
        copy_text(r->choice_values[j], choice.id, sizeof choice.id);
        // A choice without a label shows its id. The id is what goes back to the catalog in either
        // case.
        const bool unlabelled = !choice.label[0];
        copy_text(r->choice_labels[j], unlabelled ? choice.id : choice.label, sizeof choice.label);
        // Points into the record itself, so records must stay where they are while an item uses
        // them.
        r->choice_label_ptrs[j] = r->choice_labels[j];
        r->choice_count = j + 1;
    }
    return r->choice_count;
}

// The next record, named and tied to the feature.
CycMenuModSetting &new_mod_setting(const LauncherModFeature &feature)
{
    // Takes the slot at mod_count without advancing the count. The caller must have checked that a
    // slot is free, and raises the count once the item is added; until then the slot can be used
    // again.
    CycMenuModSetting &r = N.mods[N.mod_count];
    memset(&r, 0, sizeof r);
    snprintf(r.id, sizeof r.id, "cyc.mod.%d", (int)N.mod_count);
    copy_text(r.package_id, feature.package_id, sizeof feature.package_id);
    copy_text(r.feature_id, feature.id, sizeof feature.id);
    return r;
}

// One record and its item for option o of the feature; false when the
// catalog has no option o.
bool collect_option(const VantryLauncherCModProvider *p, const LauncherModFeature &feature, int o)
{
    // The result says whether to go on with option o + 1, not whether an item was made: options
    // with no choices or an unknown kind return true as well.
    VantryLauncherCModOption option;
    memset(&option, 0, sizeof option);
    if (!p->get_feature_option(p->user_data, feature.package_id, feature.id, o, &option))
        return false;
    CycMenuModSetting &r = new_mod_setting(feature);
    copy_text(r.option_id, option.id, sizeof option.id);
    copy_text(r.label, option.label, sizeof option.label);
    const int label_len = (int)strnlen(feature.label, sizeof feature.label);
    if (option.description[0])
        snprintf(r.help, sizeof r.help, "%.*s: %.*s", label_len, feature.label,
                 (int)strnlen(option.description, sizeof option.description), option.description);
    else
        snprintf(r.help, sizeof r.help, "%.*s", label_len, feature.label);
    // Keeps the catalog's kinds: 0 toggle, 1 choice, 2 range. The value -1 is this program's own
    // mark for a feature's on/off switch.
    r.kind = option.kind;
    RuntimeMenuItem it = {};
    switch (option.kind) {
    case 0: it = item(r.id, "Mods", RUNTIME_MENU_TOGGLE, r.label, r.help); break;
    case 1:
        if (!collect_choices(p, &r))
            return true; // no choice: no item, the record number is reused
        it = item(r.id, "Mods", RUNTIME_MENU_CHOICE, r.label, r.help);
        // The menu value of a choice is its index, so 4 choices give the range 0..3.
        it.max = r.choice_count - 1;
        it.choice_labels = r.choice_label_ptrs;
        it.choice_count = (uint64_t)r.choice_count;
        break;
    case 2:
        it = item(r.id, "Mods", RUNTIME_MENU_RANGE, r.label, r.help);
        it.min = clamp64(option.min);
        it.max = clamp64(option.max);
        // A step of 0 or less becomes 1, so each press still moves the value upward or downward as
        // expected.
        it.step = option.step > 1 ? clamp64(option.step) : 1;
        break;
    default: return true;
    }
    add(it);
    // Raised together with the added item, which keeps the record numbers free of gaps.
    N.mod_count++;
    return true;
}

// Forms the option value of menu value v; false when v is outside a choice.
bool option_text(const CycMenuModSetting *r, int32_t v, char *out, size_t size)
{
    // The reverse of cyc_menu_mod_setting_value. A choice at index 2 gives choice_values[2], a
    // range value 50 gives "50", and a toggle gives "true" or "false".
    if (r->kind == 1) {
        if (v < 0 || v >= r->choice_count)
            return false;
        snprintf(out, size, "%s", r->choice_values[v]);
    } else if (r->kind == 2) {
        snprintf(out, size, "%d", (int)v);
    } else {
        snprintf(out, size, "%s", v ? "true" : "false");
    }
    return true;
}

int mod_setting_set(const CycMenuModSetting *r, int32_t v)
{
    // Changes the value, commits it for the running image, then tells the host. The menu keeps no
    // copy, so the next menu_get reads the catalog again.
    const VantryLauncherCModProvider *p = mod_catalog();
    if (!p)
        return 0;
    bool ok;
    if (r->kind < 0) {
        ok = p->set_feature_enabled && p->set_feature_enabled(p->user_data, r->package_id, r->feature_id, v != 0);
    } else {
        char value[128];
        if (!option_text(r, v, value, sizeof value))
            return 0;
        ok = p->set_feature_option &&
             p->set_feature_option(p->user_data, r->package_id, r->feature_id, r->option_id, value);
    }
    // The commit runs only after the catalog accepted the value. A provider without a commit slot
    // counts as a failure, and mods_changed is then not called.
    ok = ok && p->commit && p->commit(p->user_data, N.host.image_path ? N.host.image_path : "");
    if (ok) {
        if (N.host.mods_changed)
            N.host.mods_changed();
        runtime_menu_toast(N.menu, "Mod setting applied");
        return 1;
    }
    const char *error = p->last_error ? p->last_error(p->user_data) : nullptr;
    runtime_menu_toast(N.menu, error && error[0] ? error : "The mod setting was not applied");
    return 0;
}

// Returns 1 when *out was written and 0 for a key that has no value. Own settings are tried first
// and the module's keys last.
int menu_get(void *, const RuntimeMenuItem *item, int32_t *out)
{
    const char *id = item ? item->id : nullptr;
    if (int32_t *f = field(id)) {
        *out = *f;
        return 1;
    }
    if (is(item, "display.view_mode") && settings()) {
        *out = settings()->view_mode;
        return 1;
    }
    if (is(item, "cyc.disk.side")) {
        // During a swap the drive is empty for a moment. Showing the target keeps the choice on
        // the side the user picked instead of jumping to "Empty".
        const CycDiskStatus st = disk_status();
        *out = st.target_set ? st.target : st.current;
        return 1;
    }
    if (const int8_t *assist = assist_setting(cyc_menu_hle_index(id))) {
        *out = *assist;
        return 1;
    }
    if (const CycMenuModSetting *mod = cyc_menu_mod_setting(id))
        return cyc_menu_mod_setting_value(mod, out);
    if (cyc_menu_is_game_key(id)) {
        // The module's own user_data goes with the call, not this menu's unused first argument.
        const RuntimeMenuDesc *ops = game_ops();
        return ops && ops->get_value ? ops->get_value(ops->user_data, item, out) : 0;
    }
    return 0;
}

// Each value is brought into range or refused before it is stored. Settings and assists go on to
// apply_display at the end; disk, mod and module items return early and skip it.
int menu_set(void *, const RuntimeMenuItem *item, int32_t v)
{
    const char *id = item ? item->id : nullptr;
    int32_t *f = field(id);
    if (f) {
        if (is(item, "display.fullscreen"))
            v = v < 0 ? 0 : v > 2 ? 2 : v;
        else if (is(item, "display.window_scale"))
            v = clamp(v, 1, 8);
        else if (is(item, "audio.volume"))
            v = clamp(v, 0, 100);
        else if (is(item, "audio.synthesis")) {
            // Refused instead of clamped, so an unknown value leaves the current synthesis as it
            // is.
            if (v != 0 && v != 1)
                return 0;
        } else
            v = v != 0;
        *f = v;
    } else if (is(item, "display.view_mode")) {
        // The module must accept the mode first. If it refuses, the stored setting is left
        // unchanged.
        const CycGameModule *m = N.host.descriptor;
        if (!m || !m->view_mode_set || !settings() || !m->view_mode_set(m->user, v))
            return 0;
        settings()->view_mode = v;
    } else if (is(item, "cyc.disk.side")) {
        // The value -1 is the "Empty" choice, so selecting it ejects.
        if (v < 0)
            return cyc_disk_eject(frame_now()) ? 1 : 0;
        return cyc_disk_choose_side(now_ms(), frame_now(), v) != CYC_DISK_NONE ? 1 : 0;
    } else if (int8_t *assist = assist_setting(cyc_menu_hle_index(id))) {
        v = clamp(v, -1, 1);
        *assist = (int8_t)v;
        // The stored setting and the resolver are updated together. The casts carry the sign
        // through the byte: -1, the game default, is passed as 255.
        cyc_fds_hle_set_setting((uint32_t)cyc_menu_hle_index(id), (uint8_t)(int8_t)v);
    } else if (const CycMenuModSetting *mod = cyc_menu_mod_setting(id)) {
        return mod_setting_set(mod, v);
    } else if (cyc_menu_is_game_key(id)) {
        const RuntimeMenuDesc *ops = game_ops();
        return ops && ops->set_value ? ops->set_value(ops->user_data, item, v) : 0;
    } else {
        return 0;
    }
    if (N.host.apply_display)
        N.host.apply_display();
    return 1;
}

int menu_action(void *, const RuntimeMenuItem *item)
{
    const char *id = item ? item->id : nullptr;
    if (is(item, "system.resume")) {
        runtime_menu_close(N.menu);
        return 1;
    }
    // The menu closes only if the panel call succeeds; otherwise it stays open and the press
    // reports failure.
    if (is(item, "cyc.states") || is(item, "cyc.rewind")) {
        if (!cyc_states_toggle_panel(is(item, "cyc.rewind") ? 1 : 0))
            return 0;
        runtime_menu_close(N.menu);
        return 1;
    }
    if (is(item, "cyc.disk.eject")) {
        // Three cases in this order: a disk in the drive is ejected, a swap under way is
        // cancelled, and an empty drive gets the side named on the label. With no sides there is
        // nothing to insert.
        const CycDiskStatus st = disk_status();
        if (st.current >= 0)
            return cyc_disk_eject(frame_now()) ? 1 : 0;
        if (st.target_set) {
            cyc_disk_swapper_cancel(cyc_disk_swapper_get());
            return 1;
        }
        if (st.side_count == 0)
            return 0;
        return cyc_disk_insert(frame_now(), insert_side(st.side_count)) ? 1 : 0;
    }
    if (is(item, "cyc.disk.next")) {
        // The first press of a closed notice only shows it.
        if (!disk_status().show)
            cyc_disk_press(now_ms(), frame_now());
        return cyc_disk_press(now_ms(), frame_now()) != CYC_DISK_NONE ? 1 : 0;
    }
    if (is(item, "system.save_state")) {
        // A host without the slot is treated like a failed save.
        const bool ok = N.host.quick_save && N.host.quick_save();
        runtime_menu_toast(N.menu, ok ? "State saved" : "The state was not saved");
        return ok;
    }
    if (is(item, "system.load_state")) {
        const bool ok = N.host.quick_load && N.host.quick_load();
        runtime_menu_toast(N.menu, ok ? "State loaded" : "No state to load for this game");
        if (ok)
            runtime_menu_close(N.menu);
        return ok;
    }
    if (is(item, "cyc.quit")) {
        const uint32_t now = now_ms();
        // The unsigned difference survives a wrap of the clock: a first press at 4294967000 and a
        // second at 704 are 1000 ms apart, which is within the window. A press after the window
        // counts as a new first press.
        if (N.quit_press_ms && now - N.quit_press_ms <= QUIT_WINDOW_MS) {
            if (N.host.quit)
                N.host.quit();
            return 1;
        }
        // Zero means that no press is pending, so a press at time 0 is recorded as 1.
        N.quit_press_ms = now ? now : 1;
        runtime_menu_toast(N.menu, "Press again to quit");
        return 0;
    }
    if (cyc_menu_is_game_key(id)) {
        const RuntimeMenuDesc *ops = game_ops();
        if (!ops || !ops->activate || !ops->activate(ops->user_data, item))
            return 0;
        // No null check is needed here, because ops came from this same descriptor. The menu
        // closes if the action left the module's overlay active.
        const CycGameModule *m = N.host.descriptor;
        if (m->overlay_active && m->overlay_active(m->user))
            runtime_menu_close(N.menu);
        return 1;
    }
    return 0;
}

// Items are enabled unless a rule here says otherwise, including those without an id.
int menu_enabled(void *, const RuntimeMenuItem *item)
{
    const char *id = item ? item->id : nullptr;
    if (!id)
        return 1;
    if (is(item, "cyc.states") || is(item, "cyc.rewind"))
        return both_state_slots();
    // The shortcut lines only display bindings, so they cannot be pressed. 13 is the length of the
    // prefix.
    if (!strncmp(id, "cyc.shortcut.", 13))
        return 0;
    const int assist = cyc_menu_hle_index(id);
    if (assist >= 0 && assist < (int)CYC_FDS_HLE_OPTIONS) {
        const char *source = assist_source(assist);
        // A value from one of these sources locks the item, so the menu cannot change it.
        if (!strcmp(source, "env") || !strcmp(source, "cli") || !strcmp(source, "toggle"))
            return 0;
        // A refused assist the user switched on can still be switched off.
        const int8_t *stored = assist_setting(assist);
        // Only a stored 1 (On) reopens a refused assist; with -1 or 0 stored there is nothing to
        // switch off.
        return !assist_refused(assist) || (stored && *stored > 0);
    }
    // The scale can be changed in windowed mode alone, where fullscreen is 0.
    if (is(item, "display.window_scale"))
        return settings() && settings()->fullscreen == 0;
    if (const CycMenuModSetting *mod = cyc_menu_mod_setting(id))
        return cyc_menu_mod_setting_available(mod);
    if (cyc_menu_is_game_key(id)) {
        const RuntimeMenuDesc *ops = game_ops();
        return ops && ops->is_enabled ? ops->is_enabled(ops->user_data, item) : 1;
    }
    return 1;
}

void menu_changed(void *)
{
    if (N.host.settings_changed)
        N.host.settings_changed();
}

void menu_open_changed(void *, int open)
{
    // Opening or closing forgets a first quit press, so both presses must fall within one opening
    // of the menu.
    N.quit_press_ms = 0;
    if (open)
        cyc_menu_refresh();
}

} // namespace

// While this is nonzero, cyc_menu_refresh skips the drive and assist texts but still rewrites the
// shortcut lines.
uint8_t cyc_menu_drive_busy;

int cyc_menu_hle_index(const char *key)
{
    // The digit test keeps out what strtol would accept before a number, such as a sign or a
    // space: "cyc.hle.-1" is no assist key.
    if (!key || strncmp(key, "cyc.hle.", 8) || key[8] < '0' || key[8] > '9')
        return -1;
    char *end = nullptr;
    const long n = strtol(key + 8, &end, 10);
    // "cyc.hle.1" gives 1 and "cyc.hle.1x" gives -1. The upper limit makes the cast to int fit,
    // but the index may still exceed the number of assists, so callers check that.
    return *end || n > 1000000 ? -1 : (int)n;
}

bool cyc_menu_is_game_key(const char *key)
{
    if (!key)
        return false;
    // These prefixes are reserved. A module item whose id starts with one of them is not forwarded
    // to the module's callbacks.
    for (const char *prefix : {"cyc.", "display.", "graphics.", "audio.", "system."})
        if (!strncmp(key, prefix, strlen(prefix)))
            return false;
    return true;
}

const CycMenuModSetting *cyc_menu_mod_setting(const char *key)
{
    if (!key || strncmp(key, "cyc.mod.", 8) || key[8] < '0' || key[8] > '9')
        return nullptr;
    char *end = nullptr;
    const unsigned long n = strtoul(key + 8, &end, 10);
    // With 3 records, "cyc.mod.2" is the last valid key and "cyc.mod.3" gives null. The pointer
    // refers to a slot that the next collection overwrites.
    return *end || n >= N.mod_count ? nullptr : &N.mods[n];
}

void cyc_menu_mod_settings_collect(void)
{
    // Starts the records over but appends to the item list, so cyc_menu_build empties that list
    // beforehand.
    N.mod_count = 0;
    const VantryLauncherCModProvider *p = mod_catalog();
    if (!p || !p->feature_count || !p->get_feature || !p->get_feature_option)
        return;
    const int features = p->feature_count(p->user_data);
    for (int f = 0; f < features && N.mod_count < CYC_MENU_MOD_SETTINGS; f++) {
        LauncherModFeature feature;
        memset(&feature, 0, sizeof feature);
        // A gate feature that is off is left out together with its options.
        if (!p->get_feature(p->user_data, f, &feature) || (feature.gate && !feature.enabled))
            continue;
        // The feature's own switch comes first, followed by its options, so related items stand
        // together in the menu.
        CycMenuModSetting &r = new_mod_setting(feature);
        copy_text(r.label, feature.label, sizeof feature.label);
        copy_text(r.help, feature.note, sizeof feature.note);
        r.kind = -1;
        add(item(r.id, "Mods", RUNTIME_MENU_TOGGLE, r.label, r.help));
        N.mod_count++;
        // The condition does the work: collect_option adds the record and returns false after the
        // last option. The count is tested first because new_mod_setting writes to the next slot
        // unchecked.
        for (int o = 0; N.mod_count < CYC_MENU_MOD_SETTINGS && collect_option(p, feature, o); o++) {
        }
    }
}

int cyc_menu_mod_setting_value(const CycMenuModSetting *setting, int32_t *out)
{
    const VantryLauncherCModProvider *p = mod_catalog();
    if (!setting || !out)
        return 0;
    if (setting->kind < 0) {
        LauncherModFeature feature;
        if (!find_feature(p, setting, &feature))
            return 0;
        *out = feature.enabled != 0;
        return 1;
    }
    VantryLauncherCModOption option;
    if (!find_option(p, setting, &option))
        return 0;
    // Terminates the text, since strcmp and strtoll below would otherwise read past a value that
    // fills the field.
    option.value[sizeof option.value - 1] = 0;
    if (setting->kind == 1) {
        *out = 0;
        // A value that matches no choice shows as index 0. If two choices share a value, the later
        // one wins.
        for (int32_t i = 0; i < setting->choice_count; i++)
            if (!strcmp(option.value, setting->choice_values[i]))
                *out = i;
    } else if (setting->kind == 2) {
        char *end = nullptr;
        errno = 0;
        const long long v = strtoll(option.value, &end, 10);
        // The whole text must be a number: "12" passes, while "12px", an empty text and a number
        // too large for long long fail. What passes is then limited to 32 bits.
        if (end == option.value || *end || errno)
            return 0;
        *out = clamp64(v);
    } else {
        *out = !strcmp(option.value, "true") || !strcmp(option.value, "1");
    }
    return 1;
}

bool cyc_menu_mod_setting_available(const CycMenuModSetting *setting)
{
    if (!setting)
        return false;
    // The feature's own switch stays available, or a feature that is off could not be turned on
    // again.
    if (setting->kind < 0)
        return true;
    const VantryLauncherCModProvider *p = mod_catalog();
    LauncherModFeature feature;
    VantryLauncherCModOption option;
    // Evaluated left to right, so feature and option are read only after the searches have filled
    // them. Options of a disabled feature are unavailable.
    return find_feature(p, setting, &feature) && feature.enabled && find_option(p, setting, &option) &&
           !option.disabled;
}

void cyc_menu_refresh(void)
{
    // While "nes-emulation" runs a frame the drive is changing: the texts
    // of the last pass stay.
    if (N.host.disk_program && !cyc_menu_drive_busy)
        refresh_disk_texts();
    const CycSettings *s = settings();
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
        // The text stays "unbound" when the action has neither a key nor a pad button.
        char label[64] = "unbound";
        if (s && (s->bindings.shortcuts[a].key || s->bindings.shortcuts[a].pad))
            cyc_binding_label_upper(s->bindings.shortcuts[a].key, s->bindings.shortcuts[a].pad, label, sizeof label);
        snprintf(N.shortcut_lines[a], sizeof N.shortcut_lines[a], "%s: %s", cyc_binding_action_title(a), label);
    }
}

// Builds the item list afresh and creates the menu from it. The host record is copied, but what it
// points at must outlive the menu. Disk, module and Zapper items depend on the state at this
// moment, so a later change to them needs a new build.
RuntimeMenu *cyc_menu_build(const CycOverlayHost *host)
{
    // Comes first because closing the old menu can still run callbacks that use the old host
    // record.
    cyc_menu_destroy();
    N.host = host ? *host : CycOverlayHost{};
    N.count = 0;
    N.quit_press_ms = 0;

    RuntimeMenuItem synthesis = item("audio.synthesis", "Audio", RUNTIME_MENU_CHOICE, "Audio synthesis",
                                     "Applies immediately. Legacy keeps the current sound.");
    synthesis.max = 1;
    synthesis.choice_labels = kSynthesis;
    synthesis.choice_count = 2;
    add(synthesis);
    add(item("cyc.vsync", "Graphics", RUNTIME_MENU_TOGGLE, "VSync",
             "Wait for the display before each picture: no tearing. Not needed with FreeSync / G-Sync below the "
             "monitor's top rate. Never slows the game (fast-forward skips it)."));
    if (N.host.disk_program) {
        const uint32_t sides = cyc_fds_side_count();
        const uint32_t n = sides < DISK_SIDES_MAX ? sides : DISK_SIDES_MAX;
        snprintf(N.side_labels[0], sizeof N.side_labels[0], "Empty");
        N.side_values[0] = -1;
        for (uint32_t i = 0; i < n; i++) {
            // Two sides make one disk: i = 3 gives disk 3 / 2 + 1 = 2 and side 'A' + 1, so "Disk 2
            // Side B".
            snprintf(N.side_labels[i + 1], sizeof N.side_labels[i + 1], "Disk %u Side %c", i / 2 + 1, 'A' + (i % 2));
            N.side_values[i + 1] = (int32_t)i;
        }
        for (uint32_t i = 0; i <= n; i++)
            N.side_label_ptrs[i] = N.side_labels[i];
        RuntimeMenuItem side = item("cyc.disk.side", "Disk Drive", RUNTIME_MENU_CHOICE, "In the drive", N.drive_line);
        // With 4 sides the values run from -1 to 3, which makes 5 choices. Without any side,
        // "Empty" alone remains.
        side.min = -1;
        side.max = (int32_t)n - 1;
        side.choice_labels = N.side_label_ptrs;
        side.choice_count = n + 1;
        side.choice_values = N.side_values;
        add(side);
        add(item("cyc.disk.next", "Disk Drive", RUNTIME_MENU_ACTION, "Swap to the next side",
                 "Eject, turn the disk over, insert."));
        // The label buffer is filled by the refresh further down, so the item is made here with
        // its address only.
        add(item("cyc.disk.eject", "Disk Drive", RUNTIME_MENU_ACTION, N.eject_label,
                 "Take the disk out, or put the selected side in."));
        for (uint32_t a = 0; a < CYC_FDS_HLE_OPTIONS; a++) {
            snprintf(N.assist_ids[a], sizeof N.assist_ids[a], "cyc.hle.%u", a);
            RuntimeMenuItem assist = item(N.assist_ids[a], "Disk Drive", RUNTIME_MENU_CHOICE,
                                          cyc_fds_setting_rows[a].label, N.assist_lines[a]);
            assist.min = -1;
            assist.max = 1;
            assist.choice_labels = kAssistLabels;
            assist.choice_count = 3;
            assist.choice_values = kAssistValues;
            add(assist);
        }
    }
    // The shortcut list; the disk button only for disk programs.
    for (int a = N.host.disk_program ? 0 : 1; a < CYC_BINDING_ACTIONS; a++) {
        snprintf(N.shortcut_ids[a], sizeof N.shortcut_ids[a], "cyc.shortcut.%d", a);
        add(item(N.shortcut_ids[a], "Controls", RUNTIME_MENU_ACTION, N.shortcut_lines[a],
                 "Change bindings in the launcher's Controls page."));
    }
    const CycGameModule *m = N.host.descriptor;
    if (m && m->menu_items)
        for (uint64_t i = 0; i < m->menu_item_count; i++)
            add(m->menu_items[i]);
    // Adds the mod items after the module's, so the module's items get room in the list first.
    cyc_menu_mod_settings_collect();
    CycZapperState z;
    cyc_zapper_state(&z);
    // The Zapper items appear only when its state names a port.
    if (z.port) {
        add(item("cyc.zapper.mouse", "Zapper", RUNTIME_MENU_TOGGLE, "Mouse aiming",
                 "Aim with the mouse and fire with the left button."));
        add(item("cyc.zapper.crosshair", "Zapper", RUNTIME_MENU_TOGGLE, "Crosshair", "Show the aiming marker."));
    }
    add(item("cyc.quit", "System", RUNTIME_MENU_ACTION, "Quit", "Close the game (the disk save is written first)."));
    add(item("cyc.states", "System", RUNTIME_MENU_ACTION, "Save states",
             "Browse twelve save slots with thumbnails (F7)."));
    add(item("cyc.rewind", "System", RUNTIME_MENU_ACTION, "Rewind", "Choose an earlier moment and resume there (F8)."));
    // Fills the disk and shortcut texts before the menu is created, as the items so far point at
    // buffers that may be empty or out of date.
    cyc_menu_refresh();

    RuntimeMenuDesc d = {};
    d.title = N.host.title;
    d.subtitle = N.host.disk_program ? "FAMICOM DISK SYSTEM" : "NES";
    d.get_value = menu_get;
    d.set_value = menu_set;
    d.activate = menu_action;
    d.is_enabled = menu_enabled;
    d.changed = menu_changed;
    d.open_changed = menu_open_changed;
    d.system_code = "nes";
    d.select_hint = "Enter / A";
    d.back_hint = "Backspace / B";
    d.standard_mask = MASK;
    // Both slots are needed: the choices tell what to offer, and menu_set refuses each mode
    // without the setter.
    if (m && m->view_mode_choices && m->view_mode_set) {
        d.standard_mask = MASK_VIEW_MODE;
        d.view_mode_bits = m->view_mode_choices;
    }
    // Hands over the static array, which stays in place after this function returns, unlike the
    // description itself.
    d.game_items = N.items;
    d.game_item_count = N.count;
    N.menu = runtime_menu_standard_items(&d);
    return N.menu;
}

void cyc_menu_destroy(void)
{
    RuntimeMenu *menu = N.menu;
    // Cleared before the close, so that cyc_menu_object answers null to anything that asks while
    // the old menu is going away.
    N.menu = nullptr;
    if (menu && runtime_menu_is_open(menu))
        runtime_menu_close(menu);
    runtime_menu_destroy(menu);
}

// Null before the first build and after a destroy.
RuntimeMenu *cyc_menu_object(void)
{
    return N.menu;
}
