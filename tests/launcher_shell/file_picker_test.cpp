// The built-in browser drawn with the GUI kit over a temporary tree: the
// matcher, the listing order, the start folders, save and open modes and
// the completion's single call.
#include "file_picker.h"
#include "gui_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Draws the picker in a window of fixed place and size, so that the click points below can be
// worked out from the layout. The constructor draws at once, so a test makes its request first and
// then builds the kit; a later request needs new frames before it can be clicked. The draw
// function captures this, so a kit must stay where it was built.
struct BrowserKit : GuiKit {
    ImRect cancel;
    BrowserKit()
    {
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 800));
            ImGui::Begin("browser");
            zel_builtin_picker_draw(theme, 0);
            // The picker's last item has to be the Cancel button. Once a click has ended the
            // picker the last item may be another, so the rectangle keeps its former value.
            if (zel_builtin_picker_active())
                cancel = GImGui->LastItemData.Rect;
            ImGui::End();
        };
        frame(2);
    }
    // Aims at the button left of Cancel. One item gap back is that button's right edge and 90 more
    // lands inside it, provided it is wider than 90: with Cancel at x 300 and a gap of 8, the
    // point is at 202.
    ImVec2 action() const
    {
        return ImVec2(cancel.Min.x - ImGui::GetStyle().ItemSpacing.x - 90, cancel.GetCenter().y);
    }
    // Rows are one text line plus one item gap apart, and half a line more hits the middle: with a
    // line of 18 and a gap of 8, row 1 is aimed at 26 + 9 = 35 below the top of row 0. The index
    // counts folders first.
    ImVec2 row(int i) const
    {
        ImGuiWindow *list = child(window("browser"), "builtin_picker_entries");
        const float h = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(list->Pos.x + 60, list->DC.CursorStartPos.y + h * (float)i + ImGui::GetTextLineHeight() * 0.5f);
    }
    // The File / Save as field: the row right under the entries.
    ImVec2 name_at() const
    {
        ImGuiWindow *list = child(window("browser"), "builtin_picker_entries");
        return ImVec2(list->Pos.x + 200,
                      list->Pos.y + list->Size.y + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() * 0.5f);
    }
    ImGuiID name_field() const
    {
        return window("browser")->GetID("##builtin_picker_selected");
    }
};

// Completions that count their calls.
struct Done {
    int calls = 0;
    std::string path;
    // Tells a cancel from an empty path, as path is "" after both.
    bool null = false;
    // The function keeps a pointer to this Done, which must outlive the request it is given to.
    std::function<void(const char *)> fn()
    {
        return [this](const char *p) {
            calls++;
            null = p == nullptr;
            path = p ? p : "";
        };
    }
};

