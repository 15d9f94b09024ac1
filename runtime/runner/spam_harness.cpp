// The --spam soak driver: walks the AccuracyCoin menu to one test, then
// presses A (and, unless told not to, the D-pad) at random and counts the
// results the test produces.
#include <cstring>

#include "testrom_harness.h"

// Steps a small state machine once per frame and returns the pad byte to press. States 0 to 3 wait
// for the menu, find the page, enter the list and reach the row; state 4 presses at random for
// good. cyc_spam_setup must run first, since it fixes the seed and the two result addresses that
// count_results watches.
enum { PAD_A = 0x80, PAD_UP = 0x08, PAD_DOWN = 0x04, PAD_RIGHT = 0x01 };

void cyc_spam_setup(CycSpamState *s, const uint8_t *prg, uint32_t prg_size, uint32_t page, uint32_t row, uint32_t seed,
                    uint8_t dpad)
{
    memset(s, 0, sizeof *s);
    s->page = page;
    s->row = row;
    // Xorshift maps zero to zero forever, so seed 0 becomes 1.
    s->rng = seed ? seed : 1;
    s->dpad = dpad;
    s->addr[0] = cyc_testrom_result_addr(prg, prg_size, page, row);
    s->addr[1] = cyc_testrom_result_addr(prg, prg_size, page, row + 1);
}

// One xorshift32 step; its bit 0.
static bool random_bit(CycSpamState *s)
{
    uint32_t x = s->rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s->rng = x;
    return x & 1;
}

static void enter(CycSpamState *s, uint32_t state)
{
    s->state = state;
    // Restarts the per-state count that state 0 compares with 30; frames_total runs on for the
    // log.
    s->frames = 0;
}

static void count_results(CycSpamState *s, const uint8_t *ram, FILE *out)
{
    for (int k = 0; k < 2; k++) {
        const uint8_t b = ram[s->addr[k] & 0x7FF];
        // Counts only the change from running to a finished value, so a result that stays in RAM
        // for many frames counts once.
        if (b != 0 && b != CYC_ACCCOIN_RESULT_RUNNING && s->last[k] == CYC_ACCCOIN_RESULT_RUNNING) {
            s->results++;
            if (b & 1)
                s->passed++;
            else if (out)
                fprintf(out, "frame %ld: row %d FAIL error %u ($%03X=%02X) after %d results\n", (long)s->frames_total,
                        (int)(s->row + k), (unsigned)(b >> 2), s->addr[k], b, (int)s->results);
        }
        s->last[k] = b;
    }
}

uint8_t cyc_spam_next_input(CycSpamState *s, const uint8_t *ram, FILE *out)
{
    s->frames++;
    s->frames_total++;
    const uint8_t sel = ram[CYC_ACCCOIN_ROW];
    switch (s->state) {
    case 0:
        if (ram[CYC_ACCCOIN_MENU_UP] > 9 && s->frames > 30)
            enter(s, 1);
        return 0;
    case 1:
        if (ram[CYC_ACCCOIN_PAGE] == s->page) {
            enter(s, 2);
            return 0;
        }
        return random_bit(s) ? PAD_RIGHT : 0;
    case 2:
        if (sel == 0xFF)
            return random_bit(s) ? PAD_DOWN : 0;
        enter(s, 3);
        return 0;
    case 3:
        // A cursor already past the row also ends the walk.
        if (sel >= s->row) {
            enter(s, 4);
            if (out)
                fprintf(out, "spam: page %d row %d, results $%03X and $%03X\n", (int)s->page + 1, (int)s->row,
                        s->addr[0], s->addr[1]);
            return 0;
        }
        return random_bit(s) ? PAD_DOWN : 0;
    default: {
        count_results(s, ram, out);
        uint8_t pad = random_bit(s) ? PAD_A : 0;
        // Down on the chosen row and Up elsewhere, as the next row's result is watched too.
        // Without dpad the second bit is not drawn, so the same seed gives other A presses.
        if (s->dpad && random_bit(s))
            pad |= sel != s->row ? PAD_UP : PAD_DOWN;
        return pad;
    }
    }
}
