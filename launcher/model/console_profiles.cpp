// The eleven console profiles and the platform-name table that picks one.
// Pure data: each pad button's index is its row in the binding tables.
#include "launcher_model.h"

#include <cstring>

// Works on true arrays only. On a pointer, sizeof would measure the pointer and the count would be
// wrong. The cast matches the int32_t counts of the records.
#define COUNT(a) (int32_t)(sizeof(a) / sizeof((a)[0]))

// Shared by the smsgg, nds and snes profiles, so an edit here changes all three.
static const LauncherPadButton twelve_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// Fourteen rows, with two direction groups in front: 0 to 3 for the left pad and 4 to 7 for the
// right one. A therefore sits at 8 here, but at 4 in twelve_buttons.
static const LauncherPadButton vb_buttons[] = {
    {"Left Up", 0},     {"Left Down", 1},    {"Left Left", 2}, {"Left Right", 3}, {"Right Up", 4},
    {"Right Down", 5},  {"Right Left", 6},   {"Right Right", 7}, {"A", 8},        {"B", 9},
    {"L", 10},          {"R", 11},           {"Start", 12},    {"Select", 13},
};
// Shared by the gbc, gb and nes profiles. Start is 6 here and 10 in twelve_buttons, so an index
// means something only together with its own table.
static const LauncherPadButton eight_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
// The order matters for genesis_types: the first eight entries, Up to Start, are the whole
// 3-button pad, and X, Y, Z and Mode follow at 8 to 11. Moving Start behind them would break that
// prefix.
static const LauncherPadButton genesis_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
// The grid of this profile has 3 columns of 6 rows, which covers all 18 indices once. Its first
// column is 4, 5, 6, 7, 0, 1: the four D-Pad directions, then A and B. A new button needs a place
// in the grid and a change to its size.
static const LauncherPadButton n64_buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},           {"Start", 3},         {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7}, {"L", 8},             {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},     {"C-Left", 12},     {"C-Right", 13},      {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// Same names as eight_buttons up to B, but L and R come before Start, which moves Start from 6 to
// 8 and Select from 7 to 9.
static const LauncherPadButton gba_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"L", 6}, {"R", 7}, {"Start", 8}, {"Select", 9},
};
// Indices 0 to 15 are the buttons, 16 to 23 the two sticks with four directions each.
static const LauncherPadButton psx_buttons[] = {
    {"Up", 0},          {"Down", 1},           {"Left", 2},          {"Right", 3},          {"Triangle", 4},
    {"Circle", 5},      {"Cross", 6},          {"Square", 7},        {"L1", 8},             {"L2", 9},
    {"R1", 10},         {"R2", 11},            {"L3", 12},           {"R3", 13},            {"Start", 14},
    {"Select", 15},     {"L-Stick Up", 16},    {"L-Stick Down", 17}, {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20}, {"R-Stick Down", 21},  {"R-Stick Left", 22}, {"R-Stick Right", 23},
};

