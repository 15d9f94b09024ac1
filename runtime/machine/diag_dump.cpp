// Text dumps of the machine: the register dump and the memory dump.
#include "apu.h"
#include "bus.h"
#include "cyc_cart.h"
#include "machine.h"
#include "ppu.h"

// Prints the machine as labelled text to a FILE the caller has opened. The register dump writes
// the clock and bus fields itself, then calls on the cartridge, PPU and APU for theirs. The memory
// dump collects the live pointers and sizes and passes them to a printer that works from its
// arguments alone, so that printer can also show memories held outside the live records.
void cyc_diag_dump_state(FILE *f)
{
    const CycHw &hw = cyc_hw;
    fprintf(f,
            "hw.tick %02X\nhw.align %02X\nhw.cycles %llu\nhw.cpu_addr %04X\nhw.cpu_reading %02X\nhw.data_bus %02X\n"
            "hw.internal_bus %02X\nhw.data_driven %02X\nhw.irq_line %02X\n",
            hw.tick, hw.align, (unsigned long long)hw.cycles, hw.cpu_addr, hw.cpu_reading, hw.data_bus, hw.internal_bus,
            hw.data_driven, hw.irq_line);
    if (cyc_region.pal)
        fprintf(f, "region.pal 1\nregion.phase %u\n", cyc_region.phase);
    cyc_cart_dump_text(f);
    fprintf(f, "extra.scanlines %u\nextra.line %u\nextra.active %u\n", cyc_extra.scanlines, cyc_extra.line,
            cyc_extra.active);
    cyc_ppu_dump_fields(f);
    cyc_apu_dump_fields(f);
}

// Lines of up to 32 bytes: "name OFFS: XX XX ...".
static void print_block(FILE *f, const char *name, const uint8_t *bytes, uint32_t size, uint8_t mask)
{
    // Size 40 gives a full line at 0000 and eight bytes at 0020; size 0 prints nothing.
    for (uint32_t line = 0; line < size; line += 32) {
        fprintf(f, "%s %04X:", name, line);
        for (uint32_t i = line; i < size && i < line + 32; i++)
            fprintf(f, " %02X", bytes[i] & mask);
        fputc('\n', f);
    }
}

void cyc_diag_print_memories(FILE *f, uint64_t cycles, const uint8_t *ram, const uint8_t *ciram, uint32_t ciram_size,
                             const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, uint32_t chr_ram_size,
                             const uint8_t *wram, uint32_t wram_size, const uint16_t *picture)
{
    fprintf(f, "cycles %llu\n", (unsigned long long)cycles);
    print_block(f, "ram", ram, 2048, 0xFF);
    print_block(f, "ciram", ciram, ciram_size, 0xFF);
    print_block(f, "oam", oam, 256, 0xFF);
    // Palette entries are six bits wide; the mask matches the one the memory hash applies.
    print_block(f, "palette", palette, 32, 0x3F);
    // A null pointer leaves the block out altogether, header included.
    if (chr_ram)
        print_block(f, "chr_ram", chr_ram, chr_ram_size, 0xFF);
    if (wram)
        print_block(f, "wram", wram, wram_size, 0xFF);
    for (int y = 0; y < CYC_PPU_HEIGHT; y++) {
        fprintf(f, "frame %3d:", y);
        for (int x = 0; x < CYC_PPU_WIDTH; x++)
            fprintf(f, " %03X", picture[y * CYC_PPU_WIDTH + x]);
        fputc('\n', f);
    }
}

void cyc_diag_dump_memory(FILE *f)
{
    uint32_t ciram_size, chr_size, wram_size;
    uint8_t *ciram = cyc_machine_nametable_ram(&ciram_size);
    uint8_t *chr = cyc_machine_chr_ram(&chr_size);
    uint8_t *wram = cyc_machine_wram(&wram_size);
    // The memory hash passes these same arguments, so both cover the same bytes.
    cyc_diag_print_memories(f, cyc_hw.cycles, cyc_hw.ram, ciram, ciram_size, cyc_ppu.oam, cyc_ppu.palette, chr,
                            chr_size, wram, cyc_cart.wram_size, cyc_ppu_picture);
    unsigned exram = cyc_cart_board()->exram_size;
    for (unsigned i = 0; i < exram; i++) {
        // The line break goes before bytes 32, 64 and so on, so the last row stays open until the
        // newline after the loop.
        if (i == 0)
            fprintf(f, "exram %02X", cyc_cart.exram[i]);
        else
            fprintf(f, i % 32 == 0 ? "\nexram %02X" : " %02X", cyc_cart.exram[i]);
    }
    if (exram)
        fputc('\n', f);
}
