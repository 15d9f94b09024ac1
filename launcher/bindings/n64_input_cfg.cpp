// The N64 runtime's input.cfg: keyboard and one shared controller device,
// 18 inputs with two entries each. Read once, written whole after every
// change. An unbound entry whose default is bound is written as "none" so
// that a reload keeps it unbound.
#include "bindings_internal.h"
#include "console_bindings.h"
#include "launcher_bindings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One binding: type is an index into field_words, with 0 meaning unbound, and code is the number
// written after the colon in the file. Unbound entries carry code -1.
struct Entry {
    int type, code;
};

const char *const device_names[N64_CFG_DEVICES] = {"kb", "pad"};
// Positions are the input numbers that callers pass and that the default tables follow, so input 2
// is Z and input 3 is START. Reordering the names alone would give inputs each other's defaults.
const char *const input_names[N64_CFG_INPUTS] = {
    "A",       "B",       "Z",       "START",    "DPAD_UP",  "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",
    "R",       "C_UP",    "C_DOWN",  "C_LEFT",   "C_RIGHT",  "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
};
// The position is the entry type: key is 1, axis- is 4. Reading and writing share this table, and
// n64_input_label switches on the same numbers.
const char *const field_words[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Holds zeros until the first load, which would read as every input unbound, so code that changes
// and writes the table has to load it first.
Entry entries[N64_CFG_DEVICES][N64_CFG_INPUTS][2];
bool loaded;

// Just three inputs have a default second entry: Z and START on the keyboard and Z on the pad. The
// writer calls this too, to decide whether an unbound entry has to be spelled out.
Entry default_entry(int device, int input, int index)
{
    static const Entry kb[N64_CFG_INPUTS] = {{1, 27}, {1, 29}, {1, 225}, {1, 40}, {1, 82}, {1, 81},
                                             {1, 80}, {1, 79}, {1, 20},  {1, 8},  {1, 12}, {1, 14},
                                             {1, 13}, {1, 15}, {1, 26},  {1, 22}, {1, 4},  {1, 7}};
    static const Entry pad[N64_CFG_INPUTS] = {{2, 0},  {2, 1},  {3, 4},  {2, 6},  {2, 11}, {2, 12},
                                              {2, 13}, {2, 14}, {2, 9},  {2, 10}, {4, 3},  {3, 3},
                                              {4, 2},  {3, 2},  {4, 1},  {3, 1},  {4, 0},  {3, 0}};
    if (index == 0)
        return device == 0 ? kb[input] : pad[input];
    if (device == 0 && input == 2)
        return {1, 44};
    if (device == 0 && input == 3)
        return {1, 88};
    // The first pad entry for Z is axis+ 4 and this one is axis+ 5, which n64_input_label shows as
    // LT and RT, so both triggers work as Z.
    if (device == 1 && input == 2)
        return {3, 5};
    return {0, -1};
}

void set_defaults()
{
    for (int d = 0; d < N64_CFG_DEVICES; d++)
        for (int i = 0; i < N64_CFG_INPUTS; i++)
            for (int x = 0; x < 2; x++)
                entries[d][i][x] = default_entry(d, i, x);
}

const char *path_or_default(const char *path)
{
    return path && path[0] ? path : "input.cfg";
}

// The path matters only for the first load. Switching to another file needs n64_input_cfg_unload
// in between, or the table already in memory is used.
void ensure(const char *path)
{
    if (!loaded)
        n64_input_cfg_load(path);
}

// An integer that fills the whole text.
bool whole_int(const std::string &s, int *out)
{
    // For empty text strtol would leave end on the terminator, and the text would pass as 0.
    if (s.empty())
        return false;
    char *end = nullptr;
    const long v = strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it cannot use: "12x" leaves end on the x and is refused,
    // while "-1" is accepted.
    if (*end)
        return false;
    *out = (int)v;
    return true;
}

// Names must match exactly and spaces are not trimmed, so "kb.A.0 = key:4" is skipped because of
// the space after the index. A line that fails a check returns before entries is touched, so the
// binding already there stays.
void read_line(const std::string &line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    const std::string name = line.substr(0, eq);
    const size_t first = name.find('.');
    const size_t last = name.rfind('.');
    if (first == std::string::npos || first == last)
        return;
    const std::string dev = name.substr(0, first);
    // In "kb.Z.1" the dots are at 2 and 4, so the input name starts at 3 and has 4 - 2 - 1 = 1
    // character.
    const std::string input = name.substr(first + 1, last - first - 1);
    int device = -1, in = -1, index = -1;
    for (int d = 0; d < N64_CFG_DEVICES; d++)
        if (dev == device_names[d])
            device = d;
    for (int i = 0; i < N64_CFG_INPUTS; i++)
        if (input == input_names[i])
            in = i;
    if (device < 0 || in < 0 || !whole_int(name.substr(last + 1), &index) || (index != 0 && index != 1))
        return;
    const std::string value = line.substr(eq + 1);
    Entry e = {0, -1};
    if (value != "none") {
        const size_t colon = value.find(':');
        if (colon == std::string::npos)
            return;
        const std::string word = value.substr(0, colon);
        int type = 0;
        for (int t = 1; t < 8; t++)
            if (word == field_words[t])
                type = t;
        if (!type || !whole_int(value.substr(colon + 1), &e.code))
            return;
        e.type = type;
    }
    entries[device][in][index] = e;
    // A line for the first entry also drops the default second one: "kb.Z.0=key:4" alone leaves Z
    // without its default key 44. A line for index 1 must therefore come after the one for index
    // 0, which is the order the writer uses.
    if (index == 0)
        entries[device][in][1] = {0, -1};
}

} // namespace

