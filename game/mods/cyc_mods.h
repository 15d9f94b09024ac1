// The mod runtime: the plugin and mod-state registries, hook sites and their
// dispatch, the plugin services (memory, registers, ROM and CHR, patches) and
// the background layer. cyc_mods_install puts the services the machine calls
// on its hot paths (hook sites, the patch list, the background layer) into
// the machine's cyc_mod_runtime record at start-up (mod_runtime.h); this
// program declares no hook sites and loads no plugin, so those stay idle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mod_runtime.h"

// Fills cyc_mod_runtime with this runtime's functions.
void cyc_mods_install(void);

// ---------------------------------------------------------------------------
// Plugin registry (mod features by name, in registration order)

enum { CYC_PLUGIN_MAX = 128 };

// Non-zero when the plugin handled the call at the guest address.
typedef int (*CycPluginHandler)(uint16_t address);

// 0 for a null or empty name or a null handler; a name registered already
// gives 1 only for the same address and handler (nothing changes either
// way); 0 when full. A new plugin starts disabled.
bool cyc_plugin_register(const char *name, uint16_t address, CycPluginHandler handler);
// 0 for an unknown name. The change callback runs when the state changed.
bool cyc_plugin_enable(const char *name, int on);
// Disables every plugin and always runs the change callback.
void cyc_plugin_disable_all(void);
bool cyc_plugin_enabled(const char *name);
// Calls the enabled plugins registered at the address, in registration
// order, until one handles it; 1 when one did.
bool cyc_plugin_run_at(uint16_t address);
uint64_t cyc_plugin_handled_count(void);
uint32_t cyc_plugin_count(void);
// Fills the outputs that are given; 0 for an index outside the registry.
bool cyc_plugin_at(uint32_t index, const char **name, uint16_t *address, int *enabled, CycPluginHandler *handler);
uint32_t cyc_plugin_enabled_count(void);
void cyc_plugin_on_change(void (*callback)(void));
// Test seam: empties the registry and drops the change callback.
void cyc_plugin_registry_clear(void);

// ---------------------------------------------------------------------------
// Mod-state registry: named extra state saved in the "MOD " sections of save
// states.

enum { CYC_MOD_STATE_MAX = 32, CYC_MOD_STATE_NAME = 64 };

// Bytes written; 0 for nothing to save; -1 when the buffer is too small.
typedef int32_t (*CycModStateSave)(uint8_t *buffer, size_t size);
// Called with no data and size 0 when a save state has no section for it.
typedef int (*CycModStateLoad)(const uint8_t *data, size_t size);
// Run on every state before anything is loaded; 0 refuses the whole state.
typedef int (*CycModStateCheck)(const uint8_t *data, size_t size);

// 0 for a null or empty name, a name of 64 or more characters, or a null
// saver or loader; a registered name gets the new pair and keeps its check;
// 0 when full.
bool cyc_mod_state_register(const char *name, CycModStateSave saver, CycModStateLoad loader);
// Attaches the check; 0 for a null name or check or an unknown name.
bool cyc_mod_state_attach(const char *name, CycModStateCheck check);
uint32_t cyc_mod_state_count(void);
const char *cyc_mod_state_name(uint32_t index);         // null outside
CycModStateSave cyc_mod_state_saver(uint32_t index);    // null outside
CycModStateCheck cyc_mod_state_data(uint32_t index);    // null outside or none attached
CycModStateLoad cyc_mod_state_loader(const char *name); // null when unknown
// Test seam: empties the registry.
void cyc_mod_state_registry_clear(void);

// ---------------------------------------------------------------------------
// Hook sites (checked by the frame loops only while cyc_mod_runtime.hooks_armed)

bool cyc_hooks_should_fire(uint16_t address);
void cyc_hooks_dispatch(uint16_t address);
void cyc_hooks_end_frame(void);
void cyc_mod_end_frame(void);

// Hooks in the CPU record.
void cyc_mod_set_read_hook(uint8_t (*hook)(uint16_t pc, uint16_t ram_offset, uint8_t value));
void cyc_mod_set_rts_hook(void (*callback)(void));
void cyc_mod_rts_forwarder(void);

// ---------------------------------------------------------------------------
// Plugin services

// Reads without side effects: 0 when the address reads nothing.
bool cyc_mod_peek(uint16_t address, uint8_t *value);
uint8_t cyc_mod_peek_byte(uint16_t address); // 0 when unreadable
// Stores without bus side effects into CPU RAM ($0000-$1FFF), disk RAM
// ($6000-$DFFF on the disk adapter) or the work-RAM bank mapped at
// $6000-$7FFF; a watched byte that changes goes to the RAM-write observer
// first. 0 for any other address.
bool cyc_mod_poke(uint16_t address, uint8_t value);

// ROM byte patches consulted by the bus on every ROM read.
uint32_t cyc_mod_rom_patch_count(void);

// ---------------------------------------------------------------------------
// Background layer: the background alone, fed by the PPU while it is on.

enum : uint32_t {
    CYC_BG_LAYER_CELLS = 256 * 240,
    CYC_BG_LAYER_RECORD = 8 + CYC_BG_LAYER_CELLS * 2, // "BG01" record bytes
};

// On while cyc_mod_runtime.bg_layer_on; the machine keeps the colour
// history in cyc_bg_layer_history (cyc_bg_layer_history[3] is the colour of
// the pixel cyc_bg_layer_put stores).
// The first switch-on registers "cyc.background"; every call clears the
// layer, its history and its completeness.
void cyc_bg_layer_enable(uint8_t on);
void cyc_bg_layer_put(uint32_t cell, uint8_t emphasis, uint8_t greyscale);
// The record form of cyc_bg_layer_put: the colour comes as an argument.
void cyc_bg_layer_store(void *user, uint32_t cell, uint8_t colour, uint8_t emphasis, uint8_t greyscale);
const uint16_t *cyc_bg_layer_cells(uint8_t *complete);
// 61,440 ARGB words when the layer is on and complete; else 0, nothing written.
int cyc_bg_layer_argb(uint32_t *out);
int32_t cyc_bg_layer_save(uint8_t *buffer, size_t size);
int cyc_bg_layer_check(const uint8_t *data, size_t size);
int cyc_bg_layer_load(const uint8_t *data, size_t size);
