// Remembered paths, file helpers, hand-back and "Restore Defaults" on real
// files: the test works in its own folder, with APPIMAGE pointing the
// program's folder at a sibling folder.
#include "file_io.h"
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Reads the bytes unchanged. A missing file also gives an empty string, so tests that care about
// absence ask fs::exists instead.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier content, since an ofstream truncates by default, and the file is closed when
// the statement ends.
void put(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Pairs with the calloc in model(). The LauncherDefaults test allocates with new and therefore
// uses a plain unique_ptr.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Content files go into root, beside "work" and "prog", so a test can prove that nothing was
// remembered by finding those two folders empty.
class RememberedPaths : public ::testing::Test
{
protected:
    fs::path root, work, prog;
    fs::path old_cwd;

    void SetUp() override
    {
        char tmpl[] = "/tmp/launcher_paths_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        work = root / "work";
        prog = root / "prog";
        fs::create_directories(work);
        fs::create_directories(prog);
        old_cwd = fs::current_path();
        // Relative names such as "rom.cfg" now resolve inside "work".
        fs::current_path(work);
        setenv("APPIMAGE", (prog / "Game.AppImage").c_str(), 1);
    }
    void TearDown() override
    {
        // The fail step is a global that outlives a test. Resetting it here keeps a test that
        // stopped early from breaking the writes of the next one.
        cyc_file_atomic_fail_step = 0;
        unsetenv("APPIMAGE");
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }

    static ModelPtr model()
    {
        return ModelPtr((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    }

    // A chosen content file that exists.
    fs::path choose(LauncherModel *m, const std::string &name, int status)
    {
        const fs::path rom = root / name;
        // A real file is needed, because content that does not exist is not remembered.
        put(rom, "NES\x1a rom bytes");
        m->content_chosen = 1;
        launcher_text_copy(m->content_path, sizeof m->content_path, rom.c_str());
        // The status is simply stored; the bytes written above are not hashed.
        m->content_status = status;
        return rom;
    }

    // Opening a FIFO for reading normally blocks until a writer appears, so a helper that opens
    // one carelessly would hang the test. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    fs::path fifo(const std::string &name)
    {
        const fs::path p = root / name;
        EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        return p;
    }
};

TEST_F(RememberedPaths, FirstLineIsReadWholeOrNotAtAll)
{
    struct Case {
        const char *name;
        std::string text;
        int ok;
        std::string line;
    };
    // The line ending does not count towards the limit: 1023 characters followed by CR and LF
    // pass, 1024 followed by LF do not. An empty first line is refused even when a path follows
    // it.
    const Case cases[] = {
        {"lf", "/games/a.nes\nsecond\n", 1, "/games/a.nes"},
        {"crlf", "/games/a.nes\r\n", 1, "/games/a.nes"},
        {"no newline", "/games/a.nes", 1, "/games/a.nes"},
        {"empty line", "\n/games/a.nes\n", 0, ""},
        {"empty file", "", 0, ""},
        {"1023 chars", std::string(1023, 'x') + "\r\n", 1, std::string(1023, 'x')},
        {"1024 chars refused", std::string(1024, 'x') + "\n", 0, ""},
        {"long unterminated", std::string(5000, 'x'), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(work / "rom.cfg", c.text);
        char out[LAUNCHER_CFG_LINE_MAX];
        EXPECT_EQ(launcher_cfg_read_line("rom.cfg", out), c.ok);
        // Holds for refusals too: the buffer must then be an empty string, not left unset or
        // partly filled.
        EXPECT_EQ(std::string(out), c.line);
    }
    // A FIFO as the remembered file: refused at once, no reader waits.
    const fs::path f = fifo("pipe.cfg");
    char out[LAUNCHER_CFG_LINE_MAX];
    EXPECT_EQ(launcher_cfg_read_line(f.c_str(), out), 0);
    EXPECT_EQ(launcher_file_opens(f.c_str()), 0);
    EXPECT_EQ(launcher_file_opens(root.c_str()), 0); // a folder
}

// A remembered path counts only if the file it names opens. The working folder is asked first,
// then the program's folder.
TEST_F(RememberedPaths, ReadPathSkipsMissingFilesAndFifos)
{
    const fs::path rom = root / "game.nes";
    put(rom, "x");
    // Only the name is made; no such file ever exists.
    const fs::path gone = root / "deleted.nes";
    char out[LAUNCHER_CFG_LINE_MAX];

    // The working folder's file names a deleted file: the program's is used.
    put(work / "rom.cfg", gone.string() + "\n");
    put(prog / "rom.cfg", rom.string() + "\r\n");
    ASSERT_EQ(launcher_cfg_read_path("rom.cfg", out), 1);
    EXPECT_EQ(std::string(out), rom.string());

    // Both name missing files or a FIFO: nothing is remembered.
    const fs::path f = fifo("pipe.nes");
    put(prog / "rom.cfg", f.string() + "\n");
    EXPECT_EQ(launcher_cfg_read_path("rom.cfg", out), 0);
    // The buffer held the ROM path from the successful read, so this shows that a failure clears
    // it.
    EXPECT_STREQ(out, "");

    // The remembered file itself a FIFO: no hang, the next source counts.
    fs::remove(work / "rom.cfg");
    // The old file had to go first, as mkfifo fails on an existing name.
    ASSERT_EQ(mkfifo((work / "rom.cfg").c_str(), 0600), 0);
    put(prog / "rom.cfg", rom.string() + "\n");
    EXPECT_EQ(launcher_cfg_read_path("rom.cfg", out), 1);
    // An empty name is refused although both folders exist.
    EXPECT_EQ(launcher_cfg_read_path("", out), 0);
}

// Follows the same files through a normal save, refused paths and the removal, so each step relies
// on what the one before left on disk.
TEST_F(RememberedPaths, PersistWritesThreeFilesInBothFolders)
{
    ModelPtr m = model();
    const fs::path rom = choose(m.get(), "game.nes", LAUNCHER_CONTENT_VERIFIED);
    m->bios_required = 1;
    // The test does not create this file, and its path is written all the same.
    strcpy(m->settings.bios_path, "/bios/disksys.rom");
    launcher_paths_persist(m.get());
    for (const fs::path &dir : {work, prog}) {
        // Without a disc set rom.cfg and disc.cfg hold the same single line.
        EXPECT_EQ(slurp(dir / "rom.cfg"), rom.string() + "\n");
        EXPECT_EQ(slurp(dir / "disc.cfg"), rom.string() + "\n");
        EXPECT_EQ(slurp(dir / "bios.cfg"), "/bios/disksys.rom\n");
    }

    // No BIOS needed: its file goes; a path with a line break or CR is not
    // remembered and its file keeps the previous path.
    m->bios_required = 0;
    for (const char *bad : {"/games/two\nlines.nes", "/games/cr\r.nes"}) {
        strcpy(m->content_path, bad);
        launcher_paths_persist(m.get());
        // A remembered path is one line, so a path with a break in it could not be read back. The
        // refusal leaves the good line in place instead of emptying the file.
        EXPECT_EQ(slurp(work / "rom.cfg"), rom.string() + "\n");
        EXPECT_FALSE(fs::exists(work / "bios.cfg"));
    }

    // A content path whose real path is longer than a remembered line is
    // refused, never cut: the file keeps the previous path.
    fs::path deep = root;
    // Six names of 200 characters plus separators add 1206 characters, beyond the 1023 a line may
    // hold, while each single name stays within the usual limit of 255.
    for (int i = 0; i < 6; i++)
        deep /= std::string(200, (char)('a' + i));
    fs::create_directories(deep);
    put(deep / "game.nes", "x");
    fs::create_symlink(deep / "game.nes", root / "short.nes");
    ModelPtr d = model();
    d->content_chosen = 1;
    // The path given is short; only the target of the link is too long. The length check therefore
    // has to look at the resolved path.
    strcpy(d->content_path, (root / "short.nes").c_str());
    launcher_remember_content(d.get());
    EXPECT_EQ(slurp(work / "rom.cfg"), rom.string() + "\n");
    const std::string name_too_long(1100, 'n');
    // A file name too long to build a path from is reported as 0, not shortened.
    EXPECT_EQ(launcher_cfg_write(nullptr, name_too_long.c_str(), "x"), 0);

    // Without a model the three files go in both folders.
    launcher_paths_persist(nullptr);
    for (const fs::path &dir : {work, prog})
        for (const char *n : {"rom.cfg", "disc.cfg", "bios.cfg"})
            EXPECT_FALSE(fs::exists(dir / n)) << dir / n;
}

// Forces a failure at each of four steps of the write. Whichever one breaks, the result must be 0
// and the old line must still be there in full.
TEST_F(RememberedPaths, FailedWriteKeepsTheOldFile)
{
    put(work / "rom.cfg", "/games/old.nes\n");
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        cyc_file_atomic_fail_step = step;
        EXPECT_EQ(launcher_cfg_write(nullptr, "rom.cfg", "/games/new.nes"), 0);
        EXPECT_EQ(slurp(work / "rom.cfg"), "/games/old.nes\n");
    }
    // Zero switches the forced failures off, so the same write now succeeds.
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ(launcher_cfg_write(work.c_str(), "rom.cfg", "/games/new.nes"), 1);
    EXPECT_EQ(slurp(work / "rom.cfg"), "/games/new.nes\n");
    // The folder may end in a slash or not. An empty path deletes the file, and that counts as
    // success.
    EXPECT_EQ(launcher_cfg_write((work.string() + "/").c_str(), "rom.cfg", ""), 1);
    EXPECT_FALSE(fs::exists(work / "rom.cfg"));
}

TEST_F(RememberedPaths, DiscSetOfThreeWithOnlyTheSecondPresent)
{
    ModelPtr m = model();
    const fs::path content = choose(m.get(), "disc2.cue", LAUNCHER_CONTENT_NONE);
    const std::string d1 = (root / "disc1.cue").string(), d2 = content.string(), d3 = (root / "disc3.cue").string();
    // Three kinds of slot: the first has a default path whose file is missing, the second gets its
    // path from the user, the third has nothing.
    const LauncherDiscDescriptor set[3] = {{1, "Disc 1", d1.c_str()}, {2, "Disc 2", nullptr}, {3, nullptr, nullptr}};
    m->disc_set = set;
    m->disc_count = 3;
    strcpy(m->disc_paths[1], d2.c_str()); // the user's path of slot 2
    // Slot 3 has neither a user path nor a default: an empty line.
    EXPECT_EQ(launcher_disc_files_present(m.get()), 1);
    launcher_paths_persist(m.get());
    // One line per slot in slot order. The missing first disc is still written, and the empty
    // third line keeps the positions intact.
    EXPECT_EQ(slurp(work / "disc.cfg"), d1 + "\n" + d2 + "\n\n");
    EXPECT_EQ(slurp(prog / "disc.cfg"), d1 + "\n" + d2 + "\n\n");
    EXPECT_EQ(slurp(work / "rom.cfg"), d2 + "\n");

    // No disc file present: the content path stands for the set.
    fs::remove(content);
    EXPECT_EQ(launcher_disc_files_present(m.get()), 0);
    launcher_paths_persist(m.get());
    // With no disc of the set on disk the file shrinks to one line, the content path, although
    // that file is gone too.
    EXPECT_EQ(slurp(work / "disc.cfg"), d2 + "\n");
}

// Records what the callbacks receive. The strings copy the text, so the checks do not depend on
// how long the callers' pointers last.
struct Saved {
    int singles = 0, sets = 0;
    std::string content, bios;
    int slots = 0, filled = 0;
};

// With host_saves_paths set the paths go to the callbacks and not to files; without callbacks they
// go nowhere.
TEST_F(RememberedPaths, HostKeepsThePaths)
{
    ModelPtr m = model();
    const fs::path rom = choose(m.get(), "game.nes", LAUNCHER_CONTENT_VERIFIED);
    m->host_saves_paths = 1;

    // Without callbacks nothing is written anywhere.
    launcher_paths_persist(m.get());
    // Two slots, of which only the first has a path, so slots and filled must come out as 2 and 1.
    const LauncherDiscDescriptor set[2] = {{0, nullptr, "/d/one.cue"}, {0, nullptr, nullptr}};
    m->disc_set = set;
    m->disc_count = 2;
    launcher_paths_persist(m.get());
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(fs::is_empty(prog));

    static Saved saved;
    // A static keeps its values when the test is repeated in one process, so the counters are
    // reset here.
    saved = Saved();
    // The same pointer reaches both callbacks as user, which is how lambdas without captures find
    // the record.
    m->bios_user_data = &saved;
    m->path_save_single = [](void *user, const char *content, const char *bios) {
        Saved *s = (Saved *)user;
        s->singles++;
        s->content = content;
        s->bios = bios;
    };
    m->path_save_discs = [](void *user, const char *const *paths, int32_t count, const char *bios, int32_t filled) {
        Saved *s = (Saved *)user;
        s->sets++;
        s->content = paths[0];
        s->slots = count;
        s->filled = filled;
        s->bios = bios;
    };
    launcher_paths_persist(m.get());
    EXPECT_EQ(saved.sets, 1);
    EXPECT_EQ(saved.content, "/d/one.cue");
    EXPECT_EQ(saved.slots, 2);
    EXPECT_EQ(saved.filled, 1);
    // disc_set still points at the array; a count of 0 is enough to switch to the single-path
    // callback.
    m->disc_count = 0;
    launcher_paths_persist(m.get());
    EXPECT_EQ(saved.singles, 1);
    EXPECT_EQ(saved.content, rom.string());
    // The callback assigned bios to a std::string, so a missing BIOS has to arrive as an empty
    // string and not as null.
    EXPECT_EQ(saved.bios, "");
    EXPECT_TRUE(fs::is_empty(work));
}

// Settings are handed back in every case, but the content path is remembered only if it is
// verified or there was nothing to verify against.
TEST_F(RememberedPaths, HandBackRemembersOnlyVerifiedContentInCfgName)
{
    static const uint8_t digest[1][32] = {{1}};
    fs::create_directories(root / "cfg");
    // This name contains a folder, so the line goes to exactly this file and not to the working
    // and program folders.
    const std::string cfg = (root / "cfg" / "rom.cfg").string();
    struct Case {
        const char *name;
        int status;
        bool expectation;
        bool written;
    };
    const Case cases[] = {
        {"verified", LAUNCHER_CONTENT_VERIFIED, true, true},
        {"not recognised", LAUNCHER_CONTENT_UNKNOWN, true, false},
        {"no expectation", LAUNCHER_CONTENT_NOT_VERIFIED, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier line makes a refused write visible as unchanged text.
        put(cfg, "/games/previous.nes\n");
        ModelPtr m = model();
        const fs::path rom = choose(m.get(), "game.nes", c.status);
        m->cfg_name = cfg.c_str();
        if (c.expectation) {
            m->expected_sha256 = digest;
            m->expected_sha256_count = 1;
        }
        m->settings.volume = 77;
        LauncherSettings host = {};
        launcher_settings_hand_back(m.get(), &host);
        EXPECT_EQ(host.volume, 77);
        // The real path is stored, with links resolved, hence the comparison with the canonical
        // form.
        EXPECT_EQ(slurp(cfg), c.written ? fs::canonical(rom).string() + "\n" : "/games/previous.nes\n");
        // Only that one file: no rom.cfg, disc.cfg or bios.cfg elsewhere.
        EXPECT_TRUE(fs::is_empty(work));
        EXPECT_TRUE(fs::is_empty(prog));
    }

    // The default name goes to the working folder and the program's folder.
    ModelPtr m = model();
    const fs::path rom = choose(m.get(), "game.nes", LAUNCHER_CONTENT_VERIFIED);
    // A null host receives no settings, but the content is still remembered.
    launcher_settings_hand_back(m.get(), nullptr);
    EXPECT_EQ(slurp(work / "rom.cfg"), fs::canonical(rom).string() + "\n");
    EXPECT_EQ(slurp(prog / "rom.cfg"), fs::canonical(rom).string() + "\n");
    // A deleted content file is not remembered.
    fs::remove(work / "rom.cfg");
    fs::remove(rom);
    // The status is still VERIFIED, so it is the missing file alone that stops the write.
    launcher_remember_content(m.get());
    EXPECT_FALSE(fs::exists(work / "rom.cfg"));
}

// Values outside the accepted ones fall back or are clamped: depth 75 becomes 50, interval 7
// becomes 15, and run_ahead is held between 0 and 4, so 9 gives 4 and -3 gives 0.
TEST(LauncherDefaults, RestoreClampsTheStoredValues)
{
    struct Case {
        int depth, interval, run_ahead;
        int want_depth, want_interval, want_run_ahead;
    };
    const Case cases[] = {
        {100, 30, 2, 100, 30, 2},
        {200, 1, 9, 200, 1, 4},
        {75, 7, -3, 50, 15, 0},
        {0, 0, 4, 50, 15, 4},
    };
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    for (const Case &c : cases) {
        *m = LauncherModel();
        m->defaults_present = 1;
        m->defaults.rewind_depth = c.depth;
        m->defaults.rewind_interval = c.interval;
        m->defaults.run_ahead = c.run_ahead;
        // Different from the current 90, so the result shows that the default was really copied.
        m->defaults.volume = 40;
        m->settings.volume = 90;
        m->defaults_confirm_open = 1;
        launcher_defaults_restore(m.get());
        EXPECT_EQ(m->settings.rewind_depth, c.want_depth);
        EXPECT_EQ(m->settings.rewind_interval, c.want_interval);
        EXPECT_EQ(m->settings.run_ahead, c.want_run_ahead);
        EXPECT_EQ(m->settings.volume, 40);
        EXPECT_EQ(m->defaults_confirm_open, 0);
    }
    // Without a defaults copy nothing changes.
    *m = LauncherModel();
    m->settings.volume = 90;
    m->defaults_confirm_open = 1;
    launcher_defaults_restore(m.get());
    EXPECT_EQ(m->settings.volume, 90);
    // Without defaults the question even stays open; only the cancel below closes it.
    EXPECT_EQ(m->defaults_confirm_open, 1);
    launcher_defaults_restore_cancel(m.get());
    EXPECT_EQ(m->defaults_confirm_open, 0);
}

TEST_F(RememberedPaths, FileCopyAndReadReportWhatHappened)
{
    std::string bytes(20000, 0);
    // Multiplying by 13 runs through all 256 byte values before repeating, so zero bytes and line
    // breaks are in the data and a text-minded copy would show.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (char)(i * 13);
    put(root / "save.srm", bytes);
    EXPECT_EQ(launcher_file_copy((root / "save.srm").c_str(), (root / "copy.srm").c_str()), 1);
    EXPECT_EQ(slurp(root / "copy.srm"), bytes);
    // A short write (a full device) is a failure, not a silent stop.
    if (fs::exists("/dev/full")) {
        // Writes to this Linux device fail as if the disk were full, possibly only when buffered
        // data is flushed, so that error has to be caught too.
        EXPECT_EQ(launcher_file_copy((root / "save.srm").c_str(), "/dev/full"), 0);
    }
    EXPECT_EQ(launcher_file_copy((root / "missing").c_str(), (root / "x").c_str()), 0);
    // A failed open of the source must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_EQ(launcher_file_copy(fifo("pipe").c_str(), (root / "x").c_str()), 0);

    uint8_t *data = nullptr;
    size_t size = 0;
    // The limit is inclusive: 20000 bytes pass with a limit of 20000 and fail with 19999. The
    // caller owns the buffer and releases it with free.
    ASSERT_EQ(launcher_file_read_all((root / "save.srm").c_str(), 20000, &data, &size), 1);
    EXPECT_EQ(size, 20000u);
    EXPECT_EQ(memcmp(data, bytes.data(), size), 0);
    free(data);
    EXPECT_EQ(launcher_file_read_all((root / "save.srm").c_str(), 19999, &data, &size), 0);
    // data still held the freed address before the call, so a failure has to reset it to null.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(launcher_file_read_all((root / "pipe").c_str(), 100, &data, &size), 0);
    put(root / "empty", "");
    ASSERT_EQ(launcher_file_read_all((root / "empty").c_str(), 100, &data, &size), 1);
    EXPECT_EQ(size, 0u);
    // An empty file is a success with a real buffer, which tells it apart from a failure and must
    // be freed as well.
    EXPECT_NE(data, nullptr);
    free(data);
}

TEST(LauncherText, JoinCopyAndCompare)
{
    struct Join {
        const char *folder, *name;
        size_t size;
        int ok;
        const char *out;
    };
    // A name that already contains a slash or backslash is used as it is and the folder is
    // dropped. "/a/rom.cfg" has 10 characters and needs 11 bytes with its terminator, so size 11
    // works and size 10 fails.
    const Join joins[] = {
        {"/a", "rom.cfg", 64, 1, "/a/rom.cfg"},
        {nullptr, "rom.cfg", 64, 1, "rom.cfg"},
        {"", "rom.cfg", 64, 1, "rom.cfg"},
        {"/a", "cfg/rom.cfg", 64, 1, "cfg/rom.cfg"},
        {"/a", "cfg\\rom.cfg", 64, 1, "cfg\\rom.cfg"},
        {"/a", "rom.cfg", 11, 1, "/a/rom.cfg"},
        {"/a", "rom.cfg", 10, 0, ""}, // never cut
    };
    for (const Join &j : joins) {
        char out[64];
        EXPECT_EQ(launcher_path_join(j.folder, j.name, out, j.size), j.ok) << j.name << " " << j.size;
        EXPECT_STREQ(out, j.out);
    }
    char small[6] = "zzzzz";
    // Six bytes hold five characters and the terminator, so the copy stops after "abcde".
    launcher_text_copy(small, sizeof small, "abcdefgh");
    EXPECT_STREQ(small, "abcde");
    launcher_text_copy(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "");
    char buf[8] = "ab";
    // Two characters are present and seven fit, so only "cdefg" is added. The next append finds
    // the buffer full and changes nothing.
    launcher_text_append(buf, sizeof buf, "%s", "cdefghij");
    EXPECT_STREQ(buf, "abcdefg");
    launcher_text_append(buf, sizeof buf, "x");
    EXPECT_STREQ(buf, "abcdefg");

    EXPECT_TRUE(launcher_text_equal_nocase("Game.NES", "game.nes"));
    EXPECT_FALSE(launcher_text_equal_nocase("game.nes", "game.ne"));
    // Only the part after the last slash or backslash is compared, so the different folders do not
    // matter.
    EXPECT_TRUE(launcher_file_name_equal_nocase("/x/ROM.CFG", "C:\\y\\rom.cfg"));
    char stem[128];
    // Only the last extension goes, so "a.b.c" gives "a.b", and a dot at the start of the name
    // does not begin an extension. The result is in lower case and its length is returned.
    const struct {
        const char *path, *stem;
    } stems[] = {{"/g/Final Disc 1.CUE", "final disc 1"},
                 {"/g/.hidden", ".hidden"},
                 {"C:\\g\\a.b.c", "a.b"},
                 {"noext", "noext"}};
    for (auto &s : stems) {
        EXPECT_EQ(launcher_file_stem_lower(s.path, stem), (int)strlen(s.stem));
        EXPECT_STREQ(stem, s.stem);
    }
}

// Only a slot with a cartridge path may reach the callback, which the call count at the end
// confirms.
TEST_F(RememberedPaths, PakInfoRefresh)
{
    ModelPtr m = model();
    // Static so that the lambda can count without a capture, which it needs to be a plain function
    // pointer; reset below for repeated runs.
    static int calls;
    calls = 0;
    strcpy(m->settings.pak_cart_path[1], "/gb/game.gb");
    m->pak_info = [](const char *cart, const char *save, LauncherPakInfo *out, void *) {
        calls++;
        // No save path is set for this slot, and the callback sees that as null, not as an empty
        // string.
        EXPECT_EQ(save, nullptr);
        launcher_text_copy(out->title, sizeof out->title, cart);
        out->status = 2;
        return 1;
    };
    // A stale mark for a slot without a cartridge, which the refresh has to clear.
    m->pak_info_valid[0] = 1;
    launcher_pak_info_refresh(m.get(), 0); // no cartridge: cleared, not asked
    EXPECT_EQ(m->pak_info_valid[0], 0);
    launcher_pak_info_refresh(m.get(), 1);
    EXPECT_EQ(m->pak_info_valid[1], 1);
    EXPECT_STREQ(m->pak_infos[1].title, "/gb/game.gb");
    // Slot 4 and the null model must both be ignored without a call, so the count stays at 1.
    launcher_pak_info_refresh(m.get(), 4);
    launcher_pak_info_refresh(nullptr, 1);
    EXPECT_EQ(calls, 1);
}

} // namespace
