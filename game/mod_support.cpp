// Mod-support entry points of a build without mod support.
#include <cstddef>
#include <cstdio>

#include "cyc_mods.h"
#include "cyc_runner.h"

// Answers the mod entry points with fixed results: loading and starting succeed without reading a
// catalog or plugin, and mods are reported as off. The state is a change counter and a catalog
// pointer that stays null until one is installed.
static uint64_t change_count;
static const VantryLauncherCModProvider *catalog_in_use; // tests only

int cyc_mods_load_catalog(const char *folder, char *error, size_t size)
{
    if (error && size)
        error[0] = 0;
    // A given folder earns a notice, not a failure.
    if (folder)
        fprintf(stderr, "[mods] this program is built without mod support; %s is not read\n", folder);
    return 1;
}

int cyc_mods_start(const char *image_path, char *error, size_t size)
{
    (void)image_path;
    if (error && size)
        error[0] = 0;
    cyc_diaglog_open_if_started();
    cyc_diaglog_write("starting selected mod plugins");
    return 1;
}

bool cyc_mods_enabled(void)
{
    return false;
}

const VantryLauncherCModProvider *cyc_mods_catalog(void)
{
    return catalog_in_use;
}

void cyc_mods_use_catalog(const VantryLauncherCModProvider *catalog)
{
    // Only the pointer is kept, so the catalog must outlive its use.
    catalog_in_use = catalog;
}

void cyc_mods_changed(void)
{
    cyc_diaglog_open_if_started();
    change_count += 1;
}

uint64_t cyc_mods_change_count(void)
{
    return change_count;
}
