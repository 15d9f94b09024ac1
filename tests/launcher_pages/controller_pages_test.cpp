// The controller pages through the page-test kit: the input-source combo
// (no pads, two identical pads), the player tabs and card, and the NES
// host's configuration page (capture buttons with the capture hook fed as
// the loop does, the deadzone range, auto map, reset, the grid's columns,
// the shortcut rows and the Zapper section).
#include "controller_pages.h"
#include "page_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Draws the controller pages into a PageKit, clicks items by label or position and checks what the
// launcher model holds afterwards. nes_host builds the model for most tests, kit.show picks the
// draw function and kit.frame draws, after which the helpers search kit.items for what appeared.
// Keys go through feed, which calls the capture hook and then draws a frame so the page can react.
// The selected tab and the auto map step are read without a model, so that state is shared between
// tests, hence the two reset calls registered with PageKit.
void reset_pages(void)
{
    controller_page_reset();
    controller_config_reset();
}
// The comma expression runs add_reset while statics are initialised, so the reset is registered
// before gtest starts the tests.
const bool reset_added = (PageKit::add_reset(reset_pages), true);

// The NES host's shortcut rows (a ninth with a disk image) and its
// defaults block.
const char *const shortcut_rows[9] = {"Save state", "Load state", "Rewind", "Fast forward", "Pause",
                                      "Screenshot", "Menu",       "Reset",  "Disk side"};
// Defaults and current settings start with the same eight keys for player 0, so a test must change
// a binding before a reset can show an effect. The shortcut count decides whether the ninth name,
// the disk row, belongs to the host.
ModelPtr nes_host(Fixture which = Fixture::NesCart)
{
    ModelPtr m = page_fixture_model(which);
    m->shortcut_names = shortcut_rows;
    m->shortcut_count = which == Fixture::NesDisk ? 9 : 8;
    static const int32_t keys[8] = {82, 81, 80, 79, 29, 27, 40, 229};
    // sizeof keys covers eight int32_t values, so any further slots in player 0's row keep what
    // the fixture gave them.
    memcpy(m->defaults.key_bindings[0], keys, sizeof keys);
    memcpy(m->settings.key_bindings[0], keys, sizeof keys);
    m->defaults_present = 1;
    return m;
}

// Adapts the combo to the draw signature kit.show takes, with the player fixed to index 0.
void draw_combo_items(LauncherModel *m, const LauncherTheme &)
{
    draw_input_source_combo(m, 0);
}

// The combo's item labels, from "None" on.
std::vector<std::string> combo_labels(const PageKit &kit)
{
    // If "None" was not drawn, first equals the end and the result is empty, so the caller's
    // comparison fails cleanly.
    std::vector<std::string> all = kit.labels();
    const auto first = std::find(all.begin(), all.end(), "None");
    return std::vector<std::string>(first, all.end());
}

SDL_Event key_down(SDL_Scancode code)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    // SDL's key map needs video; the name tables do not.
    e.key.keysym.sym = SDL_GetKeyFromName(SDL_GetScancodeName(code));
    return e;
}

// The loop's order: the capture hook sees the event before the page's
// next frame.
void feed(PageKit &kit, LauncherModel *m, SDL_Scancode code)
{
    SDL_Event e = key_down(code);
    // Feed a key only after a click or an auto map step has armed a capture: the hook is expected
    // to return 1 for it.
    EXPECT_EQ(binds_capture_event(m, &e), 1);
    kit.frame();
}

// SDL's virtual pads listed in the gamepad table, for the combo.
class VirtualPads
{
public:
    // Attaches pads from one identical description, so name and GUID cannot tell them apart. The
    // first SDL failure clears ok, which ends the loop and leaves rows_filled at 0; assert ok
    // before reading rows.
    explicit VirtualPads(int count)
    {
        // The hint is set before SDL_Init so that it is in place when the joystick drivers start.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ok = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0;
        for (int i = 0; i < count && ok; i++) {
            SDL_VirtualJoystickDesc desc;
            SDL_zero(desc);
            // SDL checks this field when a pad is attached, so it must be filled in after the
            // struct is zeroed.
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = 6;
            desc.nbuttons = 15;
            desc.name = "Twin Pad";
            ok = SDL_JoystickAttachVirtualEx(&desc) >= 0;
        }
        rows_filled = ok ? zel_gamepads_enumerate(rows, ZEL_GAMEPADS_MAX, 0) : 0;
    }
    ~VirtualPads()
    {
        // Pads are closed first, because SDL_Quit shuts down the controller subsystem they belong
        // to.
        zel_gamepads_close_all();
        SDL_Quit();
    }
    bool ok = false;
    ZelGamepadInfo rows[ZEL_GAMEPADS_MAX] = {};
    int rows_filled = 0;
};

