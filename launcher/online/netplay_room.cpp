// The lobby room (page 7): the per-frame summary of the seats, the seat
// tables with drag and drop, seat swaps, and the Game ROM needed modal.
// Seat numbers are the table's (1-based, player seats first); rows show
// them as P1.. and S1...
#include <cstdio>
#include <cstring>

#include "emoji_text.h"
#include "launcher_mods.h"
#include "launcher_pages.h"
#include "netplay_chat.h"
#include "netplay_room.h"
#include "shell_seams.h"

namespace
{

// Builds and draws a lobby room from the provider's callbacks. Each frame draw_lobby_room polls
// the provider, reports the local card and readiness, starts a pending match, and then has
// launcher_netplay_room_summary sort the members into one record by seat. The seat tables, notes
// and popups read that record, while clicks and drops go straight to the provider. room_records
// holds what must outlast a frame: the dismissed ROM prompt, the time until which swaps are
// declined, and whether the room was already entered.
struct RoomRecords {
    bool rom_needed_dismissed;
    double decline_until; // GUI clock; incoming swaps declined before it
    bool was_in_room;
};
RoomRecords room_records;

const char *const leaving_text = "Leaving lobby\xE2\x80\xA6";

// Copies a fixed-size record field that may lack a terminator: the precision stops the read after
// size bytes and snprintf ends the copy with a zero. The callers make out one byte larger than the
// field, so a full field is not cut.
template <size_t N> void field_text(char (&out)[N], const char *field, size_t size)
{
    snprintf(out, N, "%.*s", (int)size, field);
}

// out must already be a terminated string. When only the terminator's byte is left the text is
// dropped; otherwise the copy is given just the space from the old terminator on.
void append(char *out, size_t size, const char *text)
{
    const size_t used = strlen(out);
    if (used + 1 < size)
        zel_utf8_copy(out + used, size - used, text);
}

// A provider with in_lobby decides alone. Without that slot the launcher's own LAN flag stands in,
// which netplay_room_leave clears.
bool in_room(LauncherNetplayProvider *t)
{
    if (t->in_lobby)
        return t->in_lobby(t->user_data) != 0;
    return launcher_netplay_state().in_lan_room != 0;
}

// Turns a table seat into the numbering shown on screen. With two spectator seats starting at 5,
// seat 6 gives "S2" and seat 3 gives "P3". The prefix points to a literal, so callers may keep
// using it after the call.
void seat_label(const LauncherNetplayRoomSummary &room, int seat, char *out, size_t size, const char **prefix,
                int *number)
{
    const bool spectator = room.spectator_seats > 0 && seat >= room.first_spectator_seat &&
                           seat < room.first_spectator_seat + room.spectator_seats;
    *prefix = spectator ? "S" : "P";
    *number = spectator ? seat - room.first_spectator_seat + 1 : seat;
    snprintf(out, size, "%s%d", *prefix, *number);
}

// Gives null for an empty seat and for a number outside both ranges. The result points into room,
// so it must not be kept beyond that summary.
const LauncherNetplayMember *member_at(const LauncherNetplayRoomSummary &room, int seat)
{
    if (seat >= 1 && seat <= room.player_seats)
        return room.player_taken[seat - 1] ? &room.players[seat - 1] : nullptr;
    const int s = seat - room.first_spectator_seat;
    if (room.spectator_seats > 0 && s >= 0 && s < room.spectator_seats)
        return room.spectator_taken[s] ? &room.spectators[s] : nullptr;
    return nullptr;
}

bool is_spectator_seat(const LauncherNetplayRoomSummary &room, int seat)
{
    return room.spectator_seats > 0 && seat >= room.first_spectator_seat &&
           seat < room.first_spectator_seat + room.spectator_seats;
}

} // namespace

// Besides the dismissed prompt this ends a running decline period and clears the entry mark, so
// the next room starts without leftovers.
void netplay_room_reset(void)
{
    room_records = RoomRecords{};
    netplay_room_settings_reread();
}

