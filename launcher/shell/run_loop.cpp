// backend_run: the launcher's loop, one Dear ImGui frame per turn on the
// UI thread. Each turn waits at most 16 ms for input, so an idle launcher
// redraws about 60 times a second and presents with vsync. The loop leaves
// when the model asks for an action or the window is to close, but never
// while a background job is busy or a mod commit runs; every way out runs
// the same tear-down and joins the commit thread.
#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "imgui_compat.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "imgui_internal.h"
#include "emoji_text.h"
#include "launcher_shell.h"
#include "launcher_ui.h"
#include "mods_rows.h"
#include "netplay_moderation.h"
#include "shell_seams.h"

static const LauncherTheme *current_theme;
static LauncherModCommitJob *current_job;
static uint8_t gamepad_seen;

// The close event some platform layers send in place of SDL_QUIT.
enum { CLOSE_EVENT_TYPE = 0x7FFFFFF0 };

const LauncherTheme *launcher_theme_current(void)
{
    return current_theme;
}

LauncherModCommitJob *launcher_mod_commit_job(void)
{
    return current_job;
}

void launcher_mod_commit_job_publish(LauncherModCommitJob *job)
{
    current_job = job;
}

static ZelTexture textures[ZEL_TEX_COUNT];

ZelTexture launcher_texture(int which)
{
    return which >= 0 && which < ZEL_TEX_COUNT ? textures[which] : ZelTexture{};
}

void launcher_theme_set_current(const LauncherTheme *theme)
{
    current_theme = theme;
}

static ZelTexture load_image(const char *name)
{
    char rel[512], path[1024];
    snprintf(rel, sizeof rel, "assets/img/%s", name);
    zel_asset_path(rel, path, sizeof path);
    return zel_texture_load(path);
}

// A TGA whose header says 32 bits per pixel keeps its alpha; any other
// picture (or a missing header) has its first pixel's colour keyed out.
static ZelTexture load_pad_picture(const char *name)
{
    char rel[512], path[1024];
    snprintf(rel, sizeof rel, "assets/img/%s", name);
    zel_asset_path(rel, path, sizeof path);
    size_t size = 0;
    uint8_t *bytes = zel_picture_bytes(path, &size);
    if (!bytes)
        return ZelTexture{};
    const bool depth32 = size >= 18 && bytes[16] == 32;
    free(bytes);
    return depth32 ? zel_texture_load(path) : zel_texture_load_colorkey(path, 24);
}

static void load_textures(const LauncherModel *model)
{
    memset(textures, 0, sizeof textures);
    const LauncherConsoleProfile *profile = model ? model->profile : nullptr;
    textures[ZEL_TEX_BOXART] = load_image("boxart.tga");
    textures[ZEL_TEX_PAD] = load_pad_picture(profile && profile->pad_image ? profile->pad_image : "pad.tga");
    if (profile && profile->analog_pad_image)
        textures[ZEL_TEX_PAD_ANALOG] = load_image(profile->analog_pad_image);
    if (profile && profile->digital_pad_image)
        textures[ZEL_TEX_PAD_DIGITAL] = load_image(profile->digital_pad_image);
    textures[ZEL_TEX_BRAND] = load_image("brand_game.tga");
    if (textures[ZEL_TEX_BRAND].name == 0) {
        const char *brand = profile ? profile->brand_image : "brand_mark.tga";
        if (profile && !brand)
            brand = "brand_mark.tga";
        if (brand && *brand)
            textures[ZEL_TEX_BRAND] = load_image(brand);
    }
    if (profile && profile->wordmark_image && *profile->wordmark_image)
        textures[ZEL_TEX_WORDMARK] = load_image(profile->wordmark_image);
    if (launcher_pak_port_count(model) > 0) {
        static const char *const carts[] = {"cart_empty.tga",  "cart_red.tga",   "cart_blue.tga",
                                            "cart_yellow.tga", "cart_green.tga", "tpak_empty.tga"};
        for (int i = 0; i < 6; i++)
            textures[ZEL_TEX_CART_EMPTY + i] = load_image(carts[i]);
    }
    static const char *const tail[] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga", "verdict_none.tga",
                                       "memcard.tga"};
    for (int i = 0; i < 5; i++)
        textures[ZEL_TEX_VERDICT_OK + i] = load_image(tail[i]);
    char flags[1024];
    zel_asset_path("assets/img/flags.png", flags, sizeof flags);
    if (!flag_atlas_load(flags))
        fputs("[zel] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n", stderr);
}

static void free_textures(void)
{
    for (ZelTexture &t : textures)
        zel_texture_free(&t);
}

static bool commit_running(const LauncherModCommitJob *job)
{
    return job->running;
}

