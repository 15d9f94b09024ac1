// MMC1 / MMC1A: the serial port, PRG and CHR banking and the work-RAM rules.
#include "bus.h"
#include "cart_image.h"
#include "cyc_cart.h"
#include "cyc_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

uint64_t g_cycle = 100;

void load(const TestImage &t)
{
    std::vector<uint8_t> img = t.bytes();
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
}

// The translated game's board: 256 KB PRG, 8 KB CHR RAM, 8 KB work RAM.
TestImage game_board()
{
    TestImage t = TestImage::ines(1, 16, 0);
    t.header[8] = 1;
    return t;
}

void write_at(uint64_t cycle, uint16_t addr, uint8_t value)
{
    cyc_hw.cycles = cycle;
    cyc_cart_write(addr, value);
}

// Five serial writes two cycles apart, low bit first.
void reg(uint16_t addr, uint8_t value)
{
    for (int i = 0; i < 5; i++) {
        g_cycle += 2;
        write_at(g_cycle, addr, (uint8_t)((value >> i) & 1));
    }
}

std::vector<int> prg_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++)
        v.push_back(cyc_cart.prg_off[n] >> 12);
    return v;
}

std::vector<int> chr_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++)
        v.push_back(cyc_cart.chr_off[n] >> 10);
    return v;
}

} // namespace

TEST(Mmc1, SerialPortTimingAndReset)
{
    load(game_board());
    // Five writes on cycles 10, 12, ... 18 complete the PRG register.
    const uint8_t bits[5] = {1, 0, 1, 0, 0};
    for (int i = 0; i < 5; i++)
        write_at(10 + 2 * i, 0xE000, bits[i]);
    EXPECT_EQ(cyc_cart.prg, 5);
    EXPECT_EQ(cyc_cart.shift_count, 0);
    EXPECT_EQ(prg_pages(), (std::vector<int>{20, 21, 22, 23, 60, 61, 62, 63}));

    // Writes on consecutive cycles count once.
    write_at(30, 0xE000, 1);
    write_at(31, 0xE000, 1);
    EXPECT_EQ(cyc_cart.shift_count, 1);
    write_at(33, 0xE000, 1);
    EXPECT_EQ(cyc_cart.shift_count, 2);

    // A read-modify-write on $8000 with bit 7: the first write resets the
    // port, the second one on the next cycle is dropped.
    cyc_cart.ctrl = 0;
    write_at(40, 0x8000, 0x80);
    write_at(41, 0x8000, 0x81);
    EXPECT_EQ(cyc_cart.shift_count, 0);
    EXPECT_EQ(cyc_cart.shift, 0);
    EXPECT_EQ(cyc_cart.ctrl, 0x0C);
    EXPECT_EQ(cyc_cart.write_cycle, 40u);
}

TEST(Mmc1, PrgModes)
{
    struct Case {
        uint16_t mapper;
        uint8_t sub, ctrl, prg;
        std::vector<int> pages;
    } cases[] = {
        {1, 0, 0x0C, 0x03, {12, 13, 14, 15, 60, 61, 62, 63}}, // $8000 switched, $C000 last
        {1, 0, 0x08, 0x03, {0, 1, 2, 3, 12, 13, 14, 15}},     // $8000 first, $C000 switched
        {1, 0, 0x00, 0x03, {8, 9, 10, 11, 12, 13, 14, 15}},   // 32 KB, low bit ignored
        {1, 0, 0x04, 0x05, {16, 17, 18, 19, 20, 21, 22, 23}},
        {1, 0, 0x0C, 0x13, {12, 13, 14, 15, 60, 61, 62, 63}},   // bit 4 is not a PRG line on MMC1
        {155, 0, 0x0C, 0x1A, {40, 41, 42, 43, 60, 61, 62, 63}}, // MMC1A: fixed bank 8 | 7
        {155, 0, 0x08, 0x1A, {32, 33, 34, 35, 40, 41, 42, 43}}, // MMC1A: fixed bank 8
        {1, 3, 0x0C, 0x12, {8, 9, 10, 11, 28, 29, 30, 31}},     // submapper 3 behaves as MMC1A
        {1, 0, 0x0C, 0x1F, {60, 61, 62, 63, 60, 61, 62, 63}},
    };
    for (const Case &c : cases) {
        TestImage t = c.sub ? TestImage::nes2(c.mapper, c.sub, 16, 0) : TestImage::ines(c.mapper, 16, 0);
        if (c.sub)
            t.header[11] = 0x07;
        load(t);
        reg(0x8000, c.ctrl);
        reg(0xE000, c.prg);
        EXPECT_EQ(prg_pages(), c.pages) << c.mapper << "/" << (int)c.sub << " ctrl " << (int)c.ctrl << " prg "
                                        << (int)c.prg;
    }
}

