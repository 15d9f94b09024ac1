// JSON reading of QA request lines. A line that starts with "{" must be one
// JSON object; its members are then found at the top level only, so a key's
// name inside a string value never matches. Numbers also take the forms the
// protocol has always read (leading zeros, 0x hex). Lines of another shape
// keep the plain key scan, so a bare "ping" still runs.
#include "qa_server.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Containers nested deeper than this are refused (the check recurses).
constexpr int MAX_DEPTH = 32;

// One pass over a NUL-terminated line. start stays put so that an error's position can be counted
// from it, and p stops where the first fault was met.
struct Parser {
    const char *start, *p;
    int depth;
    const char *error; // null while the text is well formed
};

// Keeps only the first message and returns false, so a caller can write "return fail(...)" and the
// result passes up through the recursion unchanged.
bool fail(Parser *s, const char *what)
{
    if (!s->error)
        s->error = what;
    return false;
}

void blanks(Parser *s)
{
    while (*s->p == ' ' || *s->p == '\t' || *s->p == '\r' || *s->p == '\n')
        s->p++;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at p, or -1.
long hex4(const char *p)
{
    long v = 0;
    for (int i = 0; i < 4; i++) {
        const int d = hex_digit(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Checks a string without decoding it. On success p stands just past the closing quote, on failure
// at or near the offending character.
bool string(Parser *s)
{
    if (*s->p != '"')
        return fail(s, "expected a string");
    for (s->p++;; s->p++) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and
        // get refused as control characters below.
        const unsigned char c = (unsigned char)*s->p;
        if (c == '"') {
            s->p++;
            return true;
        }
        // Tested before the range check, which would report the end of the line as a control
        // character.
        if (!c)
            return fail(s, "a string is not closed");
        if (c < 0x20)
            return fail(s, "a control character inside a string");
        if (c != '\\')
            continue;
        const char e = *++s->p;
        if (e == 'u') {
            if (hex4(s->p + 1) < 0)
                return fail(s, "\\u needs four hex digits");
            // Leaves p on the last hex digit; the loop's own step then moves past it.
            s->p += 4;
        } else if (!strchr("\"\\/bfnrt", e) || !e) {
            // strchr also finds the terminating NUL of its list, so a backslash at the very end of
            // the line is caught by the separate test of e.
            return fail(s, "an unknown escape in a string");
        }
    }
}

// Takes the longest run of digits and is false when there is none, which is how the callers notice
// "1." or "1e".
bool digits(Parser *s, int (*is_digit)(int))
{
    const char *from = s->p;
    while (is_digit((unsigned char)*s->p))
        s->p++;
    return s->p > from;
}

int is_decimal(int c)
{
    return c >= '0' && c <= '9';
}

int is_hex(int c)
{
    return hex_digit((char)c) >= 0;
}

// Wider than JSON: "007" and "-0x1F" pass too. What follows the digits is not looked at here; in
// "12abc" the number ends at "a", and members() then refuses it for want of a comma.
bool number(Parser *s)
{
    if (*s->p == '-')
        s->p++;
    // Must come before the decimal digits, which would take the "0" of "0x1F" and leave "x1F"
    // behind as stray text.
    if (s->p[0] == '0' && (s->p[1] == 'x' || s->p[1] == 'X')) {
        s->p += 2;
        return digits(s, is_hex) || fail(s, "a hex number without digits");
    }
    if (!digits(s, is_decimal))
        return fail(s, "expected a value");
    if (*s->p == '.') {
        s->p++;
        if (!digits(s, is_decimal))
            return fail(s, "a number without digits after its point");
    }
    if (*s->p == 'e' || *s->p == 'E') {
        s->p++;
        if (*s->p == '+' || *s->p == '-')
            s->p++;
        if (!digits(s, is_decimal))
            return fail(s, "a number without digits in its exponent");
    }
    return true;
}

bool word(Parser *s, const char *w)
{
    const size_t n = strlen(w);
    if (strncmp(s->p, w, n) != 0)
        return fail(s, "expected a value");
    s->p += n;
    return true;
}

bool value(Parser *s);

// Walks an object or an array, p being on its opening bracket, and ends just past the closing one.
// Both kinds share the loop; only an object reads a key and a colon before each value.
bool members(Parser *s, char open, char close)
{
    // The outermost object counts as 1, so the 33rd open bracket is refused. Only a normal close
    // lowers the depth again; after a failure the whole parse ends anyway.
    if (++s->depth > MAX_DEPTH)
        return fail(s, "nested too deeply");
    s->p++; // the opening bracket
    blanks(s);
    // The only place where a close may come without a value before it. After a comma the loop
    // demands another member, so "{}" passes and {"a":1,} does not.
    if (*s->p == close) {
        s->p++;
        s->depth--;
        return true;
    }
    for (;;) {
        if (open == '{') {
            if (!string(s))
                return false;
            blanks(s);
            if (*s->p != ':')
                return fail(s, "expected \":\" after a key");
            s->p++;
            blanks(s);
        }
        if (!value(s))
            return false;
        blanks(s);
        if (*s->p == close) {
            s->p++;
            s->depth--;
            return true;
        }
        if (*s->p != ',')
            return fail(s, open == '{' ? "expected \",\" or \"}\"" : "expected \",\" or \"]\"");
        s->p++;
        blanks(s);
    }
}

// Picks the reader by the first character. It and members() call each other, and the depth limit
// there bounds the recursion.
bool value(Parser *s)
{
    switch (*s->p) {
    case '"': return string(s);
    case '{': return members(s, '{', '}');
    case '[': return members(s, '[', ']');
    case 't': return word(s, "true");
    case 'f': return word(s, "false");
    case 'n': return word(s, "null");
    // Without this case number() would report the end of the line as "expected a value".
    case 0: return fail(s, "the line ends inside the object");
    default: return number(s);
    }
}

// Whether the text is a request object (after blanks it begins with "{").
const char *object_start(const char *text)
{
    // Skips the same blanks as the server does when it looks for "{", so both agree on which lines
    // are request objects.
    while (*text == ' ' || *text == '\t')
        text++;
    return *text == '{' ? text : nullptr;
}

// The same test as cyc_tcp_json_check without a message: one object, then nothing but blanks up to
// the end of the line.
bool well_formed(const char *text)
{
    const char *at = object_start(text);
    if (!at)
        return false;
    Parser s = {text, at, 0, nullptr};
    if (!members(&s, '{', '}'))
        return false;
    blanks(&s);
    return !*s.p;
}

// Appends one code point as UTF-8 at *n (counting past size - 1 without
// writing).
void put(char *buffer, size_t size, size_t *n, unsigned long cp)
{
    // The lead byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9,
    // since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
    unsigned char bytes[4];
    size_t k;
    if (cp < 0x80) {
        bytes[0] = (unsigned char)cp;
        k = 1;
    } else if (cp < 0x800) {
        bytes[0] = (unsigned char)(0xC0 | (cp >> 6));
        bytes[1] = (unsigned char)(0x80 | (cp & 0x3F));
        k = 2;
    } else if (cp < 0x10000) {
        bytes[0] = (unsigned char)(0xE0 | (cp >> 12));
        bytes[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = (unsigned char)(0x80 | (cp & 0x3F));
        k = 3;
    } else {
        bytes[0] = (unsigned char)(0xF0 | (cp >> 18));
        bytes[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = (unsigned char)(0x80 | (cp & 0x3F));
        k = 4;
    }
    for (size_t i = 0; i < k; i++, (*n)++)
        if (size && *n + 1 < size)
            buffer[*n] = (char)bytes[i];
}

// The token of a plain value (a number or a word) up to its end.
size_t token_length(const char *p)
{
    // The end of the text is tested first because strchr would match the NUL as well. An absent
    // value gives 0, which the readers turn into a type error.
    size_t n = 0;
    while (p[n] && !strchr(",}] \t\r\n", p[n]))
        n++;
    return n;
}

// A whole integer in the bases strtoll takes with base 0.
int whole_integer(const char *text, size_t length, int64_t *value)
{
    // The token is followed by the rest of the line, so it is copied to give strtoll an end. 64
    // characters plus the NUL fill the copy exactly.
    if (!length || length > 64)
        return CYC_TCP_FIELD_TYPE;
    char copy[65];
    memcpy(copy, text, length);
    copy[length] = 0;
    // strtoll would skip a leading blank and take a plus sign, so a quoted " 5" or "+5" has to be
    // refused beforehand.
    if (copy[0] == ' ' || copy[0] == '\t' || copy[0] == '+')
        return CYC_TCP_FIELD_TYPE;
    // strtoll sets errno only on failure; a stale ERANGE would make a good number look out of
    // range.
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(copy, &end, 0);
    // The whole token must be used: "0x1F" gives 31 and "010" gives 8 (octal), while "1.5" stops
    // at the point and is a type error. This comes before the range test, so an overlong number
    // with trailing text is a type error as well.
    if (end == copy || *end)
        return CYC_TCP_FIELD_TYPE;
    if (errno == ERANGE)
        return CYC_TCP_FIELD_RANGE;
    *value = (int64_t)v;
    return CYC_TCP_FIELD_OK;
}

} // namespace

// True for a well-formed request object, with reason left untouched. Otherwise reason, if given,
// gets the first error and its place.
bool cyc_tcp_json_check(const char *text, char *reason, size_t size)
{
    const char *at = object_start(text);
    Parser s = {text, at ? at : text, 0, nullptr};
    if (!at)
        fail(&s, "a request object begins with \"{\"");
    else if (members(&s, '{', '}')) {
        blanks(&s);
        if (*s.p)
            fail(&s, "text after the object");
    }
    if (!s.error)
        return true;
    // The place is a byte count from 1 that includes leading blanks: {"a":} gives "expected a
    // value at character 6".
    if (reason && size)
        snprintf(reason, size, "%s at character %ld", s.error, (long)(s.p - s.start) + 1);
    return false;
}

// Decodes from p, on or just after the opening quote, up to the closing quote or the end of the
// line. Returns the full decoded length even when the buffer is smaller, so a result of size or
// more means the text was cut.
size_t cyc_tcp_json_decode(const char *p, char *buffer, size_t size, bool *has_nul)
{
    if (has_nul)
        *has_nul = false;
    size_t n = 0;
    if (*p == '"')
        p++;
    while (*p && *p != '"') {
        // A backslash with nothing after it stands for itself; stepping two characters there would
        // jump over the end of the line.
        if (*p != '\\' || !p[1]) {
            put(buffer, size, &n, (unsigned char)*p++);
            continue;
        }
        const char e = p[1];
        p += 2;
        long cp = e == 'u' ? hex4(p) : -1;
        if (cp < 0) {
            // Short escapes; any other character stands for itself.
            const char *from = "bfnrt", *to = "\b\f\n\r\t";
            const char *at = e == 'u' ? nullptr : strchr(from, e);
            put(buffer, size, &n, at ? (unsigned char)to[at - from] : (unsigned char)e);
            continue;
        }
        p += 4;
        // Code points above 0xFFFF arrive as two escapes. The second is consumed only if it is a
        // low half; otherwise the next round decodes it by itself.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
            const long low = hex4(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // a lone half of a surrogate pair
        // Reported apart because a C string would seem to end at this character.
        if (cp == 0 && has_nul)
            *has_nul = true;
        put(buffer, size, &n, (unsigned long)cp);
    }
    if (size)
        buffer[n < size ? n : size - 1] = 0;
    return n;
}

// Returns a pointer into text at the first character of the value, or null. With duplicate keys
// the first one wins. A malformed "{" line falls through to the plain scan, which lets the server
// find the id for its error reply.
const char *cyc_tcp_lookup_key(const char *text, const char *name)
{
    if (!text || !name)
        return nullptr;
    const size_t n = strlen(name);
    if (well_formed(text)) {
        // Starts just inside the brace. The text has passed the check, so the results of string()
        // and value() need no testing here and the colon is known to be there.
        Parser s = {text, object_start(text) + 1, 0, nullptr};
        char key[CYC_TCP_LINE_MAX + 1];
        for (;;) {
            blanks(&s);
            if (*s.p != '"')
                return nullptr;
            const char *key_at = s.p;
            string(&s);
            bool nul = false;
            const size_t length = cyc_tcp_json_decode(key_at, key, sizeof key, &nul);
            blanks(&s);
            s.p++; // ':'
            blanks(&s);
            if (length == n && !nul && !memcmp(key, name, n))
                return s.p;
            // Steps over the whole value, nested members included: for id in {"a":{"id":7},"id":3}
            // the result points at 3.
            value(&s);
            blanks(&s);
            if (*s.p != ',')
                return nullptr;
            s.p++;
        }
    }
    // Not a request object: quoted names anywhere in the line.
    for (const char *q = strchr(text, '"'); q; q = strchr(q + 1, '"')) {
        if (strncmp(q + 1, name, n) != 0 || q[1 + n] != '"')
            continue;
        const char *p = q + 2 + n;
        while (*p == ' ' || *p == '\t')
            p++;
        // A quoted name without a colon is a value and not a key, so the search goes on from the
        // next quote.
        if (*p != ':')
            continue;
        p++;
        while (*p == ' ' || *p == '\t')
            p++;
        return p;
    }
    return nullptr;
}

// A null value counts as missing, as in the other two readers. After CYC_TCP_FIELD_LONG the buffer
// still holds the terminated start of the text.
int cyc_tcp_field_string(const char *line, const char *name, char *buffer, size_t size)
{
    const char *p = cyc_tcp_lookup_key(line, name);
    if (!p || !strncmp(p, "null", 4))
        return CYC_TCP_FIELD_MISSING;
    if (*p != '"' || !size)
        return CYC_TCP_FIELD_TYPE;
    bool nul = false;
    const size_t n = cyc_tcp_json_decode(p, buffer, size, &nul);
    // Comes before the length test, so a NUL beyond the cut is still reported as one.
    if (nul)
        return CYC_TCP_FIELD_NUL;
    return n < size ? CYC_TCP_FIELD_OK : CYC_TCP_FIELD_LONG;
}

// Takes the number bare or in quotes, so 12 and "12" read the same. *value is written only on
// CYC_TCP_FIELD_OK.
int cyc_tcp_field_int(const char *line, const char *name, int64_t *value)
{
    const char *p = cyc_tcp_lookup_key(line, name);
    if (!p || !strncmp(p, "null", 4))
        return CYC_TCP_FIELD_MISSING;
    if (*p != '"')
        return whole_integer(p, token_length(p), value);
    char text[80];
    bool nul = false;
    const size_t n = cyc_tcp_json_decode(p, text, sizeof text, &nul);
    return nul || n >= sizeof text ? CYC_TCP_FIELD_TYPE : whole_integer(text, n, value);
}

int cyc_tcp_field_bool(const char *line, const char *name, int *value)
{
    const char *p = cyc_tcp_lookup_key(line, name);
    if (!p || !strncmp(p, "null", 4))
        return CYC_TCP_FIELD_MISSING;
    // The length is compared too, so that "10" or "truex" does not pass by its beginning. Quotes
    // count as part of the token, so "true" in quotes is a type error, unlike a quoted integer.
    const size_t n = token_length(p);
    if ((n == 4 && !strncmp(p, "true", 4)) || (n == 1 && *p == '1')) {
        *value = 1;
        return CYC_TCP_FIELD_OK;
    }
    if ((n == 5 && !strncmp(p, "false", 5)) || (n == 1 && *p == '0')) {
        *value = 0;
        return CYC_TCP_FIELD_OK;
    }
    return CYC_TCP_FIELD_TYPE;
}

namespace
{

// Answers a field that is not usable; true when it was answered.
bool refused(int id, const char *command, const char *name, int status, const char *type, const char *missing)
{
    char text[300];
    switch (status) {
    case CYC_TCP_FIELD_OK: return false;
    case CYC_TCP_FIELD_MISSING:
        // missing has three meanings: null makes the field optional, an empty string asks for the
        // standard message, and other text is sent as it stands.
        if (!missing)
            return false;
        if (*missing)
            snprintf(text, sizeof text, "%s", missing);
        else
            snprintf(text, sizeof text, "%s: %s is missing", command, name);
        break;
    case CYC_TCP_FIELD_RANGE: snprintf(text, sizeof text, "%s: %s is out of range", command, name); break;
    case CYC_TCP_FIELD_LONG: snprintf(text, sizeof text, "%s: %s is too long", command, name); break;
    case CYC_TCP_FIELD_NUL: snprintf(text, sizeof text, "%s: %s holds a NUL character", command, name); break;
    default: snprintf(text, sizeof text, "%s: %s must be %s", command, name, type); break;
    }
    cyc_tcp_reply_error(id, text);
    return true;
}

// 1 when the value was read, 0 when an optional field is absent, -1 when an error reply has gone
// out and the caller must not answer again.
int outcome(int id, const char *command, const char *name, int status, const char *type, const char *missing)
{
    if (refused(id, command, name, status, type, missing))
        return -1;
    return status == CYC_TCP_FIELD_OK ? 1 : 0;
}

} // namespace

// On 0 or -1 *value keeps what the caller put there, so a default can be set before the call.
int cyc_tcp_want_int(int id, const char *line, const char *command, const char *name, const char *missing,
                     int64_t *value)
{
    return outcome(id, command, name, cyc_tcp_field_int(line, name, value), "an integer", missing);
}

int cyc_tcp_want_bool(int id, const char *line, const char *command, const char *name, const char *missing,
                      int *value)
{
    return outcome(id, command, name, cyc_tcp_field_bool(line, name, value), "true or false", missing);
}

// An absent field leaves the buffer untouched, but a refused one may have partly filled it, so use
// the buffer only after 1, or after 0 if it held a default.
int cyc_tcp_want_string(int id, const char *line, const char *command, const char *name, const char *missing,
                        char *buffer, size_t size)
{
    return outcome(id, command, name, cyc_tcp_field_string(line, name, buffer, size), "a string", missing);
}
