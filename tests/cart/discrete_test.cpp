// The discrete boards and MMC2 / MMC4: one table of power-on layouts and
// register writes (with bus conflicts) over bank-tagged images, then the
// MMC2 / MMC4 pattern-fetch latches, the NTDEC 2722 counter and $6000 reads,
// board 185's protection, the database rows, and saved-record checks.
#include "board_test_util.h"

#include <functional>

namespace
{

// One CPU write of a table row. LayoutTable loads the row's image, passes its writes to
// board_write in order and then compares the pages and the mirroring they leave.
struct W {
    // The address picks the register and on some boards carries data as well. In the Active row
    // 0xA0E5 has 5 in its low four bits, which with the value 1 gives CHR bank 5 * 4 + 1 = 21. In
    // the Caltron row 0x6035 has 5 in its low three bits, giving 32 KB PRG bank 5, and 2 in bits
    // 3-4, giving CHR bank 2 * 4 + 3 = 11 once the inner 3 is written.
    uint16_t addr;
    // A bank number past the image wraps. JF-10 writes 0x45 = 69 with eight 8 KB CHR banks, and 69
    // mod 8 = 5 gives seq(40, 8).
    uint8_t value;
    // A board with bus conflicts sees value AND rom, so 0x07 over 0x05 selects bank 5. 0xFF
    // changes nothing in an AND, so rows that do not test conflicts can leave it out. Death Race
    // differs: 0x02 over 0x03 selects bank 3, as bit 0 comes from the ROM alone.
    uint8_t rom = 0xFF; // ROM byte under the address (bus conflicts)
};

// Pages a, a + 1, ..., a + n - 1.
TestImage nes2_with(uint16_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8, uint8_t b6_or, uint8_t b11)
{
    TestImage t = TestImage::nes2(mapper, sub, prg16, chr8);
    // The mapper's low nibble already sits in the upper half of byte 6, so b6_or must keep to the
    // low four bits.
    t.header[6] |= b6_or;
    // In NES 2.0 the low nibble of byte 11 is a shift count for CHR RAM: 0x07 means 64 << 7 = 8192
    // bytes.
    t.header[11] = b11;
    return t;
}

} // namespace

