// The runner's command line: option table, value checks and the usage text.
#include "cyc_disk.h"
#include "run_options.h"

#include <cstdlib>
#include <cstring>

#include "cyc_machine.h"
#include "runner_host_deps.h"

// Turns argv into one CycRunOptions record with the help of a table that has a row for each
// option. The defaults have to be written first; the parse then walks argv once and offers each
// argument to the table. Plain rows name a field by offset and width, while pairs, ranges and
// schedules go through callbacks that check the text themselves. What the table does not know is
// tried as a game option or becomes the image path. Some results live outside the record: the
// save-state schedule, the disk's event list, the window's options and the global switches set
// after the last argument.
uint8_t cyc_replay_exact = 0;
uint8_t cyc_disk_saving = 1;
// Entries stand in command-line order, not sorted by frame.
CycRunSaveState *cyc_save_state_schedule = nullptr;
uint32_t cyc_save_state_count = 0;

bool cyc_disk_saving_enabled(void)
{
    return cyc_disk_saving != 0;
}

void cyc_run_options_defaults(CycRunOptions *o)
{
    // Clears every pointer and flag, so only fields whose unset value is not zero need a line
    // below. It must come before the profile setup, which it would otherwise wipe out.
    memset(o, 0, sizeof *o);
    cyc_fds_profile_init(&o->fds);
    // The disk's event list is not part of the record, so it is emptied here to agree with the
    // zeroed disk_event_count.
    cyc_disk_events_clear();
    // Here and below, -1 means not given wherever 0 is a usable value, such as page 0, port 0 or
    // frame 0.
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
    // Only the mode carries the unset mark; the other three numbers may be negative when given.
    o->replay_video[0] = -1;
    o->replay_view = -1;
    o->settings_hle[0] = o->settings_hle[1] = 0xFF;
    o->ram_init = -1;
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
    // Only the first line is used as a format, to insert the program name. The loop starts at 1
    // and prints the others with fputs, so a percent sign in them would come out as it stands.
    fprintf(f, usage_lines[0], program);
    for (size_t i = 1; i < sizeof usage_lines / sizeof usage_lines[0]; i++)
        fputs(usage_lines[i], f);
}

// FRAME:WORD[=SIDE]; 1 when accepted into the schedule.
static int add_disk_event(CycRunOptions *o, const char *value)
{
    // Holds up to 63 characters and the terminator.
    char buf[64];
    // A value that does not fit is refused, never cut to another meaning.
    if (strlen(value) >= sizeof buf)
        return 0;
    // The text is split by writing zeros over ':' and '=', so this works on a copy and leaves the
    // option's own text whole.
    snprintf(buf, sizeof buf, "%s", value);
    char *colon = strchr(buf, ':');
    // A colon in first place means an empty frame, as in ":eject", and is refused.
    if (!colon || colon == buf)
        return 0;
    *colon = 0;
    int64_t frame;
    if (!cyc_parse_whole(buf, 0, INT64_MAX, &frame))
        return 0;
    // "120:insert=1" ends up as frame 120, word "insert" and side "1".
    char *word = colon + 1;
    // Without '=' the side stays null, as in "120:eject"; the event list then decides whether the
    // word can do without one.
    char *side = strchr(word, '=');
    if (side)
        *side++ = 0;
    // The disk's event list keeps them in frame order and grows.
    if (!cyc_disk_event_add(frame, word, side))
        return 0;
    // Counted only after the list has accepted the event. The runner later hands this count to the
    // input script as the number of disk events from elsewhere.
    o->disk_event_count++;
    return 1;
}

// The table's callbacks receive the record as a plain pointer; this is the one place that casts it
// back to the type the parse passed in.
static CycRunOptions *rec(void *record)
{
    return (CycRunOptions *)record;
}

static int take_spam(void *record, const char *, char **v)
{
    // Both numbers are checked before either is stored, so a refused pair leaves the record as it
    // was. The INT32_MAX limit keeps the casts below exact.
    int64_t page, row;
    if (!cyc_parse_whole(v[0], 0, INT32_MAX, &page) || !cyc_parse_whole(v[1], 0, INT32_MAX, &row))
        return 0;
    rec(record)->spam_page = (int32_t)page;
    rec(record)->spam_row = (int32_t)row;
    return 1;
}

