// The HR_ statistics report: its lines and keys, the counting rules, the
// guest-context accounting, the buffer form and the PC histogram.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>

#include "bus.h"
#include "cpu.h"
#include "facade_machine.h"
#include "speed_harness.h"
#include "hr_stats.h"
#include "ppu.h"

namespace
{

std::string report()
{
    static char buffer[65536];
    size_t n = cyc_hr_report_to_buffer(buffer, sizeof buffer);
    EXPECT_LT(n, sizeof buffer - 1) << "the report outgrew the test buffer";
    return std::string(buffer, n);
}

// The whole line that starts with head followed by a space.
std::string line_of(const std::string &text, const std::string &head)
{
    size_t at = text.rfind(head + " ", 0) == 0 ? 0 : text.find("\n" + head + " ");
    if (at == std::string::npos)
        return "";
    if (at)
        at += 1;
    return text.substr(at, text.find('\n', at) - at);
}

// The value of " key=" on the line that starts with head; ~0 when missing.
uint64_t value(const std::string &text, const std::string &head, const std::string &key)
{
    const std::string line = line_of(text, head) + " ";
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << key << " on " << head;
        return ~0ull;
    }
    return strtoull(line.c_str() + at + key.size() + 2, nullptr, 10);
}

// Every "key=value" of a line, in order.
std::vector<std::pair<std::string, uint64_t>> pairs(const std::string &line)
{
    std::vector<std::pair<std::string, uint64_t>> out;
    static const std::regex kv(" ([a-z0-9_]+)=([0-9]+)");
    for (std::sregex_iterator i(line.begin(), line.end(), kv), end; i != end; ++i)
        out.push_back({(*i)[1].str(), std::stoull((*i)[2].str())});
    return out;
}

const char *const skeleton =
    "HR_frames frames=N nmi=N irq=N\n"
    "HR_guest instructions=N main=N nmi=N irq=N cycles_main=N cycles_nmi=N cycles_irq=N\n"
    "HR_full cycles=N ctx_main=N ctx_nmi=N ctx_irq=N dma=N dma_oam=N\n"
    "HR_full_site none=N ram_r=N ram_w=N rom_fold=N fetch_rom=N code_ram=N io_r=N io_w=N watch_w=N "
    "fetch_interp=N\n"
    "HR_full_reason disabled=N int_pending=N observer=N tick_not_1=N board=N irq_line=N mmc3_irq_out=N "
    "nmi_edge=N nmi_input=N apu_oamdma=N apu_dmc=N apu_frameirq=N apu_other=N ppu_blank=N ppu_general=N "
    "ppu_unknown=N ppu_idle_end=N ppu_mmc3_a12=N ppu_line_249=N ppu_limit_nonzero=N\n"
    "HR_io_read 2002=N 2007=N ppu_other=N 4015=N 4016_7=N apu_io_other=N 4020_5fff=N 6000_7fff=N rom_8000=N "
    "ram=N\n"
    "HR_io_write w2000=N w2001=N w2002=N w2003=N w2004=N w2005=N w2006=N w2007=N w4014=N wapu_regs=N w4016=N "
    "w4018_5fff=N w6000_7fff=N w8000=N w8001=N wa000=N wa001=N wc000=N wc001=N we000=N we001=N\n"
    "HR_interval cycles=N ctx_main=N ctx_nmi=N ctx_irq=N end_limit=N end_io_read=N end_io_write=N "
    "end_cs_other=N end_other=N\n"
    "HR_interval_len_log2 b0=N b1=N b2=N b3=N b4=N b5=N b6=N b7=N b8=N b9=N b10=N b11=N b12=N b13=N b14=N "
    "b15=N b16=N\n"
    "HR_reason_x_ppu (rows: primary reason; cols: ppu blank general unknown idle_end mmc3_a12 line_249 "
    "limit_nonzero)\n"
    "HR_ppu_frame calls=N dots=N rows=N\n"
    "HR_ppu_fullclock_dots unknown=N blank=N general=N render=N idle=N render_ge253=N tail_calls=N "
    "tail_dots=N\n"
    "HR_ppu_interval_dots calls=N idle_bulk=N raster_span=N raster_tiles=N sprite_span=N short=N "
    "sprite_dots_ctr=N\n"
    "HR_ppu_shortcuts edge=N blank_bulk=N tiles=N status_behind=N port_behind=N\n"
    "HR_apu apu_cycle_calls=N interval_cycles=N constant_skipped_cycles=N constant_spans=N audio_on_cycles=N "
    "irq_inhibit=N five_step=N dmc_playing=N\n";

