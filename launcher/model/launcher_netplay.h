// The host's netplay function table. Every slot is optional (null: not
// supported) and takes user_data first. Request slots answer 0 for success,
// query slots non-zero for yes; returned texts are copied at once and never
// freed by the launcher. Records the netplay pages exchange with the table
// are declared here and defined with those pages.
#pragma once

#include "launcher_model.h"

// Incomplete types are enough here because the table only passes these records by pointer. Code
// that creates one, reads its fields or takes its size needs the full definition first.
struct LauncherNetplayLobbyInfo;
struct LauncherNetplayMember;
struct LauncherNetplayLobbyMod;
struct LauncherNetplayChatLine;
struct LauncherNetplayOnlinePlayer;
struct LauncherNetplayServerChatLine;
struct LauncherNetplayQueue;
struct LauncherNetplayMatchOffer;

// One local address offered for hosting (128 bytes).
struct LauncherNetplayAddress {
    // Each text has a fixed 64-byte buffer, so a null-terminated string can hold at most 63
    // characters.
    char address[64];
    char label[64];
};
// Two char arrays need no padding, so 64 + 64 gives exactly 128. local_address receives only a
// pointer and no size, so both sides must agree on this layout at build time.
static_assert(sizeof(LauncherNetplayAddress) == 128, "address entry layout");
// sizeof needs the complete type, so the launch record must be defined before this point.
// take_launch passes no size either, which makes 248 bytes part of the contract.
static_assert(sizeof(LauncherNetplayLaunch) == 248, "launch record layout");

