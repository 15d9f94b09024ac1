// The reset button through the machine: the CPU registers a reset keeps, and
// the APU's $4015 and frame counter after a reset next to the same after
// power-on.
#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace
{

// Reset handler: stores A, X, Y, S and P as the reset left them at $00-$04,
// then loads A = $12, Y = $F6 (N set), S = $C0, X = $34, sets C and D and
// waits. I stays set, so the APU frame IRQ never interrupts it.
const std::initializer_list<uint8_t> register_probe = {
    0x08,             // PHP
    0x85, 0x00,       // STA $00
    0x86, 0x01,       // STX $01
    0x84, 0x02,       // STY $02
    0xBA,             // TSX
    0xE8,             // INX
    0x86, 0x03,       // STX $03
    0x68,             // PLA
    0x85, 0x04,       // STA $04
    0xA2, 0xC0,       // LDX #$C0
    0x9A,             // TXS
    0xA2, 0x34,       // LDX #$34
    0xA9, 0x12,       // LDA #$12
    0xA0, 0xF6,       // LDY #$F6
    0x38,             // SEC
    0xF8,             // SED
    0x4C, 0x19, 0x80, // JMP * (at $8019)
};

} // namespace

TEST(ResetButton, RegistersAfterPowerOnAndAfterAResetMidProgram)
{
    struct Case {
        const char *name;
        int resets;      // presses of the button after the power-on frame
        uint8_t seen[5]; // A, X, Y, S, P (as PHP pushes it) at the reset vector
    } cases[] = {
        {"power-on", 0, {0x00, 0x00, 0x00, 0xFD, 0x34}},
        {"reset mid-program", 1, {0x12, 0x34, 0xF6, 0xBD, 0xBD}},
        {"second reset", 2, {0x12, 0x34, 0xF6, 0xBD, 0xBD}},
    };
    for (const Case &c : cases) {
        harness::boot(register_probe, 0x8000, false);
        cyc_run_frame();
        for (int r = 0; r < c.resets; r++) {
            cyc_machine_reset();
            cyc_run_frame();
        }
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(cyc_hw.ram[i], c.seen[i]) << c.name << " byte " << i;
        EXPECT_EQ(cyc_cpu.flag_i, 1) << c.name;
    }
}

// A JAM halts the CPU until the button: the reset clears the halt and keeps
// the registers the JAM left.
TEST(ResetButton, ClearsAJamAndKeepsRegisters)
{
    harness::boot({0xA9, 0x5A, 0xA2, 0x77, 0x02}); // LDA #$5A LDX #$77 JAM
    for (int i = 0; i < 4; i++)
        harness::step();
    ASSERT_EQ(cyc_cpu.halted, 1);
    const uint8_t s = cyc_cpu.s;
    cyc_machine_reset();
    cyc_cpu_reset_step();
    EXPECT_EQ(cyc_cpu.halted, 0);
    EXPECT_EQ(cyc_cpu.pc, 0x8000);
    EXPECT_EQ(cyc_cpu.a, 0x5A);
    EXPECT_EQ(cyc_cpu.x, 0x77);
    EXPECT_EQ(cyc_cpu.s, (uint8_t)(s - 3));
}

// $4015 and the frame counter right after the reset sequence: channels off,
// DMC and frame flags clear, the frame counter restarted in the mode last
// written to $4017 with the power-on delay before the frame IRQ; the
// triangle's linear counter and the channel registers keep their values.
TEST(ResetButton, ApuAfterAResetMatchesPowerOn)
{
    struct Case {
        const char *name;
        bool press;        // a reset after some activity, else the power-on itself
        uint8_t last_4017; // written before the press
        long flag_after;   // cycles from the end of the reset sequence to the frame flag; -1 none
        bool irq_output;   // the flag drives the IRQ line
    } cases[] = {
        {"power-on", false, 0x00, 29820, true},
        {"reset, 4-step mode", true, 0x00, 29820, true},
        // Inhibited, the flag still shows for two steps but drives nothing.
        {"reset, IRQ inhibited", true, 0x40, 29820, false},
        {"reset, 5-step mode", true, 0x80, -1, false},
    };
    for (const Case &c : cases) {
        harness::boot({}, 0x8000, false); // NOPs everywhere
        if (c.press) {
            cyc_cpu_reset_step();
            cyc_apu_write_register(0x4017, c.last_4017);
            cyc_apu_write_register(0x4015, 0x1F);
            cyc_apu_write_register(0x4003, 0x08); // pulse 1 length 254
            cyc_apu_write_register(0x400B, 0x08); // triangle length and linear reload
            cyc_apu_write_register(0x4008, 0x7F);
            cyc_apu_write_register(0x4013, 0x10); // DMC sample of 257 bytes
            cyc_apu_write_register(0x4015, 0x1F);
            while (cyc_hw.cycles < 40000) // past one 4-step frame IRQ
                cyc_cpu_step();
            cyc_apu.dmc_irq = 1;
            cyc_apu.tri_linear = 0x33;
            cyc_machine_reset();
        }
        cyc_cpu_reset_step();
        const uint64_t start = cyc_hw.cycles;
        EXPECT_EQ(cyc_apu_read_status() & 0xDF, 0x00) << c.name;
        EXPECT_EQ(cyc_apu.five_step, c.last_4017 >> 7) << c.name;
        EXPECT_EQ(cyc_apu.irq_inhibit, (c.last_4017 >> 6) & 1) << c.name;
        if (c.press) {
            EXPECT_EQ(cyc_apu.tri_linear, 0x33) << c.name;
            EXPECT_EQ(cyc_apu.reg[8], 0x7F) << c.name;
        }
        long seen = -1;
        bool output = false;
        while (cyc_hw.cycles - start < 2 * 29830) {
            cyc_cpu_step();
            if (cyc_apu.frame_irq && seen < 0)
                seen = (long)(cyc_hw.cycles - start);
            output |= cyc_apu.frame_irq_out != 0;
        }
        EXPECT_EQ(seen, c.flag_after) << c.name;
        EXPECT_EQ(output, c.irq_output) << c.name;
    }
}

// A press in vertical blank with the NMI enabled: the PPU is not reset, so its
// NMI output stays high; the reset sequence goes to the reset vector and no
// NMI follows until the next vertical blank.
TEST(ResetButton, PressDuringVblankTakesNoNmi)
{
    harness::boot({0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x05, 0x80}, 0x8000, false); // NMI on, JMP *
    harness::poke_rom(0x9000, {0xE6, 0x10, 0x40});                                  // INC $10, RTI
    cyc_run_frame();
    cyc_run_frame();
    ASSERT_EQ(cyc_hw.ram[0x10], 1); // the first frame's vertical blank
    ASSERT_TRUE(cyc_ppu_nmi_output());
    cyc_machine_reset();
    cyc_cpu_reset_step();
    EXPECT_EQ(cyc_cpu.pc, 0x8000);
    for (int i = 0; i < 50; i++)
        cyc_cpu_step();
    EXPECT_EQ(cyc_hw.ram[0x10], 1);
    cyc_run_frame();
    cyc_run_frame();
    EXPECT_EQ(cyc_hw.ram[0x10], 2);
}
