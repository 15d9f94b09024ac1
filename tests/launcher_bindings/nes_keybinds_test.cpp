// The NES keybinds.ini module on files in the test's folder: the default
// text byte for byte, the parser's rules, the camera keys an older file
// gains once, and the per-key writes.
#include "file_io.h"
#include "launcher_bindings.h"
#include "test_support.h"

namespace
{

const char golden[] = "# NES Controller Keybinds\n"
                      "# Edit key names to customize. Use SDL key names.\n"
                      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
                      "\n"
                      "[player1]\n"
                      "a = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n"
                      "\n"
                      "[player2]\n"
                      "a = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n"
                      "\n"
                      "[zapper]\n"
                      "# Mouse as the Zapper light gun (default on for Zapper games):\n"
                      "# left click = trigger, mouse position = aim.  Set false to disable.\n"
                      "mouse = true\n"
                      "# Show a crosshair at the aim point (and hide the OS cursor).\n"
                      "crosshair = true\n"
                      "\n"
                      "[camera]\n"
                      "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
                      "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
                      "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
                      "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n"
                      "\n"
                      "# Gamepad bindings (SDL game-controller button names).\n"
                      "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
                      "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
                      "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
                      "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
                      "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
                      "\n"
                      "[gamepad1]\n"
                      "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
                      "right = dpright\ndeadzone = 16000\nanalog = true\n"
                      "\n"
                      "[gamepad2]\n"
                      "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
                      "right = dpright\ndeadzone = 16000\nanalog = true\n"
                      "\n";

const char camera_block[] = "[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\n"
                            "look_right = Keypad 6\nroll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\n"
                            "zoom_out = Keypad -\nsprite_smaller = Keypad 1\nsprite_larger = Keypad 3\n"
                            "reset = Keypad 5\ntoggle = Keypad 0\n";

class NesKeybinds : public TempDir
{
};

TEST_F(NesKeybinds, MissingFileGetsTheDefaultText)
{
    const std::string p = path("keybinds.ini");
    EXPECT_EQ(nes_keybinds_load(p.c_str()), 1);
    EXPECT_EQ(read_text(p), golden);
    EXPECT_EQ(nes_keybinds_get_key(p.c_str(), 0, 6), 40);
    EXPECT_EQ(nes_keybinds_get_key(p.c_str(), 1, 6), 49);
    EXPECT_EQ(nes_keybinds_get_camera(p.c_str(), 11), 98);
    EXPECT_EQ(nes_keybinds_get_key(p.c_str(), 4, 0), 0); // a fifth player has no keys
    EXPECT_EQ(nes_keybinds_get_camera(p.c_str(), 12), 0);
}

TEST_F(NesKeybinds, ParsesKeysAliasesAndZapperWords)
{
    const std::string p = path("keybinds.ini");
    write_text(p, std::string("up = W\n"
                              "[Player1]\nselect = F1\n"
                              "[player1]\n  a = enter  \nb\t=\tKeypad 5\r\nup =\nleft = Nonsense\n; start = Tab\n"
                              "[player3]\nSTART = esc\n"
                              "[zapper]\nmouse = Yes\ncrosshair = on\n") +
                      camera_block);
    ASSERT_EQ(nes_keybinds_load(p.c_str()), 1);
    struct {
        int player, button, code;
    } keys[] = {
        {0, 4, 40}, // enter through the aliases
        {0, 5, 93}, // Keypad 5 through SDL's names
        {0, 0, 0},  // empty value unbinds
        {0, 2, 0},  // unknown name
        {0, 7, 49}, // [Player1] is not a player section
        {0, 6, 40}, // commented line
        {2, 6, 41},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.button);
        EXPECT_EQ(nes_keybinds_get_key(p.c_str(), k.player, k.button), k.code);
    }
    int mouse = -1, crosshair = -1;
    nes_keybinds_get_zapper(p.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 0);
}

TEST_F(NesKeybinds, OlderFileGainsCameraKeysOnce)
{
    const std::string p = path("keybinds.ini");
    write_text(p, "[player1]\na = Z\n\n[camera]\nreset = F12\n");
    ASSERT_EQ(nes_keybinds_load(p.c_str()), 1);
    const std::string once = read_text(p);
    EXPECT_EQ(once, "[player1]\na = Z\n\n[camera]\nreset = F12\nlook_up = Keypad 8\nlook_down = Keypad 2\n"
                    "look_left = Keypad 4\nlook_right = Keypad 6\nroll_left = Keypad 7\nroll_right = Keypad 9\n"
                    "zoom_in = Keypad +\nzoom_out = Keypad -\nsprite_smaller = Keypad 1\nsprite_larger = Keypad 3\n"
                    "toggle = Keypad 0\n");
    EXPECT_EQ(nes_keybinds_get_camera(p.c_str(), 10), 69);
    // A complete file is not written: a write would fail here.
    cyc_file_atomic_fail_step = 1;
    const int r = nes_keybinds_load(p.c_str());
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(read_text(p), once);
}

TEST_F(NesKeybinds, SettersWriteSingleKeys)
{
    const std::string p = path("keybinds.ini");
    write_text(p, std::string("[player1]\na = Z\n\n") + camera_block);
    ASSERT_EQ(nes_keybinds_load(p.c_str()), 1);
    EXPECT_EQ(nes_keybinds_reset_player(p.c_str(), 2), 1);
    EXPECT_EQ(nes_keybinds_set_key(p.c_str(), 0, 4, 0), 1);
    EXPECT_EQ(nes_keybinds_set_key(p.c_str(), 4, 0, 4), 0);
    EXPECT_EQ(nes_keybinds_set_camera(p.c_str(), 0, 26), 1);
    EXPECT_EQ(read_text(p), std::string("[player1]\na = None\n\n[camera]\nlook_up = W\n") +
                                (camera_block + strlen("[camera]\nlook_up = Keypad 8\n")) +
                                "\n[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\n"
                                "b = None\nstart = None\nselect = None\n");
}

TEST_F(NesKeybinds, UnreadableFileKeepsDefaultsAndStays)
{
    const std::string p = path("keybinds.ini");
    fs::create_directory(p);
    EXPECT_EQ(nes_keybinds_load(p.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(nes_keybinds_get_key(p.c_str(), 0, 0), 82);
    EXPECT_EQ(nes_keybinds_set_key(p.c_str(), 0, 0, 26), 0);
    EXPECT_TRUE(fs::is_directory(p));
}

} // namespace
