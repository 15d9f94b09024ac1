// The rules every cartridge-database table keeps: no CRC twice, the rows
// grouped by (mapper, header mapper) in the table's group order, only the
// seventeen mappers of those groups, has_ram 0 only on the boards whose rows
// never give RAM sizes, and every field within its range. Returns the
// broken rules, one line each; empty when the table keeps them all.
#pragma once

#include "cyc_cart.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

struct RomDbGroup {
    uint16_t mapper, header_mapper;
};

inline const std::vector<RomDbGroup> &rom_db_group_order()
{
    static const std::vector<RomDbGroup> order = {
        {210, 19}, {48, 33}, {207, 80}, {185, 185}, {152, 70}, {154, 88},  {78, 78}, {16, 16}, {159, 16},
        {157, 16}, {21, 21}, {23, 23},  {25, 25},   {1, 1},    {155, 155}, {2, 2},   {4, 4},
    };
    return order;
}

inline std::vector<std::string> rom_db_rule_breaks(const CycRomDbEntry *rows, uint32_t count)
{
    std::vector<std::string> out;
    auto fail = [&](uint32_t i, const char *what) {
        char line[160];
        snprintf(line, sizeof line, "row %u (CRC %08X, mapper %u from %u): %s", i, rows[i].crc32, rows[i].mapper,
                 rows[i].header_mapper, what);
        out.push_back(line);
    };
    const std::vector<RomDbGroup> &order = rom_db_group_order();
    const std::set<uint32_t> prg_ram_sizes = {0, 2048, 8192, 32768};
    const std::set<uint32_t> nvram_sizes = {0, 128, 256, 2048, 8192, 16384, 32768};
    std::set<uint32_t> seen;
    size_t group_at = 0;
    for (uint32_t i = 0; i < count; i++) {
        const CycRomDbEntry &r = rows[i];
        if (!seen.insert(r.crc32).second)
            fail(i, "its CRC occurs twice");
        size_t g = 0;
        while (g < order.size() && !(order[g].mapper == r.mapper && order[g].header_mapper == r.header_mapper))
            g++;
        if (g == order.size()) {
            fail(i, "no group of the table");
            continue;
        }
        if (g < group_at)
            fail(i, "its group comes earlier in the group order");
        else
            group_at = g;
        const uint16_t m = r.mapper;
        const bool may_lack_ram = m == 48 || m == 78 || m == 152 || m == 154 || m == 185 || m == 207;
        if (r.has_ram > 1 || (r.has_ram == 0 && !may_lack_ram))
            fail(i, "has_ram 0 on a board whose rows give RAM sizes");
        if (r.submapper > 7 || r.mirroring > 2 || r.four_screen > 1)
            fail(i, "submapper, mirroring or four-screen out of range");
        if (!prg_ram_sizes.count(r.prg_ram) || !nvram_sizes.count(r.prg_nvram))
            fail(i, "a RAM size no board has");
        if (r.reserved0 || r.reserved1[0] || r.reserved1[1] || r.reserved1[2])
            fail(i, "reserved bytes not zero");
        if (r.prg_size == 0 || r.prg_size % 8192 != 0 || r.chr_size % 8192 != 0)
            fail(i, "PRG or CHR size not whole 8 KB units");
    }
    return out;
}

// The rows quoted for the table, in its order: CRC, mapper, header mapper,
// submapper, mirroring, has_ram, prg_ram, prg_nvram, four_screen, PRG, CHR.
inline const std::vector<CycRomDbEntry> &rom_db_quoted_rows()
{
    static const std::vector<CycRomDbEntry> rows = {
        {0x1595B7D5u, 210, 19, 2, 2, 1, 0, 0, 0, 0, {0, 0, 0}, 131072u, 131072u},
        {0x5C2E138Eu, 185, 185, 6, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 32768u, 8192u},
        {0x0CF42E69u, 159, 16, 0, 0, 1, 0, 0, 128, 0, {0, 0, 0}, 131072u, 131072u},
        {0x0BE0A328u, 157, 16, 0, 0, 1, 0, 0, 0, 0, {0, 0, 0}, 262144u, 0u},
        {0x1394F57Eu, 1, 1, 5, 1, 1, 0, 0, 0, 0, {0, 0, 0}, 32768u, 16384u},
        {0x2B85420Eu, 1, 1, 0, 0, 1, 0, 2048, 0, 1, {0, 0, 0}, 65536u, 32768u},
        {0x02B0B405u, 2, 2, 1, 2, 1, 0, 0, 0, 0, {0, 0, 0}, 262144u, 0u},
        {0x00890F1Eu, 4, 4, 0, 1, 1, 0, 0, 8192, 0, {0, 0, 0}, 524288u, 0u},
    };
    return rows;
}

inline bool rom_db_same_row(const CycRomDbEntry &a, const CycRomDbEntry &b)
{
    return a.crc32 == b.crc32 && a.mapper == b.mapper && a.header_mapper == b.header_mapper &&
           a.submapper == b.submapper && a.mirroring == b.mirroring && a.has_ram == b.has_ram &&
           a.prg_ram == b.prg_ram && a.prg_nvram == b.prg_nvram && a.four_screen == b.four_screen &&
           a.prg_size == b.prg_size && a.chr_size == b.chr_size;
}
