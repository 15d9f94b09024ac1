// The launcher's side of the host's memory-card service: requests built from
// the slot and its draft token, the two slot states rebuilt from the
// service after every request, and the manager's pending work (one file
// selection at a time, an open, refresh or close waiting on unsaved
// changes, and the continuation that runs once a card is open). Every
// refusal becomes a runtime error whose text ends in the status line.
#include <cstring>
#include <stdexcept>

#include "launcher_pages.h"

// Holds the one card_manager state and carries out the work that changes it. Operations on a card
// go through card_service_request, which sends one request to the service, throws on refusal and
// otherwise rebuilds both slots. File choices take a longer path: a request_ method stores a
// callback in card_manager.file, card_service_run_pending turns it into a picker, and the callback
// later sends the request. An open that would replace a dirty draft, or a close with a dirty slot,
// waits in card_manager.pending until card_manager_run_pending is called again. A service and
// handle must be set before any request.
card_manager_ui card_manager;

namespace
{
const char *const COPY_DONE = "Save copied to the other card draft. Use Save Card to write it.";

std::string text_of(const char *t)
{
    return t ? t : "";
}

// Wipes the slot and refills it from the service's current info, carrying over only the notices
// and the selection. With no info the slot stays at its defaults apart from those two.
void rebuild_slot(int slot)
{
    CardSlotState &s = card_manager.slots[slot];
    const LauncherCardSlotInfo *info =
        card_manager.service->slot_info ? card_manager.service->slot_info(card_manager.handle, slot) : nullptr;
    const int selected = s.selected;
    const std::vector<std::string> notices = s.notices;
    s = CardSlotState();
    s.notices = notices;
    s.selected = selected;
    if (!info)
        return;
    s.path = text_of(info->path);
    s.unavailable = text_of(info->reason);
    // The service may report the same notice on successive rebuilds, so it is added only when it
    // differs from the last one kept.
    if (info->notice && *info->notice && (s.notices.empty() || s.notices.back() != info->notice))
        s.notices.push_back(info->notice);
    s.loaded = info->open != 0;
    s.valid_card = info->valid_card != 0;
    s.valid_structure = info->valid_structure != 0;
    s.writable = info->writable != 0;
    s.read_only = !s.writable;
    s.dirty = info->dirty != 0;
    s.free_blocks = info->free_blocks;
    // Bit i stands for block i: a used_blocks of 5 marks blocks 0 and 2.
    for (int i = 0; i < 15; i++)
        s.used[i] = (info->used_blocks >> i) & 1;
    s.token = info->token;
    if (info->saves) {
        for (uint64_t i = 0; i < info->save_count; i++) {
            const LauncherCardSaveInfo &in = info->saves[i];
            CardSaveState out;
            out.file_name = text_of(in.file_name);
            out.title = text_of(in.title);
            out.region = text_of(in.region);
            out.game_id = text_of(in.game_id);
            out.raw_title = text_of(in.raw_title);
            out.size = in.size;
            out.blocks = in.blocks;
            // At most three icon frames are copied, whatever count the service reports.
            const uint32_t frames = in.icon_frames < 3 ? in.icon_frames : 3;
            for (uint32_t f = 0; f < frames; f++)
                out.icons.emplace_back(in.icons[f], in.icons[f] + sizeof in.icons[f]);
            s.saves.push_back(std::move(out));
        }
    }
    // The selection is a bare index, so a list that has become shorter can leave it past the end;
    // it then falls back to -1, meaning nothing selected.
    if (s.selected < 0 || s.selected >= (int)s.saves.size())
        s.selected = -1;
}

bool other_dirty_first(int *slot)
{
    for (int i = 0; i < 2; i++) {
        if (card_manager.slots[i].dirty) {
            *slot = i;
            return true;
        }
    }
    return false;
}
} // namespace

