// The replay recorder: segments of at most 600 frames, each a text file of
// per-frame lines that starts from a checkpoint state taken before its first
// frame ran. Runs on the window's main thread; every byte goes to the writer
// thread through the ring, so nothing here waits for the disk. A failure of
// any kind stops recording for good with one line; the game goes on.
#include "cyc_replay.h"

#include <SDL.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_constants.h"
#include "cyc_cheat.h"
#include "cyc_fds.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "cyc_state.h"
#include "diag_log.h"
#include "event_ring.h"
#include "game_module.h"
#include "game_options.h"
#include "settings.h"
#include "view.h"
#include "zapper.h"

// Turns each emulated frame into queued records for the replay writer. The caller runs
// cyc_replay_start, then for each frame cyc_replay_frame before it and cyc_replay_hash_line after
// it, and at the end cyc_replay_stop. The first call decides whether the open segment can go on or
// a new checkpoint is needed, then queues the input lines; the second queues the hashes that the
// frame led to. Pokes and disk changes arrive between those calls through hooks and wait in a
// pending buffer until the next frame. All of it shares the one Recorder R, whose flags gate each
// step.
uint8_t cyc_replay_capture_on = 1;

namespace
{

// With the defaults, 360 kept segments of 600 frames are 216000 frames, which is the hour named in
// the start message at 60 frames a second.
enum : uint32_t {
    SEGMENT_FRAMES = 600,
    HISTORY_BYTES = 256u << 20,
    KEPT_SLOTS = 360,
    // Bytes of poke and disk lines that may wait for the next frame; past this, pending_line drops
    // lines and a new segment is forced.
    PENDING_BYTES = 262144,
    EVENT_LINE = 96,
    FRAME_TEXT = 512,
    OPTION_TEXT = 2048,
    // Room the open and checkpoint records need besides the image.
    CHECKPOINT_OVERHEAD = 1352,
};

// Event words of kind replay.
enum : uint16_t {
    EV_SEGMENT_STARTED = 0,
    EV_CLOSED_AT_LENGTH = 1,
    EV_CLOSED_OTHER = 2,
    EV_STOPPED = 3,
    EV_PAUSED = 4,
    EV_DELETED = 5,
};

// The recorder's whole state, cleared in one assignment by cyc_replay_start. Counters stay
// readable after cyc_replay_stop, which resets only the flags, the ring and the pending buffer.
struct Recorder {
    // started can be 1 with no writer, when capture was off at the start; frame_lines then opens
    // the writer on the first frame with capture on. failed is cleared only by a new
    // cyc_replay_start.
    uint8_t started, failed, capture_off_noted, paused, writer_running, segment_open, lines_written;
    // Set when the given config path did not fit. config_path is then empty, and without this flag
    // config_source would quietly name the default file instead.
    uint8_t config_too_long;
    uint8_t trim_reported;
    char game[64];
    char folder[1100];
    // Folder and file name up to the process id; segment_name appends "-000001.cycreplay" and so
    // on.
    char session[1300];
    char segment_path[1400];
    char config_path[1100];
    uint32_t segment_frames;
    uint64_t history_bytes;
    // Number of the newest segment. It counts from 1 and never goes down within a session, so 0
    // means that none was begun.
    uint32_t segments;
    // Lowest segment number not yet deleted; oldest to segments is the range still kept.
    uint32_t oldest;
    // Sum of the checkpoint image sizes of the kept segments. The text lines are not counted, so
    // the folder holds somewhat more than this.
    uint64_t kept_bytes;
    // Image size per segment at index number % 360. No more than 360 consecutive numbers are kept,
    // so two kept segments cannot share a slot: 361 takes slot 1 after segment 1 has gone.
    uint64_t kept[KEPT_SLOTS];
    // Frames completed in the open segment, counted by their H lines; this decides when the
    // segment is full.
    uint32_t h_lines;
    uint32_t frame;       // the frame whose lines were written
    uint32_t next_frame;  // expected after the last H line
    uint64_t next_cycles; // cycles after the last H line
    uint8_t have_next;
    // Last seen values of the discontinuity tests.
    uint32_t load_count, hle_count;
    uint64_t mods_count;
    // The policy in force when the open segment began, compared with policy on each frame.
    int32_t policy_seen;
    int32_t view_mode, present_width, drawable_w, drawable_h;
    // The last Zapper line.
    uint8_t zapper_known;
    int32_t zapper_x, zapper_y, zapper_trigger;
    int32_t policy;
    // Event lines waiting for the next frame, not null-terminated; pending_length says how much is
    // valid.
    char *pending;
    uint32_t pending_length;
    uint8_t pending_overflow;
    // Times in microseconds. checkpoint_us is spent inside cyc_replay_frame, so begin_us already
    // contains it.
    double begin_us, hash_us, checkpoint_us, worst_checkpoint_us;
    uint64_t checkpoints, frames;
    CycReplayRing *ring;
};

Recorder R;

double now_us(void)
{
    // The monotonic clock keeps the cost figures right when the system time is changed during a
    // session.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

// Every caller passes the segment number as b and a frame number as value.
void log_event(uint16_t word, uint32_t b, uint32_t value)
{
    cyc_event_log_value(CYC_EV_REPLAY, word, b, value);
}

// A message on stderr and into the session log.
void warn(const char *format, ...) CYC_PRINTF(1, 2);
void warn(const char *format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    cyc_diaglog_warn("%s\n", text);
}

// A whole decimal number from low to high, else false.
bool env_number(const char *name, long low, long high, long *out)
{
    const char *text = getenv(name);
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // strtol alone would take a sign, a leading space or trailing text, so these are refused here.
    // "64" passes for a range of 2 to 256, while "64MB", "+64" and "512" return false and the
    // caller keeps its default.
    if (errno || !end || *end || v < low || v > high || *text == '+' || *text == '-' || *text == ' ')
        return false;
    *out = v;
    return true;
}

// Everything but ASCII letters and digits becomes '-', byte by byte, so the name cannot add a
// folder level to the segment path: "Duck Run!" gives "Duck-Run-". At most 63 characters are kept.
// The trim uses the same R.game for its prefix, so the names match across sessions.
void sanitize_game(const char *name)
{
    if (!name || !*name) {
        snprintf(R.game, sizeof R.game, "game");
        return;
    }
    size_t n = 0;
    for (; name[n] && n < sizeof R.game - 1; n++) {
        const char c = name[n];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        R.game[n] = keep ? c : '-';
    }
    R.game[n] = 0;
}

const char *config_source(void)
{
    if (R.config_path[0])
        return R.config_path;
    const char *d = cyc_settings_default_path();
    return d ? d : "";
}

// Only sets flags: the writer, the ring and the hooks stay in place until cyc_replay_stop. With
// segment_open cleared, that stop queues no close record for the broken segment.
void stop_for_good(const char *text)
{
    R.failed = 1;
    R.segment_open = 0;
    warn("[replay] recording stopped: %s", text ? text : "unknown error");
    log_event(EV_STOPPED, R.segments, cyc_frame_number);
}

// The writer's error text; a failed file operation names its file.
void writer_error_text(char *out, size_t size)
{
    const uint32_t error = cyc_replay_ring_error(R.ring);
    // Both start as null because the failure query runs only for a write error, and the second
    // branch must be able to tell whether a reason was filled in.
    const char *path = nullptr, *reason = nullptr;
    if (error == CYC_REPLAY_ERR_WRITE && cyc_replay_ring_failure(R.ring, nullptr, &path, &reason) && path && *path)
        snprintf(out, size, "%s (%s: %s)", cyc_replay_error_text(error), path, reason);
    else if (error == CYC_REPLAY_ERR_WRITE && reason && *reason)
        snprintf(out, size, "%s (%s)", cyc_replay_error_text(error), reason);
    else
        snprintf(out, size, "%s", cyc_replay_error_text(error));
}

// True when the writer holds an error (recording is then stopped).
bool writer_failed(void)
{
    if (cyc_replay_ring_error(R.ring) == CYC_REPLAY_ERR_NONE)
        return false;
    // The ring keeps its error, so this is reached again on later calls; the flag keeps the
    // message to one.
    if (!R.failed) {
        char text[1800];
        writer_error_text(text, sizeof text);
        stop_for_good(text);
    }
    return true;
}

bool put(uint32_t kind, const void *bytes, uint32_t length)
{
    return cyc_replay_ring_put(R.ring, kind, bytes, length);
}

// The refusal of a put: the writer's text, or "queue refused a write".
void put_refused(void)
{
    // writer_failed comes first because it reports the real cause; the general text is used only
    // when the ring holds no error of its own.
    if (!writer_failed())
        stop_for_good("queue refused a write");
}

bool is_writable(const char *folder)
{
    // Creates the last folder level only, so the parent must exist. A path that already exists is
    // fine here, and the stat below then makes sure it is a directory.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    char probe[1200];
    if (snprintf(probe, sizeof probe, "%s/.cyc-replay-%ld", folder, (long)getpid()) >= (int)sizeof probe)
        return false;
    // Creating a real file is the test, since permission bits do not show a read-only mount, for
    // example. The process id in the name keeps two running programs from using the same probe.
    const int fd = open(probe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe);
    return true;
}

void strip_separators(char *path)
{
    size_t n = strlen(path);
    // Stops at one character so that "/" stays the root; "/tmp//" becomes "/tmp".
    while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\'))
        path[--n] = 0;
}

// The candidate when it fits and is writable.
bool try_folder(const char *candidate)
{
    if (!candidate || !*candidate || strlen(candidate) >= sizeof R.folder)
        return false;
    // Works on a copy, so a refused candidate leaves R.folder as it was.
    char folder[sizeof R.folder];
    snprintf(folder, sizeof folder, "%s", candidate);
    strip_separators(folder);
    if (!is_writable(folder))
        return false;
    memcpy(R.folder, folder, sizeof folder);
    return true;
}

// Appends one formatted line whole or not at all, and moves length on only when it was added. The
// text stays null-terminated either way, because a line is taken only if its terminator fits too.
bool add_line(char *text, size_t size, size_t *length, const char *format, ...) CYC_PRINTF(4, 5);
bool add_line(char *text, size_t size, size_t *length, const char *format, ...)
{
    char line[2200];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0 || (size_t)n >= sizeof line || *length + (size_t)n >= size)
        return false;
    memcpy(text + *length, line, (size_t)n + 1);
    *length += (size_t)n;
    return true;
}

// The open record's header text.
void header_text(char *text, const char *why, uint32_t first_frame)
{
    // text must have room for this many bytes; begin_segment passes the tail of the open record,
    // which starts there.
    const size_t size = CYC_REPLAY_HEADER_TEXT;
    size_t n = 0;
    text[0] = 0;
    add_line(text, size, &n, "CYCREPLAY 2\n");
    add_line(text, size, &n, "SEGMENT %u\n", R.segments);
    add_line(text, size, &n, "SESSION %s\n", R.session);
    add_line(text, size, &n, "FIRST_FRAME %u\n", first_frame);
    add_line(text, size, &n, "WHY %s\n", why);
    add_line(text, size, &n, "PROGRAM %s prg=%08X cart=%08X\n", cyc_build_program_name ? cyc_build_program_name : "",
             cyc_native_prg_hash, cyc_native_cart_hash);
    add_line(text, size, &n, "REGION %s\n", cyc_machine_region() ? "pal" : "ntsc");
    const bool disk = cyc_fds_is_disk_system();
    add_line(text, size, &n, "FDS %d\n", disk ? 1 : 0);
    add_line(text, size, &n, "EXTRA_SCANLINES %u\n", cyc_machine_extra_scanlines());
    add_line(text, size, &n, "NATIVE %d\n", cyc_native_enabled ? 1 : 0);
    if (disk)
        add_line(text, size, &n, "HLE auto_swap=%d fast_load=%d\n", cyc_fds_hle_resolved()->auto_swap_on ? 1 : 0,
                 cyc_fds_hle_resolved()->fast_load_on ? 1 : 0);
    add_line(text, size, &n, "POLICY %08X\n", (uint32_t)R.policy);
    add_line(text, size, &n, "MODS %d\n", cyc_mods_enabled() ? 1 : 0);
    int dw = 0, dh = 0;
    cyc_view_get_drawable_size(&dw, &dh);
    add_line(text, size, &n, "VIDEO %d %d %d %d\n", cyc_view_mode_get(), cyc_present_width(), dw, dh);
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->replay_policy)
        add_line(text, size, &n, "VIEW_MODE %d\n", m->replay_policy(m->user));
    char options[OPTION_TEXT + 1];
    const size_t length = cyc_game_options_format(options, sizeof options);
    // The strict comparison keeps one byte for the terminator. An option text that does not fit is
    // left out whole, never cut in the middle of a line.
    if (length && length < size - n) {
        memcpy(text + n, options, length);
        n += length;
        text[n] = 0;
    }
    add_line(text, size, &n, "BEGIN\n");
}

