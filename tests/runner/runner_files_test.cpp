// The runner's files in and out, through a built program with a battery
// save: unusable inputs and outputs refuse the run before its first frame,
// writes that fail later are reported with their reason and exit code 2, and
// none of it costs the battery save or leaves a half-written file.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sys/stat.h>

#include "run_program.h"
#include "temp_dir.h"

namespace
{

// CYC_DEMO_EXE and CYC_FIXTURE_DIR are macros that the build has to define; the file does not
// compile without them.
const std::string demo_exe = CYC_DEMO_EXE;
const std::string demo_rom = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
// The first value is the largest file the program may write, where 0 sets no limit. Tests that
// need a write to fail part way pass their own limits instead.
const RunLimits guard = {0, 120};

// Without a newline, find gives npos and substr returns the whole text, so a one-line or empty
// report needs no special case.
std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// Gives an empty string both when there is no newline and when the first line's newline ends the
// text. "a\nb\n" gives "b" and "a\n" gives "", so an expected "" means that nothing follows the
// first line.
std::string second_line(const std::string &text)
{
    const size_t a = text.find('\n');
    return a == std::string::npos ? "" : first_line(text.substr(a + 1));
}

// A set makes comparisons independent of the order in which the folder is listed.
std::set<std::string> names(const TempDir &dir)
{
    std::set<std::string> out;
    for (const std::string &n : dir.names())
        out.insert(n);
    return out;
}

// Starts at the highest byte and shifts down to the lowest, so the host's byte order does not
// matter. The bytes 24 00 01 00 give 0x00010024. The cast to uint8_t keeps bytes from 0x80 up from
// being sign-extended over the rest. The caller must make sure that four bytes exist at the
// offset.
uint32_t le32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--)
        v = v << 8 | (uint8_t)b[at + (size_t)k];
    return v;
}

// The save a clean run of the same length writes.
std::string clean_save(int frames)
{
    // The run gets a folder of its own, so it starts without a save and leaves the calling test's
    // folder as it was.
    TempDir dir;
    ProgramResult r = run_program(
        demo_exe, {demo_rom, "--headless", "--frames", std::to_string(frames), "--save-file", dir / "demo.sav"});
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // string, so a failure is recorded here and the function goes on.
    EXPECT_EQ(0, r.code) << r.err;
    return slurp(dir / "demo.sav");
}

// A folder with the things a user might name by mistake.
struct Places : ::testing::Test {
    // Must stay the first member: members are initialised in order of declaration, and the paths
    // below are built from it.
    TempDir dir;
    std::string folder = dir / "folder.d";
    std::string fifo = dir / "pipe";
    // The parent folder "missing" is never created, so opening this path fails because of its
    // folder and not just because the file is absent.
    std::string missing = dir / "missing/x";
    std::string save = dir / "demo.sav";
    // The listing that a refused run must leave unchanged. A test that adds files of its own has
    // to take it again before it compares.
    std::set<std::string> before;

    void SetUp() override
    {
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
        // Opening a FIFO for reading normally blocks until a writer appears, so a program that
        // opened this path without checking its type could hang.
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        before = names(dir);
    }
    // Puts the image, headless mode and the save path in front of the caller's options, so a run
    // through here has demo.sav as its battery save.
    ProgramResult run(std::vector<std::string> args, const RunLimits &limits = guard)
    {
        args.insert(args.begin(), {demo_rom, "--headless", "--save-file", save});
        return run_program(demo_exe, args, "", {}, limits);
    }
};

