// The AccuracyCoin menu tables, report and START driver, on the PRG bytes of
// the mock menu fixture and a CPU RAM array the tests fill.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "testrom_harness.h"

namespace
{

std::vector<uint8_t> fixture_prg(const char *name)
{
    const std::string image = slurp(std::string(CYC_FIXTURE_DIR) + "/" + name);
    EXPECT_EQ(image.size(), 16u + 0x8000 + 0x2000);
    return std::vector<uint8_t>(image.begin() + 16, image.begin() + 16 + 0x8000);
}

struct Report {
    std::string text;
    CycAccCoinSummary sum;
};

Report report(const std::vector<uint8_t> &prg, const uint8_t *ram, int verbose)
{
    Report r;
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    cyc_acccoin_report(&r.sum, prg.data(), (uint32_t)prg.size(), ram, f, verbose);
    fclose(f);
    r.text.assign(buf, len);
    free(buf);
    return r;
}

// CPU RAM as the mock leaves it after running every test.
std::vector<uint8_t> mock_results()
{
    std::vector<uint8_t> ram(0x800, 0);
    const uint8_t page1[] = {0x01, 0x07, 0x0A, 0x2A, 0x00, 0x01, 0xFF};
    for (int i = 0; i < 7; i++)
        ram[0x400 + i] = page1[i];
    ram[0x410] = 0x01;
    ram[0x411] = 0x05;
    return ram;
}

TEST(AccCoinReport, PrintsFailedAndNotRunRowsAndTheSummary)
{
    const std::vector<uint8_t> prg = fixture_prg("acccoin_mock.nes");
    const std::vector<uint8_t> ram = mock_results();
    const Report r = report(prg, ram.data(), 0);
    EXPECT_EQ(r.text, "  [FAIL] FAIL TWO                     $402=0A (error 2)\n"
                      "  [FAIL] FAIL TEN                     $403=2A (error A)\n"
                      "  [----] NEVER RUN                    $404=00\n"
                      "AccuracyCoin: 4/8 passed, 2 failed, 1 skipped, 1 not run\n");
    EXPECT_EQ(r.sum.passed, 4u);
    EXPECT_EQ(r.sum.failed, 2u);
    EXPECT_EQ(r.sum.skipped, 1u);
    EXPECT_EQ(r.sum.not_run, 1u);
    EXPECT_EQ(r.sum.total, 8u);

    // Verbose adds page names, passed and skipped rows; rows with their byte
    // in page 3 stay out; a name character outside 32..126 reads as "?".
    EXPECT_EQ(report(prg, ram.data(), 1).text, "Page 1: MOCK PAGE ONE\n"
                                               "  [PASS] PASS PLAIN                   $400=01\n"
                                               "  [PASS] PASS WITH CODE               $401=07 (code 1)\n"
                                               "  [FAIL] FAIL TWO                     $402=0A (error 2)\n"
                                               "  [FAIL] FAIL TEN                     $403=2A (error A)\n"
                                               "  [----] NEVER RUN                    $404=00\n"
                                               "  [SKIP] SKIPPED                      $406=FF\n"
                                               "Page 2: MOCK PAGE TWO\n"
                                               "  [PASS] ODD?NAME                     $410=01\n"
                                               "  [PASS] LAST ROW                     $411=05 (code 1)\n"
                                               "AccuracyCoin: 4/8 passed, 2 failed, 1 skipped, 1 not run\n");
}

TEST(AccCoinReport, ClassifiesEveryResultByte)
{
    struct Case {
        uint8_t byte;
        const char *line; // the verbose line of the first row
    };
    const Case cases[] = {
        {0x01, "[PASS] PASS PLAIN                   $400=01\n"},
        {0x03, "[FAIL] PASS PLAIN                   $400=03 (not finished)\n"},
        {0x07, "[PASS] PASS PLAIN                   $400=07 (code 1)\n"},
        {0xFD, "[PASS] PASS PLAIN                   $400=FD (code v)\n"},
        {0x02, "[FAIL] PASS PLAIN                   $400=02 (error 0)\n"},
        {0x0A, "[FAIL] PASS PLAIN                   $400=0A (error 2)\n"},
        {0x26, "[FAIL] PASS PLAIN                   $400=26 (error 9)\n"},
        {0x2A, "[FAIL] PASS PLAIN                   $400=2A (error A)\n"},
        {0x00, "[----] PASS PLAIN                   $400=00\n"},
        {0x04, "[----] PASS PLAIN                   $400=04\n"},
        {0xFF, "[SKIP] PASS PLAIN                   $400=FF\n"},
    };
    const std::vector<uint8_t> prg = fixture_prg("acccoin_mock.nes");
    for (const Case &c : cases) {
        std::vector<uint8_t> ram = mock_results();
        ram[0x400] = c.byte;
        const std::string text = report(prg, ram.data(), 1).text;
        EXPECT_NE(text.find("Page 1: MOCK PAGE ONE\n  " + std::string(c.line)), std::string::npos)
            << "byte " << (int)c.byte << "\n"
            << text;
    }
}

// A test still at the running value (hung) is listed as not finished even
// in the short report, counts as failed and fails the run.
TEST(AccCoinReport, HungTestIsNotFinishedAndFails)
{
    const std::vector<uint8_t> prg = fixture_prg("acccoin_mock.nes");
    std::vector<uint8_t> ram = mock_results();
    ram[0x402] = ram[0x403] = ram[0x404] = 0x01;
    ram[0x410] = 0x03;
    const Report r = report(prg, ram.data(), 0);
    EXPECT_EQ(r.text, "  [FAIL] ODD?NAME                     $410=03 (not finished)\n"
                      "AccuracyCoin: 6/8 passed, 1 failed, 1 skipped, 0 not run\n");
    EXPECT_EQ(r.sum.failed, 1u);
    CycTestRomState done = {5, 0, 0, 1, 0};
    EXPECT_EQ(cyc_acccoin_exit_code(&r.sum, &done), 1);
}

TEST(AccCoinReport, NoPagesGivesOnlyTheSummary)
{
    std::vector<uint8_t> prg = fixture_prg("acccoin_nopages.nes");
    const std::vector<uint8_t> ram = mock_results();
    for (uint8_t first_lo : {0x00, 0x01}) {
        prg[0x100] = first_lo;
        const Report r = report(prg, ram.data(), 1);
        EXPECT_EQ(r.text, "AccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n");
        EXPECT_EQ(r.sum.total, 0u);
        CycTestRomState done = {5, 0, 0, 1, 0};
        EXPECT_EQ(cyc_acccoin_exit_code(&r.sum, &done), 0);
        EXPECT_EQ(cyc_testrom_result_addr(prg.data(), (uint32_t)prg.size(), 0, 0), 0);
    }
}

TEST(AccCoinReport, ExitCodeCountsFailuresGapsAndUnfinishedRuns)
{
    struct Case {
        CycAccCoinSummary sum;
        uint8_t done, timed_out;
        int code;
    };
    const Case cases[] = {
        {{5, 0, 1, 0, 6}, 1, 0, 0},
        {{5, 1, 0, 0, 6}, 1, 0, 1},
        {{5, 0, 0, 1, 6}, 1, 0, 1},
        // The timeout and a run cut off before the driver finished decide
        // the code of an otherwise clean summary.
        {{6, 0, 0, 0, 6}, 1, 1, 1},
        {{6, 0, 0, 0, 6}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        CycTestRomState s = {};
        s.done = c.done;
        s.timed_out = c.timed_out;
        EXPECT_EQ(cyc_acccoin_exit_code(&c.sum, &s), c.code) << c.sum.failed << c.sum.not_run << (int)c.done;
    }
}

TEST(AccCoinMenu, ResultAddressOfEachRow)
{
    const std::vector<uint8_t> prg = fixture_prg("acccoin_mock.nes");
    struct Case {
        uint32_t page, row;
        uint16_t addr;
    };
    const Case cases[] = {
        {0, 0, 0x400}, {0, 4, 0x404}, {0, 5, 0x305}, {0, 6, 0x406}, {0, 7, 0},
        {1, 0, 0x410}, {1, 1, 0x411}, {1, 2, 0},     {2, 0, 0},     {0xFFFFFFFF, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cyc_testrom_result_addr(prg.data(), (uint32_t)prg.size(), c.page, c.row), c.addr)
            << c.page << ":" << c.row;

    // A 16 KB PRG is mirrored into both halves of the window.
    std::vector<uint8_t> half(prg.begin(), prg.begin() + 0x4000);
    EXPECT_EQ(cyc_testrom_result_addr(half.data(), 0x4000, 1, 1), 0x411);
}

TEST(AccCoinMenu, TablesWithoutEndsStopAtTheWindowEnd)
{
    // One page whose name and rows never meet a $FF before $FFFF.
    std::vector<uint8_t> prg(0x8000, 'A');
    prg[0x100] = 0x02;
    prg[0x101] = 0x81;
    EXPECT_EQ(cyc_testrom_result_addr(prg.data(), (uint32_t)prg.size(), 0, 0), 0);
    std::vector<uint8_t> ram(0x800, 0);
    EXPECT_EQ(report(prg, ram.data(), 0).sum.total, 0u);

    // A page of 6-byte rows up to the window's end: the row cut off by $FFFF
    // is not read.
    prg[0x100] = 0x02;
    prg[0x102] = 0xFF; // empty page name
    const uint8_t row[] = {'A', 0xFF, 0x00, 0x04, 0, 0};
    for (uint32_t k = 0x103; k < prg.size(); k++)
        prg[k] = row[(k - 0x103) % 6];
    const uint32_t rows = (0x10000 - 0x8103) / 6;
    EXPECT_EQ(report(prg, ram.data(), 0).sum.not_run, rows);
    EXPECT_EQ(cyc_testrom_result_addr(prg.data(), (uint32_t)prg.size(), 0, rows - 1), 0x400);
    EXPECT_EQ(cyc_testrom_result_addr(prg.data(), (uint32_t)prg.size(), 0, rows), 0);
}

// Drives the START driver with a RAM array; returns the pads it pressed.
struct Driver {
    CycTestRomState s;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x800, 0);
    Driver()
    {
        cyc_testrom_reset(&s);
    }
    std::string frames(int n)
    {
        std::string pads;
        for (int k = 0; k < n; k++)
            pads += cyc_acccoin_next_input(&s, ram.data()) ? 'S' : '.';
        return pads;
    }
};

TEST(AccCoinDriver, StartsTheTestsWaitsAndSettles)
{
    Driver d;
    d.ram[CYC_ACCCOIN_MENU_UP] = 9;
    EXPECT_EQ(d.frames(40), std::string(40, '.')); // the menu is not up yet
    d.ram[CYC_ACCCOIN_MENU_UP] = 10;
    EXPECT_EQ(d.frames(6), ".SSSS."); // START held four frames

    Driver fresh;
    fresh.ram[CYC_ACCCOIN_MENU_UP] = 10;
    EXPECT_EQ(fresh.frames(30), std::string(30, '.'));
    EXPECT_EQ(fresh.s.state, 0u); // the menu must stay up past 30 frames
    EXPECT_EQ(fresh.frames(6), ".SSSS.");

    // No start seen within 120 frames: START again.
    EXPECT_EQ(d.frames(120), std::string(120, '.'));
    EXPECT_EQ(d.frames(5), "SSSS.");
    d.ram[CYC_ACCCOIN_RUNNING] = 1;
    d.frames(1);
    EXPECT_EQ(d.s.state, 3u);

    // The tests end; a menu flicker restarts the 60 stable frames.
    d.ram[CYC_ACCCOIN_RUNNING] = 0;
    d.frames(59);
    d.ram[CYC_ACCCOIN_MENU_UP] = 0;
    d.frames(1);
    d.ram[CYC_ACCCOIN_MENU_UP] = 10;
    d.frames(59);
    EXPECT_EQ(d.s.state, 3u);
    d.frames(1);
    EXPECT_EQ(d.s.state, 4u);
    d.frames(120);
    EXPECT_FALSE(d.s.done);
    EXPECT_EQ(d.frames(1), ".");
    EXPECT_TRUE(d.s.done);
    EXPECT_FALSE(d.s.timed_out);
    EXPECT_EQ(d.frames(200), std::string(200, '.'));
}

TEST(AccCoinDriver, TimesOutAtBootAndWhileRunning)
{
    Driver boot;
    boot.frames(3600);
    EXPECT_FALSE(boot.s.done);
    boot.frames(1);
    EXPECT_TRUE(boot.s.done);
    EXPECT_TRUE(boot.s.timed_out);
    EXPECT_EQ(boot.s.state, 5u);

    Driver run;
    run.ram[CYC_ACCCOIN_MENU_UP] = 10;
    run.frames(35);
    run.ram[CYC_ACCCOIN_RUNNING] = 1;
    run.frames(2);
    ASSERT_EQ(run.s.state, 3u);
    run.frames(72000 - 1);
    EXPECT_FALSE(run.s.timed_out);
    run.frames(1);
    EXPECT_TRUE(run.s.timed_out);
    EXPECT_EQ(run.s.state, 4u);
    EXPECT_FALSE(run.s.done);
    run.frames(121);
    EXPECT_TRUE(run.s.done);
}

} // namespace