// Lines, keys and line ends as the report's readers expect them; a reason row
// "HR_x" exactly for each reason with a non-zero total, holding its split by
// PPU class.
TEST(HrReport, LinesKeysAndReasonRows)
{
    cyc_hr.full[2][5][3] += 3; // ram_w refused for irq_line, PPU class 3
    cyc_hr.full[4][5][0] += 2; // fetch_rom, same reason, class 0
    const std::string text = report();

    std::string rows, rest;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at) + 1;
        ASSERT_NE(end, 0u) << "the report ends without a line end";
        std::string line = text.substr(at, end - at);
        (line.rfind("HR_x ", 0) == 0 ? rows : rest) += line;
        at = end;
    }
    EXPECT_EQ(std::regex_replace(rest, std::regex("=[0-9]+"), "=N"), skeleton);

    std::string expected;
    for (const auto &[name, total] : pairs(line_of(text, "HR_full_reason"))) {
        if (!total)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(rows, m, std::regex("HR_x " + name + "((?: [0-9]+){7})\n"))) << name;
        uint64_t sum = 0;
        const std::string cols = m[1].str();
        const std::regex number("[0-9]+");
        for (std::sregex_iterator i(cols.begin(), cols.end(), number), e; i != e; ++i)
            sum += std::stoull(i->str());
        EXPECT_EQ(sum, total) << name;
        expected += m[0].str();
    }
    EXPECT_EQ(rows, expected) << "rows in reason order, none for a zero total";
    EXPECT_NE(rows.find("HR_x irq_line"), std::string::npos);
}

// The PPU's three quoted lines keep their keys and their fixed zeros; the
// counters of the newer shortcuts are on a line of their own.
TEST(HrReport, PpuShortcutCountersHaveTheirOwnLine)
{
    const CycPpuStats kept = cyc_ppu_stats;
    cyc_ppu_stats.tail_dots = 11;
    cyc_ppu_stats.span_dots = 12;
    cyc_ppu_stats.edge = 13;
    cyc_ppu_stats.blank_bulk = 14;
    cyc_ppu_stats.raster_tiles = 15;
    cyc_ppu_stats.status_behind = 16;
    cyc_ppu_stats.port_behind = 17;
    const std::string text = report();
    cyc_ppu_stats = kept;
    EXPECT_EQ("HR_ppu_frame calls=0 dots=0 rows=0", line_of(text, "HR_ppu_frame"));
    EXPECT_EQ(11u, value(text, "HR_ppu_fullclock_dots", "tail_dots"));
    EXPECT_EQ(0u, value(text, "HR_ppu_interval_dots", "raster_tiles"));
    EXPECT_EQ(12u, value(text, "HR_ppu_interval_dots", "sprite_dots_ctr"));
    EXPECT_EQ("HR_ppu_shortcuts edge=13 blank_bulk=14 tiles=15 status_behind=16 port_behind=17", line_of(text, "HR_ppu_shortcuts"));
}

struct Count {
    uint16_t address;
    uint32_t kind;
    uint8_t fast_mode;
    uint32_t reason;
    const char *site; // HR_full_site key
    const char *line; // line of the slot or reason, or null
    const char *key;  // its key
    bool fetch;       // counts as an instruction
};

