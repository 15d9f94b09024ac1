// Settings-row accessors over a zeroed model with the host's offers set by
// hand: one table of cycle/name pairs, the renderer and view rules, the
// widest-value scratch run and the VSync-locking mod.
#include "cyc_mods.h"
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Frees with free() because new_model() takes the memory from calloc(); the default delete would
// not match that allocation. No destructor runs, which fits a model that these tests also copy and
// compare as raw bytes.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Every byte starts at zero, so a row, list or permission that a test does not set reads as not
// offered, and each pointer reads as null. Tests therefore switch on just the offers they need.
ModelPtr new_model()
{
    return ModelPtr((LauncherModel *)calloc(1, sizeof(LauncherModel)));
}

// One row: the stored word before, the text it shows, the word after one
// change. A null change checks the text alone.
struct RowCase {
    // Handed to SCOPED_TRACE, so a failure inside the shared loop says which row it came from.
    const char *name;
    // Sets the host's offers and runs before the stored word is written, so it must not count on
    // setting the tested field itself: `before` would overwrite it. Null leaves the model zeroed.
    std::function<void(LauncherModel *)> given;
    std::function<void(LauncherModel *)> change;
    // Read before the change runs, so `shows` belongs to `before` and not to `after`. Null skips
    // the text check, and `shows` is then null too.
    LauncherOptionNameFn text;
    // A pointer to member lets one loop write and check any int32_t setting. It need not be the
    // word the text is mainly about: the 1280 rows name view_mode here and set the width through
    // `given`.
    int32_t LauncherSettings::*field;
    int32_t before;
    const char *shows;
    // Checked for each row, also without a change; there it equals `before` and proves that
    // reading the text did not alter the setting.
    int32_t after;
};

