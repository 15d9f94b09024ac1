// The soak driver: menu walk, result counting and its random presses, on the
// mock menu fixture's tables and a CPU RAM array the tests fill.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "testrom_harness.h"

namespace
{

std::vector<uint8_t> mock_prg()
{
    // The image is a 16-byte header, 32 KB of PRG and 8 KB of CHR; only the PRG part is returned,
    // since the menu tables are read from there.
    const std::string image = slurp(std::string(CYC_FIXTURE_DIR) + "/acccoin_mock.nes");
    EXPECT_EQ(image.size(), 16u + 0x8000 + 0x2000);
    return std::vector<uint8_t>(image.begin() + 16, image.begin() + 16 + 0x8000);
}

// Holds one soak driver with its RAM and an in-memory log. buf and len must stay declared before
// out: members are initialised in that order, and open_memstream keeps the addresses of both and
// writes to them later.
struct Soak {
    CycSpamState s;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x800, 0);
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);

    Soak(uint32_t page, uint32_t row, uint32_t seed, uint8_t dpad)
    {
        // The PRG bytes live only until the constructor returns, so the setup has to take the
        // result addresses from them here. Later frames get just the state, the RAM and the log.
        const std::vector<uint8_t> prg = mock_prg();
        cyc_spam_setup(&s, prg.data(), (uint32_t)prg.size(), page, row, seed, dpad);
        // $FF stands for a cursor that is not on a row yet; the walk presses DOWN as long as it
        // reads this.
        ram[CYC_ACCCOIN_ROW] = 0xFF;
    }
    ~Soak()
    {
        // Closing the stream may still move the buffer, so it comes before the free. The buffer
        // belongs to the caller.
        fclose(out);
        free(buf);
    }
    uint8_t frame()
    {
        return cyc_spam_next_input(&s, ram.data(), out);
    }
    std::string text()
    {
        // buf and len are only up to date after a flush or a close.
        fflush(out);
        return std::string(buf, len);
    }
    // Boots with the menu up and stands on the page and row.
    void reach(uint8_t page, uint8_t row)
    {
        ram[CYC_ACCCOIN_MENU_UP] = 10;
        ram[CYC_ACCCOIN_PAGE] = page;
        ram[CYC_ACCCOIN_ROW] = row;
        // The menu wait takes 31 frames and the page, row list and row checks one each, so state 4
        // comes at frame 34, within the limit of 40.
        for (int k = 0; k < 40 && s.state != 4; k++)
            frame();
        ASSERT_EQ(s.state, 4u);
    }
};

TEST(SpamDriver, SetupTakesBothRowsAndMendsSeedZero)
{
    Soak a(0, 1, 0, 1);
    EXPECT_EQ(a.s.rng, 1u);
    EXPECT_EQ(a.s.addr[0], 0x401);
    EXPECT_EQ(a.s.addr[1], 0x402);

    // The last row of a page has no next row.
    Soak b(1, 1, 7, 0);
    EXPECT_EQ(b.s.addr[0], 0x411);
    EXPECT_EQ(b.s.addr[1], 0);

    // Seed 0 presses exactly what seed 1 presses.
    Soak zero(1, 1, 0, 1), one(1, 1, 1, 1);
    for (int k = 0; k < 300; k++) {
        for (Soak *d : {&zero, &one}) {
            // The script leaves the page wrong until frame 100 and the cursor off the rows until
            // 150, so random RIGHT and DOWN presses are both compared. After that the row changes
            // every 20 frames: 1 at frame 150, 2 at 160, 0 at 180.
            d->ram[CYC_ACCCOIN_MENU_UP] = 10;
            d->ram[CYC_ACCCOIN_PAGE] = k >= 100;
            d->ram[CYC_ACCCOIN_ROW] = k >= 150 ? (uint8_t)(k / 20 % 3) : 0xFF;
        }
        ASSERT_EQ(zero.frame(), one.frame()) << k;
    }
    // Shows that the comparison also covered the soak and not just the walk.
    EXPECT_EQ(zero.s.state, 4u);
}

