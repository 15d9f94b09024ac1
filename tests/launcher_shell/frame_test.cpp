// The page registry, the shared widgets, the launcher frame and its footer,
// drawn with a GUI context and no back end (gui_kit.h) over fake models.
#include "gui_kit.h"
#include "shell_seams.h"

#include "cyc_mods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Checks the launcher shell against fake models: registry and text functions are called directly,
// widgets and the frame are drawn and then probed with mouse positions. The model is the state
// shared between a test and the drawing code: a test sets the fields its case needs, draws,
// clicks, and reads action, page and prompt flags back. FrameKit holds only a plain pointer to the
// model, so the owning Model must be declared before the kit and outlive it. A published commit
// job is a local of the test, so null has to be published again before that local goes away.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        // The model comes from calloc, so it must go back through free; the default deleter's
        // delete would not match.
        free(m);
    }
};
using Model = std::unique_ptr<LauncherModel, ModelDeleter>;

// A zeroed model on a profile: no host services, no content.
Model model_on(const char *profile)
{
    // Zero bytes give null pointers, cleared flags, page 0 and action 0, which the tests rely on
    // as their starting point. A case therefore sets only what differs.
    Model m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    // The model only points at the profile row and at the title literal; the deleter releases
    // neither.
    m->profile = launcher_profile_by_id(profile);
    m->title = "Skarrow 2";
    m->player_limit = 2;
    return m;
}

// Content that PLAY accepts: chosen, sized, verified.
void give_content(LauncherModel *m)
{
    // PLAY looks at more than one of these fields. DisabledPlayExplainsWhy starts from this
    // content and spoils a single field, the size text "--" or the status UNKNOWN, to block PLAY
    // again.
    m->content_chosen = 1;
    snprintf(m->content_path, sizeof m->content_path, "%s", "/tmp/game.nes");
    snprintf(m->content_size_text, sizeof m->content_size_text, "%s", "0.04 MB (0 Mbit)");
    m->content_status = LAUNCHER_CONTENT_VERIFIED;
}

std::vector<std::string> keys(const char *const *list)
{
    std::vector<std::string> out;
    // The list ends at its first null entry. A null list gives an empty vector, so a profile
    // without a list compares equal to an empty expectation.
    for (; list && *list; list++)
        out.push_back(*list);
    return out;
}

// ---------------------------------------------------------------------------
// Registry

struct ProfilePages {
    const char *id;
    std::vector<std::string> dashboard, settings, controller;
    // 0 keeps the save page hidden even with the battery flag, 1 makes it follow the flag, 2 shows
    // it without the flag. PredicatesAndGetters checks this with smsgg, nes and psx.
    int save_kind;
};

// The per-profile page lists as the page registry's documentation gives
// them; the profiles keep them once, in their rows.
const ProfilePages expected_pages[] = {
    {"smsgg", {"game", "controller"}, {"video", "audio", "hotkeys"}, {"controller_config"}, 0},
    {"vb", {"game", "controller"}, {"video", "audio", "hotkeys"}, {"controller_config"}, 1},
    {"nds", {"game", "controller", "identity"}, {"video", "audio", "input"}, {"controller_config"}, 0},
    {"gbc", {"game", "controller"}, {"video", "audio", "system"}, {"controller_config"}, 1},
    {"gb", {"game", "controller"}, {"video", "audio", "system"}, {"controller_config"}, 1},
    {"genesis", {"game", "controller"}, {"video", "audio"}, {"controller_config"}, 1},
    {"nes", {"game", "controller"}, {"video", "audio", "system"}, {"controller_config"}, 1},
    {"n64", {"game", "controller", "tpak"}, {"video", "audio"}, {"controller_config"}, 1},
    {"gba", {"game", "controller"}, {"video", "audio", "system", "solar", "hotkeys"}, {"controller_config"}, 1},
    {"psx", {"game", "controller", "save"}, {"video", "audio", "input", "system", "hotkeys"}, {"controller_config"}, 2},
    {"snes", {"game", "controller"}, {"video", "audio", "hotkeys"}, {"controller_config"}, 1},
};

