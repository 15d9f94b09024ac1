// The generic "Controller Keybinds" file of the consoles without a binding
// file of their own. The writer owns [player1]..[player8] only: every other
// section of the file it replaces (an NES keybinds.ini shares the name) is
// written back unchanged after its own.
#include "bindings_internal.h"
#include "launcher_bindings.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The position is the button id used throughout, and the text is the key in the file. Names must
// stay lower case because loading lowers a key before comparing.
const char *const button_names[KEYBINDS_GENERIC_BUTTONS] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right", "l2", "r2", "l3", "r3"};
// SDL scancodes in the order of button_names, 0 for unbound: a is 27 (the X key), start is 40
// (Return), and l3 and r3 have none.
const int32_t default_keys[KEYBINDS_GENERIC_BUTTONS] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

// Only the first two players start with keys; the remaining rows are zero, hence unbound.
int32_t keys[KEYBINDS_GENERIC_PLAYERS][KEYBINDS_GENERIC_BUTTONS] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
};
char generic_path[512];
uint32_t extra_players; // bit n: the file had a section for player n + 3

// Turns a player number counted from 1 into a row: 2 gives 1. A number out of range, such as 0,
// falls back to the first player's row instead of failing.
int player_index(int player)
{
    return player >= 1 && player <= KEYBINDS_GENERIC_PLAYERS ? player - 1 : 0;
}

// 1..8 for the sections this file owns, else 0.
int owned_player(const std::string &name)
{
    if (name == "player1")
        return 1;
    if (name == "player2")
        return 2;
    // The exact length keeps names such as "player10" out. The match is case-sensitive, so
    // "Player1" also counts as a foreign section.
    if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '3' && name[6] <= '8')
        return name[6] - '0';
    return 0;
}

// The section name of a header line (trimmed, cut at "]"), or false.
bool header_of(const std::string &line, std::string *name)
{
    size_t a = 0;
    while (a < line.size() && isspace((unsigned char)line[a]))
        a++;
    if (a >= line.size() || line[a] != '[')
        return false;
    const size_t end = line.find(']', a);
    *name = line.substr(a + 1, end == std::string::npos ? std::string::npos : end - a - 1);
    return true;
}

const char *key_value(int code)
{
    // Codes outside SDL's table, and below those without a name, are written as "None", so the
    // file never gets an empty value.
    if (code <= 0 || code >= SDL_NUM_SCANCODES)
        return "None";
    const char *name = SDL_GetScancodeName((SDL_Scancode)code);
    return name && name[0] ? name : "None";
}

// Takes a row index counted from 0, while the header shows the player number: row 2 becomes
// "[player3]".
void append_player(std::string *t, int p)
{
    char line[300];
    snprintf(line, sizeof line, "[player%d]\n", p + 1);
    *t += line;
    for (int b = 0; b < KEYBINDS_GENERIC_BUTTONS; b++) {
        snprintf(line, sizeof line, "%-7s = %s\n", button_names[b], key_value(keys[p][b]));
        *t += line;
    }
    *t += "\n";
}

} // namespace

void trim_in_place(char *text)
{
    if (!text)
        return;
    size_t n = strlen(text);
    while (n > 0 && isspace((unsigned char)text[n - 1]))
        text[--n] = 0;
    size_t a = 0;
    while (a < n && isspace((unsigned char)text[a]))
        a++;
    // The ranges can overlap, so this must be memmove. The extra byte carries the terminator: for
    // "  ab " n is 4 and a is 2, so three bytes move. A blank text ends up empty.
    memmove(text, text + a, n - a + 1);
}

// Uses only the folder of the given path: "saves/config.ini" leads to "saves/keybinds.ini".
// Buttons the file doesn't mention keep their present keys, as the table isn't reset first.
void keybinds_generic_load(const char *path)
{
    snprintf(generic_path, sizeof generic_path, "%s", "keybinds.ini");
    if (path) {
        const char *sep = nullptr;
        for (const char *s = path; *s; s++)
            if (*s == '/' || *s == '\\')
                sep = s;
        const size_t folder = sep ? (size_t)(sep - path) + 1 : 0;
        // A folder too long for the buffer leaves the plain file name from above, relative to the
        // working directory, rather than a cut path.
        if (sep && folder + strlen("keybinds.ini") <= sizeof generic_path - 1)
            snprintf(generic_path, sizeof generic_path, "%.*s%s", (int)folder, path, "keybinds.ini");
    }
    // Cleared before the early write below, which consults these bits to choose the sections.
    extra_players = 0;
    char *text = nullptr;
    size_t length = 0;
    const int status = binds_read_file(generic_path, &text, &length);
    // A missing file is created from the keys now in memory.
    if (status == BINDS_FILE_MISSING) {
        keybinds_generic_write();
        return;
    }
    if (status != BINDS_FILE_OK)
        return; // an unreadable file is left alone; the keys stay as they are
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    free(text);
    int player = -1;
    for (std::string &raw : lines) {
        char line[256];
        // The cut to 255 characters affects parsing only; the writer reads the file again and
        // copies foreign lines whole.
        snprintf(line, sizeof line, "%s", raw.c_str());
        trim_in_place(line);
        if (!line[0] || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string name;
            header_of(line, &name);
            const int owned = owned_player(name);
            // A foreign header sets -1, so its entries are skipped even when they use the same key
            // names, such as "a" or "start".
            player = owned ? owned - 1 : -1;
            if (owned >= 3)
                extra_players |= 1u << (owned - 3);
            continue;
        }
        char *eq = strchr(line, '=');
        if (!eq || player < 0)
            continue;
        *eq = 0;
        char *key = line;
        char *value = eq + 1;
        trim_in_place(key);
        trim_in_place(value);
        for (char *c = key; *c; c++)
            *c = (char)tolower((unsigned char)*c);
        for (int b = 0; b < KEYBINDS_GENERIC_BUTTONS; b++) {
            if (strcmp(key, button_names[b]) != 0)
                continue;
            int code = 0;
            if (value[0]) {
                code = (int)SDL_GetScancodeFromName(value);
                // SDL gives 0 for a name it doesn't know, and only then is the alias lookup tried.
                // An empty value skips both and unbinds the button.
                if (!code)
                    code = nes_keybinds_key_alias(value);
            }
            keys[player][b] = code;
        }
    }
    printf("[Keybinds] Loaded %s\n", generic_path);
    fflush(stdout);
}

