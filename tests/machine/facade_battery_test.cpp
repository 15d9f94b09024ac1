// Battery slots: which memories each board family keeps, in which order, and
// the refusals of the copy calls.
#include <gtest/gtest.h>

#include <numeric>

#include "facade_machine.h"

namespace
{

// Copies byte patterns into battery slots, compares them with the memories behind each slot and
// copies them back out. A slot joins the kept parts of a board into one block, so the tests follow
// an offset through that block and check each part at its place. The load and save calls take the
// exact slot size, and an empty slot has size 0. The pattern helper counts up from a start value
// and wraps after 255, so it repeats every 256 bytes.
std::vector<uint8_t> counting(size_t n, uint8_t start)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

TEST(FacadeBattery, WorkRamNvramPartFollowsTheVolatilePart)
{
    // MMC1, NES 2.0: 8 KB volatile work RAM and 8 KB battery-backed after it.
    ASSERT_TRUE(facade_boot({.mapper = 1, .flags6 = 0x02, .nes2 = true, .prg_ram_shift = 0x77}));
    // Each nibble of 0x77 gives 64 << 7 = 8192 bytes. The volatile size is also the offset of the
    // battery part in wram.
    ASSERT_EQ(8192u, cyc_cart.header.prg_ram_size);
    EXPECT_EQ(8192u, cyc_machine_battery_size(0));
    EXPECT_EQ(0u, cyc_machine_battery_size(1));
    EXPECT_EQ(0u, cyc_machine_battery_size(2));

    std::vector<uint8_t> in = counting(8192, 3);
    ASSERT_TRUE(cyc_machine_battery_load(0, in.data(), in.size()));
    EXPECT_EQ(0, memcmp(cyc_cart.wram + 8192, in.data(), 8192));
    // Guards against a load that fills the volatile half as well or instead.
    EXPECT_NE(0, memcmp(cyc_cart.wram, in.data(), 8192));
    // Changes the live memory after the load, so the save can't pass by returning a kept copy of
    // the loaded bytes. The pattern held 103 there.
    cyc_cart.wram[8192 + 100] = 0xEE;
    std::vector<uint8_t> out(8192);
    ASSERT_TRUE(cyc_machine_battery_save(0, out.data(), out.size()));
    in[100] = 0xEE;
    EXPECT_EQ(in, out);

    // Refusals leave the memory alone.
    std::vector<uint8_t> zeros(8192, 0);
    // The size must match exactly, so even one byte short is refused rather than partly copied.
    // The zeros would show in the 0xEE checked at the end.
    EXPECT_FALSE(cyc_machine_battery_load(0, zeros.data(), 8191));
    EXPECT_FALSE(cyc_machine_battery_load(0, nullptr, 8192));
    EXPECT_FALSE(cyc_machine_battery_save(0, nullptr, 8192));
    EXPECT_FALSE(cyc_machine_battery_load(1, zeros.data(), 8192));
    EXPECT_EQ(0xEE, cyc_cart.wram[8192 + 100]);
}

TEST(FacadeBattery, EmptySlotsCopyNothingWithANullBuffer)
{
    ASSERT_TRUE(facade_boot({}));
    EXPECT_EQ(0u, cyc_machine_battery_size(0));
    // Size 0 equals the slot size and nothing is copied, so the null pointer is accepted. One byte
    // into the same slot is refused even with a good buffer.
    EXPECT_TRUE(cyc_machine_battery_save(0, nullptr, 0));
    EXPECT_TRUE(cyc_machine_battery_load(0, nullptr, 0));
    EXPECT_TRUE(cyc_machine_battery_save(2, nullptr, 0));
    uint8_t b = 0;
    EXPECT_FALSE(cyc_machine_battery_save(0, &b, 1));
}

TEST(FacadeBattery, BoardFamiliesLayTheirPartsBackToBack)
{
    // Header facts set by hand: these boards cannot be loaded yet, the slot
    // layout follows the header alone.
    struct Case {
        const char *name;
        uint16_t mapper;
        uint8_t submapper, battery;
        uint32_t prg_ram, prg_nvram, chr_ram, chr_nvram;
        uint16_t eeprom, eeprom2;
        size_t slot0, slot1;
    };
    // Volatile work RAM is never part of a slot: MMC5 with 8 KB of it and just the battery flag
    // keeps the 1024 exram bytes alone. Namco 163 needs the battery flag or submapper 1 for its
    // 128 bytes; battery-backed work RAM by itself isn't enough.
    const Case cases[] = {
        {"Datach: slot 0 its own EEPROM, slot 1 the shared one", 157, 0, 0, 0, 0, 0, 0, 256, 128, 128, 256},
        {"Bandai EEPROM board", 159, 0, 0, 0, 0, 0, 0, 128, 0, 128, 0},
        {"MMC5 with battery RAM keeps exram", 5, 0, 0, 8192, 8192, 0, 0, 0, 0, 8192 + 1024, 0},
        {"MMC5 battery flag alone keeps exram", 5, 0, 1, 8192, 0, 0, 0, 0, 0, 1024, 0},
        {"Namco 163 with battery keeps 128 exram bytes", 19, 0, 1, 0, 8192, 0, 0, 0, 0, 8192 + 128, 0},
        {"Namco 163 submapper 1 keeps them too", 19, 1, 0, 0, 0, 0, 0, 0, 0, 128, 0},
        {"Namco 163 without either keeps none", 19, 0, 0, 0, 8192, 0, 0, 0, 0, 8192, 0},
        {"other board: work RAM then CHR NVRAM", 4, 0, 1, 0, 8192, 4096, 4096, 0, 0, 8192 + 4096, 0},
    };
    for (const Case &c : cases) {
        // A fresh boot each round gives CHR RAM big enough for the CHR parts in the table. It must
        // come before the header is overwritten.
        ASSERT_TRUE(facade_boot({.chr_banks = 0, .nes2 = true, .chr_ram_shift = 0x77})); // 8 KB + 8 KB CHR RAM
        CycInesHeader &h = cyc_cart.header;
        h.mapper = c.mapper;
        h.submapper = c.submapper;
        h.battery = c.battery;
        h.prg_ram_size = c.prg_ram;
        h.prg_nvram_size = c.prg_nvram;
        h.chr_ram_size = c.chr_ram;
        h.chr_nvram_size = c.chr_nvram;
        cyc_cart.eeprom.size = c.eeprom;
        cyc_cart.eeprom2.size = c.eeprom2;
        EXPECT_EQ(c.slot0, cyc_machine_battery_size(0)) << c.name;
        EXPECT_EQ(c.slot1, cyc_machine_battery_size(1)) << c.name;

        std::vector<uint8_t> in = counting(c.slot0, 1);
        ASSERT_TRUE(cyc_machine_battery_load(0, in.data(), in.size())) << c.name;
        // Offset of the next part within the slot. For the mapper 4 row, work RAM fills 0 to 8191
        // and CHR NVRAM follows from 8192 to 12287.
        size_t at = 0;
        if (c.mapper == 157) {
            EXPECT_EQ(0, memcmp(cyc_cart.eeprom2.data, in.data(), c.eeprom2)) << c.name;
        } else if (c.mapper == 159) {
            EXPECT_EQ(0, memcmp(cyc_cart.eeprom.data, in.data(), c.eeprom)) << c.name;
        } else {
            EXPECT_EQ(0, memcmp(cyc_cart.wram + c.prg_ram, in.data(), c.prg_nvram)) << c.name;
            at += c.prg_nvram;
            EXPECT_EQ(0, memcmp(cyc_cart.chr_data + c.chr_ram, in.data() + at, c.chr_nvram)) << c.name;
            at += c.chr_nvram;
            // What remains of the slot must be exram: 1024 bytes for MMC5, 128 for Namco 163, and
            // none for the mapper 4 row.
            EXPECT_EQ(0, memcmp(cyc_cart.exram, in.data() + at, c.slot0 - at)) << c.name;
        }
        std::vector<uint8_t> out(c.slot0);
        ASSERT_TRUE(cyc_machine_battery_save(0, out.data(), out.size())) << c.name;
        EXPECT_EQ(in, out) << c.name;
        if (c.slot1) {
            // Another start value than slot 0 used, so a mix-up of the two EEPROMs would show.
            std::vector<uint8_t> shared = counting(c.slot1, 50);
            ASSERT_TRUE(cyc_machine_battery_load(1, shared.data(), shared.size()));
            EXPECT_EQ(0, memcmp(cyc_cart.eeprom.data, shared.data(), c.slot1)) << c.name;
        }
    }
    // The sizes were set by hand in the global cartridge record, so they are cleared for the tests
    // that follow.
    cyc_cart.eeprom.size = cyc_cart.eeprom2.size = 0;
}

} // namespace
