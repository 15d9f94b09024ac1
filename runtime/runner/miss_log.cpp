// The miss log ("4k:PAGE:ADDR COUNT" lines) and its merge with older files.
#include "miss_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "file_io.h"

// The counts are kept in globals that the add and write steps below index without a null check, so
// a run may go on only after a 1 from here.
int cyc_miss_log_alloc(void)
{
    const uint64_t space = cyc_native_bank_pc_space();
    // calloc of zero elements may return null, which the result below would report as out of
    // memory, so an empty bank space still asks for one element.
    cyc_miss_bank_counts = (uint32_t *)calloc(space ? space : 1, sizeof(uint32_t));
    cyc_miss_pc_counts = (uint32_t *)calloc(65536, sizeof(uint32_t));
    // Each address owns 32 bytes, that is 256 bits, one for each opcode value; popcount32 turns
    // them into the number of distinct opcodes.
    cyc_miss_opcodes = (uint8_t *)calloc(65536, 32);
    return cyc_miss_bank_counts && cyc_miss_pc_counts && cyc_miss_opcodes;
}

// Adds to one slot of the bank histogram. The numbers come from a text file, so an address below
// 0x8000 or a page past the bank space is dropped before it can index the array.
static void add_count(uint32_t page, uint32_t address, uint32_t count)
{
    const uint32_t pages = (uint32_t)(cyc_native_bank_pc_space() >> 15);
    if (address < 0x8000 || address > 0xFFFF || page >= pages)
        return;
    // A page owns 0x8000 slots, one for each address from 0x8000: page 3 at 0x9234 is slot 0x18000
    // + 0x1234 = 0x19234. The sum stops at 0xFFFFFFFF; comparing with the room left avoids a wrap.
    uint32_t *c = &cyc_miss_bank_counts[(page << 15) | (address & 0x7FFF)];
    *c = count > 0xFFFFFFFFu - *c ? 0xFFFFFFFFu : *c + count;
}

// One line of an older file in any of the three forms it has had.
static void merge_line(const char *line)
{
    unsigned page, address, count = 1;
    const uint32_t pages = (uint32_t)(cyc_native_bank_pc_space() >> 15);
    // The prefixed form is tried first and the bare address last, since the bare pattern would
    // also accept the start of a "bank:address" line and take the bank for an address. Two
    // conversions are enough here: a missing count leaves the preset 1.
    if (sscanf(line, "4k:%x:%x %u", &page, &address, &count) >= 2) {
        add_count(page, address, count);
        return;
    }
    unsigned bank;
    count = 1;
    if (sscanf(line, "%x:%x %u", &bank, &address, &count) >= 2) {
        // 8 KB banks: two 4 KB pages each.
        if (bank >= (pages + 1) / 2 || !pages)
            return;
        // Address bit 12 picks the half of the bank: with 16 pages, bank 5 at B000 gives 5 * 2 + 1
        // = page 11. With a single page the mask folds both halves onto page 0.
        page = (bank * 2 + ((address >> 12) & 1)) & (pages - 1);
        add_count(page, address, count);
        return;
    }
    count = 1;
    if (sscanf(line, "%x %u", &address, &count) >= 1) {
        if (address < 0x8000 || address > 0xFFFF)
            return;
        // This form names no bank, so the page is the one the bus reports for the address at the
        // time of the merge.
        add_count(cyc_bus_prg_page((uint16_t)address), address, count);
    }
}

static int popcount32(const uint8_t *bits)
{
    int n = 0;
    for (int i = 0; i < 32; i++)
        n += __builtin_popcount(bits[i]);
    return n;
}

static void append(std::string *out, const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    // vsnprintf returns the length it wanted, not the length it stored, so one call adds at most
    // 511 characters and a longer text has to be split over several calls.
    const int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n > 0)
        out->append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// The merge adds the old file into the live histogram, so this belongs once at the end of a run: a
// second call would read back its own totals and count them twice.
int cyc_miss_log_write(const char *path, const char *program_name, uint32_t *this_run, char *reason, size_t reason_size)
{
    const uint64_t space = cyc_native_bank_pc_space();
    uint32_t counted = 0;
    for (uint64_t k = 0; k < space; k++)
        counted += cyc_miss_bank_counts[k] != 0;
    *this_run = counted;

    // The previous counts: a file that exists but cannot be read is not
    // replaced, so its history is never lost.
    uint8_t *old = nullptr;
    size_t old_size = 0;
    const int status =
        cyc_file_read_checked(path, 0, CYC_MISS_LOG_MAX_BYTES, "the miss log", &old, &old_size, reason, reason_size);
    if (status != CYC_READ_OK && status != CYC_READ_MISSING)
        return 0;
    for (size_t at = 0; at < old_size;) {
        size_t end = at;
        while (end < old_size && old[end] != '\n')
            end++;
        // Lines of up to 128 characters; the rest of a longer line is skipped.
        char line[129];
        // sscanf needs a terminated string, so each line is copied out of the file buffer first. A
        // last line without a newline is merged as well.
        const size_t n = end - at < 128 ? end - at : 128;
        memcpy(line, old + at, n);
        line[n] = 0;
        if (line[0] != '#')
            merge_line(line);
        at = end + 1;
    }
    free(old);

    std::string text;
    append(&text,
           "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
           "# Written by %s --miss-log (merged across runs).\n",
           program_name ? program_name : "cyc_interp");
    for (uint64_t k = 0; k < space; k++) {
        if (!cyc_miss_bank_counts[k])
            continue;
        uint32_t page;
        uint16_t address;
        cyc_native_split_bank_pc((uint32_t)k, &page, &address);
        append(&text, "4k:%02X:%04X %u\n", page, address, cyc_miss_bank_counts[k]);
    }
    uint32_t ram_addresses = 0, single = 0, several = 0;
    for (uint32_t a = 0; a < 65536; a++)
        ram_addresses += cyc_miss_pc_counts[a] != 0;
    // These lines all begin with "#", so the next merge passes over them and the RAM figures
    // describe a single run.
    if (ram_addresses) {
        append(&text,
               "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
               "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
               "# there; 1 means only operands change at that address.\n"
               "# address count opcodes\n",
               ram_addresses);
        for (uint32_t a = 0; a < 65536; a++) {
            if (!cyc_miss_pc_counts[a])
                continue;
            const int ops = popcount32(cyc_miss_opcodes + a * 32);
            append(&text, "# %04X %u %u\n", a, cyc_miss_pc_counts[a], ops);
            if (ops == 1)
                single++;
            else
                several++;
        }
        append(&text, "# %u addresses with one opcode, %u with several\n", single, several);
    }
    return cyc_file_write_atomic_ex(path, text.data(), text.size(), reason, reason_size);
}
