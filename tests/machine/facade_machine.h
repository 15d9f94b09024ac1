// Small cartridges built in memory for the facade tests, loaded and powered
// on through the facade.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"

struct FacadeImage {
    unsigned mapper = 0;
    unsigned prg_banks = 2; // 16 KB units
    unsigned chr_banks = 1; // 8 KB units; 0 for CHR RAM
    uint8_t flags6 = 0;     // bit 3 four-screen, bit 1 battery
    bool nes2 = false;
    uint8_t prg_ram_shift = 0;         // NES 2.0 byte 10: volatile low nibble, battery high nibble
    uint8_t chr_ram_shift = 0;         // NES 2.0 byte 11
    std::vector<uint8_t> program = {}; // placed at $C000, the start of the last 16 KB bank
};

inline std::vector<uint8_t> facade_build(const FacadeImage &img)
{
    size_t prg = img.prg_banks * 16384u, chr = img.chr_banks * 8192u;
    std::vector<uint8_t> bytes(16 + prg + chr, 0);
    memcpy(bytes.data(), "NES\x1A", 4);
    bytes[4] = (uint8_t)img.prg_banks;
    bytes[5] = (uint8_t)img.chr_banks;
    bytes[6] = (uint8_t)(img.flags6 | (img.mapper & 0x0F) << 4);
    bytes[7] = (uint8_t)((img.mapper & 0xF0) | (img.nes2 ? 0x08 : 0));
    if (img.nes2) {
        bytes[10] = img.prg_ram_shift;
        bytes[11] = img.chr_ram_shift;
    }
    uint8_t *p = bytes.data() + 16;
    memset(p, 0xEA, prg);
    // The program runs from the last 16 KB bank; vectors: reset $C000, NMI and IRQ $C100 (RTI).
    uint8_t *last = p + prg - 16384;
    for (size_t i = 0; i < img.program.size(); i++)
        last[i] = img.program[i];
    last[0x100] = 0x40;
    last[0x3FFA] = 0x00;
    last[0x3FFB] = 0xC1;
    last[0x3FFC] = 0x00;
    last[0x3FFD] = 0xC0;
    last[0x3FFE] = 0x00;
    last[0x3FFF] = 0xC1;
    for (size_t i = 0; i < chr; i++)
        p[prg + i] = (uint8_t)(i * 13 + 1);
    return bytes;
}

// Loads the image and powers on (align 0) with a CPU reset request.
inline bool facade_boot(const FacadeImage &img)
{
    std::vector<uint8_t> bytes = facade_build(img);
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return false;
    cyc_machine_power_on(0);
    cyc_machine_reset();
    return true;
}
