// Model construction: host records and stored blocks in, profile, clamped
// settings and recalled content out. The test works in its own folder,
// with APPIMAGE pointing the program's folder at a sibling folder.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{

// The model comes from calloc, so the smart pointer must release it with free and not with delete.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

ModelPtr new_model()
{
    return ModelPtr((LauncherModel *)calloc(1, sizeof(LauncherModel)));
}

// The temporary stream closes at the end of the statement, so the file is complete when put
// returns. An existing file is truncated first.
void put(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a temporary root with two sibling folders: work becomes the current directory
// and prog holds the path in APPIMAGE. Files meant for one lookup place therefore cannot be found
// in the other by accident.
class ModelInit : public ::testing::Test
{
protected:
    fs::path root, work, prog, old_cwd;
    void SetUp() override
    {
        char tmpl[] = "/tmp/launcher_init_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        work = root / "work";
        prog = root / "prog";
        fs::create_directories(work);
        fs::create_directories(prog);
        old_cwd = fs::current_path();
        fs::current_path(work);
        // Game.AppImage is never created; the tests only need its path to lead to the prog folder.
        setenv("APPIMAGE", (prog / "Game.AppImage").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("APPIMAGE");
        // The process must leave the work folder before the tree is removed, or it would be left
        // in a deleted current directory.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
};

// One row of the init table. given edits zeroed host and settings records before
// launcher_model_init runs, and check reads the finished model, so a row states only the fields
// that matter to it.
struct InitCase {
    const char *name;
    std::function<void(LauncherHostConfig *, LauncherSettings *)> given;
    std::function<void(const LauncherModel *)> check;
};

// Returns text even without a profile, so a failed lookup shows up as a string mismatch instead of
// a null dereference.
const char *profile_id(const LauncherModel *m)
{
    return m->profile ? m->profile->id : "(null)";
}

TEST_F(ModelInit, HostRecordAndStoredBlock)
{
    // These tables are static so that the captureless lambdas below can name them. The third row
    // has an empty path, which is where the disc case expects counting to stop.
    static const LauncherDiscDescriptor ten_rows[10] = {
        {0, nullptr, "a.cue"}, {0, nullptr, "b.cue"}, {0, nullptr, ""},      {0, nullptr, "d.cue"},
        {0, nullptr, "e.cue"}, {0, nullptr, "f.cue"}, {0, nullptr, "g.cue"}, {0, nullptr, "h.cue"},
        {0, nullptr, "i.cue"}, {0, nullptr, "j.cue"},
    };
    // Key row i holds 11 + i and pad row i holds 31 + i, so a value seen in a check identifies its
    // source: 19 is key row 8 and 46 is pad row 15.
    static const int32_t default_keys[16] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    static const int32_t default_pads[16] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46};
    static const char *const renderer_ids[] = {"gl", "vk", "sw"};
    // The names run in the opposite order to the ids, so index 2 for "sw" can only come from the
    // id list; by name, Software would be 0.
    static const char *const renderer_names[] = {"Software", "Vulkan", "OpenGL 3.3"};
    static const char *const res_names[] = {"1x", "2x", "4x"};
    static const int32_t res_values[] = {1, 2, 4};
    static const char *const filter_names[] = {"Nearest", "Linear"};
    // Only the address of this variable matters; it stands for a provider and is compared, not
    // called.
    static int provider_tag;

    const InitCase cases[] = {
        {"all_zero_host", [](LauncherHostConfig *, LauncherSettings *) {},
         [](const LauncherModel *m) {
             // With nothing given, the checks pin the fallbacks. Several are not zero: a zero
             // assist_special_device becomes -1, for example, and job_progress starts at -1.
             EXPECT_STREQ(profile_id(m), "snes");
             EXPECT_EQ(m->player_limit, 2);
             EXPECT_STREQ(m->content_word, "ROM");
             EXPECT_STREQ(m->title, "Unknown Game");
             EXPECT_STREQ(m->subtitle, "");
             EXPECT_EQ(m->assist_special_device, -1);
             EXPECT_EQ(m->disc_selected, -1);
             EXPECT_EQ(m->content_chosen, 0);
             EXPECT_EQ(m->bios_usable, 1);
             EXPECT_EQ(m->job_progress, -1.0f);
             EXPECT_EQ(m->toolchain_download, 1);
             EXPECT_STREQ(m->netplay_host_port, "7777");
             EXPECT_EQ(m->netplay_selection, -1);
             EXPECT_STREQ(m->key_labels[0][4], "X");
             EXPECT_STREQ(m->key_labels[0][11], "RShift");
             EXPECT_STREQ(m->pad_labels[1][11], "(unbound)");
         }},
        {"famicom_lower_case", [](LauncherHostConfig *h, LauncherSettings *) { h->platform_name = "famicom"; },
         [](const LauncherModel *m) {
             // The platform name is matched without regard to case.
             EXPECT_STREQ(profile_id(m), "nes");
             // Eight NES buttons get labels, the ninth none.
             EXPECT_STREQ(m->key_labels[0][7], "A");
             EXPECT_STREQ(m->key_labels[0][8], "");
         }},
        {"nintendo_64", [](LauncherHostConfig *h, LauncherSettings *) { h->platform_name = "NINTENDO 64"; },
         [](const LauncherModel *m) { EXPECT_STREQ(profile_id(m), "n64"); }},
        {"nintendo", [](LauncherHostConfig *h, LauncherSettings *) { h->platform_name = "NINTENDO"; },
         [](const LauncherModel *m) { EXPECT_STREQ(profile_id(m), "nes"); }},
        {"trailing_blank_snes",
         [](LauncherHostConfig *h, LauncherSettings *) { h->platform_name = "NINTENDO ENTERTAINMENT SYSTEM "; },
         [](const LauncherModel *m) { EXPECT_STREQ(profile_id(m), "snes"); }},
        {"trailing_blank_psx",
         [](LauncherHostConfig *h, LauncherSettings *) {
             // The trailing blank keeps this from matching the NES name. The same text gives
             // "snes" in the row above, and renderer_row alone moves the fallback to "psx".
             h->platform_name = "NINTENDO ENTERTAINMENT SYSTEM ";
             h->renderer_row = 1;
         },
         [](const LauncherModel *m) {
             EXPECT_STREQ(profile_id(m), "psx");
             EXPECT_STREQ(m->content_word, "ROM"); // the host's word, not the profile's
         }},
        {"max_players_0_nes",
         [](LauncherHostConfig *h, LauncherSettings *) { h->platform_name = "NINTENDO ENTERTAINMENT SYSTEM"; },
         [](const LauncherModel *m) { EXPECT_EQ(m->player_limit, 2); }},
        {"max_players_12_nes",
         [](LauncherHostConfig *h, LauncherSettings *) {
             h->platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
             // 12 is cut to 4, the player_cap that ProfilesAreWholeTables checks for this profile,
             // while an unset limit in the row above gives 2.
             h->max_players = 12;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->player_limit, 4); }},
        {"rewind_30_kept",
         [](LauncherHostConfig *, LauncherSettings *s) {
             s->rewind_interval = 30;
             s->rewind_depth = 200;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.rewind_interval, 30);
             EXPECT_EQ(m->settings.rewind_depth, 200);
         }},
        {"rewind_20_and_120_kept_outside_the_choices",
         [](LauncherHostConfig *, LauncherSettings *s) {
             // Values that are not among the offered choices survive as long as they are in range;
             // they are not moved to the nearest choice.
             s->rewind_interval = 20;
             s->rewind_depth = 120;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.rewind_interval, 20);
             EXPECT_EQ(m->settings.rewind_depth, 120);
         }},
        {"rewind_0_and_500_the_defaults",
         [](LauncherHostConfig *, LauncherSettings *s) {
             // Values out of range go back to the defaults and not to the nearest limit: a depth
             // of 500 becomes 50 and an interval of 0 becomes 15.
             s->rewind_interval = 0;
             s->rewind_depth = 500;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.rewind_interval, 15);
             EXPECT_EQ(m->settings.rewind_depth, 50);
         }},
        {"vsync_4_without_vrr",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // Mode 4 depends on vrr_allowed. Without it the stored 4 falls to 1, and the next
             // case sets the flag and keeps 4.
             h->vsync_row = 1;
             s->vsync_mode = 4;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.vsync_mode, 1); }},
        {"vsync_4_with_vrr",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->vsync_row = 1;
             h->vrr_allowed = 1;
             s->vsync_mode = 4;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.vsync_mode, 4); }},
        {"ten_disc_rows_third_empty",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->disc_set = ten_rows;
             h->disc_count = 10;
             // Disc number 9 lies past the two rows that remain, so the selection lands on the
             // last one, index 1 counted from zero.
             s->disc_number = 9;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->disc_count, 2);
             EXPECT_EQ(launcher_disc_count(m), 2);
             EXPECT_EQ(m->disc_selected, 1);
         }},
        {"shortcut_row_8_key_0",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // Nine rows cover indices 0 to 8. A stored key of 0 in row 8 takes the host default,
             // default_keys[8] = 19, while row 9 is outside the count and keeps its 0.
             h->shortcut_count = 9;
             h->shortcut_default_keys = default_keys;
             h->shortcut_default_pads = default_pads;
             for (int i = 0; i < 16; i++)
                 s->shortcut_keys[i] = s->shortcut_pads[i] = 100 + i;
             s->shortcut_keys[8] = 0;
             s->shortcut_keys[9] = 0;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.shortcut_keys[8], 19);
             EXPECT_EQ(m->settings.shortcut_keys[9], 0); // beyond the host's rows
             EXPECT_EQ(m->settings.shortcut_keys[7], 107);
             // Keys and pads are filled in separately: pad row 8 was not zero, so it keeps its
             // stored 108 although key row 8 was replaced.
             EXPECT_EQ(m->settings.shortcut_pads[8], 108);
             // The default table is copied for all 16 rows, beyond the nine the host declares.
             EXPECT_EQ(m->shortcut_default_pads[15], 46);
         }},
        {"shortcut_defaults_from_stored",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // With no default tables from the host, the stored bindings themselves become the
             // defaults, so 77 appears in both roles and a stored 0 has nothing to replace it.
             h->shortcut_count = 4;
             s->shortcut_keys[2] = 77;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->shortcut_default_keys[2], 77);
             EXPECT_EQ(m->settings.shortcut_keys[0], 0);
         }},
        {"renderer_id_found",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->renderer_row = 1;
             h->renderer_ids = renderer_ids;
             h->renderer_names = renderer_names;
             h->renderer_count = 3;
             // The stored index is 0 here, yet the result is 2: a known id decides the index.
             snprintf(s->renderer_id, sizeof s->renderer_id, "sw");
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.renderer_index, 2);
             EXPECT_STREQ(m->settings.renderer_id, "sw");
         }},
        {"renderer_id_unknown",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->renderer_row = 1;
             h->renderer_ids = renderer_ids;
             h->renderer_count = 3;
             // The stored index 2 is valid in itself, but the unknown id overrides it. Selection
             // falls to entry 0, and renderer_id is rewritten to "gl" so that id and index agree.
             s->renderer_index = 2;
             snprintf(s->renderer_id, sizeof s->renderer_id, "metal");
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.renderer_index, 0);
             EXPECT_STREQ(m->settings.renderer_id, "gl");
         }},
        {"renderer_names_out_of_range",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->renderer_row = 1;
             h->renderer_names = renderer_names;
             h->renderer_count = 3;
             // Without ids the index is used and limited to the last of three names, so 5 becomes
             // 2.
             s->renderer_index = 5;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.renderer_index, 2); }},
        {"renderer_without_lists",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->renderer_row = 1;
             // With neither ids nor names the upper limit is 1, so 7 becomes 1.
             s->renderer_index = 7;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.renderer_index, 1); }},
        {"internal_resolution_not_listed",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->supersampling_row = 1;
             h->internal_resolution_names = res_names;
             h->internal_resolution_values = res_values;
             h->internal_resolution_count = 3;
             // The setting is a value from the list and not a position in it. 3 is not in {1, 2,
             // 4}, so it falls to 1, whereas supersampling is simply limited, 9 to 4.
             s->internal_resolution = 3;
             s->supersampling = 9;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.internal_resolution, 1);
             EXPECT_EQ(m->settings.supersampling, 4);
         }},
        {"internal_resolution_listed",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->supersampling_row = 1;
             h->internal_resolution_names = res_names;
             h->internal_resolution_values = res_values;
             h->internal_resolution_count = 3;
             // 4 is listed and stays 4; read as a position it would be past the end of the three
             // entries.
             s->internal_resolution = 4;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.internal_resolution, 4); }},
        {"texture_filter_count_without_values",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->texture_filter_row = 1;
             h->texture_filter_names = filter_names;
             // Names and a count arrive without a value list, so the list is dropped by setting
             // its count to 0, and the stored filter 9 ends at 1.
             h->texture_filter_count = 2;
             s->texture_filter = 9;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->texture_filter_count, 0);
             EXPECT_EQ(m->settings.texture_filter, 1);
         }},
        {"mod_provider_copied",
         [](LauncherHostConfig *h, LauncherSettings *) {
             // The cast pointer is never dereferenced here; the check only asks that the same
             // address reaches the model.
             h->mod_provider = (VantryLauncherCModProvider *)&provider_tag;
         },
         [](const LauncherModel *m) { EXPECT_EQ((void *)m->mod_provider, (void *)&provider_tag); }},
        {"counts_clamped",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // Each field is pushed past a different limit. The assist range 0..1 becomes 2..2,
             // and the stored count of 0 must then follow it to 2, so the range has to be settled
             // before the setting.
             h->shortcut_count = 40;
             h->assist_special_device = 16;
             h->assist_count_min = 0;
             h->assist_count_max = 1;
             h->pak_port_limit = 9;
             h->analog_mode = 5;
             h->title = "Skarrow 2";
             h->content_word = "Disk";
             s->assist_count = 0;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->shortcut_count, 16);
             EXPECT_EQ(m->assist_special_device, 15);
             EXPECT_EQ(m->assist_count_min, 2);
             EXPECT_EQ(m->assist_count_max, 2);
             EXPECT_EQ(m->settings.assist_count, 2);
             EXPECT_EQ(m->pak_port_limit, 4);
             EXPECT_EQ(m->analog_mode, 2);
             EXPECT_STREQ(m->title, "Skarrow 2");
             EXPECT_STREQ(m->content_word, "Disk");
         }},
        {"view_mode_21_9_without_its_flag",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // Only bit 1 of the flags is set, and a stored mode of 5 ends at 1. In the next case
             // bit 2 is set and a stored mode of 2 is kept.
             h->view_mode_flags = 2;
             s->view_mode = 5;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.view_mode, 1); }},
        {"view_mode_21_9_allowed",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             h->view_mode_flags = 4;
             s->view_mode = 2;
         },
         [](const LauncherModel *m) { EXPECT_EQ(m->settings.view_mode, 2); }},
        {"shared_deadzone_and_mouse_reset",
         [](LauncherHostConfig *h, LauncherSettings *s) {
             // With a shared deadzone, slot 1 takes the result of slot 0: 57 comes out as 50, and
             // the 5 stored in slot 1 is replaced by the same 50.
             h->shared_deadzone = 1;
             h->keyboard_mouse = 1;
             s->deadzone[0] = 57;
             s->deadzone[1] = 5;
             s->input_source[0] = 2;
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->settings.deadzone[0], 50);
             EXPECT_EQ(m->settings.deadzone[1], 50);
             EXPECT_EQ(m->settings.input_source[0], 1);
             EXPECT_EQ(m->settings.keyboard_mode, 1);
             // The zeroed mouse settings are filled with working values, since a sensitivity of 0
             // would give no movement.
             EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
             EXPECT_EQ(m->settings.mouse_invert_y, 1);
             EXPECT_EQ(m->settings.mouse_buttons[2], -1);
         }},
        {"build_fields_behind_the_gate",
         [](LauncherHostConfig *h, LauncherSettings *) {
             // Both fields are set by the host, but only fmv_timing_status reaches the model from
             // this record; the prompt title must stay null.
             h->bios_prompt_title = "Prepare";
             h->fmv_timing_status = "Timing";
         },
         [](const LauncherModel *m) {
             EXPECT_EQ(m->bios_prompt_title, nullptr);
             EXPECT_STREQ(m->fmv_timing_status, "Timing");
         }},
    };
    for (const InitCase &c : cases) {
        // Adds the row's name to every failure message, because the check lambdas are shared by
        // one loop and a bare condition would not tell the cases apart.
        SCOPED_TRACE(c.name);
        LauncherHostConfig host;
        // Both records are wiped for every row, so a case cannot inherit fields from the one
        // before it.
        memset(&host, 0, sizeof host);
        LauncherSettings stored;
        memset(&stored, 0, sizeof stored);
        c.given(&host, &stored);
        ModelPtr m = new_model();
        launcher_model_init(m.get(), &stored, &host, nullptr);
        c.check(m.get());
    }

    // Without a host record or a stored block.
    ModelPtr m = new_model();
    // Null for both records must lead to the same fallbacks as zeroed ones.
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(profile_id(m.get()), "snes");
    EXPECT_EQ(m->player_limit, 2);
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_EQ(m->settings.rewind_depth, 50);
}

