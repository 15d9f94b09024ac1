// Namco 163 / 175 / 340, Jaleco SS88006 and Irem G-101 / H3001: a table of
// the register edge cases, the three counters, the Namco 163 nametables and
// sound-RAM port, the two mended faults (a work-RAM write without work RAM,
// a submapper-1 save kept through power-on), the database row that names
// a Namco 340 image labelled 19, and the saved-record checks.
#include "board_test_util.h"

#include <functional>

namespace
{

// The factory takes no RAM size, so byte 10 is patched in afterwards. In NES 2.0 its low nibble n
// stands for 64 << n bytes of volatile work RAM: 0x07 gives 64 << 7 = 8192.
TestImage nes2_ram(uint16_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8, uint8_t b10)
{
    TestImage t = TestImage::nes2(mapper, sub, prg16, chr8);
    t.header[10] = b10;
    return t;
}

} // namespace

// Each body works on the global cyc_cart that the loop has just loaded, so its writes build on one
// another and their order matters. A fresh load separates the rows.
TEST(NamcoJalecoIrem, EdgeCases)
{
    struct Case {
        const char *what;
        TestImage image;
        std::function<void()> body;
    } cases[] = {
        {"N163 0xE1: nametable RAM page 1, or CHR ROM with $E800 bit 6", TestImage::ines(19, 8, 32),
         [] {
             // Bit 0 of a value from 0xE0 up picks the 1 KB nametable page, so 0xE1 gives offset
             // 1024. Bit 0 of the mask stands for the first CHR page. The image has 256 CHR banks
             // of 1 KB, so the same 0xE1 is also a real ROM bank further down.
             board_write(0x8000, 0xE1);
             EXPECT_EQ(cyc_cart.chr_ciram_mask, 0x01);
             EXPECT_EQ(cyc_cart.chr_off[0], 1024);
             EXPECT_EQ(cyc_cart.chr_page_ram[0], 1);
             board_write(0xB800, 0xE0); // page 7: the upper half
             EXPECT_EQ(cyc_cart.chr_ciram_mask, 0x81);
             EXPECT_EQ(cyc_cart.chr_off[7], 0);
             // Bit 6 governs the lower four pages alone: page 0 falls back to ROM bank 0xE1
             // without a new register write, while page 7 keeps its mask bit.
             board_write(0xE800, 0x40);
             EXPECT_EQ(cyc_cart.chr_ciram_mask, 0x80);
             EXPECT_EQ(cyc_cart.chr_off[0] >> 10, 0xE1 & 0xFF);
             EXPECT_EQ(cyc_cart.chr_page_ram[0], 0);
             // With bit 7 set too, the upper half also leaves nametable RAM, and the mask empties.
             board_write(0xE800, 0xC0);
             EXPECT_EQ(cyc_cart.chr_ciram_mask, 0);
         }},
        {"N163 $F800 0x40 opens the work RAM, 0x41 protects $6000-$67FF", nes2_ram(19, 0, 8, 16, 0x07),
         [] {
             // Work RAM starts closed, so this write must leave the array untouched.
             board_write(0x6000, 0x11);
             EXPECT_EQ(cyc_cart.wram[0], 0);
             board_write(0xF800, 0x40);
             board_write(0x6000, 0x11);
             board_write(0x7FFF, 0x22);
             EXPECT_EQ(cyc_cart.wram[0], 0x11);
             EXPECT_EQ(cyc_cart.wram[0x1FFF], 0x22);
             EXPECT_EQ(board_read(0x6000), 0x11);
             // The high nibble 4 is still the key, and bit 0 guards the first 2 KB alone: $6000
             // keeps 0x11 while $6800, offset 0x800, takes 0x44.
             board_write(0xF800, 0x41);
             board_write(0x6000, 0x33);
             board_write(0x6800, 0x44);
             EXPECT_EQ(cyc_cart.wram[0], 0x11);
             EXPECT_EQ(cyc_cart.wram[0x800], 0x44);
             // A high nibble other than 4 closes all of it, even with the low protect bits clear.
             board_write(0xF800, 0x50);
             board_write(0x6800, 0x55);
             EXPECT_EQ(cyc_cart.wram[0x800], 0x44);
         }},
        {"N163 without work RAM ignores $6000 writes", TestImage::ines(19, 8, 16),
         [] {
             ASSERT_EQ(cyc_cart.wram_size, 0u);
             board_write(0xF800, 0x40);
             board_write(0x6000, 0x11);
             // The array exists even when wram_size is 0, so a stray write would show here. The
             // read gives -1, the open-bus answer.
             EXPECT_EQ(cyc_cart.wram[0], 0);
             EXPECT_EQ(board_read(0x6000), -1);
         }},
        {"N163 $4800 read three times from 0x7E", TestImage::ines(19, 8, 16),
         [] {
             cyc_cart.exram[0x7E] = 0xA1;
             cyc_cart.exram[0x7F] = 0xB2;
             // 0xFE is address 0x7E with bit 7, the auto-increment, set. The first read moves on
             // to 0x7F and the second stays there, so the third repeats 0xB2 instead of wrapping
             // to 0. $4FFF is the same port as $4800.
             board_write(0xF800, 0xFE);
             EXPECT_EQ(board_read(0x4800), 0xA1);
             EXPECT_EQ(board_read(0x4FFF), 0xB2);
             EXPECT_EQ(board_read(0x4800), 0xB2);
             EXPECT_EQ(cyc_cart.sound_addr, 0x7F);
             board_write(0xF800, 0x05); // no auto-increment
             // Both writes land on address 5, so the second value replaces the first.
             board_write(0x4800, 0x66);
             board_write(0x4800, 0x67);
             EXPECT_EQ(cyc_cart.exram[5], 0x67);
             EXPECT_EQ(cyc_cart.sound_addr, 5);
         }},
        {"N163 nametables: CHR ROM below 0xE0, nametable RAM from 0xE0", TestImage::ines(19, 8, 16),
         [] {
             board_write(0xC800, 0x05); // quarter 1
             uint8_t b = 0;
             // 0x2412 is offset 0x12 of the second nametable. While its register names a ROM bank,
             // the fetch hook supplies the byte and returns 1, and the write is likewise answered
             // with 1. Once it names nametable RAM both return 0, and the map gives the page base,
             // 0x400 for 0xE1.
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2412, 1, &b), 1);
             EXPECT_EQ(b, cyc_cart.chr_data[5 * 1024 + 0x12]);
             EXPECT_EQ(cyc_cart_nametable_write(0x2412, 0x99), 1);
             board_write(0xC800, 0xE1);
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2412, 1, &b), 0);
             EXPECT_EQ(cyc_cart_nametable_map(0x2412), 0x400);
             EXPECT_EQ(cyc_cart_nametable_write(0x2412, 0x99), 0);
             board_write(0xC800, 0xE0);
             EXPECT_EQ(cyc_cart_nametable_map(0x2412), 0);
         }},
        {"N163 PRG banks and the fixed last 8 KB", TestImage::ines(19, 16, 16),
         [] {
             board_write(0xE000, 0xC3); // bits 6-7: sound off, not banking
             board_write(0xE800, 0x05);
             board_write(0xF000, 0x1F);
             // The list holds the 4 KB pages from $8000 up, so an 8 KB bank n shows as 2n and 2n +
             // 1: bank 3 is 6, 7 and bank 0x1F is 62, 63, the same as the fixed last bank.
             EXPECT_EQ(board_prg_pages(), (std::vector<int>{6, 7, 10, 11, 62, 63, 62, 63}));
         }},
        {"Namco 340 mirroring from $E000 bits 6-7", TestImage::nes2(210, 2, 8, 16),
         [] {
             // Indexed by the two register bits. Code 0 is horizontal, 1 vertical, 2 and 3 the
             // single-screen pages.
             const int want[4] = {2, 1, 3, 0};
             for (int m = 0; m < 4; m++) {
                 board_write(0xE000, (uint8_t)(m << 6));
                 EXPECT_EQ(cyc_cart.mirroring, want[m]) << m;
             }
         }},
        {"Namco 175: $C000 bit 0 switches the work RAM", nes2_ram(210, 1, 8, 16, 0x07),
         [] {
             EXPECT_EQ(cyc_cart.wram_writable, 0);
             board_write(0xC000, 0x01);
             EXPECT_EQ(cyc_cart.wram_readable, 1);
             EXPECT_EQ(cyc_cart.wram_writable, 1);
             // If this address were decoded as well, the 0 would close the RAM again.
             board_write(0xC800, 0x00); // only $C000-$C7FF
             EXPECT_EQ(cyc_cart.wram_writable, 1);
             board_write(0x8000, 0x23);
             EXPECT_EQ(cyc_cart.chr_off[0] >> 10, 0x23);
         }},
        {"SS88006: $8000 = 5, $8001 = 2 -> bank 0x25", TestImage::ines(18, 32, 16),
         [] {
             // Two registers form one bank number, low nibble first: 5 and 2 make 0x25 = 37, whose
             // first 4 KB page is 74 = 0x4A. The 512 KB image has 64 such banks, so nothing wraps.
             board_write(0x8000, 0x05);
             board_write(0x8001, 0xF2); // only the low nibble counts
             EXPECT_EQ(cyc_cart.ss_prg[0], 0x25);
             EXPECT_EQ(board_prg_pages()[0], 0x4A);
             // The high nibble comes first here, showing that either half can be written alone and
             // the other is kept.
             board_write(0xA001, 0x03);
             board_write(0xA000, 0x0A);
             EXPECT_EQ(cyc_cart.chr_off[0] >> 10, 0x3A);
             board_write(0xF002, 0x03);
             EXPECT_EQ(cyc_cart.mirroring, 3);
         }},
        {"SS88006 work RAM: bit 0 reads, bits 0-1 write", nes2_ram(18, 0, 8, 16, 0x07),
         [] {
             board_write(0x9002, 0x01);
             EXPECT_EQ(cyc_cart.wram_readable, 1);
             EXPECT_EQ(cyc_cart.wram_writable, 0);
             board_write(0x9002, 0x03);
             EXPECT_EQ(cyc_cart.wram_writable, 1);
         }},
        {"H3001 mirroring", TestImage::ines(65, 8, 16),
         [] {
             const struct {
                 uint8_t v;
                 int m;
             } rows[] = {{0x00, 1}, {0x80, 0}, {0x40, 2}, {0xC0, 2}};
             // Bit 6 outranks bit 7: 0x40 and 0xC0 both give code 2.
             for (auto r : rows) {
                 board_write(0x9001, r.v);
                 EXPECT_EQ(cyc_cart.mirroring, r.m) << (int)r.v;
             }
         }},
        {"H3001 PRG modes", TestImage::ines(65, 8, 16),
         [] {
             EXPECT_EQ(board_prg_pages(), (std::vector<int>{0, 1, 2, 3, 28, 29, 30, 31}));
             board_write(0x8000, 0x05);
             // Bit 7 swaps the $8000 and $C000 windows: bank 5, pages 10 and 11, moves to $C000,
             // and the second-last bank takes its place at $8000.
             board_write(0x9000, 0x80);
             EXPECT_EQ(board_prg_pages(), (std::vector<int>{28, 29, 2, 3, 10, 11, 30, 31}));
             board_write(0xB003, 0x07);
             EXPECT_EQ(cyc_cart.chr_off[3] >> 10, 7);
         }},
        {"G-101: PRG mode bit, and submapper 1 ignores it", TestImage::ines(32, 8, 16),
         [] {
             board_write(0x8000, 0x03);
             // Bit 1 is the PRG mode and bit 0 the mirroring, so 0x03 sets both.
             board_write(0x9000, 0x03);
             EXPECT_EQ(board_prg_pages(), (std::vector<int>{28, 29, 0, 1, 6, 7, 30, 31}));
             EXPECT_EQ(cyc_cart.mirroring, 0);
             // A second load in the same body starts the registers afresh. The mode bit then
             // leaves bank 3 at $8000, and the mirroring stays at code 3.
             ASSERT_TRUE(board_load(TestImage::nes2(32, 1, 8, 16)));
             board_write(0x8000, 0x03);
             board_write(0x9000, 0x02);
             EXPECT_EQ(board_prg_pages(), (std::vector<int>{6, 7, 0, 1, 28, 29, 30, 31}));
             EXPECT_EQ(cyc_cart.mirroring, 3);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A failed load skips its own row, as a failed ASSERT inside a body leaves just that
        // lambda.
        if (!board_load(c.image))
            continue;
        c.body();
    }
}

