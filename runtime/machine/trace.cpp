/*
 * Collects what one bus cycle did and turns it into a hash step, an optional text line and an
 * optional callback record. The latch and DMA-mark calls fill the static variables while the cycle
 * runs; cyc_trace_bus_cycle then reads them and clears them, so it has to come last in the cycle.
 * Instruction reports skip that state and go straight into the same running hash. The mixing
 * depends on order, so two runs agree only if they report the same events in the same sequence.
 */
#include "trace.h"

uint8_t cyc_trace_on;
FILE *cyc_trace_file;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_counter;
CycTraceCallback cyc_trace_callback;

static uint8_t latched;
static uint16_t latch_address;
static uint8_t latch_value;
static uint8_t latch_write;
static uint8_t dma_mark;
static uint8_t dma_value;

uint64_t cyc_hash_mix(uint64_t h, uint64_t v)
{
    return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void cyc_trace_reset(void)
{
    cyc_trace_hash = 0;
    cyc_trace_counter = 0;
    latched = 0;
    latch_address = 0;
    latch_value = 0;
    latch_write = 0;
    dma_mark = 0;
    dma_value = 0;
}

void cyc_trace_insn(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p)
{
    // PC fills bits 32 to 47, so the constant bit 48 lies just above it; P follows in a mix of its
    // own.
    uint64_t w = (uint64_t)pc << 32 | (uint64_t)a << 24 | (uint64_t)x << 16 | (uint64_t)y << 8 | s | (uint64_t)1 << 48;
    cyc_trace_hash = cyc_hash_mix(cyc_trace_hash, w);
    cyc_trace_hash = cyc_hash_mix(cyc_trace_hash, p);
    if (cyc_trace_file)
        fprintf(cyc_trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n", cyc_trace_counter, pc, a, x, y,
                s, p);
}

void cyc_trace_bus_latch(uint16_t address, uint8_t value, uint8_t is_write)
{
    // The first access of a cycle wins; later ones are ignored until the cycle ends.
    if (latched)
        return;
    latched = 1;
    latch_address = address;
    latch_value = value;
    latch_write = is_write;
}

void cyc_trace_dma_mark(uint8_t value)
{
    dma_mark = 1;
    dma_value = value;
}

void cyc_trace_bus_cycle(uint8_t last, uint8_t data_bus)
{
    const CycTraceCycle c = {
        cyc_trace_counter, latch_address, latch_value, data_bus, latched ? (latch_write ? 'W' : 'R') : '-',
        dma_mark,          dma_value,     last};
    if (cyc_trace_callback)
        cyc_trace_callback(&c);
    const char type = cyc_trace_line_letter(c);
    if (dma_mark && dma_value == 1) {
        // A halted cycle hashes as a constant: its address shows in the text line but cannot
        // change the hash.
        cyc_trace_hash = cyc_hash_mix(cyc_trace_hash, (uint64_t)2 << 48);
        if (cyc_trace_file)
            fprintf(cyc_trace_file, "%u H (%04X)\n", cyc_trace_counter, latch_address);
    } else {
        uint64_t v =
            (uint64_t)latch_address << 16 | (uint64_t)latch_value << 8 | data_bus | (uint64_t)(uint8_t)type << 40;
        // DMA cycles leave the last flag out of hash and text, though the callback record still
        // carries it.
        if (!dma_mark)
            v |= (uint64_t)last << 48;
        cyc_trace_hash = cyc_hash_mix(cyc_trace_hash, v);
        if (cyc_trace_file)
            fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", cyc_trace_counter, type, latch_address, latch_value,
                    data_bus, (!dma_mark && last) ? " done" : "");
    }
    // Counting comes after the reports, so the first cycle after a reset is number 0.
    cyc_trace_counter += 1;
    latched = 0;
    latch_address = 0;
    latch_value = 0;
    latch_write = 0;
    dma_mark = 0;
    dma_value = 0;
}
