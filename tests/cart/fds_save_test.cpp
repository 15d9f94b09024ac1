// Disk saves, IPS patches and the media section of save states, on small
// images loaded in memory: the file's writer and every refusal of its
// reader, the save policy's table, failed writes that keep the previous
// file, the IPS reader's cases and the writer's records, and the FDSM
// section's round trip and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_hash.h"
#include "event_ring.h"
#include "fds_image_writer.h"
#include "file_io.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// A directory of its own for one test, deleted with all its content when the object goes out of
// scope. Tests declare it before the LoadedDisk, so the directory outlives the disk whose save
// path points into it.
struct Scratch {
    std::string path;
    Scratch()
    {
        char name[] = "/tmp/cyc-fdssave-XXXXXX";
        // mkdtemp writes the chosen name over the X characters in place, so name has to be a
        // writable array and not a pointer to a literal.
        path = mkdtemp(name) ? name : "";
    }
    ~Scratch()
    {
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

Bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty vector, so a comparison in the test fails rather than the read.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string &path, const Bytes &b)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)b.data(), (std::streamsize)b.size());
}

// Side 0 gets files of 40 and 300 bytes, side 1 one file of 20. The seed changes only the file
// data, so images with different seeds agree in every size and differ in content alone, which is
// what the "other image" cases need.
FdsTestImage two_side_image(uint8_t seed = 1)
{
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 40, seed), fds_test_file(1, 300, seed)};
    img.sides.push_back(FdsTestSide{{fds_test_file(0, 20, seed)}, 1});
    return img;
}

// The loaded disk with its save service: the image bytes stay alive here.
struct LoadedDisk {
    Bytes image;
    CycFdsImageLayout layout{};
    CycDiskImageIdentity identity{};

    // Loads the image into the one global drive, then works out its layout and identity and hands
    // both to the save service. Making a second LoadedDisk therefore replaces the first one's
    // disk, and changes made to the sides are gone. A null save turns saving off. The checks are
    // EXPECT because gtest's fatal ASSERT cannot be used in a constructor.
    explicit LoadedDisk(const FdsTestImage &img = two_side_image(), uint8_t protect = 0, const char *save = nullptr,
                        const char *ips = nullptr)
    {
        image = img.bytes();
        CycFdsProfile p;
        // The defaults go in first, since the init call would overwrite a write_protect set before
        // it.
        cyc_fds_profile_init(&p);
        p.write_protect = protect;
        const Bytes bios = fds_test_bios();
        EXPECT_EQ(1, cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p));
        cyc_fds_image_classify(image.data(), image.size(), 0, &layout);
        cyc_fds_image_identity(&layout, &identity);
        CycDiskSaveSetup setup = {save, ips, image.data(), image.size(), layout, identity};
        EXPECT_EQ(1, cyc_disk_save_setup(&setup));
        cyc_event_ring_reset();
    }
};

// Side s's live stream with bytes [at, at + n) set to v.
void change_side(uint32_t s, uint32_t at, uint32_t n, uint8_t v)
{
    // A replacement takes a whole side, so the stream is copied, edited and put back. The range
    // [at, at + n) has to lie inside the stream, as the loop does not check it. A failed ASSERT
    // leaves only this helper, not the test that called it.
    uint32_t length = 0;
    const uint8_t *live = cyc_fds_side_data(s, &length);
    Bytes b(live, live + length);
    for (uint32_t k = at; k < at + n; k++)
        b[k] = v;
    ASSERT_EQ(1, cyc_fds_side_replace(s, b.data(), (uint32_t)b.size()));
}

// Returns a copy, so a test can keep the old content across a replacement or a new load.
Bytes live_side(uint32_t s)
{
    uint32_t n = 0;
    const uint8_t *p = cyc_fds_side_data(s, &n);
    return Bytes(p, p + n);
}

// The first call, without a buffer, only asks for the size; the second fills a buffer of exactly
// that size. The content comes from the live disk, so the disk to be saved must be the one loaded
// last.
Bytes built_save(const CycDiskImageIdentity &id)
{
    const size_t n = cyc_disk_save_build(&id, nullptr, 0, nullptr);
    Bytes b(n);
    cyc_disk_save_build(&id, b.data(), n, nullptr);
    return b;
}

// Stores v with its low byte first: 0x00100000 becomes 00 00 10 00.
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// The trailer made right again after a deliberate change.
void reseal(Bytes &b)
{
    // The last four bytes hold the CRC-32 of everything before them. After a cut, the last four
    // bytes that remain are overwritten with the new value.
    put32(b, b.size() - 4, cyc_crc32(0, b.data(), b.size() - 4));
}

