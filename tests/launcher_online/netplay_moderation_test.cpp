// The moderation list and the network settings file on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_io.h"
#include "launcher_model.h"
#include "netplay_moderation.h"
#include "../runner/special_files.h"
#include "page_kit.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every CR and LF, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string.
std::string read_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path &p, const std::string &text)
{
    // The temporary stream is flushed and closed at the end of this statement, so a load right
    // after it sees the whole text. Existing contents are replaced, and the folder must already
    // exist.
    std::ofstream(p, std::ios::binary) << text;
}

// Equality lets whole tables be compared in one check, and the printer below makes a mismatch
// readable in the test's output.
struct Row {
    std::string id, name;
    int state;
    bool operator==(const Row &o) const
    {
        return id == o.id && name == o.name && state == o.state;
    }
};

// GoogleTest finds this through the namespace of Row, so it must stay in the same one.
std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << "{" << r.id << "," << r.name << "," << r.state << "}";
}

// Reads the table back through the public calls, keeping its order, which several tests depend on.
std::vector<Row> table()
{
    std::vector<Row> rows;
    for (int i = 0; i < moderation_count(); i++) {
        // Both buffers are larger than the list's limits of 39 and 63 characters, so any cut a
        // test sees was made by the list and not here.
        char id[64], name[80];
        // -1 is no valid state, so an entry that failed to set it would stand out.
        int state = -1;
        EXPECT_EQ(moderation_entry(i, id, sizeof id, name, sizeof name, &state), 1);
        rows.push_back({id, name, state});
    }
    return rows;
}

struct Moderation : ::testing::Test {
    TempDir dir;
    // The text goes to disk first, so each test enters through the real reader, and the load also
    // makes this folder the place of later saves.
    void load(const std::string &text)
    {
        write_text(dir.path / "moderation.ini", text);
        moderation_load(dir.path.c_str());
    }
    std::string saved() const
    {
        return read_text(dir.path / "moderation.ini");
    }
};

const char HEADER_START[] = "# Players you have chosen not to hear from, or not to meet.\n";

} // namespace

TEST_F(Moderation, GoldenFileHasOnlyTheBlockedSection)
{
    // Loading from the empty folder clears the table and sets where changes are saved. Each
    // moderation_set below then writes the file at once, with no separate save.
    moderation_load(dir.path.c_str());
    moderation_set("acct-1", "Bob", MODERATION_BLOCKED);
    moderation_set("acct-2", "Ann", MODERATION_BLOCKED);
    const std::string text = saved();
    EXPECT_EQ(text, read_text(fs::path(LAUNCHER_GOLDEN_DIR) / "moderation_blocked.ini"));
    EXPECT_EQ(text.find("\n[ignored]\n"), std::string::npos);
    // The header is 561 bytes of comments, then the section.
    ASSERT_GT(text.size(), 561u);
    // The array's size counts its terminating zero, which the file does not hold, hence the minus
    // one.
    EXPECT_EQ(text.compare(0, sizeof HEADER_START - 1, HEADER_START), 0);
    // Byte 560 is the header's closing line feed. The twelve bytes are that one, the blank line's,
    // the nine of "[blocked]" and its line feed.
    EXPECT_EQ(text.substr(560, 12), "\n\n[blocked]\n");

    // Both sections, ignored first, entries in table order.
    moderation_set("acct-3", "Cy", MODERATION_IGNORED);
    // acct-3 was added last but comes first, because entries are grouped by section. Within a
    // section they keep their table order.
    EXPECT_EQ(saved().substr(561), "\n[ignored]\nacct-3 = Cy\n\n[blocked]\nacct-1 = Bob\nacct-2 = Ann\n");
}

