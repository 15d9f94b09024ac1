// Provider access rules: availability under the gate, usable packages, the
// option-value setter, the browse-filter registry and the lobby's mod plan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_mod_provider.h"
#include "launcher_mods.h"
#include "page_kit.h"

namespace
{

// Runs the launcher's mod rules against a fake provider whose table and records the tests edit in
// place, so a changed switch or an emptied slot counts from the next call on. Gating, package use,
// option values, links and small texts are pinned with case lists and boundary lengths. The
// browse-filter tests share two fakes and a registry that keeps its entries between calls, so
// their fixture empties it after each test. The plan tests add a fake lobby, whose entries are
// matched with the provider's features and resources to list the files still needed.
TEST(ModRules, GateTruthTable)
{
    // Gated needs a provider, its switch and the feature's flag all at once. Failing that, a
    // flagged feature follows enabled, and an unflagged one is available even when enabled is 0.
    struct Case {
        bool provider;
        int provider_gate, feature_gate, enabled;
        bool gated, available;
    } cases[] = {
        // gate flag clear: available whatever the switch says
        {true, 0, 0, 0, false, true},
        {true, 1, 0, 0, false, true},
        {false, 0, 0, 0, false, true},
        // gate flag set, switch off: available only while enabled
        {true, 0, 1, 1, false, true},
        {true, 0, 1, 0, false, false},
        // gate flag set, switch on: gated and never available
        {true, 1, 1, 1, true, false},
        {true, 1, 1, 0, true, false},
        // no provider: nothing gates
        {false, 0, 1, 1, false, true},
        {false, 0, 1, 0, false, false},
    };
    for (const Case &c : cases) {
        // A gtest Message prints a bool as a word, so a failing row reads like true110: provider
        // present, switch on, feature flagged, enabled 0.
        SCOPED_TRACE(testing::Message() << c.provider << c.provider_gate << c.feature_gate << c.enabled);
        FakeModProvider fake;
        fake.table.gate = c.provider_gate;
        LauncherModFeature f{};
        f.gate = c.feature_gate;
        f.enabled = c.enabled;
        // Rows without a provider pass null, which is a different case from a provider whose
        // switch is off.
        const VantryLauncherCModProvider *p = c.provider ? fake.get() : nullptr;
        EXPECT_EQ(launcher_mod_feature_gated(p, &f), c.gated);
        EXPECT_EQ(launcher_mod_feature_available(p, &f), c.available);
    }
    // A null feature is neither gated nor available, although a null provider with an unflagged
    // feature does give available.
    EXPECT_FALSE(launcher_mod_feature_gated(nullptr, nullptr));
    EXPECT_FALSE(launcher_mod_feature_available(nullptr, nullptr));
}

TEST(ModRules, PackageUsableAndActiveCount)
{
    FakeModProvider fake;
    fake.add_package("gated.only", "Gated only");
    fake.add_package("mixed", "Mixed");
    fake.add_package("featureless", "Featureless");
    fake.add_feature("gated.only", "a", "A").record.gate = 1;
    fake.add_feature("gated.only", "b", "B").record.gate = 1;
    fake.add_feature("mixed", "c", "C").record.gate = 1;
    fake.add_feature("mixed", "d", "D");
    // Index 0 is the feature added first, "a" of gated.only. It is flagged and now enabled, so the
    // provider's switch alone decides whether it counts.
    fake.features[0].record.enabled = 1;

    fake.table.gate = 1;
    // Both features here are gated, so the package has nothing to use. One ungated feature, as in
    // mixed, or no features at all leaves a package usable.
    EXPECT_FALSE(launcher_mod_package_usable(fake.get(), "gated.only"));
    EXPECT_TRUE(launcher_mod_package_usable(fake.get(), "mixed"));
    EXPECT_TRUE(launcher_mod_package_usable(fake.get(), "featureless"));
    // The one counted is "d", which has no gate flag and so needs no enabling.
    EXPECT_EQ(launcher_mod_active_feature_count(fake.get()), 1);

    fake.table.gate = 0; // the enabled gated feature counts again
    EXPECT_TRUE(launcher_mod_package_usable(fake.get(), "gated.only"));
    // "a" now counts beside "d"; "b" and "c" are flagged but were not enabled.
    EXPECT_EQ(launcher_mod_active_feature_count(fake.get()), 2);

    fake.table.gate = 1;
    // Without the getter no gate flag can be read, so the package passes as usable, while the
    // count finds no feature and falls to 0.
    fake.table.get_feature = nullptr;
    EXPECT_TRUE(launcher_mod_package_usable(fake.get(), "gated.only"));
    EXPECT_EQ(launcher_mod_active_feature_count(fake.get()), 0);
    // With no provider there is no gate, so the package stays usable.
    EXPECT_TRUE(launcher_mod_package_usable(nullptr, "gated.only"));
}

TEST(ModRules, OptionValueSetter)
{
    FakeModProvider fake;
    fake.add_package("pkg", "Package");
    // The package and its feature both own an option called name, so the feature id alone tells
    // the setter which of the two is meant.
    FakeModProvider::add_option(fake.packages[0].options, "name", "Name", 3, "");
    FakeModFeature &feature = fake.add_feature("pkg", "feat", "Feature");
    FakeModProvider::add_option(feature.options, "name", "Name", 3, "");

    // A value may have 127 characters. One of 128 is refused before the provider is asked, which
    // the empty call log shows; it is not cut to fit.
    const std::string v127(127, 'x'), v128(128, 'x');
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "feat", "name", v127.c_str()), 1);
    EXPECT_EQ(fake.features[0].options[0].value, v127);
    fake.clear_calls();
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "feat", "name", v128.c_str()), 0);
    EXPECT_TRUE(fake.calls().empty());

    // "" and null take the package setter
    for (const char *feature_id : {"", (const char *)nullptr}) {
        // Clearing the log first lets the comparison cover the whole list, so an extra call to the
        // feature setter would fail the test too.
        fake.clear_calls();
        EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", feature_id, "name", "p"), 1);
        EXPECT_EQ(fake.calls(), std::vector<std::string>{"set_package_option pkg name p"});
    }

    // The fake now turns down the feature setter, and its refusal has to come back as 0.
    fake.refuse.insert("set_feature_option");
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "feat", "name", "v"), 0);
    fake.table.set_package_option = nullptr;
    // An empty feature id needs the package slot. With that slot null the result is 0, not a
    // detour to the feature setter.
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "", "name", "v"), 0);
    // A null package, option, value or provider gives 0 as well; of the ids, the feature id is the
    // one that may be null.
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), nullptr, "feat", "name", "v"), 0);
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "feat", nullptr, "v"), 0);
    EXPECT_EQ(launcher_mod_option_value_set(fake.get(), "pkg", "feat", "name", nullptr), 0);
    EXPECT_EQ(launcher_mod_option_value_set(nullptr, "pkg", "feat", "name", "v"), 0);
}

