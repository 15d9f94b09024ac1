// DMA cycles inserted by the bus before a CPU read: every read on NTSC, only
// opcode fetches on PAL; the stall is counted in hw.cycles and dma_stall.
#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace
{

void start_oam_dma(void)
{
    cyc_apu.oam_dma = 1;
    cyc_apu.oam_dma_first = 1;
    cyc_apu.oam_dma_page = 0x02;
    cyc_apu.oam_dma_index = 0;
}

bool dma_unit_present(void)
{
    harness::boot();
    start_oam_dma();
    cyc_hw.cpu_reading = 1;
    bool present = cyc_dma_pending();
    cyc_apu.oam_dma = 0;
    return present;
}

uint32_t stall_of(uint16_t address, CycAccessKind kind)
{
    cyc_bus_cycle_begin(address, kind);
    uint32_t stall = cyc_cpu.dma_stall;
    if (kind & 1)
        cyc_bus_read(address);
    else
        cyc_bus_write(address, 0);
    cyc_bus_cycle_end(0);
    return stall;
}

TEST(BusDma, NtscInsertsBeforeAnyReadPalOnlyBeforeAFetch)
{
    ASSERT_TRUE(dma_unit_present()) << "the DMA unit reports no pending cycles";
    for (uint8_t pal = 0; pal < 2; pal++) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        harness::boot();
        cyc_region.pal = pal;
        start_oam_dma();
        EXPECT_EQ(stall_of(0x0300, CYC_KIND_RAM_W), 0u) << "a write never starts a DMA";
        uint64_t before = cyc_hw.cycles;
        uint32_t data_stall = stall_of(0x0300, CYC_KIND_RAM_R);
        uint32_t fetch_stall = stall_of(0x8000, CYC_KIND_FETCH_INTERP);
        uint32_t stall = pal ? fetch_stall : data_stall;
        EXPECT_EQ(pal ? data_stall : fetch_stall, 0u);
        EXPECT_GE(stall, 513u);
        EXPECT_LE(stall, 514u);
        EXPECT_EQ(cyc_hw.cycles - before, 2u + stall);
        EXPECT_EQ(cyc_apu.oam_dma, 0);
        cyc_region.pal = 0;
    }
}

// While the halted CPU sits on a $4016 read, each DMA read also selects the
// I/O port of its low five address bits: $0216 and $0217 clock the joypads
// but keep the driven RAM byte, whereas $xx15 returns the APU status (no
// channel plays here, so only its open-bus bit 5 can be set).
TEST(BusDma, OamDmaHaltedOnAJoypadReadCopiesRamBytes)
{
    ASSERT_TRUE(dma_unit_present()) << "the DMA unit reports no pending cycles";
    for (uint16_t halted_on : {(uint16_t)0x0300, (uint16_t)0x4016}) {
        SCOPED_TRACE(testing::Message() << "halted on $" << std::hex << halted_on);
        harness::boot();
        cyc_apu_set_joypad(0, 0xFF);
        cyc_apu_set_joypad(1, 0xFF);
        for (int i = 0; i < 256; i++)
            cyc_hw.ram[0x200 + i] = (uint8_t)(i * 7 + 3);
        cyc_ppu.oam_addr = 0;
        start_oam_dma();
        uint32_t stall = stall_of(halted_on, CYC_KIND_IO_R);
        EXPECT_GE(stall, 513u);
        // Attribute bytes have no bits 2-4.
        for (int i = 0; i < 256; i++) {
            if (halted_on == 0x4016 && (i & 0x1F) == 0x15)
                ASSERT_EQ(cyc_ppu.oam[i] & ~0x20, 0) << "OAM byte " << i;
            else
                ASSERT_EQ(cyc_ppu.oam[i], (uint8_t)(i * 7 + 3) & ((i & 3) == 2 ? 0xE3 : 0xFF)) << "OAM byte " << i;
        }
    }
}

void start_dma_after_operands(size_t index)
{
    if (index == 2) // the high operand byte of SHA abs,Y
        start_oam_dma();
}

// The unstable store sees the stall of the read before its write: with a DMA
// there, SHA writes A AND X without the AND with H + 1.
TEST(BusDma, StallBeforeShaKeepsTheValueWhole)
{
    ASSERT_TRUE(dma_unit_present()) << "the DMA unit reports no pending cycles";
    harness::boot({0x9F, 0xF0, 0x12}); // SHA $12F0,Y
    cyc_cpu.a = 0xFF;
    cyc_cpu.x = 0xFF;
    cyc_cpu.y = 0x20;
    harness::on_cycle() = start_dma_after_operands;
    std::vector<harness::Cycle> cycles = harness::step();
    harness::on_cycle() = nullptr;
    ASSERT_FALSE(cycles.empty());
    EXPECT_GE(cycles.size(), 5u + 513u);
    EXPECT_EQ(cycles.back().type, 'W');
    EXPECT_EQ(cycles.back().addr, 0x1310);
    EXPECT_EQ(cycles.back().value, 0xFF);
}

} // namespace

namespace
{

// A DMC fetch while the CPU is halted on a PPU register read: the register
// repeats its read and clocks the PPU itself, and each DMA cycle still runs
// 12 master ticks, so the APU steps once per cycle and its get/put parity
// alternates. Two APU steps per cycle freeze the parity: from a put cycle
// the fetch would never come, so the test starts on a get cycle.
TEST(BusDma, DmcStallOnAPpuRegisterReadKeepsTwelveTicksPerCycle)
{
    ASSERT_TRUE(dma_unit_present()) << "the DMA unit reports no pending cycles";
    {
        const uint8_t put = 0;
        harness::boot();
        cyc_apu.dmc_playing = 1;
        cyc_apu.dmc_bytes = 1;
        cyc_apu.dmc_addr = 0xC000;
        cyc_apu.dmc_dma = 1;
        cyc_apu.dmc_dma_halt = 1;
        cyc_apu.put = put;
        const uint64_t before = cyc_hw.cycles;
        const uint16_t counter = cyc_apu.counter;
        const uint32_t stall = stall_of(0x2007, CYC_KIND_IO_R);
        EXPECT_GE(stall, 2u);
        EXPECT_LE(stall, 4u);
        EXPECT_EQ(cyc_apu.dmc_dma, 0);
        EXPECT_EQ(cyc_hw.cycles - before, 1u + stall);
        EXPECT_EQ((uint16_t)(cyc_apu.counter - counter), 1u + stall);
    }
}

} // namespace