TEST_F(Moderation, LoadRules)
{
    // One id at the longest accepted length and one a character over it.
    const std::string id39(39, 'a'), id40(40, 'b');
    // Each line tries one rule. Entries outside the two known sections are dropped, the first "="
    // splits id from name, and a line without "=" is an id with no name. The 600-character line is
    // skipped whole, so reading must resume cleanly at "after".
    load("stray = before any section\n"
         "[blocked]\n"
         " abc = Bob \r\n"
         "\t# a comment\n"
         "; another\n"
         "\n"
         "noname\n"
         " = no id\n"
         "[other]\n"
         "hidden = Zed\n"
         "[ignored]\n"
         "with spaces = refused\n"
         "eq = a = b\n" +
         id39 + " = long\n" + id40 + " = too long\n" + "big = " + std::string(600, 'x') +
         "\n"
         "after = Ok\n"
         "named = " +
         std::string(80, 'n') + "\n");
    // The 80-character name is cut to 63, while the 40-character id is refused outright: a
    // shortened id could match a different account.
    EXPECT_EQ(table(), (std::vector<Row>{{"abc", "Bob", 2},
                                         {"noname", "", 2},
                                         {"eq", "a = b", 1},
                                         {id39, "long", 1},
                                         {"after", "Ok", 1},
                                         {"named", std::string(63, 'n'), 1}}));
    EXPECT_EQ(moderation_state("abc"), MODERATION_BLOCKED);
    EXPECT_TRUE(moderation_is_blocked("abc"));
    EXPECT_TRUE(moderation_is_listed("eq"));
    EXPECT_FALSE(moderation_is_blocked("eq"));
    // Ids are compared with case, so "ABC" is not "abc".
    EXPECT_EQ(moderation_state("ABC"), 0);
    EXPECT_EQ(moderation_state(""), 0);
    EXPECT_EQ(moderation_state(nullptr), 0);
    EXPECT_EQ(moderation_state("hidden"), 0);
    EXPECT_EQ(moderation_state("stray"), 0);

    // A missing file: empty and loaded (a save writes the header).
    fs::remove(dir.path / "moderation.ini");
    moderation_load(dir.path.c_str());
    EXPECT_EQ(moderation_count(), 0);
    // Success is 0 here, whereas the network settings writer returns 1 for it.
    EXPECT_EQ(moderation_save(), 0);
    EXPECT_EQ(saved().size(), 561u);
}

TEST_F(Moderation, ATableOf512StopsReading)
{
    std::string text = "[blocked]\n";
    // Eight entries more than fit: id0 to id511 fill the table and the rest are left out.
    for (int i = 0; i < 520; i++)
        text += "id" + std::to_string(i) + " = n\n";
    load(text);
    EXPECT_EQ(moderation_count(), MODERATION_MAX);
    EXPECT_TRUE(moderation_is_blocked("id511"));
    EXPECT_FALSE(moderation_is_listed("id512"));
}

TEST_F(Moderation, Trim)
{
    // The two ends differ: CR and LF are removed from the end only, so "\r\nx" comes back
    // unchanged, while blanks and tabs go from both.
    const struct {
        const char *in, *out;
    } cases[] = {{" \tabc \t\r\n", "abc"}, {"a b", "a b"}, {"\r\nx", "\r\nx"}, {"   ", ""}, {"", ""}};
    for (const auto &c : cases) {
        // Trimming works in place, so each literal is copied into a writable buffer first.
        char text[32];
        snprintf(text, sizeof text, "%s", c.in);
        moderation_trim(text);
        EXPECT_STREQ(text, c.out);
    }
    // A null pointer must be accepted and do nothing.
    moderation_trim(nullptr);
}

