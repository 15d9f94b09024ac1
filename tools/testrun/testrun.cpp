// cyc-testrun: a test driver that loads an iNES image without the product's
// build checks, powers the machine on and runs it.
//
//   cyc-testrun ROM [--frames N] [--cycles N] [--nestest LOG] [--status6000]
//               [--region ntsc|pal] [--align N] [--ram-init zeros|ones|pattern]
//               [--press-reset-at FRAME]... [--screenshot FILE [--shot-frame N]]
//               [--hash-out FILE] [--trace-out FILE --trace-frame N]
//               [--state-out FILE [--state-frame N]] [--mem-out FILE [--mem-frame N]]
//               [--ring-out FILE]
//               [--fds-bios BIOS [--fds-profile mesen|mesen2|hardware]
//                [--fds-write-at head|mesen] [--fds-crc computed|mesen]
//                [--fds-crc-check] [--fds-write-protect] [--fds-boot-disk none|SIDE]
//                [--fds-event FRAME:eject|FRAME:insert[=SIDE]]...]
//
// --nestest LOG   run nestest.nes in automation mode (PC = $C000 after the
//                 reset) and compare every instruction with the log's CPU
//                 and PPU (scanline, dot) columns; stop at the first difference.
// --status6000    follow the test-ROM status protocol at $6000 and exit 0
//                 when the ROM reports a pass.
// --region        timing of the console; without it PAL when the image has an
//                 NES 2.0 header with PAL timing, else NTSC.
// --align         CPU/PPU phase at power-on: 0..3 NTSC, 0..4 PAL (default 0).
// --ram-init      power-on contents of the 2 KB CPU RAM (default pattern).
// --press-reset-at  press the reset button before frame FRAME (from 0); up to
//                 16 times.
// --screenshot    the picture as PNG after frame --shot-frame (from 0), or
//                 after the last frame run.
// --hash-out      one line per frame with the trace, memory and state hashes,
//                 in the headless runner's form.
// --trace-out     instruction and bus-cycle lines of frame --trace-frame.
// --state-out     register dump after frame --state-frame, or after the
//                 last frame run.
// --mem-out       memory dump after frame --mem-frame, or after the last
//                 frame run.
// --ring-out      the diagnostic event ring after the run.
// --fds-bios      ROM is a disk image: load it with this 8 KB BIOS through
//                 the disk loader, without the product's checks. The other
//                 --fds- options choose the drive's profile and the side in
//                 the drive at power-on; --fds-event ejects or inserts a side
//                 before frame FRAME (without a side: the one last ejected);
//                 up to 16 events.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cyc_cart.h"
#include "event_ring.h"
#include "cyc_machine.h"
#include "file_io.h"
#include "image_writers.h"

// A whole user file, or a "[testrun] PATH: REASON" line and false.
static bool read_file(const char *path, size_t min_size, const char *what, std::vector<uint8_t> &out)
{
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    if (cyc_file_read_checked(path, min_size, CYC_FILE_READ_MAX, what, &bytes, &size, reason, sizeof reason) !=
        CYC_READ_OK) {
        fprintf(stderr, "[testrun] %s: %s\n", path, reason);
        return false;
    }
    out.assign(bytes, bytes + size);
    free(bytes);
    return true;
}

static void testrun_power_on(uint32_t align)
{
    cyc_machine_power_on(align);
    cyc_machine_reset();
}

struct LogLine {
    unsigned pc, a, x, y, p, sp;
    unsigned long long cyc;
    unsigned scanline, dot;
};

static bool parse_field(const char *line, const char *key, unsigned long long *out)
{
    const char *f = strstr(line, key);
    if (!f)
        return false;
    char *end;
    *out = strtoull(f + strlen(key), &end, strcmp(key, "CYC:") == 0 ? 10 : 16);
    return end != f + strlen(key);
}

static bool parse_log_line(const char *line, LogLine *out)
{
    unsigned long long v[7];
    char *end;
    v[0] = strtoull(line, &end, 16);
    if (end != line + 4)
        return false;
    if (!parse_field(line, "A:", &v[1]) || !parse_field(line, "X:", &v[2]) || !parse_field(line, "Y:", &v[3]) ||
        !parse_field(line, "P:", &v[4]) || !parse_field(line, "SP:", &v[5]) || !parse_field(line, "CYC:", &v[6]))
        return false;
    // "PPU:sss,ddd": scanline and dot, decimal.
    const char *ppu = strstr(line, "PPU:");
    if (!ppu)
        return false;
    unsigned scanline = (unsigned)strtoul(ppu + 4, &end, 10);
    if (*end != ',')
        return false;
    unsigned dot = (unsigned)strtoul(end + 1, &end, 10);
    *out = {(unsigned)v[0], (unsigned)v[1], (unsigned)v[2],
            (unsigned)v[3], (unsigned)v[4], (unsigned)v[5],
            v[6],           scanline,       dot};
    return true;
}

