// Pads of the psx, n64 and snes hosts over fake host records: the SNES
// controls in config.ini and their pad sync, the PSX / N64 pad assignment
// and remembered pads, and the binding model's branches for those consoles
// and for genesis and gb.
#include "launcher_bindings.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

ZelGamepadInfo pad(int id, const char *name, const char *guid)
{
    ZelGamepadInfo p{};
    p.id = id;
    snprintf(p.name, sizeof p.name, "%s", name);
    snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

class ConsolePads : public TempDir
{
protected:
    // These are members, not locals, because host() hands their c_str() pointers to binds_load_all
    // and they stay valid after host() returns.
    std::string config, binding;
    fs::path old_cwd;
    void SetUp() override
    {
        TempDir::SetUp();
        // The generic file of the snes host lands in the working folder.
        old_cwd = fs::current_path();
        fs::current_path(dir);
        // These stores belong to the process, not to a model, so without the resets bindings from
        // an earlier test could show up in the next one.
        pad_binds_reset_all();
        psx_keyboard_binds_unload();
        n64_input_cfg_unload();
        genesis_binds_unload();
        gbc_prefs_binds_unload();
        config = path("config.ini");
    }
    void TearDown() override
    {
        pad_binds_reset_all();
        fs::current_path(old_cwd);
        TempDir::TearDown();
    }
    // A host record choosing the profile; binding file name in the folder.
    ModelPtr host(const char *profile, const char *binding_name)
    {
        // The limits are set before binds_load_all runs, so they are in place while it loads. A
        // null binding_name is passed on as null, not as an empty string.
        ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
        m->profile = launcher_profile_by_id(profile);
        m->player_limit = 8;
        m->settings.multitap = 1;
        binding = binding_name ? path(binding_name) : "";
        binds_load_all(m.get(), config.c_str(), binding_name ? binding.c_str() : nullptr);
        return m;
    }
    // Source 2 is a gamepad and 1 the keyboard. The index i counts from 0 while the binds_ calls
    // count players from 1, so index 0 here goes with player 1 there.
    static void on_pad(LauncherModel *m, int i, const char *guid, const char *name = "")
    {
        m->settings.input_source[i] = 2;
        snprintf(m->settings.pad_device[i], sizeof m->settings.pad_device[i], "%s", guid);
        snprintf(m->pad_names[i], sizeof m->pad_names[i], "%s", name);
    }
};

// ------------------------------------------------------------------ SNES

TEST_F(ConsolePads, SnesControlsReadAndLabel)
{
    // The first Controls line wins. An empty item means unbound, but items missing from the end
    // keep their defaults: three are given here, so token 3 is DpadRight and token 11 is Rb.
    write_text(config, "[Video]\nScale = 2\n[gamepadmap]\nControls = DpadUp, , DpadLeft # note\n"
                       "Controls = A, A, A\nControlsP2 = rb, Paddle9\n");
    ModelPtr m = host("snes", nullptr);
    char tokens[12][48];
    snes_controls_read(0, tokens);
    EXPECT_STREQ(tokens[0], "DpadUp");
    EXPECT_STREQ(tokens[1], "");
    EXPECT_STREQ(tokens[2], "DpadLeft");
    EXPECT_STREQ(tokens[3], "DpadRight");
    EXPECT_STREQ(tokens[11], "Rb");
    EXPECT_STREQ(m->pad_labels[0][0], "D-Pad Up");
    EXPECT_STREQ(m->pad_labels[0][1], "(unbound)");
    // Labels follow the launcher's button order, tokens the order in the file: launcher button 4
    // reads token 6, 8 reads token 10 and 10 reads token 5.
    EXPECT_STREQ(m->pad_labels[0][4], "B");  // launcher a: slot "a"
    EXPECT_STREQ(m->pad_labels[0][10], "Start");
    EXPECT_STREQ(m->pad_labels[0][8], "L1"); // Lb
    EXPECT_STREQ(m->pad_labels[1][0], "R1"); // rb
    EXPECT_STREQ(m->pad_labels[1][1], "Paddle9");
}

TEST_F(ConsolePads, SnesCaptureWritesTokens)
{
    ModelPtr m = host("snes", nullptr);
    // The arguments are player, launcher button, input type, code and direction; type 1 is a
    // button, 2 an axis and 0 clears. One capture writes the complete twelve-token line, with
    // defaults for the rest.
    binds_capture_pad(m.get(), 1, 4, 1, SDL_CONTROLLER_BUTTON_GUIDE, 0);
    const char *line = "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, Guide, A, Y, X, Lb, Rb\n";
    EXPECT_EQ(read_text(config), std::string("[GamepadMap]\n") + line);
    EXPECT_STREQ(m->pad_labels[0][4], "Guide");

    // A null token marks an input that must be refused, leaving the old value. The accepted
    // trigger comes first, so a refusal has to preserve L2 and not merely the default; the
    // clearing row is last because the label check after the loop relies on it.
    struct {
        int type, code, direction;
        const char *token;
    } cases[] = {{2, 4, 1, "L2"}, {2, 4, -1, nullptr}, {2, 0, 1, nullptr}, {1, 15, 0, nullptr}, {0, 0, 0, ""}};
    for (const auto &c : cases) {
        char before[12][48], after[12][48];
        snes_controls_read(0, before);
        binds_capture_pad(m.get(), 1, 8, c.type, c.code, c.direction); // launcher l: slot "l"
        snes_controls_read(0, after);
        EXPECT_STREQ(after[10], c.token ? c.token : before[10]) << c.type << " " << c.code;
    }
    EXPECT_STREQ(m->pad_labels[0][8], "(unbound)");

    binds_reset_player(m.get(), 1);
    EXPECT_NE(read_text(config).find("Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, "
                                     "Lb, Rb\n"),
              std::string::npos);
}

TEST_F(ConsolePads, SnesSyncGivesEachPadOnce)
{
    ModelPtr m = host("snes", nullptr);
    m->player_limit = 2;
    m->settings.input_source[0] = m->settings.input_source[1] = 2;
    ZelGamepadInfo pads[1] = {pad(3, "Pad\x01One", "g1")};
    binds_snes_sync_pads(m.get(), pads, 1);
    EXPECT_STREQ(m->settings.pad_device[0], "g1");
    // The slot stores the pad's id plus one, so id 3 gives 4 and 0 is left to mean no pad.
    EXPECT_EQ(m->settings.pad_slot[0], 4);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    EXPECT_STREQ(m->settings.pad_device[1], "");

    // The second player remembers the same pad: it stays unmatched while
    // the first holds it, and loses its slot when the pad goes.
    strcpy(m->settings.pad_device[1], "g1");
    binds_snes_sync_pads(m.get(), pads, 1);
    EXPECT_EQ(m->settings.pad_slot[1], 0);
    // A count of 0 stands for unplugging, whatever the array holds. When the pad returns, player 1
    // gets it back and player 2, who remembers the same guid, does not.
    binds_snes_sync_pads(m.get(), pads, 0);
    EXPECT_EQ(m->settings.pad_slot[0], 0);
    binds_snes_sync_pads(m.get(), pads, 1);
    EXPECT_EQ(m->settings.pad_slot[0], 4);
    EXPECT_EQ(m->settings.pad_slot[1], 0);

    // The profile's name goes out with control characters blanked.
    snes_pad_profile_save(m.get(), 1);
    EXPECT_NE(read_text(config).find("[Controller.g1]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
                                     "Start, B, A, Y, X, Lb, Rb\nDeadzone = 10\nName = Pad One\n"),
              std::string::npos);
}

TEST_F(ConsolePads, SnesForgetThenLoad)
{
    ModelPtr m = host("snes", nullptr);
    on_pad(m.get(), 0, "g1", "Pad");
    m->settings.deadzone[0] = 40;
    binds_capture_pad(m.get(), 1, 0, 1, 0, 0);
    snes_pad_profile_save(m.get(), 1);
    snes_pad_rename(m.get(), 1, "Couch");
    EXPECT_STREQ(m->pad_names[0], "Couch");
    EXPECT_EQ(snes_pad_has_profile(m.get(), 1), 1);
    // Wipes the live controls, so the label A below can only have come from the saved profile.
    snes_controls_reset(0);
    snes_pad_profile_load(m.get(), 1);
    EXPECT_STREQ(m->pad_labels[0][0], "A");
    EXPECT_EQ(m->settings.deadzone[0], 40);

    // Forgetting empties the section's values instead of removing the section, so a header alone
    // must not count as a stored profile.
    snes_pad_forget(m.get(), 1);
    EXPECT_NE(read_text(config).find("[Controller.g1]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"),
              std::string::npos);
    EXPECT_EQ(snes_pad_has_profile(m.get(), 1), 0);
    snes_controls_reset(0);
    const std::string before = read_text(config);
    // Loading an emptied profile takes the deadzone from 40 back to 10 but writes nothing, so the
    // config text must match exactly.
    snes_pad_profile_load(m.get(), 1);
    EXPECT_EQ(read_text(config), before);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    EXPECT_STREQ(m->pad_names[0], "Couch"); // no stored name: the model's stays
}

// ------------------------------------------------------------------ PSX

TEST_F(ConsolePads, PsxSyncFirstPadFallback)
{
    ModelPtr m = host("psx", "keybinds.ini");
    m->settings.input_source[0] = m->settings.input_source[1] = 2;
    ZelGamepadInfo pads[1] = {pad(7, "SDL Pad", "guid1")};
    // With one pad connected both players get it, unlike the SNES sync, which gives a pad out
    // once. pad_instance holds the plain id 7, with no one added.
    binds_psx_sync_pads(m.get(), pads, 1);
    for (int i = 0; i < 2; i++) {
        EXPECT_STREQ(m->settings.pad_device[i], "guid1");
        EXPECT_EQ(m->pad_instance[i], 7);
        EXPECT_STREQ(m->pad_names[i], "SDL Pad");
    }
}

TEST_F(ConsolePads, PsxRememberedPads)
{
    // A name under [gamepads] or a mapping section named after the guid is enough for a pad to be
    // remembered; the named one is handed out first.
    write_text(path("input.ini"), "[gamepads]\nremembered1 = Stored One\n"
                                  "[mapping]\nls_up = lefty-\n"
                                  "[mapping.0300000012345678]\ndeadzone = 33\n");
    ModelPtr m = host("psx", "keybinds.ini");
    m->settings.input_source[0] = m->settings.input_source[1] = m->settings.input_source[2] = 2;
    binds_psx_sync_pads(m.get(), nullptr, 0);
    EXPECT_STREQ(m->settings.pad_device[0], "remembered1");
    EXPECT_EQ(m->pad_instance[0], 0);
    EXPECT_STREQ(m->pad_names[0], "Stored One");
    EXPECT_STREQ(m->settings.pad_device[1], "0300000012345678");
    // A pad without a stored name is labelled with the last eight characters of its guid. The
    // literal is split because the digits after \xA6 would otherwise be read as part of the
    // escape.
    EXPECT_STREQ(m->pad_names[1], "Controller \xE2\x80\xA6"
                                  "12345678");
    EXPECT_STREQ(m->settings.pad_device[2], ""); // none left
    EXPECT_EQ(binds_psx_remembered_count(), 2);

    // Index 12 acts on player 8.
    on_pad(m.get(), 7, "0300000012345678", "Gamepad");
    binds_psx_pad_profile_load(m.get(), 12);
    EXPECT_EQ(m->settings.deadzone[7], 33);
}

TEST_F(ConsolePads, PsxUserNameWinsOverSdl)
{
    // With name_custom set, the stored name wins over both SDL's name and the model's Old. g2 has
    // no record, so it takes SDL's name.
    write_text(path("input.ini"), "[gamepads]\ng1 = Mine\n[mapping]\nls_up = lefty-\n"
                                  "[mapping.g1]\nname_custom = 1\n");
    ModelPtr m = host("psx", "keybinds.ini");
    on_pad(m.get(), 0, "g1", "Old");
    on_pad(m.get(), 1, "g2", "");
    ZelGamepadInfo pads[2] = {pad(2, "SDL Name", "g1"), pad(5, "Other\tPad", "g2")};
    binds_psx_sync_pads(m.get(), pads, 2);
    EXPECT_STREQ(m->pad_names[0], "Mine");
    EXPECT_EQ(m->pad_instance[0], 2);
    EXPECT_STREQ(m->pad_names[1], "Other Pad");
    // A new name from SDL is recorded, blanked.
    EXPECT_NE(read_text(path("input.ini")).find("g2 = Other Pad\n"), std::string::npos);
    EXPECT_EQ(binds_psx_has_custom_name("g1"), 1);
    EXPECT_EQ(binds_psx_has_custom_name(""), 0);

    binds_psx_pad_rename(m.get(), 2, "Couch");
    // Out of range on purpose: the save limits 150 to 100. The pads array still carries SDL's name
    // for g2, yet the renamed Couch is kept.
    m->settings.deadzone[1] = 150;
    binds_psx_save_pads(m.get(), pads, 2);
    EXPECT_STREQ(m->pad_names[1], "Couch");
    const std::string text = read_text(path("input.ini"));
    EXPECT_NE(text.find("[gamepads]\ng1 = Mine\ng2 = Couch\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.g2]\ndeadzone  = 100\nname_custom = 1\n"), std::string::npos);
}

TEST_F(ConsolePads, PsxForgetMovesEverySharerToKeyboard)
{
    ModelPtr m = host("psx", "keybinds.ini");
    for (int i = 0; i < 3; i++)
        on_pad(m.get(), i, "shared", "Pad");
    on_pad(m.get(), 3, "other", "Pad 2");
    binds_psx_pad_profile_save(m.get(), 1);
    binds_psx_pad_profile_save(m.get(), 4);
    EXPECT_EQ(binds_psx_remembered_count(), 2);
    // Forgetting goes by guid, not by player: the other two players holding it lose their device
    // too and fall back to source 1, while player 4 stays on its pad.
    binds_psx_pad_forget(m.get(), 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m->settings.input_source[i], 1);
        EXPECT_STREQ(m->settings.pad_device[i], "");
    }
    EXPECT_EQ(m->settings.input_source[3], 2);
    EXPECT_EQ(binds_psx_remembered_count(), 1);
    EXPECT_EQ(read_text(path("input.ini")).find("shared"), std::string::npos);
}