TEST_F(Moderation, SetRules)
{
    moderation_load(dir.path.c_str());
    moderation_set("a", "Ann", MODERATION_BLOCKED);
    moderation_set("b", "Bob", MODERATION_IGNORED);
    moderation_set("c", "Cy", MODERATION_BLOCKED);
    // Ignoring a blocked id downgrades it; an empty name keeps the label.
    moderation_set("a", "", MODERATION_IGNORED);
    // Changing an entry keeps its place, so "a" is still first after its state went from 2 to 1.
    EXPECT_EQ(table(), (std::vector<Row>{{"a", "Ann", 1}, {"b", "Bob", 1}, {"c", "Cy", 2}}));
    moderation_set("a", "Annie", MODERATION_BLOCKED);
    // Removal moves the last entry into the gap.
    moderation_set("a", "x", 0);
    // "c" was last and takes the place of the removed "a", so it now stands before "b".
    EXPECT_EQ(table(), (std::vector<Row>{{"c", "Cy", 2}, {"b", "Bob", 1}}));
    // Nothing for an unlisted id with state 0, an empty id or a bad state.
    moderation_set("zzz", "Z", 0);
    moderation_set("", "Z", 1);
    moderation_set(nullptr, "Z", 1);
    moderation_set("q", "Q", 3);
    moderation_set("q", "Q", -1);
    EXPECT_EQ(moderation_count(), 2);
    // Every change is on disk.
    moderation_load(dir.path.c_str());
    // The order changes again on reading, because the file holds the ignored section first.
    EXPECT_EQ(table(), (std::vector<Row>{{"b", "Bob", 1}, {"c", "Cy", 2}}));

    // A long id is cut to 39 characters.
    moderation_set(std::string(50, 'k').c_str(), "K", MODERATION_IGNORED);
    // A long id passed to moderation_set is cut, unlike one in the file, which is refused. Looking
    // it up by the 39 characters finds it.
    EXPECT_EQ(moderation_state(std::string(39, 'k').c_str()), MODERATION_IGNORED);

    // The 512 limit: a new id is refused, a listed one still changes.
    std::string full = "[ignored]\n";
    // One entry short of the limit, so that adding "b" below fills the table exactly.
    for (int i = 0; i < MODERATION_MAX - 1; i++)
        full += "f" + std::to_string(i) + " = F\n";
    load(full);
    moderation_set("b", "Bob", MODERATION_IGNORED);
    EXPECT_EQ(moderation_count(), MODERATION_MAX);
    moderation_set("one-more", "M", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_count(), MODERATION_MAX);
    EXPECT_FALSE(moderation_is_listed("one-more"));
    // Changing a listed id takes no new slot, so it works even when the table is full.
    moderation_set("b", "", MODERATION_BLOCKED);
    EXPECT_TRUE(moderation_is_blocked("b"));
}

TEST_F(Moderation, RemoteTextsCannotReshapeTheFile)
{
    moderation_load(dir.path.c_str());
    // Ids holding the file's syntax, blanks or control bytes are refused.
    for (const char *id : {"a=b", "a;b", "[ignored]", "a]", "#a", ";a", "a b", "a\tb", "a\nb", "a\x7f"})
        moderation_set(id, "N", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_count(), 0);
    // Names are labels: a line feed cannot open a section or add an entry.
    moderation_set("x1", "x\n[ignored]\nv = y", MODERATION_BLOCKED);
    // Each control character becomes a blank and the ends are then trimmed, so this name turns
    // into "tab here".
    moderation_set("x2", "tab\there\r", MODERATION_IGNORED);
    moderation_set("x3", "  Sp = ce  ", MODERATION_BLOCKED);
    const std::vector<Row> before = table();
    // A name may keep "=" and brackets. They do no harm after the first "=", since the reader
    // splits there and takes the rest as the label.
    EXPECT_EQ(before, (std::vector<Row>{{"x1", "x [ignored] v = y", 2}, {"x2", "tab here", 1}, {"x3", "Sp = ce", 2}}));
    // Read back section by section: the same entries, ignored ones first.
    moderation_load(dir.path.c_str());
    EXPECT_EQ(table(), (std::vector<Row>{before[1], before[0], before[2]}));
    // "v" stood in the middle of a name and must not have become an id of its own.
    EXPECT_FALSE(moderation_is_listed("v"));

    // A hand-edited file with such ids loses only those lines.
    load("[blocked]\na b = 1\nok = 2\n[ignored]\nc]d = 3\n");
    EXPECT_EQ(table(), (std::vector<Row>{{"ok", "2", 2}}));
}

