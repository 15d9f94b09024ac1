// The master-clock ticks of a CPU cycle: the unrolled per-alignment block
// gives the same PPU steps and NMI sampling as running the ticks one by one.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_harness.h"

namespace
{

struct Sample {
    uint16_t scanline, dot;
    uint8_t nmi_line, nmi_edge;
    bool operator==(const Sample &) const = default;
};

// Runs RAM-read cycles across three vertical blanks with the NMI enabled; a
// frame is 89,342 dots, so the blank starts at each of the three dot phases
// of a cycle once.
// With split set, each cycle's access point is moved one tick later, so the
// following cycle starts at tick 2 and takes the tick-by-tick path.
std::vector<Sample> run_cycles(uint8_t align, bool split, int count)
{
    harness::boot({}, 0x8000, true, align);
    cyc_ppu.nmi_enable = 1;
    std::vector<Sample> out;
    out.reserve(count);
    for (int i = 0; i < count; i++) {
        // Sampled at the access point, where both paths have run the same ticks.
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        out.push_back({cyc_ppu.scanline, cyc_ppu.dot, cyc_cpu.nmi_line, cyc_cpu.nmi_edge});
        cyc_cpu.nmi_edge = 0;
        if (split)
            cyc_bus_clock_ppu(1);
        cyc_bus_read(0x0000);
        cyc_bus_cycle_end(0);
    }
    cyc_ppu.nmi_enable = 0;
    return out;
}

TEST(BusTicks, UnrolledBlockMatchesTickByTickForEveryAlignment)
{
    const int kCycles = 3 * 29781 + 100;
    for (uint8_t align = 0; align < 4; align++) {
        SCOPED_TRACE(testing::Message() << "align " << (int)align);
        std::vector<Sample> block = run_cycles(align, false, kCycles);
        std::vector<Sample> ticks = run_cycles(align, true, kCycles);
        ASSERT_EQ(block.size(), ticks.size());
        size_t first_diff = 0;
        while (first_diff < block.size() && block[first_diff] == ticks[first_diff])
            first_diff++;
        EXPECT_EQ(first_diff, block.size())
            << "first difference at cycle " << first_diff << ": " << block[first_diff].scanline << "/"
            << block[first_diff].dot << " " << (int)block[first_diff].nmi_edge << " vs " << ticks[first_diff].scanline
            << "/" << ticks[first_diff].dot << " " << (int)ticks[first_diff].nmi_edge;
        // Three dots per cycle (a frame is 262 x 341 dots with rendering off).
        for (size_t i = 1; i < block.size(); i++) {
            int prev = block[i - 1].scanline * 341 + block[i - 1].dot;
            int now = block[i].scanline * 341 + block[i].dot;
            ASSERT_EQ((now - prev + 89342) % 89342, 3) << "cycle " << i;
        }
        int edges = 0;
        for (const Sample &smp : block)
            edges += smp.nmi_edge;
        EXPECT_EQ(edges, 3) << "each vertical blank raised the NMI input once";
    }
}

} // namespace