bool segment_name(char *out, size_t size, uint32_t number)
{
    const int n = snprintf(out, size, "%s-%06u.cycreplay", R.session, number);
    return n > 0 && (size_t)n < size;
}

// Queues the removal of segment K and its sidecars.
bool delete_segment(uint32_t k, uint32_t frame)
{
    char base[1400];
    if (segment_name(base, sizeof base, k)) {
        // The same endings that the history trim knows; a new sidecar kind has to be added to both
        // lists or its files are left behind.
        static const char *const suffixes[] = {"", ".state", ".config.ini", ".mods.toml"};
        for (const char *suffix : suffixes) {
            char path[CYC_REPLAY_REMOVE_PATH_MAX];
            const int n = snprintf(path, sizeof path, "%s%s", base, suffix);
            if (n <= 0 || (size_t)n >= sizeof path)
                continue; // never made under that name
            if (!put(CYC_REPLAY_REC_REMOVE, path, (uint32_t)n)) {
                put_refused();
                return false;
            }
        }
    }
    // The size comes from the slot, so this must run before a newer segment with the same slot
    // stores its own. begin_segment keeps that order by deleting first.
    R.kept_bytes -= R.kept[k % KEPT_SLOTS];
    R.kept[k % KEPT_SLOTS] = 0;
    log_event(EV_DELETED, k, frame);
    R.oldest = k + 1;
    return !writer_failed();
}

