// A build whose GAME_ROM is the demo cartridge: this binary links the
// database generated with the demo's row in place of the library's table.
// The row keeps the table's rules, sits after the MMC1 rows, and loads the
// demo with the 8 KB battery-backed work RAM of its board, which the native
// MMC1 paths take.
#include "../rom_db_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> read_demo()
{
    std::vector<uint8_t> v;
    if (FILE *f = fopen(CYC_FIXTURE_DIR "/demo.nes", "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            v.insert(v.end(), buf, buf + n);
        fclose(f);
    }
    return v;
}

} // namespace

TEST(GameRow, TableHoldsTheDemoRowAfterTheMmc1Rows)
{
    for (const std::string &b : rom_db_rule_breaks(cyc_rom_db, cyc_rom_db_count))
        ADD_FAILURE() << b;
    const std::vector<uint8_t> img = read_demo();
    ASSERT_GE(img.size(), 16u + 262144u);
    std::vector<CycRomDbEntry> want = rom_db_quoted_rows();
    want.insert(want.begin() + 6,
                CycRomDbEntry{
                    cyc_ines_crc32(0, img.data() + 16, 262144), 1, 1, 0, 0, 1, 0, 0, 8192, 0, {0, 0, 0}, 262144u, 0u});
    ASSERT_EQ(cyc_rom_db_count, want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_TRUE(rom_db_same_row(cyc_rom_db[i], want[i])) << "row " << i;
}

TEST(GameRow, DemoLoadsWithItsBoardsWorkRam)
{
    std::vector<uint8_t> img = read_demo();
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.mapper, 1);
    EXPECT_EQ(cyc_cart.header.submapper, 0);
    EXPECT_EQ(cyc_cart.header.prg_ram_size, 0u);
    EXPECT_EQ(cyc_cart.header.prg_nvram_size, 8192u);
    EXPECT_EQ(cyc_cart.header.battery, 1);
    EXPECT_EQ(cyc_cart.wram_size, 8192u);
    EXPECT_EQ(cyc_cart_native_mmc1_supported(), 1);
    // Header byte 8 still wins over the row: 2 x 8 KB is what the header says.
    img[8] = 2;
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.wram_size, 16384u);
}
