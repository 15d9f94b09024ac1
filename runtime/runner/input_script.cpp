// The scripted-input loader and the step walk. A script is read whole
// before the first frame; its steps stay in file order and are walked with
// one cursor, so a step written after a later frame is applied as soon as
// the walk reaches it. Nothing is written past the step list: a list that
// cannot grow ends the load.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_disk.h"
#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "file_io.h"

CycInputScriptState cyc_input_script_state;

static CycInputStep *steps;
static uint32_t step_count, step_capacity;
static uint32_t next_step;

static const struct {
    const char *name;
    uint8_t bit;
} buttons[] = {{"A", 0x80},  {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
               {"UP", 0x08}, {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01}};

static const char *const cheat_words[] = {"POKE", "HOLD", "HOLD_MAX", "HOLD_MIN", "UNHOLD"};

// A script line: at most 255 characters; the rest of a longer line is
// passed over, never read as a line of its own.
enum { LINE_SIZE = 256 };
// A script is read whole before the first frame.
constexpr size_t SCRIPT_MAX_BYTES = (size_t)64 << 20;

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static bool is_line_end(char c)
{
    return c == 0 || c == '\n' || c == '\r';
}

static bool equal_nocase(const char *a, size_t length, const char *b)
{
    if (strlen(b) != length)
        return false;
    for (size_t i = 0; i < length; i++)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i]))
            return false;
    return true;
}

// "%s: %s: %s" with the command as the line held it; a command without its
// line end (the file's last line, a cut line) still ends the message.
// Disk events the scripts added to the disk's list.
static uint32_t script_disk_events;

static void refuse(const char *path, const char *reason, const char *command)
{
    const size_t n = strlen(command);
    fprintf(stderr, "%s: %s: %s%s", path, reason, command, n && command[n - 1] == '\n' ? "" : "\n");
}

static bool append_step(const CycInputStep &step)
{
    if (step_count == step_capacity) {
        if (step_capacity > UINT32_MAX / 2 / sizeof *steps)
            return false;
        const uint32_t grown = step_capacity ? step_capacity * 2 : 64;
        void *block = cyc_script_realloc(steps, (size_t)grown * sizeof *steps);
        if (!block)
            return false;
        steps = (CycInputStep *)block;
        step_capacity = grown;
    }
    steps[step_count++] = step;
    return true;
}

// Button names and, for an extra-word step, L and R, from tokens separated
// by "+", blanks and tabs.
static void read_buttons(const char *p, CycInputStep *step)
{
    if (*p == '-')
        return;
    while (!is_line_end(*p)) {
        while (*p == '+' || is_blank(*p))
            p++;
        const char *token = p;
        while (!is_line_end(*p) && *p != '+' && !is_blank(*p))
            p++;
        const size_t length = (size_t)(p - token);
        if (!length)
            continue;
        for (const auto &b : buttons)
            if (equal_nocase(token, length, b.name))
                step->buttons |= b.bit;
        if (step->kind == CYC_STEP_EXTRA_WORD) {
            if (equal_nocase(token, length, "L"))
                step->extra_word |= 1;
            if (equal_nocase(token, length, "R"))
                step->extra_word |= 2;
        }
    }
}

// The player prefix of a pad command ("2:", "X1:"); returns its button list.
static const char *read_pad_player(const char *command, CycInputStep *step)
{
    const char *p = command;
    const char first = (char)toupper((unsigned char)p[0]);
    const bool prefixed = first == 'X' || first == 'L';
    const char *digit = prefixed ? p + 1 : p;
    step->player = 0;
    step->kind = CYC_STEP_PAD;
    if (*digit < '1' || *digit > '4' || digit[1] != ':')
        return command;
    step->player = (uint8_t)(*digit - '1');
    const char *rest = digit + 2;
    if (first == 'X')
        step->kind = CYC_STEP_EXTRA_WORD;
    else if (first == 'L')
        step->kind = *rest == '=' ? CYC_STEP_OVERRIDE_CLEAR : CYC_STEP_OVERRIDE;
    return rest;
}

