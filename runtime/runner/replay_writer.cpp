// The replay writer: one background thread performs every file operation of
// the recorder, fed by a 16 MiB single-producer single-consumer byte ring.
// The producer copies a whole record in and only then publishes its position
// (release); the writer reads the published position (acquire) before it
// touches the bytes and publishes its own position once the record is done,
// which is when the producer may reuse that space. Nothing here blocks the
// producer and no mutex is used.
#include "cyc_replay.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"

// Moves recorder output from the producer's thread to disk as records of a kind, a length and a
// payload. cyc_replay_ring_put queues a record; cyc_replay_writer_thread takes them in order, and
// perform picks the function for the kind, with one Writer holding the open segment file between
// records. The first error on either side stays in the ring, and from then on puts are refused. A
// ring is created, started, fed from one thread, then stopped or freed; once stopped it takes no
// more records.
uint32_t cyc_replay_test_fail_append;

// Positions are byte offsets that MASK keeps below the ring size, and equal positions mean an
// empty queue. own and producer agree after each put, but only the atomic producer may be read by
// the writer thread.
struct CycReplayRing {
    pthread_t thread;
    uint8_t thread_started; // producer only
    std::atomic<uint32_t> stop;
    std::atomic<uint32_t> error;
    std::atomic<uint32_t> consumer; // written by the writer only
    std::atomic<uint32_t> producer; // published by the producer
    uint32_t own;                   // the producer's own position
    uint32_t peak;                  // the producer's highest fill
    // Written by the writer before it sets error 3; read only after that.
    uint32_t fail_kind;
    char fail_path[CYC_REPLAY_REMOVE_PATH_MAX + 16];
    char fail_reason[160];
    // Written by the writer before it sets trim_done; read only after that.
    CycReplayTrim trim;
    std::atomic<uint32_t> trim_done;
    uint8_t bytes[CYC_REPLAY_RING_SIZE];
};

