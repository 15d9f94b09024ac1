// The chat overlay's state and its QA command surface. With the feature
// switched off the commands that would add lines, a banner, a poll or
// effects refuse and change nothing; chat_state, chat_config and chat_clear
// work on the state as it is, and the per-frame step empties the effect
// tables.
#include <SDL.h>

#include <cstring>

#include "cyc_chat.h"
#include "qa_server.h"

// Keeps one global record that the QA commands, the per-frame step and the drawing code share.
// Registration ties each command name to a handler, which takes its arguments from the request
// line and answers under the request's id. Line and banner ages are measured against a replaceable
// clock, so a caller can control when they expire.
CycChatState cyc_chat = {{1, 0, 0, 0, 8, 20000, 0, 3}, {}, 0, 0, 0, 0, 0, {}, {}, nullptr, 0, 0};

static uint32_t (*clock_now)(void);

void cyc_chat_set_clock(uint32_t (*now_ms)(void))
{
    clock_now = now_ms;
}

uint32_t cyc_chat_now(void)
{
    // With no clock installed, SDL's millisecond tick is used.
    return clock_now ? clock_now() : SDL_GetTicks();
}

void cyc_chat_reset(void)
{
    // The clearing must come before the defaults, which it would wipe. It also drops the picture
    // pointer, but not the installed clock, which lives outside the record.
    memset(&cyc_chat, 0, sizeof cyc_chat);
    cyc_chat.settings = {1, 0, 0, 0, 8, 20000, 0, 3};
}

static void clear_effects(void)
{
    memset(cyc_chat.pad, 0, sizeof cyc_chat.pad);
    memset(cyc_chat.ram, 0, sizeof cyc_chat.ram);
}

uint8_t cyc_chat_pad_effects(uint8_t pad)
{
    clear_effects();
    return pad;
}

void cyc_chat_draw_overlay(SDL_Renderer *) {}

