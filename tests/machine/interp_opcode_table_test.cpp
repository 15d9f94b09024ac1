// The shared opcode table agrees with what the interpreter does: PC advance,
// number of writes per access class, and where the read hook applies.
#include <gtest/gtest.h>

#include "cpu_harness.h"
#include "opcode_table.h"

namespace
{

// A global because the hook is a plain function without a context argument. It is reset before
// each step.
int g_hook_calls;
// Counts the call and hands the value back unchanged, so the instruction runs as it would without
// a hook.
uint8_t count_hook(uint16_t, uint16_t, uint8_t value)
{
    g_hook_calls += 1;
    return value;
}

TEST(OpcodeTable, MatchesTheInterpreter)
{
    for (int op = 0; op < 256; op++) {
        const CycOpcodeInfo &info = cyc_opcode_table[op];
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " " << info.mnemonic);
        // These classes break the rules checked below: jumps, branches and jams need not end at PC
        // + length, and stack instructions such as PHA write without being stores.
        if (info.access == CYC_AC_CONTROL || info.access == CYC_AC_BRANCH || info.access == CYC_AC_JAM ||
            info.access == CYC_AC_STACK)
            continue;
        harness::boot();
        // Operands $10 $02 point into RAM in every mode (pointer $0200 at $10).
        harness::poke_rom(0x8000, {(uint8_t)op, 0x10, 0x02});
        cyc_hw.ram[0x10] = 0x00;
        cyc_hw.ram[0x11] = 0x02;
        g_hook_calls = 0;
        cyc_mod_set_read_hook(count_hook);
        std::vector<harness::Cycle> cycles = harness::step();
        // Removed right after the step, so that later tests do not run with this hook installed.
        cyc_mod_set_read_hook(nullptr);
        EXPECT_EQ(cyc_cpu.pc, 0x8000 + info.length);
        int writes = 0;
        for (const harness::Cycle &c : cycles)
            writes += c.type == 'W';
        // A read-modify-write puts the old value on the bus before the new one, hence two writes.
        int want_writes = info.access == CYC_AC_RMW ? 2 : info.access == CYC_AC_WRITE ? 1 : 0;
        EXPECT_EQ(writes, want_writes);
        // At most one call, even for instructions that also make dummy reads.
        EXPECT_EQ(g_hook_calls, info.read_hooked ? 1 : 0);
        // Opcode and operand fetch are the whole instruction.
        if (info.mode == CYC_AM_IMM) {
            EXPECT_EQ(cycles.size(), 2u);
        }
    }
}

TEST(OpcodeTable, ClassesOfTheIrregularOpcodes)
{
    EXPECT_EQ(cyc_opcode_table[0x00].length, 2) << "BRK skips a byte";
    EXPECT_EQ(cyc_opcode_table[0x6C].mode, CYC_AM_IND);
    EXPECT_EQ(cyc_opcode_table[0x20].access, CYC_AC_CONTROL);
    EXPECT_EQ(cyc_opcode_table[0x28].access, CYC_AC_STACK);
    EXPECT_EQ(cyc_opcode_table[0xEB].access, CYC_AC_READ);
    EXPECT_EQ(cyc_opcode_table[0x9B].access, CYC_AC_WRITE) << "TAS stores";
    EXPECT_EQ(cyc_opcode_table[0xBB].read_hooked, 1) << "LAS reads memory";
    int jams = 0;
    // The comparison adds 1 for each jam entry.
    for (const CycOpcodeInfo &info : cyc_opcode_table)
        jams += info.access == CYC_AC_JAM;
    EXPECT_EQ(jams, 12);
}

} // namespace
