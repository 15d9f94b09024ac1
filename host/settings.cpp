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

const CycFdsSettingRow cyc_fds_setting_rows[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for."},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed."},
};

// A line longer than this is skipped whole.
enum { LINE_MAX_CHARS = 1023 };

// The file that the last load found unreadable; never written this run.
static char blocked_path[1024];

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
    s->fds_auto_swap = -1;
    s->fds_fast_load = -1;
    cyc_bindings_defaults(&s->bindings);
}

const char *cyc_settings_default_path(void)
{
    static char path[1024];
    char folder[1024];
    const char *appimage = getenv("APPIMAGE");
    if (appimage && appimage[0] == '/' && strlen(appimage) < 900) {
        snprintf(folder, sizeof folder, "%s", appimage);
    } else {
        ssize_t n = readlink("/proc/self/exe", folder, 899);
        if (n > 0)
            folder[n] = 0;
        else
            strcpy(folder, ".");
    }
    char *cut = strrchr(folder, '/');
    char *back = strrchr(folder, '\\');
    if (back > cut)
        cut = back;
    if (cut)
        *cut = 0;
    snprintf(path, sizeof path, "%s/config.ini", folder);
    return path;
}

int cyc_settings_sibling_path(char buffer[1100], const char *name)
{
    const char *path = cyc_settings_default_path();
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    int n = snprintf(buffer, 1100, "%.*s%s", (int)(base - path), path, name);
    return n >= 0 && n < 1100;
}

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
        if (!x)
            return 1;
    }
}

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int cyc_parse_int(const char *text, int32_t *out)
{
    const char *p = text;
    while (is_space(*p))
        p++;
    const char *sign = p;
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    char *end;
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

struct Reader {
    CycSettings *s;
    const char *path;
    FILE *warnings;
    const CycGameConfigHooks *hooks;
    int line;
    Section section;
    int player; // binding sections: 0, 1, or -1 for the shortcuts
};

void warn_bad(const Reader &r, const char *key, const char *value)
{
    if (r.warnings)
        fprintf(r.warnings, "%s:%d: cannot read %s = %s (kept the default)\n", r.path, r.line, key, value);
}

void copy_text(char *dst, size_t size, const char *value)
{
    snprintf(dst, size, "%s", value);
}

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

void set_bool(const Reader &r, const char *key, const char *value, int32_t *field)
{
    int32_t v;
    if (!cyc_parse_int(value, &v)) {
        warn_bad(r, key, value);
        return;
    }
    *field = v != 0;
}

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
            v = v != 0;
        } else {
            warn_bad(r, key, value);
            return;
        }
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
        if (cyc_str_ieq(key, "ViewMode"))
            set_int(r, key, value, &s->view_mode, 0, 2);
        else if (r.hooks && r.hooks->read)
            r.hooks->read(r.hooks->user, key, value);
        return;
    case SEC_KEYBOARD:
    case SEC_GAMEPAD: {
        CycBinding *slot = nullptr;
        if (r.player < 0) {
            for (int a = 0; a < CYC_BINDING_ACTIONS && !slot; a++)
                if (cyc_str_ieq(key, cyc_binding_action_key(a)))
                    slot = &s->bindings.shortcuts[a];
        } else {
            for (int i = 0; i < CYC_BINDING_BUTTONS && !slot; i++)
                if (cyc_str_ieq(key, cyc_binding_button_key(i)))
                    slot = &s->bindings.buttons[r.player][i];
            for (int e = 0; e < CYC_BINDING_EXTRA && !slot; e++)
                if (cyc_str_ieq(key, cyc_binding_game_button_key(e)))
                    slot = &s->bindings.extra[r.player][e];
        }
        if (!slot)
            return;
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
    char *p = line;
    while (is_space(*p))
        p++;
    size_t n = strlen(p);
    while (n && is_space(p[n - 1]))
        p[--n] = 0;
    if (!n || *p == '#' || *p == ';')
        return;
    if (*p == '[') {
        if (char *close = strchr(p, ']'))
            *close = 0;
        r.section = section_of(p + 1, &r.player);
        return;
    }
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
    read_key(r, key, value);
}

void set_reason(char *reason, size_t size, const char *text)
{
    if (reason && size)
        snprintf(reason, size, "%s", text);
}

// The whole file in a new buffer, or null with the status and reason.
char *slurp(const char *path, size_t *size, int *status, char *reason, size_t reason_size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *status = errno == ENOENT ? CYC_SETTINGS_MISSING : CYC_SETTINGS_UNREADABLE;
        set_reason(reason, reason_size, strerror(errno));
        return nullptr;
    }
    size_t cap = 4096, used = 0;
    char *buf = (char *)malloc(cap);
    for (;;) {
        if (!buf) {
            set_reason(reason, reason_size, "out of memory");
            break;
        }
        if (used == cap) {
            char *grown = (char *)realloc(buf, cap * 2);
            if (!grown) {
                free(buf);
                buf = nullptr;
                continue;
            }
            buf = grown;
            cap *= 2;
        }
        ssize_t n = read(fd, buf + used, cap - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            set_reason(reason, reason_size, strerror(errno));
            free(buf);
            buf = nullptr;
            break;
        }
        if (n == 0) {
            close(fd);
            *size = used;
            return buf;
        }
        used += (size_t)n;
    }
    close(fd);
    *status = CYC_SETTINGS_UNREADABLE;
    return nullptr;
}

} // namespace

