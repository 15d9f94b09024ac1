// Save slots on a fake host: file names beside the quick state, the preview
// file against a golden copy, previews that do not belong to their slot file,
// writes that fail half-way, unreadable slots and the online-play refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../runner/temp_dir.h"
#include "file_io.h"
#include "states.h"
#include "states_fake_host.h"

namespace
{

// Red is x, green is y and blue is the low byte of x ^ y, so pixel (3, 5) is 0x030506 and no two
// pixels are alike. A preview scaled from a shifted or swapped picture would therefore differ. The
// golden preview file depends on this formula: change one and the other must follow.
std::vector<uint32_t> known_picture()
{
    std::vector<uint32_t> p(256 * 240);
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 256; x++)
            p[y * 256 + x] = x << 16 | y << 8 | ((x ^ y) & 255);
    return p;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read back on the next line. An existing file is replaced, and the folder must already be there.
void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Opens the browser on the given slot (0..11).
void open_on_slot(int slot)
{
    // Toggling the panel that is already open would close it, hence the test first.
    if (cyc_states_panel() != CYC_PANEL_STATES)
        cyc_states_toggle_panel(0);
    // The move is relative: from slot 1 to slot 6 it is +5. With the browser open it moves the
    // slot selection, not the rewind selection.
    cyc_rewind_move(slot - cyc_states_selected_slot());
}

// The destructor body runs before the members are destroyed, so the states unit is shut down while
// its folder object still exists.
struct SlotRig {
    TempDir dir;
    std::string base;
    SlotRig()
    {
        base = dir / "saves/game.cycstate";
        // start() replaces the whole fake host with a default one, so the image size and seed must
        // be set after it, as must the thumbnail, which it captures as empty.
        FakeStatesHost::start(nullptr, base);
        FakeStatesHost &h = FakeStatesHost::get();
        h.image_size = 1000;
        h.image_seed = 3;
        const std::vector<uint32_t> picture = known_picture();
        cyc_states_capture_thumbnail(picture.data(), 256, 240);
    }
    ~SlotRig()
    {
        cyc_states_shutdown();
    }
};

} // namespace

// Slots are counted from 0 in calls and from 1, with two digits, in file names: index 11 is
// slot12. An index outside 0 to 11 gives an empty path.
TEST(StateSlots, SlotFilesSitBesideTheQuickState)
{
    SlotRig rig;
    EXPECT_EQ(rig.dir / "saves/game.slot01.cycstate", cyc_states_slot_path(0));
    EXPECT_EQ(rig.dir / "saves/game.slot12.cycstate", cyc_states_slot_path(11));
    EXPECT_EQ("", cyc_states_slot_path(12));
    EXPECT_EQ("", cyc_states_slot_path(-1));
}

TEST(StateSlots, SaveWritesTheSlotAndAPreviewEqualToTheGoldenFile)
{
    SlotRig rig;
    open_on_slot(2);
    // The save takes no slot argument; it writes whichever slot is selected in the browser.
    cyc_states_save_slot();
    EXPECT_STREQ("State saved", cyc_states_status());
    const std::string slot = rig.dir / "saves/game.slot03.cycstate";
    // Built again from the same seed and size as the save used: bytes 3, 10, 17 and so on, 1000 in
    // all.
    const std::vector<uint8_t> image = FakeStatesHost::get().image();
    EXPECT_EQ(std::string(image.begin(), image.end()), slurp(slot));
    const std::string thumb = slurp(slot + ".thumb");
    EXPECT_EQ(82964u, thumb.size());
    // Compared as a bool so that a mismatch prints the short message, not two binary strings of 80
    // KB.
    EXPECT_TRUE(thumb == slurp(CYC_HOST_GOLDEN_DIR "/slot_thumb.bin")) << "preview file differs from the golden one";
    const CycStateSlot *s = cyc_states_slot(2);
    EXPECT_TRUE(s->exists);
    EXPECT_EQ(16u, strlen(s->date)); // "YYYY-MM-DD HH:MM"
    EXPECT_TRUE(s->preview.valid);
    EXPECT_EQ(0, memcmp(s->preview.pixels, cyc_states_preview()->pixels, sizeof s->preview.pixels));
}

