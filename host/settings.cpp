// config.ini: reader, writer, paths and the window's load sequence. The
// reader changes only the fields whose keys appear, so callers fill the
// defaults first; a bad value keeps the field and warns with its line.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"

#include <string>
#include <vector>

// Turns config.ini text into a CycSettings record and back, and decides when the file may be
// replaced. Reading goes from a whole-file buffer to single lines, then to a section and key, and
// finally to a parser that clamps the value or warns. Saving goes the other way: the record is
// printed in full to memory, that text is split into owned blocks, and the blocks are merged into
// the lines already on disk. The merge runs the reader on a copy of the record to judge whether an
// old line still says the right thing, so reader and writer must agree on every key. Loading fills
// defaults first, and a file it cannot read is remembered in blocked_path, which makes later
// writes to that path fail.
const CycFdsSettingRow cyc_fds_setting_rows[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for."},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed."},
};

// A line longer than this is skipped whole.
enum { LINE_MAX_CHARS = 1023 };
// Settings files are a few kilobytes; anything this large is not one.
constexpr size_t SETTINGS_FILE_MAX = (size_t)16 << 20;

// The file that the last load found unreadable; never written this run.
static char blocked_path[1024];

// Fields not named below start at zero, so fullscreen, linear_filter, rewind_on, synthesis
// (legacy) and view_mode are off or 0 until a file says otherwise.
void cyc_settings_init(CycSettings *s)
{
    memset(s, 0, sizeof *s);
    s->window_scale = 3;
    s->integer_scale = 1;
    s->vsync = 1;
    s->audio_on = 1;
    s->volume = 100;
    s->rewind_depth = 100;
    s->rewind_interval = 4;
    s->zapper_mouse = 1;
    s->zapper_crosshair = 1;
    s->hd_pack_on = 1;
    // -1 is the "default" state of the tristate fields, neither on nor off; zero from the memset
    // would have meant off.
    s->fds_auto_swap = -1;
    s->fds_fast_load = -1;
    cyc_bindings_defaults(&s->bindings);
}

// The result points to a static buffer that the next call fills again. For a program at
// /opt/app/bin the path is /opt/app/config.ini.
const char *cyc_settings_default_path(void)
{
    static char path[1024];
    char folder[1024];
    const char *appimage = getenv("APPIMAGE");
    // An AppImage runs from a temporary mount, so its own executable path would name the wrong
    // folder; APPIMAGE holds the image file's path. Only an absolute path under 900 characters is
    // taken, otherwise the executable link is used.
    if (appimage && appimage[0] == '/' && strlen(appimage) < 900) {
        snprintf(folder, sizeof folder, "%s", appimage);
    } else {
        // readlink adds no terminator, so the limit of 899 leaves room in folder for the zero
        // stored below. Failure falls back to the current folder.
        ssize_t n = readlink("/proc/self/exe", folder, 899);
        if (n > 0)
            folder[n] = 0;
        else
            strcpy(folder, ".");
    }
    // The last separator of either kind ends the folder. With "." there is none, and the path
    // becomes ./config.ini.
    char *cut = strrchr(folder, '/');
    char *back = strrchr(folder, '\\');
    if (back > cut)
        cut = back;
    if (cut)
        *cut = 0;
    snprintf(path, sizeof path, "%s/config.ini", folder);
    return path;
}

// Puts name in the folder of the default path, not in that of a config path given to the load.
// Returns 0 when the result does not fit, and the buffer then holds a cut path that must not be
// used.
int cyc_settings_sibling_path(char buffer[1100], const char *name)
{
    const char *path = cyc_settings_default_path();
    // base ends up just past the last separator, so the "%.*s" below copies the folder with its
    // separator: "/opt/app/config.ini" and "keybinds.ini" give "/opt/app/keybinds.ini".
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    int n = snprintf(buffer, 1100, "%.*s%s", (int)(base - path), path, name);
    return n >= 0 && n < 1100;
}

// Folds only A to Z, so the result does not depend on the locale; bytes of non-ASCII text must
// match exactly.
int cyc_str_ieq(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return 0;
        // Both bytes are equal here, so a zero in one means both strings ended together.
        if (!x)
            return 1;
    }
}

// A fixed set instead of isspace, which depends on the locale and must not be given a negative
// char.
static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal integer with optional sign and surrounding white space, and nothing else: "+7 "
// gives 7, while "", "12abc" and "0x10" fail. On failure out is left alone, which lets callers
// keep their old value.
int cyc_parse_int(const char *text, int32_t *out)
{
    const char *p = text;
    while (is_space(*p))
        p++;
    const char *sign = p;
    if (*p == '+' || *p == '-')
        p++;
    // strtoll would skip more white space after a lone sign's failure check and reports "no
    // digits" only through end, so a digit is demanded here first.
    if (*p < '0' || *p > '9')
        return 0;
    char *end;
    // strtoll saturates when a number is too long, so the narrowing below still gives the right
    // limit: 99999999999 becomes INT32_MAX, not a wrapped value.
    long long v = strtoll(sign, &end, 10);
    while (is_space(*end))
        end++;
    if (*end)
        return 0;
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    return 1;
}

// ---------------------------------------------------------------------------
// Reading

