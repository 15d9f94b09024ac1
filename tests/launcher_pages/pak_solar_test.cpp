// The Transfer Pak pages (kind combo, port sections, the "tpak" page's
// columns, the Transfer Pak body) and the solar sensor page.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Registers solar_page_reset with PageKit during static initialisation, before gtest runs the
// tests. The comma operator drops the call's own result and yields true, which lets a call stand
// at namespace scope as an initialiser.
const bool reset_added = (PageKit::add_reset(solar_page_reset), true);

// Compares whole labels, so "Live" does not match a label that reads "Live" followed by a tick,
// and a missing label gives false.
bool has(const std::vector<std::string> &labels, const std::string &text)
{
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

// An N64 model whose ports all take a Transfer Pak.
ModelPtr n64_model(int ports)
{
    ModelPtr m = page_fixture_model(Fixture::N64);
    m->player_limit = ports;
    m->pak_port_limit = ports;
    return m;
}

// Puts a cartridge in a port. The section test calls this without toggling a pak in first and
// still expects sections, so setting a cartridge must leave the port with a Transfer Pak too.
void insert(LauncherModel *m, int port, const char *cart)
{
    launcher_pak_cart_set(m, port, cart);
}

TEST(PakPage, ColumnsFollowTheWidth)
{
    // Each row gives the page width, the section count, then the expected columns and section
    // width. 900 with two sections gives (900 - 16) / 2 = 442. At 250 two columns would be 117
    // wide, so one takes the full width. At 632 four sections go two by two at 308, since three
    // columns would leave only 200 each. The 0.5 row is narrower than the gap itself and must not
    // end in a negative width.
    struct {
        float width;
        int sections, columns;
        float section;
    } cases[] = {
        {900, 2, 2, 442}, {250, 2, 1, 250}, {900, 1, 1, 900}, {2000, 4, 4, 488}, {632, 4, 2, 308}, {0.5f, 2, 1, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Starts at a value no case expects, so a call that leaves the width unwritten fails the
        // check.
        float w = -1;
        EXPECT_EQ(pak_columns(c.width, 16, c.sections, &w), c.columns);
        EXPECT_FLOAT_EQ(w, c.section);
    }
}

TEST(PakPage, SectionsForTheFirstFourPortsWithAPak)
{
    // The limit allows five ports, one more than the page has sections for, so the limit alone
    // cannot explain a missing PLAYER 5.
    ModelPtr m = n64_model(5);
    for (int p = 0; p < LAUNCHER_PAK_PORTS; p++)
        insert(m.get(), p, "/games/red.gb");
    PageKit kit(ImVec2(700, 900));
    kit.show(draw_tpak_page, m.get());
    // Dear ImGui settles auto-sized windows from what it measured in the frame before, so layout
    // is read after a second frame.
    kit.frame(2);
    const auto labels = kit.labels();
    for (int p = 1; p <= 4; p++)
        EXPECT_TRUE(has(labels, "PLAYER " + std::to_string(p) + " - TRANSFER PAK")) << p;
    EXPECT_FALSE(has(labels, "PLAYER 5 - TRANSFER PAK"));

    // Port 2 without a pak: three sections, in port order, two per row
    // side by side at a 16-pixel gap on a 700-pixel page.
    launcher_pak_remove(m.get(), 1);
    ASSERT_FALSE(launcher_pak_present(m.get(), 1));
    kit.frame(2);
    EXPECT_FALSE(has(kit.labels(), "PLAYER 2 - TRANSFER PAK"));
    ImGuiWindow *page = PageKit::window("page");
    // The child names carry the port counted from 0, so these are players 1, 3 and 4. The pakless
    // port leaves no hole: pk2 moves up beside pk0 and pk3 wraps to the next row.
    ImGuiWindow *a = PageKit::child(page, "pk0"), *b = PageKit::child(page, "pk2"), *c = PageKit::child(page, "pk3");
    ASSERT_TRUE(a && b && c);
    EXPECT_FLOAT_EQ(a->Size.x, b->Size.x);
    EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x + a->Size.x + kit.theme.metrics[2]);
    EXPECT_FLOAT_EQ(b->Pos.y, a->Pos.y);
    EXPECT_GT(c->Pos.y, a->Pos.y);

    // No port with a pak: nothing at all.
    for (int p = 0; p < 4; p++)
        if (launcher_pak_present(m.get(), p))
            launcher_pak_toggle(m.get(), p);
    // The loop asks for presence first because a toggle on port 1, already without a pak, would
    // put one in.
    kit.frame(2);
    // Dear ImGui keeps its record of a window that is no longer drawn, so the null depends on the
    // kit's lookup passing over inactive children.
    EXPECT_EQ(PageKit::child(page, "pk0"), nullptr);
}

TEST(PakPage, KindComboTogglesThePort)
{
    ModelPtr m = n64_model(2);
    PageKit kit;
    // Wraps the combo in the callback shape the kit draws, fixed to port 1 at a width of 200, so a
    // change to port 0 would be a stray write.
    kit.show([](LauncherModel *model, const LauncherTheme &) { draw_pak_kind_combo(model, 1, 200); }, m.get());
    kit.frame(2);
    // A closed combo shows its kind once. An open one lists the kinds as well, which is why the
    // clicks below pass an occurrence number.
    EXPECT_EQ(kit.count("None"), 1); // the preview
    ASSERT_TRUE(kit.click("##pakkind"));
    ASSERT_TRUE(kit.click("Transfer Pak"));
    kit.frame(2);
    EXPECT_TRUE(launcher_pak_present(m.get(), 1));
    EXPECT_FALSE(launcher_pak_present(m.get(), 0));
    // Picking the kind it already has changes nothing.
    ASSERT_TRUE(kit.click("##pakkind"));
    // The preview now reads "Transfer Pak" too, so occurrence 0 is the preview and 1 is the entry
    // in the open list.
    ASSERT_TRUE(kit.click("Transfer Pak", 1));
    kit.frame(2);
    // A combo that toggled on each pick, without comparing kinds, would have taken the pak out
    // here.
    EXPECT_TRUE(launcher_pak_present(m.get(), 1));
    ASSERT_TRUE(kit.click("##pakkind"));
    // The preview shows the other kind, so the list entry is the first "None".
    ASSERT_TRUE(kit.click("None", 0));
    kit.frame(2);
    EXPECT_FALSE(launcher_pak_present(m.get(), 1));
}

TEST(PakBody, CartridgeLinesAndStatusIcon)
{
    ModelPtr m = n64_model(1);
    PageKit kit;
    kit.show([](LauncherModel *model, const LauncherTheme &theme) { pak_body_transfer(model, theme, 0); }, m.get());

    // No cartridge: the empty texts, the insert button only.
    launcher_pak_toggle(m.get(), 0);
    kit.frame(2);
    auto labels = kit.labels();
    EXPECT_TRUE(has(labels, "Empty"));
    EXPECT_TRUE(has(labels, "No cartridge"));
    EXPECT_TRUE(has(labels, "Insert cartridge..."));
    EXPECT_FALSE(has(labels, "Remove"));
    EXPECT_FALSE(has(labels, "Battery save"));
    // Icon 0 is the empty one. The same answer is expected below for an invalid record and for a
    // status out of range.
    EXPECT_EQ(pak_status_icon(m.get(), 0), 0);

    // An invalid record: the file name, "No save data", the empty icon,
    // whatever the record holds.
    insert(m.get(), 0, "/games/gb\\Pocket Red.gbc");
    m->pak_info_valid[0] = 0;
    snprintf(m->pak_infos[0].title, sizeof m->pak_infos[0].title, "%s", "POCKET RED");
    snprintf(m->pak_infos[0].save_name, sizeof m->pak_infos[0].save_name, "%s", "red.srm");
    m->pak_infos[0].status = 3;
    kit.frame(2);
    labels = kit.labels();
    // The name starts after the last separator of either sort: the path mixes a slash and a
    // backslash, and "gb" must not stay in front.
    EXPECT_TRUE(has(labels, "Pocket Red.gbc"));
    EXPECT_TRUE(has(labels, "No save data"));
    EXPECT_FALSE(has(labels, "POCKET RED"));
    EXPECT_EQ(pak_status_icon(m.get(), 0), 0);
    EXPECT_TRUE(has(labels, "Change cartridge..."));
    EXPECT_TRUE(has(labels, "Default (runtime chooses)"));

    // A valid one: title, save name with id, its icon; a stored status out
    // of range shows the empty icon.
    m->pak_info_valid[0] = 1;
    snprintf(m->pak_infos[0].cart_id, sizeof m->pak_infos[0].cart_id, "%s", "APAE");
    kit.frame(2);
    labels = kit.labels();
    EXPECT_TRUE(has(labels, "POCKET RED"));
    // The escaped bytes are a middle dot. The id part is added only when the record has one, as
    // the next step shows by emptying it.
    EXPECT_TRUE(has(labels, "red.srm  \xC2\xB7  ID APAE"));
    EXPECT_EQ(pak_status_icon(m.get(), 0), 3);
    // A zero first byte empties a fixed array. Without an id the save name stands alone, and
    // without a title the cartridge's file name takes its place.
    m->pak_infos[0].cart_id[0] = 0;
    m->pak_infos[0].title[0] = 0;
    kit.frame(2);
    labels = kit.labels();
    EXPECT_TRUE(has(labels, "red.srm"));
    EXPECT_TRUE(has(labels, "Pocket Red.gbc"));
    m->pak_infos[0].status = 5;
    // Needs no new frame, since the icon is worked out from the model at the call.
    EXPECT_EQ(pak_status_icon(m.get(), 0), 0);
    m->pak_infos[0].save_name[0] = 0;
    kit.frame(2);
    EXPECT_TRUE(has(kit.labels(), "No save data"));
}

TEST(PakBody, PickersRemoveAndDefaultSave)
{
    ModelPtr m = n64_model(2);
    launcher_pak_toggle(m.get(), 1);
    PageKit kit;
    kit.show([](LauncherModel *model, const LauncherTheme &theme) { pak_body_transfer(model, theme, 1); }, m.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Insert cartridge..."));
    // The click only records a request in the kit; complete() then plays the host's answer.
    // Requests stay in the list, so the save picker further down is number 1.
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select Game Boy cartridge");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.gb", "*.gbc"}));
    EXPECT_EQ(kit.picks[0].filter_label, "Game Boy cartridge (.gb .gbc)");
    // A null path is a cancelled picker and must store nothing. The same request is then answered
    // again with a real path.
    kit.complete(0, nullptr);
    EXPECT_STREQ(m->settings.pak_cart_path[1], "");
    kit.complete(0, "/games/blue.gb");
    EXPECT_STREQ(m->settings.pak_cart_path[1], "/games/blue.gb");
    // Port 0 must stay empty, which shows that the answer went to the port the body was drawn for.
    EXPECT_STREQ(m->settings.pak_cart_path[0], "");
    kit.frame(2);

    ASSERT_TRUE(kit.click("Browse save..."));
    ASSERT_EQ(kit.picks.size(), 2u);
    EXPECT_EQ(kit.picks[1].title, "Select battery save");
    EXPECT_EQ(kit.picks[1].patterns, (std::vector<std::string>{"*.srm"}));
    EXPECT_EQ(kit.picks[1].filter_label, "Game Boy battery save (.srm)");
    kit.complete(1, "/saves/blue.srm");
    EXPECT_STREQ(m->settings.pak_save_path[1], "/saves/blue.srm");
    kit.frame(2);
    EXPECT_TRUE(has(kit.labels(), "blue.srm"));
    ASSERT_TRUE(kit.click("Use default"));
    kit.frame(1);
    // Using the default save means storing an empty path.
    EXPECT_STREQ(m->settings.pak_save_path[1], "");

    // Remove takes the cartridge out and keeps the Transfer Pak.
    ASSERT_TRUE(kit.click("Remove"));
    kit.frame(2);
    EXPECT_STREQ(m->settings.pak_cart_path[1], "");
    EXPECT_TRUE(launcher_pak_present(m.get(), 1));
    EXPECT_TRUE(has(kit.labels(), "Insert cartridge..."));
}

