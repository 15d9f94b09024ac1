// The Taito and Sunsoft boards: a table of the layouts their writes leave,
// a table of their edge cases (work-RAM keys and windows, bank-line
// scrambles, counters, the FME-7 $6000 modes, nametables), the saved-record
// checks and the golden cart lines of mapper 69.
#include "board_test_util.h"

#include <functional>

namespace
{

// NES 2.0 image with the work-RAM and CHR-RAM size bytes given.
TestImage nes2_ram(uint16_t mapper, uint8_t prg16, uint8_t chr8, uint8_t b10, uint8_t b11 = 0)
{
    // Submapper 0 throughout. A size nibble n means 64 << n bytes, so b10 = 0x08 gives 16384.
    TestImage t = TestImage::nes2(mapper, 0, prg16, chr8);
    t.header[10] = b10;
    t.header[11] = b11;
    return t;
}

// A 4 KB PRG image (NES 2.0 exponent form).
TestImage prg4k(uint16_t mapper, uint8_t b10)
{
    TestImage t = nes2_ram(mapper, 0, 1, b10);
    // A low nibble of 0xF in byte 9 makes byte 4 an exponent and a multiplier: exponent 12 in bits
    // 2-7 and multiplier bits 0 give 2^12 x 1 = 4096 bytes. The prg field must agree, or the built
    // image would not match its header.
    t.header[4] = 12 << 2;
    t.header[9] = 0x0F;
    t.prg = 4096;
    return t;
}

// An A12 rise after three CPU cycles low.
void a12_clock()
{
    // The watcher gets the address and the cycle stamp, so the low level must be seen first and
    // the stamp moved on before the rise. The stamp is changed directly, without board_cycle, so
    // the board's own cycle counters do not run meanwhile.
    cyc_cart_ppu_bus_watch(0x0000, cyc_hw.cycles);
    cyc_hw.cycles += 4;
    cyc_cart_ppu_bus_watch(0x1000, cyc_hw.cycles);
}

} // namespace

