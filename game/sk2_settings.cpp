// The presentation module's settings and their three sources: the [Game]
// keys of config.ini and the runtime menu write both copies, the command
// line only the live one. Every value is a signed 32-bit integer.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "sk2_module.h"

// Settings live in two Sk2Values copies: live, which the frame preparation and the scroll analysis
// read, and stored, which sk2_config_write saves. Menu ids, config keys and command-line names are
// looked up in three tables holding byte offsets into Sk2Values, and field() turns an offset into
// the value to read or write. The crop is handled apart in the menu and on the command line,
// because it is four numbers. The command line has to be applied after config.ini, since reading a
// key puts the stored crop back into the live one.
static const Sk2Values DEFAULTS = {
    0, // present_rate
    1, // camera_easing: Gentle
    1, // char_glide
    0, // steady_shots
    1, // emu_thread
    2, // flash_soften: Steady glow
    1, // flowing_colours: Calm
    1, // colour_fade: Smooth
    0, // screen_shake: hold still
    1, // no_sprite_limit
    1, // sprite_order: lower on screen in front
    {8, 8, 8, 8},
    4, // present_scale
};

// Both copies start out equal. DEFAULTS is defined above in this same file, so it is ready when
// this initialiser runs.
Sk2Settings sk2_settings = {DEFAULTS, DEFAULTS, 0, nullptr, nullptr, nullptr};

// The row number is the value the crop menu item reads and writes.
const int32_t sk2_crop_presets[SK2_CROP_PRESETS][4] = {{0, 0, 0, 0}, {8, 8, 8, 8}, {12, 12, 12, 12}};

// Clearing the pointer makes a second close harmless and lets open_log reuse the slot.
static void close_log(FILE **f)
{
    if (*f)
        fclose(*f);
    *f = nullptr;
}

// The logs are closed first because the assignment that follows overwrites their pointers. The
// frame, analysis, softening and preparation states go back too, so nothing measured under the old
// settings carries over.
void sk2_settings_reset(void)
{
    close_log(&sk2_settings.scroll_log);
    close_log(&sk2_settings.oam_log);
    close_log(&sk2_settings.ppu_log);
    sk2_settings = {DEFAULTS, DEFAULTS, 0, nullptr, nullptr, nullptr};
    sk2_frame = {};
    sk2_analysis_clear();
    sk2_soften_clear();
    sk2_prepare_clear();
    sk2_module.present_rate = 0;
    sk2_module.second_core = 0;
}

// Takes 64 bits so that a wide value is compared before it is narrowed; narrowing first could turn
// a huge number into a small one inside the range.
static int32_t clamp(int64_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : (int32_t)v;
}

// ---------------------------------------------------------------------------
// Runtime menu

static const char *const RATE_LABELS[] = {"60 (off)", "120", "180", "240"};
// Matches RATE_LABELS by position. The setting holds the rate itself and not the label's index, so
// choosing the second entry stores 120.
static const int32_t RATE_VALUES[] = {0, 120, 180, 240};
static const char *const EASE_LABELS[] = {"Quick", "Gentle"};
static const char *const FLASH_LABELS[] = {"As the game", "Soft", "Steady glow", "No flash"};
static const char *const FLOW_LABELS[] = {"As the game", "Calm", "Still"};
static const char *const FADE_LABELS[] = {"As the game", "Smooth"};
static const char *const ORDER_LABELS[] = {"Game's order", "Lower on screen in front"};
static const char *const CROP_LABELS[] = {"Off", "Standard", "More", "Custom (config.ini)"};

#define SK2_TOGGLE(id, group, label, help)                                                                             \
    {                                                                                                                  \
        id, group, label, help, RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0, nullptr                                      \
    }
// The highest index comes from sizeof, so labels has to be a real array and not a pointer. Where
// values is nullptr the setting is the index itself, for example 0 for Quick and 1 for Gentle.
#define SK2_CHOICE(id, group, label, help, labels, values)                                                             \
    {                                                                                                                  \
        id, group, label, help, RUNTIME_MENU_CHOICE, 0, (int32_t)(sizeof labels / sizeof labels[0]) - 1, 1, labels,    \
            sizeof labels / sizeof labels[0], values                                                                   \
    }

