// The binding model's entry points over hand-set models: host-owned NES
// bindings touch no file, [KeyMap] labels and psx hotkeys, the hotkey
// writer, and the Zapper save with and without a binding path.
#include "launcher_bindings.h"
#include "test_support.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

namespace
{

// The models come from calloc, so they must go back through free; the default delete on such
// memory would be undefined behaviour.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// calloc zeroes the whole record, so a field that a test doesn't set reads as 0, null or an empty
// string. A null argument leaves the model without a profile, which the generic-profile test
// needs.
ModelPtr new_model(const char *profile)
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->profile = profile ? launcher_profile_by_id(profile) : nullptr;
    return m;
}

// Runs in the test's folder: default file names land there.
class BindingModel : public TempDir
{
protected:
    fs::path old_cwd;
    void SetUp() override
    {
        TempDir::SetUp();
        old_cwd = fs::current_path();
        // The switch comes after the base SetUp, and old_cwd is noted first so that TearDown can
        // return to it.
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old_cwd);
        TempDir::TearDown();
    }
};

TEST_F(BindingModel, HostOwnedNesTouchesNoBindingFile)
{
    const std::string keys = path("keybinds.ini");
    write_text(keys, "[zapper]\nmouse = false\ncrosshair = true\n");
    struct {
        int mouse, crosshair;
        // A setting of -1 shows as off, while 0 and 1 show as on: mouse 0 gives 1, crosshair -1
        // gives 0. The first row is the opposite of what keybinds.ini says, so values read from
        // that file would fail it.
        uint8_t shown_mouse, shown_crosshair;
    } cases[] = {{0, -1, 1, 0}, {-1, 1, 0, 1}};
    for (const auto &c : cases) {
        ModelPtr m = new_model("nes");
        m->host_bindings = 1;
        m->settings.zapper_mouse = c.mouse;
        m->settings.zapper_crosshair = c.crosshair;
        strcpy(m->key_labels[0][0], "host");
        binds_load_all(m.get(), path("config.ini").c_str(), nullptr);
        EXPECT_EQ(m->zapper_mouse_state, c.shown_mouse);
        EXPECT_EQ(m->zapper_crosshair_state, c.shown_crosshair);
        EXPECT_STREQ(m->key_labels[0][0], "host");
        EXPECT_STREQ(m->camera_labels[0], "");
    }
    EXPECT_EQ(read_text(keys), "[zapper]\nmouse = false\ncrosshair = true\n");
    int n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().filename() != "keybinds.ini";
    EXPECT_EQ(n, 0);
    EXPECT_EQ(launcher_model_services.zapper_save, &binds_nes_zapper_save);
}

