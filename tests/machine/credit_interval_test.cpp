// Fast-mode credit against full cycles, and the grant rules and the interval
// close on a small machine.
#include <gtest/gtest.h>

#include "facade_machine.h"
#include "speed_harness.h"

namespace
{

struct CreditAroundInterpreter {
    CreditAroundInterpreter()
    {
        cyc_bus_credit_interpreter = 1;
    }
    ~CreditAroundInterpreter()
    {
        cyc_bus_credit_interpreter = 0;
    }
};

TEST(CreditInterval, EveryFrameMatchesFullCycles)
{
    // Power-on clears the credit record: the credited cycles are summed
    // run by run.
    uint64_t credited = 0, credited_mmc3 = 0;
    for (const SpeedCase &c : speed_cases()) {
        SCOPED_TRACE(std::string(c.rom) + " align " + std::to_string(c.align));
        std::vector<SpeedFrameHash> full = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame, c.in);
        std::vector<SpeedFrameHash> credit;
        {
            CreditAroundInterpreter on;
            credit = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame, c.in);
            credited += cyc_credit.cycles;
            if (cyc_cart.mapper == 4)
                credited_mmc3 += cyc_credit.cycles;
        }
        ASSERT_FALSE(full.empty());
        EXPECT_EQ(speed_first_difference(full, credit), -1);
    }
    // Every image gets credit: the fixtures that keep the frame IRQ on get it
    // up to the IRQ's step.
    unsigned index = 0, count = 0;
    if (speed_cases_shard(index, count))
        return;
    EXPECT_GT(credited_mmc3, 0u);
    if (CYC_HAVE_TESTROMS) {
        EXPECT_GT(credited, credited_mmc3);
    }
}

// The frame counter's IRQ raised in 4-step mode and on the CPU's IRQ line.
void raise_frame_irq()
{
    cyc_apu_write_register(0x4017, 0x00);
    cyc_apu.reset_delay = 0xFF;
    cyc_apu.frame_irq = 1;
    cyc_apu.frame_irq_out = 1;
    cyc_hw.irq_line = 1;
}