// The order counts: entry i is compared with row i of launcher_pages, and "controller_config" is
// expected at index 11. A new page has to be inserted here at its registry position.
const char *const all_keys[] = {"game",  "controller", "identity", "save",  "tpak",    "video",
                                "audio", "input",      "system",   "solar", "hotkeys", "controller_config"};

TEST(PageRegistry, ProfileListsAreTheRegistryTable)
{
    // Catches a profile added to the launcher without a row in expected_pages, which the loop
    // below would never visit.
    ASSERT_EQ(std::size(expected_pages), (size_t)LAUNCHER_PROFILE_COUNT);
    for (const ProfilePages &e : expected_pages) {
        SCOPED_TRACE(e.id);
        const LauncherConsoleProfile *p = launcher_profile_by_id(e.id);
        // An assertion that ends the test, because the next lines read through the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(keys(p->dashboard_pages), e.dashboard);
        EXPECT_EQ(keys(p->settings_pages), e.settings);
        EXPECT_EQ(keys(p->controller_config_pages), e.controller);
        EXPECT_EQ(p->save_kind, e.save_kind);
    }
    // Twelve rows in the documented order, then the end row.
    for (int i = 0; i < LAUNCHER_PAGE_ROWS; i++)
        EXPECT_STREQ(launcher_pages[i].key, all_keys[i]);
    // The end row has neither key nor draw function, so a walk over the table can stop at the null
    // key.
    EXPECT_EQ(launcher_pages[LAUNCHER_PAGE_ROWS].key, nullptr);
    EXPECT_EQ(launcher_pages[LAUNCHER_PAGE_ROWS].draw, nullptr);
}

// With every predicate flag on, a key is found on a tab exactly when the
// profile lists it there; with every flag off only the rows without a
// predicate remain.
TEST(PageRegistry, FindPageOverEveryProfileAndKey)
{
    for (const ProfilePages &e : expected_pages) {
        // Pass 0 leaves the model zeroed, pass 1 raises the flags. Both use a fresh model, so
        // nothing carries over from one pass to the next.
        for (int flags = 0; flags < 2; flags++) {
            Model m = model_on(e.id);
            if (flags) {
                // The flags-on pass expects every listed row to pass its predicate. A row that
                // gains a predicate on some other field needs that field set here too, or this
                // test fails.
                m->save_page = m->solar_page = m->identity_page = m->tpak_page = 1;
                m->settings.pak_state[0] = 1;
                m->stylus_row = 1;
                m->bios_required = 1;
            }
            // The two arrays run in parallel: index tab picks the expected list here and the
            // profile's own list below.
            const std::vector<std::string> *lists[3] = {&e.dashboard, &e.settings, &e.controller};
            const char *const *profile_lists[3] = {m->profile->dashboard_pages, m->profile->settings_pages,
                                                   m->profile->controller_config_pages};
            for (int tab = 0; tab < 3; tab++) {
                for (const char *key : all_keys) {
                    SCOPED_TRACE(std::string(e.id) + " tab " + std::to_string(tab) + " " + key +
                                 (flags ? " flags on" : " flags off"));
                    const bool listed = std::find(lists[tab]->begin(), lists[tab]->end(), key) != lists[tab]->end();
                    // Not null for these keys, since the registry test matches all_keys with the
                    // table row by row. A null visible pointer in the row means that it has no
                    // predicate.
                    const LauncherPage *row = zel_page_find(key);
                    // save on psx is a memory-card page: visible without the flag.
                    const bool passes = flags || !row->visible || (std::string(key) == "save" && e.save_kind == 2);
                    const LauncherPage *found = launcher_find_page(profile_lists[tab], key, m.get());
                    // Compares addresses, so the result must be the registry's own row and not a
                    // copy. For gba, "solar" is listed but has a predicate: null in pass 0, the
                    // row in pass 1. For smsgg, "save" is not listed and gives null in both.
                    EXPECT_EQ(found, listed && passes ? row : nullptr);
                }
            }
        }
    }
}

