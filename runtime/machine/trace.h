// Instruction and bus traces: a running 64-bit hash of every instruction and
// bus cycle while the switch is on, optional text lines, and a callback slot
// that receives every cycle record.
#pragma once
#include <cstdint>
#include <cstdio>

struct CycTraceCycle {
    uint32_t counter; // bus cycles traced since power-on
    uint16_t address; // first access of the cycle, 0 when none
    uint8_t value;
    uint8_t data_bus;
    char type; // 'R', 'W' or '-' (no access)
    uint8_t dma_mark;
    uint8_t dma_value;
    uint8_t last; // the instruction's last cycle
};
typedef void (*CycTraceCallback)(const CycTraceCycle *cycle);

// The letter of the cycle's text line: a DMA access in lower case ('M' when it
// latched nothing), a halted cycle '-', else the record's own type.
inline char cyc_trace_line_letter(const CycTraceCycle &c)
{
    if (!c.dma_mark)
        return c.type;
    if (c.dma_value == 1)
        return '-';
    return c.type == '-' ? 'M' : (char)(c.type | 0x20);
}

extern uint8_t cyc_trace_on; // the switch: the bus and the CPU report
extern FILE *cyc_trace_file; // text lines while set
extern uint64_t cyc_trace_hash;
extern uint32_t cyc_trace_counter;
extern CycTraceCallback cyc_trace_callback;

uint64_t cyc_hash_mix(uint64_t h, uint64_t v);
void cyc_trace_reset(void); // hash and counter to 0 (power-on)
void cyc_trace_insn(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_bus_latch(uint16_t address, uint8_t value, uint8_t is_write);
void cyc_trace_dma_mark(uint8_t value);
void cyc_trace_bus_cycle(uint8_t last, uint8_t data_bus);
