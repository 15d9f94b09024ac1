// The desktop dialogs against stub zenity and kdialog scripts on a private
// PATH: each stub records its arguments and environment, prints what its
// .out file holds (and .err on stderr) and exits with its .exit code (or
// kills itself for "signal").
#include "file_picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The stub sets its own PATH because the one it inherits holds only the test's bin folder, without
// dirname, cat or env. Its files sit beside the script and carry its name, so two stubs do not
// mix. The .args file is rewritten on a run, while runs is appended to and so keeps the order in
// which programs started. For "signal" it kills its own shell, so the parent sees a death by
// signal and not an exit code.
const char STUB[] = "#!/bin/sh\n"
                    "PATH=/usr/bin:/bin\n"
                    "d=$(dirname \"$0\"); n=$(basename \"$0\")\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/$n.args\"\n"
                    "env > \"$d/$n.env\"\n"
                    "echo \"$n\" >> \"$d/runs\"\n"
                    "[ -f \"$d/$n.out\" ] && cat \"$d/$n.out\"\n"
                    "[ -f \"$d/$n.err\" ] && cat \"$d/$n.err\" >&2\n"
                    "code=$(cat \"$d/$n.exit\" 2>/dev/null || echo 0)\n"
                    "[ \"$code\" = signal ] && kill -9 $$\n"
                    "exit $code\n";

// A file that does not exist reads as an empty string, so a stub that did not run looks like one
// that recorded nothing. Tests that must tell the two apart check that the file exists.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A newline at the end adds no empty last element, and empty text gives an empty list. An argument
// that itself held a newline would come out as two.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Gives a test its own folder, a PATH with nothing else on it and an environment without the
// variables that steer the dialogs. All of that belongs to the process, so it is put back
// afterwards.
class Dialogs : public testing::Test
{
protected:
    fs::path dir, bin;
    std::string saved_path, saved_cwd;
    std::vector<std::pair<std::string, std::string>> saved;

