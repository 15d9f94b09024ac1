// The 6502 operations on the CPU record, defined once for every executor of
// an instruction: the interpreter, the CPU record's sequences, translated
// chunks and RAM views. ALU steps read and set cyc_cpu's registers and flags
// (no decimal mode: flag_d never enters a sum); read-modify-write steps take
// the old byte and return the new one; status packing, the poll rule and the
// data accesses (on credit or as full bus cycles) close the header.
#pragma once
#include <cstdint>

#include "bus.h"
#include "cpu.h"
#include "trace.h"

// Status byte with B as given and bit 5 set (as pushed).
static inline uint8_t cyc_op_pack_status(uint8_t b_flag)
{
    const CycCpu &c = cyc_cpu;
    return (uint8_t)(c.flag_c | c.flag_z << 1 | c.flag_i << 2 | c.flag_d << 3 | (b_flag ? 0x10 : 0) | 0x20 |
                     c.flag_v << 6 | c.flag_n << 7);
}

// The flags with bits 4 and 5 clear (trace lines, the register view).
static inline uint8_t cyc_op_status_flags(void)
{
    return (uint8_t)(cyc_op_pack_status(0) & ~0x30);
}

// I cleared: credit granted because a set I held an asserted IRQ line off
// ends, so the next access closes the interval and the polls decide again.
static inline void cyc_op_i_cleared(void)
{
    if (cyc_credit.masked) {
        cyc_credit.left = 0;
        cyc_credit.traced_left = 0;
    }
}

static inline void cyc_op_cli(void)
{
    cyc_cpu.flag_i = 0;
    cyc_op_i_cleared();
}

// Pulls take bits 0-3, 6 and 7; B and bit 5 do not exist in the register.
static inline void cyc_op_unpack_status(uint8_t p)
{
    CycCpu &c = cyc_cpu;
    c.flag_c = p & 1;
    c.flag_z = (p >> 1) & 1;
    c.flag_i = (p >> 2) & 1;
    c.flag_d = (p >> 3) & 1;
    c.flag_v = (p >> 6) & 1;
    c.flag_n = (p >> 7) & 1;
    if (!c.flag_i)
        cyc_op_i_cleared();
}

// The poll of a full cycle, after its ticks and before its access: an NMI
// edge makes the NMI pending; the IRQ is decided afresh at a poll point and
// only raised at a point that keeps a pending one.
static inline void cyc_op_poll(CycAccessFlags flags)
{
    CycCpu &c = cyc_cpu;
    if (c.nmi_edge)
        c.nmi_pending = 1;
    bool irq = cyc_bus_irq_line() && !c.flag_i;
    if (flags & CYC_ACCESS_POLL)
        c.irq_pending = irq;
    else if (irq)
        c.irq_pending = 1;
}

static inline void cyc_op_nz(uint8_t v)
{
    cyc_cpu.flag_n = v >> 7;
    cyc_cpu.flag_z = v == 0;
}

static inline void cyc_op_adc(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    unsigned sum = c.a + m + c.flag_c;
    c.flag_v = ((~(c.a ^ m) & (c.a ^ sum)) >> 7) & 1;
    c.flag_c = sum >> 8;
    c.a = (uint8_t)sum;
    cyc_op_nz(c.a);
}

// A - m - borrow is A + ~m + carry.
static inline void cyc_op_sbc(uint8_t m)
{
    cyc_op_adc((uint8_t)~m);
}

