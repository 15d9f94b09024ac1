// The game password: the text file's first line and the 22-byte record,
// read, refused and rewritten through the atomic writer.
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

namespace fs = std::filesystem;

namespace
{

// Drives launcher_password_load and launcher_password_save on real files in a fresh temporary
// folder, then compares the model's password_text with the bytes on disk. A test picks the text
// form or the record form by setting password_path or password_record_path on a zeroed model,
// which keeps pointers into the fixture's strings. record() builds the valid and damaged records,
// while slurp and put move raw bytes. cyc_file_atomic_fail_step is a global that makes a write
// fail, so it has to be 0 again before a save that should succeed.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        // The model comes from calloc, so it must go back through free, not delete.
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // A missing file also reads as an empty string, so a comparison with "" cannot tell the two
    // apart.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// A record as a game would write it; `tweak` damages one part.
std::string record(const uint8_t digits[12], int version = 1, int check_delta = 0)
{
    // The explicit length keeps the NUL after SKXPASS; the parts add up to 8 + 1 + 12 + 1 = 22
    // bytes.
    std::string r("SKXPASS\0", 8);
    r += (char)version;
    r.append((const char *)digits, 12);
    // For digits starting 1, 2 the value goes 1 ^ 0x9A = 155, then (155 * 33) ^ 2 = 5113. Unsigned
    // overflow just wraps, and only the low byte ends up in the record.
    uint32_t c = digits[0] ^ 0x9Au;
    for (int i = 1; i < 12; i++)
        c = (c * 33u) ^ digits[i];
    r += (char)(uint8_t)(c + (uint32_t)check_delta);
    return r;
}

class Password : public ::testing::Test
{
protected:
    fs::path root;
    ModelPtr m{(LauncherModel *)calloc(1, sizeof(LauncherModel))};
    std::string text_path, record_path;
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/launcher_password_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        text_path = (root / "skarrow2_password.txt").string();
        record_path = (root / "save.dat").string();
    }
    void TearDown() override
    {
        // The hook outlives the fixture, so it is cleared here too and cannot leak into the next
        // test.
        cyc_file_atomic_fail_step = 0;
        fs::remove_all(root);
    }
};

TEST_F(Password, TextFileFirstLine)
{
    m->password_path = text_path.c_str();
    struct Case {
        const char *file;
        const char *shown;
    };
    const Case cases[] = {
        {"BKD7-Q2\r\nsecond line\n", "BKD7-Q2"},
        {"no newline", "no newline"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        put(text_path, c.file);
        launcher_password_load(m.get());
        EXPECT_STREQ(m->password_text, c.shown);
    }
    // A long first line is cut to 127 characters.
    put(text_path, std::string(300, 'x') + "\n");
    launcher_password_load(m.get());
    EXPECT_EQ(strlen(m->password_text), 127u);

    // Saving writes the line and reloads it; a failed write keeps the old file.
    launcher_password_save(m.get(), "NEW-PASS");
    EXPECT_EQ(slurp(text_path), "NEW-PASS\n");
    EXPECT_STREQ(m->password_text, "NEW-PASS");
    cyc_file_atomic_fail_step = 4;
    launcher_password_save(m.get(), "LOST");
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ(slurp(text_path), "NEW-PASS\n");
    EXPECT_STREQ(m->password_text, "NEW-PASS");
    // A null password is written as an empty line; the save is not skipped.
    launcher_password_save(m.get(), nullptr);
    EXPECT_EQ(slurp(text_path), "\n");

    // A folder or a FIFO in place of the file is never read nor replaced.
    fs::remove(text_path);
    fs::create_directories(text_path);
    launcher_password_load(m.get());
    EXPECT_STREQ(m->password_text, "");
    launcher_password_save(m.get(), "X");
    EXPECT_TRUE(fs::is_directory(text_path));
    // fs::remove deletes a folder only when it is empty, so this step also relies on the save
    // having left nothing inside.
    fs::remove(text_path);
    ASSERT_EQ(mkfifo(text_path.c_str(), 0600), 0);
    // A blocking open of a FIFO without a writer would hang the test here rather than fail it.
    launcher_password_load(m.get());
    launcher_password_save(m.get(), "X");
    EXPECT_TRUE(fs::is_fifo(text_path));
    EXPECT_STREQ(m->password_text, "");
    // Switching to the record form with twelve valid digits leaves the file type as the reason to
    // refuse.
    m->password_path = nullptr;
    m->password_record_path = text_path.c_str();
    launcher_password_save(m.get(), "111122223333");
    EXPECT_TRUE(fs::is_fifo(text_path));
}

TEST_F(Password, RecordRead)
{
    const uint8_t good[12] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    uint8_t zero[12], nine[12];
    memcpy(zero, good, 12);
    memcpy(nine, good, 12);
    // record() computes the check byte over the changed digits too, so the range 1 to 8 is the one
    // rule these two break.
    zero[5] = 0;
    nine[11] = 9;
    struct Case {
        const char *name;
        std::string record;
        const char *shown;
    };
    const Case cases[] = {
        {"valid", record(good), "1234-5678-8765"},
        {"digit_0", record(zero), ""},
        {"digit_9", record(nine), ""},
        {"wrong_version", record(good, 2), ""},
        {"wrong_check_byte", record(good, 1, 1), ""},
        {"short", record(good).substr(0, 21), ""},
    };
    m->password_record_path = record_path.c_str();
    m->password_record_offset = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The filler shows that the offset is honoured: a whole record ends at byte 62, the short
        // one at 61. The valid case runs first, so each refusal must also clear the password it
        // left in the model.
        put(record_path, std::string(40, '\xEE') + c.record);
        launcher_password_load(m.get());
        EXPECT_STREQ(m->password_text, c.shown);
    }
}

