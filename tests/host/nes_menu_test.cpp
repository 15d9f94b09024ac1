// This program's runtime menu on a fake window: categories and rows, the
// callbacks' clamps and refusals, the quit confirmation by the clock, the
// states rows and the overlay's toggle against an open panel.
#include <gtest/gtest.h>

#include <string>

#include "../cart/fds_image_writer.h"
#include "cyc_disk.h"
#include "fake_mod_provider.h"
#include "overlay.h"
#include "settings.h"
#include "states.h"
#include "zapper.h"

namespace
{

// The mod catalog the fake window offers (null: none).
const VantryLauncherCModProvider *window_catalog;

// The window as the menu sees it: a settings record, a clock and counters.
struct FakeWindow {
    CycSettings settings;
    uint32_t now = 1000;
    int applied = 0, saved = 0, quits = 0, mods_changed = 0;
    bool with_states = true;
    bool disk = false;

    static FakeWindow &get()
    {
        static FakeWindow w;
        return w;
    }
    static bool serialize(uint8_t **, size_t *, char *, size_t)
    {
        return false;
    }
    static bool load(const uint8_t *, size_t, char *, size_t)
    {
        return false;
    }
    CycOverlayHost host()
    {
        CycOverlayHost h = {};
        h.settings = &settings;
        h.apply_display = [] { get().applied++; };
        h.settings_changed = [] { get().saved++; };
        h.quit = [] { get().quits++; };
        h.now = [] { return get().now; };
        h.frame_counter = [] { return (int64_t)0; };
        h.title = "Skarrow 2";
        h.mod_catalog = [] { return window_catalog; };
        h.image_path = "/games/sk2.nes";
        h.mods_changed = [] { get().mods_changed++; };
        h.disk_program = disk ? 1 : 0;
        if (with_states) {
            h.serialize_state = serialize;
            h.load_state = load;
        }
        return h;
    }
    // A fresh window and its menu.
    static RuntimeMenu *build(bool with_states = true, bool disk = false)
    {
        FakeWindow &w = get();
        const CycSettings kept = w.settings;
        w = FakeWindow{};
        cyc_settings_init(&w.settings);
        if (disk) {
            w.settings.fds_auto_swap = kept.fds_auto_swap;
            w.settings.fds_fast_load = kept.fds_fast_load;
        }
        w.with_states = with_states;
        w.disk = disk;
        const CycOverlayHost h = w.host();
        cyc_states_init(nullptr, &h);
        return cyc_menu_build(&h);
    }
};

std::string categories(const RuntimeMenu *m)
{
    std::string out;
    for (uint64_t c = 0; c < m->category_count; c++)
        out += (c ? "," : "") + std::string(m->categories[c]);
    return out;
}

std::string rows(const RuntimeMenu *m, const char *category)
{
    std::string out;
    for (uint64_t i = 0; i < runtime_menu_category_item_count(m, category); i++) {
        const RuntimeMenuItem *it = runtime_menu_category_item(m, category, i);
        out += (i ? " " : "") + std::string(it->id) + (runtime_menu_item_enabled(m, it) ? "" : "(off)");
    }
    return out;
}

const RuntimeMenuItem *find(const RuntimeMenu *m, const char *id)
{
    for (uint64_t i = 0; i < m->item_count; i++)
        if (!strcmp(m->items[i].id, id))
            return &m->items[i];
    return nullptr;
}

// Opens the menu on the item's page with the cursor on it.
void go_to(RuntimeMenu *m, const char *id)
{
    const RuntimeMenuItem *it = find(m, id);
    ASSERT_NE(nullptr, it) << id;
    runtime_menu_open(m);
    ASSERT_TRUE(runtime_menu_find_category(m, it->group));
    for (uint64_t r = 0; r < runtime_menu_page_count(m); r++)
        if (runtime_menu_page_item(m, r, nullptr, 0) == it) {
            while (runtime_menu_cursor(m) < r)
                runtime_menu_input(m, RUNTIME_MENU_NAV_DOWN, 1, 0);
            return;
        }
    FAIL() << id << " not on its page";
}

class NesMenu : public ::testing::Test
{
protected:
    void TearDown() override
    {
        window_catalog = nullptr;
        cyc_menu_destroy();
        cyc_states_shutdown();
        cyc_zapper_reset();
    }
};

TEST_F(NesMenu, CategoriesAndRowsInTheirOrder)
{
    RuntimeMenu *m = FakeWindow::build();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ("Display,Graphics,Audio,System,Controls", categories(m));
    EXPECT_STREQ("Skarrow 2", m->title);
    EXPECT_STREQ("NES", m->subtitle);
    EXPECT_EQ("display.fullscreen display.window_scale", rows(m, "Display"));
    EXPECT_EQ("graphics.integer_scale graphics.linear_filter cyc.vsync", rows(m, "Graphics"));
    EXPECT_EQ("audio.enabled audio.volume audio.synthesis", rows(m, "Audio"));
    EXPECT_EQ("system.resume cyc.quit cyc.states cyc.rewind", rows(m, "System"));
    // Menu to Rewind, never the disk button, all greyed.
    EXPECT_EQ("cyc.shortcut.1(off) cyc.shortcut.2(off) cyc.shortcut.3(off) cyc.shortcut.4(off) cyc.shortcut.5(off) "
              "cyc.shortcut.6(off)",
              rows(m, "Controls"));
    EXPECT_STREQ("Menu: ESCAPE / RB", find(m, "cyc.shortcut.1")->label) << find(m, "cyc.shortcut.1")->label;

    // A Zapper in a port adds its group last.
    cyc_menu_destroy();
    ASSERT_EQ(1, cyc_zapper_set_port(2));
    m = FakeWindow::build();
    EXPECT_EQ("Display,Graphics,Audio,System,Controls,Zapper", categories(m));
    EXPECT_EQ("cyc.zapper.mouse cyc.zapper.crosshair", rows(m, "Zapper"));
}

TEST_F(NesMenu, ValuesAreClampedOrRefusedAndSaved)
{
    RuntimeMenu *m = FakeWindow::build();
    FakeWindow &w = FakeWindow::get();
    struct Case {
        const char *id;
        int32_t value;
        int stored;     // the callback's answer
        int32_t result; // the value read back
    };
    const Case cases[] = {
        {"audio.synthesis", 2, 0, 0},  {"audio.synthesis", 1, 1, 1},      {"audio.volume", -3, 1, 0},
        {"audio.volume", 150, 1, 100}, {"display.window_scale", 9, 1, 8}, {"display.fullscreen", 5, 1, 2},
        {"cyc.vsync", 7, 1, 1},        {"display.view_mode", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + std::string(" ") + std::to_string(c.value));
        const RuntimeMenuItem *it = find(m, c.id);
        const RuntimeMenuItem probe = {c.id, "", "", nullptr, 0, 0, 0, 0, nullptr, 0, nullptr};
        const int applied = w.applied;
        EXPECT_EQ(c.stored, m->set_value(m->user_data, it ? it : &probe, c.value));
        EXPECT_EQ(applied + c.stored, w.applied);
        int32_t v = -1;
        if (it) {
            EXPECT_EQ(1, m->get_value(m->user_data, it, &v));
            EXPECT_EQ(c.result, v);
        }
    }
    EXPECT_EQ(100, w.settings.volume);
    // Through the model: Right on Volume from 100 stays 100; Left stores 95
    // and writes config.ini.
    go_to(m, "audio.volume");
    const int saved = w.saved;
    runtime_menu_input(m, RUNTIME_MENU_NAV_LEFT, 1, 0);
    EXPECT_EQ(95, w.settings.volume);
    EXPECT_EQ(saved + 1, w.saved);
    // Window scale is greyed while fullscreen.
    EXPECT_FALSE(runtime_menu_item_enabled(m, find(m, "display.window_scale")));
    w.settings.fullscreen = 0;
    EXPECT_TRUE(runtime_menu_item_enabled(m, find(m, "display.window_scale")));
}

// A catalog's features and options as "cyc.mod.N" rows on the Mods page: a
// change goes to the catalog and is applied with the image path; a refusal
// shows the catalog's text or the menu's own.
TEST_F(NesMenu, ModSettingsFromACatalog)
{
    FakeModProvider fake;
    fake.add_package("skarrow.hd", "HD", "1.2");
    FakeModFeature &hd = fake.add_feature("skarrow.hd", "hd-sprites", "HD sprites");
    hd.record.enabled = 1;
    fake_text(hd.record.note, "Sharper sprites.");
    FakeModProvider::add_option(hd.options, "smooth", "Smoothing", 0, "true");
    fake_text(FakeModProvider::add_option(hd.options, "style", "Style", 1, "crisp").description, "How edges look");
    hd.choices["style"] = {{"soft", "Soft"}, {"crisp", ""}};
    VantryLauncherCModOption &scale = FakeModProvider::add_option(hd.options, "scale", "Scale", 2, "3");
    scale.min = 1;
    scale.max = 4;
    scale.step = 0;
    FakeModProvider::add_option(hd.options, "none", "No choices", 1, "");  // no item
    FakeModProvider::add_option(hd.options, "folder", "Folder", 3, "");    // no item
    FakeModProvider::add_option(hd.options, "locked", "Locked", 0, "false").disabled = 1;
    FakeModFeature &wide = fake.add_feature("skarrow.hd", "widescreen", "Widescreen");
    FakeModProvider::add_option(wide.options, "ratio", "Ratio", 2, "16");
    fake.add_feature("skarrow.hd", "gated", "Gated").record.gate = 1; // gated and off: left out
    window_catalog = fake.get();

    RuntimeMenu *m = FakeWindow::build();
    FakeWindow &w = FakeWindow::get();
    EXPECT_EQ("Display,Graphics,Audio,System,Controls,Mods", categories(m));
    EXPECT_EQ("cyc.mod.0 cyc.mod.1 cyc.mod.2 cyc.mod.3 cyc.mod.4(off) cyc.mod.5 cyc.mod.6(off)", rows(m, "Mods"));
    const RuntimeMenuItem *feature = find(m, "cyc.mod.0"), *style = find(m, "cyc.mod.2"), *number = find(m, "cyc.mod.3");
    EXPECT_STREQ("HD sprites", feature->label);
    EXPECT_STREQ("Sharper sprites.", feature->help);
    EXPECT_STREQ("HD sprites", find(m, "cyc.mod.1")->help);
    EXPECT_STREQ("HD sprites: How edges look", style->help);
    ASSERT_EQ(2u, style->choice_count);
    EXPECT_STREQ("Soft", style->choice_labels[0]);
    EXPECT_STREQ("crisp", style->choice_labels[1]);
    EXPECT_EQ(RUNTIME_MENU_RANGE, number->kind);
    EXPECT_EQ(1, number->min);
    EXPECT_EQ(4, number->max);
    EXPECT_EQ(1, number->step);
    EXPECT_STREQ("Ratio", find(m, "cyc.mod.6")->label);
    EXPECT_EQ(nullptr, cyc_menu_mod_setting("cyc.mod.7"));
    EXPECT_EQ(nullptr, cyc_menu_mod_setting("cyc.mod."));
    EXPECT_EQ(nullptr, cyc_menu_mod_setting("cyc.mod.1x"));
    EXPECT_STREQ("skarrow.hd", cyc_menu_mod_setting("cyc.mod.6")->package_id);

    // Values as the catalog has them.
    const struct {
        const char *id;
        int32_t value;
    } values[] = {{"cyc.mod.0", 1}, {"cyc.mod.1", 1}, {"cyc.mod.2", 1},
                  {"cyc.mod.3", 3}, {"cyc.mod.5", 0}, {"cyc.mod.6", 16}};
    for (const auto &v : values) {
        int32_t got = -1;
        EXPECT_EQ(1, m->get_value(m->user_data, find(m, v.id), &got)) << v.id;
        EXPECT_EQ(v.value, got) << v.id;
    }

    // Changes: each one stored and applied with the image path.
    struct Change {
        const char *id;
        int32_t value;
        const char *call;
    } changes[] = {
        {"cyc.mod.5", 1, "set_feature_enabled skarrow.hd widescreen 1"},
        {"cyc.mod.2", 0, "set_feature_option skarrow.hd hd-sprites style soft"},
        {"cyc.mod.3", 4, "set_feature_option skarrow.hd hd-sprites scale 4"},
        {"cyc.mod.1", 0, "set_feature_option skarrow.hd hd-sprites smooth false"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.id);
        fake.clear_calls();
        const int changed = w.mods_changed;
        EXPECT_EQ(1, m->set_value(m->user_data, find(m, c.id), c.value));
        const std::string call = c.call;
        EXPECT_EQ(call, fake.last(call.substr(0, call.find(' ')).c_str()));
        EXPECT_EQ("commit /games/sk2.nes", fake.last("commit"));
        EXPECT_STREQ("Mod setting applied", m->toast);
        EXPECT_EQ(changed + 1, w.mods_changed);
        int32_t got = -1;
        EXPECT_EQ(1, m->get_value(m->user_data, find(m, c.id), &got));
        EXPECT_EQ(c.value, got);
    }
    // The widescreen option is available once its feature is on.
    EXPECT_TRUE(runtime_menu_item_enabled(m, find(m, "cyc.mod.6")));

    // A choice outside the list is refused without a word to the catalog.
    fake.clear_calls();
    runtime_menu_toast(m, "");
    EXPECT_EQ(0, m->set_value(m->user_data, style, 2));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_STREQ("", m->toast);

    // Refusals show the catalog's text, else the menu's own; nothing counts
    // as changed.
    const int changed = w.mods_changed;
    struct Refusal {
        const char *refused, *error, *toast;
    } refusals[] = {
        {"commit", "needs a restart", "needs a restart"},
        {"set_feature_enabled", "", "The mod setting was not applied"},
        {"set_feature_option", "locked by the package", "locked by the package"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.refused);
        fake.refuse = {r.refused};
        fake.error = r.error;
        const RuntimeMenuItem *it = !strcmp(r.refused, "set_feature_option") ? number : feature;
        EXPECT_EQ(0, m->set_value(m->user_data, it, 2));
        EXPECT_STREQ(r.toast, m->toast);
    }
    EXPECT_EQ(changed, w.mods_changed);

    // A feature switched off greys its options.
    fake.refuse.clear();
    ASSERT_EQ(1, m->set_value(m->user_data, feature, 0));
    EXPECT_EQ("cyc.mod.0 cyc.mod.1(off) cyc.mod.2(off) cyc.mod.3(off) cyc.mod.4(off) cyc.mod.5 cyc.mod.6",
              rows(m, "Mods"));
}

TEST_F(NesMenu, QuitNeedsASecondPressWithinThreeSeconds)
{
    RuntimeMenu *m = FakeWindow::build();
    FakeWindow &w = FakeWindow::get();
    const RuntimeMenuItem *quit = find(m, "cyc.quit");
    struct Step {
        uint32_t later_ms;
        bool reopen_first;
        int quits;
    };
    // Each row: first press, then the second one later_ms after it.
    const Step steps[] = {{2500, false, 1}, {3500, false, 0}, {2999, false, 1}, {1000, true, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.later_ms);
        go_to(m, "cyc.quit");
        w.quits = 0;
        EXPECT_EQ(0, m->activate(m->user_data, quit));
        EXPECT_STREQ("Press again to quit", m->toast);
        if (s.reopen_first) {
            runtime_menu_close(m);
            runtime_menu_open(m);
        }
        w.now += s.later_ms;
        EXPECT_EQ(s.quits, m->activate(m->user_data, quit));
        EXPECT_EQ(s.quits, w.quits);
        runtime_menu_close(m);
        w.now += 10000;
    }
}

TEST_F(NesMenu, ResumeLeavesItsDoneToastForTheNextOpening)
{
    RuntimeMenu *m = FakeWindow::build();
    go_to(m, "system.resume");
    runtime_menu_input(m, RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    EXPECT_FALSE(runtime_menu_is_open(m));
    runtime_menu_open(m);
    EXPECT_STREQ("Done", m->toast);
    EXPECT_NE(0u, m->toast_frames);
}

TEST_F(NesMenu, StatesRowsNeedBothStateSlotsAndOpenTheirPanel)
{
    RuntimeMenu *m = FakeWindow::build(false);
    EXPECT_EQ("system.resume cyc.quit cyc.states(off) cyc.rewind(off)", rows(m, "System"));
    cyc_menu_destroy();
    m = FakeWindow::build(true);
    EXPECT_EQ("system.resume cyc.quit cyc.states cyc.rewind", rows(m, "System"));
    go_to(m, "cyc.rewind");
    runtime_menu_input(m, RUNTIME_MENU_NAV_ACCEPT, 1, 0);
    EXPECT_FALSE(runtime_menu_is_open(m));
    EXPECT_EQ(CYC_PANEL_REWIND, cyc_states_panel());
}

// The overlay without its ImGui context: the toggle closes a panel first,
// and navigation waits while a panel is open.
TEST_F(NesMenu, MenuActionClosesAnOpenPanelFirst)
{
    RuntimeMenu *m = FakeWindow::build();
    ASSERT_TRUE(cyc_overlay_open_panel(1));
    EXPECT_TRUE(cyc_overlay_is_open());
    const uint64_t cursor = runtime_menu_cursor(m);
    cyc_overlay_nav(RUNTIME_MENU_NAV_DOWN, 0);
    EXPECT_EQ(cursor, runtime_menu_cursor(m));
    cyc_overlay_toggle();
    EXPECT_FALSE(cyc_overlay_is_open());
    EXPECT_FALSE(runtime_menu_is_open(m));
    cyc_overlay_toggle();
    EXPECT_TRUE(runtime_menu_is_open(m));
    cyc_overlay_nav(RUNTIME_MENU_NAV_DOWN, 0);
    EXPECT_EQ(1u, runtime_menu_cursor(m));
}

// A disk of n sides in the drive (side 0), with the NOP BIOS: no disk-ID
// anchor, so auto-swap is refused whenever it is asked for.
void load_disk(uint32_t sides)
{
    FdsTestImage img;
    img.sides.clear();
    for (uint32_t s = 0; s < sides; s++)
        img.sides.push_back(FdsTestSide{{fds_test_file(0, 16)}, (uint8_t)(s & 1)});
    const std::vector<uint8_t> bios = fds_test_bios(), bytes = img.bytes();
    ASSERT_EQ(1, cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), nullptr));
    CycFdsHleProgram program = {};
    program.disk_program = 1;
    program.side_count = sides;
    program.readable_sides = cyc_fds_readable_sides();
    cyc_fds_hle_set_program(&program);
}

