// The Konami VRC boards: a table of the layouts their writes leave, a table
// of the VRC2 / VRC4 register-number decoding, a table of their edge cases
// (9-bit CHR, the VRC2 latch, the VRC4 2 KB window, the counters) and the
// saved-record checks.
#include "board_test_util.h"

#include <functional>

namespace
{

// In a NES 2.0 header the low four bits of byte 10 give the volatile work RAM size as 64 << n, so
// 7 means 8 KB and 5 means 2 KB. The edge cases use this to put RAM on boards that would otherwise
// have a latch or nothing.
TestImage nes2_ram(uint16_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8, uint8_t b10)
{
    TestImage t = TestImage::nes2(mapper, sub, prg16, chr8);
    t.header[10] = b10;
    return t;
}

// The cycles from each counter step to the next, for n steps.
std::vector<int> counter_gaps(int n)
{
    std::vector<int> gaps;
    int since = 0;
    // The baseline is read at the call, so the first gap runs from the call and not from a counter
    // step. A caller that has just written the control register must first run the cycle that
    // write uses up.
    uint8_t last = cyc_cart.irq_counter;
    // The 1000-cycle bound applies to one gap, since the count restarts at a step. A stopped
    // counter ends the loop with a short list, which then fails the caller's comparison instead of
    // hanging the test.
    while ((int)gaps.size() < n && since < 1000) {
        board_cycle();
        since++;
        if (cyc_cart.irq_counter != last) {
            gaps.push_back(since);
            since = 0;
            last = cyc_cart.irq_counter;
        }
    }
    return gaps;
}

} // namespace

TEST(Vrc, LayoutTable)
{
    struct W {
        uint16_t addr;
        uint8_t value;
    };
    // The prg list has eight 4 KB pages and the chr list eight 1 KB pages. In the VRC2a row, low
    // part 0x0A and high part 1 make 0x1A, halved to page 13. In the VRC1 row, $E000 = 2 with a
    // high bit from $9000 makes 4 KB bank 0x12, which starts at page 72.
    struct Case {
        const char *what;
        TestImage image;
        std::vector<W> writes;
        std::vector<int> prg, chr;
        int mirroring;
    } cases[] = {
        {"VRC4 (21) power-on", TestImage::ines(21, 8, 16), {}, {0, 1, 2, 3, 28, 29, 30, 31}, seq(0, 1), 1},
        {"VRC4 (21) PRG swap, one-screen high, CHR",
         TestImage::ines(21, 8, 16),
         {{0x8000, 3}, {0xA000, 5}, {0x9004, 2}, {0x9000, 3}, {0xB000, 5}, {0xB002, 1}, {0xE004, 7}},
         {28, 29, 10, 11, 6, 7, 30, 31},
         {0x15, 0, 0, 0, 0, 0, 0, 7},
         3},
        {"VRC4 (25) registers on A0 and A1 swapped",
         TestImage::ines(25, 8, 16),
         {{0x8000, 0x3F}, {0x9001, 2}, {0xC002, 3}, {0xC000, 4}},
         {28, 29, 2, 3, 30, 31, 30, 31},
         {0, 0, 0x34, 0, 0, 0, 0, 0},
         1},
        {"VRC2a (22): CHR shifted down, horizontal",
         TestImage::ines(22, 8, 16),
         {{0x8000, 2}, {0xB000, 0x0A}, {0xB002, 1}, {0x9000, 1}},
         {4, 5, 2, 3, 28, 29, 30, 31},
         {13, 0, 0, 0, 0, 0, 0, 0},
         0},
        {"VRC2 (23/3): no PRG swap, $9xxx always mirroring",
         TestImage::nes2(23, 3, 8, 16),
         {{0x9002, 3}, {0x8000, 1}},
         {2, 3, 2, 3, 28, 29, 30, 31},
         seq(0, 1),
         0},
        {"VRC1 power-on", TestImage::ines(75, 8, 16), {}, cat(seq(0, 6), {30, 31}), {0, 1, 2, 3, 0, 1, 2, 3}, 1},
        {"VRC1 banks and CHR high bits",
         TestImage::ines(75, 8, 16),
         {{0x8000, 3}, {0xA000, 4}, {0xC000, 5}, {0x9000, 7}, {0xE000, 2}, {0xF000, 3}, {0xB000, 9}, {0xD000, 9}},
         cat(seq(6, 6), {30, 31}),
         seq(72, 8),
         0},
        {"VRC3 power-on", TestImage::ines(73, 8, 0), {}, cat(seq(0, 4), seq(28, 4)), seq(0, 8), 0},
        {"VRC3 $F000", TestImage::ines(73, 8, 0), {{0xF000, 0x0D}}, cat(seq(20, 4), seq(28, 4)), seq(0, 8), 0},
    };
    // The rows are taken by non-const reference because a short chr list is expanded in place
    // below.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        for (const W &w : c.writes)
            board_write(w.addr, w.value);
        // A single expected page stands for all eight, so seq(0, 1) means that page 0 is shown
        // everywhere.
        if (c.chr.size() == 1)
            c.chr.assign(8, c.chr[0]);
        EXPECT_EQ(board_prg_pages(), c.prg);
        EXPECT_EQ(board_chr_pages(), c.chr);
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring);
        static CycCart saved;
        saved = cyc_cart;
        // A layout reached through ordinary register writes must also pass the saved-record check,
        // or a legitimate snapshot would be refused on load.
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
    }
}

