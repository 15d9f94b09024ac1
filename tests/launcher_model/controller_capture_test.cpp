// Controller accessors and the binding-capture state over hand-set models:
// begin and store operations per profile, "Map All Bindings", pad codes,
// sources and types, the Zapper switches through a fake bindings service.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// Pairs free with the calloc in new_model.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Starts from zeroed memory, so bindings, sources and capture flags are all 0. A null profile id
// leaves the model without a profile, which one case below relies on. The special device is set to
// -1 because 0 could be a real device number.
ModelPtr new_model(const char *profile)
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->profile = profile ? launcher_profile_by_id(profile) : nullptr;
    m->player_limit = 2;
    m->assist_special_device = -1;
    return m;
}

// One capture scenario: what the model offers, the calls, then the words
// that must hold (key_bindings, pad_bindings or shortcut words).
struct CaptureCase {
    // The functions run in the order given, act, check on a model made for that case. The first
    // two may be null when a case needs no setup or no calls.
    const char *name;
    const char *profile;
    std::function<void(LauncherModel *)> given;
    std::function<void(LauncherModel *)> act;
    std::function<void(const LauncherModel *)> check;
};

TEST(ControllerCapture, BeginAndStore)
{
    const CaptureCase cases[] = {
        {"NES index 8 is ignored", "nes", nullptr, [](LauncherModel *m) { launcher_capture_key_begin(m, 8); },
         [](const LauncherModel *m) { EXPECT_EQ(m->capture_armed, 0); }},
        {"NES index 7 arms", "nes", nullptr,
         [](LauncherModel *m) {
             // The NES profile has 8 rows, so 7 is the last valid index. Storing a key does not
             // end the capture: the model is still armed afterwards.
             launcher_capture_key_begin(m, 7);
             launcher_capture_store_key(m, 44);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->capture_armed, 1);
             EXPECT_EQ(m->capture_target, 7);
             EXPECT_EQ(m->settings.key_bindings[0][7], 44);
         }},
        {"12 rows without a profile", nullptr, nullptr,
         [](LauncherModel *m) {
             launcher_capture_key_begin(m, 12);
             launcher_capture_key_begin(m, 11);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(launcher_pad_button_count(m, 0), 12);
             EXPECT_EQ(m->capture_target, 11);
         }},
        {"Genesis 6-button has 12 rows", "genesis", [](LauncherModel *m) { m->settings.controller_type[1] = 1; },
         nullptr, [](const LauncherModel *m) { EXPECT_EQ(launcher_pad_button_count(m, 1), 12); }},
        {"Genesis 3-button has 8 rows", "genesis", nullptr, nullptr,
         [](const LauncherModel *m) { EXPECT_EQ(launcher_pad_button_count(m, 0), 8); }},
        {"Genesis unknown type takes the profile's 12", "genesis",
         [](LauncherModel *m) { m->settings.controller_type[0] = 5; }, nullptr,
         [](const LauncherModel *m) { EXPECT_EQ(launcher_pad_button_count(m, 0), 12); }},
        {"Genesis store past a 3-button row", "genesis", [](LauncherModel *m) { m->player = 1; },
         [](LauncherModel *m) {
             // Begin and store use different limits. Row 9 can be armed, but player 1 has a
             // 3-button pad with 8 rows, so the store writes nothing and the binding stays 0.
             launcher_capture_key_begin(m, 9);
             launcher_capture_store_key(m, 30);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->capture_armed, 1);
             EXPECT_EQ(m->settings.key_bindings[1][9], 0);
         }},
        {"a key into a pad capture changes nothing", "snes", nullptr,
         [](LauncherModel *m) {
             // While a pad capture is armed the key is dropped, and the button that follows lands
             // in the pad table only.
             launcher_capture_pad_begin(m, 2);
             launcher_capture_store_key(m, 44);
             launcher_capture_store_button(m, 3);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.key_bindings[0][2], 0);
             EXPECT_EQ(m->settings.pad_bindings[0][2], 3);
         }},
        {"pad begin out of range switches an armed capture", "snes", nullptr,
         [](LauncherModel *m) {
             // Row 40 does not exist, so the second call leaves target 4 and column 1 from the
             // first call in place, with the pad flag set.
             launcher_capture_button_begin(m, 4, 1);
             launcher_capture_pad_begin(m, 40);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->capture_pad, 1);
             EXPECT_EQ(m->capture_target, 4);
             EXPECT_EQ(m->capture_column, 1);
         }},
        {"shortcut target 5 of 5 stores nothing", "nes", [](LauncherModel *m) { m->shortcut_count = 5; },
         [](LauncherModel *m) {
             // Valid rows are 0 to 4. The begin call and the store call are tried separately,
             // since setting the fields by hand reaches the store's own range check.
             launcher_capture_assist_begin(m, 5, 0);
             launcher_capture_store_key(m, 9);
             m->capture_armed = 1; // as if row 5 had been armed
             m->capture_shortcut = 1;
             m->capture_target = 5;
             launcher_capture_store_key(m, 9);
         },
         [](const LauncherModel *m) {
             // All slots are checked, also those beyond shortcut_count, so a stray write anywhere
             // in the array is noticed.
             for (int i = 0; i < LAUNCHER_SHORTCUTS; i++)
                 EXPECT_EQ(m->settings.shortcut_keys[i], 0) << i;
         }},
        {"shortcut row 4 takes a pad code", "nes", [](LauncherModel *m) { m->shortcut_count = 5; },
         [](LauncherModel *m) {
             // The shortcut capture has to cancel the hotkey capture begun just before it. Its
             // last argument, 1, sends the code to the pad table and not to the key table.
             launcher_capture_hotkey_begin(m, 3);
             launcher_capture_assist_begin(m, 4, 1);
             launcher_capture_store_button(m, 1008);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.shortcut_pads[4], 1008);
             EXPECT_EQ(m->capture_hotkey, 0);
         }},
        {"named key and hotkey disarm; end leaves them", "nes", nullptr,
         [](LauncherModel *m) {
             // Starting a named-key capture disarms the row capture, and ending the row capture
             // then leaves the named-key one pending.
             launcher_capture_key_begin(m, 1);
             launcher_capture_named_key_begin(m, 11);
             launcher_capture_end(m);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->capture_armed, 0);
             EXPECT_EQ(m->capture_named_key, 1);
             EXPECT_EQ(m->capture_named_index, 11);
         }},
        {"a key begin clears named-key and hotkey captures", "nes", nullptr,
         [](LauncherModel *m) {
             launcher_capture_hotkey_begin(m, 19);
             // Set by hand so that both kinds of capture are pending when the key capture begins.
             m->capture_named_key = 1;
             launcher_capture_key_begin(m, 0);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->capture_hotkey, 0);
             EXPECT_EQ(m->capture_named_key, 0);
         }},
        {"mouse button 3 ignored, index -5 stores -1", "nes", nullptr,
         [](LauncherModel *m) {
             // Buttons 0 to 2 exist, so button 3 changes nothing, while an index below -1 is
             // stored as -1.
             launcher_mouse_button_bind(m, 3, 2);
             launcher_mouse_button_bind(m, 1, -5);
             launcher_mouse_button_bind(m, 2, 6);
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.mouse_buttons[0], 0);
             EXPECT_EQ(m->settings.mouse_buttons[1], -1);
             EXPECT_EQ(m->settings.mouse_buttons[2], 6);
         }},
    };
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = new_model(c.profile);
        // Calling an empty std::function throws, hence the tests before the two optional calls.
        if (c.given)
            c.given(m.get());
        if (c.act)
            c.act(m.get());
        c.check(m.get());
    }
}