TEST(PageRegistry, NesCartridgeAndDiskPrograms)
{
    Model m = model_on("nes");
    const LauncherConsoleProfile *p = m->profile;
    std::vector<std::string> found;
    // Collects in tab order and, within a tab, in all_keys order, which is the order of the
    // expected vector. "system" is listed for nes but absent here because the zeroed model
    // requires no BIOS.
    for (const char *const *list : {p->dashboard_pages, p->settings_pages, p->controller_config_pages})
        for (const char *key : all_keys)
            if (launcher_find_page(list, key, m.get()))
                found.push_back(key);
    EXPECT_EQ(found, (std::vector<std::string>{"game", "controller", "video", "audio", "controller_config"}));
    EXPECT_EQ(launcher_find_page(p->dashboard_pages, "save", m.get()), nullptr);
    m->save_page = 1; // the row exists, the key is not listed
    EXPECT_EQ(launcher_find_page(p->dashboard_pages, "save", m.get()), nullptr);

    // A disk program with an FDS BIOS entry: "system" until the verdict
    // reports a prepared BIOS.
    m->bios_required = 1;
    EXPECT_EQ(launcher_find_page(p->settings_pages, "system", m.get()), zel_page_find("system"));
    m->bios_builtin = 1;
    EXPECT_EQ(launcher_find_page(p->settings_pages, "system", m.get()), nullptr);
}

TEST(PageRegistry, PredicatesAndGetters)
{
    // The same battery flag of 1 shows the page on nes and not on smsgg, while psx shows it with
    // 0: the profile's save_kind decides how far the flag counts.
    struct Case {
        const char *profile;
        uint8_t battery;
        int save;
    } saves[] = {{"nes", 0, 0}, {"nes", 1, 1}, {"psx", 0, 1}, {"smsgg", 1, 0}};
    for (const Case &c : saves) {
        Model m = model_on(c.profile);
        m->save_page = c.battery;
        EXPECT_EQ(page_save_visible(m.get()), c.save) << c.profile << " " << (int)c.battery;
    }

    EXPECT_STREQ(zel_backend_name(), "Dear ImGui");
    // The getter must hand out the table itself, since callers compare row addresses.
    EXPECT_EQ(zel_page_table(), &launcher_pages[0]);
    EXPECT_EQ(zel_page_find("controller_config"), &launcher_pages[11]);
    EXPECT_EQ(zel_page_find(nullptr), nullptr);
    EXPECT_EQ(zel_page_find("credits"), nullptr);
    EXPECT_EQ(zel_page_find("Game"), nullptr); // bytes, not case-folded

    Model m = model_on("gba");
    // A null row answers 0, a row without a predicate answers 1, and otherwise the predicate
    // decides.
    EXPECT_EQ(zel_call_optional(nullptr, m.get()), 0);
    EXPECT_EQ(zel_call_optional(zel_page_find("game"), m.get()), 1);
    EXPECT_EQ(zel_call_optional(zel_page_find("solar"), m.get()), 0);
    // Any value but zero will do as a flag, yet the answer must be exactly 1; 7 would show a raw
    // flag being passed through.
    m->solar_page = 7;
    EXPECT_EQ(zel_call_optional(zel_page_find("solar"), m.get()), 1);
}

// ---------------------------------------------------------------------------
// Texts

