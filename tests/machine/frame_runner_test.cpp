// The step loops: frame end and line-callback handling, cyc_run_until's
// return codes, interpreter counters, miss tables and bank-qualified PCs.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_harness.h"
#include "native_runtime.h"

namespace
{

// Stands in for the PPU's frame events: at the end of the recorded cycle
// with the given index the flags are raised as the PPU raises them.
size_t g_line_at = SIZE_MAX, g_frame_at = SIZE_MAX;
void frame_events(size_t index)
{
    if (index == g_line_at) {
        cyc_cpu.line_pending = 1;
        cyc_cpu.stop = 1;
    }
    if (index == g_frame_at) {
        cyc_cpu.frame_done = 1;
        cyc_cpu.stop = 1;
    }
}

int g_callbacks;
size_t g_callback_cycle;
void line_callback(void)
{
    g_callbacks += 1;
    g_callback_cycle = harness::log().size();
}

void run_frame_with_events(size_t line_at, size_t frame_at)
{
    g_line_at = line_at;
    g_frame_at = frame_at;
    g_callbacks = 0;
    harness::recording(true);
    harness::on_cycle() = frame_events;
    cyc_run_frame();
    harness::on_cycle() = nullptr;
    harness::recording(false);
}

TEST(FrameRunner, FirstFrameAfterResetBeginsWithTheResetStep)
{
    harness::boot({}, 0x8000, false);
    uint32_t frame = cyc_frame_number;
    uint64_t count = cyc_cpu.frame_count;
    g_line_at = SIZE_MAX;
    g_frame_at = 20;
    harness::recording(true);
    harness::on_cycle() = frame_events;
    cyc_run_frame();
    harness::on_cycle() = nullptr;
    std::vector<harness::Cycle> cycles = harness::log();
    harness::recording(false);
    cycles.resize(8);
    EXPECT_EQ(harness::render(cycles), "-0000 R0000 R0100 R01FF R01FE RFFFC RFFFD R8000");
    EXPECT_EQ(cyc_cpu.reset_step, 0);
    EXPECT_EQ(cyc_frame_number, frame + 1);
    EXPECT_EQ(cyc_cpu.frame_count, count + 1);
    EXPECT_EQ(cyc_cpu.stop, 1) << "stop and frame_done stay set after the call";
    EXPECT_EQ(cyc_cpu.frame_done, 1);
}

// With the PPU running: the frame ends just after scanline 241 dot 1, and the
// NMI of that vertical blank is the first thing the next frame does.
TEST(FrameRunner, FrameEndsAtVblankAndItsNmiOpensTheNextFrame)
{
    // LDA #$80; STA $2000; loop: JMP loop. NMI: INC $10; RTI.
    harness::boot({0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x05, 0x80}, 0x8000, false);
    harness::poke_rom(0x9000, {0xE6, 0x10, 0x40});
    cyc_run_frame();
    EXPECT_EQ(cyc_ppu.scanline, 241);
    EXPECT_LT(cyc_ppu.dot, 12) << "only the step in progress ran past dot 1";
    EXPECT_EQ(cyc_cpu.frame_done, 1);
    EXPECT_EQ(cyc_hw.ram[0x10], 0);
    harness::recording(true);
    cyc_run_frame();
    std::vector<harness::Cycle> cycles = harness::log();
    harness::recording(false);
    // At most the loop's JMP runs before the NMI sequence (poll latency).
    cycles.resize(10);
    EXPECT_NE(harness::render(cycles).find("R8005 R8005 W01FD W01FC W01FB RFFFA RFFFB"), std::string::npos)
        << harness::render(cycles);
    EXPECT_EQ(cyc_hw.ram[0x10], 1);
    EXPECT_EQ(cyc_ppu.scanline, 241);
}

TEST(FrameRunner, StepInProgressFinishesBeforeTheFrameEnds)
{
    harness::boot({0xEE, 0x00, 0x02}); // INC $0200: six cycles
    run_frame_with_events(SIZE_MAX, 1);
    EXPECT_EQ(cyc_cpu.pc, 0x8003);
    EXPECT_EQ(cyc_hw.ram[0x200], 1);
}

TEST(FrameRunner, LineCallbackRunsOnceThenTheFrameContinues)
{
    harness::boot();
    cyc_line_callback = line_callback;
    run_frame_with_events(10, 40);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_GE(g_callback_cycle, 11u);
    EXPECT_LE(g_callback_cycle, 12u) << "at the next instruction boundary";
    EXPECT_EQ(cyc_cpu.line_pending, 0);
    EXPECT_EQ(cyc_cpu.frame_done, 1);
    EXPECT_GE(cyc_cpu.pc, 0x8014) << "the frame went on after the callback";
}

TEST(FrameRunner, LineAndFrameInOneStepRunTheCallbackAndEnd)
{
    harness::boot();
    cyc_line_callback = line_callback;
    run_frame_with_events(10, 11);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(cyc_cpu.frame_done, 1);
    EXPECT_EQ(cyc_cpu.pc, 0x8006);
}

TEST(FrameRunner, HaltedCpuKeepsRunningCycles)
{
    harness::boot({0x02});
    run_frame_with_events(SIZE_MAX, 30);
    EXPECT_EQ(cyc_cpu.halted, 1);
    EXPECT_EQ(cyc_cpu.pc, 0x8000);
}

// Guest routine in RAM at $0300, called with the return address $5FFE
// pushed as a mod call does, so that its RTS lands on $5FFF.
uint32_t call_routine(std::initializer_list<uint8_t> code)
{
    uint16_t at = 0x300;
    for (uint8_t b : code)
        cyc_hw.ram[at++] = b;
    cyc_cpu.s = 0xFD;
    cyc_hw.ram[0x1FD] = 0x5F;
    cyc_hw.ram[0x1FC] = 0xFE;
    cyc_cpu.s = 0xFB;
    cyc_cpu.pc = 0x300;
    cyc_cpu.stop = 0;
    return cyc_run_until(0x5FFF, 0xFD);
}

TEST(FrameRunner, RunUntilReturnCodes)
{
    harness::boot();
    EXPECT_EQ(call_routine({0xA9, 0x07, 0x60}), (uint32_t)CYC_RUN_REACHED); // LDA #7; RTS
    EXPECT_EQ(cyc_cpu.a, 7);
    EXPECT_EQ(cyc_cpu.pc, 0x5FFF);

    harness::boot();
    EXPECT_EQ(call_routine({0x68, 0x68, 0x68, 0x4C, 0x03, 0x03}), (uint32_t)CYC_RUN_STACK); // PLA x3

    harness::boot();
    EXPECT_EQ(call_routine({0xEA, 0x22}), (uint32_t)CYC_RUN_HALTED); // NOP; JAM

    harness::boot();
    cyc_cpu.isolated = 1;
    cyc_cpu.isolated_budget = 50;
    cyc_cpu.isolated_cycles = 0;
    EXPECT_EQ(call_routine({0x4C, 0x00, 0x03}), (uint32_t)CYC_RUN_STOPPED); // JMP $0300
    EXPECT_EQ(cyc_cpu.isolated_cycles, 51u);
    cyc_cpu.isolated = 0;
    cyc_cpu.stop = 0;
}

struct MissTables {
    std::vector<uint32_t> bank, pc;
    std::vector<uint8_t> ops;
    MissTables() : bank(cyc_native_bank_pc_space()), pc(65536), ops(65536 * 32)
    {
        cyc_miss_bank_counts = bank.data();
        cyc_miss_pc_counts = pc.data();
        cyc_miss_opcodes = ops.data();
    }
    ~MissTables()
    {
        cyc_miss_bank_counts = nullptr;
        cyc_miss_pc_counts = nullptr;
        cyc_miss_opcodes = nullptr;
    }
};

TEST(FrameRunner, InterpreterCountersAndMissTables)
{
    harness::boot();
    MissTables miss;
    uint64_t ram0 = cyc_stat_interp_ram_cycles, rom0 = cyc_stat_interp_rom_cycles;
    uint64_t io0 = cyc_stat_interp_io_cycles, native0 = cyc_stat_native_cycles;

    cyc_hw.ram[0x300] = 0xE8; // INX in RAM
    cyc_cpu.pc = 0x300;
    cyc_cpu_step();
    EXPECT_EQ(miss.pc[0x300], 1u);
    EXPECT_EQ(miss.ops[0x300 * 32 + (0xE8 >> 3)], 1 << (0xE8 & 7));
    EXPECT_EQ(cyc_stat_interp_ram_cycles - ram0, 2u);

    // At $4020 the opcode is whatever the bus holds: a NOP here.
    cyc_cpu.pc = 0x4020;
    cyc_hw.data_bus = 0xEA;
    cyc_cpu_step();
    EXPECT_EQ(miss.pc[0x4020], 0u);
    EXPECT_EQ(cyc_stat_interp_io_cycles - io0, 2u);

    cyc_cpu.pc = 0x8000;
    cyc_cpu_step();
    EXPECT_EQ(miss.bank[cyc_native_bank_pc(0x8000)], 1u);
    EXPECT_EQ(miss.pc[0x8000], 0u);
    EXPECT_EQ(cyc_stat_interp_rom_cycles - rom0, 2u);
    EXPECT_EQ(cyc_stat_native_cycles, native0) << "no chunk in a build without translated code";
}

TEST(FrameRunner, BankQualifiedPcRoundTrip)
{
    harness::boot();
    const uint16_t addrs[] = {0x8000, 0x8FFF, 0xC123, 0xFFFF};
    for (uint16_t a : addrs) {
        uint32_t page;
        uint16_t back;
        cyc_native_split_bank_pc(cyc_native_bank_pc(a), &page, &back);
        EXPECT_EQ(page, cyc_bus_prg_page(a));
        EXPECT_EQ(back, a | 0x8000);
    }
    EXPECT_EQ(cyc_native_bank_pc(0xC123), (cyc_bus_prg_page(0xC123) << 15) | 0x4123u);
    EXPECT_EQ(cyc_native_bank_pc_space(), 8u * 0x8000);
}

TEST(FrameRunner, EmptyPageTablesHaveNoEntries)
{
    harness::boot();
    uint32_t offset = 0;
    EXPECT_EQ(cyc_native_find_page(0x8123, &offset), nullptr);
    EXPECT_EQ(offset, 0x123u);
    EXPECT_FALSE(cyc_native_has_entry(0x8123));
    EXPECT_FALSE(cyc_native_has_entry(0x0300));
    EXPECT_EQ(cyc_native_covers_rom_byte(0x40000), 0);
}

} // namespace
