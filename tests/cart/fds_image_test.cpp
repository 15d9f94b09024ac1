// Disk images: loading, the classifier, the side streams built from the
// three layouts, refusals that keep the previous disk, and the file test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cyc_cart.h"
#include "fds_image_writer.h"

namespace
{

// Builds synthetic disk images in memory and checks how they are told apart, turned into side
// streams and loaded. A stream starts with LEAD zero bytes; each block then takes a 0x80 mark, its
// bytes, two CRC bytes and GAP zeros, and the offsets in the checks are sums of these. The load
// table pairs a function that makes an image with one that inspects the result, and a shared loop
// loads each over a reference disk held in global state. The later tests call the classifier and
// the stream builder directly or put files in a temporary directory.
enum : uint32_t { LEAD = 3537, GAP = 122 };

// Loads a one-side disk with the default profile: the disk a refused load
// must leave in place.
void load_reference_disk()
{
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 40)};
    std::vector<uint8_t> bios = fds_test_bios(), bytes = img.bytes();
    ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), bytes.data(), bytes.size(), nullptr), 1);
}

std::vector<uint8_t> stream_of(uint32_t side)
{
    uint32_t n = 0;
    const uint8_t *p = cyc_fds_side_data(side, &n);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// The range is cut at the end of v, so a vector that is too short passes; the caller has to check
// the size separately.
bool all_zero(const std::vector<uint8_t> &v, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < v.size(); i++)
        if (v[i])
            return false;
    return true;
}

// One row of the load table. build gets a profile with default values and may change it before the
// load; check is null for rows that expect a refusal, since the loop compares those with the
// reference disk itself.
struct LoadCase {
    const char *name;
    std::function<std::vector<uint8_t>(CycFdsProfile &)> build; // image bytes; may edit the profile
    size_t bios_size;
    int loaded;
    std::function<void()> check; // after a successful load
};

} // namespace

