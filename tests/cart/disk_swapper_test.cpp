// The disk-action model over fake drive operations: presses, choices, the
// deferred eject, the due insert and its silent drop, the status and the
// notice's texts; then the scheduled events' list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cyc_disk.h"

namespace
{

// A drive the test steers: the side in it, the side count, the motor and an
// open write run; ejects and inserts are counted.
struct FakeDrive {
    // Sides count from 0 and a negative value means an empty drive. Tests also set this directly,
    // to act as something other than the model that changes the disk.
    int32_t current = 0;
    uint32_t count = 2;
    bool motor = false;
    bool writing = false;
    const char *save = "";
    int ejects = 0, inserts = 0;
};

// Lambdas without captures convert to plain function pointers, so the drive travels as user_data
// and each one casts it back. The FakeDrive must outlive every use of the returned operations.
CycDiskOps fake_ops(FakeDrive *d)
{
    CycDiskOps ops = {};
    ops.user_data = d;
    ops.current_side = [](void *u) { return ((FakeDrive *)u)->current; };
    ops.side_count = [](void *u) { return ((FakeDrive *)u)->count; };
    ops.eject = [](void *u) {
        FakeDrive *d = (FakeDrive *)u;
        // An empty drive refuses, so ejects counts only the times a disk really came out.
        if (d->current < 0)
            return false;
        d->current = -1;
        d->ejects++;
        return true;
    };
    ops.insert = [](void *u, int32_t side) {
        FakeDrive *d = (FakeDrive *)u;
        // Refuses while a side is in or when the side is outside 0 to count - 1. A side must
        // therefore be ejected before the next goes in, and inserts counts only real ones.
        if (d->current >= 0 || side < 0 || (uint32_t)side >= d->count)
            return false;
        d->current = side;
        d->inserts++;
        return true;
    };
    ops.motor_on = [](void *u) { return ((FakeDrive *)u)->motor; };
    ops.write_pending = [](void *u) { return ((FakeDrive *)u)->writing; };
    ops.save_text = [](void *u) { return ((FakeDrive *)u)->save; };
    return ops;
}

// Frames and milliseconds advance together: frame f is at f * 1000 / 60 ms.
uint64_t ms(int64_t f)
{
    // The multiplication comes first, as f / 60 * 1000 would put frames 0 to 59 all at 0 ms. The
    // division rounds down: frame 61 is at 1016 ms.
    return (uint64_t)(f * 1000 / 60);
}

// Runs the model's update for frames [from, to); returns the frames at which
// it acted.
std::vector<int64_t> run(CycDiskSwapper *m, int64_t from, int64_t to)
{
    std::vector<int64_t> acted;
    // The frame to is not run. Both the deferred eject and the due insert count as acting, but an
    // insert that the model drops does not.
    for (int64_t f = from; f < to; f++)
        if (cyc_disk_swapper_update(m, ms(f), f))
            acted.push_back(f);
    return acted;
}

// Takes the display's own path, from the model to a status and from the status to the texts. With
// a null key the hint says DISK AGAIN; a key name such as F8 takes the place of DISK.
std::string title_of(const CycDiskSwapper *m, int64_t f, std::string *body = nullptr, const char *key = nullptr)
{
    CycDiskStatus s;
    cyc_disk_swapper_status(m, ms(f), &s);
    char title[64], text[256];
    cyc_disk_overlay_text(&s, key, title, sizeof title, text, sizeof text);
    if (body)
        *body = text;
    return title;
}

TEST(DiskSwapper, PeekThenSwapInsertsTheNextSide30FramesLater)
{
    FakeDrive d;
    CycDiskOps ops = fake_ops(&d);
    CycDiskSwapper m;
    cyc_disk_swapper_init(&m, &ops);
    EXPECT_EQ(0, m.last_side);
    EXPECT_EQ(CYC_DISK_PEEK, cyc_disk_swapper_press(&m, ms(0), 0));
    EXPECT_EQ(0, d.ejects);
    std::string body;
    EXPECT_EQ("DISK 1 SIDE A", title_of(&m, 1, &body));
    EXPECT_EQ("MOTOR OFF\nDISK AGAIN: DISK 1 SIDE B", body);
    // The second press comes 1000 ms after the first, inside the 3000 ms window, so it swaps. The
    // eject happens at once and the insert is due 30 frames later, at 60 + 30 = 90.
    EXPECT_EQ(CYC_DISK_SWAP, cyc_disk_swapper_press(&m, ms(60), 60));
    EXPECT_EQ(1, d.ejects);
    EXPECT_EQ(1, m.target);
    EXPECT_EQ("SWAPPING TO DISK 1 SIDE B", title_of(&m, 61, &body));
    // The hint already looks past the target: after side B the next of two sides wraps round to
    // side A.
    EXPECT_EQ("DRIVE EMPTY\nDISK AGAIN: DISK 1 SIDE A", body);
    EXPECT_EQ(std::vector<int64_t>{90}, run(&m, 61, 200));
    EXPECT_EQ(1, d.current);
    EXPECT_EQ(-1, m.target);
    EXPECT_EQ("DISK 1 SIDE B", title_of(&m, 91, &body, "F8"));
    EXPECT_EQ("MOTOR OFF\nF8 AGAIN: DISK 1 SIDE A", body);
    // The notice goes when the window has passed.
    CycDiskStatus s;
    // The window runs from the insert at frame 90, which is 1500 ms, and its end is exclusive:
    // 4499 ms still shows the notice and 4500 ms does not.
    EXPECT_EQ(0, cyc_disk_swapper_status(&m, ms(90) + 3000, &s));
    EXPECT_EQ(1, cyc_disk_swapper_status(&m, ms(90) + 2999, &s));
    // A press after the window only shows the drive again.
    EXPECT_EQ(CYC_DISK_PEEK, cyc_disk_swapper_press(&m, ms(400), 400));
    EXPECT_EQ(1, d.ejects);
    EXPECT_EQ(3u, m.presses);
    EXPECT_EQ(2u, m.peeks);
    EXPECT_EQ(1u, m.swaps);
    EXPECT_EQ(1u, m.inserts);
}

TEST(DiskSwapper, ThreePressesOnFourSidesAimAtTheThird)
{
    FakeDrive d;
    d.count = 4;
    CycDiskOps ops = fake_ops(&d);
    CycDiskSwapper m;
    cyc_disk_swapper_init(&m, &ops);
    EXPECT_EQ(CYC_DISK_PEEK, cyc_disk_swapper_press(&m, ms(0), 0));
    EXPECT_EQ(CYC_DISK_SWAP, cyc_disk_swapper_press(&m, ms(10), 10));
    EXPECT_EQ(1, m.target);
    EXPECT_EQ(std::vector<int64_t>{}, run(&m, 11, 20));
    EXPECT_EQ(CYC_DISK_NEXT_SIDE, cyc_disk_swapper_press(&m, ms(20), 20));
    EXPECT_EQ(2, m.target);
    // The press at frame 20 moves the target from side 1 to side 2 and starts the wait again, so
    // the insert comes at 20 + 30 = 50 and not at 10 + 30 = 40. Side 1 never enters the drive.
    EXPECT_EQ(std::vector<int64_t>{50}, run(&m, 21, 100));
    EXPECT_EQ(2, d.current);
    EXPECT_EQ(1, d.inserts);
}

TEST(DiskSwapper, EjectWaitsForTheDiskWrite)
{
    FakeDrive d;
    d.writing = true;
    d.save = "UNSAVED";
    CycDiskOps ops = fake_ops(&d);
    CycDiskSwapper m;
    cyc_disk_swapper_init(&m, &ops);
    cyc_disk_swapper_press(&m, ms(0), 0);
    // The press counts as a swap although the drive is still writing: the target is set and
    // waiting becomes 1, but the disk stays in.
    EXPECT_EQ(CYC_DISK_SWAP, cyc_disk_swapper_press(&m, ms(5), 5));
    EXPECT_EQ(0, d.current);
    EXPECT_EQ(1, m.waiting);
    std::string body;
    EXPECT_EQ("DISK 1 SIDE A", title_of(&m, 6, &body));
    EXPECT_EQ("WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO DISK 1 SIDE B\nSAVE: UNSAVED\nDISK AGAIN: DISK 1 SIDE A",
              body);
    EXPECT_EQ(std::vector<int64_t>{}, run(&m, 6, 100));
    d.writing = false;
    // The first update after the write ends ejects, at frame 100. The 30 frames count from that
    // eject and not from the press at frame 5, so the insert comes at 130.
    EXPECT_EQ((std::vector<int64_t>{100, 130}), run(&m, 100, 200));
    EXPECT_EQ(1, d.ejects);
    EXPECT_EQ(1, d.current);
}

TEST(DiskSwapper, OneSideShowsTheReinsertHint)
{
    FakeDrive d;
    d.count = 1;
    CycDiskOps ops = fake_ops(&d);
    CycDiskSwapper m;
    cyc_disk_swapper_init(&m, &ops);
    cyc_disk_swapper_press(&m, ms(0), 0);
    std::string body;
    EXPECT_EQ("DISK 1 SIDE A", title_of(&m, 1, &body));
    // With one side the next side is the one already in, so the hint offers to reinsert it.
    EXPECT_EQ("MOTOR OFF\nDISK AGAIN: REINSERT DISK 1 SIDE A", body);
    d.motor = true;
    // The status asks the drive each time it is built, so a change to the fake shows at once
    // without a press or an update.
    title_of(&m, 1, &body);
    EXPECT_EQ("MOTOR ON\nDISK AGAIN: REINSERT DISK 1 SIDE A", body);
    d.current = -1;
    EXPECT_EQ("DRIVE EMPTY", title_of(&m, 1, &body));
    EXPECT_EQ("NO DISK IN THE DRIVE\nDISK AGAIN: DISK 1 SIDE A", body);
}

TEST(DiskSwapper, ChoicesAndTheSilentDrop)
{
    FakeDrive d;
    CycDiskOps ops = fake_ops(&d);
    CycDiskSwapper m;
    cyc_disk_swapper_init(&m, &ops);
    // The side already in: a peek and nothing else.
    EXPECT_EQ(CYC_DISK_PEEK, cyc_disk_swapper_choose(&m, ms(0), 0, 0));
    EXPECT_EQ(-1, m.target);
    EXPECT_EQ(0u, m.swaps);
    EXPECT_EQ(0, d.ejects);
    // Two sides are numbered 0 and 1, so 2 is one past the last and is refused.
    EXPECT_EQ(CYC_DISK_NONE, cyc_disk_swapper_choose(&m, ms(0), 0, 2));
    EXPECT_EQ(CYC_DISK_SWAP, cyc_disk_swapper_choose(&m, ms(1), 1, 1));
    EXPECT_EQ(-1, d.current);
    // Something else puts a side in before the target is due: dropped.
    d.current = 0;
    // The insert was due at frame 1 + 30 = 31, inside this run. Finding the drive occupied, the
    // model gives up its target and leaves the disk alone.
    EXPECT_EQ(std::vector<int64_t>{}, run(&m, 2, 100));
    EXPECT_EQ(-1, m.target);
    EXPECT_EQ(0, d.current);
    EXPECT_EQ(0, d.inserts);
    // With the drive empty a choice inserts.
    d.current = -1;
    // An empty drive needs no eject, but the insert still waits 30 frames, from 100 to 130.
    EXPECT_EQ(CYC_DISK_INSERT, cyc_disk_swapper_choose(&m, ms(100), 100, 1));
    EXPECT_EQ(std::vector<int64_t>{130}, run(&m, 100, 200));
    EXPECT_EQ(1, d.current);
    // No sides: nothing at all.
    d.count = 0;
    EXPECT_EQ(CYC_DISK_NONE, cyc_disk_swapper_press(&m, ms(300), 300));
    CycDiskStatus s;
    EXPECT_EQ(0, cyc_disk_swapper_status(&m, ms(300), &s));
    EXPECT_EQ(-1, s.next);
}

TEST(DiskSwapper, SideLabels)
{
    char b[24];
    const struct {
        int32_t side;
        const char *label;
    } cases[] = {
        {0, "DISK 1 SIDE A"}, {1, "DISK 1 SIDE B"}, {5, "DISK 3 SIDE B"}, {-1, "NO DISK"}, {255, "DISK 128 SIDE B"}};
    for (const auto &c : cases) {
        // Two sides make a disk: side 5 is disk 5 / 2 + 1 = 3, and odd sides are B.
        cyc_disk_side_label(b, sizeof b, c.side);
        EXPECT_STREQ(c.label, b);
    }
    // A number with a letter names disk and side in either case: 3A is (3 - 1) * 2 = 4. A letter
    // alone means disk 1, and a number alone is the side index itself, up to 255.
    const struct {
        const char *text;
        int32_t side;
    } names[] = {{"1b", 1}, {"3A", 4}, {"B", 1}, {"255", 255}, {"256", -1}, {"1C", -1}, {"", -1}};
    for (const auto &n : names)
        EXPECT_EQ(n.side, cyc_fds_parse_side(n.text)) << n.text;
}

TEST(DiskEvents, AddedInFrameOrderAndRefused)
{
    // The event list is shared, so the test empties it at the start and again at the end.
    cyc_disk_events_clear();
    EXPECT_EQ(1, cyc_disk_event_add(10, "insert", "1B"));
    EXPECT_EQ(1, cyc_disk_event_add(5, "DISK_EJECT", nullptr));
    EXPECT_EQ(1, cyc_disk_event_add(10, "action", nullptr));
    EXPECT_EQ(1, cyc_disk_event_add(5, "select", "A"));
    EXPECT_EQ(1, cyc_disk_event_add(7, "eject", "2"));
    const struct {
        const char *word, *arg;
    } refused[] = {{"select", nullptr}, {"action", "1A"}, {"insert", "1C"}, {"spin", nullptr}, {"Eject", nullptr}};
    for (const auto &r : refused)
        EXPECT_EQ(0, cyc_disk_event_add(20, r.word, r.arg)) << r.word;
    EXPECT_EQ(0, cyc_disk_event_add(-1, "eject", nullptr));
    ASSERT_EQ(5u, cyc_disk_event_count());
    const CycDiskEvent *e = cyc_disk_events();
    const std::string kinds = {e[0].kind, e[1].kind, e[2].kind, e[3].kind, e[4].kind};
    // The list is sorted by frame, and events of one frame keep the order they were added in:
    // eject before select at 5, the eject at 7, insert before action at 10.
    EXPECT_EQ("ESEIA", kinds);
    EXPECT_EQ(1, e[3].side);
    EXPECT_EQ(2, e[2].side);
    // Enough events to grow the list many times over.
    for (int k = 0; k < 1000; k++)
        ASSERT_EQ(1, cyc_disk_event_add(1000 - k, "eject", nullptr));
    EXPECT_EQ(1005u, cyc_disk_event_count());
    // The frames were added in falling order, from 1000 down to 1, so this holds only if each new
    // event is put in its place and not just appended.
    for (size_t k = 1; k < cyc_disk_event_count(); k++)
        ASSERT_LE(cyc_disk_events()[k - 1].frame, cyc_disk_events()[k].frame);
    cyc_disk_events_clear();
}

} // namespace
