// Included only by generated chunk units: the per-unit access routines (each
// unit gets its own internal copy, so the compiler can inline or specialise
// them), the 6502 operations the interpreter uses too (cpu_ops.h), and the
// short macros the generated instruction blocks are written in.
//
// A generated chunk is `template <int PROF> static void f(void)`; PROF = 1 is
// the profiled variant. Inside it:
//   CYC_I(pc, op)      stop check, profiled count, opcode fetch, interrupt exit
//   FB(a, byte, fl)    instruction-stream read with its compiled byte
//   RD(a, fl) WR(a, v, fl)  data read / write
//   X(pc)              leave the function with CycCpu.pc = pc
#pragma once
#include <cstdint>

#include "bus.h"
#include "cpu.h"
#include "cpu_ops.h"
#include "cyc_cart.h"
#include "cyc_native.h"
#include "hr_stats.h"
#include "mod_runtime.h"
#include "trace.h"

#define C cyc_cpu

static inline void cyc_gen_trace_insn(uint16_t pc)
{
    if (cyc_trace_on)
        cyc_trace_insn(pc, C.a, C.x, C.y, C.s, cyc_op_status_flags());
}

// An access on credit already granted: the common case, taken before any
// call so that the out-of-line routines need no frame for it.
static inline bool cyc_gen_credit_left()
{
    return __builtin_expect(cyc_credit.on && cyc_credit.left > 0, 1);
}

__attribute__((noinline, unused)) static bool cyc_gen_fetch_opcode_full(uint16_t pc, uint8_t opcode)
{
    if (cyc_op_credit(pc, 3, opcode)) {
        cyc_op_credited(pc, opcode, 3);
        return false;
    }
    cyc_bus_cycle_begin(pc, CYC_KIND_FETCH_ROM);
    cyc_gen_trace_insn(pc);
    cyc_bus_read_rom(pc, opcode);
    cyc_bus_cycle_end(0);
    return C.nmi_pending | C.irq_pending | C.reset_pending;
}

__attribute__((noinline, unused)) static bool cyc_gen_fetch_opcode(uint16_t pc, uint8_t opcode)
{
    if (cyc_gen_credit_left()) {
        cyc_op_credited(pc, opcode, 3);
        return false;
    }
    return cyc_gen_fetch_opcode_full(pc, opcode);
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_fetch_operand_full(uint16_t address, uint8_t compiled,
                                                                            CycAccessFlags flags)
{
    if (cyc_op_credit(address, 1, compiled, flags)) {
        cyc_op_credited(address, compiled, 1);
        return compiled;
    }
    cyc_bus_cycle_begin(address, CYC_KIND_ROM_FOLD);
    if (cyc_access_polls(flags))
        cyc_op_poll(flags);
    uint8_t v = cyc_bus_read_rom(address, compiled);
    cyc_bus_cycle_end(cyc_access_last(flags));
    return v;
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_fetch_operand(uint16_t address, uint8_t compiled,
                                                                       CycAccessFlags flags)
{
    if (cyc_gen_credit_left()) {
        cyc_op_credited(address, compiled, 1);
        return compiled;
    }
    return cyc_gen_fetch_operand_full(address, compiled, flags);
}

// A data read of a PRG ROM page with nothing but its byte coming of it (no
// read hook, no ROM patch), as cyc_bus_plain_rom_byte reads it: the byte, or
// -1 where work RAM, an open page, a hook or a patch takes the long way.
static inline int cyc_gen_rom_byte(uint16_t address)
{
    const int32_t entry = cyc_cart.prg_off[(address >> 12) & 7];
    if (entry < 0 || (entry & CYC_PAGE_OPEN) || cyc_cart_reads_hooked || cyc_mod_runtime.rom_patches)
        return -1;
    return cyc_cart.prg_data[(uint32_t)entry | (address & 0xFFF)];
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_read_full(uint16_t address, CycAccessFlags flags)
{
    return cyc_op_read(address, flags);
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_read(uint16_t address, CycAccessFlags flags)
{
    if (cyc_gen_credit_left()) {
        int v = -1;
        if (address < 0x2000)
            v = cyc_credit.ram[address & 0x7FF];
        else if (address >= 0x8000)
            v = cyc_gen_rom_byte(address);
        if (v >= 0) {
            cyc_op_credited(address, (uint8_t)v, 1);
            return (uint8_t)v;
        }
    }
    return cyc_gen_read_full(address, flags);
}

__attribute__((noinline, unused)) static void cyc_gen_write_full(uint16_t address, uint8_t value, CycAccessFlags flags)
{
    cyc_op_write(address, value, flags);
}

// A RAM write to a byte nobody watches goes on granted credit before any
// call; the rest as cyc_op_write.
__attribute__((noinline, unused)) static void cyc_gen_write(uint16_t address, uint8_t value, CycAccessFlags flags)
{
    if (address < 0x2000 && cyc_gen_credit_left() && !C.watched[address & 0x7FF]) {
        cyc_credit.ram[address & 0x7FF] = value;
        cyc_op_credited(address, value, 2);
        return;
    }
    cyc_gen_write_full(address, value, flags);
}

// SHA, SHX, SHY, TAS after their dummy read: the write of cyc_op_store_high's
// value. Returns the address written.
static inline uint16_t cyc_gen_store_high(uint16_t base, uint16_t ea, uint8_t value, uint8_t r)
{
    value = cyc_op_store_high(base, &ea, value, r);
    cyc_gen_write(ea, value, CYC_ACCESS_LAST);
    return ea;
}

#define FB(a, v, f) cyc_gen_fetch_operand((uint16_t)(a), (uint8_t)(v), (f))
#define RD(a, f) cyc_gen_read((uint16_t)(a), (f))
#define WR(a, v, f) cyc_gen_write((uint16_t)(a), (uint8_t)(v), (f))
#define X(to)                                                                                                          \
    do {                                                                                                               \
        C.pc = (uint16_t)(to);                                                                                         \
        return;                                                                                                        \
    } while (0)
#define CYC_I(at, opcode)                                                                                              \
    if (C.stop)                                                                                                        \
        X(at);                                                                                                         \
    if (PROF)                                                                                                          \
        cyc_hr_count_pc(at);                                                                                           \
    if (cyc_gen_fetch_opcode((at), (opcode))) {                                                                        \
        C.pc = (at);                                                                                                   \
        cyc_cpu_interrupt(0);                                                                                          \
        return;                                                                                                        \
    }
