// Hot-path statistics entry points called by the CPU. The counters are not
// collected yet: the calls are the places where they will be taken.
#pragma once
#include <cstddef>
#include <cstdint>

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
