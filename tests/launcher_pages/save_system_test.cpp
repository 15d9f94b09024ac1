// The save row (password editor, battery save), the folder URIs, the setup
// progress modal, the disc verification panel, the system page with its
// BIOS picker, and PLAY's mod step.
#include "page_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "cyc_mods.h"

namespace fs = std::filesystem;

namespace
{

// Reads the whole file with its line ends, which lets the password test see the closing newline. A
// file that cannot be opened gives an empty string, the same as an empty file, so existence is
// checked separately where it matters.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares exactly, without a tolerance. That works while an item takes its colour straight from
// the theme; a faded or blended colour counts as different. b must point at four floats.
bool same_colour(const ImVec4 &a, const float *b)
{
    return a.x == b[0] && a.y == b[1] && a.z == b[2] && a.w == b[3];
}

// Whole UTF-8 sequences only.
bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE3 >> 4 is 14, so three;
        // 0xF0 >> 3 is 30, so four. A continuation byte such as 0x80 matches none of them and
        // gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Catches a stray continuation byte and a sequence that runs past the end, and keeps the
        // reads below inside the string.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

const std::string ellipsis = "\xE2\x80\xA6";

bool ends_with_ellipsis(const std::string &s)
{
    // The size test has to come first: for a shorter string the unsigned subtraction would wrap,
    // and compare would throw.
    return s.size() >= 3 && s.compare(s.size() - 3, 3, ellipsis) == 0;
}

// ---------------------------------------------------------------------------
// Save row

TEST(SaveRow, PasswordEditCancelAndSave)
{
    TempDir dir;
    const fs::path file = dir.path / "skarrow2_password.txt";
    const std::string path = file.string();
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    // path is a named string declared before the model, so the pointer stays valid for as long as
    // the model can use it.
    m->password_path = path.c_str();
    // The password file does not exist yet; loading then has to leave the "(Not set)" state.
    launcher_password_load(m.get());
    PageKit kit;
    kit.show(draw_save_row, m.get());
    kit.frame(2);
    EXPECT_EQ(kit.count("(Not set)"), 1);

    ASSERT_TRUE(kit.click("Edit"));
    ASSERT_TRUE(kit.click("##pwedit"));
    kit.text("QWERTY");
    ASSERT_TRUE(kit.click("Cancel"));
    // Cancel must not even create the file, and the typed text must not reach the label.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(kit.count("(Not set)"), 1);
    EXPECT_EQ(kit.count("##pwedit"), 0);

    ASSERT_TRUE(kit.click("Edit"));
    ASSERT_TRUE(kit.click("##pwedit"));
    kit.text("KX7-22");
    ASSERT_TRUE(kit.click("Save"));
    // The stored line ends in a newline that the label does not show. It is read without another
    // frame, so the write must happen within the click.
    EXPECT_EQ(slurp(file), "KX7-22\n");
    EXPECT_EQ(kit.count("KX7-22"), 1);
    EXPECT_EQ(kit.count("Save"), 0); // the editor closed
}

TEST(SaveRow, BatterySaveNameAndClear)
{
    TempDir dir;
    // 40 two-byte letters: too wide for the row, cut between letters.
    std::string long_name;
    for (int i = 0; i < 40; i++)
        long_name += "\xC3\xBC";
    long_name += ".sav";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // page looks for it.
    std::ofstream(dir.path / long_name) << "sram";
    // The second path names the folder itself: it exists but is no save, so it must count as
    // missing. Only the third is a regular file.
    struct Case {
        std::string path;
        bool present;
    } cases[] = {
        {(dir.path / "missing.sav").string(), false},
        {dir.path.string() + "/", false},
        {(dir.path / long_name).string(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ModelPtr m = page_bare_model("nes");
        m->save_page = 1;
        m->battery_save_path = c.path.c_str();
        // A narrow page, so that the 84-byte name has to be cut.
        PageKit kit(ImVec2(420, 300));
        kit.show(draw_save_row, m.get());
        kit.frame(2);
        EXPECT_EQ(kit.count("no save yet"), c.present ? 0 : 1);
        // Clear is drawn in every case and only disabled without a save, so the lookup must
        // succeed each time.
        const PageItem *clear = kit.find("Clear");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->disabled, !c.present);
        ASSERT_NE(kit.find("Import"), nullptr);
        if (c.present) {
            const std::vector<std::string> labels = kit.labels();
            auto shown = std::find_if(labels.begin(), labels.end(), ends_with_ellipsis);
            ASSERT_NE(shown, labels.end());
            // A cut inside a letter would leave a lone 0xC3 before the ellipsis. Its next byte
            // would be 0xE2, which is no continuation byte, and the check would fail.
            EXPECT_TRUE(valid_utf8(*shown)) << *shown;
            // rfind from position 0 is a test for a prefix: the name keeps its beginning and loses
            // its end.
            EXPECT_EQ(shown->rfind("\xC3\xBC", 0), 0u);
        }
    }
}

TEST(SaveRow, ImportAsksForSramFiles)
{
    ModelPtr m = page_bare_model("nes");
    m->save_page = 1;
    // No such file exists, so this also shows that Import works before there is a save.
    m->battery_save_path = "/nonexistent/game.sav";
    PageKit kit;
    kit.show(draw_save_row, m.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Import"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Import SRAM save");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.srm", "*.sav"}));
    EXPECT_EQ(kit.picks[0].filter_label, "Battery save (.srm .sav)");
}

TEST(FileUri, PathsAndFolders)
{
    // Bytes outside the unreserved set are escaped one at a time, so the two-byte letter becomes
    // %C3%BC. A drive path gets a third slash and keeps its colon, while "x:y" has no slash after
    // the colon, is no drive path and gets %3A. Dot segments are folded: "b/.." cancels out before
    // the escaping shows.
    struct Case {
        const char *path, *uri;
    } cases[] = {
        {"/home/a b/\xC3\xBC", "file:///home/a%20b/%C3%BC"},
        {"C:/x", "file:///C:/x"},
        {"/a/./b/../c~_-.d", "file:///a/c~_-.d"},
        {"x:y", "file:///x%3Ay"},
    };
    for (const Case &c : cases) {
        std::string uri;
        path_to_file_uri(c.path, &uri);
        EXPECT_EQ(uri, c.uri) << c.path;
    }

    TempDir dir;
    std::ofstream(dir.path / "file.txt") << "x";
    // Both strings start with old text, so the checks can tell that a failure empties the URI and
    // a success empties the error.
    std::string uri = "stale", error = "stale";
    EXPECT_FALSE(folder_to_file_uri((dir.path / "file.txt").c_str(), &uri, &error));
    EXPECT_EQ(error, "The selected folder does not exist.");
    EXPECT_EQ(uri, "");
    EXPECT_FALSE(folder_to_file_uri((dir.path / "gone").c_str(), &uri, &error));
    EXPECT_EQ(error, "The selected folder does not exist.");
    // An empty path has its own message and is not reported as a folder that does not exist.
    EXPECT_FALSE(folder_to_file_uri("", &uri, &error));
    EXPECT_EQ(error, "No folder selected.");
    EXPECT_TRUE(folder_to_file_uri(dir.path.c_str(), &uri, &error));
    // The absolute path brings the third slash itself. The comparison holds as long as the
    // temporary path has no byte that needs escaping.
    EXPECT_EQ(uri, "file://" + dir.path.string());
    EXPECT_EQ(error, "");
}

// ---------------------------------------------------------------------------
// Setup progress and disc verification

TEST(SetupProgress, StatusCutToTwoLinesAtACodePoint)
{
    ModelPtr m = page_bare_model("psx");
    m->job_busy = 1;
    std::string status;
    for (int i = 0; i < 85; i++)
        status += "\xE3\x81\x82"; // a 3-byte letter, over three lines at 120 pixels
    PageKit kit;
    kit.frame(); // the font is set from the first frame on
    // The extra pixel leaves room for rounding in the measured height, while a third line still
    // does not fit.
    const float line = ImGui::GetTextLineHeight(), limit = 2 * line + 1;
    // Without this the text might fit uncut, and the checks on the cut would say nothing.
    ASSERT_GT(ImGui::CalcTextSize(status.c_str(), nullptr, false, 120).y, 2 * line + 1);
    // The status is 85 * 3 = 255 bytes, so the buffer could hold it whole and only the height
    // forces a cut.
    char out[260];
    setup_status_fit(status.c_str(), 120, limit, out, sizeof out);
    const std::string cut = out;
    EXPECT_TRUE(ends_with_ellipsis(cut)) << cut;
    EXPECT_TRUE(valid_utf8(cut));
    // More than one 3-byte letter besides the 3-byte ellipsis.
    EXPECT_GT(cut.size(), 6u);
    EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 120).y, limit);
    // The text must reach the second line, so cutting far too early fails as well.
    EXPECT_GT(ImGui::CalcTextSize(out, nullptr, false, 120).y, line + 1);
    // One more letter would not fit.
    std::string longer = status.substr(0, cut.size()) + ellipsis;
    // A letter and the ellipsis are both 3 bytes, so a prefix as long as the whole cut text holds
    // one letter more. A cut of 30 bytes, for example, is 9 letters and the ellipsis; this string
    // then has 10 letters and the ellipsis.
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, 120).y, limit);
    // Nothing fits: the ellipsis alone.
    setup_status_fit(status.c_str(), 120, line * 0.5f, out, sizeof out);
    EXPECT_EQ(std::string(out), ellipsis);

    snprintf(m->toast, sizeof m->toast, "Copying track 2");
    kit.show(draw_setup_progress_modal, m.get());
    kit.frame(3);
    ASSERT_NE(kit.find("Please wait \xE2\x80\x94 Skarrow 2 is working. Do not close this window."), nullptr);
    const PageItem *item = kit.find("Copying track 2");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(same_colour(item->text_colour, kit.theme.colors[7]));

    // Only the text changes between the two checks, so the warning colour has to be chosen from
    // the text.
    snprintf(m->toast, sizeof m->toast, "WARNING: the disc is dirty");
    kit.frame(2);
    const PageItem *warning = kit.find("WARNING: the disc is dirty");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(same_colour(warning->text_colour, kit.theme.colors[14]));

    // A negative step shows the overall progress.
    m->job_progress = -1;
    m->job_spinner = 0.3f;
    EXPECT_FLOAT_EQ(setup_progress_fraction(m.get()), 0.3f);
    // A step value of 0 or more wins over the overall value, which still holds 0.3.
    m->job_progress = 0.75f;
    EXPECT_FLOAT_EQ(setup_progress_fraction(m.get()), 0.75f);
}