TEST(CreditInterval, GrantRefusalsAndReasons)
{
    struct Case {
        const char *what;
        void (*setup)();
        uint32_t reason; // 0: credit expected
    } cases[] = {
        {"idle vertical blank", [] {}, 0},
        {"pending IRQ", [] { cyc_cpu.irq_pending = 1; }, 1},
        {"access point moved", [] { cyc_hw.tick = 8; }, 3},
        // The frame IRQ bounds the credit while its step is ahead.
        {"frame IRQ allowed in 4-step mode",
         [] {
             cyc_apu_write_register(0x4017, 0x00);
             cyc_apu.reset_delay = 0xFF;
         },
         0},
        {"frame counter restart pending in 4-step mode", [] { cyc_apu_write_register(0x4017, 0x00); }, 11},
        {"frame IRQ flag up in 4-step mode",
         [] {
             cyc_apu_write_register(0x4017, 0x00);
             cyc_apu.reset_delay = 0xFF;
             cyc_apu.frame_irq = 1;
         },
         11},
        {"frame IRQ step next cycle",
         [] {
             cyc_apu_write_register(0x4017, 0x00);
             cyc_apu.reset_delay = 0xFF;
             cyc_apu.counter = 29827;
         },
         11},
        {"MMC1-style board unsupported", [] { cyc_cart_use_board(2); }, 4},
        {"IRQ line", [] { cyc_hw.irq_line = 1; }, 5},
        // The frame IRQ's line held off by a set I: nothing can reach the CPU
        // before I is cleared.
        {"frame IRQ out behind a set I",
         [] {
             raise_frame_irq();
             cyc_cpu.flag_i = 1;
         },
         0},
        {"frame IRQ out with I clear",
         [] {
             raise_frame_irq();
             cyc_cpu.flag_i = 0;
         },
         5},
        {"frame IRQ out behind a set I, its clear pending",
         [] {
             raise_frame_irq();
             cyc_apu.frame_irq_clear = 1;
             cyc_cpu.flag_i = 1;
         },
         5},
        // The DMC's IRQ flag and an MMC3's output stay up until a register
        // write.
        {"DMC IRQ behind a set I",
         [] {
             cyc_apu.dmc_irq = 1;
             cyc_hw.irq_line = 1;
             cyc_cpu.flag_i = 1;
         },
         0},
        {"DMC IRQ with I clear",
         [] {
             cyc_apu.dmc_irq = 1;
             cyc_hw.irq_line = 1;
             cyc_cpu.flag_i = 0;
         },
         5},
        {"board IRQ behind a set I",
         [] {
             cyc_cart_use_board(4);
             cyc_cart.irq_out = 1;
             cyc_hw.irq_line = 1;
             cyc_cpu.flag_i = 1;
         },
         0},
        {"board IRQ with I clear",
         [] {
             cyc_cart_use_board(4);
             cyc_cart.irq_out = 1;
             cyc_hw.irq_line = 1;
             cyc_cpu.flag_i = 0;
         },
         5},
        {"NMI edge", [] { cyc_cpu.nmi_edge = 1; }, 7},
        {"MMC1 in 8 KB CHR mode",
         [] {
             cyc_cart_use_board(1);
             cyc_cart.ctrl = 0x00;
             cyc_cart.chr0 = 0x00;
             cyc_cart.chr1 = 0x10;
         },
         0},
        // The pattern fetches would switch PRG or work-RAM banks.
        {"MMC1 in 4 KB CHR mode",
         [] {
             cyc_cart_use_board(1);
             cyc_cart.ctrl = 0x10;
             cyc_cart.chr0 = 0x00;
             cyc_cart.chr1 = 0x10;
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(speed_boot_idle_machine());
        ASSERT_GT(cyc_ppu_idle_estimate(), 0u);
        c.setup();
        bool granted = cyc_bus_interval_begin();
        EXPECT_EQ(granted, c.reason == 0);
        if (c.reason) {
            EXPECT_EQ(cyc_bus_reason, c.reason);
        }
        cyc_cpu.irq_pending = 0;
        cyc_cpu.nmi_edge = 0;
        cyc_hw.irq_line = 0;
        cyc_hw.tick = 1;
        cyc_bus_sync_leave_fast();
    }
}

// The frame IRQ's step and the PPU's frame events end the credit: a grant
// never reaches the cycle that raises the IRQ flag, and with rendering off
// none reaches vertical blank, its end or the line the frame runner waits for.
TEST(CreditInterval, FrameIrqAndBlankBoundTheGrant)
{
    ASSERT_TRUE(speed_boot_idle_machine());
    cyc_apu_write_register(0x4017, 0x00);
    cyc_apu.reset_delay = 0xFF;
    cyc_apu.counter = 29800;
    ASSERT_TRUE(cyc_bus_interval_begin());
    EXPECT_EQ(cyc_credit.left, 27u);
    cyc_bus_sync_leave_fast();

    // Rendering off: the blank state once the switches have settled.
    ASSERT_TRUE(speed_boot_idle_machine());
    cyc_ppu_write_register(0x2001, 0x00);
    for (int i = 0; i < 40000 && cyc_ppu_sched.state != CYC_PPU_SCHED_BLANK; i++) {
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        cyc_bus_read(0x0000);
        cyc_bus_cycle_end(0);
    }
    cyc_bus_update_fast_mode();
    ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_BLANK);
    struct Case {
        unsigned line, dot;
        int32_t wait_line;
        uint32_t credit; // dots to the event, less one, over 3
    } cases[] = {
        {240, 100, -1, (341 - 100 - 1) / 3},
        {250, 0, -1, (11 * 341 + 1 - 1) / 3},
        {10, 5, -1, 8192},
        {10, 5, 12, (2 * 341 - 5 - 1) / 3},
        {241, 0, -1, 0},
        {241, 1, -1, (20 * 341 - 1) / 3},
        {240, 340, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + "/" + std::to_string(c.dot));
        cyc_ppu.scanline = (uint16_t)c.line;
        cyc_ppu.dot = (uint16_t)c.dot;
        cyc_line_callback_scanline = c.wait_line;
        cyc_apu_write_register(0x4017, 0x40);
        cyc_apu.reset_delay = 0xFF;
        EXPECT_EQ(cyc_bus_interval_begin(), c.credit != 0);
        EXPECT_EQ(cyc_credit.left, c.credit);
        if (!c.credit) {
            EXPECT_EQ(cyc_bus_reason, 13u); // ppu_blank
        }
        cyc_credit.left = 0;
    }
    cyc_line_callback_scanline = -1;
    cyc_bus_sync_leave_fast();
}

// From a steady row the credit runs past the row's end up to vertical blank
// (or the line the frame runner waits for); on a board that filters A12 up to
// the first fetch with A12 high of the first row edge whose counted rises
// could raise its IRQ (two an edge with 8x8 sprites, twelve with 8x16).
TEST(CreditInterval, RowsRunOnCreditToVerticalBlank)
{
    ASSERT_TRUE(speed_boot_idle_machine());
    for (int i = 0; i < 40000 && !(cyc_ppu_sched.state == CYC_PPU_SCHED_RENDER && cyc_ppu.scanline == 200); i++) {
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        cyc_bus_read(0x0000);
        cyc_bus_cycle_end(0);
    }
    ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_RENDER);
    const uint32_t dots = 41 * 341 - cyc_ppu.dot;
    EXPECT_EQ(cyc_ppu_idle_estimate(), (dots - 1) / 3);
    cyc_line_callback_scanline = 201;
    EXPECT_EQ(cyc_ppu_idle_estimate(), (341 - cyc_ppu.dot - 1) / 3);
    cyc_line_callback_scanline = -1;
    // The row's edge and line 239's, on the row-edge path between
    // catch-ups, are as steady.
    for (unsigned line : {200u, 239u}) {
        while (cyc_ppu.scanline != line || cyc_ppu.dot < 270) {
            cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
            cyc_bus_read(0x0000);
            cyc_bus_cycle_end(0);
        }
        ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_EDGE);
        const uint32_t to_vblank = ((241 - line) * 341 - cyc_ppu.dot - 1) / 3;
        EXPECT_EQ(cyc_ppu_idle_estimate(), to_vblank);
        if (line != 200)
            continue;
        // Inside line 200's edge on an MMC3: its IRQ off, then due at the
        // next counted rise, then at the fifth (this edge and line 201's may
        // count two each: the credit ends in line 202's). An edge sets A12
        // first at the next row's first pattern fetch (dot 325) with 8x8
        // sprites from $0000, at the first sprite pattern fetch (dot 261)
        // with sprites from $1000.
        cyc_cart_use_board(4);
        cyc_cart.irq_enable = 0;
        EXPECT_EQ(cyc_ppu_idle_estimate(), to_vblank);
        cyc_cart.irq_enable = 1;
        cyc_cart.irq_reload = 0;
        cyc_cart.irq_counter = 1;
        EXPECT_EQ(cyc_ppu_idle_estimate(), (325u - cyc_ppu.dot - 1) / 3);
        cyc_ppu.sprite_table = 1;
        EXPECT_EQ(cyc_ppu_idle_estimate(), 0u) << "sprites from $1000: past dot 261";
        cyc_ppu.sprite_table = 0;
        cyc_cart.irq_counter = 5;
        EXPECT_EQ(cyc_ppu_idle_estimate(), (202u * 341 + 325 - (200u * 341 + cyc_ppu.dot) - 1) / 3);
        cyc_ppu.sprite16 = 1;
        EXPECT_EQ(cyc_ppu_idle_estimate(), 0u) << "8x16 sprites: up to twelve rises an edge";
        cyc_ppu.sprite16 = 0;
        cyc_cart.irq_enable = 0;
        cyc_cart_use_board(0);
    }
}

