// PPU memory map through the data port, open-bus decay, power-on contents
// and the diagnostic views of the record.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

namespace
{

// Loads an image and powers it on at alignment 0. With chr_banks at 0 the cartridge has CHR RAM,
// which makes pattern writes stick.
void power_on_image(int chr_banks, uint8_t flags6 = 0x01)
{
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(chr_banks, flags6)));
    ppu_test_power_on(0);
    ppu_test_step_dots(1000);
}

} // namespace

TEST(PpuBus, NametableMirroring)
{
    struct Case {
        // 0 pairs $2000 with $2400 and $2800 with $2C00; 1 pairs $2000 with $2800 and $2400 with
        // $2C00; 2 and 3 map all four to the first or the second KiB.
        uint8_t mirroring;
        // Overrides mirroring: $2805 goes to $805 although mode 1 alone would fold it to $005.
        bool four_screen;
        uint16_t address;
        // For $3EFE in mode 0, the mirror is $2EFE, in the second KiB at offset $2FE, which gives
        // $6FE.
        uint16_t ram_index;
    } cases[] = {
        {0, false, 0x2000, 0x000}, {0, false, 0x2400, 0x000}, {0, false, 0x2800, 0x400}, {0, false, 0x2C05, 0x405},
        {1, false, 0x2000, 0x000}, {1, false, 0x2400, 0x400}, {1, false, 0x2800, 0x000}, {1, false, 0x2C05, 0x405},
        {2, false, 0x2400, 0x000}, {2, false, 0x2C05, 0x005}, {3, false, 0x2000, 0x400}, {3, false, 0x2805, 0x405},
        {1, true, 0x2805, 0x805},  {1, true, 0x2FFF, 0xFFF},  {1, false, 0x3123, 0x123}, {0, false, 0x3EFE, 0x6FE},
    };
    power_on_image(1);
    for (const Case &c : cases) {
        cyc_cart.mirroring = c.mirroring;
        cyc_cart.header.four_screen = c.four_screen;
        // Cleared for each case, so a $C7 left by an earlier one cannot satisfy the check.
        std::memset(cyc_ppu.nametable, 0, sizeof cyc_ppu.nametable);
        ppu_test_vram_write(c.address, 0xC7);
        EXPECT_EQ(cyc_ppu.nametable[c.ram_index], 0xC7) << std::hex << c.address << " mirroring " << +c.mirroring;
        EXPECT_EQ(ppu_test_vram_read(c.address), 0xC7) << std::hex << c.address;
    }
    cyc_cart.header.four_screen = 0;
}

TEST(PpuBus, PaletteMirrorsAndSixBitEntries)
{
    power_on_image(1);
    // Two rules at once: $3F10 shares its cell with $3F00, and only six bits are stored, so $EC
    // becomes $2C.
    ppu_test_vram_write(0x3F10, 0xEC);
    EXPECT_EQ(cyc_ppu.palette[0x00], 0x2C);
    ppu_test_vram_write(0x3F1D, 0x15);
    EXPECT_EQ(cyc_ppu.palette[0x1D], 0x15);
    // Entry $1D has a cell of its own, unlike $10 and $1C, so this write must leave it at $15.
    ppu_test_vram_write(0x3F0D, 0x16);
    EXPECT_EQ(cyc_ppu.palette[0x1D], 0x15);
    ppu_test_vram_write(0x3F3C, 0x17); // mirrors every 32 bytes, $3F1C -> $3F0C
    EXPECT_EQ(cyc_ppu.palette[0x0C], 0x17);
}

TEST(PpuBus, PaletteReadIsImmediateAndBufferGetsTheNametableBelow)
{
    power_on_image(1); // vertical mirroring: $3F01 lies over nametable RAM 0x701
    cyc_ppu.nametable[0x701] = 0x77;
    cyc_ppu.palette[0x01] = 0x2A;
    ppu_test_set_address(0x3F01);
    ppu_test_port_write(0x2000, 0xC0); // leaves 0xC0 on the open bus
    // The palette supplies six bits and the open bus the upper two: $2A with $C0 gives $EA.
    EXPECT_EQ(ppu_test_port_read(0x2007), 0xEA);
    EXPECT_EQ(cyc_ppu.read_buffer, 0x77);
    // The address is set again because the data port read moved it on.
    ppu_test_set_address(0x3F01);
    ppu_test_port_write(0x2001, 0x01); // greyscale
    ppu_test_step_dots(4);
    // Greyscale keeps only the upper two bits of the entry, so $2A reads as $20. The mask leaves
    // out the open-bus bits.
    EXPECT_EQ(ppu_test_port_read(0x2007) & 0x3F, 0x20);
}

TEST(PpuBus, PatternWritesOnlyReachChrRam)
{
    power_on_image(1);
    uint8_t before = cyc_cart.chr_data[0x123];
    // The complement differs in every bit, so a write that got through could not go unnoticed.
    ppu_test_vram_write(0x0123, (uint8_t)~before);
    EXPECT_EQ(cyc_cart.chr_data[0x123], before);
    EXPECT_EQ(ppu_test_vram_read(0x0123), before);

    // Second half with CHR RAM, where the same kind of write must stick.
    power_on_image(0);
    ppu_test_vram_write(0x1ABC, 0x5D);
    EXPECT_EQ(cyc_cart.chr_data[0x1ABC], 0x5D);
    EXPECT_EQ(ppu_test_vram_read(0x1ABC), 0x5D);
}