TEST(LauncherText, NocaseTestsAndVersion)
{
    // The empty string has its own rules: it equals another empty string but is not contained in
    // it, while "abc" does contain it. A null first argument gives 0 for both questions.
    struct Case {
        const char *a, *b;
        int equal, contains;
    } cases[] = {
        {"Image.BIN", "bin", 0, 1},
        {"Image.BIN", "image.bin", 1, 1},
        {"", "", 1, 0},
        {"abc", "", 0, 1},
        {"", "a", 0, 0},
        {"ab", "abc", 0, 0},
        {"xAbC", "abc", 0, 1},
        {nullptr, "a", 0, 0},
        {"\xC3\x84", "\xC3\xA4", 0, 0}, // only ASCII folds
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str_equal_nocase(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << c.b;
        EXPECT_EQ(str_contains_nocase(c.a, c.b), c.contains) << (c.a ? c.a : "(null)") << " / " << c.b;
    }

    EXPECT_STREQ(zel_text_or_empty(nullptr), "");
    // The version text is state kept between calls. It has to be empty on entry, and the null at
    // the end of this test empties it again for whatever runs next.
    EXPECT_STREQ(zel_version_text(), "");
    const std::string long_text(200, 'v');
    zel_set_version_text(long_text.c_str());
    // A text of 200 characters is cut to its first 127 and not refused.
    EXPECT_EQ(std::string(zel_version_text()), long_text.substr(0, 127));
    zel_set_version_text(nullptr);
    EXPECT_STREQ(zel_version_text(), "");
}

// ---------------------------------------------------------------------------
// Widgets

// Vertex colours of what one call drew.
struct Drawn {
    std::vector<ImU32> colours;
    // Asks for one matching vertex, not for all, because a card mixes border, fill and text
    // colours in the same vertex range.
    bool has(ImU32 colour) const
    {
        return std::find(colours.begin(), colours.end(), colour) != colours.end();
    }
};

TEST(LauncherWidgets, FittedImageAndChoiceCard)
{
    GuiKit kit(LAUNCHER_THEME_DEFAULT);
    ImVec2 image{}, dummy{}, card_pos{}, after{};
    Drawn card;
    // Colour 10 apart from colour 7 so the title's colour can be told from the border's.
    kit.theme.colors[10][0] = 0.25f;
    // Packs a theme colour with ImGui's own conversion, so that it can be compared bit for bit
    // with the colours in the vertex buffer.
    auto u32 = [&](int i) {
        const float *c = kit.theme.colors[i];
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
    };
    // Runs again for every frame, so the captured locals hold the values of the last frame drawn
    // when the checks read them.
    kit.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("widgets");
        ImGui::Button("first"); // takes the window's first navigation focus
        draw_fitted_image(ZelTexture{7, 256, 240}, 100, 100);
        image = ImGui::GetItemRectSize();
        // A texture of size 0 by 0 has no aspect ratio to fit; it must still take up the whole 100
        // by 100 box, so the layout does not jump.
        draw_fitted_image(ZelTexture{0, 0, 0}, 100, 100);
        dummy = ImGui::GetItemRectSize();
        card_pos = ImGui::GetCursorScreenPos();
        ImDrawList *list = ImGui::GetWindowDrawList();
        // Vertices are appended to the window's draw list. Those from this index up to the size
        // after the call belong to the card alone, without the button and images before it.
        const int first = list->VtxBuffer.Size;
        draw_choice_card(kit.theme, "card", "Online", "Play with anyone", true, 300);
        after = ImGui::GetCursorScreenPos();
        // Without this the colours of earlier frames would stay in the list, and the checks for an
        // absent colour could fail after a hover change.
        card.colours.clear();
        for (int i = first; i < list->VtxBuffer.Size; i++)
            card.colours.push_back(list->VtxBuffer[i].col);
        ImGui::End();
    };
    kit.move(ImVec2(1000, 800)); // away from the card
    EXPECT_EQ(image.x, 100.0f);
    // The wider side sets the scale: 100 / 256 = 0.390625, and 240 * 0.390625 = 93.75.
    EXPECT_FLOAT_EQ(image.y, 93.75f);
    EXPECT_EQ(dummy.x, 100.0f);
    EXPECT_EQ(dummy.y, 100.0f);
    EXPECT_EQ(after.x, card_pos.x);
    // The card has to leave the cursor at the left edge where it began and 164 lower, so that the
    // next item lines up beneath it.
    EXPECT_EQ(after.y, card_pos.y + 164);
    // Selected but not hovered: the plain border and the title in colour 10.
    EXPECT_TRUE(card.has(u32(6)));
    EXPECT_FALSE(card.has(u32(7)));
    EXPECT_FALSE(card.has(u32(15)));
    EXPECT_TRUE(card.has(u32(10)));
    EXPECT_FALSE(card.has(u32(11)));

    // Hovered and selected: the accent border.
    kit.move(ImVec2(card_pos.x + 40, card_pos.y + 40));
    EXPECT_TRUE(card.has(u32(7)));
    EXPECT_FALSE(card.has(u32(6)));
}

// ---------------------------------------------------------------------------
// Frame and footer

