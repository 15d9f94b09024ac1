// Header parsing, database repairs and the loader's refusals.
#include "cart_image.h"
#include "cyc_cart.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Rewrites the last four bytes of PRG+CHR so that their CRC-32 becomes
// target (CRC-32 is affine in those 32 bits: solve over GF(2)).
void force_crc(std::vector<uint8_t> &img, size_t begin, size_t end, uint32_t target)
{
    // The range must hold at least four bytes. Everything before the tail is hashed once, and each
    // trial continues from that prefix, so a probe costs only four bytes.
    const size_t tail = end - 4;
    const uint32_t prefix = cyc_ines_crc32(0, img.data() + begin, tail - begin);
    // The byte order here, lowest byte first, must match the order in which the solution is stored
    // at the end.
    auto crc_of = [&](uint32_t x) {
        uint8_t b[4] = {(uint8_t)x, (uint8_t)(x >> 8), (uint8_t)(x >> 16), (uint8_t)(x >> 24)};
        return cyc_ines_crc32(prefix, b, 4);
    };
    // Since the CRC is affine, crc(x) = crc(0) ^ L(x) with L linear. Setting one input bit and
    // removing the base gives that bit's column of L.
    const uint32_t base = crc_of(0);
    uint32_t col[32];
    for (int i = 0; i < 32; i++)
        col[i] = crc_of(1u << i) ^ base;
    // Gaussian elimination: rows are output bits, unknowns the 32 input bits.
    uint64_t rows[32];
    // The constant part moves to the right-hand side, leaving L(x) = target ^ base to solve.
    const uint32_t want = target ^ base;
    for (int r = 0; r < 32; r++) {
        uint64_t row = 0;
        for (int i = 0; i < 32; i++)
            row |= (uint64_t)((col[i] >> r) & 1) << i;
        // Bits 0-31 of a row are the coefficients of the unknowns and bit 32 is the right-hand
        // side, so a single XOR updates both sides of the equation.
        rows[r] = row | ((uint64_t)((want >> r) & 1) << 32);
    }
    int pivot_row[32];
    int r = 0;
    for (int c = 0; c < 32; c++) {
        int p = r;
        while (p < 32 && !((rows[p] >> c) & 1))
            p++;
        // A pivot exists in each column because four bytes map one-to-one onto the 32-bit CRC for
        // a given prefix.
        ASSERT_LT(p, 32);
        std::swap(rows[p], rows[r]);
        // Column c is cleared from the rows above the pivot as well as below it. Each pivot row
        // therefore ends up with a single unknown, and no back substitution is needed.
        for (int k = 0; k < 32; k++)
            if (k != r && ((rows[k] >> c) & 1))
                rows[k] ^= rows[r];
        pivot_row[c] = r++;
    }
    uint32_t x = 0;
    for (int c = 0; c < 32; c++)
        x |= (uint32_t)((rows[pivot_row[c]] >> 32) & 1) << c;
    for (int i = 0; i < 4; i++)
        img[tail + i] = (uint8_t)(x >> (8 * i));
    // Hashes the whole patched range again, so a mistake in the solver shows up here and not as a
    // puzzling database miss in the test that called it.
    ASSERT_EQ(cyc_ines_crc32(0, img.data() + begin, end - begin), target);
}

// The smallest ordinary cartridge here: mapper 0 with one 16 KB PRG unit and one 8 KB CHR unit.
std::vector<uint8_t> nrom16()
{
    return TestImage::ines(0, 1, 1).bytes();
}

} // namespace

