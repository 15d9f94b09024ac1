// The display page through the page-test kit: which rows a host gets and in
// what order, the rows' disabled states and stored values, the VSync row a
// mod locks, and the shader preset walk.
#include "page_kit.h"

#include "cyc_mods.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

bool same_colour(const ImVec4 &a, const float *b)
{
    return a.x == b[0] && a.y == b[1] && a.z == b[2];
}

// The row labels (muted texts) in drawing order.
std::vector<std::string> row_labels(const PageKit &kit)
{
    std::vector<std::string> out;
    for (const PageItem &item : kit.items)
        if (item.id == 0 && same_colour(item.text_colour, kit.theme.colors[12]) &&
            item.window.find("disp") != std::string::npos)
            out.push_back(item.label);
    return out;
}

// The first item after the row label that is a widget or a widget's text.
const PageItem *value_after(const PageKit &kit, const char *label)
{
    bool seen = false;
    for (const PageItem &item : kit.items) {
        if (seen && (item.id != 0 || !same_colour(item.text_colour, kit.theme.colors[12])))
            return &item;
        seen |= item.id == 0 && item.label == label;
    }
    return nullptr;
}

TEST(DisplayPage, NesRowsInOrderWithRewindGating)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    m->settings.rewind_enabled = 0;
    PageKit kit;
    kit.show(draw_video_section, m.get());
    kit.frame(2);
    EXPECT_EQ(row_labels(kit),
              (std::vector<std::string>{"Window scale", "Integer scaling", "Fullscreen", "Linear filtering", "VSync",
                                        "Rewind", "Rewind buffer", "Rewind interval"}));
    ASSERT_TRUE(value_after(kit, "Rewind buffer") && value_after(kit, "Rewind interval"));
    EXPECT_TRUE(value_after(kit, "Rewind buffer")->disabled);
    EXPECT_TRUE(value_after(kit, "Rewind interval")->disabled);
    EXPECT_FALSE(value_after(kit, "Fullscreen")->disabled);

    // Rewind on: both enabled, and a click steps the buffer.
    ASSERT_TRUE(kit.click("##rewind_enabled"));
    EXPECT_EQ(m->settings.rewind_enabled, 1);
    EXPECT_FALSE(value_after(kit, "Rewind buffer")->disabled);
    const int depth = m->settings.rewind_depth;
    kit.click(value_after(kit, "Rewind buffer")->centre());
    EXPECT_NE(m->settings.rewind_depth, depth);

    // The VSync combo offers Off, On, Adaptive (no VRR without its switch).
    ASSERT_TRUE(kit.click("##vsync_mode"));
    std::vector<std::string> choices;
    for (const PageItem &item : kit.items)
        if (item.window.find("##Combo") != std::string::npos && item.id != 0 && item.label != item.window)
            choices.push_back(item.label);
    EXPECT_EQ(choices, (std::vector<std::string>{"Off", "On", "Adaptive"}));
    kit.click("Adaptive");
    EXPECT_EQ(m->settings.vsync_mode, 3);
}

TEST(DisplayPage, StoredScaleZeroShowsOneAndIsStoredAsOne)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    PageKit kit;
    kit.show(draw_video_section, m.get());
    m->settings.window_scale = 0;
    kit.frame(1);
    const PageItem *preview = nullptr;
    for (const PageItem &item : kit.items)
        if (item.id == 0 && item.label == "1x")
            preview = &item;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(m->settings.window_scale, 1);
}

TEST(DisplayPage, HostsWithoutExtendedRowsGetTheCompactLayout)
{
    PageKit kit;
    // The NES host without rewind: VSync becomes a checkbox after the filters.
    ModelPtr nes = page_fixture_model(Fixture::NesCart);
    nes->rewind_rows = 0;
    kit.show(draw_video_section, nes.get());
    kit.frame(2);
    EXPECT_EQ(row_labels(kit),
              (std::vector<std::string>{"Window scale", "Fullscreen", "Integer scaling", "Linear filtering", "VSync"}));
    EXPECT_NE(kit.find("##vsync"), nullptr);
    EXPECT_EQ(kit.find("##vsync_mode"), nullptr);
    kit.click("##vsync");
    EXPECT_EQ(nes->settings.vsync_mode, 2);

    ModelPtr gba = page_fixture_model(Fixture::Gba);
    kit.show(draw_video_section, gba.get());
    kit.frame(2);
    EXPECT_EQ(row_labels(kit), (std::vector<std::string>{"Window scale", "Fullscreen", "Integer scaling",
                                                         "Scaling filter", "Affine background smoothing"}));
}

// A provider with one enabled feature that locks VSync.
int one_feature(void *)
{
    return 1;
}
int locking_feature(void *, int, LauncherModFeature *out)
{
    snprintf(out->id, sizeof out->id, "%s", "frame-pacer");
    snprintf(out->label, sizeof out->label, "%s", "Frame Pacer");
    out->enabled = 1;
    out->reserved = 1;
    return 1;
}