// A button out of range reads as 0, the same as unbound.
int keybinds_generic_get(int player, int button)
{
    if (button < 0 || button >= KEYBINDS_GENERIC_BUTTONS)
        return 0;
    return keys[player_index(player)][button];
}

// Changes memory only; the file follows at the next save. The code isn't range-checked here, since
// writing and the pressed mask each filter it.
void keybinds_generic_set(int player, int button, int scancode)
{
    if (button >= 0 && button < KEYBINDS_GENERIC_BUTTONS)
        keys[player_index(player)][button] = scancode;
}

void keybinds_generic_reset_player(int player)
{
    const int p = player_index(player);
    // Players from the third on have no default keys, so a reset unbinds them.
    for (int b = 0; b < KEYBINDS_GENERIC_BUTTONS; b++)
        keys[p][b] = p < 2 ? default_keys[b] : 0;
}

int keybinds_generic_save(void)
{
    // Before any load the path is empty and the writer would return 0, so the file in the working
    // directory is chosen first.
    if (!generic_path[0])
        snprintf(generic_path, sizeof generic_path, "%s", "keybinds.ini");
    return keybinds_generic_write();
}

// Reads the existing file, builds the whole new text and replaces the file in one go. The read
// must come first because foreign sections exist nowhere else. Returns 1 only when the write
// succeeded.
int keybinds_generic_write(void)
{
    if (!generic_path[0])
        return 0;
    // Sections of other owners in the file being replaced.
    char *old = nullptr;
    size_t old_length = 0;
    const int status = binds_read_file(generic_path, &old, &old_length);
    // Foreign sections of an unreadable file couldn't be carried over, so it is not replaced.
    if (status == BINDS_FILE_UNREADABLE)
        return 0;
    std::string kept;
    if (status == BINDS_FILE_OK) {
        std::vector<std::string> lines;
        binds_split_lines(old, old_length, &lines);
        // Lines before the first header are dropped, or the banner written below would pile up
        // with each save. Comments inside the player sections are lost for the same reason: those
        // sections are rebuilt from the table.
        bool keep = false;
        for (const std::string &line : lines) {
            std::string name;
            if (header_of(line, &name))
                keep = owned_player(name) == 0;
            if (keep)
                kept += line + "\n";
        }
    }
    free(old);

    std::string t = "# Controller Keybinds\n"
                    "# Edit values to customize. Restart the game to apply.\n"
                    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
                    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
                    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
                    "#\n"
                    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
                    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
                    "#\n"
                    "# Both players default to the same keys. Only a player whose Input\n"
                    "# source is Keyboard reads them, so this is not a conflict unless you\n"
                    "# put BOTH players on the keyboard -- rebind one if you do.\n"
                    "\n";
    append_player(&t, 0);
    append_player(&t, 1);
    for (int p = 2; p < KEYBINDS_GENERIC_PLAYERS; p++) {
        // A later player gets a section if the loaded file had one, even with all keys unbound, or
        // if a key is bound now. Row 2 tests bit 0, which stands for player 3.
        bool any = (extra_players >> (p - 2)) & 1;
        for (int b = 0; b < KEYBINDS_GENERIC_BUTTONS && !any; b++)
            any = keys[p][b] != 0;
        if (any)
            append_player(&t, p);
    }
    t += kept;
    if (!binds_write_file(generic_path, t))
        return 0;
    printf("[Keybinds] Wrote %s\n", generic_path);
    fflush(stdout);
    return 1;
}

// Hands out the live table, not a copy, so later changes show through. Rows count from 0 and
// columns are button ids.
const int32_t (*keybinds_generic_table(void))[KEYBINDS_GENERIC_BUTTONS]
{
    return keys;
}

int keybinds_generic_button_count(void)
{
    return KEYBINDS_GENERIC_BUTTONS;
}

const char *keybinds_generic_button_name(int id)
{
    return id >= 0 && id < KEYBINDS_GENERIC_BUTTONS ? button_names[id] : "?";
}

// The state array is indexed by scancode, as SDL's keyboard state is. With the default keys,
// holding X (a, bit 3) and Z (b, bit 11) gives 0x808. The l2, r2, l3 and r3 buttons have no bit
// here and are not looked at.
uint32_t keybinds_generic_pressed_mask(const uint8_t *state, int player)
{
    if (!state)
        return 0;
    // SNES joypad bit of each generic button id (a b x y l r start select up down left right).
    static const int bit_of[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};
    const int p = player_index(player);
    uint32_t mask = 0;
    for (int b = 0; b < 12; b++) {
        const int code = keys[p][b];
        // The range test keeps unbound or odd codes from indexing the state array.
        if (code > 0 && code < SDL_NUM_SCANCODES && state[code])
            mask |= 1u << bit_of[b];
    }
    return mask;
}
