// The pad profile rows and the psx binding grids through the page-test kit,
// over fake psx, snes and n64 host records with their files in a folder of
// the test's own: disabled buttons without a pad, the saved message, the
// rename dialog, keys bound twice and the wait for a held pad's release.
#include "controller_pages.h"
#include "pad_profile_rows.h"
#include "page_kit.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>
#include <string>

namespace fs = std::filesystem;

namespace
{

// These tests drive the pad rows and binding grids through clicks and keys and check what the
// pages draw, what the model holds and what reaches the files. The fixture gives each test an
// empty folder and fresh binding state; host() loads a model's bindings from there, on_pad()
// assigns a pad, and a PageKit then draws the row or the grid for m->player, which is 0 in the
// zeroed model. This initialiser registers the row's reset at program start, so the first kit
// already runs it.
const bool reset_added = (PageKit::add_reset(pad_profile_rows_reset), true);

// The test name and the process id make the folder unique, so tests running in parallel processes
// don't share files. The working folder is changed for the whole process and put back in TearDown.
class PadRows : public ::testing::Test
{
protected:
    fs::path dir, old_cwd;
    std::string config, binding;
    void SetUp() override
    {
        (void)reset_added;
        dir = fs::temp_directory_path() /
              ("pad_rows_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        old_cwd = fs::current_path();
        fs::current_path(dir);
        pad_binds_reset_all();
        psx_keyboard_binds_unload();
        n64_input_cfg_unload();
    }
    void TearDown() override
    {
        pad_binds_reset_all();
        // Leaves the folder before it is deleted; otherwise the process would stand in a folder
        // that no longer exists and the next SetUp could not read its current path.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
    ModelPtr host(const char *profile, const char *binding_name)
    {
        ModelPtr m = page_bare_model(profile);
        config = (dir / "config.ini").string();
        binding = (dir / binding_name).string();
        binds_load_all(m.get(), config.c_str(), binding.c_str());
        return m;
    }
    static void on_pad(LauncherModel *m, int p, const char *guid, const char *name, int instance = 0)
    {
        launcher_input_source_set(m, p, 2, instance, name, guid);
    }
};

void draw_row(LauncherModel *m, const LauncherTheme &theme)
{
    ImGui::Button("##combo_stand_in");
    draw_pad_profile_row(m, theme, m->player);
}

void draw_grid(LauncherModel *m, const LauncherTheme &theme)
{
    draw_psx_binding_grid(m, theme, m->player);
}

bool same_colour(const ImVec4 &a, const float *b)
{
    return a.x == b[0] && a.y == b[1] && a.z == b[2] && a.w == b[3];
}

TEST_F(PadRows, SnesButtonsNeedAPadWithAGuid)
{
    ModelPtr m = host("snes", "keybinds.ini");
    m->settings.input_source[0] = 1;
    PageKit kit;
    kit.show(draw_row, m.get());
    kit.frame();
    for (const char *label : {"Save Profile", "Rename", "Delete Profile"}) {
        ASSERT_TRUE(kit.find(label)) << label;
        EXPECT_TRUE(kit.find(label)->disabled) << label;
    }
    kit.move(kit.find("Save Profile")->centre());
    kit.frame(3);
    // ImGui keeps a window once it has been created, so the check for no tooltip has to come
    // before the one that makes it appear.
    EXPECT_EQ(PageKit::window("##Tooltip_00"), nullptr);

    on_pad(m.get(), 0, "g1", "Pad");
    kit.frame();
    EXPECT_FALSE(kit.find("Save Profile")->disabled);
    // The item is looked up again because each frame rebuilds the list and ends the life of
    // earlier pointers.
    kit.move(kit.find("Save Profile")->centre());
    kit.frame(3);
    EXPECT_NE(PageKit::window("##Tooltip_00"), nullptr);
    ASSERT_TRUE(kit.click("Save Profile"));
    std::ifstream f(config);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Controller.g1]\n"), std::string::npos);
}

TEST_F(PadRows, N64SavedMessageLasts)
{
    ModelPtr m = host("n64", "input.cfg");
    on_pad(m.get(), 0, "g1", "Pad");
    PageKit kit;
    kit.show(draw_row, m.get());
    kit.frame();
    EXPECT_FALSE(kit.find("Input Profile Saved!"));
    ASSERT_TRUE(kit.click("Save Profile"));
    kit.frame();
    EXPECT_TRUE(kit.find("Input Profile Saved!"));
    EXPECT_TRUE(fs::exists(dir / "input.ini"));
    // Together with the 0.6 seconds below this brackets the message's life: still there after 2.0
    // seconds of the kit's clock, gone after 2.6.
    kit.wait(2.0f);
    EXPECT_TRUE(kit.find("Input Profile Saved!"));
    kit.wait(0.6f);
    EXPECT_FALSE(kit.find("Input Profile Saved!"));
}

TEST_F(PadRows, RenameDialog)
{
    ModelPtr m = host("psx", "keybinds.ini");
    on_pad(m.get(), 0, "g1", "");
    // An empty name leaves the dialog's field empty, which keeps OK disabled until text is typed.
    m->pad_names[0][0] = 0;
    PageKit kit;
    kit.show(draw_row, m.get());
    kit.frame();
    ASSERT_TRUE(kit.click("Rename Gamepad"));
    kit.frame(2);
    ASSERT_TRUE(kit.find("Display name for this gamepad:"));
    ASSERT_TRUE(kit.find("OK"));
    EXPECT_TRUE(kit.find("OK")->disabled);
    // The click makes sure that the field has the keyboard focus before the text is typed.
    ASSERT_TRUE(kit.click("##rename_pad"));
    kit.text("Couch");
    kit.frame();
    EXPECT_FALSE(kit.find("OK")->disabled);
    kit.key(ImGuiKey_Enter);
    kit.frame(2);
    EXPECT_STREQ(m->pad_names[0], "Couch");
    EXPECT_EQ(binds_psx_has_custom_name("g1"), 1);
    EXPECT_FALSE(kit.find("Display name for this gamepad:"));
}

TEST_F(PadRows, PsxKeyBoundTwiceIsYellow)
{
    ModelPtr m = host("psx", "keybinds.ini");
    m->settings.input_source[0] = 1;
    binds_key_set_slot(m.get(), 1, 5, 1, SDL_SCANCODE_X); // circle's alternate = cross's primary
    PageKit kit;
    kit.show(draw_grid, m.get());
    kit.frame();
    ASSERT_TRUE(kit.find("KEYBOARD BINDINGS - PLAYER 1"));
    ASSERT_EQ(kit.count("X"), 2);
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(same_colour(kit.find("X", i)->text_colour, kit.theme.colors[14]));
    // Cross's primary comes first: column 1 of row 0; circle sits below it.
    EXPECT_LT(kit.find("X", 0)->rect.Min.y, kit.find("X", 1)->rect.Min.y);
    // Z is bound once and serves as the counter-check: a key without a double keeps another
    // colour.
    EXPECT_FALSE(same_colour(kit.find("Z")->text_colour, kit.theme.colors[14]));

    // A click arms the slot's capture and the status names the target.
    ASSERT_TRUE(kit.click("X", 1));
    kit.frame();
    EXPECT_TRUE(kit.find("[ press... ]"));
    EXPECT_TRUE(kit.find("Map an alternate key / mouse button to Circle (Esc cancels, Backspace unbinds)"));
}

TEST_F(PadRows, PsxPadGridWaitsForRelease)
{
    // Set before SDL_Init, so that SDL's HIDAPI drivers are already off when it looks for pads.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "Held Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ZelGamepadInfo rows[ZEL_GAMEPADS_MAX] = {};
    ASSERT_EQ(zel_gamepads_enumerate(rows, ZEL_GAMEPADS_MAX, 0), 1);
    // SDL finds a joystick by instance id only while it is open, so this also relies on the
    // enumeration having opened it.
    SDL_Joystick *joy = SDL_JoystickFromInstanceID(rows[0].id);
    ASSERT_NE(joy, nullptr);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    // A virtual button's new state is seen after an update, so A counts as held before the grid is
    // drawn.
    SDL_GameControllerUpdate();

    {
        // The inner scope ends the kit and the model before the pads are closed and SDL shuts
        // down.
        ModelPtr m = host("psx", "keybinds.ini");
        on_pad(m.get(), 0, rows[0].guid, "Held Pad", rows[0].id);
        PageKit kit;
        kit.show(draw_grid, m.get());
        kit.frame();
        ASSERT_TRUE(kit.find("GAMEPAD BINDINGS - PLAYER 1"));
        ASSERT_TRUE(kit.find("a"));
        ASSERT_TRUE(kit.click("a")); // cross
        kit.frame();
        // Capture is armed, but A is still down; without the wait the held button could be taken
        // as the new binding at once.
        EXPECT_EQ(m->capture_map_all_pad, 1);
        EXPECT_TRUE(kit.find("[ release button... ]"));
        EXPECT_TRUE(kit.find("Release Button (Esc cancels, Backspace unbinds)"));

        launcher_pad_capture_poll(m.get(), rows, 1); // still held
        kit.frame();
        EXPECT_TRUE(kit.find("[ release button... ]"));
        SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
        SDL_GameControllerUpdate();
        launcher_pad_capture_poll(m.get(), rows, 1);
        kit.frame();
        EXPECT_TRUE(kit.find("[ press a button... ]"));
        EXPECT_TRUE(kit.find("Map an input to Cross (Esc cancels, Backspace unbinds)"));
    }
    zel_gamepads_close_all();
    SDL_Quit();
}

} // namespace