// Turns a ";"-separated list of "package/item" pieces into text for the player. Each piece becomes
// the labels of the resources marked required, or its item name when there are none. Pieces that
// are empty or lack "/" are skipped, and a name found twice is shown once, at its first place.
std::string launcher_mod_list_display_names(const LauncherModel *model, const char *list)
{
    std::vector<std::string> names;
    VantryLauncherCModProvider *p = model ? model->mod_provider : nullptr;
    const char *s = list ? list : "";
    while (*s) {
        const char *end = strchr(s, ';');
        const std::string piece(s, end ? (size_t)(end - s) : strlen(s));
        // Moves on before the continue below, so a skipped piece cannot stall the loop. The last
        // piece has no ";" and leaves s on the terminator.
        s = end ? end + 1 : s + piece.size();
        const size_t slash = piece.find('/');
        if (piece.empty() || slash == std::string::npos)
            continue;
        // Only the first "/" separates: "pack/a/b" gives the package "pack" and the item "a/b".
        const std::string package = piece.substr(0, slash), item = piece.substr(slash + 1);
        std::vector<std::string> found;
        // Without a provider that can both count and fetch resources n is 0, which leads to the
        // item name below.
        const int n = p && p->resource_count && p->get_resource
                          ? p->resource_count(p->user_data, package.c_str(), item.c_str())
                          : 0;
        for (int i = 0; i < n; ++i) {
            VantryLauncherCModResource r;
            memset(&r, 0, sizeof r);
            if (p->get_resource(p->user_data, package.c_str(), item.c_str(), i, &r) && r.required) {
                char label[sizeof r.label + 1];
                field_text(label, r.label, sizeof r.label);
                found.push_back(label);
            }
        }
        if (found.empty())
            found.push_back(item);
        for (const std::string &f : found) {
            bool seen = false;
            for (const std::string &have : names)
                seen = seen || have == f;
            if (!seen)
                names.push_back(f);
        }
    }
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + names[i];
    return out;
}

// Rebuilds the summary from nothing on each call. The seat ranges have to be settled before the
// members are sorted into them, and the seats are counted only after that.
void launcher_netplay_room_summary(LauncherModel *model, LauncherNetplayProvider *t, LauncherNetplayRoomSummary *out)
{
    if (!out)
        return;
    // Later steps lean on the zeroes: append needs terminated texts, the counters start from 0,
    // and the taken flags are only ever set. A null model or provider leaves the record in this
    // empty state.
    memset(out, 0, sizeof *out);
    if (!model || !t)
        return;
    void *u = t->user_data;
    out->is_host = t->is_host && t->is_host(u);
    out->member_count = t->member_count ? t->member_count(u) : 0;
    int seats = t->room_seats ? t->room_seats(u) : 0;
    // An answer above 1 wins and is remembered in the model. A 0 or 1 falls back to the remembered
    // count, and only without one to the launcher's own seat count. netplay_room_leave zeroes the
    // memory, so one room's count does not carry over into the next.
    if (seats > 1)
        model->netplay_room_seats = seats;
    else if (model->netplay_room_seats > 0)
        seats = model->netplay_room_seats;
    else
        seats = launcher_netplay_seat_count(model, launcher_netplay_state().in_lan_room);
    // Clamped at both ends because this count bounds the indexing of players and player_taken,
    // here and in the drawing code.
    out->player_seats = seats < 2 ? 2 : seats > NETPLAY_ROOM_PLAYER_SEATS ? NETPLAY_ROOM_PLAYER_SEATS : seats;
    // Unless spectators are on and the provider gives a positive count and a first seat of at
    // least 1, spectator_seats stays 0 and is_spectator_seat answers false for every number.
    if (t->spectators_on && t->spectators_on(u) && t->spectator_seat_count && t->first_spectator_seat) {
        const int count = t->spectator_seat_count(u);
        const int first = t->first_spectator_seat(u, 0);
        if (first >= 1 && count > 0) {
            out->spectator_seats = count > NETPLAY_ROOM_SPECTATOR_SEATS ? NETPLAY_ROOM_SPECTATOR_SEATS : count;
            out->first_spectator_seat = first;
        }
    }
    for (int i = 0; i < out->member_count && t->get_member; ++i) {
        LauncherNetplayMember m;
        memset(&m, 0, sizeof m);
        // A member that cannot be read is passed over but remains part of member_count.
        if (!t->get_member(u, i, &m, 0))
            continue;
        char name[sizeof m.name + 1];
        field_text(name, m.name, sizeof m.name);
        // local_seat is set before the range test, so it can hold a seat outside both tables. The
        // peer maximum starts at 0, so negative latencies do not affect it.
        if (m.is_self)
            out->local_seat = m.seat;
        else if (m.latency_ms > out->peer_latency_max)
            out->peer_latency_max = m.latency_ms;
        // Seats are 1-based and the arrays 0-based: seat 1 goes to players[0], and with the first
        // spectator seat at 5, seat 6 goes to spectators[1]. If two members report the same seat,
        // the later one replaces the earlier.
        if (m.seat >= 1 && m.seat <= out->player_seats) {
            out->players[m.seat - 1] = m;
            out->player_taken[m.seat - 1] = 1;
        } else if (is_spectator_seat(*out, m.seat)) {
            out->spectators[m.seat - out->first_spectator_seat] = m;
            out->spectator_taken[m.seat - out->first_spectator_seat] = 1;
        } else {
            continue; // a seat outside both ranges is nobody's
        }
        if (!m.ready) {
            // The test sees the count before the increment, so the first name gets no comma.
            // Spectators who are not ready are counted here too.
            if (out->not_ready++)
                append(out->not_ready_names, sizeof out->not_ready_names, ", ");
            append(out->not_ready_names, sizeof out->not_ready_names, name);
        }
        // Each entry reads like "Ann (Track Pack, Voices)": the member's name, then the readable
        // form of the files they still have to select.
        if (m.mod_files_missing > 0) {
            char files[sizeof m.mod_files + 1];
            field_text(files, m.mod_files, sizeof m.mod_files);
            const std::string shown = launcher_mod_list_display_names(model, files);
            char line[512];
            snprintf(line, sizeof line, "%s%s (%s)", out->need_files ? ", " : "", name, shown.c_str());
            append(out->need_files_text, sizeof out->need_files_text, line);
            ++out->need_files;
        }
    }
    // Adds up the flags after the loop instead of counting members, so two members on one seat
    // count once. Spectators are not part of seated.
    for (int i = 0; i < out->player_seats; ++i)
        out->seated += out->player_taken[i];
    for (const LauncherModPlanFile &f : launcher_netplay_collect_mod_files(model, t)) {
        char label[sizeof f.resource.label + 1];
        field_text(label, f.resource.label, sizeof f.resource.label);
        if (out->local_files++)
            append(out->local_file_names, sizeof out->local_file_names, ", ");
        append(out->local_file_names, sizeof out->local_file_names, label);
    }
    out->local_cannot_play = !launcher_play_allowed(model);
    // Linked consoles are considered only from four player seats up. lobby_type decides alone when
    // it exists; lobby_types is asked only in its absence.
    if (out->player_seats > 3)
        out->linked = t->lobby_type ? t->lobby_type(u) == 1 : t->lobby_types && t->lobby_types(u) != 0;
}

