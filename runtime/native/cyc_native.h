// Native game code as the runtime sees it: the page tables that route a
// program counter to a chunk function, the straddle records, the coverage
// bitmap, RAM code views and the capture log.
#pragma once
#include <cstdint>

typedef void (*CycChunkFn)(void);

// One 4 KB PRG page at one CPU window; both pointers null when empty.
struct CycNativePage {
    const uint8_t *entry_bitmap;  // 512 bytes, bit i = window base + i is an entry
    const CycChunkFn *chunks;     // four 1 KB chunks, null where none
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

// RAM code views (none in this program).
void cyc_ramview_reset(void);
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int view);
void cyc_ramview_end_frame(void);

// Capture log of interpreted instruction starts outside ROM.
void cyc_capture_note_insn(uint16_t pc);
