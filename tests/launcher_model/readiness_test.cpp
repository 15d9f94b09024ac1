// Readiness for PLAY, "Generate & rebuild" gating, the first-run setup's
// completion and commit, and the BIOS prompt: tables of model states and
// what each predicate answers. The test works in its own folder, since the
// commit and "Use OpenBIOS" remember paths.
#include "launcher_model.h"

#include <gtest/gtest.h>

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

// Releases with free because the models come from calloc; delete would not match that allocation.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// The first byte is 1 and the other 31 are zero. The cases set content_status by hand instead of
// hashing a file to match this digest.
const uint8_t one_sha256[1][32] = {{1}};

// The NES host's model with a verified ROM: one expected SHA-256, no BIOS.
ModelPtr nes_model()
{
    // calloc leaves flags at 0, text fields empty and pointers null. The cases count on that and
    // set only the fields they are about.
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->profile = launcher_profile_by_id("nes");
    m->disc_selected = -1;
    m->expected_sha256 = one_sha256;
    m->expected_sha256_count = 1;
    m->content_chosen = 1;
    strcpy(m->content_path, "/roms/game.nes");
    // This must be something other than "--", which the predicates read as a size not yet known
    // and refuse.
    strcpy(m->content_size_text, "256 KB");
    m->content_status = LAUNCHER_CONTENT_VERIFIED;
    // Usable from the start, so a case that only sets bios_required still has a working BIOS and
    // must clear this flag to lose it.
    m->bios_usable = 1;
    return m;
}

// A disc console with a build block whose chosen BIOS needs preparing.
ModelPtr disc_build_model()
{
    // Starts from the NES model and overrides it, so job_busy, content_chosen and the size text
    // keep the values that allow a start.
    ModelPtr m = nes_model();
    m->profile = launcher_profile_by_id("psx");
    m->expected_sha256 = nullptr;
    m->expected_sha256_count = 0;
    m->content_status = LAUNCHER_CONTENT_NOT_VERIFIED;
    strcpy(m->content_path, "/discs/game.cue");
    m->disc_state = 1;
    m->build_enabled = 1;
    m->bios_required = 1;
    strcpy(m->settings.bios_path, "/bios/retail.bin");
    // Together with build_enabled and a non-empty bios_path this makes
    // launcher_bios_prepare_needed answer 1. Clearing one of the three leaves nothing to generate.
    m->bios_needs_prepare = 1;
    // A lambda without captures converts to the plain function pointer the model holds. The stub
    // leaves both buffers alone and reports 1.
    m->disc_prepare_simple = [](const char *, char *, int32_t, char *, int32_t) { return 1; };
    return m;
}

