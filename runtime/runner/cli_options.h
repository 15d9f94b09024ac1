// Command-line options as a table: one row per option (name, kind, range,
// destination, message). The runner, cyc-testrun and the build tools parse
// their arguments with it, so every number is read whole and range-checked
// the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum CycOptKind : uint8_t {
    CYC_OPT_FLAG, // no value: the byte at the destination becomes 1
    CYC_OPT_TEXT, // one value: its pointer is stored (borrowed from argv)
    CYC_OPT_INT,  // one whole decimal number in min..max, stored in `width` bytes
    CYC_OPT_WORD, // one of the words "a|b|c": its index stored in `width` bytes
    CYC_OPT_LIST, // `values` arguments, handed to `take` alone
};

// No destination: the value is only checked (and handed to `take`).
constexpr size_t CYC_OPT_NO_DEST = (size_t)-1;

struct CycOption {
    const char *name;
    uint8_t kind;
    uint8_t values; // arguments after the name (LIST only; the others imply it)
    uint8_t width;  // destination bytes of INT and WORD: 1, 2, 4 or 8
    uint8_t marks;  // the caller's bits, reported for every option taken
    int64_t min, max;
    size_t dest;       // offset in the caller's record, or CYC_OPT_NO_DEST
    const char *words; // WORD: the accepted words, "|" between them
    // Runs after the value was checked and stored: 1 taken, 0 refused with
    // the row's message, -1 refused with a message of its own already
    // printed. values is null for a FLAG, else the option's arguments.
    int (*take)(void *record, const char *name, char **values);
    // The refusal of a bad value; "%s" in it stands for the option's name.
    const char *usage;
};

enum { CYC_OPT_UNKNOWN = 0, CYC_OPT_TAKEN = 1, CYC_OPT_REFUSED = 2 };

// Looks argv[*index] up by exact name. TAKEN: stored, *index moved to the
// option's last value, *row set. REFUSED: the option's message (or
// "%s needs a value" when its values are missing) was printed on err.
// UNKNOWN: no row has that name; nothing changed.
int cyc_option_take(const CycOption *table, size_t count, int argc, char **argv, int *index, void *record,
                    const CycOption **row, FILE *err);

// A whole decimal number: an optional sign and digits, nothing before or
// after them, within min..max. 1 and *out set, else 0.
int cyc_parse_whole(const char *text, int64_t min, int64_t max, int64_t *out);
// The number at the start of text (sign and digits, in min..max); *rest is
// set to the first character after its digits.
int cyc_parse_whole_prefix(const char *text, int64_t min, int64_t max, int64_t *out, const char **rest);
