// Hot-path statistics and the HR_ report.
#include "hr_stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu.h"
#include "bus.h"
#include "cpu.h"
#include "credit.h"
#include "cyc_cart.h"
#include "ppu.h"

// Counts where the machine's cycles go and prints the totals as a text report. The hot path bumps
// plain counters in cyc_hr, while the private record hr keeps running totals per guest context
// together with marks of the totals already charged. close() charges what was added since those
// marks to the current context, so it has to run before the context changes, before a state load
// and before a report. After a load the marks are taken afresh instead. The report derives its
// sums from the raw counters and sends each line through cyc_log_message, to stdout or a caller's
// buffer.
static_assert(sizeof cyc_hr.full[0] / sizeof cyc_hr.full[0][0] == CYC_CREDIT_REASONS);
// Ties the literal dimensions in the header to the enum counts; the report loops run up to those
// counts and would otherwise miss cells or leave the array.
static_assert(sizeof cyc_hr.full[0][0] / sizeof cyc_hr.full[0][0][0] == CYC_PPU_WAITS);

CycHrCounters cyc_hr;
uint8_t cyc_hr_exit_report = 1;

enum { CTX_MAIN, CTX_NMI, CTX_IRQ };
// Covers 0x8000 entries for CPU addresses below $8000 and 0x40000 for PRG offsets. The highest
// index is 0x8000 + 0x3FFFF = 0x47FFF.
enum { HIST_ENTRIES = 0x48000 };

// The three-element arrays are indexed by the CTX_ values. Each _mark field holds a running total
// as it stood at the last close(), so a difference is charged once.
struct CycHrStats {
    uint8_t context;
    uint8_t stack[16];
    uint8_t depth;
    uint64_t cycles[3], credited[3], dma[3], instructions[3];
    uint64_t cycle_mark, credited_mark, dma_mark, instruction_mark, instruction_base;
    uint64_t nmi_entries, irq_entries;
    uint64_t *hist_cycles;
    uint32_t *hist_counts;
    uint32_t last_index;
    uint64_t last_mark;
    uint8_t has_last;
    char *target;
    size_t target_size, target_pos;
    uint8_t initialised;
};
static CycHrStats hr;

static const char *const site_names[10] = {"none",     "ram_r", "ram_w", "rom_fold", "fetch_rom",
                                           "code_ram", "io_r",  "io_w",  "watch_w",  "fetch_interp"};
static const char *const read_names[10] = {"2002",         "2007",      "ppu_other", "4015",     "4016_7",
                                           "apu_io_other", "4020_5fff", "6000_7fff", "rom_8000", "ram"};
static const char *const write_names[21] = {"2000", "2001", "2002",     "2003", "2004",      "2005",      "2006",
                                            "2007", "4014", "apu_regs", "4016", "4018_5fff", "6000_7fff", "8000",
                                            "8001", "a000", "a001",     "c000", "c001",      "e000",      "e001"};

// Maps a read address to its index in read_names. The tests run upward, so each needs only an
// upper bound; PPU registers repeat every 8 bytes, so $3FFA counts as 2002.
static unsigned read_slot(uint16_t a)
{
    if (a < 0x2000)
        return 9;
    if (a < 0x4000)
        return (a & 7) == 2 ? 0 : (a & 7) == 7 ? 1 : 2;
    if (a == 0x4015)
        return 3;
    if (a == 0x4016 || a == 0x4017)
        return 4;
    if (a < 0x4020)
        return 5;
    if (a < 0x6000)
        return 6;
    if (a < 0x8000)
        return 7;
    return 8;
}

// Maps a write address to its index in write_names. $4014 and $4016 must be tested before the
// $4000-$4017 range that contains them.
static unsigned write_slot(uint16_t a)
{
    if (a >= 0x2000 && a < 0x4000)
        return a & 7;
    if (a == 0x4014)
        return 8;
    if (a == 0x4016)
        return 10;
    if (a >= 0x4000 && a <= 0x4017)
        return 9;
    if (a >= 0x4018 && a < 0x6000)
        return 11;
    if (a >= 0x6000 && a < 0x8000)
        return 12;
    // Address bits 13 and 14 pick the register pair and bit 0 the half: $C001 gives 13 + (2 << 1)
    // + 1 = 18, the entry "c001".
    if (a >= 0x8000)
        return 13 + (((a >> 13) & 3) << 1) + (a & 1);
    return 11; // RAM never takes the I/O-write site
}

