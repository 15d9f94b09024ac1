// Save-state images: a round trip of the demo's machine, and crafted images
// (one field or section damaged) against the loader's rules, each refused
// with its message and the machine left as it was, or loaded.
#include <gtest/gtest.h>

#include <functional>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "state_machine.h"

namespace
{

// The padding spaces are part of a tag: each name is filled up to four characters, so "HW" needs
// two of them and "CPU" one to match what stands in the image.
const uint32_t CPU = cyc_state_tag("CPU "), HW = cyc_state_tag("HW  "), TIME = cyc_state_tag("TIME"),
               REGN = cyc_state_tag("REGN"), ZAPP = cyc_state_tag("ZAPP"), CART = cyc_state_tag("CART"),
               CHRR = cyc_state_tag("CHRR"), PPU = cyc_state_tag("PPU "), PICI = cyc_state_tag("PICI"),
               PICL = cyc_state_tag("PICL"), PICB = cyc_state_tag("PICB"), APU = cyc_state_tag("APU "),
               AOUT = cyc_state_tag("AOUT"), TRAC = cyc_state_tag("TRAC"), HOST = cyc_state_tag("HOST"),
               END = cyc_state_tag("END ");

// The tests compare whole messages, so the text shows which group of rules refused an image.
// Several rules share one text (SECTIONS covers missing sections, wrong sizes and out-of-range
// fields), so a crafted image should break one rule at a time, or the wrong rule may be the one
// that answers.
const char *const NOT_STATE = "not a save state", *const VERSION = "save state of another version",
                  *const PROGRAM = "save state of another program", *const BUILD = "save state of another build",
                  *const TRUNCATED = "truncated save state", *const TRAILING = "trailing bytes after the save state",
                  *const SECTIONS = "save state sections do not match this machine",
                  *const BUDGET = "invalid CPU budget enhancement state", *const ZAPPER = "invalid Zapper state",
                  *const REGION = "save state has incompatible region or invalid clock phase",
                  *const DISK = "save state of a disk program",
                  *const HOSTED = "save state's host section does not match this host";

// Takes one image of a running machine for the whole suite and loads it again before each test, so
// the tests do not depend on what an earlier one left in the global machine. A test takes a copy
// of the image apart, damages the copy and loads the result.
class StateFormat : public ::testing::Test
{
protected:
    // Shared by the tests and not to be changed by them: StateParts::parse copies the bytes, so
    // damage stays in the copy.
    static std::vector<uint8_t> good;
    static void SetUpTestSuite()
    {
        // A failed boot or an empty image ends the setup here. Otherwise the tests would go on to
        // compare against an image that means nothing.
        ASSERT_TRUE(state_demo_boot());
        state_run_frames(40);
        good = state_image();
        ASSERT_FALSE(good.empty());
    }
    void SetUp() override
    {
        ASSERT_EQ("", state_load(good));
    }
};
std::vector<uint8_t> StateFormat::good;

// Saving straight after a load must give back the same bytes, which the refusal checks in
// CraftedImages lean on. The header word at byte 8 is the version, 2 for this machine, and the one
// at byte 28 is the frame number, 40 after the 40 frames run in the suite setup.
TEST_F(StateFormat, ImageReloadsAndSerializesToTheSameBytes)
{
    EXPECT_EQ(good, state_image());
    StateParts parts = StateParts::parse(good);
    EXPECT_EQ(2u, *(const uint32_t *)&parts.header[8]);
    EXPECT_EQ(40u, *(const uint32_t *)&parts.header[28]);
    EXPECT_EQ(40u, cyc_frame_number);
}

// Copies the object's memory as it stands, padding included, so it suits only plain structs such
// as CycZapper, whose section body has the same layout as the struct.
template <typename T> std::vector<uint8_t> bytes_of(const T &value)
{
    return std::vector<uint8_t>((const uint8_t *)&value, (const uint8_t *)&value + sizeof value);
}

// Builds a state that passes the loader's rules when the arguments do, so a case can break a
// single field. The gap is how far the light deadline lies ahead of the clock: 6820 gives a
// deadline of 7820 and is accepted, 6821 is refused. An aim of -1, -1 is accepted too, but -1 for
// x alone is not. Starting from {} keeps the trigger and the words that must be zero at 0.
CycZapper zapper(uint8_t port, int16_t x, int16_t y, uint64_t light_gap)
{
    CycZapper z = {};
    z.light_clock = 1000;
    z.light_deadline = 1000 + light_gap;
    z.x = x;
    z.y = y;
    z.port = port;
    return z;
}

struct Case {
    const char *name;
    std::function<void(StateParts &)> damage;
    const char *expected; // "" loads
};

// Each row damages a fresh copy of the good image and names the message it must bring, or "" where
// the image must still load. Many limits are tested from both sides, so a check that is off by one
// shows up: picture index 511 loads and 512 does not, 262 extra scanlines load and 263 do not,
// tick 11 loads and 12 does not.
TEST_F(StateFormat, CraftedImages)
{
    // Makes a damage that sets one byte, with the offset counted from the start of the section's
    // body. The inner lambda captures by value because it runs long after these parameters are
    // gone. Example: field(HOST, 15, 0x80) sets the top bit of the little-endian 8-byte number at
    // bytes 8 to 15, which makes the frame negative.
    auto field = [](uint32_t tag, size_t offset, uint8_t value) {
        return [=](StateParts &p) { p.poke<uint8_t>(tag, offset, value); };
    };
    // The version decides which sections must or must not be there: TIME is refused in version 1
    // and required in version 2, ZAPP is required in version 3 and refused in version 2, and REGN
    // is refused in version 2. Changing the version alone is therefore enough to make a sound
    // image fail.
    auto version = [](uint32_t v) { return [=](StateParts &p) { p.set_word(8, v); }; };
    const size_t ppu_fine_x = offsetof(CycPpu, fine_x), apu_dmc = offsetof(CycApu, dmc_level);
    // The header rows show its layout: the magic at byte 0, the version at 8, then words for the
    // PRG at 12, the cartridge constant at 16, the layout at 20 and the program name at 24.
    // Offsets into sections count from the body. Picture entries take two bytes, so 2 * 1000 is
    // entry 1000, and offsetof(CycCart, prg_off) + 4 is the second 32-bit page offset.
    const Case cases[] = {
        {"header only", [](StateParts &p) { p.sections.clear(); }, TRUNCATED},
        {"shorter than a header", [](StateParts &p) { p.sections.clear(), p.header.pop_back(); }, NOT_STATE},
        {"wrong magic", [](StateParts &p) { p.header[0] = 'X'; }, NOT_STATE},
        {"version 0", version(0), VERSION},
        {"version 5", version(5), VERSION},
        {"other PRG", [](StateParts &p) { p.header[12] ^= 1; }, PROGRAM},
        {"other cartridge constant", [](StateParts &p) { p.header[16] ^= 1; }, PROGRAM},
        {"other program name", [](StateParts &p) { p.header[24] ^= 1; }, PROGRAM},
        {"other layout", [](StateParts &p) { p.header[20] ^= 1; }, BUILD},
        {"a byte after END", [](StateParts &p) { p.tail = {0}; }, TRAILING},
        {"a body past the end", [](StateParts &p) { p.find(END)->body = {1}, p.tail = {0xFF}; }, TRAILING},
        {"END with a body to the end", [](StateParts &p) { p.find(END)->body = {1, 2, 3}; }, ""},
        {"no END", [](StateParts &p) { p.drop(END); }, TRUNCATED},
        {"unknown tag between sections", [](StateParts &p) { p.insert({cyc_state_tag("XTRA"), {9, 9}}, PPU); }, ""},
        {"255 sections, then END",
         [](StateParts &p) {
             // Stops at 256 sections with END among them, which leaves 255 in front of it, the
             // most that still loads. The padding has an unknown tag and an empty body, so only
             // the number of sections changes.
             while (p.sections.size() < 256)
                 p.insert({cyc_state_tag("PADS"), {}});
         },
         ""},
        {"256 sections before END",
         [](StateParts &p) {
             // One more than the row above: 256 sections now stand before END. The image is
             // refused with the same message as one that has no END at all.
             while (p.sections.size() < 257)
                 p.insert({cyc_state_tag("PADS"), {}});
         },
         TRUNCATED},
        // Required sections, their sizes and the fields the machine indexes with.
        {"no CPU", [](StateParts &p) { p.drop(CPU); }, SECTIONS},
        {"HW one byte short", [](StateParts &p) { p.find(HW)->body.pop_back(); }, SECTIONS},
        {"no CART", [](StateParts &p) { p.drop(CART); }, SECTIONS},
        {"PPU one byte long", [](StateParts &p) { p.find(PPU)->body.push_back(0); }, SECTIONS},
        {"no PICI", [](StateParts &p) { p.drop(PICI); }, SECTIONS},
        {"no PICL", [](StateParts &p) { p.drop(PICL); }, SECTIONS},
        {"no PICB", [](StateParts &p) { p.drop(PICB); }, SECTIONS},
        {"APU short", [](StateParts &p) { p.find(APU)->body.pop_back(); }, SECTIONS},
        {"no TRAC", [](StateParts &p) { p.drop(TRAC); }, SECTIONS},
        {"no AOUT", [](StateParts &p) { p.drop(AOUT); }, SECTIONS},
        {"AOUT of another version", field(AOUT, 0, 7), SECTIONS},
        {"no CHRR", [](StateParts &p) { p.drop(CHRR); }, SECTIONS},
        {"CHRR short", [](StateParts &p) { p.find(CHRR)->body.resize(4096); }, SECTIONS},
        {"CPU carry flag 2", field(CPU, 6, 2), SECTIONS},
        {"CPU reset step 2", field(CPU, 18, 2), SECTIONS},
        {"CPU halted 255", field(CPU, 17, 255), SECTIONS},
        {"PPU fine X 8", field(PPU, ppu_fine_x, 8), SECTIONS},
        {"PPU secondary OAM address 32", field(PPU, offsetof(CycPpu, oam2_addr), 32), SECTIONS},
        {"PPU capture index 32", field(PPU, offsetof(CycPpu, oamc_index), 32), SECTIONS},
        {"PPU evaluation step 4", field(PPU, offsetof(CycPpu, eval_tick), 4), SECTIONS},
        {"PPU emphasis 8", field(PPU, offsetof(CycPpu, emphasis), 8), SECTIONS},
        {"PPU pipeline colour 64", field(PPU, offsetof(CycPpu, color) + 3, 64), SECTIONS},
        {"PPU palette byte 64", field(PPU, offsetof(CycPpu, palette) + 31, 64), SECTIONS},
        {"PPU pattern table 2", field(PPU, offsetof(CycPpu, bg_table), 2), SECTIONS},
        {"picture index 512", [](StateParts &p) { p.poke<uint16_t>(PICI, 2 * 1000, 512); }, SECTIONS},
        {"picture index 511", [](StateParts &p) { p.poke<uint16_t>(PICI, 2 * 1000, 511); }, ""},
        {"APU duty step 8", field(APU, offsetof(CycApu, pulse1) + offsetof(CycApuPulse, step), 8), SECTIONS},
        {"APU envelope 16", field(APU, offsetof(CycApu, pulse2) + offsetof(CycApuPulse, env_decay), 16), SECTIONS},
        {"APU triangle step 32", field(APU, offsetof(CycApu, tri_step), 32), SECTIONS},
        {"APU triangle output 16", field(APU, offsetof(CycApu, tri_output), 16), SECTIONS},
        {"APU noise envelope 16", field(APU, offsetof(CycApu, noise_env_decay), 16), SECTIONS},
        {"APU DMC level 128", field(APU, apu_dmc, 128), SECTIONS},
        {"APU DMC bits 9", field(APU, offsetof(CycApu, dmc_bits), 9), SECTIONS},
        {"CART of another mapper", [](StateParts &p) { p.poke<uint16_t>(CART, offsetof(CycCart, mapper), 4); },
         SECTIONS},
        {"CART page past the PRG",
         [](StateParts &p) { p.poke<int32_t>(CART, offsetof(CycCart, prg_off) + 4, 64 * 4096); }, SECTIONS},
        // Extra scanlines.
        {"version 1 with TIME", version(1), BUDGET},
        {"version 1 without TIME", [](StateParts &p) { p.set_word(8, 1), p.drop(TIME); }, ""},
        {"version 2 without TIME", [](StateParts &p) { p.drop(TIME); }, BUDGET},
        {"TIME of 7 bytes", [](StateParts &p) { p.find(TIME)->body.pop_back(); }, BUDGET},
        {"263 extra scanlines", [](StateParts &p) { p.poke<uint16_t>(TIME, 0, 263); }, BUDGET},
        {"262 extra scanlines", [](StateParts &p) { p.poke<uint16_t>(TIME, 0, 262); }, ""},
        {"extra line 263", [](StateParts &p) { p.poke<uint16_t>(TIME, 2, 263), p.poke<uint8_t>(TIME, 4, 1); },
         BUDGET},
        {"extra line without active", [](StateParts &p) { p.poke<uint16_t>(TIME, 2, 5); }, BUDGET},
        {"active without extra line", field(TIME, 4, 1), BUDGET},
        {"active 2", [](StateParts &p) { p.poke<uint16_t>(TIME, 2, 5), p.poke<uint8_t>(TIME, 4, 2); }, BUDGET},
        {"TIME byte 5", field(TIME, 5, 1), BUDGET},
        {"TIME byte 7", field(TIME, 7, 1), BUDGET},
        // Zapper.
        {"version 3 without ZAPP", version(3), ZAPPER},
        {"version 2 with ZAPP", [](StateParts &p) { p.insert({ZAPP, bytes_of(zapper(1, 10, 20, 6820))}, CART); },
         ZAPPER},
        {"version 3 with ZAPP",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(2, -1, -1, 6820))}, CART); }, ""},
        {"ZAPP port 3",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(3, 10, 20, 0))}, CART); }, ZAPPER},
        {"ZAPP port 0",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(0, 10, 20, 0))}, CART); }, ZAPPER},
        {"ZAPP aim x 256",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(1, 256, 20, 0))}, CART); }, ZAPPER},
        {"ZAPP aim y 240",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(1, 10, 240, 0))}, CART); }, ZAPPER},
        {"ZAPP half off screen",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(1, -1, 20, 0))}, CART); }, ZAPPER},
        {"ZAPP light 6821 dots ahead",
         [](StateParts &p) { p.set_word(8, 3), p.insert({ZAPP, bytes_of(zapper(1, 10, 20, 6821))}, CART); },
         ZAPPER},
        {"ZAPP trigger 2",
         [](StateParts &p) {
             CycZapper z = zapper(1, 10, 20, 0);
             z.trigger = 2;
             // The version has to become 3 as well. In a version 2 image the mere presence of ZAPP
             // brings the same message, and the row would pass without the trigger ever being
             // looked at.
             p.set_word(8, 3), p.insert({ZAPP, bytes_of(z)}, CART);
         },
         ZAPPER},
        {"ZAPP last word",
         [](StateParts &p) {
             CycZapper z = zapper(1, 10, 20, 0);
             // Breaks the rule that the words in this array are zero. The other fields stay valid,
             // so nothing else in the section can be the reason for the refusal.
             z.zero[1] = 1;
             p.set_word(8, 3), p.insert({ZAPP, bytes_of(z)}, CART);
         },
         ZAPPER},
        // Region and clock phase of an NTSC machine.
        {"version 4 on NTSC",
         [](StateParts &p) { p.set_word(8, 4), p.insert({REGN, {1, 0, 0, 0, 0, 0, 0, 0}}, CART); }, REGION},
        {"version 2 with REGN", [](StateParts &p) { p.insert({REGN, {0, 0, 0, 0, 0, 0, 0, 0}}, CART); }, REGION},
        {"NTSC tick 12", field(HW, 0, 12), REGION},
        {"NTSC tick 11", field(HW, 0, 11), ""},
        {"alignment 4", field(HW, 1, 4), REGION},
        {"NTSC scanline 262", [](StateParts &p) { p.poke<uint16_t>(PPU, 0, 262); }, REGION},
        {"dot 341", [](StateParts &p) { p.poke<uint16_t>(PPU, 2, 341); }, REGION},
        // Disk sections and the host section.
        {"FDSM in a cartridge run", [](StateParts &p) { p.insert({cyc_state_tag("FDSM"), {0}}, HOST); }, DISK},
        {"FDSH in a cartridge run",
         [](StateParts &p) { p.insert({cyc_state_tag("FDSH"), std::vector<uint8_t>(80)}, HOST); }, DISK},
        {"no HOST", [](StateParts &p) { p.drop(HOST); }, HOSTED},
        {"HOST version 2", field(HOST, 0, 2), HOSTED},
        {"HOST of 39 bytes", [](StateParts &p) { p.find(HOST)->body.pop_back(); }, HOSTED},
        {"HOST frame negative", field(HOST, 15, 0x80), HOSTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each row, so damage does not add up from one row to the next.
        StateParts parts = StateParts::parse(good);
        c.damage(parts);
        const std::vector<uint8_t> image = parts.build();
        EXPECT_EQ(c.expected, state_load(image));
        // Only a refused image must leave the machine as it was; one that loads may differ from
        // the good image, as with tick 11. The comparison holds because the machine stood at the
        // good image before the damaged one was tried.
        if (*c.expected) {
            EXPECT_EQ(good, state_image()) << "a refused image changed the machine";
        }
        // Puts the machine back for the next row. This is an ASSERT because, if it failed, the
        // rows after it would be judged against the wrong state.
        ASSERT_EQ("", state_load(good));
    }
}

