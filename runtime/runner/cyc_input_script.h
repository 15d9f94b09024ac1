// Scripted input: a text file that says, frame by frame, which buttons each
// of four players holds, per-player overrides of the frame's extra input
// bytes, the extra 32-bit input words (game buttons L and R), and cheat
// commands. The loader reads the whole file before the first frame; the
// headless run applies every kind of step, the window the pad bytes and the
// extra words.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
    CYC_STEP_PAD = 0,            // the player's pad byte
    CYC_STEP_OVERRIDE = 1,       // set the player's override of the extra byte
    CYC_STEP_OVERRIDE_CLEAR = 2, // clear that override
    CYC_STEP_EXTRA_WORD = 3,     // the player's extra 32-bit word
};

struct CycInputStep {
    int64_t frame;
    uint8_t player; // 0..3
    uint8_t buttons;
    uint8_t kind;
    uint32_t extra_word; // bit 0 game button L, bit 1 R
};

// What the applied steps left; kept until a later step changes it.
struct CycInputScriptState {
    uint8_t pads[4];
    uint8_t override_on[4];
    uint8_t override_byte[4];
    uint32_t extra_words[4];
    uint8_t extra_set[4];
    uint8_t active;          // a windowed run's script is loaded
    uint32_t cheat_commands; // cheat commands the scripts scheduled
    // Disk events already scheduled elsewhere (--fds-event), counted in the
    // loader's summary line.
    uint32_t other_disk_events;
};
extern CycInputScriptState cyc_input_script_state;

// 1 loaded, 0 refused (the reason is on stderr). Appends to the step list
// and the cheat schedule.
int cyc_input_script_load(const char *path);
// Applies the steps due at the frame, in file order, from the next-step
// index on; with pads_only the override steps are passed over.
void cyc_input_script_apply(int64_t frame, bool pads_only);
// The step list (tests and status).
uint32_t cyc_input_script_step_count(void);
const CycInputStep *cyc_input_script_steps(void);
// Empties the step list and the state (tests).
void cyc_input_script_reset(void);

// The window's side: with an active script, applies the pad and extra-word
// steps due at the frame and copies up to four pad bytes (at most length)
// into pads; returns the active flag (0: nothing done).
uint8_t cyc_input_script_frame(int64_t frame, uint8_t *pads, size_t length);
// The extra words of the first min(count, 4) players that a step set; the
// other entries stay as they were.
void cyc_input_script_extras(uint32_t *words, size_t count);