// Takes the values that frame_lines compares on each later frame. Called once per new segment, so
// a change that caused the segment does not cause another one.
void take_last_seen(void)
{
    cyc_view_get_drawable_size(&R.drawable_w, &R.drawable_h);
    R.view_mode = cyc_view_mode_get();
    R.present_width = cyc_present_width();
    R.load_count = cyc_state_load_count;
    R.hle_count = cyc_fds_hle_resolution_count();
    R.policy_seen = R.policy;
    R.mods_count = cyc_mods_change_count();
}

// Closes the open segment, serializes the machine, makes room by deleting old segments, then
// queues the open record and the checkpoint. It must run before the frame does, as the image is
// the state that first_frame starts from. On false, recording has been stopped and the message
// given.
bool begin_segment(const char *why, uint32_t first_frame)
{
    if (R.segment_open) {
        // Cleared before the put, so a refused close is not tried again by cyc_replay_stop.
        R.segment_open = 0;
        if (!put(CYC_REPLAY_REC_CLOSE, nullptr, 0)) {
            put_refused();
            return false;
        }
        // The event is chosen by comparing text, so this literal and the one set in frame_lines
        // must stay equal.
        if (R.segments)
            log_event(strcmp(why, "segment length") == 0 ? EV_CLOSED_AT_LENGTH : EV_CLOSED_OTHER, R.segments,
                      first_frame);
    }
    const char *config = config_source();
    if (R.config_too_long || strlen(config) >= CYC_REPLAY_PATH_FIELD) {
        stop_for_good("the config.ini path is too long to copy beside the segments");
        return false;
    }
    uint8_t *image = nullptr;
    size_t image_length = 0;
    char error[200];
    // On success the image belongs to this function, and each way out from here on frees it.
    if (!cyc_state_serialize(&image, &image_length, error, sizeof error)) {
        char text[300];
        snprintf(text, sizeof text, "cannot serialize the machine checkpoint: %s", error);
        stop_for_good(text);
        return false;
    }
    // Checked before anything is deleted, so a checkpoint that cannot be queued costs no older
    // segment. It also keeps the record length within the 32 bits that put takes.
    if (image_length + CHECKPOINT_OVERHEAD > CYC_REPLAY_RECORD_MAX) {
        free(image);
        stop_for_good("the machine checkpoint is larger than the bounded writer queue allows");
        return false;
    }
    const uint32_t number = R.segments + 1;
    char path[sizeof R.segment_path];
    if (!segment_name(path, sizeof path, number) || strlen(path) >= CYC_REPLAY_PATH_FIELD) {
        free(image);
        stop_for_good("the replay file name is too long for its folder");
        return false;
    }
    // The oldest segments go until at most 360 remain, the new one included,
    // and the checkpoints fit the budget; the new one alone is always kept.
    while (R.oldest < number && (number - R.oldest + 1 > KEPT_SLOTS || R.kept_bytes + image_length > R.history_bytes)) {
        if (!delete_segment(R.oldest, first_frame)) {
            free(image);
            return false;
        }
    }
    // Set before header_text runs, which takes the SEGMENT number from here.
    R.segments = number;
    R.kept_bytes += image_length;
    R.kept[number % KEPT_SLOTS] = image_length;
    memcpy(R.segment_path, path, sizeof path);

    // Four parts: the segment path, the config path, a third path field left empty, and the header
    // text. calloc supplies the terminators and the zero padding, so only the characters
    // themselves are copied.
    uint8_t *open = (uint8_t *)calloc(1, CYC_REPLAY_OPEN_PAYLOAD);
    uint8_t *checkpoint = (uint8_t *)malloc(CYC_REPLAY_PATH_FIELD + image_length);
    if (!open || !checkpoint) {
        free(open);
        free(checkpoint);
        free(image);
        stop_for_good("out of memory");
        return false;
    }
    const size_t path_length = strlen(R.segment_path); // below CYC_REPLAY_PATH_FIELD, checked above
    memcpy(open, R.segment_path, path_length);
    memcpy(open + CYC_REPLAY_PATH_FIELD, config, strlen(config));
    // The mods state is copied only when mods are enabled: never in this program.
    header_text((char *)open + 3 * CYC_REPLAY_PATH_FIELD, why, first_frame);
    memset(checkpoint, 0, CYC_REPLAY_PATH_FIELD);
    memcpy(checkpoint, R.segment_path, path_length);
    memcpy(checkpoint + CYC_REPLAY_PATH_FIELD, image, image_length);
    free(image);
    const bool ok = put(CYC_REPLAY_REC_OPEN, open, CYC_REPLAY_OPEN_PAYLOAD) &&
                    put(CYC_REPLAY_REC_CHECKPOINT, checkpoint, (uint32_t)(CYC_REPLAY_PATH_FIELD + image_length));
    free(open);
    free(checkpoint);
    // A put can be accepted while the writer already holds an error from an earlier record, so
    // both are checked before the segment counts as open.
    if (!ok || cyc_replay_ring_error(R.ring) != CYC_REPLAY_ERR_NONE) {
        put_refused();
        return false;
    }
    R.segment_open = 1;
    R.h_lines = 0;
    take_last_seen();
    // Forces a fresh Z line on the next frame with a Zapper, so the segment does not depend on a
    // position written in the one before.
    R.zapper_known = 0;
    // Lines still waiting were made before this checkpoint, so they are dropped and not put at the
    // head of the new segment.
    R.pending_length = 0;
    R.pending_overflow = 0;
    log_event(EV_SEGMENT_STARTED, number, first_frame);
    return true;
}