struct Outcome {
    std::vector<uint8_t> reads;
    uint64_t state, memory, cycles;
    bool operator==(const Outcome &o) const
    {
        return reads == o.reads && state == o.state && memory == o.memory && cycles == o.cycles;
    }
};

// The outcome after the accesses, closing the credit.
Outcome outcome(std::vector<uint8_t> reads)
{
    cyc_bus_sync_leave_fast();
    return {std::move(reads), cyc_diag_state_hash(), cyc_diag_memory_hash(), cyc_hw.cycles};
}

// PPU register accesses, which move the next cycle's access point, among
// credited RAM accesses: the values, state and cycles of full cycles, at
// every alignment, rendering on and off, and from starting points on both
// sides of vertical blank's first dot, at row edges (line 239's into the
// post-render line too) and on the pre-render line before the next frame.
TEST(CreditInterval, MovedAccessPointMatchesFullCycles)
{
    struct Access {
        uint16_t address;
        int value; // -1: read
    };
    const Access registers[] = {{0x2002, -1}, {0x2007, -1}, {0x2000, 0x00}, {0x2000, 0x80}, {0x2001, 0x18}};
    uint64_t credited = 0, credited_edges = 0;
    auto run = [&](unsigned align, uint8_t mask, const Access &reg, unsigned lead, bool credit) {
        std::vector<uint8_t> reads;
        EXPECT_TRUE(speed_boot_before_vertical_blank(align, mask, lead));
        if (credit)
            cyc_bus_update_fast_mode();
        uint64_t before = cyc_credit.cycles;
        for (int k = 0; k < 12; k++) {
            if (reg.value < 0)
                reads.push_back(cyc_cpu_read_data(reg.address, 0));
            else
                cyc_cpu_write_data(reg.address, (uint8_t)reg.value, 0);
            for (int j = 0; j < 3 + k % 5; j++) {
                reads.push_back(cyc_cpu_read_data((uint16_t)(0x10 + j), 0));
                cyc_cpu_write_data((uint16_t)(0x20 + j), (uint8_t)(k * 7 + j), 0);
            }
            reads.push_back(cyc_cpu_read_data(0x2002, 0));
        }
        Outcome out = outcome(std::move(reads));
        credited += cyc_credit.cycles - before;
        if (lead > 341)
            credited_edges += cyc_credit.cycles - before;
        return out;
    };
    for (unsigned align = 0; align < 4; align++)
        for (uint8_t mask : {(uint8_t)0x00, (uint8_t)0x18})
            for (const Access &reg : registers)
                // Row edges of lines 100 and 239, the pre-render line's
                // sprite fetches and its last dots.
                for (unsigned lead : {2u, 30u, 61u, 95u, 140u, 200u, 141u * 341 + 1 - 262, 2u * 341 + 1 - 250,
                                      2u * 341 + 1 - 300, 242u * 341 + 1 - 270, 242u * 341 + 1 - 330}) {
                    SCOPED_TRACE("align " + std::to_string(align) + " mask " + std::to_string(mask) + " register " +
                                 std::to_string(reg.address) + " value " + std::to_string(reg.value) + " lead " +
                                 std::to_string(lead));
                    Outcome full = run(align, mask, reg, lead, false);
                    Outcome fast = run(align, mask, reg, lead, true);
                    EXPECT_TRUE(full == fast);
                }
    EXPECT_GT(credited, 0u);
    EXPECT_GT(credited_edges, 0u);
}