TEST(InesParse, Crc32MatchesTheCommonCheckValue)
{
    const uint8_t s[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(cyc_ines_crc32(0, s, 9), 0xCBF43926u);
    // Feeding the first result in as the starting value must equal hashing all nine bytes at once.
    // force_crc depends on this chaining.
    EXPECT_EQ(cyc_ines_crc32(cyc_ines_crc32(0, s, 4), s + 4, 5), 0xCBF43926u);
}

// Every refusal returns 0 with a reason, and leaves the loaded cartridge alone.
TEST(InesParse, RefusalsKeepThePreviousCartridge)
{
    std::vector<uint8_t> good = nrom16();
    ASSERT_EQ(cyc_cart_load_ines(good.data(), good.size()), 1);
    // The data pointer serves as the identity of the loaded cartridge and is compared after each
    // refusal, together with mapper 0.
    const uint8_t *prg = cyc_cart.prg_data;

    // The image is taken by value, so an edit touches only its own copy. Edits run before bytes(),
    // so they can change the header and the body sizes independently.
    auto with = [](TestImage t, auto edit) {
        edit(t);
        return t.bytes();
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> image;
        const char *reason;
    };
    std::vector<uint8_t> short10(good.begin(), good.begin() + 10);
    std::vector<uint8_t> bad_magic = good;
    bad_magic[3] = 0x1B;
    // Only the header is kept, with a PRG count of zero, so the size check is what has to refuse
    // it.
    std::vector<uint8_t> no_prg(good.begin(), good.begin() + 16);
    no_prg[4] = 0;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // The NES 2.0 RAM nibbles mean 64 << n bytes: 0x0D gives 64 << 13 = 524288 and 0x0F gives 64
    // << 15 = 2097152, the figures quoted in the expected reasons.
    const Case cases[] = {
        {"ten bytes", short10, "needs 16"},
        {"bad magic", bad_magic, "does not begin with"},
        {"PRG 0", no_prg, "at least 4096"},
        {"exponent byte 108",
         with(TestImage::nes2(0, 0, 108, 1),
              [](TestImage &t) {
                  // A low nibble of 0xF in byte 9 switches the PRG size to exponent form. 108 is
                  // 27 << 2 with multiplier 1, so it claims 2^27 bytes, 128 MiB. The body is left
                  // empty so the test need not build that much data.
                  t.header[9] = 0x0F;
                  t.prg = 0;
              }),
         "out of range"},
        {"exponent over 64 MiB",
         with(TestImage::nes2(0, 0, (24 << 2) | 3, 1),
              [](TestImage &t) {
                  // The exponent alone would be only 16 MiB, but the multiplier bits 3 stand for 2
                  // x 3 + 1 = 7, which makes 112 MiB. The limit has to be applied to the product.
                  t.header[9] = 0x0F;
                  t.prg = 0;
              }),
         "out of range"},
        {"CHR exponent 108",
         with(TestImage::nes2(0, 0, 2, 108),
              [](TestImage &t) {
                  // The high nibble of byte 9 does for CHR what the low nibble does for PRG, with
                  // byte 5 holding the exponent.
                  t.header[9] = 0xF0;
                  t.chr = 0;
              }),
         "CHR size"},
        {"trainer cut short",
         with(TestImage::ines(0, 1, 1, 0x04),
              [](TestImage &t) {
                  // Flag 0x04 promises a 512-byte trainer, but only 300 bytes follow the header.
                  t.prg = 0;
                  t.chr = 0;
                  t.trailing = 300;
              }),
         "trainer"},
        {"one byte short", truncated, "its header needs"},
        {"no board", TestImage::ines(6, 2, 1).bytes(), "has no board"},
        {"console type", with(TestImage::ines(0, 2, 1), [](TestImage &t) { t.header[7] |= 1; }), "console type 1"},
        {"Dendy timing", with(TestImage::nes2(0, 0, 2, 1), [](TestImage &t) { t.header[12] = 3; }), "Dendy"},
        {"work RAM over 128 KB", with(TestImage::nes2(0, 0, 2, 1), [](TestImage &t) { t.header[10] = 0x0D; }),
         "work RAM of 524288"},
        {"CHR RAM over 1 MB", with(TestImage::nes2(0, 0, 2, 0), [](TestImage &t) { t.header[11] = 0x0F; }),
         "CHR RAM of 2097152"},
        {"CHR ROM and CHR RAM", with(TestImage::nes2(0, 0, 2, 1), [](TestImage &t) { t.header[11] = 0x07; }),
         "either CHR ROM or CHR RAM"},
        {"neither CHR", TestImage::nes2(0, 0, 2, 0).bytes(), "either CHR ROM or CHR RAM"},
        {"NROM submapper 1", TestImage::nes2(0, 1, 2, 1).bytes(), "NROM (mapper 0 submapper 1)"},
        {"MMC1 four-screen", TestImage::ines(1, 2, 1, 0x08).bytes(), "four-screen"},
        {"MMC1 submapper 6", TestImage::nes2(1, 6, 2, 1).bytes(), "unknown MMC1 submapper"},
        {"MMC1 over 512 KB", with(TestImage::nes2(1, 0, 64, 0), [](TestImage &t) { t.header[11] = 0x07; }),
         "MMC1 sizes"},
        {"MMC1 512 KB with CHR ROM", TestImage::nes2(1, 0, 32, 2).bytes(), "only 8 KB CHR"},
        {"MMC1 submapper 5 not 32 KB", TestImage::nes2(1, 5, 4, 1).bytes(), "mapper 1 submapper 5"},
        {"disk adapter", TestImage::ines(20, 1, 1).bytes(), "disk system"},
    };
    for (const Case &c : cases) {
        char err[256] = "";
        EXPECT_EQ(cyc_cart_load_ines_ex(c.image.data(), c.image.size(), err, sizeof err), 0) << c.what;
        EXPECT_NE(std::string(err).find(c.reason), std::string::npos) << c.what << ": " << err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(err).rfind("[cyc cart] ", 0), 0u) << c.what;
        EXPECT_EQ(cyc_cart.prg_data, prg) << c.what;
        EXPECT_EQ(cyc_cart.mapper, 0) << c.what;
    }
    // A null image is refused even when the size given with it is not zero.
    EXPECT_EQ(cyc_cart_load_ines(nullptr, 100), 0);
}

