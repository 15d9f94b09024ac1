// The launcher's records, codes and operations: the host's description of
// its game and services (LauncherHostConfig), the stored settings block
// (LauncherSettings) and the one flat model every accessor, job, page and
// binding routine reads and writes (LauncherModel).
//
// A host fills the host record with plain fields; every text and list it
// points to stays valid while the launcher runs. An all-zero host record
// offers nothing. Accessors take the model first, answer a neutral value
// for a null model and clamp out-of-range arguments instead of failing.
// Where the pages' own word for a field differs, it follows in brackets.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherNetplayProvider;    // the host's netplay table
struct VantryLauncherCModProvider; // the host's mod provider
struct LauncherCardService;        // the host's memory-card service
struct LauncherJob;
struct LauncherSettings;

// ---------------------------------------------------------------------------
// Codes

enum LauncherAction : int32_t {
    LAUNCHER_ACTION_NONE = 0, // the launcher keeps running
    LAUNCHER_ACTION_PLAY = 1,
    LAUNCHER_ACTION_CLOSE = 2,
    LAUNCHER_ACTION_RESTART = 3, // restart after a build job
};

enum LauncherRunResult : int32_t {
    LAUNCHER_RUN_PLAY = 0, // the game path is in the host's out buffer
    LAUNCHER_RUN_CLOSED = 1,
    LAUNCHER_RUN_FAILED = 2, // no window, or the file-picker self-test ran
    LAUNCHER_RUN_RESTART = 3,
    LAUNCHER_RUN_ENDED = 4, // end_requested: the settings are not handed back
};

enum LauncherContentStatus : int32_t {
    LAUNCHER_CONTENT_NONE = 0,
    LAUNCHER_CONTENT_VERIFIED = 1,
    LAUNCHER_CONTENT_NOT_VERIFIED = 2, // the host gives no expectation
    LAUNCHER_CONTENT_WRONG = 3,        // another known dump
    LAUNCHER_CONTENT_UNKNOWN = 4,
    LAUNCHER_CONTENT_ARCHIVE = 5,
    LAUNCHER_CONTENT_UNREADABLE = 6,
};

enum LauncherJobKind : int32_t {
    LAUNCHER_JOB_DISC_PREPARE = 0,
    LAUNCHER_JOB_REBUILD = 1,
    LAUNCHER_JOB_TOOLCHAIN = 2,
    LAUNCHER_JOB_FMV_OPTIMIZE = 3,
    LAUNCHER_JOB_FMV_TIMING = 4,
    LAUNCHER_JOB_BIOS_PREPARE = 5,
    LAUNCHER_JOB_CONTENT_IMPORT = 6,
};

// Launcher pages by `page`.
enum {
    LAUNCHER_PAGE_DASHBOARD = 0,
    LAUNCHER_PAGE_SETTINGS = 1,
    LAUNCHER_PAGE_CONTROLLER = 2,
    LAUNCHER_PAGE_LOBBY_LIST = 3,
    LAUNCHER_PAGE_MODS = 4,
    LAUNCHER_PAGE_ASSIST = 5,
    LAUNCHER_PAGE_CREDITS = 6,
    LAUNCHER_PAGE_LOBBY_ROOM = 7,
    LAUNCHER_PAGE_NETPLAY_CHOOSER = 8,
    LAUNCHER_PAGE_SIGN_IN = 9,
};

// Limits of the records below.
enum {
    LAUNCHER_PATH_MAX = 512, // path fields: 511 characters kept
    LAUNCHER_PLAYERS = 8,
    LAUNCHER_PAD_BUTTONS = 24,
    LAUNCHER_SHORTCUTS = 16,
    LAUNCHER_DISCS = 8,
    LAUNCHER_PAK_PORTS = 4,
    LAUNCHER_CAMERA_KEYS = 12,
    LAUNCHER_HOTKEY_ACTIONS = 20,
    LAUNCHER_LABEL_MAX = 32,
    LAUNCHER_BUILT_PATH_MAX = 1100, // paths built from a folder and a name
    LAUNCHER_CFG_LINE_MAX = 1024,   // a remembered path read back: 1,023 characters
};

// ---------------------------------------------------------------------------
// Records the host's callbacks fill

// Zeroed before each call. The NES host writes usable, message and
// usable_without_file.
struct LauncherBiosVerdict {
    int32_t usable;
    int32_t retail;
    char message[160];
    int32_t needs_preparing;
    int32_t usable_without_file;
};

// What disc_identify fills (zeroed before the call).
struct LauncherDiscVerification {
    char serial[16];
    char region[8];
    int32_t header_ok;
    int32_t state; // 1 verified, 2 with warnings, 3 failed, else not recognised
    int32_t track_count;
    int32_t tracks_ok;
    char disc_text[65];
    char note[160];
    int32_t sbi_state; // 2 present and matching, 1 missing, 0 not needed
    int32_t close;     // asks the launcher to close
};

struct LauncherDiscDescriptor {
    int32_t number; // 0: slot + 1
    const char *label;
    const char *default_path;
};

struct LauncherKnownDump {
    const char *name;
    const char *sha256_hex;
    const char *sha1_hex;
    const char *crc32_hex;
    int32_t supported;
    const char *note;
};

// One Transfer Pak port's cartridge, as the host's pak_info describes it.
struct LauncherPakInfo {
    char title[64];
    char save_name[64];
    char cart_id[16];
    int32_t status; // 1..4
    int32_t reserved;
};

// What memcard_inspect fills (zeroed before the call).
struct LauncherMemcardInspection {
    int32_t formatted;
    int32_t unused;
    uint8_t block_used[15]; // one byte per block 0..14
    uint8_t unused_tail;
};

// ---------------------------------------------------------------------------
// The host's memory-card service: the launcher edits PS1 cards only as
// drafts the service keeps; it never parses a card itself. Records are
// little-endian with natural alignment.

enum LauncherCardOp : int32_t {
    LAUNCHER_CARD_OPEN = 0,             // open the card file at path into the slot's draft
    LAUNCHER_CARD_DISCARD = 1,          // drop the slot's draft (confirm 1)
    LAUNCHER_CARD_COPY = 2,             // copy save index to the target slot's draft
    LAUNCHER_CARD_DELETE = 3,           // delete save index from the draft (confirm 1)
    LAUNCHER_CARD_IMPORT = 4,           // import the save file at path
    LAUNCHER_CARD_EXPORT = 5,           // export save index to path (.mcs)
    LAUNCHER_CARD_SAVE = 6,             // write the draft to its own file (confirm 1)
    LAUNCHER_CARD_SAVE_AS = 7,          // write the draft to a new file at path (confirm 1)
    LAUNCHER_CARD_BACKUP_PRIMARY = 8,   // set the primary backup folder to path
    LAUNCHER_CARD_BACKUP_SECONDARY = 9, // set the secondary backup folder to path
};

struct LauncherCardRequest {
    int32_t op; // LauncherCardOp
    int32_t slot;
    int32_t target_slot;
    int32_t confirm;
    uint64_t index;   // save index within the slot's draft
    uint64_t token;   // the draft token the request is based on
    const char *path; // UTF-8, never null
};
static_assert(sizeof(LauncherCardRequest) == 40, "card request layout");
static_assert(offsetof(LauncherCardRequest, index) == 16 && offsetof(LauncherCardRequest, token) == 24 &&
                  offsetof(LauncherCardRequest, path) == 32,
              "card request layout");

struct LauncherCardSaveInfo {
    const char *file_name; // the PS1 directory name
    const char *title;     // decoded
    const char *region;
    const char *game_id;
    const char *raw_title; // Shift-JIS as stored
    uint64_t size;         // bytes
    uint32_t blocks;
    uint32_t icon_frames;          // 0..3
    uint8_t icons[3][16 * 16 * 4]; // RGBA
};
static_assert(sizeof(LauncherCardSaveInfo) == 3128, "card save layout");
static_assert(offsetof(LauncherCardSaveInfo, size) == 40 && offsetof(LauncherCardSaveInfo, icons) == 56,
              "card save layout");

struct LauncherCardSlotInfo {
    const char *path;   // card file, or null
    const char *reason; // why the card is unavailable, or null/empty
    const char *notice; // kept with the slot when non-empty
    int32_t open;
    int32_t valid_card; // formatted and readable
    int32_t valid_structure;
    int32_t writable;
    int32_t dirty;
    int32_t free_blocks;  // 0..15
    uint16_t used_blocks; // bit i: block i + 1 in use
    uint64_t token;       // changes whenever the draft changes
    uint64_t save_count;
    const LauncherCardSaveInfo *saves;
};
static_assert(sizeof(LauncherCardSlotInfo) == 80, "card slot layout");
static_assert(offsetof(LauncherCardSlotInfo, open) == 24 && offsetof(LauncherCardSlotInfo, used_blocks) == 48 &&
                  offsetof(LauncherCardSlotInfo, token) == 56 && offsetof(LauncherCardSlotInfo, saves) == 72,
              "card slot layout");

struct LauncherCardService {
    int32_t version; // 1; anything else means no service
    void *(*create)(void);
    void (*destroy)(void *handle);
    const LauncherCardSlotInfo *(*slot_info)(void *handle, int slot);
    // Non-zero: done; zero: refused with the reason in error.
    int (*request)(void *handle, const LauncherCardRequest *request, char *error, size_t error_size);
    const char *(*backup_folder)(void *handle, int index); // 0 primary, 1 secondary
};

// A negotiated match handed to the game; valid when `valid` is not 0.
struct LauncherNetplayLaunch {
    int32_t valid;
    int32_t slot;
    uint32_t session_id;
    uint8_t session[236]; // the provider's own description
};