// From a settled row edge on the row-edge path (line 100's, line 239's
// into the post-render line, the pre-render line's into the next frame) the
// credit runs up to vertical blank or its end: long stretches of RAM
// accesses between $2002 reads read the same flags and leave the state,
// memory and cycles of full cycles at every alignment, with rendering on or
// switched off at the edge.
TEST(CreditInterval, RowEdgesRunOnCreditLikeFullCycles)
{
    const uint32_t leads[] = {141 * 341 + 1 - 262, 2 * 341 + 1 - 262, 2 * 341 + 1 - 335, 242 * 341 + 1 - 270,
                              242 * 341 + 1 - 336};
    for (unsigned align = 0; align < 4; align++)
        for (uint32_t lead : leads)
            for (bool switch_off : {false, true}) {
                SCOPED_TRACE("align " + std::to_string(align) + " lead " + std::to_string(lead) + " off " +
                             std::to_string(switch_off));
                auto run = [&](bool credit) {
                    EXPECT_TRUE(speed_boot_before_vertical_blank(align, 0x1E, lead));
                    if (credit) {
                        EXPECT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_EDGE);
                        EXPECT_GT(cyc_ppu_idle_estimate(), 30u);
                        cyc_bus_update_fast_mode();
                    }
                    const uint64_t before = cyc_credit.cycles;
                    std::vector<uint8_t> reads;
                    const int stretches[] = {150, 40, 93, 146, 20, 199};
                    for (int k = 0; k < 6; k++) {
                        for (int j = 0; j < stretches[k]; j++) {
                            reads.push_back(cyc_cpu_read_data((uint16_t)(0x10 + j % 8), 0));
                            cyc_cpu_write_data((uint16_t)(0x20 + j % 8), (uint8_t)(k * 7 + j), 0);
                        }
                        reads.push_back(cyc_cpu_read_data(0x2002, 0));
                        if (k == 0 && switch_off)
                            cyc_cpu_write_data(0x2001, 0x00, 0);
                    }
                    if (credit) {
                        // The first stretch at least, from the edge (the
                        // status reads may be credited too: the interval may
                        // still be open).
                        EXPECT_GE(cyc_credit.cycles + (cyc_credit.spent & 0xFFFF) - before, 80u);
                    }
                    return outcome(std::move(reads));
                };
                Outcome full = run(false);
                Outcome fast = run(true);
                EXPECT_TRUE(full == fast);
            }
}

