// The "nes-session/1" text and its key table. Applying is not atomic: a
// failing line stops the text, and the keys applied before it keep their
// new values; the settled flags tell which keys a complete text reached.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cyc_session.h"

// Keeps a fixed table of named settings and converts it to and from text: a header line, then one
// name=value line per key. Keys must be registered before a text can use them, and they are
// written in the order of registration. Applying hands each value to its key's setter, then checks
// that every registered key was reached before the applied callback runs.
struct CycSessionKey {
    char name[CYC_SESSION_NAME_SIZE];
    CycSessionReader current_reader; // optional
    CycSessionReader host_reader;
    CycSessionSetter setter;
    CycSessionReset reset; // optional
    bool settled;
};

static CycSessionKey keys[CYC_SESSION_MAX_KEYS];
static int key_count;
static void (*applied_callback)(void);

static const char header[] = "nes-session/1\n";
// Thirteen characters and the newline; the assertion below stops the build if the header changes
// without this number.
static const int header_length = 14;
static_assert(sizeof header - 1 == 14);

static CycSessionKey *find(const char *name)
{
    // The test of name in the loop condition makes a null name match nothing.
    for (int k = 0; name && k < key_count; k++)
        if (!strcmp(keys[k].name, name))
            return &keys[k];
    return nullptr;
}

bool cyc_session_register_key(const char *name, CycSessionReader host_reader, CycSessionSetter setter,
                              CycSessionReset reset)
{
    // The length must stay below the array size, which leaves room for the terminator in the
    // strcpy below.
    if (!name || !name[0] || strlen(name) >= CYC_SESSION_NAME_SIZE || !host_reader || !setter)
        return false;
    // Registering a known name replaces its functions but keeps its place and its current reader.
    // A full table therefore refuses only new names.
    CycSessionKey *key = find(name);
    if (!key) {
        if (key_count == CYC_SESSION_MAX_KEYS)
            return false;
        key = &keys[key_count++];
        *key = {};
        strcpy(key->name, name);
    }
    key->host_reader = host_reader;
    key->setter = setter;
    key->reset = reset;
    return true;
}

bool cyc_session_set_current_reader(const char *name, CycSessionReader reader)
{
    CycSessionKey *key = find(name);
    if (!key)
        return false;
    // A null reader is accepted and puts the key back on its host reader.
    key->current_reader = reader;
    return true;
}

void cyc_session_set_applied_callback(void (*callback)(void))
{
    applied_callback = callback;
}

bool cyc_session_has_key(const char *name)
{
    return find(name) != nullptr;
}

void cyc_session_clear(void)
{
    // The old entries stay in memory out of reach; registration blanks a slot before using it
    // again.
    key_count = 0;
    applied_callback = nullptr;
}

static int write_text(char *buffer, int size, bool current)
{
    if (!buffer || size <= 0)
        return 0;
    snprintf(buffer, (size_t)size, "%s", header);
    long length = header_length;
    if (key_count > 0 && size >= header_length + 1) {
        for (int k = 0; k < key_count && length < size; k++) {
            const CycSessionKey &key = keys[k];
            // Starts zeroed, so a reader that writes nothing yields an empty value.
            char value[CYC_SESSION_VALUE_SIZE] = {};
            (current && key.current_reader ? key.current_reader : key.host_reader)(value, sizeof value);
            value[sizeof value - 1] = 0;
            const int n = snprintf(buffer + length, (size_t)(size - length), "%s=%s\n", key.name, value);
            // snprintf reports the length the whole line needed. With size 20, the header's 14 and
            // an 8-character line make 22, and the loop stops; a result of size or more thus means
            // the text was cut.
            if (n > 0)
                length += n;
        }
    }
    return (int)length;
}

int cyc_session_write(char *buffer, int size)
{
    return write_text(buffer, size, true);
}

int cyc_session_write_host(char *buffer, int size)
{
    return write_text(buffer, size, false);
}

static bool refuse(char *error, size_t size, const char *format, ...)
{
    if (error && size) {
        va_list args;
        va_start(args, format);
        vsnprintf(error, size, format, args);
        va_end(args);
    }
    // Always false, so a caller can print and fail in one return.
    return false;
}

bool cyc_session_apply(const char *text, char *error, size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!text || strncmp(text, header, (size_t)header_length) != 0)
        return refuse(error, error_size, "not a nes-session/1 configuration");
    // Forgets the marks of an earlier text.
    for (int k = 0; k < key_count; k++)
        keys[k].settled = false;
    for (const char *p = text + header_length; *p;) {
        const char *end = strchr(p, '\n');
        const size_t length = end ? (size_t)(end - p) : strlen(p);
        char line[CYC_SESSION_LINE_SIZE];
        // An overlong line is cut only to be shown in the message; the comparison with length
        // below refuses it.
        const size_t kept = length < sizeof line - 1 ? length : sizeof line - 1;
        memcpy(line, p, kept);
        line[kept] = 0;
        p += length + (end ? 1 : 0);
        if (length == 0)
            continue;
        // A longer line is never read as two.
        char *equals = strchr(line, '=');
        if (length > kept || !equals)
            return refuse(error, error_size, "malformed line '%s'", line);
        *equals = 0;
        CycSessionKey *key = find(line);
        if (!key)
            return refuse(error, error_size, "unknown session key '%s'", line);
        if (!key->setter(equals + 1))
            return refuse(error, error_size, "cannot apply %s=%s", line, equals + 1);
        // A key given twice is set twice, and the later value stands.
        key->settled = true;
    }
    // A text that leaves out a registered key fails here, after its other keys have been applied.
    for (int k = 0; k < key_count; k++)
        if (!keys[k].settled)
            return refuse(error, error_size, "host did not settle '%s'", keys[k].name);
    if (applied_callback)
        applied_callback();
    return true;
}

void cyc_session_reset_all(void)
{
    for (int k = 0; k < key_count; k++)
        if (keys[k].reset)
            keys[k].reset();
}

static void copy_replacing(const char *text, char *buffer, int size, char from, char to)
{
    if (!buffer || size <= 0)
        return;
    int n = 0;
    // Stops one short of size to leave room for the terminator; longer text is cut, and null text
    // gives an empty string.
    for (; text && text[n] && n < size - 1; n++)
        buffer[n] = text[n] == from ? to : text[n];
    buffer[n] = 0;
}

void cyc_session_escape(const char *text, char *buffer, int size)
{
    // A newline would end the value's line in the session text, so two lines "a" and "b" travel as
    // "a;b".
    copy_replacing(text, buffer, size, '\n', ';');
}

void cyc_session_unescape(const char *text, char *buffer, int size)
{
    copy_replacing(text, buffer, size, ';', '\n');
}
