// The diagnostic event ring: a fixed ring of small records stamped with the
// CPU cycle and the frame number, per-kind totals since power-on, read-back
// and a text dump.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CycEvent {
    uint64_t cycle; // hw.cycles when made
    uint32_t frame; // cyc_frame_number when made
    uint16_t kind;  // CycEventKind
    uint16_t a;
    uint32_t b;
    uint32_t value; // the logged value, or the folded repeats of kinds that fold; 0 when new
};
static_assert(sizeof(CycEvent) == 24);
static_assert(offsetof(CycEvent, frame) == 8);
static_assert(offsetof(CycEvent, kind) == 12);
static_assert(offsetof(CycEvent, a) == 14);
static_assert(offsetof(CycEvent, b) == 16);
static_assert(offsetof(CycEvent, value) == 20);

typedef uint16_t CycEventKind;
enum : uint16_t {
    CYC_EV_NONE = 0,
    CYC_EV_FDS_READ = 1,
    CYC_EV_FDS_WRITE = 2,
    CYC_EV_FDS_IRQ = 3,
    CYC_EV_FDS_ACK = 4,
    CYC_EV_FDS_BYTE = 5,
    CYC_EV_FDS_MOTOR = 6,
    CYC_EV_FDS_REWIND = 7,
    CYC_EV_FDS_READY = 8,
    CYC_EV_FDS_END = 9,
    CYC_EV_FDS_SIDE = 10,
    CYC_EV_FDS_CRC = 11,
    CYC_EV_FDS_WRUN = 12,
    CYC_EV_FDS_WBLOCK = 13,
    CYC_EV_FDS_SAVE = 14,
    CYC_EV_FDS_LOAD = 15,
    CYC_EV_VIEW_VALID = 16,
    CYC_EV_VIEW_REJECT = 17,
    CYC_EV_VIEW_INVALID = 18,
    CYC_EV_VIEW_EXIT = 19,
    CYC_EV_RAM_INTERP = 20,
    CYC_EV_VIEW_FRAME = 21,
    CYC_EV_FDS_ENV = 22,
    CYC_EV_FDS_AUDIO = 23,
    CYC_EV_FDS_IDREQ = 24,
    CYC_EV_FDS_IDBYTES = 25,
    CYC_EV_FDS_SPAN = 26,
    CYC_EV_FDS_HLE = 27,
    CYC_EV_MOD_HOOK = 28,
    CYC_EV_MOD_CALL = 29,
    CYC_EV_MOD_FAIL = 30,
    CYC_EV_STATE = 31,
    CYC_EV_VIDEO = 32,
    CYC_EV_CHEAT = 33,
    CYC_EV_REPLAY = 34,
    CYC_EV_KINDS = 35,
};

enum : uint32_t { CYC_EVENT_RING_CAPACITY = 0x100000 };

// While set nothing is appended or counted (an isolated mod scope is open).
extern uint8_t cyc_event_ring_muted;

// Index, frame number and totals to 0; the records stay allocated.
void cyc_event_ring_reset(void);
void cyc_event_log(uint32_t kind, uint16_t a, uint32_t b);
// Appends like cyc_event_log, then stores value into the record this call
// stored or folded into (nothing when the call appended nothing).
void cyc_event_log_value(uint32_t kind, uint16_t a, uint32_t b, uint32_t value);
uint64_t cyc_event_ring_count(void);
void cyc_event_ring_window(uint64_t *oldest, uint64_t *capacity);
uint64_t cyc_event_ring_kind_total(uint32_t kind);
// 1 with a copy when the record is still held, else 0.
int cyc_event_ring_read(uint64_t index, CycEvent *out);
const char *cyc_event_kind_name(uint32_t kind);
// Held records whose frame lies in [first, last].
void cyc_event_ring_dump(FILE *file, uint32_t first_frame, uint32_t last_frame);
// Registers KORVANE_CYC_RING_DUMP (when set and not empty) for a dump at exit.
void cyc_event_ring_dump_at_exit(void);
void cyc_event_ring_dump_exit(void);