// The IRQ sources a set I holds off.
enum class HeldIrq { frame, dmc, board };

// An IRQ left up under a set I (the frame IRQ in 4-step mode, the DMC's at
// the end of each one-byte sample, or an MMC3's scanline IRQ with the
// background rendering from $1000), RAM work on credit in between, and I
// cleared in turn by CLI, by PLP and by an RTI (each lets the IRQ in at its
// own point); the handler notes where and in which round each IRQ came, and
// acknowledges it (the DMC's restarts the sample).
std::vector<uint8_t> held_irq_image(HeldIrq source)
{
    FacadeImage img;
    img.mapper = source == HeldIrq::board ? 4 : 0;
    img.program = {
        0x78, 0xA2, 0xFF, 0x9A,                   // $C000 SEI, LDX #$FF, TXS
        0x20, 0x60, 0xC0, 0xEA, 0xEA,             //       JSR setup, NOP, NOP
        0xE8, 0xE6, 0x10, 0xD0, 0xFB,             // $C009 main: INX, INC $10, BNE main
        0xE6, 0x11, 0xA5, 0x11, 0x29, 0x03,       //       INC $11, LDA $11, AND #3
        0xF0, 0x0B, 0xC9, 0x01, 0xF0, 0x0D,       //       BEQ cli, CMP #1, BEQ plp
        0xC9, 0x02, 0xF0, 0x12, 0x4C, 0x09, 0xC0, //       CMP #2, BEQ rti, JMP main
        0x58, 0xEA, 0x78, 0x4C, 0x09, 0xC0,       // $C021 cli: CLI, NOP, SEI, JMP main
        0xA9, 0x00, 0x48, 0x28, 0xEA, 0x78,       // $C027 plp: LDA #0, PHA, PLP, NOP, SEI
        0x4C, 0x09, 0xC0,                         //       JMP main
        0xA9, 0xC0, 0x48, 0xA9, 0x3A, 0x48,       // $C030 rti: push $C03A
        0xA9, 0x00, 0x48, 0x40,                   //       and P = 0, RTI
        0x78, 0x4C, 0x09, 0xC0,                   // $C03A SEI, JMP main
    };
    img.program.resize(0x60, 0xEA);
    switch (source) {
    case HeldIrq::frame:
        img.program.insert(img.program.end(), {0xA9, 0x00, 0x8D, 0x17, 0x40, 0x60}); // $C060 setup: 4-step, IRQ on
        break;
    case HeldIrq::dmc:
        img.program.insert(img.program.end(), {
                                                  0xA9, 0x40, 0x8D, 0x17, 0x40, // $C060 setup: frame IRQ off
                                                  0xA9, 0x8F, 0x8D, 0x10, 0x40, //       DMC IRQ on, rate 15
                                                  0xA9, 0x00, 0x8D, 0x12, 0x40, //       sample at $C000,
                                                  0x8D, 0x13, 0x40,             //       one byte long
                                                  0xA9, 0x10, 0x8D, 0x15, 0x40, //       start it
                                                  0x60,
                                              });
        break;
    case HeldIrq::board:
        img.program.insert(img.program.end(), {
                                                  0xA9, 0x40, 0x8D, 0x17, 0x40, // $C060 setup: frame IRQ off
                                                  0x2C, 0x02, 0x20, 0x10, 0xFB, //       wait for vertical blank
                                                  0x2C, 0x02, 0x20, 0x10, 0xFB, //       three times (the
                                                  0x2C, 0x02, 0x20, 0x10, 0xFB, //       PPU warms up)
                                                  0xA9, 0x10, 0x8D, 0x00, 0x20, //       background at $1000
                                                  0xA9, 0x08, 0x8D, 0x01, 0x20, //       background on
                                                  0xA9, 0x13, 0x8D, 0x00, 0xC0, //       IRQ every 20 lines
                                                  0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0, 0x60,
                                              });
        break;
    }
    img.program.resize(0x80, 0xEA);
    img.program.insert(img.program.end(), {
                                              0x48, 0x8A, 0x48, 0xBA, // $C080 irq: PHA, TXA, PHA, TSX
                                              0xBD, 0x04, 0x01,       //       LDA $0104,X (the pushed PC's low byte)
                                              0xA4, 0x20,             //       LDY $20
                                              0x99, 0x00, 0x03,       //       STA $0300,Y
                                              0xA5, 0x11,             //       LDA $11
                                              0x99, 0x00, 0x04,       //       STA $0400,Y
                                              0xE6, 0x20,             //       INC $20
                                              0x20, 0xA0, 0xC0,       //       JSR ack
                                              0x68, 0xAA, 0x68, 0x40, //       PLA, TAX, PLA, RTI
                                          });
    img.program.resize(0xA0, 0xEA);
    switch (source) {
    case HeldIrq::frame: img.program.insert(img.program.end(), {0xAD, 0x15, 0x40, 0x60}); break; // LDA $4015
    case HeldIrq::dmc: img.program.insert(img.program.end(), {0xA9, 0x10, 0x8D, 0x15, 0x40, 0x60}); break;
    case HeldIrq::board:
        img.program.insert(img.program.end(), {0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x60}); // off and on again
        break;
    }
    std::vector<uint8_t> bytes = facade_build(img);
    const size_t vectors = 16 + img.prg_banks * 16384u - 6;
    bytes[vectors + 4] = 0x80; // IRQ $C080
    bytes[vectors + 5] = 0xC0;
    return bytes;
}