// Zeroing the filter first leaves the provider null and the unused patterns empty. Callers must
// not pass more patterns than the array holds, as the count is not checked here.
LauncherModBrowseFilter filter_of(const char *label, std::initializer_list<const char *> patterns)
{
    LauncherModBrowseFilter f{};
    fake_text(f.label, label);
    for (const char *p : patterns)
        fake_text(f.patterns[f.pattern_count++], p);
    return f;
}

// Two providers let keys differ by provider alone. The registry itself lives outside the fixture,
// so what one test stores would still be there for the next.
class ModRegistry : public testing::Test
{
  protected:
    FakeModProvider a, b;
    void TearDown() override
    {
        // This runs while a and b still exist, as get() supplies the provider part of the keys.
        // Entries left behind would also upset the test that counts places up to 128.
        mod_option_clear_all(a.get());
        mod_option_clear_all(b.get());
    }
};

TEST_F(ModRegistry, SetGetReplaceRemove)
{
    const LauncherModBrowseFilter images = filter_of("Images", {"*.png", "*.jpg"});
    LauncherModBrowseFilter out;
    EXPECT_EQ(mod_option_get(a.get(), "pkg", nullptr, "opt", &out), 0);
    EXPECT_EQ(mod_option_set(a.get(), "pkg", nullptr, "opt", &images), 1);
    // null and "" name the same package-level key
    ASSERT_EQ(mod_option_get(a.get(), "pkg", "", "opt", &out), 1);
    // filter_of left provider null, so this value was filled in from the key when the filter was
    // stored.
    EXPECT_EQ(out.provider, a.get());
    EXPECT_STREQ(out.label, "Images");
    EXPECT_EQ(out.pattern_count, 2);
    EXPECT_STREQ(out.patterns[1], "*.jpg");
    EXPECT_EQ(mod_option_get(b.get(), "pkg", "", "opt", &out), 0); // providers apart
    EXPECT_EQ(out.pattern_count, 0);                                // zeroed when missing
    // A feature id makes another key, so the package-level entry is not found. The out pointer may
    // be null when only the return value matters.
    EXPECT_EQ(mod_option_get(a.get(), "pkg", "feat", "opt", nullptr), 0);

    const LauncherModBrowseFilter saves = filter_of("Saves", {"*.sav"});
    // The entry was stored with a null feature id and is found here with an empty one, so this
    // replaces it and does not add a second.
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &saves), 1);
    ASSERT_EQ(mod_option_get(a.get(), "pkg", "", "opt", &out), 1);
    EXPECT_STREQ(out.label, "Saves");
    EXPECT_EQ(out.pattern_count, 1);
    EXPECT_STREQ(out.patterns[1], ""); // the old second pattern is gone

    // A null filter removes the entry and gives 1. Removing an absent key gives 1 too, so a caller
    // need not look first.
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", nullptr), 1);
    EXPECT_EQ(mod_option_get(a.get(), "pkg", "", "opt", nullptr), 0);
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "missing", nullptr), 1); // nothing to remove
}