static int take_script(void *record, const char *name, char **)
{
    // The rows of --input and --window-input name the same path field, so this flag is what tells
    // afterwards that --input was given.
    if (!strcmp(name, "--input"))
        rec(record)->input_headless = 1;
    return 1;
}

// FIRST:LAST with 0 <= FIRST <= LAST.
static int take_frames_range(void *record, const char *name, char **v)
{
    // FIRST is the lower limit when LAST is read: "10:20" gives 10 and 20, "10:10" is a single
    // frame and "10:5" is refused. Signs are turned away by hand on both sides, so "+10:20" fails
    // too.
    int64_t first, last;
    const char *rest = nullptr;
    if (v[0][0] == '-' || v[0][0] == '+' || !cyc_parse_whole_prefix(v[0], 0, INT64_MAX, &first, &rest) ||
        *rest != ':' || rest[1] == '-' || rest[1] == '+' || !cyc_parse_whole(rest + 1, first, INT64_MAX, &last))
        return 0;
    CycRunOptions *o = rec(record);
    // Serves --ring-frames and --frame-log-frames; the option's name picks which pair of fields is
    // written.
    const bool ring = !strcmp(name, "--ring-frames");
    (ring ? o->ring_first : o->frame_log_first) = first;
    (ring ? o->ring_last : o->frame_log_last) = last;
    return 1;
}

static int take_boot_disk(void *record, const char *, char **v)
{
    // -1 stands for "none" but is also below the range of real sides, so the next check looks at
    // the text again. Only the word "none" may pass with a negative number.
    const int32_t side = !strcmp(v[0], "none") ? -1 : cyc_fds_parse_side(v[0]);
    if (side < 0 && strcmp(v[0], "none"))
        return 0;
    rec(record)->fds.boot_side = side;
    return 1;
}

static int take_disk_event(void *record, const char *, char **v)
{
    return add_disk_event(rec(record), v[0]);
}

// WxH, both 1..65535.
static int take_present_size(void *record, const char *, char **v)
{
    // "640x480" is read as 640 up to the 'x', then 480 from the character after it. The lower
    // limit of 1 keeps 0 free as the record's mark for a size that was not set.
    int64_t w, h;
    const char *rest = nullptr;
    if (!cyc_parse_whole_prefix(v[0], 1, 65535, &w, &rest) || (*rest != 'x' && *rest != 'X') ||
        !cyc_parse_whole(rest + 1, 1, 65535, &h))
        return 0;
    rec(record)->present_w = (int32_t)w;
    rec(record)->present_h = (int32_t)h;
    return 1;
}

// MODE,WIDTH,DRAWABLE_W,DRAWABLE_H: four 32-bit whole numbers, MODE 0 or more.
static int take_replay_video(void *record, const char *, char **v)
{
    // The numbers wait here until all four have been read, so a bad last number does not leave
    // half a geometry in the record.
    int64_t n[4];
    const char *p = v[0];
    for (int k = 0; k < 4; k++) {
        const char *rest = nullptr;
        // Only MODE has 0 as its lower limit, because a negative mode in the record means the
        // option was not given.
        if (!cyc_parse_whole_prefix(p, k == 0 ? 0 : INT32_MIN, INT32_MAX, &n[k], &rest))
            return 0;
        // The first three numbers must end at a comma and the fourth at the end of the text.
        // "0,256,256" fails at the third number, and a fifth number fails at the fourth.
        if (k < 3 ? *rest != ',' : *rest != 0)
            return 0;
        // After the fourth number this points just past the terminator, but the loop ends before
        // it is read.
        p = rest + 1;
    }
    for (int k = 0; k < 4; k++)
        rec(record)->replay_video[k] = (int32_t)n[k];
    return 1;
}

