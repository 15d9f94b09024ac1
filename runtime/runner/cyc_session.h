// The session configuration text "nes-session/1": a header line, then one
// "name=value" line per registered session key. A host registers each key
// with a reader, a setter and a reset; one side writes the text from the
// readers, the other applies it line by line and checks that every key was
// settled.
#pragma once

#include <cstddef>

enum {
    CYC_SESSION_MAX_KEYS = 12,
    CYC_SESSION_NAME_SIZE = 32,  // names of at most 31 characters
    CYC_SESSION_VALUE_SIZE = 96, // a reader's value buffer
    CYC_SESSION_LINE_SIZE = 160, // lines of at most 159 characters
};

typedef void (*CycSessionReader)(char *buffer, size_t size);
typedef bool (*CycSessionSetter)(const char *value);
typedef void (*CycSessionReset)(void);

// False for a null or empty name, a name of 32 or more characters, a
// missing reader or setter, or a 13th name. A registered name gets the new
// reader, setter and reset in place.
bool cyc_session_register_key(const char *name, CycSessionReader host_reader, CycSessionSetter setter,
                              CycSessionReset reset);
// The reader of the key's current value (the host reader serves when none).
bool cyc_session_set_current_reader(const char *name, CycSessionReader reader);
// Run after a text was applied completely; null clears it.
void cyc_session_set_applied_callback(void (*callback)(void));
bool cyc_session_has_key(const char *name);
// The text, from the current-value readers where set. Returns the length the
// whole text needs: above size when it was cut. 0 for a null buffer or a
// size of 0 or less.
int cyc_session_write(char *buffer, int size);
// The same, always from the host-value readers.
int cyc_session_write_host(char *buffer, int size);
// Applies a text; on false the reason is in error (may be null). Keys set
// by lines before a failure keep their new values.
bool cyc_session_apply(const char *text, char *error, size_t error_size);
void cyc_session_reset_all(void);
// One-line forms of a text: newlines become ";" and back. At most size - 1
// characters are copied; a null text gives "".
void cyc_session_escape(const char *text, char *buffer, int size);
void cyc_session_unescape(const char *text, char *buffer, int size);
// Forgets every key and the applied callback (tests).
void cyc_session_clear(void);
