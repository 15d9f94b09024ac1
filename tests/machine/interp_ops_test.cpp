// Results of the instructions nestest does not reach: the immediate
// undocumented operations, decimal mode ignored by arithmetic, the unstable
// high-byte stores, and the RAM-read hook.
#include <gtest/gtest.h>

#include "cpu_harness.h"

using harness::Cycle;

namespace
{

// An immediate instruction with the registers and flags before and after it. The c and d fields
// are flag inputs; want_x is checked even where X must stay as it was.
struct AluCase {
    const char *name;
    uint8_t op, imm;
    uint8_t a, x, c, d;
    uint8_t want_a, want_x;
    const char *want_nvzc; // "NVZC" with '-' for clear
};

// ARR with A = $60 and operand $FF: the AND gives $60, the rotate with carry clear gives $30, C is
// bit 6 of that (0) and V is bit 6 xor bit 5 (1). SBX subtracts from A AND X without the incoming
// carry: $FF AND $0F is $0F, minus $10 is $FF with C clear for the borrow.
const AluCase kAlu[] = {
    {"ADC ignores D", 0x69, 0x01, 0x09, 0, 0, 1, 0x0A, 0, "----"},
    {"ADC signed overflow", 0x69, 0x01, 0x7F, 0, 0, 0, 0x80, 0, "NV--"},
    {"SBC #$EB equals $E9", 0xEB, 0x01, 0x10, 0, 1, 0, 0x0F, 0, "---C"},
    {"SBC ignores D", 0xE9, 0x01, 0x10, 0, 1, 1, 0x0F, 0, "---C"},
    {"ANC copies bit 7 to C", 0x0B, 0x80, 0xFF, 0, 0, 0, 0x80, 0, "N--C"},
    {"ANC $2B", 0x2B, 0x0F, 0xF0, 0, 1, 0, 0x00, 0, "--Z-"},
    {"ALR", 0x4B, 0x03, 0xFF, 0, 0, 0, 0x01, 0, "---C"},
    {"ARR C from bit 6, V from bit 6 xor 5", 0x6B, 0xFF, 0x60, 0, 0, 0, 0x30, 0, "-V--"},
    {"ARR carry enters bit 7", 0x6B, 0xFF, 0xFF, 0, 1, 0, 0xFF, 0, "N--C"},
    {"ANE is X and imm", 0x8B, 0x0F, 0x00, 0xFF, 0, 0, 0x0F, 0xFF, "----"},
    {"LXA loads imm into A and X", 0xAB, 0x5A, 0x00, 0x00, 0, 0, 0x5A, 0x5A, "----"},
    {"SBX borrow", 0xCB, 0x10, 0xFF, 0x0F, 1, 0, 0xFF, 0xFF, "N---"},
    {"SBX no borrow", 0xCB, 0x01, 0x0F, 0xFF, 0, 0, 0x0F, 0x0E, "---C"},
};

TEST(InterpOps, ImmediateOperations)
{
    for (const AluCase &c : kAlu) {
        // All rows run in one test, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        harness::boot({c.op, c.imm});
        cyc_cpu.a = c.a;
        cyc_cpu.x = c.x;
        cyc_cpu.flag_c = c.c;
        cyc_cpu.flag_d = c.d;
        harness::step();
        EXPECT_EQ(cyc_cpu.a, c.want_a);
        EXPECT_EQ(cyc_cpu.x, c.want_x);
        // Built in the column order of want_nvzc, which lets one string comparison cover four
        // flags.
        std::string nvzc = {cyc_cpu.flag_n ? 'N' : '-', cyc_cpu.flag_v ? 'V' : '-', cyc_cpu.flag_z ? 'Z' : '-',
                            cyc_cpu.flag_c ? 'C' : '-'};
        EXPECT_EQ(nvzc, c.want_nvzc);
        EXPECT_EQ(cyc_cpu.flag_d, c.d) << "D is kept";
    }
}

// $F3 AND $3C is $30, and the result goes to A, X and S together. The test leaves Y alone and
// relies on it being 0 after boot.
TEST(InterpOps, LasAndsMemoryWithS)
{
    harness::boot({0xBB, 0x00, 0x02}); // LAS $0200,Y
    cyc_hw.ram[0x200] = 0xF3;
    cyc_cpu.s = 0x3C;
    harness::step();
    EXPECT_EQ(cyc_cpu.a, 0x30);
    EXPECT_EQ(cyc_cpu.x, 0x30);
    EXPECT_EQ(cyc_cpu.s, 0x30);
}

struct HighStoreCase {
    const char *name;
    std::vector<uint8_t> program;
    uint8_t a, x, y;
    bool dma; // a DMA cycle stalls the read before the write
    uint16_t want_addr;
    uint8_t want_value;
};

// $12F0 + $20 crosses into $1310, and the value is masked with the base high byte plus one, $13.
// SHA also masks with X OR $F5, so X = 0 still stores $F5 at $FE01. On a crossing the high byte of
// the address is masked too: X = $02 AND $13 gives $02, so the write lands at $0210. A DMA stall
// removes the $13 mask from the value.
const HighStoreCase kHighStores[] = {
    {"SHA abs,Y page crossed", {0x9F, 0xF0, 0x12}, 0xFF, 0xFF, 0x20, false, 0x1310, 0x13},
    {"SHA abs,Y with a DMA keeps the value whole", {0x9F, 0xF0, 0x12}, 0xFF, 0xFF, 0x20, true, 0x1310, 0xFF},
    {"SHA uses only bits 1 and 3 of X with $F5", {0x9F, 0x00, 0xFE}, 0xFF, 0x00, 0x01, false, 0xFE01, 0xF5},
    {"SHA crossed address takes X and H+1", {0x9F, 0xF0, 0x12}, 0xFF, 0x02, 0x20, false, 0x0210, 0x13},
    {"SHA (zp),Y page crossed", {0x93, 0x10}, 0xFF, 0xFF, 0x20, false, 0x1310, 0x13},
    {"SHX abs,Y", {0x9E, 0xF0, 0x12}, 0x00, 0xFF, 0x20, false, 0x1310, 0x13},
    {"SHY abs,X", {0x9C, 0xF0, 0x12}, 0x00, 0x20, 0xFF, false, 0x1310, 0x13},
    {"SHY same page", {0x9C, 0x00, 0x12}, 0x00, 0x01, 0xFF, false, 0x1201, 0x13},
    {"TAS same page", {0x9B, 0x00, 0x12}, 0xF0, 0x3F, 0x01, false, 0x1201, 0x10},
};

size_t g_stall_at;
// Called with the index of each cycle, but acts on a single one so the other accesses run without
// a stall.
void stall(size_t index)
{
    if (index == g_stall_at)
        cyc_cpu.dma_stall = 1; // as if the DMA unit took a cycle before this access
}

TEST(InterpOps, UnstableHighByteStores)
{
    // The TAS row must stay last: the check of S after the loop reads the state that row leaves,
    // $F0 AND $3F = $30.
    for (const HighStoreCase &c : kHighStores) {
        SCOPED_TRACE(c.name);
        harness::boot();
        for (size_t i = 0; i < c.program.size(); i++)
            harness::poke_rom((uint16_t)(0x8000 + i), {c.program[i]});
        cyc_hw.ram[0x10] = 0xF0;
        cyc_hw.ram[0x11] = 0x12;
        cyc_cpu.a = c.a;
        cyc_cpu.x = c.x;
        cyc_cpu.y = c.y;
        // Indexes count from 0. A two-byte program is (zp),Y, with two fetches and two pointer
        // reads before this access; abs,X and abs,Y have three fetches.
        g_stall_at = c.program.size() == 2 ? 4 : 3; // the read of the unfixed address
        harness::on_cycle() = c.dma ? stall : nullptr;
        std::vector<Cycle> cycles = harness::step();
        harness::on_cycle() = nullptr;
        // Calling back() on an empty vector is undefined, so the test has to stop here.
        ASSERT_FALSE(cycles.empty());
        EXPECT_EQ(cycles.back().type, 'W');
        EXPECT_EQ(cycles.back().addr, c.want_addr);
        EXPECT_EQ(cycles.back().value, c.want_value);
    }
    // TAS also sets S := A AND X.
    EXPECT_EQ(cyc_cpu.s, 0x30);
}

struct HookCall {
    uint16_t pc, offset;
    uint8_t value;
};
std::vector<HookCall> g_hook_calls;
// Returns a value that differs from the $77 in RAM, so A tells whether the replacement was used.
uint8_t hook(uint16_t pc, uint16_t offset, uint8_t value)
{
    g_hook_calls.push_back({pc, offset, value});
    return 0x99;
}

// The hook sees the final data read of read-class instructions below $2000
// and replaces the value; other reads never reach it.
TEST(InterpOps, ReadHookReplacesRamOperands)
{
    struct Case {
        std::vector<uint8_t> program;
        bool hooked;
        // The offset into the 2 KiB of RAM with mirrors folded: $0A34 AND $7FF is $0234.
        uint16_t offset;
        uint8_t want_a;
    } cases[] = {
        {{0xAD, 0x34, 0x0A}, true, 0x234, 0x99}, // LDA $0A34 (mirror of $0234)
        {{0xA5, 0x34}, true, 0x34, 0x99},        // LDA $34
        {{0xA9, 0x34}, false, 0, 0x34},          // LDA #$34
        {{0x04, 0x34}, true, 0x34, 0x00},        // NOP $34 drops the value
        {{0xE6, 0x34}, false, 0, 0x00},          // INC $34 (read-modify-write)
        {{0x68}, false, 0, 0x55},                // PLA
        {{0xAD, 0x00, 0x90}, false, 0, 0xEA},    // LDA $9000 (ROM)
    };
    for (const Case &c : cases) {
        harness::boot();
        for (size_t i = 0; i < c.program.size(); i++)
            harness::poke_rom((uint16_t)(0x8000 + i), {c.program[i]});
        // PLA increments S from $FD before it reads, so its byte lies at $01FE.
        cyc_hw.ram[0x1FE] = 0x55;
        cyc_hw.ram[0x234] = 0x77;
        cyc_hw.ram[0x34] = 0x77;
        g_hook_calls.clear();
        cyc_mod_set_read_hook(hook);
        harness::step();
        cyc_mod_set_read_hook(nullptr);
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << (int)c.program[0]);
        // An ASSERT, because the checks below index the first call.
        ASSERT_EQ(g_hook_calls.size(), c.hooked ? 1u : 0u);
        if (c.hooked) {
            EXPECT_EQ(g_hook_calls[0].pc, 0x8000);
            EXPECT_EQ(g_hook_calls[0].offset, c.offset);
            EXPECT_EQ(g_hook_calls[0].value, 0x77);
        }
        // The NOP and INC rows expect the 0 that A holds after boot.
        EXPECT_EQ(cyc_cpu.a, c.want_a);
    }
}

// RTS pulls $9002 and adds one, and two pulls take S from $FD to $FF. The results are static so
// that a lambda without captures can store them.
TEST(InterpOps, RtsHookRunsAfterPcAndSAreFinal)
{
    static uint16_t seen_pc;
    static uint8_t seen_s;
    harness::boot({0x60}); // RTS to $9003
    cyc_hw.ram[0x1FE] = 0x02;
    cyc_hw.ram[0x1FF] = 0x90;
    cyc_mod_set_rts_hook([] {
        seen_pc = cyc_cpu.pc;
        seen_s = cyc_cpu.s;
    });
    harness::step();
    cyc_mod_set_rts_hook(nullptr);
    EXPECT_EQ(seen_pc, 0x9003);
    EXPECT_EQ(seen_s, 0xFF);
}

} // namespace