namespace
{

// Wrapping with & needs a ring size that is a power of two; the unsigned differences of positions
// rely on that as well.
constexpr uint32_t MASK = CYC_REPLAY_RING_SIZE - 1;
constexpr size_t STREAM_BUFFER = 64 * 1024;
constexpr size_t COPY_BLOCK = 8 * 1024;
// The settings copied beside a segment: a few kilobytes of text.
constexpr size_t COPY_MAX_BYTES = (size_t)16 << 20;

// Swaps only while no error is set, so the first one stays. The release half also makes the
// failure texts written earlier visible to whoever reads the error.
bool set_error(CycReplayRing *ring, uint32_t error)
{
    uint32_t none = CYC_REPLAY_ERR_NONE;
    return ring->error.compare_exchange_strong(none, error, std::memory_order_acq_rel);
}

// Copies in two parts when the range passes the end. With 4 bytes left before the end and n = 8,
// first is 4 and the other 4 go to offset 0.
void ring_copy_in(CycReplayRing *ring, uint32_t pos, const void *src, uint32_t n)
{
    const uint32_t first = n < CYC_REPLAY_RING_SIZE - pos ? n : CYC_REPLAY_RING_SIZE - pos;
    memcpy(ring->bytes + pos, src, first);
    if (n > first)
        memcpy(ring->bytes, (const uint8_t *)src + first, n - first);
}

void ring_copy_out(const CycReplayRing *ring, uint32_t pos, void *dst, uint32_t n)
{
    const uint32_t first = n < CYC_REPLAY_RING_SIZE - pos ? n : CYC_REPLAY_RING_SIZE - pos;
    memcpy(dst, ring->bytes + pos, first);
    if (n > first)
        memcpy((uint8_t *)dst + first, ring->bytes, n - first);
}

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

double now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

void sleep_ms(long ms)
{
    timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores the time left back into t, so a signal does not shorten the sleep.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// A path field: zero-terminated within its size.
bool field_path(const uint8_t *field, size_t size, char *out, size_t out_size)
{
    const void *end = memchr(field, 0, size);
    if (!end)
        return false;
    const size_t n = (size_t)((const uint8_t *)end - field);
    if (n >= out_size)
        return false;
    memcpy(out, field, n + 1);
    return true;
}

// Opens a new file for writing; an existing file is never truncated.
FILE *create_new(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        // close and unlink may change errno, which the caller reports. Unlinking is right here
        // because O_EXCL means this call made the file.
        const int e = errno;
        close(fd);
        unlink(path);
        errno = e;
    }
    return f;
}

// The writer thread's own state.
struct Writer {
    CycReplayRing *ring;
    FILE *segment;
    char segment_path[CYC_REPLAY_PATH_FIELD];
    char *stream_buffer;
    double last_flush;
    uint32_t appends;
    // The failure of the record in hand.
    uint32_t kind;
    int error;
    char path[CYC_REPLAY_REMOVE_PATH_MAX + 16];
    const char *reason; // a fixed text instead of the error number
};

// Copies the path, as callers pass local buffers, but keeps only the pointer to reason, which must
// therefore outlive the record. Returns false so that a caller can fail in one statement.
bool fail(Writer *w, const char *path, int error, const char *reason = nullptr)
{
    snprintf(w->path, sizeof w->path, "%s", path ? path : "");
    w->error = error;
    w->reason = reason;
    return false;
}

bool close_segment(Writer *w)
{
    if (!w->segment)
        return true;
    const int rc = fclose(w->segment);
    const int e = errno;
    // fclose ends the stream even when it fails, so the pointer is dropped before the result is
    // tested. Buffered bytes are written during the close, so a full disk may first show here.
    w->segment = nullptr;
    if (rc != 0)
        return fail(w, w->segment_path, e);
    return true;
}

// Writes n ring bytes from pos.
bool write_ring(Writer *w, FILE *f, uint32_t pos, uint32_t n)
{
    // Writes straight from the ring, which holds still because the consumer position moves on only
    // after the record is done.
    const uint32_t first = n < CYC_REPLAY_RING_SIZE - pos ? n : CYC_REPLAY_RING_SIZE - pos;
    if (first && fwrite(w->ring->bytes + pos, 1, first, f) != first)
        return false;
    if (n > first && fwrite(w->ring->bytes, 1, n - first, f) != n - first)
        return false;
    return true;
}

// The payload is three path fields (segment, config, mods) followed by the header text. An empty
// config or mods path means there is nothing to copy.
bool do_open(Writer *w, uint32_t pos, uint32_t length)
{
    if (length != CYC_REPLAY_OPEN_PAYLOAD)
        return fail(w, "", 0, "an open record of the wrong length");
    uint8_t *payload = (uint8_t *)malloc(CYC_REPLAY_OPEN_PAYLOAD);
    if (!payload)
        return fail(w, "", ENOMEM);
    ring_copy_out(w->ring, pos, payload, length);
    // Must come before segment_path is overwritten, because a failed close reports the path of the
    // old segment.
    bool ok = close_segment(w);
    char config[CYC_REPLAY_PATH_FIELD], mods[CYC_REPLAY_PATH_FIELD];
    char side[CYC_REPLAY_PATH_FIELD + 32];
    if (!field_path(payload, CYC_REPLAY_PATH_FIELD, w->segment_path, sizeof w->segment_path) ||
        !field_path(payload + CYC_REPLAY_PATH_FIELD, CYC_REPLAY_PATH_FIELD, config, sizeof config) ||
        !field_path(payload + 2 * CYC_REPLAY_PATH_FIELD, CYC_REPLAY_PATH_FIELD, mods, sizeof mods)) {
        free(payload);
        w->segment_path[0] = 0;
        return fail(w, "", 0, "an open record without terminated paths");
    }
    const uint8_t *header = payload + 3 * CYC_REPLAY_PATH_FIELD;
    const size_t header_length = strnlen((const char *)header, CYC_REPLAY_HEADER_TEXT);
    if (ok) {
        w->segment = create_new(w->segment_path);
        if (!w->segment) {
            ok = fail(w, w->segment_path, errno);
        } else {
            // setvbuf has to come before the first write. The buffer belongs to the Writer and
            // serves each segment in turn, so it must stay allocated until the stream is closed.
            setvbuf(w->segment, w->stream_buffer, _IOFBF, STREAM_BUFFER);
            if (fwrite(header, 1, header_length, w->segment) != header_length)
                ok = fail(w, w->segment_path, errno);
            w->last_flush = now_ms();
        }
    }
    if (ok && config[0]) {
        snprintf(side, sizeof side, "%s.config.ini", w->segment_path);
        bool source_failed = false;
        if (!cyc_replay_copy_file(config, side, &source_failed))
            ok = fail(w, source_failed ? config : side, errno);
    }
    // The mods copy is tried even after an earlier failure.
    if (mods[0]) {
        snprintf(side, sizeof side, "%s.mods.toml", w->segment_path);
        bool source_failed = false;
        // The copy stands before the test of ok, so it runs either way, but its failure does not
        // replace an earlier one.
        if (!cyc_replay_copy_file(mods, side, &source_failed) && ok)
            ok = fail(w, source_failed ? mods : side, errno);
    }
    free(payload);
    return ok;
}

// The checkpoint goes to a temporary name and is renamed when whole, so a
// crash never leaves a cut ".state".
bool do_checkpoint(Writer *w, uint32_t pos, uint32_t length)
{
    if (length < CYC_REPLAY_PATH_FIELD)
        return fail(w, "", 0, "a checkpoint record without its path");
    uint8_t field[CYC_REPLAY_PATH_FIELD];
    ring_copy_out(w->ring, pos, field, CYC_REPLAY_PATH_FIELD);
    char segment[CYC_REPLAY_PATH_FIELD];
    if (!field_path(field, sizeof field, segment, sizeof segment))
        return fail(w, "", 0, "a checkpoint record without a terminated path");
    char path[CYC_REPLAY_PATH_FIELD + 16], temp[CYC_REPLAY_PATH_FIELD + 32];
    snprintf(path, sizeof path, "%s.state", segment);
    snprintf(temp, sizeof temp, "%s.state.tmp", segment);
    FILE *f = create_new(temp);
    if (!f)
        return fail(w, temp, errno);
    // The image follows the path field, and its start may itself lie past the end of the ring.
    const uint32_t image = (pos + CYC_REPLAY_PATH_FIELD) & MASK;
    // fflush hands the C buffer to the system and fsync pushes it to the disk, both before the
    // rename gives the file its final name. errno is saved next, as fclose may change it.
    bool ok = write_ring(w, f, image, length - CYC_REPLAY_PATH_FIELD) && fflush(f) == 0 && fsync(fileno(f)) == 0;
    int e = errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && rename(temp, path) != 0) {
        e = errno;
        unlink(temp);
        return fail(w, path, e);
    }
    if (!ok) {
        unlink(temp);
        return fail(w, temp, e);
    }
    return true;
}

