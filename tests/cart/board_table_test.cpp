// The board table, power-on layouts and the generic work-RAM and CHR rules.
#include "cart_image.h"
#include "cyc_cart.h"

#include <gtest/gtest.h>

#include <set>

TEST(BoardTable, EightyDistinctRowsAndNames)
{
    std::set<uint32_t> seen;
    for (const CycBoardInfo &row : cyc_board_table) {
        EXPECT_TRUE(seen.insert(row.mapper).second) << row.mapper;
        EXPECT_TRUE(cyc_board_supported(row.mapper));
    }
    EXPECT_EQ(seen.size(), 80u);
    EXPECT_STREQ(cyc_board_name(1), "MMC1");
    EXPECT_STREQ(cyc_board_name(155), "MMC1A");
    EXPECT_STREQ(cyc_board_name(0), "NROM");
    EXPECT_STREQ(cyc_board_name(999), "unsupported");
    EXPECT_FALSE(cyc_board_supported(999));
}

// The machine reads a board's needs from its row: power-on copies the
// capabilities into the record, and the rows say what the machine used to
// decide by number.
TEST(BoardTable, CapabilitiesComeFromTheRow)
{
    for (int m : {0, 1}) {
        std::vector<uint8_t> img = TestImage::ines(m, 2, 1, 0x01).bytes();
        ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1) << m;
        EXPECT_EQ(cyc_cart.caps, cyc_board_info((uint32_t)m)->caps) << m;
        EXPECT_TRUE(cyc_cart.caps & CYC_BOARD_CREDIT) << m;
        EXPECT_EQ(cyc_cart_board(), cyc_board_info((uint32_t)m));
    }
    EXPECT_FALSE(cyc_board_info(155)->caps & CYC_BOARD_CREDIT) << "MMC1A takes no credit";
    for (uint32_t m : {4u, 118u, 119u, 64u, 158u, 48u})
        EXPECT_TRUE(cyc_board_info(m)->caps & CYC_BOARD_A12_FILTER) << m << ": counts filtered A12 rises";
    for (uint32_t m : {118u, 119u})
        EXPECT_TRUE(cyc_board_info(m)->caps & CYC_BOARD_CREDIT) << m << ": the MMC3's IRQ, credit as the MMC3";
    for (uint32_t m : {1u, 155u})
        EXPECT_TRUE(cyc_board_info(m)->caps & CYC_BOARD_A12_LEVEL) << m << ": the watch follows A12's level";
    EXPECT_FALSE(cyc_board_info(4)->caps & CYC_BOARD_A12_LEVEL);
    EXPECT_TRUE(cyc_board_info(5)->caps & CYC_BOARD_IO_WRITES);
    EXPECT_EQ(cyc_board_info(5)->exram_size, 1024u);
    EXPECT_EQ(cyc_board_info(19)->exram_size, 128u);
    EXPECT_EQ(cyc_board_info(157)->battery, CYC_BATTERY_EEPROM_AND_SHARED);
    EXPECT_EQ(cyc_board_info(999), nullptr);

    cyc_cart_use_board(999);
    EXPECT_EQ(cyc_cart.caps, 0u) << "a number without a row has no capability";
    EXPECT_EQ(cyc_cart_board()->exram_size, 0u);
    cyc_cart_use_board(0);
}

TEST(BoardTable, NromPowerOnMirrorsA16KbRom)
{
    std::vector<uint8_t> img = TestImage::ines(0, 1, 1, 0x01).bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    const int32_t want[8] = {0x0000, 0x1000, 0x2000, 0x3000, 0x0000, 0x1000, 0x2000, 0x3000};
    for (int n = 0; n < 8; n++) {
        EXPECT_EQ(cyc_cart.prg_off[n], want[n]) << n;
        EXPECT_EQ(cyc_cart.chr_off[n], n * 0x400) << n;
        EXPECT_EQ(cyc_cart.chr_page_ram[n], 0);
    }
    EXPECT_EQ(cyc_cart.prg_pages, 4u);
    EXPECT_EQ(cyc_cart.chr_pages, 8u);
    EXPECT_EQ(cyc_cart.mirroring, 1);
    EXPECT_EQ(cyc_cart.wram_enabled, 0);
    EXPECT_TRUE(cyc_cart_addr_in_rom(0x8000));
    EXPECT_FALSE(cyc_cart_addr_in_rom(0x7FFF));
    EXPECT_EQ(cyc_cart_chr_read(0x1C00), 0x87);

    uint8_t v = 0x42;
    cyc_cart_write(0x6000, 1);
    EXPECT_EQ(cyc_cart_read(0x6000, &v), 0);
    EXPECT_EQ(v, 0x42);
    EXPECT_EQ(cyc_cart_read(0x5000, &v), 0);
}

TEST(BoardTable, NromWithWorkRamFromANes2Header)
{
    TestImage t = TestImage::nes2(0, 0, 2, 1);
    t.header[10] = 0x07;
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.wram_size, 8192u);
    cyc_cart_write(0x6001, 0xDE);
    cyc_cart_write(0x7FFF, 0xAD);
    uint8_t v = 0;
    EXPECT_EQ(cyc_cart_read(0x6001, &v), 1);
    EXPECT_EQ(v, 0xDE);
    EXPECT_EQ(cyc_cart_read(0x7FFF, &v), 1);
    EXPECT_EQ(v, 0xAD);
    EXPECT_EQ(cyc_cart.wram[0x1FFF], 0xAD);

    // Power-on clears volatile work RAM.
    cyc_cart_power_on();
    EXPECT_EQ(cyc_cart.wram[1], 0);
}

