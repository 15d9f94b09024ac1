// Reset, NMI, IRQ and BRK sequences, poll points and JAM.
#include <gtest/gtest.h>

#include "cpu_harness.h"

using harness::Cycle;

namespace
{

// Raises the board's IRQ output at the end of the recorded cycle with this
// index; the line follows at tick 7 of the next cycle.
size_t g_raise_irq_at;
void raise_irq(size_t index)
{
    // The output is only ever raised here. It is a level that stays up until the test clears
    // irq_out.
    if (index == g_raise_irq_at)
        cyc_cart.irq_out = 1;
}

size_t g_edge_at;
// Drives the CPU's NMI input directly, without the PPU, so the edge falls at an exact cycle. Set
// g_edge_at before installing this as the cycle callback.
void nmi_edge(size_t index)
{
    if (index == g_edge_at)
        cyc_cpu_set_nmi_line(1);
}

// The IRQ line is kept by the APU at tick 7 of every cycle from the board's
// output; the tests below drive the line through it.
bool irq_line_follows_board(void)
{
    // Boot leaves I = 1, so the NOP stepped here runs normally with the line up and no interrupt
    // sequence gets in the way.
    harness::boot();
    cyc_cart.irq_out = 1;
    harness::step();
    bool follows = cyc_hw.irq_line == 1;
    cyc_cart.irq_out = 0;
    return follows;
}

// A macro, not a function, because a failed ASSERT returns only from the function it stands in,
// and here that must be the test. The check boots the machine itself, so use it before the test's
// own boot.
#define REQUIRE_IRQ_LINE() ASSERT_TRUE(irq_line_follows_board()) << "the APU does not follow the board's IRQ output"

// An interrupt pushes PCH, PCL and then the status, so the status is at depth 1, PCL at 2 and PCH
// at 3. This holds only while S is where the sequence left it.
uint16_t pushed_return(void)
{
    return (uint16_t)(harness::pushed(2) | harness::pushed(3) << 8);
}

TEST(CpuReset, StepIsSevenCyclesEndingAtTheResetVector)
{
    // The reset step is held back so that it can be recorded below.
    harness::boot({}, 0x8000, false);
    cyc_cpu.a = 0x11;
    cyc_cpu.x = 0x22;
    cyc_cpu.flag_d = 1;
    cyc_cpu_request_reset();
    harness::recording(true);
    cyc_cpu_reset_step();
    // This has to be a copy, as switching recording off clears the log.
    std::vector<Cycle> cycles = harness::log();
    harness::recording(false);
    // The three stack cycles are reads, so a reset stores nothing. S still counts down from $00
    // through $FF and $FE to $FD.
    EXPECT_EQ(harness::render(cycles), "-0000 R0000 R0100 R01FF R01FE RFFFC RFFFD");
    EXPECT_EQ(cyc_cpu.pc, 0x8000);
    EXPECT_EQ(cyc_cpu.s, 0xFD);
    // A reset keeps the registers and flags but I (power-on cleared them).
    EXPECT_EQ(cyc_cpu.a, 0x11);
    EXPECT_EQ(cyc_cpu.x, 0x22);
    EXPECT_EQ(cyc_cpu.y, 0);
    EXPECT_EQ(cyc_cpu.flag_i, 1);
    EXPECT_EQ(cyc_cpu.flag_d, 1);
    EXPECT_EQ(cyc_cpu.reset_step, 0);
    EXPECT_EQ(cyc_cpu.reset_pending, 0);
}

TEST(CpuNmi, EdgeDuringBrkPushesTakesOverTheVector)
{
    harness::boot({0x00});
    g_edge_at = 3; // after the PCL push: cycle 5's poll sees the edge
    harness::on_cycle() = nmi_edge;
    std::vector<Cycle> brk = harness::step();
    harness::on_cycle() = nullptr;
    // The vector is picked after the pushes: the sequence began as a BRK, yet it reads $FFFA/$FFFB
    // instead of $FFFE/$FFFF.
    EXPECT_EQ(harness::render(brk), "R8000 R8001 W01FD W01FC W01FB RFFFA RFFFB");
    EXPECT_EQ(cyc_cpu.pc, 0x9000);
    EXPECT_EQ(harness::pushed(1) & 0x10, 0x10) << "BRK's status keeps B";
    // BRK pushes its own address plus 2, skipping the byte after the opcode.
    EXPECT_EQ(pushed_return(), 0x8002);
    EXPECT_EQ(cyc_cpu.nmi_edge, 0);
    // The NMI was consumed: the handler's first instruction runs.
    harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x9001);
}

