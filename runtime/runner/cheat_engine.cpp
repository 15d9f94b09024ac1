// The cheat engine. Every byte goes through the plugin services' peek and
// poke, so a cheat never has bus side effects and compiled RAM views hear of
// each store. Holds never overlap: a new hold first takes its range out of
// the others, and the table never holds more than CYC_CHEAT_MAX_HOLDS
// entries; a command that would need more changes nothing.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_cheat.h"
#include "cyc_machine.h"
#include "cyc_mods.h"

// The schedule grows through this pointer but is released with free(), so a replacement must
// return blocks that free() accepts.
void *(*cyc_script_realloc)(void *block, size_t size) = realloc;

// Entries 0 to hold_count - 1 are live, in the order in which they are applied each frame.
static CycCheat holds[CYC_CHEAT_MAX_HOLDS];
static uint32_t hold_count;

// Sorted by frame from schedule_cursor on. Consumed entries stay in front of the cursor until a
// reset, so they still count as scheduled.
static CycScheduledCheat *schedule;
static uint32_t schedule_count, schedule_capacity;
static uint32_t schedule_cursor; // first entry not yet consumed

static void (*replay_hook)(uint16_t address, uint8_t value);

// Indexed by a cheat's kind, so the order has to follow the kind constants.
static const char *const kind_words[] = {"poke", "hold", "hold_max", "hold_min"};
// Indexed by a condition's op, so the order has to follow the op constants.
static const char *const op_texts[] = {"==", "!=", "<", "<=", ">", ">=", "&", "!&"};

// ---------------------------------------------------------------------------
// Grammar

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static bool is_word_char(char c)
{
    return isalnum((unsigned char)c) || c == '_';
}

// A command ends at the end of the text, a line end or a comment.
static bool at_end(const char *p)
{
    return *p == 0 || *p == '\n' || *p == '\r' || *p == '#';
}

static const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        p++;
    return p;
}

// The word at p equals word (any case) and ends there.
static bool word_is(const char *p, size_t length, const char *word)
{
    if (strlen(word) != length)
        return false;
    for (size_t i = 0; i < length; i++)
        if (toupper((unsigned char)p[i]) != word[i])
            return false;
    return true;
}

// Gives false in every case, so a parser can return it directly. A null or zero-sized buffer just
// drops the message.
static bool fail(char *error, size_t size, const char *format, ...)
{
    if (error && size) {
        va_list args;
        va_start(args, format);
        vsnprintf(error, size, format, args);
        va_end(args);
    }
    return false;
}

// Reads digits after an optional $ or 0x and stops at the first character that is not a hex digit.
// On failure neither the cursor nor out changes, so the caller can report or try something else
// from the same place.
bool cyc_cheat_parse_hex(const char **cursor, unsigned long max, unsigned long *out)
{
    const char *p = *cursor;
    if (*p == '$')
        p++;
    else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    if (!isxdigit((unsigned char)*p))
        return false;
    unsigned long value = 0;
    bool over = false;
    // With max 0xFF, "1234" goes 1, 0x12, then 0x123 is over and becomes 0x100; the last digit is
    // still read, but the result stays a failure.
    for (; isxdigit((unsigned char)*p); p++) {
        const unsigned digit = isdigit((unsigned char)*p) ? (unsigned)(*p - '0') : (unsigned)(toupper(*p) - 'A' + 10);
        value = value * 16 + digit;
        if (value > max)
            over = true, value = max + 1; // no wrap on long digit runs
    }
    if (over)
        return false;
    *out = value;
    *cursor = p;
    return true;
}

