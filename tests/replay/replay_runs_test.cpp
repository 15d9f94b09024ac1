// The product's replay-drive and replay-check on the demo cartridge:
// segments, headers, sidecars, cheats, state loads, the history budget, a
// stalled or failing writer, and the checker's verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../runner/run_program.h"
#include "../runner/special_files.h"

#ifndef CYC_NO_REPLAY_RUNS

namespace
{

const std::string drive_exe = CYC_REPLAY_DRIVE_EXE;
const std::string check_exe = CYC_REPLAY_CHECK_EXE;
const std::string demo_rom = CYC_FIXTURE_DIR "/demo.nes";

// A path that cannot be opened gives an empty string and no error, so a missing segment shows up
// as a failed find or count in the caller.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A last line without its newline still counts as a line, and a newline at the very end adds no
// empty one.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

size_t count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    // rfind with position 0 can match only at the start of the line, so a prefix that turns up
    // later in a line is not counted.
    return (size_t)std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

size_t count_text(const std::string &text, const std::string &part)
{
    size_t n = 0;
    // The search resumes one character after each hit, not after its end, so overlapping hits
    // would count separately.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Segment files of a folder, in order.
std::vector<std::string> segments(const TempDir &dir)
{
    // The suffix is ten characters long. Comparing the end of the name leaves out sidecars such as
    // "x.cycreplay.state", and the size test keeps the subtraction from wrapping on short names.
    std::vector<std::string> out;
    for (const std::string &name : dir.names())
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".cycreplay") == 0)
            out.push_back(dir / name);
    // Sorting by text gives recording order within a session because the segment number is padded
    // with zeros, as in "-000003". The tests index the result on that basis: segs[1] is the second
    // segment.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the drive on the demo cartridge with recording sent to rec. The environment list is taken
// by value because the folder setting is appended to it here.
ProgramResult drive(const TempDir &rec, const std::vector<std::string> &args, std::vector<std::string> env = {})
{
    env.push_back("KORVANE_REPLAY_DIR=" + rec.path);
    std::vector<std::string> all = {demo_rom};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(drive_exe, all, "", env, {0, 300});
}

// The checker gets only the image and the segment paths. Neither the input script nor the config
// of the recorded run is passed on, so a match rests on the segments and what lies beside them.
ProgramResult check(const std::vector<std::string> &segs, bool interp_only = false)
{
    std::vector<std::string> args = {"--image", demo_rom};
    if (interp_only)
        args.push_back("--interp-only");
    args.insert(args.end(), segs.begin(), segs.end());
    return run_program(check_exe, args, "", {}, {0, 300});
}

// The header of a segment up to BEGIN, without its SESSION line.
std::string header_without_session(const std::string &path)
{
    std::string out;
    for (const std::string &l : lines_of(read_file(path))) {
        // The SESSION value holds the temporary folder's path and so differs from run to run.
        // Without it the rest can be compared with fixed text.
        if (l.rfind("SESSION ", 0) != 0)
            out += l + "\n";
        // BEGIN itself is kept, so the expected text has to end with it. A file without BEGIN
        // would come back whole and fail the comparison.
        if (l == "BEGIN")
            break;
    }
    return out;
}

} // namespace

