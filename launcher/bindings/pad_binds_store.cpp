// The gamepad-bindings store: a fixed pool of in-memory copies of input.ini
// files, one per console layout. The file keeps the lines of other sections
// (a runtime's [controller]) and rewrites its own three kinds of section.
#include "bindings_internal.h"
#include "console_bindings.h"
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

// Keeps controller bindings in memory per layout and mirrors each change to an ini file. The
// public calls pass through pad_binds_store, which finds or claims the layout's slot in the shared
// static pool, reads the file on first use or when the path changes, repairs it and may write it
// back. Setters then find or create a device entry by GUID, change it and save the whole store,
// while queries only look entries up. Reading starts from the layout's defaults and overlays the
// file; writing keeps foreign lines and regenerates the rest from memory. An empty source string
// means unbound in memory and is written as "none".
const char *const gba_names[] = {"up", "down", "left", "right", "a", "b", "l", "r", "start", "select"};
// Parallel to gba_names by index: entry 6 pairs "l" with "leftshoulder". Adding or moving an input
// means changing both arrays and the count in the layout.
const char *const gba_defaults[] = {"dpup", "dpdown", "dpleft",       "dpright", "a",
                                    "b",    "leftshoulder", "rightshoulder", "start",   "back"};

// The index in this array is the input number callers pass to the label and set_source functions,
// so reordering it changes what existing callers address. The names are also the keys in the file.
const char *const psx_names[] = {"up",    "down",    "left",    "right",    "triangle", "circle",
                                 "cross", "square",  "l1",      "l2",       "r1",       "r2",
                                 "l3",    "r3",      "start",   "select",   "ls_up",    "ls_down",
                                 "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Stick directions are an axis name plus a sign. SDL's vertical axes grow downward, so ls_up is
// "lefty-" and ls_down is "lefty+".
const char *const psx_defaults[] = {"dpup",    "dpdown",  "dpleft",  "dpright",      "y",           "b",
                                    "a",       "x",       "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger",
                                    "leftstick", "rightstick", "start", "back",       "lefty-",      "lefty+",
                                    "leftx-",  "leftx+",  "righty-", "righty+",      "rightx-",     "rightx+"};
// Key prefixes that show a file already has stick lines. The scan in pad_binds_store stops at the
// nullptr, so it must stay last.
const char *const psx_markers[] = {"ls_", "rs_", nullptr};

// The order here is the file's input order, not the button order snes_pad_input_index accepts.
const char *const snes_names[] = {"up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r"};
// Face buttons are paired by position rather than by letter: "a" at index 6 takes SDL's "b", and
// "x" at index 8 takes "y".
const char *const snes_defaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                     "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};

// Unlike the other layouts, the d-pad does not come first: its four directions sit at indexes 4 to
// 7, which the layout's d-pad start must match.
const char *const n64_names[] = {"a",       "b",         "z",       "start",    "dpad_up",    "dpad_down",
                                 "dpad_left", "dpad_right", "l",     "r",        "c_up",       "c_down",
                                 "c_left",  "c_right",   "stick_up", "stick_down", "stick_left", "stick_right"};
// The C buttons are taken from the right stick, so c_up at index 10 is "righty-" and c_left at
// index 12 is "rightx-".
const char *const n64_defaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",    "dpdown",
                                    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                    "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-",  "leftx+"};

// Written only when no foreign line survives in the file. Its [controller] section belongs to
// other code: the reader here skips it, so that 3277 is never taken for a 0 to 100 device
// deadzone.
const char psx_header[] = "; Halbrin input mapping. PSX buttons are active when any listed\n"
                          "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                          "; [gamepads] lists previously used pads (guid = display name).\n"
                          "\n"
                          "[controller]\n"
                          "enabled = true\n"
                          "device = 0\n"
                          "deadzone = 3277\n"
                          "\n";
// Comment lines only. On later writes they count as foreign lines standing before the first
// section and are carried over, so they are not added twice.
const char snes_header[] = "; ostmere input mapping. A SNES button is active when any listed\n"
                           "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                           "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                           "; [gamepads] lists previously used pads (guid = display name).\n"
                           "\n";
// The escaped bytes are a dash in UTF-8, spelled out so the text does not depend on the source
// file's encoding.
const char n64_header[] = "; ashgrove input mapping. An N64 input is active when its listed source is\n"
                          "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
                          "; joystick GUID so each controller keeps its own layout.\n"
                          "; [gamepads] lists previously used pads (guid = display name).\n"
                          "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
                          "\n";

// Static storage starts zeroed, and a null layout marks a free slot. Pointers handed out by
// pad_binds_store point into this array, so they are not owned by the caller.
ZelPadBindsStore stores[ZEL_PAD_MAX_STORES];