struct FrameKit : GuiKit {
    LauncherModel *model;
    explicit FrameKit(LauncherModel *m, ImVec2 size = ImVec2(1100, 880)) : GuiKit(LAUNCHER_THEME_NES, size), model(m)
    {
        // The lambda captures this, so a FrameKit must stay where it was built and not be copied
        // or moved. The width is read from the display size on every frame.
        draw = [this] { draw_launcher_frame(model, theme, (int)ImGui::GetIO().DisplaySize.x); };
        // Draws before any caller asks for a position, because the helpers below look up windows
        // that exist only after a frame. The second frame lets sizes settle that ImGui knows only
        // from the frame before.
        frame(2);
    }
    ImGuiWindow *launcher() const
    {
        return window("##launcher");
    }
    ImVec2 back() const
    {
        ImGuiWindow *w = launcher();
        // A point 55 left of the content's right edge and 6 + 17 = 23 below its top, inside the
        // button at the top right.
        return ImVec2(w->ContentRegionRect.Max.x - 55, w->DC.CursorStartPos.y + 6 + 17);
    }
    // The footer row's top left and width, from where the body ends.
    ImVec2 row(float *width = nullptr) const
    {
        ImGuiWindow *w = launcher();
        ImGuiWindow *body = child(w, "body");
        if (width)
            *width = w->ContentRegionRect.GetWidth();
        // With the body ending at 700 and a spacing of 8, y is 708 and the row starts at 708 + 1.5
        // + 22.25 = 731.75. These offsets repeat the footer's layout and must change along with
        // it.
        const float y = body->Pos.y + body->Size.y + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(w->ContentRegionRect.Min.x, y + 1.5f + 22.25f);
    }
    ImVec2 play() const
    {
        float width = 0;
        const ImVec2 r = row(&width);
        // For a row starting at x 10 with width 1000 this aims at x 905, 23 below the row's top.
        return ImVec2(r.x + width - 105, r.y + 23);
    }
    ImGuiID id(const char *label) const
    {
        // Hashes the label with the launcher window's own id as seed, so it matches items placed
        // directly in that window, not those inside a child window.
        return launcher()->GetID(label);
    }
};

TEST(LauncherFrame, BackGoesToTheChooserFromLobbyListAndSignIn)
{
    // The controller page writes keybinds.ini into the working folder.
    struct ScratchCwd {
        // Both members are initialised before the constructor body runs, so previous holds the
        // folder from before the change.
        std::filesystem::path previous = std::filesystem::current_path(), path;
        ScratchCwd()
        {
            char pattern[] = "/tmp/launcher_frame_XXXXXX";
            // mkdtemp writes the final name over the X characters, which is why pattern is a local
            // array and not a pointer to a literal.
            path = mkdtemp(pattern);
            std::filesystem::current_path(path);
        }
        ~ScratchCwd()
        {
            std::error_code ec;
            // Leaves the scratch folder before deleting it. The error_code overloads report
            // failures without throwing, which a destructor must not do.
            std::filesystem::current_path(previous, ec);
            std::filesystem::remove_all(path, ec);
        }
    } cwd;
    struct Case {
        // Pages 3 and 9 go back to 8; the others, 8 itself among them, go back to 0.
        int from, to;
    } cases[] = {{1, 0}, {2, 0}, {3, 8}, {4, 0}, {5, 0}, {6, 0}, {9, 8}, {8, 0}};
    for (const Case &c : cases) {
        Model m = model_on("nes");
        m->page = c.from;
        FrameKit kit(m.get());
        kit.click(kit.back());
        EXPECT_EQ(m->page, c.to) << "from " << c.from;
    }
    // Page 0 has "Settings" alone at the same place.
    Model m = model_on("nes");
    FrameKit kit(m.get());
    kit.click(kit.back());
    EXPECT_EQ(m->page, LAUNCHER_PAGE_SETTINGS);
}

TEST(LauncherFrame, CreditsOnPageSixAndAnyUnknownPage)
{
    // 12 and -1 are no known pages and must show the credits just as 6 does; 0 is the
    // counter-example that must not.
    for (int page : {0, 6, 12, -1}) {
        Model m = model_on("nes");
        m->page = page;
        FrameKit kit(m.get());
        ImGuiWindow *body = GuiKit::child(kit.launcher(), "body");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(GuiKit::child(body, "credits_page") != nullptr, page != 0) << page;
    }
}