TEST_F(ModelInit, ProfilesAreWholeTables)
{
    // Pins the number of profiles, so adding or removing one means changing this test as well.
    ASSERT_EQ((int)(sizeof launcher_profiles / sizeof launcher_profiles[0]), 11);
    for (const LauncherConsoleProfile &p : launcher_profiles) {
        SCOPED_TRACE(p.id);
        // Compares addresses and not contents, so a repeated id fails here: the lookup could
        // return only one of the two entries.
        EXPECT_EQ(launcher_profile_by_id(p.id), &p);
        // A button's index must equal its position, so code may use either one to reach the same
        // button.
        for (int i = 0; i < p.button_count; i++)
            EXPECT_EQ(p.buttons[i].index, i);
        if (p.bind_layout) {
            // A layout grid has exactly one cell per button, with no gaps.
            EXPECT_EQ(p.bind_layout_columns * p.bind_layout_rows, p.button_count);
        }
        // The slot count follows from save_kind: kind 1 has one slot, kind 2 has two, and every
        // other kind has none.
        EXPECT_EQ(p.save_slot_count, p.save_kind == 1 ? 1 : p.save_kind == 2 ? 2 : 0);
        EXPECT_STREQ(p.controller_config_pages[0], "controller_config");
    }
    const LauncherConsoleProfile *nes = launcher_profile_by_id("nes");
    ASSERT_TRUE(nes);
    EXPECT_STREQ(nes->display_name, "NINTENDO ENTERTAINMENT SYSTEM");
    EXPECT_EQ(nes->button_count, 8);
    EXPECT_STREQ(nes->buttons[6].name, "Start");
    EXPECT_EQ(nes->player_cap, 4);
    EXPECT_STREQ(nes->renderer_pair[1], "Software");
    EXPECT_EQ(nes->sample_rate_hidden, 1);
    EXPECT_STREQ(nes->settings_pages[2], "system");
    // The page list ends with a null pointer, so the NES has three settings pages, indices 0 to 2.
    EXPECT_EQ(nes->settings_pages[3], nullptr);
    EXPECT_STREQ(launcher_profile_by_id("psx")->content_word, "Disc");
    EXPECT_EQ(launcher_profile_by_id("n64")->bind_layout[0], 4);
}