// Gives each test a private folder with "work" as the current directory and "prog" as the
// program's folder, so files such as rom.cfg and bios.cfg never land in the real working
// directory.
class Readiness : public ::testing::Test
{
protected:
    fs::path root, old_cwd;
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/launcher_ready_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        fs::create_directories(root / "work");
        fs::create_directories(root / "prog");
        // Taken before the switch to "work", since TearDown has to return here.
        old_cwd = fs::current_path();
        fs::current_path(root / "work");
        // Game.AppImage itself is never created; the variable only points at the folder "prog".
        // setenv copies the value, so the temporary string may go away after the call.
        setenv("APPIMAGE", (root / "prog" / "Game.AppImage").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("APPIMAGE");
        // Leaves the test folder before deleting it, so the process is not left in a directory
        // that no longer exists.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    // Creates a four-byte file in root and returns its absolute path, which stays valid whatever
    // the current directory is.
    std::string make_file(const char *name)
    {
        const fs::path p = root / name;
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the path is returned.
        std::ofstream(p, std::ios::binary) << "disc";
        return p.string();
    }
};

// One table row: given changes a fresh model, then the predicate must answer expected.
// std::function is needed because some rows capture local helpers.
struct Case {
    const char *name;
    std::function<void(LauncherModel *)> given;
    int expected;
};

// The unchanged NES model may play, so a row expecting 0 shows that its own change is enough to
// block PLAY, and a row expecting 1 shows that its change is harmless.
TEST_F(Readiness, PlayAllowed)
{
    // The two tables differ in the fifth value. With 1 the row demands verified content, with 0 it
    // demands nothing, as the two dump_row cases below show.
    static const LauncherKnownDump rows[] = {{"Rev A", nullptr, nullptr, nullptr, 1, nullptr}};
    static const LauncherKnownDump unsupported[] = {{"Beta", nullptr, nullptr, nullptr, 0, nullptr}};
    // Removes the digest only. A case that then adds known dumps tests those rows on their own.
    auto no_expectations = [](LauncherModel *m) {
        m->expected_sha256 = nullptr;
        m->expected_sha256_count = 0;
    };
    const Case cases[] = {
        {"verified", [](LauncherModel *) {}, 1},
        {"not_verified", [](LauncherModel *m) { m->content_status = LAUNCHER_CONTENT_UNKNOWN; }, 0},
        {"wrong_dump", [](LauncherModel *m) { m->content_status = LAUNCHER_CONTENT_WRONG; }, 0},
        {"size_unknown", [](LauncherModel *m) { strcpy(m->content_size_text, "--"); }, 0},
        {"no_content", [](LauncherModel *m) { m->content_chosen = 0; }, 0},
        {"job_busy", [](LauncherModel *m) { m->job_busy = 1; }, 0},
        {"patch_on_without_file",
         [](LauncherModel *m) {
             // Both flags are needed before a missing patch file blocks: the later case that sets
             // patch_enabled without patch_offered still plays.
             m->patch_offered = 1;
             m->settings.patch_enabled = 1;
         },
         0},
        {"patch_on_with_file",
         [](LauncherModel *m) {
             m->patch_offered = 1;
             m->settings.patch_enabled = 1;
             // The test does not create this file; a non-empty path is enough for the answer 1.
             strcpy(m->settings.patch_path, "/p.ips");
         },
         1},
        {"patch_setting_without_feature", [](LauncherModel *m) { m->settings.patch_enabled = 1; }, 1},
        {"no_expectations_any_file",
         [&](LauncherModel *m) {
             // With no digest and no dump rows there is nothing to verify against, so even an
             // unknown status plays.
             no_expectations(m);
             m->content_status = LAUNCHER_CONTENT_UNKNOWN;
         },
         1},
        {"no_expectations_size_unknown",
         [&](LauncherModel *m) {
             no_expectations(m);
             // Dropping the expectations does not lift the size check; a file whose size is
             // unknown still blocks.
             strcpy(m->content_size_text, "--");
         },
         0},
        {"supported_dump_row_needs_verified",
         [&](LauncherModel *m) {
             // The dump row replaces the digest as the expectation, so NOT_VERIFIED is no longer
             // enough.
             no_expectations(m);
             m->known_dumps = rows;
             m->known_dump_count = 1;
             m->content_status = LAUNCHER_CONTENT_NOT_VERIFIED;
         },
         0},
        {"unsupported_dump_row_only",
         [&](LauncherModel *m) {
             // A table holding only rows with 0 counts as no expectation, so the same NOT_VERIFIED
             // status that blocked the previous case plays here.
             no_expectations(m);
             m->known_dumps = unsupported;
             m->known_dump_count = 1;
             m->content_status = LAUNCHER_CONTENT_NOT_VERIFIED;
         },
         1},
        {"bios_needed_unusable",
         [](LauncherModel *m) {
             m->bios_required = 1;
             m->bios_usable = 0;
         },
         0},
        {"disc_state_3",
         [](LauncherModel *m) {
             // The status is still VERIFIED from the NES model, yet the answer is 0: on a disc
             // console the disc state has to agree as well.
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 3;
         },
         0},
        {"disc_state_0", [](LauncherModel *m) { m->profile = launcher_profile_by_id("psx"); }, 0},
        {"disc_state_2_status_ignored",
         [](LauncherModel *m) {
             // The digest is still set and the status is UNKNOWN, which blocks a cartridge. Disc
             // state 2 plays all the same, so the status check does not apply to disc consoles.
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 2;
             m->content_status = LAUNCHER_CONTENT_UNKNOWN;
         },
         1},
    };
    for (const Case &c : cases) {
        // A new model for each row keeps one case's changes out of the next.
        ModelPtr m = nes_model();
        c.given(m.get());
        EXPECT_EQ(launcher_play_allowed(m.get()), c.expected) << c.name;
    }
    EXPECT_EQ(launcher_play_allowed(nullptr), 0);
}

// Asks whether the BIOS is the thing standing between the user and PLAY. Other obstacles, such as
// a running job, an unknown size or a disc that is not usable, turn the answer to 0.
TEST_F(Readiness, BiosPrepareNeededForPlay)
{
    // Names a BIOS but leaves bios_usable at 1, so this alone does not ask for preparation; each
    // row adds the reason.
    auto bios = [](LauncherModel *m) {
        m->bios_required = 1;
        strcpy(m->settings.bios_path, "/bios/retail.bin");
    };
    const Case cases[] = {
        {"no_bios_needed", [](LauncherModel *m) { m->bios_needs_prepare = 1; }, 0},
        {"needs_prepare",
         [&](LauncherModel *m) {
             // The NES model has build_enabled 0 and the answer is still 1.
             // launcher_bios_prepare_needed differs here: it answers 0 without a build block.
             bios(m);
             m->bios_needs_prepare = 1;
         },
         1},
        {"needs_prepare_job_busy",
         [&](LauncherModel *m) {
             bios(m);
             m->bios_needs_prepare = 1;
             m->job_busy = 1;
         },
         0},
        {"needs_prepare_size_unknown",
         [&](LauncherModel *m) {
             bios(m);
             m->bios_needs_prepare = 1;
             strcpy(m->content_size_text, "--");
         },
         0},
        {"empty_path",
         [&](LauncherModel *m) {
             bios(m);
             // An empty path leaves no chosen image to prepare, even with bios_needs_prepare set.
             m->settings.bios_path[0] = 0;
             m->bios_needs_prepare = 1;
         },
         0},
        {"unusable_no_word",
         [&](LauncherModel *m) {
             // An unusable BIOS asks for preparation by itself; bios_needs_prepare is still 0
             // here.
             bios(m);
             m->bios_usable = 0;
         },
         1},
        {"unusable_with_word",
         [&](LauncherModel *m) {
             // The same unusable BIOS as in the case before, but a set bios_word turns the answer
             // to 0.
             bios(m);
             m->bios_usable = 0;
             m->bios_word = "BIOS";
         },
         0},
        {"disc_not_usable",
         [&](LauncherModel *m) {
             // The BIOS would need preparing, but disc state 3 blocks PLAY for another reason, so
             // no prompt is due.
             bios(m);
             m->bios_needs_prepare = 1;
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 3;
         },
         0},
    };
    for (const Case &c : cases) {
        ModelPtr m = nes_model();
        c.given(m.get());
        EXPECT_EQ(launcher_bios_prepare_needed_for_play(m.get()), c.expected) << c.name;
    }
}

// The refusal steps in their order: each case breaks one more thing than
// the step before would look at.
TEST_F(Readiness, GenerateBlockedReasonInOrder)
{
    // One path that exists and one that does not, because the check for a complete set looks at
    // real files.
    const std::string disc1 = make_file("disc1.cue");
    const std::string missing = (root / "disc2.cue").string();
    // A null reason has two meanings, told apart by allowed: 1 is free to start, 0 is nothing to
    // generate.
    struct Reason {
        const char *name;
        std::function<void(LauncherModel *)> given;
        const char *reason; // null: may start or nothing to do
        int allowed;
    };
    const Reason cases[] = {
        {"ready", [](LauncherModel *) {}, nullptr, 1},
        {"nothing_to_generate", [](LauncherModel *m) { m->bios_needs_prepare = 0; }, nullptr, 0},
        {"no_build", [](LauncherModel *m) { m->build_enabled = 0; }, nullptr, 0},
        {"empty_bios_path", [](LauncherModel *m) { m->settings.bios_path[0] = 0; }, nullptr, 0},
        {"job_busy_before_content",
         [](LauncherModel *m) {
             // Three obstacles at once; the running job must be the one reported.
             m->job_busy = 1;
             m->content_chosen = 0;
             m->disc_prepare_simple = nullptr;
         },
         "Wait for the current job to finish", 0},
        {"bios_prepare_needs_no_disc",
         [](LauncherModel *m) {
             // With bios_prepare set the BIOS can be prepared alone, so missing content and disc
             // state 0 no longer matter.
             m->bios_prepare = [](const char *, char *, int32_t, LauncherJobProgressFn, LauncherJob *) { return 1; };
             m->content_chosen = 0;
             m->disc_state = 0;
         },
         nullptr, 1},
        {"no_disc_prepare",
         [](LauncherModel *m) {
             // Content is missing too, which shows that the absent prepare function is reported
             // first.
             m->disc_prepare_simple = nullptr;
             m->content_chosen = 0;
         },
         "Generate is unavailable (project/SDK not found)", 0},
        {"no_content", [](LauncherModel *m) { m->content_chosen = 0; }, "Select a disc image first", 0},
        {"empty_content_path", [](LauncherModel *m) { m->content_path[0] = 0; }, "Select a disc image first", 0},
        {"size_unknown", [](LauncherModel *m) { strcpy(m->content_size_text, "--"); }, "Select a disc image first", 0},
        {"one_of_two_discs",
         [&](LauncherModel *m) {
             // Static because the model keeps the pointer after this lambda has returned. The
             // entries are zero, so they offer no default paths and only disc_paths counts.
             static LauncherDiscDescriptor set[2];
             m->disc_set = set;
             m->disc_count = 2;
             strcpy(m->disc_paths[0], disc1.c_str());
             // The second file does not exist, so the incomplete set is reported ahead of disc
             // state 3, which is also wrong here.
             strcpy(m->disc_paths[1], missing.c_str());
             m->disc_state = 3;
         },
         "Locate every disc of the set first", 0},
        {"two_discs_present_not_accepted",
         [&](LauncherModel *m) {
             static LauncherDiscDescriptor set[2];
             m->disc_set = set;
             m->disc_count = 2;
             strcpy(m->disc_paths[0], disc1.c_str());
             // The same file fills both slots: presence is checked slot by slot, not for distinct
             // files. The set counts as complete and the check moves on to the disc state.
             strcpy(m->disc_paths[1], disc1.c_str());
             m->disc_state = 3;
         },
         "Disc image not accepted", 0},
        {"disc_state_3", [](LauncherModel *m) { m->disc_state = 3; }, "Disc image not accepted", 0},
        {"disc_state_0", [](LauncherModel *m) { m->disc_state = 0; }, "Disc image not accepted", 0},
        {"disc_state_2_usable", [](LauncherModel *m) { m->disc_state = 2; }, nullptr, 1},
        {"cartridge_console_any_state",
         [](LauncherModel *m) {
             // The disc state is ignored for a cartridge console, so state 3 does not block.
             m->profile = launcher_profile_by_id("nes");
             m->disc_state = 3;
         },
         nullptr, 1},
    };
    for (const Reason &c : cases) {
        ModelPtr m = disc_build_model();
        c.given(m.get());
        const char *reason = launcher_generate_blocked_reason(m.get());
        // A null on either side becomes the same text, so two nulls compare equal and a mismatch
        // prints readably.
        EXPECT_STREQ(reason ? reason : "(null)", c.reason ? c.reason : "(null)") << c.name;
        EXPECT_EQ(launcher_generate_allowed(m.get()), c.allowed) << c.name;
    }
}

// Each row checks the predicate and then calls the commit regardless of the answer, so the rows
// expecting 0 prove that a commit on an incomplete setup changes nothing.
TEST_F(Readiness, SetupCompleteAndCommit)
{
    const Case cases[] = {
        {"cartridge", [](LauncherModel *) {}, 1},
        {"job_busy", [](LauncherModel *m) { m->job_busy = 1; }, 0},
        {"no_content", [](LauncherModel *m) { m->content_chosen = 0; }, 0},
        {"empty_path", [](LauncherModel *m) { m->content_path[0] = 0; }, 0},
        {"bios_unusable",
         [](LauncherModel *m) {
             m->bios_required = 1;
             m->bios_usable = 0;
         },
         0},
        {"setup_mode_not_built", [](LauncherModel *m) { m->setup_mode = 1; }, 0},
        {"setup_mode_built",
         [](LauncherModel *m) {
             // In setup mode content alone is not enough; the game must also be built.
             m->setup_mode = 1;
             m->game_built = 1;
         },
         1},
        {"disc_accepted",
         [](LauncherModel *m) {
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 1;
         },
         1},
        {"disc_not_accepted",
         [](LauncherModel *m) {
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 3;
         },
         0},
        {"netplay_disc_without_flag",
         [](LauncherModel *m) {
             // Netplay raises the bar for discs: the accepted state 1, enough in the
             // "disc_accepted" case, also needs disc_flag.
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 1;
             m->netplay_on = 1;
         },
         0},
        {"netplay_disc_with_flag",
         [](LauncherModel *m) {
             m->profile = launcher_profile_by_id("psx");
             m->disc_state = 1;
             m->netplay_on = 1;
             m->disc_flag = 1;
         },
         1},
    };
    for (const Case &c : cases) {
        ModelPtr m = nes_model();
        // The commit remembers the content path, so it has to name a file that exists. It is set
        // before given runs, so "empty_path" can still clear it.
        const std::string rom = make_file("game.nes");
        strcpy(m->content_path, rom.c_str());
        c.given(m.get());
        // The open wizard and two leftover messages are what a successful commit must clear and a
        // refused one must keep.
        m->setup_wizard_open = 1;
        strcpy(m->toast, "Disc ready.");
        strcpy(m->job_error, "old error");
        EXPECT_EQ(launcher_setup_complete(m.get()), c.expected) << c.name;
        // Removes what an earlier row wrote; otherwise a refused commit would seem to have written
        // it. A missing file is no error for fs::remove.
        fs::remove("rom.cfg");
        launcher_setup_commit(m.get());
        EXPECT_EQ(m->setup_wizard_open, c.expected ? 0 : 1) << c.name;
        EXPECT_STREQ(m->toast, c.expected ? "" : "Disc ready.") << c.name;
        EXPECT_STREQ(m->job_error, c.expected ? "" : "old error") << c.name;
        EXPECT_EQ(fs::exists("rom.cfg"), c.expected == 1) << c.name;
    }
    EXPECT_EQ(launcher_setup_complete(nullptr), 0);
    // Passes by returning; a null model must not be dereferenced.
    launcher_setup_commit(nullptr);
}

// Checks both gates on the same model, since they differ: a plain cartridge may edit mods but
// needs netplay_on for netplay.
TEST_F(Readiness, ModsAndNetplayGates)
{
    struct Gate {
        const char *name;
        std::function<void(LauncherModel *)> given;
        int mods, netplay;
    };
    auto disc = [](LauncherModel *m, int state) {
        m->profile = launcher_profile_by_id("psx");
        m->disc_state = state;
    };
    const Gate cases[] = {
        {"cartridge", [](LauncherModel *) {}, 1, 0},
        {"cartridge_netplay", [](LauncherModel *m) { m->netplay_on = 1; }, 1, 1},
        {"ended", [](LauncherModel *m) { m->end_requested = 1; }, 0, 0},
        {"job_busy", [](LauncherModel *m) { m->job_busy = 1; }, 0, 0},
        {"disc_accepted_no_text",
         [&](LauncherModel *m) {
             // Everything netplay needs except disc_text. Mods stay editable, so the text matters
             // to netplay alone.
             disc(m, 1);
             m->netplay_on = 1;
             m->disc_flag = 1;
         },
         1, 0},
        {"disc_accepted_all",
         [&](LauncherModel *m) {
             disc(m, 1);
             m->netplay_on = 1;
             m->disc_flag = 1;
             strcpy(m->disc_text, "SLUS-00001");
         },
         1, 1},
        {"disc_state_2",
         [&](LauncherModel *m) {
             // State 2 is good enough for PLAY, but both gates want state 1.
             disc(m, 2);
             m->netplay_on = 1;
             m->disc_flag = 1;
             strcpy(m->disc_text, "SLUS-00001");
         },
         0, 0},
    };
    for (const Gate &c : cases) {
        ModelPtr m = nes_model();
        c.given(m.get());
        EXPECT_EQ(launcher_mods_editable(m.get()), c.mods) << c.name;
        EXPECT_EQ(launcher_netplay_ready(m.get()), c.netplay) << c.name;
    }
}

// Changes one model step by step, so the order of the lines matters: each answer depends on the
// fields set before it.
TEST_F(Readiness, BuildAvailability)
{
    ModelPtr m = disc_build_model();
    EXPECT_EQ(launcher_bios_prepare_needed(m.get()), 1);
    EXPECT_EQ(launcher_disc_prepare_available(m.get()), 1);
    EXPECT_EQ(launcher_bios_prepare_available(m.get()), 0);
    // Setup mode switches disc preparation off although its function is still set.
    m->setup_mode = 1;
    EXPECT_EQ(launcher_disc_prepare_available(m.get()), 0);
    m->bios_prepare = [](const char *, char *, int32_t, LauncherJobProgressFn, LauncherJob *) { return 1; };
    EXPECT_EQ(launcher_bios_prepare_available(m.get()), 1);
    // Without the build block the BIOS answers fall to 0, though the function, the path and
    // bios_needs_prepare are all still there.
    m->build_enabled = 0;
    EXPECT_EQ(launcher_bios_prepare_available(m.get()), 0);
    EXPECT_EQ(launcher_bios_prepare_needed(m.get()), 0);

    // This program's host gives no build block: nothing is available.
    ModelPtr nes = nes_model();
    EXPECT_EQ(launcher_bios_prepare_needed(nes.get()), 0);
    EXPECT_EQ(launcher_disc_prepare_available(nes.get()), 0);
    EXPECT_EQ(launcher_generate_blocked_reason(nes.get()), nullptr);
    EXPECT_EQ(launcher_generate_allowed(nes.get()), 0);
}

// The default texts serve both a null model and empty strings; only non-empty text from the model
// replaces them.
TEST_F(Readiness, PromptTexts)
{
    // The compiler joins the adjacent literals, so the space at the end of each piece is part of
    // the expected text.
    const char *help_default = "This BIOS is not part of the build yet. Preparing it compiles a backend from your "
                               "own image on this machine, once; no disc or rebuild is needed. Or switch back to "
                               "OpenBIOS to play now.";
    EXPECT_STREQ(launcher_bios_prepare_title_text(nullptr), "Prepare this BIOS");
    EXPECT_STREQ(launcher_bios_prepare_help_text(nullptr), help_default);
    EXPECT_STREQ(launcher_bios_prepare_button_text(nullptr), "Prepare BIOS");
    ModelPtr m = nes_model();
    m->bios_prompt_title = "";
    m->bios_prompt_help = "";
    m->bios_prompt_button = "";
    EXPECT_STREQ(launcher_bios_prepare_title_text(m.get()), "Prepare this BIOS");
    EXPECT_STREQ(launcher_bios_prepare_help_text(m.get()), help_default);
    EXPECT_STREQ(launcher_bios_prepare_button_text(m.get()), "Prepare BIOS");
    m->bios_prompt_title = "Compile BIOS";
    m->bios_prompt_help = "Takes a minute.";
    m->bios_prompt_button = "Compile";
    EXPECT_STREQ(launcher_bios_prepare_title_text(m.get()), "Compile BIOS");
    EXPECT_STREQ(launcher_bios_prepare_help_text(m.get()), "Takes a minute.");
    EXPECT_STREQ(launcher_bios_prepare_button_text(m.get()), "Compile");
}

// Choosing the built-in BIOS must clear the path in the model and also the remembered file, or the
// old image would come back at the next start.
TEST_F(Readiness, UseOpenBiosLeavesAnEmptyPath)
{
    const std::string bios = make_file("retail.bin");
    ModelPtr m = nes_model();
    m->bios_required = 1;
    strcpy(m->settings.bios_path, bios.c_str());
    // A null folder means the working folder. Writing the file first gives the later absence check
    // something to prove.
    launcher_cfg_write(nullptr, "bios.cfg", bios.c_str());
    launcher_bios_prompt_open(m.get());
    EXPECT_EQ(m->bios_prompt_open, 1);
    launcher_bios_prompt_use_builtin(m.get());
    EXPECT_EQ(m->bios_prompt_open, 0);
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_EQ(m->bios_usable, 1); // the built-in BIOS
    EXPECT_FALSE(fs::exists("bios.cfg"));

    // Closing is the way out without a choice; it only has to drop the open flag.
    launcher_bios_prompt_open(m.get());
    launcher_bios_prompt_close(m.get());
    EXPECT_EQ(m->bios_prompt_open, 0);
}

// Turning the setting on takes two steps, toggle and confirm, while turning it off takes one.
TEST_F(Readiness, SkipLauncherSwitch)
{
    ModelPtr m = nes_model();
    launcher_skip_launcher_toggle(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 0); // asks first
    EXPECT_EQ(m->skip_launcher_confirm, 1);
    launcher_skip_launcher_cancel(m.get());
    EXPECT_EQ(m->skip_launcher_confirm, 0);
    EXPECT_EQ(m->settings.skip_launcher, 0);
    launcher_skip_launcher_toggle(m.get());
    launcher_skip_launcher_confirm(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 1);
    EXPECT_EQ(m->skip_launcher_confirm, 0);
    // The setting is 1 now, so this toggle clears it at once and opens no question.
    launcher_skip_launcher_toggle(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_EQ(m->skip_launcher_confirm, 0);
}

} // namespace
