// The replay writer's ring and thread: limits of a put, records that wrap at
// the ring's end, a full ring, draining at stop and the open record's size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../runner/temp_dir.h"
#include "cyc_replay.h"

namespace
{

// Puts records into the replay ring, lets the writer thread turn them into files, and checks the
// files and the ring's error state. A test may queue records before the writer starts, which makes
// the outcome independent of timing, or while it runs, waiting for the ring to drain where space
// matters. Stopping comes before the files are read, because the writer works through what is
// queued first. The first error sticks and later puts are refused, so each failure case needs a
// fresh ring. Where a test has a temporary folder, it is declared before the ring, so the ring is
// freed first.
struct Ring {
    CycReplayRing *ring = cyc_replay_ring_create();
    ~Ring()
    {
        cyc_replay_ring_free(ring);
    }
};

// A file that cannot be opened reads as an empty string, so tests for a missing file ask the file
// system instead.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lays out an open record: segment path at 0, settings path at one path field, and the header text
// at three. The third field stays zero here. The vector starts zero-filled, so a shorter string is
// followed by zeros. Nothing checks the lengths, so each string must fit its field.
std::vector<uint8_t> open_payload(const std::string &segment, const std::string &config, const std::string &header)
{
    std::vector<uint8_t> p(CYC_REPLAY_OPEN_PAYLOAD, 0);
    memcpy(p.data(), segment.data(), segment.size());
    memcpy(p.data() + CYC_REPLAY_PATH_FIELD, config.data(), config.size());
    memcpy(p.data() + 3 * CYC_REPLAY_PATH_FIELD, header.data(), header.size());
    return p;
}

// Repeats every 26 bytes and runs through all letters, as 7 and 26 share no factor. Seed 1 gives
// "bip..." and seed 2 "cjq...", so lost bytes or pieces in the wrong order show up in a comparison
// unless the shift is a multiple of 26.
std::string pattern(size_t n, uint8_t seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = (char)('a' + (i * 7 + seed) % 26);
    return s;
}

// Waits at least 5000 sleeps of a millisecond before giving up, and reports nothing when it does;
// the caller's next check has to notice. An error ends the wait early, because a writer that has
// stopped takes nothing more out.
void wait_drained(CycReplayRing *ring)
{
    for (int i = 0; i < 5000 && cyc_replay_ring_queued(ring) && !cyc_replay_ring_error(ring); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool append(CycReplayRing *ring, const std::string &s)
{
    return cyc_replay_ring_put(ring, CYC_REPLAY_REC_APPEND, s.data(), (uint32_t)s.size());
}

} // namespace

TEST(ReplayRing, LargestPayloadIsAcceptedOneMoreIsInvalid)
{
    const uint32_t largest = CYC_REPLAY_RECORD_MAX - CYC_REPLAY_RECORD_HEAD;
    // Pins the limit as a plain number, so a change to the record constants is noticed here.
    ASSERT_EQ(largest, 8388599u);
    std::vector<uint8_t> bytes(largest + 1, 0x5A);
    Ring a;
    EXPECT_TRUE(cyc_replay_ring_put(a.ring, CYC_REPLAY_REC_APPEND, bytes.data(), largest));
    EXPECT_EQ(cyc_replay_ring_error(a.ring), CYC_REPLAY_ERR_NONE);
    Ring b;
    EXPECT_FALSE(cyc_replay_ring_put(b.ring, CYC_REPLAY_REC_APPEND, bytes.data(), largest + 1));
    EXPECT_EQ(cyc_replay_ring_error(b.ring), CYC_REPLAY_ERR_INVALID);
    // An empty close record would be valid by itself; it is refused because the ring already has
    // an error.
    EXPECT_FALSE(cyc_replay_ring_put(b.ring, CYC_REPLAY_REC_CLOSE, nullptr, 0));
}

TEST(ReplayRing, FullRingSetsErrorOneAndRefusesLaterPuts)
{
    // No writer runs: nothing is taken out.
    const uint32_t largest = CYC_REPLAY_RECORD_MAX - CYC_REPLAY_RECORD_HEAD;
    std::vector<uint8_t> bytes(largest, 1);
    Ring r;
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_APPEND, bytes.data(), largest));
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_APPEND, bytes.data(), largest));
    // One byte of the ring is left, and it always stays free.
    EXPECT_EQ(cyc_replay_ring_queued(r.ring), CYC_REPLAY_RING_SIZE - 2);
    // Even a record without payload needs its head, which is larger than the one byte still
    // usable.
    EXPECT_FALSE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_CLOSE, nullptr, 0));
    EXPECT_EQ(cyc_replay_ring_error(r.ring), CYC_REPLAY_ERR_FULL);
    // The first error sticks; nothing is accepted any more.
    EXPECT_FALSE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_APPEND, bytes.data(), largest + 1));
    // On a fresh ring the oversized put gives INVALID, as the test above shows; here the earlier
    // FULL must not be replaced.
    EXPECT_EQ(cyc_replay_ring_error(r.ring), CYC_REPLAY_ERR_FULL);
    EXPECT_STREQ(cyc_replay_error_text(cyc_replay_ring_error(r.ring)),
                 "the replay disk writer fell behind (bounded queue full)");
    // The refused close record must not count towards the peak.
    EXPECT_EQ(cyc_replay_ring_peak(r.ring), CYC_REPLAY_RING_SIZE - 2);
}