TEST_F(Moderation, BlockedList)
{
    moderation_load(dir.path.c_str());
    // Without a buffer the call only measures, which lets a caller find the size it needs.
    EXPECT_EQ(moderation_blocked_list(nullptr, 0), 0u);
    moderation_set("aa", "", MODERATION_BLOCKED);
    moderation_set("ii", "", MODERATION_IGNORED);
    moderation_set("bbb", "", MODERATION_BLOCKED);
    moderation_set("cc", "", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_blocked_list(nullptr, 0), 9u); // "aa;bbb;cc"
    // The capacity includes the terminating zero, and an id goes in whole or not at all. The full
    // list needs 10; with 9, "cc" no longer fits and the text ends after "bbb"; "aa;bbb" needs 7,
    // so 6 leaves just "aa".
    const struct {
        size_t capacity;
        const char *text;
    } cases[] = {{10, "aa;bbb;cc"}, {9, "aa;bbb"}, {7, "aa;bbb"}, {6, "aa"}, {3, "aa"}, {2, ""}, {1, ""}};
    for (const auto &c : cases) {
        char buffer[16];
        // The filler makes a missing terminating zero show up as stray characters in the
        // comparison.
        memset(buffer, '#', sizeof buffer);
        // The result is the full length whatever the capacity, so a caller can tell that the text
        // was cut.
        EXPECT_EQ(moderation_blocked_list(buffer, c.capacity), 9u) << c.capacity;
        EXPECT_STREQ(buffer, c.text) << c.capacity;
    }
}

namespace {

// Stands in for the provider. The callbacks are static because the provider table takes plain
// function pointers, and each gets the spy back through its user pointer.
struct BlockedSpy {
    int connected = 1;
    // Every list is stored as its own string, so later ones can be compared with earlier ones.
    std::vector<std::string> sent;
    static int is_connected(void *user)
    {
        return ((BlockedSpy *)user)->connected;
    }
    static void set_blocked(void *user, const char *ids)
    {
        ((BlockedSpy *)user)->sent.push_back(ids);
    }
};

} // namespace

TEST_F(Moderation, PublishesEveryBlockedIdOnce)
{
    moderation_load(dir.path.c_str());
    BlockedSpy spy;
    // The remaining members are zero, so publishing has only these two callbacks to work with.
    LauncherNetplayProvider provider = {};
    provider.user_data = &spy;
    provider.is_connected = BlockedSpy::is_connected;
    provider.set_blocked_accounts = BlockedSpy::set_blocked;
    ModelPtr m = page_bare_model("nes");
    m->netplay_provider = &provider;

    // Without netplay nothing is sent.
    launcher_netplay_publish_blocked(m.get());
    EXPECT_TRUE(spy.sent.empty());
    m->netplay_on = 1;

    // 512 ids of 39 characters: all of them go out, in table order.
    std::string expected, file = "[blocked]\n";
    for (int i = 0; i < MODERATION_MAX; i++) {
        char id[40];
        // Zero padding gives 39 digits, the longest id allowed, and with the terminating zero they
        // fill the 40 bytes exactly.
        snprintf(id, sizeof id, "%039d", i);
        file += std::string(id) + " = n\n";
        expected += (i ? ";" : "") + std::string(id);
    }
    load(file);
    launcher_netplay_publish_blocked(m.get());
    launcher_netplay_publish_blocked(m.get()); // unchanged: not sent again
    ASSERT_EQ(spy.sent.size(), 1u);
    // 512 ids of 39 bytes make 19968, and 511 separators bring that to 20479, which is 512 times
    // 40 less one.
    EXPECT_EQ(spy.sent[0].size(), 512u * 40 - 1);
    EXPECT_EQ(spy.sent[0], expected);

    // A change goes out; a disconnection makes the next connection resend.
    moderation_set("000000000000000000000000000000000000000", "", 0);
    launcher_netplay_publish_blocked(m.get());
    ASSERT_EQ(spy.sent.size(), 2u);
    spy.connected = 0;
    // Nothing is sent while disconnected, but this call has to happen: it is how the launcher
    // notices the loss and forgets what it last sent.
    launcher_netplay_publish_blocked(m.get());
    spy.connected = 1;
    launcher_netplay_publish_blocked(m.get());
    ASSERT_EQ(spy.sent.size(), 3u);
    // The list itself did not change, so the third sending is owed to the reconnection alone.
    EXPECT_EQ(spy.sent[2], spy.sent[1]);
}