// Builds the command in a local and copies it to out only after the whole text has been accepted,
// so a failed parse leaves out as it was. The form is a word, an address or range, a byte value
// and an optional IF; the unhold commands stop before the value.
bool cyc_cheat_parse(const char *text, CycCheat *out, char *error, size_t error_size)
{
    if (!text)
        return fail(error, error_size, "unknown cheat command");
    CycCheat c = {};
    const char *p = skip_blanks(text);
    const char *word = p;
    while (is_word_char(*p))
        p++;
    const size_t length = (size_t)(p - word);
    if (word_is(word, length, "POKE"))
        c.kind = CYC_CHEAT_POKE;
    else if (word_is(word, length, "HOLD_MAX"))
        c.kind = CYC_CHEAT_HOLD_MAX;
    else if (word_is(word, length, "HOLD_MIN"))
        c.kind = CYC_CHEAT_HOLD_MIN;
    else if (word_is(word, length, "HOLD"))
        c.kind = CYC_CHEAT_HOLD;
    else if (word_is(word, length, "UNHOLD"))
        c.kind = CYC_CHEAT_UNHOLD;
    else
        return fail(error, error_size, "unknown cheat command");

    p = skip_blanks(p);
    if (c.kind == CYC_CHEAT_UNHOLD) {
        // ALL has to be tried before an address. Any other word moves p back, so in "UNHOLD A0"
        // the A0 is read again as hex.
        const char *all = p;
        while (is_word_char(*p))
            p++;
        if (word_is(all, (size_t)(p - all), "ALL")) {
            c.kind = CYC_CHEAT_UNHOLD_ALL;
            c.first = 0;
            c.last = 0xFFFF;
            if (!at_end(skip_blanks(p)))
                return fail(error, error_size, "cheat: trailing text");
            *out = c;
            return true;
        }
        p = all;
    }

    unsigned long first, last;
    if (!cyc_cheat_parse_hex(&p, 0xFFFF, &first))
        return fail(error, error_size, "cheat: bad address");
    last = first;
    // The dash must follow the first address directly, without blanks. A single address becomes a
    // range of one byte.
    if (*p == '-') {
        p++;
        if (!cyc_cheat_parse_hex(&p, 0xFFFF, &last) || last < first)
            return fail(error, error_size, "cheat: bad address range");
    }
    // Both ends must lie in the same RAM area. $1F00-$6100 starts and ends in RAM but is refused,
    // because last is at least $2000 while first is below $6000.
    if (last >= 0x2000 && (last > 0xDFFF || first <= 0x5FFF))
        return fail(error, error_size, "cheat: $%04lX-$%04lX is not RAM ($0000-$1FFF, $6000-$DFFF)", first, last);
    c.first = (uint16_t)first;
    c.last = (uint16_t)last;

    if (c.kind == CYC_CHEAT_UNHOLD) {
        if (!at_end(skip_blanks(p)))
            return fail(error, error_size, "cheat: trailing text");
        *out = c;
        return true;
    }

    p = skip_blanks(p);
    unsigned long value;
    if (!cyc_cheat_parse_hex(&p, 0xFF, &value))
        return fail(error, error_size, "cheat: bad byte value");
    c.value = (uint8_t)value;

    p = skip_blanks(p);
    // Testing for the end first keeps the look at p[1] inside the string, and the test on p[2]
    // rejects longer words that begin with IF.
    if (!at_end(p) && toupper((unsigned char)p[0]) == 'I' && toupper((unsigned char)p[1]) == 'F' &&
        !is_word_char(p[2])) {
        p = skip_blanks(p + 2);
        // The condition address is not limited to the RAM ranges. Whether it can be read is found
        // out when the condition is evaluated.
        unsigned long address, byte;
        if (!cyc_cheat_parse_hex(&p, 0xFFFF, &address))
            return fail(error, error_size, "cheat: bad IF address");
        p = skip_blanks(p);
        // Two-character operators before their one-character prefixes.
        static const struct {
            const char *text;
            uint32_t op;
        } ops[] = {{"==", CYC_CHEAT_EQ}, {"!=", CYC_CHEAT_NE}, {"<=", CYC_CHEAT_LE}, {">=", CYC_CHEAT_GE},
                   {"<", CYC_CHEAT_LT},  {">", CYC_CHEAT_GT},  {"&", CYC_CHEAT_AND}, {"!&", CYC_CHEAT_NAND}};
        bool found = false;
        for (const auto &o : ops) {
            const size_t n = strlen(o.text);
            if (!strncmp(p, o.text, n)) {
                c.op = o.op;
                p += n;
                found = true;
                break;
            }
        }
        if (!found)
            return fail(error, error_size, "cheat: IF needs == != < <= > >= & !&");
        p = skip_blanks(p);
        if (!cyc_cheat_parse_hex(&p, 0xFF, &byte))
            return fail(error, error_size, "cheat: bad IF byte");
        c.has_condition = 1;
        c.cond_address = (uint16_t)address;
        c.cond_value = (uint8_t)byte;
        p = skip_blanks(p);
    }
    if (!at_end(p))
        return fail(error, error_size, "cheat: trailing text");
    *out = c;
    return true;
}

// ---------------------------------------------------------------------------
// Memory

void cyc_cheat_set_replay_hook(void (*hook)(uint16_t address, uint8_t value))
{
    replay_hook = hook;
}

// A condition whose address cannot be peeked, or whose op is out of range, counts as false, so the
// cheat does not write. A cheat without a condition passes.
static bool condition_holds(const CycCheat *c)
{
    if (!c->has_condition)
        return true;
    uint8_t left;
    if (!cyc_mod_peek(c->cond_address, &left) || c->op > CYC_CHEAT_NAND)
        return false;
    const uint8_t right = c->cond_value;
    switch (c->op) {
    case CYC_CHEAT_EQ: return left == right;
    case CYC_CHEAT_NE: return left != right;
    case CYC_CHEAT_LT: return left < right;
    case CYC_CHEAT_LE: return left <= right;
    case CYC_CHEAT_GT: return left > right;
    case CYC_CHEAT_GE: return left >= right;
    case CYC_CHEAT_AND: return (left & right) != 0;
    default: return (left & right) == 0;
    }
}

