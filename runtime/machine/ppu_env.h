// What the PPU reads and calls outside itself: CPU and bus state, the
// facade's region and extra-scanline globals, the Zapper, the background
// layer, the cartridge record and the board's PPU-side hooks.
#pragma once

#include <cstdint>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "mod_runtime.h"
#include "zapper.h"

inline unsigned ppu_env_pal()
{
    return cyc_region.pal;
}
inline unsigned ppu_env_align()
{
    return cyc_hw.align;
}
// PAL: the CPU/PPU phase of the cycle whose ticks 1-15 run next.
inline unsigned ppu_env_phase()
{
    return cyc_region.phase;
}
// PAL: the phase at tick 1 of the first cycle the PPU is held back.
inline int ppu_env_held_phase()
{
    return cyc_bus_held_phase();
}
inline uint8_t ppu_env_data_bus()
{
    return cyc_hw.data_bus;
}
inline bool ppu_env_isolated()
{
    return cyc_cpu.isolated != 0;
}
inline void ppu_env_clock(int ticks)
{
    cyc_bus_clock_ppu(ticks);
}
inline unsigned ppu_env_extra_scanlines()
{
    return cyc_extra.scanlines;
}
inline unsigned ppu_env_extra_line()
{
    return cyc_extra.line;
}
inline void ppu_env_set_extra(unsigned active, unsigned line)
{
    cyc_extra.active = (uint8_t)active;
    cyc_extra.line = (uint16_t)line;
}
inline int32_t ppu_env_line_callback_scanline()
{
    return cyc_line_callback_scanline;
}
inline void ppu_env_line_reached()
{
    cyc_cpu.stop = 1;
    cyc_cpu.line_pending = 1;
}
inline void ppu_env_frame_done()
{
    cyc_cpu.frame_done = 1;
    cyc_cpu.stop = 1;
}
inline void ppu_env_zapper_dot()
{
    cyc_zapper_dots(1);
}
inline void ppu_env_zapper_dots(unsigned n)
{
    cyc_zapper_dots(n);
}
inline bool ppu_env_zapper_on()
{
    return cyc_zapper.port != 0;
}
inline void ppu_env_zapper_pixel(int x, int y, uint16_t pixel)
{
    cyc_zapper_pixel(x, y, pixel);
}

inline bool ppu_env_bg_layer_on()
{
    return cyc_mod_runtime.bg_layer_on != 0;
}
inline uint8_t *ppu_env_bg_history()
{
    return cyc_bg_layer_history;
}
inline void ppu_env_bg_layer_put(uint32_t cell, uint8_t emphasis, uint8_t greyscale)
{
    const CycModRuntime &m = cyc_mod_runtime;
    if (m.bg_layer_put)
        m.bg_layer_put(m.user, cell, cyc_bg_layer_history[3], emphasis, greyscale);
}

