// The build's identity of its ROM: the cartridge-metadata hash variants the
// runner accepts, and the generator's unit from a ROM and its game.toml.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "build_constants.h"
#include "cyc_hash.h"
#include "run_program.h"
#include "temp_dir.h"

namespace
{

// The disk-build test below hashes with this table and expects the generator's
// cyc_native_cart_hash to agree, so these values have to equal the ones the generator hashes with.
// Changing one here alone breaks that comparison.
const uint32_t mix[CYC_HEADER_HASH_MIXES] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu,
                                             0x165667B1u, 0xD3A2646Du, 0xFD7046C5u, 0xB55A4F09u};

// The base record for the hash cases. The empty initialiser zeroes every field not set here, so
// nes2, timing and vertical start at 0 and each case differs from this record only in what it
// changes.
CycCartHeader mmc1_record()
{
    CycCartHeader h = {};
    h.prg_size = 262144;
    h.chr_ram_size = 8192;
    h.prg_nvram_size = 8192;
    h.mapper = 1;
    h.battery = 1;
    h.data_offset = 16;
    return h;
}

// Takes the record by value, so the caller's copy stays in its iNES form and one base serves both
// sides of a case.
CycCartHeader nes2(CycCartHeader h, uint8_t timing)
{
    h.nes2 = 1;
    h.timing = timing;
    return h;
}

