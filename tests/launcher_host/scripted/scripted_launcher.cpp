/*
 * Stands in for the launcher window with one global record that serves as both script and log. A
 * test fills the record, or leaves that to the environment, and the host's call then stores its
 * arguments there and returns the chosen result. Settings travel either straight from the script's
 * edit into the caller's block, or through a real model that is built, edited and handed back. The
 * record outlives the call, so a reset belongs between independent scripts.
 */
#include "scripted_launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ScriptedLauncher scripted_launcher;

void scripted_launcher_reset(void)
{
    memset(&scripted_launcher, 0, sizeof scripted_launcher);
    // Zero is a value a caller may pass, so these two need -1 after the memset.
    scripted_launcher.keep_sdl = -1;
    scripted_launcher.keep_sdl_at_run = -1;
}

void zel_platform_keep_sdl(int keep)
{
    scripted_launcher.keep_sdl = keep;
}

static void from_environment(ScriptedLauncher *s)
{
    // An unset variable leaves its field alone, so values a test stored in the record survive.
    if (const char *v = getenv("SCRIPTED_LAUNCHER_RESULT"))
        s->result = atoi(v);
    if (const char *v = getenv("SCRIPTED_LAUNCHER_PLAY"))
        snprintf(s->play_path, sizeof s->play_path, "%s", v);
    if (const char *v = getenv("SCRIPTED_LAUNCHER_MODEL"))
        s->use_model = atoi(v);
}

static void set_volume(LauncherSettings *block)
{
    if (const char *v = getenv("SCRIPTED_LAUNCHER_VOLUME"))
        block->volume = atoi(v);
}

int run_window(const char *title, LauncherSettings *settings, const LauncherHostConfig *host, const char *unused,
               const char *initial_path, char *out_path, size_t out_size)
{
    ScriptedLauncher *s = &scripted_launcher;
    from_environment(s);
    if (const char *log = getenv("SCRIPTED_LAUNCHER_LOG")) {
        if (FILE *f = fopen(log, "a")) {
            fprintf(f, "run_window %s\n", title ? title : "");
            fclose(f);
        }
    }
    // An edit installed by a test wins over the environment's volume.
    if (!s->edit && getenv("SCRIPTED_LAUNCHER_VOLUME"))
        s->edit = set_volume;
    s->calls++;
    s->keep_sdl_at_run = s->keep_sdl;
    snprintf(s->title, sizeof s->title, "%s", title ? title : "");
    snprintf(s->unused, sizeof s->unused, "%s", unused ? unused : "");
    snprintf(s->initial_path, sizeof s->initial_path, "%s", initial_path ? initial_path : "");
    if (host)
        s->host = *host;
    if (settings)
        s->sent = *settings;
    s->out_size = out_size;

    if (!s->use_model) {
        if (s->edit && settings)
            s->edit(settings);
        if (s->result == LAUNCHER_RUN_PLAY && s->play_path[0] && out_path && out_size)
            snprintf(out_path, out_size, "%s", s->play_path);
        return s->result;
    }
    LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
    if (!model)
        return LAUNCHER_RUN_FAILED;
    launcher_model_init(model, settings, host, initial_path);
    if (s->play_path[0])
        launcher_content_inspect(model, s->play_path);
    s->content_status = model->content_status;
    if (s->edit)
        s->edit(&model->settings);
    // Other results, such as a failure, skip the hand-back.
    if (s->result == LAUNCHER_RUN_PLAY || s->result == LAUNCHER_RUN_CLOSED)
        launcher_settings_hand_back(model, settings);
    if (s->result == LAUNCHER_RUN_PLAY && out_path && out_size) {
        // A null or empty game path falls back to the initial path, and a null one of those to an
        // empty string.
        const char *game = launcher_game_path(model);
        snprintf(out_path, out_size, "%s", game && *game ? game : initial_path ? initial_path : "");
    }
    free(model);
    return s->result;
}
