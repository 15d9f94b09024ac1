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
