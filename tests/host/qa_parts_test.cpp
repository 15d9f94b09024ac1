// Parts of the QA commands that need no window: the confinement of peer
// paths to the QA folder and the state reply built from its parts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "../runner/temp_dir.h"
#include "window_internal.h"

namespace
{

// Checks two window-free helpers: cyc_qa_path_in against a real temporary folder with links and
// subfolders in it, and cyc_qa_state_payload with long, awkward texts. The path test depends on
// its order, since the first accepted call creates the QA folder that the links and the subfolder
// are then placed in. The state test wraps each payload in braces and passes it to Json, a small
// recursive checker that walks the text with a single pointer and keeps none of the values.
TEST(QaPaths, StayInsideTheQaFolder)
{
    TempDir dir;
    const std::string base = dir / "qa";
    mkdir((dir / "outside").c_str(), 0700);
    char out[1100], error[1300];
    // The folder is made on first use, private to the user.
    ASSERT_TRUE(cyc_qa_path_in(base.c_str(), "a.png", out, sizeof out, error, sizeof error)) << error;
    EXPECT_EQ(base + "/a.png", out);
    struct stat st;
    ASSERT_EQ(0, stat(base.c_str(), &st));
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, symlink((dir / "outside").c_str(), (base + "/link").c_str()));
    // outside/f is never created, so this link dangles and must still be reported as a link.
    ASSERT_EQ(0, symlink((dir / "outside/f").c_str(), (base + "/file").c_str()));
    mkdir((base + "/folder").c_str(), 0700);

    // For a refused path, error is a fragment that the message must contain, not the whole
    // message.
    struct Case {
        const char *path;
        const char *error; // null: accepted
    } cases[] = {
        {"shots/deep/x.png", nullptr},
        {"folder/x", nullptr},
        {"", "path: empty"},
        {"/etc/passwd", "must be relative to the QA folder"},
        {"../x.png", "component"},
        {"shots/../../x", "component"},
        {"a//b", "component"},
        {"./a", "component"},
        {"a/", "component"},
        {"link/x.png", "link is not a folder (symbolic links are not followed)"},
        {"file", "path: file is a symbolic link"},
        {"folder", "path: folder is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that text left by an earlier case can't satisfy the search below.
        error[0] = 0;
        const bool ok = cyc_qa_path_in(base.c_str(), c.path, out, sizeof out, error, sizeof error);
        if (!c.error) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(base + "/" + c.path, out);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(std::string::npos, std::string(error).find(c.error)) << error;
        }
    }
    // Folders on the way were made; nothing appeared outside.
    EXPECT_EQ(0, stat((base + "/shots/deep").c_str(), &st));
    // The two names are qa and outside.
    EXPECT_TRUE(dir.names().size() == 2);
    // The QA folder itself may not be a link either.
    TempDir other;
    // A fresh folder lets the link take the name qa before first use. Its target is a real folder,
    // so being a link is the only reason to refuse it.
    ASSERT_EQ(0, symlink((dir / "outside").c_str(), (other / "qa").c_str()));
    EXPECT_FALSE(cyc_qa_path_in((other / "qa").c_str(), "x", out, sizeof out, error, sizeof error));
}

