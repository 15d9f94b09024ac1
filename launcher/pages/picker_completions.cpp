// What every page hands the file pickers as the completion: each forwards a
// chosen path to one model operation and ignores a cancelled picker (null).
// Slot and port completions carry the slot the page captured.
#include "launcher_pages.h"

// Joins the file pickers to the model through small functions that hand over the chosen path
// without checking it or reporting a result. They hold no state and do not depend on each other's
// order. Except for the toolchain one, each is a null test on the path in front of a single model
// call, and that call decides what becomes of the path.
void on_game_file_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_content_inspect(m, path);
}

void on_game_panel_file_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_content_inspect(m, path);
}

// Stores the path in the model's fixed-size field instead of starting any work, and clears the
// previous job's error text so it does not stay beside the new choice. A null model is ignored
// here as well.
void on_toolchain_zip_picked(LauncherModel *m, const char *path)
{
    if (!m || !path)
        return;
    launcher_text_copy(m->toolchain_archive, sizeof m->toolchain_archive, path);
    m->job_error[0] = 0;
}

void on_setup_disc_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_job_start_disc_prepare(m, path);
}

void on_setup_disc_slot_picked(LauncherModel *m, int slot, const char *path)
{
    if (path)
        launcher_disc_path_set(m, slot, path);
}

void on_bios_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_bios_set(m, path);
}

void on_msu1_folder_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_msu1_folder_set(m, path);
}

void on_hd_pack_folder_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_hd_pack_folder_set(m, path);
}

void on_shader_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_display_shader_set(m, path);
}

void on_memcard_picked(LauncherModel *m, int slot, const char *path)
{
    if (path)
        launcher_memcard_path_set(m, slot, path);
}

void on_memcard_created(LauncherModel *m, int slot, const char *path)
{
    if (path)
        launcher_memcard_create(m, slot, path);
}

void on_save_import_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_save_import(m, path);
}

void on_rom_patch_picked(LauncherModel *m, const char *path)
{
    if (path)
        launcher_patch_path_set(m, path);
}

void on_pak_save_picked(LauncherModel *m, int port, const char *path)
{
    if (path)
        launcher_pak_save_set(m, port, path);
}

void on_pak_cart_picked(LauncherModel *m, int port, const char *path)
{
    if (path)
        launcher_pak_cart_set(m, port, path);
}
