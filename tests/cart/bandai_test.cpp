// The Bandai boards: address decoding per mapper and submapper, the bank
// layouts, the two counters, the serial EEPROMs bit-banged through $800D
// (and the Datach cartridge chip through its CHR register) under a fake
// cycle counter, the PPU-bus watch of 153, 157 and 96, the database rows
// that relabel mapper 16 images, and the saved-record checks.
#include "board_test_util.h"

#include <functional>

namespace
{

// An I2C master on the board's lines. Chip 1's clock is $800D bit 5; the
// Datach cartridge chip (chip 2) is clocked by bit 3 of R0 (pattern page 0
// being the one the PPU last fetched). SDA is $800D bit 6, released by bit 7.
struct I2cMaster {
    int chip = 1;
    uint8_t scl = 1;

    void put(uint8_t s, uint8_t ctrl)
    {
        if (chip == 1) {
            board_write(0x800D, (uint8_t)(ctrl | s << 5));
        } else if (s) {
            board_write(0x800D, ctrl);
            board_write(0x8000, 0x08);
        } else {
            board_write(0x8000, 0x00);
            board_write(0x800D, ctrl);
        }
        scl = s;
    }
    void lines(uint8_t s, uint8_t sda)
    {
        put(s, sda ? 0x40 : 0x00);
    }
    void release(uint8_t s)
    {
        put(s, 0x80);
    }
    uint8_t sda_in()
    {
        return (uint8_t)((board_read(0x6000, 0x00) >> 4) & 1);
    }
    void start()
    {
        lines(scl, 1);
        lines(1, 1);
        lines(1, 0);
        lines(0, 0);
    }
    void stop()
    {
        lines(0, 0);
        lines(1, 0);
        lines(1, 1);
    }
    // A byte to the chip; true when the chip acknowledged it.
    bool send(uint8_t b)
    {
        for (int i = 7; i >= 0; i--) {
            const uint8_t d = (b >> i) & 1;
            lines(0, d);
            lines(1, d);
            lines(0, d);
        }
        release(0);
        release(1);
        const bool ack = sda_in() == 0;
        release(0);
        return ack;
    }
    uint8_t recv(bool ack)
    {
        uint8_t b = 0;
        for (int i = 0; i < 8; i++) {
            release(1);
            b = (uint8_t)(b << 1 | sda_in());
            release(0);
        }
        lines(0, !ack);
        lines(1, !ack);
        lines(0, !ack);
        return b;
    }
};

// A 24C02 write of `bytes` from `addr`, ended by a STOP.
void eeprom_write(I2cMaster &m, uint8_t addr, std::initializer_list<uint8_t> bytes)
{
    m.start();
    EXPECT_TRUE(m.send(0xA0));
    EXPECT_TRUE(m.send(addr));
    for (uint8_t b : bytes)
        EXPECT_TRUE(m.send(b));
    m.stop();
}

const uint8_t *ee(void)
{
    return cyc_cart.eeprom.data;
}

} // namespace

// Mapper x submapper x address -> what a write of 3 reaches.
TEST(Bandai, RegisterDecodeTable)
{
    enum Reach { NOTHING, PRG, LATCH, COUNTER, CTRL };
    struct Case {
        uint16_t mapper;
        uint8_t sub;
        uint16_t addr;
        Reach reach;
    } cases[] = {
        {16, 0, 0x6008, PRG},      {16, 0, 0x7FF8, PRG},     {16, 0, 0x8008, PRG},      {16, 0, 0xFFF8, PRG},
        {16, 4, 0x6008, PRG},      {16, 4, 0x8008, NOTHING}, {16, 5, 0x6008, NOTHING},  {16, 5, 0x8008, PRG},
        {159, 0, 0x6008, NOTHING}, {159, 0, 0x8008, PRG},    {157, 0, 0x6008, NOTHING}, {157, 0, 0xC008, PRG},
        {153, 0, 0x8008, PRG},     {16, 0, 0x800B, LATCH},   {16, 0, 0x600B, COUNTER},  {16, 4, 0x7FFB, COUNTER},
        {16, 5, 0x800B, LATCH},    {16, 0, 0x800D, CTRL},    {16, 0, 0x600D, NOTHING},  {16, 4, 0x800D, NOTHING},
        {159, 0, 0x800E, NOTHING}, {153, 0, 0x800D, CTRL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapper << "/" << (int)c.sub << " $" << std::hex << c.addr);
        TestImage t = TestImage::nes2(c.mapper, c.sub, 8, c.mapper == 157 || c.mapper == 153 ? 0 : 16);
        if (c.mapper == 153) {
            t = TestImage::ines(153, 32, 0);
        } else if (c.mapper == 157) {
            t.header[11] = 0x07; // 8 KB CHR RAM
        } else if (c.mapper == 159) {
            t.header[10] = 0x10; // 128-byte EEPROM
        }
        if (!board_load(t))
            continue;
        board_write(c.addr, 0x03);
        const CycCart *k = &cyc_cart;
        const Reach got = k->prg == 3             ? PRG
                          : k->irq_latch16 == 3   ? LATCH
                          : k->irq_counter16 == 3 ? COUNTER
                          : k->ctrl == 3          ? CTRL
                                                  : NOTHING;
        EXPECT_EQ(got, c.reach);
    }
}