TEST(DiscVerification, DiscSelectionOnlyForAnUnlockedSet)
{
    static const LauncherDiscDescriptor set[3] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}, {3, "Disc 3", nullptr}};
    // A choice of disc needs both more than one disc and a set that is not locked; the first two
    // rows each break one of these conditions.
    struct Case {
        int count;
        bool locked;
        bool combo;
    } cases[] = {{1, false, false}, {3, true, false}, {3, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " locked " << c.locked);
        ModelPtr m = page_bare_model("psx");
        m->disc_set = set;
        m->disc_count = c.count;
        m->disc_selected = 0;
        m->content_locked = c.locked;
        m->content_chosen = 1;
        m->disc_state = 2;
        PageKit kit;
        // This function takes a width, unlike the pages given to show(), so the test sets the draw
        // callback itself and opens its own window. The lambda holds references to kit and m,
        // which both live to the end of the loop body.
        kit.draw = [&kit, &m] {
            ImGui::Begin("page");
            draw_disc_verification(m.get(), kit.theme, 300);
            ImGui::End();
        };
        kit.frame(2);
        EXPECT_EQ(kit.count("Disc Selection"), c.combo ? 1 : 0);
        // No verdict pictures here: the drawn mark stands in.
        const PageItem *verdict = kit.find("Disc verified (warnings)");
        ASSERT_NE(verdict, nullptr);
        EXPECT_TRUE(same_colour(verdict->text_colour, kit.theme.colors[14]));
    }
}

