// The lobby room and what hangs off it: error keys and the negotiated
// start, the room summary and seat rows, the room bar with its match
// settings, the Player Name and Automatch modals. All of it runs on the UI
// thread and reaches the host only through its netplay table.
#pragma once

#include <cstddef>

#include "launcher_model.h"

// ---------------------------------------------------------------------------
// Error keys

// Where a key's text goes.
enum NetplayErrorTarget {
    NETPLAY_ERROR_STATUS,      // the text into the lobby status
    NETPLAY_ERROR_RELAY,       // netplay_start_refusal_text into the lobby status
    NETPLAY_ERROR_COOLDOWN,    // "Matchmaking: %s" with the provider's last error
    NETPLAY_ERROR_PLAYER_NAME, // the Player Name modal opens with the text
    NETPLAY_ERROR_LOBBY_NAME,  // the Host Lobby form opens with the text
};

struct NetplayErrorKey {
    const char *key;
    NetplayErrorTarget target;
    const char *text; // null for the relay keys
};

// Every key the launcher knows; any other key is shown as "Lobby error: %s".
extern const NetplayErrorKey netplay_error_keys[];
extern const int netplay_error_key_count;

// The text of one of the four relay keys (null for any other key).
const char *netplay_start_refusal_text(const char *key, int guest_unconnected);
// The status line of a key that is neither name key: last_error (may be
// null) fills "cooldown", guest_unconnected picks the "relay_unavailable"
// text. The key is copied as text, never used as a format.
void netplay_error_status_line(const char *key, const char *last_error, int guest_unconnected, char *out,
                               size_t size);
// Takes one pending error key from the table and shows it.
void netplay_error_text(LauncherModel *model, LauncherNetplayProvider *table);

// The negotiated start: checks the player may play, applies the lobby's
// mods, copies the launch record into the settings block and ends the run
// with PLAY; a refusal is one status line and acknowledges the record.
void launcher_netplay_start_match(LauncherModel *model);

// ---------------------------------------------------------------------------
// Match settings

enum {
    NETPLAY_DELAY_MIN = 2,
    NETPLAY_DELAY_MAX = 20,
    NETPLAY_PREDICTION_MIN = 2,
    NETPLAY_PREDICTION_MAX = 16,
};
int netplay_clamp_input_delay(int frames);
int netplay_clamp_input_prediction(int frames);
// The host's automatic input delay D from the highest peer latency (ms).
int netplay_auto_input_delay(int rtt_ms, int rollback);
// The automatic input prediction P for a delay D (rollback only).
int netplay_auto_input_prediction(int delay);

// ---------------------------------------------------------------------------
// Lobby room

#include <string>

#include "netplay_table.h"

// Seat numbers are 1-based: player seats 1..player_seats, spectator seats
// first_spectator_seat.. (at most 4). The spectator seats come from three
// slots of the table: spectators_on (are there any), spectator_seat_count
// and first_spectator_seat.
enum { NETPLAY_ROOM_PLAYER_SEATS = 8, NETPLAY_ROOM_SPECTATOR_SEATS = 4 };

struct LauncherNetplayRoomSummary {
    int is_host;
    int member_count;
    int player_seats;         // 2..8
    int spectator_seats;      // 0..4
    int first_spectator_seat; // seat number of S1
    LauncherNetplayMember players[NETPLAY_ROOM_PLAYER_SEATS];
    uint8_t player_taken[NETPLAY_ROOM_PLAYER_SEATS];
    LauncherNetplayMember spectators[NETPLAY_ROOM_SPECTATOR_SEATS];
    uint8_t spectator_taken[NETPLAY_ROOM_SPECTATOR_SEATS];
    int seated;
    int not_ready;
    char not_ready_names[160];
    int need_files;
    char need_files_text[256];
    int local_files;
    char local_file_names[160];
    int local_cannot_play;
    int linked; // two linked consoles, 2 players each
    int local_seat;       // 0 when the local player has no seat
    int peer_latency_max; // highest latency of the other members (0: none)
};

void launcher_netplay_room_summary(LauncherModel *model, LauncherNetplayProvider *table,
                                   LauncherNetplayRoomSummary *out);
// ", "-joined display names of a ";"-separated "package/item" list.
std::string launcher_mod_list_display_names(const LauncherModel *model, const char *list);
// One dropped seat: payload of the drag (the seat number, 4 bytes) onto
// to_seat. Any other payload size is ignored.
void netplay_room_drop(LauncherModel *model, LauncherNetplayProvider *table, const LauncherNetplayRoomSummary &room,
                       const void *payload, int payload_size, int to_seat);
// The room's process-wide records (Game ROM needed dismissal, swap decline
// window, settings read once) are cleared.
void netplay_room_reset(void);
// Leaving the room: the lobby list's state is cleared and the table told.
void netplay_room_leave(LauncherModel *model);
// The Lobby Settings modal (drawn by the room while its request is set).
void draw_lobby_settings_modal(LauncherModel *model, const LauncherTheme &theme,
                               const LauncherNetplayRoomSummary &room);
// The host's PLAY of the room bar.
void netplay_room_start(LauncherModel *model, LauncherNetplayProvider *table, const LauncherNetplayRoomSummary &room);
// The first reason PLAY is disabled for the host, null when it may start.
const char *netplay_room_play_blocked(const LauncherNetplayRoomSummary &room);
// Clears the host's settings-read flag (entering the room, Settings).
void netplay_room_settings_reread(void);
