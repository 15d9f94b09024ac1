// What the run loop, the script and run_window call in parts of the
// launcher that are not built yet: the frame and its pages, the gamepad
// table, file pickers, the SNES bridge, mods and netplay. shell_seams.cpp
// gives each a weak no-op; a library that defines the real function
// replaces it at link time, and the seam is removed when that library
// lands.
#pragma once

#include <SDL.h>

#include "launcher_bindings.h"
#include "launcher_shell.h"

// The pages the frame and the page registry reach.
void draw_identity_page(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby_browser(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby_room(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_chooser(LauncherModel *model, const LauncherTheme &theme);
void draw_sign_in_page(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby_footer(LauncherModel *model, const LauncherTheme &theme, float x, float y, float width);

// The frame's netplay modals, in the frame's order; each opens from its own
// request and draws nothing while closed.
void draw_player_name_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_network_settings_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_host_lobby_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_join_lobby_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_join_direct_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_automatch_modals(LauncherModel *model, const LauncherTheme &theme);
void draw_moderation_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_report_modal(LauncherModel *model, const LauncherTheme &theme);

// Netplay operations of the header and the lobby-list footer.
const char *launcher_netplay_display_name(const LauncherModel *model);
void launcher_netplay_begin_name_edit(LauncherModel *model);
void launcher_netplay_host_defaults(LauncherModel *model);
void launcher_netplay_connect(LauncherModel *model);
struct LauncherNetplayQueue;
void launcher_netplay_automatch_join(LauncherModel *model, const LauncherNetplayQueue *queue);
// The lobby-list footer's requests: open a modal of the netplay pages.
enum {
    LAUNCHER_NETPLAY_OPEN_NETWORK_SETTINGS,
    LAUNCHER_NETPLAY_OPEN_JOIN_DIRECT,
    LAUNCHER_NETPLAY_OPEN_AUTOMATCH,
};
void launcher_netplay_open(LauncherModel *model, int which);
// 1 in LAN / Direct IP mode.
int launcher_netplay_lan_mode(const LauncherModel *model);
// The lobby list: reload it and clear its selection.
void launcher_netplay_browser_reload(LauncherModel *model);

// The controller pages' parts of other consoles: the pad profile row and
// the psx binding grid.
void draw_pad_profile_row(LauncherModel *model, const LauncherTheme &theme, int player);
void draw_psx_binding_grid(LauncherModel *model, const LauncherTheme &theme, int player);

// Mods: the selected feature, content import, the commit of a resumed
// game.
void launcher_mod_feature_select(LauncherModel *model, int index);
int launcher_mod_feature_import(LauncherModel *model, const char *id, const char *path);

// The controller page owns the pads (gamepad navigation stays off).
int controller_page_owns_pads(void);

// The mod provider's apply_lobby_mods slot: -1 when the provider or the slot
// is absent, else its answer (non-zero: applied).
int launcher_mods_apply_lobby(VantryLauncherCModProvider *provider, const char *game_path);
