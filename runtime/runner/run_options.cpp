// The runner's command line: option table, value checks and the usage text.
#include "run_options.h"

#include <cstdlib>
#include <cstring>

#include "cyc_machine.h"
#include "runner_host_deps.h"

uint8_t cyc_replay_exact = 0;
uint8_t cyc_disk_saving = 1;
CycRunSaveState *cyc_save_state_schedule = nullptr;
uint32_t cyc_save_state_count = 0;

bool cyc_disk_saving_enabled(void)
{
    return cyc_disk_saving != 0;
}

void cyc_run_options_defaults(CycRunOptions *o)
{
    memset(o, 0, sizeof *o);
    o->spam_page = -1;
    o->spam_seed = 1;
    o->barcode_module_cycles = 1000;
    o->frames = 600;
    o->zapper_port = -1;
    o->extra_scanlines = -1;
    o->trace_frame = -1;
    o->state_frame = -1;
    o->mem_frame = -1;
    o->ring_last = -1;
    o->frame_log_last = -1;
    o->fds.boot_side = 0;
    o->fds.side_size = 65500;
    o->replay_video[0] = -1;
    o->replay_view = -1;
    o->settings_hle[0] = o->settings_hle[1] = 0xFF;
}

static const char *const usage_lines[] = {
    "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n",
    "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n",
    "       [--datach-save-file FILE] (shared internal EEPROM)\n",
    "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]\n",
    "       headless: [--frames N] [--acccoin] [--hash-out FILE]\n",
    "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]\n",
    "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n",
    "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n",
    "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n",
    "       [--console nes|famicom|default]\n",
    "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]\n",
    "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]\n",
    "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]\n",
    "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]\n",
    "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]\n",
    "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]\n",
    "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]\n",
    "       [--region ntsc|pal] (game default, or NES 2.0 header)\n",
    "       [--extra-scanlines N] MMC1/UxROM/MMC3 CPU budget enhancement, 0..262 (0: stock)\n",
    "       [--zapper-port N] [--zapper-input FILE] FRAME X Y TRIGGER schedule\n",
    "       window: [--pause-unfocused] [--tcp PORT] [--config FILE]\n",
    "       [--present-out FILE [--present-every N] [--present-size WxH]]\n",
};

void cyc_run_usage(FILE *f, const char *program)
{
    fprintf(f, usage_lines[0], program);
    for (size_t i = 1; i < sizeof usage_lines / sizeof usage_lines[0]; i++)
        fputs(usage_lines[i], f);
}

static int refuse(const char *message)
{
    fputs(message, stderr);
    return 2;
}

// A whole-argument decimal integer (optional sign); 1 when it is one.
static int whole_long(const char *s, long *out)
{
    if (!*s)
        return 0;
    char *end = nullptr;
    long v = strtol(s, &end, 10);
    if (end == s || *end)
        return 0;
    *out = v;
    return 1;
}

// FIRST:LAST with 0 <= FIRST <= LAST.
static int parse_range(const char *s, int64_t *first, int64_t *last)
{
    char *end = nullptr;
    long long a = strtoll(s, &end, 10);
    if (end == s || *end != ':')
        return 0;
    const char *b_text = end + 1;
    long long b = strtoll(b_text, &end, 10);
    if (end == b_text || *end || a < 0 || a > b)
        return 0;
    *first = a;
    *last = b;
    return 1;
}

// Disk side names: "1A" 0, "1B" 1, "2A" 2 ..., "A" 0, "B" 1, or a decimal
// below 256. -1 otherwise.
static int parse_side(const char *s)
{
    if ((s[0] == 'A' || s[0] == 'B' || s[0] == 'a' || s[0] == 'b') && !s[1])
        return (s[0] | 0x20) - 'a';
    if (s[0] >= '1' && s[0] <= '9') {
        char *end = nullptr;
        long disk = strtol(s, &end, 10);
        if ((*end == 'A' || *end == 'B' || *end == 'a' || *end == 'b') && !end[1]) {
            long side = (disk - 1) * 2 + ((*end | 0x20) - 'a');
            return side < 256 ? (int)side : -1;
        }
    }
    long v;
    if (whole_long(s, &v) && v >= 0 && v < 256 && s[0] != '-' && s[0] != '+')
        return (int)v;
    return -1;
}

static int word_is(const char *w, const char *a, const char *b)
{
    return !strcmp(w, a) || !strcmp(w, b);
}

