// The window's QA commands and the quick save and load. Every handler runs
// on the main thread between two frames and answers exactly once; only the
// "ui" screenshot answers later, at the next draw, and only to the client
// that asked.
#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_cheat.h"
#include "cyc_disk.h"
#include "cyc_fds.h"
#include "cyc_machine.h"
#include "cyc_state.h"
#include "event_ring.h"
#include "file_io.h"
#include "game_module.h"
#include "hr_stats.h"
#include "image_writers.h"
#include "mod_runtime.h"
#include "overlay.h"
#include "qa_server.h"
#include "runner_host_deps.h"
#include "settings.h"
#include "states.h"
#include "view.h"
#include "window_internal.h"
#include "window_run.h"
#include "zapper.h"

// The mods library's counters and catalog, linked into every game program.
#include "cyc_mods.h"

// Serves the QA server's commands through the window, drive, cheat and settings functions, and
// holds the quick save and load with their banner. Key, pad and action commands store frame counts
// in cyc_qa_holds; cyc_qa_holds_countdown lowers them and releases keys and pad buttons that reach
// zero. A "ui" screenshot waits in pending_shot until cyc_qa_draw_done writes it or
// cyc_qa_shutdown refuses it. The argument readers named cyc_tcp_want_ send the error themselves
// when they return a negative value, so a handler then returns without a reply of its own.
CycQaHolds cyc_qa_holds;
CycToast cyc_window_toast;
// Written by quick_result and shown by cyc_window_notice_update until end_ms.
CycQuickBanner cyc_quick_banner;

