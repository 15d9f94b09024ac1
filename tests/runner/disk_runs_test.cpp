// Disk images through the runner: the disk build (cyc-fds, made from the
// stand-in BIOS) runs the disk programs; a cartridge build finds the BIOS,
// loads the disk and then refuses it at the build checks. Every refusal
// prints its text on stderr and exits with code 2.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "cyc_hash.h"
#include "run_program.h"
#include "temp_dir.h"

namespace
{

// The paths come from the build as macros. These strings are initialised from top to bottom, so
// fixtures has to stand before the paths made from it.
const std::string fds_exe = CYC_FDS_EXE;
const std::string product_exe = CYC_DEMO_EXE;
const std::string fixtures = CYC_FIXTURE_DIR;
const std::string bios = fixtures + "/fds_bios.nes";
const std::string disk1 = fixtures + "/fds_diskprog1.fds";
const std::string disk2 = fixtures + "/fds_diskprog.fds";
const std::string disk_self = fixtures + "/fds_diskprog_self.fds";

std::string hex8(uint32_t v)
{
    // Padded to eight upper-case digits, as the program prints a CRC: 1A becomes 0000001A.
    char b[16];
    snprintf(b, sizeof b, "%08X", v);
    return b;
}

uint32_t crc_of(const std::string &bytes)
{
    return cyc_crc32(0, bytes.data(), bytes.size());
}

// The dump line that starts with prefix ("wram 0000:"), or "".
std::string dump_line(const std::string &dump, const std::string &prefix)
{
    // Searching with the newline in front keeps the prefix from matching in the middle of a line.
    // The last match counts, and a line at the very start of the text is not found.
    size_t at = dump.rfind("\n" + prefix);
    if (at == std::string::npos)
        return "";
    at++;
    // On a last line without a newline, find gives npos and the length becomes huge; substr then
    // stops at the end of the text.
    return dump.substr(at, dump.find('\n', at) - at);
}

// The line the program prints once the disk is in the drive. The CRC is taken from the BIOS file
// itself, so a rebuilt BIOS needs no change here, and the closing newline lets a caller check what
// comes directly after it.
std::string bios_line(const std::string &image, uint32_t sides)
{
    return "fds: " + image + ", " + std::to_string(sides) + (sides == 1 ? " side" : " sides") + ", BIOS " + bios +
           " (CRC32 " + hex8(crc_of(slurp(bios))) + "), drive loaded\n";
}

TEST(DiskRuns, DiskBuildPassesTheOneSidedProgram)
{
    TempDir dir;
    // Both rounds use the same arguments, and their dumps must be equal byte for byte: a disk run
    // may not depend on the time or on its file names.
    std::vector<std::string> outputs[2];
    for (int run = 0; run < 2; run++) {
        // A name prefix, not a folder: the first round writes 0mem.txt, 0state.txt and so on.
        const std::string p = dir / std::to_string(run);
        // No --fds-bios: a headless run takes the BIOS the program was built with.
        ProgramResult r =
            run_program(fds_exe, {disk1, "--headless", "--frames", "240", "--mem-frame", "239", "--mem-out",
                                  p + "mem.txt", "--state-frame", "120", "--state-out", p + "state.txt", "--hash-out",
                                  p + "hash.txt", "--ring-out", p + "ring.txt", "--ring-frames", "100:110"});
        // The memory is dumped at 239, the last of the 240 frames, which are numbered from 0.
        ASSERT_EQ(0, r.code) << r.err;
        EXPECT_EQ("", r.err);
        // Position 0 means the drive line is the first output, and the ppu line has to follow it
        // with nothing in between.
        EXPECT_EQ(0u, r.out.find(bios_line(disk1, 1) + "ppu: implementation=")) << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\nfds: side 0 in the drive at exit, [0-9]+ disk bytes "
                                                        "written, 0 disk saves written \\(no --save-file: in memory "
                                                        "only\\), [1-9][0-9]* FDS events recorded\n")))
            << r.out;
        // The status protocol at $6000: passed, signature, the program's text.
        const std::string mem = slurp(p + "mem.txt");
        EXPECT_EQ(0u, dump_line(mem, "wram 0000:")
                          .find("wram 0000: 00 DE B0 61 66 64 73 5F 64 69 73 6B 70 72 6F 67 "
                                "31 20 70 61 73 73 65 64 00"))
            << mem;
        const std::string state = slurp(p + "state.txt");
        EXPECT_NE(std::string::npos, state.find("\nfds.side 0\n")) << state;
        // This order fixes the indexes used below: 2 is the hash file and 3 the ring file.
        for (const char *name : {"mem.txt", "state.txt", "hash.txt", "ring.txt"})
            outputs[run].push_back(slurp(p + name));
    }
    // The hash file has one line per frame.
    EXPECT_EQ(240u, (unsigned)std::count(outputs[0][2].begin(), outputs[0][2].end(), '\n'));
    // Checked because two ring files without disk events would also be equal.
    EXPECT_NE(std::string::npos, outputs[0][3].find("fds.")) << outputs[0][3];
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DiskRuns, TwoSidedProgramWaitsForSideBAndNativeMatchesInterpreter)
{
    TempDir dir;
    std::string hashes[2];
    // A null mode adds no option, so the first run uses the translated code and the second
    // interprets everything.
    const char *modes[2] = {nullptr, "--interp-only"};
    for (int m = 0; m < 2; m++) {
        std::vector<std::string> args = {disk2, "--headless", "--frames",      "400",        "--mem-frame",
                                         "399", "--mem-out",  dir / "mem.txt", "--hash-out", dir / "hash.txt"};
        if (modes[m])
            args.push_back(modes[m]);
        ProgramResult r = run_program(fds_exe, args);
        ASSERT_EQ(0, r.code) << r.err;
        EXPECT_EQ(0u, r.out.find(bios_line(disk2, 2))) << r.out;
        // Without a scheduled swap the program polls for side B: step 5 at
        // $0021, the status still running.
        const std::string mem = slurp(dir / "mem.txt");
        EXPECT_EQ(0u, dump_line(mem, "wram 0000:").find("wram 0000: 80 DE B0 61")) << mem;
        // The label "ram 0020:" takes nine characters and each byte a space and two digits, so the
        // byte at $0020 starts at 10 and the one at $0021 at 13.
        EXPECT_EQ("05", dump_line(mem, "ram 0020:").substr(13, 2)) << mem;
        hashes[m] = slurp(dir / "hash.txt");
        if (!modes[m]) {
            // The BIOS runs translated.
            std::smatch native;
            // Without this, equal hashes would prove little: a program that fell back to the
            // interpreter throughout would match itself.
            ASSERT_TRUE(std::regex_search(r.out, native, std::regex("native_cycles=([0-9]+)"))) << r.out;
            EXPECT_GT(std::stoull(native[1]), 0ull);
        }
    }
    EXPECT_EQ(400u, (unsigned)std::count(hashes[0].begin(), hashes[0].end(), '\n'));
    EXPECT_EQ(hashes[0], hashes[1]);
}