class Browser : public testing::Test
{
protected:
    fs::path dir;
    std::string cwd;
    // The value "\x01" means the variable was unset, which TearDown must tell from set but empty.
    std::vector<std::pair<std::string, std::string>> saved;
    void SetUp() override
    {
        char pattern[] = "/tmp/launcher_browser_XXXXXX";
        // mkdtemp writes the final name into pattern, so that has to be an array. The path is made
        // canonical because getcwd gives paths with links resolved, and the tests compare paths as
        // text.
        dir = fs::canonical(mkdtemp(pattern));
        char buffer[4096];
        cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
        for (const char *v : {"HOME", "VANTRY_APPIMAGE_PATH", "VANTRY_UI_BUILTIN_FILE_PICKER", "PATH"}) {
            const char *value = getenv(v);
            saved.push_back({v, value ? value : std::string("\x01")});
        }
        setenv("VANTRY_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    void TearDown() override
    {
        // A new request drops the pending completion uncalled: its Done is gone.
        ZelPickerRequest none;
        zel_builtin_picker_open(nullptr, none);
        // The browser's functions take no handle, so its state passes from test to test; this ends
        // the empty request and leaves the browser inactive.
        zel_builtin_picker_finish(nullptr);
        for (const auto &[k, v] : saved)
            if (v == "\x01")
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        // Leaves the tree before it is removed, as some tests make a folder in it the working
        // folder. ADD_FAILURE, unlike an ASSERT, lets the removal still run.
        if (chdir(cwd.c_str()) != 0)
            ADD_FAILURE() << cwd;
        fs::remove_all(dir);
    }
    void touch(const fs::path &p)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    void open(int mode, const std::string &start, std::vector<std::string> patterns, Done *done,
              LauncherModel *model = nullptr)
    {
        ZelPickerRequest r;
        r.mode = mode;
        r.start_path = start;
        r.patterns = std::move(patterns);
        if (done)
            r.on_done = done->fn();
        zel_picker_request(model, std::move(r));
    }
};

TEST_F(Browser, MatcherAndOrder)
{
    struct Case {
        std::vector<std::string> patterns;
        const char *path;
        bool passes;
    } cases[] = {
        {{"*.cue"}, "/d/DISC.CUE", true},
        {{"*.cue"}, "/d/disc.bin", false},
        {{"*nes"}, "/d/tones", true},
        {{"*"}, "/d/any", true},
        {{""}, "/d/any", true},
        {{}, "/d/any", true},
        {{"game.nes"}, "/d/GAME.NES", true},
        {{"game.nes"}, "/d/game.nes.bak", false},
        {{"a*"}, "/d/abc", false}, // '*' only leads
        {{"*.tar.gz"}, "/d/x.TAR.GZ", true},
        {{"*.cue"}, "/d/", false},
    };
    for (const Case &c : cases) {
        // The matcher takes its patterns from the pending request, so each case makes one. "*.cue"
        // is tested as the ending ".cue" without regard to case, and "*nes" needs no dot, so tones
        // passes; "game.nes" has to be the whole name.
        open(ZEL_PICK_OPEN, dir.string(), c.patterns, nullptr);
        EXPECT_EQ(zel_builtin_picker_filter_match(c.path), c.passes) << c.path;
    }

    for (const char *f : {"b", "A"})
        fs::create_directory(dir / f);
    // Byte order would put B.cue before a; the listing ignores case and gives a, ab, B.cue, c.cue
    // after the folders. skip.bin fits none of the patterns.
    for (const char *f : {"c.cue", "B.cue", "ab", "a", "skip.bin"})
        touch(dir / f);
    // The dangling link fits "*.cue" but has no target and must be left out; a link to a folder
    // counts as a folder.
    fs::create_symlink(dir / "missing", dir / "dangling.cue");
    fs::create_symlink(dir / "b", dir / "link");
    open(ZEL_PICK_OPEN, dir.string(), {"*.cue", "a", "ab"}, nullptr);
    std::vector<ZelPickerEntry> entries;
    ASSERT_EQ(zel_builtin_picker_list(dir.c_str(), ZEL_PICK_OPEN, &entries), 1);
    std::vector<std::string> names;
    for (const ZelPickerEntry &e : entries)
        names.push_back((e.folder ? "[Folder] " : "") + fs::path(e.path).filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"[Folder] A", "[Folder] b", "[Folder] link", "a", "ab", "B.cue", "c.cue"}));
    // Folders only in mode 2.
    ASSERT_EQ(zel_builtin_picker_list(dir.c_str(), ZEL_PICK_FOLDER, &entries), 1);
    // The seven entries of the first listing are gone, so the call replaces the vector's contents:
    // appending would give ten.
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(zel_builtin_picker_list((dir / "none").c_str(), ZEL_PICK_OPEN, &entries), 0);
}