TEST_F(ConsolePads, PsxModelBranches)
{
    ModelPtr m = host("psx", "keybinds.ini");
    EXPECT_TRUE(fs::exists(path("keybinds.ini")));
    EXPECT_TRUE(fs::exists(path("input.ini")));
    EXPECT_STREQ(m->key_labels[0][6], "X");
    EXPECT_STREQ(m->alt_key_labels[0][6], "(unbound)");
    EXPECT_STREQ(m->pad_labels[0][6], "a");
    EXPECT_STREQ(m->key_labels[5][6], "(unbound)"); // the file keeps five players

    // The fourth argument picks the slot, 1 being the alternate key. SDL's scancodes stay below
    // 512, so 514 can carry mouse button 2 without a clash.
    binds_key_set_slot(m.get(), 1, 6, 1, 514);
    EXPECT_STREQ(m->alt_key_labels[0][6], "Mouse2");
    binds_key_set(m.get(), 1, 6, SDL_SCANCODE_K);
    EXPECT_STREQ(m->key_labels[0][6], "K");
    binds_reset_player(m.get(), 1);
    EXPECT_STREQ(m->key_labels[0][6], "X");
    EXPECT_STREQ(m->alt_key_labels[0][6], "(unbound)");

    on_pad(m.get(), 0, "g1", "Live Pad");
    binds_capture_pad(m.get(), 1, 6, 1, SDL_CONTROLLER_BUTTON_B, 0);
    EXPECT_STREQ(m->pad_labels[0][6], "b");
    EXPECT_NE(read_text(path("input.ini")).find("g1 = Live Pad\n"), std::string::npos);
    // The player is now on a pad, so the call that reset the keys above resets the pad bindings
    // here.
    binds_reset_player(m.get(), 1);
    EXPECT_STREQ(m->pad_labels[0][6], "a");
}

