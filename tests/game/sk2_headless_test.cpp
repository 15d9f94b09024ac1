// The module in a headless run of the sprite fixture: option refusals and
// the usage text, the sprite-memory and PPU logs against goldens, and a
// program built without the module.
#include <gtest/gtest.h>

#include <string>

#include "../runner/run_program.h"
#include "sk2_module.h"

namespace
{

// Passed as the positional argument of every run that gets as far as loading a program; the folder
// comes from the build through CYC_FIXTURE_DIR.
const std::string IMAGE = std::string(CYC_FIXTURE_DIR) + "/ppu_sprites.nes";

TEST(Sk2Headless, RefusedOptionStopsTheStart)
{
    // Each err is the complete error output, compared with ==, so one extra line fails the case.
    // The last row passes a value that is present but empty, which is why its message ends in a
    // space before the newline.
    const struct {
        const char *option, *value, *err;
    } cases[] = {
        {"--present-rate", "1001", "--present-rate: invalid value 1001\n"},
        {"--emu-thread", "2", "--emu-thread: invalid value 2\n"},
        {"--overscan", "8,8,8", "--overscan: invalid value 8,8,8\n"},
        {"--present-rate", "", "--present-rate: invalid value \n"},
    };
    for (const auto &c : cases) {
        // The frame limit keeps the run short should an option be accepted by mistake; the exit
        // code check then reports it.
        const ProgramResult r = run_program(CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "2", c.option, c.value});
        EXPECT_EQ(2, r.code) << c.option << " " << c.value;
        EXPECT_EQ(c.err, r.err);
    }
    // Here the option is the last argument, so nothing follows it to be taken as its value, and
    // the message differs from the one for an empty value.
    const ProgramResult r = run_program(CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "2", "--present-rate"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("--present-rate needs a value\n", r.err);
}

TEST(Sk2Headless, UsageListsTheFourteenOptions)
{
    const ProgramResult r = run_program(CYC_GAME_SPRITES_EXE, {});
    EXPECT_EQ(2, r.code);
    const size_t at = r.err.find("       game options:\n");
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string expected = "       game options:\n";
    // Built from the module's own option table, so order, names and help texts must agree with it.
    // The comparison runs from the heading to the end of the output, so nothing may be printed
    // after the list.
    for (const CycGameOption &o : sk2_options)
        expected += std::string("         ") + o.name + " VALUE  " + o.help + "\n";
    EXPECT_EQ(expected, r.err.substr(at));
}

TEST(Sk2Headless, SpriteAndPpuLogsOver120Frames)
{
    TempDir dir;
    const ProgramResult r = run_program(
        CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "120", "--oam-log", dir / "oam.txt", "--ppu-log", dir / "ppu.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string golden = CYC_GAME_GOLDEN_DIR;
    EXPECT_EQ(slurp(golden + "/sprites_oam.txt"), slurp(dir / "oam.txt"));
    EXPECT_EQ(slurp(golden + "/sprites_ppu.txt"), slurp(dir / "ppu.txt"));
}

TEST(Sk2Headless, UnopenableLogPathStopsTheStart)
{
    TempDir dir;
    // The subfolder is never created, so opening the file fails with the system's reason on the
    // first line; the refusal of the option follows on the second.
    const std::string path = dir / "missing/oam.txt";
    const ProgramResult r = run_program(CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "2", "--oam-log", path});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(path + ": No such file or directory\n--oam-log: invalid value " + path + "\n", r.err);
}

// A program without the module: no game options, every slot empty, and the
// run goes on as before.
TEST(Sk2Headless, ProgramWithoutTheModuleCopesWithEmptySlots)
{
    ProgramResult r = run_program(CYC_GAME_SPRITES_BARE_EXE, {});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(std::string::npos, r.err.find("game options")) << r.err;
    // The same option is known to the program with the module, so here it must fail by its name
    // and not by its value.
    r = run_program(CYC_GAME_SPRITES_BARE_EXE, {IMAGE, "--frames", "2", "--present-rate", "120"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("unknown argument: --present-rate\n", r.err);
    TempDir dir;
    const std::string with_hashes = dir / "with.txt", without_hashes = dir / "without.txt";
    // Sound and picture output are requested as well, so those paths also run without a module;
    // only the exit code is checked for them.
    r = run_program(CYC_GAME_SPRITES_BARE_EXE, {IMAGE, "--frames", "30", "--hash-out", without_hashes, "--wav-out",
                                                dir / "a.wav", "--present-out", dir / "p.png"});
    ASSERT_EQ(0, r.code) << r.err;
    r = run_program(CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "30", "--hash-out", with_hashes});
    ASSERT_EQ(0, r.code) << r.err;
    // The module only watches: the machine runs the same with it.
    EXPECT_EQ(slurp(without_hashes), slurp(with_hashes));
}

// 32-bit FNV-1a. The loop variable is unsigned char because a signed one would sign-extend bytes
// from 0x80 up and alter the upper bits of the hash.
uint32_t fnv(const std::string &bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

// --present-out writes the module's picture (crop 8, K 4: 960 x 896), at
// one picture per frame and at 120; the PNG files' hashes against
// golden/present_out.txt. SK2_GOLDEN_OUT=<folder> writes the text and the
// pictures there instead.
TEST(Sk2Headless, PresentOutShowsTheModulePicture)
{
    TempDir dir;
    const char *out = getenv("SK2_GOLDEN_OUT");
    std::string text;
    for (const char *rate : {"0", "120"}) {
        const std::string name = std::string("sprites_present_") + rate + ".png";
        const std::string path = out ? std::string(out) + "/" + name : dir / name;
        const ProgramResult r =
            run_program(CYC_GAME_SPRITES_EXE, {IMAGE, "--frames", "50", "--present-rate", rate, "--present-out", path});
        ASSERT_EQ(0, r.code) << r.err;
        const std::string png = slurp(path);
        // 24 bytes cover the PNG signature (8), the chunk's length and type (8), and the width and
        // height (8), so the reads below stay inside the string.
        ASSERT_GT(png.size(), 24u);
        // The IHDR's width and height.
        const auto word = [&](size_t at) {
            // PNG stores numbers with the high byte first: 00 00 03 C0 gives 3 * 256 + 192 = 960.
            // The casts stop a negative char from spreading its sign over the other bytes.
            return (uint8_t)png[at] << 24 | (uint8_t)png[at + 1] << 16 | (uint8_t)png[at + 2] << 8 |
                   (uint8_t)png[at + 3];
        };
        // Width (256 - 2 * 8) * 4 = 960, height (240 - 2 * 8) * 4 = 896.
        EXPECT_EQ(960, word(16)) << rate;
        EXPECT_EQ(896, word(20)) << rate;
        char line[64];
        // Only the file name goes into the text, not the folder, so the golden lines are the same
        // wherever the pictures are written.
        snprintf(line, sizeof line, "%s %08x\n", name.c_str(), fnv(png));
        text += line;
    }
    const std::string golden = std::string(out ? out : CYC_GAME_GOLDEN_DIR) + "/present_out.txt";
    // When writing goldens the hashes are not compared, but the exit code and size checks above
    // still apply.
    if (out) {
        FILE *f = fopen(golden.c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(text.c_str(), f);
        fclose(f);
    } else {
        EXPECT_EQ(slurp(golden), text);
    }
    // --plain: the engine's own picture.
    const ProgramResult r = run_program(CYC_GAME_SPRITES_EXE,
                                        {IMAGE, "--frames", "50", "--plain", "1", "--present-out", dir / "plain.png"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string png = slurp(dir / "plain.png");
    ASSERT_GT(png.size(), 24u);
    // Bytes 18 and 19 are the low half of the width: 1 * 256 + 0.
    EXPECT_EQ(1, (uint8_t)png[18]); // 256 wide
    EXPECT_EQ(0, (uint8_t)png[19]);
}

} // namespace