TEST(ReplayRuns, SegmentsOfThirtyFramesWithSidecarsCheckNativeAndInterpreted)
{
    TempDir rec, work;
    std::ofstream(work / "c.ini") << "[Video]\nWindowScale=2\n";
    // 100 frames at 30 a segment make 30 + 30 + 30 + 10, hence four segments that start at frames
    // 0, 30, 60 and 90.
    const ProgramResult r =
        drive(rec, {"--frames", "100", "--config", work / "c.ini"}, {"KORVANE_REPLAY_SEGMENT_FRAMES=30"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("replay-drive: 100 frames run"), std::string::npos);
    EXPECT_NE(r.out.find("[replay] 100 frames in 4 segments;"), std::string::npos) << r.out;
    const std::vector<std::string> segs = segments(rec);
    ASSERT_EQ(segs.size(), 4u);
    const char *why[] = {"start", "segment length", "segment length", "segment length"};
    // One H line is expected for each recorded frame; the last segment holds only the ten left
    // over.
    const size_t h_lines[] = {30, 30, 30, 10};
    for (size_t i = 0; i < segs.size(); i++) {
        SCOPED_TRACE(segs[i]);
        EXPECT_TRUE(std::filesystem::exists(segs[i] + ".state"));
        // The config is compared byte for byte, so each segment must carry a full copy and not
        // only the first one.
        EXPECT_EQ(read_file(segs[i] + ".config.ini"), "[Video]\nWindowScale=2\n");
        EXPECT_FALSE(std::filesystem::exists(segs[i] + ".mods.toml"));
        // SEGMENT counts from 1 while FIRST_FRAME counts from 0: for i = 2 the header reads
        // SEGMENT 3 and FIRST_FRAME 60.
        const std::string expected = "CYCREPLAY 2\nSEGMENT " + std::to_string(i + 1) + "\nFIRST_FRAME " +
                                     std::to_string(30 * i) + "\nWHY " + why[i] +
                                     "\nPROGRAM game prg=62798251 cart=32DA34E2\nREGION ntsc\nFDS 0\n"
                                     "EXTRA_SCANLINES 0\nNATIVE 1\nPOLICY 00000000\nMODS 0\nVIDEO 0 256 0 0\nBEGIN\n";
        EXPECT_EQ(header_without_session(segs[i]), expected);
        const std::vector<std::string> lines = lines_of(read_file(segs[i]));
        EXPECT_EQ(count_prefix(lines, "H "), h_lines[i]);
        EXPECT_EQ(count_prefix(lines, "SESSION " + rec.path + "/game-replay-"), 1u);
    }
    const ProgramResult native = check(segs);
    EXPECT_EQ(native.code, 0) << native.out << native.err;
    // The newline is part of the text searched for, so only a verdict line that ends in "match"
    // counts, one for each segment.
    EXPECT_EQ(count_text(native.out, " match\n"), 4u) << native.out;
    const ProgramResult interp = check(segs, true);
    EXPECT_EQ(interp.code, 0) << interp.out << interp.err;
    // Frames 90-99 are the short last segment, so the interpreted check got through to the end of
    // the list.
    EXPECT_NE(interp.out.find("frames 90-99 match"), std::string::npos) << interp.out;

    // An edited input line: the checker names its frame.
    const std::string edited = work / "edited.cycreplay";
    // segs[1] covers frames 30 to 59, so frame 40 lies inside it with matching frames before it.
    // The checker has to get past those and name 40, not the segment's start.
    std::string text = read_file(segs[1]);
    const size_t at = text.find("\nI 40 00 00 00 00 00 00 00 00\n");
    ASSERT_NE(at, std::string::npos);
    // The line is 30 characters with the newline on either side, so the replacement has the same
    // length and nothing else in the file moves. Only the seventh input byte changes, from 00 to
    // FF.
    text.replace(at, 30, "\nI 40 00 00 00 00 00 00 FF 00\n");
    std::ofstream(edited, std::ios::binary) << text;
    // A sidecar is named after its segment, so the checkpoint has to be copied under the new name
    // as well.
    std::filesystem::copy_file(segs[1] + ".state", edited + ".state");
    const ProgramResult differs = check({edited});
    EXPECT_EQ(differs.code, 1);
    EXPECT_NE(differs.out.find("edited.cycreplay: frame 40 differs: "), std::string::npos) << differs.out;

    // Cut by a crash in the middle of a line: the whole frames still match.
    const std::string cut = work / "cut.cycreplay";
    text = read_file(segs[2]);
    // The searched text is six characters, so adding ten keeps four more of frame 75's value and
    // cuts the line there. Frame 74 is then the last whole frame of a segment that began at 60.
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.find("\nH 75 ") + 10);
    std::filesystem::copy_file(segs[2] + ".state", cut + ".state");
    const ProgramResult cut_run = check({cut});
    // A cut recording is not a difference: the code is 0, where the edited segment above gave 1.
    EXPECT_EQ(cut_run.code, 0) << cut_run.err;
    EXPECT_NE(cut_run.out.find("cut.cycreplay: cut after frame 74 (the recording ended there); frames 60-74 match"),
              std::string::npos)
        << cut_run.out;
}

