// The game's presentation module: its settings with a stored and a live
// copy, the descriptor it hands the runtime, the frame hooks with their
// diagnostic logs, and the picture it composes from the PPU's state.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game_module.h"
#include "runtime_menu.h"

// One copy of every setting that config.ini and the menu know.
struct Sk2Values {
    int32_t present_rate;    // pictures per second, 0..1000; 0 one per frame
    int32_t camera_easing;   // 0 Quick, 1 Gentle
    int32_t char_glide;      // on/off
    int32_t steady_shots;    // on/off
    int32_t emu_thread;      // second core, on/off
    int32_t flash_soften;    // 0 As the game, 1 Soft, 2 Steady glow, 3 No flash
    int32_t flowing_colours; // 0 As the game, 1 Calm, 2 Still
    int32_t colour_fade;     // 0 As the game, 1 Smooth
    int32_t screen_shake;    // 0 hold still, 1 as the game
    int32_t no_sprite_limit; // on/off
    int32_t sprite_order;    // 0 game's order, 1 lower on screen in front
    int32_t crop[4];         // top, bottom, left, right, each 0..64
    int32_t present_scale;   // 1..6
};

enum { SK2_CROP_TOP = 0, SK2_CROP_BOTTOM = 1, SK2_CROP_LEFT = 2, SK2_CROP_RIGHT = 3 };
enum { SK2_CROP_PRESETS = 3, SK2_CROP_CUSTOM = 3 };
enum { SK2_MENU_ITEMS = 12, SK2_OPTIONS = 14 };

// config.ini and the menu write both copies; a command-line option only the
// live one ("for this run"), so it never reaches config.ini.
struct Sk2Settings {
    Sk2Values stored;
    Sk2Values live;
    int32_t plain; // live only: the engine's own picture
    FILE *scroll_log;
    FILE *oam_log;
    FILE *ppu_log;
};

extern Sk2Settings sk2_settings;
extern const int32_t sk2_crop_presets[SK2_CROP_PRESETS][4];
extern const RuntimeMenuItem sk2_menu_items[SK2_MENU_ITEMS];
extern const CycGameOption sk2_options[SK2_OPTIONS];
extern const RuntimeMenuDesc sk2_setting_ops;
extern CycGameModule sk2_module;

// Back to the defaults with no log open and the frame state cleared (tests;
// closes open logs).
void sk2_settings_reset(void);

int sk2_setting_get(void *user, const RuntimeMenuItem *item, int32_t *out);
int sk2_setting_set(void *user, const RuntimeMenuItem *item, int32_t value);
int sk2_setting_enabled(void *user, const RuntimeMenuItem *item);
void sk2_config_read(void *user, const char *key, const char *value);
void sk2_config_write(void *user, FILE *out);
bool sk2_option_set(void *user, const char *name, const char *value);

// Frame hooks and their state.
void sk2_on_power_on(void *user);
void sk2_on_frame_end(void *user);
void sk2_on_state_loaded(void *user);
void sk2_set_phase(void *user, double phase);
void sk2_reset_analysis(void);

struct Sk2FrameState {
    int64_t frame;      // module frame counter: 0 at power-on, +1 per frame end
    double phase;       // of the next picture, 0 <= phase < 1; 0 at every frame end
    uint8_t layer_on;   // the background layer was switched on (first frame end)
    uint8_t stale;      // the prepared frame must be prepared again
    uint64_t power_ons; // counts of the hooks, for tests and logs
    uint64_t state_loads;
};
extern Sk2FrameState sk2_frame;

// Marks the prepared frame stale: the next picture is prepared again.
void sk2_mark_stale(void);

// The two per-frame log lines of frame f, as the frame end writes them.
void sk2_ppu_log_line(FILE *out, int64_t f);
void sk2_oam_log_line(FILE *out, int64_t f);

// Composition. The pictures are 256 x 240, row after row.
enum { SK2_W = 256, SK2_H = 240, SK2_PIXELS = SK2_W * SK2_H };

enum { SK2_PLANE_NONE = 0, SK2_PLANE_FRONT = 1, SK2_PLANE_BEHIND = 2 };

struct Sk2Pictures {
    uint32_t background[SK2_PIXELS]; // ARGB, filled by cyc_bg_layer_argb
    uint8_t opaque[SK2_PIXELS];      // 1 where the background pixel is opaque
    uint32_t sprites[SK2_PIXELS];    // ARGB of the claiming sprite
    uint8_t plane[SK2_PIXELS];       // SK2_PLANE_*
    uint32_t module[SK2_PIXELS];     // the composed picture
    uint32_t engine[SK2_PIXELS];     // copy of the engine's presented picture
    uint8_t draw_list[64];           // sprite indices, frontmost first
    int draw_count;
    uint8_t self_check; // a self-check composes: no softening steps
};
extern Sk2Pictures sk2_pictures;

// Builds the draw list and the module picture from the background picture
// (filled first with cyc_bg_layer_argb). order 1 sorts lower on screen first.
int sk2_compose_reference(int order);
// Composes the plain reconstruction and compares it with the engine's
// picture on the lines where at most 8 listed sprites meet. Differing pixels,
// or -1 when the engine picture is not 256 x 240 or the background layer is
// incomplete; *rows (may be null) gets the rows compared.
int sk2_self_check(int *rows);