static int run_nestest(const char *log_path)
{
    std::vector<uint8_t> text;
    if (!read_file(log_path, 0, "the log", text))
        return 2;
    // Automation mode: the reset sequence, then PC forced to $C000.
    cyc_cpu_reset_step();
    cyc_cpu.pc = 0xC000;
    unsigned count = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n')
            end++;
        std::string line((const char *)text.data() + at, end - at);
        at = end + 1;
        line.resize(strcspn(line.c_str(), "\r"));
        if (line.empty())
            continue;
        LogLine want;
        if (line.size() > 511 || !parse_log_line(line.c_str(), &want)) {
            fprintf(stderr, "[testrun] %s line %u: cannot parse \"%.80s\"\n", log_path, count + 1, line.c_str());
            return 2;
        }
        LogLine got = {cyc_cpu.pc,
                       cyc_cpu.a,
                       cyc_cpu.x,
                       cyc_cpu.y,
                       cyc_cpu_pack_status(0),
                       cyc_cpu.s,
                       (unsigned long long)cyc_hw.cycles,
                       cyc_ppu.scanline,
                       cyc_ppu.dot};
        if (memcmp(&want, &got, offsetof(LogLine, cyc)) != 0 || want.cyc != got.cyc || want.scanline != got.scanline ||
            want.dot != got.dot) {
            printf("nestest: mismatch at instruction %u\n", count + 1);
            printf("  log: %s\n", line.c_str());
            printf("  got: %04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3u,%3u CYC:%llu\n", got.pc, got.a, got.x,
                   got.y, got.p, got.sp, got.scanline, got.dot, got.cyc);
            return 1;
        }
        count += 1;
        cyc_cpu_step();
    }
    // A failed test writes its error code to $02/$03, which the log never
    // does, so matching every line is the pass.
    printf("nestest: %u instructions match the log\n", count);
    return count > 0 ? 0 : 1;
}

static bool status_signature(void)
{
    uint8_t b1, b2, b3;
    return cyc_machine_peek(0x6001, &b1) && cyc_machine_peek(0x6002, &b2) && cyc_machine_peek(0x6003, &b3) &&
           b1 == 0xDE && b2 == 0xB0 && b3 == 0x61;
}

static std::string status_text(void)
{
    std::string s;
    for (uint16_t a = 0x6004; a < 0x8000; a++) {
        uint8_t c;
        if (!cyc_machine_peek(a, &c) || c == 0)
            break;
        s += (char)c;
    }
    return s;
}

enum { MAX_RESETS = 16, MAX_DISK_EVENTS = 16 };

// One scheduled side change: before frame `frame`, eject, or insert `side`
// (-1: the side last ejected).
struct DiskEvent {
    int64_t frame;
    bool insert;
    int32_t side;
};

static int32_t last_side = -1;

static void run_disk_event(const DiskEvent &e)
{
    if (!e.insert) {
        const int32_t side = cyc_fds_current_side();
        if (cyc_fds_eject()) {
            last_side = side;
            printf("[cyc disk] f=%ld eject side %d\n", (long)e.frame, side);
        } else {
            printf("[cyc disk] f=%ld eject (drive already empty)\n", (long)e.frame);
        }
    } else {
        const int32_t side = e.side >= 0 ? e.side : last_side;
        const bool done = side >= 0 && cyc_fds_insert_side((uint32_t)side);
        if (done)
            last_side = side;
        printf("[cyc disk] f=%ld insert side %d%s\n", (long)e.frame, side,
               done ? "" : " (refused: drive not empty or no such side)");
    }
    fflush(stdout);
}

// Per-frame work around cyc_run_frame: reset presses before a frame, and
// after it the hash line, the trace of one frame, the two dumps and the
// screenshot.
// An output file: its stream while open and the first write error.
struct OutFile {
    const char *path = nullptr;
    FILE *f = nullptr;
    int error = 0;
};