// ------------------------------------------------------------------ N64

TEST_F(ConsolePads, N64Branches)
{
    ModelPtr m = host("n64", "input.cfg");
    // Unlike the psx load, this one creates no file; the labels below are defaults, and input.cfg
    // appears with a later change.
    EXPECT_FALSE(fs::exists(path("input.cfg")));
    EXPECT_STREQ(m->key_labels[0][0], "X");
    EXPECT_STREQ(m->pad_labels[0][2], "lefttrigger+");

    // Keys are saved under kb. with no player number, so player 1's new key also changes player
    // 4's label. K is stored as its SDL scancode, 14.
    binds_key_set(m.get(), 1, 0, SDL_SCANCODE_K);
    EXPECT_STREQ(m->key_labels[3][0], "K"); // the keyboard part is shared
    EXPECT_NE(read_text(path("input.cfg")).find("kb.A.0=key:14\n"), std::string::npos);

    on_pad(m.get(), 0, "g1", "N64 Pad");
    // Type 2 with direction -1 is written as axis-, and SDL numbers the right stick's Y axis 3,
    // hence axis-:3.
    binds_capture_pad(m.get(), 1, 14, 2, SDL_CONTROLLER_AXIS_RIGHTY, -1);
    EXPECT_NE(read_text(path("input.cfg")).find("pad.STICK_UP.0=axis-:3\n"), std::string::npos);
    EXPECT_STREQ(m->pad_labels[0][14], "righty-");
    // Source types are numbered differently from those of binds_capture_pad: here 2 is a button,
    // there 1 is. The final 3 is the button's code, and the source lands in B's entry 1, beside
    // entry 0.
    binds_n64_set_source(m.get(), 1, 1, 1, 2, 3);
    EXPECT_NE(read_text(path("input.cfg")).find("pad.B.1=button:3\n"), std::string::npos);

    m->settings.deadzone[0] = 25;
    binds_n64_pad_profile_save(m.get(), 1);
    binds_n64_pad_rename(m.get(), 1, "Grey");
    std::string text = read_text(path("input.ini"));
    EXPECT_NE(text.find("g1 = Grey\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.g1]\ndeadzone    = 25\nname_custom = 1\n"), std::string::npos);

    binds_reset_player(m.get(), 1);
    EXPECT_NE(read_text(path("input.cfg")).find("pad.STICK_UP.0=axis-:1\n"), std::string::npos);
    binds_n64_pad_forget(m.get(), 1);
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_EQ(read_text(path("input.ini")).find("g1"), std::string::npos);
}