TEST(Mmc1, PowerOnAndFixedPrgSubmapper)
{
    load(game_board());
    EXPECT_EQ(prg_pages(), (std::vector<int>{0, 1, 2, 3, 60, 61, 62, 63}));
    EXPECT_EQ(cyc_cart.ctrl, 0x0C);
    EXPECT_EQ(cyc_cart.mirroring, 2);
    EXPECT_TRUE(cyc_cart.watches_ppu_bus);
    EXPECT_FALSE(cyc_cart.clocks_per_cycle);
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(cyc_cart.chr_page_ram[n], 1);
    EXPECT_EQ(cyc_cart_native_mmc1_supported(), 1);
    EXPECT_EQ(cyc_cart_native_mmc1_bank_plain(), 1);

    TestImage t = TestImage::nes2(1, 5, 2, 1);
    load(t);
    reg(0x8000, 0x0C);
    reg(0xE000, 0x01);
    EXPECT_EQ(prg_pages(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(cyc_cart_native_mmc1_supported(), 0);
}

TEST(Mmc1, ChrModes)
{
    load(TestImage::ines(1, 8, 16)); // 128 KB CHR ROM
    reg(0x8000, 0x1C);               // 4 KB CHR mode
    reg(0xA000, 0x03);
    reg(0xC000, 0x05);
    EXPECT_EQ(chr_pages(), (std::vector<int>{12, 13, 14, 15, 20, 21, 22, 23}));
    EXPECT_EQ(cyc_cart_chr_read(0x1000), 0x80 | 20);
    reg(0x8000, 0x0C); // 8 KB CHR mode: chr0 without its low bit
    EXPECT_EQ(chr_pages(), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    reg(0xA000, 0x1F); // wraps at 128 KB
    EXPECT_EQ(chr_pages(), (std::vector<int>{120, 121, 122, 123, 124, 125, 126, 127}));
}

TEST(Mmc1, MirroringAndSubmapper7)
{
    const uint8_t want[4] = {2, 3, 1, 0};
    load(game_board());
    for (uint8_t m = 0; m < 4; m++) {
        reg(0x8000, (uint8_t)(0x0C | m));
        EXPECT_EQ(cyc_cart.mirroring, want[m]);
    }
    TestImage t = TestImage::nes2(1, 7, 16, 0);
    t.header[6] |= 1;
    t.header[11] = 0x07;
    load(t);
    for (uint8_t m = 0; m < 4; m++) {
        reg(0x8000, (uint8_t)(0x0C | m));
        EXPECT_EQ(cyc_cart.mirroring, 1);
    }
}

// On the game's board either PRG bit 4 or CHR bit 4 switches the RAM off.
TEST(Mmc1, WorkRamDisableOnTheGamesBoard)
{
    load(game_board());
    uint8_t v = 0;
    cyc_cart_write(0x6123, 0x5A);
    ASSERT_EQ(cyc_cart_read(0x6123, &v), 1);
    EXPECT_EQ(v, 0x5A);

    struct Case {
        uint16_t addr;
        uint8_t value;
    } disables[] = {{0xE000, 0x10}, {0xA000, 0x10}};
    for (const Case &c : disables) {
        reg(c.addr, c.value);
        EXPECT_EQ(cyc_cart_native_mmc1_bank_plain(), 0);
        cyc_cart_write(0x6123, 0x77);
        v = 0x33;
        EXPECT_EQ(cyc_cart_read(0x6123, &v), 0);
        EXPECT_EQ(v, 0x33);
        EXPECT_EQ(cyc_cart.wram[0x123], 0x5A);
        reg(c.addr, 0x00);
        EXPECT_EQ(cyc_cart_native_mmc1_bank_plain(), 1);
        ASSERT_EQ(cyc_cart_read(0x6123, &v), 1);
        EXPECT_EQ(v, 0x5A);
    }
    EXPECT_EQ(cyc_cart_native_mmc1_supported(), 1);
}

// MMC1A ignores PRG bit 4 for RAM; on the SNROM layout only CHR bit 4 disables.
TEST(Mmc1, WorkRamEnableOnMmc1a)
{
    TestImage t = TestImage::ines(155, 16, 0);
    t.header[8] = 1;
    load(t);
    reg(0xE000, 0x10);
    EXPECT_EQ(cyc_cart.wram_readable, 1);
    reg(0xA000, 0x10);
    EXPECT_EQ(cyc_cart.wram_readable, 0);
    EXPECT_EQ(cyc_cart.wram_writable, 0);
}

TEST(Mmc1, SxromBanksThirtyTwoKbOfWorkRam)
{
    load(TestImage::ines(1, 16, 0)); // iNES default: 32 KB work RAM
    ASSERT_EQ(cyc_cart.wram_size, 32768u);
    for (uint8_t bank = 0; bank < 4; bank++) {
        reg(0xA000, (uint8_t)(bank << 2));
        EXPECT_EQ(cyc_cart.wram_offset, bank * 8192u);
        cyc_cart_write(0x6010, (uint8_t)(0xA0 + bank));
        EXPECT_EQ(cyc_cart.wram[bank * 8192 + 0x10], 0xA0 + bank);
    }
    reg(0xA000, 0x04);
    uint8_t v = 0;
    ASSERT_EQ(cyc_cart_read(0x6010, &v), 1);
    EXPECT_EQ(v, 0xA1);
    reg(0xE000, 0x10); // PRG bit 4 disables the RAM on MMC1
    EXPECT_EQ(cyc_cart_read(0x6010, &v), 0);
}

TEST(Mmc1, SoromSelectsTheWorkRamBankFromChrBit3)
{
    TestImage t = TestImage::nes2(1, 0, 16, 0);
    t.header[10] = 0x77; // 8 KB RAM + 8 KB battery RAM
    t.header[11] = 0x07;
    load(t);
    reg(0xA000, 0x08);
    EXPECT_EQ(cyc_cart.wram_offset, 8192u);
    reg(0xA000, 0x04);
    EXPECT_EQ(cyc_cart.wram_offset, 0u);
}

// SUROM: the 256 KB half of a 512 KB ROM follows the CHR register that A12 selects.
TEST(Mmc1, OuterBankFollowsPpuA12On512Kb)
{
    TestImage t = TestImage::ines(1, 32, 0);
    t.header[8] = 1;
    load(t);
    reg(0x8000, 0x1C);
    reg(0xA000, 0x10);
    reg(0xC000, 0x00);
    reg(0xE000, 0x02);
    EXPECT_EQ(prg_pages(), (std::vector<int>{72, 73, 74, 75, 124, 125, 126, 127}));
    EXPECT_EQ(cyc_cart_native_bank_plain(), 0);
    cyc_cart_ppu_bus_watch(0x1FF0, 0);
    EXPECT_EQ(cyc_cart.a12, 1);
    EXPECT_EQ(prg_pages(), (std::vector<int>{8, 9, 10, 11, 60, 61, 62, 63}));
    cyc_cart_ppu_bus_watch(0x0FF0, 0);
    EXPECT_EQ(prg_pages()[0], 72);

    // Equal bits 2-4: A12 changes move nothing.
    reg(0xC000, 0x10);
    EXPECT_EQ(cyc_cart_native_bank_plain(), 1);
    const std::vector<int> before = prg_pages();
    cyc_cart_ppu_bus_watch(0x1000, 0);
    EXPECT_EQ(prg_pages(), before);
    EXPECT_EQ(cyc_cart.a12, 1);
}

TEST(Mmc1, ChrRamOfANonPowerOfTwoSizeWraps)
{
    TestImage t = TestImage::nes2(1, 0, 2, 0);
    t.header[11] = 0x78; // 16 KB CHR RAM + 8 KB CHR NVRAM
    load(t);
    EXPECT_EQ(cyc_cart.chr_size, 24576u);
    EXPECT_EQ(cyc_cart.chr_pages, 32u);
    reg(0x8000, 0x1C);
    reg(0xA000, 0x06); // 4 KB bank 6 starts at 24 KB
    EXPECT_EQ(cyc_cart_chr_address(0x0005), 5u);
    reg(0xA000, 0x05);
    EXPECT_EQ(cyc_cart_chr_address(0x0005), 20480u + 5);
}

TEST(Mmc1, StateHashAndDumpFollowTheRegisters)
{
    load(game_board());
    const uint64_t h0 = cyc_cart_state_hash(0);
    EXPECT_EQ(cyc_cart_state_hash(0), h0);
    reg(0xE000, 0x01);
    const uint64_t h1 = cyc_cart_state_hash(0);
    EXPECT_NE(h1, h0);
    EXPECT_NE(cyc_cart_state_hash(1), h1);

    char buf[4096] = {};
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(f, nullptr);
    cyc_cart_dump_text(f);
    fclose(f);
    const std::string text = buf;
    EXPECT_EQ(text.rfind("cart.prg_off[0] 004000\n", 0), 0u) << text;
    EXPECT_NE(text.find("cart.prg_off[7] 03F000\n"), std::string::npos);
    EXPECT_NE(text.find("cart.mirroring 02\ncart.wram_readable 01\ncart.wram_writable 01\n"), std::string::npos);
    EXPECT_NE(text.find("cart.ctrl 0C\ncart.chr0 00\ncart.chr1 00\ncart.prg 01\n"), std::string::npos);
    EXPECT_NE(text.find("cart.reg[7] 00\ncart.mirror_reg 00\n"), std::string::npos);
    EXPECT_NE(text.find("cart.a12 00\ncart.latch 00\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// PRG sizes that are not a power of two: the fixed bank past the end is the
// image's last 16 KB, other banks past the end wrap modulo the page count.
TEST(Mmc1, OddSizedPrgImages)
{
    struct Case {
        uint8_t prg16, ctrl, prg;
        std::vector<int> pages;
    } cases[] = {
        {5, 0x0C, 0x00, {0, 1, 2, 3, 16, 17, 18, 19}}, // power-on layout: vectors in page 4
        {5, 0x0C, 0x04, {16, 17, 18, 19, 16, 17, 18, 19}},
        {5, 0x0C, 0x06, {4, 5, 6, 7, 16, 17, 18, 19}},    // bank 6 wraps to 1
        {5, 0x0C, 0x0F, {0, 1, 2, 3, 16, 17, 18, 19}},    // bank 15 wraps to 0
        {5, 0x08, 0x07, {0, 1, 2, 3, 8, 9, 10, 11}},      // $8000 fixed to bank 0, bank 7 wraps to 2
        {5, 0x00, 0x04, {16, 17, 18, 19, 0, 1, 2, 3}},    // 32 KB mode: banks 4 and 5 (wrapped to 0)
        {3, 0x0C, 0x01, {4, 5, 6, 7, 8, 9, 10, 11}},      // 48 KB
        {24, 0x0C, 0x02, {8, 9, 10, 11, 60, 61, 62, 63}}, // 384 KB, first 256 KB half
        {8, 0x0C, 0x09, {4, 5, 6, 7, 28, 29, 30, 31}},    // 128 KB: power-of-two masking as before
    };
    for (const Case &c : cases) {
        load(TestImage::ines(1, c.prg16, 0));
        reg(0x8000, c.ctrl);
        reg(0xE000, c.prg);
        EXPECT_EQ(prg_pages(), c.pages) << (int)c.prg16 << " x 16 KB, ctrl " << (int)c.ctrl << " prg " << (int)c.prg;
    }
    // 384 KB with the outer bank from CHR bit 4: the fixed bank is the last.
    load(TestImage::ines(1, 24, 0));
    reg(0xA000, 0x10);
    EXPECT_EQ(prg_pages(), (std::vector<int>{64, 65, 66, 67, 92, 93, 94, 95}));
}

// The 80 KB fixture through the machine, with an iNES 1.0 header (32 KB of
// work RAM) and with an NES 2.0 header giving 8 KB: the reset vector comes
// from the last page, and the program sees banks 0-7 as pages 0-4, 0-2.
TEST(Mmc1, EightyKilobyteImageRuns)
{
    const uint8_t want[10] = {0, 1, 2, 3, 4, 0, 1, 2, 4, 0xA5};
    for (int nes2 = 0; nes2 < 2; nes2++) {
        std::vector<uint8_t> image;
        FILE *f = fopen(CYC_FIXTURE_DIR "/mmc1_80k.nes", "rb");
        ASSERT_NE(f, nullptr);
        int ch;
        while ((ch = fgetc(f)) != EOF)
            image.push_back((uint8_t)ch);
        fclose(f);
        ASSERT_EQ(image.size(), 16u + 5 * 16384);
        if (nes2) {
            image[7] |= 0x08;
            image[10] = 0x07; // 8 KB work RAM
            image[11] = 0x07; // 8 KB CHR RAM
        }
        ASSERT_EQ(cyc_cart_load_ines(image.data(), image.size()), 1);
        EXPECT_EQ(cyc_cart.wram_size, nes2 ? 8192u : 32768u);
        cyc_machine_set_region(0);
        cyc_machine_power_on(0);
        cyc_machine_reset();
        for (int i = 0; i < 3; i++)
            cyc_run_frame();
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(cyc_hw.ram[0x300 + i], want[i]) << (nes2 ? "NES 2.0 " : "iNES ") << "byte " << i;
    }
}
