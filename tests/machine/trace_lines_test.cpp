// Instruction and bus-cycle traces: the line of every cycle case, the words
// folded into the running hash, and the switch and file roles.
#include <gtest/gtest.h>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "test_text.h"

namespace
{

const uint64_t K = 0x9E3779B97F4A7C15ull;

TEST(TraceHash, MixStep)
{
    EXPECT_EQ(K, cyc_hash_mix(0, 0));
    EXPECT_EQ(1 ^ (2 + K + 64), cyc_hash_mix(1, 2));
    const uint64_t h = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_EQ(h ^ (5 + K + (h << 6) + (h >> 2)), cyc_hash_mix(h, 5));
}

// One instruction, then one cycle of every kind.
void run_sequence(uint8_t p)
{
    cyc_trace_insn(0x8000, 0x01, 0x02, 0x03, 0xFD, p);
    cyc_trace_bus_latch(0x8000, 0xA9, 0);
    cyc_trace_bus_latch(0x1234, 0x55, 1); // a second access in the cycle is not latched
    cyc_trace_bus_cycle(0, 0xA9);
    cyc_trace_bus_cycle(1, 0x77); // no access
    cyc_trace_bus_latch(0x0200, 0x10, 1);
    cyc_trace_bus_cycle(1, 0x10);
    cyc_trace_bus_latch(0x8005, 0x00, 0);
    cyc_trace_dma_mark(1); // CPU halted
    cyc_trace_bus_cycle(0, 0x33);
    cyc_trace_dma_mark(0); // DMA read, even on a last cycle: no " done"
    cyc_trace_bus_latch(0xC000, 0x42, 0);
    cyc_trace_bus_cycle(1, 0x42);
    cyc_trace_dma_mark(0); // DMA cycle without an access
    cyc_trace_bus_cycle(0, 0x99);
    cyc_trace_dma_mark(0);
    cyc_trace_bus_latch(0x2004, 0x11, 1);
    cyc_trace_bus_cycle(0, 0x11);
}

struct TraceTest : ::testing::Test {
    void SetUp() override
    {
        cyc_trace_reset();
        cyc_trace_on = 1;
    }
    void TearDown() override
    {
        cyc_trace_on = 0;
        cyc_trace_file = nullptr;
        cyc_trace_reset();
    }
};

TEST_F(TraceTest, LinesOfEveryCycleCase)
{
    std::string text = capture_text([](FILE *f) {
        cyc_trace_file = f;
        run_sequence(0x24);
        cyc_trace_file = nullptr;
    });
    EXPECT_EQ("0 INSN PC=8000 A=01 X=02 Y=03 S=FD P=24\n"
              "0 R 8000 A9 db=A9\n"
              "1 - 0000 00 db=77 done\n"
              "2 W 0200 10 db=10 done\n"
              "3 H (8005)\n"
              "4 r C000 42 db=42\n"
              "5 M 0000 00 db=99\n"
              "6 w 2004 11 db=11\n",
              text);
    EXPECT_EQ(7u, cyc_trace_counter);
}

TEST_F(TraceTest, HashFoldsOneWordPerInstructionPartAndCycle)
{
    run_sequence(0x24);
    uint64_t h = 0;
    const uint64_t words[] = {
        0x8000ull << 32 | 0x01 << 24 | 0x02 << 16 | 0x03 << 8 | 0xFD | 1ull << 48,
        0x24,
        0x8000ull << 16 | 0xA9 << 8 | 0xA9 | (uint64_t)'R' << 40,
        0x77 | (uint64_t)'-' << 40 | 1ull << 48,
        0x0200ull << 16 | 0x10 << 8 | 0x10 | (uint64_t)'W' << 40 | 1ull << 48,
        2ull << 48,
        0xC000ull << 16 | 0x42 << 8 | 0x42 | (uint64_t)'r' << 40,
        0x99 | (uint64_t)'M' << 40,
        0x2004ull << 16 | 0x11 << 8 | 0x11 | (uint64_t)'w' << 40,
    };
    for (uint64_t w : words)
        h = cyc_hash_mix(h, w);
    EXPECT_EQ(h, cyc_trace_hash);
}

TEST_F(TraceTest, StatusByteChangesTheHashButNoBusLine)
{
    std::string a = capture_text([](FILE *f) {
        cyc_trace_file = f;
        run_sequence(0x24);
        cyc_trace_file = nullptr;
    });
    uint64_t hash_a = cyc_trace_hash;
    cyc_trace_reset();
    std::string b = capture_text([](FILE *f) {
        cyc_trace_file = f;
        run_sequence(0x25);
        cyc_trace_file = nullptr;
    });
    EXPECT_NE(hash_a, cyc_trace_hash);
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));

    // Without a file the hash runs on alone.
    cyc_trace_reset();
    run_sequence(0x24);
    EXPECT_EQ(hash_a, cyc_trace_hash);
}

} // namespace

