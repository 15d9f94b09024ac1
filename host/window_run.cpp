// The windowed run: preparation of the settings, the SDL window, renderer,
// streaming texture and audio device, the main loop and the shutdown.
#include "window_run.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cyc_chat.h"
#include "cyc_cheat.h"
#include "cyc_disk.h"
#include "cyc_fds.h"
#include "cyc_input_script.h"
#include "cyc_machine.h"
#include "cyc_replay.h"
#include "diag_log.h"
#include "file_io.h"
#include "game_module.h"
#include "cyc_mods.h"
#include "cyc_state.h"
#include "image_writers.h"
#include "overlay.h"
#include "qa_server.h"
#include "runner_host_deps.h"
#include "settings.h"
#include "states.h"
#include "thread_pin.h"
#include "virtual_pad.h"
#include "window_options.h"
#include "window_internal.h"
#include "window_pacing.h"
#include "zapper.h"

namespace
{

// Where a picture comes from: the engine's presented picture (fallback),
// or the module's with its console mapping (scale 0: none, centred instead).
struct PictureMap {
    uint8_t fallback;
    int left, top, scale;
};

struct WindowState {
    CycSettingsLoad load; // settings and their path (empty path: nothing is saved)
    char rom_path[1024];
    const char *present_out;
    int64_t present_every;
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    SDL_AudioDeviceID audio;
    int32_t audio_rate;
    SDL_GameController *controllers[CYC_MAX_CONTROLLERS];
    char guids[CYC_MAX_CONTROLLERS][CYC_DEVICE_ID_SIZE];
    int controller_count;
    int picture_w, picture_h;
    int window_w, window_h; // last size the window code set
    uint8_t vsync_active, vsync_adjustable;
    // The picture in the texture, the one the window shows.
    PictureMap shown;
    volatile uint8_t running;
    int64_t frame;
    uint8_t alt_enter_latch;
    uint8_t prepared;
    int32_t run_scale;  // --scale for this run, 0 none
    int32_t file_scale; // the settings' own scale, written back instead
    CycPadScript pad_script;
    SDL_Joystick *virtual_pad;
    uint8_t overlay; // the runtime overlay was created
    // Passes left until a fullscreen request is checked against the size
    // the window system gave; covering: the window was made borderless over
    // the display instead, the request having changed nothing.
    int fullscreen_check;
    uint8_t covering;
    uint8_t disk;    // a disk program
    char quick_state_path[1200];
    // SDL's software renderer drawing into the window's XRGB surface, which
    // keeps its pixels from one present to the next.
    uint8_t software_surface;
    SDL_Surface *picture_surface[2]; // the picture copied straight to the window, as it is and scaled
    uint8_t texture_behind;          // the texture does not hold the picture shown
};

WindowState W;

// Where the renderer puts the picture: the software renderer's window
// surface (null for another renderer), the viewport and the scale.
struct Layout {
    SDL_Surface *target;
    SDL_Rect viewport; // in window pixels
    float sx, sy;
    int picture_w, picture_h;
};

// Where the last full clear left the window black around the picture.
struct {
    uint8_t valid;
    Layout layout;
    int target_w, target_h;
    uint64_t overlay_frames;
} cleared;
// About a third of a second: a window manager acts on a fullscreen request
// well within it.
const int kFullscreenCheckPasses = 20;
CycPacing pacing;
FILE *pacing_log; // KORVANE_PACING_LOG

// The "nes-emulation" thread: it runs a frame between "go" and "done" while
// the main thread shows the in-between pictures of the frame before.
struct EmuThread {
    SDL_Thread *thread;
    SDL_sem *go, *done;
    volatile uint8_t stop;
    uint8_t busy;          // a frame runs on the thread (main thread only)
    CycZapperState zapper; // taken before the hand-off, drawn while busy
};
EmuThread emu;

CycBetween between;
uint64_t present_target;
// The frame's own work after it ran (its end hook to its drawn picture) in
// the last two passes that ran a frame.
uint64_t after_frame[2];
FILE *between_log; // CYC_PACING_LOG
int logical_mouse_x = -1, logical_mouse_y = -1;
// Presses seen as events during this pass (keys and controller buttons
// down, from the devices themselves): a press released before the pass
// samples its input still counts for the pass. Actions fired by presses
// not yet acted on wait for the next passes, one each.
struct Taps {
    uint8_t keys[CYC_KEY_COUNT];
    uint32_t buttons[CYC_MAX_CONTROLLERS];
    uint8_t pending[CYC_BINDING_ACTIONS];
};
Taps taps;
// A click that closed the overlay does not fire: the trigger stays off
// until the left button is up.
uint8_t trigger_latch;

// SIGTERM or SIGHUP ends the game loop as a close does, so everything is
// saved; a second one ends the process at once.
volatile sig_atomic_t stop_signal;

void on_stop_signal(int sig)
{
    stop_signal = sig;
}

void stop_signals_install(void)
{
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void config_read(void *, const char *key, const char *value)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->config_read)
        m->config_read(m->user, key, value);
}

void config_write(void *, FILE *out)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->config_write)
        m->config_write(m->user, out);
}

const CycGameConfigHooks config_hooks = {nullptr, config_read, config_write};

const CycGameBindingDefaults *module_binding_defaults(void)
{
    const CycGameModule *m = cyc_game_module_get();
    return m ? m->binding_defaults : nullptr;
}

bool boxes_suppressed(void)
{
    const char *driver = getenv("SDL_VIDEODRIVER");
    return cyc_window_options.hidden || (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen")));
}

void startup_error(const char *text)
{
    cyc_diaglog_warn("%s\n", text);
    cyc_diaglog_write("error title=%s text=%s", "Cannot start game", text);
    if (!boxes_suppressed())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Cannot start game", text, nullptr);
}

// The mapping of the module's last picture.
PictureMap module_map(const CycGameModule *m)
{
    int left = 0, top = 0, scale = 0;
    const bool mapped = m->picture_geometry && m->picture_geometry(m->user, &left, &top, &scale) && scale >= 1 &&
                        left >= 0 && left < 256 && top >= 0 && top < 240;
    return {0, mapped ? left : 0, mapped ? top : 0, mapped ? scale : 0};
}

// The module's picture when it gives a usable one, else null; for_window:
// as the window's output shows it (the module may draw it smaller).
const uint32_t *module_picture(int *w, int *h, PictureMap *map, bool for_window)
{
    const CycGameModule *m = cyc_game_module_get();
    map->fallback = 1;
    if (m && m->picture) {
        int mw = 0, mh = 0, ow = 0, oh = 0;
        if (for_window && m->picture_for_output && W.renderer)
            SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
        const uint32_t *p = ow > 0 && oh > 0 ? m->picture_for_output(m->user, ow, oh, &mw, &mh)
                                             : m->picture(m->user, &mw, &mh);
        if (p && mw >= 1 && mw <= 8192 && mh >= 1 && mh <= 8192) {
            *w = mw;
            *h = mh;
            *map = module_map(m);
            return p;
        }
    }
    return nullptr;
}

// The module's picture when it gives a usable one, else the presented picture.
const uint32_t *current_picture(int *w, int *h, PictureMap *map)
{
    const uint32_t *p = module_picture(w, h, map, false);
    return p ? p : cyc_present_picture(w, h);
}

void integer_scale_update(void)
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
    const SDL_bool on = W.load.settings.integer_scale && ow >= W.picture_w && oh >= W.picture_h ? SDL_TRUE : SDL_FALSE;
    if (SDL_RenderGetIntegerScale(W.renderer) != on)
        SDL_RenderSetIntegerScale(W.renderer, on);
}

// The pictures are ARGB. SDL's software renderer copies a texture of its
// window surface's own format row by row (or stretches it) instead of
// converting every pixel; XRGB holds ARGB pixels as they are.
uint32_t texture_format(void)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(W.renderer, &info) == 0 && info.name && !strcmp(info.name, "software") &&
        SDL_GetWindowPixelFormat(W.window) == SDL_PIXELFORMAT_RGB888)
        return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_ARGB8888;
}