// Mapper x submapper x address -> register number, read back through the
// $B000 group: 0 and 1 set the low and high part of CHR 0, 2 and 3 of CHR 1.
TEST(Vrc, RegisterDecodeTable)
{
    // The low field is ORed into $B000. On mapper 21, submapper 0 accepts both wirings: A1 or A6
    // gives bit 0 of the register number, A2 or A7 gives bit 1. So 0x044 (A6 and A2) is register
    // 3, while submapper 1 ignores A7 and submapper 2 ignores A2.
    struct Case {
        uint16_t mapper;
        uint8_t sub;
        uint16_t low;
        int reg;
    } cases[] = {
        {21, 0, 0x002, 1}, {21, 0, 0x004, 2}, {21, 0, 0x006, 3}, {21, 0, 0x040, 1}, {21, 0, 0x080, 2},
        {21, 0, 0x0C0, 3}, {21, 0, 0x044, 3}, {21, 1, 0x080, 0}, {21, 1, 0x004, 2}, {21, 2, 0x004, 0},
        {21, 2, 0x080, 2}, {23, 0, 0x001, 1}, {23, 0, 0x002, 2}, {23, 0, 0x004, 1}, {23, 0, 0x008, 2},
        {23, 1, 0x008, 0}, {23, 2, 0x002, 0}, {23, 2, 0x00C, 3}, {23, 3, 0x002, 2}, {23, 3, 0x008, 0},
        {25, 0, 0x001, 2}, {25, 0, 0x002, 1}, {25, 0, 0x004, 2}, {25, 0, 0x008, 1}, {25, 1, 0x004, 0},
        {25, 2, 0x001, 0}, {25, 2, 0x008, 1}, {22, 0, 0x001, 2}, {22, 0, 0x002, 1}, {22, 0, 0x00C, 0},
    };
    for (const Case &c : cases) {
        // The submapper is a uint8_t, which a stream would print as a character, hence the cast to
        // int.
        SCOPED_TRACE(testing::Message() << c.mapper << "/" << (int)c.sub << " $B" << std::hex << c.low);
        if (!board_load(TestImage::nes2(c.mapper, c.sub, 8, 16)))
            continue;
        // The board is freshly loaded for this row, so the CHR registers are still zero and a
        // single write of 0x0F leaves one recognisable value.
        board_write((uint16_t)(0xB000 | c.low), 0x0F);
        const uint16_t *r = cyc_cart.vrc_chr;
        // A low-part write leaves 0x0F and a high-part write 0xF0, so the value tells the half and
        // the index tells the CHR register; -1 means neither register matched. The raw registers
        // are read instead of the mapped pages, so the VRC2a halving does not disturb the result.
        const int got = r[0] == 0x0F ? 0 : r[0] == 0xF0 ? 1 : r[1] == 0x0F ? 2 : r[1] == 0xF0 ? 3 : -1;
        EXPECT_EQ(got, c.reg);
    }
}