uint32_t u32_at(const std::string &b, size_t at)
{
    // Little-endian. The cast to uint8_t comes first because char may be signed, and a byte such
    // as 0x80 would otherwise fill the upper bits with ones. The caller makes sure that four bytes
    // are there.
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

TEST(DiskRuns, FrameLogRecordsCarryTheSoundView)
{
    TempDir dir;
    ProgramResult r = run_program(
        fds_exe, {disk1, "--headless", "--frames", "12", "--frame-log", dir / "log.bin", "--frame-log-frames", "5:6"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string log = slurp(dir / "log.bin");
    // Room for the 12-byte file header and the fixed part of one record, so the reads below stay
    // inside the log.
    ASSERT_GE(log.size(), 12u + 36u);
    EXPECT_EQ(0, log.compare(0, 8, "CYCFRAME"));
    size_t at = 12;
    // The range 5:6 includes both ends, so exactly two records are expected.
    for (uint32_t frame = 5; frame <= 6; frame++) {
        ASSERT_LE(at + 36, log.size());
        EXPECT_EQ(frame, u32_at(log, at));
        EXPECT_EQ(32768u, u32_at(log, at + 20)); // the disk RAM
        EXPECT_EQ(8192u, u32_at(log, at + 24));  // CHR RAM
        EXPECT_EQ(171u, u32_at(log, at + 32));   // the sound unit's view
        // A record is 36 bytes of fixed fields, two blocks of 32 and 256 bytes, and then the parts
        // whose lengths stand in the six words at offsets 12 to 32. Adding these up leads to the
        // next record.
        size_t size = 36 + 32 + 256;
        for (size_t field = 12; field < 36; field += 4)
            size += u32_at(log, at + field);
        at += size;
    }
    // Ending exactly at the file size shows that no part was left out of the sum and that nothing
    // follows frame 6.
    EXPECT_EQ(log.size(), at);
}

struct DiskRefusal {
    const char *what;
    std::string exe;
    std::vector<std::string> args;
    // When empty, the program must print nothing before the report; otherwise the output has to
    // begin with this text.
    std::string out; // stdout up to the run report
    std::string err; // the whole of stderr; a regex when it starts with '^'
};

TEST(DiskRuns, RefusalsAndTheirTexts)
{
    TempDir dir;
    const std::string standin = slurp(bios);
    const std::string hint = "To use the right file, give --fds-bios the RAM Adapter BIOS.\n";

    // 16 KB with a sidecar that names its size and CRC: still not a BIOS.
    const std::string big = standin + standin;
    // The sidecar has the name of the BIOS file with .toml in place of .rom. Even though it
    // vouches for 16384 bytes, the refusal still expects 8192: the size is fixed, and just the CRC
    // is taken from the sidecar.
    spit(dir / "big.rom", big);
    spit(dir / "big.toml", "crc32 = \"0x" + hex8(crc_of(big)) + "\"\nsize = 16384\n");
    // 8 KB with one byte changed, and a sidecar naming the changed CRC: the
    // disk build takes the CRC it was built with.
    std::string wrong = standin;
    // XOR with a value other than zero changes the byte whatever it was, and a CRC32 detects every
    // change confined to one byte, so the two CRCs differ for certain.
    wrong[100] ^= 0x5A;
    spit(dir / "wrong.rom", wrong);
    spit(dir / "wrong.toml", "crc32 = \"0x" + hex8(crc_of(wrong)) + "\"\nsize = 8192\n");
    // A pipe is never opened for reading: the run would wait on it.
    ASSERT_EQ(0, mkfifo((dir / "pipe.rom").c_str(), 0600));
    // 4 GiB of holes, checked without being read in.
    spit(dir / "huge.rom", "");
    // 1 << 32 does not fit an int, hence the long long. Not every file system can hold such a
    // file; the case is added below if the call succeeds.
    const bool sparse = truncate((dir / "huge.rom").c_str(), 1ll << 32) == 0;

    const std::string fds_line = bios_line(disk1, 1);
    const std::string none =
        disk1 + " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, give --fds-bios FILE, or "
                "build with game.toml [fds] bios (the window reads [FDS] Bios in its config.ini; headless runs do "
                "not).\n";
    // The expected stdout tells how far a run came. With fds_line the disk was already in the
    // drive when the refusal came, as for the cartridge build and for PAL; an empty text means the
    // run ended before that.
    std::vector<DiskRefusal> cases = {
        {"product, no BIOS", product_exe, {disk1, "--headless"}, "", none},
        {"product, stand-in BIOS",
         product_exe,
         {disk1, "--headless", "--fds-bios", bios},
         fds_line,
         "Cartridge metadata differs from the compiled program; regenerate native code\n"},
        {"disk build, cartridge",
         fds_exe,
         {fixtures + "/ppu_scroll.nes", "--headless"},
         "",
         "Cartridge metadata differs from the compiled program; regenerate native code\n"},
        {"--fds-bios missing",
         fds_exe,
         {disk1, "--headless", "--fds-bios", dir / "gone.rom"},
         "",
         "Cannot read the FDS BIOS " + dir / "gone.rom" + " (--fds-bios).\n"},
        {"--fds-bios a pipe",
         fds_exe,
         {disk1, "--headless", "--fds-bios", dir / "pipe.rom"},
         "",
         "Cannot read the FDS BIOS " + dir / "pipe.rom" + " (--fds-bios).\n"},
        {"16 KB, sidecar says 16 KB",
         product_exe,
         {disk1, "--headless", "--fds-bios", dir / "big.rom"},
         "",
         dir / "big.rom" + " (--fds-bios) is not the FDS BIOS: 16384 bytes, CRC32 " + hex8(crc_of(big)) +
             "; expected 8192 bytes, CRC32 " + hex8(crc_of(big)) + ".\n" + hint},
        {"8 KB, wrong CRC",
         fds_exe,
         {disk1, "--headless", "--fds-bios", dir / "wrong.rom"},
         "",
         dir / "wrong.rom" + " (--fds-bios) is not the FDS BIOS: 8192 bytes, CRC32 " + hex8(crc_of(wrong)) +
             "; expected 8192 bytes, CRC32 " + hex8(crc_of(standin)) + ".\n" + hint},
        {"--acccoin", fds_exe, {disk1, "--acccoin"}, "", "--acccoin/--spam need a cartridge\n"},
        {"--spam", fds_exe, {disk1, "--spam", "1", "2"}, "", "--acccoin/--spam need a cartridge\n"},
        {"--region pal",
         fds_exe,
         {disk1, "--headless", "--region", "pal"},
         fds_line,
         "PAL timing is not supported for FDS\n"},
        {"--fds-hle with an unknown word",
         fds_exe,
         {disk1, "--headless", "--fds-hle", "all,turbo"},
         "",
         "--fds-hle: unknown word at 'turbo' (auto-swap, fast-load, all, off)\n"},
    };
    // The text is a regex because the CRC of 4 GiB of zeros is not worked out here. The size must
    // appear in full: cut to 32 bits, 4294967296 would read as 0.
    if (sparse)
        cases.push_back({"sparse 4 GiB",
                         fds_exe,
                         {disk1, "--headless", "--fds-bios", dir / "huge.rom"},
                         "",
                         "^" + dir / "huge.rom" +
                             " \\(--fds-bios\\) is not the FDS BIOS: 4294967296 bytes, CRC32 [0-9A-F]{8}; expected "
                             "8192 bytes, CRC32 " +
                             hex8(crc_of(standin)) +
                             "\\.\nTo use the right file, give --fds-bios the RAM Adapter "
                             "BIOS\\.\n$"});
    RunLimits limits;
    limits.seconds = 60;
    for (const DiskRefusal &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramResult r = run_program(c.exe, c.args, "", {}, limits);
        EXPECT_EQ(2, r.code);
        // The whole of stderr has to match in both branches, so an additional message fails the
        // case as well.
        if (c.err[0] == '^')
            EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
        else
            EXPECT_EQ(c.err, r.err);
        // The run report appears even after a refusal, so it is cut off before stdout is compared.
        const std::string out = output_before_exit_report(r.out);
        if (c.out.empty())
            EXPECT_EQ("", out);
        else
            EXPECT_EQ(0u, out.find(c.out)) << out;
    }
}

// ---------------------------------------------------------------------------
// Disk saves: the one-sided program adds 1 to its saved counter per boot.

// The counter: the first byte of the save file the program keeps at $6100.
std::string counter(const std::string &mem_path)
{
    // The dump counts from $6000, so $6100 is in the line "wram 0100:". That label is ten
    // characters long and a space follows, which puts the first byte's two digits at 11. The
    // result is text such as "01".
    return dump_line(slurp(mem_path), "wram 0100:").substr(11, 2);
}

std::string run_line(const std::string &out, const std::string &prefix)
{
    // Unlike dump_line, this takes the first match and needs no newline in front, so it also finds
    // the first line of the output.
    const size_t at = out.find(prefix);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

void put32(std::string &b, size_t at, uint32_t v)
{
    // Low byte first, the order in which u32_at reads. The string must already hold four bytes at
    // that place.
    for (int i = 0; i < 4; i++)
        b[at + i] = (char)(v >> (8 * i));
}

void reseal(std::string &b)
{
    // The last four bytes of a disk save are the CRC of everything before them. After an edit it
    // has to be renewed, or the file would be refused as corrupt before the edited field is looked
    // at.
    put32(b, b.size() - 4, cyc_crc32(0, b.data(), b.size() - 4));
}

std::vector<std::string> disk1_args(const std::string &mem, std::vector<std::string> more)
{
    // 400 frames are enough for the program to boot, count and have its save written. The dump is
    // taken in the last frame, and the additional options go behind the fixed ones.
    std::vector<std::string> a = {disk1, "--headless", "--frames", "400", "--mem-frame", "399", "--mem-out", mem};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST(DiskSaves, SaveFileCarriesTheCounterAcrossRuns)
{
    TempDir dir;
    const std::string save = dir / "d.fdssave";
    // There is no save file yet, so the run starts from the image and creates the file once the
    // counter has been written.
    ProgramResult r = run_program(fds_exe, disk1_args(dir / "m1.txt", {"--save-file", save}));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0u,
              r.out.find("fds: no disk save yet at " + save + "; writes will be saved there\n" + bios_line(disk1, 1)))
        << r.out;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\n\\[cyc disk\\] f=[0-9]+ saved 1 changed side to " + save + "\n")))
        << r.out;
    EXPECT_TRUE(
        std::regex_search(run_line(r.out, "fds: side"),
                          std::regex("^fds: side 0 in the drive at exit, [0-9]+ disk bytes written, 1 disk save "
                                     "written to " +
                                     save + ", [0-9]+ FDS events recorded$")))
        << r.out;
    EXPECT_EQ("01", counter(dir / "m1.txt"));
    const std::string first = slurp(save);
    uint32_t side_length = 0;
    ASSERT_GE(first.size(), 56u);
    // The length of the stored side, low byte first; three bytes are enough for a side of 65500
    // bytes.
    side_length = (uint32_t)(uint8_t)first[44] | (uint32_t)(uint8_t)first[45] << 8 | (uint32_t)(uint8_t)first[46] << 16;
    // Offset 44 is the second word of the side's 12-byte header, which begins at 40. With the
    // 4-byte CRC at the end, the file is 40 + 12 + 65500 + 4 = 65556 bytes.
    EXPECT_EQ(44u + 12u + side_length, first.size());
    EXPECT_EQ(65500u, side_length);

    // The second boot finds 1 in the save and makes it 2. It also writes a state at frame 150 for
    // the run after it.
    r = run_program(fds_exe, disk1_args(dir / "m2.txt", {"--save-file", save, "--save-state", "150:" + dir / "s.state",
                                                         "--hash-out", dir / "h2.txt"}));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("fds: disk save " + save + ": 1 changed side put back\n")) << r.out;
    EXPECT_EQ("02", counter(dir / "m2.txt"));

    // A state of a disk run loads into another run of the same disk and
    // continues with the same hash lines.
    const std::string other = dir / "other.fdssave";
    // The text read after the first run, since the second run has meanwhile changed the save. The
    // third run therefore starts from the same disk contents as the second did.
    spit(other, first);
    r = run_program(fds_exe, disk1_args(dir / "m3.txt", {"--save-file", other, "--load-state", dir / "s.state",
                                                         "--hash-out", dir / "h3.txt"}));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("state: loaded " + dir / "s.state" + ", continuing at frame 151\n"));
    const std::string h2 = slurp(dir / "h2.txt"), h3 = slurp(dir / "h3.txt");
    // The loading run writes hash lines from frame 151 on, so they are compared with that tail of
    // the second run. The + 1 skips the newline that was part of the search.
    EXPECT_EQ(h2.substr(h2.find("\n151 ") + 1), h3) << h3;
    // The counter stays at 2 because the boot that raised it is already in the state; starting
    // over would have added another 1 to whatever the save held.
    EXPECT_EQ("02", counter(dir / "m3.txt"));
    EXPECT_EQ(slurp(save), slurp(other));
    // The same state under other drive options, or on a cartridge, is refused.
    r = run_program(fds_exe,
                    {disk1, "--headless", "--frames", "10", "--fds-write-protect", "--load-state", dir / "s.state"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--load-state " + dir / "s.state" + ": save state of another disk image or FDS options\n", r.err);
    r = run_program(fds_exe, {disk2, "--headless", "--frames", "10", "--load-state", dir / "s.state"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--load-state " + dir / "s.state" + ": save state of another disk image or FDS options\n", r.err);
}

TEST(DiskSaves, IpsRouteGivesTheSameCounterAndSide)
{
    TempDir dir;
    const std::string save = dir / "a.fdssave", ips = dir / "m.ips";
    // One run writes the same change in two forms, as a disk save and as an IPS patch, which the
    // next runs compare.
    ProgramResult r = run_program(fds_exe, disk1_args(dir / "m1.txt", {"--save-file", save, "--fds-export-ips", ips}));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("", r.err);
    ASSERT_TRUE(std::filesystem::exists(ips));
    EXPECT_EQ(0, slurp(ips).compare(0, 5, "PATCH"));
    // The import alone, saved at once: the same side as the disk save.
    r = run_program(fds_exe,
                    {disk1, "--headless", "--frames", "1", "--save-file", dir / "b.fdssave", "--fds-import-ips", ips});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("fds: Mesen save " + ips + ": 1 side from it (written to the disk save at the next save)\n"))
        << r.out;
    EXPECT_EQ(slurp(save), slurp(dir / "b.fdssave"));
    // Saving is off, so the 1 that this boot raises to 2 can come from nowhere but the patch.
    r = run_program(fds_exe, disk1_args(dir / "m2.txt", {"--no-save", "--fds-import-ips", ips}));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("fds: Mesen save " + ips + ": 1 side from it\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("0 disk saves written (no --save-file: in memory only)")) << r.out;
    EXPECT_EQ("02", counter(dir / "m2.txt"));
}

// Each refusal stops the run before a frame with its text, and the files
// named stay byte for byte as they were.
TEST(DiskSaves, RefusalsLeaveTheFilesAsTheyWere)
{
    TempDir dir;
    const std::string good = dir / "good.fdssave";
    ProgramResult r = run_program(fds_exe, {disk1, "--headless", "--frames", "300", "--save-file", good});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string valid = slurp(good);
    // The edits below reach into fixed offsets; this makes sure that a real save is there before
    // they are applied, although the payload edit goes further in than 100 bytes.
    ASSERT_GT(valid.size(), 100u);
    std::string image = slurp(disk1);
    // One byte more than the image, so it is no longer a whole number of sides.
    spit(dir / "long.fds", image + "x");
    // Filled with zeros up to 65536 bytes. The image may not be longer than that, as the unsigned
    // difference would wrap.
    spit(dir / "disk.qd", image + std::string(65536 - image.size(), 0));
    // It has the first word of an IPS patch but no usable records, so recognising the signature
    // alone is not enough to accept it.
    spit(dir / "junk.ips", "PATCHjunk");

    struct Case {
        const char *what;
        // When empty, the case starts without a save, and the refused run must not create one.
        std::string file; // written to the save path first, unless empty
        std::vector<std::string> args;
        std::string err;
    };
    // Each edit gets a fresh copy of the valid save, so the damage of one case does not carry into
    // the next.
    auto damaged = [&](std::function<void(std::string &)> f) {
        std::string b = valid;
        f(b);
        return b;
    };
    const std::string tail = "; not applied, left as it is (move it away to start from the image)\n";
    const std::string save = dir / "s.fdssave";
    // The flipped payload byte and the halved file are not resealed, so the CRC exposes them. The
    // other two edits, at offset 8 for the version and 12 for the image's identity, are resealed
    // and thus get past the CRC to the check they are meant for.
    std::vector<Case> cases = {
        {"payload byte flipped",
         damaged([](std::string &b) { b[40 + 12 + 4000] ^= 1; }),
         {},
         "disk save " + save + " is corrupt or truncated" + tail},
        {"another image",
         damaged([](std::string &b) { b[12] ^= 1, reseal(b); }),
         {},
         "disk save " + save + " is made for a different disk image" + tail},
        {"version 2",
         damaged([](std::string &b) { put32(b, 8, 2), reseal(b); }),
         {},
         "disk save " + save + " is written by a newer version" + tail},
        {"truncated",
         damaged([](std::string &b) { b.resize(b.size() / 2); }),
         {},
         "disk save " + save + " is corrupt or truncated" + tail},
        {"the image itself", "", {"--save-file", disk1}, disk1 + " is the disk image; saves never write the image\n"},
        {"export over the image",
         "",
         {"--fds-export-ips", disk1},
         disk1 + " is the disk image; saves never write the image\n"},
        {"export over the save",
         "",
         {"--fds-export-ips", save},
         "the disk save and --fds-export-ips must be different files\n"},
        {"import missing", "", {"--fds-import-ips", dir / "gone.ips"}, "cannot read " + dir / "gone.ips" + "\n"},
        {"import not a patch of it",
         "",
         {"--fds-import-ips", dir / "junk.ips"},
         dir / "junk.ips" + " is not a Mesen disk save for this image\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The error code keeps a missing file, as in the first round, from throwing.
        std::filesystem::remove(save, ec);
        if (!c.file.empty())
            spit(save, c.file);
        std::vector<std::string> args = {disk1, "--headless", "--frames", "10"};
        // The common save path is added unless the case brings its own --save-file, so a run never
        // gets that option twice.
        bool named = false;
        for (const std::string &a : c.args)
            named = named || a == "--save-file";
        if (!named)
            args.insert(args.end(), {"--save-file", save});
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = run_program(fds_exe, args);
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(c.err, r.err);
        // The frame count is part of the report of a run that got going; its absence shows that no
        // frame was run.
        EXPECT_EQ(std::string::npos, r.out.find("frames=")) << r.out;
        if (!c.file.empty()) {
            EXPECT_EQ(c.file, slurp(save));
        } else {
            EXPECT_FALSE(std::filesystem::exists(save));
        }
    }
    // Two cases name the image as a file to write, and one of them would have replaced the fixture
    // that the other tests use.
    EXPECT_EQ(image, slurp(disk1));

    // A sparse file past the largest valid save is refused unread.
    spit(save, "");
    // A one-side file with the largest payload: 44 + 12 + 1048576 = 1048632 bytes. The file is
    // made one byte longer, and its size afterwards shows that it was not replaced.
    const uint64_t limit = 44 + 12 + (1u << 20);
    if (truncate(save.c_str(), (off_t)limit + 1) == 0) {
        r = run_program(fds_exe, {disk1, "--headless", "--frames", "10", "--save-file", save});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ("disk save " + save + " is corrupt or truncated" + tail, r.err);
        EXPECT_EQ(limit + 1, std::filesystem::file_size(save));
    }
    // The Mesen layout only: no .qd, and whole sides.
    r = run_program(fds_exe, {dir / "disk.qd", "--headless", "--frames", "1", "--fds-export-ips", dir / "q.ips"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n", r.err);
    // The patch is unusable too, but the message is about the image, so the image is checked
    // before the patch is.
    r = run_program(fds_exe, {dir / "long.fds", "--headless", "--frames", "1", "--fds-import-ips", dir / "junk.ips"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (" +
                  std::to_string(image.size() + 1) + " bytes)\n",
              r.err);
    // Saving off: the file is neither read nor written.
    spit(save, "not a save");
    // --no-save wins although a path is given: text that would otherwise end the run as a corrupt
    // save is ignored, and the report reads as if no file had been named.
    r = run_program(fds_exe, disk1_args(dir / "m.txt", {"--no-save", "--save-file", save}));
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("not a save", slurp(save));
    EXPECT_NE(std::string::npos, r.out.find("0 disk saves written (no --save-file: in memory only)")) << r.out;
}

// A save that cannot be written keeps the previous file, is tried again
// after 60 idle frames and makes the exit code 2: once with writes that fail
// (a file size limit), once with a name too long for its temporary name.
TEST(DiskSaves, FailedWritesKeepThePreviousFile)
{
    TempDir dir;
    const std::string first = dir / "first.fdssave";
    // Gives a valid save with the counter at 1, which both variants start from.
    ProgramResult r = run_program(fds_exe, {disk1, "--headless", "--frames", "300", "--save-file", first});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string previous = slurp(first);
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant ? "name too long" : "write fails");
        // 240 letters and the 8 of ".fdssave" make 248, still inside the usual limit of 255 for a
        // file name. The longer temporary name goes over it, so the save can be read but not
        // replaced.
        const std::string save = variant ? dir / (std::string(240, 'n') + ".fdssave") : dir / "s.fdssave";
        spit(save, previous);
        RunLimits limits;
        // Less than the 65556 bytes of a one-side save, so writing starts but cannot be finished.
        if (!variant)
            limits.file_size = 60000;
        // The dumps would meet the size limit too: the counter is read only
        // where the name is the cause.
        std::vector<std::string> args = {disk1, "--headless", "--frames", "400", "--save-file", save};
        if (variant)
            args.insert(args.end(), {"--mem-frame", "399", "--mem-out", dir / "m.txt"});
        r = run_program(fds_exe, args, "", {}, limits);
        EXPECT_EQ(2, r.code);
        const std::string line = "cannot write disk save " + save + "; previous file retained\n";
        // Counts the copies of the message. Comparing their total length with that of stderr then
        // shows that nothing else was printed.
        size_t lines = 0;
        for (size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1))
            lines++;
        // At 60 idle frames, again 60 frames later and so on, and at exit.
        EXPECT_GE(lines, 3u) << r.err;
        EXPECT_EQ(lines * line.size(), r.err.size()) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("0 disk saves written to " + save)) << r.out;
        if (variant) {
            // The game itself is unaffected: it read 1 from the previous save and counted to 2 in
            // memory, although that could not be stored.
            EXPECT_EQ("02", counter(dir / "m.txt"));
        }
        EXPECT_EQ(previous, slurp(save));
    }
    // No temporary file is left behind.
    for (const std::string &name : dir.names()) {
        EXPECT_EQ(std::string::npos, name.find(".tmp-")) << name;
    }
}

// ---------------------------------------------------------------------------
// Disk events: the two-sided program waits for side B.

TEST(DiskEvents, ScheduledEjectAndInsertLetTheTwoSidedProgramPass)
{
    TempDir dir;
    const std::string save = dir / "d.fdssave";
    // Side 1B is disk 1, side B, which the log calls side 1 because sides are numbered from 0. The
    // 30 frames between the two events give the program time to see an empty drive.
    ProgramResult r = run_program(fds_exe, {disk2, "--headless", "--frames", "600", "--mem-frame", "599", "--mem-out",
                                            dir / "mem.txt", "--fds-event", "200:eject", "--fds-event", "230:insert=1B",
                                            "--save-file", save});
    ASSERT_EQ(0, r.code) << r.err;
    // The line after the eject has to be another disk event; the regex below shows that it is the
    // save.
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=200 eject side 0\n[cyc disk] f=")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n[cyc disk] f=230 insert side 1\n")) << r.out;
    // The eject saved the side the program had written.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("f=200 eject side 0\n\\[cyc disk\\] f=[0-9]+ saved 1 changed side to ")))
        << r.out;
    const std::string mem = slurp(dir / "mem.txt");
    EXPECT_EQ(0u, dump_line(mem, "wram 0000:").find("wram 0000: 00 DE B0 61")) << mem;
}

TEST(DiskEvents, AnEmptyDriveBootsOnceASideGoesIn)
{
    TempDir dir;
    // The events are given out of order and must run by frame number. 3A would be side 4, two
    // sides for each disk before it, which this image lacks. The select at frame 30 puts nothing
    // in; the insert at 40 names no side and takes the selected one.
    ProgramResult r =
        run_program(fds_exe, {disk1, "--headless", "--frames", "400", "--fds-boot-disk", "none", "--fds-event",
                              "40:insert", "--fds-event", "20:insert=3A", "--fds-event", "10:eject", "--fds-event",
                              "30:select=1A", "--mem-frame", "399", "--mem-out", dir / "mem.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=10 eject (drive already empty)\n"
                                            "[cyc disk] f=20 insert side 4 (refused: drive not empty or no such side)\n"
                                            "[cyc disk] f=30 select side 0\n"
                                            "[cyc disk] f=40 insert side 0\n"))
        << r.out;
    EXPECT_EQ(0u, dump_line(slurp(dir / "mem.txt"), "wram 0000:").find("wram 0000: 00 DE B0 61"));
}

TEST(DiskEvents, DiskActionPressesSwapToTheNextSide)
{
    TempDir dir;
    // A press at frame 200 only shows the drive (a peek); the second, within
    // the notice, aims at side B and swaps to it after the eject.
    ProgramResult r = run_program(fds_exe, {disk2, "--headless", "--frames", "700", "--mem-frame", "699", "--mem-out",
                                            dir / "mem.txt", "--fds-event", "200:action", "--fds-event", "210:action"});
    ASSERT_EQ(0, r.code) << r.err;
    // A target of -1 means that no side is aimed at yet.
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=200 disk action: peek (side 0, target -1)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=210 eject side 0 (disk action)\n")) << r.out;
    // The eject is logged before the swap, so the drive is already empty here and the side reads
    // -1.
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=210 disk action: swap (side -1, target 1)\n")) << r.out;
    // The aimed side goes in 30 frames after the last press.
    EXPECT_NE(std::string::npos, r.out.find("[cyc disk] f=240 insert side 1 (disk action)\n")) << r.out;
    EXPECT_EQ(0u, dump_line(slurp(dir / "mem.txt"), "wram 0000:").find("wram 0000: 00 DE B0 61")) << r.out;
}

// ---------------------------------------------------------------------------
// The BIOS-call assists: the stand-in BIOS's sidecar names its disk-ID
// check as the anchor.

struct HleExit {
    std::string line; // the exit line without its times
    // These stay zero when the exit line is missing or has another form.
    unsigned requests = 0, swaps = 0, bumps = 0, spans = 0;
    long load_frames = 0;
};

HleExit hle_exit(const std::string &out)
{
    HleExit e;
    std::smatch m;
    // The newlines at both ends require a complete line. Plural endings are optional, since a
    // count of 1 is printed without the s, and the times are matched but not captured because they
    // change from run to run.
    const std::regex re("\nfds hle: (HLE[A-Z ()]*); ([0-9]+) disk-ID requests? seen, ([0-9]+) auto swaps?, ([0-9]+) "
                        "disk bumps?, ([0-9]+) load spans?, ([0-9]+) load frames \\([0-9.]+ s at 60 fps\\) took "
                        "[0-9.]+ s \\((un)?paced\\); run [0-9.]+ s\n");
    // The empty line returned here fails the comparison in the callers that check the text, so a
    // missing report is noticed.
    if (!std::regex_search(out, m, re))
        return e;
    e.line = m[1];
    e.requests = (unsigned)std::stoul(m[2]);
    e.swaps = (unsigned)std::stoul(m[3]);
    e.bumps = (unsigned)std::stoul(m[4]);
    e.spans = (unsigned)std::stoul(m[5]);
    e.load_frames = std::stol(m[6]);
    return e;
}

TEST(DiskHle, AutoSwapPutsInSideBAndNativeMatchesInterpreter)
{
    TempDir dir;
    std::string hashes[2];
    HleExit exits[2];
    const char *modes[2] = {nullptr, "--interp-only"};
    for (int m = 0; m < 2; m++) {
        std::vector<std::string> args = {disk2,       "--headless", "--frames",      "600",        "--mem-frame",
                                         "599",       "--mem-out",  dir / "mem.txt", "--hash-out", dir / "hash.txt",
                                         "--fds-hle", "auto-swap"};
        if (modes[m])
            args.push_back(modes[m]);
        ProgramResult r = run_program(fds_exe, args);
        ASSERT_EQ(0, r.code) << r.err;
        EXPECT_EQ(0u, r.out.find("fds hle: auto-swap on (cli), fast-load off (default)\n")) << r.out;
        // No disk events: the HLE swapped.
        EXPECT_EQ(std::string::npos, r.out.find("[cyc disk]")) << r.out;
        // Without a swap this program waits for side B until the end, as the test without events
        // shows; a passed status therefore proves that the side went in.
        EXPECT_EQ(0u, dump_line(slurp(dir / "mem.txt"), "wram 0000:").find("wram 0000: 00 DE B0 61")) << r.out;
        exits[m] = hle_exit(r.out);
        EXPECT_EQ("HLE SWAP", exits[m].line) << r.out;
        EXPECT_EQ(1u, exits[m].swaps) << r.out;
        EXPECT_EQ(0u, exits[m].bumps) << r.out;
        // A lower bound, as the exact number depends on how often the BIOS is asked for a disk.
        // The two modes must still agree on it, which is checked after the loop.
        EXPECT_GE(exits[m].requests, 5u) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("\nfds: side 1 in the drive at exit")) << r.out;
        hashes[m] = slurp(dir / "hash.txt");
    }
    EXPECT_EQ(600u, (unsigned)std::count(hashes[0].begin(), hashes[0].end(), '\n'));
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(exits[0].requests, exits[1].requests);
    EXPECT_EQ(exits[0].spans, exits[1].spans);
    EXPECT_EQ(exits[0].load_frames, exits[1].load_frames);
}

TEST(DiskHle, AStateSavedDuringASwapFinishesIt)
{
    // The disk-ID request for side B comes at frame 137: the side goes out
    // then and side B goes in at frame 140. A state of frame 138 carries the
    // countdown; the loading run keeps its own settings.
    TempDir dir;
    ProgramResult r = run_program(fds_exe, {disk2, "--headless", "--frames", "300", "--fds-hle", "auto-swap",
                                            "--save-state", "138:" + dir / "s.state", "--hash-out", dir / "h1.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    // Auto-swap is given again because the state does not bring the setting with it.
    r = run_program(fds_exe,
                    {disk2, "--headless", "--frames", "300", "--fds-hle", "auto-swap", "--load-state", dir / "s.state",
                     "--hash-out", dir / "h2.txt", "--mem-frame", "299", "--mem-out", dir / "mem.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string h1 = slurp(dir / "h1.txt"), h2 = slurp(dir / "h2.txt");
    ASSERT_NE(std::string::npos, h1.find("\n139 "));
    // The state was taken at frame 138, so the loading run begins its hash lines at 139. Equal
    // lines from there on mean that side B went in at the same frame as in the first run.
    EXPECT_EQ(h1.substr(h1.find("\n139 ") + 1), h2);
    EXPECT_EQ(0u, dump_line(slurp(dir / "mem.txt"), "wram 0000:").find("wram 0000: 00 DE B0 61")) << r.out;
    const HleExit e = hle_exit(r.out);
    // One swap is reported: the pending one was finished and not started a second time.
    EXPECT_EQ(1u, e.swaps) << r.out;
}

TEST(DiskHle, AProgramReadingTheDiskItselfGetsADiskBumpThenTheNextSide)
{
    TempDir dir;
    ProgramResult r =
        run_program(fds_exe, {disk_self, "--headless", "--frames", "900", "--mem-frame", "899", "--mem-out",
                              dir / "mem.txt", "--ring-out", dir / "ring.txt", "--fds-hle", "auto-swap"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, dump_line(slurp(dir / "mem.txt"), "wram 0000:").find("wram 0000: 00 DE B0 61")) << r.out;
    const HleExit e = hle_exit(r.out);
    // Such a program makes no request that names the side it wants, so the waiting drive is first
    // given the same side again, and the next side once that did not help.
    EXPECT_EQ(1u, e.bumps) << r.out;
    EXPECT_EQ(1u, e.swaps) << r.out;
    // The two waits: side 0 back first, then side 1.
    const std::string ring = slurp(dir / "ring.txt");
    // The ring keeps the drive's inserts in the order they happened, which the counts in the exit
    // line cannot show.
    const size_t first = ring.find("insert side=0");
    const size_t second = ring.find("insert side=1");
    EXPECT_NE(std::string::npos, first) << ring.substr(0, 4000);
    EXPECT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
}

TEST(DiskHle, OneSideImageRefusesAutoSwap)
{
    // A refused auto-swap does not end the run: the exit code is 0 and the setting is reported as
    // off, with the reason.
    ProgramResult r = run_program(fds_exe, {disk1, "--headless", "--frames", "10", "--fds-hle", "auto-swap"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("fds hle: auto-swap REFUSED (cli): the image has one side, fast-load off (default)\n"))
        << r.out;
    EXPECT_EQ("HLE OFF (NO SWAP)", hle_exit(r.out).line) << r.out;
    // Nothing set: no resolution line, and the exit line still reports.
    r = run_program(fds_exe, {disk1, "--headless", "--frames", "10"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("fds hle: auto-swap")) << r.out;
    EXPECT_EQ("HLE OFF", hle_exit(r.out).line) << r.out;
}

TEST(DiskHle, FastLoadChangesOnlyThePacing)
{
    TempDir dir;
    std::string hashes[2];
    // The word is both the option's value and the start of the file names, which keeps the two
    // runs' files apart.
    const char *words[2] = {"fast-load", "off"};
    for (int m = 0; m < 2; m++) {
        const std::string p = dir / words[m];
        ProgramResult r = run_program(fds_exe, {disk1, "--headless", "--frames", "240", "--hash-out", p + "hash.txt",
                                                "--ring-out", p + "ring.txt", "--fds-hle", words[m]});
        ASSERT_EQ(0, r.code) << r.err;
        hashes[m] = slurp(p + "hash.txt");
        const HleExit e = hle_exit(r.out);
        EXPECT_EQ(m == 0 ? "HLE FAST" : "HLE OFF", e.line) << r.out;
        // The boot and the program's loads are spans either way.
        EXPECT_GE(e.spans, 1u) << r.out;
        EXPECT_GT(e.load_frames, 0) << r.out;
        const std::string ring = slurp(p + "ring.txt");
        EXPECT_NE(std::string::npos, ring.find("fds.span")) << r.out;
        // Load spans are recorded in both runs, but the mark at the end of a line may appear with
        // fast-load alone.
        EXPECT_EQ(m == 0, ring.find(" fast\n") != std::string::npos);
    }
    EXPECT_EQ(240u, (unsigned)std::count(hashes[0].begin(), hashes[0].end(), '\n'));
    // Fast-load may change how quickly the frames pass but not what is in them, so the hashes are
    // the same with it and without it.
    EXPECT_EQ(hashes[0], hashes[1]);
    // A paced run says so; its load frames are not paced.
    ProgramResult r = run_program(fds_exe, {disk1, "--headless", "--frames", "30", "--realtime", "--fds-hle", "all"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(" s (paced); run ")) << r.out;
}

TEST(DiskHle, UnknownWordsEndTheRun)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char *err;
    };
    // The message quotes the list from the unknown word to its end: "warp all" is quoted whole,
    // while from "all,x" just the x is left.
    const Case cases[] = {
        {{},
         {"KORVANE_FDS_HLE=warp all"},
         "KORVANE_FDS_HLE: unknown word at 'warp all' (auto-swap, fast-load, all, off)\n"},
        // The environment's list is read before the command line's.
        {{"--fds-hle", "turbo"},
         {"KORVANE_FDS_HLE=all,x"},
         "KORVANE_FDS_HLE: unknown word at 'x' (auto-swap, fast-load, all, off)\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {disk2, "--headless", "--frames", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult r = run_program(fds_exe, args, "", c.env);
        EXPECT_EQ(2, r.code) << r.out;
        EXPECT_EQ(c.err, r.err);
    }
    // The environment's layer lies under the command line's.
    ProgramResult r = run_program(fds_exe, {disk2, "--headless", "--frames", "5", "--fds-hle", "no-fast-load"}, "",
                                  {"KORVANE_FDS_HLE=all"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("fds hle: auto-swap on (env), fast-load off (cli)\n")) << r.out;
}

} // namespace