// Sites 1 to 5 are split by credit reason and PPU class, 6 and 7 by address. Their site[] cells
// are filled in only when a report is written; the other sites below 10 count there directly.
void cyc_hr_count_full(uint16_t address, uint32_t kind)
{
    unsigned site = kind >> 2;
    if (site >= 1 && site <= 5) {
        unsigned reason = cyc_credit.on ? cyc_bus_reason : 0;
        // A reason beyond the table is folded into CYC_CREDIT_OFF so that the index stays in
        // range.
        cyc_hr.full[site][reason < CYC_CREDIT_REASONS ? reason : CYC_CREDIT_OFF][cyc_ppu_sched_reason()] += 1;
    } else if (site == 6) {
        cyc_hr.io_read[read_slot(address)] += 1;
    } else if (site == 7) {
        cyc_hr.io_write[write_slot(address)] += 1;
    } else if (site < 10) {
        cyc_hr.site[site] += 1;
    }
    if ((kind & 3) == 3)
        cyc_hr.fetch_full += 1;
}

static inline uint64_t open_cycles(void)
{
    // spent packs two counts of the open interval, cycles in the low 16 bits and opcode fetches
    // above: 0x30007 means 7 cycles and 3 fetches. More than 0xFFFF open cycles would carry into
    // the fetches.
    return cyc_credit.spent & 0xFFFF;
}
static inline uint64_t open_fetches(void)
{
    return cyc_credit.spent >> 16;
}

static uint64_t instruction_total(void)
{
    // The base makes up the difference between this process's counters and the total carried in a
    // loaded state.
    return cyc_hr.fetch_full + hr.instruction_base + cyc_hr.fetch_credited + open_fetches();
}

// Charges everything since the last marks to hr.context and moves the marks, so calling it twice
// in a row adds nothing the second time.
static void close(void)
{
    uint64_t instructions = instruction_total();
    cyc_cpu.hr_instructions = instructions;
    uint64_t now = cyc_hw.cycles + open_cycles();
    unsigned c = hr.context;
    // The differences are unsigned; a total that has gone below its mark is skipped here rather
    // than wrapped into a huge charge.
    if (now >= hr.cycle_mark)
        hr.cycles[c] += now - hr.cycle_mark;
    // Isolated calls run nothing on credit of their own.
    uint64_t credited = cyc_credit.cycles + (cyc_cpu.isolated ? 0 : open_cycles());
    if (credited >= hr.credited_mark)
        hr.credited[c] += credited - hr.credited_mark;
    hr.credited_mark = credited;
    hr.cycle_mark = now;
    hr.dma[c] += cyc_hr.dma - hr.dma_mark;
    hr.dma_mark = cyc_hr.dma;
    hr.instructions[c] += instructions - hr.instruction_mark;
    hr.instruction_mark = instructions;
}

static void report_at_exit(void)
{
    // The flag is read at exit, not at registration, so a program can still clear it after
    // cyc_hr_init.
    if (cyc_hr_exit_report)
        cyc_hr_report();
}

void cyc_hr_init(void)
{
    // Allocation and the exit handler happen once; the marks and context below are reset on each
    // call, while the accumulated totals stay.
    if (!hr.initialised) {
        hr.initialised = 1;
        atexit(report_at_exit);
        const char *path = getenv("HR_PCHIST");
        if (path && *path) {
            hr.hist_cycles = (uint64_t *)calloc(HIST_ENTRIES, sizeof(uint64_t));
            hr.hist_counts = (uint32_t *)calloc(HIST_ENTRIES, sizeof(uint32_t));
            if (hr.hist_cycles && hr.hist_counts) {
                // This flag makes the interpreter call cyc_hr_count_pc and the frame runner choose
                // the profiled native pages.
                cyc_cpu.profiling = 1;
            } else {
                // Both tables or neither: a null hist_cycles is what cyc_hr_count_pc takes as
                // "histogram off".
                free(hr.hist_cycles);
                free(hr.hist_counts);
                hr.hist_cycles = nullptr;
                hr.hist_counts = nullptr;
            }
        }
    }
    hr.has_last = 0;
    hr.depth = 0;
    hr.context = CTX_MAIN;
    hr.cycle_mark = cyc_hw.cycles + open_cycles();
    uint64_t instructions = instruction_total();
    cyc_cpu.hr_instructions = instructions;
    hr.instruction_mark = instructions;
    hr.credited_mark = cyc_credit.cycles;
    hr.dma_mark = cyc_hr.dma;
}

