// The diagnostics session log: one text file per session collecting the
// program's diagnostic lines, a copy of stdout and stderr, a heartbeat with
// the machine's position, a crash line on abort and the exit code.
#pragma once

#include <cstdint>

struct VantryLauncherCModProvider;

#if defined(__GNUC__)
#define CYC_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define CYC_PRINTF(a, b)
#endif

// "[diagnostics] " + text + newline in the open log; nothing when closed.
void cyc_diaglog_write(const char *format, ...) CYC_PRINTF(1, 2);
// Always to stderr; also into the open log unless stderr already goes there.
void cyc_diaglog_warn(const char *format, ...) CYC_PRINTF(1, 2);

bool cyc_diaglog_is_open();
// The session file in the diagnostics folder (created exclusively); -1 on failure.
int cyc_diaglog_create_file();
// Opens a new session log and captures stdout and stderr into it.
bool cyc_diaglog_open();
// Writes the stop line and gives stdout and stderr back; nothing when closed.
void cyc_diaglog_close();
void cyc_diaglog_startup();
bool cyc_diaglog_open_now();
bool cyc_diaglog_open_if_started();
void cyc_diaglog_close_now();
void cyc_diaglog_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc);
void cyc_diaglog_exit_code(int code);

// The mod catalog as the launcher gets it: a copy of the provider's table
// whose commit and set-feature-enabled slots (when the provider has them)
// log through the session log before answering as the provider does. Logs
// the enabled mods; null for a null provider. The copy is process-wide.
VantryLauncherCModProvider *cyc_diaglog_wrap_launcher_host(const VantryLauncherCModProvider *provider);
// "enabled mod package=... version=... feature=..." for each enabled feature
// while the log is open.
void cyc_diaglog_log_enabled_mods(const VantryLauncherCModProvider *provider);
// The wrapped slots, over the provider last given to the wrapper.
int cyc_diaglog_play_commit(void *user, const char *game_path);
int cyc_diaglog_feature_toggle(void *user, const char *package_id, const char *feature_id, int enabled);