    void SetUp() override
    {
        char pattern[] = "/tmp/launcher_dialogs_XXXXXX";
        dir = mkdtemp(pattern);
        bin = dir / "bin";
        fs::create_directory(bin);
        for (const char *v : {"PATH", "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "VANTRY_HOST_LD_LIBRARY_PATH",
                              "VANTRY_UI_PICKER_SELFTEST", "VANTRY_UI_BUILTIN_FILE_PICKER"}) {
            // The value is copied before unsetenv, as the pointer from getenv need not outlive the
            // change. The \x01 stands for a variable that was not set, which keeps it apart from
            // one set to an empty string.
            const char *value = getenv(v);
            saved.push_back({v, value ? value : std::string("\x01")});
            unsetenv(v);
        }
        // Only the stubs can be found from here on, so a real zenity or kdialog on the machine
        // cannot open a window during the tests.
        setenv("PATH", bin.c_str(), 1);
        char cwd[4096];
        saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    void TearDown() override
    {
        for (const auto &[k, v] : saved)
            if (v == "\x01")
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        // Comes before the removal, because some tests move into the folder and the process would
        // otherwise be left in a deleted one.
        if (chdir(saved_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << saved_cwd;
        fs::remove_all(dir);
    }
    // Puts an executable stub in bin, or in another folder for the test that must not run it. The
    // temporary stream closes at the end of its statement, so the script is complete before it can
    // be started.
    void stub(const std::string &name, const fs::path &where = {})
    {
        const fs::path p = (where.empty() ? bin : where) / name;
        std::ofstream(p) << STUB;
        fs::permissions(p, fs::perms::owner_all);
    }
    // Writes all three files on each call, so no output, code or error text is left over from an
    // earlier answer.
    void answer(const std::string &name, const std::string &out, const std::string &code = "0",
                const std::string &err = "")
    {
        std::ofstream(bin / (name + ".out")) << out;
        std::ofstream(bin / (name + ".exit")) << code;
        std::ofstream(bin / (name + ".err")) << err;
    }
    std::vector<std::string> args(const std::string &name)
    {
        return lines(slurp(bin / (name + ".args")));
    }
    std::vector<std::string> runs()
    {
        return lines(slurp(bin / "runs"));
    }
};

using Args = std::vector<std::string>;

// Checks the exact argument list of each kind of dialog. The stubs answer with a path so that the
// calls succeed, and the .args file then holds the list of the latest run.
TEST_F(Dialogs, ArgumentLists)
{
    stub("zenity");
    stub("kdialog");
    answer("zenity", "/x\n");
    answer("kdialog", "/x\n");
    const char *const disc[] = {"*.cue", "*.bin"};
    char out[4096];
    ASSERT_EQ(zel_picker_zenity_open("Pick", disc, 2, "Disc image", out, sizeof out), 1);
    // zenity takes the name and the patterns joined in one filter argument, with the name first.
    // kdialog below gets them the other way round.
    EXPECT_EQ(args("zenity"), (Args{"--file-selection", "--title=Pick", "--file-filter=Disc image | *.cue *.bin"}));
    ASSERT_EQ(zel_picker_kdialog_open("Pick", disc, 2, "Disc image", out, sizeof out), 1);
    EXPECT_EQ(args("kdialog"), (Args{"--getopenfilename", ".", "*.cue *.bin | Disc image", "--title", "Pick"}));

    // Without patterns zenity gets two filters, a bare * and a named one for all files, while
    // kdialog gets just the *.
    ASSERT_EQ(zel_picker_zenity_open("Pick", nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("zenity"),
              (Args{"--file-selection", "--title=Pick", "--file-filter=*", "--file-filter=All files | *"}));
    ASSERT_EQ(zel_picker_kdialog_open("Pick", nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("kdialog"), (Args{"--getopenfilename", ".", "*", "--title", "Pick"}));

    // The count of 1 hides the second pattern. With no description the filter is the bare pattern,
    // with no bar.
    ASSERT_EQ(zel_picker_zenity_save("Save", disc, 1, nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("zenity"),
              (Args{"--file-selection", "--save", "--confirm-overwrite", "--title=Save", "--file-filter=*.cue"}));
    ASSERT_EQ(zel_picker_kdialog_save("Save", disc, 1, nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("kdialog"), (Args{"--getsavefilename", ".", "*.cue", "--title", "Save"}));

    ASSERT_EQ(zel_picker_zenity_folder("Dir", "/music", out, sizeof out), 1);
    // The slash at the end makes zenity open inside the folder instead of selecting it in its
    // parent. With no start folder the same rule gives "./".
    EXPECT_EQ(args("zenity"), (Args{"--file-selection", "--directory", "--title=Dir", "--filename=/music/"}));
    ASSERT_EQ(zel_picker_zenity_folder("Dir", nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("zenity").back(), "--filename=./");
    // kdialog takes the start folder as an absolute path.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // A relative name that looks like an option. Joined to the working folder it begins with "/",
    // so kdialog cannot read it as a switch.
    ASSERT_EQ(zel_picker_kdialog_folder("Dir", "-rf", out, sizeof out), 1);
    EXPECT_EQ(args("kdialog"), (Args{"--getexistingdirectory", dir.string() + "/-rf", "--title", "Dir"}));
    ASSERT_EQ(zel_picker_kdialog_folder("Dir", nullptr, out, sizeof out), 1);
    EXPECT_EQ(args("kdialog")[1], dir.string());

    // A filter text that begins with '-' is never handed to kdialog.
    fs::remove(bin / "kdialog.args");
    const char *const dash[] = {"--help"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_picker_kdialog_open("Pick", dash, 1, nullptr, out, sizeof out), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(bin / "kdialog.args"));
}

// The session and current desktop variables choose which program is tried first. Names match in
// any letter case, KDE, Plasma and LXQt lead to kdialog, and an empty value falls to zenity.
TEST_F(Dialogs, ToolOrderByDesktop)
{
    stub("zenity");
    stub("kdialog");
    answer("zenity", "/z.nes\n");
    answer("kdialog", "/k.nes\n");
    struct Case {
        const char *variable, *value;
        const char *first;
    } cases[] = {
        {"XDG_SESSION_DESKTOP", "KDE", "kdialog"},    {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME", "zenity"},
        {"XDG_CURRENT_DESKTOP", "PlAsMa", "kdialog"}, {"XDG_CURRENT_DESKTOP", "LXQt", "kdialog"},
        {"XDG_SESSION_DESKTOP", "", "zenity"},
    };
    for (const Case &c : cases) {
        // Both are cleared so that the one variable set below decides alone and nothing carries
        // over from the previous row.
        unsetenv("XDG_SESSION_DESKTOP");
        unsetenv("XDG_CURRENT_DESKTOP");
        setenv(c.variable, c.value, 1);
        fs::remove(bin / "runs");
        char out[4096];
        EXPECT_EQ(zel_native_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1) << c.value;
        // One entry in the list also shows that the second program is not started once the first
        // has given a path.
        EXPECT_EQ(runs(), (Args{c.first})) << c.value;
    }

    // kdialog failing (exit 2) on KDE: one line, then zenity.
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("XDG_SESSION_DESKTOP", "KDE", 1);
    // The exit code 2 is a failure and not a cancel, so the other program gets its turn. A cancel
    // would have ended the request.
    answer("kdialog", "", "2");
    fs::remove(bin / "runs");
    char out[4096];
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_native_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[launcher] file picker: kdialog exited 2; falling back to the built-in browser\n");
    EXPECT_EQ(runs(), (Args{"kdialog", "zenity"}));
    // The path comes from the second program, with its newline removed.
    EXPECT_STREQ(out, "/z.nes");
    // Without either program: -1, nothing run.
    fs::remove(bin / "zenity");
    fs::remove(bin / "kdialog");
    EXPECT_EQ(zel_native_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_EQ(zel_picker_native_available(), 0);
}

// The exit code decides before the output is looked at: 0 needs a path, 1 is a cancel and anything
// else is a failure. That is why the "/x" printed with exit 2 is dropped, and why the noise
// printed with a cancel gives no line. From a good answer the first line is taken without its line
// ending, and spaces within it stay.
TEST_F(Dialogs, ExitCodesAndTheirLines)
{
    stub("zenity");
    const std::string tail = "; falling back to the built-in browser";
    struct Case {
        const char *name;
        std::string out, code, err;
        int result;
        std::string path, line;
    } cases[] = {
        {"path", "/roms/a b.nes\nmore\n", "0", "", 1, "/roms/a b.nes", ""},
        {"carriage return", "/roms/c.nes\r\n", "0", "", 1, "/roms/c.nes", ""},
        {"cancel", "", "1", "noise", 0, "", ""},
        {"exit 2", "/x", "2", "Gtk-WARNING: no display \n", -1, "",
         "[launcher] file picker: zenity exited 2" + tail + " \xE2\x80\x94 Gtk-WARNING: no display\n"},
        {"signal", "", "signal", "", -1, "", "[launcher] file picker: zenity was killed by signal 9" + tail + "\n"},
        {"empty output", "\n", "0", "", -1, "",
         "[launcher] file picker: zenity exited 0 without printing a path" + tail + "\n"},
    };
    for (const Case &c : cases) {
        answer("zenity", c.out, c.code, c.err);
        // Starts with old text so that the cancel and failure rows prove the buffer is emptied,
        // and a caller cannot take a stale path for an answer.
        char out[4096] = "previous";
        testing::internal::CaptureStderr();
        EXPECT_EQ(zel_picker_zenity_open("t", nullptr, 0, nullptr, out, sizeof out), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_EQ(std::string(out), c.path) << c.name;
    }
}

TEST_F(Dialogs, LongPathsComeBackWholeOrNotAtAll)
{
    stub("zenity");
    // One slash and 599 letters make 600 characters, which fit in 4,096 bytes but not in the 512
    // used below.
    const std::string p600 = "/" + std::string(599, 'a');
    answer("zenity", p600 + "\n");
    char out[4096];
    EXPECT_EQ(zel_picker_zenity_open("t", nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), p600);
    // Longer than the caller's buffer: refused, never cut.
    char small[512];
    // The capture spans both refused calls, so the two lines counted at the end are one for each.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_picker_zenity_open("t", nullptr, 0, nullptr, small, sizeof small), -1);
    EXPECT_EQ(small[0], '\0');
    // Longer than any path.
    answer("zenity", "/" + std::string(4999, 'b') + "\n");
    // 5,000 characters do not fit even the larger buffer. A cut path could name another file that
    // exists, so the result is empty.
    EXPECT_EQ(zel_picker_zenity_open("t", nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_EQ(out[0], '\0');
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err).size(), 2u) << err;
}

// First calls the filter directly with a made-up environment, then looks at what a started stub
// really receives.
TEST_F(Dialogs, EnvironmentScrubbed)
{
    static const char *const prefixes[28] = {
        "LD_LIBRARY_PATH",
        "LD_PRELOAD",
        "LD_AUDIT",
        "GTK_PATH",
        "GTK_EXE_PREFIX",
        "GTK_DATA_PREFIX",
        "GTK_IM_MODULE_FILE",
        "GDK_PIXBUF_MODULE_FILE",
        "GDK_PIXBUF_MODULEDIR",
        "GIO_MODULE_DIR",
        "GSETTINGS_SCHEMA_DIR",
        "GST_PLUGIN_SYSTEM_PATH",
        "GST_PLUGIN_SYSTEM_PATH_1_0",
        "GST_PLUGIN_PATH",
        "QT_PLUGIN_PATH",
        "QML2_IMPORT_PATH",
        "QML_IMPORT_PATH",
        "FONTCONFIG_FILE",
        "FONTCONFIG_PATH",
        "PYTHONHOME",
        "PYTHONPATH",
        "PERLLIB",
        "PERL5LIB",
        "APPDIR",
        "APPIMAGE",
        "ARGV0",
        "OWD",
        "VANTRY_HOST_LD_LIBRARY_PATH",
    };
    // Near misses that must survive: one has a listed name plus a letter, the other a letter
    // before a listed name. They fail a filter that compares without the "=" or searches within
    // the text.
    std::vector<std::string> texts = {"HOME=/home/u", "PATH=/usr/bin", "LD_LIBRARY_PATHX=kept?", "XGTK_PATH=kept"};
    for (const char *p : prefixes)
        texts.push_back(std::string(p) + "=/bundle");
    // Pointers are taken only once texts is complete, because growing that vector can move its
    // strings and leave earlier pointers dangling. The null at the end marks the end of the list,
    // as in environ.
    std::vector<char *> env;
    for (std::string &t : texts)
        env.push_back(t.data());
    env.push_back(nullptr);

    char **child = zel_picker_child_environment(env.data());
    ASSERT_NE(child, nullptr);
    std::vector<std::string> got;
    for (char **e = child; *e; e++)
        got.push_back(*e);
    // The list belongs to the caller and is released with its own function, after its strings have
    // been copied.
    zel_free_string_list(child);
    // "LD_LIBRARY_PATHX=" does not begin with "LD_LIBRARY_PATH=".
    EXPECT_EQ(got, (Args{"HOME=/home/u", "PATH=/usr/bin", "LD_LIBRARY_PATHX=kept?", "XGTK_PATH=kept"}));

    // The host path is read from the process environment, not from the list passed in: that list
    // holds /bundle for the same name, yet the result is /host/lib.
    setenv("VANTRY_HOST_LD_LIBRARY_PATH", "/host/lib", 1);
    child = zel_picker_child_environment(env.data());
    got.clear();
    for (char **e = child; *e; e++)
        got.push_back(*e);
    zel_free_string_list(child);
    EXPECT_EQ(got.back(), "LD_LIBRARY_PATH=/host/lib");
    // The four kept entries and the one that was added. The host variable itself is not passed on.
    EXPECT_EQ(got.size(), 5u);

    // End to end: the stub sees one LD_LIBRARY_PATH and no bundle paths.
    stub("zenity");
    answer("zenity", "/x\n");
    // Set in the real environment this time, since the dialog call takes no list of its own.
    setenv("GTK_PATH", "/bundle/gtk", 1);
    char out[4096];
    ASSERT_EQ(zel_picker_zenity_open("t", nullptr, 0, nullptr, out, sizeof out), 1);
    unsetenv("GTK_PATH");
    const std::string seen = slurp(bin / "zenity.env");
    EXPECT_EQ(seen.find("GTK_PATH="), std::string::npos);
    EXPECT_EQ(seen.find("VANTRY_HOST_LD_LIBRARY_PATH"), std::string::npos);
    // The newlines on both sides make this match a whole line, so a longer name ending in
    // LD_LIBRARY_PATH would not satisfy it.
    EXPECT_NE(seen.find("\nLD_LIBRARY_PATH=/host/lib\n"), std::string::npos) << seen;
}

// A program of the right name lies in the working folder, and no form of PATH may lead to it.
TEST_F(Dialogs, NothingInTheWorkingFolderRuns)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);
    stub("zenity", dir);
    answer("zenity", "/x\n");
    // An empty PATH entry means the working folder to a shell, so the leading and doubled colons
    // are the same case as ".". Relative entries depend on the working folder as well, so they are
    // passed over.
    const std::vector<std::string> paths = {"::" + bin.string() + "/none", ".", ":.:", "bin", "./bin"};
    for (const std::string &path : paths) {
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(zel_find_program("zenity"), 0) << path;
        char out[4096];
        EXPECT_EQ(zel_native_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1) << path;
        // The stub would have written its arguments beside itself, so the missing file shows that
        // it did not run even briefly.
        EXPECT_FALSE(fs::exists(dir / "zenity.args")) << path;
    }
    // Also through the child runner: a name is looked up, never run from here.
    const char *const argv[] = {"zenity", nullptr};
    char out[4096];
    testing::internal::CaptureStderr();
    // The working folder is still dir here and PATH is still relative, so starting the name
    // directly could have found the stub.
    EXPECT_EQ(zel_picker_run_child(argv, out, sizeof out), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zenity could not be started"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "zenity.args"));
}

// Only the last extension is compared, in any letter case: GAME.CUE passes *.cue, while
// game.cue.bak counts as .bak and fails. Both * and *.* let a name without an extension through,
// and so does an empty list of patterns.
TEST_F(Dialogs, FilterCheckAndItsWarning)
{
    const char *const cue[] = {"*.cue"};
    const char *const any[] = {"*"};
    const char *const any_dot[] = {"*.*"};
    const char *const tar[] = {"*.tar.gz"};
    struct Case {
        const char *path;
        const char *const *patterns;
        int count, passes;
    } cases[] =
        {
            {"/d/GAME.CUE", cue, 1, 1},
            {"/d/game.cue.bak", cue, 1, 0},
            {"/d/noext", cue, 1, 0},
            {"/d/noext", any, 1, 1},
            {"/d/noext", any_dot, 1, 1},
            {"/d/x.cue", nullptr, 0, 1},
            {"", cue, 1, 0}, // two dots never pass this check (the browser takes them as suffixes)
            {"/d/a.tar.gz", tar, 1, 0},
        };
    for (const Case &c : cases) {
        // A writable copy, because a refused path is emptied in place. An accepted one must come
        // back unchanged and without a message.
        char path[256];
        snprintf(path, sizeof path, "%s", c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zel_picker_check_filter(nullptr, c.patterns, c.count, path), c.passes) << c.path;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.passes) {
            EXPECT_STREQ(path, c.path);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_STREQ(path, "");
            // Outside a frame the warning box is a line on stderr.
            EXPECT_EQ(err, "[launcher] Select file: That file type is not allowed for this picker.\nPlease choose a "
                           "file matching the filter (for PlayStation discs, select the .cue sheet).\n");
        }
    }
}

// The self-test runs unless its variable is empty, "0" or "false" in exactly that spelling. It
// prints whether a program was found, the dialog's result and whether the browser would take over.
TEST_F(Dialogs, SelfTestWithoutPrograms)
{
    for (const char *off : {"", "0", "false"}) {
        setenv("VANTRY_UI_PICKER_SELFTEST", off, 1);
        EXPECT_EQ(zel_picker_selftest(), 0) << off;
    }
    setenv("VANTRY_UI_PICKER_SELFTEST", "1", 1);
    testing::internal::CaptureStdout();
    LauncherSettings settings{};
    char out[1024] = "";
    // Goes in through the launcher's main entry to show that the variable is honoured there. The
    // run then ends with the failed result instead of a choice.
    const int result = run_window("t", &settings, nullptr, ".", "", out, sizeof out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[picker-selftest] native_available=0\n"
                                                      "[picker-selftest] result=-1 path=[]\n"
                                                      "[picker-selftest] builtin_fallback=yes\n");
    EXPECT_EQ(result, LAUNCHER_RUN_FAILED);
    // "FALSE" runs it too; with a program the dialog's answer is printed.
    stub("zenity");
    answer("zenity", "/roms/game.nes\n");
    setenv("VANTRY_UI_PICKER_SELFTEST", "FALSE", 1);
    testing::internal::CaptureStdout();
    // The 1 says that the self-test ran. The dialog's own result is in the printed text.
    EXPECT_EQ(zel_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[picker-selftest] native_available=1\n"
                                                      "[picker-selftest] result=1 path=[/roms/game.nes]\n"
                                                      "[picker-selftest] builtin_fallback=no\n");
    EXPECT_EQ(args("zenity")[1], "--title=Select game file");
}

// Follows a request to one of two ends: the desktop dialog, which completes it before the call
// returns, or the built-in browser, which keeps it pending until it is finished.
TEST_F(Dialogs, RequestsGoToTheDesktopOrTheBrowser)
{
    // The flag is a global that outlasts a test, so it starts from a known value here.
    zel_picker_native_failed = false;
    int calls = 0;
    bool null = false;
    std::string path;
    auto request = [&](int mode = ZEL_PICK_OPEN) {
        ZelPickerRequest r;
        r.mode = mode;
        r.start_path = dir.string();
        // Counts the calls as well as keeping the answer, so a completion that runs twice or not
        // at all is noticed. Null is recorded apart from the path because a cancel must not look
        // like an empty name.
        r.on_done = [&](const char *p) {
            calls++;
            null = p == nullptr;
            path = p ? p : "";
        };
        zel_picker_request(nullptr, std::move(r));
    };
    // No dialog program: the browser, and nothing counts as failed.
    request();
    EXPECT_TRUE(zel_builtin_picker_active());
    EXPECT_FALSE(zel_picker_native_failed);
    // Finishing with null cancels the browser, and that is what runs the completion for the first
    // time.
    zel_builtin_picker_finish(nullptr);
    EXPECT_EQ(calls, 1);

    stub("zenity");
    answer("zenity", "/z.nes\n");
    // Only "0", "false", "FALSE" and the empty value leave the desktop dialog in use. "False" is
    // none of these spellings, so it forces the browser as "1" does.
    struct Case {
        const char *value;
        bool forced;
    } cases[] = {{"1", true},      {"yes", true},    {"False", true}, {"0", false},
                 {"false", false}, {"FALSE", false}, {"", false}};
    for (const Case &c : cases) {
        setenv("VANTRY_UI_BUILTIN_FILE_PICKER", c.value, 1);
        fs::remove(bin / "runs");
        calls = 0;
        request();
        EXPECT_EQ(zel_builtin_picker_active() != 0, c.forced) << c.value;
        EXPECT_EQ(fs::exists(bin / "runs"), !c.forced) << c.value;
        // When the browser is forced, the request is still open at this point and the completion
        // has not run. The dialog's answer has already arrived.
        EXPECT_EQ(calls, c.forced ? 0 : 1) << c.value;
        if (!c.forced) {
            EXPECT_EQ(path, "/z.nes");
        }
        // Closes the browser where it was opened, so the next row does not find it active.
        zel_builtin_picker_finish(nullptr);
    }
    unsetenv("VANTRY_UI_BUILTIN_FILE_PICKER");

    // A cancelled dialog: the completion gets null once, no browser.
    answer("zenity", "", "1");
    // A cancel is an answer, so it neither opens the browser nor marks the dialogs as failed.
    calls = 0;
    request();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(null);
    EXPECT_FALSE(zel_builtin_picker_active());
    EXPECT_FALSE(zel_picker_native_failed);

    // A failing dialog: the browser takes the same request; the flag stays.
    answer("zenity", "", "3");
    calls = 0;
    testing::internal::CaptureStderr();
    // Save is not the default mode of the helper, so finding it in the browser's view shows that
    // the request was handed over whole.
    request(ZEL_PICK_SAVE);
    testing::internal::GetCapturedStderr();
    // The failure itself is not reported to the caller. The completion waits for the browser and
    // then runs once.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(zel_builtin_picker_active());
    EXPECT_EQ(zel_builtin_picker_view().mode, ZEL_PICK_SAVE);
    EXPECT_TRUE(zel_picker_native_failed);
    zel_builtin_picker_finish(nullptr);
    EXPECT_EQ(calls, 1);
    // A working answer does not clear the flag: once a dialog has failed, it stays set for later
    // requests.
    answer("zenity", "/z.nes\n");
    request();
    EXPECT_TRUE(zel_picker_native_failed);
}

} // namespace