bool texture_ensure(int w, int h)
{
    if (W.texture && w == W.picture_w && h == W.picture_h)
        return true;
    if (W.texture)
        SDL_DestroyTexture(W.texture);
    const uint32_t format = texture_format();
    W.software_surface = format == SDL_PIXELFORMAT_RGB888;
    W.texture_behind = 0;
    cleared.valid = 0;
    W.texture = SDL_CreateTexture(W.renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!W.texture)
        return false;
    W.picture_w = w;
    W.picture_h = h;
    // The pictures are opaque: copied, not blended.
    SDL_SetTextureBlendMode(W.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(W.texture, W.load.settings.linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderSetLogicalSize(W.renderer, w, h);
    integer_scale_update();
    return true;
}

// Splits "/roms/game.nes" to "game"; a title without a separator stays whole.
void window_title(const char *title, char out[256])
{
    const char *base = title ? title : "";
    bool had_separator = false;
    for (const char *p = base; *p; p++)
        if (*p == '/' || *p == '\\') {
            base = p + 1;
            had_separator = true;
        }
    snprintf(out, 256, "%s", base);
    if (had_separator) {
        char *dot = strrchr(out, '.');
        if (dot && dot != out)
            *dot = 0;
    }
}

SDL_Renderer *make_renderer(void)
{
    SDL_Renderer *r = SDL_CreateRenderer(W.window, -1, SDL_RENDERER_ACCELERATED);
    return r ? r : SDL_CreateRenderer(W.window, -1, SDL_RENDERER_SOFTWARE);
}

} // namespace

void cyc_window_controllers_open(void)
{
    for (int i = 0; i < W.controller_count; i++)
        SDL_GameControllerClose(W.controllers[i]);
    W.controller_count = 0;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && W.controller_count < CYC_MAX_CONTROLLERS; i++) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController *c = SDL_GameControllerOpen(i);
        if (!c)
            continue;
        const int slot = W.controller_count++;
        W.controllers[slot] = c;
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), W.guids[slot], CYC_DEVICE_ID_SIZE);
        const char *name = SDL_GameControllerName(c);
        printf("[cyc input] controller %d: %s (%s)\n", slot, name ? name : "", W.guids[slot]);
    }
    fflush(stdout);
}

namespace
{

// "<stem>_<frame><ext>" from the present-out path.
void present_out_name(char *out, size_t size, const char *path, int64_t frame)
{
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(path, '.');
    if (!dot || (slash && dot < slash))
        snprintf(out, size, "%s_%05ld.png", path, (long)frame);
    else
        snprintf(out, size, "%.*s_%05ld%s", (int)(dot - path), path, (long)frame, dot);
}

} // namespace

bool cyc_window_read_output(uint32_t **pixels, int *w, int *h)
{
    const CycRenderView view = cyc_render_view_get(W.renderer);
    SDL_RenderSetViewport(W.renderer, nullptr);
    SDL_GetRendererOutputSize(W.renderer, w, h);
    *pixels = (uint32_t *)malloc((size_t)*w * (size_t)*h * 4);
    const bool ok = *pixels && SDL_RenderReadPixels(W.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, *pixels, *w * 4) == 0;
    cyc_render_view_set(W.renderer, view);
    return ok;
}

namespace
{

void write_present_out(void)
{
    char name[1100];
    present_out_name(name, sizeof name, W.present_out, W.frame);
    uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    if (!cyc_window_read_output(&pixels, &w, &h) || !cyc_png_write(name, pixels, w, h))
        fprintf(stderr, "cannot write %s\n", name);
    free(pixels);
}

// The screenshot shortcut: the next unused cyc_shot_NNNN.png, never an
// existing file.
void screenshot(int *counter)
{
    int w = 0, h = 0;
    PictureMap map;
    const uint32_t *picture = current_picture(&w, &h, &map);
    char name[64];
    for (; *counter < 10000; (*counter)++) {
        snprintf(name, sizeof name, "cyc_shot_%04d.png", *counter);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        close(fd);
        (*counter)++;
        if (cyc_png_write(name, picture, w, h)) {
            printf("saved %s\n", name);
            fflush(stdout);
        } else {
            unlink(name);
            fprintf(stderr, "cannot write %s\n", name);
        }
        return;
    }
    fprintf(stderr, "cannot write %s\n", name);
}

} // namespace

bool cyc_window_virtual_pad_attach(void)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = CYC_PAD_AXES;
    desc.nbuttons = CYC_PAD_BUTTONS;
    desc.name = "Korvane virtual controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    W.virtual_pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!W.virtual_pad) {
        fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
        return false;
    }
    printf("[cyc input] virtual controller attached (%d steps)\n", W.pad_script.count);
    fflush(stdout);
    return true;
}

namespace
{

// A pad script is a text of steps, read whole before the first frame.
constexpr size_t PAD_SCRIPT_MAX_BYTES = (size_t)16 << 20;

void virtual_pad_load(const char *path)
{
    char reason[160] = "";
    FILE *in = cyc_file_open_checked(path, PAD_SCRIPT_MAX_BYTES, "a pad script", nullptr, reason, sizeof reason);
    if (!in) {
        fprintf(stderr, "cannot read %s: %s\n", path, reason);
        return;
    }
    const int whole = cyc_pad_script_read(&W.pad_script, in, path);
    fclose(in);
    if (whole)
        cyc_window_virtual_pad_attach();
}

// Steps due at the current frame set every virtual button and axis.
void virtual_pad_steps(void)
{
    CycPadScript *s = &W.pad_script;
    bool applied = false;
    while (W.virtual_pad && s->next < s->count && s->steps[s->next].frame <= W.frame) {
        const CycPadStep *step = &s->steps[s->next++];
        for (int b = 0; b < CYC_PAD_BUTTONS; b++)
            SDL_JoystickSetVirtualButton(W.virtual_pad, b, (step->buttons >> b) & 1);
        for (int a = 0; a < CYC_PAD_AXES; a++)
            SDL_JoystickSetVirtualAxis(W.virtual_pad, a, step->axes[a]);
        applied = true;
    }
    if (applied) {
        printf("[cyc input] f=%ld virtual controller step %d\n", (long)W.frame, s->next);
        fflush(stdout);
    }
}

int emu_thread_main(void *)
{
    cyc_threads_pin(1);
    for (;;) {
        SDL_SemWait(emu.go);
        if (emu.stop)
            return 0;
        cyc_run_frame();
        SDL_SemPost(emu.done);
    }
}

void window_draw(bool in_between);

void between_show(void *, double phase)
{
    const CycGameModule *m = cyc_game_module_get();
    m->phase(m->user, phase);
    window_draw(true);
    SDL_RenderPresent(W.renderer);
}

int between_thread_done(void *)
{
    return emu.done && SDL_SemValue(emu.done) > 0;
}

CycBetweenHost between_host(void)
{
    return {nullptr, between_show, between_thread_done, between_log};
}

// Ends the in-between schedule (the pictures not shown are dropped) and
// reports its counts to the module and the pacing log.
void between_finish(void)
{
    cyc_between_end(&between);
    if (!between.asked)
        return;
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->between_shown)
        m->between_shown(m->user, between.asked, between.shown, between.dropped);
    if (between_log)
        fprintf(between_log, " (shown %u of %u, dropped %u)", (unsigned)between.shown, (unsigned)between.asked,
                (unsigned)between.dropped);
    between.asked = 0;
}

// After the thread's frame, the old frame's pictures may go on until the
// frame's own work (the shorter of its last two, so that one stall does not
// count, and 0.5 ms) still ends before the present's target; 0 without a
// target.
uint64_t between_cutoff(void)
{
    if (!present_target)
        return 0;
    const uint64_t cap = pacing.base + 4 * pacing.period / 5;
    const uint64_t target = present_target < cap ? present_target : cap;
    const uint64_t work = std::min(after_frame[0], after_frame[1]) + pacing.freq / 2000;
    return target > work ? target - work : 0;
}

// Runs the frame on "nes-emulation" while the pending in-between pictures
// are shown; false when the thread cannot be had (the caller runs it).
bool emu_run_frame(void)
{
    cyc_zapper_state(&emu.zapper);
    if (!emu.thread) {
        if (!emu.go)
            emu.go = SDL_CreateSemaphore(0);
        if (!emu.done)
            emu.done = SDL_CreateSemaphore(0);
        if (!emu.go || !emu.done)
            return false;
        cyc_threads_pin(0);
        emu.stop = 0;
        emu.thread = SDL_CreateThread(emu_thread_main, "nes-emulation", nullptr);
        if (!emu.thread)
            return false;
    }
    CycGameModule *m = cyc_game_module_get();
    emu.busy = 1;
    cyc_menu_drive_busy = 1;
    if (m)
        m->frame_running = 1;
    SDL_SemPost(emu.go);
    between.cutoff = between_cutoff();
    const CycBetweenHost host = between_host();
    cyc_pacing_present_between(&pacing, &between, CYC_BETWEEN_WHILE_THREAD, &host);
    SDL_SemWait(emu.done);
    if (m)
        m->frame_running = 0;
    emu.busy = 0;
    cyc_menu_drive_busy = 0;
    return true;
}

void emu_thread_end(void)
{
    if (emu.thread) {
        emu.stop = 1;
        SDL_SemPost(emu.go);
        SDL_WaitThread(emu.thread, nullptr);
    }
    if (emu.go)
        SDL_DestroySemaphore(emu.go);
    if (emu.done)
        SDL_DestroySemaphore(emu.done);
    emu = EmuThread{};
}