// Handles a member row dropped on another seat. A host moves members directly; a guest can only
// leave their own seat, by requesting an empty one or asking its occupant to swap. Failures go to
// the status line. A success changes nothing in room, which is rebuilt from the provider on the
// next frame.
void netplay_room_drop(LauncherModel *model, LauncherNetplayProvider *t, const LauncherNetplayRoomSummary &room,
                       const void *payload, int payload_size, int to_seat)
{
    // The payload has to be exactly the int32_t seat that draw_member_row attaches; another size
    // is ignored.
    if (!model || !t || !payload || payload_size != (int)sizeof(int32_t))
        return;
    int32_t from;
    // Copied bytewise, as the payload pointer carries no promise of alignment.
    memcpy(&from, payload, sizeof from);
    if (from == to_seat)
        return;
    const LauncherNetplayMember *mover = member_at(room, from);
    const LauncherNetplayMember *target = member_at(room, to_seat);
    char to_label[16], line[256];
    const char *prefix;
    int number;
    seat_label(room, to_seat, to_label, sizeof to_label, &prefix, &number);
    void *u = t->user_data;
    if (room.is_host && t->move_member) {
        if (!mover)
            return;
        // The check is asked only when the host's own row changes between the player and spectator
        // tables. Other members move without it, and so does the host when the slot is missing.
        if (mover->host && is_spectator_seat(room, from) != is_spectator_seat(room, to_seat) &&
            t->host_spectator_check && !t->host_spectator_check(u)) {
            launcher_netplay_status(model, "This room cannot run the match with the host in the spectator table.");
            return;
        }
        if (t->move_member(u, from, to_seat) != 0) {
            char name[sizeof mover->name + 1];
            field_text(name, mover->name, sizeof mover->name);
            snprintf(line, sizeof line, "Could not move %s to %s%d.", name, prefix, number);
            launcher_netplay_status(model, line);
        }
        return;
    }
    // Stops a guest who drags somebody else's row, and also a host whose provider has no
    // move_member.
    if (room.is_host || from != room.local_seat)
        return;
    if (!target) {
        if (!t->request_seat || t->request_seat(u, to_seat) != 0) {
            snprintf(line, sizeof line, "Could not move to %s%d (seat refused by the host).", prefix, number);
            launcher_netplay_status(model, line);
        }
        return;
    }
    // An occupied seat needs its player's consent, so a 0 from request_swap only starts the
    // exchange; draw_seats follows it through swap_state.
    if (!t->request_swap) {
        snprintf(line, sizeof line, "%s%d is taken.", prefix, number);
        launcher_netplay_status(model, line);
    } else if (t->request_swap(u, to_seat) != 0) {
        char name[sizeof target->name + 1];
        field_text(name, target->name, sizeof target->name);
        snprintf(line, sizeof line, "Could not ask %s to swap seats.", name);
        launcher_netplay_status(model, line);
    }
}

// Clears the launcher's own traces of the room even when no provider is there to be told, then
// shows page 3. model is used without a null test, so the caller must have one.
void netplay_room_leave(LauncherModel *model)
{
    LauncherNetplayState &np = launcher_netplay_state();
    room_records.rom_needed_dismissed = false;
    np.in_lan_room = 0;
    np.requests.room_settings = 0;
    model->netplay_room_seats = 0;
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (t && t->leave_lobby)
        t->leave_lobby(t->user_data);
    launcher_page_set(model, 3);
    model->lobby_connecting = 0;
}

