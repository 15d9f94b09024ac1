// The window system's own record of a window's size: SDL keeps the size it
// asked for, which a window system without a window manager never gives
// (a fullscreen request then changes nothing on the screen).
#include <SDL.h>
#include <SDL_syswm.h>

#if CYC_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "window_internal.h"

bool cyc_window_system_size(SDL_Window *window, int *w, int *h)
{
#if CYC_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes a;
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) {
            *w = a.width;
            *h = a.height;
            return true;
        }
    }
#else
    (void)window;
    (void)w;
    (void)h;
#endif
    return false;
}
