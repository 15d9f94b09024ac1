// The first-run setup wizard over a fake build-block host: nothing at all
// for the NES host, the toolchain screen and its job, the BIOS, disc-set
// and content steps, and the build-required close.
#include "page_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

// The recorders here are globals because the hooks are plain function pointers; reset_wizard puts
// them back to their starting values.
int polls;
void counting_poll(LauncherModel *m)
{
    // Counts the call and then passes it on, so finished jobs are still picked up while the tests
    // count.
    polls++;
    launcher_job_poll(m);
}

int inline_start(LauncherJob *job)
{
    // Runs the whole job on the calling thread. By the time the start call returns the work is
    // done, and only the poll in a later frame is left to take over the result.
    launcher_job_worker(job);
    return 1;
}

int ensure_calls, ensure_mode;
int fake_ensure(int32_t mode, const char *, char *message, int32_t size, LauncherJobProgressFn progress,
                LauncherJob *job)
{
    // Stands in for the real toolchain setup: it notes the call and its mode, reports progress
    // once and succeeds, so a test can check what Next asked for.
    ensure_calls++;
    ensure_mode = mode;
    progress(job, "Unpacking", 0.5f);
    snprintf(message, (size_t)size, "%s", "ok");
    return 1;
}

LauncherJob *held_job;
int held_start(LauncherJob *job)
{
    // Only keeps the job. It stays busy until a test runs launcher_job_worker on held_job itself,
    // which makes the in-progress state visible for as long as needed.
    held_job = job;
    return 1;
}

std::string prepared_input;
int fake_prepare(const char *input, char *output, int32_t output_size, char *message, int32_t message_size,
                 LauncherJobProgressFn, LauncherJob *)
{
    // Keeps a copy of the path, since the test compares it after the job has ended. The input is
    // also handed back as the output.
    prepared_input = input;
    snprintf(output, (size_t)output_size, "%s", input);
    snprintf(message, (size_t)message_size, "%s", "prepared");
    return 1;
}

void reset_wizard(void)
{
    polls = 0;
    ensure_calls = 0;
    // -1 stands for "not called", so a recorded mode cannot be mistaken for a leftover.
    ensure_mode = -1;
    held_job = nullptr;
    prepared_input.clear();
    // Both hooks outlive a single test, so they are installed again on each reset; otherwise
    // held_start from one test would still be in place for the next.
    setup_wizard_set_poll(counting_poll);
    launcher_job_set_thread_start(inline_start);
}
// The comma expression lets a variable's initializer register the hook, so it is in place before
// the first test runs.
const bool reset_added = (PageKit::add_reset(reset_wizard), true);

bool has(const std::vector<std::string> &labels, const std::string &text)
{
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

bool same_colour(const ImVec4 &a, const float *b)
{
    // Compares exactly, with no tolerance: this suits a colour passed on unchanged from the theme,
    // while a blended or converted one would not match.
    return a.x == b[0] && a.y == b[1] && a.z == b[2] && a.w == b[3];
}

std::vector<std::string> wizard_labels(const PageKit &kit)
{
    // The list is empty when the wizard window is not drawn, which the tests use to see that it
    // has closed.
    return kit.labels("First-run setup");
}

// A host with a build block: the wizard open on its toolchain screen with
// nothing installed and the download box clear.
ModelPtr build_host(Fixture which = Fixture::Psx)
{
    // Starts from an ordinary page fixture and sets each field that the toolchain screen depends
    // on, so a test changes only what it is about.
    ModelPtr m = page_fixture_model(which);
    m->build_enabled = 1;
    m->setup_wizard_open = 1;
    m->toolchain_offered = 1;
    m->toolchain_ready = 0;
    m->toolchain_download = 0;
    m->toolchain_archive[0] = 0;
    // Page 0 is the toolchain screen and page 1 the main setup screen; tests of the later steps
    // set 1 and skip the toolchain.
    m->setup_wizard_page = 0;
    m->toolchain_ensure = fake_ensure;
    return m;
}

TEST(SetupWizard, NesHostDrawsNothingAndNeverPolls)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    ASSERT_EQ(m->build_enabled, 0);
    PageKit kit;
    // Draws nothing of its own, to learn which labels the kit adds by itself. Later label lists
    // are compared with this baseline instead of with an empty list.
    kit.show([](LauncherModel *, const LauncherTheme &) {}, m.get());
    kit.frame(2);
    const std::vector<std::string> empty = kit.labels(); // the kit's own windows
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(3);
    m->setup_wizard_open = 1; // even when asked, without a build block
    kit.frame(3);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(kit.labels(), empty);
    EXPECT_EQ(PageKit::window("First-run setup"), nullptr);

    // A build block with the wizard closed: still nothing.
    ModelPtr b = build_host();
    b->setup_wizard_open = 0;
    kit.show(draw_setup_wizard_modal, b.get());
    kit.frame(3);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(kit.labels(), empty);

    // A busy job is polled and shown as progress, whatever the block says.
    m->job_busy = 1;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    // One poll for each of the two frames; the count was still zero before the job became busy.
    EXPECT_EQ(polls, 2);
    EXPECT_FALSE(kit.labels("Setup progress").empty());
    m->job_busy = 0;
}