// Walks the whole sequence on a keyboard player, then checks how it starts for a gamepad player.
TEST(ControllerCapture, MapAllOnAKeyboardPlayer)
{
    ModelPtr nes = new_model("nes");
    launcher_capture_map_all_begin(nes.get());
    EXPECT_EQ(nes->capture_map_all, 0); // the PlayStation profile only

    ModelPtr m = new_model("psx");
    // Source 1 is the keyboard, so every step must wait for a key and not for a pad button.
    m->settings.input_source[0] = 1;
    launcher_capture_map_all_begin(m.get());
    std::vector<int> targets;
    int steps = 0;
    // The limit of 30 is above the 24 expected steps, so a sequence that does not end fails the
    // count instead of looping forever.
    while (m->capture_map_all && steps < 30) {
        EXPECT_EQ(m->capture_armed, 1);
        EXPECT_EQ(m->capture_pad, 0);
        targets.push_back(m->capture_target);
        // The key number records the step it was stored in: row 16 comes at step 4 and gets 104,
        // and row 13 comes last, at step 23, and gets 123.
        launcher_capture_store_key(m.get(), 100 + steps);
        launcher_capture_map_all_next(m.get());
        steps++;
    }
    // The 24 targets cover rows 0 to 23 once each, in the order the user is asked for them and not
    // in numeric order.
    EXPECT_EQ(steps, 24);
    EXPECT_EQ(targets,
              (std::vector<int>{0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13}));
    // After the last row the sequence disarms itself and sets its step back to 0.
    EXPECT_EQ(m->capture_armed, 0);
    EXPECT_EQ(m->capture_map_all_step, 0);
    EXPECT_EQ(m->settings.key_bindings[0][16], 104);
    EXPECT_EQ(m->settings.key_bindings[0][13], 123);

    // A gamepad player with a GUID captures pad input from step 1 on.
    ModelPtr pad = new_model("psx");
    launcher_input_source_set(pad.get(), 0, 2, 3, "Pad", "0300abcd");
    launcher_capture_map_all_begin(pad.get());
    // The first step already waits for a pad, but capture_map_all_pad turns 1 only with the first
    // move to the next row.
    EXPECT_EQ(pad->capture_pad, 1);
    EXPECT_EQ(pad->capture_map_all_pad, 0);
    launcher_capture_map_all_next(pad.get());
    EXPECT_EQ(pad->capture_map_all_pad, 1);
    EXPECT_EQ(pad->capture_target, 1);
}