// Expected pages follow from the bank size: 16 KB bank n covers 4 KB pages 4n to 4n + 3, and a 32
// KB PRG bank or an 8 KB CHR bank n starts at page 8n. UxROM bank 2 is therefore seq(8, 4), and
// the last bank of 128 KB, bank 7, is seq(28, 4).
TEST(DiscreteBoards, LayoutTable)
{
    // The first eight 1 KB pages in order, expected wherever a row leaves the pattern banks at the
    // start of CHR.
    const std::vector<int> chr8k = seq(0, 8);
    struct Case {
        const char *what;
        TestImage image;
        // Order matters, since boards keep state between writes. JF-17 takes a PRG bank only when
        // bit 7 rises: 0x85 selects bank 5, and 0x83 after it finds the bit already set, so bank 5
        // stays. With 0x05 first, 0x86 does raise the bit and bank 6 is taken.
        std::vector<W> writes;
        // Eight entries each, 4 KB pages for PRG and 1 KB pages for CHR. The value -1 stands for
        // open bus, as in the Active row that selects the absent chip 2.
        std::vector<int> prg, chr;
        // UxROM with header bit 0 set gives 1 and with it clear 0. AxROM starts at 2 and gives 3
        // once 0x13 sets bit 4.
        int mirroring;
    } cases[] = {
        {"NROM 16 KB mirrors", TestImage::ines(0, 1, 1), {}, cat(seq(0, 4), seq(0, 4)), chr8k, 0},
        {"UxROM power-on", TestImage::ines(2, 8, 0, 1), {}, cat(seq(0, 4), seq(28, 4)), chr8k, 1},
        {"UxROM 0x0A on 128 KB is bank 2",
         TestImage::ines(2, 8, 0),
         {{0x8000, 0x0A}},
         cat(seq(8, 4), seq(28, 4)),
         chr8k,
         0},
        {"UxROM submapper 2: 0x07 over 0x05",
         nes2_with(2, 2, 8, 0, 0, 0x07),
         {{0x8000, 0x07, 0x05}},
         cat(seq(20, 4), seq(28, 4)),
         chr8k,
         0},
        {"UxROM submapper 0: no conflict",
         nes2_with(2, 0, 8, 0, 0, 0x07),
         {{0x8000, 0x07, 0x05}},
         cat(seq(28, 4), seq(28, 4)),
         chr8k,
         0},
        {"UxROM submapper 2: 0xFF over 0x05",
         nes2_with(2, 2, 8, 0, 0, 0x07),
         {{0xC123, 0xFF, 0x05}},
         cat(seq(20, 4), seq(28, 4)),
         chr8k,
         0},
        {"CNROM bank 3", TestImage::ines(3, 2, 4), {{0x8000, 3}}, seq(0, 8), seq(24, 8), 0},
        {"CNROM submapper 2 conflict", TestImage::nes2(3, 2, 2, 4), {{0x8000, 3, 0x01}}, seq(0, 8), seq(8, 8), 0},
        {"AxROM power-on", TestImage::ines(7, 8, 0), {}, seq(0, 8), chr8k, 2},
        {"AxROM bank 3, high page", TestImage::ines(7, 8, 0), {{0x8000, 0x13}}, seq(24, 8), chr8k, 3},
        {"Color Dreams conflict", TestImage::ines(11, 8, 8), {{0x8000, 0xF3, 0x21}}, seq(8, 8), seq(16, 8), 0},
        {"Death Race: bit 0 from the ROM",
         TestImage::ines(144, 8, 8),
         {{0x8000, 0x02, 0x03}},
         seq(24, 8),
         seq(0, 8),
         0},
        {"Death Race: ROM bit 0 clear", TestImage::ines(144, 8, 8), {{0x8000, 0x03, 0x02}}, seq(16, 8), seq(0, 8), 0},
        {"CPROM power-on", TestImage::ines(13, 2, 0), {}, seq(0, 8), chr8k, 1},
        {"CPROM upper 4 KB", TestImage::ines(13, 2, 0), {{0x8000, 0x02}}, seq(0, 8), cat(seq(0, 4), seq(8, 4)), 1},
        {"NSF power-on", TestImage::ines(31, 8, 1), {}, {0, 0, 0, 0, 0, 0, 0, 31}, chr8k, 0},
        {"NSF page register",
         TestImage::ines(31, 8, 1),
         {{0x5FF9, 5}, {0x5001, 7}},
         {0, 7, 0, 0, 0, 0, 0, 31},
         chr8k,
         0},
        {"BNROM conflict", TestImage::ines(34, 8, 1), {{0x8000, 0x07, 0x03}}, seq(24, 8), chr8k, 0},
        {"NINA-001 registers",
         TestImage::nes2(34, 0, 4, 2),
         {{0x7FFD, 1}, {0x7FFE, 2}, {0x7FFF, 3}, {0x8000, 0}},
         seq(8, 8),
         cat(seq(8, 4), seq(12, 4)),
         0},
        {"BNROM with 8 KB CHR ignores $7FFD", TestImage::nes2(34, 0, 4, 1), {{0x7FFD, 1}}, seq(0, 8), chr8k, 0},
        {"NTDEC 2722 power-on", TestImage::ines(40, 4, 1), {}, {8, 9, 10, 11, 0, 1, 14, 15}, chr8k, 0},
        {"NTDEC 2722 $E000", TestImage::ines(40, 4, 1), {{0xE000, 0x0B}}, {8, 9, 10, 11, 6, 7, 14, 15}, chr8k, 0},
        {"Caltron power-on", TestImage::ines(41, 16, 16), {}, seq(0, 8), chr8k, 1},
        {"Caltron outer, then inner",
         TestImage::ines(41, 16, 16),
         {{0x6035, 0}, {0x8000, 0x03}},
         seq(40, 8),
         seq(11 * 8, 8),
         0},
        {"Caltron inner gated off",
         TestImage::ines(41, 16, 16),
         {{0x6013, 0}, {0x8000, 0x03}},
         seq(24, 8),
         seq(64, 8),
         1},
        {"Caltron inner conflict",
         TestImage::ines(41, 16, 16),
         {{0x6004, 0}, {0x8000, 0x03, 0x02}},
         seq(32, 8),
         seq(16, 8),
         1},
        {"GxROM", TestImage::ines(66, 8, 4), {{0x8000, 0x21, 0x00}}, seq(16, 8), seq(8, 8), 0},
        {"Camerica iNES: $8000 leaves mirroring",
         TestImage::ines(71, 8, 0),
         {{0x8000, 0x10}, {0xC000, 5}},
         cat(seq(20, 4), seq(28, 4)),
         chr8k,
         0},
        {"Camerica iNES: $9000", TestImage::ines(71, 8, 0), {{0x9000, 0x10}}, cat(seq(0, 4), seq(28, 4)), chr8k, 3},
        {"Camerica NES 2.0 submapper 0 ignores $9000",
         nes2_with(71, 0, 8, 0, 0, 0x07),
         {{0x9000, 0x10}},
         cat(seq(0, 4), seq(28, 4)),
         chr8k,
         0},
        {"Camerica NES 2.0 submapper 1: $8000",
         nes2_with(71, 1, 8, 0, 0, 0x07),
         {{0x8000, 0x10}},
         cat(seq(0, 4), seq(28, 4)),
         chr8k,
         3},
        {"JF-17 0x85 twice",
         TestImage::ines(72, 8, 8),
         {{0x8000, 0x85}, {0x8000, 0x83}},
         cat(seq(20, 4), seq(28, 4)),
         chr8k,
         0},
        {"JF-17 0x05 then 0x86",
         TestImage::ines(72, 8, 8),
         {{0x8000, 0x05}, {0x8000, 0x86}},
         cat(seq(24, 4), seq(28, 4)),
         chr8k,
         0},
        {"JF-17 CHR on the rising bit 6",
         TestImage::ines(72, 8, 8),
         {{0x8000, 0x43}, {0x8000, 0x45}},
         cat(seq(0, 4), seq(28, 4)),
         seq(24, 8),
         0},
        {"JF-17 conflict", TestImage::ines(72, 8, 8), {{0x8000, 0x85, 0x07}}, cat(seq(0, 4), seq(28, 4)), chr8k, 0},
        {"JF-19 bank at $C000", TestImage::ines(92, 8, 8), {{0x8000, 0x85}}, cat(seq(0, 4), seq(20, 4)), chr8k, 0},
        {"LROG017 power-on", nes2_with(77, 0, 4, 1, 0x08, 0x07), {}, seq(0, 8), {0, 1, 8, 9, 10, 11, 12, 13}, 0},
        {"LROG017 banks",
         nes2_with(77, 0, 4, 1, 0x08, 0x07),
         {{0x8000, 0x21}},
         seq(8, 8),
         {4, 5, 8, 9, 10, 11, 12, 13},
         0},
        {"Irem 74HC161 one-screen",
         TestImage::ines(78, 8, 8),
         {{0x8000, 0x3A}},
         cat(seq(8, 4), seq(28, 4)),
         seq(24, 8),
         3},
        {"Irem 74HC161 submapper 3",
         TestImage::nes2(78, 3, 8, 8),
         {{0x8000, 0x3A}},
         cat(seq(8, 4), seq(28, 4)),
         seq(24, 8),
         1},
        {"NINA-003 at $4100", TestImage::ines(79, 4, 8), {{0x4100, 0x0B}}, seq(8, 8), seq(24, 8), 0},
        {"Sachen 3015 needs A8",
         TestImage::ines(146, 4, 8),
         {{0x4200, 0x0F}, {0x5F00, 0x0A}},
         seq(8, 8),
         seq(16, 8),
         0},
        {"JF-13 at $6000, $7000 ignored",
         TestImage::ines(86, 8, 8),
         {{0x6000, 0x71}, {0x7000, 0x00}},
         seq(24, 8),
         seq(40, 8),
         0},
        {"J87 swaps bits 0 and 1", TestImage::ines(87, 2, 4), {{0x6000, 0x01}}, seq(0, 8), seq(16, 8), 0},
        {"UN1ROM", TestImage::ines(94, 8, 0), {{0x8000, 0x0C}}, cat(seq(12, 4), seq(28, 4)), chr8k, 0},
        {"TAM-S1 power-on", TestImage::ines(97, 8, 8), {}, cat(seq(28, 4), seq(0, 4)), chr8k, 0},
        {"TAM-S1 $8000, $C000 ignored",
         TestImage::ines(97, 8, 8),
         {{0x8000, 0x85}, {0xC000, 0x01}},
         cat(seq(28, 4), seq(20, 4)),
         chr8k,
         1},
        {"JF-10 all eight bits", TestImage::ines(101, 2, 8), {{0x7000, 0x45}}, seq(0, 8), seq(40, 8), 0},
        {"HES", TestImage::ines(113, 8, 16), {{0x4100, 0xC9}}, seq(8, 8), seq(72, 8), 1},
        {"JF-11/14", TestImage::ines(140, 8, 8), {{0x6000, 0x23}}, seq(16, 8), seq(24, 8), 0},
        {"Sachen SA-008-A", TestImage::ines(148, 4, 8), {{0x8000, 0x0D}}, seq(8, 8), seq(40, 8), 0},
        {"Crazy Climber power-on", TestImage::ines(180, 8, 0), {}, cat(seq(0, 4), seq(0, 4)), chr8k, 0},
        {"Crazy Climber $C000 bank",
         TestImage::ines(180, 8, 0),
         {{0x8000, 0x03}},
         cat(seq(0, 4), seq(12, 4)),
         chr8k,
         0},
        {"Active power-on", TestImage::ines(228, 32, 32), {}, seq(0, 8), chr8k, 1},
        {"Active 16 KB mode",
         TestImage::ines(228, 32, 32),
         {{0xA0E5, 1}},
         cat(seq(12, 4), seq(12, 4)),
         seq(21 * 8, 8),
         0},
        {"Active 1.5 MB: chip 2 is open bus",
         TestImage::ines(228, 96, 1),
         {{0x9000, 0}},
         std::vector<int>(8, -1),
         chr8k,
         1},
        {"Active 1.5 MB: chip 3 from bank 64", TestImage::ines(228, 96, 1), {{0x9800, 0}}, seq(256, 8), chr8k, 1},
        {"Quattro power-on", TestImage::ines(232, 16, 1), {}, cat(seq(0, 4), seq(12, 4)), chr8k, 0},
        {"Quattro outer and inner",
         TestImage::ines(232, 16, 1),
         {{0x8000, 0x18}, {0xC000, 0x01}},
         cat(seq(52, 4), seq(60, 4)),
         chr8k,
         0},
        {"Quattro submapper 1",
         TestImage::nes2(232, 1, 16, 1),
         {{0x8000, 0x10}},
         cat(seq(16, 4), seq(28, 4)),
         chr8k,
         0},
        {"MMC2 power-on", TestImage::ines(9, 8, 16), {}, cat({0, 1}, seq(26, 6)), cat(seq(0, 4), seq(0, 4)), 0},
        {"MMC2 registers",
         TestImage::ines(9, 8, 16),
         {{0xA000, 0x13}, {0xB000, 4}, {0xC000, 5}, {0xD000, 6}, {0xE000, 0x27}, {0xF000, 1}},
         cat({6, 7}, seq(26, 6)),
         cat(seq(20, 4), seq(28, 4)),
         0},
        {"MMC4 power-on and PRG",
         TestImage::ines(10, 8, 16),
         {{0xA000, 2}, {0xF000, 0}},
         cat(seq(8, 4), seq(28, 4)),
         cat(seq(0, 4), seq(0, 4)),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Skipping only this row lets the rest of the table run, and keeps a record that does not
        // belong to the row's image from being compared.
        if (!board_load(c.image))
            continue;
        for (const W &w : c.writes)
            board_write(w.addr, w.value, w.rom);
        // Only the state after the last write is compared, so a row with several writes shows
        // their joint result and not the steps between them.
        EXPECT_EQ(board_prg_pages(), c.prg);
        EXPECT_EQ(board_chr_pages(), c.chr);
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring);
        // Every layout a write leaves must pass the saved-record checks.
        static CycCart saved;
        // The copy plays the saved record and cyc_cart the running one. This ties the checker's
        // limits to layouts the boards really reach, such as open-bus pages or RAM and ROM pages
        // mixed in one pattern table.
        saved = cyc_cart;
        EXPECT_EQ(cyc_cart_state_check(&saved), 1);
    }
}