// ---------------------------------------------------------------------------
// Solar page

ModelPtr gba_model()
{
    return page_fixture_model(Fixture::Gba);
}

TEST(SolarPage, FixedShowsTheLevelLiveShowsThreeRows)
{
    ModelPtr m = gba_model();
    // A value of 1 draws the Fixed form and 0 the Live form; the clicks below store the same two
    // numbers.
    m->settings.solar_live = 1;
    m->settings.solar_level = 5;
    PageKit kit;
    kit.show(draw_solar_page, m.get());
    kit.frame(2);
    auto labels = kit.labels();
    EXPECT_TRUE(has(labels, "SOLAR SENSOR"));
    // The chosen mode has a tick in its label, so the button for the other mode is found by its
    // bare name.
    EXPECT_TRUE(has(labels, "Fixed \xE2\x9C\x93"));
    EXPECT_TRUE(has(labels, "Live"));
    EXPECT_TRUE(has(labels, "Level"));
    EXPECT_TRUE(has(labels, "5 / 8"));
    for (const char *live : {"Postal code", "Country", "Full sun", "##solarfullsun"})
        EXPECT_FALSE(has(labels, live)) << live;

    ASSERT_TRUE(kit.click("Live"));
    kit.frame(2);
    EXPECT_EQ(m->settings.solar_live, 0);
    labels = kit.labels();
    EXPECT_TRUE(has(labels, "Live \xE2\x9C\x93"));
    EXPECT_FALSE(has(labels, "Level"));
    for (const char *live : {"Postal code", "Country", "Full sun"})
        EXPECT_TRUE(has(labels, live)) << live;
    EXPECT_TRUE(has(labels, "(not set \xE2\x80\x94 sensor stays dark)"));
    EXPECT_TRUE(has(labels, "us"));
    const PageItem *us = kit.find("us");
    ASSERT_NE(us, nullptr);
    const float *muted = kit.theme.colors[12];
    EXPECT_EQ(us->text_colour.x, muted[0]);
    EXPECT_EQ(us->text_colour.y, muted[1]);

    ASSERT_TRUE(kit.click("Fixed"));
    kit.frame(2);
    EXPECT_EQ(m->settings.solar_live, 1);
}

