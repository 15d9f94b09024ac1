// Disk saves. The image is never written: the sides whose live stream
// differs from the stream built at load go to a "KVFDSAV\x1a" file through
// the atomic writer, and come back at the next start. One policy decides
// when (60 idle frames, the 3,600-frame limit, ejects, exit); a failed save
// keeps the previous file and leaves the generation unsaved, so the policy
// tries again.
#include "cyc_cart.h"
#include "cyc_hash.h"
#include "event_ring.h"
#include "file_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// The file: a 40-byte header, the side records, the CRC-32 of all before it.

enum : uint32_t {
    // Byte offsets into the header. F_FNV spans eight bytes, and F_COUNT and F_SIDE_SIZE are
    // written and compared as one 32-bit word, the identity's layout. Moving a field changes the
    // format and needs a new version.
    F_VERSION = 8,
    F_CRC = 12,
    F_FNV = 16,
    F_TOTAL = 24,
    F_COUNT = 28,
    F_SIDE_SIZE = 30,
    F_NOT_MESEN = 32,
    F_MESEN_CRC = 33,
    F_MESEN_WRITE = 34,
    F_RECORDS = 35,
    F_RESERVED = 36,
};
static const uint8_t file_magic[8] = {'K', 'V', 'F', 'D', 'S', 'A', 'V', 0x1a};

