// The AccuracyCoin menu tables and the --acccoin driver and report.
#include "testrom_harness.h"

#include <cstring>

namespace
{

// The menu tables as seen through the CPU window $8000-$FFFF.
struct MenuView {
    // The size has to be a power of two, because prg_byte masks with size - 1.
    const uint8_t *prg;
    uint32_t size;
    uint32_t at; // CPU address of the next byte; past $FFFF the table has run out
};

// Name buffers hold NAME_MAX + 1 bytes, the last for the terminator.
enum { NAME_MAX = 95, PAGE_TABLE = 0x8100 };

} // namespace

static uint8_t prg_byte(const MenuView *m, uint32_t addr)
{
    // Smaller images repeat through the window: with 16 KB, $C000 gives 0x4000 & 0x3FFF = 0, the
    // same byte as $8000.
    return m->prg[(addr - 0x8000) & (m->size - 1)];
}

static uint8_t next_byte(MenuView *m)
{
    // Past the window it returns 0xFF, the end mark of a name, so read_name must stop. The address
    // still advances, which lets next_row notice the overrun.
    return m->at <= 0xFFFF ? prg_byte(m, m->at++) : (m->at++, 0xFF);
}

static uint16_t next_word(MenuView *m)
{
    // Read in its own statement because the order of two calls within one expression is not fixed.
    const uint8_t lo = next_byte(m);
    return (uint16_t)(lo | next_byte(m) << 8);
}

// Name up to $FF; characters outside 32..126 read as "?". name may be null.
static void read_name(MenuView *m, char *name)
{
    uint32_t n = 0;
    for (;;) {
        const uint8_t c = next_byte(m);
        if (c == 0xFF)
            break;
        // A long name is cut but still read to its end mark, so the view lands on the byte after
        // it.
        if (name && n < NAME_MAX)
            name[n++] = (c >= 32 && c <= 126) ? (char)c : '?';
    }
    if (name)
        name[n] = 0;
}

static uint32_t page_count(const uint8_t *prg, uint32_t size)
{
    if (!prg || !size)
        return 0;
    const MenuView m = {prg, size, PAGE_TABLE};
    const uint32_t first = (uint32_t)(prg_byte(&m, PAGE_TABLE) | prg_byte(&m, PAGE_TABLE + 1) << 8);
    // The table is taken to end where the first page begins. A first pointer of 0x811C gives 28 /
    // 2 = 14 pages, and one below 0x8102 gives none.
    return first < PAGE_TABLE + 2 ? 0 : (first - PAGE_TABLE) / 2;
}

// Opens page `page` and reads its name; the view then stands on the first row.
static MenuView open_page(const uint8_t *prg, uint32_t size, uint32_t page, char *name)
{
    // Each entry is two bytes, so page 3 has its pointer at 0x8106.
    MenuView m = {prg, size, PAGE_TABLE + 2 * page};
    m.at = next_word(&m);
    read_name(&m, name);
    return m;
}

// Reads one row; 0 at the row that ends the page (or where the window ends).
static int next_row(MenuView *m, char *name, uint16_t *addr)
{
    // The end mark is only peeked at, so further calls keep returning 0.
    if (m->at > 0xFFFF || prg_byte(m, m->at) == 0xFF)
        return 0;
    read_name(m, name);
    *addr = next_word(m);
    // Two more bytes follow the result address and are skipped.
    m->at += 2;
    // Exactly 0x10000 means the row's last byte was at $FFFF, so it is whole. Anything higher
    // means some of it was filler.
    return m->at <= 0x10000;
}

uint16_t cyc_testrom_result_addr(const uint8_t *prg, uint32_t prg_size, uint32_t page, uint32_t row)
{
    if (page >= page_count(prg, prg_size))
        return 0;
    MenuView m = open_page(prg, prg_size, page, nullptr);
    uint16_t addr = 0;
    // Names vary in length, so a row can be reached only by reading those before it.
    for (uint32_t r = 0;; r++) {
        if (!next_row(&m, nullptr, &addr))
            return 0;
        if (r == row)
            return addr;
    }
}

void cyc_testrom_reset(CycTestRomState *s)
{
    memset(s, 0, sizeof *s);
}

// Restarts the frame count on each change of state, since every limit below is counted from entry.
static void enter(CycTestRomState *s, uint32_t state)
{
    s->state = state;
    s->frames = 0;
}

