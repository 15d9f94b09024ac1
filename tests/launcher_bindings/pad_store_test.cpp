// The gamepad-bindings store behind input.ini: new files per console, the
// rewrite of an old PSX file, source parsing, the d-pad repair, remembered
// pads, the pool limits, and files that exist but cannot be read.
#include "launcher_bindings.h"
#include "test_support.h"

#include <sys/stat.h>

#include <string>

namespace
{

class PadStore : public TempDir
{
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        pad_binds_reset_all();
    }
    void TearDown() override
    {
        pad_binds_reset_all();
        TempDir::TearDown();
    }
};

const char psx_mapping[] = "[mapping]\n"
                           "up        = dpup\n"
                           "down      = dpdown\n"
                           "left      = dpleft\n"
                           "right     = dpright\n"
                           "triangle  = y\n"
                           "circle    = b\n"
                           "cross     = a\n"
                           "square    = x\n"
                           "l1        = leftshoulder\n"
                           "l2        = lefttrigger\n"
                           "r1        = rightshoulder\n"
                           "r2        = righttrigger\n"
                           "l3        = leftstick\n"
                           "r3        = rightstick\n"
                           "start     = start\n"
                           "select    = back\n"
                           "ls_up     = lefty-\n"
                           "ls_down   = lefty+\n"
                           "ls_left   = leftx-\n"
                           "ls_right  = leftx+\n"
                           "rs_up     = righty-\n"
                           "rs_down   = righty+\n"
                           "rs_left   = rightx-\n"
                           "rs_right  = rightx+\n"
                           "\n";

TEST_F(PadStore, NewFilesCarryTheConsoleHeader)
{
    const std::string psx = path("psx.ini");
    pad_binds_load(&zel_pad_layout_psx, psx.c_str());
    EXPECT_EQ(read_text(psx), std::string("; Halbrin input mapping. PSX buttons are active when any listed\n"
                                          "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                                          "; [gamepads] lists previously used pads (guid = display name).\n"
                                          "\n"
                                          "[controller]\n"
                                          "enabled = true\n"
                                          "device = 0\n"
                                          "deadzone = 3277\n"
                                          "\n") +
                                  psx_mapping);

    const std::string snes = path("snes.ini");
    pad_binds_load(&zel_pad_layout_snes, snes.c_str());
    EXPECT_EQ(read_text(snes), "; ostmere input mapping. A SNES button is active when any listed\n"
                               "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                               "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                               "; [gamepads] lists previously used pads (guid = display name).\n"
                               "\n"
                               "[mapping]\n"
                               "up          = dpup\n"
                               "down        = dpdown\n"
                               "left        = dpleft\n"
                               "right       = dpright\n"
                               "select      = back\n"
                               "start       = start\n"
                               "a           = b\n"
                               "b           = a\n"
                               "x           = y\n"
                               "y           = x\n"
                               "l           = leftshoulder\n"
                               "r           = rightshoulder\n"
                               "\n");

    const std::string n64 = path("n64.ini");
    pad_binds_load(&zel_pad_layout_n64, n64.c_str());
    const std::string text = read_text(n64);
    EXPECT_EQ(text.substr(0, text.find("[mapping]")),
              "; ashgrove input mapping. An N64 input is active when its listed source is\n"
              "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
              "; joystick GUID so each controller keeps its own layout.\n"
              "; [gamepads] lists previously used pads (guid = display name).\n"
              "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
              "\n");
    EXPECT_NE(text.find("z           = lefttrigger+\n"), std::string::npos);
    EXPECT_NE(text.find("stick_right = leftx+\n"), std::string::npos);
}

TEST_F(PadStore, OldPsxFileIsRewrittenKeepingItsOtherSections)
{
    const std::string p = path("input.ini");
    write_text(p, "; my notes\n"
                  "\n"
                  "[controller]\n"
                  "enabled = false\n"
                  "\n"
                  "[mapping]\n"
                  "up = dpup\n"
                  "cross = b\n"
                  "\n"
                  "[extra]\n"
                  "kept = 1\n");
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    std::string mapping = psx_mapping;
    mapping.replace(mapping.find("cross     = a"), 13, "cross     = b");
    EXPECT_EQ(read_text(p), "; my notes\n"
                            "[controller]\n"
                            "enabled = false\n"
                            "[extra]\n"
                            "kept = 1\n" +
                                mapping);

    // A file with the new lines is left as it is.
    const std::string again = read_text(p) + "\n; trailing\n";
    write_text(p, again);
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    EXPECT_EQ(read_text(p), again);
}