TEST(ReplayRuns, EnvironmentValuesThatAreIgnoredOrSwitchRecordingOff)
{
    TempDir work;
    {
        TempDir rec;
        const ProgramResult r = drive(rec, {"--frames", "20"}, {"KORVANE_REPLAY_RECORD=0"});
        EXPECT_EQ(r.code, 0);
        // Switched off means an entirely empty folder, without even a header or a checkpoint,
        // while the run itself still ends with 0.
        EXPECT_TRUE(rec.names().empty());
    }
    // An ignored value shows as a single segment with all 40 frames. Reading "30x" as 30 would
    // give two segments, and obeying "1" would give far more.
    for (const char *frames : {"1", "601", "x", "30x"}) {
        SCOPED_TRACE(frames);
        TempDir rec;
        const ProgramResult r = drive(rec, {"--frames", "40", "--config", work / "missing.ini"},
                                      {std::string("KORVANE_REPLAY_SEGMENT_FRAMES=") + frames});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> segs = segments(rec);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(count_prefix(lines_of(read_file(segs[0])), "H "), 40u);
        // A config path that does not exist is no error for the drive: the run ends with 0 and the
        // segment simply has no config sidecar.
        EXPECT_FALSE(std::filesystem::exists(segs[0] + ".config.ini"));
    }
    // A folder that cannot be made turns recording off, with no fallback.
    const ProgramResult r =
        run_program(drive_exe, {demo_rom, "--frames", "5"}, "",
                    {"KORVANE_REPLAY_DIR=/proc/no-such/replays", "KORVANE_DIAGNOSTICS_DIR=" + work.path});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("[replay] no writable diagnostics folder; replay recording is off"), std::string::npos);
    // The diagnostics folder offered beside the bad one is writable, so its staying empty is what
    // shows that no fallback took place.
    EXPECT_TRUE(work.names().empty());
}

TEST(ReplayRuns, InputAndConfigThatAreNotRegularFilesAreRefusedBeforeAnyFrame)
{
    TempDir work;
    for (const char *option : {"--input", "--config"})
        for (SpecialKind kind : kSpecialKinds) {
            SCOPED_TRACE(std::string(option) + " " + special_name(kind));
            const std::string path = work / "special";
            ASSERT_TRUE(make_special(kind, path));
            TempDir rec;
            // This calls run_program directly because drive() has a fixed, much longer limit.
            std::vector<std::string> all = {demo_rom, "--frames", "5", option, path};
            // The watchdog: a reader stuck on the FIFO or /dev/zero fails.
            const ProgramResult r = run_program(drive_exe, all, "", {"KORVANE_REPLAY_DIR=" + rec.path}, {0, 20});
            // Code 2 stands for refused arguments. It differs from the 1 with which the drive ends
            // when recording stopped during a run.
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_NE(r.err.find(path + ": " + special_reason(kind)), std::string::npos) << r.err;
            EXPECT_TRUE(segments(rec).empty());
        }
}

