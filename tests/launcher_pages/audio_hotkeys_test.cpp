// The audio, input and hotkeys pages and the picker completions through the
// page-test kit.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Settings pages are drawn frame by frame through a kit that records each item with its label,
// colour, window and position, and the tests look up and click those records. Rows are recognised
// by their muted label colour, which lets whole pages be compared as ordered lists. A click or
// drag changes the model or a plain value, which is then read back or seen in the next frame. The
// last test leaves drawing out and calls the picker completions directly, as a file dialog would,
// with a null path for no choice.
bool same_colour(const ImVec4 &a, const float *b)
{
    // Alpha is left out, so a label drawn faded still counts as having the theme colour.
    return a.x == b[0] && a.y == b[1] && a.z == b[2];
}

// Keeps items with id 0, which are plain text and not widgets, in colour 12 and in a window whose
// name contains the given part. The order of the kit's items is kept, so callers can check the
// order of rows as well as their presence.
std::vector<std::string> muted_labels(const PageKit &kit, const char *window_part)
{
    std::vector<std::string> out;
    for (const PageItem &item : kit.items)
        if (item.id == 0 && same_colour(item.text_colour, kit.theme.colors[12]) &&
            item.window.find(window_part) != std::string::npos)
            out.push_back(item.label);
    return out;
}

TEST(AudioPage, NesShowsVolumeAloneAndItsStepsClamp)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    // Starting at the upper end makes the first click on + a test of the clamp; the click on -
    // then shows the step of 5.
    m->settings.volume = 100;
    PageKit kit;
    kit.show(draw_audio_page, m.get());
    kit.frame(2);
    EXPECT_NE(kit.find("AUDIO"), nullptr);
    EXPECT_EQ(kit.find("LOCALIZATION"), nullptr);
    // Comparing the whole list also proves that no other row is drawn.
    EXPECT_EQ(muted_labels(kit, "audio"), std::vector<std::string>{"Volume"});
    EXPECT_NE(kit.find("100%"), nullptr);
    ASSERT_TRUE(kit.click("+"));
    EXPECT_EQ(m->settings.volume, 100);
    ASSERT_TRUE(kit.click("-"));
    EXPECT_EQ(m->settings.volume, 95);
    EXPECT_NE(kit.find("95%"), nullptr);
}

TEST(AudioPage, PsxRowsAndTheDeviceCombo)
{
    ModelPtr m = page_fixture_model(Fixture::Psx);
    PageKit kit;
    kit.show(draw_audio_page, m.get());
    kit.frame(2);
    // psx hides the sample rate; the host offers devices, the SPU and languages.
    EXPECT_EQ(muted_labels(kit, "audio"),
              (std::vector<std::string>{"Volume", "Output device", "High-quality SPU", "Language"}));
    ASSERT_TRUE(kit.click("##audiodev"));
    ASSERT_TRUE(kit.click("USB Headset"));
    EXPECT_STREQ(m->settings.audio_device, "USB Headset");
    ASSERT_TRUE(kit.click("##audiodev"));
    // The default device is stored as an empty string, not as the text shown in the list.
    ASSERT_TRUE(kit.click("(system default)"));
    EXPECT_STREQ(m->settings.audio_device, "");
}