void cyc_hr_enter_interrupt(uint16_t vector)
{
    // The cycles up to here belong to the interrupted context, so they are charged before it
    // changes.
    close();
    // With all sixteen slots in use the context is not saved, which keeps the write inside the
    // stack.
    if (hr.depth <= 15)
        hr.stack[hr.depth++] = hr.context;
    if (vector == 0xFFFA) {
        hr.nmi_entries += 1;
        hr.context = CTX_NMI;
    } else if (vector == 0xFFFE) {
        hr.irq_entries += 1;
        hr.context = CTX_IRQ;
    } else {
        hr.context = CTX_MAIN;
    }
}

void cyc_hr_leave_interrupt(void)
{
    close();
    // An RTI without a matching entry finds the stack empty and falls back to the main context.
    hr.context = hr.depth ? hr.stack[--hr.depth] : (uint8_t)CTX_MAIN;
}

void cyc_hr_sync(void)
{
    close();
}

void cyc_hr_rebase(void)
{
    hr.has_last = 0;
    hr.cycle_mark = cyc_hw.cycles + open_cycles();
    hr.instruction_mark = cyc_cpu.hr_instructions;
    hr.credited_mark = cyc_credit.cycles;
    // Chosen so that instruction_total() equals the loaded count: with 1000 loaded, 300 full and
    // 500 credited fetches, the base is 200. A smaller loaded count wraps the base, and the
    // unsigned sum still comes out right.
    hr.instruction_base = cyc_cpu.hr_instructions - cyc_hr.fetch_credited - cyc_hr.fetch_full - open_fetches();
    hr.dma_mark = cyc_hr.dma;
}

// An instruction's cycles are known only when the next one starts, so each call charges the time
// since the last one to the previous index.
void cyc_hr_count_pc(uint16_t pc)
{
    if (!hr.hist_cycles)
        return;
    uint64_t now = cyc_hw.cycles + open_cycles();
    // A gap above 4095 cycles, or a clock that went backwards, is charged to no instruction.
    if (hr.has_last && now >= hr.last_mark && now - hr.last_mark <= 4095)
        hr.hist_cycles[hr.last_index] += now - hr.last_mark;
    uint32_t index = pc;
    // ROM is counted by PRG offset, so banks sharing an address stay apart: $9234 in a window at
    // offset 0x1F000 gives 0x27234. The mask folds offsets above 256 KiB onto the same entries.
    if (pc >= 0x8000)
        index = 0x8000 + (((uint32_t)cyc_cart.prg_off[(pc >> 12) & 7] & 0x3F000) | (pc & 0xFFF));
    hr.hist_counts[index] += 1;
    hr.last_index = index;
    hr.last_mark = now;
    hr.has_last = 1;
}

void cyc_log_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (hr.target) {
        size_t room = hr.target_size - hr.target_pos;
        int n = vsnprintf(hr.target + hr.target_pos, room, format, args);
        if (n > 0) {
            // vsnprintf returns the untruncated length. With 4 bytes of room and 8 characters to
            // print, the position moves by 3, onto the NUL, so later calls find room 1 and add
            // nothing.
            size_t step = (size_t)n < room ? (size_t)n : room - 1;
            hr.target_pos += step;
        }
    } else {
        vprintf(format, args);
    }
    va_end(args);
}

typedef unsigned long long ull;