// Wraps begin_segment to time it, deletions of old segments included. Failed attempts count as
// well.
bool timed_begin(const char *why, uint32_t frame)
{
    const double t0 = now_us();
    const bool ok = begin_segment(why, frame);
    const double spent = now_us() - t0;
    R.checkpoint_us += spent;
    R.checkpoints++;
    if (spent > R.worst_checkpoint_us)
        R.worst_checkpoint_us = spent;
    return ok;
}

// Tries KORVANE_REPLAY_DIR, or without it the diagnostics folder from the environment, then
// "diagnostics" beside the program, then the user's preference folder. The first that passes
// try_folder is stored in R.folder.
bool choose_dir(void)
{
    const char *chosen = getenv("KORVANE_REPLAY_DIR");
    bool ok = false;
    if (chosen && *chosen) {
        // A folder named by the user has no fallback: if it cannot be written, recording stays off
        // and no segments turn up somewhere unexpected.
        ok = try_folder(chosen);
    } else {
        const char *diag = getenv("KORVANE_DIAGNOSTICS_DIR");
        ok = diag && *diag && try_folder(diag);
        if (!ok) {
            char *base = SDL_GetBasePath();
            if (base) {
                char folder[1200];
                strip_separators(base);
                if (snprintf(folder, sizeof folder, "%s/diagnostics", base) < (int)sizeof folder)
                    ok = try_folder(folder);
                SDL_free(base);
            }
        }
        if (!ok) {
            char *pref = SDL_GetPrefPath("Korvane", "diagnostics");
            if (pref) {
                strip_separators(pref);
                ok = try_folder(pref);
                SDL_free(pref);
            }
        }
    }
    if (!ok) {
        warn("[replay] no writable diagnostics folder; replay recording is off");
        // Keeps frame_lines from searching again on every frame.
        R.started = 0;
    }
    return ok;
}

