// RAM code views on the machine: usability rules, validation on first use,
// invalidation by watched stores, the run loop and the status blob, with
// hand-made views whose entry functions stand in for compiled code.
#include <gtest/gtest.h>

#include <string>

#include "native_harness.h"

namespace
{

// A view only points at its entry, range and byte arrays, so these live at file scope and outlast
// every table built from them.
const uint16_t k_entry_0300[] = {0x0300};
const CycRamViewRange k_range_0300[] = {{0x0300, 3}};
const uint8_t k_bytes_0300[] = {0xA9, 0x01, 0x60}; // LDA #$01; RTS

int g_calls;

// Leaves for ROM, so the run loop finds no further view.
void entry_to_rom(void)
{
    g_calls++;
    cyc_cpu.pc = 0x8000;
}

// Stores into its own operand and comes back to its start.
void entry_self_modifying(void)
{
    g_calls++;
    cyc_cpu_write_data(0x0301, 0x07, CYC_ACCESS_LAST_CYCLE);
    cyc_cpu.pc = 0x0300;
}

// One entry PC and one range of three bytes. 0x12345678 is the hash that the view list prints.
CycRamView view_at_0300(CycChunkFn entry)
{
    return {entry, k_entry_0300, k_range_0300, k_bytes_0300, 1, 1, 0x12345678, 0xCAFE0300};
}

// Owns the views while they are installed. Add and edit all views before install(), because ptrs
// holds addresses of the vector's elements and a later push_back may move them. Install after
// nh::boot(), which zeroes the watched flags and puts back the default write observer.
struct ViewTable {
    std::vector<CycRamView> views;
    std::vector<const CycRamView *> ptrs;
    void install()
    {
        ptrs.clear();
        for (const CycRamView &v : views)
            ptrs.push_back(&v);
        cyc_ramview_use_table((uint32_t)ptrs.size(), ptrs.data());
        cyc_ramview_reset();
    }
    // The destructor body runs before the members are destroyed, so the empty table replaces this
    // one while its views still exist.
    ~ViewTable()
    {
        cyc_ramview_use_table(0, nullptr);
        cyc_ramview_reset();
    }
};

void put_routine(void)
{
    memcpy(&cyc_hw.ram[0x300], k_bytes_0300, sizeof k_bytes_0300);
}

// The last event of a kind: its a and b.
bool last_event(uint32_t kind, uint16_t *a, uint32_t *b)
{
    uint64_t oldest, capacity, n = cyc_event_ring_count();
    cyc_event_ring_window(&oldest, &capacity);
    // Walks from the newest event to the oldest: with n = 5 and oldest = 2 it reads 4, 3 and 2. An
    // empty ring gives no iteration, and the outputs are then left untouched.
    for (uint64_t i = n; i-- > oldest;) {
        CycEvent e;
        if (cyc_event_ring_read(i, &e) && e.kind == kind) {
            *a = e.a;
            *b = e.b;
            return true;
        }
    }
    return false;
}

TEST(RamViews, AnEmptyTableFindsNothingAndWatchesNothing)
{
    nh::boot();
    cyc_ramview_use_table(0, nullptr);
    cyc_ramview_reset();
    // The counter is wider than a PC, since a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t pc = 0; pc <= 0xFFFF; pc++)
        ASSERT_EQ(-1, cyc_ramview_find((uint16_t)pc)) << pc;
    EXPECT_EQ(0u, cyc_ramview_state_size());
    EXPECT_EQ(0u, cyc_ramview_count());
    EXPECT_NE(cyc_bus_default_write_observer, cyc_ram_write_observer);
    for (uint32_t s = 0; s < CYC_WATCH_SLOTS; s++)
        ASSERT_EQ(0, cyc_cpu.watched[s]) << s;
    char *text;
    size_t size;
    // fclose completes text and size, and the buffer then belongs to the caller, hence the free
    // below.
    FILE *f = open_memstream(&text, &size);
    cyc_ramview_write_list(f);
    fclose(f);
    EXPECT_EQ("# RAM views: index hash first-last entries folded-bytes runs state\n", std::string(text, size));
    free(text);
}

TEST(RamViews, UsabilityRules)
{
    nh::boot();
    // Ranges are start and length: {0x00F0, 0x10} ends at $00FF and is accepted, while {0x00F0,
    // 0x21} ends at $0110 in the stack page. {0x07F0, 0x20} would end at $080F, past the 2 KB of
    // RAM. The first case also shows that an entry may lie outside the range.
    struct Case {
        const char *name;
        uint16_t entry;
        CycRamViewRange range;
        bool usable;
    } cases[] = {
        {"plain RAM", 0x0300, {0x0200, 0x11}, true},
        {"zero page up to $00FF", 0x0300, {0x00F0, 0x10}, true},
        {"reaches the stack page", 0x0300, {0x00F0, 0x21}, false},
        {"inside the stack page", 0x0300, {0x0150, 4}, false},
        {"empty range", 0x0300, {0x0300, 0}, false},
        {"runs past CPU RAM", 0x0300, {0x07F0, 0x20}, false},
        {"entry at a mirror", 0x0B00, {0x0300, 3}, false},
        {"work RAM without MMC1", 0x6000, {0x6000, 3}, false},
    };
    static const uint8_t zeros[0x40] = {};
    // The table is taken down after each case, which must clear its watched flags: the second case
    // sets the one for $00F0, and the third, starting at the same address, expects it clear.
    for (const Case &c : cases) {
        ViewTable t;
        t.views.push_back({entry_to_rom, &c.entry, &c.range, zeros, 1, 1, 0, 0});
        t.install();
        EXPECT_EQ(c.usable ? 1u : 0u, cyc_ramview_count()) << c.name;
        EXPECT_EQ(c.usable ? CYC_RAMVIEW_UNKNOWN : CYC_RAMVIEW_UNUSABLE, cyc_ramview_status(0)) << c.name;
        EXPECT_EQ(c.usable ? 1 : 0, cyc_cpu.watched[c.range.address & 0x7FF]) << c.name;
    }
}

// A view starts as UNKNOWN; a lookup at its entry compares its bytes with RAM and makes it VALID
// or INVALID. A store that changes a watched byte returns it to UNKNOWN from either state, but is
// counted as an invalidation only when the view was VALID.
TEST(RamViews, ValidatedOnFirstUseInvalidatedByAChangingStore)
{
    nh::boot();
    put_routine();
    ViewTable t;
    t.views.push_back(view_at_0300(entry_to_rom));
    t.install();
    // The range covers $0300 to $0302, so $0303 is the first byte left unwatched.
    EXPECT_EQ(1, cyc_cpu.watched[0x301]);
    EXPECT_EQ(0, cyc_cpu.watched[0x303]);

    EXPECT_EQ(-1, cyc_ramview_find(0x0B00)) << "a RAM mirror has no slot";
    EXPECT_EQ(-1, cyc_ramview_find(0x0301)) << "not an entry";
    ASSERT_EQ(0, cyc_ramview_find(0x0300));
    EXPECT_EQ(CYC_RAMVIEW_VALID, cyc_ramview_status(0));
    EXPECT_EQ(1u, cyc_stat_ramview_validated);

    // The same value: the observer is not called.
    cyc_cpu_write_data(0x0301, 0x01, 0);
    EXPECT_EQ(CYC_RAMVIEW_VALID, cyc_ramview_status(0));
    EXPECT_EQ(0u, cyc_stat_ramview_invalidated);

    uint64_t invalid_events = cyc_event_ring_kind_total(CYC_EV_VIEW_INVALID);
    // Cleared first, so that the check below proves this store raised it.
    cyc_ramview_exit_flag = 0;
    // 0x0B01 & 0x7FF = 0x301, and the event logged for it carries that unmirrored address, with
    // the view's index in b.
    cyc_cpu_write_data(0x0B01, 0x02, 0); // through the mirror
    EXPECT_EQ(CYC_RAMVIEW_UNKNOWN, cyc_ramview_status(0));
    EXPECT_EQ(1u, cyc_stat_ramview_invalidated);
    EXPECT_EQ(1, cyc_ramview_exit_flag);
    EXPECT_EQ(invalid_events + 1, cyc_event_ring_kind_total(CYC_EV_VIEW_INVALID));
    uint16_t a;
    uint32_t b;
    ASSERT_TRUE(last_event(CYC_EV_VIEW_INVALID, &a, &b));
    EXPECT_EQ(0x0301, a);
    EXPECT_EQ(0u, b);

    // Compared again: rejected, and compared again after the next store.
    EXPECT_EQ(-1, cyc_ramview_find(0x0300));
    EXPECT_EQ(CYC_RAMVIEW_INVALID, cyc_ramview_status(0));
    EXPECT_EQ(1u, cyc_stat_ramview_rejected);
    EXPECT_EQ(-1, cyc_ramview_find(0x0300));
    EXPECT_EQ(1u, cyc_stat_ramview_rejected) << "a rejected view is not compared until a store";
    cyc_cpu_write_data(0x0301, 0x01, 0);
    EXPECT_EQ(CYC_RAMVIEW_UNKNOWN, cyc_ramview_status(0));
    EXPECT_EQ(1u, cyc_stat_ramview_invalidated) << "returning a rejected view to unknown is silent";
    EXPECT_EQ(0, cyc_ramview_find(0x0300));
    EXPECT_EQ(2u, cyc_stat_ramview_validated);
}

TEST(RamViews, RunLoopCountsEntriesAndLeavesAfterACodeStore)
{
    nh::boot();
    put_routine();
    ViewTable t;
    t.views.push_back(view_at_0300(entry_to_rom));
    t.views.push_back(view_at_0300(entry_self_modifying));
    t.views[1].expected = k_bytes_0300;
    t.install();
    EXPECT_EQ(2u, cyc_ramview_count());

    g_calls = 0;
    cyc_cpu.pc = 0x0300;
    // Both views share the entry $0300 and the lookup returns the first match. View 1 is therefore
    // reached below by passing its index to the run loop directly.
    ASSERT_EQ(0, cyc_ramview_find(0x0300));
    cyc_ramview_run(0);
    EXPECT_EQ(1, g_calls);
    EXPECT_EQ(0x8000, cyc_cpu.pc);
    EXPECT_EQ(1u, cyc_stat_ramview_entries);
    EXPECT_EQ(0u, cyc_stat_ramview_exits);

    // View 1 modifies the bytes both views depend on: the store sends it out,
    // and neither view matches memory afterwards.
    cyc_cpu.pc = 0x0300;
    // The store turns A9 01 60 into A9 07 60 and the entry function returns to $0300. The loop
    // looks that PC up again, both comparisons fail and it ends after one call; were a view still
    // accepted there, it would be entered again.
    cyc_ramview_run(1);
    EXPECT_EQ(2, g_calls);
    EXPECT_EQ(1u, cyc_stat_ramview_exits);
    EXPECT_EQ(2u, cyc_stat_ramview_entries);
    EXPECT_EQ(0x0300, cyc_cpu.pc);
    EXPECT_EQ(CYC_RAMVIEW_INVALID, cyc_ramview_status(0));
    EXPECT_EQ(CYC_RAMVIEW_INVALID, cyc_ramview_status(1));
    uint16_t a;
    uint32_t b;
    ASSERT_TRUE(last_event(CYC_EV_VIEW_EXIT, &a, &b));
    EXPECT_EQ(0x0300, a);
    EXPECT_EQ(1u, b);

    // The frame event reports what happened since the previous frame end: one validation by the
    // lookup above, and one entry from each of the two runs. The second call has nothing new to
    // report.
    uint64_t frames = cyc_event_ring_kind_total(CYC_EV_VIEW_FRAME);
    cyc_ramview_end_frame();
    EXPECT_EQ(frames + 1, cyc_event_ring_kind_total(CYC_EV_VIEW_FRAME));
    ASSERT_TRUE(last_event(CYC_EV_VIEW_FRAME, &a, &b));
    EXPECT_EQ(1, a) << "validated this frame";
    EXPECT_EQ(2u, b) << "entries this frame";
    cyc_ramview_end_frame();
    EXPECT_EQ(frames + 1, cyc_event_ring_kind_total(CYC_EV_VIEW_FRAME)) << "a quiet frame logs nothing";
}

TEST(RamViews, StatusBlobAndStateClear)
{
    nh::boot();
    put_routine();
    static const uint16_t mirror = 0x0900;
    ViewTable t;
    t.views.push_back(view_at_0300(entry_to_rom));
    t.views.push_back(view_at_0300(entry_to_rom));
    // $0900 is a mirror of $0100, not an address below $0800, so this view is unusable although
    // its range and bytes are the same as view 0's.
    t.views[1].entry_pcs = &mirror;
    t.install();
    ASSERT_EQ(2u, cyc_ramview_state_size());
    ASSERT_EQ(0, cyc_ramview_find(0x0300));

    // One status byte per view, in table order; the buffer must hold cyc_ramview_state_size()
    // bytes.
    uint8_t blob[2];
    cyc_ramview_state_save(blob);
    EXPECT_EQ(CYC_RAMVIEW_VALID, blob[0]);
    EXPECT_EQ(CYC_RAMVIEW_UNUSABLE, blob[1]);

    char *text;
    size_t size;
    FILE *f = open_memstream(&text, &size);
    cyc_ramview_write_list(f);
    fclose(f);
    EXPECT_EQ("# RAM views: index hash first-last entries folded-bytes runs state\n"
              "view 0 12345678 0300-0300 1 3 1 valid\n"
              "view 1 12345678 0900-0900 1 3 1 unusable\n",
              std::string(text, size));
    free(text);

    cyc_ramview_exit_flag = 1;
    // Clearing forgets the result of comparisons but keeps UNUSABLE, which follows from the table
    // and not from RAM contents. It also drops a pending exit request.
    cyc_ramview_state_clear();
    EXPECT_EQ(CYC_RAMVIEW_UNKNOWN, cyc_ramview_status(0));
    EXPECT_EQ(CYC_RAMVIEW_UNUSABLE, cyc_ramview_status(1));
    EXPECT_EQ(0, cyc_ramview_exit_flag);

    // The saved byte alone brings VALID back, with no lookup in between.
    cyc_ramview_state_load(blob);
    EXPECT_EQ(CYC_RAMVIEW_VALID, cyc_ramview_status(0));
}

TEST(RamViews, RegisterViewPacksTheFlagsWithoutBitsFourAndFive)
{
    nh::boot();
    cyc_cpu.flag_n = cyc_cpu.flag_v = cyc_cpu.flag_d = cyc_cpu.flag_i = cyc_cpu.flag_z = cyc_cpu.flag_c = 1;
    cyc_cpu.pc = 0x1234;
    cyc_cpu.a = 1;
    cyc_cpu.s = 0xFD;
    cyc_cpu.irq_pending = 1;
    CycCpuRegs r;
    cyc_cpu_get_regs(&r);
    // N, V, D, I, Z and C are 0x80, 0x40, 0x08, 0x04, 0x02 and 0x01, together 0xCF; bits 4 and 5
    // stay clear. Without N and C, 0xCF - 0x81 leaves the 0x4E expected below.
    EXPECT_EQ(0xCF, r.p);
    EXPECT_EQ(0x1234, r.pc);
    EXPECT_EQ(1, r.a);
    EXPECT_EQ(0xFD, r.s);
    EXPECT_EQ(1, r.irq_pending);
    EXPECT_EQ(0, r.nmi_pending);
    cyc_cpu.flag_n = cyc_cpu.flag_c = 0;
    cyc_cpu_get_regs(&r);
    EXPECT_EQ(0x4E, r.p);
}

} // namespace
