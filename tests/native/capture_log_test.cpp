// The capture log: which interpreted RAM instructions are recorded, the
// instruction variants and page images of self-modifying code, volatile
// bytes under compiled views, the merge of an older file and the text form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../runner/temp_dir.h"
#include "native_harness.h"

namespace
{

// Notes RAM instructions by hand, writes the capture log to a temporary file and compares its
// text. A log holds instruction variants with their bytes, code blocks with a hash and memory
// image, and stores that changed bytes under a compiled view. Writing also merges what the file
// already contains, so one test writes twice and another plants an old file first. The log's state
// is global; the fixture clears and enables it before each use and clears it again afterwards.
// This header is compared literally, and the tests then look only at the records after it.
const char k_header[] =
    "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
    "# Written by prog --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
    "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE COUNT\n";

// Starts each test with a booted machine, an empty log that is switched on, and RAM full of NOPs,
// so bytes a test did not place show up as EA in the images. The path member must stay below dir,
// because members are initialised in that order and the path is built from the directory.
struct Capture {
    TempDir dir;
    std::string path = dir / "capture.txt";
    Capture()
    {
        nh::boot();
        cyc_capture_clear();
        cyc_capture_enable();
        for (int i = 0; i < 0x800; i++)
            cyc_hw.ram[i] = 0xEA; // NOP
    }
    ~Capture()
    {
        cyc_capture_clear();
    }
    // The log without its header; the data lines shortened to 12 digits.
    std::string write()
    {
        long n = cyc_capture_write_log(path.c_str(), "prog");
        EXPECT_GE(n, 0);
        std::string text = slurp(path);
        EXPECT_EQ(0u, text.find(k_header));
        // Skips the header without its terminating null. If the header is missing the whole text
        // is kept, so the failing comparison shows what was written.
        std::istringstream in(text.substr(text.find(k_header) == 0 ? sizeof k_header - 1 : 0));
        std::string out, line;
        while (std::getline(in, line)) {
            if (!line.compare(0, 5, "data ")) {
                // Five characters of "data " and two hex digits for each of 1026 bytes make 2057.
                EXPECT_EQ(5u + 2052u, line.size());
                // Keeps "data " and 12 digits, which are the first six bytes of the image.
                line = line.substr(0, 17);
            }
            out += line + "\n";
        }
        return out;
    }
};

// The mask wraps addresses into the 2 KB of RAM, so a mirror such as $0B00 lands on $0300.
void put(uint16_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        cyc_hw.ram[at++ & 0x7FF] = b;
}

std::string hex(uint16_t from, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", cyc_hw.ram[(from + i) & 0x7FF]);
        s += b;
    }
    return s;
}

// FNV-1a worked out separately from the logger: xor the byte in, then multiply. The multiplication
// is meant to wrap at 32 bits.
uint32_t fnv(uint16_t from, size_t n)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ cyc_hw.ram[(from + i) & 0x7FF]) * 0x01000193u;
    return h;
}

TEST(CaptureLog, StackPageAndMirrorsCountButAreNotCaptured)
{
    Capture c;
    // These totals are not assumed to start at zero, so the test compares the increase.
    uint64_t insns = cyc_stat_interp_ram_insns;
    uint64_t events = cyc_event_ring_kind_total(CYC_EV_RAM_INTERP);
    cyc_capture_note_insn(0x0150);
    // $0850 mirrors $0050. It raises the counters like the stack address above, yet leaves no
    // record.
    cyc_capture_note_insn(0x0850);
    EXPECT_EQ(insns + 2, cyc_stat_interp_ram_insns);
    EXPECT_EQ(events + 2, cyc_event_ring_kind_total(CYC_EV_RAM_INTERP));
    EXPECT_EQ("", c.write()) << "the header alone";
    EXPECT_EQ(k_header, slurp(c.path));
}