// Pattern fetches as the PPU makes them: the read, then the latch step of
// the next first half-dot with the read strobe off.
namespace
{

// The read records the fetch, the call with 1 leaves it waiting, and the call with 0 applies it.
// The returned byte therefore comes from the bank shown before the switch, while the page list
// read after fetch() already has the new bank.
uint8_t fetch(uint16_t addr)
{
    const uint8_t b = cyc_cart_chr_read(addr);
    cyc_cart_chr_latch_update(1);
    cyc_cart_chr_latch_update(0);
    return b;
}

} // namespace

// Two latches choose between register pairs: chr0 shows R0 or R1 at $0000-$0FFF, and chr1 shows R2
// or R3 at $1000-$1FFF. A fetch at $xFD8 sets the latch of its half to 0 and one at $xFE8 sets it
// to 1. Both boards run the same steps, and their expected results part only at $0FD9.
TEST(DiscreteBoards, Mmc2Mmc4Latches)
{
    for (uint16_t mapper : {9, 10}) {
        SCOPED_TRACE(mapper);
        ASSERT_TRUE(board_load(TestImage::ines(mapper, 8, 16)));
        board_write(0xB000, 2); // R0
        board_write(0xC000, 3); // R1
        board_write(0xD000, 4); // R2
        board_write(0xE000, 5); // R3
        // Both latches are 1 after loading, so R1 = 3 shows 1 KB pages 12-15 and R3 = 5 shows
        // pages 20-23. R0 and R2 hold their values but stay hidden.
        EXPECT_EQ(board_chr_pages(), cat(seq(12, 4), seq(20, 4)));
        // The fetch that switches still reads the old bank.
        EXPECT_EQ(fetch(0x0FD8), cyc_cart.chr_data[3 * 4096 + 0xFD8]);
        EXPECT_EQ(cyc_cart.chr0, 0);
        // The same address now reads from bank 2, the value of R0, because the first fetch moved
        // the latch only after its byte had been read.
        EXPECT_EQ(fetch(0x0FD8), cyc_cart.chr_data[2 * 4096 + 0xFD8]);
        fetch(0x0FE8);
        EXPECT_EQ(cyc_cart.chr0, 1);
        // $0FD9: only MMC4 compares the low half by ranges.
        fetch(0x0FD9);
        // The latch was 1 before this fetch. MMC2 reacts to $0FD8 alone in the low half and keeps
        // the 1, while MMC4 also takes $0FD9 and goes to 0.
        EXPECT_EQ(cyc_cart.chr0, mapper == 9 ? 1 : 0);
        // The high half switches by ranges on both.
        fetch(0x1FD9);
        EXPECT_EQ(cyc_cart.chr1, 0);
        // Slot 4 is the first 1 KB page of the upper half, and R2 = 4 puts page 4 * 4 = 16 there.
        EXPECT_EQ(board_chr_pages()[4], 16);
        fetch(0x1FEF);
        EXPECT_EQ(cyc_cart.chr1, 1);
        // $1FEF was the last address of its range and $1FF0 is one past it, so the latch keeps the
        // 1 it already had.
        fetch(0x1FF0);
        EXPECT_EQ(cyc_cart.chr1, 1);
        // With the strobe still on, the recorded fetch waits.
        cyc_cart_chr_read(0x1FD8);
        cyc_cart_chr_latch_update(1);
        EXPECT_EQ(cyc_cart.chr1, 1);
        // The flag must survive the call with the strobe on; otherwise the next call would have no
        // fetch left to apply.
        EXPECT_EQ(cyc_cart.pattern_pending, 1);
        cyc_cart_chr_latch_update(0);
        EXPECT_EQ(cyc_cart.chr1, 0);
    }
    // Writing R0 while the low latch selects R1 shows nothing until $0FD8.
    ASSERT_TRUE(board_load(TestImage::ines(9, 8, 16)));
    board_write(0xB000, 7);
    // After loading, the latch selects R1, which is still 0, so the low half shows bank 0 although
    // R0 now holds 7. The $0FD8 fetch below turns the latch to R0 and brings up pages 7 * 4 = 28
    // to 31.
    EXPECT_EQ(board_chr_pages(), cat(seq(0, 4), seq(0, 4)));
    fetch(0x0FD8);
    EXPECT_EQ(board_chr_pages(), cat(seq(28, 4), seq(0, 4)));
}