// Each row loads a board, writes registers and checks the page layout.
TEST(Bandai, LayoutTable)
{
    struct Write {
        uint16_t addr;
        uint8_t value, rom = 0xFF;
    };
    struct Case {
        const char *what;
        TestImage image;
        std::vector<Write> writes;
        std::vector<int> prg, chr;
        int mirroring;
    } cases[] = {
        {"16 power-on: all CHR registers 0",
         TestImage::ines(16, 16, 32),
         {},
         cat(seq(0, 4), seq(60, 4)),
         std::vector<int>(8, 0),
         1},
        {"16 R0-R7, PRG and one-screen high",
         TestImage::ines(16, 16, 32),
         {{0x8000, 0xF0},
          {0x8001, 0x11},
          {0x8002, 0x22},
          {0x8003, 0x33},
          {0x8004, 0x44},
          {0x8005, 0x55},
          {0x8006, 0x66},
          {0x8007, 0x77},
          {0x8008, 0x13},
          {0x8009, 0x03}},
         cat(seq(12, 4), seq(60, 4)),
         {0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},
         3},
        {"16 CHR pages wrap by size",
         TestImage::ines(16, 8, 1),
         {{0x8003, 0x0B}, {0x8009, 0x01}},
         cat(seq(0, 4), seq(28, 4)),
         {0, 0, 0, 3, 0, 0, 0, 0},
         0},
        {"157 keeps 8 KB CHR RAM",
         TestImage::ines(157, 16, 0),
         {{0x8003, 0x0B}, {0x8008, 0x05}, {0x8009, 0x02}},
         cat(seq(20, 4), seq(60, 4)),
         seq(0, 8),
         2},
        {"153: R0 = 1, PRG 2 -> banks 18 and 31",
         TestImage::ines(153, 32, 0),
         {{0x8000, 0x01}, {0x8008, 0x02}},
         cat(seq(72, 4), seq(124, 4)),
         seq(0, 8),
         1},
        {"153: the outer bit only from R0 while A10-A11 are 0",
         TestImage::ines(153, 32, 0),
         {{0x8001, 0x01}, {0x8008, 0x12}},
         cat(seq(8, 4), seq(60, 4)),
         seq(0, 8),
         1},
        {"70", TestImage::ines(70, 16, 8), {{0x8000, 0xB5}}, cat(seq(44, 4), seq(60, 4)), seq(40, 8), 0},
        {"70 bus conflict",
         TestImage::ines(70, 16, 8),
         {{0x8000, 0xB5, 0x31}},
         cat(seq(12, 4), seq(60, 4)),
         seq(8, 8),
         0},
        {"152 power-on: one-screen low", TestImage::ines(152, 8, 8), {}, cat(seq(0, 4), seq(28, 4)), seq(0, 8), 2},
        {"152: three PRG bits, one-screen high",
         TestImage::ines(152, 8, 8),
         {{0x8000, 0xF5}},
         cat(seq(28, 4), seq(28, 4)),
         seq(40, 8),
         3},
        {"96 power-on", TestImage::ines(96, 8, 0), {}, seq(0, 8), cat(seq(0, 4), seq(12, 4)), 0},
        {"96: 32 KB bank 1, upper CHR half",
         TestImage::ines(96, 8, 0),
         {{0x8000, 0x05}},
         seq(8, 8),
         cat(seq(16, 4), seq(28, 4)),
         0},
        {"96 bus conflict",
         TestImage::ines(96, 8, 0),
         {{0x8000, 0x07, 0x03}},
         seq(24, 8),
         cat(seq(0, 4), seq(12, 4)),
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        for (const Write &w : c.writes)
            board_write(w.addr, w.value, w.rom);
        EXPECT_EQ(board_prg_pages(), c.prg);
        EXPECT_EQ(board_chr_pages(), c.chr);
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring);
    }
}