// Truncates to fit and always terminates when size is above zero; a null source becomes an empty
// string.
void copy_text(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src ? src : "");
}

void lower(char *s)
{
    // The cast matters: tolower is undefined for negative values, which plain char can give for
    // bytes of 0x80 and above.
    for (; *s; s++)
        *s = (char)tolower((unsigned char)*s);
}

// A fixed ASCII set instead of isspace, so the result does not vary with the locale.
bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    // Both scans stop at each other's bound, so a string of blanks ends with a equal to b and
    // yields an empty result.
    while (a < b && space(s[a]))
        a++;
    while (b > a && space(s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

// Caps the layout's count at the size of the per-store arrays. Loops over inputs use this rather
// than layout->count, or a larger layout would run past mapping and sources.
int count_of(const ZelPadBindsLayout *layout)
{
    return layout->count < ZEL_PAD_MAX_INPUTS ? layout->count : ZEL_PAD_MAX_INPUTS;
}

// The index is not checked, so callers keep it below count_of. A layout without a default table,
// or with a null entry, counts as having no default.
const char *default_of(const ZelPadBindsLayout *layout, int i)
{
    return layout->default_sources && layout->default_sources[i] ? layout->default_sources[i] : "";
}

// Tells a real device name from a placeholder: null, empty and exactly "Gamepad" do not count. A
// touch with such a name leaves the stored one alone.
bool named(const char *name)
{
    return name && name[0] && strcmp(name, "Gamepad") != 0;
}

// Applied before paths are compared as well as before file access, so null and "input.ini" refer
// to the same loaded store.
const char *path_or_default(const char *path)
{
    return path ? path : "input.ini";
}

// Sources: the first of a comma list, trimmed, lower-cased; none/disabled
// unbind.
void parse_source(const ZelPadBindsLayout *layout, char (*sources)[ZEL_PAD_SOURCE_MAX], const std::string &key,
                  const std::string &value)
{
    // Keys are matched without regard to case. One that matches no input name is ignored and
    // leaves the sources as they were.
    char k[32];
    copy_text(k, sizeof k, key.c_str());
    lower(k);
    for (int i = 0; i < count_of(layout); i++) {
        if (strcmp(k, layout->input_names[i]) != 0)
            continue;
        char v[ZEL_PAD_SOURCE_MAX];
        copy_text(v, sizeof v, value.c_str());
        // Cutting at the comma comes before trimming, so "A , B" becomes "A " and then "a". An
        // empty value also ends up as unbound, replacing the default.
        char *comma = strchr(v, ',');
        if (comma)
            *comma = 0;
        std::string t = trim(v);
        copy_text(v, sizeof v, t.c_str());
        lower(v);
        if (strcmp(v, "none") == 0 || strcmp(v, "disabled") == 0)
            v[0] = 0;
        copy_text(sources[i], ZEL_PAD_SOURCE_MAX, v);
        return;
    }
}

// Undoes a doubled direction. With up = dpdown and down = dpdown, up goes back to dpup because
// down still holds its own default. A deliberate swap, up = dpdown with down = dpup, is left alone
// since neither direction holds its default. Returns whether something changed, so the caller
// knows to write.
bool repair_dpad(const ZelPadBindsLayout *layout, char (*sources)[ZEL_PAD_SOURCE_MAX])
{
    bool changed = false;
    const int start = layout->dpad_start, end = layout->dpad_start + layout->dpad_length;
    for (int i = start; i < end && i < count_of(layout); i++) {
        // Unbound directions and those already on their default need no repair.
        if (!sources[i][0] || strcmp(sources[i], default_of(layout, i)) == 0)
            continue;
        for (int j = start; j < end && j < count_of(layout); j++) {
            if (j == i)
                continue;
            const char *dj = default_of(layout, j);
            // Both tests are needed: direction j must still sit on its default and i must have the
            // very same source. Duplicates of a non-default source are allowed.
            if (strcmp(sources[j], dj) == 0 && strcmp(sources[i], dj) == 0) {
                copy_text(sources[i], ZEL_PAD_SOURCE_MAX, default_of(layout, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// The lines of a file as read in pieces of at most 255 characters.
void read_pieces(const char *text, size_t length, std::vector<std::string> *out)
{
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    out->clear();
    for (const std::string &l : lines) {
        // Empty lines need their own push because the loop below produces nothing for them. A line
        // of 600 characters becomes pieces of 255, 255 and 90, and each piece is then parsed as a
        // line of its own.
        if (l.empty())
            out->push_back(l);
        for (size_t at = 0; at < l.size(); at += 255)
            out->push_back(l.substr(at, 255));
    }
}

// Accepts a null store, which lets queries pass the result of pad_binds_store straight in. The
// match is exact on case, and GUIDs read from the file are lower-cased, so callers must pass lower
// case to reach those entries.
ZelPadDevice *find_device(ZelPadBindsStore *s, const char *guid)
{
    if (!s || !guid)
        return nullptr;
    for (ZelPadDevice &d : s->devices)
        if (d.in_use && strcmp(d.guid, guid) == 0)
            return &d;
    return nullptr;
}

// Rewrites the whole file from memory. The write result is dropped, so a failed write leaves the
// change in memory only.
void save(ZelPadBindsStore *s)
{
    if (s)
        pad_binds_write(s, s->path);
}

int name_width(const ZelPadBindsLayout *layout)
{
    if (layout->name_width > 0)
        return layout->name_width;
    // Starts at the length of "name_custom", the longest fixed key in a device section, so the
    // equals signs line up there too unless the layout sets its own width.
    int w = 11;
    for (int i = 0; i < count_of(layout); i++) {
        const int n = (int)strlen(layout->input_names[i]);
        if (n > w)
            w = n;
    }
    return w;
}

// The width only pads and never cuts a key. At width 11, "up" is followed by nine blanks before "
// = ".
void put_line(std::string *out, int width, const char *key, const char *value)
{
    char buf[160];
    snprintf(buf, sizeof buf, "%-*s = %s\n", width, key, value);
    *out += buf;
}

// Deadzones are kept as 0 to 100: -5 gives 0 and 150 gives 100.
int clamp100(int v)
{
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

} // namespace

// Stores are matched by the address of these objects, not by their contents, so a copy of a layout
// would claim a second slot. No header is given here, so a new file begins directly with generated
// sections.
const ZelPadBindsLayout zel_pad_layout_gba = {gba_names, gba_defaults, 10, 0, 4, 20, 0, nullptr, nullptr};
// The fixed column width of 9 is shorter than "name_custom", so that key pushes its equals sign
// out of line; parsing is unaffected because keys are trimmed.
const ZelPadBindsLayout zel_pad_layout_psx = {psx_names, psx_defaults, 24, 0, 4, 10, 9, psx_header, psx_markers};
const ZelPadBindsLayout zel_pad_layout_snes = {snes_names, snes_defaults, 12, 0, 4, 10, 0, snes_header, nullptr};
// The d-pad range is start 4 and length 4, covering dpad_up to dpad_right. repair_dpad must not
// see the stick or C inputs.
const ZelPadBindsLayout zel_pad_layout_n64 = {n64_names, n64_defaults, 18, 4, 4, 15, 0, n64_header, nullptr};

// Turns control characters into blanks in place. A line break inside a device name would otherwise
// split its entry in the line-based file. Bytes of 0x80 and above pass through, so UTF-8 names
// survive.
void binds_clean_name(char *name)
{
    if (!name)
        return;
    for (; *name; name++)
        if ((unsigned char)*name < 0x20 || *name == 0x7f)
            *name = ' ';
}

// Frees all slots without touching files. The next pad_binds_store call claims a slot again and
// reads from disk.
void pad_binds_reset_all(void)
{
    memset(stores, 0, sizeof stores);
}

// Returns the loaded store for a layout, or null for a null layout or a full pool. There is one
// slot per layout, so asking with another path replaces the slot's contents. A first call may
// create or rewrite the file, even when it comes from a query.
ZelPadBindsStore *pad_binds_store(const ZelPadBindsLayout *layout, const char *path)
{
    if (!layout)
        return nullptr;
    ZelPadBindsStore *s = nullptr;
    for (ZelPadBindsStore &c : stores)
        if (c.layout == layout)
            s = &c;
    if (!s) {
        for (ZelPadBindsStore &c : stores) {
            if (!c.layout) {
                s = &c;
                break;
            }
        }
        if (!s) {
            fprintf(stderr, "[pad_binds] no free store for layout %p \xE2\x80\x94 raise ZEL_PAD_MAX_STORES\n",
                    (const void *)layout);
            return nullptr;
        }
        // Clears loaded too, so the fresh slot cannot take the early return below.
        memset(s, 0, sizeof *s);
        s->layout = layout;
    }
    path = path_or_default(path);
    // Once loaded, the file is not read again for the same path. Edits made on disk are picked up
    // only through pad_binds_load or a change of path.
    if (s->loaded && strcmp(path, s->path) == 0)
        return s;
    copy_text(s->path, sizeof s->path, path);
    pad_binds_read(s, s->path);
    // Runs on the shared mapping and on each device separately, since each holds its own set of
    // directions.
    bool changed = repair_dpad(layout, s->mapping);
    // The repair call stands left of the "or" so that it still runs when changed is already true;
    // the other way round, later devices would be skipped.
    for (ZelPadDevice &d : s->devices)
        if (d.in_use)
            changed = repair_dpad(layout, d.sources) || changed;

    char *text = nullptr;
    size_t length = 0;
    // The file is read a second time because pad_binds_read does not report its status. A missing
    // file gets created, a repaired one rewritten, and an unreadable one is left as it is.
    const int status = binds_read_file(s->path, &text, &length);
    bool write = status == BINDS_FILE_MISSING || (status == BINDS_FILE_OK && changed);
    // Handles files from before the stick inputs: if no line starts with a marker, the file is
    // written again. The stick inputs already hold their defaults from pad_binds_read, so the
    // rewrite adds them.
    if (status == BINDS_FILE_OK && !write && layout->legacy_markers) {
        std::vector<std::string> lines;
        read_pieces(text, length, &lines);
        bool marked = false;
        for (const std::string &l : lines) {
            const size_t at = l.find_first_not_of(" \t\r\v\f");
            if (at == std::string::npos)
                continue;
            // Checks the prefix at the first non-blank character and is case-sensitive. A comment
            // line does not match, since it starts with its comment sign.
            for (const char *const *m = layout->legacy_markers; *m && !marked; m++)
                marked = l.compare(at, strlen(*m), *m) == 0;
            if (marked)
                break;
        }
        write = !marked;
    }
    free(text);
    if (write)
        pad_binds_write(s, s->path);
    // Set even if reading or writing failed, so later calls work from memory instead of trying the
    // file each time.
    s->loaded = 1;
    return s;
}

// Forces a fresh read by clearing loaded first; memory not yet saved is replaced by the file's
// contents.
void pad_binds_load(const ZelPadBindsLayout *layout, const char *path)
{
    if (!layout)
        return;
    for (ZelPadBindsStore &c : stores)
        if (c.layout == layout)
            c.loaded = 0;
    pad_binds_store(layout, path_or_default(path));
}

// Finds a device or claims a free slot for it, and returns null when the slots are used up. It
// does not save, because pad_binds_read also calls it while parsing; setters save themselves.
ZelPadDevice *pad_binds_device_entry(ZelPadBindsStore *s, const char *guid)
{
    if (!s || !s->layout)
        return nullptr;
    if (ZelPadDevice *d = find_device(s, guid ? guid : ""))
        return d;
    for (ZelPadDevice &d : s->devices) {
        if (d.in_use)
            continue;
        memset(&d, 0, sizeof d);
        d.in_use = 1;
        copy_text(d.guid, sizeof d.guid, guid);
        d.deadzone = s->layout->default_deadzone;
        // A new device starts as a copy of the shared mapping as it stands now, with the layout's
        // default where that is unbound. Later changes to the mapping do not reach it.
        for (int i = 0; i < count_of(s->layout); i++)
            copy_text(d.sources[i], ZEL_PAD_SOURCE_MAX, s->mapping[i][0] ? s->mapping[i] : default_of(s->layout, i));
        return &d;
    }
    return nullptr;
}

// Replaces the store's contents with defaults overlaid by the file. If the file cannot be read,
// the defaults and an empty device list remain. The d-pad repair is left to pad_binds_store.
void pad_binds_read(ZelPadBindsStore *s, const char *path)
{
    if (!s || !s->layout)
        return;
    const ZelPadBindsLayout *layout = s->layout;
    // Filled before parsing, so an input without a line keeps its default, whereas an explicit
    // "none" unbinds it. Slots past the layout's count are emptied.
    for (int i = 0; i < ZEL_PAD_MAX_INPUTS; i++)
        copy_text(s->mapping[i], ZEL_PAD_SOURCE_MAX, i < count_of(layout) ? default_of(layout, i) : "");
    memset(s->devices, 0, sizeof s->devices);

    char *text = nullptr;
    size_t length = 0;
    if (binds_read_file(path_or_default(path), &text, &length) != BINDS_FILE_OK)
        return;
    std::vector<std::string> lines;
    read_pieces(text, length, &lines);
    free(text);

    enum { NONE, MAPPING, DEVICE, GAMEPADS } section = NONE;
    char device_guid[96] = "";
    for (const std::string &raw : lines) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            char name[96];
            // For "[mapping.ab]" the bracket is at 11, so ten characters from index 1 give
            // "mapping.ab". Without a closing bracket, the rest of the line is the name.
            copy_text(name, sizeof name, line.substr(1, end == std::string::npos ? std::string::npos : end - 1).c_str());
            lower(name);
            // Unknown sections fall back to NONE, so their keys are skipped until the next header.
            // "[mapping.]" with nothing after the dot ends up here as well.
            section = NONE;
            if (strcmp(name, "mapping") == 0) {
                section = MAPPING;
            } else if (strcmp(name, "gamepads") == 0) {
                section = GAMEPADS;
            } else if (strncmp(name, "mapping.", 8) == 0 && name[8]) {
                section = DEVICE;
                copy_text(device_guid, sizeof device_guid, name + 8);
                // Creates the entry at the header, so a device section without keys still yields a
                // device.
                pad_binds_device_entry(s, device_guid);
            }
            continue;
        }
        // Splits at the first equals sign only, so a device name may contain further ones.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == MAPPING) {
            parse_source(layout, s->mapping, key, value);
        } else if (section == DEVICE) {
            // Null when the device slots were full at the header; the section's keys are then
            // ignored.
            ZelPadDevice *d = find_device(s, device_guid);
            if (!d)
                continue;
            char k[32];
            copy_text(k, sizeof k, key.c_str());
            lower(k);
            if (strcmp(k, "deadzone") == 0) {
                // atoi gives 0 for text that is not a number, so such a deadzone becomes 0 rather
                // than the layout's default.
                d->deadzone = clamp100(atoi(value.c_str()));
            } else if (strcmp(k, "name_custom") == 0) {
                d->name_custom = atoi(value.c_str()) != 0;
            } else if (strcmp(k, "name") == 0) {
                // A name in the device section only fills a gap. The [gamepads] branch below
                // overwrites without asking, so its name wins whichever section comes first.
                if (!d->name[0]) {
                    copy_text(d->name, sizeof d->name, value.c_str());
                    binds_clean_name(d->name);
                }
            } else {
                parse_source(layout, d->sources, key, value);
            }
        } else if (section == GAMEPADS) {
            char guid[40];
            copy_text(guid, sizeof guid, key.c_str());
            lower(guid);
            if (!guid[0])
                continue;
            // Usually creates the entry, as the writer puts [gamepads] ahead of the mapping
            // sections. The sources it starts with are then replaced by the lines in the device's
            // own section.
            if (ZelPadDevice *d = pad_binds_device_entry(s, guid)) {
                copy_text(d->name, sizeof d->name, value.c_str());
                binds_clean_name(d->name);
            }
        }
    }
}

// Merges memory into the file: foreign lines are taken from disk at this moment, so outside edits
// to them survive, while edits to the generated sections are overwritten. Returns 0 when the store
// is unusable or the file is unreadable, otherwise the result of binds_write_file.
int pad_binds_write(ZelPadBindsStore *s, const char *path)
{
    if (!s || !s->layout)
        return 0;
    const ZelPadBindsLayout *layout = s->layout;
    path = path_or_default(path);
    const int width = name_width(layout);

    char *text = nullptr;
    size_t length = 0;
    // A file that exists but cannot be read keeps its lines: no write.
    if (binds_read_file(path, &text, &length) == BINDS_FILE_UNREADABLE)
        return 0;
    std::string out;
    if (text && length) {
        bool dropping = false;
        size_t start = 0;
        // Runs one step past the end so that a last line without a line break is still handled.
        for (size_t i = 0; i <= length; i++) {
            if (i < length && text[i] != '\n')
                continue;
            const std::string line(text + start, i - start);
            start = i + 1;
            // Blank lines are dropped, since the generated part adds its own and they would
            // otherwise pile up with each save.
            if (line.empty())
                continue;
            const size_t at = line.find_first_not_of(" \t");
            if (at != std::string::npos && line[at] == '[') {
                const size_t end = line.find(']', at);
                char name[96];
                copy_text(name, sizeof name,
                          line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1).c_str());
                lower(name);
                // Stays set until the next section header, so keys and comments inside a generated
                // section are discarded with it. Lines before the first header are kept.
                dropping = strcmp(name, "mapping") == 0 || strncmp(name, "mapping.", 8) == 0 ||
                           strcmp(name, "gamepads") == 0;
            }
            if (!dropping) {
                out += line;
                out += '\n';
            }
        }
    }
    free(text);
    // Applies to a new file and to one that held nothing but generated sections.
    if (out.empty() && layout->header)
        out = layout->header;

    bool any_named = false;
    for (const ZelPadDevice &d : s->devices)
        any_named = any_named || (d.in_use && d.name[0]);
    // The section is left out when no device has a name; unnamed devices still get their own
    // mapping section below.
    if (any_named) {
        out += "[gamepads]\n";
        for (const ZelPadDevice &d : s->devices) {
            if (d.in_use && d.name[0]) {
                out += d.guid;
                out += " = ";
                out += d.name;
                out += '\n';
            }
        }
        out += '\n';
    }
    out += "[mapping]\n";
    // "none" has to be written out: without the line, the next read would give the input its
    // default back.
    for (int i = 0; i < count_of(layout); i++)
        put_line(&out, width, layout->input_names[i], s->mapping[i][0] ? s->mapping[i] : "none");
    out += '\n';
    // Slot order decides the order in the file, and reading claims slots in file order. Named
    // devices therefore move ahead of unnamed ones after a reload, because [gamepads] comes first.
    for (const ZelPadDevice &d : s->devices) {
        if (!d.in_use)
            continue;
        out += "[mapping.";
        out += d.guid;
        out += "]\n";
        char num[16];
        snprintf(num, sizeof num, "%d", clamp100(d.deadzone));
        put_line(&out, width, "deadzone", num);
        put_line(&out, width, "name_custom", d.name_custom ? "1" : "0");
        for (int i = 0; i < count_of(layout); i++)
            put_line(&out, width, layout->input_names[i], d.sources[i][0] ? d.sources[i] : "none");
        out += '\n';
    }
    return binds_write_file(path, out);
}

// Records a device without overriding the user's choices: creates the entry if needed, refreshes
// the name and saves. A negative deadzone means leave the stored one alone.
void pad_binds_touch_device(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name,
                            int deadzone)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    if (!s || !guid || !guid[0])
        return;
    ZelPadDevice *d = pad_binds_device_entry(s, guid);
    if (!d)
        return;
    // A custom name is kept unless it is empty, and placeholder names are not stored.
    if (named(name) && (!d->name_custom || !d->name[0])) {
        copy_text(d->name, sizeof d->name, name);
        binds_clean_name(d->name);
    }
    if (deadzone >= 0)
        d->deadzone = deadzone > 100 ? 100 : deadzone;
    save(s);
}

// Unlike pad_binds_touch_device, this overwrites a custom name and sets the flag as given. An
// empty or null name keeps the old one, and a negative deadzone selects the layout's default.
void pad_binds_set_device(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name,
                          int custom, int deadzone)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    if (!s || !guid || !guid[0])
        return;
    ZelPadDevice *d = pad_binds_device_entry(s, guid);
    if (!d)
        return;
    if (name && name[0]) {
        copy_text(d->name, sizeof d->name, name);
        binds_clean_name(d->name);
    }
    d->name_custom = custom != 0;
    d->deadzone = clamp100(deadzone < 0 ? layout->default_deadzone : deadzone);
    save(s);
}

// Marks the name as custom, which protects it from later calls to pad_binds_touch_device. An empty
// name is refused, so this cannot clear one.
void pad_binds_set_device_name(const ZelPadBindsLayout *layout, const char *path, const char *guid, const char *name)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    if (!s || !guid || !guid[0] || !name || !name[0])
        return;
    ZelPadDevice *d = pad_binds_device_entry(s, guid);
    if (!d)
        return;
    copy_text(d->name, sizeof d->name, name);
    binds_clean_name(d->name);
    d->name_custom = 1;
    save(s);
}

// An unknown GUID changes nothing and writes nothing. No explicit removal from the file is needed,
// because the writer drops the old device sections and regenerates only those in use.
void pad_binds_forget_device(const ZelPadBindsLayout *layout, const char *path, const char *guid)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    ZelPadDevice *d = find_device(s, guid);
    if (!d)
        return;
    // Zeroing clears in_use and frees the slot. The next new device takes the first free slot, so
    // list indexes are not stable across a forget.
    memset(d, 0, sizeof *d);
    save(s);
}

