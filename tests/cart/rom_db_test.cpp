// The built-in cartridge database: its rules, checked on the table this
// build holds and on broken tables the checker must refuse; the rows it
// holds (the quoted ones, and the game's own when GAME_ROM got one); and
// the demo cartridge, which has no row here, loading as its header says.
#include "rom_db_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> read_image(const std::string &path)
{
    std::vector<uint8_t> v;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            v.insert(v.end(), buf, buf + n);
        fclose(f);
    }
    return v;
}

CycRomDbEntry row(uint32_t crc, uint16_t mapper, uint16_t header_mapper, uint8_t has_ram = 1)
{
    return {crc, mapper, header_mapper, 0, 0, has_ram, 0, 0, 0, 0, {0, 0, 0}, 32768u, 8192u};
}

} // namespace

TEST(RomDb, TableKeepsItsRules)
{
    std::vector<std::string> breaks = rom_db_rule_breaks(cyc_rom_db, cyc_rom_db_count);
    for (const std::string &b : breaks)
        ADD_FAILURE() << b;
}

TEST(RomDb, CheckerFindsBrokenTables)
{
    struct Case {
        const char *what;
        std::vector<CycRomDbEntry> rows;
        const char *want; // part of the one expected line; null: no line
    } cases[] = {
        {"quoted rows", rom_db_quoted_rows(), nullptr},
        {"a CRC twice", {row(1, 4, 4), row(1, 4, 4)}, "twice"},
        {"the same CRC on two boards", {row(1, 1, 1), row(1, 2, 2)}, "twice"},
        {"group order", {row(1, 4, 4), row(2, 1, 1)}, "earlier"},
        {"159 from 16 before 16", {row(1, 159, 16), row(2, 16, 16)}, "earlier"},
        {"a mapper outside the seventeen", {row(1, 3, 3)}, "no group"},
        {"210 from its own number", {row(1, 210, 210)}, "no group"},
        {"has_ram 0 on MMC3", {row(1, 4, 4, 0)}, "has_ram"},
        {"has_ram 0 on 185", {row(1, 185, 185, 0)}, nullptr},
        {"has_ram 0 on 48 from 33", {row(1, 48, 33, 0)}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> breaks = rom_db_rule_breaks(c.rows.data(), (uint32_t)c.rows.size());
        if (!c.want) {
            EXPECT_TRUE(breaks.empty()) << breaks[0];
            continue;
        }
        ASSERT_EQ(breaks.size(), 1u);
        EXPECT_NE(breaks[0].find(c.want), std::string::npos) << breaks[0];
    }
    CycRomDbEntry bad = row(1, 1, 1);
    bad.prg_ram = 4096;
    EXPECT_EQ(rom_db_rule_breaks(&bad, 1).size(), 1u);
    bad = row(1, 1, 1);
    bad.reserved1[1] = 1;
    EXPECT_EQ(rom_db_rule_breaks(&bad, 1).size(), 1u);
}

// The quoted rows in their order; a build whose GAME_ROM got a row holds
// that one more, after the MMC1 rows, with the CRC of the game's PRG ROM.
TEST(RomDb, HoldsTheQuotedRowsAndTheGameRowOnly)
{
    std::vector<CycRomDbEntry> want = rom_db_quoted_rows();
#if CYC_GAME_DB_ROW
    const std::vector<uint8_t> game = read_image(CYC_GAME_ROM);
    ASSERT_GE(game.size(), 16u + 262144u);
    const size_t data = (game[6] & 4) ? 528 : 16;
    const bool battery = game[6] & 2;
    CycRomDbEntry g = {
        cyc_ines_crc32(0, game.data() + data, 262144), 1, 1, 0, 0, 1, 0, 0, 0, 0, {0, 0, 0}, 262144u, 0u};
    g.prg_ram = battery ? 0 : 8192;
    g.prg_nvram = battery ? 8192 : 0;
    g.four_screen = (game[6] >> 3) & 1;
    want.insert(want.begin() + 6, g);
#endif
    ASSERT_EQ(cyc_rom_db_count, want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_TRUE(rom_db_same_row(cyc_rom_db[i], want[i])) << "row " << i;
}

#if !CYC_GAME_DB_ROW
// Without its row the demo cartridge (iNES 1.0, MMC1, byte 8 = 0, battery)
// gets the defaults' 32 KB, which the native MMC1 paths do not take.
TEST(RomDb, DemoWithoutItsRowGetsTheDefaults)
{
    const std::vector<uint8_t> img = read_image(std::string(CYC_FIXTURE_DIR) + "/demo.nes");
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.wram_size, 32768u);
    EXPECT_EQ(cyc_cart.header.prg_nvram_size, 32768u);
    EXPECT_EQ(cyc_cart_native_mmc1_supported(), 0);
}
#endif