// Each row runs on its own model in the order given, before, text, change, after. Rows come in
// groups by setting, and many start from a value outside the normal stops to pin down how it is
// shown and where the next step leads.
TEST(SettingsRows, CycleAndNamePairs)
{
    auto rewind = [](LauncherModel *m) { m->rewind_rows = 1; };
    auto vsync = [](LauncherModel *m) { m->vsync_row = 1; };
    // Captures f by value because the returned function runs long after this call has ended. These
    // captures are also why RowCase holds std::function and not plain function pointers.
    auto flags = [](uint32_t f) { return [f](LauncherModel *m) { m->view_mode_flags = f; }; };
    // The width stays 1280 while view_mode picks the height: 1280 * 3 / 4 = 960, 1280 * 9 / 16 =
    // 720, and 1280 * 9 / 21 = 548.57, shown as 548 with the fraction dropped.
    auto width = [](int w) { return [w](LauncherModel *m) { m->settings.window_width = w; }; };
    // Values off the list show as stored or as a listed neighbour, depending on the setting.
    // Interval 7 is not among the stops 1, 4, 8, 12, 15 and 30: it shows "7" and goes to 30, not
    // to 8. Supersampling 7 shows "4x" and goes to 1. For the aspect, flag value 2 offers mode 1
    // and flag value 4 offers mode 2, while mode 0 needs no flag; so with flags 4 the cycle goes
    // from 0 straight to 2.
    const RowCase cases[] = {
        {"interval 30 wraps to 1", rewind, launcher_rewind_interval_cycle, launcher_rewind_interval_text,
         &LauncherSettings::rewind_interval, 30, "30", 1},
        {"interval 7 shows 7, goes to 30", rewind, launcher_rewind_interval_cycle, launcher_rewind_interval_text,
         &LauncherSettings::rewind_interval, 7, "7", 30},
        {"interval without the rewind rows", nullptr, launcher_rewind_interval_cycle, launcher_rewind_interval_text,
         &LauncherSettings::rewind_interval, 12, "12", 12},
        {"buffer 77 shows 77, goes to 100", rewind, launcher_rewind_buffer_cycle, launcher_rewind_buffer_text,
         &LauncherSettings::rewind_depth, 77, "77", 100},
        {"buffer 200 wraps to 50", rewind, launcher_rewind_buffer_cycle, launcher_rewind_buffer_text,
         &LauncherSettings::rewind_depth, 200, "200", 50},
        {"aspect flags 4: 0 to 2", flags(4), launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 0, "4:3 (Native)", 2},
        {"aspect flags 4: 2 to 0", flags(4), launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 2, "21:9 (Ultrawide)", 0},
        {"aspect flags 4: 1 to 2", flags(4), launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 1, "16:9 (Widescreen)", 2},
        {"aspect flags 2: 0 to 1", flags(2), launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 0, "4:3 (Native)", 1},
        {"aspect flags 2: 1 to 0", flags(2), launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 1, "16:9 (Widescreen)", 0},
        {"aspect without flags stays", nullptr, launcher_display_aspect_cycle, launcher_display_aspect_name,
         &LauncherSettings::view_mode, 1, "16:9 (Widescreen)", 1},
        {"aspect locked under Adaptive fullscreen",
         [](LauncherModel *m) {
             // Flags 6 is 2 + 4, so both wide modes are on offer and a free cycle would leave 0.
             // Staying at 0 therefore comes from the three settings below and not from a lack of
             // choices.
             m->view_mode_flags = 6;
             m->view_mode_lock = 1;
             m->settings.aspect_adaptive_state = 1;
             m->settings.fullscreen = 1;
         },
         launcher_display_aspect_cycle, launcher_display_aspect_name, &LauncherSettings::view_mode, 0, "4:3 (Native)",
         0},
        {"aspect host list wraps",
         [](LauncherModel *m) {
             // Static because the model keeps just the pointer and the list is read after this
             // lambda has returned. The stored 7 lies past the three names, so the last one,
             // "Crop", is shown and the next step wraps to 0.
             static const char *const names[] = {"Stretch", "Fit", "Crop"};
             m->aspect_names = names;
             m->aspect_count = 3;
         },
         launcher_display_aspect_cycle, launcher_display_aspect_name, &LauncherSettings::view_mode, 7, "Crop", 0},
        {"window 1280 at 4:3", width(1280), nullptr, launcher_display_window_size_text, &LauncherSettings::view_mode, 0,
         "1280 \xC3\x97 960", 0},
        {"window 1280 at 16:9", width(1280), nullptr, launcher_display_window_size_text, &LauncherSettings::view_mode,
         1, "1280 \xC3\x97 720", 1},
        {"window 1280 at 21:9", width(1280), nullptr, launcher_display_window_size_text, &LauncherSettings::view_mode,
         2, "1280 \xC3\x97 548", 2},
        {"window width 0", nullptr, launcher_display_window_size_cycle, launcher_display_window_size_text,
         &LauncherSettings::window_width, 0, "960 \xC3\x97 720", 1280},
        {"window 1920 wraps", nullptr, launcher_display_window_size_cycle, nullptr, &LauncherSettings::window_width,
         1920, nullptr, 960},
        {"supersampling 0 to 2", nullptr, launcher_display_supersampling_cycle, launcher_display_supersampling_name,
         &LauncherSettings::supersampling, 0, "1x", 2},
        {"supersampling 9 to 1", nullptr, launcher_display_supersampling_cycle, launcher_display_supersampling_name,
         &LauncherSettings::supersampling, 9, "4x", 1},
        {"supersampling 7 shows 4x", nullptr, launcher_display_supersampling_cycle, launcher_display_supersampling_name,
         &LauncherSettings::supersampling, 7, "4x", 1},
        {"supersampling 3 to 4", nullptr, launcher_display_supersampling_cycle, launcher_display_supersampling_name,
         &LauncherSettings::supersampling, 3, "3x", 4},
        {"antialiasing 3 shows On", nullptr, launcher_display_antialiasing_cycle, launcher_display_antialiasing_name,
         &LauncherSettings::antialiasing, 3, "On", 0},
        {"antialiasing 4 to 8", nullptr, launcher_display_antialiasing_cycle, launcher_display_antialiasing_name,
         &LauncherSettings::antialiasing, 4, "4x", 8},
        {"VSync 4 refused without VRR", vsync, [](LauncherModel *m) { launcher_display_vsync_set(m, 4); },
         launcher_display_vsync_name, &LauncherSettings::vsync_mode, 1, "On", 1},
        {"VSync 4 with VRR",
         [](LauncherModel *m) {
             // The row before this one sets vsync_row alone and has mode 4 refused, leaving 1.
             // Here vrr_allowed is added, and the same call stores 4.
             m->vsync_row = 1;
             m->vrr_allowed = 1;
         },
         [](LauncherModel *m) { launcher_display_vsync_set(m, 4); }, launcher_display_vsync_name,
         &LauncherSettings::vsync_mode, 2, "Off", 4},
        {"VSync toggle 3 to 2", vsync, launcher_display_vsync_toggle, launcher_display_vsync_name,
         &LauncherSettings::vsync_mode, 3, "Adaptive", 2},
        {"VSync toggle 2 to 1", vsync, launcher_display_vsync_toggle, launcher_display_vsync_name,
         &LauncherSettings::vsync_mode, 2, "Off", 1},
        {"VSync toggle without the row", nullptr, launcher_display_vsync_toggle, launcher_display_vsync_name,
         &LauncherSettings::vsync_mode, 4, "VRR", 4},
        {"VSync cycle 3 to 1 without VRR", vsync, launcher_display_vsync_cycle, nullptr, &LauncherSettings::vsync_mode,
         3, nullptr, 1},
        {"VSync cycle 0 to 2", vsync, launcher_display_vsync_cycle, nullptr, &LauncherSettings::vsync_mode, 0, nullptr,
         2},
        {"present target 240 wraps", nullptr, launcher_display_present_target_cycle,
         launcher_display_present_target_text, &LauncherSettings::present_target, 240, "240 fps", 0},
        {"present target 0", nullptr, launcher_display_present_target_cycle, launcher_display_present_target_text,
         &LauncherSettings::present_target, 0, "Display refresh", 90},
        {"present target 60 goes to 90", nullptr, launcher_display_present_target_cycle, nullptr,
         &LauncherSettings::present_target, 60, nullptr, 90},
        {"layout without a list", nullptr, launcher_display_screen_layout_cycle, launcher_display_screen_layout_name,
         &LauncherSettings::screen_layout, 3, "Default", 3},
        {"screen model defaults", nullptr, launcher_display_screen_model_cycle, launcher_display_screen_model_name,
         &LauncherSettings::screen_model, 3, "Trinitron", 0},
        {"screen model negative", nullptr, launcher_display_screen_model_cycle, launcher_display_screen_model_name,
         &LauncherSettings::screen_model, -4, "Raw", 1},
        {"FMV filter 4 to 1", [](LauncherModel *m) { m->fmv_filter_row = 1; }, launcher_display_fmv_filter_cycle,
         launcher_display_fmv_filter_name, &LauncherSettings::fmv_filter, 4, "Bicubic", 1},
        {"sample rate 32040 wraps", nullptr, launcher_audio_sample_rate_cycle, launcher_audio_sample_rate_text,
         &LauncherSettings::sample_rate, 32040, "32040 Hz", 32000},
        {"sample rate 22050 goes to 32000", nullptr, launcher_audio_sample_rate_cycle, nullptr,
         &LauncherSettings::sample_rate, 22050, nullptr, 32000},
        {"fullscreen 2 wraps", nullptr, launcher_display_fullscreen_cycle, launcher_display_fullscreen_name,
         &LauncherSettings::fullscreen, 2, "Exclusive", 0},
        {"fullscreen 9 shows Exclusive", nullptr, [](LauncherModel *m) { launcher_display_fullscreen_set(m, 9); },
         launcher_display_fullscreen_name, &LauncherSettings::fullscreen, 9, "Exclusive", 2},
        {"window scale 6 wraps", nullptr, launcher_display_window_scale_cycle, launcher_display_window_scale_text,
         &LauncherSettings::window_scale, 6, "6x", 1},
        {"window scale 0 shows 1x", nullptr, launcher_display_window_scale_cycle, launcher_display_window_scale_text,
         &LauncherSettings::window_scale, 0, "1x", 1},
        {"window scale 8 shows 8x", nullptr, nullptr, launcher_display_window_scale_text,
         &LauncherSettings::window_scale, 8, "8x", 8},
        {"scanline strength 250", [](LauncherModel *m) { m->scanlines_row = 1; },
         [](LauncherModel *m) { launcher_display_scanline_strength_set(m, 250); }, nullptr,
         &LauncherSettings::scanline_strength, 0, nullptr, 100},
        {"volume down past 0", nullptr, [](LauncherModel *m) { launcher_audio_volume_adjust(m, -5); }, nullptr,
         &LauncherSettings::volume, 3, nullptr, 0},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row keeps one row's offers and settings from reaching the next.
        ModelPtr m = new_model();
        if (c.given)
            c.given(m.get());
        // Points into the model itself, so it sees what the change writes in place. It stays valid
        // until m is released at the end of this pass.
        int32_t *word = &(m->settings.*c.field);
        *word = c.before;
        // The text has to be read here, before the change moves the word on to its next value.
        if (c.text) {
            EXPECT_STREQ(c.text(m.get()), c.shows);
        }
        if (c.change)
            c.change(m.get());
        EXPECT_EQ(*word, c.after);
    }
}

