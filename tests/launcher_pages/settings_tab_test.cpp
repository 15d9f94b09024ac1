// The settings tab's two-column test and layout, and the row widgets'
// width rules and text shortening, through the page-test kit.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// The content width at which two columns just fit: 2N + G.
float two_column_width(const PageKit &kit)
{
    // The gap comes from the theme, so the expected width follows the theme's spacing. With a
    // label 180 pixels wide and a gap of 10, N is 180 + 150 + 30 = 360 and the result is 2 * 360 +
    // 10 = 730.
    const float gap = kit.theme.metrics[2];
    // CalcTextSize measures with ImGui's current font, which is set when a frame begins, so a
    // caller must run a frame before asking for this width.
    const float n = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * gap;
    return 2 * n + gap;
}

// The child of parent made with exactly this id ("page/set_r_1A2B3C4D").
ImGuiWindow *named_child(ImGuiWindow *parent, const char *id)
{
    // ImGui names a child window after its parent, the id and eight hex digits. The prefix alone
    // is not enough: "page/set_r_" also starts "page/set_r_system_1A2B3C4D". That name has 26
    // characters, while an exact "set_r" has 11 + 8 = 19, so the length check tells them apart.
    const std::string prefix = std::string(parent->Name) + "/" + id + "_";
    for (ImGuiWindow *c : parent->DC.ChildWindows)
        if (strncmp(c->Name, prefix.c_str(), prefix.size()) == 0 && strlen(c->Name) == prefix.size() + 8)
            return c;
    // Null means the parent has no such child; callers must check for it before reading a position
    // or size.
    return nullptr;
}

float padding()
{
    // This is the padding of one side; callers double it to get from content width to window
    // width.
    return ImGui::GetStyle().WindowPadding.x;
}

TEST(SettingsTab, OnePixelBelowTwoColumnsStacksAutoHeightChildren)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    PageKit kit;
    kit.show(draw_settings_tab, m.get());
    // One frame has to run before two_column_width can measure text.
    kit.frame();
    const float needed = two_column_width(kit);
    struct Case {
        float content;
        bool two;
    } cases[] = {{needed - 1, false}, {needed, true}};
    // The two widths pin the limit from both sides: one pixel short must stack the columns, and
    // exactly the needed width must already give two.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // The content region is the window width less the padding on the left and right, so both
        // are added back to land on the wanted content width.
        kit.resize(ImVec2(c.content + 2 * padding(), 880));
        EXPECT_EQ(settings_two_columns, c.two);
        ImGuiWindow *page = PageKit::window("page");
        ImGuiWindow *left = named_child(page, "set_l");
        ImGuiWindow *right = named_child(page, "set_r");
        // Both pointers are read below, so a missing column has to end the test here.
        ASSERT_TRUE(left && right);
        // The NES display page is extended: its column grows with its rows.
        EXPECT_TRUE(left->ChildFlags & ImGuiChildFlags_AutoResizeY);
        if (c.two) {
            EXPECT_FLOAT_EQ(right->Pos.y, left->Pos.y);
            EXPECT_GT(right->Pos.x, left->Pos.x + left->Size.x);
            // The NES audio page is not: a fixed 240-pixel column.
            EXPECT_FALSE(right->ChildFlags & ImGuiChildFlags_AutoResizeY);
            EXPECT_FLOAT_EQ(right->Size.y, 240);
        } else {
            EXPECT_FLOAT_EQ(right->Pos.x, left->Pos.x);
            // Stacked, the right column starts one gap under the left one: a left column at y 50
            // with height 300 and a gap of 10 puts it at 360.
            EXPECT_FLOAT_EQ(right->Pos.y, left->Pos.y + left->Size.y + kit.theme.metrics[2]);
            // The same audio page that has a fixed height beside the left column grows with its
            // rows once it is stacked.
            EXPECT_TRUE(right->ChildFlags & ImGuiChildFlags_AutoResizeY);
            EXPECT_FLOAT_EQ(left->Size.x, c.content);
        }
    }
}

