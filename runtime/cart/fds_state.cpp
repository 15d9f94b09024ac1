// The disk's share of the machine state: its hash steps, its lines of the
// text state dump and the snapshot chunk (the disk record, copied whole with
// the live side array kept).
#include "cyc_cart.h"
#include "trace.h"

#include <cstdlib>
#include <cstring>

// Gives the disk's state out in several forms: rolling hashes, text lines, a raw copy of the
// record and a media section with fixed offsets. The raw copy leaves the side contents out, and
// its load keeps the live buffers; the media section carries the contents of each side. Media
// loading first checks the whole section against the inserted disk, then gets all the memory it
// needs, and only then changes anything. This hash folds in the registers byte by byte, then side,
// kind and write_at, and passes the result on to cyc_fds_hle_hash. The side is raised by one so
// that -1 counts as 0.
uint64_t cyc_fds_state_hash(uint64_t h)
{
    // The register block and the two reserved bytes after it.
    const uint8_t *bytes = (const uint8_t *)&cyc_cart.fds;
    for (size_t i = 0; i < sizeof(CycFdsRegs); i++)
        h = h * 131u + bytes[i];
    h *= 131u;
    const CycFdsDisk &d = cyc_fds_disk;
    h = ((h + (uint64_t)(int64_t)(d.current_side + 1)) * 131u + d.kind) * 131u + d.write_at;
    return cyc_fds_hle_hash(h);
}

// Uses the stored content hash instead of reading the sides again. The side plus one goes into the
// top byte, so side 0 flips bit 56 and a side of -1 changes nothing; the shift binds tighter than
// the XOR.
uint64_t cyc_fds_hash_mix(uint64_t h)
{
    const CycFdsDisk &d = cyc_fds_disk;
    return cyc_hash_mix(h, (uint64_t)(uint32_t)(d.current_side + 1) << 56 ^ d.content_hash);
}

void cyc_fds_dump_text(FILE *f)
{
    const CycFdsRegs &r = cyc_cart.fds;
    const CycFdsDisk &d = cyc_fds_disk;
    fprintf(f, "fds.side %d\nfds.profile %d\n", d.current_side, (int)d.kind);
    fprintf(f, "fds.irq_reload %04X\nfds.irq_counter %04X\nfds.irq_enabled %u\nfds.irq_repeat %u\n", r.irq_reload,
            r.irq_counter, r.irq_enabled, r.irq_repeat);
    fprintf(f, "fds.disk_regs %u\nfds.sound_regs %u\nfds.write_data %02X\nfds.ctrl %02X\nfds.ext_out %02X\n",
            r.disk_regs, r.sound_regs, r.write_data, r.ctrl, r.ext_out);
    fprintf(f, "fds.timer_irq %u\nfds.disk_irq %u\nfds.transfer %u\nfds.read_data %02X\nfds.bad_crc %u\n", r.timer_irq,
            r.disk_irq, r.transfer, r.read_data, r.bad_crc);
    fprintf(f, "fds.end_of_head %u\nfds.gap_ended %u\nfds.scanning %u\nfds.prev_crc_control %u\nfds.at_end %u\n",
            r.end_of_head, r.gap_ended, r.scanning, r.prev_crc_control, r.at_end);
    fprintf(f, "fds.crc %04X\nfds.delay %u\nfds.position %u\nfds.disk_writes %u\n", r.crc, r.delay, r.position,
            d.disk_writes);
}

size_t cyc_fds_drive_state_size(void)
{
    return sizeof(CycFdsDisk);
}

// The caller's buffer must hold cyc_fds_drive_state_size() bytes. The copy includes the value of
// the sides pointer but none of the bytes it leads to.
void cyc_fds_drive_state_save(uint8_t *out)
{
    memcpy(out, &cyc_fds_disk, sizeof cyc_fds_disk);
}

void cyc_fds_drive_state_load(const uint8_t *bytes)
{
    // The pointer in the saved bytes belongs to the moment of saving and may no longer be valid.
    // The live array is put back after the copy, together with the count that describes it.
    CycFdsSide *sides = cyc_fds_disk.sides;
    const uint32_t count = cyc_fds_disk.side_count;
    memcpy(&cyc_fds_disk, bytes, sizeof cyc_fds_disk);
    cyc_fds_disk.sides = sides;
    cyc_fds_disk.side_count = count;
}

// ---------------------------------------------------------------------------
// The FDSM section: a 96-byte header, then per side the untouched length,
// the untouched stream's CRC-32, the live length and the live bytes.

int cyc_fds_media_alloc_fail;

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static void put64(uint8_t *p, uint64_t v)
{
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}

// The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign
// bit of an int.
static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get64(const uint8_t *p)
{
    return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32;
}

enum : uint32_t {
    M_PROFILE = 0, // kind, crc_mode, write_at, crc_check, write_protect, qd_layout, reserved
    M_BOOT_SIDE = 16,
    M_SIDE_COUNT = 20,
    M_CURRENT_SIDE = 24,
    M_HAS_CRC = 28,
    M_CONTENT_HASH = 32,
    M_DISK_WRITES = 40,
    M_GENERATION = 48,
    M_RUN = 56, // run_open to block_code: the disk record's bytes 72-107
    M_RUN_BYTES = 36,
    M_SIDE_HEAD = 12,
};
// Save and load copy this run of fields as one block, so a field added or resized inside it stops
// the build instead of silently changing the section.
static_assert(offsetof(CycFdsDisk, block_code) + 4 - offsetof(CycFdsDisk, run_open) == M_RUN_BYTES);

