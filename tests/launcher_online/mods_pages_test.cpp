// The Installed and Features tabs and Quick Mods over the fake provider,
// driven through the page-test kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fake_mod_provider.h"
#include "launcher_mods.h"
#include "page_kit.h"

namespace
{

// Compares whole labels, so a text that is merely part of a longer one does not count.
bool has(const std::vector<std::string> &labels, const std::string &label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The shared setup: a page kit, a fake provider and a model that points at it. Members are
// destroyed in reverse order, so the model goes before the provider it refers to.
struct ModsPage : testing::Test {
    PageKit kit;
    FakeModProvider fake;
    ModelPtr model = page_fixture_model(Fixture::NesCart);

    void SetUp() override
    {
        // The model holds a pointer to the provider, so tests can change the fake's table or
        // records later and see the effect after the next frames.
        model->mod_provider = fake.get();
    }
    void search(const char *text)
    {
        // Writes the search text straight into the model instead of typing it into the field, then
        // draws so that the lists are filtered before the test looks.
        snprintf(model->mod_search, sizeof model->mod_search, "%s", text);
        kit.frame(2);
    }
};

// ---------------------------------------------------------------------------
// Installed tab

TEST_F(ModsPage, PackageSearchAndNoMatch)
{
    fake.add_package("alpha.pack", "Alpha");
    fake_text(fake.add_package("beta.pack", "Beta", "2.1").record.authors, "Ann Writer");
    model->mod_package_selected = 1;
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    // A list row is one label holding the name, a line break and the version. The detail pane
    // shows the bare name, so the two can be told apart.
    EXPECT_TRUE(kit.find("Alpha\n1.0"));
    EXPECT_TRUE(kit.find("Beta\n2.1"));
    EXPECT_FALSE(kit.find("No matching packages."));

    search("WRITER"); // authors, any case
    EXPECT_FALSE(kit.find("Alpha\n1.0"));
    EXPECT_TRUE(kit.find("Beta\n2.1"));

    search("nothing like it");
    EXPECT_TRUE(kit.find("No matching packages."));
    EXPECT_FALSE(kit.find("Beta\n2.1"));
    EXPECT_TRUE(kit.find("Beta")); // the detail keeps the selection
    EXPECT_EQ(model->mod_package_selected, 1);

    // Without the per-feature slots the rows say whether the package is on.
    fake.table.set_feature_option = nullptr;
    fake.packages[0].record.enabled = 0;
    search("");
    EXPECT_TRUE(kit.find("Alpha\n1.0  [disabled]"));
    EXPECT_TRUE(kit.find("Beta\n2.1  [enabled]"));
}

TEST_F(ModsPage, GatedPackageHiddenAndSelectionMoved)
{
    fake.add_package("gated", "Gated");
    fake.add_package("plain", "Plain");
    // The feature's gate matches the table's, which hides it. Its package has no other feature and
    // disappears too, while "Plain", which has no features at all, stays listed.
    fake.add_feature("gated", "g", "Gated feature").record.gate = 1;
    fake.table.gate = 1;
    model->mod_package_selected = 0;
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    EXPECT_FALSE(kit.find("Gated\n1.0"));
    EXPECT_TRUE(kit.find("Plain\n1.0"));
    // Index 0 is hidden now, so the selection moves to the first package that is still listed.
    EXPECT_EQ(model->mod_package_selected, 1);

    kit.show(draw_mod_features, model.get()); // nor on the Features tab
    kit.frame(2);
    EXPECT_FALSE(kit.find_prefix("Gated feature"));
    EXPECT_TRUE(kit.find("No mod features installed."));
}

TEST_F(ModsPage, RemoveMovesTheSelection)
{
    // Removing index 0 of four lets the next package slide into place, so the selection stays 0.
    // Removing index 3 leaves three packages, and the selection drops to the new last index, 2.
    struct Case {
        int selected, after;
    } cases[] = {{0, 0}, {3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        // Each round starts again from four packages, because the one before removed one.
        fake.packages.clear();
        for (const char *id : {"p0", "p1", "p2", "p3"})
            fake.add_package(id, id);
        model->mod_package_selected = c.selected;
        kit.show(draw_mod_packages, model.get());
        kit.frame(2);
        // With the modal closed this is the only "Remove" button. Once it opens there are two, and
        // index 1 picks the one that confirms.
        ASSERT_TRUE(kit.click("Remove"));
        EXPECT_TRUE(kit.find(("Remove p" + std::to_string(c.selected) + " 1.0 from this installation?").c_str()));
        ASSERT_TRUE(kit.click("Remove", 1)); // the modal's
        EXPECT_EQ(fake.count("remove_package"), 1);
        EXPECT_EQ(fake.packages.size(), 3u);
        EXPECT_EQ(model->mod_package_selected, c.after);
        EXPECT_FALSE(kit.find_prefix("Remove p"));
        // Without this the second round would count the first round's removal as well.
        fake.clear_calls();
    }

    // Continues from the last round: three packages are left and index 2 is selected. A refused
    // removal must leave that selection alone and show the provider's reason.
    fake.refuse.insert("remove_package");
    fake.error = "package is in use";
    ASSERT_TRUE(kit.click("Remove"));
    ASSERT_TRUE(kit.click("Remove", 1));
    EXPECT_STREQ(model->mods_status, "package is in use");
    EXPECT_EQ(model->mod_package_selected, 2);
}

TEST_F(ModsPage, VersionComboOnlyWithTwoVersions)
{
    FakeModPackage &p = fake.add_package("p", "Package");
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    // The two hash signs are ImGui's way of giving a control an id without visible text, so the
    // combo is looked up by that id.
    EXPECT_FALSE(kit.find("##mod_version"));
    EXPECT_FALSE(kit.find("Enabled")); // the provider switches features, not packages

    LauncherModVersion old{};
    fake_text(old.version, "0.9");
    p.versions.push_back(old);
    kit.frame(2);
    ASSERT_TRUE(kit.click("##mod_version"));
    ASSERT_TRUE(kit.click("0.9"));
    // The fake logs a call as the slot's name followed by its arguments, so this checks both the
    // package and the version passed on.
    EXPECT_EQ(fake.last("select_version"), "select_version p 0.9");
    EXPECT_STREQ(fake.packages[0].record.version, "0.9");
}

TEST_F(ModsPage, InstallWithTheDefaultExtension)
{
    fake.add_package("p", "Package");
    fake.table.package_extension = "";
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Install .hbmod"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Install Mod Package");
    EXPECT_EQ(kit.picks[0].patterns, std::vector<std::string>{"*.hbmod"});
    EXPECT_EQ(kit.picks[0].filter_label, "Halbrin mod package (.hbmod)");
    // A null path means that the file dialog was canceled; the provider must not be called for it.
    kit.complete(0, nullptr);
    EXPECT_EQ(fake.count("install_package"), 0);
    // The same request is answered a second time, now with a file, which saves clicking the button
    // again.
    kit.complete(0, "/mods/new.hbmod");
    EXPECT_EQ(fake.last("install_package"), "install_package /mods/new.hbmod");
    EXPECT_STREQ(model->mods_status, "Package installed. Changes apply when you press PLAY.");

    fake.refuse.insert("install_package");
    // The provider refuses but answers null when asked for the reason, so the page has to fall
    // back to its own text.
    fake.error_null = true;
    kit.complete(0, "/mods/bad.hbmod");
    EXPECT_STREQ(model->mods_status, "The mod operation failed.");
}

TEST_F(ModsPage, LinksOpenOnlyWebAddresses)
{
    FakeModPackage &p = fake.add_package("p", "Package");
    fake_text(p.record.source_url, "file:///home/user/.ssh");
    // The linked name is cut out of the authors' text: "Ann and Bob" with a link on "Bob" is drawn
    // as the plain piece "Ann and " and the clickable piece "Bob".
    fake_text(p.record.authors, "Ann and Bob");
    fake_text(p.record.author_links[0].name, "Bob");
    fake_text(p.record.author_links[0].address, "https://example.org/bob");
    // The links sit in a fixed array, so the count has to be set along with the entry.
    p.record.author_link_count = 1;
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    const std::vector<std::string> labels = kit.labels("mod_detail");
    auto at = std::find(labels.begin(), labels.end(), "by: ");
    ASSERT_NE(at, labels.end());
    // Guards the two reads below: "by: " must have at least two more labels after it.
    ASSERT_GE(labels.end() - at, 3);
    EXPECT_EQ(at[1], "Ann and ");
    EXPECT_EQ(at[2], "Bob");

    ASSERT_TRUE(kit.click("Project page"));
    EXPECT_TRUE(kit.opened.empty()); // shown, never opened
    ASSERT_TRUE(kit.click("Bob"));
    EXPECT_EQ(kit.opened, std::vector<std::string>{"https://example.org/bob"});
}

TEST_F(ModsPage, PackageEnabledAndOptionsWithoutFeatureSlots)
{
    FakeModPackage &p = fake.add_package("p", "Package");
    VantryLauncherCModOption &music = FakeModProvider::add_option(p.options, "music", "Remixed music", 0, "false");
    fake_text(music.group, "Audio");
    FakeModProvider::add_option(p.options, "speed", "Speed", 2, "3");
    // Without the feature slots the package itself becomes the unit that is switched, so its
    // options and an "Enabled" box appear on this tab.
    fake.table.feature_count = nullptr;
    kit.show(draw_mod_packages, model.get());
    kit.frame(2);
    EXPECT_TRUE(kit.find("Audio"));
    ASSERT_TRUE(kit.click("Remixed music"));
    // Option values travel as text: clicking the box, which was "false", sends "true".
    EXPECT_EQ(fake.last("set_package_option"), "set_package_option p music true");

    search("remixed"); // options are searched by label
    EXPECT_TRUE(kit.find("Remixed music"));
    EXPECT_FALSE(kit.find("Speed"));

    fake.refuse.insert("set_package_enabled");
    ASSERT_TRUE(kit.click("Enabled"));
    EXPECT_STREQ(model->mods_status, "fake provider refused");
    // The box follows the provider's record, so a refused switch leaves the package enabled.
    EXPECT_EQ(fake.packages[0].record.enabled, 1);
}

// ---------------------------------------------------------------------------
// Features tab

struct ModsFeatures : ModsPage {
    // The base version must run first to attach the provider. Every feature made by feature() then
    // belongs to the package added here.
    void SetUp() override
    {
        ModsPage::SetUp();
        fake.add_package("pkg", "Package", "1.2");
    }
    FakeModFeature &feature(const char *id, const char *label, const char *group = "", int enabled = 0)
    {
        FakeModFeature &f = fake.add_feature("pkg", id, label, group);
        f.record.enabled = enabled;
        return f;
    }
    // Picks the group headers out of the list's labels in the order they were drawn. It knows only
    // the three names used in these tests; a new group has to be added to the condition.
    std::vector<std::string> headers()
    {
        std::vector<std::string> out;
        for (const std::string &label : kit.labels("mod_feature_list"))
            if (label == "General" || label == "Alpha" || label == "Zeta")
                out.push_back(label);
        return out;
    }
};

TEST_F(ModsFeatures, EmptyGroupFirstThenByName)
{
    // Added in the reverse of the expected order, so the list cannot pass by simply keeping the
    // provider's order.
    feature("z", "In zeta", "Zeta");
    feature("g", "In general");
    feature("a", "In alpha", "Alpha");
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    EXPECT_EQ(headers(), (std::vector<std::string>{"General", "Alpha", "Zeta"}));
    EXPECT_TRUE(kit.find("In general\nPackage  1.2"));
    // The selection is the provider's index, not the row on screen: 0 is "In zeta", which is drawn
    // last.
    EXPECT_EQ(model->mod_selected, 0); // available, so kept

    fake.features[0].record.gate = 1; // no longer available: the first listed is chosen
    fake.table.gate = 1;
    kit.frame(2);
    // "In general" is the first row that is listed, and its provider index is 1.
    EXPECT_EQ(model->mod_selected, 1);
}

TEST_F(ModsFeatures, SearchFindsExperimentalFeaturesOpeningEveryHeader)
{
    // Maturity 1 marks a feature as experimental and shows "EXP" beside it. The 2 further down is
    // a different level, which this search must not find.
    feature("z", "Zoom", "Zeta").record.maturity = 1;
    feature("a", "Audio mix", "Alpha").record.maturity = 1;
    feature("n", "Normal", "Alpha");
    feature("d", "Developer tool", "Zeta").record.maturity = 2;
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Alpha")); // collapsed by hand
    EXPECT_FALSE(kit.find("Audio mix\nPackage  1.2"));

    // No label here contains these letters, so the two hits come from the experimental mark,
    // whatever the case. "Audio mix" shows up although its header was just collapsed by hand.
    search("eXp");
    EXPECT_TRUE(kit.find("Audio mix\nPackage  1.2"));
    EXPECT_TRUE(kit.find("Zoom\nPackage  1.2"));
    EXPECT_FALSE(kit.find("Normal\nPackage  1.2"));
    EXPECT_FALSE(kit.find("Developer tool\nPackage  1.2"));
    EXPECT_EQ(kit.count("EXP"), 2);

    search("no such feature");
    EXPECT_TRUE(kit.find("No matching features."));
}

TEST_F(ModsFeatures, DisableAllIsAllOrNothing)
{
    for (const char *id : {"f1", "f2", "f3", "f4"})
        feature(id, id, "", 1);
    FakeModFeature &locked = feature("f5", "Locked", "", 1);
    locked.record.gate = 1;
    fake.table.gate = 1;
    // The key is a full call with its arguments, so only switching f3 off is refused. A bare slot
    // name, as in other tests, refuses every call to that slot.
    fake.refuse.insert("set_feature_enabled pkg f3 0");
    fake.error = "f3 is needed by f4";
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Disable all"));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(fake.features[i].record.enabled, 1) << i;
    EXPECT_STREQ(model->mods_status, "f3 is needed by f4");
    // f1 and f2 go off, f3 is refused, then f2 and f1 are switched on again, which makes f1 the
    // last call in the log.
    EXPECT_EQ(fake.last("set_feature_enabled"), "set_feature_enabled pkg f1 1"); // switched back in reverse

    fake.refuse.clear();
    // Starts the log afresh, so the count for f5 below covers the successful run alone.
    fake.clear_calls();
    ASSERT_TRUE(kit.click("Disable all"));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(fake.features[i].record.enabled, 0) << i;
    EXPECT_EQ(fake.features[4].record.enabled, 1); // gated: left alone
    EXPECT_EQ(fake.count("set_feature_enabled pkg f5"), 0);
    EXPECT_STREQ(model->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(ModsFeatures, RequiredResourcesAskedInTurn)
{
    FakeModFeature &f = feature("hd", "HD sprites");
    // The doubled comma leaves an empty piece, which must not turn into a pattern: two come out,
    // not three.
    fake_text(FakeModProvider::add_resource(f, "a", "Sprite sheet", true).filters, "*.png,,*.bmp");
    FakeModProvider::add_resource(f, "opt", "Extras", false);
    FakeModProvider::add_resource(f, "b", "Palette", true);
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("##enabled"));
    // The feature is already on while its files are still being asked for; choosing them is a
    // separate step.
    EXPECT_EQ(fake.features[0].record.enabled, 1);
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Sprite sheet");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.png", "*.bmp"}));

