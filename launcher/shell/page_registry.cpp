// The page registry: one static row per page a tab can show. A profile's
// list decides whether a key belongs to a tab, the table decides how it is
// drawn, and the row's predicate runs on every lookup, so a page follows
// its model flags from the next frame on.
#include <cstring>

#include "launcher_ui.h"
#include "shell_seams.h"

int page_save_visible(const LauncherModel *model)
{
    if (!model || !model->profile)
        return 0;
    switch (model->profile->save_kind) {
    case 2: return 1;
    case 1: return model->save_page != 0;
    default: return 0;
    }
}

int page_solar_visible(const LauncherModel *model)
{
    return model && model->solar_page;
}

int page_identity_visible(const LauncherModel *model)
{
    return model && model->identity_page;
}

// Pak kinds by launcher_pak_present: row 0 "None" has no body, row 1
// "Transfer Pak" has one.
int page_tpak_visible(const LauncherModel *model)
{
    if (!model || !model->tpak_page)
        return 0;
    const int ports = launcher_pak_port_count(model);
    for (int p = 0; p < ports; p++)
        if (launcher_pak_present(model, p) == 1)
            return 1;
    return 0;
}

int page_input_visible(const LauncherModel *model)
{
    return launcher_multitap_available(model) || launcher_multitap_analog_available(model) ||
           launcher_stylus_available(model);
}

int page_system_visible(const LauncherModel *model)
{
    return launcher_system_page_visible(model) != 0;
}

const LauncherPage launcher_pages[LAUNCHER_PAGE_ROWS + 1] = {
    {"game", 0, 0, nullptr, draw_game_page},
    {"controller", 0, 1, nullptr, draw_controller_page},
    {"identity", 0, 1, page_identity_visible, draw_identity_page},
    {"save", 0, 2, page_save_visible, draw_save_page},
    {"tpak", 0, 1, page_tpak_visible, draw_tpak_page},
    {"video", 1, 0, nullptr, draw_video_section},
    {"audio", 1, 1, nullptr, draw_audio_page},
    {"input", 1, 1, page_input_visible, draw_input_page},
    {"system", 1, 1, page_system_visible, draw_system_page},
    {"solar", 1, 1, page_solar_visible, draw_solar_page},
    {"hotkeys", 1, 2, nullptr, draw_hotkeys_page},
    {"controller_config", 2, 2, nullptr, draw_controller_config_page},
    {nullptr, 0, 0, nullptr, nullptr},
};

const LauncherPage *launcher_find_page(const char *const *list, const char *key, const LauncherModel *model)
{
    if (!list || !key)
        return nullptr;
    bool listed = false;
    for (const char *const *k = list; *k; k++)
        if (strcmp(*k, key) == 0) {
            listed = true;
            break;
        }
    if (!listed)
        return nullptr;
    const LauncherPage *row = zel_page_find(key);
    if (!row)
        return nullptr;
    return !row->visible || row->visible(model) ? row : nullptr;
}

const char *zel_backend_name(void)
{
    return "Dear ImGui";
}

const LauncherPage *zel_page_table(void)
{
    return launcher_pages;
}

const LauncherPage *zel_page_find(const char *key)
{
    if (!key)
        return nullptr;
    for (const LauncherPage *row = launcher_pages; row->key; row++)
        if (strcmp(row->key, key) == 0)
            return row;
    return nullptr;
}

int zel_call_optional(const LauncherPage *row, const LauncherModel *model)
{
    if (!row)
        return 0;
    if (!row->visible)
        return 1;
    return row->visible(model) != 0;
}