// FRAME:WORD[=SIDE]; 1 when accepted into the schedule.
static int add_disk_event(CycRunOptions *o, const char *value)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%s", value);
    char *colon = strchr(buf, ':');
    if (!colon || colon == buf)
        return 0;
    *colon = 0;
    long frame;
    if (!whole_long(buf, &frame) || frame < 0)
        return 0;
    char *word = colon + 1;
    char *side = strchr(word, '=');
    if (side)
        *side++ = 0;
    int has_side = side != nullptr;
    if (has_side && parse_side(side) < 0)
        return 0;
    if (word_is(word, "eject", "DISK_EJECT") || word_is(word, "action", "DISK_ACTION")) {
        if (has_side)
            return 0;
    } else if (word_is(word, "select", "DISK_SELECT")) {
        if (!has_side)
            return 0;
    } else if (!word_is(word, "insert", "DISK_INSERT")) {
        return 0;
    }
    if (o->disk_event_count >= CYC_RUN_MAX_DISK_EVENTS)
        return 0;
    // Kept in frame order; an event goes after the events of its frame.
    uint32_t at = o->disk_event_count;
    while (at > 0 && o->disk_events[at - 1].frame > frame)
        at--;
    memmove(&o->disk_events[at + 1], &o->disk_events[at], (o->disk_event_count - at) * sizeof o->disk_events[0]);
    CycRunDiskEvent *e = &o->disk_events[at];
    memset(e, 0, sizeof *e);
    e->frame = frame;
    snprintf(e->word, sizeof e->word, "%s", word);
    if (has_side)
        snprintf(e->side, sizeof e->side, "%s", side);
    o->disk_event_count++;
    return 1;
}

static int add_save_state(const char *value)
{
    const char *p = value;
    while (*p >= '0' && *p <= '9')
        p++;
    if (p == value || *p != ':' || !p[1])
        return 0;
    CycRunSaveState *grown =
        (CycRunSaveState *)realloc(cyc_save_state_schedule, (cyc_save_state_count + 1) * sizeof *grown);
    if (!grown)
        return 0;
    cyc_save_state_schedule = grown;
    grown[cyc_save_state_count].frame = strtoll(value, nullptr, 10);
    grown[cyc_save_state_count].path = p + 1;
    cyc_save_state_count++;
    return 1;
}

static int parse_replay_video(const char *s, int32_t out[4])
{
    long v[4];
    const char *p = s;
    for (int k = 0; k < 4; k++) {
        char *end = nullptr;
        v[k] = strtol(p, &end, 10);
        if (end == p)
            return 0;
        if (k < 3) {
            if (*end != ',')
                return 0;
            p = end + 1;
        } else if (*end) {
            return 0;
        }
    }
    if (v[0] < 0)
        return 0;
    for (int k = 0; k < 4; k++)
        out[k] = (int32_t)v[k];
    return 1;
}

