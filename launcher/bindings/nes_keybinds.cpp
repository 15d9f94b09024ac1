// The NES keybinds.ini: one process-wide table, loaded from the file (or
// written as the default text when none exists) and changed key by key,
// each change written at once through ini_set_value.
#include "bindings_internal.h"
#include "launcher_bindings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Rows are players and columns follow button_names, so 40 in the first row is start for player 1.
// Players 3 and 4 begin unbound, as 0 stands for no key.
const int default_keys[NES_KEYBINDS_PLAYERS][NES_KEYBINDS_BUTTONS] = {
    {82, 81, 80, 79, 29, 27, 40, 49},
    {26, 22, 4, 7, 14, 15, 49, 229},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
// Same order as camera_names; the index callers pass selects the same key in both.
const int default_camera[LAUNCHER_CAMERA_KEYS] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

const char *const button_names[NES_KEYBINDS_BUTTONS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char *const camera_names[LAUNCHER_CAMERA_KEYS] = {"look_up",        "look_down",     "look_left", "look_right",
                                                        "roll_left",      "roll_right",    "zoom_in",   "zoom_out",
                                                        "sprite_smaller", "sprite_larger", "reset",     "toggle"};

// The single table behind all the functions here. The getters answer from it and the setters
// change it before writing the same value to the file.
struct NesKeybinds {
    int loaded;
    int keys[NES_KEYBINDS_PLAYERS][NES_KEYBINDS_BUTTONS];
    int mouse, crosshair;
    int camera[LAUNCHER_CAMERA_KEYS];
    // Marks the camera keys the file mentioned, so that a load adds only the absent ones.
    int camera_seen[LAUNCHER_CAMERA_KEYS];
};
NesKeybinds nes;

// Leaves loaded alone; nes_keybinds_load sets that itself. Clearing camera_seen matters on a
// second load, where old marks would hide keys that are absent from the file.
void reset_table()
{
    memcpy(nes.keys, default_keys, sizeof nes.keys);
    nes.mouse = 1;
    nes.crosshair = 1;
    memcpy(nes.camera, default_camera, sizeof nes.camera);
    memset(nes.camera_seen, 0, sizeof nes.camera_seen);
}

void ensure_loaded(const char *path)
{
    if (!nes.loaded)
        nes_keybinds_load(path);
}

// The scancode name a file carries, "None" when unbound or nameless.
const char *key_value(int code)
{
    if (code <= 0 || code >= SDL_NUM_SCANCODES)
        return "None";
    const char *name = SDL_GetScancodeName((SDL_Scancode)code);
    return name && name[0] ? name : "None";
}

// SDL's own names are tried first and the aliases after them. Text that neither knows gives 0, so
// a misspelled key name in the file unbinds the button instead of leaving its default; "None" ends
// up as 0 the same way.
int key_from_value(const char *value)
{
    if (!value[0])
        return 0;
    const int code = (int)SDL_GetScancodeFromName(value);
    return code ? code : nes_keybinds_key_alias(value);
}

void trim_right(std::string *s)
{
    // strchr also matches its string's terminator, so NUL characters at the end are removed along
    // with the white space.
    while (!s->empty() && strchr(" \t\r\n\f\v", s->back()))
        s->pop_back();
}

size_t trim_left_at(const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && strchr(" \t\r\n\f\v", s[i]))
        i++;
    return i;
}

enum Section { SECTION_NONE, SECTION_PLAYER, SECTION_ZAPPER, SECTION_CAMERA };

// Section and player belong to the caller and carry over from one line to the next: a header sets
// them and the following key lines use them. Keys under an unknown header are ignored, which is
// how the gamepad sections of the default text pass through unread.
void parse_line(std::string line, Section *section, int *player)
{
    trim_right(&line);
    line.erase(0, trim_left_at(line));
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return;
    if (line[0] == '[') {
        const size_t end = line.find(']');
        // Without a closing bracket the rest of the line is the name. Section names are
        // case-sensitive, unlike the keys below.
        const std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        *section = SECTION_NONE;
        // "player3" has 7 characters and its last one gives index 2. "player5" and "player10" fail
        // the test, so the index stays within the four rows.
        if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '1' && name[6] <= '4') {
            *section = SECTION_PLAYER;
            *player = name[6] - '1';
        } else if (name == "zapper") {
            *section = SECTION_ZAPPER;
        } else if (name == "camera") {
            *section = SECTION_CAMERA;
        }
        return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || *section == SECTION_NONE)
        return;
    std::string key = line.substr(0, eq);
    trim_right(&key);
    for (char &c : key)
        c = (char)SDL_tolower((unsigned char)c);
    std::string value = line.substr(eq + 1);
    value.erase(0, trim_left_at(value));
    trim_right(&value);

    if (*section == SECTION_PLAYER) {
        // If a key appears twice in a section, the later line wins.
        for (int b = 0; b < NES_KEYBINDS_BUTTONS; b++)
            if (key == button_names[b])
                nes.keys[*player][b] = key_from_value(value.c_str());
    } else if (*section == SECTION_ZAPPER) {
        std::string v = value.substr(0, 15);
        for (char &c : v)
            c = (char)SDL_tolower((unsigned char)c);
        // Words other than these three turn the option off, including "on" and an empty value.
        const int on = v == "true" || v == "1" || v == "yes";
        if (key == "mouse")
            nes.mouse = on;
        else if (key == "crosshair")
            nes.crosshair = on;
    } else {
        for (int i = 0; i < LAUNCHER_CAMERA_KEYS; i++) {
            if (key == camera_names[i]) {
                nes.camera[i] = key_from_value(value.c_str());
                // Set even when the value is "None", so a camera key the user has unbound is not
                // written back with its default.
                nes.camera_seen[i] = 1;
            }
        }
    }
}

