// run_window with VANTRY_NETPLAY_LAUNCH set: no window, a fake netplay
// table, and the status file beside the record checked by a strict JSON
// reader (objects of strings and booleans, valid UTF-8 only).
#include "launcher_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

// ---------------------------------------------------------------------------
// A strict reader for the status line: one object whose values are strings
// or booleans, then a line feed.

struct Json {
    // Refers to the caller's text without copying it, so that string must outlive the reader.
    // Indexing at s.size() yields a zero byte, which lets the checks below look one place past the
    // end and fail there.
    const std::string &s;
    size_t i = 0;
    std::map<std::string, std::string> members; // booleans as "true"/"false"

    explicit Json(const std::string &text) : s(text) {}

    // Copies one whole character from position i to out and moves i past it. On failure neither
    // changes.
    bool utf8(std::string &out)
    {
        // The lead byte gives the length: 0xC3 means 2 bytes and 0xE2 means 3. Bytes 0x80 to 0xC1
        // and those above 0xF4 cannot start a character and give 0.
        const unsigned char c = (unsigned char)s[i];
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (size_t k = 1; k < len; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        out.append(s, i, len);
        i += len;
        return true;
    }

    // Expects i on the opening quote and leaves it just after the closing one. Text that ends
    // before a closing quote fails.
    bool string(std::string &out)
    {
        if (s[i] != '"')
            return false;
        for (i++; i < s.size();) {
            const unsigned char c = (unsigned char)s[i];
            if (c == '"') {
                i++;
                return true;
            }
            // JSON forbids raw control characters inside a string, so a tab or line feed that was
            // not replaced or escaped fails here.
            if (c < 32)
                return false;
            if (c == '\\') {
                if (i + 1 >= s.size() || !strchr("\"\\/bfnrt", s[i + 1]))
                    return false; // \u is not produced here
                // Keeps the character after the backslash as it stands: \" adds a quote, but \n
                // adds the letter n.
                out += s[i + 1];
                i += 2;
            } else if (!utf8(out)) {
                return false;
            }
        }
        return false;
    }

    // Reads key and value pairs until a closing brace. A key must follow the opening brace and
    // each comma, so "{}" and a trailing comma are both refused. A repeated key keeps its last
    // value.
    bool object()
    {
        if (s[i++] != '{')
            return false;
        for (;;) {
            std::string key, value;
            if (!string(key) || s[i++] != ':')
                return false;
            if (s.compare(i, 4, "true") == 0) {
                value = "true";
                i += 4;
            } else if (s.compare(i, 5, "false") == 0) {
                value = "false";
                i += 5;
            } else if (!string(value)) {
                return false;
            }
            members[key] = value;
            if (s[i] == ',') {
                i++;
                continue;
            }
            return s[i++] == '}';
        }
    }

    bool parse()
    {
        // The line feed must be the very last byte, so a second object or trailing text makes the
        // parse fail.
        return object() && i + 1 == s.size() && s[i] == '\n';
    }
};

// ---------------------------------------------------------------------------
// The fake table.

struct Fake {
    // 0 accepts the record; the cases use 1 and -1 as refusals.
    int parse_result = 0;
    const char *parse_error = "";
    int take_result = 1;
    // Copied into the record that take_launch fills. With 0 the match counts as unsettled even
    // though take_result is 1.
    int valid = 1;
    const char *error_key = nullptr;
    int done_calls = 0;
};
// Passed to the callbacks as user_data and replaced whole for each case, which also sets
// done_calls back to 0.
Fake fake;
std::string parsed_text;

// Builds the answers for a failing case; the defaults let a case name just the step that goes
// wrong.
Fake refusing(int parse_result, const char *parse_error, int take_result = 1, int valid = 1, const char *key = nullptr)
{
    Fake f;
    f.parse_result = parse_result;
    f.parse_error = parse_error;
    f.take_result = take_result;
    f.valid = valid;
    f.error_key = key;
    return f;
}

// Keeps the text it was given in parsed_text, so the test can compare it with the record file's
// content.
int parse_launch(void *user, const char *text, char *error, int size)
{
    Fake *f = (Fake *)user;
    parsed_text = text;
    snprintf(error, (size_t)size, "%s", f->parse_error);
    return f->parse_result;
}

int take_launch(void *user, LauncherNetplayLaunch *out)
{
    Fake *f = (Fake *)user;
    out->valid = f->valid;
    out->slot = 1;
    out->session_id = 4242;
    memcpy(out->session, "relay", 5);
    return f->take_result;
}

const char *error_key(void *user)
{
    return ((Fake *)user)->error_key;
}

void launch_done(void *user)
{
    ((Fake *)user)->done_calls++;
}

// A temporary folder that is also the working folder while it lives: a host
// without a profile writes its keybinds.ini into the working folder.
struct TempDir {
    fs::path path, previous;
    TempDir()
    {
        // mkdtemp writes the final name over the X letters, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/launcher_handoff_XXXXXX";
        path = mkdtemp(pattern);
        previous = fs::current_path();
        fs::current_path(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        // Leaves the folder before deleting it. The error_code forms report failure without
        // throwing, which matters in a destructor.
        fs::current_path(previous, ec);
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened gives an empty string, so a status file that was not written fails
// the JSON parse.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(NetplayHandoff, StatusFilesForEveryAnswer)
{
    TempDir dir;
    const fs::path record = dir.path / "launch.json";
    const std::string missing = (dir.path / "missing.json").string();
    struct Case {
        const char *name;
        const char *record_text; // null: no record file
        bool with_table, with_take;
        Fake fake;
        int result;
        // The reason as it stands in the file, already escaped: a quote appears as \" and a tab as
        // a space. Each byte that is not part of valid UTF-8 becomes one U+FFFD, so the cut-off
        // pair \xe2\x82 gives two.
        std::string why; // empty: ok
    } cases[] = {
        {"ok", "{\"match\":1}", true, true, {}, 0, ""},
        {"no table",
         "x",
         false,
         false,
         {},
         1,
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"no take slot",
         "x",
         true,
         false,
         {},
         1,
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"missing record", nullptr, true, true, {}, 1, "cannot read the launch record " + missing + ": no such file"},
        {"empty record", "", true, true, {}, 1, "the launch record " + record.string() + " is empty or too large"},
        {"parse refused", "x", true, true, refusing(1, "seat \"2\" is taken\\ by\tX"), 1,
         "seat \\\"2\\\" is taken\\\\ by X"},
        {"parse refused quietly", "x", true, true, refusing(-1, ""), 1, "the game refused the launch record"},
        {"take failed", "x", true, true, refusing(0, "", 0, 1, "net.timeout"), 1,
         "the game could not settle the match: net.timeout"},
        {"invalid record", "x", true, true, refusing(0, "", 1, 0, ""), 1, "the game could not settle the match"},
        {"bytes above 0x7F", "x", true, true, refusing(1, "bad \xff\xfe byte \xc3\xa9 \xe2\x82"), 1,
         "bad \xEF\xBF\xBD\xEF\xBF\xBD byte \xc3\xa9 \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(record, ec);
        // Without this a status file left by the previous case could pass for this one's answer.
        fs::remove(record.string() + ".status", ec);
        const std::string path = c.record_text ? record.string() : missing;
        if (c.record_text)
            std::ofstream(record, std::ios::binary) << c.record_text;
        fake = c.fake;
        LauncherNetplayProvider table = {};
        table.user_data = &fake;
        table.parse_launch = parse_launch;
        table.take_launch = c.with_take ? take_launch : nullptr;
        table.error_key = error_key;
        table.launch_done = launch_done;
        LauncherHostConfig host = {};
        host.netplay_provider = c.with_table ? &table : nullptr;
        // Zeroed, so netplay_match.valid starts at 0 and the failing cases can show that it was
        // left alone.
        LauncherSettings *settings = (LauncherSettings *)calloc(1, sizeof(LauncherSettings));
        // A marker value: the handoff must leave settings other than the match untouched, whether
        // it succeeds or fails.
        settings->volume = 77;
        char out[1024] = "unchanged";
        // Set anew for each case, because run_window removes the variable, as the check after the
        // call expects.
        setenv("VANTRY_NETPLAY_LAUNCH", path.c_str(), 1);
        testing::internal::CaptureStderr();
        const int result = run_window("t", settings, &host, ".", "/roms/game.nes", out, sizeof out);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(getenv("VANTRY_NETPLAY_LAUNCH"), nullptr);
        EXPECT_EQ(result, c.result);
        const std::string status = slurp(path + ".status");
        Json json(status);
        ASSERT_TRUE(json.parse()) << status;
        if (c.why.empty()) {
            EXPECT_EQ(status, "{\"ok\":true}\n");
            EXPECT_STREQ(out, "/roms/game.nes");
            EXPECT_EQ(settings->netplay_match.valid, 1);
            EXPECT_EQ(settings->netplay_match.session_id, 4242u);
            EXPECT_EQ(fake.done_calls, 1);
            EXPECT_EQ(parsed_text, c.record_text);
            EXPECT_EQ(err, "netplay handoff: " + path + " -> session 4242, slot 1\n");
        } else {
            EXPECT_EQ(json.members["ok"], "false");
            EXPECT_EQ(status, "{\"ok\":false,\"why\":\"" + c.why + "\"}\n");
            EXPECT_STREQ(out, "unchanged");
            EXPECT_EQ(settings->netplay_match.valid, 0);
            EXPECT_EQ(fake.done_calls, 0);
            // rfind with position 0 matches just at the start, so this tests for the prefix.
            EXPECT_EQ(err.rfind("netplay handoff: ", 0), 0u) << err;
        }
        EXPECT_EQ(settings->volume, 77);
        free(settings);
    }
    // A failed EXPECT does not stop the loop, so the variable may still be set when it ends.
    unsetenv("VANTRY_NETPLAY_LAUNCH");
}

// Calls the status writer directly with a small buffer. The fixed text around the reason takes 22
// bytes and the terminator one, leaving 41 of 64. An escaped quote takes two bytes, so a cut at
// the byte limit would split the 21st and leave a lone backslash before the closing quote.
TEST(NetplayHandoff, StatusTextStaysJsonWhenCut)
{
    // A long reason full of escapes is cut on a whole character.
    std::string why(3000, '"');
    why += "\xc3\xa9";
    char out[64];
    launcher_netplay_status_json(0, why.c_str(), out, sizeof out);
    std::string line(out);
    Json json(line);
    EXPECT_TRUE(json.parse()) << line;
    // The three-byte and four-byte characters are valid and pass through. The surrogate ED A0 80
    // and the overlong C0 AF are not, so their five bytes become five U+FFFD. The result fits the
    // buffer, so nothing is cut here.
    launcher_netplay_status_json(0, "\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80\xc0\xaf", out, sizeof out);
    line = out;
    EXPECT_EQ(line, "{\"ok\":false,\"why\":\"\xe2\x82\xac\xf0\x9f\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF"
                    "\xBD\xEF\xBF\xBD\"}\n");
}

} // namespace
