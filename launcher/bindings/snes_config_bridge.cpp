// The SNES host's config.ini bridge: 26 rows bind INI keys to fields of the
// settings block. The load converts what it can and leaves the rest; the
// save writes only values that changed, each through ini_set_value so the
// host's other lines stay.
#include "bindings_internal.h"
#include "launcher_bindings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The kind picks the conversion between file text and field. KIND_TEXT fields are character
// buffers; the other kinds are stored as 32-bit integers.
enum Kind { KIND_INT, KIND_SWITCH, KIND_TEXT, KIND_OUTPUT, KIND_VSYNC, KIND_ASPECT };
// A gate ties a row to a feature the host reports. A row whose gate fails is neither loaded nor
// saved, so its line in the file is left as it is.
enum Gate {
    GATE_NONE,
    GATE_SHADER,
    GATE_ASPECT,
    GATE_FRAME_BLEND,
    GATE_VSYNC,
    GATE_RENDERER,
    GATE_MSU1,
    GATE_RUN_AHEAD,
    GATE_REWIND
};

// min and max are inclusive and apply to the stored number, not to the text in the file: VSync is
// stored as 1 to 3 although the file says 0, 1 or adaptive. Text rows leave both at 0 and do not
// use them.
struct BridgeRow {
    const char *section;
    const char *key;
    size_t offset;
    int size; // text: the buffer size
    Gate gate;
    Kind kind;
    int min, max;
};

// Each macro fills two members of a row, offset and size. A field named in INT_FIELD must be a
// 32-bit integer, because int_at reads and writes it through its raw offset as int32_t.
#define INT_FIELD(f) offsetof(LauncherSettings, f), 4
#define TEXT_FIELD(f) offsetof(LauncherSettings, f), (int)sizeof(LauncherSettings::f)

const BridgeRow rows[] = {
    {"Graphics", "WindowScale", INT_FIELD(window_scale), GATE_NONE, KIND_INT, 1, 8},
    {"Graphics", "Fullscreen", INT_FIELD(fullscreen), GATE_NONE, KIND_INT, 0, 2},
    {"Graphics", "IgnoreAspectRatio", INT_FIELD(ignore_aspect_ratio), GATE_NONE, KIND_SWITCH, 0, 1},
    {"Graphics", "LinearFiltering", INT_FIELD(linear_filter), GATE_NONE, KIND_SWITCH, 0, 1},
    {"Graphics", "OutputMethod", INT_FIELD(render_mode), GATE_NONE, KIND_OUTPUT, 0, 2},
    {"Graphics", "Shader", TEXT_FIELD(shader_path), GATE_SHADER, KIND_TEXT, 0, 0},
    {"Graphics", "DisplayAspect", INT_FIELD(view_mode), GATE_ASPECT, KIND_ASPECT, 0, 2},
    {"Graphics", "FrameBlend", INT_FIELD(frame_blend), GATE_FRAME_BLEND, KIND_SWITCH, 0, 1},
    {"Graphics", "VSync", INT_FIELD(vsync_mode), GATE_VSYNC, KIND_VSYNC, 1, 3},
    {"Graphics", "Renderer", TEXT_FIELD(renderer_id), GATE_RENDERER, KIND_TEXT, 0, 0},
    {"Sound", "EnableAudio", INT_FIELD(audio_enabled), GATE_NONE, KIND_SWITCH, 0, 1},
    {"Sound", "AudioFreq", INT_FIELD(sample_rate), GATE_NONE, KIND_INT, 8000, 96000},
    {"Sound", "Volume", INT_FIELD(volume), GATE_NONE, KIND_INT, 0, 100},
    {"Sound", "Msu1Enabled", INT_FIELD(msu1_enabled), GATE_MSU1, KIND_SWITCH, 0, 1},
    {"Sound", "Msu1Dir", TEXT_FIELD(msu1_folder), GATE_MSU1, KIND_TEXT, 0, 0},
    {"General", "SkipLauncher", INT_FIELD(skip_launcher), GATE_NONE, KIND_SWITCH, 0, 1},
    {"General", "RunAhead", INT_FIELD(run_ahead), GATE_RUN_AHEAD, KIND_INT, 0, 4},
    {"Rewind", "Enabled", INT_FIELD(rewind_enabled), GATE_REWIND, KIND_SWITCH, 0, 1},
    {"Rewind", "Depth", INT_FIELD(rewind_depth), GATE_REWIND, KIND_INT, 1, 600},
    {"Rewind", "Interval", INT_FIELD(rewind_interval), GATE_REWIND, KIND_INT, 1, 60},
    {"Controller", "SourceP1", INT_FIELD(input_source[0]), GATE_NONE, KIND_INT, 0, 2},
    {"Controller", "SourceP2", INT_FIELD(input_source[1]), GATE_NONE, KIND_INT, 0, 2},
    {"GamepadMap", "Deadzone", INT_FIELD(deadzone[0]), GATE_NONE, KIND_INT, 0, 100},
    {"GamepadMap", "DeadzoneP2", INT_FIELD(deadzone[1]), GATE_NONE, KIND_INT, 0, 100},
    {"Controller", "GuidP1", TEXT_FIELD(pad_device[0]), GATE_NONE, KIND_TEXT, 0, 0},
    {"Controller", "GuidP2", TEXT_FIELD(pad_device[1]), GATE_NONE, KIND_TEXT, 0, 0},
};
static_assert(sizeof rows / sizeof rows[0] == 26, "the bridge has 26 rows");

