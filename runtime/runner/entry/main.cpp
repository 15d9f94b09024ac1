// Process entry of every game program.
#include "build_constants.h"
#include "cyc_mods.h"
#include "cyc_runner.h"
#include "launcher_host.h"
#include "runner_host_deps.h"

int main(int argc, char **argv)
{
    cyc_mods_install();
    cyc_hooks_use_sites(cyc_hook_sites, cyc_hook_site_count);
    // The launcher sits above the window: the window reaches it only
    // through this hook.
    cyc_window_set_launcher(launcher_host_launch);
    // "--launcher" / "--no-launcher" are the launcher's, taken out before
    // the runner reads its own options.
    cyc_window_set_launcher_switch(launcher_filter_args(&argc, argv));
    int code = cyc_runner_main(argc, argv);
    cyc_diaglog_exit_code(code);
    return code;
}
