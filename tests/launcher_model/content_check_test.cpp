// Content inspection over real files in a temporary folder: headers,
// expectations, known dumps, archives and unreadable paths, each with its
// status, status line, size text, hash texts and "Copy details" report.
// Expected digests come from sha256sum and sha1sum over the bytes that
// should be hashed, written to a file of their own.
#include "launcher_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The model is allocated with calloc as plain memory, so it has to go back through free; the
// default deleter would call delete on memory that new did not hand out.
struct ModelDeleter {
    void operator()(LauncherModel *m) const
    {
        free(m);
    }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelDeleter>;

// Calloc leaves the fields not set here at zero or null, so a test starts with no expected
// digests, known dumps or callbacks. The title and content word are the ones that reappear in the
// expected lines, as in "Skarrow 2: ROM not verified".
ModelPtr blank_model()
{
    ModelPtr m((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    m->title = "Skarrow 2";
    m->content_word = "ROM";
    m->disc_selected = -1;
    return m;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before an inspection or a digest tool opens the path. An existing file is replaced.
void put(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The first word printed by a command run on a file ("sha256sum path").
std::string tool_digest(const char *tool, const fs::path &p)
{
    // The single quotes keep the shell from splitting the path; they work as long as the path
    // itself holds no single quote, which is true of the names built in these tests.
    const std::string cmd = std::string(tool) + " '" + p.string() + "'";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return "";
    char line[256] = "";
    const bool ok = fgets(line, sizeof line, f) != nullptr;
    pclose(f);
    if (!ok)
        return "";
    // The tools print the digest, then spaces and the path, so cutting at the first space leaves
    // the hex text alone. A tool that prints nothing ends in the empty string returned above.
    return std::string(line, strcspn(line, " \n"));
}

// Makes repeatable bytes that differ by seed. The i >> 8 term moves each 256-byte block on by one,
// so neighbouring blocks differ: with seed 7, byte 0 is 49 and byte 256 is 50.
std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

// Builds a 16-byte iNES header followed by prg_bytes of pattern data. The amount of data need not
// agree with the bank counts in the header.
std::string ines(size_t prg_bytes, unsigned seed = 1)
{
    // The explicit length of 16 is needed because the literal contains zero bytes; without it the
    // string would end after the first six characters.
    std::string h("NES\x1A\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    return h + pattern(prg_bytes, seed);
}

// Gives lowercase hex, two digits a byte, which is the form the expected "SHA-256 ..." texts use.
// The three-byte buffer holds two digits and the terminator.
std::string hex_of(const uint8_t *d, int n)
{
    std::string s;
    char b[3];
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Gives each test a fresh folder and the helpers that turn the model's C-style text output into
// strings. Reference digests are computed by outside tools, so the hashing under test is not
// compared with itself.
class ContentCheck : public ::testing::Test
{
protected:
    fs::path root;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/launcher_content_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
    }
    void TearDown() override
    {
        fs::remove_all(root);
    }

    // sha256sum and sha1sum of the bytes that should be hashed.
    void reference(const std::string &hashed, std::string *sha256, std::string *sha1)
    {
        // The bytes to be hashed get a file of their own because the tools hash whole files and
        // cannot skip a header. It is removed afterwards so that it does not stay beside the
        // inspected files.
        const fs::path p = root / "reference.bin";
        put(p, hashed);
        *sha256 = tool_digest("sha256sum", p);
        *sha1 = tool_digest("sha1sum", p);
        fs::remove(p);
    }

    std::string report(const LauncherModel *m)
    {
        char buf[4096];
        // The returned count must equal the length of the text written, without the terminator.
        // The check sits here so that each report a test asks for is covered.
        const int n = launcher_content_report(m, buf, sizeof buf);
        EXPECT_EQ((size_t)n, strlen(buf));
        return buf;
    }
    std::string status_line(const LauncherModel *m)
    {
        char buf[64];
        launcher_content_status_line(m, buf, sizeof buf);
        return buf;
    }
};

// Headers: which bytes are hashed, by file size and signature.
TEST_F(ContentCheck, HeadersSkippedBySignatureAndSize)
{
    // `skip` is the number of leading bytes that must stay out of the hashes and out of the size
    // text.
    struct Case {
        const char *name;
        std::string bytes;
        size_t skip;
        const char *size_text;
    };
    // The whole file is 1536 bytes, or 1024 + 512, the same size as the copier_header case below.
    // Here the signature must win, so 16 bytes are skipped and not 512.
    const std::string nes_1536 = ines(1536 - 16, 2);
    // The signature-only file is exactly 16 bytes, with nothing after the header, so it is hashed
    // whole. In the large copier case 2 MiB remain once 512 bytes are dropped, which gives 2.00 MB
    // and 2 * 8 = 16 Mbit.
    const Case cases[] = {
        {"ines_small", ines(32), 16, "0.00 MB (0 Mbit)"},
        {"ines_at_copier_size", nes_1536, 16, "0.00 MB (0 Mbit)"},
        {"ines_signature_only", std::string("NES\x1A", 4) + std::string(12, '\x01'), 0, "0.00 MB (0 Mbit)"},
        {"copier_header", pattern(1536, 3), 512, "0.00 MB (0 Mbit)"},
        {"copier_header_large", pattern(1024 * 1024 * 2 + 512, 4), 512, "2.00 MB (16 Mbit)"},
        {"other_size", pattern(1000, 5), 0, "0.00 MB (0 Mbit)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the .nes extension, so the different skips can come only from the
        // content and the size.
        const fs::path file = root / (std::string(c.name) + ".nes");
        put(file, c.bytes);
        std::string sha256, sha1;
        reference(c.bytes.substr(c.skip), &sha256, &sha1);
        // The checksum starts at the same offset as the reference digests, so a wrong skip shows
        // up in all three hashes.
        const uint32_t crc = crc32_update(c.bytes.data() + c.skip, c.bytes.size() - c.skip);
        char crc_text[9];
        snprintf(crc_text, sizeof crc_text, "%08X", crc);

        ModelPtr m = blank_model();
        launcher_content_inspect(m.get(), file.c_str());
        // The blank model expects no digest and lists no known dump, so there is nothing to judge
        // the file against and the result is "not verified" rather than "not recognized".
        EXPECT_EQ(m->content_status, LAUNCHER_CONTENT_NOT_VERIFIED);
        EXPECT_EQ(status_line(m.get()), "ROM not verified");
        EXPECT_STREQ(m->content_size_text, c.size_text);
        EXPECT_EQ(m->content_sha256_hex, sha256);
        EXPECT_EQ(m->content_sha1_hex, sha1);
        EXPECT_STREQ(m->content_crc32_hex, crc_text);
        EXPECT_EQ(m->content_file_name, std::string(c.name) + ".nes");
        // Comparing the whole report also proves that no "Identified as", "Required" or
        // explanation line appears when the host gave no expectations.
        EXPECT_EQ(report(m.get()), "Skarrow 2: ROM not verified\nFile: " + file.string() + "\nSHA-256: " + sha256 +
                                       "\nSHA-1: " + sha1 + "\nCRC32: " + crc_text + "\n");
    }
}

// One host setup and the verdict it must lead to. All rows inspect the same file, so a different
// result comes from the expectations, known dumps or callback that `host` installs.
struct DumpCase {
    const char *name;
    // Fills the host side of the model; `file` holds the bytes after the
    // header, digests ready.
    std::function<void(LauncherModel *)> host;
    // In these tables 1 goes with "ROM verified", 3 with "Wrong ROM" and 4 with "ROM not
    // recognized".
    int status;
    const char *line;
    std::string explanation; // whole text; "" for none
    const char *identified;
};

TEST_F(ContentCheck, ExpectationsAndKnownDumps)
{
    const std::string rom = ines(4096, 7);
    const fs::path file = root / "game.nes";
    put(file, rom);
    std::string sha256, sha1;
    reference(rom.substr(16), &sha256, &sha1);
    const uint32_t crc = crc32_update(rom.data() + 16, rom.size() - 16);
    char crc_text[9];
    snprintf(crc_text, sizeof crc_text, "%08X", crc);

    // Static storage lets the lambdas below use the arrays, and the pointers made from them,
    // without capturing, and keeps them alive while a model points at them.
    static uint8_t digest[32], other_digest[32];
    sha256_digest(rom.data() + 16, rom.size() - 16, digest);
    // A filler digest that differs from the file's own, used wherever a case needs an expectation
    // the file fails.
    memset(other_digest, 0xA5, sizeof other_digest);
    static const uint8_t(*const match_list)[32] = &digest;
    static const uint8_t(*const other_list)[32] = &other_digest;
    const std::string other_hex = hex_of(other_digest, 32);
    const std::string needs_other = "the ROM it was built from (SHA-256 " + other_hex + ")";

    // The known-dump rows keep c_str() pointers into these strings, so they must be assigned
    // before the tables below are initialized; a later assignment could move the text and leave
    // the rows pointing at old memory.
    static std::string s256, s1, upper_crc;
    s256 = sha256;
    s1 = sha1;
    upper_crc = crc_text;
    // Despite its name this ends up as the uppercase form. The inspection reports lowercase SHA-1,
    // so a match against this text proves that case is ignored.
    static std::string lower_sha1_upper;
    lower_sha1_upper = sha1;
    for (char &ch : lower_sha1_upper)
        ch = (char)toupper((unsigned char)ch);
    // The row matches the file by SHA-256, but its fifth field is 0, which marks a dump that is
    // recognized and not accepted. The last field is a note that closes the explanation.
    static const LauncherKnownDump wrong_row[] = {
        {"Skarrow 2 (Europe)", s256.c_str(), nullptr, nullptr, 0, "The European release runs at 50 Hz."},
    };
    // Both rows match the file, the first by CRC32 and the second by SHA-1. Only the second
    // carries 1, so it must be chosen although it comes later.
    static const LauncherKnownDump replaced_rows[] = {
        {"Skarrow 2 (Beta)", nullptr, nullptr, upper_crc.c_str(), 0, nullptr},
        {"Skarrow 2 (USA)", nullptr, lower_sha1_upper.c_str(), nullptr, 1, nullptr},
    };
    // A row matching on one hash but not another does not match.
    static const LauncherKnownDump half_row[] = {
        {"Skarrow 2 (Proto)", s256.c_str(), "0000000000000000000000000000000000000000", nullptr, 0, nullptr},
        {"Skarrow 2 (USA)", "11", nullptr, nullptr, 1, nullptr},
    };
    static const char *const sha1_list[] = {lower_sha1_upper.c_str()};

    const DumpCase cases[] = {
        {"sha256_matches", [](LauncherModel *m) { m->expected_sha256 = match_list, m->expected_sha256_count = 1; }, 1,
         "ROM verified", "", ""},
        {"sha1_any_case",
         [](LauncherModel *m) {
             m->expected_sha1 = sha1_list;
             m->expected_sha1_count = 1;
         },
         1, "ROM verified", "", ""},
        {"another_file", [](LauncherModel *m) { m->expected_sha256 = other_list, m->expected_sha256_count = 1; }, 4,
         "ROM not recognized",
         "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
         "dump. Skarrow 2 needs " +
             needs_other + ".",
         ""},
        {"two_kinds_one_matching",
         [crc](LauncherModel *m) {
             // The SHA-256 matches, but the CRC32 is wrong by one bit. One matching kind is not
             // enough: each kind of hash the host supplies has to agree.
             m->expected_sha256 = match_list;
             m->expected_sha256_count = 1;
             m->has_expected_crc32 = 1;
             m->expected_crc32 = crc ^ 1;
         },
         4, "ROM not recognized", "", ""},
        {"wrong_known_dump",
         [](LauncherModel *m) {
             // The expected digest fails as in another_file, yet the matching known row turns the
             // verdict from "not recognized" into "Wrong ROM" and names the dump.
             m->expected_sha256 = other_list;
             m->expected_sha256_count = 1;
             m->known_dumps = wrong_row;
             m->known_dump_count = 1;
         },
         3, "Wrong ROM",
         "This is Skarrow 2 (Europe). Skarrow 2 needs " + needs_other + ". The European release runs at 50 Hz.",
         "Skarrow 2 (Europe)"},
        {"supported_row_replaces",
         [](LauncherModel *m) {
             // No expected digest is set here, so the row marked 1 is enough to verify the file.
             m->known_dumps = replaced_rows;
             m->known_dump_count = 2;
         },
         1, "ROM verified", "", "Skarrow 2 (USA)"},
        {"half_matching_row",
         [](LauncherModel *m) {
             // The row marked 1 does not match, but it still supplies the "needs" text, including
             // its hash exactly as listed: "Skarrow 2 (USA) (SHA-256 11)". The general note then
             // ends the explanation.
             m->known_dumps = half_row;
             m->known_dump_count = 2;
             m->known_dump_note = "Dumps are listed in the manual.";
         },
         4, "ROM not recognized",
         "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
         "dump. Skarrow 2 needs Skarrow 2 (USA) (SHA-256 11). Dumps are listed in the manual.",
         ""},
        {"identify_unknown",
         [](LauncherModel *m) {
             m->expected_sha256 = other_list;
             m->expected_sha256_count = 1;
             m->identify_unknown_data = (void *)"user";
             // The file is 4112 bytes, so 4096 remain after the header. With wrong arguments the
             // callback returns 0, and the missing translation sentence then fails the explanation
             // check.
             m->identify_unknown = [](void *user, const uint8_t *data, size_t size, char *out, int32_t out_size) {
                 // The bytes after the header reach the host.
                 if (strcmp((const char *)user, "user") != 0 || size != 4096 || data[0] != pattern(1, 7)[0])
                     return 0;
                 snprintf(out, (size_t)out_size, "It looks like a fan translation.");
                 return 1;
             };
         },
         4, "ROM not recognized",
         "This file matches no known dump. It looks like a fan translation. Skarrow 2 needs " + needs_other + ".", ""},
        {"identify_unknown_empty_answer",
         [](LauncherModel *m) {
             m->expected_sha256 = other_list;
             m->expected_sha256_count = 1;
             // Returning 1 with an empty text counts as no answer, so the general sentence about
             // revisions and hacks stays.
             m->identify_unknown = [](void *, const uint8_t *, size_t, char *out, int32_t) {
                 out[0] = 0;
                 return 1;
             };
         },
         4, "ROM not recognized",
         "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
         "dump. Skarrow 2 needs " +
             needs_other + ".",
         ""},
    };
    for (const DumpCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = blank_model();
        c.host(m.get());
        launcher_content_inspect(m.get(), file.c_str());
        EXPECT_EQ(m->content_status, c.status);
        EXPECT_EQ(status_line(m.get()), c.line);
        // An empty explanation is compared only for a verified file. For another status it leaves
        // the text unchecked, as in two_kinds_one_matching.
        if (!c.explanation.empty() || c.status == 1) {
            EXPECT_EQ(m->explanation, c.explanation);
        }
        EXPECT_STREQ(m->identified_as, c.identified);
        EXPECT_EQ(m->content_sha256_hex, sha256);
        EXPECT_STREQ(m->content_size_text, "0.00 MB (0 Mbit)");
        EXPECT_EQ(launcher_rom_verified(m.get()), c.status == 1);

        const std::string r = report(m.get());
        // rfind with position 0 can match only at the start, so this tests that the report begins
        // with the title and status line.
        EXPECT_EQ(r.rfind(std::string("Skarrow 2: ") + c.line + "\n", 0), 0u) << r;
        EXPECT_NE(r.find("SHA-256: " + sha256 + "\nSHA-1: " + sha1 + "\nCRC32: " + crc_text + "\n"), std::string::npos);
        if (c.identified[0]) {
            EXPECT_NE(r.find(std::string("Identified as: ") + c.identified + "\n"), std::string::npos) << r;
        }
        // The required text is taken from the model and not from the table, so the check follows
        // whatever the setup asks for and is skipped when that is empty.
        char needs[640];
        launcher_content_needs_text(m.get(), needs);
        if (needs[0]) {
            EXPECT_NE(r.find(std::string("Required: ") + needs + "\n"), std::string::npos) << r;
        }
        if (m->explanation[0]) {
            // The explanation must be the last thing in the report; the extra 1 in the length is
            // its closing newline.
            EXPECT_EQ(r.substr(r.size() - strlen(m->explanation) - 1), std::string(m->explanation) + "\n");
        }
    }
}

TEST_F(ContentCheck, ArchivesEmptyAndUnreadablePaths)
{
    const fs::path fifo = root / "pipe.nes";
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait forever,
    // so an inspection that does not guard against it shows up as a hanging test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(root / "folder.nes");
    const fs::path deleted = root / "deleted.nes";
    // The file is created and removed again, so the path is well formed and its folder exists, and
    // only the file is missing.
    put(deleted, ines(64));
    fs::remove(deleted);

    static uint8_t expected[32];
    // Every case has an expected digest that does not match, which shows that the archive and
    // unreadable verdicts come before "not recognized".
    memset(expected, 0x11, sizeof expected);
    static const uint8_t(*const list)[32] = &expected;

    struct Case {
        const char *name;
        std::string bytes; // written to name when not empty or `make` is set
        // This flag alone decides whether the loop writes a file called `name`; rows without it
        // inspect `path` instead.
        bool make;
        fs::path path;
        int status;
        const char *line;
        const char *size_text;
        const char *explanation;
    };
    const std::string zip = std::string("PK\x03\x04", 4) + pattern(96, 1);
    // copier.zip is 4 + 1532 = 1536 bytes, a size that otherwise means a copier header, so the
    // archive signature has to be looked for at the very start of the file. The gzip case shows
    // that two bytes are enough to recognize one.
    const Case cases[] = {
        {"rom.zip",
         zip,
         true,
         {},
         5,
         "Archive, not a ROM",
         "0.00 MB (0 Mbit)",
         "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"copier.zip",
         std::string("PK\x05\x06", 4) + pattern(1532, 2),
         true,
         {},
         5,
         "Archive, not a ROM",
         "0.00 MB (0 Mbit)",
         "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"rom.7z",
         std::string("7z\xBC\xAF\x27\x1C", 6) + pattern(10, 3),
         true,
         {},
         5,
         "Archive, not a ROM",
         "0.00 MB (0 Mbit)",
         "This is a 7-Zip archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"rom.rar",
         std::string("Rar!\x1A\x07", 6) + pattern(10, 4),
         true,
         {},
         5,
         "Archive, not a ROM",
         "0.00 MB (0 Mbit)",
         "This is a RAR archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"rom.gz",
         std::string("\x1F\x8B", 2),
         true,
         {},
         5,
         "Archive, not a ROM",
         "0.00 MB (0 Mbit)",
         "This is a gzip archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"empty.nes", "", true, {}, 6, "ROM unreadable", "--", "This file is empty."},
        {"deleted", "", false, deleted, 6, "ROM unreadable", "--",
         "This file could not be opened. It may have been moved or deleted."},
        {"folder", "", false, root / "folder.nes", 6, "ROM unreadable", "--", "This file could not be read."},
        {"fifo", "", false, fifo, 6, "ROM unreadable", "--", "This file could not be read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = c.path;
        if (c.make) {
            path = root / c.name;
            put(path, c.bytes);
        }
        ModelPtr m = blank_model();
        m->expected_sha256 = list;
        m->expected_sha256_count = 1;
        launcher_content_inspect(m.get(), path.c_str());
        EXPECT_EQ(m->content_status, c.status);
        EXPECT_EQ(status_line(m.get()), c.line);
        EXPECT_STREQ(m->content_size_text, c.size_text);
        EXPECT_STREQ(m->explanation, c.explanation);
        const std::string r = report(m.get());
        // The report gives the full path even when the file could not be opened.
        EXPECT_EQ(r.rfind("Skarrow 2: " + std::string(c.line) + "\nFile: " + path.string() + "\n", 0), 0u) << r;
        // Archives are hashed; unreadable files have no hash lines.
        EXPECT_EQ(r.find("SHA-256: ") != std::string::npos, c.status == 5) << r;
        EXPECT_NE(r.find(std::string(c.explanation) + "\n"), std::string::npos);
    }

    // Without a file, and with a status no inspection gives.
    ModelPtr m = blank_model();
    launcher_content_inspect(m.get(), nullptr);
    EXPECT_EQ(status_line(m.get()), "No ROM loaded");
    EXPECT_STREQ(m->content_file_name, "(none)");
    EXPECT_STREQ(m->content_size_text, "--");
    EXPECT_EQ(report(m.get()), "Skarrow 2: No ROM loaded\nFile: (none)\n");
    // Only these two fields change after the null inspection. The line moves from "No ROM loaded"
    // to "not recognized" because a file now counts as chosen, and it begins with the host's own
    // word.
    m->content_chosen = 1;
    m->content_word = "Disk";
    EXPECT_EQ(status_line(m.get()), "Disk not recognized");
}

// A 256 MiB sparse file is hashed in a child process whose peak memory stays
// near that of a child that inspects nothing (8 times the margin).
TEST_F(ContentCheck, LargeFileHashesStreamWithFlatMemory)
{
    const fs::path big = root / "big.bin";
    {
        FILE *f = fopen(big.c_str(), "wb");
        ASSERT_TRUE(f);
        // Extending the empty file sets its length to 2^28 bytes without writing them; the
        // unwritten part reads back as zeros.
        ASSERT_EQ(ftruncate(fileno(f), (off_t)1 << 28), 0);
        fclose(f);
    }

    // Peak resident size in KiB of a child running `inspect` and the digests
    // it reported through a pipe.
    auto run_child = [&](const char *path, std::string *digests) -> long {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            ModelPtr m = blank_model();
            if (path)
                launcher_content_inspect(m.get(), path);
            const std::string out =
                std::string(m->content_sha256_hex) + " " + m->content_sha1_hex + " " + m->content_size_text;
            if (write(fds[1], out.data(), out.size()) != (ssize_t)out.size())
                _exit(1);
            // _exit skips destructors and exit handlers, so the child neither removes the test
            // folder nor flushes output buffers copied from the parent.
            _exit(0);
        }
        // The parent must close its own write end, or the read loop below would never see the end
        // of the data.
        close(fds[1]);
        char buf[256];
        ssize_t n, total = 0;
        while ((n = read(fds[0], buf + total, sizeof buf - 1 - (size_t)total)) > 0)
            total += n;
        close(fds[0]);
        buf[total] = 0;
        *digests = buf;
        int status = 0;
        struct rusage usage;
        // wait4 reports the usage of this one child, so the figure is not mixed with that of other
        // children. A child that failed gives -1, which the assertions below reject.
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return usage.ru_maxrss;
    };

    std::string empty_run, big_run;
    const long base_kib = run_child(nullptr, &empty_run);
    const long peak_kib = run_child(big.c_str(), &big_run);
    ASSERT_GT(base_kib, 0);
    ASSERT_GT(peak_kib, 0);
    printf("peak memory: empty run %ld KiB, 256 MiB inspection %ld KiB\n", base_kib, peak_kib);
    // Subtracting the baseline removes what both children inherit from the parent. The limit is 32
    // MiB, an eighth of the file, so reading the file whole into memory would exceed it.
    EXPECT_LT(peak_kib - base_kib, 32L * 1024);

    // 2^28 bytes: no header is skipped.
    const std::string sha256 = tool_digest("sha256sum", big);
    const std::string sha1 = tool_digest("sha1sum", big);
    // Stops here if the tool gave no digest, because tool_digest returns an empty string in that
    // case.
    ASSERT_EQ(sha256.size(), 64u);
    EXPECT_EQ(big_run, sha256 + " " + sha1 + " 256.00 MB (2048 Mbit)");
}

} // namespace
