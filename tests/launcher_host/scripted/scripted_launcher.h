// A scripted run_window and zel_platform_keep_sdl in place of the launcher
// shell: it records what the host hands it, edits the settings block and
// returns a chosen result. In-process tests set scripted_launcher; a game
// program built with it reads its script from the environment:
//   SCRIPTED_LAUNCHER_RESULT  the LauncherRunResult to return (default 0)
//   SCRIPTED_LAUNCHER_PLAY    the path to hand back on PLAY
//   SCRIPTED_LAUNCHER_VOLUME  a volume to set in the block
//   SCRIPTED_LAUNCHER_MODEL   1: build the real model and hand it back
//   SCRIPTED_LAUNCHER_LOG     a file that gets one line per call
#pragma once

#include "launcher_model.h"

struct ScriptedLauncher {
    // What the last call received.
    int calls;
    int keep_sdl;        // the last zel_platform_keep_sdl value, -1 never
    int keep_sdl_at_run; // its value when run_window was entered
    char title[300];
    char unused[16];
    char initial_path[1024];
    LauncherHostConfig host; // shallow copy: the host's static lists
    LauncherSettings sent;   // the block as it came in
    size_t out_size;
    int content_status; // the model's, with use_model

    // What the next call does.
    int result;
    int use_model;        // launcher_model_init, then launcher_settings_hand_back
    char play_path[1024]; // written to the out buffer on PLAY (empty: leave it)
    void (*edit)(LauncherSettings *block);
};
extern ScriptedLauncher scripted_launcher;

// Back to no calls, result 0, no edit.
void scripted_launcher_reset(void);
