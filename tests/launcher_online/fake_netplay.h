// A scripted netplay table for the netplay pages' tests. Every slot of
// `table` is filled and answers from the fields below; a test nulls the
// slots it wants absent. Every call is logged in `calls` as the slot name
// and its arguments, blank-separated ("join_lobby lan:10.0.0.2:7777 pw
// 0.0.0.0:7778"). Results of requests come from a queue per slot, else
// from the slot's default. Nothing here touches the network.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "netplay_table.h"
#include "page_kit.h"

struct FakeNetplay {
    LauncherNetplayProvider table{};
    std::vector<std::string> calls;

    // The clock (seconds) scripted sign-in steps run on: `now` unless a
    // test injects another.
    double now = 0;
    std::function<double()> clock;
    double time() const
    {
        return clock ? clock() : now;
    }

    // Lobby server
    std::string url;
    int connected = 0;        // is_connected
    int connecting = 0;       // a connection attempt runs
    int connect_connects = 0; // connect() sets connected at once
    std::vector<LauncherNetplayLobbyInfo> lobbies;
    std::vector<LauncherNetplayOnlinePlayer> players;
    std::vector<LauncherNetplayChatLine> server_chat, lobby_chat;
    std::string blocked; // last set_blocked_accounts
    int browse_mode = 0;
    std::vector<std::string> rejected_names; // name_rejected answers 1
    std::string error_key_text, last_error_text;

    // This machine
    std::vector<LauncherNetplayAddress> addresses; // local_address 0..
    std::string primary;                           // "": primary_address answers 0
    std::string public_ip;

    // Sign-in: `sign_in_state_value` unless a script step's time was reached.
    int sign_in_available_value = 1;
    int sign_in_state_value = 0;
    struct SignInStep {
        double at;
        int state;
    };
    std::vector<SignInStep> sign_in_script;
    std::string account, handle, sign_in_error_text;

    // Lobby
    int in_lobby_value = 0, is_host_value = 0;
    std::vector<LauncherNetplayMember> members;
    int lobby_types_value = 0, lobby_type_value = 0;
    int seats_lan = 2, seats_online = 2; // seat_count
    int set_max_players_result = -1;
    int spectators_allowed_value = 0;
    int guest_memcards_value = 1;
    int input_delay_value = 2, input_prediction_value = 2, rollback_value = 0;
    std::string player_name;

    // Automatch
    int automatch_available_value = 0, automatch_state_value = 0;
    std::vector<LauncherNetplayQueue> queues;
    LauncherNetplayMatchOffer offer{};
    int offer_present = 0;

    // Launch
    int launch_pending_value = 0;
    LauncherNetplayLaunch launch{};

    // Results of requests, taken front first; empty: the default.
    std::deque<int> join_results, create_results, sign_in_results, chat_send_results, report_results,
        join_queue_results, account_name_results, move_results, start_results;

    FakeNetplay();
    FakeNetplay(const FakeNetplay &) = delete;
    FakeNetplay &operator=(const FakeNetplay &) = delete;

    int sign_in_state_now() const;
    // Calls whose log line is name or starts with name and a blank.
    int count(const std::string &name) const;
    // Calls whose log line starts with prefix.
    int count_prefix(const std::string &prefix) const;
    // The last such call's log line, "" when none.
    std::string last(const std::string &name) const;

    // Record builders.
    static LauncherNetplayLobbyInfo lobby(const char *id, const char *name, int players = 1, int max_players = 2,
                                          int locked = 0, int latency = 40, const char *region = "");
    static LauncherNetplayOnlinePlayer player(const char *name, const char *account_id, int is_self = 0,
                                              const char *region = "");
    static LauncherNetplayChatLine chat(const char *sender, const char *account_id, const char *text, int sequence,
                                        int is_self = 0);
    static LauncherNetplayAddress address(const char *address, const char *label);
};

// A model on the NES host whose netplay is on over the fake's table.
ModelPtr fake_netplay_model(FakeNetplay &fake);