// The last number is how many entries from the front of genesis_buttons the type has: 8 ends at
// Start, 12 takes in the whole table.
static const LauncherControllerType genesis_types[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
// A single type covering all 24 entries of psx_buttons. The number is written out, so it must be
// kept equal to that table's length.
static const LauncherControllerType psx_types[] = {{1, "Auto", 24}};

// Column by column.
static const int32_t n64_grid[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
// Goes with 3 columns and 4 rows in the snes record. The first column is 0 to 3, the directions,
// the second A, B, X, Y, the third L, R, Start, Select.
static const int32_t snes_grid[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Page keys are passed to the records without a count, so the closing nullptr is the only mark of
// the end and each list needs it.
static const char *const dash_plain[] = {"game", "controller", nullptr};
static const char *const dash_nds[] = {"game", "controller", "identity", nullptr};
static const char *const dash_n64[] = {"game", "controller", "tpak", nullptr};
static const char *const dash_psx[] = {"game", "controller", "save", nullptr};
// The settings lists differ in what follows "video" and "audio". One list can serve several
// profiles: set_system is used by gbc, gb and nes, and set_hotkeys by smsgg, vb and snes.
static const char *const set_hotkeys[] = {"video", "audio", "hotkeys", nullptr};
static const char *const set_input[] = {"video", "audio", "input", nullptr};
static const char *const set_system[] = {"video", "audio", "system", nullptr};
static const char *const set_av[] = {"video", "audio", nullptr};
static const char *const set_gba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
static const char *const set_psx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
static const char *const controller_config[] = {"controller_config", nullptr};

// Shared by the gbc and gb profiles. Model lists and file patterns travel with a COUNT in the
// record and so have no closing nullptr, unlike the page keys above.
static const char *const gb_models[] = {
    "DMG", "Game Boy Pocket", "Game Boy Light", "Black & White", "Amber (Phosphor)", "Super Game Boy",
    "Super Game Boy (No Border)",
};
static const char *const gba_models[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};

// "*.bin" also stands in the genesis, gba and psx lists, so an extension alone does not tell which
// console an image belongs to.
static const char *const vb_patterns[] = {"*.vb", "*.vboy", "*.bin"};
static const char *const nds_patterns[] = {"*.nds", "*.srl"};
static const char *const gb_patterns[] = {"*.gb", "*.gbc", "*.sgb"};
static const char *const genesis_patterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
// Cartridge images only. For a disk game the host supplies its own patterns in its
// LauncherHostConfig.
static const char *const nes_patterns[] = {"*.nes"};
static const char *const n64_patterns[] = {"*.z64", "*.n64", "*.v64"};
static const char *const gba_patterns[] = {"*.gba", "*.agb", "*.bin"};
static const char *const psx_patterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
static const char *const snes_patterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

// The record takes this pair without a count, so it must keep exactly two names. The other
// profiles leave the field null.
static const char *const nes_renderers[] = {"Accelerated", "Software"};

// Fields in declaration order: id, display name, binding id, content word,
// buttons, count, pad images (main, analog, digital), player cap, key slots,
// controller types, count, pad column, grid, columns, rows, Transfer Pak
// limit, save kind, save slots, memory-card probe, profile_option switch,
// disc-based, disc fallback, hotkey mask, page keys (dashboard, settings,
// controller), screen models, count, patterns, count, filter text, renderer
// pair, sample rate hidden, brand image, wordmark image.
const LauncherConsoleProfile launcher_profiles[LAUNCHER_PROFILE_COUNT] = {
    {"smsgg", "MASTER SYSTEM", nullptr, "ROM", twelve_buttons, COUNT(twelve_buttons), "pad.tga", nullptr, nullptr, 2,
     0, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr, 0x7FF, dash_plain, set_hotkeys,
     controller_config, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr},
    {"vb", "VIRTUAL BOY", nullptr, "ROM", vb_buttons, COUNT(vb_buttons), "pad.tga", nullptr, nullptr, 4, 1, nullptr,
     0, 1, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0x7FF, dash_plain, set_hotkeys, controller_config, nullptr,
     0, vb_patterns, COUNT(vb_patterns), "Virtual Boy ROM (.vb .vboy .bin)", nullptr, 0, nullptr, nullptr},
    {"nds", "NINTENDO DS", "nds", "ROM", twelve_buttons, COUNT(twelve_buttons), "pad_nds.tga", nullptr, nullptr, 1, 0,
     nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr, 0, dash_nds, set_input, controller_config,
     nullptr, 0, nds_patterns, COUNT(nds_patterns), "Nintendo DS ROM (.nds .srl)", nullptr, 1, "brand_nds.tga",
     nullptr},
    {"gbc", "GAME BOY COLOR", "gbc", "ROM", eight_buttons, COUNT(eight_buttons), "pad_gbc.tga", nullptr, nullptr, 1, 2,
     nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0, dash_plain, set_system, controller_config,
     gb_models, COUNT(gb_models), gb_patterns, COUNT(gb_patterns), "Game Boy Color ROM (.gbc/.gb)", nullptr, 0,
     "brand_gbc.tga", nullptr},
    {"gb", "GAME BOY", "gb", "ROM", eight_buttons, COUNT(eight_buttons), "pad_gb.tga", nullptr, nullptr, 1, 2, nullptr,
     0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0, dash_plain, set_system, controller_config, gb_models,
     COUNT(gb_models), gb_patterns, COUNT(gb_patterns), "Game Boy ROM (.gb/.gbc)", nullptr, 0, "brand_gb.tga",
     nullptr},
    {"genesis", "SEGA GENESIS", "genesis", "ROM", genesis_buttons, COUNT(genesis_buttons), "pad_genesis.tga", nullptr,
     nullptr, 4, 1, genesis_types, COUNT(genesis_types), 1, nullptr, 0, 0, 0, 1, 1, nullptr, 1, 0, nullptr, 0,
     dash_plain, set_av, controller_config, nullptr, 0, genesis_patterns, COUNT(genesis_patterns),
     "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0, "brand_genesis.tga", nullptr},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", eight_buttons, COUNT(eight_buttons), "pad_nes.tga", nullptr,
     nullptr, 4, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0, dash_plain, set_system,
     controller_config, nullptr, 0, nes_patterns, COUNT(nes_patterns), "NES ROM (.nes)", nes_renderers, 1,
     "brand_nes.tga", nullptr},
    {"n64", "NINTENDO 64", "n64", "ROM", n64_buttons, COUNT(n64_buttons), "pad_n64.tga", nullptr, nullptr, 4, 1,
     nullptr, 0, 1, n64_grid, 3, 6, 1, 1, 1, nullptr, 0, 0, nullptr, 0, dash_n64, set_av, controller_config, nullptr,
     0, n64_patterns, COUNT(n64_patterns), "N64 ROM (.z64 .n64 .v64)", nullptr, 0, "", "wordmark_n64.tga"},
    {"gba", "GAME BOY ADVANCE", "gba", "ROM", gba_buttons, COUNT(gba_buttons), "pad_gba.tga", nullptr, nullptr, 1, 1,
     nullptr, 0, 1, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0x3F5, dash_plain, set_gba, controller_config,
     gba_models, COUNT(gba_models), gba_patterns, COUNT(gba_patterns), "Game Boy Advance ROM (.gba)", nullptr, 0,
     nullptr, nullptr},
    {"psx", "PLAYSTATION", "psx", "Disc", psx_buttons, COUNT(psx_buttons), "pad.tga", "pad_analog.tga",
     "pad_digital.tga", 8, 2, psx_types, COUNT(psx_types), 0, nullptr, 0, 0, 0, 2, 2, nullptr, 0, 1, nullptr, 0xEC391,
     dash_psx, set_psx, controller_config, nullptr, 0, psx_patterns, COUNT(psx_patterns),
     "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", nullptr, 1, "brand_psx.tga", nullptr},
    {"snes", "SUPER NINTENDO", nullptr, "ROM", twelve_buttons, COUNT(twelve_buttons), "pad.tga", nullptr, nullptr, 8,
     1, nullptr, 0, 1, snes_grid, 3, 4, 0, 1, 1, nullptr, 0, 0, nullptr, 0xC7FF, dash_plain, set_hotkeys,
     controller_config, nullptr, 0, snes_patterns, COUNT(snes_patterns), "SNES ROM (.sfc .smc .fig .swc)", nullptr, 0,
     nullptr, nullptr},
};

// The id must match exactly, case included: "nes" finds its record, "NES" gives null. The result
// points into the constant table, so the caller must not free it.
const LauncherConsoleProfile *launcher_profile_by_id(const char *id)
{
    // A null id fails this test for every record and ends at the null return, so strcmp is not
    // reached with it.
    for (const LauncherConsoleProfile &p : launcher_profiles)
        if (id && strcmp(p.id, id) == 0)
            return &p;
    return nullptr;
}

// Maps a name a host may announce to a profile id. Several names may share one id, but each id
// must exist in launcher_profiles, or launcher_profile_choose would return null for that name.
struct PlatformRow {
    const char *name;
    const char *id;
};

// Whole names, ASCII case ignored, first match wins.
static const PlatformRow platforms[] = {
    {"PLAYSTATION", "psx"},
    {"SUPER NINTENDO", "snes"},
    {"NINTENDO 64", "n64"},
    {"SEGA GENESIS", "genesis"},
    {"GENESIS", "genesis"},
    {"GAME BOY ADVANCE", "gba"},
    {"NINTENDO ENTERTAINMENT SYSTEM", "nes"},
    {"NINTENDO", "nes"},
    {"FAMICOM", "nes"},
    {"FAMICOM DISK SYSTEM", "nes"},
    {"GAME BOY COLOR", "gbc"},
    {"GAME BOY", "gb"},
    {"NINTENDO DS", "nds"},
    {"MASTER SYSTEM", "smsgg"},
    {"VIRTUAL BOY", "vb"},
};

// The platform name decides first, then the host's switches, and a null host gets "snes". Both
// fallback ids are in the table, so the result is not null as long as the platform rows name
// existing profiles.
const LauncherConsoleProfile *launcher_profile_choose(const LauncherHostConfig *host)
{
    if (!host)
        return launcher_profile_by_id("snes");
    // The comparison takes the whole name, so "Game Boy Color" is not caught by the "GAME BOY"
    // row. An unlisted name is no error and goes on to the switches below.
    if (host->platform_name)
        for (const PlatformRow &row : platforms)
            if (launcher_text_equal_nocase(host->platform_name, row.name))
                return launcher_profile_by_id(row.id);
    // Reached only when the name settled nothing. A Famicom Disk System host sets bios_required
    // when it has BIOS sources, yet it still gets the "nes" profile because its name matched
    // above. An unlisted name with that switch set would get "psx", and with all five at 0 "snes".
    const bool disc_like = host->analog_row || host->window_size_row || host->renderer_row || host->bios_required ||
                           host->supersampling_row;
    return launcher_profile_by_id(disc_like ? "psx" : "snes");
}
