// Included only by generated RAM-view code: the chunk form with fetches that
// read RAM through the bus (the bytes were validated against the compiled
// ones) and an instruction start that also leaves once a store invalidated a
// view, so a view never runs code that no longer matches it.
#pragma once
#include "chunk_support.h"

static inline bool cyc_view_fetch_opcode(uint16_t pc, uint8_t opcode)
{
    if (cyc_op_credit(pc, 3, opcode)) {
        cyc_op_credited(pc, opcode, 3);
        return false;
    }
    cyc_bus_cycle_begin(pc, CYC_KIND_FETCH_ROM);
    cyc_gen_trace_insn(pc);
    cyc_bus_read(pc);
    cyc_bus_cycle_end(0);
    return C.nmi_pending | C.irq_pending | C.reset_pending;
}

static inline uint8_t cyc_view_fetch_operand(uint16_t address, uint8_t compiled, CycAccessFlags flags)
{
    if (cyc_op_credit(address, 1, compiled, flags)) {
        cyc_op_credited(address, compiled, 1);
        return compiled;
    }
    return cyc_op_full_read(address, flags);
}

#undef FB
#undef CYC_I
#define FB(a, v, f) cyc_view_fetch_operand((uint16_t)(a), (uint8_t)(v), (f))
#define CYC_I(at, opcode)                                                                                              \
    if (C.stop || cyc_ramview_exit_flag)                                                                               \
        X(at);                                                                                                         \
    if (PROF)                                                                                                          \
        cyc_hr_count_pc(at);                                                                                           \
    if (cyc_view_fetch_opcode((at), (opcode))) {                                                                       \
        C.pc = (at);                                                                                                   \
        cyc_cpu_interrupt(0);                                                                                          \
        return;                                                                                                        \
    }
