/*
 * Runs two Dear ImGui frames with no window or renderer backend and checks that they leave
 * vertices to draw. The character and index widths are pinned at compile time.
 */
#include <gtest/gtest.h>

#include "imgui_compat.h"

TEST(ImguiSmoke, FrameWithoutWindowAndWideChars)
{
    static_assert(sizeof(ImWchar) == 4, "ImWchar must hold code points above U+FFFF");
    static_assert(sizeof(ImDrawIdx) == 2, "draw indices are 16-bit");
    IMGUI_CHECKVERSION();
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    // No backend does it here, so this call builds the font atlas that NewFrame needs.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60.0f;
    // A new window is measured on its first frame and drawn from the second.
    for (int frame = 0; frame < 2; frame++) {
        ImGui::NewFrame();
        ImGui::Begin("smoke");
        ImGui::TextUnformatted("hello");
        ImGui::End();
        ImGui::Render();
    }
    // The context owns the draw data, so it is read before DestroyContext.
    ImDrawData *dd = ImGui::GetDrawData();
    ASSERT_NE(dd, nullptr);
    EXPECT_GT(dd->TotalVtxCount, 0);
    ImWchar wide = (ImWchar)0x1F600; // an emoji outside the BMP
    EXPECT_EQ((unsigned)wide, 0x1F600u);
    EXPECT_EQ((int)ImGuiChildFlags_Borders, (int)ImGuiChildFlags_Border);
    ImGui::DestroyContext(ctx);
}