TEST(AudioBufferSlider, PositionsCaptionsAndReset)
{
    PageKit kit;
    // 17 lies below the lowest value the slider can store, which is 20. It must be shown as it is
    // and not be raised by drawing alone.
    int value = 17;
    bool changed = false;
    kit.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 200));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetNextItemWidth(330);
        // The result is gathered with |= because a later frame without a change would otherwise
        // wipe out the report of an earlier one.
        changed |= draw_audio_buffer_slider("##buffer", value);
        ImGui::End();
    };
    kit.frame(2);
    EXPECT_EQ(audio_buffer_position(17), 0);
    EXPECT_NE(kit.find("17 ms - Experimental"), nullptr);
    // Dragged right and back to position 0: 20 is stored.
    const PageItem *slider = kit.find("##slider");
    ASSERT_NE(slider, nullptr);
    // Both points are worked out before more frames are drawn, so the item record is not needed
    // afterwards. The left point is one pixel inside the edge to be sure of hitting the slider.
    const ImVec2 middle = slider->centre(), left(slider->rect.Min.x + 1, middle.y);
    kit.move(middle);
    // The button stays down until after the move to the left, which makes the two positions one
    // drag.
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    kit.frame(2);
    // A position p stores 20 + 5 * p ms. The positions run from 0 to 32, so the middle is 16 and
    // gives 100.
    EXPECT_EQ(value, 20 + 5 * 16);
    kit.move(left);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    kit.frame(2);
    EXPECT_TRUE(changed);
    // Position 0 stores 20, so the original 17 cannot be reached again by dragging.
    EXPECT_EQ(value, 20);
    EXPECT_NE(kit.find("20 ms - Experimental / Unstable"), nullptr);

    // The top position stands for 20 + 5 * 32 = 180, so 185 is above the range: the handle rests
    // at 32 while the caption keeps the real number.
    value = 185;
    changed = false;
    kit.frame(2);
    EXPECT_EQ(audio_buffer_position(185), 32);
    EXPECT_NE(kit.find("185 ms - More reserve"), nullptr);
    // Drawing a value outside the range must not report a change, or merely opening the page would
    // alter the setting.
    EXPECT_FALSE(changed);
    ASSERT_TRUE(kit.click("Reset to Defaults"));
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 70);
    EXPECT_NE(kit.find("70 ms - Recommended"), nullptr);

    // 20 and 70 are exact matches with words of their own. Their neighbours show this: 19 and 21
    // share one word, and 69 and 71 fall on either side of the recommended value.
    struct Word {
        int ms;
        const char *word;
    } words[] = {{19, "Experimental"}, {20, "Experimental / Unstable"},
                 {21, "Experimental"}, {69, "Experimental"},
                 {70, "Recommended"},  {71, "More reserve"},
                 {180, "More reserve"}};
    for (const Word &w : words)
        EXPECT_STREQ(audio_buffer_word(w.ms), w.word) << w.ms;
}

TEST(InputPage, MultitapAndStylusSwitches)
{
    PageKit kit;
    ModelPtr psx = page_fixture_model(Fixture::Psx);
    kit.show(draw_input_page, psx.get());
    kit.frame(2);
    EXPECT_NE(kit.find("INPUT"), nullptr);
    EXPECT_NE(kit.find("Multitap analog (hack)"), nullptr);
    EXPECT_EQ(kit.find("Virtual Stylus"), nullptr);
    // The state is read before the click and compared afterwards, so the test holds whichever way
    // the fixture starts.
    const int before = launcher_multitap_enabled(psx.get());
    ASSERT_TRUE(kit.click("Multitap"));
    EXPECT_NE(launcher_multitap_enabled(psx.get()), before);

    ModelPtr nds = page_fixture_model(Fixture::Nds);
    // The same kit is pointed at another model; the rows that depend on the system must follow the
    // new one and not linger from the first.
    kit.show(draw_input_page, nds.get());
    kit.frame(2);
    EXPECT_EQ(kit.find("Multitap"), nullptr);
    const int stylus = launcher_stylus_enabled(nds.get());
    ASSERT_TRUE(kit.click("Virtual Stylus"));
    EXPECT_NE(launcher_stylus_enabled(nds.get()), stylus);
}

// ---------------------------------------------------------------------------
// Hotkeys

