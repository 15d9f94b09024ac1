// The mod runtime as the machine sees it: hook sites, the hooks it installs
// into the CPU record, ROM byte patches and the background layer. This
// program declares no hook sites and no patches, so all of it stays idle.
#pragma once
#include <cstdint>

// Hook sites (checked by the frame loops only while armed).
extern uint8_t cyc_hooks_armed;
extern uint8_t cyc_hook_pending;
extern int32_t cyc_hook_last_site; // -1: none
bool cyc_hooks_should_fire(uint16_t address);
void cyc_hooks_dispatch(uint16_t address);
void cyc_hooks_end_frame(void);
void cyc_mod_end_frame(void);

// Hooks in the CPU record.
void cyc_mod_set_read_hook(uint8_t (*hook)(uint16_t pc, uint16_t ram_offset, uint8_t value));
void cyc_mod_set_rts_hook(void (*callback)(void));
void cyc_mod_rts_forwarder(void);

// ROM byte patches consulted by the bus on every ROM read.
enum { CYC_MOD_MAX_ROM_PATCHES = 64 };
struct CycRomPatch {
    uint16_t cpu_addr;   // for CPU-address patches
    uint8_t value;       // replacement
    uint8_t compare;     // PRG-offset patches apply only while the ROM byte equals it
    uint8_t kind;        // 1 PRG-offset patch, 0 CPU-address patch
    uint32_t prg_offset; // for PRG-offset patches
};
extern const CycRomPatch *cyc_mod_rom_patches; // null while no patch exists
extern uint32_t cyc_mod_rom_patches_used;      // records in use, 0..64
uint32_t cyc_mod_rom_patch_count(void);

// Background layer fed by the PPU while it is on.
extern uint8_t cyc_bg_layer_on;
extern uint8_t cyc_bg_layer_history[4]; // 6-bit colours, newest first
void cyc_bg_layer_enable(uint8_t on);
void cyc_bg_layer_put(uint32_t cell, uint8_t emphasis, uint8_t greyscale);
const uint16_t *cyc_bg_layer_cells(uint8_t *complete);