// ---------------------------------------------------------------------------
// Seat rows

// The kick column's boot (U+1F462), emoji-encoded: a boot the shipped
// emoji font draws (U+1F97E is in none of them).
static const char *boot_glyph(void)
{
    // Encoded on the first call and kept, since the rows ask for it on every frame. The first byte
    // doubles as the mark that this is done.
    static char glyph[32];
    if (!glyph[0])
        zel_emoji_encode("\xF0\x9F\x91\xA2", glyph, sizeof glyph);
    return glyph;
}

static void tooltip_text(const char *text)
{
    // Refers to the item drawn just before the call, so nothing may be drawn in between. The flag
    // lets disabled items answer too, and "%s" keeps a percent sign in a player's name from being
    // read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// ---------------------------------------------------------------------------
// psx memory cards in the room

static bool psx_profile(const LauncherModel *model)
{
    return model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
}

// Both slots are required together: one announces the local card, the other offers it to the
// match. The callers test this before they use either.
static bool memcard_group(const LauncherNetplayProvider *t)
{
    return t->set_local_memcard && t->offer_memcard;
}

// Guest cards count as allowed when the provider cannot be asked.
static bool guest_memcards_allowed(LauncherNetplayProvider *t)
{
    return !t->guest_memcards_allowed || t->guest_memcards_allowed(t->user_data) != 0;
}

static bool local_slot1_card(const LauncherModel *model)
{
    // Index 0 is slot 1. An enabled slot without a path does not count as a card.
    return model->settings.memcard_enabled[0] && model->settings.memcard_path[0][0];
}

// The card icon beside P2's name: its state, the click and the reason.
static void draw_p2_memcard(const LauncherTheme &theme, LauncherNetplayProvider *t,
                            const LauncherNetplayRoomSummary &room, const LauncherNetplayMember *m, const char *name)
{
    const bool allowed = guest_memcards_allowed(t);
    // An offer counts only while guest cards are allowed, so the icon shows as out when the host
    // turns them off, whatever card_offered says.
    const bool in = allowed && m->card_offered;
    // own and host need opposite values of is_self, so at most one holds: player 2 toggles the
    // offer, the host toggles the permission. With neither, the click does nothing and the icon
    // only informs.
    const bool own = m->is_self && m->card_capable && m->card_slot1;
    const bool host = !m->is_self && room.is_host && t->set_guest_memcards_allowed;
    ImGui::SameLine();
    // Taken before the button moves the cursor, because the icon is painted by hand over the
    // button's area.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##p2_memcard", ImVec2(16, 20))) {
        if (own)
            t->offer_memcard(t->user_data, m->card_offered ? 0 : 1);
        else if (host)
            t->set_guest_memcards_allowed(t->user_data, allowed ? 0 : 1);
    }
    const float *c = theme.colors[in ? 13 : 12];
    const ImU32 colour = ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->AddRect(ImVec2(at.x + 2, at.y + 2), ImVec2(at.x + 14, at.y + 18), colour, 2.0f, 0, 1.5f);
    if (in)
        draw->AddRectFilled(ImVec2(at.x + 5, at.y + 5), ImVec2(at.x + 11, at.y + 9), colour);

    char tip[512];
    // The first match wins. A card in play comes before any reason why it is not, and the
    // launcher's inability before questions of permission; the final branch is reached only when
    // the host does not allow guest cards.
    if (in)
        snprintf(tip, sizeof tip,
                 "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. "
                 "The host's slot-2 card is not used.%s",
                 name, own || host ? "\nClick to turn it off." : "");
    else if (!m->card_capable)
        snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", name);
    else if (allowed && m->is_self)
        snprintf(tip, sizeof tip, "%s",
                 m->card_slot1 ? "Bring your memory card: your slot-1 card becomes slot 2 for everyone\nthis match, "
                                 "which card-duel games need because each player duels\nfrom their own card. Click "
                                 "to turn it on."
                               : "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to "
                                 "the match.");
    else if (allowed && m->card_slot1)
        snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name,
                 name);
    else if (allowed)
        snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", name);
    else
        snprintf(tip, sizeof tip,
                 "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices "
                 "only.%s",
                 room.is_host ? "\nClick to allow P2's card." : "");
    // The hover test still finds the invisible button, since shapes added to the draw list are not
    // items.
    tooltip_text(tip);
}