TEST(BoardTable, BatteryRamSurvivesPowerOn)
{
    TestImage t = TestImage::nes2(0, 0, 2, 1);
    t.header[10] = 0x77; // 8 KB RAM, then 8 KB battery RAM
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.wram_size, 16384u);
    cyc_cart.wram[5] = 1;
    cyc_cart.wram[8192 + 5] = 2;
    cyc_cart_power_on();
    EXPECT_EQ(cyc_cart.wram[5], 0);
    EXPECT_EQ(cyc_cart.wram[8192 + 5], 2);
}

TEST(BoardTable, WorkRamPageEntries)
{
    struct Case {
        uint8_t b10; // NES 2.0 RAM nibbles
        uint32_t bank;
        int32_t entry;
    } cases[] = {
        {0x00, 0, CYC_PAGE_OPEN},          {0x07, 0, CYC_PAGE_WRAM}, {0x07, 4, CYC_PAGE_OPEN},
        {0x08, 4, CYC_PAGE_WRAM | 8192},   {0x08, 3, CYC_PAGE_WRAM}, {0x09, 2, CYC_PAGE_WRAM | 16384},
        {0x09, 6, CYC_PAGE_OPEN},          {0x77, 4, CYC_PAGE_WRAM}, // volatile part
        {0x77, 1, CYC_PAGE_WRAM | 8192},                             // battery part after 8 KB RAM
        {0x0A, 13, CYC_PAGE_WRAM | 40960},                           // 64 KB: (13 * 8 KB) mod 64 KB
    };
    for (const Case &c : cases) {
        TestImage t = TestImage::nes2(0, 0, 2, 1);
        t.header[10] = c.b10;
        std::vector<uint8_t> img = t.bytes();
        ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
        EXPECT_EQ(cyc_cart_wram_page(c.bank), c.entry) << std::hex << (int)c.b10 << " bank " << c.bank;
    }
}

TEST(BoardTable, SmallestPrgAndTheEmptyCartridge)
{
    TestImage t = TestImage::nes2(0, 0, 12 << 2, 1); // exponent form: 4096 bytes
    t.header[9] = 0x0F;
    t.prg = 4096;
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.prg_pages, 1u);
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(cyc_cart.prg_off[n], 0);

    // Powering on a record that never held an image maps nothing.
    free(cyc_cart.prg_data);
    free(cyc_cart.chr_data);
    memset(&cyc_cart, 0, sizeof cyc_cart);
    cyc_cart_power_on();
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(cyc_cart.prg_off[n], CYC_PAGE_OPEN);
    EXPECT_FALSE(cyc_cart_addr_in_rom(0x8000));
    EXPECT_EQ(cyc_cart.wram_enabled, 0);
}

// A loaded image of every board but the disk system's (the first of a few
// sizes the board accepts); false when none loads.
static bool load_board(uint32_t mapper)
{
    const struct {
        uint8_t prg16, chr8;
    } sizes[] = {{8, 4}, {8, 0}, {2, 1}, {32, 16}, {4, 1}, {4, 0}};
    for (const auto &s : sizes) {
        for (bool nes2 : {false, true}) {
            const uint16_t m = (uint16_t)mapper;
            std::vector<uint8_t> img =
                (nes2 ? TestImage::nes2(m, 0, s.prg16, s.chr8) : TestImage::ines(m, s.prg16, s.chr8)).bytes();
            if ((nes2 || mapper < 256) && cyc_cart_load_ines(img.data(), img.size()))
                return true;
        }
    }
    return false;
}

// Every board of the table has a bank model, so that every program gets
// native code; its power-on pages are the loaded board's.
TEST(BoardTable, EveryBoardHasABankModel)
{
    for (const CycBoardInfo &row : cyc_board_table) {
        if (row.mapper == 20)
            continue; // the RAM Adapter's model needs a BIOS (its own test)
        ASSERT_TRUE(load_board(row.mapper)) << row.mapper;
        CycCartBankModel m{};
        ASSERT_EQ(cyc_cart_bank_model(&m), 1) << row.mapper << " " << row.name;
        EXPECT_GE(m.span_pages, m.unit_pages) << row.mapper;
        EXPECT_EQ(8 % m.span_pages, 0) << row.mapper;
        for (int n = 0; n < 8; n++) {
            const int32_t e = cyc_cart.prg_off[n];
            EXPECT_EQ(m.power_on[n], (e & (CYC_PAGE_OPEN | CYC_PAGE_WRAM)) ? -1 : e >> 12) << row.mapper << " " << n;
        }
    }
}

// A write below $8000 that moves a PRG page lies in the board's low bank
// register range, where compiled code ends its chunk: every value at every
// address from $4020, on every board.
TEST(BoardTable, LowWritesThatSwitchPrgAreWhereChunksEnd)
{
    for (const CycBoardInfo &row : cyc_board_table) {
        if (row.mapper == 20)
            continue;
        ASSERT_TRUE(load_board(row.mapper)) << row.mapper;
        uint16_t lo = 0, hi = 0;
        const bool listed = cyc_board_low_bank_registers(row.mapper, &lo, &hi) != 0;
        unsigned outside = 0;
        uint32_t first = 0;
        for (uint32_t a = 0x4020; a < 0x8000; a++) {
            for (uint8_t v : {0xFF, 0x00, 0x5A, 0x13}) {
                int32_t before[8];
                std::memcpy(before, cyc_cart.prg_off, sizeof before);
                cyc_cart_write((uint16_t)a, v);
                if (std::memcmp(before, cyc_cart.prg_off, sizeof before) != 0 && !(listed && a >= lo && a <= hi)) {
                    if (!outside++)
                        first = a;
                }
            }
        }
        EXPECT_EQ(outside, 0u) << row.mapper << " " << row.name << ": PRG switched by a write to $" << std::hex
                               << first;
    }
}
