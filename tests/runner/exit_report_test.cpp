// The statistics report a game program writes at exit, after the run's own
// report, and the PC histogram file it writes when HR_PCHIST names one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "run_program.h"

namespace
{

const std::string demo_rom = std::string(CYC_FIXTURE_DIR) + "/demo.nes";

// Returns the first capture group of the leftmost match anywhere in the text, so a pattern needs a
// group and enough of its line to be unambiguous. A miss is recorded as a failure and yields 0,
// which lets the calling test go on to its other checks.
uint64_t number(const std::string &text, const std::string &pattern)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
        ADD_FAILURE() << "no " << pattern << " in\n" << text;
        return 0;
    }
    return std::stoull(m[1].str());
}

TEST(ExitReport, FollowsTheRunReportAndWritesNoHistogramUnasked)
{
    // The variable may be set in the environment the tests are started from, and the check for an
    // empty folder at the end needs it absent.
    unsetenv("HR_PCHIST");
    TempDir cwd;
    const ProgramResult r = run_program(CYC_DEMO_EXE, {demo_rom, "--headless", "--frames", "30"}, cwd.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string own = output_before_exit_report(r.out);
    // A strict prefix means report is not empty, which the later report.back() needs.
    ASSERT_LT(own.size(), r.out.size()) << "no report at exit:\n" << r.out;
    EXPECT_NE(own.find("\napu_event_spans: "), std::string::npos) << own;
    EXPECT_EQ(own.back(), '\n');

    // The report is the last thing printed: its lines in order, nothing after.
    const std::string report = r.out.substr(own.size());
    std::vector<std::string> heads;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::string head = line.substr(0, line.find(' '));
        // HR_x lines are left out of the comparison, so they may turn up anywhere and in any
        // number.
        if (head != "HR_x")
            heads.push_back(head);
    }
    const std::vector<std::string> want = {"HR_frames",
                                           "HR_guest",
                                           "HR_full",
                                           "HR_full_site",
                                           "HR_full_reason",
                                           "HR_io_read",
                                           "HR_io_write",
                                           "HR_interval",
                                           "HR_interval_len_log2",
                                           "HR_reason_x_ppu",
                                           "HR_ppu_frame",
                                           "HR_ppu_fullclock_dots",
                                           "HR_ppu_interval_dots",
                                           "HR_ppu_shortcuts",
                                           "HR_apu"};
    EXPECT_EQ(heads, want) << report;
    // getline hides a missing final newline, so it is checked on the raw text.
    EXPECT_EQ(report.back(), '\n');

    EXPECT_EQ(number(report, "HR_frames frames=([0-9]+) "), 30u);
    // Every cycle of the run is a full bus cycle, a DMA cycle or a credited one.
    const uint64_t cycles = number(own, "\nmode=[a-z-]+ frames=30 cycles=([0-9]+) ");
    // The space after HR_full and HR_interval keeps the patterns off the HR_full_site and
    // HR_interval_len_log2 lines.
    EXPECT_EQ(number(report, "HR_full cycles=([0-9]+) ") + number(report, " dma=([0-9]+) ") +
                  number(report, "HR_interval cycles=([0-9]+) "),
              cycles);
    EXPECT_TRUE(cwd.names().empty()) << "a file was written without HR_PCHIST";
}

struct Histogram {
    std::string text;
    uint64_t count = 0, cycles = 0;
};

// Reads lines of address index, cycles and instruction count and adds up the last two: "0012A 40
// 10" is index 298 and adds 40 to cycles and 10 to count. A malformed line is a failure and ends
// the loop, leaving partial sums.
Histogram read_histogram(const std::string &path)
{
    Histogram h;
    h.text = slurp(path);
    std::istringstream lines(h.text);
    // Starting at -1 lets index 0 pass the strict comparison, which demands ascending order
    // without duplicates.
    long last = -1;
    const std::regex form("([0-9A-F]{5}) ([0-9]+) ([0-9]+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, form)) {
            ADD_FAILURE() << path << ": " << line;
            break;
        }
        long index = std::stol(m[1].str(), nullptr, 16);
        EXPECT_GT(index, last) << line;
        // Five hex digits could reach 0xFFFFF, so the upper bound needs its own check.
        EXPECT_LT(index, 0x48000) << line;
        EXPECT_TRUE(m[2].str() != "0" || m[3].str() != "0") << line;
        last = index;
        h.cycles += std::stoull(m[2].str());
        h.count += std::stoull(m[3].str());
    }
    return h;
}

// With HR_PCHIST the histogram counts every instruction of the report's total,
// and the profiled native code counts the same instructions and cycles per
// address as the interpreter.
TEST(ExitReport, HistogramCountsEveryInstructionNativeOrInterpreted)
{
    TempDir dir;
    Histogram runs[2];
    const char *modes[2] = {"native", "interp-only"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(modes[i]);
        const std::string path = dir / (std::string(modes[i]) + ".txt");
        std::vector<std::string> args = {demo_rom, "--headless", "--frames", "60"};
        if (i)
            args.push_back("--interp-only");
        const ProgramResult r = run_program(CYC_DEMO_NATIVE_EXE, args, dir.path, {"HR_PCHIST=" + path});
        ASSERT_EQ(r.code, 0) << r.err;
        // Makes sure each run took its own mode; two runs in one mode would agree and prove
        // nothing.
        ASSERT_NE(r.out.find("\nmode=" + std::string(modes[i]) + " frames=60 "), std::string::npos) << r.out;
        runs[i] = read_histogram(path);
        // Two empty files would compare equal below.
        ASSERT_FALSE(runs[i].text.empty());
        EXPECT_EQ(runs[i].count, number(r.out, "\nHR_guest instructions=([0-9]+) "));
        EXPECT_LE(runs[i].cycles, number(r.out, "\nmode=[a-z-]+ frames=60 cycles=([0-9]+) "));
        EXPECT_GT(runs[i].cycles, 0u);
    }
    // EXPECT_TRUE on a plain comparison prints only the message on a mismatch, where EXPECT_EQ
    // would print both texts.
    EXPECT_TRUE(runs[0].text == runs[1].text) << "the native and the interpreted histogram differ";
}

} // namespace