TEST_F(ModRegistry, RefusedKeysAndFilters)
{
    const LauncherModBrowseFilter ok = filter_of("Files", {"*.bin"});
    // An id may have 95 characters, and all three may be that long together. At 96 a single id is
    // enough to have the key refused.
    const std::string id95(95, 'i'), id96(96, 'i');
    EXPECT_EQ(mod_option_set(a.get(), id95.c_str(), id95.c_str(), id95.c_str(), &ok), 1);
    // Each row spoils one part of an otherwise good key. The feature id may be empty, so it is
    // spoiled by length alone.
    struct Case {
        const VantryLauncherCModProvider *provider;
        const char *package_id, *feature_id, *option_id;
    } keys[] = {
        {nullptr, "pkg", "", "opt"}, {a.get(), nullptr, "", "opt"},      {a.get(), "", "", "opt"},
        {a.get(), "pkg", "", ""},    {a.get(), "pkg", "", nullptr},      {a.get(), id96.c_str(), "", "opt"},
        {a.get(), "pkg", id96.c_str(), "opt"}, {a.get(), "pkg", "", id96.c_str()},
    };
    for (const Case &k : keys) {
        EXPECT_EQ(mod_option_set(k.provider, k.package_id, k.feature_id, k.option_id, &ok), 0);
        // A bad key gives 0 for a removal too, unlike a good key with nothing stored, which gives
        // 1.
        EXPECT_EQ(mod_option_set(k.provider, k.package_id, k.feature_id, k.option_id, nullptr), 0);
        EXPECT_EQ(mod_option_get(k.provider, k.package_id, k.feature_id, k.option_id, nullptr), 0);
    }

    // The count is 2, so the empty pattern lies within the used range and spoils the whole filter.
    LauncherModBrowseFilter bad = filter_of("Files", {"*.bin", ""});
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &bad), 0); // empty second pattern
    bad = ok;
    // Counts of 9 and -1 are refused although the patterns themselves are good, so the count has
    // to be checked before it bounds a loop.
    bad.pattern_count = 9;
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &bad), 0);
    bad.pattern_count = -1;
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &bad), 0);
    bad = ok;
    memset(bad.label, 'L', sizeof bad.label); // no terminator
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &bad), 0);
    bad = ok;
    // The fill leaves no zero byte in the pattern, so reading it as a string without a length
    // limit would run past the array.
    memset(bad.patterns[0], 'p', sizeof bad.patterns[0]);
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &bad), 0);
    // None of the refused sets above left an entry under this key.
    EXPECT_EQ(mod_option_get(a.get(), "pkg", "", "opt", nullptr), 0);

    LauncherModBrowseFilter none = ok;
    none.pattern_count = 0; // a label without patterns is fine
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt", &none), 1);
}

