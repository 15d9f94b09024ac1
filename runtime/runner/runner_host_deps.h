// Calls the runner makes into the game window and the game module, which
// link above it; they are declared here and defined in host/ and game/.
#pragma once

#include <cstddef>
#include <cstdio>

// The view modes and the presented picture (--present-size, --replay-video,
// --present-out).
#include "view.h"

// Window options (--virtual-pad, --exit-after, --config, --tcp take a value;
// --hidden, --uncapped, --pause-unfocused get ""). 1 when taken; on 0 the
// reason is already on stderr.
int cyc_window_parse_option(const char *option, const char *value);

// The windowed run (preparation, the run itself).
#include "window_run.h"

// The game module's forwarders and the per-frame extra values.
#include "game_module.h"

// The game module's command-line options: 1 when argv[*index] is one of
// them (its value consumed, *index moved to it; *needs_value set when the
// value is missing), else 0.
int cyc_game_option_collect(int argc, char **argv, int *index, int *needs_value);
void cyc_game_options_usage(FILE *stream);
// Hands the collected options to the module and runs its power-on hook;
// 0 after printing the refusal.
int cyc_game_options_apply(void);
// After a save state or snapshot was restored: the module drops what it
// derived from the frames before.
void cyc_game_module_state_loaded(void);

int cyc_mods_load_catalog(const char *folder, char *error, size_t size);
int cyc_mods_start(const char *image_path, char *error, size_t size);
const VantryLauncherCModProvider *cyc_mods_catalog(void);
