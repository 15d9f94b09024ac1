// The BIOS check and search: the sidecar beside a BIOS, the refusals of one
// file (size, CRC, not a regular file, a huge sparse file streamed) and the
// labels and messages of the search over --fds-bios, the settings and the
// build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cyc_cart.h"
#include "cyc_hash.h"

namespace
{

// A fresh directory under /tmp for one test, removed with its contents when the object goes out of
// scope. The path is empty when mkdtemp fails, so each test asserts on it before writing anything.
struct BiosDir {
    std::string path;
    BiosDir()
    {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/fds_bios_check_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~BiosDir()
    {
        // The removal is recursive because the tests leave sidecars, FIFOs and a folder in here.
        std::string cmd = "rm -rf '" + path + "'";
        (void)system(cmd.c_str());
    }
    std::string name(const char *file) const
    {
        return path + "/" + file;
    }
    // Returns the full path even when the file could not be opened; a failed write then shows up
    // in the check that reads the file.
    std::string write(const char *file, const void *bytes, size_t size) const
    {
        std::string p = name(file);
        FILE *f = fopen(p.c_str(), "wb");
        if (f) {
            // An empty vector may hand over a null pointer, so nothing is written for size 0; the
            // file still exists, with no bytes.
            if (size)
                fwrite(bytes, 1, size, f);
            fclose(f);
        }
        return p;
    }
    std::string write(const char *file, const std::vector<uint8_t> &bytes) const
    {
        return write(file, bytes.data(), bytes.size());
    }
    std::string write(const char *file, const std::string &text) const
    {
        return write(file, text.data(), text.size());
    }
};

// Returns an empty vector when the file cannot be opened, which is why the table tests assert 8192
// bytes before they use the fixture.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return v;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// Eight upper-case digits with leading zeros, so 0x1234 gives 00001234, the form the messages use.
std::string hex8(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Rebuilds the whole refusal text, so a change of wording in the checker has to be made here too.
// The size is 64 bits wide because the sparse test reports 4294967296 bytes, one more than 32 bits
// can hold.
std::string not_bios(uint64_t size, uint32_t crc, uint32_t expected_size, uint32_t expected_crc)
{
    return "Not the FDS BIOS: " + std::to_string(size) + " bytes, CRC " + hex8(crc) + " (expected " +
           std::to_string(expected_size) + " bytes, CRC " + hex8(expected_crc) + ")";
}

// Writes bytes at the given offsets of a file of the given size; the rest
// are holes where the file system has them.
bool write_sparse(const std::string &path, uint64_t size,
                  const std::vector<std::pair<uint64_t, std::vector<uint8_t>>> &parts)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    // Seeking past the end and writing there leaves a hole behind. After the first failure the
    // remaining parts are skipped.
    for (const auto &p : parts)
        ok = ok && fseeko(f, (off_t)p.first, SEEK_SET) == 0 &&
             fwrite(p.second.data(), 1, p.second.size(), f) == p.second.size();
    // fclose stands first in the expression so that the file is closed even after a failed write;
    // its result counts because buffered bytes may only reach the disk here.
    ok = fclose(f) == 0 && ok;
    // Extends the file to its full size, which makes the stretch after the last part a hole as
    // well.
    return ok && truncate(path.c_str(), (off_t)size) == 0;
}

// The high-water mark of resident memory, in kilobytes on Linux. It does not fall when memory is
// freed, so the difference of two readings is the growth of the peak between them.
long peak_rss_kb(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

TEST(FdsBiosCheck, SidecarNameAndKeys)
{
    // Only a dot after the last separator starts an extension, and both slash and backslash
    // separate: the dot in dir.v2 stays, while bios.v1.nes loses just its last part. A trailing
    // dot counts as an empty extension.
    struct Name {
        const char *bios;
        const char *sidecar;
    } names[] = {
        {"disksys.rom", "disksys.toml"},
        {"dir/bios.v1.nes", "dir/bios.v1.toml"},
        {"dir.v2/bios", "dir.v2/bios.toml"},
        {"dir.v2\\bios", "dir.v2\\bios.toml"},
        {"bios.", "bios.toml"},
    };
    for (const Name &n : names) {
        char out[64];
        ASSERT_EQ(cyc_fds_bios_sidecar_path(n.bios, out, sizeof out), 1) << n.bios;
        EXPECT_STREQ(out, n.sidecar);
    }
    // The result needs 13 bytes with its terminator, so a buffer of 8 must give 0.
    char small[8];
    EXPECT_EQ(cyc_fds_bios_sidecar_path("disksys.rom", small, sizeof small), 0);

    // The stand-in's own sidecar, as its build writes it.
    CycFdsBiosSidecar sc;
    ASSERT_EQ(cyc_fds_bios_sidecar_read(CYC_FIXTURE_DIR "/fds_bios.nes", &sc), 1);
    EXPECT_TRUE(sc.has_crc32 && sc.has_size && sc.has_hle_id_check && sc.has_hle_id_pointer);
    std::vector<uint8_t> bios = read_file(CYC_FIXTURE_DIR "/fds_bios.nes");
    // Computed from the file itself, so a rebuilt fixture needs no new number here as long as its
    // sidecar was rebuilt with it.
    EXPECT_EQ(sc.crc32, cyc_crc32(0, bios.data(), bios.size()));
    EXPECT_EQ(sc.size, 8192u);
    EXPECT_EQ(sc.hle_id_check, 0xE445u);
    EXPECT_EQ(sc.hle_id_pointer, 0u);

    // Blanks, quotes, bare hex, unknown and malformed lines, and a line past
    // 255 characters (its key is not read).
    BiosDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Only the crc32 line is usable. Of the others, abc is no number, the quote after 0x1234 is
    // missing, 0000000FF has nine digits although its value is small, and the last line runs to
    // 313 characters.
    std::string text = "# comment\n"
                       "name = \"x\"\n"
                       "  crc32\t=  0xdeadBEEF  \r\n"
                       "size=abc\n"
                       "hle_id_check = \"0x1234\n"
                       "hle_id_pointer = 0x0000000FF\n"
                       "size = 16384 " +
                       std::string(300, ' ') + "\n";
    dir.write("b.toml", text);
    // b.rom is never created: the sidecar is found from the name alone.
    ASSERT_EQ(cyc_fds_bios_sidecar_read(dir.name("b.rom").c_str(), &sc), 1);
    EXPECT_EQ(sc.crc32, 0xDEADBEEFu);
    EXPECT_TRUE(sc.has_crc32);
    // sc still holds the fixture's values, where all four flags were set, so these checks also
    // show that a read clears what it does not find.
    EXPECT_FALSE(sc.has_size);
    EXPECT_FALSE(sc.has_hle_id_check);
    EXPECT_FALSE(sc.has_hle_id_pointer);

    // The 1 is a marker: b.toml has no usable size, so the read must leave the variable alone.
    // cyc_fds_bios_expected below differs, as it fills in 8192.
    uint32_t size = 1;
    EXPECT_EQ(cyc_fds_bios_meta_read(dir.name("b.rom").c_str(), &size), 0xDEADBEEFu);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(cyc_fds_bios_meta_read(dir.name("none.rom").c_str(), &size), (uint32_t)CYC_FDS_BIOS_STANDARD_CRC);
    // A nonzero CRC from the caller takes precedence over the 0xDEADBEEF in the sidecar.
    EXPECT_EQ(cyc_fds_bios_expected(dir.name("b.rom").c_str(), 0x11111111u, &size), 0x11111111u);
    EXPECT_EQ(size, 8192u);
}

TEST(FdsBiosCheck, CheckFileTable)
{
    BiosDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<uint8_t> bios = read_file(CYC_FIXTURE_DIR "/fds_bios.nes");
    ASSERT_EQ(bios.size(), 8192u);
    const uint32_t bios_crc = cyc_crc32(0, bios.data(), bios.size());

    const std::string standin = dir.write("standin.nes", bios);
    dir.write("standin.toml", read_file(CYC_FIXTURE_DIR "/fds_bios.toml"));
    const std::string bare = dir.write("bare.rom", bios); // no sidecar: the built-in CRC

    std::vector<uint8_t> doubled = bios;
    // Sixteen kilobytes whose sidecar matches in both size and CRC. The check still refuses them,
    // so a sidecar cannot raise the accepted size above 8192.
    doubled.insert(doubled.end(), bios.begin(), bios.end());
    const uint32_t doubled_crc = cyc_crc32(0, doubled.data(), doubled.size());
    const std::string big = dir.write("big.rom", doubled);
    dir.write("big.toml", "crc32 = \"0x" + hex8(doubled_crc) + "\"\nsize = 16384\n");

    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of failing it.
    const std::string fifo = dir.name("pipe.rom");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.name("folder.rom");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    // Data with holes between: the holes are folded into the CRC unread.
    std::vector<uint8_t> dense(5u << 20, 0);
    // The second part starts 100 bytes past 1 MiB, so its data begins inside a file system block,
    // and the last part ends well before 5 MiB, leaving a hole at the tail.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> parts = {
        {0, std::vector<uint8_t>(bios.begin(), bios.begin() + 100)},
        {(1u << 20) + 100, std::vector<uint8_t>(bios.begin(), bios.end())},
        {3u << 20, std::vector<uint8_t>(4096, 0x5A)},
    };
    // The same content in plain memory, zeros included, gives the reference CRC for the sparse
    // file.
    for (const auto &p : parts)
        memcpy(&dense[p.first], p.second.data(), p.second.size());
    const std::string holes = dir.name("holes.rom");
    ASSERT_TRUE(write_sparse(holes, dense.size(), parts));

    // A given value of 0 means that the caller names no CRC, so the sidecar's applies, or the
    // built-in one without a sidecar.
    struct Case {
        const char *name;
        std::string path;
        uint32_t given;
        int32_t status;
        std::string message;
    } cases[] = {
        {"stand-in with its sidecar", standin, 0, CYC_FDS_BIOS_OK, "FDS BIOS OK (CRC " + hex8(bios_crc) + ")"},
        {"given CRC wins over the sidecar", standin, 0x12345678u, CYC_FDS_BIOS_NOT_BIOS,
         not_bios(8192, bios_crc, 8192, 0x12345678u)},
        {"8 KB, wrong CRC", bare, 0, CYC_FDS_BIOS_NOT_BIOS, not_bios(8192, bios_crc, 8192, CYC_FDS_BIOS_STANDARD_CRC)},
        {"16 KB with a sidecar saying 16384", big, 0, CYC_FDS_BIOS_NOT_BIOS,
         not_bios(16384, doubled_crc, 16384, doubled_crc)},
        {"FIFO", fifo, 0, CYC_FDS_BIOS_CANNOT_READ, "Cannot read " + fifo},
        {"folder", folder, 0, CYC_FDS_BIOS_CANNOT_READ, "Cannot read " + folder},
        {"missing", dir.name("gone.rom"), 0, CYC_FDS_BIOS_CANNOT_READ, "Cannot read " + dir.name("gone.rom")},
        {"empty path", "", 0, CYC_FDS_BIOS_CANNOT_READ, "Cannot read (no file)"},
        {"sparse 5 MB", holes, 0, CYC_FDS_BIOS_NOT_BIOS,
         not_bios(dense.size(), cyc_crc32(0, dense.data(), dense.size()), 8192, CYC_FDS_BIOS_STANDARD_CRC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Left uninitialised on purpose of the checks below: every outcome has to fill in status,
        // message, path, source and data.
        CycFdsBiosCheck r;
        EXPECT_EQ(cyc_fds_bios_check_file(c.path.c_str(), c.given, 1, &r), c.status);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(std::string(r.message), c.message);
        EXPECT_EQ(std::string(r.path), c.path);
        // The source label belongs to the search; a check of a single file leaves it empty.
        EXPECT_EQ(r.source[0], 0);
        if (c.status == CYC_FDS_BIOS_OK) {
            ASSERT_NE(r.data, nullptr);
            EXPECT_EQ(memcmp(r.data, bios.data(), bios.size()), 0);
        } else {
            EXPECT_EQ(r.data, nullptr);
        }
        // The caller owns the returned bytes. After a refusal the pointer is null, which free
        // accepts.
        free(r.data);
    }

    CycFdsBiosCheck r;
    EXPECT_EQ(cyc_fds_bios_check_file(nullptr, 0, 1, &r), CYC_FDS_BIOS_CANNOT_READ);
    EXPECT_STREQ(r.message, "Cannot read (no file)");
    // With the third argument 0 the verdict is the same but no bytes are handed out, so there is
    // nothing to free.
    EXPECT_EQ(cyc_fds_bios_check_file(standin.c_str(), 0, 0, &r), CYC_FDS_BIOS_OK);
    EXPECT_EQ(r.data, nullptr);
}

// A 4 GiB file of holes around a patterned head and one byte: answered with
// its CRC-32, while the process's peak memory stays where it was.
TEST(FdsBiosCheck, SparseFourGigabytes)
{
    BiosDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<uint8_t> head(8192);
    // The pattern wraps at 256: index 36 gives 255 and index 37 gives 6.
    for (size_t i = 0; i < head.size(); i++)
        head[i] = (uint8_t)(i * 7 + 3);
    const std::string path = dir.name("huge.rom");
    // The lone byte lies at 3 GiB, beyond the reach of a signed 32-bit offset. A file system that
    // cannot hold such a file skips the test.
    if (!write_sparse(path, 1ull << 32, {{0, head}, {3ull << 30, {0xA5}}}))
        GTEST_SKIP() << "no sparse 4 GiB file here";
    // Read after the file is built, so that only the check itself counts towards the growth.
    const long before = peak_rss_kb();
    CycFdsBiosCheck r;
    EXPECT_EQ(cyc_fds_bios_check_file(path.c_str(), 0, 1, &r), CYC_FDS_BIOS_NOT_BIOS);
    // The CRC is a literal because a dense reference buffer would take 4 GiB. Changing the head
    // pattern, the lone byte or its offset calls for a new value.
    EXPECT_EQ(std::string(r.message), not_bios(1ull << 32, 0x785FE0ABu, 8192, CYC_FDS_BIOS_STANDARD_CRC));
    EXPECT_EQ(r.file_size, 1ull << 32);
    EXPECT_EQ(r.data, nullptr);
    // The limit is 16 MiB, far below the file's size, so reading the file whole would fail here.
    EXPECT_LT(peak_rss_kb() - before, 16 * 1024);
}

TEST(FdsBiosCheck, FindTable)
{
    BiosDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<uint8_t> bios = read_file(CYC_FIXTURE_DIR "/fds_bios.nes");
    ASSERT_EQ(bios.size(), 8192u);
    const uint32_t crc = cyc_crc32(0, bios.data(), bios.size());
    const std::vector<uint8_t> sidecar = read_file(CYC_FIXTURE_DIR "/fds_bios.toml");
    const std::string good = dir.write("good.nes", bios);
    dir.write("good.toml", sidecar);
    // The same bytes as good.nes under another name, so the reported path shows which candidate
    // won.
    const std::string cfg = dir.write("cfg.nes", bios);
    dir.write("cfg.toml", sidecar);
    const std::string wrong = dir.write("wrong.rom", bios); // no sidecar: the built-in CRC
    const std::string gone = dir.name("deleted.nes");
    const std::string fifo = dir.name("pipe.nes");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::string ok = "FDS BIOS OK (CRC " + hex8(crc) + ")";
    const std::string wrong_msg = not_bios(8192, crc, 8192, CYC_FDS_BIOS_STANDARD_CRC);
    // A command-line file is the only candidate, even when unreadable. A settings file gives way
    // to the build's only when it cannot be read; one that is readable but wrong ends the search.
    struct Case {
        const char *name;
        const char *cli, *config, *build;
        int32_t status;
        // Empty when the search ends without a file to report, as when the build's file is gone;
        // the path is then empty too.
        const char *source;
        // A success names its source for the command line and the build, but not for the settings.
        // The note about a gone file appears when the settings file is missing, not when it is a
        // FIFO, and is dropped if the build's file is refused.
        std::string message;
        std::string path;
    } cases[] = {
        {"nothing given", nullptr, nullptr, nullptr, CYC_FDS_BIOS_CANNOT_READ, "", "No FDS BIOS selected", ""},
        {"--fds-bios alone, settings ignored", good.c_str(), gone.c_str(), wrong.c_str(), CYC_FDS_BIOS_OK, "--fds-bios",
         ok + ", from --fds-bios", good},
        {"--fds-bios missing", gone.c_str(), cfg.c_str(), good.c_str(), CYC_FDS_BIOS_CANNOT_READ, "--fds-bios",
         "Cannot read --fds-bios " + gone, gone},
        {"--fds-bios a FIFO", fifo.c_str(), nullptr, nullptr, CYC_FDS_BIOS_CANNOT_READ, "--fds-bios",
         "Cannot read --fds-bios " + fifo, fifo},
        {"--fds-bios not the BIOS", wrong.c_str(), nullptr, nullptr, CYC_FDS_BIOS_NOT_BIOS, "--fds-bios", wrong_msg,
         wrong},
        {"settings first, check's message", nullptr, cfg.c_str(), wrong.c_str(), CYC_FDS_BIOS_OK,
         "config.ini [FDS] Bios", ok, cfg},
        {"settings not the BIOS stops the search", nullptr, wrong.c_str(), good.c_str(), CYC_FDS_BIOS_NOT_BIOS,
         "config.ini [FDS] Bios", wrong_msg, wrong},
        {"settings gone, build used", nullptr, gone.c_str(), good.c_str(), CYC_FDS_BIOS_OK, "game.toml [fds] bios",
         "The selected file is gone; " + ok + ", from game.toml [fds] bios", good},
        {"settings unreadable but present, build used", nullptr, fifo.c_str(), good.c_str(), CYC_FDS_BIOS_OK,
         "game.toml [fds] bios", ok + ", from game.toml [fds] bios", good},
        {"settings gone, build not the BIOS", nullptr, gone.c_str(), wrong.c_str(), CYC_FDS_BIOS_NOT_BIOS,
         "game.toml [fds] bios", wrong_msg, wrong},
        {"settings gone, no build", nullptr, gone.c_str(), "", CYC_FDS_BIOS_CANNOT_READ, "",
         "The selected file is gone. No FDS BIOS selected", ""},
        {"build gone", nullptr, nullptr, gone.c_str(), CYC_FDS_BIOS_CANNOT_READ, "", "No FDS BIOS selected", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last member is the build's CRC; 0 leaves the choice to the sidecar or the built-in
        // value.
        CycFdsBiosSources s = {c.cli, c.config, c.build, 0};
        CycFdsBiosCheck r;
        EXPECT_EQ(cyc_fds_bios_find(&s, 1, &r), c.status);
        EXPECT_STREQ(r.source, c.source);
        EXPECT_EQ(std::string(r.message), c.message);
        EXPECT_EQ(std::string(r.path), c.path);
        EXPECT_EQ(r.data != nullptr, c.status == CYC_FDS_BIOS_OK);
        if (r.data) {
            EXPECT_EQ(memcmp(r.data, bios.data(), bios.size()), 0);
        }
        free(r.data);
    }

    // The build's own CRC replaces the sidecar's.
    CycFdsBiosSources s = {nullptr, nullptr, good.c_str(), 0x12345678u};
    CycFdsBiosCheck r;
    // good.nes passes in the table above, so only the build's CRC can cause this refusal.
    EXPECT_EQ(cyc_fds_bios_find(&s, 0, &r), CYC_FDS_BIOS_NOT_BIOS);
    EXPECT_EQ(std::string(r.message), not_bios(8192, crc, 8192, 0x12345678u));
}
