// The overlay on a real SDL renderer in a private X server: it draws only
// while something is shown, keeps the game's logical size, and a back end
// that does not start leaves the window without an overlay.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "overlay.h"
#include "settings.h"
#include "states.h"
#include "xvfb.h"

namespace
{

class Overlay : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        setenv("DISPLAY", x->display.c_str(), 1);
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("overlay", 0, 0, 512, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(nullptr, renderer) << SDL_GetError();
        cyc_settings_init(&settings);
        host.settings = &settings;
        host.title = "Skarrow 2";
    }
    void TearDown() override
    {
        cyc_overlay_shutdown();
        cyc_overlay_fail_renderer_backend = 0;
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A game picture at logical size 256 x 240, then an overlay frame; the
    // output afterwards.
    std::vector<uint32_t> frame()
    {
        SDL_RenderSetLogicalSize(renderer, 256, 240);
        SDL_SetRenderDrawColor(renderer, 20, 40, 60, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 200, 100, 50, 255);
        const SDL_Rect box = {10, 10, 100, 50};
        SDL_RenderFillRect(renderer, &box);
        cyc_overlay_frame();
        std::vector<uint32_t> px(512 * 480);
        SDL_Rect viewport;
        SDL_RenderGetViewport(renderer, &viewport);
        SDL_RenderSetViewport(renderer, nullptr);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 512 * 4);
        SDL_RenderSetViewport(renderer, &viewport);
        return px;
    }
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    CycSettings settings;
    CycOverlayHost host = {};
};

TEST_F(Overlay, DrawsOnlyWhileShownAndKeepsTheLogicalSize)
{
    ASSERT_TRUE(cyc_overlay_create(window, renderer, &host));
    const uint64_t before = cyc_overlay_frames;
    const std::vector<uint32_t> plain = frame();
    cyc_overlay_shutdown();
    ASSERT_TRUE(cyc_overlay_create(window, renderer, &host));
    // Closed, no notice, no panel: no ImGui frame and the same output.
    EXPECT_EQ(plain, frame());
    EXPECT_EQ(before, cyc_overlay_frames);

    runtime_menu_open(cyc_menu_object());
    const std::vector<uint32_t> open = frame();
    EXPECT_EQ(before + 1, cyc_overlay_frames);
    EXPECT_NE(plain, open);
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    EXPECT_EQ(256, w);
    EXPECT_EQ(240, h);
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    EXPECT_EQ(SDL_BLENDMODE_NONE, mode);

    // A notice alone is drawn too.
    runtime_menu_close(cyc_menu_object());
    cyc_overlay_set_notice("STATE SAVED", "slot 1");
    frame();
    EXPECT_EQ(before + 2, cyc_overlay_frames);
    cyc_overlay_set_notice("", "");
    EXPECT_EQ(plain, frame());
    EXPECT_EQ(before + 2, cyc_overlay_frames);
}

TEST_F(Overlay, ARendererBackEndThatFailsLeavesNoOverlay)
{
    cyc_overlay_fail_renderer_backend = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_overlay_create(window, renderer, &host));
    EXPECT_EQ("cyc ui: ImGui SDL_Renderer2 initialization failed\n", testing::internal::GetCapturedStderr());
    const uint64_t before = cyc_overlay_frames;
    runtime_menu_open(cyc_menu_object());
    frame();
    EXPECT_EQ(before, cyc_overlay_frames);
    // Events pass by without a context.
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    cyc_overlay_process_event(&e);
}

} // namespace
