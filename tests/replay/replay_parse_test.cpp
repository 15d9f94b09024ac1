// The segment parser: a table of damaged and refused segments, and cuts and
// byte changes at every position of a good one, which must never crash it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "cyc_replay_tools.h"

namespace
{

const std::string header = "CYCREPLAY 2\nSEGMENT 3\nSESSION /tmp/game-replay-20260101-000000-7\nFIRST_FRAME 60\n"
                           "WHY segment length\nPROGRAM game prg=62798251 cart=32DA34E2\nREGION ntsc\nFDS 0\n"
                           "EXTRA_SCANLINES 0\nNATIVE 1\nPOLICY 00000000\nMODS 0\nVIDEO 0 256 0 0\n"
                           "OPTION --smooth on\nBEGIN\n";
// The hash line completes a frame and needs the input line before it, and pokes must come before
// the input line. Frame 61 below has no P or Z line, so those two may be left out.
const std::string frame60 = "P 60 0300 5A\nZ 60 12 200 1\nE 60 00000001 00000000 00000000 00000000\n"
                            "I 60 10 00 10 00 00 00 10 00\n"
                            "H 60 41EF972C51D684C3 266B8A7547FA8290 C01A 00 01 02 FF 06 1788000\n";
const std::string frame61 = "E 61 00000000 00000000 00000000 00000000\nI 61 00 00 00 00 00 00 00 00\n"
                            "H 61 F741D7FBDEEF2BF2 68836065986B062A C03A 00 00 00 FF 06 1817779\n";

// Passes the length with the data, so a zero byte from the random changes does not end the text
// early. The message is copied out only on request; the one test that asks for it expects a
// verdict other than OK in each case.
int parse(const std::string &text, CycReplaySegment *seg, std::string *message = nullptr)
{
    char buffer[300];
    const int rc = cyc_replay_parse_segment((const uint8_t *)text.data(), text.size(), seg, buffer, sizeof buffer);
    if (message)
        *message = buffer;
    return rc;
}

} // namespace

TEST(ReplayParse, GoodSegment)
{
    CycReplaySegment seg;
    ASSERT_EQ(parse(header + frame60 + frame61, &seg), CYC_REPLAY_PARSE_OK);
    EXPECT_EQ(seg.number, 3u);
    EXPECT_EQ(seg.first_frame, 60u);
    EXPECT_STREQ(seg.why, "segment length");
    EXPECT_STREQ(seg.program, "game");
    EXPECT_EQ(seg.prg_hash, 0x62798251u);
    EXPECT_FALSE(seg.cut);
    ASSERT_EQ(seg.frames.size(), 2u);
    const CycReplayFrame &f = seg.frames[0];
    EXPECT_EQ(f.poke_count, 1u);
    // Pokes lie in one list owned by the segment; a frame holds only the index of its first poke
    // and a count.
    EXPECT_EQ(seg.pokes[f.first_poke].address, 0x300);
    EXPECT_EQ(f.zapper_y, 200);
    EXPECT_EQ(f.extra[0], 1u);
    EXPECT_EQ(f.input[6], 0x10);
    EXPECT_EQ(f.memory_hash, 0x41EF972C51D684C3ull);
    EXPECT_EQ(f.pc, 0xC01A);
    EXPECT_EQ(f.y, 2);
    EXPECT_EQ(f.cycles, 1788000u);
    EXPECT_EQ(seg.frames[1].frame, 61u);
}