// Draws a row in layers: a selectable over the full width as drop target, a drag handle over its
// first column, and then the cells on top.
static void draw_member_row(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t,
                            const LauncherNetplayRoomSummary &room, int seat)
{
    const bool spectator_table = is_spectator_seat(room, seat);
    const LauncherNetplayMember *m = member_at(room, seat);
    char label[16];
    const char *prefix;
    int number;
    seat_label(room, seat, label, sizeof label, &prefix, &number);
    ImGui::PushID(seat);
    ImGui::TableNextRow(0, 42);
    ImGui::TableSetColumnIndex(0);
    const ImVec2 row_start = ImGui::GetCursorScreenPos();
    // Spanning all columns makes a drop anywhere on the row count. AllowOverlap lets the handle
    // and the kick button, drawn later in the same area, still receive the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 42));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT"))
            netplay_room_drop(model, t, room, p->Data, p->DataSize, seat);
        ImGui::EndDragDropTarget();
    }
    // Returns to the row's start so that the handle lies over the selectable and not below it.
    ImGui::SetCursorScreenPos(row_start);
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(32, 42));
    const bool own = m && m->is_self;
    // With move_member a host can drag any occupied row. Otherwise only the player's own row can
    // be dragged, and only if a seat or a swap can be requested. netplay_room_drop applies its own
    // tests again on the drop.
    const bool draggable = m && ((room.is_host && t->move_member) ||
                                 (own && ((room.is_host && t->move_member) || t->request_seat || t->request_swap)));
    if (draggable && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        // Carries the seat and not the member, so whoever sits there at the time of the drop is
        // the one moved. The type has to match the size netplay_room_drop expects.
        const int32_t payload = seat;
        ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &payload, sizeof payload);
        ImGui::Text("%s  %s", label, m->host ? "Host" : spectator_table ? "Watching" : "Connected");
        ImGui::EndDragDropSource();
    }

    ImGui::TableSetColumnIndex(1);
    zel_text_item(label);
    ImGui::TableSetColumnIndex(2);
    if (!m) {
        zel_text_item_coloured(theme, 12, spectator_table ? "Open seat" : "Open slot");
        ImGui::TableSetColumnIndex(3);
        zel_text_item_coloured(theme, 12, "Waiting");
        ImGui::TableSetColumnIndex(4);
        zel_text_item_coloured(theme, 12, "\xE2\x80\x94");
        ImGui::TableSetColumnIndex(5);
        zel_text_item_coloured(theme, 12, boot_glyph());
        tooltip_text(label);
        // The early return has to balance the PushID above, or the rows that follow would get
        // wrong IDs.
        ImGui::PopID();
        return;
    }
    char name[sizeof m->name + 1], shown[sizeof m->name * 2];
    field_text(name, m->name, sizeof m->name);
    zel_emoji_encode(name, shown, sizeof shown);
    zel_text_item(shown);
    // number is 2 for S2 as well as P2, which is why the spectator table is ruled out first.
    if (!spectator_table && number == 2 && psx_profile(model) && memcard_group(t))
        draw_p2_memcard(theme, t, room, m, shown);
    if (!m->is_self) {
        char account[sizeof m->account_id + 1];
        field_text(account, m->account_id, sizeof m->account_id);
        // The menu gets the plain name, not the emoji-encoded one drawn in the cell.
        draw_player_menu(model, theme, account, name, "");
    }

    ImGui::TableSetColumnIndex(3);
    // The order decides what a row shows when several states apply. The host and spectators never
    // show missing mods or files here, and a player lacking both reads "Needs mods".
    if (m->host) {
        zel_text_item("Host");
    } else if (m->spectator || spectator_table) {
        zel_text_item("Watching");
        tooltip_text("Runs the match in sync. Its controllers do not reach the game.");
    } else if (m->mods_used && m->mods_missing > 0) {
        zel_text_item_coloured(theme, 14, "Needs mods");
    } else if (m->mods_used && m->mod_files_missing > 0) {
        zel_text_item_coloured(theme, 14, "Needs files");
        char files[sizeof m->mod_files + 1];
        field_text(files, m->mod_files, sizeof m->mod_files);
        const std::string tip = "Has to select: " + launcher_mod_list_display_names(model, files);
        tooltip_text(tip.c_str());
    } else if (m->ready) {
        zel_text_item_coloured(theme, 13, "Connected");
    } else {
        zel_text_item_coloured(theme, 14, "Not ready");
        tooltip_text("Has not selected their copy of the game yet.");
    }
    // Asks about the status text drawn last, so it must stay right behind the chain above.
    if (m->bios_info && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("BIOS: %s%s", m->bios_open ? "OpenBIOS" : "SCPH-1001", m->bios_dump ? "" : " (no SCPH dump)");
    }

    ImGui::TableSetColumnIndex(4);
    // The player's own row and a negative latency show a dash; a latency of 0 is printed as "0
    // ms".
    if (m->is_self || m->latency_ms < 0) {
        zel_text_item_coloured(theme, 12, "\xE2\x80\x94");
    } else {
        char ms[32];
        snprintf(ms, sizeof ms, "%d ms", (int)m->latency_ms);
        zel_text_item(ms);
    }

    ImGui::TableSetColumnIndex(5);
    const bool can_kick = room.is_host && !m->is_self && !m->host && t->kick_member;
    if (can_kick) {
        char kick[48];
        // Text after "##" belongs to the ID only, so the button shows just the boot. The seat ID
        // pushed above keeps the rows' buttons apart.
        snprintf(kick, sizeof kick, "%s##kick", boot_glyph());
        if (ImGui::Button(kick))
            t->kick_member(t->user_data, seat);
        tooltip_text("Kick player");
    } else {
        // Without the right to kick the boot is plain text, and the tooltip names the first reason
        // that applies.
        zel_text_item_coloured(theme, 12, boot_glyph());
        tooltip_text(m->host ? "Cannot kick the host" : !room.is_host ? "Only the host can kick" : "Kick unavailable");
    }
    ImGui::PopID();
}