TEST(InputSourceCombo, NesWithoutPads)
{
    ModelPtr m = nes_host();
    PageKit kit;
    kit.show(draw_combo_items, m.get());
    kit.frame();
    EXPECT_EQ(combo_labels(kit), (std::vector<std::string>{"None", "Keyboard", "(no gamepad connected)"}));
    ASSERT_TRUE(kit.find("(no gamepad connected)"));
    EXPECT_TRUE(kit.find("(no gamepad connected)")->disabled);
    EXPECT_FALSE(kit.find("Keyboard")->disabled);
    ASSERT_TRUE(kit.click("Keyboard"));
    // Source 1 is the keyboard and 2 a pad; other tests set the same values directly.
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_TRUE(kit.find("Keyboard")->checked());
    EXPECT_FALSE(kit.find("None")->checked());
}

TEST(InputSourceCombo, TwoIdenticalPadsTheSlotPicksOne)
{
    VirtualPads pads(2);
    ASSERT_TRUE(pads.ok) << SDL_GetError();
    ASSERT_EQ(pads.rows_filled, 2);
    ASSERT_STREQ(pads.rows[0].guid, pads.rows[1].guid);
    ModelPtr m = nes_host();
    // Name and GUID fit both rows, so only the id passed here can single out the second pad.
    launcher_input_source_set(m.get(), 0, 2, pads.rows[1].id, "Twin Pad", pads.rows[1].guid);
    PageKit kit;
    kit.show(draw_combo_items, m.get());
    kit.frame();
    EXPECT_EQ(combo_labels(kit), (std::vector<std::string>{"None", "Keyboard", "Twin Pad", "Twin Pad"}));
    EXPECT_FALSE(kit.find("Twin Pad", 0)->checked());
    EXPECT_TRUE(kit.find("Twin Pad", 1)->checked());
    ASSERT_TRUE(kit.click("Twin Pad", 0));
    // The slot holds the id plus one, so a pad with id 0 is stored as 1.
    EXPECT_EQ(m->settings.pad_slot[0], pads.rows[0].id + 1);
    EXPECT_TRUE(kit.find("Twin Pad", 0)->checked());
    EXPECT_FALSE(kit.find("Twin Pad", 1)->checked());
}

TEST(ControllerPage, TabsAndCard)
{
    PageKit kit;
    ModelPtr one = nes_host();
    ASSERT_EQ(launcher_player_count(one.get()), 1);
    kit.show(draw_controller_page, one.get());
    kit.frame(3);
    EXPECT_FALSE(kit.find_prefix("PLAYER 1###"));
    EXPECT_TRUE(kit.find("not assigned"));
    EXPECT_TRUE(kit.find("Configure"));

    ModelPtr three = page_fixture_model(Fixture::Psx);
    three->settings.multitap = 1;
    three->player_limit = 3;
    ASSERT_EQ(launcher_player_count(three.get()), 3);
    // Player index 1 gets the keyboard, which is why the card reads "connected" once the second
    // tab is selected.
    three->settings.input_source[1] = 1;
    kit.show(draw_controller_page, three.get());
    // Three tabs of 120 pixels need 360, more than the 300 pixel window, so the narrow case covers
    // tabs that cannot all have full width side by side.
    for (float width : {1100.0f, 300.0f}) {
        SCOPED_TRACE(width);
        kit.resize(ImVec2(width, 880));
        kit.frame();
        int tabs = 0;
        for (const PageItem &item : kit.items)
            if (item.label.find("###ptab") != std::string::npos) {
                tabs++;
                EXPECT_LE(item.rect.GetWidth(), 120.0f);
                EXPECT_FLOAT_EQ(item.rect.GetHeight(), 30.0f);
            }
        EXPECT_EQ(tabs, 3);
    }
    kit.resize(ImVec2(1100, 880));
    // The visible label counts players from 1 and the tab id from 0, so PLAYER 2 is index 1.
    ASSERT_TRUE(kit.click("PLAYER 2###ptab1"));
    EXPECT_EQ(controller_page_selected_tab(), 1);
    kit.frame(2);
    EXPECT_TRUE(kit.find("connected"));
    ASSERT_TRUE(kit.click("Configure"));
    // Configure passes its target through the model: the player index and the page to open.
    EXPECT_EQ(three->player, 1);
    EXPECT_EQ(three->page, LAUNCHER_PAGE_CONTROLLER);
}

