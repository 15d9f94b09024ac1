// The overlay's lifecycle: its own Dear ImGui context with the SDL2 and
// SDL_Renderer2 back ends on the window's renderer, events and navigation
// passed on, and one overlay frame after the game picture while any part of
// it is shown.
#include "overlay.h"

#include <imgui_impl_sdl2.h>
#include <imgui_impl_sdlrenderer2.h>

#include <cstdio>

#include "game_module.h"
#include "imgui_compat.h"
#include "states.h"

// Runs the overlay's private ImGui context from creation to teardown and draws one frame of it
// over the game picture. Creation builds the menu, then the context and its two back ends, then
// the states panels, and sets O.ready last; the event and frame functions test that flag before
// they touch the context. The open, toggle and navigation functions work from the menu, panel and
// module state and do not look at O.ready.
uint64_t cyc_overlay_frames;
uint8_t cyc_overlay_fail_renderer_backend;

namespace
{

struct Overlay {
    uint8_t ready;
    ImGuiContext *context;
    SDL_Renderer *renderer;
    const CycGameModule *module;
};
Overlay O;

bool module_overlay_open(void)
{
    return O.module && O.module->overlay_active && O.module->overlay_active(O.module->user);
}

} // namespace

bool cyc_overlay_create(SDL_Window *window, SDL_Renderer *renderer, const CycOverlayHost *host)
{
    O.module = host ? host->descriptor : nullptr;
    if (!cyc_menu_build(host)) {
        fputs("cyc ui: the runtime menu could not be created\n", stderr);
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGuiContext *previous = ImGui::GetCurrentContext();
    O.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(O.context);
    ImGuiIO &io = ImGui::GetIO();
    // With a null name ImGui neither reads nor writes a settings file of its own.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForSDLRenderer(window, renderer)) {
        fputs("cyc ui: ImGui SDL2 platform initialization failed\n", stderr);
        ImGui::DestroyContext(O.context);
        O.context = nullptr;
        ImGui::SetCurrentContext(previous);
        return false;
    }
    // The test flag is checked first, so the real init does not run then and only the SDL2 back
    // end has to be shut down.
    if (cyc_overlay_fail_renderer_backend || !ImGui_ImplSDLRenderer2_Init(renderer)) {
        fputs("cyc ui: ImGui SDL_Renderer2 initialization failed\n", stderr);
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(O.context);
        O.context = nullptr;
        ImGui::SetCurrentContext(previous);
        return false;
    }
    O.renderer = renderer;
    cyc_states_init(renderer, host);
    O.ready = 1;
    return true;
}

void cyc_overlay_shutdown(void)
{
    if (O.ready) {
        cyc_states_shutdown();
        // The back ends keep their data in the current context, so it must be current before they
        // shut down and destroyed only after them.
        ImGui::SetCurrentContext(O.context);
        ImGui_ImplSDLRenderer2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(O.context);
    }
    // Done even when O.ready is 0: a creation that failed at a back end has already built the menu
    // and set O.module.
    O = Overlay{};
    cyc_menu_destroy();
}

void cyc_overlay_process_event(const SDL_Event *event)
{
    if (!O.ready || !event)
        return;
    ImGui::SetCurrentContext(O.context);
    ImGui_ImplSDL2_ProcessEvent(event);
    cyc_states_handle_event(event);
}

CycRenderView cyc_render_view_get(SDL_Renderer *renderer)
{
    CycRenderView v = {};
    SDL_RenderGetScale(renderer, &v.sx, &v.sy);
    // SDL divides the viewport by the scale when asked for it. At scale 3 a left edge of 100 would
    // read as 33 and go back as 99; at scale 1 it reads as 100.
    SDL_RenderSetScale(renderer, 1.0f, 1.0f);
    SDL_RenderGetViewport(renderer, &v.viewport);
    SDL_RenderSetScale(renderer, v.sx, v.sy);
    return v;
}

void cyc_render_view_set(SDL_Renderer *renderer, const CycRenderView &view)
{
    // SDL multiplies the viewport by the scale in force, so it goes in at scale 1 and the real
    // scale follows.
    SDL_RenderSetScale(renderer, 1.0f, 1.0f);
    SDL_RenderSetViewport(renderer, &view.viewport);
    SDL_RenderSetScale(renderer, view.sx, view.sy);
}

void cyc_overlay_frame(void)
{
    RuntimeMenu *menu = cyc_menu_object();
    if (!O.ready || !menu)
        return;
    // Asked once, so the navigation flags and the module's draw call agree within the frame.
    const bool own = module_overlay_open();
    if (!runtime_menu_is_open(menu) && !runtime_menu_has_notice(menu) && !cyc_states_panel_open() && !own)
        return;
    cyc_menu_refresh();
    // The overlay is drawn in output pixels whatever scaling the game uses.
    int logical_w = 0, logical_h = 0;
    SDL_RenderGetLogicalSize(O.renderer, &logical_w, &logical_h);
    // Taken before the logical size is cleared, because that call also resets the scale and
    // viewport.
    const CycRenderView view = cyc_render_view_get(O.renderer);
    SDL_RenderSetLogicalSize(O.renderer, 0, 0);
    SDL_RenderSetViewport(O.renderer, nullptr);

    ImGui::SetCurrentContext(O.context);
    ImGuiIO &io = ImGui::GetIO();
    // The runtime menu gets its presses from cyc_overlay_nav, which drops them while the module's
    // overlay is open.
    if (own)
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    else
        io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    ImGui_ImplSDLRenderer2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    draw_runtime_menu(menu);
    cyc_states_draw();
    if (own && O.module->overlay_draw)
        O.module->overlay_draw(O.module->user);
    ImGui::Render();
    ImGui_ImplSDLRenderer2_RenderDrawData(ImGui::GetDrawData());
    cyc_overlay_frames++;

    // The logical size goes first: setting it makes SDL work out scale and viewport anew, and the
    // saved view then replaces both with the exact values.
    SDL_RenderSetLogicalSize(O.renderer, logical_w, logical_h);
    cyc_render_view_set(O.renderer, view);
    SDL_SetRenderDrawBlendMode(O.renderer, SDL_BLENDMODE_NONE);
}

bool cyc_overlay_is_open(void)
{
    RuntimeMenu *menu = cyc_menu_object();
    if (menu && runtime_menu_is_open(menu))
        return true;
    if (cyc_states_panel_open())
        return true;
    return module_overlay_open();
}

void cyc_overlay_toggle(void)
{
    RuntimeMenu *menu = cyc_menu_object();
    if (!menu)
        return;
    if (cyc_states_panel_open())
        cyc_states_close();
    else if (runtime_menu_is_open(menu))
        runtime_menu_close(menu);
    else
        runtime_menu_open(menu);
}

bool cyc_overlay_open_panel(int which)
{
    RuntimeMenu *menu = cyc_menu_object();
    if (!menu || !cyc_states_toggle_panel(which))
        return false;
    // Reached only when a panel opened; a refused request leaves the menu as it was.
    runtime_menu_close(menu);
    return true;
}

void cyc_overlay_nav(int code, int repeat)
{
    RuntimeMenu *menu = cyc_menu_object();
    if (!menu || module_overlay_open() || cyc_states_panel_open())
        return;
    runtime_menu_input(menu, code, 1, repeat);
}

void cyc_overlay_set_notice(const char *title, const char *body)
{
    if (RuntimeMenu *menu = cyc_menu_object())
        runtime_menu_set_notice(menu, title, body);
}
