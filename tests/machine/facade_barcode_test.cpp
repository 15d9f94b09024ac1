// Datach barcodes: the module levels of known EAN-13, UPC-A and EAN-8 codes,
// and every refusal.
#include <gtest/gtest.h>

#include <string>

#include "facade_machine.h"

namespace
{

// Bars as printed (1 = bar) become levels (1 = light, 0 = dark).
std::string levels_of_bars(const std::string &bars)
{
    // The printed "101" guard becomes "010", and the '0' of a quiet zone becomes light, '1'.
    // Writing the expected codes as bars keeps them comparable with the printed symbol tables.
    std::string s;
    for (char c : bars)
        s += c == '1' ? '0' : '1';
    return s;
}

std::string queued_levels()
{
    // Turns the queue into text, one character per module, so that a mismatch prints both codes in
    // full.
    std::string s;
    for (uint32_t i = 0; i < cyc_cart.barcode_count; i++)
        s += (char)('0' + cyc_cart.barcode_bits[i]);
    return s;
}

struct FacadeBarcode : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(facade_boot({}));
        // It has to follow the boot, which loads a mapper 0 image; the barcode call refuses other
        // boards.
        cyc_cart.mapper = 157; // the Datach board cannot be loaded yet: its number is enough here
        // A nonzero cycle shows that the start stamp is taken from the machine clock.
        cyc_hw.cycles = 4321;
    }
    void TearDown() override
    {
        cyc_cart.mapper = 0;
    }
};

// Quiet zones before and after the code. EAN-13 has 3 + 42 + 5 + 42 + 3 = 95 modules, 160 with
// both zones; EAN-8 has 3 + 28 + 5 + 28 + 3 = 67, giving 132.
const std::string kQuiet33(33, '0'), kQuiet32(32, '0');

TEST_F(FacadeBarcode, Ean13UsesTheFirstDigitsParityPattern)
{
    // The leading 4 gets no bars of its own and shows only in the choice of left sets. The digits
    // 3 3 3 9 3 1 follow the centre guard.
    ASSERT_TRUE(cyc_machine_datach_barcode("4006381333931", 500));
    // First digit 4: sets A B A A B B for 0 0 6 3 8 1.
    std::string bars = kQuiet33 + "101" +
                       "0001101"
                       "0100111"
                       "0101111"
                       "0111101"
                       "0001001"
                       "0110011" +
                       "01010" +
                       "1000010"
                       "1000010"
                       "1000010"
                       "1110100"
                       "1000010"
                       "1100110" +
                       "101" + kQuiet32;
    EXPECT_EQ(160u, cyc_cart.barcode_count);
    EXPECT_EQ(levels_of_bars(bars), queued_levels());
    EXPECT_EQ(4321u, cyc_cart.barcode_start);
    EXPECT_EQ(500u, cyc_cart.barcode_cycles);
}

TEST_F(FacadeBarcode, UpcAIsEan13WithALeadingZero)
{
    ASSERT_TRUE(cyc_machine_datach_barcode("0036000291452", 1));
    // Copied before the next call, which replaces the queue.
    std::string ean = queued_levels();
    ASSERT_TRUE(cyc_machine_datach_barcode("036000291452", 1));
    EXPECT_EQ(160u, cyc_cart.barcode_count);
    EXPECT_EQ(ean, queued_levels());
}

TEST_F(FacadeBarcode, Ean8UsesSetAOnTheLeft)
{
    // 1000000 cycles per module is the longest accepted; one more is refused below.
    ASSERT_TRUE(cyc_machine_datach_barcode("96385074", 1000000));
    std::string bars = kQuiet33 + "101" +
                       "0001011"
                       "0101111"
                       "0111101"
                       "0110111" +
                       "01010" +
                       "1001110"
                       "1110010"
                       "1000100"
                       "1011100" +
                       "101" + kQuiet32;
    EXPECT_EQ(132u, cyc_cart.barcode_count);
    EXPECT_EQ(levels_of_bars(bars), queued_levels());
}

TEST_F(FacadeBarcode, RefusalsChangeNothing)
{
    // Queues a good code first, so that a refusal which clears or partly rewrites the queue or its
    // timing is noticed.
    ASSERT_TRUE(cyc_machine_datach_barcode("96385074", 7));
    const std::string before = queued_levels();
    // Each row breaks one rule. The 12 digits 400638133393 need a UPC check digit of 0, since 3 *
    // 20 + 20 = 80, but end in 3.
    const struct {
        const char *digits;
        uint32_t cycles;
        const char *why;
    } cases[] = {
        {"4006381333932", 10, "wrong check digit"},
        {"96385075", 10, "wrong EAN-8 check digit"},
        {"400638133393", 10, "12 digits whose UPC check fails"},
        {"40063813339", 10, "11 digits"},
        {"40063813339310", 10, "14 digits"},
        {"4006381333 31", 10, "not a digit"},
        {"", 10, "empty"},
        {nullptr, 10, "null"},
        {"4006381333931", 0, "no cycles per module"},
        {"4006381333931", 1000001, "too many cycles per module"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(0, cyc_machine_datach_barcode(c.digits, c.cycles)) << c.why;
        EXPECT_EQ(before, queued_levels()) << c.why;
        EXPECT_EQ(7u, cyc_cart.barcode_cycles) << c.why;
    }
    cyc_cart.mapper = 16;
    // The digits and timing are valid here, so the board number is the sole ground for refusal.
    EXPECT_EQ(0, cyc_machine_datach_barcode("4006381333931", 10)) << "not the Datach board";
}

} // namespace