// The id strings tie these items to MENU_SETTINGS and to the checks in sk2_setting_enabled, so
// renaming one means changing it there too. "sk2.crop" has no row in that table; the get and set
// functions handle it directly. A new item also needs SK2_MENU_ITEMS raised.
const RuntimeMenuItem sk2_menu_items[SK2_MENU_ITEMS] = {
    SK2_CHOICE("sk2.rate", "Smooth motion", "Pictures per second",
               "Extra pictures between the NES's 60 frames: the scenery and the characters glide a fraction of a pixel "
               "in each. 240 or 180 suit a 240 Hz FreeSync/G-Sync monitor.",
               RATE_LABELS, RATE_VALUES),
    SK2_CHOICE("sk2.ease", "Smooth motion", "Camera easing",
               "How the scenery starts and stops. Quick: at full speed at once, like the game. Gentle: speeds up and "
               "slows down over 8 frames (Skarrow's walking rhythm), so walks are perfectly even and starts, stops and "
               "the skid are smooth on fine patterns.",
               EASE_LABELS, nullptr),
    SK2_TOGGLE("sk2.glide", "Smooth motion", "Character glide",
               "With 120/180/240 pictures per second, Skarrow and the enemies glide between the game's positions "
               "instead of hopping. Off: they stay where the game put them on screen."),
    SK2_TOGGLE("sk2.shots", "Smooth motion", "Steady shots",
               "For small sprites a game shows only every other frame (as some other games do with their shots). Off "
               "until Skarrow 2 is measured. On: such a sprite missing for a frame is drawn where it would be. Needs "
               "Character glide."),
    SK2_TOGGLE("sk2.thread", "Smooth motion", "Second core",
               "Runs the next NES frame on a second CPU core while the in-between pictures are shown, so they are "
               "evenly spaced and none are skipped. Off: one core (pictures can only come after each frame)."),
    SK2_CHOICE("sk2.flash", "Picture", "Screen flashes",
               "The whole-screen white flashes (a boss of the last castle exploding, the castle map, choosing a stage, "
               "the last fights). Steady glow: a gentle constant brightening instead of blinking. Soft: the flashes at "
               "a third. No flash: none. Only the backdrop changes, never Skarrow, the enemies or the scenery.",
               FLASH_LABELS, nullptr),
    SK2_CHOICE("sk2.flow", "Picture", "Water & clouds",
               "Waterfalls and shimmering clouds in some stages cycle bright white through their colours. Calm: they "
               "keep moving in soft, close colours, without the bright white. Still: the same soft colours, held "
               "still. Only the water and clouds change, nothing else on the screen.",
               FLOW_LABELS, nullptr),
    SK2_CHOICE("sk2.cfade", "Smooth motion", "Colour cycling",
               "Colours the game cycles (water, clouds) change in sudden steps. Smooth: each step fades into the next. "
               "Works together with Picture: Water & clouds. Needs 120/180/240 pictures per second.",
               FADE_LABELS, nullptr),
    SK2_TOGGLE("sk2.shake", "Picture", "Screen shake",
               "Some bosses shake the whole screen when they land or are hit. Off: the scenery holds still (the "
               "characters are never shaken by the game). On: as the game."),
    SK2_TOGGLE("sk2.unlimit", "Picture", "No sprite flicker",
               "Draws every sprite every frame instead of the NES's 8 per line, so Skarrow, the enemies and the bosses "
               "stop flickering."),
    SK2_CHOICE("sk2.order", "Picture", "Overlapping sprites",
               "Which sprite is in front where two overlap (with No sprite flicker on).", ORDER_LABELS, nullptr),
    SK2_CHOICE("sk2.crop", "Picture", "Edge crop",
               "Hides the screen edges where the NES draws scrolling garbage. Standard: 8 pixels.", CROP_LABELS,
               nullptr),
};

// The setting behind a menu id: its offset in Sk2Values and its range.
struct MenuSetting {
    const char *id;
    size_t offset;
    // Both bounds are inclusive, and a choice outside them is clamped. Rows marked as toggles do
    // not use them.
    int32_t lo, hi;
    uint8_t toggle;   // any non-zero value is 1
    uint8_t restages; // a change prepares the frame again
};