static void note_errors(OutFile &o)
{
    if (o.f && !o.error && ferror(o.f))
        o.error = errno ? errno : EIO;
}

// Closes the file; false (after the message) when any write failed.
static bool close_out(OutFile &o)
{
    if (!o.f)
        return true;
    note_errors(o);
    if (fclose(o.f) != 0 && !o.error)
        o.error = errno;
    o.f = nullptr;
    if (o.error)
        fprintf(stderr, "[testrun] %s: %s\ncannot write %s\n", o.path, cyc_file_error_text(o.error), o.path);
    return !o.error;
}

static bool open_out(OutFile &o, const char *path)
{
    o.path = path;
    o.f = fopen(path, "w");
    if (!o.f)
        fprintf(stderr, "[testrun] %s: %s\ncannot write %s\n", path, cyc_file_error_text(errno), path);
    return o.f != nullptr;
}

struct FrameOutputs {
    OutFile hash;
    OutFile trace;
    int64_t trace_frame = -1;
    const char *state_path = nullptr;
    int64_t state_frame = -1;
    const char *mem_path = nullptr;
    int64_t mem_frame = -1;
    const char *shot_path = nullptr;
    int64_t shot_frame = -1; // -1: after the last frame run
    bool shot_written = false;
    bool failed = false; // an output file could not be written
    int64_t resets[MAX_RESETS];
    int reset_count = 0;
    const DiskEvent *disk_events = nullptr;
    int disk_event_count = 0;
    long frames_run = 0;
};

static void dump_to(const char *path, void (*dump)(FILE *), FrameOutputs &out)
{
    OutFile o;
    if (!open_out(o, path)) {
        out.failed = true;
        return;
    }
    dump(o.f);
    if (!close_out(o))
        out.failed = true;
}

static void ring_dump(FILE *f)
{
    cyc_event_ring_dump(f, 0, 0xFFFFFFFFu);
}

static void write_screenshot(FrameOutputs &out)
{
    out.shot_written = true;
    char reason[160];
    if (!cyc_png_write_ex(out.shot_path, cyc_machine_picture_rgb(), CYC_PPU_WIDTH, CYC_PPU_HEIGHT, reason,
                          sizeof reason)) {
        fprintf(stderr, "[testrun] %s: %s\ncannot write %s\n", out.shot_path, reason, out.shot_path);
        out.failed = true;
    }
}

static void run_frame_with_outputs(long i, FrameOutputs &out)
{
    for (int k = 0; k < out.reset_count; k++) {
        if (out.resets[k] == i) {
            cyc_machine_reset();
            break;
        }
    }
    for (int k = 0; k < out.disk_event_count; k++)
        if (out.disk_events[k].frame == i)
            run_disk_event(out.disk_events[k]);
    cyc_trace_file = (out.trace.f && !out.trace.error && i == out.trace_frame) ? out.trace.f : nullptr;
    cyc_run_frame();
    cyc_trace_file = nullptr;
    note_errors(out.trace);
    out.frames_run = i + 1;
    if (out.hash.f && !out.hash.error) {
        fprintf(out.hash.f,
                "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
                "hw=%016llX\n",
                i, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_diag_memory_hash(), cyc_cpu.pc,
                cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, cyc_cpu_pack_status(0) & ~0x30u, cyc_cpu.nmi_pending,
                cyc_cpu.irq_pending, (unsigned long long)cyc_machine_cycles(),
                (unsigned long long)cyc_diag_state_hash());
        note_errors(out.hash);
    }
    if (out.state_path && i == out.state_frame)
        dump_to(out.state_path, cyc_diag_dump_state, out);
    if (out.mem_path && i == out.mem_frame)
        dump_to(out.mem_path, cyc_diag_dump_memory, out);
    if (out.shot_path && i == out.shot_frame)
        write_screenshot(out);
}