TEST(HotkeysPage, MasksFollowTheProfiles)
{
    // Each bit stands for one action index. For example 0xEC391 has bits 0, 4, 7, 8, 9, 14, 15,
    // 17, 18 and 19 set, ten in all, which matches the ten labels expected on the psx page below.
    struct Case {
        const char *profile;
        uint32_t mask;
    } cases[] = {{"psx", 0xEC391}, {"snes", 0xC7FF}, {"gba", 0x3F5}, {"smsgg", 0x7FF},
                 {"vb", 0x7FF},    {"nes", 0},       {"n64", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        ModelPtr m = page_bare_model(c.profile);
        EXPECT_EQ((uint32_t)m->profile->hotkey_mask, c.mask);
        EXPECT_EQ(hotkey_action_mask(m.get()), c.mask);
        m->solar_page = 1;
        // The flags only add to the profile's mask: this one adds bits 11 to 13, and the next adds
        // bit 16 while this one is still set.
        EXPECT_EQ(hotkey_action_mask(m.get()), c.mask | 0x3800u);
        m->hotkeys_page_flag = 1;
        EXPECT_EQ(hotkey_action_mask(m.get()), c.mask | 0x3800u | 0x10000u);
    }
    ModelPtr none = page_bare_model("psx");
    none->profile = nullptr;
    // Without a profile there is still a usable set, bits 0 to 10, rather than none.
    EXPECT_EQ(hotkey_action_mask(none.get()), 0x7FFu);

    // The psx page draws exactly its actions, in order.
    ModelPtr psx = page_fixture_model(Fixture::Psx);
    PageKit kit;
    kit.show(draw_hotkeys_page, psx.get());
    kit.frame(2);
    EXPECT_EQ(
        muted_labels(kit, "hotkeys"),
        (std::vector<std::string>{"Fullscreen", "Fast-forward", "Volume up", "Volume down", "FPS readout", "Rewind",
                                  "Save states menu", "Fast-forward toggle", "Quick save", "Quick load"}));
}

TEST(HotkeysPage, SharedLabelsWarnAndAClickStartsACapture)
{
    ModelPtr m = page_fixture_model(Fixture::Psx);
    // Indices 0, 4 and 7 are all in the psx mask, so all three labels are drawn; a label on an
    // action outside the mask would not appear.
    snprintf(m->hotkey_labels[0], LAUNCHER_LABEL_MAX, "%s", "F11");
    snprintf(m->hotkey_labels[4], LAUNCHER_LABEL_MAX, "%s", "F11");
    snprintf(m->hotkey_labels[7], LAUNCHER_LABEL_MAX, "%s", "F7");
    PageKit kit;
    kit.show(draw_hotkeys_page, m.get());
    kit.frame(2);
    ASSERT_EQ(kit.count("F11"), 2);
    // Both holders of a shared label carry the warning colour, not just the later one.
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(same_colour(kit.find("F11", i)->text_colour, kit.theme.colors[14]));
    EXPECT_FALSE(same_colour(kit.find("F7")->text_colour, kit.theme.colors[14]));
    // Ten actions are drawn and three have labels, which leaves seven.
    EXPECT_EQ(kit.count("(unbound)"), 7);
    // Hovering the second holder names the first one, so the hint points to the other action and
    // not to itself.
    kit.move(kit.find("F11", 1)->centre());
    EXPECT_NE(kit.find("Also assigned to Fullscreen"), nullptr);

    ASSERT_TRUE(kit.click("F7"));
    EXPECT_TRUE(m->capture_hotkey);
    // The stored index is the action's own number, not its row: this is only the third action
    // drawn, yet the index is 7.
    EXPECT_EQ(m->capture_hotkey_index, 7);
    const PageItem *armed = kit.find("[ press... ]");
    ASSERT_NE(armed, nullptr);
    EXPECT_TRUE(same_colour(armed->button_colour, kit.theme.colors[7]));
    // The armed button shows the prompt in place of its old label until the capture ends.
    EXPECT_EQ(kit.find("F7"), nullptr);
}

TEST(HotkeysPage, ColumnsByWidth)
{
    // The count is the width divided by 280, rounded down and kept within 1 to 3: 279 would give 0
    // but becomes 1, 560 gives 2, and 2000 would give 7 but becomes 3.
    struct Case {
        float width;
        int columns;
    } cases[] = {{100, 1}, {279, 1}, {559, 1}, {560, 2}, {839, 2}, {840, 3}, {2000, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(hotkey_columns(c.width), c.columns) << c.width;

    // Drawn narrow, every action is in one column.
    ModelPtr m = page_fixture_model(Fixture::Psx);
    PageKit kit(ImVec2(270, 880));
    kit.show(draw_hotkeys_page, m.get());
    kit.frame(2);
    const float x = kit.find("Fullscreen")->rect.Min.x;
    EXPECT_EQ(kit.find("Quick load")->rect.Min.x, x);
    kit.resize(ImVec2(1000, 880));
    // With three columns the actions fill rows from left to right, so the third shares the first
    // row and the fourth starts the second.
    EXPECT_EQ(kit.find("Volume up")->rect.Min.y, kit.find("Fullscreen")->rect.Min.y);
    EXPECT_GT(kit.find("Volume down")->rect.Min.y, kit.find("Fullscreen")->rect.Min.y);
}

// ---------------------------------------------------------------------------
// Picker completions

TEST(PickerCompletions, NullChangesNothingAndAPathForwards)
{
    using Completion = std::function<void(LauncherModel *, const char *)>;
    struct Case {
        const char *name;
        Completion fn;
    } cases[] = {
        {"game", on_game_file_picked},
        {"game panel", on_game_panel_file_picked},
        {"toolchain zip", on_toolchain_zip_picked},
        {"setup disc", on_setup_disc_picked},
        {"setup disc slot", [](LauncherModel *m, const char *p) { on_setup_disc_slot_picked(m, 0, p); }},
        {"bios", on_bios_picked},
        {"msu1 folder", on_msu1_folder_picked},
        {"hd pack", on_hd_pack_folder_picked},
        {"shader", on_shader_picked},
        {"memcard", [](LauncherModel *m, const char *p) { on_memcard_picked(m, 1, p); }},
        {"memcard created", [](LauncherModel *m, const char *p) { on_memcard_created(m, 1, p); }},
        {"save import", on_save_import_picked},
        {"rom patch", on_rom_patch_picked},
        {"pak save", [](LauncherModel *m, const char *p) { on_pak_save_picked(m, 0, p); }},
        {"pak cart", [](LauncherModel *m, const char *p) { on_pak_cart_picked(m, 0, p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps a change made by one completion from hiding or causing
        // a failure in the next.
        ModelPtr m = page_fixture_model(Fixture::Psx);
        ModelPtr copy((LauncherModel *)malloc(sizeof(LauncherModel)));
        // The copy is made byte by byte because memcmp also compares padding. Pointers inside are
        // copied as they are, so memory they lead to is not covered by the comparison.
        memcpy(copy.get(), m.get(), sizeof(LauncherModel));
        c.fn(m.get(), nullptr);
        EXPECT_EQ(memcmp(copy.get(), m.get(), sizeof(LauncherModel)), 0);
    }

    ModelPtr m = page_fixture_model(Fixture::Psx);
    m->msu1 = 1;
    m->hd_pack_row = 1;
    m->shader_row = 1;
    // An old message is planted so that the last check can tell a cleared error from one that was
    // never set.
    snprintf(m->job_error, sizeof m->job_error, "%s", "old error");
    on_msu1_folder_picked(m.get(), "/music");
    on_hd_pack_folder_picked(m.get(), "/packs/hires");
    on_shader_picked(m.get(), "/shaders/crt.glslp");
    on_toolchain_zip_picked(m.get(), "/downloads/tools.zip");
    EXPECT_STREQ(m->settings.msu1_folder, "/music");
    EXPECT_STREQ(m->settings.hd_pack_dir, "/packs/hires");
    EXPECT_STREQ(m->settings.shader_path, "/shaders/crt.glslp");
    EXPECT_STREQ(m->toolchain_archive, "/downloads/tools.zip");
    // The four calls run on one model, so this shows that the message is gone after all of them,
    // not which call removed it.
    EXPECT_STREQ(m->job_error, "");
}

} // namespace
