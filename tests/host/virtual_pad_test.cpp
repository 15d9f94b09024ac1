// The --virtual-pad script reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "virtual_pad.h"

namespace
{

// Holds one parse result for a test; the destructor frees the steps even when a failed ASSERT_
// leaves the test early.
struct Read {
    int whole;
    CycPadScript script{};
    ~Read()
    {
        cyc_pad_script_free(&script);
    }
};

void read_text(Read *r, const std::string &text)
{
    // The stream reads the string's own buffer, so text must outlive it; mode "r" never writes,
    // which makes the const_cast acceptable.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    r->whole = cyc_pad_script_read(&r->script, f, "pad.txt");
    fclose(f);
}

TEST(VirtualPadScript, StepsButtonsAxesAndComments)
{
    Read r;
    read_text(&r, "# start\n\n  10 a\n20\tstart b\r\n30 -\n40 leftx+ lefty-\nno frame here\n50 - a\n");
    ASSERT_EQ(1, r.whole);
    // The comment, the blank line and the line without a frame number add no step and do not fail
    // the read.
    ASSERT_EQ(5, r.script.count);
    EXPECT_EQ(10, r.script.steps[0].frame);
    EXPECT_EQ(1u << 0, r.script.steps[0].buttons); // SDL button A
    // Tab separator and CRLF ending: start is bit 6 and b is bit 1, so 0x42.
    EXPECT_EQ((1u << 6) | (1u << 1), r.script.steps[1].buttons);
    EXPECT_EQ(0u, r.script.steps[2].buttons);
    EXPECT_EQ(32767, r.script.steps[3].axes[0]);
    EXPECT_EQ(-32768, r.script.steps[3].axes[1]);
    EXPECT_EQ(0u, r.script.steps[4].buttons); // "-" ends the line
}

TEST(VirtualPadScript, GrowsPastThirtyTwoSteps)
{
    std::string text;
    for (int i = 0; i < 100; i++)
        text += std::to_string(i) + " a\n";
    Read r;
    read_text(&r, text);
    EXPECT_EQ(1, r.whole);
    ASSERT_EQ(100, r.script.count);
    EXPECT_EQ(99, r.script.steps[99].frame);
}

// A bad token and a line over 255 characters stop the read; the steps
// before stay, and the caller attaches nothing.
TEST(VirtualPadScript, RefusedLines)
{
    // 264 characters before the newline, with b past the 255 limit: cutting the line there would
    // leave a valid-looking "3 a".
    const std::string overlong = "3 a" + std::string(260, ' ') + "b\n";
    for (const std::string &bad : {std::string("3 a jump\n"), overlong}) {
        Read r;
        testing::internal::CaptureStderr();
        read_text(&r, "1 a\n" + bad + "5 b\n");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, r.whole);
        // Only "1 a" counts; the valid "5 b" after the bad line is never reached.
        EXPECT_EQ(1, r.script.count);
        EXPECT_EQ(0u, err.find("pad.txt: unknown controller input ")) << err;
    }
}

} // namespace