TEST(CpuNmi, EdgeAfterTheStatusPushWaitsForTheNextInstruction)
{
    harness::boot({0x00});
    // Index 4 is the status push at $01FB. By its end the vector is already chosen, so the BRK
    // finishes through $FFFE.
    g_edge_at = 4;
    harness::on_cycle() = nmi_edge;
    EXPECT_EQ(harness::render(harness::step()), "R8000 R8001 W01FD W01FC W01FB RFFFE RFFFF");
    harness::on_cycle() = nullptr;
    harness::step(); // the NOP at $9100 polls and finds the NMI
    EXPECT_EQ(cyc_cpu.pc, 0x9101);
    // BRK took S from $FD to $FA, so the NMI's three pushes start at $01FA. The opcode at $9101 is
    // fetched twice and dropped.
    EXPECT_EQ(harness::render(harness::step()), "R9101 R9101 W01FA W01F9 W01F8 RFFFA RFFFB");
    EXPECT_EQ(harness::pushed(1) & 0x10, 0) << "an NMI pushes B clear";
}

TEST(CpuNmi, LineHeldHighGivesOneNmi)
{
    harness::boot();
    // Enable and vblank together raise the line through the PPU, and both stay set for the whole
    // test, so only edge detection can prevent a second NMI.
    cyc_ppu.nmi_enable = 1;
    cyc_ppu.vblank = 1;
    harness::step();
    EXPECT_EQ(cyc_cpu.nmi_pending, 1);
    harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x9000);
    // Five NOPs take PC from $9000 to $9005; a repeated NMI would send it back to $9000.
    for (int i = 0; i < 5; i++)
        harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x9005);
    EXPECT_EQ(cyc_cpu.nmi_line, 1);
    cyc_ppu.nmi_enable = 0;
    cyc_ppu.vblank = 0;
}

TEST(CpuNmi, OpcodeFetchedWhilePendingIsDropped)
{
    harness::boot({0xA9, 0x55}); // LDA #$55 never runs
    // Both flags are set by hand, as if the poll of an earlier instruction had found the edge, so
    // the very first fetch is already the interrupt's.
    cyc_cpu.nmi_edge = 1;
    cyc_cpu.nmi_pending = 1;
    EXPECT_EQ(harness::render(harness::step()), "R8000 R8000 W01FD W01FC W01FB RFFFA RFFFB");
    EXPECT_EQ(cyc_cpu.a, 0);
    // PC did not advance over the dropped opcode, so returning from the handler would run the LDA
    // from its start.
    EXPECT_EQ(pushed_return(), 0x8000);
}

TEST(CpuIrq, LineWithISetStaysNotPending)
{
    REQUIRE_IRQ_LINE();
    harness::boot();
    cyc_cart.irq_out = 1;
    for (int i = 0; i < 4; i++)
        harness::step();
    EXPECT_EQ(cyc_hw.irq_line, 1);
    EXPECT_EQ(cyc_cpu.irq_pending, 0);
    EXPECT_EQ(cyc_cpu.pc, 0x8004);
    cyc_cart.irq_out = 0;
}