typedef void (*LauncherJobProgressFn)(LauncherJob *job, const char *text, float fraction);
// (input, output, output size, message, message size, progress, job) -> 1/0
typedef int (*LauncherBuildFn)(const char *input, char *output, int32_t output_size, char *message,
                               int32_t message_size, LauncherJobProgressFn progress, LauncherJob *job);

// ---------------------------------------------------------------------------
// Console profiles: one static row per console.

struct LauncherPadButton {
    const char *name;
    int32_t index; // pad-button index of the binding tables
};

struct LauncherControllerType {
    int32_t type;
    const char *name;
    int32_t button_count;
};

struct LauncherModel;

struct LauncherConsoleProfile {
    const char *id; // "nes", "snes", "psx", ...
    const char *display_name;
    const char *binding_id; // null: no binding tables of its own
    const char *content_word;
    const LauncherPadButton *buttons; // in binding-table order
    int32_t button_count;
    const char *pad_image;
    const char *analog_pad_image;
    const char *digital_pad_image;
    int32_t player_cap;
    int32_t key_slots; // 2: a second key per button; 0 counts as 1
    const LauncherControllerType *controller_types;
    int32_t controller_type_count;
    int32_t pad_column;         // the controller page shows pad bindings too
    const int32_t *bind_layout; // column by column
    int32_t bind_layout_columns;
    int32_t bind_layout_rows;
    int32_t tpak_limit; // Transfer Pak ports follow the player count alone
    int32_t save_kind;  // 0 none, 1 battery save, 2 memory cards
    int32_t save_slot_count;
    int (*memcard_probe)(const LauncherModel *model, int slot);
    int32_t profile_option;
    int32_t disc_based;
    int (*disc_identify_fallback)(LauncherModel *model, LauncherDiscVerification *record);
    int32_t hotkey_mask;                // bit i offers hotkey action i
    const char *const *dashboard_pages; // null-terminated page keys
    const char *const *settings_pages;
    const char *const *controller_config_pages;
    const char *const *screen_models;
    int32_t screen_model_count;
    const char *const *content_patterns;
    int32_t content_pattern_count;
    const char *filter_text;
    const char *const *renderer_pair; // two names, or null
    int32_t sample_rate_hidden;
    const char *brand_image;
    const char *wordmark_image;
};

// ---------------------------------------------------------------------------
// The host record

struct LauncherHostConfig {
    const char *title; // null shows "Unknown Game"
    const char *subtitle;
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    const uint8_t (*expected_sha256)[32]; // accepted digests, compared as bytes
    uint64_t expected_sha256_count;
    const char *const *expected_sha1; // 40 hex digits, any case
    uint64_t expected_sha1_count;
    int32_t widescreen_fixed_offered;
    int32_t max_players; // 0 means 2, else 1..8, then the profile's cap
    int32_t msu1;
    uintptr_t msu1_word;
    const char *msu1_patch_path;
    const char *battery_save_path;
    const char *platform_name; // picks the console profile
    const char *console_id;
    const char *settings_path;   // launcher-window.ini and binding files go beside it
    const char *binding_file;    // [binding_path]; empty = the console's default
    int32_t analog_row;          // [controller_type_option]
    int32_t multitap_analog_row; // [controller_type_buttons]
    int32_t analog_mode;         // 0..2
    int32_t tpak_page;           // [pak_feature]
    uint32_t view_mode_flags;    // bit 1: 16:9, bit 2: 21:9 in the view-mode cycle
    int32_t window_size_row;
    int32_t renderer_row;
    int32_t supersampling_row;
    int32_t antialiasing_row;
    int32_t texture_filter_row;
    int32_t screen_model_row;
    int32_t frame_interpolation_row;
    int32_t hq_spu_row;
    int32_t skip_fmv_row;
    int32_t spare_row;
    int32_t bios_required; // [bios_entry]
    int32_t shared_deadzone;
    const char *content_word; // null = "ROM"
    const char *const *languages;
    int32_t language_count;
    int (*disc_identify)(const char *path, LauncherDiscVerification *out, const LauncherConsoleProfile *profile,
                         void *reserved);
    int (*memcard_inspect)(const char *card_path, LauncherMemcardInspection *out);
    void *mod_prepare_data;
    const char *const *aspect_names;
    int32_t aspect_count;
    int32_t aspect_row_flag;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_names;
    int32_t renderer_count;
    const char *const *renderer_ids; // as many as the names
    const char *renderer_note;
    int32_t pak_port_limit; // 0..4
    int (*pak_info)(const char *cart_path, const char *save_path, LauncherPakInfo *out, void *reserved);
    int32_t controller_extra_row;
    int32_t keyboard_mouse; // [keyboard_mouse_feature]
    int32_t integer_scaling_row;
    int32_t hd_pack_row;
    const char *password_path;
    const char *password_label;
    const char *password_record_path;
    uintptr_t password_record_word;
    int32_t password_record_file_size; // 0 or less: 2,048
    int32_t password_record_offset;
    int32_t zapper_section; // [zapper_supported]
    int32_t solar_page;     // [solar_sensor]
    int32_t view_mode_lock;
    int32_t netplay_enabled;
    LauncherNetplayProvider *netplay_provider; // [netplay]
    int32_t netplay_restart;
    const char *netplay_message;
    int32_t force_setup;
    int (*bios_check)(const char *bios_path, LauncherBiosVerdict *out, void *reserved1, void *reserved2);
    int (*disc_prepare_simple)(const char *input, char *output, int32_t output_size, char *message,
                               int32_t message_size);
    uint8_t build_record[16];
    const char *cfg_name; // remembered content path file; null or empty = "rom.cfg"
    void (*path_save_single)(void *user, const char *content_path, const char *bios_path);
    uintptr_t extra_data;
    VantryLauncherCModProvider *mod_provider;
    int32_t gyro_row; // [gyro_feature]
    int32_t scaling_filter_row;
    int32_t affine_smoothing_row;
    const char *const *screen_layouts;
    int32_t screen_layout_count;
    int32_t build_switch;
    uintptr_t disc_job_word;
    const char *disc_prepare_status;
    const char *disc_ready_text;
    LauncherBuildFn disc_prepare; // preferred over disc_prepare_simple
    LauncherBuildFn rebuild;      // [rebuild_routine]
    int32_t rebuild_after_disc;   // [prepare_rebuilds]
    int32_t restart_after_build;
    const char *build_status_text;
    const char *build_complete_text;
    LauncherBuildFn pgo_optimize; // [fmv_optimize_routine]
    const char *fmv_optimize_status;
    const char *fmv_optimize_complete_text;
    LauncherBuildFn fmv_timing;
    const char *fmv_timing_status;
    const char *fmv_timing_complete_text;
    int32_t setup_mode;        // [build_required]
    int32_t toolchain_offered; // [toolchain_step]
    int (*toolchain_probe)(void);
    int (*toolchain_ensure)(int32_t mode, const char *archive_path, char *message, int32_t message_size,
                            LauncherJobProgressFn progress, LauncherJob *job);
    int32_t rewind_rows;
    int32_t vsync_row;
    int32_t build_enabled; // [build_gate]; without it no build-only field is kept
    int (*toolchain_versions)(char installed[64], char latest[64]);
    const char *(*startup_text)(void);
    uint8_t view_mode_defaults[16];
    const LauncherSettings *defaults_block; // "Restore Defaults"; null hides it
    int32_t assist_mode;                    // [assist_shortcuts]
    const char *assist_text;
    const char *credits_text;
    int32_t host_bindings;
    const char *const *shortcut_names;
    int32_t shortcut_count; // 0..16
    int32_t identity_page;
    const char *identity_text;
    int32_t shader_row;
    int32_t fmv_filter_row;
    const int32_t *shortcut_default_keys; // 16 codes [shortcut_key_defaults]
    const int32_t *shortcut_default_pads; // 16 codes
    int32_t assist_count_min;             // 2 when below 1 [ff_speed_min]
    int32_t assist_count_max;             // at least the minimum [ff_speed_max]
    int32_t patch_offered;
    uintptr_t mod_prepare_request;
    const char *patch_cache_dir;
    const char *patch_expected_sha1;
    const LauncherDiscDescriptor *disc_set;
    int32_t disc_count;      // at most 8 taken
    const char *window_icon; // [icon_path]
    void (*path_save_discs)(void *user, const char *const *disc_paths, int32_t slot_count, const char *bios_path,
                            int32_t slots_filled);
    int32_t stylus_row;
    int (*sbi_resolve)(const char *disc_path, const char *sbi_path, char *out, int32_t out_size, char *note,
                       int32_t note_size);
    int32_t frame_blend_row;
    int32_t run_ahead_row;
    int32_t in_game; // [resume_mode]
    int32_t hotkeys_page_flag;
    int32_t scanlines_row;
    uintptr_t netplay_seats;
    int32_t netplay_seat_count; // 0..16
    const char *const *image_patterns;
    int32_t image_pattern_count;
    const char *image_filter_label; // [image_filter_text]
    const char *bios_word;
    const char *const *bios_patterns;
    int32_t bios_pattern_count;
    const char *bios_picker_title; // [bios_filter_text]
    int (*bios_verify)(void *user, const char *bios_path, const char *content_path, LauncherBiosVerdict *out);
    void *bios_user_data; // first argument of bios_verify and the path-save callbacks
    int32_t host_saves_paths;
    const char *const *internal_resolution_names;
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_note;
    int32_t render_thread_rows;
    void (*netplay_active)(int32_t entered, int32_t page); // [netplay_active_callback]
    int (*bios_prepare)(const char *input, char *message, int32_t message_size, LauncherJobProgressFn progress,
                        LauncherJob *job); // [bios_prepare_routine]
    const char *bios_prompt_title;         // [prepare_step_title]
    const char *bios_prompt_help;          // [prepare_help]
    const char *bios_prompt_button;        // [prepare_button_label]
    const char *bios_prepare_status;
    const char *bios_ready_text;
    int32_t assist_special_device; // 1-based shortcut row with the chord encoding
    const char *const *texture_filter_names;
    const uint32_t *texture_filter_values;
    int32_t texture_filter_count;
    const LauncherKnownDump *known_dumps;
    int32_t known_dump_count;
    const char *known_dump_note;
    int (*identify_unknown)(void *user, const uint8_t *data, size_t size, char *out, int32_t out_size);
    void *identify_unknown_data;
    int32_t assist_profile_count; // 1..1000, else 1 [ff_speed_scale]
    int32_t content_locked;
    uintptr_t content_locked_arg;
    int32_t content_locked_flag;
    int32_t linear_filter_hidden;
    LauncherCardService *card_service;
    int32_t vrr_allowed;
    int32_t present_flag;
    int32_t memcard_limit;      // 0 = none
    int32_t quick_mods_offered; // a Quick Mods cell beside the memory cards
};

