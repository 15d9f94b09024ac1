// The MMC3 family, the Namco 108 class and RAMBO-1: bank layouts, the
// work-RAM switch, the A12 counters with hw.cycles stepped by hand, the
// RAMBO-1 cycle counter and the board-chosen nametable pages.
#include "bus.h"
#include "cart_image.h"
#include "cyc_cart.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// ASSERT_EQ in a helper returns from the helper alone. After a failed load the calling test keeps
// running, so its later failures may just be fallout from the one reported here.
void load(const TestImage &t)
{
    std::vector<uint8_t> img = t.bytes();
    char err[256] = "";
    ASSERT_EQ(cyc_cart_load_ines_ex(img.data(), img.size(), err, sizeof err), 1) << err;
}

// An 8 KB bank b shows up as the 4 KB pages 2b and 2b + 1, so bank 5 reads as 10, 11 in the tables
// below.
std::vector<int> prg_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++)
        v.push_back(cyc_cart.prg_off[n] >> 12);
    return v;
}

// Offsets are counted in 1 KB pages, so a 2 KB bank appears as an even page and the odd one after
// it.
std::vector<int> chr_pages()
{
    std::vector<int> v;
    for (int n = 0; n < 8; n++)
        v.push_back(cyc_cart.chr_off[n] >> 10);
    return v;
}

// Leaves cyc_hw.cycles alone, so a run of these writes lands on one CPU cycle. The boards here
// take them all, unlike the MMC1 serial port, which drops a write on the cycle after another.
void w(uint16_t addr, uint8_t value)
{
    cyc_cart_write(addr, value);
}

// One A12 pulse: low at cycle `fall`, high again at cycle `rise`.
void a12_pulse(uint64_t fall, uint64_t rise)
{
    // The cycle goes in as an argument and cyc_hw.cycles is not touched. The distance from `fall`
    // to `rise` is what the counter's filter judges.
    cyc_cart_ppu_bus_watch(0x0000, fall);
    cyc_cart_ppu_bus_watch(0x1000, rise);
}

// One CPU cycle of the board as the bus runs it: cycles first, then the clock.
void cpu_cycle()
{
    cyc_hw.cycles++;
    cyc_cart_clock_cycle();
}

TestImage tqrom()
{
    TestImage t = TestImage::nes2(119, 0, 8, 8);
    // The low nibble is the NES 2.0 shift count for volatile CHR RAM: 64 << 7 = 8192 bytes.
    t.header[11] = 0x07; // 8 KB CHR RAM beside 64 KB CHR ROM
    return t;
}

} // namespace