// The token ties a request to one state of the slot's draft. CARD_TOKEN_CURRENT takes the slot's
// token at the time of the call, while a caller that waited for a picker passes the token it
// captured together with the index. On refusal the slot states are left as they were.
void card_service_request(int op, int slot, uint64_t index, int target, const char *path, int confirm,
                          uint64_t token)
{
    if (!card_manager.service || !card_manager.handle || !card_manager.service->request)
        throw std::runtime_error("No card service");
    if (slot < 0 || slot > 1)
        throw std::runtime_error("No such memory card slot");
    LauncherCardRequest r{};
    r.op = op;
    r.slot = slot;
    r.target_slot = target;
    r.confirm = confirm;
    r.index = index;
    r.token = token == CARD_TOKEN_CURRENT ? card_manager.slots[slot].token : token;
    r.path = path ? path : "";
    char error[1024];
    memset(error, 0, sizeof error);
    if (!card_manager.service->request(card_manager.handle, &r, error, sizeof error)) {
        // The last byte is forced to zero so that a message filling the whole buffer still ends
        // inside it.
        error[sizeof error - 1] = 0;
        throw std::runtime_error(error[0] ? error : "The memory-card service refused the request.");
    }
    // Both slots are rebuilt because a request can touch the other one, as a copy does with its
    // target.
    rebuild_slot(0);
    rebuild_slot(1);
}

void card_manager_request_file(int mode, int slot, const std::string &initial, std::function<void(const char *)> done)
{
    // There is a single place for a waiting selection, so a second request throws instead of
    // replacing the first callback.
    if (card_manager.file.active)
        throw std::runtime_error("A file selection is already pending");
    card_manager.file.active = true;
    card_manager.file.mode = mode;
    card_manager.file.slot = slot;
    card_manager.file.initial = initial;
    card_manager.file.done = std::move(done);
}

// Tries the pending action again and is called each time its obstacle may be gone. A close stops
// at the first dirty slot and points pending.slot at it; with two dirty cards it therefore takes
// one pass for each before the close goes through.
void card_manager_run_pending(void)
{
    auto &p = card_manager.pending;
    if (p.kind == CARD_PENDING_CLOSE || p.kind == CARD_PENDING_CLOSE_LAUNCHER) {
        int dirty = 0;
        if (other_dirty_first(&dirty)) {
            p.slot = dirty;
            return;
        }
        card_manager.open = false;
        card_manager.details_open = false;
        if (p.kind == CARD_PENDING_CLOSE_LAUNCHER)
            card_manager.closed_for_launcher = true;
        p.kind = CARD_PENDING_NONE;
        p.prompt_open = false;
        return;
    }
    if (p.kind != CARD_PENDING_OPEN && p.kind != CARD_PENDING_REFRESH)
        return;
    // The continuation is taken out and the slot copied before the request, so neither depends on
    // the pending record afterwards.
    std::function<void()> then = std::move(p.then);
    p.then = nullptr;
    const int slot = p.slot;
    try {
        card_service_request(LAUNCHER_CARD_OPEN, slot, 0, 0, p.path.c_str(), 0, CARD_TOKEN_CURRENT);
    } catch (const std::exception &e) {
        card_manager.status = e.what();
        CardSlotState &s = card_manager.slots[slot];
        // Only a slot without a card takes on the failed path and reason; a loaded card keeps its
        // own.
        if (!s.loaded) {
            s.unavailable = e.what();
            s.path = p.path;
        }
        return; // the kind stays: the unsaved-changes prompt offers the choices again
    }
    // The record is cleared before the continuation runs, so a new pending action started by it
    // would not be wiped here.
    p.kind = CARD_PENDING_NONE;
    p.prompt_open = false;
    card_manager.slots[slot].selected = -1;
    if (then)
        then();
}

// An empty path saves the card in place and any other path saves it as that file. Both are sent
// with confirm set to 1, unlike the other requests here. A refusal goes to the status line and
// returns false.
bool card_manager_save_card(int slot, const std::string &path)
{
    try {
        if (path.empty())
            card_service_request(LAUNCHER_CARD_SAVE, slot, 0, 0, "", 1, CARD_TOKEN_CURRENT);
        else
            card_service_request(LAUNCHER_CARD_SAVE_AS, slot, 0, 0, path.c_str(), 1, CARD_TOKEN_CURRENT);
    } catch (const std::exception &e) {
        card_manager.status = e.what();
        return false;
    }
    char text[64];
    snprintf(text, sizeof text, "Memory Card %d saved. Backups verified.", slot + 1);
    card_manager.status = text;
    return true;
}