// The host pointer is not checked here. Both the load and the save reach this only after
// launcher_host_is_snes has refused a null host.
bool gate_passes(Gate g, const LauncherHostConfig *h)
{
    switch (g) {
    case GATE_NONE: return true;
    case GATE_SHADER: return h->shader_row != 0;
    case GATE_ASPECT: return h->aspect_count > 0;
    case GATE_FRAME_BLEND: return h->frame_blend_row != 0;
    case GATE_VSYNC: return h->vsync_row != 0;
    case GATE_RENDERER: return h->renderer_row != 0;
    case GATE_MSU1: return h->msu1 != 0;
    case GATE_RUN_AHEAD: return h->run_ahead_row != 0;
    case GATE_REWIND: return h->rewind_rows != 0;
    }
    return false;
}

// The fallback name is relative, so it resolves against the process's working directory.
const char *file_of(const LauncherHostConfig *h)
{
    return h->settings_path && h->settings_path[0] ? h->settings_path : "config.ini";
}

int32_t *int_at(LauncherSettings *s, const BridgeRow &r)
{
    return (int32_t *)((char *)s + r.offset);
}

const int32_t *int_at(const LauncherSettings *s, const BridgeRow &r)
{
    return (const int32_t *)((const char *)s + r.offset);
}

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (a < b && isspace((unsigned char)s[a]))
        a++;
    while (b > a && isspace((unsigned char)s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

// The whole text must be a decimal number, so "12" converts and "12x" does not. On failure the
// output is left untouched.
bool parse_int(const std::string &text, int *out)
{
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for a failure of this call.
    errno = 0;
    char *end = nullptr;
    const long v = strtol(text.c_str(), &end, 10);
    // long can be wider than int, so the int range is checked separately from strtol's own
    // overflow.
    if (errno || *end || end == text.c_str() || v < INT_MIN || v > INT_MAX)
        return false;
    *out = (int)v;
    return true;
}

bool eq(const std::string &a, const char *b)
{
    return launcher_text_equal_nocase(a.c_str(), b);
}

// The stored value of a numeric kind, or false when it does not convert.
bool convert(const BridgeRow &r, const std::string &v, int *out)
{
    int n = 0;
    switch (r.kind) {
    case KIND_INT:
        if (!parse_int(v, &n))
            return false;
        break;
    // A number is accepted as well as the words; the range check at the end then refuses anything
    // but 0 and 1.
    case KIND_SWITCH:
        if (eq(v, "true"))
            n = 1;
        else if (eq(v, "false"))
            n = 0;
        else if (!parse_int(v, &n))
            return false;
        break;
    case KIND_OUTPUT:
        if (eq(v, "SDL"))
            n = 0;
        else if (eq(v, "SDL-Software"))
            n = 1;
        else if (eq(v, "OpenGL"))
            n = 2;
        else
            return false;
        break;
    // The stored numbers differ from the file's: 1 is on, 2 is off and 3 is adaptive. A "0" in the
    // file is therefore stored as 2, and a "2" in the file is refused. value_text makes the same
    // mapping backwards.
    case KIND_VSYNC:
        if (eq(v, "adaptive"))
            n = 3;
        else if (v == "0" || eq(v, "false"))
            n = 2;
        else if (v == "1" || eq(v, "true"))
            n = 1;
        else
            return false;
        break;
    case KIND_ASPECT:
        if (v == "4:3" || eq(v, "CRT") || v == "0")
            n = 0;
        else if (v == "8:7" || eq(v, "SquarePixels") || v == "1")
            n = 1;
        else if (v == "1:1" || eq(v, "SquareFrame") || v == "2")
            n = 2;
        else
            return false;
        break;
    case KIND_TEXT: return false;
    }
    // A value out of range is refused, not clamped: "Volume = 150" leaves the field as it was.
    if (n < r.min || n > r.max)
        return false;
    *out = n;
    return true;
}

// The value must already lie within the row's min and max, because it indexes the name arrays
// directly. The save checks this before calling. Switches are written as 0 or 1, even where the
// file had true or false.
std::string value_text(const BridgeRow &r, int v)
{
    static const char *const outputs[3] = {"SDL", "SDL-Software", "OpenGL"};
    static const char *const aspects[3] = {"4:3", "8:7", "1:1"};
    switch (r.kind) {
    case KIND_OUTPUT: return outputs[v];
    case KIND_VSYNC: return v == 2 ? "0" : v == 3 ? "adaptive" : "1";
    case KIND_ASPECT: return aspects[v];
    default: return std::to_string(v);
    }
}

// Keys without a row are ignored. Lines are applied as they are read, so when a key is repeated
// the last one that converts wins.
void apply_line(LauncherSettings *s, const LauncherHostConfig *h, const std::string &section, const std::string &key,
                const std::string &value)
{
    for (const BridgeRow &r : rows) {
        if (!eq(section, r.section) || !eq(key, r.key) || !gate_passes(r.gate, h))
            continue;
        if (r.kind == KIND_TEXT) {
            // Text that does not fit with its terminator is dropped whole, since a shortened path
            // or GUID would name something else. The extra byte copied is the terminator.
            if (value.size() < (size_t)r.size)
                memcpy((char *)s + r.offset, value.c_str(), value.size() + 1);
            return;
        }
        // Only numeric kinds lose a trailing comment, so "80 ; loud" gives 80. Text rows have
        // returned above, which lets a path keep its '#' or ';'.
        std::string v = value;
        const size_t cut = v.find_first_of("#;");
        if (cut != std::string::npos)
            v = trim(v.substr(0, cut));
        int n = 0;
        if (convert(r, v, &n))
            *int_at(s, r) = n;
        return;
    }
}

} // namespace

int launcher_host_is_snes(const LauncherHostConfig *host)
{
    return host && host->platform_name && launcher_text_equal_nocase(host->platform_name, "SUPER NINTENDO");
}

// Fields are changed only by lines that convert, so the block must hold its defaults before the
// call. A file that cannot be read changes nothing.
void snes_config_load(LauncherSettings *s, const LauncherHostConfig *h)
{
    if (!s || !launcher_host_is_snes(h))
        return;
    char *text = nullptr;
    size_t length = 0;
    if (binds_read_file(file_of(h), &text, &length) != BINDS_FILE_OK)
        return;
    std::string section;
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '\n')
            end++;
        const size_t n = end - i;
        std::string line(text + i, n);
        // The position moves on before any of the skips below, or a skipped line would be read
        // again without end.
        i = end + 1;
        if (n > 2046 && end < length) // no line end within a 2,047-character read: skipped
            continue;
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without ']' clears the section. No row has an empty section name, so the
            // keys after it are ignored until the next proper header.
            section = close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, 63);
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them.
        const size_t eqpos = line.find('=');
        if (eqpos == std::string::npos)
            continue;
        apply_line(s, h, section, trim(line.substr(0, eqpos)), trim(line.substr(eqpos + 1)));
    }
    free(text);
}