TEST(FdsImage, LoadEdgeCases)
{
    const LoadCase cases[] = {
        {"BIOS of 8191 bytes", [](CycFdsProfile &) { return FdsTestImage{}.bytes(); }, 8191, 0, nullptr},
        {"BIOS of 8193 bytes", [](CycFdsProfile &) { return FdsTestImage{}.bytes(); }, 8193, 0, nullptr},
        {"a cartridge image", [](CycFdsProfile &) { return std::vector<uint8_t>(40976, 0x4E); }, 8192, 0, nullptr},
        {"header with no side",
         [](CycFdsProfile &) {
             FdsTestImage img;
             img.header_sides = 0;
             return img.bytes();
         },
         8192, 0, nullptr},
        {"forced 65,536-byte layout on 100 bytes",
         [](CycFdsProfile &p) {
             p.qd_layout = 1;
             return std::vector<uint8_t>(100, 1);
         },
         8192, 0, nullptr},
        {"header counting more sides than the file holds",
         [](CycFdsProfile &) {
             FdsTestImage img;
             img.header_sides = 3;
             return img.bytes();
         },
         8192, 1,
         [] {
             EXPECT_EQ(cyc_fds_side_count(), 3u);
             for (uint32_t s = 1; s < 3; s++) {
                 std::vector<uint8_t> v = stream_of(s);
                 EXPECT_EQ(v.size(), 65500u);
                 EXPECT_TRUE(all_zero(v, 0, v.size()));
             }
         }},
        {"headerless, two sides and 100 bytes",
         [](CycFdsProfile &) {
             FdsTestImage img;
             img.layout = FdsLayout::Raw;
             img.sides.resize(2);
             img.trailing = 100;
             return img.bytes();
         },
         8192, 1, [] { EXPECT_EQ(cyc_fds_side_count(), 2u); }},
        {".qd image of two 65,536-byte sides",
         [](CycFdsProfile &p) {
             FdsTestImage img;
             img.layout = FdsLayout::Qd;
             img.sides.resize(2);
             p.qd_layout = 1;
             return img.bytes();
         },
         8192, 1,
         [] {
             EXPECT_EQ(cyc_fds_side_count(), 2u);
             EXPECT_EQ(cyc_fds_disk.image_has_crc, 1);
             FdsTestImage img;
             img.layout = FdsLayout::Qd;
             // Built again with the same defaults to compare with. The first 58 bytes are the
             // 56-byte info block and the two CRC bytes stored in the image; block 2's mark
             // follows at 3537 + 59 + 122 = 3718.
             std::vector<uint8_t> side = img.side_bytes(0), v = stream_of(0);
             ASSERT_GT(v.size(), 4000u);
             EXPECT_TRUE(all_zero(v, 0, LEAD));
             EXPECT_EQ(v[LEAD], 0x80);
             // The image's own CRC bytes follow the block; no computed ones.
             EXPECT_TRUE(std::equal(side.begin(), side.begin() + 58, v.begin() + LEAD + 1));
             EXPECT_TRUE(all_zero(v, LEAD + 59, LEAD + 59 + GAP));
             EXPECT_EQ(v[LEAD + 59 + GAP], 0x80);
             EXPECT_EQ(v[LEAD + 60 + GAP], 0x02);
         }},
        {"65,536-byte layout found by its info-block CRC",
         [](CycFdsProfile &) {
             FdsTestImage img;
             img.layout = FdsLayout::Qd;
             return img.bytes();
         },
         8192, 1,
         [] {
             EXPECT_EQ(cyc_fds_side_count(), 1u);
             EXPECT_EQ(cyc_fds_disk.image_has_crc, 1);
         }},
        {"mesen: a file block runs on into side 1",
         [](CycFdsProfile &) {
             FdsTestImage img;
             img.layout = FdsLayout::Raw;
             img.sides.resize(2);
             std::vector<uint8_t> v = img.bytes();
             // Block 3 at 58 announces a file reaching 100 bytes past the side.
             const uint32_t n = 65500 - 75 + 100;
             // n is 65425 + 100 = 65525, or 0xFFF5, stored low byte first as F5 FF in bytes 13 and
             // 14. Block 3 fills 58 to 73, so block 4's code goes to 74 and its data starts at 75.
             const uint8_t hdr[16] = {
                 3, 0, 0, 'B', 'I', 'G', ' ', ' ', ' ', ' ', ' ', 0, 0x60, (uint8_t)n, (uint8_t)(n >> 8), 0};
             memcpy(&v[58], hdr, 16);
             v[74] = 4;
             for (uint32_t k = 75; k < 65500; k++)
                 v[k] = 0x33;
             return v;
         },
         8192, 1,
         [] {
             std::vector<uint8_t> v = stream_of(0);
             // Blocks 1 to 3 hold 56, 2 and 16 bytes; with mark, CRC and gap they take 181, 127
             // and 141. Block 4's data thus starts at 3537 + 449 + 2 = 3988. Side 0 supplies 65500
             // - 75 = 65425 of its bytes, and the next one comes from side 1.
             const size_t data = LEAD + 181 + 127 + 141 + 2; // block 4's mark and code
             ASSERT_GT(v.size(), data + 65425 + 4);
             EXPECT_EQ(v[data - 2], 0x80);
             EXPECT_EQ(v[data - 1], 0x04);
             EXPECT_EQ(v[data + 65424], 0x33);
             EXPECT_EQ(v[data + 65425], 0x01); // side 1's first bytes
             EXPECT_EQ(v[data + 65426], '*');
         }},
        {"mesen2: the same block is not taken",
         [](CycFdsProfile &p) {
             p.kind = CYC_FDS_KIND_MESEN2;
             FdsTestImage img;
             img.layout = FdsLayout::Raw;
             img.sides.resize(2);
             std::vector<uint8_t> v = img.bytes();
             const uint32_t n = 65500 - 75 + 100;
             const uint8_t hdr[16] = {
                 3, 0, 0, 'B', 'I', 'G', ' ', ' ', ' ', ' ', ' ', 0, 0x60, (uint8_t)n, (uint8_t)(n >> 8), 0};
             memcpy(&v[58], hdr, 16);
             v[74] = 4;
             return v;
         },
         8192, 1,
         [] {
             std::vector<uint8_t> v = stream_of(0);
             EXPECT_EQ(v.size(), 65500u);
             // Block 4 would start at 3537 + 181 + 127 + 141 = 3986. It does not fit in side 0, so
             // everything from there to the padded end is zero.
             EXPECT_TRUE(all_zero(v, LEAD + 181 + 127 + 141, v.size()));
         }},
        {"mesen2: one disk-info block, then the rest behind one mark",
         [](CycFdsProfile &p) {
             p.kind = CYC_FDS_KIND_HARDWARE;
             std::vector<uint8_t> v = FdsTestImage{}.bytes();
             // Clearing from 56 on removes the code of block 2, so block reading ends after the
             // info block. The byte set at 1000 lets the check find the remainder again.
             memset(&v[16 + 56], 0, 65500 - 56);
             v[16 + 1000] = 0x77;
             return v;
         },
         8192, 1,
         [] {
             std::vector<uint8_t> v = stream_of(0);
             std::vector<uint8_t> info = FdsTestImage::info_block(0);
             const uint16_t crc = cyc_fds_block_crc(info.data(), 56);
             // The remaining 65444 bytes follow one mark and get no CRC: 3537 + 59 + 122 + 1 +
             // 65444 = 69163. A stream may thus be longer than a side.
             ASSERT_EQ(v.size(), LEAD + 1 + 56 + 2 + GAP + 1 + (65500u - 56));
             EXPECT_EQ(v[LEAD], 0x80);
             EXPECT_TRUE(std::equal(info.begin(), info.end(), v.begin() + LEAD + 1));
             EXPECT_EQ(v[LEAD + 57], (uint8_t)crc);
             EXPECT_EQ(v[LEAD + 58], (uint8_t)(crc >> 8));
             EXPECT_TRUE(all_zero(v, LEAD + 59, LEAD + 59 + GAP));
             const size_t rest = LEAD + 59 + GAP;
             EXPECT_EQ(v[rest], 0x80);
             EXPECT_EQ(v[rest + 1 + (1000 - 56)], 0x77);
         }},
        {"fixed CRC bytes after every block",
         [](CycFdsProfile &p) {
             p.crc_mode = 1;
             FdsTestImage img;
             img.sides[0].files = {fds_test_file(0, 10)};
             return img.bytes();
         },
         8192, 1,
         [] {
             std::vector<uint8_t> v = stream_of(0);
             // Each offset is a block's mark plus 1 plus its length, where the CRC begins: 57, 3
             // and 17 for the first three blocks, and 12 for block 4, which has its code and 10
             // data bytes.
             const size_t ends[] = {LEAD + 57, LEAD + 181 + 3, LEAD + 181 + 127 + 17, LEAD + 181 + 127 + 141 + 12};
             for (size_t e : ends) {
                 EXPECT_EQ(v[e], 0x4D) << e;
                 EXPECT_EQ(v[e + 1], 0x62) << e;
             }
         }},
        {"boot side 5 of two: the drive is empty",
         [](CycFdsProfile &p) {
             p.boot_side = 5;
             FdsTestImage img;
             img.sides.resize(2);
             return img.bytes();
         },
         8192, 1,
         [] {
             EXPECT_EQ(cyc_fds_side_count(), 2u);
             EXPECT_EQ(cyc_fds_current_side(), -1);
         }},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        load_reference_disk();
        const CycFdsSide *before_sides = cyc_fds_disk.sides;
        const uint8_t *before_prg = cyc_cart.prg_data;
        CycFdsProfile p;
        cyc_fds_profile_init(&p);
        std::vector<uint8_t> image = c.build(p);
        std::vector<uint8_t> bios(c.bios_size, 0xEA);
        ASSERT_EQ(cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p), c.loaded);
        if (!c.loaded) {
            // Unchanged pointers mean that the refused load did not put another disk in place; the
            // reference disk's short stream is still padded to 65500 bytes.
            EXPECT_EQ(cyc_fds_disk.sides, before_sides);
            EXPECT_EQ(cyc_fds_side_count(), 1u);
            EXPECT_EQ(cyc_cart.prg_data, before_prg);
            EXPECT_EQ(stream_of(0).size(), 65500u);
            continue;
        }
        EXPECT_EQ(cyc_cart.mapper, 20);
        EXPECT_EQ(cyc_cart.is_disk_system, 1);
        EXPECT_TRUE(cyc_fds_is_disk_system());
        // A side has a live stream and an untouched copy; right after a load they must agree byte
        // for byte. 65500 is a lower limit, since short streams are padded and longer ones keep
        // their length.
        for (uint32_t s = 0; s < cyc_fds_side_count(); s++) {
            uint32_t live = 0, untouched = 0;
            const uint8_t *a = cyc_fds_side_data(s, &live);
            const uint8_t *b = cyc_fds_side_untouched(s, &untouched);
            ASSERT_EQ(live, untouched);
            EXPECT_EQ(memcmp(a, b, live), 0);
            EXPECT_GE(live, 65500u);
        }
        if (c.check)
            c.check();
    }
}