TEST(SetupWizard, ToolchainScreenNextNeedsDownloadOrZip)
{
    ModelPtr m = build_host();
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(3);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "Build tools"));
    EXPECT_TRUE(has(labels, "1. Portable toolchain"));
    EXPECT_FALSE(has(labels, "Skip for now##tc_skip"));
    EXPECT_TRUE(has(labels, "(none selected)"));
    // With the wizard open the job is polled even though none has been started.
    EXPECT_GT(polls, 0);
    const PageItem *next = kit.find("Next##tc_next");
    ASSERT_NE(next, nullptr);
    // Neither source for the toolchain is chosen yet: the download box is clear and the archive
    // path is empty.
    EXPECT_TRUE(next->disabled);
    ImGuiWindow *popup = PageKit::window("First-run setup");
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Size.x, 640);

    // Ticking the download box enables Next; clearing it again disables it.
    ASSERT_TRUE(kit.click("Download latest portable toolchain##tc"));
    kit.frame(2);
    EXPECT_EQ(m->toolchain_download, 1);
    EXPECT_FALSE(kit.find("Next##tc_next")->disabled);
    // With the download chosen, the zip row is no longer shown.
    EXPECT_FALSE(has(wizard_labels(kit), "Toolchain zip"));
    ASSERT_TRUE(kit.click("Download latest portable toolchain##tc"));
    kit.frame(2);
    EXPECT_TRUE(kit.find("Next##tc_next")->disabled);

    // A chosen zip enables it too; a cancelled picker changes nothing.
    ASSERT_TRUE(kit.click("Browse zip\xE2\x80\xA6##tc"));
    // The kit records the file request, so the test can inspect it and answer it through
    // complete().
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select cmake-clang-v1 toolchain zip");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.zip"}));
    EXPECT_EQ(kit.picks[0].filter_label, "Toolchain zip archives");
    EXPECT_TRUE(kit.picks[0].embedded);
    // A null path stands for a cancelled picker.
    kit.complete(0, nullptr);
    kit.frame(2);
    EXPECT_TRUE(kit.find("Next##tc_next")->disabled);
    // An old error is planted so that the check below shows that choosing a file clears it.
    snprintf(m->job_error, sizeof m->job_error, "%s", "old error");
    // The same recorded request is answered a second time, now with a path. The file does not have
    // to exist for Next to become available.
    kit.complete(0, "/tools/cmake-clang-v1-linux.zip");
    kit.frame(2);
    EXPECT_STREQ(m->toolchain_archive, "/tools/cmake-clang-v1-linux.zip");
    EXPECT_STREQ(m->job_error, "");
    EXPECT_FALSE(kit.find("Next##tc_next")->disabled);
    EXPECT_TRUE(has(wizard_labels(kit), "/tools/cmake-clang-v1-linux.zip"));

    ASSERT_TRUE(kit.click("Quit"));
    kit.frame(1);
    EXPECT_EQ(m->action, LAUNCHER_ACTION_CLOSE);
}

TEST(SetupWizard, NextRunsTheToolchainJobThenTheMainScreen)
{
    ModelPtr m = build_host();
    // Sets the box directly, so Next can be clicked at once.
    m->toolchain_download = 1;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Next##tc_next"));
    // inline_start runs the job inside the click, so the call is already counted before another
    // frame is drawn.
    EXPECT_EQ(ensure_calls, 1);
    EXPECT_EQ(ensure_mode, 1);
    // These frames let the poll take over the finished job; only then do the busy flag, the page
    // and the ready flag change.
    kit.frame(3);
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_EQ(m->setup_wizard_page, 1);
    EXPECT_EQ(m->toolchain_ready, 1);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "Setup required"));
    // Searches for whatever text the model holds, so the test checks that the message is shown and
    // in which colour, without fixing its wording.
    const PageItem *toast = kit.find(m->toast);
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(same_colour(toast->text_colour, kit.theme.colors[13]));

    // Back returns to the toolchain screen and clears the lines.
    ASSERT_TRUE(kit.click("Back"));
    kit.frame(2);
    EXPECT_EQ(m->setup_wizard_page, 0);
    EXPECT_STREQ(m->toast, "");
    EXPECT_TRUE(has(wizard_labels(kit), "Build tools"));
}