// ---------------------------------------------------------------------------
// The stored settings block. Words the NES host does not use serve other
// consoles' pages and are carried unchanged.

struct LauncherSettings {
    int32_t render_mode;  // 2 once a shader preset is chosen
    int32_t window_scale; // 1..6
    int32_t fullscreen;   // 0 off, 1 borderless, 2 exclusive
    int32_t linear_filter;
    int32_t widescreen_fixed;
    int32_t audio_enabled;
    int32_t sample_rate;                    // 32000, 44100, 48000, 32040
    int32_t volume;                         // 0..100
    int32_t input_source[LAUNCHER_PLAYERS]; // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[LAUNCHER_PLAYERS];     // percent [pad_deadzone]
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_folder[512];
    int32_t controller_type[LAUNCHER_PLAYERS];
    int32_t view_mode;    // 0 4:3, 1 16:9, 2 21:9, or a host view-mode index
    int32_t window_width; // 960, 1280, 1600, 1920
    int32_t renderer_index;
    int32_t supersampling; // 1..4
    int32_t antialiasing;  // 0, 2, 4, 8
    int32_t texture_filter;
    int32_t screen_model;
    int32_t frame_interpolation;
    int32_t present_target; // 0 display refresh, 90, 120, 144, 165, 240
    int32_t hq_spu;
    int32_t skip_fmv;
    int32_t fmv_flag;
    int32_t language;
    char bios_path[512]; // "" = built-in or automatic
    char memcard_path[2][512];
    int32_t memcard_enabled[2];
    char audio_device[128];                // "" = system default
    int32_t pak_state[LAUNCHER_PAK_PORTS]; // > 0 inserted, < 0 none, 0 by the cartridge path
    char pak_cart_path[LAUNCHER_PAK_PORTS][512];
    char pak_save_path[LAUNCHER_PAK_PORTS][512];
    int32_t keyboard_mode;   // player 1: 0 keyboard, 1 keyboard + mouse [keyboard_mouse]
    float mouse_sensitivity; // 0.01..0.5
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_buttons[3]; // pad button index per mouse button, -1 none
    int32_t integer_scale;
    int32_t hd_pack_enabled;
    char hd_pack_dir[512];
    int32_t profile_option; // 1..16, default 8
    int32_t aspect_adaptive_state;
    char player_name[64];
    LauncherNetplayLaunch netplay_match;   // [netplay_launch]
    char pad_device[LAUNCHER_PLAYERS][40]; // GUID text [pad_guid]
    float gyro_sensitivity;                // 0.25..4
    int32_t sharp_fractional;
    int32_t affine_smoothing;
    char solar_postal_code[16];
    char solar_country[8];
    int32_t solar_live;     // 1 fixed level, 0 live sensor
    int32_t solar_level;    // 0..8
    int32_t solar_full_sun; // 300..1200 W/m2
    int32_t screen_layout;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t key_bindings[LAUNCHER_PLAYERS][LAUNCHER_PAD_BUTTONS]; // [host_keys]
    int32_t pad_bindings[LAUNCHER_PLAYERS][LAUNCHER_PAD_BUTTONS]; // [host_pads]
    int32_t assist_count;                                         // assist_count_min..max [ff_speed]
    int32_t shortcut_keys[LAUNCHER_SHORTCUTS];
    int32_t shortcut_pads[LAUNCHER_SHORTCUTS];
    int32_t rewind_depth;    // 50, 100, 150, 200
    int32_t rewind_interval; // 1, 4, 8, 12, 15, 30
    char shader_path[512];
    int32_t fmv_filter; // 1..4
    int32_t vsync_mode; // 1 on, 2 off, 3 adaptive, 4 VRR
    int32_t patch_enabled;
    char patch_path[512];
    char patched_source[512]; // content the last patched ROM was built from
    char patched_sha1[41];
    char patched_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number; // 1-based
    int32_t stylus;      // -1 off, 1 on
    int32_t frame_blend;
    int32_t run_ahead; // 0..4
    char renderer_id[64];
    int32_t pad_slot[LAUNCHER_PLAYERS]; // gamepad instance id + 1, 0 none
    int32_t scanlines;
    int32_t scanline_strength; // 1..100
    int32_t netplay_seat;
    int32_t internal_resolution;
    int32_t zapper_mouse;     // 1 on, -1 off, 0 never set (reads as on) [host_zapper_mouse]
    int32_t zapper_crosshair; // [host_zapper_crosshair]
    int32_t render_thread;
    int32_t present_thread;
    int32_t frame_generation; // "Smooth motion"
    int32_t block_flag;
    int32_t assist_tools_enabled;
    int32_t ff_toggle_mode; // 0 hold, 1 toggle
    char console_nickname[64];
    int32_t ignore_aspect_ratio; // a SNES host's stretch switch (its config.ini bridge)
};

// ---------------------------------------------------------------------------
// The model: built by launcher_model_init, alive for one run_window call.

struct LauncherModel {
    const char *title; // "Unknown Game" when the host gives none
    const char *subtitle;
    const char *platform_name;
    const char *cfg_name;
    uint8_t widescreen_fixed_offered;
    uint8_t msu1;
    uintptr_t msu1_word;
    const char *msu1_patch_path;
    uint8_t msu1_prompt_open;
    uint8_t msu1_patch_handled;
    uint8_t save_page; // [battery_save_offered]
    const char *battery_save_path;
    uint8_t solar_page;
    uint8_t in_game; // [resume_mode]
    uint8_t hotkeys_page_flag;
    uint8_t integer_scaling_row;
    uint8_t hd_pack_row;
    const char *settings_path; // the host's settings file; moderation.ini goes beside it

    // Password entry.
    const char *password_path;
    const char *password_label;
    const char *password_record_path;
    uintptr_t password_record_word;
    int32_t password_record_file_size;
    int32_t password_record_offset;
    char password_text[128];

    uint8_t zapper_section;
    uint8_t zapper_mouse_state;     // [zapper_mouse]
    uint8_t zapper_crosshair_state; // [zapper_crosshair]

    // Memory cards.
    uint16_t memcard_blocks[2]; // bit i: block i in use
    uint8_t memcard_created[2];
    uint8_t memcard_formatted[2];
    uint8_t memcard_inspected[2];

    // Host services.
    int (*disc_identify)(const char *path, LauncherDiscVerification *out, const LauncherConsoleProfile *profile,
                         void *reserved);
    int (*sbi_resolve)(const char *disc_path, const char *sbi_path, char *out, int32_t out_size, char *note,
                       int32_t note_size);
    LauncherCardService *card_service;
    int (*memcard_inspect)(const char *card_path, LauncherMemcardInspection *out);
    int (*bios_check)(const char *bios_path, LauncherBiosVerdict *out, void *reserved1, void *reserved2);
    int (*bios_verify)(void *user, const char *bios_path, const char *content_path, LauncherBiosVerdict *out);
    void *bios_user_data;
    uint8_t host_saves_paths;
    void (*path_save_single)(void *user, const char *content_path, const char *bios_path);
    void (*path_save_discs)(void *user, const char *const *disc_paths, int32_t slot_count, const char *bios_path,
                            int32_t slots_filled);
    uintptr_t extra_data;

    // Build region: zero unless build_enabled, except pgo_optimize,
    // fmv_timing and their texts.
    int (*disc_prepare_simple)(const char *input, char *output, int32_t output_size, char *message,
                               int32_t message_size);
    LauncherBuildFn disc_prepare;
    int (*bios_prepare)(const char *input, char *message, int32_t message_size, LauncherJobProgressFn progress,
                        LauncherJob *job);
    const char *bios_prompt_title;
    const char *bios_prompt_help;
    const char *bios_prompt_button;
    const char *bios_prepare_status;
    const char *bios_ready_text;
    LauncherBuildFn rebuild;
    LauncherBuildFn pgo_optimize;
    LauncherBuildFn fmv_timing;
    uint8_t build_record[16];
    uintptr_t disc_job_word;
    const char *disc_prepare_status;
    const char *disc_ready_text;
    const char *build_status_text;
    const char *build_complete_text;
    const char *fmv_optimize_status;
    const char *fmv_optimize_complete_text;
    const char *fmv_timing_status;
    const char *fmv_timing_complete_text;
    uint8_t build_switch;
    uint8_t rebuild_after_disc;
    uint8_t prepare_uses_content; // the wizard's prepare step works on the chosen content; no host sets it
    uint8_t restart_after_build;
    uint8_t setup_mode;
    uint8_t toolchain_offered;
    int (*toolchain_probe)(void);
    int (*toolchain_ensure)(int32_t mode, const char *archive_path, char *message, int32_t message_size,
                            LauncherJobProgressFn progress, LauncherJob *job);
    int (*toolchain_versions)(char installed[64], char latest[64]);

