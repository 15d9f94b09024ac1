// The scripted-input loader: every line form of a script, the refusals with
// their texts (the steps read before stay), lines past 255 characters, a
// list that cannot grow, and the step walk with overrides and extra words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "temp_dir.h"

namespace
{

// Scripts are written to a temporary folder, loaded through the real loader, and compared as text.
// load() empties the script and cheat lists, captures both output streams around one load, and has
// steps_text() turn the resulting steps into lines such as "10 p1 90 k0 w0": frame, player counted
// from 1, buttons in hex, kind and extra word. The lists, the walk's state and the allocator
// pointer are globals shared by the tests, so a test that loads without load() has to reset them
// itself. The last test leaves the text form and reads the state after successive frames.
std::string steps_text()
{
    std::string out;
    const CycInputStep *s = cyc_input_script_steps();
    for (uint32_t k = 0; k < cyc_input_script_step_count(); k++) {
        char line[96];
        snprintf(line, sizeof line, "%lld p%u %02X k%u w%u\n", (long long)s[k].frame, s[k].player + 1u, s[k].buttons,
                 s[k].kind, s[k].extra_word);
        out += line;
    }
    return out;
}

// ok is the loader's return value, 1 or 0. steps is filled after a refusal as well, because the
// loader keeps what it read before the bad line.
struct Loaded {
    int ok;
    std::string out, err, steps;
};

// The loader appends to what is already there, so both lists are emptied first. Captures end
// before the steps are read, leaving in out and err just what the load printed.
Loaded load(const std::string &path)
{
    cyc_input_script_reset();
    cyc_cheat_reset();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Loaded r;
    r.ok = cyc_input_script_load(path.c_str());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    r.steps = steps_text();
    return r;
}

// The file name is the same on each call, so expected messages can be built from dir / "in.txt"
// before the load.
Loaded load_text(const TempDir &dir, const std::string &text)
{
    spit(dir / "in.txt", text);
    return load(dir / "in.txt");
}

TEST(InputScript, LineForms)
{
    TempDir dir;
    // "10 A" plus 300 spaces puts "20 B" well past character 255. If the rest were taken as a new
    // line, a step "20 p1 40" would appear.
    const std::string long_tail = std::string(300, ' ') + "20 B";
    // Button bits add up: A 80 and START 10 give 90, UP 08 and B 40 give 48. Kind 1 comes from an
    // L prefix, kind 2 from L with "=", kind 3 from X, where L is word bit 1 and R is bit 2.
    // Unknown names and player numbers outside 1..4 still make a step, for player 1 in the latter
    // case, with no buttons. Frames beyond 64 bits are clamped. The case with a NUL byte passes
    // its length of 7, since a plain literal would end at the NUL.
    const struct {
        std::string text;
        const char *steps;
    } cases[] = {
        {"10\n", "10 p1 00 k0 w0\n"},
        {"10 a+start\n", "10 p1 90 k0 w0\n"},
        {"10 A START\n", "10 p1 90 k0 w0\n"},
        {"10A\n", "10 p1 80 k0 w0\n"},
        {"30 2:UP+B\n", "30 p2 48 k0 w0\n"},
        {"10 up++down\tleft  right\r\n", "10 p1 0F k0 w0\n"},
        {"10 select+turbo+Start\n", "10 p1 30 k0 w0\n"},
        {"10 -A\n10 4:-\n", "10 p1 00 k0 w0\n10 p4 00 k0 w0\n"},
        {"5 X1:L+R\n", "5 p1 00 k3 w3\n"},
        {"5 X1:-\n", "5 p1 00 k3 w0\n"},
        {"5 x2:a+r\n", "5 p2 80 k3 w2\n"},
        {"5 L1:A\n", "5 p1 80 k1 w0\n"},
        {"5 l3:=\n5 L1:=A\n", "5 p3 00 k2 w0\n5 p1 00 k2 w0\n"},
        {"5 5:A\n", "5 p1 00 k0 w0\n"},
        {"5 1A\n5 X5:A\n", "5 p1 00 k0 w0\n5 p1 00 k0 w0\n"},
        {"200 disk_insert 1B\n", "200 p1 00 k0 w0\n"},
        {"  # note\n\n\t\nabc 10 A\n\t-5 B\n+7 RIGHT", "-5 p1 40 k0 w0\n7 p1 01 k0 w0\n"},
        {"99999999999999999999999 A\n-99999999999999999999999 B\n",
         "9223372036854775807 p1 80 k0 w0\n-9223372036854775808 p1 40 k0 w0\n"},
        {std::string("10 A\0B\n", 7), "10 p1 80 k0 w0\n"},
        // The rest of a line past 255 characters is not a line of its own.
        {"10 A" + long_tail + "\n30 START\n", "10 p1 80 k0 w0\n30 p1 10 k0 w0\n"},
        {"# " + long_tail + "\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Loaded r = load_text(dir, c.text);
        EXPECT_EQ(r.ok, 1);
        // Words that name no button are dropped silently, so even the odd lines above must leave
        // stderr empty.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.steps, c.steps);
    }
}

TEST(InputScript, SummaryCountsStepsDiskEventsAndCheats)
{
    TempDir dir;
    // The two steps are "10 A" and the bare "40", which counts as a step with no buttons. The
    // three cheats mix upper and lower case, and one has a trailing note.
    const Loaded r = load_text(dir, "0 POKE 10 5\n10 A\n20 hold 11 2 # keep\n30 Unhold 11\n40\n");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "input: 2 steps, 0 disk events, 3 cheat commands from " + dir / "in.txt" + "\n");
    EXPECT_EQ(cyc_cheat_scheduled_count(), 3u);
    // Disk events of the command line are counted too; a second script
    // appends.
    cyc_input_script_state.other_disk_events = 2;
    spit(dir / "more.txt", "50 B\n60 POKE 12 1\n");
    testing::internal::CaptureStdout();
    // Called directly because load() would empty the lists. The totals carry on from the first
    // script: 2 + 1 steps and 3 + 1 cheats.
    EXPECT_EQ(cyc_input_script_load((dir / "more.txt").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input: 3 steps, 2 disk events, 4 cheat commands from " + dir / "more.txt" + "\n");
    cyc_input_script_reset();
    cyc_cheat_reset();
}

// Has realloc's signature and its failure result, so it can be put in cyc_script_realloc to make
// growth fail on demand.
void *no_memory(void *, size_t)
{
    return nullptr;
}

TEST(InputScript, Refusals)
{
    TempDir dir;
    const std::string path = dir / "in.txt";
    // The quoted command keeps the script's own case and even its carriage return, as in the
    // HOLD_MAX row. In the first row "30 B" follows the bad line and must not become a step.
    const struct {
        std::string text;
        std::string err;
        const char *steps; // read before the refusal
    } cases[] = {
        {"10 A\n20 POKE 10 x\n30 B\n", path + ": cheat: bad byte value: POKE 10 x\n", "10 p1 80 k0 w0\n"},
        {"20 poke 2000 1\n", path + ": cheat: $2000-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF): poke 2000 1\n", ""},
        {"20 HOLD_MAX\r\n", path + ": cheat: bad address: HOLD_MAX\r\n", ""},
        {"10 B\n5 UNHOLD", path + ": cheat: bad address: UNHOLD\n", "10 p1 40 k0 w0\n"},
        {"200 DISK_INSERT 1C\n", path + ": bad disk command: DISK_INSERT 1C\n", ""},
        {"200 DISK_SELECT\n", path + ": bad disk command: DISK_SELECT\n", ""},
        {"200 DISK_\n", path + ": bad disk command: DISK_\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Loaded r = load_text(dir, c.text);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.err, c.err);
        // The summary line belongs to a completed load, so a refusal prints nothing on stdout.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.steps, c.steps);
    }
    const Loaded missing = load(dir / "missing.txt");
    EXPECT_EQ(missing.ok, 0);
    EXPECT_EQ(missing.err, "[cyc input] " + dir / "missing.txt" + ": no such file\ncannot read " + dir / "missing.txt" + "\n");
    const Loaded folder = load(dir.path);
    EXPECT_EQ(folder.ok, 0);
    EXPECT_EQ(folder.err, "[cyc input] " + dir.path + ": a folder\ncannot read " + dir.path + "\n");

    // Lists that cannot grow end the load; nothing is written past them.
    spit(path, "10 A\n");
    // The lists must start without spare room, or the first append would succeed without asking
    // for memory.
    cyc_input_script_reset();
    cyc_cheat_reset();
    cyc_script_realloc = no_memory;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_input_script_load(path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": out of memory: A\n");
    spit(path, "10 POKE 10 5\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_input_script_load(path.c_str()), 0);
    // The cheat list grows through the same replaceable pointer as the step list, and reports the
    // failure in the same form.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": out of memory: POKE 10 5\n");
    cyc_script_realloc = realloc;
    // Frames 0..63 fill the list to 64 steps, so the next append is the one that has to grow it.
    std::string many;
    for (int k = 0; k < 64; k++)
        many += std::to_string(k) + " A\n";
    spit(path, many);
    ASSERT_EQ(load(path).ok, 1);
    spit(dir / "one.txt", "64 B\n");
    cyc_script_realloc = no_memory;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(cyc_input_script_load((dir / "one.txt").c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dir / "one.txt" + ": out of memory: B\n");
    cyc_script_realloc = realloc;
    // A failed growth must leave the existing 64 steps in place and counted.
    EXPECT_EQ(cyc_input_script_step_count(), 64u);
    cyc_input_script_reset();
}

TEST(InputScript, StepWalk)
{
    TempDir dir;
    // Steps are walked in file order, not sorted by frame: "5 B" stays behind "10 A".
    ASSERT_EQ(load_text(dir, "10 A\n5 B\n20 START\n10 L2:SELECT\n10 X3:R\n30 L2:=\n30 2:UP\n").ok, 1);
    // A reference to the global state, so the checks below see what the latest apply call changed.
    const CycInputScriptState &s = cyc_input_script_state;
    cyc_input_script_apply(5, false);
    EXPECT_EQ(s.pads[0], 0) << "the walk stops at the first later step";
    // One call applies several steps: A sets 80, then "5 B" replaces it with 40, and the walk
    // stops at "20 START".
    cyc_input_script_apply(10, false);
    EXPECT_EQ(s.pads[0], 0x40) << "a later line with an earlier frame applies when the walk reaches it";
    cyc_input_script_apply(19, false);
    EXPECT_EQ(s.pads[0], 0x40);
    // START, L2:SELECT and X3:R are applied together here, the last two although their frame is
    // 10, because they stand behind the step for frame 20.
    cyc_input_script_apply(20, false);
    EXPECT_EQ(s.pads[0], 0x10);
    EXPECT_EQ(s.override_on[1], 1);
    EXPECT_EQ(s.override_byte[1], 0x20);
    EXPECT_EQ(s.extra_words[2], 2u);
    // extra_set tells a word that a script has set from one that was never touched, which a word
    // of 0 alone could not.
    EXPECT_EQ(s.extra_set[2], 1);
    EXPECT_EQ(s.extra_set[0], 0);
    cyc_input_script_apply(30, false);
    EXPECT_EQ(s.override_on[1], 0);
    EXPECT_EQ(s.override_byte[1], 0);
    EXPECT_EQ(s.pads[1], 0x08);
    EXPECT_EQ(s.pads[0], 0x10) << "pads keep their values until a later step";

    // The window's walk passes over the override steps.
    ASSERT_EQ(load_text(dir, "1 L1:A\n1 B\n").ok, 1);
    // Both steps are for frame 1. With true, L1:A leaves the override off, yet the walk still goes
    // on to B.
    cyc_input_script_apply(1, true);
    EXPECT_EQ(s.override_on[0], 0);
    EXPECT_EQ(s.pads[0], 0x40);
    cyc_input_script_reset();
}

} // namespace
