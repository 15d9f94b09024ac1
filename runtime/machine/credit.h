// Fast-mode credit: RAM accesses, compiled ROM fetches and data reads of
// plain PRG pages run on a cycle credit while nothing the CPU could observe
// can happen; closing the interval runs the PPU and the APU forward by the
// credited cycles at once (the bus's cyc_bus_catch_up, the one place the
// cycle count moves by more than one) and puts the last credited access on
// the bus, so the machine ends as with full cycles.
#pragma once
#include <cstdint>

struct CycCredit {
    uint8_t *ram;        // internal RAM the credited accesses read and write
    uint32_t left;       // cycles of credit left in the open interval
    uint32_t spent;      // low 16 bits: cycles on credit; high 16 bits: credited opcode fetches
    uint16_t last_addr;  // the last credited access, put on the bus by the close
    uint8_t last_value;  //
    uint8_t last_type;   // 1 read, 2 write, 3 opcode fetch
    uint8_t last_driven; // the bus was driven after it
    uint8_t on;          // fast mode: accesses may ask for credit
    uint8_t traced;      // the trace was on when fast mode was set: credit goes out an access at a time
    uint32_t traced_left; // traced: cycles of the open interval's credit not yet handed out
    uint16_t ask_addr;    // traced: the access asking for credit, its value (a write's or a
    uint8_t ask_value;    // compiled byte's), type (as last_type) and last-cycle flag
    uint8_t ask_type;     //
    uint8_t ask_last;     //
    uint8_t masked;       // the grant rests on I: an IRQ line held up while I is set
    uint64_t intervals;   // intervals closed since power-on
    uint64_t cycles;     // cycles run on credit since power-on
};

extern CycCredit cyc_credit;

// Why the last request got no credit (cyc_bus_reason), and the name the
// statistics report prints for each.
enum : uint32_t {
    CYC_CREDIT_OFF = 0,         // "disabled": fast mode is off
    CYC_CREDIT_INT_PENDING = 1, // "int_pending": an interrupt is pending
    CYC_CREDIT_OBSERVER = 2,    // "observer": an RTS hook of another kind is set
    CYC_CREDIT_TICK = 3,        // "tick_not_1": the access point moved
    CYC_CREDIT_BOARD = 4,       // "board": the region or the board rule credit out
    CYC_CREDIT_IRQ_LINE = 5,    // "irq_line"
    CYC_CREDIT_BOARD_IRQ = 6,   // "mmc3_irq_out": the board's IRQ output is up
    CYC_CREDIT_NMI_EDGE = 7,    // "nmi_edge"
    CYC_CREDIT_NMI_INPUT = 8,   // "nmi_input": the NMI input is about to change
    CYC_CREDIT_APU_OAM_DMA = 9, // "apu_oamdma"; 9-12 follow the APU busy class
    CYC_CREDIT_APU_DMC = 10,    // "apu_dmc"
    CYC_CREDIT_APU_FRAME_IRQ = 11,
    CYC_CREDIT_APU_OTHER = 12,
    CYC_CREDIT_PPU = 13, // 13-19: "ppu_" and the PPU scheduler's reason (CYC_PPU_WAIT_*)
    CYC_CREDIT_REASONS = 20,
};

inline constexpr const char *cyc_credit_reason_names[CYC_CREDIT_REASONS] = {
    "disabled",    "int_pending", "observer",     "tick_not_1",   "board",        "irq_line",         "mmc3_irq_out",
    "nmi_edge",    "nmi_input",   "apu_oamdma",   "apu_dmc",      "apu_frameirq", "apu_other",        "ppu_blank",
    "ppu_general", "ppu_unknown", "ppu_idle_end", "ppu_mmc3_a12", "ppu_line_249", "ppu_limit_nonzero"};

// Reason code of the last interval request.
extern uint32_t cyc_bus_reason;

void cyc_bus_update_fast_mode(void);
// The machine and the board let cycles be caught up at once (no board
// clocked per cycle unless its clock runs in bulk, a board that takes
// credit);
// the credit's "board" test, which the OAM DMA's bulk shares.
bool cyc_bus_catch_up_board(void);
// The grant tests alone: the credit that would be granted, or 0 with the
// reason code stored.
uint32_t cyc_bus_full_reason(void);
// Test switch: interpreted steps run in fast mode too (the product never
// sets it).
extern uint8_t cyc_bus_credit_interpreter;
// Benchmark switch: no credit at all, every cycle a full one.
extern uint8_t cyc_bus_credit_off;
// Cycles a full cycle's PPU half-dots may be held back from now (bus.cpp's
// PPU lag), 0 when they may not.
uint32_t cyc_bus_lag_room(void);
bool cyc_bus_interval_begin(void);
void cyc_bus_sync(void);
void cyc_bus_sync_leave_fast(void);
void cyc_bus_flush_interval_site(uint32_t site);