uint8_t cyc_acccoin_next_input(CycTestRomState *s, const uint8_t *ram)
{
    // Counted before the switch, so the first call in a state sees 1.
    s->frames++;
    const bool menu_up = ram[CYC_ACCCOIN_MENU_UP] > 9;
    switch (s->state) {
    case 0:
        if (menu_up && s->frames > 30) {
            enter(s, 1);
        } else if (!menu_up && s->frames > 3600) {
            // A menu that never appears goes straight to finished, with no settling.
            s->done = 1;
            s->timed_out = 1;
            enter(s, 5);
        }
        return 0;
    case 1:
        // START is held for four frames.
        if (s->frames > 3)
            enter(s, 2);
        // The fourth call changes state and still returns START.
        return 0x10;
    case 2:
        if (ram[CYC_ACCCOIN_RUNNING] == 1)
            enter(s, 3);
        else if (s->frames > 120)
            enter(s, 1);
        return 0;
    case 3:
        // A single frame that fails the test restarts the count, so a short gap between tests does
        // not end the run.
        if (ram[CYC_ACCCOIN_RUNNING] == 0 && menu_up)
            s->stable++;
        else
            s->stable = 0;
        if (s->stable >= 60) {
            enter(s, 4);
        } else if (s->frames > 72000) {
            // A run that is too long still settles and finishes, but the flag makes the exit code
            // 1.
            s->timed_out = 1;
            enter(s, 4);
        }
        return 0;
    case 4:
        if (s->frames > 120) {
            s->done = 1;
            enter(s, 5);
        }
        return 0;
    default: return 0;
    }
}

static char code_char(uint8_t b)
{
    // The code sits above the two status bits: 38 / 4 = 9 gives '9' and 42 / 4 = 10 gives 'A'.
    return b < 40 ? (char)('0' + b / 4) : (char)('A' + (b / 4 - 10));
}

CycAccCoinSummary *cyc_acccoin_report(CycAccCoinSummary *sum, const uint8_t *prg, uint32_t prg_size, const uint8_t *ram,
                                      FILE *out, int verbose)
{
    memset(sum, 0, sizeof *sum);
    const uint32_t pages = page_count(prg, prg_size);
    char name[NAME_MAX + 1];
    for (uint32_t p = 0; p < pages; p++) {
        MenuView m = open_page(prg, prg_size, p, name);
        if (verbose)
            fprintf(out, "Page %d: %s\n", (int)p + 1, name);
        uint16_t addr;
        while (next_row(&m, name, &addr)) {
            // Rows whose byte lives in page 3 only draw information.
            if ((addr >> 8) == 3)
                continue;
            sum->total++;
            // The mask folds the address into the 2 KB of CPU RAM.
            const uint8_t b = ram[addr & 0x7FF];
            const char *tag;
            char code[16] = "";
            bool always = false;
            // 0xFF and the running value 3 are both odd, so they must be tested before bit 0 or
            // they would count as passes.
            if (b == 0xFF) {
                tag = "SKIP";
                sum->skipped++;
            } else if (b == CYC_ACCCOIN_RESULT_RUNNING) {
                // Still running when the run ended (a hung test): not a pass.
                tag = "FAIL";
                sum->failed++;
                always = true;
                snprintf(code, sizeof code, " (not finished)");
            } else if (b & 1) {
                tag = "PASS";
                sum->passed++;
                // A plain 1 has no code; 5 is a pass with code 1.
                if (b >= 4)
                    snprintf(code, sizeof code, " (code %c)", code_char(b));
            } else if (b & 2) {
                tag = "FAIL";
                sum->failed++;
                always = true;
                snprintf(code, sizeof code, " (error %c)", code_char(b));
            } else {
                // Both status bits are clear.
                tag = "----";
                sum->not_run++;
                always = true;
            }
            if (always || verbose)
                fprintf(out, "  [%s] %-28s $%03X=%02X%s\n", tag, name, addr, b, code);
        }
    }
    // Each counted row adds to exactly one of the four results, so they sum to the total.
    fprintf(out, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run\n", (int)sum->passed, (int)sum->total,
            (int)sum->failed, (int)sum->skipped, (int)sum->not_run);
    return sum;
}

// Skipped tests alone do not make the run fail.
int cyc_acccoin_exit_code(const CycAccCoinSummary *sum, const CycTestRomState *s)
{
    return (sum->failed || sum->not_run || s->timed_out || !s->done) ? 1 : 0;
}