TEST_F(PadStore, SourcesParseFirstOfListAndUnbindWords)
{
    const std::string p = path("input.ini");
    write_text(p, "[mapping]\n"
                  "up = dpdown, dpup\n"
                  "down = DISABLED\n"
                  "left = None\n"
                  "ls_up = lefty-\n");
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    char label[32];
    pad_binds_psx_label(p.c_str(), "", 0, label, sizeof label);
    EXPECT_STREQ(label, "dpdown");
    pad_binds_psx_set_device(p.c_str(), "03ab", "Pad", 0, -1);
    const std::string text = read_text(p);
    EXPECT_NE(text.find("up        = dpdown\n"), std::string::npos);
    EXPECT_NE(text.find("down      = none\n"), std::string::npos);
    EXPECT_NE(text.find("left      = none\n"), std::string::npos);
    // A device made after the load takes the global sources, and the layout
    // default where the global mapping is unbound.
    EXPECT_NE(text.find("[mapping.03ab]\n"
                        "deadzone  = 10\n"
                        "name_custom = 0\n"
                        "up        = dpdown\n"
                        "down      = dpdown\n"),
              std::string::npos);
}

TEST_F(PadStore, DpadRepairResetsTheDuplicate)
{
    const std::string p = path("input.ini");
    write_text(p, "[mapping]\nup = dpdown\ndown = dpdown\nls_up = lefty-\n"
                  "[mapping.0a]\nup = dpright\nright = dpright\n");
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    const std::string text = read_text(p);
    EXPECT_NE(text.find("[mapping]\nup        = dpup\ndown      = dpdown\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.0a]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"), std::string::npos);
}

