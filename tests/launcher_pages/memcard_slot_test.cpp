// The memory-card slot cells and the psx save page: the used count and the
// filled squares from the status bits, the slot's default name, the dimmed
// disabled slot, the pickers, and the save page's 300-pixel columns with
// the Quick Mods cell.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace
{

// These tests draw the card cell and the save page into a PageKit window and check labels, picker
// requests, settings and raw vertices. A kit's draw function takes just a model and a theme, so
// the slot number reaches the cell through this shared variable, which a test sets before its
// first frame. Status bits go into a zeroed model, the cell draws them as squares, and squares_in
// turns the last frame's vertices back into indices to compare.
int slot_under_test;
void one_slot(LauncherModel *m, const LauncherTheme &theme)
{
    draw_memcard_slot(m, theme, slot_under_test);
}

// Packs a theme colour the way ImGui stores it in a vertex, so squares_in can compare colours
// exactly; alpha scales the theme's own alpha.
ImU32 u32(const LauncherTheme &t, int i, float alpha = 1.0f)
{
    const float *c = t.colors[i];
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3] * alpha));
}

// Square indices (0..14) of the page window's filled squares in colour: the
// strip lies 14 pixels under the 108-pixel card picture, 18 pixels high.
std::set<int> squares_in(ImU32 colour, ImU32 outline)
{
    ImGuiWindow *w = PageKit::window("page");
    std::set<int> found;
    if (!w)
        return found;
    const float top = w->Pos.y + ImGui::GetStyle().WindowPadding.y + 108 + 14;
    auto in_strip = [&](const ImDrawVert &v) { return v.pos.y >= top - 1 && v.pos.y <= top + 19; };
    const ImDrawList *dl = w->DrawList;
    float left = 1e9f, right = -1e9f;
    for (const ImDrawVert &v : dl->VtxBuffer)
        if (v.col == outline && in_strip(v)) {
            left = std::min(left, v.pos.x);
            right = std::max(right, v.pos.x);
        }
    // Fifteen squares have 14 gaps of 4 pixels between them, so adding one more gap gives 15 equal
    // steps: squares 20 wide span 356, and 360 / 15 is 24. Without outline vertices right stays
    // below left, the pitch is negative and the set stays empty.
    const float pitch = (right - left + 4) / 15;
    // Both edges of a square fall into the same step, since the gap follows the right edge: at a
    // pitch of 24, vertices 48 and 68 pixels from the left both give 2.
    for (const ImDrawVert &v : dl->VtxBuffer)
        if (v.col == colour && in_strip(v) && pitch > 0)
            found.insert((int)std::floor((v.pos.x - left + 0.5f) / pitch));
    return found;
}

TEST(MemcardSlot, CountSquaresAndName)
{
    PageKit kit;
    ModelPtr m = page_bare_model("psx");
    m->settings.memcard_enabled[0] = m->settings.memcard_enabled[1] = 1;
    m->memcard_inspected[1] = 1;
    // 0x25 sets bits 0, 2 and 5, hence 3 used blocks and squares 0, 2 and 5.
    m->memcard_blocks[1] = 0x25 | 0x8000; // bit 15 is no block
    slot_under_test = 1;
    kit.show(one_slot, m.get());
    kit.frame(2);
    EXPECT_NE(kit.find("3 / 15"), nullptr);
    const PageItem *name = kit.find("Memory Card 2");
    ASSERT_NE(name, nullptr);
    const float *accent = kit.theme.colors[7];
    EXPECT_EQ(name->text_colour.x, accent[0]);
    EXPECT_EQ(squares_in(u32(kit.theme, 7), u32(kit.theme, 6)), (std::set<int>{0, 2, 5}));

    // A path names the card by its file; the switch goes to the model.
    snprintf(m->settings.memcard_path[1], sizeof m->settings.memcard_path[1], "%s", "/cards/dir\\Blue.mcd");
    // Both kinds of slash end a folder name, so Blue.mcd alone is left as the label.
    kit.frame(2);
    EXPECT_NE(kit.find("Blue.mcd"), nullptr);
    ASSERT_TRUE(kit.click("Enabled"));
    EXPECT_EQ(m->settings.memcard_enabled[1], 0);
}