// Register operations of the read class (m: the operand byte).
static inline void cyc_op_cmp(uint8_t r, uint8_t m)
{
    cyc_cpu.flag_c = r >= m;
    cyc_op_nz((uint8_t)(r - m));
}
static inline void cyc_op_ora(uint8_t m)
{
    cyc_cpu.a |= m;
    cyc_op_nz(cyc_cpu.a);
}
static inline void cyc_op_and(uint8_t m)
{
    cyc_cpu.a &= m;
    cyc_op_nz(cyc_cpu.a);
}
static inline void cyc_op_eor(uint8_t m)
{
    cyc_cpu.a ^= m;
    cyc_op_nz(cyc_cpu.a);
}
static inline void cyc_op_lda(uint8_t m)
{
    cyc_cpu.a = m;
    cyc_op_nz(m);
}
static inline void cyc_op_ldx(uint8_t m)
{
    cyc_cpu.x = m;
    cyc_op_nz(m);
}
static inline void cyc_op_ldy(uint8_t m)
{
    cyc_cpu.y = m;
    cyc_op_nz(m);
}
static inline void cyc_op_lax(uint8_t m)
{
    cyc_cpu.a = cyc_cpu.x = m;
    cyc_op_nz(m);
}
static inline void cyc_op_las(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    c.a = c.x = c.s = m & c.s;
    cyc_op_nz(c.a);
}
static inline void cyc_op_bit(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    c.flag_z = (c.a & m) == 0;
    c.flag_n = m >> 7;
    c.flag_v = (m >> 6) & 1;
}
static inline void cyc_op_anc(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    c.a &= m;
    cyc_op_nz(c.a);
    c.flag_c = c.a >> 7;
}
static inline void cyc_op_alr(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    uint8_t t = c.a & m;
    c.flag_c = t & 1;
    c.a = t >> 1;
    cyc_op_nz(c.a);
}
static inline void cyc_op_arr(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    c.a = (uint8_t)(((c.a & m) >> 1) | c.flag_c << 7);
    cyc_op_nz(c.a);
    c.flag_c = (c.a >> 6) & 1;
    c.flag_v = ((c.a >> 6) ^ (c.a >> 5)) & 1;
}
static inline void cyc_op_ane(uint8_t m)
{
    cyc_cpu.a = cyc_cpu.x & m;
    cyc_op_nz(cyc_cpu.a);
}
static inline void cyc_op_lxa(uint8_t m)
{
    cyc_cpu.a = cyc_cpu.x = m;
    cyc_op_nz(m);
}
static inline void cyc_op_sbx(uint8_t m)
{
    CycCpu &c = cyc_cpu;
    uint8_t t = c.a & c.x;
    c.x = (uint8_t)(t - m);
    c.flag_c = t >= m;
    cyc_op_nz(c.x);
}

// Read-modify-write operations: old byte in, new byte out.
static inline uint8_t cyc_op_asl(uint8_t m)
{
    cyc_cpu.flag_c = m >> 7;
    m = (uint8_t)(m << 1);
    cyc_op_nz(m);
    return m;
}
static inline uint8_t cyc_op_lsr(uint8_t m)
{
    cyc_cpu.flag_c = m & 1;
    m >>= 1;
    cyc_op_nz(m);
    return m;
}
static inline uint8_t cyc_op_rol(uint8_t m)
{
    uint8_t r = (uint8_t)(m << 1 | cyc_cpu.flag_c);
    cyc_cpu.flag_c = m >> 7;
    cyc_op_nz(r);
    return r;
}
static inline uint8_t cyc_op_ror(uint8_t m)
{
    uint8_t r = (uint8_t)(m >> 1 | cyc_cpu.flag_c << 7);
    cyc_cpu.flag_c = m & 1;
    cyc_op_nz(r);
    return r;
}
static inline uint8_t cyc_op_inc(uint8_t m)
{
    m = (uint8_t)(m + 1);
    cyc_op_nz(m);
    return m;
}
static inline uint8_t cyc_op_dec(uint8_t m)
{
    m = (uint8_t)(m - 1);
    cyc_op_nz(m);
    return m;
}
static inline uint8_t cyc_op_slo(uint8_t v)
{
    v = cyc_op_asl(v);
    cyc_op_ora(v);
    return v;
}
static inline uint8_t cyc_op_rla(uint8_t v)
{
    v = cyc_op_rol(v);
    cyc_op_and(v);
    return v;
}
static inline uint8_t cyc_op_sre(uint8_t v)
{
    v = cyc_op_lsr(v);
    cyc_op_eor(v);
    return v;
}
static inline uint8_t cyc_op_rra(uint8_t v)
{
    v = cyc_op_ror(v);
    cyc_op_adc(v);
    return v;
}
static inline uint8_t cyc_op_dcp(uint8_t v)
{
    v = (uint8_t)(v - 1);
    cyc_op_cmp(cyc_cpu.a, v);
    return v;
}
static inline uint8_t cyc_op_isc(uint8_t v)
{
    v = (uint8_t)(v + 1);
    cyc_op_sbc(v);
    return v;
}