TEST_F(PadStore, RemembersPadsAndLabelsFallBack)
{
    const std::string p = path("input.ini");
    write_text(p, "[gamepads]\n"
                  "0300ABCDEF123456 = Blue Pad\n"
                  "0500bbccdd11 = Gamepad\n"
                  "[mapping]\nls_up = lefty-\ncross = x\n"
                  "[mapping.0500BBCCDD11]\nname_custom = 1\ncross = none\ncircle = leftstick\n");
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    ASSERT_EQ(pad_binds_psx_device_count(p.c_str()), 2);
    char guid[40], name[64];
    ASSERT_EQ(pad_binds_psx_device_at(p.c_str(), 0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, "0300abcdef123456");
    EXPECT_STREQ(name, "Blue Pad");
    ASSERT_EQ(pad_binds_psx_device_at(p.c_str(), 1, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6"
                       "bbccdd11");
    EXPECT_EQ(pad_binds_psx_device_at(p.c_str(), 2, guid, sizeof guid, name, sizeof name), 0);
    EXPECT_EQ(pad_binds_psx_has_custom_name(p.c_str(), "0500bbccdd11"), 1);
    EXPECT_EQ(pad_binds_psx_has_custom_name(p.c_str(), "0300abcdef123456"), 0);
    // Setters compare GUIDs exactly: an upper-case GUID is another pad.
    EXPECT_EQ(pad_binds_psx_has_custom_name(p.c_str(), "0300ABCDEF123456"), 0);

    char label[32];
    pad_binds_psx_label(p.c_str(), "0500bbccdd11", 6, label, sizeof label); // cross: device none, global x
    EXPECT_STREQ(label, "x");
    pad_binds_psx_label(p.c_str(), "0500bbccdd11", 5, label, sizeof label);
    EXPECT_STREQ(label, "leftstick");
    pad_binds_psx_label(p.c_str(), "0500bbccdd11", 24, label, sizeof label);
    EXPECT_STREQ(label, "(unbound)");

    // The pad listed only in [gamepads] gains its section at the next save.
    EXPECT_EQ(read_text(p).find("[mapping.0300abcdef123456]"), std::string::npos);
    pad_binds_psx_set_source(p.c_str(), "0500bbccdd11", 0, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
    const std::string text = read_text(p);
    EXPECT_NE(text.find("[gamepads]\n0300abcdef123456 = Blue Pad\n0500bbccdd11 = Gamepad\n\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.0300abcdef123456]\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.0500bbccdd11]\ndeadzone  = 10\nname_custom = 1\nup        = lefty-\n"), std::string::npos);
}

TEST_F(PadStore, DeviceNamesAndDeadzones)
{
    const std::string p = path("input.ini");
    pad_binds_load(&zel_pad_layout_n64, p.c_str());
    pad_binds_n64_touch_device(p.c_str(), "g1", "Pad\tOne\x01", 150);
    char name[64];
    pad_binds_n64_device_name(p.c_str(), "g1", name, sizeof name);
    EXPECT_STREQ(name, "Pad One ");
    EXPECT_EQ(pad_binds_n64_device_deadzone(p.c_str(), "g1"), 100);
    EXPECT_EQ(pad_binds_n64_device_deadzone(p.c_str(), "nope"), 15);

    pad_binds_n64_set_device_name(p.c_str(), "g1", "Mine");
    pad_binds_n64_touch_device(p.c_str(), "g1", "SDL Name", -1); // a named pad keeps its name
    pad_binds_n64_device_name(p.c_str(), "g1", name, sizeof name);
    EXPECT_STREQ(name, "Mine");
    pad_binds_n64_set_device(p.c_str(), "g1", "", 0, -1);
    EXPECT_EQ(pad_binds_n64_device_deadzone(p.c_str(), "g1"), 15);
    EXPECT_EQ(pad_binds_n64_has_custom_name(p.c_str(), "g1"), 0);

    pad_binds_n64_forget_device(p.c_str(), "g1");
    EXPECT_EQ(pad_binds_n64_device_count(p.c_str()), 0);
    EXPECT_EQ(read_text(p).find("g1"), std::string::npos);
}

TEST_F(PadStore, PoolLimits)
{
    const std::string p = path("input.ini");
    for (int i = 0; i < 17; i++)
        pad_binds_psx_set_device(p.c_str(), ("guid" + std::to_string(i)).c_str(), "Pad", 0, 20);
    EXPECT_EQ(pad_binds_psx_device_count(p.c_str()), 16);
    const std::string text = read_text(p);
    EXPECT_NE(text.find("[mapping.guid15]"), std::string::npos);
    EXPECT_EQ(text.find("guid16"), std::string::npos);

    // Four layouts fill the pool; a fifth gets nothing and says so each call.
    pad_binds_load(&zel_pad_layout_gba, path("gba.ini").c_str());
    pad_binds_load(&zel_pad_layout_snes, path("snes.ini").c_str());
    pad_binds_load(&zel_pad_layout_n64, path("n64.ini").c_str());
    const ZelPadBindsLayout fifth = zel_pad_layout_gba;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pad_binds_store(&fifth, path("fifth.ini").c_str()), nullptr);
    char label[32];
    pad_binds_label(&fifth, path("fifth.ini").c_str(), "", 0, label, sizeof label);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(label, "(unbound)");
    EXPECT_EQ(err.find("[pad_binds] no free store for layout "), 0u);
    EXPECT_NE(err.find(" \xE2\x80\x94 raise ZEL_PAD_MAX_STORES\n[pad_binds] no free store"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("fifth.ini")));
}

TEST_F(PadStore, UnreadableFileIsNeverWritten)
{
    const std::string p = path("input.ini");
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    pad_binds_load(&zel_pad_layout_psx, p.c_str());
    pad_binds_psx_set_device(p.c_str(), "g1", "Pad", 0, 30);
    EXPECT_TRUE(fs::is_fifo(p));
    EXPECT_EQ(pad_binds_psx_device_deadzone(p.c_str(), "g1"), 30);
}

TEST(PadLookups, AliasesAndSnesOrder)
{
    EXPECT_STREQ(pad_source_alias("DpadUp"), "dpup");
    EXPECT_STREQ(pad_source_alias("LB"), "leftshoulder");
    EXPECT_STREQ(pad_source_alias("r2"), "righttrigger");
    EXPECT_EQ(pad_source_alias("paddle1"), nullptr);
    EXPECT_EQ(pad_source_alias(""), nullptr);
    EXPECT_EQ(pad_source_alias("dpadupdpadupdpadupdpadup"), nullptr);
    const int order[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    for (int b = 0; b < 12; b++)
        EXPECT_EQ(snes_pad_input_index(b), order[b]);
    EXPECT_EQ(snes_pad_input_index(12), -1);
    char out[64];
    pad_binds_store_path("/a/b/keybinds.ini", out, sizeof out);
    EXPECT_STREQ(out, "/a/b/input.ini");
}

} // namespace
