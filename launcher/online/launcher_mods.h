// The Mods pages over the host's mod provider (VantryLauncherCModProvider,
// cyc_mods.h): the rules every caller of the provider keeps, the browse
// filters of text options, the lobby's list of mod files still needed, the
// Installed and Features tabs and the Quick Mods list.
//
// Provider rules: a null provider means no mods and every operation answers
// its neutral value; every slot may be null ("not supported") and is tested
// before each call, with user_data first; texts it returns may be null and
// are copied at once; records it fills are zeroed before each call and read
// only when the call answered non-zero. prepare, state_token and
// commit_with_progress may throw, so a provider that throws must be written
// in C++; the launcher catches what they throw. UI thread only, except the
// commit worker's call of commit_with_progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cyc_mods.h"
#include "launcher_pages.h"

// A theme colour by index.
inline ImVec4 mods_colour(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// ---------------------------------------------------------------------------
// Small texts of the launcher library

const char *zel_default_language(void); // "en"
// 1 for mode 2, 0 for mode 1, else whether flag is non-zero.
int zel_resolve_tristate(int32_t mode, int32_t flag);

// ---------------------------------------------------------------------------
// Feature rules

// The feature carries the gate flag and the provider gates: the user cannot
// switch it and "Disable all" leaves it alone.
bool launcher_mod_feature_gated(const VantryLauncherCModProvider *provider, const LauncherModFeature *feature);
// Listed and switchable: gate flag clear, or not gated by the provider and
// enabled (a gated feature can be switched off, never back on).
bool launcher_mod_feature_available(const VantryLauncherCModProvider *provider, const LauncherModFeature *feature);
// False only when the provider gates and every feature of the package is gated.
bool launcher_mod_package_usable(const VantryLauncherCModProvider *provider, const char *package_id);
int launcher_mod_active_feature_count(const VantryLauncherCModProvider *provider);

// Stores an option value (at most 127 characters) through set_feature_option,
// or set_package_option for a null or empty feature id; 1 when accepted.
int launcher_mod_option_value_set(const VantryLauncherCModProvider *provider, const char *package_id,
                                  const char *feature_id, const char *option_id, const char *value);

// The BIOS judged again after a mod change, when the host checks one.
void launcher_mod_bios_recheck(LauncherModel *model);

// ---------------------------------------------------------------------------
// Browse filters: a text option with a filter gets a file picker.

enum { LAUNCHER_MOD_FILTER_PATTERNS = 8, LAUNCHER_MOD_FILTER_LIMIT = 128 };

struct LauncherModBrowseFilter {
    const VantryLauncherCModProvider *provider; // compared by identity
    char package_id[96];                        // 1..95 characters
    char feature_id[96];                        // empty: an option of the package
    char option_id[96];                         // 1..95 characters
    char label[128];                            // shown by the picker beside the patterns
    int32_t pattern_count;                      // 0..8
    char patterns[LAUNCHER_MOD_FILTER_PATTERNS][64];
};

// Sets (filter's label, count and patterns) or, for a null filter, removes
// the record of the key; 0 when the key or the filter is refused or the
// registry already holds LAUNCHER_MOD_FILTER_LIMIT records.
int mod_option_set(const VantryLauncherCModProvider *provider, const char *package_id, const char *feature_id,
                   const char *option_id, const LauncherModBrowseFilter *filter);
// 1 when the key has a record; out (may be null) is zeroed, then filled.
int mod_option_get(const VantryLauncherCModProvider *provider, const char *package_id, const char *feature_id,
                   const char *option_id, LauncherModBrowseFilter *out);
void mod_option_clear_all(const VantryLauncherCModProvider *provider);

// ---------------------------------------------------------------------------
// Lobby mod plan: the required resources without a valid file that the mods
// enabled in the current lobby still need, one row per resource label.

struct LauncherModPlanFile {
    std::string package_id;
    std::string feature_id;
    std::string entry_text; // the lobby entry's second text
    VantryLauncherCModResource resource;
};
std::vector<LauncherModPlanFile> launcher_netplay_collect_mod_files(const LauncherModel *model,
                                                                    const LauncherNetplayProvider *netplay);

// The provider's apply_lobby_mods: -1 without the provider or the slot, else
// its answer (non-zero: applied).
int launcher_mods_apply_lobby(VantryLauncherCModProvider *provider, const char *game_path);

// ---------------------------------------------------------------------------
// Links of mod packages: only http and https addresses are handed to the
// desktop; anything else is shown and never opened.

bool launcher_mod_link_openable(const char *url);
// A link-styled text; a click opens an openable url.
void draw_mod_link(const char *label, const char *url, const LauncherTheme &theme);
// "by: " and the authors, with the names that have a link drawn as links.
void draw_mod_authors(const char *authors, const LauncherModAuthorLink *links, int count, const LauncherTheme &theme);

// ---------------------------------------------------------------------------
// Installed tab

void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
// Install picker completion (null: cancelled).
void on_mod_package_installed(LauncherModel *model, const VantryLauncherCModProvider *provider, const char *path);
bool mod_search_match(const char *search, const LauncherModPackage &package);
// The provider's extension and filter label, or ".hbmod" and
// "Halbrin mod package (.hbmod)".
std::string mod_package_extension(const VantryLauncherCModProvider *provider);
std::string mod_package_filter(const VantryLauncherCModProvider *provider);

// ---------------------------------------------------------------------------
// Features tab and Quick Mods

void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
void on_mod_feature_package_installed(LauncherModel *model, const VantryLauncherCModProvider *provider,
                                      const char *path);
// Switches one feature; after switching on, asks for its missing resources.
void launcher_mod_feature_set_enabled(LauncherModel *model, const LauncherModFeature &feature, bool on);
// "Disable all": every enabled feature that is not gated, all or nothing.
void launcher_mod_disable_all(LauncherModel *model);
// Asks for the first required resource without a path from index first on.
void prompt_missing_mod_resources(LauncherModel *model, const std::string &package_id, const std::string &feature_id,
                                  int first);
// Asks for one resource; done gets (path or null, stored).
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const VantryLauncherCModResource &resource,
                               std::function<void(const char *, bool)> done);
// The automation script's "mod-select:" and "resource-import:": the selected
// feature's index; the content import of one of its resources (1 when the
// id fits and the feature exists).
void launcher_mod_feature_select(LauncherModel *model, int index);
int launcher_mod_feature_import(LauncherModel *model, const char *id, const char *path);
// The save page's Quick Mods cell.
void draw_quick_mods(LauncherModel *model);