// Each case loads a board, writes registers and checks the layout it leaves.
TEST(Mmc3Family, BankLayouts)
{
    // `prg` lists the 4 KB pages from $8000 up and `chr` the 1 KB pages from $0000 up. `mirroring`
    // is 0 for horizontal, 1 for vertical, 2 and 3 for one-screen low and high. `what` labels a
    // failure.
    struct Case {
        const char *what;
        TestImage image;
        std::function<void()> writes;
        std::vector<int> prg, chr;
        int mirroring;
    } cases[] = {
        // 128 KB PRG: R6 = 0 at $8000, R7 = 1 at $A000, the last two 8 KB banks fixed.
        {"MMC3 power-on", TestImage::ines(4, 8, 16), [] {}, {0, 1, 2, 3, 28, 29, 30, 31}, {0, 1, 0, 1, 0, 0, 0, 0}, 1},
        {"MMC3 R6 = 5, then the bit-6 swap",
         TestImage::ines(4, 8, 16),
         [] {
             // Bank 5 is pages 10 and 11. Bit 6 moves it to $C000 and brings the second-last bank,
             // 14 (pages 28 and 29), to $8000. The last write changes the select byte without a
             // data write, so R6 keeps its 5.
             w(0x8000, 6);
             w(0x8001, 5);
             w(0x8000, 0x46);
         },
         {28, 29, 2, 3, 10, 11, 30, 31},
         {0, 1, 0, 1, 0, 0, 0, 0},
         1},
        {"MMC3 CHR, then the bit-7 inversion",
         TestImage::ines(4, 8, 16),
         [] {
             // R0 and R1 are 2 KB banks and lose their low bit, so 0x11 gives pages 0x10 and 0x11.
             // Bit 7 then puts the four 1 KB banks at $0000 and the two 2 KB banks at $1000.
             const uint8_t regs[6] = {0x11, 0x20, 0x30, 0x31, 0x32, 0x33};
             for (uint8_t i = 0; i < 6; i++) {
                 w(0x8000, i);
                 w(0x8001, regs[i]);
             }
             w(0x8000, 0x80);
             w(0xA000, 1);
         },
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0x30, 0x31, 0x32, 0x33, 0x10, 0x11, 0x20, 0x21},
         0},
        {"MMC3 banks wrap by size",
         TestImage::ines(4, 2, 1),
         [] {
             // 32 KB of PRG is four 8 KB banks, so 0x13 wraps to bank 3, pages 6 and 7. 8 KB of
             // CHR is eight pages, so 0xFF wraps to page 7.
             w(0x8000, 6);
             w(0x8001, 0x13);
             w(0x8000, 2);
             w(0x8001, 0xFF);
         },
         {6, 7, 2, 3, 4, 5, 6, 7},
         {0, 1, 0, 1, 7, 0, 0, 0},
         1},
        {"TxSROM $A000 leaves mirroring to the CHR banks",
         TestImage::ines(118, 8, 16),
         [] { w(0xA000, 1); },
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 0, 0, 0, 0},
         1},
        {"Namco 108 (206): no inversion, 6-bit CHR, 4-bit PRG",
         TestImage::ines(206, 8, 16, 1),
         [] {
             // Bits 7 and 6 of 0xC6 would invert CHR and swap PRG on an MMC3; here just the index
             // 6 counts. 0xF5 keeps its low four bits, bank 5, and 0xFF its low six, page 0x3F.
             w(0x8000, 0xC6);
             w(0x8001, 0xF5);
             w(0x8000, 0x02);
             w(0x8001, 0xFF);
         },
         {10, 11, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 0x3F, 0, 0, 0},
         1},
        {"Namco 108 (206): $A000 and up do nothing",
         TestImage::ines(206, 8, 16),
         [] {
             // If this range mirrored $8000/$8001, the pair would put bank 5 at $8000. If it acted
             // as on the MMC3, the even value would set mirroring to 1. The expected layout rules
             // out both.
             w(0xA000, 0x06);
             w(0xA001, 0x05);
         },
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"DxROM submapper 1: the first 32 KB fixed",
         TestImage::nes2(206, 1, 8, 16),
         [] {
             // The same pair that moves $8000 to pages 10 and 11 on submapper 0 must change
             // nothing here.
             w(0x8000, 6);
             w(0x8001, 5);
         },
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"Namco 118 (88): the $1000 half reads the upper 64 KB",
         TestImage::ines(88, 8, 16),
         [] {
             // R0 = 5 loses its low bit and gives pages 4 and 5 in the lower 64 KB. R2 = 7 gains
             // 64 and becomes page 71, and the untouched R3-R5 show as page 64 for the same
             // reason.
             w(0x8000, 0);
             w(0x8001, 0x05);
             w(0x8000, 2);
             w(0x8001, 0x07);
         },
         {0, 1, 2, 3, 28, 29, 30, 31},
         {4, 5, 0, 1, 71, 64, 64, 64},
         0},
        {"154 power-on: one-screen low",
         TestImage::ines(154, 8, 16),
         [] {},
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 64, 64, 64, 64},
         2},
        {"154: $C000 = 0x40 selects one-screen high, banks unchanged",
         TestImage::ines(154, 8, 16),
         [] { w(0xC000, 0x40); },
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 64, 64, 64, 64},
         3},
        {"154: a bank write sets the page from D6 too",
         TestImage::ines(154, 8, 16),
         [] {
             // Both values carry D6, so the board ends on one-screen high. The low bits of 0x43
             // still select bank 3, pages 6 and 7.
             w(0x8000, 0x46);
             w(0x8001, 0x43);
         },
         {6, 7, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 64, 64, 64, 64},
         3},
        {"Namco 109 (76) power-on",
         TestImage::ines(76, 8, 16),
         [] {},
         {0, 1, 2, 3, 28, 29, 30, 31},
         {0, 1, 0, 1, 0, 1, 0, 1},
         0},
        {"Namco 109 (76): 8 KB PRG, 2 KB CHR",
         TestImage::ines(76, 8, 16),
         [] {
             // 0x13 keeps its low four bits, bank 3, pages 6 and 7. R3 is a 2 KB bank number here,
             // so 5 means the 1 KB pages 10 and 11 at $0800.
             w(0x8000, 6);
             w(0x8001, 0x13);
             w(0x8000, 7);
             w(0x8001, 0x02);
             w(0x8000, 3);
             w(0x8001, 0x05);
         },
         {6, 7, 4, 5, 28, 29, 30, 31},
         {0, 1, 10, 11, 0, 1, 0, 1},
         0},
        {"RAMBO-1 power-on",
         TestImage::ines(64, 8, 16),
         [] {},
         {0, 1, 0, 1, 0, 1, 30, 31},
         {0, 1, 0, 1, 0, 0, 0, 0},
         1},
        {"RAMBO-1: R15 and the bit-6 swap",
         TestImage::ines(64, 8, 16),
         [] {
             const uint8_t regs[3][2] = {{6, 3}, {7, 4}, {15, 5}};
             for (auto &r : regs) {
                 w(0x8000, r[0]);
                 w(0x8001, r[1]);
             }
             w(0x8000, 0x40);
             w(0xA000, 1);
         },
         {10, 11, 8, 9, 6, 7, 30, 31},
         {0, 1, 0, 1, 0, 0, 0, 0},
         0},
        {"RAMBO-1 1 KB mode: R8 and R9 pick the second and fourth pages",
         TestImage::ines(64, 8, 16),
         [] {
             // Bit 5 of the select byte turns the 1 KB mode on. It is repeated in each select
             // because the latest one decides the mode. The page order from $0000 is R0, R8, R1,
             // R9.
             const uint8_t regs[4][2] = {{0x20, 0x10}, {0x21, 0x20}, {0x28, 0x33}, {0x29, 0x44}};
             for (auto &r : regs) {
                 w(0x8000, r[0]);
                 w(0x8001, r[1]);
             }
         },
         {0, 1, 0, 1, 0, 1, 30, 31},
         {0x10, 0x33, 0x20, 0x44, 0, 0, 0, 0},
         1},
    };
    for (const Case &c : cases) {
        // Loading first puts the global cyc_cart back to its power-on state. The cases with an
        // empty `writes` depend on that, since registers set by the case before would otherwise
        // show through.
        load(c.image);
        c.writes();
        EXPECT_EQ(prg_pages(), c.prg) << c.what;
        EXPECT_EQ(chr_pages(), c.chr) << c.what;
        EXPECT_EQ(cyc_cart.mirroring, c.mirroring) << c.what;
        // A layout reached by ordinary register writes must also pass the saved-record check, so a
        // check that is too strict fails here.
        EXPECT_EQ(cyc_cart_state_check(&cyc_cart), 1) << c.what;
    }
}