    kit.complete(0, "/art/sheet.png");
    EXPECT_EQ(fake.last("set_resource"), "set_resource pkg hd a /art/sheet.png");
    EXPECT_STREQ(model->mods_status, "Sprite sheet verified. Changes apply on PLAY.");
    // Completing the first request opens the next one by itself, so the second entry appears
    // without another click.
    ASSERT_EQ(kit.picks.size(), 2u); // the optional one is skipped
    EXPECT_EQ(kit.picks[1].title, "Palette");
    // Canceling ends the chain: the text points to the Files section and no third request follows.
    // The feature's first file stays set.
    kit.complete(1, nullptr);
    EXPECT_STREQ(model->mods_status, "Palette not selected. Select it under Files before PLAY.");
    EXPECT_EQ(kit.picks.size(), 2u);
}

TEST_F(ModsFeatures, ResourceRowsAndOpenFolder)
{
    TempDir dir;
    FakeModFeature &f = feature("music", "Music", "", 1);
    FakeModProvider::add_resource(f, "extras", "Extras", false);
    // The kind "folder" changes the wording: this row offers "Change folder" because a path is
    // set, while the file row, which has none, offers "Select file".
    VantryLauncherCModResource &folder = FakeModProvider::add_resource(f, "tracks", "Track folder", true, "folder");
    fake_text(folder.path, dir.path.c_str());
    fake_text(folder.status, "Verified");
    folder.valid = 1;
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    EXPECT_TRUE(kit.find("Extras (optional)"));
    const PageItem *not_selected = kit.find("Not selected");
    ASSERT_TRUE(not_selected);
    // Only the first colour component is compared, which is enough to show which theme entry was
    // used.
    EXPECT_EQ(not_selected->text_colour.x, kit.theme.colors[12][0]);
    EXPECT_EQ(kit.count("Clear selection"), 0);
    EXPECT_TRUE(kit.find("Select file"));
    EXPECT_TRUE(kit.find("Change folder"));

    ASSERT_TRUE(kit.click("Open folder"));
    ASSERT_EQ(kit.opened.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. The rest of the address depends on the temporary folder's name.
    EXPECT_EQ(kit.opened[0].rfind("file://", 0), 0u) << kit.opened[0];
    EXPECT_STREQ(model->mods_status, "Track folder opened.");

    // Makes the kit's opener report failure, which must replace the success text from the first
    // click.
    kit.open_answer = false;
    ASSERT_TRUE(kit.click("Open folder"));
    EXPECT_STREQ(model->mods_status, "Could not open folder: The system folder opener failed.");
}

TEST_F(ModsFeatures, FileSourceUrlNotOpened)
{
    FakeModFeature &f = feature("x", "Feature");
    fake_text(f.record.source_url, "file:///etc/shadow");
    fake_text(f.record.source_label, "Sources");
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Sources"));
    EXPECT_TRUE(kit.opened.empty());
    // The button keeps its label and only the address behind it changes, so the address alone
    // decides whether it opens.
    fake_text(fake.features[0].record.source_url, "https://example.org/src");
    kit.frame(2);
    ASSERT_TRUE(kit.click("Sources"));
    EXPECT_EQ(kit.opened, std::vector<std::string>{"https://example.org/src"});
}

TEST_F(ModsFeatures, QuickModsToggle)
{
    model->quick_mods_offered = 1;
    feature("b", "Bright palette").record.quick_access = 1;
    feature("a", "Another one", "", 1).record.quick_access = 1;
    feature("hidden", "Not quick", "", 1);
    // draw_quick_mods takes just the model, so the lambda adapts it to the signature the kit
    // expects.
    kit.show([](LauncherModel *m, const LauncherTheme &) { draw_quick_mods(m); }, model.get());
    kit.frame(2);
    EXPECT_TRUE(kit.find("Quick Mods"));
    EXPECT_FALSE(kit.find("Not quick"));
    EXPECT_EQ(kit.count("##enabled"), 2);

    // The rows are sorted by label, so "Another one" comes first and this is row 1, yet it is
    // provider index 0 because it was added first.
    ASSERT_TRUE(kit.click("##enabled", 1)); // "Bright palette" sorts second
    EXPECT_EQ(fake.features[0].record.enabled, 1);
    ASSERT_TRUE(kit.click("Bright palette")); // the label flips it back
    EXPECT_EQ(fake.features[0].record.enabled, 0);
    EXPECT_EQ(fake.last("set_feature_enabled"), "set_feature_enabled pkg b 0");

    model->job_busy = 1; // not editable: nothing switches
    kit.frame(2);
    fake.clear_calls();
    // The click's result is ignored on purpose: whether or not the kit can hit the disabled label,
    // the provider must not be called.
    kit.click("Bright palette");
    EXPECT_EQ(fake.count("set_feature_enabled"), 0);
}

TEST_F(ModsFeatures, ShowInQuickModsAndRefusedSwitch)
{
    model->quick_mods_offered = 1;
    feature("x", "Feature");
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Show in Quick Mods"));
    // The choice is stored through the provider, so it is read back from the fake's record and not
    // from the model.
    EXPECT_EQ(fake.features[0].record.quick_access, 1);

    fake.refuse.insert("set_feature_enabled");
    fake.error = "needs a newer game";
    ASSERT_TRUE(kit.click("##enabled"));
    EXPECT_STREQ(model->mods_status, "needs a newer game");
    EXPECT_TRUE(kit.picks.empty());
}

TEST_F(ModsFeatures, DetailTexts)
{
    FakeModFeature &f = feature("cam", "Free camera", "View", 1);
    f.record.maturity = 1;
    f.record.camera_controls = 1;
    f.record.attention = 1;
    fake_text(f.record.note, "Hides the status bar.");
    LauncherModValidation warn{}, info{};
    // Level 2 is drawn in theme colour 14. The other message keeps level 0 and gets colour 12, the
    // same as an unselected file.
    warn.level = 2;
    fake_text(warn.message, "Two sprites are missing.");
    fake_text(warn.resource, "Sprite pack");
    fake_text(info.message, "Conflicts checked.");
    fake_text(info.detail, "HD sprites");
    fake_text(info.hint, "Widescreen");
    f.validations = {warn, info};
    kit.show(draw_mod_features, model.get());
    kit.frame(2);
    // Limited to the detail pane, so a text that appears only in the list on the other side would
    // not satisfy the loop below.
    const std::vector<std::string> detail = kit.labels("mod_feature_detail");
    // The last line joins the second validation's detail and hint with a slash; the first one's
    // resource gets a line of its own.
    for (const char *text : {"EXPERIMENTAL", "From Package 1.2", "3D camera controls", "Hides the status bar.",
                             "Resource: Sprite pack", "Also involved: HD sprites / Widescreen"})
        EXPECT_TRUE(has(detail, text)) << text;
    EXPECT_EQ(kit.find("Two sprites are missing.")->text_colour.x, kit.theme.colors[14][0]);
    EXPECT_EQ(kit.find("Conflicts checked.")->text_colour.x, kit.theme.colors[12][0]);
    EXPECT_EQ(kit.find("Hides the status bar.")->text_colour.x, kit.theme.colors[14][0]);
    EXPECT_FALSE(kit.find("Enabled")); // the package switch lives on the Installed tab only
    ASSERT_TRUE(kit.click("Review Camera Bindings"));
    EXPECT_EQ(model->page, LAUNCHER_PAGE_CONTROLLER);
}

TEST_F(ModsFeatures, ScriptSelectAndImport)
{
    feature("x", "Feature");
    feature("y", "Other");
    launcher_mod_feature_select(model.get(), 1);
    EXPECT_EQ(model->mod_selected, 1);
    // A resource id of 96 characters is turned down with 0 before anything is imported.
    EXPECT_EQ(launcher_mod_feature_import(model.get(), std::string(96, 'r').c_str(), "/a.bin"), 0);
    // 1 says that the request was taken, not that the file was imported; the status text tells
    // what happened to it.
    EXPECT_EQ(launcher_mod_feature_import(model.get(), "res", "/a.bin"), 1);
    // The import itself waits for a game image.
    EXPECT_STREQ(model->mods_status, "Select your game image before importing content.");
    // Only indexes 0 and 1 exist, so selecting 7 leaves no feature to import into, and the same id
    // that was accepted before now gives 0.
    launcher_mod_feature_select(model.get(), 7);
    EXPECT_EQ(launcher_mod_feature_import(model.get(), "res", "/a.bin"), 0);
}

} // namespace
