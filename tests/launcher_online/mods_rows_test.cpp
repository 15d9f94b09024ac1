// Mod option rows over the fake provider: number parsing, the step grid and
// slider decimals; binding texts, capture and its feed from the run loop,
// the watchdog; the text row's Browse; the audio page's buffer row.
#include "fake_mod_provider.h"
#include "page_kit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "launcher_mods.h"
#include "mods_rows.h"
#include "mods_rows_internal.h"

namespace
{

// ---------------------------------------------------------------------------
// Numbers

TEST(ModRows, NumberParsing)
{
    // A number too long for 64 bits gives min at either sign: twenty nines in 0..100 give 0, where
    // a clamp would have given 100. The last case is the opposite edge, as INT64_MIN itself still
    // fits and must not be taken for an overflow.
    struct Case {
        const char *text;
        int64_t min, max, want;
    } cases[] = {
        {"42", 0, 100, 42},
        {"12ab", 5, 100, 5},                  // characters after the digits: min
        {"", 10, 100, 10},                    // empty: 0, clamped
        {"", -5, 5, 0},                       //
        {"99999999999999999999", 0, 100, 0},  // out of range: min
        {"-99999999999999999999", -7, 9, -7}, //
        {"250", 0, 100, 100},                 // clamped
        {"abc", -3, 3, -3},                   //
        {"50", 10, 5, 10},                    // min above max: max = min
        {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mod_number_parse(c.text, c.min, c.max), c.want) << '"' << c.text << '"';
}

// The grid starts at min, not at zero, and values round down to it. For -1 in -10..10 with step 4
// the points are -10, -6, -2, 2, so the result is -2.
TEST(ModRows, StepGridFromMin)
{
    // The full range shows that rounding goes down, not to the nearest point. From INT64_MIN to 0
    // the distance is 2^63, which leaves 2 after division by 3, so 0 becomes -2 although 1 is
    // nearer. With step INT64_MAX two whole steps fit and leave 1 over, hence INT64_MAX - 1.
    struct Case {
        int64_t value, min, max, step, want;
    } cases[] = {
        {50, 0, 100, 7, 49},
        {100, 0, 100, 7, 98},
        {-1, -10, 10, 4, -2},
        {5, 0, 10, 0, 5},  // step below 1 counts as 1
        {5, 0, 10, -3, 5}, //
        {7, 10, 5, 1, 10}, // min above max: max = min
        // The whole signed range: the distance from min needs 64 unsigned bits.
        {INT64_MAX, INT64_MIN, INT64_MAX, 3, INT64_MAX},
        {0, INT64_MIN, INT64_MAX, 3, -2},
        {INT64_MIN, INT64_MIN, INT64_MAX, 3, INT64_MIN},
        {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX - 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mod_number_snap(c.value, c.min, c.max, c.step), c.want)
            << c.value << " in " << c.min << ".." << c.max << " step " << c.step;
}

TEST(ModRows, SliderDecimals)
{
    // The count goes up at 20 and 200, not at 11 and 101. It matches the number of digits in half
    // the scale: 19 / 2 is 9, one digit, while 20 / 2 is 10, two digits.
    struct Case {
        int64_t scale;
        int decimals;
    } cases[] = {{2, 1}, {10, 1}, {19, 1}, {20, 2}, {100, 2}, {199, 2}, {200, 3}, {1000, 3}, {1000000, 6}};
    for (const Case &c : cases)
        EXPECT_EQ(mod_slider_decimals(c.scale), c.decimals) << c.scale;
}

// ---------------------------------------------------------------------------
// Rows over the fake provider: each frame draws every option of one feature
// as the features page does.

struct RowKit {
    // The model is given the provider and the draw callback uses both, so the provider is declared
    // first and destroyed last.
    FakeModProvider fake;
    ModelPtr model = page_bare_model("psx");
    PageKit kit;

    // The draw callback captures this, so a kit has to stay where it was built; a copy would go on
    // drawing the original.
    RowKit()
    {
        fake.add_package("pkg", "Package");
        fake.add_feature("pkg", "feat", "Feature").record.enabled = 1;
        model->mod_provider = fake.get();
        kit.draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // Feature and options are read anew in each frame, so options added after construction
            // and values the provider has stored show up in the next one.
            const FakeModFeature &f = fake.features[0];
            for (const VantryLauncherCModOption &o : f.options)
                draw_mod_option(model.get(), f.record, o);
            ImGui::End();
        };
    }
    // The id doubles as the label, which is why tests click a row by its id. The kinds used here
    // are 0 for a true/false switch, 2 for a whole number, 3 for text and 4 for a binding.
    VantryLauncherCModOption &add(const char *id, int kind, const char *value)
    {
        return FakeModProvider::add_option(fake.features[0].options, id, id, kind, value);
    }
    // Reads what the provider holds, not what the widget shows, so a check on it proves that the
    // value was stored.
    std::string value(size_t i = 0) const
    {
        return fake.features[0].options[i].value;
    }
    // The field of the number row: typed over, then Enter.
    void type_number(const char *text)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on and then fails
        // on its own checks.
        const PageItem *field = kit.find_prefix("##integer");
        ASSERT_NE(field, nullptr);
        kit.click(ImVec2(field->rect.Min.x + 4, field->centre().y));
        kit.key(ImGuiKey_End);
        // The longest 64-bit number, INT64_MIN, has 20 characters with its sign, so 24 backspaces
        // empty the field whatever it held.
        for (int i = 0; i < 24; i++)
            kit.key(ImGuiKey_Backspace);
        kit.text(text);
        kit.key(ImGuiKey_Enter);
    }
};

TEST(ModRows, TypedNumbersSnapToTheGrid)
{
    // Each starting value differs from the expected one, so an edit that never reached the
    // provider cannot pass. Typed values are clamped as well as snapped: 400 in 0..100 is stored
    // as 100.
    struct Case {
        int64_t min, max, step;
        const char *value, *typed, *stored;
    } cases[] = {
        {0, 100, 7, "0", "50", "49"},
        {INT64_MIN, INT64_MAX, 3, "5", "0", "-2"},
        {INT64_MIN, INT64_MAX, 3, "5", "9223372036854775807", "9223372036854775807"},
        {0, 100, 1, "3", "400", "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        RowKit r;
        VantryLauncherCModOption &o = r.add("n", 2, c.value);
        o.min = c.min;
        o.max = c.max;
        o.step = c.step;
        // The row must have been drawn before its field can be looked up and clicked.
        r.kit.frame(2);
        r.type_number(c.typed);
        EXPECT_EQ(r.value(), c.stored);
        // Exactly one store per edit: the digits typed on the way, such as the 5 of 50, must not
        // reach the provider.
        EXPECT_EQ(r.fake.count("set_feature_option pkg feat n"), 1);
    }
}

// The +/- buttons commit at once; the step is the option's.
TEST(ModRows, StepButtonsCommit)
{
    RowKit r;
    VantryLauncherCModOption &o = r.add("n", 2, "10");
    o.step = 5;
    r.kit.frame(2);
    ASSERT_TRUE(r.kit.click("+"));
    // 10 + 5 gives 15; the two minus clicks below then give 15 - 5 - 5 = 5, each starting from the
    // value the last one stored.
    EXPECT_EQ(r.value(), "15");
    ASSERT_TRUE(r.kit.click("-"));
    ASSERT_TRUE(r.kit.click("-"));
    EXPECT_EQ(r.value(), "5");
}

// A refused value reports the provider's text and the row shows the
// provider's value again.
TEST(ModRows, RefusedValueIsReported)
{
    RowKit r;
    r.add("on", 0, "false");
    // Refusals are keyed by the name of the provider call and last until the set is cleared.
    r.fake.refuse.insert("set_feature_option");
    r.fake.error = "Needs the base pack";
    r.kit.frame(2);
    ASSERT_TRUE(r.kit.click("on"));
    EXPECT_STREQ(r.model->mods_status, "Needs the base pack");
    EXPECT_EQ(r.value(), "false");
    r.fake.refuse.clear();
    // This click also proves that the row went back to false: had it kept the refused true,
    // clicking would have sent false.
    ASSERT_TRUE(r.kit.click("on"));
    EXPECT_EQ(r.value(), "true");
}

// ---------------------------------------------------------------------------
// Bindings

bool window_focused = true;
// Stands in for the window's focus, so a test can take focus away in the middle of a capture.
bool focus_source(void)
{
    return window_focused;
}

// The capture state and its focus source are shared by the whole process, so this kit resets them
// on the way in and out; a capture left waiting would otherwise carry over into the next test.
struct BindingKit : RowKit {
    BindingKit(const char *value, bool wheel = false)
    {
        // The watchdog test leaves this false, which would cancel captures in later kits.
        window_focused = true;
        launcher_mod_capture_set_focus_source(focus_source);
        launcher_mod_capture_reset();
        VantryLauncherCModOption &o = add("bind", 4, value);
        o.wheel_allowed = wheel;
        fake_text(o.default_value, "key:41");
        kit.frame(2);
    }
    ~BindingKit()
    {
        launcher_mod_capture_reset();
        launcher_mod_capture_set_focus_source(nullptr);
    }
    // Lists the slot buttons in the order drawn, so index 2 is the third slot. The row's own label
    // is left out, and Reset does not appear in the expected lists either.
    std::vector<std::string> buttons() const
    {
        std::vector<std::string> out;
        for (const PageItem &item : kit.items)
            if (item.id == 0 && item.label != "bind")
                out.push_back(item.label);
        return out;
    }
};

// The key code may stay 0 because a binding is named after the scancode; the escape case fills in
// both.
SDL_Event key_down(SDL_Scancode code, SDL_Keycode sym = 0, bool repeat = false)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event mouse_down(int button)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = (Uint8)button;
    return e;
}

// A positive y is up. A flipped direction reverses that, so 1 flipped counts as down.
SDL_Event wheel(int y, bool flipped = false)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

TEST(ModRows, BindingButtons)
{
    {
        BindingKit b("key:4,none,none");
        // Scancode 4 is the A key, and an empty slot offers Add... instead of a name.
        EXPECT_EQ(b.buttons(), (std::vector<std::string>{"A", "Add...", "Add..."}));
        // Right-click clears a slot.
        const PageItem *first = b.kit.find("A");
        ASSERT_NE(first, nullptr);
        b.kit.move(first->centre());
        // Press and release go into separate frames so that the row sees a complete right-click.
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
        b.kit.frame();
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        b.kit.frame(2);
        // With all slots empty the stored text is a single "none", not an empty string and not
        // three of them.
        EXPECT_EQ(b.value(), "none");
    }
    {
        BindingKit b("mouse:1,wheel:up,wheel:down");
        EXPECT_EQ(b.buttons(), (std::vector<std::string>{"Left mouse", "Wheel up", "Wheel down"}));
    }
    BindingKit b("key:0,mouse:6,pad:3");
    // Bindings without a readable name show their raw text, so the user still sees that the slot
    // is taken.
    EXPECT_EQ(b.buttons(), (std::vector<std::string>{"key:0", "mouse:6", "pad:3"}));
    // Reset takes the default value.
    ASSERT_TRUE(b.kit.click("Reset"));
    // The default replaces the whole value, so the second and third slots are emptied too.
    EXPECT_EQ(b.value(), "key:41");
}

TEST(ModRows, BindingSlotsJoin)
{
    // A slot's position counts, so a "none" between two bindings is kept while those at the end
    // are dropped.
    std::string slots[3];
    mod_binding_split("key:4,none,mouse:1", slots);
    EXPECT_EQ(mod_binding_join(slots), "key:4,none,mouse:1");
    // The array still holds mouse:1 in its third slot from the first split. Splitting has to fill
    // the missing slots with "none", or the join below would bring the old binding back.
    mod_binding_split("key:4", slots);
    EXPECT_EQ(slots[1], "none");
    EXPECT_EQ(mod_binding_join(slots), "key:4");
    mod_binding_split("key:4,key:5,none", slots);
    EXPECT_EQ(mod_binding_join(slots), "key:4,key:5");

    // Capturing the third slot keeps "none" in the middle.
    BindingKit b("key:4,none,none");
    // The index counts matching labels from 0. Slots two and three both read Add..., so 1 picks
    // the third.
    ASSERT_TRUE(b.kit.click("Add...", 1));
    EXPECT_EQ(b.buttons()[2], "Press...");
    SDL_Event e = mouse_down(1);
    EXPECT_EQ(launcher_mod_capture_event(&e), 1);
    // The feed only records the input; the row stores it and ends the capture when it is next
    // drawn.
    b.kit.frame(2);
    EXPECT_EQ(b.value(), "key:4,none,mouse:1");
    EXPECT_FALSE(launcher_mod_capture_active());
}

// What the run loop's feed does with each event while a capture waits.
TEST(ModRows, CaptureFeed)
{
    // A taken event with empty text was swallowed while the capture goes on waiting. Key and
    // button releases are swallowed like this, whereas repeats, motion and a wheel event without
    // vertical movement are passed on.
    struct Case {
        const char *name;
        SDL_Event event;
        bool wheel_allowed;
        int taken;
        const char *captured; // null: the capture ended without a result
    } cases[] = {
        {"key", key_down(SDL_SCANCODE_A), false, 1, "key:4"},
        {"repeat passes on", key_down(SDL_SCANCODE_A, 0, true), false, 0, ""},
        {"escape cancels", key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), false, 1, nullptr},
        {"scancode 0 dropped", key_down(SDL_SCANCODE_UNKNOWN), false, 1, ""},
        {"scancode 511", key_down((SDL_Scancode)511), false, 1, "key:511"},
        {"scancode 512 dropped", key_down((SDL_Scancode)512), false, 1, ""},
        {"mouse 1", mouse_down(1), false, 1, "mouse:1"},
        {"mouse 5", mouse_down(5), false, 1, "mouse:5"},
        {"mouse 6 dropped", mouse_down(6), false, 1, ""},
        {"wheel refused", wheel(1), false, 1, ""},
        {"wheel up", wheel(1), true, 1, "wheel:up"},
        {"wheel down", wheel(-2), true, 1, "wheel:down"},
        {"flipped wheel", wheel(1, true), true, 1, "wheel:down"},
        {"no vertical amount", wheel(0), true, 0, ""},
        {"key up", [] { SDL_Event e = {}; e.type = SDL_KEYUP; return e; }(), false, 1, ""},
        {"button up", [] { SDL_Event e = {}; e.type = SDL_MOUSEBUTTONUP; return e; }(), false, 1, ""},
        {"motion passes on", [] { SDL_Event e = {}; e.type = SDL_MOUSEMOTION; return e; }(), false, 0, ""},
    };
    for (const Case &c : cases) {
        launcher_mod_capture_reset();
        ModCapture &capture = mod_capture();
        // No row is drawn here; a nonzero id is enough for the feed to treat a capture as waiting.
        capture.id = 77;
        capture.wheel = c.wheel_allowed;
        EXPECT_EQ(launcher_mod_capture_event(&c.event), c.taken) << c.name;
        // A result leaves the capture active, since the row has yet to collect the text. Only
        // escape ends it here.
        if (c.captured) {
            EXPECT_TRUE(launcher_mod_capture_active()) << c.name;
            EXPECT_STREQ(capture.text, c.captured) << c.name;
        } else {
            EXPECT_FALSE(launcher_mod_capture_active()) << c.name;
        }
    }
    launcher_mod_capture_reset();
    const SDL_Event e = key_down(SDL_SCANCODE_A);
    EXPECT_EQ(launcher_mod_capture_event(&e), 0); // idle: everything passes on
}

