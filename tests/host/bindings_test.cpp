// Binding text forms over SDL's name tables, the defaults, and the per-pass
// mapper on synthetic keyboard and controller samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bindings.h"

namespace
{

// Returns a std::string so that EXPECT_EQ compares the characters; two plain char pointers would
// be compared by address.
std::string key_text(CycKeyBinding k)
{
    char buf[96];
    cyc_binding_key_format(k, buf, sizeof buf);
    return buf;
}

// The pad counterpart of key_text(). The parsing test feeds its result back through
// cyc_binding_pad_parse(), so the text must fit the buffer whole.
std::string pad_text(CycPadBinding p)
{
    char buf[96];
    cyc_binding_pad_format(p, buf, sizeof buf);
    return buf;
}

// Joins a key and a pad binding into the one upper-case label that the table in the next test
// spells out.
std::string label(CycKeyBinding k, CycPadBinding p)
{
    char buf[96];
    cyc_binding_label_upper(k, p, buf, sizeof buf);
    return buf;
}

TEST(Bindings, TextFormsAndLabels)
{
    // Pad codes fall into three ranges. 1 to 21 is a button index plus one, so back, index 4, is
    // 5. 100 to 111 is 100 + 2 * axis, plus 1 for the positive direction, so axis 5 upwards is
    // 111. From 1000 on, the rest is a mask of button indexes: 1144 - 1000 = 144 = 16 + 128, bits
    // 4 and 7, back and leftstick. Codes in the gaps, an empty mask and negative codes read
    // "none"; a mask bit without a name, such as 21, shows as "?".
    const struct {
        CycPadBinding code;
        const char *text;
    } pads[] = {
        {0, "none"},
        {1000, "none"},
        {5, "back"},
        {1, "a"},
        {21, "touchpad"},
        {22, "none"},
        {111, "righttrigger+"},
        {110, "righttrigger-"},
        {101, "leftx+"},
        {112, "none"},
        {999, "none"},
        {1144, "back+leftstick"},
        {1272, "back+rightstick"},
        {1000 + (1 << 21) + 1, "a+?"},
        {-4, "none"},
    };
    for (const auto &c : pads)
        EXPECT_EQ(c.text, pad_text(c.code)) << c.code;

    // Key codes are SDL scancodes. Zero, a negative code, 512 (one past the last) and an unnamed
    // one inside the range such as 500 all give "None".
    const struct {
        CycKeyBinding code;
        const char *text;
    } keys[] = {{0, "None"}, {29, "Z"}, {40, "Return"}, {7, "D"}, {512, "None"}, {-1, "None"}, {500, "None"}};
    for (const auto &c : keys)
        EXPECT_EQ(c.text, key_text(c.code)) << c.code;

    // With neither side bound the label falls back to "DISK", and the empty chord 1000 counts as
    // unbound. Key 600 is not zero, so it still takes its place in the label, but has no name and
    // shows as "NONE". Shoulders, triggers and sticks get short forms (LB, RT, L3) when alone,
    // while a chord keeps its long names.
    const struct {
        CycKeyBinding key;
        CycPadBinding pad;
        const char *text;
    } labels[] = {
        {7, 10, "D / LB"},           {0, 0, "DISK"},    {0, 111, "RT"},          {0, 109, "LT"},     {41, 0, "ESCAPE"},
        {0, 1144, "BACK+LEFTSTICK"}, {0, 1000, "DISK"}, {600, 5, "NONE / BACK"}, {65, 8, "F8 / L3"},
    };
    for (const auto &c : labels)
        EXPECT_EQ(c.text, label(c.key, c.pad)) << c.key << " " << c.pad;

    // A cut buffer keeps its terminator.
    char small[4];
    // The result is the number of characters written, not the length of the full text:
    // "back+leftstick" has 14, but three and the terminator fill the four bytes.
    EXPECT_EQ(3u, cyc_binding_pad_format(1144, small, sizeof small));
    EXPECT_STREQ("bac", small);
}

TEST(Bindings, Parsing)
{
    // Case and outer blanks do not matter, and empty text is a valid way to say unbound. In
    // "back,start" the entry before the comma is the one taken. A chord naming one button twice
    // shrinks to the plain code, so "a+a" is 1, not 1001, while "a+b+x" is 1000 + 1 + 2 + 4 =
    // 1007. An axis cannot be part of a chord, and an empty chord member makes the whole text
    // fail.
    const struct {
        const char *text;
        int ok;
        CycPadBinding code;
    } pads[] = {
        {"righttrigger+", 1, 111},
        {"RightTrigger+", 1, 111},
        {"  leftx-", 1, 100},
        {"back+leftstick", 1, 1144},
        {"back,start", 1, 5},
        {"", 1, 0},
        {"None", 1, 0},
        {"a+a", 1, 1},
        {"a+b+x", 1, 1007},
        {"dpup  \t", 1, 12},
        {"paddle1", 1, 17},
        {"wheel+", 0, -7},
        {"+leftx+", 0, -7},
        {"a+", 0, -7},
        {"a++b", 0, -7},
        {"jump", 0, -7},
    };
    for (const auto &c : pads) {
        // A value no row expects from a successful parse. Rows with ok 0 expect it back, which
        // proves that a failed parse leaves the caller's binding untouched.
        CycPadBinding code = -7;
        EXPECT_EQ(c.ok, cyc_binding_pad_parse(c.text, &code)) << c.text;
        EXPECT_EQ(c.code, code) << c.text;
    }
    // Besides SDL's own names, in any case, the parser takes short forms such as "ESC", "enter",
    // "LCtrl" and "rshift". An unknown name fails and, as with pads, leaves the output alone.
    const struct {
        const char *text;
        int ok;
        CycKeyBinding code;
    } keys[] = {
        {"Z", 1, 29},       {"return", 1, 40},    {"  Left Shift", 1, 225}, {"none", 1, 0},
        {"", 1, 0},         {"ESC", 1, 41},       {"enter", 1, 40},         {"LCtrl", 1, 224},
        {"rshift", 1, 229}, {"Keypad =", 1, 103}, {"Hyper", 0, -7},
    };
    for (const auto &c : keys) {
        CycKeyBinding code = -7;
        EXPECT_EQ(c.ok, cyc_binding_key_parse(c.text, &code)) << c.text;
        EXPECT_EQ(c.code, code) << c.text;
    }
    // Every named key reads back as a key of that name (SDL names two keys
    // "Return"), and every pad code as itself.
    for (CycKeyBinding k = 1; k < 512; k++) {
        std::string t = key_text(k);
        CycKeyBinding back = -1;
        // The names are compared, not the codes, because a name shared by two scancodes can only
        // read back as one of them. The parse comes first in the condition, so key_text(back) runs
        // only on a code that was really parsed.
        if (t != "None" && (!cyc_binding_key_parse(t.c_str(), &back) || key_text(back) != t))
            ADD_FAILURE() << k << " " << t << " -> " << back;
    }
    // Samples of each range: plain buttons up to the last one, both axis directions, and chords.
    // The final chord, bits 20 and 3, holds the highest named button together with y.
    for (CycPadBinding p : {1, 7, 15, 21, 100, 105, 111, 1144, 1272, 1000 + (1 << 20) + (1 << 3)}) {
        CycPadBinding back = -1;
        EXPECT_EQ(1, cyc_binding_pad_parse(pad_text(p).c_str(), &back));
        EXPECT_EQ(p, back) << pad_text(p);
    }
}

TEST(Bindings, ModuleDefaultsAndVocabulary)
{
    CycBindings b;
    cyc_bindings_defaults(&b);
    // Source 1 is the keyboard, which also listens to a controller; source 2 is a controller
    // alone. The mapper passes below depend on these defaults.
    EXPECT_EQ(1, b.source[0]);
    EXPECT_EQ(2, b.source[1]);
    EXPECT_EQ(29, b.buttons[0][0].key);
    // Player 2 starts without a key for Start but with the pad's start button, index 6 and so code
    // 7.
    EXPECT_EQ(0, b.buttons[1][3].key);
    EXPECT_EQ(7, b.buttons[1][3].pad);
    EXPECT_EQ(1144, b.shortcuts[CYC_ACTION_STATE_MENU].pad);

    // Zeroed first, so each text not set below is null and asks for no change.
    CycGameBindingDefaults d = {};
    d.key_l = "Q";
    d.key_r = "no such key";
    d.pad_l = "leftshoulder";
    d.pad_r = "righttrigger+";
    d.shortcut_pads[CYC_ACTION_DISK] = "y";
    d.shortcut_pads[CYC_ACTION_MENU] = "bogus";
    cyc_bindings_apply_module_defaults(&b, &d);
    // The module's keys go to player 1 only, so that one key does not press for both players,
    // while its pad bindings go to both. A text that does not parse is skipped: "no such key"
    // leaves the extra key at 0, and "bogus" leaves the menu shortcut at 11.
    EXPECT_EQ(20, b.extra[0][0].key);
    EXPECT_EQ(0, b.extra[0][1].key);
    EXPECT_EQ(0, b.extra[1][0].key);
    EXPECT_EQ(10, b.extra[0][0].pad);
    EXPECT_EQ(10, b.extra[1][0].pad);
    EXPECT_EQ(111, b.extra[1][1].pad);
    EXPECT_EQ(4, b.shortcuts[CYC_ACTION_DISK].pad);
    EXPECT_EQ(11, b.shortcuts[CYC_ACTION_MENU].pad);
    // A module without defaults passes null; the call only has to return.
    cyc_bindings_apply_module_defaults(&b, nullptr);

    // These lookups give an empty string, not null, for an index outside their table, on either
    // side, so callers can print the result unchecked.
    EXPECT_STREQ("fast_forward", cyc_binding_action_key(2));
    EXPECT_STREQ("Save-state menu", cyc_binding_action_title(5));
    EXPECT_STREQ("", cyc_binding_action_key(7));
    EXPECT_STREQ("Right", cyc_binding_button_label(7));
    EXPECT_STREQ("", cyc_binding_button_key(-1));
    EXPECT_STREQ("Game R", cyc_binding_game_button_label(1));
    EXPECT_STREQ("", cyc_binding_game_button_key(2));
}

// One synthetic pass: what is held, and what the mapper must make of it.
struct Pass {
    // Shown by SCOPED_TRACE with each failure, since the checks for all passes share the same
    // lines.
    const char *name;
    // Scancodes held down. Each is used as an index into the key array, so it must be below
    // CYC_KEY_COUNT.
    std::vector<int> keys;
    int controllers;
    // Fills in the controller state, after the sample has been zeroed.
    std::function<void(CycInputSample &)> pads;
    // Changes the default bindings for this pass alone; the next pass starts from fresh defaults.
    std::function<void(CycBindings &)> bind;
    // Expected buttons of each player, one bit per button index counted down from the top: 0x80 >>
    // index. A is 0x80, B 0x40, Select 0x20, Start 0x10, then Up, Down, Left and Right down to
    // 0x01.
    uint8_t pad0, pad1;
    // The complete list of actions expected to be held; an action missing here must be off.
    std::vector<int> actions;
    // The controller index each player ends up with, or -1 for none.
    int ctl0, ctl1;
    // Expected extra game buttons as a mask: bit 0 for the first, bit 1 for the second.
    int extra0, extra1;
};

// Takes button indexes, which are one less than the matching binding codes. Repeated calls add to
// what is already held.
void buttons(CycInputSample &s, int c, std::initializer_list<int> list)
{
    for (int b : list)
        s.buttons[c] |= 1u << b;
}

TEST(Bindings, MapperPasses)
{
    // Button indexes for buttons(), not binding codes: LSHOULDER is 9 here, while a binding to it
    // is written as 10.
    enum { A = 0, X = 2, BACK = 4, LSTICK = 7, LSHOULDER = 9, DUP = 11, DLEFT = 13, DRIGHT = 14 };
    const auto none = [](CycInputSample &) {};
    const auto stock = [](CycBindings &) {};
    // Thresholds come in pairs, one value that just presses and one that just does not. A stick
    // needs 32767 * deadzone / 100, rounded down: 9830 at 30, 1638 at the lower limit of 5, 31128
    // at the upper limit of 95. The trigger shortcut uses a fixed 16384. An input that fires an
    // action is used up and presses no game button in that pass, and opposite directions cancel
    // even when one comes from a key and the other from a stick.
    const Pass passes[] = {
        {"Alt+Return is fullscreen, never Start",
         {226, 40},
         0,
         none,
         stock,
         0,
         0,
         {CYC_ACTION_FULLSCREEN},
         -1,
         -1,
         0,
         0},
        {"right Alt with keypad Enter", {230, 88}, 0, none, stock, 0, 0, {CYC_ACTION_FULLSCREEN}, -1, -1, 0, 0},
        {"Return alone is Start", {40}, 0, none, stock, 0x10, 0, {}, -1, -1, 0, 0},
        {"Alt+Return even with fullscreen disabled",
         {226, 40},
         0,
         none,
         [](CycBindings &b) { b.disabled_actions = 1u << CYC_ACTION_FULLSCREEN; },
         0,
         0,
         {CYC_ACTION_FULLSCREEN},
         -1,
         -1,
         0,
         0},
        {"Back+Left Stick is the state menu and uses Back up",
         {},
         1,
         [](CycInputSample &s) {
             buttons(s, 0, {BACK, LSTICK});
         },
         stock,
         0,
         0,
         {CYC_ACTION_STATE_MENU},
         0,
         -1,
         0,
         0},
        {"Back alone is Select",
         {},
         1,
         [](CycInputSample &s) { buttons(s, 0, {BACK}); },
         stock,
         0x20,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"disk action off leaves its shoulder free",
         {7},
         1,
         [](CycInputSample &s) { buttons(s, 0, {LSHOULDER}); },
         [](CycBindings &b) {
             // Bit 0 is the disk action. Its default key and shoulder are both held here, and
             // neither may fire it; the shoulder then counts for the extra button bound to it.
             b.disabled_actions = 1;
             b.extra[0][0].pad = 10;
         },
         0,
         0,
         {},
         0,
         -1,
         1,
         0},
        {"shoulder held for the disk action presses no extra button",
         {},
         1,
         [](CycInputSample &s) { buttons(s, 0, {LSHOULDER}); },
         [](CycBindings &b) { b.extra[0][0].pad = 10; },
         0,
         0,
         {CYC_ACTION_DISK},
         0,
         -1,
         0,
         0},
        {"trigger at 16384 fast-forwards",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][5] = 16384; },
         stock,
         0,
         0,
         {CYC_ACTION_FAST_FORWARD},
         0,
         -1,
         0,
         0},
        {"trigger at 16383 does not",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][5] = 16383; },
         stock,
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"trigger used by the action presses no B on it",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][5] = 20000; },
         [](CycBindings &b) { b.buttons[0][1].pad = 111; },
         0,
         0,
         {CYC_ACTION_FAST_FORWARD},
         0,
         -1,
         0,
         0},
        {"stick at the default threshold 9830",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][1] = -9830; },
         stock,
         0x08,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"stick one below the threshold",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][1] = -9829; },
         stock,
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"deadzone 0 is held to 5: 1638",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][0] = 1638; },
         [](CycBindings &b) { b.deadzone[0] = 0; },
         0x01,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"deadzone 0 at 1637",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][0] = 1637; },
         [](CycBindings &b) { b.deadzone[0] = 0; },
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"deadzone 100 is held to 95: 31128",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][0] = -31128; },
         [](CycBindings &b) { b.deadzone[0] = 100; },
         0x02,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"deadzone 100 at 31127",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][0] = -31127; },
         [](CycBindings &b) { b.deadzone[0] = 100; },
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"axis binding at the player's threshold",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][3] = 9830; },
         [](CycBindings &b) { b.buttons[0][0].pad = 107; },
         0x80,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"Left and Right cancel, Up stays", {80, 79, 82}, 0, none, stock, 0x08, 0, {}, -1, -1, 0, 0},
        {"Up with Left gives both", {82, 80}, 0, none, stock, 0x0A, 0, {}, -1, -1, 0, 0},
        {"Up and Down cancel across keys and pad",
         {82},
         1,
         [](CycInputSample &s) { s.axes[0][1] = 20000; },
         stock,
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"keyboard player 1 is pressed by pad too",
         {29},
         1,
         [](CycInputSample &s) {
             // Z gives A (0x80), the pad's X gives B (0x40) and the d-pad gives Left (0x02),
             // together 0xC2.
             buttons(s, 0, {DLEFT, X});
         },
         stock,
         0xC2,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"two controllers: player 1 takes 0, player 2 takes 1",
         {},
         2,
         [](CycInputSample &s) {
             // Controllers are handed out in player order, so player 2 gets the next free one, and
             // each press must show up only on its own player.
             buttons(s, 0, {A});
             buttons(s, 1, {DUP});
         },
         stock,
         0x80,
         0x08,
         {},
         0,
         1,
         0,
         0},
        {"player 1 off: player 2 takes controller 0",
         {},
         2,
         [](CycInputSample &s) { buttons(s, 0, {DRIGHT}); },
         [](CycBindings &b) { b.source[0] = 0; },
         0,
         0x01,
         {},
         -1,
         0,
         0,
         0},
        {"keyboard player 2 gets no controller and no keys by default",
         {29},
         2,
         [](CycInputSample &s) { buttons(s, 1, {A}); },
         [](CycBindings &b) { b.source[1] = 1; },
         0x80,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"device id picks controller 3",
         {},
         4,
         [](CycInputSample &s) {
             // Player 2's stored id matches controller 3, which beats the free controller 1.
             // Player 1 has no id and still gets 0.
             strcpy(s.device[3], "guid-three");
             buttons(s, 3, {A});
         },
         [](CycBindings &b) { strcpy(b.device[1], "guid-three"); },
         0,
         0x80,
         {},
         0,
         3,
         0,
         0},
        {"device id of player 1 on source 2 wins over the free controller 0",
         {},
         2,
         [](CycInputSample &s) {
             // A is held on controller 0, yet it must appear on player 2: player 1's id claims
             // controller 1 and leaves 0 over.
             strcpy(s.device[1], "mine");
             buttons(s, 0, {A});
         },
         [](CycBindings &b) {
             b.source[0] = 2;
             strcpy(b.device[0], "mine");
         },
         0,
         0x80,
         {},
         1,
         0,
         0,
         0},
        {"source 2 ignores the keyboard",
         {29},
         1,
         none,
         [](CycBindings &b) { b.source[0] = 2; },
         0,
         0,
         {},
         0,
         -1,
         0,
         0},
        {"source 0 gives nothing",
         {29},
         1,
         [](CycInputSample &s) { buttons(s, 0, {A}); },
         [](CycBindings &b) { b.source[0] = b.source[1] = 0; },
         0,
         0,
         {},
         -1,
         -1,
         0,
         0},
        {"extra buttons by key and by pad",
         {20},
         2,
         [](CycInputSample &s) { s.axes[1][4] = 20000; },
         [](CycBindings &b) {
             b.extra[0][0].key = 20;
             // Code 109 is axis 4 upwards, read from controller 1 because that is the one player 2
             // gets. As the second extra button it sets bit 1, so the expected mask is 2.
             b.extra[1][1].pad = 109;
         },
         0,
         0,
         {},
         0,
         1,
         1,
         2},
        {"bindings outside the key state press nothing",
         {},
         0,
         none,
         [](CycBindings &b) { b.buttons[0][0].key = 600; },
         0,
         0,
         {},
         -1,
         -1,
         0,
         0},
        {"axes beyond 5 never press",
         {},
         1,
         [](CycInputSample &s) { s.axes[0][5] = 32767; },
         [](CycBindings &b) { b.buttons[0][0].pad = 113; },
         0,
         0,
         {CYC_ACTION_FAST_FORWARD},
         0,
         -1,
         0,
         0},
        {"empty chord presses nothing",
         {},
         1,
         [](CycInputSample &s) { buttons(s, 0, {A}); },
         [](CycBindings &b) { b.shortcuts[CYC_ACTION_SCREENSHOT].pad = 1000; },
         0x80,
         0,
         {},
         0,
         -1,
         0,
         0},
    };
    for (const Pass &p : passes) {
        SCOPED_TRACE(p.name);
        CycBindings b;
        cyc_bindings_defaults(&b);
        // Must follow the defaults, which would otherwise overwrite the changes of this pass.
        p.bind(b);
        static uint8_t keys[CYC_KEY_COUNT];
        // The array is static and shared by all passes, so keys from the previous one have to be
        // cleared.
        memset(keys, 0, sizeof keys);
        for (int k : p.keys)
            keys[k] = 1;
        // Zeroing also leaves the device ids empty, so controllers go by order unless a pass names
        // one.
        CycInputSample s;
        memset(&s, 0, sizeof s);
        // The sample only points at the key array, which therefore has to outlive the mapping
        // call.
        s.keys = keys;
        s.key_count = CYC_KEY_COUNT;
        s.controllers = p.controllers;
        p.pads(s);
        CycMappedInput m;
        // Filled with junk so that a field the mapper forgets to write fails the checks instead of
        // passing as zero.
        memset(&m, 0xA5, sizeof m);
        cyc_bindings_map_frame(&b, &s, &m);
        EXPECT_EQ(p.pad0, m.pad[0]);
        EXPECT_EQ(p.pad1, m.pad[1]);
        // Goes through every action, so one that fires unexpectedly fails the pass just like one
        // that is missing.
        for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
            bool held = std::find(p.actions.begin(), p.actions.end(), a) != p.actions.end();
            EXPECT_EQ(held ? 1 : 0, m.action[a]) << cyc_binding_action_key(a);
        }
        EXPECT_EQ(p.ctl0, m.controller[0]);
        EXPECT_EQ(p.ctl1, m.controller[1]);
        EXPECT_EQ(p.extra0, m.extra[0]);
        EXPECT_EQ(p.extra1, m.extra[1]);
    }

    // No keyboard state at all presses nothing and holds nothing.
    CycBindings b;
    cyc_bindings_defaults(&b);
    CycInputSample s;
    // Leaves the key pointer null with a count of 0 and no controllers, so the mapper must not
    // read through the pointer.
    memset(&s, 0, sizeof s);
    CycMappedInput m;
    cyc_bindings_map_frame(&b, &s, &m);
    EXPECT_EQ(0, m.pad[0]);
    EXPECT_EQ(-1, m.controller[0]);
}

} // namespace