// Only the flag is cleared; the old entries stay in memory until the next get, set or reset loads
// the file again.
void n64_input_cfg_unload(void)
{
    loaded = false;
}

void n64_input_cfg_read(const char *path)
{
    // Defaults go in first, so inputs the file does not mention keep them, and so does the whole
    // table when the file cannot be read.
    set_defaults();
    char *text = nullptr;
    size_t length = 0;
    if (binds_read_file(path_or_default(path), &text, &length) != BINDS_FILE_OK)
        return;
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    free(text);
    for (std::string line : lines) {
        if (line.size() > 255)
            line.resize(255);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        read_line(line);
    }
}

int n64_input_cfg_write(const char *path)
{
    path = path_or_default(path);
    char *old = nullptr;
    // The content is not used; the read only tells whether an existing file is unreadable, in
    // which case it is left alone and 0 is returned. For a missing file the write goes ahead.
    if (binds_read_file(path, &old, nullptr) == BINDS_FILE_UNREADABLE)
        return 0;
    free(old);
    std::string out = "# Thistlewick input bindings - managed by the launcher's\n"
                      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    // The longest line, "pad.STICK_RIGHT.1=joyaxis+:-2147483648" with its newline, takes 39
    // characters.
    char line[96];
    for (int d = 0; d < N64_CFG_DEVICES; d++) {
        for (int i = 0; i < N64_CFG_INPUTS; i++) {
            for (int x = 0; x < 2; x++) {
                const Entry e = entries[d][i][x];
                if (e.type == 0) {
                    // Leaving the line out is enough here because a reload arrives at unbound by
                    // itself.
                    if (default_entry(d, i, x).type == 0)
                        continue;
                    snprintf(line, sizeof line, "%s.%s.%d=none\n", device_names[d], input_names[i], x);
                } else if (e.type > 7 || e.type < 0) {
                    // n64_input_cfg_set does not check the type, so this branch keeps a number
                    // outside the table from indexing field_words.
                    snprintf(line, sizeof line, "%s.%s.%d=none\n", device_names[d], input_names[i], x);
                } else {
                    snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", device_names[d], input_names[i], x,
                             field_words[e.type], e.code);
                }
                out += line;
            }
        }
    }
    return binds_write_file(path, out);
}

void n64_input_cfg_load(const char *path)
{
    n64_input_cfg_read(path);
    loaded = true;
}

void n64_input_cfg_get(const char *path, int device, int input, int index, int *type, int *code)
{
    // Both outputs are set before the range check, so a bad device, input or index reads as
    // unbound.
    if (type)
        *type = 0;
    if (code)
        *code = -1;
    if (device < 0 || device >= N64_CFG_DEVICES || input < 0 || input >= N64_CFG_INPUTS || index < 0 || index > 1)
        return;
    ensure(path);
    if (type)
        *type = entries[device][input][index].type;
    if (code)
        *code = entries[device][input][index].code;
}

void n64_input_cfg_set(const char *path, int device, int input, int index, int type, int code)
{
    if (device < 0 || device >= N64_CFG_DEVICES || input < 0 || input >= N64_CFG_INPUTS || index < 0 || index > 1)
        return;
    // The whole table is written below, so without this load the other bindings in the file would
    // be replaced by blanks.
    ensure(path);
    entries[device][input][index] = {type, type == 0 ? -1 : code};
    n64_input_cfg_write(path);
}

void n64_input_cfg_reset_device(const char *path, int device)
{
    if (device < 0 || device >= N64_CFG_DEVICES)
        return;
    // Loading first preserves the other device's bindings, which are written out along with the
    // reset ones.
    ensure(path);
    for (int i = 0; i < N64_CFG_INPUTS; i++)
        for (int x = 0; x < 2; x++)
            entries[device][i][x] = default_entry(device, i, x);
    n64_input_cfg_write(path);
}

// Text that does not fit is cut to size and still terminated. Codes outside a name table get a
// general word such as "Button".
void n64_input_label(int type, int code, char *out, int size)
{
    if (!out || size <= 0)
        return;
    static const char *const buttons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                            "Start", "L3", "R3",     "LB",         "RB",         "D-Pad Up",
                                            "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    // Codes 4 and 5 read the same in both tables, so a trigger has one label whichever direction
    // was stored.
    static const char *const plus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    static const char *const minus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    const size_t n = (size_t)size;
    switch (type) {
    case 1: {
        const char *name =
            code >= 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
        if (name && name[0])
            snprintf(out, n, "%s", name);
        else
            snprintf(out, n, "Key %d", code);
        return;
    }
    case 2: snprintf(out, n, "%s", code >= 0 && code < 15 ? buttons[code] : "Button"); return;
    case 3: snprintf(out, n, "%s", code >= 0 && code < 6 ? plus[code] : "Axis+"); return;
    case 4: snprintf(out, n, "%s", code >= 0 && code < 6 ? minus[code] : "Axis-"); return;
    case 5: snprintf(out, n, "Btn %d", code); return;
    case 6: snprintf(out, n, "Axis %d+", code); return;
    case 7: snprintf(out, n, "Axis %d-", code); return;
    default: snprintf(out, n, "%s", "\xE2\x80\x94"); return;
    }
}