    char built_game_path[512];
    uint8_t game_built;
    uint8_t end_requested; // [content_close_request]
    void *mod_prepare_data;
    int32_t pak_port_limit;
    int (*pak_info)(const char *cart_path, const char *save_path, LauncherPakInfo *out, void *reserved);
    LauncherPakInfo pak_infos[LAUNCHER_PAK_PORTS];
    uint8_t pak_info_valid[LAUNCHER_PAK_PORTS];

    // Host lists.
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_names;
    int32_t renderer_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    const char *const *internal_resolution_names;
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_note;

    uint8_t render_thread_rows;
    uint8_t present_flag;
    uint8_t linear_filter_hidden;
    uint8_t controller_extra_row;
    uint8_t keyboard_mouse; // [keyboard_mouse_feature]
    uint8_t gyro_row;
    uint8_t scaling_filter_row;
    uint8_t affine_smoothing_row;
    uint8_t frame_blend_row;
    uint8_t run_ahead_row;
    uint8_t shader_row;

    uint8_t netplay_on;                                    // [netplay_enabled]
    uint8_t netplay_active_raised;                         // [netplay_active]
    void (*netplay_active)(int32_t entered, int32_t page); // [netplay_active_callback]
    uintptr_t netplay_seats;
    int32_t netplay_seat_count;
    LauncherNetplayProvider *netplay_provider; // [netplay]

    uint8_t build_enabled; // [build_gate]
    VantryLauncherCModProvider *mod_provider;
    uint8_t patch_offered;
    uintptr_t mod_prepare_request;
    const char *patch_cache_dir;
    const char *patch_expected_sha1;
    char patch_status[256];
    char patched_rom_path[512]; // cleared by every inspection
    char patched_rom_sha1[41];

    // View modes and layouts.
    const char *const *aspect_names;
    int32_t aspect_count;
    uint8_t aspect_row_flag;
    uint8_t view_mode_defaults[16];
    uint8_t view_mode_lock;
    const char *const *screen_layouts;
    int32_t screen_layout_count;

    // Assist rows and shortcuts.
    uint8_t assist_mode;
    const char *assist_text;
    uint8_t stylus_row;
    uint8_t host_bindings;
    const char *const *shortcut_names;
    int32_t shortcut_count;        // 0..16
    int32_t assist_special_device; // -1 none, else 0-based row [shortcut_chord_row]
    const char *credits_text;
    int32_t assist_count_min;                          // [ff_speed_min]
    int32_t assist_count_max;                          // [ff_speed_max]
    int32_t assist_profile_count;                      // [ff_speed_scale]
    int32_t shortcut_default_keys[LAUNCHER_SHORTCUTS]; // [shortcut_key_defaults]
    int32_t shortcut_default_pads[LAUNCHER_SHORTCUTS];

    int32_t player_limit; // [max_players]
    int32_t memcard_limit;

    // Expectations.
    uint32_t expected_crc32;
    uint8_t has_expected_crc32;
    const uint8_t (*expected_sha256)[32];
    uint64_t expected_sha256_count;
    const char *const *expected_sha1;
    uint64_t expected_sha1_count;
    const LauncherKnownDump *known_dumps;
    int32_t known_dump_count;
    const char *known_dump_note;
    int (*identify_unknown)(void *user, const uint8_t *data, size_t size, char *out, int32_t out_size);
    void *identify_unknown_data;

    uint8_t analog_row;          // [controller_type_option]
    uint8_t multitap_analog_row; // [controller_type_buttons]
    int32_t analog_mode;
    uint8_t tpak_page; // [pak_feature]
    uint32_t view_mode_flags;
    uint8_t window_size_row;
    uint8_t renderer_row;
    uint8_t supersampling_row;
    uint8_t antialiasing_row;
    uint8_t texture_filter_row;
    const char *const *texture_filter_names;
    const uint32_t *texture_filter_values;
    int32_t texture_filter_count;
    uint8_t fmv_filter_row;
    uint8_t screen_model_row;
    uint8_t scanlines_row;
    const char *const *image_patterns;
    int32_t image_pattern_count;
    const char *image_filter_label; // [image_filter_text]
    uint8_t frame_interpolation_row;
    uint8_t hq_spu_row;
    uint8_t rewind_rows;
    uint8_t vsync_row;
    uint8_t vrr_allowed;
    uint8_t skip_fmv_row;
    uint8_t spare_row;
    uint8_t bios_required; // [bios_entry]
    const char *bios_word;
    const char *const *bios_patterns;
    int32_t bios_pattern_count;
    const char *bios_picker_title; // [bios_filter_text]
    uint8_t shared_deadzone;
    uint8_t identity_page;
    uint8_t quick_mods_offered;
    const char *identity_text;
    const char *content_word; // null or empty reads "ROM"
    const char *const *languages;
    int32_t language_count;
    const LauncherConsoleProfile *profile;

    // Content state: the last inspected file.
    uint8_t content_chosen;
    char content_path[512];
    char content_sha1_hex[41];
    char content_file_name[128]; // "(none)" without content
    char content_size_text[48];  // "--" when unreadable
    uint8_t crc_match;
    uint8_t sha1_match;
    uint8_t sha256_match;
    int32_t content_status; // LauncherContentStatus
    char content_sha256_hex[65];
    char content_crc32_hex[9];
    char identified_as[128];
    char explanation[1024];

    // Disc set.
    const LauncherDiscDescriptor *disc_set;
    int32_t disc_count;    // 0..8
    int32_t disc_selected; // -1 none
    char disc_paths[LAUNCHER_DISCS][512];
    char disc_labels[LAUNCHER_DISCS][32];
    int32_t disc_shown_number;
    char disc_serial[16];
    char disc_region[8];
    uint8_t disc_header_ok;
    int32_t disc_state; // [disc_check]
    int32_t disc_tracks;
    int32_t disc_flag; // [disc_mount_ok]
    char disc_text[65];
    char disc_note[160];
    int32_t disc_sbi_state;

    uint8_t content_locked;
    uintptr_t content_locked_arg;
    int32_t content_locked_flag;

    LauncherSettings settings;
    LauncherSettings defaults;
    uint8_t defaults_present;
    int32_t page;   // LAUNCHER_PAGE_*
    int32_t action; // LauncherAction
    int32_t player; // selected player 0..7 [selected_player]

    // Prompts and first-run set-up.
    uint8_t skip_launcher_confirm; // [skip_launcher_prompt]
    uint8_t fmv_optimize_prompt;
    uint8_t fmv_timing_prompt;
    uint8_t setup_wizard_open;
    int32_t setup_wizard_page;  // 0 build tools, 1 BIOS and disc
    uint8_t toolchain_download; // [toolchain_auto_download]
    uint8_t toolchain_ready;    // [toolchain_installed]
    uint8_t toolchain_update_available;
    uint8_t toolchain_update_declined; // [toolchain_update_skipped]
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_archive[512]; // [toolchain_zip_path]
    int32_t toolchain_done;

    // BIOS verdict.
    uint8_t bios_usable;
    uint8_t bios_retail;
    uint8_t bios_needs_prepare;
    char bios_message[256];
    uint8_t bios_builtin; // usable without a file [bios_prepared]
    uint8_t bios_refused;
    uint8_t bios_switch_prompt;
    char bios_pending_path[512];
    uint8_t prepare_from_wizard;
    uint8_t bios_undo_pending;
    char bios_previous_path[512];

    // Background job.
    uint8_t bios_prompt_open; // [bios_play_prompt]
    uint8_t job_busy;
    float job_spinner;
    float job_progress; // -1 unknown
    char job_title[128];
    char toast[256];       // [setup_status]
    char job_error[256];   // also the SBI message [setup_error]
    char mods_status[256]; // [mod_status]
    char mod_search[96];   // shared by the Features and Installed tabs
    int32_t mod_selected;  // provider index of the selected feature
    int32_t mod_package_selected;

    // Netplay pages' shared state; the lobby screens keep the rest.
    char netplay_player_name[64];
    char netplay_account_name[256];
    char netplay_lobby_name[96]; // "%s's Lobby"
    char netplay_host_port[16];  // "7777"
    char netplay_status[64];     // "Detecting..."
    char netplay_address[64];    // "127.0.0.1"
    char netplay_join_port[16];  // "7777"
    int32_t netplay_selection;   // -1
    int32_t netplay_counter_a;   // 6
    int32_t netplay_counter_b;   // 10
    int32_t netplay_room_seats;
    const char *const *netplay_views; // display-size names for "Your display"; none from this host
    int32_t netplay_view_count;
    uint8_t netplay_ready; // 1
    uint8_t lobby_connecting;
    uint8_t netplay_restart_open; // opened on the Netplay page after a restart
    char lobby_status[160];
    uint8_t snes_config_host; // set by run_window

    uint8_t defaults_confirm_open; // [restore_defaults_prompt]