TEST_F(Moderation, KeptBesideTheSettingsFile)
{
    const fs::path program = dir.path / "program", settings = dir.path / "config";
    fs::create_directories(program);
    fs::create_directories(settings);
    const std::string old_list = "[ignored]\nold = Old\n";
    write_text(program / "moderation.ini", old_list);
    const std::string settings_file = (settings / "config.ini").string();

    // Until a copy exists beside the settings, the program folder's is read;
    // saves land beside the settings file, even from a read-only program
    // folder, which keeps its copy.
    chmod(program.c_str(), 0555);
    moderation_load_beside(settings_file.c_str(), program.c_str());
    EXPECT_EQ(table(), (std::vector<Row>{{"old", "Old", 1}}));
    // The save path already points beside the settings although the entries were read from the
    // program folder.
    EXPECT_EQ(std::string(moderation_path()), (settings / "moderation.ini").string());
    moderation_set("new", "New", MODERATION_BLOCKED);
    // Write permission is given back so that the test can replace the program folder's copy below.
    chmod(program.c_str(), 0755);
    EXPECT_EQ(read_text(program / "moderation.ini"), old_list);
    // The first save carries over the entry read from the program folder together with the new
    // one, so nothing is lost in the move.
    EXPECT_NE(read_text(settings / "moderation.ini").find("old = Old\n\n[blocked]\nnew = New\n"), std::string::npos);

    // From then on the settings folder's copy is the list.
    write_text(program / "moderation.ini", "[blocked]\nstale = S\n");
    moderation_load_beside(settings_file.c_str(), program.c_str());
    // "stale" is absent: the two copies are never merged.
    EXPECT_EQ(table(), (std::vector<Row>{{"old", "Old", 1}, {"new", "New", 2}}));

    // Without a settings path: the program folder.
    moderation_load_beside(nullptr, program.c_str());
    EXPECT_EQ(table(), (std::vector<Row>{{"stale", "S", 2}}));
}