// The limit covers all providers together: 127 entries of a and one of b fill the registry, and
// the next new key is refused.
TEST_F(ModRegistry, HoldsAtMost128AndClearsByProvider)
{
    const LauncherModBrowseFilter f = filter_of("Files", {"*.bin"});
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(mod_option_set(a.get(), "pkg", "", ("opt" + std::to_string(i)).c_str(), &f), 1) << i;
    ASSERT_EQ(mod_option_set(b.get(), "pkg", "", "opt0", &f), 1); // the 128th, of another provider
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt127", &f), 0);
    EXPECT_EQ(mod_option_get(a.get(), "pkg", "", "opt127", nullptr), 0);

    const LauncherModBrowseFilter g = filter_of("Other", {"*.txt"});
    LauncherModBrowseFilter out;
    // opt5 already has its place, so replacing it needs no free one.
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt5", &g), 1); // replacing at 128
    ASSERT_EQ(mod_option_get(a.get(), "pkg", "", "opt5", &out), 1);
    EXPECT_STREQ(out.label, "Other");

    // Clearing frees the 127 places of a and leaves b's entry alone, so opt127, refused above, now
    // fits.
    mod_option_clear_all(a.get());
    EXPECT_EQ(mod_option_get(a.get(), "pkg", "", "opt5", nullptr), 0);
    EXPECT_EQ(mod_option_get(b.get(), "pkg", "", "opt0", nullptr), 1);
    EXPECT_EQ(mod_option_set(a.get(), "pkg", "", "opt127", &f), 1); // room again
}

// A netplay table with fixed lobby mod entries.
struct FakeLobby {
    std::vector<LauncherNetplayLobbyMod> entries;
    LauncherNetplayProvider table{};
    FakeLobby()
    {
        // The table points back at this object. A copied FakeLobby would still read the entries of
        // the first, so keep it where it was made.
        table.user_data = this;
        table.lobby_mod_count = [](void *u) { return (int)((FakeLobby *)u)->entries.size(); };
        // These lambdas capture nothing, so they convert to plain function pointers and reach the
        // lobby through user_data. The index is not checked; callers keep it below
        // lobby_mod_count.
        table.get_lobby_mod = [](void *u, int i, LauncherNetplayLobbyMod *out) {
            *out = ((FakeLobby *)u)->entries[(size_t)i];
            return 1;
        };
    }
    void add(const char *package, const char *features, int enabled = 1, const char *detail = "1.2")
    {
        LauncherNetplayLobbyMod e{};
        fake_text(e.package_id, package);
        fake_text(e.features, features);
        fake_text(e.detail, detail);
        e.enabled = enabled;
        entries.push_back(e);
    }
};

