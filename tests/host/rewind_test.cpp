// Rewind history on a fake host: a table of scripts (configure, run frames
// with a capture after each, select, resume, change the image size or the
// host's answers) with the frames the history keeps and the last status.
// After every step the blob store holds exactly the history's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "blob_store.h"
#include "states.h"
#include "states_fake_host.h"

namespace
{

// Runs short text scripts and direct calls against a rewind history on a fake host and checks
// which frames survive, with what status, preview and size. run_script turns each step into a
// configure, capture, select, resume or clear call, and expect_store_matches_history then compares
// the history's keys with those in the blob store. Host and history are reached through global
// functions, so settings last from step to step: the history tests begin with
// FakeStatesHost::start() and end with a shutdown. The thumbnail test needs neither and works on
// the preview alone.
std::string history_frames()
{
    std::string out;
    for (size_t i = 0; i < cyc_rewind_count(); i++)
        out += (out.empty() ? "" : " ") + std::to_string(cyc_rewind_entry(i)->frame);
    return out;
}

void expect_store_matches_history()
{
    // The first call, with no buffer, returns the number of keys and so sizes the vector; the
    // second fills it. The parentheses matter, since braces would make a vector holding that
    // number as its one element.
    std::vector<uint32_t> held(cyc_blobs_keys(cyc_rewind_store(), nullptr, 0));
    cyc_blobs_keys(cyc_rewind_store(), held.data(), (uint32_t)held.size());
    std::vector<uint32_t> want;
    for (size_t i = 0; i < cyc_rewind_count(); i++)
        want.push_back(cyc_rewind_entry(i)->key);
    // The store need not list its keys in history order, so both lists are sorted. They stay
    // vectors rather than sets, so a key held twice also shows as a difference.
    std::sort(held.begin(), held.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, held) << "store and history differ";
}

// One frame of the window: the counter advances, then a capture.
void run_frame(int64_t frame)
{
    // The host's counter stays at the last frame run, and messages of later steps carry it: after
    // "run 2 2", select and resume print f=2.
    FakeStatesHost::get().frame = frame;
    cyc_rewind_capture(frame);
}

// Steps separated by ";": "cfg E D I", "run A B", "size N", "ready 0|1",
// "fail-save TEXT", "fail-load TEXT", "select F" (opens the rewind panel and
// moves to the entry of frame F), "resume", "clear".
void run_script(const std::string &script)
{
    std::stringstream steps(script);
    std::string step;
    // A step after ";" starts with a space, which the formatted read of op skips. A text argument
    // cannot contain ";" because the split comes first.
    while (std::getline(steps, step, ';')) {
        std::stringstream in(step);
        std::string op;
        in >> op;
        FakeStatesHost &h = FakeStatesHost::get();
        if (op == "cfg") {
            int e, d, i;
            in >> e >> d >> i;
            // The numbers go in unchecked, so scripts can pass a depth of 3 or an interval of -5
            // and observe the limits that configure applies.
            cyc_rewind_configure(e, d, i);
        } else if (op == "run") {
            int64_t a, b;
            in >> a >> b;
            // Both ends are included, so "run 3 3" is one frame. Checking inside the loop pins a
            // leaked or missing blob to the frame whose capture or eviction caused it.
            for (int64_t f = a; f <= b; f++) {
                run_frame(f);
                expect_store_matches_history();
            }
        } else if (op == "size") {
            in >> h.image_size;
        } else if (op == "ready") {
            int r;
            in >> r;
            h.ready = r != 0;
        } else if (op == "fail-save") {
            // std::ws drops the space after the step name; the rest of the step, inner spaces
            // included, becomes the error text, as in "no memory".
            std::getline(in >> std::ws, h.serialize_error);
        } else if (op == "fail-load") {
            std::getline(in >> std::ws, h.load_error);
        } else if (op == "select") {
            int64_t f;
            in >> f;
            // The call toggles, so it is made only when the rewind panel is not showing yet.
            if (cyc_states_panel() != CYC_PANEL_REWIND)
                cyc_states_toggle_panel(1);
            size_t at = 0;
            while (at < cyc_rewind_count() && cyc_rewind_entry(at)->frame != f)
                at++;
            // A failed ASSERT returns from run_script alone: the remaining steps are skipped, but
            // the calling test goes on to its own checks.
            ASSERT_LT(at, cyc_rewind_count()) << "no entry of frame " << f;
            // The move is relative, hence the signed casts: from index 3 to index 1 it is -2,
            // which would wrap around in size_t.
            cyc_rewind_move((int)at - (int)cyc_rewind_selected());
            ASSERT_EQ(at, cyc_rewind_selected());
        } else if (op == "resume") {
            cyc_rewind_resume();
        } else if (op == "clear") {
            cyc_rewind_clear();
        } else {
            FAIL() << "unknown step " << op;
        }
        expect_store_matches_history();
    }
}

} // namespace