// Earlier sessions' segments are trimmed to the budget before the first
// segment of this one is written.
void queue_trim(const char *stamp)
{
    // The budget as 8 bytes, lowest first, then folder, game and running session, each with its
    // terminator. The loop admits no text longer than a path field, so the three always fit.
    char payload[8 + 3 * CYC_REPLAY_PATH_FIELD];
    for (int i = 0; i < 8; i++)
        payload[i] = (char)(R.history_bytes >> (8 * i));
    // Must equal the part between "-replay-" and the segment number in R.session, since the trim
    // compares it with the parsed names to spare this session's files.
    char running[64];
    snprintf(running, sizeof running, "%s-%ld", stamp, (long)getpid());
    size_t n = 8;
    const char *const texts[] = {R.folder, R.game, running};
    for (const char *text : texts) {
        const size_t length = strlen(text) + 1;
        if (length > CYC_REPLAY_PATH_FIELD) {
            // No trim was queued, so there will be no result to ask for.
            R.trim_reported = 1;
            return;
        }
        memcpy(payload + n, text, length);
        n += length;
    }
    if (!put(CYC_REPLAY_REC_TRIM, payload, (uint32_t)n))
        put_refused();
}

// One line once the writer has trimmed something.
void report_trim(void)
{
    CycReplayTrim t;
    if (R.trim_reported || !cyc_replay_ring_trim_result(R.ring, &t))
        return;
    // Set before the early return below, so a trim that had nothing to remove is not asked about
    // on each frame.
    R.trim_reported = 1;
    if (!t.files && !t.failed)
        return;
    char line[300];
    int n = snprintf(line, sizeof line,
                     "[replay] freed %.1f MiB: %u segments of %u earlier sessions removed, oldest first, to keep "
                     "them within %u MiB",
                     (double)t.freed / 1048576.0, t.segments, t.sessions, (unsigned)(R.history_bytes >> 20));
    if (t.failed && n > 0 && (size_t)n < sizeof line)
        snprintf(line + n, sizeof line - (size_t)n, " (%u files could not be removed)", t.failed);
    printf("%s\n", line);
    fflush(stdout);
    cyc_diaglog_write("%s", line);
}

// Makes the folder absolute, builds the session name, creates the buffer and the ring and starts
// the writer. Any failure frees what was made and clears started, so it is not retried.
bool open_writer(void)
{
    char folder[sizeof R.folder];
    // A relative folder is fixed against the current directory now, so a later change of directory
    // does not move the segments.
    if (R.folder[0] != '/') {
        char cwd[1100];
        if (!getcwd(cwd, sizeof cwd) || snprintf(folder, sizeof folder, "%s/%s", cwd, R.folder) >= (int)sizeof folder) {
            R.started = 0;
            return false;
        }
    } else {
        memcpy(folder, R.folder, sizeof folder);
    }
    for (char *p = folder; *p; p++)
        if (*p == '\\')
            *p = '/';
    memcpy(R.folder, folder, sizeof folder);
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local;
    // Without a usable local time the stamp is the word "session", and the process id still tells
    // sessions apart.
    if (!localtime_r(&now, &local) || !strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local))
        snprintf(stamp, sizeof stamp, "session");
    snprintf(R.session, sizeof R.session, "%s/%s-replay-%s-%ld", R.folder, R.game, stamp, (long)getpid());

    R.pending = (char *)malloc(PENDING_BYTES);
    R.ring = cyc_replay_ring_create();
    if (!R.pending || !R.ring || !cyc_replay_ring_start(R.ring)) {
        free(R.pending);
        cyc_replay_ring_free(R.ring);
        R.pending = nullptr;
        R.ring = nullptr;
        R.started = 0;
        return false;
    }
    // The hooks go in only after every step that can fail, so a failed start leaves none behind.
    cyc_cheat_set_replay_hook(cyc_replay_poke_line);
    cyc_fds_disk_hook = cyc_replay_disk_line;
    R.oldest = 1;
    R.writer_running = 1;
    // Queued ahead of the first segment's open record, which frame_lines adds later.
    queue_trim(stamp);
    printf("[replay] recording to %s-NNNNNN.cycreplay (background writer; one hour or %u MiB of checkpoints; attach "
           "every segment and sidecar)\n",
           R.session, (unsigned)(R.history_bytes >> 20));
    fflush(stdout);
    cyc_diaglog_write("[replay] recording to %s-NNNNNN.cycreplay (background writer; one hour or %u MiB of "
                      "checkpoints; attach every segment and sidecar)",
                      R.session, (unsigned)(R.history_bytes >> 20));
    return true;
}

