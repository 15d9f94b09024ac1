// Public header of the game-window library.
#pragma once

#include "bindings.h"
#include "ppu_readouts.h"
#include "settings.h"
#include "view.h"
#include "window_options.h"
