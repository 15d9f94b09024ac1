// CRC-32, SHA-1 and SHA-256: one incremental core for the cartridge loader,
// the save slots, the launcher's content checks and the build tools. Each
// digest is FIPS 180-4; CRC-32 is the reflected 0xEDB88320 of zlib and
// IEEE 802.3. Pure functions of their input; no state outside the contexts.
#pragma once

#include <cstddef>
#include <cstdint>

// Running CRC-32: start from 0, feed pieces in order; the value after each
// call is the CRC of everything fed so far.
uint32_t cyc_crc32(uint32_t crc, const void *bytes, size_t size);

struct CycSha1 {
    uint32_t state[5];
    uint64_t length; // bytes fed so far
    uint8_t block[64];
    uint32_t fill; // bytes waiting in block
};

struct CycSha256 {
    uint32_t state[8];
    uint64_t length;
    uint8_t block[64];
    uint32_t fill;
};

void cyc_sha1_init(CycSha1 *ctx);
void cyc_sha1_update(CycSha1 *ctx, const void *bytes, size_t size);
void cyc_sha1_final(CycSha1 *ctx, uint8_t digest[20]);
// One 64-byte block compressed into the five state words.
void cyc_sha1_block(uint32_t state[5], const uint8_t block[64]);
// The whole buffer in one call.
void cyc_sha1(const void *bytes, size_t size, uint8_t digest[20]);

void cyc_sha256_init(CycSha256 *ctx);
void cyc_sha256_update(CycSha256 *ctx, const void *bytes, size_t size);
void cyc_sha256_final(CycSha256 *ctx, uint8_t digest[32]);
void cyc_sha256_block(uint32_t state[8], const uint8_t block[64]);
void cyc_sha256(const void *bytes, size_t size, uint8_t digest[32]);

// Lower-case hex of a digest into out (2 * size + 1 bytes, terminated).
void cyc_hash_hex(const uint8_t *digest, size_t size, char *out);