// ---------------------------------------------------------------------------
// System page

int refusing_verify(void *, const char *path, const char *, LauncherBiosVerdict *out)
{
    // The verdict goes out through usable, from the path's text alone, and the return value is 1
    // either way. The null test comes first because strstr must not get a null pointer. No message
    // is written, so the callers' own wording shows.
    out->usable = path && strstr(path, "good") != nullptr;
    return 1;
}

// Writes only the message and leaves usable as the caller set it. The refusal expected in the mod
// step therefore relies on the caller passing a verdict that starts out unusable.
int refusing_verify_with_message(void *, const char *, const char *, LauncherBiosVerdict *out)
{
    snprintf(out->message, sizeof out->message, "disksys.rom: wrong checksum");
    return 1;
}

// Has static lifetime, so the models can point at it; bios_pattern_count decides how many entries
// count, three in disk_model and one in a later test.
const char *const fds_patterns[] = {"*.rom", "*.bin", "*.*"};

// The host keeps the remembered paths: nothing is written beside the test.
void keep_paths(void *, const char *, const char *) {}

// Gives a disk host without a chosen path. With usable true the fixture's own verdict stands;
// otherwise the check is replaced and run again.
ModelPtr disk_model(bool usable)
{
    ModelPtr m = page_fixture_model(Fixture::NesDisk);
    m->host_saves_paths = 1;
    m->path_save_single = keep_paths;
    m->bios_patterns = fds_patterns;
    m->bios_pattern_count = 3;
    m->bios_picker_title = "Famicom Disk System BIOS";
    if (!usable) {
        m->bios_verify = refusing_verify;
        // Runs after the callback is swapped, since the model would otherwise keep the verdict of
        // the old check.
        launcher_bios_check(m.get());
    }
    return m;
}