    // Bindings.
    int32_t pad_instance[LAUNCHER_PLAYERS];
    char pad_names[LAUNCHER_PLAYERS][64]; // [pad_name]
    uint8_t capture_armed;
    int32_t capture_target; // pad button or shortcut row [capture.slot]
    int32_t capture_column; // [capture.alternate]
    uint8_t capture_pad;
    uint8_t capture_map_all;
    uint8_t capture_map_all_pad;  // [capture.wait_release]
    int32_t capture_map_all_step; // 0..23
    uint8_t capture_player_row;   // [capture.binding]
    uint8_t capture_named_key;
    int32_t capture_named_index; // 0..11 [capture.camera_index]
    uint8_t capture_shortcut;
    uint8_t capture_hotkey;
    int32_t capture_hotkey_index; // 0..19
    char key_labels[LAUNCHER_PLAYERS][LAUNCHER_PAD_BUTTONS][LAUNCHER_LABEL_MAX];
    char alt_key_labels[LAUNCHER_PLAYERS][LAUNCHER_PAD_BUTTONS][LAUNCHER_LABEL_MAX];
    char pad_labels[LAUNCHER_PLAYERS][LAUNCHER_PAD_BUTTONS][LAUNCHER_LABEL_MAX];
    char camera_labels[LAUNCHER_CAMERA_KEYS][LAUNCHER_LABEL_MAX];
    char hotkey_labels[LAUNCHER_HOTKEY_ACTIONS][LAUNCHER_LABEL_MAX];
};

struct LauncherJobHost {
    LauncherBuildFn disc_prepare;
    int (*disc_prepare_simple)(const char *input, char *output, int32_t output_size, char *message,
                               int32_t message_size);
    LauncherBuildFn rebuild;
    LauncherBuildFn pgo_optimize;
    LauncherBuildFn fmv_timing;
    int (*bios_prepare)(const char *input, char *message, int32_t message_size, LauncherJobProgressFn progress,
                        LauncherJob *job);
    int (*toolchain_ensure)(int32_t mode, const char *archive_path, char *message, int32_t message_size,
                            LauncherJobProgressFn progress, LauncherJob *job);
    // The mod provider's content import, its reason for a failure and its
    // user data.
    int (*import_content)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                          const char *source_path);
    const char *(*import_error)(void *user);
    void *import_user;
};

// The background job: one instance, zeroed before each job.
struct LauncherJob {
    LauncherModel *model; // null when no job is pending
    char input_path[512];
    char output_path[512];
    char message[256];
    char status[256];
    char archive_path[512];
    char import_keys[3][96];
    char resource_path[1024];
    float progress; // 0..1, negative: indeterminate
    int32_t kind;   // LauncherJobKind
    int32_t argument;
    int32_t result;
    int32_t launch_pending;
    int32_t done;
    int32_t changed;
    // The host's job callbacks, copied when the job is queued: the worker
    // reads nothing of the model, which may be gone while it runs.
    LauncherJobHost host;
};

// ---------------------------------------------------------------------------
// Hashes of content files and patches: single calls over a whole buffer.

// CRC-32 (ISO-HDLC); 0 for an empty buffer.
uint32_t crc32_update(const void *bytes, size_t length);
void sha256_digest(const void *bytes, size_t length, uint8_t out[32]);
void sha1_digest(const void *bytes, size_t length, uint8_t out[20]);
// 40 lower-case hex digits and a terminating zero.
void sha1_hex(const uint8_t digest[20], char out[41]);
// The header a content inspection leaves out of a file of size bytes whose
// first head_size bytes (up to 16) are head: the 16-byte iNES header, else a
// 512-byte copier header when the size is 1024n + 512, else nothing. Trainer
// and trailing bytes stay in. The build's generator takes the same rule.
uint64_t launcher_content_skip(const uint8_t *head, size_t head_size, uint64_t size);
// SHA-256 of a whole content file held in memory, the skipped header left out.
void launcher_content_sha256(const uint8_t *bytes, size_t size, uint8_t out[32]);

// ---------------------------------------------------------------------------
// ROM patches: IPS ("PATCH"), IPS32 ("IPS32") and BPS ("BPS1") over byte
// buffers. On success *out is a new malloc'd buffer the caller frees; on
// failure nothing is allocated. Source, patch and output are each held to
// LAUNCHER_PATCH_LIMIT bytes.

enum LauncherPatchKind { LAUNCHER_PATCH_NONE, LAUNCHER_PATCH_IPS, LAUNCHER_PATCH_IPS32, LAUNCHER_PATCH_BPS };
constexpr size_t LAUNCHER_PATCH_LIMIT = (size_t)128 << 20;

// LauncherPatchKind of a patch's magic; a 4-byte buffer can only be BPS.
int rom_patch_kind(const uint8_t *data, size_t size);
int rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
                    size_t *out_size);
int ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
              size_t *out_size);
// Checks the patch and source CRCs and the declared source size, then
// decodes; bps_decode makes the same checks.
int bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
              size_t *out_size);
int bps_decode(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size);

// The ROM-patch page, PLAY's patch step and the MSU-1 offer.
void launcher_patch_path_set(LauncherModel *model, const char *path);
void launcher_patch_enable_toggle(LauncherModel *model);
void launcher_patch_clear(LauncherModel *model);
// Builds the patched ROM into the host's cache folder when the patch is on;
// 0 stops PLAY with the reason in patch_status.
int launcher_patch_build(LauncherModel *model);
// "Patch ROM": writes <stem>.msu1<ext> beside the ROM and makes it the
// content; reports on stderr only.
void launcher_msu1_patch_build(LauncherModel *model);
// "Skip (Play Unpatched)"
void launcher_patch_skip(LauncherModel *model);

// ---------------------------------------------------------------------------
// Files and texts