TEST(SetupWizard, UpdateModeOffersSkip)
{
    ModelPtr m = build_host();
    // A toolchain that is ready but has an update waiting turns the same page 0 into the update
    // screen, with its own title, button text and a skip button.
    m->toolchain_ready = 1;
    m->toolchain_update_available = 1;
    snprintf(m->toolchain_installed_version, sizeof m->toolchain_installed_version, "%s", "1.4");
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(3);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "Toolchain update"));
    EXPECT_TRUE(has(labels, "Update##tc_next"));
    EXPECT_TRUE(has(labels, "Skip for now##tc_skip"));
    EXPECT_TRUE(has(labels, "Download toolchain update##tc"));
    // Only the installed version is filled in by this test; the line shows a dash in the place of
    // the latest one.
    const PageItem *versions = kit.find("Installed: 1.4   Latest: \xE2\x80\x94");
    ASSERT_NE(versions, nullptr);
    EXPECT_TRUE(same_colour(versions->text_colour, kit.theme.colors[14]));

    ASSERT_TRUE(kit.click("Skip for now##tc_skip"));
    kit.frame(3);
    // Skipping records the refusal and starts no job, then moves on to the main screen with a
    // message.
    EXPECT_EQ(m->toolchain_update_declined, 1);
    EXPECT_EQ(ensure_calls, 0);
    labels = wizard_labels(kit);
    EXPECT_FALSE(has(labels, "Toolchain update"));
    const PageItem *toast = kit.find("Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(same_colour(toast->text_colour, kit.theme.colors[13]));
}

TEST(SetupWizard, DiscSetOneOfThreeLocated)
{
    TempDir dir;
    // The file is really created, because a disc counts as located only when its path leads to a
    // file.
    const std::string disc1 = (dir.path / "Skarrow (Disc 1).cue").string();
    std::ofstream(disc1) << "FILE \"x.bin\" BINARY\n";
    // Static, so the table outlives the model that points to it. Disc 2 comes with a path to a
    // file that is not there: its name is shown, but it does not count as located.
    static const LauncherDiscDescriptor discs[3] = {
        {1, nullptr, nullptr}, {2, nullptr, "/nowhere/Skarrow (Disc 2).cue"}, {3, nullptr, nullptr}};
    ModelPtr m = build_host();
    m->setup_wizard_page = 1;
    m->disc_set = discs;
    m->disc_count = 3;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "2. Disc images (3)"));
    const PageItem *none = kit.find("0 of 3 located");
    ASSERT_NE(none, nullptr);
    // The search starts from the folder of a disc already picked, so with none located there is
    // nowhere to look.
    EXPECT_TRUE(kit.find("Find other discs")->disabled);
    EXPECT_TRUE(has(labels, "Skarrow (Disc 2).cue"));
    // Discs 1 and 3 have no path; disc 2 shows its file name instead.
    EXPECT_EQ(kit.count("(not selected)"), 2);

    // Slots count from 0, so slot 0 is disc 1.
    launcher_disc_path_set(m.get(), 0, disc1.c_str());
    kit.frame(2);
    const PageItem *one = kit.find("1 of 3 located");
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(same_colour(one->text_colour, kit.theme.colors[14]));
    const PageItem *find = kit.find("Find other discs");
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->disabled);
    // The folder holds only disc 1, so the search must come back empty and say so.
    ASSERT_TRUE(kit.click("Find other discs"));
    kit.frame(2);
    EXPECT_STREQ(m->toast, "No sibling disc images found next to the one you picked -- browse for them.");

    // Each slot's Browse asks for that slot.
    ASSERT_TRUE(kit.click("Browse", 2));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select Disc 3 (.cue/.bin/.car/.chd)");
    EXPECT_EQ(kit.picks[0].patterns.size(), 6u);
    EXPECT_TRUE(kit.picks[0].embedded);
    const std::string disc3 = (dir.path / "Skarrow (Disc 3).cue").string();
    std::ofstream(disc3) << "FILE \"y.bin\" BINARY\n";
    kit.complete(0, disc3.c_str());
    kit.frame(2);
    // Discs 1 and 3 now exist; disc 2 still points to a missing file, so the count is two and not
    // three.
    EXPECT_NE(kit.find("2 of 3 located"), nullptr);
}

