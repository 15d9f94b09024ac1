// The capture hook over hand-built SDL events on a host-owned NES model,
// the hotkey and camera captures, and the texts of pad binding codes.
#include "launcher_bindings.h"
#include "test_support.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

namespace
{

// nes_model allocates with calloc, so the model must be released with free; the default delete
// would not match that allocation.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Key slot b starts at 80 + b and pad slot b at 50 + b, so an untouched binding shows up as its
// starting value: 84 for key slot 4, 52 for pad slot 2. The shortcut words stay 0 from calloc.
ModelPtr nes_model()
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->profile = launcher_profile_by_id("nes");
    m->host_bindings = 1;
    m->shortcut_count = 8;
    // -1 matches no shortcut slot. The zero left by calloc would name slot 0, and the slot named
    // here stores a single button as a mask bit instead of a button code.
    m->assist_special_device = -1;
    for (int b = 0; b < 8; b++) {
        m->settings.key_bindings[0][b] = 80 + b;
        m->settings.pad_bindings[0][b] = 50 + b;
    }
    return m;
}

// Bindings are stored as scancodes, so the keycode alone is not enough: SDLK_z has to become 29.
// The modifier field stays zero until a test sets it.
SDL_Event key(SDL_Keycode sym, bool repeat = false)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    // SDL's key map needs video; the name tables do not.
    e.key.keysym.scancode = SDL_GetScancodeFromName(SDL_GetKeyName(sym));
    e.key.repeat = repeat;
    return e;
}
// The default id serves cases that the event alone decides; a test that depends on other held
// buttons must pass the id of an opened pad.
SDL_Event pad_button(int button, int which = 7)
{
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = which;
    e.cbutton.button = (Uint8)button;
    return e;
}
SDL_Event axis(int a, int value)
{
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 7;
    e.caxis.axis = (Uint8)a;
    e.caxis.value = (Sint16)value;
    return e;
}
SDL_Event mouse_click(int button)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = (Uint8)button;
    return e;
}

enum Target { KEY, PAD, SHORTCUT_KEY, SHORTCUT_PAD };