// The classifier fills in the layout even when it refuses: it returns 0 for no usable side, while
// the fields still tell the form it saw. Forms are 1 with a file header, 2 without one and 3 for
// 65,536-byte sides; only form 1 has its data start at 16.
TEST(FdsImage, ClassifierFieldsAndMismatch)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t forced;
        int ok;
        uint32_t form, side_size, side_count, mismatch;
        int32_t status;
    };
    FdsTestImage more;
    more.header_sides = 2;
    FdsTestImage raw;
    raw.layout = FdsLayout::Raw;
    raw.trailing = 100;
    FdsTestImage qd;
    qd.layout = FdsLayout::Qd;
    std::vector<uint8_t> short_hvc = raw.bytes();
    short_hvc.resize(65499);
    std::vector<uint8_t> magic(short_hvc.begin(), short_hvc.begin() + 15);
    FdsTestImage two;
    two.sides.resize(2);
    // Two sides with a header are 16 + 131000 = 131016 bytes. Cut into 65,536-byte sides that
    // gives one and 65480 left over, so the size is reported as long; one side with a header has
    // 65516 bytes and gives none.
    const Case cases[] = {
        {"header, exact", FdsTestImage{}.bytes(), 0, 1, 1, 65500, 1, 0, 0},
        {"header counts more", more.bytes(), 0, 1, 1, 65500, 2, CYC_FDS_SIZE_SHORT, 0},
        {"raw with a remainder", raw.bytes(), 0, 1, 2, 65500, 1, CYC_FDS_SIZE_LONG, 0},
        {"65,536-byte sides by CRC", qd.bytes(), 0, 1, 3, 65536, 1, 0, 0},
        {"header forced to 65,536", two.bytes(), 3, 1, 3, 65536, 1, CYC_FDS_SIZE_LONG, 0},
        {"one header side forced to 65,536", FdsTestImage{}.bytes(), 3, 0, 3, 65536, 0, CYC_FDS_SIZE_LONG,
         CYC_FDS_IMAGE_NO_SIDE},
        {"no whole side", short_hvc, 0, 0, 2, 65500, 0, CYC_FDS_SIZE_LONG, CYC_FDS_IMAGE_NO_SIDE},
        {"unknown bytes", std::vector<uint8_t>(70000, 0), 0, 0, 0, 0, 0, 0, CYC_FDS_IMAGE_NO_DATA},
        {"magic alone, 15 bytes", magic, 0, 0, 2, 65500, 0, CYC_FDS_SIZE_LONG, CYC_FDS_IMAGE_NO_SIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CycFdsImageLayout l;
        EXPECT_EQ(cyc_fds_image_classify(c.bytes.data(), c.bytes.size(), c.forced, &l), c.ok);
        EXPECT_EQ(l.form, c.form);
        EXPECT_EQ(l.side_size, c.side_size);
        EXPECT_EQ(l.side_count, c.side_count);
        EXPECT_EQ(l.mismatch, c.mismatch);
        EXPECT_EQ(l.status, c.status);
        EXPECT_EQ(l.base, c.form == 1 ? 16u : 0u);
    }
    CycFdsImageLayout l;
    EXPECT_EQ(cyc_fds_image_classify(nullptr, 10, 0, &l), 0);
    EXPECT_EQ(l.status, CYC_FDS_IMAGE_NO_DATA);
}