// Renderer lists: ids with display names, names alone, the profile's pair.
TEST(SettingsRows, RendererLists)
{
    // The model stores these pointers without owning them, so the arrays must outlive every model
    // that uses them.
    static const char *const ids[] = {"gl", "vk"};
    static const char *const labels[] = {"OpenGL", ""};
    ModelPtr m = new_model();
    m->renderer_row = 1;
    m->renderer_ids = ids;
    m->renderer_count = 2;
    // Index 5 is past the end of a two-entry list and is held to the last index, 1, rather than
    // refused or wrapped.
    launcher_renderer_select(m.get(), 5);
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(launcher_renderer_id(m.get()), "vk");
    m->renderer_names = labels;
    EXPECT_STREQ(launcher_renderer_name_at(m.get(), 0), "OpenGL");
    EXPECT_STREQ(launcher_renderer_name(m.get()), "vk"); // empty label: the id
    // An index equal to the count gives an empty string, not null, so the result can be shown
    // without a check.
    EXPECT_STREQ(launcher_renderer_name_at(m.get(), 2), "");
    // Wraps from the last entry, 1, to 0 and writes the id along with the index; the two settings
    // have to move together.
    launcher_renderer_cycle(m.get());
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_STREQ(m->settings.renderer_id, "gl");
    launcher_renderer_select_by_id(m.get(), "vk");
    EXPECT_EQ(m->settings.renderer_index, 1);

    // A shader preset with one renderer id empties the id.
    ModelPtr one = new_model();
    // This model has the shader row but no renderer_row, so the renderer changes checked below
    // come from setting the shader and not from a renderer choice.
    one->shader_row = 1;
    one->renderer_ids = ids;
    one->renderer_count = 1;
    // Starts with an id in place, so the empty id expected below shows that it was cleared and not
    // merely never set.
    strcpy(one->settings.renderer_id, "gl");
    launcher_display_shader_set(one.get(), "crt.slangp");
    // Index 1 lies outside the one-entry id list, so there is no id to go with it.
    EXPECT_EQ(one->settings.renderer_index, 1);
    EXPECT_STREQ(one->settings.renderer_id, "");
    EXPECT_EQ(one->settings.render_mode, 2);
    EXPECT_STREQ(one->settings.shader_path, "crt.slangp");
    // m has renderer lists but no shader_row, and the same call leaves its path empty.
    launcher_display_shader_set(m.get(), "crt.slangp"); // no shader row
    EXPECT_STREQ(m->settings.shader_path, "");

    // No lists: two fixed choices, or the NES profile's pair.
    ModelPtr bare = new_model();
    bare->renderer_row = 1;
    EXPECT_EQ(launcher_renderer_count(bare.get()), 2);
    EXPECT_STREQ(launcher_renderer_name_at(bare.get(), 0), "Software");
    EXPECT_STREQ(launcher_renderer_name_at(bare.get(), 1), "OpenGL");
    bare->profile = launcher_profile_by_id("nes");
    // An assertion that ends the test, because the names below depend on the profile having been
    // found.
    ASSERT_NE(bare->profile, nullptr);
    EXPECT_STREQ(launcher_renderer_name_at(bare.get(), 0), "Accelerated");
    EXPECT_STREQ(launcher_renderer_name_at(bare.get(), 1), "Software");
    // The profile's pair has two entries, so 7 is held to index 1, as it was with a host list.
    launcher_renderer_select(bare.get(), 7);
    EXPECT_EQ(bare->settings.renderer_index, 1);

    // Without a model the count is 0 and the name is an empty string, but the note is null; a
    // caller has to check the note before using it as text.
    EXPECT_EQ(launcher_renderer_count(nullptr), 0);
    EXPECT_STREQ(launcher_renderer_name(nullptr), "");
    EXPECT_EQ(launcher_renderer_note(nullptr), nullptr);
}

