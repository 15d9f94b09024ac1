// PLAY's mod step: the provider's commit where it offers one, then the BIOS
// judged again (the file may have changed since the launcher opened); the
// reason of a refusal lands in mods_status. Also the order of feature lists.
#include <cstdio>
#include <cstring>

#include "cyc_mods.h"
#include "launcher_pages.h"

int launcher_mods_commit(LauncherModel *model)
{
    if (!model)
        return 1;
    VantryLauncherCModProvider *p = model->mod_provider;
    if (p && p->commit && !p->commit(p->user_data, launcher_game_path(model))) {
        launcher_mod_report_error(model);
        return 0;
    }
    if (model->bios_required && model->bios_verify) {
        launcher_bios_check(model);
        if (!model->bios_usable) {
            // A refusal without a message still says why PLAY stopped.
            char fallback[160];
            snprintf(fallback, sizeof fallback, "%s required",
                     model->bios_word && *model->bios_word ? model->bios_word : "BIOS");
            zel_utf8_copy(model->mods_status, sizeof model->mods_status,
                          model->bios_message[0] ? model->bios_message : fallback);
            return 0;
        }
    }
    return 1;
}

void launcher_mod_report_error(LauncherModel *model)
{
    if (!model)
        return;
    VantryLauncherCModProvider *p = model->mod_provider;
    const char *why = p && p->last_error ? p->last_error(p->user_data) : nullptr;
    zel_utf8_copy(model->mods_status, sizeof model->mods_status,
                  why && *why ? why : "The mod operation failed.");
}

// Fields compared within their arrays: a provider may fill one to the end.
static int field_compare(const char *a, const char *b, size_t size)
{
    return strncmp(a, b, size);
}

bool mod_feature_less(const LauncherModFeature &a, const LauncherModFeature &b)
{
    int c = field_compare(a.group, b.group, sizeof a.group);
    if (c == 0)
        c = field_compare(a.label, b.label, sizeof a.label);
    if (c == 0)
        c = field_compare(a.package_id, b.package_id, sizeof a.package_id);
    if (c == 0)
        c = field_compare(a.id, b.id, sizeof a.id);
    return c < 0;
}