// Each row arms one capture on a fresh model, feeds its events in order, then compares the stored
// word and the armed flag. A button is stored as its number + 1, which leaves 0 free for unbound.
// An axis is stored as 100 + 2 * axis, plus 1 for the positive direction: axis 1 at 20,000 gives
// 103, axis 3 at -20,000 gives 106.
TEST(BindingCapture, HostOwnedNesTable)
{
    const char *label_a = "(unbound)";
    struct Case {
        const char *name;
        Target target;
        int slot;
        std::vector<SDL_Event> events;
        int stored; // the target word afterwards
        bool armed; // still armed afterwards
    } cases[] = {
        {"Z for A", KEY, 4, {key(SDLK_z)}, 29, false},
        {"Backspace unbinds", KEY, 4, {key(SDLK_BACKSPACE)}, 0, false},
        {"Escape keeps the old key", KEY, 4, {key(SDLK_ESCAPE)}, 84, false},
        {"a repeated Backspace is a key", KEY, 4, {key(SDLK_BACKSPACE, true)}, SDL_SCANCODE_BACKSPACE, false},
        {"mouse clicks do not bind", KEY, 4, {mouse_click(1), mouse_click(2)}, 84, true},
        {"pad input on a key target", KEY, 4, {pad_button(0), axis(0, 30000)}, 84, true},
        {"pad button 1", PAD, 4, {pad_button(1)}, 2, false},
        {"axis at 19,999 is ignored", PAD, 0, {axis(1, 19999), axis(1, -19999)}, 50, true},
        {"axis at 20,000", PAD, 0, {axis(1, 20000)}, 100 + 2 * 1 + 1, false},
        {"axis at -20,000", PAD, 0, {axis(3, -20000)}, 100 + 2 * 3, false},
        {"button 20", PAD, 2, {pad_button(20)}, 21, false},
        {"button 21 and 31 are swallowed", PAD, 2, {pad_button(21), pad_button(31)}, 52, true},
        {"keys on a pad target", PAD, 2, {key(SDLK_z)}, 52, true},
        {"Backspace unbinds a pad", PAD, 2, {key(SDLK_BACKSPACE)}, 0, false},
        {"shortcut key", SHORTCUT_KEY, 3, {key(SDLK_F2)}, SDL_SCANCODE_F2, false},
        {"shortcut lone Back is ignored", SHORTCUT_PAD, 3, {pad_button(SDL_CONTROLLER_BUTTON_BACK)}, 0, true},
        {"shortcut button", SHORTCUT_PAD, 3, {pad_button(SDL_CONTROLLER_BUTTON_Y)}, 4, false},
        {"shortcut button 31 is swallowed", SHORTCUT_PAD, 3, {pad_button(31)}, 0, true},
        {"shortcut axis", SHORTCUT_PAD, 3, {axis(5, 32767)}, 111, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = nes_model();
        switch (c.target) {
        case KEY: launcher_capture_key_begin(m.get(), c.slot); break;
        case PAD: launcher_capture_pad_begin(m.get(), c.slot); break;
        // The last argument picks the device: 0 captures into shortcut_keys, 1 into shortcut_pads.
        case SHORTCUT_KEY: launcher_capture_assist_begin(m.get(), c.slot, 0); break;
        case SHORTCUT_PAD: launcher_capture_assist_begin(m.get(), c.slot, 1); break;
        }
        ASSERT_TRUE(m->capture_armed);
        // Ignored input has to return 1 as well, such as a click or an axis below the threshold,
        // not just the event that completes the binding.
        for (const SDL_Event &e : c.events)
            EXPECT_EQ(binds_capture_event(m.get(), &e), 1) << "every event is consumed while armed";
        const int stored = c.target == KEY            ? m->settings.key_bindings[0][c.slot]
                           : c.target == PAD          ? m->settings.pad_bindings[0][c.slot]
                           : c.target == SHORTCUT_KEY ? m->settings.shortcut_keys[c.slot]
                                                      : m->settings.shortcut_pads[c.slot];
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(m->capture_armed != 0, c.armed);
        // Rows that stay armed are left out, because the hook would still consume the click.
        if (!c.armed) {
            SDL_Event after = mouse_click(1);
            EXPECT_EQ(binds_capture_event(m.get(), &after), 0) << "events flow again";
        }
        if (c.target == KEY && stored == 0) {
            EXPECT_STREQ(binds_key_label(stored), label_a);
        }
    }
}

// A chord cannot be read from one event, which names a single button, so this test needs a device
// whose held buttons can be queried. A virtual joystick provides it.
TEST(BindingCapture, ShortcutChordOfTwoHeldButtons)
{
    // SDL reads this hint when the joystick subsystem starts, so it has to be set before SDL_Init.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    // Buttons 0 to 20, the same range the capture table accepts.
    desc.nbuttons = 21;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    ZelGamepadInfo rows[8];
    ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 0), 1);

    // Back held, then A: Back + A, a chord without the lone-Select rule.
    ModelPtr m = nes_model();
    launcher_capture_assist_begin(m.get(), 2, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    // Virtual button changes take effect only at an update; without it the pad would still report
    // both buttons as released.
    SDL_JoystickUpdate();
    SDL_Event e = pad_button(SDL_CONTROLLER_BUTTON_A, rows[0].id);
    EXPECT_EQ(binds_capture_event(m.get(), &e), 1);
    // Back is button 4 and A is button 0, so the mask is 16 + 1 and the stored word 1017. The
    // event by itself would give 1.
    EXPECT_EQ(m->settings.shortcut_pads[2], 1000 + (1 << SDL_CONTROLLER_BUTTON_BACK) + 1);
    EXPECT_FALSE(m->capture_armed);
    char label[96];
    launcher_pad_binding_label(m->settings.shortcut_pads[2], label, sizeof label);
    EXPECT_STREQ(label, "a + select");

    // The chord row turns a single button into its bit.
    m->assist_special_device = 5;
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, 0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickUpdate();
    launcher_capture_assist_begin(m.get(), 5, 1);
    e = pad_button(SDL_CONTROLLER_BUTTON_X, rows[0].id);
    EXPECT_EQ(binds_capture_event(m.get(), &e), 1);
    // X is button 2, so the word is 1000 + 4 = 1004, where an ordinary shortcut slot would hold 3.
    EXPECT_EQ(m->settings.shortcut_pads[5], 1000 + (1 << SDL_CONTROLLER_BUTTON_X));

    // The pads and the joystick handle are closed while SDL is still running; SDL_Quit comes last.
    zel_gamepads_close_all();
    SDL_JoystickClose(j);
    SDL_Quit();
}

// Adds nothing to TempDir; it groups the captures that write their result to a file.
class HotkeyCapture : public TempDir
{
};

