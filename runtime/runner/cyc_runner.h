// Public header of the runner library.
#pragma once

#include "file_io.h"