// ------------------------------------------------------------ Genesis, GB

TEST_F(ConsolePads, GenesisAndGameBoyBranches)
{
    ModelPtr m = host("genesis", "settings.ini");
    EXPECT_STREQ(m->key_labels[1][4], "N");
    EXPECT_STREQ(m->pad_labels[0][4], "b");
    binds_capture_pad(m.get(), 2, 0, 2, 1, -1);
    EXPECT_STREQ(m->pad_labels[1][0], "lefty-");
    binds_key_set(m.get(), 3, 0, SDL_SCANCODE_K); // players 3 and 4 take no keys here
    EXPECT_EQ(read_text(path("settings.ini")).find("[input.p3]"), std::string::npos);
    // Shows that the file was written, so [input.p3] is missing by rule and not because nothing
    // was saved.
    EXPECT_NE(read_text(path("settings.ini")).find("[input.p2]\n"), std::string::npos);

    ModelPtr g = host("gbc", "runtime_prefs.ini");
    EXPECT_STREQ(g->key_labels[0][0], "Up");
    EXPECT_STREQ(g->alt_key_labels[0][0], "W");
    binds_key_set_slot(g.get(), 1, 0, 1, SDL_SCANCODE_S); // taken from down's alternate
    EXPECT_STREQ(g->alt_key_labels[0][0], "S");
    EXPECT_STREQ(g->alt_key_labels[0][1], "(unbound)");
    // Here 514 is refused and S stays, where psx accepts it as a mouse button.
    binds_key_set_slot(g.get(), 1, 0, 1, 514);
    EXPECT_STREQ(g->alt_key_labels[0][0], "S");
    binds_reset_player(g.get(), 1);
    EXPECT_STREQ(g->alt_key_labels[0][1], "S");
}

} // namespace