namespace
{

const char REFUSED[] = "Enable Twitch chat and effects in Mods first";

const char *flag(int on)
{
    return on ? "true" : "false";
}

void refuse(int id, const char *)
{
    // The request line is ignored, so malformed arguments get this same error.
    cyc_tcp_reply_error(id, REFUSED);
}

void cmd_chat_state(int id, const char *)
{
    const CycChatState &c = cyc_chat;
    const uint32_t now = cyc_chat_now();
    int messages = 0, pads = 0, rams = 0;
    // Order does not matter for a count, so the ring is read from slot 0. The second bound keeps a
    // larger line_count inside the array.
    for (int32_t i = 0; i < c.line_count && i < CYC_CHAT_LINES; i++) {
        const CycChatLine &line = c.lines[i];
        // Unsigned subtraction gives the right age across a clock wrap: arrival 0xFFFFFF00 and now
        // 0x100 make 512 ms.
        if (now - line.arrival_ms < line.display_ms)
            messages += 1;
    }
    for (const CycChatPadEffect &e : c.pad)
        pads += e.active ? 1 : 0;
    for (const CycChatRamEffect &e : c.ram)
        rams += e.active ? 1 : 0;
    const bool banner = c.banner_ms && now - c.banner_start_ms < c.banner_ms;
    char payload[200];
    // enabled is a fixed false, whatever the show setting says.
    snprintf(payload, sizeof payload,
             "\"enabled\":%s,\"messages\":%d,\"banner\":%s,\"pad_effects\":%d,\"ram_effects\":%d,\"show\":%s", flag(0),
             messages, flag(banner), pads, rams, flag(c.settings.show));
    cyc_tcp_reply_ok(id, payload);
}

// A key that is there must read as its kind; 0 after the error reply.
bool read_int(int id, const char *line, const char *key, int64_t lo, int64_t hi, int64_t *value)
{
    // A missing key leaves *value alone, so the caller must load it with the current setting
    // first.
    if (!cyc_tcp_lookup_key(line, key))
        return true;
    int64_t v = 0;
    if (!cyc_tcp_arg_int(line, key, &v)) {
        char message[80];
        snprintf(message, sizeof message, "chat_config: %s must be a number", key);
        cyc_tcp_reply_error(id, message);
        return false;
    }
    *value = v < lo ? lo : v > hi ? hi : v;
    return true;
}

void cmd_chat_config(int id, const char *line)
{
    // Changes go to a copy that is stored once every argument has been read, so a request with one
    // bad key changes no setting.
    CycChatSettings s = cyc_chat.settings;
    if (cyc_tcp_lookup_key(line, "show")) {
        int show = 0;
        if (!cyc_tcp_arg_bool(line, "show", &show)) {
            cyc_tcp_reply_error(id, "chat_config: show must be true or false");
            return;
        }
        s.show = (uint8_t)show;
    }
    char side[16], valign[16];
    const int given_side = cyc_tcp_want_string(id, line, "chat_config", "side", nullptr, side, sizeof side);
    // A failed side is passed on as -1 without reading valign, so the single test below covers
    // both keys.
    const int given_valign =
        given_side < 0 ? -1 : cyc_tcp_want_string(id, line, "chat_config", "valign", nullptr, valign, sizeof valign);
    if (given_valign < 0)
        return;
    // Text other than "right" selects left, and likewise below, text other than "top" selects
    // bottom.
    if (given_side > 0)
        s.side = !strcmp(side, "right") ? 1 : 0;
    if (given_valign > 0)
        s.top = !strcmp(valign, "top") ? 1 : 0;
    int64_t lines = s.lines, ms = s.ms, scale = s.scale, offset = s.offset;
    // The chain stops at the first failed key, so read_int sends at most one error per request.
    // The ranges also make the narrowing casts below lossless for given values.
    if (!read_int(id, line, "lines", 1, 16, &lines) || !read_int(id, line, "ms", 500, 600000, &ms) ||
        !read_int(id, line, "scale", 0, 8, &scale) || !read_int(id, line, "offset", 0, 80, &offset))
        return;
    s.lines = (int32_t)lines;
    s.ms = (uint32_t)ms;
    s.scale = (int32_t)scale;
    s.offset = (int32_t)offset;
    cyc_chat.settings = s;
    char payload[200];
    snprintf(payload, sizeof payload,
             "\"show\":%s,\"side\":\"%s\",\"valign\":\"%s\",\"offset\":%d,\"lines\":%d,\"ms\":%u,\"scale\":%d",
             flag(s.show), s.side ? "right" : "left", s.top ? "top" : "bottom", s.offset, s.lines, s.ms, s.scale);
    cyc_tcp_reply_ok(id, payload);
}

void cmd_chat_clear(int id, const char *)
{
    CycChatState &c = cyc_chat;
    // The old texts stay in the array, but a count of 0 keeps them from being counted or drawn.
    // Settings and picture are kept.
    c.line_count = 0;
    c.line_next = 0;
    c.banner_start_ms = 0;
    c.banner_ms = 0;
    c.remaining = 0;
    clear_effects();
    cyc_tcp_reply_ok(id, nullptr);
}

} // namespace

void cyc_chat_register_commands(void)
{
    cyc_tcp_register("chat", "a chat line over the game: user, text, color (RRGGBB), ms", refuse);
    cyc_tcp_register("chat_banner", "a big line across the picture: text, color, ms", refuse);
    cyc_tcp_register("chat_poll",
                     "a poll over the game: title, options a|b|c, votes 1|0|2, ms, countdown, winner, y (%)", refuse);
    cyc_tcp_register("chat_pad", "player 1 input effect: buttons, mode press|tap|block|invert, frames, label", refuse);
    cyc_tcp_register("chat_ram", "RAM effect: addr, set|add|or|and, min, max, frames, every, if_addr, if_eq, label",
                     refuse);
    cyc_tcp_register("chat_call", "run a routine of the program now and keep its RAM effects: addr, a, x, y", refuse);
    cyc_tcp_register("chat_config",
                     "the chat panel: show, side left|right, valign top|bottom, offset (% of height), lines, ms, scale",
                     cmd_chat_config);
    cyc_tcp_register("chat_clear", "drop chat lines, the banner and every chat effect", cmd_chat_clear);
    cyc_tcp_register("chat_state", "chat lines up, banner, active effects", cmd_chat_state);
}
