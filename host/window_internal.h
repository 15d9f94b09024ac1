// What the window's main loop shares with its QA commands: the hold
// counters the commands set and the loop counts down, the notice texts, and
// the window's handles and services. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "bindings.h"

// keysym.unused of the key events the QA key command pushes: the window
// tells them from the keyboard's own.
enum { CYC_QA_KEY_EVENT_MARK = 0x51414B59 };

struct CycSettings;

enum {
    CYC_QA_GAME_HOLDS = 4, // player 1 L, R, player 2 L, R
    CYC_QA_NES_HOLDS = 16, // player 1 then 2, each a b select start up down left right
    CYC_QA_FRAMES_MAX = 36000,
};

// Counted in passes; a running hold is non-zero.
struct CycQaHolds {
    uint32_t key[CYC_KEY_COUNT];
    uint32_t pad[CYC_PAD_BUTTONS];
    uint32_t action[CYC_BINDING_ACTIONS];
    uint32_t game[CYC_QA_GAME_HOLDS];
    uint32_t nes[CYC_QA_NES_HOLDS];
    uint8_t aim_owned; // the zapper command placed the aim: the mouse leaves it alone
};
extern CycQaHolds cyc_qa_holds;

// What the overlay's notice shows, copied for the state command.
struct CycToast {
    uint8_t visible;
    char title[64];
    char body[256];
};
extern CycToast cyc_window_toast;

// The quick save and load banner.
struct CycQuickBanner {
    char title[17];
    char body[128];
    uint32_t end_ms; // SDL milliseconds
};
extern CycQuickBanner cyc_quick_banner;

// Window services for the commands.
SDL_Window *cyc_window_sdl(void);
SDL_Renderer *cyc_window_renderer(void);
CycSettings *cyc_window_settings(void);
// The module's picture when it gives one, else the presented picture; the
// native origin is where the 256 columns of the NES picture begin in it.
const uint32_t *cyc_window_current_picture(int *w, int *h, int *native_origin);
int cyc_window_controller_count(void);
SDL_GameController *cyc_window_controller(int index);
const char *cyc_window_controller_guid(int index);
SDL_Joystick *cyc_window_virtual_pad(void);
bool cyc_window_virtual_pad_attach(void);
void cyc_window_controllers_open(void);
void cyc_window_set_frame(int64_t frame);
bool cyc_window_vsync_active(void);
// The runtime overlay was created.
bool cyc_window_overlay_present(void);
const char *cyc_window_rom_path(void);
void cyc_window_clear_audio(void);
// The renderer's whole output as ARGB rows in a malloc'd buffer.
bool cyc_window_read_output(uint32_t **pixels, int *w, int *h);

// The window's QA commands, in the order the help list shows them.
void cyc_qa_register_commands(void);
// One pass: every running hold counts down; keys and virtual buttons whose
// hold ends are released.
void cyc_qa_holds_countdown(void);
// After the picture is drawn: the pending "ui" screenshot is written and
// answered.
void cyc_qa_draw_done(void);
// At shutdown: a pending "ui" screenshot is answered "window closed".
void cyc_qa_shutdown(void);
// The toast: the disk notice while the drive asks for it (disk programs),
// else the quick-state banner while it lasts.
void cyc_window_notice_update(uint32_t now_ms, bool disk_program);

// Quick states: "saves" beside the default config.ini.
void cyc_window_quick_state_path(char buffer[1200]);
bool cyc_window_quick_save(void);
bool cyc_window_quick_load(void);

// Peer paths of the QA commands: relative to base (made with mode 0700),
// no empty, "." or ".." component, no symbolic link on the way or at the
// end; folders on the way are made. The full path on success, else the
// reason.
bool cyc_qa_path_in(const char *base, const char *relative, char *out, size_t out_size, char *error, size_t error_size);
// The same under "qa" beside the default config.ini.
bool cyc_qa_path(const char *relative, char *out, size_t out_size, char *error, size_t error_size);

// The state command's reply, built from its parts.
struct CycQaStateView {
    int64_t frame;
    bool menu_open;
    bool fds;
    int32_t side;
    uint32_t sides;
    bool motor, writing;
    bool toast_visible;
    const char *toast_title, *toast_body;
    const char *hle, *disk_save, *disk_binding;
    int picture_w, picture_h;
    bool native, vsync_requested, vsync_active;
    int32_t synthesis; // 1 band-limited
    int pad_count;
    const char *pad_guid[CYC_MAX_CONTROLLERS];
    uint32_t pad_buttons[CYC_MAX_CONTROLLERS];
    const char *states_members; // the states panel's JSON members
};
std::string cyc_qa_state_payload(const CycQaStateView *view);

// The size the window system gave the window (X11 only); false when it
// cannot be asked.
bool cyc_window_system_size(SDL_Window *window, int *w, int *h);