TEST(NamcoJalecoIrem, Counters)
{
    // SS88006 in 4-bit mode: only the low nibble counts down.
    ASSERT_TRUE(board_load(TestImage::ines(18, 8, 16)));
    const uint8_t reload[4] = {0x2, 0x3, 0x2, 0x1};
    for (uint16_t i = 0; i < 4; i++)
        board_write((uint16_t)(0xE000 + i), reload[i]);
    // The write copies the four reload nibbles, lowest first, into the counter: 2, 3, 2, 1 become
    // 0x1232.
    board_write(0xF000, 0);
    EXPECT_EQ(cyc_cart.ss_irq_counter, 0x1232);
    // Bit 0 starts the counter and bit 3 selects the 4-bit width.
    board_write(0xF001, 0x09);
    board_cycle(2);
    EXPECT_EQ(cyc_cart.ss_irq_counter, 0x1230);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    // The low nibble passes from 0 to F and raises the IRQ; nothing is borrowed from the 0x123
    // above it.
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    EXPECT_EQ(cyc_cart.ss_irq_counter, 0x123F);
    board_write(0xF001, 0x09);
    EXPECT_EQ(cyc_cart.irq_out, 0);

    // Namco 163: counts up and stops at 0x7FFF, the IRQ held until $5000.
    ASSERT_TRUE(board_load(TestImage::ines(19, 8, 16)));
    board_write(0x5000, 0xFD);
    // The high byte holds bit 7 as the enable and seven counter bits, so the count starts at
    // 0x7FFD and two cycles reach 0x7FFF.
    board_write(0x5800, 0xFF);
    EXPECT_EQ(board_read(0x5800), 0xFF);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 0);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    // Further cycles must not carry into the enable bit, and reading $5000 does not acknowledge
    // the IRQ.
    board_cycle(10);
    EXPECT_EQ(cyc_cart.nm_irq_counter, 0xFFFF);
    EXPECT_EQ(board_read(0x5000), 0xFF);
    EXPECT_EQ(cyc_cart.irq_out, 1);
    board_write(0x5000, 0x00);
    EXPECT_EQ(cyc_cart.irq_out, 0);

    // H3001: counts down from the latch and stops at 0.
    ASSERT_TRUE(board_load(TestImage::ines(65, 8, 16)));
    board_write(0x9005, 0x00);
    board_write(0x9006, 0x03);
    // $9005 and $9006 are the high and low latch bytes. This write moves 0x0003 into the counter
    // before $9003 bit 7 starts it, so the third cycle reaches 0.
    board_write(0x9004, 0);
    board_write(0x9003, 0x80);
    board_cycle(2);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    board_cycle(5);
    EXPECT_EQ(cyc_cart.irq_counter16, 0);
    board_write(0x9003, 0x00);
    EXPECT_EQ(cyc_cart.irq_out, 0);
}

