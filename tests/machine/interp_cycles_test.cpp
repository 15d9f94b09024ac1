// Bus cycles of the interpreter per addressing class: the exact order of
// reads and writes (dummy reads, double writes, pointer wraps) as recorded by
// the trace callback, and the cycle count of every opcode.
#include <gtest/gtest.h>

#include "cpu_harness.h"

using harness::Cycle;

namespace
{

// A byte of RAM set before the step. The address is masked with $7FF when it is applied, so a row
// can preset only the 2 KiB of internal RAM, never ROM or a register.
struct Poke {
    uint16_t addr;
    uint8_t value;
};

// One instruction with the machine state it starts from and the bus accesses it must make. The
// bytes read and written are not part of the comparison, only direction, address and order.
struct SequenceCase {
    const char *name;
    uint16_t pc;
    std::vector<uint8_t> program;
    // x and y are loaded into the index registers, but z goes into the Z flag: the BNE rows use z
    // = 1 for not taken and z = 0 for taken.
    uint8_t x, y, z;
    std::vector<Poke> ram;
    // One token per bus cycle, R or W followed by the address in four hex digits, separated by
    // single spaces. The text must match the output of harness::render exactly.
    const char *expect; // fetch included
};

// Indexed rows show the address before its high byte is fixed: $10FF + 1 is first read at $1000,
// then at $1100. A store makes that first read even on the same page, so STA $1200,X with X = 1
// reads $1201 before writing it. Branches do the same with PC: from $8002 an offset of $FC (-4)
// leads to $7FFE, and the extra read is at $80FE. JSR fetches its high operand byte only after
// both pushes.
const SequenceCase kSequences[] = {
    {"LDA #", 0x8000, {0xA9, 0x05}, 0, 0, 0, {}, "R8000 R8001"},
    {"LDA zp", 0x8000, {0xA5, 0x10}, 0, 0, 0, {}, "R8000 R8001 R0010"},
    {"LDA zp,X wraps in page 0", 0x8000, {0xB5, 0xFF}, 2, 0, 0, {}, "R8000 R8001 R00FF R0001"},
    {"LDX zp,Y", 0x8000, {0xB6, 0x10}, 0, 1, 0, {}, "R8000 R8001 R0010 R0011"},
    {"LDA abs", 0x8000, {0xAD, 0x34, 0x12}, 0, 0, 0, {}, "R8000 R8001 R8002 R1234"},
    {"LDA abs,X same page", 0x8000, {0xBD, 0xFF, 0x10}, 0, 0, 0, {}, "R8000 R8001 R8002 R10FF"},
    {"LDA abs,X page crossed", 0x8000, {0xBD, 0xFF, 0x10}, 1, 0, 0, {}, "R8000 R8001 R8002 R1000 R1100"},
    {"LDA abs,Y page crossed", 0x8000, {0xB9, 0xFF, 0x10}, 0, 1, 0, {}, "R8000 R8001 R8002 R1000 R1100"},
    {"LDA (zp,X) pointer wraps",
     0x8000,
     {0xA1, 0xFE},
     1,
     0,
     0,
     {{0xFF, 0x34}, {0x00, 0x12}},
     "R8000 R8001 R00FE R00FF R0000 R1234"},
    {"LDA (zp),Y pointer wraps",
     0x8000,
     {0xB1, 0xFF},
     0,
     0,
     0,
     {{0xFF, 0x34}, {0x00, 0x02}},
     "R8000 R8001 R00FF R0000 R0234"},
    {"LDA (zp),Y page crossed",
     0x8000,
     {0xB1, 0x10},
     0,
     1,
     0,
     {{0x10, 0xFF}, {0x11, 0x02}},
     "R8000 R8001 R0010 R0011 R0200 R0300"},
    {"STA zp", 0x8000, {0x85, 0x10}, 0, 0, 0, {}, "R8000 R8001 W0010"},
    {"STA zp,X", 0x8000, {0x95, 0x10}, 1, 0, 0, {}, "R8000 R8001 R0010 W0011"},
    {"STA abs", 0x8000, {0x8D, 0x00, 0x02}, 0, 0, 0, {}, "R8000 R8001 R8002 W0200"},
    {"STA abs,X reads the address first", 0x8000, {0x9D, 0x00, 0x12}, 1, 0, 0, {}, "R8000 R8001 R8002 R1201 W1201"},
    {"STA abs,X page crossed", 0x8000, {0x9D, 0xFF, 0x12}, 1, 0, 0, {}, "R8000 R8001 R8002 R1200 W1300"},
    {"STA (zp,X)", 0x8000, {0x81, 0x10}, 0, 0, 0, {{0x10, 0x00}, {0x11, 0x02}}, "R8000 R8001 R0010 R0010 R0011 W0200"},
    {"STA (zp),Y", 0x8000, {0x91, 0x10}, 0, 1, 0, {{0x10, 0x00}, {0x11, 0x02}}, "R8000 R8001 R0010 R0011 R0201 W0201"},
    {"ASL A", 0x8000, {0x0A}, 0, 0, 0, {}, "R8000 R8001"},
    {"INC zp writes old then new", 0x8000, {0xE6, 0x10}, 0, 0, 0, {}, "R8000 R8001 R0010 W0010 W0010"},
    {"INC zp,X", 0x8000, {0xF6, 0x10}, 1, 0, 0, {}, "R8000 R8001 R0010 R0011 W0011 W0011"},
    {"INC abs", 0x8000, {0xEE, 0x00, 0x02}, 0, 0, 0, {}, "R8000 R8001 R8002 R0200 W0200 W0200"},
    {"INC abs,X", 0x8000, {0xFE, 0xFF, 0x01}, 1, 0, 0, {}, "R8000 R8001 R8002 R0100 R0200 W0200 W0200"},
    {"DCP abs,Y", 0x8000, {0xDB, 0x00, 0x02}, 0, 1, 0, {}, "R8000 R8001 R8002 R0201 R0201 W0201 W0201"},
    {"SLO (zp,X)",
     0x8000,
     {0x03, 0x10},
     0,
     0,
     0,
     {{0x10, 0x00}, {0x11, 0x02}},
     "R8000 R8001 R0010 R0010 R0011 R0200 W0200 W0200"},
    {"ISC (zp),Y",
     0x8000,
     {0xF3, 0x10},
     0,
     0,
     0,
     {{0x10, 0x00}, {0x11, 0x02}},
     "R8000 R8001 R0010 R0011 R0200 R0200 W0200 W0200"},
    {"NOP", 0x8000, {0xEA}, 0, 0, 0, {}, "R8000 R8001"},
    {"NOP abs,X page crossed", 0x8000, {0x1C, 0xFF, 0x10}, 1, 0, 0, {}, "R8000 R8001 R8002 R1000 R1100"},
    {"PHA", 0x8000, {0x48}, 0, 0, 0, {}, "R8000 R8001 W01FD"},
    {"PLA", 0x8000, {0x68}, 0, 0, 0, {}, "R8000 R8001 R01FD R01FE"},
    {"JSR", 0x8000, {0x20, 0x34, 0x12}, 0, 0, 0, {}, "R8000 R8001 R01FD W01FD W01FC R8002"},
    {"RTS", 0x8000, {0x60}, 0, 0, 0, {{0x1FE, 0x02}, {0x1FF, 0x90}}, "R8000 R8001 R01FD R01FE R01FF R9002"},
    {"RTI pulls across the stack wrap",
     0x8000,
     {0x40},
     0,
     0,
     0,
     {{0x1FE, 0x20}, {0x1FF, 0x00}, {0x100, 0x90}},
     "R8000 R8001 R01FD R01FE R01FF R0100"},
    {"JMP abs", 0x8000, {0x4C, 0x00, 0x90}, 0, 0, 0, {}, "R8000 R8001 R8002"},
    {"JMP (abs) high byte from the same page",
     0x8000,
     {0x6C, 0xFF, 0x12},
     0,
     0,
     0,
     {},
     "R8000 R8001 R8002 R12FF R1200"},
    {"BRK", 0x8000, {0x00}, 0, 0, 0, {}, "R8000 R8001 W01FD W01FC W01FB RFFFE RFFFF"},
    {"BNE not taken", 0x8000, {0xD0, 0x10}, 0, 0, 1, {}, "R8000 R8001"},
    {"BNE taken", 0x8000, {0xD0, 0x10}, 0, 0, 0, {}, "R8000 R8001 R8002"},
    {"BNE taken across a page", 0x80F0, {0xD0, 0x20}, 0, 0, 0, {}, "R80F0 R80F1 R80F2 R8012"},
    {"BNE taken backwards across a page", 0x8000, {0xD0, 0xFC}, 0, 0, 0, {}, "R8000 R8001 R8002 R80FE"},
    {"operand fetch after $FFFF wraps", 0xFFFF, {0xA9}, 0, 0, 0, {{0x0000, 0x42}}, "RFFFF R0000"},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages; without it, it would fall back to dumping the bytes of the struct.
void PrintTo(const SequenceCase &c, std::ostream *os)
{
    *os << c.name;
}

class InterpSequence : public ::testing::TestWithParam<SequenceCase>
{
};

// Lays the row's program, RAM and registers over a booted machine, runs one instruction and
// compares the recorded cycles as one string, so a mismatch shows the whole sequence side by side.
TEST_P(InterpSequence, ReadsAndWritesInOrder)
{
    const SequenceCase &c = GetParam();
    // The stack rows depend on the stack pointer being $FD after boot: PHA writes $01FD, and RTI
    // pulls from $01FE, $01FF and then $0100.
    harness::boot();
    // Bytes are placed one at a time with a 16-bit address. The row that starts at $FFFF has only
    // its opcode here; its operand comes from RAM at $0000 through the ram list.
    for (size_t i = 0; i < c.program.size(); i++)
        harness::poke_rom((uint16_t)(c.pc + i), {c.program[i]});
    for (const Poke &p : c.ram)
        cyc_hw.ram[p.addr & 0x7FF] = p.value;
    // PC is set directly instead of through the reset vector, which lets a row start at $80F0,
    // where a branch of $20 from $80F2 ends at $8112 and crosses a page.
    cyc_cpu.pc = c.pc;
    cyc_cpu.x = c.x;
    cyc_cpu.y = c.y;
    cyc_cpu.flag_z = c.z;
    std::vector<Cycle> cycles = harness::step();
    EXPECT_EQ(harness::render(cycles), c.expect);
    // Only the final cycle carries the last-cycle mark.
    for (size_t i = 0; i < cycles.size(); i++)
        EXPECT_EQ(cycles[i].last, i + 1 == cycles.size() ? 1 : 0) << "cycle " << i;
}

INSTANTIATE_TEST_SUITE_P(AddressingClasses, InterpSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite. Every other character becomes an
                             // underscore, so "LDA zp,X" and "LDA (zp,X)" stay apart by their
                             // underscores. Two rows that differ only in which punctuation they
                             // use would collide.
                             std::string n;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (const char *p = info.param.name; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

// Standard cycle counts without page crossing (JAM: fetch plus four reads).
const uint8_t kCycles[256] = {
    7, 6, 5, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
    6, 6, 5, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
    6, 6, 5, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
    6, 6, 5, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, //
    2, 6, 5, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, //
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, //
    2, 5, 5, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, //
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, //
    2, 5, 5, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, //
};

// Runs each opcode once from a fresh boot and compares the advance of the cycle counter with
// kCycles. The setup avoids the two things that would add cycles: page crossings and taken
// branches.
TEST(InterpCycles, EveryOpcodeTakesItsStandardCount)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int op = 0; op < 256; op++) {
        harness::boot();
        // Operands $10 $02: zero page $10, absolute $0210; index 0, pointer
        // $0200 at $10, so no page is crossed. Branches are not taken.
        harness::poke_rom(0x8000, {(uint8_t)op, 0x10, 0x02});
        cyc_hw.ram[0x10] = 0x00;
        cyc_hw.ram[0x11] = 0x02;
        // These four branch when their flag is clear, so the flag is set for them. BMI, BVS, BCS
        // and BEQ branch on a set flag and stay untaken with the flags at 0. A taken branch would
        // count 3 instead of 2.
        cyc_cpu.flag_n = (op == 0x10) ? 1 : 0; // BPL
        cyc_cpu.flag_v = (op == 0x50) ? 1 : 0; // BVC
        cyc_cpu.flag_c = (op == 0x90) ? 1 : 0; // BCC
        cyc_cpu.flag_z = (op == 0xD0) ? 1 : 0; // BNE
        // The count is taken as a difference, so cycles already on the counter after boot do not
        // matter.
        uint64_t before = cyc_hw.cycles;
        cyc_cpu_step();
        EXPECT_EQ(cyc_hw.cycles - before, kCycles[op]) << "opcode " << std::hex << op;
    }
}

// An instruction takes one extra cycle per page crossing in the read class;
// stores and read-modify-writes always pay it.
TEST(InterpCycles, PageCrossingCostsReadsOnly)
{
    struct Case {
        std::vector<uint8_t> program;
        // Loaded into both X and Y, so one column serves abs,X, abs,Y and (zp),Y alike.
        uint8_t index;
        // The total for the instruction, not the extra: LDA $10FF,X takes 4 cycles with X = 0 and
        // 5 with X = 1, while STA takes 5 either way.
        unsigned cycles;
    } cases[] = {
        {{0xBD, 0xFF, 0x10}, 0, 4}, {{0xBD, 0xFF, 0x10}, 1, 5}, // LDA abs,X
        {{0xB1, 0x10}, 0, 5},       {{0xB1, 0x10}, 1, 6},       // LDA (zp),Y, pointer $02FF
        {{0x9D, 0xFF, 0x10}, 0, 5}, {{0x9D, 0xFF, 0x10}, 1, 5}, // STA abs,X
        {{0x91, 0x10}, 0, 6},       {{0x91, 0x10}, 1, 6},       // STA (zp),Y
        {{0xFE, 0xFF, 0x02}, 1, 7},                             // INC abs,X
        {{0xBF, 0xFF, 0x02}, 1, 5},                             // LAX abs,Y
    };
    for (const Case &c : cases) {
        harness::boot();
        for (size_t i = 0; i < c.program.size(); i++)
            harness::poke_rom((uint16_t)(0x8000 + i), {c.program[i]});
        // The pointer $02FF sits on the last byte of a page, so index 1 reaches $0300 and crosses,
        // and index 0 does not.
        cyc_hw.ram[0x10] = 0xFF;
        cyc_hw.ram[0x11] = 0x02;
        cyc_cpu.x = c.index;
        cyc_cpu.y = c.index;
        uint64_t before = cyc_hw.cycles;
        cyc_cpu_step();
        EXPECT_EQ(cyc_hw.cycles - before, c.cycles)
            << "opcode " << std::hex << (int)c.program[0] << " index " << (int)c.index;
    }
}

} // namespace
