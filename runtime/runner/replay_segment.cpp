// Replay segment files: the parser takes whole lines only and checks every
// number and the order of the lines of each frame, so a damaged file is
// refused with its line number and a file cut by a crash is marked cut.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_replay_tools.h"
#include "file_io.h"

namespace
{

// Turns the bytes of a recorded segment into a CycReplaySegment, line by line.
// cyc_replay_parse_segment cuts out each line, checks the format line itself, then hands the rest
// to header_line until BEGIN and to body_line after it. Both work on one Parser, which holds the
// frame being built, the frame number that is due and how far that frame's lines have got. A frame
// reaches the output only with its hash line. The first bad line ends the parse with a message.
enum { MAX_TOKENS = 12, LINE_LIMIT = 4096 };

// Splits at single blanks; false for more than MAX_TOKENS or an empty token.
bool split(char *line, char **tokens, int *count)
{
    *count = 0;
    char *p = line;
    for (;;) {
        if (*count == MAX_TOKENS)
            return false;
        tokens[(*count)++] = p;
        char *blank = strchr(p, ' ');
        if (!blank)
            break;
        *blank = 0;
        p = blank + 1;
    }
    // Two blanks in a row, or a blank at either end, leave an empty token, and an empty line is
    // one empty token.
    for (int i = 0; i < *count; i++)
        if (!*tokens[i])
            return false;
    return true;
}

// Every character is checked first because strtoull itself would take leading blanks, a sign or a
// 0x prefix. *out is written only on success.
bool number(const char *text, int base, uint64_t max, uint64_t *out)
{
    if (!text || !*text)
        return false;
    for (const char *p = text; *p; p++) {
        const bool digit = base == 10
                               ? (*p >= '0' && *p <= '9')
                               : ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F') || (*p >= 'a' && *p <= 'f'));
        if (!digit)
            return false;
    }
    // UINT64_MAX needs 20 decimal or 16 hex digits; leading zeros count too. A text of 20 nines
    // passes this test but overflows, which errno shows below.
    if (strlen(text) > (base == 10 ? 20u : 16u))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = strtoull(text, &end, base);
    if (errno || *end || v > max)
        return false;
    *out = v;
    return true;
}

bool u32(const char *text, uint32_t *out, int base = 10)
{
    uint64_t v = 0;
    if (!number(text, base, UINT32_MAX, &v))
        return false;
    *out = (uint32_t)v;
    return true;
}

bool hex8(const char *text, uint8_t *out)
{
    uint64_t v = 0;
    if (!number(text, 16, 0xFF, &v))
        return false;
    *out = (uint8_t)v;
    return true;
}

// The sign comes off here because number takes digits only; a lone "-" leaves an empty text and
// fails there. The limit 1u << 31 admits the magnitude of INT32_MIN, which s can hold in 64 bits.
// With low -1, "-1" passes and "-2" does not.
bool signed_int(const char *text, int32_t low, int32_t high, int32_t *out)
{
    const bool negative = text[0] == '-';
    uint64_t v = 0;
    if (!number(text + (negative ? 1 : 0), 10, 1u << 31, &v))
        return false;
    const int64_t s = negative ? -(int64_t)v : (int64_t)v;
    if (s < low || s > high)
        return false;
    *out = (int32_t)s;
    return true;
}

// What the open frame has seen so far; lines come in this order.
enum Stage { STAGE_EVENTS = 0, STAGE_ZAPPER = 1, STAGE_EXTRA = 2, STAGE_INPUT = 3 };

// State carried from line to line. frame.frame is the due number even before that frame has any
// line. stage only rises within a frame and falls back to STAGE_EVENTS after the hash line.
struct Parser {
    CycReplaySegment *seg;
    CycReplayFrame frame;
    int stage;
    bool open; // the frame has lines
    uint32_t line;
    char *message;
    size_t message_size;
};

int damaged(Parser *p, const char *what)
{
    cyc_say(p->message, p->message_size, "line %u: %s", p->line, what);
    return CYC_REPLAY_PARSE_DAMAGED;
}

// The frame number of a body line must be the frame that is due.
bool due(Parser *p, const char *token)
{
    uint32_t f = 0;
    if (!u32(token, &f))
        return false;
    return f == p->frame.frame;
}

// Takes one line after BEGIN; split cuts it up in place. Fields may enter the frame before their
// line has passed every check, which is harmless because a failure ends the parse and that frame
// is not pushed.
int body_line(Parser *p, char *line)
{
    char *t[MAX_TOKENS];
    int n = 0;
    if (!split(line, t, &n) || strlen(t[0]) != 1)
        return damaged(p, "not a frame line");
    if (n < 2 || !due(p, t[1]))
        return damaged(p, "a frame number that is not the one due");
    CycReplayFrame &f = p->frame;
    switch (t[0][0]) {
    case 'D':
        // Disk and poke lines leave stage as it is, so they may mix and repeat, but only before
        // the frame's Zapper, extra-value or input line.
        if (p->stage > STAGE_EVENTS)
            return damaged(p, "a disk line after the frame's input");
        if (!((n == 3 && !strcmp(t[2], "E")) || (n == 4 && !strcmp(t[2], "I"))))
            return damaged(p, "a malformed disk line");
        p->seg->disk_lines = 1;
        break;
    case 'P': {
        uint64_t address = 0;
        uint8_t value = 0;
        if (n != 4 || !number(t[2], 16, 0xFFFF, &address) || !hex8(t[3], &value))
            return damaged(p, "a malformed poke line");
        if (p->stage > STAGE_EVENTS)
            return damaged(p, "a poke line after the frame's input");
        // Pokes of all frames share one list. If the first frame has 2 pokes and the second has 3,
        // the second gets first_poke 2 and poke_count 3.
        if (f.poke_count == 0)
            f.first_poke = (uint32_t)p->seg->pokes.size();
        p->seg->pokes.push_back({(uint16_t)address, value});
        f.poke_count++;
        break;
    }
    case 'Z': {
        int32_t x = 0, y = 0, trigger = 0;
        if (n != 5 || !signed_int(t[2], -1, 255, &x) || !signed_int(t[3], -1, 239, &y) ||
            !signed_int(t[4], 0, 1, &trigger))
            return damaged(p, "a malformed Zapper line");
        // The >= refuses a repeated line as well as a late one. Zapper and extra-value lines may
        // be absent: stage then goes straight to STAGE_INPUT.
        if (p->stage >= STAGE_ZAPPER)
            return damaged(p, "a Zapper line out of order");
        p->stage = STAGE_ZAPPER;
        f.has_zapper = 1;
        f.zapper_x = x;
        f.zapper_y = y;
        f.zapper_trigger = (uint8_t)trigger;
        break;
    }
    case 'E':
        if (n != 6)
            return damaged(p, "a malformed extra-value line");
        for (int i = 0; i < 4; i++)
            if (!u32(t[2 + i], &f.extra[i], 16))
                return damaged(p, "a malformed extra-value line");
        if (p->stage >= STAGE_EXTRA)
            return damaged(p, "an extra-value line out of order");
        p->stage = STAGE_EXTRA;
        f.has_extra = 1;
        break;
    case 'I':
        if (n != 10)
            return damaged(p, "a malformed input line");
        for (int i = 0; i < 8; i++)
            if (!hex8(t[2 + i], &f.input[i]))
                return damaged(p, "a malformed input line");
        if (p->stage >= STAGE_INPUT)
            return damaged(p, "a second input line for one frame");
        p->stage = STAGE_INPUT;
        break;
    case 'H': {
        uint64_t mem = 0, state = 0, pc = 0, cycles = 0;
        uint8_t r[5];
        if (n != 11 || !number(t[2], 16, UINT64_MAX, &mem) || !number(t[3], 16, UINT64_MAX, &state) ||
            !number(t[4], 16, 0xFFFF, &pc) || !hex8(t[5], &r[0]) || !hex8(t[6], &r[1]) || !hex8(t[7], &r[2]) ||
            !hex8(t[8], &r[3]) || !hex8(t[9], &r[4]) || !number(t[10], 10, UINT64_MAX, &cycles))
            return damaged(p, "a malformed hash line");
        if (p->stage != STAGE_INPUT)
            return damaged(p, "a hash line without the frame's input line");
        if (p->seg->frames.size() >= CYC_REPLAY_CHECK_MAX_FRAMES)
            return damaged(p, "more than 600 frames");
        f.memory_hash = mem;
        f.state_hash = state;
        f.pc = (uint16_t)pc;
        f.a = r[0];
        f.x = r[1];
        f.y = r[2];
        f.s = r[3];
        f.p = r[4];
        f.cycles = cycles;
        // f refers to p->frame, so the push copies it and the next number is taken before the
        // reset wipes it. Without the reset, poke_count and the has_ flags would carry over.
        p->seg->frames.push_back(f);
        const uint32_t next = f.frame + 1;
        f = CycReplayFrame{};
        f.frame = next;
        p->stage = STAGE_EVENTS;
        p->open = false;
        // Returns instead of breaking, since the code after the switch would mark the new, still
        // empty frame as open.
        return CYC_REPLAY_PARSE_OK;
    }
    default: return damaged(p, "not a frame line");
    }
    p->open = true;
    return CYC_REPLAY_PARSE_OK;
}

// Copies the rest of a header line after its key.
void header_text(char *out, size_t size, const char *rest)
{
    snprintf(out, size, "%s", rest);
}

// Required keys each set a bit in *seen: FIRST_FRAME 1, PROGRAM 2, REGION 4, FDS 8,
// EXTRA_SCANLINES 16. BEGIN needs all five, together 31. Header keys may come in any order, and a
// repeated one overwrites the stored value.
int header_line(Parser *p, char *line, bool *begin, uint32_t *seen)
{
    CycReplaySegment *s = p->seg;
    if (!strcmp(line, "BEGIN")) {
        const uint32_t needed = 1 | 2 | 4 | 8 | 16;
        if ((*seen & needed) != needed)
            return damaged(p, "the header lacks FIRST_FRAME, PROGRAM, REGION, FDS or EXTRA_SCANLINES");
        *begin = true;
        return CYC_REPLAY_PARSE_OK;
    }
    const char *space = strchr(line, ' ');
    if (!space)
        return damaged(p, "not a header line");
    const size_t key_length = (size_t)(space - line);
    const char *rest = space + 1;
    auto key = [&](const char *k) { return strlen(k) == key_length && !strncmp(line, k, key_length); };
    char copy[LINE_LIMIT];
    // split writes zeros into its text, and PROGRAM still needs rest unchanged for the name, so
    // splitting is done on this copy.
    snprintf(copy, sizeof copy, "%s", rest);
    char *t[MAX_TOKENS];
    int n = 0;
    if (key("SEGMENT")) {
        if (!u32(rest, &s->number))
            return damaged(p, "a malformed SEGMENT line");
    } else if (key("FIRST_FRAME")) {
        if (!u32(rest, &s->first_frame))
            return damaged(p, "a malformed FIRST_FRAME line");
        *seen |= 1;
        p->frame.frame = s->first_frame;
    } else if (key("WHY")) {
        header_text(s->why, sizeof s->why, rest);
    } else if (key("PROGRAM")) {
        // The name may be empty: "PROGRAM  prg=... cart=...".
        const char *prg = strstr(rest, " prg=");
        // For "PROGRAM demo prg=1A cart=2", prg - rest is 4. Splitting starts at offset 5 and
        // gives "prg=1A" and "cart=2"; the name is the first 4 characters. Names may hold blanks,
        // as that part is not split.
        if (!prg || !split(copy + (prg - rest) + 1, t, &n) || n != 2 || strncmp(t[0], "prg=", 4) ||
            strncmp(t[1], "cart=", 5) || !u32(t[0] + 4, &s->prg_hash, 16) || !u32(t[1] + 5, &s->cart_constant, 16))
            return damaged(p, "a malformed PROGRAM line");
        snprintf(s->program, sizeof s->program, "%.*s", (int)(prg - rest), rest);
        *seen |= 2;
    } else if (key("REGION")) {
        if (strcmp(rest, "pal") && strcmp(rest, "ntsc"))
            return damaged(p, "a malformed REGION line");
        s->pal = !strcmp(rest, "pal");
        *seen |= 4;
    } else if (key("FDS") || key("NATIVE") || key("MODS")) {
        if (strcmp(rest, "0") && strcmp(rest, "1"))
            return damaged(p, "a malformed flag line");
        if (key("FDS")) {
            s->fds = rest[0] == '1';
            *seen |= 8;
        } else if (key("NATIVE")) {
            s->native = rest[0] == '1';
        }
    } else if (key("EXTRA_SCANLINES")) {
        if (!u32(rest, &s->extra_scanlines) || s->extra_scanlines > 262)
            return damaged(p, "a malformed EXTRA_SCANLINES line");
        *seen |= 16;
    } else if (key("POLICY")) {
        uint32_t policy = 0;
        if (!u32(rest, &policy, 16))
            return damaged(p, "a malformed POLICY line");
    } else if (key("VIDEO")) {
        int32_t v = 0;
        if (!split(copy, t, &n) || n != 4)
            return damaged(p, "a malformed VIDEO line");
        for (int i = 0; i < 4; i++)
            if (!signed_int(t[i], -1, 1 << 20, &v))
                return damaged(p, "a malformed VIDEO line");
    } else if (!key("SESSION") && !key("HLE") && !key("VIEW_MODE") && !key("OPTION")) {
        return damaged(p, "an unknown header line");
    }
    return CYC_REPLAY_PARSE_OK;
}

} // namespace