#define SK2_FIELD(f) offsetof(Sk2Values, f)
// The rate, flow, shake, unlimit and order rows restage because prepare() reads those settings, so
// a change would otherwise not show until the next frame. Easing, glide, shots, thread and colour
// fade are not read there.
static const MenuSetting MENU_SETTINGS[] = {
    {"sk2.rate", SK2_FIELD(present_rate), 0, 1000, 0, 1}, {"sk2.ease", SK2_FIELD(camera_easing), 0, 1, 0, 0},
    {"sk2.glide", SK2_FIELD(char_glide), 0, 1, 1, 0},     {"sk2.shots", SK2_FIELD(steady_shots), 0, 1, 1, 0},
    {"sk2.thread", SK2_FIELD(emu_thread), 0, 1, 1, 0},    {"sk2.flash", SK2_FIELD(flash_soften), 0, 3, 0, 1},
    {"sk2.flow", SK2_FIELD(flowing_colours), 0, 2, 0, 1}, {"sk2.cfade", SK2_FIELD(colour_fade), 0, 1, 0, 0},
    {"sk2.shake", SK2_FIELD(screen_shake), 0, 1, 1, 1},   {"sk2.unlimit", SK2_FIELD(no_sprite_limit), 0, 1, 1, 1},
    {"sk2.order", SK2_FIELD(sprite_order), 0, 1, 0, 1},
};

// Works because the members reached this way are int32_t and the offsets come from offsetof.
// Nothing is checked here, so an offset from elsewhere would read or write other memory.
static int32_t *field(Sk2Values *v, size_t offset)
{
    return (int32_t *)((char *)v + offset);
}

// Returns nullptr for a missing item, a missing id or an id without a row, which the callers turn
// into a 0 result.
static const MenuSetting *menu_setting(const RuntimeMenuItem *item)
{
    if (!item || !item->id)
        return nullptr;
    for (const MenuSetting &s : MENU_SETTINGS)
        if (!strcmp(s.id, item->id))
            return &s;
    return nullptr;
}

static bool is_id(const RuntimeMenuItem *item, const char *id)
{
    return item && item->id && !strcmp(item->id, id);
}

// Compares all four sides at once: {8, 8, 8, 8} is preset 1, while {8, 0, 8, 8} matches none and
// shows as custom. It looks at the live crop, so a crop from --overscan is what the menu displays.
static int live_crop_preset(void)
{
    for (int p = 0; p < SK2_CROP_PRESETS; p++)
        if (!memcmp(sk2_settings.live.crop, sk2_crop_presets[p], sizeof sk2_settings.live.crop))
            return p;
    return SK2_CROP_CUSTOM;
}

// Returns 1 with the live value in *out, or 0 with *out untouched when the item is unknown.
int sk2_setting_get(void *, const RuntimeMenuItem *item, int32_t *out)
{
    if (!out)
        return 0;
    if (is_id(item, "sk2.crop")) {
        *out = live_crop_preset();
        return 1;
    }
    const MenuSetting *s = menu_setting(item);
    if (!s)
        return 0;
    // The filter below changes only the displayed value: with a live rate of 144 the menu shows 0,
    // "60 (off)", while 144 stays in force.
    int32_t v = *field(&sk2_settings.live, s->offset);
    // Only the rates the menu offers show as themselves.
    if (s->offset == SK2_FIELD(present_rate) && v != 120 && v != 180 && v != 240)
        v = 0;
    *out = v;
    return 1;
}

int sk2_setting_set(void *, const RuntimeMenuItem *item, int32_t value)
{
    if (is_id(item, "sk2.crop")) {
        // The custom entry only describes a crop that matches no preset and has no numbers of its
        // own, so it is refused here instead of clamped.
        if (value < 0 || value >= SK2_CROP_PRESETS)
            return 0;
        memcpy(sk2_settings.stored.crop, sk2_crop_presets[value], sizeof sk2_settings.stored.crop);
        memcpy(sk2_settings.live.crop, sk2_crop_presets[value], sizeof sk2_settings.live.crop);
        return 1;
    }
    const MenuSetting *s = menu_setting(item);
    if (!s)
        return 0;
    // A toggle turns -1 or 7 into 1, while a choice is held to its range, so 5 for "sk2.flash"
    // becomes 3. The rate is held to 0..1000 and not to the four offered values.
    const int32_t v = s->toggle ? (value != 0) : clamp(value, s->lo, s->hi);
    *field(&sk2_settings.stored, s->offset) = v;
    *field(&sk2_settings.live, s->offset) = v;
    // sk2_module keeps its own copy of the rate, which has to change together with the live one.
    if (s->offset == SK2_FIELD(present_rate))
        sk2_module.present_rate = (uint32_t)v;
    if (s->restages)
        sk2_mark_stale();
    return 1;
}