bool do_append(Writer *w, uint32_t pos, uint32_t length)
{
    if (!w->segment)
        return fail(w, "", 0, "no segment file is open");
    w->appends++;
    // Test hook: with the value 3 the third append fails as if the disk were full, and 0 turns it
    // off. The count runs on across segments.
    if (cyc_replay_test_fail_append && w->appends == cyc_replay_test_fail_append)
        return fail(w, w->segment_path, ENOSPC);
    if (!write_ring(w, w->segment, pos, length))
        return fail(w, w->segment_path, errno);
    return true;
}

bool do_remove(Writer *w, uint32_t pos, uint32_t length)
{
    if (length >= CYC_REPLAY_REMOVE_PATH_MAX)
        return fail(w, "", 0, "a path of 1,400 bytes or more");
    char path[CYC_REPLAY_REMOVE_PATH_MAX];
    ring_copy_out(w->ring, pos, path, length);
    // The record carries the path without a closing zero, hence the strict length limit above. A
    // file that is already gone counts as removed.
    path[length] = 0;
    if (unlink(path) != 0 && errno != ENOENT)
        return fail(w, path, errno);
    return true;
}

// A folder that cannot be listed trims nothing; removals that fail are
// counted, never an error of the recording.
bool do_trim(Writer *w, uint32_t pos, uint32_t length)
{
    // The shortest valid record has 11 bytes: the 8-byte budget and three empty texts, each just
    // its zero.
    if (length < 8 + 3 || length > 8 + 3 * CYC_REPLAY_PATH_FIELD)
        return fail(w, "", 0, "a trim record of the wrong length");
    char payload[8 + 3 * CYC_REPLAY_PATH_FIELD];
    ring_copy_out(w->ring, pos, payload, length);
    uint64_t budget = 0;
    // The budget is stored low byte first, so the loop starts at the highest. The bytes 0, 1 and
    // six zeros give 256. The cast keeps a negative char from spreading its sign.
    for (int i = 7; i >= 0; i--)
        budget = budget << 8 | (uint8_t)payload[i];
    const char *texts[3];
    size_t at = 8;
    for (const char *&t : texts) {
        const char *end = at < length ? (const char *)memchr(payload + at, 0, length - at) : nullptr;
        if (!end)
            return fail(w, "", 0, "a trim record without terminated texts");
        t = payload + at;
        at = (size_t)(end - payload) + 1;
    }
    CycReplayTrim trim = {};
    cyc_replay_trim_history(texts[0], texts[1], texts[2], budget, &trim);
    w->ring->trim = trim;
    w->ring->trim_done.store(1, std::memory_order_release);
    return true;
}

