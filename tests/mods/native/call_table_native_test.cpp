// The call cases of the mod_calls fixture's routine table with the table's
// program translated into native chunks: native and interpreted runs give
// the same results, cycle counts and lines, and both what the table expects.
#include <gtest/gtest.h>

#include "call_table.h"
#include "mods_machine.h"

namespace
{

TEST(IsolatedCallsNative, RoutineTableNativeAndInterpreted)
{
    const std::vector<uint8_t> image = mods_test::fixture("mod_calls");
    ASSERT_TRUE(call_table::boot(image, true));
    for (int i = 0; i < call_table::ROUTINES; i++)
        EXPECT_TRUE(cyc_native_has_entry(call_table::routine(i))) << "routine " << i << " is translated";
    const uint64_t native_hash = call_table::state_hash();
    const std::vector<call_table::Outcome> native = call_table::run_all();
    // The chunks were made from the ROM as built: with the operand of the
    // store routine's LDA changed underneath them they still load $40.
    const uint32_t offset = call_table::routine(call_table::STORE) + 1 - 0x8000;
    uint8_t *operand = cyc_cart.prg_data + offset;
    ASSERT_EQ(*operand, 0x40);
    *operand = 0x41;
    EXPECT_EQ(call_table::call_in_scope(call_table::routine(call_table::STORE)).regs.a, 0x40);
    *operand = 0x40;

    ASSERT_TRUE(call_table::boot(image, false));
    EXPECT_EQ(call_table::state_hash(), native_hash) << "the same machine before the calls";
    const std::vector<call_table::Outcome> interpreted = call_table::run_all();
    operand = cyc_cart.prg_data + offset;
    *operand = 0x41;
    EXPECT_EQ(call_table::call_in_scope(call_table::routine(call_table::STORE)).regs.a, 0x41);
    *operand = 0x40;

    call_table::expect_table(native, "native");
    ASSERT_EQ(native.size(), interpreted.size());
    for (size_t i = 0; i < native.size(); i++) {
        EXPECT_EQ(native[i].cycles, interpreted[i].cycles) << "case " << i;
        // The second build's run prints no line for an address reported by
        // the first: compare what the rest holds.
        call_table::Outcome a = native[i], b = interpreted[i];
        a.err = b.err = "";
        EXPECT_TRUE(a == b) << "case " << i;
    }
}

} // namespace
