// The launcher shell: its SDL2 + OpenGL 3.3 window (ZelPlatform), the run
// loop that turns one Dear ImGui frame per pass, the theme, image files and
// textures, the automation script and the boot-timing trace. run_window
// (declared in launcher_model.h) is the entry that ties them together.
//
// The sizing, placement, scale, theme, script and colour-key rules are pure
// functions of their inputs so that tests can drive them without a display;
// the functions that open windows or touch GL only feed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "launcher_model.h"
#include "mods_commit.h"

struct SDL_Window;
typedef void *SDL_GLContext;

// ---------------------------------------------------------------------------
// Platform window

struct ZelPlatform {
    SDL_Window *window;
    SDL_GLContext gl_context;
    int logical_width;
    int logical_height;
    int drawable_width; // pixels: each frame's viewport
    int drawable_height;
    float ui_scale;    // pixels per logical unit
    float pixel_ratio; // window coordinates per logical unit
    uint8_t close_requested;
};

void zel_platform_set_quit_sdl(uint8_t value);
// 1 when window and context are ready. A non-positive size asks for none.
int zel_platform_open(ZelPlatform *platform, const char *title, int width, int height);
void zel_platform_update_scale(ZelPlatform *platform);
void zel_platform_set_icon(ZelPlatform *platform, const char *path);
void zel_platform_swap(ZelPlatform *platform);
void zel_platform_close(ZelPlatform *platform);

// The path with '\\' turned into '/', prefixed with the program's folder
// unless absolute; returns the length (the text is cut to size - 1).
size_t zel_asset_path(const char *path, char *out, size_t size);
// The same rule over a given base folder (SDL_GetBasePath in the above).
size_t zel_asset_path_in(const char *base, const char *path, char *out, size_t size);
// 1 when a and b name the same file, directly or through zel_asset_path(b).
int zel_same_file(const char *a, const char *b);

// A display's usable area; valid is 0 when the display gave none.
struct ZelBounds {
    int valid;
    int x, y, w, h;
};

// The environment the sizing rules read: PYX_FORCE_USABLE_BOUNDS and
// PYX_FORCE_SCALE as their raw texts (null when unset).
struct ZelSizeEnv {
    const char *force_usable_bounds;
    const char *force_scale;
};

// PYX_FORCE_SCALE when it holds a value in (1, 4]; else 0.
float zel_forced_scale(const char *text);
// The usable area from PYX_FORCE_USABLE_BOUNDS ("WxH", both positive),
// origin 0,0; valid 0 when the text does not give one.
ZelBounds zel_forced_bounds(const char *text);
// Window size in pixels for a logical request, before placement.
void zel_window_size_choose(int width, int height, ZelBounds usable, const ZelSizeEnv *env, int *out_w, int *out_h);

struct ZelBorders {
    int top, left, bottom, right;
};
// Where the opened window goes: size, position and whether it is maximised
// afterwards. placed is 0 without usable bounds (then only a resize to
// request x ratio when the ratio is not 1, re-centred).
struct ZelPlacement {
    int placed;
    int resized;
    int x, y, w, h;
    int maximize;
};
ZelPlacement zel_window_place(int width, int height, float pixel_ratio, ZelBounds usable, ZelBorders borders);

// The desktop's scale: the video driver's name (null: none), a reader of
// the X resource Xft.dpi (null result: absent) and GDK_SCALE's text. The
// label names the source ("Xft.dpi", "GDK_SCALE", "default", the driver).
typedef const char *(*ZelXftReader)(void *user, char *buffer, size_t size);
float zel_desktop_scale_find(const char *driver, ZelXftReader xft, void *xft_user, const char *gdk_scale,
                             const char **label);

// The scale step of zel_platform_update_scale over the sizes it reads.
struct ZelScaleInput {
    int window_w, window_h;
    int drawable_w, drawable_h;
    float desktop_scale; // asked only when the window system does not scale
    float forced_scale;  // zel_forced_scale(PYX_FORCE_SCALE)
};
void zel_scale_apply(ZelPlatform *platform, const ZelScaleInput *in);

// ---------------------------------------------------------------------------
// launcher-window.ini and the small host utilities

enum { LAUNCHER_WINDOW_DEFAULT_W = 1100, LAUNCHER_WINDOW_DEFAULT_H = 880 };

// The file beside the host's settings file; 0 when there is none.
int launcher_window_ini_path(const char *settings_path, char *out, size_t size);
// The stored logical size, or the default 1100 x 880 when the file is
// missing or either value is absent or invalid.
void launcher_window_ini_read(const char *path, int *width, int *height);
// 1 when written (through the atomic writer); sizes outside 200..16384
// are not stored.
int launcher_window_ini_write(const char *path, int width, int height);

int launcher_restart_path(char *buffer, size_t size);
// Takes "--launcher" (1), "--no-launcher" and "--skip-launcher" (2) out of
// a command line; the last one wins, "--" ends the walk.
int launcher_filter_args(int *argc, char **argv);

// ---------------------------------------------------------------------------
// Theme

enum {
    LAUNCHER_THEME_COLORS = 17,
    LAUNCHER_THEME_METRICS = 11,
};
struct LauncherTheme {
    float colors[LAUNCHER_THEME_COLORS][4];
    float metrics[LAUNCHER_THEME_METRICS];
    int scanlines;
};

