// Process entry of <game>-replay-drive (cyc_add_replay_tools).
#include "build_constants.h"
#include "cyc_mods.h"
#include "cyc_replay_tools.h"

int main(int argc, char **argv)
{
    // Both setup calls come before the drive, whose return value becomes the process exit status.
    cyc_mods_install();
    cyc_hooks_use_sites(cyc_hook_sites, cyc_hook_site_count);
    return cyc_replay_drive_main(argc, argv);
}