// The Zapper from the mouse: the aim where the pointer is over the picture
// while the window has mouse focus and Zapper Mouse is on, the trigger on the
// left button; otherwise the aim is off with the trigger released.
void zapper_step(void)
{
    CycZapperState z;
    cyc_zapper_state(&z);
    if (!z.port || cyc_qa_holds.aim_owned)
        return;
    int mx = 0, my = 0;
    const uint32_t buttons = SDL_GetMouseState(&mx, &my);
    int x = -1, y = -1;
    uint8_t trigger = 0;
    const bool left = (buttons & SDL_BUTTON_LMASK) != 0;
    if (!left)
        trigger_latch = 0;
    if (W.load.settings.zapper_mouse && SDL_GetMouseFocus() == W.window) {
        cyc_window_to_picture(mx, my, &x, &y, &logical_mouse_x, &logical_mouse_y);
        trigger = left && !trigger_latch ? 1 : 0;
    } else {
        logical_mouse_x = logical_mouse_y = -1;
    }
    if (x < 0 || y < 0)
        cyc_zapper_set((uint32_t)-1, (uint32_t)-1, trigger);
    else
        cyc_zapper_set((uint32_t)x, (uint32_t)y, trigger);
}

// Left edge of the 256-pixel picture within a presented picture w wide; for
// a module picture with its own mapping, the column of console column 0
// (negative when the module crops the left edge).
int native_origin(int w, const PictureMap &map)
{
    if (!map.fallback && map.scale)
        return -map.left * map.scale;
    return w <= 256 ? 0 : map.fallback ? cyc_view_native_x0(w) : (w - 256) / 2;
}

void crosshair_draw(int w)
{
    const CycZapperState *z = &emu.zapper;
    CycZapperState now;
    if (!emu.busy) {
        cyc_zapper_state(&now);
        z = &now;
    }
    if (!z->port || !W.load.settings.zapper_crosshair || (W.overlay && cyc_overlay_is_open()))
        return;
    int x = logical_mouse_x, y = logical_mouse_y;
    if (cyc_qa_holds.aim_owned) {
        if (z->x < 0)
            return;
        const PictureMap &map = W.shown;
        if (!map.fallback && map.scale) {
            // The middle of the console pixel's block.
            x = (z->x - map.left) * map.scale + map.scale / 2;
            y = (z->y - map.top) * map.scale + map.scale / 2;
        } else {
            x = z->x + native_origin(w, map);
            y = z->y;
        }
    }
    if (x < 0 || x >= w || y < 0)
        return;
    SDL_SetRenderDrawColor(W.renderer, 0, 0, 0, 255);
    const SDL_Rect across = {x - 5, y - 1, 11, 3}, down = {x - 1, y - 5, 3, 11};
    SDL_RenderFillRect(W.renderer, &across);
    SDL_RenderFillRect(W.renderer, &down);
    SDL_SetRenderDrawColor(W.renderer, 255, 255, 255, 255);
    SDL_RenderDrawLine(W.renderer, x - 4, y, x + 4, y);
    SDL_RenderDrawLine(W.renderer, x, y - 4, x, y + 4);
    // A scaled picture may leave the viewport's last column or line to the
    // clear, and the crosshair reaches them.
    cleared.valid = 0;
}

// --tcp, else KORVANE_CYC_TCP, else 4370 when debug.ini lies beside the
// default config.ini; 0 or below leaves the server off.
void qa_server_start(void)
{
    int port = cyc_window_options.tcp_port;
    const char *env = getenv("KORVANE_CYC_TCP");
    if (port == 0 && env && *env) {
        char *end = nullptr;
        const long n = strtol(env, &end, 10);
        if (*end || n > 65535)
            fprintf(stderr, "KORVANE_CYC_TCP: not a port number: %s\n", env);
        else
            port = (int)n;
    }
    char marker[1100];
    if (port == 0 && cyc_settings_sibling_path(marker, "debug.ini")) {
        // Only looked at, never opened: a pipe of that name must not block.
        struct stat st;
        if (stat(marker, &st) == 0 && S_ISREG(st.st_mode))
            port = 4370;
    }
    if (port <= 0)
        return;
    cyc_qa_register_commands();
    cyc_chat_register_commands();
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->register_commands)
        m->register_commands(m->user);
    if (cyc_tcp_listen(port)) {
        printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
        fflush(stdout);
    } else {
        fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
    }
}

double ticks_ms(uint64_t from, uint64_t to)
{
    return ((double)to - (double)from) * 1000.0 / (double)pacing.freq;
}

// The menu navigation code of an event while the overlay is open, else -1.
// The Menu shortcut's own key or button is no navigation input.
int nav_code(const SDL_Event &e)
{
    const CycBinding &menu = W.load.settings.bindings.shortcuts[CYC_ACTION_MENU];
    if (e.type == SDL_KEYDOWN) {
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_KP_ENTER: return RUNTIME_MENU_NAV_ACCEPT;
        case SDL_SCANCODE_ESCAPE: return menu.key == SDL_SCANCODE_ESCAPE ? -1 : RUNTIME_MENU_NAV_BACK;
        case SDL_SCANCODE_BACKSPACE: return RUNTIME_MENU_NAV_BACK;
        case SDL_SCANCODE_UP: return RUNTIME_MENU_NAV_UP;
        case SDL_SCANCODE_DOWN: return RUNTIME_MENU_NAV_DOWN;
        case SDL_SCANCODE_LEFT: return RUNTIME_MENU_NAV_LEFT;
        case SDL_SCANCODE_RIGHT: return RUNTIME_MENU_NAV_RIGHT;
        default: return -1;
        }
    }
    if (e.type != SDL_CONTROLLERBUTTONDOWN)
        return -1;
    const int button = e.cbutton.button;
    const int32_t pad = (int32_t)menu.pad;
    if ((pad >= 1 && pad < 100 && pad - 1 == button) || (pad >= 1000 && ((pad - 1000) >> button) & 1))
        return -1;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return RUNTIME_MENU_NAV_ACCEPT;
    case SDL_CONTROLLER_BUTTON_B: return RUNTIME_MENU_NAV_BACK;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return RUNTIME_MENU_NAV_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return RUNTIME_MENU_NAV_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return RUNTIME_MENU_NAV_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return RUNTIME_MENU_NAV_RIGHT;
    default: return -1;
    }
}

// The preview of the states panel and the rewind history: the picture now.
void capture_thumbnail(void)
{
    int w = 0, h = 0;
    PictureMap map;
    const uint32_t *picture = current_picture(&w, &h, &map);
    cyc_states_capture_thumbnail(picture, w, h);
}

bool state_host_ready(void)
{
    return true;
}

// A new mod selection: the rewind history is of the old one.
void mods_changed(void)
{
    cyc_rewind_clear();
    cyc_mods_changed();
}

} // namespace

void cyc_window_to_picture(int wx, int wy, int *x, int *y, int *logical_x, int *logical_y)
{
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(W.renderer, wx, wy, &lx, &ly);
    int w = 0, h = 0;
    const uint32_t *p = module_picture(&w, &h, &W.shown, true);
    if (!p) {
        // The size alone: the presented picture is not built here.
        w = W.picture_w;
        h = W.picture_h;
    }
    const bool inside = lx >= 0 && ly >= 0 && lx < w && ly < h;
    const int px = inside ? (int)lx : -1, py = inside ? (int)ly : -1;
    if (logical_x)
        *logical_x = px;
    if (logical_y)
        *logical_y = py;
    int nx = -1, ny = -1;
    const PictureMap &map = W.shown;
    if (p && map.scale) {
        // The module's cropped, scaled picture: back to console pixels.
        nx = px < 0 ? -1 : map.left + px / map.scale;
        ny = py < 0 ? -1 : map.top + py / map.scale;
    } else {
        // The native 256 columns inside a wider picture.
        const int origin = w <= 256 ? 0 : p ? (w - 256) / 2 : cyc_view_native_x0(w);
        nx = px < 0 ? -1 : px - origin;
        ny = py;
    }
    const bool native = nx >= 0 && nx < 256 && ny >= 0 && ny < 240;
    *x = native ? nx : -1;
    *y = native ? ny : -1;
}

bool cyc_window_load_state(const uint8_t *bytes, size_t size, char *error, size_t error_size)
{
    if (!cyc_state_load(bytes, size, error, error_size))
        return false;
    W.frame = (int64_t)cyc_frame_number;
    cyc_game_module_state_loaded();
    cyc_window_clear_audio();
    return true;
}

void cyc_window_set_present_out(const char *path, int64_t every)
{
    W.present_out = path && *path ? path : nullptr;
    W.present_every = every;
}

void cyc_window_set_rom_path(const char *path)
{
    snprintf(W.rom_path, sizeof W.rom_path, "%s", path ? path : "");
}