// Tries the device's source, then the shared mapping, then the layout's default, moving on
// whenever one is empty. "(unbound)" is left for an unusable store, an input out of range or three
// empty results.
void pad_binds_label(const ZelPadBindsLayout *layout, const char *path, const char *guid, int input, char *out,
                     int size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    const char *label = "(unbound)";
    if (s && input >= 0 && input < count_of(layout)) {
        const ZelPadDevice *d = guid && guid[0] ? find_device(s, guid) : nullptr;
        if (d && d->sources[input][0])
            label = d->sources[input];
        else if (s->mapping[input][0])
            label = s->mapping[input];
        else if (default_of(layout, input)[0])
            label = default_of(layout, input);
    }
    copy_text(out, (size_t)size, label);
}

// Type 1 binds a button and type 2 an axis direction; other types leave the source empty, which
// unbinds the input.
void pad_binds_set_source(const ZelPadBindsLayout *layout, const char *path, const char *guid, int input, int type,
                          int code, int direction)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    // The store test must come first: a null layout yields a null store, so count_of is not
    // reached with a null pointer.
    if (!s || !guid || !guid[0] || input < 0 || input >= count_of(layout))
        return;
    ZelPadDevice *d = pad_binds_device_entry(s, guid);
    if (!d)
        return;
    char source[ZEL_PAD_SOURCE_MAX] = "";
    if (type == 1) {
        const char *n = code >= 0 && code < SDL_CONTROLLER_BUTTON_MAX
                            ? SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code)
                            : nullptr;
        copy_text(source, sizeof source, n);
    } else if (type == 2) {
        const char *n = code >= 0 && code < SDL_CONTROLLER_AXIS_MAX
                            ? SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)code)
                            : nullptr;
        // The left stick's horizontal axis with direction -1 gives "leftx-"; zero counts as
        // positive. The sign is added for triggers too, giving "lefttrigger+".
        snprintf(source, sizeof source, "%s%s", n && n[0] ? n : "axis", direction < 0 ? "-" : "+");
    }
    copy_text(d->sources[input], ZEL_PAD_SOURCE_MAX, source);
    save(s);
}

