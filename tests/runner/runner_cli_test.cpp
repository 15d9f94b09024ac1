// The runner's command line and image checks, run through built programs:
// every refusal prints one line and ends with exit code 2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "run_program.h"
#include "temp_dir.h"

namespace
{

// Built programs are started as child processes with a command line, and their exit code and
// output are compared with exact texts. Tables of refusals come first, for the runner and then for
// the tools that share its number checks. The Images fixture then derives variants from the scroll
// program's own ROM by editing header or program bytes, to show which are refused and which still
// run. The last tests run complete programs: a battery save written and read back, and a test ROM
// judged by its memory dump. Files are made in temporary folders, and several tests also check
// that a refused run leaves nothing there.
const std::string scroll_exe = CYC_SCROLL_EXE;
// The image scroll_exe was built from, so refusals in the option table come from the options and
// not from the ROM.
const std::string scroll_rom = std::string(CYC_FIXTURE_DIR) + "/ppu_scroll.nes";

// message is a bare pointer, so text built at run time has to outlive the table. The image tests
// look for it inside stderr instead of comparing the whole.
struct Refusal {
    std::vector<std::string> args; // "@" stands for the image path
    const char *message;           // the whole of stderr
};

// Only an argument that is exactly "@" is replaced. One that merely contains the character is
// passed on as it is.
std::vector<std::string> with_image(const std::vector<std::string> &args, const std::string &image)
{
    std::vector<std::string> out;
    for (const std::string &a : args)
        out.push_back(a == "@" ? image : a);
    return out;
}

TEST(RunnerCommandLine, RefusesMalformedOptionsWithTheirMessage)
{
    // Several rows catch numbers that would look valid if cut to 32 bits: 4294967297 would become
    // 1 for --align, and 4294967296 would become 0 for --spam-seed. "0x240" is a width of 0 and a
    // height of 240, not a hex number. "01" is refused for --zapper-port although its value is 1.
    // An option that takes two values, such as --spam, reports a missing value when just one
    // follows.
    const Refusal cases[] = {
        {{"@", "--headless", "--zapper-port", "12"}, "--zapper-port: 0, 1 or 2\n"},
        {{"@", "--headless", "--zapper-port", "x"}, "--zapper-port: 0, 1 or 2\n"},
        {{"@", "--headless", "--extra-scanlines", "263"}, "--extra-scanlines: 0..262\n"},
        {{"@", "--headless", "--extra-scanlines", "5x"}, "--extra-scanlines: 0..262\n"},
        {{"@", "--headless", "--extra-scanlines", ""}, "--extra-scanlines: 0..262\n"},
        {{"@", "--headless", "--extra-scanlines", "-1"}, "--extra-scanlines: 0..262\n"},
        {{"@", "--headless", "--ring-frames", "5:3"}, "--ring-frames: expected FIRST:LAST\n"},
        {{"@", "--headless", "--frame-log-frames", ":3"}, "--frame-log-frames: expected FIRST:LAST\n"},
        {{"@", "--headless", "--ring-frames", "1:2x"}, "--ring-frames: expected FIRST:LAST\n"},
        {{"@", "--headless", "--replay-view", "2x"}, "--replay-view: nonnegative view mode\n"},
        {{"@", "--headless", "--replay-view", "-1"}, "--replay-view: nonnegative view mode\n"},
        {{"@", "--save-state", "10:"}, "--save-state: FRAME:FILE\n"},
        {{"@", "--save-state", "x:f.state"}, "--save-state: FRAME:FILE\n"},
        {{"@", "--headless", "--trace-out"}, "--trace-out needs a value\n"},
        {{"@", "--headless", "--spam", "1"}, "--spam needs a value\n"},
        {{"@", "--headless", "second.nes"}, "unknown argument: second.nes\n"},
        {{"@", "--headless", "--bogus"}, "unknown argument: --bogus\n"},
        {{"@", "--headless", "--region", "eu"}, "--region: ntsc or pal\n"},
        {{"@", "--headless", "--console", "pc"}, "--console: nes, famicom or default\n"},
        {{"@", "--headless", "--ram-init", "random"}, "--ram-init: zeros, ones or pattern\n"},
        {{"@", "--headless", "--frame-log-at", "hblank"}, "--frame-log-at: vblank or mesen\n"},
        {{"@", "--headless", "--fds-boot-disk", "9Z"}, "--fds-boot-disk: none or a side\n"},
        {{"@", "--headless", "--fds-event", "5:spin"},
         "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        {{"@", "--headless", "--fds-event", "5:select"},
         "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        {{"@", "--headless", "--fds-profile", "x"}, "--fds-profile: mesen, mesen2 or hardware\n"},
        {{"@", "--headless", "--fds-crc", "x"}, "--fds-crc: computed or mesen\n"},
        {{"@", "--headless", "--fds-write-at", "x"}, "--fds-write-at: head or mesen\n"},
        {{"@", "--headless", "--present-size", "0x240"}, "--present-size: WxH\n"},
        {{"@", "--headless", "--replay-video", "1,2,3"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        {{"@", "--headless", "--replay-video", "-1,2,3,4"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        // Numbers are read whole and range-checked; a missing value is named.
        {{"@", "--frames", "abc"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", "3x"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", "1.5"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", "-5"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", " 5"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", ""}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--frames", "99999999999999999999"}, "--frames: N, a whole number 0 or more\n"},
        {{"@", "--headless", "--frames"}, "--frames needs a value\n"},
        {{"@", "--headless", "--align", "4294967297"}, "--align: N, a whole number (0..3 NTSC, 0..4 PAL)\n"},
        {{"@", "--trace-frame", "-2"}, "--trace-frame: N, a frame number 0 or more, or -1 for none\n"},
        {{"@", "--shot-every", "-1"}, "--shot-every: N, a whole number 0 or more\n"},
        {{"@", "--headless", "--spam-seed", "4294967296"}, "--spam-seed: N, a whole number 0..4294967295\n"},
        {{"@", "--headless", "--barcode-frame", "1e3"}, "--barcode-frame: N, a whole number\n"},
        {{"@", "--headless", "--spam", "1", "x"}, "--spam: PAGE ROW, two whole numbers 0 or more\n"},
        {{"@", "--headless", "--zapper-port", "01"}, "--zapper-port: 0, 1 or 2\n"},
        {{"@", "--headless", "--scale", "9"}, "--scale: N, a whole number 0..8 (0: the settings' scale)\n"},
        {{"@", "--headless", "--tcp", "70000"}, "--tcp: PORT, a whole number up to 65535 (negative: server off)\n"},
        {{"@", "--headless", "--exit-after", "-2"}, "--exit-after: N, a frame number 0 or more, or -1 for none\n"},
        {{"@", "--headless", "--ring-frames", "99999999999999999999:1"}, "--ring-frames: expected FIRST:LAST\n"},
        {{"@", "--headless", "--ring-frames", "-1:3"}, "--ring-frames: expected FIRST:LAST\n"},
        {{"@", "--save-state", "99999999999999999999:f"}, "--save-state: FRAME:FILE\n"},
        {{"@", "--headless", "--present-size", "99999999999x2"}, "--present-size: WxH\n"},
        {{"@", "--headless", "--replay-video", "1,2,3,99999999999"},
         "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        {{"@", "--headless", "--replay-view", "99999999999"}, "--replay-view: nonnegative view mode\n"},
        {{"@", "--headless", "--fds-event", "99999999999999999999:eject"},
         "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        {{"@", "--headless", "--fds-event", "1:insert=1A" + std::string(60, ' ')},
         "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        {{"@", "--headless", "--fds-boot-disk", "99999999999999999999A"}, "--fds-boot-disk: none or a side\n"},
    };
    for (const Refusal &c : cases) {
        ProgramResult r = run_program(scroll_exe, with_image(c.args, scroll_rom));
        SCOPED_TRACE(c.message);
        EXPECT_EQ(2, r.code);
        // Compared whole, so a second line or a usage text after the message would fail.
        EXPECT_EQ(c.message, r.err);
        // An empty stdout shows that the program stopped before its usual start and exit reports.
        EXPECT_EQ("", r.out);
    }
}

// cyc-testrun and the translator read their numbers with the same checks.
TEST(RunnerCommandLine, ToolsShareTheNumberChecks)
{
    // Serves as the translator's output folder and as the parent of a folder that does not exist,
    // "none".
    TempDir dir;
    // Only the first line of stderr is stated.
    struct Case {
        std::string exe;
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {CYC_TESTRUN_EXE, {scroll_rom, "--frames", "abc"}, "[testrun] --frames: N, a whole number 0..1000000000"},
        {CYC_TESTRUN_EXE, {scroll_rom, "--frames", "3x"}, "[testrun] --frames: N, a whole number 0..1000000000"},
        {CYC_TESTRUN_EXE, {scroll_rom, "--frames", "-5"}, "[testrun] --frames: N, a whole number 0..1000000000"},
        {CYC_TESTRUN_EXE,
         {scroll_rom, "--cycles", "99999999999999999999"},
         "[testrun] --cycles: N, a whole number 0..1000000000000000"},
        {CYC_TESTRUN_EXE,
         {scroll_rom, "--trace-frame", "1.5"},
         "[testrun] --trace-frame: N, a whole number 0..1000000000"},
        {CYC_TESTRUN_EXE,
         {scroll_rom, "--press-reset-at", "2x"},
         "[testrun] --press-reset-at: N, a whole number 0..1000000000"},
        {CYC_TESTRUN_EXE, {scroll_rom, "--region", "eu"}, "[testrun] --region: ntsc or pal"},
        {CYC_TESTRUN_EXE,
         {scroll_rom, "--hash-out", dir / "none/h.txt"},
         "[testrun] " + dir / "none/h.txt: no such folder"},
        {CYC_TESTRUN_EXE, {dir.path}, "[testrun] " + dir.path + ": a folder"},
        {CYC_TESTRUN_EXE, {scroll_rom, "--frames"}, "--frames needs a value"},
        {CYC_TESTRUN_EXE, {scroll_rom, "--bogus"}, "[testrun] unknown argument: --bogus"},
        {CYC_NATIVEGEN_EXE,
         {scroll_rom, dir.path, "--units", "99999999999"},
         "[cyc nativegen] --units: N, a whole number 0..64 (4 KB PRG pages the page tables index)"},
        {CYC_NATIVEGEN_EXE,
         {scroll_rom, dir.path, "--units", "200000"},
         "[cyc nativegen] --units: N, a whole number 0..64 (4 KB PRG pages the page tables index)"},
        {CYC_NATIVEGEN_EXE,
         {scroll_rom, dir.path, "--units", "-1"},
         "[cyc nativegen] --units: N, a whole number 0..64 (4 KB PRG pages the page tables index)"},
        {CYC_NATIVEGEN_EXE, {scroll_rom, dir.path, "--units"}, "--units needs a value"},
        {CYC_GAMEGEN_EXE, {"--rom", scroll_rom, "--out"}, "--out needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first_line);
        ProgramResult r = run_program(c.exe, c.args);
        EXPECT_EQ(2, r.code);
        // substr() up to the first newline leaves the newline out, and takes the whole text if
        // there is none.
        EXPECT_EQ(c.first_line, r.err.substr(0, r.err.find('\n')));
        // A refused option must be found before any output is written. The captured streams do not
        // disturb this check, because run_program() keeps them in a folder of its own.
        EXPECT_TRUE(dir.names().empty());
    }
}

TEST(RunnerCommandLine, WithoutAnImagePrintsTheUsageText)
{
    ProgramResult r = run_program(scroll_exe, {});
    // With no arguments argv still holds the program path, which is why the usage text begins with
    // scroll_exe.
    EXPECT_EQ(2, r.code);
    const std::string first =
        "usage: " + scroll_exe + " <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n";
    EXPECT_EQ(0u, r.err.find(first));
    // The runner's 22 lines, then the game module's heading and 14 options.
    EXPECT_EQ(22 + 15, std::count(r.err.begin(), r.err.end(), '\n'));
    // The heading and the first game option are matched together with the line breaks around them,
    // which fixes their order and indentation.
    EXPECT_NE(std::string::npos, r.err.find("\n       game options:\n         --scroll-log VALUE  "));
    EXPECT_NE(std::string::npos, r.err.find("       [--present-out FILE [--present-every N] [--present-size WxH]]\n"));
}

// The image as the build saw it, and variants of it.
struct Images : ::testing::Test {
    // The fixture is built anew for each test, so no test sees files or edits from another.
    TempDir dir;
    std::string rom = slurp(scroll_rom);

    // Returns the full path, so a call can stand directly in an argument list. The file is then
    // written while the table is being built, before any program starts.
    std::string write(const std::string &name, const std::string &bytes)
    {
        spit(dir / name, bytes);
        return dir / name;
    }
    // NES 2.0 header describing the same cartridge, with the given timing.
    std::string nes2(uint8_t timing)
    {
        // Works on a copy. rom stays the unchanged image that the other variants start from.
        std::string b = rom;
        // Bits 2 and 3 of byte 7 set to binary 10 mark a NES 2.0 header. F3 clears the pair and 08
        // sets the upper one, leaving the mapper's high nibble as it was.
        b[7] = (char)((b[7] & 0xF3) | 0x08);
        // In NES 2.0 these bytes hold the mapper extension, the high bits of the ROM sizes and the
        // RAM sizes. Zero adds nothing to what the older header described.
        b[8] = b[9] = b[10] = b[11] = 0;
        // Byte 12 is the timing: 0 for NTSC, 1 for PAL and 2 for multi-region.
        b[12] = (char)timing;
        return b;
    }
};

TEST_F(Images, RefusesImagesThatDoNotMatchTheBuild)
{
    std::string wrong_prg = rom;
    // The header takes 16 bytes, so this is byte 100 of the PRG ROM. XOR with a value other than
    // zero is certain to change it.
    wrong_prg[16 + 100] ^= 0x55;
    // Header changes over other program data: the build's own data would
    // run with the build's header.
    std::string battery = wrong_prg;
    // Bit 1 of byte 6 declares battery-backed memory, which the compiled program's metadata does
    // not have.
    battery[6] = (char)(battery[6] | 0x02);
    std::string pal = nes2(1);
    // The program data is changed here too. The PAL header over unchanged data is one of the
    // accepted images further down.
    pal[16 + 100] ^= 0x55;
    // A 16-byte header followed by one disk side of 65500 bytes.
    std::string fds(16 + 65500, '\0');
    // The signature, then a side count of 1.
    memcpy(&fds[0], "FDS\x1a\x01", 5);
    // The side opens with block code 1 and the 14-character disk signature, 15 bytes together.
    // With these the file is taken for a disk, and the run gets as far as asking for the BIOS.
    memcpy(&fds[16], "\x01*NINTENDO-HVC*", 15);

    // The table keeps pointers into load and meta, so both must live as long as the loop that
    // reads it.
    const std::string load = "cannot load selected ROM (invalid or unsupported cartridge)\n";
    const std::string meta = "Cartridge metadata differs from the compiled program; regenerate native code\n";
    // The battery and PAL rows differ in header and in program data, and the metadata message is
    // expected: that check comes before the hash. --align 4 passes the option table, which allows
    // 0..4, and is refused once the region is known to be NTSC. The barcode's check digit is
    // right, 24 + 3 * 34 = 126 and 4 makes 130, so the first barcode row is refused for want of a
    // Datach.
    const Refusal cases[] = {
        {{write("ten.nes", "NES\x1a\x02\x01\x01\x00\x00\x00"), "--headless"}, load.c_str()},
        {{dir / "missing.nes", "--headless"}, load.c_str()},
        {{write("pal.nes", pal), "--headless"}, meta.c_str()},
        {{write("battery.nes", battery), "--headless"}, meta.c_str()},
        {{write("disk.fds", fds), "--headless"}, " needs the Famicom Disk System BIOS, and none is selected.\n"},
        {{scroll_rom, "--headless", "--align", "4"}, "--align: 0..3 for this region\n"},
        {{scroll_rom, "--headless", "--align", "5", "--region", "pal"}, "--align: 0..4 for this region\n"},
        {{scroll_rom, "--headless", "--replay-view", "2"}, "--replay-view: unavailable view mode\n"},
        {{scroll_rom, "--headless", "--extra-scanlines", "5"},
         "--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n"},
        {{scroll_rom, "--headless", "--save-file", scroll_rom}, "save files must be different from the ROM image\n"},
        {{scroll_rom, "--headless", "--barcode", "4901234567894"},
         "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n"},
        {{scroll_rom, "--headless", "--barcode", "4901234567894", "--barcode-frame", "-1"},
         "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n"},
        {{scroll_rom, "--save-file", dir / "a.sav", "--config", dir / "c.ini"},
         "save region 0 has no nonvolatile storage\n"},
        {{scroll_rom, "--headless", "--save-file", dir / "a.sav", "--datach-save-file", dir / "a.sav"},
         "cartridge and Datach saves must use different files\n"},
    };
    for (const Refusal &c : cases) {
        // A windowed run starts without the launcher.
        ProgramResult r = run_program(scroll_exe, c.args, "", {"KORVANE_NO_LAUNCHER=1"});
        SCOPED_TRACE(c.message);
        EXPECT_EQ(2, r.code);
        // Searched for instead of compared, because some messages have other text around them,
        // such as the BIOS one, which starts in the middle of a line.
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    // A refusal writes no save file.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.sav"));

    // The hashes are FNV-1a 32 of the 32 KB PRG ROM after the header.
    auto prg_hash = [](const std::string &image) {
        // The FNV offset basis. The multiplication below wraps modulo 2^32, as the hash requires
        // and unsigned arithmetic guarantees.
        uint32_t h = 2166136261u;
        // Covers bytes 16 to 32783. The header is left out, so editing it alone does not change
        // the hash.
        for (size_t k = 16; k < 16 + 32768; k++) {
            // Without the cast a byte of 80 or above could be sign-extended where char is signed,
            // and would alter the upper 24 bits too.
            h ^= (uint8_t)image[k];
            h *= 16777619u;
        }
        return h;
    };
    char expected[160];
    snprintf(expected, sizeof expected,
             "PRG ROM does not match the ROM 'game' was recompiled from (hash %08X, expected %08X)\n",
             prg_hash(wrong_prg), prg_hash(rom));
    // The header is the original one here, so the metadata check passes and the hash is what
    // refuses the image.
    ProgramResult r = run_program(scroll_exe, {write("wrong.nes", wrong_prg), "--headless"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(expected, r.err);
}

// An old dump's text in header bytes 7-15 (mapper high nibble, work-RAM
// size) is read as zero: the image runs as the clean one, with one line.
TEST_F(Images, OldHeaderTextIsIgnoredWithOneLine)
{
    std::string old = rom;
    // Nine characters fill bytes 7 to 15 and stop just before the PRG ROM at 16. The "D", hex 44,
    // would otherwise supply a mapper high nibble of 4, which is mapper 64 instead of 0.
    memcpy(&old[7], "DiskDude!", 9);
    // The run to compare with: same program, same 60 frames, unchanged header.
    ProgramResult clean = run_program(scroll_exe, {scroll_rom, "--headless", "--frames", "60", "--hash-out",
                                                   dir / "clean.txt"});
    ProgramResult r = run_program(scroll_exe, {write("old.nes", old), "--headless", "--frames", "60",
                                               "--hash-out", dir / "old.txt"});
    ASSERT_EQ(0, clean.code) << clean.err;
    ASSERT_EQ(0, r.code) << r.err;
    // Whatever the plain run prints on stderr is expected again after the notice, so the notice is
    // the only difference allowed.
    EXPECT_EQ("[cyc cart] iNES header bytes 12-15 are not zero (\"DiskDude!\" in bytes 7-15): bytes 7-15 "
              "ignored, mapper 0 from byte 6\n" + clean.err,
              r.err);
    // Equal hash files show that the altered header did not change what was computed over the 60
    // frames.
    EXPECT_EQ(slurp(dir / "clean.txt"), slurp(dir / "old.txt"));
}

TEST_F(Images, RunModeFollowsTheOptions)
{
    // Kept as a whole line because it is used both ways: it must be missing from the windowed run
    // and be all of stderr in the headless one.
    const std::string mods = "[mods] this program is built without mod support; " + (dir / "mods") + " is not read\n";
    // --window-input keeps the run windowed; the window's script is read
    // before the window opens.
    TempDir scripted;
    // in.txt is never written, so the failed read ends the run. APPIMAGE points into a folder
    // other than dir, which has to be empty at the end, and SDL's dummy video driver needs no
    // display.
    ProgramResult window_script =
        run_program(scroll_exe, {scroll_rom, "--window-input", dir / "in.txt"}, "",
                    {"APPIMAGE=" + scripted / "program.AppImage", "KORVANE_NO_LAUNCHER=1", "SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(2, window_script.code);
    EXPECT_NE(std::string::npos, window_script.err.find("cannot read " + dir / "in.txt" + "\n")) << window_script.err;
    // A headless run reads its script before the first frame.
    ProgramResult no_script = run_program(scroll_exe, {scroll_rom, "--input", dir / "in.txt"});
    EXPECT_EQ(2, no_script.code);
    // The first line comes from the loader and the second from the runner that called it.
    EXPECT_EQ("[cyc input] " + dir / "in.txt" + ": no such file\ncannot read " + dir / "in.txt" + "\n", no_script.err);
    // Without --headless the run goes to the window (refused here before
    // SDL starts); its preparation reads the mods folder beside config.ini,
    // not --mods-root.
    TempDir program;
    // --uncapped without --exit-after is refused on the way to the window, which gives this run a
    // definite end without opening one.
    ProgramResult windowed = run_program(scroll_exe, {scroll_rom, "--mods-root", dir / "mods", "--uncapped"}, "",
                                         {"APPIMAGE=" + program / "program.AppImage", "KORVANE_NO_LAUNCHER=1"});
    EXPECT_EQ(2, windowed.code);
    // The line would name dir / "mods" if the windowed run had used --mods-root.
    EXPECT_EQ(std::string::npos, windowed.err.find(mods)) << windowed.err;
    EXPECT_NE(std::string::npos, windowed.err.find("--uncapped requires a positive --exit-after frame limit\n"))
        << windowed.err;
    ProgramResult headless_mods =
        run_program(scroll_exe, {scroll_rom, "--mods-root", dir / "mods", "--frames", "1", "--headless"});
    EXPECT_EQ(0, headless_mods.code);
    // The same option does take effect in a headless run. A build without mod support reports it
    // and carries on, so the exit code is 0.
    EXPECT_EQ(mods, headless_mods.err);
    // Neither the named mods folder nor any output may have been created by the four runs.
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(Images, AcceptsTheBuildsImageInItsOtherForms)
{
    // The header may differ as long as the program data is the build's own. This is the other half
    // of the refused PAL and battery images, where both were changed.
    const std::vector<std::vector<std::string>> cases = {
        {scroll_rom},
        {write("named.qd", rom)}, // an iNES header wins over the .qd name
        {write("pal.nes", nes2(1)), "--region", "pal"},
        {write("multi.nes", nes2(2))}, // multi-region passes NTSC
        {write("ntsc.nes", nes2(0))},
    };
    for (const auto &args : cases) {
        std::vector<std::string> a = args;
        // Appended after the image and its own options. One frame is enough to show that the image
        // passed the checks and ran.
        a.insert(a.end(), {"--headless", "--frames", "1"});
        ProgramResult r = run_program(scroll_exe, a);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(0, r.code) << r.err;
        // Found at position 0, so the report has to open stdout with nothing printed ahead of it.
        EXPECT_EQ(0u, r.out.find("ppu: implementation=LLE (build-fixed)\nmode="));
    }
}

TEST(RunnerSaves, BatterySaveRoundTripsThroughTheMachine)
{
    TempDir dir;
    const std::string rom = std::string(CYC_FIXTURE_DIR) + "/demo.nes";
    const std::string save = dir / "demo.sav";
    // No save file exists yet, so this run starts without one and creates it at the given path.
    ProgramResult first = run_program(CYC_DEMO_EXE, {rom, "--headless", "--frames", "30", "--save-file", save});
    ASSERT_EQ(0, first.code) << first.err;
    std::string written = slurp(save);
    ASSERT_FALSE(written.empty());
    // A whole number of 8 KB units. The test does not fix how many.
    ASSERT_EQ(0u, written.size() % 8192);

    // A byte the game never touches goes through load and write unchanged.
    written.back() = (char)0xA5;
    spit(save, written);
    ProgramResult second = run_program(CYC_DEMO_EXE, {rom, "--headless", "--frames", "30", "--save-file", save});
    ASSERT_EQ(0, second.code) << second.err;
    // Equality needs both directions to work: A5 survives only if the file was loaded and then
    // written back, and the other bytes must come out the same after 30 more frames.
    EXPECT_EQ(written, slurp(save));

    // A save of the wrong size is refused before anything runs.
    spit(save, "short");
    ProgramResult bad = run_program(CYC_DEMO_EXE, {rom, "--headless", "--frames", "1", "--save-file", save});
    EXPECT_EQ(2, bad.code);
    // The refused run must leave the file as it found it, so a save of the wrong size is not
    // replaced by a fresh one.
    EXPECT_EQ("short", slurp(save));
}

#ifdef CYC_ALLINSTRS_EXE
TEST(RunnerTestRoms, AllInstrsProgramAcceptsItsImageAndRefusesAnother)
{
    const std::string testroms = CYC_TESTROMS;
    // The test ROMs may not be present. The test is then reported as skipped, and GTEST_SKIP
    // returns before any program is started.
    if (!std::filesystem::exists(testroms + "/instr_test-v5/all_instrs.nes"))
        GTEST_SKIP() << "no test ROMs";
    // A valid image, but of another cartridge: its header differs from the compiled one, so the
    // metadata message is expected and not the hash message.
    ProgramResult nestest = run_program(CYC_ALLINSTRS_EXE, {testroms + "/nestest/nestest.nes", "--headless"});
    EXPECT_EQ(2, nestest.code);
    EXPECT_EQ("Cartridge metadata differs from the compiled program; regenerate native code\n", nestest.err);

    TempDir dir;
    // Frames count from 0, so 2999 is the last of the 3000 and the dump shows memory at the end of
    // the run.
    ProgramResult r =
        run_program(CYC_ALLINSTRS_EXE, {testroms + "/instr_test-v5/all_instrs.nes", "--headless", "--frames", "3000",
                                        "--mem-out", dir / "mem.txt", "--mem-frame", "2999"});
    ASSERT_EQ(0, r.code) << r.err;
    // Work RAM at $6000: result 00 (passed), then the signature DE B0 61.
    const std::string dump = slurp(dir / "mem.txt");
    // The leading newline ties the match to the start of a dump line. On failure the first 200
    // characters are printed, not the whole dump.
    EXPECT_NE(std::string::npos, dump.find("\nwram 0000: 00 DE B0 61 ")) << dump.substr(0, 200);
}
#endif

} // namespace
