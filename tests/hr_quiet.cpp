// Test programs keep the statistics report away from the test summary.
#include "hr_stats.h"

static const bool quiet = (cyc_hr_exit_report = 0, true);