// The content recalled at start, in order: the initial path, cfg_name,
// rom.cfg, disc.cfg (skipping the one cfg_name names), each in the working
// folder and then the program's folder.
TEST_F(ModelInit, ContentRecallOrder)
{
    // These four files exist for the whole test and differ only in path, so content_path alone
    // shows which source was used.
    const fs::path a = root / "a.nes", b = root / "b.nes", c = root / "c.nes", d = root / "d.nes";
    for (const fs::path &p : {a, b, c, d})
        put(p, "NES\x1A" + std::string(60, 'r'));
    // Never created, so a path pointing here must be passed over and the next source tried.
    const std::string missing = (root / "gone.nes").string();

    // files writes the cfg files for a case just before init reads them. chosen is the expected
    // path, where an empty string means that nothing was recalled.
    struct Case {
        const char *name;
        const char *initial;
        const char *cfg_name;
        std::function<void()> files;
        std::string chosen;
    };
    const Case cases[] = {
        {"initial_path", a.c_str(), "my.cfg", [&] { put("my.cfg", b.string() + "\n"); }, a.string()},
        {"cfg_name", missing.c_str(), "my.cfg",
         [&] {
             // Both cfg files name existing content, so this case shows that cfg_name is read
             // before rom.cfg.
             put("my.cfg", b.string() + "\n");
             put("rom.cfg", c.string() + "\n");
         },
         b.string()},
        {"cfg_name_names_a_deleted_file", missing.c_str(), "my.cfg",
         [&] {
             // my.cfg can be read, but the path inside it is dead. The search must go on to
             // rom.cfg and not end with the first cfg file found.
             put("my.cfg", missing + "\n");
             put("rom.cfg", c.string() + "\n");
         },
         c.string()},
        {"disc_cfg_last", nullptr, "my.cfg", [&] { put("disc.cfg", d.string() + "\n"); }, d.string()},
        {"program_folder", nullptr, nullptr, [&] { put(prog / "rom.cfg", c.string() + "\n"); }, c.string()},
        {"same_name_skipped", nullptr, "sub/ROM.CFG",
         [&] {
             // "sub/ROM.CFG" counts as the same name as rom.cfg: the folder and the letter case
             // are ignored. rom.cfg is therefore skipped although it names a real file, and
             // disc.cfg supplies the path.
             put("rom.cfg", c.string() + "\n");
             put("disc.cfg", d.string() + "\n");
         },
         d.string()},
        {"nothing", nullptr, nullptr, [] {}, ""},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.files();
        LauncherHostConfig host;
        memset(&host, 0, sizeof host);
        host.cfg_name = cs.cfg_name;
        ModelPtr m = new_model();
        launcher_model_init(m.get(), nullptr, &host, cs.initial);
        EXPECT_EQ(m->content_path, cs.chosen);
        EXPECT_EQ(m->content_chosen, !cs.chosen.empty());
        // Cfg files left behind would be picked up by the next case. fs::remove only returns false
        // for a name that is absent, so all three can be tried each time.
        for (const char *f : {"my.cfg", "rom.cfg", "disc.cfg"})
            fs::remove(f);
        fs::remove(prog / "rom.cfg");
    }

    // A host that fixes the content: its initial path is inspected as given,
    // and later choices of other files are ignored.
    put("rom.cfg", c.string() + "\n");
    LauncherHostConfig host;
    memset(&host, 0, sizeof host);
    // rom.cfg names a readable file at this point, so keeping the missing path proves that a
    // locked host does no recall at all.
    host.content_locked = 1;
    ModelPtr m = new_model();
    launcher_model_init(m.get(), nullptr, &host, missing.c_str());
    EXPECT_EQ(m->content_path, missing);
    EXPECT_EQ(m->content_status, LAUNCHER_CONTENT_UNREADABLE);
    EXPECT_EQ(m->content_locked, 1);
    // a.nes exists and could be inspected, so the unchanged path comes from the lock and not from
    // a failed read.
    launcher_content_inspect(m.get(), a.c_str());
    EXPECT_EQ(m->content_path, missing);
}