TEST(Rewind, Scripts)
{
    struct Case {
        const char *name;
        const char *script;
        const char *frames;
        const char *status; // null: not checked
        uint32_t capacity;  // of the store; 0: not checked
    };
    // The size cases work in MiB: 41943040 bytes are 40 and 50331648 are 48. Four images of 40
    // make 160, so the first goes and 120 remain. Three of 40 plus one of 48 make 168; dropping
    // one leaves exactly 128, which is kept. With one byte more, a second must go, leaving frames
    // 3 and 4.
    const Case cases[] = {
        {"depth 4 interval 1 keeps the last four", "cfg 1 4 1; run 1 10", "7 8 9 10", "", 4},
        {"depth 3 and interval 0 become 4 and 1", "cfg 1 3 0; run 1 10", "7 8 9 10", nullptr, 4},
        {"depth 241 and interval 61 become 240 and 60", "cfg 1 241 61; run 0 130", "0 60 120", nullptr, 240},
        {"negative interval becomes 1", "cfg 1 4 -5; run 1 3", "1 2 3", nullptr, 4},
        {"interval 4 captures every fourth frame", "cfg 1 100 4; run 1 13", "1 5 9 13", nullptr, 100},
        {"changing the interval empties", "cfg 1 100 4; run 1 20; cfg 1 100 8", "", nullptr, 100},
        {"changing the depth empties and resizes the store", "cfg 1 100 4; run 1 20; cfg 1 50 4", "", nullptr, 50},
        {"the same values keep the history", "cfg 1 100 4; run 1 12; cfg 1 100 4; cfg 1 100 4", "1 5 9", nullptr, 100},
        {"disabling empties and stops captures", "cfg 1 100 4; run 1 12; cfg 0 100 4; run 13 30", "", nullptr, 100},
        {"resuming 100 keeps 96 and 100", "cfg 1 100 4; run 96 108; select 100; resume", "96 100",
         "Resumed from rewind", 0},
        {"after a resume the next capture is interval frames on",
         "cfg 1 100 4; run 96 108; select 100; resume; run 101 104", "96 100 104", nullptr, 0},
        {"a frame below the resumed one empties first", "cfg 1 100 4; run 96 108; select 100; resume; run 90 90", "90",
         nullptr, 0},
        {"resuming the newest keeps everything", "cfg 1 100 4; run 96 108; select 108; resume", "96 100 104 108",
         "Resumed from rewind", 0},
        {"a refused load keeps the history", "cfg 1 100 4; run 96 108; fail-load bad image; select 100; resume",
         "96 100 104 108", "bad image", 0},
        {"a host that is not ready keeps it empty", "cfg 1 4 1; run 1 3; ready 0; run 4 10", "", nullptr, 0},
        {"a failed serialization is reported", "cfg 1 4 1; run 1 2; fail-save no memory; run 3 3", "1 2", "no memory",
         0},
        {"an empty image is dropped", "cfg 1 4 1; size 0; run 1 1", "", "Rewind snapshot exceeds the memory limit", 0},
        {"64 MiB is kept", "cfg 1 4 1; size 67108864; run 1 1", "1", nullptr, 0},
        {"64 MiB + 1 byte is dropped", "cfg 1 4 1; run 1 1; size 67108865; run 2 2", "1",
         "Rewind snapshot exceeds the memory limit", 0},
        {"with 40 MiB images the fourth evicts the first", "cfg 1 100 1; size 41943040; run 1 4", "2 3 4", nullptr, 0},
        {"128 MiB in all is kept", "cfg 1 100 1; size 41943040; run 1 3; size 50331648; run 4 4", "2 3 4", nullptr, 0},
        {"one byte more drops two", "cfg 1 100 1; size 41943040; run 1 3; size 50331649; run 4 4", "3 4", nullptr, 0},
        {"clearing empties the store", "cfg 1 100 1; run 1 5; clear", "", nullptr, 0},
        {"the first capture after clearing is due at once", "cfg 1 100 4; run 1 5; clear; run 6 6", "6", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases rely on a fresh host: the one after "ready 0" captures frames 1 and 2 without a
        // "ready 1" and would stay empty if the refusal carried over.
        FakeStatesHost::start();
        run_script(c.script);
        EXPECT_EQ(c.frames, history_frames());
        if (c.status) {
            EXPECT_STREQ(c.status, cyc_states_status());
        }
        if (c.capacity) {
            EXPECT_EQ(c.capacity, cyc_blobs_capacity(cyc_rewind_store()));
        }
        // No capture is due while a panel is open, so a panel left open by one script could empty
        // the next case's history.
        cyc_states_close();
    }
    cyc_states_shutdown();
}

TEST(Rewind, MessagesCarryTheFrameStamp)
{
    FakeStatesHost::start();
    testing::internal::CaptureStdout();
    // Size 0 makes the capture of frame 2 fail, which leaves frame 1 as the sole entry to select.
    // The three messages come from that capture, the opening of the panel and the resume.
    run_script("cfg 1 4 1; run 1 1; size 0; run 2 2; select 1; resume");
    EXPECT_EQ("[cyc states] f=2 Rewind snapshot exceeds the memory limit\n"
              "[cyc states] f=2 Rewind opened\n"
              "[cyc states] f=2 Resumed from rewind\n",
              testing::internal::GetCapturedStdout());
    // The resumed image is the one captured at frame 1.
    FakeStatesHost &h = FakeStatesHost::get();
    ASSERT_EQ(1u, h.loaded.size());
    // The script left the size at 0, so it is set again before image() builds the picture to
    // compare with.
    h.image_size = 4096;
    EXPECT_TRUE(h.loaded[0] == h.image());
    cyc_states_shutdown();
}

TEST(Rewind, NothingIsDueWhileAPanelIsOpenOrWithoutTheStore)
{
    FakeStatesHost::start();
    cyc_rewind_configure(1, 4, 1);
    EXPECT_TRUE(cyc_rewind_due(1));
    cyc_states_toggle_panel(0);
    EXPECT_FALSE(cyc_rewind_due(1));
    // run_frame captures without asking cyc_rewind_due, so the empty history shows that the
    // capture itself refuses while a panel is open.
    run_script("run 1 5");
    EXPECT_EQ("", history_frames());
    cyc_states_close();
    cyc_states_shutdown(); // no store any more
    EXPECT_FALSE(cyc_rewind_due(1));
}

TEST(Rewind, EntriesKeepTheirPreviewAndSize)
{
    FakeStatesHost::start();
    // 16 x 9 scales by exactly 12 to 192 x 108, so the picture fills the preview without a border.
    // Its alpha is 0, and the preview must hold 0xFF there.
    std::vector<uint32_t> picture(16 * 9, 0x00123456u);
    run_script("cfg 1 4 1; size 1000; run 1 1");
    // Taken between the two captures, so the first entry has no valid preview and the second does.
    cyc_states_capture_thumbnail(picture.data(), 16, 9);
    run_script("size 2000; run 2 2");
    ASSERT_EQ(2u, cyc_rewind_count());
    EXPECT_EQ(1000u, cyc_rewind_entry(0)->size);
    EXPECT_FALSE(cyc_rewind_entry(0)->preview.valid);
    EXPECT_EQ(2000u, cyc_rewind_entry(1)->size);
    EXPECT_TRUE(cyc_rewind_entry(1)->preview.valid);
    EXPECT_EQ(0xFF123456u, cyc_rewind_entry(1)->preview.pixels[96 + 54 * 192]);
    EXPECT_EQ(nullptr, cyc_rewind_entry(1)->preview.texture); // made by the first draw only
    cyc_states_shutdown();
}

TEST(Rewind, ThumbnailScalesIntoThePreview)
{
    struct Case {
        int w, h;
        int sw, sh, left, top;
    };
    // The picture keeps its shape inside 192 x 108, rounded down but at least one pixel, and is
    // centred. 256 x 240 gives 256 * 108 / 240 = 115 columns, starting at (192 - 115) / 2 = 38.
    // 8192 x 1 would give a height of 0 and gets 1.
    const Case cases[] = {
        {256, 240, 115, 108, 38, 0}, {192, 108, 192, 108, 0, 0}, {854, 240, 192, 53, 0, 27},
        {8192, 1, 192, 1, 0, 53},    {1, 8192, 1, 108, 95, 0},   {1, 1, 108, 108, 42, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Source pixel (x, y) holds x + y * 65536 with no alpha.
        std::vector<uint32_t> src((size_t)c.w * c.h);
        // The row is cut to 8 bits to stay clear of the alpha byte, so rows 256 apart hold the
        // same value.
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                src[(size_t)y * c.w + x] = (uint32_t)(x & 0xFFFF) | (uint32_t)(y & 0xFF) << 16;
        cyc_states_capture_thumbnail(src.data(), c.w, c.h);
        const CycPreview *p = cyc_states_preview();
        ASSERT_TRUE(p->valid);
        for (int y = 0; y < 108; y++)
            for (int x = 0; x < 192; x++) {
                const uint32_t got = p->pixels[y * 192 + x];
                const bool inside = x >= c.left && x < c.left + c.sw && y >= c.top && y < c.top + c.sh;
                uint32_t want = CYC_PREVIEW_BACKGROUND;
                if (inside) {
                    // Nearest source pixel, rounded down: for 256 columns shown in 115, the last
                    // one reads 114 * 256 / 115 = 253.
                    const int64_t sx = (int64_t)(x - c.left) * c.w / c.sw, sy = (int64_t)(y - c.top) * c.h / c.sh;
                    want = src[(size_t)(sy * c.w + sx)] | 0xFF000000u;
                }
                ASSERT_EQ(want, got) << "at " << x << "," << y;
            }
    }
    // Nothing for an empty picture: the preview stays as it was.
    cyc_states_capture_thumbnail(nullptr, 256, 240);
    // The pointer is valid here, so the zero width alone must stop the call.
    cyc_states_capture_thumbnail(std::vector<uint32_t>(4).data(), 0, 4);
    EXPECT_EQ(CYC_PREVIEW_BACKGROUND, cyc_states_preview()->pixels[0]);
}
