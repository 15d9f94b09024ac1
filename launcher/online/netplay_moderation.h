// The moderation list (moderation.ini): per lobby-server account id, whether
// the local player ignores (1) or blocks (2) it, with the name last seen as a
// label only. One process-wide table of at most 512 entries, loaded once per
// launcher run and rewritten whole (through the atomic writer) on every
// change. Also the network settings file "saves/netplay/network settings".
#pragma once

#include <cstddef>

struct LauncherModel;

enum {
    MODERATION_MAX = 512,
    MODERATION_ID_MAX = 40,   // 39 characters and the terminator
    MODERATION_NAME_MAX = 64, // 63 characters and the terminator
    MODERATION_IGNORED = 1,
    MODERATION_BLOCKED = 2,
};

// Loads "<folder>/moderation.ini" ("." for a null or empty folder) and saves
// there afterwards. The table is emptied and marked loaded first.
void moderation_load(const char *folder);
// The launcher's form: the list is kept beside the host's settings file
// (the folder of settings_path, which launcher-window.ini shares); until a
// copy exists there the program folder's copy is read. Without a settings
// path this is moderation_load(program_folder).
void moderation_load_beside(const char *settings_path, const char *program_folder);
// Rewrites the file; 0, or -1 when never loaded or the write failed (one
// "[launcher]" line is printed; the table stays as it is).
int moderation_save(void);
// Trims spaces and tabs at the start and spaces, tabs, CR and LF at the end,
// in place.
void moderation_trim(char *text);
// 0, MODERATION_IGNORED or MODERATION_BLOCKED; ids compare exactly.
int moderation_state(const char *id);
bool moderation_is_listed(const char *id);
bool moderation_is_blocked(const char *id);
// 1 when the id can be stored: non-empty, without blanks, control bytes,
// "=", ";", "[", "]" or "#" (the file's own syntax).
int moderation_id_valid(const char *id);
// Sets the state of an id (0 removes it; the last entry takes its place).
// A non-empty name replaces the label (control bytes become blanks, trimmed,
// cut to 63). Refused ids, states outside 0..2 and a full table for a new id
// change nothing. Every change is saved at once.
void moderation_set(const char *id, const char *name, int state);
int moderation_count(void);
// 1 and the entry's parts (each buffer optional), 0 for an index out of range.
int moderation_entry(int index, char *id, size_t id_size, char *name, size_t name_size, int *state);
// The blocked ids in table order joined by ";". Returns the length the whole
// list needs; writes only whole ids that fit with the terminator (a null
// buffer writes nothing).
size_t moderation_blocked_list(char *buffer, size_t capacity);
// The path the list is saved to ("" before the first load).
const char *moderation_path(void);

// Sends the blocked list to the provider's set_blocked_accounts when it
// changed since the last send while connected; a disconnection forgets the
// last send so the list goes out again after a reconnect.
void launcher_netplay_publish_blocked(LauncherModel *model);

// The network settings file: three "key=value" lines.
struct NetplayNetworkSettings {
    char lobby_url[256];
    char preferred_ip[64];
    char port[16];
};
enum {
    NETPLAY_SETTINGS_URL = 1,
    NETPLAY_SETTINGS_IP = 2,
    NETPLAY_SETTINGS_PORT = 4,
};
#define NETPLAY_NETWORK_SETTINGS_PATH "saves/netplay/network settings"
// Reads the file into the record; keys with an empty value, unknown keys,
// lines without "=" and lines over 319 bytes change nothing. Returns the
// NETPLAY_SETTINGS_* bits of the fields it set (0 for a missing file).
int netplay_network_settings_read(const char *path, NetplayNetworkSettings *settings);
// Writes the three lines through the atomic writer, making the file's
// missing folders (mode 0755). 1 when written; else 0 and one "[launcher]"
// line.
int netplay_network_settings_write(const char *path, const NetplayNetworkSettings *settings);
