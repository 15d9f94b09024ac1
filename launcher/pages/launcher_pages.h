// The launcher's settings pages: the settings tab with its two columns, the
// row widgets every settings page uses, the display page with its shader
// presets, the audio, input and hotkeys pages, and the completions the
// pages hand to the file pickers. Every page draws into the current window
// once per frame and changes settings only through the model's accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_picker.h"
#include "launcher_ui.h"

struct LauncherModFeature;

// ---------------------------------------------------------------------------
// Settings tab

// The last width test of draw_settings_tab (true before its first frame);
// the display and audio pages fix their height only while it holds.
extern bool settings_two_columns;

// The display page shows rows beyond its fixed ones / the audio page shows
// the SPU, language or output-device rows.
int display_rows_extended(const LauncherModel *model);
int audio_rows_extended(const LauncherModel *model);

void draw_settings_tab(LauncherModel *model, const LauncherTheme &theme);

// ---------------------------------------------------------------------------
// Row widgets

// A muted label with its hover help, then the cursor at the value widget of
// that width (right-aligned, at least one column gap after the label).
void draw_setting_label(const char *label, const LauncherTheme &theme, float value_width);
// The label alone; the value widget follows a column gap after it.
void draw_row_label(const char *label, const LauncherTheme &theme);
// Width of a value button over a (cycle, name) pair: its widest choice with
// the frame insets, at least 150, held to the space after the label.
float combo_row_width(const LauncherModel *model, const char *label, const LauncherTheme &theme,
                      LauncherOptionCycleFn cycle, LauncherOptionNameFn name);
// Raises the float at user to the text's width.
void measure_combo_item(const char *text, void *user);
// Width of a value widget whose widest content is content_width, after the
// label text (a combo adds one frame height for its arrow).
float value_column_width(const char *label, const LauncherTheme &theme, bool with_frame_height, float content_width);
// The label of a mod option row; sets the next widget's width.
void draw_mod_option_label(const char *label);

// Text drawn as an item the GUI's item hooks see (id 0, the text as label),
// so page tests find labels and values as they find buttons.
void zel_text_item(const char *text);
// The same in a theme colour.
void zel_text_item_coloured(const LauncherTheme &theme, int colour, const char *text);
// Tells the item hooks about a text the last widget drew itself (a combo's
// preview, a slider's caption); draws nothing.
void zel_text_note(const char *text);

// BeginCombo that tells the item hooks the combo's id text and its preview.
bool page_combo_begin(const char *id, const char *preview, ImGuiComboFlags flags = 0);
// The shared section title, announced to the item hooks as a text.
void page_section_title(const char *title);

// ---------------------------------------------------------------------------
// UTF-8 cutting: every label the pages shorten is cut between code points.

// The longest prefix of text of at most max_bytes bytes that ends on a code
// point boundary.
size_t zel_utf8_fit(const char *text, size_t max_bytes);
// Copies text into out (size bytes with the terminator), cut whole.
void zel_utf8_copy(char *out, size_t size, const char *text);
// Fits text into width pixels by cutting its beginning behind "…"; "…"
// alone when no tail fits. Returns the length written.
size_t ellipsize_left(const char *text, char *out, size_t size, float width);

// Opens a path or URL in the desktop (the GUI's open-in-shell hook, else
// SDL's URL opener); 1 when it was handed over.
int zel_open_in_shell(const char *path_or_url);

// ---------------------------------------------------------------------------
// Display page

void draw_video_section(LauncherModel *model, const LauncherTheme &theme);
void draw_display_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_window_scale_row(LauncherModel *model, const LauncherTheme &theme);
void draw_fullscreen_row(LauncherModel *model, const LauncherTheme &theme);
void draw_run_ahead_row(LauncherModel *model, const LauncherTheme &theme);
void draw_aspect_ratio_row(LauncherModel *model, const LauncherTheme &theme);
void draw_render_rows(LauncherModel *model, const LauncherTheme &theme);
void draw_shader_row(LauncherModel *model, const LauncherTheme &theme);
// 1 when it drew the VSync row locked by a mod, 0 when it drew nothing.
int draw_vsync_row(LauncherModel *model, const LauncherTheme &theme);