// State carries over from block to block: m passes through the linear, scaling and texture checks,
// then v through both view cycles and the deadzone. Moving a block can change the starting point
// of the next one.
TEST(SettingsRows, FiltersAndViews)
{
    // Linear filtering on clears sharp fractional; off leaves it.
    ModelPtr m = new_model();
    m->scaling_filter_row = 1;
    m->settings.sharp_fractional = 1;
    launcher_display_linear_filter_toggle(m.get());
    EXPECT_EQ(m->settings.linear_filter, 1);
    EXPECT_EQ(m->settings.sharp_fractional, 0);
    // Set again by hand, because the first toggle cleared it; only then can the second toggle show
    // that switching linear filtering off leaves it alone.
    m->settings.sharp_fractional = 1;
    launcher_display_linear_filter_toggle(m.get());
    EXPECT_EQ(m->settings.linear_filter, 0);
    EXPECT_EQ(m->settings.sharp_fractional, 1);
    // Nearest -> Linear -> Sharp fractional -> Nearest.
    m->settings.sharp_fractional = 0;
    // Keeps the pointers and compares them after all three steps, so it relies on each name
    // staying intact while later names are fetched.
    const char *seen[3];
    for (const char *&name : seen) {
        launcher_display_scaling_filter_cycle(m.get());
        name = launcher_display_scaling_filter_name(m.get());
    }
    EXPECT_STREQ(seen[0], "Linear");
    EXPECT_STREQ(seen[1], "Sharp fractional");
    EXPECT_STREQ(seen[2], "Nearest");

    // Texture filters: the host's values, a value not listed goes first.
    static const char *const names[] = {"Point", "Smooth", "xBR"};
    // The setting stores one of these values, not its position: 3 sits at index 1 and 7 at index
    // 2. Their gaps make a mix-up of value and index show.
    static const uint32_t values[] = {0, 3, 7};
    m->texture_filter_names = names;
    m->texture_filter_values = values;
    m->texture_filter_count = 3;
    m->settings.texture_filter = 5;
    EXPECT_STREQ(launcher_display_texture_filter_name(m.get()), "Point");
    // From the unlisted 5 the step lands on the first value, 0, and does not skip past it. The
    // next step then goes from 0 to 3, which is "Smooth".
    launcher_display_texture_filter_cycle(m.get());
    EXPECT_EQ(m->settings.texture_filter, 0);
    launcher_display_texture_filter_cycle(m.get());
    EXPECT_STREQ(launcher_display_texture_filter_name(m.get()), "Smooth");
    // A listed value passes unchanged and an unlisted 4 becomes the list's first value, 0. Without
    // a model the answer is 1, not 0.
    EXPECT_EQ(launcher_texture_filter_coerce(m.get(), 7), 7);
    EXPECT_EQ(launcher_texture_filter_coerce(m.get(), 4), 0);
    EXPECT_EQ(launcher_texture_filter_coerce(nullptr, 4), 1);

    // Native -> 16:9 fixed -> Adaptive -> Native without lists or flags.
    ModelPtr v = new_model();
    v->widescreen_fixed_offered = 1;
    v->view_mode_lock = 1;
    const char *views[3];
    for (const char *&name : views) {
        launcher_display_view_cycle(v.get());
        name = launcher_display_view_name(v.get());
    }
    EXPECT_STREQ(views[0], "16:9 fixed");
    EXPECT_STREQ(views[1], "Adaptive");
    EXPECT_STREQ(views[2], "Native");
    // With flags 4: 4:3 -> 21:9 -> Adaptive -> 4:3.
    v->view_mode_flags = 4;
    // The first loop ended on Native, so this one starts from the same view, now named "4:3
    // (Native)" because the flags are set. The names are checked before the array is filled again.
    for (const char *&name : views) {
        launcher_display_view_cycle(v.get());
        name = launcher_display_view_name(v.get());
    }
    EXPECT_STREQ(views[0], "21:9 (Ultrawide)");
    EXPECT_STREQ(views[1], "Adaptive");
    EXPECT_STREQ(views[2], "4:3 (Native)");
    EXPECT_STREQ(launcher_display_view_name(nullptr), "Native");

    // The shared deadzone steps by 5 to 50, then wraps; players 1 and 2.
    v->settings.deadzone[0] = 48;
    EXPECT_STREQ(launcher_deadzone_text(v.get()), "48%");
    // 48 + 5 = 53 is held to 50, then 50 wraps to 0, then 0 goes to 5. Player 2 starts at 0 and
    // still gets 50 first, so the step is worked out from player 1's value and written to both.
    const int steps[3] = {50, 0, 5};
    for (int want : steps) {
        launcher_deadzone_cycle(v.get());
        EXPECT_EQ(v->settings.deadzone[0], want);
        EXPECT_EQ(v->settings.deadzone[1], want);
    }
}