// The preview is judged apart from its slot: a bad one is dropped, yet the slot still exists and
// has its date. Without the slot file even a good preview counts for nothing.
TEST(StateSlots, PreviewsThatDoNotBelongShowNothingButKeepTheDate)
{
    struct Case {
        const char *name;
        size_t size; // of the preview file
        bool flip_digest;
        bool valid;
    };
    const Case cases[] = {
        {"whole", 82964, false, true},
        {"one byte short", 82963, false, false},
        {"one byte long", 82965, false, false},
        {"digest of another file", 82964, true, false},
        {"empty", 0, false, false},
    };
    SlotRig rig;
    open_on_slot(0);
    cyc_states_save_slot();
    const std::string slot = cyc_states_slot_path(0);
    const std::string good = slurp(slot + ".thumb");
    ASSERT_EQ(82964u, good.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string thumb = good;
        // Cuts the good file or pads it with 0x7f, so each case differs from a valid preview in
        // one respect only. A case that flips the digest must keep at least 6 bytes, because byte
        // 5 is changed.
        thumb.resize(c.size, '\x7f');
        if (c.flip_digest)
            thumb[5] ^= 1;
        write_bytes(slot + ".thumb", thumb);
        // Reads the slot again from disk; without it the checks would see the record left by the
        // save.
        cyc_states_load_slot_info(0);
        const CycStateSlot *s = cyc_states_slot(0);
        EXPECT_TRUE(s->exists);
        EXPECT_NE('\0', s->date[0]);
        EXPECT_EQ(c.valid, s->preview.valid != 0);
    }
    // A preview without its slot file: an empty slot.
    std::filesystem::remove(slot);
    // The last case left this file empty. With the good bytes back, only the missing slot file can
    // explain the invalid preview.
    write_bytes(slot + ".thumb", good);
    cyc_states_load_slot_info(0);
    EXPECT_FALSE(cyc_states_slot(0)->exists);
    EXPECT_FALSE(cyc_states_slot(0)->preview.valid);
    EXPECT_STREQ("", cyc_states_slot(0)->date);
}

TEST(StateSlots, AWriteFailingHalfWayKeepsTheOldSlotAndPreview)
{
    SlotRig rig;
    open_on_slot(4);
    cyc_states_save_slot();
    const std::string slot = cyc_states_slot_path(4);
    const std::string old_slot = slurp(slot), old_thumb = slurp(slot + ".thumb");
    // Another seed gives another image, so a failed save that still replaced the slot would show
    // up in the comparison below.
    FakeStatesHost::get().image_seed = 99;
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        cyc_file_atomic_fail_step = step;
        cyc_states_save_slot();
        // The failure step is a global, so it is cleared at once to let later writes succeed.
        cyc_file_atomic_fail_step = 0;
        EXPECT_STREQ("Could not write this save slot", cyc_states_status());
        EXPECT_TRUE(old_slot == slurp(slot));
        EXPECT_TRUE(old_thumb == slurp(slot + ".thumb"));
        // A temporary file left behind by the failed write would appear as an extra name. Sorting
        // is needed because a folder is listed in no fixed order.
        std::vector<std::string> names = TempDir::names_in(rig.dir / "saves");
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{"game.slot05.cycstate", "game.slot05.cycstate.thumb"}), names);
    }
    // Read back from disk, the old preview must still match the old slot file.
    cyc_states_load_slot_info(4);
    EXPECT_TRUE(cyc_states_slot(4)->preview.valid);
}

TEST(StateSlots, AFolderThatCannotBeMadeFailsTheWrite)
{
    TempDir dir;
    // A regular file stands where a folder is needed, so making "file/saves" fails for every user,
    // whatever the permissions.
    write_bytes(dir / "file", "x");
    const std::string base = dir / "file/saves/game.cycstate";
    FakeStatesHost::start(nullptr, base);
    cyc_states_toggle_panel(0);
    cyc_states_save_slot();
    EXPECT_STREQ("Could not write this save slot", cyc_states_status());
    EXPECT_FALSE(cyc_states_write_file((dir / "file/x").c_str(), (const uint8_t *)"a", 1));
    EXPECT_FALSE(cyc_states_write_file("", (const uint8_t *)"a", 1));
    // Missing parents are made on the way: neither a nor a/b exists yet.
    EXPECT_TRUE(cyc_states_write_file((dir / "a/b/c").c_str(), (const uint8_t *)"abc", 3));
    EXPECT_EQ("abc", slurp(dir / "a/b/c"));
    cyc_states_shutdown();
}

