// What a game program's generated unit gives, for the runner code the game
// module links: a plain build with no hook sites.
#include "build_constants.h"
#include "build_rom_header.h"

const uint32_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_cart_hash = 0;
const uint8_t cyc_native_default_console = 0;
const uint32_t cyc_native_fds_bios_crc = 0;
const uint32_t cyc_build_header_mix[CYC_HEADER_HASH_MIXES] = {1, 3, 5, 7, 9, 11, 13, 15};
const char *const cyc_build_program_name = "game";
const char *const cyc_build_window_title = nullptr;
const char *const cyc_build_default_image = nullptr;
const char *const cyc_build_fds_bios = nullptr;
const char *const cyc_build_fds_hle_words = nullptr;
const char *const cyc_build_capture_file = nullptr;
const char *const cyc_build_seed_file = nullptr;
const char *const cyc_build_rom_sha256 = nullptr;
const uint8_t *const cyc_build_rom_header = nullptr;
const CycHookSite cyc_hook_sites[1] = {};
const uint32_t cyc_hook_site_count = 0;