namespace
{

// Without a binding path every console's binding file lies beside the
// settings file, wherever the working folder is; the gamepad store beside
// it too.
TEST_F(ConsolePads, BindingFilesLieBesideTheSettingsFile)
{
    fs::create_directory(dir / "elsewhere");
    // Working from a subfolder makes a file opened by its bare name turn up there, where the
    // emptiness check catches it.
    fs::current_path(dir / "elsewhere");
    struct Case {
        const char *profile;
        const char *file;
        bool on_pad;
    } cases[] = {{"psx", "keybinds.ini", false}, {"genesis", "settings.ini", false},
                 {"gb", "runtime_prefs.ini", false}, {"n64", "input.cfg", false},
                 {"gba", "keybinds.ini", false},     {"gba", "input.ini", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.file);
        // Names repeat between cases, as psx and gba both use keybinds.ini, so a file left by an
        // earlier case would satisfy the check.
        fs::remove(dir / c.file);
        ModelPtr m = host(c.profile, nullptr);
        if (c.on_pad) {
            on_pad(m.get(), 0, "03000000de280000ff11000001000000", "Pad");
            binds_capture_pad(m.get(), 1, 0, 1, SDL_CONTROLLER_BUTTON_B, 0);
        } else {
            // The reset forces a write, which n64 needs because loading alone creates no file.
            binds_reset_player(m.get(), 1);
        }
        EXPECT_TRUE(fs::exists(dir / c.file));
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
}

} // namespace