namespace
{

// SEC_NONE covers both the lines before the first header and sections with unknown names; read_key
// drops keys in either.
enum Section {
    SEC_NONE,
    SEC_DISPLAY,
    SEC_ZAPPER,
    SEC_AUDIO,
    SEC_INPUT,
    SEC_LAUNCHER,
    SEC_NETPLAY,
    SEC_REWIND,
    SEC_FDS,
    SEC_GAME,
    SEC_KEYBOARD, // binding sections: player 0/1, or shortcuts
    SEC_GAMEPAD,
};

// The state of one pass over a file. read_line changes section and player at each header, and the
// keys after it are read under them. The pointers are borrowed from the caller; warnings and hooks
// may be null.
struct Reader {
    CycSettings *s;
    const char *path;
    FILE *warnings;
    const CycGameConfigHooks *hooks;
    int line;
    Section section;
    int player; // binding sections: 0, 1, or -1 for the shortcuts
};

// A null stream makes bad values silent. The field keeps what it held before the line, which may
// come from an earlier line and not from the defaults.
void warn_bad(const Reader &r, const char *key, const char *value)
{
    if (r.warnings)
        fprintf(r.warnings, "%s:%d: cannot read %s = %s (kept the default)\n", r.path, r.line, key, value);
}

// Text too long for the field is cut to size - 1 characters, and the result is terminated in
// either case.
void copy_text(char *dst, size_t size, const char *value)
{
    snprintf(dst, size, "%s", value);
}

// Plain names match in any case, but the "Keyboard." and "Gamepad." prefixes and "Player1" or
// "Player2" must match exactly. player is set only for binding sections and keeps its old value
// for the others. "Keyboard.Player3" gives SEC_NONE, so its keys are ignored.
Section section_of(const char *name, int *player)
{
    static const struct {
        const char *name;
        Section section;
    } plain[] = {{"Display", SEC_DISPLAY}, {"Zapper", SEC_ZAPPER},     {"Audio", SEC_AUDIO},
                 {"Input", SEC_INPUT},     {"Launcher", SEC_LAUNCHER}, {"Netplay", SEC_NETPLAY},
                 {"Rewind", SEC_REWIND},   {"FDS", SEC_FDS},           {"Game", SEC_GAME}};
    for (const auto &p : plain)
        if (cyc_str_ieq(name, p.name))
            return p.section;
    Section kind;
    if (!strncmp(name, "Keyboard.", 9))
        kind = SEC_KEYBOARD;
    else if (!strncmp(name, "Gamepad.", 8))
        kind = SEC_GAMEPAD;
    else
        return SEC_NONE;
    // Both accepted prefixes end in a dot, so strchr cannot return null here.
    const char *rest = strchr(name, '.') + 1;
    if (cyc_str_ieq(rest, "Shortcuts")) {
        *player = -1;
        return kind;
    }
    if (!strncmp(rest, "Player", 6) && (rest[6] == '1' || rest[6] == '2') && !rest[7]) {
        *player = rest[6] - '1';
        return kind;
    }
    return SEC_NONE;
}

// Keys whose value is free text (or a key or pad name): the whole rest of
// the line is the value. Any other value ends at an inline comment, white
// space and then ";" or "#".
bool free_text(Section section, const char *key)
{
    // Binding values are names of keys and buttons, where ";" or "#" can be part of the text.
    if (section == SEC_KEYBOARD || section == SEC_GAMEPAD)
        return true;
    // Keys other than ViewMode belong to the game hook, which gets the value uncut and decides for
    // itself what it means.
    if (section == SEC_GAME)
        return !cyc_str_ieq(key, "ViewMode");
    static const struct {
        Section section;
        const char *key;
    } texts[] = {{SEC_DISPLAY, "HdPackDir"}, {SEC_INPUT, "GameProfile"}, {SEC_NETPLAY, "PlayerName"},
                 {SEC_FDS, "Bios"}};
    for (const auto &t : texts)
        if (t.section == section && cyc_str_ieq(key, t.key))
            return true;
    // This matches Player1Device and Player2Device by what follows the first seven characters. The
    // length test keeps key + 7 inside the string.
    return section == SEC_INPUT && strlen(key) > 7 && cyc_str_ieq(key + 7, "Device");
}

// Where a value's inline comment begins (with the white space before it),
// or the value's end.
size_t comment_at(const char *value, size_t length)
{
    // Starting at 1 means a mark that opens the value is part of it, as no white space inside the
    // value comes before it.
    for (size_t i = 1; i < length; i++)
        if ((value[i] == ';' || value[i] == '#') && is_space(value[i - 1])) {
            // Steps back over the white space so that it goes with the comment. For "80 ; loud"
            // the mark is at 3 and the result is 2, leaving "80"; "50;x" has no space before the
            // mark and stays whole.
            size_t c = i;
            while (c > 0 && is_space(value[c - 1]))
                c--;
            return c;
        }
    return length;
}

// An integer field: clamped, and booleans stored as 0 or 1.
void set_int(const Reader &r, const char *key, const char *value, int32_t *field, int32_t lo, int32_t hi)
{
    int32_t v;
    if (!cyc_parse_int(value, &v)) {
        warn_bad(r, key, value);
        return;
    }
    *field = v < lo ? lo : v > hi ? hi : v;
}

// Any non-zero integer counts as on, so 5 is stored as 1. Words such as "on" are refused here,
// unlike under [Zapper] and [FDS].
void set_bool(const Reader &r, const char *key, const char *value, int32_t *field)
{
    int32_t v;
    if (!cyc_parse_int(value, &v)) {
        warn_bad(r, key, value);
        return;
    }
    *field = v != 0;
}

// Stores -1, 0 or 1. An empty value means default and is no error, but a number other than 0 or 1
// gets a warning.
void set_tristate(const Reader &r, const char *key, const char *value, int8_t *field)
{
    if (!*value || cyc_str_ieq(value, "default"))
        *field = -1;
    else if (cyc_str_ieq(value, "on") || !strcmp(value, "1"))
        *field = 1;
    else if (cyc_str_ieq(value, "off") || !strcmp(value, "0"))
        *field = 0;
    else
        warn_bad(r, key, value);
}

// Sends one trimmed key and value to its field. Unknown keys are ignored without a warning, so
// files with extra keys still load. value_holds also calls this on a copy of the record, so a new
// key must change nothing but the record, its warnings and, under [Game], the hook.
void read_key(Reader &r, const char *key, const char *value)
{
    CycSettings *s = r.s;
    switch (r.section) {
    case SEC_NONE: return;
    case SEC_DISPLAY:
        if (cyc_str_ieq(key, "WindowScale"))
            set_int(r, key, value, &s->window_scale, 1, 8);
        else if (cyc_str_ieq(key, "Fullscreen"))
            set_int(r, key, value, &s->fullscreen, 0, 2);
        else if (cyc_str_ieq(key, "IntegerScale"))
            set_bool(r, key, value, &s->integer_scale);
        else if (cyc_str_ieq(key, "LinearFilter"))
            set_bool(r, key, value, &s->linear_filter);
        else if (cyc_str_ieq(key, "VSync"))
            set_bool(r, key, value, &s->vsync);
        else if (cyc_str_ieq(key, "HdPackEnabled"))
            set_bool(r, key, value, &s->hd_pack_on);
        else if (cyc_str_ieq(key, "HdPackDir"))
            copy_text(s->hd_pack_dir, sizeof s->hd_pack_dir, value);
        return;
    case SEC_AUDIO:
        if (cyc_str_ieq(key, "Enabled")) {
            set_bool(r, key, value, &s->audio_on);
        } else if (cyc_str_ieq(key, "Volume")) {
            set_int(r, key, value, &s->volume, 0, 100);
        } else if (cyc_str_ieq(key, "Synthesis")) {
            if (cyc_str_ieq(value, "legacy"))
                s->synthesis = 0;
            else if (cyc_str_ieq(value, "band-limited"))
                s->synthesis = 1;
            else
                warn_bad(r, key, value);
        }
        return;
    case SEC_INPUT:
        if (cyc_str_ieq(key, "GameProfile")) {
            copy_text(s->game_profile, sizeof s->game_profile, value);
        } else if (!strncmp(key, "Player", 6) && (key[6] == '1' || key[6] == '2')) {
            const int p = key[6] - '1';
            // key[6] was found to be a digit, so key + 7 is at worst the terminator; a bare
            // "Player1" gives an empty rest that matches nothing.
            const char *rest = key + 7;
            CycBindings *b = &s->bindings;
            if (cyc_str_ieq(rest, "Source"))
                set_int(r, key, value, &b->source[p], 0, 2);
            else if (cyc_str_ieq(rest, "Deadzone"))
                set_int(r, key, value, &b->deadzone[p], 0, 100);
            else if (cyc_str_ieq(rest, "Device"))
                copy_text(b->device[p], sizeof b->device[p], value);
        }
        return;
    case SEC_LAUNCHER:
        if (cyc_str_ieq(key, "SkipLauncher"))
            set_bool(r, key, value, &s->skip_launcher);
        return;
    case SEC_NETPLAY:
        if (cyc_str_ieq(key, "PlayerName"))
            copy_text(s->player_name, sizeof s->player_name, value);
        return;
    case SEC_REWIND:
        if (cyc_str_ieq(key, "Enabled"))
            set_bool(r, key, value, &s->rewind_on);
        else if (cyc_str_ieq(key, "Depth"))
            set_int(r, key, value, &s->rewind_depth, 4, 240);
        else if (cyc_str_ieq(key, "Interval"))
            set_int(r, key, value, &s->rewind_interval, 1, 60);
        return;
    case SEC_FDS:
        if (cyc_str_ieq(key, "Bios"))
            copy_text(s->fds_bios, sizeof s->fds_bios, value);
        else if (cyc_str_ieq(key, "AutoSwap"))
            set_tristate(r, key, value, &s->fds_auto_swap);
        else if (cyc_str_ieq(key, "FastLoad"))
            set_tristate(r, key, value, &s->fds_fast_load);
        return;
    case SEC_ZAPPER: {
        // The value is judged before the key, so a bad value warns even
        // under a key nobody reads.
        int32_t v;
        if (cyc_str_ieq(value, "true") || cyc_str_ieq(value, "on")) {
            v = 1;
        } else if (cyc_str_ieq(value, "false") || cyc_str_ieq(value, "off")) {
            v = 0;
        } else if (cyc_parse_int(value, &v)) {
            // Folds any other number to 1, so the field holds 0 or 1 just as the words do.
            v = v != 0;
        } else {
            warn_bad(r, key, value);
            return;
        }
        // The seen bits, 1 for Mouse and 2 for Crosshair, record that the file really had a valid
        // value. cyc_settings_load needs them to tell a value that was read from a default when it
        // looks at keybinds.ini.
        if (cyc_str_ieq(key, "Mouse")) {
            s->zapper_mouse = v;
            s->zapper_seen |= 1;
        } else if (cyc_str_ieq(key, "Crosshair")) {
            s->zapper_crosshair = v;
            s->zapper_seen |= 2;
        }
        return;
    }
    case SEC_GAME:
        // ViewMode is taken before the hook is asked, so the hook is never given it.
        if (cyc_str_ieq(key, "ViewMode"))
            set_int(r, key, value, &s->view_mode, 0, 2);
        else if (r.hooks && r.hooks->read)
            r.hooks->read(r.hooks->user, key, value);
        return;
    case SEC_KEYBOARD:
    case SEC_GAMEPAD: {
        CycBinding *slot = nullptr;
        // For shortcuts r.player is -1 and must not be used as an index into the player arrays.
        if (r.player < 0) {
            for (int a = 0; a < CYC_BINDING_ACTIONS && !slot; a++)
                if (cyc_str_ieq(key, cyc_binding_action_key(a)))
                    slot = &s->bindings.shortcuts[a];
        } else {
            // Standard buttons are searched before the game's extra ones, so if the two lists
            // shared a name the button would get the value.
            for (int i = 0; i < CYC_BINDING_BUTTONS && !slot; i++)
                if (cyc_str_ieq(key, cyc_binding_button_key(i)))
                    slot = &s->bindings.buttons[r.player][i];
            for (int e = 0; e < CYC_BINDING_EXTRA && !slot; e++)
                if (cyc_str_ieq(key, cyc_binding_game_button_key(e)))
                    slot = &s->bindings.extra[r.player][e];
        }
        if (!slot)
            return;
        // One slot holds a key and a pad binding side by side. The section picks which of them is
        // parsed, so the keyboard and gamepad sections can use the same key names.
        const int ok = r.section == SEC_KEYBOARD ? cyc_binding_key_parse(value, &slot->key)
                                                 : cyc_binding_pad_parse(value, &slot->pad);
        if (!ok)
            warn_bad(r, key, value);
        return;
    }
    }
}

// One line, without its line end, cut to its text.
void read_line(Reader &r, char *line)
{
    // The line is cut up in place by writing zeros into it, so key and value point into the
    // caller's buffer and last only until the next line is copied there.
    char *p = line;
    while (is_space(*p))
        p++;
    size_t n = strlen(p);
    while (n && is_space(p[n - 1]))
        p[--n] = 0;
    if (!n || *p == '#' || *p == ';')
        return;
    // Text after "]" is ignored, and a header without "]" takes the rest of the line as its name.
    if (*p == '[') {
        if (char *close = strchr(p, ']'))
            *close = 0;
        r.section = section_of(p + 1, &r.player);
        return;
    }
    // Only the first "=" splits the line, so a value such as a path may contain more of them.
    char *eq = strchr(p, '=');
    if (!eq)
        return;
    *eq = 0;
    char *key = p, *value = eq + 1;
    size_t k = strlen(key);
    while (k && is_space(key[k - 1]))
        key[--k] = 0;
    while (is_space(*value))
        value++;
    size_t v = strlen(value);
    while (v && is_space(value[v - 1]))
        value[--v] = 0;
    // The section and key must be known before the value is cut, since free text keeps ";" and
    // "#". Without a comment this only writes over the terminator already there.
    if (!free_text(r.section, key))
        value[comment_at(value, v)] = 0;
    read_key(r, key, value);
}

// Callers that want no reason pass null with size 0, as cyc_settings_read does.
void set_reason(char *reason, size_t size, const char *text)
{
    if (reason && size)
        snprintf(reason, size, "%s", text);
}

// The whole file in a new buffer, or null with the status and reason.
char *slurp(const char *path, size_t *size, int *status, char *reason, size_t reason_size)
{
    uint8_t *bytes = nullptr;
    const int read = cyc_file_read_checked(path, 0, SETTINGS_FILE_MAX, "a settings file", &bytes, size, reason,
                                           reason_size);
    // The two failures must stay apart: a missing file is created by the load, while an unreadable
    // one is never written over.
    if (read != CYC_READ_OK) {
        *status = read == CYC_READ_MISSING ? CYC_SETTINGS_MISSING : CYC_SETTINGS_UNREADABLE;
        return nullptr;
    }
    return (char *)bytes;
}

} // namespace