TEST(DiskSaveFile, WrittenThenReadBackPutsTheSidesBack)
{
    LoadedDisk disk;
    change_side(1, 4000, 3, 0x77);
    const Bytes side1 = live_side(1);
    uint32_t records = 0;
    const Bytes file = built_save(disk.identity);
    // An empty save is 44 bytes, a 40-byte header and the 4-byte trailer. Each changed side adds a
    // 12-byte record header and its whole stream.
    ASSERT_EQ(44u + 12u + side1.size(), file.size());
    EXPECT_EQ(0, memcmp(file.data(), "KVFDSAV\x1a", 8));
    // Byte 35 counts the records. The first record starts at byte 40 with its side index.
    EXPECT_EQ(1, file[35]);
    EXPECT_EQ(1, file[40]); // side 1 only

    // Loading the same image again brings back the original sides, so the comparison after the
    // apply can only pass if the file's record was put in.
    LoadedDisk fresh;
    ASSERT_EQ(CYC_DISK_SAVE_VALID, cyc_disk_save_check(file.data(), file.size(), &fresh.identity, &records));
    EXPECT_EQ(1u, records);
    const uint64_t before = cyc_fds_disk_generation();
    ASSERT_EQ(1, cyc_disk_save_apply(file.data(), file.size(), nullptr));
    EXPECT_EQ(side1, live_side(1));
    EXPECT_GT(cyc_fds_disk_generation(), before);
}

// A record depends on how a side compares with its load bytes and not on whether it was ever
// written: two replacements that end at the original content leave the bare 44 bytes.
TEST(DiskSaveFile, ASideWrittenBackToItsLoadBytesLeavesNoRecord)
{
    LoadedDisk disk;
    const Bytes original = live_side(0);
    change_side(0, 5000, 10, 0x42);
    ASSERT_EQ(1, cyc_fds_side_replace(0, original.data(), (uint32_t)original.size()));
    // Starts at a wrong value, so the 0 expected below must have been written by the call.
    uint32_t records = 9;
    EXPECT_EQ(44u, cyc_disk_save_build(&disk.identity, nullptr, 0, &records));
    EXPECT_EQ(0u, records);
}

