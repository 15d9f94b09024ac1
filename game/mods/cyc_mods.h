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
// Hook sites: guest addresses where plugins may take over a subroutine
// (game.toml [[mod_function_hook]]). The frame loops ask before each step
// while cyc_mod_runtime.hooks_armed is set.

struct CycHookSite; // build_constants.h

// The table the next registration check reads: the program installs the
// build's cyc_hook_sites at start; tests install their own. None at first.
void cyc_hooks_use_sites(const CycHookSite *table, uint32_t count);
// Attaches every registered plugin to its site and builds the site map;
// each problem is reported on stderr and makes the result 0.
int cyc_hooks_check_registrations(void);
uint32_t cyc_hooks_site_count(void); // sites of the last check
void cyc_hooks_rearm(void);          // the plugin registry's change callback
void cyc_hooks_suspend(int on);
bool cyc_hooks_suspended(void);
bool cyc_hooks_should_fire(uint16_t address);
// Runs the plugins of the sites at the address; a handled call returns from
// the guest subroutine at once, else PC is left alone.
void cyc_hooks_dispatch(uint16_t address);
// One "mod.hook" event per site that fired this frame.
void cyc_hooks_end_frame(void);
// calls, handled, signature mismatches: totals for a negative site, the
// site's own for a site index, zeros otherwise.
void cyc_hooks_stats(int32_t site, uint64_t out[3]);

// Isolated calls: scopes, calls, failed calls, cycles of all calls.
void cyc_mod_call_stats(uint64_t out[4]);
// One "mod.call" event per guest routine called this frame, then clears.
void cyc_mod_end_frame(void);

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

struct CycModRegs {
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t s;
    uint8_t p; // bit 5 set, bit 4 clear
    uint8_t spare;
    uint16_t pc;
};
static_assert(sizeof(CycModRegs) == 8);
static_assert(offsetof(CycModRegs, p) == 4);
static_assert(offsetof(CycModRegs, pc) == 6);

void cyc_mod_get_regs(CycModRegs *out);
// A, X, Y, S and the six flags; PC stays.
void cyc_mod_set_regs(const CycModRegs *regs);

// The PRG ROM for reading and writing (null and 0 in a scope or on the disk
// adapter); native code is no longer entered afterwards.
uint8_t *cyc_mod_prg_rom(uint32_t *size);
// Both take PRG + CHR ROM bytes of exactly the cartridge's sizes. Replace
// copies whatever differs; reload refuses, changing nothing, when a
// differing PRG byte lies in code that native code was translated from.
bool cyc_mod_prg_replace(const uint8_t *bytes, size_t size);
bool cyc_mod_prg_reload(const uint8_t *bytes, size_t size);
// PRG then CHR ROM into the buffer when it is given and large enough;
// returns their size (0 on the disk adapter).
size_t cyc_mod_prg_copy(uint8_t *buffer, size_t size);
// One byte of pattern memory below $2000 where the 1 KB page is writable.
bool cyc_mod_chr_write(uint16_t address, uint8_t value);
// Bytes into nametable RAM (2048, or 4096 with four-screen RAM) when the
// whole range fits.
bool cyc_mod_ciram_write(uint32_t offset, const uint8_t *bytes, size_t length);
void cyc_mod_audio_mute(uint8_t mask); // APU channel mute bits

// Hooks in the CPU record. The plugin's RTS hook runs behind the forwarder,
// which closes the fast-mode interval first.
void cyc_mod_set_read_hook(uint8_t (*hook)(uint16_t pc, uint16_t ram_offset, uint8_t value));
void cyc_mod_set_rts_hook(void (*callback)(void));
void cyc_mod_rts_forwarder(void);

// ROM byte patches, handed to the bus in cyc_mod_runtime.rom_patches.
uint32_t cyc_mod_rom_patch_count(void);
// $8000-$FFFF only; an existing patch of the address gets the new value.
bool cyc_mod_patch_cpu(uint16_t address, uint8_t value);
// Only while the PRG byte at the offset (inside the PRG) equals compare, or
// without PRG; an existing patch of the offset is updated.
bool cyc_mod_patch_prg(uint32_t offset, uint8_t compare, uint8_t value);
bool cyc_mod_unpatch_prg(uint32_t offset);
void cyc_mod_patches_clear(void);

