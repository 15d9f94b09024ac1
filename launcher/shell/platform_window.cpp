// The launcher's own SDL2 window with an OpenGL 3.3 core context. Logical
// UI units are what the GUI and launcher-window.ini see; the drawable is in
// pixels; ui_scale converts the first into the second and pixel_ratio turns
// window coordinates (mouse events) back into logical units.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher_shell.h"

// Opens, scales and closes the launcher's window. The arithmetic is kept apart from SDL: the rules
// for size, placement and scale take plain numbers and texts, and the window code feeds them from
// SDL and the environment. zel_platform_open creates the window and its context, measures the
// scale, uses the resulting pixel ratio to size and place the window, then measures again. Two
// statics outlive a window: whether closing it also quits SDL, and the desktop scale once found.
static uint8_t quit_sdl_on_close = 1;
// 0 means not looked up yet. A found scale is at least 1, so the two cannot be confused.
static float desktop_scale_cache = 0.0f;

void zel_platform_set_quit_sdl(uint8_t value)
{
    quit_sdl_on_close = value;
}

void zel_platform_keep_sdl(int keep)
{
    // The flag covers the close and also an open that fails at the window or the context.
    zel_platform_set_quit_sdl(keep ? 0 : 1);
}

// ---------------------------------------------------------------------------
// Pure rules

float zel_forced_scale(const char *text)
{
    if (!text || !*text)
        return 0.0f;
    const float v = (float)strtod(text, nullptr);
    // 0 stands for "not forced". Only values above 1 and up to 4 count: "1.5" gives 1.5, while
    // "1", "5" and text without a number give 0.
    return v > 1.0f && v <= 4.0f ? v : 0.0f;
}

ZelBounds zel_forced_bounds(const char *text)
{
    ZelBounds b = {};
    int w = 0, h = 0;
    // Only a size can be given, so "1280x720" yields bounds whose origin stays at 0, 0.
    if (text && sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        b.valid = 1;
        b.w = w;
        b.h = h;
    }
    return b;
}

void zel_window_size_choose(int width, int height, ZelBounds usable, const ZelSizeEnv *env, int *out_w, int *out_h)
{
    int sw = width, sh = height;
    if (width > 0 && height > 0) {
        ZelBounds b = zel_forced_bounds(env ? env->force_usable_bounds : nullptr);
        if (!b.valid)
            b = usable;
        // Keeps 64 units free along each axis.
        const int aw = b.w - 64, ah = b.h - 64;
        if (b.valid && b.w > 0 && b.h > 0 && aw > 0 && ah > 0 && !(aw >= width && ah >= height)) {
            const float mw = (float)aw / (float)width, mh = (float)ah / (float)height;
            // The tighter axis sets the factor, but the minimums of 820 and 600 can then break the
            // proportions. For 1600 by 800 in bounds of 864 by 664, the room is 800 by 600 and m
            // is 0.5. The width becomes 800, as there is no room for 820, and the height of 400 is
            // raised to 600.
            const float m = mw < mh ? mw : mh;
            if (m > 0.0f && m < 1.0f) {
                sw = (int)((float)width * m);
                if (sw < 820 && aw >= 820)
                    sw = 820;
                if (sw > aw)
                    sw = aw;
                if (sw <= 0)
                    sw = width;
                sh = (int)((float)height * m);
                if (sh < 600 && ah >= 600)
                    sh = 600;
                else if (sh > ah)
                    sh = ah;
                if (sh <= 0)
                    sh = height;
            }
        }
        // A forced scale discards the fitted size and starts again from the requested one: 1000 by
        // 600 at 1.5 becomes 1500 by 900, whatever the bounds are.
        const float f = zel_forced_scale(env ? env->force_scale : nullptr);
        if (f > 0.0f) {
            sw = (int)((float)width * f);
            sh = (int)((float)height * f);
        }
    }
    if (out_w)
        *out_w = sw;
    if (out_h)
        *out_h = sh;
}