// The LZ93D50 loads its counter from the latch at $800A; the FCG has the
// counter itself at $6x0B/$6x0C. Both skip the arming write's own cycle and
// raise the IRQ on the clock that finds the counter at 0.
TEST(Bandai, Counters)
{
    ASSERT_TRUE(board_load(TestImage::nes2(16, 5, 8, 16)));
    EXPECT_EQ(cyc_cart.clocks_per_cycle, 1);
    board_write(0x800B, 0x02);
    board_write(0x800C, 0x00);
    EXPECT_EQ(cyc_cart.irq_counter16, 0);
    board_write(0x800A, 0x01);
    EXPECT_EQ(cyc_cart.irq_counter16, 2);
    board_cycle(); // the write's own cycle
    EXPECT_EQ(cyc_cart.irq_counter16, 2);
    board_cycle(2);
    EXPECT_EQ(cyc_cart.irq_counter16, 0);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    EXPECT_EQ(cyc_cart_irq_line(), 1);
    EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFF);
    // Disarming acknowledges and reloads too; the counter then stays.
    board_write(0x800A, 0x00);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    EXPECT_EQ(cyc_cart.irq_counter16, 2);
    board_cycle(5);
    EXPECT_EQ(cyc_cart.irq_counter16, 2);

    ASSERT_TRUE(board_load(TestImage::nes2(16, 4, 8, 16)));
    board_write(0x600B, 0x01);
    board_write(0x600C, 0x00);
    board_write(0x600A, 0x01);
    EXPECT_EQ(cyc_cart.irq_counter16, 1); // no reload from a latch
    board_cycle(2);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    // FCG has no $800D and no EEPROM port: $6000 reads open bus.
    EXPECT_EQ(board_read(0x6000), -1);
}

// The 24C02 of board 16 and the 24C01 of board 159, driven bit by bit.
TEST(BandaiEeprom, PageWriteWrapsAndCommitsAfterStopPlus8949)
{
    ASSERT_TRUE(board_load(TestImage::ines(16, 8, 16, 2)));
    ASSERT_EQ(cyc_cart.eeprom.size, 256);
    I2cMaster m;
    eeprom_write(m, 0x0E, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5});
    const uint64_t stop = cyc_hw.cycles;
    EXPECT_EQ(cyc_cart.eeprom.write_done, stop + 8949);
    // Nothing is stored until the write time has passed.
    for (int a = 0x0C; a <= 0x0F; a++)
        EXPECT_EQ(ee()[a], 0xFF) << a;
    board_cycle(8948);
    EXPECT_EQ(ee()[0x0F], 0xFF);
    // While busy the chip ignores a START: the control byte gets no
    // acknowledge.
    m.start();
    EXPECT_FALSE(m.send(0xA0));
    m.stop();
    board_cycle();
    // The page wrapped: bytes 3, 4, 5 at 0x0C-0x0E and byte 2 at 0x0F; byte
    // 1 was overwritten by byte 5.
    EXPECT_EQ(ee()[0x0B], 0xFF);
    EXPECT_EQ(ee()[0x0C], 0xB3);
    EXPECT_EQ(ee()[0x0D], 0xB4);
    EXPECT_EQ(ee()[0x0E], 0xB5);
    EXPECT_EQ(ee()[0x0F], 0xB2);
    EXPECT_EQ(ee()[0x10], 0xFF);
    EXPECT_EQ(cyc_cart.eeprom.write_done, 0u);
    // Free again.
    m.start();
    EXPECT_TRUE(m.send(0xA0));
    m.stop();
    // A page without its STOP is dropped by the next START.
    m.start();
    EXPECT_TRUE(m.send(0xA0));
    EXPECT_TRUE(m.send(0x20));
    EXPECT_TRUE(m.send(0x99));
    m.start();
    EXPECT_EQ(cyc_cart.eeprom.page_mask, 0);
    m.stop();
    board_cycle(9000);
    EXPECT_EQ(ee()[0x20], 0xFF);
}

