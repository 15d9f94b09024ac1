// The records the host's netplay table (LauncherNetplayProvider) exchanges
// with the netplay pages, and the pages' shared state. Every record is
// zeroed by the caller before a slot fills it; texts are NUL-terminated
// within their field. The layouts are the table's contract with the host,
// so each is pinned below.
//
// The model keeps part of the pages' state (lobby_status, lobby_connecting,
// netplay_selection = the selected lobby row, netplay_room_seats, and the
// form texts netplay_lobby_name, netplay_host_port, netplay_status = the
// advertised address, netplay_address / netplay_join_port = the Join Direct
// host and port); the rest lives in the process-wide LauncherNetplayState.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher_ui.h"

// One lobby row of the lobby list (get_lobby).
struct LauncherNetplayLobbyInfo {
    char id[40]; // a LAN / Direct IP lobby: "lan:" and its endpoint
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t locked;     // a password is needed
    int32_t latency_ms; // negative: not measured
    int32_t lobby_type; // 1: two linked consoles
    char region[4];     // two letters
    int32_t spectators_allowed;
    int32_t spectator_seats;
    int32_t spectators_present;
    int32_t latency_estimate;
};
static_assert(sizeof(LauncherNetplayLobbyInfo) == 240);
static_assert(offsetof(LauncherNetplayLobbyInfo, name) == 40);
static_assert(offsetof(LauncherNetplayLobbyInfo, players) == 200);
static_assert(offsetof(LauncherNetplayLobbyInfo, locked) == 208);
static_assert(offsetof(LauncherNetplayLobbyInfo, region) == 220);
static_assert(offsetof(LauncherNetplayLobbyInfo, latency_estimate) == 236);

// One member of the current lobby (get_member).
struct LauncherNetplayMember {
    int32_t seat; // player seats first, then spectator seats
    char name[64];
    char account_id[40];
    int32_t ready; // has a verified copy of the game
    int32_t host;
    int32_t latency_ms; // negative: not measured
    int32_t is_self;
    int32_t bios_info; // disc consoles
    int32_t bios_dump;
    int32_t bios_open;
    int32_t spectator;
    int32_t card_capable; // psx memory cards
    int32_t card_slot1;
    int32_t card_offered;
    int32_t reserved;
    int32_t mods_used;
    int32_t mods_missing;
    int32_t mod_files_missing;
    char mod_files[256]; // ";"-joined "package/item" entries to select
};
static_assert(sizeof(LauncherNetplayMember) == 424);
static_assert(offsetof(LauncherNetplayMember, account_id) == 68);
static_assert(offsetof(LauncherNetplayMember, ready) == 108);
static_assert(offsetof(LauncherNetplayMember, spectator) == 136);
static_assert(offsetof(LauncherNetplayMember, card_offered) == 148);
static_assert(offsetof(LauncherNetplayMember, mods_used) == 156);
static_assert(offsetof(LauncherNetplayMember, mod_files) == 168);

// One entry of the local address list (local_address).
struct LauncherNetplayAddress {
    char address[64];
    char label[64]; // interface or network name
};
static_assert(sizeof(LauncherNetplayAddress) == 128);

// One line of the server chat or a lobby chat.
struct LauncherNetplayChatLine {
    char sender[64];
    char message_id[40]; // what a report names
    char account_id[40]; // of the sender
    char text[256];      // UTF-8
    int32_t is_self;
    int32_t system;
    int32_t sequence; // changes when a line arrives
};
static_assert(sizeof(LauncherNetplayChatLine) == 412);
static_assert(offsetof(LauncherNetplayChatLine, account_id) == 104);
static_assert(offsetof(LauncherNetplayChatLine, text) == 144);
static_assert(offsetof(LauncherNetplayChatLine, is_self) == 400);

// One row of the players-online panel (get_online_player).
struct LauncherNetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char region[4];
    char lobby_name[64]; // the lobby the player is in
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
};
static_assert(sizeof(LauncherNetplayOnlinePlayer) == 184);
static_assert(offsetof(LauncherNetplayOnlinePlayer, region) == 104);
static_assert(offsetof(LauncherNetplayOnlinePlayer, in_lobby) == 172);

