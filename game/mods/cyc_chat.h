// The chat overlay: chat lines and a banner over the picture, polls, and
// input and RAM effects, driven through QA commands by an outside chat
// bridge. The feature is switched off in this program: the commands that
// would add lines or effects refuse, nothing draws the overlay, and the
// per-frame step empties the effect tables. Live are the command surface
// (registration, chat_state, chat_config, chat_clear), the per-frame step,
// and the effect and drawing steps the feature is built from.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Renderer;

enum {
    CYC_CHAT_LINES = 48, // the line ring
    CYC_CHAT_USER = 32,  // bytes of a user name, empty for a system line
    CYC_CHAT_TEXT = 256, // bytes of a line's text
    CYC_CHAT_PAD_SLOTS = 8,
    CYC_CHAT_RAM_SLOTS = 16,
    CYC_CHAT_GLYPHS = 95,  // ASCII 32-126
    CYC_CHAT_CUT = 299,    // characters of a line the panel wraps
    CYC_CHAT_PIECES = 40,  // wrapped pieces of one line at most
    CYC_CHAT_COLUMNS = 48, // characters per panel line at most
};

struct CycChatLine {
    char user[CYC_CHAT_USER];
    char text[CYC_CHAT_TEXT];
    uint32_t colour; // 0xRRGGBB
    uint32_t arrival_ms;
    uint32_t display_ms;
};

struct CycChatSettings {
    uint8_t show; // 1
    uint8_t side; // 0 left, 1 right
    uint8_t top;  // 0 bottom, 1 top
    uint8_t reserved;
    int32_t lines;  // 1..16, 8
    uint32_t ms;    // 500..600000, 20000
    int32_t scale;  // 0..8, 0; stored and reported only
    int32_t offset; // 0..80 % of the height, 3
};

// Player 1 input effect; a slot is active while its first byte is set.
struct CycChatPadEffect {
    uint8_t active;
    uint8_t buttons;
    uint8_t mode; // press, tap, block, invert
    uint8_t reserved;
    int32_t frames;
    char label[56];
};
static_assert(sizeof(CycChatPadEffect) * CYC_CHAT_PAD_SLOTS == 512);

enum { CYC_CHAT_SET = 0, CYC_CHAT_ADD = 1, CYC_CHAT_OR = 2, CYC_CHAT_AND = 3 };

// RAM effect; a slot is active while its first byte is set.
struct CycChatRamEffect {
    uint8_t active;
    uint8_t condition_byte;
    uint16_t target;
    int32_t op; // CYC_CHAT_SET .. CYC_CHAT_AND
    int32_t operand;
    int32_t minimum; // the add's result is clamped to minimum..maximum
    int32_t maximum;
    int32_t frames;
    int32_t every;
    int64_t condition_address; // negative: none
    char label[64];
};
static_assert(sizeof(CycChatRamEffect) == 104);
static_assert(offsetof(CycChatRamEffect, condition_address) == 32);

struct CycChatState {
    CycChatSettings settings;
    CycChatLine lines[CYC_CHAT_LINES];
    int32_t line_count;
    int32_t line_next; // write index
    uint32_t banner_start_ms;
    uint32_t banner_ms; // 0: no banner
    uint32_t remaining; // chat lines the bridge still has queued
    CycChatPadEffect pad[CYC_CHAT_PAD_SLOTS];
    CycChatRamEffect ram[CYC_CHAT_RAM_SLOTS];
    // The overlay picture the text routines blend onto (0xAARRGGBB, not
    // premultiplied); null: nothing is drawn.
    uint32_t *picture;
    int32_t width;
    int32_t height;
};
extern CycChatState cyc_chat;
extern const uint8_t cyc_chat_font[CYC_CHAT_GLYPHS][8];

// The QA commands, in this order: chat, chat_banner, chat_poll, chat_pad,
// chat_ram, chat_call (refused while the feature is off), chat_config,
// chat_clear, chat_state. The window calls it after its own commands.
void cyc_chat_register_commands(void);
// The main loop's per-frame step for player 1's pad: empties both effect
// tables and returns the byte as it came.
uint8_t cyc_chat_pad_effects(uint8_t pad);
// Called after the picture and crosshair are drawn; draws nothing here.
void cyc_chat_draw_overlay(SDL_Renderer *renderer);

// The clock of line and banner ages, in ms; null restores SDL's.
void cyc_chat_set_clock(uint32_t (*now_ms)(void));
uint32_t cyc_chat_now(void);
// Settings to their defaults, no lines, banner or effects, no picture.
void cyc_chat_reset(void);

// One step of a RAM effect: with a condition address of 0 or above, only
// while the byte there reads as the condition byte.
void cyc_chat_ram_effect_apply(const CycChatRamEffect *effect);

// Drawing onto cyc_chat.picture: a colour 0xRRGGBB with an alpha of 1..255
// over a pixel; outside the picture or with alpha 0 nothing happens.
void cyc_chat_blend(int32_t x, int32_t y, uint32_t colour, uint32_t alpha);
// Characters outside 32-126 draw as "?".
void cyc_chat_draw_glyph(int32_t x, int32_t y, char c, uint32_t colour, uint32_t alpha);
// Each glyph pixel a scale x scale block of black.
void cyc_chat_draw_glyph_scaled(int32_t x, int32_t y, int32_t scale, char c, uint32_t alpha);
// A shadow at (x+1, y+1) in black with 3/4 of the alpha under each
// character; 8 pixels a character.
void cyc_chat_draw_text(int32_t x, int32_t y, const char *text, size_t length, uint32_t colour, uint32_t alpha);
// The chat lines up at now, newest at the bottom, on a backing strip each.
void cyc_chat_draw_panel(uint32_t now, int32_t width, int32_t height);

// A piece of a wrapped line: its first character and length.
struct CycChatPiece {
    int32_t start;
    int32_t length;
};
// Wraps the first 299 characters of the text into at most 40 pieces of at
// most columns characters, breaking at the last blank in the second half of
// a piece when there is one and dropping the blanks at a break; returns the
// pieces made.
int32_t cyc_chat_wrap(const char *text, int32_t columns, CycChatPiece *pieces);