// The cases go down the fallbacks in order: the start path, the model's content, the AppImage's
// folder, HOME, the working folder. Later sources stay available in a case to show that the
// earlier one wins.
TEST_F(Browser, StartFolders)
{
    const fs::path game = dir / "roms/game.nes";
    touch(game);
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "work");
    ASSERT_EQ(chdir((dir / "work").c_str()), 0);
    LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
    snprintf(model->content_path, sizeof model->content_path, "%s", game.c_str());
    model->content_chosen = 1;
    struct Case {
        const char *name;
        int mode;
        std::string start;
        bool with_model, appimage, home;
        std::string folder, file;
    } cases[] = {
        {"(a) a file", 0, game.string(), true, true, true, (dir / "roms").string(), game.string()},
        {"(a) a file, folder mode", 2, game.string(), true, true, true, (dir / "roms").string(), ""},
        {"(a) a folder", 0, (dir / "home").string(), true, true, true, (dir / "home").string(), ""},
        {"(b) the content", 0, (dir / "missing.nes").string(), true, true, true, (dir / "roms").string(),
         game.string()},
        {"(c) beside the AppImage", 0, "", false, true, true, (dir / "app").string(), ""},
        {"(d) HOME", 0, "", false, false, true, (dir / "home").string(), ""},
        {"(e) the working folder", 0, "", false, false, false, (dir / "work").string(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set or unset in every case, so nothing carries over from the one
        // before. The AppImage itself is not created; its folder is enough.
        if (c.appimage)
            setenv("VANTRY_APPIMAGE_PATH", (dir / "app/Skarrow2.AppImage").c_str(), 1);
        else
            unsetenv("VANTRY_APPIMAGE_PATH");
        if (c.home)
            setenv("HOME", (dir / "home").c_str(), 1);
        else
            unsetenv("HOME");
        open(c.mode, c.start, {}, nullptr, c.with_model ? model : nullptr);
        const ZelBuiltinPickerView v = zel_builtin_picker_view();
        EXPECT_EQ(std::string(v.folder), c.folder);
        EXPECT_EQ(std::string(v.name), c.file);
    }
    free(model);
}

TEST_F(Browser, FolderModeListsFoldersWithoutAFileRow)
{
    fs::create_directory(dir / "sub");
    touch(dir / "file.nes");
    Done done;
    open(ZEL_PICK_FOLDER, dir.string(), {}, &done);
    BrowserKit kit;
    EXPECT_NE(GImGui->ActiveId, kit.name_field());
    kit.click(kit.row(0)); // [Folder] sub
    EXPECT_EQ(std::string(zel_builtin_picker_view().folder), (dir / "sub").string());
    kit.click(kit.action());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.path, (dir / "sub").string());
    EXPECT_FALSE(zel_builtin_picker_active());

    // In open mode the File row takes the focus at once.
    open(ZEL_PICK_OPEN, dir.string(), {}, nullptr);
    kit.frame(2);
    EXPECT_EQ(GImGui->ActiveId, kit.name_field());
}

TEST_F(Browser, SaveModeAndOverwrite)
{
    touch(dir / "old.sav");
    touch(dir / "other.sav");
    Done done;
    open(ZEL_PICK_SAVE, dir.string(), {}, &done);
    BrowserKit kit;
    // Typing needs no click because the name field already has the focus. A bare name is joined to
    // the shown folder.
    kit.text("new.sav");
    kit.click(kit.action());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.path, (dir / "new.sav").string());

    // An existing name arms Overwrite; an edit disarms it.
    open(ZEL_PICK_SAVE, dir.string(), {}, &done);
    kit.frame(2);
    kit.text("old.sav");
    kit.click(kit.action());
    ZelBuiltinPickerView v = zel_builtin_picker_view();
    EXPECT_TRUE(v.overwrite_armed);
    EXPECT_STREQ(v.message, "That file already exists. Press Overwrite to replace it.");
    EXPECT_EQ(done.calls, 1);
    // Picking another file in the list leaves it armed.
    kit.click(kit.row(1)); // other.sav
    v = zel_builtin_picker_view();
    EXPECT_EQ(std::string(v.name), (dir / "other.sav").string());
    EXPECT_TRUE(v.overwrite_armed);
    // Typing disarms.
    kit.click(kit.name_at());
    kit.key(ImGuiKey_End);
    kit.text("x");
    EXPECT_FALSE(zel_builtin_picker_view().overwrite_armed);
    EXPECT_EQ(std::string(zel_builtin_picker_view().name), (dir / "other.savx").string());

    // Armed, the second press finishes.
    open(ZEL_PICK_SAVE, dir.string(), {}, &done);
    kit.frame(2);
    kit.text("old.sav");
    kit.click(kit.action());
    kit.click(kit.action());
    // One call for new.sav and one for this overwrite; the armed request replaced in between added
    // none.
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(done.path, (dir / "old.sav").string());

    // Nothing typed, or a missing folder.
    open(ZEL_PICK_SAVE, dir.string(), {}, &done);
    kit.frame(2);
    kit.click(kit.action());
    EXPECT_STREQ(zel_builtin_picker_view().message, "Type a file name to save as.");
    open(ZEL_PICK_SAVE, dir.string(), {}, &done);
    kit.frame(2);
    kit.text("nowhere/x.sav");
    kit.click(kit.action());
    EXPECT_STREQ(zel_builtin_picker_view().message, "That folder does not exist.");
    EXPECT_EQ(done.calls, 2);
}