TEST(CaptureLog, RepeatedCodeCountsOnceWithItsImage)
{
    Capture c;
    put(0x0300, {0xA9, 0x01, 0x8D, 0x00, 0x02, 0x60}); // LDA #1; STA $0200; RTS
    for (int run = 0; run < 2; run++)
        for (uint16_t pc : {0x0300, 0x0302, 0x0305})
            cyc_capture_note_insn(pc);
    char code[80];
    // Code at $0300 belongs to the 1 KB block that starts at $0000. Two runs through three
    // instructions make the count 6. The hash covers 1026 bytes, two past the block, enough for
    // the operands of an instruction that begins on its last byte.
    snprintf(code, sizeof code, "code 0000 %08X 6 0300,0302,0305\n", fnv(0, 1026));
    EXPECT_EQ("insn 0300 A901 2\ninsn 0302 8D0002 2\ninsn 0305 60 2\n" + std::string(code) + "data " + hex(0, 6) + "\n",
              c.write());
    // Read from the file itself, because write() cuts the data lines short.
    std::string text = slurp(c.path);
    EXPECT_NE(std::string::npos, text.find("data " + hex(0, 1026) + "\n")) << "the image runs on to $0401";
}

TEST(CaptureLog, SelfModifiedOperandGivesTwoVariantsAndOneImage)
{
    Capture c;
    put(0x0300, {0xA9, 0x01, 0x60});
    cyc_capture_note_insn(0x0300);
    cyc_capture_note_insn(0x0302);
    // Changes only the operand of the LDA. The instruction gets a second variant, while its
    // address stays a single entry in the block's list.
    put(0x0301, {0x02});
    cyc_capture_note_insn(0x0300);
    std::string log = c.write();
    EXPECT_NE(std::string::npos, log.find("insn 0300 A901 1\ninsn 0300 A902 1\ninsn 0302 60 1\n")) << log;
    // Three instructions were noted in total, but only two different addresses.
    EXPECT_NE(std::string::npos, log.find(" 3 0300,0302\ndata ")) << log;
    EXPECT_EQ(log.find("code "), log.rfind("code ")) << "one code block: " << log;
}

TEST(CaptureLog, WritingTwiceDoublesEveryCount)
{
    Capture c;
    put(0x0400, {0x60});
    cyc_capture_note_insn(0x0400);
    cyc_capture_note_volatile(0x0301, 0x07, 0xCAFE0300, 1);
    std::string first = c.write();
    // The second write adds the file's counts to those still in memory: 1 + 1 = 2 for each record.
    // The hash is lifted from the first log: "code 0400 " is 10 characters long and the hash is
    // the 8 digits after it.
    EXPECT_EQ(c.write(), "insn 0400 60 2\ncode 0400 " + first.substr(first.find("code 0400 ") + 10, 8) +
                             " 2 0400\ndata 60EAEAEAEAEA\nvolatile 0301 07 CAFE0300 2\n")
        << first;
}

TEST(CaptureLog, MergeTakesWellFormedRecordsAndDropsTheRest)
{
    std::string data(2052, '0');
    // Two digits per byte put address $0300 at digit 0x600. The bytes are LDA #1 and, at $0302, a
    // NOP, so both listed addresses hold code. $0500 in the same list lies outside the block and
    // is dropped.
    data.replace(0x300 * 2, 6, "A901EA");
    struct Case {
        const char *name;
        std::string old_file;
        std::string expected;
    } cases[] = {
        {"one-byte variant", "insn 0300 A9 5\n", "insn 0300 A9 5\n"},
        {"odd digit ignored, either case", "insn 300 a9f 5\n", "insn 0300 A9 5\n"},
        {"not hex", "insn 0300 G9 5\n", ""},
        {"too long", "insn 0300 A9010203 5\n", ""},
        {"mirror has no slot", "insn 0B00 A9 5\n", ""},
        {"stack page accepted", "insn 0150 60 1\n", "insn 0150 60 1\n"},
        {"code block", "code 0000 0 4 0300,0302,0500\ndata " + data + "\n",
         "code 0000 * 4 0300,0302\ndata 000000000000\n"},
        {"not a page start", "code 0310 0 4 0310\ndata " + data + "\n", ""},
        {"empty list", "code 0000 0 4 \ndata " + data + "\n", ""},
        {"short data", "code 0000 0 4 0300\ndata " + data.substr(2) + "\n", ""},
        {"no data line", "code 0000 0 4 0300\ninsn 0302 EA 1\n", "insn 0302 EA 1\n"},
        {"volatile", "volatile 0301 07 CAFE0300 3\n", "volatile 0301 07 CAFE0300 3\n"},
        {"volatile value too big", "volatile 0301 107 CAFE0300 3\n", ""},
        {"comments and CR", "# old\r\n\r\ninsn 0300 A9 1\r\n", "insn 0300 A9 1\n"},
    };
    for (const Case &k : cases) {
        // A new fixture for each case, so records merged from one old file cannot show up in the
        // next.
        Capture c;
        spit(c.path, k.old_file);
        std::string got = c.write();
        // The old files give the hash as 0 and the log prints eight digits in its place; they are
        // masked because this test does not check them.
        if (size_t star = k.expected.find('*'); star != std::string::npos)
            got.replace(star, 8, "*");
        EXPECT_EQ(k.expected, got) << k.name;
    }
}

