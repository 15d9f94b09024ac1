// The runner's option table parsed in-process: which options select a
// headless run, repeated options, and the run-wide values they set.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cyc_disk.h"
#include "cyc_machine.h"
#include "cyc_runner.h"

namespace
{

// Command lines are parsed in-process by parse(), which builds an argv, resets the record and part
// of the global state, and returns the record with the parser's code: -1 to go on, 2 for a
// refusal. The tests then read the record, or the globals that hold save states and disk events.
// stored() reads a field through its table row, which lets the random test check numeric options
// without naming them. Some options change globals that parse() does not put back, so the tests
// that use them restore those at their end.
struct Parsed {
    CycRunOptions o;
    int code;
};

// The record points into argv, so the strings are kept in a static list that is never emptied.
// When that list grows, the inner vectors are moved and their string objects stay where they are,
// so pointers handed out by earlier calls remain valid.
Parsed parse(std::vector<std::string> args)
{
    static std::vector<std::vector<std::string>> keep; // argv strings outlive the record
    args.insert(args.begin(), "game");
    keep.push_back(args);
    std::vector<char *> argv;
    for (std::string &a : keep.back())
        argv.push_back(a.data());
    // argv ends with a null pointer as in main(), and the count passed to the parser leaves it
    // out.
    argv.push_back(nullptr);
    Parsed p;
    cyc_run_options_defaults(&p.o);
    // The schedule lives outside the record and collects entries, so those of an earlier call
    // would be counted again. On the first call the pointer may be null, which free() accepts.
    free(cyc_save_state_schedule);
    cyc_save_state_schedule = nullptr;
    cyc_save_state_count = 0;
    cyc_replay_exact = 0;
    p.code = cyc_run_options_parse((int)argv.size() - 1, argv.data(), &p.o);
    return p;
}

TEST(RunOptions, HeadlessColumnOfTheTable)
{
    // Each row is a complete option with acceptable values and no image path, since the parser
    // itself does not insist on an image.
    const std::vector<std::vector<std::string>> headless = {
        {"--spam", "1", "2"},    {"--input", "f"},         {"--barcode", "123"},  {"--headless"},
        {"--frames", "5"},       {"--zapper-input", "f"},  {"--acccoin"},         {"--hash-out", "f"},
        {"--trace-frame", "1"},  {"--trace-out", "f"},     {"--screenshot", "f"}, {"--shot-every", "2"},
        {"--state-frame", "1"},  {"--state-out", "f"},     {"--wav-out", "f"},    {"--mem-frame", "1"},
        {"--mem-out", "f"},      {"--ring-out", "f"},      {"--frame-log", "f"},  {"--realtime"},
        {"--save-state", "1:f"}, {"--load-state", "f"},    {"--replay-exact"},    {"--miss-log", "f"},
        {"--capture-log", "f"},  {"--ram-view-list", "f"},
    };
    const std::vector<std::vector<std::string>> windowed = {
        {"--spam-seed", "3"},
        {"--spam-no-dpad"},
        {"--window-input", "f"},
        {"--datach-save-file", "f"},
        {"--barcode-frame", "1"},
        {"--barcode-module-cycles", "9"},
        {"--save-file", "f"},
        {"--align", "1"},
        {"--ram-init", "zeros"},
        {"--scale", "2"},
        {"--zapper-port", "1"},
        {"--region", "pal"},
        {"--extra-scanlines", "8"},
        {"--console", "nes"},
        {"--interp-only"},
        {"--frame-log-at", "mesen"},
        {"--ring-frames", "1:2"},
        {"--frame-log-frames", "1:2"},
        {"--fds-bios", "f"},
        {"--fds-boot-disk", "1B"},
        {"--fds-event", "3:insert=2A"},
        {"--fds-profile", "hardware"},
        {"--fds-crc", "mesen"},
        {"--fds-crc-check"},
        {"--fds-write-protect"},
        {"--fds-write-at", "mesen"},
        {"--fds-import-ips", "f"},
        {"--fds-export-ips", "f"},
        {"--no-save"},
        {"--fds-hle", "all"},
        {"--present-out", "f"},
        {"--present-every", "2"},
        {"--present-size", "640x480"},
        {"--replay-video", "1,2,3,4"},
        {"--replay-view", "2"},
        {"--mods-root", "d"},
        {"--virtual-pad", "f"},
        {"--exit-after", "3"},
        {"--config", "c.ini"},
        {"--tcp", "0"},
        {"--hidden"},
        {"--uncapped"},
        {"--pause-unfocused"},
    };
    // One option per parse: the headless flag can then come from that option alone, and a failure
    // names it.
    for (const auto &args : headless) {
        Parsed p = parse(args);
        EXPECT_EQ(-1, p.code) << args[0];
        EXPECT_EQ(1, p.o.headless) << args[0];
    }
    for (const auto &args : windowed) {
        Parsed p = parse(args);
        EXPECT_EQ(-1, p.code) << args[0];
        EXPECT_EQ(0, p.o.headless) << args[0];
    }
    // --interp-only and --ram-init are among the options just parsed. These two globals are put
    // back by hand because parse() does not touch them.
    cyc_native_enabled = 1;
    cyc_cpu.ram_init = 0;
}

TEST(RunOptions, ValuesRepeatsAndRunWideFlags)
{
    // Covers both kinds of repeat: --frames and the input script keep the last value, while
    // --save-state and --fds-event collect theirs.
    Parsed p = parse({"game.nes",       "--frames",      "10",         "--frames",      "20",      "--save-state",
                      "10:a.state",     "--save-state",  "10:b.state", "--input",       "one.txt", "--window-input",
                      "two.txt",        "--ring-frames", "3:7",        "--fds-event",   "9:eject", "--fds-event",
                      "2:insert",       "--fds-event",   "9:action",   "--zapper-port", "2",       "--no-save",
                      "--replay-exact", "--spam-seed",   "0"});
    // The checks below index the schedule and the event list, so the test stops here if the line
    // was refused.
    ASSERT_EQ(-1, p.code);
    EXPECT_STREQ("game.nes", p.o.image_path);
    EXPECT_EQ(20, p.o.frames);
    EXPECT_EQ(1, p.o.frames_given);
    // Two states for the same frame are both kept, in the order given.
    ASSERT_EQ(2u, cyc_save_state_count);
    EXPECT_EQ(10, cyc_save_state_schedule[0].frame);
    EXPECT_STREQ("a.state", cyc_save_state_schedule[0].path);
    EXPECT_STREQ("b.state", cyc_save_state_schedule[1].path);
    EXPECT_STREQ("two.txt", p.o.input_path); // the later one wins
    EXPECT_EQ(1, p.o.headless);              // --input chose a headless run
    EXPECT_EQ(3, p.o.ring_first);
    EXPECT_EQ(7, p.o.ring_last);
    ASSERT_EQ(3u, p.o.disk_event_count); // in frame order, stable within a frame
    ASSERT_EQ(3u, cyc_disk_event_count());
    // Given as 9:eject, 2:insert, 9:action. Sorting by frame brings the insert to the front, and
    // the two events of frame 9 keep their order, E before A.
    EXPECT_EQ(2, cyc_disk_events()[0].frame);
    EXPECT_EQ('E', cyc_disk_events()[1].kind);
    EXPECT_EQ('A', cyc_disk_events()[2].kind);
    EXPECT_EQ(2, p.o.zapper_port);
    EXPECT_FALSE(cyc_disk_saving_enabled());
    EXPECT_EQ(1, cyc_replay_exact);
    EXPECT_EQ(1u, p.o.spam_seed); // 0 becomes 1

    // A second parse with no options shows the defaults, and also that values from the line before
    // do not carry over.
    Parsed defaults = parse({"game.nes"});
    EXPECT_EQ(600, defaults.o.frames);
    EXPECT_EQ(-1, defaults.o.trace_frame);
    EXPECT_EQ(-1, defaults.o.spam_page);
    EXPECT_EQ(1000u, defaults.o.barcode_module_cycles);
    EXPECT_EQ(-1, defaults.o.ring_last);
    // The --no-save of the first command line must be gone, although parse() does not reset it
    // explicitly.
    EXPECT_TRUE(cyc_disk_saving_enabled());

    Parsed boot = parse({"--fds-boot-disk", "none", "--fds-event", "4:select=B"});
    EXPECT_EQ(-1, boot.o.fds.boot_side);
    // One event, not four: the three from the first command line were dropped.
    ASSERT_EQ(1u, cyc_disk_event_count());
    EXPECT_EQ('S', cyc_disk_events()[0].kind);
    // Sides are numbered from 0, so B is 1. In the same numbering -1 above means no side.
    EXPECT_EQ(1, cyc_disk_events()[0].side);
}

// A value of `width` bytes at the row's destination, sign-extended when the
// row allows negative values.
int64_t stored(const CycRunOptions &o, const CycOption &row)
{
    // dest is a byte offset from the start of the record.
    const uint8_t *p = (const uint8_t *)&o + row.dest;
    switch (row.width) {
    // The row's minimum decides the reading: a byte FF is -1 if the row allows negative values and
    // 255 if it does not.
    case 1: return row.min < 0 ? (int64_t)(int8_t)p[0] : (int64_t)p[0];
    case 2: {
        uint16_t v;
        // Copied byte by byte, so the read depends neither on the field's alignment nor on its
        // declared type.
        memcpy(&v, p, 2);
        return row.min < 0 ? (int64_t)(int16_t)v : (int64_t)v;
    }
    case 4: {
        uint32_t v;
        memcpy(&v, p, 4);
        return row.min < 0 ? (int64_t)(int32_t)v : (int64_t)v;
    }
    // Other widths are read as 8 bytes, which fill the result and need no sign extension.
    default: {
        int64_t v;
        memcpy(&v, p, 8);
        return v;
    }
    }
}

// Random command lines of option names and damaged values: the parse never
// crashes, refuses with exit code 2 and one line, and never stores a number
// outside its row's range.
TEST(RunOptions, FuzzedCommandLines)
{
    // A fixed seed makes mt19937 give the same sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(20240611);
    // Gives 0..n-1. n must not be 0, as the remainder would divide by zero.
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    // Many pieces sit on a limit: 262 and 263 around the top of --extra-scanlines, and the values
    // on both sides of the unsigned 32-bit and signed 64-bit ranges. Others are nearly numbers, or
    // fit the form of one option and not another.
    const char *const pieces[] = {"0",
                                  "1",
                                  "-1",
                                  "7",
                                  "262",
                                  "263",
                                  "4294967295",
                                  "4294967296",
                                  "9223372036854775807",
                                  "9223372036854775808",
                                  "-9223372036854775808",
                                  "99999999999999999999",
                                  "",
                                  " ",
                                  "x",
                                  "1x",
                                  "1.5",
                                  "+3",
                                  "--",
                                  "-",
                                  ":",
                                  "1:2",
                                  "5:3",
                                  "2x3",
                                  "1,2,3,4",
                                  "10:f",
                                  "3:eject",
                                  "4:insert=1B",
                                  "1A",
                                  "none",
                                  "pal",
                                  "ntsc",
                                  "zeros",
                                  "famicom",
                                  "mesen",
                                  "\xff\xfe",
                                  "game.nes"};
    // Only integer rows with a field in the record can be read back by stored(), so the others are
    // left out.
    std::vector<const CycOption *> ints;
    for (size_t k = 0; k < cyc_run_option_count; k++)
        if (cyc_run_option_table[k].kind == CYC_OPT_INT && cyc_run_option_table[k].dest != CYC_OPT_NO_DEST)
            ints.push_back(&cyc_run_option_table[k]);
    // Kept for comparison: an option absent from a command line leaves its default, which need not
    // lie in the row's range.
    CycRunOptions defaults;
    cyc_run_options_defaults(&defaults);

    int refused = 0;
    for (int round = 0; round < 4000; round++) {
        std::vector<std::string> args;
        const size_t n = 1 + pick(6);
        for (size_t k = 0; k < n; k++) {
            // Half of the values follow an option name, the others stand alone. The name is drawn
            // without regard to the value, so mismatches are common.
            if (pick(2))
                args.push_back(cyc_run_option_table[pick(cyc_run_option_count)].name);
            std::string v = pieces[pick(sizeof pieces / sizeof pieces[0])];
            // One value in eight gets a second piece, so "1" and "x" could join to "1x".
            if (!pick(8))
                v += pieces[pick(sizeof pieces / sizeof pieces[0])];
            // One value in sixteen has a single bit flipped. Empty strings are passed over because
            // pick(0) is not allowed. Flipping bit 5 of a space gives a NUL, which ends the
            // argument early for the parser.
            if (!pick(16) && !v.empty())
                v[pick(v.size())] ^= (char)(1 << pick(8));
            args.push_back(v);
        }
        testing::internal::CaptureStderr();
        Parsed p = parse(args);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(p.code == -1 || p.code == 2) << p.code;
        if (p.code == 2) {
            refused++;
            EXPECT_FALSE(err.empty());
            // The first newline must also be the last character, which means exactly one complete
            // line.
            EXPECT_EQ(err.size() - 1, err.find('\n')) << err;
            continue;
        }
        EXPECT_EQ("", err);
        for (const CycOption *row : ints) {
            const int64_t v = stored(p.o, *row);
            // A stored number has to be in range or equal to the default. A value cut to fit a
            // narrower field would pass here only if it happened to meet one of the two.
            EXPECT_TRUE((v >= row->min && v <= row->max) || v == stored(defaults, *row)) << row->name << " " << v;
        }
    }
    // Both outcomes were reached often.
    EXPECT_GT(refused, 400);
    EXPECT_LT(refused, 3900);
    cyc_native_enabled = 1;
    cyc_cpu.ram_init = 0;
}

} // namespace

// Disk events have no fixed limit.
TEST(RunOptions, ManyDiskEventsAreAccepted)
{
    // The second count also shows that the list starts afresh: 200 events are expected, not 265.
    for (int count : {65, 200}) {
        std::vector<std::string> args = {"game.nes"};
        for (int i = 0; i < count; i++) {
            args.push_back("--fds-event");
            // Frames run from 1 to count and the kinds alternate: "1:eject", "2:insert", "3:eject"
            // and so on.
            args.push_back(std::to_string(i + 1) + (i % 2 ? ":insert" : ":eject"));
        }
        Parsed p = parse(args);
        ASSERT_EQ(-1, p.code) << count;
        EXPECT_EQ((uint32_t)count, cyc_disk_event_count()) << count;
    }
}