TEST(FdsImage, StreamBuilderWritesOnlyWhatFits)
{
    FdsTestImage img;
    img.sides[0].files = {fds_test_file(0, 300)};
    std::vector<uint8_t> bytes = img.bytes();
    CycFdsImageLayout l;
    ASSERT_EQ(cyc_fds_image_classify(bytes.data(), bytes.size(), 0, &l), 1);
    // With a null buffer of size 0 the builder writes nothing and returns the full length, which
    // sizes the real buffer.
    const uint32_t n = cyc_fds_side_stream_build(&l, 0, 1, 0, nullptr, 0);
    // part has 16 bytes more than the builder is told about; they must keep 0xEE. The limit of
    // LEAD + 10 falls inside block 1, so a cut in the middle of a block is covered.
    std::vector<uint8_t> full(n), part(LEAD + 10 + 16, 0xEE);
    EXPECT_EQ(cyc_fds_side_stream_from_image(&l, 0, 1, 0, full.data(), full.size()), n);
    EXPECT_EQ(cyc_fds_side_stream_build(&l, 0, 1, 0, part.data(), LEAD + 10), n);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + LEAD + 10, full.begin()));
    for (size_t i = LEAD + 10; i < part.size(); i++)
        EXPECT_EQ(part[i], 0xEE);
    // Every computed block CRC checks: a block's bytes and its CRC give 0
    // when run through the register from the mark on.
    size_t p = LEAD;
    // The last length is the code byte and the 300 data bytes. p goes on by mark, block, CRC and
    // gap, for block 1 by 1 + 56 + 2 + 122 = 181.
    const size_t sizes[] = {56, 2, 16, 301};
    for (size_t len : sizes) {
        ASSERT_EQ(full[p], 0x80);
        EXPECT_EQ(cyc_fds_block_crc(&full[p + 1], len + 2), 0) << len;
        p += 1 + len + 2 + GAP;
    }
}