// Goes back to the layout's defaults, not to the shared mapping. Name, custom flag and deadzone
// stay as they are, and an unknown device is created.
void pad_binds_reset_device(const ZelPadBindsLayout *layout, const char *path, const char *guid)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    if (!s || !guid || !guid[0])
        return;
    ZelPadDevice *d = pad_binds_device_entry(s, guid);
    if (!d)
        return;
    for (int i = 0; i < count_of(layout); i++)
        copy_text(d->sources[i], ZEL_PAD_SOURCE_MAX, default_of(layout, i));
    save(s);
}

// Upper bound for the index of pad_binds_device_at; 0 when the store cannot be had.
int pad_binds_device_count(const ZelPadBindsLayout *layout, const char *path)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    int n = 0;
    if (s)
        for (const ZelPadDevice &d : s->devices)
            n += d.in_use != 0;
    return n;
}

// Returns 1 and fills the buffers for the device at that position, or 0 with the buffers
// untouched. Either buffer may be null or of size zero to skip it.
int pad_binds_device_at(const ZelPadBindsLayout *layout, const char *path, int index, char *guid, int guid_size,
                        char *name, int name_size)
{
    ZelPadBindsStore *s = pad_binds_store(layout, path);
    if (!s || index < 0)
        return 0;
    for (const ZelPadDevice &d : s->devices) {
        // The index is only counted down on slots in use. With slots used, free, used and index 1,
        // the first lowers it to 0, the free one is skipped and the third is returned.
        if (!d.in_use || index-- > 0)
            continue;
        if (guid && guid_size > 0)
            copy_text(guid, (size_t)guid_size, d.guid);
        if (name && name_size > 0) {
            if (named(d.name)) {
                copy_text(name, (size_t)name_size, d.name);
            } else {
                // Without a proper name, the last eight characters of the GUID tell similar pads
                // apart in a list; a shorter GUID gives plain "Controller".
                const size_t n = strlen(d.guid);
                if (n >= 8)
                    snprintf(name, (size_t)name_size, "Controller \xE2\x80\xA6%s", d.guid + n - 8);
                else
                    copy_text(name, (size_t)name_size, "Controller");
            }
        }
        return 1;
    }
    return 0;
}