// Returns a CYC_SETTINGS status and lays the file's values over those already in s. When the file
// is missing, unreadable or holds a NUL byte, s is left untouched.
int cyc_settings_read_file(CycSettings *s, const char *path, FILE *warnings, const CycGameConfigHooks *hooks,
                           char *reason, size_t reason_size)
{
    set_reason(reason, reason_size, "");
    int status = CYC_SETTINGS_UNREADABLE;
    size_t size = 0;
    char *text = slurp(path, &size, &status, reason, reason_size);
    if (!text)
        return status;
    // The line code works on C strings, where a NUL would hide the rest of its line. The whole
    // file is refused before the first field changes.
    if (memchr(text, 0, size)) {
        free(text);
        set_reason(reason, reason_size, "not a text file: it holds a NUL byte");
        return CYC_SETTINGS_UNREADABLE;
    }
    // The seen bits tell what this read found.
    s->zapper_seen = 0;
    // The reader starts outside any section, so keys above the first header are ignored.
    Reader r = {s, path, warnings, hooks, 0, SEC_NONE, 0};
    char line[LINE_MAX_CHARS + 1];
    size_t at = 0;
    while (at < size) {
        const char *end = (const char *)memchr(text + at, '\n', size - at);
        size_t len = (end ? (size_t)(end - text) : size) - at;
        // Counted before the length test, so skipped lines still keep the numbers in later
        // warnings right.
        r.line++;
        // The line end's carriage return is not part of the line.
        size_t chars = len && text[at + len - 1] == '\r' ? len - 1 : len;
        if (chars > LINE_MAX_CHARS) {
            if (warnings)
                fprintf(warnings, "%s:%d: skipped a line of %zu characters (at most %d)\n", path, r.line, chars,
                        LINE_MAX_CHARS);
        } else {
            // chars is at most 1023 here, which leaves the last byte of line for the terminator.
            memcpy(line, text + at, chars);
            line[chars] = 0;
            read_line(r, line);
        }
        // len still includes a carriage return, so this lands on the first byte after the newline,
        // or on size for a last line without one.
        at += len + (end ? 1 : 0);
    }
    free(text);
    return CYC_SETTINGS_READ;
}

