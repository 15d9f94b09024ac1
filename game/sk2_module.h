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
void sk2_between_shown(void *user, uint32_t asked, uint32_t shown, uint32_t dropped);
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

// ---------------------------------------------------------------------------
// Scroll bands, shake hold and camera easing

// One smoothed coordinate, in pixels.
struct Sk2Smoother {
    double target;     // sum of the steps fed since the last reset
    double smoothed;   // where the drawn coordinate is
    double velocity;   // its step from this game frame to the next
    double history[8]; // the last eight steps, oldest first
    uint8_t initialised;
    double typical; // learned magnitude of a steady step, 0 until learned
};

// The smoother's two switches: easing (Gentle) and camera (band smoothers,
// which know the game's step-every-few-frames motion). The frame end sets
// them for the scroll analysis and clears them before the sprite capture.
struct Sk2SmoothSwitches {
    uint8_t easing;
    uint8_t camera;
};
extern Sk2SmoothSwitches sk2_smooth;

// Feeds one frame's step; reset drops the step and restarts from rest.
void sk2_camera_smooth_step(Sk2Smoother *s, int reset, double step);
// The renderer's offset at phase t, clamped to -8..8 (0 uninitialised).
double sk2_smoother_offset(const Sk2Smoother *s, double t);

enum { SK2_MAX_BANDS = 8, SK2_LINGER = 30, SK2_REST_LIMIT = 60 };

// One band of the frame: where it starts and how its first line scrolled.
struct Sk2Band {
    int32_t start;
    int32_t scroll_x;
    uint8_t bg; // background shown on the start line
    int32_t steady_x;
    uint8_t hold_started;
    int32_t scroll_y;
};

struct Sk2Scroll {
    Sk2Band bands[SK2_MAX_BANDS];
    Sk2Smoother band_x[SK2_MAX_BANDS], band_y[SK2_MAX_BANDS];
    int32_t step_x[SK2_MAX_BANDS], step_y[SK2_MAX_BANDS];
    uint8_t fresh[SK2_MAX_BANDS]; // no smooth continuation from the last frame
    int32_t band_count;
    // The previous frame's bands, matched by start line.
    Sk2Band prev_bands[SK2_MAX_BANDS];
    Sk2Smoother prev_band_x[SK2_MAX_BANDS], prev_band_y[SK2_MAX_BANDS];
    int32_t prev_count;

    // Per picture line.
    int8_t line_band[SK2_H]; // -1 above the first band
    int32_t steady_x[SK2_H], prev_steady_x[SK2_H], held_x[SK2_H], prev_x[SK2_H], last_step[SK2_H];
    uint8_t hold[SK2_H], hold_started[SK2_H];
    int32_t at_rest[SK2_H];
    uint8_t boundary_age[SK2_H]; // 255: never a boundary
    uint8_t have_prev;           // the per-line values of a previous frame exist
    uint8_t ages_set;

    int32_t main_band; // tallest band with background, -1 none
    int32_t main_step_x, main_step_y;
    int64_t camera_x, camera_y; // sums of the main band's steps
    int64_t jumps;
    int32_t since_vertical; // frames since the camera moved vertically, 0..99
};

// The frame's analysis from the PPU's line log (frame end).
void sk2_analyse_scroll(void);
// 1 when line (1..239) continues the band of the line above.
int sk2_line_continues_band(int line);
// Signed difference of two X scrolls, wrapped at 256 or 512 pixels.
int32_t sk2_scroll_wrap(int32_t d);
const Sk2Scroll *sk2_scroll_view(void);
// Camera totals, jump count and frames since vertical motion (frame end).
void sk2_camera_bookkeeping(void);
// The scroll log's line of frame f, as the frame end writes it.
void sk2_scroll_log_line(FILE *out, int64_t f);
// Everything back to the start of a run, counters included (tests).
void sk2_analysis_clear(void);

// ---------------------------------------------------------------------------
// Sprite tracking and steady shots

enum { SK2_SPRITES = 64, SK2_MAX_TRACKS = 128, SK2_MAX_GHOSTS = 32 };

struct Sk2Track {
    int32_t y, x;
    uint8_t tile, attr;
    uint8_t age;      // frames missing, 0..2
    uint8_t small;    // not joinable
    uint8_t blinking; // small and back after missing frames
    Sk2Smoother sx, sy;
};

struct Sk2Ghost {
    int32_t y, x;
    uint8_t tile, attr;
    Sk2Smoother sx, sy;
};

// What the renderer gets per sprite slot.
struct Sk2SlotResult {
    uint8_t tracked;
    int8_t move_x, move_y; // whole pixels
    Sk2Smoother sx, sy;
};

struct Sk2Tracking {
    Sk2Track tracks[SK2_MAX_TRACKS];
    int32_t track_count;
    Sk2SlotResult slots[SK2_SPRITES];
    int32_t moving; // sprites whose object moved this frame
    Sk2Ghost ghosts[SK2_MAX_GHOSTS];
    int32_t ghost_count;
};

void sk2_capture_frame(int32_t has_bands, int32_t camera_dx, int32_t camera_dy);
const Sk2Tracking *sk2_tracking_view(void);
// Clears the tracks and ghosts (the analysis reset).
void sk2_tracking_reset(void);
// The game's energy meters: never joined, never gliding.
int sk2_is_meter(const uint8_t *sprite);
// Opaque pixels of a sprite entry, over 8 rows or 16 for 8 x 16 lines.
int sk2_sprite_opaque_pixels(const uint8_t *sprite);

// ---------------------------------------------------------------------------
// Flashes, water and clouds

enum { SK2_NEVER_FRAME = -1 }; // stands for "never" in a change history (frames are >= 0)