TEST(ReplayParse, CutSegmentsKeepTheirWholeFrames)
{
    struct Case {
        const char *name;
        std::string text;
        // Whole frames that must survive. The first text loses "7779" and the line end, leaving
        // "181", which still reads as a number, so only the missing line end shows that the hash
        // line is unfinished.
        size_t frames;
    } cases[] = {
        {"inside the last line", header + frame60 + frame61.substr(0, frame61.size() - 5), 1},
        {"a frame without its hash line", header + frame60 + "E 61 0 0 0 0\n", 1},
        {"inside the header", header.substr(0, 40), 0},
        {"after BEGIN", header, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CycReplaySegment seg;
        ASSERT_EQ(parse(c.text, &seg), CYC_REPLAY_PARSE_OK);
        EXPECT_EQ(seg.frames.size(), c.frames);
        // Only the text ending right after BEGIN is not cut: it has no frames, but nothing in it
        // was left half done. The second case also stops at a line end, yet it is cut because
        // frame 61 never got its hash line.
        EXPECT_EQ(seg.cut, c.frames == 0 && c.text == header ? 0 : 1);
    }
}

TEST(ReplayParse, DamagedAndRefusedSegments)
{
    struct Case {
        const char *name;
        // The range cases go just past a limit: hex 100 for a byte, hex 10000 for an address, 256
        // for the Zapper. Twenty nines exceed 18446744073709551615, the largest unsigned 64-bit
        // value.
        std::string text;
        int result;
        const char *message;
    } cases[] = {
        {"empty", "", CYC_REPLAY_PARSE_DAMAGED, "line 0: an empty file"},
        {"no tag", "CYCSTATE\n", CYC_REPLAY_PARSE_DAMAGED, "line 1: not a replay segment"},
        {"other format", "CYCREPLAY 3\n", CYC_REPLAY_PARSE_REFUSED, "a replay segment of format 3"},
        {"binary", header + "I 60 \x01\xff\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: bytes that are not text"},
        {"unknown header", "CYCREPLAY 2\nCOLOUR red\n", CYC_REPLAY_PARSE_DAMAGED, "line 2: an unknown header line"},
        {"bad first frame", "CYCREPLAY 2\nFIRST_FRAME -1\n", CYC_REPLAY_PARSE_DAMAGED, "line 2: a malformed FIRST"},
        {"header lacks lines", "CYCREPLAY 2\nFIRST_FRAME 0\nBEGIN\n", CYC_REPLAY_PARSE_DAMAGED, "line 3: the header"},
        {"wrong frame", header + "I 61 00 00 00 00 00 00 00 00\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: a frame number"},
        {"bad hex", header + "I 60 00 00 0G 00 00 00 00 00\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: a malformed input"},
        {"byte too big", header + "I 60 100 00 00 00 00 00 00 00\n", CYC_REPLAY_PARSE_DAMAGED,
         "line 16: a malformed input"},
        {"missing field", header + "I 60 00 00 00 00 00 00 00\n", CYC_REPLAY_PARSE_DAMAGED,
         "line 16: a malformed input"},
        {"double blank", header + "I 60  00 00 00 00 00 00 00 00\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: not a frame"},
        {"hash without input", header + "H 60 0 0 C01A 00 00 00 FF 06 1\n", CYC_REPLAY_PARSE_DAMAGED,
         "line 16: a hash line without"},
        {"poke after input", header + "I 60 00 00 00 00 00 00 00 00\nP 60 0300 01\n", CYC_REPLAY_PARSE_DAMAGED,
         "line 17: a poke line after"},
        {"poke address", header + "P 60 10000 01\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: a malformed poke"},
        {"zapper off range", header + "Z 60 256 0 0\n", CYC_REPLAY_PARSE_DAMAGED, "line 16: a malformed Zapper"},
        {"cycles overflow",
         header + "I 60 00 00 00 00 00 00 00 00\nH 60 0 0 C01A 00 00 00 FF 06 99999999999999999999\n",
         CYC_REPLAY_PARSE_DAMAGED, "line 17: a malformed hash"},
        {"disk line", header + "D 60 I 1\n" + frame60, CYC_REPLAY_PARSE_REFUSED, "disk-program segments"},
        {"disk program", std::string(header).replace(header.find("FDS 0"), 5, "FDS 1"), CYC_REPLAY_PARSE_REFUSED,
         "disk-program segments"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CycReplaySegment seg;
        std::string message;
        EXPECT_EQ(parse(c.text, &seg, &message), c.result);
        // A search back from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

// Every cut, and random byte changes, give a verdict and never a crash.
TEST(ReplayParse, FuzzedSegmentsNeverCrashTheParser)
{
    const std::string good = header + frame60 + frame61;
    // Shared by all rounds, so frames left over from an earlier parse would push the count above
    // two.
    CycReplaySegment seg;
    for (size_t n = 0; n <= good.size(); n++) {
        const int rc = parse(good.substr(0, n), &seg);
        // REFUSED is not accepted here, since no prefix of the good text names another format or a
        // disk program.
        ASSERT_TRUE(rc == CYC_REPLAY_PARSE_OK || rc == CYC_REPLAY_PARSE_DAMAGED) << n;
        if (rc == CYC_REPLAY_PARSE_OK) {
            EXPECT_LE(seg.frames.size(), 2u);
        }
    }
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; round++) {
        std::string text = good;
        const int changes = 1 + (int)(rng() % 4);
        for (int k = 0; k < changes; k++)
            text[rng() % text.size()] = (char)(rng() % 256);
        const int rc = parse(text, &seg);
        // Relies on OK being the lowest verdict value and REFUSED the highest. A changed byte can
        // hit the format number or the FDS value, so a refusal is valid here.
        ASSERT_TRUE(rc >= CYC_REPLAY_PARSE_OK && rc <= CYC_REPLAY_PARSE_REFUSED);
        if (rc == CYC_REPLAY_PARSE_OK) {
            EXPECT_LE(seg.frames.size(), 2u);
        }
    }
}