// The short form for callers that need only success or failure; missing and unreadable files both
// give 0.
int cyc_settings_read(CycSettings *s, const char *path, FILE *warnings, const CycGameConfigHooks *hooks)
{
    return cyc_settings_read_file(s, path, warnings, hooks, nullptr, 0) == CYC_SETTINGS_READ;
}

// ---------------------------------------------------------------------------
// Writing

static const char *tristate_text(int8_t v)
{
    return v >= 1 ? "on" : v == 0 ? "off" : "default";
}

// Prints the whole record, each section once. own_blocks parses this text again to learn which
// keys the program owns, so a key added here must also be known to read_key, under the same
// section and spelling.
static void write_text(FILE *f, const CycSettings *s, const CycGameConfigHooks *hooks)
{
    const CycBindings *b = &s->bindings;
    fputs("# Korvane cycle-backend settings: the launcher, the in-game menu and the\n"
          "# window write this file. Keys are SDL key and controller names.\n",
          f);
    fprintf(f, "[Display]\nWindowScale = %d\nFullscreen = %d\nIntegerScale = %d\nLinearFilter = %d\nVSync = %d\n",
            s->window_scale, s->fullscreen, s->integer_scale, s->linear_filter, s->vsync);
    fprintf(f, "HdPackEnabled = %d\nHdPackDir = %s\n", s->hd_pack_on, s->hd_pack_dir);
    fprintf(f, "[Audio]\nEnabled = %d\nVolume = %d\nSynthesis = %s\n", s->audio_on, s->volume,
            s->synthesis == 1 ? "band-limited" : "legacy");
    fputs("[Input]\n", f);
    if (s->game_profile[0])
        fprintf(f, "GameProfile = %s\n", s->game_profile);
    for (int p = 0; p < 2; p++)
        fprintf(f, "Player%dSource = %d\nPlayer%dDevice = %s\nPlayer%dDeadzone = %d\n", p + 1, b->source[p], p + 1,
                b->device[p], p + 1, b->deadzone[p]);
    fprintf(f, "[Launcher]\nSkipLauncher = %d\n", s->skip_launcher);
    fprintf(f, "[Rewind]\nEnabled = %d\nDepth = %d\nInterval = %d\n", s->rewind_on, s->rewind_depth,
            s->rewind_interval);
    fprintf(f, "[Netplay]\nPlayerName = %s\n", s->player_name);
    fprintf(f, "[Zapper]\nMouse = %d\nCrosshair = %d\n", s->zapper_mouse, s->zapper_crosshair);
    // Comment lines inside a section travel with its block, so they reach the file only when the
    // whole section is new there.
    fputs("[FDS]\n# on, off, or default (the game's own setting)\n", f);
    // The row index is tied to the field: row 0 of cyc_fds_setting_rows is auto swap and row 1 is
    // fast load. Reordering the table would write each value under the other's key.
    fprintf(f, "%s = %s\n", cyc_fds_setting_rows[0].key, tristate_text(s->fds_auto_swap));
    fprintf(f, "%s = %s\n", cyc_fds_setting_rows[1].key, tristate_text(s->fds_fast_load));
    fputs("# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n", f);
    fprintf(f, "Bios = %s\n", s->fds_bios);
    char text[96];
    for (int p = 0; p < 2; p++) {
        // Players are 0 and 1 in the record but 1 and 2 in the file; section_of undoes this.
        fprintf(f, "[Keyboard.Player%d]\n", p + 1);
        for (int i = 0; i < CYC_BINDING_BUTTONS; i++) {
            cyc_binding_key_format(b->buttons[p][i].key, text, sizeof text);
            fprintf(f, "%s = %s\n", cyc_binding_button_key(i), text);
        }
        for (int e = 0; e < CYC_BINDING_EXTRA; e++) {
            cyc_binding_key_format(b->extra[p][e].key, text, sizeof text);
            fprintf(f, "%s = %s\n", cyc_binding_game_button_key(e), text);
        }
        fprintf(f, "[Gamepad.Player%d]\n", p + 1);
        for (int i = 0; i < CYC_BINDING_BUTTONS; i++) {
            cyc_binding_pad_format(b->buttons[p][i].pad, text, sizeof text);
            fprintf(f, "%s = %s\n", cyc_binding_button_key(i), text);
        }
        for (int e = 0; e < CYC_BINDING_EXTRA; e++) {
            cyc_binding_pad_format(b->extra[p][e].pad, text, sizeof text);
            fprintf(f, "%s = %s\n", cyc_binding_game_button_key(e), text);
        }
    }
    fputs("[Keyboard.Shortcuts]\n", f);
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
        cyc_binding_key_format(b->shortcuts[a].key, text, sizeof text);
        fprintf(f, "%s = %s\n", cyc_binding_action_key(a), text);
    }
    fputs("[Gamepad.Shortcuts]\n", f);
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
        cyc_binding_pad_format(b->shortcuts[a].pad, text, sizeof text);
        fprintf(f, "%s = %s\n", cyc_binding_action_key(a), text);
    }
    // [Game] comes last so that the lines the hook prints next fall under its header.
    fprintf(f, "[Game]\nViewMode = %d\n", s->view_mode);
    if (hooks && hooks->write)
        hooks->write(hooks->user, f);
}

