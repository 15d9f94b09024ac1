// Shared helpers of the board-family tests: load an image built in memory,
// read the page layout back as page numbers, write registers over a chosen
// ROM byte, run board cycles, and compare dump text with a golden file.
#pragma once

#include <functional>

#include "bus.h"
#include "cart_image.h"
#include "cyc_cart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline bool board_load(const TestImage &t)
{
    std::vector<uint8_t> img = t.bytes();
    char err[256] = "";
    const int ok = cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err);
    EXPECT_EQ(ok, 1) << err;
    return ok == 1;
}

// 4 KB page number of each CPU page $8000-$F000; -1 for open bus.
inline std::vector<int> board_prg_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++) {
        const int32_t e = cyc_cart.prg_off[n];
        v.push_back((e & CYC_PAGE_OPEN) ? -1 : e >> 12);
    }
    return v;
}

// 1 KB page number of each pattern page.
inline std::vector<int> board_chr_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++)
        v.push_back(cyc_cart.chr_off[n] >> 10);
    return v;
}

// A CPU write; at $8000 and up the ROM byte under the address is set to rom
// first (0xFF leaves any bus conflict without effect).
inline void board_write(uint16_t addr, uint8_t value, uint8_t rom = 0xFF)
{
    if (addr >= 0x8000) {
        const int32_t e = cyc_cart.prg_off[(addr >> 12) & 7];
        if (!(e & (CYC_PAGE_OPEN | CYC_PAGE_WRAM)))
            cyc_cart.prg_data[(uint32_t)e | (addr & 0xFFFu)] = rom;
    }
    cyc_cart_write(addr, value);
}

// A CPU read below $8000 as the bus makes it; open bus answers `open`.
inline int board_read(uint16_t addr, uint8_t open = 0xEE)
{
    uint8_t v = open;
    return cyc_cart_read(addr, &v) ? v : -1;
}

// One CPU cycle of the board as the bus runs it: cycles first, then the clock.
inline void board_cycle(int n = 1)
{
    for (int i = 0; i < n; i++) {
        cyc_hw.cycles++;
        if (cyc_cart.clocks_per_cycle)
            cyc_cart_clock_cycle();
    }
}

inline std::string board_dump_text()
{
    char buf[8192] = {};
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    if (!f)
        return "";
    cyc_cart_dump_text(f);
    fclose(f);
    return buf;
}

// Compares with the golden file; CYC_UPDATE_GOLDEN rewrites it.
inline void board_expect_golden(const char *name, const std::string &text)
{
    const std::string path = std::string(CYC_CART_GOLDEN_DIR) + "/" + name;
    if (getenv("CYC_UPDATE_GOLDEN")) {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string want;
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            want.append(buf, n);
        fclose(f);
    }
    EXPECT_EQ(text, want) << path;
}

// n consecutive numbers from a, and two lists joined: expected page lists.
inline std::vector<int> seq(int a, int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(a + i);
    return v;
}

inline std::vector<int> cat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A saved record that the state check must refuse once damaged.
struct DamagedRecord {
    const char *what;
    TestImage image;
    std::function<void(CycCart &)> damage;
};

// Each image's record passes the check as loaded and fails it damaged.
template <size_t N> void expect_damaged_records_refused(const DamagedRecord (&cases)[N])
{
    for (const DamagedRecord &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        static CycCart saved;
        saved = cyc_cart;
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
        c.damage(saved);
        EXPECT_EQ(cyc_cart_state_check(&saved), 0);
    }
}