TEST_F(Places, UnusableInputsAreRefusedBeforeAnythingRuns)
{
    spit(dir / "empty.nes", "");
    spit(dir / "ten.nes", std::string(10, 'N'));
    // Taken again because the two damaged images now belong to the folder's expected contents.
    before = names(dir);
    const std::string load = "cannot load selected ROM (invalid or unsupported cartridge)";
    // In the expected texts / binds tighter than +, so dir / "empty.nes: empty" is the full path
    // with the reason already attached. An empty second text means that the report has one line.
    struct Case {
        std::vector<std::string> args; // the image first
        std::string first, second;
    } cases[] = {
        {{folder}, "[cyc run] " + folder + ": a folder", load},
        {{fifo}, "[cyc run] " + fifo + ": not a regular file", load},
        {{"/dev/zero"}, "[cyc run] /dev/zero: not a regular file", load},
        {{dir / "empty.nes"}, "[cyc run] " + dir / "empty.nes: empty", load},
        {{dir / "ten.nes"}, "[cyc run] " + dir / "ten.nes: 10 bytes but an image needs at least 16", load},
        {{dir / "none.nes"}, "[cyc run] " + dir / "none.nes: no such file", load},
        {{demo_rom, "--save-file", folder}, "[cyc run] " + folder + ": a folder", ""},
        {{demo_rom, "--save-file", fifo}, "[cyc run] " + fifo + ": not a regular file", ""},
        {{demo_rom, "--save-file", missing}, "[cyc run] " + missing + ": no such folder", ""},
        {{demo_rom, "--datach-save-file", folder}, "[cyc run] " + folder + ": a folder", ""},
        {{demo_rom, "--zapper-port", "1", "--zapper-input", folder},
         "[cyc run] " + folder + ": a folder",
         "cannot read Zapper input " + folder},
        {{demo_rom, "--zapper-port", "1", "--zapper-input", fifo},
         "[cyc run] " + fifo + ": not a regular file",
         "cannot read Zapper input " + fifo},
        {{demo_rom, "--miss-log", "/dev/zero"}, "[cyc run] /dev/zero: not a regular file", "cannot write /dev/zero"},
        {{demo_rom, "--input", folder}, "[cyc input] " + folder + ": a folder", "cannot read " + folder},
        {{demo_rom, "--input", fifo}, "[cyc input] " + fifo + ": not a regular file", "cannot read " + fifo},
        {{demo_rom, "--input", "/dev/zero"}, "[cyc input] /dev/zero: not a regular file", "cannot read /dev/zero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> args = c.args;
        // The common options go in after the image, which has to be the first element: {fifo}
        // becomes fifo, --headless, --frames, 5. The fixture's run() is not used because it would
        // fix both the image and the save path.
        args.insert(args.begin() + 1, {"--headless", "--frames", "5"});
        ProgramResult r = run_program(demo_exe, args, "", {}, guard);
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(c.first, first_line(r.err));
        EXPECT_EQ(c.second, second_line(r.err));
        // An unchanged listing shows that the refused run made no save and no temporary file.
        EXPECT_EQ(before, names(dir));
    }
}

TEST_F(Places, UnwritableOutputsRefuseTheRunBeforeItsFirstFrame)
{
    // The extra options select the frame for those outputs that are written for one chosen frame.
    struct Option {
        const char *name;
        std::vector<std::string> extra;
    } options[] = {
        {"--hash-out", {}},
        {"--trace-out", {"--trace-frame", "0"}},
        {"--state-out", {"--state-frame", "0"}},
        {"--mem-out", {"--mem-frame", "0"}},
        {"--wav-out", {}},
        {"--frame-log", {}},
        {"--ring-out", {}},
        {"--ram-view-list", {}},
        {"--miss-log", {}},
        {"--capture-log", {}},
        {"--screenshot", {}},
    };
    for (const Option &o : options) {
        for (const auto &[path, reason] : {std::pair{folder, "a folder"}, std::pair{missing, "no such folder"}}) {
            SCOPED_TRACE(std::string(o.name) + " " + path);
            // A valid hash output stands before the option under test, so a program that created
            // its outputs one by one would leave h.txt behind. In the --hash-out case the option
            // appears twice and the later, bad path is the one reported.
            std::vector<std::string> args = {"--frames", "5", "--hash-out", dir / "h.txt", o.name, path};
            args.insert(args.end(), o.extra.begin(), o.extra.end());
            ProgramResult r = run(args);
            EXPECT_EQ(2, r.code);
            EXPECT_EQ("[cyc run] " + path + ": " + reason, first_line(r.err));
            EXPECT_EQ("cannot write " + path, second_line(r.err));
            EXPECT_EQ(before, names(dir)); // neither the hash file nor the save
        }
    }
    // Outputs never overwrite the image or the saves.
    const std::string kept(clean_save(1).size(), 'k');
    // The file has the length of a real save but recognisable contents, so the comparison after
    // the loop shows whether hash lines replaced it.
    spit(save, kept);
    for (const std::string &path : {save, demo_rom}) {
        // run() already passes the save path and the image, so each path in the loop is named in
        // two roles at once.
        ProgramResult r = run({"--frames", "5", "--hash-out", path});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ("[cyc run] " + path + (path == save ? ": the battery save" : ": the game image") +
                      "; outputs must name other files",
                  first_line(r.err));
    }
    EXPECT_EQ(kept, slurp(save));
    // Removed so that the listing taken next, and compared after the refused run, holds no save.
    std::filesystem::remove(save);

    // A bad schedule is found before any output is made.
    spit(dir / "zap.txt", "0 1 2 7\n");
    before = names(dir);
    // The output paths here are usable and the trigger value 7 in zap.txt is not, so the schedule
    // is the reason for the refusal. The listing then shows that h.txt, t.txt and a.wav were not
    // even created.
    ProgramResult r =
        run({"--frames", "5", "--hash-out", dir / "h.txt", "--trace-frame", "0", "--trace-out", dir / "t.txt",
             "--wav-out", dir / "a.wav", "--zapper-port", "1", "--zapper-input", dir / "zap.txt"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(dir / "zap.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)", first_line(r.err));
    EXPECT_EQ(before, names(dir));
}

TEST_F(Places, AFailedWriteIsReportedAfterTheBatterySave)
{
    const std::string expected_save = clean_save(60);
    ASSERT_EQ(0u, expected_save.size() % 8192);
    // Zero is also a multiple of 8192, so the size check alone would accept an empty save.
    ASSERT_FALSE(expected_save.empty());
    // On Linux /dev/full can be opened for writing but every write fails with "no space left", so
    // the failure comes after the checks made before the run.
    const std::string full = "[cyc run] /dev/full: no space left on the device";
    // The system's text for EFBIG, the error of a write that would pass the process's file size
    // limit.
    const std::string too_large = "File too large";
    struct Case {
        std::vector<std::string> args;
        long limit;                 // largest file the program may write; 0: none
        std::string first;          // the report's first line
        std::set<std::string> left; // files beside the save afterwards
    } cases[] = {
        // A device that is always full.
        {{"--hash-out", "/dev/full"}, 0, full, {}},
        {{"--trace-frame", "0", "--trace-out", "/dev/full"}, 0, full, {}},
        {{"--state-frame", "3", "--state-out", "/dev/full"}, 0, full, {}},
        {{"--mem-frame", "3", "--mem-out", "/dev/full"}, 0, full, {}},
        {{"--frame-log", "/dev/full"}, 0, full, {}},
        {{"--wav-out", "/dev/full"}, 0, full, {}},
        {{"--ring-out", "/dev/full"}, 0, full, {}},
        {{"--ram-view-list", "/dev/full"}, 0, full, {}},
        // Files cut by the size limit: nothing half-written stays; the WAV
        // keeps a header that counts the samples it holds.
        {{"--trace-frame", "0", "--trace-out", dir / "t.txt"},
         65536,
         "[cyc run] " + dir / "t.txt: " + too_large + "; the incomplete file was removed",
         {}},
        {{"--frame-log", dir / "f.bin"},
         65536,
         "[cyc run] " + dir / "f.bin: " + too_large + "; the incomplete file was removed",
         {}},
        {{"--screenshot", dir / "s.png"}, 65536, "[cyc run] " + dir / "s.png: " + too_large, {}},
        {{"--wav-out", dir / "a.wav"}, 65536, "[cyc run] " + dir / "a.wav: " + too_large, {"a.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        // Each case must start without a save, as clean_save did; otherwise the run would begin
        // from the previous case's save.
        std::filesystem::remove(save);
        for (const std::string &n : c.left)
            std::filesystem::remove(dir / n);
        std::vector<std::string> args = {"--frames", "60"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult r = run(args, {c.limit, 120});
        EXPECT_EQ(2, r.code);
        // Only the start of the report is compared, since more lines may follow the failed write.
        EXPECT_EQ(0u, r.err.find(c.first)) << r.err;
        // The save has to be complete and equal to a clean run's although another output failed.
        // It also has to fit in the 65536 bytes that some cases allow.
        EXPECT_EQ(expected_save, slurp(save));
        std::set<std::string> want = before;
        want.insert("demo.sav");
        want.insert(c.left.begin(), c.left.end());
        // For the last case the folder holds folder.d, pipe, demo.sav and a.wav. That case must
        // stay last: its a.wav is not removed by other cases and would show up as an extra file in
        // their listings.
        EXPECT_EQ(want, names(dir));
    }
    // The cut recording is a whole WAV file of fewer samples.
    const std::string wav = slurp(dir / "a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_LE(wav.size(), 65536u);
    // The RIFF size at offset 4 leaves out the first 8 bytes and the data size at offset 40 leaves
    // out the 44-byte header. A file of 65536 bytes would hold 65528 and 65492.
    EXPECT_EQ(wav.size() - 8, le32(wav, 4));
    EXPECT_EQ(wav.size() - 44, le32(wav, 40));
    EXPECT_EQ(0u, wav.size() % 2);
}

// A save state that cannot be written ends the run after its frame, and the
// outputs and the battery save are still finished.
TEST_F(Places, AFailedSaveStateEndsTheRunButKeepsTheBatterySave)
{
    // Frames count from 0, so a run that ends after frame 10 has run 11 frames and must leave the
    // same save as a clean run of 11.
    const std::string expected_save = clean_save(11);
    // The limit of 100000 bytes has to be too small for the save state yet large enough for the
    // battery save and the short recording, which are both expected whole.
    ProgramResult r =
        run({"--frames", "60", "--save-state", "10:" + dir / "s.state", "--wav-out", dir / "a.wav"}, {100000, 120});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--save-state " + dir / "s.state: cannot write the save state file", first_line(r.err));
    EXPECT_NE(std::string::npos, r.out.find("\nmode=native frames=11 ")) << r.out;
    EXPECT_EQ(expected_save, slurp(save));
    const std::string wav = slurp(dir / "a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.size() - 44, le32(wav, 40));
    std::set<std::string> want = before;
    want.insert({"demo.sav", "a.wav"});
    // No s.state is in the expected set, so a partly written state file would fail here.
    EXPECT_EQ(want, names(dir));
}

TEST_F(Places, ASymlinkedSaveKeepsItsLink)
{
    const std::string expected_save = clean_save(30);
    ASSERT_EQ(0, mkdir((dir / "real").c_str(), 0755));
    spit(dir / "real/demo.sav", expected_save);
    ASSERT_EQ(0, chmod((dir / "real/demo.sav").c_str(), 0640));
    // A relative link target is resolved from the folder that holds the link, so this points to
    // the real folder inside the temporary one.
    ASSERT_EQ(0, symlink("real/demo.sav", save.c_str()));
    // The run loads the save through the link and writes it back. Renaming a new file over the
    // link's own name would replace the link with a regular file, and a newly created target could
    // lose the 0640 mode.
    ProgramResult r = run({"--frames", "30"});
    ASSERT_EQ(0, r.code) << r.err;
    struct stat st;
    // lstat examines the link itself; stat, used further down, follows it to the target.
    ASSERT_EQ(0, lstat(save.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(expected_save, slurp(dir / "real/demo.sav"));
    ASSERT_EQ(0, stat((dir / "real/demo.sav").c_str(), &st));
    // The mask drops the file type bits and keeps the permission bits, including set-id and
    // sticky.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    // No temporary file may remain beside the target either, since a save could be prepared in
    // that folder rather than beside the link.
    EXPECT_EQ(std::vector<std::string>{"demo.sav"}, TempDir::names_in(dir / "real"));
}

// Damaged images and random option lists: the program never crashes or
// hangs, and every refusal is exit code 2 with a message.
TEST_F(Places, FuzzedImagesAndOptions)
{
    // The seed is fixed and the standard defines this generator's sequence, so a failing round can
    // be repeated.
    std::mt19937 rng(90210);
    // n must not be 0, as the remainder would be undefined.
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    const std::string rom = slurp(demo_rom);
    // Options, values and nonsense are mixed, so an option can lack its value, get a wrong one or
    // be repeated.
    const char *const words[] = {"--frames",      "2",        "-1",      "x",          "--align",       "3",
                                 "--zapper-port", "--region", "pal",     "--hash-out", "--ring-frames", "1:0",
                                 "--console",     "nes",      "--scale", "99"};
    int refused = 0;
    for (int round = 0; round < 40; round++) {
        // Two times out of three the image keeps its full length; otherwise it is cut to between 0
        // and 63 bytes, which may be shorter than the 16 bytes an image needs.
        std::string image = rom.substr(0, pick(3) ? rom.size() : pick(64));
        // Flips one bit up to three times within the first 32 bytes. The test for an empty image
        // keeps pick from being called with 0.
        for (size_t k = pick(4); k > 0 && !image.empty(); k--)
            image[pick(std::min<size_t>(image.size(), 32))] ^= (char)(1 << pick(8));
        spit(dir / "fuzz.nes", image);
        std::vector<std::string> args = {dir / "fuzz.nes", "--headless", "--frames", "2"};
        for (size_t k = pick(4); k > 0; k--)
            args.push_back(words[pick(sizeof words / sizeof words[0])]);
        ProgramResult r = run_program(demo_exe, args, dir.path, {}, guard);
        SCOPED_TRACE(round);
        ASSERT_TRUE(r.code == 0 || r.code == 2) << r.code << " " << r.err;
        if (r.code == 2) {
            refused++;
            EXPECT_FALSE(r.err.empty());
        }
    }
    // More than 5 of the 40 rounds must be refused, otherwise the damage would hardly reach the
    // program's checks.
    EXPECT_GT(refused, 5);
}

} // namespace