bool perform(Writer *w, uint32_t kind, uint32_t pos, uint32_t length)
{
    switch (kind) {
    case CYC_REPLAY_REC_OPEN: return do_open(w, pos, length);
    case CYC_REPLAY_REC_CHECKPOINT: return do_checkpoint(w, pos, length);
    case CYC_REPLAY_REC_APPEND: return do_append(w, pos, length);
    case CYC_REPLAY_REC_REMOVE: return do_remove(w, pos, length);
    case CYC_REPLAY_REC_CLOSE: return close_segment(w);
    case CYC_REPLAY_REC_TRIM: return do_trim(w, pos, length);
    default: return fail(w, "", 0, "a record of an unknown kind");
    }
}

// Stores what failed, then sets error 3 unless an error is already set.
void record_failure(Writer *w)
{
    CycReplayRing *ring = w->ring;
    // Once an error is set the other thread may be reading the failure fields, so they must not be
    // written again. If the producer sets its own error after this test, the swap in set_error
    // fails and the fields stay unreported.
    if (ring->error.load(std::memory_order_acquire) != CYC_REPLAY_ERR_NONE)
        return;
    ring->fail_kind = w->kind;
    snprintf(ring->fail_path, sizeof ring->fail_path, "%s", w->path);
    snprintf(ring->fail_reason, sizeof ring->fail_reason, "%s",
             w->reason ? w->reason : cyc_file_error_text(w->error ? w->error : EIO));
    set_error(ring, CYC_REPLAY_ERR_WRITE);
}

void *thread_entry(void *ring)
{
    pthread_setname_np(pthread_self(), "cyc-replay-writer");
    cyc_replay_writer_thread((CycReplayRing *)ring);
    return nullptr;
}

} // namespace

CycReplayRing *cyc_replay_ring_create(void)
{
    // The empty parentheses zero the positions and flags, so the queue starts empty. The result is
    // null when memory is short, which the other cyc_replay_ring_ functions accept.
    return new (std::nothrow) CycReplayRing();
}

bool cyc_replay_ring_start(CycReplayRing *ring)
{
    if (!ring || ring->thread_started)
        return false;
    if (pthread_create(&ring->thread, nullptr, thread_entry, ring) != 0)
        return false;
    ring->thread_started = 1;
    return true;
}

bool cyc_replay_ring_put(CycReplayRing *ring, uint32_t kind, const void *bytes, uint32_t length)
{
    if (!ring || ring->stop.load(std::memory_order_relaxed) ||
        ring->error.load(std::memory_order_acquire) != CYC_REPLAY_ERR_NONE)
        return false;
    // Added in 64 bits, so a length near UINT32_MAX cannot wrap to a small size and pass the test.
    const uint64_t size = (uint64_t)length + CYC_REPLAY_RECORD_HEAD;
    if (size > CYC_REPLAY_RECORD_MAX || (length && !bytes)) {
        set_error(ring, CYC_REPLAY_ERR_INVALID);
        return false;
    }
    const uint32_t consumer = ring->consumer.load(std::memory_order_acquire);
    // One byte always stays unused, because a completely full ring would have equal positions and
    // look empty. With consumer 100 and own 300, 200 bytes are in use and 16777216 - 1 - 200 =
    // 16777015 are free.
    const uint32_t free_bytes = (consumer - ring->own - 1) & MASK;
    if (size > free_bytes) {
        // The record is dropped whole. As later puts are refused too, the recording stops at this
        // point instead of going on with a gap.
        set_error(ring, CYC_REPLAY_ERR_FULL);
        return false;
    }
    uint8_t head[CYC_REPLAY_RECORD_HEAD];
    put32(head, kind);
    put32(head + 4, length);
    ring_copy_in(ring, ring->own, head, sizeof head);
    if (length)
        ring_copy_in(ring, (ring->own + CYC_REPLAY_RECORD_HEAD) & MASK, bytes, length);
    ring->own = (ring->own + (uint32_t)size) & MASK;
    // Uses the consumer position read above, so the figure may be a little higher than the real
    // fill if the writer has moved on since.
    const uint32_t fill = (ring->own - consumer) & MASK;
    if (fill > ring->peak)
        ring->peak = fill;
    ring->producer.store(ring->own, std::memory_order_release);
    return true;
}