// A host record like this program's: one SHA-256, of the demo cartridge
// after its 16-byte header, taken from sha256sum.
TEST_F(ModelInit, DemoCartridgeVerified)
{
    const fs::path demo = fs::path(CYC_FIXTURE_DIR) / "demo.nes";
    ASSERT_TRUE(fs::exists(demo)) << demo;
    // tail counts bytes from 1, so +17 starts just after the 16-byte header. Hashing with an
    // outside tool keeps the expected digest independent of the program's own SHA-256 code.
    const std::string cmd = "tail -c +17 '" + demo.string() + "' | sha256sum";
    FILE *f = popen(cmd.c_str(), "r");
    ASSERT_TRUE(f);
    // Room for the 64 hex digits, the file marker that sha256sum adds, the newline and the
    // terminator.
    char hex[80] = "";
    ASSERT_TRUE(fgets(hex, sizeof hex, f));
    pclose(f);
    static uint8_t digest[32];
    // Two digits make one byte: i = 0 reads characters 0 and 1, and i = 31 reads 62 and 63.
    for (int i = 0; i < 32; i++) {
        unsigned byte = 0;
        ASSERT_EQ(sscanf(hex + 2 * i, "%2x", &byte), 1);
        digest[i] = (uint8_t)byte;
    }
    // A pointer to rows of 32 bytes, the shape expected_sha256 takes; with a count of 1 the single
    // digest is the whole list.
    static const uint8_t(*const digests)[32] = &digest;

    const std::string password = (root / "skarrow2_password.txt").string();
    // The line ending is CR LF, and both characters must be gone from password_text.
    put(password, "QX7M\r\n");
    const std::string cfg = (root / "rom.cfg").string();
    LauncherHostConfig host;
    memset(&host, 0, sizeof host);
    host.title = "Skarrow 2";
    host.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
    host.console_id = "nes";
    host.content_word = "ROM";
    host.expected_sha256 = digests;
    host.expected_sha256_count = 1;
    host.cfg_name = cfg.c_str();
    host.password_path = password.c_str();
    host.password_label = "Password";
    host.host_bindings = 1;
    host.rewind_rows = 1;
    host.vsync_row = 1;
    host.integer_scaling_row = 1;
    LauncherSettings stored;
    memset(&stored, 0, sizeof stored);
    stored.vsync_mode = 2;
    stored.rewind_interval = 4;
    stored.rewind_depth = 100;

    ModelPtr m = new_model();
    launcher_model_init(m.get(), &stored, &host, demo.c_str());
    char line[64];
    launcher_content_status_line(m.get(), line, sizeof line);
    EXPECT_STREQ(line, "ROM verified");
    EXPECT_EQ(launcher_rom_verified(m.get()), 1);
    EXPECT_STREQ(profile_id(m.get()), "nes");
    // Only the first 64 characters of the sha256sum line are the digest; the rest is its file
    // marker.
    EXPECT_EQ(m->content_sha256_hex, std::string(hex, 64));
    EXPECT_STREQ(m->password_text, "QX7M");
    EXPECT_EQ(m->settings.vsync_mode, 2);
    EXPECT_EQ(m->settings.rewind_interval, 4);
    EXPECT_STREQ(launcher_game_path(m.get()), demo.c_str());
    EXPECT_EQ(launcher_bios_missing(m.get()), 0);

    // One PRG byte changed: not recognized, and the explanation names the
    // expected digest.
    std::string bytes = slurp(demo);
    // Ensures that byte 116 exists before it is changed.
    ASSERT_GT(bytes.size(), 16u + 100u);
    // XOR with 1 alters the byte whatever its value. The offset lies past the 16-byte header,
    // since header bytes are left out of the digest and a change there would still verify.
    bytes[16 + 100] ^= 0x01;
    const fs::path changed = root / "changed.nes";
    put(changed, bytes);
    // Runs init again on a model already in use, so the verified state of the first run must be
    // replaced and not kept.
    launcher_model_init(m.get(), &stored, &host, changed.c_str());
    EXPECT_EQ(m->content_status, LAUNCHER_CONTENT_UNKNOWN);
    // The digest in the text is that of the unchanged demo, the one the host expects, and not that
    // of the altered file.
    EXPECT_NE(strstr(m->explanation, ("the ROM it was built from (SHA-256 " + std::string(hex, 64) + ")").c_str()),
              nullptr)
        << m->explanation;
    EXPECT_EQ(launcher_rom_verified(m.get()), 0);
}