TEST(ModRows, CaptureWatchdog)
{
    // The row stops being drawn: the next binding row drawn cancels it, and
    // the feed lets input pass once the row is gone.
    BindingKit b("none");
    ASSERT_TRUE(b.kit.click("Add...", 0));
    ASSERT_TRUE(launcher_mod_capture_active());
    // Kept so that the real row can be brought back after each replacement.
    const auto draw = b.kit.draw;
    b.kit.draw = [] {};
    b.kit.frame(2);
    const SDL_Event e = key_down(SDL_SCANCODE_B);
    // The event itself is passed on, and the same call drops the abandoned capture.
    EXPECT_EQ(launcher_mod_capture_event(&e), 0);
    EXPECT_FALSE(launcher_mod_capture_active());

    b.kit.draw = draw;
    b.kit.frame(2);
    ASSERT_TRUE(b.kit.click("Add...", 0));
    ASSERT_TRUE(launcher_mod_capture_active());
    b.kit.draw = [] {
        ImGui::Begin("other");
        VantryLauncherCModOption o{};
        fake_text(o.label, "Other");
        char value[MOD_VALUE_SIZE];
        draw_mod_binding_option(o, value);
        ImGui::End();
    };
    // A different binding row is drawn while the first is absent, and no input event is sent, so
    // drawing alone has to end the capture.
    b.kit.frame(3);
    EXPECT_FALSE(launcher_mod_capture_active());

    // Focus loss.
    b.kit.draw = draw;
    b.kit.frame(2);
    ASSERT_TRUE(b.kit.click("Add...", 0));
    ASSERT_TRUE(launcher_mod_capture_active());
    window_focused = false;
    // The row is still drawn in this frame, so lost focus is the only reason left for the capture
    // to end.
    b.kit.frame();
    EXPECT_FALSE(launcher_mod_capture_active());
    // None of the three cancelled captures changed the stored value.
    EXPECT_EQ(b.value(), "none");
}

