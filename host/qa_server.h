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
// From a handler: the poll reads no further request after this one, so
// the next is read after the pass's present (a change the present makes
// shows in its reply).
void cyc_tcp_end_poll(void);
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

// Argument readers. In a line that is a JSON object a key is a member of
// that object (its first one of that name); in any other line, a quoted
// name anywhere. The plain readers take what they can (a string is cut at
// its buffer); the field readers below say what was wrong.
const char *cyc_tcp_lookup_key(const char *line, const char *name);
bool cyc_tcp_arg_string(const char *line, const char *name, char *buffer, size_t size);
bool cyc_tcp_arg_int(const char *line, const char *name, int64_t *value);
// A decimal number (strtod); false when missing or not a number.
bool cyc_tcp_arg_number(const char *line, const char *name, double *value);
bool cyc_tcp_arg_bool(const char *line, const char *name, int *value);
void cyc_tcp_json_escape(const char *text, char *buffer, size_t size);

// True when the text is one JSON object with only blanks around it; else
// false with what is wrong and where ("a string is not closed at character
// 12") in the reason buffer.
bool cyc_tcp_json_check(const char *text, char *reason, size_t size);
// Decodes the JSON string at p (at its opening quote) into UTF-8, cut to
// size - 1 bytes and ended; \uXXXX escapes and surrogate pairs as JSON says,
// a lone surrogate as U+FFFD. The decoded length (more than size - 1 when
// cut); has_nul tells whether an escape gave a NUL character.
size_t cyc_tcp_json_decode(const char *p, char *buffer, size_t size, bool *has_nul);

// What a field reader found (null counts as missing).
enum CycTcpField {
    CYC_TCP_FIELD_MISSING = 0,
    CYC_TCP_FIELD_OK,
    CYC_TCP_FIELD_TYPE,  // another type of value
    CYC_TCP_FIELD_RANGE, // an integer beyond 64 bits
    CYC_TCP_FIELD_LONG,  // a string longer than the buffer takes
    CYC_TCP_FIELD_NUL,   // a string holding a NUL character
};
// Integers are whole numbers, plain or quoted, in the bases strtoll takes
// with base 0; booleans are true, false, 1 or 0.
int cyc_tcp_field_int(const char *line, const char *name, int64_t *value);
int cyc_tcp_field_bool(const char *line, const char *name, int *value);
int cyc_tcp_field_string(const char *line, const char *name, char *buffer, size_t size);

// A command's argument: 1 when given (stored), 0 when missing and optional
// (left as it was), -1 when the request was answered with an error naming
// the field. `missing` null makes the field optional; otherwise a missing
// field is answered with that text ("" for "<command>: <name> is missing").
int cyc_tcp_want_int(int id, const char *line, const char *command, const char *name, const char *missing,
                     int64_t *value);
int cyc_tcp_want_bool(int id, const char *line, const char *command, const char *name, const char *missing,
                      int *value);
int cyc_tcp_want_string(int id, const char *line, const char *command, const char *name, const char *missing,
                        char *buffer, size_t size);
void cyc_tcp_json_quote(const char *text, char *buffer, size_t size);

// The table (help, tests).
int cyc_tcp_command_count(void);
const CycTcpCommand *cyc_tcp_command(int index);

// Tests: back to no commands and no sockets; the stuck-client limit and the
// allocator of success replies (null restores malloc).
void cyc_tcp_reset(void);
void cyc_tcp_set_stuck_ms(uint32_t ms);
void cyc_tcp_set_alloc(void *(*alloc)(size_t size));