TEST(ReplayRuns, CheatPokesComeBeforeTheirFramesInputAndStillCheck)
{
    TempDir rec, work;
    // Each script line starts with the frame it applies to. START goes down at frame 5 and up at
    // 8, the pokes fall on frame 12, and the hold from frame 20 meets a poke of the same address
    // at 25.
    std::ofstream(work / "script.txt") << "5 START\n8 -\n12 POKE 0300-0301 5A\n12 POKE 0302 7\n20 HOLD 0310 33\n"
                                          "25 POKE 0310 1\n40 A\n";
    const ProgramResult r =
        drive(rec, {"--frames", "50", "--input", work / "script.txt"}, {"KORVANE_REPLAY_SEGMENT_FRAMES=20"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> segs = segments(rec);
    // 50 frames at 20 a segment make 20 + 20 + 10. Frames 5 to 12 thus fall in the first segment,
    // and the hold and its clash in the second.
    ASSERT_EQ(segs.size(), 3u);
    const std::string first = read_file(segs[0]);
    EXPECT_NE(first.find("I 11 00 00 00 00 00 00 00 00\nH 11 "), std::string::npos);
    // The range 0300-0301 is written out as one P line for each address, and the value 7 is padded
    // to 07. The E line of the frame follows only after the last poke.
    EXPECT_NE(first.find("\nP 12 0300 5A\nP 12 0301 5A\nP 12 0302 07\nE 12 "), std::string::npos) << first;
    EXPECT_NE(first.find("I 5 10 00 10 00 00 00 10 00\n"), std::string::npos);
    // Frame 20 begins segment 2: the hold's first write is in its checkpoint.
    const std::string second = read_file(segs[1]);
    EXPECT_EQ(second.find("\nP 20 "), std::string::npos);
    // The poke, then the hold writing its value back, within frame 25.
    EXPECT_NE(second.find("\nP 25 0310 01\nP 25 0310 33\nE 25 "), std::string::npos) << second;
    // The checker never sees the script, so these segments can match only if it takes the pokes
    // from the recording.
    const ProgramResult c = check(segs);
    EXPECT_EQ(c.code, 0) << c.out << c.err;
}

TEST(ReplayRuns, LoadingAStateOpensASegment)
{
    TempDir rec, work;
    const std::string state = work / "s.state";
    // The state comes from a separate run of the product, saved at frame 50, so the drive below
    // loads a state that it did not make itself.
    const ProgramResult save =
        run_program(CYC_PRODUCT_EXE, {demo_rom, "--frames", "60", "--save-state", "50:" + state}, "", {}, {0, 300});
    ASSERT_EQ(save.code, 0) << save.err;
    const std::string dump = work / "events.txt";
    const ProgramResult r =
        drive(rec, {"--frames", "40", "--load-state-at", "20", state}, {"KORVANE_CYC_RING_DUMP=" + dump});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> segs = segments(rec);
    ASSERT_EQ(segs.size(), 2u);
    const std::string second = read_file(segs[1]);
    EXPECT_NE(second.find("\nWHY save state loaded\n"), std::string::npos);
    // The numbering follows the loaded state and not the drive's own count: a state saved at frame
    // 50 goes on with 51, although only 20 frames had been driven.
    EXPECT_NE(second.find("\nFIRST_FRAME 51\n"), std::string::npos) << second;
    // Of the 40 frames driven, the load at 20 leaves 20 for the second segment.
    EXPECT_EQ(count_prefix(lines_of(second), "H "), 20u);
    const std::string events = read_file(dump);
    // The event names the segment being left, 1, but the frame number that comes after the load,
    // 51.
    EXPECT_NE(events.find("replay discontinuity segment=1 frame=51"), std::string::npos) << events;
    EXPECT_NE(events.find("replay open segment=2 frame=51"), std::string::npos);
    // Both segments go to one check although the frame numbers jump between them.
    EXPECT_EQ(check(segs).code, 0);
}

TEST(ReplayRuns, HistoryBudgetRemovesTheOldestSegmentsWithTheirSidecars)
{
    TempDir rec, work;
    std::ofstream(work / "c.ini") << "x=1\n";
    const std::string dump = work / "events.txt";
    // 150 frames at 30 a segment make five segments, of which the budget lets three stay.
    const ProgramResult r =
        drive(rec, {"--frames", "150", "--config", work / "c.ini"},
              {"KORVANE_REPLAY_SEGMENT_FRAMES=30", "KORVANE_REPLAY_HISTORY_MIB=2", "KORVANE_CYC_RING_DUMP=" + dump});
    ASSERT_EQ(r.code, 0) << r.err;
    // Checkpoints of about half a MiB: three fit in 2 MiB.
    const std::vector<std::string> segs = segments(rec);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_NE(segs[0].find("-000003.cycreplay"), std::string::npos);
    // Nine names are three segments with a .state and a .config.ini each. A sidecar left behind by
    // a removed segment would raise the count.
    EXPECT_EQ(rec.names().size(), 9u);
    const std::string events = read_file(dump);
    EXPECT_EQ(count_text(events, "replay evict"), 2u);
    // The first checkpoint is smaller: segment 5 is the first that does not fit.
    EXPECT_NE(events.find("replay evict segment=1 frame=120"), std::string::npos) << events;
    // Segment 5 begins at frame 4 * 30 = 120. Removing segment 1 does not make enough room for it,
    // so segment 2 goes at the same frame.
    EXPECT_NE(events.find("replay evict segment=2 frame=120"), std::string::npos);
}

// The run goes on after recording stopped; the drive then ends with 1.
TEST(ReplayRuns, StalledOrFailingWriterStopsRecordingOnceAndTheRunGoesOn)
{
    {
        // Two-frame segments of half a MiB each outgrow the 16 MiB queue.
        TempDir rec;
        // Fifty segments of about half a MiB would come to some 25 MiB, and the stalled writer
        // does not drain the queue in the meantime.
        const ProgramResult r =
            drive(rec, {"--frames", "100"}, {"KORVANE_REPLAY_SEGMENT_FRAMES=2", "KORVANE_REPLAY_TEST_STALL_MS=60000"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("replay-drive: 100 frames run"), std::string::npos);
        // The count guards against a message for every frame or segment that follows the stop.
        EXPECT_EQ(count_text(r.err, "[replay] recording stopped"), 1u) << r.err;
        EXPECT_NE(r.err.find("[replay] recording stopped: the replay disk writer fell behind (bounded queue full)\n"),
                  std::string::npos);
    }
    {
        TempDir rec;
        const ProgramResult r = drive(rec, {"--frames", "50", "--fail-write-after", "20"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("replay-drive: 50 frames run"), std::string::npos);
        // The pattern is the bare tag, so no other recorder message may come with the failure on
        // stderr.
        EXPECT_EQ(count_text(r.err, "[replay] "), 1u) << r.err;
        const std::vector<std::string> segs = segments(rec);
        // The segment whose write failed stays in the folder, and the message below must name
        // exactly that path.
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NE(r.err.find("[replay] recording stopped: a replay file write failed (" + segs[0] +
                             ": no space left on the device)\n"),
                  std::string::npos)
            << r.err;
    }
}

// Earlier sessions of the game over the history budget: at the start their
// segments go, oldest session first, until the rest fits; the newest
// sessions, other games' files and other files stay.
TEST(ReplayRuns, EarlierSessionsOverTheBudgetAreTrimmedOldestFirst)
{
    TempDir rec;
    // The game's name as the recorder writes it.
    ASSERT_EQ(drive(rec, {"--frames", "1"}).code, 0);
    ASSERT_FALSE(segments(rec).empty());
    // The extra 1 skips the slash between the folder and the file name.
    const std::string first = segments(rec)[0].substr(rec.path.size() + 1);
    // "-replay-" is eight characters long, so the prefix keeps it and ends just before the
    // session's date.
    const std::string prefix = first.substr(0, first.find("-replay-") + 8);
    // The files of the naming run have to go, or they would count as one more earlier session and
    // change the sums below.
    for (const std::string &name : rec.names())
        ASSERT_EQ(0, unlink((rec / name).c_str()));
    // Four sessions of two segments of 501,000 bytes: 3.8 MiB, the budget 2.
    const auto make = [&](const std::string &name, off_t size) {
        spit(rec / name, "");
        // Extending an empty file gives it the wanted size without writing the bytes; only names
        // and sizes matter to this test.
        ASSERT_EQ(0, truncate((rec / name).c_str(), size));
    };
    // The sessions are made out of date order, and their last numbers do not follow the dates
    // either. Removing by creation order or by that number would pick other sessions than the two
    // oldest.
    for (const char *session : {"20200104-000000-4", "20200101-000000-9", "20200103-000000-1", "20200102-000000-7"})
        for (const char *segment : {"-000001", "-000002"}) {
            const std::string base = prefix + session + segment + ".cycreplay";
            make(base, 1000);
            make(base + ".state", 500000);
        }
    // This file is older than every session and by itself larger than 2 MiB. If it counted towards
    // the budget, none of this game's sessions could stay.
    make("other-replay-20190101-000000-5-000001.cycreplay.state", 3000000);
    make("notes.txt", 4);
    const ProgramResult r = drive(rec, {"--frames", "5"}, {"KORVANE_REPLAY_HISTORY_MIB=2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Four segments of 501,000 bytes are 2,004,000 bytes, or 1.9 MiB. Removing one session leaves
    // 3,006,000 bytes, still over 2,097,152; removing the second leaves 2,004,000, which fits.
    EXPECT_NE(r.out.find("[replay] freed 1.9 MiB: 4 segments of 2 earlier sessions removed, oldest first, to keep "
                         "them within 2 MiB\n"),
              std::string::npos)
        << r.out;
    std::vector<std::string> left;
    // Keeps the made sessions and the foreign files. The session just recorded has the same prefix
    // but a later date, so it is left out of the comparison.
    for (const std::string &name : rec.names())
        if (name.rfind(prefix + "2020", 0) == 0 || name.rfind(prefix, 0) != 0)
            left.push_back(name);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"notes.txt", "other-replay-20190101-000000-5-000001.cycreplay.state"};
    for (const char *session : {"20200103-000000-1", "20200104-000000-4"})
        for (const char *segment : {"-000001", "-000002"}) {
            expected.push_back(prefix + session + segment + ".cycreplay");
            expected.push_back(prefix + session + segment + ".cycreplay.state");
        }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, left);
    // This session recorded beside them.
    EXPECT_EQ(segments(rec).size(), 5u);
    // Within the budget nothing goes and nothing is said.
    const ProgramResult again = drive(rec, {"--frames", "5"}, {"KORVANE_REPLAY_HISTORY_MIB=8"});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out.find("[replay] freed"), std::string::npos) << again.out;
    // The five segments from before and the one just recorded: the larger budget let all of them
    // stay.
    EXPECT_EQ(segments(rec).size(), 6u);
}

#endif
