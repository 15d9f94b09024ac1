// The test driver's view of the shortcuts: the switch that turns them all
// off, and the record of a frame by which a run without them is compared
// with a run that takes them.
#pragma once

#include <cstddef>
#include <cstdint>

// On: every cycle a full one and every PPU half-dot on the general path (no
// fast-mode credit, no held-back PPU, no scheduler state, catch-up or span),
// so that a run can be compared frame by frame with one that takes every
// shortcut. The product never sets it; KORVANE_GENERAL_PATH=1 sets it for a
// run of the runner.
void cyc_machine_set_general_path(int on);
int cyc_machine_general_path(void);

// The interrupt log: what decides when the CPU sees an IRQ, which a
// shortcut can move by a few cycles without the frame's memories or state
// showing it. Each interrupt the CPU takes (IRQ, NMI or reset; a BRK only
// where an NMI takes it over) at the cycle count where its vector is chosen
// (after the fifth of its seven cycles), with the IRQ sources up then; and
// each clock of a board's scanline counter by a filtered A12 rise, at the
// rise's cycle, with CYC_IRQ_FROM_BOARD where it left the counter at 0 with
// its IRQ on.
enum CycIrqEventKind : uint8_t {
    CYC_IRQ_EVENT_IRQ,
    CYC_IRQ_EVENT_NMI,
    CYC_IRQ_EVENT_RESET,
    CYC_IRQ_EVENT_COUNTER, // a board's scanline counter clocked
};
enum : uint8_t {
    CYC_IRQ_FROM_BOARD = 1,
    CYC_IRQ_FROM_FRAME_COUNTER = 2,
    CYC_IRQ_FROM_DMC = 4,
};
struct CycIrqEvent {
    uint64_t cycle;
    uint8_t kind;    // CycIrqEventKind
    uint8_t sources; // CYC_IRQ_FROM_*
    bool operator==(const CycIrqEvent &) const = default;
};
// While on, the log keeps a frame's events (up to CYC_DIAG_IRQ_EVENTS_MAX,
// then only their count); off, the places that log read one flag and log
// nothing. Turning it on or off empties the log.
constexpr uint32_t CYC_DIAG_IRQ_EVENTS_MAX = 2048;
void cyc_diag_log_interrupts(int on);
extern uint8_t cyc_diag_interrupts_on;
void cyc_diag_interrupt_taken(uint16_t vector);
// After a scanline counter's clock at the cycle (the board's record tells
// whether it left the counter at 0 with the IRQ on).
void cyc_diag_counter_clocked(uint64_t cycle);

// Everything a frame leaves that a shortcut could get wrong, hashed part by
// part: the state and memory hashes, the whole PPU record, the
// background-opaque mask, the line log, the Zapper record and the
// interrupt log since the last record (0 with the log off).
struct CycFrameRecord {
    uint64_t state, memory, ppu, mask, lines, zapper, interrupts;
    bool operator==(const CycFrameRecord &) const = default;
};
// The record of the frame; `events`, when given, receives the frame's
// interrupt log in cycle order (a held-back PPU logs its counter clocks
// late). The log starts afresh for the next frame.
void cyc_diag_frame_record(CycFrameRecord *out, CycIrqEvent *events = nullptr, uint32_t *count = nullptr);
// The name of the first part two records differ in, or null.
const char *cyc_diag_frame_record_difference(const CycFrameRecord *a, const CycFrameRecord *b);
// The first event two interrupt logs differ in, as a line of text into
// `text`: what each run logged there and at which cycle (`a` the general
// path's).
void cyc_diag_interrupts_difference(const CycIrqEvent *a, uint32_t na, const CycIrqEvent *b, uint32_t nb, char *text,
                                    size_t size);

// The audio output stage started afresh at rate (no filter state or samples
// from before), so that two runs give the same samples; and the hash of
// the samples produced since the last call, which it takes out.
void cyc_diag_audio_restart(int32_t rate);
uint64_t cyc_diag_audio_hash(void);
// The Zapper's aim and trigger for frame f of a comparison run: over the
// picture in steps that meet lit and dark parts, the trigger held four
// frames of every ten.
void cyc_diag_zapper_sweep(uint64_t f);