// Only answers whether an item has an effect at present; the setting behind it keeps its value.
// Items without a condition, and a missing item, count as enabled.
int sk2_setting_enabled(void *, const RuntimeMenuItem *item)
{
    if (!item || !item->id)
        return 1;
    const Sk2Values &live = sk2_settings.live;
    // The same limit of 60 that prepare() uses to decide on smooth pictures, so the two have to
    // change together.
    const bool smooth = live.present_rate > 60;
    if (is_id(item, "sk2.order"))
        return live.no_sprite_limit != 0;
    if (is_id(item, "sk2.glide") || is_id(item, "sk2.thread") || is_id(item, "sk2.ease"))
        return smooth;
    if (is_id(item, "sk2.shots"))
        return smooth && live.char_glide != 0;
    return 1;
}

const RuntimeMenuDesc sk2_setting_ops = [] {
    // Starts from all zeros, so the callbacks not set here are null.
    RuntimeMenuDesc d = {};
    d.get_value = sk2_setting_get;
    d.set_value = sk2_setting_set;
    d.is_enabled = sk2_setting_enabled;
    return d;
}();

// ---------------------------------------------------------------------------
// config.ini

// The [Game] keys in the order the writer puts them.
enum KeyRule { ANY_ON, CROP, SCALE, RATE, FLASH, FLOW, BOOL };
// One row per key serves both directions: the reader finds the field and its rule by name, and the
// writer walks the rows in order.
struct ConfigKey {
    const char *key;
    size_t offset;
    KeyRule rule;
};
// Each crop side has its own key, so its row adds the side's index times the size of an int32_t to
// the start of the array. PresentScale has no menu item and can be set only here and by
// --present-scale.
static const ConfigKey CONFIG_KEYS[] = {
    {"OverscanTop", SK2_FIELD(crop) + SK2_CROP_TOP * sizeof(int32_t), CROP},
    {"OverscanBottom", SK2_FIELD(crop) + SK2_CROP_BOTTOM * sizeof(int32_t), CROP},
    {"OverscanLeft", SK2_FIELD(crop) + SK2_CROP_LEFT * sizeof(int32_t), CROP},
    {"OverscanRight", SK2_FIELD(crop) + SK2_CROP_RIGHT * sizeof(int32_t), CROP},
    {"NoSpriteLimit", SK2_FIELD(no_sprite_limit), ANY_ON},
    {"SpriteOrder", SK2_FIELD(sprite_order), BOOL},
    {"PresentScale", SK2_FIELD(present_scale), SCALE},
    {"PresentRate", SK2_FIELD(present_rate), RATE},
    {"CharGlide", SK2_FIELD(char_glide), BOOL},
    {"SteadyShots", SK2_FIELD(steady_shots), BOOL},
    {"EmuThread", SK2_FIELD(emu_thread), BOOL},
    {"ScreenShake", SK2_FIELD(screen_shake), BOOL},
    {"CameraEasing", SK2_FIELD(camera_easing), BOOL},
    {"FlashSoften", SK2_FIELD(flash_soften), FLASH},
    {"ColourFade", SK2_FIELD(colour_fade), BOOL},
    {"FlowingColours", SK2_FIELD(flowing_colours), FLOW},
};