// The status protocol: $80 while running, then the result ($00 pass, $01 and
// up a failure code), or $81 to ask for the reset button after a short delay.
// One $81 gets one press: the driver waits until $6000 leaves $81 before it
// will press again, so a test the reset restarted is not restarted twice.
static int run_status6000(long frames, FrameOutputs &out)
{
    long reset_at = -1;
    bool pressed = false;
    for (long f = 0; f < frames; f++) {
        run_frame_with_outputs(f, out);
        uint8_t status;
        const bool have = status_signature() && cyc_machine_peek(0x6000, &status);
        if (pressed && have && status != 0x81)
            pressed = false;
        if (reset_at >= 0 && f >= reset_at) {
            cyc_machine_reset();
            reset_at = -1;
            pressed = true;
            continue;
        }
        if (!have)
            continue;
        if (status == 0x81 && reset_at < 0 && !pressed) {
            reset_at = f + 10;
        } else if (status < 0x80) {
            std::string text = status_text();
            printf("status6000: result %02X after %ld frames\n%s%s", status, f + 1, text.c_str(),
                   (!text.empty() && text.back() != '\n') ? "\n" : "");
            return status == 0 ? 0 : 1;
        }
    }
    uint8_t status = 0xFF;
    bool sig = status_signature() && cyc_machine_peek(0x6000, &status);
    printf("status6000: no result after %ld frames (%s, $6000=%02X)\n", frames,
           sig ? "protocol active" : "no signature", status);
    if (cyc_cpu.halted)
        printf("status6000: CPU halted by a JAM at $%04X\n", cyc_cpu.pc);
    return 1;
}

static void usage(void)
{
    fprintf(stderr,
            "usage: cyc-testrun ROM [--frames N] [--cycles N] [--nestest LOG] [--status6000]\n"
            "       [--region ntsc|pal] [--align N] [--ram-init zeros|ones|pattern] [--press-reset-at FRAME]...\n"
            "       [--screenshot FILE [--shot-frame N]] [--hash-out FILE]\n"
            "       [--trace-out FILE --trace-frame N] [--state-out FILE [--state-frame N]]\n"
            "       [--mem-out FILE [--mem-frame N]] [--ring-out FILE]\n"
            "       [--fds-bios BIOS [--fds-profile mesen|mesen2|hardware] [--fds-write-at head|mesen]\n"
            "        [--fds-crc computed|mesen] [--fds-crc-check] [--fds-write-protect]\n"
            "        [--fds-boot-disk none|SIDE] [--fds-event FRAME:eject|FRAME:insert[=SIDE]]...]\n");
}

// The command line, filled from the option table below.
struct TestrunOptions {
    const char *rom = nullptr;
    const char *nestest = nullptr;
    int64_t frames = -1; // -1: not given
    int64_t cycles = -1; // -1: not given
    uint8_t status6000 = 0;
    int8_t region = -1;   // 0 ntsc, 1 pal; -1: from the header
    int64_t align = 0;    // checked against the region once it is known
    int8_t ram_init = -1; // 0 pattern, 1 zeros, 2 ones; -1: not given
    const char *hash_path = nullptr;
    const char *trace_path = nullptr;
    const char *state_path = nullptr;
    const char *mem_path = nullptr;
    const char *shot_path = nullptr;
    int64_t trace_frame = -1;
    int64_t state_frame = -1;
    int64_t mem_frame = -1;
    int64_t shot_frame = -1;
    int64_t resets[MAX_RESETS];
    int reset_count = 0;
    const char *ring_path = nullptr;
    // Disk images: the drive's profile, given only with --fds-bios.
    const char *fds_bios = nullptr;
    int8_t fds_kind = -1; // -1: not given
    int8_t fds_write_at = -1;
    int8_t fds_crc_mode = -1;
    uint8_t fds_crc_check = 0;
    uint8_t fds_write_protect = 0;
    int32_t fds_boot_side = 0; // -1 none
    bool fds_boot_given = false;
    DiskEvent disk_events[MAX_DISK_EVENTS];
    int disk_event_count = 0;
};

static int take_boot_disk(void *record, const char *, char **values)
{
    TestrunOptions *o = (TestrunOptions *)record;
    const int32_t side = strcmp(values[0], "none") == 0 ? -1 : cyc_fds_parse_side(values[0]);
    if (side < 0 && strcmp(values[0], "none") != 0)
        return 0;
    o->fds_boot_side = side;
    o->fds_boot_given = true;
    return 1;
}

