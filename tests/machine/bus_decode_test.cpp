// Address decoding, bus latches, ROM patches, isolated mode and the tick
// counter of the CPU bus.
#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace
{

// One full read cycle at the address, as the CPU performs it.
uint8_t cpu_read(uint16_t address)
{
    // ROM reads also go in as I/O kinds, because the split is only at $2000. The begin call runs
    // the ticks before the access, so the order begin, access, end must hold.
    cyc_bus_cycle_begin(address, address < 0x2000 ? CYC_KIND_RAM_R : CYC_KIND_IO_R);
    uint8_t v = cyc_bus_read(address);
    cyc_bus_cycle_end(0);
    return v;
}

void cpu_write(uint16_t address, uint8_t value)
{
    cyc_bus_cycle_begin(address, address < 0x2000 ? CYC_KIND_RAM_W : CYC_KIND_IO_W);
    cyc_bus_write(address, value);
    cyc_bus_cycle_end(0);
}

TEST(BusDecode, OpenBusKeepsTheLastValueUndriven)
{
    harness::boot();
    // This byte is what every later read in the test falls back on: $5000, $4018 and the unmapped
    // page leave the latch alone, so $A5 survives all three.
    cyc_hw.ram[0x10] = 0xA5;
    EXPECT_EQ(cpu_read(0x0810), 0xA5); // mirror of $0010
    EXPECT_EQ(cyc_hw.data_driven, 1);
    EXPECT_EQ(cpu_read(0x5000), 0xA5) << "no board register at $5000";
    EXPECT_EQ(cyc_hw.data_driven, 0);
    EXPECT_EQ(cpu_read(0x4018), 0xA5);
    // The table has one entry per 4 KB page, indexed by (address >> 12) & 7, so entry 1 covers
    // $9000-$9FFF. $A000 uses entry 2, still mapped, and returns the NOP fill $EA.
    cyc_cart.prg_off[1] = CYC_PAGE_OPEN;
    EXPECT_EQ(cpu_read(0x9123), 0xA5) << "unmapped ROM page";
    EXPECT_EQ(cyc_hw.data_driven, 0);
    EXPECT_EQ(cpu_read(0xA000), 0xEA);
    EXPECT_EQ(cyc_hw.data_driven, 1);
}

TEST(BusDecode, StatusReadSetsOnlyTheInternalLatch)
{
    harness::boot();
    cyc_hw.ram[0] = 0x20;
    cpu_read(0x0000);
    uint8_t status = cpu_read(0x4015);
    EXPECT_EQ(cyc_hw.internal_bus, status);
    EXPECT_EQ(cyc_hw.data_bus, 0x20) << "$4015 does not drive the external bus";
    // The open-bus read returns the external latch, so it gives the $20 left by the RAM read and
    // not the status byte.
    EXPECT_EQ(cpu_read(0x5000), 0x20);
}

TEST(BusDecode, JoypadReadKeepsBits5To7OfTheBus)
{
    harness::boot();
    // All bits are set beforehand so that a bit which reads 0 was cleared by the port. $FF & $E0
    // leaves $E0; bit 0 is masked out of the check because it carries the joypad's data.
    cyc_hw.ram[0] = 0xFF;
    cpu_read(0x0000);
    uint8_t v = cpu_read(0x4016);
    EXPECT_EQ(v & 0xFE, 0xE0) << "bits 1-4 are 0 without a Zapper";
    EXPECT_EQ(cyc_hw.data_bus, v);
    // Through an instruction the bus holds the operand's high byte, $40.
    harness::boot({0xAD, 0x17, 0x40});
    // LDA $4017 fetches its operand bytes $17 and $40, so the bus holds $40 at the access and bits
    // 5-7 come out as $40.
    harness::step();
    EXPECT_EQ(cyc_cpu.a & 0xFE, 0x40);
}

TEST(BusDecode, WritesSetBothLatchesButNotDriven)
{
    harness::boot();
    // The undriven read puts data_driven at 0 first; otherwise a write that leaves the flag alone
    // could not be told from one that sets it.
    cpu_read(0x5000);
    ASSERT_EQ(cyc_hw.data_driven, 0);
    cpu_write(0x4018, 0x3C);
    EXPECT_EQ(cyc_hw.data_bus, 0x3C);
    EXPECT_EQ(cyc_hw.internal_bus, 0x3C);
    EXPECT_EQ(cyc_hw.data_driven, 0);
    // RAM repeats every $800 bytes: $0F00 & $07FF = $0700.
    cpu_write(0x0F00, 0x44);
    EXPECT_EQ(cyc_hw.ram[0x700], 0x44);
}

TEST(BusDecode, RomPatchesFirstMatchWins)
{
    harness::boot();
    harness::poke_rom(0x8123, {0x11});
    harness::poke_rom(0x9000, {0x22});
    // PRG offset of $9000 is $1000 in NROM-256.
    const CycRomPatch patches[] = {
        {0x8123, 0xA1, 0x00, 0, 0},      // CPU-address patch
        {0x8123, 0xA2, 0x00, 0, 0},      // same address: never reached
        {0x0000, 0xB1, 0x33, 1, 0x1000}, // compare value differs: no effect
        {0x0000, 0xB2, 0x22, 1, 0x1000}, // compare value matches
    };
    cyc_mod_runtime.rom_patches = patches;
    cyc_mod_runtime.rom_patch_count = 4;
    EXPECT_EQ(cpu_read(0x8123), 0xA1);
    EXPECT_EQ(cpu_read(0x9000), 0xB2);
    EXPECT_EQ(cpu_read(0x9001), 0xEA);
    EXPECT_EQ(cyc_bus_read_rom(0x8123, 0x11), 0xA1) << "compiled fetches see patches too";
    // A count of 0 turns the patches off even though the pointer is still set, so the byte poked
    // into ROM shows again.
    cyc_mod_runtime.rom_patch_count = 0;
    EXPECT_EQ(cpu_read(0x8123), 0x11);
    // The patch table is a local array, so the pointer must not outlive this test.
    cyc_mod_runtime.rom_patches = nullptr;
}

TEST(BusDecode, ReadRomTakesTheCompiledValueUnlessLive)
{
    harness::boot();
    harness::poke_rom(0x8000, {0x11});
    // The value passed in differs from the ROM byte on purpose: $77 shows that the argument was
    // used, $11 that the PRG data was read.
    EXPECT_EQ(cyc_bus_read_rom(0x8000, 0x77), 0x77);
    EXPECT_EQ(cyc_hw.data_bus, 0x77);
    EXPECT_EQ(cyc_hw.data_driven, 1);
    cyc_cpu.live_rom = 1;
    EXPECT_EQ(cyc_bus_read_rom(0x8000, 0x77), 0x11);
    cyc_cpu.live_rom = 0;
}

TEST(BusIsolated, CountsCyclesAndIoWritesOnly)
{
    harness::boot();
    uint64_t cycles = cyc_hw.cycles;
    cyc_cpu.isolated = 1;
    // Stop needs more cycles than the budget: after the three writes the count is 3 and stop is
    // still 0, and the read makes it 4.
    cyc_cpu.isolated_budget = 3;
    cyc_cpu.isolated_cycles = 0;
    cyc_cpu.isolated_io_writes = 0;
    // This goes in with the I/O write kind, yet it is not counted, so the kind alone does not
    // decide what an I/O write is.
    cpu_write(0x6000, 1);
    cpu_write(0x0200, 2);
    cpu_write(0x2000, 0);
    EXPECT_EQ(cyc_cpu.isolated_io_writes, 1u) << "only the $2000 write counts";
    EXPECT_EQ(cyc_hw.data_bus, 0) << "the write still happened";
    EXPECT_EQ(cyc_hw.ram[0x200], 2);
    EXPECT_EQ(cyc_hw.cycles, cycles) << "no ticks in isolated mode";
    EXPECT_EQ(cyc_cpu.stop, 0);
    cpu_read(0x0000);
    EXPECT_EQ(cyc_cpu.isolated_cycles, 4u);
    EXPECT_EQ(cyc_cpu.stop, 1) << "the budget is exceeded";
    cyc_cpu.isolated = 0;
    cyc_cpu.stop = 0;
}

TEST(BusTicks, CycleLeavesTickAtOneAndCountsOnce)
{
    // NOP takes 2 cycles and LDA $0200 takes 4, which gives the 6 counted below.
    harness::boot({0xEA, 0xAD, 0x00, 0x02});
    EXPECT_EQ(cyc_hw.tick, 1);
    uint64_t cycles = cyc_hw.cycles;
    harness::step();
    harness::step();
    EXPECT_EQ(cyc_hw.cycles - cycles, 6u);
    EXPECT_EQ(cyc_hw.tick, 1);
}

// A register access that advances the PPU by n ticks moves the access point;
// PAL turns a request of 7 into 9 ticks.
TEST(BusTicks, ClockPpuMovesTheAccessPoint)
{
    struct Case {
        uint8_t pal;
        int32_t n;
        uint8_t tick;
    } cases[] = {{0, 2, 2}, {0, 7, 7}, {1, 2, 2}, {1, 7, 9}, {1, 3, 3}};
    for (const Case &c : cases) {
        harness::boot();
        cyc_region.pal = c.pal;
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        ASSERT_EQ(cyc_hw.tick, 0);
        cyc_bus_clock_ppu(c.n);
        EXPECT_EQ(cyc_hw.tick, c.tick) << "pal " << (int)c.pal << " n " << c.n;
        cyc_bus_cycle_end(0);
        // The shift does not build up: however far the last access point moved, the next cycle's
        // access is back at tick 0 and its end leaves tick 1.
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        EXPECT_EQ(cyc_hw.tick, 0);
        cyc_bus_cycle_end(0);
        EXPECT_EQ(cyc_hw.tick, 1);
        cyc_region.pal = 0;
    }
}

TEST(BusTicks, PalPhaseAdvancesOncePerCycle)
{
    harness::boot();
    cyc_region.pal = 1;
    // Starting at 3 lets two reads cover both the plain step to 4 and the wrap to 0; the phase has
    // a period of five cycles.
    cyc_region.phase = 3;
    cpu_read(0x0000);
    EXPECT_EQ(cyc_region.phase, 4);
    cpu_read(0x0000);
    EXPECT_EQ(cyc_region.phase, 0);
    cyc_region.pal = 0;
}

TEST(BusLatch, LatchReadDrivesBothLatches)
{
    harness::boot();
    // Clears data_driven first, so the 1 checked below must come from the latch read.
    cpu_read(0x5000);
    EXPECT_EQ(cyc_bus_latch_read(0x8000, 0x6D), 0x6D);
    EXPECT_EQ(cyc_hw.data_bus, 0x6D);
    EXPECT_EQ(cyc_hw.internal_bus, 0x6D);
    EXPECT_EQ(cyc_hw.data_driven, 1);
}

TEST(BusPrgPage, PageAndBankFromTheEntry)
{
    harness::boot();
    // NROM-256: $8000 is PRG page 0, $F000 page 7.
    EXPECT_EQ(cyc_bus_prg_page(0x8000), 0u);
    // ($F123 - $8000) >> 12 = 7, and the low 12 bits drop out. An 8 KB bank holds two such pages,
    // so the bank is 7 / 2 = 3.
    EXPECT_EQ(cyc_bus_prg_page(0xF123), 7u);
    EXPECT_EQ(cyc_bus_prg_bank8k(0xF123), 3u);
}

} // namespace