// Each row loads a board and checks one edge in its body.
TEST(Vrc, EdgeCases)
{
    // The bodies capture nothing and work on the global cartridge that the loop has just loaded,
    // so a row cannot rely on state from the row before it.
    struct Case {
        const char *what;
        TestImage image;
        std::function<void()> body;
    } cases[] = {
        {"21: $9004 and $9080 both reach the control register", TestImage::ines(21, 8, 16),
         [] {
             // Address lines A2 and A7 both feed bit 1 of the register number here, so the two
             // writes land on the same register. The second replaces the first, and its bit 0
             // opens the work RAM range.
             board_write(0x9004, 2);
             EXPECT_EQ(cyc_cart.ctrl, 2);
             board_write(0x9080, 1);
             EXPECT_EQ(cyc_cart.ctrl, 1);
             EXPECT_EQ(cyc_cart.mirror_reg, 0);
             EXPECT_EQ(cyc_cart.wram_readable, 1);
         }},
        {"VRC4 CHR 0x1F5", TestImage::ines(21, 8, 64),
         [] {
             board_write(0xB000, 0x05);
             // The five high bits go above the four low ones: 0x1F << 4 | 0x05 = 0x1F5, page 501.
             // The image has 512 CHR pages of 1 KB, so the bank is not reduced by the ROM size and
             // the offset can be compared directly.
             board_write(0xB002, 0x1F);
             EXPECT_EQ(cyc_cart.vrc_chr[0], 0x1F5);
             EXPECT_EQ(cyc_cart.chr_off[0] >> 10, 0x1F5);
         }},
        {"VRC2 keeps 4 bits of the high part", TestImage::nes2(23, 3, 8, 64),
         [] {
             board_write(0xB000, 0x05);
             board_write(0xB001, 0x1F); // 23: A0 carries bit 0
             EXPECT_EQ(cyc_cart.vrc_chr[0], 0x0F5);
         }},
        {"VRC2 without work RAM: one-bit latch at $6000", TestImage::ines(22, 8, 16),
         [] {
             board_write(0x6000, 0x01);
             // The second argument is the value left on the data bus. The latch drives bit 0
             // alone, so 0xEE reads back as 0xEF with the latch set; a result of -1 means that the
             // board does not drive the bus.
             EXPECT_EQ(board_read(0x6000, 0xEE), 0xEF);
             EXPECT_EQ(board_read(0x6FFF, 0xEE), 0xEF);
             EXPECT_EQ(board_read(0x7000, 0xEE), -1);
             board_write(0x7000, 0x00); // open bus: the latch stays
             EXPECT_EQ(board_read(0x6000, 0xEE), 0xEF);
             board_write(0x6123, 0xFE);
             EXPECT_EQ(board_read(0x6000, 0xEF), 0xEE);
         }},
        {"VRC2 with work RAM: plain RAM", nes2_ram(23, 3, 8, 16, 7),
         [] {
             board_write(0x7000, 0x5A);
             EXPECT_EQ(board_read(0x7000), 0x5A);
         }},
        {"VRC4 2 KB: mirrored in $6000-$6FFF, $7000 open, switched by bit 0", nes2_ram(21, 0, 8, 16, 5),
         [] {
             // Control bit 0 is still clear after power-on, so this write is dropped and the read
             // is open. The same write takes effect once $9004 has set the bit.
             board_write(0x6000, 0x42);
             EXPECT_EQ(board_read(0x6000), -1);
             EXPECT_EQ(cyc_cart.wram[0], 0);
             board_write(0x9004, 1);
             board_write(0x6000, 0x42);
             // With 2 KB of RAM the address is taken modulo 0x800, so $6800 shows the byte written
             // at $6000.
             EXPECT_EQ(board_read(0x6800), 0x42);
             board_write(0x7000, 0x99);
             EXPECT_EQ(cyc_cart.wram[0], 0x42);
             EXPECT_EQ(board_read(0x7000), -1);
         }},
        {"scanline mode: clocks after 114, 114 and 113 cycles", TestImage::ines(21, 8, 16),
         [] {
             board_write(0xF004, 0x02);
             // Leaving this cycle out would make the first measured gap 115.
             board_cycle(); // the write's own cycle
             // The prescaler starts at 341 and loses 3 per cycle. After 114 cycles it is at -1 and
             // 341 is added, giving 340; another 114 leave 339, which takes exactly 113. Three
             // steps thus take 341 cycles, and the pattern repeats.
             EXPECT_EQ(counter_gaps(6), (std::vector<int>{114, 114, 113, 114, 114, 113}));
         }},
        {"cycle mode: the control write's own tick is skipped", TestImage::ines(21, 8, 16),
         [] {
             board_write(0xF000, 0x0E);
             board_write(0xF002, 0x0F);
             EXPECT_EQ(cyc_cart.irq_latch, 0xFE);
             // Value 0x06 sets bit 1, which enables the counter and loads it from the latch, and
             // bit 2, which selects cycle mode. Bit 0 stays clear, which matters for the
             // acknowledge below.
             board_write(0xF004, 0x06);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_counter, 0xFE);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_counter, 0xFF);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             // The clock that finds the counter at 0xFF raises the interrupt and reloads 0xFE from
             // the latch; the counter never shows 0.
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 1);
             EXPECT_EQ(cyc_cart.irq_counter, 0xFE);
             EXPECT_EQ(cyc_cart_irq_line(), 1);
             board_write(0xF006, 0); // acknowledge: mode bit 0 clear stops it
             EXPECT_EQ(cyc_cart.irq_out, 0);
             EXPECT_EQ(cyc_cart.irq_enable, 0);
         }},
        {"acknowledge with mode bit 0 keeps counting", TestImage::ines(25, 8, 16),
         [] {
             // Bit 0 of 0x07 is what the acknowledge copies into the enable flag, so counting goes
             // on. In the row above, 0x06 had that bit clear and the counter stopped.
             board_write(0xF001, 0x07); // 25: A0 is bit 1 -> control
             board_write(0xF003, 0);
             EXPECT_EQ(cyc_cart.irq_enable, 1);
             EXPECT_EQ(cyc_cart.irq_prescaler, 341);
         }},
        {"VRC2 has no counter", TestImage::nes2(25, 3, 8, 16),
         [] {
             board_write(0xF000, 0x0F);
             board_write(0xF001, 0x02);
             EXPECT_EQ(cyc_cart.irq_latch, 0);
             EXPECT_EQ(cyc_cart.irq_enable, 0);
             EXPECT_EQ(cyc_cart.clocks_per_cycle, 0);
         }},
        {"VRC3 16-bit", TestImage::ines(73, 8, 0),
         [] {
             // The four registers hold one nibble each, lowest first, and take the low four bits
             // of the value: E, F, F, F make 0xFFFE.
             for (uint16_t a : {0x8000, 0x9000, 0xA000, 0xB000})
                 board_write(a, a == 0x8000 ? 0xFE : 0xFF);
             EXPECT_EQ(cyc_cart.irq_latch16, 0xFFFE);
             board_write(0xC000, 0x02);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFE);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 0);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 1);
             EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFE);
             board_write(0xD000, 0);
             EXPECT_EQ(cyc_cart.irq_out, 0);
         }},
        {"VRC3 8-bit: the upper byte stays", TestImage::ines(73, 8, 0),
         [] {
             board_write(0x8000, 0x0E);
             board_write(0x9000, 0x0F);
             board_write(0xB000, 0x01);
             board_write(0xC000, 0x06);
             // The latch is now 0x30FE. A full 16-bit reload would leave that value in the
             // counter, so the final 0x10FE shows that only the low byte was reloaded.
             board_write(0xB000, 0x03); // latch only: the counter keeps 0x10FE
             // The first cycle is the skipped one, the second takes the low byte from 0xFE to
             // 0xFF, and the third overflows it.
             board_cycle(3);
             EXPECT_EQ(cyc_cart.irq_out, 1);
             EXPECT_EQ(cyc_cart.irq_counter16, 0x10FE);
             EXPECT_EQ(cyc_cart.irq_prescaler, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        c.body();
    }
}

TEST(Vrc, SavedRecordChecks)
{
    // The values sit just past a limit: 0x200 is one above the largest 9-bit CHR bank, and 342 is
    // one above the full prescaler of 341. Widening a field's range therefore means changing its
    // row here.
    const DamagedRecord cases[] = {
        {"VRC4 CHR past 9 bits", TestImage::ines(21, 8, 16), [](CycCart &c) { c.vrc_chr[3] = 0x200; }},
        {"VRC2 CHR past 8 bits", TestImage::nes2(23, 3, 8, 16), [](CycCart &c) { c.vrc_chr[0] = 0x100; }},
        {"VRC4 PRG register", TestImage::ines(25, 8, 16), [](CycCart &c) { c.reg[1] = 0x20; }},
        {"VRC4 control", TestImage::ines(21, 8, 16), [](CycCart &c) { c.ctrl = 4; }},
        {"VRC4 prescaler", TestImage::ines(21, 8, 16), [](CycCart &c) { c.irq_prescaler = 342; }},
        {"VRC4 IRQ mode", TestImage::ines(23, 8, 16), [](CycCart &c) { c.irq_mode = 8; }},
        {"VRC2 latch", TestImage::ines(22, 8, 16), [](CycCart &c) { c.latch = 2; }},
        {"VRC1 PRG bank", TestImage::ines(75, 8, 16), [](CycCart &c) { c.reg[2] = 0x10; }},
        {"VRC1 CHR bank", TestImage::ines(75, 8, 16), [](CycCart &c) { c.chr1 = 0x10; }},
        {"VRC3 PRG bank", TestImage::ines(73, 8, 0), [](CycCart &c) { c.prg = 8; }},
        {"VRC3 enable", TestImage::ines(73, 8, 0), [](CycCart &c) { c.irq_enable = 2; }},
    };
    expect_damaged_records_refused(cases);
}

TEST(Vrc6, LayoutTable)
{
    struct W {
        uint16_t addr;
        uint8_t value;
    };
    // There is no mirroring column, since the nametable layout depends on the CHR registers and
    // has its own test. With bit 5 set, bank 5 in a paired slot shows pages 4 and 5, its low bit
    // replaced by the address; with the bit clear, both slots show 5. $8000 selects 16 KB, so bank
    // 2 gives pages 8 to 11.
    struct Case {
        const char *what;
        TestImage image;
        std::vector<W> writes;
        std::vector<int> prg, chr;
    } cases[] = {
        {"24 power-on", TestImage::ines(24, 8, 16), {}, {0, 1, 2, 3, 0, 1, 30, 31}, seq(0, 1)},
        {"24 mode 1 with even/odd pairs",
         TestImage::ines(24, 8, 16),
         {{0x8000, 2}, {0xC000, 5}, {0xB003, 0x21}, {0xD000, 5}, {0xD001, 9}},
         {8, 9, 10, 11, 10, 11, 30, 31},
         {4, 5, 8, 9, 0, 1, 0, 1}},
        {"mode 1, bit 5 clear: both pages of a pair show R0",
         TestImage::ines(24, 8, 16),
         {{0xB003, 0x01}, {0xD000, 5}},
         {0, 1, 2, 3, 0, 1, 30, 31},
         {5, 5, 0, 0, 0, 0, 0, 0}},
        {"mode 2: four 1 KB pages, R4 and R5 as pairs",
         TestImage::ines(24, 8, 16),
         {{0xB003, 0x22}, {0xD000, 1}, {0xD001, 2}, {0xD002, 3}, {0xD003, 4}, {0xE000, 7}, {0xE001, 9}},
         {0, 1, 2, 3, 0, 1, 30, 31},
         {1, 2, 3, 4, 6, 7, 8, 9}},
        {"26: A0 and A1 swapped",
         TestImage::ines(26, 8, 16),
         {{0xB003, 0x00}, {0xD001, 7}, {0xE002, 3}},
         {0, 1, 2, 3, 0, 1, 30, 31},
         {0, 0, 7, 0, 0, 3, 0, 0}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        for (const W &w : c.writes)
            board_write(w.addr, w.value);
        if (c.chr.size() == 1)
            c.chr.assign(8, c.chr[0]);
        EXPECT_EQ(board_prg_pages(), c.prg);
        EXPECT_EQ(board_chr_pages(), c.chr);
        static CycCart saved;
        saved = cyc_cart;
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
    }
}

// The nametable bank of quarters 0-3 in the eight modes, with bit 5 clear
// and set, and bit 3 for the last two selections; the page is its bit 0.
TEST(Vrc6, NametableBankTable)
{
    struct Case {
        uint8_t ctrl;
        uint16_t bank[4];
    } cases[] = {
        {0x00, {0x32, 0x32, 0x43, 0x43}}, {0x01, {0x10, 0x21, 0x32, 0x43}}, {0x02, {0x32, 0x43, 0x32, 0x43}},
        {0x03, {0x32, 0x43, 0x32, 0x43}}, {0x04, {0x32, 0x43, 0x32, 0x43}}, {0x05, {0x10, 0x21, 0x32, 0x43}},
        {0x06, {0x32, 0x32, 0x43, 0x43}}, {0x07, {0x32, 0x32, 0x43, 0x43}}, {0x20, {0x32, 0x33, 0x42, 0x43}},
        {0x21, {0x10, 0x21, 0x32, 0x43}}, {0x22, {0x32, 0x43, 0x32, 0x43}}, {0x23, {0x32, 0x42, 0x33, 0x43}},
        {0x24, {0x32, 0x42, 0x33, 0x43}}, {0x25, {0x10, 0x21, 0x32, 0x43}}, {0x26, {0x32, 0x32, 0x43, 0x43}},
        {0x27, {0x32, 0x33, 0x42, 0x43}}, {0x28, {0x32, 0x32, 0x42, 0x42}}, {0x2C, {0x33, 0x43, 0x33, 0x43}},
    };
    // The board is loaded once for the whole table. Rows differ in the control value alone, so a
    // result must not depend on the rows before it.
    if (!board_load(TestImage::ines(24, 8, 16)))
        return;
    // The high digit identifies the register and the low digit supplies the page bit. A result of
    // 0x33 is therefore R6 with its low bit forced to 1, and 0x42 is R7 with it forced to 0.
    const uint8_t r[4] = {0x10, 0x21, 0x32, 0x43};
    for (unsigned i = 0; i < 4; i++)
        board_write((uint16_t)(0xE000 + i), r[i]);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << std::hex << (int)c.ctrl);
        board_write(0xB003, c.ctrl);
        for (unsigned t = 0; t < 4; t++) {
            EXPECT_EQ(cyc_cart_vrc6_nt_bank(t), c.bank[t]) << t;
            // An odd bank selects the second 1 KB of nametable memory. For control 0x20 the banks
            // 0x32, 0x33, 0x42, 0x43 give offsets 0, 0x400, 0, 0x400.
            EXPECT_EQ(cyc_cart_nametable_map((uint16_t)(0x2000 + t * 0x400)), (c.bank[t] & 1) ? 0x400 : 0) << t;
        }
    }
}

