// Test harness for the PPU tests: loads an image, powers the machine on in
// the facade's order and runs frames, single CPU cycles or single dots.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"

inline std::vector<uint8_t> ppu_test_read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

inline bool ppu_test_load(const std::vector<uint8_t> &image)
{
    return !image.empty() && cyc_cart_load_ines(image.data(), image.size());
}

inline bool ppu_test_load_fixture(const char *name)
{
    return ppu_test_load(ppu_test_read_file(std::string(CYC_FIXTURE_DIR) + "/" + name + ".nes"));
}

// NROM image, 32 KB PRG of NOPs; CHR ROM of chr_banks x 8 KB (0: 8 KB CHR RAM).
inline std::vector<uint8_t> ppu_test_nrom_image(int chr_banks, uint8_t flags6 = 0x01)
{
    std::vector<uint8_t> image(16 + 32768 + chr_banks * 8192, 0xEA);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, (uint8_t)chr_banks, flags6, 0};
    std::copy(header, header + 16, image.begin());
    for (int i = 0; i < chr_banks * 8192; i++)
        image[16 + 32768 + i] = (uint8_t)(i * 7);
    return image;
}

// The machine power-on in the region asked for, then a CPU reset request.
inline void ppu_test_power_on(unsigned align, unsigned pal = 0)
{
    cyc_machine_set_region(pal);
    cyc_machine_power_on(align);
    cyc_machine_set_region(0);
    cyc_machine_reset();
}

inline void ppu_test_run_frames(int n)
{
    for (int i = 0; i < n; i++)
        cyc_run_frame();
}

// One dot (both half-dots) outside any CPU cycle.
inline void ppu_test_step_dot()
{
    cyc_ppu_half_dot_first();
    cyc_ppu_half_dot_second();
}

inline void ppu_test_step_dots(int n)
{
    for (int i = 0; i < n; i++)
        ppu_test_step_dot();
}

// Dot by dot until the PPU stands at the scanline and dot (at most 200,000).
inline void ppu_test_run_to(unsigned scanline, unsigned dot)
{
    for (long guard = 0; guard < 200000 && !(cyc_ppu.scanline == scanline && cyc_ppu.dot == dot); guard++)
        ppu_test_step_dot();
}

// A register write as the bus makes it: the access point sits at tick 0.
inline void ppu_test_reg_write(uint16_t address, uint8_t value)
{
    cyc_hw.tick = 0;
    cyc_ppu_write_register(address, value);
    cyc_hw.data_bus = value;
}

// Register accesses followed by the rest of their instruction (six dots),
// so that the data port finishes; VRAM through $2006 and $2007.
inline uint8_t ppu_test_port_read(uint16_t address)
{
    cyc_hw.tick = 0;
    uint8_t v = cyc_ppu_read_register(address);
    cyc_hw.data_bus = v;
    ppu_test_step_dots(6);
    return v;
}
inline void ppu_test_port_write(uint16_t address, uint8_t value)
{
    ppu_test_reg_write(address, value);
    ppu_test_step_dots(6);
}
inline void ppu_test_set_address(uint16_t a)
{
    ppu_test_port_write(0x2006, (uint8_t)(a >> 8));
    ppu_test_port_write(0x2006, (uint8_t)a);
}
inline void ppu_test_vram_write(uint16_t a, uint8_t value)
{
    ppu_test_set_address(a);
    ppu_test_port_write(0x2007, value);
}
// The second read returns the byte the first one buffered.
inline uint8_t ppu_test_vram_read(uint16_t a)
{
    ppu_test_set_address(a);
    ppu_test_port_read(0x2007);
    return ppu_test_port_read(0x2007);
}

// FNV-1a 64 over the indexed picture.
inline uint64_t ppu_test_picture_hash()
{
    uint64_t h = 0xCBF29CE484222325ull;
    const uint8_t *bytes = (const uint8_t *)cyc_ppu_picture;
    for (size_t i = 0; i < sizeof cyc_ppu_picture; i++)
        h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// Writes the picture as a binary PPM (for looking at a failing case).
inline void ppu_test_write_ppm(const char *path)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n256 240\n255\n");
    for (int i = 0; i < CYC_PPU_PIXELS; i++) {
        uint32_t c = cyc_ppu_palette[cyc_ppu_picture[i] & 0x1FF];
        uint8_t rgb[3] = {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}
