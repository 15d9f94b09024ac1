// Translated code as the machine's step dispatch sees it. The page tables
// are link-time symbols: declared here, empty in this library
// (native_tables.cpp) and replaced by the generated unit of a build with
// translated code. RAM code views and the capture log belong to the native
// library, which fills cyc_native_runtime at start-up (cyc_native_install);
// a null function means no views, or no capture log.
#pragma once
#include <cstdint>

typedef void (*CycChunkFn)(void);

// One 4 KB PRG page at one CPU window; both pointers null when empty.
struct CycNativePage {
    const uint8_t *entry_bitmap; // 512 bytes, bit i = window base + i is an entry
    const CycChunkFn *chunks;    // four 1 KB chunks, null where none
};

// An instruction at window offset $FFE/$FFF whose bytes continue in the next window.
struct CycNativeStraddle {
    uint16_t next_window;
    uint16_t kind;
    uint8_t tail_count;
    uint8_t needs_next_page;
    uint8_t tail_bytes[2];
};
static_assert(sizeof(CycNativeStraddle) == 8);

enum { CYC_NATIVE_PAGES = 512 };

// Indexed by PRG page * 8 + CPU window. A build with translated code links
// its generated tables, which take the place of the empty ones of this
// library (all five symbols are defined together in one unit).
extern const uint8_t cyc_native_entry_bitmaps[][512];
extern const CycNativePage cyc_native_pages_plain[CYC_NATIVE_PAGES];
extern const CycNativePage cyc_native_pages_profiled[CYC_NATIVE_PAGES];
extern const CycNativeStraddle cyc_native_straddle_table[CYC_NATIVE_PAGES][2];
extern const uint8_t cyc_native_coverage_bitmap[32768];

struct CycNativeRuntime {
    void *user; // passed back to every function below
    // At every machine reset, before the first step.
    void (*reset)(void *user);
    // The RAM code view that may run at pc, or -1; then the step runs it.
    int (*view_find)(void *user, uint16_t pc);
    void (*view_run)(void *user, int view);
    // Once per frame, after the frame's last step.
    void (*end_frame)(void *user);
    // An interpreted instruction start outside ROM and I/O.
    void (*note_insn)(void *user, uint16_t pc);
};

extern CycNativeRuntime cyc_native_runtime;

// Kept by the machine, set by the RAM views: the board reports work-RAM
// stores to the RAM-write observer only while this is set.
extern uint8_t cyc_ramview_wram_entries;
