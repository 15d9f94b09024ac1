// SHA-1 over a whole buffer: full blocks straight from the input, then the
// tail with the 0x80 marker and the bit length (big-endian) in one or two
// padding blocks.
#include "sha1.h"

#include <cstring>

// Hashes one complete buffer and keeps nothing between calls. cyc_sha1 seeds five 32-bit words,
// lets cyc_sha1_block fold each 64-byte block into them in input order, and writes them out high
// byte first. The words are the only link between blocks, so each block's result depends on those
// before it.
static uint32_t rol(uint32_t x, int n)
{
    return x << n | x >> (32 - n);
}

void cyc_sha1_block(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)block[i * 4] << 24 | (uint32_t)block[i * 4 + 1] << 16 | (uint32_t)block[i * 4 + 2] << 8 |
               block[i * 4 + 3];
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
        // t must be computed before the shift, while a to e still hold this round's values. The
        // moves then run from e up to a, so each word is read before it is overwritten.
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    // Added to the old words, not assigned, which chains this block to the earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void cyc_sha1(const void *bytes, size_t length, uint8_t digest[20])
{
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t *p = (const uint8_t *)bytes;
    size_t left = length;
    for (; left >= 64; left -= 64, p += 64)
        cyc_sha1_block(state, p);
    uint8_t tail[128] = {};
    // Skipped when nothing is left, so an empty message given as a null pointer never reaches
    // memcpy.
    if (left)
        memcpy(tail, p, left);
    tail[left] = 0x80;
    // The marker and length need 9 bytes: 55 left over makes 64 and fits one block, 56 makes 65
    // and takes two.
    const size_t blocks = left + 9 <= 64 ? 1 : 2;
    const uint64_t bits = (uint64_t)length * 8;
    for (int i = 0; i < 8; i++)
        tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (i * 8));
    for (size_t i = 0; i < blocks; i++)
        cyc_sha1_block(state, tail + i * 64);
    for (int i = 0; i < 5; i++) {
        digest[i * 4] = (uint8_t)(state[i] >> 24);
        digest[i * 4 + 1] = (uint8_t)(state[i] >> 16);
        digest[i * 4 + 2] = (uint8_t)(state[i] >> 8);
        digest[i * 4 + 3] = (uint8_t)state[i];
    }
}
