// The shell's pure rules: launcher-window.ini and its path, the launcher
// switches of a command line, window size and placement, the desktop scale,
// asset paths, the theme chooser and its colour tables, the image
// decoder's formats and colour key, and special files given as pictures or
// as the netplay launch record.
#include "emoji_text.h"
#include "launcher_shell.h"
#include "../runner/special_files.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Owns a fresh folder under /tmp for one test and deletes it with everything in it when the test's
// scope ends, also when an ASSERT returns early.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/launcher_shell_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Replaces the file's content, so a loop can reuse one path for its cases. Binary mode keeps \r\n
// and zero bytes as given, and the temporary stream is flushed and closed before the function
// returns.
void put(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a
// comparison with non-empty text fails instead of throwing.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Both sizes are taken or neither: one bad or missing line gives 1100 x 880. Valid values run from
// 200 to 16384, so 16384 x 200 is kept while 16385 x 200 is not. Blanks around a number are
// allowed, but trailing letters and upper-case keys are not.
TEST(WindowIni, SizesReadBack)
{
    struct Case {
        const char *text;
        int w, h;
    } cases[] = {
        {"logical_width=1280\nlogical_height=720\n", 1280, 720},
        {"logical_width=900\nlogical_height=199\n", 1100, 880}, // height invalid: both default
        {"logical_width=1280  \nlogical_height=720\t\r\n", 1280, 720},
        {"logical_width=1280px\nlogical_height=720\n", 1100, 880},
        {"logical_width= 640\nlogical_height=480", 640, 480},
        {"logical_width=640\nlogical_width=800\nlogical_height=480\n", 800, 480},
        {"logical_width=640\nlogical_width=80\nlogical_height=480\n", 1100, 880}, // the last line decides
        {"logical_height=480\n", 1100, 880},                                      // width missing
        {"# nothing\n", 1100, 880},
        {"logical_width=16384\nlogical_height=200\n", 16384, 200},
        {"logical_width=16385\nlogical_height=200\n", 1100, 880},
        {"logical_width=\nlogical_height=300\n", 1100, 880},
        {"LOGICAL_WIDTH=640\nlogical_height=480\n", 1100, 880},
        {"logical_width=99999999999999999999\nlogical_height=480\n", 1100, 880},
    };
    TempDir dir;
    const fs::path ini = dir.path / "launcher-window.ini";
    for (const Case &c : cases) {
        put(ini, c.text);
        // Zero is neither a stored size nor the default, so a reader that left its outputs alone
        // would fail here. The same holds for the missing file below.
        int w = 0, h = 0;
        launcher_window_ini_read(ini.c_str(), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    int w = 0, h = 0;
    launcher_window_ini_read((dir.path / "missing.ini").c_str(), &w, &h);
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 880);
}

TEST(WindowIni, SpecialFilesGiveTheDefaultSizeAtOnceWithTheirPath)
{
    SpecialFolder dir;
    const std::string ini = dir / "launcher-window.ini";
    for (SpecialKind kind : kSpecialKinds) {
        SCOPED_TRACE(special_name(kind));
        ASSERT_TRUE(make_special(kind, ini));
        // The read runs under run_bounded because opening a FIFO without a writer can block
        // forever, which would hang the whole test program.
        const Bounded b = run_bounded([&] {
            int w = 0, h = 0;
            launcher_window_ini_read(ini.c_str(), &w, &h);
            // Both sizes are folded into one truth value because only a single result comes back
            // in the Bounded; 1 means that width and height are both the default.
            return w == 1100 && h == 880;
        });
        EXPECT_TRUE(b.ended);
        EXPECT_EQ(1, b.result);
        // The captured stderr is compared whole, so a second line or a repeated message fails as
        // well.
        EXPECT_EQ("[launcher] cannot read " + ini + ": " + special_reason(kind) + "; the default window size is used\n",
                  b.err);
    }
}

// A refused write must not touch the file already there. The first write stores 1024 x 700, the
// later ones break a rule each, and reading back shows the first size again.
TEST(WindowIni, WrittenWholeThroughTheAtomicWriter)
{
    TempDir dir;
    const fs::path ini = dir.path / "launcher-window.ini";
    ASSERT_TRUE(launcher_window_ini_write(ini.c_str(), 1024, 700));
    EXPECT_EQ(slurp(ini), "# Launcher dimensions in logical UI units.\nlogical_width=1024\nlogical_height=700\n");
    // Sizes below 200 are not stored; the previous file stays.
    EXPECT_FALSE(launcher_window_ini_write(ini.c_str(), 199, 700));
    // 16385 is one above the largest size the reader accepts. The writer refuses it too, so it
    // never stores a file that would read back as the default.
    EXPECT_FALSE(launcher_window_ini_write(ini.c_str(), 800, 16385));
    int w = 0, h = 0;
    launcher_window_ini_read(ini.c_str(), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 700);
    // A folder that cannot take the file: refused, nothing left behind.
    EXPECT_FALSE(launcher_window_ini_write((dir.path / "no" / "launcher-window.ini").c_str(), 800, 600));
}

// The file name after the last separator is swapped for launcher-window.ini. Slash and backslash
// both count and may be mixed: in a\b/c.ini the slash comes last, so a\b/ is kept as it stands. A
// bare name has no folder part, and an empty or null path gives no file.
TEST(WindowIni, PathBesideTheSettingsFile)
{
    struct Case {
        const char *settings;
        const char *expected; // null: no file
    } cases[] = {
        {"/home/u/cfg/config.ini", "/home/u/cfg/launcher-window.ini"},
        {"config.ini", "launcher-window.ini"},
        {"C:\\games\\sk2/cfg\\config.ini", "C:\\games\\sk2/cfg\\launcher-window.ini"},
        {"a\\b/c.ini", "a\\b/launcher-window.ini"},
        {"/", "/launcher-window.ini"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char out[1100] = "?";
        const int ok = launcher_window_ini_path(c.settings, out, sizeof out);
        if (c.expected) {
            EXPECT_TRUE(ok) << c.settings;
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_FALSE(ok);
        }
    }
    // A folder part whose length plus 21 passes 1,024 gives no file.
    std::string folder(1002, 'a');
    // The folder part includes its slash: 1,002 letters make 1,003, and 1,003 + 21 = 1,024 still
    // passes; one more letter makes 1,025 and is refused. The longer result would need only 1,024
    // bytes of this 1,100-byte buffer, so the refusal comes from the rule and not from lack of
    // room.
    char out[1100];
    EXPECT_TRUE(launcher_window_ini_path((folder + "/x.ini").c_str(), out, sizeof out));
    folder += "a";
    EXPECT_FALSE(launcher_window_ini_path((folder + "/x.ini").c_str(), out, sizeof out));
}

// The result is 0 without a switch, 1 for --launcher and 2 for --no-launcher or --skip-launcher;
// with several, the last one decides. Switches are removed and the other arguments close up in
// order. A bare -- ends the search, so whatever follows it stays, and only whole words match:
// --launcherx is kept.
TEST(FilterArgs, LauncherSwitchesTakenOut)
{
    struct Case {
        std::vector<std::string> in;
        int result;
        std::vector<std::string> out;
    } cases[] = {
        {{"game"}, 0, {"game"}},
        {{"game", "--launcher", "rom.nes"}, 1, {"game", "rom.nes"}},
        {{"game", "--no-launcher"}, 2, {"game"}},
        {{"game", "--launcher", "--skip-launcher"}, 2, {"game"}},
        {{"game", "--skip-launcher", "--launcher", "-x"}, 1, {"game", "-x"}},
        {{"game", "a", "--", "--launcher", "b"}, 0, {"game", "a", "--", "--launcher", "b"}},
        {{"game", "--launcher", "--", "--no-launcher"}, 1, {"game", "--", "--no-launcher"}},
        {{"--launcher"}, 0, {"--launcher"}}, // argv[0] always stays
        {{"game", "---", "--launcherx"}, 0, {"game", "---", "--launcherx"}},
    };
    for (const Case &c : cases) {
        // argv needs writable char pointers, so the strings are copied. The copy must not grow or
        // move after the pointers are taken, or they would dangle.
        std::vector<std::string> storage = c.in;
        std::vector<char *> argv;
        for (auto &s : storage)
            argv.push_back(s.data());
        // A non-null entry stands where the closing null belongs. The check of argv[argc] after
        // the call therefore shows that the filter writes the null itself, even when it removed
        // nothing.
        argv.push_back((char *)"sentinel");
        int argc = (int)c.in.size();
        // The failure label is the second argument, which is the telling one. With a single
        // argument, 1 % 1 = 0 picks argv[0] and stays inside the vector.
        EXPECT_EQ(launcher_filter_args(&argc, argv.data()), c.result) << c.in[1 % c.in.size()];
        ASSERT_EQ(argc, (int)c.out.size());
        for (int i = 0; i < argc; i++)
            EXPECT_STREQ(argv[i], c.out[i].c_str());
        EXPECT_EQ(argv[argc], nullptr);
    }
    // Refusals change nothing.
    char a0[] = "game", a1[] = "--launcher";
    // A null entry inside the counted range makes the filter refuse the whole list: the --launcher
    // after it is neither reported nor removed, and argc stays 3.
    char *with_null[] = {a0, nullptr, a1, nullptr};
    int argc = 3;
    EXPECT_EQ(launcher_filter_args(&argc, with_null), 0);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(launcher_filter_args(nullptr, with_null), 0);
    argc = 0;
    EXPECT_EQ(launcher_filter_args(&argc, with_null), 0);
}

// The request is shrunk, never enlarged, to the usable area less 64 on each axis, with its
// proportions kept and fractions dropped. For 1000 x 1000, 936 are left: 936 / 1100 = 0.8509, and
// 880 x 0.8509 = 748.8 gives 936 x 748. For 1280 x 720 the height decides: 656 / 880 x 1100 = 820.
TEST(WindowSize, RequestAgainstTheUsableArea)
{
    struct Case {
        int w, h;
        ZelBounds usable;
        // A forced scale such as 2 or 4 multiplies the request and skips the fitting, so 4 gives
        // 4400 x 3520 on a 1280 x 720 area. The values 1 and 4.5 have no effect and the size is
        // fitted as usual. Forced bounds stand in for the display's area: 800x600 leaves 736 x
        // 536, which gives 670 x 536.
        const char *force_bounds, *force_scale;
        int sw, sh;
    } cases[] = {
        {1100, 880, {1, 0, 0, 1920, 1040}, nullptr, nullptr, 1100, 880},
        {1100, 880, {1, 0, 0, 1280, 720}, nullptr, nullptr, 820, 656},
        {1100, 880, {1, 0, 0, 1920, 1040}, "800x600", nullptr, 670, 536},
        {1100, 880, {1, 0, 0, 1920, 1040}, nullptr, "2", 2200, 1760},
        {1100, 880, {1, 0, 0, 1280, 720}, nullptr, "4.5", 820, 656},
        {1100, 880, {1, 0, 0, 1280, 720}, nullptr, "1", 820, 656},
        {1100, 880, {1, 0, 0, 1280, 720}, nullptr, "4", 4400, 3520},
        {1100, 880, {0, 0, 0, 0, 0}, nullptr, nullptr, 1100, 880},   // no bounds
        {1100, 880, {1, 0, 0, 60, 60}, nullptr, nullptr, 1100, 880}, // nothing left after the margin
        {1100, 880, {1, 0, 0, 1920, 1040}, "0x600", nullptr, 1100, 880},
        {1100, 880, {1, 0, 0, 1280, 720}, "junk", nullptr, 820, 656}, // unparsed: the display's area
        {1100, 880, {1, 0, 0, 1000, 1000}, nullptr, nullptr, 936, 748},
        {-1, 880, {1, 0, 0, 1280, 720}, nullptr, "2", -1, 880}, // no size requested
    };
    for (const Case &c : cases) {
        const ZelSizeEnv env = {c.force_bounds, c.force_scale};
        int sw = 0, sh = 0;
        zel_window_size_choose(c.w, c.h, c.usable, &env, &sw, &sh);
        EXPECT_EQ(sw, c.sw) << c.usable.w << "x" << c.usable.h << " " << (c.force_bounds ? c.force_bounds : "") << " "
                            << (c.force_scale ? c.force_scale : "");
        EXPECT_EQ(sh, c.sh) << c.usable.w << "x" << c.usable.h;
    }
}

// The size is multiplied by the ratio, limited to the area less borders and a margin of 32 times
// the ratio, then centred. At ratio 2, 2200 x 1760 becomes 1856 x 1016 at 32, 32. An axis that had
// to shrink also asks for maximising: 880 becomes 720 - 32 = 688. Without bounds nothing is
// placed, and a size is given only when the ratio changes it.
TEST(WindowPlacement, CentredInsideTheBordersOrShrunkAndMaximised)
{
    struct Case {
        int w, h;
        float ratio;
        ZelBounds usable;
        // Borders move the centre as well as reduce the space. In the third case x = 100 + 2 +
        // (1920 - 4 - 1100) / 2 = 510, and y = 50 + 30 + (1080 - 32 - 880) / 2 = 164.
        ZelBorders borders;
        ZelPlacement expected;
    } cases[] = {
        {1100, 880, 1, {1, 0, 0, 1920, 1080}, {}, {1, 1, 410, 100, 1100, 880, 0}},
        {1100, 880, 1, {1, 0, 0, 1280, 720}, {}, {1, 1, 90, 16, 1100, 688, 1}},
        {1100, 880, 1, {1, 100, 50, 1920, 1080}, {30, 2, 2, 2}, {1, 1, 510, 164, 1100, 880, 0}},
        {1100, 880, 2, {1, 0, 0, 1920, 1080}, {}, {1, 1, 32, 32, 1856, 1016, 1}},
        {1100, 880, 1, {1, 0, 0, 20, 20}, {}, {1, 1, 0, 0, 1100, 880, 0}}, // nothing free: as asked
        {1100, 880, 1.5f, {0, 0, 0, 0, 0}, {}, {0, 1, 0, 0, 1650, 1320, 0}},
        {1100, 880, 1, {0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const ZelPlacement p = zel_window_place(c.w, c.h, c.ratio, c.usable, c.borders);
        EXPECT_EQ(p.placed, c.expected.placed);
        EXPECT_EQ(p.resized, c.expected.resized);
        EXPECT_EQ(p.x, c.expected.x) << c.usable.w << "x" << c.usable.h << " ratio " << c.ratio;
        EXPECT_EQ(p.y, c.expected.y) << c.usable.w << "x" << c.usable.h << " ratio " << c.ratio;
        EXPECT_EQ(p.w, c.expected.w) << c.usable.w << "x" << c.usable.h << " ratio " << c.ratio;
        EXPECT_EQ(p.h, c.expected.h) << c.usable.w << "x" << c.usable.h << " ratio " << c.ratio;
        EXPECT_EQ(p.maximize, c.expected.maximize);
    }
}

// Stands in for the X resource lookup, so the scale rules run without a display. The user pointer
// is the resource's text itself, and null plays a resource that is not set.
const char *fake_xft(void *user, char *buffer, size_t size)
{
    const char *value = (const char *)user;
    if (!value)
        return nullptr;
    snprintf(buffer, size, "%s", value);
    return buffer;
}

// On x11 a usable Xft.dpi is divided by 96 and wins even when it gives 1; otherwise GDK_SCALE is
// tried, then 1. Results are held between 1 and 4: 48 dpi would be 0.5 and becomes 1, 480 dpi
// would be 5 and becomes 4. Any other driver gives 1 whatever the two settings say.
TEST(DesktopScale, XftThenGdkScaleThenOne)
{
    struct Case {
        const char *driver, *xft, *gdk;
        float scale;
        const char *label;
    } cases[] = {
        {"x11", "144", nullptr, 1.5f, "Xft.dpi"}, {"x11", "48", nullptr, 1.0f, "Xft.dpi"},
        {"x11", "96", "2", 1.0f, "Xft.dpi"},      {"x11", "480", nullptr, 4.0f, "Xft.dpi"},
        {"x11", nullptr, "2", 2.0f, "GDK_SCALE"}, {"x11", "0", "3", 3.0f, "GDK_SCALE"},
        {"x11", "junk", "0", 1.0f, "default"}, // GDK_SCALE 0 counts as absent
        {"x11", nullptr, "9", 4.0f, "GDK_SCALE"}, {"x11", nullptr, nullptr, 1.0f, "default"},
        {"wayland", "144", "2", 1.0f, "wayland"}, {nullptr, "144", "2", 1.0f, "no video driver"},
    };
    for (const Case &c : cases) {
        const char *label = nullptr;
        // The cast drops const only because the lookup takes a plain void pointer; fake_xft just
        // reads the text.
        const float s = zel_desktop_scale_find(c.driver, fake_xft, (void *)c.xft, c.gdk, &label);
        EXPECT_FLOAT_EQ(s, c.scale) << (c.xft ? c.xft : "-") << " " << (c.gdk ? c.gdk : "-");
        EXPECT_STREQ(label, c.label);
    }
    char text[16];
    // A caller that does not want the label passes null for it. The two-decimal form must come out
    // as 1.50 for 144 dpi.
    snprintf(text, sizeof text, "%.2f", zel_desktop_scale_find("x11", fake_xft, (void *)"144", nullptr, nullptr));
    EXPECT_STREQ(text, "1.50");
}

// The inputs are window size, drawable size, desktop scale and forced scale, where 0 means not
// forced. The logical size is the drawable size divided by the UI scale, and the pixel ratio is
// window width over logical width. When the drawable is already twice the window, that factor of 2
// replaces the desktop scale of 1.5.
TEST(DesktopScale, LogicalSizeAndPixelRatio)
{
    struct Case {
        // In the last case the forced 3 gives 2200 / 3 = 733 and 1760 / 3 = 586 with fractions
        // dropped, so the ratio is 1100 / 733 and not exactly 1.5.
        ZelScaleInput in;
        int lw, lh;
        float ui, ratio;
    } cases[] = {
        {{1100, 880, 1100, 880, 1.0f, 0}, 1100, 880, 1.0f, 1.0f},
        {{1650, 1320, 1650, 1320, 1.5f, 0}, 1100, 880, 1.5f, 1.5f},
        {{1100, 880, 2200, 1760, 1.5f, 0}, 1100, 880, 2.0f, 1.0f}, // the window system scales
        {{1100, 880, 1100, 880, 1.0f, 2.0f}, 550, 440, 2.0f, 2.0f},
        {{1100, 880, 2200, 1760, 1.0f, 3.0f}, 733, 586, 3.0f, 1100.0f / 733.0f},
    };
    for (const Case &c : cases) {
        ZelPlatform p = {};
        zel_scale_apply(&p, &c.in);
        EXPECT_EQ(p.logical_width, c.lw);
        EXPECT_EQ(p.logical_height, c.lh);
        EXPECT_FLOAT_EQ(p.ui_scale, c.ui);
        EXPECT_FLOAT_EQ(p.pixel_ratio, c.ratio);
        EXPECT_EQ(p.drawable_width, c.in.drawable_w);
    }
}

// A path is absolute when it starts with a separator or with a letter, a colon and a separator;
// the base is then ignored. Otherwise the base goes in front, with a slash added if it lacks one.
// Backslashes are turned in both parts, and a null base or path counts as empty.
TEST(AssetPath, BackslashesTurnedAndRelativePathsPrefixed)
{
    struct Case {
        const char *base, *path, *expected;
    } cases[] = {
        {"/opt/sk2/", "D:\\fonts\\a.ttf", "D:/fonts/a.ttf"},
        {"/opt/sk2/", "fonts\\a.ttf", "/opt/sk2/fonts/a.ttf"},
        {"/opt/sk2", "fonts/a.ttf", "/opt/sk2/fonts/a.ttf"},
        {"/opt/sk2/", "/abs/x.png", "/abs/x.png"},
        {"/opt/sk2/", "\\abs\\x.png", "/abs/x.png"},
        {"C:\\sk2\\", "img/a.tga", "C:/sk2/img/a.tga"},
        {"/opt/sk2/", "", "/opt/sk2/"},
        {"/opt/sk2/", nullptr, "/opt/sk2/"},
        {"", "a.png", "a.png"},
        {nullptr, "a.png", "a.png"},
        {"/opt/", "D:x", "/opt/D:x"}, // a drive letter needs its separator
        {"/opt/", "1:/x", "/opt/1:/x"},
    };
    for (const Case &c : cases) {
        char out[256];
        const size_t n = zel_asset_path_in(c.base, c.path, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << (c.path ? c.path : "(null)");
        EXPECT_EQ(n, strlen(c.expected));
    }
    // As with snprintf, the return value is the full length, here 20, while the 8-byte buffer gets
    // 7 characters and the terminator. A caller detects truncation by comparing the result with
    // its buffer size.
    char small[8];
    EXPECT_EQ(zel_asset_path_in("/opt/sk2/", "fonts/a.ttf", small, sizeof small), strlen("/opt/sk2/fonts/a.ttf"));
    EXPECT_STREQ(small, "/opt/sk");
}

// Files that exist are matched by what they are and not by spelling, so a symlink or an extra "."
// in the path still counts as the same file. An empty or null second path matches nothing.
TEST(AssetPath, SameFileByIdentityOrByAssetPath)
{
    TempDir dir;
    const fs::path a = dir.path / "a.png", b = dir.path / "b.png", link = dir.path / "link.png";
    put(a, "a");
    put(b, "b");
    fs::create_symlink(a, link);
    EXPECT_TRUE(zel_same_file(a.c_str(), link.c_str()));
    EXPECT_TRUE(zel_same_file(a.c_str(), (dir.path / "." / "a.png").c_str()));
    EXPECT_FALSE(zel_same_file(a.c_str(), b.c_str()));
    EXPECT_FALSE(zel_same_file(a.c_str(), ""));
    EXPECT_FALSE(zel_same_file(a.c_str(), nullptr));
    // A missing file compares as text against its asset path.
    char resolved[4096];
    zel_asset_path("img\\missing.png", resolved, sizeof resolved);
    EXPECT_TRUE(zel_same_file(resolved, "img\\missing.png"));
    // Only the second path is resolved as an asset path. The first is compared as given, so it
    // must already be resolved; a relative one does not match.
    EXPECT_FALSE(zel_same_file("img/missing.png", "img\\missing.png"));
}

// With no restart requested in this process, the call returns 0 and leaves the caller's buffer
// alone. A null buffer or a size of 0 is refused in the same way.
TEST(RestartPath, EmptyUntilARestart)
{
    char buffer[16] = "keep";
    EXPECT_EQ(launcher_restart_path(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(launcher_restart_path(nullptr, 16), 0);
    EXPECT_EQ(launcher_restart_path(buffer, 0), 0);
}

// Ids match by their beginning and without regard to case, so Nes2 is NES and gbz is GB, but snes
// is not NES. Since gba and gbc also begin with gb, the longer names have to be tried before gb.
TEST(Theme, ChosenByTheConsoleId)
{
    struct Case {
        const char *id;
        int kind;
    } cases[] = {
        {"nes", LAUNCHER_THEME_NES},      {"NES", LAUNCHER_THEME_NES},       {"Nes2", LAUNCHER_THEME_NES},
        {"n64", LAUNCHER_THEME_N64},      {"N64", LAUNCHER_THEME_N64},       {"nx", LAUNCHER_THEME_DEFAULT},
        {"n", LAUNCHER_THEME_DEFAULT},    {"nds", LAUNCHER_THEME_NDS},       {"nd", LAUNCHER_THEME_DEFAULT},
        {"gb", LAUNCHER_THEME_GB},        {"gbz", LAUNCHER_THEME_GB},        {"gba", LAUNCHER_THEME_GBA},
        {"GBC", LAUNCHER_THEME_GBC},      {"g", LAUNCHER_THEME_DEFAULT},     {"genesis", LAUNCHER_THEME_GENESIS},
        {"ps1", LAUNCHER_THEME_PSX},      {"psx", LAUNCHER_THEME_PSX},       {"p", LAUNCHER_THEME_DEFAULT},
        {"snes", LAUNCHER_THEME_DEFAULT}, {"vb", LAUNCHER_THEME_DEFAULT},    {"smsgg", LAUNCHER_THEME_DEFAULT},
        {"", LAUNCHER_THEME_DEFAULT},     {nullptr, LAUNCHER_THEME_DEFAULT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(launcher_theme_choose(c.id), c.kind) << (c.id ? c.id : "(none)");
}

// The colour tables, metrics and scanline switch of every theme against a
// golden text (three decimals, as the values are given).
TEST(Theme, TablesMatchTheGolden)
{
    // Indexed by theme kind, so the order must follow the LAUNCHER_THEME_ values. A new kind needs
    // its name here and a new section in the golden text.
    static const char *const names[LAUNCHER_THEME_KINDS] = {"default", "nes",     "psx", "gba", "gbc",
                                                            "gb",      "genesis", "n64", "nds"};
    std::string text;
    char line[160];
    for (int k = 0; k < LAUNCHER_THEME_KINDS; k++) {
        LauncherTheme t;
        // Filling the struct with 0xFF first makes a field that launcher_theme_fill forgets show
        // up in the text, instead of passing by chance as a zero.
        memset(&t, 0xFF, sizeof t);
        launcher_theme_fill(k, &t);
        snprintf(line, sizeof line, "[%s] scanlines=%d\n", names[k], t.scanlines);
        text += line;
        for (int c = 0; c < LAUNCHER_THEME_COLORS; c++) {
            snprintf(line, sizeof line, "colour %2d: %.3f %.3f %.3f %.3f\n", c, t.colors[c][0], t.colors[c][1],
                     t.colors[c][2], t.colors[c][3]);
            text += line;
        }
        text += "metrics:";
        for (float m : t.metrics) {
            snprintf(line, sizeof line, " %g", m);
            text += line;
        }
        text += "\n";
    }
    const fs::path golden = fs::path(CYC_TESTS_DIR) / "launcher_shell" / "golden" / "themes.txt";
    // Setting this variable rewrites the golden from the current tables before the comparison, so
    // that run passes by itself; the change has to be judged from the difference in themes.txt.
    if (getenv("LAUNCHER_SHELL_WRITE_GOLDEN"))
        put(golden, text);
    EXPECT_EQ(text, slurp(golden));
    // An unknown kind is the default theme.
    LauncherTheme a, b;
    // memcmp compares each byte of the two structs, so the fallback for kind 99 has to be exact
    // and not merely equal after rounding to three decimals.
    launcher_theme_fill(99, &a);
    launcher_theme_fill(LAUNCHER_THEME_DEFAULT, &b);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

// ---------------------------------------------------------------------------
// Images

void write_file(void *context, void *data, int size)
{
    auto *out = (std::string *)context;
    out->append((const char *)data, (size_t)size);
}

// Encodes tightly packed rows: the stride is w * comp, and pixels must hold at least w * h * comp
// bytes.
std::string png_of(int w, int h, int comp, const std::vector<uint8_t> &pixels)
{
    std::string out;
    stbi_write_png_to_func(write_file, &out, w, h, comp, pixels.data(), w * comp);
    return out;
}

// The key colour is the first pixel's. A pixel becomes transparent when none of its three colour
// channels differs from the key by more than the tolerance; its own alpha plays no part. At 24 the
// pixel 76, 124, 90 goes and 125, 100, 100 stays. Tolerance 0 takes exact matches only, and -1
// turns the key off.
TEST(ColorKey, ToleranceAgainstTheFirstPixel)
{
    // Key 100,100,100; each pixel's largest channel difference decides.
    std::vector<uint8_t> px = {100, 100, 100, 255, // the key itself
                               124, 100, 110, 255, // 24 / 0 / 10: keyed
                               125, 100, 100, 255, // 25 in one channel: kept
                               100, 75,  100, 255, // -25: kept
                               76,  124, 90,  200, // -24 / 24 / -10: keyed
                               100, 100, 100, 0};  // already transparent stays so
    struct Case {
        int tolerance;
        std::vector<uint8_t> alpha;
    } cases[] = {
        {24, {0, 0, 255, 255, 0, 0}},
        {0, {0, 255, 255, 255, 200, 0}},
        {-1, {255, 255, 255, 255, 200, 0}},
        {255, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // zel_color_key works in place, so each case gets its own copy, and px stays as the
        // reference for the check that colours are unchanged.
        std::vector<uint8_t> p = px;
        // The count is in pixels and not bytes: 24 bytes / 4 = 6.
        zel_color_key(p.data(), p.size() / 4, c.tolerance);
        for (size_t i = 0; i < c.alpha.size(); i++) {
            EXPECT_EQ(p[i * 4 + 3], c.alpha[i]) << "tolerance " << c.tolerance << " pixel " << i;
            EXPECT_EQ(memcmp(&p[i * 4], &px[i * 4], 3), 0); // colours never change
        }
    }
}

// Each picture is encoded here, so the expected pixels are known exactly. PNG, TGA and JPEG load
// as four channels. BMP and GIF are refused although well formed, as are an empty, a cut and a
// missing file.
TEST(Images, FormatsAndKeyThroughTheDecoder)
{
    TempDir dir;
    // A 2x1 RGB picture: a magenta key pixel and one 24 away in red.
    const std::vector<uint8_t> rgb = {255, 0, 255, 231, 0, 255};
    put(dir.path / "a.png", png_of(2, 1, 3, rgb));
    std::string tga, jpg, bmp;
    stbi_write_tga_to_func(write_file, &tga, 2, 1, 3, rgb.data());
    put(dir.path / "a.tga", tga);
    // JPEG is lossy, so this picture is a plain 8 x 8 grey whose size alone is checked; its alpha
    // list in the table is empty.
    const std::vector<uint8_t> grey8 = std::vector<uint8_t>(64, 128);
    stbi_write_jpg_to_func(write_file, &jpg, 8, 8, 1, grey8.data(), 90);
    put(dir.path / "a.jpg", jpg);
    stbi_write_bmp_to_func(write_file, &bmp, 2, 1, 3, rgb.data());
    put(dir.path / "a.bmp", bmp);
    // A 1x1 GIF89a.
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                              "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
    // The length is given explicitly because the data holds zero bytes, at which a plain C string
    // would end. The - 1 drops the terminator the compiler adds to the literal.
    put(dir.path / "a.gif", std::string(gif, sizeof gif - 1));
    put(dir.path / "grey.png", png_of(2, 2, 1, {0, 85, 170, 255}));
    put(dir.path / "empty.png", "");
    // The PNG signature and header chunk take 33 bytes, so 40 bytes still announce a 2 x 1 picture
    // but hold no pixel data. The failure must come from decoding and not from an unknown format.
    put(dir.path / "cut.png", png_of(2, 1, 3, rgb).substr(0, 40));

    struct Case {
        const char *name;
        // The second pixel's red is 231 against the key's 255, a difference of 24: tolerance 24
        // removes both pixels and 23 only the first.
        int tolerance;
        int w, h;           // 0: refused
        std::vector<int> a; // alpha of each pixel
    } cases[] = {
        {"a.png", -1, 2, 1, {255, 255}},
        {"a.png", 24, 2, 1, {0, 0}},
        {"a.png", 23, 2, 1, {0, 255}},
        {"a.png", 0, 2, 1, {0, 255}},
        {"a.tga", 24, 2, 1, {0, 0}},
        {"a.jpg", -1, 8, 8, {}},
        {"grey.png", -1, 2, 2, {255, 255, 255, 255}},
        {"a.bmp", -1, 0, 0, {}},
        {"a.gif", -1, 0, 0, {}},
        {"empty.png", -1, 0, 0, {}},
        {"cut.png", -1, 0, 0, {}},
        {"missing.png", -1, 0, 0, {}},
    };
    for (const Case &c : cases) {
        // No picture has a size of -7, so finding it again after a refusal shows that the decoder
        // wrote no size.
        int w = -7, h = -7;
        uint8_t *px = zel_texture_decode((dir.path / c.name).c_str(), c.tolerance, 4096, &w, &h);
        if (c.w == 0) {
            EXPECT_EQ(px, nullptr) << c.name;
            EXPECT_EQ(w, -7);
            continue;
        }
        ASSERT_NE(px, nullptr) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        for (size_t i = 0; i < c.a.size(); i++)
            EXPECT_EQ(px[i * 4 + 3], c.a[i]) << c.name << " pixel " << i;
        if (strcmp(c.name, "grey.png") == 0)
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(px[i * 4], px[i * 4 + 1]);
                EXPECT_EQ(px[i * 4], px[i * 4 + 2]);
                // A one-channel picture must be spread over red, green and blue: pixel i was
                // stored as i * 85, giving 0, 85, 170 and 255 in all three.
                EXPECT_EQ(px[i * 4], (uint8_t)(i * 85));
            }
        zel_image_free(px);
    }

    // The block loader: no size policy, out values untouched on failure.
    int w = 5, h = 6;
    EXPECT_EQ(zel_image_load_rgba("", &w, &h), nullptr);
    EXPECT_EQ(zel_image_load_rgba(nullptr, &w, &h), nullptr);
    EXPECT_EQ(zel_image_load_rgba((dir.path / "a.bmp").c_str(), &w, &h), nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    uint8_t *px = zel_image_load_rgba((dir.path / "a.tga").c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(px[3], 255);
    zel_image_free(px);
    // Freeing null does nothing, so callers can free the result of a refused load without testing
    // it.
    zel_image_free(nullptr);
}

// Two limits apply independently: at most 16,777,216 pixels and no side above max_side. 4097 x
// 4096 is 16,781,312 pixels and fails although 8192 would allow its sides, while 4097 x 1 fails on
// its width alone. A max_side of 0 refuses everything.
TEST(Images, SizePolicyBeforeDecoding)
{
    TempDir dir;
    struct Case {
        int w, h, max_side;
        bool loads;
    } cases[] = {
        {4096, 4096, 4096, true}, // exactly 16,777,216 pixels
        {4097, 4096, 8192, false},
        {4097, 1, 4096, false}, // wider than the GL limit, few pixels
        {4, 4, 0, false},       // a GL query that left 0
    };
    for (const Case &c : cases) {
        // Run-length TGA of one grey: small on disk whatever its size.
        const std::vector<uint8_t> grey((size_t)c.w * c.h, 77);
        std::string tga;
        stbi_write_tga_to_func(write_file, &tga, c.w, c.h, 1, grey.data());
        const fs::path p = dir.path / "big.tga";
        put(p, tga);
        int w = 0, h = 0;
        uint8_t *px = zel_texture_decode(p.c_str(), -1, c.max_side, &w, &h);
        EXPECT_EQ(px != nullptr, c.loads) << c.w << "x" << c.h << " limit " << c.max_side;
        if (px) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            // The last byte of the buffer is the last pixel's alpha. Reading it shows that the
            // full 4 * w * h bytes are there and that a grey picture comes out opaque.
            EXPECT_EQ(px[(size_t)4 * c.w * c.h - 1], 255);
        }
        zel_image_free(px);
    }
}

// Pictures (covers, pads, the icon, the flag sheet) and the netplay launch
// record refuse a FIFO, a device and a folder at once and name the path.
TEST(SpecialFiles, PicturesAndTheLaunchRecordAreRefusedAtOnceWithTheirPath)
{
    SpecialFolder dir;
    const std::string path = dir / "special";
    // Brings readers with different signatures to one form: a call that gives 1 when the file was
    // refused, and the text it must print before the reason.
    struct Reader {
        const char *what;
        // The lambdas capture path by reference. The path stays the same for the whole test while
        // the kind of file found there changes, so one table serves each kind.
        std::function<int()> read; // 1 when refused
        std::string said;          // stderr before the reason
    } readers[] = {
        {"texture decode",
         [&] {
             int w = 0, h = 0;
             return zel_texture_decode(path.c_str(), -1, 4096, &w, &h) == nullptr;
         },
         "[launcher] cannot read picture " + path + ": "},
        {"RGBA block",
         [&] {
             int w = 0, h = 0;
             return zel_image_load_rgba(path.c_str(), &w, &h) == nullptr;
         },
         "[launcher] cannot read picture " + path + ": "},
        {"flag sheet", [&] { return flag_atlas_load(path.c_str()) == 0; },
         "[launcher] cannot read picture " + path + ": "},
        {"launch record",
         [&] {
             // The provider's callbacks are stubs that return 0; the case is about the record
             // being unreadable. LAUNCHER_RUN_CLOSED is the outcome that counts as refused.
             LauncherNetplayProvider table = {};
             table.parse_launch = [](void *, const char *, char *, int) { return 0; };
             table.take_launch = [](void *, LauncherNetplayLaunch *) { return 0; };
             LauncherHostConfig host = {};
             host.netplay_provider = &table;
             char out[64] = "";
             return launcher_netplay_handoff(path.c_str(), nullptr, &host, "g.nes", out, sizeof out) ==
                    LAUNCHER_RUN_CLOSED;
         },
         "netplay handoff: cannot read the launch record " + path + ": "},
    };
    for (SpecialKind kind : kSpecialKinds) {
        ASSERT_TRUE(make_special(kind, path));
        for (const Reader &r : readers) {
            SCOPED_TRACE(std::string(r.what) + ", " + special_name(kind));
            const Bounded b = run_bounded(r.read, 2);
            EXPECT_TRUE(b.ended);
            EXPECT_EQ(1, b.result);
            EXPECT_EQ(r.said + special_reason(kind) + "\n", b.err);
            // Reading must not replace or remove what stands at the path. The next reader in the
            // table also relies on finding the same special file there.
            EXPECT_TRUE(still_special(kind, path));
        }
    }
}

} // namespace