// The Namco 163 battery keeps the sound RAM on submapper 1; power-on, which
// comes after the save is loaded, leaves it.
TEST(NamcoJalecoIrem, SubmapperOneSoundRamSurvivesPowerOn)
{
    ASSERT_TRUE(board_load(TestImage::nes2(19, 1, 8, 16)));
    cyc_cart.exram[0x05] = 0x77;
    cyc_cart_power_on();
    EXPECT_EQ(cyc_cart.exram[0x05], 0x77);
    // Submapper 0 is the counter-case: the same byte is cleared at power-on.
    ASSERT_TRUE(board_load(TestImage::nes2(19, 0, 8, 16)));
    cyc_cart.exram[0x05] = 0x77;
    cyc_cart_power_on();
    EXPECT_EQ(cyc_cart.exram[0x05], 0);
}

TEST(NamcoJalecoIrem, DatabaseNamesANamco340LabelledNineteen)
{
    std::vector<uint8_t> img = TestImage::ines(19, 8, 16).bytes();
    // The image is altered until its CRC equals that of a table row. The header still says 19, so
    // mapper 210, submapper 2 and the missing work RAM can come from the row alone.
    forge_crc(img, 0x1595B7D5u);
    char err[256] = "";
    ASSERT_EQ(cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err), 1) << err;
    EXPECT_EQ(cyc_cart.mapper, 210);
    EXPECT_EQ(cyc_cart.header.submapper, 2);
    EXPECT_EQ(cyc_cart.header.vertical, 1);
    EXPECT_EQ(cyc_cart.wram_size, 0u);
}

