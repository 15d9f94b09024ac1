// PYX_SCRIPT: up to 64 ';'-separated commands the run loop executes one per
// frame, so a test can drive the launcher without a person; and
// PYX_BOOT_TIMING: one timestamped stderr line per start-up and shut-down
// milestone. Both are process-wide and live on the UI thread.
#include <SDL.h>
#include <time.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_io.h"
#include "launcher_shell.h"
#include "shell_seams.h"

static struct {
    uint8_t active;
    int wait;
    int next;
    int count;
    char *commands[DBG_SCRIPT_MAX_COMMANDS];
    char text[DBG_SCRIPT_TEXT_MAX];
} script;

// The instance id the script's gamepad events carry.
enum { SCRIPT_PAD_INSTANCE = 42 };

void dbg_script_load(const char *value)
{
    script.active = 0;
    script.wait = 0;
    script.next = 0;
    script.count = 0;
    if (!value || !*value)
        return;
    snprintf(script.text, sizeof script.text, "%s", value);
    char *p = script.text;
    while (*p && script.count < DBG_SCRIPT_MAX_COMMANDS) {
        char *end = strchr(p, ';');
        if (end)
            *end = '\0';
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p)
            script.commands[script.count++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    script.active = script.count > 0;
    if (script.count > 0)
        fprintf(stderr, "[dbg] script: %d commands\n", script.count);
}

void dbg_script_init(void)
{
    dbg_script_load(getenv("PYX_SCRIPT"));
}

int dbg_script_active(void)
{
    return script.active;
}

int dbg_script_count(void)
{
    return script.count;
}

const char *dbg_script_command(int index)
{
    return index >= 0 && index < script.count ? script.commands[index] : nullptr;
}

void dbg_script_frame(ZelPlatform *platform, LauncherModel *model)
{
    if (!script.active || !model || model->action != 0)
        return;
    if (script.wait > 0) {
        script.wait--;
        return;
    }
    if (dbg_script_step(platform, model))
        model->action = LAUNCHER_ACTION_CLOSE;
}

int dbg_script_frame_premodel(ZelPlatform *platform)
{
    if (!script.active)
        return 0;
    if (script.wait > 0) {
        script.wait--;
        return 0;
    }
    return dbg_script_step(platform, nullptr);
}

static Uint32 window_id(ZelPlatform *platform)
{
    return platform && platform->window ? SDL_GetWindowID(platform->window) : 0;
}

void dbg_script_key(ZelPlatform *platform, int key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.windowID = window_id(platform);
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

static bool starts(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static int view_page(const char *name)
{
    static const struct {
        const char *name;
        int page;
    } views[] = {
        {"dashboard", LAUNCHER_PAGE_DASHBOARD},
        {"settings", LAUNCHER_PAGE_SETTINGS},
        {"controller", LAUNCHER_PAGE_CONTROLLER},
        {"netplay", LAUNCHER_PAGE_LOBBY_LIST},
        {"mods", LAUNCHER_PAGE_MODS},
        {"assist_tools", LAUNCHER_PAGE_ASSIST},
        {"credits", LAUNCHER_PAGE_CREDITS},
        {"lobby", LAUNCHER_PAGE_LOBBY_ROOM},
        {"netplay_mode", LAUNCHER_PAGE_NETPLAY_CHOOSER},
    };
    for (const auto &v : views)
        if (strcmp(name, v.name) == 0)
            return v.page;
    return -1;
}

static void push_pad_button(int button)
{
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = SCRIPT_PAD_INSTANCE;
    e.cbutton.button = (Uint8)button;
    e.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

static void click(ZelPlatform *platform, float x, float y)
{
    if (platform && platform->window)
        SDL_WarpMouseInWindow(platform->window, (int)x, (int)y);
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id(platform);
    e.motion.x = (Sint32)x;
    e.motion.y = (Sint32)y;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window_id(platform);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = (Sint32)x;
    e.button.y = (Sint32)y;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

int dbg_script_step(ZelPlatform *platform, LauncherModel *model)
{
    if (script.next >= script.count)
        return 1;
    const char *cmd = script.commands[script.next];
    if (!model && !(starts(cmd, "size:") || starts(cmd, "click:") || starts(cmd, "key:") || starts(cmd, "text:") ||
                    starts(cmd, "wait:") || starts(cmd, "shot:") || strcmp(cmd, "quit") == 0))
        return 0;
    script.next++;
    int a = 0, b = 0;
    if (starts(cmd, "view:")) {
        const int page = view_page(cmd + 5);
        if (page == LAUNCHER_PAGE_LOBBY_LIST)
            model->netplay_selection = -1;
        if (page >= 0)
            launcher_page_set(model, page);
    } else if (starts(cmd, "mod-select:")) {
        launcher_mod_feature_select(model, (int)strtol(cmd + 11, nullptr, 10));
    } else if (starts(cmd, "resource-import:")) {
        const char *id = cmd + 16;
        const char *colon = strchr(id, ':');
        if (colon && colon - id <= 95) {
            char key[96];
            snprintf(key, sizeof key, "%.*s", (int)(colon - id), id);
            launcher_mod_feature_import(model, key, colon + 1);
        }
    } else if (strcmp(cmd, "wait-ready") == 0) {
        if (model->job_busy)
            script.next--;
    } else if (starts(cmd, "player:")) {
        long n = strtol(cmd + 7, nullptr, 10);
        model->player = (int32_t)(n < 0 ? 0 : n > 7 ? 7 : n);
    } else if (starts(cmd, "capbtn:")) {
        launcher_capture_key_begin(model, (int)strtol(cmd + 7, nullptr, 10));
    } else if (starts(cmd, "cappad:")) {
        launcher_capture_pad_begin(model, (int)strtol(cmd + 7, nullptr, 10));
    } else if (starts(cmd, "caphk:")) {
        launcher_capture_hotkey_begin(model, (int)strtol(cmd + 6, nullptr, 10));
    } else if (starts(cmd, "capassist:")) {
        if (sscanf(cmd + 10, "%d,%d", &a, &b) == 2)
            launcher_capture_assist_begin(model, a, b != 0);
    } else if (starts(cmd, "padbutton:")) {
        char *end = nullptr;
        const long n = strtol(cmd + 10, &end, 10);
        if (end != cmd + 10 && n >= 0 && n <= 31)
            push_pad_button((int)n);
    } else if (starts(cmd, "padaxis:")) {
        if (sscanf(cmd + 8, "%d,%d", &a, &b) == 2 && b >= -32768 && b <= 32767 && a >= 0 && a <= 5) {
            SDL_Event e = {};
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.which = SCRIPT_PAD_INSTANCE;
            e.caxis.axis = (Uint8)a;
            e.caxis.value = (Sint16)b;
            SDL_PushEvent(&e);
        }
    } else if (starts(cmd, "size:")) {
        if (sscanf(cmd + 5, "%dx%d", &a, &b) == 2 && a > 0 && b > 0 && platform && platform->window) {
            SDL_SetWindowSize(platform->window, a, b);
            zel_platform_update_scale(platform);
        }
    } else if (starts(cmd, "click:")) {
        float x = 0, y = 0;
        if (sscanf(cmd + 6, "%f,%f", &x, &y) == 2)
            click(platform, x, y);
    } else if (starts(cmd, "key:")) {
        const char *name = cmd + 4;
        const int key = strcmp(name, "escape") == 0 ? 27 : (int)SDL_GetKeyFromName(name);
        if (key != 0)
            dbg_script_key(platform, key);
        else
            fprintf(stderr, "[dbg] unknown key: %s\n", name);
    } else if (starts(cmd, "text:")) {
        char kept[256];
        snprintf(kept, sizeof kept, "%s", cmd + 5);
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(platform);
        snprintf(e.text.text, sizeof e.text.text, "%.31s", kept);
        SDL_PushEvent(&e);
    } else if (starts(cmd, "wait:")) {
        script.wait = (int)strtol(cmd + 5, nullptr, 10);
    } else if (starts(cmd, "shot:")) {
        if (platform && platform->drawable_width > 0 && platform->drawable_height > 0)
            dbg_screenshot_png(cmd + 5, platform->drawable_width, platform->drawable_height);
    } else if (strcmp(cmd, "quit") == 0) {
        return 1;
    } else {
        fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
    return 0;
}

static void png_append(void *context, void *data, int size)
{
    auto *out = (std::vector<uint8_t> *)context;
    out->insert(out->end(), (const uint8_t *)data, (const uint8_t *)data + size);
}

// The encoded picture goes through the atomic writer, so a failed write
// keeps the previous file whole.
int dbg_screenshot_png(const char *path, int width, int height)
{
    const size_t row = (size_t)width * 4;
    uint8_t *rgba = width > 0 && height > 0 ? (uint8_t *)malloc(row * (size_t)height) : nullptr;
    uint8_t *rgb = rgba ? (uint8_t *)malloc((size_t)width * 3 * (size_t)height) : nullptr;
    bool ok = rgb != nullptr;
    if (ok) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // GL rows run bottom up; the PNG's top row comes first.
        for (int y = 0; y < height; y++) {
            const uint8_t *src = rgba + (size_t)(height - 1 - y) * row;
            uint8_t *dst = rgb + (size_t)y * width * 3;
            for (int x = 0; x < width; x++) {
                dst[x * 3 + 0] = src[x * 4 + 0];
                dst[x * 3 + 1] = src[x * 4 + 1];
                dst[x * 3 + 2] = src[x * 4 + 2];
            }
        }
        std::vector<uint8_t> png;
        ok = stbi_write_png_to_func(png_append, &png, width, height, 3, rgb, width * 3) != 0 && !png.empty() &&
             cyc_file_write_atomic(path, png.data(), png.size()) != 0;
    }
    free(rgb);
    free(rgba);
    if (ok)
        fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

int dbg_screenshot_checked(const char *path, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return dbg_screenshot_png(path, width, height);
}

// ---------------------------------------------------------------------------
// Boot-timing trace

static struct {
    int state; // 0 undecided, 1 on, 2 off
    double start_ms;
    double previous_ms;
} trace;

static bool now_ms(double *out)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    *out = (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
    return true;
}

void boot_timing_mark(const char *tag)
{
    if (trace.state == 0) {
        const char *v = getenv("PYX_BOOT_TIMING");
        trace.state = v && *v && *v != '0' ? 1 : 2;
        if (trace.state == 1) {
            if (now_ms(&trace.start_ms))
                trace.previous_ms = trace.start_ms;
            else
                trace.state = 2;
        }
    }
    if (trace.state != 1)
        return;
    double now;
    if (!now_ms(&now))
        return;
    fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now - trace.previous_ms, now - trace.start_ms,
            tag && *tag ? tag : "?");
    trace.previous_ms = now;
    fflush(stderr);
}