// Gives the stored name as it is, with no made-up substitute as in pad_binds_device_at; an unknown
// or unnamed device gives an empty string.
void pad_binds_device_name(const ZelPadBindsLayout *layout, const char *path, const char *guid, char *out, int size)
{
    if (!out || size <= 0)
        return;
    const ZelPadDevice *d = find_device(pad_binds_store(layout, path), guid);
    copy_text(out, (size_t)size, d ? d->name : "");
}

int pad_binds_has_custom_name(const ZelPadBindsLayout *layout, const char *path, const char *guid)
{
    const ZelPadDevice *d = find_device(pad_binds_store(layout, path), guid);
    return d && d->name_custom ? 1 : 0;
}

// An unknown device reports the layout's default, and a null layout reports 0. No entry is created
// by asking.
int pad_binds_device_deadzone(const ZelPadBindsLayout *layout, const char *path, const char *guid)
{
    const ZelPadDevice *d = find_device(pad_binds_store(layout, path), guid);
    return d ? clamp100(d->deadzone) : layout ? layout->default_deadzone : 0;
}

// Generates one set of plain functions per console that pass on to the generic ones with a fixed
// layout. With c as psx, the first becomes pad_binds_psx_load. A change to a generic signature has
// to be repeated here.
#define ZEL_PAD_FACADE_BODIES(c, LAYOUT)                                                                              \
    void pad_binds_##c##_load(const char *path)                                                                     \
    {                                                                                                               \
        pad_binds_load(&LAYOUT, path);                                                                                \
    }                                                                                                               \
    void pad_binds_##c##_label(const char *path, const char *guid, int input, char *out, int size)                  \
    {                                                                                                               \
        pad_binds_label(&LAYOUT, path, guid, input, out, size);                                                       \
    }                                                                                                               \
    void pad_binds_##c##_set_source(const char *path, const char *guid, int input, int type, int code,              \
                                    int direction)                                                                  \
    {                                                                                                               \
        pad_binds_set_source(&LAYOUT, path, guid, input, type, code, direction);                                      \
    }                                                                                                               \
    void pad_binds_##c##_reset_device(const char *path, const char *guid)                                           \
    {                                                                                                               \
        pad_binds_reset_device(&LAYOUT, path, guid);                                                                  \
    }                                                                                                               \
    void pad_binds_##c##_touch_device(const char *path, const char *guid, const char *name, int deadzone)           \
    {                                                                                                               \
        pad_binds_touch_device(&LAYOUT, path, guid, name, deadzone);                                                  \
    }                                                                                                               \
    void pad_binds_##c##_set_device(const char *path, const char *guid, const char *name, int custom, int deadzone) \
    {                                                                                                               \
        pad_binds_set_device(&LAYOUT, path, guid, name, custom, deadzone);                                            \
    }                                                                                                               \
    void pad_binds_##c##_set_device_name(const char *path, const char *guid, const char *name)                      \
    {                                                                                                               \
        pad_binds_set_device_name(&LAYOUT, path, guid, name);                                                         \
    }                                                                                                               \
    void pad_binds_##c##_forget_device(const char *path, const char *guid)                                          \
    {                                                                                                               \
        pad_binds_forget_device(&LAYOUT, path, guid);                                                                 \
    }                                                                                                               \
    int pad_binds_##c##_device_count(const char *path)                                                              \
    {                                                                                                               \
        return pad_binds_device_count(&LAYOUT, path);                                                                 \
    }                                                                                                               \
    int pad_binds_##c##_device_at(const char *path, int index, char *guid, int guid_size, char *name,               \
                                  int name_size)                                                                    \
    {                                                                                                               \
        return pad_binds_device_at(&LAYOUT, path, index, guid, guid_size, name, name_size);                           \
    }                                                                                                               \
    void pad_binds_##c##_device_name(const char *path, const char *guid, char *out, int size)                       \
    {                                                                                                               \
        pad_binds_device_name(&LAYOUT, path, guid, out, size);                                                        \
    }                                                                                                               \
    int pad_binds_##c##_has_custom_name(const char *path, const char *guid)                                         \
    {                                                                                                               \
        return pad_binds_has_custom_name(&LAYOUT, path, guid);                                                        \
    }                                                                                                               \
    int pad_binds_##c##_device_deadzone(const char *path, const char *guid)                                         \
    {                                                                                                               \
        return pad_binds_device_deadzone(&LAYOUT, path, guid);                                                        \
    }

