// One core for every digest in the tree. The contexts buffer a partial
// block; whole blocks of the input are compressed straight from the caller's
// bytes, so one call over a buffer and any split of it give the same digest.
#include "cyc_hash.h"
#include "content_skip.h"

#include <cstring>

// The byte table of the reflected polynomial, made by the compiler: no
// first-call set-up, so any thread may hash at any time.
struct CrcTable {
    uint32_t v[256];
};
static constexpr CrcTable make_crc_table()
{
    CrcTable t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // The mask 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch. For i = 128 seven shifts leave 1, and the eighth
        // gives 0xEDB88320.
        for (int b = 0; b < 8; b++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t.v[i] = c;
    }
    return t;
}
static constexpr CrcTable crc_table = make_crc_table();

// Start with crc 0 and pass each result into the next call to continue over split input: the
// inversion on entry undoes the one on return. A size of 0 returns crc unchanged.
uint32_t cyc_crc32(uint32_t crc, const void *bytes, size_t size)
{
    const uint8_t *p = (const uint8_t *)bytes;
    crc = ~crc;
    for (size_t i = 0; i < size; i++)
        crc = crc_table.v[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// The count must be 1 to 31, as a count of 0 would shift right by 32, which is undefined. The
// callers pass constants within that range.
static inline uint32_t rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
static inline uint32_t ror(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
// Builds the word from single bytes, so neither the host's byte order nor the pointer's alignment
// matters.
static inline uint32_t load_be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static inline void store_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Folds one block into state, which must hold the initial values or the result of the block
// before. The sums rely on unsigned arithmetic wrapping at 32 bits.
void cyc_sha1_block(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 80; i++)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        // The moves run from the oldest variable to the newest, so each value is copied before it
        // is overwritten; t was worked out earlier because it needs all the old ones.
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

static const uint32_t sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

void cyc_sha256_block(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; i++) {
        const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        // Both sums are taken before the variables shift, since they read the old a to h.
        const uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + sha256_k[i] + w[i];
        const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        // Must come before d takes the value of c, because the sum needs the old d.
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// The shared buffering of both digests: fill the waiting block, compress
// whole blocks in place, keep the tail.
template <typename Ctx, typename Block> static void feed(Ctx *ctx, const void *bytes, size_t size, Block block)
{
    // An empty update leaves the context as it is and does not touch the pointer, so null with
    // size 0 is allowed.
    if (!size)
        return;
    const uint8_t *p = (const uint8_t *)bytes;
    ctx->length += size;
    if (ctx->fill) {
        // Example: with 60 bytes waiting and 100 arriving, 4 complete the block, 64 of the
        // remaining 96 are compressed in place and 32 are kept.
        size_t take = 64 - ctx->fill;
        if (take > size)
            take = size;
        memcpy(ctx->block + ctx->fill, p, take);
        ctx->fill += (uint32_t)take;
        p += take;
        size -= take;
        // The input ended before the block was full, and returning here keeps the code below from
        // overwriting the waiting bytes.
        if (ctx->fill < 64)
            return;
        block(ctx->state, ctx->block);
        ctx->fill = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        block(ctx->state, p);
    if (size)
        memcpy(ctx->block, p, size);
    // Fill is below 64 between calls, and finish relies on this for the room to add its 0x80 byte.
    ctx->fill = (uint32_t)size;
}

// 0x80, zeros, and the bit length big-endian in the last eight bytes; a
// second block when 56 or more bytes were waiting.
template <typename Ctx, typename Block> static void finish(Ctx *ctx, Block block)
{
    // Taken from the total length before padding, which finish writes straight into the block
    // without counting it.
    const uint64_t bits = ctx->length * 8;
    uint32_t n = ctx->fill;
    ctx->block[n++] = 0x80;
    // With 55 bytes waiting n is 56 and the length just fits; with 56 waiting n is 57, so this
    // block is zero-filled and compressed and the length goes into a second one.
    if (n > 56) {
        memset(ctx->block + n, 0, 64 - n);
        block(ctx->state, ctx->block);
        n = 0;
    }
    memset(ctx->block + n, 0, 56 - n);
    store_be32(ctx->block + 56, (uint32_t)(bits >> 32));
    store_be32(ctx->block + 60, (uint32_t)bits);
    block(ctx->state, ctx->block);
}

void cyc_sha1_init(CycSha1 *ctx)
{
    static const uint32_t iv[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    memcpy(ctx->state, iv, sizeof iv);
    ctx->length = 0;
    ctx->fill = 0;
}

void cyc_sha1_update(CycSha1 *ctx, const void *bytes, size_t size)
{
    feed(ctx, bytes, size, cyc_sha1_block);
}

// Padding has changed the state and nothing here resets it, so the context needs cyc_sha1_init
// before it is used for another message.
void cyc_sha1_final(CycSha1 *ctx, uint8_t digest[20])
{
    finish(ctx, cyc_sha1_block);
    for (int i = 0; i < 5; i++)
        store_be32(digest + 4 * i, ctx->state[i]);
}

void cyc_sha1(const void *bytes, size_t size, uint8_t digest[20])
{
    CycSha1 ctx;
    cyc_sha1_init(&ctx);
    cyc_sha1_update(&ctx, bytes, size);
    cyc_sha1_final(&ctx, digest);
}

void cyc_sha256_init(CycSha256 *ctx)
{
    static const uint32_t iv[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    memcpy(ctx->state, iv, sizeof iv);
    ctx->length = 0;
    ctx->fill = 0;
}

void cyc_sha256_update(CycSha256 *ctx, const void *bytes, size_t size)
{
    feed(ctx, bytes, size, cyc_sha256_block);
}

// As with SHA-1, the context is used up afterwards and must be initialised again.
void cyc_sha256_final(CycSha256 *ctx, uint8_t digest[32])
{
    finish(ctx, cyc_sha256_block);
    for (int i = 0; i < 8; i++)
        store_be32(digest + 4 * i, ctx->state[i]);
}

void cyc_sha256(const void *bytes, size_t size, uint8_t digest[32])
{
    CycSha256 ctx;
    cyc_sha256_init(&ctx);
    cyc_sha256_update(&ctx, bytes, size);
    cyc_sha256_final(&ctx, digest);
}

// Writes two lowercase digits per byte, high half first, and a closing zero, so out needs 2 * size
// + 1 bytes: 65 for a SHA-256 digest. The byte 0x3F becomes "3f".
void cyc_hash_hex(const uint8_t *digest, size_t size, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; i++) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    out[2 * size] = 0;
}

// Returns how many leading bytes to pass over. Head may be just the beginning of the content,
// while size is its full length.
uint64_t cyc_content_skip(const uint8_t *head, size_t head_size, uint64_t size)
{
    // More than 16 bytes are required so that something remains after the header, and head_size is
    // tested first so that the comparison stays within head.
    if (size > 16 && head_size >= 4 && memcmp(head, "NES\x1A", 4) == 0)
        return 16;
    // Recognised by size alone: 262656 is 256 * 1024 + 512, so 512 is returned, while 262144 gives
    // 0.
    return size % 1024 == 512 ? 512 : 0;
}