static int parse_present_size(const char *s, int32_t *w, int32_t *h)
{
    char *end = nullptr;
    long a = strtol(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X'))
        return 0;
    const char *hp = end + 1;
    long b = strtol(hp, &end, 10);
    if (end == hp || *end || a <= 0 || b <= 0)
        return 0;
    *w = (int32_t)a;
    *h = (int32_t)b;
    return 1;
}

// Options that only take a path: name and the field it fills.
struct PathOption {
    const char *name;
    size_t offset;
    uint8_t headless;
};

#define PATH_OPT(n, f, h)                                                                                              \
    {                                                                                                                  \
        n, offsetof(CycRunOptions, f), h                                                                               \
    }
static const PathOption path_options[] = {
    PATH_OPT("--datach-save-file", datach_save_file, 0),
    PATH_OPT("--barcode", barcode, 1),
    PATH_OPT("--save-file", save_file, 0),
    PATH_OPT("--zapper-input", zapper_input, 1),
    PATH_OPT("--hash-out", hash_out, 1),
    PATH_OPT("--trace-out", trace_out, 1),
    PATH_OPT("--screenshot", screenshot, 1),
    PATH_OPT("--state-out", state_out, 1),
    PATH_OPT("--wav-out", wav_out, 1),
    PATH_OPT("--mem-out", mem_out, 1),
    PATH_OPT("--ring-out", ring_out, 1),
    PATH_OPT("--frame-log", frame_log, 1),
    PATH_OPT("--fds-bios", fds_bios, 0),
    PATH_OPT("--fds-import-ips", fds_import_ips, 0),
    PATH_OPT("--fds-export-ips", fds_export_ips, 0),
    PATH_OPT("--fds-hle", fds_hle, 0),
    PATH_OPT("--present-out", present_out, 0),
    PATH_OPT("--load-state", load_state, 1),
    PATH_OPT("--mods-root", mods_root, 0),
    PATH_OPT("--miss-log", miss_log, 1),
    PATH_OPT("--capture-log", capture_log, 1),
    PATH_OPT("--ram-view-list", ram_view_list, 1),
};

// Options that take a 64-bit frame count or index.
struct CountOption {
    const char *name;
    size_t offset;
    uint8_t headless;
};

static const CountOption count_options[] = {
    PATH_OPT("--frames", frames, 1),
    PATH_OPT("--trace-frame", trace_frame, 1),
    PATH_OPT("--shot-every", shot_every, 1),
    PATH_OPT("--state-frame", state_frame, 1),
    PATH_OPT("--mem-frame", mem_frame, 1),
    PATH_OPT("--present-every", present_every, 0),
    PATH_OPT("--barcode-frame", barcode_frame, 0),
};
#undef PATH_OPT

static const char *const window_value_options[] = {"--virtual-pad", "--exit-after", "--config", "--tcp"};
static const char *const window_flag_options[] = {"--hidden", "--uncapped", "--pause-unfocused"};

// One option at argv[*i] whose name the runner knows. Returns 1 when taken
// (index moved past its values), 0 when not taken, or 2 + refusal.
static int take_option(int argc, char **argv, int *i, CycRunOptions *o, int *exit_code)
{
    const char *a = argv[*i];
    const bool has1 = *i + 1 < argc;
    const char *v = has1 ? argv[*i + 1] : nullptr;
    char *base = (char *)o;

    for (const PathOption &p : path_options) {
        if (strcmp(a, p.name) || !has1)
            continue;
        *(const char **)(base + p.offset) = v;
        o->headless |= p.headless;
        *i += 1;
        return 1;
    }
    for (const CountOption &c : count_options) {
        if (strcmp(a, c.name) || !has1)
            continue;
        *(int64_t *)(base + c.offset) = strtoll(v, nullptr, 10);
        o->headless |= c.headless;
        if (!strcmp(a, "--frames"))
            o->frames_given = 1;
        *i += 1;
        return 1;
    }
    for (const char *w : window_value_options) {
        if (strcmp(a, w) || !has1)
            continue;
        if (!cyc_window_parse_option(a, v)) {
            *exit_code = 2;
            return 2;
        }
        *i += 1;
        return 1;
    }
    for (const char *w : window_flag_options) {
        if (strcmp(a, w))
            continue;
        if (!cyc_window_parse_option(a, "")) {
            *exit_code = 2;
            return 2;
        }
        return 1;
    }

#define REFUSE(msg)                                                                                                    \
    do {                                                                                                               \
        *exit_code = refuse(msg);                                                                                      \
        return 2;                                                                                                      \
    } while (0)

    if (!strcmp(a, "--spam") && *i + 2 < argc) {
        o->spam_page = (int32_t)strtol(argv[*i + 1], nullptr, 10);
        o->spam_row = (int32_t)strtol(argv[*i + 2], nullptr, 10);
        o->headless = 1;
        *i += 2;
        return 1;
    }
    if (!strcmp(a, "--spam-seed") && has1) {
        o->spam_seed = (uint32_t)strtoul(v, nullptr, 10);
        if (!o->spam_seed)
            o->spam_seed = 1;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--spam-no-dpad")) {
        o->spam_no_dpad = 1;
        return 1;
    }
    if ((!strcmp(a, "--input") || !strcmp(a, "--window-input")) && has1) {
        o->input_path = v;
        if (a[2] == 'i') {
            o->input_headless = 1;
            o->headless = 1;
        }
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--barcode-module-cycles") && has1) {
        o->barcode_module_cycles = (uint32_t)strtoul(v, nullptr, 10);
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--align") && has1) {
        o->align = (int32_t)strtol(v, nullptr, 10);
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--scale") && has1) {
        o->scale = (int32_t)strtol(v, nullptr, 10);
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--ram-init") && has1) {
        if (!strcmp(v, "pattern"))
            cyc_cpu.ram_init = 0;
        else if (!strcmp(v, "zeros"))
            cyc_cpu.ram_init = 1;
        else if (!strcmp(v, "ones"))
            cyc_cpu.ram_init = 2;
        else
            REFUSE("--ram-init: zeros, ones or pattern\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--headless")) {
        o->headless = 1;
        return 1;
    }
    if (!strcmp(a, "--zapper-port") && has1) {
        if (v[0] < '0' || v[0] > '2' || v[1])
            REFUSE("--zapper-port: 0, 1 or 2\n");
        o->zapper_port = (int8_t)(v[0] - '0');
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--region") && has1) {
        if (!strcmp(v, "ntsc"))
            o->region_pal = 0;
        else if (!strcmp(v, "pal"))
            o->region_pal = 1;
        else
            REFUSE("--region: ntsc or pal\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--extra-scanlines") && has1) {
        long n;
        if (!whole_long(v, &n) || n < 0 || n > 262)
            REFUSE("--extra-scanlines: 0..262\n");
        o->extra_scanlines = (int32_t)n;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--acccoin")) {
        o->acccoin = 1;
        o->headless = 1;
        return 1;
    }
    if (!strcmp(a, "--console") && has1) {
        if (!strcmp(v, "default"))
            o->console = 0;
        else if (!strcmp(v, "nes"))
            o->console = 1;
        else if (!strcmp(v, "famicom"))
            o->console = 2;
        else
            REFUSE("--console: nes, famicom or default\n");
        o->console_given = 1;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--interp-only")) {
        cyc_native_enabled = 0;
        return 1;
    }
    if (!strcmp(a, "--frame-log-at") && has1) {
        if (!strcmp(v, "vblank"))
            o->frame_log_mesen = 0;
        else if (!strcmp(v, "mesen"))
            o->frame_log_mesen = 1;
        else
            REFUSE("--frame-log-at: vblank or mesen\n");
        *i += 1;
        return 1;
    }
    if ((!strcmp(a, "--ring-frames") || !strcmp(a, "--frame-log-frames")) && has1) {
        int64_t *first = a[2] == 'r' ? &o->ring_first : &o->frame_log_first;
        int64_t *last = a[2] == 'r' ? &o->ring_last : &o->frame_log_last;
        if (!parse_range(v, first, last)) {
            fprintf(stderr, "%s: expected FIRST:LAST\n", a);
            *exit_code = 2;
            return 2;
        }
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--fds-boot-disk") && has1) {
        int side = !strcmp(v, "none") ? -1 : parse_side(v);
        if (side < 0 && strcmp(v, "none"))
            REFUSE("--fds-boot-disk: none or a side\n");
        o->fds.boot_side = (int16_t)side;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--fds-event") && has1) {
        if (!add_disk_event(o, v))
            REFUSE("--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--fds-profile") && has1) {
        if (!strcmp(v, "mesen"))
            o->fds.kind = 0;
        else if (!strcmp(v, "mesen2"))
            o->fds.kind = 1;
        else if (!strcmp(v, "hardware"))
            o->fds.kind = 2;
        else
            REFUSE("--fds-profile: mesen, mesen2 or hardware\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--fds-crc") && has1) {
        if (!strcmp(v, "computed"))
            o->fds.crc_mode = 0;
        else if (!strcmp(v, "mesen"))
            o->fds.crc_mode = 1;
        else
            REFUSE("--fds-crc: computed or mesen\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--fds-crc-check")) {
        o->fds.crc_check = 1;
        return 1;
    }
    if (!strcmp(a, "--fds-write-protect")) {
        o->fds.write_protect = 1;
        return 1;
    }
    if (!strcmp(a, "--fds-write-at") && has1) {
        if (!strcmp(v, "head"))
            o->fds.write_at = 0;
        else if (!strcmp(v, "mesen"))
            o->fds.write_at = 1;
        else
            REFUSE("--fds-write-at: head or mesen\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--no-save")) {
        o->no_save = 1;
        return 1;
    }
    if (!strcmp(a, "--realtime")) {
        o->realtime = 1;
        o->headless = 1;
        return 1;
    }
    if (!strcmp(a, "--present-size") && has1) {
        if (!parse_present_size(v, &o->present_w, &o->present_h))
            REFUSE("--present-size: WxH\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--replay-video") && has1) {
        if (!parse_replay_video(v, o->replay_video))
            REFUSE("--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n");
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--replay-view") && has1) {
        long n;
        if (!whole_long(v, &n) || n < 0)
            REFUSE("--replay-view: nonnegative view mode\n");
        o->replay_view = (int32_t)n;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--save-state") && has1) {
        if (!add_save_state(v))
            REFUSE("--save-state: FRAME:FILE\n");
        o->headless = 1;
        *i += 1;
        return 1;
    }
    if (!strcmp(a, "--replay-exact")) {
        cyc_replay_exact = 1;
        o->headless = 1;
        return 1;
    }
#undef REFUSE
    return 0;
}

int cyc_run_options_parse(int argc, char **argv, CycRunOptions *o)
{
    for (int i = 1; i < argc; i++) {
        int code = 0;
        int taken = take_option(argc, argv, &i, o, &code);
        if (taken == 2)
            return code;
        if (taken == 1)
            continue;
        const char *a = argv[i];
        if (a[0] == '-' || o->image_path) {
            int needs_value = 0;
            int at = i;
            if (!cyc_game_option_collect(argc, argv, &at, &needs_value)) {
                fprintf(stderr, "unknown argument: %s\n", a);
                return 2;
            }
            if (needs_value) {
                fprintf(stderr, "%s needs a value\n", a);
                return 2;
            }
            i = at;
            continue;
        }
        o->image_path = a;
    }
    cyc_disk_saving = o->no_save ? 0 : 1;
    return -1;
}