int cyc_settings_read_file(CycSettings *s, const char *path, FILE *warnings, const CycGameConfigHooks *hooks,
                           char *reason, size_t reason_size)
{
    set_reason(reason, reason_size, "");
    int status = CYC_SETTINGS_UNREADABLE;
    size_t size = 0;
    char *text = slurp(path, &size, &status, reason, reason_size);
    if (!text)
        return status;
    if (memchr(text, 0, size)) {
        free(text);
        set_reason(reason, reason_size, "not a text file: it holds a NUL byte");
        return CYC_SETTINGS_UNREADABLE;
    }
    // The seen bits tell what this read found.
    s->zapper_seen = 0;
    Reader r = {s, path, warnings, hooks, 0, SEC_NONE, 0};
    char line[LINE_MAX_CHARS + 1];
    size_t at = 0;
    while (at < size) {
        const char *end = (const char *)memchr(text + at, '\n', size - at);
        size_t len = (end ? (size_t)(end - text) : size) - at;
        r.line++;
        // The line end's carriage return is not part of the line.
        size_t chars = len && text[at + len - 1] == '\r' ? len - 1 : len;
        if (chars > LINE_MAX_CHARS) {
            if (warnings)
                fprintf(warnings, "%s:%d: skipped a line of %zu characters (at most %d)\n", path, r.line, chars,
                        LINE_MAX_CHARS);
        } else {
            memcpy(line, text + at, chars);
            line[chars] = 0;
            read_line(r, line);
        }
        at += len + (end ? 1 : 0);
    }
    free(text);
    return CYC_SETTINGS_READ;
}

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
    fputs("[FDS]\n# on, off, or default (the game's own setting)\n", f);
    fprintf(f, "%s = %s\n", cyc_fds_setting_rows[0].key, tristate_text(s->fds_auto_swap));
    fprintf(f, "%s = %s\n", cyc_fds_setting_rows[1].key, tristate_text(s->fds_fast_load));
    fputs("# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n", f);
    fprintf(f, "Bios = %s\n", s->fds_bios);
    char text[96];
    for (int p = 0; p < 2; p++) {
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
    fprintf(f, "[Game]\nViewMode = %d\n", s->view_mode);
    if (hooks && hooks->write)
        hooks->write(hooks->user, f);
}

int cyc_settings_write(const CycSettings *s, const char *path, const CycGameConfigHooks *hooks)
{
    if (!path || !*path || (blocked_path[0] && !strcmp(path, blocked_path)))
        return 0;
    // The text is made in memory so the game hook can write to a stream, then
    // replaces the file in one atomic step.
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f)
        return 0;
    write_text(f, s, hooks);
    const bool formed = !ferror(f);
    const bool closed = fclose(f) == 0;
    const int ok = formed && closed && text && cyc_file_write_atomic(path, text, size);
    free(text);
    return ok;
}

// ---------------------------------------------------------------------------
// Profile and the window's load sequence

void cyc_bindings_apply_game_profile(CycSettings *s, const CycGameBindingDefaults *d)
{
    if (!d || !d->profile || !strcmp(d->profile, s->game_profile))
        return;
    CycBindings stock, module;
    cyc_bindings_defaults(&stock);
    module = stock;
    cyc_bindings_apply_module_defaults(&module, d);
    for (int a = 0; a < CYC_BINDING_ACTIONS; a++)
        if (d->shortcut_pads[a] && s->bindings.shortcuts[a].pad == stock.shortcuts[a].pad)
            s->bindings.shortcuts[a].pad = module.shortcuts[a].pad;
    copy_text(s->game_profile, sizeof s->game_profile, d->profile);
}

void cyc_settings_load(CycSettingsLoad *load, const char *config_path, const CycGameBindingDefaults *defaults,
                       const CycGameConfigHooks *hooks, FILE *warnings)
{
    load->blocked = 0;
    load->written = 0;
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
        CycSettings old;
        cyc_settings_init(&old);
        if (cyc_settings_read(&old, keybinds, nullptr, nullptr)) {
            if (!(s->zapper_seen & 1) && (old.zapper_seen & 1))
                s->zapper_mouse = old.zapper_mouse;
            if (!(s->zapper_seen & 2) && (old.zapper_seen & 2))
                s->zapper_crosshair = old.zapper_crosshair;
        }
    }

    if (load->status == CYC_SETTINGS_MISSING && load->path[0]) {
        if (cyc_settings_write(s, load->path, hooks))
            load->written = 1;
        else
            fprintf(stderr, "cannot write the settings file %s\n", load->path);
    }
}

int cyc_settings_save(const CycSettingsLoad *load, const CycGameConfigHooks *hooks)
{
    if (!load->path[0] || load->blocked)
        return 0;
    if (cyc_settings_write(&load->settings, load->path, hooks))
        return 1;
    fprintf(stderr, "cannot write the settings file %s\n", load->path);
    return 0;
}