TEST(InesParse, Nes2ExponentSizes)
{
    struct Case {
        uint8_t b4, b9;
        uint32_t prg;
    } cases[] = {
        {12 << 2, 0x0F, 4096},            // 1 << 12
        {(13 << 2) | 1, 0x0F, 3 * 8192},  // (2*1+1) << 13
        {(14 << 2) | 3, 0x0F, 7 * 16384}, // (2*3+1) << 14
        {2, 0x00, 32768},                 // plain units
        {0, 0x01, 256 * 16384},           // high nibble of the unit count
    };
    for (const auto &c : cases) {
        // The factory values for bytes 4 and 9 are replaced by the raw pair under test.
        TestImage t = TestImage::nes2(0, 0, 0, 1);
        t.header[4] = c.b4;
        t.header[9] = c.b9;
        // The body is built to the expected size, since an image shorter than its header claims is
        // refused. The field thus serves as both input and expected result.
        t.prg = c.prg;
        std::vector<uint8_t> img = t.bytes();
        CycInesHeader h;
        ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1) << (int)c.b4;
        EXPECT_EQ(h.prg_size, c.prg) << (int)c.b4;
        // Only the low nibble of byte 9 varies in these cases, so CHR stays at one 8 KB unit.
        EXPECT_EQ(h.chr_size, 8192u);
        EXPECT_EQ(h.nes2, 1);
    }
}