TEST(ControllerCapture, CodesNamesAndResets)
{
    ModelPtr m = new_model("nes");
    m->assist_special_device = 2;
    // An ordinary device gives the button number plus 1, so button 0 becomes 1 and 0 stays free
    // for "no button". The special device has its own range, where button 3 is 1008 and a button
    // it does not know, such as 40, gives 0.
    EXPECT_EQ(launcher_capture_button_code(m.get(), 2, 3), 1008);
    EXPECT_EQ(launcher_capture_button_code(m.get(), 1, 3), 4);
    EXPECT_EQ(launcher_capture_button_code(m.get(), 2, 40), 0);
    EXPECT_EQ(launcher_capture_button_code(m.get(), 1, 0), 1);

    // The name lookups answer "?" outside their range: 20 is one past the last hotkey action, and
    // -1 lies below the first key.
    EXPECT_STREQ(launcher_page_name(8), "?");
    EXPECT_STREQ(launcher_page_name(5), "Assist Tools");
    EXPECT_STREQ(launcher_hotkey_action_name(19), "Quick load");
    EXPECT_STREQ(launcher_hotkey_action_name(20), "?");
    EXPECT_STREQ(launcher_named_key_name(11), "RShift");
    EXPECT_STREQ(launcher_named_key_name(-1), "?");

    // A player reset copies the defaults only for a host that keeps them.
    m->defaults.key_bindings[1][5] = 77;
    m->defaults.pad_bindings[1][23] = 101;
    m->defaults_present = 1;
    // Having defaults is not enough. While host_bindings is 0 the reset does not copy them and the
    // key stays 0; the same call copies 77 once the flag is set.
    launcher_bindings_player_reset(m.get(), 1);
    EXPECT_EQ(m->settings.key_bindings[1][5], 0);
    m->host_bindings = 1;
    launcher_bindings_player_reset(m.get(), 1);
    EXPECT_EQ(m->settings.key_bindings[1][5], 77);
    EXPECT_EQ(m->settings.pad_bindings[1][23], 101);
    // Row 15 takes its default key, while the pad code 9 stored by hand goes back to 0.
    m->shortcut_default_keys[15] = 41;
    m->settings.shortcut_pads[0] = 9;
    launcher_shortcuts_reset(m.get());
    EXPECT_EQ(m->settings.shortcut_keys[15], 41);
    EXPECT_EQ(m->settings.shortcut_pads[0], 0);
}