TEST(ModPlan, SplitsFeaturesAndKeepsOneRowPerLabel)
{
    FakeModProvider fake;
    fake.add_package("pkg", "Package");
    // All four features need a file with the same label, which is what lets the plan show that it
    // lists a label once.
    for (const char *id : {"a", "b", "c", "off"}) {
        FakeModFeature &x = fake.add_feature("pkg", id, id);
        FakeModProvider::add_resource(x, "tex", "Texture pack", true);
    }
    // The extra resources stay out for different reasons: Optional file is not required, Done file
    // is already valid, no entry names "c", and the entry for "off" is disabled.
    FakeModProvider::add_resource(fake.features[0], "opt", "Optional file", false);
    FakeModProvider::add_resource(fake.features[1], "music", "Music folder", true, "folder");
    VantryLauncherCModResource &done = FakeModProvider::add_resource(fake.features[1], "done", "Done file", true);
    done.valid = 1;
    FakeModProvider::add_resource(fake.features[2], "c-only", "C file", true);
    FakeModProvider::add_resource(fake.features[3], "off-only", "Off file", true);

    FakeLobby lobby;
    // Features are split at commas and empty pieces dropped, so ",a,,b," gives "a" and "b". The
    // disabled entry and the one with an empty list add no rows.
    lobby.add("pkg", ",a,,b,", 1, "second text");
    lobby.add("pkg", "off", 0);
    lobby.add("pkg", "", 1);
    ModelPtr m = page_bare_model("nes");
    m->mod_provider = fake.get();

    const std::vector<LauncherModPlanFile> plan = launcher_netplay_collect_mod_files(m.get(), &lobby.table);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].feature_id, "a");
    EXPECT_STREQ(plan[0].resource.label, "Texture pack"); // b's "Texture pack" is not repeated
    EXPECT_EQ(plan[1].feature_id, "b");
    EXPECT_STREQ(plan[1].resource.label, "Music folder");
    EXPECT_EQ(plan[0].package_id, "pkg");
    EXPECT_EQ(plan[0].entry_text, "second text");

    EXPECT_TRUE(launcher_netplay_collect_mod_files(m.get(), nullptr).empty());
    // A missing resource getter, like a missing lobby table or provider, gives an empty plan.
    fake.table.get_resource = nullptr;
    EXPECT_TRUE(launcher_netplay_collect_mod_files(m.get(), &lobby.table).empty());
    m->mod_provider = nullptr;
    EXPECT_TRUE(launcher_netplay_collect_mod_files(m.get(), &lobby.table).empty());
}

TEST(ModPlan, ApplyLobbyMods)
{
    FakeModProvider fake;
    // The provider's 0 or 1 is passed on unchanged. The -1 is kept for a null provider or an empty
    // slot, so a caller can tell a refusal from no support.
    fake.apply_lobby_result = 0;
    EXPECT_EQ(launcher_mods_apply_lobby(fake.get(), nullptr), 0);
    EXPECT_EQ(fake.calls().back(), "apply_lobby_mods ");
    fake.apply_lobby_result = 1;
    EXPECT_EQ(launcher_mods_apply_lobby(fake.get(), "/games/skarrow.nes"), 1);
    fake.table.apply_lobby_mods = nullptr;
    EXPECT_EQ(launcher_mods_apply_lobby(fake.get(), "x"), -1);
    EXPECT_EQ(launcher_mods_apply_lobby(nullptr, "x"), -1);
}

// The scheme must be http or https in either case, with something after the slashes. It must start
// at the first character, so a leading space fails.
TEST(ModRules, LinksOpenOnlyWebAddresses)
{
    for (const char *url : {"http://example.org/mod", "https://example.org", "HTTPS://Example.org/x"})
        EXPECT_TRUE(launcher_mod_link_openable(url)) << url;
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "http://", "https:",
                            "example.org", "", (const char *)nullptr, " http://example.org"})
        EXPECT_FALSE(launcher_mod_link_openable(url)) << (url ? url : "(null)");
}

TEST(ModRules, SmallTexts)
{
    EXPECT_STREQ(zel_default_language(), "en");
    // 2 means on and 1 means off whatever the second argument says. For 0 and -3 the second
    // argument decides, any nonzero value counting as 1, so (0, 5) gives 1 and (-3, 0) gives 0.
    EXPECT_EQ(zel_resolve_tristate(2, 0), 1);
    EXPECT_EQ(zel_resolve_tristate(1, 1), 0);
    EXPECT_EQ(zel_resolve_tristate(0, 5), 1);
    EXPECT_EQ(zel_resolve_tristate(-3, 0), 0);
}

} // namespace