bool cyc_window_error_box(const char *title, const char *text)
{
    cyc_diaglog_write("error title=%s text=%s", title, text);
    if (boxes_suppressed())
        return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

static CycLauncherEntry launcher_entry;
static int launcher_switch;

void cyc_window_set_launcher(CycLauncherEntry entry)
{
    launcher_entry = entry;
}

namespace
{

// Settings, saves, states and the qa folder are kept beside the program
// (beside the default settings file, also under --config): a folder that
// cannot be written would lose them, so the run does not start.
bool program_folder_writable(char *text, size_t size)
{
    char folder[1100];
    if (!cyc_settings_sibling_path(folder, ""))
        return true;
    const size_t n = strlen(folder);
    if (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
        folder[n - 1] = 0;
    if (access(folder[0] ? folder : ".", W_OK) == 0)
        return true;
    snprintf(text, size,
             "The program folder %s cannot be written (%s). Settings, saves and save states are kept there: move the "
             "program to a folder you can write to, or make this one writable.",
             folder, strerror(errno));
    return false;
}

} // namespace

void cyc_window_set_launcher_switch(int which)
{
    launcher_switch = which;
}

int cyc_window_prepare(const char **image_path, const CycFdsBiosSources *bios, const char **bios_out,
                       uint8_t settings_hle[2])
{
    char text[1400];
    if (!program_folder_writable(text, sizeof text)) {
        startup_error(text);
        return 2;
    }
    cyc_settings_load(&W.load, cyc_window_options.config, module_binding_defaults(), &config_hooks, stderr);
    W.prepared = 1;
    char folder[1100];
    char error[600] = "";
    const bool have_folder = cyc_settings_sibling_path(folder, "mods");
    if (!cyc_mods_load_catalog(have_folder ? folder : nullptr, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        cyc_window_error_box("Mods", error);
        return 2;
    }
    const char *skip = getenv("KORVANE_NO_LAUNCHER");
    const bool skipped = (skip && *skip && *skip != '0') || W.load.settings.skip_launcher;
    if (launcher_switch == 1 || (launcher_switch == 0 && !skipped)) {
        if (!launcher_entry) {
            fputs("the launcher is not part of this build; the game starts directly\n", stderr);
        } else {
            const bool disk = (bios && bios->given_crc) || cyc_image_is_disk(*image_path);
            const int result = launcher_entry(&W.load.settings, W.load.path[0] ? W.load.path : nullptr,
                                              cyc_game_module_get(), image_path, disk, bios, cyc_mods_catalog());
            cyc_diaglog_write("launcher handoff result=%d", result);
            cyc_settings_save(&W.load, &config_hooks);
            if (result != 0)
                return result;
        }
    }
    if (!cyc_mods_start(*image_path, error, sizeof error)) {
        cyc_diaglog_warn("%s\n", error);
        cyc_window_error_box("Mods", error);
        return 2;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    const CycSettings *s = &W.load.settings;
    cyc_diaglog_write("settings scale=%d fullscreen=%d integer=%d linear=%d audio=%d volume=%d skip_launcher=%d "
                      "view=%d SDL=%u.%u.%u platform=%s",
                      s->window_scale, s->fullscreen, s->integer_scale, s->linear_filter, s->audio_on, s->volume,
                      s->skip_launcher, s->view_mode, v.major, v.minor, v.patch, SDL_GetPlatform());
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->view_mode_set && s->view_mode)
        m->view_mode_set(m->user, s->view_mode);
    if (bios_out)
        *bios_out = s->fds_bios[0] ? s->fds_bios : nullptr;
    if (settings_hle) {
        settings_hle[0] = (uint8_t)s->fds_auto_swap;
        settings_hle[1] = (uint8_t)s->fds_fast_load;
    }
    return 0;
}

void cyc_window_console_size(int *w, int *h)
{
    *w = cyc_view_target_width();
    *h = !W.shown.fallback && W.shown.scale ? W.picture_h / W.shown.scale : CYC_VIEW_HEIGHT;
    if (*h < 1)
        *h = CYC_VIEW_HEIGHT;
}

void cyc_window_size_for_scale(int display, int *w, int *h)
{
    int scale = W.load.settings.window_scale;
    int cw = 0, ch = 0;
    cyc_window_console_size(&cw, &ch);
    *w = scale * cw;
    *h = scale * ch;
    SDL_Rect usable;
    if (display < 0 || display >= SDL_GetNumVideoDisplays() || SDL_GetDisplayUsableBounds(display, &usable) != 0 ||
        usable.w <= 0 || usable.h <= 0)
        return;
    usable.h -= 48;
    while (scale >= 2 && (*w > usable.w || *h > usable.h)) {
        scale--;
        *w = scale * cw;
        *h = scale * ch;
    }
    if (*w > usable.w || *h > usable.h) {
        const double f = std::min((double)usable.w / *w, (double)usable.h / *h);
        *w = (int)(*w * f);
        *h = (int)(*h * f);
    }
}

void cyc_window_apply_display(void)
{
    const CycSettings *s = &W.load.settings;
    cleared.valid = 0;
    if (s->synthesis != cyc_audio_synthesis()) {
        cyc_audio_set_synthesis(s->synthesis);
        if (W.audio && W.audio_rate > 0) {
            cyc_audio_enable(W.audio_rate);
            SDL_ClearQueuedAudio(W.audio);
        }
    }
    const uint32_t flags = SDL_GetWindowFlags(W.window);
    if (W.covering && s->fullscreen != 0) {
        // Already over the whole display.
    } else if (W.covering) {
        W.covering = 0;
        SDL_SetWindowBordered(W.window, SDL_TRUE);
        int w, h;
        cyc_window_size_for_scale(SDL_GetWindowDisplayIndex(W.window), &w, &h);
        SDL_SetWindowSize(W.window, w, h);
        const int display = SDL_GetWindowDisplayIndex(W.window);
        SDL_SetWindowPosition(W.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        W.window_w = w;
        W.window_h = h;
    } else if (s->fullscreen == 1) {
        if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) {
            SDL_SetWindowFullscreen(W.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            W.fullscreen_check = kFullscreenCheckPasses;
        }
    } else {
        const uint32_t want = s->fullscreen == 2 ? SDL_WINDOW_FULLSCREEN : 0;
        const uint32_t have = flags & SDL_WINDOW_FULLSCREEN_DESKTOP;
        int w, h;
        if (have != want) {
            SDL_SetWindowFullscreen(W.window, want);
            W.fullscreen_check = want ? kFullscreenCheckPasses : 0;
            if (!want) {
                cyc_window_size_for_scale(SDL_GetWindowDisplayIndex(W.window), &w, &h);
                SDL_SetWindowSize(W.window, w, h);
                W.window_w = w;
                W.window_h = h;
            }
        } else if (!want) {
            cyc_window_size_for_scale(SDL_GetWindowDisplayIndex(W.window), &w, &h);
            if (w != W.window_w || h != W.window_h) {
                SDL_SetWindowSize(W.window, w, h);
                W.window_w = w;
                W.window_h = h;
            }
        }
    }
    SDL_RenderSetLogicalSize(W.renderer, W.picture_w, W.picture_h);
    integer_scale_update();
    if (W.texture)
        SDL_SetTextureScaleMode(W.texture, s->linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

namespace
{

// A fullscreen request the window system did not act on (no window manager
// to act on it: SDL's window has the display's size, the real one its old
// size, and the picture would be laid out for a size nobody sees): the
// window itself is made borderless over the whole display.
void fullscreen_fallback(void)
{
    int sw = 0, sh = 0, rw = 0, rh = 0;
    if (!(SDL_GetWindowFlags(W.window) & SDL_WINDOW_FULLSCREEN) || !cyc_window_system_size(W.window, &rw, &rh))
        return;
    SDL_GetWindowSize(W.window, &sw, &sh);
    if (rw == sw && rh == sh)
        return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(W.window), &bounds) != 0)
        return;
    cyc_diaglog_write("fullscreen not given (window %dx%d, asked %dx%d): covering the display", rw, rh, sw, sh);
    SDL_SetWindowFullscreen(W.window, 0);
    SDL_SetWindowBordered(W.window, SDL_FALSE);
    SDL_SetWindowPosition(W.window, bounds.x, bounds.y);
    SDL_SetWindowSize(W.window, bounds.w, bounds.h);
    W.covering = 1;
}

} // namespace

// --scale is for this run only: the file keeps its own WindowScale unless
// the scale was changed during the run.
void cyc_window_save_settings(void)
{
    const int32_t scale = W.load.settings.window_scale;
    if (W.run_scale > 0 && scale == W.run_scale)
        W.load.settings.window_scale = W.file_scale;
    cyc_settings_save(&W.load, &config_hooks);
    W.load.settings.window_scale = scale;
}

void cyc_window_quit(void)
{
    W.running = 0;
}
int64_t cyc_window_frame_counter(void)
{
    return W.frame;
}
uint32_t cyc_window_ticks(void)
{
    return SDL_GetTicks();
}

SDL_Window *cyc_window_sdl(void)
{
    return W.window;
}
SDL_Renderer *cyc_window_renderer(void)
{
    return W.renderer;
}
CycSettings *cyc_window_settings(void)
{
    return &W.load.settings;
}
const uint32_t *cyc_window_current_picture(int *w, int *h, int *origin)
{
    PictureMap map;
    const uint32_t *p = current_picture(w, h, &map);
    *origin = native_origin(*w, map);
    return p;
}
int cyc_window_controller_count(void)
{
    return W.controller_count;
}
SDL_GameController *cyc_window_controller(int index)
{
    return index >= 0 && index < W.controller_count ? W.controllers[index] : nullptr;
}
const char *cyc_window_controller_guid(int index)
{
    return index >= 0 && index < W.controller_count ? W.guids[index] : "";
}
SDL_Joystick *cyc_window_virtual_pad(void)
{
    return W.virtual_pad;
}
void cyc_window_set_frame(int64_t frame)
{
    W.frame = frame;
}
bool cyc_window_overlay_present(void)
{
    return W.overlay != 0;
}
bool cyc_window_vsync_active(void)
{
    return W.vsync_active;
}
const char *cyc_window_rom_path(void)
{
    return W.rom_path;
}
void cyc_window_clear_audio(void)
{
    if (W.audio)
        SDL_ClearQueuedAudio(W.audio);
}

void cyc_keyboard_sample(CycInputSample *sample, uint8_t keys[CYC_KEY_COUNT])
{
    memset(sample, 0, sizeof *sample);
    int count = 0;
    const uint8_t *state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < CYC_KEY_COUNT; i++)
        keys[i] = (i < count && state[i]) || cyc_qa_holds.key[i] || taps.keys[i];
    // Alt+Enter is the fullscreen chord: the Return that finishes it never
    // reaches the game, even when Alt is released first.
    const bool enter = keys[SDL_SCANCODE_RETURN] || keys[SDL_SCANCODE_KP_ENTER];
    if (keys[SDL_SCANCODE_LALT]) {
        W.alt_enter_latch = enter;
    } else if (!enter) {
        W.alt_enter_latch = 0;
    } else if (keys[SDL_SCANCODE_RALT]) {
        W.alt_enter_latch = 1;
    } else if (W.alt_enter_latch) {
        keys[SDL_SCANCODE_RETURN] = 0;
        keys[SDL_SCANCODE_KP_ENTER] = 0;
    }
    sample->keys = keys;
    sample->key_count = CYC_KEY_COUNT;
    sample->controllers = W.controller_count;
    for (int c = 0; c < W.controller_count; c++) {
        sample->buttons[c] = taps.buttons[c];
        for (int b = 0; b < CYC_PAD_BUTTONS; b++)
            if (SDL_GameControllerGetButton(W.controllers[c], (SDL_GameControllerButton)b))
                sample->buttons[c] |= 1u << b;
        for (int a = 0; a < CYC_PAD_AXES; a++)
            sample->axes[c][a] = SDL_GameControllerGetAxis(W.controllers[c], (SDL_GameControllerAxis)a);
        memcpy(sample->device[c], W.guids[c], CYC_DEVICE_ID_SIZE);
    }
}

// A press event from the keyboard or a real controller joins this pass's
// taps; the actions it alone would fire are counted.
static void tap_note(const SDL_Event &e)
{
    uint8_t keys[CYC_KEY_COUNT] = {};
    CycInputSample one;
    memset(&one, 0, sizeof one);
    one.keys = keys;
    one.key_count = CYC_KEY_COUNT;
    if (e.type == SDL_KEYDOWN) {
        const int code = e.key.keysym.scancode;
        if (e.key.repeat || e.key.keysym.unused == CYC_QA_KEY_EVENT_MARK || code <= 0 || code >= CYC_KEY_COUNT)
            return;
        taps.keys[code] = keys[code] = 1;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < CYC_PAD_BUTTONS) {
        int c = 0;
        while (c < W.controller_count &&
               SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(W.controllers[c])) != e.cbutton.which)
            c++;
        if (c == W.controller_count ||
            (W.virtual_pad && SDL_JoystickInstanceID(W.virtual_pad) == e.cbutton.which))
            return;
        taps.buttons[c] |= 1u << e.cbutton.button;
        one.controllers = W.controller_count;
        one.buttons[c] = 1u << e.cbutton.button;
        for (int i = 0; i < W.controller_count; i++)
            memcpy(one.device[i], W.guids[i], CYC_DEVICE_ID_SIZE);
    } else {
        return;
    }
    CycMappedInput mapped;
    cyc_bindings_map_frame(&W.load.settings.bindings, &one, &mapped);
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
        if (mapped.action[a] && taps.pending[a] < 255)
            taps.pending[a]++;
}

// The pending taps of the actions that open the overlay (the menu, the
// save-state browser, rewind), summed.
static unsigned overlay_taps_pending()
{
    return taps.pending[CYC_ACTION_MENU] + taps.pending[CYC_ACTION_STATE_MENU] + taps.pending[CYC_ACTION_REWIND];
}

// The player whose controller a joystick instance is, as the bindings map
// this pass's input: 0 or 1, else -1.
static int axis_player(SDL_JoystickID which)
{
    uint8_t keys[CYC_KEY_COUNT];
    CycInputSample sample;
    cyc_keyboard_sample(&sample, keys);
    CycMappedInput mapped;
    cyc_bindings_map_frame(&W.load.settings.bindings, &sample, &mapped);
    for (int p = 0; p < 2; p++) {
        const int c = mapped.controller[p];
        if (c >= 0 && c < W.controller_count &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(W.controllers[c])) == which)
            return p;
    }
    return -1;
}

namespace
{

Layout layout_now(void)
{
    Layout l = {};
    if (W.software_surface) {
        l.target = SDL_GetWindowSurface(W.window);
        if (l.target && l.target->format->format != SDL_PIXELFORMAT_RGB888)
            l.target = nullptr;
    }
    const CycRenderView view = cyc_render_view_get(W.renderer);
    l.sx = view.sx;
    l.sy = view.sy;
    l.viewport = view.viewport;
    l.picture_w = W.picture_w;
    l.picture_h = W.picture_h;
    return l;
}

// Where the software renderer copies the picture (0, 0 and its size in
// picture units) to: the viewport's corner, the size times the scale.
SDL_Rect picture_rect(const Layout &l)
{
    return {l.viewport.x, l.viewport.y, std::max((int)((float)l.picture_w * l.sx), 1),
            std::max((int)((float)l.picture_h * l.sy), 1)};
}

// The picture's rectangle lies inside the viewport and the window surface.
bool picture_inside(const Layout &l, const SDL_Rect &at)
{
    return at.x >= 0 && at.y >= 0 && at.x + at.w <= std::min(l.target->w, l.viewport.x + l.viewport.w) &&
           at.y + at.h <= std::min(l.target->h, l.viewport.y + l.viewport.h);
}

// Copies the picture into the window's surface as the software renderer's
// own copy would, without first copying it into the texture: one window
// pixel per picture pixel, or scaled to the nearest pixel when the picture's
// rectangle lies inside the viewport. False when the renderer must copy it.
bool copy_to_window(const Layout &l, const uint32_t *picture)
{
    const SDL_Rect at = picture_rect(l);
    const bool same_size = at.w == l.picture_w && at.h == l.picture_h;
    const bool inside = picture_inside(l, at);
    if (!inside || (!same_size && W.load.settings.linear_filter))
        return false;
    // Apart for the two blits: a scaled blit marks its source for scaling.
    SDL_Surface *&from = W.picture_surface[same_size ? 0 : 1];
    if (!from || from->pixels != picture || from->w != l.picture_w || from->h != l.picture_h) {
        SDL_FreeSurface(from);
        from = SDL_CreateRGBSurfaceWithFormatFrom((void *)picture, l.picture_w, l.picture_h, 32, l.picture_w * 4,
                                                  SDL_PIXELFORMAT_RGB888);
        if (!from)
            return false;
    }
    SDL_RenderFlush(W.renderer);
    SDL_Rect clip, dst = at;
    SDL_GetClipRect(l.target, &clip);
    SDL_SetClipRect(l.target, &l.viewport);
    const bool ok = (same_size ? SDL_BlitSurface(from, nullptr, l.target, &dst)
                               : SDL_BlitScaled(from, nullptr, l.target, &dst)) == 0;
    SDL_SetClipRect(l.target, &clip);
    return ok;
}

// Clears the window to black, unless the last clear left the window surface
// black around the picture in the same layout and nothing but pictures was
// drawn since: each copies into the same pixels.
void clear_around(const Layout &l)
{
    auto &c = cleared;
    const bool same = l.target && c.valid && c.layout.target == l.target && c.target_w == l.target->w &&
                      c.target_h == l.target->h && SDL_RectEquals(&c.layout.viewport, &l.viewport) &&
                      c.layout.sx == l.sx && c.layout.sy == l.sy && c.layout.picture_w == l.picture_w &&
                      c.layout.picture_h == l.picture_h && c.overlay_frames == cyc_overlay_frames;
    if (same)
        return;
    SDL_SetRenderDrawColor(W.renderer, 0, 0, 0, 255);
    SDL_RenderClear(W.renderer);
    c.valid = l.target != nullptr;
    if (l.target) {
        c.layout = l;
        c.target_w = l.target->w;
        c.target_h = l.target->h;
        c.overlay_frames = cyc_overlay_frames;
    }
}

// What is drawn over the picture, w wide.
void window_draw_over(int w)
{
    crosshair_draw(w);
    cyc_chat_draw_overlay(W.renderer);
    if (W.overlay)
        cyc_overlay_frame();
    cyc_qa_draw_done();
}

// The module's picture drawn by it straight into the window surface, where
// the last picture went one window pixel per picture pixel; false when it
// cannot be (nothing drawn). A frame picture also goes to the states'
// preview.
bool draw_into_window(bool in_between)
{
    const CycGameModule *m = cyc_game_module_get();
    if (!m || !m->picture_into || !W.texture || W.shown.fallback)
        return false;
    const Layout layout = layout_now();
    if (!layout.target || SDL_MUSTLOCK(layout.target))
        return false;
    const SDL_Rect at = picture_rect(layout);
    if (at.w != layout.picture_w || at.h != layout.picture_h || !picture_inside(layout, at))
        return false;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
    clear_around(layout);
    SDL_RenderFlush(W.renderer);
    SDL_Surface *t = layout.target;
    uint32_t *to = (uint32_t *)((uint8_t *)t->pixels + (size_t)at.y * t->pitch + (size_t)at.x * 4);
    if (!m->picture_into(m->user, ow, oh, to, t->pitch / 4, at.w, at.h))
        return false;
    W.shown = module_map(m);
    W.texture_behind = 1;
    if (!in_between)
        cyc_states_capture_thumbnail_rows(to, at.w, at.h, (size_t)t->pitch / 4);
    return true;
}

// An in-between picture leaves the states' preview to the frame pictures.
void window_draw(bool in_between)
{
    if (draw_into_window(in_between)) {
        window_draw_over(W.picture_w);
        return;
    }
    int w = 0, h = 0;
    PictureMap map;
    const uint32_t *picture = module_picture(&w, &h, &map, true);
    if (picture || !emu.busy) {
        if (!picture)
            picture = cyc_present_picture(&w, &h);
        if (!texture_ensure(w, h))
            return;
        W.shown = map;
        if (!in_between)
            cyc_states_capture_thumbnail(picture, w, h);
    } else {
        // The presented picture is built from the machine the thread runs:
        // the texture keeps the last one, and the window itself when the
        // texture was passed by.
        if (!W.texture || W.texture_behind)
            return;
        w = W.picture_w;
        h = W.picture_h;
    }
    const Layout layout = layout_now();
    clear_around(layout);
    if (picture && layout.target && copy_to_window(layout, picture)) {
        W.texture_behind = 1;
    } else {
        if (picture) {
            SDL_UpdateTexture(W.texture, nullptr, picture, w * 4);
            W.texture_behind = 0;
        }
        const SDL_Rect dst = {0, 0, w, h};
        SDL_RenderCopy(W.renderer, W.texture, nullptr, &dst);
    }
    window_draw_over(w);
}

} // namespace

void cyc_window_draw(void)
{
    window_draw(false);
}

int cyc_window_run(const char *title, int scale)
{
    const CycWindowOptions *o = &cyc_window_options;
    if (o->uncapped && o->exit_after < 1) {
        fputs("--uncapped requires a positive --exit-after frame limit\n", stderr);
        return 2;
    }
    W.running = 1;
    W.frame = (int64_t)cyc_cpu.frame_count;
    char name[256];
    window_title(title, name);

    SDL_SetMainReady();
    if (o->hidden)
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    cyc_diaglog_write("initializing SDL video/controllers/audio");
    char text[700];
    // Audio has its own start below: a machine without sound still plays.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        snprintf(text, sizeof text, "SDL initialization failed: %s", SDL_GetError());
        startup_error(text);
        return 1;
    }
    if (!W.prepared) {
        cyc_settings_init(&W.load.settings);
        cyc_bindings_apply_module_defaults(&W.load.settings.bindings, module_binding_defaults());
        cyc_bindings_apply_game_profile(&W.load.settings, module_binding_defaults());
        W.load.path[0] = 0;
    }
    CycSettings *s = &W.load.settings;
    if (scale > 0) {
        W.file_scale = s->window_scale;
        W.run_scale = scale;
        s->window_scale = scale;
    }
    // The disk button only for a disk program.
    W.disk = cyc_fds_is_disk_system() ? 1 : 0;
    s->bindings.disabled_actions = W.disk ? 0 : 1u << CYC_ACTION_DISK;

    current_picture(&W.picture_w, &W.picture_h, &W.shown);
    int ww, wh;
    cyc_window_size_for_scale(0, &ww, &wh);
    W.window = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (o->hidden ? SDL_WINDOW_HIDDEN : 0));
    W.window_w = ww;
    W.window_h = wh;
    if (W.window)
        W.renderer = make_renderer();
    if (W.renderer && s->vsync) {
        if (SDL_RenderSetVSync(W.renderer, 1) == 0) {
            if (SDL_RenderSetVSync(W.renderer, 0) == 0) {
                W.vsync_adjustable = 1;
            } else {
                SDL_DestroyRenderer(W.renderer);
                W.renderer = make_renderer();
            }
        }
        if (W.renderer && !o->uncapped && W.vsync_adjustable)
            W.vsync_active = SDL_RenderSetVSync(W.renderer, 1) == 0;
    }
    const int pw = W.picture_w, ph = W.picture_h;
    W.picture_w = 0;
    if (!W.window || !W.renderer || !texture_ensure(pw, ph)) {
        snprintf(text, sizeof text, "Could not create the game window or renderer: %s", SDL_GetError());
        startup_error(text);
        if (W.renderer)
            SDL_DestroyRenderer(W.renderer);
        if (W.window)
            SDL_DestroyWindow(W.window);
        W.renderer = nullptr;
        W.window = nullptr;
        SDL_Quit();
        return 1;
    }
    if (s->vsync)
        fprintf(stderr, "vsync %s\n",
                W.vsync_adjustable ? "available: disabled while fast-forwarding or uncapped"
                                   : "unavailable: presenting without synchronization");
    cyc_window_apply_display();
    const CycGameModule *module = cyc_game_module_get();
    if (!s->fullscreen && cyc_view_mode_get() == CYC_VIEW_FIT && module && module->preferred_width > 0) {
        int width = module->preferred_width < 256 ? 256 : module->preferred_width > 864 ? 864 : module->preferred_width;
        width &= ~1;
        int cw = 0, ch = 0;
        cyc_window_console_size(&cw, &ch);
        const int base_w = (width * ch + 120) / 240;
        W.window_w = base_w * s->window_scale;
        W.window_h = ch * s->window_scale;
        SDL_SetWindowSize(W.window, W.window_w, W.window_h);
    }
    SDL_RendererInfo info;
    const bool have_info = SDL_GetRendererInfo(W.renderer, &info) == 0;
    cyc_diaglog_write("game window ready driver=%s renderer=%s flags=%u texture=%dx%d displays=%d",
                      SDL_GetCurrentVideoDriver(), have_info ? info.name : "unknown", have_info ? info.flags : 0u,
                      W.picture_w, W.picture_h, SDL_GetNumVideoDisplays());
    cyc_view_defer_begin();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
    cyc_view_set_drawable_size(ow, oh);

    // The runtime overlay.
    CycOverlayHost host = {};
    host.settings = s;
    host.descriptor = module;
    host.disk_program = W.disk;
    host.apply_display = cyc_window_apply_display;
    host.settings_changed = cyc_window_save_settings;
    host.quit = cyc_window_quit;
    host.frame_counter = cyc_window_frame_counter;
    host.now = cyc_window_ticks;
    host.title = name;
    host.quick_save = cyc_window_quick_save;
    host.quick_load = cyc_window_quick_load;
    host.mod_catalog = cyc_mods_catalog;
    host.image_path = W.rom_path;
    host.mods_changed = mods_changed;
    cyc_window_quick_state_path(W.quick_state_path);
    host.quick_state_path = W.quick_state_path;
    host.serialize_state = cyc_state_serialize;
    host.load_state = cyc_window_load_state;
    host.state_host_ready = state_host_ready;
    host.frame_seconds = cyc_host_frame_seconds();
    cyc_rewind_configure(s->rewind_on, s->rewind_depth, s->rewind_interval);
    W.overlay = cyc_overlay_create(W.window, W.renderer, &host) ? 1 : 0;

    // Audio.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want = {}, have = {};
        want.freq = (int)cyc_game_module_audio_rate(48000);
        want.format = AUDIO_S16LSB;
        want.channels = 1;
        want.samples = 1024;
        W.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (W.audio) {
            W.audio_rate = have.freq;
            if (cyc_audio_enable(W.audio_rate))
                SDL_PauseAudioDevice(W.audio, 0);
        } else {
            cyc_diaglog_warn("SDL audio: %s (continuing without sound)\n", SDL_GetError());
        }
    } else {
        cyc_diaglog_warn("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    }
    const char *audio_driver = SDL_GetCurrentAudioDriver();
    if (o->virtual_pad)
        virtual_pad_load(o->virtual_pad);
    cyc_window_controllers_open();
    cyc_diaglog_write("audio device=%u driver=%s rate=%d game_controllers=%d", (unsigned)W.audio,
                      audio_driver ? audio_driver : "none", W.audio_rate, W.controller_count);
    qa_server_start();
    cyc_replay_set_config_path(W.load.path);
    cyc_replay_start(name);

    cyc_pacing_init(&pacing, &cyc_pacing_sdl_clock, cyc_host_frame_seconds());
    const char *log_path = getenv("KORVANE_PACING_LOG");
    if (log_path && *log_path) {
        pacing_log = fopen(log_path, "wb");
        if (pacing_log) {
            setvbuf(pacing_log, nullptr, _IOFBF, 64 * 1024);
            fprintf(pacing_log, "frequency,%llu,seconds,%.12f\n", (unsigned long long)pacing.freq,
                    cyc_host_frame_seconds());
        }
    }
    const char *between_path = getenv("CYC_PACING_LOG");
    if (between_path && *between_path)
        between_log = fopen(between_path, "wb");
    between = CycBetween{};
    present_target = 0;
    after_frame[0] = after_frame[1] = 0;
    SDL_SetWindowTitle(W.window, name);

    // Main loop.
    const uint64_t loop_start = SDL_GetPerformanceCounter();
    const int64_t first_frame = W.frame;
    uint8_t keys[CYC_KEY_COUNT];
    uint8_t previous[CYC_BINDING_ACTIONS] = {};
    int shot_counter = 0;
    int64_t passes = 0;
    uint64_t produced = 0, queued = 0;
    static int16_t samples[4096];
    uint64_t stamp_begin = loop_start, stamp_run = loop_start, stamp_end = loop_start;
    uint8_t overlay_was_open = 0, release_latch = 0;
    stop_signals_install();
    while (W.running && !stop_signal) {
        cyc_rewind_configure(s->rewind_on, s->rewind_depth, s->rewind_interval);
        virtual_pad_steps();
        cyc_tcp_poll();
        cyc_qa_holds_countdown();
        const bool qa_alt = cyc_qa_holds.key[SDL_SCANCODE_LALT] || cyc_qa_holds.key[SDL_SCANCODE_RALT];
        const bool open_at_start = W.overlay && cyc_overlay_is_open();
        memset(taps.keys, 0, sizeof taps.keys);
        memset(taps.buttons, 0, sizeof taps.buttons);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) &&
                (e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
                ((e.key.keysym.mod & KMOD_ALT) || qa_alt || W.alt_enter_latch))
                continue;
            const unsigned opening_before = overlay_taps_pending();
            tap_note(e);
            const bool opening = W.overlay && !open_at_start && overlay_taps_pending() != opening_before;
            if (W.overlay)
                cyc_overlay_process_event(&e);
            const bool focused =
                !o->pause_unfocused || o->hidden || (SDL_GetWindowFlags(W.window) & SDL_WINDOW_INPUT_FOCUS);
            if (e.type == SDL_CONTROLLERDEVICEREMOVED || (!open_at_start && focused))
                cyc_game_module_event(&e, e.type == SDL_CONTROLLERAXISMOTION ? axis_player(e.caxis.which) : -1);
            if (open_at_start) {
                const int code = nav_code(e);
                if (code >= 0)
                    cyc_overlay_nav(code, e.type == SDL_KEYDOWN ? e.key.repeat : 0);
            }
            if (e.type == SDL_QUIT) {
                W.running = 0;
            } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                cleared.valid = 0;
                SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
                integer_scale_update();
                cyc_view_set_drawable_size(ow, oh);
            } else if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) {
                cyc_window_controllers_open();
            }
            // The events after a press that opens the overlay wait for the
            // next pass, which hands them to the open overlay.
            if (opening)
                break;
        }
        if (W.fullscreen_check > 0 && --W.fullscreen_check == 0)
            fullscreen_fallback();
        CycInputSample sample;
        cyc_keyboard_sample(&sample, keys);
        CycMappedInput mapped;
        cyc_bindings_map_frame(&s->bindings, &sample, &mapped);
        for (int b = 0; b < CYC_QA_NES_HOLDS; b++)
            if (cyc_qa_holds.nes[b])
                mapped.pad[b / CYC_BINDING_BUTTONS] |= (uint8_t)(0x80u >> (b % CYC_BINDING_BUTTONS));
        for (int g = 0; g < CYC_QA_GAME_HOLDS; g++)
            if (cyc_qa_holds.game[g])
                mapped.extra[g / 2] |= 1 << (g % 2);
        for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
            if (cyc_qa_holds.action[a])
                mapped.action[a] = 1;
        bool fired[CYC_BINDING_ACTIONS];
        for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
            fired[a] = (mapped.action[a] && !previous[a]) || taps.pending[a];
            if (fired[a] && taps.pending[a])
                taps.pending[a]--;
        }
        const uint32_t now_ms = SDL_GetTicks();
        if (fired[CYC_ACTION_MENU] && W.overlay && (!open_at_start || cyc_overlay_is_open())) {
            cyc_overlay_toggle();
            printf("[cyc ui] f=%ld menu %s\n", (long)W.frame, cyc_overlay_is_open() ? "open" : "closed");
            fflush(stdout);
        }
        if (fired[CYC_ACTION_DISK] && W.disk)
            cyc_disk_press(now_ms, W.frame);
        if (fired[CYC_ACTION_FULLSCREEN]) {
            s->fullscreen = s->fullscreen == 0 ? 1 : 0;
            cyc_window_apply_display();
            cyc_window_save_settings();
        }
        for (int which = 0; which < 2 && W.overlay; which++)
            if (fired[which ? CYC_ACTION_REWIND : CYC_ACTION_STATE_MENU]) {
                capture_thumbnail();
                cyc_overlay_open_panel(which);
            }
        if (fired[CYC_ACTION_SCREENSHOT])
            screenshot(&shot_counter);

        // The game waits while the overlay is open; what closed it does not
        // reach the game.
        bool paused = false;
        if (W.overlay && cyc_overlay_is_open()) {
            cyc_window_clear_audio();
            paused = true;
            overlay_was_open = 1;
        } else if (overlay_was_open) {
            trigger_latch = 1;
            release_latch = 1;
            overlay_was_open = 0;
        }
        cyc_window_notice_update(SDL_GetTicks(), W.disk);
        if (W.overlay)
            cyc_overlay_set_notice(cyc_window_toast.visible ? cyc_window_toast.title : "",
                                   cyc_window_toast.visible ? cyc_window_toast.body : "");

        paused =
            paused || (o->pause_unfocused && !o->hidden && !(SDL_GetWindowFlags(W.window) & SDL_WINDOW_INPUT_FOCUS));
        bool fast = false;
        if (!paused) {
            uint8_t pads[2] = {mapped.pad[0], mapped.pad[1]};
            uint32_t extra[2] = {(uint32_t)mapped.extra[0], (uint32_t)mapped.extra[1]};
            cyc_input_script_frame(W.frame, pads, 2);
            cyc_input_script_extras(extra, 2);
            // The replay's input groups: the pads after the QA holds and the
            // script, and after the release latch.
            const uint8_t held[4] = {pads[0], pads[1], 0, 0};
            if (release_latch) {
                if (!pads[0] && !pads[1] && !extra[0] && !extra[1])
                    release_latch = 0;
                pads[0] = pads[1] = 0;
                extra[0] = extra[1] = 0;
            }
            pads[0] = cyc_chat_pad_effects(pads[0]);
            const uint8_t given[2] = {pads[0], pads[1]};
            cyc_disk_swapper_tick(now_ms, W.frame);
            cyc_extra_bytes_set(pads, 2);
            cyc_extra_words_set(extra, 2);
            cyc_game_module_input(pads);
            cyc_machine_set_joypad(0, pads[0]);
            cyc_machine_set_joypad(1, pads[1]);
            zapper_step();
            cyc_cheat_frame(W.frame);
            const CycGameModule *m = cyc_game_module_get();
            cyc_replay_set_policy(m && m->replay_policy ? m->replay_policy(m->user) : 0);
            cyc_replay_frame(given, held, pads);
            fast = mapped.action[CYC_ACTION_FAST_FORWARD] != 0;
            const bool on_thread = between.pending && m && m->picture && m->phase && m->present_rate &&
                                   m->second_core && !fast && !o->uncapped;
            stamp_begin = SDL_GetPerformanceCounter();
            cyc_game_module_frame_begin();
            if (!on_thread || !emu_run_frame())
                cyc_run_frame();
            between_finish();
            stamp_run = SDL_GetPerformanceCounter();
            cyc_game_module_frame_end();
            stamp_end = SDL_GetPerformanceCounter();
            cyc_replay_hash_line();
            W.frame++;
            cyc_disk_autosave_tick(W.frame);
            if (W.overlay) {
                if (cyc_rewind_due(W.frame))
                    capture_thumbnail();
                cyc_rewind_capture(W.frame);
            }
            // An assisted disk load runs at full speed.
            fast = fast || (W.disk && cyc_fds_hle_fast_forward());
        }
        cyc_battery_autosave_tick(W.frame);
        size_t n;
        while ((n = cyc_audio_read(samples, 4096)) > 0) {
            cyc_game_module_audio(samples, n);
            produced += n;
            if (!W.audio || paused || fast || !s->audio_on ||
                SDL_GetQueuedAudioSize(W.audio) >= (uint32_t)(W.audio_rate / 10) * 2)
                continue;
            if (s->volume < 100)
                for (size_t i = 0; i < n; i++)
                    samples[i] = (int16_t)(samples[i] * s->volume / 100);
            SDL_QueueAudio(W.audio, samples, (uint32_t)(n * 2));
            queued += n;
        }
        const bool run_fast = fast || o->uncapped;
        const bool want_vsync = !run_fast && s->vsync;
        if (want_vsync != (bool)W.vsync_active && W.vsync_adjustable)
            W.vsync_active = SDL_RenderSetVSync(W.renderer, want_vsync ? 1 : 0) == 0 ? want_vsync : W.vsync_active;

        const CycGameModule *m = cyc_game_module_get();
        const uint64_t now = SDL_GetPerformanceCounter();
        if (cyc_pacing_should_present(&pacing, now, run_fast, W.vsync_active, !W.vsync_adjustable, paused)) {
            cyc_window_draw();
            if (!paused) {
                after_frame[1] = after_frame[0];
                after_frame[0] = SDL_GetPerformanceCounter() - stamp_run;
            }
            if (W.present_out && W.present_every > 0 && passes % W.present_every == 0)
                write_present_out();
            const int even = m && m->present_rate && m->second_core && !W.vsync_active && !paused && !run_fast;
            cyc_pacing_present_target_wait(&pacing, &present_target, even);
            const uint64_t start = SDL_GetPerformanceCounter();
            SDL_RenderPresent(W.renderer);
            pacing.last_present = SDL_GetPerformanceCounter();
            cyc_pacing_present_target_next(&pacing, &present_target, even, start);
            if (between_log) {
                fprintf(between_log,
                        "\n%ld frame: work %.2f present %.2f vsync %d (late %.2f emu+ib %.2f extras %.2f draw+hold "
                        "%.2f) |",
                        (long)W.frame, ticks_ms(pacing.base, start), ticks_ms(start, pacing.last_present),
                        W.vsync_active ? 1 : 0, ticks_ms(pacing.base, stamp_begin), ticks_ms(stamp_begin, stamp_run),
                        ticks_ms(stamp_run, stamp_end), ticks_ms(stamp_end, start));
                fflush(between_log);
            }
            // A new presented width at a fixed mode: the window follows it.
            if (cyc_view_defer_apply() && cyc_view_mode_get() != CYC_VIEW_FIT)
                cyc_window_apply_display();
        }
        passes++;
        if (o->exit_after >= 0 && W.frame >= o->exit_after)
            W.running = 0;
        if (pacing_log)
            fprintf(pacing_log, "%ld,%llu,%llu\n", (long)W.frame, (unsigned long long)SDL_GetPerformanceCounter(),
                    (unsigned long long)pacing.last_present);
        if (!run_fast) {
            // In-between pictures of the frame just shown, up to the deadline.
            between_finish();
            const uint64_t deadline = pacing.base + pacing.period;
            const uint32_t rate = m ? m->present_rate : 0;
            if (W.running && m && m->phase && rate && !paused) {
                // Asked for in every paced frame. Past the deadline they are
                // all left to the next frame's run on the emulation thread
                // (their times count from the present just made); a frame
                // that presented nothing drops them.
                cyc_between_schedule(&between, W.vsync_active ? pacing.base : pacing.last_present, pacing.period,
                                     pacing.freq / rate);
                if (!W.vsync_active && pacing.last_present < pacing.base) {
                    between_finish();
                } else if (SDL_GetPerformanceCounter() < deadline) {
                    const CycBetweenHost host = between_host();
                    cyc_pacing_present_between(&pacing, &between, deadline, &host);
                    if (!between.pending)
                        between_finish();
                } else if (between_log) {
                    fputs(" [1 later]", between_log);
                }
                if (between_log)
                    fflush(between_log);
            }
        }
        cyc_pacing_wait(&pacing, run_fast);
        memcpy(previous, mapped.action, sizeof previous);
    }

    // Shutdown.
    if (stop_signal) {
        fprintf(stderr, "[cyc ui] f=%ld %s: saving and closing\n", (long)W.frame,
                stop_signal == SIGHUP ? "SIGHUP" : "SIGTERM");
        fflush(stderr);
    }
    cyc_qa_shutdown();
    cyc_tcp_close();
    emu_thread_end();
    cyc_replay_stop();
    if (W.overlay)
        cyc_overlay_shutdown();
    W.overlay = 0;
    if (pacing_log) {
        fclose(pacing_log);
        pacing_log = nullptr;
    }
    if (between_log) {
        fputc('\n', between_log);
        fclose(between_log);
        between_log = nullptr;
    }
    if (o->uncapped) {
        const double seconds =
            (double)(SDL_GetPerformanceCounter() - loop_start) / (double)SDL_GetPerformanceFrequency();
        const long frames = (long)(W.frame - first_frame);
        int dw = 0, dh = 0, winw = 0, winh = 0;
        SDL_GetRendererOutputSize(W.renderer, &dw, &dh);
        SDL_GetWindowSize(W.window, &winw, &winh);
        const char *video = SDL_GetCurrentVideoDriver();
        printf("window_backend: video_driver=%s renderer=%s flags=%u window_w=%d window_h=%d drawable_w=%d "
               "drawable_h=%d audio_driver=%s\n",
               video ? video : "none", have_info ? info.name : "unknown", have_info ? info.flags : 0u, winw, winh, dw,
               dh, audio_driver ? audio_driver : "none");
        printf("window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu "
               "audio_device=%u audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
               cyc_ppu_implementation_name(), frames, seconds, seconds > 0 ? frames / seconds : 0.0,
               (unsigned long long)cyc_machine_cycles(), (unsigned long long)cyc_stat_native_cycles, W.audio ? 1u : 0u,
               s->audio_on ? 1u : 0u, (unsigned long long)produced, (unsigned long long)queued);
        printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)cyc_credit.cycles,
               (unsigned long long)cyc_credit.intervals);
        fflush(stdout);
    }
    cyc_diaglog_write("game loop ended; releasing SDL resources");
    cyc_window_save_settings();
    if (W.audio)
        SDL_CloseAudioDevice(W.audio);
    W.audio = 0;
    W.audio_rate = 0;
    for (int i = 0; i < W.controller_count; i++)
        SDL_GameControllerClose(W.controllers[i]);
    W.controller_count = 0;
    if (W.virtual_pad)
        SDL_JoystickClose(W.virtual_pad);
    W.virtual_pad = nullptr;
    cyc_pad_script_free(&W.pad_script);
    SDL_DestroyTexture(W.texture);
    for (SDL_Surface *&from : W.picture_surface) {
        SDL_FreeSurface(from);
        from = nullptr;
    }
    SDL_DestroyRenderer(W.renderer);
    SDL_DestroyWindow(W.window);
    W.texture = nullptr;
    W.renderer = nullptr;
    W.window = nullptr;
    SDL_Quit();
    return 0;
}