// The merge of the program's text into the file it replaces: every line of
// the file stays as it was, byte for byte, except the lines of the keys the
// program owns whose values differ from the record; those take the new
// value in place, keeping their key's spelling, the spacing around "=" and
// (for values that are not free text) an inline comment. Owned keys the
// file lacks go after the last key of their section's last block; sections
// it lacks go at its end.
namespace
{

// A bigger file is not read for merging, and so not replaced.
constexpr size_t MERGE_FILE_MAX = 16u << 20;

// at + length + end is where the next line begins, so the parts together cover the text without
// gaps and the merge can copy every byte back.
struct TextLine {
    size_t at, length; // the line without its end
    size_t end;        // bytes of the line end (0, 1 or 2)
};

// "a\r\nb" gives {0, 1, 2} and {3, 1, 0}. A final newline adds no empty line after it, and empty
// text gives no lines at all.
std::vector<TextLine> split_lines(const char *text, size_t size)
{
    std::vector<TextLine> lines;
    size_t at = 0;
    while (at < size) {
        const char *nl = (const char *)memchr(text + at, '\n', size - at);
        size_t length = (nl ? (size_t)(nl - text) : size) - at;
        size_t end = nl ? 1 : 0;
        if (length && text[at + length - 1] == '\r') {
            length--;
            end++;
        }
        lines.push_back({at, length, end});
        at += length + end;
    }
    return lines;
}

std::string trimmed(const std::string &t)
{
    size_t a = 0, b = t.size();
    while (a < b && is_space(t[a]))
        a++;
    while (b > a && is_space(t[b - 1]))
        b--;
    return t.substr(a, b - a);
}

// A line as the reader sees it.
struct IniLine {
    // OTHER is a blank line, a comment or a line without "=", which the merge copies unchanged.
    // classify sets section and player only for headers; a key line gets them from the block it
    // stands in.
    enum { OTHER, SECTION, KEY } kind = OTHER;
    Section section = SEC_NONE;
    int player = 0;
    std::string key, value; // trimmed
    size_t value_at = 0;    // where the value's text starts in the line
};

// Follows the same rules as read_line but leaves the raw text whole. For "Volume = 80 ; loud"
// value_at is 9 and value is "80 ; loud": the inline comment stays, because whether it is one
// depends on the section, which a single line does not tell.
IniLine classify(const std::string &raw)
{
    IniLine l;
    const std::string t = trimmed(raw);
    if (t.empty() || t[0] == '#' || t[0] == ';')
        return l;
    if (t[0] == '[') {
        std::string name = t.substr(1);
        const size_t close = name.find(']');
        if (close != std::string::npos)
            name.resize(close);
        l.kind = IniLine::SECTION;
        l.section = section_of(name.c_str(), &l.player);
        return l;
    }
    // The search runs on the raw line, not the trimmed one, so value_at counts from the line's
    // true start and updated_line can splice there.
    const size_t eq = raw.find('=');
    if (eq == std::string::npos)
        return l;
    l.kind = IniLine::KEY;
    l.key = trimmed(raw.substr(0, eq));
    size_t v = eq + 1;
    while (v < raw.size() && is_space(raw[v]))
        v++;
    l.value_at = v;
    l.value = trimmed(raw.substr(v));
    return l;
}

// player tells sections apart only for bindings, where it picks player 1, player 2 or the
// shortcuts.
bool same_section(Section a, int pa, Section b, int pb)
{
    return a == b && (a != SEC_KEYBOARD && a != SEC_GAMEPAD ? true : pa == pb);
}

// Keys compare as the reader compares them: "Player" and its digit exactly
// under [Input], everything else ignoring case.
bool same_key(Section section, const std::string &file_key, const std::string &own_key)
{
    // An own key such as "Player1Source" needs its first seven characters matched exactly, so
    // "player1source" in the file is not it; the reader would ignore that line too.
    if (section == SEC_INPUT && !own_key.compare(0, 6, "Player"))
        return file_key.size() > 7 && !file_key.compare(0, 7, own_key, 0, 7) &&
               cyc_str_ieq(file_key.c_str() + 7, own_key.c_str() + 7);
    return cyc_str_ieq(file_key.c_str(), own_key.c_str());
}

// True when the file's value already says what the record holds: the same
// text, or (for the runtime's own keys) a value the reader takes without a
// warning and that leaves the record as it is.
bool value_holds(const CycSettings *s, const IniLine &file, const std::string &own_value)
{
    std::string value = file.value;
    if (!free_text(file.section, file.key.c_str()))
        value.resize(comment_at(value.c_str(), value.size()));
    if (value == own_value)
        return true;
    // A hook's settings are not in the record, so reading them into a copy would show nothing. For
    // these keys only equal text counts.
    if (file.section == SEC_GAME && !cyc_str_ieq(file.key.c_str(), "ViewMode"))
        return false;
    // The file's value is read into a copy to see whether it changes anything. With a volume of
    // 100 in the record, "250" is clamped to 100 and leaves the copy equal, so the user's line
    // stays as written.
    CycSettings copy = *s;
    char *said = nullptr;
    size_t said_size = 0;
    // A bad value also leaves the copy unchanged. The warning caught in this stream is what tells
    // it from a good one and gets the line replaced.
    FILE *warnings = open_memstream(&said, &said_size);
    if (!warnings)
        return false;
    Reader r = {&copy, "", warnings, nullptr, 0, file.section, file.player};
    read_key(r, file.key.c_str(), value.c_str());
    // The buffer and size of a memory stream are up to date only after a flush or close, so
    // said_size is read after this.
    const bool closed = fclose(warnings) == 0;
    const bool quiet = closed && said_size == 0;
    free(said);
    // Reading a Zapper key sets a seen bit, which is not a setting and would make the comparison
    // below fail.
    copy.zapper_seen = s->zapper_seen;
    return quiet && memcmp(&copy, s, sizeof copy) == 0;
}

// The line with the new value: the key, "=" and the spacing as the file had
// them, and an inline comment of a value that is not free text.
std::string updated_line(const std::string &raw, const IniLine &file, const std::string &own_value)
{
    // For "Volume = 80 ; loud" and a new value of 50, value_at is 9 and comment_at gives 2, so the
    // tail is " ; loud" and the result "Volume = 50 ; loud". Free text has no comment, so all of
    // the old value goes.
    std::string tail;
    if (!free_text(file.section, file.key.c_str()))
        tail = raw.substr(file.value_at + comment_at(raw.c_str() + file.value_at, raw.size() - file.value_at));
    return raw.substr(0, file.value_at) + own_value + tail;
}

// One section of the program's own text, with what the merge learns about it from the file. keys,
// lines and placed run in parallel: index k means the same key in all three, so they must grow
// together.
struct OwnBlock {
    Section section;
    int player;
    std::string text;            // the whole block, for a section the file lacks
    std::vector<IniLine> keys;   // its key lines
    std::vector<std::string> lines;
    std::vector<uint8_t> placed; // the file has the key
    long last_key = -1;          // the file's line after which missing keys go
    bool in_file = false;
};

// Splits the text from write_text into blocks, one for each header. Comments and blank lines go
// only into a block's text, key lines also into keys and lines.
std::vector<OwnBlock> own_blocks(const char *text, size_t size)
{
    std::vector<OwnBlock> blocks;
    for (const TextLine &t : split_lines(text, size)) {
        const std::string raw(text + t.at, t.length);
        const IniLine l = classify(raw);
        if (l.kind == IniLine::SECTION) {
            blocks.push_back({l.section, l.player, "", {}, {}, {}, -1, false});
        } else if (blocks.empty()) {
            continue; // the file's opening comment
        } else if (l.kind == IniLine::KEY) {
            blocks.back().keys.push_back(l);
            blocks.back().lines.push_back(raw);
            blocks.back().placed.push_back(0);
        }
        blocks.back().text += raw + "\n";
    }
    // An empty game profile is not written, but a profile in the file is
    // still the program's: it is emptied, never added.
    for (OwnBlock &b : blocks)
        if (b.section == SEC_INPUT) {
            bool profile = false;
            for (const IniLine &k : b.keys)
                profile = profile || cyc_str_ieq(k.key.c_str(), "GameProfile");
            if (!profile) {
                IniLine k;
                k.kind = IniLine::KEY;
                k.key = "GameProfile";
                b.keys.push_back(k);
                b.lines.push_back("");
                // Marked as placed from the start, so the merge may empty such a line but does not
                // append this blank one.
                b.placed.push_back(1);
            }
        }
    return blocks;
}

} // namespace

