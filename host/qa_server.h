// The QA command server: one loopback TCP client, one request object per
// line, one reply line per request. No thread of its own: the main loop
// polls it once per pass and the handlers run on the main thread between
// frames.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    CYC_TCP_MAX_COMMANDS = 128,
    CYC_TCP_LINE_MAX = 8191, // characters of one request line
    CYC_TCP_NAME_MAX = 63,
    // Work of one poll: a client that sends faster than the game handles
    // waits in its socket instead of stalling the frame.
    CYC_TCP_LINES_PER_POLL = 64,
    CYC_TCP_BYTES_PER_POLL = 16384,
    // Replies waiting for a client that stopped reading; past this the
    // client is closed.
    CYC_TCP_QUEUE_LIMIT = 4 << 20,
    CYC_TCP_STUCK_MS = 5000,
};

// A handler answers exactly once, with cyc_tcp_reply_ok or
// cyc_tcp_reply_error (or later, see cyc_tcp_client_serial).
typedef void (*CycTcpHandler)(int id, const char *line);

struct CycTcpCommand {
    const char *name;    // kept, not copied
    const char *summary; // "" when registered without one
    CycTcpHandler handler;
};

void cyc_tcp_register(const char *name, const char *summary, CycTcpHandler handler);
// Listens on 127.0.0.1:port only; adds `help` unless registered.
bool cyc_tcp_listen(int port);
void cyc_tcp_poll(void);
void cyc_tcp_close(void);
int cyc_tcp_port(void);

void cyc_tcp_reply_ok(int id, const char *payload);
void cyc_tcp_reply_error(int id, const char *message);

// The client a deferred reply belongs to: a reply kept for later is sent
// only while the same client is connected (0: none connected).
uint64_t cyc_tcp_client_serial(void);
// The deferred forms of the replies: dropped when that client has left.
void cyc_tcp_reply_ok_to(uint64_t client, int id, const char *payload);
void cyc_tcp_reply_error_to(uint64_t client, int id, const char *message);

// Argument readers: keys found by their quoted names anywhere in the line.
const char *cyc_tcp_lookup_key(const char *line, const char *name);
bool cyc_tcp_arg_string(const char *line, const char *name, char *buffer, size_t size);
bool cyc_tcp_arg_int(const char *line, const char *name, int64_t *value);
bool cyc_tcp_arg_bool(const char *line, const char *name, int *value);
void cyc_tcp_json_escape(const char *text, char *buffer, size_t size);
void cyc_tcp_json_quote(const char *text, char *buffer, size_t size);

// The table (help, tests).
int cyc_tcp_command_count(void);
const CycTcpCommand *cyc_tcp_command(int index);

// Tests: back to no commands and no sockets; the stuck-client limit and the
// allocator of success replies (null restores malloc).
void cyc_tcp_reset(void);
void cyc_tcp_set_stuck_ms(uint32_t ms);
void cyc_tcp_set_alloc(void *(*alloc)(size_t size));