TEST(SystemPage, HostNamedFormWithoutAPath)
{
    struct Case {
        bool usable;
        const char *value, *status;
        int colour;
    } cases[] = {
        {false, "Not selected", "FDS BIOS required", 14},
        {true, "Found automatically", "FDS BIOS OK", 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        ModelPtr m = disk_model(c.usable);
        // The expected status texts are the ones used when the check leaves no message, so an
        // empty message is a precondition.
        ASSERT_EQ(m->bios_message[0], 0);
        PageKit kit;
        kit.show(draw_system_page, m.get());
        kit.frame(2);
        const PageItem *value = kit.find(c.value);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(same_colour(value->text_colour, kit.theme.colors[12]));
        const PageItem *status = kit.find(c.status);
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(same_colour(status->text_colour, kit.theme.colors[c.colour]));
        // With no chosen path there is nothing to clear, even when a BIOS was found automatically.
        EXPECT_EQ(kit.count("Clear"), 0);
    }
}

TEST(SystemPage, PickerRequestAndARefusedPick)
{
    TempDir dir;
    // The names decide the outcome, because refusing_verify looks for "good" in the path and does
    // not read the contents.
    const fs::path good = dir.path / "good.rom", bad = dir.path / "bad.rom";
    std::ofstream(good) << "bios";
    std::ofstream(bad) << "junk";
    ModelPtr m = disk_model(false);
    PageKit kit;
    kit.show(draw_system_page, m.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Select BIOS..."));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select FDS BIOS");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.rom", "*.bin", "*.*"}));
    EXPECT_EQ(kit.picks[0].filter_label, "Famicom Disk System BIOS");
    EXPECT_EQ(kit.picks[0].start_path, "");
    kit.complete(0, good.c_str());
    kit.frame(2);
    EXPECT_STREQ(m->settings.bios_path, good.c_str());
    EXPECT_EQ(kit.count("Clear"), 1);
    const PageItem *ok = kit.find("FDS BIOS OK");
    ASSERT_NE(ok, nullptr) << m->bios_message;

    ASSERT_TRUE(kit.click("Select BIOS..."));
    ASSERT_EQ(kit.picks.size(), 2u);
    // Once a BIOS is chosen, the next picker starts from it; the first request had no start path.
    EXPECT_EQ(kit.picks[1].start_path, good.string());
    kit.complete(1, bad.c_str());
    kit.frame(2);
    // A refused pick must leave the earlier choice in the settings and only change what the status
    // line says.
    EXPECT_STREQ(m->settings.bios_path, good.c_str());
    const PageItem *refusal = kit.find("That file is not a usable BIOS.");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(same_colour(refusal->text_colour, kit.theme.colors[14]));
    kit.complete(1, nullptr); // a cancelled picker changes nothing
    EXPECT_STREQ(m->settings.bios_path, good.c_str());
}

TEST(SystemPage, ProfileFormAndDefaultRequest)
{
    ModelPtr m = page_fixture_model(Fixture::Psx);
    m->bios_word = nullptr;
    PageKit kit;
    kit.show(draw_system_page, m.get());
    kit.frame(2);
    const PageItem *value = kit.find("OpenBIOS");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(same_colour(value->text_colour, kit.theme.colors[12]));
    const PageItem *builtin = kit.find("Use OpenBIOS");
    ASSERT_NE(builtin, nullptr);
    // OpenBIOS is already in use, so the button that would choose it is disabled.
    EXPECT_TRUE(builtin->disabled);
    kit.move(builtin->centre());
    // Rests the mouse long enough for a delayed tooltip, which has to appear although the button
    // is disabled.
    kit.wait(1.0f);
    ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    // The window record can outlast the tooltip, so finding it is not enough; it must also be
    // active in this frame.
    EXPECT_TRUE(tip->Active);

    // Null and empty titles both fall back to the default. The cast gives both list entries the
    // same type, without which the list's type could not be deduced.
    for (const char *title : {(const char *)nullptr, ""}) {
        kit.picks.clear();
        // A count of 0 selects the built-in patterns and their label.
        m->bios_pattern_count = 0;
        request_bios_picker(m.get(), title, false);
        ASSERT_EQ(kit.picks.size(), 1u);
        EXPECT_EQ(kit.picks[0].title, "Select BIOS file");
        EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
        EXPECT_EQ(kit.picks[0].filter_label, "BIOS image (.bin .rom)");
    }
    kit.picks.clear();
    m->bios_patterns = fds_patterns;
    // With the host's own patterns but no picker title, the label is the plain "BIOS image"
    // without a list of extensions.
    m->bios_pattern_count = 1;
    m->bios_picker_title = nullptr;
    request_bios_picker(m.get(), "Pick", true);
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].filter_label, "BIOS image");
    EXPECT_TRUE(kit.picks[0].embedded);
}

