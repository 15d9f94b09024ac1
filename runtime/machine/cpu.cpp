#include "cpu.h"

#include <cstring>

#include "bus.h"
#include "cpu_ops.h"
#include "general_path.h"
#include "hr_stats.h"

CycCpu cyc_cpu;

uint8_t cyc_cpu_pack_status(uint8_t b_flag)
{
    return cyc_op_pack_status(b_flag);
}

void cyc_cpu_unpack_status(uint8_t p)
{
    cyc_op_unpack_status(p);
}

// Power-on registers: all zero, so the first reset ends with S = $FD.
void cyc_cpu_power_on(void)
{
    cyc_cpu.pc = 0;
    cyc_cpu.a = 0;
    cyc_cpu.x = 0;
    cyc_cpu.y = 0;
    cyc_cpu.s = 0;
    cyc_cpu.flag_c = 0;
    cyc_cpu.flag_z = 0;
    cyc_cpu.flag_i = 0;
    cyc_cpu.flag_d = 0;
    cyc_cpu.flag_v = 0;
    cyc_cpu.flag_n = 0;
    cyc_cpu.nmi_line = 0;
    cyc_cpu.nmi_edge = 0;
    cyc_cpu.nmi_pending = 0;
    cyc_cpu.irq_pending = 0;
    cyc_cpu.halted = 0;
}

// A reset keeps A, X, Y, the flags and S: the reset step's three stack reads
// leave S three lower and the sequence sets I. A latched NMI is dropped; the
// line keeps its level.
void cyc_cpu_request_reset(void)
{
    cyc_hr_init();
    cyc_cpu.pc = 0;
    cyc_cpu.nmi_edge = 0;
    cyc_cpu.nmi_pending = 0;
    cyc_cpu.irq_pending = 0;
    cyc_cpu.halted = 0;
    cyc_cpu.reset_pending = 1;
    cyc_cpu.reset_step = 1;
}

void cyc_cpu_set_nmi_line(uint8_t level)
{
    if (level && !cyc_cpu.nmi_line)
        cyc_cpu.nmi_edge = 1;
    cyc_cpu.nmi_line = level;
}

uint8_t cyc_cpu_read_data(uint16_t address, CycAccessFlags flags)
{
    return cyc_op_read(address, flags);
}

void cyc_cpu_write_data(uint16_t address, uint8_t value, CycAccessFlags flags)
{
    cyc_op_write(address, value, flags);
}

// A full read cycle of kind 25 (vectors and the $FFFF/$FFFE dummy reads).
static uint8_t io_read(uint16_t address, uint8_t last)
{
    cyc_bus_cycle_begin(address, CYC_KIND_IO_R);
    uint8_t value = cyc_bus_read(address);
    cyc_bus_cycle_end(last);
    return value;
}

// Cycles 2-7 of the sequence shared by BRK, IRQ, NMI and reset; cycle 1 is
// the caller's opcode fetch or the reset step's dummy cycle.
void cyc_cpu_interrupt(uint8_t is_brk)
{
    uint16_t pc = cyc_cpu.pc;
    if (cyc_cpu.reset_pending && !is_brk) {
        cyc_cpu_read_data(pc, CYC_ACCESS_PLAIN);
        cyc_cpu_read_data(0x0100 | cyc_cpu.s, CYC_ACCESS_PLAIN);
        cyc_cpu.s -= 1;
        cyc_cpu_read_data(0x0100 | cyc_cpu.s, CYC_ACCESS_PLAIN);
        cyc_cpu.s -= 1;
        cyc_cpu_read_data(0x0100 | cyc_cpu.s, CYC_ACCESS_POLL);
        cyc_cpu.s -= 1;
    } else {
        uint16_t ret = pc;
        if (is_brk) {
            cyc_cpu_read_data((uint16_t)(pc + 1), CYC_ACCESS_PLAIN);
            ret = (uint16_t)(pc + 2);
        } else {
            cyc_cpu_read_data(pc, CYC_ACCESS_PLAIN);
        }
        cyc_cpu_write_data(0x0100 | cyc_cpu.s, (uint8_t)(ret >> 8), CYC_ACCESS_PLAIN);
        cyc_cpu.s -= 1;
        cyc_cpu_write_data(0x0100 | cyc_cpu.s, (uint8_t)ret, CYC_ACCESS_PLAIN);
        cyc_cpu.s -= 1;
        cyc_cpu_write_data(0x0100 | cyc_cpu.s, cyc_op_pack_status(is_brk), CYC_ACCESS_POLL);
        cyc_cpu.s -= 1;
    }
    // The vector is chosen after the poll of cycle 5: an NMI pending by now
    // takes over a BRK or an IRQ, whose return address is already pushed.
    uint16_t vector;
    if (cyc_cpu.nmi_pending) {
        vector = 0xFFFA;
        cyc_cpu.nmi_edge = 0;
    } else if (cyc_cpu.reset_pending) {
        vector = 0xFFFC;
    } else {
        vector = 0xFFFE;
    }
    if (!is_brk)
        cyc_hr_enter_interrupt(vector);
    if (__builtin_expect(cyc_diag_interrupts_on, 0) && (!is_brk || vector == 0xFFFA))
        cyc_diag_interrupt_taken(vector);
    uint8_t lo = io_read(vector, 0);
    uint8_t hi = io_read((uint16_t)(vector + 1), 1);
    cyc_cpu.reset_pending = 0;
    cyc_cpu.nmi_pending = 0;
    cyc_cpu.irq_pending = 0;
    cyc_cpu.pc = (uint16_t)(hi << 8 | lo);
    cyc_cpu.flag_i = 1;
}

void cyc_cpu_reset_step(void)
{
    cyc_cpu.reset_step = 0;
    cyc_bus_cycle_begin(0, CYC_KIND_NONE);
    cyc_bus_cycle_end(0);
    cyc_cpu_interrupt(0);
}

void cyc_cpu_jam(void)
{
    cyc_cpu_read_data((uint16_t)(cyc_cpu.pc + 1), CYC_ACCESS_PLAIN);
    io_read(0xFFFF, 0);
    io_read(0xFFFE, 0);
    io_read(0xFFFE, 0);
    cyc_cpu.halted = 1;
}

void cyc_cpu_halted_cycle(void)
{
    io_read(0xFFFF, 0);
}

uint8_t cyc_cpu_call_read_hook(uint16_t pc, uint16_t address, uint8_t value)
{
    return cyc_op_call_read_hook(pc, address, value);
}
