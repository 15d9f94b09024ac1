// The scripted netplay table (fake_netplay.h).
#include "fake_netplay.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "page_kit.h"

namespace
{

// Recovers the fake from the user pointer that each slot receives. Nothing checks the pointer, so
// a caller must hand back the user_data stored in this table.
FakeNetplay &of(void *user)
{
    return *static_cast<FakeNetplay *>(user);
}

// Makes a C string fit for logging and storing. A null becomes the visible text "(null)", since
// building a std::string from a null pointer is undefined, and it also keeps null apart from an
// empty string in the log.
std::string text(const char *s)
{
    return s ? s : "(null)";
}

// Appends one line to calls, which count, count_prefix and last search later. The first word is
// the slot name and arguments follow after single spaces; those searches depend on this shape. No
// lock is taken, so slots must not run on several threads at once.
void log(void *user, std::string line)
{
    of(user).calls.push_back(std::move(line));
}

// Hands out scripted results first in, first out, then the fallback once the script has run dry.
// With results {3, 0} and fallback 0, the first call gives 3 and leaves {0}, the second gives 0,
// and each later one gives 0 until the test queues more.
int take(std::deque<int> &results, int fallback)
{
    if (results.empty())
        return fallback;
    const int r = results.front();
    results.pop_front();
    return r;
}

// Shared body of the indexed getters. T is deduced from both rows and out, so a slot can only be
// wired to a list of its own record type.
template <class T> int fetch(void *user, const char *name, const std::vector<T> &rows, int index, T *out)
{
    // Logged before the checks, so a request outside the list shows up in the log as well.
    log(user, std::string(name) + " " + std::to_string(index));
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // With two rows, indexes 0 and 1 are filled in; index 2 returns 0 and leaves out untouched.
    if (index < 0 || (size_t)index >= rows.size() || !out)
        return 0;
    *out = rows[(size_t)index];
    return 1;
}

void copy(char *out, size_t size, const char *s)
{
    // snprintf cuts the text to fit and ends it with a zero: "abcd" into a 4-byte field is stored
    // as "abc". A null source gives an empty field here, not the "(null)" that text() would write.
    snprintf(out, size, "%s", s ? s : "");
}

} // namespace

