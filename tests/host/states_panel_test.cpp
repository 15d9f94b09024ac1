// The states panel drawn by Dear ImGui on SDL's software renderer (dummy
// video driver) with synthetic key and controller events: moving in the
// browser's grid, which keys repeat, saving, loading and closing with their
// status texts, the status JSON, and the panel's colour in a drawn frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../runner/temp_dir.h"
#include "imgui_compat.h"
#include "imgui_impl_sdl2.h"
#include "imgui_internal.h"
#include "imgui_impl_sdlrenderer2.h"
#include "states.h"
#include "states_fake_host.h"

namespace
{

// The constructor returns at the first step that fails and leaves the later pointers null; the
// destructor then takes down only what was built. Tests must check ok() before they use the rig,
// which NEED_RIG does.
struct PanelRig {
    TempDir dir;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    ImGuiContext *ctx = nullptr;

    // The variable's old value is put back at the end, since the environment is shared by all
    // tests in the process. The flag tells a variable that was unset from one set to an empty
    // string.
    std::string old_driver;
    bool had_driver = false;

    PanelRig()
    {
        if (const char *d = getenv("SDL_VIDEODRIVER")) {
            old_driver = d;
            had_driver = true;
        }
        // Must come before SDL_Init, which picks the video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return;
        window = SDL_CreateWindow("states", 0, 0, 1280, 720, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (!renderer)
            return;
        ctx = ImGui::CreateContext();
        // Without an ini file ImGui neither restores a window position from an earlier run nor
        // writes one into the working folder.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().LogFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui_ImplSDL2_InitForSDLRenderer(window, renderer);
        ImGui_ImplSDLRenderer2_Init(renderer);
        // Last, because the states unit is given the renderer; its quick state path lies inside
        // the temporary folder.
        FakeStatesHost::start(renderer, dir / "saves/game.cycstate");
    }
    // Takes things down in reverse: the states unit first, while the renderer that its preview
    // textures belong to still exists, then the ImGui backends before their context, then the
    // renderer before its window.
    ~PanelRig()
    {
        cyc_states_shutdown();
        if (ctx) {
            ImGui_ImplSDLRenderer2_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(ctx);
        }
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        if (had_driver)
            setenv("SDL_VIDEODRIVER", old_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    bool ok() const
    {
        // The context is created only once the window and the renderer exist, so it stands for all
        // three.
        return ctx != nullptr;
    }

    // One overlay frame: queued events to ImGui and the panel, then a draw.
    void frame()
    {
        SDL_Event e;
        // Empties the whole queue, so several keys pushed before one frame are handled in that
        // frame, in the order pushed.
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            cyc_states_handle_event(&e);
        }
        ImGui_ImplSDLRenderer2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        cyc_states_draw();
        ImGui::Render();
        // Clearing to opaque black makes an undrawn pixel read back as 0xFF000000.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer2_RenderDrawData(ImGui::GetDrawData());
    }

    // Queues a press and its release; nothing reacts until frame() polls them. With repeat set,
    // the press looks like the auto-repeat of a held key. It is static, like button(), so that
    // lambdas without captures can call it.
    static void key(SDL_Keycode sym, bool repeat = false)
    {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    static void button(SDL_GameControllerButton b)
    {
        SDL_Event e = {};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.state = SDL_PRESSED;
        e.cbutton.button = (uint8_t)b;
        SDL_PushEvent(&e);
    }
    // Reads one pixel of the last drawn frame as 0xAARRGGBB. If the read fails the result stays 0,
    // which no test here expects.
    uint32_t pixel(int x, int y)
    {
        uint32_t p = 0;
        SDL_Rect r = {x, y, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
        return p;
    }
};

// Declares the rig in the test's own scope and skips the test if it could not be built. GTEST_SKIP
// returns from the enclosing function, so the macro belongs directly in a test body, not in a
// helper. The caller supplies the last semicolon.
#define NEED_RIG(rig)                                                                                                  \
    PanelRig rig;                                                                                                      \
    if (!rig.ok())                                                                                                     \
    GTEST_SKIP() << "no SDL dummy video with a software renderer: " << SDL_GetError()

// Takes an index from 0 and needs the browser open, since the same call moves the rewind selection
// when that panel is open.
void to_slot(PanelRig &rig, int slot)
{
    cyc_rewind_move(slot - cyc_states_selected_slot());
    rig.frame();
}

} // namespace

TEST(StatesPanel, BrowserKeysMoveInTheGrid)
{
    NEED_RIG(rig);
    ASSERT_TRUE(cyc_states_toggle_panel(0));
    rig.frame();
    // The expected moves below assume four columns: twelve slots in three rows.
    ASSERT_EQ(4, cyc_states_columns());
    struct Case {
        int from; // slot number as shown
        SDL_Keycode key;
        bool repeat;
        int to;
    };
    // Up and Down move by 4, Left and Right by 1, and the result is held within 1 to 12: from 2,
    // Up would give -2 and ends at 1; from 10, Down would give 14 and ends at 12. Left from 5
    // crosses to the end of the row above, 4. Repeated arrow keys count, and an unrelated key
    // moves nothing.
    const Case cases[] = {
        {9, SDLK_UP, false, 5},  {2, SDLK_UP, false, 1},   {10, SDLK_DOWN, false, 12}, {3, SDLK_DOWN, false, 7},
        {5, SDLK_LEFT, true, 4}, {5, SDLK_RIGHT, true, 6}, {1, SDLK_LEFT, false, 1},   {12, SDLK_RIGHT, false, 12},
        {6, SDLK_UP, true, 2},   {6, SDLK_a, false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.from << " key " << SDL_GetKeyName(c.key));
        to_slot(rig, c.from - 1);
        PanelRig::key(c.key, c.repeat);
        rig.frame();
        EXPECT_EQ(c.to - 1, cyc_states_selected_slot());
    }
    // The d-pad moves as the arrows do.
    to_slot(rig, 8);
    // Both presses fall in one frame: index 8 goes up to 4 and then left to 3.
    PanelRig::button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    PanelRig::button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    rig.frame();
    EXPECT_EQ(3, cyc_states_selected_slot());
}

TEST(StatesPanel, SaveLoadAndCloseWithTheirStatusTexts)
{
    NEED_RIG(rig);
    // The fake host is one static object that start() assigns into, so this reference stays valid.
    FakeStatesHost &h = FakeStatesHost::get();
    ASSERT_TRUE(cyc_states_toggle_panel(0));
    EXPECT_STREQ("Save-state browser opened", cyc_states_status());
    to_slot(rig, 2);
    PanelRig::key(SDLK_s, true); // a held S saves nothing
    rig.frame();
    // The file is checked as well as the status, since only the file proves that nothing was
    // written.
    EXPECT_FALSE(std::filesystem::exists(cyc_states_slot_path(2)));
    PanelRig::key(SDLK_s);
    rig.frame();
    EXPECT_STREQ("State saved", cyc_states_status());
    EXPECT_TRUE(std::filesystem::exists(cyc_states_slot_path(2)));

    PanelRig::key(SDLK_RETURN, true); // held Return does not load
    rig.frame();
    EXPECT_TRUE(h.loaded.empty());
    EXPECT_EQ(CYC_PANEL_STATES, cyc_states_panel());
    PanelRig::key(SDLK_RETURN);
    rig.frame();
    EXPECT_STREQ("State loaded", cyc_states_status());
    EXPECT_EQ(1u, h.loaded.size());
    EXPECT_EQ(CYC_PANEL_CLOSED, cyc_states_panel());

    // Keys reach nothing while the panel is closed.
    PanelRig::key(SDLK_s);
    rig.frame();
    // The text of the last load is still there; a save would have replaced it.
    EXPECT_STREQ("State loaded", cyc_states_status());

    struct Close {
        const char *name;
        void (*press)();
    };
    // Each way of closing starts from a freshly opened browser and must leave the same status.
    const Close closes[] = {
        {"Escape", [] { PanelRig::key(SDLK_ESCAPE); }},
        {"Backspace", [] { PanelRig::key(SDLK_BACKSPACE); }},
        {"controller B", [] { PanelRig::button(SDL_CONTROLLER_BUTTON_B); }},
    };
    for (const Close &c : closes) {
        SCOPED_TRACE(c.name);
        cyc_states_toggle_panel(0);
        rig.frame();
        c.press();
        rig.frame();
        EXPECT_EQ(CYC_PANEL_CLOSED, cyc_states_panel());
        EXPECT_STREQ("Closed without loading a state", cyc_states_status());
    }

    // Controller X saves and A loads.
    cyc_states_toggle_panel(0);
    to_slot(rig, 7);
    PanelRig::button(SDL_CONTROLLER_BUTTON_X);
    // Save and load get a frame each, so that both status texts can be seen.
    rig.frame();
    EXPECT_STREQ("State saved", cyc_states_status());
    PanelRig::button(SDL_CONTROLLER_BUTTON_A);
    rig.frame();
    EXPECT_STREQ("State loaded", cyc_states_status());
    // One load from Return earlier and one from controller A.
    EXPECT_EQ(2u, h.loaded.size());
}

TEST(StatesPanel, RewindPanelKeysResumeAndSwitchPanels)
{
    NEED_RIG(rig);
    FakeStatesHost &h = FakeStatesHost::get();
    ASSERT_TRUE(cyc_states_toggle_panel(1));
    rig.frame(); // the empty history's line
    cyc_states_close();
    cyc_rewind_configure(1, 10, 1);
    std::vector<uint32_t> picture(256 * 240, 0x00336699u);
    for (int64_t f = 1; f <= 6; f++) {
        // Frame and seed rise together, so the image tells which entry was resumed: the one from
        // frame 4 has seed 4.
        h.frame = f;
        h.image_seed = (uint8_t)f;
        cyc_states_capture_thumbnail(picture.data(), 256, 240);
        cyc_rewind_capture(f);
    }
    ASSERT_EQ(6u, cyc_rewind_count());
    // Capturing an entry makes no texture for it; drawing does.
    EXPECT_EQ(nullptr, cyc_rewind_entry(5)->preview.texture);
    ASSERT_TRUE(cyc_states_toggle_panel(1));
    EXPECT_STREQ("Rewind opened", cyc_states_status());
    EXPECT_EQ(5u, cyc_rewind_selected());
    rig.frame();
    // The selected entry and its neighbours got textures by being drawn.
    EXPECT_NE(nullptr, cyc_rewind_entry(5)->preview.texture);
    EXPECT_NE(nullptr, cyc_rewind_entry(3)->preview.texture);
    // Entry 0 is five steps from the selected entry and was not drawn, so a long history does not
    // cost a texture per entry.
    EXPECT_EQ(nullptr, cyc_rewind_entry(0)->preview.texture);

    // The repeated Left goes from 5 to 4, Up and Down do nothing here, and the last Left goes to
    // 3.
    PanelRig::key(SDLK_LEFT, true);
    PanelRig::key(SDLK_UP);
    PanelRig::key(SDLK_DOWN);
    PanelRig::key(SDLK_LEFT);
    rig.frame();
    EXPECT_EQ(3u, cyc_rewind_selected());
    PanelRig::key(SDLK_s); // no saving from the rewind panel
    rig.frame();
    EXPECT_STREQ("Rewind opened", cyc_states_status());

    // Opening the browser switches panels; the rewind selection is kept
    // until the rewind panel opens again on the newest entry.
    EXPECT_TRUE(cyc_states_toggle_panel(0));
    EXPECT_EQ(CYC_PANEL_STATES, cyc_states_panel());
    EXPECT_TRUE(cyc_states_toggle_panel(1));
    // The selection was at 3 when the browser took over; opening the rewind panel again puts it on
    // the newest entry, 5.
    EXPECT_EQ(5u, cyc_rewind_selected());
    PanelRig::key(SDLK_LEFT);
    PanelRig::key(SDLK_LEFT);
    PanelRig::key(SDLK_KP_ENTER);
    rig.frame();
    EXPECT_STREQ("Resumed from rewind", cyc_states_status());
    EXPECT_EQ(CYC_PANEL_CLOSED, cyc_states_panel());
    // Two Lefts select index 3, the state of frame 4. Resuming there drops the two newer entries
    // and keeps indexes 0 to 3.
    EXPECT_EQ(4u, cyc_rewind_count());
    ASSERT_EQ(1u, h.loaded.size());
    h.image_size = 4096;
    // Sets the fake host back to the pattern of frame 4, so that image() builds the bytes that
    // should have been loaded.
    h.image_seed = 4;
    EXPECT_TRUE(h.loaded[0] == h.image());
    // A second toggle of the same panel closes it.
    cyc_states_toggle_panel(1);
    EXPECT_FALSE(cyc_states_toggle_panel(1));
    EXPECT_STREQ("Closed without loading a state", cyc_states_status());
}

// The text is a list of pairs without braces, to be placed inside a larger object. The slot is
// counted from 1, and the rewind frame is -1 when there is no entry.
TEST(StatesPanel, StatusJson)
{
    NEED_RIG(rig);
    FakeStatesHost &h = FakeStatesHost::get();
    char json[320];
    cyc_states_toggle_panel(0);
    to_slot(rig, 0);
    cyc_states_close();
    cyc_states_status_json(json, sizeof json);
    EXPECT_STREQ("\"state_panel\":\"closed\",\"state_slot\":1,\"rewind_count\":0,\"rewind_frame\":-1,"
                 "\"rewind_enabled\":true",
                 json);
    cyc_states_toggle_panel(0);
    to_slot(rig, 11);
    cyc_states_status_json(json, sizeof json);
    EXPECT_STREQ("\"state_panel\":\"states\",\"state_slot\":12,\"rewind_count\":0,\"rewind_frame\":-1,"
                 "\"rewind_enabled\":true",
                 json);
    cyc_states_close();
    cyc_rewind_configure(1, 10, 4);
    // With an interval of 4, frames 10 to 30 leave six entries: 10, 14, 18, 22, 26 and 30.
    for (int64_t f = 10; f <= 30; f++) {
        h.frame = f;
        cyc_rewind_capture(f);
    }
    cyc_states_toggle_panel(1);
    rig.frame();
    // From the newest entry, index 5, to index 3, which is frame 22. The browser's slot stays at
    // 12, as each panel has its own selection.
    cyc_rewind_move(-2);
    cyc_states_status_json(json, sizeof json);
    EXPECT_STREQ("\"state_panel\":\"rewind\",\"state_slot\":12,\"rewind_count\":6,\"rewind_frame\":22,"
                 "\"rewind_enabled\":true",
                 json);
    cyc_states_close();
    // Switching rewind off also drops the six entries. The panel can still be opened, and then
    // reports itself as open with rewind disabled.
    cyc_rewind_configure(0, 10, 4);
    cyc_states_status_json(json, sizeof json);
    EXPECT_STREQ("\"state_panel\":\"closed\",\"state_slot\":12,\"rewind_count\":0,\"rewind_frame\":-1,"
                 "\"rewind_enabled\":false",
                 json);
    cyc_states_toggle_panel(1);
    rig.frame(); // the disabled line
    cyc_states_status_json(json, sizeof json);
    EXPECT_STREQ("\"state_panel\":\"rewind\",\"state_slot\":12,\"rewind_count\":0,\"rewind_frame\":-1,"
                 "\"rewind_enabled\":false",
                 json);
}

TEST(StatesPanel, DrawnFrameShowsThePanel)
{
    NEED_RIG(rig);
    rig.frame();
    EXPECT_EQ(0xFF000000u, rig.pixel(640, 700)) << "nothing is drawn while the panel is closed";
    FakeStatesHost::get().frame = 1;
    cyc_states_save_slot(); // an empty preview: the slot shows the dark rectangle
    cyc_states_toggle_panel(0);
    rig.frame();
    // A second frame, so that a window ImGui has only just created is settled before its pixels
    // and size are read.
    rig.frame();
    // The window is 1200 x 677 around the centre; its background near the
    // bottom right corner, past the buttons and the status line.
    const uint32_t bg = rig.pixel(640 + 590, 360 + 330);
    // Each channel may be off by one, which allows for rounding when the background is blended.
    EXPECT_NEAR(14, (int)(bg >> 16 & 255), 1);
    EXPECT_NEAR(18, (int)(bg >> 8 & 255), 1);
    EXPECT_NEAR(26, (int)(bg & 255), 1);
    ImGuiWindow *w = ImGui::FindWindowByName("Save states");
    ASSERT_NE(nullptr, w);
    EXPECT_NEAR(1200.0f, w->Size.x, 0.5f);
    // 0.94 * 720 is 676.8, so the tolerance of one pixel accepts a height rounded either way.
    EXPECT_NEAR(0.94f * 720.0f, w->Size.y, 1.0f);
}
