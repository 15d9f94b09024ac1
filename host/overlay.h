// The game window's runtime overlay: this program's menu items and their
// callbacks, and the overlay's own Dear ImGui context on the window's SDL
// renderer (the menu, its notice, the states panels and the module's own
// overlay). Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "overlay_host.h"
#include "runtime_menu.h"

// The renderer's scale and viewport, the viewport in output pixels. SDL
// answers the viewport in logical units, truncated, and one set back from
// those can end a pixel off; these keep it exact.
struct CycRenderView {
    float sx, sy;
    SDL_Rect viewport;
};
CycRenderView cyc_render_view_get(SDL_Renderer *renderer);
void cyc_render_view_set(SDL_Renderer *renderer, const CycRenderView &view);

// The menu of this program: its own items, the module's items and the
// standard items of its mask. Null when the model refuses them.
RuntimeMenu *cyc_menu_build(const CycOverlayHost *host);
void cyc_menu_destroy(void);
RuntimeMenu *cyc_menu_object(void);
// The live texts (drive, assists, shortcut lines) of the items.
void cyc_menu_refresh(void);
// Set by the window while "nes-emulation" runs a frame: the drive is
// changing, so the refresh keeps the disk texts of the last pass.
extern uint8_t cyc_menu_drive_busy;
// Keys that belong to the game module's items.
bool cyc_menu_is_game_key(const char *key);
// n for "cyc.hle.<n>", else -1.
int cyc_menu_hle_index(const char *key);

// One mod setting the menu offers from the host's mod catalog: a feature's
// own on/off or one of its options, shown as the item "cyc.mod.<n>".
enum { CYC_MENU_MOD_SETTINGS = 48, CYC_MENU_MOD_CHOICES = 16 };
struct CycMenuModSetting {
    char id[24]; // "cyc.mod.<n>", n the record number
    char label[160];
    char help[512];
    char package_id[96];
    char feature_id[96];
    char option_id[96];
    int32_t kind; // -1 the feature's on/off, 0 boolean option, 1 choice option, 2 number option
    char choice_values[CYC_MENU_MOD_CHOICES][128];
    char choice_labels[CYC_MENU_MOD_CHOICES][128];
    const char *choice_label_ptrs[CYC_MENU_MOD_CHOICES];
    int32_t choice_count;
};
// The record of "cyc.mod.<n>" while n is below the record count, else null.
const CycMenuModSetting *cyc_menu_mod_setting(const char *key);
// Appends the catalog's settings to the item table (the menu build does it).
void cyc_menu_mod_settings_collect(void);
// The setting's value as the catalog has it; 0 when it cannot be read.
int cyc_menu_mod_setting_value(const CycMenuModSetting *setting, int32_t *out);
// Options only while their feature exists, is enabled and allows them.
bool cyc_menu_mod_setting_available(const CycMenuModSetting *setting);

bool cyc_overlay_create(SDL_Window *window, SDL_Renderer *renderer, const CycOverlayHost *host);
void cyc_overlay_shutdown(void);
void cyc_overlay_process_event(const SDL_Event *event);
// One overlay frame after the game picture; nothing while nothing is shown.
void cyc_overlay_frame(void);
bool cyc_overlay_is_open(void);
// The Menu action: closes an open panel, else closes or opens the menu.
void cyc_overlay_toggle(void);
// 0 the save-state browser, 1 the rewind panel; true when it opened.
bool cyc_overlay_open_panel(int which);
// One navigation press (RUNTIME_MENU_NAV_*) for the menu.
void cyc_overlay_nav(int code, int repeat);
void cyc_overlay_set_notice(const char *title, const char *body);

// ImGui frames the overlay has run (tests).
extern uint64_t cyc_overlay_frames;
// Test seam: when set, the SDL_Renderer2 back end is treated as failing.
extern uint8_t cyc_overlay_fail_renderer_backend;