// Fills the table with lambdas that capture nothing, as only those convert to plain function
// pointers; all state is therefore reached through user_data. Slots log first, then read or change
// the fake's public fields, so a test can script an answer beforehand and inspect the call
// afterwards.
FakeNetplay::FakeNetplay()
{
    LauncherNetplayProvider &t = table;
    // Ties the table to this very object. A bytewise copy of the table still drives this fake, so
    // the fake must stay alive and at the same address while any table holding this pointer is in
    // use.
    t.user_data = this;
    t.lobby_url = [](void *u) {
        log(u, "lobby_url");
        // Points into the fake's own string, as do the other slots that return c_str(). The
        // pointer stops being valid once that string is changed, here by set_lobby_url, so a
        // caller that needs the text longer must copy it.
        return of(u).url.c_str();
    };
    t.set_lobby_url = [](void *u, const char *url) {
        log(u, "set_lobby_url " + text(url));
        of(u).url = text(url);
    };
    t.connect = [](void *u) {
        log(u, "connect");
        // Without connect_connects the call is only logged and connected keeps its value, which
        // lets a test hold the page in the unconnected state and set the field itself later. The
        // connecting field is not touched either way.
        if (of(u).connect_connects)
            of(u).connected = 1;
    };
    t.is_connected = [](void *u) {
        log(u, "is_connected");
        return of(u).connected;
    };
    // Polling advances nothing; state changes come from other slots or from the test writing to
    // the fields.
    t.poll = [](void *u) { log(u, "poll"); };
    t.set_player_name = [](void *u, const char *name) {
        log(u, "set_player_name " + text(name));
        of(u).player_name = text(name);
    };
    t.refresh_lobbies = [](void *u) { log(u, "refresh_lobbies"); };
    t.lobby_count = [](void *u) {
        log(u, "lobby_count");
        return (int)of(u).lobbies.size();
    };
    t.get_lobby = [](void *u, int i, LauncherNetplayLobbyInfo *out, int) {
        return fetch(u, "get_lobby", of(u).lobbies, i, out);
    };
    t.primary_address = [](void *u, char *out, int size) {
        log(u, "primary_address");
        // An empty primary stands for an address that is not known and gives 0. The size is
        // checked before it is cast, as a negative one would become a huge limit for copy().
        if (of(u).primary.empty() || !out || size <= 0)
            return 0;
        copy(out, (size_t)size, of(u).primary.c_str());
        return 1;
    };
    t.public_address = [](void *u, char *out, int size) {
        log(u, "public_address");
        if (of(u).public_ip.empty() || !out || size <= 0)
            return 0;
        copy(out, (size_t)size, of(u).public_ip.c_str());
        return 1;
    };
    t.create_lobby = [](void *u, const char *name, const char *endpoint, const char *password, const LauncherSettings *,
                        int lan_only, int seats) {
        // The order is name, endpoint, password, lan_only, seats, so a call may read "create_lobby
        // Room (null) pw 0 4". The settings pointer is left out of the line.
        log(u, "create_lobby " + text(name) + " " + text(endpoint) + " " + text(password) + " " +
                   std::to_string(lan_only) + " " + std::to_string(seats));
        const int r = take(of(u).create_results, 0);
        // Zero means success. Any other scripted code is returned with the lobby and host flags
        // left as they were, so a failed attempt does not move the page into a lobby.
        if (r == 0) {
            of(u).in_lobby_value = 1;
            of(u).is_host_value = 1;
        }
        return r;
    };
    t.join_lobby = [](void *u, const char *id, const char *password, const char *bind) {
        log(u, "join_lobby " + text(id) + " " + text(password) + " " + text(bind));
        // Same rule as create_lobby, except that joining leaves is_host_value alone: it is 0 after
        // leave_lobby, but a value set by the test survives the join.
        const int r = take(of(u).join_results, 0);
        if (r == 0)
            of(u).in_lobby_value = 1;
        return r;
    };
    t.leave_lobby = [](void *u) {
        log(u, "leave_lobby");
        of(u).in_lobby_value = 0;
        of(u).is_host_value = 0;
    };
    t.in_lobby = [](void *u) {
        log(u, "in_lobby");
        return of(u).in_lobby_value;
    };
    t.is_host = [](void *u) {
        log(u, "is_host");
        return of(u).is_host_value;
    };
    t.member_count = [](void *u) {
        log(u, "member_count");
        return (int)of(u).members.size();
    };
    t.get_member = [](void *u, int i, LauncherNetplayMember *out, int) {
        return fetch(u, "get_member", of(u).members, i, out);
    };
    t.move_member = [](void *u, int from, int to) {
        log(u, "move_member " + std::to_string(from) + " " + std::to_string(to));
        // Only the result is scripted; the members list keeps its order, so a test that wants to
        // see the move must reorder members itself.
        return take(of(u).move_results, 0);
    };
    t.set_start_option = [](void *u, int flag) { log(u, "set_start_option " + std::to_string(flag)); };
    t.start_match = [](void *u, const LauncherSettings *) {
        log(u, "start_match");
        return take(of(u).start_results, 0);
    };
    t.launch_pending = [](void *u) {
        log(u, "launch_pending");
        return of(u).launch_pending_value;
    };
    t.launch_done = [](void *u) {
        log(u, "launch_done");
        of(u).launch_pending_value = 0;
    };
    t.take_launch = [](void *u, LauncherNetplayLaunch *out) {
        log(u, "take_launch");
        // Gives the same launch on every call while launch.valid is set. Taking it clears neither
        // that flag nor launch_pending_value; the latter is cleared by launch_done.
        if (!of(u).launch.valid || !out)
            return 0;
        *out = of(u).launch;
        return 1;
    };
    t.local_address = [](void *u, int i, LauncherNetplayAddress *out) {
        return fetch(u, "local_address", of(u).addresses, i, out);
    };
    t.kick_member = [](void *u, int seat) { log(u, "kick_member " + std::to_string(seat)); };
    t.error_key = [](void *u) {
        log(u, "error_key");
        return of(u).error_key_text.c_str();
    };
    t.clear_error = [](void *u) {
        log(u, "clear_error");
        // Empties the error key only. The text behind last_error is a separate field and stays.
        of(u).error_key_text.clear();
    };
    t.input_delay = [](void *u) {
        log(u, "input_delay");
        return of(u).input_delay_value;
    };
    t.set_input_delay = [](void *u, int frames) {
        log(u, "set_input_delay " + std::to_string(frames));
        // Stored without any range check, so whatever the page sends is read back by input_delay:
        // a 99 comes back as 99. The rollback and input prediction setters work the same way.
        of(u).input_delay_value = frames;
    };
    t.relay_flag_a = [](void *u) {
        log(u, "relay_flag_a");
        return 0;
    };
    t.room_seats = [](void *u) {
        log(u, "room_seats");
        return of(u).seats_online;
    };
    t.relay_flag_b = [](void *u) {
        log(u, "relay_flag_b");
        return 0;
    };
    t.rollback = [](void *u) {
        log(u, "rollback");
        return of(u).rollback_value;
    };
    t.set_rollback = [](void *u, int on) {
        log(u, "set_rollback " + std::to_string(on));
        of(u).rollback_value = on;
    };
    t.input_prediction = [](void *u) {
        log(u, "input_prediction");
        return of(u).input_prediction_value;
    };
    t.set_input_prediction = [](void *u, int frames) {
        log(u, "set_input_prediction " + std::to_string(frames));
        of(u).input_prediction_value = frames;
    };
    t.multitap_analog = [](void *u) {
        log(u, "multitap_analog");
        return 0;
    };
    t.set_multitap_analog = [](void *u, int on) { log(u, "set_multitap_analog " + std::to_string(on)); };
    t.connecting = [](void *u) {
        log(u, "connecting");
        return of(u).connecting;
    };
    t.lobby_types = [](void *u) {
        log(u, "lobby_types");
        return of(u).lobby_types_value;
    };
    t.lobby_type = [](void *u) {
        log(u, "lobby_type");
        return of(u).lobby_type_value;
    };
    t.set_lobby_type = [](void *u, int type) {
        log(u, "set_lobby_type " + std::to_string(type));
        of(u).lobby_type_value = type;
    };
    t.lobby_mod_count = [](void *u) {
        log(u, "lobby_mod_count");
        return 0;
    };
    t.get_lobby_mod = [](void *u, int i, LauncherNetplayLobbyMod *) {
        log(u, "get_lobby_mod " + std::to_string(i));
        return 0;
    };
    t.start_option_query = [](void *u, int which) {
        log(u, "start_option_query " + std::to_string(which));
        return 0;
    };
    t.request_seat = [](void *u, int seat) {
        log(u, "request_seat " + std::to_string(seat));
        return 0;
    };
    t.request_swap = [](void *u, int seat) {
        log(u, "request_swap " + std::to_string(seat));
        return 0;
    };
    t.incoming_swap = [](void *u, char *, int *) {
        log(u, "incoming_swap");
        return 0;
    };
    t.answer_swap = [](void *u, int swap) { log(u, "answer_swap " + std::to_string(swap)); };
    t.swap_state = [](void *u) {
        log(u, "swap_state");
        return 0;
    };
    t.swap_done = [](void *u) { log(u, "swap_done"); };
    t.spectators_allowed = [](void *u) {
        log(u, "spectators_allowed");
        return of(u).spectators_allowed_value;
    };
    t.set_spectators_allowed = [](void *u, int on) {
        log(u, "set_spectators_allowed " + std::to_string(on));
        of(u).spectators_allowed_value = on;
    };
    t.spectators_on = [](void *u) {
        log(u, "spectators_on");
        // Reads the same field as spectators_allowed, so a change through set_spectators_allowed
        // shows in both at once.
        return of(u).spectators_allowed_value;
    };
    t.spectator_seat_count = [](void *u) {
        log(u, "spectator_seat_count");
        return 0;
    };
    t.first_spectator_seat = [](void *u, int) {
        log(u, "first_spectator_seat");
        // Equals the online seat count: with seats_online at 4, the answer is 4, the index just
        // after seats 0 to 3. The argument is neither used nor logged.
        return of(u).seats_online;
    };
    t.set_local_memcard = [](void *u, int has) { log(u, "set_local_memcard " + std::to_string(has)); };
    t.offer_memcard = [](void *u, int on) { log(u, "offer_memcard " + std::to_string(on)); };
    t.guest_memcards_allowed = [](void *u) {
        log(u, "guest_memcards_allowed");
        return of(u).guest_memcards_value;
    };
    t.set_guest_memcards_allowed = [](void *u, int on) {
        log(u, "set_guest_memcards_allowed " + std::to_string(on));
        of(u).guest_memcards_value = on;
    };
    t.lobby_chat_count = [](void *u) {
        log(u, "lobby_chat_count");
        return (int)of(u).lobby_chat.size();
    };
    t.lobby_chat_line = [](void *u, int i, LauncherNetplayChatLine *out, int) {
        return fetch(u, "lobby_chat_line", of(u).lobby_chat, i, out);
    };
    t.lobby_chat_send = [](void *u, const char *s) {
        log(u, "lobby_chat_send " + text(s));
        // Shares chat_send_results with server_chat_send, so a script is used up in call order
        // across both chats. A sent message is not added to lobby_chat; the test adds the line if
        // it should appear.
        return take(of(u).chat_send_results, 0);
    };
    t.host_spectator_check = [](void *u) {
        log(u, "host_spectator_check");
        return 1;
    };
    t.online_count = [](void *u) {
        log(u, "online_count");
        return (int)of(u).players.size();
    };
    t.get_online_player = [](void *u, int i, LauncherNetplayOnlinePlayer *out, int) {
        return fetch(u, "get_online_player", of(u).players, i, out);
    };
    t.server_chat_count = [](void *u) {
        log(u, "server_chat_count");
        return (int)of(u).server_chat.size();
    };
    t.server_chat_line = [](void *u, int i, LauncherNetplayChatLine *out, int) {
        return fetch(u, "server_chat_line", of(u).server_chat, i, out);
    };
    t.server_chat_send = [](void *u, const char *s) {
        log(u, "server_chat_send " + text(s));
        return take(of(u).chat_send_results, 0);
    };
    t.name_rejected = [](void *u, const char *name) {
        log(u, "name_rejected " + text(name));
        // Matches the whole name, case included. The null check comes before the comparison
        // because a std::string must not be compared with a null pointer; a null name is never
        // rejected.
        for (const std::string &n : of(u).rejected_names)
            if (name && n == name)
                return 1;
        return 0;
    };
    t.sign_in_available = [](void *u) {
        log(u, "sign_in_available");
        return of(u).sign_in_available_value;
    };
    t.sign_in = [](void *u) {
        log(u, "sign_in");
        // Returns a scripted code without changing the sign-in state. Progress after it comes from
        // sign_in_state_value or from the timed steps in sign_in_script.
        return take(of(u).sign_in_results, 0);
    };
    t.sign_in_state = [](void *u) {
        log(u, "sign_in_state");
        return of(u).sign_in_state_now();
    };
    t.account_name = [](void *u) {
        log(u, "account_name");
        return of(u).account.c_str();
    };
    t.account_handle = [](void *u) {
        log(u, "account_handle");
        return of(u).handle.c_str();
    };
    t.sign_in_error = [](void *u) {
        log(u, "sign_in_error");
        return of(u).sign_in_error_text.c_str();
    };
    t.sign_out = [](void *u) {
        log(u, "sign_out");
        of(u).sign_in_state_value = 0;
        // The script has to go too: a step whose time has been reached would otherwise override
        // the 0 just stored, and the account would still look signed in.
        of(u).sign_in_script.clear();
    };
    t.set_account_name = [](void *u, const char *name) {
        log(u, "set_account_name " + text(name));
        // The account changes only when the result is 0, so after a refused rename account_name
        // still gives the old name.
        const int r = take(of(u).account_name_results, 0);
        if (r == 0)
            of(u).account = text(name);
        return r;
    };
    t.report_messages = [](void *u, const char *const *ids, int count, const char *reason, const char *note) {
        std::string line = "report_messages";
        // Joins the ids into one line ahead of the reason and note. Ids m1 and m2 with reason
        // "spam" and a null note log "report_messages m1 m2 spam (null)". A null array logs
        // "(null)" once per counted id, and a count of zero logs none.
        for (int i = 0; i < count; i++)
            line += " " + text(ids ? ids[i] : nullptr);
        log(u, line + " " + text(reason) + " " + text(note));
        return take(of(u).report_results, 0);
    };
    t.set_blocked_accounts = [](void *u, const char *ids) {
        log(u, "set_blocked_accounts " + text(ids));
        of(u).blocked = text(ids);
    };
    t.set_browse_mode = [](void *u, int mode) {
        log(u, "set_browse_mode " + std::to_string(mode));
        of(u).browse_mode = mode;
    };
    t.automatch_available = [](void *u) {
        log(u, "automatch_available");
        return of(u).automatch_available_value;
    };
    t.queue_count = [](void *u) {
        log(u, "queue_count");
        return (int)of(u).queues.size();
    };
    t.get_queue = [](void *u, int i, LauncherNetplayQueue *out, int) {
        return fetch(u, "get_queue", of(u).queues, i, out);
    };
    t.join_queue = [](void *u, const LauncherNetplayQueue *q) {
        log(u, "join_queue " + text(q ? q->id : nullptr));
        const int r = take(of(u).join_queue_results, 0);
        // State 1 is entered only on result 0; leave_queue takes it back to 0. Any further state
        // has to be set by the test.
        if (r == 0)
            of(u).automatch_state_value = 1;
        return r;
    };
    t.leave_queue = [](void *u) {
        log(u, "leave_queue");
        of(u).automatch_state_value = 0;
    };
    t.automatch_state = [](void *u) {
        log(u, "automatch_state");
        return of(u).automatch_state_value;
    };
    t.queue_seconds = [](void *u) {
        log(u, "queue_seconds");
        return 0;
    };
    t.queue_waiting = [](void *u) {
        log(u, "queue_waiting");
        return 0;
    };
    t.get_match_offer = [](void *u, LauncherNetplayMatchOffer *out) {
        log(u, "get_match_offer");
        // The offer stays available until the test clears offer_present, because answer_match only
        // logs the answer.
        if (!of(u).offer_present || !out)
            return 0;
        *out = of(u).offer;
        return 1;
    };
    t.answer_match = [](void *u, int accept) { log(u, "answer_match " + std::to_string(accept)); };
    t.last_error = [](void *u) {
        log(u, "last_error");
        return of(u).last_error_text.c_str();
    };
    t.connection_type_count = [](void *u) {
        log(u, "connection_type_count");
        return 0;
    };
    // The return type is spelled out because a lone return nullptr would be deduced as
    // std::nullptr_t, and the lambda would no longer convert to the slot's pointer type.
    t.connection_type_name = [](void *u, int i) -> const char * {
        log(u, "connection_type_name " + std::to_string(i));
        return nullptr;
    };
    t.connection_type = [](void *u) {
        log(u, "connection_type");
        return 0;
    };
    t.set_connection_type = [](void *u, int i) { log(u, "set_connection_type " + std::to_string(i)); };
    t.seat_count = [](void *u, int lan_only) {
        log(u, "seat_count " + std::to_string(lan_only));
        // LAN and online rooms have separate limits here, whereas room_seats reports the online
        // one whatever lan_only create_lobby was given.
        return lan_only ? of(u).seats_lan : of(u).seats_online;
    };
    t.set_max_players = [](void *u, int players) {
        log(u, "set_max_players " + std::to_string(players));
        // Only answers with the preset result; the seat counts do not follow the requested number.
        return of(u).set_max_players_result;
    };
    t.parse_launch = [](void *u, const char *record, char *, int) {
        log(u, "parse_launch " + text(record));
        return 0;
    };
    t.enable_service = [](void *u, int on) { log(u, "enable_service " + std::to_string(on)); };
    t.match_relay = [](void *u, char *, int) {
        log(u, "match_relay");
        return 0;
    };
    t.set_local_ready = [](void *u, int ready) { log(u, "set_local_ready " + std::to_string(ready)); };
    t.relay_guest_unconnected = [](void *u, int) {
        log(u, "relay_guest_unconnected");
        return 0;
    };
    t.enable_service_b = [](void *u, int on) { log(u, "enable_service_b " + std::to_string(on)); };
}