// Each row loads a board, makes its writes in order and compares the whole resulting layout, so a
// write that disturbs a neighbouring window fails as well.
TEST(TaitoSunsoft, LayoutTable)
{
    struct W {
        uint16_t addr;
        uint8_t value;
        // The byte the ROM drives during the write. 0xFF leaves the value unchanged on a board
        // with bus conflicts. In the mapper 89 row 0xBD & 0xF7 = 0xB5, which is PRG bank 3, CHR
        // bank 13 and mirroring code 2; without the conflict bit 3 would give another code.
        uint8_t rom = 0xFF;
    };
    struct Case {
        const char *what;
        TestImage image;
        // Order matters. On the FME-7 each $8000 write names the register that the following $A000
        // write fills. In the TC0690 row the last write replaces the bank set by the first.
        std::vector<W> writes;
        // Eight 4 KB PRG pages from $8000 and eight 1 KB CHR pages. The scrambled bank lines show
        // here: mapper 82 drops the two low bits, so 0x0B is bank 2, pages 4 and 5; mapper 552
        // reverses six bits, so 0x06 is bank 24, pages 48 and 49. A 2 KB CHR register counts 2 KB
        // units on the TC0190 (4 gives 8, 9) but 1 KB units with bit 0 dropped on the X1-005 (5
        // gives 4, 5).
        std::vector<int> prg, chr;
        // 0 is horizontal, 1 vertical, 2 and 3 the single-screen pages.
        int mirroring;
    } cases[] = {
        {"TC0190 power-on",
         TestImage::ines(33, 8, 16),
         {},
         cat(seq(0, 2), cat(seq(0, 2), seq(28, 4))),
         {0, 1, 0, 1, 0, 0, 0, 0},
         1},
        {"TC0190 0x40 at $8000: bank 0 and horizontal",
         TestImage::ines(33, 8, 16),
         {{0x8000, 0x40}},
         cat(seq(0, 2), cat(seq(0, 2), seq(28, 4))),
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"TC0190 $C000 acts as $8000; $E002 as $A002",
         TestImage::ines(33, 8, 16),
         {{0xC000, 0x03}, {0x8001, 0x05}, {0xC002, 0x04}, {0x8003, 0x06}, {0xE002, 0x21}},
         cat({6, 7, 10, 11}, seq(28, 4)),
         {8, 9, 12, 13, 0, 0, 0x21, 0},
         1},
        {"TC0690 registers and $E000 mirroring",
         TestImage::ines(48, 8, 16),
         {{0x8000, 0x02}, {0x8002, 0x03}, {0xA003, 0x11}, {0xE000, 0x40}, {0x8000, 0x42}},
         cat({4, 5, 0, 1}, seq(28, 4)),
         {6, 7, 0, 1, 0, 0, 0, 0x11},
         0},
        {"X1-005 power-on", TestImage::ines(80, 8, 16), {}, {0, 1, 0, 1, 0, 1, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}, 0},
        {"X1-005 registers",
         TestImage::ines(80, 8, 16),
         {{0x7EF0, 0x05}, {0x7EF1, 0x08}, {0x7EF5, 0x33}, {0x7EF6, 1}, {0x7EFB, 2}, {0x7EFC, 3}, {0x7EFF, 4}},
         cat({4, 5, 6, 7, 8, 9}, seq(30, 2)),
         {4, 5, 8, 9, 0, 0, 0, 0x33},
         1},
        {"X1-017 halves swapped",
         TestImage::ines(82, 8, 16),
         {{0x7EF0, 0x05}, {0x7EF2, 0x07}, {0x7EF6, 3}},
         {0, 1, 0, 1, 0, 1, 30, 31},
         {7, 0, 0, 0, 4, 5, 0, 1},
         1},
        {"82: 0x04 selects bank 1",
         TestImage::ines(82, 8, 16),
         {{0x7EFA, 0x04}, {0x7EFB, 0x0B}, {0x7EFC, 0xFF}},
         cat({2, 3, 4, 5, 30, 31}, seq(30, 2)),
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"552: 0x01 selects bank 0x20",
         nes2_ram(552, 32, 16, 0),
         {{0x7EFA, 0x01}, {0x7EFB, 0x06}},
         cat({64, 65, 48, 49, 0, 1}, seq(126, 2)),
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"Sunsoft-1 power-on", TestImage::ines(184, 2, 4), {}, seq(0, 8), cat(seq(0, 4), seq(16, 4)), 0},
        {"Sunsoft-1 $6000", TestImage::ines(184, 2, 4), {{0x6000, 0x23}}, seq(0, 8), cat(seq(12, 4), seq(24, 4)), 0},
        {"Sunsoft-2 (89) conflict",
         TestImage::ines(89, 8, 16),
         {{0x8000, 0xBD, 0xF7}},
         cat(seq(12, 4), seq(28, 4)),
         seq(13 * 8, 8),
         2},
        {"Sunsoft-2 (93)", TestImage::ines(93, 8, 0), {{0x8000, 0x51}}, cat(seq(20, 4), seq(28, 4)), seq(0, 8), 0},
        {"Sunsoft-3 banks and mirroring",
         TestImage::ines(67, 8, 16),
         {{0x8800, 1}, {0x9800, 2}, {0xA800, 3}, {0xB800, 0x44}, {0xE800, 2}, {0xF800, 5}},
         cat(seq(20, 4), seq(28, 4)),
         {2, 3, 4, 5, 6, 7, 8, 9},
         2},
        {"Sunsoft-3 other addresses do nothing",
         TestImage::ines(67, 8, 16),
         {{0x9000, 5}, {0xA000, 5}},
         cat(seq(0, 4), seq(28, 4)),
         seq(0, 8),
         0},
        {"Sunsoft-4",
         TestImage::ines(68, 8, 16),
         {{0x8000, 1}, {0x9000, 2}, {0xA000, 3}, {0xB000, 4}, {0xE000, 3}, {0xF000, 0x13}},
         cat(seq(12, 4), seq(28, 4)),
         {2, 3, 4, 5, 6, 7, 8, 9},
         3},
        {"FME-7 banks",
         TestImage::ines(69, 16, 16),
         {{0x8000, 9},
          {0xA000, 2},
          {0x8000, 10},
          {0xA000, 0x43},
          {0x8000, 11},
          {0xA000, 4},
          {0x8000, 0},
          {0xA000, 9},
          {0x8000, 7},
          {0xA000, 0x7F},
          {0x8000, 12},
          {0xA000, 1}},
         cat({4, 5, 6, 7, 8, 9}, seq(62, 2)),
         {9, 0, 0, 0, 0, 0, 0, 127},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        for (const W &w : c.writes)
            board_write(w.addr, w.value, w.rom);
        EXPECT_EQ(board_prg_pages(), c.prg);
        EXPECT_EQ(board_chr_pages(), c.chr);
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring);
        static CycCart saved;
        // A layout reached by real writes must pass the saved-record check; SavedRecordChecks
        // covers the records that must not. The static copy is overwritten on every pass.
        saved = cyc_cart;
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
    }
}