// SHA, SHX, SHY, TAS after their dummy read: the value is ANDed with the
// base's high byte + 1 unless a DMA stalled the cycle before the write; a
// crossed page puts (r & (H + 1)) in the address's high byte. Returns the
// value and leaves the address to write in *ea.
static inline uint8_t cyc_op_store_high(uint16_t base, uint16_t *ea, uint8_t value, uint8_t r)
{
    uint8_t h1 = (uint8_t)((base >> 8) + 1);
    if (cyc_cpu.dma_stall == 0)
        value &= h1;
    if ((*ea ^ base) & 0xFF00)
        *ea = (uint16_t)((r & h1) << 8 | (*ea & 0xFF));
    return value;
}

// ---------------------------------------------------------------------------
// Data accesses: one on the fast-mode credit while an interval is open or
// granted, else a full bus cycle with the poll between its ticks and its
// access.

// Traced, the credit is handed out one access at a time, so that each
// credited access (the one asked for: cyc_credit.ask_*) passes here and is
// traced as its full cycle would be: an opcode fetch's instruction first,
// then the access, its cycle ending with the value on the data bus (a RAM
// read's from RAM). A write to a byte that became watched takes its full
// cycle instead.
[[gnu::noinline, gnu::cold, maybe_unused]] static bool cyc_op_credit_traced(void)
{
    CycCredit &c = cyc_credit;
    if (!c.traced_left) {
        if (!cyc_bus_interval_begin())
            return false;
        c.traced_left = c.left;
    }
    c.left = 0;
    const uint16_t address = c.ask_addr;
    if (c.ask_type == 2 && cyc_cpu.watched[address & 0x7FF])
        return false;
    c.traced_left -= 1;
    c.left = 1;
    if (!cyc_trace_on)
        return true;
    const uint8_t value = c.ask_type == 1 && address < 0x2000 ? c.ram[address & 0x7FF] : c.ask_value;
    if (c.ask_type == 3)
        cyc_trace_insn(address, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_op_status_flags());
    cyc_trace_bus_latch(address, value, c.ask_type == 2);
    cyc_trace_bus_cycle(c.ask_last, value);
    return true;
}

// Credit for one access (type as cyc_op_credited's; value: a write's or a
// compiled byte's; flags: the access's), the trace fed when on.
static inline bool cyc_op_credit(uint16_t address, uint8_t type, uint8_t value = 0,
                                 CycAccessFlags flags = CYC_ACCESS_PLAIN)
{
    CycCredit &c = cyc_credit;
    if (!c.on)
        return false;
    if (c.left > 0)
        return true;
    if (__builtin_expect(!c.traced, 1))
        return cyc_bus_interval_begin();
    c.ask_addr = address;
    c.ask_value = value;
    c.ask_type = type;
    c.ask_last = cyc_access_last(flags);
    return cyc_op_credit_traced();
}

// One access on the credit: the cycle is counted and the access recorded
// for the interval close. type: 1 read, 2 write, 3 opcode fetch.
static inline void cyc_op_credited(uint16_t address, uint8_t value, uint8_t type)
{
    CycCredit &c = cyc_credit;
    c.left -= 1;
    c.spent += type == 3 ? 0x10001 : 1; // a fetch also counts an instruction
    cyc_cpu.dma_stall = 0;
    c.last_addr = address;
    c.last_value = value;
    c.last_type = type;
    if (type != 2)
        c.last_driven = 1;
}

// A data read as a full bus cycle.
static inline uint8_t cyc_op_full_read(uint16_t address, CycAccessFlags flags)
{
    cyc_bus_cycle_begin(address, address < 0x2000 ? CYC_KIND_RAM_R : CYC_KIND_IO_R);
    if (cyc_access_polls(flags))
        cyc_op_poll(flags);
    uint8_t v = cyc_bus_read(address);
    cyc_bus_cycle_end(cyc_access_last(flags));
    return v;
}

