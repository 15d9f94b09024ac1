// Public header of the runner library.
#pragma once

#include "caption.h"
#include "diag_log.h"
#include "file_io.h"
#include "image_writers.h"