ZelPlacement zel_window_place(int width, int height, float pixel_ratio, ZelBounds usable, ZelBorders borders)
{
    ZelPlacement p = {};
    const float t = pixel_ratio > 0.0f ? pixel_ratio : 1.0f;
    const int dw = (int)((float)width * t), dh = (int)((float)height * t);
    // Without bounds the window can only be resized. placed stays 0, which tells the caller to
    // centre it, and at a ratio of 1 nothing is changed.
    if (!usable.valid) {
        if (t != 1.0f) {
            p.resized = 1;
            p.w = dw;
            p.h = dh;
        }
        return p;
    }
    p.placed = p.resized = 1;
    // A margin of 16 logical units on both sides, in window coordinates: 48 in all at a ratio of
    // 1.5.
    const int g = 2 * (int)(16.0f * t);
    const int cw = usable.w - (borders.left + borders.right + g);
    const int ch = usable.h - (borders.top + borders.bottom + g);
    p.w = dw;
    p.h = dh;
    // A request of 1200 by 600 at ratio 1.5 wants 1800 by 900. In borderless bounds of 1280 by 720
    // the room is 1232 by 672, so the window is cut to that and marked for maximizing.
    if (cw > 0 && ch > 0 && (cw < dw || ch < dh)) {
        p.w = cw < dw ? cw : dw;
        p.h = ch < dh ? ch : dh;
        p.maximize = 1;
    }
    p.x = usable.x + borders.left + (usable.w - p.w - borders.left - borders.right) / 2;
    // Matters when borders and margin leave no room and the size was not cut: centring would then
    // push the window off the left edge. The same holds for the top below.
    if (p.x < usable.x + borders.left)
        p.x = usable.x + borders.left;
    p.y = usable.y + borders.top + (usable.h - p.h - borders.top - borders.bottom) / 2;
    if (p.y < usable.y + borders.top)
        p.y = usable.y + borders.top;
    return p;
}

float zel_desktop_scale_find(const char *driver, ZelXftReader xft, void *xft_user, const char *gdk_scale,
                             const char **label)
{
    float s = 1.0f;
    const char *from = "default";
    if (!driver) {
        from = "no video driver";
    } else if (strcmp(driver, "x11") != 0) {
        from = driver;
    } else {
        char text[64] = "";
        const char *dpi = xft ? xft(xft_user, text, sizeof text) : nullptr;
        const double v = dpi ? strtod(dpi, nullptr) : 0.0;
        // 96 dpi is scale 1, so 144 gives 1.5. GDK_SCALE is consulted only when the dpi is missing
        // or not positive.
        if (v > 0.0) {
            s = (float)(v / 96.0);
            from = "Xft.dpi";
        } else if (gdk_scale && *gdk_scale) {
            char *end = nullptr;
            const long g = strtol(gdk_scale, &end, 10);
            if (end != gdk_scale && g >= 1) {
                s = (float)(g > 4 ? 4 : g);
                from = "GDK_SCALE";
            }
        }
    }
    // A dpi of 72 gives 0.75 and is raised to 1; the label still names the source the value came
    // from.
    if (s < 1.0f)
        s = 1.0f;
    if (s > 4.0f)
        s = 4.0f;
    if (label)
        *label = from;
    return s;
}

void zel_scale_apply(ZelPlatform *p, const ZelScaleInput *in)
{
    const int ww = in->window_w, wh = in->window_h;
    p->drawable_width = in->drawable_w;
    p->drawable_height = in->drawable_h;
    const float r = ww > 0 && in->drawable_w > 0 ? (float)in->drawable_w / (float)ww : 1.0f;
    // A drawable denser than the window settles the scale by itself, with 0.001 allowed for
    // rounding. Otherwise the desktop's scale applies if it is larger.
    float s = r > 1.001f ? r : (in->desktop_scale > r ? in->desktop_scale : r);
    const bool forced = in->forced_scale > 0.0f;
    if (forced)
        s = in->forced_scale;
    p->ui_scale = s;
    p->pixel_ratio = 1.0f;
    p->logical_width = ww;
    p->logical_height = wh;
    // The logical size is reduced only where window units are pixels, or under a forced scale.
    // Window and drawable both 1920 wide at 1.5 give 1280 logical units and a pixel_ratio of 1.5.
    // A window of 1000 with a drawable of 2000 is already logical: it keeps 1000 and a ratio of 1.
    if (ww > 0 && s > 1.0f && (ww == in->drawable_w || forced)) {
        p->logical_width = (int)((float)in->drawable_w / s);
        p->logical_height = (int)((float)in->drawable_h / s);
        if (p->logical_width > 0)
            p->pixel_ratio = (float)ww / (float)p->logical_width;
    }
}

// ---------------------------------------------------------------------------
// Asset paths

