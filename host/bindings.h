// Input bindings: which key and which controller input stands for each
// joypad button, extra game button and window action, their text forms, and
// the per-pass mapping of one keyboard and controller sample.
#pragma once

#include <cstddef>
#include <cstdint>

// An SDL scancode 1..511, 0 for none.
typedef int32_t CycKeyBinding;

// One controller input:
//   0            none
//   1..99        SDL controller button code-1
//   100..999     SDL axis (code-100)/2; odd codes the positive direction
//   1000         empty chord, same as none
//   above 1000   chord: every SDL button whose bit is set in code-1000
typedef int32_t CycPadBinding;

enum {
    CYC_PAD_AXIS_BASE = 100,
    CYC_PAD_CHORD_BASE = 1000,
    CYC_PAD_BUTTONS = 21, // SDL controller buttons 0..20
    CYC_PAD_AXES = 6,     // SDL controller axes 0..5
    CYC_KEY_COUNT = 512,
    CYC_BINDING_BUTTONS = 8, // A, B, Select, Start, Up, Down, Left, Right
    CYC_BINDING_ACTIONS = 7,
    CYC_BINDING_EXTRA = 2, // the game module's buttons L and R
    CYC_MAX_CONTROLLERS = 8,
    CYC_DEVICE_ID_SIZE = 40,
};

// Window actions, by id.
enum {
    CYC_ACTION_DISK = 0,
    CYC_ACTION_MENU = 1,
    CYC_ACTION_FAST_FORWARD = 2,
    CYC_ACTION_SCREENSHOT = 3,
    CYC_ACTION_FULLSCREEN = 4,
    CYC_ACTION_STATE_MENU = 5,
    CYC_ACTION_REWIND = 6,
};

struct CycBinding {
    CycKeyBinding key;
    CycPadBinding pad;
};

struct CycBindings {
    int32_t source[2];                  // per player: 0 none, 1 keyboard, 2 controller
    char device[2][CYC_DEVICE_ID_SIZE]; // controller GUID a player wants; empty = any
    int32_t deadzone[2];                // percent 0..100
    CycBinding buttons[2][CYC_BINDING_BUTTONS];
    CycBinding shortcuts[CYC_BINDING_ACTIONS];
    CycBinding extra[2][CYC_BINDING_EXTRA];
    uint32_t disabled_actions; // bit n: action n is not mapped at all
};

// The game module's binding defaults; every field is a text or null.
struct CycGameBindingDefaults {
    const char *profile;
    const char *label_l;
    const char *label_r;
    const char *key_l;
    const char *key_r;
    const char *pad_l;
    const char *pad_r;
    const char *shortcut_pads[CYC_BINDING_ACTIONS];
};

// One sample of the keyboard and the open controllers.
struct CycInputSample {
    const uint8_t *keys; // one byte per scancode, non-zero = pressed; may be null
    int32_t key_count;
    int32_t controllers;                   // 0..8
    uint32_t buttons[CYC_MAX_CONTROLLERS]; // bit b = SDL button b
    int16_t axes[CYC_MAX_CONTROLLERS][CYC_PAD_AXES];
    char device[CYC_MAX_CONTROLLERS][CYC_DEVICE_ID_SIZE];
};

struct CycMappedInput {
    uint8_t pad[2]; // A 0x80 ... Right 0x01
    uint8_t action[CYC_BINDING_ACTIONS];
    int32_t controller[2]; // controller index of each player, -1 for none
    int32_t extra[2];      // bit 1 L, bit 2 R
};

// Vocabulary; each lookup gives "" outside its range.
const char *cyc_binding_button_key(int index);
const char *cyc_binding_button_label(int index);
const char *cyc_binding_action_key(int id);
const char *cyc_binding_action_title(int id);
const char *cyc_binding_game_button_key(int index);
const char *cyc_binding_game_button_label(int index);

// Text forms. The formatters return the length of the text (cut to the
// buffer); the parsers return 1 and set *code, or 0 and leave it alone.
size_t cyc_binding_key_format(CycKeyBinding code, char *buffer, size_t size);
int cyc_binding_key_parse(const char *text, CycKeyBinding *code);
size_t cyc_binding_pad_format(CycPadBinding code, char *buffer, size_t size);
int cyc_binding_pad_parse(const char *text, CycPadBinding *code);
// The upper-case prompt label of one slot: "D / LB", "RT", "DISK".
size_t cyc_binding_label_upper(CycKeyBinding key, CycPadBinding pad, char *buffer, size_t size);

void cyc_bindings_defaults(CycBindings *b);
// Parses each present text of the record into its slot; null does nothing.
void cyc_bindings_apply_module_defaults(CycBindings *b, const CycGameBindingDefaults *defaults);

// Controller of each player for this sample (-1 for none).
void cyc_bindings_assign_pads(const CycBindings *b, const CycInputSample *sample, int32_t out[2]);
// One pass: pad bytes, extra bits and held actions. Allocates nothing.
void cyc_bindings_map_frame(const CycBindings *b, const CycInputSample *sample, CycMappedInput *out);
