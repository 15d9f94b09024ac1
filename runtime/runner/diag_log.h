// The diagnostics session log: one text file per session collecting the
// program's diagnostic lines, a copy of stdout and stderr, a heartbeat with
// the machine's position, a crash line on abort and the exit code.
#pragma once

#include <cstdint>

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