TEST(SetupWizard, PsxTrackImageWarnsAndOpenBiosRow)
{
    ModelPtr m = build_host();
    m->setup_wizard_page = 1;
    // An empty BIOS path means the built-in OpenBIOS is in use, which is why its button is
    // disabled below.
    m->settings.bios_path[0] = 0;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "1. PlayStation BIOS (optional)"));
    EXPECT_TRUE(has(labels, "OpenBIOS"));
    const PageItem *builtin = kit.find("Use OpenBIOS##setup");
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(builtin->disabled);
    EXPECT_TRUE(has(labels, "2. ROM image"));

    m->content_chosen = 1;
    // The upper-case extension checks that the match ignores case. The test creates no such file,
    // so the warning depends on the path alone.
    snprintf(m->content_path, sizeof m->content_path, "%s", "/discs/x.BIN");
    kit.frame(2);
    const std::string warning = "You picked a track image (.BIN). Prefer the matching .cue in the same folder so "
                                "multitrack discs are handled correctly.";
    const PageItem *warn = kit.find(warning.c_str());
    ASSERT_NE(warn, nullptr);
    EXPECT_TRUE(same_colour(warn->text_colour, kit.theme.colors[14]));
    snprintf(m->content_path, sizeof m->content_path, "%s", "/discs/x.cue");
    kit.frame(2);
    // Choosing the .cue takes the warning away again.
    EXPECT_EQ(kit.find(warning.c_str()), nullptr);

    ASSERT_TRUE(kit.click("Browse ROM##setup"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select ROM (.cue/.bin/.car/.chd)");
    EXPECT_TRUE(kit.picks[0].embedded);
}

TEST(SetupWizard, BuildRequiredClosesOnceSetupCompletes)
{
    ScratchCwd dir;
    const std::string rom = (dir.path / "game.gba").string();
    std::ofstream(rom) << "rom";
    ModelPtr m = build_host(Fixture::Gba);
    m->setup_wizard_page = 1;
    // In this mode there is no "Continue to launcher" button; the wizard closes by itself once
    // setup is complete.
    m->setup_mode = 1;
    // With no BIOS required, only the content file and the build can keep the wizard open.
    m->bios_required = 0;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "Setup required"));
    EXPECT_FALSE(has(labels, "Continue to launcher"));
    EXPECT_EQ(m->setup_wizard_open, 1);

    m->content_chosen = 1;
    snprintf(m->content_path, sizeof m->content_path, "%s", rom.c_str());
    kit.frame(2);
    EXPECT_EQ(m->setup_wizard_open, 1); // not built yet

    // Built, but the launcher is about to restart: it stays.
    m->game_built = 1;
    // The build flag alone would now let the wizard close, so the pending restart is the one thing
    // holding it open.
    m->action = LAUNCHER_ACTION_RESTART;
    kit.frame(2);
    EXPECT_EQ(m->setup_wizard_open, 1);
    // Clearing the action, with nothing else changed, lets it close.
    m->action = LAUNCHER_ACTION_NONE;
    kit.frame(3);
    EXPECT_EQ(m->setup_wizard_open, 0);
    EXPECT_TRUE(wizard_labels(kit).empty());
}

TEST(SetupWizard, ConfirmWaitsForContent)
{
    ScratchCwd dir;
    const std::string rom = (dir.path / "game.gba").string();
    std::ofstream(rom) << "rom";
    ModelPtr m = build_host(Fixture::Gba);
    m->setup_wizard_page = 1;
    m->bios_required = 0;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    const PageItem *go = kit.find("Continue to launcher");
    ASSERT_NE(go, nullptr);
    // Without a content file the button is shown but disabled, and the content step is marked
    // "Needed".
    EXPECT_TRUE(go->disabled);
    EXPECT_TRUE(has(wizard_labels(kit), "Needed"));
    m->content_chosen = 1;
    // The path leads to the file written above; once it is set, the button becomes available, and
    // clicking it closes the wizard.
    snprintf(m->content_path, sizeof m->content_path, "%s", rom.c_str());
    kit.frame(2);
    ASSERT_FALSE(kit.find("Continue to launcher")->disabled);
    ASSERT_TRUE(kit.click("Continue to launcher"));
    kit.frame(2);
    EXPECT_EQ(m->setup_wizard_open, 0);
}