TEST_F(NesMenu, DiskDrivePageSidesAssistsAndTheDiskShortcut)
{
    // Fast loading forced by KORVANE_FDS_HLE; auto-swap switched on by the
    // user although this BIOS has no anchor for it.
    char message[256];
    ASSERT_EQ(1, cyc_fds_hle_parse_sources(nullptr, "fast-load", nullptr, message, sizeof message));
    cyc_fds_hle_layers()->layer[CYC_FDS_HLE_LAYER_SETTINGS][CYC_FDS_HLE_AUTO_SWAP] = 1;
    load_disk(20);
    cyc_fds_hle_resolve();
    FakeWindow &w = FakeWindow::get();
    w.settings.fds_auto_swap = 1;
    w.settings.fds_fast_load = -1;
    RuntimeMenu *m = FakeWindow::build(true, true);
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ("FAMICOM DISK SYSTEM", m->subtitle);
    EXPECT_EQ("Display,Graphics,Audio,System,Disk Drive,Controls", categories(m));
    // The forced assist is greyed; the refused one the user switched on
    // stays switchable.
    EXPECT_EQ("cyc.disk.side cyc.disk.next cyc.disk.eject cyc.hle.0 cyc.hle.1(off)", rows(m, "Disk Drive"));
    EXPECT_EQ(0u, rows(m, "Controls").find("cyc.shortcut.0(off) cyc.shortcut.1(off)")) << rows(m, "Controls");
    EXPECT_EQ(0, strncmp(find(m, "cyc.shortcut.0")->label, "Disk (show / swap side): D", 26))
        << find(m, "cyc.shortcut.0")->label;

    // Twenty sides: Empty and the first sixteen.
    const RuntimeMenuItem *side = find(m, "cyc.disk.side");
    ASSERT_EQ(17u, side->choice_count);
    EXPECT_STREQ("Empty", side->choice_labels[0]);
    EXPECT_EQ(-1, side->choice_values[0]);
    EXPECT_STREQ("Disk 1 Side B", side->choice_labels[2]);
    EXPECT_STREQ("Disk 8 Side B", side->choice_labels[16]);
    EXPECT_EQ(15, side->choice_values[16]);
    EXPECT_EQ(-1, side->min);
    EXPECT_EQ(15, side->max);

    // The live texts.
    EXPECT_EQ(0, strncmp(side->help, "Motor off.", 10)) << side->help;
    EXPECT_STREQ("Eject the disk", find(m, "cyc.disk.eject")->label);
    EXPECT_STREQ("Unavailable: no disk-ID check anchor is known for this BIOS.", find(m, "cyc.hle.0")->help);
    EXPECT_STREQ("Run disk loads at full speed. Now on (env).", find(m, "cyc.hle.1")->help);
    int32_t v = 9;
    EXPECT_EQ(1, m->get_value(m->user_data, find(m, "cyc.hle.0"), &v));
    EXPECT_EQ(1, v);

    // Switching the refused assist back to the game's default writes
    // config.ini; off and no longer refused, it stays switchable.
    go_to(m, "cyc.hle.0");
    const int saved = w.saved;
    runtime_menu_input(m, RUNTIME_MENU_NAV_LEFT, 1, 0);
    EXPECT_EQ(-1, w.settings.fds_auto_swap);
    EXPECT_EQ(saved + 1, w.saved);
    EXPECT_EQ(0xFF, cyc_fds_hle_layers()->layer[CYC_FDS_HLE_LAYER_SETTINGS][CYC_FDS_HLE_AUTO_SWAP]);
    EXPECT_TRUE(runtime_menu_item_enabled(m, find(m, "cyc.hle.0")));
    EXPECT_STREQ("HLE FAST", cyc_fds_hle_status_line());
    runtime_menu_close(m);

    // The eject row takes the disk out, then puts the last side back. While
    // a frame runs on "nes-emulation" the texts of the last pass stay.
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.eject")));
    EXPECT_EQ(-1, cyc_fds_current_side());
    cyc_menu_drive_busy = 1;
    cyc_menu_refresh();
    cyc_menu_drive_busy = 0;
    EXPECT_STREQ("Eject the disk", find(m, "cyc.disk.eject")->label);
    cyc_menu_refresh();
    EXPECT_STREQ("The drive is empty.", side->help);
    EXPECT_STREQ("Insert DISK 1 SIDE A", find(m, "cyc.disk.eject")->label);
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.eject")));
    EXPECT_EQ(0, cyc_fds_current_side());

    // Swap to the next side: the closed notice is shown first, then the
    // press aims at side B; the eject row cancels, then puts side A back.
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.next")));
    EXPECT_EQ(1, m->get_value(m->user_data, side, &v));
    EXPECT_EQ(1, v);
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.eject")));
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.eject")));
    EXPECT_EQ(0, cyc_fds_current_side());

    // Choosing a side aims at it: the drive is empty until the insert.
    EXPECT_EQ(1, m->set_value(m->user_data, side, 5));
    EXPECT_EQ(1, m->get_value(m->user_data, side, &v));
    EXPECT_EQ(5, v);
    cyc_menu_refresh();
    EXPECT_STREQ("Swapping: the drive is empty for a moment.", side->help);
    EXPECT_STREQ("Eject the disk", find(m, "cyc.disk.eject")->label);
    // The eject row cancels the swap.
    EXPECT_EQ(1, m->activate(m->user_data, find(m, "cyc.disk.eject")));
    EXPECT_EQ(1, m->get_value(m->user_data, side, &v));
    EXPECT_EQ(-1, v);
    // Empty ejects; an empty drive refuses it.
    EXPECT_EQ(0, m->set_value(m->user_data, side, -1));
}

} // namespace
