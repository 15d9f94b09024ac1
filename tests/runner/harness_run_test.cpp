// --acccoin and --spam runs of programs built from the mock menu fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "run_program.h"

namespace
{

const std::string mock_exe = CYC_ACCCOIN_MOCK_EXE;
const std::string mock_rom = std::string(CYC_FIXTURE_DIR) + "/acccoin_mock.nes";

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The mode line's frame count and ending.
std::string mode_line(const std::string &out)
{
    // The pattern runs to the end of the line, so the result keeps whatever follows the frame
    // count, such as a closing ")" or " TIMEOUT". Output without a mode line gives an empty
    // string.
    std::smatch m;
    return std::regex_search(out, m, std::regex("mode=[a-z-]+ frames=[0-9]+ [^\n]*")) ? m.str() : "";
}

TEST(AccCoinRun, StartsTheTestsAndReportsEveryResult)
{
    const ProgramResult r = run_program(mock_exe, {mock_rom, "--headless", "--acccoin"});
    // The exit code is 1 because two rows fail and one never runs; either alone is enough for
    // that.
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string tail = "  [FAIL] FAIL TWO                     $402=0A (error 2)\n"
                             "  [FAIL] FAIL TEN                     $403=2A (error A)\n"
                             "  [----] NEVER RUN                    $404=00\n"
                             "AccuracyCoin: 4/8 passed, 2 failed, 1 skipped, 1 not run\n";
    const std::string own = output_before_exit_report(r.out);
    // A shorter output would make the subtraction below wrap around, so the test stops here first.
    ASSERT_GE(own.size(), tail.size()) << r.out;
    EXPECT_EQ(own.substr(own.size() - tail.size()), tail) << r.out;
    // Boot, START, 20 frames of tests, 60 stable and 120 settling frames.
    const std::string mode = mode_line(r.out);
    // The waits add up to about 30 + 4 + 20 + 60 + 120 = 234 frames, hence the range 200 to 299.
    // The match covers the whole line and must end in ")", so a line ending in TIMEOUT does not
    // pass.
    EXPECT_TRUE(std::regex_match(mode, std::regex("mode=native frames=2[0-9][0-9] .*\\)"))) << mode;
}

TEST(AccCoinRun, AFrameLimitCutsTheRunShort)
{
    // At frame 40 the tests still run: every byte reads 3, each row is
    // listed as not finished and counted as failed.
    const ProgramResult r = run_program(mock_exe, {mock_rom, "--headless", "--acccoin", "--frames", "40"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "\n  [FAIL] PASS PLAIN                   $400=03 (not finished)\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\nAccuracyCoin: 0/8 passed, 8 failed, 0 skipped, 0 not run\n")) << r.out;
    // The space after the number keeps a count such as 400 from matching.
    EXPECT_TRUE(has(mode_line(r.out), "frames=40 ")) << r.out;
}

TEST(AccCoinRun, AMenuThatNeverShowsTimesOut)
{
    // Started with every RAM byte $FF, the mock never raises its menu byte.
    const ProgramResult r = run_program(mock_exe, {mock_rom, "--headless", "--acccoin", "--ram-init", "ones"});
    EXPECT_EQ(r.code, 1);
    const std::string mode = mode_line(r.out);
    // The START driver lets 3600 frames pass without a menu and gives up on the next one, which
    // makes 3601.
    EXPECT_TRUE(has(mode, "mode=native frames=3601 ")) << r.out;
    EXPECT_EQ(mode.substr(mode.size() - 8), " TIMEOUT");
    // A byte of $FF counts as skipped, so eight rows not run also show that the result bytes no
    // longer hold their starting value.
    EXPECT_TRUE(has(r.out, "\nAccuracyCoin: 0/8 passed, 0 failed, 0 skipped, 8 not run\n")) << r.out;
}

TEST(AccCoinRun, NoPagesReportsOnlyTheSummary)
{
    const ProgramResult r = run_program(
        CYC_ACCCOIN_NOPAGES_EXE, {std::string(CYC_FIXTURE_DIR) + "/acccoin_nopages.nes", "--headless", "--acccoin"});
    // With no rows there is neither a failure nor a gap, so an empty menu ends with code 0.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(has(r.out, "  ["));
    EXPECT_TRUE(has(r.out, ")\nnative_intervals")); // no TIMEOUT
    const std::string last = "\nAccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n";
    const std::string own = output_before_exit_report(r.out);
    ASSERT_GE(own.size(), last.size()) << r.out;
    EXPECT_EQ(own.substr(own.size() - last.size()), last) << r.out;
}

// The counts stay at -1 when no summary line is found. The checks then fail by themselves: -1 is
// not above 0, and -1 + -1 does not equal -1.
struct SpamCount {
    int results = -1, passed = -1, failed = -1;
};

SpamCount spam_count(const std::string &out)
{
    SpamCount c;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("\nspam: ([0-9]+) results, ([0-9]+) passed, ([0-9]+) failed\n"))) {
        c.results = std::stoi(m[1]);
        c.passed = std::stoi(m[2]);
        c.failed = std::stoi(m[3]);
    }
    return c;
}

// Page and row are passed counting from 0, while the program prints the page counting from 1: "0
// 1" shows as page 1 row 1. The limit of 250 frames ends the soak.
ProgramResult spam(const std::vector<std::string> &extra)
{
    std::vector<std::string> args = {mock_rom, "--headless", "--frames", "250", "--spam", "0", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(mock_exe, args);
}

TEST(SpamRun, SoaksOneRowAndCountsItsResults)
{
    const ProgramResult r = spam({"--spam-seed", "0"});
    // Failed results do not change the exit code of a soak: it is 0 here although failures are
    // counted below.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "spam: page 1 row 1, results $401 and $402\n")) << r.out;
    const SpamCount c = spam_count(r.out);
    EXPECT_GT(c.passed, 0) << r.out;
    EXPECT_GT(c.failed, 0) << r.out; // the D-pad also reaches row 2
    EXPECT_EQ(c.passed + c.failed, c.results);
    EXPECT_TRUE(has(r.out, ": row 2 FAIL error 2 ($402=0A) after ")) << r.out;
    EXPECT_FALSE(has(r.out, ": row 1 FAIL")) << r.out;

    // Seed 0 is seed 1.
    EXPECT_EQ(spam({"--spam-seed", "1"}).out, r.out);
}

TEST(SpamRun, WithoutTheDpadOnlyTheChosenRowRuns)
{
    const ProgramResult r = spam({"--spam-no-dpad"});
    EXPECT_EQ(r.code, 0) << r.err;
    const SpamCount c = spam_count(r.out);
    // The lower bound keeps the next check from passing on a run that counted nothing.
    EXPECT_GT(c.results, 5) << r.out;
    EXPECT_EQ(c.passed, c.results) << r.out;
    EXPECT_FALSE(has(r.out, "FAIL")) << r.out;
}

} // namespace