// ---------------------------------------------------------------------------
// Mod step

struct FakeProvider {
    // 1 lets the commit succeed and 0 makes it fail, after which the error text is asked for.
    int commit_answer = 1;
    std::string error;
    int commits = 0;
};
// The callbacks ignore their context argument and share this object instead, so a test has to
// reset it before use.
FakeProvider fake;

int fake_commit(void *, const char *)
{
    fake.commits++;
    return fake.commit_answer;
}

// The pointer belongs to fake.error and is valid only until that string changes.
const char *fake_error(void *)
{
    return fake.error.c_str();
}

TEST(ModCommit, NesPassesDiskRechecksProviderReports)
{
    ModelPtr cart = page_fixture_model(Fixture::NesCart);
    snprintf(cart->mods_status, sizeof cart->mods_status, "untouched");
    EXPECT_EQ(launcher_mods_commit(cart.get()), 1);
    // A cartridge model without a provider passes, and its status text is not cleared on the way.
    EXPECT_STREQ(cart->mods_status, "untouched");
    EXPECT_EQ(launcher_mods_commit(nullptr), 1);

    // The disk host's check refuses now: PLAY stops with its message.
    ModelPtr disk = page_fixture_model(Fixture::NesDisk);
    // The stored verdict starts out usable, so the refusal below can only come from running the
    // check again.
    ASSERT_TRUE(disk->bios_usable);
    disk->bios_verify = refusing_verify_with_message;
    EXPECT_EQ(launcher_mods_commit(disk.get()), 0);
    EXPECT_FALSE(disk->bios_usable);
    EXPECT_STREQ(disk->mods_status, "disksys.rom: wrong checksum");
    // Without a message the status still names what is missing.
    disk->bios_verify = refusing_verify;
    EXPECT_EQ(launcher_mods_commit(disk.get()), 0);
    EXPECT_STREQ(disk->mods_status, disk->bios_message[0] ? disk->bios_message : "FDS BIOS required");

    // The braces set the callbacks not assigned here to null. The provider is declared before the
    // model that points at it and so outlives it.
    VantryLauncherCModProvider provider = {};
    provider.commit = fake_commit;
    provider.last_error = fake_error;
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    m->mod_provider = &provider;
    fake = FakeProvider();
    EXPECT_EQ(launcher_mods_commit(m.get()), 1);
    EXPECT_EQ(fake.commits, 1);

    fake.commit_answer = 0;
    for (int i = 0; i < 200; i++)
        fake.error += "\xC3\xA9"; // 400 bytes of two-byte letters
    EXPECT_EQ(launcher_mods_commit(m.get()), 0);
    const std::string status = m->mods_status;
    // 254 bytes are 127 whole letters. One byte more would split the next letter.
    EXPECT_EQ(status.size(), 254u);
    EXPECT_TRUE(valid_utf8(status));

    fake.error.clear();
    EXPECT_EQ(launcher_mods_commit(m.get()), 0);
    EXPECT_STREQ(m->mods_status, "The mod operation failed.");
    // A missing callback must lead to the same fixed wording as an empty error text, without a
    // call through null.
    provider.last_error = nullptr;
    launcher_mod_report_error(m.get());
    EXPECT_STREQ(m->mods_status, "The mod operation failed.");
}

