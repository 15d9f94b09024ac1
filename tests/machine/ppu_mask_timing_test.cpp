// The ppu_mask_timing fixture's $2001 writes against the console's timing:
// every write is taken with the dot it lands on, and what followed from it
// is compared with what the console does for a write on that dot.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ppu_test_machine.h"

namespace
{

enum : uint16_t { PART = 0x00F0 };

struct MaskWrite {
    unsigned part, scanline, dot, odd;
    uint8_t value;
    uint64_t frame;
};

struct MaskRun {
    std::vector<MaskWrite> writes;
    std::map<uint64_t, bool> p1_skip; // by frame: line 0 skipped its dot
};

// The dot a register write landed on: the write is the last cycle of the
// instruction, after which tick 0 ran a first half-dot at align 0.
void landed_dot(unsigned align, unsigned *scanline, unsigned *dot)
{
    *scanline = cyc_ppu.scanline;
    *dot = cyc_ppu.dot;
    if (align != 0)
        return;
    if (*dot == 1 && *scanline == 0 && cyc_ppu.skipped_dot) {
        *scanline = 261;
        *dot = 340;
    } else if (*dot == 0) {
        *scanline = *scanline == 0 ? 261 : *scanline - 1;
        *dot = 340;
    } else {
        *dot -= 1;
    }
}

// Runs the fixture at the alignment until it reaches part `until`.
MaskRun run_fixture(unsigned align, unsigned until)
{
    MaskRun r;
    if (!ppu_test_load_fixture("ppu_mask_timing"))
        return r;
    ppu_test_power_on(align);
    cyc_run_frame();
    uint64_t frame = 1;
    while (cyc_hw.ram[PART] < until && frame < 600) {
        cyc_cpu.frame_done = 0;
        cyc_cpu.stop = 0;
        bool skipped = false;
        while (!cyc_cpu.frame_done) {
            const uint16_t before = cyc_hw.cpu_addr;
            const uint64_t cycles = cyc_hw.cycles;
            const unsigned at = cyc_ppu.scanline * 341u + cyc_ppu.dot;
            cyc_cpu_step();
            // Three dots a cycle: a step over the frame's end one dot short skipped it.
            const unsigned now = cyc_ppu.scanline * 341u + cyc_ppu.dot;
            if (now < at && (cyc_hw.cycles - cycles) * 3 + 1 == now + 262u * 341 - at)
                skipped = true;
            if (cyc_hw.cpu_addr == 0x2001 && !cyc_hw.cpu_reading && before != 0x2001) {
                MaskWrite w;
                w.part = cyc_hw.ram[PART];
                landed_dot(align, &w.scanline, &w.dot);
                w.odd = cyc_ppu.odd_frame;
                w.value = cyc_hw.data_bus;
                w.frame = frame;
                r.writes.push_back(w);
            }
        }
        r.p1_skip[frame] = skipped;
        frame++;
    }
    return r;
}

// The console skips line 0's dot 0 on an odd frame when a $2001 write that
// switches the background on lands by dot 337 of the pre-render line, and
// not when it lands later, at every alignment: the write reaches the skip
// logic at the same time after it as the console's CPU puts it there. The
// six sweeps put odd-frame writes on both sides of the skip point at every
// alignment, and on every dot from 335 to 340 over the four.
TEST(PpuMaskTiming, OddFrameSkipFollowsTheDotOfTheBackgroundEnable)
{
    std::set<unsigned> all_odd_dots;
    for (unsigned align = 0; align < 4; align++) {
        SCOPED_TRACE("align " + std::to_string(align));
        MaskRun r = run_fixture(align, 2);
        std::set<unsigned> odd_dots;
        int enables = 0;
        for (const MaskWrite &w : r.writes) {
            if (w.part != 1 || w.value != 0x08)
                continue;
            ASSERT_TRUE(w.scanline == 261 || w.scanline == 0) << w.scanline << "," << w.dot;
            enables++;
            const bool on_time = w.scanline == 261 && w.dot <= 337;
            EXPECT_EQ(r.p1_skip[w.frame], w.odd && on_time)
                << "write at " << w.scanline << "," << w.dot << (w.odd ? " (odd frame)" : " (even frame)");
            if (w.odd && w.scanline == 261)
                odd_dots.insert(w.dot);
        }
        EXPECT_EQ(enables, 6 * 28 - 15);
        EXPECT_TRUE(odd_dots.count(336) || odd_dots.count(337)) << "no odd-frame write just before the skip point";
        EXPECT_TRUE(odd_dots.count(338) || odd_dots.count(339)) << "no odd-frame write just after it";
        all_odd_dots.insert(odd_dots.begin(), odd_dots.end());
    }
    for (unsigned dot = 335; dot <= 340; dot++)
        EXPECT_TRUE(all_odd_dots.count(dot)) << "no odd-frame write at dot " << dot;
}

} // namespace
