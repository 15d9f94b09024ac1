// Native game code as the runtime sees it: the page tables that route a
// program counter to a chunk function, the straddle records and the coverage
// bitmap (native_runtime.h, where the machine finds them), RAM code views and
// the capture log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "native_runtime.h"

// RAM code views: code the build compiled from bytes a program copies into
// RAM. A view runs only while those bytes are the ones it was compiled from.
// This program's build carries none.
struct CycRamViewRange {
    uint16_t address;
    uint16_t length;
};

struct CycRamView {
    CycChunkFn entry; // runs from CycCpu.pc, returns with the next PC
    const uint16_t *entry_pcs;
    const CycRamViewRange *ranges; // the bytes the view depends on
    const uint8_t *expected;       // the bytes of all ranges, in range order
    uint16_t entry_count;
    uint16_t range_count;
    uint32_t hash;  // the view's identity
    uint32_t image; // the code image it was compiled from
};

// The build's view table (the empty one of this library unless the build
// links a generated one).
extern const uint32_t cyc_ramview_table_count;
extern const CycRamView *const cyc_ramview_table[];

enum : uint8_t {
    CYC_RAMVIEW_UNKNOWN = 0,
    CYC_RAMVIEW_VALID = 1,
    CYC_RAMVIEW_INVALID = 2,
    CYC_RAMVIEW_UNUSABLE = 3,
};

// Counters of the end-of-run report; cyc_ramview_reset clears them.
extern uint64_t cyc_stat_ramview_entries;
extern uint64_t cyc_stat_ramview_validated;
extern uint64_t cyc_stat_ramview_rejected;
extern uint64_t cyc_stat_ramview_invalidated;
extern uint64_t cyc_stat_ramview_exits;
extern uint64_t cyc_stat_interp_ram_insns;
// Set when a store invalidated a valid view during the current run; a view's
// code leaves at its next instruction start when it sees it.
extern uint8_t cyc_ramview_exit_flag;

// Fills the machine's cyc_native_runtime record with the RAM views and the
// capture log; the runner calls it before the first machine reset.
void cyc_native_install(void);

void cyc_ramview_reset(void);
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int view);
void cyc_ramview_end_frame(void);
void cyc_ramview_observe_write(uint32_t slot, uint8_t value);
uint32_t cyc_ramview_count(void);           // usable views
uint32_t cyc_ramview_compiled_count(void);  // views in the table
uint32_t cyc_ramview_status(uint32_t view); // CYC_RAMVIEW_*, or 0xFF without a status array
uint32_t cyc_ramview_state_size(void);
void cyc_ramview_state_save(uint8_t *dst);
void cyc_ramview_state_load(const uint8_t *src);
void cyc_ramview_state_clear(void);
void cyc_ramview_write_list(FILE *file);
// Test seam: the table the next reset uses; a null table restores the build's.
void cyc_ramview_use_table(uint32_t count, const CycRamView *const *views);

// The slot of a byte a view may depend on, or -1 (no slot).
int32_t cyc_ramview_slot(uint16_t address);

// CPU registers for the hash line and the replay recorder; p packs the flags
// with bits 4 and 5 clear.
struct CycCpuRegs {
    uint16_t pc;
    uint8_t a, x, y, s, p;
    uint8_t nmi_pending, irq_pending;
};
void cyc_cpu_get_regs(CycCpuRegs *out);

// Capture log of interpreted instruction starts outside ROM.
void cyc_capture_enable(void);
int cyc_capture_enabled(void);
void cyc_capture_note_insn(uint16_t pc);
void cyc_capture_note_bytes(uint32_t slot, const uint8_t *bytes, uint32_t length, uint32_t count);
void cyc_capture_note_page(uint32_t page, uint16_t pc, const uint8_t *image, const uint8_t *bytes, uint32_t length,
                           uint32_t count);
void cyc_capture_note_volatile(uint16_t address, uint8_t value, uint32_t image, uint32_t count);
char *cyc_capture_read_line(FILE *file);
void cyc_capture_merge_file(const char *path);
long cyc_capture_write_log(const char *path, const char *program_name);
// How the log reaches its file: (path, bytes, length) -> 1 written, 0 not.
// The runner installs its atomic writer; null writes the file in place.
extern int (*cyc_capture_file_writer)(const char *path, const void *data, size_t length);
uint32_t cyc_capture_dropped(void);
// Test seam: frees the store and turns capture off.
void cyc_capture_clear(void);