// The timing check and the hash check are separate verdicts, and a case states both. A PAL image
// in an NTSC run has the right identity (matches 1) but the wrong timing (timing_ok 0). An iNES
// image of an NES 2.0 NTSC build, run as PAL, is the reverse.
TEST(HeaderHash, AcceptedVariantsOfTheBuildsRecord)
{
    const CycCartHeader ines = mmc1_record();
    CycCartHeader other_battery = ines;
    other_battery.battery = 0;
    CycCartHeader other_mirroring = ines;
    other_mirroring.vertical = 1;
    CycCartHeader other_size = ines;
    other_size.prg_nvram_size = 32768;
    // For mapper 1 the iNES and NES 2.0 records are accepted for each other. Mapper 71 is the
    // exception the last two cases pin: only the same form matches.
    CycCartHeader mapper71 = ines;
    mapper71.mapper = 71;

    struct Case {
        const char *what;
        CycCartHeader build;
        CycCartHeader image;
        // 1 for a PAL run, 0 for an NTSC run. It goes to both checks, since it decides which
        // timing is allowed and which hash variants count.
        int pal;
        int timing_ok;
        int matches;
    } cases[] = {
        {"same iNES record", ines, ines, 0, 1, 1},
        {"NES 2.0 NTSC image of an iNES build", ines, nes2(ines, 0), 0, 1, 1},
        {"NES 2.0 multi-region image", ines, nes2(ines, 2), 0, 1, 1},
        {"NES 2.0 PAL image, NTSC run", ines, nes2(ines, 1), 0, 0, 1},
        {"NES 2.0 PAL image, PAL run", ines, nes2(ines, 1), 1, 1, 1},
        {"NES 2.0 NTSC image, PAL run", ines, nes2(ines, 0), 1, 0, 1},
        {"iNES image of a NES 2.0 NTSC build", nes2(ines, 0), ines, 0, 1, 1},
        {"iNES image of a NES 2.0 NTSC build, PAL run", nes2(ines, 0), ines, 1, 1, 0},
        {"Dendy image", nes2(ines, 3), nes2(ines, 3), 0, 0, 0},
        {"battery flag differs", ines, other_battery, 0, 1, 0},
        {"mirroring differs", ines, other_mirroring, 0, 1, 0},
        {"work-RAM size differs", ines, other_size, 0, 1, 0},
        {"mapper 71 keeps its own NES 2.0 form", mapper71, nes2(mapper71, 0), 0, 1, 0},
        {"mapper 71 same form", mapper71, mapper71, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The build's hash depends on its record and the multipliers alone. The region of the run
        // enters only on the image's side, in the two calls below.
        const uint32_t expected = cyc_header_hash_of_build(&c.build, mix);
        EXPECT_EQ(c.timing_ok, cyc_header_timing_ok(&c.image, c.pal));
        EXPECT_EQ(c.matches, cyc_header_hash_matches(&c.image, c.pal, expected, mix));
    }
}

TEST(HeaderHash, MultipliersBelongToTheBuild)
{
    const CycCartHeader h = mmc1_record();
    uint32_t other[CYC_HEADER_HASH_MIXES];
    memcpy(other, mix, sizeof other);
    // Adding 2 keeps the multiplier odd, 0x27D4EB2F becoming 0x27D4EB31, so one small change in
    // one of the eight has to show in the hash.
    other[3] += 2;
    EXPECT_NE(cyc_header_hash_of_build(&h, mix), cyc_header_hash_of_build(&h, other));
}

const std::string rom = std::string(CYC_FIXTURE_DIR) + "/ppu_scroll.nes";

TEST(GameGenerator, WritesTheBuildConstantsFromGameToml)
{
    TempDir dir;
    // One file covers the syntax the generator has to read: comments, escaped quotes, a
    // single-quoted string, an unknown key that is not refused, and addresses in hex and decimal.
    // The second hook gives only an address, 32768, so its row is expected as 0x8000 with a null
    // name and zeros for the rest.
    spit(dir / "game.toml", "# metadata\n[game]\nname = \"scroll\"\ntitle = \"Scroll \\\"Demo\\\"\"\n"
                            "cycle_capture_file = 'capture.txt'\ncycle_seed_file = \"seed.txt\"  # seeds\n"
                            "default_console = \"famicom\"\nunknown_key = 3\n\n"
                            "[fds]\nbios = \"disksys.rom\"\nhle = \"auto-swap,fast-load\"\n\n"
                            "[[mod_function_hook]]\nname = \"fast_text\"\naddress = 0xC123\nsignature_length = 4\n"
                            "signature = 0xDEADBEEF\n\n[[mod_function_hook]]\naddress = 32768\n");
    ProgramResult r = run_program(CYC_GAMEGEN_EXE, {"--rom", rom, "--toml", dir / "game.toml", "--out", dir / "g.cpp"});
    // Stops here on failure, because without a written unit the searches below would only add
    // noise to the error text.
    ASSERT_EQ(0, r.code) << r.err;
    const std::string unit = slurp(dir / "g.cpp");
    // Each text ends in its line break, so a longer value or trailing characters would not match.
    // The order of the lines in the unit is not checked.
    for (const char *line : {
             "const uint8_t cyc_native_default_console = 2;\n",
             "const char *const cyc_build_program_name = \"scroll\";\n",
             "const char *const cyc_build_window_title = \"Scroll \\\"Demo\\\"\";\n",
             "const char *const cyc_build_fds_bios = \"disksys.rom\";\n",
             "const char *const cyc_build_fds_hle_words = \"auto-swap,fast-load\";\n",
             "const char *const cyc_build_capture_file = \"capture.txt\";\n",
             "const char *const cyc_build_seed_file = \"seed.txt\";\n",
             "    {\"fast_text\", 0xC123, 4, 0xDEADBEEFu},\n",
             "    {nullptr, 0x8000, 0, 0x00000000u},\n",
             "const uint32_t cyc_hook_site_count = 2;\n",
         })
        EXPECT_NE(std::string::npos, unit.find(line)) << line;

    // Without game.toml: the defaults, and the same identity.
    ProgramResult plain = run_program(CYC_GAMEGEN_EXE, {"--rom", rom, "--out", dir / "p.cpp"});
    ASSERT_EQ(0, plain.code) << plain.err;
    const std::string p = slurp(dir / "p.cpp");
    EXPECT_NE(std::string::npos, p.find("const char *const cyc_build_program_name = \"game\";\n"));
    EXPECT_NE(std::string::npos, p.find("const char *const cyc_build_window_title = nullptr;\n"));
    EXPECT_NE(std::string::npos, p.find("const uint32_t cyc_hook_site_count = 0;\n"));
    // Cuts 80 characters from the start of the ROM hash's declaration, enough for that whole
    // 50-character line. If the declaration were absent, substr would throw, so two units that
    // both lack it cannot compare as equal.
    auto identity = [](const std::string &u) { return u.substr(u.find("const uint32_t cyc_native_prg_hash"), 80); };
    EXPECT_EQ(identity(unit), identity(p));

    // The longest hook name goes into the unit whole.
    const std::string name(255, 'h');
    spit(dir / "long.toml", "[[mod_function_hook]]\nname = \"" + name + "\"\naddress = 0x8000\n");
    ProgramResult lng =
        run_program(CYC_GAMEGEN_EXE, {"--rom", rom, "--toml", dir / "long.toml", "--out", dir / "l.cpp"});
    ASSERT_EQ(0, lng.code) << lng.err;
    EXPECT_NE(std::string::npos, slurp(dir / "l.cpp").find("    {\"" + name + "\", 0x8000, 0, 0x00000000u},\n"));
}

// An image whose name holds a line break: the generated units name it in
// their comments and stay code that compiles (the break shows as '?').
TEST(GameGenerator, ImageNamesStayInsideTheUnitsComments)
{
    TempDir dir;
    const std::string odd = dir / "a\nb.nes";
    spit(odd, slurp(rom));
    ProgramResult gen = run_program(CYC_GAMEGEN_EXE, {"--rom", odd, "--out", dir / "g.cpp"});
    ASSERT_EQ(0, gen.code) << gen.err;
    ASSERT_EQ(0, mkdir((dir / "native").c_str(), 0755));
    ProgramResult nat = run_program(CYC_NATIVEGEN_EXE, {odd, dir / "native"});
    ASSERT_EQ(0, nat.code) << nat.err;
    for (const std::string &unit :
         {dir / "g.cpp", dir / "native/native_tables.cpp", dir / "native/native_page_00.cpp"}) {
        SCOPED_TRACE(unit);
        const std::string text = slurp(unit);
        // If the unit had no line break at all, find gives npos and the whole text counts as the
        // first line.
        const std::string first = text.substr(0, text.find('\n'));
        EXPECT_NE(std::string::npos, first.find("a?b.nes")) << first;
        // A raw break in the name would end the line comment and leave "b.nes" at the start of the
        // next line, outside it.
        EXPECT_EQ(std::string::npos, text.find("\nb.nes"));
    }
}

TEST(GameGenerator, RefusesBrokenInputs)
{
    TempDir dir;
    struct Case {
        std::string toml; // empty: no --toml
        std::string rom;
        // A part of the expected error output. In the cases, `/` binds tighter than `+`, so dir /
        // "none.nes: no such file" joins folder and text first and yields the full path followed
        // by the reason.
        std::string message;
    } cases[] = {
        {"[game]\nname = \"x\n", rom, "game.toml: line 2: cannot read the value of name"},
        {"[[mod_function_hook]]\nname = \"a\"\n", rom, "[[mod_function_hook]] 1 has no address"},
        {"[[mod_function_hook]]\naddress = 0x10000\n", rom, "line 2: bad [[mod_function_hook]] key address"},
        {"[[hooks]]\n", rom, "line 1: unknown table array [hooks]"},
        {"[game]\ndefault_console = \"pc\"\n", rom, "default_console: nes, famicom or default"},
        {"", dir / "none.nes", "cyc-gamegen: " + dir / "none.nes: no such file"},
        {"", dir.path, "cyc-gamegen: " + dir.path + ": a folder"},
        {"[[mod_function_hook]]\naddress = 0x8000\nname = \"" + std::string(256, 'n') + "\"\n", rom,
         "game.toml: line 3: name: 256 characters, at most 255"},
        {"[fds]\nbios_crc = 0x100000000\n", rom, "line 2: bios_crc: a number 0..0xFFFFFFFF"},
        {"[fds]\nbios_crc = 99999999999999999999\n", rom, "line 2: cannot read the value of bios_crc"},
    };
    // Two number cases fail at different stages. 0x100000000 can be read but is one past the
    // 32-bit range, so the range message appears. The twenty nines exceed even 64 bits, so the
    // value cannot be read at all.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"--rom", c.rom, "--out", dir / "g.cpp"};
        if (!c.toml.empty()) {
            spit(dir / "game.toml", c.toml);
            args.insert(args.end(), {"--toml", dir / "game.toml"});
        }
        ProgramResult r = run_program(CYC_GAMEGEN_EXE, args);
        EXPECT_EQ(2, r.code);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // A refusal leaves no output file. All cases share one folder, so a unit written by one
        // case would also fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(dir / "g.cpp"));
    }
}

