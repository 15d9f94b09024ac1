// "MOD " sections: every registered mod state saved under its name, the 1 MiB
// limit, which section a mod gets back, a refusing check that stops the whole
// load, a refusing loader that does not, and the background layer's round
// trip.
#include <gtest/gtest.h>

#include <string>

#include "cyc_machine.h"
#include "cyc_mods.h"
#include "state_machine.h"

namespace
{

// The trailing space is part of the tag, since section tags are four characters wide.
const uint32_t MOD = cyc_state_tag("MOD ");

// A test mod: saves save_size bytes of save_byte, accepts what check_ok
// says, records what it was handed.
int32_t save_size;
uint8_t save_byte = 0x5A;
int check_ok = 1, load_ok = 1;
std::string checked, loaded;
int checked_calls, loaded_calls;

// Returns save_size even when nothing was written, so a test can report a size above the buffer or
// a negative one. With 0 the mod saves an empty body.
int32_t test_save(uint8_t *buffer, size_t size)
{
    if (save_size > 0 && (size_t)save_size <= size)
        memset(buffer, save_byte, (size_t)save_size);
    return save_size;
}

// A null pointer is recorded as "(none)" and a section without data as "", so a test can tell a
// missing section from an empty one.
int test_check(const uint8_t *data, size_t size)
{
    checked_calls++;
    checked = data ? std::string((const char *)data, size) : "(none)";
    return check_ok;
}

int test_load(const uint8_t *data, size_t size)
{
    loaded_calls++;
    loaded = data ? std::string((const char *)data, size) : "(none)";
    return load_ok;
}

// The name field is 64 bytes, padded with zeros: "m" and "later" give a body of 64 + 5 = 69 bytes.
// A name of 64 characters fills the field and leaves no terminator.
StateSection mod_section(const std::string &name, const std::string &data)
{
    std::string body = name.substr(0, 64);
    body.resize(64, '\0');
    body += data;
    return {MOD, std::vector<uint8_t>(body.begin(), body.end())};
}

class StateMods : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state_demo_boot());
        // Cleared after the boot, so a test's images hold only the states it registers itself.
        cyc_mod_state_registry_clear();
        // These are globals that outlive a test, so each one a test changes is set back here.
        save_size = 3;
        check_ok = load_ok = 1;
        checked_calls = loaded_calls = 0;
    }
    void TearDown() override
    {
        cyc_bg_layer_enable(0);
        cyc_mod_state_registry_clear();
    }
    static void add(const char *name, bool with_check = true)
    {
        // A failed ASSERT here returns from add only; the calling test runs on, already marked as
        // failed.
        ASSERT_TRUE(cyc_mod_state_register(name, test_save, test_load));
        if (with_check) {
            ASSERT_TRUE(cyc_mod_state_attach(name, test_check));
        }
    }
};

TEST_F(StateMods, SavedUnderTheirNamesInRegistryOrder)
{
    add("first");
    // 63 characters is the longest name that still leaves a zero in the 64-byte field, which
    // reading the name as a C string below needs.
    add(std::string(63, 'n').c_str());
    StateParts parts = StateParts::parse(state_image());
    std::vector<std::string> names;
    for (const StateSection &s : parts.sections)
        if (s.tag == MOD) {
            EXPECT_EQ(64u + 3, s.body.size());
            names.push_back((const char *)s.body.data());
        }
    EXPECT_EQ((std::vector<std::string>{"first", std::string(63, 'n')}), names);
    EXPECT_EQ(cyc_state_tag("END "), parts.sections.back().tag);
}

TEST_F(StateMods, OneMebibyteFitsOneByteMoreDoesNot)
{
    add("big");
    // 1024 * 1024 bytes, the last size that is accepted.
    save_size = 1048576;
    const std::vector<uint8_t> image = state_image();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(64u + 1048576, StateParts::parse(image).find(MOD)->body.size());
    // One byte too many and a negative size from the save callback both fail the whole save with
    // the same message, and no buffer is handed out.
    for (int32_t size : {1048577, -1}) {
        save_size = size;
        uint8_t *bytes = nullptr;
        size_t length = 0;
        char error[256] = "";
        EXPECT_FALSE(cyc_state_serialize(&bytes, &length, error, sizeof error));
        EXPECT_EQ(nullptr, bytes);
        EXPECT_STREQ("mod state 'big' does not fit; nothing saved", error);
    }
}

