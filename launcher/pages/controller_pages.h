// The controller pages: the dashboard's controller page with one card per
// player, the controller-configuration page of the selected player, and
// the input-source combo both share. UI thread only; every page reads the
// gamepad table of the last launcher turn (zel_gamepads_listed).
#pragma once

#include "launcher_bindings.h"
#include "launcher_pages.h"
#include "shell_seams.h"

// The items of an open input-source combo for player p (0..7): "None", the
// keyboard entries and the connected (or, off the nes profile, remembered)
// pads.
void draw_input_source_combo(LauncherModel *model, int player);

void draw_controller_page(LauncherModel *model, const LauncherTheme &theme);
void draw_player_card(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_controller_config_page(LauncherModel *model, const LauncherTheme &theme);
void draw_controller_config(LauncherModel *model, const LauncherTheme &theme);
// The chord hint under the shortcut table (psx only).
void draw_psx_chord_hint(const LauncherModel *model, const LauncherTheme &theme);

// Page-local state: the selected player tab, and auto map (-1 when idle).
void controller_page_reset(void);
int controller_page_selected_tab(void);
void controller_config_reset(void);
int controller_config_auto_map_step(void);