// The second block is the state to compare with, normally as it was before editing. A field equal
// in both is not written, so text in the file that the load could not convert survives until the
// user changes that setting.
void snes_config_save(const LauncherSettings *cur, const LauncherSettings *before, const LauncherHostConfig *h)
{
    if (!cur || !before || !launcher_host_is_snes(h))
        return;
    const char *path = file_of(h);
    for (const BridgeRow &r : rows) {
        if (!gate_passes(r.gate, h))
            continue;
        if (r.kind == KIND_TEXT) {
            const char *a = (const char *)cur + r.offset;
            const char *b = (const char *)before + r.offset;
            // strcmp needs a terminator inside each buffer, so both are searched for one first. A
            // line break in the value would split the INI line in two, so such a value is not
            // written.
            if (!memchr(a, 0, (size_t)r.size) || !memchr(b, 0, (size_t)r.size) || strcmp(a, b) == 0 ||
                strpbrk(a, "\r\n"))
                continue;
            ini_set_value(path, r.section, r.key, a);
            continue;
        }
        const int v = *int_at(cur, r);
        // The range test also keeps value_text within its arrays.
        if (v == *int_at(before, r) || v < r.min || v > r.max)
            continue;
        ini_set_value(path, r.section, r.key, value_text(r, v).c_str());
    }
    // The two enable keys are derived from the source and have no row, so the load does not read
    // them back. A change from 2 to 0 writes SourceP1 as 0 above and EnableGamepad1 as false here.
    for (int p = 0; p < 2; p++) {
        if (cur->input_source[p] == before->input_source[p])
            continue;
        ini_set_value(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                      cur->input_source[p] == 2 ? "true" : "false");
    }
}