size_t zel_asset_path_in(const char *base, const char *path, char *out, size_t size)
{
    if (!out || size == 0)
        return 0;
    if (!path)
        path = "";
    const size_t n = strlen(path);
    // A leading slash or backslash, or a drive such as "C:/", makes a path absolute and drops the
    // base. The length test comes first so that short paths are not read past their end.
    const bool absolute = path[0] == '/' || path[0] == '\\' ||
                          (n >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                           (path[2] == '/' || path[2] == '\\'));
    size_t used = 0;
    auto put = [&](const char *text) {
        for (; *text; text++) {
            if (used + 1 < size)
                out[used] = *text == '\\' ? '/' : *text;
            // Counts on after out is full, so the result is the whole length, as with snprintf; a
            // result of size or more means the path was cut.
            used++;
        }
    };
    if (!absolute) {
        put(base ? base : "");
        // The separator is added only between two non-empty parts: "/opt/game" and "img/a.png"
        // give "/opt/game/img/a.png", and an empty path gives the base alone.
        if (base && *base && *path) {
            const char last = base[strlen(base) - 1];
            if (last != '/' && last != '\\')
                put("/");
        }
    }
    put(path);
    out[used < size ? used : size - 1] = '\0';
    return used;
}

size_t zel_asset_path(const char *path, char *out, size_t size)
{
    // The string belongs to the caller and is freed below. If SDL returns null, the path stays
    // relative to the working directory.
    char *base = SDL_GetBasePath();
    const size_t n = zel_asset_path_in(base, path, out, size);
    SDL_free(base);
    return n;
}

int zel_same_file(const char *a, const char *b)
{
    if (!b || !*b || !a)
        return 0;
    struct stat sa, sb;
    // Device and inode decide when both files exist, so links and different spellings of one path
    // count as the same file.
    if (stat(a, &sa) == 0 && stat(b, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char resolved[4096];
    zel_asset_path(b, resolved, sizeof resolved);
    // Only b is resolved against the base path; a has to be given in its resolved form to match
    // here.
    return strcmp(a, resolved) == 0;
}

// ---------------------------------------------------------------------------
// The desktop's scale under X11: Xft.dpi through libX11 loaded at run time,
// so that the launcher runs where the library is missing.

static const char *read_xft_dpi(void *, char *buffer, size_t size)
{
    void *lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    typedef void *(*OpenFn)(const char *);
    typedef char *(*DefaultFn)(void *, const char *, const char *);
    typedef int (*CloseFn)(void *);
    OpenFn open_display = (OpenFn)dlsym(lib, "XOpenDisplay");
    DefaultFn get_default = (DefaultFn)dlsym(lib, "XGetDefault");
    CloseFn close_display = (CloseFn)dlsym(lib, "XCloseDisplay");
    const char *result = nullptr;
    if (open_display && get_default && close_display) {
        if (void *display = open_display(nullptr)) {
            const char *v = get_default(display, "Xft", "dpi");
            if (v) {
                // Copied while the display is open, because the string belongs to Xlib. The result
                // then points into the caller's buffer and outlives both the display and the
                // library.
                snprintf(buffer, size, "%s", v);
                result = buffer;
            }
            close_display(display);
        }
    }
    dlclose(lib);
    return result;
}

static float desktop_scale(void)
{
    // Looked up once per process, so a change of the desktop's scale goes unnoticed until the next
    // start.
    if (desktop_scale_cache > 0.0f)
        return desktop_scale_cache;
    const char *label = nullptr;
    const float s =
        zel_desktop_scale_find(SDL_GetCurrentVideoDriver(), read_xft_dpi, nullptr, getenv("GDK_SCALE"), &label);
    fprintf(stderr, "[launcher] desktop scale %.2f (%s)\n", s, label);
    desktop_scale_cache = s;
    return s;
}

// ---------------------------------------------------------------------------
// The window

void zel_platform_update_scale(ZelPlatform *p)
{
    if (!p || !p->window)
        return;
    ZelScaleInput in = {};
    SDL_GetWindowSize(p->window, &in.window_w, &in.window_h);
    SDL_GL_GetDrawableSize(p->window, &in.drawable_w, &in.drawable_h);
    const float r = in.window_w > 0 && in.drawable_w > 0 ? (float)in.drawable_w / (float)in.window_w : 1.0f;
    // With a denser drawable zel_scale_apply would ignore the desktop's scale, so the X11 lookup
    // is spared.
    in.desktop_scale = r > 1.001f ? 0.0f : desktop_scale();
    in.forced_scale = zel_forced_scale(getenv("PYX_FORCE_SCALE"));
    zel_scale_apply(p, &in);
}

static ZelBounds display_bounds(int display)
{
    ZelBounds b = {};
    SDL_Rect r;
    // A negative index, as SDL returns on an error, or a failed query leaves valid at 0, which the
    // size and placement rules take as unknown bounds.
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0 && r.w > 0 && r.h > 0)
        b = {1, r.x, r.y, r.w, r.h};
    return b;
}

int zel_platform_open(ZelPlatform *p, const char *title, int width, int height)
{
    if (!p)
        return 0;
    // Clears the handles so that zel_platform_close can follow a failed open. p must not hold an
    // open window, whose handles would be lost here.
    memset(p, 0, sizeof *p);
    boot_timing_mark("zel:platform_open:begin");
    SDL_SetMainReady();
    // The hints are set before SDL_Init so that they are in place when the controller support
    // starts. The last one makes face buttons report by position instead of by printed label.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
    // SDL reads these attributes when the window and the context are created, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    const ZelSizeEnv env = {getenv("PYX_FORCE_USABLE_BOUNDS"), getenv("PYX_FORCE_SCALE")};
    int sw = width, sh = height;
    // No window exists yet to ask for its display, so the first display's bounds stand in; the
    // placement below uses the display the window really landed on.
    zel_window_size_choose(width, height, display_bounds(0), &env, &sw, &sh);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const bool hidden = getenv("PYX_SCRIPT") && getenv("PYX_TEST_HIDDEN");
    if (hidden)
        flags |= SDL_WINDOW_HIDDEN;
    p->window =
        SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, sw, sh, flags);
    if (!p->window) {
        fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        if (quit_sdl_on_close)
            SDL_Quit();
        return 0;
    }
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        if (quit_sdl_on_close)
            SDL_Quit();
        return 0;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    // Applies to the current context, hence after SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(1);
    if (!hidden)
        SDL_RaiseWindow(p->window);
    // Sets the pixel_ratio that the placement below needs.
    zel_platform_update_scale(p);

    if (width > 0 && height > 0) {
        ZelBounds usable = zel_forced_bounds(env.force_usable_bounds);
        if (!usable.valid)
            usable = display_bounds(SDL_GetWindowDisplayIndex(p->window));
        ZelBorders borders = {};
        if (usable.valid)
            SDL_GetWindowBordersSize(p->window, &borders.top, &borders.left, &borders.bottom, &borders.right);
        // Starts again from the requested size, not from sw and sh, since the pixel ratio is known
        // only now.
        const ZelPlacement place = zel_window_place(width, height, p->pixel_ratio, usable, borders);
        if (place.resized) {
            SDL_SetWindowSize(p->window, place.w, place.h);
            if (place.placed)
                SDL_SetWindowPosition(p->window, place.x, place.y);
            else
                SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            if (place.maximize)
                SDL_MaximizeWindow(p->window);
            // The new size, or a move to another display, can change the drawable, so the first
            // measurement no longer holds.
            zel_platform_update_scale(p);
        }
    }
    boot_timing_mark("zel:platform_open:window+gl_ready");
    return 1;
}