// Each expansion is a run of complete function definitions, so no semicolon follows. The GBA
// layout is not expanded here; the generic functions take it as an argument.
ZEL_PAD_FACADE_BODIES(psx, zel_pad_layout_psx)
ZEL_PAD_FACADE_BODIES(snes, zel_pad_layout_snes)
ZEL_PAD_FACADE_BODIES(n64, zel_pad_layout_n64)

const char *pad_source_alias(const char *text)
{
    // Maps common short names to the names SDL uses, so "LB" and "l1" both give "leftshoulder".
    // Names already in SDL form are found only where both columns agree, such as "a" or "start";
    // "dpup" gives null.
    static const char *const table[][2] = {
        {"dpadup", "dpup"},   {"dpaddown", "dpdown"},  {"dpadleft", "dpleft"},     {"dpadright", "dpright"},
        {"a", "a"},           {"b", "b"},              {"x", "x"},                 {"y", "y"},
        {"back", "back"},     {"start", "start"},      {"guide", "guide"},         {"l1", "leftshoulder"},
        {"lb", "leftshoulder"}, {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
        {"r2", "righttrigger"}, {"l3", "leftstick"},   {"r3", "rightstick"},
    };
    // The limit matches the 24-byte buffer, so a long text is rejected rather than cut down to
    // something that might match.
    if (!text || !text[0] || strlen(text) > 23)
        return nullptr;
    char t[24];
    copy_text(t, sizeof t, text);
    lower(t);
    for (const auto &row : table)
        if (strcmp(t, row[0]) == 0)
            return row[1];
    return nullptr;
}

int snes_pad_input_index(int button)
{
    // Translates a button order of directions, a, b, x, y, l, r, start, select into snes_names
    // indexes. Button 4 gives 6, which is "a", and button 10 gives 5, which is "start". Reordering
    // snes_names requires updating this table.
    static const int map[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return button >= 0 && button < 12 ? map[button] : -1;
}

// Uses the same file name that path_or_default falls back to, so the two must be changed together.
void pad_binds_store_path(const char *binding_path, char *out, int out_size)
{
    config_path_join(binding_path, "input.ini", out, out_size);
}
