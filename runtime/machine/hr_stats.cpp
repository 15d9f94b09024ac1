#include "hr_stats.h"

void cyc_hr_init(void) {}
void cyc_hr_count_pc(uint16_t) {}
void cyc_hr_enter_interrupt(uint16_t) {}
void cyc_hr_leave_interrupt(void) {}
void cyc_hr_sync(void) {}
void cyc_hr_rebase(void) {}
size_t cyc_hr_report_to_buffer(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    return 0;
}
#include <cstdarg>
#include <cstdio>
void cyc_log_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}
