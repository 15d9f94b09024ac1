// Peek and poke: where a byte lands on each board, what is refused, and the
// RAM-write observer called before a watched byte changes.
#include <gtest/gtest.h>

#include <vector>

#include "../cart/cart_image.h"
#include "bus.h"
#include "cyc_native.h"
#include "mods_machine.h"

namespace
{

struct Seen {
    uint16_t slot;
    uint8_t value;
    uint8_t before; // the byte in memory when the observer ran
};
std::vector<Seen> g_seen;
uint8_t *g_cell;

void observer(uint16_t slot, uint8_t value, uint8_t *)
{
    g_seen.push_back({slot, value, g_cell ? *g_cell : (uint8_t)0});
}

uint64_t g_cycle = 100;
// Five MMC1 serial writes two cycles apart, low bit first.
void mmc1_reg(uint16_t address, uint8_t value)
{
    for (int i = 0; i < 5; i++) {
        g_cycle += 2;
        cyc_hw.cycles = g_cycle;
        cyc_cart_write(address, (uint8_t)((value >> i) & 1));
    }
}

enum Board { NROM, SXROM_BANK2, NO_WRAM };

struct Case {
    const char *title;
    Board board;
    uint16_t address;
    bool ok;
    uint8_t *(*cell)(); // where the byte must land
};

uint8_t *ram5()
{
    return &cyc_hw.ram[5];
}
uint8_t *ram7ff()
{
    return &cyc_hw.ram[0x7FF];
}
uint8_t *wram_123()
{
    return &cyc_cart.wram[0x123];
}
uint8_t *wram_bank2_123()
{
    return &cyc_cart.wram[2 * 8192 + 0x123];
}

void load(Board board)
{
    TestImage t = TestImage::ines(0, 2, 1); // NROM: no work RAM by default
    if (board == NROM)
        t.header[8] = 1; // 8 KB work RAM
    if (board == SXROM_BANK2)
        t = TestImage::ines(1, 16, 0); // iNES default: 32 KB work RAM
    ASSERT_TRUE(mods_test::boot(t.bytes()));
    if (board == SXROM_BANK2)
        mmc1_reg(0xA000, 2 << 2);
}

TEST(ModPoke, WhereBytesLand)
{
    const Case cases[] = {
        {"$0805 is RAM $0005", NROM, 0x0805, true, ram5},
        {"$1FFF is RAM $07FF", NROM, 0x1FFF, true, ram7ff},
        {"$5000 is refused", NROM, 0x5000, false, nullptr},
        {"$2002 is refused", NROM, 0x2002, false, nullptr},
        {"$8000 is refused", NROM, 0x8000, false, nullptr},
        {"NROM work RAM", NROM, 0x6123, true, wram_123},
        {"MMC1 work RAM through the mapped bank", SXROM_BANK2, 0x6123, true, wram_bank2_123},
        {"no work RAM", NO_WRAM, 0x6123, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        load(c.board);
        uint8_t *cell = c.cell ? c.cell() : nullptr;
        if (cell)
            *cell = 0x11;
        EXPECT_EQ(cyc_mod_poke(c.address, 0xA5), c.ok);
        if (cell) {
            EXPECT_EQ(*cell, 0xA5);
        }
        uint8_t v = 0;
        if (c.ok) {
            // Peek reads the same byte back through the machine.
            EXPECT_TRUE(cyc_mod_peek(c.address, &v));
            EXPECT_EQ(v, 0xA5);
            EXPECT_EQ(cyc_mod_peek_byte(c.address), 0xA5);
        }
    }
    EXPECT_FALSE(cyc_mod_peek(0x5000, nullptr));
    EXPECT_EQ(cyc_mod_peek_byte(0x5000), 0);
}

TEST(ModPoke, ObserverSeesAWatchedByteBeforeItChanges)
{
    load(NROM);
    cyc_ram_write_observer = observer;
    g_seen.clear();
    cyc_hw.ram[0x40] = 7;
    cyc_cpu.watched[0x40] = 1;
    g_cell = &cyc_hw.ram[0x40];
    EXPECT_TRUE(cyc_mod_poke(0x0840, 7)); // same value: not reported
    EXPECT_TRUE(cyc_mod_poke(0x0041, 9)); // not watched
    EXPECT_TRUE(cyc_mod_poke(0x1840, 8));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].slot, 0x40);
    EXPECT_EQ(g_seen[0].value, 8);
    EXPECT_EQ(g_seen[0].before, 7) << "called before the store";
    EXPECT_EQ(cyc_hw.ram[0x40], 8);

    // Work-RAM bytes are reported only while RAM views depend on them.
    g_seen.clear();
    g_cell = &cyc_cart.wram[0x10];
    cyc_cpu.watched[0x800 + 0x10] = 1;
    cyc_ramview_wram_entries = 0;
    EXPECT_TRUE(cyc_mod_poke(0x6010, 1));
    EXPECT_TRUE(g_seen.empty());
    cyc_ramview_wram_entries = 1;
    EXPECT_TRUE(cyc_mod_poke(0x6010, 2));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].slot, 0x810);
    EXPECT_EQ(g_seen[0].before, 1);
    cyc_ramview_wram_entries = 0;
    cyc_cpu.watched[0x40] = cyc_cpu.watched[0x810] = 0;
    cyc_ram_write_observer = cyc_bus_default_write_observer;
    g_cell = nullptr;
}

} // namespace