void cyc_cheat_write_range(const CycCheat *c)
{
    // The counter is wider than an address: a 16-bit one would wrap from 0xFFFF to 0 and never
    // pass a last of 0xFFFF.
    for (uint32_t address = c->first; address <= c->last; address++) {
        uint8_t old;
        if (!cyc_mod_peek((uint16_t)address, &old))
            continue;
        // Bytes already satisfying the cheat are skipped, so they cause no store, event or hook
        // call. For HOLD_MAX 05 a 9 becomes 5 and a 3 stays; HOLD_MIN 05 does the reverse.
        const bool write = c->kind == CYC_CHEAT_HOLD_MAX   ? old > c->value
                           : c->kind == CYC_CHEAT_HOLD_MIN ? old < c->value
                                                           : old != c->value;
        if (!write || !cyc_mod_poke((uint16_t)address, c->value))
            continue;
        // Old and new byte fill the low 16 bits: 9 replaced by 5 logs 0x0905 there, with the kind
        // above. Only a successful poke gets this far.
        cyc_event_log(CYC_EV_CHEAT, (uint16_t)address, c->kind << 16 | (uint32_t)old << 8 | c->value);
        if (replay_hook)
            replay_hook((uint16_t)address, c->value);
    }
}

// ---------------------------------------------------------------------------
// Hold table

int cyc_cheat_unhold_range(uint16_t first, uint16_t last)
{
    // The table the command leaves is counted before anything changes.
    uint32_t count = 0;
    for (uint32_t k = 0; k < hold_count; k++) {
        const CycCheat &h = holds[k];
        if (h.last < first || h.first > last)
            count++;
        else
            count += (h.first < first) + (h.last > last);
    }
    if (count > CYC_CHEAT_MAX_HOLDS)
        return 0;
    // The new table is built aside because a split writes two entries for one read and would
    // overwrite holds not yet visited. Being static, the buffer is shared by all calls.
    static CycCheat kept[CYC_CHEAT_MAX_HOLDS];
    uint32_t n = 0;
    for (uint32_t k = 0; k < hold_count; k++) {
        const CycCheat &h = holds[k];
        if (h.last < first || h.first > last) {
            kept[n++] = h;
            continue;
        }
        if (h.first < first) {
            kept[n] = h;
            // No wrap is possible: h.first below first means first is at least 1. In the same way
            // h.last above last keeps last + 1 within 16 bits.
            kept[n++].last = (uint16_t)(first - 1);
        }
        if (h.last > last) {
            kept[n] = h;
            kept[n++].first = (uint16_t)(last + 1);
        }
    }
    memcpy(holds, kept, n * sizeof kept[0]);
    hold_count = n;
    return 1;
}

// The table after taking out the range, plus the new hold.
static int add_hold(const CycCheat *c)
{
    // Starts at 1 for the new hold. Checking the total before the range is taken out means a
    // refused hold does not cost the old ones. Holding the same range again works even in a full
    // table, since the old entry counts zero.
    uint32_t count = 1;
    for (uint32_t k = 0; k < hold_count; k++) {
        const CycCheat &h = holds[k];
        if (h.last < c->first || h.first > c->last)
            count++;
        else
            count += (h.first < c->first) + (h.last > c->last);
    }
    if (count > CYC_CHEAT_MAX_HOLDS) {
        fprintf(stderr, "cheat: more than %d holds; $%04X ignored\n", CYC_CHEAT_MAX_HOLDS, c->first);
        return 0;
    }
    // The result needs no check, as the count above already includes one entry more than this call
    // leaves.
    cyc_cheat_unhold_range(c->first, c->last);
    holds[hold_count++] = *c;
    return 1;
}

// One command as the schedule or the QA server hands it over; writes only
// when write is set.
static int act(const CycCheat *c, bool write)
{
    switch (c->kind) {
    // Dropping the count is enough, since entries past it are never read.
    case CYC_CHEAT_UNHOLD_ALL: hold_count = 0; return 1;
    case CYC_CHEAT_UNHOLD:
        if (!cyc_cheat_unhold_range(c->first, c->last)) {
            fprintf(stderr, "cheat: more than %d holds; $%04X ignored\n", CYC_CHEAT_MAX_HOLDS, c->first);
            return 0;
        }
        return 1;
    case CYC_CHEAT_HOLD:
    case CYC_CHEAT_HOLD_MAX:
    // A hold is only entered in the table here. Its condition is not looked at and nothing is
    // written until the next cyc_cheat_frame pass over the holds.
    case CYC_CHEAT_HOLD_MIN: return add_hold(c);
    default:
        // A poke tests its condition once, at this moment. When it fails the command still counts
        // as done and is not tried again.
        if (write && condition_holds(c))
            cyc_cheat_write_range(c);
        return 1;
    }
}