// Holds copies of the texts, since volume_text() hands out the same buffer each time; kept
// pointers would all read as the last value.
struct Measured {
    std::vector<std::string> texts;
};

// `user` must be the Measured passed to the run, and the text must not be null, as a std::string
// is built from it.
void measure(const char *text, void *user)
{
    ((Measured *)user)->texts.push_back(text);
}

// Never wraps, so the run cannot end by coming back to its first value and has to stop at its own
// limit.
void count_up(LauncherModel *m)
{
    m->settings.volume++;
}

// Each call overwrites the one static buffer, so the result has to be used or copied before the
// next call.
const char *volume_text(const LauncherModel *m)
{
    static char text[16];
    snprintf(text, sizeof text, "%d", m->settings.volume);
    return text;
}

// Covers the two ways a run ends: back at the value it started from, or after 64 values when the
// change never comes round. It also checks that the caller's model keeps its bytes throughout.
TEST(SettingsRows, WidestValueRunsOnAScratchCopy)
{
    ModelPtr m = new_model();
    m->rewind_rows = 1;
    m->settings.rewind_interval = 1;
    ModelPtr before = new_model();
    // Copies the whole block, padding included, so that the memcmp below can compare raw bytes
    // without false differences.
    memcpy(before.get(), m.get(), sizeof(LauncherModel));

    Measured got;
    // The run starts with the current value, 1, and stops when the cycle returns to it, so six
    // texts are measured and "1" is not measured twice.
    EXPECT_EQ(launcher_option_widest_value(m.get(), launcher_rewind_interval_cycle, launcher_rewind_interval_text,
                                           measure, &got),
              6);
    EXPECT_EQ(got.texts, (std::vector<std::string>{"1", "4", "8", "12", "15", "30"}));

    got.texts.clear();
    EXPECT_EQ(launcher_option_widest_value(m.get(), launcher_display_present_target_cycle,
                                           launcher_display_present_target_text, measure, &got),
              6);
    EXPECT_EQ(got.texts.front(), "Display refresh");

    got.texts.clear();
    // The volume starts at 0, so 64 texts run from "0" to "63".
    EXPECT_EQ(launcher_option_widest_value(m.get(), count_up, volume_text, measure, &got), 64);
    EXPECT_EQ(got.texts.back(), "63");

    // count_up() raised a volume on every step, yet this model is unchanged byte for byte, so the
    // steps ran on a copy.
    EXPECT_EQ(memcmp(before.get(), m.get(), sizeof(LauncherModel)), 0);
    EXPECT_EQ(launcher_option_widest_value(nullptr, count_up, volume_text, measure, &got), 0);
    EXPECT_EQ(launcher_option_widest_value(m.get(), count_up, volume_text, nullptr, &got), 0);
}