void cyc_replay_ring_stop(CycReplayRing *ring)
{
    if (!ring)
        return;
    ring->stop.store(1, std::memory_order_release);
    // Clearing the flag after the join lets cyc_replay_ring_free call this again without joining
    // twice. If the thread was never started, queued records are not written.
    if (ring->thread_started) {
        pthread_join(ring->thread, nullptr);
        ring->thread_started = 0;
    }
}

void cyc_replay_ring_free(CycReplayRing *ring)
{
    if (!ring)
        return;
    cyc_replay_ring_stop(ring);
    delete ring;
}

uint32_t cyc_replay_ring_error(const CycReplayRing *ring)
{
    return ring ? ring->error.load(std::memory_order_acquire) : CYC_REPLAY_ERR_NONE;
}

uint32_t cyc_replay_ring_peak(const CycReplayRing *ring)
{
    return ring ? ring->peak : 0;
}

// Reads own, a plain field that put changes, so call this from the producer's thread. The record
// being written still counts as queued.
uint32_t cyc_replay_ring_queued(const CycReplayRing *ring)
{
    return ring ? (ring->own - ring->consumer.load(std::memory_order_acquire)) & MASK : 0;
}

// Gives details for write errors only. The returned pointers lead into the ring and end with it.
bool cyc_replay_ring_failure(const CycReplayRing *ring, uint32_t *kind, const char **path, const char **reason)
{
    if (!ring || ring->error.load(std::memory_order_acquire) != CYC_REPLAY_ERR_WRITE)
        return false;
    if (kind)
        *kind = ring->fail_kind;
    if (path)
        *path = ring->fail_path;
    if (reason)
        *reason = ring->fail_reason;
    return true;
}

bool cyc_replay_ring_trim_result(const CycReplayRing *ring, CycReplayTrim *out)
{
    if (!ring || !ring->trim_done.load(std::memory_order_acquire))
        return false;
    *out = ring->trim;
    return true;
}

const char *cyc_replay_error_text(uint32_t error)
{
    switch (error) {
    case CYC_REPLAY_ERR_FULL: return "the replay disk writer fell behind (bounded queue full)";
    case CYC_REPLAY_ERR_INVALID: return "an invalid or oversized replay write";
    case CYC_REPLAY_ERR_WRITE: return "a replay file write failed";
    default: return "unknown error";
    }
}