// Always returns the size needed, and writes nothing when out is null or size is too small, so a
// first call with null measures the buffer. Two sides of 65500 bytes need 96 + 2 * (12 + 65500) =
// 131120 bytes.
size_t cyc_fds_media_state_save(uint8_t *out, size_t size)
{
    const CycFdsDisk &d = cyc_fds_disk;
    size_t need = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++)
        need += M_SIDE_HEAD + d.sides[s].length;
    if (!out || size < need)
        return need;
    // Clears the header's unused bytes, such as the three after the CRC flag, so equal states give
    // equal sections.
    memset(out, 0, CYC_FDSM_HEADER);
    memcpy(out + M_PROFILE, &d, 16);
    put32(out + M_BOOT_SIDE, (uint32_t)d.boot_side);
    put32(out + M_SIDE_COUNT, d.side_count);
    put32(out + M_CURRENT_SIDE, (uint32_t)d.current_side);
    out[M_HAS_CRC] = d.image_has_crc;
    put64(out + M_CONTENT_HASH, d.content_hash);
    put64(out + M_DISK_WRITES, d.disk_writes);
    put64(out + M_GENERATION, d.generation);
    memcpy(out + M_RUN, &d.run_open, M_RUN_BYTES);
    uint8_t *p = out + CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) {
        const CycFdsSide &side = d.sides[s];
        put32(p, side.untouched_length);
        // The untouched stream is not stored; its length and CRC let the load recognise that the
        // same disk is inserted.
        put32(p + 4, cyc_ines_crc32(0, side.untouched, side.untouched_length));
        put32(p + 8, side.length);
        memcpy(p + M_SIDE_HEAD, side.data, side.length);
        p += M_SIDE_HEAD + side.length;
    }
    return need;
}

// Returns 1 on success and 0 on refusal. With apply zero it only runs the checks. The section must
// match the live disk in side count, boot side and the first 16 bytes of the record, so it cannot
// be used to insert another disk.
int cyc_fds_media_state_load(const uint8_t *b, size_t size, int apply)
{
    CycFdsDisk &d = cyc_fds_disk;
    if (!b || size < CYC_FDSM_HEADER || get32(b + M_SIDE_COUNT) != d.side_count || memcmp(b + M_PROFILE, &d, 16) ||
        (int32_t)get32(b + M_BOOT_SIDE) != d.boot_side)
        return 0;
    const int32_t current = (int32_t)get32(b + M_CURRENT_SIDE);
    // A side of -1 is accepted as no current side; the upper limit is the last index.
    if (current < -1 || current >= (int32_t)d.side_count)
        return 0;
    size_t at = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) {
        const CycFdsSide &side = d.sides[s];
        // Checked before the side's header is read. As at never passes size, the subtraction
        // cannot wrap, and neither can the one in the length test below.
        if (size - at < M_SIDE_HEAD)
            return 0;
        const uint32_t length = get32(b + at + 8);
        if (get32(b + at) != side.untouched_length ||
            get32(b + at + 4) != cyc_ines_crc32(0, side.untouched, side.untouched_length) || length == 0 ||
            length > size - at - M_SIDE_HEAD)
            return 0;
        at += M_SIDE_HEAD + length;
    }
    // Bytes left over after the last side mean the section is malformed, so the sides must end
    // exactly at size.
    if (at != size)
        return 0;
    if (!apply)
        return 1;

    // Every side whose length changes gets its new buffer before anything
    // is copied, so a failed allocation leaves the disk as it was.
    uint8_t **fresh = (uint8_t **)calloc(d.side_count ? d.side_count : 1, sizeof *fresh);
    // Numbers the allocations for cyc_fds_media_alloc_fail: the pointer array is 1 and each new
    // side buffer takes the next number. A value of 3 fails the second new buffer, and 0 fails
    // none.
    int allocs = 1;
    bool failed = !fresh || cyc_fds_media_alloc_fail == allocs;
    at = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count && !failed; s++) {
        const uint32_t length = get32(b + at + 8);
        // A side that keeps its length keeps its buffer, and its null entry in fresh tells the
        // copy loop so.
        if (length != d.sides[s].length) {
            allocs++;
            fresh[s] = cyc_fds_media_alloc_fail == allocs ? nullptr : (uint8_t *)malloc(length);
            failed = !fresh[s];
        }
        at += M_SIDE_HEAD + length;
    }
    // The forced failure serves one applied load, whether or not its number was reached.
    cyc_fds_media_alloc_fail = 0;
    if (failed) {
        // The array came zeroed from calloc, so freeing entries that were not filled does nothing.
        if (fresh)
            for (uint32_t s = 0; s < d.side_count; s++)
                free(fresh[s]);
        free(fresh);
        return 0;
    }
    // Nothing from here on can fail, which is why live buffers may now be freed and overwritten.
    // Each side takes ownership of its new buffer, so only the pointer array is freed afterwards.
    at = CYC_FDSM_HEADER;
    for (uint32_t s = 0; s < d.side_count; s++) {
        CycFdsSide &side = d.sides[s];
        const uint32_t length = get32(b + at + 8);
        if (fresh[s]) {
            free(side.data);
            side.data = fresh[s];
            side.length = length;
        }
        memcpy(side.data, b + at + M_SIDE_HEAD, length);
        at += M_SIDE_HEAD + length;
    }
    free(fresh);
    d.current_side = current;
    d.content_hash = get64(b + M_CONTENT_HASH);
    d.image_has_crc = b[M_HAS_CRC] != 0;
    d.disk_writes = (uint32_t)get64(b + M_DISK_WRITES);
    memcpy(&d.run_open, b + M_RUN, M_RUN_BYTES);
    // A loaded disk is a changed disk: the save policy looks again.
    d.generation += 1;
    return 1;
}
