// The headless frame loop and its outputs: hash lines, traces, dumps,
// screenshots, frame log, WAV, event-ring dump, miss log and the report.
// Inputs are read and every output path is checked before the first frame;
// after the last one the outputs are closed, the battery save is written and
// only then are failed outputs reported, so a bad output never costs the
// player's save.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdio_ext.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture_files.h"
#include "cyc_disk.h"
#include "build_constants.h"
#include "cli_options.h"
#include "cyc_machine.h"
#include "cyc_cheat.h"
#include "cyc_input_script.h"
#include "cyc_mods.h"
#include "cyc_state.h"
#include "cyc_native.h"
#include "diag_log.h"
#include "file_io.h"
#include "frame_log.h"
#include "image_writers.h"
#include "miss_log.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"
#include "testrom_harness.h"

// Plays the machine frame by frame from scripted input and writes what the options ask for. Each
// pass of the loop in cyc_headless_run sets the input, runs one frame, paces it if wanted and then
// feeds the per-frame outputs. Long-lived files go through StreamOut, which remembers its first
// error, while messages gather in one Failures object that also decides the exit code. Globals
// such as cyc_trace_file and cyc_frame_log_file borrow these streams, so they are cleared before
// the streams close.
static double now_seconds(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void sleep_seconds(double s)
{
    timespec ts;
    ts.tv_sec = (time_t)s;
    ts.tv_nsec = (long)((s - (double)ts.tv_sec) * 1e9);
    // On an interrupt nanosleep puts the time still left into ts, so the next round sleeps only
    // the rest instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// "%.*s_%05ld%s": the path up to an extension that lies in its last
// component, the frame index, then the extension (".png" when none).
static std::string numbered_name(const char *path, int64_t frame)
{
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '/');
    const char *bslash = strrchr(path, '\\');
    if (bslash > slash)
        slash = bslash;
    // A dot before the last separator belongs to a directory. Frame 7 turns "out/shot.bmp" into
    // "out/shot_00007.bmp", but "a.b/shot" into "a.b/shot_00007.png".
    const bool has_ext = dot && (!slash || dot > slash);
    char number[32];
    snprintf(number, sizeof number, "_%05ld", (long)frame);
    return has_ext ? std::string(path, (size_t)(dot - path)) + number + dot : std::string(path) + number + ".png";
}

// What went wrong with the outputs, reported after the battery save.
struct Failures {
    std::string text;
    bool any = false;

    // Takes a finished message as it stands; add() builds the two-line form with path and reason
    // that output_ok prints too.
    void line(const std::string &text)
    {
        this->text += text + "\n";
        any = true;
    }
    void add(const char *path, const char *reason)
    {
        text += "[cyc run] ";
        text += path;
        text += ": ";
        text += reason;
        text += "\ncannot write ";
        text += path;
        text += "\n";
        any = true;
    }
};

// A file the run streams into. After a failure nothing more is written to
// it, and a regular file is emptied and removed at the close: no output is
// left half-written.
struct StreamOut {
    // Borrowed, not copied: the string must outlive the stream, because the close uses it to
    // remove the file and to name it in the report.
    const char *path = nullptr;
    FILE *file = nullptr;
    bool regular = false; // the run created or truncated a regular file
    int error = 0;        // errno of the first failure
};

// On failure the file stays null, which stream_ok and stream_close both treat as nothing to do, so
// a stream that was never opened needs no special case.
static bool stream_open(StreamOut *s, const char *path, const char *mode, Failures *f)
{
    s->path = path;
    s->file = fopen(path, mode);
    if (!s->file) {
        f->add(path, cyc_file_error_text(errno));
        return false;
    }
    struct stat st;
    // Devices and pipes count as not regular, so the later clean-up neither truncates nor unlinks
    // them.
    s->regular = fstat(fileno(s->file), &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

// Takes note of a failed write; true while the stream holds.
static bool stream_ok(StreamOut *s)
{
    // The error flag may have been raised by an earlier write, with errno 0 by now; EIO then
    // stands in so that the error is never recorded as 0, which means no failure. A recorded error
    // is not replaced.
    if (s->file && !s->error && ferror(s->file))
        s->error = errno ? errno : EIO;
    return s->file && !s->error;
}

// The same file still sits at the path (not a link to it): safe to remove.
static void remove_made(const char *path, int fd)
{
    struct stat open_st, path_st;
    // The descriptor must still be open, as it identifies the file the run opened. If the path has
    // since been renamed over or replaced by a link, the device and inode or the file type differ
    // and the path is left alone.
    if (fstat(fd, &open_st) == 0 && lstat(path, &path_st) == 0 && S_ISREG(path_st.st_mode) &&
        open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino)
        unlink(path);
}

static void stream_close(StreamOut *s, Failures *f)
{
    if (!s->file)
        return;
    // Flushing first brings out errors that buffering has hidden, such as a full disk, while the
    // file can still be emptied and removed. After fclose the descriptor that the removal relies
    // on would be gone.
    if (!s->error && fflush(s->file) != 0)
        s->error = errno;
    stream_ok(s);
    if (s->error && s->regular) {
        // Bytes still buffered are dropped, so the close writes nothing back.
        __fpurge(s->file);
        if (ftruncate(fileno(s->file), 0) == 0)
            remove_made(s->path, fileno(s->file));
    }
    if (fclose(s->file) != 0 && !s->error)
        s->error = errno;
    s->file = nullptr;
    if (s->error) {
        std::string reason = cyc_file_error_text(s->error);
        if (s->regular)
            reason += "; the incomplete file was removed";
        f->add(s->path, reason.c_str());
    }
}

// A text dump written whole at its frame.
static void write_text_dump(const char *path, void (*dump)(FILE *), Failures *f)
{
    StreamOut s;
    if (!stream_open(&s, path, "w", f))
        return;
    // The dump function returns nothing, so a failed write is noticed by the flush and the error
    // flag in stream_close.
    dump(s.file);
    stream_close(&s, f);
}

// Every output is checked before the first frame, without creating
// anything, so that a bad path refuses the run while nothing is written.
// 1 when the output may be written: its place takes it and it is none of
// the files the run reads or the player keeps (image, saves).
static bool output_ok(const char *path, int kind, const CycRunOptions *o, const CycRunImage *img)
{
    char reason[160];
    if (!cyc_file_check_output(path, kind, reason, sizeof reason)) {
        fprintf(stderr, "[cyc run] %s: %s\ncannot write %s\n", path, reason, path);
        return false;
    }
    const struct {
        const char *path;
        const char *what;
    } kept[] = {
        {o->image_path, "the game image"}, {img->save_path, "the battery save"}, {img->datach_path, "the Datach save"}};
    for (const auto &k : kept) {
        if (k.path && !cyc_save_same_file(path, k.path)) {
            fprintf(stderr, "[cyc run] %s: %s; outputs must name other files\ncannot write %s\n", path, k.what, path);
            return false;
        }
    }
    return true;
}

static bool outputs_writable(const CycRunOptions *o, const CycRunImage *img)
{
    // A null path is skipped, so a trace or dump whose frame is negative is not checked: it will
    // not be written. The STREAM rows are the files opened through stream_open. A new output
    // option needs a row here, or its path is first tested when it is written.
    const struct {
        const char *path;
        int kind;
    } outputs[] = {
        {o->hash_out, CYC_OUTPUT_STREAM},
        {o->trace_frame >= 0 ? o->trace_out : nullptr, CYC_OUTPUT_STREAM},
        {o->frame_log, CYC_OUTPUT_STREAM},
        {o->wav_out, CYC_OUTPUT_STREAM},
        {o->state_frame >= 0 ? o->state_out : nullptr, CYC_OUTPUT_STREAM},
        {o->mem_frame >= 0 ? o->mem_out : nullptr, CYC_OUTPUT_STREAM},
        {o->ring_out, CYC_OUTPUT_STREAM},
        {o->ram_view_list, CYC_OUTPUT_STREAM},
        {o->miss_log, CYC_OUTPUT_MERGE},
        {o->capture_log, CYC_OUTPUT_MERGE},
        {o->screenshot, CYC_OUTPUT_REPLACE},
        {o->present_out, CYC_OUTPUT_REPLACE},
    };
    for (const auto &out : outputs)
        if (out.path && !output_ok(out.path, out.kind, o, img))
            return false;
    for (uint32_t k = 0; k < cyc_save_state_count; k++)
        if (!output_ok(cyc_save_state_schedule[k].path, CYC_OUTPUT_REPLACE, o, img))
            return false;
    return true;
}

// The game module's picture when it gives one of 1..8192 pixels each way.
static const uint32_t *module_picture(int *width, int *height)
{
    const CycGameModule *m = cyc_game_module_get();
    if (!m || !m->picture)
        return nullptr;
    int w = 0, h = 0;
    const uint32_t *p = m->picture(m->user, &w, &h);
    // The caller's width and height are set only after this test, so a refused picture leaves them
    // alone and present_shot falls back to cyc_present_picture. The limit also bounds the copy:
    // 8192 x 8192 pixels of 4 bytes are 256 MiB.
    if (!p || w < 1 || w > 8192 || h < 1 || h > 8192)
        return nullptr;
    *width = w;
    *height = h;
    return p;
}

// The presented picture is copied into a buffer that only grows, so status
// captions can be drawn into the copy. A failure goes to the run's report,
// or to stderr at once without one.
static void present_shot(const char *path, int64_t frame, bool numbered, Failures *f)
{
    // Kept between calls, so a run that shoots many frames reuses one buffer. That also means two
    // calls must not overlap.
    static uint32_t *copy;
    static size_t capacity;
    int width = 0, height = 0;
    const uint32_t *pixels = module_picture(&width, &height);
    if (!pixels)
        pixels = cyc_present_picture(&width, &height);
    const size_t count = (size_t)width * (size_t)height;
    if (count > capacity) {
        // The result goes into its own variable because a failed realloc leaves the old block
        // valid; copy and capacity then still belong together for the next call.
        uint32_t *grown = (uint32_t *)realloc(copy, count * sizeof *copy);
        if (!grown) {
            fputs("cannot allocate presentation screenshot\n", stderr);
            return;
        }
        copy = grown;
        capacity = count;
    }
    memcpy(copy, pixels, count * sizeof *copy);
    const std::string name = numbered ? numbered_name(path, frame) : std::string(path);
    char reason[160];
    if (cyc_png_write_ex(name.c_str(), copy, width, height, reason, sizeof reason))
        return;
    if (f)
        f->add(name.c_str(), reason);
    else
        fprintf(stderr, "[cyc run] %s: %s\ncannot write %s\n", name.c_str(), reason, name.c_str());
}

void cyc_present_shot_write(const char *path, int64_t frame, uint64_t frame_ms, bool numbered)
{
    (void)frame_ms;
    present_shot(path, frame, numbered, nullptr);
}

// The light gun's state from the given frame on; it holds until a later entry replaces it.
struct ZapperEntry {
    int64_t frame;
    int32_t x, y, trigger;
};

// The next blank- or tab-separated field of [*p, end) as a whole number.
static bool zapper_field(const char **p, const char *end, int64_t min, int64_t max, int64_t *out)
{
    while (*p < end && (**p == ' ' || **p == '\t'))
        (*p)++;
    // Room for 23 characters and the terminator, enough for the 19 digits of INT64_MAX with a
    // sign. A longer field is refused, not cut, since a cut number could still parse.
    char field[24];
    size_t n = 0;
    while (*p < end && **p != ' ' && **p != '\t') {
        if (n + 1 >= sizeof field)
            return false;
        field[n++] = *(*p)++;
    }
    field[n] = 0;
    // At the end of the line no character is collected, so a missing field fails here through n
    // being 0.
    return n && cyc_parse_whole(field, min, max, out);
}

// Reads the Zapper schedule; -1 on success, else the exit code.
static int read_zapper_input(const char *path, std::vector<ZapperEntry> *out)
{
    uint8_t *text = nullptr;
    size_t size = 0;
    char reason[160];
    if (cyc_file_read_checked(path, 0, (size_t)64 << 20, "a Zapper schedule", &text, &size, reason, sizeof reason) !=
        CYC_READ_OK) {
        fprintf(stderr, "[cyc run] %s: %s\n", path, reason);
        fprintf(stderr, "cannot read Zapper input %s\n", path);
        return 2;
    }
    int64_t last = 0;
    bool ok = true;
    for (size_t at = 0; at < size && ok;) {
        size_t eol = at;
        while (eol < size && text[eol] != '\n')
            eol++;
        const char *p = (const char *)text + at;
        const char *end = (const char *)text + eol;
        // The position moves on before any of the checks, so the continue for blank and
        // comment-only lines still reaches the next line. A last line without a newline leaves it
        // past size, which ends the loop.
        at = eol + 1;
        // Lines of up to 255 characters, "#" to the end a comment.
        if (end - p > 255) {
            ok = false;
            break;
        }
        if (const void *hash = memchr(p, '#', (size_t)(end - p)))
            end = (const char *)hash;
        // Trailing blanks and the carriage return of a CRLF line must go first, because the field
        // parser stops at a separator and the line is accepted only when p lands exactly on end.
        while (end > p && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t'))
            end--;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        if (p == end)
            continue;
        int64_t frame, x, y, trigger;
        // Passing the previous frame as the minimum keeps the schedule in order: after "5 10 20 1"
        // a line for frame 5 is accepted and one for frame 4 is refused. With last starting at 0,
        // negative frames fail too. The final p == end rejects a fifth field.
        ok = zapper_field(&p, end, last, INT64_MAX, &frame) && zapper_field(&p, end, INT32_MIN, INT32_MAX, &x) &&
             zapper_field(&p, end, INT32_MIN, INT32_MAX, &y) && zapper_field(&p, end, 0, 1, &trigger) && p == end;
        if (ok) {
            last = frame;
            out->push_back({frame, (int32_t)x, (int32_t)y, (int32_t)trigger});
        }
    }
    free(text);
    if (!ok) {
        fprintf(stderr, "%s: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", path);
        return 2;
    }
    return -1;
}

static double percent(uint64_t part, uint64_t all)
{
    // A run without cycles has a total of 0 and prints 0.0 instead of dividing by zero.
    return all ? 100.0 * (double)part / (double)all : 0.0;
}

// The machine's cycle count when this run's frames began: a loaded state
// brings the cycles of the run that saved it, which the shares leave out.
static uint64_t report_first_cycle;

// The frame number printed is the absolute one, so after a loaded state it includes the frames
// before that state, while the cycles cover only this run.
static void print_report(int64_t frames, const char *suffix)
{
    const uint64_t cycles = cyc_machine_cycles() - report_first_cycle;
    const uint64_t native = cyc_stat_native_cycles;
    printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n",
           cyc_native_enabled ? "native" : "interp-only", (long)frames, (unsigned long long)cycles,
           (unsigned long long)native, percent(native, cycles), suffix);
    printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)cyc_credit.cycles,
           (unsigned long long)cyc_credit.intervals);
    printf("sprite_output_spans: spans=%llu dots=%llu\n", (unsigned long long)cyc_ppu_stats.span_count,
           (unsigned long long)cyc_ppu_stats.span_dots);
    printf("raster_output_tiles: tiles=%llu\n", (unsigned long long)cyc_ppu_stats.raster_tiles);
    // The APU's constant-output spans of the fast-mode catch-up.
    printf("apu_event_spans: spans=%llu cycles=%llu\n", (unsigned long long)cyc_apu_stats.constant_spans,
           (unsigned long long)cyc_apu_stats.constant_skipped_cycles);
    if (cycles && (cyc_ramview_count() || cyc_stat_ramview_cycles)) {
        // RAM view cycles are contained in the native count, so the ROM share is the difference.
        // With 1000 cycles, 800 native and 200 of them in RAM views, this prints ROM 600 (60.0%)
        // and RAM views 200 (20.0%).
        const uint64_t rom = native - cyc_stat_ramview_cycles;
        printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n", (unsigned long long)rom, percent(rom, cycles),
               (unsigned long long)cyc_stat_ramview_cycles, percent(cyc_stat_ramview_cycles, cycles));
    }
    if (cyc_native_enabled && native != cycles) {
        const uint64_t rom = cyc_stat_interp_rom_cycles, ram = cyc_stat_interp_ram_cycles;
        printf("  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no "
               "view covers: --capture-log)",
               (unsigned long long)rom, percent(rom, cycles), (unsigned long long)ram, percent(ram, cycles));
        // One counter is printed under two labels: on the disk system it is PRG RAM, on a
        // cartridge anything from $6000 that the ROM and RAM counters did not take.
        if (cyc_stat_interp_other_cycles && cyc_fds_is_disk_system())
            printf("  PRG RAM %llu (%.1f%%, disk code no view covers: --capture-log)",
                   (unsigned long long)cyc_stat_interp_other_cycles, percent(cyc_stat_interp_other_cycles, cycles));
        else if (cyc_stat_interp_other_cycles)
            printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)",
                   (unsigned long long)cyc_stat_interp_other_cycles, percent(cyc_stat_interp_other_cycles, cycles));
        if (cyc_stat_interp_io_cycles)
            printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)cyc_stat_interp_io_cycles,
                   percent(cyc_stat_interp_io_cycles, cycles));
        printf("\n");
    }
    if (cyc_ramview_compiled_count())
        printf("  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu "
               "invalidated by stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
               cyc_ramview_compiled_count(), cyc_ramview_count(), (unsigned long long)cyc_stat_ramview_entries,
               (unsigned long long)cyc_stat_ramview_validated, (unsigned long long)cyc_stat_ramview_rejected,
               (unsigned long long)cyc_stat_ramview_invalidated, (unsigned long long)cyc_stat_ramview_exits,
               (unsigned long long)cyc_stat_interp_ram_insns);
    if (const uint32_t sites = cyc_hooks_site_count()) {
        // The calls array is not in print order: index 1 is the calls, 0 the scopes, 3 the cycles
        // and 2 the failures.
        uint64_t hooks[3], calls[4];
        cyc_hooks_stats(-1, hooks);
        cyc_mod_call_stats(calls);
        printf("mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu "
               "in %llu scopes, %llu cycles, %llu failed\n",
               sites, (unsigned long long)hooks[0], (unsigned long long)hooks[1], (unsigned long long)hooks[2],
               (unsigned long long)calls[1], (unsigned long long)calls[0], (unsigned long long)calls[3],
               (unsigned long long)calls[2]);
    }
}