// The A button's capture button on the NES host's grid: the fifth of the
// binding table's buttons.
const PageItem *grid_button(const PageKit &kit, int index)
{
    // Counts from 0, so index 4 is the fifth button. Plain text has id 0 and is skipped, as are
    // the window's own entry and the Auto Map and Reset buttons. The result points into kit.items,
    // so look it up again after a click or frame.
    int seen = 0;
    for (const PageItem &item : kit.items)
        if (item.window.find("cfg_binds") != std::string::npos && item.id != 0 && item.label != item.window &&
            item.label.rfind("Auto Map", 0) != 0 && item.label != "Reset to Defaults")
            if (seen++ == index)
                return &item;
    return nullptr;
}

TEST(ControllerConfig, NesHostCaptureAndUnbind)
{
    ModelPtr m = nes_host();
    ASSERT_TRUE(m->host_bindings);
    m->settings.input_source[0] = 1;
    m->settings.key_bindings[0][4] = SDL_SCANCODE_X;
    PageKit kit;
    kit.show(draw_controller_config_page, m.get());
    kit.frame(3);
    EXPECT_TRUE(kit.find("INPUT BINDINGS - PLAYER 1"));
    EXPECT_TRUE(kit.find("CONTROLLER - PLAYER 1"));
    const PageItem *a = grid_button(kit, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->label, "X");
    kit.click(a->centre());
    EXPECT_TRUE(m->capture_armed);
    EXPECT_TRUE(kit.find("[ press a key... ]"));
    EXPECT_TRUE(kit.find("Listening... (Esc cancels, Backspace unbinds)"));
    feed(kit, m.get(), SDL_SCANCODE_Z);
    // 29 is SDL's scancode for Z: bindings store scancodes, not key symbols.
    EXPECT_EQ(m->settings.key_bindings[0][4], 29);
    EXPECT_EQ(grid_button(kit, 4)->label, "Z");

    kit.click(grid_button(kit, 4)->centre());
    feed(kit, m.get(), SDL_SCANCODE_BACKSPACE);
    // Backspace is not bound itself; it clears the slot to 0, which the grid shows as "(unbound)".
    EXPECT_EQ(m->settings.key_bindings[0][4], 0);
    EXPECT_EQ(grid_button(kit, 4)->label, "(unbound)");

    // Pad mode: the grid shows the pad codes' texts.
    m->settings.input_source[0] = 2;
    m->settings.pad_bindings[0][4] = 1;
    kit.frame();
    EXPECT_EQ(grid_button(kit, 4)->label, "a");
    kit.click(grid_button(kit, 4)->centre());
    // With a pad as the source, the same click arms a capture for pad buttons, and the prompt
    // changes to match.
    EXPECT_TRUE(m->capture_armed && m->capture_pad);
    EXPECT_TRUE(kit.find("[ press a button... ]"));
}

