// The step loops: one CPU step at a time as native code, a RAM code view or
// an interpreted instruction, strung into frames that end at scanline 241
// dot 1, and the bookkeeping of where the cycles went.
#include "apu.h"
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "mod_runtime.h"
#include "native_runtime.h"
#include "ppu.h"

uint8_t cyc_native_enabled = 1;
CycModRuntime cyc_mod_runtime;
CycNativeRuntime cyc_native_runtime;
uint8_t cyc_ramview_wram_entries;
uint8_t cyc_hook_pending;
int32_t cyc_hook_last_site = -1;
void (*cyc_line_callback)(void);
int32_t cyc_line_callback_scanline = -1;
uint32_t cyc_frame_number;
uint64_t cyc_stat_native_cycles;
uint64_t cyc_stat_ramview_cycles;
uint64_t cyc_stat_interp_ram_cycles;
uint64_t cyc_stat_interp_rom_cycles;
uint64_t cyc_stat_interp_io_cycles;
uint64_t cyc_stat_interp_other_cycles;
uint32_t *cyc_miss_bank_counts;
uint32_t *cyc_miss_pc_counts;
uint8_t *cyc_miss_opcodes;

// The console's reset button: the CPU takes the reset sequence with its
// registers kept, the APU is reset as the button does; memories, the PPU and
// the board keep their state. A button is held longer than a frame boundary,
// so a vertical-blank NMI rising at the press is absorbed: the NMI input takes
// the PPU's level without an edge, and the sequence reaches the reset vector.
void cyc_machine_reset(void)
{
    cyc_cpu_request_reset();
    cyc_cpu.nmi_line = cyc_ppu_nmi_output() ? 1 : 0;
    cyc_apu_soft_reset();
    if (cyc_native_runtime.reset)
        cyc_native_runtime.reset(cyc_native_runtime.user);
}

uint32_t cyc_native_bank_pc(uint16_t address)
{
    return cyc_bus_prg_page(address) << 15 | (address & 0x7FFFu);
}

void cyc_native_split_bank_pc(uint32_t bank_pc, uint32_t *prg_page, uint16_t *address)
{
    *prg_page = bank_pc >> 15;
    *address = (uint16_t)((bank_pc & 0x7FFF) | 0x8000);
}

uint64_t cyc_native_bank_pc_space(void)
{
    return (uint64_t)cyc_cart.prg_pages * 0x8000;
}

int cyc_native_covers_rom_byte(uint32_t prg_offset)
{
    if (prg_offset > 0x3FFFF)
        return 0;
    return (cyc_native_coverage_bitmap[prg_offset >> 3] >> (prg_offset & 7)) & 1;
}

const CycNativePage *cyc_native_find_page(uint16_t pc, uint32_t *window_offset)
{
    uint32_t page = cyc_bus_prg_page(pc);
    if (page > 63)
        return nullptr;
    uint32_t index = page * 8 + ((pc >> 12) & 7);
    uint32_t offset = pc & 0xFFF;
    *window_offset = offset;
    if (offset >= 0xFFE) {
        // An instruction straddling into the next window was compiled with
        // the bytes of page + 1: enter it only while that page is mapped.
        const CycNativeStraddle &st = cyc_native_straddle_table[index][offset - 0xFFE];
        if (st.tail_count && st.needs_next_page && cyc_bus_prg_page((uint16_t)(pc + 0x1000)) != page + 1)
            return nullptr;
    }
    const CycNativePage *table = cyc_cpu.profiling ? cyc_native_pages_profiled : cyc_native_pages_plain;
    const CycNativePage *rec = &table[index];
    return rec->entry_bitmap ? rec : nullptr;
}

static inline bool entry_bit(const CycNativePage *rec, uint32_t offset)
{
    return (rec->entry_bitmap[offset >> 3] >> (offset & 7)) & 1;
}

bool cyc_native_has_entry(uint16_t pc)
{
    if (!cyc_cart_addr_in_rom(pc) || !cyc_cart_native_bank_plain())
        return false;
    uint32_t offset;
    const CycNativePage *rec = cyc_native_find_page(pc, &offset);
    return rec && entry_bit(rec, offset);
}

// Chunk after chunk until a PC has no entry, the CPU halts or a stop comes;
// the conditions are tested again before every call, so a bank switch or a
// jump out of compiled code ends the run at an instruction boundary.
void cyc_native_run(void)
{
    if (cyc_cpu.stop)
        return;
    while (!cyc_hook_pending) {
        uint16_t pc = cyc_cpu.pc;
        if (cyc_cpu.halted || !cyc_cart_addr_in_rom(pc) || !cyc_cart_native_bank_plain())
            break;
        uint32_t offset;
        const CycNativePage *rec = cyc_native_find_page(pc, &offset);
        if (!rec || !entry_bit(rec, offset))
            break;
        CycChunkFn chunk = rec->chunks[offset >> 10];
        if (!chunk)
            break;
        chunk();
        if (cyc_cpu.stop)
            break;
    }
}

// Interpreted instruction starts outside ROM and I/O feed the capture log.
static inline bool capturable(uint16_t pc, bool in_rom)
{
    return pc < 0x2000 || (pc >= 0x6000 && !in_rom);
}