// The capture log's writer keeps the reason of its failure here.
static char capture_reason[160];

// The callback only returns a status, so the reason travels through capture_reason to the failure
// report after cyc_capture_write_log.
static int capture_writer(const char *path, const void *data, size_t length)
{
    return cyc_file_write_atomic_ex(path, data, length, capture_reason, sizeof capture_reason);
}

static FILE *capture_reader(const char *path, int *refused)
{
    // A missing log is normal on a first run: the result is null with refused 0. A log that exists
    // but cannot be opened sets refused, so that the caller can tell it from an empty history.
    int status = CYC_READ_OK;
    char why[96];
    FILE *f = cyc_file_open_checked(path, CYC_FILE_READ_MAX, "the capture log", &status, why, sizeof why);
    *refused = !f && status != CYC_READ_MISSING;
    if (*refused)
        snprintf(capture_reason, sizeof capture_reason, "cannot read the previous log: %s; it is kept", why);
    return f;
}

// Takes the machine's own 256x240 picture, not the presented one that present_shot writes.
static void screenshot(const char *path, Failures *f)
{
    char reason[160];
    if (!cyc_png_write_ex(path, cyc_machine_picture_rgb(), 256, 240, reason, sizeof reason))
        f->add(path, reason);
}

// The WAV is finished with a header that counts the samples the file really
// holds, also after a failed write; a file whose header cannot be written is
// removed.
static void wav_close(CycWavOut *wav, StreamOut *s, int rate, Failures *f)
{
    if (!s->file)
        return;
    // The flush must come before the size is read below, otherwise samples still in the buffer
    // would be missing from the count.
    if (!s->error && fflush(s->file) != 0)
        s->error = errno;
    stream_ok(s);
    uint64_t samples = wav->samples;
    struct stat st;
    if (s->error && s->regular && fstat(fileno(s->file), &st) == 0) {
        // The header takes 44 bytes and a sample 2. A file of 1045 bytes holds (1045 - 44) / 2 =
        // 500 whole samples and is cut to 1044 bytes. The smaller of this and the appended count
        // is used, and a file shorter than its header counts as 0 samples.
        const uint64_t held = st.st_size > 44 ? (uint64_t)(st.st_size - 44) / 2 : 0;
        samples = held < samples ? held : samples;
        // A half sample at the end goes (when it cannot, the header still
        // counts only whole samples).
        [[maybe_unused]] const int cut = ftruncate(fileno(s->file), (off_t)(44 + samples * 2));
    }
    // Samples that never reached the file are dropped before the header is
    // written over the start.
    if (s->error)
        __fpurge(s->file);
    // The error flag of an earlier write is sticky; it is cleared because the header write is
    // judged by itself, while s->error still remembers the first failure.
    clearerr(s->file);
    const bool header = cyc_wav_write_header(s->file, rate, samples) && fflush(s->file) == 0;
    if (!header && !s->error)
        s->error = errno ? errno : EIO;
    // The file is closed here and not through stream_close, which would empty and remove a regular
    // file that has an error. If this close fails as well, its error is reported in place of the
    // shortened length.
    if (header && s->error) {
        // A shorter but complete recording stays.
        char reason[200];
        snprintf(reason, sizeof reason, "%s; the file holds the first %llu samples", cyc_file_error_text(s->error),
                 (unsigned long long)samples);
        if (fclose(s->file) != 0) {
            s->error = errno;
            s->file = nullptr;
            f->add(s->path, cyc_file_error_text(s->error));
            return;
        }
        s->file = nullptr;
        f->add(s->path, reason);
        return;
    }
    // Reached with no error, or when the header could not be written; in the second case
    // stream_close removes the regular file.
    stream_close(s, f);
}