namespace
{

// The pending "ui" screenshot: its client, request id and full path.
struct PendingShot {
    // Kept because the answer goes out after the handler has returned, when another client may be
    // the current one.
    uint64_t client;
    int id; // -1: none
    char path[1100];
};
PendingShot pending_shot = {0, -1, ""};

const char *flag(bool on)
{
    return on ? "true" : "false";
}

// "frames": 1..36000, default 3; false when the request was answered.
bool frames_arg(int id, const char *command, const char *line, uint32_t *out)
{
    // A null message makes an argument optional, and the preset value stands when it is not given.
    int64_t frames = 3;
    if (cyc_tcp_want_int(id, line, command, "frames", nullptr, &frames) < 0)
        return false;
    // Counts out of range are moved to the nearest limit and not refused: 0 becomes 1.
    if (frames < 1)
        frames = 1;
    if (frames > CYC_QA_FRAMES_MAX)
        frames = CYC_QA_FRAMES_MAX;
    *out = (uint32_t)frames;
    return true;
}

// Pad and action holds are counted down before the pass samples its input:
// a hold of 1 would end unseen, so these last at least two passes.
uint32_t sampled_hold(uint32_t frames)
{
    return frames < 2 ? 2 : frames;
}

void push_key(SDL_Scancode code, bool down)
{
    SDL_Event e;
    // Zeroed first so that fields not set below hold no stack contents. SDL_PushEvent copies the
    // event, so a local is enough.
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = cyc_window_sdl() ? SDL_GetWindowID(cyc_window_sdl()) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    // Marks the event as one made here, so that code reading the queue can tell it from a real key
    // press.
    e.key.keysym.unused = CYC_QA_KEY_EVENT_MARK;
    SDL_PushEvent(&e);
}

// A peer path inside the QA folder, or the error reply.
bool peer_path(int id, const char *line, const char *command, const char *missing, char *out, size_t out_size)
{
    char relative[1024];
    if (cyc_tcp_want_string(id, line, command, "path", missing, relative, sizeof relative) < 0)
        return false;
    char error[1300];
    // On failure the path check has filled error with the text to send; on success out holds the
    // full path.
    if (!cyc_qa_path(relative, out, out_size, error, sizeof error)) {
        cyc_tcp_reply_error(id, error);
        return false;
    }
    return true;
}

void reply_path(int id, const char *path, int w, int h)
{
    // Room for an 1100-byte path in which each character needs a backslash: about 2200 bytes with
    // the quotes, and the payload adds the key names and the size.
    char quoted[2300], payload[2400];
    cyc_tcp_json_escape(path, quoted, sizeof quoted);
    snprintf(payload, sizeof payload, "\"path\":%s,\"size\":[%d,%d]", quoted, w, h);
    cyc_tcp_reply_ok(id, payload);
}

// Brings the parts outside the state into line with it: the window's frame number, the game
// module, the rewind history and the queued audio. The command and the quick load both call it,
// and only after a load that succeeded.
void after_state_load(void)
{
    // The frame number the state brought back (the CPU record's frame total
    // is a run statistic a state does not restore).
    cyc_window_set_frame((int64_t)cyc_frame_number);
    cyc_game_module_state_loaded();
    cyc_rewind_clear();
    cyc_window_clear_audio();
}

// The Disk shortcut's upper-case label.
void disk_binding_label(char out[64])
{
    out[0] = 0;
    // Without settings the label stays the empty string set above.
    if (const CycSettings *s = cyc_window_settings()) {
        const CycBinding &b = s->bindings.shortcuts[CYC_ACTION_DISK];
        cyc_binding_label_upper(b.key, b.pad, out, 64);
    }
}

// Window positions far outside any window stay far outside it, in int range.
int64_t clamp_window(int64_t v)
{
    // The limit is 16,777,216. A request for 5,000,000,000 becomes that value, where a plain cast
    // to int would wrap it to 705,032,704, a different place.
    const int64_t limit = (int64_t)1 << 24;
    return v < -limit ? -limit : v > limit ? limit : v;
}

void reply_frame(int id)
{
    char payload[48];
    snprintf(payload, sizeof payload, "\"frame\":%ld", (long)cyc_window_frame_counter());
    cyc_tcp_reply_ok(id, payload);
}

void cmd_ping(int id, const char *)
{
    reply_frame(id);
}

void cmd_zapper(int id, const char *line)
{
    CycZapperState z;
    cyc_zapper_state(&z);
    if (!z.port) {
        cyc_tcp_reply_error(id, "no Zapper attached");
        return;
    }
    // Preset from the current state, so an argument left out keeps its old value: a command with
    // only a trigger does not move the aim.
    int64_t x = z.x, y = z.y, wx = 0, wy = 0;
    int trigger = z.trigger, mouse = 0;
    // Each result guards the next read. After one negative value the rest are skipped and become
    // -1 too, so a bad command gets a single error reply and testing gm alone covers all six. A
    // value above 0 means the argument was given.
    const int gx = cyc_tcp_want_int(id, line, "zapper", "x", nullptr, &x);
    const int gy = gx < 0 ? -1 : cyc_tcp_want_int(id, line, "zapper", "y", nullptr, &y);
    const int gt = gy < 0 ? -1 : cyc_tcp_want_bool(id, line, "zapper", "trigger", nullptr, &trigger);
    const int gwx = gt < 0 ? -1 : cyc_tcp_want_int(id, line, "zapper", "window_x", nullptr, &wx);
    const int gwy = gwx < 0 ? -1 : cyc_tcp_want_int(id, line, "zapper", "window_y", nullptr, &wy);
    const int gm = gwy < 0 ? -1 : cyc_tcp_want_bool(id, line, "zapper", "mouse", nullptr, &mouse);
    if (gm < 0)
        return;
    // Window coordinates count only as a pair, and they win over x and y when both kinds are
    // given.
    if (gwx > 0 && gwy > 0) {
        int px = -1, py = -1;
        cyc_window_to_picture((int)clamp_window(wx), (int)clamp_window(wy), &px, &py, nullptr, nullptr);
        cyc_qa_holds.aim_owned = 1;
        cyc_zapper_set((uint32_t)px, (uint32_t)py, (uint8_t)trigger);
    } else if (gx > 0 || gy > 0 || gt > 0) {
        cyc_qa_holds.aim_owned = 1;
        cyc_zapper_set((uint32_t)x, (uint32_t)y, (uint8_t)trigger);
    }
    // Comes last, so "mouse": true hands the aim back to the mouse even when the same command has
    // just set a position.
    if (gm > 0)
        cyc_qa_holds.aim_owned = mouse ? 0 : 1;
    // Read again, so the reply shows what the Zapper holds now and not what was asked for.
    cyc_zapper_state(&z);
    int w = 0, h = 0, origin = 0;
    cyc_window_current_picture(&w, &h, &origin);
    const CycSettings *s = cyc_window_settings();
    char payload[400];
    snprintf(payload, sizeof payload,
             "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
             "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
             z.port, z.x, z.y, flag(z.trigger), flag(z.light), flag(!cyc_qa_holds.aim_owned),
             flag(s && s->zapper_mouse), flag(s && s->zapper_crosshair), w, origin);
    cyc_tcp_reply_ok(id, payload);
}

void cmd_state(int id, const char *)
{
    // The view stores pointers to text, not copies: binding and states below are locals that must
    // live until the payload string has been made.
    CycQaStateView v = {};
    v.frame = cyc_window_frame_counter();
    v.menu_open = cyc_window_overlay_present() && cyc_overlay_is_open();
    v.fds = cyc_fds_is_disk_system();
    // Side -1, no sides and empty texts stand for a program without a disk system; the drive is
    // not asked then.
    v.side = v.fds ? cyc_fds_current_side() : -1;
    v.sides = v.fds ? cyc_fds_side_count() : 0;
    v.motor = v.fds && cyc_fds_motor_running();
    v.writing = v.fds && cyc_fds_write_pending();
    v.toast_visible = cyc_window_toast.visible;
    v.toast_title = cyc_window_toast.title;
    v.toast_body = cyc_window_toast.body;
    v.hle = v.fds ? cyc_fds_hle_status_line() : "";
    v.disk_save = v.fds ? cyc_disk_save_status() : "";
    const CycSettings *s = cyc_window_settings();
    char binding[64];
    disk_binding_label(binding);
    v.disk_binding = binding;
    int origin = 0;
    cyc_window_current_picture(&v.picture_w, &v.picture_h, &origin);
    v.native = cyc_native_enabled != 0;
    v.vsync_requested = s && s->vsync;
    v.vsync_active = cyc_window_vsync_active();
    v.synthesis = cyc_audio_synthesis();
    v.pad_count = cyc_window_controller_count();
    // pad_count is reported as it is, while the second limit keeps the index inside the arrays of
    // the view.
    for (int i = 0; i < v.pad_count && i < CYC_MAX_CONTROLLERS; i++) {
        v.pad_guid[i] = cyc_window_controller_guid(i);
        SDL_GameController *c = cyc_window_controller(i);
        // Bit b is SDL's button number b: A (0) and Start (6) held together give 1 + 64 = 65.
        for (int b = 0; b < CYC_PAD_BUTTONS; b++)
            if (c && SDL_GameControllerGetButton(c, (SDL_GameControllerButton)b))
                v.pad_buttons[i] |= 1u << b;
    }
    char states[320];
    cyc_states_status_json(states, sizeof states);
    v.states_members = states;
    const std::string payload = cyc_qa_state_payload(&v);
    cyc_tcp_reply_ok(id, payload.c_str());
}

void cmd_headroom(int id, const char *)
{
    char *report = (char *)malloc(16384);
    char *payload = (char *)malloc(32768);
    // One test serves both allocations, because free accepts the null pointer of the one that
    // failed.
    if (!report || !payload) {
        free(report);
        free(payload);
        cyc_tcp_reply_error(id, "measurement report allocation failed");
        return;
    }
    cyc_hr_report_to_buffer(report, 16384);
    // n is the length of the key just written; the escaped report goes directly after it, and the
    // space passed on is reduced by the same n.
    const int n = snprintf(payload, 32768, "\"report\":");
    cyc_tcp_json_escape(report, payload + n, 32768 - (size_t)n);
    cyc_tcp_reply_ok(id, payload);
    free(report);
    free(payload);
}

void cmd_key(int id, const char *line)
{
    static const char usage[] = "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")";
    char name[64];
    CycKeyBinding code = 0;
    uint32_t frames = 0;
    if (cyc_tcp_want_string(id, line, "key", "name", usage, name, sizeof name) < 0 ||
        !frames_arg(id, "key", line, &frames))
        return;
    // code becomes an index into the key holds and is cast to a scancode, so 0, negative values
    // and anything from CYC_KEY_COUNT up are refused with the usage text.
    if (!cyc_binding_key_parse(name, &code) || code <= 0 || code >= CYC_KEY_COUNT) {
        cyc_tcp_reply_error(id, usage);
        return;
    }
    // A key already held gets a new count but no second key-down event. The matching key-up comes
    // from the countdown, so a press always starts from a count of 0.
    if (cyc_qa_holds.key[code] == 0)
        push_key((SDL_Scancode)code, true);
    cyc_qa_holds.key[code] = frames;
    cyc_tcp_reply_ok(id, nullptr);
}