// Writes byte by byte, low byte first, so files do not depend on the host's byte order or on
// alignment.
static void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static uint32_t get16(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t get32(const uint8_t *p)
{
    return get16(p) | get16(p + 2) << 16;
}

static uint64_t get64(const uint8_t *p)
{
    return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32;
}

// Hashes the sides as the layout describes them, not the file as it is: a header before base is
// skipped, missing bytes count as zeros and extra bytes are ignored. A truncated image therefore
// has the same identity as one padded with zeros.
void cyc_fds_image_identity(const CycFdsImageLayout *l, CycDiskImageIdentity *out)
{
    memset(out, 0, sizeof *out);
    const uint64_t total = (uint64_t)l->side_count * l->side_size;
    uint32_t crc = 0;
    uint64_t fnv = 0xCBF29CE484222325ull;
    static const uint8_t zeros[4096] = {};
    for (uint64_t at = 0; at < total;) {
        const uint64_t p = l->base + at;
        const uint8_t *bytes = zeros;
        uint64_t n = total - at;
        if (p < l->size) {
            bytes = l->data + p;
            // Takes the rest of the image in one run, but no more than the sides cover.
            n = n < l->size - p ? n : l->size - p;
        } else if (n > sizeof zeros) {
            // Past the end of the image, zeros are hashed in pieces no larger than the zero table.
            n = sizeof zeros;
        }
        crc = cyc_crc32(crc, bytes, (size_t)n);
        for (uint64_t k = 0; k < n; k++)
            fnv = (fnv ^ bytes[k]) * 0x100000001B3ull;
        at += n;
    }
    out->crc32 = crc;
    out->fnv64 = fnv;
    out->total = (uint32_t)total;
    // Side count in the low half, side size in the high half: two sides of 65,500 bytes give
    // 0xFFDC0002. A side size of 65,536 would leave 0 in the high half, and total still tells it
    // apart.
    out->layout = (l->side_count & 0xFFFF) | (l->side_size & 0xFFFF) << 16;
}

const char *cyc_disk_save_refusal_text(int32_t status)
{
    switch (status) {
    case CYC_DISK_SAVE_VALID: return "valid";
    case CYC_DISK_SAVE_NEWER: return "written by a newer version";
    case CYC_DISK_SAVE_OTHER_IMAGE: return "made for a different disk image";
    default: return "corrupt or truncated";
    }
}

// The largest file possible for this many sides: one record of the greatest length for each.
uint64_t cyc_disk_save_size_limit(uint32_t side_count)
{
    return CYC_DISK_SAVE_HEADER + CYC_DISK_SAVE_TRAILER +
           (uint64_t)side_count * (CYC_DISK_SAVE_RECORD + CYC_DISK_SAVE_MAX_SIDE);
}

// Damage is looked for before the identity, so a broken file is reported as corrupt and not as
// another image's. The record count is set to 0 first and filled in for a valid file alone. A null
// id gives the other-image answer.
int32_t cyc_disk_save_check(const uint8_t *b, size_t size, const CycDiskImageIdentity *id, uint32_t *records)
{
    if (records)
        *records = 0;
    const size_t min = CYC_DISK_SAVE_HEADER + CYC_DISK_SAVE_TRAILER;
    if (!b || size < min || memcmp(b, file_magic, 8))
        return CYC_DISK_SAVE_CORRUPT;
    const size_t trailer = size - CYC_DISK_SAVE_TRAILER;
    if (get32(b + trailer) != cyc_crc32(0, b, trailer))
        return CYC_DISK_SAVE_CORRUPT;
    const uint32_t version = get32(b + F_VERSION);
    // Comes after the CRC, so a damaged version field is not taken for a newer file, and before
    // the other fields, which a newer version may lay out differently.
    if (version > 1)
        return CYC_DISK_SAVE_NEWER;
    if (version != 1 || get32(b + F_RESERVED) != 0)
        return CYC_DISK_SAVE_CORRUPT;
    const uint32_t sides = get16(b + F_COUNT);
    const uint32_t count = b[F_RECORDS];
    if (count > sides)
        return CYC_DISK_SAVE_CORRUPT;
    size_t at = CYC_DISK_SAVE_HEADER;
    int32_t previous = -1;
    for (uint32_t r = 0; r < count; r++) {
        // at starts at or below trailer and each accepted record keeps it there, so the
        // subtraction cannot wrap.
        if (trailer - at < CYC_DISK_SAVE_RECORD)
            return CYC_DISK_SAVE_CORRUPT;
        const uint8_t *rec = b + at;
        const uint32_t length = get32(rec + 4);
        // Side numbers must rise strictly, which rules out duplicates; starting from -1 lets side
        // 0 in. The length tests stand before the CRC so that it does not read past the records.
        if (rec[1] || rec[2] || rec[3] || rec[0] >= sides || (int32_t)rec[0] <= previous || length == 0 ||
            length > CYC_DISK_SAVE_MAX_SIDE || length > trailer - at - CYC_DISK_SAVE_RECORD ||
            get32(rec + 8) != cyc_crc32(0, rec + CYC_DISK_SAVE_RECORD, length))
            return CYC_DISK_SAVE_CORRUPT;
        previous = rec[0];
        at += CYC_DISK_SAVE_RECORD + length;
    }
    // The records must fill the file exactly up to the trailer.
    if (at != trailer)
        return CYC_DISK_SAVE_CORRUPT;
    if (!id || get32(b + F_CRC) != id->crc32 || get64(b + F_FNV) != id->fnv64 || get32(b + F_TOTAL) != id->total ||
        get32(b + F_COUNT) != id->layout)
        return CYC_DISK_SAVE_OTHER_IMAGE;
    if (records)
        *records = count;
    return CYC_DISK_SAVE_VALID;
}

// Run this after cyc_disk_save_check has returned valid, since lengths and offsets are not tested
// again. If a side is refused, its number is reported, and the sides before it have already been
// replaced.
int cyc_disk_save_apply(const uint8_t *b, size_t size, uint32_t *failed_side)
{
    (void)size;
    size_t at = CYC_DISK_SAVE_HEADER;
    for (uint32_t r = 0; r < b[F_RECORDS]; r++) {
        const uint8_t *rec = b + at;
        const uint32_t length = get32(rec + 4);
        if (!cyc_fds_side_replace(rec[0], rec + CYC_DISK_SAVE_RECORD, length)) {
            if (failed_side)
                *failed_side = rec[0];
            return 0;
        }
        at += CYC_DISK_SAVE_RECORD + length;
    }
    return 1;
}

static bool side_changed(const CycFdsSide &s)
{
    // Comparing the lengths first keeps memcmp inside both buffers.
    return s.length != s.untouched_length || memcmp(s.data, s.untouched, s.length) != 0;
}

// Returns the size needed, whether or not it wrote anything, so a first call with a null buffer
// measures. The disk must not change between the two calls, or the size no longer fits.
size_t cyc_disk_save_build(const CycDiskImageIdentity *id, uint8_t *out, size_t cap, uint32_t *records)
{
    const CycFdsDisk &d = cyc_fds_disk;
    size_t need = CYC_DISK_SAVE_HEADER + CYC_DISK_SAVE_TRAILER;
    uint32_t count = 0;
    // A record stores its side number in one byte, hence the stop at 256.
    for (uint32_t s = 0; s < d.side_count && s < 256; s++) {
        if (side_changed(d.sides[s])) {
            need += CYC_DISK_SAVE_RECORD + d.sides[s].length;
            count++;
        }
    }
    if (records)
        *records = count;
    if (!out || cap < need)
        return need;
    // Also sets the reserved word to 0, which the check insists on.
    memset(out, 0, CYC_DISK_SAVE_HEADER);
    memcpy(out, file_magic, 8);
    put32(out + F_VERSION, 1);
    put32(out + F_CRC, id->crc32);
    // Low half first, the order get64 reads.
    put32(out + F_FNV, (uint32_t)id->fnv64);
    put32(out + F_FNV + 4, (uint32_t)(id->fnv64 >> 32));
    put32(out + F_TOTAL, id->total);
    put32(out + F_COUNT, id->layout);
    out[F_NOT_MESEN] = d.kind != CYC_FDS_KIND_MESEN;
    out[F_MESEN_CRC] = d.crc_mode == 1;
    out[F_MESEN_WRITE] = d.write_at == 1 ? 2 : 0;
    out[F_RECORDS] = (uint8_t)count;
    size_t at = CYC_DISK_SAVE_HEADER;
    for (uint32_t s = 0; s < d.side_count && s < 256; s++) {
        const CycFdsSide &side = d.sides[s];
        if (!side_changed(side))
            continue;
        uint8_t *rec = out + at;
        memset(rec, 0, CYC_DISK_SAVE_RECORD);
        rec[0] = (uint8_t)s;
        put32(rec + 4, side.length);
        put32(rec + 8, cyc_crc32(0, side.data, side.length));
        memcpy(rec + CYC_DISK_SAVE_RECORD, side.data, side.length);
        at += CYC_DISK_SAVE_RECORD + side.length;
    }
    // Comes last because the CRC covers the header and all records.
    put32(out + at, cyc_crc32(0, out, at));
    return need;
}

// ---------------------------------------------------------------------------
// The service: what the runner handed over and the bookkeeping of the run.

namespace
{

// State shared by the per-frame tick, the save and the load log. saved_generation against the
// disk's current generation decides whether there is work to do; first_unsaved and idle decide
// when.
struct SaveService {
    char save_path[1024];
    char export_path[1024];
    uint8_t has_save;
    uint8_t has_export;
    // Borrowed, not copied: the image must stay in memory as long as a patch may be exported.
    const uint8_t *image;
    size_t image_size;
    CycFdsImageLayout layout;
    CycDiskImageIdentity identity;
    uint64_t saved_generation;
    int64_t first_unsaved; // -1: nothing unsaved
    uint32_t idle;
    int64_t stamp; // frame of the messages
    uint32_t written, failed;
    char status[96];
    uint8_t load_pending;
    uint16_t load_kind;
    uint32_t load_sides, load_bytes;
};

SaveService service = {{}, {}, 0, 0, nullptr, 0, {}, {}, 0, -1, 0, 0, 0, 0, {}, 0, 0, 0, 0};

} // namespace

// Both lengths are tested before anything is stored, so a path that is too long leaves the service
// as it was. The paths are copied.
int cyc_disk_save_setup(const CycDiskSaveSetup *s)
{
    SaveService &v = service;
    const char *save = s->save_path ? s->save_path : "";
    const char *exp = s->export_path ? s->export_path : "";
    if (strlen(save) >= sizeof v.save_path || strlen(exp) >= sizeof v.export_path)
        return 0;
    snprintf(v.save_path, sizeof v.save_path, "%s", save);
    snprintf(v.export_path, sizeof v.export_path, "%s", exp);
    v.has_save = save[0] != 0;
    v.has_export = exp[0] != 0;
    v.image = s->image;
    v.image_size = s->image_size;
    v.layout = s->layout;
    v.identity = s->identity;
    // The disk as it stands counts as saved, so earlier changes do not start a save by themselves.
    // A later save still includes them, because it compares whole sides.
    v.saved_generation = cyc_fds_disk_generation();
    v.first_unsaved = -1;
    v.idle = 0;
    v.written = v.failed = 0;
    v.load_pending = 0;
    snprintf(v.status, sizeof v.status, "%s", v.has_save ? "NO SAVE YET" : "SAVING OFF");
    return 1;
}

// Null means that no save file is in use.
const char *cyc_disk_save_path(void)
{
    return service.has_save ? service.save_path : nullptr;
}

void cyc_disk_save_set_status(const char *text)
{
    snprintf(service.status, sizeof service.status, "%s", text ? text : "");
}

const char *cyc_disk_save_status(void)
{
    return service.status;
}

// Writes nothing; it declares the current generation saved and stops the wait.
void cyc_disk_save_mark_saved(void)
{
    service.saved_generation = cyc_fds_disk_generation();
    service.first_unsaved = -1;
}

// Holds the result of a load until cyc_disk_save_log_load puts it in the event log. A second note
// before that replaces the first.
void cyc_disk_save_note_load(uint16_t kind, uint32_t sides, uint32_t bytes)
{
    service.load_pending = 1;
    service.load_kind = kind;
    service.load_sides = sides;
    service.load_bytes = bytes;
}

void cyc_disk_save_log_load(void)
{
    if (service.load_pending)
        cyc_event_log_value(CYC_EV_FDS_LOAD, service.load_kind, service.load_sides, service.load_bytes);
    // Cleared so that the same load is logged once.
    service.load_pending = 0;
}

uint32_t cyc_disk_saves_written(void)
{
    return service.written;
}

uint32_t cyc_disk_saves_failed(void)
{
    return service.failed;
}

// The IPS patch of the live disk against the image: 1 written.
static int export_ips(void)
{
    const SaveService &v = service;
    size_t size = 0;
    int cut = 0;
    uint8_t *raw = cyc_fds_raw_image_rebuild(&v.layout, &size, &cut);
    bool ok = false;
    // The diff is given one size for both buffers, so a rebuilt image of another length cannot be
    // compared.
    if (raw && size == v.image_size) {
        // The first call measures the patch and the second writes it.
        const size_t n = cyc_ips_diff(v.image, raw, size, nullptr, 0);
        uint8_t *patch = (uint8_t *)malloc(n);
        if (patch) {
            cyc_ips_diff(v.image, raw, size, patch, n);
            ok = cyc_file_write_atomic(v.export_path, patch, n) != 0;
            free(patch);
        }
    }
    free(raw);
    // A cut side brings a warning, but the patch is still written.
    if (cut)
        fputs("--fds-export-ips: a side's blocks exceed 65500 bytes; cut there\n", stderr);
    if (!ok)
        fprintf(stderr, "cannot write %s\n", v.export_path);
    return ok ? 1 : 0;
}

// A failure leaves the generation unsaved and starts the wait again.
static int retry_later(void)
{
    // Clears the idle count and restarts the time limit at the current frame, so a failing disk is
    // not tried again on each frame. The 0 is passed on as the caller's failure result.
    service.idle = 0;
    service.first_unsaved = service.stamp;
    return 0;
}

// Returns 1 if nothing changed or everything was written. On failure the generation stays unsaved
// and the tick tries again.
int cyc_fds_disk_save(int reason)
{
    SaveService &v = service;
    const uint64_t generation = cyc_fds_disk_generation();
    if (generation == v.saved_generation)
        return 1;
    // Without a save path just the patch is written. With neither path the change is marked as
    // saved, so that the tick does not keep coming back.
    if (!v.has_save) {
        if (v.has_export && !export_ips())
            return retry_later();
        cyc_disk_save_mark_saved();
        return 1;
    }
    uint32_t records = 0;
    const size_t size = cyc_disk_save_build(&v.identity, nullptr, 0, &records);
    uint8_t *file = (uint8_t *)malloc(size);
    bool written = false;
    // A failed allocation takes the same path as a failed write: it is logged, counted and tried
    // again.
    if (file) {
        cyc_disk_save_build(&v.identity, file, size, &records);
        written = cyc_file_write_atomic(v.save_path, file, size) != 0;
        free(file);
    }
    const uint32_t value = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    // The low bit tells whether the file was written and the bits above hold the reason: reason 2
    // with success is logged as 5.
    cyc_event_log_value(CYC_EV_FDS_SAVE, (uint16_t)(reason << 1 | (written ? 1 : 0)), records, value);
    if (written) {
        v.written++;
        printf("[cyc disk] f=%ld saved %u changed side%s to %s\n", (long)v.stamp, records, records == 1 ? "" : "s",
               v.save_path);
        fflush(stdout);
        snprintf(v.status, sizeof v.status, "SAVED F%ld", (long)v.stamp);
    } else {
        v.failed++;
        fprintf(stderr, "cannot write disk save %s; previous file retained\n", v.save_path);
        snprintf(v.status, sizeof v.status, "SAVE FAILED F%ld", (long)v.stamp);
    }
    // The patch follows the save, and a failed patch makes both go again.
    const bool exported = !v.has_export || export_ips();
    if (!written || !exported)
        return retry_later();
    // Stores the generation read at the start, the one this file was made for.
    v.saved_generation = generation;
    v.first_unsaved = -1;
    return 1;
}

// Meant to run once per frame, since it counts idle frames by its own calls. A change starts the
// wait, and then a quiet motor or the time limit triggers the save, whichever comes first.
void cyc_disk_autosave_tick(int64_t frame)
{
    SaveService &v = service;
    // Set before the disk test because save messages and retry_later use this frame number.
    v.stamp = frame;
    if (!cyc_fds_is_disk_system())
        return;
    // Also ends the wait after a save made elsewhere, such as on an eject.
    if (cyc_fds_disk_generation() == v.saved_generation) {
        v.first_unsaved = -1;
        return;
    }
    if (v.first_unsaved < 0) {
        v.first_unsaved = frame;
        v.idle = 0;
        if (v.has_save)
            cyc_disk_save_set_status("UNSAVED");
    }
    if (cyc_fds_motor_running()) {
        // Motor activity restarts the idle count but not first_unsaved, so a program that keeps
        // the motor running is still saved at the time limit.
        v.idle = 0;
    } else if (++v.idle >= CYC_DISK_SAVE_IDLE_FRAMES) {
        cyc_fds_disk_save(CYC_DISK_SAVE_IDLE);
        // Returns so that the time limit cannot start a second save in the same frame.
        return;
    }
    if (frame - v.first_unsaved >= (int64_t)CYC_DISK_SAVE_LIMIT_FRAMES)
        cyc_fds_disk_save(CYC_DISK_SAVE_TIME_LIMIT);
}

// Saves without waiting for the idle count and logs the eject reason. Without a disk system there
// is nothing to lose, so it reports success.
int cyc_disk_save_now(void)
{
    if (!cyc_fds_is_disk_system())
        return 1;
    return cyc_fds_disk_save(CYC_DISK_SAVE_EJECT);
}