TEST_F(StateMods, WhichSectionAModIsHanded)
{
    add("m");
    add("quiet", false);
    // With no data the mod's own section is just the name field, so being handed it shows as "".
    save_size = 0;
    const StateParts base = StateParts::parse(state_image());
    // Each row edits a copy of the base image. In "the later of two" the mod's own empty section
    // stays and the extra one goes in right before "END ", so the check must see "later" and not
    // "".
    const struct {
        const char *name;
        std::vector<StateSection> extra; // added before "END "
        bool drop_own;
        const char *handed;
    } cases[] = {
        {"its own section", {}, false, ""},
        {"no section", {}, true, "(none)"},
        {"the later of two", {mod_section("m", "later")}, false, "later"},
        {"a section shorter than the name field", {{MOD, {'m', 0, 'x'}}}, true, "(none)"},
        {"another name", {mod_section("mm", "other")}, true, "(none)"},
        {"a name field without a terminator", {mod_section(std::string(64, 'm'), "long")}, true, "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StateParts parts = base;
        if (c.drop_own)
            parts.drop(MOD);
        for (const StateSection &s : c.extra)
            parts.insert(s);
        checked_calls = loaded_calls = 0;
        ASSERT_EQ("", state_load(parts.build()));
        EXPECT_EQ(1, checked_calls);
        EXPECT_EQ(2, loaded_calls); // "quiet" has no check but a loader
        // Only checked is compared: both mods share test_load, so loaded holds whatever the last
        // of the two was given.
        EXPECT_EQ(c.handed, checked);
    }
}

TEST_F(StateMods, RefusingCheckStopsTheLoadRefusingLoaderDoesNot)
{
    add("picky");
    const std::vector<uint8_t> image = state_image();
    // Moves the machine past the image, so that the comparison with later below can show that the
    // refused load changed nothing.
    state_run_frames(2);
    const std::vector<uint8_t> later = state_image();
    check_ok = 0;
    EXPECT_EQ("mod state 'picky' is incompatible; nothing loaded", state_load(image));
    EXPECT_EQ(0, loaded_calls);
    EXPECT_EQ(later, state_image());

    check_ok = 1;
    load_ok = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ("", state_load(image));
    EXPECT_EQ("[cyc state] mod 'picky' did not take its state\n", testing::internal::GetCapturedStderr());
    // The rest of the machine was loaded although the loader refused: a new image equals the first
    // one, not the one taken two frames later.
    EXPECT_EQ(image, state_image());
}

TEST_F(StateMods, BackgroundLayerRoundTrip)
{
    cyc_bg_layer_enable(1);
    state_run_frames(2);
    uint8_t complete = 0;
    const uint16_t *cells = cyc_bg_layer_cells(&complete);
    ASSERT_EQ(1, complete);
    // Copied, because the layer is emptied and filled again before the comparison.
    const std::vector<uint16_t> saved(cells, cells + CYC_BG_LAYER_CELLS);
    const std::vector<uint8_t> image = state_image();
    StateParts parts = StateParts::parse(image);
    StateSection *bg = parts.find(MOD);
    ASSERT_NE(nullptr, bg);
    EXPECT_STREQ("cyc.background", (const char *)bg->body.data());
    // The 64-byte name, then 122888 = 8 + 2 * 61440 bytes: the cells are 16 bits wide and start
    // after 8 bytes.
    ASSERT_EQ(64u + 122888, bg->body.size());
    EXPECT_EQ(0, memcmp(bg->body.data() + 64, "BG01", 4));

    cyc_bg_layer_enable(1); // empty and incomplete again
    ASSERT_EQ("", state_load(image));
    cells = cyc_bg_layer_cells(&complete);
    EXPECT_EQ(1, complete);
    EXPECT_EQ(saved, std::vector<uint16_t>(cells, cells + CYC_BG_LAYER_CELLS));

    // Cell 100 lies at 64 + 8 + 200 = 272 in the section body; the layer's check refuses the value
    // 512 there.
    parts.poke<uint16_t>(MOD, 64 + 8 + 2 * 100, 512);
    EXPECT_EQ("mod state 'cyc.background' is incompatible; nothing loaded", state_load(parts.build()));
    // Parsed anew, so the damaged cell is gone and the byte right after "BG01" is the only thing
    // left to refuse.
    parts = StateParts::parse(image);
    parts.poke<uint8_t>(MOD, 64 + 4, 64);
    EXPECT_EQ("mod state 'cyc.background' is incompatible; nothing loaded", state_load(parts.build()));
    EXPECT_EQ(image, state_image());
}

} // namespace
