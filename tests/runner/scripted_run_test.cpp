// Scripted input through the built pad-log program, translated and on the
// interpreter: the bytes each frame's NMI read, script cheats with their
// events, and a split run over a save state that equals the whole run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace
{

const std::string padlog_rom = std::string(CYC_FIXTURE_DIR) + "/pad_log.nes";

// The bytes of one block of a memory dump ("ram", "wram").
std::vector<uint8_t> dump_block(const std::string &dump, const std::string &name)
{
    // An unknown block name gives an empty result, which the callers catch by asserting the size
    // before they index.
    std::vector<uint8_t> bytes;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        // The name must stand at the start of the line and be followed by a space, so asking for
        // "ram" does not pick up the "wram" lines.
        if (line.rfind(name + " ", 0) != 0)
            continue;
        // The space and the five characters after it are dropped unread; left in, they could be
        // parsed as a byte. A matching line shorter than that would make substr throw.
        std::istringstream fields(line.substr(name.size() + 6));
        unsigned value;
        // Reading stops at the first field that is not hexadecimal.
        while (fields >> std::hex >> value)
            bytes.push_back((uint8_t)value);
    }
    return bytes;
}

ProgramResult run(const std::vector<std::string> &args)
{
    std::vector<std::string> all = {padlog_rom, "--headless"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(CYC_PADLOG_EXE, all);
}

TEST(ScriptedRun, EachFrameReadsTheScriptedBytesNativeAndInterpreted)
{
    TempDir dir;
    const std::string script = dir / "pads.txt";
    // Seven of these lines count as steps, from 10 to 70. The lower-case disk_insert line is among
    // them and is no disk event. A step for one pad leaves the other alone: the bare 40 releases
    // pad 1 while pad 2 stays held until 70. The step at 55 names a pad beyond the four, yet it
    // still ends what pad 1 held.
    spit(script, "# both pads of the pad-log fixture\n"
                 "0 POKE 300 1\n"
                 "10 A+START\n"
                 "30 2:UP+B\n"
                 "40\n"
                 "50 a START\n"
                 "55 5:A\n"
                 "60 disk_insert 1B\n"
                 "70 2:-\n");
    // The pad is read with A in the top bit, then B, Select, Start, Up, Down, Left, Right. A+START
    // is therefore 0x80 + 0x10 = 0x90, and UP+B on the other pad is 0x40 + 0x08 = 0x48.
    auto pad1 = [](int f) { return (f >= 10 && f < 40) || (f >= 50 && f < 55) ? 0x90 : 0; };
    auto pad2 = [](int f) { return f >= 30 && f < 70 ? 0x48 : 0; };
    for (const bool interp : {false, true}) {
        SCOPED_TRACE(interp ? "interpreted" : "native");
        // Frames count from 0, so frame 79 is the last of the 80 and the dump holds the complete
        // log.
        std::vector<std::string> args = {"--input",     script, "--frames",  "80",
                                         "--mem-frame", "79",   "--mem-out", dir / "m.txt"};
        if (interp)
            args.push_back("--interp-only");
        const ProgramResult r = run(args);
        ASSERT_EQ(0, r.code) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_NE(std::string::npos,
                  r.out.find("input: 7 steps, 0 disk events, 1 cheat commands from " + script + "\n"));
        EXPECT_NE(std::string::npos, r.out.find(interp ? "mode=interp-only frames=80 " : "mode=native frames=80 "));
        const std::string dump = slurp(dir / "m.txt");
        const std::vector<uint8_t> ram = dump_block(dump, "ram"), wram = dump_block(dump, "wram");
        ASSERT_EQ(ram.size(), 2048u);
        ASSERT_EQ(wram.size(), 8192u);
        EXPECT_EQ(ram[0x300], 1);
        // Entry n was read in frame 79 - count + 1 + n.
        const int count = ram[0] | ram[1] << 8;
        // The log may miss up to five frames at the start. The upper bound keeps the first frame
        // number at 0 or above and the index below 160, well inside the dumped block.
        ASSERT_GE(count, 75);
        ASSERT_LE(count, 80);
        for (int n = 0; n < count; n++) {
            // With 78 entries, entry 0 belongs to frame 79 - 78 + 1 = 2 and entry 77 to frame 79.
            const int f = 79 - count + 1 + n;
            ASSERT_EQ(wram[2 * n], pad1(f)) << "frame " << f;
            ASSERT_EQ(wram[2 * n + 1], pad2(f)) << "frame " << f;
        }
    }
}

// The cheat lines of a ring dump: "kind addr=XXXX old=XX new=XX" each.
std::vector<std::string> cheat_events(const std::string &ring)
{
    std::vector<std::string> out;
    std::istringstream in(ring);
    std::string line;
    while (std::getline(in, line)) {
        // The spaces on both sides keep a total such as " cheat=30" out of the events. The 7
        // skipped below is the length of this search text.
        const size_t at = line.find(" cheat ");
        if (line[0] != '#' && at != std::string::npos)
            out.push_back(line.substr(at + 7));
    }
    return out;
}

TEST(ScriptedRun, ScriptCheatsChangeBytesAndLogEachChange)
{
    TempDir dir;
    const std::string script = dir / "cheats.txt";
    // The two pokes at frame 6 have opposite conditions on the byte poked at frame 5, so just the
    // first takes effect: $0304 becomes 22 and $0305 keeps its 00.
    spit(script, "5 POKE 300-303 11\n"
                 "6 POKE 304 22 IF 300 == 11\n"
                 "6 POKE 305 33 IF 300 != 11\n"
                 "10 HOLD 310 AA\n"
                 "12 POKE 310 55\n"
                 "15 hold 7000-7001 5A\n"
                 "20 HOLD_MAX 20 5\n"
                 "40 UNHOLD 20\n");
    // RAM must start as zeros, because the checks below expect $0305 to be still 00 and the first
    // event to report old=00.
    const ProgramResult r = run({"--input", script, "--ram-init", "zeros", "--frames", "80", "--mem-frame", "79",
                                 "--mem-out", dir / "m.txt", "--ring-out", dir / "ring.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("input: 0 steps, 0 disk events, 8 cheat commands from " + script + "\n"));
    const std::string dump = slurp(dir / "m.txt");
    const std::vector<uint8_t> ram = dump_block(dump, "ram"), wram = dump_block(dump, "wram");
    ASSERT_EQ(ram.size(), 2048u);
    ASSERT_EQ(wram.size(), 8192u);
    const uint8_t expected[] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x00};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(ram[0x300 + k], expected[k]) << k;
    EXPECT_EQ(ram[0x310], 0xAA);
    EXPECT_EQ(wram[0x1000], 0x5A);
    EXPECT_EQ(wram[0x1001], 0x5A);
    // Held at 5 before frames 20..39 (the NMI adds one each frame), then
    // free for the 40 NMIs of frames 40..79.
    EXPECT_EQ(ram[0x20], 6 + 40);

    const std::vector<std::string> events = cheat_events(slurp(dir / "ring.txt"));
    std::map<std::string, int> per_address;
    for (const std::string &e : events) {
        const size_t at = e.find("addr=");
        ASSERT_NE(at, std::string::npos) << e;
        per_address[e.substr(at + 5, 4)]++;
        EXPECT_NE(e.substr(e.find("old=") + 4, 2), e.substr(e.find("new=") + 4, 2)) << "only changes are logged: " << e;
    }
    // $0310 changes three times: the hold at frame 10, the poke at 12 and the hold putting it
    // back. $0020 is brought back to 5 in each of the frames 20 to 39, which makes 20. Together
    // that is 5 + 3 + 2 + 20 = 30, the total looked for below.
    const std::map<std::string, int> want = {{"0300", 1}, {"0301", 1}, {"0302", 1}, {"0303", 1}, {"0304", 1},
                                             {"0310", 3}, {"7000", 1}, {"7001", 1}, {"0020", 20}};
    EXPECT_EQ(per_address, want);
    ASSERT_GE(events.size(), 8u);
    EXPECT_EQ(events[0], "poke addr=0300 old=00 new=11");
    EXPECT_NE(std::string::npos, slurp(dir / "ring.txt").find(" cheat=30"));
    // The poke of $0310 at frame 12, then the hold putting it back.
    bool poke_then_hold = false;
    // Writing k + 1 < size() rather than k < size() - 1 avoids the unsigned wrap of an empty list.
    for (size_t k = 0; k + 1 < events.size(); k++)
        poke_then_hold |=
            events[k] == "poke addr=0310 old=AA new=55" && events[k + 1] == "hold addr=0310 old=55 new=AA";
    EXPECT_TRUE(poke_then_hold);
}

// Each line has to begin with its frame number: stol reads the leading digits and ignores the
// rest, but throws on a line without any.
std::vector<std::string> lines_from(const std::string &text, int first)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (std::stol(line) >= first)
            out.push_back(line);
    return out;
}

TEST(ScriptedRun, ASplitRunOverASaveStateEqualsTheWholeRun)
{
    TempDir dir;
    const std::string script = dir / "s.txt";
    // The NMI counts $20 and $21 up every frame: a repeated poke or a lost
    // hold after the load would show in the memory hash.
    spit(script, "100 POKE 20 0\n120 HOLD 21 7\n150 A\n");
    const ProgramResult whole = run({"--input", script, "--frames", "400", "--hash-out", dir / "whole.txt"});
    ASSERT_EQ(0, whole.code) << whole.err;
    // This run saves at its last frame, 199, after the poke at 100 and with the hold and the
    // button step already in force.
    const ProgramResult first =
        run({"--input", script, "--frames", "200", "--save-state", "199:" + dir / "s", "--hash-out", dir / "a.txt"});
    ASSERT_EQ(0, first.code) << first.err;
    // The whole script is given again, so the steps before frame 200 must be recognised as done
    // while the hold stays active. The 400 is the end frame, not a number of further frames.
    const ProgramResult second = run({"--input", script, "--load-state", dir / "s", "--frames", "400", "--hash-out",
                                      dir / "b.txt", "--mem-frame", "399", "--mem-out", dir / "m.txt"});
    ASSERT_EQ(0, second.code) << second.err;
    EXPECT_NE(std::string::npos, second.out.find("state: loaded " + dir / "s" + ", continuing at frame 200\n"));
    const std::vector<std::string> expected = lines_from(slurp(dir / "whole.txt"), 200);
    ASSERT_EQ(expected.size(), 200u);
    // Starting from 0 keeps all lines of the resumed run, so a hash written for a frame before 200
    // would fail the comparison too.
    EXPECT_EQ(lines_from(slurp(dir / "b.txt"), 0), expected);
    // The hold is active (the NMI's increment after it shows as 8).
    EXPECT_EQ(dump_block(slurp(dir / "m.txt"), "ram")[0x21], 8);
}

} // namespace