TEST(InesParse, Nes2FieldsAndRamNibbles)
{
    // Mapper 0x123 is spread over three bytes: 3 in the high nibble of byte 6, 2 in that of byte 7
    // and 1 in the low nibble of byte 8, whose high nibble holds submapper 5.
    TestImage t = TestImage::nes2(0x123, 5, 2, 0);
    t.header[10] = 0x70; // PRG NVRAM 64 << 7
    t.header[11] = 0x07; // CHR RAM 64 << 7
    t.header[12] = 0x02;
    // Bits 0 and 1 are vertical mirroring and battery. They are ORed in because the high nibble of
    // this byte already carries part of the mapper number.
    t.header[6] |= 0x03;
    std::vector<uint8_t> img = t.bytes();
    CycInesHeader h;
    ASSERT_EQ(cyc_ines_parse_header(img.data(), img.size(), &h), 1);
    EXPECT_EQ(h.mapper, 0x123);
    EXPECT_EQ(h.submapper, 5);
    EXPECT_EQ(h.prg_ram_size, 0u);
    EXPECT_EQ(h.prg_nvram_size, 8192u);
    EXPECT_EQ(h.chr_ram_size, 8192u);
    EXPECT_EQ(h.chr_nvram_size, 0u);
    EXPECT_EQ(h.timing, 2);
    EXPECT_EQ(h.vertical, 1);
    EXPECT_EQ(h.battery, 1);
}

TEST(InesParse, TrainerIsSkippedAndTrailingBytesIgnored)
{
    TestImage t = TestImage::ines(0, 1, 1, 0x04);
    t.trainer = 512;
    t.trailing = 77;
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    // 16 header bytes plus the 512-byte trainer.
    EXPECT_EQ(cyc_cart.header.data_offset, 528u);
    EXPECT_EQ(cyc_cart.header.trainer, 1);
    EXPECT_EQ(cyc_cart.prg_data[0x1000], 1); // page markers, not trainer bytes
    EXPECT_EQ(cyc_cart.prg_data[0], 0);
    EXPECT_EQ(cyc_cart.chr_data[0], 0x80);
    EXPECT_EQ(cyc_cart.chr_size, 8192u);
}

TEST(InesParse, Ines1WorkRamRulesPerMapper)
{
    // Byte 8 counts 8 KB units of work RAM, and 0 leaves the size to the mapper's own rule. The
    // last two fields default to 0, so rows name them only when a submapper or four-screen layout
    // is expected.
    struct Case {
        uint16_t mapper;
        uint8_t b8, flags6, chr8;
        uint32_t ram, nvram, chr_ram;
        uint8_t sub = 0, four = 0;
    } cases[] = {
        {1, 0, 0, 1, 32768, 0, 0},      {1, 0, 2, 1, 0, 32768, 0},       {1, 1, 0, 0, 8192, 0, 8192},
        {155, 0, 0, 0, 32768, 0, 8192}, {5, 0, 0, 1, 65536, 0, 0},       {4, 0, 0, 1, 8192, 0, 0},
        {22, 0, 0, 1, 0, 0, 0},         {0, 0, 0, 1, 0, 0, 0},           {0, 2, 0, 1, 16384, 0, 0},
        {34, 0, 0, 2, 8192, 0, 0},      {34, 0, 0, 1, 0, 0, 0},          {19, 0, 2, 1, 0, 8192, 0},
        {19, 0, 0, 1, 0, 0, 0},         {157, 0, 2, 0, 0, 128, 8192},    {157, 0, 0, 0, 0, 0, 8192},
        {153, 0, 0, 0, 0, 8192, 8192},  {159, 0, 0, 1, 0, 128, 0},       {16, 0, 2, 1, 0, 256, 0},
        {16, 0, 0, 1, 0, 0, 0},         {80, 0, 0, 1, 128, 0, 0},        {82, 0, 2, 1, 0, 5120, 0},
        {207, 0, 0, 1, 128, 0, 0},      {210, 0, 2, 1, 0, 8192, 0, 1},   {210, 0, 0, 1, 0, 0, 0, 2},
        {13, 0, 0, 0, 0, 0, 16384},     {96, 0, 0, 0, 0, 0, 32768},      {2, 0, 0, 0, 0, 0, 8192},
        {119, 0, 0, 1, 0, 0, 8192},     {77, 0, 0, 1, 0, 0, 8192, 0, 1}, {78, 0, 0x08, 1, 0, 0, 0, 3, 0},
    };
    // The battery flag usually moves the size from ram to nvram, as with mapper 1's 32768 bytes,
    // but mappers 153 and 159 get nvram without it. Mapper 34 gets work RAM with two CHR units and
    // none with one. For mapper 78, flag 0x08 selects submapper 3 instead of four-screen.
    for (const Case &c : cases) {
        TestImage t = TestImage::ines(c.mapper, 2, c.chr8, c.flags6);
        t.header[8] = c.b8;
        std::vector<uint8_t> img = t.bytes();
        CycInesHeader h;
        ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1) << c.mapper;
        EXPECT_EQ(h.prg_ram_size, c.ram) << "mapper " << c.mapper << " flags " << (int)c.flags6;
        EXPECT_EQ(h.prg_nvram_size, c.nvram) << "mapper " << c.mapper << " flags " << (int)c.flags6;
        EXPECT_EQ(h.chr_ram_size, c.chr_ram) << "mapper " << c.mapper;
        EXPECT_EQ(h.submapper, c.sub) << "mapper " << c.mapper;
        EXPECT_EQ(h.four_screen, c.four) << "mapper " << c.mapper;
    }
}