TEST(BandaiEeprom, SequentialReadsWrapAndForeignControlBytesGetNoAcknowledge)
{
    ASSERT_TRUE(board_load(TestImage::ines(16, 8, 16, 2)));
    cyc_cart.eeprom.data[0xFF] = 0x11;
    cyc_cart.eeprom.data[0x00] = 0x22;
    I2cMaster m;
    m.start();
    EXPECT_TRUE(m.send(0xA0));
    EXPECT_TRUE(m.send(0xFF));
    m.start(); // repeated START, then the read
    EXPECT_TRUE(m.send(0xA1));
    EXPECT_EQ(m.recv(true), 0x11);
    EXPECT_EQ(m.recv(false), 0x22);
    m.stop();
    EXPECT_EQ(cyc_cart.eeprom.state, 0);

    for (uint8_t control : {0xA2, 0xA3, 0xB0, 0x50, 0x00}) {
        SCOPED_TRACE(control);
        m.start();
        EXPECT_FALSE(m.send(control));
        EXPECT_EQ(m.sda_in(), 1); // SDA stays high
        m.stop();
    }

    // 24C01: the word address rides in the control byte and wraps at 0x7F.
    ASSERT_TRUE(board_load(TestImage::ines(159, 8, 16)));
    ASSERT_EQ(cyc_cart.eeprom.size, 128);
    cyc_cart.eeprom.data[0x7F] = 0x33;
    cyc_cart.eeprom.data[0x00] = 0x44;
    m.start();
    EXPECT_TRUE(m.send(0x7F << 1 | 1));
    EXPECT_EQ(m.recv(true), 0x33);
    EXPECT_EQ(m.recv(false), 0x44);
    m.stop();
    m.start();
    EXPECT_TRUE(m.send(0x05 << 1));
    EXPECT_TRUE(m.send(0xAB));
    m.stop();
    board_cycle(8949);
    EXPECT_EQ(cyc_cart.eeprom.data[0x05], 0xAB);
    // With the read enable (bit 7) clear the port reads open bus.
    board_write(0x800D, 0x00);
    EXPECT_EQ(board_read(0x6000), -1);
}

// The Datach: the cartridge's 24C01 is clocked by the CHR register that the
// PPU's last pattern fetch selected, the base unit's 24C02 by $800D; both
// share SDA. Bit 3 of $6000 carries the barcode modules in time.
TEST(BandaiEeprom, DatachChipsAndBarcode)
{
    ASSERT_TRUE(board_load(TestImage::ines(157, 16, 0, 2)));
    ASSERT_EQ(cyc_cart.eeprom.size, 256);
    ASSERT_EQ(cyc_cart.eeprom2.size, 128);
    I2cMaster m;
    m.chip = 2;
    m.scl = 0;
    board_write(0x8000, 0x08);
    m.scl = 1;
    m.start();
    EXPECT_TRUE(m.send(0x03 << 1));
    EXPECT_TRUE(m.send(0x5C));
    m.stop();
    board_cycle(8949);
    EXPECT_EQ(cyc_cart.eeprom2.data[0x03], 0x5C);
    EXPECT_EQ(cyc_cart.eeprom.data[0x03], 0xFF);
    // The pattern fetch moves the clock to R1 (bit 3 clear): a falling edge.
    board_write(0x8001, 0x00);
    cyc_cart_ppu_bus_watch(0x0400, 0);
    EXPECT_EQ(cyc_cart.bank_select, 1);
    EXPECT_EQ(cyc_cart.eeprom2.scl, 0);

    // The base unit's chip through $800D.
    cyc_cart_ppu_bus_watch(0x0000, 0);
    m.chip = 1;
    m.scl = 0;
    eeprom_write(m, 0x40, {0x12});
    board_cycle(8949);
    EXPECT_EQ(cyc_cart.eeprom.data[0x40], 0x12);

    // Barcode modules 1, 0, 1 of 100 cycles each, then 0.
    board_write(0x800D, 0x80);
    cyc_cart.barcode_bits[0] = 1;
    cyc_cart.barcode_bits[1] = 0;
    cyc_cart.barcode_bits[2] = 1;
    cyc_cart.barcode_count = 3;
    cyc_cart.barcode_cycles = 100;
    cyc_cart.barcode_start = cyc_hw.cycles;
    const struct {
        int after, bit;
    } times[] = {{0, 1}, {99, 1}, {100, 0}, {250, 1}, {299, 1}, {300, 0}, {5000, 0}};
    const uint64_t t0 = cyc_hw.cycles;
    for (const auto &t : times) {
        cyc_hw.cycles = t0 + t.after;
        EXPECT_EQ((board_read(0x6000, 0xF7) >> 3) & 1, t.bit) << t.after;
        EXPECT_EQ(board_read(0x6000, 0x00) & 0xE7, 0) << "other bits keep the open bus";
    }
}