// Records placed so that the head, or the payload, of the last one is split
// by the ring's end; the file must hold every byte in order.
TEST(ReplayRing, RecordsWrappingAtTheRingsEndArriveWhole)
{
    struct Case {
        const char *name;
        uint32_t split; // bytes of the last record before the ring's end
    } cases[] = {{"head split", 4}, {"payload split", CYC_REPLAY_RECORD_HEAD + 3}, {"head at end", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string segment = dir / "s.cycreplay";
        const std::string header = "CYCREPLAY 2\nBEGIN\n";
        Ring r;
        ASSERT_TRUE(cyc_replay_ring_start(r.ring));
        const std::vector<uint8_t> open = open_payload(segment, "", header);
        ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_OPEN, open.data(), (uint32_t)open.size()));
        // Ring position after the open record, counted from the start of a new ring.
        uint32_t at = CYC_REPLAY_RECORD_HEAD + CYC_REPLAY_OPEN_PAYLOAD;
        const uint32_t largest = CYC_REPLAY_RECORD_MAX - CYC_REPLAY_RECORD_HEAD;
        const std::string a = pattern(largest, 1);
        // Sized so that the open record, a and b, with their heads, end exactly c.split bytes
        // before the ring's end, where the last record then begins. With a split of 4, four bytes
        // of its head lie before the end and the rest wraps. With the head size plus 3, the whole
        // head and 3 payload bytes lie before it and 37 wrap.
        const std::string b = pattern(CYC_REPLAY_RING_SIZE - c.split - at - 2 * CYC_REPLAY_RECORD_HEAD - largest, 2);
        const std::string last = pattern(40, 3);
        // Each put waits for an empty ring, because the open record, a and b together nearly fill
        // it and the last record would not fit behind them.
        wait_drained(r.ring);
        ASSERT_TRUE(append(r.ring, a));
        wait_drained(r.ring);
        ASSERT_TRUE(append(r.ring, b));
        wait_drained(r.ring);
        ASSERT_TRUE(append(r.ring, last));
        ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_CLOSE, nullptr, 0));
        cyc_replay_ring_stop(r.ring);
        EXPECT_EQ(cyc_replay_ring_error(r.ring), CYC_REPLAY_ERR_NONE);
        const std::string got = read_file(segment);
        ASSERT_EQ(got.size(), header.size() + a.size() + b.size() + last.size());
        // A plain comparison keeps a mismatch from printing two strings of about 16 million
        // characters.
        EXPECT_TRUE(got == header + a + b + last);
    }
}

