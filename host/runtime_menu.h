// The runtime menu: a UI-free model of the in-game settings menu (items from
// the host, categories and sub-pages from the items' group paths, cursor,
// confirm-twice, toast and notice), its Dear ImGui drawer and a renderer into
// 32-bit pixel buffers. Every function takes the menu first and accepts a null
// menu (it then does nothing and answers 0, null or an empty text). Nothing is
// allocated after runtime_menu_create.
#pragma once

#include <cstdint>

enum {
    RUNTIME_MENU_TOGGLE = 0, // on/off
    RUNTIME_MENU_RANGE = 1,  // integer range
    RUNTIME_MENU_CHOICE = 2, // one of labelled values
    RUNTIME_MENU_ACTION = 3,
    RUNTIME_MENU_TEXT = 4, // text entry
};

// Navigation codes of runtime_menu_input. Code 0 opens a closed menu and
// closes an open one (the window and the QA server call it the toggle).
enum {
    RUNTIME_MENU_NAV_MENU = 0,
    RUNTIME_MENU_NAV_BACK = 1,
    RUNTIME_MENU_NAV_UP = 2,
    RUNTIME_MENU_NAV_DOWN = 3,
    RUNTIME_MENU_NAV_LEFT = 4,
    RUNTIME_MENU_NAV_RIGHT = 5,
    RUNTIME_MENU_NAV_ACCEPT = 6,
};

enum { RUNTIME_MENU_LAYOUT_LARGE = 1u << 0 };
enum { RUNTIME_MENU_NAV_SKIP_DISABLED = 1u << 0 };

enum {
    RUNTIME_MENU_MAX_DEPTH = 8,
    RUNTIME_MENU_PATH_SIZE = 192,
    RUNTIME_MENU_TOAST_SIZE = 48,
    RUNTIME_MENU_EDIT_SIZE = 128,
    RUNTIME_MENU_NOTICE_TITLE_SIZE = 96,
    RUNTIME_MENU_NOTICE_BODY_SIZE = 320,
    RUNTIME_MENU_ROW_TEXT_SIZE = 96,
};

// One item, owned by the host: the menu keeps pointers to its strings and
// tables, which must outlive the menu.
struct RuntimeMenuItem {
    const char *id;    // setting key, e.g. "display.fullscreen"
    const char *group; // "Category/Sub page/..."; null or empty: "Settings"
    const char *label;
    const char *help; // may be null
    uint32_t kind;    // RUNTIME_MENU_TOGGLE ...
    int32_t min;
    int32_t max;
    int32_t step; // RUNTIME_MENU_RANGE; below 1 counts as 1
    const char *const *choice_labels;
    uint64_t choice_count;        // 0: the choice spans min..max
    const int32_t *choice_values; // null: label i stands for min + i
};

struct RuntimeMenuDesc {
    // Host block: everything runtime_menu_create reads, copied into the menu.
    const char *title;    // null shows "Settings"
    const char *subtitle; // may be null
    const RuntimeMenuItem *items;
    uint64_t item_count;
    void *user_data;
    int (*get_value)(void *user, const RuntimeMenuItem *item, int32_t *out);  // 0: unavailable
    int (*set_value)(void *user, const RuntimeMenuItem *item, int32_t value); // 0: refused
    int (*activate)(void *user, const RuntimeMenuItem *item);                 // non-zero: done
    int (*is_enabled)(void *user, const RuntimeMenuItem *item);               // absent: enabled
    void (*changed)(void *user);                                              // a value was stored
    void (*open_changed)(void *user, int open);
    int (*value_text)(void *user, const RuntimeMenuItem *item, char *buf, uint64_t size);
    int (*set_text)(void *user, const RuntimeMenuItem *item, const char *text);
    const char *system_code; // console code that picks the palette, e.g. "nes"
    const char *select_hint; // null shows "Select"
    const char *back_hint;   // null shows "Back"
    uint32_t layout_flags;   // RUNTIME_MENU_LAYOUT_LARGE
    uint8_t nav_flags;       // RUNTIME_MENU_NAV_SKIP_DISABLED
    // Standard builder only.
    uint64_t standard_mask;
    uint32_t view_mode_bits;           // bit 1: "16:9 fixed", bit 2: "Adaptive"
    const char *view_mode_labels[3];   // null keeps the default label
    int32_t window_scale_max;          // below 1: 8
    int32_t resolution_scale_max;      // below 1: 8
    const RuntimeMenuItem *game_items; // appended after the standard items
    uint64_t game_item_count;
    int32_t state_slot_max; // below 1: 10
};

