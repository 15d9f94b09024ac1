// The machine core's public header: every chip record and entry point.
#pragma once

#include "apu.h"
#include "audio_out.h"
#include "bus.h"
#include "cpu.h"
#include "dma.h"
#include "event_ring.h"
#include "hr_stats.h"
#include "machine.h"
#include "opcode_table.h"
#include "ppu.h"
#include "record_checks.h"
#include "trace.h"
#include "zapper.h"