// ---------------------------------------------------------------------------
// Text rows

TEST(ModRows, TextBrowseReachesThePicker)
{
    RowKit r;
    r.add("path", 3, "/old/pack.zip");
    r.kit.frame(2);
    EXPECT_EQ(r.kit.find("Browse"), nullptr); // no filter: the field alone
    LauncherModBrowseFilter filter{};
    fake_text(filter.label, "Texture packs");
    filter.pattern_count = 2;
    fake_text(filter.patterns[0], "*.zip");
    fake_text(filter.patterns[1], "*.7z");
    // The filter is registered under provider, package, feature and option id, apart from the
    // option's own record.
    ASSERT_EQ(mod_option_set(r.fake.get(), "pkg", "feat", "path", &filter), 1);
    r.kit.frame(2);
    ASSERT_TRUE(r.kit.click("Browse"));
    ASSERT_EQ(r.kit.picks.size(), 1u);
    EXPECT_EQ(r.kit.picks[0].title, "path");
    EXPECT_EQ(r.kit.picks[0].patterns, (std::vector<std::string>{"*.zip", "*.7z"}));
    EXPECT_EQ(r.kit.picks[0].filter_label, "Texture packs");
    // Each Browse click adds a request, and the first argument picks which one is answered: 0, 1,
    // then 2.
    r.kit.complete(0, nullptr); // cancelled: nothing stored
    EXPECT_EQ(r.fake.count("set_feature_option"), 0);
    ASSERT_TRUE(r.kit.click("Browse"));
    r.kit.complete(1, "/new/pack.7z");
    EXPECT_EQ(r.value(), "/new/pack.7z");
    // A path over 127 characters is refused and reported.
    ASSERT_TRUE(r.kit.click("Browse"));
    // The slash and 127 letters make 128 characters, one over the limit.
    r.kit.complete(2, ("/" + std::string(127, 'p')).c_str());
    EXPECT_EQ(r.value(), "/new/pack.7z");
    EXPECT_STREQ(r.model->mods_status, "fake provider refused");
    // Clear empties the value.
    ASSERT_TRUE(r.kit.click("Clear"));
    EXPECT_EQ(r.value(), "");
    // The registration names this provider, so it is removed while the provider still exists.
    mod_option_clear_all(r.fake.get());
}