// ---------------------------------------------------------------------------
// Isolated calls: a guest subroutine run on its own. Inside a scope a call's
// effects last until the scope ends, which puts the whole machine back; a
// commit runs one call in a scope of its own and keeps what it did to CPU
// RAM, cartridge RAM and the registers.

// 0 inside a scope (scopes do not nest) or when the snapshot cannot be made.
bool cyc_mod_isolate_begin(void);
// Puts the machine, the event-ring mute, the trace switch and the hook
// suspension back as they were at the scope's start; nothing outside one.
void cyc_mod_isolate_end(void);
// Inside a scope only: lets hook sites and the plugin RTS hook run in it.
void cyc_mod_isolate_allow_hooks(int allow);
bool cyc_mod_in_isolated_scope(void);
// CPU cycles each call may run (2,000,000 at start); 0 means 1. Returns 1.
int cyc_mod_set_call_budget(uint64_t cycles);
uint64_t cyc_mod_call_budget(void);

// Runs the routine at the address with A, X, Y, P and S from the record
// until it returns (its RTS lands on $5FFF with S back), and writes the
// registers as they ended into the record. 0 outside a scope, or when the
// budget ran out, the routine popped its caller's stack or the CPU jammed
// (a "mod.fail" event; the first failure of an address is reported).
bool cyc_mod_call(uint16_t address, CycModRegs *regs);
// Addresses whose failure was reported (64 at most, for the process).
uint32_t cyc_mod_reported_failures(void);
// The call in a scope of its own, kept: changed RAM bytes are stored (the
// RAM-write observer told of watched ones), A, X, Y and the flags taken from
// the result; S and PC stay. Refused inside a scope, and not kept when the
// call failed or wrote a device register. The second form lets hook sites
// and the plugin RTS hook run during the call.
bool cyc_mod_call_commit(uint16_t address, CycModRegs *regs);
bool cyc_mod_call_commit_with_hooks(uint16_t address, CycModRegs *regs);

// Guest bytes a plugin relies on when it stands in for a routine.
struct CycModCallRange {
    uint16_t address;
    const uint8_t *bytes;
    uint32_t length;
};
// Whether a plugin may do a routine's work natively at this point of a
// scope that allows hooks: nothing that watches or interrupts the CPU, the
// cycles within the call's budget, and every range in internal RAM or the
// plainly mapped work RAM, holding its bytes, with no hook site that would
// fire (the current PC excepted).
bool cyc_mod_fast_path_ok(const CycModCallRange *ranges, uint32_t count, uint64_t cycles);
// Charges the routine's cycles (its last one a real read of the address)
// and continues at the new PC.
void cyc_mod_fast_path_finish(uint64_t cycles, uint16_t address, uint16_t new_pc);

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

// ---------------------------------------------------------------------------
// Mod support of this build: no catalog, so mods are never enabled.

struct VantryLauncherCModProvider;

bool cyc_mods_enabled(void);
// The mod catalog handed to the launcher, the runtime overlay and the QA
// command mod_feature; null in this build.
const VantryLauncherCModProvider *cyc_mods_catalog(void);
// Test seam: the catalog cyc_mods_catalog answers from now on (null: none).
void cyc_mods_use_catalog(const VantryLauncherCModProvider *catalog);
// Counts one change of the mod selection.
void cyc_mods_changed(void);
uint64_t cyc_mods_change_count(void);

// ---------------------------------------------------------------------------
// The mod catalog's provider record, as the launcher's mod pages and the QA
// command mod_feature call it. Every slot is optional (null: not supported)
// and takes user_data first; texts it returns are copied at once by the
// caller; out-records are zeroed by the caller.

struct LauncherModAuthorLink {
    char name[64];
    char address[256];
};

enum { LAUNCHER_MOD_AUTHOR_LINKS = 8 };

struct LauncherModPackage {
    char id[96];
    char version[32];
    char name[128];
    char authors[96];
    LauncherModAuthorLink author_links[LAUNCHER_MOD_AUTHOR_LINKS];
    int author_link_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    char warning[256];
    int enabled;
    int option_count;
    int removable;
    int has_warning;
};