TEST(CpuIrq, CliLetsOneMoreInstructionRun)
{
    REQUIRE_IRQ_LINE();
    harness::boot({0x58, 0xEA, 0xEA}); // CLI NOP NOP
    cyc_cart.irq_out = 1;
    harness::step();
    EXPECT_EQ(cyc_cpu.irq_pending, 0) << "CLI's poll still sees I = 1";
    harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x8002);
    EXPECT_EQ(cyc_cpu.irq_pending, 1);
    EXPECT_EQ(harness::render(harness::step()), "R8002 R8002 W01FD W01FC W01FB RFFFE RFFFF");
    EXPECT_EQ(pushed_return(), 0x8002);
    EXPECT_EQ(harness::pushed(1) & 0x14, 0) << "B and I clear in the pushed status";
    EXPECT_EQ(cyc_cpu.flag_i, 1);
    cyc_cart.irq_out = 0;
}

TEST(CpuIrq, IrqRisingDuringSeiIsTakenOnce)
{
    REQUIRE_IRQ_LINE();
    harness::boot({0x78, 0xEA}); // SEI NOP
    cyc_cpu.flag_i = 0;
    g_raise_irq_at = 0;
    harness::on_cycle() = raise_irq;
    harness::step();
    harness::on_cycle() = nullptr;
    EXPECT_EQ(cyc_cpu.irq_pending, 1);
    harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x9100);
    EXPECT_EQ(pushed_return(), 0x8001);
    EXPECT_EQ(harness::pushed(1) & 0x04, 0x04) << "the pushed status has SEI's I";
    cyc_cart.irq_out = 0;
}

// With the line held: PLP clearing I lets one more instruction run, RTI
// restoring I = 0 is followed directly by the IRQ.
TEST(CpuIrq, PlpDelaysButRtiDoesNot)
{
    REQUIRE_IRQ_LINE();
    harness::boot({0x28, 0xEA, 0xEA}); // PLP NOP NOP
    cyc_hw.ram[0x1FE] = 0x20;
    cyc_cart.irq_out = 1;
    harness::step();
    EXPECT_EQ(cyc_cpu.flag_i, 0);
    EXPECT_EQ(cyc_cpu.irq_pending, 0);
    harness::step();
    EXPECT_EQ(cyc_cpu.irq_pending, 1);
    harness::step();
    EXPECT_EQ(pushed_return(), 0x8002);

    harness::boot({0x40}); // RTI to $8010 with I = 0
    cyc_hw.ram[0x1FE] = 0x20;
    cyc_hw.ram[0x1FF] = 0x10;
    // The pulls run $01FE, $01FF and then wrap to $0100, because S is 8 bits wide. They give the
    // status $20, then $10 and $80 for PC $8010.
    cyc_hw.ram[0x100] = 0x80;
    cyc_cart.irq_out = 1;
    harness::step();
    EXPECT_EQ(cyc_cpu.pc, 0x8010);
    EXPECT_EQ(cyc_cpu.irq_pending, 1);
    harness::step();
    EXPECT_EQ(pushed_return(), 0x8010);
    cyc_cart.irq_out = 0;
}

struct BranchPollCase {
    const char *name;
    uint16_t pc;
    uint8_t offset;
    uint8_t z;
    size_t raise_after;    // cycle index whose end raises the IRQ output
    uint8_t pending_after; // IRQ pending once the branch is done
};

// With offset 0 a taken branch lands on the next instruction, so rows 2 and 3 differ from row 1 in
// timing, not in target. The last row goes from $80F2 to $8112; the page crossing adds a fourth
// cycle, whose poll sees the line raised after cycle 1.
const BranchPollCase kBranchPolls[] = {
    {"not taken polls its operand cycle", 0x8000, 0x00, 1, 0, 1},
    {"taken polls at the operand fetch", 0x8000, 0x00, 0, 0, 1},
    {"taken, IRQ after the operand fetch is seen one instruction later", 0x8000, 0x00, 0, 1, 0},
    {"taken across a page polls its last cycle again", 0x80F0, 0x20, 0, 1, 1},
};