TEST(DisplayPage, AModLockingVSyncShowsTheDisabledOffAndItsName)
{
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    VantryLauncherCModProvider provider = {};
    provider.feature_count = one_feature;
    provider.get_feature = locking_feature;
    m->mod_provider = &provider;
    PageKit kit;
    kit.show(draw_video_section, m.get());
    kit.frame(2);
    const PageItem *locked = kit.find("##vsync_overridden");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->disabled);
    EXPECT_EQ(kit.find("##vsync_mode"), nullptr);
    EXPECT_NE(kit.find("Off while this mod is on: Frame Pacer"), nullptr);
    const PageItem *preview = value_after(kit, "VSync");
    ASSERT_NE(preview, nullptr);
    m->mod_provider = nullptr;
}

TEST(DisplayPage, AntialiasingOffAndScanlines)
{
    ModelPtr m = page_fixture_model(Fixture::Psx);
    m->settings.antialiasing = 0;
    m->settings.scanlines = 0;
    m->settings.scanline_strength = 0;
    PageKit kit;
    kit.show(draw_video_section, m.get());
    kit.frame(2);
    const PageItem *nearest = value_after(kit, "FMV filtering");
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->label, "Nearest");
    EXPECT_TRUE(nearest->disabled);
    kit.click(nearest->centre());
    EXPECT_EQ(m->settings.antialiasing, 0);

    EXPECT_EQ(kit.find("##scanline_strength"), nullptr);
    ASSERT_TRUE(kit.click("##scanlines"));
    EXPECT_EQ(m->settings.scanlines, 1);
    EXPECT_EQ(m->settings.scanline_strength, 50);
    EXPECT_NE(kit.find("##scanline_strength"), nullptr);
}

// ---------------------------------------------------------------------------
// Shader presets

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        char pattern[] = "/tmp/pages_shaders_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ec;
        for (auto &e : fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path / "locked", fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

TEST(ShaderPresets, WalkSkipsHiddenAndUnreadableFolders)
{
    TempFolder dir;
    const fs::path shaders = dir.path / "shaders";
    for (const char *f :
         {"crt/royale-fast.glslp", "_private/a.glsl", ".git/x.glsl", "crt/readme.txt", "locked/b.glsl"}) {
        fs::create_directories((shaders / f).parent_path());
        std::ofstream(shaders / f) << "x";
    }
    fs::permissions(shaders / "locked", fs::perms::none);
    // An entry whose status cannot be read (a link to itself) is skipped too.
    fs::create_symlink("loop.glsl", shaders / "loop.glsl");
    // The kit's resets restore the folder: it comes first.
    PageKit kit;
    shader_presets_set_folder(shaders.c_str());
    scan_shader_presets();
    std::vector<std::string> names;
    for (const ShaderPreset &p : shader_presets())
        names.push_back(p.name);
    // root reads every folder, so the locked one is listed there.
    if (geteuid() == 0)
        EXPECT_EQ(names, (std::vector<std::string>{"Crt Royale Fast", "Locked B"}));
    else
        EXPECT_EQ(names, std::vector<std::string>{"Crt Royale Fast"});

    // Drawn: "None" until one is chosen; the choice is stored through the
    // model; "Folder" hands a file URI to the shell hook.
    ModelPtr m = page_fixture_model(Fixture::NesCart);
    m->shader_row = 1;
    kit.show(draw_video_section, m.get());
    kit.frame(2);
    EXPECT_NE(kit.find("None"), nullptr);
    EXPECT_TRUE(kit.find("Clear##shader")->disabled);
    ASSERT_TRUE(kit.click("##shader_preset"));
    ASSERT_TRUE(kit.click("Crt Royale Fast"));
    EXPECT_TRUE(fs::equivalent(m->settings.shader_path, shaders / "crt/royale-fast.glslp"));
    EXPECT_NE(kit.find("Crt Royale Fast"), nullptr);
    ASSERT_TRUE(kit.click("Folder##shader"));
    EXPECT_EQ(kit.opened, std::vector<std::string>{"file://" + shaders.string()});
    ASSERT_TRUE(kit.click("Clear##shader"));
    EXPECT_EQ(m->settings.shader_path[0], 0);

    // Browse asks for a GLSL file; the completion stores it.
    ASSERT_TRUE(kit.click("Browse##shader"));
    ASSERT_EQ(kit.picks.size(), 1u);
    EXPECT_EQ(kit.picks[0].title, "Select GLSL shader");
    EXPECT_EQ(kit.picks[0].patterns, (std::vector<std::string>{"*.glsl", "*.glslp"}));
    kit.complete(0, "/opt/shaders/mine.glsl");
    EXPECT_STREQ(m->settings.shader_path, "/opt/shaders/mine.glsl");
    kit.frame(2);
    EXPECT_NE(kit.find("Custom"), nullptr);

    // A missing folder lists nothing; "Folder" creates it.
    fs::remove_all(dir.path / "missing");
    shader_presets_set_folder((dir.path / "missing").c_str());
    scan_shader_presets();
    EXPECT_TRUE(shader_presets().empty());
    kit.click("Folder##shader");
    EXPECT_TRUE(fs::is_directory(dir.path / "missing"));
    shader_presets_set_folder(nullptr);
}

} // namespace