void cyc_cpu_step(void)
{
    if (cyc_cpu.halted) {
        cyc_cpu_halted_cycle();
        return;
    }
    uint16_t pc = cyc_cpu.pc;
    if (cyc_native_enabled) {
        if (!cyc_cpu.rom_replaced && cyc_native_has_entry(pc)) {
            uint64_t t0 = cyc_machine_cycles();
            cyc_bus_update_fast_mode();
            cyc_native_run();
            cyc_bus_sync_leave_fast();
            cyc_stat_native_cycles += cyc_machine_cycles() - t0;
            return;
        }
        if (!cyc_cpu.rom_replaced || (pc >= 0x6000 && pc < 0x8000 && cyc_cart_native_mmc1_supported())) {
            const CycNativeRuntime &n = cyc_native_runtime;
            int view = n.view_find ? n.view_find(n.user, pc) : -1;
            if (view >= 0) {
                uint64_t t0 = cyc_machine_cycles();
                n.view_run(n.user, view);
                uint64_t spent = cyc_machine_cycles() - t0;
                cyc_stat_native_cycles += spent;
                cyc_stat_ramview_cycles += spent;
                return;
            }
        }
    }

    uint64_t t0 = cyc_machine_cycles();
    bool in_rom = cyc_cart_addr_in_rom(pc) != 0;
    bool capture = capturable(pc, in_rom);
    if (cyc_miss_bank_counts && in_rom) {
        cyc_miss_bank_counts[cyc_native_bank_pc(pc)] += 1;
    } else if (cyc_miss_pc_counts && capture) {
        cyc_miss_pc_counts[pc] += 1;
        uint8_t op;
        if (cyc_miss_opcodes && cyc_machine_peek(pc, &op))
            cyc_miss_opcodes[(uint32_t)pc * 32 + (op >> 3)] |= (uint8_t)(1u << (op & 7));
    }
    if (capture && cyc_native_runtime.note_insn)
        cyc_native_runtime.note_insn(cyc_native_runtime.user, pc);
    if (cyc_bus_credit_interpreter) {
        cyc_bus_update_fast_mode();
        cyc_cpu_interpret_one();
        cyc_bus_sync_leave_fast();
    } else {
        cyc_cpu_interpret_one();
    }
    uint64_t spent = cyc_machine_cycles() - t0;
    if (pc < 0x2000)
        cyc_stat_interp_ram_cycles += spent;
    else if (in_rom)
        cyc_stat_interp_rom_cycles += spent;
    else if (pc < 0x6000)
        cyc_stat_interp_io_cycles += spent;
    else
        cyc_stat_interp_other_cycles += spent;
}

// The loops below let the PPU lag from step to step; it is current again
// before a hook, a line callback or the return.
static inline uint8_t lag_begin(void)
{
    const uint8_t was = cyc_bus_lag_on;
    cyc_bus_lag_on = 1;
    return was;
}

static inline void lag_end(uint8_t was)
{
    cyc_bus_lag_flush();
    cyc_bus_lag_on = was;
}

// The hook check of both loops; true when it consumed the step.
static inline bool hook_step(void)
{
    cyc_hook_pending = 0;
    uint16_t pc = cyc_cpu.pc;
    const CycModRuntime &m = cyc_mod_runtime;
    cyc_bus_lag_flush();
    if (!m.hook_should_fire || !m.hook_should_fire(m.user, pc))
        return false;
    if (m.hook_dispatch)
        m.hook_dispatch(m.user, pc);
    // PC unchanged: the next check lets the instruction at the site run.
    if (cyc_cpu.pc == pc)
        cyc_hook_last_site = pc;
    return true;
}

void cyc_run_frame(void)
{
    bool first = cyc_cpu.reset_step;
    cyc_cpu.frame_done = 0;
    cyc_cpu.stop = 0;
    if (first)
        cyc_cpu_reset_step();
    for (;;) {
        const uint8_t lag = lag_begin();
        while (!cyc_cpu.stop) {
            if (cyc_mod_runtime.hooks_armed && hook_step())
                continue;
            cyc_cpu_step();
            cyc_hook_last_site = -1;
        }
        lag_end(lag);
        if (!cyc_cpu.line_pending)
            break;
        cyc_cpu.line_pending = 0;
        if (cyc_line_callback)
            cyc_line_callback();
        if (cyc_cpu.frame_done)
            break;
        cyc_cpu.stop = 0;
    }
    if (cyc_native_runtime.end_frame)
        cyc_native_runtime.end_frame(cyc_native_runtime.user);
    if (cyc_mod_runtime.end_frame)
        cyc_mod_runtime.end_frame(cyc_mod_runtime.user);
    if (cyc_fds_is_disk_system()) {
        cyc_fds_audio_event_flush();
        cyc_fds_hle_frame();
    }
    cyc_frame_number += 1;
    cyc_cpu.frame_count += 1;
}

static uint32_t run_until(uint16_t target_pc, uint8_t target_s)
{
    for (;;) {
        if (cyc_cpu.pc == target_pc && cyc_cpu.s == target_s)
            return CYC_RUN_REACHED;
        if (cyc_cpu.stop)
            return CYC_RUN_STOPPED;
        if (cyc_cpu.halted)
            return CYC_RUN_HALTED;
        if ((int8_t)(uint8_t)(cyc_cpu.s - target_s) > 0)
            return CYC_RUN_STACK;
        if (cyc_mod_runtime.hooks_armed && hook_step())
            continue;
        cyc_cpu_step();
        cyc_hook_last_site = -1;
    }
}

uint32_t cyc_run_until(uint16_t target_pc, uint8_t target_s)
{
    const uint8_t lag = lag_begin();
    const uint32_t code = run_until(target_pc, target_s);
    lag_end(lag);
    return code;
}
