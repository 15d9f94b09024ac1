// Snapshots of the PPU record, picture, mask, board and cycle count for the
// scheduler's differential tests, a bare bus cycle, and a recorder of the
// background layer's pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "facade_machine.h"
#include "mod_runtime.h"
#include "ppu.h"
#include "zapper.h"

namespace sched_test
{

struct Snapshot {
    CycPpu ppu;
    CycPpuSched sched;
    std::vector<uint16_t> picture;
    std::vector<uint8_t> mask;
    std::vector<CycPpuLine> lines;
    std::vector<uint8_t> cart;
    CycZapper zapper;
    uint64_t cycles;
};

inline Snapshot take()
{
    Snapshot s;
    s.ppu = cyc_ppu;
    s.sched = cyc_ppu_sched;
    s.picture.assign(cyc_ppu_picture, cyc_ppu_picture + CYC_PPU_PIXELS);
    s.mask.assign(cyc_ppu_bg_mask, cyc_ppu_bg_mask + CYC_PPU_PIXELS);
    s.lines.assign(cyc_ppu_lines, cyc_ppu_lines + CYC_PPU_HEIGHT);
    const uint8_t *cart = (const uint8_t *)&cyc_cart;
    s.cart.assign(cart, cart + sizeof cyc_cart);
    s.zapper = cyc_zapper;
    s.cycles = cyc_hw.cycles;
    return s;
}

inline void restore(const Snapshot &s)
{
    cyc_ppu = s.ppu;
    cyc_ppu_sched = s.sched;
    std::copy(s.picture.begin(), s.picture.end(), cyc_ppu_picture);
    std::copy(s.mask.begin(), s.mask.end(), cyc_ppu_bg_mask);
    std::copy(s.lines.begin(), s.lines.end(), cyc_ppu_lines);
    std::memcpy(&cyc_cart, s.cart.data(), sizeof cyc_cart);
    cyc_zapper = s.zapper;
    cyc_hw.cycles = s.cycles;
}

// Offset of the first differing byte of the PPU record, or -1.
inline long first_ppu_difference(const CycPpu &a, const CycPpu &b)
{
    const uint8_t *x = (const uint8_t *)&a;
    const uint8_t *y = (const uint8_t *)&b;
    for (size_t i = 0; i < sizeof(CycPpu); i++)
        if (x[i] != y[i])
            return (long)i;
    return -1;
}

inline void expect_same(const Snapshot &a, const Snapshot &b, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(first_ppu_difference(a.ppu, b.ppu), -1);
    EXPECT_TRUE(a.picture == b.picture);
    EXPECT_TRUE(a.mask == b.mask);
    EXPECT_EQ(std::memcmp(a.lines.data(), b.lines.data(), a.lines.size() * sizeof(CycPpuLine)), 0);
    EXPECT_TRUE(a.cart == b.cart);
    EXPECT_EQ(std::memcmp(&a.zapper, &b.zapper, sizeof a.zapper), 0);
    EXPECT_EQ(a.cycles, b.cycles);
}

// A program that sets MMC1's control to $1E (4 KB CHR pages), CHR page 1 at
// $0000 and page 4 at $1000, written bit by bit (harmless writes to ROM on
// NROM), then spins.
inline std::vector<uint8_t> mmc1_pages_program()
{
    std::vector<uint8_t> program = {0x78, 0xA9, 0x1E};
    for (uint8_t reg : {0x80, 0xA0, 0xC0}) {
        if (reg == 0xA0)
            program.insert(program.end(), {0xA9, 0x01});
        if (reg == 0xC0)
            program.insert(program.end(), {0xA9, 0x04});
        for (int bit = 0; bit < 5; bit++)
            program.insert(program.end(), {0x8D, 0x00, reg, 0x4A});
    }
    const uint8_t spin = (uint8_t)program.size();
    program.insert(program.end(), {0x4C, spin, 0xC0});
    return program;
}

inline void step_cycle()
{
    cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
    cyc_bus_read(0x0000);
    cyc_bus_cycle_end(0);
}

struct LayerPut {
    uint32_t cell;
    uint8_t colour, emphasis, greyscale;
    bool operator==(const LayerPut &) const = default;
};
inline std::vector<LayerPut> layer_puts;

inline void record_layer_put(void *, uint32_t cell, uint8_t colour, uint8_t emphasis, uint8_t greyscale)
{
    layer_puts.push_back({cell, colour, emphasis, greyscale});
}

} // namespace sched_test