TEST_F(Browser, OpenModeResolvesTypedNamesInTheFolderField)
{
    touch(dir / "game.nes");
    touch(dir / "notes.txt");
    fs::create_directories(dir / "elsewhere");
    // Names resolved against this working folder would not be found, so the checks below prove
    // that typed names belong to the shown folder.
    ASSERT_EQ(chdir((dir / "elsewhere").c_str()), 0);
    Done done;
    ZelPickerRequest r;
    r.start_path = dir.string();
    r.patterns = {"*.nes"};
    r.filter_label = "NES image";
    r.on_done = done.fn();
    zel_picker_request(nullptr, std::move(r));
    BrowserKit kit;
    kit.text("notes.txt");
    kit.click(kit.action());
    EXPECT_STREQ(zel_builtin_picker_view().message, "Select an existing file matching: NES image");
    kit.click(kit.row(1)); // game.nes, the only file listed, under the folder "elsewhere"
    EXPECT_STREQ(zel_builtin_picker_view().message, "");
    kit.click(kit.action());
    EXPECT_EQ(done.path, (dir / "game.nes").string());

    open(ZEL_PICK_OPEN, dir.string(), {"*.nes"}, &done);
    kit.frame(2);
    kit.text("game.nes");
    kit.click(kit.action());
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(done.path, (dir / "game.nes").string());
    // A folder named in the field is no file.
    open(ZEL_PICK_OPEN, dir.string(), {}, &done);
    kit.frame(2);
    kit.text("elsewhere");
    kit.click(kit.action());
    EXPECT_STREQ(zel_builtin_picker_view().message, "Select an existing file of the right type.");
}

TEST_F(Browser, CompletionCalledOnce)
{
    Done first, second;
    open(ZEL_PICK_OPEN, dir.string(), {}, &first);
    open(ZEL_PICK_OPEN, dir.string(), {}, &second); // replaces the first uncalled
    BrowserKit kit;
    kit.click(kit.cancel.GetCenter());
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.null);
    EXPECT_FALSE(zel_builtin_picker_active());
    kit.frame(3);
    zel_builtin_picker_finish(nullptr);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(Browser, UpAtTheRootAndHomeWithoutHome)
{
    open(ZEL_PICK_OPEN, "/", {}, nullptr);
    BrowserKit kit;
    // Up and Home: the row under the title, the note, the gap and the Folder field.
    ImGuiWindow *w = GuiKit::window("browser");
    const ImGuiStyle &style = ImGui::GetStyle();
    // The offsets aim at the centre of an 82 by 30 button, 41 across and 15 down. Home lies one
    // button and one item gap further right: with a gap of 8, its centre is 90 from that of Up.
    const float y = w->DC.CursorStartPos.y + 2 * ImGui::GetTextLineHeightWithSpacing() + 6 + style.ItemSpacing.y +
                    ImGui::GetFrameHeightWithSpacing() + 15;
    const ImVec2 up(w->DC.CursorStartPos.x + 41, y), home(up.x + 82 + style.ItemSpacing.x, y);
    kit.move(up);
    // At the root a missed click would also leave "/" in place, so the aim is proved first.
    ASSERT_EQ(GuiKit::hovered(), w->GetID("Up"));
    kit.click(up);
    EXPECT_STREQ(zel_builtin_picker_view().folder, "/");

    fs::create_directory(dir / "sub");
    open(ZEL_PICK_OPEN, (dir / "sub").string(), {}, nullptr);
    kit.frame(2);
    kit.click(up);
    EXPECT_EQ(std::string(zel_builtin_picker_view().folder), dir.string());
    unsetenv("HOME");
    // HOME is read when the button is pressed and not when the browser opens, so it can change
    // between clicks. While it is unset the folder stays as it is.
    kit.click(home);
    EXPECT_EQ(std::string(zel_builtin_picker_view().folder), dir.string());
    setenv("HOME", (dir / "sub").c_str(), 1);
    kit.click(home);
    EXPECT_EQ(std::string(zel_builtin_picker_view().folder), (dir / "sub").string());
}

} // namespace
