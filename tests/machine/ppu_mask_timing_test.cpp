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

enum : uint16_t { PART = 0x00F0, FLAGS = 0x0400 };

struct MaskWrite {
    unsigned part, scanline, dot, odd;
    uint8_t value;
    uint64_t frame;
};

struct MaskRun {
    std::vector<MaskWrite> writes;
    std::map<uint64_t, bool> p1_skip; // by frame: line 0 skipped its dot
    std::vector<uint16_t> p2_picture; // the picture of the frame of the mid-line toggles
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
        if (!r.writes.empty() && r.writes.back().part == 2 && r.writes.back().frame == frame)
            r.p2_picture.assign(cyc_ppu_picture, cyc_ppu_picture + CYC_PPU_PIXELS);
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

// A $2001 write that switches the background off or on in the middle of a
// line shows from picture column (write dot + 1) on at every alignment: the
// switches take the value in the second first half-dot after the write,
// the first one at least a dot after the write's point in the CPU cycle,
// and the picture shows the pixel step of dot x + 1 at column x.
TEST(PpuMaskTiming, MidLineToggleShowsFromTheColumnAfterTheWriteDot)
{
    for (unsigned align = 0; align < 4; align++) {
        SCOPED_TRACE("align " + std::to_string(align));
        MaskRun r = run_fixture(align, 3);
        ASSERT_EQ(r.p2_picture.size(), (size_t)CYC_PPU_PIXELS);
        int checked[2] = {0, 0};
        for (const MaskWrite &w : r.writes) {
            if (w.part != 2 || w.scanline > 239 || w.dot > 254)
                continue;
            const bool on = (w.value & 0x08) != 0;
            const uint16_t *row = &r.p2_picture[w.scanline * 256];
            auto shows_bg = [&](unsigned x) { return (row[x] & 0x3F) == 0x30; };
            EXPECT_EQ(shows_bg(w.dot), !on) << "line " << w.scanline << " column " << w.dot << (on ? " (on)" : " (off)");
            EXPECT_EQ(shows_bg(w.dot + 1), on) << "line " << w.scanline << " column " << w.dot + 1 << (on ? " (on)" : " (off)");
            checked[on]++;
        }
        EXPECT_GE(checked[0], 40);
        EXPECT_GE(checked[1], 10);
    }
}

// Rendering off on line 100 (at every dot over the frames) and on again on
// line 104, then nine sprites on line 151: the overflow flag is lost exactly
// where the copy of OAM row 0 lands on the sprites' rows 7-11 (OAM bytes
// 56-95). Off during the secondary-OAM clear, the row is where the clear's
// address stands at the next odd dot (the write's dot / 2, rounded up); off
// during the sprite fetches, where the fetch's address stands when the
// switch-off reaches the sprite logic, three dots after the write's dot (the
// fetch steps it at a slot's first three dots and its last); off during the
// evaluation of a line with no sprite in range, row 0 itself. The copy is
// made when rendering is back at alignments 0 and 3; at 1 and 2 a switch-on
// on a rendering line drops it.
TEST(PpuMaskTiming, RenderingOffMidFrameDamagesTheRowOfItsDot)
{
    for (unsigned align = 0; align < 4; align++) {
        SCOPED_TRACE("align " + std::to_string(align));
        MaskRun r = run_fixture(align, 4);
        ASSERT_EQ(cyc_hw.ram[PART], 4);
        const bool copies = align == 0 || align == 3;
        unsigned frame = 0, lost[2] = {0, 0};
        for (const MaskWrite &w : r.writes) {
            if (w.part != 3 || w.value != 0 || w.scanline < 99 || w.scanline > 101)
                continue;
            const bool in_clear = w.scanline == 100 && w.dot >= 13 && w.dot <= 22;
            const bool in_fetch = w.scanline == 100 && w.dot >= 265 && w.dot <= 277;
            const bool damaged = copies && (in_clear || in_fetch);
            EXPECT_EQ(cyc_hw.ram[FLAGS + frame], damaged ? 0x00 : 0x20)
                << "frame " << frame << ": off at " << w.scanline << "," << w.dot;
            if (damaged)
                lost[in_fetch]++;
            frame++;
        }
        EXPECT_EQ(frame, 114u);
        if (copies) {
            EXPECT_GE(lost[0], 1u) << "no switch-off during the clear of rows 7-11";
            EXPECT_GE(lost[1], 5u) << "no switch-off during the fetch of rows 7-11";
        }
    }
}

} // namespace