TEST(ControllerConfig, DeadzoneRange)
{
    // The slider's upper end depends on the stored value: 40 gives a range up to 50, while 80
    // needs the wider one up to 100.
    struct {
        int stored, top;
    } cases[] = {{40, 50}, {80, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ModelPtr m = nes_host();
        m->settings.deadzone[0] = c.stored;
        PageKit kit;
        kit.show(draw_controller_config_page, m.get());
        kit.frame(3);
        const PageItem *slider = kit.find("##dz");
        ASSERT_TRUE(slider);
        EXPECT_FLOAT_EQ(slider->rect.GetWidth(), 240);
        // One pixel inside the right edge must already give the maximum, and the same inset on the
        // left must give 0.
        kit.click(ImVec2(slider->rect.Max.x - 1, slider->centre().y));
        EXPECT_EQ(m->settings.deadzone[0], c.top);
        kit.click(ImVec2(slider->rect.Min.x + 1, slider->centre().y));
        EXPECT_EQ(m->settings.deadzone[0], 0);
    }
}

TEST(ControllerConfig, AutoMapWalksTheButtonsAndResetBringsBackTheDefaults)
{
    ModelPtr m = nes_host();
    m->settings.input_source[0] = 1;
    ASSERT_TRUE(m->defaults_present);
    PageKit kit;
    kit.show(draw_controller_config_page, m.get());
    kit.frame(3);
    ASSERT_TRUE(kit.click("Auto Map All"));
    // None of these keys equals the default for its slot, so the reset at the end has a visible
    // effect.
    const SDL_Scancode keys[8] = {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                  SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_U, SDL_SCANCODE_I};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m->capture_armed);
        EXPECT_EQ(m->capture_target, i);
        // The step is already one ahead of the armed target: while button 0 listens, the step is
        // 1. After the last button it returns to -1, the idle value.
        EXPECT_EQ(controller_config_auto_map_step(), i + 1);
        feed(kit, m.get(), keys[i]);
    }
    kit.frame();
    EXPECT_FALSE(m->capture_armed);
    EXPECT_EQ(controller_config_auto_map_step(), -1);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(m->settings.key_bindings[0][i], keys[i]);

    // Escape ends auto map while no capture is armed.
    ASSERT_TRUE(kit.click("Auto Map All"));
    EXPECT_TRUE(kit.find("Cancel Auto Map"));
    // Ends the capture but leaves auto map running, so the Escape that follows has to be handled
    // by the page itself.
    launcher_capture_end(m.get());
    kit.key(ImGuiKey_Escape);
    EXPECT_EQ(controller_config_auto_map_step(), -1);
    EXPECT_TRUE(kit.find("Auto Map All"));

    ASSERT_TRUE(kit.click("Reset to Defaults"));
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(m->settings.key_bindings[0][i], m->defaults.key_bindings[0][i]);
}

TEST(ControllerConfig, GridColumnsFollowTheWidth)
{
    ModelPtr m = nes_host();
    PageKit kit;
    kit.show(draw_controller_config_page, m.get());
    struct {
        float width;
        size_t columns;
    } cases[] = {{420, 1}, {700, 2}, {900, 3}, {2400, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        kit.resize(ImVec2(c.width, 1400));
        kit.frame(3);
        // Each column contributes one left edge, so the set's size is the column count. With three
        // columns the eight buttons fill rows of 3, 3 and 2 and still give three edges.
        std::set<int> xs;
        for (int i = 0; i < 8; i++) {
            const PageItem *b = grid_button(kit, i);
            ASSERT_TRUE(b);
            xs.insert((int)b->rect.Min.x);
        }
        EXPECT_EQ(xs.size(), c.columns);
    }
}

TEST(ControllerConfig, ShortcutRowsAndZapper)
{
    struct {
        Fixture fixture;
        int rows;
    } cases[] = {{Fixture::NesCart, 8}, {Fixture::NesDisk, 9}};
    for (const auto &c : cases) {
        ModelPtr m = nes_host(c.fixture);
        ASSERT_EQ(m->shortcut_count, c.rows);
        m->zapper_section = 1;
        m->zapper_mouse_state = 1;
        PageKit kit;
        kit.show(draw_controller_config_page, m.get());
        kit.frame(3);
        EXPECT_TRUE(kit.find("HOST SHORTCUTS"));
        EXPECT_TRUE(kit.find("(keyboard and controller)"));
        for (int i = 0; i < c.rows; i++)
            EXPECT_TRUE(kit.find(m->shortcut_names[i])) << i;
        EXPECT_TRUE(kit.find("ZAPPER (LIGHT GUN)"));
        ASSERT_TRUE(kit.click("Mouse acts as the Zapper"));
        EXPECT_EQ(m->zapper_mouse_state, 0);
        // Switching the mouse off stores -1 in the settings, while the state shown on the page
        // becomes 0.
        EXPECT_EQ(m->settings.zapper_mouse, -1);
    }
}

} // namespace