TEST(CpuIrq, BranchPollPoints)
{
    REQUIRE_IRQ_LINE();
    for (const BranchPollCase &c : kBranchPolls) {
        SCOPED_TRACE(c.name);
        harness::boot();
        // $D0 is BNE, so z = 1 means not taken. The boot above rebuilds the image on each pass,
        // which removes the branch of the previous case.
        harness::poke_rom(c.pc, {0xD0, c.offset});
        cyc_cpu.pc = c.pc;
        cyc_cpu.flag_i = 0;
        cyc_cpu.flag_z = c.z;
        g_raise_irq_at = c.raise_after;
        harness::on_cycle() = raise_irq;
        harness::step();
        harness::on_cycle() = nullptr;
        EXPECT_EQ(cyc_cpu.irq_pending, c.pending_after);
        uint16_t after_branch = cyc_cpu.pc;
        // This step is either the interrupt sequence or one NOP, depending on whether the branch
        // left the IRQ pending.
        harness::step();
        if (c.pending_after) {
            EXPECT_EQ(pushed_return(), after_branch);
        } else {
            EXPECT_EQ(cyc_cpu.pc, after_branch + 1) << "one more instruction runs";
            EXPECT_EQ(cyc_cpu.irq_pending, 1);
        }
        cyc_cart.irq_out = 0;
    }
}

TEST(CpuJam, FiveCyclesThenHaltedReads)
{
    harness::boot({0x02});
    EXPECT_EQ(harness::render(harness::step()), "R8000 R8001 RFFFF RFFFE RFFFE");
    EXPECT_EQ(cyc_cpu.halted, 1);
    // PC stays on the JAM opcode, and each further step is a single read of $FFFF until a reset
    // clears halted.
    EXPECT_EQ(cyc_cpu.pc, 0x8000);
    EXPECT_EQ(harness::render(harness::step()), "RFFFF");
    EXPECT_EQ(harness::render(harness::step()), "RFFFF");
    cyc_machine_reset();
    EXPECT_EQ(cyc_cpu.halted, 0);
}

TEST(CpuJam, PendingInterruptAtTheFetchIsTakenInstead)
{
    harness::boot({0x02});
    cyc_cpu.nmi_edge = 1;
    cyc_cpu.nmi_pending = 1;
    // The pending NMI drops the fetched $02 before it can execute, so the CPU does not halt.
    harness::step();
    EXPECT_EQ(cyc_cpu.halted, 0);
    EXPECT_EQ(cyc_cpu.pc, 0x9000);
}

TEST(CpuStack, PushAndPullWrapModulo256)
{
    harness::boot({0x48, 0x68}); // PHA PLA
    cyc_cpu.s = 0x00;
    cyc_cpu.a = 0x5A;
    EXPECT_EQ(harness::render(harness::step()), "R8000 R8001 W0100");
    EXPECT_EQ(cyc_cpu.s, 0xFF);
    // Cleared so that the $5A seen afterwards can only come from the stack.
    cyc_cpu.a = 0;
    EXPECT_EQ(harness::render(harness::step()), "R8001 R8002 R01FF R0100");
    EXPECT_EQ(cyc_cpu.a, 0x5A);
    EXPECT_EQ(cyc_cpu.s, 0x00);
}

struct ObservedWrite {
    uint16_t offset;
    uint8_t value;
    uint8_t old;
};
// Global because the observer is a plain function with no context argument. Boot does not empty
// it, so each test clears it first.
std::vector<ObservedWrite> g_observed;
void observe(uint16_t offset, uint8_t value, uint8_t *)
{
    g_observed.push_back({offset, value, cyc_hw.ram[offset]});
}