// A data read on the credit where it may take it: RAM, ROM in fast mode,
// or $2002 with credit left after it (never traced: the traced credit goes
// out an access at a time); the byte in *v, false when it takes its full
// cycle.
static inline bool cyc_op_read_credited(uint16_t address, CycAccessFlags flags, uint8_t *v)
{
    if (address < 0x2000) {
        if (!cyc_op_credit(address, 1, 0, flags))
            return false;
        *v = cyc_credit.ram[address & 0x7FF];
    } else if (address >= 0x8000) {
        if (!cyc_credit.on || !cyc_bus_plain_rom_byte(address, v) || !cyc_op_credit(address, 1, *v, flags))
            return false;
    } else if (address >= 0x6000) {
        if (!cyc_credit.on || !cyc_bus_cart_byte_on_credit(address, v) || !cyc_op_credit(address, 1, *v, flags))
            return false;
    } else if ((address & 0xE007) != 0x2002 || cyc_credit.left <= 1 || !cyc_bus_status_on_credit(v)) {
        return false;
    }
    cyc_op_credited(address, *v, 1);
    return true;
}

[[gnu::noinline, maybe_unused]] static bool cyc_op_read_credited_call(uint16_t address, CycAccessFlags flags,
                                                                     uint8_t *v)
{
    return cyc_op_read_credited(address, flags, v);
}

// RAM on the credit inline, ROM and $2002 out of line.
static inline uint8_t cyc_op_read(uint16_t address, CycAccessFlags flags)
{
    if (address < 0x2000 && cyc_op_credit(address, 1, 0, flags)) {
        uint8_t v = cyc_credit.ram[address & 0x7FF];
        cyc_op_credited(address, v, 1);
        return v;
    }
    uint8_t v;
    if (((address >= 0x6000 && cyc_credit.on) || ((address & 0xE007) == 0x2002 && cyc_credit.left > 1)) &&
        cyc_op_read_credited_call(address, flags, &v))
        return v;
    return cyc_op_full_read(address, flags);
}

// The same with the credit's part out of line, for the interpreter, whose
// reads the product never credits: none is credited without fast mode or
// credit left.
static inline uint8_t cyc_op_read_lean(uint16_t address, CycAccessFlags flags)
{
    uint8_t v;
    if ((cyc_credit.on || cyc_credit.left > 1) && cyc_op_read_credited_call(address, flags, &v))
        return v;
    return cyc_op_full_read(address, flags);
}

static inline void cyc_op_write(uint16_t address, uint8_t value, CycAccessFlags flags)
{
    CycCpu &c = cyc_cpu;
    CycAccessKind kind = CYC_KIND_IO_W;
    if (address < 0x2000) {
        uint16_t off = address & 0x7FF;
        // A watched byte always takes a full cycle so the observer sees it;
        // a grant may change the flag, so it is tested again after one.
        if (!c.watched[off] && cyc_op_credit(address, 2, value, flags) && !c.watched[off]) {
            cyc_credit.ram[off] = value;
            cyc_op_credited(address, value, 2);
            return;
        }
        kind = c.watched[off] ? CYC_KIND_WATCH_W : CYC_KIND_RAM_W;
    } else if ((address & 0xE007) == 0x2007 && cyc_credit.left > 1 && cyc_bus_port_write_on_credit(value)) {
        // A data-port write with credit left after it (never traced).
        cyc_op_credited(address, value, 2);
        return;
    } else if (address >= 0x6000 && cyc_credit.on && cyc_bus_cart_write_on_credit(address, value) &&
               cyc_op_credit(address, 2, value, flags)) {
        cyc_bus_cart_write_credited(address, value);
        cyc_op_credited(address, value, 2);
        return;
    }
    cyc_bus_cycle_begin(address, kind, value);
    if (flags & CYC_ACCESS_POLL)
        cyc_op_poll(CYC_ACCESS_POLL);
    cyc_bus_write(address, value);
    cyc_bus_cycle_end(cyc_access_last(flags));
}

// The RAM-read hook, called only while one is set and the address is below
// $2000; the credit interval closes first, so the hook sees the machine as
// full cycles would leave it.
static inline uint8_t cyc_op_call_read_hook(uint16_t pc, uint16_t address, uint8_t value)
{
    cyc_bus_sync();
    return cyc_cpu.read_hook(pc, (uint16_t)(address & 0x7FF), value);
}