// ---------------------------------------------------------------------------
// cyc_image_is_disk

namespace
{

// A fresh directory that is removed with its contents when the object goes out of scope. path is
// empty if it could not be created, so the tests check it before writing.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/fds_is_disk_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        (void)system(cmd.c_str());
    }
    std::string write(const char *name, const std::vector<uint8_t> &bytes) const
    {
        std::string p = path + "/" + name;
        FILE *f = fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return p;
    }
};

// Makes a cartridge image whose size follows from its header, plus extra bytes: ines(4, 1, 0) has
// 16 + 65536 + 8192 = 73744.
std::vector<uint8_t> ines(uint8_t prg16, uint8_t chr8, size_t extra)
{
    std::vector<uint8_t> v(16 + prg16 * 16384u + chr8 * 8192u + extra, 0x11);
    memcpy(v.data(), "NES\x1a", 4);
    v[4] = prg16;
    v[5] = chr8;
    memset(&v[6], 0, 10);
    return v;
}

} // namespace

TEST(FdsImage, ImageIsDiskTable)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    FdsTestImage raw;
    raw.layout = FdsLayout::Raw;
    FdsTestImage qd;
    qd.layout = FdsLayout::Qd;
    std::vector<uint8_t> raw_short = raw.bytes();
    raw_short.resize(65499);
    std::vector<uint8_t> qd_short = qd.bytes();
    qd_short.resize(65535);
    std::vector<uint8_t> no_sides = FdsTestImage{}.bytes();
    no_sides[4] = 0;
    std::vector<uint8_t> declared_big = ines(8, 1, 0); // 128 KB PRG declared, 64 KB present
    declared_big.resize(16 + 65536 + 8192);
    // A .qd name counts in all lower or all upper case, as the last extension, and from 65536
    // bytes on. A complete cartridge image is refused despite that name; one shorter than its
    // header declares is not taken for a cartridge and passes as a disk.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int expect;
    } cases[] = {
        {"game.fds", FdsTestImage{}.bytes(), 1},
        {"nosides.fds", no_sides, 0},
        {"raw.bin", raw.bytes(), 1},
        {"rawshort.bin", raw_short, 0},
        {"qd.bin", qd.bytes(), 1},
        {"qdshort.bin", qd_short, 0},
        {"cart.nes", ines(2, 1, 0), 0},
        {"zeros.qd", std::vector<uint8_t>(70000, 0), 1},
        {"zeros.QD", std::vector<uint8_t>(70000, 0), 1},
        {"zeros.Qd", std::vector<uint8_t>(70000, 0), 0},
        {"zeros.qd.bin", std::vector<uint8_t>(70000, 0), 0},
        {"small.qd", std::vector<uint8_t>(65535, 0), 0},
        {"cart.qd", ines(4, 1, 0), 0},
        {"cartextra.qd", ines(4, 1, 100), 0},
        {"cartshort.qd", declared_big, 1},
        {"empty.fds", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cyc_image_is_disk(dir.write(c.name, c.bytes).c_str()), c.expect);
    }
    EXPECT_EQ(cyc_image_is_disk(nullptr), 0);
    EXPECT_EQ(cyc_image_is_disk(""), 0);
    EXPECT_EQ(cyc_image_is_disk((dir.path + "/missing.fds").c_str()), 0);
    EXPECT_EQ(cyc_image_is_disk(dir.path.c_str()), 0);
}

