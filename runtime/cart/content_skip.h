// Where a cartridge image's program data begin, as content checks (the
// launcher's verdict, the build's digest, the runner's header rule) take it.
#pragma once

#include <cstddef>
#include <cstdint>

// 16 when the image (larger than 16 bytes) starts with an iNES header, else
// 512 when its size is 512 more than a multiple of 1,024 (a copier header),
// else 0. head holds the first head_size bytes of the image.
uint64_t cyc_content_skip(const uint8_t *head, size_t head_size, uint64_t size);