// The file at path with the program's text merged in. 1 with the result in
// out; 0 when there is no file to merge with (out then gets own text); -1
// when the file exists but cannot be read as text, so it is kept.
static int merge_settings(const char *path, const CycSettings *s, const char *own, size_t own_size, std::string *out)
{
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    const int status =
        cyc_file_read_checked(path, 0, MERGE_FILE_MAX, "the settings file", &bytes, &size, reason, sizeof reason);
    if (status == CYC_READ_MISSING) {
        out->assign(own, own_size);
        return 0;
    }
    // The return of -1 makes cyc_settings_write stop, so a file with a NUL byte or one over the
    // size limit stays as it is.
    if (status != CYC_READ_OK || memchr(bytes, 0, size)) {
        free(bytes);
        return -1;
    }
    const char *file = (const char *)bytes;
    const std::vector<TextLine> lines = split_lines(file, size);
    // A file of nothing but white space is treated as empty and gets the program's text whole.
    // Past this point there is at least one line, which the use of lines[0] below relies on.
    bool content = false;
    for (size_t i = 0; i < size && !content; i++)
        content = !is_space(file[i]);
    if (!content) {
        free(bytes);
        out->assign(own, own_size);
        return 1;
    }
    std::vector<OwnBlock> blocks = own_blocks(own, own_size);
    // First pass: what the file has, and where each section's last block
    // takes the keys it lacks.
    std::vector<IniLine> parsed;
    // Points into blocks, which must not grow from here on or the pointer would dangle.
    OwnBlock *current = nullptr;
    for (size_t n = 0; n < lines.size(); n++) {
        parsed.push_back(classify(std::string(file + lines[n].at, lines[n].length)));
        const IniLine &l = parsed.back();
        if (l.kind == IniLine::SECTION) {
            // Cleared first, so keys under a section the program does not own are never taken for
            // its keys.
            current = nullptr;
            for (OwnBlock &b : blocks)
                if (same_section(b.section, b.player, l.section, l.player))
                    current = &b;
            if (current) {
                current->in_file = true;
                // The header itself counts as the last key for now, so a section without keys gets
                // the missing ones right below it. When a section appears twice, the later header
                // moves this on to the last block.
                current->last_key = (long)n;
            }
        } else if (l.kind == IniLine::KEY && current) {
            // Keys the program does not own move the mark too, so new keys land after the user's
            // own lines.
            current->last_key = (long)n;
            // placed gathers over all blocks of the same section, so a key found only in an
            // earlier one is not added again.
            for (size_t k = 0; k < current->keys.size(); k++)
                if (same_key(current->section, l.key, current->keys[k].key))
                    current->placed[k] = 1;
        }
    }
    // Added lines follow the line end of the file's first line; existing lines keep their own.
    const char *eol = lines[0].end == 2 ? "\r\n" : "\n";
    // Second pass: the file's lines, owned values brought up to date, then
    // the missing keys of a block after its last key.
    out->clear();
    current = nullptr;
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string raw(file + lines[n].at, lines[n].length);
        const IniLine &l = parsed[n];
        std::string line = raw;
        if (l.kind == IniLine::SECTION) {
            current = nullptr;
            for (OwnBlock &b : blocks)
                if (same_section(b.section, b.player, l.section, l.player))
                    current = &b;
        } else if (l.kind == IniLine::KEY && current) {
            // classify leaves section and player at their defaults on a key line, but value_holds
            // and updated_line need them to pick the field and to know free text.
            IniLine key = l;
            key.section = current->section;
            key.player = current->player;
            // This runs for every line with the key, so repeated keys are all brought up to date
            // and the last one, which the reader obeys, cannot bring back an old value.
            for (size_t k = 0; k < current->keys.size(); k++)
                if (same_key(current->section, l.key, current->keys[k].key)) {
                    if (!value_holds(s, key, current->keys[k].value))
                        line = updated_line(raw, key, current->keys[k].value);
                    break;
                }
        }
        out->append(line);
        out->append(file + lines[n].at + lines[n].length, lines[n].end);
        // last_key names a single line for each block, so its missing keys go in at one place, in
        // the order write_text printed them.
        for (OwnBlock &b : blocks)
            if (b.in_file && b.last_key == (long)n)
                for (size_t k = 0; k < b.keys.size(); k++)
                    if (!b.placed[k]) {
                        if (!lines[n].end)
                            out->append(eol);
                        out->append(b.lines[k]);
                        out->append(eol);
                        b.placed[k] = 1;
                    }
    }
    for (const OwnBlock &b : blocks)
        if (!b.in_file) {
            if (!out->empty() && out->back() != '\n')
                out->append(eol);
            // The block was printed with plain newlines, so it is copied line by line to give it
            // the file's line end.
            for (const TextLine &t : split_lines(b.text.data(), b.text.size()))
                out->append(b.text, t.at, t.length).append(eol);
        }
    free(bytes);
    return 1;
}