TEST(ReplayRing, StopDrainsEveryQueuedRecord)
{
    TempDir dir;
    const std::string segment = dir / "s.cycreplay";
    const std::string config = dir / "config.ini";
    std::ofstream(config) << "[Video]\nWindowScale=3\n";
    std::ofstream(dir / "old.cycreplay") << "old";
    Ring r;
    const std::vector<uint8_t> open = open_payload(segment, config, "CYCREPLAY 2\nBEGIN\n");
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_OPEN, open.data(), (uint32_t)open.size()));
    // A checkpoint record is a zero-padded path field naming the segment, followed directly by the
    // state image. The writer stores the image next to the segment with ".state" added.
    std::vector<uint8_t> checkpoint(CYC_REPLAY_PATH_FIELD, 0);
    memcpy(checkpoint.data(), segment.data(), segment.size());
    const std::string image = pattern(400000, 4);
    checkpoint.insert(checkpoint.end(), image.begin(), image.end());
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_CHECKPOINT, checkpoint.data(), (uint32_t)checkpoint.size()));
    std::string lines;
    // All records together come to about half a megabyte, far below the ring's size, so they fit
    // although no writer is running yet.
    for (int f = 0; f < 2000; f++) {
        const std::string line = "I " + std::to_string(f) + " 00 00 00 00 00 00 00 00\n";
        lines += line;
        ASSERT_TRUE(append(r.ring, line));
    }
    const std::string gone = dir / "old.cycreplay", missing = dir / "never-made";
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_REMOVE, gone.data(), (uint32_t)gone.size()));
    // Removing a file that does not exist must not count as a failure, or the error check below
    // would not find NONE.
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_REMOVE, missing.data(), (uint32_t)missing.size()));
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_CLOSE, nullptr, 0));
    // Started and stopped at once: the stop is acted on only when the ring
    // is empty.
    ASSERT_TRUE(cyc_replay_ring_start(r.ring));
    cyc_replay_ring_stop(r.ring);
    EXPECT_EQ(cyc_replay_ring_error(r.ring), CYC_REPLAY_ERR_NONE);
    EXPECT_EQ(read_file(segment), "CYCREPLAY 2\nBEGIN\n" + lines);
    EXPECT_TRUE(read_file(segment + ".state") == image);
    EXPECT_EQ(read_file(segment + ".config.ini"), "[Video]\nWindowScale=3\n");
    EXPECT_FALSE(std::filesystem::exists(gone));
    // No temporary state file may be left once the checkpoint is complete.
    EXPECT_FALSE(std::filesystem::exists(segment + ".state.tmp"));
    // The open record's third path field was left zero, so no such copy is made.
    EXPECT_FALSE(std::filesystem::exists(segment + ".mods.toml"));
}

// The open record's payload is exactly 9,984 bytes; a segment file is made
// only where none exists; each failure names its record kind, file and cause.
TEST(ReplayRing, WriterFailuresNameTheRecordAndFile)
{
    TempDir dir;
    const std::string segment = dir / "s.cycreplay";
    std::ofstream(dir / "taken.cycreplay") << "someone else's";
    struct Case {
        const char *name;
        uint32_t kind;
        std::vector<uint8_t> payload;
        // Expected file and cause of the failure; the path is empty where the fault lies in the
        // record itself rather than in a file.
        std::string path, reason;
    } cases[] = {
        {"short open record", CYC_REPLAY_REC_OPEN, std::vector<uint8_t>(CYC_REPLAY_OPEN_PAYLOAD - 1, 0), "",
         "an open record of the wrong length"},
        {"long open record", CYC_REPLAY_REC_OPEN, std::vector<uint8_t>(CYC_REPLAY_OPEN_PAYLOAD + 1, 0), "",
         "an open record of the wrong length"},
        {"existing segment file", CYC_REPLAY_REC_OPEN, open_payload(dir / "taken.cycreplay", "", "X\n"),
         dir / "taken.cycreplay", "File exists"},
        {"folder missing", CYC_REPLAY_REC_OPEN, open_payload(dir / "no/s.cycreplay", "", "X\n"), dir / "no/s.cycreplay",
         "no such file"},
        {"settings file unreadable", CYC_REPLAY_REC_OPEN, open_payload(dir / "s2.cycreplay", dir.path, "X\n"),
         dir.path, "a folder"},
        {"append without a segment", CYC_REPLAY_REC_APPEND, std::vector<uint8_t>(3, 'x'), "",
         "no segment file is open"},
        {"unknown kind", 9, {}, "", "a record of an unknown kind"},
        {"remove path too long", CYC_REPLAY_REC_REMOVE, std::vector<uint8_t>(CYC_REPLAY_REMOVE_PATH_MAX, 'x'), "",
         "a path of 1,400 bytes or more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ring r;
        ASSERT_TRUE(cyc_replay_ring_put(r.ring, c.kind, c.payload.data(), (uint32_t)c.payload.size()));
        // Both puts come before the start, since a writer that had already failed on the first
        // record would make this one be refused.
        ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_CLOSE, nullptr, 0));
        ASSERT_TRUE(cyc_replay_ring_start(r.ring));
        cyc_replay_ring_stop(r.ring);
        ASSERT_EQ(cyc_replay_ring_error(r.ring), CYC_REPLAY_ERR_WRITE);
        // No record here has kind 99, so an output that was never filled in cannot pass the check.
        uint32_t kind = 99;
        const char *path = nullptr, *reason = nullptr;
        ASSERT_TRUE(cyc_replay_ring_failure(r.ring, &kind, &path, &reason));
        // The failure belongs to the first bad record, not to the close record queued behind it.
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(std::string(path), c.path);
        EXPECT_EQ(std::string(reason), c.reason);
    }
    // The refused open must leave the existing file as it was.
    EXPECT_EQ(read_file(dir / "taken.cycreplay"), "someone else's");

    // The exact size opens the segment.
    Ring ok;
    const std::vector<uint8_t> open = open_payload(segment, "", "CYCREPLAY 2\n");
    ASSERT_EQ(open.size(), 9984u);
    ASSERT_TRUE(cyc_replay_ring_put(ok.ring, CYC_REPLAY_REC_OPEN, open.data(), (uint32_t)open.size()));
    ASSERT_TRUE(cyc_replay_ring_start(ok.ring));
    cyc_replay_ring_stop(ok.ring);
    EXPECT_EQ(cyc_replay_ring_error(ok.ring), CYC_REPLAY_ERR_NONE);
    EXPECT_EQ(read_file(segment), "CYCREPLAY 2\n");
}