// Returns true when the source is missing, and no destination is made then. Otherwise a false
// result leaves the reason in errno and *source_failed says which side failed. The destination
// must not exist yet.
bool cyc_replay_copy_file(const char *source, const char *destination, bool *source_failed)
{
    bool from_source = true;
    if (!source_failed)
        source_failed = &from_source;
    *source_failed = true;
    // Only a regular file is copied: a pipe or a device fails at once.
    int status = CYC_READ_OK;
    FILE *in = cyc_file_open_checked(source, COPY_MAX_BYTES, nullptr, &status, nullptr, 0);
    if (!in) {
        int e = status == CYC_READ_SIZE ? EFBIG : errno;
        struct stat st;
        // For a refused source its type picks the error: a directory gives EISDIR, another
        // non-regular file EINVAL. A regular file keeps the errno saved before stat could change
        // it.
        if (status == CYC_READ_REFUSED && stat(source, &st) == 0)
            e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? e : EINVAL;
        errno = e;
        return status == CYC_READ_MISSING;
    }
    *source_failed = false;
    FILE *out = create_new(destination);
    if (!out) {
        const int e = errno;
        fclose(in);
        errno = e;
        return false;
    }
    char block[COPY_BLOCK];
    bool ok = true;
    int e = 0;
    for (;;) {
        const size_t n = fread(block, 1, sizeof block, in);
        if (n && fwrite(block, 1, n, out) != n) {
            ok = false;
            e = errno;
            break;
        }
        // A short read means the end or an error, and ferror tells them apart. The bytes that did
        // arrive have been written by now.
        if (n < sizeof block) {
            if (ferror(in)) {
                ok = false;
                e = errno ? errno : EIO;
                *source_failed = true;
            }
            break;
        }
    }
    fclose(in);
    if (fclose(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok)
        unlink(destination);
    // Set last, because the closes and unlink above may change errno.
    errno = e;
    return ok;
}

int cyc_replay_writer_thread(CycReplayRing *ring)
{
    const char *stall = getenv("KORVANE_REPLAY_TEST_STALL_MS");
    if (stall && *stall) {
        char *end = nullptr;
        errno = 0;
        const long ms = strtol(stall, &end, 10);
        // Accepts only a whole positive number. Sleeping in steps lets a stop end the delay early:
        // 25 gives 10, 10 and 5 ms.
        if (errno == 0 && end && !*end && ms > 0)
            for (long slept = 0; slept < ms && !ring->stop.load(std::memory_order_acquire); slept += 10)
                sleep_ms(ms - slept < 10 ? ms - slept : 10);
    }
    Writer w = {};
    w.ring = ring;
    w.stream_buffer = (char *)malloc(STREAM_BUFFER);
    if (!w.stream_buffer) {
        fail(&w, "", ENOMEM);
        record_failure(&w);
        return 1;
    }
    for (;;) {
        const uint32_t consumer = ring->consumer.load(std::memory_order_relaxed);
        const uint32_t producer = ring->producer.load(std::memory_order_acquire);
        bool ok = true;
        if (consumer == producer) {
            if (ring->stop.load(std::memory_order_acquire) ||
                ring->error.load(std::memory_order_acquire) != CYC_REPLAY_ERR_NONE)
                break;
            sleep_ms(2);
        } else {
            uint8_t head[CYC_REPLAY_RECORD_HEAD];
            ring_copy_out(ring, consumer, head, sizeof head);
            w.kind = get32(head);
            const uint32_t length = get32(head + 4);
            const uint32_t queued = (producer - consumer) & MASK;
            // length comes from the ring itself, so it is checked against the published bytes
            // before any function uses it.
            if ((uint64_t)length + CYC_REPLAY_RECORD_HEAD > queued)
                ok = fail(&w, "", 0, "a record longer than the queue holds");
            else
                ok = perform(&w, w.kind, (consumer + CYC_REPLAY_RECORD_HEAD) & MASK, length);
            // Frees the record's space for the producer. A failed record is not passed over; the
            // thread ends below instead.
            if (ok)
                ring->consumer.store((consumer + CYC_REPLAY_RECORD_HEAD + length) & MASK, std::memory_order_release);
        }
        // Runs on idle passes too, so buffered lines reach the system even when no new record
        // comes. This is fflush without fsync: it covers a crash of the program, not a power loss.
        if (ok && w.segment && now_ms() - w.last_flush >= 100.0) {
            if (fflush(w.segment) != 0)
                ok = fail(&w, w.segment_path, errno);
            w.last_flush = now_ms();
        }
        if (!ok) {
            // The failure is stored first, so the result of this fclose is not needed. The stream
            // still uses stream_buffer, which is why the buffer is freed after it.
            record_failure(&w);
            if (w.segment)
                fclose(w.segment);
            free(w.stream_buffer);
            return 1;
        }
    }
    // No record is in hand at this point, so a failing last close is reported as a close.
    w.kind = CYC_REPLAY_REC_CLOSE;
    if (!close_segment(&w))
        record_failure(&w);
    free(w.stream_buffer);
    return ring->error.load(std::memory_order_acquire) != CYC_REPLAY_ERR_NONE;
}