// Shader presets under assets/shaders beside the program, sorted by name.
struct ShaderPreset {
    std::string name; // "crt/royale-fast.glslp" -> "Crt Royale Fast"
    std::string path;
};
void scan_shader_presets(void);
const std::vector<ShaderPreset> &shader_presets(void);
const char *shader_folder(void);
// Another folder in place of assets/shaders (tests, benchmarks); null or ""
// restores it.
void shader_presets_set_folder(const char *folder);

// ---------------------------------------------------------------------------
// Audio, input and hotkeys pages

void draw_audio_page(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_buffer_row(LauncherModel *model, const LauncherTheme &theme);
// The audio buffer in ms on 33 positions (20..180 in steps of 5); true when
// the value changed (moved, or "Reset to Defaults": 70).
bool draw_audio_buffer_slider(const char *id, int &value);
int audio_buffer_position(int ms);
const char *audio_buffer_word(int ms);
void draw_input_page(LauncherModel *model, const LauncherTheme &theme);
void draw_hotkeys_page(LauncherModel *model, const LauncherTheme &theme);
// Bit i offers hotkey action i: the profile's mask (0..10 without one), the
// solar actions with the solar sensor, "Open launcher" with the host's flag.
uint32_t hotkey_action_mask(const LauncherModel *model);
// 1..3 columns of 280 pixels.
int hotkey_columns(float width);

// ---------------------------------------------------------------------------
// Picker completions: each forwards a chosen path to one model operation;
// a cancelled picker (null) changes nothing.

void on_game_file_picked(LauncherModel *model, const char *path);
void on_game_panel_file_picked(LauncherModel *model, const char *path);
void on_toolchain_zip_picked(LauncherModel *model, const char *path);
void on_setup_disc_picked(LauncherModel *model, const char *path);
void on_setup_disc_slot_picked(LauncherModel *model, int slot, const char *path);
void on_bios_picked(LauncherModel *model, const char *path);
void on_msu1_folder_picked(LauncherModel *model, const char *path);
void on_hd_pack_folder_picked(LauncherModel *model, const char *path);
void on_shader_picked(LauncherModel *model, const char *path);
void on_memcard_picked(LauncherModel *model, int slot, const char *path);
void on_memcard_created(LauncherModel *model, int slot, const char *path);
void on_save_import_picked(LauncherModel *model, const char *path);
void on_rom_patch_picked(LauncherModel *model, const char *path);
void on_pak_save_picked(LauncherModel *model, int port, const char *path);
void on_pak_cart_picked(LauncherModel *model, int port, const char *path);

// ---------------------------------------------------------------------------
// Dashboard and game panel

// The dashboard window's height (stored by draw_dashboard, sizes the cover),
// whether the game panel fills its column, and whether the "save" page is
// drawn in the three-player layout's compact cell.
extern float dashboard_window_height;
extern bool game_panel_fill;
extern bool save_page_compact;

void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);
// The texture fitted to width x max_height, or the placeholder card.
void draw_cover_art(const ZelTexture &texture, float max_height, float width);
// Height kept below the cover for everything else the panel shows.
float game_panel_reserve(const LauncherModel *model, float width);

// The game-file request: the title ("Select game file" when empty), the
// non-null patterns, the start path (the content when it is a regular file,
// else VANTRY_DISC_HINT when it names one).
ZelPickerRequest request_game_file(LauncherModel *model, const char *title, const char *const *patterns, int count,
                                   const char *filter_label, bool embedded);
// The same handed to the pickers with on_game_file_picked.
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded);
// "Select <content word>" with the host's filter, else the profile's.
void request_select_game(LauncherModel *model);

// Cover files of a disc profile: <folder>/<key>/ holds them; the key is 1..64
// of [A-Za-z0-9._-] not beginning with "."; otherwise nothing is listed.
enum : uint64_t { COVER_FILE_LIMIT = 32ull << 20, COVER_PIXEL_BUDGET = 33554432ull };
std::vector<std::string> scan_cover_folder(const char *folder, const char *key);
// 0 "front", 1 "back", 2 "disc", 3 other (the file name, any case).
int cover_rank(const std::string &path);
bool cover_less(const std::string &a, const std::string &b);

