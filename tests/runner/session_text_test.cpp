// The "nes-session/1" text: key registration, the written text byte for
// byte, applying with its refusals, and the one-line escape.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cyc_session.h"

namespace
{

// The callbacks take no context argument, so what they see has to go into globals, which SetUp
// clears before each test.
std::map<std::string, std::string> values; // what the setters received
std::string host_a = "1", host_b = "two";
int resets, applied;

void read_a(char *b, size_t n)
{
    snprintf(b, n, "%s", host_a.c_str());
}
void read_b(char *b, size_t n)
{
    snprintf(b, n, "%s", host_b.c_str());
}
void read_current(char *b, size_t n)
{
    snprintf(b, n, "live");
}
void read_long(char *b, size_t n)
{
    memset(b, 'v', n); // no end: the writer ends it at 95
}
bool set_a(const char *v)
{
    values["a"] = v;
    return true;
}
// The value is recorded before it is judged, which lets a test see that a refused "bad" did reach
// the setter.
bool set_b(const char *v)
{
    values["b"] = v;
    return std::string(v) != "bad";
}
void reset_a()
{
    resets++;
}
void on_applied()
{
    applied++;
}

class Session : public testing::Test
{
protected:
    // Registered keys live in the session module and outlast a test object, so they are cleared
    // here as well as in TearDown.
    void SetUp() override
    {
        cyc_session_clear();
        values.clear();
        resets = applied = 0;
    }
    void TearDown() override
    {
        cyc_session_clear();
    }
    static std::string write(int size, bool host = false)
    {
        // The 0xAA filling makes a missing terminator visible in the compared text. At least one
        // byte is allocated, so data() points at real storage even for a size of 0.
        std::string buffer((size_t)(size > 0 ? size : 1), '\xAA');
        const int n = host ? cyc_session_write_host(buffer.data(), size) : cyc_session_write(buffer.data(), size);
        // Length and text are joined into one string, so a single comparison checks both, for
        // example "24:nes-session/1..." for a returned 24.
        return std::to_string(n) + ":" + std::string(buffer.c_str());
    }
};

TEST_F(Session, Registration)
{
    EXPECT_FALSE(cyc_session_register_key(nullptr, read_a, set_a, nullptr));
    EXPECT_FALSE(cyc_session_register_key("", read_a, set_a, nullptr));
    // 31 characters is the longest name accepted, 32 the first refused.
    EXPECT_FALSE(cyc_session_register_key(std::string(32, 'k').c_str(), read_a, set_a, nullptr));
    EXPECT_TRUE(cyc_session_register_key(std::string(31, 'k').c_str(), read_a, set_a, nullptr));
    EXPECT_FALSE(cyc_session_register_key("x", nullptr, set_a, nullptr));
    EXPECT_FALSE(cyc_session_register_key("x", read_a, nullptr, nullptr));
    // The 31-character name already holds one place, so counting from 1 fills exactly the rest.
    // The refused calls above must not have used up a place, or the last of these would fail.
    for (int k = 1; k < CYC_SESSION_MAX_KEYS; k++)
        EXPECT_TRUE(cyc_session_register_key(("key" + std::to_string(k)).c_str(), read_a, set_a, nullptr));
    EXPECT_FALSE(cyc_session_register_key("thirteenth", read_a, set_a, nullptr));
    EXPECT_FALSE(cyc_session_has_key("thirteenth"));
    // An existing name is updated in place, also when the table is full.
    EXPECT_TRUE(cyc_session_register_key("key1", read_b, set_b, reset_a));
    EXPECT_TRUE(cyc_session_has_key("key1"));
    EXPECT_FALSE(cyc_session_set_current_reader("nope", read_current));
    EXPECT_TRUE(cyc_session_set_current_reader("key1", read_current));
    // Of all the keys just key1 has a reset function now; the others were registered with null,
    // which has to be skipped.
    cyc_session_reset_all();
    EXPECT_EQ(resets, 1);
}

TEST_F(Session, WrittenText)
{
    // The heading alone is 13 characters and a line end, hence 14.
    EXPECT_EQ(write(64), "14:nes-session/1\n");
    ASSERT_TRUE(cyc_session_register_key("a", read_a, set_a, reset_a));
    ASSERT_TRUE(cyc_session_register_key("b", read_b, set_b, nullptr));
    EXPECT_EQ(write(64), "24:nes-session/1\na=1\nb=two\n");
    // The current reader changes what the normal text shows for b, while the host text goes on
    // using the reader given at registration.
    ASSERT_TRUE(cyc_session_set_current_reader("b", read_current));
    EXPECT_EQ(write(64), "25:nes-session/1\na=1\nb=live\n");
    EXPECT_EQ(write(64, true), "24:nes-session/1\na=1\nb=two\n");
    // Re-registering keeps the position and the current reader.
    ASSERT_TRUE(cyc_session_register_key("a", read_b, set_a, nullptr));
    EXPECT_EQ(write(64), "27:nes-session/1\na=two\nb=live\n");
    // A cut text reports a length of at least the size: the lines are
    // counted until the length reaches it.
    EXPECT_EQ(write(21), "27:nes-session/1\na=two\n");
    // Heading and first line make 14 + 6 = 20. A size of 21 is not yet reached, so the second line
    // is counted too and gives 27. A size of 20 is reached, so counting stops there, and the
    // buffer holds 19 characters and the terminator.
    EXPECT_EQ(write(20), "20:nes-session/1\na=two");
    EXPECT_EQ(write(19), "20:nes-session/1\na=tw");
    EXPECT_EQ(write(14), "14:nes-session/1");
    EXPECT_EQ(write(5), "14:nes-");
    EXPECT_EQ(cyc_session_write(nullptr, 10), 0);
    // The marker shows that a size of zero or less leaves the buffer untouched, without even a
    // terminator.
    char one = 'x';
    EXPECT_EQ(cyc_session_write(&one, 0), 0);
    EXPECT_EQ(one, 'x');
    EXPECT_EQ(cyc_session_write(&one, -4), 0);
    // A value is at most 95 characters.
    ASSERT_TRUE(cyc_session_set_current_reader("a", read_long));
    // 14 for the heading, 2 + 95 + 1 for the first line and 7 for the second add up to 119.
    const std::string text = write(400);
    EXPECT_EQ(text, "119:nes-session/1\na=" + std::string(95, 'v') + "\nb=live\n");
}

TEST_F(Session, Apply)
{
    ASSERT_TRUE(cyc_session_register_key("a", read_a, set_a, reset_a));
    ASSERT_TRUE(cyc_session_register_key("b", read_b, set_b, nullptr));
    cyc_session_set_applied_callback(on_applied);
    const std::string long_line = "a=" + std::string(158, 'x'); // 160 characters
    // Lines take effect one after the other and are not rolled back: with a=1, b=bad, a=2 the
    // setters have seen 1 and bad, and the last line is not reached. A line splits at its first
    // equals sign, so a=b=c gives the value b=c. Blank lines are skipped, and the last line needs
    // no line end, but the heading does.
    const struct {
        std::string text;
        bool ok;
        std::string error;
        std::string a, b; // the values the setters saw ("" none)
    } cases[] = {
        {"nes-session/1\na=1\nb=2\n", true, "", "1", "2"},
        {"nes-session/1\na=b=c\n\nb=2", true, "", "b=c", "2"},
        {"nes-session/1", false, "not a nes-session/1 configuration", "", ""},
        {"nes-session/2\na=1\nb=2\n", false, "not a nes-session/1 configuration", "", ""},
        {"nes-session/1\n=x\n", false, "unknown session key ''", "", ""},
        {"nes-session/1\nc=1\n", false, "unknown session key 'c'", "", ""},
        {"nes-session/1\na=1\n", false, "host did not settle 'b'", "1", ""},
        {"nes-session/1\nb=1\n", false, "host did not settle 'a'", "", "1"},
        {"nes-session/1\na=1\nb\n", false, "malformed line 'b'", "1", ""},
        {"nes-session/1\na=1\nb=bad\na=2\n", false, "cannot apply b=bad", "1", "bad"},
        // A line longer than 159 characters fails whole, named by its
        // first 159; its tail is never read as a line.
        {"nes-session/1\nb=2\n" + long_line + "\n", false, "malformed line '" + long_line.substr(0, 159) + "'", "",
         "2"},
        {"nes-session/1\nb=2\n" + long_line.substr(0, 159) + "\n", true, "", std::string(157, 'x'), "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        values.clear();
        applied = 0;
        // The old text must be gone after a success as well, where the expected error is empty.
        char error[256] = "stale";
        EXPECT_EQ(cyc_session_apply(c.text.c_str(), error, sizeof error), c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(values.count("a") ? values["a"] : "", c.a);
        EXPECT_EQ(values.count("b") ? values["b"] : "", c.b);
        // The callback runs once, after a complete success; a text that fails half way must not
        // trigger it, even if some setters have run.
        EXPECT_EQ(applied, c.ok ? 1 : 0);
    }
    // No error buffer, a short one, and no keys at all.
    EXPECT_FALSE(cyc_session_apply("x", nullptr, 0));
    // Eight bytes take the first seven characters of the message and the terminator.
    char small[8];
    EXPECT_FALSE(cyc_session_apply("x", small, sizeof small));
    EXPECT_STREQ(small, "not a n");
    // Without keys there is nothing left to settle, so the heading alone is a complete text. A
    // null text is still refused.
    cyc_session_clear();
    EXPECT_TRUE(cyc_session_apply("nes-session/1\n", nullptr, 0));
    EXPECT_FALSE(cyc_session_apply(nullptr, nullptr, 0));
}

TEST_F(Session, EscapeAndUnescape)
{
    char b[16];
    cyc_session_escape("a\nb", b, sizeof b);
    EXPECT_STREQ(b, "a;b");
    cyc_session_unescape("a;b", b, sizeof b);
    EXPECT_STREQ(b, "a\nb");
    // A size of 4 leaves room for three characters and the terminator.
    cyc_session_escape("abcdef", b, 4);
    EXPECT_STREQ(b, "abc");
    cyc_session_escape(nullptr, b, sizeof b);
    EXPECT_STREQ(b, "");
    // A size of zero must write nothing, not even the terminator, so the marker has to survive; a
    // null target is passed over as well.
    b[0] = 'x';
    cyc_session_escape("a", b, 0);
    cyc_session_unescape("a", nullptr, 4);
    EXPECT_EQ(b[0], 'x');
}

} // namespace