// Keys match without regard to case, and an unknown key changes no setting. Text that does not
// begin with a number reads as 0, while "8px" reads as 8 because strtol stops at the first other
// character.
void sk2_config_read(void *, const char *key, const char *value)
{
    if (key && value) {
        for (const ConfigKey &k : CONFIG_KEYS) {
            if (strcasecmp(k.key, key))
                continue;
            // strtol saturates at the long range; held to 32 bits before the
            // clamps, so a huge number reads as the nearest bound.
            const long wide = strtol(value, nullptr, 10);
            const int32_t n = clamp(wide, INT32_MIN, INT32_MAX);
            int32_t v;
            // ANY_ON and BOOL differ for negative numbers: -1 turns NoSpriteLimit on but CharGlide
            // off. The other rules clamp instead of refusing, so OverscanTop = 100 gives 64 and
            // PresentScale = 0 gives 1.
            switch (k.rule) {
            case ANY_ON: v = n != 0; break;
            case CROP: v = clamp(n, 0, 64); break;
            case SCALE: v = clamp(n, 1, 6); break;
            case RATE: v = clamp(n, 0, 1000); break;
            case FLASH: v = clamp(n, 0, 3); break;
            case FLOW: v = clamp(n, 0, 2); break;
            default: v = n > 0; break;
            }
            *field(&sk2_settings.stored, k.offset) = v;
            *field(&sk2_settings.live, k.offset) = v;
            break;
        }
    }
    // Runs on every call, even for an unknown key or a null one, so a crop given by --overscan
    // would be lost if a key were read after it.
    memcpy(sk2_settings.live.crop, sk2_settings.stored.crop, sizeof sk2_settings.live.crop);
}

// Writes the stored copy, so values given on the command line for one run do not end up in
// config.ini. A rate the menu does not offer, such as 144, is written back unchanged.
void sk2_config_write(void *, FILE *out)
{
    if (!out)
        return;
    for (const ConfigKey &k : CONFIG_KEYS)
        fprintf(out, "%s = %d\n", k.key, *field(&sk2_settings.stored, k.offset));
}

// ---------------------------------------------------------------------------
// Command line

const CycGameOption sk2_options[SK2_OPTIONS] = {
    {"--scroll-log", 1, "FILE: the screen's scroll bands and sprite counts every frame"},
    {"--oam-log", 1, "FILE: the frame's 64 sprite entries (Y tile attr X, hex) every frame"},
    {"--ppu-log", 1, "FILE: palette, CHR window checksums and per-line PPU changes every frame"},
    {"--overscan", 1, "T,B,L,R: crop this many pixels for this run"},
    {"--no-sprite-limit", 1, "0|1: draw every sprite (no flicker) for this run"},
    {"--sprite-order", 1, "0|1: overlaps in the game's order / lower on screen in front"},
    {"--present-scale", 1, "K: picture scale 1-6 (default 4)"},
    {"--present-rate", 1, "N: pictures per second, e.g. 120 or 180 (0: one per frame)"},
    {"--screen-shake", 1, "0|1: hold the screen steady when the game shakes it / shake as the game"},
    {"--emu-thread", 1, "0|1: next frame on a second core during in-between pictures"},
    {"--char-glide", 1, "0|1: characters glide between frames (with --present-rate)"},
    {"--steady-shots", 1, "0|1: shots the game blinks are drawn every frame (with --char-glide)"},
    {"--camera-easing", 1, "0|1: Quick / Gentle starts and stops of the scenery"},
    {"--plain", 1, "0|1: 1 shows the engine's own picture (no crop, no redraw), for comparing"},
};

// A non-empty decimal number read whole, within lo..hi.
static bool parse_number(const char *text, long lo, long hi, int32_t *out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    // strtol reports an out-of-range number through errno but does not clear it on success, so an
    // old error would refuse a good number.
    errno = 0;
    const long v = strtol(text, &end, 10);
    // A leftover character refuses the text, so "12x" fails where config.ini would accept 12. *out
    // is written only on success.
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = (int32_t)v;
    return true;
}

