// The Konami VRC boards: a table of the layouts their writes leave, a table
// of the VRC2 / VRC4 register-number decoding, a table of their edge cases
// (9-bit CHR, the VRC2 latch, the VRC4 2 KB window, the counters) and the
// saved-record checks.
#include "board_test_util.h"

#include <functional>

namespace
{

std::vector<int> seq(int a, int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(a + i);
    return v;
}

std::vector<int> cat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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
    uint8_t last = cyc_cart.irq_counter;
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
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring);
        static CycCart saved;
        saved = cyc_cart;
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
    }
}

// Mapper x submapper x address -> register number, read back through the
// $B000 group: 0 and 1 set the low and high part of CHR 0, 2 and 3 of CHR 1.
TEST(Vrc, RegisterDecodeTable)
{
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
        SCOPED_TRACE(testing::Message() << c.mapper << "/" << (int)c.sub << " $B" << std::hex << c.low);
        if (!board_load(TestImage::nes2(c.mapper, c.sub, 8, 16)))
            continue;
        board_write((uint16_t)(0xB000 | c.low), 0x0F);
        const uint16_t *r = cyc_cart.vrc_chr;
        const int got = r[0] == 0x0F ? 0 : r[0] == 0xF0 ? 1 : r[1] == 0x0F ? 2 : r[1] == 0xF0 ? 3 : -1;
        EXPECT_EQ(got, c.reg);
    }
}

// Each row loads a board and checks one edge in its body.
TEST(Vrc, EdgeCases)
{
    struct Case {
        const char *what;
        TestImage image;
        std::function<void()> body;
    } cases[] = {
        {"21: $9004 and $9080 both reach the control register", TestImage::ines(21, 8, 16),
         [] {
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
             board_write(0x6000, 0x42);
             EXPECT_EQ(board_read(0x6000), -1);
             EXPECT_EQ(cyc_cart.wram[0], 0);
             board_write(0x9004, 1);
             board_write(0x6000, 0x42);
             EXPECT_EQ(board_read(0x6800), 0x42);
             board_write(0x7000, 0x99);
             EXPECT_EQ(cyc_cart.wram[0], 0x42);
             EXPECT_EQ(board_read(0x7000), -1);
         }},
        {"scanline mode: clocks after 114, 114 and 113 cycles", TestImage::ines(21, 8, 16),
         [] {
             board_write(0xF004, 0x02);
             board_cycle(); // the write's own cycle
             EXPECT_EQ(counter_gaps(6), (std::vector<int>{114, 114, 113, 114, 114, 113}));
         }},
        {"cycle mode: the control write's own tick is skipped", TestImage::ines(21, 8, 16),
         [] {
             board_write(0xF000, 0x0E);
             board_write(0xF002, 0x0F);
             EXPECT_EQ(cyc_cart.irq_latch, 0xFE);
             board_write(0xF004, 0x06);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_counter, 0xFE);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_counter, 0xFF);
             EXPECT_EQ(cyc_cart.irq_out, 0);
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
             board_write(0xB000, 0x03); // latch only: the counter keeps 0x10FE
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
    struct Case {
        const char *what;
        TestImage image;
        std::function<void(CycCart &)> damage;
    } cases[] = {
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
    for (const Case &c : cases) {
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