int cyc_settings_write(const CycSettings *s, const char *path, const CycGameConfigHooks *hooks)
{
    // Refuses the path that the last load could not read. The paths are compared as text, so
    // another spelling of the same file would not match.
    if (!path || !*path || (blocked_path[0] && !strcmp(path, blocked_path)))
        return 0;
    // The text is made in memory so the game hook can write to a stream, then
    // merged into the file and replaced in one atomic step.
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f)
        return 0;
    write_text(f, s, hooks);
    // ferror must be asked while the stream is open. The close then flushes the last bytes and
    // fixes text and size, which are not to be used before it.
    const bool formed = !ferror(f);
    const bool closed = fclose(f) == 0;
    std::string merged;
    // Both 0 (new file) and 1 (merged) go on to the write; -1 stops the chain before the file is
    // touched.
    const int ok = formed && closed && text && merge_settings(path, s, text, size, &merged) >= 0 &&
                   cyc_file_write_atomic(path, merged.data(), merged.size());
    free(text);
    return ok;
}

// ---------------------------------------------------------------------------
// Profile and the window's load sequence

void cyc_bindings_apply_game_profile(CycSettings *s, const CycGameBindingDefaults *d)
{
    // Does nothing when the record already carries this game's profile, so the shortcuts are moved
    // once and a later change by the user is kept.
    if (!d || !d->profile || !strcmp(d->profile, s->game_profile))
        return;
    // stock holds the general defaults and module the same with the game's own laid over them. A
    // shortcut pad that still equals stock counts as unchanged and takes the game's; one that
    // differs is the user's and stays.
    CycBindings stock, module;
    cyc_bindings_defaults(&stock);
    module = stock;
    cyc_bindings_apply_module_defaults(&module, d);
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
        if (d->shortcut_pads[a] && s->bindings.shortcuts[a].pad == stock.shortcuts[a].pad)
            s->bindings.shortcuts[a].pad = module.shortcuts[a].pad;
    copy_text(s->game_profile, sizeof s->game_profile, d->profile);
}

