// The RAM-code fixture (a routine copied to $0300 and one to $6000, each
// rewriting an operand of its own code) in two builds: without views, whose
// capture log records both routines, and with the views the next build
// compiled from that log, which run natively and hash like the interpreter.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "../runner/run_program.h"

namespace
{

const std::string rom = std::string(CYC_FIXTURE_DIR) + "/ramcode.nes";

ProgramResult run(const char *exe, std::vector<std::string> args)
{
    args.insert(args.begin(), rom);
    args.push_back("--headless");
    return run_program(exe, args);
}

// Every record of a capture log keyed by its text without the count, and the
// data line of each code block keyed by its address.
struct Log {
    std::map<std::string, unsigned> counts;
    std::map<std::string, std::string> data;
};

Log parse(const std::string &text)
{
    Log log;
    std::istringstream in(text);
    std::string line, code;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!line.compare(0, 5, "data ")) {
            log.data[code] = line.substr(5);
            continue;
        }
        std::istringstream f(line);
        std::string kind, addr, a, b, c;
        f >> kind >> addr >> a >> b;
        if (kind == "insn") {
            log.counts[kind + " " + addr + " " + a] = (unsigned)std::stoul(b);
        } else if (kind == "code") {
            f >> c; // code ADDR HASH COUNT PCS
            code = addr;
            log.counts[kind + " " + addr + " " + a + " " + c] = (unsigned)std::stoul(b);
        } else if (kind == "volatile") {
            f >> c; // volatile ADDR VALUE IMAGE COUNT
            log.counts[kind + " " + addr + " " + a + " " + b] = (unsigned)std::stoul(c);
        }
    }
    return log;
}

unsigned count_with_prefix(const Log &log, const std::string &prefix)
{
    unsigned n = 0;
    for (const auto &[key, count] : log.counts)
        n += key.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST(RamViewBuild, CaptureLogListsBothRoutinesAndMergesCounts)
{
    TempDir dir;
    const std::string path = dir / "capture.txt";
    ProgramResult r = run(CYC_RAMCODE_EXE, {"--frames", "6", "--capture-log", path});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(" instruction variants -> " + path + "\n")) << r.out;
    Log first = parse(slurp(path));

    // The LDA at $0300 ran with three operands so far; the LDY at $6000 with two.
    for (const char *insn : {"insn 0300 A901", "insn 0300 A902", "insn 0300 A903", "insn 0302 18", "insn 0307 8D0103",
                             "insn 030C 60", "insn 6000 A000", "insn 6000 A001", "insn 6006 8D0160", "insn 600B 60"})
        EXPECT_EQ(1u, first.counts.count(insn)) << insn;
    EXPECT_EQ(0u, count_with_prefix(first, "insn 01")) << "nothing on the stack page";
    EXPECT_EQ(0u, count_with_prefix(first, "volatile")) << "no view watches a byte in this build";

    // One image per routine, though its operand changed: the images hold the
    // bytes as copied, and the starts of every instruction.
    ASSERT_EQ(1u, count_with_prefix(first, "code 0000 "));
    ASSERT_EQ(1u, count_with_prefix(first, "code 6000 "));
    for (const auto &[key, count] : first.counts) {
        const std::string starts = key.substr(key.rfind(' ') + 1);
        if (!key.compare(0, 10, "code 0000 ")) {
            EXPECT_EQ("0300,0302,0303,0305,0307,030A,030C", starts);
        } else if (!key.compare(0, 10, "code 6000 ")) {
            EXPECT_EQ("6000,6002,6003,6004,6006,6009,600B", starts);
        }
    }
    ASSERT_EQ(2052u, first.data["0000"].size());
    EXPECT_EQ("A90118690129038D0103851060", first.data["0000"].substr(2 * 0x300, 26));
    EXPECT_EQ("A000C89829018D016085116000", first.data["6000"].substr(0, 26));

    // A second run merges: every record counts twice.
    r = run(CYC_RAMCODE_EXE, {"--frames", "6", "--capture-log", path});
    ASSERT_EQ(0, r.code) << r.err;
    Log second = parse(slurp(path));
    ASSERT_EQ(first.counts.size(), second.counts.size());
    for (const auto &[key, count] : first.counts)
        EXPECT_EQ(2 * count, second.counts[key]) << key;
    EXPECT_EQ(first.data, second.data);
}

TEST(RamViewBuild, ViewsRunNativelyAreInvalidatedAndHashLikeTheInterpreter)
{
    TempDir dir;
    ProgramResult views =
        run(CYC_RAMCODE_VIEWS_EXE, {"--frames", "20", "--hash-out", dir / "native.txt", "--ram-view-list",
                                    dir / "views.txt", "--capture-log", dir / "capture.txt"});
    ASSERT_EQ(0, views.code) << views.err;
    ProgramResult interp =
        run(CYC_RAMCODE_VIEWS_EXE, {"--frames", "20", "--hash-out", dir / "interp.txt", "--interp-only"});
    ASSERT_EQ(0, interp.code) << interp.err;
    const std::string native_hashes = slurp(dir / "native.txt");
    EXPECT_EQ(20, std::count(native_hashes.begin(), native_hashes.end(), '\n'));
    EXPECT_EQ(slurp(dir / "interp.txt"), native_hashes);

    unsigned compiled, usable;
    unsigned long long entries, validated, rejected, invalidated, exits, interpreted;
    size_t at = views.out.find("  ram views: ");
    ASSERT_NE(std::string::npos, at) << views.out;
    ASSERT_EQ(8, sscanf(views.out.c_str() + at,
                        "  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, "
                        "%llu invalidated by stores, %llu block exits after code stores, %llu RAM instructions "
                        "interpreted",
                        &compiled, &usable, &entries, &validated, &rejected, &invalidated, &exits, &interpreted));
    EXPECT_EQ(2u, compiled);
    EXPECT_EQ(2u, usable);
    EXPECT_GT(entries, 0u);
    EXPECT_GT(invalidated, 0u) << "each routine stores into its own operand";
    EXPECT_EQ(invalidated, exits) << "every such store ends the view's run";
    EXPECT_GT(rejected, 0u) << "a rewritten operand no longer matches the view";
    EXPECT_NE(std::string::npos, views.out.find("  native: ROM ")) << views.out;

    const std::string list = slurp(dir / "views.txt");
    EXPECT_EQ(0u, list.find("# RAM views: index hash first-last entries folded-bytes runs state\n")) << list;
    EXPECT_NE(std::string::npos, list.find(" 0300-030C 7 13 1 ")) << list;
    EXPECT_NE(std::string::npos, list.find(" 6000-600B 7 12 1 ")) << list;

    // Operand values the views were not compiled with are volatile.
    Log log = parse(slurp(dir / "capture.txt"));
    EXPECT_EQ(3u, count_with_prefix(log, "volatile 0301 ")) << "LDA operands 2, 3 and 0";
    EXPECT_EQ(1u, count_with_prefix(log, "volatile 6001 01 ")) << "LDY operand 1";
    EXPECT_EQ(0u, count_with_prefix(log, "volatile 0301 01 ")) << "the compiled value is not volatile";
}

} // namespace