enum LauncherThemeKind {
    LAUNCHER_THEME_DEFAULT,
    LAUNCHER_THEME_NES,
    LAUNCHER_THEME_PSX,
    LAUNCHER_THEME_GBA,
    LAUNCHER_THEME_GBC,
    LAUNCHER_THEME_GB,
    LAUNCHER_THEME_GENESIS,
    LAUNCHER_THEME_N64,
    LAUNCHER_THEME_NDS,
    LAUNCHER_THEME_KINDS
};
// Picks a theme from the host's console id (null: the default theme).
int launcher_theme_choose(const char *console_id);
void launcher_theme_fill(int kind, LauncherTheme *theme);
// The theme in use while backend_run runs; null outside it.
const LauncherTheme *launcher_theme_current(void);
// Publishes a theme for the pages (backend_run does; tests draw without it).
void launcher_theme_set_current(const LauncherTheme *theme);
// Replaces the GUI's style with the theme's (needs a GUI context).
void launcher_theme_apply_style(const LauncherTheme &theme);

// ---------------------------------------------------------------------------
// Images and textures

struct ZelTexture {
    uint32_t name; // GL texture name; 0 means no texture
    int32_t width;
    int32_t height;
};

enum { ZEL_TEXTURE_MAX_PIXELS = 4096 * 4096 };
// The largest picture file read (bytes).
constexpr size_t ZEL_PICTURE_FILE_MAX = (size_t)128 << 20;

// A picture file's bytes through the checked reader (malloc'd; the caller
// frees them), or null; a file that is there but refused (a FIFO, a device,
// a folder, empty or too large) is named on stderr with the reason.
uint8_t *zel_picture_bytes(const char *path, size_t *size);

ZelTexture zel_texture_load_keyed(const char *path, int tolerance);
ZelTexture zel_texture_load(const char *path);
ZelTexture zel_texture_load_colorkey(const char *path, int tolerance);
void zel_texture_free(ZelTexture *texture);
uint8_t *zel_image_load_rgba(const char *path, int *width, int *height);
void zel_image_free(uint8_t *pixels);

// The decode half of zel_texture_load_keyed, apart from the GL upload:
// probe, size policy against max_side (the GL limit), decode, colour key.
// A malloc'd RGBA block or null; free it with zel_image_free.
uint8_t *zel_texture_decode(const char *path, int tolerance, int max_side, int *width, int *height);
// Alpha 0 for every pixel within tolerance of the first pixel's colour
// (largest channel difference); nothing for a negative tolerance.
void zel_color_key(uint8_t *rgba, size_t pixels, int tolerance);

// The launcher's pictures, loaded by backend_run; a zero texture when the
// file is missing or outside the loop.
enum {
    ZEL_TEX_BOXART,
    ZEL_TEX_PAD,
    ZEL_TEX_PAD_ANALOG,
    ZEL_TEX_PAD_DIGITAL,
    ZEL_TEX_BRAND,
    ZEL_TEX_WORDMARK,
    ZEL_TEX_CART_EMPTY,
    ZEL_TEX_CART_RED,
    ZEL_TEX_CART_BLUE,
    ZEL_TEX_CART_YELLOW,
    ZEL_TEX_CART_GREEN,
    ZEL_TEX_TPAK_EMPTY,
    ZEL_TEX_VERDICT_OK,
    ZEL_TEX_VERDICT_WARN,
    ZEL_TEX_VERDICT_BAD,
    ZEL_TEX_VERDICT_NONE,
    ZEL_TEX_MEMCARD,
    ZEL_TEX_COUNT
};
ZelTexture launcher_texture(int which);

// ---------------------------------------------------------------------------
// The mod commit job of a run (LauncherModCommitJob, mods_commit.h).

// The job of the running loop; null outside backend_run.
LauncherModCommitJob *launcher_mod_commit_job(void);
// Publishes the job the pages see (backend_run does; tests draw without it).
void launcher_mod_commit_job_publish(LauncherModCommitJob *job);

// ---------------------------------------------------------------------------
// Run loop, fonts, automation script and boot-timing trace

int backend_run(ZelPlatform *platform, LauncherModel *model, const LauncherTheme &theme);
void zel_fonts_build(const LauncherTheme &theme, const char *main_path, const char *merge1, const char *merge2,
                     const char *merge3, float ui_scale);
// The atlas of zel_fonts_build without the upload and the style: needs only
// a GUI context. 1 when the main font came from its file.
int zel_fonts_compose(const LauncherTheme &theme, const char *main_path, const char *merge1, const char *merge2,
                      const char *merge3, float ui_scale);
// The texture size the atlas must fit, in place of GL_MAX_TEXTURE_SIZE
// (0: ask GL in zel_fonts_build; zel_fonts_compose alone then has no limit).
void zel_fonts_set_texture_limit(int limit);
// 1 when the emoji table added glyphs since the last build.
int zel_emoji_rebuild_wanted(void);

enum { DBG_SCRIPT_MAX_COMMANDS = 64, DBG_SCRIPT_TEXT_MAX = 2048 };

void dbg_script_init(void);
// Loads a script from a text (PYX_SCRIPT's value); dbg_script_init uses it.
void dbg_script_load(const char *text);
int dbg_script_active(void);
int dbg_script_count(void);
const char *dbg_script_command(int index);
void dbg_script_frame(ZelPlatform *platform, LauncherModel *model);
int dbg_script_frame_premodel(ZelPlatform *platform);
int dbg_script_step(ZelPlatform *platform, LauncherModel *model);
void dbg_script_key(ZelPlatform *platform, int key);
int dbg_screenshot_png(const char *path, int width, int height);
int dbg_screenshot_checked(const char *path, int width, int height);

void boot_timing_mark(const char *tag);

// ---------------------------------------------------------------------------
// The netplay hand-off of run_window, for a waiting launch record.

// Status line written beside the record: {"ok":true} or
// {"ok":false,"why":"..."} with the text made safe for JSON.
void launcher_netplay_status_json(int ok, const char *why, char *out, size_t size);
int launcher_netplay_handoff(const char *record_path, LauncherSettings *settings, const LauncherHostConfig *host,
                             const char *default_game_path, char *out_path, size_t out_size);