// Each row loads a board and checks one edge in its body.
TEST(TaitoSunsoft, EdgeCases)
{
    struct Case {
        const char *what;
        TestImage image;
        // The bodies capture nothing and work on the global cart, continuing from one write to the
        // next.
        std::function<void()> body;
    } cases[] = {
        {"X1-005: $7F80 is $7F00, and 0xA2 keeps the RAM closed", TestImage::ines(80, 8, 16),
         [] {
             board_write(0x7F00, 0x11);
             EXPECT_EQ(board_read(0x7F00), -1);
             // 0xA3 is the key. The RAM is 128 bytes long, so $7F80 reaches the byte written at
             // $7F00, which is wram[0].
             board_write(0x7EF8, 0xA3);
             board_write(0x7F00, 0x22);
             EXPECT_EQ(board_read(0x7F80), 0x22);
             EXPECT_EQ(board_read(0x7EFF), -1); // registers read open bus
             EXPECT_EQ(board_read(0x6000), -1);
             board_write(0x6000, 0x33); // ignored
             EXPECT_EQ(cyc_cart.wram[0], 0x22);
             // $7EF9 acts as $7EF8, so any other value written there closes the RAM.
             board_write(0x7EF9, 0xA2);
             EXPECT_EQ(board_read(0x7F00), -1);
         }},
        {"X1-017: keys per window; $7400 never RAM", TestImage::ines(82, 8, 16),
         [] {
             // This key opens $6000-$67FF alone; $6800 and $7000 each have a register and a key
             // value of their own.
             board_write(0x7EF7, 0xCA);
             board_write(0x6000, 0x44);
             board_write(0x6800, 0x55);
             EXPECT_EQ(board_read(0x6000), 0x44);
             EXPECT_EQ(board_read(0x6800), -1);
             EXPECT_EQ(cyc_cart.wram[0x800], 0);
             board_write(0x7EF8, 0x69);
             board_write(0x7EF9, 0x84);
             board_write(0x6800, 0x55);
             board_write(0x73FF, 0x66);
             EXPECT_EQ(board_read(0x6800), 0x55);
             EXPECT_EQ(board_read(0x73FF), 0x66);
             // All three windows are open by now, so the -1 shows that the RAM ends at $73FF and
             // not that a key is missing.
             board_write(0x7400, 0x77);
             EXPECT_EQ(board_read(0x7400), -1);
         }},
        {"TC0690: 0x0F at $C000 stores 0xF0", TestImage::ines(48, 8, 16),
         [] {
             // The latch keeps the value inverted: 0x0F ^ 0xFF = 0xF0.
             board_write(0xC000, 0x0F);
             EXPECT_EQ(cyc_cart.irq_latch, 0xF0);
         }},
        {"TC0690: the IRQ 22 cycles after the clock that leaves 0; $C003 cancels", TestImage::ines(48, 8, 16),
         [] {
             board_write(0xC000, 0xFE); // reload value 1
             // $C001 asks for a reload at the next clock and $C002 enables the IRQ, so the first
             // A12 rise loads 1 and the second counts down to 0.
             board_write(0xC001, 0);
             board_write(0xC002, 0);
             a12_clock(); // reload: 1
             EXPECT_EQ(cyc_cart.irq_counter, 1);
             a12_clock(); // 0: the delay starts
             // On this board the latch field holds the cycles left until the IRQ, and 0 means no
             // delay is running.
             EXPECT_EQ(cyc_cart.latch, 22);
             board_cycle(21);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 1);
             a12_clock(); // reload 1
             a12_clock(); // 0 again while the IRQ is up: no new delay
             EXPECT_EQ(cyc_cart.latch, 0);
             board_write(0xC003, 0);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             board_write(0xC002, 0);
             a12_clock();
             a12_clock();
             EXPECT_EQ(cyc_cart.latch, 22);
             // Ten of the 22 cycles have passed when $C003 comes. The next 30 would run well past
             // the end of the delay if it had merely been paused.
             board_cycle(10);
             board_write(0xC003, 0);
             board_cycle(30);
             EXPECT_EQ(cyc_cart.irq_out, 0);
         }},
        {"Sunsoft-3: $C800 high then low; $D800 restarts the pair", TestImage::ines(67, 8, 16),
         [] {
             board_write(0xC800, 0x12);
             board_write(0xC800, 0x34);
             EXPECT_EQ(cyc_cart.irq_counter16, 0x1234);
             // This leaves a pair half written. Without the $D800 write the following 0x78 would
             // be taken as the low byte, giving 0x5678, and 0x9A would then replace the high byte.
             board_write(0xC800, 0x56);
             board_write(0xD800, 0x00);
             board_write(0xC800, 0x78);
             board_write(0xC800, 0x9A);
             EXPECT_EQ(cyc_cart.irq_counter16, 0x789A);
         }},
        {"Sunsoft-3: the counter passes 0, raises the IRQ and stops", TestImage::ines(67, 8, 16),
         [] {
             board_write(0xC800, 0x00);
             board_write(0xC800, 0x02);
             // Bit 4 enables counting. From 2, two cycles reach 0 without an IRQ; the third wraps
             // to 0xFFFF, raises it and clears the enable, which is why five more cycles change
             // nothing.
             board_write(0xD800, 0x10);
             board_cycle(2);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 1);
             EXPECT_EQ(cyc_cart.irq_enable, 0);
             EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFF);
             board_cycle(5);
             EXPECT_EQ(cyc_cart.irq_counter16, 0xFFFF);
             board_write(0x8000, 0);
             EXPECT_EQ(cyc_cart.irq_out, 0);
         }},
        {"FME-7: 0x40 selects RAM but leaves it unreadable", TestImage::ines(69, 16, 16),
         [] {
             // Command 8 picks the $6000 register. In its value bit 6 chooses RAM over ROM and bit
             // 7 enables the RAM, so 0x40 alone reads as open bus.
             board_write(0x8000, 8);
             board_write(0xA000, 0x40);
             EXPECT_EQ(cyc_cart.wram_readable, 0);
             EXPECT_EQ(board_read(0x6000), -1);
             board_write(0x6000, 0x12); // dropped
             // The command is still latched, so one write is enough. The 0 read back proves that
             // the earlier 0x12 never arrived.
             board_write(0xA000, 0xC0);
             EXPECT_EQ(board_read(0x6000), 0);
         }},
        {"FME-7: 0xC1 maps the second 8 KB of 16 KB RAM", nes2_ram(69, 16, 16, 0x08),
         [] {
             ASSERT_EQ(cyc_cart.wram_size, 16384u);
             board_write(0x8000, 8);
             // The low bits pick the 8 KB bank: bank 1 starts at offset 8192.
             board_write(0xA000, 0xC1);
             board_write(0x6005, 0x77);
             EXPECT_EQ(cyc_cart.wram[8192 + 5], 0x77);
             EXPECT_EQ(board_read(0x6005), 0x77);
         }},
        {"FME-7: with 8 KB RAM 0xC1 maps what 0xC0 maps", TestImage::ines(69, 16, 16),
         [] {
             board_write(0x8000, 8);
             // There is just one bank, so bank 1 wraps to bank 0 and the byte is found again
             // through 0xC0.
             board_write(0xA000, 0xC1);
             board_write(0x6005, 0x78);
             board_write(0xA000, 0xC0);
             EXPECT_EQ(board_read(0x6005), 0x78);
         }},
        {"FME-7: 0x05 maps PRG bank 5 at $6000", TestImage::ines(69, 16, 16),
         [] {
             board_write(0x8000, 8);
             // Bits 6 and 7 clear mean ROM. Bank 5 covers the 4 KB pages 10 and 11, and the test
             // image yields the page number at the start of each.
             board_write(0xA000, 0x05);
             EXPECT_EQ(board_read(0x6000), 10);
             EXPECT_EQ(board_read(0x7000), 11);
         }},
        {"FME-7: ROM mode on a 4 KB PRG stays inside it", prg4k(69, 0),
         [] {
             ASSERT_EQ(cyc_cart.prg_pages, 1u);
             board_write(0x8000, 8);
             // Bank 63 lies far past a 4 KB image, which is smaller than the window itself. The
             // offset must wrap: $7FFE is 0x1FFE into the window and reads byte 0xFFE.
             board_write(0xA000, 0x3F);
             EXPECT_EQ(board_read(0x6000), cyc_cart.prg_data[0]);
             EXPECT_EQ(board_read(0x7FFE), cyc_cart.prg_data[0xFFE]);
             // Without work RAM, the RAM mode is open bus.
             board_write(0xA000, 0xC0);
             EXPECT_EQ(board_read(0x6000), -1);
         }},
        {"FME-7: the counter", TestImage::ines(69, 16, 16),
         [] {
             // Registers 14 and 15 are the low and high counter bytes. The counter is set before
             // register 13 starts it, since each later cycle would move it.
             board_write(0x8000, 14);
             board_write(0xA000, 0x02);
             board_write(0x8000, 15);
             board_write(0xA000, 0x00);
             board_write(0x8000, 13);
             // Bit 7 runs the counter and bit 0 lets it raise the IRQ. From 2 the third cycle
             // wraps to 0xFFFF, and the IRQ comes with that wrap, not on reaching 0.
             board_write(0xA000, 0x81);
             board_cycle(2);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             board_cycle();
             EXPECT_EQ(cyc_cart.irq_out, 1);
             EXPECT_EQ(cyc_cart.fme7_counter, 0xFFFF);
             board_write(0xA000, 0x80); // acknowledge, counting on without IRQ
             // 0x10000 cycles are one full turn: the counter passes 0 and returns to 0xFFFF with
             // the IRQ still down.
             board_cycle(0x10000);
             EXPECT_EQ(cyc_cart.irq_out, 0);
             EXPECT_EQ(cyc_cart.fme7_counter, 0xFFFF);
             board_write(0xA000, 0x01); // counting stopped
             board_cycle(5);
             EXPECT_EQ(cyc_cart.fme7_counter, 0xFFFF);
         }},
        {"5B: address latch, register stores, envelope reset", TestImage::ines(69, 16, 16),
         [] {
             // The noise register must start away from 0, because a shift register fed by XOR
             // would stay at 0.
             EXPECT_EQ(cyc_cart.s5b_lfsr, 1u);
             board_write(0xC000, 0x07);
             board_write(0xE000, 0x38);
             EXPECT_EQ(cyc_cart.s5b_reg[7], 0x38);
             board_write(0xC000, 0x10); // no register 16
             board_write(0xE000, 0x99);
             EXPECT_EQ(cyc_cart.s5b_address, 0x10);
             // Set by hand so that the restart caused by writing register 13 can be seen to clear
             // them.
             cyc_cart.s5b_hold = 1;
             cyc_cart.s5b_count = 9;
             board_write(0xC000, 13);
             // Bit 2 is the attack: set, the envelope starts at 0 and rises; clear, it starts at
             // 31 and falls.
             board_write(0xE000, 0x04);
             EXPECT_EQ(cyc_cart.s5b_env, 0);
             EXPECT_EQ(cyc_cart.s5b_up, 1);
             EXPECT_EQ(cyc_cart.s5b_hold, 0);
             EXPECT_EQ(cyc_cart.s5b_count, 0);
             // Address 13 is still latched, so a data write alone restarts the envelope.
             board_write(0xE000, 0x00);
             EXPECT_EQ(cyc_cart.s5b_env, 31);
             EXPECT_EQ(cyc_cart.s5b_up, 0);
         }},
        {"Sunsoft-2 (93) with bit 0 clear: CHR RAM off", TestImage::ines(93, 8, 0),
         [] {
             EXPECT_EQ(cyc_cart.chr_page_ram[0], 1);
             board_write(0x8000, 0x10);
             for (uint8_t w : cyc_cart.chr_page_ram)
                 EXPECT_EQ(w, 0);
             // With the RAM off the read returns the low address byte, 0x23, as an open bus does.
             EXPECT_EQ(cyc_cart_chr_read(0x0123), 0x23);
             board_write(0x8000, 0x11);
             EXPECT_EQ(cyc_cart.chr_page_ram[7], 1);
             EXPECT_EQ(cyc_cart_chr_read(0x0123), cyc_cart.chr_data[0x123]);
         }},
        {"207: nametables from CHR bit 7", TestImage::ines(207, 8, 16),
         [] {
             // Bit 7 of each 2 KB CHR register picks the nametable page, so one register decides
             // for both $2000 and $2400, and the next for $2800.
             board_write(0x7EF0, 0x80);
             board_write(0x7EF1, 0x00);
             EXPECT_EQ(cyc_cart_nametable_map(0x2000), 0x400);
             EXPECT_EQ(cyc_cart_nametable_map(0x2400), 0x400);
             EXPECT_EQ(cyc_cart_nametable_map(0x2800), 0);
             board_write(0x7EF6, 1); // the mirroring bit is not used
             EXPECT_EQ(cyc_cart.mirroring, 0);
         }},
        {"Sunsoft-4: CHR-ROM nametables; writes to them dropped", TestImage::ines(68, 8, 16),
         [] {
             board_write(0xC000, 0x05);
             board_write(0xD000, 0x06);
             // Bit 7 is forced on, so 5 is kept as 0x85 = 133. The image has 128 CHR banks of 1
             // KB, and 133 wraps to bank 5, the one read further down.
             EXPECT_EQ(cyc_cart.reg[4], 0x85);
             uint8_t b = 0;
             // Until $E000 bit 4 is set the hook returns 0 and writes are not taken over, although
             // both bank registers are already filled.
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2000, 1, &b), 0);
             EXPECT_EQ(cyc_cart_nametable_write(0x2000, 1), 0);
             board_write(0xE000, 0x10); // vertical, from CHR ROM
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2000, 1, &b), 1);
             EXPECT_EQ(b, 0x85);
             // Vertical mirroring gives $2C00 the $D000 bank and $2800 the $C000 bank. Horizontal,
             // set below, moves $2400 to the first bank and $2800 to the second.
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2C00, 1, &b), 1);
             EXPECT_EQ(b, 0x86);
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2801, 1, &b), 1);
             EXPECT_EQ(b, cyc_cart.chr_data[5 * 1024 + 1]);
             EXPECT_EQ(cyc_cart_nametable_write(0x2000, 1), 1);
             board_write(0xE000, 0x11); // horizontal
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2400, 1, &b), 1);
             EXPECT_EQ(b, 0x85);
             EXPECT_EQ(cyc_cart_ppu_fetch_hook(0x2800, 1, &b), 1);
             EXPECT_EQ(b, 0x86);
             // Work RAM follows the PRG register's bit 4.
             board_write(0x6000, 0x12);
             EXPECT_EQ(board_read(0x6000), -1);
             // The same write is repeated once bit 4 is set, so the enable alone makes the
             // difference.
             board_write(0xF000, 0x10);
             board_write(0x6000, 0x12);
             EXPECT_EQ(board_read(0x6000), 0x12);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!board_load(c.image))
            continue;
        // A fixed starting stamp keeps a12_clock's timing independent of the rows that ran before.
        cyc_hw.cycles = 100;
        c.body();
    }
}