// On failure *out keeps what was read before the bad line, so go by the return code. A cut file
// can still return CYC_REPLAY_PARSE_OK, with cut set and its finished frames kept.
int cyc_replay_parse_segment(const uint8_t *bytes, size_t length, CycReplaySegment *out, char *message,
                             size_t message_size)
{
    *out = CycReplaySegment{};
    Parser p = {};
    p.seg = out;
    p.message = message;
    p.message_size = message_size;
    cyc_say(message, message_size, "%s", "");
    bool begin = false;
    uint32_t seen = 0;
    size_t at = 0;
    char line[LINE_LIMIT];
    while (at < length) {
        const uint8_t *end = (const uint8_t *)memchr(bytes + at, '\n', length - at);
        if (!end) {
            out->cut = 1; // a line the crash cut
            break;
        }
        const size_t n = (size_t)(end - (bytes + at));
        p.line++;
        if (n >= sizeof line)
            return damaged(&p, "a line too long for a segment");
        // With zero bytes refused, the later code can treat line as a C string without losing its
        // tail. Tabs and carriage returns are refused too.
        for (size_t i = 0; i < n; i++)
            if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7E)
                return damaged(&p, "bytes that are not text");
        memcpy(line, bytes + at, n);
        line[n] = 0;
        at += n + 1;
        int rc;
        if (p.line == 1) {
            if (strncmp(line, "CYCREPLAY ", 10) != 0)
                return damaged(&p, "not a replay segment (it does not begin with \"CYCREPLAY 2\")");
            if (strcmp(line + 10, "2") != 0) {
                cyc_say(message, message_size, "a replay segment of format %s; this build reads format 2", line + 10);
                return CYC_REPLAY_PARSE_REFUSED;
            }
            continue;
        }
        rc = begin ? body_line(&p, line) : header_line(&p, line, &begin, &seen);
        if (rc != CYC_REPLAY_PARSE_OK)
            return rc;
    }
    // p.line counts whole lines, so bytes without a single newline end here too.
    if (p.line == 0)
        return damaged(&p, "an empty file");
    // Also cut when the file stops before BEGIN or inside a frame. The unfinished frame is not in
    // frames, though its pokes stay at the end of pokes.
    if (!begin || p.open)
        out->cut = 1;
    if (out->fds || out->disk_lines) {
        cyc_say(message, message_size,
                "disk-program segments (FDS and \"D\" lines) cannot be replayed by this build yet; segment refused");
        return CYC_REPLAY_PARSE_REFUSED;
    }
    return CYC_REPLAY_PARSE_OK;
}