// The shortcut table comes only with host bindings, names and a count.
TEST(LauncherFrame, AssistPageShortcutsNeedHostBindingsAndNames)
{
    // The model stores only the pointer to this array, so the array has to outlive every frame
    // drawn from it.
    static const char *const names[2] = {"Save state", "Load state"};
    struct Case {
        const char *name;
        uint8_t host_bindings;
        bool names;
        int count;
        bool table;
    } cases[] = {
        {"all given", 1, true, 2, true},
        {"no host bindings", 0, true, 2, false},
        {"no names", 1, false, 2, false},
        {"count 0", 1, true, 0, false},
    };
    // A negative value means not measured yet. The first case without a table sets it and the
    // later ones are compared with it.
    float plain_height = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model m = model_on("nes");
        m->page = LAUNCHER_PAGE_ASSIST;
        m->host_bindings = c.host_bindings;
        m->shortcut_names = c.names ? names : nullptr;
        m->shortcut_count = c.count;
        m->assist_count_min = 2;
        m->assist_count_max = 8;
        m->assist_profile_count = 1;
        FrameKit kit(m.get());
        ImGuiWindow *page = GuiKit::child(GuiKit::child(kit.launcher(), "body"), "assist_tools_page");
        ASSERT_NE(page, nullptr);
        // The id is formed from the page window as seed, and the lookup finds a table only if it
        // was begun while drawing.
        EXPECT_EQ(ImGui::TableFindByID(page->GetID("assist_binds")) != nullptr, c.table);
        if (!c.table) {
            // Only the checkbox, the text and the slider: the same height each time.
            if (plain_height < 0)
                plain_height = page->ContentSize.y;
            EXPECT_EQ(page->ContentSize.y, plain_height);
        }
    }
}

TEST(LauncherFrame, PlayOnTheNesRoad)
{
    // Verified content, no provider, no patch: PLAY sets action 1 at once,
    // with and without the run loop's commit job.
    for (bool with_job : {false, true}) {
        Model m = model_on("nes");
        give_content(m.get());
        LauncherModCommitJob job;
        launcher_mod_commit_job_publish(with_job ? &job : nullptr);
        FrameKit kit(m.get());
        kit.move(kit.play());
        // Proves that the aimed point really lies on PLAY, so that a failure after the click is
        // not just a miss.
        EXPECT_EQ(GuiKit::hovered(), kit.id("##play"));
        kit.click(kit.play());
        EXPECT_EQ(m->action, LAUNCHER_ACTION_PLAY) << with_job;
        // The job is a local of this loop pass, so its address must be withdrawn before the pass
        // ends.
        launcher_mod_commit_job_publish(nullptr);
    }
    // Without content PLAY is disabled and a click does nothing.
    Model m = model_on("nes");
    FrameKit kit(m.get());
    kit.click(kit.play());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    // Over a running game: "QUIT GAME" left of RESUME closes.
    m->in_game = 1;
    // The footer has to be drawn once with the new flag before a click can meet the button it
    // adds.
    kit.frame();
    const ImVec2 r = kit.row();
    // Lands 105 + 12 + 85 = 202 left of the PLAY point, on the button beside it.
    kit.click(ImVec2(kit.play().x - 105 - 12 - 85, r.y + 23));
    EXPECT_EQ(m->action, LAUNCHER_ACTION_CLOSE);
}

// PLAY with a mod provider that commits at once (over a running game, or
// without a prepare switch): success plays, a refusal lands on the Mods page
// with the provider's reason.
struct FakeProvider {
    // Counts the calls, so a test can tell one commit from none or from a repeat on later frames.
    int commits = 0;
    int answer = 1;
    const char *error = "";
};
int fake_commit(void *user, const char *)
{
    // user is the provider's user_data, which the test points at its FakeProvider.
    FakeProvider *p = (FakeProvider *)user;
    p->commits++;
    return p->answer;
}
const char *fake_error(void *user)
{
    return ((FakeProvider *)user)->error;
}

