// Page tables of a build without translated code: every record is empty, so
// every step runs on the interpreter.
#include "native_runtime.h"

const uint8_t cyc_native_entry_bitmaps[1][512] = {};
const CycNativePage cyc_native_pages_plain[CYC_NATIVE_PAGES] = {};
const CycNativePage cyc_native_pages_profiled[CYC_NATIVE_PAGES] = {};
const CycNativeStraddle cyc_native_straddle_table[CYC_NATIVE_PAGES][2] = {};
const uint8_t cyc_native_coverage_bitmap[32768] = {};