// One line: 1 taken or skipped, 0 refused (the reason printed).
static int load_line(const char *path, const char *line)
{
    const char *p = line;
    while (is_blank(*p))
        p++;
    if (*p == 0 || *p == '\n' || *p == '#')
        return 1;
    char *after = nullptr;
    const long long frame = strtoll(p, &after, 10);
    if (after == p)
        return 1;
    p = after;
    while (is_blank(*p))
        p++;
    const char *command = p;

    const char *word_end = command;
    while (isalpha((unsigned char)*word_end) || *word_end == '_')
        word_end++;
    for (const char *word : cheat_words) {
        if (!equal_nocase(command, (size_t)(word_end - command), word))
            continue;
        char error[96] = "out of memory";
        CycCheat cheat;
        if (!cyc_cheat_parse(command, &cheat, error, sizeof error) || !cyc_cheat_schedule(frame, &cheat)) {
            refuse(path, error, command);
            return 0;
        }
        cyc_input_script_state.cheat_commands++;
        return 1;
    }
    if (!strncmp(command, "DISK_", 5)) {
        char word[32], side[32];
        const int n = sscanf(command, "%31s %31s", word, side);
        if (n < 1 || !cyc_disk_event_add(frame, word, n > 1 ? side : nullptr)) {
            refuse(path, "bad disk command", command);
            return 0;
        }
        script_disk_events++;
        return 1;
    }

    CycInputStep step = {};
    step.frame = frame;
    const char *button_part = read_pad_player(command, &step);
    if (step.kind != CYC_STEP_OVERRIDE_CLEAR)
        read_buttons(button_part, &step);
    if (!append_step(step)) {
        refuse(path, "out of memory", command);
        return 0;
    }
    return 1;
}

int cyc_input_script_load(const char *path)
{
    char reason[160] = "";
    FILE *f = cyc_file_open_checked(path, SCRIPT_MAX_BYTES, "a script", nullptr, reason, sizeof reason);
    if (!f) {
        fprintf(stderr, "[cyc input] %s: %s\ncannot read %s\n", path ? path : "(null)", reason, path ? path : "(null)");
        return 0;
    }
    char line[LINE_SIZE];
    int ok = 1;
    for (;;) {
        size_t n = 0;
        int c = EOF;
        bool any = false;
        while ((c = getc(f)) != EOF) {
            any = true;
            if (n < sizeof line - 1)
                line[n++] = (char)c;
            if (c == '\n')
                break;
        }
        if (!any)
            break;
        line[n] = 0;
        if (!load_line(path, line)) {
            ok = 0;
            break;
        }
        if (c == EOF)
            break;
    }
    if (ok && ferror(f)) {
        fprintf(stderr, "cannot read %s\n", path);
        ok = 0;
    }
    fclose(f);
    if (ok)
        printf("input: %d steps, %d disk events, %d cheat commands from %s\n", (int)step_count,
               (int)(cyc_input_script_state.other_disk_events + script_disk_events),
               (int)cyc_input_script_state.cheat_commands, path);
    return ok;
}

void cyc_input_script_apply(int64_t frame, bool pads_only)
{
    CycInputScriptState &s = cyc_input_script_state;
    for (; next_step < step_count && steps[next_step].frame <= frame; next_step++) {
        const CycInputStep &step = steps[next_step];
        const uint8_t p = step.player & 3;
        switch (step.kind) {
        case CYC_STEP_PAD: s.pads[p] = step.buttons; break;
        case CYC_STEP_OVERRIDE:
            if (!pads_only) {
                s.override_on[p] = 1;
                s.override_byte[p] = step.buttons;
            }
            break;
        case CYC_STEP_OVERRIDE_CLEAR:
            if (!pads_only) {
                s.override_on[p] = 0;
                s.override_byte[p] = 0;
            }
            break;
        case CYC_STEP_EXTRA_WORD:
            s.extra_words[p] = step.extra_word;
            s.extra_set[p] = 1;
            break;
        default: break;
        }
    }
}

uint32_t cyc_input_script_step_count(void)
{
    return step_count;
}

const CycInputStep *cyc_input_script_steps(void)
{
    return steps;
}

void cyc_input_script_reset(void)
{
    free(steps);
    steps = nullptr;
    step_count = step_capacity = next_step = 0;
    cyc_input_script_state = {};
}