// Takes the counter through its whole life: enabled by $A000, raising the IRQ at 4096, holding
// there, then stopped and cleared by $8000. The expected values depend on the order of the calls,
// as each step starts from the count the last one left.
TEST(DiscreteBoards, NtdecCounterAndLowReads)
{
    ASSERT_TRUE(board_load(TestImage::ines(40, 4, 1)));
    // $6000-$7FFF read 8 KB bank 6.
    EXPECT_EQ(board_read(0x6000), 12);
    // The test image stores each 4 KB page's number in the page's first byte. 8 KB bank 6 is pages
    // 12 and 13, so reads at $6000 and $7000 return the page numbers themselves, and $7001 returns
    // ordinary data of page 13.
    EXPECT_EQ(board_read(0x7000), 13);
    EXPECT_EQ(board_read(0x7001), cyc_cart.prg_data[13 * 4096 + 1]);
    cyc_hw.cycles = 1000;
    board_write(0xA000, 0);
    // The record keeps the number of the cycle that closes the write, 1000 + 1, which is how that
    // one cycle can be left out of the count.
    EXPECT_EQ(cyc_cart.write_cycle, 1001u);
    // The cycle closing the write is skipped; the 4096th clock raises the IRQ.
    board_cycle(4096);
    // Of the 4096 cycles run, the first closes the write and does not count. That leaves 4095, one
    // short of the IRQ, and the single cycle below completes it.
    EXPECT_EQ(cyc_cart.irq_out, 0);
    EXPECT_EQ(cyc_cart.irq_counter16, 4095);
    board_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 1);
    // The counter stays at 4096; a second enable does not restart it.
    board_write(0xA000, 0);
    board_cycle(10);
    EXPECT_EQ(cyc_cart.irq_counter16, 4096);
    EXPECT_EQ(cyc_cart.irq_out, 1);
    board_write(0x8000, 0);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    EXPECT_EQ(cyc_cart.irq_counter16, 0);
    // $8000 must switch the counter off and not merely clear it: with counting still on, ten more
    // cycles would move it away from 0.
    board_cycle(10);
    EXPECT_EQ(cyc_cart.irq_counter16, 0);
    // No register below $8000 and no work RAM: writes there do nothing.
    board_write(0x6000, 0x55);
    EXPECT_EQ(board_read(0x6000), 12);
}

