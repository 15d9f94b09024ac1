// The CPU bus: the mainboard record, the master-clock ticks of one CPU cycle,
// DMA insertion and the address decoder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "credit.h"

struct CycHw {
    uint8_t tick;         // next master-clock tick of the cycle; 1 between cycles
    uint8_t align;        // CPU/PPU alignment 0..3 (NTSC)
    uint64_t cycles;      // CPU cycles since power-on
    uint16_t cpu_addr;    // address of the current (or last credited) access
    uint8_t cpu_reading;  // 1 read or opcode fetch, 0 write
    uint8_t data_bus;     // external data-bus latch; open-bus reads return it
    uint8_t internal_bus; // CPU-internal latch; differs only after a $4015 read
    uint8_t data_driven;  // the last read was driven by a device
    uint8_t irq_line;     // CPU IRQ input level, kept by the APU
    uint8_t ram[2048];    // internal RAM, mirrored in $0000-$1FFF
};

static_assert(offsetof(CycHw, cycles) == 8);
static_assert(offsetof(CycHw, cpu_addr) == 16);
static_assert(offsetof(CycHw, irq_line) == 22);
static_assert(offsetof(CycHw, ram) == 23);
static_assert(sizeof(CycHw) == 2072);

extern CycHw cyc_hw;

// Region and extra-scanline globals of the machine facade that the cycle
// consults (dump keys region.pal, region.phase, extra.*).
struct CycRegion {
    uint8_t pal;   // 1: PAL timing, 16 ticks per cycle; 0: NTSC, 12 ticks
    uint8_t phase; // PAL CPU/PPU phase 0..4
};
struct CycExtra {
    uint16_t scanlines; // extra post-render lines per frame, 0..262
    uint16_t line;      // repeats made so far (kept by the PPU)
    uint8_t active;     // the PPU is inside an extra line: no APU step at tick 0
};
extern CycRegion cyc_region;
extern CycExtra cyc_extra;

// CycAccessKind: site * 4 + type (1 read, 2 write, 3 opcode fetch).
typedef uint32_t CycAccessKind;
enum : uint32_t {
    CYC_KIND_NONE = 0,          // reset step's dummy cycle
    CYC_KIND_RAM_R = 5,         // read of $0000-$1FFF
    CYC_KIND_RAM_W = 10,        // write of $0000-$1FFF, byte not watched
    CYC_KIND_ROM_FOLD = 13,     // compiled operand fetch from ROM
    CYC_KIND_FETCH_ROM = 19,    // compiled opcode fetch
    CYC_KIND_IO_R = 25,         // read of $2000 and up
    CYC_KIND_IO_W = 30,         // write of $2000 and up
    CYC_KIND_WATCH_W = 34,      // write of a watched internal-RAM byte
    CYC_KIND_FETCH_INTERP = 39, // opcode fetch by the interpreter
};

// 1 while the current cycle is an opcode fetch (the PAL DMA rule reads it).
extern uint8_t cyc_bus_fetch_cycle;

// RAM-write observer: (RAM offset, new value, watched-flag table), called
// before a watched byte changes.
typedef void (*CycRamWriteObserver)(uint16_t ram_offset, uint8_t value, uint8_t *watched);
extern CycRamWriteObserver cyc_ram_write_observer;
void cyc_bus_default_write_observer(uint16_t ram_offset, uint8_t value, uint8_t *watched);

// value: a write's byte where the caller has it (-1 otherwise); the board
// may let the PPU stay held back over it.
void cyc_bus_cycle_begin(uint16_t address, CycAccessKind kind, int value = -1);
uint8_t cyc_bus_read(uint16_t address);
uint8_t cyc_bus_read_decode(uint16_t address);
uint8_t cyc_bus_read_rom(uint16_t address, uint8_t compiled_value);
// A data read of $8000-$FFFF that nothing but its byte comes of (a page of
// PRG ROM or work RAM, no read hook, no ROM patch): its byte in *value;
// false otherwise.
bool cyc_bus_plain_rom_byte(uint16_t address, uint8_t *value);
void cyc_bus_write(uint16_t address, uint8_t value);
void cyc_bus_dma_write(uint16_t address, uint8_t value);
void cyc_bus_cycle_end(uint8_t last_cycle);
void cyc_bus_clock_ppu(int32_t n);
bool cyc_bus_irq_line(void);
uint32_t cyc_bus_prg_page(uint16_t address);
uint32_t cyc_bus_prg_bank8k(uint16_t address);
uint8_t cyc_bus_latch_read(uint16_t address, uint8_t value);

// The n credited cycles of a closed interval at once (credit.h).
void cyc_bus_catch_up(uint32_t n);
// The same with the PPU left behind by them as well, while the step loops let
// it lag and its room allows: true when it did.
bool cyc_bus_catch_up_held(uint32_t n);
// CPU cycles the PPU can be left alone from now: its estimate, less the
// cycles it is already held back.
uint32_t cyc_bus_ppu_room(void);
bool cyc_bus_lag_pending(void);
// PAL: the phase at tick 1 of the first cycle the PPU is held back.
int cyc_bus_held_phase(void);
// A $2002 read inside an open credit interval with a cycle of credit after
// it: the value, read from the PPU where it stands, when nothing the read
// returns or changes can move before it (the caller then credits it); false
// when it needs its full cycle.
bool cyc_bus_status_on_credit(uint8_t *value);
// A $2007 write inside an open credit interval with a cycle of credit after
// it: true when it was served behind the PPU (the caller then credits it),
// false when it needs its full cycle.
bool cyc_bus_port_write_on_credit(uint8_t value);
// A cartridge access of $6000 and up that changes nothing the PPU, the
// interrupts or a RAM view see (cyc_cart_access_leaves_ppu, work RAM not
// reported to the RAM-write observer): it may go on credit. A read gives its
// byte in *value (false where the board leaves the bus open); a write is
// made by cyc_bus_cart_write_credited once the credit is granted.
bool cyc_bus_cart_byte_on_credit(uint16_t address, uint8_t *value);
bool cyc_bus_cart_write_on_credit(uint16_t address, uint8_t value);
void cyc_bus_cart_write_credited(uint16_t address, uint8_t value);
// The same for n OAM DMA cycles from tick 1 of a DMA cycle whose accesses
// write bytes[0..count) to $2004 every second cycle from the first (dma.cpp
// does the DMA's part); dma_stall is the caller's.
void cyc_bus_catch_up_oam_dma(uint32_t n, const uint8_t *bytes, uint32_t count);

// The PPU half-dots held back by full cycles that could not see the PPU, run
// at once (nothing to do when none are held); every place that lets others
// see the machine between cycles calls it.
void cyc_bus_lag_flush(void);
// The ticks a $2002 read or a $2007 write served behind the PPU left to the
// next cycle, run
// when that cycle has not begun and nothing is held or credited
// (cyc_bus_lag_flush does it too).
void cyc_bus_settle_status_ticks(void);
// Set by the step loops while they run: only they may leave the PPU behind
// from one cycle to the next (a caller stepping cycles itself sees it current).
extern uint8_t cyc_bus_lag_on;

// Machine facade queries the CPU side uses.
uint64_t cyc_machine_cycles(void);
int cyc_machine_peek(uint16_t address, uint8_t *value);
