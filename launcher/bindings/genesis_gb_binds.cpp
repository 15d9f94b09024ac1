// Genesis settings.ini ([input.p1] .. [input.p4]) and Game Boy
// runtime_prefs.ini ("keyboard.<button>.<slot>" lines): the runtimes' own
// settings files, edited line by line so that every line the launcher does
// not own survives. A file that exists but cannot be read is never written.
#include "bindings_internal.h"
#include "console_bindings.h"
#include "launcher_bindings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// ---------------------------------------------------------------- Genesis

enum { GEN_PLAYERS = 4, GEN_BUTTONS = 12 };

// A pad binding: type 0 is none, 1 a button, 2 an axis. direction is -1 or 1 for an axis and 0 for
// the other types.
struct PadSource {
    int type, code, direction;
};

// The position in this list is the button index used by the tables below and by every
// genesis_binds_ call. The names are also the file's spelling after "key." and "pad.", matched
// with case, so a changed name would orphan lines already saved.
const char *const gen_names[GEN_BUTTONS] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const int gen_keys_p1[GEN_BUTTONS] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int gen_keys_p2[GEN_BUTTONS] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// Button codes for the default pad bindings, the same for all four players.
const int gen_pad_buttons[GEN_BUTTONS] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

// The tables hold one file at a time. gen_loaded does not record which path filled them, so
// genesis_binds_unload must come before a call that means another file.
int gen_keys[GEN_PLAYERS][GEN_BUTTONS];
PadSource gen_pads[GEN_PLAYERS][GEN_BUTTONS];
bool gen_loaded;

// Only the first two players have default keys; players 3 and 4 start with key 0 on every button
// but still get the pad defaults.
void gen_player_defaults(int p)
{
    for (int b = 0; b < GEN_BUTTONS; b++) {
        gen_keys[p][b] = p == 0 ? gen_keys_p1[b] : p == 1 ? gen_keys_p2[b] : 0;
        gen_pads[p][b] = {1, gen_pad_buttons[b], 0};
    }
}

void gen_ensure(const char *path)
{
    // Once the table is loaded the path is ignored here, so getters do not read the disk again.
    if (!gen_loaded)
        genesis_binds_load(path);
}

bool gen_in_range(int player, int button)
{
    return player >= 0 && player < GEN_PLAYERS && button >= 0 && button < GEN_BUTTONS;
}

std::string trim(const std::string &s, const char *chars)
{
    const size_t a = s.find_first_not_of(chars);
    // Text made up only of the given characters gives "". Without this return, substr would throw
    // on npos.
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(chars);
    return s.substr(a, b - a + 1);
}

// Whole-file reads for the line editors: false for a file that exists but
// cannot be read (it is never written).
bool read_lines(const char *path, std::vector<std::string> *lines)
{
    char *text = nullptr;
    size_t length = 0;
    // A missing file counts as success with no lines, which lets the writers create it. text stays
    // null in that case, and free accepts null.
    const int status = binds_read_file(path, &text, &length);
    lines->clear();
    if (status == BINDS_FILE_UNREADABLE)
        return false;
    binds_split_lines(text, length, lines);
    free(text);
    return true;
}

int write_lines(const char *path, const std::vector<std::string> &lines)
{
    std::string out;
    // Every line gets its own newline, so a last line that had none gains one.
    for (const std::string &l : lines) {
        out += l;
        out += '\n';
    }
    return binds_write_file(path, out);
}

// The line's text after leading blanks starts with key, optional blanks
// and "=".
bool is_key_line(const std::string &line, const std::string &key)
{
    // The "=" check keeps a key from matching a longer one that begins with it: "pad.X" is refused
    // for "pad.X2 = none" because "2" follows. Case counts, and a line starting with "#" does not
    // match.
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return false;
    size_t i = at + key.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    return i < line.size() && line[i] == '=';
}

bool starts_after_blanks(const std::string &line, const char *prefix)
{
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && line.compare(at, strlen(prefix), prefix) == 0;
}

// ---------------------------------------------------------------- Game Boy

enum { GB_BUTTONS = 8 };