// FRAME:FILE, FRAME digits only, FILE not empty; appended to the schedule.
static int take_save_state(void *, const char *, char **v)
{
    int64_t frame;
    const char *rest = nullptr;
    // The first character must be a digit, which rules out signs and leading blanks. rest[1] is
    // looked at only once rest is known to be at ':', so the test stays inside the text; "60:" is
    // refused for its empty file name.
    if (v[0][0] < '0' || v[0][0] > '9' || !cyc_parse_whole_prefix(v[0], 0, INT64_MAX, &frame, &rest) || *rest != ':' ||
        !rest[1])
        return 0;
    // With no schedule yet, realloc of a null pointer acts as malloc. The result goes into its own
    // variable so that a failure leaves the old block and its count valid.
    CycRunSaveState *grown =
        (CycRunSaveState *)realloc(cyc_save_state_schedule, (cyc_save_state_count + 1) * sizeof *grown);
    if (!grown)
        return 0;
    cyc_save_state_schedule = grown;
    grown[cyc_save_state_count].frame = frame;
    // Points into the option's value and is not a copy, so that text must live as long as the
    // schedule.
    grown[cyc_save_state_count].path = rest + 1;
    cyc_save_state_count++;
    return 1;
}

// Window options go to the window with their value ("" for a flag).
static int take_window(void *, const char *name, char **v)
{
    // The window has already printed its reason when it refuses, so its 0 becomes -1, apart from
    // the 0 with which the other callbacks refuse. A flag may come without a value array, hence
    // the test of v.
    return cyc_window_parse_option(name, v ? v[0] : "") ? 1 : -1;
}

// An offset rather than a pointer lets the constant table serve whichever record is passed to the
// parse, and it reaches nested fields such as fds.kind.
#define FIELD(f) offsetof(CycRunOptions, f)
// sizeof does not evaluate its operand, so the null pointer is never followed. The width follows
// the field's declaration: 4 for spam_seed, 8 for frames, 1 for zapper_port.
#define WIDTH(f) (uint8_t)sizeof(((CycRunOptions *)nullptr)->f)
// The width is fixed at 1, so the field behind a flag has to be a single byte.
#define FLAG(n, f, marks)                                                                                              \
    {                                                                                                                  \
        n, CYC_OPT_FLAG, 0, 1, marks, 0, 0, FIELD(f), nullptr, nullptr, nullptr                                        \
    }
#define TEXT(n, f, marks)                                                                                              \
    {                                                                                                                  \
        n, CYC_OPT_TEXT, 1, 0, marks, 0, 0, FIELD(f), nullptr, nullptr, nullptr                                        \
    }
// The width comes from the field but the limits are written by hand, so lo and hi must fit the
// field's type.
#define INT(n, f, lo, hi, marks, usage)                                                                                \
    {                                                                                                                  \
        n, CYC_OPT_INT, 1, WIDTH(f), marks, lo, hi, FIELD(f), nullptr, nullptr, usage                                  \
    }
// The order of the words matters, because a word's position is the number the field holds: in
// "default|nes|famicom", famicom is 2. Reordering a list changes what the rest of the runner sees.
#define WORD(n, f, words, marks, usage)                                                                                \
    {                                                                                                                  \
        n, CYC_OPT_WORD, 1, WIDTH(f), marks, 0, 0, FIELD(f), words, nullptr, usage                                     \
    }
// These rows have no destination field; the callback does all the storing, and count is how many
// values it finds in v.
#define LIST(n, count, take, marks, usage)                                                                             \
    {                                                                                                                  \
        n, CYC_OPT_LIST, count, 0, marks, 0, 0, CYC_OPT_NO_DEST, nullptr, take, usage                                  \
    }
// The row has no field either: the limits stand in the table, and the value goes on to the window
// as text.
#define WINDOW(n, kind, lo, hi, usage)                                                                                 \
    {                                                                                                                  \
        n, kind, 1, 8, 0, lo, hi, CYC_OPT_NO_DEST, nullptr, take_window, usage                                         \
    }

// Any option whose row carries this mark makes the run headless, even without --headless itself.
constexpr uint8_t H = CYC_RUN_MARK_HEADLESS;
// These texts are shared by several rows, so the option's name is left open as %s.
static const char *const frame_count = "%s: N, a whole number 0 or more\n";
static const char *const frame_index = "%s: N, a frame number 0 or more, or -1 for none\n";
static const char *const u32_count = "%s: N, a whole number 0..4294967295\n";