// A provider of three features: the second locks VSync but is off, the
// third locks it and has no label.
int feature_count(void *)
{
    return 3;
}

// Index 0 is on but does not lock, index 1 locks but is off, index 2 is on and locks. The label is
// not written, so it is empty only if the caller cleared the record first.
int get_feature(void *, int index, LauncherModFeature *out)
{
    snprintf(out->id, sizeof out->id, "feature-%d", index);
    out->enabled = index != 1;
    out->reserved = index >= 1; // the VSync-lock word
    return 1;
}

TEST(SettingsRows, VsyncLockingMod)
{
    ModelPtr m = new_model();
    EXPECT_EQ(launcher_vsync_locking_mod_name(m.get()), nullptr);
    VantryLauncherCModProvider provider;
    // Zeroing makes every slot null, which gives the next check a provider that is present but
    // offers no features.
    memset(&provider, 0, sizeof provider);
    // The model only borrows this pointer; the provider is a local of the test and is not released
    // with the model.
    m->mod_provider = &provider;
    EXPECT_EQ(launcher_vsync_locking_mod_name(m.get()), nullptr); // no feature slots
    provider.feature_count = feature_count;
    provider.get_feature = get_feature;
    const char *name = launcher_vsync_locking_mod_name(m.get());
    ASSERT_NE(name, nullptr);
    // The label is empty, so the feature's id is returned as the name.
    EXPECT_STREQ(name, "feature-2");
}

} // namespace