// The frames' records; `irqs`: the IRQs the handler counted.
std::vector<SpeedFrameHash> held_irq_run(const std::vector<uint8_t> &bytes, unsigned align, int frames, int *irqs)
{
    std::vector<SpeedFrameHash> out;
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return out;
    // The power-on RAM pattern, whatever RAM fill a test before chose: the
    // program's counters start from it.
    cyc_cpu.ram_init = 0;
    cyc_machine_power_on(align);
    cyc_machine_reset();
    const uint8_t first = cyc_hw.ram[0x20];
    cyc_diag_log_interrupts(1);
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        out.push_back(speed_frame_record());
    }
    cyc_diag_log_interrupts(0);
    *irqs = (uint8_t)(cyc_hw.ram[0x20] - first);
    return out;
}

TEST(CreditInterval, IrqHeldOffBySetIMatchesFullCycles)
{
    // Traced, the credit goes out an access at a time; the trace hash covers
    // every cycle.
    const struct {
        HeldIrq source;
        unsigned align;
        bool traced;
    } cases[] = {{HeldIrq::frame, 0, false}, {HeldIrq::frame, 3, false}, {HeldIrq::frame, 1, true},
                 {HeldIrq::dmc, 2, false},   {HeldIrq::dmc, 1, true},     {HeldIrq::board, 3, false},
                 {HeldIrq::board, 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("source " + std::to_string((int)c.source) + " align " + std::to_string(c.align) +
                     (c.traced ? " traced" : ""));
        const std::vector<uint8_t> bytes = held_irq_image(c.source);
        cyc_trace_on = c.traced;
        int irqs = 0;
        std::vector<SpeedFrameHash> full = held_irq_run(bytes, c.align, 24, &irqs);
        const uint64_t full_trace = cyc_trace_hash;
        EXPECT_GE(irqs, 22) << "an IRQ about every frame";
        std::vector<SpeedFrameHash> credit;
        {
            CreditAroundInterpreter on;
            credit = held_irq_run(bytes, c.align, 24, &irqs);
            // A fifth of the cycles at least: the held IRQ does not refuse it.
            EXPECT_GT(cyc_credit.cycles, 24u * 29780 / 5);
        }
        cyc_trace_on = 0;
        ASSERT_EQ(full.size(), 24u);
        EXPECT_EQ(speed_first_difference(full, credit), -1);
        EXPECT_EQ(cyc_trace_hash, full_trace);
    }

    // Clearing I ends a grant that rests on it; setting it does not.
    ASSERT_TRUE(speed_boot_idle_machine());
    raise_frame_irq();
    cyc_cpu.flag_i = 1;
    ASSERT_TRUE(cyc_bus_interval_begin());
    cyc_cpu_unpack_status(0x04);
    EXPECT_GT(cyc_credit.left, 0u);
    cyc_cpu_unpack_status(0x00);
    EXPECT_EQ(cyc_credit.left, 0u);
    EXPECT_EQ(cyc_credit.traced_left, 0u);
    EXPECT_FALSE(cyc_bus_interval_begin());
    EXPECT_EQ(cyc_bus_reason, 5u);
    cyc_bus_sync_leave_fast();
}

// A closed interval puts the last credited access on the bus and adds its
// cycles; a sync with nothing credited changes nothing.
TEST(CreditInterval, CloseCopiesTheLastAccessAndCountsCycles)
{
    ASSERT_TRUE(speed_boot_idle_machine());
    uint64_t cycles = cyc_hw.cycles;
    cyc_bus_sync();
    EXPECT_EQ(cyc_hw.cycles, cycles);
    EXPECT_EQ(cyc_credit.left, 0u);

    ASSERT_TRUE(cyc_bus_interval_begin());
    uint32_t n = cyc_credit.left;
    ASSERT_GT(n, 2u);
    for (uint32_t i = 0; i + 1 < n; i++)
        cyc_cpu_read_data(0x0010, 0);
    cyc_cpu_write_data(0x0300, 0x55, 0);
    EXPECT_EQ(cyc_machine_cycles(), cycles + n);
    cyc_bus_sync_leave_fast();
    EXPECT_EQ(cyc_hw.cycles, cycles + n);
    EXPECT_EQ(cyc_hw.cpu_addr, 0x0300);
    EXPECT_EQ(cyc_hw.data_bus, 0x55);
    EXPECT_EQ(cyc_hw.cpu_reading, 0);
    EXPECT_EQ(cyc_hw.ram[0x300], 0x55);
}

// An MMC3's work RAM and PRG bank switches change nothing the PPU or the IRQ
// sees: they go on the credit. A write that moves the pattern or nametable
// mapping or the IRQ, and a read of disabled work RAM (open bus), close the
// interval and take their full cycle.
TEST(CreditInterval, Mmc3WorkRamAndPrgBankAccessesKeepTheCredit)
{
    const struct {
        uint16_t set_addr;
        uint8_t set_value; // written before the interval
        uint16_t address;
        int value; // -1: a read
        bool credited;
    } cases[] = {
        {0x8000, 0x00, 0x6000, 0x5A, true}, // work RAM
        {0x8000, 0x00, 0x7FFF, -1, true},
        {0x8000, 0x00, 0x8000, 0x46, true}, // the PRG mode; the CHR inversion stays
        {0x8000, 0x06, 0x8001, 0x02, true}, // R6
        {0x8000, 0x07, 0x8001, 0x01, true}, // R7
        {0x8000, 0x00, 0xA001, 0x80, true}, // work RAM protect
        {0x8000, 0x00, 0x8000, 0x80, false}, // the CHR inversion
        {0x8000, 0x02, 0x8001, 0x05, false}, // R2, a CHR bank
        {0x8000, 0x00, 0xA000, 0x01, false}, // mirroring
        {0x8000, 0x00, 0xC000, 0x10, false}, // IRQ latch
        {0x8000, 0x00, 0xE001, 0x00, false}, // IRQ on
        {0xA001, 0x00, 0x6000, -1, false},  // work RAM off: open bus
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.value));
        ASSERT_TRUE(speed_boot_idle_machine(4));
        cyc_cart_write(c.set_addr, c.set_value);
        const uint64_t cycles = cyc_hw.cycles;
        cyc_cpu_read_data(0x0010, 0); // opens an interval
        const uint32_t left = cyc_credit.left;
        ASSERT_GT(left, 2u);
        uint8_t expected = 0;
        const bool mapped = cyc_machine_peek(c.address, &expected) != 0;
        if (c.value < 0) {
            const uint8_t got = cyc_cpu_read_data(c.address, 0);
            if (c.credited) {
                EXPECT_TRUE(mapped);
                EXPECT_EQ(got, expected);
            }
        } else {
            cyc_cpu_write_data(c.address, (uint8_t)c.value, 0);
        }
        EXPECT_EQ(cyc_credit.left, c.credited ? left - 1 : 0u);
        EXPECT_EQ(cyc_hw.cycles, c.credited ? cycles : cycles + 2);
        EXPECT_EQ(cyc_machine_cycles(), cycles + 2);
        cyc_bus_sync_leave_fast();
        EXPECT_EQ(cyc_hw.cpu_addr, c.address);
        if (c.value >= 0) {
            EXPECT_EQ(cyc_hw.data_bus, c.value);
        }
    }
    // The switches took effect: the work RAM byte and the bank at $8000.
    ASSERT_TRUE(speed_boot_idle_machine(4));
    cyc_cart_write(0x8000, 0x06);
    cyc_cpu_read_data(0x0010, 0);
    ASSERT_GT(cyc_credit.left, 3u);
    cyc_cpu_write_data(0x6123, 0xA5, 0);
    cyc_cpu_write_data(0x8001, 0x01, 0);
    EXPECT_EQ(cyc_cpu_read_data(0x6123, 0), 0xA5);
    EXPECT_GT(cyc_credit.left, 0u);
    cyc_bus_sync_leave_fast();
    EXPECT_EQ(cyc_bus_prg_bank8k(0x8000), 1u);
}

} // namespace