// Adds one event line to the pending buffer. Without an open segment the line is dropped, as the
// next segment starts from a new checkpoint anyway.
void pending_line(const char *format, ...) CYC_PRINTF(1, 2);
void pending_line(const char *format, ...)
{
    if (!R.segment_open || R.failed || !R.pending)
        return;
    char line[EVENT_LINE];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n <= 0 || (size_t)n >= sizeof line)
        return;
    if (R.pending_length + (uint32_t)n > PENDING_BYTES) {
        // The events are now incomplete, so the open segment could not be replayed past this
        // point; frame_lines sees the flag and starts a new one.
        R.pending_overflow = 1;
        return;
    }
    memcpy(R.pending + R.pending_length, line, (size_t)n);
    R.pending_length += (uint32_t)n;
}

// Closes the segment but leaves the writer and its ring running, so turning capture on again needs
// only a new segment.
void close_for_capture_off(uint32_t frame)
{
    if (R.writer_running) {
        if (R.segment_open && !put(CYC_REPLAY_REC_CLOSE, nullptr, 0))
            put_refused();
        R.segment_open = 0;
        warn("[replay] recording stopped (Mods: Replay capture disabled); segment %u closed", R.segments);
        log_event(EV_PAUSED, R.segments, frame);
    }
}

} // namespace

void cyc_replay_set_config_path(const char *path)
{
    R.config_too_long = 0;
    if (!path || !*path) {
        R.config_path[0] = 0;
        return;
    }
    if (strlen(path) >= sizeof R.config_path) {
        R.config_path[0] = 0;
        // The default path is not used instead: begin_segment sees this flag and stops recording
        // with a message.
        R.config_too_long = 1;
        return;
    }
    snprintf(R.config_path, sizeof R.config_path, "%s", path);
}

bool cyc_replay_start(const char *game_name)
{
    const char *record = getenv("KORVANE_REPLAY_RECORD");
    if (record && record[0] == '0') {
        cyc_diaglog_write("[replay] recording off (KORVANE_REPLAY_RECORD=0)");
        return false;
    }
    // The assignment below would lose the pointers to a running writer's ring and buffer, so that
    // session is ended first.
    if (R.writer_running)
        cyc_replay_stop();
    char config[sizeof R.config_path];
    memcpy(config, R.config_path, sizeof config);
    const uint8_t too_long = R.config_too_long;
    // Clears everything, the policy included, so cyc_replay_set_policy has to be called after
    // this. Only the config path and its flag are carried over and may be set before.
    R = Recorder{};
    memcpy(R.config_path, config, sizeof config);
    R.config_too_long = too_long;
    R.segment_frames = SEGMENT_FRAMES;
    R.history_bytes = HISTORY_BYTES;
    long v = 0;
    // The environment can only lower the two limits: 64 gives 67108864 bytes, and a value outside
    // the range leaves the default.
    if (env_number("KORVANE_REPLAY_HISTORY_MIB", 2, 256, &v))
        R.history_bytes = (uint64_t)v << 20;
    if (env_number("KORVANE_REPLAY_SEGMENT_FRAMES", 2, 600, &v))
        R.segment_frames = (uint32_t)v;
    sanitize_game(game_name);
    R.started = 1;
    if (!cyc_replay_capture_on) {
        R.capture_off_noted = 1;
        cyc_diaglog_write("[replay] recording off (Mods: Replay capture is disabled; enable it in Mods to record)");
        // Returns false, yet started stays 1, so turning capture on later starts the recording
        // from frame_lines.
        return false;
    }
    return choose_dir() && open_writer();
}

void cyc_replay_set_policy(int32_t policy)
{
    // Only stored here; the next frame compares it with policy_seen and starts a new segment if it
    // differs.
    R.policy = policy;
}

