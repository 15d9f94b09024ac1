// The per-frame extra values and the input forwarder with a game module that
// has no input slot (this program's presentation module).
#include <gtest/gtest.h>

#include "game_module.h"

namespace
{

TEST(ExtraValues, FourOfEachZeroFilledAndZeroOutside)
{
    const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes are offered but four are kept, numbered from 1: byte 5 reads 0 although bytes[4]
    // is 5.
    cyc_extra_bytes_set(bytes, 7);
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(cyc_extra_byte_get(i), i);
    EXPECT_EQ(cyc_extra_byte_get(0), 0);
    EXPECT_EQ(cyc_extra_byte_get(5), 0);
    // A shorter set replaces all four: byte 3 falls from 3 to 0 instead of keeping its earlier
    // value.
    cyc_extra_bytes_set(bytes, 2);
    EXPECT_EQ(cyc_extra_byte_get(2), 2);
    EXPECT_EQ(cyc_extra_byte_get(3), 0);
    cyc_extra_bytes_set(nullptr, 4);
    EXPECT_EQ(cyc_extra_byte_get(1), 0);

    const uint32_t words[5] = {0x10, 3, 0xFFFFFFFF, 2, 9};
    cyc_extra_words_set(words, 5);
    EXPECT_EQ(cyc_extra_word_get(1), 0x10u);
    EXPECT_EQ(cyc_extra_word_get(3), 0xFFFFFFFFu);
    EXPECT_EQ(cyc_extra_word_get(4), 2u);
    EXPECT_EQ(cyc_extra_word_get(5), 0u);
    EXPECT_EQ(cyc_extra_word_get(-1), 0u);
    // A negative count acts as an empty set, so word 1 falls from 0x10 to 0.
    cyc_extra_words_set(words, -3);
    EXPECT_EQ(cyc_extra_word_get(1), 0u);
    // Word 1 is filled again so that the null call has something to clear.
    cyc_extra_words_set(words, 1);
    cyc_extra_words_set(nullptr, 4);
    EXPECT_EQ(cyc_extra_word_get(1), 0u);
}

TEST(ExtraValues, InputForwarderPutsThePadsIntoBytesOneAndTwo)
{
    const CycGameModule *m = cyc_game_module_get();
    // A module with its own input slot could handle the pads differently, so the test needs none.
    ASSERT_TRUE(!m || !m->input);
    // The 9s must be overwritten by the pads, while 0x33 and 0x44 must survive.
    const uint8_t four[4] = {9, 9, 0x33, 0x44};
    cyc_extra_bytes_set(four, 4);
    uint8_t pads[2] = {0x90, 0x48};
    cyc_game_module_input(pads);
    EXPECT_EQ(pads[0], 0x90);
    EXPECT_EQ(pads[1], 0x48);
    EXPECT_EQ(cyc_extra_byte_get(1), 0x90);
    EXPECT_EQ(cyc_extra_byte_get(2), 0x48);
    EXPECT_EQ(cyc_extra_byte_get(3), 0x33);
    EXPECT_EQ(cyc_extra_byte_get(4), 0x44);
}

} // namespace