TEST_F(Password, RecordSave)
{
    m->password_record_path = record_path.c_str();
    struct Case {
        const char *name;
        const char *text;
        bool written;
    };
    // Dashes and white space are skipped, but what remains must be exactly twelve digits from 1 to
    // 8.
    const Case cases[] = {
        {"grouped", "1234-5678-8765", true},       {"blanks_and_tabs", " 1 2 3 4\t5 6 7 8\r\n8 7 6 5 ", true},
        {"eleven_digits", "1234-5678-876", false}, {"thirteen_digits", "1234-5678-87654", false},
        {"digit_9", "1234-5678-8769", false},      {"digit_0", "0234-5678-8765", false},
        {"letter", "1234-5678-876A", false},       {"empty", "", false},
    };
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = std::string(100, '\x5A');
        put(record_path, before);
        // 2040 + 22 = 2062 lies past the default size of 2,048, so the file has to grow to the end
        // of the record.
        m->password_record_offset = 2040;
        m->password_record_file_size = 0;
        launcher_password_save(m.get(), c.text);
        const std::string after = slurp(record_path);
        if (!c.written) {
            EXPECT_EQ(after, before);
            continue;
        }
        // 100 bytes grow to 2,062: the old bytes, zeros, then the record.
        ASSERT_EQ(after.size(), 2062u);
        EXPECT_EQ(after.substr(0, 100), before);
        EXPECT_EQ(after.substr(100, 1940), std::string(1940, '\0'));
        EXPECT_EQ(after.substr(2040), record(digits));
        EXPECT_STREQ(m->password_text, "1234-5678-8765");
    }

    // A larger file keeps every byte around the record; a new file gets the
    // default size of 2,048 bytes.
    std::string big(4096, '\0');
    // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so shifted or zeroed
    // bytes would show.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 7);
    put(record_path, big);
    m->password_record_offset = 10;
    launcher_password_save(m.get(), "888877776666");
    const std::string after = slurp(record_path);
    ASSERT_EQ(after.size(), big.size());
    EXPECT_EQ(after.substr(0, 10), big.substr(0, 10));
    // The record covers bytes 10 to 31, so the untouched tail starts at 32.
    EXPECT_EQ(after.substr(32), big.substr(32));
    EXPECT_STREQ(m->password_text, "8888-7777-6666");

    fs::remove(record_path);
    // A negative offset does not refuse the save: the file is still created and the password
    // shown.
    m->password_record_offset = -5;
    launcher_password_save(m.get(), "111122223333");
    EXPECT_EQ(fs::file_size(record_path), 2048u);
    EXPECT_STREQ(m->password_text, "1111-2222-3333");

    // A failed write keeps the old file and the shown password.
    const std::string kept = slurp(record_path);
    cyc_file_atomic_fail_step = 1;
    launcher_password_save(m.get(), "444455556666");
    cyc_file_atomic_fail_step = 0;
    EXPECT_EQ(slurp(record_path), kept);
    EXPECT_STREQ(m->password_text, "1111-2222-3333");
}

} // namespace