// A disk build: the BIOS that game.toml names (relative to its folder) in
// place of a ROM. The identity is the RAM Adapter record and the BIOS bytes;
// the build fixes the BIOS's CRC-32 and keeps its whole path.
TEST(GameGenerator, DiskBuildFromTheBiosGameTomlNames)
{
    TempDir dir;
    const std::string bios = slurp(std::string(CYC_FIXTURE_DIR) + "/fds_bios.nes");
    // The generator takes a disk BIOS of exactly this size, so a fixture of another length would
    // fail later with a less direct message.
    ASSERT_EQ(8192u, bios.size());
    ASSERT_EQ(0, mkdir((dir / "bios").c_str(), 0755));
    spit(dir / "bios/standin.rom", bios);
    spit(dir / "game.toml", "[fds]\nbios = \"bios/standin.rom\"\n");
    ProgramResult r = run_program(CYC_GAMEGEN_EXE, {"--fds", "--toml", dir / "game.toml", "--out", dir / "g.cpp"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string unit = slurp(dir / "g.cpp");

    // The expected program hash is computed here on its own, as 32-bit FNV-1a over the BIOS bytes:
    // XOR the byte in first, then multiply. Swapping the two steps gives a different hash.
    uint32_t prg = 2166136261u;
    for (unsigned char b : bios) {
        prg ^= b;
        // The product wraps modulo 2^32, which the hash relies on.
        prg *= 16777619u;
    }
    // Left unset because the next call fills it in.
    CycCartHeader adapter;
    cyc_runner_ram_adapter_header(&adapter);
    EXPECT_EQ(8192u, adapter.prg_size);
    EXPECT_EQ(20u, adapter.mapper);
    // The longest of the three lines is 54 characters, so 96 bytes leave room for the terminator.
    char lines[3][96];
    snprintf(lines[0], sizeof lines[0], "const uint32_t cyc_native_prg_hash = 0x%08Xu;\n", prg);
    snprintf(lines[1], sizeof lines[1], "const uint32_t cyc_native_cart_hash = 0x%08Xu;\n",
             cyc_header_hash_of_build(&adapter, mix));
    // The CRC starts from 0 and covers the whole BIOS in one call.
    snprintf(lines[2], sizeof lines[2], "const uint32_t cyc_native_fds_bios_crc = 0x%08Xu;\n",
             cyc_crc32(0, bios.data(), bios.size()));
    for (const char *line : lines)
        EXPECT_NE(std::string::npos, unit.find(line)) << line << unit;
    // game.toml gives only bios/standin.rom, while the unit must hold the folder as well. Here too
    // the path is joined before the text in front is added.
    EXPECT_NE(std::string::npos, unit.find("const char *const cyc_build_fds_bios = \"" + dir / "bios/standin.rom\";\n"))
        << unit;

    struct Case {
        std::string toml;
        std::string message;
    } cases[] = {
        {"[game]\nname = \"d\"\n", "a disk build needs [fds] bios"},
        {"[fds]\nbios = \"gone.rom\"\n", dir / "gone.rom: no such file"},
        {"[fds]\nbios = \"game.toml\"\n", "an FDS BIOS is 8192 bytes, this file has"},
        {"[fds]\nbios = \"bios/standin.rom\"\nbios_crc = 0x12345678\n", "[fds] bios_crc is 12345678, but "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case replaces the good game.toml. The third one names game.toml itself as the BIOS:
        // that file exists, so the refusal has to come from its size.
        spit(dir / "game.toml", c.toml);
        ProgramResult bad =
            run_program(CYC_GAMEGEN_EXE, {"--fds", "--toml", dir / "game.toml", "--out", dir / "bad.cpp"});
        EXPECT_EQ(2, bad.code);
        EXPECT_NE(std::string::npos, bad.err.find(c.message)) << bad.err;
        // The refused runs write to their own name because g.cpp already exists from the good
        // build above.
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.cpp"));
    }
    // --fds takes its BIOS from game.toml only.
    EXPECT_EQ(
        2, run_program(CYC_GAMEGEN_EXE, {"--fds", "--rom", rom, "--toml", dir / "game.toml", "--out", dir / "bad.cpp"})
               .code);
}

} // namespace
