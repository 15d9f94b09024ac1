// The launcher's digests of content files and patches, over the tree's one
// hash core.
#include "launcher_model.h"

#include "content_skip.h"
#include "cyc_hash.h"

#include <cstring>

// Adapts the shared hash core to the launcher's signatures; each call covers one whole buffer, and
// the CRC restarts from 0, so results cannot be chained.
uint32_t crc32_update(const void *bytes, size_t length)
{
    return length ? cyc_crc32(0, bytes, length) : 0;
}

void sha256_digest(const void *bytes, size_t length, uint8_t out[32])
{
    cyc_sha256(bytes, length, out);
}

void sha1_digest(const void *bytes, size_t length, uint8_t out[20])
{
    cyc_sha1(bytes, length, out);
}

void sha1_hex(const uint8_t digest[20], char out[41])
{
    cyc_hash_hex(digest, 20, out);
}

uint64_t launcher_content_skip(const uint8_t *head, size_t head_size, uint64_t size)
{
    return cyc_content_skip(head, head_size, size);
}

void launcher_content_sha256(const uint8_t *bytes, size_t size, uint8_t out[32])
{
    // Passes the real length for files under 16 bytes, so the header check is not told of bytes
    // beyond the buffer.
    const uint64_t skip = launcher_content_skip(bytes, size < 16 ? size : 16, size);
    cyc_sha256(bytes + skip, size - (size_t)skip, out);
}