TEST(ReplayRing, InjectedWriteFailureMidSegmentStopsTheWriter)
{
    TempDir dir;
    const std::string segment = dir / "s.cycreplay";
    Ring r;
    // Makes the third append fail. It is set before the writer thread starts, so the thread sees
    // it from its first record.
    cyc_replay_test_fail_append = 3;
    ASSERT_TRUE(cyc_replay_ring_start(r.ring));
    const std::vector<uint8_t> open = open_payload(segment, "", "H\n");
    ASSERT_TRUE(cyc_replay_ring_put(r.ring, CYC_REPLAY_REC_OPEN, open.data(), (uint32_t)open.size()));
    // These puts cannot be refused: the writer fails only on the third append, which must already
    // be in the ring by then.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(append(r.ring, "line\n"));
    // Once the writer stopped, puts are refused.
    for (int i = 0; i < 5000 && !cyc_replay_ring_error(r.ring); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If the wait above ran out without an error, this put would be accepted and the check would
    // fail.
    EXPECT_FALSE(append(r.ring, "late\n"));
    cyc_replay_ring_stop(r.ring);
    // The setting is global, so it is cleared for the tests that run afterwards, but only once the
    // writer has stopped.
    cyc_replay_test_fail_append = 0;
    const char *path = nullptr, *reason = nullptr;
    uint32_t kind = 0;
    ASSERT_TRUE(cyc_replay_ring_failure(r.ring, &kind, &path, &reason));
    EXPECT_EQ(kind, CYC_REPLAY_REC_APPEND);
    EXPECT_EQ(std::string(path), segment);
    EXPECT_STREQ(reason, "no space left on the device");
    // What came before the failure was written out when the file closed.
    EXPECT_EQ(read_file(segment), "H\nline\nline\n");
}

TEST(ReplayRing, CopyFile)
{
    TempDir dir;
    // 24,593 bytes, not a multiple of 8192, so a copy in blocks of that size ends with a partial
    // one.
    const std::string big = pattern(3 * 8192 + 17, 5);
    std::ofstream(dir / "src", std::ios::binary) << big;
    EXPECT_TRUE(cyc_replay_copy_file((dir / "src").c_str(), (dir / "dst").c_str()));
    EXPECT_TRUE(read_file(dir / "dst") == big);
    // A missing source is success with nothing written.
    EXPECT_TRUE(cyc_replay_copy_file((dir / "none").c_str(), (dir / "dst2").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "dst2"));
    // A folder as source, or an existing destination, fails, and says
    // which side failed.
    bool source_failed = false;
    EXPECT_FALSE(cyc_replay_copy_file(dir.path.c_str(), (dir / "dst3").c_str(), &source_failed));
    EXPECT_TRUE(source_failed);
    // The flag is still true from the call before, so the function must set it to false itself
    // when the destination is at fault.
    EXPECT_FALSE(cyc_replay_copy_file((dir / "src").c_str(), (dir / "dst").c_str(), &source_failed));
    EXPECT_FALSE(source_failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "dst3"));
    // The failed copy must not have emptied or changed the existing destination.
    EXPECT_TRUE(read_file(dir / "dst") == big);
}