// FRAME:eject or FRAME:insert[=SIDE], kept in frame order (an event goes
// after those of its frame).
static int take_disk_event(void *record, const char *, char **values)
{
    TestrunOptions *o = (TestrunOptions *)record;
    const char *text = values[0];
    int64_t frame;
    const char *rest = nullptr;
    if (text[0] < '0' || text[0] > '9' || !cyc_parse_whole_prefix(text, 0, 1000000000, &frame, &rest) || *rest != ':')
        return 0;
    DiskEvent e = {frame, false, -1};
    rest++;
    if (strcmp(rest, "eject") == 0) {
        e.insert = false;
    } else if (strncmp(rest, "insert", 6) == 0 && (rest[6] == 0 || rest[6] == '=')) {
        e.insert = true;
        if (rest[6] == '=' && (e.side = cyc_fds_parse_side(rest + 7)) < 0)
            return 0;
    } else {
        return 0;
    }
    if (o->disk_event_count == MAX_DISK_EVENTS) {
        fprintf(stderr, "[testrun] --fds-event: at most %d events\n", MAX_DISK_EVENTS);
        return -1;
    }
    int at = o->disk_event_count;
    while (at > 0 && o->disk_events[at - 1].frame > frame) {
        o->disk_events[at] = o->disk_events[at - 1];
        at--;
    }
    o->disk_events[at] = e;
    o->disk_event_count++;
    return 1;
}

static int take_reset(void *record, const char *, char **values)
{
    TestrunOptions *o = (TestrunOptions *)record;
    if (o->reset_count == MAX_RESETS) {
        fprintf(stderr, "[testrun] --press-reset-at: at most %d presses\n", MAX_RESETS);
        return -1;
    }
    if (!cyc_parse_whole(values[0], 0, 1000000000, &o->resets[o->reset_count]))
        return 0;
    o->reset_count++;
    return 1;
}

#define FIELD(f) offsetof(TestrunOptions, f)
#define TEXT(n, f)                                                                                                     \
    {                                                                                                                  \
        n, CYC_OPT_TEXT, 1, 0, 0, 0, 0, FIELD(f), nullptr, nullptr, nullptr                                            \
    }
#define FRAME(n, f)                                                                                                    \
    {                                                                                                                  \
        n, CYC_OPT_INT, 1, 8, 0, 0, 1000000000, FIELD(f), nullptr, nullptr, frame_usage                                \
    }
#define WORD(n, f, words, usage)                                                                                       \
    {                                                                                                                  \
        n, CYC_OPT_WORD, 1, 1, 0, 0, 0, FIELD(f), words, nullptr, usage                                                \
    }
static const char *const frame_usage = "[testrun] %s: N, a whole number 0..1000000000\n";
static const CycOption testrun_options[] = {
    FRAME("--frames", frames),
    {"--cycles", CYC_OPT_INT, 1, 8, 0, 0, 1000000000000000LL, FIELD(cycles), nullptr, nullptr,
     "[testrun] %s: N, a whole number 0..1000000000000000\n"},
    TEXT("--nestest", nestest),
    {"--status6000", CYC_OPT_FLAG, 0, 1, 0, 0, 0, FIELD(status6000), nullptr, nullptr, nullptr},
    WORD("--region", region, "ntsc|pal", "[testrun] --region: ntsc or pal\n"),
    {"--align", CYC_OPT_INT, 1, 8, 0, 0, 4, FIELD(align), nullptr, nullptr, "[testrun] %s: N, 0..3 NTSC or 0..4 PAL\n"},
    WORD("--ram-init", ram_init, "pattern|zeros|ones", "[testrun] --ram-init: zeros, ones or pattern\n"),
    {"--press-reset-at", CYC_OPT_LIST, 1, 0, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_reset, frame_usage},
    TEXT("--screenshot", shot_path),
    FRAME("--shot-frame", shot_frame),
    TEXT("--hash-out", hash_path),
    TEXT("--trace-out", trace_path),
    FRAME("--trace-frame", trace_frame),
    TEXT("--state-out", state_path),
    FRAME("--state-frame", state_frame),
    TEXT("--mem-out", mem_path),
    FRAME("--mem-frame", mem_frame),
    TEXT("--ring-out", ring_path),
    TEXT("--fds-bios", fds_bios),
    WORD("--fds-profile", fds_kind, "mesen|mesen2|hardware", "[testrun] --fds-profile: mesen, mesen2 or hardware\n"),
    WORD("--fds-write-at", fds_write_at, "head|mesen", "[testrun] --fds-write-at: head or mesen\n"),
    WORD("--fds-crc", fds_crc_mode, "computed|mesen", "[testrun] --fds-crc: computed or mesen\n"),
    {"--fds-crc-check", CYC_OPT_FLAG, 0, 1, 0, 0, 0, FIELD(fds_crc_check), nullptr, nullptr, nullptr},
    {"--fds-write-protect", CYC_OPT_FLAG, 0, 1, 0, 0, 0, FIELD(fds_write_protect), nullptr, nullptr, nullptr},
    {"--fds-boot-disk", CYC_OPT_LIST, 1, 0, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_boot_disk,
     "[testrun] --fds-boot-disk: none or a side (1A, 1B, 2A ..., A, B or a number below 256)\n"},
    {"--fds-event", CYC_OPT_LIST, 1, 0, 0, 0, 0, CYC_OPT_NO_DEST, nullptr, take_disk_event,
     "[testrun] --fds-event: FRAME:eject or FRAME:insert[=SIDE]\n"},
};
#undef WORD
#undef FRAME
#undef TEXT
#undef FIELD