const char *const gb_names[GB_BUTTONS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Default codes as [button][slot], slot 0 the primary and slot 1 the alternate; 0 is an empty
// slot. gb_dedupe also compares against this table to tell customised slots from default ones.
const int gb_defaults[GB_BUTTONS][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int gb_keys[GB_BUTTONS][2];
bool gb_loaded;

void gb_ensure(const char *path)
{
    if (!gb_loaded)
        gbc_prefs_binds_load(path);
}

// Among the slots holding code, the one that keeps it: a customised slot
// beats a default one, a primary an alternate, a lower button a higher.
void gb_dedupe(int code)
{
    // Finds the winner in one pass, then clears the others. If the file gives "a" slot 0 the code
    // 82, "up" slot 0 holds 82 too; 82 is the default of "up" but not of "a", so "a" keeps it and
    // "up" slot 0 becomes 0.
    int keep_b = -1, keep_s = -1;
    for (int b = 0; b < GB_BUTTONS; b++) {
        for (int s = 0; s < 2; s++) {
            if (gb_keys[b][s] != code)
                continue;
            if (keep_b < 0) {
                keep_b = b, keep_s = s;
                continue;
            }
            // A slot is customised for this code when its own default is some other code.
            const bool custom = gb_defaults[b][s] != code;
            const bool keep_custom = gb_defaults[keep_b][keep_s] != code;
            bool better;
            if (custom != keep_custom)
                better = custom;
            else if (s != keep_s)
                better = s < keep_s;
            else
                better = b < keep_b;
            if (better)
                keep_b = b, keep_s = s;
        }
    }
    for (int b = 0; b < GB_BUTTONS; b++)
        for (int s = 0; s < 2; s++)
            if (gb_keys[b][s] == code && (b != keep_b || s != keep_s))
                gb_keys[b][s] = 0;
}

} // namespace

// ---------------------------------------------------------------- Genesis

void genesis_binds_unload(void)
{
    // Only the flag is cleared; the next getter or setter then refills the whole table from its
    // path.
    gen_loaded = false;
}

void genesis_binds_load(const char *path)
{
    // Defaults come first because the parser overwrites only the entries it finds. The flag is set
    // even when the file is missing or unreadable, so the defaults then stand until an unload.
    for (int p = 0; p < GEN_PLAYERS; p++)
        gen_player_defaults(p);
    genesis_binds_parse(path);
    gen_loaded = true;
}

void genesis_binds_parse(const char *path)
{
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return;
    int player = -1;
    for (std::string line : lines) {
        // The loop works on a copy, so cutting long lines and trimming affect only what is parsed.
        if (line.size() > 511)
            line.resize(511);
        line = trim(line, " \t\r\n\v\f");
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Any header ends the current player's section, so keys under an unrelated section are
            // ignored. Only the start of the line is compared, so text after the "]" does no harm.
            player = -1;
            for (int p = 0; p < GEN_PLAYERS; p++) {
                char header[16];
                snprintf(header, sizeof header, "[input.p%d]", p + 1);
                if (line.compare(0, strlen(header), header) == 0)
                    player = p;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq), " \t");
        const std::string value = trim(line.substr(eq + 1), " \t\r\n");
        for (int b = 0; b < GEN_BUTTONS; b++) {
            if (key == std::string("key.") + gen_names[b]) {
                // atoi gives 0 for text that is not a number, the same value as an unbound key.
                gen_keys[player][b] = atoi(value.c_str());
            } else if (key == std::string("pad.") + gen_names[b]) {
                PadSource &e = gen_pads[player][b];
                // Cleared first, so "none" and any unknown form leave the button without a pad
                // source instead of keeping the default.
                e = {0, 0, 0};
                if (value.compare(0, 7, "button:") == 0) {
                    e = {1, atoi(value.c_str() + 7), 0};
                } else if (value.compare(0, 5, "axis:") == 0) {
                    // The sign follows the last colon: "axis:3:-" has it at index 6 and "-" at 7,
                    // giving -1. In "axis:3" the last colon is the one before the number, so the
                    // next character is "3" and the direction is 1.
                    const size_t colon = value.rfind(':');
                    e = {2, atoi(value.c_str() + 5), colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1};
                }
            }
        }
    }
}

int genesis_binds_get_key(const char *path, int player, int button)
{
    // A player or button out of range answers 0 without loading the file.
    if (!gen_in_range(player, button))
        return 0;
    gen_ensure(path);
    return gen_keys[player][button];
}

