// What the PPU reads and calls outside itself: CPU/bus state, the facade's
// region and extra-scanline globals, the cartridge record and board hooks.
#pragma once

#include <cstdint>

unsigned ppu_env_pal();
unsigned ppu_env_align();
uint8_t ppu_env_data_bus();
bool ppu_env_isolated();
void ppu_env_clock(int ticks);
unsigned ppu_env_extra_scanlines();
unsigned ppu_env_extra_line();
void ppu_env_set_extra(unsigned active, unsigned line);
int32_t ppu_env_line_callback_scanline();
void ppu_env_line_reached();
void ppu_env_frame_done();
void ppu_env_zapper_dot();
void ppu_env_zapper_pixel(int x, int y, uint16_t pixel);

unsigned ppu_env_mapper();
unsigned ppu_env_mirroring();
bool ppu_env_four_screen();
int32_t ppu_env_chr_off(unsigned page);
unsigned ppu_env_ciram_mask();
bool ppu_env_chr_page_ram(unsigned page);
uint8_t* ppu_env_chr_data();
uint32_t ppu_env_chr_size();
bool ppu_env_chr_is_ram();
uint64_t ppu_env_chr_buffer_size();
bool ppu_env_pattern_pending();
bool ppu_env_watches_ppu_bus();
int64_t ppu_env_chr_address(unsigned a);
uint8_t ppu_env_chr_read(unsigned a);
bool ppu_env_fetch_hook(unsigned a, bool reading, uint8_t* byte);
unsigned ppu_env_nametable_map(uint16_t bus);
bool ppu_env_nametable_write(unsigned a, uint8_t value);
void ppu_env_chr_latch_update(uint8_t rd);
void ppu_env_count_ppudata_read();
void ppu_env_ppu_bus_watch(uint16_t bus);
