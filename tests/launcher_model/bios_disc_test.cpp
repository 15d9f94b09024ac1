// BIOS verdicts through fake host callbacks, and the disc set: labels,
// numbers, selection, sibling discs found by name and SBI files resolved
// through the host, one step only.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{

// The models come from calloc, so they must go back through free; the default delete would not
// match the allocation.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Gives a zeroed model with the least a test needs. Zeroed callbacks are null and zeroed paths are
// empty, but a zero disc_selected would name the first slot, hence the explicit -1.
ModelPtr blank_model()
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->title = "Skarrow 2";
    m->content_word = "ROM";
    m->disc_selected = -1;
    return m;
}

void put(const fs::path &p, const std::string &bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the launcher code reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Gives a test its own temporary root with two folders: work, which becomes the current directory,
// and prog, which APPIMAGE points into. Relative names in the tests, such as missing.rom or
// bios.cfg, start from work. Both the directory and the variable are process-wide, so TearDown has
// to undo them.
class Folder : public ::testing::Test
{
protected:
    fs::path root, old_cwd;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/launcher_bios_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        fs::create_directories(root / "work");
        fs::create_directories(root / "prog");
        old_cwd = fs::current_path();
        fs::current_path(root / "work");
        setenv("APPIMAGE", (root / "prog" / "Game.AppImage").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("APPIMAGE");
        // Step out of the temporary tree before deleting it, or the process would be left in a
        // directory that no longer exists.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
};

// What the fake host callbacks answer, and what they were asked.
struct FakeHost {
    // The callback's return value, kept apart from the verdict it fills in: the tests pair an
    // answer of 0 with a usable verdict to see which one counts.
    int answer;
    LauncherBiosVerdict verdict;
    int calls;
    std::string bios_path, content_path;
};
// Shared by both callbacks. fake_verify is handed its address as user data and checks it, while
// fake_check ignores its pointers and relies on the global.
FakeHost fake;

int fake_verify(void *user, const char *bios, const char *content, LauncherBiosVerdict *out)
{
    EXPECT_EQ(user, &fake);
    fake.calls++;
    // Assigning to std::string needs a non-null pointer, so the launcher has to pass an empty
    // string when it has no BIOS or content path.
    fake.bios_path = bios;
    fake.content_path = content;
    *out = fake.verdict;
    return fake.answer;
}

int fake_check(const char *bios, LauncherBiosVerdict *out, void *, void *)
{
    fake.calls++;
    fake.bios_path = bios;
    *out = fake.verdict;
    return fake.answer;
}

// Builds a verdict for the case tables. The memset comes first so that fields without a parameter
// here are zero and not leftover stack bytes.
LauncherBiosVerdict verdict(int usable, int needs, int without_file, const char *message)
{
    LauncherBiosVerdict v;
    memset(&v, 0, sizeof v);
    v.usable = usable;
    v.needs_preparing = needs;
    v.usable_without_file = without_file;
    snprintf(v.message, sizeof v.message, "%s", message);
    return v;
}

using BiosVerdicts = Folder;

// Runs launcher_bios_check on a required BIOS for each mix of callback and stored path, then
// compares the model's flags and message with the table. For example, verify_answers_0 returns 0
// with a verdict that says usable and "ignored"; the expected outcome is unusable, missing, and
// the launcher's own failure text, so a 0 answer overrides the verdict.
TEST_F(BiosVerdicts, CheckByCallbackAndPath)
{
    const fs::path bios = root / "disksys.rom";
    put(bios, std::string(8192, 'B'));
    enum Callback { NONE, VERIFY, CHECK };
    // A null word means the host gave the BIOS no name. That matters for an empty path the host
    // accepts without a file: with "FDS BIOS" the message stays empty, without a name it becomes
    // "Using OpenBIOS."
    struct Case {
        const char *name;
        Callback callback;
        const char *path;
        int answer;
        LauncherBiosVerdict v;
        const char *word;
        int usable, builtin, missing;
        const char *message;
    };
    const Case cases[] = {
        {"none_given_empty", NONE, "", 0, {}, nullptr, 1, 0, 0, "Using OpenBIOS."},
        {"none_given_missing", NONE, "missing.rom", 0, {}, nullptr, 0, 0, 1, "BIOS file not found."},
        {"none_given_present", NONE, bios.c_str(), 0, {}, nullptr, 1, 0, 0, ""},
        {"verify_answers_0", VERIFY, bios.c_str(), 0, verdict(1, 0, 0, "ignored"), nullptr, 0, 0, 1,
         "BIOS verification failed."},
        {"verify_answers_0_empty", VERIFY, "", 0, verdict(1, 0, 0, ""), nullptr, 0, 0, 1, "BIOS verification failed."},
        {"without_file_named_bios", VERIFY, "", 1, verdict(0, 0, 1, ""), "FDS BIOS", 1, 1, 0, ""},
        {"without_file_unnamed", VERIFY, "", 1, verdict(0, 0, 1, ""), nullptr, 1, 1, 0, "Using OpenBIOS."},
        {"empty_not_usable", VERIFY, "", 1, verdict(0, 0, 0, "No BIOS chosen."), "FDS BIOS", 0, 0, 1,
         "No BIOS chosen."},
        {"file_usable", VERIFY, bios.c_str(), 1, verdict(1, 0, 0, "Retail BIOS."), "FDS BIOS", 1, 0, 0, "Retail BIOS."},
        {"file_refused", CHECK, bios.c_str(), 1, verdict(0, 0, 0, "Wrong size."), nullptr, 0, 0, 1, "Wrong size."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from zero calls in each case, since the count is compared below.
        fake = FakeHost{c.answer, c.v, 0, "", ""};
        ModelPtr m = blank_model();
        m->bios_required = 1;
        m->bios_word = c.word;
        m->bios_user_data = &fake;
        if (c.callback == VERIFY)
            m->bios_verify = fake_verify;
        if (c.callback == CHECK)
            m->bios_check = fake_check;
        // The path is stored directly, not through launcher_bios_set, so the check is the first
        // thing that can call the host.
        launcher_text_copy(m->settings.bios_path, sizeof m->settings.bios_path, c.path);
        launcher_bios_check(m.get());
        EXPECT_EQ(m->bios_usable, c.usable);
        EXPECT_EQ(m->bios_builtin, c.builtin);
        EXPECT_STREQ(m->bios_message, c.message);
        EXPECT_EQ(launcher_bios_missing(m.get()), c.missing);
        // With a BIOS required, the system page is hidden just when the built-in one is in use; a
        // missing file keeps it visible so that one can be chosen.
        EXPECT_EQ(launcher_system_page_visible(m.get()), !c.builtin);
        // One check asks the host exactly once, even for an empty path, and not at all without a
        // callback.
        EXPECT_EQ(fake.calls, c.callback == NONE ? 0 : 1);
        if (c.callback == VERIFY) {
            EXPECT_EQ(fake.content_path, "");
        }
    }

    // Without a BIOS requirement the verdict is usable and nothing is asked.
    ModelPtr m = blank_model();
    // bios_required is still zero here, so even an installed callback must not be reached.
    m->bios_verify = fake_verify;
    fake.calls = 0;
    launcher_bios_check(m.get());
    EXPECT_EQ(m->bios_usable, 1);
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(launcher_bios_missing(m.get()), 0);
    EXPECT_EQ(launcher_system_page_visible(m.get()), 0);
    // A null model counts as nothing missing.
    EXPECT_EQ(launcher_bios_missing(nullptr), 0);
}

// Offers a new BIOS to a model that already stores an old one. A usable file replaces the stored
// path, a refused one leaves it, and one that needs preparing is held in bios_pending_path with a
// prompt. During setup that last kind is stored at once, with the old path kept for an undo.
TEST_F(BiosVerdicts, SetAppliesRefusesOrHoldsForPreparation)
{
    const fs::path old_bios = root / "old.rom";
    const fs::path new_bios = root / "new.rom";
    put(old_bios, "old");
    put(new_bios, "new");
    // The launcher stores and passes on resolved paths, so the expected values go through realpath
    // too; a symlink above the temporary folder would otherwise break the comparisons.
    char real_old[PATH_MAX], real_new[PATH_MAX];
    ASSERT_TRUE(realpath(old_bios.c_str(), real_old));
    ASSERT_TRUE(realpath(new_bios.c_str(), real_new));
    const char *retail_text =
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

    // The stored column holds the address of real_old or real_new. The bios.cfg check below
    // compares it with real_new as a pointer, so a new row must use one of these arrays and not a
    // copy of the text.
    struct Case {
        const char *name;
        LauncherBiosVerdict v;
        int answer;
        int in_setup;
        const char *stored; // the stored BIOS path after the call
        const char *message;
        int refused, prompt, undo;
        const char *pending;
    };
    // Refusal and preparation are told apart by needs_preparing and the answer: a plain unusable
    // verdict is refused, while an answer of 0 goes to the prompt although its verdict says
    // usable.
    const Case cases[] = {
        {"usable", verdict(1, 0, 0, ""), 1, 0, real_new, "", 0, 0, 0, ""},
        {"refused", verdict(0, 0, 0, ""), 1, 0, real_old, "That file is not a usable BIOS.", 1, 0, 0, ""},
        {"refused_with_text", verdict(0, 0, 0, "Bad dump."), 1, 0, real_old, "Bad dump.", 1, 0, 0, ""},
        {"needs_preparing", verdict(0, 1, 0, ""), 1, 0, real_old, retail_text, 0, 1, 0, real_new},
        {"answer_0_needs_preparing", verdict(1, 0, 0, ""), 0, 0, real_old, "BIOS verification failed.", 0, 1, 0,
         real_new},
        // The setup takes the file at once; the check (here refused by the
        // host without text) leaves the prompt's message.
        {"needs_preparing_in_setup", verdict(0, 1, 0, ""), 1, 1, real_new, retail_text, 0, 0, 1, real_new},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeHost{c.answer, c.v, 0, "", ""};
        ModelPtr m = blank_model();
        m->bios_required = 1;
        m->bios_user_data = &fake;
        m->bios_verify = fake_verify;
        m->setup_wizard_open = (uint8_t)c.in_setup;
        launcher_text_copy(m->settings.bios_path, sizeof m->settings.bios_path, real_old);
        launcher_bios_set(m.get(), new_bios.c_str());
        EXPECT_STREQ(m->settings.bios_path, c.stored);
        EXPECT_STREQ(m->bios_message, c.message);
        EXPECT_EQ(m->bios_refused, c.refused);
        EXPECT_EQ(m->bios_switch_prompt, c.prompt);
        EXPECT_EQ(m->bios_undo_pending, c.undo);
        EXPECT_STREQ(m->bios_pending_path, c.pending);
        EXPECT_EQ(fake.bios_path, real_new);
        if (c.undo) {
            EXPECT_STREQ(m->bios_previous_path, real_old);
            // "Use OpenBIOS" drops the pending undo and reopens the setup.
            m->setup_wizard_open = 0;
            // The setup flag was just cleared, so finding it set afterwards shows that the recheck
            // reopened it.
            launcher_bios_recheck(m.get());
            EXPECT_EQ(m->bios_undo_pending, 0);
            EXPECT_EQ(m->setup_wizard_open, 1);
        }
        // The applied path is remembered in bios.cfg.
        EXPECT_EQ(fs::exists("bios.cfg"), c.stored == real_new && !c.undo);
        // The cases share one working directory, so a bios.cfg left by the first would make later
        // cases appear to have saved a path.
        fs::remove("bios.cfg");
        fs::remove("rom.cfg");
        fs::remove("disc.cfg");
    }

    // The same path again, or an empty path over an empty one, changes nothing.
    fake = FakeHost{1, verdict(1, 0, 0, ""), 0, "", ""};
    ModelPtr m = blank_model();
    m->bios_required = 1;
    m->bios_user_data = &fake;
    m->bios_verify = fake_verify;
    // Empty over empty: the required BIOS is not checked again, so the call count stays at zero.
    launcher_bios_set(m.get(), "");
    // The stored path is the resolved form and the call below passes the unresolved one, so
    // sameness has to be judged after resolving.
    launcher_text_copy(m->settings.bios_path, sizeof m->settings.bios_path, real_new);
    launcher_bios_set(m.get(), new_bios.c_str());
    EXPECT_EQ(fake.calls, 0);
}

using DiscSet = Folder;

// Walks a three-slot set through its queries, then through selection and replacement.
TEST_F(DiscSet, LabelsNumbersAndSelection)
{
    const std::string d1 = (root / "Game (Disc 1).cue").string();
    const std::string d2 = (root / "Game (Disc 2).cue").string();
    const std::string d3 = (root / "Bonus.cue").string();
    // The slots cover three sources of a label: a number with an empty label gives "Disc 1",
    // neither number nor label falls back to the "(Disc 2)" in the file name, and an explicit
    // label is used as it is.
    const LauncherDiscDescriptor set[3] = {{1, "", d1.c_str()}, {0, nullptr, d2.c_str()}, {5, "Bonus", d3.c_str()}};
    ModelPtr m = blank_model();
    m->disc_set = set;
    m->disc_count = 3;
    // Beyond the last slot on purpose: with three discs, 7 is reported as index 2.
    m->disc_selected = 7;

    EXPECT_EQ(launcher_disc_count(m.get()), 3);
    EXPECT_EQ(launcher_disc_selected(m.get()), 2);
    EXPECT_EQ(launcher_disc_number(m.get(), 1), 2);
    EXPECT_STREQ(launcher_disc_label(m.get(), 1), "Disc 2");
    EXPECT_STREQ(launcher_disc_label(m.get(), 0), "Disc 1");
    EXPECT_STREQ(launcher_disc_label(m.get(), 2), "Bonus");
    // Indexes outside the set, 3 here and -1 below, give an empty label or number 0 and not a read
    // past the array.
    EXPECT_STREQ(launcher_disc_label(m.get(), 3), "");
    EXPECT_EQ(launcher_disc_number(m.get(), 2), 5);
    EXPECT_EQ(launcher_disc_number(m.get(), -1), 0);
    EXPECT_STREQ(launcher_disc_default_file_name(m.get(), 0), "Game (Disc 1).cue");
    EXPECT_STREQ(launcher_disc_path(m.get(), 2), d3.c_str());
    EXPECT_EQ(launcher_disc_present_count(m.get()), 0);
    // Presence is looked up on disk at the time of the call, so creating the file is enough to
    // change the count from 0 to 1.
    put(d2, "disc two");
    EXPECT_EQ(launcher_disc_present(m.get(), 1), 1);
    EXPECT_EQ(launcher_disc_present_count(m.get()), 1);
    EXPECT_EQ(launcher_disc_selected(nullptr), -1);
    EXPECT_EQ(launcher_disc_count(nullptr), 0);

    // Selecting a slot inspects its file and records its disc number.
    launcher_disc_select(m.get(), 1);
    // The settings hold the disc's number, not its slot: index 1 is recorded as disc 2.
    EXPECT_EQ(m->disc_selected, 1);
    EXPECT_STREQ(m->content_path, d2.c_str());
    EXPECT_EQ(m->settings.disc_number, 2);

    // A chosen file that is no slot's goes into the selected slot.
    const std::string other = (root / "elsewhere.cue").string();
    put(other, "x");
    launcher_content_inspect(m.get(), other.c_str());
    // The descriptor still names d2; the chosen path takes precedence over it for this slot.
    EXPECT_STREQ(launcher_disc_path(m.get(), 1), other.c_str());
    EXPECT_EQ(m->disc_selected, 1);
}

// Starts from a set whose first disc exists and whose second points nowhere, and expects the
// second to be found beside the first by changing the number in its name.
TEST_F(DiscSet, SiblingsFoundByDiscWordAndNumber)
{
    struct Case {
        const char *first, *second;
    };
    // The names vary what surrounds the number: brackets, no space, "CD" for "Disc", capitals, and
    // a following "of 2" whose own 2 must stay as it is.
    const Case cases[] = {
        {"Game (Disc 1).bin", "Game (Disc 2).bin"},
        {"game_disc1.bin", "game_disc2.bin"},
        {"Game CD 1.bin", "Game CD 2.bin"},
        {"GAME DISC1 of 2.bin", "GAME DISC2 of 2.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        const std::string first = (root / c.first).string();
        const std::string second = (root / c.second).string();
        // Its folder is not created, so a match can come only from the folder of the first disc.
        const std::string missing = (root / "nowhere" / "second.bin").string();
        put(first, "one");
        const LauncherDiscDescriptor set[2] = {{0, nullptr, first.c_str()}, {0, nullptr, missing.c_str()}};
        ModelPtr m = blank_model();
        m->disc_set = set;
        m->disc_count = 2;
        m->disc_selected = 0;
        EXPECT_EQ(launcher_disc_find_siblings(m.get()), 0); // the second disc is not there yet
        put(second, "two");
        EXPECT_EQ(launcher_disc_find_siblings(m.get()), 1);
        EXPECT_STREQ(launcher_disc_path(m.get(), 1), second.c_str());
        // Remove both files so that the next case cannot pick up a sibling from this one.
        fs::remove(first);
        fs::remove(second);
    }
    // "Disc 10" is not "Disc 1" followed by something.
    const std::string ten = (root / "Game (Disc 10).bin").string();
    // Swapping just the leading digit of 10 for the wanted 2 would produce "Disc 20", which exists
    // here. The expected 0 therefore shows that the whole number is compared.
    put(ten, "ten");
    put((root / "Game (Disc 20).bin").string(), "twenty");
    const std::string missing = (root / "none.bin").string();
    const LauncherDiscDescriptor set[2] = {{1, nullptr, ten.c_str()}, {2, nullptr, missing.c_str()}};
    ModelPtr m = blank_model();
    m->disc_set = set;
    m->disc_count = 2;
    EXPECT_EQ(launcher_disc_find_siblings(m.get()), 0);
}

// The resolver answers another ".sbi" file every time.
int looping_resolver(const char *, const char *sbi, char *out, int32_t out_size, char *note, int32_t note_size)
{
    // Echoing the SBI path back means that a caller following answers until it got a disc would
    // never finish.
    snprintf(out, (size_t)out_size, "%s", sbi);
    snprintf(note, (size_t)note_size, "%s", "looked");
    return 1;
}

// Answers with the disc it was given, so a successful lookup leads back to the disc already
// chosen.
int disc_resolver(const char *disc, const char *, char *out, int32_t out_size, char *, int32_t)
{
    snprintf(out, (size_t)out_size, "%s", disc);
    return 1;
}

// Choosing an SBI file goes through the resolver to a disc. The same model is used throughout, so
// the disc chosen in the second step is what the later refusals must leave in place.
TEST_F(DiscSet, SbiResolvedOneStep)
{
    const std::string disc = (root / "game.cue").string();
    put(disc, "FILE");
    const char *refusal = "Select a supported disc first, then select its matching SBI file.";

    // Without a chosen disc, or without a resolver: refused.
    ModelPtr m = blank_model();
    m->sbi_resolve = disc_resolver;
    // The resolver is set but no disc has been chosen yet. The capital extension checks that SBI
    // files are recognized whatever the case of the letters.
    launcher_content_inspect(m.get(), "game.SBI");
    EXPECT_STREQ(m->job_error, refusal);
    EXPECT_EQ(m->content_chosen, 0);

    // A resolver naming the disc: the disc is inspected.
    launcher_content_inspect(m.get(), disc.c_str());
    // This file is not created; its name alone leads to the resolver. The success also clears the
    // refusal left by the previous step.
    launcher_content_inspect(m.get(), (root / "game.sbi").c_str());
    EXPECT_STREQ(m->content_path, disc.c_str());
    EXPECT_STREQ(m->job_error, "");

    // A resolver answering another SBI file is refused after one step.
    m->sbi_resolve = looping_resolver;
    launcher_content_inspect(m.get(), (root / "game.sbi").c_str());
    EXPECT_STREQ(m->job_error, refusal);
    EXPECT_STREQ(m->content_path, disc.c_str());

    const LauncherDiscDescriptor set[1] = {{0, nullptr, disc.c_str()}};
    m->disc_set = set;
    m->disc_count = 1;
    // The same refusal is still there from the step above, so it is cleared to prove that setting
    // the slot's path reports it again.
    m->job_error[0] = 0;
    launcher_disc_path_set(m.get(), 0, (root / "game.sbi").c_str());
    EXPECT_STREQ(m->job_error, refusal);
    // The slot keeps no override, so a refused SBI path is not stored as a disc.
    EXPECT_STREQ(m->disc_paths[0], "");
}

} // namespace

namespace
{

int identify_calls;
// Fills in a full record with values that differ from the launcher's defaults, so that a field
// which was not copied shows up. A path containing "close" also sets the close request and changes
// the text, which lets one callback serve both parts of the test.
int identify_disc(const char *path, LauncherDiscVerification *out, const LauncherConsoleProfile *profile, void *)
{
    identify_calls++;
    EXPECT_STREQ(profile->id, "psx");
    EXPECT_EQ(out->state, 0); // zeroed before the call
    snprintf(out->serial, sizeof out->serial, "SLUS-01234");
    snprintf(out->region, sizeof out->region, "NTSC-J");
    out->header_ok = 1;
    out->state = 2;
    out->track_count = 3;
    out->tracks_ok = 1;
    snprintf(out->disc_text, sizeof out->disc_text, "%s", strstr(path, "close") ? "closing" : "game-id");
    snprintf(out->note, sizeof out->note, "Track 3 differs.");
    out->sbi_state = 1;
    out->close = strstr(path, "close") != nullptr;
    return 1;
}

// Inspects the same disc without and then with the host's callback, and finally through
// launcher_model_init.
TEST_F(DiscSet, DiscConsoleIdentification)
{
    const std::string disc = (root / "game.cue").string();
    // The size is chosen to give round figures: 3 * 1048576 bytes is 3.00 MB, and times 8 bits
    // that is 24 Mbit.
    put(disc, std::string(3 * 1048576, 'd'));

    // Without the host's callback: the launcher's default identity.
    ModelPtr m = blank_model();
    m->profile = launcher_profile_by_id("psx");
    m->content_word = "Disc";
    launcher_content_inspect(m.get(), disc.c_str());
    EXPECT_EQ(m->content_status, LAUNCHER_CONTENT_NONE);
    EXPECT_STREQ(m->content_size_text, "3.00 MB (24 Mbit)");
    // On this disc profile no hash is shown for the file.
    EXPECT_STREQ(m->content_sha256_hex, "");
    // Just the length of the default serial is checked, the same ten characters as in
    // "SLUS-01234".
    EXPECT_EQ(strlen(m->disc_serial), 10u);
    EXPECT_STREQ(m->disc_region, "NTSC-U");
    EXPECT_EQ(m->disc_state, 1);
    char line[64];
    launcher_content_status_line(m.get(), line, sizeof line);
    EXPECT_STREQ(line, "Disc not recognized");

    // The host's record is copied field by field.
    m->disc_identify = identify_disc;
    // The path is unchanged, so the new values also show that inspecting a file again identifies
    // it again.
    launcher_content_inspect(m.get(), disc.c_str());
    EXPECT_STREQ(m->disc_serial, "SLUS-01234");
    EXPECT_STREQ(m->disc_region, "NTSC-J");
    EXPECT_EQ(m->disc_state, 2);
    EXPECT_EQ(m->disc_tracks, 3);
    EXPECT_EQ(m->disc_flag, 1);
    EXPECT_STREQ(m->disc_text, "game-id");
    EXPECT_STREQ(m->disc_note, "Track 3 differs.");
    EXPECT_EQ(m->disc_sbi_state, 1);
    EXPECT_EQ(m->end_requested, 0);

    // A record asking to close ends the launcher, also from the first
    // inspection at start.
    const std::string closing = (root / "close.cue").string();
    put(closing, "x");
    LauncherHostConfig host;
    // Callbacks and lists the test does not set must be null before the launcher looks at them.
    memset(&host, 0, sizeof host);
    // The callback expects the "psx" profile, so this name has to lead to it during
    // initialization.
    host.platform_name = "PLAYSTATION";
    host.disc_identify = identify_disc;
    // A bare zeroed model, because launcher_model_init is what fills it from the host
    // configuration.
    ModelPtr started((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    launcher_model_init(started.get(), nullptr, &host, closing.c_str());
    EXPECT_STREQ(started->disc_text, "closing");
    EXPECT_EQ(started->end_requested, 1);
    // The request is also turned into the close action, not just noted in the flag.
    EXPECT_EQ(started->action, LAUNCHER_ACTION_CLOSE);
}

} // namespace