// Two rules in one image: of two sections with the same tag the first is used, and a version 1
// image, which has no TIME section, loads with no extra scanlines.
TEST_F(StateFormat, FirstOfTwoSectionsCountsAndVersionOneLoadsWithoutExtraLines)
{
    StateParts parts = StateParts::parse(good);
    const uint16_t pc = parts.peek<uint16_t>(CPU, 0);
    StateSection second = *parts.find(CPU);
    // Sets the copy's program counter, the first two bytes of the body, to 0x1234, low byte first.
    // Had the loader taken the later section, the check on cyc_cpu.pc below would see that value.
    memcpy(second.body.data(), "\x34\x12", 2);
    // Going in just before END puts the copy after the original CPU section, and still in front of
    // the point where the sections stop.
    parts.insert(second, END);
    parts.set_word(8, 1);
    parts.poke<uint16_t>(TIME, 0, 7);
    parts.drop(TIME);
    ASSERT_EQ("", state_load(parts.build()));
    EXPECT_EQ(pc, cyc_cpu.pc);
    EXPECT_EQ(0u, cyc_machine_extra_scanlines());
}

// The rule works in both directions: without an installed pair an image with a HOST section is
// refused, and with a pair an image lacking that section is refused.
TEST_F(StateFormat, HostSectionMustMatchTheInstalledPair)
{
    cyc_state_set_host_section(nullptr);
    EXPECT_EQ(HOSTED, state_load(good));
    StateParts parts = StateParts::parse(good);
    parts.drop(HOST);
    const std::vector<uint8_t> hostless = parts.build();
    EXPECT_EQ("", state_load(hostless));
    // With no pair installed, saving writes no HOST section either, so the image equals the one
    // the section was dropped from.
    EXPECT_EQ(hostless, state_image());
    const CycStateHostSection host = {cyc_disk_host_state_save, cyc_disk_host_state_load};
    // Installs the same pair as state_demo_boot. Without it the next test's SetUp could not load
    // the good image. The checks above are EXPECTs, so this line is reached even when one of them
    // fails.
    cyc_state_set_host_section(&host);
    EXPECT_EQ(HOSTED, state_load(hostless));
}