TEST(MemcardSlot, DisabledSlotIsDimmedAndMuted)
{
    PageKit kit;
    ModelPtr m = page_bare_model("psx");
    // The zeroed model leaves memcard_enabled[0] at 0, which is what disables the slot here.
    m->memcard_inspected[0] = 1;
    m->memcard_blocks[0] = 0x7;
    slot_under_test = 0;
    kit.show(one_slot, m.get());
    kit.frame(2);
    const PageItem *name = kit.find("Memory Card 1");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text_colour.x, kit.theme.colors[12][0]);
    const float alpha = ImGui::GetStyle().Alpha;
    EXPECT_EQ(squares_in(u32(kit.theme, 7, 0.4f * alpha), u32(kit.theme, 6, 0.4f * alpha)),
              (std::set<int>{0, 1, 2}));
    // The outline stays dimmed so that the strip is still found; the empty set then shows that no
    // square has the full-strength colour.
    EXPECT_TRUE(squares_in(u32(kit.theme, 7, alpha), u32(kit.theme, 6, 0.4f * alpha)).empty());
}

TEST(MemcardSlot, NewCreatesABlankCardAndBrowseSetsThePath)
{
    PageKit kit;
    TempDir tmp;
    ModelPtr m = page_bare_model("psx");
    slot_under_test = 0;
    kit.show(one_slot, m.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("New"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Create new memory card");
    EXPECT_EQ(kit.picks[0].mode, ZEL_PICK_SAVE);
    const std::string card = (tmp.path / "new.mcd").string();
    kit.complete(0, card.c_str());
    // 131072 bytes is 128 KiB, the size of a PS1 card: 16 blocks of 8 KiB, one of them for the
    // directory.
    EXPECT_EQ(std::filesystem::file_size(card), 131072u);
    EXPECT_STREQ(m->settings.memcard_path[0], card.c_str());
    kit.complete(0, nullptr); // cancelled: nothing changes

    ASSERT_TRUE(kit.click("Browse"));
    ASSERT_EQ(kit.picks.size(), 2u);
    EXPECT_EQ(kit.picks[1].title, "Select memory card image");
    EXPECT_EQ(kit.picks[1].filter_label, "PS1 memory card (.mcd .mcr .mc)");
    kit.complete(1, "/cards/other.mcr");
    EXPECT_STREQ(m->settings.memcard_path[0], "/cards/other.mcr");
}

TEST(SavePage, TwoCardColumnsAndQuickModsOnTheSecondRow)
{
    // Padding of 8 on both sides leaves 700 pixels: two columns and a gap take 608, three would
    // take 916, so the third cell wraps.
    PageKit kit(ImVec2(700 + 2 * 8, 600), LAUNCHER_THEME_DEFAULT);
    // Set after the kit is built, because its constructor applies the theme's style.
    ImGui::GetStyle().WindowPadding = ImVec2(8, 8);
    ModelPtr m = page_bare_model("psx");
    m->quick_mods_offered = 1;
    kit.show(draw_save_page, m.get());
    kit.frame(3);
    ImGuiWindow *page = PageKit::window("page");
    ASSERT_NE(page, nullptr);
    ImGuiWindow *c0 = PageKit::child(page, "mcc0"), *c1 = PageKit::child(page, "mcc1"),
                *c2 = PageKit::child(page, "mcc2");
    ASSERT_TRUE(c0 && c1 && c2);
    const float g = kit.theme.metrics[1];
    EXPECT_EQ(g, 8.0f);
    EXPECT_EQ(c0->Size.x, 300.0f);
    EXPECT_EQ(c1->Size.x, 300.0f);
    EXPECT_EQ(c1->Pos.x, c0->Pos.x + 300 + g);
    EXPECT_EQ(c1->Pos.y, c0->Pos.y);
    EXPECT_EQ(c2->Pos.x, c0->Pos.x);
    const float row_end = std::max(c0->Pos.y + c0->Size.y, c1->Pos.y + c1->Size.y);
    EXPECT_EQ(c2->Pos.y, row_end + 2 * ImGui::GetStyle().ItemSpacing.y + g);
    EXPECT_EQ(c2->Size.y, 250.0f);
    EXPECT_NE(kit.find("Quick Mods"), nullptr);

    // A narrow page: one column as wide as the page.
    kit.resize(ImVec2(240 + 16, 900));
    c0 = PageKit::child(PageKit::window("page"), "mcc0");
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0->Size.x, 240.0f);
}

TEST(SavePage, BatterySaveProfileShowsSaves)
{
    PageKit kit;
    ModelPtr m = page_bare_model("snes");
    kit.show(draw_save_page, m.get());
    kit.frame(2);
    EXPECT_NE(kit.find("SAVES"), nullptr);
    EXPECT_EQ(kit.find("Open Memory Card Manager"), nullptr);
}

} // namespace
