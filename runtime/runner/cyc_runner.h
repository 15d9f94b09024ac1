// Public header of the runner library.
#pragma once

#include "caption.h"
#include "file_io.h"
#include "image_writers.h"