// One full cycle moves its site total, the line total and exactly one slot
// (I/O address slot, or the reason: 0 unless fast mode is on).
TEST(HrReport, FullCyclesLandInTheirSiteSlotAndReason)
{
    const Count cases[] = {
        {0x4017, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "4016_7", false},
        {0x3FFA, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "2002", false},
        {0x200F, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "2007", false},
        {0x2004, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "ppu_other", false},
        {0x4015, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "4015", false},
        {0x401F, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "apu_io_other", false},
        {0x4020, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "4020_5fff", false},
        {0x7FFF, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "6000_7fff", false},
        {0xFFFC, CYC_KIND_IO_R, 0, 0, "io_r", "HR_io_read", "rom_8000", false},
        {0xA001, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "wa001", false},
        {0xE000, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "we000", false},
        {0xDFFF, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "wc001", false},
        {0x8000, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w8000", false},
        {0x5000, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w4018_5fff", false},
        {0x4018, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w4018_5fff", false},
        {0x4014, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w4014", false},
        {0x4016, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w4016", false},
        {0x4017, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "wapu_regs", false},
        {0x3FFE, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w2006", false},
        {0x6000, CYC_KIND_IO_W, 0, 0, "io_w", "HR_io_write", "w6000_7fff", false},
        {0x0010, CYC_KIND_RAM_R, 0, 5, "ram_r", "HR_full_reason", "disabled", false},
        {0x0010, CYC_KIND_RAM_W, 1, 5, "ram_w", "HR_full_reason", "irq_line", false},
        {0x8000, CYC_KIND_ROM_FOLD, 1, 13, "rom_fold", "HR_full_reason", "ppu_blank", false},
        {0x8000, CYC_KIND_FETCH_ROM, 1, 17, "fetch_rom", "HR_full_reason", "ppu_mmc3_a12", true},
        {0x0000, CYC_KIND_NONE, 0, 0, "none", nullptr, nullptr, false},
        {0x0300, CYC_KIND_WATCH_W, 0, 0, "watch_w", nullptr, nullptr, false},
        {0xC000, CYC_KIND_FETCH_INTERP, 0, 0, "fetch_interp", nullptr, nullptr, true},
    };
    const uint8_t fast_mode = cyc_credit.on;
    const uint32_t reason = cyc_bus_reason;
    for (const Count &c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + std::to_string(c.address) + " " + (c.key ? c.key : ""));
        const std::string before = report();
        cyc_credit.on = c.fast_mode;
        cyc_bus_reason = c.reason;
        cyc_hr_count_full(c.address, c.kind);
        cyc_credit.on = fast_mode;
        cyc_bus_reason = reason;
        const std::string after = report();

        EXPECT_EQ(value(after, "HR_full", "cycles"), value(before, "HR_full", "cycles") + 1);
        EXPECT_EQ(value(after, "HR_full_site", c.site), value(before, "HR_full_site", c.site) + 1);
        EXPECT_EQ(value(after, "HR_guest", "instructions"),
                  value(before, "HR_guest", "instructions") + (c.fetch ? 1 : 0));
        if (!c.line)
            continue;
        auto was = pairs(line_of(before, c.line)), now = pairs(line_of(after, c.line));
        ASSERT_EQ(was.size(), now.size());
        for (size_t i = 0; i < was.size(); i++)
            EXPECT_EQ(now[i].second, was[i].second + (was[i].first == c.key ? 1 : 0)) << was[i].first;
    }
}

// Interval rows are floor(log2 length); the end column is the site of the
// full cycle that closed it, or the credit left at a plain close.
TEST(HrReport, IntervalRowsAndEnds)
{
    enum End { SYNC, SPEND_ALL, READ_2002, WRITE_4016, RAM_CYCLE };
    struct Case {
        uint32_t reads; // credited reads; SPEND_ALL reads the whole grant
        End end;
        const char *column;
    } cases[] = {
        {1, SYNC, "end_other"},          {3, READ_2002, "end_io_read"}, {2, WRITE_4016, "end_io_write"},
        {17, RAM_CYCLE, "end_cs_other"}, {0, SPEND_ALL, "end_limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(speed_boot_idle_machine());
        const std::string before = report();
        ASSERT_EQ(cyc_cpu_read_data(0x0010, 0), cyc_hw.ram[0x10]);
        const uint32_t granted = cyc_credit.left + 1;
        ASSERT_GT(granted, 17u);
        const uint32_t n = c.end == SPEND_ALL ? granted : c.reads;
        for (uint32_t i = 1; i < n; i++)
            cyc_cpu_read_data(0x0010, 0);
        ASSERT_EQ(cyc_credit.spent, n);
        switch (c.end) {
        case SYNC:
        case SPEND_ALL: cyc_bus_sync_leave_fast(); break;
        case READ_2002: cyc_cpu_read_data(0x2002, 0); break;
        case WRITE_4016: cyc_cpu_write_data(0x4016, 0, 0); break;
        case RAM_CYCLE:
            cyc_bus_cycle_begin(0x0010, CYC_KIND_RAM_R);
            cyc_bus_read(0x0010);
            cyc_bus_cycle_end(0);
            break;
        }
        cyc_bus_sync_leave_fast();
        const std::string after = report();
        const std::string row = "b" + std::to_string(std::bit_width(n) - 1);
        EXPECT_EQ(value(after, "HR_interval_len_log2", row), value(before, "HR_interval_len_log2", row) + 1);
        EXPECT_EQ(value(after, "HR_interval", c.column), value(before, "HR_interval", c.column) + 1);
        EXPECT_EQ(value(after, "HR_interval", "cycles"), value(before, "HR_interval", "cycles") + n);
        EXPECT_EQ(value(after, "HR_interval", "ctx_main"), value(before, "HR_interval", "ctx_main") + n);
        uint64_t ends = 0;
        for (const char *e : {"end_limit", "end_io_read", "end_io_write", "end_cs_other", "end_other"})
            ends += value(after, "HR_interval", e) - value(before, "HR_interval", e);
        EXPECT_EQ(ends, 1u);
    }
}

// A cut report keeps the first size - 1 characters and its terminator and
// never writes past the buffer.
TEST(HrReport, BufferFormCutsAtTheBufferSize)
{
    const std::string full = report();
    const size_t first_line = full.find('\n') + 1;
    ASSERT_LT(first_line, 63u);
    struct Case {
        size_t size;
        size_t want;
    } cases[] = {{0, 0}, {1, 0}, {64, 63}, {full.size(), full.size() - 1}, {full.size() + 1, full.size()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buffer(full.size() + 64, '#');
        ASSERT_EQ(cyc_hr_report_to_buffer(buffer.data(), c.size), c.want);
        if (c.size == 0) {
            EXPECT_EQ(buffer[0], '#');
            continue;
        }
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, c.want));
        for (size_t i = c.size; i < buffer.size(); i++)
            ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    EXPECT_EQ(cyc_hr_report_to_buffer(nullptr, 64), 0u);

    char small[64];
    ASSERT_EQ(cyc_hr_report_to_buffer(small, sizeof small), 63u);
    EXPECT_EQ(std::string(small, first_line), full.substr(0, first_line)) << "the whole first line";
    EXPECT_EQ(std::string(small + first_line), full.substr(first_line, 63 - first_line));
    EXPECT_EQ(std::string(small + first_line).rfind("HR_guest ", 0), 0u);
}

struct Guest {
    uint64_t main, nmi, irq;
};

Guest cycles_of(const std::string &text)
{
    return {value(text, "HR_guest", "cycles_main"), value(text, "HR_guest", "cycles_nmi"),
            value(text, "HR_guest", "cycles_irq")};
}

Guest instructions_of(const std::string &text)
{
    return {value(text, "HR_guest", "main"), value(text, "HR_guest", "nmi"), value(text, "HR_guest", "irq")};
}

void run_cycles(uint64_t n, unsigned fetches)
{
    cyc_hw.cycles += n;
    for (unsigned i = 0; i < fetches; i++)
        cyc_hr_count_full(0xC000, CYC_KIND_FETCH_INTERP);
}

// An NMI inside an IRQ handler: the two RTIs return the accounting to the
// IRQ handler, then to the main code.
TEST(HrGuest, NmiInsideIrqReturnsToIrqThenMain)
{
    cyc_credit.spent = 0;
    cyc_hr_init();
    const std::string before = report();
    run_cycles(10, 1);
    cyc_hr_enter_interrupt(0xFFFE);
    run_cycles(20, 2);
    cyc_hr_enter_interrupt(0xFFFA);
    run_cycles(30, 3);
    cyc_hr_leave_interrupt();
    run_cycles(40, 4);
    cyc_hr_leave_interrupt();
    run_cycles(50, 5);
    const std::string after = report();

    Guest c0 = cycles_of(before), c1 = cycles_of(after);
    EXPECT_EQ(c1.main - c0.main, 60u);
    EXPECT_EQ(c1.irq - c0.irq, 60u);
    EXPECT_EQ(c1.nmi - c0.nmi, 30u);
    Guest i0 = instructions_of(before), i1 = instructions_of(after);
    EXPECT_EQ(i1.main - i0.main, 6u);
    EXPECT_EQ(i1.irq - i0.irq, 6u);
    EXPECT_EQ(i1.nmi - i0.nmi, 3u);
    EXPECT_EQ(value(after, "HR_guest", "instructions") - value(before, "HR_guest", "instructions"), 15u);
    EXPECT_EQ(value(after, "HR_frames", "nmi") - value(before, "HR_frames", "nmi"), 1u);
    EXPECT_EQ(value(after, "HR_frames", "irq") - value(before, "HR_frames", "irq"), 1u);
    // Full cycles per context leave out the credited ones (none here).
    EXPECT_EQ(value(after, "HR_full", "ctx_irq") - value(before, "HR_full", "ctx_irq"), 60u);
}

// The stack holds 16 contexts: an entry at depth 16 is not pushed, so its RTI
// pops what the 16th entry pushed.
TEST(HrGuest, EntryAtDepthSixteenIsNotPushed)
{
    cyc_credit.spent = 0;
    cyc_hr_init();
    cyc_hr_enter_interrupt(0xFFFE); // pushes main
    for (int i = 0; i < 15; i++)
        cyc_hr_enter_interrupt(0xFFFA); // pushes IRQ, then NMI 14 times: depth 16
    cyc_hr_enter_interrupt(0xFFFA);     // depth 16: not pushed
    for (int i = 0; i < 15; i++)
        cyc_hr_leave_interrupt(); // 14 NMIs, then the IRQ
    std::string before = report();
    run_cycles(100, 0);
    cyc_hr_leave_interrupt(); // back in main code
    std::string mid = report();
    run_cycles(1000, 0);
    cyc_hr_leave_interrupt(); // empty stack: main
    run_cycles(10, 0);
    std::string after = report();

    EXPECT_EQ(cycles_of(mid).irq - cycles_of(before).irq, 100u);
    EXPECT_EQ(cycles_of(mid).nmi, cycles_of(before).nmi);
    EXPECT_EQ(cycles_of(after).main - cycles_of(mid).main, 1010u);
}

// After a state load the loaded cycles are charged to no context and the
// instruction total continues from the loaded one, whether the load moved the
// cycle count forward or back.
TEST(HrGuest, RebaseAfterALoadChargesNothing)
{
    const int64_t jumps[] = {1000000, -5000};
    for (int64_t jump : jumps) {
        SCOPED_TRACE(jump);
        cyc_credit.spent = 0;
        cyc_hr_init();
        run_cycles(7, 1);
        cyc_hr_sync();
        const std::string before = report();
        cyc_hw.cycles += jump;
        cyc_cpu.hr_instructions = 123456789;
        cyc_hr_rebase();
        run_cycles(5, 2);
        const std::string after = report();
        EXPECT_EQ(cycles_of(after).main - cycles_of(before).main, 5u);
        EXPECT_EQ(instructions_of(after).main - instructions_of(before).main, 2u);
        EXPECT_EQ(value(after, "HR_guest", "instructions"), 123456789u + 2);
    }
}

std::string slurp_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the instructions of the histogram case in a fresh process, where the
// first cyc_hr_init finds HR_PCHIST set, then writes the report.
void histogram_run()
{
    cyc_hr_init();
    if (!cyc_cpu.profiling)
        _exit(3);
    cyc_credit.spent = 0;
    cyc_cart.prg_off[0] = 0x2F000;
    cyc_cart.prg_off[1] = (int32_t)(0x80000000u | 0x3000); // work RAM page
    const struct {
        uint64_t gap;
        uint16_t pc;
    } steps[] = {{0, 0x0400}, {4095, 0x0500}, {4096, 0x0600}, {7, 0x8123}, {2, 0x9ABC}, {0, 0x0400}};
    cyc_hw.cycles = 1000;
    for (const auto &s : steps) {
        cyc_hw.cycles += s.gap;
        cyc_hr_count_pc(s.pc);
    }
    if (!freopen("/dev/null", "w", stdout))
        _exit(4);
    cyc_hr_report();
    exit(0);
}

// Cycles until the next instruction are charged to the last one, unless the
// gap is longer than 4095 cycles (a DMA or a halted CPU); ROM addresses are
// counted at their PRG offset.
TEST(HrPcHistogramDeathTest, LongGapsChargeNothing)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death-test child starts afresh and inherits the parent's path.
    const char *inherited = getenv("HR_PCHIST");
    std::string path = inherited && *inherited
                           ? inherited
                           : std::string(testing::TempDir()) + "/hr_pchist_" + std::to_string(getpid()) + ".txt";
    setenv("HR_PCHIST", path.c_str(), 1);
    remove(path.c_str());
    EXPECT_EXIT(histogram_run(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp_file(path), "00400 4095 2\n"
                                "00500 0 1\n"
                                "00600 7 1\n"
                                "0BABC 0 1\n"
                                "37123 2 1\n");
    remove(path.c_str());
    if (!inherited)
        unsetenv("HR_PCHIST");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