TEST(LauncherFrame, PlayCommitsTheModsFirst)
{
    struct Case {
        const char *name;
        int answer;
        const char *error;
        int action, page;
        const char *status;
    } cases[] = {
        {"committed", 1, "", LAUNCHER_ACTION_PLAY, LAUNCHER_PAGE_DASHBOARD, ""},
        {"refused with a reason", 0, "Missing base game", LAUNCHER_ACTION_NONE, LAUNCHER_PAGE_MODS,
         "Missing base game"},
        {"refused without one", 0, "", LAUNCHER_ACTION_NONE, LAUNCHER_PAGE_MODS, "The mod operation failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider fake;
        fake.answer = c.answer;
        fake.error = c.error;
        // Cleared first, so that every callback except the two set below is null, the prepare
        // switch included.
        VantryLauncherCModProvider provider = {};
        provider.user_data = &fake;
        provider.commit = fake_commit;
        provider.last_error = fake_error;
        Model m = model_on("nes");
        give_content(m.get());
        m->mod_provider = &provider;
        // A leftover status shows that the commit's outcome replaces the text: success must empty
        // it, and a refusal must write its reason.
        snprintf(m->mods_status, sizeof m->mods_status, "%s", "old");
        LauncherModCommitJob job;
        launcher_mod_commit_job_publish(&job);
        FrameKit kit(m.get());
        kit.click(kit.play());
        launcher_mod_commit_job_publish(nullptr);
        // One click means one commit, also after a refusal; later frames must not ask the provider
        // again.
        EXPECT_EQ(fake.commits, 1);
        EXPECT_EQ(m->action, c.action);
        EXPECT_EQ(m->page, c.page);
        EXPECT_STREQ(m->mods_status, c.status);
    }
}

// A chosen BIOS that must be prepared first: PLAY opens the prompt instead.
TEST(LauncherFrame, PlayAsksForTheBiosPreparation)
{
    Model m = model_on("nes");
    give_content(m.get());
    m->bios_required = 1;
    m->bios_needs_prepare = 1;
    // The path makes the BIOS a chosen one. It is only compared as model state here, as the test
    // creates no such file.
    snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/bios/disksys.rom");
    FrameKit kit(m.get());
    kit.click(kit.play());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
    EXPECT_EQ(m->bios_prompt_open, 1);
    // The flag alone would not show that the prompt was drawn; the popup stack confirms that
    // exactly one is open.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
}

TEST(LauncherFrame, NoPlayOnTheNetplayChooser)
{
    Model m = model_on("nes");
    give_content(m.get());
    m->page = LAUNCHER_PAGE_NETPLAY_CHOOSER;
    FrameKit kit(m.get());
    kit.move(kit.play());
    // Checked before the click, so the test covers a PLAY that is absent here and not one that is
    // merely disabled.
    EXPECT_NE(GuiKit::hovered(), kit.id("##play"));
    kit.click(kit.play());
    EXPECT_EQ(m->action, LAUNCHER_ACTION_NONE);
}

TEST(LauncherFrame, NoGlobalModalWhileACommitRuns)
{
    for (bool running : {false, true}) {
        Model m = model_on("nes");
        // Two prompts are asked for at once. With no commit running only one popup may be open,
        // and with one running there is none, although the flags are set.
        m->skip_launcher_confirm = 1;
        m->defaults_present = 1;
        m->defaults_confirm_open = 1;
        LauncherModCommitJob job;
        job.running = running;
        launcher_mod_commit_job_publish(&job);
        FrameKit kit(m.get());
        kit.frame(2);
        EXPECT_EQ(GImGui->OpenPopupStack.Size, running ? 0 : 1) << running;
        launcher_mod_commit_job_publish(nullptr);
    }
}

TEST(LauncherFrame, SkipLauncherAskedAndDefaultsRestored)
{
    Model m = model_on("nes");
    FrameKit kit(m.get());
    // Taken on page 0 and used again for page 1 below, which holds as long as the footer row stays
    // at the same place on both.
    const ImVec2 r = kit.row();
    kit.click(ImVec2(r.x + 10, r.y + 23)); // the checkbox
    EXPECT_EQ(m->skip_launcher_confirm, 1);
    // The click only asks. The setting itself must stay 0 until the prompt is answered.
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    m->skip_launcher_confirm = 0; // cleared elsewhere: the prompt closes
    kit.frame(2);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    // "Restore Defaults" on page 1 asks first; only with a defaults block.
    m->page = LAUNCHER_PAGE_SETTINGS;
    // Draws the new page once, so the click meets its footer and not the one of page 0.
    kit.frame();
    kit.click(ImVec2(r.x + 75, r.y + 6 + 17));
    EXPECT_EQ(m->defaults_confirm_open, 0);
    m->defaults_present = 1;
    kit.frame();
    kit.click(ImVec2(r.x + 75, r.y + 6 + 17));
    EXPECT_EQ(m->defaults_confirm_open, 1);
}

TEST(LauncherFrame, NarrowLobbyListFooterFoldsIntoActions)
{
    for (float width : {700.0f, 1100.0f}) {
        Model m = model_on("nes");
        m->page = LAUNCHER_PAGE_LOBBY_LIST;
        FrameKit kit(m.get(), ImVec2(width, 880));
        float w = 0;
        const ImVec2 r = kit.row(&w);
        kit.move(ImVec2(r.x + 80, r.y + 23));
        const bool narrow = w < (float)LAUNCHER_FOOTER_COMPACT_WIDTH;
        // Guards the two widths chosen above: if the compact limit moved, 700 and 1100 might both
        // fall on one side and a layout would go untested.
        EXPECT_EQ(narrow, width < 1000);
        EXPECT_EQ(GuiKit::hovered(), kit.id(narrow ? "Actions##np_footer" : "##np_host")) << width;
        // Neither layout of the lobby list may put PLAY at its usual place.
        kit.move(kit.play());
        EXPECT_NE(GuiKit::hovered(), kit.id("##play"));
    }
}

TEST(LauncherFooter, DisabledPlayExplainsWhy)
{
    struct Case {
        const char *name;
        const char *profile;
        std::function<void(LauncherModel *)> set;
        // A text that starts with a line break stands for the part after the status line; the loop
        // below puts that line in front before comparing.
        const char *text;
    } cases[] = {
        {"BIOS missing", "nes",
         [](LauncherModel *m) {
             // No content is chosen here either, so this case also fixes the order of the checks:
             // the BIOS is named before the ROM.
             m->bios_required = 1;
             m->bios_word = "FDS BIOS";
         },
         "Select the FDS BIOS first"},
        {"no content", "nes", [](LauncherModel *) {}, "Select a valid ROM first"},
        {"unreadable content", "nes",
         [](LauncherModel *m) {
             give_content(m);
             // A chosen file whose size reads "--" counts as not valid, and content_word takes the
             // place of "ROM" in the sentence.
             snprintf(m->content_size_text, sizeof m->content_size_text, "%s", "--");
             m->content_word = "disk image";
         },
         "Select a valid disk image first"},
        {"a busy job", "nes",
         [](LauncherModel *m) {
             give_content(m);
             m->job_busy = 1;
         },
         "Wait for the current setup job to finish"},
        {"the explanation", "nes",
         [](LauncherModel *m) {
             give_content(m);
             m->content_status = LAUNCHER_CONTENT_UNKNOWN;
             snprintf(m->explanation, sizeof m->explanation, "%s", "This file matches no known dump.");
         },
         "\nThis file matches no known dump."},
        {"a disc profile", "psx",
         [](LauncherModel *m) {
             give_content(m);
             // The content status is still VERIFIED from give_content, yet PLAY is blocked: on
             // this profile the disc state counts as well.
             m->disc_state = 3;
         },
         "Select a verified ROM first"},
        {"a blocking BIOS", "nes",
         [](LauncherModel *m) {
             give_content(m);
             m->bios_required = 1;
             m->bios_builtin = 1;
         },
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
    };
    for (const Case &c : cases) {
        Model m = model_on(c.profile);
        c.set(m.get());
        char text[1200];
        launcher_play_blocked_reason(m.get(), text, sizeof text);
        const std::string got = text;
        if (c.text[0] == '\n') {
            // The one-line status, then the explanation.
            char status[65];
            // The expected first line comes from the launcher's own function, so the test checks
            // how the two parts are joined and not the wording of the status.
            launcher_content_status_line(m.get(), status, sizeof status);
            EXPECT_EQ(got, std::string(status) + c.text) << c.name;
        } else {
            EXPECT_EQ(got, c.text) << c.name;
        }
    }
}

} // namespace
