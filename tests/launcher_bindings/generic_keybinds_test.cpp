// The generic "Controller Keybinds" file: the first-run text, the sections
// it keeps and owns, and a shared keybinds.ini whose NES sections survive.
#include "launcher_bindings.h"
#include "test_support.h"

#include <SDL.h>

namespace
{

const char header[] = "# Controller Keybinds\n"
                      "# Edit values to customize. Restart the game to apply.\n"
                      "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
                      "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
                      "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
                      "#\n"
                      "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
                      "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
                      "#\n"
                      "# Both players default to the same keys. Only a player whose Input\n"
                      "# source is Keyboard reads them, so this is not a conflict unless you\n"
                      "# put BOTH players on the keyboard -- rebind one if you do.\n"
                      "\n";

const char default_player[] = "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
                              "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\n"
                              "left    = Left\nright   = Right\nl2      = Q\nr2      = E\nl3      = None\n"
                              "r3      = None\n\n";

class GenericKeybinds : public TempDir
{
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        for (int p = 1; p <= KEYBINDS_GENERIC_PLAYERS; p++)
            keybinds_generic_reset_player(p);
    }
    // Loads from the test folder; the printed lines come back.
    std::string load()
    {
        testing::internal::CaptureStdout();
        keybinds_generic_load(path("config.ini").c_str());
        return testing::internal::GetCapturedStdout();
    }
    std::string save()
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(keybinds_generic_save(), 1);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GenericKeybinds, FirstRunWritesTwoPlayers)
{
    EXPECT_EQ(load(), "[Keybinds] Wrote " + path("keybinds.ini") + "\n");
    EXPECT_EQ(read_text(path("keybinds.ini")),
              std::string(header) + "[player1]\n" + default_player + "[player2]\n" + default_player);
}

TEST_F(GenericKeybinds, SectionsKeptAndIgnored)
{
    const std::string p = path("keybinds.ini");
    write_text(p, "[player1]\nSTART = return\nA = F1\nb =\n"
                  "[player5]\na = None\n"
                  "[player9]\na = Q\n"
                  "[player10]\nb = Q\n");
    EXPECT_EQ(load(), "[Keybinds] Loaded " + p + "\n");
    EXPECT_EQ(keybinds_generic_get(1, 6), 40);
    EXPECT_EQ(keybinds_generic_get(1, 0), SDL_SCANCODE_F1);
    EXPECT_EQ(keybinds_generic_get(1, 1), 0);
    EXPECT_EQ(keybinds_generic_get(9, 6), 40); // player 9 means player 1
    keybinds_generic_set(3, 8, SDL_SCANCODE_I);
    EXPECT_EQ(save(), "[Keybinds] Wrote " + p + "\n");
    const std::string text = read_text(p);
    EXPECT_NE(text.find("[player3]\na       = None\n"), std::string::npos);
    EXPECT_NE(text.find("up      = I\n"), std::string::npos);
    EXPECT_NE(text.find("[player5]\na       = None\n"), std::string::npos);
    EXPECT_EQ(text.find("[player4]"), std::string::npos);
    EXPECT_EQ(text.find("[player6]"), std::string::npos);
    // Sections the file does not own follow its own, as they were.
    EXPECT_NE(text.find("\n[player9]\na = Q\n[player10]\nb = Q\n"), std::string::npos);
    EXPECT_EQ(text.find("START = return"), std::string::npos);
}

TEST_F(GenericKeybinds, SharedNesFileKeepsItsSections)
{
    const std::string p = path("keybinds.ini");
    char nes_text[4096];
    nes_keybinds_default_text(nes_text, sizeof nes_text);
    write_text(p, nes_text);
    load();
    keybinds_generic_set(1, 0, SDL_SCANCODE_M);
    save();
    const std::string text = read_text(p);
    const std::string nes = nes_text;
    const std::string foreign = nes.substr(nes.find("[zapper]"));
    EXPECT_EQ(text.size() - foreign.size(), text.rfind(foreign));
    EXPECT_EQ(text.find("[player1]"), text.rfind("[player1]"));
    EXPECT_NE(text.find("[player1]\na       = M\n"), std::string::npos);
    EXPECT_NE(text.find("[gamepad1]\na = a,b\n"), std::string::npos);
}

TEST_F(GenericKeybinds, UnreadableFileIsNotReplaced)
{
    const std::string p = path("keybinds.ini");
    fs::create_directory(p);
    EXPECT_EQ(load(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(keybinds_generic_save(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_directory(p));
}

TEST(GenericKeybindsTable, PressedMaskAndNames)
{
    keybinds_generic_reset_player(1);
    uint8_t state[SDL_NUM_SCANCODES] = {};
    EXPECT_EQ(keybinds_generic_pressed_mask(nullptr, 1), 0u);
    state[SDL_SCANCODE_X] = 1;
    state[SDL_SCANCODE_RETURN] = 1;
    EXPECT_EQ(keybinds_generic_pressed_mask(state, 1), (1u << 3) | (1u << 8));
    EXPECT_EQ(keybinds_generic_button_count(), 16);
    EXPECT_STREQ(keybinds_generic_button_name(15), "r3");
    EXPECT_STREQ(keybinds_generic_button_name(16), "?");
    char text[] = " \t padded text \n";
    trim_in_place(text);
    EXPECT_STREQ(text, "padded text");
}

} // namespace
