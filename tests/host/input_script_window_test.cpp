// The window's side of scripted input: only with an active script, pad
// bytes and extra words without the override steps.
#include <gtest/gtest.h>

#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "../runner/temp_dir.h"

namespace
{

// Loads six steps for frames 10 and 20 and plays those frames by hand, first with the script
// inactive and then active, to see which pad bytes and extra words change. Loading does not
// activate the script, so the test sets the flag itself between the two passes.
TEST(WindowScript, PadsAndExtraWordsOfAnActiveScript)
{
    TempDir dir;
    spit(dir / "in.txt", "10 A\n10 2:B\n10 L1:START\n10 X2:L+R\n20 3:UP\n20 4:DOWN\n");
    cyc_input_script_reset();
    testing::internal::CaptureStdout();
    ASSERT_EQ(cyc_input_script_load((dir / "in.txt").c_str()), 1);
    testing::internal::GetCapturedStdout();

    uint8_t pads[4] = {7, 7, 7, 7};
    EXPECT_EQ(cyc_input_script_frame(10, pads, 4), 0) << "inactive: nothing done";
    EXPECT_EQ(pads[0], 7);
    uint32_t words[3] = {5, 5, 5};
    cyc_input_script_extras(words, 3);
    EXPECT_EQ(words[1], 5u);

    cyc_input_script_state.active = 1;
    EXPECT_EQ(cyc_input_script_frame(10, pads, 2), 1);
    // Buttons fill the byte from the top bit: A is 0x80 and B 0x40, while UP is 0x08 and DOWN
    // 0x04.
    EXPECT_EQ(pads[0], 0x80);
    EXPECT_EQ(pads[1], 0x40);
    EXPECT_EQ(pads[2], 7) << "at most the buffer's length";
    EXPECT_EQ(cyc_input_script_state.override_on[0], 0) << "the window passes over overrides";
    cyc_input_script_extras(words, 3);
    EXPECT_EQ(words[0], 5u) << "a player without an extra-word step keeps the caller's word";
    // L+R sets the two lowest bits, and the result replaces the caller's 5 instead of being merged
    // into it, which would give 7.
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 5u);
    EXPECT_EQ(cyc_input_script_frame(20, pads, 8), 1);
    EXPECT_EQ(pads[2], 0x08);
    EXPECT_EQ(pads[3], 0x04);
    cyc_input_script_extras(nullptr, 4);
    cyc_input_script_reset();
}

} // namespace
