// Save states through the built programs: the section map of a demo state
// read by a reader of its own, split runs that equal whole runs (hash lines,
// WAV samples and later states), and the messages of unusable files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace
{

const std::string demo_rom = std::string(CYC_FIXTURE_DIR) + "/demo.nes";

uint32_t u32(const std::string &b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// FNV-1a 32 of the PRG ROM of an iNES image without a trainer.
uint32_t prg_hash_of(const std::string &rom)
{
    uint32_t h = 0x811C9DC5u;
    const size_t size = (size_t)(uint8_t)rom[4] * 16384;
    for (size_t i = 0; i < size; i++)
        h = (h ^ (uint8_t)rom[16 + i]) * 0x01000193u;
    return h;
}

// The image as text: header fields, then one line per section in order.
std::string section_map(const std::string &image, const std::string &rom)
{
    std::ostringstream out;
    if (image.size() < 32)
        return "short image\n";
    out << "magic " << image.substr(0, 8) << "\n";
    out << "version " << u32(image, 8) << "\n";
    out << "prg hash " << (u32(image, 12) == prg_hash_of(rom) ? "of the image" : "other") << "\n";
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", u32(image, 24));
    out << "name crc " << crc << "\n";
    out << "frame " << u32(image, 28) << "\n";
    size_t at = 32;
    while (at + 8 <= image.size()) {
        const std::string tag = image.substr(at, 4);
        const uint32_t length = u32(image, at + 4);
        out << "section '" << tag << "' " << length;
        if (tag == "CART" && at + 8 + 24 <= image.size()) {
            const bool zero =
                image.substr(at + 8, 8) == std::string(8, '\0') && image.substr(at + 8 + 16, 8) == std::string(8, '\0');
            out << (zero ? " pointer words zero" : " pointer words set");
        }
        out << "\n";
        at += 8 + length;
    }
    out << "bytes " << image.size() << (at == image.size() ? "" : " (ragged)") << "\n";
    return out.str();
}

std::vector<std::string> tags_of(const std::string &image)
{
    std::vector<std::string> tags;
    for (size_t at = 32; at + 8 <= image.size(); at += 8 + u32(image, at + 4))
        tags.push_back(image.substr(at, 4));
    return tags;
}

TEST(StateRuns, SectionMapOfADemoState)
{
    TempDir dir;
    ProgramResult r =
        run_program(CYC_DEMO_EXE, {demo_rom, "--headless", "--frames", "300", "--save-state", "299:" + dir / "s"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("state: saved " + dir / "s" + " after frame 299\n"));
    const std::string map = section_map(slurp(dir / "s"), slurp(demo_rom));
    const std::string golden = std::string(CYC_RUNNER_GOLDEN_DIR) + "/demo_state_map.txt";
    if (getenv("CYC_UPDATE_GOLDEN"))
        spit(golden, map);
    EXPECT_EQ(slurp(golden), map);

    const struct {
        std::vector<std::string> args;
        uint32_t version;
        const char *tag;
    } variants[] = {
        {{"--zapper-port", "1"}, 3, "ZAPP"},
        {{"--region", "pal"}, 4, "REGN"},
    };
    for (const auto &v : variants) {
        SCOPED_TRACE(v.tag);
        std::vector<std::string> args = {demo_rom, "--headless", "--frames", "3", "--save-state", "2:" + dir / "v"};
        args.insert(args.end(), v.args.begin(), v.args.end());
        ProgramResult run = run_program(CYC_DEMO_EXE, args);
        ASSERT_EQ(0, run.code) << run.err;
        const std::string image = slurp(dir / "v");
        ASSERT_GE(image.size(), 32u);
        EXPECT_EQ(v.version, u32(image, 8));
        const std::vector<std::string> tags = tags_of(image);
        ASSERT_GE(tags.size(), 4u);
        EXPECT_EQ((std::vector<std::string>{"CPU ", "HW  ", "TIME", v.tag, "CART"}),
                  std::vector<std::string>(tags.begin(), tags.begin() + 5));
        ProgramResult back = run_program(CYC_DEMO_EXE, [&] {
            std::vector<std::string> a = {demo_rom, "--headless", "--frames", "5", "--load-state", dir / "v"};
            a.insert(a.end(), v.args.begin(), v.args.end());
            return a;
        }());
        EXPECT_EQ(0, back.code) << back.err;
    }
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Split {
    std::string exe;
    std::string rom;
    int frames;
    std::vector<std::string> split_args; // extra arguments of the loading run
};

// The cycles and native cycles of the end-of-run report, and its share.
struct Share {
    unsigned long long cycles = 0, native = 0;
    double percent = -1;
};
Share report_share(const std::string &out)
{
    Share s;
    size_t at = out.rfind("mode=", 0) == 0 ? 0 : out.find("\nmode=");
    if (at == std::string::npos)
        return s;
    at += out[at] == '\n';
    sscanf(out.c_str() + at, "mode=%*s frames=%*d cycles=%llu native_cycles=%llu (%lf%%)", &s.cycles, &s.native,
           &s.percent);
    return s;
}

// Saves after frame 299 (and 399) in a whole run; a second run loads the
// first state and saves again after 399. The report of the second run
// counts its own frames from 300 on: their part of the whole run's cycles,
// and its native share of them.
void split_run(const Split &s, TempDir &dir)
{
    ProgramResult a = run_program(s.exe, {s.rom, "--headless", "--frames", std::to_string(s.frames), "--hash-out",
                                          dir / "a", "--wav-out", dir / "a.wav", "--save-state", "299:" + dir / "s",
                                          "--save-state", "399:" + dir / "s399a"});
    EXPECT_EQ(0, a.code) << a.err;
    std::vector<std::string> args = {
        s.rom,        "--headless", "--load-state", dir / "s",     "--frames",     std::to_string(s.frames),
        "--hash-out", dir / "b",    "--wav-out",    dir / "b.wav", "--save-state", "399:" + dir / "s399b"};
    args.insert(args.end(), s.split_args.begin(), s.split_args.end());
    ProgramResult b = run_program(s.exe, args);
    EXPECT_EQ(0, b.code) << b.err;
    EXPECT_NE(std::string::npos, b.out.find("state: loaded " + dir / "s" + ", continuing at frame 300\n"));
    const Share whole_share = report_share(a.out), part_share = report_share(b.out);
    // The second run's frames 300 .. frames-1 only.
    const double part_of_whole = (double)(s.frames - 300) / s.frames;
    EXPECT_GT((double)part_share.cycles, whole_share.cycles * (part_of_whole - 0.1)) << b.out;
    EXPECT_LT((double)part_share.cycles, whole_share.cycles * (part_of_whole + 0.1)) << b.out;
    EXPECT_LE(part_share.native, part_share.cycles);
    if (part_share.cycles) {
        EXPECT_NEAR(100.0 * (double)part_share.native / (double)part_share.cycles, part_share.percent, 0.06);
    }

    const std::vector<std::string> whole = lines_of(slurp(dir / "a")), part = lines_of(slurp(dir / "b"));
    EXPECT_EQ((size_t)s.frames, whole.size());
    EXPECT_EQ(std::vector<std::string>(whole.begin() + std::min<size_t>(300, whole.size()), whole.end()), part);
    const std::string wav_a = slurp(dir / "a.wav"), wav_b = slurp(dir / "b.wav");
    EXPECT_GT(wav_b.size(), 44u);
    EXPECT_LT(wav_b.size(), wav_a.size());
    EXPECT_TRUE(wav_a.size() >= wav_b.size() &&
                wav_a.compare(wav_a.size() - (wav_b.size() - 44), std::string::npos, wav_b, 44) == 0)
        << "the second run's samples are not the tail of the first run's";
    const std::string s399 = slurp(dir / "s399a");
    EXPECT_FALSE(s399.empty());
    EXPECT_TRUE(s399 == slurp(dir / "s399b")) << "a state saved after a load differs from the unbroken run's";
}

TEST(StateRuns, SplitInterpretedDemoRunEqualsWholeRun)
{
    TempDir dir;
    split_run({CYC_DEMO_EXE, demo_rom, 600, {}}, dir);
}

TEST(StateRuns, SplitNativeDemoRunEqualsWholeRun)
{
    TempDir dir;
    split_run({CYC_DEMO_NATIVE_EXE, demo_rom, 600, {}}, dir);
}

TEST(StateRuns, NativeSaveLoadedInterpretedEqualsWholeRun)
{
    TempDir dir;
    split_run({CYC_DEMO_NATIVE_EXE, demo_rom, 600, {"--interp-only"}}, dir);
}

// MMC3: the state is saved while the scanline counter counts with its IRQ
// enabled and after the frame's bank switches; native and interpreted.
TEST(StateRuns, SplitMmc3RunEqualsWholeRun)
{
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/mmc3_split.nes";
    TempDir dir;
    split_run({CYC_MMC3_SPLIT_EXE, rom, 600, {"--state-out", dir / "state.txt", "--state-frame", "301"}}, dir);
    // The state dump after the load: IRQ enabled, R6 as the frame left it.
    const std::string state = slurp(dir / "state.txt");
    EXPECT_NE(std::string::npos, state.find("cart.irq_enable 01\n")) << state;
    TempDir dir2;
    split_run({CYC_MMC3_SPLIT_EXE, rom, 600, {"--interp-only"}}, dir2);
}

#ifdef CYC_ALLINSTRS_EXE
TEST(StateRuns, SplitAllInstrsRunStillPasses)
{
    const std::string rom = std::string(CYC_TESTROMS) + "/instr_test-v5/all_instrs.nes";
    if (!std::filesystem::exists(rom))
        GTEST_SKIP() << "no test ROMs";
    TempDir dir;
    split_run({CYC_ALLINSTRS_EXE, rom, 3000, {"--mem-out", dir / "mem.txt", "--mem-frame", "2999"}}, dir);
    // Work RAM at $6000: result 00 (passed), then the signature DE B0 61.
    EXPECT_NE(std::string::npos, slurp(dir / "mem.txt").find("\nwram 0000: 00 DE B0 61 "));
}
#endif

TEST(StateRuns, UnusableStateFilesEndTheRun)
{
    TempDir dir;
    spit(dir / "empty", "");
    spit(dir / "junk", "not a state at all, longer than a header");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--load-state", dir / "missing"}, "--load-state " + dir / "missing" + ": no save state there\n"},
        {{"--load-state", dir / "empty"}, "--load-state " + dir / "empty" + ": cannot read the save state file\n"},
        {{"--load-state", dir / "junk"}, "--load-state " + dir / "junk" + ": not a save state\n"},
        // Checked with the other outputs before the first frame.
        {{"--save-state", "1:" + dir / "no/such/folder"},
         "[cyc run] " + dir / "no/such/folder: no such folder\ncannot write " + dir / "no/such/folder\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {demo_rom, "--headless", "--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult r = run_program(CYC_DEMO_EXE, args);
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(c.message, r.err);
    }
}

} // namespace