TEST(FdsImage, ImageIsDiskReadsNeitherFifosNorWholeFiles)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // A FIFO without a writer: reading it would block for ever.
    const std::string fifo = dir.path + "/pipe.qd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cyc_image_is_disk(fifo.c_str()), 0);

    // A sparse 4 GiB ".qd" file: answered from its size and first bytes.
    const std::string big = dir.path + "/huge.qd";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)4 << 30), 0);
    close(fd);
    // The peak resident size never falls, so the difference bounds what the call added to it;
    // Linux counts it in KiB, which makes the limit 16 MiB.
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(cyc_image_is_disk(big.c_str()), 1);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "peak RSS grew by KiB";
}

// A name is a disk digit 1 to 9 with a side letter, a letter alone for disk 1, or a plain number
// up to 255. 9B gives (9 - 1) * 2 + 1 = 17. Signs, spaces and leftover characters are refused, and
// so is null.
TEST(FdsImage, SideNames)
{
    const struct {
        const char *text;
        int32_t side;
    } cases[] = {
        {"1A", 0},  {"1b", 1},    {"2A", 2},   {"9B", 17},  {"A", 0},   {"b", 1},   {"0", 0},
        {"17", 17}, {"255", 255}, {"256", -1}, {"10A", -1}, {"0A", -1}, {"1C", -1}, {"1AB", -1},
        {"", -1},   {"-1", -1},   {"+3", -1},  {" 1", -1},  {"AB", -1}, {"3x", -1}, {"0255", 255},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.side, cyc_fds_parse_side(c.text)) << c.text;
    EXPECT_EQ(-1, cyc_fds_parse_side(nullptr));
}
