// Weak no-ops for the parts of the launcher that are not built yet (see
// shell_seams.h). Each answers what an absent feature answers.
#include "shell_seams.h"

#include <cstdio>

#define SEAM __attribute__((weak))

SEAM void draw_identity_page(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_lobby_browser(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_netplay_chooser(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_sign_in_page(LauncherModel *, const LauncherTheme &) {}

SEAM void draw_network_settings_modal(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_host_lobby_modal(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_join_lobby_modal(LauncherModel *, const LauncherTheme &) {}
SEAM void draw_join_direct_modal(LauncherModel *, const LauncherTheme &) {}

SEAM void launcher_netplay_host_defaults(LauncherModel *) {}
SEAM void launcher_netplay_open(LauncherModel *, int) {}
SEAM int launcher_netplay_lan_mode(const LauncherModel *)
{
    return 0;
}
SEAM void launcher_netplay_browser_reload(LauncherModel *) {}


SEAM int controller_page_owns_pads(void)
{
    return 0;
}