struct Sk2Flash {
    uint8_t seen;     // a previous frame's palette exists
    uint8_t prev[24]; // the non-backdrop entries of that frame
    int32_t normal;   // the normal backdrop, 6-bit colour
    uint8_t in_progress, pre_usable;
    int32_t length;    // frames of the current flash
    int32_t since;     // frames since the last flash, 0..99
    double glow;       // 0..0.25
    int64_t updated;   // frame of the last detection step, -1 none
    uint8_t pre_saved; // the pre-flash picture exists
    int64_t pre_cam_x, pre_cam_y, pre_jumps;
};

struct Sk2Water {
    int64_t changes[16][3]; // change frames, newest first; SK2_NEVER_FRAME none
    uint8_t set[16][8];     // distinct colours shown, oldest first
    int32_t set_count[16];
    int32_t hold[16];
    uint8_t soften[16];
    uint32_t softened[16]; // ARGB
    uint8_t prev[16], have_prev;
    uint8_t still[16]; // the palette when softening began
    uint8_t active, any;
    int32_t meter_countdown;
    int64_t analysed; // frame of the last analysis, -1 none
    uint8_t ready;    // set up (flash and water states start on first use)
};

extern Sk2Flash sk2_flash;
extern Sk2Water sk2_water;
// Pre-flash picture and its opaque plane.
extern uint32_t sk2_pre_flash[SK2_PIXELS];
extern uint8_t sk2_pre_flash_opaque[SK2_PIXELS];

// Flash and water states back to the start of a run (tests, settings reset).
void sk2_soften_clear(void);
// Once per game frame: which background colours cycle and their softened
// colours (the frame preparation runs it).
void sk2_water_analyse(void);
// Composition steps on the background picture: the water recolouring, the
// flash detection (once per frame), the pre-flash save and the flash
// softening.
void sk2_soften_background(void);
// Moves an ARGB colour toward another by fraction k, rounded per channel;
// alpha of the first.
uint32_t sk2_blend_toward(uint32_t from, uint32_t to, double k);

// ---------------------------------------------------------------------------
// Frame preparation, picture history and the performance log

enum { SK2_HISTORY = 4 };

struct Sk2CameraState {
    int64_t x, y, jumps;
    uint8_t valid;
};

struct Sk2Perf {
    int64_t timed, pictures, rows, sprite_px, slots, prepare_ok, grab, cinema, selfcheck, compose, nosmooth;
    int64_t smooth, native, null_pictures, band_breaks, check_px;
    int64_t between_asked, between_shown, between_dropped; // the window's in-between pictures
    double prepare_total, prepare_max, draw_total, draw_max, fade_total;
};

// What the renderer may read while the next frame runs: module copies only.
struct Sk2Capture {
    uint8_t oam[256];
    uint8_t chr[8192];
    uint8_t mask[SK2_H], tall[SK2_H];
    uint16_t sprite_table[SK2_H];
    uint32_t colours[16], grey[16]; // sprite entries 16..31; grey: colour & $30
    uint8_t draw_list[64];
    int draw_count;
};

struct Sk2Prepared {
    int64_t frame;       // module frame last prepared, -1 stale
    uint64_t generation; // preparations so far
    uint8_t ready;       // set up (on first use)
    uint8_t prepared;    // the module picture of that frame is valid and used
    uint8_t smooth, hold, water;
    uint8_t grab_failed; // the engine's picture was not 256 x 240
    int64_t pushed;      // frame of the last history push, -1 none
    int32_t fallback;    // frames the engine picture still shows after a failed check
    // Current background picture (slot ring[head]) and the four before it.
    int head;
    Sk2CameraState camera[SK2_HISTORY + 1];
    // Colour fade.
    uint8_t sig[12], sig_seen;
    int64_t last_change, fade_start;
    int32_t fade_period;
    Sk2CameraState fade_from_camera;
    uint8_t fade_valid;
    int64_t fade_frame; // frame of the last fade bookkeeping
    Sk2Capture capture;
    FILE *perf_log;
    uint8_t perf_read; // SK2_PERF_LOG was looked at
    int32_t check_reports;
    int64_t last_report;
    Sk2Perf perf;
};

extern Sk2Prepared sk2_prep;
extern uint32_t sk2_fade_from[SK2_PIXELS];

void sk2_prepare_frame(void);
// Background picture and opaque plane: the current one (index -1) or
// history entry 0..3 (0 newest); its camera state.
const uint32_t *sk2_history_picture(int index, const uint8_t **opaque, const Sk2CameraState **camera);
// Everything of the preparation back to the start of a run; closes the
// performance log (tests).
void sk2_prepare_clear(void);
// Sets the preparation up on first use (the state starts all zero).
void sk2_prepare_ready(void);
// The performance log's summary line (60 timed calls).
void sk2_perf_summary(FILE *out);

// The picture callback of the descriptor.
const uint32_t *sk2_picture(void *user, int *width, int *height);
// The picture at the smallest scale K' <= K whose picture is at least as
// large as a window of that output shows it (K' = K when the window shows
// the whole picture at K or larger).
const uint32_t *sk2_picture_for_output(void *user, int output_width, int output_height, int *width, int *height);
// That picture drawn straight into target (pitch pixels a row) when it is
// width x height: 1, else 0 and nothing drawn.
int sk2_picture_into(void *user, int output_width, int output_height, uint32_t *target, int pitch, int width,
                     int height);
// The scale sk2_picture_for_output draws at: the live K, or the smallest
// scale whose picture, fitted into that output, is not enlarged.
int sk2_output_scale(int output_width, int output_height);
// Crop left and top and the scale of the last picture sk2_picture gave; 0
// after a null picture.
int sk2_picture_geometry(void *user, int *left, int *top, int *scale);
