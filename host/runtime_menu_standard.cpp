// The product family's standard menu items, chosen by a 64-bit mask and laid
// out in the fixed order of the table below (not in bit order), followed by
// the host's own items. The menu owns the arrays built here.
#include "runtime_menu.h"

#include <cstdlib>
#include <cstring>

namespace
{

// One row of the fixed table, copied almost field for field into a menu item. bit is the mask bit
// that turns the row on; two rows may share one, as the dimming and opacity rows do with bit 19.
// labels may be null when the row has no choices or when they are built at run time, as for the
// view mode.
struct StandardItem {
    int bit;
    const char *id;
    const char *group;
    uint32_t kind;
    int32_t min, max, step;
    const char *const *labels;
    uint64_t label_count;
    const char *label;
    const char *help;
    const char *confirm;
    // Only this row's max is replaced; min and step always come from the table.
    int top; // TOP_*: a maximum the description may change
};

enum { TOP_FIXED, TOP_WINDOW_SCALE, TOP_RESOLUTION_SCALE, TOP_STATE_SLOT };

const char *const kFullscreen[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilter[] = {"Nearest", "Linear"};
const char *const kFmvFilter[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};
// Indexed by mode number, and used for each mode the host gives no label of its own.
const char *const kViewModes[] = {"Native", "16:9 fixed", "Adaptive"};

enum { BIT_VIEW_MODE = 2, BIT_MENU_LOOK = 19, BIT_LAUNCHER = 17, BIT_QUIT = 18 };

// Row order is menu order. For a choice with labels here, max is the label count less one, so the
// two must change together. Another row sharing a bit needs more spare capacity in the builder,
// and a confirm text on a row other than launcher and quit needs its bit added to the test that
// allocates the confirm array.
const StandardItem kStandard[] = {
    {0, "display.fullscreen", "Display", RUNTIME_MENU_CHOICE, 0, 2, 1, kFullscreen, 3, "Fullscreen",
     "Choose windowed or fullscreen output.", nullptr, TOP_FIXED},
    {1, "display.window_scale", "Display", RUNTIME_MENU_RANGE, 1, 8, 1, nullptr, 0, "Window scale",
     "Resize the window in native-size steps.", nullptr, TOP_WINDOW_SCALE},
    {2, "display.view_mode", "Display", RUNTIME_MENU_CHOICE, 0, 2, 1, nullptr, 0, "View mode",
     "Native, fixed widescreen, or live window aspect.", nullptr, TOP_FIXED},
    {3, "display.widescreen_hud", "Display", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Edge HUD",
     "Anchor status groups to widescreen edges.", nullptr, TOP_FIXED},
    {19, "display.menu_dim", "Display", RUNTIME_MENU_RANGE, 0, 100, 10, nullptr, 0, "Game dimming",
     "How dark the game gets behind a menu.", nullptr, TOP_FIXED},
    {19, "display.menu_opacity", "Display", RUNTIME_MENU_RANGE, 0, 100, 10, nullptr, 0, "Menu opacity",
     "How solid the menus' backgrounds are.", nullptr, TOP_FIXED},
    {4, "graphics.integer_scale", "Graphics", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Integer scaling",
     "Snap output to whole native-pixel multiples.", nullptr, TOP_FIXED},
    {5, "graphics.linear_filter", "Graphics", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Linear filter",
     "Smooth the final game image.", nullptr, TOP_FIXED},
    {6, "graphics.texture_filter", "Graphics", RUNTIME_MENU_CHOICE, 0, 1, 1, kTextureFilter, 2, "Texture filtering",
     "Choose nearest or linear sampling.", nullptr, TOP_FIXED},
    {16, "graphics.fmv_filter", "Graphics", RUNTIME_MENU_CHOICE, 0, 3, 1, kFmvFilter, 4, "FMV filtering",
     "Choose how full-motion video is scaled up.", nullptr, TOP_FIXED},
    {7, "graphics.resolution_scale", "Graphics", RUNTIME_MENU_RANGE, 1, 8, 1, nullptr, 0, "Resolution scale",
     "Set the internal rendering resolution.", nullptr, TOP_RESOLUTION_SCALE},
    {8, "graphics.color_correction", "Graphics", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Color correction",
     "Use display-aware handheld color correction.", nullptr, TOP_FIXED},
    {9, "graphics.lcd_ghosting", "Graphics", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "LCD ghosting",
     "Simulate the original LCD response.", nullptr, TOP_FIXED},
    {10, "audio.enabled", "Audio", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Audio",
     "Enable or mute game audio output.", nullptr, TOP_FIXED},
    {11, "audio.volume", "Audio", RUNTIME_MENU_RANGE, 0, 100, 5, nullptr, 0, "Volume", "Set the in-game mixer volume.",
     nullptr, TOP_FIXED},
    {12, "system.resume", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Resume game",
     "Close settings and return to the game.", nullptr, TOP_FIXED},
    {21, "system.state_slot", "System", RUNTIME_MENU_RANGE, 1, 10, 1, nullptr, 0, "State slot",
     "The slot Save state and Load state use.", nullptr, TOP_STATE_SLOT},
    {13, "system.save_state", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Save state",
     "Save the current state.", nullptr, TOP_FIXED},
    {14, "system.load_state", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Load state",
     "Load the current state slot.", nullptr, TOP_FIXED},
    {20, "system.pause_in_menu", "System", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, "Pause in menu",
     "Hold the game while a menu is open.", nullptr, TOP_FIXED},
    {15, "system.reset", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Reset game",
     "Reset the emulated machine.", nullptr, TOP_FIXED},
    {17, "system.return_to_launcher", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Return to launcher",
     "Close the game, open the launcher. Press twice.", "Press again for the launcher", TOP_FIXED},
    {18, "system.quit", "System", RUNTIME_MENU_ACTION, 0, 0, 0, nullptr, 0, "Quit game", "Close the game. Press twice.",
     "Press again to quit", TOP_FIXED},
};

// Zero or a negative number means the host set no maximum, so a zeroed description keeps the
// table's. For the window scale 0 gives 8 and 5 gives 5; a larger value such as 12 is passed
// through, not capped.
int32_t top_or(int32_t value, int32_t fallback)
{
    return value < 1 ? fallback : value;
}

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 1100 becomes 1000,
// then 0, and the result is 2.
int popcount64(uint64_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

} // namespace

// Builds the item array, gives it to runtime_menu_create through a copy of the description, and
// attaches the arrays to the new menu. Returns null for a null description, for too many host
// items, when memory runs out, when no item results or when creation fails; the arrays built here
// have been freed in each of those cases.
RuntimeMenu *runtime_menu_standard_items(const RuntimeMenuDesc *desc)
{
    if (!desc)
        return nullptr;
    uint64_t mask = desc->standard_mask;
    // A null array counts as empty whatever the count says.
    uint64_t games = desc->game_items ? desc->game_item_count : 0;
    // The 65 covers the largest mask count, 64, plus the spare entry below, so neither the sum nor
    // its size in bytes can overflow.
    if (games > SIZE_MAX / sizeof(RuntimeMenuItem) - 65)
        return nullptr;
    // The extra entry is for bit 19, which turns on two rows: a mask with bits 0 and 19 has two
    // bits set but yields three items. It also keeps the allocation from being empty. Bits without
    // a table row merely leave entries unused.
    uint64_t capacity = (uint64_t)popcount64(mask) + 1 + games;
    RuntimeMenuItem *items = (RuntimeMenuItem *)calloc(capacity, sizeof(RuntimeMenuItem));
    const char **view_labels = (const char **)calloc(3, sizeof(const char *));
    int32_t *view_values = (int32_t *)calloc(3, sizeof(int32_t));
    const char **confirm = nullptr;
    int fail = !items || !view_labels || !view_values;
    // Only the launcher and quit rows carry a confirm text, so without them the array is not
    // allocated and std_confirm stays null.
    if (!fail && (mask & ((1ull << BIT_LAUNCHER) | (1ull << BIT_QUIT)))) {
        confirm = (const char **)calloc(capacity, sizeof(const char *));
        fail = !confirm;
    }
    // confirm needs no free here: on this path it was either never requested or its allocation
    // returned null.
    if (fail) {
        free(items);
        free(view_labels);
        free(view_values);
        return nullptr;
    }

    uint64_t count = 0;
    for (const StandardItem &s : kStandard) {
        if (!(mask & (1ull << s.bit)))
            continue;
        RuntimeMenuItem *it = &items[count];
        it->id = s.id;
        it->group = s.group;
        it->label = s.label;
        it->help = s.help;
        it->kind = s.kind;
        it->min = s.min;
        it->max = s.max;
        it->step = s.step;
        it->choice_labels = s.labels;
        it->choice_count = s.label_count;
        // Runs after the table's max has been copied, so it overrides that value.
        if (s.top == TOP_WINDOW_SCALE)
            it->max = top_or(desc->window_scale_max, s.max);
        else if (s.top == TOP_RESOLUTION_SCALE)
            it->max = top_or(desc->resolution_scale_max, s.max);
        else if (s.top == TOP_STATE_SLOT)
            it->max = top_or(desc->state_slot_max, s.max);
        if (s.bit == BIT_VIEW_MODE) {
            uint64_t n = 0;
            for (int32_t mode = 0; mode < 3; mode++) {
                // Mode 0 is offered whatever the bits say. With view_mode_bits = 4 the list holds
                // modes 0 and 2, giving labels "Native" and "Adaptive" unless the host names them,
                // values 0 and 2, and a count of 2.
                if (mode && !(desc->view_mode_bits & (1u << mode)))
                    continue;
                view_labels[n] = desc->view_mode_labels[mode] ? desc->view_mode_labels[mode] : kViewModes[mode];
                // Once a mode is left out, a position in the list no longer equals the mode
                // number, so the number is stored beside its label.
                view_values[n] = mode;
                n++;
            }
            it->choice_labels = view_labels;
            it->choice_values = view_values;
            it->choice_count = n;
        }
        // Runs parallel to items and must be written before count moves on. The host's items added
        // later keep the null that calloc left there.
        if (confirm)
            confirm[count] = s.confirm;
        count++;
    }
    for (uint64_t i = 0; i < games; i++)
        items[count++] = desc->game_items[i];

    // The caller's description is const, so a copy carries the new list. Any items and item_count
    // the host had set there are replaced.
    RuntimeMenuDesc host = *desc;
    host.items = items;
    host.item_count = count;
    // An empty list is treated as a failure without calling create. The frees below accept a null
    // confirm.
    RuntimeMenu *menu = count ? runtime_menu_create(&host) : nullptr;
    if (!menu) {
        free(items);
        free(view_labels);
        free(view_values);
        free(confirm);
        return nullptr;
    }
    // Ownership passes to the menu only here, after creation has succeeded, so the failure path
    // above can free the arrays without a second owner. The confirm texts are not in the
    // description and reach the menu only through std_confirm.
    menu->std_items = items;
    menu->std_view_labels = view_labels;
    menu->std_view_values = view_values;
    menu->std_confirm = confirm;
    return menu;
}