// Lines are taken in pieces of at most 255 characters, as a 256-byte line
// reader would hand them over.
void parse_text(const char *text, size_t length)
{
    Section section = SECTION_NONE;
    int player = 0;
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && end - i < 255 && text[end] != '\n')
            end++;
        // The newline joins the piece only if there is room for it. After exactly 255 characters
        // it is left to form the next piece, which trims to nothing and is skipped.
        if (end < length && text[end] == '\n' && end - i < 255)
            end++;
        parse_line(std::string(text + i, end - i), &section, &player);
        i = end;
    }
}

} // namespace

// Order of the keys in a new file's player sections.
static const int file_order[NES_KEYBINDS_BUTTONS] = {4, 5, 7, 6, 0, 1, 2, 3};

// Builds the text from the table as it stands, so it holds the defaults only while nothing has
// been loaded over them or changed. Returns the full length without the terminator even if out was
// too small or null, so a caller can measure first and fill afterwards.
size_t nes_keybinds_default_text(char *out, size_t size)
{
    std::string t = "# NES Controller Keybinds\n"
                    "# Edit key names to customize. Use SDL key names.\n"
                    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
                    "\n";
    // Only players 1 and 2 get sections; a section for player 3 or 4 is written when one of their
    // keys is set or reset.
    for (int p = 0; p < 2; p++) {
        t += "[player" + std::to_string(p + 1) + "]\n";
        for (int b : file_order)
            t += std::string(button_names[b]) + " = " + key_value(nes.keys[p][b]) + "\n";
        t += "\n";
    }
    t += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    t += std::string("mouse = ") + (nes.mouse ? "true" : "false") + "\n";
    t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    t += std::string("crosshair = ") + (nes.crosshair ? "true" : "false") + "\n\n";
    t += "[camera]\n"
         "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < LAUNCHER_CAMERA_KEYS; i++)
        t += std::string(camera_names[i]) + " = " + key_value(nes.camera[i]) + "\n";
    t += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    for (int g = 1; g <= 2; g++) {
        t += "[gamepad" + std::to_string(g) + "]\n";
        t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    if (out && size)
        snprintf(out, size, "%s", t.c_str());
    return t.size();
}

// Can be called again to reread the file, since it starts from the defaults each time. Returns 0
// when the file is unreadable or a write fails, but the table is usable in either case.
int nes_keybinds_load(const char *path)
{
    reset_table();
    // Set before the file is read, so a failure is not retried on every later get.
    nes.loaded = 1;
    char *text = nullptr;
    size_t length = 0;
    const int status = binds_read_file(path, &text, &length);
    if (status == BINDS_FILE_UNREADABLE)
        return 0; // kept as it is; the defaults serve this run
    if (status == BINDS_FILE_MISSING) {
        const size_t n = nes_keybinds_default_text(nullptr, 0);
        // One extra character makes room for the terminator snprintf writes; the resize afterwards
        // takes it off so that it does not reach the file.
        std::string t(n + 1, '\0');
        nes_keybinds_default_text(t.data(), t.size());
        t.resize(n);
        return binds_write_file(path, t);
    }
    parse_text(text, length);
    free(text);
    int ok = 1;
    // Camera keys absent from the file are added with their defaults, and the ones it has are not
    // rewritten. A failed write makes the result 0, but the remaining keys are still tried.
    for (int i = 0; i < LAUNCHER_CAMERA_KEYS; i++)
        if (!nes.camera_seen[i] && !ini_set_value(path, "camera", camera_names[i], key_value(nes.camera[i])))
            ok = 0;
    return ok;
}

int nes_keybinds_get_key(const char *path, int player, int button)
{
    ensure_loaded(path);
    if (player < 0 || player >= NES_KEYBINDS_PLAYERS || button < 0 || button >= NES_KEYBINDS_BUTTONS)
        return 0;
    return nes.keys[player][button];
}

// Callers must have checked both indexes. Sections count from 1, so player index 2 goes to
// "player3".
static int write_key(const char *path, int player, int button)
{
    char section[24];
    snprintf(section, sizeof section, "player%d", player + 1);
    return ini_set_value(path, section, button_names[button], key_value(nes.keys[player][button]));
}

// A scancode that has no name stays in the table as given but is written as "None", so it comes
// back as 0 after a reload.
int nes_keybinds_set_key(const char *path, int player, int button, int scancode)
{
    ensure_loaded(path);
    if (player < 0 || player >= NES_KEYBINDS_PLAYERS || button < 0 || button >= NES_KEYBINDS_BUTTONS)
        return 0;
    nes.keys[player][button] = scancode;
    return write_key(path, player, button);
}

int nes_keybinds_reset_player(const char *path, int player)
{
    ensure_loaded(path);
    if (player < 0 || player >= NES_KEYBINDS_PLAYERS)
        return 0;
    memcpy(nes.keys[player], default_keys[player], sizeof nes.keys[player]);
    int ok = 1;
    // Each button is attempted even after a failure; one failed write is enough to make the result
    // 0.
    for (int b = 0; b < NES_KEYBINDS_BUTTONS; b++)
        ok &= write_key(path, player, b);
    return ok;
}

void nes_keybinds_get_zapper(const char *path, int *mouse, int *crosshair)
{
    ensure_loaded(path);
    if (mouse)
        *mouse = nes.mouse;
    if (crosshair)
        *crosshair = nes.crosshair;
}

int nes_keybinds_set_zapper(const char *path, int mouse, int crosshair)
{
    nes.mouse = mouse != 0;
    nes.crosshair = crosshair != 0;
    // Both writes run before the results are combined, so a failure on mouse does not keep
    // crosshair from being saved.
    const int a = ini_set_value(path, "zapper", "mouse", nes.mouse ? "true" : "false");
    const int b = ini_set_value(path, "zapper", "crosshair", nes.crosshair ? "true" : "false");
    return a && b;
}

int nes_keybinds_get_camera(const char *path, int index)
{
    ensure_loaded(path);
    if (index < 0 || index >= LAUNCHER_CAMERA_KEYS)
        return 0;
    return nes.camera[index];
}

int nes_keybinds_set_camera(const char *path, int index, int scancode)
{
    ensure_loaded(path);
    if (index < 0 || index >= LAUNCHER_CAMERA_KEYS)
        return 0;
    nes.camera[index] = scancode;
    return ini_set_value(path, "camera", camera_names[index], key_value(scancode));
}

int nes_keybinds_reset_camera(const char *path)
{
    ensure_loaded(path);
    memcpy(nes.camera, default_camera, sizeof nes.camera);
    int ok = 1;
    for (int i = 0; i < LAUNCHER_CAMERA_KEYS; i++)
        ok &= ini_set_value(path, "camera", camera_names[i], key_value(nes.camera[i]));
    return ok;
}

// Case does not matter, and null or an unknown name gives 0, the same value as unbound.
int nes_keybinds_key_alias(const char *text)
{
    static const struct {
        const char *name;
        int code;
    } aliases[] = {
        {"enter", 40},  {"return", 40}, {"tab", 43},       {"space", 44},  {"lshift", 225}, {"rshift", 229},
        {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41}, {"esc", 41},     {"backspace", 42},
    };
    if (!text)
        return 0;
    char lower[32];
    size_t n = 0;
    // Stops at 31 characters to leave room for the terminator. A name cut here cannot match by
    // accident, as the aliases are much shorter.
    for (; text[n] && n < sizeof lower - 1; n++)
        lower[n] = (char)SDL_tolower((unsigned char)text[n]);
    lower[n] = 0;
    for (const auto &a : aliases)
        if (strcmp(lower, a.name) == 0)
            return a.code;
    return 0;
}