TEST(StateSlots, ReadsAreCapped)
{
    TempDir dir;
    write_bytes(dir / "five", "12345");
    write_bytes(dir / "empty", "");
    uint8_t *bytes = nullptr;
    size_t size = 0;
    // The cap is inclusive: five bytes pass with a cap of 5, and with 4 the read fails instead of
    // returning a part. On success the caller owns the buffer and frees it.
    EXPECT_TRUE(cyc_states_read_file((dir / "five").c_str(), &bytes, &size, 5));
    EXPECT_EQ(5u, size);
    free(bytes);
    EXPECT_FALSE(cyc_states_read_file((dir / "five").c_str(), &bytes, &size, 4));
    // The variable still held the old address from the first read, so null here means that a
    // failed read resets it.
    EXPECT_EQ(nullptr, bytes);
    // An empty file fails just as a missing one or a folder does, so a successful read has at
    // least one byte.
    EXPECT_FALSE(cyc_states_read_file((dir / "empty").c_str(), &bytes, &size, 5));
    EXPECT_FALSE(cyc_states_read_file((dir / "missing").c_str(), &bytes, &size, 5));
    EXPECT_FALSE(cyc_states_read_file(dir.path.c_str(), &bytes, &size, 5));
}

TEST(StateSlots, LoadingHandsTheFileToTheHost)
{
    SlotRig rig;
    FakeStatesHost &h = FakeStatesHost::get();
    cyc_rewind_configure(1, 4, 1);
    for (int64_t f = 1; f <= 3; f++) {
        h.frame = f;
        cyc_rewind_capture(f);
    }
    // The history must hold something, so that a refused load can be seen to keep it and a
    // successful one to clear it.
    ASSERT_EQ(3u, cyc_rewind_count());

    open_on_slot(6);
    cyc_states_load_slot();
    EXPECT_STREQ("No readable state in this slot", cyc_states_status());
    write_bytes(cyc_states_slot_path(6), "");
    cyc_states_load_slot();
    EXPECT_STREQ("No readable state in this slot", cyc_states_status());

    cyc_states_save_slot();
    // The host's own text becomes the status, and a refused load leaves both the panel and the
    // rewind history as they were.
    h.load_error = "the image is damaged";
    cyc_states_load_slot();
    EXPECT_STREQ("the image is damaged", cyc_states_status());
    EXPECT_EQ(CYC_PANEL_STATES, cyc_states_panel());
    EXPECT_EQ(3u, cyc_rewind_count());

    h.load_error.clear();
    cyc_states_load_slot();
    EXPECT_STREQ("State loaded", cyc_states_status());
    EXPECT_EQ(CYC_PANEL_CLOSED, cyc_states_panel());
    EXPECT_EQ(0u, cyc_rewind_count());
    // Only the accepted load is recorded, since the fake host returns before recording when it has
    // an error to report.
    ASSERT_EQ(1u, h.loaded.size());
    EXPECT_TRUE(h.loaded[0] == h.image());
}

TEST(StateSlots, OnlinePlayRefusesSlotsAndPanels)
{
    SlotRig rig;
    FakeStatesHost::get().ready = false;
    EXPECT_FALSE(cyc_states_toggle_panel(0));
    EXPECT_STREQ("Save states and rewind are unavailable during online play", cyc_states_status());
    EXPECT_FALSE(cyc_states_toggle_panel(1));
    EXPECT_EQ(CYC_PANEL_CLOSED, cyc_states_panel());
    // Saving and loading are refused with a text of their own, which unlike the panels' does not
    // mention rewind.
    cyc_states_save_slot();
    EXPECT_STREQ("Save states are unavailable during online play", cyc_states_status());
    cyc_states_load_slot();
    EXPECT_STREQ("Save states are unavailable during online play", cyc_states_status());
    // The refused save stopped before it made even the folder.
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "saves"));
}