TEST(Mmc3Family, TqromChrRamAndRom)
{
    load(tqrom());
    // ROM and RAM share one offset space, with the RAM placed right after the 64 KB of ROM. An
    // offset of 65536 or more therefore means RAM.
    ASSERT_EQ(cyc_cart.chr_ram_offset, 65536u);
    w(0x8000, 2);
    // Bit 6 selects the RAM and the rest is the page: 0x41 is RAM page 1, at 65536 + 1024. The
    // later 0x01 names the same page number in ROM, at 1024, and its page must not be marked as
    // RAM.
    w(0x8001, 0x41);
    EXPECT_EQ(cyc_cart.chr_off[4], (int32_t)(65536 + 1024));
    EXPECT_EQ(cyc_cart.chr_page_ram[4], 1);
    w(0x8000, 3);
    w(0x8001, 0x01);
    EXPECT_EQ(cyc_cart.chr_off[5], 1024);
    EXPECT_EQ(cyc_cart.chr_page_ram[5], 0);
    // The 2 KB banks test bit 6 after the pair's low bit is set or cleared.
    w(0x8000, 0);
    // The pair becomes 0x46 and 0x47. Both still have bit 6 set, so they are RAM pages 6 and 7.
    w(0x8001, 0x47);
    EXPECT_EQ(cyc_cart.chr_off[0], (int32_t)(65536 + 6 * 1024));
    EXPECT_EQ(cyc_cart.chr_off[1], (int32_t)(65536 + 7 * 1024));
    EXPECT_EQ(cyc_cart.chr_page_ram[0], 1);
    EXPECT_EQ(cyc_cart_state_check(&cyc_cart), 1);
}