struct RuntimeMenu {
    // The host block of RuntimeMenuDesc.
    const char *title;
    const char *subtitle;
    const RuntimeMenuItem *items;
    uint64_t item_count;
    void *user_data;
    int (*get_value)(void *user, const RuntimeMenuItem *item, int32_t *out);
    int (*set_value)(void *user, const RuntimeMenuItem *item, int32_t value);
    int (*activate)(void *user, const RuntimeMenuItem *item);
    int (*is_enabled)(void *user, const RuntimeMenuItem *item);
    void (*changed)(void *user);
    void (*open_changed)(void *user, int open);
    int (*value_text)(void *user, const RuntimeMenuItem *item, char *buf, uint64_t size);
    int (*set_text)(void *user, const RuntimeMenuItem *item, const char *text);
    const char *system_code;
    const char *select_hint;
    const char *back_hint;
    uint32_t layout_flags;
    uint8_t nav_flags;

    char **categories; // owned copies, in first-appearance order
    uint64_t category_count;
    uint64_t category; // selected category
    uint64_t cursor;   // row on the current page
    uint32_t open;
    uint32_t in_category;              // 0: the category list, 1: the selected category's page
    char path[RUNTIME_MENU_PATH_SIZE]; // sub-pages below the category, joined with '/'
    uint64_t depth;
    uint64_t cursor_stack[RUNTIME_MENU_MAX_DEPTH];
    uint32_t toast_frames;
    float toast_fraction; // carry of fractional frames between drawn frames
    char toast[RUNTIME_MENU_TOAST_SIZE];

    // Owned by the menu when the standard builder made it.
    RuntimeMenuItem *std_items;
    const char **std_view_labels;
    int32_t *std_view_values;
    const char **std_confirm; // one per item, null without confirmation

    const RuntimeMenuItem *confirm_item; // pending confirmation
    uint32_t editing;
    char edit_buffer[RUNTIME_MENU_EDIT_SIZE];
    float dim;     // darkness of the game behind the menu, 0..1
    float opacity; // solidity of the panels, 0..1
    char notice_title[RUNTIME_MENU_NOTICE_TITLE_SIZE];
    char notice_body[RUNTIME_MENU_NOTICE_BODY_SIZE];
};

// One row for custom renderers.
struct RuntimeMenuRow {
    const RuntimeMenuItem *item; // null on the category list and for sub-page rows
    char label[RUNTIME_MENU_ROW_TEXT_SIZE];
    char value[RUNTIME_MENU_ROW_TEXT_SIZE];
    int32_t enabled;
};

RuntimeMenu *runtime_menu_create(const RuntimeMenuDesc *desc);
RuntimeMenu *runtime_menu_standard_items(const RuntimeMenuDesc *desc);
void runtime_menu_destroy(RuntimeMenu *menu);

int runtime_menu_is_open(const RuntimeMenu *menu);
int runtime_menu_is_editing(const RuntimeMenu *menu);
int runtime_menu_has_notice(const RuntimeMenu *menu);
uint64_t runtime_menu_visible_count(const RuntimeMenu *menu);
uint64_t runtime_menu_cursor(const RuntimeMenu *menu);
uint64_t runtime_menu_page_count(const RuntimeMenu *menu);
void runtime_menu_breadcrumb(const RuntimeMenu *menu, char *out, uint64_t size);

const RuntimeMenuItem *runtime_menu_page_item(const RuntimeMenu *menu, uint64_t row, char *name_out,
                                              uint64_t name_size);
int runtime_menu_row(const RuntimeMenu *menu, uint64_t row, RuntimeMenuRow *out);
uint64_t runtime_menu_category_item_count(const RuntimeMenu *menu, const char *category);
const RuntimeMenuItem *runtime_menu_category_item(const RuntimeMenu *menu, const char *category, uint64_t n);
// is_enabled's answer (an absent callback enables everything).
int runtime_menu_item_enabled(const RuntimeMenu *menu, const RuntimeMenuItem *item);
// The label of a choice value, or null when no label stands for it.
const char *runtime_menu_choice_label(const RuntimeMenuItem *item, int32_t value);