// A JSON checker: true when the text is one JSON value and nothing more.
struct Json {
    // The next character to check; the text must end in a NUL and outlive the checker.
    const char *p;
    void blank()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
    }
    // Moves p only on a match, so value() can try one word after another from the same place.
    bool literal(const char *word)
    {
        const size_t n = strlen(word);
        if (strncmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }
    bool string()
    {
        if (*p++ != '"')
            return false;
        while (*p && *p != '"') {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control bytes.
            if ((unsigned char)*p < 0x20)
                return false;
            if (*p == '\\') {
                p++;
                if (*p == 'u') {
                    // A NUL is no hex digit, so a text that ends early stops the loop at its
                    // terminator.
                    for (int i = 1; i <= 4; i++)
                        if (!isxdigit((unsigned char)p[i]))
                            return false;
                    // Leaves p on the last hex digit; the shared p++ below steps off it, as it
                    // does for a one-letter escape.
                    p += 4;
                } else if (!strchr("\"\\/bfnrt", *p) || !*p) {
                    // strchr also finds the terminating NUL, hence the separate test for a text
                    // that ends right after a backslash.
                    return false;
                }
            }
            p++;
        }
        return *p++ == '"';
    }
    // Takes a run of number characters as one token without checking their order; an empty run
    // fails, which is how value() refuses an unknown character.
    bool number()
    {
        const char *start = p;
        if (*p == '-')
            p++;
        while (isdigit((unsigned char)*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-')
            p++;
        return p > start;
    }
    bool value()
    {
        blank();
        bool ok;
        if (*p == '{') {
            p++;
            blank();
            // The empty object is handled here because the loop below demands a member each time
            // round, which also refuses {"a":1,}.
            if (*p == '}')
                return ++p, true;
            do {
                blank();
                if (!string())
                    return false;
                blank();
                if (*p++ != ':' || !value())
                    return false;
                // The loop condition steps over the comma as it tests it; p++ yields a non-null
                // pointer, so it counts as true.
                blank();
            } while (*p == ',' && p++);
            ok = *p++ == '}';
        } else if (*p == '[') {
            p++;
            blank();
            if (*p == ']')
                return ++p, true;
            do {
                if (!value())
                    return false;
                blank();
            } while (*p == ',' && p++);
            ok = *p++ == ']';
        } else if (*p == '"') {
            ok = string();
        } else {
            ok = literal("true") || literal("false") || literal("null") || number();
        }
        blank();
        return ok;
    }
    static bool valid(const std::string &text)
    {
        Json j{text.c_str()};
        // Anything left after the value fails, such as the second brace in {"a":1}}.
        return j.value() && *j.p == 0;
    }
};

TEST(QaState, EightControllersAndTheLongestTextsStayWholeJson)
{
    // Quotes and backslashes double when escaped, so 63 title characters need 126 in the reply.
    std::string title(63, '"'), body(255, '\\');
    body[10] = '\n';
    body[20] = '\x01';
    std::string hle(1000, 'h'), disk_save(1000, '\x7f'), binding(63, '"');
    char states[320];
    snprintf(states, sizeof states, "\"state_panel\":\"closed\",\"state_slot\":1,\"rewind_count\":0");
    CycQaStateView v = {};
    v.frame = INT64_MAX;
    // The view holds bare pointers, so the strings behind it must live until the last payload is
    // built.
    v.toast_visible = true;
    v.toast_title = title.c_str();
    v.toast_body = body.c_str();
    v.hle = hle.c_str();
    v.disk_save = disk_save.c_str();
    v.disk_binding = binding.c_str();
    v.pad_count = CYC_MAX_CONTROLLERS;
    static char guid[CYC_MAX_CONTROLLERS][CYC_DEVICE_ID_SIZE];
    for (int i = 0; i < CYC_MAX_CONTROLLERS; i++) {
        // Padded to 39 digits, so each controller gets a long id of its own: 3 becomes 38 zeros
        // and a 3.
        snprintf(guid[i], sizeof guid[i], "%039d", i);
        v.pad_guid[i] = guid[i];
        // Sets the 21 lowest button bits.
        v.pad_buttons[i] = 0x1FFFFF;
    }
    v.states_members = states;
    const std::string payload = cyc_qa_state_payload(&v);
    ASSERT_TRUE(Json::valid("{" + payload + "}")) << payload;
    // hle and disk_save alone bring 2000 characters, so a reply cut at 2048 bytes would fail here.
    EXPECT_GT(payload.size(), 2048u);
    // Every controller is listed, the states-panel members come last.
    size_t pads = 0;
    for (size_t at = payload.find("{\"guid\":"); at != std::string::npos; at = payload.find("{\"guid\":", at + 1))
        pads++;
    EXPECT_EQ((size_t)CYC_MAX_CONTROLLERS, pads);
    // Equal only when the last match of states ends exactly where the payload does.
    EXPECT_EQ(payload.size() - strlen(states), payload.rfind(states));
    // A hidden toast shows empty texts.
    v.toast_visible = false;
    // title and body are still set in the view, so the empty texts must follow from the visible
    // flag.
    const std::string hidden = cyc_qa_state_payload(&v);
    EXPECT_NE(std::string::npos, hidden.find("\"toast\":{\"visible\":false,\"title\":\"\",\"body\":\"\"}"));
    EXPECT_TRUE(Json::valid("{" + hidden + "}"));
    EXPECT_FALSE(Json::valid("{\"a\":\"\x01\"}")); // the checker refuses a raw control byte
}

} // namespace