void genesis_binds_get_pad(const char *path, int player, int button, int *type, int *code, int *direction)
{
    // Out of range reports type 0. Each output pointer may be null when the caller does not need
    // that part.
    PadSource e = {0, 0, 0};
    if (gen_in_range(player, button)) {
        gen_ensure(path);
        e = gen_pads[player][button];
    }
    if (type)
        *type = e.type;
    if (code)
        *code = e.code;
    if (direction)
        *direction = e.direction;
}

void genesis_binds_set_key(const char *path, int player, int button, int scancode)
{
    if (!gen_in_range(player, button))
        return;
    // The load must come before the assignment, or it would overwrite the new key. The writer then
    // saves the player's whole table, not just this button. A key already used by another button
    // is not cleared there.
    gen_ensure(path);
    gen_keys[player][button] = scancode;
    genesis_binds_write_player(path, player);
}

void genesis_binds_set_pad(const char *path, int player, int button, int type, int code, int direction)
{
    if (!gen_in_range(player, button))
        return;
    gen_ensure(path);
    // The direction is normalised to what the file can hold: an axis with direction 0 becomes 1,
    // and buttons and none get 0.
    gen_pads[player][button] = {type, code, type == 2 ? (direction < 0 ? -1 : 1) : 0};
    genesis_binds_write_player(path, player);
}

void genesis_binds_reset_player(const char *path, int player)
{
    if (player < 0 || player >= GEN_PLAYERS)
        return;
    // Loading first marks the table as loaded; otherwise the next getter would read the file again
    // over the reset values.
    gen_ensure(path);
    gen_player_defaults(player);
    genesis_binds_write_player(path, player);
}

int genesis_binds_write_player(const char *path, int p)
{
    if (p < 0 || p >= GEN_PLAYERS || !path || !path[0])
        return 0;
    std::vector<std::string> lines;
    // The file is read again on each write, so edits made to other lines since the load are kept.
    // An unreadable file ends the write here.
    if (!read_lines(path, &lines))
        return 0;
    char header[16];
    snprintf(header, sizeof header, "[input.p%d]", p + 1);

    // keys and fresh run in parallel: entries 0 to 11 are the "key." lines and 12 to 23 the "pad."
    // lines, each name beside its full new text.
    std::vector<std::string> keys, fresh;
    char buf[96];
    for (int b = 0; b < GEN_BUTTONS; b++) {
        keys.push_back(std::string("key.") + gen_names[b]);
        snprintf(buf, sizeof buf, "key.%s = %d", gen_names[b], gen_keys[p][b]);
        fresh.push_back(buf);
    }
    for (int b = 0; b < GEN_BUTTONS; b++) {
        const PadSource &e = gen_pads[p][b];
        keys.push_back(std::string("pad.") + gen_names[b]);
        if (e.type == 1)
            snprintf(buf, sizeof buf, "pad.%s = button:%d", gen_names[b], e.code);
        else if (e.type == 2)
            snprintf(buf, sizeof buf, "pad.%s = axis:%d:%c", gen_names[b], e.code, e.direction < 0 ? '-' : '+');
        else
            snprintf(buf, sizeof buf, "pad.%s = none", gen_names[b]);
        fresh.push_back(buf);
    }

    // open equal to lines.size() means the player's section was not found.
    size_t open = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        if (starts_after_blanks(lines[i], header)) {
            open = i;
            break;
        }
    }
    if (open == lines.size()) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back(header);
        lines.insert(lines.end(), fresh.begin(), fresh.end());
        return write_lines(path, lines);
    }
    // close is the line after the section: the next header, or the end of the file.
    size_t close = open + 1;
    while (close < lines.size() && !starts_after_blanks(lines[close], "["))
        close++;
    for (size_t k = 0; k < fresh.size(); k++) {
        size_t found = close;
        for (size_t i = open + 1; i < close; i++) {
            if (is_key_line(lines[i], keys[k])) {
                found = i;
                break;
            }
        }
        if (found < close) {
            lines[found] = fresh[k];
            continue;
        }
        // A missing key goes after the section's last line with text, so blank lines before the
        // next header stay there. With the header at 0, one key at 1, a blank at 2 and the next
        // header at 3, the new line lands at 2. An empty section takes it right under the header.
        size_t after = open;
        for (size_t i = open + 1; i < close; i++)
            if (lines[i].find_first_not_of(" \t\r") != std::string::npos)
                after = i;
        lines.insert(lines.begin() + (long)after + 1, fresh[k]);
        // The insert pushed the next header down by one, so the limit must follow or the last line
        // of the section would be missed.
        close++;
    }
    return write_lines(path, lines);
}