// "T,B,L,R": four decimal numbers (blanks and a sign allowed before each),
// joined by single commas, nothing after the fourth, each 0..64.
static bool parse_crop(const char *text, int32_t out[4])
{
    const char *p = text;
    for (int k = 0; k < 4; k++) {
        // The casts to unsigned char are needed because the ctype functions are undefined for
        // negative char values other than EOF.
        while (isspace((unsigned char)*p))
            p++;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (!isdigit((unsigned char)*p))
            return false;
        long v = 0;
        while (isdigit((unsigned char)*p)) {
            // Stops adding digits once past 64, so a long number cannot overflow: "100000" goes 1,
            // 10, 100 and stays at 100, which is still refused below. Leading zeros do no harm.
            if (v <= 64)
                v = v * 10 + (*p - '0');
            p++;
        }
        // "-0" passes as 0, while "-3" is refused.
        if (negative && v)
            return false;
        if (v > 64)
            return false;
        out[k] = (int32_t)v;
        // The comma is tested and stepped over after the first three numbers only. A blank before
        // it fails, so "8, 8,0,0" is accepted and "8 ,8,0,0" is not.
        if (k < 3 && *p++ != ',')
            return false;
    }
    // On failure out may already hold some of the numbers, so the caller parses into a local array
    // first.
    return *p == 0;
}

// Closes an earlier log in the slot before opening, so giving the option twice leaks no handle. If
// the file cannot be opened, the slot stays null and the option is refused.
static bool open_log(FILE **slot, const char *path, const char *header)
{
    if (!path)
        return false;
    close_log(slot);
    FILE *f = fopen(path, "w");
    if (!f) {
        perror(path);
        return false;
    }
    if (header)
        fputs(header, f);
    *slot = f;
    return true;
}

static const char SCROLL_HEADER[] =
    "# frame  sprites  busiestLine  bands  line:scrollX,scrollY ... (line:off = background off)\n";
static const char PPU_HEADER[] =
    "# frame pal <32 bytes> chr <8 x 1KB checksums> lines <y:[Bb][Ss][Tt]mask> (B/S = $1000 "
    "table, T = 8x16)\n";

// The numeric options with their live field and range.
struct NumberOption {
    const char *name;
    size_t offset;
    long lo, hi;
};
// --overscan and --plain are missing here because the first takes four numbers and the second sets
// a field outside Sk2Values.
static const NumberOption NUMBER_OPTIONS[] = {
    {"--no-sprite-limit", SK2_FIELD(no_sprite_limit), 0, 1}, {"--sprite-order", SK2_FIELD(sprite_order), 0, 1},
    {"--present-scale", SK2_FIELD(present_scale), 1, 6},     {"--present-rate", SK2_FIELD(present_rate), 0, 1000},
    {"--screen-shake", SK2_FIELD(screen_shake), 0, 1},       {"--emu-thread", SK2_FIELD(emu_thread), 0, 1},
    {"--char-glide", SK2_FIELD(char_glide), 0, 1},           {"--steady-shots", SK2_FIELD(steady_shots), 0, 1},
    {"--camera-easing", SK2_FIELD(camera_easing), 0, 1},
};

// Returns false for an unknown name as well as for a value that does not parse or lies outside its
// range.
bool sk2_option_set(void *, const char *name, const char *value)
{
    if (!name)
        return false;
    if (!strcmp(name, "--scroll-log"))
        return open_log(&sk2_settings.scroll_log, value, SCROLL_HEADER);
    if (!strcmp(name, "--oam-log"))
        return open_log(&sk2_settings.oam_log, value, nullptr);
    if (!strcmp(name, "--ppu-log"))
        return open_log(&sk2_settings.ppu_log, value, PPU_HEADER);
    if (!strcmp(name, "--overscan")) {
        // Parsed into a local array, so a bad "8,8,x,0" leaves the live crop as it was.
        int32_t crop[4];
        if (!value || !parse_crop(value, crop))
            return false;
        memcpy(sk2_settings.live.crop, crop, sizeof crop);
        return true;
    }
    if (!strcmp(name, "--plain"))
        return parse_number(value, 0, 1, &sk2_settings.plain);
    for (const NumberOption &o : NUMBER_OPTIONS) {
        if (strcmp(name, o.name))
            continue;
        int32_t v;
        if (!parse_number(value, o.lo, o.hi, &v))
            return false;
        *field(&sk2_settings.live, o.offset) = v;
        // Keeps sk2_module's copy of the rate equal to the live one, as the menu's setter does.
        if (o.offset == SK2_FIELD(present_rate))
            sk2_module.present_rate = (uint32_t)v;
        return true;
    }
    return false;
}