// One automatch queue (get_queue); a zeroed record is the server's default.
struct LauncherNetplayQueue {
    char id[48];
    char label[64]; // shown instead of the id when not empty
    char description[128];
    char release[56]; // shown as "Release %s"
};
static_assert(sizeof(LauncherNetplayQueue) == 296);

// The match the automatch queue offers (get_match_offer).
struct LauncherNetplayMatchOffer {
    char opponent[64];
    char handle[64];
    char region[4];
    char queue[64];
    int32_t latency_ms; // negative: no estimate
    int32_t seconds_left;
};
static_assert(sizeof(LauncherNetplayMatchOffer) == 204);

static_assert(sizeof(LauncherNetplayLaunch) == 248);
static_assert(offsetof(LauncherNetplayLaunch, session) == 12);

// One mod of the current lobby (get_lobby_mod, declared with the table).
static_assert(sizeof(LauncherNetplayLobbyMod) == 740);
static_assert(offsetof(LauncherNetplayLobbyMod, detail) == 96);
static_assert(offsetof(LauncherNetplayLobbyMod, enabled) == 224);
static_assert(offsetof(LauncherNetplayLobbyMod, features) == 228);

// How the lobby room reads the table where the records leave it open:
// - Seat numbers (member seat, move_member, request_seat, request_swap,
//   kick_member, incoming_swap) are 1-based: player seats 1..room_seats,
//   then spectator seats. The spectator seats are three slots:
//   spectators_on (any at all), spectator_seat_count (at most 4 are used)
//   and first_spectator_seat(0), the number of S1; below 1 means none.
// - relay_flag_a: the match goes through the lobby server's relay;
//   relay_flag_b: the host carries the match for its guests. The launcher
//   only reads them into the match settings (both clear in a LAN room).
// - The four relay keys of the start refusals are ice_not_connected,
//   host_relay_unproven, host_relay_spectators and relay_unavailable.
// - The psx memory-card group is four slots: set_local_memcard (whether
//   the local slot-1 card is on), offer_memcard, the optional
//   guest_memcards_allowed query and set_guest_memcards_allowed; the group
//   counts as present when the first two are.

// The three slots of one chat (server or lobby) as the chat panel takes them.
struct LauncherNetplayChatOps {
    void *user_data;
    int (*count)(void *user);
    int (*line)(void *user, int index, LauncherNetplayChatLine *out, int reserved); // non-zero: present
    int (*send)(void *user, const char *text);                                      // 0: sent
};

// ---------------------------------------------------------------------------
// The pages' shared state (UI thread only).

enum { LAUNCHER_NETPLAY_ADDRESSES = 8 };

// One byte per netplay modal: set opens it (the frame draws it), the modal
// clears it when it closes.
struct LauncherNetplayRequests {
    uint8_t host_lobby;
    uint8_t network_settings;
    uint8_t join_lobby;
    uint8_t moderation;
    uint8_t report;
    uint8_t join_direct;
    uint8_t automatch;
    uint8_t room_settings;
    uint8_t match_found_seen; // the Match found modal was opened
};

// The Player Name modal.
struct LauncherNetplayNameEdit {
    uint8_t open;
    uint8_t asked; // the lobby list asked once this run
    char error[128];
    char buffer[64];
};

// The parts of the Host Lobby form the model does not hold.
struct LauncherNetplayHostForm {
    char password[64];
    char preferred_address[64];
    uint8_t lan_only;
    uint8_t rollback;
    int32_t max_players;
    char name_error[128];
};

// Room settings of the current lobby.
struct LauncherNetplayMatchSettings {
    int32_t input_delay; // 2..20
    uint8_t manual_delay;
    int32_t input_prediction; // 2..16
    uint8_t manual_prediction;
    uint8_t rollback;
    char public_address[64];
    char match_relay[200];
    int32_t relay_flag_a, relay_flag_b; // server relay, host relay
    uint8_t public_address_fetched;
};

// One chat panel's edit state.
struct LauncherNetplayChatEdit {
    char buffer[256];
    int32_t last_sequence;
    uint8_t refocus;
};

struct LauncherNetplayReportForm {
    char message_id[40];
    char name[64];
    int32_t reason; // 0..6
    char note[512];
    char error[160];
};