// An image whose CRC is a database row of a fixed-PRG MMC1 board.
TEST(InesParse, DatabaseFixUpAndHeaderRamOverride)
{
    // Both flags contradict the database row, so the checks below can tell a repaired field from
    // one merely copied from the header.
    TestImage t = TestImage::ines(1, 2, 2, 0x03); // battery, vertical
    std::vector<uint8_t> img = t.bytes();
    // The CRC covers PRG and CHR but not the 16-byte header. Header bytes can therefore be edited
    // later in the test without losing the match.
    force_crc(img, 16, img.size(), 0x1394F57E);

    CycInesHeader h;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.mapper, 1);
    EXPECT_EQ(h.submapper, 5);
    EXPECT_EQ(h.vertical, 0); // row says horizontal
    EXPECT_EQ(h.prg_ram_size, 0u);
    EXPECT_EQ(h.prg_nvram_size, 0u);
    EXPECT_EQ(h.battery, 0);
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.wram_size, 0u);

    // Byte 8 = 1: the header's 8 KB wins over the row, battery from the size.
    img[8] = 1;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.submapper, 5);
    EXPECT_EQ(h.prg_ram_size, 0u);
    EXPECT_EQ(h.prg_nvram_size, 8192u);
    EXPECT_EQ(h.battery, 1);

    // A NES 2.0 header of this board is taken as it is.
    img[7] |= 0x08;
    // In NES 2.0 this byte holds the submapper and upper mapper bits, so the RAM count left from
    // the previous step would be read as part of the mapper number.
    img[8] = 0;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    // The CRC still belongs to the row, yet neither its submapper 5 nor its horizontal mirroring
    // is applied.
    EXPECT_EQ(h.submapper, 0);
    EXPECT_EQ(h.vertical, 1);
}

TEST(InesParse, DatabaseMapperFixUp)
{
    // Labelled Namco 163 (19), known as Namco 340 (210).
    TestImage t = TestImage::ines(19, 8, 16, 0x00);
    std::vector<uint8_t> img = t.bytes();
    force_crc(img, 16, img.size(), 0x1595B7D5);
    CycInesHeader h;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.mapper, 210);
    EXPECT_EQ(h.submapper, 2);
    // The header's mirroring bit is clear, so vertical can only have come from the row.
    EXPECT_EQ(h.vertical, 1);
    EXPECT_EQ(h.prg_ram_size + h.prg_nvram_size, 0u);

    // The same bytes labelled with an unrelated mapper match no row.
    img[6] = (uint8_t)((img[6] & 0x0F) | (3 << 4));
    // Mapper 19 is 0x13, split across bytes 6 and 7, so both nibbles must change to leave plain
    // mapper 3. The CRC is unchanged, which shows that it alone does not select a row.
    img[7] = 0;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.mapper, 3);
}