TEST(TaitoSunsoft, SavedRecordChecks)
{
    // Most values are the first outside their range: 23 for a delay of at most 22, 32 for a level
    // of at most 31, 0x20000 for a 17-bit noise register. Others contradict the board: the
    // Sunsoft-4 bank lacks its forced bit 7, and a CHR page is closed while the switch is on.
    const DamagedRecord cases[] = {
        {"TC0690 delay", TestImage::ines(48, 8, 16), [](CycCart &c) { c.latch = 23; }},
        {"TC0690 A12 level", TestImage::ines(48, 8, 16), [](CycCart &c) { c.a12 = 2; }},
        {"Sunsoft-3 toggle", TestImage::ines(67, 8, 16), [](CycCart &c) { c.irq_mode = 2; }},
        {"Sunsoft-3 enable", TestImage::ines(67, 8, 16), [](CycCart &c) { c.irq_enable = 5; }},
        {"Sunsoft-4 nametable bank", TestImage::ines(68, 8, 16), [](CycCart &c) { c.reg[5] = 0x05; }},
        {"FME-7 command", TestImage::ines(69, 16, 16), [](CycCart &c) { c.fme7_command = 16; }},
        {"FME-7 mirroring", TestImage::ines(69, 16, 16), [](CycCart &c) { c.fme7_mirror = 4; }},
        {"5B envelope level", TestImage::ines(69, 16, 16), [](CycCart &c) { c.s5b_env = 32; }},
        {"5B prescaler", TestImage::ines(69, 16, 16), [](CycCart &c) { c.s5b_prescaler = 16; }},
        {"5B noise register", TestImage::ines(69, 16, 16), [](CycCart &c) { c.s5b_lfsr = 0x20000; }},
        {"Sunsoft-2 CHR switch", TestImage::ines(93, 8, 0), [](CycCart &c) { c.ctrl = 2; }},
        {"Sunsoft-2 CHR RAM against its switch", TestImage::ines(93, 8, 0), [](CycCart &c) { c.chr_page_ram[2] = 0; }},
        {"X1-005 CHR ROM writable", TestImage::ines(80, 8, 16), [](CycCart &c) { c.chr_page_ram[1] = 1; }},
    };
    expect_damaged_records_refused(cases);
}