// The database names the board of two images: a CNROM with protection
// variant 6, and a UxROM without bus conflicts whose header says nothing.
TEST(DiscreteBoards, DatabaseRowsAndCnromProtection)
{
    // The image has made-up contents, so forge_crc rewrites its last four bytes, here the end of
    // CHR, until the CRC-32 of everything after the 16-byte header equals the one in the database
    // row.
    std::vector<uint8_t> img = TestImage::ines(185, 2, 1).bytes();
    forge_crc(img, 0x5C2E138Eu);
    // Checks the forged bytes with the program's own CRC first, so an error in the helper shows
    // here and not as a database row that seems to be missing.
    ASSERT_EQ(cyc_ines_crc32(0, img.data() + 16, img.size() - 16), 0x5C2E138Eu);
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.mapper, 185);
    // An iNES 1.0 header has no submapper field, so the 6 can only come from the database.
    EXPECT_EQ(cyc_cart.header.submapper, 6);
    // Protected until the latch's low bits are 2.
    EXPECT_EQ(cyc_cart_chr_read(0x0456), 0x57);
    // The conflict makes this 0x03 & 0x02 = 0x02, the value that opens the CHR ROM; without the
    // AND the low bits would be 3.
    board_write(0x8000, 0x03, 0x02);
    EXPECT_EQ(cyc_cart.latch, 0x02);
    EXPECT_EQ(cyc_cart_chr_read(0x0456), cyc_cart.chr_data[0x456]);
    EXPECT_EQ(board_prg_pages(), seq(0, 8));

    // This image has no CHR, so the four forged bytes are the last ones of PRG. They lie at the
    // end of the last page and leave the page number in its first byte alone.
    img = TestImage::ines(2, 16, 0).bytes();
    forge_crc(img, 0x02B0B405u);
    ASSERT_EQ(cyc_cart_load_ines(img.data(), img.size()), 1);
    EXPECT_EQ(cyc_cart.mapper, 2);
    EXPECT_EQ(cyc_cart.header.submapper, 1);
    // Header bit 0 is clear, which for a plain UxROM image gives 0 in the layout table; the 1 is
    // the database's.
    EXPECT_EQ(cyc_cart.mirroring, 1);
    // Submapper 1 has no bus conflicts, so the bank is 7 and not 7 & 5 = 5: pages 28-31 at $8000.
    // The last of the 16 banks, bank 15, keeps pages 60-63 at $C000.
    board_write(0x8000, 0x07, 0x05);
    EXPECT_EQ(board_prg_pages(), cat(seq(28, 4), seq(60, 4)));

    // Submapper 0: real data from the third PPU data read on.
    ASSERT_TRUE(board_load(TestImage::ines(185, 2, 1)));
    for (int i = 0; i < 3; i++) {
        // A protected read gives the low address byte with bit 0 set: 0x10 gives 0x11, as 0x0456
        // gave 0x57 above. It is tried with zero, one and two data reads counted, and the third
        // count lets the read after the loop through.
        EXPECT_EQ(cyc_cart_chr_read(0x0010), 0x11) << i;
        cyc_cart_count_ppudata_read();
    }
    EXPECT_EQ(cyc_cart_chr_read(0x0010), cyc_cart.chr_data[0x10]);
}

