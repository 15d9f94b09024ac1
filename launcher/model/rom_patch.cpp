// IPS, IPS32 and BPS appliers over byte buffers. Every size they touch (the
// source, the patch, each record's end, the declared target) is held to
// LAUNCHER_PATCH_LIMIT in 64-bit arithmetic before anything is allocated, so
// a 14-byte patch can never ask for gigabytes.
#include "launcher_model.h"

#include <cstdlib>
#include <cstring>

// Identifies a patch by its leading bytes alone. The five-byte comparisons need size > 4, so a
// four-byte buffer can match only BPS1.
int rom_patch_kind(const uint8_t *data, size_t size)
{
    if (!data || size < 4)
        return LAUNCHER_PATCH_NONE;
    if (size > 4 && memcmp(data, "PATCH", 5) == 0)
        return LAUNCHER_PATCH_IPS;
    if (size > 4 && memcmp(data, "IPS32", 5) == 0)
        return LAUNCHER_PATCH_IPS32;
    if (memcmp(data, "BPS1", 4) == 0)
        return LAUNCHER_PATCH_BPS;
    return LAUNCHER_PATCH_NONE;
}

// Runs before the output pointers are checked, so each may be null here. Clearing first means that
// every later failure leaves a null buffer and size 0.
static void out_clear(uint8_t **out, size_t *out_size)
{
    if (out)
        *out = nullptr;
    if (out_size)
        *out_size = 0;
}

// A null source is accepted only with size 0, and a null patch never is.
static int inputs_usable(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                         uint8_t **out, size_t *out_size)
{
    if (!out || !out_size)
        return 0;
    if (!source && source_size)
        return 0;
    if (!patch)
        return 0;
    return source_size <= LAUNCHER_PATCH_LIMIT && patch_size <= LAUNCHER_PATCH_LIMIT;
}

// Most significant byte first: 01 02 03 with width 3 gives 66051.
static uint64_t read_be(const uint8_t *p, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; i++)
        value = value << 8 | p[i];
    return value;
}

// Applies the records in file order to a copy of the source, so a later record overwrites an
// earlier one. On success the caller owns the malloc'd buffer at *out.
int ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
              size_t *out_size)
{
    out_clear(out, out_size);
    if (!inputs_usable(source, source_size, patch, patch_size, out, out_size) || patch_size <= 4)
        return 0;
    const int kind = rom_patch_kind(patch, patch_size);
    if (kind != LAUNCHER_PATCH_IPS && kind != LAUNCHER_PATCH_IPS32)
        return 0;
    // One width serves both the record offsets and the end marker, which is why the two can be
    // compared at the same position.
    const int width = kind == LAUNCHER_PATCH_IPS32 ? 4 : 3;
    const char *marker = kind == LAUNCHER_PATCH_IPS32 ? "EEOF" : "EOF";
    if (patch_size < (size_t)(5 + width))
        return 0;

    // An empty source still gets a nonzero capacity, since the doubling below could never grow
    // from 0. length counts the bytes that belong to the result.
    size_t capacity = source_size ? source_size : 4096;
    size_t length = source_size;
    uint8_t *buffer = (uint8_t *)malloc(capacity);
    if (!buffer)
        return 0;
    if (source_size)
        memcpy(buffer, source, source_size);

    size_t at = 5;
    for (;;) {
        const size_t left = patch_size - at;
        // A tail too short for another offset ends the patch just as the marker does; a record cut
        // off after its offset fails.
        if (left < (size_t)width)
            break;
        // Tested before the offset is read, so an offset whose bytes spell the marker counts as
        // the end. Bytes after it are ignored.
        if (memcmp(patch + at, marker, (size_t)width) == 0)
            break;
        const uint64_t offset = read_be(patch + at, width);
        at += (size_t)width;
        if (patch_size - at < 2)
            goto fail;
        uint64_t size = read_be(patch + at, 2);
        at += 2;
        const uint8_t *data = nullptr;
        uint8_t fill = 0;
        // A nonzero size is followed by that many literal bytes. Size 0 introduces a run, a
        // two-byte count and a fill byte: 00 00 00 10 FF writes sixteen bytes of FF.
        if (size) {
            if (patch_size - at < size)
                goto fail;
            data = patch + at;
            at += (size_t)size;
        } else {
            if (patch_size - at < 3)
                goto fail;
            size = read_be(patch + at, 2);
            fill = patch[at + 2];
            at += 3;
        }
        const uint64_t end = offset + size;
        if (end > LAUNCHER_PATCH_LIMIT)
            goto fail;
        if (end > capacity) {
            size_t grown = capacity;
            // From 4096, an end of 10000 grows to 8192 and then 16384. The loop finishes because
            // growth stops at the limit and end was already held to it.
            while (grown < end)
                grown = grown > LAUNCHER_PATCH_LIMIT / 2 ? LAUNCHER_PATCH_LIMIT : grown * 2;
            // On failure realloc leaves the old block alive, so buffer keeps it for the fail path
            // to free.
            uint8_t *bigger = (uint8_t *)realloc(buffer, grown);
            if (!bigger)
                goto fail;
            buffer = bigger;
            capacity = grown;
        }
        if (end > length) {
            // Grown memory is uninitialised, so the new range is zeroed. With length 100, a record
            // at 150 leaves zeros in 100..149; even an empty run past the end extends the result.
            memset(buffer + length, 0, (size_t)end - length);
            length = (size_t)end;
        }
        if (data)
            memcpy(buffer + offset, data, (size_t)size);
        else
            memset(buffer + offset, fill, (size_t)size);
    }
    *out = buffer;
    *out_size = length;
    return 1;
fail:
    free(buffer);
    return 0;
}

