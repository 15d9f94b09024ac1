// Hot-path statistics: counters the bus and the fast-mode credit keep on the
// hot path, the guest-context accounting (main, NMI, IRQ), the optional PC
// histogram (HR_PCHIST) and the HR_ report written at exit or into a buffer.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    CYC_HR_END_LIMIT = 0,
    CYC_HR_END_IO_READ = 1,
    CYC_HR_END_IO_WRITE = 2,
    CYC_HR_END_CS_OTHER = 3,
    CYC_HR_END_OTHER = 4,
};

// Plain counters, zero at process start, never saved.
struct CycHrCounters {
    uint64_t site[10];       // full cycles per access site
    uint64_t full[6][20][7]; // [site 1..5][CYC_CREDIT_* reason][CYC_PPU_WAIT_* class]
    uint64_t io_read[10];
    uint64_t io_write[21];
    uint64_t interval[17][5]; // [floor(log2 length)][end reason]
    uint64_t fetch_full;      // opcode fetches as full cycles
    uint64_t fetch_credited;  // opcode fetches on credit (closed intervals)
    uint64_t dma;             // DMA cycles
    uint64_t dma_oam;         // of them OAM DMA
};
extern CycHrCounters cyc_hr;
// 1 (the default) writes the report at process exit, after everything the
// program printed; test programs set 0.
extern uint8_t cyc_hr_exit_report;

// One full cycle of the bus (kind = site * 4 + type).
void cyc_hr_count_full(uint16_t address, uint32_t kind);

void cyc_hr_init(void);
void cyc_hr_count_pc(uint16_t pc);
void cyc_hr_enter_interrupt(uint16_t vector);
void cyc_hr_leave_interrupt(void);

// Charges the cycles run so far before a state load or snapshot restore
// replaces the machine.
void cyc_hr_sync(void);
// After a load or restore: the loaded cycles are charged to no context.
void cyc_hr_rebase(void);
// Renders the report into buffer (cut to size - 1 characters, NUL-terminated);
// returns the length written, 0 for a null buffer or size 0.
size_t cyc_hr_report_to_buffer(char *buffer, size_t size);
// Writes the whole report (stdout, then the histogram file when asked for).
void cyc_hr_report(void);
// printf into the report target when one is set, else to stdout.
void cyc_log_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