TEST(CpuWatched, PushToWatchedByteIsAFullCycleEvenWithCredit)
{
    harness::boot();
    cyc_hw.ram[0x300] = 0x48; // PHA, run from RAM so its dummy read can be credited
    cyc_cpu.pc = 0x300;
    // Must follow boot, which installs the default observer again.
    cyc_ram_write_observer = observe;
    g_observed.clear();
    // Indexed by RAM offset; $1FD is where the first push lands with S = $FD.
    cyc_cpu.watched[0x1FD] = 1;
    cyc_credit.ram = cyc_hw.ram;
    cyc_credit.on = 1;
    cyc_credit.left = 100;
    cyc_cpu.a = 0x77;
    // The fetch and the push are full cycles; the dummy read of $0301 is not.
    EXPECT_EQ(harness::render(harness::step()), "R0300 W01FD");
    ASSERT_EQ(g_observed.size(), 1u);
    EXPECT_EQ(g_observed[0].offset, 0x1FD);
    EXPECT_EQ(g_observed[0].value, 0x77);
    EXPECT_EQ(g_observed[0].old, 0x00) << "the observer runs before the byte changes";
    EXPECT_EQ(cyc_hw.ram[0x1FD], 0x77);
    cyc_credit.on = 0;
}

TEST(CpuWatched, SameValueDoesNotCallTheObserver)
{
    // The first store changes $40 from 0 to $12 and is reported; the second writes $12 over $12
    // and is not.
    harness::boot({0x85, 0x40, 0x85, 0x40}); // STA $40 twice
    cyc_ram_write_observer = observe;
    g_observed.clear();
    cyc_cpu.watched[0x40] = 1;
    cyc_cpu.a = 0x12;
    harness::step();
    harness::step();
    EXPECT_EQ(g_observed.size(), 1u);
}

TEST(CpuCredit, CreditedAccessesSkipTheBus)
{
    harness::boot();
    cyc_credit.ram = cyc_hw.ram;
    cyc_credit.on = 1;
    cyc_credit.left = 10;
    // Starts above zero so that the check below shows a credited read clearing it.
    cyc_cpu.dma_stall = 3;
    cyc_credit.last_driven = 0;
    cyc_hw.ram[0x0123] = 0xAB;
    uint64_t before = cyc_hw.cycles;
    EXPECT_EQ(cyc_cpu_read_data(0x0923, CYC_ACCESS_POLL | CYC_ACCESS_LAST_CYCLE), 0xAB);
    EXPECT_EQ(cyc_hw.cycles, before);
    EXPECT_EQ(cyc_cpu.dma_stall, 0u);
    // The address is kept as the CPU gave it, although the data came from its mirror: $0923 &
    // $07FF = $0123.
    EXPECT_EQ(cyc_credit.last_addr, 0x0923);
    EXPECT_EQ(cyc_credit.last_type, 1);
    EXPECT_EQ(cyc_credit.last_driven, 1);
    cyc_credit.last_driven = 0;
    cyc_cpu_write_data(0x0200, 0x5C, CYC_ACCESS_POLL);
    EXPECT_EQ(cyc_hw.ram[0x200], 0x5C);
    EXPECT_EQ(cyc_credit.last_type, 2);
    EXPECT_EQ(cyc_credit.last_driven, 0) << "a credited write keeps the driven shadow";
    // One credit per access: the read and the write take left from 10 to 8 and spent from 0 to 2.
    EXPECT_EQ(cyc_credit.left, 8u);
    EXPECT_EQ(cyc_credit.spent, 2u);
    // No poll on credit: a raised NMI edge is not turned into a pending NMI.
    cyc_cpu.nmi_edge = 1;
    cyc_cpu_read_data(0x0000, CYC_ACCESS_POLL);
    EXPECT_EQ(cyc_cpu.nmi_pending, 0);
    cyc_cpu.nmi_edge = 0;
    cyc_credit.on = 0;
    // The credited cycles were spent without moving hw.cycles, so the bus is synced once credit is
    // off.
    cyc_bus_sync();
}

} // namespace