// Build-required with a disc prepare routine: step 3 asks for the disc,
// the job's progress replaces the wizard until the worker is done.
TEST(SetupWizard, PrepareStepRunsTheDiscJob)
{
    ScratchCwd dir;
    const std::string disc = (dir.path / "game.cue").string();
    std::ofstream(disc) << "FILE \"game.bin\" BINARY\n";
    ModelPtr m = build_host();
    m->setup_wizard_page = 1;
    m->setup_mode = 1;
    m->disc_prepare = fake_prepare;
    PageKit kit;
    launcher_job_set_thread_start(held_start); // after the kit's reset hooks
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "3. Generate from disc"));
    ASSERT_TRUE(kit.click("Prepare disc\xE2\x80\xA6"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select disc (.cue/.bin/.car)");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.cue", "*.bin", "*.car"}));
    EXPECT_EQ(kit.picks[0].filter_label, "PlayStation disc (.cue/.bin/.car)");
    EXPECT_TRUE(kit.picks[0].embedded);
    kit.complete(0, nullptr);
    // Cancelling the picker must not start a job.
    EXPECT_EQ(m->job_busy, 0);
    kit.complete(0, disc.c_str());
    // The job counts as busy as soon as it is handed over, although held_start has run none of it
    // yet.
    ASSERT_EQ(m->job_busy, 1);
    ASSERT_NE(held_job, nullptr);
    kit.frame(3);
    // While the job is busy the wizard window is gone and the progress window stands in its place.
    EXPECT_TRUE(wizard_labels(kit).empty());
    EXPECT_FALSE(kit.labels("Setup progress").empty());

    // Does by hand what a thread would do. The frames after it poll the result and clear the busy
    // flag.
    launcher_job_worker(held_job);
    kit.frame(3);
    EXPECT_EQ(m->job_busy, 0);
    EXPECT_EQ(prepared_input, disc);
    EXPECT_TRUE(kit.labels("Setup progress").empty());
}

// A prepare step on the chosen content: held back until a readable
// content file is chosen, then the job runs on that file without a picker.
TEST(SetupWizard, PrepareStepOnTheChosenContent)
{
    ScratchCwd dir;
    const std::string disc = (dir.path / "game.cue").string();
    ModelPtr m = build_host();
    m->setup_wizard_page = 1;
    m->setup_mode = 1;
    m->disc_prepare = fake_prepare;
    m->prepare_uses_content = 1;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    // Both rounds set the same path and differ only in whether the file exists, so a change in the
    // button can come only from that.
    for (bool exists : {false, true}) {
        if (exists)
            std::ofstream(disc) << "FILE \"game.bin\" BINARY\n";
        m->content_chosen = 1;
        snprintf(m->content_path, sizeof m->content_path, "%s", disc.c_str());
        kit.frame(2);
        const PageItem *button = kit.find("Prepare disc\xE2\x80\xA6");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->disabled, !exists);
    }
    ASSERT_TRUE(kit.click("Prepare disc\xE2\x80\xA6"));
    // The content path is already known, so no file request may be recorded.
    EXPECT_TRUE(kit.picks.empty());
    // inline_start has finished the work inside the click, so the path can be checked without
    // another frame.
    EXPECT_EQ(prepared_input, disc);
}

// A BIOS that needs a rebuild without a host BIOS routine: the rebuild
// header, "Generate & rebuild" held back with its reason, "Use OpenBIOS".
TEST(SetupWizard, BiosRebuildRow)
{
    TempDir dir;
    const std::string bios = (dir.path / "scph1001.bin").string();
    std::ofstream(bios) << "bios";
    ModelPtr m = build_host();
    m->setup_wizard_page = 1;
    m->disc_prepare = fake_prepare;
    snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", bios.c_str());
    // Set by hand, so the row is tested without the check that would otherwise raise the flag.
    m->bios_needs_prepare = 1;
    PageKit kit;
    kit.show(draw_setup_wizard_modal, m.get());
    kit.frame(2);
    auto labels = wizard_labels(kit);
    EXPECT_TRUE(has(labels, "Rebuild required for this BIOS"));
    // The rebuild header takes the place of the usual confirm step.
    EXPECT_FALSE(has(labels, "Confirm BIOS and ROM"));
    const PageItem *generate = kit.find("Generate & rebuild");
    ASSERT_NE(generate, nullptr);
    EXPECT_TRUE(generate->disabled);
    // The disabled button must have a reason that can be shown to the player; null would mean that
    // nothing blocks it.
    ASSERT_NE(launcher_generate_blocked_reason(m.get()), nullptr);
    ASSERT_TRUE(kit.click("Use OpenBIOS"));
    kit.frame(2);
    // Going back to OpenBIOS empties the path, the same state as having chosen no BIOS file.
    EXPECT_STREQ(m->settings.bios_path, "");
}

} // namespace