static void route_event(ZelPlatform *platform, LauncherModel *model, LauncherModCommitJob *job, SDL_Event *e)
{
    const float r = platform->pixel_ratio;
    if (r != 1.0f && r > 0.0f) {
        if (e->type == SDL_MOUSEMOTION) {
            e->motion.x = (Sint32)(e->motion.x / r);
            e->motion.y = (Sint32)(e->motion.y / r);
            e->motion.xrel = (Sint32)(e->motion.xrel / r);
            e->motion.yrel = (Sint32)(e->motion.yrel / r);
        } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
            e->button.x = (Sint32)(e->button.x / r);
            e->button.y = (Sint32)(e->button.y / r);
        }
    }
    const bool running = commit_running(job);
    if (e->type == SDL_QUIT || e->type == CLOSE_EVENT_TYPE) {
        if (running) {
            mod_commit_request_close(job);
            ImGui_ImplSDL2_ProcessEvent(e);
            return;
        }
        platform->close_requested = 1;
    }
    if (running) {
        ImGui_ImplSDL2_ProcessEvent(e);
        return;
    }
    if (launcher_mod_capture_event(e))
        return;
    if (binds_capture_event(model, e))
        return;
    if (e->type == SDL_JOYBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONDOWN)
        gamepad_seen = 1;
    ImGui_ImplSDL2_ProcessEvent(e);
}

static bool driver_tracks_global_mouse(void)
{
    const char *d = SDL_GetCurrentVideoDriver();
    if (!d)
        return false;
    static const char *const drivers[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    for (const char *x : drivers)
        if (strncmp(d, x, strlen(x)) == 0)
            return true;
    return false;
}

// The pointer for the GUI, after the SDL back-end's new frame. Over the
// window it is SDL's window-relative state, which follows the motion and
// button events just routed. The desktop-wide position the back-end takes
// while the window has the keyboard focus comes from a cache that X11
// refreshes only with its raw input events, which can arrive a turn after
// the pointer event: taken over the window, a click that came with its
// motion (the first click in a window opened under the pointer) would land
// where the pointer was before. Off the window the desktop-wide position
// stays, in logical units.
static void pointer_position(const ZelPlatform *platform, ImGuiIO &io)
{
    const float r = platform->pixel_ratio > 0.0f ? platform->pixel_ratio : 1.0f;
    if (SDL_GetMouseFocus() == platform->window) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        io.AddMousePosEvent((float)(Sint32)((float)x / r), (float)(Sint32)((float)y / r));
    } else if (r != 1.0f && driver_tracks_global_mouse() && SDL_GetKeyboardFocus() == platform->window) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(platform->window, &wx, &wy);
        io.AddMousePosEvent((float)(gx - wx) / r, (float)(gy - wy) / r);
    }
}

// Keyboard navigation's first focus in a window (the launcher's first
// frame, a popup that opens) lands on an item during NewFrame, and the GUI
// takes a click on the item just landed on as a keyboard activation: held
// until a key, with hovering off until the pointer moves. A frame with a
// mouse click is the mouse's.
static void click_is_the_mouse(void)
{
    ImGuiContext &g = *GImGui;
    for (bool clicked : g.IO.MouseClicked)
        if (clicked)
            g.NavJustMovedToId = 0;
}