struct LauncherNetplayState {
    int32_t mode; // 0 not chosen, 1 LAN / Direct IP, 2 online
    LauncherNetplayNameEdit name_edit;
    LauncherNetplayRequests requests;
    uint8_t in_lan_room;
    char lan_host_endpoint[96];
    int32_t address_count;
    LauncherNetplayAddress addresses[LAUNCHER_NETPLAY_ADDRESSES];
    LauncherNetplayHostForm host_form;
    char lobby_url[256];
    LauncherNetplayMatchSettings match_settings;
    LauncherNetplayReportForm report_form;
    LauncherNetplayChatEdit server_chat, lobby_chat;
    char join_password[64]; // the Join Lobby modal
    char join_direct_password[64];
};

// The one state of the process; launcher_netplay_state_reset zeroes it
// (tests).
LauncherNetplayState &launcher_netplay_state(void);
void launcher_netplay_state_reset(void);

// The table when netplay is usable (a model, netplay enabled, a table),
// else null. Every netplay operation starts here.
inline LauncherNetplayProvider *launcher_netplay_table(const LauncherModel *model)
{
    return model && model->netplay_on ? model->netplay_provider : nullptr;
}

// A text into a field, cut whole between code points ("" for null).
void netplay_copy(char *out, size_t size, const char *text);
// The one status line of the netplay screens (160 chars, cut to fit).
void launcher_netplay_status(LauncherModel *model, const char *text);
#define NETPLAY_CONNECTING "Connecting to lobby server\xE2\x80\xA6"
// A text in a theme colour, wrapped at wrap pixels from the cursor (0: at
// the region's edge), as an item the page tests see. Remote texts go
// through here or "%s", never as a format.
void netplay_wrapped(const LauncherTheme &theme, int colour, const char *text, float wrap);
// The pages' file-scope records (wait stamps, read-once flags), cleared by
// launcher_netplay_state_reset.
void netplay_signin_reset(void);
void netplay_lobby_reset(void);
void netplay_host_reset(void);

// ---------------------------------------------------------------------------
// Provider access, sign-in and identity

// The name other players see: the signed-in account's name when it has
// one, else the stored player name. Never null.
const char *launcher_netplay_display_name(const LauncherModel *model);
// Opens the Player Name modal over the display name.
void launcher_netplay_begin_name_edit(LauncherModel *model);
void launcher_netplay_connect(LauncherModel *model);
// A null or zeroed queue joins the server's default queue.
void launcher_netplay_automatch_join(LauncherModel *model, const LauncherNetplayQueue *queue);
// Rebuilds the local address list (at most 8, no duplicates) and the
// advertised address ("Unavailable" when the list is empty).
void launcher_netplay_refresh_local_addresses(LauncherModel *model);
void draw_sign_in_page(LauncherModel *model, const LauncherTheme &theme);
void draw_identity_page(LauncherModel *model, const LauncherTheme &theme);

// The network settings file: the lobby list reads it once into the lobby
// URL, the advertised and preferred address and the Host Lobby port; the
// modals write those back.
void launcher_netplay_load_network_settings(LauncherModel *model);
void launcher_netplay_save_network_settings(LauncherModel *model);

// ---------------------------------------------------------------------------
// Lobby screens and Host Lobby (the page and modal draw functions are in
// shell_seams.h, where the frame finds them)

// Joins the lobby list's selected row (a locked row opens Join Lobby).
void launcher_netplay_join_selected(LauncherModel *model);
// The region's flag (two ASCII letters) or "[XY]", then the same line.
void draw_region_flag(const LauncherTheme &theme, const char *region);
// "Your display": the display-size combo the chooser, the lobby list and the
// room begin with when the host gave more than one size.
void draw_netplay_view_combo(LauncherModel *model);

// Modal helpers: a request byte opens the modal and, cleared, closes it.
bool netplay_begin_modal(const char *name, uint8_t &request, float width);
void netplay_center_next_window(void);
// Digits only whose value is 1..65535.
bool netplay_port_text_valid(const char *text);
// InputText character filter: digits only.
int netplay_digits_filter(ImGuiInputTextCallbackData *data);