// A capability of the board (CYC_BOARD_*).
inline bool ppu_env_board(uint32_t cap)
{
    return (cyc_cart.caps & cap) != 0;
}
inline unsigned ppu_env_mirroring()
{
    return cyc_cart.mirroring;
}
inline bool ppu_env_four_screen()
{
    return cyc_cart.header.four_screen != 0;
}
inline int32_t ppu_env_chr_off(unsigned page)
{
    return cyc_cart.chr_off[page & 7];
}
inline unsigned ppu_env_ciram_mask()
{
    return cyc_cart.chr_ciram_mask;
}
inline bool ppu_env_chr_page_ram(unsigned page)
{
    return cyc_cart.chr_page_ram[page & 7] != 0;
}
inline uint8_t *ppu_env_chr_data()
{
    return cyc_cart.chr_data;
}
inline uint32_t ppu_env_chr_size()
{
    return cyc_cart.chr_size;
}
inline bool ppu_env_chr_is_ram()
{
    return cyc_cart.chr_is_ram != 0;
}
// Bytes allocated behind chr_data: the power-of-two part, and CHR RAM placed after it.
inline uint64_t ppu_env_chr_buffer_size()
{
    if (!cyc_cart.chr_data)
        return 0;
    uint64_t pow2 = (uint64_t)cyc_cart.chr_pages * 1024;
    uint64_t ram_end = (uint64_t)cyc_cart.chr_ram_offset + cyc_cart.chr_ram_size;
    return pow2 > ram_end ? pow2 : ram_end;
}
// The board's port watch, if any, has nothing to tell while the read strobe
// stays low.
inline bool ppu_env_port_watch_rests()
{
    return !ppu_env_board(CYC_BOARD_PORT_WATCH) || cyc_cart_port_watch_rests();
}
inline bool ppu_env_pattern_pending()
{
    return cyc_cart.pattern_pending != 0;
}
inline bool ppu_env_watches_ppu_bus()
{
    return cyc_cart.watches_ppu_bus != 0;
}
// A board that resolves background tiles itself (CYC_BOARD_TILE_FETCH).
inline unsigned ppu_env_tile_fetches(unsigned v, unsigned bg_table, unsigned tiles, CycTileBytes *out)
{
    return cyc_cart_tile_fetches(v, bg_table, tiles, out);
}
inline bool ppu_env_sprite_fetches(unsigned first, unsigned second, unsigned pattern, CycTileBytes *out)
{
    return cyc_cart_sprite_fetches(first, second, pattern, out) != 0;
}
inline bool ppu_env_has_fetch_hook()
{
    return cyc_cart_has_fetch_hook(cyc_cart.mapper);
}
inline const CycPatternWatches &ppu_env_pattern_watches()
{
    return cyc_cart_pattern_watches();
}
inline void ppu_env_pattern_fetched(unsigned a)
{
    cyc_cart_pattern_fetched((uint16_t)a);
}
inline int64_t ppu_env_chr_address(unsigned a)
{
    return cyc_cart_chr_address((uint16_t)a);
}
inline uint8_t ppu_env_chr_read(unsigned a)
{
    const CycCart &c = cyc_cart;
    if (cyc_cart_chr_read_special(c.mapper))
        return cyc_cart_chr_read((uint16_t)a);
    // cyc_cart_chr_read's plain case, inlined.
    uint32_t off = (uint32_t)c.chr_off[(a >> 10) & 7] | (a & 0x3FFu);
    if (c.chr_is_ram && off >= c.chr_size && c.chr_size != 0)
        off %= c.chr_size;
    return c.chr_data[off];
}
inline bool ppu_env_plain_reads()
{
    return cyc_cart_plain_reads(cyc_cart.mapper);
}
inline bool ppu_env_fetch_hook(unsigned a, bool reading, uint8_t *byte)
{
    if (!cyc_cart_has_fetch_hook(cyc_cart.mapper))
        return false;
    return cyc_cart_ppu_fetch_hook((uint16_t)a, reading ? 1 : 0, byte) != 0;
}
inline unsigned ppu_env_nametable_map(uint16_t bus)
{
    return cyc_cart_nametable_map(bus);
}
inline bool ppu_env_nametable_write(unsigned a, uint8_t value)
{
    return cyc_cart_nametable_write((uint16_t)a, value) != 0;
}
inline void ppu_env_chr_latch_update(uint8_t rd)
{
    cyc_cart_chr_latch_update(rd);
}
inline void ppu_env_count_ppudata_read()
{
    cyc_cart_count_ppudata_read();
}
inline uint64_t ppu_env_cpu_cycles()
{
    return cyc_hw.cycles;
}
// The board's PPU-bus watch has nothing to tell for bus values with A12 low
// (a watch of A12's level or of its rises, while that level is low).
inline bool ppu_env_bus_watch_idle_a12_low()
{
    return ppu_env_board(CYC_BOARD_A12_LEVEL | CYC_BOARD_A12_FILTER) && cyc_cart.a12 == 0;
}
// The board's PPU-bus watch last saw A12 at this level (0 or $1000).
inline bool ppu_env_watch_a12_is(unsigned a12)
{
    return cyc_cart.a12 == (a12 != 0);
}
// A watch of A12's level, or one that counts its rises: nothing to tell
// while the level stays.
inline bool ppu_env_bus_watch_level()
{
    return ppu_env_board(CYC_BOARD_A12_FILTER | CYC_BOARD_A12_LEVEL);
}
// Background tiles from $1000 on a board that counts A12 rises past a
// filter, entered with A12 high: each tile's nametable and attribute
// fetches hold A12 low for at most two cycles before its pattern fetches
// raise it again, too short for the filter, so no rise counts. The tiles
// leave A12 high, last fallen at the last tile's nametable fetch
// (ppu_env_a12_filtered_tiles_end).
static_assert(CYC_A12_FILTER_CYCLES > 2, "a tile's low stretch spans at most two cycles");
inline bool ppu_env_a12_filtered_tiles(unsigned bg_table)
{
    return bg_table && ppu_env_board(CYC_BOARD_A12_FILTER) && cyc_cart.a12;
}
inline void ppu_env_a12_filtered_tiles_end(uint64_t last_fall)
{
    cyc_cart.a12_cycle = last_fall;
}
inline void ppu_env_ppu_bus_watch(uint16_t bus, uint64_t cycle, bool level = ppu_env_bus_watch_level())
{
    if (((bus >> 12) & 1) == cyc_cart.a12 && level)
        return;
    cyc_cart_ppu_bus_watch(bus, cycle);
}
