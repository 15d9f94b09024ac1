// ini_set_value on real files: a table of edits with the exact text they
// leave, then the refusals (unreadable files, line breaks in outside text)
// and writes failing at each step of the atomic writer.
#include "file_io.h"
#include "launcher_bindings.h"
#include "test_support.h"
#include "../runner/special_files.h"

#include <sys/stat.h>

namespace
{

struct SetCase {
    const char *name;
    const char *before; // null: no file
    const char *section, *key, *value;
    const char *after;
};

const SetCase set_cases[] = {
    {"missing file", nullptr, "zapper", "mouse", "true", "[zapper]\nmouse = true\n"},
    {"empty file", "", "zapper", "mouse", "true", "[zapper]\nmouse = true\n"},
    {"no final line feed", "[a]\nx = 1", "b", "k", "v", "[a]\nx = 1\n\n[b]\nk = v\n"},
    {"ends in an empty line", "[a]\nx = 1\n\n", "b", "k", "v", "[a]\nx = 1\n\n[b]\nk = v\n"},
    {"header in another case", "[Zapper]\nmouse = false\n", "zapper", "mouse", "true", "[Zapper]\nmouse = true\n"},
    {"longer header name", "[zapper2]\nmouse = false\n", "zapper", "mouse", "true",
     "[zapper2]\nmouse = false\n\n[zapper]\nmouse = true\n"},
    {"commented key alone", "[zapper]\n# mouse = false\ncrosshair = true\n", "zapper", "mouse", "true",
     "[zapper]\nmouse = true\ncrosshair = true\n"},
    {"commented and active", "[zapper]\n  #mouse = false\nMOUSE\t= false ; old\n", "zapper", "mouse", "true",
     "[zapper]\n  #mouse = false\nmouse = true\n"},
    {"longer key", "[zapper]\nmousex = 1\n", "zapper", "mouse", "true", "[zapper]\nmousex = 1\nmouse = true\n"},
    {"same key elsewhere", "[other]\nmouse = 1\n[zapper]\ncrosshair = 1\n", "zapper", "mouse", "true",
     "[other]\nmouse = 1\n[zapper]\ncrosshair = 1\nmouse = true\n"},
    {"trailing blank lines", "[zapper]\ncrosshair = 1\n\n \t\n[camera]\n", "zapper", "mouse", "true",
     "[zapper]\ncrosshair = 1\nmouse = true\n\n \t\n[camera]\n"},
    {"only blank lines", "[zapper]\n\n\n[camera]\n", "zapper", "mouse", "true",
     "[zapper]\nmouse = true\n\n\n[camera]\n"},
    {"empty section", "[zapper]\n[camera]\nx = 1\n", "zapper", "mouse", "true",
     "[zapper]\nmouse = true\n[camera]\nx = 1\n"},
    {"CRLF lines", "; top\r\n[zapper]\r\nmouse = false\r\nx = 1\r\n", "zapper", "mouse", "true",
     "; top\n[zapper]\nmouse = true\nx = 1\n"},
    {"second header of the name", "[zapper]\nx = 1\n[zapper]\nmouse = false\n", "zapper", "mouse", "true",
     "[zapper]\nx = 1\nmouse = true\n[zapper]\nmouse = false\n"},
    {"null value", "[a]\nk = 1\n", "a", "k", nullptr, "[a]\nk = \n"},
};

class IniSetValue : public TempDir
{
};

TEST_F(IniSetValue, EditsTable)
{
    for (const SetCase &c : set_cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path("edit.ini");
        fs::remove(p);
        if (c.before)
            write_text(p, c.before);
        EXPECT_EQ(ini_set_value(p.c_str(), c.section, c.key, c.value), 1);
        EXPECT_EQ(read_text(p), c.after);
    }
}

TEST_F(IniSetValue, RefusesLineBreaksAndSeparatorsInOutsideText)
{
    struct Refused {
        const char *section, *key, *value;
    } cases[] = {
        {"zapper", "mouse", "true\n[evil]"},
        {"zapper", "mouse", "a\rb"},
        {"zap\nper", "mouse", "1"},
        {"zapper", "mo\nuse", "1"},
        {"zapper", "mouse=x", "1"},
        {"zapper", "[mouse", "1"},
        {"zapper", "mouse]", "1"},
        {"zap]per", "mouse", "1"},
        {"zapper", "", "1"},
        {"", "mouse", "1"},
    };
    const std::string p = path("keep.ini");
    const std::string before = "[zapper]\nmouse = false\n";
    write_text(p, before);
    for (const Refused &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini_set_value(p.c_str(), c.section, c.key, c.value), 0);
        EXPECT_EQ(read_text(p), before);
    }
    EXPECT_EQ(ini_set_value(nullptr, "a", "b", "c"), 0);
}

