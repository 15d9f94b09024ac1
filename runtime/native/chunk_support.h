// Included only by generated chunk units: the per-unit access routines (each
// unit gets its own internal copy, so the compiler can inline or specialise
// them), the register operations in the interpreter's exact form, and the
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
#include "cyc_native.h"
#include "hr_stats.h"
#include "trace.h"

#define C cyc_cpu

// The poll of a full cycle, after its ticks and before its access.
static inline void cyc_gen_poll(CycAccessFlags flags)
{
    if (C.nmi_edge)
        C.nmi_pending = 1;
    bool irq = cyc_bus_irq_line() && !C.flag_i;
    if (flags & CYC_ACCESS_POLL)
        C.irq_pending = irq;
    else if (irq)
        C.irq_pending = 1;
}

static inline bool cyc_gen_credit(void)
{
    return C.fast_mode && (C.fast_credit > 0 || cyc_bus_interval_begin());
}

// One access on the credit: the cycle is counted and the access recorded
// for the interval close. type: 1 read, 2 write, 3 opcode fetch.
static inline void cyc_gen_credited(uint16_t address, uint8_t value, uint8_t type)
{
    C.fast_credit -= 1;
    C.fast_spent += type == 3 ? 0x10001 : 1; // a fetch also counts an instruction
    C.dma_stall = 0;
    C.last_addr = address;
    C.last_value = value;
    C.last_type = type;
    if (type != 2)
        C.last_driven = 1;
}

static inline void cyc_gen_trace_insn(uint16_t pc)
{
    if (cyc_trace_on)
        cyc_trace_insn(
            pc, C.a, C.x, C.y, C.s,
            (uint8_t)(C.flag_c | C.flag_z << 1 | C.flag_i << 2 | C.flag_d << 3 | C.flag_v << 6 | C.flag_n << 7));
}