TEST(Vrc6, ChrNametablesSoundRegistersAndCartLines)
{
    // CHR ROM: fetched, never written.
    ASSERT_TRUE(board_load(TestImage::ines(24, 8, 16)));
    // In mode 0 the first two nametable quarters use R6, so $2005 and $2405 both reach byte 5 of
    // CHR page 3.
    board_write(0xE002, 3);
    cyc_cart.chr_data[3 * 1024 + 5] = 0xAB;
    uint8_t b = 0;
    // Control bit 4 is still clear, so both hooks return 0 and leave the access to the console's
    // own nametable memory.
    EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2005, 1, &b), 0);
    EXPECT_EQ(cyc_cart_nametable_write(0x2005, 0x11), 0);
    board_write(0xB003, 0x10);
    EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2005, 1, &b), 1);
    EXPECT_EQ(b, 0xAB);
    // The hook claims the write although ROM discards it; returning 0 would let the byte fall
    // through to the console's memory.
    EXPECT_EQ(cyc_cart_nametable_write(0x2005, 0x11), 1);
    EXPECT_EQ(cyc_cart.chr_data[3 * 1024 + 5], 0xAB);

    // CHR RAM: written through the same bank, read back.
    ASSERT_TRUE(board_load(TestImage::ines(24, 8, 0)));
    board_write(0xE002, 3);
    board_write(0xB003, 0x10);
    EXPECT_EQ(cyc_cart_nametable_write(0x2405, 0x77), 1);
    EXPECT_EQ(cyc_cart.chr_data[3 * 1024 + 5], 0x77);
    EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2405, 1, &b), 1);
    EXPECT_EQ(b, 0x77);

    // Sound registers: a pulse's $x002 with bit 7 clear resets its step,
    // the saw's resets step and accumulator; $9003 keeps 3 bits.
    EXPECT_EQ(cyc_cart.vrc6_step[0], 15);
    // These values are planted by hand so that a reset and an untouched step can be told apart. A
    // pulse step resets to 15, the saw step to 0.
    cyc_cart.vrc6_step[1] = 4;
    cyc_cart.vrc6_step[2] = 5;
    cyc_cart.vrc6_accumulator = 9;
    board_write(0xA002, 0x85);
    EXPECT_EQ(cyc_cart.vrc6_step[1], 4);
    board_write(0xA002, 0x05);
    EXPECT_EQ(cyc_cart.vrc6_step[1], 15);
    board_write(0xB002, 0x05);
    EXPECT_EQ(cyc_cart.vrc6_step[2], 0);
    EXPECT_EQ(cyc_cart.vrc6_accumulator, 0);
    board_write(0x9003, 0x0F);
    EXPECT_EQ(cyc_cart.vrc6_control, 7);
    // The sound registers are stored three to a channel: $A002 is 1 x 3 + 2 = 5 and $B002 is 2 x 3
    // + 2 = 8.
    EXPECT_EQ(cyc_cart.vrc6_reg[5], 0x05);
    EXPECT_EQ(cyc_cart.vrc6_reg[8], 0x05);
    EXPECT_EQ(cyc_cart.ctrl, 0x10); // $9003 and $A003 leave the PPU control alone
    board_write(0xA003, 0xFF);
    EXPECT_EQ(cyc_cart.ctrl, 0x10);

    // The sound block is in the hash.
    const uint64_t h = cyc_cart_state_hash(0);
    cyc_cart.vrc6_timer[2]++;
    EXPECT_NE(cyc_cart_state_hash(0), h);
    // The timer is put back because the golden dump at the end prints the state left by this test.
    cyc_cart.vrc6_timer[2]--;

    // The counter runs on VRC6 too: latch, control, acknowledge at $F000-$F002.
    board_write(0xF000, 0xFE);
    board_write(0xF001, 0x06);
    board_cycle(3);
    EXPECT_EQ(cyc_cart.irq_out, 1);
    board_write(0xF002, 0);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    // These two writes give a PRG and a CHR register non-zero values for the dump. Changing a
    // write since the last load can change the golden text too.
    board_write(0x8000, 1);
    board_write(0xD003, 0x42);
    board_expect_golden("vrc6_state_cart.txt", board_dump_text());
}