struct LauncherModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char label[128];
    char authors[96];
    LauncherModAuthorLink author_links[LAUNCHER_MOD_AUTHOR_LINKS];
    int author_link_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char note[256];
    int enabled;
    int option_count;
    int attention;
    int camera_controls;
    int gate;
    int maturity; // 0 normal, 1 experimental, 2 developer
    int quick_access;
    int reserved;
};

struct VantryLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128]; // at most 127 characters
    char default_value[128];
    int kind; // 0 on/off ("true", "false"), 1 choice, 2 number, 3 text, 4 input binding
    int64_t min;
    int64_t max;
    int64_t step;
    int choice_count;
    int disabled;
    int slider;
    int wheel_allowed;
    int64_t scale;
};

struct LauncherModChoice {
    char id[128];
    char label[128]; // the id is shown when empty
};

struct VantryLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024]; // the current file or folder
    char status[256];
    char filters[256]; // comma-separated patterns
    char tag[96];      // also the picker's filter label
    int required;
    int valid;
    char kind[32]; // "directory" or "folder" for a folder
    int imported;
};

struct LauncherModVersion {
    char version[32];
    int current;
};

struct LauncherModValidation {
    int level; // 2 warning
    char resource[96];
    char message[512];
    char detail[256];
    char hint[256];
};

// Progress of a commit: (context, status text or null, fraction); 1 goes on.
typedef int (*LauncherModProgress)(void *context, const char *status, float fraction);

struct VantryLauncherCModProvider {
    void *user_data;

    // Packages
    int (*package_count)(void *user);
    int (*get_package)(void *user, int index, LauncherModPackage *out);
    int (*get_package_option)(void *user, const char *package_id, int index, VantryLauncherCModOption *out);
    int (*get_package_option_choice)(void *user, const char *package_id, const char *option_id, int index,
                                     LauncherModChoice *out);
    int (*set_package_option)(void *user, const char *package_id, const char *option_id, const char *value);
    int (*version_count)(void *user, const char *package_id);
    int (*get_version)(void *user, const char *package_id, int index, LauncherModVersion *out);
    int (*select_version)(void *user, const char *package_id, const char *version);
    int (*install_package)(void *user, const char *package_path);
    int (*remove_package)(void *user, const char *package_id, const char *version);
    int (*set_package_enabled)(void *user, const char *package_id, int enabled);
    int (*broken_package_count)(void *user);
    int (*get_broken_package)(void *user, int index, LauncherModPackage *out);

    // Applying the selection
    int (*commit)(void *user, const char *game_path);
    // commit_with_progress, prepare and state_token may throw (a provider
    // written in C++); the launcher catches what they throw.
    int (*commit_with_progress)(void *user, const char *game_path, LauncherModProgress progress, void *context);
    const char *(*last_error)(void *user);
    int prepare_enabled;
    int (*prepare)(void *user, const char *game_path); // 1 nothing to commit, 0 commit needed, else failure
    uint64_t (*state_token)(void *user);
    int (*apply_lobby_mods)(void *user, const char *game_path);

    // Features
    int (*feature_count)(void *user);
    int (*get_feature)(void *user, int index, LauncherModFeature *out);
    int (*set_feature_enabled)(void *user, const char *package_id, const char *feature_id, int enabled);
    int (*set_feature_quick)(void *user, const char *package_id, const char *feature_id, int quick);
    int (*get_feature_option)(void *user, const char *package_id, const char *feature_id, int index,
                              VantryLauncherCModOption *out);
    int (*get_feature_option_choice)(void *user, const char *package_id, const char *feature_id, const char *option_id,
                                     int index, LauncherModChoice *out);
    int (*set_feature_option)(void *user, const char *package_id, const char *feature_id, const char *option_id,
                              const char *value);
    int gate; // gated features are unavailable and locked

    // Resources and validation
    int (*resource_count)(void *user, const char *package_id, const char *feature_id);
    int (*get_resource)(void *user, const char *package_id, const char *feature_id, int index,
                        VantryLauncherCModResource *out);
    int (*set_resource)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                        const char *path); // an empty path clears
    int (*validation_count)(void *user, const char *package_id, const char *feature_id);
    int (*get_validation)(void *user, const char *package_id, const char *feature_id, int index,
                          LauncherModValidation *out);
    int (*import_content)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                          const char *source_path);

    // Install picker: ".hbmod" and "Halbrin mod package (.hbmod)" when empty.
    const char *package_extension;
    const char *package_filter;
};
