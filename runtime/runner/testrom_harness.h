// Drivers for the AccuracyCoin test ROM: one presses START on its menu and
// reports every result byte, the other walks to one test and soaks it with
// random presses. Both read the ROM's menu tables from its PRG bytes (seen as
// mapped at $8000) and watch a few of its CPU RAM bytes.
#pragma once

#include <cstdint>
#include <cstdio>

// The --acccoin driver.
struct CycTestRomState {
    uint32_t state;  // 0 boot, 1 press START, 2 wait for the start, 3 running, 4 settle, 5 finished
    uint32_t frames; // frames in this state
    uint32_t stable; // running frames in a row with the tests over and the menu up
    uint8_t done;
    uint8_t timed_out;
};

// The --spam soak driver.
struct CycSpamState {
    uint32_t state;  // 0 boot, 1 find the page, 2 find a row, 3 reach the row, 4 soak
    uint32_t frames; // frames in this state
    uint32_t page;
    uint32_t row;
    uint32_t rng;     // xorshift32 state, never 0
    uint16_t addr[2]; // result bytes of the row and the next row
    uint8_t last[2];  // those bytes as read the frame before
    uint32_t results;
    uint32_t passed;
    uint64_t frames_total;
    uint8_t dpad;
};

struct CycAccCoinSummary {
    uint32_t passed, failed, skipped, not_run, total;
};

// CPU RAM bytes of the ROM the drivers watch.
enum {
    CYC_ACCCOIN_MENU_UP = 0xEC, // above 9 once the menu is shown
    CYC_ACCCOIN_RUNNING = 0x35, // 1 while tests run
    CYC_ACCCOIN_PAGE = 0x14,    // page shown
    CYC_ACCCOIN_ROW = 0x16,     // selected row, $FF none
};

// The ROM's value of a result byte while its test runs.
enum { CYC_ACCCOIN_RESULT_RUNNING = 3 };

void cyc_testrom_reset(CycTestRomState *s);

// Result address of that row of that page; 0 when the page or row is absent.
uint16_t cyc_testrom_result_addr(const uint8_t *prg, uint32_t prg_size, uint32_t page, uint32_t row);

void cyc_spam_setup(CycSpamState *s, const uint8_t *prg, uint32_t prg_size, uint32_t page, uint32_t row, uint32_t seed,
                    uint8_t dpad);

// One call per frame; returns player 1's controller byte for the frame.
uint8_t cyc_acccoin_next_input(CycTestRomState *s, const uint8_t *cpu_ram);
uint8_t cyc_spam_next_input(CycSpamState *s, const uint8_t *cpu_ram, FILE *out);

// Prints every page's failed and not-run rows (all rows when verbose) and
// the summary line; fills and returns the summary. A test still at the
// running value is listed as not finished and counted as failed.
CycAccCoinSummary *cyc_acccoin_report(CycAccCoinSummary *sum, const uint8_t *prg, uint32_t prg_size,
                                      const uint8_t *cpu_ram, FILE *out, int verbose);

// Exit code of an --acccoin run: 1 when a test failed or did not run, or the
// driver timed out or never finished.
int cyc_acccoin_exit_code(const CycAccCoinSummary *sum, const CycTestRomState *s);