TEST_F(HotkeyCapture, ModifiersWaitAndKeyMapIsWritten)
{
    ModelPtr m = nes_model();
    const std::string config = path("config.ini");
    // Loading comes first because it hands the model the config path that the capture later writes
    // to.
    binds_load_all(m.get(), config.c_str(), nullptr);
    launcher_capture_hotkey_begin(m.get(), 1);
    SDL_Event shift = key(SDLK_LSHIFT);
    EXPECT_EQ(binds_capture_event(m.get(), &shift), 1);
    EXPECT_TRUE(m->capture_hotkey) << "a modifier alone keeps the capture";
    SDL_Event click = mouse_click(1);
    EXPECT_EQ(binds_capture_event(m.get(), &click), 1);
    SDL_Event k = key(SDLK_k);
    // The modifier comes from the key event itself: the earlier Shift press leaves no trace in
    // "Ctrl+K".
    k.key.keysym.mod = KMOD_LCTRL;
    EXPECT_EQ(binds_capture_event(m.get(), &k), 1);
    EXPECT_FALSE(m->capture_hotkey);
    EXPECT_EQ(read_text(config), "[KeyMap]\nReset = Ctrl+K\n");
    EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+K");

    launcher_capture_hotkey_begin(m.get(), 1);
    SDL_Event back = key(SDLK_BACKSPACE);
    EXPECT_EQ(binds_capture_event(m.get(), &back), 1);
    // The whole file is compared, so the second capture must replace the Reset line, not append
    // another. Backspace is written as None.
    EXPECT_EQ(read_text(config), "[KeyMap]\nReset = None\n");
}

TEST_F(HotkeyCapture, CameraKeyGoesToTheBindingFile)
{
    ModelPtr m = nes_model();
    // nes_model sets this to 1; here the bindings belong to the key file passed to binds_load_all.
    m->host_bindings = 0;
    const std::string keys = path("keybinds.ini");
    binds_load_all(m.get(), path("config.ini").c_str(), keys.c_str());
    launcher_capture_named_key_begin(m.get(), 3);
    SDL_Event pad = pad_button(0);
    EXPECT_EQ(binds_capture_event(m.get(), &pad), 1);
    EXPECT_TRUE(m->capture_named_key);
    SDL_Event k = key(SDLK_j);
    EXPECT_EQ(binds_capture_event(m.get(), &k), 1);
    EXPECT_FALSE(m->capture_named_key);
    EXPECT_EQ(nes_keybinds_get_camera(keys.c_str(), 3), SDL_SCANCODE_J);
    EXPECT_STREQ(m->camera_labels[3], "J");
    // Escape ends a new capture without writing, so the J stored before must still be in the file.
    launcher_capture_named_key_begin(m.get(), 3);
    SDL_Event esc = key(SDLK_ESCAPE);
    EXPECT_EQ(binds_capture_event(m.get(), &esc), 1);
    EXPECT_EQ(nes_keybinds_get_camera(keys.c_str(), 3), SDL_SCANCODE_J);
}

// Covers the three code ranges and their edges: 1000 is a chord with an empty mask and reads as
// unbound, 180 is an axis with no known name, and 99 is a button with none.
TEST(PadLabels, Codes)
{
    struct {
        int code;
        const char *text;
    } cases[] = {
        {1, "a"},
        {5, "select"},
        {10, "l1"},
        {11, "r1"},
        {8, "l3"},
        {101, "leftx+"},
        {100, "leftx-"},
        {111, "righttrigger+"},
        {100 + 2 * 40, "axis-"},
        {1000 + 0b101, "a + x"},
        {1000 + (1 << 4) + (1 << 20), "select + touchpad"},
        {1000, "(unbound)"},
        {0, "(unbound)"},
        {-3, "(unbound)"},
        {99, "button"},
    };
    for (const auto &c : cases) {
        char out[96];
        launcher_pad_binding_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
    // Room for three characters and the terminator, so "a + b" is cut to "a +".
    char small[4];
    launcher_pad_binding_label(1000 + 3, small, sizeof small);
    EXPECT_STREQ(small, "a +");

    ModelPtr m = nes_model();
    char label[112];
    binds_shortcut_label(m.get(), 1, label);
    EXPECT_STREQ(label, "a");
    // The same word reads differently per profile: psx puts select before a single button, while
    // the chord 1003 (bits 0 and 1) is shown as it is.
    m->profile = launcher_profile_by_id("psx");
    binds_shortcut_label(m.get(), 1, label);
    EXPECT_STREQ(label, "select + a");
    binds_shortcut_label(m.get(), 1003, label);
    EXPECT_STREQ(label, "a + b");
}

} // namespace