// Works out the state from the clock on each call, storing nothing, so a test moves sign-in along
// just by advancing time(). Steps need not be sorted. With steps (at 1, state 2) and (at 3, state
// 5), time 0 gives sign_in_state_value, time 2 gives 2 and time 3 gives 5.
int FakeNetplay::sign_in_state_now() const
{
    int state = sign_in_state_value;
    // Lower than any realistic step time, so the first step that is due wins over the starting
    // value.
    double reached = -1e300;
    // Keeps the latest step that is due. Because of the >= test, the later entry in the list wins
    // when two share the same time.
    for (const SignInStep &step : sign_in_script)
        if (step.at <= time() && step.at >= reached) {
            reached = step.at;
            state = step.state;
        }
    return state;
}

// Counts calls to one slot, with or without arguments. The added space stops a name from matching
// a longer one: "lobby_type" does not count "lobby_types" lines.
int FakeNetplay::count(const std::string &name) const
{
    int n = 0;
    for (const std::string &line : calls)
        if (line == name || line.rfind(name + " ", 0) == 0)
            n++;
    return n;
}

// Looser than count: it compares raw beginnings, so "lobby_type" also counts "lobby_types", and
// "set_" counts the setters together. An empty prefix counts the whole log.
int FakeNetplay::count_prefix(const std::string &prefix) const
{
    int n = 0;
    for (const std::string &line : calls)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

std::string FakeNetplay::last(const std::string &name) const
{
    // Walks backwards to find the newest match. The index is tested before it is lowered, so three
    // lines are visited as 2, 1, 0 and an empty log skips the loop without wrapping the unsigned
    // index.
    for (size_t i = calls.size(); i-- > 0;)
        if (calls[i] == name || calls[i].rfind(name + " ", 0) == 0)
            return calls[i];
    return "";
}

LauncherNetplayLobbyInfo FakeNetplay::lobby(const char *id, const char *name, int players, int max_players, int locked,
                                            int latency, const char *region)
{
    // Value-initialised, so fields not set below are zero or empty instead of holding leftovers.
    // The other row builders start the same way.
    LauncherNetplayLobbyInfo row{};
    copy(row.id, sizeof row.id, id);
    copy(row.name, sizeof row.name, name);
    row.players = players;
    row.max_players = max_players;
    row.locked = locked;
    row.latency_ms = latency;
    copy(row.region, sizeof row.region, region);
    return row;
}

LauncherNetplayOnlinePlayer FakeNetplay::player(const char *name, const char *account_id, int is_self,
                                                const char *region)
{
    LauncherNetplayOnlinePlayer row{};
    copy(row.name, sizeof row.name, name);
    copy(row.account_id, sizeof row.account_id, account_id);
    copy(row.region, sizeof row.region, region);
    row.is_self = is_self;
    return row;
}

LauncherNetplayChatLine FakeNetplay::chat(const char *sender, const char *account_id, const char *message, int sequence,
                                          int is_self)
{
    LauncherNetplayChatLine line{};
    copy(line.sender, sizeof line.sender, sender);
    copy(line.account_id, sizeof line.account_id, account_id);
    copy(line.text, sizeof line.text, message);
    // The id is derived from the sequence, 7 giving "m7", so lines need different sequence numbers
    // if a test is to tell them apart by id.
    snprintf(line.message_id, sizeof line.message_id, "m%d", sequence);
    line.sequence = sequence;
    line.is_self = is_self;
    return line;
}

LauncherNetplayAddress FakeNetplay::address(const char *address, const char *label)
{
    LauncherNetplayAddress entry{};
    copy(entry.address, sizeof entry.address, address);
    copy(entry.label, sizeof entry.label, label);
    return entry;
}

// Gives a page fixture model wired to the fake. The model holds the address of fake.table and does
// not own it, so the fake must outlive every use of the provider through the model.
ModelPtr fake_netplay_model(FakeNetplay &fake)
{
    ModelPtr model = page_fixture_model(Fixture::NesCart);
    model->netplay_on = 1;
    model->netplay_provider = &fake.table;
    return model;
}

// The pages' shared state starts empty in every kit.
static const bool state_reset_hooked = [] {
    // Runs during static initialisation, since the bool exists only to trigger this call. The
    // order between source files is not fixed at that point, so add_reset must not rely on a
    // global elsewhere having been constructed already.
    PageKit::add_reset(launcher_netplay_state_reset);
    return true;
}();