void zel_platform_set_icon(ZelPlatform *p, const char *path)
{
    if (!p || !p->window || !path || !*path)
        return;
    int w = 0, h = 0;
    uint8_t *pixels = zel_image_load_rgba(path, &w, &h);
    if (!pixels)
        return;
    // The surface borrows the pixels instead of copying them, so they are freed only after it. One
    // row takes w * 4 bytes, four per pixel.
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
        SDL_SetWindowIcon(p->window, s);
        SDL_FreeSurface(s);
    }
    zel_image_free(pixels);
}

void zel_platform_swap(ZelPlatform *p)
{
    if (p && p->window)
        SDL_GL_SwapWindow(p->window);
}

void zel_platform_close(ZelPlatform *p)
{
    if (!p)
        return;
    // The context goes before its window, and both handles are cleared so that a second close does
    // not delete them again.
    if (p->gl_context)
        SDL_GL_DeleteContext(p->gl_context);
    p->gl_context = nullptr;
    if (p->window)
        SDL_DestroyWindow(p->window);
    p->window = nullptr;
    // Puts the GL attributes back to SDL's defaults, so a window created later in this process
    // does not inherit the launcher's.
    SDL_GL_ResetAttributes();
    // SDL_Quit ends every SDL subsystem in the process, not just this window, which is why the
    // flag can hold it back.
    if (quit_sdl_on_close)
        SDL_Quit();
}
