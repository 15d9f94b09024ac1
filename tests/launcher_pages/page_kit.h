// The page-test kit: a GUI context without a back end or GL (texture 0
// draws placeholders), the NES theme published as the pages' theme, and
// frames driven by a draw function. Every frame it records the items the
// GUI's item hooks report (id, label, rect, disabled flag, holding window,
// text and button colours, checkable state); texts drawn with
// zel_text_item are items of id 0. Input goes through the GUI's event
// queue (a press and its release spread over frames, as a person would).
// Spies take the picker requests (the test runs the completion), the
// clipboard and what is opened in the desktop's shell; the clock advances
// by a step the test sets. Process-wide page state is reset before and
// after each kit through the reset hooks.
//
// Another test binary uses the kit by compiling page_kit.cpp in:
//   target_sources(test_xxx PRIVATE ${CMAKE_SOURCE_DIR}/tests/launcher_pages/page_kit.cpp)
#pragma once

#include "file_picker.h"
#include "imgui_internal.h"
#include "launcher_pages.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A scratch folder, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char pattern[] = "/tmp/launcher_pages_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A scratch folder that is also the working folder while it lives: the
// model remembers content paths in rom.cfg and disc.cfg there.
struct ScratchCwd : TempDir {
    std::filesystem::path previous = std::filesystem::current_path();
    ScratchCwd()
    {
        std::filesystem::current_path(path);
    }
    ~ScratchCwd()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
};

struct PageItem {
    ImGuiID id = 0;    // 0: a text
    std::string label; // as the widget got it ("##" parts included)
    ImRect rect;
    bool disabled = false;
    std::string window; // full name of the holding window ("page/set_r_B1C2D3E4", ...)
    ImVec4 text_colour, button_colour;
    ImGuiItemStatusFlags status = 0;

    bool checkable() const
    {
        return (status & ImGuiItemStatusFlags_Checkable) != 0;
    }
    bool checked() const
    {
        return (status & ImGuiItemStatusFlags_Checked) != 0;
    }
    ImVec2 centre() const
    {
        return rect.GetCenter();
    }
};

struct ModelFree {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelFree>;

// Fixture hosts: what each console's host offers the pages.
enum class Fixture {
    NesCart, // the NES host: integer scaling, rewind, VSync
    NesDisk, // the same for a disk program with its FDS BIOS entry
    Psx,     // four players, renderer list, SPU, devices, languages, hotkeys
    N64,     // supersampling, antialiasing, Transfer Pak
    Gba,     // scaling filter, affine smoothing, solar sensor
    Nds,     // stylus, screen layouts
};
// A model built by launcher_model_init from the fixture's host record and
// settings (defaults when null). Nothing is read from or written to the
// user's files: content recall reads a name in a folder of its own.
ModelPtr page_fixture_model(Fixture which, const LauncherSettings *settings = nullptr);
// A zeroed model on a profile id (no host services at all).
ModelPtr page_bare_model(const char *profile);

struct PageKit {
    LauncherTheme theme{};
    std::function<void()> draw = [] {};
    std::vector<PageItem> items; // of the last frame
    float clock_step = 1.0f / 60.0f;

    std::vector<ZelPickerRequest> picks;
    std::string clipboard;
    std::vector<std::string> opened;
    bool open_answer = true;

    explicit PageKit(ImVec2 size = ImVec2(1100, 880), int theme_kind = LAUNCHER_THEME_NES);
    ~PageKit();
    PageKit(const PageKit &) = delete;
    PageKit &operator=(const PageKit &) = delete;

    // Draws fn(model, theme) inside one window that fills the display
    // ("page", no decoration, no padding beyond the style's).
    void show(void (*fn)(LauncherModel *, const LauncherTheme &), LauncherModel *model);
    void frame(int count = 1);
    void resize(ImVec2 size);

    // Input
    void move(ImVec2 p);
    void click(ImVec2 p);
    // Clicks the nth item whose label is exactly label; false when none.
    bool click(const char *label, int nth = 0);
    void key(ImGuiKey k);
    void text(const char *utf8);
    // Runs frames for the given seconds of the kit's clock.
    void wait(float seconds);

    // Items of the last frame
    const PageItem *find(const char *label, int nth = 0) const;
    const PageItem *find_prefix(const char *prefix) const;
    int count(const char *label) const;
    // Labels of id-0 texts and widgets, in drawing order; window_part (when
    // given) keeps those whose window name holds it.
    std::vector<std::string> labels(const char *window_part = nullptr) const;
    static ImGuiWindow *window(const char *name);
    // The first child of parent (recursively) whose name holds part.
    static ImGuiWindow *child(ImGuiWindow *parent, const char *part);

    // Runs the completion of picker request i with the path (null: cancel).
    void complete(size_t i, const char *path);

    // Process-wide page state: every hook runs when a kit starts and ends.
    static void add_reset(void (*fn)(void));
};
