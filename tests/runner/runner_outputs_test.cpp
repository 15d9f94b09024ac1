// Outputs of headless runs, through a built program on a small fixture:
// golden files, the frame log layout, numbered screenshots, the miss-log
// merge, the Zapper schedule and the end report.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace
{

// These come from macros that the build defines. The golden folder is also written to when
// CYC_UPDATE_GOLDEN is set.
const std::string exe = CYC_SCROLL_EXE;
const std::string rom = std::string(CYC_FIXTURE_DIR) + "/ppu_scroll.nes";
const std::string golden_dir = std::string(CYC_RUNNER_GOLDEN_DIR) + "/scroll";

// Adds the image in front and --headless at the end, so callers pass only the options they are
// testing.
ProgramResult run(std::vector<std::string> args)
{
    args.insert(args.begin(), rom);
    args.push_back("--headless");
    return run_program(exe, args);
}

// The byte is mixed in before the multiplication, which is the FNV-1a order; the other order gives
// different digests. The product wraps modulo 2^64 as intended, and unsigned char keeps high bytes
// from being sign-extended. Empty input returns the start value.
uint64_t fnv64(const std::string &bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Compares with the golden file, or rewrites it when CYC_UPDATE_GOLDEN is set.
void expect_golden(const std::string &name, const std::string &actual)
{
    const std::string path = golden_dir + "/" + name;
    // In this mode nothing is compared, so a golden check cannot fail; the new files have to be
    // looked at before they are kept.
    if (getenv("CYC_UPDATE_GOLDEN")) {
        spit(path, actual);
        return;
    }
    // EXPECT lets the test go on, so one run reports every golden file that differs.
    EXPECT_EQ(slurp(path), actual) << "differs from " << path << " (CYC_UPDATE_GOLDEN=1 rewrites it)";
}

// Makes one line of name, size and hash in 16 hex digits. Empty contents named mem.txt would give
// "mem.txt 0 CBF29CE484222325". snprintf would cut a line longer than the buffer, but the names
// used here are short.
std::string digest_line(const std::string &name, const std::string &bytes)
{
    char line[160];
    snprintf(line, sizeof line, "%s %zu %016llX\n", name.c_str(), bytes.size(), (unsigned long long)fnv64(bytes));
    return line;
}

TEST(RunnerOutputs, GoldenOutputsOfTheScrollFixture)
{
    TempDir dir;
    // One run makes all the outputs, so they describe the same eight frames, 0 to 7. State and
    // memory are taken at the last frame and the trace at frame 6.
    ProgramResult r = run({"--frames",      "8",
                           "--hash-out",    dir / "hash.txt",
                           "--trace-frame", "6",
                           "--trace-out",   dir / "trace.txt",
                           "--state-frame", "7",
                           "--state-out",   dir / "state.txt",
                           "--mem-frame",   "7",
                           "--mem-out",     dir / "mem.txt",
                           "--screenshot",  dir / "last.png",
                           "--frame-log",   dir / "frames.bin"});
    ASSERT_EQ(0, r.code) << r.err;
    expect_golden("hash.txt", slurp(dir / "hash.txt"));
    expect_golden("state.txt", slurp(dir / "state.txt"));
    // The large outputs are pinned by size and FNV-1a 64.
    std::string digests;
    // The order of the names fixes the order of the lines in digests.txt.
    for (const char *name : {"trace.txt", "mem.txt", "last.png", "frames.bin"})
        digests += digest_line(name, slurp(dir / name));
    expect_golden("digests.txt", digests);

    // The trace holds exactly the one frame: it starts where frame 5's hash
    // line left the CPU.
    const std::string hashes = slurp(dir / "hash.txt");
    // One hash line per frame, counted by newlines.
    EXPECT_EQ(8, std::count(hashes.begin(), hashes.end(), '\n'));
    const std::string trace = slurp(dir / "trace.txt");
    // The leading newline ties the 5 to the start of a line, so the digit cannot match inside
    // another field. This works because frame 5 is not on the first line.
    const size_t frame5 = hashes.find("\n5 ");
    ASSERT_NE(std::string::npos, frame5);
    // Seven characters cover "PC=" and four hex digits, as in PC=8000.
    const std::string pc = hashes.substr(hashes.find("PC=", frame5), 7);
    EXPECT_NE(std::string::npos, trace.substr(0, trace.find('\n')).find(" INSN "));
    EXPECT_NE(std::string::npos, trace.substr(0, trace.find('\n')).find(pc));
    // This size is checked even when the golden files are being rewritten, when the digest
    // comparison is skipped.
    EXPECT_EQ(184638u, slurp(dir / "last.png").size());
}

// memcpy allows an unaligned offset. The value is read in the host's byte order, so the expected
// numbers hold on a little-endian host. The caller must check that four bytes are there.
uint32_t u32_at(const std::string &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(RunnerOutputs, FrameLogRecordsTheChosenFrames)
{
    // NROM with CHR ROM: no work RAM, no CHR RAM, 2 KB nametables.
    const size_t record = 36 + 32 + 256 + 2048 + 2048 + 61440 * 2;
    // The range of --frame-log-frames includes both ends: 2:3 logs two frames and 5:5 logs one.
    // The --frame-log-at case expects the same frame numbers and record size as the default.
    struct Case {
        std::vector<std::string> extra;
        std::vector<uint32_t> frames;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5}},
        {{"--frame-log-frames", "5:5"}, {5}},
        {{"--frame-log-frames", "2:3"}, {2, 3}},
        {{"--frame-log-at", "mesen"}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--frames", "6", "--frame-log", dir / "f.bin"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramResult r = run(args);
        ASSERT_EQ(0, r.code) << r.err;
        const std::string log = slurp(dir / "f.bin");
        SCOPED_TRACE(log.size());
        // The file is a 12-byte header followed by records of equal size. With 127300 bytes per
        // record, one frame gives 127312 bytes and six give 763812. The test must stop on a
        // mismatch, because the reads below rely on this length.
        ASSERT_EQ(12 + record * c.frames.size(), log.size());
        EXPECT_EQ(0, memcmp(log.data(), "CYCFRAME", 8));
        // The header is an 8-byte tag followed by this number, which makes the 12 bytes counted
        // above.
        EXPECT_EQ(2u, u32_at(log, 8));
        for (size_t k = 0; k < c.frames.size(); k++) {
            const size_t at = 12 + k * record;
            // A record starts with the frame's number in the run and not its position in the file:
            // with 2:3 the second record holds 3.
            EXPECT_EQ(c.frames[k], u32_at(log, at));
            // These fields agree with the parts that make up the record size: two of 2048 bytes,
            // 122880 for the picture (61440 * 2), and zeros where the cartridge has no such
            // memory.
            EXPECT_EQ(2048u, u32_at(log, at + 12));
            EXPECT_EQ(2048u, u32_at(log, at + 16));
            EXPECT_EQ(0u, u32_at(log, at + 20));
            EXPECT_EQ(0u, u32_at(log, at + 24));
            EXPECT_EQ(122880u, u32_at(log, at + 28));
            EXPECT_EQ(0u, u32_at(log, at + 32));
        }
    }
}

TEST(RunnerOutputs, NumberedScreenshotNames)
{
    // Five frames with a shot every two give frames 0, 2 and 4. The number goes before the
    // extension, and .png is added when the path has none. In a.b/run the dot belongs to the
    // folder and must not be taken for the start of an extension.
    struct Case {
        const char *path;
        std::vector<const char *> files;
    } cases[] = {
        {"out/run.png", {"out/run_00000.png", "out/run_00002.png", "out/run_00004.png"}},
        {"shots/run", {"shots/run_00000.png", "shots/run_00002.png", "shots/run_00004.png"}},
        {"a.b/run", {"a.b/run_00000.png", "a.b/run_00002.png", "a.b/run_00004.png"}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // Each path has exactly one folder, so the text before the first slash is enough. The
        // folder is made here, before the run.
        const std::string folder = std::string(c.path).substr(0, std::string(c.path).find('/'));
        std::filesystem::create_directories(dir / folder);
        ProgramResult r = run({"--frames", "5", "--shot-every", "2", "--screenshot", dir / c.path});
        ASSERT_EQ(0, r.code) << r.err;
        size_t found = 0;
        for (auto &e : std::filesystem::directory_iterator(dir / folder)) {
            (void)e;
            found++;
        }
        // The numbered shots, and the last picture under the path itself.
        for (const char *f : c.files)
            EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
        EXPECT_TRUE(std::filesystem::exists(dir / c.path));
        // Three numbered shots and the last picture make four entries; counting them catches files
        // under unexpected names.
        EXPECT_EQ(c.files.size() + 1, found);
    }
}

// Reads the current form only: "4k:00:8000 1" becomes the key 4k:00:8000 with the value 1. A 4k
// line must carry a count, because without a space the number would be read from the start of the
// line. A repeated key keeps its last count.
std::map<std::string, unsigned long> miss_counts(const std::string &text)
{
    std::map<std::string, unsigned long> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, so comments are skipped
        // even when they contain 4k: further on.
        if (line.rfind("4k:", 0) != 0)
            continue;
        const size_t space = line.find(' ');
        out[line.substr(0, space)] = std::stoul(line.substr(space + 1));
    }
    return out;
}

TEST(RunnerOutputs, MissLogMergesWithThePreviousFile)
{
    TempDir dir;
    const std::string log = dir / "miss.txt";
    // No log exists yet, so this file holds the counts of a single run.
    ProgramResult first = run({"--frames", "2", "--miss-log", log});
    ASSERT_EQ(0, first.code) << first.err;
    const std::string text = slurp(log);
    EXPECT_EQ(0u, text.find("# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
                            "# Written by game --miss-log (merged across runs).\n4k:00:8000 1\n"));
    const auto once = miss_counts(text);
    ASSERT_FALSE(once.empty());
    // The report gives the number of different addresses, not the sum of their counts.
    EXPECT_NE(std::string::npos,
              first.out.find("miss-log: " + std::to_string(once.size()) +
                             " ROM addresses started an instruction on the interpreter this run -> " + log));

    // Older forms: no count (1), 8 KB banks, plain addresses; below $8000 ignored.
    spit(log, text + "# a comment 4k:07:F000 9\n4k:01:8000\n0:9FF0 3\nBFF0 4\n7FFF 5\n4k:09:8000 2\n");
    // The merge reads the edited file, adds this run's counts and writes the result back in the
    // current form.
    ProgramResult second = run({"--frames", "2", "--miss-log", log});
    ASSERT_EQ(0, second.code) << second.err;
    // Not const, because operator[] is used below. It yields 0 for a missing key, so a lost entry
    // fails its comparison without throwing.
    auto twice = miss_counts(slurp(log));
    EXPECT_EQ(1u, twice["4k:01:8000"]);
    // 0:9FF0 names an 8 KB bank. The address lies $1FF0 into bank 0, which is in its second 4 KB
    // page, hence 4k:01.
    EXPECT_EQ(3u, twice["4k:01:9FF0"]);
    // A plain address is counted from $8000: $BFF0 is $3FF0 further on, which is page 3.
    EXPECT_EQ(4u, twice["4k:03:BFF0"]);
    EXPECT_EQ(0u, twice.count("4k:09:8000")); // page beyond the ROM
    // The three entries added by hand are taken out, so what remains must be the addresses of the
    // first run.
    twice.erase("4k:01:8000");
    twice.erase("4k:01:9FF0");
    twice.erase("4k:03:BFF0");
    ASSERT_EQ(once.size(), twice.size());
    // The same two frames run again execute the same addresses equally often, so every count
    // doubles: the 1 at 4k:00:8000 becomes 2.
    for (const auto &[pc, count] : once)
        EXPECT_EQ(2 * count, twice[pc]) << pc;
}

TEST(RunnerOutputs, ZapperScheduleIsCheckedBeforeTheRun)
{
    TempDir dir;
    // Holds what the format permits: comments, blank lines, leading spaces and tabs, a comment
    // after the values, a position of -1 -1 and two entries for the same frame.
    spit(dir / "good.txt", "# frame x y trigger\n\n  0 10 20 0\n\t3 -1 -1 1  # off screen\n3 5 5 0\n");
    // The bad lines have a trigger other than 0 or 1, a fifth number, a frame lower than the one
    // before it, and a negative frame. The last case has no file at all.
    struct Case {
        std::string text; // empty: the file is not created
        std::vector<std::string> extra;
        std::string message;
    } cases[] = {
        {"0 1 2 2\n", {}, "bad.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
        {"0 1 2 0 7\n", {}, "bad.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
        {"5 1 2 0\n4 1 2 0\n", {}, "bad.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
        {"-1 1 2 0\n", {}, "bad.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
        {"", {}, "cannot read Zapper input "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir / "bad.txt";
        // Clears the previous case's file, without which the last case would find one to read.
        // Removing a file that is not there is not an error.
        std::filesystem::remove(path);
        if (!c.text.empty())
            spit(path, c.text);
        ProgramResult r = run({"--frames", "1", "--zapper-port", "2", "--zapper-input", path});
        EXPECT_EQ(2, r.code);
        // Searched for within the report because the folder's path comes before the file name.
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    // The schedule is valid, so only the missing port can cause the refusal. The exact comparison
    // also shows that nothing else is reported.
    ProgramResult no_port = run({"--frames", "1", "--zapper-input", dir / "good.txt"});
    EXPECT_EQ(2, no_port.code);
    EXPECT_EQ("--zapper-input needs a Zapper port\n", no_port.err);
    // Five frames reach past the schedule's last entry at frame 3.
    ProgramResult good = run({"--frames", "5", "--zapper-port", "1", "--zapper-input", dir / "good.txt"});
    EXPECT_EQ(0, good.code) << good.err;
}

TEST(RunnerOutputs, ReportAndOptionalFiles)
{
    TempDir dir;
    // With no frames the total is 0 cycles, and the native share must still print as 0.0% rather
    // than the result of a division by zero.
    ProgramResult none = run({"--frames", "0", "--trace-out", dir / "trace.txt"});
    ASSERT_EQ(0, none.code) << none.err;
    EXPECT_NE(std::string::npos, none.out.find("\nmode=native frames=0 cycles=0 native_cycles=0 (0.0%)\n"));
    EXPECT_NE(std::string::npos, none.out.find("\nnative_intervals: cycles="));
    EXPECT_NE(std::string::npos, none.out.find("\napu_event_spans: spans="));
    EXPECT_FALSE(std::filesystem::exists(dir / "trace.txt")); // no --trace-frame

    ProgramResult interp =
        run({"--frames", "2", "--interp-only", "--wav-out", dir / "a.wav", "--ring-out", dir / "ring.txt"});
    ASSERT_EQ(0, interp.code) << interp.err;
    EXPECT_NE(std::string::npos, interp.out.find("\nmode=interp-only frames=2 cycles="));
    EXPECT_NE(std::string::npos, interp.out.find("audio: 48000 Hz, "));
    EXPECT_NE(std::string::npos, interp.out.find(" output stage (the board's default)\n"));
    const std::string wav = slurp(dir / "a.wav");
    // The header fields are read from fixed offsets below, so a shorter file has to stop the test.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(0, memcmp(wav.data(), "RIFF", 4));
    // Offset 24 of the WAV header holds the sample rate, which must agree with the rate in the
    // printed report.
    EXPECT_EQ(48000u, u32_at(wav, 24));
    EXPECT_EQ(wav.size() - 44, u32_at(wav, 40));
    EXPECT_EQ(wav.size() - 8, u32_at(wav, 4));
    EXPECT_EQ(0u, slurp(dir / "ring.txt").find("# cyc event ring: "));
}

TEST(RunnerOutputs, RefusedScriptsWriteNoOutputs)
{
    // The scripts get a separate folder, so the one for the outputs can be required to be
    // completely empty.
    TempDir dir, scripts;
    spit(scripts / "disk.txt", "10 A\n200 DISK_INSERT 1C\n");
    const struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {scripts / "missing.txt",
         "[cyc input] " + scripts / "missing.txt" + ": no such file\ncannot read " + scripts / "missing.txt" + "\n"},
        {scripts / "disk.txt",
         scripts / "disk.txt" + ": bad disk command: DISK_INSERT 1C\n"},
    };
    for (const Case &c : cases) {
        // Both output paths are usable, so a file would appear if outputs were opened before the
        // script had been checked.
        ProgramResult r = run({"--input", c.script, "--hash-out", dir / "h.txt", "--frame-log", dir / "f.bin"});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(c.message, r.err);
    }
    // Checked once after the loop, which covers the missing script and the bad disk command
    // together.
    EXPECT_TRUE(dir.names().empty());
}

} // namespace

namespace
{

TEST(RunnerOutputs, RamInitChoosesThePowerOnFill)
{
    // The fixture never writes $0700-$070F.
    const std::pair<const char *, const char *> cases[] = {
        {"pattern", "\nram 0700: F0 F0 0F 0F F0 F0 0F 0F "},
        {"zeros", "\nram 0700: 00 00 00 00 00 00 00 00 "},
        {"ones", "\nram 0700: FF FF FF FF FF FF FF FF "},
    };
    for (const auto &[mode, line] : cases) {
        TempDir dir;
        // One frame is enough: the dump of frame 0 still shows the fill in the bytes that the
        // fixture leaves alone.
        ProgramResult r = run({"--frames", "1", "--ram-init", mode, "--mem-frame", "0", "--mem-out", dir / "m.txt"});
        ASSERT_EQ(0, r.code) << r.err;
        // The text begins with a newline to match a whole dump line from its start, and covers
        // only the first eight bytes of that line.
        EXPECT_NE(std::string::npos, slurp(dir / "m.txt").find(line)) << mode;
    }
}

} // namespace

namespace
{

// The demo program translated into native chunks runs frame for frame like
// the interpreter: the hash lines (trace, memories, registers, cycles and
// machine state) of both runs are identical.
TEST(RunnerOutputs, NativeAndInterpretedRunsHashAlike)
{
    TempDir dir;
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    // Both runs use the same executable and image and differ only in --interp-only, so a
    // difference in the hashes comes from the way the code was executed.
    ProgramResult native =
        run_program(CYC_DEMO_NATIVE_EXE, {demo, "--headless", "--frames", "240", "--hash-out", dir / "native.txt"});
    ASSERT_EQ(0, native.code) << native.err;
    ProgramResult interp = run_program(CYC_DEMO_NATIVE_EXE, {demo, "--headless", "--frames", "240", "--interp-only",
                                                             "--hash-out", dir / "interp.txt"});
    ASSERT_EQ(0, interp.code) << interp.err;
    const std::string a = slurp(dir / "native.txt"), b = slurp(dir / "interp.txt");
    // Without this count, two empty files would pass as identical.
    EXPECT_EQ(240, std::count(a.begin(), a.end(), '\n'));
    EXPECT_EQ(b, a);
    // Most cycles ran in native code.
    const size_t at = native.out.find("native_cycles=");
    ASSERT_NE(std::string::npos, at);
    // Looks for the bracket from native_cycles= onward, so an earlier one in the report is not
    // taken. atof stops at the percent sign: "(0.0%)" gives 0.
    const double share = atof(native.out.c_str() + native.out.find('(', at) + 1);
    EXPECT_GT(share, 50.0) << native.out;
    EXPECT_NE(std::string::npos, interp.out.find("mode=interp-only"));
}

} // namespace

namespace
{

// The next build reads the miss log as seeds: every ROM address the run
// logged becomes a seed location of the translator.
TEST(RunnerOutputs, MissLogSeedsTheTranslator)
{
    // The folder is new, so no older log is merged in and the number this run reports equals the
    // number of addresses in the file.
    TempDir dir;
    const std::string demo = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    ProgramResult r =
        run_program(CYC_DEMO_NATIVE_EXE, {demo, "--headless", "--frames", "120", "--miss-log", dir / "miss.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    const size_t at = r.out.find("miss-log: ");
    ASSERT_NE(std::string::npos, at);
    // The 10 skips the length of "miss-log: ", and atoi stops at the space after the number.
    const unsigned logged = (unsigned)atoi(r.out.c_str() + at + 10);
    // With no logged address the comparison with the translator would prove nothing about the
    // seeds.
    EXPECT_GT(logged, 0u);
    std::filesystem::create_directories(dir / "native");
    ProgramResult gen = run_program(CYC_NATIVEGEN_EXE, {demo, dir / "native", "--seed", dir / "miss.txt"});
    ASSERT_EQ(0, gen.code) << gen.err;
    // The comma and space in front keep a smaller number from matching the end of a larger one: 12
    // would otherwise be found in "112 seed locations".
    EXPECT_NE(std::string::npos, gen.out.find(", " + std::to_string(logged) + " seed locations")) << gen.out;
}

} // namespace