TEST_F(IniSetValue, UnreadableExistingFileIsLeftAlone)
{
    const std::string folder = path("folder.ini");
    fs::create_directory(folder);
    EXPECT_EQ(ini_set_value(folder.c_str(), "zapper", "mouse", "true"), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));

    if (geteuid() == 0)
        return; // root reads a mode-000 file
    const std::string locked = path("locked.ini");
    write_text(locked, "[other]\nkey = 1\n");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(ini_set_value(locked.c_str(), "zapper", "mouse", "true"), 0);
    chmod(locked.c_str(), 0600);
    EXPECT_EQ(read_text(locked), "[other]\nkey = 1\n");
}

TEST_F(IniSetValue, FailedWriteKeepsTheOldFile)
{
    const std::string p = path("host.ini");
    const std::string before = "[Graphics]\nVSync = 1\n[Sound]\nVolume = 80\n";
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        write_text(p, before);
        cyc_file_atomic_fail_step = step;
        const int r = ini_set_value(p.c_str(), "Sound", "Volume", "20");
        cyc_file_atomic_fail_step = 0;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(read_text(p), before);
    }
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename(), "host.ini"); // no temporary left
}

TEST(IniHelpers, PathJoinAndLabels)
{
    char out[64];
    config_path_join("/home/u/game/keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "/home/u/game/input.ini");
    config_path_join("keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
    config_path_join(nullptr, "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
    config_path_join("/a/b", "", out, sizeof out);
    EXPECT_STREQ(out, "");
    config_path_join("/abcdef/x", "name", out, 6);
    EXPECT_STREQ(out, "/abcd");

    binds_controller_display_name("0300b5a0de2800000c0d000000000000", out);
    EXPECT_STREQ(out, "Controller \xE2\x80\xA6"
                      "00000000");
    binds_controller_display_name("abc", out);
    EXPECT_STREQ(out, "Controller abc");
    binds_controller_display_name(nullptr, out);
    EXPECT_STREQ(out, "Controller");

    EXPECT_STREQ(binds_key_label(0), "(unbound)");
    EXPECT_STREQ(binds_key_label(515), "Mouse3");
    EXPECT_STREQ(binds_key_label(40), "Return");
    EXPECT_STREQ(binds_key_label(400), "(unbound)");

    char label[LAUNCHER_LABEL_MAX];
    binds_pad_source_label(1, 0, 0, label);
    EXPECT_STREQ(label, "a");
    binds_pad_source_label(2, 1, 1, label);
    EXPECT_STREQ(label, "lefty-");
    binds_pad_source_label(2, 99, 0, label);
    EXPECT_STREQ(label, "axis+");
    binds_pad_source_label(0, 3, 0, label);
    EXPECT_STREQ(label, "(unbound)");
}

} // namespace

TEST(IniHelpers, SpecialFilesAreRefusedAtOnceWithTheirPathAndKept)
{
    SpecialFolder dir;
    const std::string path = dir / "keybinds.ini";
    for (SpecialKind kind : kSpecialKinds) {
        SCOPED_TRACE(special_name(kind));
        ASSERT_TRUE(make_special(kind, path));
        const Bounded b = run_bounded([&] {
            return nes_keybinds_load(path.c_str()) + 2 * ini_set_value(path.c_str(), "zapper", "mouse", "true");
        });
        EXPECT_TRUE(b.ended);
        EXPECT_EQ(0, b.result);
        EXPECT_EQ("[launcher] cannot read " + path + ": " + special_reason(kind) + "; it is left unchanged\n", b.err);
        EXPECT_TRUE(still_special(kind, path));
    }
}
