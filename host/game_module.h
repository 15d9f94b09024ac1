// The game module's descriptor as the window sees it, and the forwarders
// that call its slots. Every slot may be empty.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bindings.h"
#include "runtime_menu.h"

union SDL_Event;

// One command-line option of the module.
struct CycGameOption {
    const char *name;    // e.g. "--present-scale"
    uint8_t takes_value; // the next argument is its value
    const char *help;    // may be null
};

struct CycGameModule {
    void *user;
    const uint32_t *(*picture)(void *user, int *width, int *height);
    uint32_t view_mode_choices;
    int32_t (*replay_policy)(void *user);
    bool (*view_mode_set)(void *user, int mode);
    const RuntimeMenuItem *menu_items; // appended after the runtime's own items
    uint64_t menu_item_count;
    const RuntimeMenuDesc *setting_ops; // get_value, set_value and is_enabled of the module's items
    void (*config_read)(void *user, const char *key, const char *value);
    void (*config_write)(void *user, FILE *out);
    void (*power_on)(void *user);
    void (*frame_begin)(void *user);
    void (*frame_end)(void *user);
    const CycGameOption *options;
    uint64_t option_count;
    bool (*option_set)(void *user, const char *name, const char *value);
    void (*register_commands)(void *user);
    void (*input)(void *user, uint8_t pads[2]);
    void (*event)(void *user, const SDL_Event *event, int player);
    uint32_t audio_rate;
    void (*audio)(void *user, const int16_t *samples, size_t count);
    void (*state_loaded)(void *user);
    const CycGameBindingDefaults *binding_defaults;
    bool (*overlay_active)(void *user);
    void (*overlay_draw)(void *user);
    int32_t preferred_width;
    volatile uint32_t present_rate; // written by the module while running
    void (*phase)(void *user, double phase);
    volatile uint8_t second_core;
    // Where the picture slot's last picture comes from: console column left
    // and line top at its top left corner, every console pixel scale x scale
    // pixels. 0 when the last call gave no such picture; without the slot a
    // module picture is the console picture centred in its width.
    int (*picture_geometry)(void *user, int *left, int *top, int *scale);
    // Set by the window while the emulation thread runs a frame: the module
    // then draws from its own copies and reads nothing of the machine.
    volatile uint8_t frame_running;
    // Told by the window once per game frame whose in-between pictures it
    // scheduled: how many it asked for, showed at their times, and dropped
    // (their time passed before they could be shown). Optional.
    void (*between_shown)(void *user, uint32_t asked, uint32_t shown, uint32_t dropped);
    // The picture slot's picture as a window of output_width x
    // output_height pixels shows it: where the full picture would only be
    // shown shrunk, drawn at the smallest scale that still covers what is
    // shown (the full picture otherwise). Optional; the geometry slot then
    // reports this picture's mapping.
    const uint32_t *(*picture_for_output)(void *user, int output_width, int output_height, int *width, int *height);
    // The same picture drawn straight into target (pitch pixels a row, the
    // window's own pixels) when it is width x height: 1, else 0 with
    // nothing drawn. Optional.
    int (*picture_into)(void *user, int output_width, int output_height, uint32_t *target, int pitch, int width,
                        int height);
};

// The descriptor, looked up once: the game library's
// cyc_game_module_descriptor() when the program links it (cyc_add_game does
// unless NO_MODULE is given), else null.
CycGameModule *cyc_game_module_get(void);

uint32_t cyc_game_module_audio_rate(uint32_t fallback);
// Copies the two pad bytes into extra bytes 1 and 2, then lets the module
// change them before they are latched into the joypad ports.
void cyc_game_module_input(uint8_t pads[2]);
void cyc_game_module_event(const SDL_Event *event, int player);
void cyc_game_module_frame_begin(void);
void cyc_game_module_frame_end(void);
void cyc_game_module_state_loaded(void);
void cyc_game_module_audio(const int16_t *samples, size_t count);

// Per-frame extra values the module may read, set before every frame: four
// input bytes and four 32-bit input words (bit 0 game button L, bit 1 R).
// A setter takes at most four values and zero-fills the rest (a null source
// clears them all); a getter takes the index 1..4 and answers 0 outside.
void cyc_extra_bytes_set(const uint8_t *bytes, int count);
uint8_t cyc_extra_byte_get(int index);
void cyc_extra_words_set(const uint32_t *words, int count);
uint32_t cyc_extra_word_get(int index);
