// Constants of the build: fixed when the program is built from its game ROM
// and game.toml by the generator (tools/gamegen), which writes them into the
// program's generated unit. The runtime only reads them.
#pragma once

#include <cstdint>

#include "cyc_cart.h"

// Identity of the ROM the native code was translated from.
extern const uint32_t cyc_native_prg_hash;       // FNV-1a 32 of the PRG ROM
extern const uint32_t cyc_native_cart_hash;      // cartridge-metadata hash (cyc_header_hash)
extern const uint8_t cyc_native_default_console; // 0 the board's default, 1 nes, 2 famicom
extern const uint32_t cyc_native_fds_bios_crc;   // 0: no fixed BIOS CRC-32

enum { CYC_HEADER_HASH_MIXES = 8 };
// Odd multipliers of the cartridge-metadata hash, fixed per build.
extern const uint32_t cyc_build_header_mix[CYC_HEADER_HASH_MIXES];

extern const char *const cyc_build_program_name;  // "game" unless game.toml names it
extern const char *const cyc_build_window_title;  // null: program name and image path
extern const char *const cyc_build_default_image; // null: none
extern const char *const cyc_build_fds_bios;      // null: none
extern const char *const cyc_build_fds_hle_words; // null: none
extern const char *const cyc_build_capture_file;  // game.toml [game] cycle_capture_file, or null
extern const char *const cyc_build_seed_file;     // game.toml [game] cycle_seed_file, or null
// SHA-256 of the build's ROM as the launcher's content check takes it (64
// lower-case hex digits); null for a disk build, which has no single image.
extern const char *const cyc_build_rom_sha256;

// One declared mod hook site (game.toml [[mod_function_hook]]).
struct CycHookSite {
    const char *name; // plugin the site is declared for; null: any
    uint16_t address;
    uint8_t signature_length; // 0..16 guest bytes checked before plugins run
    uint32_t signature;       // CRC-32 of those bytes
};
extern const CycHookSite cyc_hook_sites[];
extern const uint32_t cyc_hook_site_count;

// The fixed header record of every disk image: the RAM Adapter (PRG ROM
// 8 KB, PRG RAM 32 KB, CHR RAM 8 KB, board 20, vertical mirroring).
void cyc_runner_ram_adapter_header(CycCartHeader *header);
// The cartridge-metadata hash of a header record, for one NES 2.0 value and
// one timing value: FNV-1a 32 over the six sizes and the mapper, then a
// multiply-xor mix of the remaining fields with the build's multipliers.
uint32_t cyc_header_hash(const CycCartHeader *h, uint8_t nes2_value, uint8_t timing_value,
                         const uint32_t mix[CYC_HEADER_HASH_MIXES]);
// The hash the build records for its own ROM.
uint32_t cyc_header_hash_of_build(const CycCartHeader *h, const uint32_t mix[CYC_HEADER_HASH_MIXES]);
// 1 when the record's timing suits the region (pal 0/1).
int cyc_header_timing_ok(const CycCartHeader *h, int pal);
// 1 when any accepted variant of the record hashes to expected.
int cyc_header_hash_matches(const CycCartHeader *h, int pal, uint32_t expected,
                            const uint32_t mix[CYC_HEADER_HASH_MIXES]);