// -1 to go on, else the exit code.
static int parse_options(int argc, char **argv, TestrunOptions *o)
{
    for (int i = 1; i < argc; i++) {
        const int taken = cyc_option_take(testrun_options, sizeof testrun_options / sizeof testrun_options[0], argc,
                                          argv, &i, o, nullptr, stderr);
        if (taken == CYC_OPT_REFUSED)
            return 2;
        if (taken == CYC_OPT_TAKEN)
            continue;
        if (argv[i][0] != '-' && !o->rom) {
            o->rom = argv[i];
            continue;
        }
        fprintf(stderr, "[testrun] unknown argument: %s\n", argv[i]);
        usage();
        return 2;
    }
    if (!o->rom) {
        usage();
        return 2;
    }
    if (o->shot_frame >= 0 && !o->shot_path) {
        fprintf(stderr, "[testrun] --shot-frame needs --screenshot FILE\n");
        return 2;
    }
    const bool disk_options = o->fds_kind >= 0 || o->fds_write_at >= 0 || o->fds_crc_mode >= 0 || o->fds_crc_check ||
                              o->fds_write_protect || o->fds_boot_given || o->disk_event_count > 0;
    if (disk_options && !o->fds_bios) {
        fprintf(stderr, "[testrun] the --fds- options need --fds-bios BIOS\n");
        return 2;
    }
    return -1;
}

// Every output is checked before the machine runs: a missing folder or a
// folder in the way ends the run before any file is made.
static bool outputs_writable(const TestrunOptions &o)
{
    const struct {
        const char *path;
        int kind;
    } outputs[] = {
        {o.hash_path, CYC_OUTPUT_STREAM},  {o.trace_frame >= 0 ? o.trace_path : nullptr, CYC_OUTPUT_STREAM},
        {o.state_path, CYC_OUTPUT_STREAM}, {o.mem_path, CYC_OUTPUT_STREAM},
        {o.ring_path, CYC_OUTPUT_STREAM},  {o.shot_path, CYC_OUTPUT_REPLACE},
    };
    for (const auto &out : outputs) {
        char reason[160];
        if (out.path && !cyc_file_check_output(out.path, out.kind, reason, sizeof reason)) {
            fprintf(stderr, "[testrun] %s: %s\ncannot write %s\n", out.path, reason, out.path);
            return false;
        }
    }
    return true;
}