TEST(DiscreteBoards, SavedRecordChecks)
{
    // Each row brings its own image because the limits belong to the board. Latch 2, CHR register
    // 0x20, counter 4097 and inner bank 4 are each the first value past a range. A page's writable
    // flag must match what the slot shows: slot 4 of LROG017 is CHR RAM, while slot 0 of CNROM is
    // ROM.
    const DamagedRecord cases[] = {
        {"MMC2 latch", TestImage::ines(9, 8, 16), [](CycCart &c) { c.chr0 = 2; }},
        {"MMC2 CHR register", TestImage::ines(9, 8, 16), [](CycCart &c) { c.reg[3] = 0x20; }},
        {"MMC4 pending flag", TestImage::ines(10, 8, 16), [](CycCart &c) { c.pattern_pending = 3; }},
        {"MMC4 pattern address", TestImage::ines(10, 8, 16), [](CycCart &c) { c.pattern_addr = 0x2000; }},
        {"NTDEC counter past 4096", TestImage::ines(40, 4, 1), [](CycCart &c) { c.irq_counter16 = 4097; }},
        {"NTDEC IRQ flag", TestImage::ines(40, 4, 1), [](CycCart &c) { c.irq_enable = 2; }},
        {"Caltron inner bank", TestImage::ines(41, 16, 16), [](CycCart &c) { c.latch = 4; }},
        {"Quattro outer bank", TestImage::ines(232, 16, 1), [](CycCart &c) { c.ctrl = 0x10; }},
        {"LROG017 RAM page read-only", nes2_with(77, 0, 4, 1, 0x08, 0x07), [](CycCart &c) { c.chr_page_ram[4] = 0; }},
        {"CNROM CHR ROM writable", TestImage::ines(3, 2, 4), [](CycCart &c) { c.chr_page_ram[0] = 1; }},
    };
    expect_damaged_records_refused(cases);
}