// The --state-out cart lines of mapper 69 (the FME-7 and 5B lines first)
// with every register moved and the counter mid-count.
TEST(TaitoSunsoft, Fme7StateDump)
{
    ASSERT_TRUE(board_load(TestImage::ines(69, 16, 16)));
    const uint64_t h0 = cyc_cart_state_hash(0);
    for (uint8_t cmd = 0; cmd < 13; cmd++) {
        board_write(0x8000, cmd);
        // 0x11 x (cmd + 1) runs from 0x11 to 0xDD, so every register gets a value of its own and a
        // swapped pair would show in the dump.
        board_write(0xA000, (uint8_t)(0x11 * (cmd + 1)));
    }
    // The loop left 0x99 in register 8; this replaces it with enabled RAM, bank 0.
    board_write(0x8000, 8);
    board_write(0xA000, 0xC0);
    board_write(0x8000, 14);
    board_write(0xA000, 0x34);
    board_write(0x8000, 15);
    board_write(0xA000, 0x12);
    // Counting starts after the bytes of 0x1234 are in place, so the five cycles below leave
    // 0x122F.
    board_write(0x8000, 13);
    board_write(0xA000, 0x81);
    for (uint8_t r = 0; r < 16; r++) {
        board_write(0xC000, r);
        // r x 3 + 1 gives 1 to 46, again different for each register.
        board_write(0xE000, (uint8_t)(r * 3 + 1));
    }
    // Leaves the address latch at 6, so the dump does not merely show the loop's last value.
    board_write(0xC000, 6);
    board_cycle(5);
    EXPECT_NE(cyc_cart_state_hash(0), h0);
    // The 5B block is in the hash.
    const uint64_t h1 = cyc_cart_state_hash(0);
    cyc_cart.s5b_noise_count++;
    EXPECT_NE(cyc_cart_state_hash(0), h1);
    // The counter is put back before the dump, which is compared with the stored text.
    cyc_cart.s5b_noise_count--;
    board_expect_golden("fme7_state_cart.txt", board_dump_text());
}