// Each call must accept a null model: those that return something give an empty string or 0, and
// for the last four the test is simply that they return.
TEST_F(ModelInit, AccessorsWithoutAModel)
{
    char buf[16] = "x";
    EXPECT_STREQ(launcher_rom_path(nullptr), "");
    EXPECT_STREQ(launcher_game_path(nullptr), "");
    EXPECT_EQ(launcher_rom_verified(nullptr), 0);
    EXPECT_EQ(launcher_content_report(nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(launcher_content_report(nullptr, nullptr, 0), 0);
    EXPECT_EQ(launcher_defaults_available(nullptr), 0);
    EXPECT_STREQ(launcher_disc_label(nullptr, 0), "");
    launcher_page_set(nullptr, 1);
    launcher_content_inspect(nullptr, "x");
    launcher_bios_check(nullptr);
    launcher_password_load(nullptr);
}

// Page changes raise and lower the host's netplay callback once each; the
// restart mark is cleared on leaving the Netplay page.
int netplay_calls[2][2];
// The callback has no user pointer, so its record is kept in globals. PageChanges relies on the
// count starting at zero.
int netplay_call_count;
void on_netplay(int32_t entered, int32_t page)
{
    // Only two calls are stored, but all are counted, so an extra call shows in the count without
    // writing past the array.
    if (netplay_call_count < 2) {
        netplay_calls[netplay_call_count][0] = entered;
        netplay_calls[netplay_call_count][1] = page;
    }
    netplay_call_count++;
}

TEST_F(ModelInit, PageChanges)
{
    ModelPtr m = new_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // A page number out of range is refused and the current page stays, here 0.
    launcher_page_set(m.get(), 12);
    EXPECT_EQ(m->page, 0);
    launcher_page_set(m.get(), 7);
    EXPECT_EQ(m->page, 7);
    // A player number out of range is limited instead: 11 opens the controller page for player 7,
    // the last index.
    launcher_page_open_controller(m.get(), 11);
    EXPECT_EQ(m->page, 2);
    EXPECT_EQ(m->player, 7);

    // Set after init, because the model was built without a host record and so has no netplay
    // callback of its own.
    m->netplay_on = 1;
    m->netplay_active = on_netplay;
    m->netplay_restart_open = 1;
    m->lobby_connecting = 1;
    launcher_page_set(m.get(), 3);
    // Pages 3 and 8 belong to the same netplay stretch, so moving between them makes no second
    // call. Leaving page 3 does clear the restart mark, while lobby_connecting stays set.
    launcher_page_set(m.get(), 8);
    EXPECT_EQ(netplay_call_count, 1);
    EXPECT_EQ(m->netplay_restart_open, 0);
    EXPECT_EQ(m->lobby_connecting, 1);
    // Page 0 lies outside that stretch, which brings the second call, with entered 0 and the new
    // page 0.
    launcher_page_set(m.get(), 0);
    EXPECT_EQ(netplay_call_count, 2);
    EXPECT_EQ(netplay_calls[0][0], 1);
    EXPECT_EQ(netplay_calls[0][1], 3);
    EXPECT_EQ(netplay_calls[1][0], 0);
    EXPECT_EQ(netplay_calls[1][1], 0);
    // Both pages are outside netplay, so the count stays at two.
    launcher_page_set(m.get(), 1);
    EXPECT_EQ(netplay_call_count, 2);

    EXPECT_EQ(launcher_defaults_available(m.get()), 0);
    launcher_defaults_restore_request(m.get());
    EXPECT_EQ(m->defaults_confirm_open, 0);
    // The same request that was ignored a moment ago now opens the confirmation, because
    // defaults_present is set.
    m->defaults_present = 1;
    launcher_defaults_restore_request(m.get());
    EXPECT_EQ(m->defaults_confirm_open, 1);
}

} // namespace