TEST(SpamDriver, WalksToThePageAndRow)
{
    Soak d(1, 1, 12345, 1);
    d.ram[CYC_ACCCOIN_MENU_UP] = 10;
    int rights = 0, downs = 0;
    for (int k = 0; k < 31; k++)
        EXPECT_EQ(d.frame(), 0);
    EXPECT_EQ(d.s.state, 1u);
    for (int k = 0; k < 64; k++) {
        const uint8_t pad = d.frame();
        // In the pad byte RIGHT is 0x01, DOWN 0x04, UP 0x08 and A 0x80.
        EXPECT_TRUE(pad == 0 || pad == 0x01);
        rights += pad != 0;
    }
    EXPECT_GT(rights, 10); // RIGHT on about half the frames
    d.ram[CYC_ACCCOIN_PAGE] = 1;
    EXPECT_EQ(d.frame(), 0);
    EXPECT_EQ(d.s.state, 2u);
    for (int k = 0; k < 64; k++) {
        const uint8_t pad = d.frame();
        EXPECT_TRUE(pad == 0 || pad == 0x04);
        downs += pad != 0;
    }
    EXPECT_GT(downs, 10);
    // Row 0 is in the list but is not the wanted row, so the driver goes to state 3 and stays
    // there until the cursor reads 1.
    d.ram[CYC_ACCCOIN_ROW] = 0;
    EXPECT_EQ(d.frame(), 0);
    EXPECT_EQ(d.s.state, 3u);
    d.frame();
    EXPECT_EQ(d.s.state, 3u);
    d.ram[CYC_ACCCOIN_ROW] = 1;
    EXPECT_EQ(d.frame(), 0);
    EXPECT_EQ(d.s.state, 4u);
    EXPECT_EQ(d.text(), "spam: page 2 row 1, results $411 and $000\n");
}

TEST(SpamDriver, CountsResultsThatFollowTheRunningValue)
{
    Soak d(0, 1, 99, 1);
    d.reach(0, 1);
    const uint64_t soak_start = d.s.frames_total;
    struct Step {
        uint16_t addr;
        uint8_t byte;
    };
    // Each step holds for one frame.
    const Step steps[] = {
        {0x401, 0x07},                // no running value before: not counted
        {0x401, 0x03}, {0x401, 0x07}, // passed
        {0x401, 0x03}, {0x401, 0x00}, // back to 0: not a result
        {0x402, 0x03}, {0x402, 0x0A}, // the next row fails
        {0x401, 0x03}, {0x401, 0x03}, {0x401, 0x26},
    };
    for (const Step &st : steps) {
        d.ram[st.addr] = st.byte;
        d.frame();
    }
    // The three results are the pass at step 3 and the failures at steps 7 and 10. The $0A that
    // stays at $402 during the last steps is not counted again.
    EXPECT_EQ(d.s.results, 3u);
    EXPECT_EQ(d.s.passed, 1u);
    char expect[256];
    // Each step is one frame, so step 7 is frame soak_start + 7. The error number is the byte
    // shifted right by two: $0A gives 2 and $26 gives 9. The result count includes the failure
    // being reported.
    snprintf(expect, sizeof expect,
             "frame %d: row 2 FAIL error 2 ($402=0A) after 2 results\n"
             "frame %d: row 1 FAIL error 9 ($401=26) after 3 results\n",
             (int)soak_start + 7, (int)soak_start + 10);
    EXPECT_NE(d.text().find(expect), std::string::npos) << d.text();
}

TEST(SpamDriver, SoakPressesAAndStaysNearTheRow)
{
    for (uint8_t dpad : {0, 1}) {
        Soak d(0, 1, 4242, dpad);
        d.reach(0, 1);
        int a = 0, ups = 0, downs = 0;
        for (int k = 0; k < 400; k++) {
            d.ram[CYC_ACCCOIN_ROW] = (k / 100) % 2 ? 2 : 1; // on the row, then below it
            const uint8_t pad = d.frame();
            a += (pad & 0x80) != 0;
            ups += (pad & 0x08) != 0;
            downs += (pad & 0x04) != 0;
            // 0x73 is every button except A, UP and DOWN, so START, SELECT, B, LEFT and RIGHT must
            // stay up.
            EXPECT_EQ(pad & 0x73, 0);
            // On the chosen row UP is never pressed, and on the row below DOWN is never pressed,
            // which keeps the cursor on these two rows.
            if (d.ram[CYC_ACCCOIN_ROW] == 1)
                EXPECT_EQ(pad & 0x08, 0);
            else
                EXPECT_EQ(pad & 0x04, 0);
        }
        // A is expected on about half of the 400 frames; the bounds leave 80 either way.
        EXPECT_GT(a, 120) << (int)dpad;
        EXPECT_LT(a, 280) << (int)dpad;
        if (dpad) {
            EXPECT_GT(ups, 40);
            EXPECT_GT(downs, 40);
        } else {
            EXPECT_EQ(ups + downs, 0);
        }
    }
}

} // namespace