void runtime_menu_open(RuntimeMenu *menu);
void runtime_menu_close(RuntimeMenu *menu);
int runtime_menu_select_category(RuntimeMenu *menu, uint64_t index);
int runtime_menu_find_category(RuntimeMenu *menu, const char *name);
void runtime_menu_reset_navigation(RuntimeMenu *menu);
int runtime_menu_enter_submenu(RuntimeMenu *menu, uint64_t row);
int runtime_menu_back(RuntimeMenu *menu);
int runtime_menu_input(RuntimeMenu *menu, int code, int pressed, int repeat);
void runtime_menu_activate(RuntimeMenu *menu, int direction, int accept, int repeat);
int runtime_menu_get_value(const RuntimeMenu *menu, const RuntimeMenuItem *item, int32_t *out);
void runtime_menu_item_value_text(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf, uint64_t size);
int runtime_menu_commit_text(RuntimeMenu *menu, const RuntimeMenuItem *item, const char *text);
void runtime_menu_toast(RuntimeMenu *menu, const char *text);
int runtime_menu_confirm(RuntimeMenu *menu, const RuntimeMenuItem *item, const char *text);
void runtime_menu_set_notice(RuntimeMenu *menu, const char *title, const char *body);
void runtime_menu_set_dim(RuntimeMenu *menu, float dim, float opacity);
// The value as the pixel renderer shows it; buf holds RUNTIME_MENU_ROW_TEXT_SIZE bytes.
void runtime_menu_value_text(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf);

// Colours (RGBA, alpha 1) and metrics (pixels at scale 1) by console code.
struct RuntimeMenuColor {
    float r, g, b, a;
};

struct RuntimeMenuTheme {
    RuntimeMenuColor window_bg;
    RuntimeMenuColor panel_bg;
    RuntimeMenuColor row_hover;
    RuntimeMenuColor button;
    RuntimeMenuColor row_selected;
    RuntimeMenuColor border;
    RuntimeMenuColor row_active;
    RuntimeMenuColor accent;
    RuntimeMenuColor text;
    RuntimeMenuColor text_dim;
    float spacing;
    float inset;
    float edge;
    float small_rounding;
    float window_rounding;
    float row_height;
};

void runtime_theme_for_system(RuntimeMenuTheme *theme, const char *system_code);
// 0xRRGGBB of a colour, each channel cut (not rounded) from x 255.
uint32_t runtime_theme_rgb(RuntimeMenuColor c);

// Sizes of the ImGui menu window for a display, as draw_runtime_menu uses them.
struct RuntimeMenuLayout {
    int32_t large;
    float row_height; // the theme's metrics, scaled in the large layout
    float spacing, inset, edge, small_rounding, window_rounding;
    float width, height; // the menu window
    int32_t two_panes;
    float sections_width; // left pane in the two-pane layout
};

int runtime_menu_layout(const RuntimeMenu *menu, float display_w, float display_h, RuntimeMenuLayout *out);

// Dear ImGui drawing, between NewFrame and Render of the caller's context.
// The value column of a row as the drawer shows it ("OPEN", "Unavailable", ...).
void runtime_menu_display_value(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf, uint64_t size);
void draw_runtime_menu(RuntimeMenu *menu);
void draw_runtime_sections(RuntimeMenu *menu, const RuntimeMenuTheme *theme, int single_pane);
void draw_runtime_setting_rows(RuntimeMenu *menu, const RuntimeMenuTheme *theme, int large);
void draw_runtime_toast(RuntimeMenu *menu, const RuntimeMenuTheme *theme); // the notice window

// Pixel renderer: pixels 0xAARRGGBB, stride in bytes; primitives clip and
// write alpha 0xFF.
void runtime_menu_sw_fill(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, uint32_t rgb,
                          int alpha);
void runtime_menu_sw_frame(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h,
                           int thickness, uint32_t rgb);
// Returns the pen position after the last character drawn.
int runtime_menu_sw_text(uint32_t *pixels, int width, int height, int stride, int x, int y, int scale, uint32_t rgb,
                         const char *text, int right_limit);
void runtime_menu_sw_notice(const RuntimeMenu *menu, uint32_t *pixels, int width, int height, int stride, int scale);
void runtime_menu_render_pixels(RuntimeMenu *menu, uint32_t *pixels, int width, int height, int stride);
// The packed 5 x 7 glyph of a character: row r is bits 5r..5r+4, the highest
// bit of a row leftmost.
uint64_t runtime_menu_sw_glyph(unsigned char c);
