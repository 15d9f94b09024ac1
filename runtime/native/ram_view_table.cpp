// The view table of a build that compiled no RAM code. A build with views
// links a generated table, which takes the place of this one (both symbols
// are defined together in one unit).
#include "cyc_native.h"

const uint32_t cyc_ramview_table_count = 0;
const CycRamView *const cyc_ramview_table[1] = {nullptr};