void cmd_pad(int id, const char *line)
{
    char buttons[128];
    uint32_t hold = 0;
    if (cyc_tcp_want_string(id, line, "pad", "buttons",
                            "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")",
                            buttons, sizeof buttons) < 0 ||
        !frames_arg(id, "pad", line, &hold))
        return;
    CycPadBinding code = 0;
    uint32_t mask = 0;
    // A single button has the code of its SDL number plus one, so code 1 becomes bit 0. A chord is
    // its button mask added to CYC_PAD_CHORD_BASE, and subtracting the base gives the mask back.
    // Axis codes below the chord base leave the mask at 0 and are refused.
    if (cyc_binding_pad_parse(buttons, &code) && code >= 1 && code < CYC_PAD_AXIS_BASE)
        mask = 1u << (code - 1);
    else if (code >= CYC_PAD_CHORD_BASE)
        mask = (uint32_t)(code - CYC_PAD_CHORD_BASE);
    if (!mask) {
        cyc_tcp_reply_error(id, "pad: unknown button names");
        return;
    }
    // The virtual controller is attached when a command first needs it. Pumping events lets SDL
    // take notice of the new device before the window opens its controllers.
    if (!cyc_window_virtual_pad()) {
        if (!cyc_window_virtual_pad_attach()) {
            cyc_tcp_reply_error(id, "pad: no virtual controller");
            return;
        }
        SDL_PumpEvents();
        cyc_window_controllers_open();
    }
    const uint32_t frames = sampled_hold(hold);
    // Buttons outside the mask keep their own counts, so a second command can add a button while
    // the first is still held.
    for (int b = 0; b < CYC_PAD_BUTTONS; b++)
        if (mask & (1u << b)) {
            cyc_qa_holds.pad[b] = frames;
            SDL_JoystickSetVirtualButton(cyc_window_virtual_pad(), b, 1);
        }
    cyc_tcp_reply_ok(id, nullptr);
}

void cmd_action(int id, const char *line)
{
    int64_t player = 1;
    char name[32];
    uint32_t hold = 0;
    if (cyc_tcp_want_int(id, line, "action", "player", nullptr, &player) < 0 ||
        cyc_tcp_want_string(id, line, "action", "name", "action: name", name, sizeof name) < 0 ||
        !frames_arg(id, "action", line, &hold))
        return;
    const uint32_t frames = sampled_hold(hold);
    // Shortcuts are looked up before the player is checked, so they work whatever player is given;
    // only NES and game buttons need 1 or 2.
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
        if (!strcmp(name, cyc_binding_action_key(a))) {
            cyc_qa_holds.action[a] = frames;
            cyc_tcp_reply_ok(id, nullptr);
            return;
        }
    if (player == 1 || player == 2) {
        for (int b = 0; b < CYC_BINDING_BUTTONS; b++)
            if (!strcmp(name, cyc_binding_button_key(b))) {
                // Player 1's buttons come first in the table and player 2's start at
                // CYC_BINDING_BUTTONS.
                cyc_qa_holds.nes[(player - 1) * CYC_BINDING_BUTTONS + b] = frames;
                cyc_tcp_reply_ok(id, nullptr);
                return;
            }
        if (!strcmp(name, "l") || !strcmp(name, "r")) {
            // Two entries per player: l and r of player 1 are 0 and 1, those of player 2 are 2 and
            // 3.
            cyc_qa_holds.game[(player - 1) * 2 + (name[0] == 'r')] = frames;
            cyc_tcp_reply_ok(id, nullptr);
            return;
        }
    }
    cyc_tcp_reply_error(id, "action: a shortcut, NES button (a ... right), or game button (l, r)");
}

