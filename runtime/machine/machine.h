// The machine facade: the plain functions through which the runner, the
// window, save states and the game module reach the console. They run on the
// thread that runs frames and read and write the global machine records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Memory views: pointers into the machine records, valid until the next image
// load; callers may read and write through them.

uint8_t *cyc_machine_cpu_ram(void);                 // 2048 bytes
uint8_t *cyc_machine_nametable_ram(uint32_t *size); // 2048, or 4096 with four-screen RAM
uint8_t *cyc_machine_palette_ram(void);             // 32 bytes
uint8_t *cyc_machine_oam(void);                     // 256 bytes
uint8_t *cyc_machine_chr_ram(uint32_t *size);       // null and 0 without CHR RAM
uint8_t *cyc_machine_wram(uint32_t *size);          // null and 0 unless work RAM is enabled
uint16_t *cyc_machine_picture_indices(void);        // 256 x 240: colour bits 0-5, emphasis 6-8
// Converts every picture pixel through the 512-entry palette into a buffer
// of 0xFFRRGGBB owned by the facade; the next call overwrites it.
const uint32_t *cyc_machine_picture_rgb(void);

// ---------------------------------------------------------------------------
// Power-on and image facts

// Powers the machine on for the region set before; the caller follows with
// cyc_machine_reset. align: CPU/PPU phase (NTSC 0..3, PAL 0..4).
void cyc_machine_power_on(uint32_t align);
// 0 NTSC, 1 PAL, for the next power-on. 0 for a value above 1, or PAL on the
// disk system.
int cyc_machine_set_region(uint32_t region);
uint32_t cyc_machine_region(void); // region of the running machine
int cyc_machine_header_pal(void);  // NES 2.0 header with PAL timing
// FNV-1a 32 of the PRG ROM, cached until the next image load while neither
// the live-ROM nor the ROM-replaced flag is set.
uint32_t cyc_machine_prg_hash(void);
// Drops the cached PRG hash (called when an image is loaded).
void cyc_machine_prg_hash_invalidate(void);
const char *cyc_machine_log_prefix(void); // "korvane"
double cyc_machine_cpu_hz(void);
double cyc_machine_frame_seconds(void);
// cyc_machine_cycles and cyc_machine_peek are declared in bus.h.

// ---------------------------------------------------------------------------
// Extra scanlines: more CPU time per frame on boards that tolerate it.

bool cyc_machine_extra_scanlines_supported(void); // the board takes extra post-render scanlines
// 1 accepted; 0 for n > 262, or n != 0 on an unsupported board. Power-on
// clears the count, so callers set it afterwards.
int cyc_machine_set_extra_scanlines(uint32_t n);
uint32_t cyc_machine_extra_scanlines(void);

// ---------------------------------------------------------------------------
// Input

// port & 1; bit 7 is read first: A 0x80, B 0x40, Select 0x20, Start 0x10,
// Up 0x08, Down 0x04, Left 0x02, Right 0x01.
void cyc_machine_set_joypad(uint32_t port, uint8_t buttons);
// Queues a Datach barcode (EAN-13, UPC-A or EAN-8 digits) from the current
// cycle: 1 queued, 0 refused (not mapper 157, bad length, digit or check
// digit, cycles_per_module outside 1..1000000).
int cyc_machine_datach_barcode(const char *digits, uint32_t cycles_per_module);

// ---------------------------------------------------------------------------
// Battery memory. Slot 0: the cartridge's battery memory; slot 1: the
// Datach shared EEPROM. Copies refuse (0) a size other than the slot's, or a
// null buffer with a non-zero size.

size_t cyc_machine_battery_size(uint32_t slot);
int cyc_machine_battery_save(uint32_t slot, uint8_t *dst, size_t size);
int cyc_machine_battery_load(uint32_t slot, const uint8_t *src, size_t size);

// ---------------------------------------------------------------------------
// Audio output controls

bool cyc_audio_enable(int32_t rate);                  // rate <= 0 turns audio off
size_t cyc_audio_read(int16_t *buffer, size_t count); // samples moved
void cyc_audio_set_synthesis(int32_t mode);           // 1 band-limited, else legacy
int32_t cyc_audio_synthesis(void);                    // 1 band-limited, 0 legacy
void cyc_audio_set_console(int32_t kind);             // 0 default, 1 nes, 2 famicom
int32_t cyc_audio_console(void);
const char *cyc_audio_console_name(int32_t kind); // "nes", "famicom", "default"

// ---------------------------------------------------------------------------
// Hashes and text dumps

// h XOR (v + 0x9E3779B97F4A7C15 + (h << 6) + (h >> 2)); declared in trace.h.
uint64_t cyc_hash_mix(uint64_t h, uint64_t v);
uint64_t cyc_diag_hash_memories(uint64_t seed, const uint8_t *ram, const uint8_t *ciram, uint32_t ciram_size,
                                const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram,
                                uint32_t chr_ram_size, const uint8_t *wram, uint32_t wram_size,
                                const uint16_t *picture);
uint64_t cyc_diag_memory_hash(void);
uint64_t cyc_diag_state_hash(void);
void cyc_diag_dump_state(FILE *file);
void cyc_diag_print_memories(FILE *file, uint64_t cycles, const uint8_t *ram, const uint8_t *ciram, uint32_t ciram_size,
                             const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, uint32_t chr_ram_size,
                             const uint8_t *wram, uint32_t wram_size, const uint16_t *picture);
void cyc_diag_dump_memory(FILE *file);