__attribute__((noinline, unused)) static bool cyc_gen_fetch_opcode(uint16_t pc, uint8_t opcode)
{
    if (cyc_gen_credit()) {
        cyc_gen_credited(pc, opcode, 3);
        return false;
    }
    cyc_bus_cycle_begin(pc, CYC_KIND_FETCH_ROM);
    cyc_gen_trace_insn(pc);
    cyc_bus_read_rom(pc, opcode);
    cyc_bus_cycle_end(0);
    return C.nmi_pending | C.irq_pending | C.reset_pending;
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_fetch_operand(uint16_t address, uint8_t compiled,
                                                                       CycAccessFlags flags)
{
    if (cyc_gen_credit()) {
        cyc_gen_credited(address, compiled, 1);
        return compiled;
    }
    cyc_bus_cycle_begin(address, CYC_KIND_ROM_FOLD);
    if (flags & 3)
        cyc_gen_poll(flags);
    uint8_t v = cyc_bus_read_rom(address, compiled);
    cyc_bus_cycle_end((flags >> 2) & 1);
    return v;
}

// A data read as a full bus cycle.
static inline uint8_t cyc_gen_full_read(uint16_t address, CycAccessFlags flags)
{
    cyc_bus_cycle_begin(address, address < 0x2000 ? CYC_KIND_RAM_R : CYC_KIND_IO_R);
    if (flags & 3)
        cyc_gen_poll(flags);
    uint8_t v = cyc_bus_read(address);
    cyc_bus_cycle_end((flags >> 2) & 1);
    return v;
}

__attribute__((noinline, unused)) static uint8_t cyc_gen_read(uint16_t address, CycAccessFlags flags)
{
    if (address < 0x2000 && cyc_gen_credit()) {
        uint8_t v = C.fast_ram[address & 0x7FF];
        cyc_gen_credited(address, v, 1);
        return v;
    }
    return cyc_gen_full_read(address, flags);
}

__attribute__((noinline, unused)) static void cyc_gen_write(uint16_t address, uint8_t value, CycAccessFlags flags)
{
    CycAccessKind kind = CYC_KIND_IO_W;
    if (address < 0x2000) {
        uint16_t off = address & 0x7FF;
        // A watched byte always takes a full cycle so the observer sees it;
        // a grant may change the flag, so it is tested again after one.
        if (!C.watched[off] && cyc_gen_credit() && !C.watched[off]) {
            C.fast_ram[off] = value;
            cyc_gen_credited(address, value, 2);
            return;
        }
        kind = C.watched[off] ? CYC_KIND_WATCH_W : CYC_KIND_RAM_W;
    }
    cyc_bus_cycle_begin(address, kind);
    if (flags & CYC_ACCESS_POLL)
        cyc_gen_poll(CYC_ACCESS_POLL);
    cyc_bus_write(address, value);
    cyc_bus_cycle_end((flags >> 2) & 1);
}

// Called only while the hook is set and the address is below $2000.
static inline uint8_t cyc_gen_call_read_hook(uint16_t pc, uint16_t address, uint8_t value)
{
    cyc_bus_sync();
    return C.read_hook(pc, (uint16_t)(address & 0x7FF), value);
}

static inline uint8_t cyc_gen_pack_status(uint8_t b)
{
    return (uint8_t)(C.flag_n << 7 | C.flag_v << 6 | b << 4 | C.flag_d << 3 | C.flag_i << 2 | C.flag_z << 1 | 0x20 |
                     C.flag_c);
}

static inline void g_nz(uint8_t v)
{
    C.flag_n = v >> 7;
    C.flag_z = v == 0;
}

// No decimal mode: flag_d never enters the sum.
static inline void cyc_gen_adc(uint8_t v)
{
    unsigned sum = C.a + v + C.flag_c;
    C.flag_v = ((~(C.a ^ v) & (C.a ^ sum)) >> 7) & 1;
    C.flag_c = sum >> 8;
    C.a = (uint8_t)sum;
    g_nz(C.a);
}

static inline void cyc_gen_sbc(uint8_t v)
{
    int diff = C.a - v - (1 - C.flag_c);
    uint8_t r = (uint8_t)diff;
    C.flag_v = (((C.a ^ v) & (C.a ^ r)) >> 7) & 1;
    C.flag_c = diff >= 0;
    C.a = r;
    g_nz(r);
}

// Register operations of the read class (m: the operand byte).
static inline void g_cmp(uint8_t r, uint8_t m)
{
    C.flag_c = r >= m;
    g_nz((uint8_t)(r - m));
}
static inline void g_ora(uint8_t m)
{
    C.a |= m;
    g_nz(C.a);
}
static inline void g_and(uint8_t m)
{
    C.a &= m;
    g_nz(C.a);
}
static inline void g_eor(uint8_t m)
{
    C.a ^= m;
    g_nz(C.a);
}
static inline void g_lda(uint8_t m)
{
    C.a = m;
    g_nz(m);
}
static inline void g_ldx(uint8_t m)
{
    C.x = m;
    g_nz(m);
}
static inline void g_ldy(uint8_t m)
{
    C.y = m;
    g_nz(m);
}
static inline void g_lax(uint8_t m)
{
    C.a = C.x = m;
    g_nz(m);
}
static inline void g_las(uint8_t m)
{
    C.a = C.x = C.s = m & C.s;
    g_nz(C.a);
}
static inline void g_bit(uint8_t m)
{
    C.flag_z = (C.a & m) == 0;
    C.flag_n = m >> 7;
    C.flag_v = (m >> 6) & 1;
}
static inline void g_anc(uint8_t m)
{
    C.a &= m;
    g_nz(C.a);
    C.flag_c = C.a >> 7;
}
static inline void g_alr(uint8_t m)
{
    uint8_t t = C.a & m;
    C.flag_c = t & 1;
    C.a = t >> 1;
    g_nz(C.a);
}
static inline void g_arr(uint8_t m)
{
    C.a = (uint8_t)(((C.a & m) >> 1) | C.flag_c << 7);
    g_nz(C.a);
    C.flag_c = (C.a >> 6) & 1;
    C.flag_v = ((C.a >> 6) ^ (C.a >> 5)) & 1;
}
static inline void g_ane(uint8_t m)
{
    C.a = C.x & m;
    g_nz(C.a);
}
static inline void g_lxa(uint8_t m)
{
    C.a = C.x = m;
    g_nz(m);
}
static inline void g_sbx(uint8_t m)
{
    uint8_t t = C.a & C.x;
    C.x = (uint8_t)(t - m);
    C.flag_c = t >= m;
    g_nz(C.x);
}

// Read-modify-write operations: old byte in, new byte out.
static inline uint8_t g_asl(uint8_t m)
{
    C.flag_c = m >> 7;
    m = (uint8_t)(m << 1);
    g_nz(m);
    return m;
}
static inline uint8_t g_lsr(uint8_t m)
{
    C.flag_c = m & 1;
    m >>= 1;
    g_nz(m);
    return m;
}
static inline uint8_t g_rol(uint8_t m)
{
    uint8_t r = (uint8_t)(m << 1 | C.flag_c);
    C.flag_c = m >> 7;
    g_nz(r);
    return r;
}
static inline uint8_t g_ror(uint8_t m)
{
    uint8_t r = (uint8_t)(m >> 1 | C.flag_c << 7);
    C.flag_c = m & 1;
    g_nz(r);
    return r;
}
static inline uint8_t g_inc(uint8_t m)
{
    m = (uint8_t)(m + 1);
    g_nz(m);
    return m;
}
static inline uint8_t g_dec(uint8_t m)
{
    m = (uint8_t)(m - 1);
    g_nz(m);
    return m;
}
static inline uint8_t g_slo(uint8_t v)
{
    v = g_asl(v);
    C.a |= v;
    g_nz(C.a);
    return v;
}
static inline uint8_t g_rla(uint8_t v)
{
    v = g_rol(v);
    C.a &= v;
    g_nz(C.a);
    return v;
}
static inline uint8_t g_sre(uint8_t v)
{
    v = g_lsr(v);
    C.a ^= v;
    g_nz(C.a);
    return v;
}
static inline uint8_t g_rra(uint8_t v)
{
    v = g_ror(v);
    cyc_gen_adc(v);
    return v;
}
static inline uint8_t g_dcp(uint8_t v)
{
    v = (uint8_t)(v - 1);
    g_cmp(C.a, v);
    return v;
}
static inline uint8_t g_isc(uint8_t v)
{
    v = (uint8_t)(v + 1);
    cyc_gen_sbc(v);
    return v;
}

// SHA, SHX, SHY, TAS after their dummy read: the value is ANDed with the
// base's high byte + 1 unless a DMA stalled the cycle before the write; a
// crossed page puts (r & (H + 1)) in the address's high byte.
// Returns the address written.
static inline uint16_t g_store_high(uint16_t base, uint16_t ea, uint8_t value, uint8_t r)
{
    uint8_t h1 = (uint8_t)((base >> 8) + 1);
    if (C.dma_stall == 0)
        value &= h1;
    if ((ea ^ base) & 0xFF00)
        ea = (uint16_t)((r & h1) << 8 | (ea & 0xFF));
    cyc_gen_write(ea, value, 5);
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
