// The dashboard's columns, the game panel's verdict, Browse button, picker
// request and cover height, and the disc profiles' cover gallery.
#include "page_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Draws the dashboard and its game panel at chosen window sizes and checks layout, colours, picker
// requests and covers. Environment variables and model fields are set before the first frame,
// because they decide which buttons and rows appear. The cover tests replace the texture loader
// with fake_load and fake_free, which read sizes from small text files and record their work in
// loaded and freed. GalleryFixture clears those two records, writes the cover files and points the
// shared cover_gallery at its folder.
struct EnvVar {
    std::string name;
    // A null value unsets the variable, while an empty string sets it to empty; the cover height
    // cases depend on having both.
    EnvVar(const char *n, const char *value) : name(n)
    {
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    // The variable ends up unset, whatever value it had before the constructor ran.
    ~EnvVar()
    {
        unsetenv(name.c_str());
    }
};

void show_dashboard(PageKit &kit, LauncherModel *m)
{
    // The lambda holds the kit by reference and the model by pointer, so both must outlive the
    // frames drawn with it. The display size is read anew in each frame, and the window is called
    // "page" because the tests look it up by that name.
    kit.draw = [&kit, m] {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin("page", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        draw_dashboard(m, kit.theme, (int)size.x);
        ImGui::End();
    };
}

ImVec4 colour(const PageKit &kit, int i)
{
    const float *c = kit.theme.colors[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// The comparison is exact, so it holds only when the text is drawn with the theme's own value,
// without fading or rounding.
bool same_colour(const ImVec4 &a, const ImVec4 &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A file of the given bytes made expected by the model: a verified ROM.
void verified_rom(LauncherModel *m, const fs::path &file)
{
    // The model keeps a pointer to this array, so it is static and stays valid after the helper
    // returns.
    static uint8_t digest[1][32];
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the inspection reads them.
    std::ofstream(file, std::ios::binary) << "fixture rom bytes";
    // 17 is the length of the text without its terminating zero, matching exactly what was written
    // to the file.
    sha256_digest("fixture rom bytes", 17, digest[0]);
    m->expected_sha256 = digest;
    m->expected_sha256_count = 1;
    launcher_content_inspect(m, file.c_str());
}

TEST(Dashboard, OneColumnUpTo819TwoFrom820)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    // 820 is the first width with two columns, so 819 and 820 test both sides of the limit.
    for (int width : {819, 820}) {
        SCOPED_TRACE(width);
        PageKit kit(ImVec2((float)width, 656));
        show_dashboard(kit, m.get());
        kit.frame(2);
        ImGuiWindow *page = PageKit::window("page");
        ImGuiWindow *left = PageKit::child(page, "dash_l");
        ImGuiWindow *right = PageKit::child(page, "dash_r");
        EXPECT_EQ(left != nullptr, width == 820);
        EXPECT_EQ(right != nullptr, width == 820);
        // The game panel is drawn either way, and the controller page after it.
        EXPECT_NE(PageKit::child(page, "game"), nullptr);
        if (left && right) {
            // Half of 820 is 410, so an offset above 400 shows that the columns sit side by side.
            EXPECT_GT(right->Pos.x, left->Pos.x + 400);
        }
    }
}

TEST(Dashboard, VerdictColoursAndBrowseLabels)
{
    TempDir dir;
    EnvVar builtin("VANTRY_UI_BUILTIN_FILE_PICKER", "1");
    PageKit kit;
    ModelPtr good = page_fixture_model(Fixture::NesCart);
    verified_rom(good.get(), dir.path / "good.nes");
    ASSERT_TRUE(launcher_rom_verified(good.get()));
    show_dashboard(kit, good.get());
    kit.frame(2);
    const PageItem *line = kit.find("ROM verified");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(same_colour(line->text_colour, colour(kit, 13)));
    EXPECT_NE(kit.find("Browse For ROM"), nullptr);

    // The same bytes against another digest: not recognised, the warning
    // colour, and an explanation to copy.
    static const uint8_t other[1][32] = {};
    // The file is the same as before; only the expected digest differs, so the changed verdict
    // must come from the comparison.
    ModelPtr plain = page_fixture_model(Fixture::NesCart);
    plain->expected_sha256 = other;
    plain->expected_sha256_count = 1;
    launcher_content_inspect(plain.get(), (dir.path / "good.nes").c_str());
    ASSERT_NE(plain->explanation[0], 0);
    show_dashboard(kit, plain.get());
    kit.frame(2);
    char text[64];
    launcher_content_status_line(plain.get(), text, sizeof text);
    line = kit.find(text);
    ASSERT_NE(line, nullptr) << text;
    EXPECT_TRUE(same_colour(line->text_colour, colour(kit, 14)));
    // The explanation's "Copy details" goes through the GUI's clipboard.
    ASSERT_TRUE(kit.click("Copy details"));
    char report[2048];
    launcher_content_report(plain.get(), report, sizeof report);
    // The expected text is built from the same model, so the test follows changes in the report's
    // wording.
    EXPECT_EQ(kit.clipboard, report);

    ModelPtr disk = page_fixture_model(Fixture::NesDisk);
    show_dashboard(kit, disk.get());
    kit.frame(2);
    ASSERT_TRUE(kit.click("Browse For Disk"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select Disk");
    // With the variable set to 1 the ordinary Browse button is the only one, and no separate
    // built-in button is drawn.
    EXPECT_EQ(kit.count("Browse For Disk (built-in)"), 0);
}

TEST(Dashboard, PickerGetsTheHostFilterAndStartPath)
{
    TempDir dir;
    const fs::path content = dir.path / "game.fds", hint = dir.path / "hint.fds";
    std::ofstream(content) << "disk";
    std::ofstream(hint) << "hint";
    // The null in the middle must be skipped, not taken as the end: a count of 3 yields the two
    // patterns "*.fds" and "*.qd".
    static const char *const patterns[] = {"*.fds", nullptr, "*.qd"};
    struct Case {
        const char *name;
        bool with_content;
        const char *hint;
        // The expected start path: chosen content wins over the hint, a hint that names a file is
        // used when nothing is chosen, and a hint that names a folder gives an empty path.
        std::string start;
    } cases[] = {
        {"content", true, hint.c_str(), content.string()},
        {"hint file", false, hint.c_str(), hint.string()},
        {"hint folder", false, dir.path.c_str(), ""},
        {"nothing", false, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar env("VANTRY_DISC_HINT", c.hint);
        ModelPtr m = page_fixture_model(Fixture::NesDisk);
        m->image_patterns = patterns;
        m->image_pattern_count = 3;
        m->image_filter_label = "Disk image";
        if (c.with_content)
            launcher_content_inspect(m.get(), content.c_str());
        PageKit kit;
        show_dashboard(kit, m.get());
        kit.frame(2);
        ASSERT_TRUE(kit.click("Browse For Disk"));
        ASSERT_EQ(kit.picks.size(), 1u);
        EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.fds", "*.qd"}));
        EXPECT_EQ(kit.picks[0].filter_label, "Disk image");
        EXPECT_EQ(kit.picks[0].start_path, c.start);
        kit.complete(0, nullptr); // cancelled: nothing changes
        EXPECT_EQ(m->content_chosen != 0, c.with_content);
    }
}

// The cover's height from where the verdict line starts.
float cover_height(const PageKit &kit, const LauncherModel *m)
{
    // Works back from the verdict line's position, taking off 10 pixels and two item spacings that
    // lie between cover and text. A missing line or panel gives -1, which matches no expected
    // height; a line starting at the panel's top means that no cover was drawn. The kit must still
    // be alive, since the style comes from the current ImGui context.
    char text[64];
    launcher_content_status_line(m, text, sizeof text);
    const PageItem *line = kit.find(text);
    ImGuiWindow *game = PageKit::child(PageKit::window("page"), "game");
    if (!line || !game)
        return -1;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float top = game->DC.CursorStartPos.y;
    if (line->rect.Min.y - top < 1)
        return 0;
    return line->rect.Min.y - top - 10 - 2 * spacing;
}

TEST(Dashboard, CoverTakesWhatTheReserveLeaves)
{
    TempDir dir;
    // The padding is read while the probe's context exists, so the expected heights follow the
    // kit's style instead of a fixed number.
    const float pad = [] {
        PageKit probe;
        return ImGui::GetStyle().WindowPadding.y;
    }();
    struct Case {
        float height;
        bool password;
        const char *builtin_env;
        bool native_failed;
        // The reserve is 198 pixels, plus 96 for the password row and 84 for the built-in button.
        // At height 500 with a password, 500 - 198 - 96 leaves 206 before padding; at 350 only 56
        // remain and the cover is left out. At 880 the reserve would leave far more than 368, so
        // that row checks the upper limit.
        float cover; // 0: none
    } cases[] = {
        {880, false, "1", false, 368},
        {500, false, "1", false, 500 - 2 * pad - 198},
        {500, true, "1", false, 500 - 2 * pad - 198 - 96},
        {350, true, "1", false, 0},
        // Empty reads as unset: the built-in button and its 84 pixels.
        {500, false, "", true, 500 - 2 * pad - 198 - 84},
        {500, false, "0", true, 500 - 2 * pad - 198 - 84},
        {500, false, "1", true, 500 - 2 * pad - 198},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " password " << c.password << " env '" << c.builtin_env
                                        << "'");
        EnvVar env("VANTRY_UI_BUILTIN_FILE_PICKER", c.builtin_env);
        // This flag is global, so each case sets it and the end of the test puts it back to false.
        zel_picker_native_failed = c.native_failed;
        ModelPtr m = page_fixture_model(Fixture::NesCart);
        // The model keeps only the pointer, so this string must live until the case's frames are
        // drawn. The file is not created, which is why the row reads "(Not set)".
        const std::string password = (dir.path / "skarrow2_password.txt").string();
        if (c.password)
            m->password_path = password.c_str();
        ASSERT_EQ(m->explanation[0], 0);
        PageKit kit(ImVec2(1100, c.height));
        show_dashboard(kit, m.get());
        kit.frame(2);
        EXPECT_NEAR(cover_height(kit, m.get()), c.cover, 0.01f);
        EXPECT_EQ(kit.count("Browse For ROM (built-in)"), strcmp(c.builtin_env, "1") != 0 ? 1 : 0);
        EXPECT_EQ(kit.count("(Not set)"), c.password ? 1 : 0);
    }
    zel_picker_native_failed = false;
}

// ---------------------------------------------------------------------------
// Covers

// Test covers are text files "WxH": the loader hands out one texture name
// per file and remembers which.
std::map<uint32_t, std::string> loaded;
// Names start at 1 because 0 stands for no texture. They are not reset between tests, so a name is
// not handed out twice.
uint32_t next_name = 1;
int freed = 0;

// A file with "300x200" gives width 300 and height 200. Anything that does not parse returns a
// zeroed texture with name 0, which stands for a failed load.
ZelTexture fake_load(const char *path)
{
    std::ifstream f(path);
    int w = 0, h = 0;
    char x = 0;
    ZelTexture t = {};
    if (!(f >> w >> x >> h) || x != 'x')
        return t;
    t.name = next_name++;
    t.width = w;
    t.height = h;
    loaded[t.name] = fs::path(path).filename().string();
    return t;
}

// Clearing the name makes a second call on the same texture do nothing, so freed counts each
// texture once.
void fake_free(ZelTexture *t)
{
    if (t->name) {
        freed++;
        t->name = 0;
    }
}

std::vector<std::string> names(const std::vector<std::string> &paths)
{
    std::vector<std::string> out;
    for (const std::string &p : paths)
        out.push_back(fs::path(p).filename().string());
    return out;
}

TEST(CoverGallery, OrderKeysAndSkippedEntries)
{
    TempDir dir;
    const fs::path key = dir.path / "SKRW-00001";
    fs::create_directories(key);
    for (const char *f : {"disc.png", "Back.JPG", "cover.tga", "front.png", "notes.txt"})
        std::ofstream(key / f) << "8x8";
    // The link and the folder both carry a .png name, yet neither may be listed: the scan has to
    // check the kind of entry as well as the extension.
    fs::create_symlink(key / "front.png", key / "front2.png");
    fs::create_directory(key / "folder.png");
    EXPECT_EQ(names(scan_cover_folder(dir.path.c_str(), "SKRW-00001")),
              (std::vector<std::string>{"front.png", "Back.JPG", "disc.png", "cover.tga"}));

    // Keys that are not one plain name find nothing, even where such
    // folders exist.
    const std::string long_key(65, 'k');
    for (const std::string &bad : {std::string(" a"), std::string(".a"), std::string("a/b"), long_key}) {
        // The folder and a valid cover are really created, so an empty result can only come from
        // the key being refused.
        fs::create_directories(dir.path / bad);
        std::ofstream(dir.path / bad / "front.png") << "8x8";
        EXPECT_TRUE(scan_cover_folder(dir.path.c_str(), bad.c_str()).empty()) << "'" << bad << "'";
    }
    EXPECT_TRUE(scan_cover_folder(dir.path.c_str(), "").empty());
    // 64 bytes is still a key.
    fs::create_directories(dir.path / std::string(64, 'k'));
    std::ofstream(dir.path / std::string(64, 'k') / "x.jpeg") << "8x8";
    EXPECT_EQ(scan_cover_folder(dir.path.c_str(), std::string(64, 'k').c_str()).size(), 1u);
    EXPECT_TRUE(scan_cover_folder((dir.path / "missing").c_str(), "SKRW-00001").empty());
}

struct GalleryFixture {
    TempDir dir;
    ModelPtr m = page_fixture_model(Fixture::Psx);
    // Resets the shared records so that counts start at zero for each test, then sets the disc
    // text to the name of the folder just written, which is the key the gallery looks up.
    GalleryFixture(std::initializer_list<std::pair<const char *, const char *>> files)
    {
        const fs::path key = dir.path / "SKRW-00001";
        fs::create_directories(key);
        for (const auto &f : files)
            std::ofstream(key / f.first) << f.second;
        loaded.clear();
        freed = 0;
        snprintf(m->disc_text, sizeof m->disc_text, "SKRW-00001");
    }
    // Takes a kit that already exists, so the folder and loader are set after its construction and
    // before the first frame, when the covers are loaded. The window height is set by hand because
    // the game page is drawn here without the dashboard around it.
    void show(PageKit &kit)
    {
        cover_gallery_set_folder(dir.path.c_str());
        cover_gallery_set_loader(fake_load, fake_free);
        dashboard_window_height = 880;
        kit.show(draw_game_page, m.get());
        kit.frame(2);
    }
    // Finds the file name through the current texture's name. The gallery must not be empty,
    // because the index is used unchecked.
    std::string shown() const
    {
        return loaded[cover_gallery.covers[cover_gallery.index].name];
    }
};

TEST(CoverGallery, ArrowsStepThroughTheCoversInOrder)
{
    GalleryFixture g({{"disc.png", "300x300"}, {"Back.JPG", "300x300"}, {"cover.tga", "300x300"},
                      {"front.png", "300x300"}});
    PageKit kit;
    g.show(kit);
    ASSERT_EQ(cover_gallery.covers.size(), 4u);
    EXPECT_EQ(kit.count("1 / 4"), 1);
    EXPECT_EQ(g.shown(), "front.png");
    // Stepping back from the first cover wraps to the fourth; the two steps forward then pass the
    // first again and stop at the second.
    ASSERT_TRUE(kit.click("##cover_previous"));
    EXPECT_EQ(kit.count("4 / 4"), 1);
    EXPECT_EQ(g.shown(), "cover.tga");
    ASSERT_TRUE(kit.click("##cover_next"));
    ASSERT_TRUE(kit.click("##cover_next"));
    EXPECT_EQ(g.shown(), "Back.JPG");
    EXPECT_EQ(kit.count("2 / 4"), 1);

    // Another key rebuilds the list and frees the old textures.
    snprintf(g.m->disc_text, sizeof g.m->disc_text, "OTHER");
    kit.frame(2);
    // All four textures of the old key must be released, although the new key has no folder and
    // brings no covers.
    EXPECT_EQ(freed, 4);
    EXPECT_TRUE(cover_gallery.covers.empty());
    EXPECT_EQ(kit.count("No readable cover images in this folder."), 1);
}

TEST(CoverGallery, TheCoverCrossingThePixelBudgetIsDropped)
{
    // 4096 x 4096 + 4096 x 4000 fit 33,554,432 pixels; the third crosses.
    GalleryFixture g({{"a.png", "4096x4096"}, {"b.png", "4096x4000"}, {"c.png", "4096x4096"}, {"d.png", "64x64"}});
    PageKit kit;
    g.show(kit);
    // The first two covers use 16,777,216 + 16,384,000 = 33,161,216 pixels, leaving 393,216. c.png
    // does not fit, but d.png needs only 4,096, so loading must go on after a dropped cover and
    // must not count its pixels.
    ASSERT_EQ(cover_gallery.covers.size(), 3u);
    std::vector<std::string> kept;
    for (const ZelTexture &t : cover_gallery.covers)
        kept.push_back(loaded[t.name]);
    EXPECT_EQ(kept, (std::vector<std::string>{"a.png", "b.png", "d.png"}));
    // A cover's size is known only once it is loaded, so the dropped one has a texture that must
    // be freed again.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(kit.count("1 / 3"), 1);
}

} // namespace