TEST(ControllerCapture, SourcesAndTypes)
{
    ModelPtr m = new_model("snes");
    m->analog_row = 1;
    m->multitap_analog_row = 1;
    // A source above 2 is stored as 2 and the device fields follow it.
    launcher_input_source_set(m.get(), 1, 5, 7, nullptr, "03000000abcdef");
    EXPECT_EQ(m->settings.input_source[1], 2);
    EXPECT_EQ(m->pad_instance[1], 7);
    // The slot is the pad instance plus 1, here 7 + 1 = 8, which leaves 0 to mean no pad, as the
    // keyboard player below shows.
    EXPECT_EQ(m->settings.pad_slot[1], 8);
    EXPECT_STREQ(m->pad_names[1], "Gamepad");
    // With no name given, the source name shows the GUID and not the stored "Gamepad".
    EXPECT_STREQ(launcher_player_source_name(m.get(), 1), "03000000abcdef");
    EXPECT_EQ(m->settings.controller_type[1], 1);
    launcher_input_source_set(m.get(), 1, 1, 7, "Pad", "guid");
    EXPECT_EQ(m->settings.pad_slot[1], 0);
    EXPECT_STREQ(m->settings.pad_device[1], "");
    // Switching to the keyboard also clears the pad slot and device and moves the controller type
    // from 1 to 2.
    EXPECT_EQ(m->settings.controller_type[1], 2);
    launcher_controller_type_set(m.get(), 1, 1); // a keyboard player takes only 2
    EXPECT_EQ(m->settings.controller_type[1], 2);
    launcher_input_source_set(m.get(), 0, 2, 0, "DualSense", nullptr);
    EXPECT_STREQ(launcher_player_source_name(m.get(), 0), "DualSense");
    // For this gamepad player a type that is too high is lowered to 2 and not refused.
    launcher_controller_type_set(m.get(), 0, 9);
    EXPECT_EQ(m->settings.controller_type[0], 2);
    EXPECT_STREQ(launcher_player_source_name(m.get(), 3), "None");

    m->keyboard_mouse = 1;
    launcher_keyboard_source_set(m.get(), 1);
    EXPECT_STREQ(launcher_player_source_name(m.get(), 0), "Keyboard + Mouse");
    EXPECT_EQ(m->pad_instance[0], 0);

    // A profile with a type list takes only its own ids.
    ModelPtr g = new_model("genesis");
    g->analog_row = 1;
    g->multitap_analog_row = 1;
    // Type 1 is in the Genesis list and type 2 is not, so the second call is ignored and the type
    // stays 1, with no clamping.
    launcher_controller_type_set(g.get(), 0, 1);
    launcher_controller_type_set(g.get(), 0, 2);
    EXPECT_EQ(g->settings.controller_type[0], 1);

    launcher_mouse_sensitivity_set(m.get(), 0.001f);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.01f);
    launcher_gyro_sensitivity_set(m.get(), 9.0f); // no gyro row
    EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 0.0f);
    // Both arguments are clamped: index 9 to the last entry, 7, and 150 to 100.
    launcher_deadzone_set(m.get(), 9, 150);
    EXPECT_EQ(m->settings.deadzone[7], 100);
}

// A global, because the service slot holds a plain function pointer and the fake therefore has no
// object to store its calls in.
std::vector<std::pair<int, int>> saved_pairs;

void fake_zapper_save(int mouse, int crosshair)
{
    saved_pairs.emplace_back(mouse, crosshair);
}

TEST(ControllerCapture, ZapperSwitches)
{
    ModelPtr m = new_model("nes");
    m->zapper_section = 1;
    m->host_bindings = 1;
    launcher_model_services.zapper_save = fake_zapper_save;
    // Emptied before use so that pairs left from an earlier run in the same process do not count.
    saved_pairs.clear();
    std::vector<int> words;
    for (int i = 0; i < 3; i++) {
        launcher_zapper_mouse_toggle(m.get());
        words.push_back(m->settings.zapper_mouse);
    }
    // The setting starts at 0, meaning no choice yet, and then alternates between 1 for on and -1
    // for off.
    EXPECT_EQ(words, (std::vector<int>{1, -1, 1}));
    EXPECT_TRUE(saved_pairs.empty());

    // Without host bindings the pair reaches the bindings' service.
    m->host_bindings = 0;
    // The mouse switch is on after three toggles, so turning the crosshair on sends {1, 1} and
    // turning the mouse off sends {0, 1}. The service gets 0 for off, where the setting uses -1.
    launcher_crosshair_toggle(m.get());
    launcher_zapper_mouse_toggle(m.get());
    EXPECT_EQ(saved_pairs, (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}}));
    // Without host bindings the choice goes to the service and the settings word is left alone.
    EXPECT_EQ(m->settings.zapper_crosshair, 0);

    // An empty slot: the switch flips in the model only.
    launcher_model_services.zapper_save = nullptr;
    launcher_crosshair_toggle(m.get());
    EXPECT_EQ(m->zapper_crosshair_state, 0);
    // With the Zapper section gone the switch does nothing, so the state stays at the 0 left by
    // the previous toggle.
    m->zapper_section = 0;
    launcher_crosshair_toggle(m.get());
    EXPECT_EQ(m->zapper_crosshair_state, 0);
}

} // namespace
