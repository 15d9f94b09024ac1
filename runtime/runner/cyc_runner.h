// Public header of the runner library.
#pragma once

#include "build_constants.h"
#include "caption.h"
#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "cyc_session.h"
#include "cyc_state.h"
#include "diag_log.h"
#include "file_io.h"
#include "image_writers.h"
#include "run_options.h"
#include "runner.h"