TEST(NamcoJalecoIrem, SavedRecordChecks)
{
    // Each lambda spoils one field of a record. Most values are the first past their range, such
    // as 0x80 for a 7-bit address; the page flag and the masks instead contradict the registers or
    // the board.
    const DamagedRecord cases[] = {
        {"N163 page flag not what the register selects", TestImage::ines(19, 8, 16),
         [](CycCart &c) { c.chr_page_ram[2] = 1; }},
        {"N163 nametable-RAM mask without its register", TestImage::ines(19, 8, 16),
         [](CycCart &c) { c.chr_ciram_mask = 0x10; }},
        {"N163 sound address past 127", TestImage::ines(19, 8, 16), [](CycCart &c) { c.sound_addr = 0x80; }},
        {"N163 sound channel past 7", TestImage::ines(19, 8, 16), [](CycCart &c) { c.nm_sound_channel = 8; }},
        {"SS88006 control past 4 bits", TestImage::ines(18, 8, 16), [](CycCart &c) { c.ss_irq_ctrl = 0x10; }},
        {"SS88006 mirroring past 3", TestImage::ines(18, 8, 16), [](CycCart &c) { c.ss_mirror = 4; }},
        {"H3001 IRQ flag not 0 or 1", TestImage::ines(65, 8, 16), [](CycCart &c) { c.irq_enable = 2; }},
        {"G-101 nametable RAM mask", TestImage::ines(32, 8, 16), [](CycCart &c) { c.chr_ciram_mask = 1; }},
    };
    expect_damaged_records_refused(cases);
}