TEST(SolarPage, FullSunShowsNineHundredAndStoresOnlyOnAMove)
{
    ModelPtr m = gba_model();
    m->settings.solar_live = 0;
    m->settings.solar_full_sun = 0;
    PageKit kit;
    kit.show(draw_solar_page, m.get());
    // Several frames pass without input: drawing the fallback of 900 must not write it into the
    // setting, which stays 0.
    kit.frame(5);
    EXPECT_TRUE(has(kit.labels(), "900 W/m\xC2\xB2"));
    EXPECT_EQ(m->settings.solar_full_sun, 0);

    const PageItem *slider = kit.find("##solarfullsun");
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->rect.GetWidth(), 200);
    // Two pixels into a 200-pixel slider is about 1 percent along, so the stored value must lie
    // near the low end, from 300 to below 400.
    kit.click(ImVec2(slider->rect.Min.x + 2, slider->centre().y));
    kit.frame(2);
    EXPECT_GE(m->settings.solar_full_sun, 300);
    EXPECT_LT(m->settings.solar_full_sun, 400);
}

TEST(SolarPage, PostalCodeAndCountryEdits)
{
    ModelPtr m = gba_model();
    m->settings.solar_live = 0;
    PageKit kit;
    kit.show(draw_solar_page, m.get());
    kit.frame(2);

    ASSERT_TRUE(kit.click("Edit"));
    kit.frame(1);
    ASSERT_TRUE(kit.click("##solarzip"));
    // The blanks on both sides must be gone from the stored code.
    kit.text("  10115 ");
    ASSERT_TRUE(kit.click("Save"));
    kit.frame(2);
    EXPECT_STREQ(m->settings.solar_postal_code, "10115");
    EXPECT_TRUE(has(kit.labels(), "10115"));

    // Cancel leaves the stored code; Enter saves like Save.
    ASSERT_TRUE(kit.click("Edit"));
    ASSERT_TRUE(kit.click("##solarzip"));
    kit.text("99");
    ASSERT_TRUE(kit.click("Cancel"));
    kit.frame(2);
    EXPECT_STREQ(m->settings.solar_postal_code, "10115");

    // The text after ## is not shown but belongs to the id, which tells this button from the
    // postal code's "Edit".
    ASSERT_TRUE(kit.click("Edit##cc"));
    ASSERT_TRUE(kit.click("##solarcc"));
    kit.text("de");
    kit.key(ImGuiKey_Enter);
    kit.frame(2);
    EXPECT_STREQ(m->settings.solar_country, "de");
    EXPECT_FALSE(has(kit.labels(), "##solarcc"));

    // An edit survives a page switch until Save or Cancel.
    ASSERT_TRUE(kit.click("Edit##cc"));
    kit.frame(1);
    // An empty page stands in for another tab. The open edit has to be kept outside the drawing
    // call to come back afterwards.
    kit.show([](LauncherModel *, const LauncherTheme &) {}, m.get());
    kit.frame(2);
    kit.show(draw_solar_page, m.get());
    kit.frame(2);
    EXPECT_TRUE(has(kit.labels(), "##solarcc"));
}

} // namespace
