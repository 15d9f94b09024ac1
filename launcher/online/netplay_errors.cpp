// Error keys of the netplay table and the negotiated start. Keys come from
// the network: they are copied as text and never used as a format.
#include <cstdio>
#include <cstring>

#include "launcher_pages.h"
#include "shell_seams.h"
#include "netplay_room.h"
#include "netplay_table.h"

// Turns error keys reported by the netplay table into something the player can see, and hands a
// finished launch record over to the launcher. netplay_error_text polls for a pending key and
// routes it by its target: a rejected name reopens the form it was typed in, while other keys
// become one line in the lobby status. launcher_netplay_start_match takes a launch from the table,
// checks the selected game, applies the lobby's mods, and then stores the record and requests
// play. Its refusals use the same status line, so a later message replaces an earlier one.
const NetplayErrorKey netplay_error_keys[] = {
    {"name_rejected", NETPLAY_ERROR_PLAYER_NAME, "That name can't be used. Please pick another one."},
    {"lobby_name_rejected", NETPLAY_ERROR_LOBBY_NAME, "That lobby name can't be used. Please rename the lobby."},
    {"password_invalid", NETPLAY_ERROR_STATUS,
     "That password can't be used. Use a shorter one without control characters."},
    {"need_players", NETPLAY_ERROR_STATUS, "Need two players before starting."},
    {"missing_endpoints", NETPLAY_ERROR_STATUS,
     "Peer connection info missing \xe2\x80\x94 have guests rejoin, then retry Play."},
    {"ice_not_connected", NETPLAY_ERROR_RELAY, nullptr},
    {"host_relay_unproven", NETPLAY_ERROR_RELAY, nullptr},
    {"host_relay_spectators", NETPLAY_ERROR_RELAY, nullptr},
    {"relay_unavailable", NETPLAY_ERROR_RELAY, nullptr},
    {"host_slot_fixed", NETPLAY_ERROR_STATUS, "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", NETPLAY_ERROR_STATUS, "Only the host can start the match."},
    {"not_all_ready", NETPLAY_ERROR_STATUS,
     "Lobby server is outdated (ready gate). Retry Play, or redeploy vantry-net-server main."},
    {"connect_timeout_ice", NETPLAY_ERROR_STATUS,
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan", NETPLAY_ERROR_STATUS,
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", NETPLAY_ERROR_STATUS, "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", NETPLAY_ERROR_STATUS,
     "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", NETPLAY_ERROR_STATUS, "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", NETPLAY_ERROR_STATUS,
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", NETPLAY_ERROR_STATUS, "Game version does not match the lobby."},
    {"game_mismatch", NETPLAY_ERROR_STATUS, "This lobby is for a different game."},
    {"peer_needs_mods", NETPLAY_ERROR_STATUS,
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", NETPLAY_ERROR_STATUS, "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", NETPLAY_ERROR_STATUS, "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files", NETPLAY_ERROR_STATUS,
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", NETPLAY_ERROR_STATUS,
     "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", NETPLAY_ERROR_STATUS,
     "Too many mods installed to announce to the lobby. Remove some and try again."},
    {"cooldown", NETPLAY_ERROR_COOLDOWN, nullptr},
};
// Taken from the array itself, so a new row needs no second change here.
const int netplay_error_key_count = (int)(sizeof netplay_error_keys / sizeof netplay_error_keys[0]);

// An exact, case-sensitive match over the rows. The key must not be null; callers test for that
// first. A null result means the key is unknown, which they handle as an ordinary case.
static const NetplayErrorKey *find_key(const char *key)
{
    for (int i = 0; i < netplay_error_key_count; ++i)
        if (strcmp(netplay_error_keys[i].key, key) == 0)
            return &netplay_error_keys[i];
    return nullptr;
}

// Returns null for a null key and for keys that are not about the host connection. The second
// argument matters for "relay_unavailable" alone: nonzero blames a guest with no connection yet,
// zero points to the port or the public endpoint.
const char *netplay_start_refusal_text(const char *key, int guest_unconnected)
{
    if (!key)
        return nullptr;
    if (strcmp(key, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by "
               "the host.";
    if (strcmp(key, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to "
               "show connected, then press Play again.";
    if (strcmp(key, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    if (strcmp(key, "relay_unavailable") == 0)
        return guest_unconnected
                   ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat "
                     "to show connected and remove any spectators."
                   : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                     "found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}

void netplay_error_status_line(const char *key, const char *last_error, int guest_unconnected, char *out,
                               size_t size)
{
    if (!out || size == 0)
        return;
    char line[512];
    const NetplayErrorKey *known = key ? find_key(key) : nullptr;
    // An unknown key is shown as it came, so "foo" reads "Lobby error: foo". A null key also lands
    // here.
    if (!known) {
        snprintf(line, sizeof line, "Lobby error: %s", zel_text_or_empty(key));
    } else if (known->target == NETPLAY_ERROR_RELAY) {
        // Rows with this target carry no text of their own. Each such key needs a branch in
        // netplay_start_refusal_text, or a null pointer would reach the format.
        snprintf(line, sizeof line, "%s", netplay_start_refusal_text(key, guest_unconnected));
    } else if (known->target == NETPLAY_ERROR_COOLDOWN) {
        // The table's own message is preferred, and the fixed wording stands in when it is null or
        // empty.
        snprintf(line, sizeof line, "Matchmaking: %s",
                 last_error && *last_error ? last_error : "Cooldown For Declining");
    } else {
        snprintf(line, sizeof line, "%s", known->text);
    }
    zel_utf8_copy(out, size, line);
}

void netplay_error_text(LauncherModel *model, LauncherNetplayProvider *table)
{
    if (!model || !table || !table->error_key)
        return;
    const char *pending = table->error_key(table->user_data);
    if (!pending || !*pending)
        return;
    // Copied before any further call into the table, because the string belongs to the table and
    // later callbacks might change it. Keys longer than 255 bytes are cut.
    char key[256];
    snprintf(key, sizeof key, "%s", pending);
    LauncherNetplayState &np = launcher_netplay_state();
    const NetplayErrorKey *known = find_key(key);
    if (known && known->target == NETPLAY_ERROR_PLAYER_NAME) {
        // The refused name is wiped from both the settings and the model, so neither copy keeps
        // it, and the name editor is opened with the reason shown.
        model->settings.player_name[0] = 0;
        model->netplay_player_name[0] = 0;
        netplay_copy(np.name_edit.error, sizeof np.name_edit.error, known->text);
        np.name_edit.open = 1;
        np.name_edit.asked = 1;
    } else if (known && known->target == NETPLAY_ERROR_LOBBY_NAME) {
        // Asks for the host form again with the reason set for its name; the form's other fields
        // are not touched here.
        np.requests.host_lobby = 1;
        netplay_copy(np.host_form.name_error, sizeof np.host_form.name_error, known->text);
    } else {
        // The two extra callbacks are optional and are asked only for the target whose text uses
        // the answer. For other keys the defaults are passed on and ignored.
        const char *last = nullptr;
        if (known && known->target == NETPLAY_ERROR_COOLDOWN && table->last_error)
            last = table->last_error(table->user_data);
        const int unconnected = known && known->target == NETPLAY_ERROR_RELAY && table->relay_guest_unconnected
                                    ? table->relay_guest_unconnected(table->user_data, 0) != 0
                                    : 0;
        netplay_error_status_line(key, last, unconnected, model->lobby_status, sizeof model->lobby_status);
    }
    // Reached from each branch above. A key left pending would be handled again on the next call,
    // which for a refused player name means wiping the name and reopening the editor each time.
    if (table->clear_error)
        table->clear_error(table->user_data);
}

void launcher_netplay_start_match(LauncherModel *model)
{
    if (!model || !model->netplay_on || !model->netplay_provider)
        return;
    LauncherNetplayProvider *table = model->netplay_provider;
    if (!table->take_launch)
        return;
    LauncherNetplayLaunch launch;
    memset(&launch, 0, sizeof launch);
    // A launch counts only if the call succeeds and the record's first byte is nonzero. Clearing
    // the record beforehand makes one the table did not fill read as no launch.
    if (!table->take_launch(table->user_data, &launch) || reinterpret_cast<const uint8_t *>(&launch)[0] == 0)
        return;

    char line[512];
    // The record has already been taken from the table at this point, so a refusal has to tell the
    // table that the launch is over as well as tell the player.
    if (!launcher_play_allowed(model)) {
        const char *noun = model->content_word && *model->content_word ? model->content_word : "ROM";
        fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        snprintf(line, sizeof line, "Cannot start: select your %s first.", noun);
        zel_utf8_copy(model->lobby_status, sizeof model->lobby_status, line);
        if (table->launch_done)
            table->launch_done(table->user_data);
        return;
    }
    // Comes after the game check because it needs the path of the selected game, and before the
    // play request so that the match starts with the lobby's mods. Zero means failure.
    if (launcher_mods_apply_lobby(model->mod_provider, launcher_rom_path(model)) == 0) {
        // Runs before the status line is built, because that line quotes mods_status.
        launcher_mod_report_error(model);
        snprintf(line, sizeof line, "Cannot start: %s", model->mods_status);
        zel_utf8_copy(model->lobby_status, sizeof model->lobby_status, line);
        return;
    }
    // The copy below is a plain byte copy; if one of the two types changes size, the build stops
    // here instead of the copy running over or leaving part out.
    static_assert(sizeof model->settings.netplay_match == sizeof launch, "the launch record is carried whole");
    memcpy(&model->settings.netplay_match, &launch, sizeof launch);
    if (table->launch_done)
        table->launch_done(table->user_data);
    // Set last, once the record is in the settings. The early returns above leave the action as it
    // was, so a refused launch does not request play.
    model->action = LAUNCHER_ACTION_PLAY;
}
