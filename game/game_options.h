// The game module's command-line options: collected during the runner's
// parse, handed to the module once the machine is powered on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game_module.h"

int cyc_game_option_collect(int argc, char **argv, int *index, int *needs_value);
size_t cyc_game_options_format(char *buffer, size_t size);
void cyc_game_options_usage(FILE *stream);
int cyc_game_options_apply(void);