TEST(InesParse, UnderstatedChrIsRepairedFromTheDatabase)
{
    TestImage t = TestImage::ines(1, 2, 2);
    std::vector<uint8_t> img = t.bytes();
    force_crc(img, 16, img.size(), 0x1394F57E);
    // The CRC was forced over 32 KB of PRG and all 16 KB of CHR. The row can match only if the
    // parser hashes beyond the CHR size the header states.
    img[5] = 1; // header claims 8 KB CHR, the file holds 16 KB
    CycInesHeader h;
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.chr_size, 16384u);
    EXPECT_EQ(h.submapper, 5);

    // Without a matching row the extra bytes are trailing data.
    img[img.size() - 1] ^= 0xFF;
    // The flipped byte changes the CRC of the full data, so the header's 8 KB claim stands and the
    // submapper stays 0.
    ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
    EXPECT_EQ(h.chr_size, 8192u);
    EXPECT_EQ(h.submapper, 0);
}

TEST(InesParse, Mapper210WithoutRowGetsSubmapperFromBattery)
{
    for (int bat = 0; bat < 2; bat++) {
        std::vector<uint8_t> img = TestImage::ines(210, 2, 1, bat ? 0x02 : 0).bytes();
        CycInesHeader h;
        ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, nullptr, 0), 1);
        // With a battery the board becomes submapper 1 with 8 KB of RAM, and without one submapper
        // 2 with none.
        EXPECT_EQ(h.submapper, bat ? 1 : 2);
        EXPECT_EQ(h.prg_ram_size + h.prg_nvram_size, bat ? 8192u : 0u);
    }
}

// Damaged headers: every outcome is a clean refusal or a consistent record.
TEST(InesParse, RandomHeadersLoadOrRefuseCleanly)
{
    // A fixed seed makes a failing iteration repeatable. It must not be zero, because a xorshift
    // generator never leaves that state.
    uint32_t seed = 0x12345678;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    std::vector<uint8_t> img;
    int accepted = 0;
    for (int iter = 0; iter < 3000; iter++) {
        const size_t size = next() % (16 + 3 * 8192);
        img.assign(size, 0);
        for (size_t i = 0; i < size; i++)
            img[i] = (uint8_t)next();
        // Without the magic nearly all images would stop at the first check and the deeper parsing
        // would go untested.
        if (size >= 4)
            memcpy(img.data(), "NES\x1A", 4);
        if (size >= 6) {
            // The mask leaves PRG counts of 0, 1, 64 or 65. One unit without CHR needs 16 + 16384
            // = 16400 bytes, which fits the sizes drawn above, while the large counts exercise the
            // length check.
            img[4] &= 1 | (next() & 0x40); // mostly tiny PRG and CHR counts
            img[5] &= 1;
        }
        if (size >= 16 && (next() & 1)) { // plausible: NROM or MMC1, iNES 1.0
            // Keeps the mirroring, battery and trainer bits plus the lowest mapper bit, so the
            // mapper is 0 or 1 once byte 7 is cleared. The four-screen bit is dropped.
            img[6] &= 0x17;
            memset(&img[7], 0, 9);
        }
        char err[256] = "";
        if (cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err)) {
            accepted++;
            const CycCart &c = cyc_cart;
            // The header, optional trainer, PRG and CHR together must lie inside the bytes
            // supplied.
            ASSERT_LE(c.header.data_offset + c.header.prg_size + c.header.chr_size, size);
            ASSERT_GE(c.prg_pages * 4096u, c.prg_size);
            // Checks the eight PRG bank offsets and the last byte of each 1 KB CHR slot, from
            // 0x03FF to 0x1FFF, against the page counts, so a freshly loaded cartridge cannot map
            // outside its memory.
            for (int n = 0; n < 8; n++) {
                ASSERT_LT((uint32_t)c.prg_off[n], c.prg_pages * 4096u);
                ASSERT_LT(cyc_cart_chr_address((uint16_t)(n * 0x400 + 0x3FF)), c.chr_pages * 1024u);
            }
        } else {
            ASSERT_EQ(std::string(err).rfind("[cyc cart] ", 0), 0u) << err;
        }
    }
    // Guards against a run in which all images are refused and the consistency checks above never
    // execute.
    EXPECT_GT(accepted, 0);
}

