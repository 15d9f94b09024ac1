// Temporary stand-alone environment until the CPU and cartridge records land.
#include "ppu_env.h"

// Answers the PPU's questions about the rest of the machine with constants: NTSC timing, no board
// hooks and one-to-one CHR banking. This zero-initialised 8 KB array is the only state, and the
// notification calls do nothing.
static uint8_t chr[8192];

unsigned ppu_env_pal() { return 0; }
unsigned ppu_env_align() { return 0; }
uint8_t ppu_env_data_bus() { return 0; }
bool ppu_env_isolated() { return false; }
void ppu_env_clock(int) {}
unsigned ppu_env_extra_scanlines() { return 0; }
unsigned ppu_env_extra_line() { return 0; }
void ppu_env_set_extra(unsigned, unsigned) {}
// The scanline is unsigned 16-bit before widening, so -1 never matches one.
int32_t ppu_env_line_callback_scanline() { return -1; }
void ppu_env_line_reached() {}
void ppu_env_frame_done() {}
void ppu_env_zapper_dot() {}
void ppu_env_zapper_pixel(int, int, uint16_t) {}
unsigned ppu_env_mapper() { return 0; }
// Mode 1 picks the page by address bit 10: $2400 gives $400, $2800 gives 0.
unsigned ppu_env_mirroring() { return 1; }
bool ppu_env_four_screen() { return false; }
// Pages must be 0-7 to stay inside chr: page 7 starts at 7168.
int32_t ppu_env_chr_off(unsigned page) { return (int32_t)(page * 1024); }
unsigned ppu_env_ciram_mask() { return 0; }
bool ppu_env_chr_page_ram(unsigned) { return true; }
uint8_t* ppu_env_chr_data() { return chr; }
uint32_t ppu_env_chr_size() { return 8192; }
bool ppu_env_chr_is_ram() { return true; }
uint64_t ppu_env_chr_buffer_size() { return 8192; }
bool ppu_env_pattern_pending() { return false; }
bool ppu_env_watches_ppu_bus() { return false; }
int64_t ppu_env_chr_address(unsigned a) { return a; }
// The mask wraps addresses into the array: $2005 reads chr[5].
uint8_t ppu_env_chr_read(unsigned a) { return chr[a & 0x1FFF]; }
// False means no hook supplied the byte, which is left unwritten.
bool ppu_env_fetch_hook(unsigned, bool, uint8_t*) { return false; }
unsigned ppu_env_nametable_map(uint16_t) { return 0; }
bool ppu_env_nametable_write(unsigned, uint8_t) { return false; }
void ppu_env_chr_latch_update(uint8_t) {}
void ppu_env_count_ppudata_read() {}
void ppu_env_ppu_bus_watch(uint16_t) {}