struct CoverGallery {
    std::string key; // the identification text the list was built for
    std::vector<ZelTexture> covers;
    unsigned index = 0;
    bool open = false; // the "Cover gallery" modal
};
extern CoverGallery cover_gallery;
// Rebuilds the gallery when the key changed: frees the textures, lists and
// loads the covers within COVER_PIXEL_BUDGET pixels in all.
void cover_gallery_sync(const char *key);
// Frees and forgets the key (tests).
void cover_gallery_reset(void);
// Another artwork folder in place of the host's or assets' (null or ""
// restores it) and another texture loader (tests draw without GL).
void cover_gallery_set_folder(const char *folder);
typedef ZelTexture (*CoverLoadFn)(const char *path);
typedef void (*CoverFreeFn)(ZelTexture *texture);
void cover_gallery_set_loader(CoverLoadFn load, CoverFreeFn free_texture);

// ---------------------------------------------------------------------------
// Save row, ROM patch, folder URIs

void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
// Ends the password editor (tests).
void save_row_reset(void);
// "file:" URI of an existing folder; false with the reason otherwise.
bool folder_to_file_uri(const char *folder, std::string *uri, std::string *error);
void path_to_file_uri(const char *path, std::string *uri);

// ---------------------------------------------------------------------------
// Setup progress and disc verification

void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);
// What the bar shows: the step's progress, else the overall one.
float setup_progress_fraction(const LauncherModel *model);
// The status text cut to the height limit at width: a code-point prefix
// with "…", or "…" alone.
void setup_status_fit(const char *text, float width, float limit, char *out, size_t size);
void draw_disc_verification(LauncherModel *model, const LauncherTheme &theme, float width);

// ---------------------------------------------------------------------------
// System page

void draw_system_controls(LauncherModel *model, const LauncherTheme &theme);
// One open-file request for a BIOS ("Select BIOS file" for a null or empty
// title); the chosen path goes to launcher_bios_set.
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);

// ---------------------------------------------------------------------------
// Mod commit services

// launcher_mods_commit (launcher_ui.h) leaves its reason in mods_status.
// The provider's last error, or "The mod operation failed.", into mods_status.
void launcher_mod_report_error(LauncherModel *model);
// Group, label, package id, then id, compared as bytes.
bool mod_feature_less(const LauncherModFeature &a, const LauncherModFeature &b);

// ---------------------------------------------------------------------------
// Transfer Pak and solar pages

// One row of the pak kinds: a port uses row 1 when launcher_pak_present.
struct LauncherPakKind {
    int kind;
    const char *label;
    void (*body)(LauncherModel *model, const LauncherTheme &theme, int port); // null: none
};
extern const LauncherPakKind launcher_pak_kinds[2];

void draw_pak_kind_combo(LauncherModel *model, int port, float width);
int pak_kind_has_body(int kind);
// The port's kind's body.
void draw_pak_body(LauncherModel *model, const LauncherTheme &theme, int port);
void draw_pak_section(LauncherModel *model, const LauncherTheme &theme, int port, float width);
void draw_tpak_page(LauncherModel *model, const LauncherTheme &theme);
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);
// Columns of at least 300 pixels for sections sections over width; the
// section width goes to section_width.
int pak_columns(float width, float gap, int sections, float *section_width);
// The status icon a port shows: 0 empty, 1 red, 2 blue, 3 yellow, 4 green.
int pak_status_icon(const LauncherModel *model, int port);

void draw_solar_page(LauncherModel *model, const LauncherTheme &theme);
// Ends both solar edits (tests).
void solar_page_reset(void);

// ---------------------------------------------------------------------------
// Setup wizard

// The job poll the wizard runs each frame it is drawn (tests spy on it);
// null restores launcher_job_poll.
void setup_wizard_set_poll(void (*poll)(LauncherModel *model));

// ---------------------------------------------------------------------------
// Memory cards: the slot cells, the save page, the card service requests and
// the Memory Card Manager over the host's LauncherCardService.

struct LauncherModel;

// One slot cell of the psx save page (slot 0 or 1).
void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int slot);
// The registry's "save" page: SAVES for battery saves, the card cells and
// Quick Mods for memory cards, and the manager's opening button.
void draw_save_page(LauncherModel *model, const LauncherTheme &theme);
// Quick Mods beside the memory cards (the mods pages draw it).
void draw_quick_mods(LauncherModel *model);