TEST(DiskSaveFile, RefusalsTable)
{
    // This disk is loaded only for its identity and has to come first, because the file under test
    // is built from whatever disk is loaded last.
    LoadedDisk other(two_side_image(9));
    const CycDiskImageIdentity other_id = other.identity;
    LoadedDisk disk;
    // Both sides change so that the file has two records, which the cases on record order and
    // record count need.
    change_side(0, 4000, 2, 0x11);
    change_side(1, 4100, 2, 0x22);
    const Bytes good = built_save(disk.identity);
    ASSERT_EQ(CYC_DISK_SAVE_VALID, cyc_disk_save_check(good.data(), good.size(), &disk.identity, nullptr));
    // Offset of the second record, past the 40-byte header, the first record's 12-byte header and
    // side 0's stream. Its first byte is the side index.
    const size_t second = 40 + 12 + live_side(0).size();

    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
        int32_t status;
    };
    // Cases that reseal get past the trailer check, so the damaged field itself must cause the
    // refusal. A flipped payload byte is still refused after a reseal, so a record has a check of
    // its own. Version 2 counts as newer, but version 0 as corrupt. Side index 0 in the second
    // record repeats the first one's, so the indexes must rise; index 2 is one past the two sides.
    // 43 bytes is one less than the smallest file.
    const std::vector<Case> cases = {
        {"payload byte flipped", [](Bytes &b) { b[40 + 12 + 100] ^= 1; }, CYC_DISK_SAVE_CORRUPT},
        {"payload flipped, trailer resealed", [](Bytes &b) { b[40 + 12 + 100] ^= 1, reseal(b); },
         CYC_DISK_SAVE_CORRUPT},
        {"version 2", [](Bytes &b) { put32(b, 8, 2), reseal(b); }, CYC_DISK_SAVE_NEWER},
        {"version 0", [](Bytes &b) { put32(b, 8, 0), reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"reserved word", [](Bytes &b) { b[36] = 1, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"truncated", [](Bytes &b) { b.resize(b.size() - 100); }, CYC_DISK_SAVE_CORRUPT},
        {"truncated, resealed", [](Bytes &b) { b.resize(b.size() - 100), reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"43 bytes", [](Bytes &b) { b.resize(43); }, CYC_DISK_SAVE_CORRUPT},
        {"magic", [](Bytes &b) { b[3] = 'X', reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"more records than sides", [](Bytes &b) { b[35] = 3, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"record count short", [](Bytes &b) { b[35] = 1, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"sides out of order", [second](Bytes &b) { b[second] = 0, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"side index past the count", [second](Bytes &b) { b[second] = 2, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"record padding", [](Bytes &b) { b[41] = 1, reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"record length 0", [](Bytes &b) { put32(b, 44, 0), reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"record length past the end", [](Bytes &b) { put32(b, 44, 1u << 20), reseal(b); }, CYC_DISK_SAVE_CORRUPT},
        {"another image", [&other_id](Bytes &b) { put32(b, 12, other_id.crc32), reseal(b); },
         CYC_DISK_SAVE_OTHER_IMAGE},
        {"another side count", [](Bytes &b) { b[28] = 3, reseal(b); }, CYC_DISK_SAVE_OTHER_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so no damage carries over to the next row.
        Bytes b = good;
        c.damage(b);
        EXPECT_EQ(c.status, cyc_disk_save_check(b.data(), b.size(), &disk.identity, nullptr));
    }
    EXPECT_STREQ("corrupt or truncated", cyc_disk_save_refusal_text(CYC_DISK_SAVE_CORRUPT));
    EXPECT_STREQ("written by a newer version", cyc_disk_save_refusal_text(CYC_DISK_SAVE_NEWER));
    EXPECT_STREQ("made for a different disk image", cyc_disk_save_refusal_text(CYC_DISK_SAVE_OTHER_IMAGE));
    // The limit allows each side a record header and 1 MiB of stream: 44 + 2 * (12 + 1,048,576) =
    // 2,097,220 bytes for two sides.
    EXPECT_EQ(44u + 2u * (12u + (1u << 20)), cyc_disk_save_size_limit(2));
}

// A dump that lost the zeros at its end must still match saves made for the full one, so the
// identity is taken over the full side area with missing bytes read as zero.
TEST(DiskSaveFile, IdentityCountsMissingBytesAsZeros)
{
    FdsTestImage img = two_side_image();
    Bytes full = img.bytes();
    Bytes cut = full;
    // The same side area with its zero tail missing from the file.
    while (cut.back() == 0)
        cut.pop_back();
    CycFdsImageLayout a, b;
    ASSERT_TRUE(cyc_fds_image_classify(full.data(), full.size(), 0, &a));
    ASSERT_TRUE(cyc_fds_image_classify(cut.data(), cut.size(), 0, &b));
    // Both identities have to cover the same number of sides, whatever was counted for the shorter
    // file.
    b.side_count = a.side_count;
    CycDiskImageIdentity ia, ib;
    cyc_fds_image_identity(&a, &ia);
    cyc_fds_image_identity(&b, &ib);
    EXPECT_EQ(ia.crc32, ib.crc32);
    EXPECT_EQ(ia.fnv64, ib.fnv64);
    // The CRC leaves out the 16-byte header, so only the sides' content counts.
    EXPECT_EQ(ia.crc32, cyc_crc32(0, full.data() + 16, full.size() - 16));
    EXPECT_EQ(2u * 65500u, ia.total);
    // The low half holds the side count and the high half the side size. The shift binds before
    // the OR, and 65500u << 16 still fits in 32 unsigned bits.
    EXPECT_EQ(2u | 65500u << 16, ia.layout);
}

// ---------------------------------------------------------------------------
// The save policy

struct PolicyStep {
    int frames;  // frames to tick
    bool motor;  // the motor runs during them
    bool change; // the disk changes before them
    int saves;   // files written after them
    const char *status;
};

// One row of the policy table. Its steps run in order on one disk and share one frame count, so
// the frame in a status text is the total over all steps so far.
struct PolicyCase {
    const char *what;
    bool saving;
    std::vector<PolicyStep> steps;
};

TEST(DiskSavePolicy, Table)
{
    // A save waits for 60 ticks in a row with the motor off. After 200 ticks with the motor on,
    // the wait starts when it stops, so the file comes at 200 + 60 = 260. If the motor never
    // stops, a change is held for 3,600 ticks and written on the next, 3,601.
    const std::vector<PolicyCase> cases = {
        {"idle 60", true, {{59, false, true, 0, "UNSAVED"}, {1, false, false, 1, "SAVED F60"}}},
        {"motor on holds", true, {{200, true, true, 0, "UNSAVED"}, {60, false, false, 1, "SAVED F260"}}},
        {"the 3,600 limit", true, {{3600, true, true, 0, "UNSAVED"}, {1, true, false, 1, "SAVED F3601"}}},
        {"nothing changed", true, {{200, false, false, 0, "NO SAVE YET"}}},
        {"saving off", false, {{59, false, true, 0, "SAVING OFF"}, {1, false, false, 0, "SAVING OFF"}}},
    };
    for (const PolicyCase &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        // The string is named and declared before the disk because the save service gets a bare
        // pointer to its characters.
        const std::string save = dir / "d.fdssave";
        LoadedDisk disk(two_side_image(), 0, c.saving ? save.c_str() : nullptr);
        // A known starting text, so the row without a change shows that 200 ticks leave it alone.
        // The row with saving off sets nothing and expects the text that the setup gives.
        if (c.saving)
            cyc_disk_save_set_status("NO SAVE YET");
        int64_t frame = 0;
        testing::internal::CaptureStdout();
        for (const PolicyStep &s : c.steps) {
            if (s.change)
                change_side(0, 4000, 1, (uint8_t)(frame + 1));
            // The test sets the motor flag in the cart state itself; no drive register is written.
            cyc_cart.fds.motor = s.motor;
            for (int k = 0; k < s.frames; k++)
                cyc_disk_autosave_tick(++frame);
            // The expected number is a total and not a difference. The rows can share it only
            // because each new LoadedDisk starts the count from zero again.
            EXPECT_EQ((uint32_t)s.saves, cyc_disk_saves_written());
            EXPECT_STREQ(s.status, cyc_disk_save_status());
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // The motor flag is global, so it is cleared before the next row or test uses the drive.
        cyc_cart.fds.motor = 0;
        if (c.saving && cyc_disk_saves_written()) {
            EXPECT_NE(std::string::npos, out.find(" saved 1 changed side to " + save + "\n")) << out;
            EXPECT_EQ(44u + 12u + live_side(0).size(), read_file(save).size());
            // Saved: the next frames and the exit save write nothing more.
            for (int k = 0; k < 100; k++)
                cyc_disk_autosave_tick(++frame);
            // An exit save with nothing left to write returns 1, the same as a successful one, and
            // the count stays at 1.
            EXPECT_EQ(1, cyc_fds_disk_save(CYC_DISK_SAVE_EXIT));
            EXPECT_EQ(1u, cyc_disk_saves_written());
        } else {
            EXPECT_EQ("", out);
            EXPECT_FALSE(std::filesystem::exists(save));
        }
    }
}

// A failed write keeps the previous file, shows the failure and tries again
// after 60 more idle frames; a save name too long for its temporary name
// fails the same way whoever runs it.
TEST(DiskSavePolicy, FailedWritesKeepThePreviousFileAndRetry)
{
    Scratch dir;
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant ? "name too long" : "injected write failure");
        // A name of 250 characters still fits the usual limit of 255 bytes, so the old file can be
        // written here; the longer temporary name does not fit.
        const std::string save = variant ? dir / std::string(250, 's') : dir / "d.fdssave";
        const Bytes previous = {'o', 'l', 'd'};
        write_file(save, previous);
        LoadedDisk disk(two_side_image(), 0, save.c_str());
        change_side(0, 4000, 1, 0x99);
        // Step 1 makes the atomic write fail and 0 turns the injection off. The value stays in
        // force until it is cleared, so the exit save below fails as well.
        cyc_file_atomic_fail_step = variant ? 0 : 1;
        testing::internal::CaptureStderr();
        int64_t frame = 0;
        for (int k = 0; k < 60; k++)
            cyc_disk_autosave_tick(++frame);
        std::string err = testing::internal::GetCapturedStderr();
        // The whole captured text is compared, so a second attempt within the 60 ticks would show
        // up as a second message.
        EXPECT_EQ("cannot write disk save " + save + "; previous file retained\n", err);
        EXPECT_STREQ("SAVE FAILED F60", cyc_disk_save_status());
        EXPECT_EQ(previous, read_file(save));
        EXPECT_EQ(1u, cyc_disk_saves_failed());
        // The exit save fails too, and the file is still the old one.
        testing::internal::CaptureStderr();
        // The exit save does not wait for idle frames but tries at once, and returns 0 when the
        // write fails.
        EXPECT_EQ(0, cyc_fds_disk_save(CYC_DISK_SAVE_EXIT));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(previous, read_file(save));
        if (variant)
            continue;
        // The write works again: the policy's retry, 60 idle frames later.
        cyc_file_atomic_fail_step = 0;
        testing::internal::CaptureStdout();
        // The failed attempt was at tick 60, so ticks 61 to 119 must write nothing and tick 120
        // makes the retry.
        for (int k = 0; k < 59; k++)
            cyc_disk_autosave_tick(++frame);
        EXPECT_EQ(0u, cyc_disk_saves_written());
        cyc_disk_autosave_tick(++frame);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, cyc_disk_saves_written());
        EXPECT_STREQ("SAVED F120", cyc_disk_save_status());
        EXPECT_EQ(44u + 12u + live_side(0).size(), read_file(save).size());
    }
    // The injection flag is global and would make later tests' writes fail if it stayed set.
    cyc_file_atomic_fail_step = 0;
}

// With saving off the policy only exports the patch; a failed export makes
// the save and the export go again.
TEST(DiskSavePolicy, ExportFailureRetriesBoth)
{
    Scratch dir;
    // The directory "missing" is never created, so the export cannot open its file, whatever
    // rights the user running the test has.
    const std::string save = dir / "d.fdssave", ips = dir / "missing/m.ips";
    LoadedDisk disk(two_side_image(), 0, save.c_str(), ips.c_str());
    change_side(1, 4000, 1, 0x99);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The save file is written although the export fails. The call still returns 0, because the
    // result covers both files.
    EXPECT_EQ(0, cyc_fds_disk_save(CYC_DISK_SAVE_EJECT));
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("cannot write " + ips + "\n", err);
    EXPECT_EQ(1u, cyc_disk_saves_written());
    // Not recorded as saved: the next save writes both again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The disk has not changed since the first attempt, so a second written file shows that the
    // failed export kept the change pending.
    EXPECT_EQ(0, cyc_fds_disk_save(CYC_DISK_SAVE_EXIT));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2u, cyc_disk_saves_written());
}

// ---------------------------------------------------------------------------
// IPS

Bytes patch_of(std::initializer_list<std::vector<uint8_t>> parts)
{
    // Joins the parts after the PATCH mark. The end mark is not added here, so a case can leave it
    // out or put a truncation size after it.
    Bytes p = {'P', 'A', 'T', 'C', 'H'};
    for (const auto &part : parts)
        p.insert(p.end(), part.begin(), part.end());
    return p;
}

const Bytes eof_mark = {'E', 'O', 'F'};

TEST(Ips, ApplyCases)
{
    // The bytes run from 1 to 100 and are never 0, so copied source can be told from zero fill.
    Bytes source(100);
    for (size_t k = 0; k < source.size(); k++)
        source[k] = (uint8_t)(k + 1);
    struct Case {
        const char *what;
        Bytes patch;
        int ok;
        size_t size;
    };
    Bytes ten(10, 0xAB);
    // Offset 200 and length 10, both with the high byte first. The record ends at 210, past the
    // 100 source bytes.
    Bytes rec200 = {0x00, 0x00, 200, 0x00, 10};
    rec200.insert(rec200.end(), ten.begin(), ten.end());
    // Three bytes after the end mark give a final size: 0x50 cuts the result to 80, while 0x100 is
    // above 100 and changes nothing. A record of length 0 is a run, with a two-byte count and one
    // value, here three times 0xEE at offset 5. The smallest patch is the two marks, 8 bytes.
    const std::vector<Case> cases = {
        {"empty patch", patch_of({eof_mark}), 1, 100},
        {"truncated to 80", patch_of({eof_mark, {0x00, 0x00, 0x50}}), 1, 80},
        {"truncation above the size", patch_of({eof_mark, {0x00, 0x01, 0x00}}), 1, 100},
        {"record past the end", patch_of({rec200, eof_mark}), 1, 210},
        {"run", patch_of({{0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0xEE}, eof_mark}), 1, 100},
        {"shorter than 8", Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O'}, 0, 0},
        {"no PATCH", Bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}, 0, 0},
        {"no EOF", patch_of({{0x00, 0x00, 0x05, 0x00, 0x01, 0x10}}), 0, 0},
        {"record cut short", patch_of({{0x00, 0x00, 0x05, 0x00, 0x09, 0x10}, eof_mark}), 0, 0},
        {"run cut short", patch_of({{0x00, 0x00, 0x05, 0x00, 0x00, 0x00}}), 0, 0},
        {"header cut short", patch_of({{0x00, 0x00, 0x05, 0x00}}), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t size = 0;
        // Without an output buffer the call only checks the patch and reports the size of the
        // result.
        EXPECT_EQ(c.ok, cyc_ips_apply(c.patch.data(), c.patch.size(), source.data(), source.size(), nullptr, 0, &size));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.size, size);
        const size_t full = cyc_ips_full_size(c.patch.data(), c.patch.size(), source.size());
        Bytes out(full);
        if (full > 0) {
            // A buffer one byte too small must be refused, which shows that the reported full size
            // is really needed.
            EXPECT_EQ(0, cyc_ips_apply(c.patch.data(), c.patch.size(), source.data(), source.size(), out.data(),
                                       full - 1, &size));
        }
        ASSERT_EQ(1,
                  cyc_ips_apply(c.patch.data(), c.patch.size(), source.data(), source.size(), out.data(), full, &size));
        if (std::string(c.what) == "record past the end") {
            // The gap between the end of the source at 100 and the record at 200 reads as zeros.
            for (size_t k = 100; k < 200; k++) {
                ASSERT_EQ(0, out[k]) << k;
            }
            EXPECT_EQ(0xAB, out[205]);
            EXPECT_EQ(source[50], out[50]);
        }
        if (std::string(c.what) == "run") {
            EXPECT_EQ(Bytes(3, 0xEE), Bytes(out.begin() + 5, out.begin() + 8));
            EXPECT_EQ(source[8], out[8]);
        }
        if (std::string(c.what) == "empty patch") {
            EXPECT_EQ(source, Bytes(out.begin(), out.begin() + 100));
        }
    }
}

// One size is passed for both images, so they must be equally long. As with the save file, the
// first call measures and the second writes.
Bytes diff(const Bytes &src, const Bytes &chg)
{
    const size_t n = cyc_ips_diff(src.data(), chg.data(), src.size(), nullptr, 0);
    Bytes p(n);
    EXPECT_EQ(n, cyc_ips_diff(src.data(), chg.data(), src.size(), p.data(), n));
    return p;
}

Bytes applied(const Bytes &patch, const Bytes &src)
{
    Bytes out(cyc_ips_full_size(patch.data(), patch.size(), src.size()));
    size_t size = 0;
    EXPECT_EQ(1, cyc_ips_apply(patch.data(), patch.size(), src.data(), src.size(), out.data(), out.size(), &size));
    // The buffer has the full size the patch needs while it is applied; the result can be shorter
    // if the patch truncates.
    out.resize(size);
    return out;
}

// The records of a patch: offset, length (0 for a run), run count.
struct Record {
    uint32_t offset, length, count;
};

std::vector<Record> records_of(const Bytes &p)
{
    std::vector<Record> out;
    size_t at = 5;
    // The walk ends at the first "EOF" found where a record would start. It checks no bounds, so
    // it is only for complete patches from the writer.
    while (memcmp(p.data() + at, "EOF", 3)) {
        Record r = {(uint32_t)(p[at] << 16 | p[at + 1] << 8 | p[at + 2]), (uint32_t)(p[at + 3] << 8 | p[at + 4]), 0};
        at += 5;
        if (r.length == 0) {
            // A run has a two-byte count and one value byte after its header, 8 bytes in all. The
            // value is skipped here; the tests check it by applying the patch.
            r.count = (uint32_t)(p[at] << 8 | p[at + 1]);
            at += 3;
        } else {
            at += r.length;
        }
        out.push_back(r);
    }
    return out;
}

TEST(Ips, DiffRecords)
{
    // The values stay from 0 to 250 and neighbours always differ. A fill with 0xFE or 0xFF thus
    // changes every byte, and inverted source bytes form no runs.
    Bytes src(200000);
    for (size_t k = 0; k < src.size(); k++)
        src[k] = (uint8_t)((k * 13 + 5) % 251); // never 0xFE or 0xFF
    {
        SCOPED_TRACE("300 equal changed bytes: one run");
        Bytes chg = src;
        std::fill(chg.begin() + 1000, chg.begin() + 1300, 0xFF);
        const auto r = records_of(diff(src, chg));
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(1000u, r[0].offset);
        EXPECT_EQ(0u, r[0].length);
        EXPECT_EQ(300u, r[0].count);
        EXPECT_EQ(chg, applied(diff(src, chg), src));
    }
    {
        SCOPED_TRACE("a 70,000-byte run: two records");
        Bytes chg = src;
        std::fill(chg.begin() + 5000, chg.begin() + 75000, 0xFF);
        const auto r = records_of(diff(src, chg));
        ASSERT_EQ(2u, r.size());
        // The count field has 16 bits, so 70,000 bytes split into 65,535 and 4,465.
        EXPECT_EQ(65535u, r[0].count);
        EXPECT_EQ(70000u - 65535u, r[1].count);
        EXPECT_EQ(chg, applied(diff(src, chg), src));
    }
    {
        SCOPED_TRACE("70,000 differing bytes without runs: plain records of at most 65,535");
        Bytes chg = src;
        for (size_t k = 5000; k < 75000; k++)
            chg[k] = (uint8_t)~src[k];
        const auto r = records_of(diff(src, chg));
        ASSERT_EQ(2u, r.size());
        EXPECT_EQ(65535u, r[0].length);
        EXPECT_EQ(chg, applied(diff(src, chg), src));
    }
    {
        SCOPED_TRACE("a plain record ends before a run of 14");
        Bytes chg = src;
        for (size_t k = 100; k < 110; k++)
            chg[k] = (uint8_t)~src[k];
        std::fill(chg.begin() + 110, chg.begin() + 124, 0xFE);
        const auto r = records_of(diff(src, chg));
        // The ten inverted bytes stay a plain record and the 14 equal ones get a run record,
        // though the two stretches touch.
        ASSERT_EQ(2u, r.size());
        EXPECT_EQ(10u, r[0].length);
        EXPECT_EQ(14u, r[1].count);
        EXPECT_EQ(chg, applied(diff(src, chg), src));
    }
}

TEST(Ips, NoRecordStartsAtTheEofOffset)
{
    // These three bytes spell "EOF". A record with this offset, 4,542,278, would look like the end
    // mark to a reader, which would drop it and all that follows.
    const size_t eof_offset = 0x454F46;
    Bytes src(eof_offset + 100, 0x00);
    for (int pattern = 0; pattern < 3; pattern++) {
        SCOPED_TRACE(pattern);
        Bytes chg = src;
        if (pattern == 0)
            chg[eof_offset] = 1; // a single byte
        if (pattern == 1)
            std::fill(chg.begin() + eof_offset, chg.begin() + eof_offset + 20, 7); // a run
        if (pattern == 2)
            std::fill(chg.begin() + eof_offset - 65535, chg.begin() + eof_offset + 10, 7); // a run split there
        const Bytes p = diff(src, chg);
        for (const Record &r : records_of(p)) {
            EXPECT_NE(eof_offset, r.offset);
        }
        EXPECT_EQ(chg, applied(p, src));
    }
}

TEST(Ips, ExportThenImportRebuildsTheLiveSides)
{
    LoadedDisk disk;
    // A byte of the disk-info block changed with its CRC, as a disk write
    // leaves it.
    Bytes side = live_side(0);
    // In the live stream 3,537 bytes and one more come before the first block, which is 56 bytes
    // long and followed by its two CRC bytes.
    const size_t block = 3537 + 1;
    side[block + 40] ^= 0x5C;
    // The image file has no block CRCs, so the streams built from it get computed ones. With the
    // old CRC left in place, the live side could not match its rebuilt stream at the end.
    const uint16_t crc = cyc_fds_block_crc(side.data() + block, 56);
    side[block + 56] = (uint8_t)crc;
    side[block + 57] = (uint8_t)(crc >> 8);
    ASSERT_EQ(1, cyc_fds_side_replace(0, side.data(), (uint32_t)side.size()));
    size_t size = 0;
    // Starts at 1, so the 0 expected below must come from the call.
    int cut = 1;
    uint8_t *raw = cyc_fds_raw_image_rebuild(&disk.layout, &size, &cut);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(0, cut);
    ASSERT_EQ(disk.image.size(), size);
    // The rebuilt image is in a buffer that the caller must free; copying it first lets the rest
    // of the test use it.
    const Bytes rebuilt(raw, raw + size);
    free(raw);
    const Bytes patch = diff(disk.image, rebuilt);
    const Bytes patched = applied(patch, disk.image);
    // The patched image builds the same streams as the live disk.
    CycFdsImageLayout l;
    ASSERT_TRUE(cyc_fds_image_classify(patched.data(), patched.size(), 0, &l));
    for (uint32_t s = 0; s < l.side_count; s++) {
        const uint32_t n = cyc_fds_side_stream_from_image(&l, s, 0, 0, nullptr, 0);
        Bytes stream(n);
        cyc_fds_side_stream_from_image(&l, s, 0, 0, stream.data(), n);
        EXPECT_EQ(live_side(s), stream) << s;
    }
    // An untouched disk exports an empty patch.
    LoadedDisk fresh;
    raw = cyc_fds_raw_image_rebuild(&fresh.layout, &size, &cut);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(0, memcmp(raw, fresh.image.data(), size));
    free(raw);
}

// ---------------------------------------------------------------------------
// The FDSM section

Bytes media_section()
{
    const size_t n = cyc_fds_media_state_save(nullptr, 0);
    Bytes b(n);
    EXPECT_EQ(n, cyc_fds_media_state_save(b.data(), n));
    return b;
}

// The section with its generation field cleared: a load raises it.
Bytes without_generation(Bytes b)
{
    // The generation is the eight bytes from offset 48. It differs after each load, so two
    // sections are compared with it set to zero.
    std::fill(b.begin() + 48, b.begin() + 56, 0);
    return b;
}

TEST(FdsMedia, RoundTripRaisesTheGeneration)
{
    LoadedDisk disk;
    change_side(0, 4000, 4, 0x31);
    cyc_fds_eject();
    // Side 1 is put in because a fresh load would not show whether the current side was restored
    // if the saved one were the default.
    ASSERT_EQ(1, cyc_fds_insert_side(1));
    const Bytes saved = media_section();
    const Bytes side0 = live_side(0);
    const uint64_t hash = cyc_fds_disk.content_hash;

    LoadedDisk fresh;
    // With a last argument of 0 the section is only checked; 1 also applies it.
    EXPECT_EQ(1, cyc_fds_media_state_load(saved.data(), saved.size(), 0));
    EXPECT_NE(side0, live_side(0)); // checking changes nothing
    const uint64_t generation = cyc_fds_disk_generation();
    ASSERT_EQ(1, cyc_fds_media_state_load(saved.data(), saved.size(), 1));
    EXPECT_EQ(side0, live_side(0));
    EXPECT_EQ(1, cyc_fds_current_side());
    EXPECT_EQ(hash, cyc_fds_disk.content_hash);
    // The count goes up by one from the running value and does not take the saved one, so code
    // that compares generations sees the restored disk as changed.
    EXPECT_EQ(generation + 1, cyc_fds_disk_generation());
    EXPECT_EQ(without_generation(saved), without_generation(media_section()));
}

TEST(FdsMedia, RefusalsTable)
{
    LoadedDisk disk;
    const Bytes good = media_section();
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
        uint8_t protect;
        FdsTestImage image;
    };
    // Offset of side 1's record, after the 96-byte header, side 0's 12-byte record header and its
    // stream.
    const size_t side1 = 96 + 12 + live_side(0).size();
    // The first two rows leave the section whole and change the disk it is loaded into. In the row
    // with live length 0 the payload is cut off too, so the section's size agrees with the length
    // and the zero itself must be refused.
    const std::vector<Case> cases = {
        {"other image", [](Bytes &) {}, 0, two_side_image(7)},
        {"write_protect changed", [](Bytes &) {}, 1, two_side_image()},
        {"trailing bytes", [](Bytes &b) { b.push_back(0); }, 0, two_side_image()},
        {"live length 0", [side1](Bytes &b) { put32(b, side1 + 8, 0), b.resize(side1 + 12); }, 0, two_side_image()},
        {"truncated", [](Bytes &b) { b.resize(b.size() - 1); }, 0, two_side_image()},
        {"current side past the count", [](Bytes &b) { put32(b, 24, 2); }, 0, two_side_image()},
        {"side count", [](Bytes &b) { put32(b, 20, 3); }, 0, two_side_image()},
        {"untouched CRC", [](Bytes &b) { b[96 + 4] ^= 1; }, 0, two_side_image()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadedDisk target(c.image, c.protect);
        Bytes b = good;
        c.damage(b);
        // Checking and applying must refuse alike, so a caller that checks first can rely on the
        // answer.
        EXPECT_EQ(0, cyc_fds_media_state_load(b.data(), b.size(), 0));
        EXPECT_EQ(0, cyc_fds_media_state_load(b.data(), b.size(), 1));
    }
    // The undamaged section still loads into the same image, so the refusals above come from the
    // damage and not from the section.
    LoadedDisk same;
    EXPECT_EQ(1, cyc_fds_media_state_load(good.data(), good.size(), 0));
}

TEST(FdsMedia, AllocationFailureLeavesTheDiskUnchanged)
{
    LoadedDisk disk;
    // Both sides get other lengths, so both need new buffers.
    for (uint32_t s = 0; s < 2; s++) {
        Bytes longer = live_side(s);
        longer.resize(longer.size() + 10, 0x66);
        ASSERT_EQ(1, cyc_fds_side_replace(s, longer.data(), (uint32_t)longer.size()));
    }
    const Bytes saved = media_section();
    for (int fail = 1; fail <= 3; fail++) {
        SCOPED_TRACE(fail);
        LoadedDisk fresh;
        const Bytes before[2] = {live_side(0), live_side(1)};
        const uint64_t generation = cyc_fds_disk_generation();
        // Makes the allocation with this number fail. The 0 expected afterwards shows that the
        // load got as far as that allocation, so each of the three rounds tests a different one.
        cyc_fds_media_alloc_fail = fail;
        EXPECT_EQ(0, cyc_fds_media_state_load(saved.data(), saved.size(), 1));
        EXPECT_EQ(before[0], live_side(0));
        EXPECT_EQ(before[1], live_side(1));
        // A load that fails partway must not leave one side new and the other old, nor raise the
        // generation for a change that did not happen.
        EXPECT_EQ(generation, cyc_fds_disk_generation());
        EXPECT_EQ(0, cyc_fds_media_alloc_fail);
    }
    LoadedDisk fresh;
    EXPECT_EQ(1, cyc_fds_media_state_load(saved.data(), saved.size(), 1));
    EXPECT_EQ(without_generation(saved), without_generation(media_section()));
}

} // namespace