TEST(SettingsTab, FurtherPagesStackInTheRightColumn)
{
    PageKit kit;
    // A disk program with its BIOS: "system" below the audio page.
    ModelPtr disk = page_fixture_model(Fixture::NesDisk);
    // Checked first, so that a missing child further down points to the layout and not to a
    // fixture without a system page.
    ASSERT_TRUE(page_system_visible(disk.get()));
    kit.show(draw_settings_tab, disk.get());
    // ImGui sizes an auto-height child from the contents it measured the frame before, so whatever
    // lies below it settles only on the second frame.
    kit.frame(2);
    ImGuiWindow *page = PageKit::window("page");
    ImGuiWindow *right = PageKit::child(page, "set_r_system");
    // "set_r" is also the start of "set_r_system", so the audio column needs the exact match of
    // named_child.
    ImGuiWindow *audio = named_child(page, "set_r");
    ASSERT_TRUE(right && audio);
    EXPECT_FLOAT_EQ(right->Pos.x, audio->Pos.x);
    EXPECT_FLOAT_EQ(right->Pos.y, audio->Pos.y + audio->Size.y + kit.theme.metrics[2]);

    // A cartridge: no system page.
    ModelPtr cart = page_fixture_model(Fixture::NesCart);
    kit.show(draw_settings_tab, cart.get());
    kit.frame(2);
    // The same kit drew this child for the disk model just before, so the lookup must not return a
    // child that is no longer drawn.
    EXPECT_EQ(PageKit::child(PageKit::window("page"), "set_r_system"), nullptr);

    // psx: the hotkeys in the right column, in the list's place.
    ModelPtr psx = page_fixture_model(Fixture::Psx);
    kit.show(draw_settings_tab, psx.get());
    kit.frame(2);
    page = PageKit::window("page");
    ImGuiWindow *input = PageKit::child(page, "set_r_input");
    ImGuiWindow *system = PageKit::child(page, "set_r_system");
    ImGuiWindow *hotkeys = PageKit::child(page, "set_r_hotkeys");
    ASSERT_TRUE(input && system && hotkeys);
    // Only the order from top to bottom matters here, not the exact distances.
    EXPECT_LT(input->Pos.y, system->Pos.y);
    EXPECT_LT(system->Pos.y, hotkeys->Pos.y);
    EXPECT_FLOAT_EQ(hotkeys->Pos.x, input->Pos.x);
    // ... and drawn there only.
    EXPECT_EQ(kit.count("Quick save"), 1);
    EXPECT_NE(kit.find("Quick save")->window.find("set_r_hotkeys"), std::string::npos);

    // gba: the hotkeys last, at full width below both columns.
    ModelPtr gba = page_fixture_model(Fixture::Gba);
    kit.show(draw_settings_tab, gba.get());
    kit.frame(2);
    page = PageKit::window("page");
    // In this layout the hotkeys are a child called "hotkeys", outside the "set_r_" names of the
    // right column.
    EXPECT_EQ(PageKit::child(page, "set_r_hotkeys"), nullptr);
    ImGuiWindow *left = named_child(page, "set_l");
    ImGuiWindow *solar = PageKit::child(page, "set_r_solar");
    ImGuiWindow *last = named_child(page, "hotkeys");
    ASSERT_TRUE(left && solar && last);
    EXPECT_FLOAT_EQ(last->Pos.x, left->Pos.x);
    EXPECT_FLOAT_EQ(last->Size.x, page->ContentRegionRect.GetWidth());
    // The page must clear the lower of the two column ends: with the left one ending at 500 and
    // the solar page at 620, it may start at 620 or below.
    EXPECT_GE(last->Pos.y, std::max(left->Pos.y + left->Size.y, solar->Pos.y + solar->Size.y));
    EXPECT_EQ(kit.count("Fast-forward"), 1);
}

// ---------------------------------------------------------------------------
// Row widgets

bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        // The high bits of the lead byte give the sequence length: 0xE3 >> 4 is 14, so three bytes
        // follow as one character. A stray continuation byte such as 0x82 matches none of the
        // patterns, gives 0 and is rejected.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off at the end of the string fails here, before the loop below could read
        // past it.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(RowWidgets, EllipsizeLeftCutsBetweenCodePoints)
{
    PageKit kit;
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"ascii", "/home/player/games/skarrow2/roms/skarrow2.nes"},
        {"two-byte", "\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xA9\xC3\xA8\xC3\xAA"},
        {"three-byte", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D"},
    };
    // An empty draw function is enough: the frame is needed only so that text can be measured
    // afterwards.
    kit.draw = [] {};
    kit.frame();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than each of the texts plus the ellipsis, so in the loop the width is the limit
        // and not the buffer.
        char out[192];
        const float full = ImGui::CalcTextSize(c.text.c_str()).x;
        // Fits: unchanged.
        ellipsize_left(c.text.c_str(), out, sizeof out, full);
        EXPECT_EQ(out, c.text);
        // Narrower than the ellipsis: the ellipsis alone.
        ellipsize_left(c.text.c_str(), out, sizeof out, 1);
        EXPECT_EQ(out, ellipsis);
        // Every width in between: "…" and a whole tail that fits, the
        // longest such tail.
        for (float w = 2; w < full; w += 1) {
            ellipsize_left(c.text.c_str(), out, sizeof out, w);
            const std::string r = out;
            ASSERT_TRUE(valid_utf8(r)) << w;
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // test.
            ASSERT_EQ(r.rfind(ellipsis, 0), 0u) << w;
            const std::string tail = r.substr(ellipsis.size());
            ASSERT_TRUE(c.text.size() >= tail.size() &&
                        c.text.compare(c.text.size() - tail.size(), tail.size(), tail) == 0);
            if (!tail.empty()) {
                // An empty tail is left out because the ellipsis alone may be wider than w, as in
                // the one-pixel call above.
                ASSERT_LE(ImGui::CalcTextSize(r.c_str()).x, w);
            }
        }
    }
    // A small buffer cuts whole code points too.
    char small[5];
    // The buffer holds four bytes and the terminator. The first character takes three bytes and a
    // second would need six, so the cut falls after three; the generous width keeps the width
    // limit out of play.
    ellipsize_left(cases[2].text.c_str(), small, sizeof small, 1000);
    EXPECT_EQ(std::string(small), "\xE3\x81\x82");
}

TEST(RowWidgets, Utf8FitNeverSplitsASequence)
{
    const char *text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x8E\xAE";
    // Indexed by max, each entry is the last character boundary not beyond it. The characters end
    // at bytes 1, 3, 6 and 10, so a limit of 5 gives 3, and a limit of 11, longer than the text,
    // gives 10.
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t max = 0; max < sizeof expected / sizeof *expected; max++)
        EXPECT_EQ(zel_utf8_fit(text, max), expected[max]) << max;
    EXPECT_EQ(zel_utf8_fit(nullptr, 4), 0u);
}

TEST(RowWidgets, ComboRowWidthKeepsTo150AndTheSpace)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    PageKit kit;
    float widths[3] = {};
    kit.draw = [&] {
        // Position and size apply to the next Begin, so they must come before it. The window fills
        // the display, which ties the space for a row to the display width of each case.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        widths[0] = combo_row_width(m.get(), "Rewind buffer", kit.theme, launcher_rewind_buffer_cycle,
                                    launcher_rewind_buffer_text);
        widths[1] = combo_row_width(m.get(), "Window size", kit.theme, launcher_display_window_size_cycle,
                                    launcher_display_window_size_text);
        widths[2] = value_column_width("VSync", kit.theme, true, 400);
        ImGui::End();
    };
    struct Case {
        float display;
        float expect[3]; // 0: computed below
    } cases[] = {{1100, {150, 0, 0}}, {220, {150, 150, 150}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        kit.resize(ImVec2(c.display, 600));
        const float pad = 2 * ImGui::GetStyle().FramePadding.x;
        // What a row has left for label and control: the window without its two paddings and one
        // gap. At 220 with a padding of 16 and a gap of 10 that is 178; a 45-pixel label would
        // leave 133, and the 150 minimum wins.
        const float space = c.display - 2 * padding() - kit.theme.metrics[2];
        EXPECT_FLOAT_EQ(widths[0], c.expect[0]);
        float size_text = 0;
        for (const char *t : {"960 \xC3\x97 720", "1280 \xC3\x97 960", "1600 \xC3\x97 1200", "1920 \xC3\x97 1440"})
            size_text = std::max(size_text, ImGui::CalcTextSize(t).x + pad);
        // The widest choice decides the column, but it does not go below 150.
        EXPECT_FLOAT_EQ(widths[1], c.expect[1] ? c.expect[1] : std::max(150.0f, size_text));
        // A combo needs its text, the frame padding on both sides and a square arrow button, whose
        // side is the frame height.
        const float column = 400 + pad + ImGui::GetFrameHeight();
        const float vsync_space = space - ImGui::CalcTextSize("VSync").x;
        // The wanted column is capped by the space beside the label.
        EXPECT_FLOAT_EQ(widths[2], c.expect[2] ? c.expect[2] : std::min(column, vsync_space));
    }
}

} // namespace
