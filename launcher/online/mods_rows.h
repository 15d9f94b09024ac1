// Mod option rows: one VantryLauncherCModOption (cyc_mods.h) drawn as one
// row whose edit becomes a new value text of at most 127 characters (on/off,
// choice, number, text with an optional file picker, input binding), and the
// binding capture the run loop feeds with input events before its own
// handling. UI thread only; the edit states are process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cyc_mods.h"
#include "launcher_pages.h"

union SDL_Event;

enum { MOD_VALUE_SIZE = 128 };

// A feature's option; a change goes to set_feature_option, a refusal to
// mods_status, and the BIOS is judged again.
void draw_mod_option(LauncherModel *model, const LauncherModFeature &feature, const VantryLauncherCModOption &option);
// Each writes a new value text into value (128 bytes) and answers true when
// it did. audio_buffer: the low-latency audio package's buffer option.
bool draw_mod_number_option(const VantryLauncherCModOption &option, char *value, bool audio_buffer);
bool draw_mod_text_option(LauncherModel *model, const char *package_id, const char *feature_id,
                          const VantryLauncherCModOption &option, char *value, size_t value_size);
bool draw_mod_binding_option(const VantryLauncherCModOption &option, char *value);

// The file picker of a text option with a browse filter: a pending value is
// stored first (done gets whether it was accepted), then picker gets the
// title, the filter's patterns, its label and the completion.
typedef std::function<void(const char *title, std::vector<std::string> &patterns, const char *filter_label,
                           std::function<void(const char *)> completion)>
    ModTextPicker;
void zel_mod_text_browse(LauncherModel *model, const VantryLauncherCModProvider *provider, const char *package_id,
                         const char *feature_id, const char *option_id, const char *title, const ModTextPicker &picker,
                         const std::function<void(bool)> &done, const char *pending);
// The text row's picker completion: a chosen path (null or "": cancelled)
// stored as the option's value; a refusal goes to mods_status.
void on_mod_text_browsed(LauncherModel *model, const VantryLauncherCModProvider *provider, const char *package_id,
                         const char *feature_id, const char *option_id, const char *path);

// Number rows: the value text read as a number (characters after the digits
// or out of range: min; empty: 0), clamped; min above max counts as max = min.
int64_t mod_number_parse(const char *text, int64_t min, int64_t max);
// Clamped, then down to the grid of step (at least 1) from min.
int64_t mod_number_snap(int64_t value, int64_t min, int64_t max, int64_t step);
// Decimals shown for a scaled slider: 1, plus one per division by 10 while
// the scale is above 19.
int mod_slider_decimals(int64_t scale);

// Binding value texts: up to three pieces joined with ",".
void mod_binding_split(const char *value, std::string slots[3]);
std::string mod_binding_join(const std::string slots[3]);
// The button text of one piece ("Add...", "Wheel up", "Left mouse", a key's
// name, or the piece itself).
std::string mod_binding_label(const std::string &piece);

// The binding capture.
void launcher_mod_capture_reset(void);
bool launcher_mod_capture_active(void);
// Called by the run loop for each event while a capture is active: 1 when
// the event was captured or dropped (it then reaches nothing else).
int launcher_mod_capture_event(const SDL_Event *event);
// Whether the launcher window has keyboard focus (SDL's focus by default);
// the watchdog cancels a capture without it. Null restores the default.
void launcher_mod_capture_set_focus_source(bool (*focused)(void));
