// SHA-1 (FIPS 180-4): the digest that ties a save slot's preview file to the
// slot file it was made from.
#pragma once

#include <cstddef>
#include <cstdint>

// One 64-byte block into the five-word state.
void cyc_sha1_block(uint32_t state[5], const uint8_t block[64]);
void cyc_sha1(const void *bytes, size_t length, uint8_t digest[20]);
