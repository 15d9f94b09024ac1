// The launcher's frame, footer, page registry and the small widgets every
// page shares. All of it draws with Dear ImGui into the current window and
// runs on the UI thread; the widgets take their colours from the theme the
// run loop publishes (launcher_theme_current).
#pragma once

#include <cstddef>

#include "imgui_compat.h"
#include "launcher_shell.h"

// ---------------------------------------------------------------------------
// Page registry: every page the dashboard, the settings tab and the
// controller-configuration tab can show is one row of launcher_pages; a
// profile lists per tab the keys it shows.

typedef int (*LauncherPageVisibleFn)(const LauncherModel *model);
typedef void (*LauncherPageDrawFn)(LauncherModel *model, const LauncherTheme &theme);

struct LauncherPage {
    const char *key;               // null only in the end row
    int tab;                       // 0 dashboard, 1 settings, 2 controller configuration
    int column;                    // 0 left, 1 right, 2 full width below
    LauncherPageVisibleFn visible; // null: always visible once listed
    LauncherPageDrawFn draw;
};

enum { LAUNCHER_PAGE_ROWS = 12 };
// Twelve rows and the end row.
extern const LauncherPage launcher_pages[LAUNCHER_PAGE_ROWS + 1];

// The row of key when the profile's list holds it and its predicate passes;
// else null. The list is one of the profile's three arrays (never null).
const LauncherPage *launcher_find_page(const char *const *list, const char *key, const LauncherModel *model);

int page_save_visible(const LauncherModel *model);
int page_solar_visible(const LauncherModel *model);
int page_identity_visible(const LauncherModel *model);
int page_tpak_visible(const LauncherModel *model);
int page_input_visible(const LauncherModel *model);
int page_system_visible(const LauncherModel *model);

const char *zel_backend_name(void);
const LauncherPage *zel_page_table(void);
// The first row whose key equals key (bytes); null for a null key.
const LauncherPage *zel_page_find(const char *key);
// 0 for a null row, 1 without a predicate, else the predicate's answer as 0/1.
int zel_call_optional(const LauncherPage *row, const LauncherModel *model);

// ---------------------------------------------------------------------------
// Texts

// The text, or "" for null: every label and value the launcher shows.
const char *zel_text_or_empty(const char *text);
// Keeps at most 127 characters; null or "" empties it.
void zel_set_version_text(const char *text);
const char *zel_version_text(void);

// ASCII case-insensitive equality and substring test. Nothing occurs in an
// empty text; an empty needle occurs in any other.
int str_equal_nocase(const char *a, const char *b);
int str_contains_nocase(const char *haystack, const char *needle);

// ---------------------------------------------------------------------------
// Shared widgets

// Begins a child with a transparent background; the caller ends the child
// and pops one colour.
bool begin_transparent_child(const char *id, ImGuiChildFlags child_flags, ImGuiWindowFlags window_flags,
                             const ImVec2 &size);
void draw_section_title(const char *title);
void draw_verdict_mark(bool good, const LauncherTheme &theme);
void draw_meta_row(const char *label, const char *value, const LauncherTheme &theme, bool show_mark, bool good);
// The texture scaled to fit the box, or a dummy of the box's size.
void draw_fitted_image(const ZelTexture &texture, float width, float height);
void draw_readonly_field(const char *id, char *buffer, size_t size, const LauncherTheme &theme);
// A 150-pixel high clickable card; true when clicked.
bool draw_choice_card(const LauncherTheme &theme, const char *id, const char *title, const char *body, bool selected,
                      float width);
void draw_launcher_backdrop(const ImVec2 &position, const ImVec2 &size);

// ---------------------------------------------------------------------------
// Pages the frame and the registry reach in the pages library
// (launcher_pages.h)

void draw_settings_tab(LauncherModel *model, const LauncherTheme &theme);
void draw_controller_page(LauncherModel *model, const LauncherTheme &theme);
void draw_controller_config_page(LauncherModel *model, const LauncherTheme &theme);
// The psx chord hint under shortcut tables.
void draw_psx_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
void draw_video_section(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_page(LauncherModel *model, const LauncherTheme &theme);
void draw_input_page(LauncherModel *model, const LauncherTheme &theme);
void draw_hotkeys_page(LauncherModel *model, const LauncherTheme &theme);
void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int logical_width);
void draw_game_page(LauncherModel *model, const LauncherTheme &theme);
void draw_system_page(LauncherModel *model, const LauncherTheme &theme);
void draw_rom_patch(LauncherModel *model, const LauncherTheme &theme);
void draw_tpak_page(LauncherModel *model, const LauncherTheme &theme);
void draw_solar_page(LauncherModel *model, const LauncherTheme &theme);
// The "First-run setup" modal, drawn every frame of the loop and the frame.
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_save_page(LauncherModel *model, const LauncherTheme &theme);
// The Memory Card Manager and its service requests (the run loop's turns):
// draw the window; 1 while an open manager holds unsaved drafts; a close
// for the launcher that asks about them; 1 once (then cleared) when that
// close went through; forget the service and every state; start the
// picker of a pending file selection.
void card_manager_draw(LauncherModel *model, const LauncherTheme &theme);
int card_manager_has_unsaved(void);
void card_manager_request_close(void);
int card_manager_quit_requested(void);
void card_manager_reset(void);
void card_service_run_pending(LauncherModel *model);
// Frees the game panel's cover textures (the loop's end).
void cover_gallery_free(void);
// PLAY's mod step where no commit job runs: 1 when PLAY may go on.
int launcher_mods_commit(LauncherModel *model);

// ---------------------------------------------------------------------------
// Frame and footer

void draw_launcher_frame(LauncherModel *model, const LauncherTheme &theme, int logical_width);
void draw_launcher_footer(LauncherModel *model, const LauncherTheme &theme);
// The large animated button of PLAY and the netplay actions: 1 when pressed
// and enabled.
int draw_play_button(const char *id, const char *label, int enabled, int with_play_icon, const ImVec2 &size);

// The disabled PLAY's tooltip: the first reason that applies.
void launcher_play_blocked_reason(const LauncherModel *model, char *out, size_t size);

// The built-in file browser's body for one frame (in_popup: close the
// host's popup when it finishes) and the frame's warning box of the pickers.
void zel_builtin_picker_draw(const LauncherTheme &theme, int in_popup);
void draw_picker_warning_modal(void);

// Footers narrower than this on the lobby list fold their actions into a menu.
enum { LAUNCHER_FOOTER_COMPACT_WIDTH = 708 };