// folder + "/" + name, or the name alone when it holds '/' or '\\' or the
// folder is null or empty. 1 when the result fits (1..size - 1 characters);
// an over-long result is refused, never cut.
int launcher_path_join(const char *folder, const char *name, char *out, size_t size);
// Appends when the buffer has room; the needs text is 640 bytes.
void launcher_text_append(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void launcher_needs_append(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void launcher_text_copy(char *buffer, size_t size, const char *text);
int launcher_text_equal_nocase(const char *a, const char *b);
int launcher_file_name_equal_nocase(const char *path_a, const char *path_b);
// Lower-cased file name without its last extension (a leading '.' stays);
// returns its length.
int launcher_file_stem_lower(const char *path, char out[128]);

// 1 when the path names a regular file that opens for reading. Never waits:
// a FIFO, a folder or a device is not "a file that opens".
int launcher_file_opens(const char *path);
// A descriptor of the regular file opened for reading, or -1; the open never
// waits. not_regular (may be null) is set when the path opened but names a
// FIFO, a folder or a device.
int launcher_file_open_regular(const char *path, int *not_regular);
// The whole regular file, at most max_size bytes, in a new malloc'd buffer
// (one byte for an empty file; the caller frees it). 0 when it cannot be
// read, is not a regular file or is larger than max_size.
int launcher_file_read_all(const char *path, size_t max_size, uint8_t **out, size_t *out_size);
// Copies a regular file in 8 KB chunks; 1 when every byte reached the
// destination and it was closed cleanly.
int launcher_file_copy(const char *source, const char *destination);

// The program's folder: that of $APPIMAGE when it is absolute (the image
// itself is read-only), else that of /proc/self/exe. 0 when unknown.
int launcher_program_folder(char *out, size_t size);

// ---------------------------------------------------------------------------
// Remembered paths ("rom.cfg", "disc.cfg", "bios.cfg")

// The first line without trailing CR/LF; 1 when it is not empty. A line of
// 1,024 characters or more is refused whole.
int launcher_cfg_read_line(const char *path, char out[LAUNCHER_CFG_LINE_MAX]);
// Writes text and "\n" to folder/name (the name alone without a folder)
// through the atomic writer; a null or empty text removes the file. Refused
// (0, file untouched): an empty name, a path of 1,100 characters or more,
// a text holding CR.
int launcher_cfg_write(const char *folder, const char *name, const char *text);
// The remembered path in the named file, else in that name in the
// program's folder; only a path naming a file that opens counts.
int launcher_cfg_read_path(const char *name, char out[LAUNCHER_CFG_LINE_MAX]);
// Disc slots whose path (the user's, else the default) opens.
int launcher_disc_files_present(const LauncherModel *model);
// Writes the content, disc and BIOS paths, or hands them to the host when
// it keeps them. A null model removes the three files.
void launcher_paths_persist(const LauncherModel *model);
// The verified content's real path into cfg_name (at hand-back only).
void launcher_remember_content(const LauncherModel *model);
// Copies the settings over the host's block (when given), then remembers
// the content.
void launcher_settings_hand_back(const LauncherModel *model, LauncherSettings *host_block);
void launcher_defaults_restore(LauncherModel *model);
void launcher_defaults_restore_cancel(LauncherModel *model);
void launcher_pak_info_refresh(LauncherModel *model, int port);

// ---------------------------------------------------------------------------
// Content identification, discs and the BIOS verdict

// Reads, hashes and judges a chosen file (null or "" clears the content);
// the verdict, texts and hashes land in the model. Never fails: an empty,
// unreadable or missing file is status 6 with its text.
void launcher_content_inspect(LauncherModel *model, const char *path);
// An expected CRC-32, SHA-256 or SHA-1, or a supported known-dump row.
int launcher_has_expectations(const LauncherModel *model);
// What the game needs ("the ROM it was built from (SHA-256 ...)"); "" when
// the host expects nothing. out holds 640 bytes.
void launcher_content_needs_text(const LauncherModel *model, char out[640]);
void launcher_bios_check(LauncherModel *model);
// A new BIOS choice: applied, refused, or held for the prepare prompt.
void launcher_bios_set(LauncherModel *model, const char *path);
// Stores the path, judges it and persists the remembered paths.
void launcher_bios_apply(LauncherModel *model, const char *path);
// "Use OpenBIOS": judges the stored path again without persisting.
void launcher_bios_recheck(LauncherModel *model);
int launcher_system_page_visible(const LauncherModel *model);
int launcher_bios_missing(const LauncherModel *model);
void launcher_disc_select(LauncherModel *model, int slot);
void launcher_disc_path_set(LauncherModel *model, int slot, const char *path);
// "Find other discs": the number of slots filled from a present disc's name.
int launcher_disc_find_siblings(LauncherModel *model);

// Content-selection accessors and page state. Texts returned live in the
// model or in static storage.
int launcher_disc_count(const LauncherModel *model);
int launcher_disc_selected(const LauncherModel *model);
int launcher_disc_number(const LauncherModel *model, int slot);
const char *launcher_disc_label(LauncherModel *model, int slot);
const char *launcher_disc_path(const LauncherModel *model, int slot);
const char *launcher_disc_default_file_name(const LauncherModel *model, int slot);
int launcher_disc_present(const LauncherModel *model, int slot);
int launcher_disc_present_count(const LauncherModel *model);
const char *launcher_rom_path(const LauncherModel *model);
// The path PLAY hands back: the patched ROM when one was built.
const char *launcher_game_path(const LauncherModel *model);
int launcher_rom_verified(const LauncherModel *model);
// The one-line verdict ("ROM verified"); returns the formatted length.
int launcher_content_status_line(const LauncherModel *model, char *buffer, size_t size);
// The "Copy details" text; returns its length.
int launcher_content_report(const LauncherModel *model, char *buffer, size_t size);
void launcher_page_set(LauncherModel *model, int page);
void launcher_page_open_controller(LauncherModel *model, int player);
int launcher_defaults_available(const LauncherModel *model);
void launcher_defaults_restore_request(LauncherModel *model);

// ---------------------------------------------------------------------------
// The game password: a text file's first line, or a 22-byte record at an
// offset of a binary file.

struct LauncherPasswordRecord {
    char magic[8];      // "SKXPASS" and a zero byte
    uint8_t version;    // 1
    uint8_t digits[12]; // 1..8 each
    uint8_t check;
};
static_assert(sizeof(LauncherPasswordRecord) == 22, "password record layout");
static_assert(offsetof(LauncherPasswordRecord, version) == 8, "password record layout");
static_assert(offsetof(LauncherPasswordRecord, digits) == 9, "password record layout");
static_assert(offsetof(LauncherPasswordRecord, check) == 21, "password record layout");

uint8_t launcher_password_check_byte(const uint8_t digits[12]);
void launcher_password_load(LauncherModel *model);
// Stores the password through the atomic writer and reloads it; a refused
// text or a failed write leaves the file as it was.
void launcher_password_save(LauncherModel *model, const char *text);

// ---------------------------------------------------------------------------
// Console profiles and model construction

enum { LAUNCHER_PROFILE_COUNT = 11 };
extern const LauncherConsoleProfile launcher_profiles[LAUNCHER_PROFILE_COUNT];
// The profile of an id ("nes", "psx", ...), or null.
const LauncherConsoleProfile *launcher_profile_by_id(const char *id);
// The profile a host's platform name picks; snes without a host record.
const LauncherConsoleProfile *launcher_profile_choose(const LauncherHostConfig *host);
// Builds the model from the stored block and the host record (either may
// be null), recalls and inspects the content, loads the password and
// judges the BIOS.
void launcher_model_init(LauncherModel *model, const LauncherSettings *settings, const LauncherHostConfig *host,
                         const char *initial_path);
// Stored renderer and internal-resolution choices repaired against the
// host's lists.
void launcher_renderer_normalize(LauncherModel *model);
void launcher_internal_resolution_normalize(LauncherModel *model);

// ---------------------------------------------------------------------------
// Launcher shell and bindings, as the model's callers see them

// Runs the launcher window once on the calling thread; LauncherRunResult.
int run_window(const char *title, LauncherSettings *settings, const LauncherHostConfig *host, const char *unused,
               const char *initial_path, char *out_path, size_t out_size);
// 1: closing the launcher leaves SDL initialised.
void zel_platform_keep_sdl(int keep);
// Records the Zapper switches and writes them under [zapper] of the NES
// binding file.
void binds_nes_zapper_save(int mouse, int crosshair);

// ---------------------------------------------------------------------------
// Settings-row accessors. A row that steps through values is drawn from a
// cycle and a name function; combos use a set and a name function,
// checkboxes a toggle. Gated setters do nothing while the host's offer is
// off. Number texts live in one static buffer per function: UI thread only.

typedef void (*LauncherOptionCycleFn)(LauncherModel *model);
typedef const char *(*LauncherOptionNameFn)(const LauncherModel *model);
// Measures one value's text; the row keeps the widest in its own variable.
typedef void (*LauncherOptionMeasureFn)(const char *text, void *user);

// The number of distinct values of a cycle/name pair (at most 64), each
// handed to measure; the pair runs on a scratch copy of the model.
int launcher_option_widest_value(const LauncherModel *model, LauncherOptionCycleFn cycle, LauncherOptionNameFn name,
                                 LauncherOptionMeasureFn measure, void *user);

void launcher_display_window_scale_set(LauncherModel *model, int v);
void launcher_display_window_scale_cycle(LauncherModel *model);
const char *launcher_display_window_scale_text(const LauncherModel *model);
void launcher_display_window_size_cycle(LauncherModel *model);
const char *launcher_display_window_size_text(const LauncherModel *model); // "1280 × 720"
void launcher_display_fullscreen_set(LauncherModel *model, int v);
const char *launcher_display_fullscreen_name(const LauncherModel *model);
void launcher_display_fullscreen_cycle(LauncherModel *model);
void launcher_display_fullscreen_toggle(LauncherModel *model);

void launcher_display_aspect_cycle(LauncherModel *model);
const char *launcher_display_aspect_name(const LauncherModel *model);
void launcher_display_widescreen_fixed_toggle(LauncherModel *model);
void launcher_display_adaptive_toggle(LauncherModel *model);
void launcher_display_view_cycle(LauncherModel *model);
const char *launcher_display_view_name(const LauncherModel *model);
// kind 0 4:3 (always), 1 16:9, 2 21:9 by the host's view-mode flags.
int launcher_view_mode_allowed(const LauncherModel *model, int kind);

void launcher_display_scaling_filter_cycle(LauncherModel *model);
const char *launcher_display_scaling_filter_name(const LauncherModel *model);
void launcher_display_linear_filter_toggle(LauncherModel *model);
void launcher_display_texture_filter_cycle(LauncherModel *model);
const char *launcher_display_texture_filter_name(const LauncherModel *model);
int launcher_texture_filter_coerce(const LauncherModel *model, int v);
void launcher_display_affine_smoothing_toggle(LauncherModel *model);
void launcher_display_frame_blend_toggle(LauncherModel *model);
void launcher_run_ahead_set(LauncherModel *model, int v);
void launcher_display_screen_layout_cycle(LauncherModel *model);
const char *launcher_display_screen_layout_name(const LauncherModel *model);

int launcher_renderer_row_shown(const LauncherModel *model);
int launcher_renderer_count(const LauncherModel *model);
const char *launcher_renderer_name_at(const LauncherModel *model, int i);
const char *launcher_renderer_name(const LauncherModel *model);
void launcher_renderer_select(LauncherModel *model, int i);
void launcher_renderer_cycle(LauncherModel *model);
void launcher_renderer_select_by_id(LauncherModel *model, const char *id);
const char *launcher_renderer_id(const LauncherModel *model);
const char *launcher_renderer_note(const LauncherModel *model);
int launcher_render_thread_row_shown(const LauncherModel *model);
int launcher_present_thread_enabled(const LauncherModel *model);

int launcher_internal_resolution_row_shown(const LauncherModel *model);
int launcher_internal_resolution_count(const LauncherModel *model);
const char *launcher_internal_resolution_name_at(const LauncherModel *model, int i);
int launcher_internal_resolution_index(const LauncherModel *model); // -1 when not listed
const char *launcher_internal_resolution_name(const LauncherModel *model);
void launcher_internal_resolution_select(LauncherModel *model, int i);
const char *launcher_internal_resolution_note(const LauncherModel *model);
void launcher_display_supersampling_cycle(LauncherModel *model);
const char *launcher_display_supersampling_name(const LauncherModel *model);
void launcher_display_antialiasing_cycle(LauncherModel *model);
const char *launcher_display_antialiasing_name(const LauncherModel *model);
void launcher_display_fmv_filter_cycle(LauncherModel *model);
const char *launcher_display_fmv_filter_name(const LauncherModel *model);

void launcher_display_screen_model_cycle(LauncherModel *model);
const char *launcher_display_screen_model_name(const LauncherModel *model);
void launcher_display_screen_model_set(LauncherModel *model, int v);
int launcher_screen_model_count(const LauncherModel *model);
const char *launcher_screen_model_name_at(const LauncherModel *model, int i);
void launcher_display_scanlines_toggle(LauncherModel *model);
void launcher_display_scanline_strength_set(LauncherModel *model, int v);
int launcher_display_scanline_strength_get(const LauncherModel *model);

void launcher_display_frame_interpolation_toggle(LauncherModel *model);
void launcher_display_present_target_cycle(LauncherModel *model);
const char *launcher_display_present_target_text(const LauncherModel *model);
void launcher_display_vsync_toggle(LauncherModel *model);
void launcher_display_vsync_set(LauncherModel *model, int v);
void launcher_display_vsync_cycle(LauncherModel *model);
const char *launcher_display_vsync_name(const LauncherModel *model);
// The first enabled mod feature that locks VSync, or null.
const char *launcher_vsync_locking_mod_name(const LauncherModel *model);

void launcher_skip_fmv_toggle(LauncherModel *model);
void launcher_aux_toggle(LauncherModel *model);
void launcher_rewind_toggle(LauncherModel *model);
// What the model makes of a stored rewind depth (50, 100, 150, 200; else 50)
// and interval (1, 4, 8, 12, 15, 30; else 15).
int launcher_rewind_depth_normalized(int depth);
int launcher_rewind_interval_normalized(int interval);
void launcher_rewind_buffer_cycle(LauncherModel *model);
const char *launcher_rewind_buffer_text(const LauncherModel *model);
void launcher_rewind_interval_cycle(LauncherModel *model);
const char *launcher_rewind_interval_text(const LauncherModel *model);
void launcher_display_shader_set(LauncherModel *model, const char *path);
void launcher_display_shader_clear(LauncherModel *model);

void launcher_audio_sample_rate_cycle(LauncherModel *model);
const char *launcher_audio_sample_rate_text(const LauncherModel *model);
void launcher_audio_volume_adjust(LauncherModel *model, int delta);
void launcher_audio_hq_spu_toggle(LauncherModel *model);
void launcher_language_cycle(LauncherModel *model);
const char *launcher_language_name(const LauncherModel *model);
void launcher_cells_adjust(LauncherModel *model, int delta);
const char *launcher_cells_text(const LauncherModel *model);
void launcher_deadzone_cycle(LauncherModel *model);
const char *launcher_deadzone_text(const LauncherModel *model);

// ---------------------------------------------------------------------------
// The host's netplay table (none in this program). Every slot is optional
// (null: not supported) and takes user_data first; texts it returns are
// copied at once and never freed by the launcher. The records its slots
// fill belong to the netplay pages.

struct LauncherNetplayLobbyInfo;
struct LauncherNetplayMember;
struct LauncherNetplayAddress;

// One mod of the current lobby: its package, a second text the launcher keeps
// with the lobby's mod plan, and the comma-separated ids of its features.
struct LauncherNetplayLobbyMod {
    char package_id[96];
    char detail[128];
    int32_t enabled;
    char features[512];
};
struct LauncherNetplayChatLine;
struct LauncherNetplayOnlinePlayer;
struct LauncherNetplayQueue;
struct LauncherNetplayMatchOffer;

struct LauncherNetplayProvider {
    void *user_data;
    const char *(*lobby_url)(void *user);
    void (*set_lobby_url)(void *user, const char *url);
    void (*connect)(void *user);
    int (*is_connected)(void *user);
    void (*poll)(void *user);
    void (*set_player_name)(void *user, const char *name);
    void (*refresh_lobbies)(void *user);
    int (*lobby_count)(void *user);
    int (*get_lobby)(void *user, int index, LauncherNetplayLobbyInfo *out, int reserved);
    int (*primary_address)(void *user, char *out, int size);
    int (*public_address)(void *user, char *out, int size);
    // 0 ok, -4 port busy
    int (*create_lobby)(void *user, const char *name, const char *endpoint, const char *password,
                        const LauncherSettings *settings, int lan_only, int seats);
    // 0 ok, -2 wrong password, -3 no such lobby or no answer
    int (*join_lobby)(void *user, const char *lobby, const char *password, const char *bind_address);
    void (*leave_lobby)(void *user);
    int (*in_lobby)(void *user);
    int (*is_host)(void *user);
    int (*member_count)(void *user);
    int (*get_member)(void *user, int index, LauncherNetplayMember *out, int reserved);
    int (*move_member)(void *user, int from_seat, int to_seat); // non-zero: failed
    void (*set_start_option)(void *user, int flag);
    int (*start_match)(void *user, const LauncherSettings *settings); // 0: accepted
    int (*launch_pending)(void *user);
    void (*launch_done)(void *user);
    int (*take_launch)(void *user, LauncherNetplayLaunch *out);
    int (*local_address)(void *user, int index, LauncherNetplayAddress *out);
    void (*kick_member)(void *user, int seat);
    const char *(*error_key)(void *user);
    void (*clear_error)(void *user);
    int (*input_delay)(void *user);
    void (*set_input_delay)(void *user, int frames);
    int (*relay_flag_a)(void *user);
    int (*room_seats)(void *user);
    int (*relay_flag_b)(void *user);
    int (*rollback)(void *user);
    void (*set_rollback)(void *user, int on);
    int (*input_prediction)(void *user);
    void (*set_input_prediction)(void *user, int frames);
    int (*multitap_analog)(void *user);
    void (*set_multitap_analog)(void *user, int on);
    int (*connecting)(void *user);
    int (*lobby_types)(void *user);
    int (*lobby_type)(void *user); // 0 standard, 1 two linked consoles
    void (*set_lobby_type)(void *user, int type);
    int (*lobby_mod_count)(void *user);
    int (*get_lobby_mod)(void *user, int index, LauncherNetplayLobbyMod *out);
    int (*start_option_query)(void *user, int which);
    int (*request_seat)(void *user, int seat); // non-zero: refused
    int (*request_swap)(void *user, int seat); // non-zero: failed
    int (*incoming_swap)(void *user, char name[64], int *seat);
    void (*answer_swap)(void *user, int swap);
    int (*swap_state)(void *user); // 1 waiting, 2 accepted, -1 refused
    void (*swap_done)(void *user);
    int (*spectators_allowed)(void *user);
    void (*set_spectators_allowed)(void *user, int on);
    int (*spectators_on)(void *user);
    int (*spectator_seat_count)(void *user);
    int (*first_spectator_seat)(void *user, int reserved);
    // psx memory cards, one group: present when the first two are.
    void (*set_local_memcard)(void *user, int has_slot1_card); // every room frame
    void (*offer_memcard)(void *user, int on);                 // the local player's offer
    int (*guest_memcards_allowed)(void *user);                 // the host's setting; optional
    void (*set_guest_memcards_allowed)(void *user, int on);    // host only
    int (*lobby_chat_count)(void *user);
    int (*lobby_chat_line)(void *user, int index, LauncherNetplayChatLine *out, int reserved);
    int (*lobby_chat_send)(void *user, const char *text); // 0: sent
    int (*host_spectator_check)(void *user);              // 0: the room cannot run with the host watching
    int (*online_count)(void *user);
    int (*get_online_player)(void *user, int index, LauncherNetplayOnlinePlayer *out, int reserved);
    int (*server_chat_count)(void *user);
    int (*server_chat_line)(void *user, int index, LauncherNetplayChatLine *out, int reserved);
    int (*server_chat_send)(void *user, const char *text); // 0: sent
    int (*name_rejected)(void *user, const char *name);
    int (*sign_in_available)(void *user);
    int (*sign_in)(void *user);       // 0: the browser sign-in started
    int (*sign_in_state)(void *user); // 0 signed out, 1 pending, 2 signed in, 3 failed
    const char *(*account_name)(void *user);
    const char *(*account_handle)(void *user);
    const char *(*sign_in_error)(void *user);
    void (*sign_out)(void *user);
    int (*set_account_name)(void *user, const char *name); // non-zero: refused
    int (*report_messages)(void *user, const char *const *message_ids, int count, const char *reason_key,
                           const char *note);                  // 0: sent
    void (*set_blocked_accounts)(void *user, const char *ids); // ";"-joined
    void (*set_browse_mode)(void *user, int mode);             // 1 LAN / direct, 2 online
    int (*automatch_available)(void *user);
    int (*queue_count)(void *user);
    int (*get_queue)(void *user, int index, LauncherNetplayQueue *out, int reserved);
    int (*join_queue)(void *user, const LauncherNetplayQueue *queue); // 0: queued
    void (*leave_queue)(void *user);
    int (*automatch_state)(void *user); // 0 idle, 1 queued, 2 offered, 3 accepted
    int (*queue_seconds)(void *user);
    int (*queue_waiting)(void *user);
    int (*get_match_offer)(void *user, LauncherNetplayMatchOffer *out);
    void (*answer_match)(void *user, int accept);
    const char *(*last_error)(void *user);
    int (*connection_type_count)(void *user);
    const char *(*connection_type_name)(void *user, int index);
    int (*connection_type)(void *user);
    void (*set_connection_type)(void *user, int index);
    int (*seat_count)(void *user, int lan_only);
    int (*set_max_players)(void *user, int players);                                  // below 0: no answer
    int (*parse_launch)(void *user, const char *record, char *error, int error_size); // non-zero: refused
    void (*enable_service)(void *user, int on);
    int (*match_relay)(void *user, char *out, int size);
    void (*set_local_ready)(void *user, int ready);
    int (*relay_guest_unconnected)(void *user, int reserved);
    void (*enable_service_b)(void *user, int on);
};

// ---------------------------------------------------------------------------
// Services of the launcher's bindings and pages that the model calls. Those
// libraries sit above the model and fill their slot at start (the blank
// memory card is the model's own and filled from the outset). An empty
// slot: the Zapper switches change the model only, and a memory card is
// not created.

struct LauncherModelServices {
    void (*zapper_save)(int mouse, int crosshair); // binds_nes_zapper_save
    int (*memcard_create_blank)(const char *path); // 0 when a new blank card was written
};
extern LauncherModelServices launcher_model_services;

// Writes a blank 131,072-byte PS1 memory-card image at path, creating the
// file exclusively: 0 on success; -1 for a null or empty path, an existing
// file or a failed write (the new file is then removed again).
int memcard_create_blank(const char *path);

// ---------------------------------------------------------------------------
// Peripherals: memory cards, players and seats, multitap, stylus, Transfer
// Pak ports, audio device, battery save, MSU-1, solar sensor, display
// extras. Slots are 0..1, ports 0..3; out-of-range arguments are ignored.

int launcher_memcard_status(const LauncherModel *model, int slot); // bit i: block i used
void launcher_memcard_path_set(LauncherModel *model, int slot, const char *path);
void launcher_memcard_create(LauncherModel *model, int slot, const char *path);
void launcher_memcard_enable_toggle(LauncherModel *model, int slot);
int launcher_memcard_limit_clamp(const LauncherModel *model, int count);

int launcher_player_count(const LauncherModel *model);
int launcher_netplay_seat_count(const LauncherModel *model, int lan_only);
int launcher_multitap_available(const LauncherModel *model);
int launcher_multitap_enabled(const LauncherModel *model);
void launcher_multitap_toggle(LauncherModel *model);
int launcher_multitap_analog_available(const LauncherModel *model);
int launcher_multitap_analog_enabled(const LauncherModel *model);
void launcher_multitap_analog_toggle(LauncherModel *model);
int launcher_stylus_available(const LauncherModel *model);
int launcher_stylus_enabled(const LauncherModel *model);
void launcher_stylus_toggle(LauncherModel *model);

int launcher_pak_port_count(const LauncherModel *model);
void launcher_pak_cart_set(LauncherModel *model, int port, const char *path);
void launcher_pak_save_set(LauncherModel *model, int port, const char *path); // "Use default" clears
void launcher_pak_remove(LauncherModel *model, int port);
int launcher_pak_present(const LauncherModel *model, int port);
void launcher_pak_toggle(LauncherModel *model, int port);

void launcher_audio_device_set(LauncherModel *model, const char *name);
const char *launcher_audio_device_name(const LauncherModel *model); // "(system default)" when empty

// The battery save is copied to "<save>.bak" before it is replaced or
// removed; a backup that is not complete stops both, with the reason in
// toast. An import replaces the save through the atomic writer.
void launcher_save_import(LauncherModel *model, const char *source);
void launcher_save_delete(LauncherModel *model);

void launcher_msu1_music_toggle(LauncherModel *model);
void launcher_msu1_folder_set(LauncherModel *model, const char *path);
void launcher_solar_postal_code_set(LauncherModel *model, const char *text);
void launcher_solar_country_set(LauncherModel *model, const char *text);
void launcher_solar_live_set(LauncherModel *model, int fixed_level);
void launcher_solar_level_set(LauncherModel *model, int level);
void launcher_solar_full_sun_set(LauncherModel *model, int watts);
void launcher_display_integer_scaling_toggle(LauncherModel *model);
void launcher_hd_pack_toggle(LauncherModel *model);
void launcher_hd_pack_folder_set(LauncherModel *model, const char *path);

// ---------------------------------------------------------------------------
// Controller accessors and binding capture. Players are clamped to 0..7.
// A capture is armed by a begin operation; the launcher's capture handler
// stores the input it takes and then ends the capture, or advances it while
// "Map All Bindings" runs. Stores never disarm.

// source 0 none, 1 keyboard, 2 gamepad (clamped first); a gamepad keeps its
// instance, name (null: "Gamepad") and GUID, other sources clear them.
void launcher_input_source_set(LauncherModel *model, int player, int source, int instance, const char *name,
                               const char *guid);
void launcher_keyboard_source_set(LauncherModel *model, int with_mouse); // player 1
void launcher_input_source_cycle(LauncherModel *model, int player);
const char *launcher_player_source_name(const LauncherModel *model, int player);
void launcher_controller_type_set(LauncherModel *model, int player, int type);
// The rows of the player's binding table, 0..24 (12 without a profile).
int launcher_pad_button_count(const LauncherModel *model, int player);

void launcher_deadzone_set(LauncherModel *model, int player, int percent);
void launcher_deadzone_adjust(LauncherModel *model, int player, int delta);
void launcher_mouse_sensitivity_set(LauncherModel *model, float x);
void launcher_mouse_invert_x_toggle(LauncherModel *model);
void launcher_mouse_invert_y_toggle(LauncherModel *model);
void launcher_mouse_button_bind(LauncherModel *model, int button, int index); // index < 0: none
void launcher_gyro_sensitivity_set(LauncherModel *model, float x);
// "Mouse acts as the Zapper" and "Show crosshair (hides the OS cursor)".
void launcher_zapper_mouse_toggle(LauncherModel *model);
void launcher_crosshair_toggle(LauncherModel *model);

void launcher_capture_key_begin(LauncherModel *model, int index);
void launcher_capture_pad_begin(LauncherModel *model, int index);
void launcher_capture_button_begin(LauncherModel *model, int index, int column); // column 1: gamepad
void launcher_capture_map_all_begin(LauncherModel *model);                       // psx profile only
void launcher_capture_map_all_next(LauncherModel *model);
void launcher_capture_assist_begin(LauncherModel *model, int row, int pad);
void launcher_capture_hotkey_begin(LauncherModel *model, int action);
void launcher_capture_hotkey_end(LauncherModel *model);
void launcher_capture_named_key_begin(LauncherModel *model, int index);
void launcher_capture_named_key_end(LauncherModel *model);
// Ends binding captures; hotkey and named-key captures stay.
void launcher_capture_end(LauncherModel *model);
void launcher_capture_store_key(LauncherModel *model, int code);
void launcher_capture_store_button(LauncherModel *model, int code);
// A pad button's code for a shortcut row: button + 1, or 1000 + its bit on
// the combination row; 0 past button 31.
int launcher_capture_button_code(const LauncherModel *model, int row, int button);
void launcher_bindings_player_reset(LauncherModel *model, int player);
void launcher_shortcuts_reset(LauncherModel *model);

// "?" past the table.
const char *launcher_named_key_name(int index);
const char *launcher_hotkey_action_name(int index);
const char *launcher_page_name(int index);

// ---------------------------------------------------------------------------
// Background jobs and readiness for PLAY

// Starts launcher_job_worker(job) on a new detached thread; 1 when it runs.
typedef int (*LauncherJobThreadStart)(LauncherJob *job);
// Replaces the thread start (null restores the detached pthread).
void launcher_job_set_thread_start(LauncherJobThreadStart start);
// 1 from the moment a worker is started until it has set `done`; no job
// starts meanwhile, whichever model asks.
int launcher_job_worker_running(void);
// The host's progress callback, on the worker thread: a fraction (negative:
// unknown) and an optional status text.
void launcher_job_progress(LauncherJob *job, const char *text, float fraction);
// The thread body: calls the host with the record alone, then sets `done`.
int launcher_job_worker(LauncherJob *job);

// Start functions: nothing for a null model or while job_busy is set;
// refusals land in job_error (mods_status for a content import).
void launcher_job_start_disc_prepare(LauncherModel *model, const char *path);
void launcher_job_start_rebuild(LauncherModel *model);
void launcher_job_start_toolchain(LauncherModel *model);
void launcher_job_start_fmv_optimize(LauncherModel *model);
// FMV timing (kind 4).
void launcher_job_start_regenerate(LauncherModel *model);
void launcher_job_start_bios_prepare(LauncherModel *model);
// Queued for the next launcher_job_launch_pending.
void launcher_content_import(LauncherModel *model, const char *key1, const char *key2, const char *key3,
                             const char *resource_path);
void launcher_fmv_optimize_prompt_open(LauncherModel *model);
void launcher_fmv_optimize_prompt_close(LauncherModel *model);
void launcher_fmv_timing_prompt_open(LauncherModel *model);
void launcher_rebuild_prompt_close(LauncherModel *model);
void launcher_toolchain_keep_current(LauncherModel *model);
int launcher_toolchain_ready(const LauncherModel *model);
// "Switch BIOS?" prepare, the wizard's "Generate & rebuild" and the "BIOS
// not ready to Play" prepare button.
void launcher_flow_bios_switch_prepare(LauncherModel *model);
void launcher_flow_generate(LauncherModel *model);
void launcher_flow_bios_prepare(LauncherModel *model);
// Once per frame, after drawing: starts a deferred content import.
void launcher_job_launch_pending(LauncherModel *model);
// Once per frame: spinner, progress, and the result of a finished job.
void launcher_job_poll(LauncherModel *model);

// Readiness: pure reads of the model, 0 for a null model.
int launcher_play_allowed(const LauncherModel *model);
int launcher_bios_prepare_needed_for_play(const LauncherModel *model);
int launcher_bios_prepare_needed(const LauncherModel *model);
int launcher_bios_prepare_available(const LauncherModel *model);
int launcher_disc_prepare_available(const LauncherModel *model);
// Why "Generate & rebuild" cannot start; null when it may (or when there is
// nothing to generate).
const char *launcher_generate_blocked_reason(const LauncherModel *model);
int launcher_generate_allowed(const LauncherModel *model);
int launcher_setup_complete(const LauncherModel *model);
// Remembers the paths and closes the wizard when the setup is complete.
void launcher_setup_commit(LauncherModel *model);
int launcher_mods_editable(const LauncherModel *model);
int launcher_netplay_ready(const LauncherModel *model);
// The BIOS prompt's texts: the host's when given, else the defaults.
const char *launcher_bios_prepare_title_text(const LauncherModel *model);
const char *launcher_bios_prepare_help_text(const LauncherModel *model);
const char *launcher_bios_prepare_button_text(const LauncherModel *model);
void launcher_bios_prompt_open(LauncherModel *model);
void launcher_bios_prompt_close(LauncherModel *model);
// "Use OpenBIOS": the built-in BIOS (an empty path), checked and remembered.
void launcher_bios_prompt_use_builtin(LauncherModel *model);
// "Skip launcher on boot": turning it on asks first.
void launcher_skip_launcher_toggle(LauncherModel *model);
void launcher_skip_launcher_confirm(LauncherModel *model);
void launcher_skip_launcher_cancel(LauncherModel *model);