// The order matters: defaults, then the game's bindings, then the file over both, then the
// profile, which compares with the name just read, then the old Zapper keys. Writing comes last so
// that a new file holds the result of all of them.
void cyc_settings_load(CycSettingsLoad *load, const char *config_path, const CycGameBindingDefaults *defaults,
                       const CycGameConfigHooks *hooks, FILE *warnings)
{
    load->blocked = 0;
    load->written = 0;
    // A block from an earlier load ends here; only the latest load decides which path is refused.
    blocked_path[0] = 0;
    copy_text(load->path, sizeof load->path, config_path && *config_path ? config_path : cyc_settings_default_path());

    CycSettings *s = &load->settings;
    cyc_settings_init(s);
    cyc_bindings_apply_module_defaults(&s->bindings, defaults);
    char reason[256];
    load->status = cyc_settings_read_file(s, load->path, warnings, hooks, reason, sizeof reason);
    if (load->status == CYC_SETTINGS_UNREADABLE) {
        // Replacing a file we could not read would lose the user's settings.
        load->blocked = 1;
        copy_text(blocked_path, sizeof blocked_path, load->path);
        if (warnings)
            fprintf(warnings, "%s: cannot read (%s); settings will not be saved this run\n", load->path, reason);
    }
    cyc_bindings_apply_game_profile(s, defaults);

    // The Zapper keys once lived in keybinds.ini; config.ini wins.
    char keybinds[1100];
    if (cyc_settings_sibling_path(keybinds, "keybinds.ini")) {
        // Starts from plain defaults and is thrown away after the two Zapper fields are copied.
        // The read gets no warning stream and no hook, so other content of keybinds.ini causes no
        // noise and does not reach the game.
        CycSettings old;
        cyc_settings_init(&old);
        char why[256];
        const int got = cyc_settings_read_file(&old, keybinds, nullptr, nullptr, why, sizeof why);
        if (got == CYC_SETTINGS_UNREADABLE && warnings)
            fprintf(warnings, "%s: cannot read (%s); its Zapper keys are not used\n", keybinds, why);
        if (got == CYC_SETTINGS_READ) {
            // An old value is used only if config.ini had no valid one and keybinds.ini did;
            // testing the values alone could not tell a default from a choice.
            if (!(s->zapper_seen & 1) && (old.zapper_seen & 1))
                s->zapper_mouse = old.zapper_mouse;
            if (!(s->zapper_seen & 2) && (old.zapper_seen & 2))
                s->zapper_crosshair = old.zapper_crosshair;
        }
    }

    // Only a missing file is created here. One that was read is left alone until a save, even if
    // the profile or the old keys changed the record.
    if (load->status == CYC_SETTINGS_MISSING && load->path[0]) {
        if (cyc_settings_write(s, load->path, hooks))
            load->written = 1;
        else
            fprintf(stderr, "cannot write the settings file %s\n", load->path);
    }
}

// Returns 1 only when the file was written. A blocked load gives 0 without a message here, as the
// load already reported it if it had a warning stream.
int cyc_settings_save(const CycSettingsLoad *load, const CycGameConfigHooks *hooks)
{
    if (!load->path[0] || load->blocked)
        return 0;
    if (cyc_settings_write(&load->settings, load->path, hooks))
        return 1;
    fprintf(stderr, "cannot write the settings file %s\n", load->path);
    return 0;
}