void cmd_disk(int id, const char *line)
{
    if (!cyc_fds_is_disk_system()) {
        cyc_tcp_reply_error(id, "disk: not a disk program");
        return;
    }
    char what[16] = "press";
    int64_t side = -1;
    if (cyc_tcp_want_string(id, line, "disk", "do", nullptr, what, sizeof what) < 0 ||
        cyc_tcp_want_int(id, line, "disk", "side", nullptr, &side) < 0)
        return;
    // A side that does not fit becomes -1, which choose and insert refuse. A bare cast would turn
    // 4294967296 into side 0.
    const int32_t s = side < 0 || side > INT32_MAX ? -1 : (int32_t)side;
    const uint64_t now = SDL_GetTicks();
    const int64_t frame = cyc_window_frame_counter();
    // Set by each of the four known words; any other word answers and returns before it is read.
    bool done;
    if (!strcmp(what, "press"))
        done = cyc_disk_press(now, frame) != CYC_DISK_NONE;
    else if (!strcmp(what, "choose"))
        done = s >= 0 && cyc_disk_choose_side(now, frame, s) != CYC_DISK_NONE;
    else if (!strcmp(what, "eject"))
        done = cyc_disk_eject(frame) != 0;
    else if (!strcmp(what, "insert"))
        done = s >= 0 && cyc_disk_insert(frame, s) != 0;
    else {
        cyc_tcp_reply_error(id, "disk: do is press, choose, eject or insert");
        return;
    }
    if (done)
        cyc_tcp_reply_ok(id, nullptr);
    else
        cyc_tcp_reply_error(id, "disk: refused (see the drive state)");
}