TEST(CaptureLog, StoresUnderAViewRecordValuesNoViewExpects)
{
    static const uint16_t entry = 0x0300;
    // Start and length: $0300-$0302 are watched, so the store to $0303 below is the first one
    // outside.
    static const CycRamViewRange range = {0x0300, 3};
    static const uint8_t bytes[] = {0xA9, 0x01, 0x60};
    static const CycRamView view = {[] {}, &entry, &range, bytes, 1, 1, 1, 0xCAFE0300};
    static const CycRamView *const table[] = {&view};
    Capture c;
    // RAM has to hold the view's own bytes first, so that the stores below are what makes it
    // differ.
    put(0x0300, {0xA9, 0x01, 0x60});
    cyc_ramview_use_table(1, table);
    cyc_ramview_reset();
    // The view expects 01 at $0301. Storing 07 there is recorded, storing 01 is not, and the
    // second 07 raises the same record to 2.
    cyc_cpu_write_data(0x0301, 0x07, 0);
    cyc_cpu_write_data(0x0301, 0x01, 0); // the expected byte again
    cyc_cpu_write_data(0x0301, 0x07, 0);
    cyc_cpu_write_data(0x0303, 0x07, 0); // not watched
    // Takes the test's view out again, or later stores in other tests would still be checked
    // against it.
    cyc_ramview_use_table(0, nullptr);
    cyc_ramview_reset();
    EXPECT_EQ("volatile 0301 07 CAFE0300 2\n", c.write());
}

TEST(CaptureLog, ReadLineDropsCarriageReturnsAndGrows)
{
    TempDir dir;
    std::string longline(1000, 'x');
    spit(dir / "f", "a\r\n\n" + longline + "\nlast");
    FILE *f = fopen((dir / "f").c_str(), "r");
    ASSERT_TRUE(f);
    // An empty line comes back as an empty string, not as null, and a last line without a newline
    // is still returned. Null is left to mean the end of the file.
    const std::string want[] = {"a", "", longline, "last"};
    for (const std::string &w : want) {
        char *line = cyc_capture_read_line(f);
        ASSERT_TRUE(line);
        EXPECT_EQ(w, line);
        // The caller owns each returned line and must release it with free.
        free(line);
    }
    EXPECT_EQ(nullptr, cyc_capture_read_line(f));
    fclose(f);
}

TEST(CaptureLog, OffOrUnwritableGivesMinusOne)
{
    TempDir dir;
    // Clearing also leaves the log switched off, which is what makes the first write return -1.
    cyc_capture_clear();
    EXPECT_EQ(-1, cyc_capture_write_log((dir / "c.txt").c_str(), nullptr));
    cyc_capture_enable();
    EXPECT_EQ(-1, cyc_capture_write_log((dir / "missing/c.txt").c_str(), nullptr));
    // With nothing recorded the result is 0 and not an error, and the file is still written with
    // its header. A null program name is replaced by cyc_interp there.
    EXPECT_EQ(0, cyc_capture_write_log((dir / "c.txt").c_str(), nullptr));
    EXPECT_NE(std::string::npos, slurp(dir / "c.txt").find("# Written by cyc_interp --capture-log"));
    cyc_capture_clear();
}

} // namespace
