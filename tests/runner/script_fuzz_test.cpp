// Damaged input with a fixed seed: scripts with binary bytes, long lines,
// huge numbers and cut lines; random cheat commands; random session texts.
// Nothing may crash, and every refusal uses one of the listed texts.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "cyc_session.h"
#include "temp_dir.h"

namespace
{

// The cheat engine's refusals, as a pattern.
const char *const cheat_errors = "(unknown cheat command|cheat: trailing text|cheat: bad address|cheat: bad address "
                                 "range|cheat: \\$[0-9A-F]{4}-\\$[0-9A-F]{4} is not RAM \\(\\$0000-\\$1FFF, "
                                 "\\$6000-\\$DFFF\\)|cheat: bad byte value|cheat: bad IF address|cheat: IF needs == "
                                 "!= < <= > >= & !&|cheat: bad IF byte)";

// These fragments mix well-formed words, half words such as "DISK_" and "X1:", a number too big
// for 64 bits and both kinds of line end, so a random join often comes close to a real line
// without being one.
const char *const pieces[] = {"10",    "-3",       "999999999999999999999999",
                              " ",     "\t",       "\n",
                              "\r\n",  "A",        "start",
                              "+",     "2:",       "X1:",
                              "L3:",   "L1:=",     "-",
                              "R",     "#",        "POKE",
                              "hold",  "HOLD_MAX", "unhold",
                              "ALL",   "IF",       "$",
                              "0x",    "1F",       "6000-DFFF",
                              "==",    "!&",       "<=",
                              "DISK_", "disk_",    "FF",
                              "10000"};

// The generator comes in by reference, so each call carries on the caller's one sequence; a copy
// would hand out the same text again and again.
std::string random_text(std::mt19937 &rng, int pieces_count)
{
    std::string text;
    for (int k = 0; k < pieces_count; k++) {
        // With the 34 pieces above, picks 0 to 33 append a piece, 34 to 36 a single random byte
        // and 37 to 39 a run of 200 to 399 equal digits. Should the table grow to 37 entries, the
        // random bytes would no longer be reached.
        const uint32_t pick = rng() % 40;
        if (pick < std::size(pieces))
            text += pieces[pick];
        else if (pick < 37)
            text += (char)(rng() % 256); // binary bytes, NUL included
        else
            text += std::string(200 + rng() % 200, (char)('0' + rng() % 10)); // long runs
    }
    return text;
}

TEST(ScriptFuzz, LoaderOverDamagedScripts)
{
    TempDir dir;
    const std::string path = dir / "in.txt";
    // The path is put into the pattern as literal text, so its special characters get a backslash
    // first: "in.txt" becomes "in\.txt". The tail uses [\s\S] because a dot does not match a line
    // end, and a refusal may quote damaged text.
    const std::regex refusal("^" + std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                             ": (bad disk command: |" + cheat_errors + ": )[\\s\\S]*\n$");
    const std::string valid = "0 POKE 10 5\n10 A+START\n20 2:UP+B\n30 X1:L+R\n40 L1:A\n50 HOLD 11 2 IF 20 & 80\n60\n";
    std::mt19937 rng(2814);
    int refused = 0, loaded = 0;
    for (int round = 0; round < 400; round++) {
        std::string text = valid;
        // Each of the four kinds of damage gets 100 of the 400 rounds.
        switch (round % 4) {
        case 0: text.insert(rng() % text.size(), random_text(rng, 1 + rng() % 6)); break;
        // The kept length runs from 0 to one less than the whole, so the script may end up empty
        // and loses at least its last line end.
        case 1: text = text.substr(0, rng() % text.size()); break; // cut
        // The inserted text is one run of 250 to 349 letters, then a cheat line whose byte value
        // is no number; the rest of the valid script follows directly after it.
        case 2: text.insert(rng() % text.size(), std::string(250 + rng() % 100, 'x') + "\n5 POKE 10 zz"); break;
        default: text = random_text(rng, 1 + rng() % 40); break;
        }
        spit(path, text);
        // Script and cheat engine keep their state outside this loop. Without both resets a round
        // would start with what the round before had loaded.
        cyc_input_script_reset();
        cyc_cheat_reset();
        // Googletest allows one capture per stream at a time, so both are started here and both
        // fetched right after the load, before any check.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int ok = cyc_input_script_load(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The two results exclude each other: a load reports on stdout and leaves stderr empty, a
        // refusal does the reverse.
        if (ok) {
            loaded++;
            EXPECT_EQ(err, "") << text;
            EXPECT_EQ(out.rfind("input: ", 0), 0u) << text;
        } else {
            refused++;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(std::regex_match(err, refusal)) << err;
        }
        // Walking the loaded steps stays inside the four players.
        cyc_input_script_apply(INT64_MAX, false);
    }
    // Both counts need a minimum, as a loader that refused or accepted everything would leave one
    // branch above unchecked.
    EXPECT_GT(refused, 20);
    EXPECT_GT(loaded, 20);
    cyc_input_script_reset();
    cyc_cheat_reset();
}

TEST(ScriptFuzz, CheatParserOverRandomText)
{
    // The alternatives sit in their own parentheses, so ^ and $ bind all of them and not just the
    // first and the last.
    const std::regex refusal(std::string("^") + cheat_errors + "$");
    std::mt19937 rng(4122);
    int parsed = 0;
    for (int round = 0; round < 4000; round++) {
        // Even rounds keep this text as it is. Since the parser gets it through c_str(), a NUL
        // among the random bytes ends the command there.
        std::string text = random_text(rng, 1 + rng() % 10);
        if (round % 2) {
            // Near-commands: a command word, an address or range and a byte,
            // then damage or a condition.
            static const char *const words[] = {"POKE", "hold", "HOLD_MAX", "hold_min", "UNHOLD"};
            char command[64];
            // The two addresses are drawn independently, so ranges come out reversed or outside
            // RAM as well. The byte goes up to 17F, which puts a third of the values above FF. The
            // longest result is 26 characters, well inside the buffer.
            snprintf(command, sizeof command, "%s %s%X%s%X %s%X ", words[rng() % 5], rng() % 2 ? "$" : "",
                     (unsigned)(rng() % 0x10000), rng() % 2 ? "-" : " ", (unsigned)(rng() % 0x10000),
                     rng() % 2 ? "0x" : "", (unsigned)(rng() % 0x180));
            // Two times in three the command stays bare; otherwise the random text is added as
            // damage.
            text = command + (rng() % 3 ? std::string() : text);
        }
        char error[96] = "";
        CycCheat c;
        if (cyc_cheat_parse(text.c_str(), &c, error, sizeof error)) {
            parsed++;
            EXPECT_LE(c.kind, CYC_CHEAT_UNHOLD_ALL);
            EXPECT_LE(c.first, c.last);
            // With first <= last established here, testing last alone against 0x2000 below is
            // enough to place the whole range in low RAM.
            if (c.kind != CYC_CHEAT_UNHOLD_ALL) {
                EXPECT_TRUE(c.last < 0x2000 || (c.first >= 0x6000 && c.last <= 0xDFFF)) << text;
            }
        } else {
            EXPECT_TRUE(std::regex_match(std::string(error), refusal)) << error;
        }
    }
    EXPECT_GT(parsed, 10);
}

bool take(const char *)
{
    return true;
}
// An empty value is accepted, since its first character is the terminator. Values starting with x
// bring about the "cannot apply" refusal.
bool refuse_x(const char *v)
{
    return v[0] != 'x';
}
void read_one(char *b, size_t n)
{
    snprintf(b, n, "1");
}

TEST(ScriptFuzz, SessionApplyOverRandomText)
{
    cyc_session_clear();
    ASSERT_TRUE(cyc_session_register_key("a", read_one, take, nullptr));
    ASSERT_TRUE(cyc_session_register_key("b", read_one, refuse_x, nullptr));
    const std::regex refusal(
        "^(not a nes-session/1 configuration|malformed line '[\\s\\S]*'|unknown session key '[\\s\\S]*'|"
        "cannot apply [\\s\\S]*|host did not settle '(a|b)')$");
    const char *const parts[] = {"a=", "b=", "x", "=", "\n", "nes-session/1\n", "a", "b", "c=1", ";"};
    std::mt19937 rng(4141);
    int applied = 0;
    for (int round = 0; round < 3000; round++) {
        std::string text = round % 3 ? "nes-session/1\n" : "";
        const int n = 1 + (int)(rng() % 12);
        for (int k = 0; k < n; k++) {
            // Picks 0 to 9 take a part, 10 to 12 add a byte from 1 to 255 and 13 adds 100 to 219
            // letters. Zero is left out, so c_str() hands over the whole text.
            const uint32_t pick = rng() % 14;
            if (pick < std::size(parts))
                text += parts[pick];
            else if (pick < 13)
                text += (char)(1 + rng() % 255);
            else
                text += std::string(100 + rng() % 120, 'v');
        }
        // The buffer starts out unset, so the empty string expected on success has to be written
        // by the call itself.
        char error[256];
        if (cyc_session_apply(text.c_str(), error, sizeof error)) {
            applied++;
            EXPECT_STREQ(error, "");
        } else {
            EXPECT_TRUE(std::regex_match(std::string(error), refusal)) << error;
        }
    }
    EXPECT_GT(applied, 0);
    cyc_session_clear();
}

} // namespace
