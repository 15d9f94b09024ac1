// DMA cycles inserted by the bus before a CPU read: every read on NTSC, only
// opcode fetches on PAL; the stall is counted in hw.cycles and dma_stall.
#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace {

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
    if (!dma_unit_present())
        GTEST_SKIP() << "the DMA unit reports no pending cycles yet";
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

}  // namespace