TEST_F(BindingModel, KeyMapLabels)
{
    // Section names match without regard to case and the section ends at the next header, so
    // neither Fullscreen = 1 nor DisplayPerf = X counts. Outer spaces, the carriage return and a
    // trailing # comment are dropped from values.
    write_text("config.ini", "[Graphics]\nFullscreen = 1\n"
                             "[keymap]\n"
                             "Fullscreen = none\n"
                             "  reset=(UNBOUND)  \r\n"
                             "Pause = Ctrl+Alt+P\n"
                             "VolumeUp = F3 # louder\n"
                             "QuickSave =\n"
                             "# Turbo = F1\n"
                             "Unknown = F2\n"
                             "[KeyMapX]\nDisplayPerf = X\n");
    ModelPtr m = new_model("snes");
    binds_load_all(m.get(), nullptr, nullptr);
    // The values none, (UNBOUND) and nothing at all share one label. No line sets Tab or F, so
    // actions 4 and 9 show defaults; the empty label of action 5 is not the same as (unbound).
    struct {
        int action;
        const char *label;
    } cases[] = {{0, "(unbound)"},  {1, "(unbound)"}, {2, "Ctrl+Alt+P"}, {7, "F3"},
                 {18, "(unbound)"}, {4, "Tab"},       {9, "F"},          {5, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_STREQ(m->hotkey_labels[c.action], c.label);
    }
}

TEST_F(BindingModel, PsxHotkeysFollowShortcutCount)
{
    write_text("config.ini", "[KeyMap]\nRewind = Ctrl+F1\nSaveStateMenu = F2\nTurbo = F3\n");
    ModelPtr m = new_model("psx");
    // Must be set before loading, because only entries below shortcut_count are filled in: here 0
    // and 1.
    m->shortcut_count = 2;
    binds_load_all(m.get(), nullptr, nullptr);
    EXPECT_EQ(m->settings.shortcut_keys[0], 0); // a combination has no single scancode
    EXPECT_STREQ(m->hotkey_labels[14], "Ctrl+F1");
    EXPECT_EQ(m->settings.shortcut_keys[1], SDL_SCANCODE_F2);
    EXPECT_EQ(m->shortcut_default_keys[1], 64);
    EXPECT_EQ(m->settings.shortcut_keys[2], 0); // beyond the count: no default, not parsed
    EXPECT_EQ(m->shortcut_default_keys[2], 0);

    binds_psx_hotkey_set(m.get(), 1, SDL_SCANCODE_F6);
    binds_psx_hotkey_set(m.get(), 2, SDL_SCANCODE_F7); // beyond the count
    EXPECT_EQ(m->settings.shortcut_keys[1], SDL_SCANCODE_F6);
    // One value is replaced in place. Turbo keeps F3 since index 2 isn't below the count of 2, and
    // Rewind keeps its combination although its scancode reads 0.
    EXPECT_EQ(read_text("config.ini"), "[KeyMap]\nRewind = Ctrl+F1\nSaveStateMenu = F6\nTurbo = F3\n");
}

TEST_F(BindingModel, HotkeySetWritesKeyMap)
{
    write_text("config.ini", "[Sound]\nVolume = 80\n");
    ModelPtr m = new_model("nes");
    m->host_bindings = 1;
    binds_load_all(m.get(), nullptr, nullptr);
    // Left and right modifiers give the same names, written in the order Ctrl, Alt, Shift.
    // Host-owned bindings don't stop this write to config.ini.
    binds_hotkey_set(m.get(), 0, SDLK_x, KMOD_RCTRL | KMOD_LALT | KMOD_RSHIFT);
    EXPECT_STREQ(m->hotkey_labels[0], "Ctrl+Alt+Shift+X");
    // Key 0 clears the action even with a modifier held; the label says (unbound) while the file
    // gets None.
    binds_hotkey_set(m.get(), 19, 0, KMOD_LCTRL);
    EXPECT_STREQ(m->hotkey_labels[19], "(unbound)");
    binds_hotkey_set(m.get(), 20, SDLK_y, 0);
    EXPECT_EQ(read_text("config.ini"),
              "[Sound]\nVolume = 80\n\n[KeyMap]\nFullscreen = Ctrl+Alt+Shift+X\nQuickLoad = None\n");
}

TEST_F(BindingModel, ZapperSaveWithConfiguredPath)
{
    ModelPtr m = new_model("nes");
    m->zapper_section = 1;
    const std::string keys = path("custom.ini");
    binds_load_all(m.get(), nullptr, keys.c_str());
    EXPECT_EQ(m->zapper_mouse_state, 1);
    EXPECT_STREQ(m->key_labels[0][0], "Up");
    EXPECT_STREQ(m->camera_labels[10], "Keypad 5");
    launcher_zapper_mouse_toggle(m.get()); // through the model's service slot
    EXPECT_EQ(m->zapper_mouse_state, 0);
    // Kept as a baseline: the comparison below shows that a key set for player 6 leaves the file
    // as it was.
    const std::string text = read_text(keys);
    EXPECT_NE(text.find("mouse = false\n"), std::string::npos);
    EXPECT_NE(text.find("crosshair = true\n"), std::string::npos);
    EXPECT_NE(text.find("[gamepad2]\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("keybinds.ini"));

    binds_key_set(m.get(), 6, 0, SDL_SCANCODE_Q); // player 6: label only
    EXPECT_STREQ(m->key_labels[5][0], "Q");
    EXPECT_EQ(read_text(keys), text);
    binds_nes_camera_set(m.get(), 0, SDL_SCANCODE_I);
    EXPECT_STREQ(m->camera_labels[0], "I");
    EXPECT_NE(read_text(keys).find("look_up = I\n"), std::string::npos);
}

TEST_F(BindingModel, ZapperSaveWithoutPathCreatesOnlyZapper)
{
    ModelPtr m = new_model("nes");
    m->host_bindings = 1;
    // An empty path counts as none, so the save falls back to keybinds.ini in the working folder
    // and writes [zapper] alone, without the [gamepad2] section that a configured path gets.
    binds_load_all(m.get(), nullptr, "");
    binds_nes_zapper_save(1, 0);
    EXPECT_EQ(read_text("keybinds.ini"), "[zapper]\nmouse = true\ncrosshair = false\n");
}

TEST_F(BindingModel, GenericProfileLabelsAndKeys)
{
    ModelPtr m = new_model(nullptr);
    testing::internal::CaptureStdout();
    binds_load_all(m.get(), nullptr, nullptr);
    // The generic bindings live outside the model, as keybinds_generic_get takes none, so each
    // player is reset to start from known values.
    for (int p = 1; p <= 8; p++)
        binds_reset_player(m.get(), p);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(m->key_labels[0][0], "Up");
    EXPECT_STREQ(m->key_labels[0][10], "Return");
    EXPECT_STREQ(m->key_labels[2][0], "(unbound)");
    testing::internal::CaptureStdout();
    // Launcher button 4 is button 0 in the generic store, and player 3 is row 2 of the labels; the
    // checks below cover both translations.
    binds_key_set(m.get(), 3, 4, SDL_SCANCODE_J); // snes order: a
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(m->key_labels[2][4], "J");
    EXPECT_EQ(keybinds_generic_get(3, 0), SDL_SCANCODE_J);
    EXPECT_NE(read_text("keybinds.ini").find("[player3]\na       = J\n"), std::string::npos);
}

} // namespace
