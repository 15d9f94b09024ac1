// Weak no-ops for the parts of the launcher that are not built yet (see
// shell_seams.h). Each answers what an absent feature answers.
#include "shell_seams.h"

#include <cstdio>

#define SEAM __attribute__((weak))

SEAM void draw_launcher_frame(LauncherModel *, const LauncherTheme &, int) {}
SEAM void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme &) {}

SEAM int zel_picker_selftest(void)
{
    return 0;
}

SEAM int zel_gamepads_enumerate(ZelGamepadInfo *, int, int)
{
    return 0;
}
SEAM void zel_gamepads_close_all(void) {}
SEAM int zel_gamepad_is_idle(int)
{
    return 1;
}

SEAM int binds_capture_event(LauncherModel *, const SDL_Event *)
{
    return 0;
}
SEAM void binds_psx_sync_pads(LauncherModel *, ZelGamepadInfo *, int) {}
SEAM void binds_snes_sync_pads(LauncherModel *, ZelGamepadInfo *, int) {}
SEAM void binds_psx_save_pads(LauncherModel *, ZelGamepadInfo *, int) {}

SEAM void card_manager_draw(LauncherModel *, const LauncherTheme &) {}
SEAM int card_manager_has_unsaved(void)
{
    return 0;
}
SEAM void card_manager_request_close(void) {}
SEAM int card_manager_quit_requested(void)
{
    return 0;
}
SEAM void card_manager_reset(void) {}
SEAM void card_service_run_pending(LauncherModel *) {}

SEAM void launcher_mod_capture_reset(void) {}
SEAM void launcher_mod_feature_select(LauncherModel *, int) {}
SEAM int launcher_mod_feature_import(LauncherModel *, const char *, const char *)
{
    return 0;
}
SEAM void launcher_mods_commit(LauncherModel *) {}
SEAM void moderation_load(const char *) {}

SEAM void cover_gallery_free(void) {}

SEAM int launcher_mod_capture_event(const SDL_Event *)
{
    return 0;
}
SEAM int controller_page_owns_pads(void)
{
    return 0;
}
SEAM void launcher_pad_capture_poll(LauncherModel *, ZelGamepadInfo *, int) {}

SEAM void launcher_mod_prepare_poll(LauncherModel *, LauncherModCommitJob *) {}
SEAM void launcher_mod_commit_worker(LauncherModCommitJob *job)
{
    std::lock_guard<std::mutex> lock(job->mutex);
    job->ok = 0;
    snprintf(job->error, sizeof job->error, "%s", "The mod operation failed.");
    job->done = 1;
}
SEAM void draw_mod_commit_modal(LauncherModel *, LauncherModCommitJob *, const LauncherTheme &) {}

SEAM int launcher_mods_apply_lobby(VantryLauncherCModProvider *, const char *)
{
    return -1;
}