// ---------------------------------------------------------------------------
// The audio page's buffer row

void audio_row(LauncherModel *m, const LauncherTheme &theme)
{
    draw_audio_buffer_row(m, theme);
}

TEST(ModRows, AudioBufferOnlyForItsIdsAndLimits)
{
    // Each case after the first changes a single field of the exact match, so a failure points at
    // the one condition that was not checked.
    struct Case {
        const char *name, *package, *feature, *option;
        int64_t min, max, step;
        bool row;
    } cases[] = {
        {"exact", "psx.audio.low-latency", "low-latency-audio", "target_ms", 20, 180, 5, true},
        {"other package", "psx.audio.other", "low-latency-audio", "target_ms", 20, 180, 5, false},
        {"other feature", "psx.audio.low-latency", "audio", "target_ms", 20, 180, 5, false},
        {"other option", "psx.audio.low-latency", "low-latency-audio", "target", 20, 180, 5, false},
        {"other maximum", "psx.audio.low-latency", "low-latency-audio", "target_ms", 20, 200, 5, false},
        {"other step", "psx.audio.low-latency", "low-latency-audio", "target_ms", 20, 180, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModProvider fake;
        fake.add_package(c.package, "Low latency");
        FakeModFeature &f = fake.add_feature(c.package, c.feature, "Low latency audio");
        f.record.enabled = 1;
        VantryLauncherCModOption &o = FakeModProvider::add_option(f.options, c.option, "Target", 2, "70");
        o.min = c.min;
        o.max = c.max;
        o.step = c.step;
        FakeModProvider::add_option(f.options, "diagnostics", "Diagnostics", 0, "false");
        ModelPtr m = page_bare_model("psx");
        m->mod_provider = fake.get();
        PageKit kit;
        kit.show(audio_row, m.get());
        kit.frame(2);
        EXPECT_EQ(kit.find("Audio Buffer") != nullptr, c.row);
        EXPECT_EQ(kit.find("70 ms - Recommended") != nullptr, c.row);
        // The rest of the feature's options and the restart note depend on package and feature
        // only. With the last three cases the slider is missing but Diagnostics is still listed.
        const bool listed = std::string(c.package) == "psx.audio.low-latency" &&
                            std::string(c.feature) == "low-latency-audio";
        EXPECT_EQ(kit.find("Diagnostics") != nullptr, listed);
        EXPECT_EQ(kit.find("Applies at next game start.") != nullptr, listed);

        // The same option in a feature's list: the buffer slider only for
        // the exact ids and limits, else the ordinary number widget.
        kit.draw = [&] {
            ImGui::Begin("opts");
            draw_mod_option(m.get(), f.record, f.options[0]);
            ImGui::End();
        };
        kit.frame(2);
        EXPECT_EQ(kit.find("70 ms - Recommended") != nullptr, c.row);
        EXPECT_EQ(kit.find_prefix("##integer") != nullptr, !c.row);
    }
}

TEST(ModRows, AudioBufferStoresTheSliderValue)
{
    FakeModProvider fake;
    fake.add_package("psx.audio.low-latency", "Low latency");
    FakeModFeature &f = fake.add_feature("psx.audio.low-latency", "low-latency-audio", "Low latency audio");
    f.record.enabled = 1;
    // Starts away from the recommended 70, so a reset that takes effect can be told from one that
    // is ignored.
    VantryLauncherCModOption &o = FakeModProvider::add_option(f.options, "target_ms", "Target", 2, "45");
    o.min = 20;
    o.max = 180;
    o.step = 5;
    ModelPtr m = page_bare_model("psx");
    m->mod_provider = fake.get();
    PageKit kit;
    kit.show(audio_row, m.get());
    kit.frame(2);
    // A disc console without its verified disc cannot edit mods yet.
    ASSERT_TRUE(kit.click("Reset to Defaults"));
    EXPECT_STREQ(f.options[0].value, "45");
    // A chosen disc image with its state set to 1 lifts the block, and the row picks that up when
    // it is drawn again.
    m->content_chosen = 1;
    snprintf(m->content_path, sizeof m->content_path, "%s", "/games/game.cue");
    m->disc_state = 1;
    kit.frame(2);
    ASSERT_TRUE(kit.click("Reset to Defaults"));
    EXPECT_STREQ(f.options[0].value, "70");
    // A refusal goes to mods_status.
    fake.refuse.insert("set_feature_option");
    // The value is already 70, so the reported refusal also shows that a reset calls the provider
    // even when nothing would change.
    ASSERT_TRUE(kit.click("Reset to Defaults"));
    EXPECT_STREQ(m->mods_status, "fake provider refused");
    // A disabled feature draws its row disabled.
    f.record.enabled = 0;
    kit.frame(2);
    const PageItem *reset = kit.find("Reset to Defaults");
    ASSERT_NE(reset, nullptr);
    // The button stays on the page in its disabled state instead of disappearing with the feature.
    EXPECT_TRUE(reset->disabled);
}

} // namespace