void cmd_menu(int id, const char *line)
{
    if (!cyc_window_overlay_present()) {
        cyc_tcp_reply_error(id, "menu: this window has no runtime menu");
        return;
    }
    int open = 0;
    char nav[16];
    // Both arguments are read before the menu is touched, so one of the wrong type changes
    // nothing.
    const int given_open = cyc_tcp_want_bool(id, line, "menu", "open", nullptr, &open);
    const int given_nav = given_open < 0 ? -1 : cyc_tcp_want_string(id, line, "menu", "nav", nullptr, nav, sizeof nav);
    if (given_nav < 0)
        return;
    // Toggled only when the wanted state differs from the present one, so sending "open": true
    // twice leaves the menu open.
    if (given_open > 0 && (open != 0) != cyc_overlay_is_open())
        cyc_overlay_toggle();
    if (given_nav > 0) {
        // The position in this list is the navigation code passed on: "up" is 2 and "accept" is 6.
        // The order must therefore stay that of the RUNTIME_MENU_NAV_ values.
        static const char *const words[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
        int code = -1;
        for (int i = 0; i < 7; i++)
            if (!strcmp(nav, words[i]))
                code = i;
        if (code < 0) {
            cyc_tcp_reply_error(id, "menu: nav is toggle, back, up, down, left, right or accept");
            return;
        }
        cyc_overlay_nav(code, 0);
    }
    // Asked after both steps, so the reply includes what the navigation press did.
    cyc_tcp_reply_ok(id, cyc_overlay_is_open() ? "\"open\":true" : "\"open\":false");
}

void cmd_hle(int id, const char *line)
{
    static const char usage[] = "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)";
    char axis[32], value[16];
    if (cyc_tcp_want_string(id, line, "hle", "axis", usage, axis, sizeof axis) < 0 ||
        cyc_tcp_want_string(id, line, "hle", "value", usage, value, sizeof value) < 0)
        return;
    CycSettings *s = cyc_window_settings();
    // Points at the saved field of the chosen axis, or stays null when there are no settings; the
    // running drive is still set in that case.
    int8_t *setting = nullptr;
    uint32_t index = 0;
    if (!strcmp(axis, "auto-swap")) {
        index = CYC_FDS_HLE_AUTO_SWAP;
        setting = s ? &s->fds_auto_swap : nullptr;
    } else if (!strcmp(axis, "fast-load")) {
        index = CYC_FDS_HLE_FAST_LOAD;
        setting = s ? &s->fds_fast_load : nullptr;
    } else {
        cyc_tcp_reply_error(id, "hle: unknown axis");
        return;
    }
    // 1 for on, 0 for off, and -1 for any other word, which the cast below passes on as 255.
    const int8_t v = !strcmp(value, "on") ? 1 : !strcmp(value, "off") ? 0 : -1;
    if (setting)
        *setting = v;
    cyc_fds_hle_set_setting(index, (uint8_t)v);
    cyc_window_save_settings();
    char quoted[128], payload[160];
    cyc_tcp_json_escape(cyc_fds_hle_status_line(), quoted, sizeof quoted);
    snprintf(payload, sizeof payload, "\"hle\":%s", quoted);
    cyc_tcp_reply_ok(id, payload);
}

void cmd_screenshot(int id, const char *line)
{
    char layer[16] = "picture";
    if (cyc_tcp_want_string(id, line, "screenshot", "layer", nullptr, layer, sizeof layer) < 0)
        return;
    const bool picture = !strcmp(layer, "picture"), ui = !strcmp(layer, "ui");
    if (!picture && !ui) {
        cyc_tcp_reply_error(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
        return;
    }
    char path[1100];
    if (!peer_path(id, line, "screenshot", "screenshot: path", path, sizeof path))
        return;
    // Checked before the request is queued, since a "ui" picture is read from the window's output
    // and has no phase.
    if (ui && cyc_tcp_lookup_key(line, "phase")) {
        cyc_tcp_reply_error(id, "screenshot: phase is for the picture layer");
        return;
    }
    if (ui) {
        // There is one slot. A newer request takes it, and the older one is answered with an error
        // here so that its client does not go on waiting.
        if (pending_shot.id >= 0)
            cyc_tcp_reply_error_to(pending_shot.client, pending_shot.id, "screenshot: superseded");
        pending_shot.client = cyc_tcp_client_serial();
        pending_shot.id = id;
        snprintf(pending_shot.path, sizeof pending_shot.path, "%s", path);
        // Returns without a reply: cyc_qa_draw_done answers once the window has been drawn.
        return;
    }
    // "phase": the in-between picture that far (0 <= phase < 1) from this
    // frame towards the next; the frame's own picture is phase 0.
    double phase = 0;
    const bool at_phase = cyc_tcp_lookup_key(line, "phase") != nullptr;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well.
    if (at_phase && (!cyc_tcp_arg_number(line, "phase", &phase) || !(phase >= 0 && phase < 1))) {
        cyc_tcp_reply_error(id, "screenshot: phase is a number from 0 up to 1 (not 1)");
        return;
    }
    const CycGameModule *m = cyc_game_module_get();
    if (at_phase && !(m && m->phase && m->picture)) {
        cyc_tcp_reply_error(id, "screenshot: the game has no in-between pictures");
        return;
    }
    int w = 0, h = 0, origin = 0;
    // The module is moved to the phase, the picture is fetched and written, and the module goes
    // back to phase 0. That last step comes before the error test, so a failed write does not
    // leave the game between two frames.
    if (at_phase)
        m->phase(m->user, phase);
    const uint32_t *pixels = cyc_window_current_picture(&w, &h, &origin);
    const bool written = pixels && cyc_png_write(path, pixels, w, h);
    if (at_phase)
        m->phase(m->user, 0);
    if (!written) {
        cyc_tcp_reply_error(id, "cannot write the file");
        return;
    }
    reply_path(id, path, w, h);
}

void cmd_read_ram(int id, const char *line)
{
    int64_t addr = 0, len = 1;
    if (cyc_tcp_want_int(id, line, "read_ram", "addr", "", &addr) < 0 ||
        cyc_tcp_want_int(id, line, "read_ram", "len", "", &len) < 0)
        return;
    // Compared without a sum: addr may be any 64-bit value.
    if (len < 1 || len > 4096 || addr < 0 || addr > 65536 - len) {
        cyc_tcp_reply_error(id, "read_ram: addr, len (<= 4096)");
        return;
    }
    // Two digits per byte, plus 7 characters of key and opening quote, the closing quote and the
    // terminator: 9 bytes, within the 16 added.
    char *payload = (char *)malloc((size_t)len * 2 + 16);
    if (!payload) {
        cyc_tcp_reply_error(id, "read_ram: out of memory");
        return;
    }
    size_t at = (size_t)sprintf(payload, "\"hex\":\"");
    for (int64_t i = 0; i < len; i++) {
        uint8_t value = 0;
        // An address that cannot be peeked is written as 00, so digit pair i still belongs to
        // address addr + i.
        if (!cyc_machine_peek((uint16_t)(addr + i), &value))
            value = 0;
        at += (size_t)sprintf(payload + at, "%02X", value);
    }
    sprintf(payload + at, "\"");
    cyc_tcp_reply_ok(id, payload);
    free(payload);
}

void cheat_list_reply(int id)
{
    char holds[1024], quoted[2100], payload[2200];
    cyc_cheat_list_holds(holds, sizeof holds);
    cyc_tcp_json_escape(holds, quoted, sizeof quoted);
    snprintf(payload, sizeof payload, "\"holds\":%u,\"active\":%s", cyc_cheat_hold_count(), quoted);
    cyc_tcp_reply_ok(id, payload);
}

void cmd_write_ram(int id, const char *line)
{
    int64_t addr = -1, val = -1;
    if (cyc_tcp_want_int(id, line, "write_ram", "addr", "", &addr) < 0 ||
        cyc_tcp_want_int(id, line, "write_ram", "val", "", &val) < 0)
        return;
    // Leaves out $2000-$5FFF, where the NES has its PPU and APU registers, and everything from
    // $E000 up.
    const bool ram = (addr >= 0 && addr <= 0x1FFF) || (addr >= 0x6000 && addr <= 0xDFFF);
    if (!ram || val < 0 || val > 255) {
        cyc_tcp_reply_error(id, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255");
        return;
    }
    // A poke is a cheat on a single address, first and last being equal. The zeroed record leaves
    // its other fields at 0.
    CycCheat poke = {};
    poke.kind = CYC_CHEAT_POKE;
    poke.first = poke.last = (uint16_t)addr;
    poke.value = (uint8_t)val;
    cyc_cheat_apply(&poke);
    cheat_list_reply(id);
}

void cmd_cheat(int id, const char *line)
{
    char text[128];
    const int given = cyc_tcp_want_string(id, line, "cheat", "text", nullptr, text, sizeof text);
    // Only a negative value stops here: without a text the command changes nothing and lists the
    // holds.
    if (given < 0)
        return;
    if (given > 0) {
        CycCheat cheat;
        char error[96];
        if (!cyc_cheat_parse(text, &cheat, error, sizeof error)) {
            cyc_tcp_reply_error(id, error);
            return;
        }
        if (!cyc_cheat_apply(&cheat)) {
            cyc_tcp_reply_error(id, "cheat: the hold table is full");
            return;
        }
    }
    cheat_list_reply(id);
}

void cmd_ring_dump(int id, const char *line)
{
    char path[1100];
    if (!peer_path(id, line, "ring_dump", "ring_dump: path [first, last]", path, sizeof path))
        return;
    // The default of -1 for last means up to the end: negative or too large values become
    // UINT32_MAX below, while a negative first becomes 0.
    int64_t first = 0, last = -1;
    if (cyc_tcp_want_int(id, line, "ring_dump", "first", nullptr, &first) < 0 ||
        cyc_tcp_want_int(id, line, "ring_dump", "last", nullptr, &last) < 0)
        return;
    // The dump is made in memory and written whole by the atomic writer: a
    // failed write leaves no file (or the previous one).
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f) {
        cyc_tcp_reply_error(id, "cannot write the file");
        return;
    }
    cyc_event_ring_dump(f, first < 0 ? 0u : first > UINT32_MAX ? UINT32_MAX : (uint32_t)first,
                        last < 0 || last > UINT32_MAX ? UINT32_MAX : (uint32_t)last);
    // Read before fclose, after which the stream may no longer be used.
    const bool made = !ferror(f);
    // fclose stands first in the chain so that the stream is closed whatever made says. It also
    // completes text and size, which are not final until then, so the file write has to come after
    // it.
    const bool ok = fclose(f) == 0 && made && cyc_file_write_atomic(path, text, size);
    free(text);
    if (!ok) {
        cyc_tcp_reply_error(id, "cannot write the file");
        return;
    }
    cyc_tcp_reply_ok(id, nullptr);
}

void cmd_save_state(int id, const char *line)
{
    char path[1100], error[256];
    if (!peer_path(id, line, "save_state", "save_state: path", path, sizeof path))
        return;
    if (!cyc_state_save_file(path, error, sizeof error)) {
        cyc_tcp_reply_error(id, error);
        return;
    }
    reply_frame(id);
}

void cmd_load_state(int id, const char *line)
{
    char path[1100], error[256];
    if (!peer_path(id, line, "load_state", "load_state: path", path, sizeof path))
        return;
    if (!cyc_state_load_file(path, error, sizeof error)) {
        cyc_tcp_reply_error(id, error);
        return;
    }
    // Skipped by the error return above, so a refused file leaves the frame number, rewind history
    // and audio as they were.
    after_state_load();
    reply_frame(id);
}

void cmd_video(int id, const char *line)
{
    char mode[16];
    const int given = cyc_tcp_want_string(id, line, "video", "mode", nullptr, mode, sizeof mode);
    if (given < 0)
        return;
    if (given > 0) {
        // Folds the accepted spellings into one: "16x9", "16-9" and "16_9" become "16:9", and
        // "FIT" becomes "fit".
        for (char *p = mode; *p; p++) {
            if (*p == 'X' || *p == 'x' || *p == '-' || *p == '_')
                *p = ':';
            else if (*p >= 'A' && *p <= 'Z')
                *p = (char)(*p - 'A' + 'a');
        }
        int m = -1;
        if (!strcmp(mode, "stock") || !strcmp(mode, "4:3") || !strcmp(mode, "off") || !strcmp(mode, "0"))
            m = 0;
        else if (!strcmp(mode, "16:9"))
            m = 1;
        else if (!strcmp(mode, "21:9"))
            m = 2;
        else if (!strcmp(mode, "32:9"))
            m = 3;
        else if (!strcmp(mode, "fit") || !strcmp(mode, "adaptive") || !strcmp(mode, "auto"))
            m = 4;
        if (m < 0) {
            cyc_tcp_reply_error(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
            return;
        }
        cyc_view_mode_set(m);
        // The state's picture takes the width at the pass's present.
        cyc_tcp_end_poll();
    }
    // Indexed by the mode numbers assigned above, so both places must change together.
    static const char *const names[] = {"stock", "16:9", "21:9", "32:9", "fit"};
    const int m = cyc_view_mode_get();
    // The width the change makes: a deferred one takes effect at the
    // pass's present, before the next command is read.
    const int width = cyc_view_target_width();
    const int x0 = (width - CYC_VIEW_MIN_WIDTH) / 2;
    // Stays 0 by 0 in the reply while there is no renderer.
    int ow = 0, oh = 0;
    if (cyc_window_renderer())
        SDL_GetRendererOutputSize(cyc_window_renderer(), &ow, &oh);
    char payload[200];
    snprintf(payload, sizeof payload,
             "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
             m >= 0 && m <= 4 ? names[m] : "?", width, x0, ow, oh, flag(cyc_view_has_compositor()));
    cyc_tcp_reply_ok(id, payload);
}

void cmd_window_size(int id, const char *line)
{
    int64_t w = 0, h = 0;
    if (cyc_tcp_want_int(id, line, "window_size", "w", "window_size: w, h", &w) < 0 ||
        cyc_tcp_want_int(id, line, "window_size", "h", "window_size: w, h", &h) < 0)
        return;
    // Tested as 64-bit values, which makes the casts to int below exact.
    if (w < 64 || w > 8192 || h < 60 || h > 8192) {
        cyc_tcp_reply_error(id, "window_size: w, h");
        return;
    }
    if (cyc_window_sdl())
        SDL_SetWindowSize(cyc_window_sdl(), (int)w, (int)h);
    cyc_tcp_reply_ok(id, nullptr);
}

void cmd_mod_stats(int id, const char *)
{
    uint64_t hooks[3] = {}, calls[4] = {};
    cyc_hooks_stats(-1, hooks);
    cyc_mod_call_stats(calls);
    CycPresentStats present = {};
    cyc_present_stats(&present);
    char payload[600];
    // The counters are not printed in slot order: call_cycles is calls[3] and call_failures is
    // calls[2]. The casts make the arguments match %llu on platforms where uint64_t is another
    // type.
    snprintf(payload, sizeof payload,
             "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,\"scopes\":%llu,"
             "\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,\"pillarboxed\":%llu,"
             "\"native\":%llu",
             cyc_hooks_site_count(), flag(cyc_mod_runtime.hooks_armed), (unsigned long long)hooks[0],
             (unsigned long long)hooks[1], (unsigned long long)hooks[2], (unsigned long long)calls[0],
             (unsigned long long)calls[1], (unsigned long long)calls[3], (unsigned long long)calls[2],
             (unsigned long long)present.composed, (unsigned long long)present.pillarboxed,
             (unsigned long long)present.native);
    cyc_tcp_reply_ok(id, payload);
}

void cmd_mod_feature(int id, const char *line)
{
    const VantryLauncherCModProvider *p = cyc_mods_catalog();
    // Both slots are needed for a change, so a catalog without one of them counts as no catalog.
    if (!p || !p->set_feature_enabled || !p->commit) {
        cyc_tcp_reply_error(id, "mod_feature: this program has no mod catalog");
        return;
    }
    char package[96], feature[96];
    int enabled = 0;
    // These readers are used without a reply of their own, so one usage error covers all three
    // arguments.
    if (!cyc_tcp_arg_string(line, "package", package, sizeof package) ||
        !cyc_tcp_arg_string(line, "feature", feature, sizeof feature) || !cyc_tcp_arg_bool(line, "enabled", &enabled)) {
        cyc_tcp_reply_error(id, "mod_feature: package, feature, enabled (true|false)");
        return;
    }
    const char *image = cyc_window_rom_path();
    // The commit runs only after the feature was accepted. If either step fails, the rewind
    // history is kept and the window is not told of a change.
    if (p->set_feature_enabled(p->user_data, package, feature, enabled ? 1 : 0) &&
        p->commit(p->user_data, image ? image : "")) {
        cyc_rewind_clear();
        cyc_mods_changed();
        cyc_tcp_reply_ok(id, nullptr);
        return;
    }
    // The error slot may be null and its text may be null or empty; the fixed message covers all
    // three cases.
    const char *error = p->last_error ? p->last_error(p->user_data) : nullptr;
    cyc_tcp_reply_error(id, error && error[0] ? error : "mod_feature: not applied");
}

void cmd_quit(int id, const char *)
{
    // Answered before the window is told to close, while the client can still be reached.
    cyc_tcp_reply_ok(id, nullptr);
    cyc_window_quit();
}

// Sets the banner and prints the line of a quick save or load.
bool quick_result(bool ok, const char *done, const char *failed, const char *error)
{
    // Hands ok back unchanged, so both callers can end with it. The banner's second line stays
    // empty on success and carries the error otherwise.
    snprintf(cyc_quick_banner.title, sizeof cyc_quick_banner.title, "%s", ok ? done : failed);
    snprintf(cyc_quick_banner.body, sizeof cyc_quick_banner.body, "%s", ok ? "" : error);
    // Shown for 2.5 seconds. The sum may wrap with SDL's 32-bit clock, which the comparison in
    // cyc_window_notice_update allows for.
    cyc_quick_banner.end_ms = SDL_GetTicks() + 2500;
    printf("[cyc state] f=%ld %s%s%s\n", (long)cyc_window_frame_counter(), cyc_quick_banner.title, ok ? "" : ": ",
           ok ? "" : error);
    // Flushed at once, because output to a pipe or file is otherwise held back in a buffer.
    fflush(stdout);
    return ok;
}

} // namespace

void cyc_qa_register_commands(void)
{
    // A new command needs a line here and a handler that takes the request id and the text line.
    // The handler has to answer on each of its paths, or store the request as the "ui" screenshot
    // does.
    cyc_tcp_register("ping", "liveness; the frame counter", cmd_ping);
    cyc_tcp_register("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", cmd_zapper);
    cyc_tcp_register("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cmd_state);
    cyc_tcp_register("headroom", "cumulative device and guest cost counters", cmd_headroom);
    cyc_tcp_register("key", "hold an SDL key through the bindings: name, frames", cmd_key);
    cyc_tcp_register("pad", "hold virtual game controller buttons: buttons (a+start), frames", cmd_pad);
    cyc_tcp_register("action", "hold an action: name (a..right, disk, menu, ...), player, frames", cmd_action);
    cyc_tcp_register("disk", "the drive: do press|choose|eject|insert, side", cmd_disk);
    cyc_tcp_register("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cmd_menu);
    cyc_tcp_register("hle", "an HLE axis as the menu sets it: axis, value on|off|default", cmd_hle);
    cyc_tcp_register("screenshot",
                     "layer picture (the game) | ui (what the window presents), path, phase (picture layer: the "
                     "in-between picture at 0..1)",
                     cmd_screenshot);
    cyc_tcp_register("read_ram", "CPU address space bytes: addr, len", cmd_read_ram);
    cyc_tcp_register("write_ram", "QA poke one RAM byte: addr, val", cmd_write_ram);
    cyc_tcp_register("cheat",
                     "QA cheat: text \"POKE|HOLD|HOLD_MAX|HOLD_MIN addr[-last] byte [IF addr op byte]\" or \"UNHOLD "
                     "addr|ALL\"; no text lists holds",
                     cmd_cheat);
    cyc_tcp_register("ring_dump", "the always-on event ring to a file: path, first, last", cmd_ring_dump);
    cyc_tcp_register("save_state", "write a save state (cyc_state): path", cmd_save_state);
    cyc_tcp_register("load_state", "load a save state: path", cmd_load_state);
    cyc_tcp_register("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cmd_video);
    cyc_tcp_register("window_size", "resize the window (Fit follows its drawable): w, h", cmd_window_size);
    cyc_tcp_register("mod_stats", "hook sites, isolated calls, compositor counts", cmd_mod_stats);
    cyc_tcp_register("mod_feature", "a Mods feature on/off as the menu does: package, feature, enabled",
                     cmd_mod_feature);
    cyc_tcp_register("quit", "close the window (the disk save is written first)", cmd_quit);
}

void cyc_qa_holds_countdown(void)
{
    CycQaHolds &h = cyc_qa_holds;
    // The first test keeps a count of 0 from wrapping, and the release goes out only on the step
    // from 1 to 0. A key held for 3 frames gets its key-up on the third call.
    for (int k = 0; k < CYC_KEY_COUNT; k++)
        if (h.key[k] && --h.key[k] == 0)
            push_key((SDL_Scancode)k, false);
    for (int b = 0; b < CYC_PAD_BUTTONS; b++)
        if (h.pad[b] && --h.pad[b] == 0 && cyc_window_virtual_pad())
            SDL_JoystickSetVirtualButton(cyc_window_virtual_pad(), b, 0);
    // These have no release event: the entry simply reaches 0 and stays there.
    for (uint32_t &n : h.action)
        n -= n ? 1 : 0;
    for (uint32_t &n : h.game)
        n -= n ? 1 : 0;
    for (uint32_t &n : h.nes)
        n -= n ? 1 : 0;
}

void cyc_qa_draw_done(void)
{
    if (pending_shot.id < 0)
        return;
    const int id = pending_shot.id;
    // Emptied before the work, so the request is answered once whichever branch is taken; client
    // and path stay readable below.
    pending_shot.id = -1;
    uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    if (!cyc_window_read_output(&pixels, &w, &h)) {
        cyc_tcp_reply_error_to(pending_shot.client, id, SDL_GetError());
    } else if (!cyc_png_write(pending_shot.path, pixels, w, h)) {
        cyc_tcp_reply_error_to(pending_shot.client, id, "cannot write the file");
    } else if (pending_shot.client == cyc_tcp_client_serial()) {
        // reply_path answers the current client, so it is used only when that is still the one
        // that asked. The errors above name their client instead.
        reply_path(id, pending_shot.path, w, h);
    }
    // Still null when nothing was read, which free accepts.
    free(pixels);
}

void cyc_qa_shutdown(void)
{
    // A screenshot still waiting will get no further draw, so its client is told now.
    if (pending_shot.id >= 0)
        cyc_tcp_reply_error_to(pending_shot.client, pending_shot.id, "window closed");
    pending_shot.id = -1;
}

void cyc_window_notice_update(uint32_t now_ms, bool disk_program)
{
    CycToast &t = cyc_window_toast;
    CycDiskStatus status;
    // The drive's message comes first: a quick save banner is hidden while there is one, and its
    // time runs on meanwhile.
    if (disk_program && cyc_disk_swapper_status(cyc_disk_swapper_get(), now_ms, &status)) {
        char key[64];
        disk_binding_label(key);
        t.visible = 1;
        cyc_disk_overlay_text(&status, key, t.title, sizeof t.title, t.body, sizeof t.body);
    } else if ((int32_t)(cyc_quick_banner.end_ms - now_ms) > 0) {
        // The signed difference still works when the 32-bit clock wraps: an end of 100 seen at
        // 4294967290 gives 106, so the banner stays up.
        t.visible = 1;
        snprintf(t.title, sizeof t.title, "%s", cyc_quick_banner.title);
        snprintf(t.body, sizeof t.body, "%s", cyc_quick_banner.body);
    } else {
        t.visible = 0;
        t.title[0] = t.body[0] = 0;
    }
}

// Builds the state's path from the name of the game image, so "games/Foo.nes" gives "Foo.cycstate"
// in the saves folder, or "Foo.state" for a disk program. An empty buffer tells the caller that
// there is no usable path.
void cyc_window_quick_state_path(char buffer[1200])
{
    const char *rom = cyc_window_rom_path();
    const char *base = rom;
    for (const char *p = rom; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    char game[512];
    snprintf(game, sizeof game, "%s", *base ? base : "game");
    char *dot = strrchr(game, '.');
    // A dot at the very start is part of the name and stays; cutting there would leave nothing.
    if (dot && dot != game)
        *dot = 0;
    // Beside config.ini: the program's own folder may be read-only (an
    // AppImage).
    char folder[1100];
    if (!cyc_settings_sibling_path(folder, "saves")) {
        buffer[0] = 0;
        return;
    }
    struct stat st;
    // A folder that already exists is the usual case, so stat then checks that the name really is
    // a folder. Both problems are only printed: the path is still returned, and the save or load
    // that uses it gives the final result.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST)
        fprintf(stderr, "[cyc state] cannot create the folder %s: %s\n", folder, strerror(errno));
    else if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        fprintf(stderr, "[cyc state] cannot create the folder %s: a file of that name is in the way\n", folder);
    char path[1700];
    snprintf(path, sizeof path, "%s/%s.%s", folder, game, cyc_fds_is_disk_system() ? "state" : "cycstate");
    // The longest path that fits is 1199 characters and the terminator. A longer one is given up,
    // since a cut path would name another file.
    if (strlen(path) >= 1200) {
        buffer[0] = 0;
        return;
    }
    memcpy(buffer, path, strlen(path) + 1);
}

bool cyc_window_quick_save(void)
{
    char path[1200], error[256] = "";
    cyc_window_quick_state_path(path);
    // An empty path ends the test before any file is touched, and the message is then filled in
    // below because the state code never ran.
    const bool ok = path[0] && cyc_state_save_file(path, error, sizeof error);
    if (!path[0])
        snprintf(error, sizeof error, "the saves folder is unknown");
    return quick_result(ok, "STATE SAVED", "STATE NOT SAVED", error);
}

bool cyc_window_quick_load(void)
{
    char path[1200], error[256] = "";
    cyc_window_quick_state_path(path);
    const bool ok = path[0] && cyc_state_load_file(path, error, sizeof error);
    if (!path[0])
        snprintf(error, sizeof error, "the saves folder is unknown");
    // Before quick_result, so the line it prints already has the frame number the state brought
    // back.
    if (ok)
        after_state_load();
    return quick_result(ok, "STATE LOADED", "STATE NOT LOADED", error);
}