// The frame step before the frame runs.
static void frame_lines(const uint8_t first[2], const uint8_t second[4], const uint8_t latched[2])
{
    // Cleared before any early return, so cyc_replay_hash_line writes no H line for a frame that
    // has no input lines.
    R.lines_written = 0;
    if (!R.started || R.failed)
        return;
    if (R.writer_running)
        report_trim();
    const uint32_t f = cyc_frame_number;
    if (!cyc_replay_capture_on) {
        if (!R.capture_off_noted) {
            R.capture_off_noted = 1;
            close_for_capture_off(f);
        }
        return;
    }
    if (!R.writer_running && (!choose_dir() || !open_writer()))
        return;
    if (writer_failed())
        return;
    // The first reason that applies is the one written as WHY. Each means that the frames so far
    // and the next one cannot be replayed as one run, or that the segment is full: with 600 frames
    // a segment, the new one begins before the 601st.
    const char *why = nullptr;
    if (R.capture_off_noted) {
        R.capture_off_noted = 0;
        warn("[replay] recording %s (Mods: Replay capture enabled)", R.segments ? "resumed" : "started");
        why = R.paused || R.segments ? "recording resumed" : "start";
        R.paused = 0;
    } else if (R.paused) {
        R.paused = 0;
        why = "recording resumed";
    } else if (!R.segment_open) {
        why = "start";
    } else if (R.h_lines >= R.segment_frames) {
        why = "segment length";
    } else if (cyc_state_load_count != R.load_count) {
        why = "save state loaded";
    } else {
        int dw = 0, dh = 0;
        cyc_view_get_drawable_size(&dw, &dh);
        if (cyc_fds_hle_resolution_count() != R.hle_count || cyc_mods_change_count() != R.mods_count ||
            R.policy != R.policy_seen || cyc_view_mode_get() != R.view_mode || cyc_present_width() != R.present_width ||
            dw != R.drawable_w || dh != R.drawable_h)
            why = "settings changed";
        else if (R.have_next && (f != R.next_frame || cyc_machine_cycles() != R.next_cycles))
            why = "frames skipped or machine replaced";
    }
    if (why && !timed_begin(why, f))
        return;
    // Reached with the flag set only if no segment was begun just above, since begin_segment
    // clears it. The new checkpoint then takes the place of the lost lines.
    if (R.pending_overflow && !timed_begin("settings changed", f))
        return;
    bool ok = true;
    // Events go ahead of this frame's own lines because they came before it.
    if (R.pending_length) {
        ok = put(CYC_REPLAY_REC_APPEND, R.pending, R.pending_length);
        R.pending_length = 0;
    }
    char text[FRAME_TEXT];
    size_t n = 0;
    text[0] = 0;
    CycZapperState z;
    cyc_zapper_state(&z);
    if (z.port) {
        // If either coordinate is negative both are written as -1, so x=-3, y=40 and x=-1, y=-1
        // count as the same position and give no second line.
        const int32_t x = z.x < 0 || z.y < 0 ? -1 : z.x, y = z.x < 0 || z.y < 0 ? -1 : z.y;
        if (!R.zapper_known || x != R.zapper_x || y != R.zapper_y || (int32_t)z.trigger != R.zapper_trigger) {
            add_line(text, sizeof text, &n, "Z %u %d %d %d\n", f, (int)x, (int)y, z.trigger ? 1 : 0);
            R.zapper_known = 1;
            R.zapper_x = x;
            R.zapper_y = y;
            R.zapper_trigger = z.trigger ? 1 : 0;
        }
    }
    add_line(text, sizeof text, &n, "E %u %08X %08X %08X %08X\n", f, cyc_extra_word_get(1), cyc_extra_word_get(2),
             cyc_extra_word_get(3), cyc_extra_word_get(4));
    add_line(text, sizeof text, &n, "I %u %02X %02X %02X %02X %02X %02X %02X %02X\n", f, first[0], first[1], second[0],
             second[1], second[2], second[3], latched[0], latched[1]);
    ok = ok && put(CYC_REPLAY_REC_APPEND, text, (uint32_t)n);
    if (ok) {
        R.lines_written = 1;
        R.frame = f;
    } else {
        put_refused();
    }
}

void cyc_replay_frame(const uint8_t first[2], const uint8_t second[4], const uint8_t latched[2])
{
    const double t0 = now_us();
    frame_lines(first, second, latched);
    // Measured around the whole call, so a checkpoint made in it is part of this figure.
    R.begin_us += now_us() - t0;
}

void cyc_replay_hash_line(void)
{
    if (!R.started)
        return;
    const double t0 = now_us();
    // Needs the lines of the same frame: R.frame was set when they were queued, and the hashes
    // read here are the state after that frame ran.
    if (R.lines_written && !R.failed && R.segment_open) {
        CycCpuRegs regs;
        cyc_cpu_get_regs(&regs);
        const uint64_t cycles = cyc_machine_cycles();
        char line[160];
        const int n = snprintf(line, sizeof line, "H %u %016llX %016llX %04X %02X %02X %02X %02X %02X %llu\n", R.frame,
                               (unsigned long long)cyc_diag_memory_hash(), (unsigned long long)cyc_diag_state_hash(),
                               regs.pc, regs.a, regs.x, regs.y, regs.s, regs.p, (unsigned long long)cycles);
        if (put(CYC_REPLAY_REC_APPEND, line, (uint32_t)n)) {
            R.h_lines++;
            // What the next frame must start with; frame_lines compares both values before it goes
            // on with the segment.
            R.next_frame = R.frame + 1;
            R.next_cycles = cycles;
            R.have_next = 1;
        } else {
            put_refused();
        }
    }
    if (R.lines_written)
        R.frames++;
    R.hash_us += now_us() - t0;
}