TEST(Mmc3Family, WorkRamProtect)
{
    load(TestImage::ines(4, 8, 16));
    uint8_t v = 0;
    // No $A001 write comes before this, so the board has to start with its RAM both readable and
    // writable.
    w(0x6010, 0x11);
    ASSERT_EQ(cyc_cart_read(0x6010, &v), 1);
    EXPECT_EQ(v, 0x11);

    w(0xA001, 0xC0); // reads kept, writes dropped
    w(0x6010, 0x22);
    ASSERT_EQ(cyc_cart_read(0x6010, &v), 1);
    EXPECT_EQ(v, 0x11);

    w(0xA001, 0x00); // both off: open bus
    // Overwrites the 0x11 left by the previous read, so the final check can pass only if the last
    // read delivers the byte again.
    v = 0x5A;
    EXPECT_EQ(cyc_cart_read(0x6010, &v), 0);
    // Nothing can be read back while the RAM is off. Whether this write was dropped shows once
    // 0x80 switches the RAM on again and 0x11 is still there.
    w(0x6010, 0x33);
    w(0xA001, 0x80);
    ASSERT_EQ(cyc_cart_read(0x6010, &v), 1);
    EXPECT_EQ(v, 0x11);
}

// The MMC3 scanline counter, fed A12 pulses at chosen CPU cycles.
TEST(Mmc3Family, A12Counter)
{
    load(TestImage::ines(4, 8, 16));
    // $C000 sets the latch, $C001 asks for a reload on the next clock and $E001 enables the IRQ.
    // The counter itself does not take the 2 until A12 rises.
    w(0xC000, 2);
    w(0xC001, 0);
    w(0xE001, 0);
    a12_pulse(40, 50); // the first clock loads the latch
    EXPECT_EQ(cyc_cart.irq_counter, 2);
    EXPECT_EQ(cyc_cart.irq_reload, 0);
    // A rise two cycles after the fall is filtered; the level is still kept.
    a12_pulse(100, 102);
    EXPECT_EQ(cyc_cart.a12, 1);
    EXPECT_EQ(cyc_cart.irq_counter, 2);
    // Together with the pulse before it this fixes the filter's limit: 102 - 100 = 2 cycles low is
    // too short, 113 - 110 = 3 is enough.
    a12_pulse(110, 113); // three cycles low: clocked
    EXPECT_EQ(cyc_cart.irq_counter, 1);
    // A rise without a fall in between does nothing.
    cyc_cart_ppu_bus_watch(0x1FF0, 200);
    EXPECT_EQ(cyc_cart.irq_counter, 1);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    // The step from 1 to 0 raises the IRQ. The clocks so far ran 2, 1, 0, so a latch of 2 fires on
    // the third counted rise.
    a12_pulse(500, 600);
    EXPECT_EQ(cyc_cart.irq_counter, 0);
    EXPECT_EQ(cyc_cart.irq_out, 1);
    EXPECT_EQ(cyc_cart_irq_line(), 1);
    // Acknowledge, then the counter reloads from the latch.
    w(0xE000, 0);
    EXPECT_EQ(cyc_cart.irq_out, 0);
    // The counter stands at 0, so this clock reloads it without a new $C001 write. $E000 also
    // disabled the IRQ, but the reload runs regardless.
    a12_pulse(700, 800);
    EXPECT_EQ(cyc_cart.irq_counter, 2);
    EXPECT_EQ(cyc_cart.irq_out, 0);

    // Latch 0 with IRQs on raises the IRQ on every clock; a $C001 write
    // followed by a clock raises it at once.
    w(0xC000, 0);
    w(0xC001, 0);
    w(0xE001, 0);
    a12_pulse(900, 1000);
    EXPECT_EQ(cyc_cart.irq_counter, 0);
    EXPECT_EQ(cyc_cart.irq_out, 1);
    // $E000 drops the output and $E001 enables it again before each pulse, so a 1 afterwards comes
    // from that pulse and is not left over from the last.
    for (uint64_t t = 1100; t < 1500; t += 100) {
        w(0xE000, 0);
        w(0xE001, 0);
        a12_pulse(t, t + 50);
        EXPECT_EQ(cyc_cart.irq_out, 1) << t;
    }
    // Disabled: the counter runs on, the output stays low.
    w(0xE000, 0);
    // The first pulse reloads 1 and the second counts it to 0, which would raise the IRQ if it
    // were enabled.
    w(0xC000, 1);
    a12_pulse(2000, 2010);
    a12_pulse(2100, 2110);
    EXPECT_EQ(cyc_cart.irq_counter, 0);
    EXPECT_EQ(cyc_cart.irq_out, 0);
}