TEST(PpuBus, OpenBusDecaysPerBit)
{
    power_on_image(1);
    ppu_test_port_write(0x2000, 0x00);
    cyc_ppu.io_bus = 0;
    ppu_test_port_write(0x2003, 0xFF); // refreshes all eight bits
    EXPECT_EQ(ppu_test_port_read(0x2005), 0xFF);
    ppu_test_step_dots(1000);
    // A status read keeps bits 0-4 from the latch and refreshes bits 5-7 only.
    cyc_ppu.vblank = 1;
    cyc_ppu.s0hit = 1;
    cyc_ppu.overflow = 1;
    EXPECT_EQ(ppu_test_port_read(0x2002), 0xFF);
    cyc_ppu.vblank = 0;
    cyc_ppu.io_bus = 0xFF;
    // Each deadline is the decay clock at the last refresh plus 1786830. Subtracting it gives the
    // time of the $2003 write for bit 0 and of the later status read for bit 7.
    uint64_t written_at = cyc_ppu.io_decay_deadline[0] - 1786830;
    uint64_t read_at = cyc_ppu.io_decay_deadline[7] - 1786830;
    EXPECT_GT(read_at, written_at);
    // Stops just short of the deadline of bits 0-4, to show that they still hold.
    while (cyc_ppu.io_decay_clock + 1 < written_at + 1786830)
        ppu_test_step_dots(1);
    EXPECT_EQ(ppu_test_port_read(0x2000), 0xFF); // the read itself runs the last dots
    while (cyc_ppu.io_decay_clock < written_at + 1786830)
        ppu_test_step_dots(1);
    // Bits 0-4 have run out, while bits 5-7 live on from the later status read.
    EXPECT_EQ(cyc_ppu.io_bus, 0xE0);
    // The clock stands while the latch is 0.
    cyc_ppu.io_bus = 0;
    uint64_t clock = cyc_ppu.io_decay_clock;
    ppu_test_step_dots(100);
    EXPECT_EQ(cyc_ppu.io_decay_clock, clock);
}

TEST(PpuBus, PowerOnContents)
{
    power_on_image(1);
    // Powered on again without stepping, so the checks see the contents before any dot has run.
    ppu_test_power_on(0);
    EXPECT_EQ(cyc_ppu.nametable[0], 0xF0);
    EXPECT_EQ(cyc_ppu.nametable[2], 0x0F);
    EXPECT_EQ(cyc_ppu.nametable[16], 0x0F);
    EXPECT_EQ(cyc_ppu.nametable[18], 0xF0);
    EXPECT_EQ(cyc_ppu.nametable[2048], 0x00);
    EXPECT_EQ(cyc_ppu.palette[2], 0x28);
    EXPECT_EQ(cyc_ppu.palette[0x16], 0x21);
    EXPECT_EQ(cyc_ppu.odd_frame, 1);
    EXPECT_EQ(cyc_ppu.oam2[31], 0xFF);
    EXPECT_EQ(cyc_ppu.io_decay_next, ~0ull);
}

TEST(PpuBus, FieldDumpAndHash)
{
    power_on_image(1);
    // 240 is $00F0 and the dump writes bytes in memory order, low byte first, hence F000.
    cyc_ppu.scanline = 240;
    for (int k = 0; k < 8; k++)
        cyc_ppu.io_decay_deadline[k] = 0x0102030405060708ull;
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    cyc_ppu_dump_fields(f);
    // Closing the stream completes text and size, which must not be read before. The buffer then
    // belongs to the caller, who frees it after copying.
    std::fclose(f);
    std::string dump(text, size);
    free(text);
    EXPECT_EQ(dump.substr(0, 18), "ppu.scanline F000\n");
    int lines = 0;
    for (char c : dump)
        lines += c == '\n';
    EXPECT_EQ(lines, 109);
    std::string deadline = "ppu.io_decay_deadline ";
    // Eight deadlines of eight bytes make 64, with a space after the first 32.
    for (int i = 0; i < 64; i++) {
        if (i == 32)
            deadline += " ";
        static const char *bytes[8] = {"08", "07", "06", "05", "04", "03", "02", "01"};
        deadline += bytes[i % 8];
    }
    EXPECT_NE(dump.find(deadline + "\n"), std::string::npos);
    EXPECT_NE(dump.find("\nppu.color "), std::string::npos);

    uint64_t h = cyc_ppu_hash_fields(7);
    cyc_ppu.oam[5] ^= 1; // OAM, palette and nametable RAM are outside the field hash
    // The next deadline is outside the hash as well, so changing it must not alter the result.
    cyc_ppu.io_decay_next ^= 1;
    EXPECT_EQ(cyc_ppu_hash_fields(7), h);
    cyc_ppu.color[3] ^= 1;
    EXPECT_NE(cyc_ppu_hash_fields(7), h);
}