// The --state-out cart lines of mapper 9 with both latches moved and a
// fetch pending.
TEST(DiscreteBoards, Mmc2StateDump)
{
    ASSERT_TRUE(board_load(TestImage::ines(9, 8, 16)));
    // Every hash here is taken with the same argument, so a difference can only come from the
    // cartridge state.
    const uint64_t h0 = cyc_cart_state_hash(0);
    board_write(0xA000, 5);
    board_write(0xB000, 1);
    board_write(0xC000, 2);
    board_write(0xD000, 3);
    board_write(0xE000, 4);
    board_write(0xF000, 1);
    fetch(0x0FD8);
    fetch(0x1FD8);
    // The bare read leaves a $1FE8 fetch recorded but not applied: chr1 is still 0 from the $1FD8
    // fetch, with a switch to 1 waiting.
    cyc_cart_chr_read(0x1FE8);
    EXPECT_NE(cyc_cart_state_hash(0), h0);
    // The pending fetch is part of the hash.
    const uint64_t h1 = cyc_cart_state_hash(0);
    // Applying the fetch ends the wait and moves chr1 to 1, so the hash must leave h1.
    cyc_cart_chr_latch_update(0);
    EXPECT_NE(cyc_cart_state_hash(0), h1);
    // The pending fetch was used up just above, so it is made again for the dump to show one; chr1
    // is already 1 by now.
    cyc_cart_chr_read(0x1FE8);
    board_expect_golden("mmc2_state_cart.txt", board_dump_text());
}