struct CardSaveState {
    std::string file_name, title, region, game_id, raw_title;
    uint64_t size = 0;
    uint32_t blocks = 0;
    std::vector<std::vector<uint8_t>> icons; // frames of 16 x 16 RGBA
};

struct CardSlotState {
    std::string path;
    bool read_only = false;
    std::vector<CardSaveState> saves;
    std::vector<std::string> notices;
    bool used[15] = {};
    bool valid_card = false, valid_structure = false;
    int free_blocks = 0;
    int selected = -1;
    std::string unavailable;
    bool loaded = false, dirty = false, writable = false;
    uint64_t token = 0;
};

// Modes of a pending file selection.
enum { CARD_PICK_OPEN = 0, CARD_PICK_SAVE_AS = 1, CARD_PICK_IMPORT = 2, CARD_PICK_EXPORT = 3 };
// Kinds of a pending action.
enum { CARD_PENDING_NONE = 0, CARD_PENDING_OPEN = 1, CARD_PENDING_REFRESH = 2, CARD_PENDING_CLOSE = 3,
       CARD_PENDING_CLOSE_LAUNCHER = 4 };
constexpr uint64_t CARD_TOKEN_CURRENT = ~0ull;

// The drag-and-drop payload "PS1_CARD_SAVE".
struct CardDragPayload {
    int32_t slot;
    int32_t pad;
    uint64_t index;
    uint64_t token;
};
static_assert(sizeof(CardDragPayload) == 24, "card drag payload layout");

struct card_manager_ui {
    const LauncherCardService *service = nullptr;
    void *handle = nullptr;
    CardSlotState slots[2];

    bool open = false;
    bool details_open = false;
    int details_slot = 0;
    std::string status;
    std::string error; // the save page's opening error
    struct {
        bool active = false;
        int mode = CARD_PICK_OPEN;
        int slot = 0;
        std::string initial;
        std::function<void(const char *)> done;
    } file;
    struct {
        int kind = CARD_PENDING_NONE;
        int slot = 0;
        std::string path;
        std::function<void()> then;
        bool prompt_open = false;
    } pending;
    struct {
        bool requested = false, popup_opened = false;
        int slot = 0;
        uint64_t token = 0;
        std::string target; // empty: the card's own file
    } save_confirm;
    struct {
        bool requested = false, popup_opened = false;
        int slot = 0;
        uint64_t index = 0, token = 0;
        std::string title, file_name;
    } delete_confirm;
    bool closed_for_launcher = false;

    void draw(LauncherModel *model);
    void dialogs(LauncherModel *model);
    void request_open(int slot, std::function<void()> then = {});
    void request_save(int slot);
    void request_import(int slot);
    void request_export(int slot);
    void copy_selected(int slot);
};
extern card_manager_ui card_manager;

// Fills a request (token CARD_TOKEN_CURRENT: the slot's current token) and
// sends it; throws std::runtime_error "No card service" without a service
// and the service's text when it refuses. Success rebuilds both slots.
void card_service_request(int op, int slot, uint64_t index, int target, const char *path, int confirm,
                          uint64_t token);
// Records the pending file selection; throws "A file selection is already
// pending" while one is active.
void card_manager_request_file(int mode, int slot, const std::string &initial,
                               std::function<void(const char *)> done);
void card_manager_run_pending(void);
// Save Card (As): op 7 with a path, else op 6; true on success, else the
// error in the status line.
bool card_manager_save_card(int slot, const std::string &path);
void card_manager_pick_done(int slot, const char *path);
void on_card_open_done(int slot, const char *path, std::function<void()> then);
void on_card_import_done(int slot, const char *path);
void on_card_export_done(int slot, uint64_t index, uint64_t token, const char *path);
void on_card_copy_done(int slot, uint64_t index, int target, uint64_t token);
void on_backup_folder_picked(int index, const char *path);
// The export file's proposal: the card's folder, the save's PS1 name made
// safe as one file name, ".mcs".
std::string card_export_path(const std::string &card_path, const std::string &save_name);
// The longest whole-character prefix that fits width with "..." appended.
std::string ellipsize_text(const char *text, float width);
void draw_card_pane(int slot, ImVec2 size);
// A delivered "PS1_CARD_SAVE" payload onto slot: only 24 bytes copy (op 2
// with the payload's token); false for anything else.
bool card_manager_drop(int slot, const void *data, size_t size);
