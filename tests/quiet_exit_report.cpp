// Test programs keep the statistics report that game programs write at exit
// away from the test summary: the report tests render it into buffers or run
// built programs.
#include "hr_stats.h"

namespace
{
const bool quiet = (cyc_hr_exit_report = 0, true);
}
