// run_window: one launcher run on the calling thread. It hands a waiting
// netplay match straight to the game, or opens the launcher window, builds
// the model, runs the loop and hands the edited settings back. Nothing of
// the run outlives the call except what is copied out (the settings block,
// the game path and restart_path).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_picker.h"
#include "launcher_shell.h"
#include "shell_seams.h"

// Holds the path for a restart from one run to the next. It is filled only when a run ends in
// LAUNCHER_RUN_RESTART with a built game path, and an empty string means there is none.
static char restart_path[512];

// Returns 1 after copying the path, cut to fit size, or 0 with the buffer left untouched. Reading
// does not clear the path; the next run_window does.
int launcher_restart_path(char *buffer, size_t size)
{
    if (!buffer || size == 0 || !restart_path[0])
        return 0;
    snprintf(buffer, size, "%s", restart_path);
    return 1;
}

int run_window(const char *title, LauncherSettings *settings, const LauncherHostConfig *host, const char *,
               const char *default_game_path, char *out_path, size_t out_size)
{
    // Cleared ahead of every early return, so a failed or handed-off run cannot report the path of
    // the run before.
    restart_path[0] = '\0';
    if (zel_picker_selftest())
        return LAUNCHER_RUN_FAILED;
    const char *launch = getenv("VANTRY_NETPLAY_LAUNCH");
    if (launch && *launch) {
        char record[1024];
        // Copied before unsetenv, which may invalidate the pointer getenv returned. Removing the
        // variable keeps a later run in this process from taking the same hand-off again.
        snprintf(record, sizeof record, "%s", launch);
        unsetenv("VANTRY_NETPLAY_LAUNCH");
        return launcher_netplay_handoff(record, settings, host, default_game_path, out_path, out_size);
    }
    boot_timing_mark("zel:run_window:enter");

    char ini[1100];
    const bool have_ini = host && launcher_window_ini_path(host->settings_path, ini, sizeof ini);
    int width = LAUNCHER_WINDOW_DEFAULT_W, height = LAUNCHER_WINDOW_DEFAULT_H;
    if (have_ini)
        launcher_window_ini_read(ini, &width, &height);

    ZelPlatform platform;
    if (!zel_platform_open(&platform, title, width, height))
        return LAUNCHER_RUN_FAILED;

    // The model is large (several hundred KB): kept off the stack.
    LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
    // Filled once the binds are loaded and before the loop can edit anything, so snes_config_save
    // gets both the starting and the final settings.
    LauncherSettings *snapshot = (LauncherSettings *)calloc(1, sizeof(LauncherSettings));
    if (!model || !snapshot) {
        free(model);
        free(snapshot);
        zel_platform_close(&platform);
        fputs("[launcher] out of memory for the launcher model\n", stderr);
        return LAUNCHER_RUN_FAILED;
    }
    zel_platform_set_icon(&platform, host ? host->window_icon : nullptr);
    if (host && !host->in_game)
        snes_config_load(settings, host);
    launcher_model_init(model, settings, host, default_game_path);
    model->snes_config_host = host && launcher_text_equal_nocase(host->platform_name, "SUPER NINTENDO");
    binds_load_all(model, host ? host->settings_path : nullptr, host ? host->binding_file : nullptr);
    *snapshot = model->settings;
    boot_timing_mark("zel:model+binds_ready");

    LauncherTheme theme;
    launcher_theme_fill(launcher_theme_choose(host ? host->console_id : nullptr), &theme);
    const int action = backend_run(&platform, model, theme);

    // The size is read before the platform closes. Both sides must lie within 200 to 16384: a 1280
    // by 150 window writes nothing, and the ini keeps its earlier size.
    if (have_ini && platform.logical_width >= 200 && platform.logical_width <= 16384 &&
        platform.logical_height >= 200 && platform.logical_height <= 16384)
        launcher_window_ini_write(ini, platform.logical_width, platform.logical_height);
    zel_platform_close(&platform);
    boot_timing_mark("zel:platform_closed");

    int result;
    // An ended run skips the hand-back and the SNES save, and leaves out_path as the caller had
    // it.
    if (model->end_requested) {
        result = LAUNCHER_RUN_ENDED;
    } else {
        launcher_settings_hand_back(model, settings);
        snes_config_save(&model->settings, snapshot, host);
        if (action == LAUNCHER_ACTION_PLAY || action == LAUNCHER_ACTION_RESTART) {
            if (out_path && out_size) {
                const char *game = launcher_game_path(model);
                snprintf(out_path, out_size, "%s", game && *game ? game : default_game_path ? default_game_path : "");
            }
            result = LAUNCHER_RUN_PLAY;
            if (action == LAUNCHER_ACTION_RESTART) {
                // Without a built path the result is still LAUNCHER_RUN_RESTART, but
                // launcher_restart_path then returns 0.
                if (model->built_game_path[0])
                    snprintf(restart_path, sizeof restart_path, "%s", model->built_game_path);
                result = LAUNCHER_RUN_RESTART;
            }
        } else {
            // Reached for a close or no action. It follows the hand-back, so no match from the
            // model stays in the caller's settings.
            if (settings)
                memset(&settings->netplay_match, 0, sizeof settings->netplay_match);
            result = LAUNCHER_RUN_CLOSED;
        }
    }
    free(snapshot);
    free(model);
    return result;
}