// --input and --window-input differ in their marks: only the first selects a headless run. A new
// option that makes sense only without a window needs the mark H, or the run will open one.
const CycOption cyc_run_option_table[] = {
    LIST("--spam", 2, take_spam, H, "--spam: PAGE ROW, two whole numbers 0 or more\n"),
    INT("--spam-seed", spam_seed, 0, UINT32_MAX, 0, u32_count),
    FLAG("--spam-no-dpad", spam_no_dpad, 0),
    {"--input", CYC_OPT_TEXT, 1, 0, H, 0, 0, FIELD(input_path), nullptr, take_script, nullptr},
    {"--window-input", CYC_OPT_TEXT, 1, 0, 0, 0, 0, FIELD(input_path), nullptr, take_script, nullptr},
    TEXT("--datach-save-file", datach_save_file, 0),
    TEXT("--barcode", barcode, H),
    INT("--barcode-frame", barcode_frame, INT64_MIN, INT64_MAX, 0, "%s: N, a whole number\n"),
    INT("--barcode-module-cycles", barcode_module_cycles, 0, UINT32_MAX, 0, u32_count),
    TEXT("--save-file", save_file, 0),
    INT("--align", align, INT32_MIN, INT32_MAX, 0, "--align: N, a whole number (0..3 NTSC, 0..4 PAL)\n"),
    WORD("--ram-init", ram_init, "pattern|zeros|ones", 0, "--ram-init: zeros, ones or pattern\n"),
    INT("--scale", scale, 0, 8, 0, "--scale: N, a whole number 0..8 (0: the settings' scale)\n"),
    FLAG("--headless", headless, H),
    INT("--frames", frames, 0, INT64_MAX, H | CYC_RUN_MARK_FRAMES, frame_count),
    WORD("--zapper-port", zapper_port, "0|1|2", 0, "--zapper-port: 0, 1 or 2\n"),
    TEXT("--zapper-input", zapper_input, H),
    WORD("--region", region_pal, "ntsc|pal", 0, "--region: ntsc or pal\n"),
    INT("--extra-scanlines", extra_scanlines, 0, 262, 0, "--extra-scanlines: 0..262\n"),
    FLAG("--acccoin", acccoin, H),
    TEXT("--hash-out", hash_out, H),
    INT("--trace-frame", trace_frame, -1, INT64_MAX, H, frame_index),
    TEXT("--trace-out", trace_out, H),
    TEXT("--screenshot", screenshot, H),
    INT("--shot-every", shot_every, 0, INT64_MAX, H, frame_count),
    INT("--state-frame", state_frame, -1, INT64_MAX, H, frame_index),
    TEXT("--state-out", state_out, H),
    TEXT("--wav-out", wav_out, H),
    WORD("--console", console, "default|nes|famicom", CYC_RUN_MARK_CONSOLE, "--console: nes, famicom or default\n"),
    INT("--mem-frame", mem_frame, -1, INT64_MAX, H, frame_index),
    TEXT("--mem-out", mem_out, H),
    FLAG("--interp-only", interp_only, 0),
    TEXT("--ring-out", ring_out, H),
    TEXT("--frame-log", frame_log, H),
    WORD("--frame-log-at", frame_log_mesen, "vblank|mesen", 0, "--frame-log-at: vblank or mesen\n"),
    LIST("--ring-frames", 1, take_frames_range, 0, "%s: expected FIRST:LAST\n"),
    LIST("--frame-log-frames", 1, take_frames_range, 0, "%s: expected FIRST:LAST\n"),
    TEXT("--fds-bios", fds_bios, 0),
    LIST("--fds-boot-disk", 1, take_boot_disk, 0, "--fds-boot-disk: none or a side\n"),
    LIST("--fds-event", 1, take_disk_event, 0, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"),
    WORD("--fds-profile", fds.kind, "mesen|mesen2|hardware", 0, "--fds-profile: mesen, mesen2 or hardware\n"),
    WORD("--fds-crc", fds.crc_mode, "computed|mesen", 0, "--fds-crc: computed or mesen\n"),
    FLAG("--fds-crc-check", fds.crc_check, 0),
    FLAG("--fds-write-protect", fds.write_protect, 0),
    WORD("--fds-write-at", fds.write_at, "head|mesen", 0, "--fds-write-at: head or mesen\n"),
    TEXT("--fds-import-ips", fds_import_ips, 0),
    TEXT("--fds-export-ips", fds_export_ips, 0),
    FLAG("--no-save", no_save, 0),
    TEXT("--fds-hle", fds_hle, 0),
    FLAG("--realtime", realtime, H),
    TEXT("--present-out", present_out, 0),
    INT("--present-every", present_every, 0, INT64_MAX, 0, frame_count),
    LIST("--present-size", 1, take_present_size, 0, "--present-size: WxH\n"),
    LIST("--replay-video", 1, take_replay_video, 0, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"),
    INT("--replay-view", replay_view, 0, INT32_MAX, 0, "--replay-view: nonnegative view mode\n"),
    LIST("--save-state", 1, take_save_state, H, "--save-state: FRAME:FILE\n"),
    TEXT("--load-state", load_state, H),
    FLAG("--replay-exact", replay_exact, H),
    TEXT("--mods-root", mods_root, 0),
    WINDOW("--virtual-pad", CYC_OPT_TEXT, 0, 0, nullptr),
    WINDOW("--exit-after", CYC_OPT_INT, -1, INT64_MAX, frame_index),
    WINDOW("--config", CYC_OPT_TEXT, 0, 0, nullptr),
    WINDOW("--tcp", CYC_OPT_INT, INT32_MIN, 65535, "--tcp: PORT, a whole number up to 65535 (negative: server off)\n"),
    {"--hidden", CYC_OPT_FLAG, 0, 1, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_window, nullptr},
    {"--uncapped", CYC_OPT_FLAG, 0, 1, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_window, nullptr},
    {"--pause-unfocused", CYC_OPT_FLAG, 0, 1, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_window, nullptr},
    TEXT("--miss-log", miss_log, H),
    TEXT("--capture-log", capture_log, H),
    TEXT("--ram-view-list", ram_view_list, H),
};
// Counted here because the header declares the array without a size, so other files cannot use
// sizeof on it.
const size_t cyc_run_option_count = sizeof cyc_run_option_table / sizeof cyc_run_option_table[0];

int cyc_run_options_parse(int argc, char **argv, CycRunOptions *o)
{
    for (int i = 1; i < argc; i++) {
        const CycOption *row = nullptr;
        // Takes i by address so that it can step over the values an option uses up.
        const int taken = cyc_option_take(cyc_run_option_table, cyc_run_option_count, argc, argv, &i, o, &row, stderr);
        if (taken == CYC_OPT_REFUSED)
            return 2;
        if (taken == CYC_OPT_TAKEN) {
            // The marks are gathered with |=, so an unmarked option later on the line does not
            // take back what an earlier one selected.
            o->headless |= (row->marks & CYC_RUN_MARK_HEADLESS) ? 1 : 0;
            o->frames_given |= (row->marks & CYC_RUN_MARK_FRAMES) ? 1 : 0;
            o->console_given |= (row->marks & CYC_RUN_MARK_CONSOLE) ? 1 : 0;
            continue;
        }
        const char *a = argv[i];
        // The first bare word becomes the image path. Anything with a leading dash, and any second
        // bare word, is offered to the game module and refused if it does not claim it.
        if (a[0] == '-' || o->image_path) {
            int needs_value = 0;
            // A copy of the index; i moves only after the option is complete. It then rests on the
            // last argument used, and the loop's own step goes on to the next.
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
    // The table lets --spam-seed 0 through, and it then counts as 1, the same as the default.
    if (!o->spam_seed)
        o->spam_seed = 1;
    // A refused command line returns before this point, so these globals change only after a full
    // parse. Disk events and save-state entries are added while parsing and are already in place
    // by then.
    if (o->interp_only)
        cyc_native_enabled = 0;
    if (o->replay_exact)
        cyc_replay_exact = 1;
    // -1 leaves the CPU's own setting alone; "ones", for example, arrives here as 2.
    if (o->ram_init >= 0)
        cyc_cpu.ram_init = (uint8_t)o->ram_init;
    // Written in both cases, unlike the switches above, which are only ever turned on.
    cyc_disk_saving = o->no_save ? 0 : 1;
    return -1;
}
