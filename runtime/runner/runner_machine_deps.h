// Machine facade calls the runner makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "event_ring.h"
#include "machine.h"
#include "zapper.h"
