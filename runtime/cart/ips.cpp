// IPS patches: the reader that applies one, the writer that turns a changed
// copy of a buffer into one, and the rebuild of a disk image in the raw
// layout of Mesen 0.9.9's disk saves from the live side streams. All numbers
// of a patch are big-endian; a record is a 3-byte offset and a 2-byte length
// with its bytes, or length 0, a 2-byte count and one value (a run).
#include "cyc_cart.h"

#include <cstdlib>
#include <cstring>

static uint32_t be24(const uint8_t *p)
{
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

static uint32_t be16(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

// The sizing pass: every record checked before any byte is written. Gives
// the end of the last record's area (at least the source size), the size
// after the optional truncation, and the offset of "EOF".
static bool scan(const uint8_t *patch, size_t n, size_t source_size, size_t *full, size_t *final_size, size_t *eof)
{
    if (!patch || n < 8 || memcmp(patch, "PATCH", 5))
        return false;
    size_t at = 5;
    size_t result = source_size;
    for (;;) {
        if (n - at >= 3 && !memcmp(patch + at, "EOF", 3))
            break;
        if (n - at < 5)
            return false;
        const size_t offset = be24(patch + at);
        const size_t length = be16(patch + at + 3);
        at += 5;
        size_t end;
        if (length == 0) {
            if (n - at < 3)
                return false;
            end = offset + be16(patch + at);
            at += 3;
        } else {
            if (n - at < length)
                return false;
            end = offset + length;
            at += length;
        }
        if (end > result)
            result = end;
        if (n - at < 3)
            return false;
    }
    *eof = at;
    *full = result;
    *final_size = result;
    if (n - at - 3 >= 3) {
        const size_t cut = be24(patch + at + 3);
        if (cut < result)
            *final_size = cut;
    }
    return true;
}

size_t cyc_ips_full_size(const uint8_t *patch, size_t n, size_t source_size)
{
    size_t full = 0, final_size = 0, eof = 0;
    return scan(patch, n, source_size, &full, &final_size, &eof) ? full : 0;
}

int cyc_ips_apply(const uint8_t *patch, size_t n, const uint8_t *source, size_t source_size, uint8_t *target,
                  size_t target_size, size_t *out_size)
{
    size_t full = 0, final_size = 0, eof = 0;
    if ((!source && source_size) || !scan(patch, n, source_size, &full, &final_size, &eof))
        return 0;
    if (target) {
        if (target_size < full)
            return 0;
        if (source_size)
            memmove(target, source, source_size);
        memset(target + source_size, 0, full - source_size);
        size_t at = 5;
        while (at < eof) {
            const size_t offset = be24(patch + at);
            const size_t length = be16(patch + at + 3);
            at += 5;
            if (length == 0) {
                memset(target + offset, patch[at + 2], be16(patch + at));
                at += 3;
            } else {
                memcpy(target + offset, patch + at, length);
                at += length;
            }
        }
    }
    if (out_size)
        *out_size = final_size;
    return 1;
}

// ---------------------------------------------------------------------------
// Writing a patch

namespace
{

// Counts every byte; writes what fits.
struct PatchOut {
    uint8_t *buf;
    size_t cap;
    size_t n;
    void put(uint8_t v)
    {
        if (buf && n < cap)
            buf[n] = v;
        n++;
    }
    void put24(uint32_t v)
    {
        put((uint8_t)(v >> 16));
        put16(v);
    }
    void put16(uint32_t v)
    {
        put((uint8_t)(v >> 8));
        put((uint8_t)v);
    }
};

enum : size_t {
    RECORD_MAX = 65535,
    RUN_MIN = 4,           // a record opening with this many equal bytes is a run
    RUN_SPLIT = 14,        // a plain record ends before this many equal bytes
    OFFSET_EOF = 0x454F46, // a record at this offset would read as the end mark
};

} // namespace

size_t cyc_ips_diff(const uint8_t *src, const uint8_t *chg, size_t size, uint8_t *out, size_t cap)
{
    PatchOut o = {out, out ? cap : 0, 0};
    for (const char *c = "PATCH"; *c; c++)
        o.put((uint8_t)*c);
    // Length of the run of equal changed bytes at i, each differing from
    // the source, capped at limit.
    auto run_at = [&](size_t i, size_t limit) {
        size_t k = 0;
        while (i + k < size && k < limit && chg[i + k] == chg[i] && chg[i + k] != src[i + k])
            k++;
        return k;
    };
    size_t i = 0;
    while (i < size) {
        if (chg[i] == src[i]) {
            i++;
            continue;
        }
        size_t start = i;
        bool forced = false;
        if (start == OFFSET_EOF) {
            // Taken from one byte earlier, as a plain record of at least two.
            start--;
            forced = true;
        }
        const size_t run = forced ? 0 : run_at(start, RECORD_MAX);
        if (run >= RUN_MIN) {
            o.put24((uint32_t)start);
            o.put16(0);
            o.put16((uint32_t)run);
            o.put(chg[start]);
            i = start + run;
            continue;
        }
        size_t end = start + 1;
        if (forced)
            end++;
        while (end < size && end - start < RECORD_MAX && chg[end] != src[end] && run_at(end, RUN_SPLIT) < RUN_SPLIT)
            end++;
        o.put24((uint32_t)start);
        o.put16((uint32_t)(end - start));
        for (size_t k = start; k < end; k++)
            o.put(chg[k]);
        i = end;
    }
    o.put('E');
    o.put('O');
    o.put('F');
    return o.n;
}

// ---------------------------------------------------------------------------
// The raw image of the live disk

uint8_t *cyc_fds_raw_image_rebuild(const CycFdsImageLayout *l, size_t *size, int *cut)
{
    if (cut)
        *cut = 0;
    if (!l || (l->form != CYC_FDS_FORM_HEADER && l->form != CYC_FDS_FORM_RAW))
        return nullptr;
    const CycFdsDisk &d = cyc_fds_disk;
    const size_t base = l->form == CYC_FDS_FORM_HEADER ? 16 : 0;
    const size_t total = base + (size_t)d.side_count * CYC_FDS_SIDE_SIZE;
    uint8_t *raw = (uint8_t *)calloc(total ? total : 1, 1);
    if (!raw)
        return nullptr;
    if (base) {
        memcpy(raw, "FDS\x1a", 4);
        raw[4] = (uint8_t)d.side_count;
    }
    for (uint32_t s = 0; s < d.side_count; s++) {
        const uint8_t *st = d.sides[s].data;
        const size_t n = d.sides[s].length;
        uint8_t *side = raw + base + (size_t)s * CYC_FDS_SIDE_SIZE;
        size_t filled = 0;
        uint32_t file_size = 0;
        size_t at = 0;
        for (;;) {
            while (at < n && st[at] != 0x80)
                at++;
            if (at + 1 >= n)
                break;
            const size_t code_at = at + 1;
            const uint8_t code = st[code_at];
            size_t length = 1;
            switch (code) {
            case 1: length = 56; break;
            case 2: length = 2; break;
            case 3: length = 16; break;
            case 4: length = (size_t)file_size + 1; break;
            default: break;
            }
            if (code_at + length > n)
                break;
            if (code == 3)
                file_size = (uint32_t)(st[code_at + 13] | st[code_at + 14] << 8);
            for (size_t k = 0; k < length; k++) {
                if (filled < CYC_FDS_SIDE_SIZE)
                    side[filled++] = st[code_at + k];
                else if (cut)
                    *cut = 1;
            }
            at = code_at + length + 2;
        }
    }
    if (size)
        *size = total;
    return raw;
}
