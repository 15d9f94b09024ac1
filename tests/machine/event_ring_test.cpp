// The event ring: every kind's dump line, folding of repeats, totals, the
// held window, muting and the value call's target record.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bus.h"
#include "cyc_machine.h"
#include "test_text.h"
#include "../runner/temp_dir.h"

namespace
{

// Checks a ring of machine events by logging through the plain and value calls and then looking at
// record counts, kind totals, single records and the dump text. The fixture unmutes and resets the
// ring and zeroes the machine cycle before each of its tests, so record indexes, frames and cycles
// in the expected text start at 0. The ring, the frame number and the cycle counter are globals
// shared by the tests, so a test sets the frame or cycle only after that reset. The exit dump test
// has no fixture and does its logging in child processes, leaving the parent to read the file.
struct Logged {
    uint32_t kind;
    uint16_t a;
    uint32_t b;
    // Picks the log call. It can't be derived from a nonzero value, because the row {14, 0xA, 0x0,
    // 1, 0x0} logs an explicit zero through the value call.
    int with_value;
    uint32_t value;
};

// Covers kinds 0 to 34, with extra rows where a kind is logged with other arguments. The golden
// file holds index and cycle per record, so inserting or moving a row changes the later lines too;
// new rows need a matching golden file.
const Logged kEveryKind[] = {
    {0, 0x1234, 0xDEADBEEF, 0, 0x0}, {1, 0x4031, 0x1A5, 0, 0x0},
    {2, 0x4024, 0x7F, 0, 0x0},       {3, 0x0, 0x3, 0, 0x0},
    {3, 0x0, 0x2, 1, 0x1},           {4, 0x4030, 0x1, 0, 0x0},
    {5, 0x2B, 0xC30004D2, 0, 0x0},   {5, 0x14, 0x7000005, 0, 0x0},
    {6, 0x1, 0x1, 0, 0x0},           {6, 0x0, 0x0, 0, 0x0},
    {7, 0x0, 0x1F4, 0, 0x0},         {8, 0x0, 0x4D, 0, 0x0},
    {9, 0x0, 0xFFDC, 0, 0x0},        {10, 0x1, 0x0, 0, 0x0},
    {10, 0x2, 0xFF, 0, 0x0},         {11, 0x1, 0x1BEEF, 0, 0x0},
    {12, 0x3, 0x1000FA0, 1, 0x7},    {13, 0x102, 0x5, 1, 0x38},
    {14, 0x5, 0x2, 1, 0x1FFB8},      {14, 0xA, 0x0, 1, 0x0},
    {15, 0x1, 0x2, 1, 0xFFDC},       {16, 0xC123, 0x4, 0, 0x0},
    {17, 0xC124, 0x5, 0, 0x0},       {18, 0x300, 0x2, 0, 0x0},
    {19, 0x345, 0x1, 0, 0x0},        {20, 0x345, 0x300, 0, 0x0},
    {21, 0x3, 0xA, 0, 0x0},          {22, 0x1, 0x20, 0, 0x0},
    {23, 0x5, 0x64, 0, 0x0},         {24, 0x300, 0xA, 1, 0xFF},
    {24, 0x300, 0x3, 1, 0x1},        {25, 0x201, 0x44434241, 1, 0x48474645},
    {26, 0x8078, 0x1F4, 1, 0x82},    {27, 0x1, 0x3, 1, 0x1234},
    {27, 0x3, 0x2, 1, 0xF},          {27, 0x5, 0x0, 1, 0x1},
    {27, 0xC, 0x1, 1, 0x2},          {28, 0x8123, 0x20007, 1, 0x9},
    {29, 0x9000, 0x3, 1, 0x96},      {30, 0x9000, 0x2, 1, 0x28},
    {30, 0x9001, 0x9, 1, 0x1},       {31, 0x1, 0x258, 1, 0x493E0},
    {32, 0x140, 0x2, 1, 0x1},        {33, 0xA5, 0x21063, 0, 0x0},
    {33, 0x10, 0x10203, 1, 0x4},     {34, 0x2, 0x3, 1, 0x384},
};

std::string dump_all()
{
    // Both ends of the frame range are inclusive, so 0 to 0xFFFFFFFF lets every 32-bit frame
    // number through.
    return capture_text([](FILE *f) { cyc_event_ring_dump(f, 0, 0xFFFFFFFFu); });
}

struct EventRingTest : ::testing::Test {
    void SetUp() override
    {
        // Muting outlives a test, and a muted ring would drop the events the next test logs.
        cyc_event_ring_muted = 0;
        // The reset also puts cyc_frame_number back to 0, which the expected dumps rely on.
        cyc_event_ring_reset();
        cyc_hw.cycles = 0;
    }
    void TearDown() override
    {
        cyc_event_ring_muted = 0;
        cyc_event_ring_reset();
    }
};

TEST_F(EventRingTest, DumpShowsEveryKindsDetailLayout)
{
    // Set after the fixture's reset, which would zero it again.
    cyc_frame_number = 7;
    uint64_t cycle = 1000;
    for (const Logged &e : kEveryKind) {
        // A record takes the machine cycle at the moment of the log call, so the counter must be
        // set first. The rows land on cycles 1000, 1003, 1006 and so on, which gives each line its
        // own cycle.
        cyc_hw.cycles = cycle;
        cycle += 3;
        if (e.with_value)
            cyc_event_log_value(e.kind, e.a, e.b, e.value);
        else
            cyc_event_log(e.kind, e.a, e.b);
    }
    EXPECT_EQ(read_text_file(golden_path("event_ring_kinds.txt")), dump_all());
}

TEST_F(EventRingTest, FoldsRepeatsOfTheSameEventWithinAFrame)
{
    // ram.interp folds on b (the 1 KB page) whatever the PC.
    cyc_event_log(CYC_EV_RAM_INTERP, 0x0301, 0x0300);
    // The PC differs but b is still 0300, so this folds into record 0. That record keeps the first
    // PC, 0301, and the dump shows it with x2.
    cyc_event_log(CYC_EV_RAM_INTERP, 0x0377, 0x0300);
    cyc_event_log(CYC_EV_RAM_INTERP, 0x0401, 0x0400);
    // fds.read folds on address and byte, not across frames.
    cyc_event_log(CYC_EV_FDS_READ, 0x4031, 0x12);
    cyc_event_log(CYC_EV_FDS_READ, 0x4031, 0x12);
    // Same address but another byte, so a new record starts.
    cyc_event_log(CYC_EV_FDS_READ, 0x4031, 0x13);
    // The next read equals the last record in address and byte. Only the frame differs, and that
    // alone must start record 4.
    cyc_frame_number = 1;
    cyc_event_log(CYC_EV_FDS_READ, 0x4031, 0x13);
    // fds.env folds on a whatever the gain, keeping the newest gain.
    cyc_event_log(CYC_EV_FDS_ENV, 0, 10);
    // Folds although the gain went from 10 to 11; the dump then prints gain=11 x2.
    cyc_event_log(CYC_EV_FDS_ENV, 0, 11);
    cyc_event_log(CYC_EV_FDS_ENV, 1, 11);
    // Other kinds never fold.
    cyc_event_log(CYC_EV_VIDEO, 1, 2);
    cyc_event_log(CYC_EV_VIDEO, 1, 2);

    // Twelve log calls less three folds leave nine records. The kind totals below count calls
    // instead, so fds.read gives 4 with only three records held.
    EXPECT_EQ(9u, cyc_event_ring_count());
    EXPECT_EQ(3u, cyc_event_ring_kind_total(CYC_EV_RAM_INTERP));
    EXPECT_EQ(4u, cyc_event_ring_kind_total(CYC_EV_FDS_READ));
    EXPECT_EQ(3u, cyc_event_ring_kind_total(CYC_EV_FDS_ENV));
    // The xN suffix is the number of events a record stands for, the first one included, and is
    // left out when that number is 1.
    const char *expect = "# cyc event ring: 9 events recorded, 9 held (oldest index 0), capacity 1048576\n"
                         "# totals since power-on (repeats included): fds.read=4 ram.interp=3 fds.env=3 video=2\n"
                         "# index frame cycle kind detail [xN folded repeats]\n"
                         "0 0 0 ram.interp pc=0301 chunk=0300 x2\n"
                         "1 0 0 ram.interp pc=0401 chunk=0400\n"
                         "2 0 0 fds.read 4031 12 x2\n"
                         "3 0 0 fds.read 4031 13\n"
                         "4 1 0 fds.read 4031 13\n"
                         "5 1 0 fds.env volume gain=11 x2\n"
                         "6 1 0 fds.env mod gain=11\n"
                         "7 1 0 video width=1 mode=2 drawable=0\n"
                         "8 1 0 video width=1 mode=2 drawable=0\n";
    EXPECT_EQ(expect, dump_all());

    // The frame range selects records; the header lines stay.
    std::string frame1 = capture_text([](FILE *f) { cyc_event_ring_dump(f, 1, 1); });
    // The leading newline ties the match to the start of a line, so the index can't be found
    // inside another field. Records keep their ring index in a filtered dump, which is why frame 1
    // starts at 4.
    EXPECT_EQ(std::string::npos, frame1.find("\n2 0 0"));
    EXPECT_NE(std::string::npos, frame1.find("\n4 1 0 fds.read"));
}

TEST_F(EventRingTest, FoldingStopsAtAFullRepeatCount)
{
    // For this kind the value holds the repeats after the first event. Seeding it through the
    // value call brings the count to one below its limit without four billion log calls.
    cyc_event_log_value(CYC_EV_RAM_INTERP, 1, 2, 0xFFFFFFFEu);
    cyc_event_log(CYC_EV_RAM_INTERP, 1, 2); // folds: value becomes 0xFFFFFFFF
    cyc_event_log(CYC_EV_RAM_INTERP, 1, 2); // full: a new record
    // A third fold would wrap the count from 0xFFFFFFFF to 0, so the last event opens a second
    // record whose own count starts at 0.
    EXPECT_EQ(2u, cyc_event_ring_count());
    CycEvent e;
    ASSERT_TRUE(cyc_event_ring_read(0, &e));
    EXPECT_EQ(0xFFFFFFFFu, e.value);
    ASSERT_TRUE(cyc_event_ring_read(1, &e));
    EXPECT_EQ(0u, e.value);
}

TEST_F(EventRingTest, MutedRingNeitherCountsNorStoresNorTouchesOlderRecords)
{
    // Gives the muted calls below an older record of the same kind to damage. Its b of 5 and value
    // of 100 differ from what they pass.
    cyc_event_log_value(CYC_EV_STATE, 0, 5, 100);
    cyc_event_ring_muted = 1;
    cyc_event_log(CYC_EV_STATE, 1, 6);
    // The value call must not write into the older record of the same kind.
    cyc_event_log_value(CYC_EV_STATE, 1, 6, 999);
    cyc_event_log_value(CYC_EV_FDS_READ, 0x4031, 0, 5);
    cyc_event_ring_muted = 0;
    EXPECT_EQ(1u, cyc_event_ring_count());
    EXPECT_EQ(1u, cyc_event_ring_kind_total(CYC_EV_STATE));
    EXPECT_EQ(0u, cyc_event_ring_kind_total(CYC_EV_FDS_READ));
    CycEvent e;
    ASSERT_TRUE(cyc_event_ring_read(0, &e));
    // Had the muted value call stored into the newest record, this would read 999.
    EXPECT_EQ(100u, e.value);
    EXPECT_EQ(5u, e.b);
}

TEST_F(EventRingTest, KindsAboveTheLastAreIgnored)
{
    // 34 is the last kind, so 35 is the first number out of range. Both log calls must drop such
    // kinds, and the total and name queries must still answer, with 0 and "?".
    cyc_event_log(35, 1, 2);
    cyc_event_log_value(0xFFFF, 1, 2, 3);
    EXPECT_EQ(0u, cyc_event_ring_count());
    EXPECT_EQ(0u, cyc_event_ring_kind_total(35));
    EXPECT_STREQ("?", cyc_event_kind_name(35));
    EXPECT_STREQ("replay", cyc_event_kind_name(34));
    EXPECT_STREQ("none", cyc_event_kind_name(0));
}

TEST_F(EventRingTest, OldestRecordsAreOverwrittenAfterAFullTurn)
{
    // Video events never fold, so each one takes a slot. b equals the record index, while a is cut
    // to 16 bits and repeats after 65536 events.
    for (uint32_t i = 0; i < CYC_EVENT_RING_CAPACITY + 1; i++)
        cyc_event_log(CYC_EV_VIDEO, (uint16_t)i, i);
    uint64_t oldest = 99, capacity = 0;
    cyc_event_ring_window(&oldest, &capacity);
    // One event more than the 1048576 slots pushes out index 0 alone, leaving indexes 1 to 1048576
    // readable.
    EXPECT_EQ(1u, oldest);
    EXPECT_EQ(0x100000u, capacity);
    CycEvent e;
    EXPECT_FALSE(cyc_event_ring_read(0, &e));
    ASSERT_TRUE(cyc_event_ring_read(1, &e));
    EXPECT_EQ(1u, e.b);
    ASSERT_TRUE(cyc_event_ring_read(CYC_EVENT_RING_CAPACITY, &e));
    EXPECT_EQ(CYC_EVENT_RING_CAPACITY, e.b);
    EXPECT_FALSE(cyc_event_ring_read(CYC_EVENT_RING_CAPACITY + 1, &e));

    // A reset empties the window but keeps the allocation.
    cyc_frame_number = 9;
    cyc_event_ring_reset();
    EXPECT_EQ(0u, cyc_frame_number);
    EXPECT_FALSE(cyc_event_ring_read(0, &e));
    EXPECT_EQ(0u, cyc_event_ring_kind_total(CYC_EV_VIDEO));
}

TEST(EventRingExitDump, EmptyVariableInstallsNoDumpAndASetOneWritesTheRing)
{
    TempDir dir;
    const std::string path = dir / "ring_exit_dump.txt";
    // Run in a child so that the at-exit handler runs at its normal exit.
    EXPECT_EXIT(
        {
            setenv("KORVANE_CYC_RING_DUMP", "", 1);
            cyc_event_ring_dump_at_exit();
            setenv("KORVANE_CYC_RING_DUMP", path.c_str(), 1);
            cyc_event_ring_dump_at_exit();
            cyc_event_ring_reset();
            cyc_hw.cycles = 0; // each record carries the machine cycle, which other tests leave running
            cyc_event_log(CYC_EV_STATE, 0, 3);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's environment and ring are its own, so the file is the only result the parent can
    // look at.
    std::string text = read_text_file(path);
    EXPECT_NE(std::string::npos, text.find("# cyc event ring: 1 events recorded"));
    EXPECT_NE(std::string::npos, text.find("\n0 0 0 state save frame=3 bytes=0\n"));
    // Without this the last check would find the first child's dump and fail.
    remove(path.c_str());

    EXPECT_EXIT(
        {
            setenv("KORVANE_CYC_RING_DUMP", "", 1);
            cyc_event_ring_dump_at_exit();
            cyc_event_log(CYC_EV_STATE, 0, 3);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // For a file it can't open, read_text_file returns this marker text, so equality proves that
    // the second child wrote nothing.
    EXPECT_EQ("<cannot read " + path + ">", read_text_file(path));
}

} // namespace