int cyc_cheat_apply(const CycCheat *cheat)
{
    return act(cheat, true);
}

uint32_t cyc_cheat_hold_count(void)
{
    return hold_count;
}

void cyc_cheat_list_holds(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    size_t length = 0;
    // snprintf returns the length it wanted, so room is checked beforehand to keep length inside
    // the buffer. An entry with its condition takes at most 37 characters, and the list ends early
    // at a whole entry when fewer than 49 bytes are left.
    for (uint32_t k = 0; k < hold_count && length + 48 < size; k++) {
        const CycCheat &h = holds[k];
        const char *word = h.kind <= CYC_CHEAT_HOLD_MIN ? kind_words[h.kind] : "poke";
        length += (size_t)snprintf(buffer + length, size - length, "%s%s %04X-%04X %02X", k ? ", " : "", word, h.first,
                                   h.last, h.value);
        if (h.has_condition && length + 24 < size)
            length += (size_t)snprintf(buffer + length, size - length, " if %04X %s %02X", h.cond_address,
                                       h.op <= CYC_CHEAT_NAND ? op_texts[h.op] : "==", h.cond_value);
    }
}

// ---------------------------------------------------------------------------
// Schedule

bool cyc_cheat_schedule(int64_t frame, const CycCheat *cheat)
{
    if (schedule_count == schedule_capacity) {
        // Keeps the doubled capacity times the entry size within 32 bits.
        if (schedule_capacity > UINT32_MAX / 2 / sizeof *schedule)
            return false;
        const uint32_t grown = schedule_capacity ? schedule_capacity * 2 : 64;
        // The result goes into a separate pointer, so when growing fails the old schedule is still
        // held and usable. Capacity runs 64, 128, 256 and so on.
        void *block = cyc_script_realloc(schedule, (size_t)grown * sizeof *schedule);
        if (!block)
            return false;
        schedule = (CycScheduledCheat *)block;
        schedule_capacity = grown;
    }
    uint32_t at = schedule_count;
    // Moves back only past later frames, so commands for the same frame run in the order they were
    // added. With frames 10, 20, 30 waiting, another 20 lands at index 2. It stops at the cursor,
    // so a command for a past frame is not lost but runs at the next cyc_cheat_frame.
    while (at > schedule_cursor && schedule[at - 1].frame > frame)
        at--;
    memmove(&schedule[at + 1], &schedule[at], (schedule_count - at) * sizeof *schedule);
    schedule[at] = {frame, *cheat};
    schedule_count++;
    return true;
}

uint32_t cyc_cheat_scheduled_count(void)
{
    return schedule_count;
}

uint32_t cyc_cheat_consumed_count(void)
{
    return schedule_cursor;
}

// Scheduled commands run before the holds, so a hold due this frame already writes in this call,
// and one released this frame no longer does.
void cyc_cheat_frame(int64_t frame)
{
    // Using <= also catches up on frames that were passed over. An entry is consumed even when the
    // hold table refuses it.
    while (schedule_cursor < schedule_count && schedule[schedule_cursor].frame <= frame)
        act(&schedule[schedule_cursor++].cheat, true);
    // Conditions are read again for each hold in table order, so a write by an earlier hold can
    // change whether a later one applies.
    for (uint32_t k = 0; k < hold_count; k++)
        if (condition_holds(&holds[k]))
            cyc_cheat_write_range(&holds[k]);
}

// Brings the hold table to the state it would have at the start of frame, without touching memory.
// With a poke at 5, a hold at 7 and a poke at 10, skipping to 10 drops the first, enters the
// second and leaves the third for cyc_cheat_frame.
void cyc_cheat_skip_to(int64_t frame)
{
    while (schedule_cursor < schedule_count && schedule[schedule_cursor].frame < frame)
        act(&schedule[schedule_cursor++].cheat, false);
}

// Empties the schedule and the holds but keeps the replay hook. A null block with capacity 0 makes
// the next cyc_cheat_schedule allocate afresh.
void cyc_cheat_reset(void)
{
    free(schedule);
    schedule = nullptr;
    schedule_count = schedule_capacity = schedule_cursor = 0;
    hold_count = 0;
}
