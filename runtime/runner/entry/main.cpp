// Process entry of every game program.
#include "build_constants.h"
#include "cyc_mods.h"
#include "cyc_runner.h"

int main(int argc, char **argv)
{
    cyc_mods_install();
    cyc_hooks_use_sites(cyc_hook_sites, cyc_hook_site_count);
    int code = cyc_runner_main(argc, argv);
    cyc_diaglog_exit_code(code);
    return code;
}