// Draws count rows from table seat first on. The columns set up here must keep the order that
// draw_member_row addresses by the indexes 0 to 5.
static void draw_seat_table(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t,
                            const LauncherNetplayRoomSummary &room, const char *id, int first, int count,
                            bool spectators)
{
    if (count <= 0)
        return;
    if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH))
        return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(spectators ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    for (int i = 0; i < count; ++i)
        draw_member_row(model, theme, t, room, first + i);
    ImGui::EndTable();
}

static void wrapped(const LauncherTheme &theme, int colour, const char *text, float width = 0)
{
    ImGui::PushTextWrapPos(width > 0 ? ImGui::GetCursorPosX() + width : 0.0f);
    zel_text_item_coloured(theme, colour, text);
    ImGui::PopTextWrapPos();
}

// Disc consoles: which BIOS the session runs, from what the seated
// players report.
static void draw_bios_line(const LauncherTheme &theme, const LauncherNetplayRoomSummary &room)
{
    bool reported = false, host_open = false, all_dump = true;
    for (int i = 0; i < room.player_seats; ++i) {
        const LauncherNetplayMember &m = room.players[i];
        if (!room.player_taken[i] || !m.bios_info)
            continue;
        reported = true;
        // host_open can only rise and all_dump only fall, so the order of the seats does not
        // matter. Players without BIOS information are left out of both.
        host_open = host_open || (m.host && m.bios_open);
        all_dump = all_dump && m.bios_dump;
    }
    if (!reported)
        return;
    const char *note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    std::string line;
    int colour = 13;
    // The host's choice of OpenBIOS comes first, whatever the others hold. Otherwise one reporting
    // player without the dump is enough for the fallback: with three dumps and one missing, the
    // last text is shown in the warning colour.
    if (host_open) {
        line = std::string("Host has selected OpenBIOS for this session.") + note;
    } else if (all_dump) {
        line = std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + note;
    } else {
        line = std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") + note;
        colour = 14;
    }
    wrapped(theme, colour, line.c_str());
}