// Returns 0 on success and 2 when the run is refused or an output or save fails; with acccoin an
// otherwise clean run returns the test ROM's own code. Both arguments are only read and must stay
// valid throughout, as streams and the PRG pointer refer into them.
int cyc_headless_run(const CycRunOptions *o, const CycRunImage *img)
{
    // Inputs first, then the outputs, before any file is made.
    std::vector<ZapperEntry> zapper;
    if (o->zapper_input) {
        if (o->zapper_port < 0) {
            fputs("--zapper-input needs a Zapper port\n", stderr);
            return 2;
        }
        int code = read_zapper_input(o->zapper_input, &zapper);
        if (code >= 0)
            return code;
    }
    if (!outputs_writable(o, img))
        return 2;

    Failures failures;
    StreamOut hash, trace, frame_log, wav_stream;
    // Closes what was opened when a later open fails: nothing is left behind.
    auto abandon = [&]() {
        // Removal comes before fclose because remove_made compares the path with the open
        // descriptor. Streams not opened yet are null and skipped, so this can be called at any
        // stage of the set-up.
        for (StreamOut *s : {&hash, &trace, &frame_log, &wav_stream}) {
            if (!s->file)
                continue;
            if (s->regular)
                remove_made(s->path, fileno(s->file));
            fclose(s->file);
            s->file = nullptr;
        }
        fputs(failures.text.c_str(), stderr);
        // This global may hold the FILE just closed, so it must not survive the return.
        cyc_frame_log_file = nullptr;
        return 2;
    };
    if (o->hash_out) {
        if (!stream_open(&hash, o->hash_out, "w", &failures))
            return abandon();
        // The hash lines print cyc_trace_hash, so tracing is switched on even when no trace file
        // is wanted.
        cyc_trace_on = 1;
    }
    if (o->trace_out && o->trace_frame >= 0) {
        if (!stream_open(&trace, o->trace_out, "w", &failures))
            return abandon();
        cyc_trace_on = 1;
    }
    if (o->capture_log) {
        // A crash while writing keeps the previous history.
        cyc_capture_file_writer = capture_writer;
        cyc_capture_file_reader = capture_reader;
        cyc_capture_enable();
    }
    if (o->miss_log && !cyc_miss_log_alloc()) {
        fputs("cannot allocate the miss-log histograms\n", stderr);
        return abandon();
    }
    if (o->frame_log) {
        if (!stream_open(&frame_log, o->frame_log, "wb", &failures))
            return abandon();
        cyc_frame_log_file = frame_log.file;
        if (!cyc_frame_log_begin(frame_log.file) || !stream_ok(&frame_log)) {
            failures.add(o->frame_log, cyc_file_error_text(frame_log.error ? frame_log.error : EIO));
            return abandon();
        }
        cyc_frame_log_first = o->frame_log_first;
        cyc_frame_log_last = o->frame_log_last;
        // In this mode the machine calls the hook at scanline 240, in the middle of cyc_run_frame.
        // Otherwise the loop writes the record after the frame; its test of frame_log_mesen keeps
        // a frame from being logged twice.
        if (o->frame_log_mesen) {
            cyc_line_callback = cyc_frame_log_hook;
            cyc_line_callback_scanline = 240;
        }
    }
    const int rate = (int)cyc_game_module_audio_rate(48000);
    // The file stays null when there is no WAV path or the audio cannot be enabled, and that alone
    // turns off the audio step in the loop.
    CycWavOut wav = {nullptr, o->wav_out, 0, 0};
    if (o->wav_out) {
        if (!cyc_audio_enable(rate)) {
            fprintf(stderr, "%s has no audio output\n", cyc_machine_log_prefix());
        } else {
            if (!stream_open(&wav_stream, o->wav_out, "wb", &failures))
                return abandon();
            wav.file = wav_stream.file;
            // A header with 0 samples reserves the first bytes of the file; wav_close writes the
            // real count over it.
            cyc_wav_write_header(wav.file, rate, 0);
            const int32_t kind = o->console_given ? o->console : cyc_native_default_console;
            printf("audio: %d Hz, %s output stage%s\n", rate, cyc_audio_console_name(cyc_audio_console()),
                   kind == 0 ? " (the board's default)" : "");
        }
    }
    CycTestRomState acccoin;
    CycSpamState spam;
    const uint8_t *prg = img->bytes + img->header.data_offset;
    cyc_testrom_reset(&acccoin);
    // spam is filled only for a page of 0 or more, and the loop and the final summary make the
    // same test before they read it.
    if (o->spam_page >= 0)
        cyc_spam_setup(&spam, prg, img->header.prg_size, (uint32_t)o->spam_page, (uint32_t)o->spam_row, o->spam_seed,
                       !o->spam_no_dpad);
    if (o->input_path) {
        cyc_input_script_state.other_disk_events = o->disk_event_count;
        if (!cyc_input_script_load(o->input_path))
            return abandon();
    }
    int64_t i = 0;
    if (o->load_state) {
        char error[256];
        if (!cyc_state_load_file(o->load_state, error, sizeof error)) {
            fprintf(stderr, "--load-state %s: %s\n", o->load_state, error);
            return abandon();
        }
        cyc_game_module_state_loaded();
        // Frame numbers go on from the saved run, so o->frames is an absolute end, not a length:
        // with a state at frame 600 and a limit of 1000, frames 600 to 999 run. The disk and cheat
        // schedules are moved to the same number so they do not start from frame 0 again.
        i = cyc_frame_number;
        cyc_disk_events_skip_to(i);
        cyc_cheat_skip_to(i);
        if (cyc_replay_exact && img->is_disk)
            cyc_disk_swapper_cancel(cyc_disk_swapper_get());
        printf("state: loaded %s, continuing at frame %ld\n", o->load_state, (long)i);
        // Must be read after the load, when the machine already carries the saved run's cycles.
        report_first_cycle = cyc_machine_cycles();
    }
    size_t zapper_next = 0;
    // Entries before the first frame are passed over without being applied. An entry for exactly
    // this frame stays due.
    while (zapper_next < zapper.size() && zapper[zapper_next].frame < i)
        zapper_next++;
    if (o->extra_scanlines >= 0 && !cyc_machine_set_extra_scanlines((uint32_t)o->extra_scanlines)) {
        fputs("--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n", stderr);
        return abandon();
    }

    const double start = now_seconds();
    double deadline = start;
    // Frames inside the assists' load spans and their wall time.
    int64_t load_frames = 0;
    double load_seconds = 0;
    std::vector<int16_t> samples(4096);
    for (;; i++) {
        if (o->acccoin && acccoin.done)
            break;
        // A test ROM run without an explicit frame count has no limit here and goes on until
        // acccoin.done; with a count, whichever comes first ends it.
        if (i >= o->frames && !(o->acccoin && !o->frames_given))
            break;
        if (o->barcode && i == o->barcode_frame)
            cyc_machine_datach_barcode(o->barcode, o->barcode_module_cycles);
        // The three input sources exclude each other. With spam or acccoin only pad 0 is driven,
        // pad 1 stays 0, and neither the input script nor the game module's input call runs.
        uint8_t pads[2] = {0, 0};
        if (o->spam_page >= 0) {
            pads[0] = cyc_spam_next_input(&spam, cyc_machine_cpu_ram(), stdout);
        } else if (o->acccoin) {
            pads[0] = cyc_acccoin_next_input(&acccoin, cyc_machine_cpu_ram());
        } else {
            // The script's steps, the extra values, then the game module,
            // which may change the two pads before they are latched.
            const CycInputScriptState &in = cyc_input_script_state;
            cyc_input_script_apply(i, false);
            uint8_t bytes[4];
            // The four extra bytes come from the script's pads or overrides and are set before the
            // module is asked, so a change the module makes to pads does not reach them.
            for (int p = 0; p < 4; p++)
                bytes[p] = in.override_on[p] ? in.override_byte[p] : in.pads[p];
            cyc_extra_bytes_set(bytes, 4);
            cyc_extra_words_set(in.extra_words, 4);
            pads[0] = in.pads[0];
            pads[1] = in.pads[1];
            cyc_game_module_input(pads);
        }
        cyc_machine_set_joypad(0, pads[0]);
        cyc_machine_set_joypad(1, pads[1]);
        // Set anew before every frame, so the trace covers just the chosen frame, and a stream
        // that has failed is no longer handed out.
        cyc_trace_file = (stream_ok(&trace) && i == o->trace_frame) ? trace.file : nullptr;
        // All entries that are due are applied in file order; when several name one frame, the
        // last one stands. Negative coordinates wrap in the cast, so -1 is passed as 4294967295.
        while (zapper_next < zapper.size() && zapper[zapper_next].frame <= i) {
            const ZapperEntry &z = zapper[zapper_next++];
            cyc_zapper_set((uint32_t)z.x, (uint32_t)z.y, (uint8_t)z.trigger);
        }
        if (img->is_disk && cyc_disk_event_count())
            cyc_disk_events_run(i);
        // The time in milliseconds is computed from the frame number, not from a clock, so it is
        // the same for paced and unpaced runs: frame 601 gives 10000. In an exact replay the
        // swapper is not ticked at all.
        if (img->is_disk && !cyc_replay_exact)
            cyc_disk_swapper_tick((uint64_t)((double)i * 1000.0 / 60.0988), i);
        // Must be set before cyc_run_frame, because the frame-log hook reads it during the frame.
        cyc_frame_log_index = i;
        const double frame_start = now_seconds();
        if (cyc_input_script_state.cheat_commands)
            cyc_cheat_frame(i);
        cyc_game_module_frame_begin();
        cyc_run_frame();
        // Also a new picture for the presentation layer.
        cyc_game_module_frame_end();
        if (img->is_disk)
            cyc_disk_autosave_tick(i + 1);
        const bool in_span = img->is_disk && cyc_fds_hle_fast_active();
        if (in_span) {
            load_frames += 1;
            load_seconds += now_seconds() - frame_start;
        }
        if (o->realtime && in_span && cyc_fds_hle_fast_forward()) {
            // Fast load: pacing resumes from here after the span.
            deadline = now_seconds();
        } else if (o->realtime) {
            // The deadline moves by whole frame times from the last deadline, not from the current
            // time, so sleeping a little too long does not add up. After a slow frame it lies in
            // the past, and the next frames run without waiting until they have caught up.
            deadline += cyc_machine_frame_seconds();
            for (;;) {
                const double left = deadline - now_seconds();
                if (left <= 0)
                    break;
                // The sleep ends about 1 ms early and the rest is spent polling the clock, since a
                // sleep can overrun. With 10 ms left it sleeps 9; with 2 ms or less it only polls.
                if (left > 0.002)
                    sleep_seconds(left - 0.001);
            }
        }
        // Called for its side effect: it records a write error of this frame, so the next one gets
        // no trace file.
        stream_ok(&trace);
        if (frame_log.file && !o->frame_log_mesen && i >= o->frame_log_first &&
            (o->frame_log_last < 0 || i <= o->frame_log_last) && stream_ok(&frame_log))
            cyc_frame_log_record(frame_log.file, (uint32_t)i);
        // A failed frame log takes no more records, from the hook either.
        if (frame_log.file && !stream_ok(&frame_log))
            cyc_frame_log_file = nullptr;
        if (stream_ok(&hash)) {
            // 0xCF clears bits 4 and 5. On the 6502 these are not stored flags but depend on how
            // the status is pushed, so they would only add noise to the hash lines.
            const uint8_t p = cyc_cpu_pack_status(0) & 0xCF;
            fprintf(hash.file,
                    "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u "
                    "cycles=%llu hw=%016llX\n",
                    (long)i, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_diag_memory_hash(), cyc_cpu.pc,
                    cyc_cpu.a, cyc_cpu.x, cyc_cpu.y, cyc_cpu.s, p, cyc_cpu.nmi_pending ? 1u : 0u,
                    cyc_cpu.irq_pending ? 1u : 0u, (unsigned long long)cyc_machine_cycles(),
                    (unsigned long long)cyc_diag_state_hash());
            stream_ok(&hash);
        }
        if (wav.file) {
            size_t n;
            // The queue is emptied in chunks of up to 4096 samples even after the WAV has failed,
            // so samples do not pile up and the module goes on receiving them. The module gets
            // each chunk before it is appended.
            while ((n = cyc_audio_read(samples.data(), samples.size())) > 0) {
                cyc_game_module_audio(samples.data(), n);
                if (stream_ok(&wav_stream))
                    cyc_wav_append(&wav, samples.data(), n);
            }
            stream_ok(&wav_stream);
        }
        if (o->state_out && i == o->state_frame)
            write_text_dump(o->state_out, cyc_diag_dump_state, &failures);
        // Frame 0 counts as a multiple: with a step of 60 the pictures are of frames 0, 60 and
        // 120. The test for a positive step also guards the division.
        if (o->present_out && o->present_every > 0 && i % o->present_every == 0)
            present_shot(o->present_out, i, true, &failures);
        if (o->screenshot && o->shot_every > 0 && i % o->shot_every == 0)
            screenshot(numbered_name(o->screenshot, i).c_str(), &failures);
        if (o->mem_out && i == o->mem_frame)
            write_text_dump(o->mem_out, cyc_diag_dump_memory, &failures);
        // A state that cannot be saved ends the run; the outputs and the
        // battery save are still finished below.
        bool state_failed = false;
        // The whole schedule is scanned each frame, so entries may be in any order and several may
        // name the same frame.
        for (uint32_t k = 0; k < cyc_save_state_count && !state_failed; k++) {
            const CycRunSaveState &entry = cyc_save_state_schedule[k];
            if (entry.frame != i)
                continue;
            char error[256];
            if (!cyc_state_save_file(entry.path, error, sizeof error)) {
                failures.line("--save-state " + std::string(entry.path) + ": " + error);
                state_failed = true;
                break;
            }
            printf("state: saved %s after frame %ld\n", entry.path, (long)i);
        }
        // The break bypasses the loop's own increment. The report prints i as the number of
        // frames, so it has to count this one as well.
        if (state_failed) {
            i++; // the frame ran
            break;
        }
    }

    // The end: the report, then every output closed, then the battery save,
    // then what failed. An output that failed never costs the save.
    cyc_trace_file = nullptr;
    if (o->spam_page >= 0)
        printf("spam: %d results, %d passed, %d failed\n", (int)spam.results, (int)spam.passed,
               (int)(spam.results - spam.passed));
    print_report(i, o->acccoin && acccoin.timed_out ? " TIMEOUT" : "");
    if (o->present_out) {
        CycPresentStats st;
        cyc_present_stats(&st);
        printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_present_width(),
               cyc_view_mode_name(cyc_view_mode_get()), (unsigned long long)st.composed,
               (unsigned long long)st.pillarboxed, (unsigned long long)st.native);
    }
    // Starts true so that cartridges, which skip the block below, still reach their battery save.
    bool disk_saved = true;
    if (img->is_disk) {
        disk_saved = cyc_fds_disk_save(CYC_DISK_SAVE_EXIT) != 0;
        const uint32_t saves = cyc_disk_saves_written();
        const char *path = cyc_disk_save_path();
        printf("fds: side %d in the drive at exit, %u disk bytes written, %u disk save%s written%s%s, %llu FDS events "
               "recorded\n",
               (int)cyc_fds_current_side(), cyc_fds_bytes_changed(), saves, saves == 1 ? "" : "s",
               path ? " to " : " (no --save-file: in memory only)", path ? path : "",
               (unsigned long long)cyc_event_ring_count());
        CycFdsHleStatus hle;
        cyc_fds_hle_status(&hle);
        auto plural = [](uint32_t n) { return n == 1 ? "" : "s"; };
        // The first time is what the load frames would last at normal speed, the second is the
        // wall time they took; together they show what the fast load gained.
        printf("fds hle: %s; %u disk-ID request%s seen, %u auto swap%s, %u disk bump%s, %u load span%s, %ld load "
               "frames (%.2f s at 60 fps) took %.2f s%s; run %.2f s\n",
               cyc_fds_hle_status_line(), hle.id_requests, plural(hle.id_requests), hle.auto_swaps,
               plural(hle.auto_swaps), hle.disk_bumps, plural(hle.disk_bumps), hle.spans, plural(hle.spans),
               (long)load_frames, (double)load_frames * cyc_machine_frame_seconds(), load_seconds,
               o->realtime ? " (paced)" : " (unpaced)", now_seconds() - start);
    }
    if (o->ring_out) {
        StreamOut ring;
        if (stream_open(&ring, o->ring_out, "w", &failures)) {
            const uint32_t first = o->ring_first > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)o->ring_first;
            // The range is clamped to 32 bits: a negative last means no end and becomes
            // 0xFFFFFFFF, as does a value such as 5000000000, which a plain cast would wrap to a
            // small index.
            const uint32_t last = o->ring_last < 0 || o->ring_last > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)o->ring_last;
            cyc_event_ring_dump(ring.file, first, last);
            stream_close(&ring, &failures);
        }
    }
    if (frame_log.file) {
        // The machine must lose both the stream and the callback before the close, or a later
        // frame could write to a closed file.
        cyc_frame_log_file = nullptr;
        cyc_line_callback = nullptr;
        stream_close(&frame_log, &failures);
    }
    if (o->miss_log) {
        uint32_t n = 0;
        char reason[160];
        if (cyc_miss_log_write(o->miss_log, cyc_build_program_name, &n, reason, sizeof reason))
            printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", n,
                   o->miss_log);
        else
            failures.add(o->miss_log, reason);
    }
    if (o->capture_log) {
        // The reader and writer callbacks overwrite this with their own reason. A failure that
        // happens outside them is reported with this default.
        snprintf(capture_reason, sizeof capture_reason, "out of memory");
        const long n = cyc_capture_write_log(o->capture_log, cyc_build_program_name);
        if (n < 0)
            failures.add(o->capture_log, capture_reason);
        else
            printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
                   (unsigned long long)cyc_stat_interp_ram_insns, n, o->capture_log);
    }
    if (o->ram_view_list) {
        StreamOut list;
        if (stream_open(&list, o->ram_view_list, "w", &failures)) {
            cyc_ramview_write_list(list.file);
            stream_close(&list, &failures);
        }
    }
    // These closes need no test of the options: a stream that was never opened has a null file and
    // returns at once. They come before the saves so that each late write error is already in
    // failures.
    wav_close(&wav, &wav_stream, rate, &failures);
    stream_close(&hash, &failures);
    stream_close(&trace, &failures);
    cyc_trace_on = 0;
    // The final picture goes to the plain path, in addition to the numbered ones of the loop.
    if (o->screenshot)
        screenshot(o->screenshot, &failures);
    if (o->present_out)
        present_shot(o->present_out, i - 1, false, &failures);

    int code = disk_saved ? 0 : 2;
    // After a failed disk save neither cartridge save is attempted and the code stays 2. Otherwise
    // both are tried, the second even when the first fails; the last argument selects the save, 0
    // for the battery and 1 for the Datach.
    if (disk_saved && img->save_path && !cyc_save_write(img->save_path, 0))
        code = 2;
    if (disk_saved && img->datach_path && !cyc_save_write(img->datach_path, 1))
        code = 2;
    if (o->acccoin) {
        CycAccCoinSummary sum;
        cyc_acccoin_report(&sum, prg, img->header.prg_size, cyc_machine_cpu_ram(), stdout, 0);
        // The test result becomes the exit code only when the saves succeeded, so a failed save is
        // not hidden by a passing test.
        if (!code)
            code = cyc_acccoin_exit_code(&sum, &acccoin);
    }
    // Standard output is buffered, so a full disk or closed pipe behind it may show only at this
    // flush. It comes after the last print.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "[cyc run] standard output: %s\n", cyc_file_error_text(errno ? errno : EIO));
        code = 2;
    }
    // Any failed output turns the result into 2, replacing a test ROM's code too.
    if (failures.any) {
        fputs(failures.text.c_str(), stderr);
        code = 2;
    }
    return code;
}