bool cyc_replay_stop(void)
{
    if (!R.writer_running)
        return !R.failed;
    // Cleared first, so a second call returns at the check above and does not touch the freed
    // ring.
    R.writer_running = 0;
    cyc_cheat_set_replay_hook(nullptr);
    // A hook that someone else has installed since is left alone.
    if (cyc_fds_disk_hook == cyc_replay_disk_line)
        cyc_fds_disk_hook = nullptr;
    if (R.segment_open && !put(CYC_REPLAY_REC_CLOSE, nullptr, 0) && !R.failed)
        put_refused();
    R.segment_open = 0;
    cyc_replay_ring_stop(R.ring);
    // Last chance to report a trim that finished after the last recorded frame; it needs the ring,
    // which is freed below.
    report_trim();
    const double frames = (double)R.frames;
    // The checkpoint time is not added, as it is already in begin_us. One checkpoint of 6000 us
    // over 600 frames shows as 10.0 us per frame and a mean of 6.00 ms.
    const double per = R.frames ? (R.begin_us + R.hash_us) / frames : 0.0;
    const double begin = R.frames ? R.begin_us / frames : 0.0;
    const double hashes = R.frames ? R.hash_us / frames : 0.0;
    const double checkpoints = R.frames ? R.checkpoint_us / frames : 0.0;
    const double mean_ms = R.checkpoints ? R.checkpoint_us / (double)R.checkpoints / 1000.0 : 0.0;
    char line[400];
    snprintf(line, sizeof line,
             "[replay] %llu frames in %llu segments; recording cost per frame: %.1f us total (begin %.1f, hashes %.1f; "
             "checkpoints are %.1f of begin); %llu checkpoints, mean %.2f ms, worst %.2f ms; writer queue peak %u KiB",
             (unsigned long long)R.frames, (unsigned long long)R.segments, per, begin, hashes, checkpoints,
             (unsigned long long)R.checkpoints, mean_ms, R.worst_checkpoint_us / 1000.0,
             cyc_replay_ring_peak(R.ring) / 1024u);
    printf("%s\n", line);
    fflush(stdout);
    cyc_diaglog_write("%s", line);
    // Read before the ring is freed. True only if neither the recorder nor the writer failed, the
    // writer's last records included.
    const bool whole = !R.failed && cyc_replay_ring_error(R.ring) == CYC_REPLAY_ERR_NONE;
    if (cyc_replay_ring_error(R.ring) != CYC_REPLAY_ERR_NONE && !R.failed) {
        char text[1800];
        writer_error_text(text, sizeof text);
        warn("[replay] %s; the last frames may be missing", text);
    }
    cyc_replay_ring_free(R.ring);
    R.ring = nullptr;
    free(R.pending);
    R.pending = nullptr;
    R.started = 0;
    return whole;
}

// Closes the segment and waits. The next cyc_replay_frame with capture on ends the pause with a
// new checkpoint, so the caller must hold those calls back for as long as the pause should last.
// Repeated calls do nothing.
void cyc_replay_pause(const char *reason)
{
    if (!R.started || R.failed || R.paused)
        return;
    if (R.segment_open && R.writer_running && !put(CYC_REPLAY_REC_CLOSE, nullptr, 0)) {
        put_refused();
        return;
    }
    R.segment_open = 0;
    R.paused = 1;
    warn("[replay] recording paused: %s (it resumes with a new segment afterwards)",
         reason ? reason : "unsupported mode");
    log_event(EV_PAUSED, R.segments, cyc_frame_number);
}

bool cyc_replay_is_recording(void)
{
    return R.started && R.segment_open && !R.failed && !R.paused && cyc_replay_capture_on;
}

// Points into R, so the text changes when the next segment begins; a caller that needs it longer
// must copy it.
const char *cyc_replay_segment_path(void)
{
    return R.segment_open ? R.segment_path : "";
}

void cyc_replay_poke_line(uint16_t address, uint8_t value)
{
    pending_line("P %u %04X %02X\n", cyc_frame_number, address, value);
}

void cyc_replay_disk_line(char kind, uint32_t side)
{
    if (kind == 'E')
        pending_line("D %u E\n", cyc_frame_number);
    else
        pending_line("D %u I %u\n", cyc_frame_number, side);
}

void cyc_replay_stats(CycReplayStats *out)
{
    // The number of the newest segment, not how many are kept: with segments 400 and oldest_kept
    // 41, 360 remain.
    out->segments = R.segments;
    out->oldest_kept = R.oldest;
    out->kept_bytes = R.kept_bytes;
    out->frames = R.frames;
    out->started = R.started;
    out->failed = R.failed;
}