static void write_report(void)
{
    close();
    cyc_log_message("HR_frames frames=%llu nmi=%llu irq=%llu\n", (ull)cyc_cpu.frame_count, (ull)hr.nmi_entries,
                    (ull)hr.irq_entries);
    cyc_log_message("HR_guest instructions=%llu main=%llu nmi=%llu irq=%llu cycles_main=%llu cycles_nmi=%llu "
                    "cycles_irq=%llu\n",
                    (ull)cyc_cpu.hr_instructions, (ull)hr.instructions[0], (ull)hr.instructions[1],
                    (ull)hr.instructions[2], (ull)hr.cycles[0], (ull)hr.cycles[1], (ull)hr.cycles[2]);
    uint64_t reason_sum[CYC_CREDIT_REASONS] = {}, reason_class[CYC_CREDIT_REASONS][CYC_PPU_WAITS] = {};
    for (unsigned s = 1; s <= 5; s++) {
        uint64_t sum = 0;
        for (unsigned r = 0; r < CYC_CREDIT_REASONS; r++)
            for (unsigned k = 0; k < CYC_PPU_WAITS; k++) {
                sum += cyc_hr.full[s][r][k];
                reason_sum[r] += cyc_hr.full[s][r][k];
                reason_class[r][k] += cyc_hr.full[s][r][k];
            }
        // Assigned rather than added, so a second report does not count these cycles twice.
        cyc_hr.site[s] = sum;
    }
    uint64_t reads = 0, writes = 0;
    for (uint64_t v : cyc_hr.io_read)
        reads += v;
    for (uint64_t v : cyc_hr.io_write)
        writes += v;
    cyc_hr.site[6] = reads;
    cyc_hr.site[7] = writes;
    uint64_t total = 0;
    for (uint64_t v : cyc_hr.site)
        total += v;
    uint64_t ctx[3];
    // What ran neither on credit nor as DMA is the context's share of full cycles.
    for (int c = 0; c < 3; c++)
        ctx[c] = hr.cycles[c] - hr.credited[c] - hr.dma[c];
    cyc_log_message("HR_full cycles=%llu ctx_main=%llu ctx_nmi=%llu ctx_irq=%llu dma=%llu dma_oam=%llu\n", (ull)total,
                    (ull)ctx[0], (ull)ctx[1], (ull)ctx[2], (ull)cyc_hr.dma, (ull)cyc_hr.dma_oam);
    // Each row is built from fragments without a newline; the next heading begins with the one
    // that ends it.
    cyc_log_message("HR_full_site");
    for (int s = 0; s < 10; s++)
        cyc_log_message(" %s=%llu", site_names[s], (ull)cyc_hr.site[s]);
    cyc_log_message("\nHR_full_reason");
    for (int r = 0; r < (int)CYC_CREDIT_REASONS; r++)
        cyc_log_message(" %s=%llu", cyc_credit_reason_names[r], (ull)reason_sum[r]);
    cyc_log_message("\nHR_io_read");
    for (int i = 0; i < 10; i++)
        cyc_log_message(" %s=%llu", read_names[i], (ull)cyc_hr.io_read[i]);
    cyc_log_message("\nHR_io_write");
    for (int i = 0; i < 21; i++)
        cyc_log_message(" w%s=%llu", write_names[i], (ull)cyc_hr.io_write[i]);
    uint64_t ends[5] = {}, rows[17] = {};
    for (int r = 0; r < 17; r++)
        for (int e = 0; e < 5; e++) {
            ends[e] += cyc_hr.interval[r][e];
            rows[r] += cyc_hr.interval[r][e];
        }
    cyc_log_message("\nHR_interval cycles=%llu ctx_main=%llu ctx_nmi=%llu ctx_irq=%llu end_limit=%llu "
                    "end_io_read=%llu end_io_write=%llu end_cs_other=%llu end_other=%llu\n",
                    (ull)(cyc_credit.cycles + open_cycles()), (ull)hr.credited[0], (ull)hr.credited[1],
                    (ull)hr.credited[2], (ull)ends[0], (ull)ends[1], (ull)ends[2], (ull)ends[3], (ull)ends[4]);
    cyc_log_message("HR_interval_len_log2");
    for (unsigned r = 0; r < 17; r++)
        cyc_log_message(" b%u=%llu", r, (ull)rows[r]);
    cyc_log_message("\n");
    cyc_log_message("HR_reason_x_ppu (rows: primary reason; cols: ppu blank general unknown idle_end mmc3_a12 "
                    "line_249 limit_nonzero)\n");
    for (int r = 0; r < (int)CYC_CREDIT_REASONS; r++) {
        if (!reason_sum[r])
            continue;
        cyc_log_message("HR_x %s", cyc_credit_reason_names[r]);
        for (int k = 0; k < CYC_PPU_WAITS; k++)
            cyc_log_message(" %llu", (ull)reason_class[r][k]);
        cyc_log_message("\n");
    }
    cyc_ppu_report();
    cyc_apu_report();
}

void cyc_hr_report(void)
{
    write_report();
    fflush(stdout);
    const char *path = getenv("HR_PCHIST");
    if (!path || !*path || !hr.hist_cycles || !hr.hist_counts)
        return;
    FILE *f = fopen(path, "w");
    if (!f)
        return;
    for (uint32_t i = 0; i < HIST_ENTRIES; i++)
        if (hr.hist_cycles[i] || hr.hist_counts[i])
            fprintf(f, "%05X %llu %u\n", i, (ull)hr.hist_cycles[i], hr.hist_counts[i]);
    fclose(f);
}

size_t cyc_hr_report_to_buffer(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    // Redirects cyc_log_message for the length of the report. The target must be cleared
    // afterwards, or later messages would go on writing into the caller's buffer.
    hr.target = buffer;
    hr.target_size = size;
    hr.target_pos = 0;
    write_report();
    size_t n = hr.target_pos;
    hr.target = nullptr;
    hr.target_size = 0;
    hr.target_pos = 0;
    return n;
}