TEST(Mmc3Family, Rambo1Counter)
{
    // A nonzero latch loads a larger count (4 gives 5 here, 2 gives 3 further down), while 0 stays
    // 0. The IRQ then trails the clock by two CPU cycles in A12 mode and by one in cycle mode.
    struct Case {
        const char *what;
        uint8_t latch;
        bool cycle_mode;
        uint8_t loaded;       // the counter after the reload clock
        int irq_after_cycles; // CPU cycles from the clock to the IRQ, -1 none
    } cases[] = {
        {"A12 mode, latch 4 loads 5", 4, false, 5, -1},
        {"A12 mode, latch 0: the IRQ two cycles after the clock", 0, false, 0, 2},
        {"cycle mode, latch 4 loads 5", 4, true, 5, -1},
        {"cycle mode, latch 0: the IRQ one cycle after the clock", 0, true, 0, 1},
    };
    for (const Case &c : cases) {
        load(TestImage::ines(64, 8, 16));
        cyc_hw.cycles = 1000;
        w(0xC000, c.latch);
        // Bit 0 picks the clock source, and the same write requests the reload. That is why
        // irq_reload can serve below as the sign that no clock has happened yet.
        w(0xC001, c.cycle_mode ? 1 : 0);
        w(0xE001, 0);
        EXPECT_EQ(cyc_cart.rambo_cycle_mode, c.cycle_mode ? 1 : 0) << c.what;
        if (c.cycle_mode) {
            // The prescaler clocks on every fourth cycle; A12 rises are ignored.
            a12_pulse(900, 950);
            EXPECT_EQ(cyc_cart.irq_reload, 1) << c.what;
            for (int i = 0; i < 3; i++)
                cpu_cycle();
            EXPECT_EQ(cyc_cart.irq_reload, 1) << c.what;
            cpu_cycle();
        } else {
            // The pulse runs from cycle 990 to 1000 and ends on the current cycle, so the calls to
            // cpu_cycle() below count straight from the clock.
            a12_pulse(cyc_hw.cycles - 10, cyc_hw.cycles);
        }
        EXPECT_EQ(cyc_cart.irq_reload, 0) << c.what;
        EXPECT_EQ(cyc_cart.irq_counter, c.loaded) << c.what;
        int seen = -1;
        // Four cycles are enough to see either delay. In cycle mode the fourth also brings the
        // next prescaler clock, which only counts 5 down to 4 and so raises nothing.
        for (int i = 1; i <= 4 && seen < 0; i++) {
            cpu_cycle();
            if (cyc_cart.irq_out)
                seen = i;
        }
        EXPECT_EQ(seen, c.irq_after_cycles) << c.what;
        EXPECT_EQ(cyc_cart_state_check(&cyc_cart), 1) << c.what;
    }

    // Counting down from the reload, and $E000 cancelling a pending delay.
    load(TestImage::ines(64, 8, 16));
    cyc_hw.cycles = 5000;
    w(0xC000, 2);
    w(0xC001, 0);
    w(0xE001, 0);
    a12_pulse(4000, 4010);
    EXPECT_EQ(cyc_cart.irq_counter, 3);
    // Three more clocks take 3 to 0. The IRQ is then pending with two cycles to go, not yet on the
    // output.
    a12_pulse(4100, 4110);
    a12_pulse(4200, 4210);
    a12_pulse(4300, 4310);
    EXPECT_EQ(cyc_cart.irq_counter, 0);
    EXPECT_EQ(cyc_cart.rambo_irq_delay, 2);
    w(0xE000, 0);
    // These two cycles would have run the delay out. The output staying low shows that $E000
    // cancelled the pending IRQ as well as disabling new ones.
    cpu_cycle();
    cpu_cycle();
    EXPECT_EQ(cyc_cart.irq_out, 0);
    // With the counter at 0, a counted rise would reload it to 3, so a 0 here means the two-cycle
    // gap was filtered.
    a12_pulse(4400, 4402); // filtered like the MMC3's
    EXPECT_EQ(cyc_cart.irq_counter, 0);
}

