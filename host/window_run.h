// The windowed run: the runner's calls into the game window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bindings.h"

void cyc_window_set_present_out(const char *path, int64_t every);
void cyc_window_set_rom_path(const char *path);
struct CycSettings;
struct CycGameModule;
struct CycFdsBiosSources;
struct VantryLauncherCModProvider;

// The launcher entry the program installs (launcher_host_launch): 0 start
// the game with *image_path, 1 the user closed the launcher, 2 it failed.
typedef int (*CycLauncherEntry)(CycSettings *settings, const char *config_path, const CycGameModule *module,
                                const char **image_path, bool disk, const CycFdsBiosSources *bios,
                                const VantryLauncherCModProvider *mods);
// Null: the game starts without a launcher.
void cyc_window_set_launcher(CycLauncherEntry entry);
// The command line's launcher switch: 0 none (config.ini's SkipLauncher and
// KORVANE_NO_LAUNCHER decide), 1 open the launcher, 2 skip it.
void cyc_window_set_launcher_switch(int which);

// Settings (config.ini), mods and the launcher hand-off before the image is
// loaded: 0 to go on with *image_path, the launcher's non-zero result, or 2
// after a mods failure. bios holds --fds-bios and the build's BIOS CRC; on
// 0, *bios_out (when given) is the settings' BIOS path or null and
// settings_hle (when given) the settings' AutoSwap and FastLoad (0 off,
// 1 on, 0xFF the game's default).
int cyc_window_prepare(const char **image_path, const CycFdsBiosSources *bios, const char **bios_out,
                       uint8_t settings_hle[2]);
// Logs the box and shows it unless hidden or on a dummy or offscreen video
// driver; true when a box was shown.
bool cyc_window_error_box(const char *title, const char *text);
// The whole windowed run: 0 after a normal end, 1 when SDL, the window, the
// renderer or the texture could not be made, 2 for --uncapped without a
// positive --exit-after. scale > 0 replaces the settings' window scale.
int cyc_window_run(const char *title, int scale);

// The console picture one window scale step shows: the view mode's width
// and 240 lines, or the lines of the module's cropped picture.
void cyc_window_console_size(int *w, int *h);
// The window scale times the console size, held to the display's usable
// area (less 48 lines): lower scales first, then proportionally smaller.
void cyc_window_size_for_scale(int display, int *w, int *h);
void cyc_window_apply_display(void);
void cyc_window_save_settings(void);
void cyc_window_quit(void);
int64_t cyc_window_frame_counter(void);
uint32_t cyc_window_ticks(void);
// Loads a "CYCSTATE" image: the frame counter follows the machine, the game
// module hears of it and queued audio is dropped (rewind and save slots).
bool cyc_window_load_state(const uint8_t *bytes, size_t size, char *error, size_t error_size);
void cyc_window_draw(void);
// Window pixels to picture coordinates: the native 256 x 240 position, or
// -1, -1 off it; the logical position inside the whole picture (optional).
void cyc_window_to_picture(int wx, int wy, int *x, int *y, int *logical_x, int *logical_y);
// The keyboard (512 bytes, filled here) and the open controllers; the
// Return of an Alt+Return chord is removed.
void cyc_keyboard_sample(CycInputSample *sample, uint8_t keys[CYC_KEY_COUNT]);
