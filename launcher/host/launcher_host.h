// The NES host's launcher entry: the program, as the launcher's host,
// describes its game and console in a LauncherHostConfig, runs the launcher
// once before the game window opens and takes the edited settings back.
// It sits above the launcher's model and shell; the window's preparation
// reaches it through the hook the program's entry installs
// (cyc_window_set_launcher). Every record the launcher points into lives in
// static storage here, valid while the launcher runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher_model.h"

struct CycSettings;
struct CycGameModule;
struct CycFdsBiosSources;
struct VantryLauncherCModProvider;

// Results of launcher_host_launch.
enum {
    LAUNCHER_HOST_START = 0,  // start the game (the image path may have changed)
    LAUNCHER_HOST_CLOSED = 1, // the user closed the launcher: exit 0
    LAUNCHER_HOST_FAILED = 2, // failed or ended otherwise: exit 2
};

// Runs the launcher once on the calling thread. settings are read before and
// rewritten after it, whatever its result; on PLAY with a chosen path
// *image_path points at the launcher's out buffer (static, 1,024 bytes).
// config_path, module, *image_path, bios and mods may be null.
int launcher_host_launch(CycSettings *settings, const char *config_path, const CycGameModule *module,
                         const char **image_path, bool disk, const CycFdsBiosSources *bios,
                         const VantryLauncherCModProvider *mods);

// The launcher's switches of a game program's command line (defined in the
// launcher model, declared with the shell's entry points too): takes
// "--launcher" (1), "--no-launcher" and "--skip-launcher" (2) out; the last
// one wins, "--" ends the walk.
int launcher_filter_args(int *argc, char **argv);

// The window's settings as the launcher's block: zeroed, then filled by
// config.ini key. actions (count of them) are the window action ids of the
// shortcut rows, in row order; player 1's extra buttons L and R follow.
void launcher_host_settings_fill(const CycSettings *source, LauncherSettings *destination, const int *actions,
                                 int count);
// The edited block back into the window's settings, with the settings'
// clamps. destination still holds the values that were sent: a rewind depth
// or interval the launcher only normalised (it came back as the
// normalisation of the value sent) stays as it was.
void launcher_host_settings_return(const LauncherSettings *source, CycSettings *destination, const int *actions,
                                   int count);

// The BIOS verify callback of the host record; user is a CycFdsBiosSources.
// 0 without sources, else 1 with the verdict filled.
int launcher_host_fds_bios_verify(void *user, const char *bios_path, const char *game_path,
                                  LauncherBiosVerdict *verdict);
// True when text is "nes" in any ASCII case.
bool launcher_host_console_is_nes(const char *text);

// The launcher's title: the build's game title, else its program name, else
// the image's file name without its extension, else "NES".
void launcher_host_title(const char *game_title, const char *program_name, const char *image_path, char *out,
                         size_t size);
// 64 hex digits (either case) as 32 bytes; 0 (out untouched) when the text is
// null or not exactly 64 hex digits.
int launcher_host_digest_decode(const char *text, uint8_t out[32]);
// The remembered-path file beside config_path ("config.ini" when null):
// everything after its last '/' or '\' replaced by "rom.cfg". 0 when it does
// not fit.
int launcher_host_cfg_name(const char *config_path, char *out, size_t size);