TEST(Mmc3Family, NametablePages)
{
    struct Case {
        const char *what;
        TestImage image;
        std::function<void()> writes;
        std::vector<int> pages; // page of $2000, $2400, $2800, $2C00
    } cases[] = {
        {"95: CHR bank bit 5 of R0 and R1",
         TestImage::ines(95, 8, 8),
         [] {
             // R0 covers $2000 and $2400, R1 covers $2800 and $2C00. Bit 5 is set in 0x20 and
             // clear in 0x1E, which gives 1, 1, 0, 0.
             w(0x8000, 0);
             w(0x8001, 0x20);
             w(0x8000, 1);
             w(0x8001, 0x1E);
         },
         {1, 1, 0, 0}},
        {"118: bit 7 of the 2 KB banks",
         TestImage::ines(118, 8, 16),
         [] {
             w(0x8000, 0);
             w(0x8001, 0x80);
             w(0x8000, 1);
             w(0x8001, 0x00);
         },
         {1, 1, 0, 0}},
        {"118 inverted: bit 7 of R2-R5",
         TestImage::ines(118, 8, 16),
         [] {
             // With CHR inverted the 1 KB banks R2-R5 sit at $0000-$0FFF, so each steers a single
             // nametable. Bit 7 stays set in every select to keep the inversion on.
             const uint8_t regs[4] = {0x00, 0x80, 0x80, 0x00};
             for (uint8_t i = 0; i < 4; i++) {
                 w(0x8000, (uint8_t)(0x80 | (2 + i)));
                 w(0x8001, regs[i]);
             }
         },
         {0, 1, 1, 0}},
        {"158: CHR A17 of the first four pattern pages",
         TestImage::ines(158, 8, 16),
         [] {
             // The pairs are R0, R8, R1 and R9 in 1 KB mode, in the order of the pattern pages
             // they fill. Bit 7 of each value is the page, so 0x80, 0x00, 0x01, 0x81 give 1, 0, 0,
             // 1.
             const uint8_t regs[4][2] = {{0x20, 0x80}, {0x28, 0x00}, {0x21, 0x01}, {0x29, 0x81}};
             for (auto &r : regs) {
                 w(0x8000, r[0]);
                 w(0x8001, r[1]);
             }
         },
         {1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        load(c.image);
        c.writes();
        std::vector<int> got;
        // Takes one address inside each of the four nametables. The division drops the 0x123 and
        // leaves the number of the 1 KB page behind it.
        for (uint16_t a = 0x2000; a < 0x3000; a += 0x400)
            got.push_back(cyc_cart_nametable_map((uint16_t)(a + 0x123)) / 0x400);
        EXPECT_EQ(got, c.pages) << c.what;
    }
}

TEST(Mmc3Family, SavedRecordChecks)
{
    // `damage` spoils one aspect of a good record. Several values are the first one out of range:
    // 4 for a prescaler that counts four steps, 3 for a delay of at most 2, 0x10 for a four-bit
    // PRG register.
    struct Case {
        const char *what;
        TestImage image;
        std::function<void(CycCart &)> damage;
    } cases[] = {
        {"MMC3 A12 level", TestImage::ines(4, 8, 16), [](CycCart &c) { c.a12 = 2; }},
        {"MMC3 IRQ flag", TestImage::ines(4, 8, 16), [](CycCart &c) { c.irq_out = 7; }},
        {"MMC3 page writable on CHR ROM", TestImage::ines(4, 8, 16), [](CycCart &c) { c.chr_page_ram[3] = 1; }},
        {"TQROM RAM page marked read-only", tqrom(),
         [](CycCart &c) {
             // The opposite mismatch to the MMC3 case above: the offset points into RAM while the
             // flag says ROM. The check has to compare the two fields with each other.
             c.chr_off[2] = (int32_t)c.chr_ram_offset;
             c.chr_page_ram[2] = 0;
         }},
        {"Namco 108 bank index", TestImage::ines(206, 8, 16), [](CycCart &c) { c.bank_select = 8; }},
        {"Namco 108 PRG register", TestImage::ines(206, 8, 16), [](CycCart &c) { c.reg[6] = 0x10; }},
        {"Namco 109 CHR register", TestImage::ines(76, 8, 16), [](CycCart &c) { c.reg[2] = 0x40; }},
        {"RAMBO-1 prescaler", TestImage::ines(64, 8, 16), [](CycCart &c) { c.rambo_prescaler = 4; }},
        {"RAMBO-1 delay", TestImage::ines(64, 8, 16), [](CycCart &c) { c.rambo_irq_delay = 3; }},
        {"RAMBO-1 mode", TestImage::ines(158, 8, 16), [](CycCart &c) { c.rambo_cycle_mode = 2; }},
        {"RAMBO-1 CHR A17", TestImage::ines(158, 8, 16), [](CycCart &c) { c.chr_a17[5] = 0x80; }},
    };
    for (const Case &c : cases) {
        load(c.image);
        static CycCart saved;
        saved = cyc_cart;
        // The untouched copy must pass first, otherwise the rejection below could have a cause
        // other than the damage.
        EXPECT_EQ(cyc_cart_state_check(&saved), 1) << c.what;
        c.damage(saved);
        EXPECT_EQ(cyc_cart_state_check(&saved), 0) << c.what;
    }
}

namespace
{

std::string dump_text()
{
    char buf[8192] = {};
    // The stream gets one byte less than the zeroed buffer, so the text stays terminated even if
    // the dump fills it.
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    if (!f)
        return "";
    cyc_cart_dump_text(f);
    // Closing flushes the stream into buf, so it has to come before buf is turned into a string.
    fclose(f);
    return buf;
}

std::string golden_path(const char *name)
{
    return std::string(CYC_CART_GOLDEN_DIR) + "/" + name;
}

// Compares with the golden file; CYC_UPDATE_GOLDEN rewrites it.
void expect_golden(const char *name, const std::string &text)
{
    const std::string path = golden_path(name);
    // The variable just has to exist; its value is not looked at. The file is read back and
    // compared after the rewrite, so an update run normally passes.
    if (getenv("CYC_UPDATE_GOLDEN")) {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string want;
    // A golden file that cannot be opened leaves `want` empty, so a non-empty dump fails the
    // comparison and the path is printed.
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            want.append(buf, n);
        fclose(f);
    }
    EXPECT_EQ(text, want) << path;
}

} // namespace

// The --state-out cart lines and the hash of mappers 4 and 64 with every
// register away from its power-on value and a counter mid-count.
TEST(Mmc3Family, StateDumpAndHash)
{
    load(TestImage::ines(4, 8, 16));
    const uint64_t h0 = cyc_cart_state_hash(0);
    const uint8_t regs[8] = {0x12, 0x34, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    for (uint8_t i = 0; i < 8; i++) {
        w(0x8000, i);
        w(0x8001, regs[i]);
    }
    // 0xC6 sets both layout bits, the CHR inversion and the PRG swap, so the dump covers the
    // rearranged offsets too.
    w(0x8000, 0xC6);
    w(0xA000, 1);
    w(0xA001, 0xC0);
    w(0xC000, 0x21);
    w(0xC001, 0);
    w(0xE001, 0);
    // The first pulse loads 0x21 and the second counts it to 0x20, leaving the counter partway.
    // The address 0x0800 after them has A12 clear, so the dump is taken with the level low.
    a12_pulse(10, 20);
    a12_pulse(30, 40);
    cyc_cart_ppu_bus_watch(0x0800, 50);
    EXPECT_NE(cyc_cart_state_hash(0), h0);
    expect_golden("mmc3_state_cart.txt", dump_text());

    load(TestImage::ines(64, 8, 16));
    const uint64_t r0 = cyc_cart_state_hash(0);
    for (uint8_t i = 0; i < 16; i++) {
        w(0x8000, i);
        w(0x8001, (uint8_t)(0x81 + 3 * i));
    }
    // 0xE0 sets bits 7, 6 and 5 at once: CHR inversion, PRG swap and 1 KB mode.
    w(0x8000, 0xE0);
    w(0xA000, 1);
    w(0xC000, 0x10);
    w(0xC001, 1);
    w(0xE001, 0);
    // The fourth cycle gives the prescaler clock that loads the counter. The two after it leave
    // the prescaler between clocks, so the seventh cycle below moves it without clocking the
    // counter.
    for (int i = 0; i < 6; i++)
        cpu_cycle();
    const uint64_t r1 = cyc_cart_state_hash(0);
    EXPECT_NE(r1, r0);
    // The RAMBO-1 block is in the hash: the prescaler alone changes it.
    cpu_cycle();
    EXPECT_NE(cyc_cart_state_hash(0), r1);
    // The dump follows that seventh cycle, so the golden text holds the state after it. Adding or
    // removing a cpu_cycle() call above changes the expected file.
    expect_golden("rambo1_state_cart.txt", dump_text());
}