TEST_F(Moderation, FailedSaveKeepsTheFileAndTheTable)
{
    moderation_load(dir.path.c_str());
    moderation_set("a", "Ann", MODERATION_BLOCKED);
    const std::string before = saved();
    // Each pass makes the atomic save fail at a different step, and 0 turns the failure off again.
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        cyc_file_atomic_fail_step = step;
        testing::internal::CaptureStderr();
        moderation_set("b", "Bob", MODERATION_IGNORED);
        const std::string err = testing::internal::GetCapturedStderr();
        // Reset before the checks, because the removal at the end of the pass has to reach the
        // disk.
        cyc_file_atomic_fail_step = 0;
        EXPECT_EQ(saved(), before);
        // The failure is reported as exactly one line starting with the launcher's prefix.
        EXPECT_EQ(err.rfind("[launcher] ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // The change still holds in memory, so the player's choice works for this session even
        // though it was not saved.
        EXPECT_EQ(moderation_state("b"), MODERATION_IGNORED);
        // Removing "b" brings the table and the file back to the state in before, so every pass
        // starts the same.
        moderation_set("b", "", 0);
    }
    // No failed step may leave a temporary file behind.
    for (const auto &e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename(), "moderation.ini");
}

TEST(ModerationFiles, SpecialFilesAreRefusedAtOnceWithTheirPath)
{
    SpecialFolder dir;
    const std::string list = dir / "moderation.ini", network = dir / "network settings";
    for (SpecialKind kind : kSpecialKinds) {
        SCOPED_TRACE(special_name(kind));
        ASSERT_TRUE(make_special(kind, list));
        ASSERT_TRUE(make_special(kind, network));
        // Both reads run under a time bound, so a read that hangs shows up as ended being false
        // and does not stall the whole test run.
        const Bounded b = run_bounded([&] {
            moderation_load(dir.path.c_str());
            NetplayNetworkSettings settings = {};
            // The result is 1 only if the list stayed empty and no settings field was reported as
            // found.
            return moderation_count() == 0 && netplay_network_settings_read(network.c_str(), &settings) == 0;
        });
        EXPECT_TRUE(b.ended);
        EXPECT_EQ(1, b.result);
        // One line for each refused path, in the order of the reads. The exact comparison also
        // rules out extra messages.
        EXPECT_EQ("[launcher] cannot read " + list + ": " + special_reason(kind) + "\n[launcher] cannot read " +
                      network + ": " + special_reason(kind) + "\n",
                  b.err);
    }
}

TEST(NetworkSettings, ReadAndWrite)
{
    TempDir dir;
    // The two folders in this path do not exist yet, so the writer has to create them.
    const fs::path path = dir.path / "saves/netplay/network settings";
    NetplayNetworkSettings s = {};
    snprintf(s.lobby_url, sizeof s.lobby_url, "%s", "wss://lobby.example");
    snprintf(s.preferred_ip, sizeof s.preferred_ip, "%s", "10.0.0.2");
    snprintf(s.port, sizeof s.port, "%s", "7800");
    ASSERT_EQ(netplay_network_settings_write(path.c_str(), &s), 1);
    // The port is stored under the key preferred_port, although the field is called port.
    EXPECT_EQ(read_text(path), "lobby_url=wss://lobby.example\npreferred_ip=10.0.0.2\npreferred_port=7800\n");

    NetplayNetworkSettings r = {};
    EXPECT_EQ(netplay_network_settings_read(path.c_str(), &r),
              NETPLAY_SETTINGS_URL | NETPLAY_SETTINGS_IP | NETPLAY_SETTINGS_PORT);
    EXPECT_STREQ(r.lobby_url, s.lobby_url);
    EXPECT_STREQ(r.preferred_ip, s.preferred_ip);
    EXPECT_STREQ(r.port, s.port);

    // Empty values, unknown or near keys, lines without "=" and lines over
    // 319 bytes change nothing; CR ends a value.
    write_text(path, "preferred_ip=\n"
                     "lobby_url =x\n"
                     "other=1\n"
                     "no equals\n"
                     "preferred_port=" +
                         std::string(310, '9') +
                         "\n"
                         "lobby_url=http://a\r\n");
    // r still holds the values of the first read, which is how the checks below show that refused
    // lines leave a field alone. The port line has 15 + 310 = 325 bytes and so is over the limit.
    EXPECT_EQ(netplay_network_settings_read(path.c_str(), &r), NETPLAY_SETTINGS_URL);
    EXPECT_STREQ(r.lobby_url, "http://a");
    EXPECT_STREQ(r.preferred_ip, "10.0.0.2");
    EXPECT_STREQ(r.port, "7800");
    // A missing file reports no fields, the same answer as a file with nothing usable in it.
    EXPECT_EQ(netplay_network_settings_read((dir.path / "missing").c_str(), &r), 0);

    // A failed write keeps the old file and says so once.
    const std::string before = read_text(path);
    cyc_file_atomic_fail_step = 1;
    testing::internal::CaptureStderr();
    // 0 means failure here, and the old text must survive it byte for byte.
    EXPECT_EQ(netplay_network_settings_write(path.c_str(), &s), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ(read_text(path), before);
    EXPECT_EQ(err.rfind("[launcher] ", 0), 0u) << err;
}
