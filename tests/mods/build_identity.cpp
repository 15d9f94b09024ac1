// What a game program's generated unit gives, for the save-state images the
// call tests hash.
#include <cstdint>

extern const uint32_t cyc_native_cart_hash;
extern const uint32_t cyc_native_prg_hash;
extern const char *const cyc_build_program_name;
const uint32_t cyc_native_cart_hash = 0x5EED0002u;
const uint32_t cyc_native_prg_hash = 0;
const char *const cyc_build_program_name = "mod-calls";