namespace
{

std::vector<uint8_t> read_fixture(const char *name)
{
    std::string path = std::string(CYC_FIXTURE_DIR) + "/" + name + ".nes";
    std::string s = read_text_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A traced frame of a real program: one bus line per CPU cycle numbered
// without gaps, and every instruction (or interrupt sequence) line followed
// by cycles of which exactly the last says " done".
TEST(TraceFrame, EveryCycleOfAFrameIsTracedOnce)
{
    std::vector<uint8_t> image = read_fixture("dump_frames");
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    cyc_machine_power_on(0);
    cyc_machine_reset();
    cyc_trace_on = 1;
    for (int f = 0; f < 3; f++)
        cyc_run_frame();
    const uint64_t hash_before = cyc_trace_hash;
    const uint64_t cycles_before = cyc_hw.cycles;
    std::string text = capture_text([](FILE *f) {
        cyc_trace_file = f;
        cyc_run_frame();
        cyc_trace_file = nullptr;
    });
    cyc_trace_on = 0;
    EXPECT_NE(hash_before, cyc_trace_hash);

    uint64_t expect_counter = cycles_before;
    size_t insns = 0, dones = 0, bus_lines = 0;
    bool open = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        ASSERT_NE(std::string::npos, end);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        unsigned long long counter = 0;
        char kind[8] = "";
        ASSERT_EQ(2, sscanf(line.c_str(), "%llu %7s", &counter, kind)) << line;
        if (std::string(kind) == "INSN") {
            EXPECT_EQ(expect_counter, counter) << line;
            EXPECT_FALSE(open) << "instruction before the previous one ended: " << line;
            open = true;
            insns++;
            continue;
        }
        EXPECT_EQ(expect_counter, counter) << line;
        expect_counter++;
        bus_lines++;
        unsigned addr, value, db;
        char type;
        ASSERT_EQ(4, sscanf(line.c_str(), "%*s %c %4X %2X db=%2X", &type, &addr, &value, &db)) << line;
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " done") == 0) {
            EXPECT_TRUE(open) << line;
            open = false;
            dones++;
        }
    }
    EXPECT_EQ(cyc_hw.cycles - cycles_before, bus_lines);
    // The frame ends mid-instruction at most once.
    EXPECT_LE(insns - dones, 1u);
    EXPECT_GT(insns, 1000u);
}

} // namespace

// The callback gets the access letter ('R', 'W' or '-') and tells DMA cycles
// apart by their mark and value, not by the line's lower-case letters.
TEST_F(TraceTest, CallbackSeesAccessLettersAndTheDmaMark)
{
    static std::string seen;
    seen.clear();
    cyc_trace_callback = [](const CycTraceCycle *c) {
        char buf[24];
        snprintf(buf, sizeof buf, "%c%u%u%u ", c->type, c->dma_mark, c->dma_value, c->last);
        seen += buf;
    };
    run_sequence(0x24);
    cyc_trace_callback = nullptr;
    EXPECT_EQ("R000 -001 W001 R110 R101 -100 W100 ", seen);
}
