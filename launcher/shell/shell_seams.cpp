// Weak no-ops for the parts of the launcher that are not built yet (see
// shell_seams.h). Each answers what an absent feature answers.
#include "shell_seams.h"

#include <cstdio>

#define SEAM __attribute__((weak))

SEAM int controller_page_owns_pads(void)
{
    return 0;
}