// The disk image with its BIOS, through the disk loader and the profile of
// the --fds- options.
static bool load_disk(const TestrunOptions &o, const std::vector<uint8_t> &image)
{
    std::vector<uint8_t> bios;
    if (!read_file(o.fds_bios, 0, "a BIOS", bios))
        return false;
    if (bios.size() != 8192) {
        fprintf(stderr, "[testrun] %s: a BIOS is 8192 bytes, this file has %zu\n", o.fds_bios, bios.size());
        return false;
    }
    CycFdsProfile p;
    cyc_fds_profile_init(&p);
    if (o.fds_kind >= 0)
        p.kind = (uint32_t)o.fds_kind;
    if (o.fds_write_at >= 0)
        p.write_at = (uint32_t)o.fds_write_at;
    if (o.fds_crc_mode >= 0)
        p.crc_mode = (uint32_t)o.fds_crc_mode;
    p.crc_check = o.fds_crc_check;
    p.write_protect = o.fds_write_protect;
    const size_t dot = strlen(o.rom) >= 3 ? strlen(o.rom) - 3 : 0;
    p.qd_layout = strcmp(o.rom + dot, ".qd") == 0 || strcmp(o.rom + dot, ".QD") == 0;
    p.boot_side = o.fds_boot_side;
    if (!cyc_fds_load(bios.data(), bios.size(), image.data(), image.size(), &p)) {
        fprintf(stderr, "[testrun] %s: not a disk image with at least one side\n", o.rom);
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    TestrunOptions opt;
    int code = parse_options(argc, argv, &opt);
    if (code >= 0)
        return code;
    if (opt.ram_init >= 0)
        cyc_cpu.ram_init = (uint8_t)opt.ram_init;
    std::vector<uint8_t> image;
    if (!read_file(opt.rom, 16, "an image", image))
        return 2;
    if (opt.fds_bios) {
        if (!load_disk(opt, image))
            return 2;
    } else {
        char err[256] = "";
        if (!cyc_cart_load_ines_ex(image.data(), image.size(), err, sizeof err)) {
            fprintf(stderr, "[testrun] %s: %s\n", opt.rom, err);
            return 2;
        }
    }
    const uint32_t region = opt.region >= 0 ? (uint32_t)opt.region : (uint32_t)cyc_machine_header_pal();
    if (!cyc_machine_set_region(region)) {
        fprintf(stderr, "[testrun] %s: PAL timing is not supported for this image\n", opt.rom);
        return 2;
    }
    if (opt.align > (region ? 4 : 3)) {
        fprintf(stderr, "[testrun] --align: 0..%d for this region\n", region ? 4 : 3);
        return 2;
    }
    if (!outputs_writable(opt))
        return 2;
    testrun_power_on((uint32_t)opt.align);
    FrameOutputs out;
    out.trace_frame = opt.trace_frame;
    out.state_path = opt.state_path;
    out.state_frame = opt.state_frame;
    out.mem_path = opt.mem_path;
    out.mem_frame = opt.mem_frame;
    out.shot_path = opt.shot_path;
    out.shot_frame = opt.shot_frame;
    out.reset_count = opt.reset_count;
    memcpy(out.resets, opt.resets, sizeof out.resets);
    out.disk_events = opt.disk_events;
    out.disk_event_count = opt.disk_event_count;
    // Hash lines and traces need every cycle folded into the trace hash.
    if (opt.hash_path && !open_out(out.hash, opt.hash_path))
        return 2;
    if (opt.trace_path && opt.trace_frame >= 0 && !open_out(out.trace, opt.trace_path)) {
        close_out(out.hash);
        return 2;
    }
    if (out.hash.f || out.trace.f)
        cyc_trace_on = 1;

    int rc = 0;
    if (opt.nestest) {
        rc = run_nestest(opt.nestest);
    } else if (opt.status6000) {
        rc = run_status6000(opt.frames >= 0 ? (long)opt.frames : 6000, out);
    } else {
        if (opt.cycles >= 0) {
            // Whole instructions until the count is reached; the reset step first.
            if (cyc_cpu.reset_step)
                cyc_cpu_reset_step();
            while (cyc_hw.cycles < (unsigned long long)opt.cycles)
                cyc_cpu_step();
        }
        for (long f = 0; f < opt.frames; f++)
            run_frame_with_outputs(f, out);
        printf("ran %u frames, %llu cycles; pc=$%04X a=%02X x=%02X y=%02X s=%02X p=%02X\n", cyc_frame_number,
               (unsigned long long)cyc_hw.cycles, cyc_cpu.pc, cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s,
               cyc_cpu_pack_status(0));
        if (cyc_cpu.halted) {
            printf("CPU halted by a JAM at $%04X\n", cyc_cpu.pc);
            rc = 1;
        }
    }
    if (out.shot_path && !out.shot_written && !opt.nestest) {
        if (out.shot_frame < 0) {
            write_screenshot(out);
        } else {
            fprintf(stderr, "[testrun] no screenshot: the run ended after %ld frames, before frame %ld\n",
                    out.frames_run, (long)out.shot_frame);
            out.failed = true;
        }
    }
    if (!opt.nestest) {
        if (out.state_path && out.state_frame < 0)
            dump_to(out.state_path, cyc_diag_dump_state, out);
        if (out.mem_path && out.mem_frame < 0)
            dump_to(out.mem_path, cyc_diag_dump_memory, out);
    }
    if (opt.ring_path)
        dump_to(opt.ring_path, ring_dump, out);
    if (!close_out(out.hash))
        out.failed = true;
    if (!close_out(out.trace))
        out.failed = true;
    return out.failed ? 2 : rc;
}
