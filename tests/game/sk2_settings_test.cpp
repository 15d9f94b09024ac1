// The presentation module's settings: config.ini clamps and the [Game]
// block, the runtime menu's get/set/enabled over the twelve items, the
// command-line options with their refusals, and the descriptor's contents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../runner/temp_dir.h"
#include "settings.h"
#include "sk2_module.h"

namespace
{

// Lets the settings reader and writer call the module's own config functions, so the file tests
// below run them through a real config.ini while the clamp test calls sk2_config_read directly.
const CycGameConfigHooks HOOKS = {nullptr, sk2_config_read, sk2_config_write};

// The settings are globals, so each test resets them before and after itself and no test depends
// on the order of the run. The suites Sk2Config, Sk2Menu and Sk2Options are aliases of this
// fixture; they change the name in the report and nothing else.
struct Sk2Test : testing::Test {
    void SetUp() override
    {
        sk2_settings_reset();
    }
    void TearDown() override
    {
        sk2_settings_reset();
    }
};

// Compares ids by text and returns the address of the entry in sk2_menu_items itself, not a copy,
// so a test can compare the result with the pointer the menu model hands back. An id that isn't in
// the table gives null, and most callers pass the result straight on without a check.
const RuntimeMenuItem *item(const char *id)
{
    for (const RuntimeMenuItem &i : sk2_menu_items)
        if (!strcmp(i.id, id))
            return &i;
    return nullptr;
}

using Sk2Config = Sk2Test;

TEST_F(Sk2Config, ReadClampsEveryKeyIntoBothCopies)
{
    // Ranges differ by key. The toggle NoSpriteLimit counts any non-zero number as on, so -5 gives
    // 1, while CharGlide is clamped and -5 gives 0. Text without a number, such as "abc", reads as
    // 0. PresentScale runs from 1 to 6, so 0 is raised to 1.
    const struct {
        const char *key, *value;
        // Byte offset into Sk2Values, used on the stored and the live copy alike so that one loop
        // can check any field. A crop side adds its index times 4, the size of an int32_t element.
        size_t offset;
        int32_t expected;
    } cases[] = {
        {"PresentRate", "100", offsetof(Sk2Values, present_rate), 100},
        {"PresentRate", "1001", offsetof(Sk2Values, present_rate), 1000},
        {"PresentRate", "-3", offsetof(Sk2Values, present_rate), 0},
        // Held to 32 bits before the clamp: not narrowed to 100.
        {"PresentRate", "4294967396", offsetof(Sk2Values, present_rate), 1000},
        {"PresentRate", "-4294967196", offsetof(Sk2Values, present_rate), 0},
        {"PresentRate", "99999999999999999999999", offsetof(Sk2Values, present_rate), 1000},
        {"NoSpriteLimit", "-5", offsetof(Sk2Values, no_sprite_limit), 1},
        {"NoSpriteLimit", "0", offsetof(Sk2Values, no_sprite_limit), 0},
        {"NoSpriteLimit", "4294967296", offsetof(Sk2Values, no_sprite_limit), 1},
        {"CharGlide", "-5", offsetof(Sk2Values, char_glide), 0},
        {"CharGlide", "7", offsetof(Sk2Values, char_glide), 1},
        {"SteadyShots", "abc", offsetof(Sk2Values, steady_shots), 0},
        {"PresentScale", "0", offsetof(Sk2Values, present_scale), 1},
        {"PresentScale", "9", offsetof(Sk2Values, present_scale), 6},
        {"PresentScale", "3", offsetof(Sk2Values, present_scale), 3},
        {"OverscanLeft", "70", offsetof(Sk2Values, crop) + SK2_CROP_LEFT * 4, 64},
        {"OverscanTop", "-1", offsetof(Sk2Values, crop) + SK2_CROP_TOP * 4, 0},
        {"overscanright", "12", offsetof(Sk2Values, crop) + SK2_CROP_RIGHT * 4, 12},
        {"FlashSoften", "7", offsetof(Sk2Values, flash_soften), 3},
        {"FlowingColours", "5", offsetof(Sk2Values, flowing_colours), 2},
        {"ColourFade", "0", offsetof(Sk2Values, colour_fade), 0},
        {"CameraEasing", "2", offsetof(Sk2Values, camera_easing), 1},
        {"SpriteOrder", "-1", offsetof(Sk2Values, sprite_order), 0},
        {"EmuThread", "0", offsetof(Sk2Values, emu_thread), 0},
        {"ScreenShake", "1", offsetof(Sk2Values, screen_shake), 1},
    };
    for (const auto &c : cases) {
        // Without a fresh start a case could pass on what the previous one left: PresentRate
        // 4294967396 and the 23-digit number both expect 1000.
        sk2_settings_reset();
        sk2_config_read(nullptr, c.key, c.value);
        // The offset counts bytes, hence the step through char pointers before the field is read.
        // This needs the checked field to be an int32_t.
        const int32_t stored = *(const int32_t *)((const char *)&sk2_settings.stored + c.offset);
        const int32_t live = *(const int32_t *)((const char *)&sk2_settings.live + c.offset);
        EXPECT_EQ(c.expected, stored) << c.key << " = " << c.value;
        EXPECT_EQ(c.expected, live) << c.key << " = " << c.value;
    }
    // The config reader leaves the descriptor's rate to the next frame end.
    sk2_settings_reset();
    // The live value takes 180 at once but sk2_module.present_rate stays 0. The menu setter and
    // the command-line option behave differently: both write the descriptor immediately, as the
    // later tests check.
    sk2_config_read(nullptr, "PresentRate", "180");
    EXPECT_EQ(0u, sk2_module.present_rate);
    // Unknown keys change nothing.
    sk2_settings_reset();
    // A copy of the whole struct is compared byte by byte, so a change to any stored field would
    // show, not just to one that was thought of here.
    const Sk2Values before = sk2_settings.stored;
    sk2_config_read(nullptr, "Unknown", "5");
    EXPECT_EQ(0, memcmp(&before, &sk2_settings.stored, sizeof before));
}

// The menu has no choice for 100, so the row falls back to the text of its first choice. That
// affects the display alone: the live rate is still 100.
TEST_F(Sk2Config, StoredRateOf100ShowsAsSixtyInTheMenu)
{
    sk2_config_read(nullptr, "PresentRate", "100");
    EXPECT_EQ(100, sk2_settings.live.present_rate);
    // sk2_setting_ops supplies the callbacks, and the item table and its count are filled in on a
    // local copy, which leaves the module's own descriptor untouched for other tests.
    RuntimeMenuDesc desc = sk2_setting_ops;
    desc.items = sk2_menu_items;
    desc.item_count = SK2_MENU_ITEMS;
    RuntimeMenu *menu = runtime_menu_create(&desc);
    ASSERT_NE(menu, nullptr);
    char text[96];
    runtime_menu_value_text(menu, item("sk2.rate"), text);
    EXPECT_STREQ("60 (off)", text);
    runtime_menu_destroy(menu);
}

TEST_F(Sk2Config, GameBlockFollowsViewModeInKeyOrderAndReadsBack)
{
    TempDir dir;
    const std::string path = dir / "config.ini";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Chosen so that the block is partial, out of the writer's order and partly out of range:
    // OverscanLeft 70 has to become 64 and NoSpriteLimit -5 has to become 1 by the time it is
    // written back.
    fputs("[Game]\nViewMode = 1\nPresentRate = 120\nOverscanLeft = 70\nNoSpriteLimit = -5\nFlashSoften = 1\n"
          "ColourFade = 0\nCameraEasing = 0\n",
          f);
    fclose(f);
    CycSettings s;
    cyc_settings_init(&s);
    ASSERT_EQ(CYC_SETTINGS_READ, cyc_settings_read_file(&s, path.c_str(), nullptr, &HOOKS, nullptr, 0));
    // A command-line value never reaches the file.
    ASSERT_TRUE(sk2_option_set(nullptr, "--present-scale", "2"));
    const std::string fresh = dir / "fresh.ini";
    ASSERT_TRUE(cyc_settings_write(&s, fresh.c_str(), &HOOKS));
    const std::string text = slurp(fresh);
    const size_t at = text.find("[Game]\n");
    // Has to stop the test here, since substr with npos as its start would throw.
    ASSERT_NE(at, std::string::npos);
    // The comparison runs to the end of the text, so [Game] must also be the last block of a fresh
    // file. Keys the input lacked appear with their defaults, such as OverscanTop = 8.
    EXPECT_EQ("[Game]\n"
              "ViewMode = 1\n"
              "OverscanTop = 8\n"
              "OverscanBottom = 8\n"
              "OverscanLeft = 64\n"
              "OverscanRight = 8\n"
              "NoSpriteLimit = 1\n"
              "SpriteOrder = 1\n"
              "PresentScale = 4\n"
              "PresentRate = 120\n"
              "CharGlide = 1\n"
              "SteadyShots = 0\n"
              "EmuThread = 1\n"
              "ScreenShake = 0\n"
              "CameraEasing = 0\n"
              "FlashSoften = 1\n"
              "ColourFade = 0\n"
              "FlowingColours = 1\n",
              text.substr(at));
    // Saved into the file it was read from: the file's order, the clamped
    // values in place, the missing keys after its last one.
    ASSERT_TRUE(cyc_settings_write(&s, path.c_str(), &HOOKS));
    const std::string merged = slurp(path);
    // Position 0 means the file starts with this text. The closing [Display] line shows that the
    // missing keys went in at the end of the [Game] block, ahead of the next one, and not at the
    // end of the file.
    EXPECT_EQ(0u, merged.find("[Game]\nViewMode = 1\nPresentRate = 120\nOverscanLeft = 64\nNoSpriteLimit = 1\n"
                              "FlashSoften = 1\nColourFade = 0\nCameraEasing = 0\nOverscanTop = 8\nOverscanBottom = 8\n"
                              "OverscanRight = 8\nSpriteOrder = 1\nPresentScale = 4\nCharGlide = 1\nSteadyShots = 0\n"
                              "EmuThread = 1\nScreenShake = 0\nFlowingColours = 1\n[Display]\n"))
        << merged;

    // The written file reads back to the same stored values.
    const Sk2Values written = sk2_settings.stored;
    // Puts the defaults back first; otherwise the comparison would hold even if the second read
    // did nothing.
    sk2_settings_reset();
    ASSERT_EQ(CYC_SETTINGS_READ, cyc_settings_read_file(&s, path.c_str(), nullptr, &HOOKS, nullptr, 0));
    EXPECT_EQ(0, memcmp(&written, &sk2_settings.stored, sizeof written));
}

using Sk2Menu = Sk2Test;

TEST_F(Sk2Menu, TwelveItemsInOrderWithTheirGroupsAndChoices)
{
    // One row per menu item, in menu order. The loop runs to SK2_MENU_ITEMS and uses the same
    // index for both tables, so a new item needs a row at the same position here.
    const struct {
        const char *id, *group, *label;
        uint32_t kind;
        int32_t max;
    } rows[] = {
        {"sk2.rate", "Smooth motion", "Pictures per second", RUNTIME_MENU_CHOICE, 3},
        {"sk2.ease", "Smooth motion", "Camera easing", RUNTIME_MENU_CHOICE, 1},
        {"sk2.glide", "Smooth motion", "Character glide", RUNTIME_MENU_TOGGLE, 1},
        {"sk2.shots", "Smooth motion", "Steady shots", RUNTIME_MENU_TOGGLE, 1},
        {"sk2.thread", "Smooth motion", "Second core", RUNTIME_MENU_TOGGLE, 1},
        {"sk2.flash", "Picture", "Screen flashes", RUNTIME_MENU_CHOICE, 3},
        {"sk2.flow", "Picture", "Water & clouds", RUNTIME_MENU_CHOICE, 2},
        {"sk2.cfade", "Smooth motion", "Colour cycling", RUNTIME_MENU_CHOICE, 1},
        {"sk2.shake", "Picture", "Screen shake", RUNTIME_MENU_TOGGLE, 1},
        {"sk2.unlimit", "Picture", "No sprite flicker", RUNTIME_MENU_TOGGLE, 1},
        {"sk2.order", "Picture", "Overlapping sprites", RUNTIME_MENU_CHOICE, 1},
        {"sk2.crop", "Picture", "Edge crop", RUNTIME_MENU_CHOICE, 3},
    };
    for (int k = 0; k < SK2_MENU_ITEMS; k++) {
        const RuntimeMenuItem &i = sk2_menu_items[k];
        EXPECT_STREQ(rows[k].id, i.id);
        EXPECT_STREQ(rows[k].group, i.group);
        EXPECT_STREQ(rows[k].label, i.label);
        EXPECT_EQ(rows[k].kind, i.kind) << i.id;
        EXPECT_EQ(0, i.min);
        EXPECT_EQ(rows[k].max, i.max) << i.id;
        EXPECT_EQ(1, i.step);
        ASSERT_NE(i.help, nullptr);
        // A choice item needs a label for every value from 0 to max, so sk2.rate with max 3 has 4.
        // Toggles carry no labels and count 0.
        EXPECT_EQ(i.kind == RUNTIME_MENU_CHOICE ? (uint64_t)rows[k].max + 1 : 0u, i.choice_count) << i.id;
        // The rate is the one row whose choices stand for other numbers, such as 240 for the last.
        // Every other row works with the plain index from 0 to max.
        EXPECT_EQ(k == 0, i.choice_values != nullptr) << i.id;
    }
    EXPECT_STREQ("Custom (config.ini)", sk2_menu_items[11].choice_labels[3]);
    EXPECT_EQ(240, sk2_menu_items[0].choice_values[3]);
}

// Value text and enabled state of every row through the menu model, at the
// rates 0 and 120.
TEST_F(Sk2Menu, RowsAtRatesZeroAndOneTwenty)
{
    RuntimeMenuDesc desc = sk2_setting_ops;
    desc.items = sk2_menu_items;
    desc.item_count = SK2_MENU_ITEMS;
    RuntimeMenu *menu = runtime_menu_create(&desc);
    ASSERT_NE(menu, nullptr);
    // The two texts of a row differ for the rate alone. Switching the rate to 0 greys out easing,
    // glide, shots and thread but keeps the values they show; colour cycling stays enabled
    // although it shares their group.
    const struct {
        const char *id;
        const char *text0, *text120;
        int enabled0, enabled120;
    } rows[] = {
        {"sk2.rate", "60 (off)", "120", 1, 1},
        {"sk2.ease", "Gentle", "Gentle", 0, 1},
        {"sk2.glide", "On", "On", 0, 1},
        {"sk2.shots", "Off", "Off", 0, 1},
        {"sk2.thread", "On", "On", 0, 1},
        {"sk2.flash", "Steady glow", "Steady glow", 1, 1},
        {"sk2.flow", "Calm", "Calm", 1, 1},
        {"sk2.cfade", "Smooth", "Smooth", 1, 1},
        {"sk2.shake", "Off", "Off", 1, 1},
        {"sk2.unlimit", "On", "On", 1, 1},
        {"sk2.order", "Lower on screen in front", "Lower on screen in front", 1, 1},
        {"sk2.crop", "Standard", "Standard", 1, 1},
    };
    for (int rate : {0, 120}) {
        ASSERT_EQ(1, sk2_setting_set(nullptr, item("sk2.rate"), rate));
        for (const auto &r : rows) {
            char text[96];
            runtime_menu_value_text(menu, item(r.id), text);
            EXPECT_STREQ(rate ? r.text120 : r.text0, text) << r.id << " at " << rate;
            EXPECT_EQ(rate ? r.enabled120 : r.enabled0, sk2_setting_enabled(nullptr, item(r.id)))
                << r.id << " at " << rate;
        }
    }
    // Steady shots needs character glide; the order needs no sprite flicker.
    ASSERT_EQ(1, sk2_setting_set(nullptr, item("sk2.glide"), 0));
    EXPECT_EQ(0, sk2_setting_enabled(nullptr, item("sk2.shots")));
    ASSERT_EQ(1, sk2_setting_set(nullptr, item("sk2.unlimit"), 0));
    EXPECT_EQ(0, sk2_setting_enabled(nullptr, item("sk2.order")));
    // The empty initialiser leaves the id null. An item without an id counts as enabled, and
    // asking about it must not compare a null string.
    const RuntimeMenuItem no_id = {};
    EXPECT_EQ(1, sk2_setting_enabled(nullptr, &no_id));
    runtime_menu_destroy(menu);
}

TEST_F(Sk2Menu, SetWritesBothCopiesClampsAndRefuses)
{
    // Numbers out of range are clamped and still reported as set: 5000 becomes 1000 and returns 1.
    // The crop is the exception, since its value picks a preset: 0 gives 0 pixels, 1 gives 8 and 2
    // gives 12, so there is nothing to clamp to. The crop offset reaches the first side only.
    const struct {
        const char *id;
        int32_t value;
        int result;
        size_t offset;
        int32_t expected;
    } cases[] = {
        {"sk2.rate", 180, 1, offsetof(Sk2Values, present_rate), 180},
        {"sk2.rate", 5000, 1, offsetof(Sk2Values, present_rate), 1000},
        {"sk2.rate", -4, 1, offsetof(Sk2Values, present_rate), 0},
        {"sk2.glide", 5, 1, offsetof(Sk2Values, char_glide), 1},
        {"sk2.unlimit", -1, 1, offsetof(Sk2Values, no_sprite_limit), 1},
        {"sk2.shake", 0, 1, offsetof(Sk2Values, screen_shake), 0},
        {"sk2.ease", 9, 1, offsetof(Sk2Values, camera_easing), 1},
        {"sk2.flash", 9, 1, offsetof(Sk2Values, flash_soften), 3},
        {"sk2.flow", -2, 1, offsetof(Sk2Values, flowing_colours), 0},
        {"sk2.flow", 9, 1, offsetof(Sk2Values, flowing_colours), 2},
        {"sk2.order", 0, 1, offsetof(Sk2Values, sprite_order), 0},
        {"sk2.cfade", 2, 1, offsetof(Sk2Values, colour_fade), 1},
        {"sk2.crop", 2, 1, offsetof(Sk2Values, crop), 12},
        {"sk2.crop", 0, 1, offsetof(Sk2Values, crop), 0},
        // Custom and anything else is refused; the crop stays Standard.
        {"sk2.crop", 3, 0, offsetof(Sk2Values, crop), 8},
        {"sk2.crop", -1, 0, offsetof(Sk2Values, crop), 8},
    };
    for (const auto &c : cases) {
        sk2_settings_reset();
        // Cleared by hand for each case so that the flag checked below can come from this one set
        // call.
        sk2_frame.stale = 0;
        EXPECT_EQ(c.result, sk2_setting_set(nullptr, item(c.id), c.value)) << c.id << " " << c.value;
        EXPECT_EQ(c.expected, *(const int32_t *)((const char *)&sk2_settings.stored + c.offset)) << c.id;
        EXPECT_EQ(c.expected, *(const int32_t *)((const char *)&sk2_settings.live + c.offset)) << c.id;
        // The setter copies the clamped rate into the descriptor at once, so -4 must arrive there
        // as 0 and not as a huge unsigned number.
        if (!strcmp(c.id, "sk2.rate")) {
            EXPECT_EQ((uint32_t)c.expected, sk2_module.present_rate);
        }
        // These six settings mark the frame stale when set. Easing, glide, colour cycling and the
        // crop leave the flag at 0, whether the crop choice is accepted or refused.
        const bool restages = !strcmp(c.id, "sk2.rate") || !strcmp(c.id, "sk2.unlimit") || !strcmp(c.id, "sk2.shake") ||
                              !strcmp(c.id, "sk2.flash") || !strcmp(c.id, "sk2.flow") || !strcmp(c.id, "sk2.order");
        EXPECT_EQ(restages ? 1 : 0, sk2_frame.stale) << c.id;
    }
    // An id the module doesn't know is refused by both calls, and the getter leaves the caller's
    // variable alone, which the 7 shows.
    RuntimeMenuItem unknown = {};
    unknown.id = "sk2.nothing";
    EXPECT_EQ(0, sk2_setting_set(nullptr, &unknown, 1));
    int32_t v = 7;
    EXPECT_EQ(0, sk2_setting_get(nullptr, &unknown, &v));
    EXPECT_EQ(7, v);
}

// Choosing "Custom (config.ini)" with the menu's right key from "More":
// refused, no toast, the crop stays.
TEST_F(Sk2Menu, CustomCropIsRefusedThroughTheModel)
{
    RuntimeMenuDesc desc = sk2_setting_ops;
    desc.items = sk2_menu_items;
    desc.item_count = SK2_MENU_ITEMS;
    RuntimeMenu *menu = runtime_menu_create(&desc);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(1, sk2_setting_set(nullptr, item("sk2.crop"), 2));
    ASSERT_EQ(1, runtime_menu_find_category(menu, "Picture"));
    // Edge crop is the last row of the Picture page.
    const uint64_t rows = runtime_menu_page_count(menu);
    // Flashes, water, shake, flicker, order and crop make six. Colour cycling sits among them in
    // the item table but belongs to the other group, so it isn't counted.
    ASSERT_EQ(6u, rows);
    menu->cursor = rows - 1;
    ASSERT_EQ(item("sk2.crop"), runtime_menu_page_item(menu, (int)menu->cursor, nullptr, 0));
    // Steps from choice 2 to choice 3, Custom, which the setter refuses. The crop stays at 12 and
    // no toast starts. This has to come before the successful step below, which leaves a toast
    // behind.
    runtime_menu_activate(menu, +1, 0, 0);
    EXPECT_EQ(12, sk2_settings.live.crop[0]);
    EXPECT_EQ(0u, menu->toast_frames);
    // From the unchanged choice 2 one step left is Standard, 8 pixels. That it lands there also
    // shows the refused step didn't move the selection.
    runtime_menu_activate(menu, -1, 0, 0);
    EXPECT_EQ(8, sk2_settings.stored.crop[3]);
    EXPECT_STREQ("Saved", menu->toast);
    runtime_menu_destroy(menu);
}

using Sk2Options = Sk2Test;

TEST_F(Sk2Options, RefusalsAndLiveOnlyValues)
{
    // Options refuse what config.ini would clamp: a rate of 1001 is an error here but 1000 there.
    // An overscan needs exactly four numbers from 0 to 64; blanks and a sign may come before a
    // number, but nothing may follow it except the comma. The rate 18446744073709551736 is 2 to
    // the 64th plus 120, so a wrapping 64-bit read would take it for a valid 120.
    const struct {
        const char *name, *value;
        bool accepted;
    } cases[] = {
        {"--overscan", "8,8,8", false},
        {"--overscan", "8,8,8,8x", false},
        {"--overscan", "0,0,0,65", false},
        {"--overscan", "8,8,8,8,", false},
        {"--overscan", "1 ,2,3,4", false},
        {"--overscan", "-1,0,0,0", false},
        {"--overscan", "4294967300,0,0,0", false}, // wraps to 4 through a 32-bit read
        {"--overscan", "", false},
        {"--overscan", nullptr, false},
        {"--overscan", "4,4,0,0", true},
        {"--overscan", " 1, +2,3,-0", true},
        {"--present-rate", "1001", false},
        {"--present-rate", "-1", false},
        {"--present-rate", "", false},
        {"--present-rate", "12x", false},
        {"--present-rate", "18446744073709551736", false},
        {"--present-rate", "1000", true},
        {"--present-rate", "0", true},
        {"--emu-thread", "2", false},
        {"--emu-thread", "1", true},
        {"--present-scale", "0", false},
        {"--present-scale", "7", false},
        {"--present-scale", "6", true},
        {"--plain", "1", true},
        {"--plain", "2", false},
        {"--no-sprite-limit", "0", true},
        {"--sprite-order", "1", true},
        {"--screen-shake", "1", true},
        {"--char-glide", "0", true},
        {"--steady-shots", "1", true},
        {"--camera-easing", "0", true},
        {"--camera-easing", "on", false},
        {"--no-such-option", "1", false},
    };
    for (const auto &c : cases) {
        sk2_settings_reset();
        EXPECT_EQ(c.accepted, sk2_option_set(nullptr, c.name, c.value))
            << c.name << " " << (c.value ? c.value : "(none)");
        // Stored copies never change from the command line.
        Sk2Values defaults = sk2_settings.stored;
        sk2_settings_reset();
        EXPECT_EQ(0, memcmp(&defaults, &sk2_settings.stored, sizeof defaults)) << c.name;
    }

    sk2_settings_reset();
    ASSERT_TRUE(sk2_option_set(nullptr, "--present-rate", "240"));
    EXPECT_EQ(240, sk2_settings.live.present_rate);
    EXPECT_EQ(0, sk2_settings.stored.present_rate);
    EXPECT_EQ(240u, sk2_module.present_rate);
    // A refused value must leave the earlier one in force, not fall back to the default or to the
    // nearest limit.
    EXPECT_FALSE(sk2_option_set(nullptr, "--present-rate", "1001"));
    EXPECT_EQ(240, sk2_settings.live.present_rate);
}

// Four unequal sides match no preset, so the crop row reads Custom. That choice can be shown but
// not selected, since the setter refuses it.
TEST_F(Sk2Options, OverscanChangesTheLiveCropOnly)
{
    ASSERT_TRUE(sk2_option_set(nullptr, "--overscan", "4,4,0,0"));
    const int32_t live[4] = {4, 4, 0, 0}, stored[4] = {8, 8, 8, 8};
    EXPECT_EQ(0, memcmp(live, sk2_settings.live.crop, sizeof live));
    EXPECT_EQ(0, memcmp(stored, sk2_settings.stored.crop, sizeof stored));
    RuntimeMenuDesc desc = sk2_setting_ops;
    desc.items = sk2_menu_items;
    desc.item_count = SK2_MENU_ITEMS;
    RuntimeMenu *menu = runtime_menu_create(&desc);
    char text[96];
    runtime_menu_value_text(menu, item("sk2.crop"), text);
    EXPECT_STREQ("Custom (config.ini)", text);
    runtime_menu_destroy(menu);
    // Filled with zeros so that strstr finds a terminator after the text. The fclose below has to
    // come before the search because the stream may still hold the output in its own buffer.
    char buffer[2048] = {};
    FILE *f = fmemopen(buffer, sizeof buffer, "w");
    sk2_config_write(nullptr, f);
    fclose(f);
    EXPECT_NE(nullptr, strstr(buffer, "OverscanTop = 8\nOverscanBottom = 8\nOverscanLeft = 8\nOverscanRight = 8\n"));
    // A config read of any key puts the stored crop back into the live one.
    sk2_config_read(nullptr, "CharGlide", "1");
    EXPECT_EQ(0, memcmp(stored, sk2_settings.live.crop, sizeof stored));
}

TEST_F(Sk2Options, LogOptionsOpenWithHeadersAndRefuseUnopenablePaths)
{
    TempDir dir;
    ASSERT_TRUE(sk2_option_set(nullptr, "--scroll-log", (dir / "scroll.txt").c_str()));
    ASSERT_TRUE(sk2_option_set(nullptr, "--ppu-log", (dir / "ppu.txt").c_str()));
    ASSERT_TRUE(sk2_option_set(nullptr, "--oam-log", (dir / "oam.txt").c_str()));
    // A second --oam-log closes the first file and opens the new one.
    ASSERT_TRUE(sk2_option_set(nullptr, "--oam-log", (dir / "oam2.txt").c_str()));
    testing::internal::CaptureStderr();
    // The parent folder doesn't exist, so the file can't be created. The option then returns false
    // and prints the path followed by the system's error text.
    const std::string missing = dir / "no/such/folder.txt";
    EXPECT_FALSE(sk2_option_set(nullptr, "--ppu-log", missing.c_str()));
    EXPECT_EQ(missing + ": No such file or directory\n", testing::internal::GetCapturedStderr());
    // The files have to be closed before they are read back, as a header may still wait in a
    // stream's buffer. The OAM log has no header, so both of its files are expected empty.
    sk2_settings_reset(); // closes the files
    EXPECT_EQ("# frame  sprites  busiestLine  bands  line:scrollX,scrollY ... (line:off = background off)\n",
              slurp(dir / "scroll.txt"));
    EXPECT_EQ("# frame pal <32 bytes> chr <8 x 1KB checksums> lines <y:[Bb][Ss][Tt]mask> (B/S = $1000 table, T = "
              "8x16)\n",
              slurp(dir / "ppu.txt"));
    EXPECT_EQ("", slurp(dir / "oam.txt"));
    EXPECT_EQ("", slurp(dir / "oam2.txt"));
}

// Pins the empty slots as well as the filled ones, so adding a callback, a menu item or an option
// to the module means changing this test with it.
TEST_F(Sk2Test, DescriptorCarriesTheModulesSlots)
{
    const CycGameModule *m = cyc_game_module_get();
    ASSERT_EQ(&sk2_module, m);
    EXPECT_EQ(nullptr, m->user);
    EXPECT_EQ(&sk2_picture, m->picture);
    EXPECT_EQ(&sk2_picture_geometry, m->picture_geometry);
    EXPECT_EQ(0u, m->view_mode_choices);
    EXPECT_EQ(nullptr, m->replay_policy);
    EXPECT_EQ(nullptr, m->view_mode_set);
    EXPECT_EQ(sk2_menu_items, m->menu_items);
    EXPECT_EQ(12u, m->menu_item_count);
    ASSERT_NE(nullptr, m->setting_ops);
    EXPECT_EQ(sk2_setting_get, m->setting_ops->get_value);
    EXPECT_EQ(sk2_setting_set, m->setting_ops->set_value);
    EXPECT_EQ(sk2_setting_enabled, m->setting_ops->is_enabled);
    EXPECT_EQ(nullptr, m->setting_ops->activate);
    EXPECT_EQ(nullptr, m->setting_ops->changed);
    EXPECT_EQ(14u, m->option_count);
    EXPECT_EQ(sk2_options, m->options);
    // On/off options are no exception: they are written with a 0 or 1 after the name, as in
    // --char-glide 0.
    for (uint64_t k = 0; k < m->option_count; k++)
        EXPECT_EQ(1, m->options[k].takes_value) << m->options[k].name;
    EXPECT_NE(nullptr, m->config_read);
    EXPECT_NE(nullptr, m->config_write);
    EXPECT_NE(nullptr, m->power_on);
    EXPECT_EQ(nullptr, m->frame_begin);
    EXPECT_NE(nullptr, m->frame_end);
    EXPECT_NE(nullptr, m->option_set);
    EXPECT_NE(nullptr, m->state_loaded);
    EXPECT_NE(nullptr, m->phase);
    EXPECT_EQ(nullptr, m->input);
    EXPECT_EQ(nullptr, m->event);
    EXPECT_EQ(nullptr, m->audio);
    EXPECT_EQ(0u, m->audio_rate);
    EXPECT_EQ(nullptr, m->binding_defaults);
    EXPECT_EQ(nullptr, m->register_commands);
    EXPECT_EQ(nullptr, m->overlay_active);
    EXPECT_EQ(nullptr, m->overlay_draw);
    EXPECT_EQ(0, m->preferred_width);
}

} // namespace
