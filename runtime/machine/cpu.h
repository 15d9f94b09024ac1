// The 2A03's 6502 core: the CPU record, the interrupt and reset sequences,
// the per-cycle data-access primitives, the interpreter and the step loops.
#pragma once
#include <cstddef>
#include <cstdint>

// RAM-read hook: (instruction PC, RAM offset = address & 0x7FF, value read)
// -> the byte the instruction uses.
typedef uint8_t (*CycReadHook)(uint16_t pc, uint16_t ram_offset, uint8_t value);
typedef void (*CycRtsHook)(void);

// Slots of `watched`: internal RAM at address & 0x7FF, $6000 upward at
// address - 0x5800 (work RAM and disk RAM up to $DFFF).
enum { CYC_WATCH_SLOTS = 0x8800 };

struct CycCpu {
    CycReadHook read_hook;
    CycRtsHook rts_hook;
    uint16_t pc;
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t s; // the stack byte is $0100 | s
    uint8_t flag_c;
    uint8_t flag_z;
    uint8_t flag_i;
    uint8_t flag_d; // kept and pushed, never used by arithmetic
    uint8_t flag_v;
    uint8_t flag_n;
    uint8_t nmi_line;
    uint8_t nmi_edge; // set by a 0-to-1 change of the line, cleared when an NMI is taken
    uint8_t nmi_pending;
    uint8_t irq_pending;
    uint8_t reset_pending;
    uint8_t halted;
    uint8_t reset_step;
    uint32_t profiling;
    uint64_t frame_count;
    uint64_t hr_instructions;
    uint8_t live_rom;
    uint8_t rom_replaced;
    uint32_t ram_init; // 0 pattern, 1 zeros, 2 ones
    uint64_t isolated_io_writes;
    uint64_t isolated_budget;
    uint64_t isolated_cycles;
    uint8_t isolated;
    uint8_t watched[CYC_WATCH_SLOTS];
    uint32_t dma_stall; // DMA cycles inserted before the access of the current cycle
    uint8_t frame_done;
    uint8_t line_pending;
    uint8_t stop;
    int32_t insn_cycle; // cycle index within the current instruction
};

// The save-state "CPU " section is the 20 bytes from pc: pc .. reset_step
// and the padding byte after it.
static_assert(offsetof(CycCpu, pc) == 16);
static_assert(offsetof(CycCpu, reset_step) == 34);
static_assert(offsetof(CycCpu, profiling) == 36);
static_assert(offsetof(CycCpu, frame_count) == 40);
static_assert(offsetof(CycCpu, isolated) == 88);
static_assert(offsetof(CycCpu, watched) == 89);
static_assert(offsetof(CycCpu, dma_stall) == 92 + CYC_WATCH_SLOTS);
static_assert(offsetof(CycCpu, insn_cycle) == 100 + CYC_WATCH_SLOTS);
static_assert(sizeof(CycCpu) == 104 + CYC_WATCH_SLOTS);

extern CycCpu cyc_cpu;

// CycAccessFlags: the flags argument of the data-access primitives.
typedef uint32_t CycAccessFlags;
enum : uint32_t {
    CYC_ACCESS_POLL = 1,          // poll point, IRQ decided afresh
    CYC_ACCESS_POLL_KEEP_IRQ = 2, // poll point keeping a pending IRQ (reads only)
    CYC_ACCESS_LAST_CYCLE = 4,    // the instruction's last cycle

    // The combinations the cycle tables use.
    CYC_ACCESS_PLAIN = 0,
    CYC_ACCESS_LAST_NO_POLL = CYC_ACCESS_LAST_CYCLE,
    CYC_ACCESS_LAST = CYC_ACCESS_LAST_CYCLE | CYC_ACCESS_POLL,
    CYC_ACCESS_LAST_KEEP_IRQ = CYC_ACCESS_LAST_CYCLE | CYC_ACCESS_POLL_KEEP_IRQ,
};

// A cycle with either poll point.
static inline bool cyc_access_polls(CycAccessFlags flags)
{
    return (flags & (CYC_ACCESS_POLL | CYC_ACCESS_POLL_KEEP_IRQ)) != 0;
}

// 1 on the instruction's last cycle (the bus end call's argument).
static inline uint8_t cyc_access_last(CycAccessFlags flags)
{
    return (flags & CYC_ACCESS_LAST_CYCLE) ? 1 : 0;
}

// Status byte: bit 4 (B) as given, bit 5 always set (cpu_ops.h).
uint8_t cyc_cpu_pack_status(uint8_t b_flag);
void cyc_cpu_unpack_status(uint8_t p);

// Power-on clears the registers; a reset request keeps A, X, Y, S and the
// flags for the reset step (S three lower, I set after it).
void cyc_cpu_power_on(void);
void cyc_cpu_request_reset(void);
void cyc_cpu_set_nmi_line(uint8_t level);
void cyc_cpu_interrupt(uint8_t is_brk);
void cyc_cpu_reset_step(void);
void cyc_cpu_jam(void);
void cyc_cpu_halted_cycle(void);
uint8_t cyc_cpu_read_data(uint16_t address, CycAccessFlags flags);
void cyc_cpu_write_data(uint16_t address, uint8_t value, CycAccessFlags flags);
uint8_t cyc_cpu_call_read_hook(uint16_t pc, uint16_t address, uint8_t value);

// Interpreter: one instruction, or an interrupt sequence when one is pending.
void cyc_cpu_interpret_one(void);

// Frame runner and step dispatch.
extern uint8_t cyc_native_enabled;
extern void (*cyc_line_callback)(void);
extern int32_t cyc_line_callback_scanline;
extern uint32_t cyc_frame_number;
extern uint64_t cyc_stat_native_cycles;
extern uint64_t cyc_stat_ramview_cycles;
extern uint64_t cyc_stat_interp_ram_cycles;
extern uint64_t cyc_stat_interp_rom_cycles;
extern uint64_t cyc_stat_interp_io_cycles;
extern uint64_t cyc_stat_interp_other_cycles;
extern uint32_t *cyc_miss_bank_counts; // cyc_native_bank_pc_space() counters
extern uint32_t *cyc_miss_pc_counts;   // 65,536 counters
extern uint8_t *cyc_miss_opcodes;      // 65,536 x 32 bytes: one bit per opcode

enum {
    CYC_RUN_REACHED = 0,
    CYC_RUN_STOPPED = 1,
    CYC_RUN_STACK = 2,
    CYC_RUN_HALTED = 3,
};

void cyc_run_frame(void);
uint32_t cyc_run_until(uint16_t target_pc, uint8_t target_s);
void cyc_cpu_step(void);
// The reset button (also the first reset after power-on): the next frame
// starts with the reset sequence; A, X, Y, the flags, memories, the PPU and
// the board keep their state, the APU is reset as the button does it.
void cyc_machine_reset(void);

struct CycNativePage;
const CycNativePage *cyc_native_find_page(uint16_t pc, uint32_t *window_offset);
bool cyc_native_has_entry(uint16_t pc);
void cyc_native_run(void);
int cyc_native_covers_rom_byte(uint32_t prg_offset);
uint64_t cyc_native_bank_pc_space(void);
uint32_t cyc_native_bank_pc(uint16_t address);
void cyc_native_split_bank_pc(uint32_t bank_pc, uint32_t *prg_page, uint16_t *address);