// A BPS number: seven bits a byte, the last byte flagged by bit 7, each
// continuation adding one so that every value has a single encoding.
static int bps_number(const uint8_t *patch, size_t end, size_t *at, uint64_t *value)
{
    // A single byte 0x85 gives 5. For 00 80 the first byte adds 0 and its continuation adds 128,
    // so the pair gives 128, the first value past the one-byte range.
    uint64_t data = 0;
    uint64_t shift = 1;
    for (int i = 0; i < 10; i++) {
        if (*at >= end)
            return 0;
        const uint8_t x = patch[(*at)++];
        const uint64_t part = (uint64_t)(x & 0x7f);
        // Both checks come before the arithmetic they protect, since a wrapped product or sum
        // would pass as a small valid number.
        if (part && shift > UINT64_MAX / part)
            return 0;
        if (data > UINT64_MAX - part * shift)
            return 0;
        data += part * shift;
        if (x & 0x80) {
            *value = data;
            return 1;
        }
        if (i == 9 || shift > (UINT64_MAX >> 7))
            return 0;
        shift <<= 7;
        if (data > UINT64_MAX - shift)
            return 0;
        data += shift;
    }
    return 0;
}

static uint32_t read_le32(const uint8_t *p)
{
    // Widening each byte before the shift keeps the top one out of a signed int's sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Moves a cursor by a signed relative offset (bit 0 the sign); refuses a
// result outside 0..limit.
static int cursor_move(uint64_t *cursor, uint64_t number, uint64_t limit)
{
    // 7 moves back by 3 and 6 moves forward by 3. Each bound is tested before the arithmetic, so a
    // refused move leaves the cursor as it was.
    const uint64_t step = number >> 1;
    if (number & 1) {
        if (step > *cursor)
            return 0;
        *cursor -= step;
    } else {
        if (step > limit || *cursor > limit - step)
            return 0;
        *cursor += step;
    }
    return 1;
}

// Checks the patch and source checksums before decoding and the target's afterwards. The caller
// owns the malloc'd result and gets nothing on failure.
int bps_decode(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size)
{
    out_clear(out, out_size);
    if (!inputs_usable(source, source_size, patch, patch_size, out, out_size) || patch_size <= 18)
        return 0;
    if (memcmp(patch, "BPS1", 4) != 0)
        return 0;
    // The last 12 bytes are three little-endian CRC32 values: source, target, then the patch
    // itself. Numbers and literal data must stop before them.
    const size_t footer = patch_size - 12;
    if (read_le32(patch + patch_size - 4) != crc32_update(patch, patch_size - 4))
        return 0;
    if (read_le32(patch + footer) != crc32_update(source, source_size))
        return 0;
    size_t at = 4;
    uint64_t declared_source = 0, target_size = 0, metadata = 0;
    if (!bps_number(patch, footer, &at, &declared_source) || !bps_number(patch, footer, &at, &target_size) ||
        !bps_number(patch, footer, &at, &metadata))
        return 0;
    // bps_number never moves past footer, so footer - at cannot wrap.
    if (declared_source != source_size || target_size > LAUNCHER_PATCH_LIMIT || metadata > footer - at)
        return 0;
    at += (size_t)metadata;

    // malloc(0) may return null, which would make an empty target look like a failed allocation.
    uint8_t *target = (uint8_t *)malloc(target_size ? (size_t)target_size : 1);
    if (!target)
        return 0;
    // The two copy cursors live across actions, because each offset is relative to where the
    // previous copy of its kind ended.
    uint64_t written = 0, source_cursor = 0, target_cursor = 0;
    while (written < target_size) {
        uint64_t action = 0;
        if (!bps_number(patch, footer, &at, &action))
            goto fail;
        // The low two bits select the action and the rest is the length minus one: 13 is action 1
        // with 4 bytes.
        const uint64_t length = (action >> 2) + 1;
        if (length > target_size - written)
            goto fail;
        switch (action & 3) {
        case 0: // SourceRead
            // The target may be longer than the source, so written is compared first to keep the
            // subtraction from wrapping.
            if (written > source_size || length > source_size - written)
                goto fail;
            memcpy(target + written, source + written, (size_t)length);
            break;
        case 1: // TargetRead
            if (length > footer - at)
                goto fail;
            memcpy(target + written, patch + at, (size_t)length);
            at += (size_t)length;
            break;
        case 2: { // SourceCopy
            uint64_t number = 0;
            if (!bps_number(patch, footer, &at, &number) || !cursor_move(&source_cursor, number, source_size))
                goto fail;
            if (source_cursor > source_size || length > source_size - source_cursor)
                goto fail;
            memcpy(target + written, source + source_cursor, (size_t)length);
            source_cursor += length;
            break;
        }
        default: { // TargetCopy: may read bytes this same action writes
            uint64_t number = 0;
            if (!bps_number(patch, footer, &at, &number) || !cursor_move(&target_cursor, number, written))
                goto fail;
            // The first byte read must already have been written; after that the cursor stays
            // behind the write position.
            if (target_cursor >= written)
                goto fail;
            // Must go forward one byte at a time. With "AB" written and the cursor on A, a length
            // of 4 appends "ABAB", which a block copy would not reproduce.
            for (uint64_t i = 0; i < length; i++)
                target[written + i] = target[target_cursor++];
            break;
        }
        }
        written += length;
    }
    // Success needs the actions to end exactly at the footer as well as a matching target
    // checksum.
    if (at != footer || crc32_update(target, (size_t)target_size) != read_le32(patch + footer + 4))
        goto fail;
    *out = target;
    *out_size = (size_t)target_size;
    return 1;
fail:
    free(target);
    return 0;
}

int bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
              size_t *out_size)
{
    return bps_decode(source, source_size, patch, patch_size, out, out_size);
}

// A null or unrecognised patch takes the default branch, which clears the outputs itself because
// no applier runs to do it.
int rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
                    size_t *out_size)
{
    switch (rom_patch_kind(patch, patch_size)) {
    case LAUNCHER_PATCH_IPS:
    case LAUNCHER_PATCH_IPS32: return ips_apply(source, source_size, patch, patch_size, out, out_size);
    case LAUNCHER_PATCH_BPS: return bps_apply(source, source_size, patch, patch_size, out, out_size);
    default: out_clear(out, out_size); return 0;
    }
}