static void draw_seats(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t,
                       const LauncherNetplayRoomSummary &room)
{
    char line[192];
    zel_text_item_coloured(theme, 10, "PLAYERS");
    ImGui::SameLine();
    snprintf(line, sizeof line, "  %d / %d seated", room.seated, room.player_seats);
    zel_text_item_coloured(theme, 12, line);
    if (model->lobby_status[0])
        wrapped(theme, 14, model->lobby_status);
    ImGui::Spacing();

    // The two consoles are seats 1-2 and 3-4 of the same player range, so dragging between their
    // tables is an ordinary seat move.
    if (room.linked) {
        zel_text_item_coloured(theme, 7, "VOV-Idad lobby");
        ImGui::SameLine(0, 0);
        zel_text_item_coloured(theme, 12, " \xE2\x80\x94 two linked consoles, 2 players each");
        zel_text_item("Console A \xE2\x80\x94 Players 1 & 2");
        draw_seat_table(model, theme, t, room, "lobby_players_a", 1, 2, false);
        ImGui::Spacing();
        zel_text_item("Console B \xE2\x80\x94 Players 3 & 4");
        const int b_seats = room.player_seats >= 4 ? 2 : room.player_seats - 2;
        draw_seat_table(model, theme, t, room, "lobby_players_b", 3, b_seats, false);
        // The flags are 0-based: indexes 2 and 3 are seats 3 and 4.
        const bool b_taken = (b_seats > 0 && room.player_taken[2]) || (b_seats > 1 && room.player_taken[3]);
        if (!b_taken)
            zel_text_item_coloured(theme, 12,
                                   "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        if (room.spectator_seats > 0)
            zel_text_item_coloured(theme, 12, "Players");
        draw_seat_table(model, theme, t, room, "lobby_players", 1, room.player_seats, false);
    }

    if (psx_profile(model) && memcard_group(t) && room.seated >= 2 && room.player_seats >= 2 && room.player_taken[1]) {
        const LauncherNetplayMember &p2 = room.players[1];
        // The note needs an existing card, player 2's offer and the host's permission together, so
        // it disappears as soon as one of them is withdrawn.
        if (p2.card_capable && p2.card_slot1 && p2.card_offered && guest_memcards_allowed(t)) {
            char name[sizeof p2.name + 1], shown[sizeof p2.name * 2];
            field_text(name, p2.name, sizeof p2.name);
            zel_emoji_encode(name, shown, sizeof shown);
            // The 80 extra bytes hold the fixed words around the name, so a name that fills shown
            // still fits.
            char text[sizeof shown + 80];
            snprintf(text, sizeof text,
                     "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.", shown);
            wrapped(theme, 12, text);
        }
    }

    if (room.spectator_seats > 0) {
        ImGui::Spacing();
        zel_text_item("Spectators");
        draw_seat_table(model, theme, t, room, "lobby_spectators", room.first_spectator_seat, room.spectator_seats,
                        true);
        bool host_watching = false;
        for (int i = 0; i < room.spectator_seats; ++i)
            host_watching = host_watching || (room.spectator_taken[i] && room.spectators[i].host);
        if (host_watching)
            wrapped(theme, 12,
                    room.is_host ? "You are hosting from the spectator table: you keep save states and the host "
                                   "controls; your controller is not in the game."
                                 : "The host is spectating and still runs the match.");
    }

    if (psx_profile(model))
        draw_bios_line(theme, room);

    // 1 is a request still waiting. -1 stays on screen until "OK" calls swap_done, while 2 is
    // acknowledged at once without a text. A provider without the slot counts as 0.
    const int swap = t->swap_state ? t->swap_state(t->user_data) : 0;
    if (swap == 1) {
        zel_text_item_coloured(theme, 12, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    } else if (swap == -1) {
        zel_text_item_coloured(theme, 14, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && t->swap_done)
            t->swap_done(t->user_data);
    } else if (swap == 2 && t->swap_done) {
        t->swap_done(t->user_data);
    }
    const double left = room_records.decline_until - ImGui::GetTime();
    if (left > 0) {
        // Adding 1 after the cut to whole seconds keeps the line from ever reading 0: 29.4 seconds
        // left shows as 30, and 0.3 as 1.
        snprintf(line, sizeof line, "Declining seat requests for another %d s.", (int)left + 1);
        zel_text_item_coloured(theme, 12, line);
    }
    if (room.is_host && (t->move_member || t->kick_member))
        wrapped(theme, 12,
                room.spectator_seats > 0
                    ? "Drag a row to move a player; drag between the tables to move somebody in or "
                      "out of play."
                    : "Drag a row to move a player to another seat.");
}

static void draw_side_panel(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t)
{
    // Counting, reading and sending are all needed; if one slot is missing, a short notice takes
    // the panel's place.
    if (t->lobby_chat_count && t->lobby_chat_line && t->lobby_chat_send) {
        const LauncherNetplayChatOps ops = {t->user_data, t->lobby_chat_count, t->lobby_chat_line, t->lobby_chat_send};
        draw_chat_panel(model, theme, ops, "lobby_chat", "CHAT",
                        "Say hello \xE2\x80\x94 everyone in the room sees this.", "Message the lobby\xE2\x80\xA6",
                        "Chat is not available in this room.", launcher_netplay_state().lobby_chat);
        return;
    }
    zel_text_item_coloured(theme, 10, "CHAT");
    zel_text_item_coloured(theme, 12, "This build does not have lobby chat.");
}

static void draw_swap_request(LauncherNetplayProvider *t, const LauncherNetplayRoomSummary &room)
{
    // Static because the name and seat are fetched on one frame and drawn on the following ones
    // for as long as the popup is open.
    static char requester[65];
    static int requester_seat;
    const char *title = "Swap seats?";
    // The provider is asked only while the popup is closed, so a second request cannot replace the
    // one being read.
    if (t->incoming_swap && !ImGui::IsPopupOpen(title)) {
        char name[64] = {0};
        int seat = 0;
        if (t->incoming_swap(t->user_data, name, &seat)) {
            // During the decline period a request is answered with 0 and no popup appears.
            if (ImGui::GetTime() < room_records.decline_until) {
                if (t->answer_swap)
                    t->answer_swap(t->user_data, 0);
            } else {
                field_text(requester, name, sizeof name);
                requester_seat = seat;
                ImGui::OpenPopup(title);
            }
        }
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    char line[192];
    snprintf(line, sizeof line, "%s wants to swap seats with you.", requester[0] ? requester : "Another player");
    zel_text_item(line);
    // A player seat and a spectator seat get their own wording; a seat outside both ranges gets no
    // position line. With the first spectator seat at 5, seat 6 reads "S2".
    if (requester_seat >= 1 && requester_seat <= room.player_seats) {
        snprintf(line, sizeof line, "They are in P%d; you would move there.", requester_seat);
        zel_text_item(line);
    } else if (is_spectator_seat(room, requester_seat)) {
        snprintf(line, sizeof line, "They are watching from S%d; you would move there and they would take your seat.",
                 requester_seat - room.first_spectator_seat + 1);
        zel_text_item(line);
    }
    if (ImGui::Button("Swap", ImVec2(120, 0))) {
        if (t->answer_swap)
            t->answer_swap(t->user_data, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
        if (t->answer_swap)
            t->answer_swap(t->user_data, 0);
        // GetTime counts seconds, so further requests are turned down for half a minute. Accepting
        // a swap starts no such period.
        room_records.decline_until = ImGui::GetTime() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

static void draw_rom_needed(LauncherModel *model, const LauncherTheme &theme, const LauncherNetplayRoomSummary &room)
{
    const char *title = "Game ROM needed";
    // Once the player can play, the dismissal is forgotten, so the prompt returns if the game
    // becomes unplayable again later.
    if (!room.local_cannot_play)
        room_records.rom_needed_dismissed = false;
    const bool wanted = room.local_cannot_play && !room_records.rom_needed_dismissed;
    if (wanted && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The need ended while the popup was still up, for instance because a usable game was
    // selected.
    if (!wanted) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char *word = model->content_word && *model->content_word ? model->content_word : "ROM";
    const char *game = model->title && *model->title ? model->title : "this game";
    char line[512];
    snprintf(line, sizeof line,
             "Every player runs the match from their own copy of %s. Select your %s so the match can start.", game,
             word);
    wrapped(theme, 11, line, 520);
    // Added only when a file was chosen but not verified; with nothing chosen the first sentence
    // says enough.
    if (model->content_chosen && model->content_status != LAUNCHER_CONTENT_VERIFIED) {
        snprintf(line, sizeof line, "%s is not a recognized copy of %s.", model->content_file_name, game);
        wrapped(theme, 14, line, 520);
    }
    snprintf(line, sizeof line, "Select %s\xE2\x80\xA6", word);
    if (ImGui::Button(line, ImVec2(180, 0))) {
        request_select_game(model);
        // Without this mark the prompt would open again on the next frame, as local_cannot_play
        // holds until a usable game is in place.
        room_records.rom_needed_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Later", ImVec2(120, 0))) {
        room_records.rom_needed_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_lobby_room(LauncherModel *model, const LauncherTheme &theme)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    // Only the first frame in a room rereads the room settings. The mark falls when in_room turns
    // false below or through netplay_room_reset.
    if (!room_records.was_in_room) {
        room_records.was_in_room = true;
        netplay_room_settings_reread();
    }
    draw_netplay_view_combo(model);
    // Polled ahead of the launch, room and member queries below, so whatever it brings in is
    // already visible to them on this frame.
    if (t->poll)
        t->poll(t->user_data);
    netplay_error_text(model, t);
    // Reported on every frame and not only on a change, so a card switched on or off elsewhere in
    // the launcher needs no notification of its own. Readiness below works the same way.
    if (psx_profile(model) && memcard_group(t))
        t->set_local_memcard(t->user_data, local_slot1_card(model) ? 1 : 0);
    if (t->set_local_ready)
        t->set_local_ready(t->user_data, launcher_play_allowed(model));
    // Placed before the room test, so a pending launch is started even on a frame where in_room is
    // already false.
    if (t->launch_pending && t->launch_pending(t->user_data))
        launcher_netplay_start_match(model);
    // Ends the frame before a summary is built. Clearing was_in_room makes the next entry reread
    // the settings; decline_until is left alone, so a running decline period continues.
    if (!in_room(t)) {
        room_records.was_in_room = false;
        room_records.rom_needed_dismissed = false;
        zel_text_item_coloured(theme, 12, leaving_text);
        return;
    }

    LauncherNetplayRoomSummary room;
    launcher_netplay_room_summary(model, t, &room);
    const float width = ImGui::GetContentRegionAvail().x;
    // From a width of 920 the seats and the chat stand side by side: at 1000 the seats get 600,
    // after 380 for the chat and a gap of 20. Below that they are stacked, the seats as tall as
    // their content and the chat 320 high.
    const bool wide = width >= 920;
    if (wide)
        ImGui::BeginChild("lobby_seats", ImVec2(width - 380 - 20, 0));
    else
        ImGui::BeginChild("lobby_seats", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY);
    draw_seats(model, theme, t, room);
    // EndChild is owed whatever BeginChild returned, unlike the tables and popups here, which are
    // ended only when they were begun.
    ImGui::EndChild();
    if (wide)
        ImGui::SameLine(0, 20);
    else
        ImGui::Spacing();
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380 : 0, wide ? 0 : 320));
    draw_side_panel(model, theme, t);
    ImGui::EndChild();

    if (launcher_netplay_state().requests.room_settings)
        draw_lobby_settings_modal(model, theme, room);
    // The popups come after both children have ended, so they belong to the page and do not depend
    // on which layout was chosen.
    draw_swap_request(t, room);
    draw_rom_needed(model, theme, room);
}