int backend_run(ZelPlatform *platform, LauncherModel *model, const LauncherTheme &theme)
{
    boot_timing_mark("zel:backend_run:begin");
    LauncherModCommitJob job;
    current_job = &job;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    launcher_mod_capture_reset();
    ImGuiIO &io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    const char *nav = getenv("PYX_NAV_ALWAYS");
    imgui_compat_nav_cursor_visible_always() = nav && nav[0] == '1';

    current_theme = &theme;
    ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    boot_timing_mark("zel:imgui_gl_ready");

    load_textures(model);
    boot_timing_mark("zel:textures_loaded");

    static const char *const font_files[4] = {
        "assets/fonts/LatoLatin-Regular.ttf", "assets/fonts/NotoSansJP-Subset.ttf",
        "assets/fonts/NotoSansSymbols2-Regular.ttf", "assets/fonts/OpenMoji-black-glyf.ttf"};
    char fonts[4][1024];
    for (int i = 0; i < 4; i++)
        zel_asset_path(font_files[i], fonts[i], sizeof fonts[i]);

    dbg_script_init();
    char base[1024];
    zel_asset_path("", base, sizeof base);
    moderation_load_beside(model->settings_path, base);

    const char *smoke = getenv("PYX_SMOKE_FRAMES");
    const int frame_limit = smoke ? SDL_atoi(smoke) : 0;
    int frames = 0;
    float font_scale = 0.0f;
    bool first = true;
    ZelGamepadInfo pads[ZEL_GAMEPADS_MAX];
    int pad_count = 0;

    for (;;) {
        // 1. Leave or finish.
        if ((model->action != 0 || platform->close_requested) && !commit_running(&job) && !model->job_busy)
            break;
        const ModCommitCollect collected = mod_commit_collect(&job, model);
        if (collected == MOD_COMMIT_CLOSE)
            platform->close_requested = 1;
        if (collected != MOD_COMMIT_NOTHING && (platform->close_requested || model->action != 0))
            break;

        // 2. Frame limit.
        if (frame_limit > 0 && ++frames > frame_limit) {
            if (commit_running(&job)) {
                mod_commit_request_close(&job);
            } else {
                platform->close_requested = 1;
                if (!model->job_busy)
                    break;
            }
        }

        // 3. Input. The GUI hit-tests a click against the windows of the
        // frame before, so input waits in the queue until one frame is up:
        // a click made while the window was still blank presses what it
        // was made on once that is drawn.
        SDL_Event e;
        if (!first && SDL_WaitEventTimeout(&e, 16)) {
            route_event(platform, model, &job, &e);
            while (SDL_PollEvent(&e))
                route_event(platform, model, &job, &e);
        }
        const bool running = commit_running(&job);

        // 4. Unsaved memory cards hold the close for the card manager.
        if (!running && platform->close_requested && card_manager_has_unsaved()) {
            platform->close_requested = 0;
            card_manager_request_close();
        }

        // 5. Scale and fonts.
        zel_platform_update_scale(platform);
        if (first || platform->ui_scale != font_scale || zel_emoji_rebuild_wanted()) {
            zel_fonts_build(theme, fonts[0], fonts[1], fonts[2], fonts[3], platform->ui_scale);
            if (first)
                boot_timing_mark("zel:fonts_built");
            font_scale = platform->ui_scale;
        }

        // 6. Gamepads.
        if (!running) {
            pad_count = zel_gamepads_enumerate(pads, ZEL_GAMEPADS_MAX, model->gyro_row);
            binds_psx_sync_pads(model, pads, pad_count);
            binds_snes_sync_pads(model, pads, pad_count);
            launcher_pad_capture_poll(model, pads, pad_count);
        }

        // 7. New frame; gamepad navigation only while nothing else owns the pads.
        ImGui_ImplOpenGL3_NewFrame();
        const bool capture =
            model->capture_armed && (model->capture_pad || model->capture_named_key || model->capture_hotkey);
        if (!running && !capture && !controller_page_owns_pads() && gamepad_seen)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();

        // 8. Logical display size over a scaled drawable.
        if (platform->pixel_ratio != 1.0f && platform->logical_width > 0 && platform->logical_height > 0) {
            const bool minimized = SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED;
            io.DisplaySize =
                minimized ? ImVec2(0, 0) : ImVec2((float)platform->logical_width, (float)platform->logical_height);
            io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
        }
        pointer_position(platform, io);

        // 9. Draw.
        ImGui::NewFrame();
        click_is_the_mouse();
        if (running)
            draw_mod_commit_modal(model, &job, theme);
        else if (model->job_busy)
            draw_setup_wizard_modal(model, theme);
        else
            draw_launcher_frame(model, theme, platform->logical_width);
        if (!running)
            card_manager_draw(model, theme);

        // 10. Render.
        ImGui::Render();

        // 11. Mod prepare poll and a pending commit start.
        if (!running && model->action == 0 && !platform->close_requested) {
            if (model->content_chosen && !model->job_busy && model->page != LAUNCHER_PAGE_LOBBY_LIST &&
                (model->page < LAUNCHER_PAGE_LOBBY_ROOM || model->page > LAUNCHER_PAGE_SIGN_IN) &&
                !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
                launcher_mod_prepare_poll(model, &job);
        }
        mod_commit_start_pending(&job, platform->close_requested);

        // 12. Clear and draw.
        glViewport(0, 0, platform->drawable_width, platform->drawable_height);
        const float *c0 = theme.colors[0];
        glClearColor(c0[0], c0[1], c0[2], c0[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        // 13. Automation script.
        if (running) {
            if (dbg_script_frame_premodel(platform))
                mod_commit_request_close(&job);
        } else if (model->job_busy) {
            if (dbg_script_frame_premodel(platform))
                platform->close_requested = 1;
        } else {
            dbg_script_frame(platform, model);
        }

        // 14-16. Jobs, present, card service.
        launcher_job_launch_pending(model);
        zel_platform_swap(platform);
        if (!commit_running(&job)) {
            card_service_run_pending(model);
            if (card_manager_quit_requested())
                platform->close_requested = 1;
        }
        if (first)
            boot_timing_mark("zel:first_swap");
        first = false;
    }

    boot_timing_mark("zel:action_requested");
    card_manager_reset();
    zel_gamepads_close_all();
    boot_timing_mark("zel:input_closed");
    cover_gallery_free();
    free_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    boot_timing_mark("zel:backend_closed");

    int result;
    if (platform->close_requested && model->action == 0 && model->in_game) {
        launcher_mods_commit(model);
        model->action = LAUNCHER_ACTION_PLAY;
    }
    if (platform->close_requested && model->action == 0 && !model->job_busy) {
        model->action = LAUNCHER_ACTION_CLOSE;
        result = LAUNCHER_ACTION_CLOSE;
    } else if (model->job_busy) {
        model->action = LAUNCHER_ACTION_NONE;
        result = LAUNCHER_ACTION_NONE;
    } else {
        if (model->action == LAUNCHER_ACTION_PLAY || model->action == LAUNCHER_ACTION_RESTART)
            binds_psx_save_pads(model, pads, pad_count);
        result = model->action;
    }

    // Every way out: unpublish the job, ask a worker to stop and wait for it.
    current_job = nullptr;
    current_theme = nullptr;
    mod_commit_job_destroy(&job);
    return result;
}