// 153: the outer 256 KB half follows the CHR register of the pattern page
// the PPU fetches (A10-A11); its work RAM is switched by $800D bit 5 and
// reads bit 4 as 0 while bit 7 is set.
TEST(Bandai, BaJump2WatchAndWorkRam)
{
    ASSERT_TRUE(board_load(TestImage::ines(153, 32, 0)));
    EXPECT_EQ(cyc_cart.watches_ppu_bus, 1);
    board_write(0x8000, 0x00);
    board_write(0x8001, 0x01);
    board_write(0x8008, 0x02);
    EXPECT_EQ(board_prg_pages(), cat(seq(8, 4), seq(60, 4)));
    cyc_cart_ppu_bus_watch(0x0400, 0);
    EXPECT_EQ(board_prg_pages(), cat(seq(72, 4), seq(124, 4)));
    cyc_cart_ppu_bus_watch(0x27C0, 0); // a nametable address: A10-A11 = 1
    EXPECT_EQ(board_prg_pages(), cat(seq(72, 4), seq(124, 4)));
    cyc_cart_ppu_bus_watch(0x0800, 0);
    EXPECT_EQ(board_prg_pages(), cat(seq(8, 4), seq(60, 4)));

    EXPECT_EQ(cyc_cart.wram[0], 0xFF);
    EXPECT_EQ(board_read(0x6000), -1);
    board_write(0x6000, 0x5A);
    EXPECT_EQ(cyc_cart.wram[0], 0xFF);
    board_write(0x800D, 0x20);
    board_write(0x7FFF, 0x5A);
    EXPECT_EQ(cyc_cart.wram[0x1FFF], 0x5A);
    EXPECT_EQ(board_read(0x7FFF), 0x5A);
    board_write(0x800D, 0xA0);
    EXPECT_EQ(board_read(0x7FFF), 0x4A);
    board_write(0x800D, 0x80);
    EXPECT_EQ(board_read(0x7FFF, 0xFF), 0xEF);
}

// 96: a fetch that enters $2000-$2FFF latches its CHR bank from address bits
// 8-9; fetches already inside do not.
TEST(Bandai, OekaKidsWatch)
{
    ASSERT_TRUE(board_load(TestImage::ines(96, 8, 0)));
    board_write(0x8000, 0x04);
    cyc_cart_ppu_bus_watch(0x1000, 0);
    cyc_cart_ppu_bus_watch(0x2300, 0);
    EXPECT_EQ(cyc_cart.chr0, 3);
    EXPECT_EQ(board_chr_pages(), cat(seq(28, 4), seq(28, 4)));
    cyc_cart_ppu_bus_watch(0x2100, 0);
    EXPECT_EQ(cyc_cart.chr0, 3);
    cyc_cart_ppu_bus_watch(0x0FF0, 0);
    cyc_cart_ppu_bus_watch(0x2100, 0);
    EXPECT_EQ(cyc_cart.chr0, 1);
    EXPECT_EQ(board_chr_pages(), cat(seq(20, 4), seq(28, 4)));
    EXPECT_EQ(cyc_cart.pattern_addr, 0x2100);
    const uint64_t h = cyc_cart_state_hash(0);
    cyc_cart_ppu_bus_watch(0x2101, 0);
    EXPECT_NE(cyc_cart_state_hash(0), h);
}

