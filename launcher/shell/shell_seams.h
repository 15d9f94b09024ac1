// What the run loop, the script and run_window call in parts of the
// launcher that are not built yet: the frame and its pages, the gamepad
// table, file pickers, the SNES bridge, bindings, the memory-card manager,
// mods and netplay. shell_seams.cpp gives each a weak no-op; a library that
// defines the real function replaces it at link time, and the seam is
// removed when that library lands.
#pragma once

#include <SDL.h>

#include "launcher_bindings.h"
#include "launcher_shell.h"

struct ZelGamepadInfo;

// The launcher frame and the setup wizard.
void draw_launcher_frame(LauncherModel *model, const LauncherTheme &theme, int logical_width);
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);

// File pickers: 1 when the self-test ran (run_window then ends with 2).
int zel_picker_selftest(void);

// Gamepad table.
int zel_gamepads_enumerate(ZelGamepadInfo *table, int capacity, int gyro);
void zel_gamepads_close_all(void);
int zel_gamepad_is_idle(int player);

// Bindings.
int binds_capture_event(LauncherModel *model, const SDL_Event *event);
void binds_psx_sync_pads(LauncherModel *model, ZelGamepadInfo *table, int count);
void binds_snes_sync_pads(LauncherModel *model, ZelGamepadInfo *table, int count);
void binds_psx_save_pads(LauncherModel *model, ZelGamepadInfo *table, int count);

// Memory-card manager and service requests.
void card_manager_draw(LauncherModel *model, const LauncherTheme &theme);
int card_manager_has_unsaved(void);
void card_manager_request_close(void);
int card_manager_quit_requested(void);
void card_manager_reset(void);
void card_service_run_pending(LauncherModel *model);

// Mods: the mod-option binding capture, the selected feature, content
// import, the commit of a resumed game.
void launcher_mod_capture_reset(void);
void launcher_mod_feature_select(LauncherModel *model, int index);
int launcher_mod_feature_import(LauncherModel *model, const char *id, const char *path);
void launcher_mods_commit(LauncherModel *model);
void moderation_load(const char *folder);

// Cover gallery of the game panel.
void cover_gallery_free(void);

// The mod-option binding capture: 1 when it took or dropped the event.
int launcher_mod_capture_event(const SDL_Event *event);
// The controller page owns the pads (gamepad navigation stays off).
int controller_page_owns_pads(void);
// The PSX d-pad capture of a pad binding, once per turn.
void launcher_pad_capture_poll(LauncherModel *model, ZelGamepadInfo *table, int count);

// The mod commit job: the prepare poll may arm start_pending; the worker
// runs on the commit thread and sets done.
void launcher_mod_prepare_poll(LauncherModel *model, LauncherModCommitJob *job);
void launcher_mod_commit_worker(LauncherModCommitJob *job);
void draw_mod_commit_modal(LauncherModel *model, LauncherModCommitJob *job, const LauncherTheme &theme);

// The mod provider's apply_lobby_mods slot: -1 when the provider or the slot
// is absent, else its answer (non-zero: applied).
int launcher_mods_apply_lobby(VantryLauncherCModProvider *provider, const char *game_path);
