// Table-driven option parsing: every value is checked in full before it is
// stored, and nothing is stored for a refused option.
#include "cli_options.h"

#include <cstring>

// Leading blanks are refused, since the first character must be a sign or a digit. *out and *rest
// are written at the very end, so a refusal leaves both as they were.
int cyc_parse_whole_prefix(const char *text, int64_t min, int64_t max, int64_t *out, const char **rest)
{
    if (!text)
        return 0;
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    // Accumulate as a magnitude, refusing anything past the 64-bit range.
    const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        const unsigned digit = (unsigned)(*p - '0');
        // The room left is tested before multiplying, as v * 10 + digit could wrap. For a positive
        // number with v at 922337203685477580, digit 7 allows exactly that v and passes; digit 8
        // allows one less and is refused.
        if (v > (limit - digit) / 10)
            return 0;
        v = v * 10 + digit;
    }
    // The magnitude 2^63 has no positive int64_t form, so INT64_MIN is chosen directly instead of
    // negating it.
    const int64_t value = negative ? (v == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)v) : (int64_t)v;
    if (value < min || value > max)
        return 0;
    *out = value;
    if (rest)
        *rest = p;
    return 1;
}

int cyc_parse_whole(const char *text, int64_t min, int64_t max, int64_t *out)
{
    const char *rest = nullptr;
    int64_t v;
    // rest is read only after the prefix parsed, so null text stops at the first test. "12x"
    // parses as 12 but leaves "x" and is refused with *out untouched.
    if (!cyc_parse_whole_prefix(text, min, max, &v, &rest) || *rest)
        return 0;
    *out = v;
    return 1;
}

// Index of value among "a|b|c", or -1.
static int word_index(const char *words, const char *value)
{
    const size_t n = strlen(value);
    int index = 0;
    for (const char *w = words; *w; index++) {
        const char *bar = strchr(w, '|');
        const size_t len = bar ? (size_t)(bar - w) : strlen(w);
        // Lengths must agree before the bytes are compared, so "on" does not match "only". Among
        // "a|b|c", "c" gives 2.
        if (len == n && !memcmp(w, value, n))
            return index;
        if (!bar)
            break;
        w = bar + 1;
    }
    return -1;
}

// The casts keep the low bytes of value, so a row's range has to fit its width. Copying with
// memcpy lets dest be an unaligned offset.
static void store(void *record, size_t dest, uint8_t width, int64_t value)
{
    if (dest == CYC_OPT_NO_DEST)
        return;
    uint8_t *p = (uint8_t *)record + dest;
    switch (width) {
    case 1: {
        const uint8_t v = (uint8_t)value;
        memcpy(p, &v, 1);
        break;
    }
    case 2: {
        const uint16_t v = (uint16_t)value;
        memcpy(p, &v, 2);
        break;
    }
    case 4: {
        const uint32_t v = (uint32_t)value;
        memcpy(p, &v, 4);
        break;
    }
    default: memcpy(p, &value, 8); break;
    }
}

// usage is itself the format string, with the name as its one argument, so a literal percent sign
// in a row must be doubled.
static int refuse(const CycOption *o, FILE *err)
{
    if (o->usage && err)
        fprintf(err, o->usage, o->name);
    return CYC_OPT_REFUSED;
}

int cyc_option_take(const CycOption *table, size_t count, int argc, char **argv, int *index, void *record,
                    const CycOption **row, FILE *err)
{
    const char *arg = argv[*index];
    const CycOption *o = nullptr;
    for (size_t k = 0; k < count && !o; k++)
        if (!strcmp(arg, table[k].name))
            o = &table[k];
    if (!o)
        return CYC_OPT_UNKNOWN;
    if (row)
        *row = o;

    const int values = o->kind == CYC_OPT_FLAG ? 0 : o->kind == CYC_OPT_LIST ? o->values : 1;
    // A two-value list at index 3 needs arguments 4 and 5, hence an argc of at least 6.
    if (*index + values >= argc) {
        if (err)
            fprintf(err, "%s needs a value\n", o->name);
        return CYC_OPT_REFUSED;
    }
    char **v = values ? &argv[*index + 1] : nullptr;
    switch (o->kind) {
    case CYC_OPT_FLAG: store(record, o->dest, 1, 1); break;
    case CYC_OPT_TEXT:
        if (o->dest != CYC_OPT_NO_DEST)
            memcpy((uint8_t *)record + o->dest, &v[0], sizeof(char *));
        break;
    case CYC_OPT_INT: {
        int64_t n;
        if (!cyc_parse_whole(v[0], o->min, o->max, &n))
            return refuse(o, err);
        store(record, o->dest, o->width, n);
        break;
    }
    case CYC_OPT_WORD: {
        const int n = word_index(o->words, v[0]);
        if (n < 0)
            return refuse(o, err);
        store(record, o->dest, o->width, n);
        break;
    }
    default: break;
    }
    if (o->take) {
        const int taken = o->take(record, o->name, v);
        if (taken < 0)
            return CYC_OPT_REFUSED;
        if (!taken)
            return refuse(o, err);
    }
    *index += values;
    return CYC_OPT_TAKEN;
}