TEST_F(StateFormat, LoadCountsLoadsAndLogsEveryOutcome)
{
    // Both counters run on across tests, and SetUp itself has just done a load, so the test
    // compares against their values here and not against fixed numbers.
    const uint32_t before = cyc_state_load_count;
    const uint64_t events = cyc_event_ring_kind_total(CYC_EV_STATE);
    ASSERT_EQ("", state_load(good));
    // 20 bytes are less than the 32-byte header. This refused load adds an event but does not
    // raise the load count, hence + 1 and + 2 below.
    EXPECT_EQ(NOT_STATE, state_load(std::vector<uint8_t>(good.begin(), good.begin() + 20)));
    EXPECT_EQ(before + 1, cyc_state_load_count);
    EXPECT_EQ(events + 2, cyc_event_ring_kind_total(CYC_EV_STATE));
}

// Does not use the StateFormat fixture, since that one loads an NTSC image. A PAL machine saves
// version 4 with a REGN section, and the limits move with the region: ticks go up to 15 and not
// 11, scanlines up to 311 and not 261.
TEST(StatePal, RegionAndClockPhaseOfAPalMachine)
{
    ASSERT_TRUE(state_demo_boot(1));
    state_run_frames(12);
    const std::vector<uint8_t> pal = state_image();
    StateParts parts = StateParts::parse(pal);
    EXPECT_EQ(4u, *(const uint32_t *)&parts.header[8]);
    ASSERT_NE(nullptr, parts.find(REGN));
    // In REGN, byte 0 is the PAL flag, byte 1 the clock phase from 0 to 4, and byte 7 must be 0.
    // Lowering the version to 2 and dropping REGN together is refused as well, because the image
    // then no longer fits a PAL machine.
    struct {
        const char *name;
        std::function<void(StateParts &)> damage;
        const char *expected;
    } cases[] = {
        {"as saved", [](StateParts &) {}, ""},
        {"version 2 without REGN", [](StateParts &p) { p.set_word(8, 2), p.drop(REGN); }, REGION},
        {"version 4 without REGN", [](StateParts &p) { p.drop(REGN); }, REGION},
        {"NTSC flag in REGN", [](StateParts &p) { p.poke<uint8_t>(REGN, 0, 0); }, REGION},
        {"PAL phase 5", [](StateParts &p) { p.poke<uint8_t>(REGN, 1, 5); }, REGION},
        {"PAL phase 4", [](StateParts &p) { p.poke<uint8_t>(REGN, 1, 4); }, ""},
        {"REGN byte 7", [](StateParts &p) { p.poke<uint8_t>(REGN, 7, 1); }, REGION},
        {"PAL tick 16", [](StateParts &p) { p.poke<uint8_t>(HW, 0, 16); }, REGION},
        {"PAL tick 15", [](StateParts &p) { p.poke<uint8_t>(HW, 0, 15); }, ""},
        {"PAL scanline 312", [](StateParts &p) { p.poke<uint16_t>(PPU, 0, 312); }, REGION},
        {"PAL scanline 311", [](StateParts &p) { p.poke<uint16_t>(PPU, 0, 311); }, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        StateParts damaged = StateParts::parse(pal);
        c.damage(damaged);
        EXPECT_EQ(c.expected, state_load(damaged.build()));
        ASSERT_EQ("", state_load(pal));
    }
    // The machine is global, so it is booted as NTSC again for the tests that run after this one.
    ASSERT_TRUE(state_demo_boot(0));
}

} // namespace