TEST(ModCommit, FeatureOrderIsAStrictWeakOrder)
{
    // A fixed seed: mt19937 gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(64);
    auto pick = [&](char *out, size_t size) {
        // Few words for 24 records, so equal fields are common and the later keys get to decide.
        // The set has an empty word, a prefix pair, two cases of one letter and a non-ASCII
        // letter.
        static const char *const words[] = {"", "a", "ab", "b", "B", "\xC3\xA9"};
        snprintf(out, size, "%s", words[rng() % 6]);
    };
    std::vector<LauncherModFeature> records(24);
    for (LauncherModFeature &r : records) {
        memset(&r, 0, sizeof r);
        pick(r.group, sizeof r.group);
        pick(r.label, sizeof r.label);
        pick(r.package_id, sizeof r.package_id);
        pick(r.id, sizeof r.id);
    }
    // States the expected order independently: group, label, package_id, then id, each compared by
    // bytes as unsigned values. "B" thus comes before "a", and the two-byte letter after "b".
    auto key = [](const LauncherModFeature &r) {
        return std::make_tuple(std::string(r.group), std::string(r.label), std::string(r.package_id),
                               std::string(r.id));
    };
    for (const LauncherModFeature &a : records) {
        // No record comes before itself, which std::sort requires of its comparison.
        EXPECT_FALSE(mod_feature_less(a, a));
        for (const LauncherModFeature &b : records) {
            EXPECT_EQ(mod_feature_less(a, b), key(a) < key(b));
            if (mod_feature_less(a, b)) {
                EXPECT_FALSE(mod_feature_less(b, a));
            }
            // Tries each of the 24 * 24 * 24 = 13824 triples, so a break in transitivity among
            // these records cannot be missed.
            for (const LauncherModFeature &c : records) {
                if (mod_feature_less(a, b) && mod_feature_less(b, c)) {
                    EXPECT_TRUE(mod_feature_less(a, c));
                }
            }
        }
    }
}

} // namespace