// ---------------------------------------------------------------- Game Boy

void gbc_prefs_binds_unload(void)
{
    gb_loaded = false;
}

void gbc_prefs_binds_load(const char *path)
{
    // A null path leaves just the defaults.
    memcpy(gb_keys, gb_defaults, sizeof gb_keys);
    if (path)
        gbc_prefs_binds_parse(path);
    // Duplicates are settled only after the whole file is read, since the winner depends on all
    // sixteen slots. Repeating a code is harmless: after the first call a single slot holds it.
    for (int b = 0; b < GB_BUTTONS; b++)
        for (int s = 0; s < 2; s++)
            if (gb_keys[b][s])
                gb_dedupe(gb_keys[b][s]);
    gb_loaded = true;
}

void gbc_prefs_binds_parse(const char *path)
{
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return;
    for (std::string line : lines) {
        if (line.size() > 255)
            line.resize(255);
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos)
            continue;
        // Leading blanks are dropped so that line[0] is the first real character and an indented
        // comment is still skipped.
        line = line.substr(at);
        if (line[0] == '#' || line[0] == ';')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq), " \t\r\n\v\f");
        const std::string value = trim(line.substr(eq + 1), " \t\r\n\v\f");
        for (int b = 0; b < GB_BUTTONS; b++) {
            for (int s = 0; s < 2; s++) {
                char name[32];
                snprintf(name, sizeof name, "keyboard.%s.%d", gb_names[b], s);
                if (key != name)
                    continue;
                // Any other value leaves the slot as it was, normally at its default. Only "none"
                // or a code of 0 empties it.
                if (value.compare(0, 4, "key:") == 0)
                    gb_keys[b][s] = atoi(value.c_str() + 4);
                else if (value == "none")
                    gb_keys[b][s] = 0;
            }
        }
    }
}

int gbc_prefs_binds_get_slot(const char *path, int button, int slot)
{
    if (button < 0 || button >= GB_BUTTONS || slot < 0 || slot > 1)
        return 0;
    gb_ensure(path);
    return gb_keys[button][slot];
}

int gbc_prefs_binds_get_key(const char *path, int button)
{
    return gbc_prefs_binds_get_slot(path, button, 0);
}

void gbc_prefs_binds_set_slot(const char *path, int button, int slot, int code)
{
    if (button < 0 || button >= GB_BUTTONS || slot < 0 || slot > 1 || code >= 512)
        return;
    gb_ensure(path);
    // The new slot takes the code from any other that holds it: giving "b" the code 29 while "a"
    // has it sets that slot of "a" to 0. gb_dedupe is not used here because it could favour the
    // older slot. Code 0 is skipped, as many slots may be empty.
    if (code != 0)
        for (int b = 0; b < GB_BUTTONS; b++)
            for (int s = 0; s < 2; s++)
                if (gb_keys[b][s] == code)
                    gb_keys[b][s] = 0;
    gb_keys[button][slot] = code;
    if (path)
        gbc_prefs_binds_write(path);
}

void gbc_prefs_binds_set_key(const char *path, int button, int code)
{
    gbc_prefs_binds_set_slot(path, button, 0, code);
}

void gbc_prefs_binds_reset(const char *path)
{
    // Loading first sets gb_loaded, so a later getter does not read the file over the defaults.
    gb_ensure(path);
    memcpy(gb_keys, gb_defaults, sizeof gb_keys);
    if (path)
        gbc_prefs_binds_write(path);
}

int gbc_prefs_binds_write(const char *path)
{
    if (!path || !path[0])
        return 0;
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return 0;
    // These lines belong to no section, so a line that is not found can simply go at the end of
    // the file.
    for (int b = 0; b < GB_BUTTONS; b++) {
        for (int s = 0; s < 2; s++) {
            char key[32], line[64];
            snprintf(key, sizeof key, "keyboard.%s.%d", gb_names[b], s);
            // An empty slot is written as "none" rather than left out, because the parser would
            // otherwise give it back its default.
            if (gb_keys[b][s])
                snprintf(line, sizeof line, "%s=key:%d", key, gb_keys[b][s]);
            else
                snprintf(line, sizeof line, "%s=none", key);
            bool replaced = false;
            for (std::string &l : lines) {
                if (is_key_line(l, key)) {
                    l = line;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                lines.push_back(line);
        }
    }
    return write_lines(path, lines);
}
