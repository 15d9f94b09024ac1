// The exerciser's generated page tables as the run loop reads them: entry
// bits, straddle records and the next-page test, both variants, coverage.
#include <gtest/gtest.h>

#include "native_harness.h"

namespace
{

// The answer depends on the pages mapped at the moment of the call, so tests boot first and can
// remap between two calls.
bool entry(uint16_t pc)
{
    return cyc_native_has_entry(pc);
}

TEST(NativePageTables, EntriesAreExactlyTheCompiledStarts)
{
    nh::boot();
    // Windows are 4 KB, so an instruction straddles when its bytes run past $xFFF: the three bytes
    // at $9FFE take $9FFE, $9FFF and $A000, while the store at $AFFF leaves two bytes for $B000
    // and $B001.
    struct Case {
        uint16_t pc;
        bool want;
        const char *why;
    } cases[] = {
        {0x8000, true, "first instruction"},
        {0x8001, false, "operand byte of the first instruction"},
        {0x9FFE, true, "straddles into $A000 while page 2 is mapped there"},
        {0xAFFF, true, "three-byte store with two bytes in the next window"},
        {0xBFFE, false, "a branch at $FFE is left to the interpreter"},
        {0xCFFF, false, "a one-byte instruction at $FFF is left to the interpreter"},
        {0xD000, true, "the instruction after it is compiled"},
        {0xDFFF, true, "two-byte straddle into window 6"},
        {0x8C30, false, "padding no control flow reaches"},
        {0xF000, true, "window 7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entry(c.pc), c.want) << std::hex << c.pc << ": " << c.why;
}

TEST(NativePageTables, StraddlersNeedTheNextPageInTheNextWindow)
{
    nh::boot();
    uint32_t off;
    ASSERT_NE(cyc_native_find_page(0x9FFE, &off), nullptr);
    // The row is for page 1 in window (0x9FFE - 0x8000) >> 12 = 1. Two of the three bytes fit
    // below $A000, which leaves a tail of one.
    const CycNativeStraddle &st = cyc_native_straddle_table[1 * 8 + 1][0];
    EXPECT_EQ(st.next_window, 0xA000);
    EXPECT_EQ(st.tail_count, 1);
    EXPECT_EQ(st.needs_next_page, 1);
    EXPECT_EQ(st.tail_bytes[0], 0x03);

    // Another page at $A000: no native entry, the interpreter runs it.
    const int32_t saved = cyc_cart.prg_off[2];
    // Shows the page of $B000 at $A000 as well. The checks up to the restore are EXPECTs, which do
    // not leave the test on failure, so the mapping is put back either way.
    cyc_cart.prg_off[2] = cyc_cart.prg_off[3];
    EXPECT_EQ(cyc_native_find_page(0x9FFE, &off), nullptr);
    EXPECT_FALSE(entry(0x9FFE));
    EXPECT_TRUE(entry(0x9000)) << "the rest of the window is unaffected";
    cyc_cart.prg_off[2] = saved;
    EXPECT_TRUE(entry(0x9FFE));
}

TEST(NativePageTables, ProfiledAndPlainShareTheirEntries)
{
    nh::boot();
    int compared = 0;
    for (uint32_t i = 0; i < CYC_NATIVE_PAGES; i++) {
        const CycNativePage &p = cyc_native_pages_plain[i], &q = cyc_native_pages_profiled[i];
        // This compares pointers: both variants must refer to the same bitmap, not to two with
        // equal contents.
        ASSERT_EQ(p.entry_bitmap, q.entry_bitmap);
        ASSERT_EQ(p.entry_bitmap == nullptr, p.chunks == nullptr) << "a record has both pointers or neither";
        ASSERT_EQ(q.entry_bitmap == nullptr, q.chunks == nullptr);
        if (!p.chunks)
            continue;
        // A page has four chunks of 1 KB, picked by off >> 10; offset 0xC30 falls in chunk 3.
        for (int k = 0; k < 4; k++) {
            ASSERT_EQ(p.chunks[k] == nullptr, q.chunks[k] == nullptr);
            if (p.chunks[k]) {
                EXPECT_NE(p.chunks[k], q.chunks[k]);
                compared++;
            }
        }
    }
    // Without a minimum, tables with no chunks at all would pass the loop above.
    EXPECT_GT(compared, 4);

    uint32_t off;
    // The lookup reads this flag on each call to choose the variant, so one address gives two
    // different records.
    cyc_cpu.profiling = 1;
    const CycNativePage *prof = cyc_native_find_page(0x8000, &off);
    cyc_cpu.profiling = 0;
    const CycNativePage *plain = cyc_native_find_page(0x8000, &off);
    ASSERT_TRUE(prof && plain);
    EXPECT_EQ(prof->chunks, cyc_native_pages_profiled[0].chunks);
    EXPECT_EQ(plain->chunks, cyc_native_pages_plain[0].chunks);
}

// The profiled variant runs the same cycles as the plain one.
TEST(NativePageTables, ProfiledVariantRunsTheSameCycles)
{
    std::vector<nh::Cycle> runs[2];
    for (int v = 0; v < 2; v++) {
        nh::boot();
        cyc_cpu.pc = 0x8000;
        // Set after boot, which zeroes the whole of cyc_cpu.
        cyc_cpu.profiling = (uint32_t)v;
        nh::recording(true);
        cyc_native_run();
        // Copied before recording(false), which empties the recorder.
        runs[v] = nh::rec().cycles;
        nh::recording(false);
        cyc_cpu.profiling = 0;
    }
    EXPECT_GT(runs[0].size(), 100u);
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST(NativePageTables, CoverageBitmap)
{
    // The argument is an offset into PRG ROM, not a CPU address: $9FFE is 0x1FFE here, and 0x40000
    // lies beyond the fixture's 32 KB.
    EXPECT_EQ(cyc_native_covers_rom_byte(0x40000), 0);
    EXPECT_EQ(cyc_native_covers_rom_byte(0x0000), 1) << "opcode of the first instruction";
    EXPECT_EQ(cyc_native_covers_rom_byte(0x0C30), 0) << "padding";
    EXPECT_EQ(cyc_native_covers_rom_byte(0x1FFE), 1) << "straddler's opcode";
    EXPECT_EQ(cyc_native_covers_rom_byte(0x2000), 1) << "its tail in the next page";
    EXPECT_EQ(cyc_native_covers_rom_byte(0x3FFE), 0) << "a branch left to the interpreter";
}

} // namespace