// Choosing a file writes nothing yet: it records the target and the draft's token and asks for
// confirmation. A null path leaves everything unchanged.
void card_manager_pick_done(int slot, const char *path)
{
    if (!path)
        return;
    auto &c = card_manager.save_confirm;
    c.requested = true;
    c.popup_opened = false;
    c.slot = slot;
    c.token = card_manager.slots[slot].token;
    c.target = path;
}

void on_card_open_done(int slot, const char *path, std::function<void()> then)
{
    if (!path)
        return;
    auto &p = card_manager.pending;
    p.kind = CARD_PENDING_OPEN;
    p.slot = slot;
    p.path = path;
    p.then = std::move(then);
    // A dirty slot leaves the open pending, since running it would replace the draft.
    if (!card_manager.slots[slot].dirty)
        card_manager_run_pending();
}

void on_card_import_done(int slot, const char *path)
{
    if (!path)
        return;
    // A refusal is not caught here; it reaches the handler that card_service_run_pending wraps
    // around the callback, which puts it in the status line.
    card_service_request(LAUNCHER_CARD_IMPORT, slot, 0, 0, path, 0, CARD_TOKEN_CURRENT);
    card_manager.status = "Save imported into the draft. Use Save Card to write changes.";
}

void on_card_export_done(int slot, uint64_t index, uint64_t token, const char *path)
{
    if (!path)
        return;
    card_service_request(LAUNCHER_CARD_EXPORT, slot, index, 0, path, 0, token);
    card_manager.status = "MCS exported. No card changed and no backup created.";
}

void on_card_copy_done(int slot, uint64_t index, int target, uint64_t token)
{
    // Caught here because copy_selected can call this directly, outside the picker's handler.
    try {
        card_service_request(LAUNCHER_CARD_COPY, slot, index, target, "", 0, token);
        card_manager.status = COPY_DONE;
    } catch (const std::exception &e) {
        card_manager.status = e.what();
    }
}

void on_backup_folder_picked(int index, const char *path)
{
    if (!path)
        return;
    try {
        card_service_request(index == 0 ? LAUNCHER_CARD_BACKUP_PRIMARY : LAUNCHER_CARD_BACKUP_SECONDARY, 0, 0, 0,
                             path, 0, CARD_TOKEN_CURRENT);
    } catch (const std::exception &e) {
        card_manager.status = e.what();
    }
}

std::string card_export_path(const std::string &card_path, const std::string &save_name)
{
    // The name comes from the card file: one plain file name in the card's
    // folder, never a path of its own.
    std::string name;
    // The unsigned type matters: bytes from 0x80 up would be negative as signed char and be
    // replaced as control characters, which would break UTF-8 names.
    for (unsigned char c : save_name)
        name.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7F ? '_' : (char)c);
    // Leading dots go after the separators are replaced: "../a" becomes ".._a" and then "_a",
    // while ".." ends up empty and becomes "save".
    size_t dots = 0;
    while (dots < name.size() && name[dots] == '.')
        dots++;
    name.erase(0, dots);
    if (name.empty())
        name = "save";
    std::string folder;
    const size_t cut = card_path.find_last_of("/\\");
    // A card path without a separator gives an empty folder, so the result is a bare file name.
    if (cut != std::string::npos)
        folder = card_path.substr(0, cut + 1);
    return folder + name + ".mcs";
}

void card_manager_ui::request_open(int slot, std::function<void()> then)
{
    card_manager_request_file(CARD_PICK_OPEN, slot, slots[slot].path,
                              [slot, then](const char *path) { on_card_open_done(slot, path, then); });
}

void card_manager_ui::request_save(int slot)
{
    card_manager_request_file(CARD_PICK_SAVE_AS, slot, slots[slot].path,
                              [slot](const char *path) { card_manager_pick_done(slot, path); });
}

void card_manager_ui::request_import(int slot)
{
    std::string folder;
    const size_t cut = slots[slot].path.find_last_of("/\\");
    if (cut != std::string::npos)
        folder = slots[slot].path.substr(0, cut + 1);
    card_manager_request_file(CARD_PICK_IMPORT, slot, folder,
                              [slot](const char *path) { on_card_import_done(slot, path); });
}