// Old dumps carry text in header bytes 7-15; a non-zero byte among 12-15 of
// an iNES 1.0 header makes the parser read bytes 7-15 as zero.
TEST(InesParse, OldHeaderTailIsIgnoredWhenBytes12To15AreNotZero)
{
    struct Case {
        const char *name;
        uint8_t tail[9]; // header bytes 7-15
        uint16_t mapper;
        uint32_t prg_ram;
        uint8_t nes2, notice;
    } cases[] = {
        // 'D' in byte 7 would add 0x40 to the mapper, 'i' in byte 8 would ask for 840 KB of work RAM.
        {"dumper text", {'D', 'i', 's', 'k', 'D', 'u', 'd', 'e', '!'}, 4, 8192, 0, 1},
        {"one byte in 15", {0x40, 0x02, 0, 0, 0, 0, 0, 0, 0x01}, 4, 8192, 0, 1},
        {"clean iNES 1.0", {0x00, 0x02, 0x55, 0x55, 0x55, 0, 0, 0, 0}, 4, 16384, 0, 0},
        {"mapper high nibble kept", {0x10, 0, 0, 0, 0, 0, 0, 0, 0}, 0x14, 0, 0, 0},
        {"NES 2.0", {0x08, 0x11, 0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x01}, 0x104, 8192, 1, 0},
    };
    // The clean row shows that 0x55 in bytes 9-11 does not trigger the rule, so its byte 8 still
    // gives 2 x 8 KB. The NES 2.0 row has a non-zero byte 15 yet keeps its tail: byte 8 = 0x11
    // adds 0x100 to mapper 4, and RAM nibble 7 gives 8192 bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mapper 4 sits wholly in byte 6, so replacing bytes 7-15 cannot disturb it. The mapper
        // stays 4 whenever the tail is ignored.
        TestImage t = TestImage::ines(4, 2, 2);
        memcpy(&t.header[7], c.tail, 9);
        std::vector<uint8_t> img = t.bytes();
        CycInesHeader h;
        char err[256] = "";
        // Parsing is tested apart from loading because the 0x14 row is mapper 20, which the loader
        // refuses as a disk system.
        ASSERT_EQ(cyc_ines_parse(img.data(), img.size(), &h, err, sizeof err), 1) << err;
        EXPECT_EQ(h.mapper, c.mapper);
        EXPECT_EQ(h.prg_ram_size + h.prg_nvram_size, c.prg_ram);
        EXPECT_EQ(h.nes2, c.nes2);
        EXPECT_EQ(h.console_type, 0);
        EXPECT_EQ(h.prg_size, 32768u);
        EXPECT_EQ(h.chr_size, 16384u);
        char line[160] = "";
        EXPECT_EQ(cyc_ines_old_tail_notice(img.data(), img.size(), line, sizeof line), c.notice);
        if (c.notice) {
            const std::string s = line;
            // The first newline must be the final character, so the notice is a single complete
            // line.
            EXPECT_EQ(s.find('\n'), s.size() - 1) << s;
            EXPECT_NE(s.find("bytes 7-15 ignored, mapper 4 from byte 6"), std::string::npos) << s;
            ASSERT_EQ(cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err), 1) << err;
            EXPECT_EQ(cyc_cart.mapper, 4);
            // The second notice row has 2 in byte 8, which would give 16384 bytes if it were
            // honoured. 8192 is mapper 4's default.
            EXPECT_EQ(cyc_cart.wram_size, 8192u);
        }
    }
    char line[160];
    const uint8_t *none = nullptr;
    // An empty image has no header to report on, so the answer is 0 even with a null pointer.
    EXPECT_EQ(cyc_ines_old_tail_notice(none, 0, line, sizeof line), 0);
}
