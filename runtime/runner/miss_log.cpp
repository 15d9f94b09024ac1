// The miss log ("4k:PAGE:ADDR COUNT" lines) and its merge with older files.
#include "miss_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_cart.h"
#include "cyc_machine.h"

int cyc_miss_log_alloc(void)
{
    const uint64_t space = cyc_native_bank_pc_space();
    cyc_miss_bank_counts = (uint32_t *)calloc(space ? space : 1, sizeof(uint32_t));
    cyc_miss_pc_counts = (uint32_t *)calloc(65536, sizeof(uint32_t));
    cyc_miss_opcodes = (uint8_t *)calloc(65536, 32);
    return cyc_miss_bank_counts && cyc_miss_pc_counts && cyc_miss_opcodes;
}

static void add_count(uint32_t page, uint32_t address, uint32_t count)
{
    const uint32_t pages = (uint32_t)(cyc_native_bank_pc_space() >> 15);
    if (address < 0x8000 || address > 0xFFFF || page >= pages)
        return;
    uint32_t *c = &cyc_miss_bank_counts[(page << 15) | (address & 0x7FFF)];
    *c = count > 0xFFFFFFFFu - *c ? 0xFFFFFFFFu : *c + count;
}

// One line of an older file in any of the three forms it has had.
static void merge_line(const char *line)
{
    unsigned page, address, count = 1;
    const uint32_t pages = (uint32_t)(cyc_native_bank_pc_space() >> 15);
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
        page = (bank * 2 + ((address >> 12) & 1)) & (pages - 1);
        add_count(page, address, count);
        return;
    }
    count = 1;
    if (sscanf(line, "%x %u", &address, &count) >= 1) {
        if (address < 0x8000 || address > 0xFFFF)
            return;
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

uint32_t cyc_miss_log_write(const char *path, const char *program_name)
{
    const uint64_t space = cyc_native_bank_pc_space();
    uint32_t this_run = 0;
    for (uint64_t k = 0; k < space; k++)
        this_run += cyc_miss_bank_counts[k] != 0;

    if (FILE *old = fopen(path, "r")) {
        char line[129];
        while (fgets(line, sizeof line, old)) {
            if (line[0] != '#')
                merge_line(line);
            // A line longer than the buffer: skip its rest.
            while (!strchr(line, '\n') && fgets(line, sizeof line, old)) {
            }
        }
        fclose(old);
    }

    FILE *f = fopen(path, "w");
    if (!f)
        return this_run;
    fprintf(f,
            "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
            "# Written by %s --miss-log (merged across runs).\n",
            program_name ? program_name : "cyc_interp");
    for (uint64_t k = 0; k < space; k++) {
        if (!cyc_miss_bank_counts[k])
            continue;
        uint32_t page;
        uint16_t address;
        cyc_native_split_bank_pc((uint32_t)k, &page, &address);
        fprintf(f, "4k:%02X:%04X %u\n", page, address, cyc_miss_bank_counts[k]);
    }
    uint32_t ram_addresses = 0, single = 0, several = 0;
    for (uint32_t a = 0; a < 65536; a++)
        ram_addresses += cyc_miss_pc_counts[a] != 0;
    if (ram_addresses) {
        fprintf(f,
                "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
                "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
                "# there; 1 means only operands change at that address.\n"
                "# address count opcodes\n",
                ram_addresses);
        for (uint32_t a = 0; a < 65536; a++) {
            if (!cyc_miss_pc_counts[a])
                continue;
            const int ops = popcount32(cyc_miss_opcodes + a * 32);
            fprintf(f, "# %04X %u %u\n", a, cyc_miss_pc_counts[a], ops);
            if (ops == 1)
                single++;
            else
                several++;
        }
        fprintf(f, "# %u addresses with one opcode, %u with several\n", single, several);
    }
    fclose(f);
    return this_run;
}