void card_manager_ui::request_export(int slot)
{
    const CardSlotState &s = slots[slot];
    if (s.selected < 0 || s.selected >= (int)s.saves.size())
        return;
    // Index and token are captured together now, because the slot may be rebuilt before the picker
    // answers and the index has meaning only for this draft.
    const uint64_t index = (uint64_t)s.selected;
    const uint64_t token = s.token;
    card_manager_request_file(CARD_PICK_EXPORT, slot, card_export_path(s.path, s.saves[index].file_name),
                              [slot, index, token](const char *path) { on_card_export_done(slot, index, token, path); });
}

void card_manager_ui::copy_selected(int slot)
{
    const CardSlotState &s = slots[slot];
    if (s.selected < 0 || s.selected >= (int)s.saves.size())
        return;
    const uint64_t index = (uint64_t)s.selected;
    const uint64_t token = s.token;
    // The other slot: 0 gives 1 and 1 gives 0. If it has no card loaded, the copy becomes the
    // continuation of an open there.
    const int target = 1 - slot;
    if (slots[target].loaded) {
        on_card_copy_done(slot, index, target, token);
        return;
    }
    request_open(target, [slot, index, target, token] { on_card_copy_done(slot, index, target, token); });
}

void card_manager_reset(void)
{
    // The handle has to be destroyed before the assignment below, which drops the last reference
    // to it along with any waiting file request or pending action.
    if (card_manager.service && card_manager.handle && card_manager.service->destroy)
        card_manager.service->destroy(card_manager.handle);
    card_manager = card_manager_ui();
}

// ---------------------------------------------------------------------------
// The run loop's calls

int card_manager_has_unsaved(void)
{
    return card_manager.open && (card_manager.slots[0].dirty || card_manager.slots[1].dirty);
}

void card_manager_request_close(void)
{
    card_manager.pending.kind = CARD_PENDING_CLOSE_LAUNCHER;
    card_manager.pending.slot = 0;
    card_manager.pending.then = nullptr;
    card_manager_run_pending();
}

int card_manager_quit_requested(void)
{
    if (!card_manager.closed_for_launcher)
        return 0;
    // Reading the flag clears it, so one finished close is reported once.
    card_manager.closed_for_launcher = false;
    return 1;
}

void card_service_run_pending(LauncherModel *model)
{
    if (!card_manager.file.active)
        return;
    const int mode = card_manager.file.mode;
    // The callback is moved out and the record emptied before the picker is requested, so the
    // callback is free to ask for another file.
    std::function<void(const char *)> done = std::move(card_manager.file.done);
    ZelPickerRequest r;
    r.start_path = card_manager.file.initial;
    card_manager.file = {};
    static const char *const card_patterns[] = {"*.mcd", "*.mcr", "*.mc"};
    switch (mode) {
    case CARD_PICK_OPEN:
        r.mode = ZEL_PICK_OPEN;
        r.title = "Open memory card";
        r.patterns.assign(card_patterns, card_patterns + 3);
        r.filter_label = "PS1 memory card (.mcd .mcr .mc)";
        break;
    case CARD_PICK_SAVE_AS:
        r.mode = ZEL_PICK_SAVE;
        r.title = "Save memory card as";
        r.patterns.assign(card_patterns, card_patterns + 3);
        r.filter_label = "PS1 memory card (.mcd)";
        break;
    case CARD_PICK_IMPORT:
        r.mode = ZEL_PICK_OPEN;
        r.title = "Import save";
        r.patterns = {"*.mcs"};
        r.filter_label = "PS1 single save (.mcs)";
        break;
    default:
        r.mode = ZEL_PICK_SAVE;
        r.title = "Export save";
        r.patterns = {"*.mcs"};
        r.filter_label = "PS1 single save (.mcs)";
        break;
    }
    r.on_done = [done](const char *path) {
        try {
            if (done)
                done(path);
        } catch (const std::exception &e) {
            card_manager.status = e.what();
        }
    };
    zel_picker_request(model, std::move(r));
}