// Slots are found by position, and the table carries no size or version field. With 8-byte
// pointers, user_data is at offset 0, lobby_url at 8 and set_lobby_url at 16, so inserting,
// removing or reordering a member shifts all later slots, and host and launcher must be rebuilt
// together. A zero-initialised table supports nothing. Test a slot for null before calling it, and
// don't treat a missing request slot as the 0 that means success.
struct LauncherNetplayProvider {
    void *user_data;
    const char *(*lobby_url)(void *user);
    void (*set_lobby_url)(void *user, const char *url);
    // Returns nothing, so the caller can't learn the outcome from the call itself and has to ask a
    // query slot such as is_connected.
    void (*connect)(void *user);
    int (*is_connected)(void *user);
    void (*poll)(void *user);
    void (*set_player_name)(void *user, const char *name);
    void (*refresh_lobbies)(void *user);
    int (*lobby_count)(void *user);
    int (*get_lobby)(void *user, int index, LauncherNetplayLobbyInfo *out, int reserved);
    // The buffer belongs to the caller, and size is the only limit the host gets for its write.
    int (*primary_address)(void *user, char *out, int size);
    int (*public_address)(void *user, char *out, int size);
    // name, endpoint and password share one type, as do lan_only and seats, so swapped arguments
    // still compile.
    int (*create_lobby)(void *user, const char *name, const char *endpoint, const char *password,
                        const LauncherSettings *settings, int lan_only, int seats);
    // The password is the second text here but the third in create_lobby.
    int (*join_lobby)(void *user, const char *lobby, const char *password, const char *bind_address);
    void (*leave_lobby)(void *user);
    int (*in_lobby)(void *user);
    int (*is_host)(void *user);
    int (*member_count)(void *user);
    int (*get_member)(void *user, int index, LauncherNetplayMember *out, int reserved);
    int (*move_member)(void *user, int from_seat, int to_seat);
    void (*set_start_option)(void *user, int flag);
    // As a request slot it answers 0 on success, so a plain if on the result takes the failure
    // branch, the reverse of is_connected.
    int (*start_match)(void *user, const LauncherSettings *settings);
    int (*launch_pending)(void *user);
    void (*launch_done)(void *user);
    int (*take_launch)(void *user, LauncherNetplayLaunch *out);
    int (*local_address)(void *user, int index, LauncherNetplayAddress *out);
    void (*kick_member)(void *user, int seat);
    const char *(*error_key)(void *user);
    void (*clear_error)(void *user);
    int (*input_delay)(void *user);
    void (*set_input_delay)(void *user, int frames);
    int (*relay_flag_a)(void *user);
    int (*room_seats)(void *user);
    int (*relay_flag_b)(void *user);
    int (*rollback)(void *user);
    void (*set_rollback)(void *user, int on);
    int (*input_prediction)(void *user);
    void (*set_input_prediction)(void *user, int frames);
    int (*multitap_analog)(void *user);
    void (*set_multitap_analog)(void *user, int on);
    int (*connecting)(void *user);
    int (*lobby_types)(void *user);
    int (*lobby_type)(void *user);
    void (*set_lobby_type)(void *user, int type);
    int (*lobby_mod_count)(void *user);
    // Has no trailing reserved argument, unlike get_lobby and get_member, so the getters don't
    // share one function type.
    int (*get_lobby_mod)(void *user, int index, LauncherNetplayLobbyMod *out);
    int (*start_option_query)(void *user, int which);
    int (*request_seat)(void *user, int seat);
    int (*request_swap)(void *user, int seat);
    // The 64 is not enforced, because an array parameter is really a char pointer and sizeof(name)
    // in an implementation gives the pointer size. The caller must supply 64 bytes, and the host
    // must stay within them.
    int (*incoming_swap)(void *user, char name[64], int *seat);
    void (*answer_swap)(void *user, int swap);
    int (*swap_state)(void *user);
    void (*swap_done)(void *user);
    int (*spectators_allowed)(void *user);
    void (*set_spectators_allowed)(void *user, int on);
    int (*spectators_on)(void *user);
    int (*spectator_seat_count)(void *user);
    int (*first_spectator_seat)(void *user, int reserved);
    // Memory-card slots of the psx profile: the local slot-1 card state, and
    // whether guest cards are allowed.
    void (*set_memory_card_state)(void *user, int has_card, int offers_card);
    int (*guest_memory_cards)(void *user);
    int (*lobby_chat_count)(void *user);
    int (*lobby_chat_line)(void *user, int index, LauncherNetplayChatLine *out, int reserved);
    int (*lobby_chat_send)(void *user, const char *text);
    int (*host_spectator_check)(void *user);
    int (*online_count)(void *user);
    int (*get_online_player)(void *user, int index, LauncherNetplayOnlinePlayer *out, int reserved);
    int (*server_chat_count)(void *user);
    int (*server_chat_line)(void *user, int index, LauncherNetplayServerChatLine *out, int reserved);
    int (*server_chat_send)(void *user, const char *text);
    int (*name_rejected)(void *user, const char *name);
    int (*sign_in_available)(void *user);
    int (*sign_in)(void *user);
    int (*sign_in_state)(void *user);
    const char *(*account_name)(void *user);
    const char *(*account_handle)(void *user);
    const char *(*sign_in_error)(void *user);
    void (*sign_out)(void *user);
    int (*set_account_name)(void *user, const char *name);
    // The array carries no length, so count sets how far it may be read: with count 2, only
    // message_ids[0] and message_ids[1].
    int (*report_messages)(void *user, const char *const *message_ids, int count, const char *reason_key,
                           const char *note);
    void (*set_blocked_accounts)(void *user, const char *ids);
    void (*set_browse_mode)(void *user, int mode);
    int (*automatch_available)(void *user);
    int (*queue_count)(void *user);
    int (*get_queue)(void *user, int index, LauncherNetplayQueue *out, int reserved);
    // Takes a whole record rather than an index, so the request doesn't depend on a position in
    // the list.
    int (*join_queue)(void *user, const LauncherNetplayQueue *queue);
    void (*leave_queue)(void *user);
    int (*automatch_state)(void *user);
    int (*queue_seconds)(void *user);
    int (*queue_waiting)(void *user);
    int (*get_match_offer)(void *user, LauncherNetplayMatchOffer *out);
    void (*answer_match)(void *user, int accept);
    const char *(*last_error)(void *user);
    int (*connection_type_count)(void *user);
    const char *(*connection_type_name)(void *user, int index);
    int (*connection_type)(void *user);
    void (*set_connection_type)(void *user, int index);
    int (*seat_count)(void *user, int lan_only);
    int (*set_max_players)(void *user, int players);
    // Non-zero when the launch record is refused; the reason goes to error.
    int (*parse_launch)(void *user, const char *text, char *error, int error_size);
    void (*enable_service)(void *user, int on);
    int (*match_relay)(void *user, char *out, int size);
    void (*set_local_ready)(void *user, int ready);
    int (*relay_guest_unconnected)(void *user, int reserved);
    // A new slot added after this one leaves the earlier offsets unchanged, but the table still
    // grows, so both sides need the new size.
    void (*enable_service_b)(void *user, int on);
};
