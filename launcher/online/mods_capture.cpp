// The binding capture of mod option rows: the run loop hands it each input
// event while a capture is active, before its own handling.
#include <SDL.h>

#include <cstdio>

#include "mods_rows.h"
#include "mods_rows_internal.h"

static ModCapture capture;

ModCapture &mod_capture(void)
{
    return capture;
}

static bool sdl_focused(void)
{
    return SDL_GetKeyboardFocus() != nullptr;
}

static bool (*focus_source)(void) = sdl_focused;

void launcher_mod_capture_set_focus_source(bool (*focused)(void))
{
    focus_source = focused ? focused : sdl_focused;
}

bool mod_capture_window_focused(void)
{
    return focus_source();
}

void launcher_mod_capture_reset(void)
{
    capture = ModCapture{};
}

bool launcher_mod_capture_active(void)
{
    return capture.id != 0;
}

int launcher_mod_capture_event(const SDL_Event *e)
{
    if (!e || capture.id == 0)
        return 0;
    // The row that owns the capture is no longer drawn: nothing waits for
    // the input any more.
    if (ImGui::GetCurrentContext() && ImGui::GetFrameCount() - capture.frame > 1) {
        launcher_mod_capture_reset();
        return 0;
    }
    switch (e->type) {
    case SDL_KEYDOWN:
        if (e->key.repeat)
            return 0;
        if (e->key.keysym.sym == SDLK_ESCAPE) {
            launcher_mod_capture_reset();
            return 1;
        }
        if (e->key.keysym.scancode >= 1 && e->key.keysym.scancode <= 511)
            snprintf(capture.text, sizeof capture.text, "key:%d", (int)e->key.keysym.scancode);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
        if (e->button.button >= 1 && e->button.button <= 5)
            snprintf(capture.text, sizeof capture.text, "mouse:%d", (int)e->button.button);
        return 1;
    case SDL_MOUSEWHEEL: {
        if (e->wheel.y == 0)
            return 0;
        if (!capture.wheel)
            return 1;
        const int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        snprintf(capture.text, sizeof capture.text, "%s", y > 0 ? "wheel:up" : "wheel:down");
        return 1;
    }
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP: return 1;
    default: return 0;
    }
}