// Images labelled mapper 16 that the database names as their real boards.
TEST(Bandai, DatabaseRowsRelabelMapper16)
{
    std::vector<uint8_t> img = TestImage::ines(16, 8, 16).bytes();
    forge_crc(img, 0x0CF42E69u);
    ASSERT_EQ(cyc_ines_crc32(0, img.data() + 16, img.size() - 16), 0x0CF42E69u);
    char err[256] = "";
    ASSERT_EQ(cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err), 1) << err;
    EXPECT_EQ(cyc_cart.mapper, 159);
    EXPECT_EQ(cyc_cart.eeprom.size, 128);
    EXPECT_EQ(cyc_cart.eeprom2.size, 0);
    EXPECT_STREQ(cyc_cart_board()->name, "Bandai LZ93D50 / X24C01");

    img = TestImage::ines(16, 16, 0).bytes();
    forge_crc(img, 0x0BE0A328u);
    ASSERT_EQ(cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err), 1) << err;
    EXPECT_EQ(cyc_cart.mapper, 157);
    EXPECT_EQ(cyc_cart.eeprom.size, 256);
    EXPECT_EQ(cyc_cart.eeprom2.size, 0);
    EXPECT_EQ(cyc_cart.chr_is_ram, 1);
    EXPECT_EQ(cyc_cart.caps & CYC_BOARD_BARCODE, CYC_BOARD_BARCODE);

    // Unforged, the same images stay mapper 16.
    ASSERT_TRUE(board_load(TestImage::ines(16, 8, 16)));
    EXPECT_EQ(cyc_cart.mapper, 16);
}

TEST(Bandai, SavedRecordChecks)
{
    const DamagedRecord cases[] = {
        {"153 bank_select past page 3", TestImage::ines(153, 32, 0), [](CycCart &c) { c.bank_select = 4; }},
        {"EEPROM state past 6", TestImage::ines(16, 8, 16, 2), [](CycCart &c) { c.eeprom.state = 7; }},
        {"EEPROM bit count past 8", TestImage::ines(16, 8, 16, 2), [](CycCart &c) { c.eeprom.bits = 9; }},
        {"EEPROM acknowledge step past 2", TestImage::ines(159, 8, 16), [](CycCart &c) { c.eeprom.ack_step = 3; }},
        {"24C01 address past 0x7F", TestImage::ines(159, 8, 16), [](CycCart &c) { c.eeprom.address = 0x80; }},
        {"EEPROM size changed", TestImage::ines(159, 8, 16), [](CycCart &c) { c.eeprom.size = 256; }},
        {"page base not a page", TestImage::ines(16, 8, 16, 2), [](CycCart &c) { c.eeprom.page_base = 0x0E; }},
        {"barcode past its buffer", TestImage::ines(157, 16, 0), [](CycCart &c) { c.barcode_count = 193; }},
        {"IRQ flag not 0 or 1", TestImage::ines(16, 8, 16), [](CycCart &c) { c.irq_out = 2; }},
        {"96 CHR latch past 3", TestImage::ines(96, 8, 0), [](CycCart &c) { c.chr0 = 4; }},
        {"96 control past bit 2", TestImage::ines(96, 8, 0), [](CycCart &c) { c.ctrl = 8; }},
    };
    expect_damaged_records_refused(cases);
}

// The cart lines of a board-16 state: registers, counter, banks.
TEST(Bandai, CartLinesGolden)
{
    ASSERT_TRUE(board_load(TestImage::ines(16, 16, 32, 2)));
    for (uint16_t r = 0; r < 8; r++)
        board_write((uint16_t)(0x8000 + r), (uint8_t)(0x21 + r * 9));
    board_write(0x8008, 0x05);
    board_write(0x8009, 0x01);
    board_write(0x800B, 0x34);
    board_write(0x800C, 0x12);
    board_write(0x800A, 0x01);
    board_cycle(0x40);
    board_write(0x800D, 0xA0);
    const uint64_t h = cyc_cart_state_hash(0);
    cyc_cart.eeprom.data[200] ^= 1;
    EXPECT_NE(cyc_cart_state_hash(0), h) << "the EEPROM bytes are in the hash";
    cyc_cart.eeprom.data[200] ^= 1;
    board_expect_golden("bandai16_state_cart.txt", board_dump_text());
}
